// Vault packs and the start-up loads of the global attribute and car vaults.
#include "game/core/attrib/Vault.h"

#include "game/core/attrib/VaultInternal.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/bMalloc.h"
#include "packages/memoryframework/Tracker.h"

#include <cstdio>
#include <cstring>

namespace Attrib {
namespace {

// The packs are read whole through the file layer (content root, "discu:", any letter case).
constexpr uint32_t kPackReadFlags = 0x1040;

// Both vault pointers are null until their load succeeds, and ForgetStartupVault sets them back to
// null.
Vault* gGlobalVault = nullptr;
Vault* gCarsVault = nullptr;
// Written only when LoadVaultPack itself loads the cars vault; its early return for a vault
// already loaded leaves this value unchanged.
void* gCarsVaultData = nullptr;

Vault* LoadPackFile(const char* path, const char* vaultName, int category, void** binOut)
{
    BeginVaultLoad();
    int size = 0;
    auto* pack = static_cast<uint8_t*>(bGetFile(path, &size, kPackReadFlags));
    if (!pack) {
        VaultFail("%s cannot be read", path);
        return nullptr;
    }
    // The pack buffer is freed right after this call, so copy is true: the registered .bin, whose
    // address binOut may hand out, must not point into it.
    Vault* v = LoadVaultPack(pack, size_t(size), vaultName, binOut, 0, category, true);
    bFree(pack);
    return v;
}

} // namespace

// Returns the entry's index, -1 when no entry has the name, or -2 when the pack is malformed. A
// 16-byte header holds the entry count at 4 and the offset of the names at 8; 20-byte entries
// follow. Entries behind the match are not checked.
int FindVaultPackEntry(const uint8_t* pack, size_t packSize, const char* name, VaultPackEntry* out)
{
    if (!pack || packSize < 16)
        return -2;
    const uint32_t n = R32(pack + 4);
    const uint32_t namesAt = R32(pack + 8);
    // Dividing avoids the overflow that 20 * n could cause: a pack of 56 bytes has room for (56 -
    // 16) / 20 = 2 entries.
    if (n > (packSize - 16) / 20 || namesAt > packSize)
        return -2;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = pack + 16 + 20 * i;
        // Name offsets count from namesAt, and the sum is 64-bit so that two large 32-bit offsets
        // cannot wrap back into the pack.
        const uint64_t nameAt = uint64_t(namesAt) + R32(e);
        if (nameAt >= packSize)
            return -2;
        const char* entryName = reinterpret_cast<const char*>(pack + nameAt);
        const size_t room = packSize - size_t(nameAt);
        // strcmp below stops inside the pack only if a terminator lies there.
        if (!std::memchr(entryName, 0, room))
            return -2;
        if (std::strcmp(entryName, name) != 0)
            continue;
        const uint64_t binSize = R32(e + 4), vltSize = R32(e + 8), binAt = R32(e + 12), vltAt = R32(e + 16);
        if (binAt + binSize > packSize || vltAt + vltSize > packSize)
            return -2;
        // The result points into the pack and owns nothing, so it lasts only as long as the pack
        // does.
        if (out)
            *out = VaultPackEntry{entryName, const_cast<uint8_t*>(pack) + binAt, uint32_t(binSize),
                                  const_cast<uint8_t*>(pack) + vltAt, uint32_t(vltSize)};
        return static_cast<int>(i);
    }
    return -1;
}

// With copy set, the .bin moves to its own allocation; without it, the registered .bin stays
// inside the pack, which must then outlive the registration. Null means failure, and binOut is
// written only after a fresh load succeeds.
Vault* LoadVaultPack(uint8_t* pack, size_t packSize, const char* name, void** binOut, uint32_t allocFlags,
                     int category, bool copy)
{
    BeginVaultLoad();
    VaultPackEntry entry;
    const int index = FindVaultPackEntry(pack, packSize, name, &entry);
    if (index == -2) {
        VaultFail("vault pack is malformed");
        return nullptr;
    }
    if (index < 0) {
        VaultFail("vault pack holds no vault named %s", name);
        return nullptr;
    }
    // 64 bytes hold a name of up to 59 characters with its four-character suffix and the
    // terminator.
    char binName[64];
    char vltName[64];
    std::snprintf(binName, sizeof(binName), "%s.bin", name);
    std::snprintf(vltName, sizeof(vltName), "%s.vlt", name);
    if (Vault* loaded = FindVault(vltName))
        return loaded;
    void* bin = entry.bin;
    // An empty .bin is not allocated, so bin still equals entry.bin; the failure paths compare the
    // two to know whether there is a copy to free.
    if (copy && entry.binSize) {
        bin = bMalloc(entry.binSize, allocFlags, category);
        if (!bin) {
            VaultFail("no memory for the %u bytes of %s", entry.binSize, binName);
            return nullptr;
        }
        std::memcpy(bin, entry.bin, entry.binSize);
    }
    if (!RegisterMemoryFile(binName, bin, entry.binSize)) {
        if (bin != entry.bin)
            bFree(bin);
        VaultFail("%s is registered already", binName);
        return nullptr;
    }
    Vault* v = LoadVault(vltName, entry.vlt, entry.vltSize, nullptr);
    if (!v) {
        // Unregister before freeing, so that the registered name never refers to released memory.
        UnregisterMemoryFile(binName);
        if (bin != entry.bin)
            bFree(bin);
        return nullptr;
    }
    if (binOut)
        *binOut = bin;
    return v;
}

// Has no early return like LoadCarsVault: a second call reads the pack again and replaces the
// pointer with whatever that load returns.
bool LoadGlobalAttributes()
{
    StartMemoryFramework(); // fills the category table read below
    gGlobalVault = LoadPackFile("GLOBAL\\ATTRIBUTES.BIN", "db", gMemoryCategoryTable.Global, nullptr);
    return gGlobalVault != nullptr;
}

bool LoadCarsVault()
{
    if (gCarsVault)
        return true;
    StartMemoryFramework();
    MemoryFramework::LogLabel("LoadCarsVault");
    gCarsVault = LoadPackFile("GLOBAL\\cars_vault.BIN", "cars", gMemoryCategoryTable.Cars, &gCarsVaultData);
    return gCarsVault != nullptr;
}

// Only drops the stored pointers, so the getters stop returning them; neither the vault nor the
// .bin data is freed here.
void ForgetStartupVault(const Vault* vault)
{
    if (vault == gGlobalVault)
        gGlobalVault = nullptr;
    if (vault == gCarsVault) {
        gCarsVault = nullptr;
        gCarsVaultData = nullptr;
    }
}

Vault* GetGlobalVault() { return gGlobalVault; }
Vault* GetCarsVault() { return gCarsVault; }
void* GetCarsVaultData() { return gCarsVaultData; }

} // namespace Attrib
