/*
 * Tests the Vp6 decoder piece by piece: block prediction and storing, border extension, the bool
 * coder, motion vector candidates, buffer roles and the refusal of bad frames. The reconstruction
 * tests compute the expected pixels with plain formulas on small synthetic planes, while the tests
 * of whole frames decode what the test encoder produced. The decoder keeps state between frames,
 * so a key frame has to come before the inter frames that build on it; one test breaks that order
 * on purpose. InitLibrary is called before any frame is decoded.
 */
#include "formats/movie/Vp6BoolEncoder.h"
#include "formats/movie/Vp6Encoder.h"
#include "packages/movie/vp6/Vp6.h"
#include "packages/movie/vp6/Vp6Codec.h"
#include "packages/movie/vp6/Vp6Frame.h"
#include "packages/movie/vp6/Vp6Readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A bordered plane of 16 x 16 pixels whose pixel (x, y) is x * 10 + y.
struct Vp6TestPlane {
    static constexpr int kBorder = 24;
    static constexpr int kSize = 16;
    // 16 + 2 * 24 = 64 bytes per row, and the plane has as many rows.
    static constexpr int kStride = kSize + 2 * kBorder;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kStride) * kStride, 0);
    Vp6TestPlane()
    {
        // The largest value is 63 * 3 + 63 = 252 at (39, 39), so the ramp does not wrap: a step
        // right adds 3 and a step down adds 1.
        for (int y = -kBorder; y < kSize + kBorder; ++y)
            for (int x = -kBorder; x < kSize + kBorder; ++x)
                At(x, y) = uint8_t((x + kBorder) * 3 + (y + kBorder));
    }
    // Both coordinates run from -24 to 39; negative ones and those from 16 up lie in the border.
    uint8_t& At(int x, int y) { return bytes[size_t(y + kBorder) * kStride + size_t(x + kBorder)]; }
    // Pixel (0, 0), at byte 24 * 64 + 24 = 1560; prediction reaches the border through negative
    // offsets from here.
    const uint8_t* Origin() const { return bytes.data() + kBorder * kStride + kBorder; }
};

TEST(Vp6Reconstruction, LumaVectorMinusOneReadsTheLeftPairWithWeights32And96)
{
    Vp6TestPlane plane;
    uint8_t p[64];
    // Luma vectors count quarter pixels. -1 splits into one whole pixel to the left (-1 >> 2 = -1)
    // and three quarters (-1 & 3 = 3), so the right pixel of the pair weighs 3 * 32 = 96 and the
    // left one 32.
    Vp6::Predict(plane.Origin(), Vp6TestPlane::kStride, 16, 16, 24, 4, 4, -1, 0, false, 1, p);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int a = plane.At(4 + c - 1, 4 + r), b = plane.At(4 + c, 4 + r);
            EXPECT_EQ(p[8 * r + c], (a * 32 + b * 96 + 64) >> 7);
        }
}

TEST(Vp6Reconstruction, ChromaVector3And5UsesBothPassesWithTheirWeights)
{
    Vp6TestPlane plane;
    uint8_t p[64];
    Vp6::Predict(plane.Origin(), Vp6TestPlane::kStride, 16, 16, 24, 0, 0, 3, 5, true, 1, p);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Chroma vectors count eighths: 3 gives weights 80 and 48 across, 5 gives 48 and 80
            // down. The horizontal pass is rounded to whole values before the vertical pass uses
            // them; rounding once at the end could give other pixels.
            auto h = [&](int row) { return (plane.At(c, row) * 80 + plane.At(c + 1, row) * 48 + 64) >> 7; };
            EXPECT_EQ(p[8 * r + c], (h(r) * 48 + h(r + 1) * 80 + 64) >> 7);
        }
}

