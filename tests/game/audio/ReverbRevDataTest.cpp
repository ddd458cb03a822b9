// A cinematic scene's rev data: the writer and reader are inverses, the loader finds every
// table in the image, refuses counts that run past the file and names too long for the file
// name, replaces an earlier image, and its release always tells both listeners.
#include "formats/audio/RevDataWriter.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/NISReverb.h"
#include "game/audio/world/Reverb.h"
#include "game/core/attrib/AttribKey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Three of the 32 tables are filled, among them the first and the last, so an offset error at
// either end shows. The second table holds two records, which tests the step from one record to
// the next.
nrtools::RevDataDesc RevDataSample()
{
    nrtools::RevDataDesc d;
    d.tables[0][0] = {{1, 2, 3}};
    d.tables[3][2] = {{4, 5, 6}, {7, 8, 0xFFFFFFFFu}};
    d.tables[7][3] = {{9, 10, 11}};
    return d;
}

TEST(ReverbRevData, WriterAndReaderAreInverses)
{
    const nrtools::RevDataDesc d = RevDataSample();
    const std::vector<uint8_t> bytes = nrtools::WriteRevData(d);
    // 128 bytes hold the 32 four-byte counts, and each record is three words, so the four records
    // bring the image to 176 bytes.
    EXPECT_EQ(bytes.size(), 128u + 4 * 12u);
    nrtools::RevDataDesc back;
    ASSERT_TRUE(nrtools::ReadRevData(bytes, &back));
    EXPECT_EQ(back, d);
    EXPECT_EQ(nrtools::WriteRevData(back), bytes);
    std::vector<uint8_t> longer = bytes;
    // The reader wants the exact length: one byte after the last record is enough for a refusal.
    longer.push_back(0);
    EXPECT_FALSE(nrtools::ReadRevData(longer, &back));
}

TEST(ReverbRevData, LoaderFindsEveryTable)
{
    const std::vector<uint8_t> bytes = nrtools::WriteRevData(RevDataSample());
    Sound::NISReverb r;
    ASSERT_TRUE(r.LoadImage(bytes.data(), bytes.size()));
    EXPECT_TRUE(r.Loaded());
    EXPECT_EQ(r.TableAt(0, 0).Count, 1);
    EXPECT_EQ(r.RecordWord(0, 0, 0, 2), 3u);
    EXPECT_EQ(r.TableAt(3, 2).Count, 2);
    EXPECT_EQ(r.RecordWord(3, 2, 1, 0), 7u);
    EXPECT_EQ(r.RecordWord(3, 2, 1, 2), 0xFFFFFFFFu);
    // Table (3, 2) has records 0 and 1. Index 2 must read 0 and not run on into table (7, 3),
    // whose first word is 9.
    EXPECT_EQ(r.RecordWord(3, 2, 2, 0), 0u); // past the table
    EXPECT_EQ(r.TableAt(7, 3).Count, 1);
    EXPECT_EQ(r.RecordWord(7, 3, 0, 1), 10u);

    // 32 zero counts: every table empty.
    const std::vector<uint8_t> zeros(128, 0);
    // This loads over the sample in the same object, so the earlier counts of 1, 2 and 1 must be
    // gone.
    ASSERT_TRUE(r.LoadImage(zeros.data(), zeros.size()));
    for (int g = 0; g < 8; ++g)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(r.TableAt(g, t).Count, 0);
    EXPECT_EQ(r.ImageBytes(), 128u);
}

TEST(ReverbRevData, CountsPastTheFileAreRefused)
{
    std::vector<uint8_t> bytes = nrtools::WriteRevData(RevDataSample());
    Sound::NISReverb r;
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"cut inside the last record", {bytes.begin(), bytes.end() - 1}},
        {"cut inside the counts", {bytes.begin(), bytes.begin() + 10}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(r.LoadImage(c.image.data(), c.image.size())) << c.what;
        EXPECT_FALSE(r.Loaded()) << c.what;
    }
    std::vector<uint8_t> huge(128, 0);
    // The bytes spell 0x7FFFFFFF in little-endian order. Times 12 bytes a record, that wraps to
    // -12 in 32 bits, so a size check in 32-bit arithmetic could let it through.
    huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x7F; // a count far past the file
    EXPECT_FALSE(r.LoadImage(huge.data(), huge.size()));
}

