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

// The serializer a damage image is written and read through. One walk over the damage system
// (`TransferDamageSystem`) runs against it in three modes: raw state blocks, the data block of
// records, and the pointer words. The base class is a sink that does nothing; a writer appends
// what it is given, a reader (`MemImageLoadObj`) hands back what the image holds.
class MemImageInterface {
public:
    enum Mode { kRaw = 0, kDataBlock = 1, kPointers = 2 };

    virtual ~MemImageInterface() = default;
    virtual void BeginImage() { mMode = kRaw; }
    // True when the caller is to emit the data block (writers); a reader skips it and says false.
    virtual bool BeginDataBlock()
    {
        mMode = kDataBlock;
        return true;
    }
    virtual void BeginPointers() { mMode = kPointers; }
    virtual void EndImage() {}
    // Raw mode: a writer takes `length` bytes from `address`, a reader fills them. False when the
    // image has no room for them.
    virtual bool Transfer(void* address, std::size_t length)
    {
        (void)address;
        (void)length;
        return true;
    }
    virtual void Align(std::size_t n) { (void)n; }
    virtual std::size_t Tell() const { return 0; }
    virtual bool IsReading() const { return false; }
    // Data-block mode (writers): appends a record and answers its offset in the data block.
    virtual uint32_t Append(const void* bytes, std::size_t length)
    {
        (void)bytes;
        (void)length;
        return 0;
    }
    // Pointer mode: a writer stores the word for (present, offset); a reader reads the next word
    // into them, and refuses (false) one naming fewer than `recordSize` bytes inside the data block.
    virtual bool Pointer(bool& present, uint32_t& offset, std::size_t recordSize)
    {
        (void)present;
        (void)offset;
        (void)recordSize;
        return true;
    }
    // The data block at an offset a pointer word named (a writer's own block while it writes);
    // null for the sink.
    virtual const uint8_t* DataAt(uint32_t offset) const
    {
        (void)offset;
        return nullptr;
    }
    // The data block's size so far (a writer) or in the image (a reader).
    virtual std::size_t DataBlockSize() const { return 0; }
    Mode CurrentMode() const { return mMode; }

protected:
    Mode mMode = kRaw;
};

class MemImageLoadObj final : public MemImageInterface {
public:
    // Checks the header: id, a chunk inside the buffer, both blocks and the data block inside the
    // chunk. False for anything else; the reader then refuses every transfer.
    bool Open(const uint8_t* data, std::size_t size);
    // Copies `length` raw bytes and advances; false (nothing copied) past the image's end.
    bool Transfer(void* out, std::size_t length) override;
    // Notes the data block's start and skips it; pointer words follow. Always false: a reader
    // emits nothing (`Skipped` tells whether the data block lay inside the image).
    bool BeginDataBlock() override;
    bool Skipped() const { return mSkipped; }
    void BeginImage() override { mMode = kRaw; }
    void BeginPointers() override { mMode = kPointers; }
    void Align(std::size_t n) override;
    std::size_t Tell() const override { return mPosition; }
    bool IsReading() const override { return true; }
    bool Pointer(bool& present, uint32_t& offset, std::size_t recordSize) override
    {
        return ReadPointer(recordSize, present, offset);
    }
    const uint8_t* DataAt(uint32_t offset) const override { return mData + mDataBase + offset; }
    std::size_t DataBlockSize() const override { return mDataSize; }

    // Reads one pointer word naming a record of `recordSize` bytes: `offset` gets its offset in
    // the data block and `present` whether it names one. False for a word past the image's end or
    // one whose record would not fit in the data block.
    bool ReadPointer(std::size_t recordSize, bool& present, uint32_t& offset);
    uint32_t DataSize() const { return mDataSize; }
    // Bytes of pointer words left.
    std::size_t Remaining() const { return mLength - mPosition; }

private:
    const uint8_t* mData = nullptr;
    std::size_t mLength = 0;   // the chunk with its 8-byte header
    std::size_t mPosition = 0;
    std::size_t mDataBase = 0;
    uint32_t mDataSize = 0;
    bool mOpen = false;
    bool mSkipped = false;
};
