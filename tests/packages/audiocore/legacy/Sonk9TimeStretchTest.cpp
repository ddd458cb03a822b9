// The time-stretch stage: segment decisions by drift, the repeat and drop cross-fades, pass-through
// past the covered input, and waiting rather than stretching silence.
#include "Sonk9TestSupport.h"

using namespace sonk9test;

namespace {

// Data: segment length 2 × half, `covered` input samples, then the jump bytes.
std::vector<uint8_t> StretchData(int half, uint32_t covered, std::vector<uint8_t> jumps)
{
    std::vector<uint8_t> d{0, uint8_t(half), uint8_t(covered >> 24), uint8_t(covered >> 16), uint8_t(covered >> 8),
                           uint8_t(covered)};
    for (uint8_t j : jumps)
        d.push_back(j);
    return d;
}

class Sonk9TimeStretchTest : public Sonk9Test {
protected:
    // A ramp source 0, 1, 2, … on voice 0 with a time-stretch stage at `ratio` (4096 = 1).
    SequenceStage* Build(const std::vector<uint8_t>& data, float ratio, int stream = -1)
    {
        stretch = data;
        Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
        SequenceStage* s = NewSequence(0.0f, 1.0f);
        Sonk9::InsertStage(&mv->head, &s->header);
        mv->source = &s->header;
        EXPECT_TRUE(Sonk9::AddTimeStretchStage(0, stretch.data(), uint32_t(stretch.size()), stream));
        Sonk9::SetTimeStretchRatio(0, ratio);
        return s;
    }
    std::vector<float> Run(int count)
    {
        Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
        std::vector<float> out(1100), scratch(1100);
        int n = mv->head->process(mv->head, count, scratch.data(), out.data(), 0);
        EXPECT_EQ(n, count);
        out.resize(size_t(count));
        return out;
    }
    void TearDown() override
    {
        Sonk9::StopMixerVoice(0);
        Sonk9Test::TearDown();
    }
    std::vector<uint8_t> stretch;
};

TEST_F(Sonk9TimeStretchTest, AtRatioOneNoSegmentJumps)
{
    SequenceStage* s = Build(StretchData(32, 5000, std::vector<uint8_t>(200, 10)), 4096.0f);
    std::vector<float> got;
    for (int i = 0; i < 10; ++i) {
        auto block = Run(100);
        got.insert(got.end(), block.begin(), block.end());
    }
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(got[k], float(k)) << k;
    EXPECT_LE(s->asked, 1000 + 64 + 64);
}

TEST_F(Sonk9TimeStretchTest, StretchingRepeatsJSamplesWithAFallingCrossFade)
{
    // L = 4, J = 2 + 0; at ratio 2 every decision repeats.
    Build(StretchData(2, 1000, std::vector<uint8_t>(100, 0)), 8192.0f);
    auto out = Run(12);
    const float expected[12] = {0, 1, 2, 2.5f, 3, 3.5f, 4, 5, 6, 6.5f, 7, 7.5f};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(out[k], expected[k]) << k;
}

TEST_F(Sonk9TimeStretchTest, ShrinkingDropsJSamplesWithARisingCrossFade)
{
    // L = 4, J = 2; at ratio 0.5 the drop ties with keeping and wins; each drop reads two bytes.
    Build(StretchData(2, 1000, std::vector<uint8_t>(100, 0)), 2048.0f);
    auto out = Run(12);
    const float expected[12] = {0, 1.5f, 3, 4.5f, 6, 7, 8, 9.5f, 11, 12.5f, 14, 15};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(out[k], expected[k]) << k;
}

TEST_F(Sonk9TimeStretchTest, LengthFollowsTheRatioAndThenTheSourcePassesThrough)
{
    for (float ratio : {1.5f, 0.75f}) {
        SequenceStage* s = Build(StretchData(64, 3000, std::vector<uint8_t>(400, 20)), ratio * 4096.0f);
        std::vector<float> got;
        while (got.size() < 6000) {
            auto block = Run(200);
            got.insert(got.end(), block.begin(), block.end());
        }
        // The covered 3000 input samples became about 3000 × ratio output samples; after them
        // the source plays on unchanged.
        size_t tail = got.size() - 1;
        float last = got[tail];
        size_t passStart = tail - size_t(last - 3000.0f);
        EXPECT_EQ(got[passStart], 3000.0f) << ratio;
        EXPECT_NEAR(double(passStart), 3000.0 * ratio, 3.0 * 128) << ratio;
        for (size_t k = passStart; k < got.size(); ++k)
            ASSERT_EQ(got[k], float(k - passStart) + 3000.0f) << ratio;
        (void)s;
        Sonk9::StopMixerVoice(0);
    }
}

TEST_F(Sonk9TimeStretchTest, AStreamHoldingTooLittleMakesTheStageWait)
{
    // A stream with nothing buffered: the stage returns 0 instead of stretching silence.
    std::vector<uint64_t> memory(Sonk9::StreamMemSize(4) / 8 + 1);
    int stream = Sonk9::RegisterStream(nullptr, nullptr, nullptr, memory.data(), uint32_t(memory.size() * 8));
    ASSERT_GE(stream, 0);
    SequenceStage* s = Build(StretchData(16, 1000, std::vector<uint8_t>(100, 5)), 6000.0f, stream);
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
    std::vector<float> out(1100), scratch(1100);
    EXPECT_EQ(mv->head->process(mv->head, 64, scratch.data(), out.data(), 0), 0);
    EXPECT_EQ(s->asked, 0);
    Sonk9::UnregisterStream(stream);
}

TEST_F(Sonk9TimeStretchTest, DataTooShortAddsNoStage)
{
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
    std::vector<uint8_t> shortData{0, 4, 0, 0};
    EXPECT_FALSE(Sonk9::AddTimeStretchStage(0, shortData.data(), 4, -1));
    std::vector<uint8_t> zeroSegment = StretchData(0, 100, {1});
    EXPECT_FALSE(Sonk9::AddTimeStretchStage(0, zeroSegment.data(), uint32_t(zeroSegment.size()), -1));
    EXPECT_EQ(mv->timeStretch, nullptr);
    Build(StretchData(2, 8, {0}), 4096.0f); // for TearDown
}

} // namespace