TEST(ReverbRevData, MissingFilesAndLongNamesAreRefused)
{
    Sound::NISReverb r;
    const std::vector<uint8_t> zeros(128, 0);
    ASSERT_TRUE(r.LoadImage(zeros.data(), zeros.size()));
    // A failed load keeps nothing of the earlier image.
    EXPECT_FALSE(r.Load("revtest_missing_scene"));
    EXPECT_FALSE(r.Loaded());
    ASSERT_TRUE(r.LoadImage(zeros.data(), zeros.size()));
    const std::string longName(120, 'x'); // with the folder and ".bin" past 128 characters
    EXPECT_FALSE(r.Load(longName.c_str()));
    EXPECT_FALSE(r.Loaded());
    // The fixed part is 21 characters, so this name has 106. Together they make 127, which with
    // the terminator just fills 128.
    const std::string fits(128 - std::strlen("sound\\NISRevData\\.bin") - 1, 'y');
    EXPECT_FALSE(r.Load(fits.c_str())); // fits the name, but no such file
}

TEST(ReverbRevData, ApplyWithNothingLoadedStillReleases)
{
    Sound::NISReverb r;
    r.Apply();
    EXPECT_EQ(r.Releases(), 1);
    EXPECT_FALSE(r.Loaded());
}

} // namespace

namespace {

class ReverbTestSource : public ReverbSource {
public:
    uint32_t WorldPresetAt(float, float) override { return world; }
    uint32_t WallPresetAt(float, float) override { return wall; }
    uint32_t WallPresetOfWorld(uint32_t) override { return wallOfWorld; }
    bool CameraRight(bVector3* right) override
    {
        *right = {0, 1, 0};
        return camera;
    }
    bool CastRay(const bVector3& from, const bVector3& direction, float length, float* distance) override
    {
        lastFrom = from;
        lastLength = length;
        // CameraRight answers +y, so the sign of direction.y tells the right-hand ray from the
        // left. A negative hit distance stands for no wall.
        const float d = direction.y > 0 ? rightHit : leftHit;
        if (d < 0)
            return false;
        *distance = d;
        return true;
    }
    uint32_t world = 0, wall = 0, wallOfWorld = 0;
    bool camera = true;
    float rightHit = -1, leftHit = -1, lastLength = 0;
    bVector3 lastFrom{};
};

TEST(ReverbController, WallInputFollowsTheNearerWall)
{
    ReverbTestSource source;
    ReverbSource* previous = ReverbSound::SetSource(&source);
    SndTypeInfo record{SndObjectCode(0, 3), "SFXCTL_Reverb", nullptr, nullptr};
    SFXCTL_Reverb reverb(&record);
    int32_t in[16] = {};
    uint32_t out[16] = {};
    Tabrel::DMixIO io;
    io.input = in;
    io.output = out;
    reverb.mixIO = &io;
    reverb.InitSFX();
    EXPECT_EQ(reverb.WallPreset, Attrib::StringToKey("wall_reverb_00"));
    EXPECT_EQ(reverb.WorldNames[12].Key, Attrib::StringToKey("world_reverb_12"));

    Sound::ResetListeners();
    Sound::Listener(0).CarPosition = {3, 4, 5};
    struct Case {
        float right, left;
        // The expected inputs match 32767 times the nearer distance over 4, cut to an integer: 1.0
        // gives 8191.75, so 8191. With no hit on either side the input is 32767.
        int32_t input;
    } cases[] = {{-1, -1, 32767}, {1.0f, -1, 8191}, {-1, 0.0f, 0}, {2.0f, 3.0f, 16383}};
    for (const Case& c : cases) {
        source.rightHit = c.right;
        source.leftHit = c.left;
        reverb.UpdateParams(0.016f);
        EXPECT_EQ(in[0], c.input) << c.right << " " << c.left;
    }
    EXPECT_FLOAT_EQ(source.lastLength, 50.0f);
    // The car stands at z = 5, so the rays start one unit above it.
    EXPECT_FLOAT_EQ(source.lastFrom.z, 6.0f);

    // Without a camera mover the distances keep their values.
    source.camera = false;
    // The last case left distances of 2.0 and 3.0. A cast ray would now bring the input down to
    // 4095, so 16383 proves the old distances were kept.
    source.rightHit = 0.5f;
    reverb.UpdateParams(0.016f);
    EXPECT_EQ(in[0], 16383);

    // No wall zone: the world preset's wall preset; outside every zone both keys are 0.
    source.world = 0x1234;
    source.wallOfWorld = 0x5678;
    reverb.UpdateParams(0.016f);
    EXPECT_EQ(reverb.WorldPreset, 0x1234u);
    EXPECT_EQ(reverb.WallPreset, 0x5678u);
    // The stub still answers 0x5678 for any world key, so a wall key of 0 shows that the fallback
    // is not asked when there is no world preset.
    source.world = 0;
    reverb.UpdateParams(0.016f);
    EXPECT_EQ(reverb.WallPreset, 0u);
    // The installed source is a local, so the earlier one goes back before it is destroyed.
    ReverbSound::SetSource(previous);
    Sound::ResetListeners();
}

} // namespace
