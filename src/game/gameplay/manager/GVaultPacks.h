#pragma once
// The gameplay vault packs: the packed file "GLOBAL\GAMEPLAY.BIN" (and its compressed ".LZC"
// twin), the table of its packs, the resident pack "gpcore", the boot-time measuring of every
// pack, the streamed slots a pack is loaded into, and the instance blocks of loaded packs.
//
// File image (little-endian): +4 pack count N, +8 offset and +12 size of the name-string block,
// then N 20-byte entries from +16 {name offset in the string block, .bin size, .vlt size,
// .bin file offset, .vlt file offset}, sorted by name byte-wise.
#include "game/core/attrib/AttribMemory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Attrib {
class Vault;
class Collection;
}
class LoggingAttribAllocator;
struct GInstanceBlock;

// One pack.
struct GVaultPack {
    static constexpr uint32_t kPinned = 0x1;
    static constexpr uint32_t kResident = 0x2;
    static constexpr uint32_t kSlot0 = 0x4;
    static constexpr uint32_t kSlot3 = 0x8;
    static constexpr uint32_t kSlot2 = 0x10;

    Attrib::Vault* vault = nullptr;
    const char* name = nullptr;
    uint32_t flags = 0;
    uint8_t* residentBin = nullptr;
    uint32_t binOffset = 0;
    uint32_t binSize = 0; // rounded up to 16
    uint32_t vltOffset = 0;
    uint32_t vltSize = 0; // rounded up to 16
    uint32_t binBytes = 0; // exact sizes as the file gives them
    uint32_t vltBytes = 0;
    LoggingAttribAllocator* allocator = nullptr;
    uint32_t attribBytes = 0;
    uint32_t measured = 0;
    uint8_t* attribBlock = nullptr;
    uint32_t instanceBytes = 0;
    uint32_t instanceCount = 0;
    uint32_t collectionCount = 0;
    GInstanceBlock* instanceHeader = nullptr;
    uint8_t* instanceBlock = nullptr;
    uint32_t vaultNameKey = 0;
    uint32_t loadTime = 0;
    int slot = -1; // the streamed slot it occupies

    bool IsLoaded() const { return vault != nullptr; }
    bool IsResident() const { return (flags & kResident) != 0; }
};

// What the packs ask of their owner (the gameplay manager).
class IGameplayPackHost {
public:
    virtual ~IGameplayPackHost() = default;
    virtual bool IsInGameplay() const { return false; }
    virtual void OnPackLoaded(GVaultPack* pack) { (void)pack; }
    virtual void OnPackUnloading(GVaultPack* pack) { (void)pack; }
    // Relinks the connections of every registered instance.
    virtual void RelinkConnections();
};

class GVaultPacks {
public:
    static constexpr int kNumSlots = 4;
    static constexpr int kStreamedSlotCount = 3;
    static constexpr const char* kResidentPackName = "gpcore";
    // The boot collection table: 240,000 bytes' worth of 12-byte entries (20,000 entries).
    static constexpr uint32_t kBootCollectionEntries = 20000;

    struct Slot {
        uint32_t size = 0;
        uint8_t* buffer = nullptr;
        GVaultPack* occupant = nullptr;
    };

    explicit GVaultPacks(IGameplayPackHost* host = nullptr);
    ~GVaultPacks();
    // The owner asked while packs load and unload (null: one that is never in gameplay).
    void SetHost(IGameplayPackHost* host) { mHost = host ? host : &mDefaultHost; }
    GVaultPacks(const GVaultPacks&) = delete;
    GVaultPacks& operator=(const GVaultPacks&) = delete;

    // Reads the ".LZC" twin of `binName` whole and unpacks it into a 64-byte aligned image; null
    // (with a message) when the name has no ".BIN", the file is missing or the block is bad.
    static uint8_t* LoadGameplayFile(const char* binName, size_t* imageSize);
    static void FreeGameplayFile(uint8_t* image);

    // Checks the image's pack table against its size: the table, the name block, every name
    // (terminated inside the block), every .bin and .vlt range (rounded sizes included) inside
    // the image, and the byte-wise name order. False, with the reason in *error.
    static bool CheckImage(const uint8_t* image, size_t size, std::string* error);

