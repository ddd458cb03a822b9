/*
 * Encodes synthetic pictures, decodes them and compares the result with the encoder's own
 * reconstruction byte by byte. Both sides predict inter frames from their own earlier output, so a
 * difference of one in a pixel could spread through the rest of a stream. Frames of a stream
 * therefore go through one encoder and one decoder in order. Further tests compare the decoded
 * picture with the source, change the size in mid-stream, and compare the bytes written by two
 * encoders.
 */
#include "formats/movie/MovieWriter.h"
#include "formats/movie/Vp6Encoder.h"
#include "packages/movie/vp6/Vp6.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using nrtools::Vp6Encoder;
using nrtools::Vp6FrameOptions;
using nrtools::Vp6Picture;

namespace {

// The decoder's last frame as a picture.
Vp6Picture Vp6DecodedPicture(Vp6::Vp6Instance* d)
{
    Vp6::Vp6FrameInfo info;
    Vp6::GetFrameInfo(d, &info);
    Vp6Picture p(info.width, info.height);
    const uint8_t* planes[3] = {info.y, info.u, info.v};
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? info.uvWidth : info.width, h = plane ? info.uvHeight : info.height;
        const int stride = plane ? info.uvStride : info.yStride;
        // Copied row by row: the decoder's rows are wider than the picture because of the borders,
        // while the picture's rows follow each other without gaps.
        for (int r = 0; r < h; ++r)
            std::memcpy(p.Plane(plane).data() + size_t(r) * size_t(w), planes[plane] + std::ptrdiff_t(r) * stride, size_t(w));
    }
    return p;
}

struct Vp6StreamCase {
    const char* name;
    int width;
    int height;
    int frames;
    // Runs from 0, the coarsest, to 63, the finest.
    int quantiser;
    bool huffman;
    bool interlaced;
    bool updateModels;
    bool forceModes; // cycle through every macroblock mode
    int goldenEvery; // golden refresh every n inter frames (0 never)
};

const Vp6StreamCase kVp6StreamCases[] = {
    {"BoolChosenModes", 64, 48, 6, 40, false, false, false, false, 0},
    {"HuffmanChosenModes", 64, 48, 6, 40, true, false, false, false, 0},
    {"BoolEveryMode", 80, 64, 8, 30, false, false, false, true, 3},
    {"HuffmanEveryMode", 80, 64, 8, 30, true, false, false, true, 2},
    {"BoolModelUpdates", 48, 48, 6, 50, false, false, true, true, 2},
    {"HuffmanModelUpdates", 48, 48, 6, 20, true, false, true, true, 0},
    {"InterlacedBool", 64, 64, 6, 45, false, true, true, true, 2},
    {"InterlacedHuffman", 64, 64, 6, 45, true, true, false, false, 0},
    {"FinestQuantiser", 64, 48, 4, 63, false, false, false, false, 0},
    {"CoarsestQuantiser", 64, 48, 4, 0, true, false, false, false, 1},
};

class Vp6Streams : public ::testing::TestWithParam<Vp6StreamCase> {};