TEST(Vp6Reconstruction, EveryFractionMatchesTheBilinearFormula)
{
    Vp6TestPlane plane;
    // Noise replaces the smooth ramp, so that a wrong neighbour is likely to show. The fixed seed
    // keeps the run repeatable.
    uint32_t seed = 99;
    for (int y = -24; y < 40; ++y)
        for (int x = -24; x < 40; ++x) {
            seed = seed * 1103515245u + 12345u;
            plane.At(x, y) = uint8_t(seed >> 24);
        }
    for (int chroma = 0; chroma < 2; ++chroma)
        for (int vy = -9; vy <= 9; ++vy)
            for (int vx = -9; vx <= 9; ++vx) {
                uint8_t p[64];
                Vp6::Predict(plane.Origin(), Vp6TestPlane::kStride, 16, 16, 24, 4, 4, vx, vy, chroma != 0, 1, p);
                // Brings both kinds of vector to eighths. For -9 in luma the whole part is -3 and
                // the fraction 3, doubled to 6, so the weights are 32 and 96; in chroma it is -2
                // and 7, with weights 16 and 112. The shift rounds down, so the fraction is not
                // negative.
                const int shift = chroma ? 3 : 2, scale = chroma ? 1 : 2;
                const int fx = (vx & ((1 << shift) - 1)) * scale, fy = (vy & ((1 << shift) - 1)) * scale;
                const int x0 = 4 + (vx >> shift), y0 = 4 + (vy >> shift);
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c) {
                        auto h = [&](int row) {
                            return fx ? (plane.At(x0 + c, row) * (128 - 16 * fx) + plane.At(x0 + c + 1, row) * 16 * fx + 64) >> 7
                                      : plane.At(x0 + c, row);
                        };
                        const int want = fy ? (h(y0 + r) * (128 - 16 * fy) + h(y0 + r + 1) * 16 * fy + 64) >> 7 : h(y0 + r);
                        ASSERT_EQ(p[8 * r + c], want) << chroma << " " << vx << " " << vy << " " << r << " " << c;
                    }
            }
}

TEST(Vp6Reconstruction, StoredPixelsAreTheClampedSums)
{
    uint8_t prediction[64];
    int16_t residual[64];
    for (int i = 0; i < 64; ++i) {
        prediction[i] = uint8_t(i * 4);
        residual[i] = int16_t((i * 977) % 700 - 350);
    }
    // The extremes catch a sum kept in 16 bits: 20 + 32767 would wrap to a negative number, while
    // the right pixel is 255.
    residual[5] = 32767;
    residual[6] = -32768;
    // Rows are 10 bytes apart but 8 are written, which leaves two bytes after each row to check
    // for stray writes.
    uint8_t out[8 * 10] = {};
    Vp6::StoreBlock(out, 10, prediction, residual);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(out[10 * r + c], std::clamp(prediction[8 * r + c] + residual[8 * r + c], 0, 255)) << r << " " << c;
    EXPECT_EQ(out[8], 0); // bytes between the rows stay untouched
}

TEST(Vp6Reconstruction, VectorsReachingPastTheBorderAreClamped)
{
    Vp6TestPlane plane;
    uint8_t p[64];
    // 100 chroma pixels to the left: the read stays at the border's first column.
    Vp6::Predict(plane.Origin(), Vp6TestPlane::kStride, 16, 16, 24, 0, 0, -800, 4000, true, 1, p);
    // The vector points 4000 / 8 = 500 pixels down. The last border row is 39, and the clamped
    // block starts at 16 + 24 - 9 = 31, covering rows 31 to 38 and leaving one row below it.
    EXPECT_EQ(p[0], plane.At(-24, 16 + 24 - 9));
    EXPECT_EQ(p[63], plane.At(-24 + 7, 16 + 24 - 9 + 7));
}

