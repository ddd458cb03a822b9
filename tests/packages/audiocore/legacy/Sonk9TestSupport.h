#pragma once
// A running legacy library on a test core system, and small stages that play known samples.
#include "../AudioTestSupport.h"
#include "packages/audiocore/legacy/Sonk9.h"

#include <vector>

namespace sonk9test {

// Produces 1, 2, 3, … (or a constant) and can be told to have nothing or to end.
struct SequenceStage {
    Sonk9::Stage header;
    float next;
    float step;
    int answer; // 1: produce; 0: nothing now; -1: ended
    int calls;
    int asked;
};

inline int SequenceProcess(Sonk9::Stage* stage, int count, float*, float* output, int)
{
    auto* s = reinterpret_cast<SequenceStage*>(stage);
    ++s->calls;
    s->asked += count;
    if (s->answer <= 0)
        return s->answer;
    for (int i = 0; i < count; ++i) {
        output[i] = s->next;
        s->next += s->step;
    }
    return count;
}

// A source stage owned by the mixer (freed when its voice stops).
inline SequenceStage* NewSequence(float first, float step)
{
    auto* s = static_cast<SequenceStage*>(Sonk9::AllocStage(sizeof(SequenceStage), "test source"));
    *s = SequenceStage{};
    s->header.process = &SequenceProcess;
    s->header.order = Sonk9::kOrderSource;
    s->next = first;
    s->step = step;
    s->answer = 1;
    return s;
}

class Sonk9Test : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        Sonk9::Config c;
        Sonk9::GetDefaultConfig(&c);
        c.voices = voices;
        c.resampleQuality = quality;
        c.stealEqualPriority = stealEqual;
        c.useSimdCode = 1;
        Sonk9::SetConfig(&c);
        ASSERT_EQ(Sonk9::Init(), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(Sonk9::Shutdown(), 0);
        AudioCoreTest::TearDown();
    }

    // Puts a source on mixer voice v and starts it with the given gains.
    SequenceStage* PlayOn(int v, float first, float step, std::vector<float> gains)
    {
        Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(v);
        SequenceStage* s = NewSequence(first, step);
        Sonk9::InsertStage(&mv->head, &s->header);
        mv->source = &s->header;
        for (int o = 0; o < Sonk9::kOutputs; ++o)
            mv->targetGains[o] = o < static_cast<int>(gains.size()) ? gains[o] : 0.0f;
        Sonk9::StartMixerVoice(v);
        return s;
    }

    // Mixes one block of n samples; out[o][k].
    std::vector<std::vector<float>> Mix(int n)
    {
        std::vector<std::vector<float>> out(Sonk9::kOutputs, std::vector<float>(static_cast<size_t>(n)));
        float* p[Sonk9::kOutputs];
        for (int o = 0; o < Sonk9::kOutputs; ++o)
            p[o] = out[o].data();
        Sonk9::MixBlock(p, n);
        return out;
    }

    static float Scaled(float v) { return static_cast<float>(static_cast<double>(v) * static_cast<double>(0.0000305f)); }

    uint8_t voices = 8;
    uint8_t quality = 25;
    uint8_t stealEqual = 1;
};

} // namespace sonk9test
