#include "game/core/attrib/Vault.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/VaultInternal.h"
#include "game/core/debug/bDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

namespace Attrib {
namespace {

struct MemoryFile {
    int useCount = 0;
    void* data = nullptr;
    uint32_t size = 0;
};

std::map<uint32_t, MemoryFile>& MemoryFiles()
{
    static std::map<uint32_t, MemoryFile> files;
    return files;
}

std::map<uint32_t, Vault*>& VaultMap()
{
    static std::map<uint32_t, Vault*> vaults;
    return vaults;
}

std::string gLastError;
bool gFailed = false;


class GarbageCollector final : public IGarbageCollector {
public:
    void ReleaseData(uint8_t kind, uint32_t key, void* data, uint32_t size) override
    {
        switch (kind) {
        case kDepMemoryFile: {
            auto it = MemoryFiles().find(key);
            if (it != MemoryFiles().end() && it->second.useCount > 0)
                --it->second.useCount;
            break;
        }
        case kDepVault:
            static_cast<Vault*>(data)->Release();
            break;
        case kDepMissing:
            FreeMemory(data, size);
            break;
        default:
            break;
        }
    }
};

} // namespace

void BeginVaultLoad()
{
    gFailed = false;
    gLastError.clear();
}

bool VaultFail(const char* format, ...)
{
    if (!gFailed) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        gLastError = text;
        gFailed = true;
        bDebugOutput(0, "Attrib vault: ");
        bDebugOutput(0, text);
        bDebugOutput(0, "\n");
    }
    return false;
}

// The description block being bound from (only while a vault binds).
static const uint8_t* gBindingBlock = nullptr;
static uint32_t gBindingSize = 0;

bool VaultPointsIntoDescription(const Vault* vault, const void* address)
{
    (void)vault;
    auto* p = static_cast<const uint8_t*>(address);
    return gBindingBlock && p >= gBindingBlock && p < gBindingBlock + gBindingSize;
}

const char* GetLastVaultError() { return gLastError.c_str(); }

IGarbageCollector* GetGarbageCollector()
{
    static GarbageCollector collector;
    return &collector;
}

// ---------------------------------------------------------------- memory files and vault map

bool RegisterMemoryFile(const char* name, void* data, uint32_t size)
{
    auto [it, added] = MemoryFiles().emplace(StringToKey(name), MemoryFile{0, data, size});
    (void)it;
    return added;
}

bool UnregisterMemoryFile(const char* name)
{
    auto it = MemoryFiles().find(StringToKey(name));
    if (it == MemoryFiles().end())
        return true;
    if (it->second.useCount != 0)
        return false;
    MemoryFiles().erase(it);
    return true;
}

int GetMemoryFileUseCount(const char* name)
{
    auto it = MemoryFiles().find(StringToKey(name));
    return it == MemoryFiles().end() ? -1 : it->second.useCount;
}

bool UnregisterVault(const char* name)
{
    VaultMap().erase(StringToKey(name));
    return UnregisterMemoryFile(name);
}