    // Boot: the pack table from the image, the resident pack, the measuring pass, the instance
    // sizing and the connection shift. False (nothing kept) on a bad image. The uncompressed
    // file's name is kept for ReadPackData.
    bool Load(const char* binName, uint8_t* image, size_t imageSize);
    // Boot, once the race database is built: slot buffers of the given sizes (pack lists chosen by
    // the caller), the instance table, and the preloaded packs unloaded. Frees the image.
    void AllocateLoadingBuffers(const std::vector<GVaultPack*>& slot0Packs, const std::vector<GVaultPack*>& slot2Packs,
                                const std::vector<GVaultPack*>& slot3Packs);
    // As above with every non-resident pack in each list (before the race database names them),
    // so that any pack can stream into any slot.
    void AllocateLoadingBuffers();
    void UnloadPreloadedPacks();

    uint32_t GetPackCount() const { return uint32_t(mPacks.size()); }
    GVaultPack* GetPack(uint32_t index) { return index < mPacks.size() ? &mPacks[index] : nullptr; }
    GVaultPack* FindPack(const char* name);
    GVaultPack* FindPackOfCollection(uint32_t collectionKey);
    GVaultPack* GetResidentPack() { return mResident; }
    int IndexOf(const GVaultPack* pack) const;

    // Reads a pack's rounded .bin and .vlt bytes from the uncompressed file; false when the file
    // cannot be read or holds less.
    bool ReadPackData(GVaultPack* pack, void* binDestination, void* vltDestination);
    // The slot of the pack's flags (8: slot 3, else 0x10: slot 2, else 4: slot 0), its occupant
    // unloaded, the pack recorded; null (nothing changed) for a pack without a slot flag or a
    // slot without a buffer.
    uint8_t* AssignStreamedSlot(GVaultPack* pack);
    // The slot index for the flags, -1 for none.
    static int SlotForFlags(uint32_t flags);

    // Loads a batch (pinned while it loads); the number of packs loaded.
    int LoadPacks(GVaultPack* const* packs, int n);
    bool LoadPack(GVaultPack* pack);
    void UnloadStreamedSlots(GVaultPack* const* packs, int n, uint32_t slotMask);
    void UnloadPack(GVaultPack* pack);

    // Instances of every loaded pack: built into each pack's block (on entering gameplay), or
    // destroyed (on leaving).
    void BuildInstances(GVaultPack* pack);
    void DestroyInstances(GVaultPack* pack);
    // Destroys only the pack's activities (leaving gameplay destroys every pack's activities
    // before any other instance, so that each stops while what it switches off exists).
    void DestroyActivities(GVaultPack* pack);

    const Slot& GetSlot(int index) const { return mSlots[index]; }
    uint8_t* GetVaultLoadingBuffer() const { return mLoadingBuffer; }
    uint32_t GetVaultLoadingBufferSize() const { return mLoadingBufferSize; }
    uint32_t GetInstanceCapacity() const { return mInstanceCapacity; }
    uint32_t GetCollectionTotal() const { return mCollectionTotal; }
    // A pack's size in a slot: instance bytes + attribute bytes + rounded .bin size.
    static uint32_t SlotBytes(const GVaultPack& pack);
    // The bytes the instance-block header takes at the start of a pack's instance bytes.
    static uint32_t InstanceHeaderBytes();
    // The connection key shift for a sorted set of keys: from 8 down to 0, the first shift at
    // which the 24 bits above it are pairwise distinct (0 with fewer than two keys or none).
    static uint32_t FindKeyShift(std::vector<uint32_t> keys);

private:
    bool LoadResident(GVaultPack* pack);
    void MeasurePacks();
    void SizeInstances();
    void ComputeConnectionShift();
    bool LoadIntoSlot(GVaultPack* pack, uint8_t* buffer);
    void ReleasePackCollections(GVaultPack* pack);

    IGameplayPackHost* mHost;
    IGameplayPackHost mDefaultHost;
    std::string mFileName;
    uint8_t* mImage = nullptr;
    size_t mImageSize = 0;
    char* mNames = nullptr;
    uint32_t mNamesSize = 0;
    std::vector<GVaultPack> mPacks;
    GVaultPack* mResident = nullptr;
    Slot mSlots[kNumSlots];
    uint8_t* mLoadingBuffer = nullptr;
    uint32_t mLoadingBufferSize = 0;
    uint32_t mInstanceCapacity = 0;
    uint32_t mCollectionTotal = 0;
    uint8_t* mBootCollectionTable = nullptr;
};
