/*
 * Runs hand-assembled streams through the one-shot decoder, the resumable decoder and the command
 * reader, and checks that they agree on good input and refuse bad input. A stream is a two-byte
 * header, one or two big-endian size fields, then commands that carry literals, copy earlier
 * output or end the stream. OneShot decodes in a single call, while Resumable feeds small pieces
 * of input and output so that headers, commands and copies are split between calls. The later
 * tests cover command decoding byte by byte and the check for decoding inside one buffer.
 */
#include "packages/zt/codec/Refpack.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zt::core::codec;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes OneShot(const Bytes& src, size_t capacity)
{
    Bytes out(capacity);
    // The decoder returns the number of bytes written and 0 on failure, so a refused stream comes
    // back as an empty vector.
    uint32_t n = RefpackBuffer::Decompress(out.data(), out.size(), src.data(), src.size());
    out.resize(n);
    return out;
}

// Feeds the resumable decoder `inStep` input bytes and `outStep` output bytes at a time.
int Resumable(const Bytes& src, Bytes& out, size_t inStep, size_t outStep, uint32_t* windowSize = nullptr)
{
    RefpackInflate dec(Qv::Allocator::MallocCoreAllocator::Instance());
    out.assign(200000, 0);
    size_t in = 0, written = 0;
    int r = RefpackInflate::kNeedMore;
    // The limit turns a decoder that makes no progress into a kNeedMore result instead of an
    // endless loop.
    for (int guard = 0; guard < 10000000 && r == RefpackInflate::kNeedMore; ++guard) {
        if (dec.InputRemaining() == 0 && in < src.size()) {
            size_t n = std::min(inStep, src.size() - in);
            dec.SetInput(src.data() + in, n);
            in += n;
        }
        // A new output piece starts where the delivered bytes end, so the pieces join up without
        // gaps in `out`.
        if (dec.OutputRemaining() == 0) {
            written = dec.Delivered();
            dec.SetOutput(out.data() + written, std::min(outStep, out.size() - written));
        }
        r = dec.Decompress();
        // Room left in the output matters here. With a full output piece the decoder may only be
        // waiting for space, so the loop must go round again and supply it.
        if (r == RefpackInflate::kNeedMore && in == src.size() && dec.InputRemaining() == 0 &&
            dec.OutputRemaining() != 0)
            break; // starved: the stream ended early
    }
    if (windowSize)
        *windowSize = dec.WindowSize();
    out.resize(dec.Delivered());
    return r;
}

// Literal 'A', then a copy of offset 1 and length 10: "A" eleven times in all; then the end command.
const Bytes kRepeat = {0x10, 0xFB, 0x00, 0x00, 0x0B, /*short copy, 1 literal, len 10*/ 0x1D, 0x00, 'A', 0xFC};

} // namespace

TEST(Refpack, HeaderRecognisedByMaskedWord)
{
    // Bits 7, 6 and 0 of the first byte are flags and may take either value; the rest must match
    // 0x10. 0xD1 sets all three and passes, while 0x12 and 0x30 set a bit outside them.
    struct Case { uint8_t b0, b1; bool ok; } cases[] = {
        {0x10, 0xFB, true}, {0x90, 0xFB, true}, {0x50, 0xFB, true}, {0x11, 0xFB, true}, {0xD1, 0xFB, true},
        {0x12, 0xFB, false}, {0x10, 0xFA, false}, {0x30, 0xFB, false}, {0x00, 0x00, false},
    };
    for (const auto& c : cases) {
        uint8_t h[2] = {c.b0, c.b1};
        EXPECT_EQ(IsRefpack(h, 2), c.ok) << int(c.b0);
    }
    EXPECT_FALSE(IsRefpack(nullptr, 2));
    EXPECT_FALSE(IsRefpack(kRepeat.data(), 1));
}

TEST(Refpack, OverlappingCopyRepeatsOneByte)
{
    // With offset 1 each copied byte is the one written just before it, so the copy has to go
    // forward byte by byte. A block copy would read output that does not exist yet.
    Bytes out = OneShot(kRepeat, 11);
    EXPECT_EQ(out, Bytes(11, 'A'));
    EXPECT_EQ(RefpackBuffer::GetDecompressedSize(kRepeat.data(), kRepeat.size()), 11u);
}