Vault* FindVault(const char* name)
{
    auto it = VaultMap().find(StringToKey(name));
    return it == VaultMap().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- vault

void* Vault::GetExport(uint32_t exportKey) const
{
    for (const Published& p : mPublished)
        if (p.key == exportKey && p.object)
            return p.object;
    return nullptr;
}

void Vault::Publish(void* object, uint8_t policy, uint32_t key, uint32_t typeKey)
{
    mPublished.push_back(Published{object, policy, key, typeKey});
}

void Vault::Withdraw(uint32_t key)
{
    for (Published& p : mPublished)
        if (p.key == key)
            p.object = nullptr;
}

bool Vault::Lookup(const void* field, Resolved& out) const
{
    auto it = mFixups.find(field);
    if (it == mFixups.end())
        return false;
    out = it->second;
    return true;
}

void* Vault::ResolveField(const void* field) const
{
    Resolved r;
    return Lookup(field, r) ? r.pointer : nullptr;
}

bool Vault::Release()
{
    if (mRefCount)
        --mRefCount;
    if (mRefCount || mDestroying)
        return false;
    Destroy();
    return true;
}

void Vault::Destroy()
{
    mDestroying = true;
    if (mBound && !mUnbound)
        Unbind(0);
    for (auto it = VaultMap().begin(); it != VaultMap().end(); ++it) {
        if (it->second == this) {
            VaultMap().erase(it);
            break;
        }
    }
    ForgetStartupVault(this);
    DeleteObject(this);
}

void Vault::Unbind(int flag)
{
    if (mBound && !mUnbound) {
        const auto& policies = GetExportPolicies();
        for (const ExportPolicyEntry& e : policies)
            e.policy->Release(this, flag);
        for (size_t i = mPublished.size(); i-- > 0;) {
            const Published& p = mPublished[i];
            if (p.object && p.policy < policies.size())
                policies[p.policy].policy->Unbind(this, p.typeKey, p.key, flag);
        }
    }
    CollectGarbage();
    mUnbound = true;
    mFixups.clear();
    for (uint32_t i = 1; i < mNumDeps; ++i) {
        Dependency& d = mDeps[i];
        if (d.pointer && d.kind)
            GetGarbageCollector()->ReleaseData(d.kind, mDepKeys[i], d.pointer, d.size);
        d = Dependency{};
    }
}

void Vault::Clean()
{
    const auto& policies = GetExportPolicies();
    for (const ExportPolicyEntry& e : policies)
        e.policy->Clean(this);
    for (size_t i = mPublished.size(); i-- > 0;) {
        const Published& p = mPublished[i];
        if (p.policy < policies.size())
            policies[p.policy].policy->CleanExport(this, p.typeKey, p.key);
    }
}

// ---------------------------------------------------------------- loading

namespace {

struct Chunks {
    const uint8_t* vers = nullptr;
    uint32_t versSize = 0;
    const uint8_t* depn = nullptr;
    uint32_t depnSize = 0;
    const uint8_t* expn = nullptr;
    uint32_t expnSize = 0;
    const uint8_t* ptrn = nullptr;
    uint32_t ptrnSize = 0;
};

// Walks the chunks; sizes include the 8-byte header and must lie inside the block.
bool ReadChunks(const uint8_t* block, uint32_t size, Chunks& c)
{
    uint32_t at = 0;
    while (at < size) {
        if (size - at < 8)
            return VaultFail("chunk header at %u runs past the block's %u bytes", at, size);
        const uint32_t id = R32(block + at);
        const uint32_t chunkSize = R32(block + at + 4);
        if (chunkSize < 8 || chunkSize > size - at)
            return VaultFail("chunk %08x at %u has size %u (block of %u bytes)", id, at, chunkSize, size);
        const uint8_t* body = block + at + 8;
        const uint32_t bodySize = chunkSize - 8;
        auto keep = [&](const uint8_t*& p, uint32_t& s) {
            if (!p) {
                p = body;
                s = bodySize;
            }
        };
        switch (id) {
        case kVaultChunkVers: keep(c.vers, c.versSize); break;
        case kVaultChunkDepN: keep(c.depn, c.depnSize); break;
        case kVaultChunkExpN: keep(c.expn, c.expnSize); break;
        case kVaultChunkPtrN: keep(c.ptrn, c.ptrnSize); break;
        default: break;
        }
        at += chunkSize;
    }
    if (!c.depn || c.depnSize < 4)
        return VaultFail("no dependency chunk");
    const uint32_t d = R32(c.depn);
    if (d == 0 || d > (c.depnSize - 4) / 4)
        return VaultFail("dependency chunk: %u keys do not fit its %u bytes", d, c.depnSize);
    if (c.expn) {
        if (c.expnSize < 4)
            return VaultFail("export chunk of %u bytes", c.expnSize);
        const uint32_t e = R32(c.expn);
        if (e > (c.expnSize - 4) / 16)
            return VaultFail("export chunk: %u exports do not fit its %u bytes", e, c.expnSize);
        for (uint32_t i = 0; i < e; ++i) {
            const uint8_t* x = c.expn + 4 + 16 * i;
            const uint64_t dataSize = R32(x + 8), offset = R32(x + 12);
            if (offset + dataSize > size)
                return VaultFail("export %u: %llu bytes at %llu past the block's %u bytes", i,
                                 static_cast<unsigned long long>(dataSize), static_cast<unsigned long long>(offset),
                                 size);
        }
    }
    return true;
}

// Records the pointer fix-ups, each range-checked: the target slot must lie in the base block
// and a pointer must point into its dependency's block.
bool ReadFixups(Vault& v, const Chunks& c, std::unordered_map<const void*, Vault::Resolved>& out)
{
    if (!c.ptrn)
        return true;
    out.reserve(c.ptrnSize / 12);
    const uint8_t* base = nullptr;
    uint32_t baseSize = 0;
    for (uint32_t at = 0; at + 12 <= c.ptrnSize; at += 12) {
        const uint8_t* r = c.ptrn + at;
        const uint32_t offset = R32(r);
        const uint16_t kind = R16(r + 4);
        const uint16_t index = R16(r + 6);
        const uint32_t value = R32(r + 8);
        if (kind < kFixupNull || kind > kFixupExport)
            break;
        if (index >= v.GetNumDependencies())
            return VaultFail("fix-up %u names dependency %u of %u", at / 12, index, v.GetNumDependencies());
        const Vault::Dependency& dep = v.GetDependency(index);
        if (kind == kFixupBase) {
            if (dep.kind == kDepMissing || !dep.pointer)
                return VaultFail("fix-up %u: dependency %u (%08x) is missing", at / 12, index, v.GetDependencyKey(index));
            if (dep.kind != kDepMemoryFile)
                return VaultFail("fix-up %u: dependency %u is not a data block", at / 12, index);
            base = static_cast<const uint8_t*>(dep.pointer);
            baseSize = dep.size;
            continue;
        }
        if (!base)
            continue; // no base yet: nothing is written
        if (uint64_t(offset) + 4 > baseSize)
            return VaultFail("fix-up %u: slot at %u past the %u bytes of its block", at / 12, offset, baseSize);
        Vault::Resolved resolved;
        if (kind == kFixupPointer) {
            if (dep.kind == kDepMissing || !dep.pointer)
                return VaultFail("fix-up %u: dependency %u (%08x) is missing", at / 12, index, v.GetDependencyKey(index));
            if (dep.kind != kDepMemoryFile)
                return VaultFail("fix-up %u: dependency %u is not a data block", at / 12, index);
            if (value > dep.size)
                return VaultFail("fix-up %u: pointer %u past the %u bytes of dependency %u", at / 12, value, dep.size,
                                 index);
            resolved.pointer = static_cast<uint8_t*>(dep.pointer) + value;
            resolved.end = static_cast<uint8_t*>(dep.pointer) + dep.size;
        } else if (kind == kFixupExport) {
            if (dep.kind != kDepVault)
                return VaultFail("fix-up %u: dependency %u (%08x) is not a loaded vault", at / 12, index,
                                 v.GetDependencyKey(index));
            resolved.pointer = static_cast<uint8_t*>(static_cast<Vault*>(dep.pointer)->GetExport(value));
        }
        out[base + offset] = resolved;
    }
    return true;
}

} // namespace

struct VaultLoader {
    static Vault* Load(const char* name, void* blockPtr, uint32_t size, uint32_t* collectionCount)
    {
        BeginVaultLoad();
        const uint32_t key = StringToKey(name);
        auto found = VaultMap().find(key);
        if (found != VaultMap().end())
            return found->second;
        auto* block = static_cast<uint8_t*>(blockPtr);
        if (!block && size)
            return VaultFail("%s: no data", name), nullptr;

        // 1. The description block is a memory file in use while the vault binds.
        auto& files = MemoryFiles();
        auto file = files.find(key);
        if (file == files.end())
            file = files.emplace(key, MemoryFile{0, block, size}).first;
        else if (file->second.data != block)
            return VaultFail("%s: another block is registered under this name", name), nullptr;
        ++file->second.useCount;

        Chunks chunks;
        if (!ReadChunks(block, size, chunks)) {
            DropDescription(key);
            return nullptr;
        }

        // 2. The vault record and its dependency table.
        Vault* v = NewObject<Vault>("Attrib::Vault");
        v->mKey = key;
        v->mRefCount = 1;
        v->mBlock = block;
        v->mBlockSize = size;
        if (chunks.vers && chunks.versSize >= 8) {
            v->mVersion[0] = R32(chunks.vers);
            v->mVersion[1] = R32(chunks.vers + 4);
        }
        const auto& policies = GetExportPolicies();
        uint32_t publishes = 0;
        const uint32_t numExports = chunks.expn ? R32(chunks.expn) : 0;
        for (uint32_t i = 0; i < numExports; ++i) {
            int p = FindExportPolicy(R32(chunks.expn + 4 + 16 * i + 4));
            if (p >= 0 && policies[p].policy->Publishes(R32(chunks.expn + 4 + 16 * i + 4)))
                ++publishes;
        }
        const uint32_t d = R32(chunks.depn);
        v->mNumDeps = d;
        v->mNumExports = numExports;
        v->mPublishedCapacity = publishes;
        v->mDeps.assign(d + publishes, Vault::Dependency{});
        v->mDepKeys.assign(d + publishes, 0);
        v->mPublished.reserve(publishes);
        for (uint32_t i = 0; i < d; ++i)
            v->mDepKeys[i] = R32(chunks.depn + 4 + 4 * i);
        v->mDeps[0] = Vault::Dependency{block, kDepMemoryFile, size};

        // 3. Dependencies: loaded vaults, registered blocks, or missing.
        for (uint32_t i = 1; i < d; ++i) {
            const uint32_t depKey = v->mDepKeys[i];
            if (!depKey)
                continue;
            auto other = VaultMap().find(depKey);
            auto mem = files.find(depKey);
            if (other != VaultMap().end()) {
                other->second->AddRef();
                v->mDeps[i] = Vault::Dependency{other->second, kDepVault, 0};
            } else if (mem != files.end()) {
                ++mem->second.useCount;
                v->mDeps[i] = Vault::Dependency{mem->second.data, kDepMemoryFile, mem->second.size};
            } else {
                v->mDeps[i] = Vault::Dependency{nullptr, kDepMissing, 0};
            }
        }

        // 4. Collection exports, for the caller.
        const uint32_t collectionType = StringToKey("Attrib::CollectionLoadData");
        uint32_t collections = 0;
        for (uint32_t i = 0; i < numExports; ++i)
            if (R32(chunks.expn + 4 + 16 * i + 4) == collectionType)
                ++collections;

        // 5. Pointer fix-ups, 6. binding in export order.
        bool ok = ReadFixups(*v, chunks, v->mFixups);
        gBindingBlock = block;
        gBindingSize = size;
        v->mBound = true; // from here a failure unbinds what was bound
        for (uint32_t i = 0; ok && i < numExports; ++i) {
            const uint8_t* x = chunks.expn + 4 + 16 * i;
            const uint32_t exportKey = R32(x), typeKey = R32(x + 4), dataSize = R32(x + 8), offset = R32(x + 12);
            const int p = FindExportPolicy(typeKey);
            if (p < 0)
                continue; // exports of unknown types are skipped
            ok = policies[p].policy->Bind(v, typeKey, exportKey, block + offset, dataSize);
        }
        gBindingBlock = nullptr;
        gBindingSize = 0;

        // 7. The description block goes back; slots inside it are forgotten.
        for (auto it = v->mFixups.begin(); it != v->mFixups.end();) {
            auto* p = static_cast<const uint8_t*>(it->first);
            it = (p >= block && p < block + size) ? v->mFixups.erase(it) : std::next(it);
        }
        GetGarbageCollector()->ReleaseData(kDepMemoryFile, key, block, size);
        v->mDeps[0] = Vault::Dependency{};
        v->mBlock = nullptr;
        v->mBlockSize = 0;

        if (!ok) {
            // Flag 1: only what this vault bound is released; other vaults keep their caches.
            v->Unbind(1);
            v->Release();
            DropDescription(key);
            return nullptr;
        }
        // 8. The vault map.
        VaultMap().emplace(key, v);
        if (collectionCount)
            *collectionCount = collections;
        return v;
    }

    // Takes the description block's registration back after a failed load.
    static void DropDescription(uint32_t key)
    {
        auto it = MemoryFiles().find(key);
        if (it == MemoryFiles().end())
            return;
        if (it->second.useCount > 0)
            --it->second.useCount;
        if (it->second.useCount == 0)
            MemoryFiles().erase(it);
    }
};

Vault* LoadVault(const char* name, void* block, uint32_t size, uint32_t* collectionCount)
{
    return VaultLoader::Load(name, block, size, collectionCount);
}

} // namespace Attrib