TEST(Vp6Reconstruction, FourVectorChromaRoundsHalvesAwayFromZero)
{
    // The argument is the sum of four vector components, and the result is a quarter of it: -2 / 4
    // = -0.5 becomes -1, -6 / 4 = -1.5 becomes -2, and 1 / 4 becomes 0.
    EXPECT_EQ(Vp6::ChromaVectorComponent(-2), -1);
    EXPECT_EQ(Vp6::ChromaVectorComponent(2), 1);
    EXPECT_EQ(Vp6::ChromaVectorComponent(1), 0);
    EXPECT_EQ(Vp6::ChromaVectorComponent(-1), 0);
    EXPECT_EQ(Vp6::ChromaVectorComponent(-6), -2);
    Vp6::MacroblockInfo info;
    // In mode 7 each luma block has its own vector. Block 4, the first after the four luma blocks,
    // takes their average: the sum (-2, 2) gives halves, which round to (-1, 1).
    info.mode = 7;
    info.blockVectors[0] = {-1, 1};
    info.blockVectors[1] = {-1, 1};
    info.blockVectors[2] = {0, 0};
    info.blockVectors[3] = {0, 0};
    EXPECT_EQ(Vp6::BlockVector(info, 4), (Vp6::MotionVector{-1, 1}));
}

TEST(Vp6Reconstruction, DcOnlyBlocksGet64EqualResiduals)
{
    for (int q : {0, 17, 40, 63})
        for (int d : {-5, 1, 3, 100}) {
            // Only the first coefficient is set; the initialiser makes the other 63 zero, as the
            // DC-only path requires.
            int32_t coefficients[64] = {d};
            int16_t residual[64];
            const int32_t dcFactor = Vp6::kDcDequant[q] * 4;
            Vp6::InverseTransform(coefficients, dcFactor, Vp6::kAcDequant[q] * 4, true, residual);
            // The shift rounds down after adding 15: a product of 16 gives 31 >> 5 = 0, and 20
            // gives 35 >> 5 = 1. The same formula holds for negative products.
            for (int16_t r : residual)
                ASSERT_EQ(r, (d * 4 * Vp6::kDcDequant[q] + 15) >> 5) << q << " " << d;
        }
}

TEST(Vp6Reconstruction, IntraResidualsClampToTheByteRange)
{
    int16_t residual[64];
    for (int i = 0; i < 64; ++i)
        residual[i] = int16_t(i % 2 ? 200 : -200);
    uint8_t out[64];
    // Without a prediction the residual is not stored as it is: 200 alone would give 200, but
    // pixel 1 must be 255, so a base level is added before clamping.
    Vp6::StoreBlock(out, 8, nullptr, residual);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
}

TEST(Vp6Reconstruction, BorderExtensionCopiesTheEdgePixels)
{
    Vp6::Geometry g;
    g.Set(32, 16);
    // The buffer starts at 0 and picture pixels are at least 1, so a border byte that was not
    // filled stands out.
    std::vector<uint8_t> buffer(size_t(g.bufferSize), 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < g.PlaneHeight(p); ++y)
            for (int x = 0; x < g.PlaneWidth(p); ++x)
                buffer[size_t(g.offset[p] + y * g.Stride(p) + x)] = uint8_t(1 + x + 7 * y + 50 * p);
    Vp6::ExtendBorders(buffer.data(), g);
    const uint8_t* y0 = buffer.data() + g.offset[0];
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(y0[row * g.yStride - 48], y0[row * g.yStride]);
    for (int r = -48; r < 0; ++r)
        for (int c = -48; c < 0; ++c)
            ASSERT_EQ(y0[r * g.yStride + c], y0[0]);
    const uint8_t* v0 = buffer.data() + g.offset[2];
    // The outermost corner of the third plane: row 31 and column 39 lie 24 past the last picture
    // pixel at row 7, column 15.
    EXPECT_EQ(v0[(8 + 23) * g.uvStride + 16 + 23], v0[7 * g.uvStride + 15]);
}