TEST(Refpack, EndCommandWithThreeLiterals)
{
    // The low two bits of the end command count its literals: 0xFC carries none and 0xFF carries
    // three.
    const Bytes src = {0x10, 0xFB, 0, 0, 3, 0xFF, 'x', 'y', 'z'};
    EXPECT_EQ(OneShot(src, 3), (Bytes{'x', 'y', 'z'}));
    Bytes out;
    EXPECT_EQ(Resumable(src, out, 1, 1), RefpackInflate::kDone);
    EXPECT_EQ(out, (Bytes{'x', 'y', 'z'}));
}

TEST(Refpack, ThreeAndFourByteSizesDecodeAlike)
{
    const Bytes three = {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'};
    // 0x90 is 0x10 with bit 7 set, which widens the size field from three bytes to four.
    const Bytes four = {0x90, 0xFB, 0, 0, 0, 3, 0xFF, 'a', 'b', 'c'};
    EXPECT_EQ(OneShot(three, 3), OneShot(four, 3));
    EXPECT_EQ(RefpackBuffer::GetDecompressedSize(four.data(), four.size()), 3u);
    Bytes a, b;
    EXPECT_EQ(Resumable(three, a, 1, 1), RefpackInflate::kDone);
    EXPECT_EQ(Resumable(four, b, 1, 1), RefpackInflate::kDone);
    EXPECT_EQ(a, b);
}

TEST(Refpack, SmallWindowFlagChoosesWindowSize)
{
    const Bytes small = {0x50, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'};
    Bytes out;
    uint32_t window = 0;
    EXPECT_EQ(Resumable(small, out, 1, 1, &window), RefpackInflate::kDone);
    // The window sizes equal the farthest offsets that commands can express: 14 bits plus one
    // gives 16384 for a three-byte copy, and 17 bits plus one gives 131072 for a four-byte copy.
    EXPECT_EQ(window, 16384u);
    EXPECT_EQ(Resumable(kRepeat, out, 1, 1, &window), RefpackInflate::kDone);
    EXPECT_EQ(window, 131072u);
}

TEST(Refpack, SecondSizeFieldIsTheDecodedSize)
{
    // Flags bit 0: a first field (the stream's own size) precedes the decoded size.
    const Bytes src = {0x11, 0xFB, 0, 0, 12, 0, 0, 3, 0xFF, 'a', 'b', 'c'};
    // The first field holds 12, the length of this whole stream, so reading the wrong field would
    // give 12 instead of 3.
    EXPECT_EQ(RefpackBuffer::GetDecompressedSize(src.data(), src.size()), 3u);
    EXPECT_EQ(OneShot(src, 3), (Bytes{'a', 'b', 'c'}));
    Bytes out;
    EXPECT_EQ(Resumable(src, out, 1, 1), RefpackInflate::kDone);
    EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));
}

TEST(Refpack, ResumableMatchesOneShotAtEveryStepSize)
{
    // Literal run of 8, a medium copy (len 20, offset 8) and a long copy (len 300, offset 28), end with 2 literals.
    Bytes src = {0x10, 0xFB, 0, 0x01, 0x4A /* 330 */, 0xE1, '0', '1', '2', '3', '4', '5', '6', '7',
                 0x80 | (20 - 4), 0x00, 7,
                 0xC0 | (((300 - 5) >> 8) << 2), 0x00, 27, uint8_t(300 - 5),
                 0xFE, 'y', 'z'};
    // 8 + 20 + 300 + 2 gives the stated 330 bytes. The long copy's offset of 28 reaches back
    // exactly to the first byte. Its length field 300 - 5 = 295 is split into 1 in the command
    // byte and 39 in the last byte.
    const Bytes expect = OneShot(src, 330);
    ASSERT_EQ(expect.size(), 330u);
    for (size_t inStep : {size_t(1), size_t(2), size_t(5), size_t(1000)})
        for (size_t outStep : {size_t(1), size_t(3), size_t(1000)}) {
            Bytes out;
            EXPECT_EQ(Resumable(src, out, inStep, outStep), RefpackInflate::kDone) << inStep << "/" << outStep;
            EXPECT_EQ(out, expect) << inStep << "/" << outStep;
        }
}

