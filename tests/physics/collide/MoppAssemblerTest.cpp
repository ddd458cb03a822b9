// The MOPP assembler writes every command byte for byte (big-endian operands), resolves labelled
// offsets from the byte after each command, pads chunks, and refuses offsets it cannot encode.
#include <gtest/gtest.h>

#include "physics/collide/MoppTestSupport.h"

using namespace mopp_test;

TEST(MoppAssembler, EveryCommandByteForByte)
{
    MoppAssembler a;
    const auto j8 = a.newLabel(), j16 = a.newLabel(), j24 = a.newLabel(), r = a.newLabel(), pr = a.newLabel(),
               fl = a.newLabel(), fr = a.newLabel();
    a.end();
    a.rescale(3, 1, 2, 3);
    a.jump(8, j8);
    a.bind(j8);
    a.jump(16, j16);
    a.bind(j16);
    a.jump(24, j24);
    a.bind(j24);
    a.addTerminalBase(8, 0xAB);
    a.addTerminalBase(16, 0xABCD);
    a.setTerminalBase(0x01020304);
    a.gotoChunk(0x0102);
    a.chunkHeader(0xA1B2C3D4);
    a.split(CMD_SPLIT_X_MINUS_Y_MINUS_Z, 9, 8, r);
    a.bind(r);
    a.plane(2, 77, pr);
    a.bind(pr);
    a.farSplit(1, 5, 6, fl, fr);
    a.bind(fl);
    a.bind(fr);
    a.bound(0, 1, 2);
    a.bound24(2, 0x010203, 0x040506);
    a.terminal(31);
    a.terminal(32);
    a.terminal(0x1234);
    a.terminal(0x123456);
    a.terminal(0x12345678);
    a.terminalSized(3, 5);
    a.property(0, 7, 1);
    a.property(3, 0x0708, 2);
    a.property(1, 0x01020304, 4);
    a.raw({0x08});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(a.finish(bytes));
    const std::vector<uint8_t> expected = {
        0x00, 0x03, 1, 2, 3, 0x05, 0, 0x06, 0, 0, 0x07, 0, 0, 0, 0x09, 0xAB, 0x0A, 0xAB, 0xCD, 0x0B, 1, 2, 3, 4,
        0x0C, 1, 2, 0x0D, 0xA1, 0xB2, 0xC3, 0xD4, 0x1C, 9, 8, 0, 0x22, 77, 0, 0x24, 5, 6, 0, 0, 0, 0, 0x26, 1, 2,
        0x2B, 1, 2, 3, 4, 5, 6, 0x4F, 0x50, 32, 0x51, 0x12, 0x34, 0x52, 0x12, 0x34, 0x56, 0x53, 0x12, 0x34, 0x56,
        0x78, 0x52, 0, 0, 5, 0x60, 7, 0x67, 0x07, 0x08, 0x69, 1, 2, 3, 4, 0x08};
    EXPECT_EQ(bytes, expected);
    for (size_t i = 0; i < bytes.size();) {
        const int size = hkpMopp::commandSize(bytes[i], true);
        if (size == 0) {
            EXPECT_EQ(i, bytes.size() - 1); // only the invalid byte at the end
            break;
        }
        i += size_t(size);
    }
}

TEST(MoppAssembler, OffsetsAndChunks)
{
    MoppAssembler a;
    const auto right = a.newLabel(), far = a.newLabel();
    a.split(CMD_SPLIT_X, 10, 20, right);
    a.farSplit(0, 1, 2, far, far);
    a.raw({0, 0, 0});
    a.bind(far);
    a.terminal(1);
    a.bind(right);
    a.terminal(2);
    a.padToChunk();
    EXPECT_EQ(a.position(), 512);
    a.terminal(3);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(a.finish(bytes));
    EXPECT_EQ(bytes[3], 7 + 3 + 1);         // the right child: after the far split, the raw bytes and terminal 1
    EXPECT_EQ(bytes[7], 0);                 // far split left: next + 3
    EXPECT_EQ(bytes[8], 3);
    EXPECT_EQ(bytes[10], 3);
    EXPECT_EQ(bytes.size(), 513u);          // only the one terminal after the pad
    EXPECT_EQ(bytes[512], 0x33);

    // a label behind its command, an unbound label and an offset too wide for its byte are refused
    MoppAssembler back;
    const auto early = back.newLabel();
    back.bind(early);
    back.jump(8, early);
    std::string why;
    EXPECT_FALSE(back.finish(bytes, &why));
    MoppAssembler unbound;
    unbound.jump(16, unbound.newLabel());
    EXPECT_FALSE(unbound.finish(bytes, &why));
    EXPECT_EQ(why, "unbound label");
    MoppAssembler wide;
    const auto past = wide.newLabel();
    wide.split(CMD_SPLIT_Y, 1, 2, past);
    for (int i = 0; i < 256; ++i) {
        wide.end();
    }
    wide.bind(past);
    EXPECT_FALSE(wide.finish(bytes, &why));
    EXPECT_EQ(wide.makeCode(unitGrid()), nullptr);
}
