#pragma once
// Bounded reads of fixed-width unsigned numbers from a byte buffer, for the readers of file and wire
// formats. The system's formats are little-endian, except the archive family (BIG directories and
// RefPack headers), which is big-endian; both orders are here.
//
// Every read is checked against the buffer. A read that does not lie wholly inside it gives 0 and
// marks the reader failed, and the mark stays: a parser may read several fields and check Ok() once.
//
// Header-only and dependent on nothing, so every package, the physics library and the game can
// read bytes the same way without a link dependency.
#include <cstddef>
#include <cstdint>

namespace byteio {

class ByteReader {
public:
    // A null buffer holds no bytes, whatever its stated size.
    ByteReader(const void* data, size_t size) : mData(static_cast<const uint8_t*>(data)), mSize(data ? size : 0) {}

    const uint8_t* Data() const { return mData; }
    size_t Size() const { return mSize; }
    // True while every read so far lay inside the buffer.
    bool Ok() const { return mOk; }

    // Whether `count` bytes from `at` lie inside the buffer.
    bool Has(size_t at, size_t count) const { return at <= mSize && mSize - at >= count; }
    // The `count` bytes from `at`, or null (and failed) when they do not all lie inside the buffer.
    const uint8_t* At(size_t at, size_t count)
    {
        if (Has(at, count))
            return mData + at;
        mOk = false;
        return nullptr;
    }

    uint8_t U8(size_t at) { return uint8_t(LE(at, 1)); }
    uint16_t U16(size_t at) { return uint16_t(LE(at, 2)); }
    uint32_t U32(size_t at) { return uint32_t(LE(at, 4)); }
    uint64_t U64(size_t at) { return LE(at, 8); }

    // Little-endian and big-endian numbers of `width` bytes (0 to 8).
    uint64_t LE(size_t at, int width)
    {
        const uint8_t* p = Field(at, width);
        uint64_t v = 0;
        for (int i = width - 1; p && i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }
    uint64_t BE(size_t at, int width)
    {
        const uint8_t* p = Field(at, width);
        uint64_t v = 0;
        for (int i = 0; p && i < width; ++i)
            v = (v << 8) | p[i];
        return v;
    }
    uint16_t U16BE(size_t at) { return uint16_t(BE(at, 2)); }
    uint32_t U32BE(size_t at) { return uint32_t(BE(at, 4)); }

private:
    const uint8_t* Field(size_t at, int width)
    {
        if (width < 0 || width > 8) {
            mOk = false;
            return nullptr;
        }
        return At(at, size_t(width));
    }

    const uint8_t* mData;
    size_t mSize;
    bool mOk = true;
};

} // namespace byteio