TEST(Refpack, ShortStreamDeliversNothingUntilTheEnd)
{
    // Eleven 'A's from a copy, then the end command with one literal 'B'.
    const Bytes src = {0x10, 0xFB, 0x00, 0x00, 0x0C, 0x1D, 0x00, 'A', 0xFD, 'B'};
    RefpackInflate dec(Qv::Allocator::MallocCoreAllocator::Instance());
    Bytes out(16);
    dec.SetOutput(out.data(), out.size());
    dec.SetInput(src.data(), 5); // header only
    EXPECT_EQ(dec.Decompress(), RefpackInflate::kNeedMore);
    dec.SetInput(src.data() + 5, 3); // the copy command with its literal
    EXPECT_EQ(dec.Decompress(), RefpackInflate::kNeedMore);
    // Eleven of the twelve bytes can be decoded by now, but none has reached the caller.
    // Delivered, not the amount of input consumed, tells how much of the output buffer is valid.
    EXPECT_EQ(dec.Delivered(), 0u);
    dec.SetInput(src.data() + 8, 2); // the end command
    EXPECT_EQ(dec.Decompress(), RefpackInflate::kDone);
    EXPECT_EQ(dec.Delivered(), 12u);
    out.resize(12);
    Bytes expect(11, 'A');
    expect.push_back('B');
    EXPECT_EQ(out, expect);
    // A finished decoder keeps its result, so calling it again is harmless and does not ask for
    // more input.
    EXPECT_EQ(dec.Decompress(), RefpackInflate::kDone); // final
}

TEST(Refpack, NotRefpackIsReportedAndFinal)
{
    const Bytes src = {'P', 'K', 3, 4, 0, 0, 0};
    EXPECT_EQ(RefpackBuffer::GetDecompressedSize(src.data(), src.size()), 0u);
    EXPECT_EQ(OneShot(src, 16).size(), 0u);
    Bytes out;
    EXPECT_EQ(Resumable(src, out, 1, 1), RefpackInflate::kNotRefpack);
    EXPECT_TRUE(out.empty());
}