TEST(Vp6Bitstream, KeyFrameWith20RowsAnd40ColumnsSetsA640By320Frame)
{
    Vp6::InitLibrary();
    nrtools::Vp6Encoder encoder;
    nrtools::Vp6FrameOptions o;
    o.quantiser = 10;
    const std::vector<uint8_t> frame = encoder.EncodeFrame(nrtools::MakeTestPicture(640, 320, 0, 1), o);
    // The header's sizes: a key frame's bool decoder starts at byte 4.
    const uint32_t partition = uint32_t(frame[2]) << 8 | frame[3];
    Vp6::BoolDecoder header(frame.data() + 4, frame.data() + partition);
    // Rows come before columns, both in units of 16 pixels: 20 * 16 = 320 and 40 * 16 = 640.
    EXPECT_EQ(Vp6::CodeLiteral(header, 8, 0), 20u);
    EXPECT_EQ(Vp6::CodeLiteral(header, 8, 0), 40u);
    Vp6::Vp6Instance* d = nullptr;
    // Created for 64 x 64, and told the same size again below, so that 640 x 320 can only come
    // from the key frame.
    ASSERT_EQ(Vp6::CreateDecoder(&d, 64, 64), 1);
    ASSERT_EQ(Vp6::DecodeFrame(d, frame.data(), uint32_t(frame.size()), 64, 64), 0);
    Vp6::Vp6FrameInfo info;
    Vp6::GetFrameInfo(d, &info);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 320);
    EXPECT_EQ(info.uvWidth, 320);
    EXPECT_EQ(info.uvHeight, 160);
    // The luma plane with its border of 48 takes (640 + 96) * (320 + 96) = 736 * 416 bytes. The u
    // plane follows with stride 368, its first pixel 24 rows down and 24 columns in.
    EXPECT_EQ(info.u, info.buffer + 736 * 416 + 24 * 368 + 24);
    Vp6::DestroyDecoder(&d);
}

TEST(Vp6Bitstream, BoolCoderRoundTripsEveryProbabilityAndStopsAtItsEnd)
{
    nrtools::Vp6BoolEncoder e;
    std::vector<int> bits;
    for (int i = 0; i < 4000; ++i) {
        const int prob = 1 + (i * 37) % 255;
        const int bit = ((i * 7919) >> 3) % 3 == 0;
        bits.push_back(bit);
        if (i % 5 == 0)
            e.Equi(bit);
        else
            e.Bool(prob, bit);
    }
    const std::vector<uint8_t> bytes = e.Finish();
    Vp6::BoolDecoder d(bytes.data(), bytes.data() + bytes.size());
    // The data does not mark how a bit was coded, so this loop has to repeat the writer's choice
    // of call and probability for each index.
    for (int i = 0; i < 4000; ++i) {
        const int prob = 1 + (i * 37) % 255;
        const int got = i % 5 == 0 ? d.Equi() : d.Bool(prob);
        ASSERT_EQ(got, bits[size_t(i)]) << i;
    }
    // Reads far past the last coded bit; the position must stop exactly at the end of the data and
    // not run on.
    for (int i = 0; i < 1000; ++i)
        d.Bool(128);
    EXPECT_EQ(d.Position(), bytes.data() + bytes.size());
}

