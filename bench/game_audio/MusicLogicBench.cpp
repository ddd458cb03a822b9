// One frame of the music logic: the tick of a pursuit intensity state whose rules end in a move,
// with the move's exit and entry steps and the posted music event. No outside peer exists: the
// peer is a plain switch over the same states and inputs that stores the event it would post.
#include "game/audio/music/MusicLogic.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

class NullOwner final : public Sound::IMusicRequests {
public:
    void PostMusicEvent(uint32_t id) override { last = id; }
    void RequestMap(int map) override { lastMap = map; }
    void SetPathValue(const char*, int value) override { lastValue = value; }
    int PickSong(int) override { return 1; }
    uint32_t GetRaceSongEvent(int index) override { return uint32_t(index); }
    uint32_t PendingMusicEvent() const override { return last; }
    uint32_t last = 0;
    int lastMap = 0, lastValue = 0;
};

void BM_MusicLogicTick(benchmark::State& state)
{
    Sound::MusicFlags().Store(0);
    Sound::MusicInputs in;
    in.speechActivity = true;
    in.pursuitSubState = 0;
    in.activeMap = 1;
    in.playerCarKnown = true;
    in.playerTopSpeed = 100.0f;
    NullOwner owner;
    Sound::MusicLogic logic(owner, in);
    logic.Enter(&Sound::MusicLogic::Normal);
    bool fast = false;
    for (auto _ : state) {
        in.clock += 133;
        // Alternates between Outrun (fast) and High (re-engaged) every frame.
        fast = !fast;
        in.smoothedSpeed = fast ? 80.0f : 10.0f;
        in.pursuitSubState = fast ? 1 : 0;
        logic.Update();
        benchmark::DoNotOptimize(owner.last);
    }
}
BENCHMARK(BM_MusicLogicTick);

void BM_PlainMusicSwitch(benchmark::State& state)
{
    int current = 0;
    uint32_t posted = 0;
    bool fast = false;
    float smoothed = 0.0f;
    for (auto _ : state) {
        fast = !fast;
        smoothed = fast ? 80.0f : 10.0f;
        benchmark::DoNotOptimize(smoothed);
        switch (current) {
        case 0:
            if (smoothed > 50.0f) {
                current = 1;
                posted = 0x0263C95F;
            }
            break;
        case 1:
            if (!fast) {
                current = 0;
                posted = 0x0257A9C4;
            }
            break;
        default: break;
        }
        benchmark::DoNotOptimize(posted);
    }
}
BENCHMARK(BM_PlainMusicSwitch);

} // namespace