TEST_P(Vp6Streams, DecodedPicturesEqualTheEncodersReconstruction)
{
    const Vp6StreamCase& c = GetParam();
    Vp6::InitLibrary();
    Vp6::Vp6Instance* decoder = nullptr;
    ASSERT_EQ(Vp6::CreateDecoder(&decoder, c.width, c.height), 1);
    Vp6Encoder encoder;
    std::set<int> modes;
    for (int f = 0; f < c.frames; ++f) {
        Vp6FrameOptions o;
        o.quantiser = c.quantiser;
        // In a stream of 6 frames, frames 1 and 4 are bool coded, so the decoder has to change
        // coding in both directions between frames.
        o.huffman = c.huffman && (f % 3 != 1); // Huffman streams switch back now and then
        o.interlaced = c.interlaced;
        o.updateModels = c.updateModels;
        // With goldenEvery 3 and 8 frames the flag is set for frames 0, 3 and 6.
        o.goldenRefresh = c.goldenEvery > 0 && f % c.goldenEvery == 0;
        if (c.forceModes) {
            const int cols = c.width / 16;
            // Numbers the macroblocks row by row and shifts by the frame. At 80 x 64 there are 5 *
            // 4 = 20, two rounds of the ten modes in each frame; at 48 x 48 there are 9, so one
            // mode is left out and the shift makes it a different one in the next frame.
            o.mode = [f, cols](int row, int col) { return (row * cols + col + f) % 10; };
            o.subMode = [f](int row, int col, int b) { return (row + col + b + f) % 4; };
        }
        if (c.interlaced)
            o.interlace = [f](int row, int col) { return (row + col + f) % 3 == 0 ? 1 : 0; };
        const Vp6Picture source = nrtools::MakeTestPicture(c.width, c.height, f, 7);
        const std::vector<uint8_t> frame = encoder.EncodeFrame(source, o);
        ASSERT_FALSE(frame.empty());
        ASSERT_EQ(Vp6::DecodeFrame(decoder, frame.data(), uint32_t(frame.size()), c.width, c.height), 0) << "frame " << f;
        // Taken after each frame and before the next EncodeFrame, as both sides show only their
        // latest picture.
        const Vp6Picture expected = encoder.Reconstruction();
        const Vp6Picture decoded = Vp6DecodedPicture(decoder);
        for (int plane = 0; plane < 3; ++plane) {
            ASSERT_EQ(decoded.Plane(plane), expected.Plane(plane)) << "frame " << f << " plane " << plane;
        }
        // Frame 0 is the key frame; leaving it out makes the count below rest on inter frames
        // alone.
        if (f > 0) {
            for (uint8_t m : encoder.LastModes())
                modes.insert(m);
        }
    }
    if (c.forceModes) {
        // Equal pictures alone would not show that a forced mode was really used; the modes the
        // encoder reports must cover all ten.
        EXPECT_EQ(modes.size(), 10u);
    }
    Vp6::DestroyDecoder(&decoder);
    // Destroying also clears the caller's pointer.
    EXPECT_EQ(decoder, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Vp6, Vp6Streams, ::testing::ValuesIn(kVp6StreamCases),
                         [](const ::testing::TestParamInfo<Vp6StreamCase>& i) { return std::string(i.param.name); });

TEST(Vp6RoundTrip, EveryQuantiserDecodesToTheReconstruction)
{
    Vp6::InitLibrary();
    for (int q = 0; q < 64; ++q) {
        // A new decoder and encoder for each quantiser give it a key frame and an inter frame of
        // its own. Odd quantisers use Huffman coding and even ones do not.
        Vp6::Vp6Instance* decoder = nullptr;
        ASSERT_EQ(Vp6::CreateDecoder(&decoder, 32, 32), 1);
        Vp6Encoder encoder;
        for (int f = 0; f < 2; ++f) {
            Vp6FrameOptions o;
            o.quantiser = q;
            o.huffman = (q & 1) != 0;
            const std::vector<uint8_t> frame = encoder.EncodeFrame(nrtools::MakeTestPicture(32, 32, f, uint32_t(q)), o);
            ASSERT_EQ(Vp6::DecodeFrame(decoder, frame.data(), uint32_t(frame.size()), 32, 32), 0);
            ASSERT_EQ(Vp6DecodedPicture(decoder).y, encoder.Reconstruction().y) << "quantiser " << q;
        }
        Vp6::DestroyDecoder(&decoder);
    }
}

TEST(Vp6RoundTrip, FinestQuantiserKeepsEveryPlaneAbove40Decibels)
{
    Vp6::InitLibrary();
    Vp6::Vp6Instance* decoder = nullptr;
    ASSERT_EQ(Vp6::CreateDecoder(&decoder, 96, 64), 1);
    Vp6Encoder encoder;
    for (int f = 0; f < 4; ++f) {
        Vp6FrameOptions o;
        o.quantiser = 63;
        o.huffman = f == 2;
        const Vp6Picture source = nrtools::MakeTestPicture(96, 64, f, 3);
        const std::vector<uint8_t> frame = encoder.EncodeFrame(source, o);
        ASSERT_EQ(Vp6::DecodeFrame(decoder, frame.data(), uint32_t(frame.size()), 96, 64), 0);
        const Vp6Picture decoded = Vp6DecodedPicture(decoder);
        for (int plane = 0; plane < 3; ++plane) {
            // Compares with the source, not the reconstruction, because an encoder and decoder
            // that lose the same detail would still agree with each other. With a peak of 255, 40
            // dB allows a mean squared error of about 6.5.
            EXPECT_GE(nrtools::PlanePsnr(decoded, source, plane), 40.0) << "frame " << f << " plane " << plane;
        }
    }
    Vp6::DestroyDecoder(&decoder);
}

TEST(Vp6RoundTrip, KeyFrameOfANewSizeReallocatesAndLaterFramesFollowIt)
{
    Vp6::InitLibrary();
    Vp6::Vp6Instance* decoder = nullptr;
    ASSERT_EQ(Vp6::CreateDecoder(&decoder, 64, 48), 1);
    Vp6Encoder encoder;
    // The size changes at frames 2 and 4, while frames 1 and 3 keep the size before them and so
    // test inter frames after each new allocation.
    const int sizes[][2] = {{64, 48}, {64, 48}, {96, 32}, {96, 32}, {32, 64}};
    int f = 0;
    for (const auto& size : sizes) {
        Vp6FrameOptions o;
        o.quantiser = 35;
        const std::vector<uint8_t> frame = encoder.EncodeFrame(nrtools::MakeTestPicture(size[0], size[1], f++, 5), o);
        // The size arguments are 0, so the dimensions checked below must come from the stream.
        ASSERT_EQ(Vp6::DecodeFrame(decoder, frame.data(), uint32_t(frame.size()), 0, 0), 0);
        Vp6::Vp6FrameInfo info;
        Vp6::GetFrameInfo(decoder, &info);
        EXPECT_EQ(info.width, size[0]);
        EXPECT_EQ(info.height, size[1]);
        // A luma border of 48 on each side: width 64 gives a stride of 160, and 80 for chroma.
        EXPECT_EQ(info.yStride, size[0] + 96);
        EXPECT_EQ(info.uvStride, (size[0] + 96) / 2);
        EXPECT_EQ(info.y, info.buffer + 48 * info.yStride + 48);
        EXPECT_EQ(Vp6DecodedPicture(decoder).u, encoder.Reconstruction().u);
    }
    Vp6::DestroyDecoder(&decoder);
}

} // namespace

