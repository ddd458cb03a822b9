// The capture and output plug-ins in a voice: AiffWriter files (length, header, samples, a second
// start, a file that cannot open, a writer released without a stop), SampleCapture at the mix
// rate and at half of it (127 frames first, then 128), its channel folding and ignored restarts,
// and the hardware stand-ins passing the signal unchanged.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/Capture.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

using namespace zt::audio::core;

namespace {

// Plays random samples through one capture plug-in in a voice and compares what comes out with
// that same input. Files go to a folder made for the test and removed after it.
class CaptureTest : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {&gAiffWriterDescriptor, &gSampleCaptureDescriptor, &gWiiRemoteSpeakerDescriptor, &gUserMusicArbiterDescriptor};
    }
    void SetUp() override
    {
        PlugInVoiceTest::SetUp();
        // The process id and the test name keep tests that run side by side out of one another's
        // files.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("nightrun_capture_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        PlugInVoiceTest::TearDown();
    }
    void Build(PlugInDescriptor* d, int channels, int frames, const void* constructor = nullptr)
    {
        Drop();
        std::mt19937 rng(uint32_t(channels * 100 + frames));
        std::uniform_real_distribution<float> dist(-1.2f, 1.2f); // some samples beyond full scale
        samples.resize(size_t(channels) * size_t(frames) * kFrameSamples);
        for (float& v : samples)
            v = dist(rng);
        script = RecordingSourceScript{};
        script.samples = samples.data();
        script.channels = channels;
        script.length = frames * kFrameSamples;
        scriptPointer = &script;
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(channels)},
                               {constructor, d, uint8_t(channels)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        plugIn = instances[1];
        this->channels = channels;
    }
    // Channel-major, with script.length counting one channel: in a 110-frame stereo script In(1,
    // 5) is samples[28165].
    float In(int channel, int at) const { return samples[size_t(channel) * size_t(script.length) + size_t(at)]; }
    // Clamps first, then truncates toward zero: 0.5 gives 16383, and both 1.0 and 1.2 give 32767.
    // The negative end is -32767, not -32768.
    static int16_t Expected(float x) { return int16_t(std::max(-1.0f, std::min(1.0f, x)) * 32767.0f); }
    // Runs frames and checks that the signal passes unchanged.
    void Frames(int n)
    {
        for (int f = 0; f < n; ++f) {
            // Mixing advances script.position, so the index of this frame's first input sample is
            // read beforehand.
            const int at = script.position;
            MixOneFrame(context);
            for (int k = 0; k < channels; ++k)
                for (int i = 0; i < kFrameSamples; ++i)
                    ASSERT_EQ(context->current->Channel(k)[i], In(k, at + i));
        }
    }
    // A file that does not exist reads as an empty vector, so the size tests catch it.
    std::vector<uint8_t> Read(const std::filesystem::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    void StartAiff(const std::string& name)
    {
        const char* pointer = name.c_str();
        EXPECT_TRUE(plugIn->SendEvent(AiffWriter::EVENT_START, &pointer));
    }

    PlugIn* plugIn = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
    int channels = 0;
    std::filesystem::path folder;
};

// AIFF numbers are big-endian: the bytes 00 00 64 00 give 25600.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

TEST_F(CaptureTest, AiffWriterRecordsAHundredFramesWithTheirHeader)
{
    for (int ch : {1, 2}) {
        SCOPED_TRACE(ch);
        // 110 frames cover the 101 mixed below, so the recording does not run past the script.
        Build(&gAiffWriterDescriptor, ch, 110);
        const std::string name = (folder / ("out" + std::to_string(ch) + ".aiff")).string();
        StartAiff(name);
        Frames(100);
        const int first = 0; // the frame mixed right after the start command
        EXPECT_TRUE(plugIn->SendEvent(AiffWriter::EVENT_STOP, nullptr));
        // One more frame runs before the file is read, to give the stop its frame step; the size
        // below shows that this frame is not recorded.
        Frames(1);
        const std::vector<uint8_t> file = Read(name);
        ASSERT_EQ(file.size(), 82u + 100u * 256u * uint32_t(ch) * 2u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
        // A chunk size leaves out its own 8-byte header, hence 82 - 8 = 74 plus the samples. Mono
        // gives 51274 for a file of 51282 bytes.
        EXPECT_EQ(Be32(&file[4]), 74u + 100u * 256u * uint32_t(ch) * 2u);
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "AIFFCOMM");
        EXPECT_EQ(Be32(&file[16]), 18u);
        EXPECT_EQ(file[20] << 8 | file[21], ch);
        // This field counts sample frames, so stereo does not double it.
        EXPECT_EQ(Be32(&file[22]), 25600u);
        EXPECT_EQ(file[26] << 8 | file[27], 16);
        // AIFF stores the rate as an 80-bit extended float, hence ten bytes.
        const uint8_t rate[10] = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}; // 48000
        EXPECT_EQ(std::memcmp(&file[28], rate, 10), 0);
        EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 42), "INST");
        EXPECT_EQ(file[46], 60);
        EXPECT_EQ(file[49], 127);
        EXPECT_EQ(file[51], 127);
        EXPECT_EQ(std::string(file.begin() + 66, file.begin() + 70), "SSND");
        // The SSND size takes in two 4-byte fields, offset and block size, that stand between its
        // header and the samples, hence the 8.
        EXPECT_EQ(Be32(&file[70]), 100u * 256u * uint32_t(ch) * 2u + 8);
        for (int i = 0; i < 100 * 256; i += 97)
            for (int k = 0; k < ch; ++k) {
                // Channels are interleaved: in stereo, i = 97 and k = 1 land at 82 + 195 * 2 =
                // 472. The step of 97 shares no factor with 256, so the position within a frame
                // keeps changing.
                const size_t at = 82 + (size_t(i) * size_t(ch) + size_t(k)) * 2;
                ASSERT_EQ(int16_t(file[at] << 8 | file[at + 1]), Expected(In(k, first * 256 + i))) << i;
            }
    }
}

