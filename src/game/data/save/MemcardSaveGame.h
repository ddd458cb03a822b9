#pragma once
// The save game: a 501,760-byte save image and a 28-byte header that the save package stores.
//
// Save image (little-endian):
//   0    16  save digest (ComputeSaveDigest) of bytes 16 .. 501,759
//   16   4   number of registered savables when the image was written
//   20   428 zero (covered by the digest; readers never interpret them)
//   448  12  root block header: tag hash("MEMCARD_ROOT") 0x59F2D89B, size, flag 1
//   460  ... one block per registered savable, in registration order, back to back
// Block header: u32 tag (the savable's name hash), u32 size (bytes from the end of the 12-byte
// header to the end of the block, the padding before the data included), u8 flag 1, 3 zero bytes.
// A block's data starts at the first 16-aligned offset at or after header + 12 and ends aligned to
// 16; the root's size is the end of the last block minus 460.
//
// Save header (28 bytes): word 0 reserved (written 0, ignored on load), root size, header
// version 1, game version, 12 zero bytes.
#include "game/data/save/IFEMemcard.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qv::Memcard {

// Set by a refused header or a failed block; cleared when a load request starts and by Reset.
extern bool g_memcardLoadFailed;

inline constexpr uint32_t kSaveHeaderSize = 28;
inline constexpr uint32_t kSaveDataSize = 501760; // 0x7A800
inline constexpr uint32_t kSaveDigestSize = 16;
inline constexpr uint32_t kSavableCountOffset = 16;
inline constexpr uint32_t kRootHeaderOffset = 448;
inline constexpr uint32_t kFirstBlockOffset = 460;
inline constexpr uint32_t kRootTag = 0x59F2D89Bu; // "MEMCARD_ROOT"
inline constexpr uint32_t kSaveHeaderVersion = 1;

class MemcardEntry;

// The package's description of one file while a save or search is prepared.
struct PCSaveInfo {
    std::u16string description;
    uint32_t headerSize = kSaveHeaderSize;
    uint32_t dataSize = kSaveDataSize;
    std::u16string description2;
};

// The file as the save manager and the package use it.
class IMemcardFile {
public:
    virtual ~IMemcardFile() = default;
    // Buffers, header and save information for a save; false when there is no memory or the
    // contents do not fit (nothing is left allocated then).
    virtual bool PrepareSave() = 0;
    virtual bool OnSaveFinished() = 0;
    virtual void ApplyLoadedImage() = 0;
    virtual void FreeBuffers() = 0;
    virtual void Reset() = 0;
    virtual void OnOperationFailed() = 0;
    virtual bool HasSizes(uint32_t headerSize, uint32_t dataSize) const = 0;
    // True when the image is damaged.
    virtual bool VerifyImage(const uint8_t* image) const = 0;
    virtual void SetName(const char* text) = 0;
    virtual const char* GetName() const = 0;
    virtual const char16_t* GetTitle() const = 0;
    virtual const char16_t* GetDescription() const = 0;
    virtual void BuildDescription() = 0;
    virtual void CreateSaveInfo() = 0;
    virtual void FreeSaveInfo() = 0;
    virtual const PCSaveInfo* GetSaveInfo() const = 0;
    virtual void SetDefaults() = 0;
    virtual void ResetData() = 0;
    virtual bool AllocateBuffer() = 0;
    virtual uint8_t* GetHeaderBuffer() = 0;
    virtual uint8_t* GetImage() = 0;
    virtual uint32_t GetHeaderSize() const { return kSaveHeaderSize; }
    virtual uint32_t GetDataSize() const { return kSaveDataSize; }
    virtual int GetNamePrefixLength() const { return 0; }
    // Sorts found entries; the base order is newest first.
    virtual void SortEntries(std::vector<MemcardEntry*>& entries) const;
    virtual void SetCount(int count) { (void)count; }
};

// The header object: the seven words of the header buffer; word 0 is the object's own and is
// written as 0.
struct MemcardSaveGameHeader {
    uint32_t words[7] = {};
    uint32_t Size() const { return words[1]; }
    uint32_t Version() const { return words[2]; }
    uint32_t GameVersion() const { return words[3]; }
};