namespace {

// The portable encoder writes, whatever the options ask, the stream of an encoder that was never
// asked for Huffman coding or model updates.
TEST(Vp6PortableEncoder, WritesOnlyBoolCodedFramesWithTheDefaultModels)
{
    Vp6Encoder portable, plain;
    portable.SetPortableOnly(true);
    for (int f = 0; f < 6; ++f) {
        Vp6FrameOptions asked;
        asked.huffman = true;
        asked.updateModels = true;
        asked.goldenRefresh = f == 3;
        Vp6FrameOptions boolOnly = asked;
        boolOnly.huffman = false;
        boolOnly.updateModels = false;
        const Vp6Picture picture = nrtools::MakeTestPicture(48, 32, f, 3);
        // Both encoders carry their state from frame to frame, so a difference in an early frame
        // could also show in later ones.
        EXPECT_EQ(portable.EncodeFrame(picture, asked), plain.EncodeFrame(picture, boolOnly)) << "frame " << f;
    }
    // The demo movie's frames are those of the portable encoder.
    const std::vector<uint8_t> demo = nrtools::MakeDemoMovie(32, 32, 3, false);
    Vp6Encoder check;
    check.SetPortableOnly(true);
    int frames = 0;
    for (const nrtools::MovieChunk& c : nrtools::ReadMovieChunks(demo)) {
        if (c.id != "MV0F")
            continue;
        Vp6FrameOptions o;
        // The options, picture size and seed have to repeat those of the demo movie, or the
        // payloads differ. With three frames the golden flag stays false here.
        o.goldenRefresh = frames % 10 == 5;
        EXPECT_EQ(c.payload, check.EncodeFrame(nrtools::MakeTestPicture(32, 32, frames, 11), o)) << "frame " << frames;
        ++frames;
    }
    // Without this count, a movie with no matching chunks would pass the loop unchecked.
    EXPECT_EQ(frames, 3);
}

} // namespace
