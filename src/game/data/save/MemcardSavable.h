#pragma once
// Savables own the blocks of the save image; notifiables are told before a save, after a save and
// after a load so that game objects can move their state into or out of the saved data.
//
// Every savable block carries one data chunk:
//   0  u32 chunk tag (string hash of the savable's class name)
//   4  u32 chunk size: payload length + 4
//   8  u8  flag 0, then 7 unused bytes
//   16 payload, padded with zeros to the next multiple of 16
// A savable writes its chunk at its cursor and never past its end; a chunk read from an image is
// checked against the block's end and the image's end before a byte of the payload is used.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qv::Memcard {

class IMemcardSavable {
public:
    IMemcardSavable() = default;
    IMemcardSavable(const IMemcardSavable&) = delete;
    IMemcardSavable& operator=(const IMemcardSavable&) = delete;
    // Leaves the global list, so that no walk reaches a savable that is gone.
    virtual ~IMemcardSavable();

    // Computes the tag (string hash of `name`) and, unless `keepOutOfList`, appends the savable
    // to the global list (registration order is the image's block order).
    void Register(const char* name, bool keepOutOfList = false);
    // Writes the chunk at the cursor and advances it to the padded end; false (cursor unchanged)
    // when the chunk would not fit before the end.
    virtual bool Save(int argument) = 0;
    // True when the block's data was taken.
    virtual bool Load(int argument) = 0;
    virtual void SetDefaults(int argument) { (void)argument; }
    virtual void ResetData(int argument) { (void)argument; }

    uint32_t GetTag() const { return mTag; }

    // The walk's state, set by the save image before Save and Load.
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
    uint8_t* blockStart = nullptr;
    uint32_t blockSize = 0;

protected:
    // Writes a chunk of `chunkTag` with `length` payload bytes (copied from `payload`, or left for
    // the caller to fill when null) at the cursor; the payload's address, or null when it does not
    // fit before the end (nothing written).
    uint8_t* WriteChunk(uint32_t chunkTag, const void* payload, size_t length);
    // The chunk at the cursor: its tag and payload, when its header and payload lie inside both
    // the block (blockStart + 12 + blockSize) and the image (end). False otherwise.
    bool ReadChunk(uint32_t* chunkTag, const uint8_t** payload, size_t* length) const;

private:
    uint32_t mTag = 0;
    bool mListed = false;
};

class IMemcardNotifiable {
public:
    // Registers itself, as every notifiable does on construction.
    IMemcardNotifiable();
    IMemcardNotifiable(const IMemcardNotifiable&) = delete;
    IMemcardNotifiable& operator=(const IMemcardNotifiable&) = delete;
    virtual ~IMemcardNotifiable();

    virtual void BeforeSave() = 0;
    virtual void AfterSave() {}
    virtual void AfterLoad() = 0;
};

// The global lists, in registration order.
const std::vector<IMemcardSavable*>& GetSavableList();
const std::vector<IMemcardNotifiable*>& GetNotifiableList();

// Chunk header size and the 16-byte rounding of the image.
inline constexpr size_t kChunkHeaderSize = 16;
inline constexpr size_t kBlockHeaderSize = 12;
// The first address at or after `p` whose distance to the image's end (whose size is a multiple of
// 16) is a multiple of 16: the image's own 16-byte rounding, whatever the buffer's address.
// `p` must not lie past `end`.
inline uint8_t* AlignInImage(uint8_t* p, const uint8_t* end) { return p + size_t(end - p) % 16; }
inline const uint8_t* AlignInImage(const uint8_t* p, const uint8_t* end) { return p + size_t(end - p) % 16; }

} // namespace Qv::Memcard
