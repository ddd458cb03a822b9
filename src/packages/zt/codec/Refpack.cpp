/*
 * Decodes Refpack data, a byte format of literal runs and back-references, either in one call or
 * piece by piece. Both ways share ParseHeader, ExtraBytesFor and DecodeCommand, so they read
 * header and commands alike. RefpackCommandReader walks a complete source, and RefpackBuffer uses
 * it to decode or to test whether output may overlap input. RefpackInflate is a state machine for
 * split buffers that keeps recent output in a ring window. Its order is Begin, SetInput and
 * SetOutput, Decompress again with fresh buffers while it returns kNeedMore, then End.
 */
#include "packages/zt/codec/Refpack.h"

#include <cstring>

#include "packages/byteio/ByteReader.h"

namespace zt::core::codec {
namespace {

// The longest offset DecodeCommand can give is 65536 + 65280 + 255 + 1 = 131072, so this window
// covers every back-reference.
constexpr uint32_t kLargeWindow = 131072;
// Chosen by flags bit 6. The three-byte command form still fits, as it reaches back at most 16128
// + 255 + 1 = 16384 bytes; longer offsets are refused as corrupt.
constexpr uint32_t kSmallWindow = 16384;
constexpr const char* kWindowName = "zt::core::codec::RefpackInflate::Decompress::mRefWindowBase";

struct Header {
    uint8_t flags = 0;
    size_t length = 0;       // header bytes
    uint32_t decodedSize = 0; // the size the data decodes to
};

// Header bytes as the flags byte tells them: the two magic bytes and one or two size fields of
// 3 bytes (4 with flags bit 7).
size_t HeaderLength(uint8_t flags) { return 2 + size_t((flags & 0x80) ? 4 : 3) * ((flags & 0x01) ? 2 : 1); }

// With flags bit 0 set a second size field follows the first; the second is the decoded size.
bool ParseHeader(const uint8_t* source, size_t sourceSize, Header& h)
{
    if (!IsRefpack(source, sourceSize))
        return false;
    h.flags = source[0];
    const int fieldBytes = (h.flags & 0x80) ? 4 : 3;
    const int fields = (h.flags & 0x01) ? 2 : 1;
    h.length = HeaderLength(h.flags);
    if (sourceSize < h.length)
        return false;
    byteio::ByteReader r(source, sourceSize);
    // Flags 0x11 mean two 3-byte fields: the header is 8 bytes long and the size is read
    // big-endian from offset 2 + 3 = 5.
    h.decodedSize = uint32_t(r.BE(2 + size_t(fieldBytes) * (fields - 1), fieldBytes));
    return r.Ok();
}

// Command bytes after the first, told by the first.
uint32_t ExtraBytesFor(uint8_t d)
{
    if (d < 0x80) return 1;
    if (d < 0xC0) return 2;
    if (d < 0xE0) return 3;
    return 0;
}

// The fields of one command, from its first byte and the ExtraBytesFor(b[0]) bytes after it.
RefpackCommand DecodeCommand(const uint8_t* b)
{
    RefpackCommand c;
    const uint8_t d = b[0];
    // Two-byte form: 0 to 3 literals, then a copy of 3 to 10 bytes from 1 to 1024 back. Bytes 0x25
    // 0x10 give 1 literal, length 1 + 3 = 4 and offset 256 + 16 + 1 = 273.
    if (d < 0x80) {
        c.literals = d & 3;
        c.copyLength = ((d >> 2) & 7) + 3;
        c.copyOffset = ((uint32_t(d) & 0x60) << 3) + b[1] + 1;
    } else if (d < 0xC0) {
        // Three-byte form: the literal count sits in the top two bits of the second byte, and the
        // copy is 4 to 67 bytes long.
        c.literals = b[1] >> 6;
        c.copyLength = (d & 0x3F) + 4;
        c.copyOffset = ((uint32_t(b[1]) & 0x3F) << 8) + b[2] + 1;
    } else if (d < 0xE0) {
        // Four-byte form: the copy is 5 to 1028 bytes long, and bit 4 of the first byte adds 65536
        // to the offset.
        c.literals = d & 3;
        c.copyLength = ((uint32_t(d) & 0x0C) << 6) + b[3] + 5;
        c.copyOffset = ((uint32_t(d) & 0x10) << 12) + (uint32_t(b[1]) << 8) + b[2] + 1;
    } else if (d < 0xFC) {
        // Literals only, 4 to 112 in steps of 4; the copy fields keep the values a new
        // RefpackCommand has.
        c.literals = ((d & 0x1F) + 1) * 4;
    } else {
        // The end command can still carry up to 3 last literals, so callers must write those
        // before they stop.
        c.literals = d & 3;
        c.end = true;
    }
    return c;
}

} // namespace

bool IsRefpack(const uint8_t* source, size_t sourceSize)
{
    // The mask leaves out bits 7, 6 and 0 of the first byte, which are the flags for field width,
    // window size and a second size field. So 0x10 0xFB and 0x91 0xFB both match.
    return source && sourceSize >= 2 && ((uint32_t(source[0]) << 8 | source[1]) & 0x3EFF) == 0x10FB;
}

RefpackCommandReader::RefpackCommandReader(const uint8_t* source, size_t sourceSize)
    : mSource(source), mSize(sourceSize)
{
    Header h;
    if (ParseHeader(source, sourceSize, h)) {
        mAt = h.length;
        mDecodedSize = h.decodedSize;
    }
}

bool RefpackCommandReader::Next(RefpackCommand& command, const uint8_t*& literals)
{
    // A parsed header is at least 5 bytes long, so position 0 can only mean that the constructor
    // found no valid header.
    if (mAt == 0 || mAt >= mSize)
        return false;
    const uint32_t extra = ExtraBytesFor(mSource[mAt]);
    if (mSize - mAt < 1 + size_t(extra)) {
        // Moving to the end makes a truncated command final: later calls fail too instead of
        // reading from the middle of it.
        mAt = mSize;
        return false;
    }
    command = DecodeCommand(mSource + mAt);
    mAt += 1 + extra;
    if (mSize - mAt < command.literals) {
        mAt = mSize;
        return false;
    }
    literals = mSource + mAt;
    mAt += command.literals;
    return true;
}

uint32_t RefpackBuffer::GetDecompressedSize(const uint8_t* source, size_t sourceSize)
{
    Header h;
    return ParseHeader(source, sourceSize, h) ? h.decodedSize : 0;
}

size_t RefpackBuffer::GetHeaderLength(const uint8_t* source, size_t sourceSize)
{
    Header h;
    return ParseHeader(source, sourceSize, h) ? h.length : 0;
}

// Dry run for a source that lies `start` bytes into the buffer it decodes to. It follows the
// commands without writing and compares the output position with the input position in that
// buffer. True needs an end command to be reached; a bad header or truncated data gives false.
bool RefpackBuffer::DecodesInPlace(const uint8_t* source, size_t sourceSize, size_t start)
{
    RefpackCommandReader commands(source, sourceSize);
    uint64_t out = 0;
    RefpackCommand c;
    const uint8_t* literals = nullptr;
    // The literal test also keeps the source and target of Decompress's memcpy apart. With start
    // 10, literals at source offset 6 and out 12, up to 4 literals pass.
    while (commands.Next(c, literals)) {
        // Each piece of output must stay at or behind the input still to be read.
        if (out + c.literals > start + size_t(literals - source))
            return false;
        out += c.literals;
        if (c.end)
            return true;
        if (out + c.copyLength > start + commands.Position())
            return false;
        out += c.copyLength;
    }
    return false;
}

// Returns the decoded size, or 0 on failure, when the destination may already be partly written. A
// valid stream of size 0 also returns 0, so callers must tell the two apart by the header.
uint32_t RefpackBuffer::Decompress(uint8_t* destination, size_t destinationCapacity, const uint8_t* source,
                                   size_t sourceSize)
{
    RefpackCommandReader commands(source, sourceSize);
    if (!destination || !commands.HasHeader() || destinationCapacity < commands.DecodedSize())
        return 0;
    uint32_t out = 0;
    const uint32_t outEnd = commands.DecodedSize();
    RefpackCommand c;
    const uint8_t* literals = nullptr;
    while (commands.Next(c, literals)) {
        // `out` never exceeds `outEnd`, so this unsigned subtraction can't wrap; the same holds
        // for the copy check below.
        if (outEnd - out < c.literals)
            return 0;
        std::memcpy(destination + out, literals, c.literals);
        out += c.literals;
        if (c.end)
            return out == outEnd ? out : 0;
        // An offset beyond the bytes written so far would read from before the destination.
        if (c.copyOffset > out || outEnd - out < c.copyLength)
            return 0;
        const uint8_t* from = destination + out - c.copyOffset;
        uint8_t* to = destination + out;
        for (uint32_t i = 0; i < c.copyLength; ++i)
            to[i] = from[i]; // byte by byte: an overlapping copy repeats its pattern
        out += c.copyLength;
    }
    return 0; // the input ended before the end command, or a command ran past it
}

RefpackInflate::RefpackInflate(Qv::Allocator::ICoreAllocator& allocator) : mAllocator(allocator) {}

RefpackInflate::~RefpackInflate() { End(); }

// Does nothing while a stream is active, so End must come before a new stream. It clears the
// buffers, so SetInput and SetOutput belong after it.
void RefpackInflate::Begin()
{
    if (mActive)
        return;
    mInput = nullptr;
    mInputRemaining = 0;
    mOutput = nullptr;
    mOutputRemaining = 0;
    mDelivered = mProduced = 0;
    mState = kHeader;
    mCollectNeeded = mCollected = 0;
    mDecompressedSize = 0;
    mLiteralsLeft = mCopyLeft = mCopyOffset = 0;
    mEndAfterLiterals = false;
    mWindowSize = mWritePos = 0;
    mResult = kNeedMore;
    mStarted = false;
    mActive = true;
}

// Frees the window with the size it was allocated with, so mWindowSize must not change while
// mWindow is held. mResult stays, so a finished result can still be read through Decompress.
void RefpackInflate::End()
{
    if (!mActive)
        return;
    if (mWindow)
        mAllocator.Free(mWindow, mWindowSize);
    mWindow = nullptr;
    mActive = false;
}

// Replaces the current block, and bytes not yet consumed from it are dropped. Null counts as
// empty.
void RefpackInflate::SetInput(const uint8_t* data, size_t bytes)
{
    mInput = data;
    mInputRemaining = data ? bytes : 0;
}

void RefpackInflate::SetOutput(uint8_t* data, size_t bytes)
{
    mOutput = data;
    mOutputRemaining = data ? bytes : 0;
}

bool RefpackInflate::TakeInput(uint8_t& byte)
{
    if (mInputRemaining == 0)
        return false;
    byte = *mInput++;
    --mInputRemaining;
    // Rules out the fast path from here on, because the start of the stream is no longer in the
    // caller's block.
    mStarted = true;
    return true;
}

// Appends one decoded byte to the ring window. Nothing reaches the output until the window is
// full; after that each new byte pushes out the oldest. False means no room in the output, and
// nothing has changed, so the caller can retry the same byte.
bool RefpackInflate::PutByte(uint8_t byte)
{
    if (mProduced >= mWindowSize) {
        // The window is full: the oldest byte leaves for the output before it is overwritten.
        if (mOutputRemaining == 0)
            return false;
        *mOutput++ = mWindow[mWritePos];
        --mOutputRemaining;
        ++mDelivered;
    }
    mWindow[mWritePos] = byte;
    mWritePos = (mWritePos + 1 == mWindowSize) ? 0 : mWritePos + 1;
    ++mProduced;
    return true;
}

// Fills mBytes up to a total of `needed`, counting bytes from earlier calls, so a header or
// command may be split between input blocks.
bool RefpackInflate::Collect(uint32_t needed)
{
    uint8_t b;
    while (mCollected < needed) {
        if (!TakeInput(b))
            return false;
        mBytes[mCollected++] = b;
    }
    return true;
}

int RefpackInflate::Finish(int result)
{
    mResult = result;
    mState = kFinished;
    return result;
}

int RefpackInflate::Decompress(bool)
{
    // Once a stream has finished, well or badly, its result is repeated and no buffer is touched.
    if (mResult != kNeedMore)
        return mResult;
    if (!mActive)
        return kNeedMore;

    // Fast path: the whole stream is in the first input block and the output covers it.
    if (!mStarted && mState == kHeader && mInputRemaining > 5 && mOutput) {
        Header h;
        if (ParseHeader(mInput, mInputRemaining, h) && mOutputRemaining >= h.decodedSize) {
            const uint32_t n = RefpackBuffer::Decompress(mOutput, mOutputRemaining, mInput, mInputRemaining);
            // A header with size 0 counts as done whatever follows it, just as kCommand goes
            // straight to kFlush for it.
            if (n == h.decodedSize && (n != 0 || h.decodedSize == 0)) {
                mDecompressedSize = h.decodedSize;
                mDelivered = mProduced = n;
                mOutput += n;
                mOutputRemaining -= n;
                mInput += mInputRemaining;
                mInputRemaining = 0;
                mStarted = true;
                return Finish(kDone);
            }
            // Not decodable in one go (truncated first block or corrupt): run the states instead;
            // they overwrite whatever the attempt left in the output.
        }
    }

    // Each state keeps its progress in members, so a return of kNeedMore resumes in the same
    // state. That result stands for both used-up input and a full output.
    for (;;) {
        switch (mState) {
        case kHeader: {
            if (!Collect(2))
                return kNeedMore;
            if (!IsRefpack(mBytes, 2))
                return Finish(kNotRefpack);
            const uint8_t flags = mBytes[0];
            mWindowSize = (flags & 0x40) ? kSmallWindow : kLargeWindow;
            mWindow = static_cast<uint8_t*>(mAllocator.Alloc(mWindowSize, kWindowName, 0, 16, 0));
            if (!mWindow)
                return Finish(kCorrupt);
            // This is the total with the two magic bytes, and mCollected is still 2: for flags
            // 0x10, Collect(5) takes three more.
            mCollectNeeded = uint32_t(HeaderLength(flags)); // the rest of the header after the magic
            mState = kSizeField;
            break;
        }
        case kSizeField: {
            if (!Collect(mCollectNeeded))
                return kNeedMore;
            // The whole header is collected: it reads as the one-shot decoder reads it.
            Header h;
            if (!ParseHeader(mBytes, mCollectNeeded, h))
                return Finish(kCorrupt);
            mDecompressedSize = h.decodedSize;
            mState = kCommand;
            break;
        }
        case kCommand: {
            // Reaching the full size ends the stream even when no end command has been read.
            if (mProduced == mDecompressedSize) {
                mState = kFlush;
                break;
            }
            uint8_t b;
            if (!TakeInput(b))
                return kNeedMore;
            mBytes[0] = b;
            mCollected = 1;
            mCollectNeeded = 1 + ExtraBytesFor(b);
            mState = kCommandBytes;
            break;
        }
        case kCommandBytes: {
            if (!Collect(mCollectNeeded))
                return kNeedMore;
            const RefpackCommand c = DecodeCommand(mBytes);
            // Checking the whole command here keeps mProduced within the decoded size, so the
            // literal and copy loops need no checks of their own.
            if (mDecompressedSize - mProduced < uint64_t(c.literals) + c.copyLength)
                return Finish(kCorrupt);
            // The literals come first, so the copy may reach into them. The window limit matters
            // for the small window, whose streams could still hold four-byte commands with larger
            // offsets.
            if (!c.end && (c.copyOffset > mProduced + c.literals || c.copyOffset > mWindowSize))
                return Finish(kCorrupt);
            mLiteralsLeft = c.literals;
            mCopyLeft = c.copyLength;
            mCopyOffset = c.copyOffset;
            mEndAfterLiterals = c.end;
            mState = kLiterals;
            break;
        }
        case kLiterals: {
            while (mLiteralsLeft > 0) {
                if (mInputRemaining == 0)
                    return kNeedMore;
                // The input byte is consumed only after PutByte has stored it; otherwise a full
                // output would lose it.
                if (!PutByte(*mInput))
                    return kNeedMore;
                ++mInput;
                --mInputRemaining;
                --mLiteralsLeft;
            }
            if (mEndAfterLiterals) {
                if (mProduced != mDecompressedSize)
                    return Finish(kCorrupt);
                mState = kFlush;
            } else {
                mState = mCopyLeft ? kCopy : kCommand;
            }
            break;
        }
        case kCopy: {
            while (mCopyLeft > 0) {
                // Steps back around the ring: write position 10 and offset 100 in the large window
                // give 10 + 131072 - 100 = 130982. An offset equal to the window size gives the
                // write position itself, which works because the byte is read before PutByte
                // overwrites it.
                uint32_t from = mWritePos >= mCopyOffset ? mWritePos - mCopyOffset : mWritePos + mWindowSize - mCopyOffset;
                if (!PutByte(mWindow[from]))
                    return kNeedMore;
                --mCopyLeft;
            }
            mState = kCommand;
            break;
        }
        case kFlush: {
            // Output byte n lies at n modulo the window size, and at most one window of bytes is
            // still undelivered, so none has been overwritten.
            while (mDelivered < mProduced) {
                if (mOutputRemaining == 0)
                    return kNeedMore;
                *mOutput++ = mWindow[mDelivered % mWindowSize];
                --mOutputRemaining;
                ++mDelivered;
            }
            return Finish(kDone);
        }
        case kFinished:
            return mResult;
        }
    }
}

} // namespace zt::core::codec
