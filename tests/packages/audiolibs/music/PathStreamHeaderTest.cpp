#include "packages/audiolibs/music/PathStreamHeader.h"

#include "formats/music/MusicStreamWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

nrtools::SampleFile Segment(uint32_t frames, uint8_t fill)
{
    nrtools::SampleSpec spec;
    spec.storage = 1; // streamed
    spec.codec = 0;
    nrtools::SampleBlock block;
    block.frames = frames;
    block.payload.assign(frames * 2, fill);
    return nrtools::WriteSampleFile(spec, {block});
}

} // namespace

TEST(MusicStream, WriterRoundTripsThroughTheHeaderSearch)
{
    std::vector<nrtools::SampleFile> segments = {Segment(100, 1), Segment(300, 2), Segment(50, 3)};
    auto file = nrtools::WriteMusicStream(segments);
    ASSERT_EQ(file.positionKeys.size(), 3u);
    for (size_t i = 0; i < segments.size(); ++i) {
        raru::PathStreamSegment s{};
        ASSERT_TRUE(raru::FindStreamSegment(file.bytes.data(), file.headerSize, file.positionKeys[i], &s)) << i;
        EXPECT_EQ(s.positionKey, file.positionKeys[i]);
        EXPECT_EQ(s.blockIndex, file.blockIndices[i]);
        EXPECT_EQ(0, std::memcmp(file.bytes.data() + s.sampleHeaderOffset, segments[i].resident.data(),
                                 segments[i].resident.size()));
        EXPECT_EQ(0, std::memcmp(file.bytes.data() + s.streamOffset, segments[i].stream.data(),
                                 segments[i].stream.size()));
        // A position between two keys finds the next segment.
        if (i > 0) {
            ASSERT_TRUE(raru::FindStreamSegment(file.bytes.data(), file.headerSize, file.positionKeys[i - 1] + 1, &s));
            EXPECT_EQ(s.positionKey, file.positionKeys[i]);
        }
    }
}

// A position past every key, a buffer cut short, or an entry naming a sample header outside the
// buffer finds nothing; the search never reads past the buffer.
TEST(MusicStream, SearchStaysInsideTheHeader)
{
    auto file = nrtools::WriteMusicStream({Segment(100, 1), Segment(100, 2)});
    raru::PathStreamSegment s{};
    EXPECT_FALSE(raru::FindStreamSegment(file.bytes.data(), file.headerSize, file.positionKeys[1] + 1, &s));
    EXPECT_FALSE(raru::FindStreamSegment(file.bytes.data(), 0x28 + 27, 0, &s));
    EXPECT_FALSE(raru::FindStreamSegment(nullptr, 100, 0, &s));
    // Only the first entry fits: the second segment is not found.
    EXPECT_FALSE(raru::FindStreamSegment(file.bytes.data(), 0x28 + 28 + 27, file.positionKeys[1], &s));
    auto bad = file.bytes;
    bad[0x28 + 8] = 0xFF;
    bad[0x28 + 9] = 0xFF;
    EXPECT_FALSE(raru::FindStreamSegment(bad.data(), file.headerSize, 0, &s));
    // A key of 0 is matched by its block index.
    auto zero = file.bytes;
    std::memset(zero.data() + 0x28 + 12, 0, 4);
    ASSERT_TRUE(raru::FindStreamSegment(zero.data(), file.headerSize, file.blockIndices[0], &s));
    EXPECT_EQ(s.blockIndex, file.blockIndices[0]);
}