TEST(Refpack, MalformedStreamsFailWithinBounds)
{
    // The resumable decoder ends as soon as it has produced the stated size, so a stream missing
    // only its end command still completes there; the one-shot decoder wants the end command.
    struct Case { const char* what; Bytes src; bool resumableFails; } cases[] = {
        {"copy before the start", {0x10, 0xFB, 0, 0, 10, 0x1C, 0x05, 0xFC}, true},
        {"copy past the decoded size", {0x10, 0xFB, 0, 0, 4, 0x1D, 0x00, 'A', 0xFC}, true},
        {"literals past the decoded size", {0x10, 0xFB, 0, 0, 2, 0xFF, 'a', 'b', 'c'}, true},
        {"literals past the input", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a'}, true},
        {"no end command", {0x10, 0xFB, 0, 0, 11, 0x1D, 0x00, 'A'}, false},
        {"truncated command", {0x10, 0xFB, 0, 0, 11, 0xC1, 0x00}, true},
        {"end short of the size", {0x10, 0xFB, 0, 0, 9, 0xFD, 'a'}, true},
        {"truncated header", {0x10, 0xFB, 0}, true},
    };
    for (const auto& c : cases) {
        Bytes out(64, 0xEE);
        EXPECT_EQ(RefpackBuffer::Decompress(out.data(), out.size(), c.src.data(), c.src.size()), 0u) << c.what;
        Bytes r;
        // A starved stream ends as kNeedMore and a corrupt one with an error. Both count as
        // failure here, so the table need not say which.
        EXPECT_EQ(Resumable(c.src, r, 1, 1) != RefpackInflate::kDone, c.resumableFails) << c.what;
    }
    // A destination smaller than the stated size is refused before anything is written.
    Bytes small(5, 0xEE);
    EXPECT_EQ(RefpackBuffer::Decompress(small.data(), small.size(), kRepeat.data(), kRepeat.size()), 0u);
    EXPECT_EQ(small, Bytes(5, 0xEE));
}

TEST(Refpack, EndedDecoderStartsAgainAfterBegin)
{
    RefpackInflate dec(Qv::Allocator::MallocCoreAllocator::Instance());
    // The second round reuses the same decoder. Without End and Begin it would answer kDone at
    // once and leave the new output buffer at zero.
    for (int round = 0; round < 2; ++round) {
        Bytes out(11);
        dec.SetInput(kRepeat.data(), kRepeat.size());
        dec.SetOutput(out.data(), out.size());
        EXPECT_EQ(dec.Decompress(), RefpackInflate::kDone);
        EXPECT_EQ(out, Bytes(11, 'A'));
        dec.End();
        dec.Begin();
    }
}

TEST(Refpack, CommandReaderDecodesEachCommandForm)
{
    // Each command form after a bare header, followed by enough bytes for its literals.
    struct Case {
        const char* what;
        Bytes command;
        // The rows list literals, copy length, copy offset and end flag. For 0x85 0x41 0x02, the
        // length is 5 + 4 = 9, the top two bits of 0x41 give 1 literal, and the offset is 256 + 2
        // + 1 = 259. For 0xD6 0x01 0x02 0x03, the length is 256 + 3 + 5 = 264 and the offset is
        // 65536 + 256 + 2 + 1 = 65795.
        RefpackCommand expect;
    } cases[] = {
        {"two-byte copy", {0x1D, 0x00}, {1, 10, 1, false}},
        {"three-byte copy", {0x85, 0x41, 0x02}, {1, 9, 259, false}},
        {"four-byte copy", {0xD6, 0x01, 0x02, 0x03}, {2, 264, 65795, false}},
        {"literal run", {0xE3}, {16, 0, 0, false}},
        {"end", {0xFE}, {2, 0, 0, true}},
    };
    for (const auto& c : cases) {
        // The stated size of 0 does not matter to the reader, which walks the commands without
        // checking them against the decoded size.
        Bytes src = {0x10, 0xFB, 0, 0, 0};
        src.insert(src.end(), c.command.begin(), c.command.end());
        src.resize(src.size() + c.expect.literals, 'L');
        RefpackCommandReader commands(src.data(), src.size());
        ASSERT_TRUE(commands.HasHeader()) << c.what;
        RefpackCommand got;
        const uint8_t* literals = nullptr;
        ASSERT_TRUE(commands.Next(got, literals)) << c.what;
        EXPECT_EQ(got.literals, c.expect.literals) << c.what;
        EXPECT_EQ(got.copyLength, c.expect.copyLength) << c.what;
        EXPECT_EQ(got.copyOffset, c.expect.copyOffset) << c.what;
        EXPECT_EQ(got.end, c.expect.end) << c.what;
        // The literals pointer refers into the source itself, just after the five header bytes and
        // the command.
        EXPECT_EQ(literals, src.data() + 5 + c.command.size()) << c.what;
        EXPECT_EQ(commands.Position(), src.size()) << c.what;
        EXPECT_FALSE(commands.Next(got, literals)) << c.what; // input used up

        // One byte short of the literals: the command is refused, and so is everything after it.
        RefpackCommandReader cut(src.data(), src.size() - 1);
        // Each row has at least one literal, so the missing byte makes the first Next fail, and
        // the next call must not resume in the middle of the stream.
        EXPECT_EQ(cut.Next(got, literals), c.expect.literals == 0) << c.what;
        EXPECT_FALSE(cut.Next(got, literals)) << c.what;
    }
    const Bytes notRefpack = {'P', 'K', 3, 4, 0, 0xFC};
    RefpackCommandReader none(notRefpack.data(), notRefpack.size());
    RefpackCommand got;
    const uint8_t* literals = nullptr;
    EXPECT_FALSE(none.HasHeader());
    EXPECT_FALSE(none.Next(got, literals));
    EXPECT_EQ(RefpackBuffer::GetHeaderLength(kRepeat.data(), kRepeat.size()), 5u);
    EXPECT_EQ(RefpackBuffer::GetHeaderLength(kRepeat.data(), 4), 0u); // header cut short
}

TEST(Refpack, InPlaceCheckKeepsOutputBehindUnreadInput)
{
    // kRepeat decodes 1 literal then a copy of 10: the copy's output passes the input still to be
    // read unless the stream starts at least 3 bytes in.
    const Bytes literalsOnly = {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd', 0xFC};
    // A stream without its end command is refused however far back it starts, because the check
    // has to follow the commands to a proper end.
    const Bytes noEnd = {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'};
    const Bytes cutLiterals = {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b'};
    const Bytes notRefpack = {'P', 'K', 3, 4, 0, 0xFC};
    // `start` is the stream's position in a buffer whose output begins at 0. After kRepeat's copy,
    // 11 bytes are written and start + 8 are read, so 2 falls one byte short and 3 just fits.
    struct Case {
        const char* what;
        const Bytes& src;
        size_t start;
        bool inPlace;
    } cases[] = {
        {"copy overruns input", kRepeat, 0, false},  {"copy overruns by one", kRepeat, 2, false},
        {"copy just fits", kRepeat, 3, true},        {"far behind", kRepeat, 1000, true},
        {"literals only", literalsOnly, 0, true},    {"no end command", noEnd, 1000, false},
        {"literals cut short", cutLiterals, 1000, false}, {"not RefPack", notRefpack, 1000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefpackBuffer::DecodesInPlace(c.src.data(), c.src.size(), c.start), c.inPlace) << c.what;
}
