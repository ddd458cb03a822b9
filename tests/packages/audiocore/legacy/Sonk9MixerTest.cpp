// The legacy mixer: gain ramps, de-click tails, output scale, stage order and the filter and
// resample stages.
#include "Sonk9TestSupport.h"

#include <cmath>

using namespace sonk9test;

namespace {

TEST_F(Sonk9Test, FullScaleSampleLeavesTheMixerScaledByTheLibraryConstant)
{
    // The gain list is indexed by output, so only output 4 may carry the voice.
    PlayOn(0, 32767.0f, 0.0f, {0, 0, 0, 0, 1.0f, 0});
    auto out = Mix(64);
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(out[4][k], Scaled(32767.0f)) << k;
        ASSERT_EQ(out[0][k], 0.0f);
    }
    // Rules out a plain division by 32768, a scale close enough to the real constant to pass
    // unnoticed by ear.
    EXPECT_NE(out[4][0], 32767.0f / 32768.0f);
}

TEST_F(Sonk9Test, GainsChangingFromZeroToOneRampOverSixteenSamples)
{
    PlayOn(0, 1000.0f, 0.0f, {});
    // The first mix runs at zero gain, so the ramp that follows starts from a settled voice.
    Mix(32);
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
    mv->targetGains[1] = 1.0f;
    // The gain is written straight into the voice, so the flag has to be raised by hand for the
    // mixer to ramp towards it. The mixer clears it again afterwards.
    mv->gainsChanged = 1;
    auto out = Mix(64);
    // The factor is 1/17, not 1/16: sample k gets (k + 1)/17 of the change, so the ramp ends at
    // 16/17 and the sample after it has the full gain. The expression is kept in this form because
    // the comparison below is for exact equality.
    const float d = 1.0f * 0.05882353f;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[1][k], Scaled((0.0f + d * static_cast<float>(k + 1)) * 1000.0f)) << k;
    EXPECT_NEAR(out[1][0], Scaled(1000.0f / 17.0f), 1e-6f);
    for (int k = 16; k < 64; ++k)
        EXPECT_EQ(out[1][k], Scaled(1000.0f)) << k;
    EXPECT_EQ(mv->currentGains[1], 1.0f);
    EXPECT_EQ(mv->gainsChanged, 0);
}

TEST_F(Sonk9Test, AStoppedVoiceLeavesASixteenSampleTail)
{
    PlayOn(0, 1000.0f, 0.0f, {1.0f, 0.5f});
    Mix(32);
    Sonk9::StopMixerVoice(0);
    EXPECT_EQ(Sonk9::GetMixerVoice(0)->state, Sonk9::kMixerIdle);
    EXPECT_EQ(Sonk9::GetMixerVoice(0)->head, nullptr);
    // What remains is the voice's last contribution to each output, after its gain but before the
    // output scale: 1000 on output 0 and 500 on output 1. The next mix fades it in seventeenths,
    // from 16/17 down to 1/17, and then clears it.
    EXPECT_EQ(Sonk9::OutputResidual(0), 1000.0f);
    auto out = Mix(32);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(out[0][k], Scaled(1000.0f * static_cast<float>(16 - k) / 17.0f)) << k;
        EXPECT_EQ(out[1][k], Scaled(500.0f * static_cast<float>(16 - k) / 17.0f)) << k;
    }
    for (int k = 16; k < 32; ++k)
        EXPECT_EQ(out[0][k], 0.0f);
    EXPECT_EQ(Sonk9::OutputResidual(0), 0.0f);
    // The tail is spent once.
    auto again = Mix(32);
    EXPECT_EQ(again[0][0], 0.0f);
}

int g_finished = -1;
void RecordFinished(int voice)
{
    g_finished = voice;
}

