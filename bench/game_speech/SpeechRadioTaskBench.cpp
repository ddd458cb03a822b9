// One 0.1-s police-radio task (pursuit tracking, cop upkeep, suspect monitor, duplicate voices
// and the flows) with eight pursuing cars, a helicopter and a road block, lines going to a radio
// that only counts them. No outside peer exists: the peer runs the same per-cop measurements
// (distances, facing tests, nearest and counts) in a plain loop over the same world and nothing
// else.
#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechQueues.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// Its answers depend only on fixed values and on two fields, the clock that the benchmark advances
// and the seed that Draw advances, so a run repeats exactly.
class CountingRadio final : public Speech::IRadio {
public:
    int Say(Speech::RadioVoice*, const char*, std::initializer_list<uint32_t> words) override
    {
        // One for the line and one for each word: a line of three words adds 4.
        lines += 1 + int(words.size());
        return 0;
    }
    // Busy for one stretch of 4000 ticks in three: free from 40000 (10 % 3 = 1), busy from 48000
    // (12 % 3 = 0) up to 52000.
    bool Busy() const override { return (now / 4000) % 3 == 0; }
    void FlushScheduled() override {}
    void StopCurrent() override {}
    int PlayingId() const override { return 407; }
    uint32_t PlayingWord(int) const override { return 0; }
    bool IsQueued(int) const override { return false; }
    bool IsRecent(int) const override { return false; }
    int HistoryCount(int) const override { return 0; }
    float Draw() override
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the result lies from 0 up to
        // but not including 1.
        return float(seed >> 8) * (1.0f / 16777216.0f);
    }
    int32_t Now() const override { return now; }
    int LastSpeakingVoiceType() const override { return 3; }
    int32_t now = 40000;
    uint32_t seed = 12345;
    int lines = 0;
};

// The actors are built on the pool's own queues and context, apart from the dispatcher's, so the
// pool must outlive them. It keeps no list of them: whoever calls Make has to hand the actor back
// to Destroy.
class HeapPool final : public Speech::IVoiceActorPool {
public:
    Speech::CopVoiceActor* Make(int voiceType, bool helicopter) override
    {
        return new Speech::CopVoiceActor(queues, context, voiceType, helicopter);
    }
    void Destroy(Speech::CopVoiceActor* actor) override { delete actor; }
    Speech::SpeechEventQueues queues;
    Speech::VoiceLineContext context;
};

Speech::RadioWorld MakeWorld()
{
    Speech::RadioWorld w;
    Speech::RadioPursuit p;
    p.id = 1;
    p.strategyId = 7;
    p.strategyRunning = true;
    p.levelValue = 3.0f;
    p.hasRoadBlock = true;
    w.pursuits.push_back(p);
    for (uint32_t i = 0; i < 9; ++i) {
        Speech::RadioCopVehicle c;
        c.vehicle = 100 + i;
        c.model = "cop_car_ptn_01";
        c.engaged = true;
        // Entries 0, 3 and 6 get full sight; the other six fall under the 0.05 limit that the
        // plain loop tests.
        c.sight = i % 3 == 0 ? 1.0f : 0.0f;
        c.visible = true;
        // x runs from -40 to 48 and changes sign between i = 3 (-7) and i = 4 (4).
        c.position[0] = -40.0f + 11.0f * float(i);
        c.position[1] = float(i % 4) * 3.0f;
        c.renderDistance = 20.0f + 5.0f * float(i);
        c.speedMps = 30.0f + float(i);
        c.roadId = 10 + int(i);
        c.helicopter = i == 8;
        w.cops.push_back(c);
    }
    w.roadBlock.exists = true;
    w.roadBlock.id = 9;
    w.roadBlock.position[0] = 120.0f;
    w.roadBlock.vehicleCount = 3;
    // These are the ids of entries 4 and 5 above, so the two cars are in the cop list as well.
    w.roadBlock.vehicles = {104, 105};
    w.player.exists = true;
    w.player.speedMps = 35.0f;
    // The road of entry 2 (10 + 2); no other cop shares it.
    w.player.roadId = 12;
    w.player.travelCode = 4;
    w.player.heat = 2.5f;
    return w;
}

void BM_SpeechRadioTask(benchmark::State& state)
{
    CountingRadio radio;
    HeapPool pool;
    Speech::VoiceLineContext context;
    Speech::SpeechEventQueues queues;
    Speech::RadioVoice dispatcher(queues, context, Speech::kVoiceTypeDispatcher);
    Speech::SpeechTuning tuning;
    Speech::PursuitRadio sound(radio, pool, dispatcher, tuning);
    Speech::RadioWorld world = MakeWorld();
    // The clock goes from 40000 to 60000 here, and the timed loop carries on from that state, so
    // the start-up work stays out of the figure.
    for (int i = 0; i < 50; ++i) { // voices given, the opening under way
        radio.now += 400;
        sound.RunSpeechTask(world);
    }
    for (auto _ : state) {
        radio.now += 400;
        sound.RunSpeechTask(world);
        // The clock over 400 numbers the tasks, so every third one also runs the road block task:
        // the first timed task is 151, and 153 is the first to do so.
        if ((radio.now / 400) % 3 == 0)
            sound.RunRoadBlockTask(world);
        benchmark::DoNotOptimize(radio.lines);
    }
}
BENCHMARK(BM_SpeechRadioTask);

void BM_PlainCopMeasurements(benchmark::State& state)
{
    Speech::RadioWorld world = MakeWorld();
    for (auto _ : state) {
        int contact = 0, engaged = 0, front = 0;
        float nearest = 65535.0f;
        for (const Speech::RadioCopVehicle& c : world.cops) {
            float d2 = 0.0f, dot = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float d = c.position[i] - world.player.position[i];
                d2 += d * d;
                // Only the sign of the sum is used, so it needs no division by the distance.
                dot += d * world.player.forward[i];
            }
            const float dist = std::sqrt(d2);
            contact += c.engaged && c.sight < 0.05f ? 1 : 0;
            engaged += c.engaged ? 1 : 0;
            front += dot > 0.0f ? 1 : 0;
            nearest = dist < nearest ? dist : nearest;
        }
        // Handing over the results keeps the compiler from dropping the loop as unused work.
        benchmark::DoNotOptimize(contact + engaged + front);
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(BM_PlainCopMeasurements);

} // namespace
