#pragma once
// RefPack: the byte-oriented LZ77 format of compressed archive entries and compressed blocks.
//
// Header (big-endian): flags, 0xFB, a size field of 3 bytes (4 when flags bit 7 is set), and a
// second size field when flags bit 0 is set. Commands follow; each writes its literals, then copies
// bytes one at a time from an earlier position of the output (so a copy may overlap itself).
//
// Both decoders here check every command against the buffers they were given: a malformed stream
// ends with a failure result, never a read or write outside the input, the output or the window.
#include <cstddef>
#include <cstdint>

#include "packages/qv/CoreAllocator.h"

namespace zt::core::codec {

// True when the two bytes start a RefPack header ((b0 * 256 + b1) & 0x3EFF == 0x10FB).
bool IsRefpack(const uint8_t* source, size_t sourceSize);

// One command of the stream: `literals` bytes copied from the input, then `copyLength` bytes copied
// from `copyOffset` bytes back in the output. The end command carries 0 to 3 literals and no copy.
struct RefpackCommand {
    uint32_t literals = 0;
    uint32_t copyLength = 0;
    uint32_t copyOffset = 0;
    bool end = false;
};

// Walks the command stream of a RefPack stream that lies whole in memory: the header, then one
// command at a time with its literals. Every command's bytes and literals are checked against the
// input; nothing is checked against an output (that is the caller's part).
class RefpackCommandReader {
public:
    RefpackCommandReader(const uint8_t* source, size_t sourceSize);

    // False when the source does not start with a whole RefPack header; then Next finds nothing.
    bool HasHeader() const { return mAt != 0; }
    // The decoded size (with two size fields, the second).
    uint32_t DecodedSize() const { return mDecodedSize; }
    // The next command, with `literals` pointing at its literal bytes in the source. False when the
    // input is used up, or the command or its literals run past the input; it stays false then.
    bool Next(RefpackCommand& command, const uint8_t*& literals);
    // Input bytes taken so far: the header, the commands and their literals.
    size_t Position() const { return mAt; }

private:
    const uint8_t* mSource;
    size_t mSize;
    size_t mAt = 0;
    uint32_t mDecodedSize = 0;
};

// One-shot decoding of a stream that lies whole in memory.
class RefpackBuffer {
public:
    // Decoded size as the header states it (with two size fields, the second), 0 when the source is
    // not RefPack.
    static uint32_t GetDecompressedSize(const uint8_t* source, size_t sourceSize);
    // Length of the header the source starts with; 0 when it starts with no whole RefPack header.
    static size_t GetHeaderLength(const uint8_t* source, size_t sourceSize);

    // Whether a stream lying `start` bytes into a buffer can be decoded into that same buffer from
    // its beginning: no write may reach input that has not been read yet. Walks the commands
    // without decoding; false for a stream that runs past its input or has no end command.
    static bool DecodesInPlace(const uint8_t* source, size_t sourceSize, size_t start);

    // Decodes the whole stream into destination; returns the decoded size. With flags bit 0 set the
    // decoded size is taken from the second size field. Returns 0 for a null or non-RefPack source, a
    // destination smaller than the decoded size, or a malformed stream (a command that reads past the
    // input, copies from before the start of the output or writes past the decoded size, or a stream
    // that ends before its end command or short of the decoded size).
    static uint32_t Decompress(uint8_t* destination, size_t destinationCapacity, const uint8_t* source,
                               size_t sourceSize);
};

// The codec interface of the platform package's decoders.
class ICodec {
public:
    virtual ~ICodec() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual int Decompress(bool flush) = 0;
};

// Resumable decoder: fed input and output space in pieces, keeps its history in a ring window.
class RefpackInflate final : public ICodec {
public:
    enum Result { kNeedMore = 0, kDone = 1, kNotRefpack = 2, kCorrupt = 3 };

    explicit RefpackInflate(Qv::Allocator::ICoreAllocator& allocator);
    ~RefpackInflate() override;
    RefpackInflate(const RefpackInflate&) = delete;
    RefpackInflate& operator=(const RefpackInflate&) = delete;

    void Begin() override;
    void End() override;

    void SetInput(const uint8_t* data, size_t bytes);
    void SetOutput(uint8_t* data, size_t bytes);

    // Runs until the input is used up, the output space is full or the data ends. Returns kNeedMore
    // (give more input or output space), kDone (all data delivered), kNotRefpack, or kCorrupt (a
    // command that copies from before the start of the data or runs past the decoded size). Once
    // kDone, kNotRefpack or kCorrupt, the result stays.
    int Decompress(bool flush = false) override;

    uint64_t Delivered() const { return mDelivered; }
    uint32_t DecompressedSize() const { return mDecompressedSize; }
    uint32_t WindowSize() const { return mWindowSize; }
    size_t InputRemaining() const { return mInputRemaining; }
    size_t OutputRemaining() const { return mOutputRemaining; }

private:
    enum State { kHeader, kSizeField, kCommand, kCommandBytes, kLiterals, kCopy, kFlush, kFinished };

    bool TakeInput(uint8_t& byte);
    // Gathers input into mBytes until `needed` bytes are there; false while input is missing.
    bool Collect(uint32_t needed);
    bool PutByte(uint8_t byte); // into the window; delivers the oldest byte first when full
    void StartCommand();
    int Finish(int result);

    Qv::Allocator::ICoreAllocator& mAllocator;
    bool mActive = true;
    const uint8_t* mInput = nullptr;
    size_t mInputRemaining = 0;
    uint8_t* mOutput = nullptr;
    size_t mOutputRemaining = 0;
    uint64_t mDelivered = 0;
    uint64_t mProduced = 0;
    State mState = kHeader;
    uint32_t mCollectNeeded = 0;
    uint32_t mCollected = 0;
    uint8_t mBytes[10] = {}; // the header, or one command's bytes, as they are collected
    uint32_t mDecompressedSize = 0;
    uint32_t mLiteralsLeft = 0;
    uint32_t mCopyLeft = 0;
    uint32_t mCopyOffset = 0;
    bool mEndAfterLiterals = false;
    uint8_t* mWindow = nullptr;
    uint32_t mWindowSize = 0;
    uint32_t mWritePos = 0;
    int mResult = kNeedMore;
    bool mStarted = false;
};

} // namespace zt::core::codec