TEST_F(Sonk9Test, AnEndedChainStopsItsVoiceAndCallsTheFinishedHandler)
{
    Sonk9::MixerConfig config{48000, &RecordFinished, 8, 6, 0};
    // Initialises the mixer again with a configuration that names the handler. The handler is a
    // plain function pointer without a context, so it reports through a global.
    ASSERT_EQ(Sonk9::MixerInit(config), 0);
    g_finished = -1;
    SequenceStage* s = PlayOn(3, 10.0f, 0.0f, {1.0f});
    Mix(16);
    // The source's answer decides the voice's fate: -1 ends the chain, while 0 means no samples
    // for now. The tail of a voice that ends during one mix is heard in the next, which is why it
    // shows up in the block mixed for voice 2.
    s->answer = -1;
    Mix(16);
    EXPECT_EQ(g_finished, 3);
    EXPECT_EQ(Sonk9::GetMixerVoice(3)->state, Sonk9::kMixerIdle);
    // A chain that has nothing now mixes nothing but keeps playing.
    SequenceStage* t = PlayOn(2, 10.0f, 0.0f, {1.0f});
    t->answer = 0;
    auto out = Mix(16);
    for (int k = 0; k < 16; ++k) // only the ended voice's tail
        EXPECT_EQ(out[0][k], Scaled(10.0f * static_cast<float>(16 - k) / 17.0f)) << k;
    EXPECT_EQ(Sonk9::GetMixerVoice(2)->state, Sonk9::kMixerPlaying);
}

TEST_F(Sonk9Test, MixChunksAdvancesEveryOutputPerBlock)
{
    // The source starts at 1 and rises by 1, so output k must be k + 1 across all 600. A pointer
    // that failed to advance between blocks would overwrite earlier samples and leave some at -1.
    PlayOn(0, 1.0f, 1.0f, {1.0f});
    std::vector<float> o0(600, -1.0f), other(600 * 5, -1.0f);
    float* p[6] = {o0.data(), other.data(), other.data() + 600, other.data() + 1200, other.data() + 1800,
                   other.data() + 2400};
    Sonk9::MixChunks(p, 600);
    for (int k = 0; k < 600; ++k)
        ASSERT_EQ(o0[k], Scaled(static_cast<float>(k + 1))) << k;
}

TEST_F(Sonk9Test, StagesAreOrderedByOrderWithNewStagesBeforeEqualOnes)
{
    Sonk9::Stage a{}, b{}, c{}, d{};
    a.order = 240;
    b.order = 40;
    c.order = 160;
    d.order = 160;
    Sonk9::Stage* head = nullptr;
    Sonk9::InsertStage(&head, &a);
    Sonk9::InsertStage(&head, &b);
    Sonk9::InsertStage(&head, &c);
    // Has the same order as c but is inserted later, and must land in front of it.
    Sonk9::InsertStage(&head, &d);
    std::vector<Sonk9::Stage*> order;
    for (Sonk9::Stage* s = head; s; s = s->next)
        order.push_back(s);
    EXPECT_EQ(order, (std::vector<Sonk9::Stage*>{&b, &d, &c, &a}));
    EXPECT_EQ(a.previous, &c);
    // Removes first a stage from the middle and then the head, since the second case must also
    // move the head pointer and clear the new head's back link.
    Sonk9::RemoveStage(&head, &d);
    Sonk9::RemoveStage(&head, &b);
    EXPECT_EQ(head, &c);
    EXPECT_EQ(c.previous, nullptr);
    EXPECT_EQ(c.next, &a);
}

TEST_F(Sonk9Test, LowpassAndHighpassCutoffsOutsideTheirRangesRemoveTheStages)
{
    PlayOn(0, 1.0f, 0.0f, {1.0f});
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
    // The two setters use different units: the low-pass takes a fraction of Nyquist, the high-pass
    // takes Hz. 65535 / 24000 is about 2.7, above the whole band, and so removes the filter just
    // as 0 Hz does for the high-pass.
    Sonk9::SetMixerLowpass(0, 8000.0f / 24000.0f);
    Sonk9::SetMixerHighpass(0, 100.0f);
    ASSERT_NE(mv->lowpass, nullptr);
    ASSERT_NE(mv->highpass, nullptr);
    // The head is the last stage of the signal path: it is the one called, and it draws its input
    // from the stages after it, down to the source.
    EXPECT_EQ(mv->head, mv->lowpass);
    EXPECT_EQ(mv->head->next, mv->highpass);
    Sonk9::SetMixerLowpass(0, 65535.0f / 24000.0f);
    Sonk9::SetMixerHighpass(0, 0.0f);
    EXPECT_EQ(mv->lowpass, nullptr);
    EXPECT_EQ(mv->highpass, nullptr);
    EXPECT_EQ(mv->head, mv->source);
    EXPECT_EQ(allocator.CountLabel("Mixer Lowpass Filter State"), 0);
    EXPECT_EQ(allocator.CountLabel("Highpass Filter State"), 0);
}