TEST_F(CaptureTest, AiffWriterKeepsItsFirstFileAndSurvivesFilesThatCannotOpen)
{
    Build(&gAiffWriterDescriptor, 1, 40);
    const std::string a = (folder / "a.aiff").string(), b = (folder / "b.aiff").string();
    StartAiff(a);
    Frames(10);
    StartAiff(b); // ignored while the first file is open
    Frames(10);
    EXPECT_TRUE(plugIn->SendEvent(AiffWriter::EVENT_STOP, nullptr));
    Frames(1);
    // Both stretches of ten frames are in the first file: 82 + 20 * 512 = 10322 bytes.
    EXPECT_EQ(Read(a).size(), 82u + 20u * 512u);
    EXPECT_FALSE(std::filesystem::exists(b));
    // A folder that does not exist: nothing is written, the signal still passes.
    StartAiff((folder / "missing" / "c.aiff").string());
    Frames(3);
    EXPECT_TRUE(plugIn->SendEvent(AiffWriter::EVENT_STOP, nullptr));
    Frames(1);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // Released while recording: the header is still written.
    const std::string d = (folder / "d.aiff").string();
    StartAiff(d);
    Frames(5);
    Drop();
    const std::vector<uint8_t> file = Read(d);
    // A header field is read below, so a shorter file must end the test here.
    ASSERT_GE(file.size(), 82u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
    // The data size comes from the header's own count, so header and samples must agree; mono uses
    // 2 bytes per sample.
    EXPECT_EQ(file.size(), 82u + Be32(&file[22]) * 2u);
}

// Copies the buffers as they arrive, so later reuse of the plug-in's memory cannot alter what the
// test compares. The user pointer leads the static callback back to its object.
struct Captured {
    std::vector<std::vector<uint8_t>> calls;
    static void Callback(const void* samples, uint32_t bytes, void* user)
    {
        auto* self = static_cast<Captured*>(user);
        const auto* p = static_cast<const uint8_t*>(samples);
        self->calls.emplace_back(p, p + bytes);
    }
};

// Packed so that the pointers follow the three floats directly: with 8-byte pointers callback sits
// at offset 12, where normal alignment would put it at 16.
struct StartParams {
    float rate;
    float channels;
    float format;
    void* callback;
    void* user;
} __attribute__((packed));

TEST_F(CaptureTest, SampleCaptureAtHalfTheMixRateGives127ThenAbout128FramesPerFrame)
{
    Build(&gSampleCaptureDescriptor, 1, 40);
    Frames(1);
    Captured got;
    StartParams start{24000.0f, 1.0f, 0.0f, reinterpret_cast<void*>(&Captured::Callback), &got};
    EXPECT_TRUE(plugIn->SendEvent(SampleCapture::EVENT_START, &start));
    // Capture begins with the frame mixed next, so its first input sample is at this position. The
    // sample comparison below counts from here.
    const int before = script.position;
    Frames(1);
    EXPECT_EQ(plugIn->attributes[SampleCapture::ATTRIBUTE_ISRECORDING].LowFloat(), 1.0f);
    // The request ran in the same frame step as the start, before anything was captured: a
    // cleared buffer of its full size (128 frames).
    ASSERT_EQ(got.calls.size(), 1u);
    EXPECT_EQ(got.calls[0].size(), 256u);
    for (uint8_t v : got.calls[0])
        EXPECT_EQ(v, 0);
    // A second start while recording is ignored.
    StartParams other{8000.0f, 2.0f, 0.0f, reinterpret_cast<void*>(&Captured::Callback), &got};
    EXPECT_TRUE(plugIn->SendEvent(SampleCapture::EVENT_START, &other));
    Frames(10);
    // A buffer delivers what the frame before it captured: ten more frames bring ten more calls,
    // the first of them holding the frame that began at before.
    ASSERT_EQ(got.calls.size(), 11u);
    EXPECT_EQ(got.calls[1].size(), 127u * 2u); // two input samples held back
    size_t total = 0;
    std::vector<int16_t> all;
    for (size_t c = 1; c < got.calls.size(); ++c) {
        total += got.calls[c].size() / 2;
        // Samples arrive low byte first here, unlike the big-endian AIFF data.
        for (size_t i = 0; i + 1 < got.calls[c].size(); i += 2)
            all.push_back(int16_t(got.calls[c][i] | got.calls[c][i + 1] << 8));
    }
    EXPECT_EQ(total, size_t(127 + 9 * 128));
    // At exactly half the rate every output is an input sample: every other one.
    for (size_t j = 0; j < all.size(); ++j)
        ASSERT_EQ(all[j], Expected(In(0, before + int(2 * j)))) << j;
    EXPECT_TRUE(plugIn->SendEvent(SampleCapture::EVENT_STOP, nullptr));
    Frames(2);
    EXPECT_EQ(plugIn->attributes[SampleCapture::ATTRIBUTE_ISRECORDING].LowFloat(), 0.0f);
    // The stop command runs before request queue 1 in its frame step: no call after it.
    EXPECT_EQ(got.calls.size(), 11u);
    // Started again at another rate: a new buffer replaces the old one (the fixture's allocator
    // finds any block left behind).
    StartParams again{16000.0f, 1.0f, 0.0f, reinterpret_cast<void*>(&Captured::Callback), &got};
    EXPECT_TRUE(plugIn->SendEvent(SampleCapture::EVENT_START, &again));
    Frames(2);
    EXPECT_EQ(allocator.CountLabel("zt::audio::core::SampleCapture::mpBuf"), 1);
    ASSERT_EQ(got.calls.size(), 13u);
    // At 16000 Hz the step is 3 * 65536 = 196608 and the quotient falls just under 85, so it
    // truncates to 84.
    EXPECT_EQ(got.calls.back().size(), 84u * 2u); // (254 x 65536 + 65535) / 196608 outputs first
}

TEST_F(CaptureTest, SampleCaptureAtTheMixRateFoldsChannels)
{
    struct Case {
        int have, want;
    };
    const Case cases[] = {{2, 2}, {2, 1}, {1, 2}, {6, 2}, {3, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.have) + " to " + std::to_string(k.want));
        Build(&gSampleCaptureDescriptor, k.have, 10);
        Frames(1);
        Captured got;
        StartParams start{48000.0f, float(k.want), 0.0f, reinterpret_cast<void*>(&Captured::Callback), &got};
        EXPECT_TRUE(plugIn->SendEvent(SampleCapture::EVENT_START, &start));
        // The first call brings the cleared buffer, so the second one holds the frame that starts
        // at this position. At the mix rate nothing is held back and it is a full 256 frames.
        const int at = script.position;
        Frames(2);
        ASSERT_EQ(got.calls.size(), 2u);
        ASSERT_EQ(got.calls[1].size(), size_t(256 * k.want * 2));
        const SendRoute* routes = nullptr;
        const int count = k.have == 3 ? 0 : SendRoutes(k.have, k.want, &routes);
        for (int i = 0; i < 256; ++i)
            for (int o = 0; o < k.want; ++o) {
                float v = 0.0f;
                if (k.have == k.want || k.have == 3) {
                    // Equal counts and the three-channel case copy channel by channel, without a
                    // route table, and an output past the inputs would be silent.
                    v = o < k.have ? In(o, at + i) : 0.0f;
                } else {
                    for (int r = 0; r < count; ++r)
                        if (routes[r].out == o)
                            v += In(routes[r].in, at + i) * routes[r].gain;
                }
                const size_t b = (size_t(i) * size_t(k.want) + size_t(o)) * 2;
                // Expected clamps after the routes are summed. With unit gains 1.2 and -0.5 make
                // 0.7; clamping the inputs first would make 0.5.
                ASSERT_EQ(int16_t(got.calls[1][b] | got.calls[1][b + 1] << 8), Expected(v)) << i << " " << o;
            }
    }
}

TEST_F(CaptureTest, HardwareStandInsPassTheSignalUnchanged)
{
    struct Case {
        PlugInDescriptor* d;
        bool selector;
        float value;
        std::vector<uint8_t> remotes;
    };
    // The selector holds one bit per remote: 5 is binary 101, so remotes 0 and 2, and 15 selects
    // four. Without a selector, remote 0 is used.
    const Case cases[] = {
        {&gWiiRemoteSpeakerDescriptor, true, 5, {0, 2}},
        {&gWiiRemoteSpeakerDescriptor, true, 15, {0, 1, 2, 3}},
        {&gWiiRemoteSpeakerDescriptor, false, 0, {0}},
        {&gUserMusicArbiterDescriptor, false, 0, {}},
    };
    for (const Case& k : cases) {
        float selector = k.value;
        Build(k.d, 2, 4, k.selector ? &selector : nullptr);
        Frames(4);
        if (k.d == &gWiiRemoteSpeakerDescriptor) {
            uint8_t remotes[4];
            const int n = WiiRemoteSpeakerRemotes(plugIn, remotes);
            EXPECT_EQ(std::vector<uint8_t>(remotes, remotes + n), k.remotes);
        }
    }
}

} // namespace
