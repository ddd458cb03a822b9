#pragma once
// Attribute vaults: a `.vlt` block (chunks Vers, DepN, ExpN, PtrN) that describes exported
// records, and the data blocks it depends on. Loading resolves the dependencies, records the
// pointer fix-ups and binds each export through its export policy; unbinding runs backwards and
// leaves destruction to the database's garbage collection.
//
// The data files hold 32-bit pointer slots. Nothing is ever written into them: each fix-up is
// range-checked and kept as a native pointer for the slot's address, and readers resolve slots
// through the vault (ResolveField).
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace Attrib {

class Vault;
class IExportPolicy;

// Chunk ids of the `.vlt` block (little-endian words).
constexpr uint32_t kVaultChunkVers = 0x56657273;
constexpr uint32_t kVaultChunkDepN = 0x4465704E;
constexpr uint32_t kVaultChunkExpN = 0x4578704E;
constexpr uint32_t kVaultChunkPtrN = 0x5074724E;

// Pointer fix-up kinds of PtrN records.
enum : uint16_t {
    kFixupNull = 1,     // store 0 at the target
    kFixupBase = 2,     // the base becomes the start of dependency [index]
    kFixupPointer = 3,  // store dependency [index] + value
    kFixupExport = 4,   // store the object dependency vault [index] published under key value
};

// Dependency kinds.
enum : uint8_t { kDepMemoryFile = 1, kDepVault = 2, kDepMissing = 3 };

// The garbage collector that takes back what a vault depended on: kind 1 lowers the use count
// of the memory file with that key; kind 2 releases the vault; kind 3 frees the block.
class IGarbageCollector {
public:
    virtual ~IGarbageCollector() = default;
    virtual void ReleaseData(uint8_t kind, uint32_t key, void* data, uint32_t size) = 0;
};
IGarbageCollector* GetGarbageCollector();

class Vault {
public:
    struct Dependency {
        void* pointer = nullptr;
        uint8_t kind = 0;
        uint32_t size = 0;
    };
    struct Published {
        void* object = nullptr;
        uint8_t policy = 0; // index in the policy registry
        uint32_t key = 0;
        uint32_t typeKey = 0;
    };
    // A resolved pointer slot: the native pointer and the end of the block it points into
    // (null for objects that are not data blocks).
    struct Resolved {
        uint8_t* pointer = nullptr;
        const uint8_t* end = nullptr;
    };

    void AddRef() { ++mRefCount; }
    // Down by one; at 0 the vault is unbound if needed, freed, and true returned.
    bool Release();
    void Unbind(int flag);
    void Clean();

    uint32_t GetRefCount() const { return mRefCount; }
    uint32_t GetVersion() const { return mVersion[0]; }
    uint32_t GetVersion2() const { return mVersion[1]; }
    bool IsBound() const { return mBound; }
    bool IsUnbound() const { return mUnbound; }
    uint32_t GetNumDependencies() const { return mNumDeps; }
    // Entries past the table read as empty.
    const Dependency& GetDependency(uint32_t i) const
    {
        static const Dependency none{};
        return i < mDeps.size() ? mDeps[i] : none;
    }
    uint32_t GetDependencyKey(uint32_t i) const { return i < mDepKeys.size() ? mDepKeys[i] : 0; }
    uint32_t GetNumExports() const { return mNumExports; }

    // The object published under the export key, or null.
    void* GetExport(uint32_t exportKey) const;
    // Publishing and withdrawing (export policies).
    void Publish(void* object, uint8_t policy, uint32_t key, uint32_t typeKey);
    void Withdraw(uint32_t key);
    uint32_t GetNumPublished() const { return static_cast<uint32_t>(mPublished.size()); }

    // The pointer fixed up for a 32-bit slot of the vault's data, or null. A slot without a
    // fix-up resolves to nothing.
    bool Lookup(const void* field, Resolved& out) const;
    void* ResolveField(const void* field) const;

    Vault() = default;
    ~Vault() = default;

private:
    friend struct VaultLoader;
    void Destroy();

    uint32_t mVersion[2] = {};
    uint32_t mRefCount = 0;
    uint32_t mKey = 0;
    std::vector<Dependency> mDeps;
    std::vector<uint32_t> mDepKeys;
    uint32_t mNumDeps = 0;
    uint8_t* mBlock = nullptr; // the `.vlt` block while binding
    uint32_t mBlockSize = 0;
    std::vector<Published> mPublished;
    uint32_t mPublishedCapacity = 0;
    uint32_t mNumExports = 0;
    std::unordered_map<const void*, Resolved> mFixups;
    bool mBound = false;
    bool mUnbound = false;
    bool mDestroying = false;
};

// Loads and binds the vault of the `.vlt` block (or returns the one loaded under that name);
// *collectionCount receives the number of collection exports. Null with an error when the block
// is malformed or refers outside its data; what was bound by then is unbound again.
Vault* LoadVault(const char* name, void* block, uint32_t size, uint32_t* collectionCount);
// The text of the current (or last) load's first failure; every load operation (LoadVault,
// LoadVaultPack, the start-up loads) starts with none, so "" after a success.
const char* GetLastVaultError();

// Memory files: blocks registered under the key of their name.
bool RegisterMemoryFile(const char* name, void* data, uint32_t size);
bool UnregisterMemoryFile(const char* name);
// Use count of a registered block (-1 when not registered).
int GetMemoryFileUseCount(const char* name);
// Removes the vault from the vault map, then unregisters the memory file of the same name.
bool UnregisterVault(const char* name);
Vault* FindVault(const char* name);

// Vault packs: named pairs of `.bin` and `.vlt` blocks.
struct VaultPackEntry {
    const char* name;
    uint8_t* bin;
    uint32_t binSize;
    uint8_t* vlt;
    uint32_t vltSize;
};
// Index of the entry with that name, or -1; -2 when the pack is malformed.
int FindVaultPackEntry(const uint8_t* pack, size_t packSize, const char* name, VaultPackEntry* out);
// Finds the vault by name, registers its `.bin` block (copied from bMalloc(flags, category)
// with the copy flag) as "<name>.bin", loads "<name>.vlt" in place and returns the vault, or
// null with an error. *binOut receives the `.bin` address.
Vault* LoadVaultPack(uint8_t* pack, size_t packSize, const char* name, void** binOut, uint32_t allocFlags,
                     int category, bool copy);

// The start-up loads: "GLOBAL\ATTRIBUTES.BIN" (vault "db") and, once, "GLOBAL\cars_vault.BIN"
// (vault "cars"), each pack read whole through the file layer (bGetFile: "discu:" first, then the
// content root, names matched in any letter case). False when the pack cannot be read or loaded.
bool LoadGlobalAttributes();
bool LoadCarsVault();
Vault* GetGlobalVault();
Vault* GetCarsVault();
void* GetCarsVaultData();

// Export policies: how each export type binds, publishes and unbinds.
class IExportPolicy {
public:
    virtual ~IExportPolicy() = default;
    virtual bool Publishes(uint32_t typeKey) const = 0;
    // False when the record is malformed (the load then fails).
    virtual bool Bind(Vault* vault, uint32_t typeKey, uint32_t exportKey, void* data, uint32_t size) = 0;
    virtual bool IsReferenced(Vault* vault) const = 0;
    virtual bool IsExportInUse(Vault* vault, uint32_t typeKey, uint32_t exportKey) const = 0;
    virtual void Clean(Vault* vault) = 0;
    virtual void CleanExport(Vault* vault, uint32_t typeKey, uint32_t exportKey) = 0;
    virtual void Release(Vault* vault, int flag) = 0;
    virtual void Unbind(Vault* vault, uint32_t typeKey, uint32_t exportKey, int flag) = 0;
};

// The registry of policies, sorted by export type key.
struct ExportPolicyEntry {
    uint32_t typeKey;
    IExportPolicy* policy;
};
const std::vector<ExportPolicyEntry>& GetExportPolicies();
int FindExportPolicy(uint32_t typeKey);

} // namespace Attrib
