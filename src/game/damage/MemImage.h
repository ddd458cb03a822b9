#pragma once
// Reading a damage memory image: one chunk (id 0x3460D) of a 20-byte header, two raw state
// blocks of 992 and 1692 bytes, a data block of D bytes holding the records, and pointer words
// (0 = none, otherwise the record's offset in the data block + 1). Pointer words are resolved
// through the reader into the data block, never kept as 32-bit pointers, and each is checked to
// leave room for the record it names.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kDamageImageChunkId = 0x3460D;
constexpr std::size_t kDamageImageHeader = 20;
constexpr std::size_t kDamageImageBlockA = 992;
constexpr std::size_t kDamageImageBlockB = 1692;

struct bChunk;

// The chunk loader's callback for damage images (both load and unload): true for a chunk of the
// image id. A loaded image keeps its chunk in place and unchanged; the damage system reads it.
int AcceptImageChunk(bChunk* chunk);

class MemImageLoadObj {
public:
    enum Mode { kRaw = 0, kDataBlock = 1, kPointers = 2 };

    // Checks the header: id, a chunk inside the buffer, both blocks and the data block inside the
    // chunk. False for anything else; the reader then refuses every transfer.
    bool Open(const uint8_t* data, std::size_t size);
    // Copies `length` raw bytes and advances; false (nothing copied) past the image's end.
    bool Transfer(void* out, std::size_t length);
    // Notes the data block's start and skips it; pointer words follow.
    bool BeginDataBlock();
    void BeginPointers() { mMode = kPointers; }
    void Align(std::size_t n);
    std::size_t Tell() const { return mPosition; }
    Mode CurrentMode() const { return mMode; }

    // Reads one pointer word naming a record of `recordSize` bytes: `offset` gets its offset in
    // the data block and `present` whether it names one. False for a word past the image's end or
    // one whose record would not fit in the data block.
    bool ReadPointer(std::size_t recordSize, bool& present, uint32_t& offset);
    // The data block's bytes at an offset read by ReadPointer.
    const uint8_t* DataAt(uint32_t offset) const { return mData + mDataBase + offset; }
    uint32_t DataSize() const { return mDataSize; }

private:
    const uint8_t* mData = nullptr;
    std::size_t mLength = 0;   // the chunk with its 8-byte header
    std::size_t mPosition = 0;
    std::size_t mDataBase = 0;
    uint32_t mDataSize = 0;
    Mode mMode = kRaw;
    bool mOpen = false;
};
