/*
 * Checks bDecompress, bCompress and the in-place record walk against blocks made by the writers or
 * put together by hand. Test data comes from seeded generators, so each run sees the same bytes.
 * Most tests pack data, unpack it through Decode and compare; others read the tokens of a block,
 * or damage it and expect the result 0. A block is a 16-byte header followed by its payload, and
 * the hand-made ones rely on that layout.
 */
#include "game/core/compress/bCompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "formats/CompressedBlockWriter.h"

using nrtools::Bytes;

namespace {

// Shrinks the output to the count that bDecompress returns. A refused block returns 0 and so gives
// an empty vector, which can't equal the non-empty data it is compared with.
Bytes Decode(const Bytes& block, size_t capacity)
{
    Bytes out(capacity);
    out.resize(bDecompress(block.data(), block.size(), out.data(), out.size()));
    return out;
}

// Packs the digits from the highest bit down and skips other characters, so spaces may group the
// codes. "110" gives the single byte 0xC0; unused low bits of the last byte stay 0.
Bytes FromBits(const std::string& bits)
{
    Bytes out;
    int used = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        if (used == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= uint8_t(0x80 >> used);
        used = (used + 1) & 7;
    }
    return out;
}

// The packed size is a separate argument and not derived from the payload, so that a test can
// state any value. Where it matches the block, it includes the 16 header bytes.
Bytes Block(const char* method, uint8_t version, uint8_t flags, uint32_t unpacked, const Bytes& payload, uint32_t packed)
{
    Bytes b(16);
    bWriteCompressedHeader(b.data(), method, version, flags, unpacked, packed);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Mixes literals, mostly from four letters, with copies of earlier output, so that the packers
// find matches as well as plain bytes. The same size and seed give the same data.
Bytes Sample(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes v;
    while (v.size() < n) {
        // Copies start only once there is output to copy from; the distance then lies between 1
        // and the current size, capped at 3000.
        if (v.size() > 20 && rng() % 2) {
            size_t back = 1 + rng() % std::min<size_t>(v.size(), 3000);
            size_t len = 3 + rng() % 60;
            // Copies byte by byte because the length may exceed the distance: with back = 1 the
            // last byte repeats, as in an overlapping match.
            for (size_t i = 0; i < len && v.size() < n; ++i)
                v.push_back(v[v.size() - back]);
        } else {
            v.push_back(uint8_t(rng() % 7 == 0 ? rng() : 'a' + rng() % 4));
        }
    }
    return v;
}

// The tokens of a JDLZ block: (is short form, distance, length) for every match.
struct Match { bool shortForm; size_t distance, length; };
// Walks the tokens without unpacking and without checks against the block's end, so it is meant
// for complete blocks from the writer.
std::vector<Match> JdlzMatches(const Bytes& block)
{
    std::vector<Match> matches;
    // The unpacked size is taken from three header bytes, low byte first, which is enough for
    // sizes below 16 MB.
    size_t in = 16, out = 0, total = block[8] | block[9] << 8 | block[10] << 16;
    // Two flag bytes open the payload, both used from the lowest bit up. A bit of a tells a
    // literal from a match, and for a match a bit of b tells the short form from the long one.
    uint32_t a = block[in++], b = block[in++];
    int aLeft = 8, bLeft = 8;
    while (out < total) {
        bool m = a & 1; a >>= 1; --aLeft;
        if (!m) {
            ++in; ++out;
        } else {
            bool s = b & 1; b >>= 1; --bLeft;
            uint32_t c = block[in], d = block[in + 1];
            in += 2;
            // The short form reaches distances 1 to 16 and lengths 3 to 4098, the long form
            // distances 17 to 2064 and lengths 3 to 34. For example, the bytes F0 FF in short form
            // give distance 1 and length 0xFFF + 3 = 4098.
            Match x{s, s ? (c & 0xF) + 1 : ((c >> 5) << 8 | d) + 17, s ? ((c >> 4) << 8 | d) + 3 : (c & 0x1F) + 3};
            matches.push_back(x);
            out += x.length;
        }
        // A used-up flag byte is replaced only while output is still due, and a goes before b.
        // Another order would take a flag byte for token data and throw off everything after it.
        if (out < total && aLeft == 0) { a = block[in++]; aLeft = 8; }
        if (out < total && m && bLeft == 0) { b = block[in++]; bLeft = 8; }
    }
    return matches;
}

} // namespace

TEST(CompressedBlock, ValidityByMethodAndVersion)
{
    // Each known method has exactly one valid version among those tried: 2 for JDLZ and 1 for the
    // others. An unknown method is refused whatever its version.
    struct Case { const char* method; uint8_t version; bool valid; } cases[] = {
        {"JDLZ", 2, true}, {"JDLZ", 1, false}, {"HUFF", 1, true}, {"HUFF", 2, false}, {"RFPK", 1, true},
        {"COMP", 1, true}, {"RAWW", 1, true}, {"RAWW", 0, false}, {"LZMA", 1, false},
    };
    for (const auto& c : cases) {
        Bytes b = Block(c.method, c.version, 0, 0, {}, 16);
        EXPECT_EQ(bIsValidCompressedBlock(b.data(), b.size()), c.valid) << c.method << int(c.version);
    }
    EXPECT_FALSE(bIsValidCompressedBlock(nullptr, 16));
    // One byte less than a header, so there isn't enough to examine.
    Bytes shortBlock(15);
    EXPECT_FALSE(bIsValidCompressedBlock(shortBlock.data(), shortBlock.size()));
    EXPECT_EQ(bMaxCompressedSize(100), 224u);
}

TEST(CompressedBlock, EveryMethodRoundTrips)
{
    // The sizes run from a single byte, too short for any match, to 70000, which no longer fits in
    // 16 bits.
    for (size_t n : {size_t(1), size_t(2), size_t(100), size_t(5000), size_t(70000)}) {
        const Bytes data = Sample(n, unsigned(n));
        const Bytes blocks[] = {
            nrtools::WriteRawwBlock(data),         nrtools::WriteRfpkBlock(data),
            nrtools::WriteJdlzBlock(data),         nrtools::WriteCompBlock(data),
            nrtools::WriteCompBlock(data, true),   nrtools::WriteHuffBlock(data),
            nrtools::WriteHuffBlock(data, 0x32FB), nrtools::WriteHuffBlock(data, 0x34FB),
            nrtools::WriteHuffBlock(data, 0xB2FB), nrtools::WriteHuffBlock(data, 0x31FB),
        };
        int i = 0;
        for (const Bytes& block : blocks) {
            EXPECT_TRUE(bIsValidCompressedBlock(block.data(), block.size())) << n << " #" << i;
            // The destination has exactly n bytes, so a decoder that needed room beyond the
            // unpacked size would fail here.
            EXPECT_EQ(Decode(block, n), data) << n << " #" << i;
            ++i;
        }
    }
}

TEST(CompressedBlock, EmptyRawwBlockDecodesToNothing)
{
    Bytes b = Block("RAWW", 1, 0, 0, {}, 0);
    // The result 0 is also what a refused block gives, so the marker byte shows in addition that
    // nothing was written.
    uint8_t out[1] = {0xEE};
    EXPECT_EQ(bDecompress(b.data(), b.size(), out, sizeof out), 0u);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(CompressedBlock, IncompressibleDataBecomesRaww)
{
    std::mt19937 rng(7);
    Bytes data(1000);
    for (auto& x : data)
        x = uint8_t(rng());
    // The buffer must have its largest possible size before the call, since bCompress is told only
    // where to write, not how much room there is.
    Bytes out(bMaxCompressedSize(data.size()));
    const uint32_t n = bCompress(data.data(), uint32_t(data.size()), out.data());
    // Random bytes don't shrink, so the data is stored unchanged behind a 16-byte header.
    EXPECT_EQ(n, data.size() + 16);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RAWW");
    out.resize(n);
    EXPECT_EQ(Decode(out, data.size()), data);
}

TEST(CompressedBlock, JdlzRunIsOneLiteralThenLongestShortMatches)
{
    const Bytes data(5000, 'x');
    const Bytes block = nrtools::WriteJdlzBlock(data);
    // Byte 18 follows the 16 header bytes and the two flag bytes.
    EXPECT_EQ(block[18], 'x'); // the single literal
    const auto matches = JdlzMatches(block);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_TRUE(matches[0].shortForm);
    EXPECT_EQ(matches[0].distance, 1u);
    // 4098 is the longest short match; the remaining 5000 - 1 - 4098 = 901 bytes fit in a second
    // one.
    EXPECT_EQ(matches[0].length, 4098u);
    EXPECT_EQ(matches[1].distance, 1u);
    EXPECT_EQ(matches[1].length, 5000u - 1 - 4098);
    EXPECT_EQ(Decode(block, data.size()), data);
}

TEST(CompressedBlock, JdlzDistanceSixteenIsShortSeventeenIsLong)
{
    for (size_t period : {size_t(16), size_t(17)}) {
        Bytes data;
        // The bytes within one period all differ, so the first match can't begin before the second
        // period and its distance is the period itself.
        for (size_t i = 0; i < period + 100; ++i)
            data.push_back(uint8_t(0x40 + i % period));
        const Bytes block = nrtools::WriteJdlzBlock(data);
        const auto matches = JdlzMatches(block);
        ASSERT_FALSE(matches.empty());
        EXPECT_EQ(matches[0].distance, period);
        EXPECT_EQ(matches[0].shortForm, period == 16);
        for (const auto& m : matches)
            if (!m.shortForm) {
                // The long form has five length bits, so it ends at 31 + 3 = 34.
                EXPECT_LE(m.length, 34u);
            }
        EXPECT_EQ(Decode(block, data.size()), data);
    }
}

TEST(CompressedBlock, HuffDeltaPasses)
{
    // Type word, a 3-byte size, escape 0, two codes of length 1 (symbols 0 and 1), then the
    // symbols 1, 1, 1 and the end code.
    auto stream = [](const char* type) {
        return FromBits(std::string(type) + "000000000000000000000011 00000000 110 100 100 1 1 1 0 100 1");
    };
    // The same three symbols are read under three type words. The first leaves 1, 1, 1 as it is,
    // the second makes running sums 1, 2, 3, and the third sums those again to 1, 3, 6.
    struct Case { const char* type; Bytes expect; } cases[] = {
        {"0011000011111011", {1, 1, 1}},
        {"0011001011111011", {1, 2, 3}},
        {"0011010011111011", {1, 3, 6}},
    };
    for (const auto& c : cases) {
        const Bytes payload = stream(c.type);
        Bytes b = Block("HUFF", 1, 0, 3, payload, uint32_t(16 + payload.size()));
        EXPECT_EQ(Decode(b, 3), c.expect) << c.type;
    }
}

TEST(CompressedBlock, HuffRoundTripsLongCodesEscapesAndRuns)
{
    // Skewed byte frequencies give codes of every length up to the 16-bit limit. Runs are rare
    // and every byte value may be present, so that the escape (for runs, escaped literals and
    // the end) has a long code or a short one.
    auto skewed = [](size_t n, unsigned seed, bool runs, bool everyValue) {
        std::mt19937 rng(seed);
        Bytes v;
        while (v.size() < n) {
            // The zero bits below the lowest set bit are counted, so each value comes up about
            // half as often as the one before. Setting bit 18 keeps the argument nonzero, for
            // which the builtin is undefined otherwise, and limits the count to 18.
            uint8_t b = uint8_t(std::min(__builtin_ctz(rng() | 0x40000u) * 7, 255));
            if (v.size() >= 3 && v[v.size() - 1] == b && v[v.size() - 2] == b && v[v.size() - 3] == b)
                b = uint8_t(b + 7); // no run of four unless asked for
            // About one byte in 2000 starts a run, of 4 to 303 copies.
            const size_t repeat = runs && rng() % 2000 == 0 ? 4 + rng() % 300 : 1;
            for (size_t i = 0; i < repeat && v.size() < n; ++i)
                v.push_back(b);
        }
        if (everyValue)
            for (size_t i = 0; i < 256 && i < n; ++i)
                v[(i * 7919) % n] = uint8_t(i);
        return v;
    };
    struct Case { size_t size; bool runs; bool everyValue; uint16_t type; } cases[] = {
        {70000, false, false, 0x30FB}, {70000, true, false, 0x30FB}, {70000, false, true, 0x30FB},
        {70000, true, true, 0x34FB},   {3000, false, false, 0x30FB}, {3000, true, true, 0x32FB},
        {5000, true, true, 0x30FB},
    };
    for (const auto& c : cases) {
        // The flags are part of the seed, so cases of equal size still get different data.
        const Bytes data = skewed(c.size, unsigned(c.size) + c.runs * 2 + c.everyValue, c.runs, c.everyValue);
        const Bytes block = nrtools::WriteHuffBlock(data, c.type);
        EXPECT_EQ(Decode(block, data.size()), data) << c.size << c.runs << c.everyValue;
        // Cut anywhere in the coded symbols: never a success.
        for (size_t cut = block.size() - 1; cut > block.size() - 40 && cut > 16; --cut) {
            Bytes out(data.size());
            EXPECT_EQ(bDecompress(block.data(), cut, out.data(), out.size()), 0u) << c.size << " cut " << cut;
        }
    }
}

TEST(CompressedBlock, StoredCompCopiesAsIs)
{
    const Bytes data = {9, 8, 7, 6, 5};
    // With flags 1 the payload is the data itself: five bytes in, the same five out.
    Bytes b = Block("COMP", 1, 1, 5, data, 16 + 5);
    EXPECT_EQ(Decode(b, 5), data);
}

TEST(CompressedBlock, MalformedBlocksGiveZero)
{
    const Bytes data = Sample(3000, 3);
    const Bytes blocks[] = {nrtools::WriteRfpkBlock(data), nrtools::WriteJdlzBlock(data),
                            nrtools::WriteCompBlock(data), nrtools::WriteHuffBlock(data, 0x32FB)};
    for (const Bytes& block : blocks) {
        // The first four bytes name the method, which then labels a failure.
        const std::string method(block.begin(), block.begin() + 4);
        // Cut short anywhere: never a success, never a write past the destination.
        for (size_t cut : {size_t(16), size_t(17), size_t(20), block.size() / 2, block.size() - 1}) {
            Bytes truncated(block.begin(), block.begin() + long(cut));
            Bytes out(data.size());
            EXPECT_EQ(bDecompress(truncated.data(), truncated.size(), out.data(), out.size()), 0u) << method << cut;
        }
        // A destination smaller than the unpacked size is refused.
        Bytes small(data.size() - 1);
        EXPECT_EQ(bDecompress(block.data(), block.size(), small.data(), small.size()), 0u) << method;
    }
    // A match reaching before the start of the output.
    Bytes comp = Block("COMP", 1, 0, 4, {0x01, 0x00, 0x05, 0x09}, 20);
    Bytes out(16);
    EXPECT_EQ(bDecompress(comp.data(), comp.size(), out.data(), out.size()), 0u);
    // A null destination is refused even with a capacity given.
    EXPECT_EQ(bDecompress(comp.data(), comp.size(), nullptr, 16), 0u);
}

namespace {

// Writes the low byte first: 300 goes out as 2C 01 00 00.
void PutWord(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One in-place record: header words and the block, padded to a multiple of 4.
void AddRecord(Bytes& buffer, uint32_t counted, uint32_t destination, const Bytes& block)
{
    // The size covers the six header words, the block and its padding, so that a step by it lands
    // on the next record. A block of 101 bytes gives 125, rounded up to 128. The padding loop
    // agrees with this as long as the buffer's length is a multiple of 4 on entry, which each
    // record leaves true.
    const uint32_t size = uint32_t((24 + block.size() + 3) & ~size_t(3));
    PutWord(buffer, 0);
    PutWord(buffer, counted);
    PutWord(buffer, size);
    PutWord(buffer, destination);
    PutWord(buffer, 0);
    PutWord(buffer, 0);
    buffer.insert(buffer.end(), block.begin(), block.end());
    while (buffer.size() % 4)
        buffer.push_back(0);
}

} // namespace

TEST(CompressedBlock, ChunksInPlaceUnpackEveryRecordUpToTheLast)
{
    const Bytes a = Sample(300, 11), b = Sample(200, 12), c = Sample(100, 13);
    Bytes buffer;
    AddRecord(buffer, 300, 4000, nrtools::WriteJdlzBlock(a));
    AddRecord(buffer, 200, 5000, nrtools::WriteRfpkBlock(b));
    // This record is still unpacked, to offset 0, over records that have already been read; the
    // walk stops after it.
    AddRecord(buffer, 100, 0, nrtools::WriteHuffBlock(c)); // destination 0 ends the walk
    AddRecord(buffer, 50, 6000, nrtools::WriteRawwBlock(Sample(50, 14)));
    // Makes room for the destinations, which lie behind the packed records, and fills it with
    // zeros, so that a byte nobody wrote can be told later.
    buffer.resize(8000);
    // The limit is far above the 650 bytes counted by all four records, so only the destination 0
    // can end the walk at three.
    EXPECT_EQ(bDecompressChunksInPlace(buffer.data(), buffer.size(), 100000), 3u);
    EXPECT_EQ(Bytes(buffer.begin() + 4000, buffer.begin() + 4300), a);
    EXPECT_EQ(Bytes(buffer.begin() + 5000, buffer.begin() + 5200), b);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 100), c);
    EXPECT_EQ(buffer[6000], 0); // after the walk ended: untouched

    // The running total also ends the walk: with a total of 400 the second record is the last.
    Bytes again;
    AddRecord(again, 300, 4000, nrtools::WriteJdlzBlock(a));
    AddRecord(again, 200, 5000, nrtools::WriteRfpkBlock(b));
    AddRecord(again, 100, 6000, nrtools::WriteHuffBlock(c));
    again.resize(8000);
    // After the first record the total is 300, below 400, so the second is unpacked too; that
    // brings it to 500 and ends the walk.
    EXPECT_EQ(bDecompressChunksInPlace(again.data(), again.size(), 400), 2u);
    EXPECT_EQ(again[6000], 0);
    EXPECT_EQ(bDecompressChunksInPlace(again.data(), again.size(), 0), 0u);
}

TEST(CompressedBlock, ChunksInPlaceRefusesRecordsOutsideTheBuffer)
{
    const Bytes a = Sample(300, 21);
    // The first destination has room for 100 of the 300 bytes, as 7900 + 300 exceeds 8000. In the
    // second case the record is whole in memory, but the call is told of only 100 bytes.
    struct Case { const char* what; uint32_t destination; size_t bufferSize; } cases[] = {
        {"destination past the end", 7900, 8000},
        {"buffer ends inside the record", 0, 100},
    };
    for (const auto& c : cases) {
        Bytes buffer;
        AddRecord(buffer, 300, c.destination, nrtools::WriteJdlzBlock(a));
        const Bytes before = buffer;
        // Never shortens the vector, so the comparison below can still read the whole record when
        // the stated size is smaller.
        buffer.resize(std::max(buffer.size(), c.bufferSize));
        EXPECT_EQ(bDecompressChunksInPlace(buffer.data(), c.bufferSize, 1000), 0u) << c.what;
        // The record must be unchanged, so the refusal has to come before anything is written over
        // it.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), buffer.begin())) << c.what;
    }
}
