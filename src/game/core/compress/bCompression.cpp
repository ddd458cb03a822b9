/*
 * Reads and writes the fixed block header and routes a block to a decoder by its method text.
 * bDecompress looks at that text alone; the RAWW, RFPK and COMP decoders then run Accept, which
 * parses the header again, so each can also be called directly. bCompress tries JDLZ first and
 * falls back to a stored RAWW block. An empty result and a failure both come back as 0.
 */
#include "game/core/compress/bCompression.h"

#include <cstring>

#include "packages/byteio/ByteReader.h"
#include "packages/zt/codec/Refpack.h"

namespace {

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool MethodIs(const bCompressedHeader& h, const char* method) { return std::memcmp(h.method, method, 4) == 0; }

// Header check shared by the decoders: method text and version (when given).
bool Accept(const uint8_t* block, size_t blockSize, const uint8_t* destination, const char* method, int version,
            bCompressedHeader& h)
{
    if (!block || !destination || !bReadCompressedHeader(block, blockSize, h) || !MethodIs(h, method))
        return false;
    // A negative version skips the test; bDecompressCOMP passes -1.
    if (version >= 0 && h.version != version)
        return false;
    return true;
}

} // namespace

bool bReadCompressedHeader(const uint8_t* block, size_t blockSize, bCompressedHeader& h)
{
    byteio::ByteReader r(block, blockSize);
    if (!r.Has(0, kCompressedHeaderSize))
        return false;
    std::memcpy(h.method, block, 4);
    h.version = r.U8(4);
    h.headerSize = r.U8(5);
    h.flags = r.U8(6);
    h.pad = r.U8(7);
    h.unpackedSize = r.U32(8);
    h.packedSize = r.U32(12);
    return true;
}

void bWriteCompressedHeader(uint8_t* d, const char method[4], uint8_t version, uint8_t flags, uint32_t unpackedSize,
                            uint32_t packedSize)
{
    std::memcpy(d, method, 4);
    d[4] = version;
    d[5] = uint8_t(kCompressedHeaderSize);
    d[6] = flags;
    d[7] = 0;
    WriteU32(d + 8, unpackedSize);
    WriteU32(d + 12, packedSize);
}

bool bIsValidCompressedBlock(const uint8_t* block, size_t blockSize)
{
    bCompressedHeader h;
    if (!bReadCompressedHeader(block, blockSize, h))
        return false;
    if (MethodIs(h, "JDLZ"))
        return h.version == 2;
    return (MethodIs(h, "HUFF") || MethodIs(h, "RFPK") || MethodIs(h, "COMP") || MethodIs(h, "RAWW")) && h.version == 1;
}

// A JDLZ block of nothing but literals takes 18 bytes, the n literals and one more flag byte for
// every 8 of them: n = 8 gives 27 bytes against the 40 reserved.
size_t bMaxCompressedSize(size_t n) { return 2 * n + 24; }

uint32_t bDecompress(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity)
{
    bCompressedHeader h;
    if (!block || !destination || !bReadCompressedHeader(block, blockSize, h))
        return 0;
    if (MethodIs(h, "HUFF"))
        return bDecompressHUFF(block, blockSize, destination, capacity);
    if (MethodIs(h, "RFPK"))
        return bDecompressRFPK(block, blockSize, destination, capacity);
    if (MethodIs(h, "COMP"))
        return bDecompressCOMP(block, blockSize, destination, capacity);
    if (MethodIs(h, "RAWW"))
        return bDecompressRAWW(block, blockSize, destination, capacity);
    if (MethodIs(h, "JDLZ"))
        return bDecompressJDLZ(block, blockSize, destination, capacity);
    return 0;
}

uint32_t bDecompressRAWW(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity)
{
    bCompressedHeader h;
    if (!Accept(block, blockSize, destination, "RAWW", 1, h))
        return 0;
    // Accept has already read a 16-byte header, so blockSize is at least 16 and the subtraction
    // cannot wrap.
    if (capacity < h.unpackedSize || blockSize - kCompressedHeaderSize < h.unpackedSize)
        return 0;
    std::memcpy(destination, block + kCompressedHeaderSize, h.unpackedSize);
    return h.unpackedSize;
}

uint32_t bDecompressRFPK(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity)
{
    bCompressedHeader h;
    if (!Accept(block, blockSize, destination, "RFPK", 1, h) || capacity < h.unpackedSize)
        return 0;
    const uint32_t n = zt::core::codec::RefpackBuffer::Decompress(destination, h.unpackedSize,
                                                                   block + kCompressedHeaderSize,
                                                                   blockSize - kCompressedHeaderSize);
    return (n == h.unpackedSize && (n || h.unpackedSize == 0)) ? h.unpackedSize : 0;
}

uint32_t bDecompressCOMP(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity)
{
    bCompressedHeader h;
    if (!Accept(block, blockSize, destination, "COMP", -1, h))
        return 0;
    if (h.packedSize < kCompressedHeaderSize || h.packedSize > blockSize)
        return 0;
    const uint8_t* in = block + kCompressedHeaderSize;
    const uint8_t* const end = block + h.packedSize;
    // A stored block takes its length from the packed size, not from unpackedSize: a packed size
    // of 20 copies 4 bytes.
    if (h.flags == 1) {
        const size_t n = size_t(end - in);
        if (n > capacity)
            return 0;
        std::memcpy(destination, in, n);
        return uint32_t(n);
    }
    size_t out = 0;
    uint32_t flagWord = 1; // only the marker left: read the next flag word
    while (in < end) {
        if (flagWord == 1) {
            if (end - in < 2)
                return 0;
            // Bit 16 is a marker above the 16 flags. After 16 shifts it has moved down to bit 0,
            // and the value 1 makes the loop read the next two bytes as flags.
            flagWord = uint32_t(in[0]) | uint32_t(in[1]) << 8 | 0x10000u;
            in += 2;
            continue;
        }
        const bool match = flagWord & 1;
        flagWord >>= 1;
        if (!match) {
            if (out >= capacity)
                return 0;
            destination[out++] = *in++;
            continue;
        }
        if (end - in < 2)
            return 0;
        const uint32_t c = in[0], d = in[1];
        in += 2;
        const size_t length = (c & 0x0F) + 3;
        // The low nibble of c gives lengths 3 to 18, the high nibble tops a 12-bit distance: bytes
        // 0x12 0x34 mean length 5 and distance 0x134 = 308.
        const size_t distance = (c >> 4) << 8 | d;
        if (distance == 0 || distance > out || capacity - out < length)
            return 0;
        // The copy must go forward byte by byte, since source and target overlap when distance is
        // less than length: distance 1 repeats the last byte.
        for (size_t i = 0; i < length; ++i, ++out)
            destination[out] = destination[out - distance];
    }
    return uint32_t(out);
}

uint32_t bCompress(const uint8_t* source, uint32_t size, uint8_t* destination)
{
    // The attempt is written straight into destination, which therefore needs
    // bMaxCompressedSize(size) bytes even when the shorter RAWW block replaces it.
    const uint32_t packed = bCompressJDLZ(source, size, destination);
    // The sum is taken in 64 bits so that a size near the 32-bit limit does not wrap. For size 0,
    // JDLZ gives 18 bytes, the header and two flag bytes, so the 16-byte RAWW block is written
    // instead.
    if (packed <= uint64_t(size) + kCompressedHeaderSize)
        return packed;
    bWriteCompressedHeader(destination, "RAWW", 1, 0, size, size);
    if (size)
        std::memcpy(destination + kCompressedHeaderSize, source, size);
    return size + uint32_t(kCompressedHeaderSize);
}