// Walks the global savable and notifiable lists over an image.
class MemcardSavableImpl {
public:
    // Writes the image: notifiables' before-save hooks, the savable count, the root block and
    // one block per savable, then the digest. The root size, or -1 when a savable does not fit
    // before the image's end (the image is then not sealed).
    int64_t SaveAll(uint8_t* image) const;
    // Reads the image: every savable whose block carries its tag loads it; a block or chunk that
    // would reach past the image's end stops the walk with g_memcardLoadFailed set; the
    // notifiables' after-load hooks run either way. Returns the number of blocks visited.
    int LoadAll(const uint8_t* image) const;
    // True when the digest or the stored savable count is wrong.
    bool IsDamaged(const uint8_t* image) const;
    void SetDefaults() const;
    void ResetData() const;
    int GetSavableArgument() const { return 0; }
};

// What SaveAll and LoadAll call to keep the screen updating (ServiceBlockingFrame by default;
// null calls nothing).
using BlockingFrameHook = void (*)();
void SetBlockingFrameHook(BlockingFrameHook hook);
void ResetBlockingFrameHook();

// The keep-data byte's source: while it answers true, SetDefaults and ResetData do nothing.
using KeepDataQuery = bool (*)();
void SetKeepDataQuery(KeepDataQuery query);

class MemcardSaveGame final : public IMemcardFile {
public:
    static constexpr uint32_t kDescriptionKey = 0xAD7FB264u;
    static constexpr size_t kMaxName = 31;
    static constexpr size_t kDescriptionLength = 22;

    explicit MemcardSaveGame(IFEMemcard* owner) : mOwner(owner) {}
    ~MemcardSaveGame() override;
    MemcardSaveGame(const MemcardSaveGame&) = delete;
    MemcardSaveGame& operator=(const MemcardSaveGame&) = delete;

    bool PrepareSave() override;
    bool OnSaveFinished() override;
    void ApplyLoadedImage() override;
    void FreeBuffers() override;
    void Reset() override;
    void OnOperationFailed() override;
    bool HasSizes(uint32_t headerSize, uint32_t dataSize) const override;
    bool VerifyImage(const uint8_t* image) const override;
    void SetName(const char* text) override;
    const char* GetName() const override { return mName; }
    const char16_t* GetTitle() const override { return mTitle; }
    const char16_t* GetDescription() const override { return mDescription; }
    void BuildDescription() override;
    void CreateSaveInfo() override;
    void FreeSaveInfo() override;
    const PCSaveInfo* GetSaveInfo() const override { return mSaveInfo; }
    void SetDefaults() override { mSavables.SetDefaults(); }
    void ResetData() override { mSavables.ResetData(); }
    bool AllocateBuffer() override;
    uint8_t* GetHeaderBuffer() override { return mHeaderBuffer; }
    uint8_t* GetImage() override { return mData; }
    // Entries in name order.
    void SortEntries(std::vector<MemcardEntry*>& entries) const override;
    void SetCount(int count) override { mCount = count; }

    // SaveAll into the image and a header for it; false when the contents do not fit.
    bool BuildHeader();
    void FreeHeader();
    const MemcardSaveGameHeader* GetHeaderObject() const { return mHeader; }
    // CheckHeader: the version and the game version of the header object.
    bool CheckHeader() const;
    const MemcardSavableImpl& Savables() const { return mSavables; }

    bool savedMark = false;
    bool skipApply = false;
    bool existingSave = false;
    bool loadedMark1 = false;
    bool loadedMark2 = false;
    int GetCount() const { return mCount; }

    // The localised texts the file shows (the description's); null answers nothing.
    using LocalizedText = const char16_t* (*)(uint32_t key);
    static void SetLocalizedTextHook(LocalizedText hook);

private:
    void BuildTitle();

    IFEMemcard* mOwner;
    uint8_t* mRaw = nullptr;
    uint8_t* mData = nullptr;
    uint8_t* mHeaderBuffer = nullptr;
    MemcardSaveGameHeader* mHeader = nullptr;
    char mName[kMaxName + 1] = {};
    char16_t mTitle[32] = {};
    char16_t mDescription[kDescriptionLength + 1] = {};
    PCSaveInfo* mSaveInfo = nullptr;
    int mCount = 0;
    MemcardSavableImpl mSavables;
};

} // namespace Qv::Memcard
