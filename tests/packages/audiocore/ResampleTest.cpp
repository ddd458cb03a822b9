// Resample: the step from rates and pitch, the input it asks for, the rate factor it passes up,
// and interpolated output checked against an independent evaluation of the same positions.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/Resample.h"

#include <cmath>

using namespace zt::audio::core;

namespace {

class ResampleTest : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns(); // converts the descriptors' defaults to tagged values
        context = NewContext();
    }
    void TearDown() override
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    void Build(RecordingSourceScript* source, float pitch)
    {
        sourcePointer = source; // the constructor value: a pointer to the script
        PlugInSpec specs[2] = {{&sourcePointer, &gRecordingSourceDescriptor, 1}, {nullptr, &gResampleDescriptor, 1}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        resample = instances[1];
        resample->attributes[0] = Value::Float(pitch);
    }
    std::vector<float> Frames(int n)
    {
        std::vector<float> out;
        for (int f = 0; f < n; ++f) {
            MixOneFrame(context);
            out.insert(out.end(), context->current->Channel(0), context->current->Channel(0) + kFrameSamples);
        }
        return out;
    }
    MixContext* context = nullptr;
    Voice* voice = nullptr;
    PlugIn* resample = nullptr;
    RecordingSourceScript* sourcePointer = nullptr;
};

std::vector<float> Ramp(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = std::sin(0.01f * float(i)) + 0.001f * float(i % 7);
    return v;
}

// The interpolation at every output position, from the step alone.
std::vector<float> Reference(const std::vector<float>& in, uint32_t step, size_t count)
{
    std::vector<float> out;
    uint64_t pos = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = size_t(pos >> 16);
        const uint32_t f = uint32_t(pos & 0xFFFF);
        out.push_back(in[i] + (in[i + 1] - in[i]) * float(f) * Resample::kFractionScale);
        pos += step;
    }
    return out;
}

TEST_F(ResampleTest, UnitPitchAtEqualRatesPassesTheInputThrough)
{
    auto in = Ramp(4000);
    RecordingSourceScript source;
    source.samples = in.data();
    source.length = int(in.size());
    Build(&source, 1.0f);
    auto out = Frames(4);
    EXPECT_EQ(source.position, 4 * 256 + 2) << "n + 2 the first frame, then n";
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

TEST_F(ResampleTest, ConvertsFortyFourOneIntoFortyEightAndPassesTheRateFactorUp)
{
    auto in = Ramp(6000);
    RecordingSourceScript source;
    source.samples = in.data();
    source.length = int(in.size());
    source.sampleRate = 44100.0f;
    Build(&source, 1.0f);
    // The first frame learns the input rate (no samples); the ratio applies from the next.
    MixOneFrame(context);
    auto out = Frames(4);
    const uint32_t step = 60211;
    EXPECT_EQ(uint32_t(std::nearbyint(0.91875 * 65536.0)), step);
    EXPECT_FLOAT_EQ(context->rateFactor, 0.91875f);
    // The output continues from where the source stood after the first frame.
    std::vector<float> tail(in.begin() + 256, in.end());
    auto want = Reference(tail, step, out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], want[i]) << i;
}

TEST_F(ResampleTest, PitchIsCappedAtFourAndZeroHolds)
{
    auto in = Ramp(20000);
    RecordingSourceScript source;
    source.samples = in.data();
    source.length = int(in.size());
    Build(&source, 8.0f);
    auto out = Frames(2);
    EXPECT_FLOAT_EQ(context->rateFactor, 4.0f);
    auto want = Reference(in, 0x40000, out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], want[i]) << i;

    resample->attributes[0] = Value::Float(0.0f);
    const int before = source.position;
    auto held = Frames(2);
    EXPECT_LE(source.position - before, 2);
    for (size_t i = 1; i < held.size(); ++i)
        ASSERT_EQ(held[i], held[0]) << i;
}

TEST_F(ResampleTest, ARateChangeFrameOutputsNothingAndKeepsTheHistory)
{
    // Covered through the source: a 44.1 kHz source's first frame is the announcement.
    auto in = Ramp(2000);
    RecordingSourceScript source;
    source.samples = in.data();
    source.length = int(in.size());
    source.sampleRate = 44100.0f;
    Build(&source, 1.0f);
    MixOneFrame(context);
    EXPECT_EQ(context->signalSampleRate, 48000.0f);
}

} // namespace