TEST_F(Sonk9Test, LowpassIsAOnePoleFilterCarriedAcrossBlocks)
{
    PlayOn(0, 1000.0f, 0.0f, {1.0f});
    Sonk9::SetMixerLowpass(0, 2400.0f / 24000.0f); // b = 4800 / 48000
    // Two short blocks instead of one, so that the filter's last output has to be carried over.
    // With b = 0.1 the values run 100, 190, 271 and so on; starting afresh at sample 8 would fall
    // back to 100.
    auto first = Mix(8);
    auto second = Mix(8);
    float b = 4800.0f * 128.0f * 2.0f / (48000.0f * 256.0f), a = 1.0f - b, y = 0.0f;
    for (int k = 0; k < 16; ++k) {
        y = a * y + b * 1000.0f;
        float got = k < 8 ? first[0][k] : second[0][k - 8];
        EXPECT_EQ(got, Scaled(y)) << k;
    }
}

struct AlternatingStage {
    // Must stay the first member, because the process function casts the Stage pointer back to the
    // whole struct.
    Sonk9::Stage header;
    float sign;
};
int AlternatingProcess(Sonk9::Stage* stage, int count, float*, float* output, int)
{
    auto* s = reinterpret_cast<AlternatingStage*>(stage);
    for (int i = 0; i < count; ++i) {
        output[i] = 1000.0f * s->sign;
        s->sign = -s->sign;
    }
    return count;
}

// Steady-state gain of a fresh high-pass at `hz` for DC or for the alternating (Nyquist) input.
float HighpassSteadyGain(float hz, bool alternating)
{
    // Drives the chain by hand, without the mixer, so gains and output scale play no part in the
    // result. The source goes in first, then the filter, which becomes the head that is called.
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
    auto* s = static_cast<AlternatingStage*>(Sonk9::AllocStage(sizeof(AlternatingStage), "test source"));
    *s = AlternatingStage{};
    s->header.process = &AlternatingProcess;
    s->header.order = Sonk9::kOrderSource;
    s->sign = 1.0f;
    Sonk9::InsertStage(&mv->head, &s->header);
    mv->source = &s->header;
    if (!alternating)
        s->header.process = [](Sonk9::Stage*, int count, float*, float* output, int) {
            for (int i = 0; i < count; ++i)
                output[i] = 1000.0f;
            return count;
        };
    Sonk9::SetMixerHighpass(0, hz);
    float scratch[64], out[64];
    mv->head->process(mv->head, 64, scratch, out, 0);
    // The last of 64 samples stands for the steady state, by which time the start-up has largely
    // died away.
    float gain = std::fabs(out[63]) / 1000.0f;
    // The voice was never started through a play call, so its state is set here before it is
    // stopped. Stopping empties the chain, and the next call begins with a fresh filter.
    mv->state = Sonk9::kMixerPlaying;
    Sonk9::StopMixerVoice(0);
    return gain;
}

TEST_F(Sonk9Test, HighpassPassesNyquistAtUnityAndStopsDc)
{
    float previous = 1.0f;
    for (float hz : {200.0f, 2000.0f, 6000.0f, 9000.0f}) {
        EXPECT_NEAR(HighpassSteadyGain(hz, true), 1.0f, 1e-5f) << hz;
        float dc = HighpassSteadyGain(hz, false);
        EXPECT_LT(dc, previous) << hz;
        previous = dc;
    }
    EXPECT_LT(previous, 0.05f);
    // Cutoffs above 0.4 of the rate are designed at 0.8 of Nyquist.
    EXPECT_EQ(HighpassSteadyGain(0.45f * 48000.0f, false), HighpassSteadyGain(0.4f * 48000.0f, false));
    EXPECT_EQ(HighpassSteadyGain(30000.0f, false), HighpassSteadyGain(0.4f * 48000.0f, false));
    EXPECT_NE(HighpassSteadyGain(0.3f * 48000.0f, false), HighpassSteadyGain(0.4f * 48000.0f, false));
}