TEST(Vp6Bitstream, WithoutCandidatesNearestAndNearAreZeroAndTheContextIs1)
{
    Vp6::FrameState s;
    s.SetSize(64, 64);
    const Vp6::Candidates c = Vp6::FindCandidates(s, 1, 1, 1);
    EXPECT_TRUE(c.nearest.IsZero());
    EXPECT_TRUE(c.near.IsZero());
    EXPECT_EQ(c.context, 1);
    // The neighbours of macroblock (1, 1) are filled in so that each is skipped for a different
    // reason, except the left one. The expected positions follow the order above, left, above
    // left, above right, counted from 0.
    s.gridModes[s.GridIndex(0, 1)] = 0; // last frame, zero vector: skipped
    s.gridModes[s.GridIndex(1, 0)] = 2;
    s.gridVectors[s.GridIndex(1, 0)] = {4, -4};
    s.gridModes[s.GridIndex(0, 2)] = 3; // (-1, +1): the fourth position
    s.gridVectors[s.GridIndex(0, 2)] = {4, -4}; // the same vector again: skipped
    s.gridModes[s.GridIndex(0, 0)] = 5; // golden: skipped for the last frame
    s.gridVectors[s.GridIndex(0, 0)] = {8, 8};
    const Vp6::Candidates one = Vp6::FindCandidates(s, 1, 1, 1);
    EXPECT_EQ(one.context, 2);
    EXPECT_EQ(one.nearest, (Vp6::MotionVector{4, -4}));
    EXPECT_EQ(one.nearestPosition, 1);
    // The last argument picks the reference frame. For 2, golden, the vectors of modes 2 and 3 do
    // not count, and the one with mode 5 is found at position 2.
    const Vp6::Candidates golden = Vp6::FindCandidates(s, 1, 1, 2);
    EXPECT_EQ(golden.nearest, (Vp6::MotionVector{8, 8}));
    EXPECT_EQ(golden.nearestPosition, 2);
}

// Holds one decoder and one encoder for 48 x 32 pictures. The encoder keeps state too: its first
// call yields the key frame and later calls yield inter frames, so Encode must be called in stream
// order whatever the order of decoding.
class Vp6Decoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vp6::InitLibrary();
        ASSERT_EQ(Vp6::CreateDecoder(&mDecoder, 48, 32), 1);
    }
    void TearDown() override { Vp6::DestroyDecoder(&mDecoder); }
    std::vector<uint8_t> Encode(int frame, bool golden = false)
    {
        nrtools::Vp6FrameOptions o;
        o.quantiser = 30;
        o.goldenRefresh = golden;
        return mEncoder.EncodeFrame(nrtools::MakeTestPicture(48, 32, frame, 2), o);
    }
    int Decode(const std::vector<uint8_t>& f) { return Vp6::DecodeFrame(mDecoder, f.data(), uint32_t(f.size()), 48, 32); }

    Vp6::Vp6Instance* mDecoder = nullptr;
    nrtools::Vp6Encoder mEncoder;
};

TEST_F(Vp6Decoding, GoldenRefreshMakesGoldenAndLastOneBufferAndDecodesIntoAnother)
{
    ASSERT_EQ(Decode(Encode(0)), 0);
    ASSERT_EQ(Decode(Encode(1)), 0);
    const uint8_t* before[4];
    // Entry 0 is the buffer the next frame is decoded into, 1 the last frame, 2 golden and 3 the
    // spare.
    Vp6::GetBufferRoles(mDecoder, before);
    ASSERT_NE(before[1], before[2]);
    ASSERT_EQ(Decode(Encode(2, true)), 0);
    const uint8_t* after[4];
    Vp6::GetBufferRoles(mDecoder, after);
    EXPECT_EQ(after[1], after[2]);         // golden and last are one buffer
    EXPECT_EQ(after[3], before[2]);        // the former golden waits as the spare
    EXPECT_NE(after[0], after[1]);         // the next frame goes elsewhere
    ASSERT_EQ(Decode(Encode(3)), 0);
    const uint8_t* next[4];
    Vp6::GetBufferRoles(mDecoder, next);
    EXPECT_EQ(next[0], before[2]);         // ... and then into the former golden buffer
    EXPECT_EQ(next[2], after[1]);
}

TEST_F(Vp6Decoding, RefusesAnInterFrameBeforeAnyKeyFrame)
{
    const std::vector<uint8_t> key = Encode(0);
    // Both frames are encoded first, in the encoder's order, and then handed over in the wrong
    // one. The refusal must leave the decoder usable, as the same frame is accepted after the key
    // frame.
    const std::vector<uint8_t> inter = Encode(1);
    EXPECT_EQ(Decode(inter), -1);
    EXPECT_EQ(Decode(key), 0);
    EXPECT_EQ(Decode(inter), 0);
}

