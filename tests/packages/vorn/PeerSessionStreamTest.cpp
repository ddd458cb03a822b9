// The peer-session byte stream: value encodings, sticky errors and their decodings, strings and
// blobs with their limits and roll-backs, buffer placement and the message header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"

namespace {

using Vorn::GmStreamBuffer;
using Vorn::GmStreamReader;
using Vorn::GmStreamWriter;

struct PssStreamFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
};

// Copies up to Size(), not Capacity(), so a comparison also fails when a write leaves too many or
// too few bytes.
std::vector<uint8_t> PssBytes(const GmStreamBuffer& b)
{
    return std::vector<uint8_t>(b.Data(), b.Data() + b.Size());
}

// write is a plain function pointer, so the lambdas in the table must not capture anything.
struct PssEncodingCase {
    const char* what;
    void (*write)(GmStreamWriter&);
    std::vector<uint8_t> bytes;
};

TEST_F(PssStreamFixture, ValuesAreWrittenBigEndianWithSignedOffset)
{
    // Signed values have half their range added before they are written high byte first: Int32 -1
    // becomes 0x7FFFFFFF and the minimum becomes 0. Int16 20 becomes 0x8014, the same bytes as
    // UInt16 0x8014. The typed write keeps the low bytes, so 3 bytes of 0x1122334455 are 33 44 55.
    const PssEncodingCase cases[] = {
        {"Int32 -1", [](GmStreamWriter& w) { w.WriteInt32(-1); }, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"Int32 0", [](GmStreamWriter& w) { w.WriteInt32(0); }, {0x80, 0x00, 0x00, 0x00}},
        {"Int32 min", [](GmStreamWriter& w) { w.WriteInt32(INT32_MIN); }, {0x00, 0x00, 0x00, 0x00}},
        {"Int8 0", [](GmStreamWriter& w) { w.WriteInt8(0); }, {0x80}},
        {"Int8 -128", [](GmStreamWriter& w) { w.WriteInt8(-128); }, {0x00}},
        {"Int8 127", [](GmStreamWriter& w) { w.WriteInt8(127); }, {0xFF}},
        {"Int16 20", [](GmStreamWriter& w) { w.WriteInt16(20); }, {0x80, 0x14}},
        {"UInt16 0x8014", [](GmStreamWriter& w) { w.WriteUInt16(0x8014); }, {0x80, 0x14}},
        {"Int64 0", [](GmStreamWriter& w) { w.WriteInt64(0); }, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"Int64 -1", [](GmStreamWriter& w) { w.WriteInt64(-1); }, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"UInt64", [](GmStreamWriter& w) { w.WriteUInt64(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"UInt32", [](GmStreamWriter& w) { w.WriteUInt32(0xA1B2C3D4u); }, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"typed 3 bytes", [](GmStreamWriter& w) { w.WriteTyped(0x1122334455ull, 3); }, {0x33, 0x44, 0x55}},
        {"typed 0 and 9 bytes write nothing",
         [](GmStreamWriter& w) {
             // Widths outside 1 to 8 bytes are skipped without setting the error word, as the
             // shared check on Error() below shows.
             w.WriteTyped(1, 0);
             w.WriteTyped(1, 9);
         },
         {}},
        {"Bool", [](GmStreamWriter& w) { w.WriteBool(true); w.WriteBool(false); }, {1, 0}},
        {"String", [](GmStreamWriter& w) { w.WriteString("ab"); }, {0x80, 0, 0, 2, 'a', 'b'}},
        {"null String", [](GmStreamWriter& w) { w.WriteString(nullptr); }, {0x80, 0, 0, 0}},
    };
    for (const PssEncodingCase& c : cases) {
        GmStreamBuffer b(64);
        GmStreamWriter w(b);
        c.write(w);
        EXPECT_EQ(0, w.Error()) << c.what;
        EXPECT_EQ(c.bytes, PssBytes(b)) << c.what;
    }
}

TEST_F(PssStreamFixture, TheHelloVersionIsTheBytes8014AndReadsBackAs20)
{
    Vorn::GmMessage hello(Vorn::GmMsgHello);
    // Written unsigned but read back below as Int16: 0x8014 - 0x8000 = 20. Changing either side to
    // the other type alone would change the version that is seen.
    hello.WriteUInt16(0x8014);
    hello.WriteString("ticket-1");
    ASSERT_EQ(0, hello.Error());
    // Stops the test before the three indexed reads if the message is too short.
    ASSERT_GE(hello.Length(), 3u);
    EXPECT_EQ(0x80, hello.Bytes()[0]) << "header of id 0";
    EXPECT_EQ(0x80, hello.Bytes()[1]);
    EXPECT_EQ(0x14, hello.Bytes()[2]);

    GmStreamBuffer in(hello.Bytes(), hello.Length());
    GmStreamReader r(in);
    int8_t id;
    int16_t version;
    // Room for 128 characters and the terminator; the limit given to ReadString does not count the
    // terminator.
    char ticket[129];
    r.ReadInt8(id);
    r.ReadInt16(version);
    r.ReadString(ticket, 128);
    EXPECT_EQ(0, r.Error());
    EXPECT_EQ(0, id) << "read as Int8 the header is the id";
    EXPECT_EQ(20, version);
    EXPECT_STREQ("ticket-1", ticket);
    EXPECT_EQ(0u, r.Remaining());
}

TEST_F(PssStreamFixture, AMessageWithAnArgumentWritesItAfterTheHeader)
{
    Vorn::GmMessage leave(Vorn::GmMsgLeave, -1);
    leave.WriteInt8(2);
    // Id 10 gives 0x8A, -1 gives 7F FF FF FF, and the Int8 2 gives 0x82.
    const std::vector<uint8_t> expected = {0x8A, 0x7F, 0xFF, 0xFF, 0xFF, 0x82};
    EXPECT_EQ(expected, std::vector<uint8_t>(leave.Bytes(), leave.Bytes() + leave.Length()));
    EXPECT_EQ(Vorn::kGmMessageBytes, leave.Buffer().Capacity());
}

TEST_F(PssStreamFixture, ALongStringKeepsTheRoomAndConsumesEveryByte)
{
    const std::string text(300, 'q');
    GmStreamBuffer b(400);
    GmStreamWriter w(b);
    w.WriteString(text.c_str());
    w.WriteInt8(5);
    GmStreamBuffer in(b.Data(), b.Size());
    GmStreamReader r(in);
    char kept[129];
    // Filled with a visible character so that the terminator at index 128 must come from
    // ReadString.
    std::memset(kept, 'x', sizeof(kept));
    r.ReadString(kept, 128);
    EXPECT_EQ(0, r.Error());
    // 4 bytes of length and all 300 characters are consumed, although 128 are kept. Stopping after
    // the kept part would make the next field read from the middle of the text.
    EXPECT_EQ(304u, in.Position());
    EXPECT_EQ(std::string(128, 'q'), std::string(kept));
    int8_t after;
    r.ReadInt8(after);
    EXPECT_EQ(5, after) << "the field after the string is aligned";
}

TEST_F(PssStreamFixture, ABlobLongerThanTheRoomFailsAndRollsBack)
{
    // One byte more than the 1200 the reader offers. Unlike a string, a blob that is too long is
    // refused and not cut.
    const std::vector<uint8_t> data(1201, 0x5A);
    GmStreamBuffer b(1300);
    GmStreamWriter w(b);
    // A field in front of the blob puts the roll-back point at 1, so it can be told from a return
    // to the start of the buffer.
    w.WriteUInt8(9);
    w.WriteBlob(data.data(), uint32_t(data.size()));
    ASSERT_EQ(0, w.Error());
    GmStreamBuffer in(b.Data(), b.Size());
    GmStreamReader r(in);
    uint8_t first;
    r.ReadUInt8(first);
    std::vector<uint8_t> room(1200);
    // Starts at a value other than zero so that the 0 checked below must have been stored by the
    // failed read.
    uint32_t outLength = 77;
    r.ReadBlob(room.data(), outLength, 1200);
    EXPECT_EQ(Vorn::kGmOverflow, r.Error());
    EXPECT_EQ(0u, outLength);
    EXPECT_EQ(1u, in.Position()) << "back at the length field";
}

TEST_F(PssStreamFixture, ABlobWhoseBytesAreMissingUnderrunsAndRollsBack)
{
    // The length field decodes to 8 but 3 bytes follow. The length itself was readable, so
    // position 0 afterwards shows that it was given back.
    const uint8_t bytes[] = {0x80, 0x00, 0x00, 0x08, 1, 2, 3};
    GmStreamBuffer in(bytes, sizeof(bytes));
    GmStreamReader r(in);
    uint8_t room[16];
    uint32_t outLength = 5;
    r.ReadBlob(room, outLength, 16);
    EXPECT_EQ(Vorn::kGmUnderrun, r.Error());
    EXPECT_EQ(0u, outLength);
    EXPECT_EQ(0u, in.Position());
}

TEST_F(PssStreamFixture, NegativeLengthsAreRefusedAsUnderruns)
{
    // Taken as unsigned, this length would be about four billion, so the sign has to be tested
    // before the length is used.
    const uint8_t bytes[] = {0x7F, 0xFF, 0xFF, 0xFF, 'a'}; // Int32 -1
    {
        GmStreamBuffer in(bytes, sizeof(bytes));
        GmStreamReader r(in);
        char text[8];
        r.ReadString(text, 7);
        EXPECT_EQ(Vorn::kGmUnderrun, r.Error());
        // text was not initialised, so the empty string shows that a refused read still terminates
        // it.
        EXPECT_STREQ("", text);
    }
    {
        GmStreamBuffer in(bytes, sizeof(bytes));
        GmStreamReader r(in);
        uint8_t room[8];
        uint32_t outLength = 3;
        r.ReadBlob(room, outLength, 8);
        EXPECT_EQ(Vorn::kGmUnderrun, r.Error());
        EXPECT_EQ(0u, outLength);
        EXPECT_EQ(0u, in.Position());
    }
}

TEST_F(PssStreamFixture, UnderrunsYieldTheDecodingOfZeroAndStaySticky)
{
    const uint8_t bytes[] = {0x80, 0x90};
    GmStreamBuffer in(bytes, sizeof(bytes));
    GmStreamReader r(in);
    uint8_t u8;
    r.ReadUInt8(u8);
    ASSERT_EQ(0x80, u8);
    // One byte is left and two are needed. The result is raw 0 less the offset 0x8000, which is
    // -32768, not the 0 the variable starts with.
    int16_t i16 = 0;
    r.ReadInt16(i16);
    EXPECT_EQ(Vorn::kGmUnderrun, r.Error());
    EXPECT_EQ(-32768, i16);
    EXPECT_EQ(1u, in.Position());
    int8_t i8 = 0;
    // The byte 0x90 is still there and would decode to 16 if the earlier error did not block the
    // read.
    r.ReadInt8(i8);
    EXPECT_EQ(-128, i8) << "a set error word gives the zero decoding even with a byte left";
    int32_t i32 = 0;
    r.ReadInt32(i32);
    EXPECT_EQ(INT32_MIN, i32);
    int64_t i64 = 0;
    r.ReadInt64(i64);
    EXPECT_EQ(INT64_MIN, i64);
    // Unsigned types have no offset, so their zero decoding is 0; a handler cannot tell that from
    // a sent 0 without looking at the error.
    uint64_t u64 = 9;
    r.ReadUInt64(u64);
    EXPECT_EQ(0u, u64);
    bool flag = true;
    r.ReadBool(flag);
    EXPECT_FALSE(flag);
    // None of the reads after the error moved the position.
    EXPECT_EQ(1u, in.Position());
    EXPECT_EQ(Vorn::kGmUnderrun, r.Error());
}

TEST_F(PssStreamFixture, OnlyTheByteOneReadsAsTrue)
{
    // Reading is an exact comparison with 1, so 2 and 0xFF are false and not true as they would be
    // in C.
    const uint8_t bytes[] = {1, 2, 0, 0xFF};
    GmStreamBuffer in(bytes, sizeof(bytes));
    GmStreamReader r(in);
    bool v[4];
    for (bool& b : v)
        r.ReadBool(b);
    EXPECT_TRUE(v[0]);
    EXPECT_FALSE(v[1]);
    EXPECT_FALSE(v[2]);
    EXPECT_FALSE(v[3]);
}

TEST_F(PssStreamFixture, AFullWriterIgnoresTypedWritesButKeepsItsBytes)
{
    GmStreamBuffer b(6);
    GmStreamWriter w(b);
    w.WriteInt32(-1);
    // Needs 4 bytes with 2 left, and writes none of them.
    w.WriteInt32(7); // does not fit
    EXPECT_EQ(Vorn::kGmOverflow, w.Error());
    // This byte would fit in the free space; it is skipped because the error is already set.
    // Otherwise a message could go on with a field missing in its middle.
    w.WriteInt8(0);
    w.WriteUInt8(1);
    const std::vector<uint8_t> expected = {0x7F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(expected, PssBytes(b));
    EXPECT_EQ(4u, b.Position());
}

TEST_F(PssStreamFixture, AStringThatDoesNotFitRollsPositionAndSizeBack)
{
    GmStreamBuffer b(10);
    GmStreamWriter w(b);
    w.WriteUInt8(3);
    // The length field alone would fit, so the write must undo it when the text does not, or a
    // reader would find a length without its text.
    w.WriteString("abcdefgh"); // 4 + 8 bytes do not fit in the 9 left
    EXPECT_EQ(Vorn::kGmOverflow, w.Error());
    EXPECT_EQ(1u, b.Position());
    EXPECT_EQ(1u, b.Size());
}

TEST_F(PssStreamFixture, AnOverlongMessageIsRefusedAtTheFirstWriteThatDoesNotFit)
{
    Vorn::GmMessage m(Vorn::GmMsgRelayedData, 4);
    // With its length field the blob is exactly 1200 bytes, so it is the 5 bytes of header and
    // argument that push it over the limit.
    const std::vector<uint8_t> data(1196, 1);
    m.WriteBlob(data.data(), uint32_t(data.size())); // 5 + 4 + 1196 > 1200
    EXPECT_EQ(Vorn::kGmOverflow, m.Error());
    EXPECT_EQ(5u, m.Length());
}

TEST_F(PssStreamFixture, BuffersUseTheInlineAreaBelow1024Bytes)
{
    const size_t before = runtime.LiveBlocks();
    {
        // The inner block ends the life of the buffers before the last count is taken.
        GmStreamBuffer none(0);
        EXPECT_EQ(nullptr, none.Data());
        EXPECT_EQ(0u, none.Capacity());
        GmStreamBuffer small(1023);
        EXPECT_EQ(1023u, small.Capacity());
        EXPECT_EQ(before, runtime.LiveBlocks()) << "no allocation below 1024";
        GmStreamBuffer large(1024);
        EXPECT_EQ(1024u, large.Capacity());
        // Of the three buffers, the one of 1024 bytes accounts for the single new block.
        EXPECT_EQ(before + 1, runtime.LiveBlocks());
    }
    EXPECT_EQ(before, runtime.LiveBlocks()) << "the buffer returns its bytes";
}

TEST_F(PssStreamFixture, ARefusedAllocationLeavesNoMemoryAndSkipsEveryWrite)
{
    // A message buffer holds 1200 bytes, which is above the inline area, so building the message
    // uses up the failure.
    vorntest::Recorder().failAllocations = 1;
    Vorn::GmMessage m(Vorn::GmMsgGameStart);
    EXPECT_EQ(Vorn::kGmNoMemory, m.Error());
    EXPECT_EQ(0u, m.Buffer().Capacity());
    m.WriteInt32(1);
    EXPECT_EQ(0u, m.Length());
    EXPECT_EQ(Vorn::kGmNoMemory, m.Error());
}

TEST_F(PssStreamFixture, AReceivedBufferIsNeverWritten)
{
    const uint8_t bytes[] = {1, 2, 3};
    GmStreamBuffer in(bytes, sizeof(bytes));
    // The position is 0 and the writer still reports overflow: a buffer built over received bytes
    // offers no room for writing.
    GmStreamWriter w(in);
    w.WriteUInt8(9);
    EXPECT_EQ(Vorn::kGmOverflow, w.Error());
    EXPECT_EQ(1, bytes[0]);
}

TEST_F(PssStreamFixture, AResetBufferIsWrittenAfreshButNoMemoryStays)
{
    GmStreamBuffer b(4);
    GmStreamWriter w(b);
    w.WriteInt32(1);
    w.WriteInt8(1);
    ASSERT_EQ(Vorn::kGmOverflow, w.Error());
    b.Reset();
    // Reset was called on the buffer and the writer sees the error gone, so the error word is
    // shared through the buffer and the same writer can go on.
    EXPECT_EQ(0, w.Error());
    w.WriteUInt16(0xABCD);
    EXPECT_EQ((std::vector<uint8_t>{0xAB, 0xCD}), PssBytes(b));
    vorntest::Recorder().failAllocations = 1;
    // 2048 bytes do not fit inline, so the refused allocation leaves no storage. Clearing the
    // error would let writes start without any.
    GmStreamBuffer none(2048);
    none.Reset();
    EXPECT_EQ(Vorn::kGmNoMemory, none.Error());
}

TEST_F(PssStreamFixture, WriteToEmbedsSizeAndBytes)
{
    GmStreamBuffer inner(16);
    GmStreamWriter wi(inner);
    wi.WriteUInt16(0xBEEF);
    GmStreamBuffer outer(16);
    GmStreamWriter wo(outer);
    EXPECT_EQ(0, inner.WriteTo(wo));
    // The size goes out as an unsigned value, 0 0 0 2, whereas the length of a string or blob
    // starts with 0x80.
    const std::vector<uint8_t> expected = {0, 0, 0, 2, 0xBE, 0xEF};
    EXPECT_EQ(expected, PssBytes(outer));
    // Smaller than the 4-byte size field, so the failure comes before any content is embedded.
    GmStreamBuffer tiny(3);
    GmStreamWriter wt(tiny);
    EXPECT_EQ(Vorn::kGmOverflow, inner.WriteTo(wt));
}

TEST(PssHeader, OnlyIds0To28PassTheHeaderTest)
{
    const struct {
        uint8_t byte;
        // The id is the byte less 0x80. 0x9C gives 28 and passes; 0x9D gives 29 and bytes below
        // 0x80 give negative ids, which are all reported as -1.
        int id;
    } cases[] = {{0x80, 0}, {0x81, 1}, {0x96, 22}, {0x9C, 28}, {0x9D, -1}, {0xFF, -1}, {0x7F, -1}, {0x00, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.id, Vorn::GmMessageIdOf(c.byte)) << int(c.byte);
}

} // namespace