class Sonk9ResampleTest : public Sonk9Test, public ::testing::WithParamInterface<uint8_t> {
protected:
    void SetUp() override
    {
        // Set ahead of the base class's set-up, so that the parameter is already in place when
        // that runs.
        quality = GetParam();
        Sonk9Test::SetUp();
    }
    int History() const { return quality >= 50 ? 1 : 0; }
};

TEST_P(Sonk9ResampleTest, UnitStepPassesTheSourceThroughAndRestartsWithZerosAfterAGap)
{
    SequenceStage* s = PlayOn(0, 1.0f, 1.0f, {1.0f});
    // Steps are 16.16 fixed point: 0x10000 is 1.0, 0x8000 a half.
    Sonk9::SetResampleStep(0, 0x10000);
    std::vector<float> got;
    for (int block = 0; block < 3; ++block) {
        auto out = Mix(32);
        for (int k = 0; k < 32; ++k)
            got.push_back(out[0][k]);
    }
    for (int k = 0; k < 96; ++k)
        ASSERT_EQ(got[k], Scaled(static_cast<float>(k + 1))) << k;
    // The source asked for 4 - h samples of look-ahead on the first call only.
    EXPECT_EQ(s->asked, 96 + 4 - History());

    s->answer = 0;
    auto silent = Mix(32);
    EXPECT_EQ(silent[0][0], 0.0f);
    s->answer = 1;
    // The gap discards the look-ahead, so the output restarts with 4 - History() zeros, 4 or 3 of
    // them, before the source's next value comes through. The value is read here because the mix
    // below advances it.
    float resume = s->next;
    auto out = Mix(32);
    int lead = 4 - History();
    for (int k = 0; k < lead; ++k)
        EXPECT_EQ(out[0][k], 0.0f) << k;
    for (int k = lead; k < 32; ++k)
        EXPECT_EQ(out[0][k], Scaled(resume + static_cast<float>(k - lead))) << k;
}

TEST_P(Sonk9ResampleTest, HalfStepInterpolatesARampContinuouslyAcrossBlocks)
{
    // The source ramps 0, 1, 2, …; at half speed the output steps by 0.5.
    PlayOn(0, 0.0f, 1.0f, {1.0f});
    Sonk9::SetResampleStep(0, 0x8000);
    std::vector<float> got;
    for (int block = 0; block < 4; ++block) {
        auto out = Mix(48);
        for (int k = 0; k < 48; ++k)
            got.push_back(out[0][k]);
    }
    // The four-point kernel starts one sample in with a zero before it.
    for (int k = 4; k < 192; ++k)
        ASSERT_NEAR(got[k], Scaled(0.5f * static_cast<float>(k)), 2e-5f) << k;
}

TEST_P(Sonk9ResampleTest, StepsAreLimitedToFourAndStepZeroHoldsTheValue)
{
    SequenceStage* s = PlayOn(0, 0.0f, 1.0f, {1.0f});
    // 0x80000 is a step of 8, which would consume 128 inputs for 16 outputs; the limit of 4 makes
    // it 64.
    Sonk9::SetResampleStep(0, 0x80000);
    Mix(16);
    // 16 outputs at step 4 consume 64 inputs, plus the look-ahead.
    EXPECT_EQ(s->asked, 64 + 4 - History());
    Sonk9::SetResampleStep(0, 0);
    int before = s->asked;
    auto out = Mix(16);
    EXPECT_EQ(s->asked, before);
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(out[0][k], out[0][0]) << k;
    // After 16 outputs at step 4 the read position stands at input 64, and the source's value
    // there is also 64. Step 0 repeats it without asking the source for more.
    EXPECT_NEAR(out[0][0], Scaled(64.0f), 1e-6f);
}

// The two qualities fall on either side of the threshold in History(), so both look-ahead lengths
// are covered.
INSTANTIATE_TEST_SUITE_P(Kernels, Sonk9ResampleTest, ::testing::Values(uint8_t{25}, uint8_t{50}));

} // namespace