TEST_F(Vp6Decoding, RefusesPartitionOffsetsOutsideTheFrame)
{
    std::vector<uint8_t> key = Encode(0);
    const std::vector<uint8_t> bad = [&] {
        std::vector<uint8_t> b = key;
        // An offset of 0xFFFF = 65535 lies past the end of this small frame.
        b[2] = 0xFF;
        b[3] = 0xFF;
        return b;
    }();
    EXPECT_EQ(Decode(bad), -1);
    std::vector<uint8_t> small = key;
    small[2] = 0;
    small[3] = 2; // inside the raw header
    EXPECT_EQ(Decode(small), -1);
    // Three bytes are fewer than the raw header's four, and the next call gives a length without
    // data.
    EXPECT_EQ(Vp6::DecodeFrame(mDecoder, key.data(), 3, 48, 32), -1);
    EXPECT_EQ(Vp6::DecodeFrame(mDecoder, nullptr, 10, 48, 32), -1);
}

TEST_F(Vp6Decoding, TruncatedAndDamagedFramesDecodeWithoutReadingPastTheirEnd)
{
    const std::vector<uint8_t> key = Encode(0);
    const std::vector<uint8_t> inter = Encode(1);
    ASSERT_EQ(Decode(key), 0);
    for (size_t cut = 0; cut < inter.size(); cut += 3) {
        // A copy of exactly `cut` bytes: the sanitizers see any read past it.
        std::vector<uint8_t> part(inter.begin(), inter.begin() + std::ptrdiff_t(cut));
        // An empty copy is passed as null with length 0. Either result is accepted, since a cut
        // may leave enough data for a picture; the decoder is not reset, so each cut starts from
        // the state the one before left.
        const int r = Vp6::DecodeFrame(mDecoder, part.empty() ? nullptr : part.data(), uint32_t(part.size()), 48, 32);
        EXPECT_TRUE(r == 0 || r == -1);
    }
    for (size_t at = 0; at < key.size(); ++at) {
        std::vector<uint8_t> damaged = key;
        // Changes one byte per frame with a mask that depends on its position: 0x5A for the first,
        // 0x5B for the second.
        damaged[at] ^= uint8_t(0x5A + at);
        const int r = Decode(damaged);
        EXPECT_TRUE(r == 0 || r == -1);
    }
}

TEST(Vp6Library, DetectsSse2AndDestroysNothingTwice)
{
    EXPECT_EQ(Vp6::DetectCpu(), 1);
    Vp6::Vp6Instance* none = nullptr;
    // A pointer to null and a null pointer both count as success.
    EXPECT_EQ(Vp6::DestroyDecoder(&none), 1);
    EXPECT_EQ(Vp6::DestroyDecoder(nullptr), 1);
    Vp6::Vp6Instance* d = nullptr;
    // A width of 0 is refused with 0, and the output pointer stays null.
    EXPECT_EQ(Vp6::CreateDecoder(&d, 0, 16), 0);
    EXPECT_EQ(d, nullptr);
}

TEST(Vp6Library, AlignedBlocksKeepTheRawAddressInThePointerBelow)
{
    for (uint32_t alignment : {16u, 32u, 64u}) {
        void* p = Vp6::AlignedAlloc(100, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        // AlignedFree gets only the aligned address, so the raw one is kept in the word just below
        // it.
        void* raw = *(static_cast<void**>(p) - 1);
        // That word must lie inside the allocation, so the raw block has to begin at least one
        // pointer size earlier.
        EXPECT_LE(static_cast<uint8_t*>(raw) + sizeof(void*), static_cast<uint8_t*>(p));
        Vp6::AlignedFree(p);
    }
}

} // namespace
