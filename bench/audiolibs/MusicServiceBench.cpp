// The music library's service passes: four maps of two tracks each, every track playing with
// a volume fade running, and 16 active events (four per map) waiting on a timer, so every pass
// walks the whole active lists. The task pass (events, schedules, graph) is measured against
// the timer pass (fades and schedules only); there is no outside peer. Time per pass in µs.
#include "formats/music/MusicMapWriter.h"
#include "host/Clock.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamImp.h"
#include "packages/qv/CoreAllocator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class IdlePlayer final : public raru::PathStreamImp {
public:
    int Play(int, uint32_t, int, int, uint32_t) override { return 1; }
    int Pause(int) override { return 0; }
    int Stop() override { return 0; }
    int SetGain(float) override { return 0; }
    int GetVolume() override { return volume; }
    int SetVolume(int v) override { volume = v; return 0; }
    int GetSendLevel() override { return 0; }
    int SetSend(int, int) override { return 0; }
    int SetOutputLevel(int) override { return 0; }
    int GetRate() override { return 4096; }
    int SetRate(int) override { return 0; }
    int GetTimeScale() override { return 4096; }
    int SetTimeScale(int) override { return PATH_BADARG; }
    void SetName(const char*) override {}
    void SetPath(const char*) override {}
    void SetTrackRecord(const uint8_t*) override {}
    void SetHeaderBuffer(void*, int32_t) override {}
    void TakeHeaderBuffer(void** b, int32_t* s, int) override { *b = nullptr; *s = 0; }
    void RefreshTiming() override {}
    void MarkTimingDirty() override {}
    int GetStatus(int32_t* out) override { std::fill(out, out + 16, 0); return 1; }
    bool AcceptsSegment() override { return accept; }
    int32_t QueuedMs() override { return 60000; }
    int LoadStream(int, bool) override { return PATH_EXISTS; }
    int volume = 127;
    bool accept = true; // until the first segment is queued
};

struct Setup {
    std::vector<std::vector<uint8_t>> images;
    std::vector<std::unique_ptr<IdlePlayer>> players;

    Setup()
    {
        host::UseManualClock(1000000000ull);
        PATH_setallocator(&Qv::Allocator::MallocCoreAllocator::Instance(), 0);
        for (uint8_t g = 0; g < 4; ++g) {
            nrtools::MusicMapSpec spec;
            spec.group = g;
            spec.tracks = {{0, 0, 64, {}}, {1, 0, 64, {}}};
            spec.segments = {{0, 60000}, {100, 60000}};
            nrtools::MusicNodeSpec a;
            a.type = 1;
            a.referenceIndex = 0;
            a.branches = {{0, 127, 0}};
            nrtools::MusicNodeSpec b = a;
            b.type = 2;
            b.trackSlot = 1;
            b.referenceIndex = 1;
            b.branches = {{0, 127, 1}};
            spec.nodes = {a, b};
            nrtools::MusicActionSpec wait;
            wait.target = 0x0F000001;
            wait.opcode = 2;
            wait.operand = 30000; // a wait that outlasts the run
            spec.events = {{1, 0, 0, false, {wait}}};
            images.push_back(nrtools::WriteMusicMap(spec));
        }
        for (uint8_t g = 0; g < 4; ++g) {
            PATH_addmapfile(images[g].data(), images[g].size());
            for (uint32_t t = 0; t < 2; ++t) {
                const uint32_t id = (0x10000000u | (0x1000000u << g)) | (1u << t);
                PATH_createstreamtrack(id, "music.mus", 2500);
                players.push_back(std::make_unique<IdlePlayer>());
                PATH_attachstreamimp(id, players.back().get());
                PATH_jump(id, int(t));
            }
            for (int e = 0; e < 4; ++e)
                PATH_event(0x10000000u | (0x1000000u << g), (0x1000000u << g) | 1);
        }
        raru::ServiceTaskTurn();
        for (auto& p : players)
            p->accept = false;
    }
    ~Setup()
    {
        for (uint8_t g = 0; g < 4; ++g)
            for (uint32_t t = 0; t < 2; ++t)
                PATH_detachstreamimp((0x10000000u | (0x1000000u << g)) | (1u << t));
        PATH_shutdown();
        host::SetClockSource(nullptr);
    }
    // Restarts a long volume fade on every track so the passes always have one to apply.
    void Fades()
    {
        raru::PathLock("bench");
        for (raru::PathMapState* map : raru::State().maps)
            for (raru::PathTrack* t : map->tracks)
                if (t) {
                    raru::State().current = map;
                    raru::StartFade(t, raru::kFadeVolume, -1, 0, 1000000, 1);
                }
        raru::PathUnlock();
    }
};

void BM_MusicTaskPass(benchmark::State& state)
{
    Setup setup;
    setup.Fades();
    for (auto _ : state) {
        host::AdvanceManualClock(1000); // 1 µs: the waits never run out
        benchmark::DoNotOptimize(raru::ServiceTaskTurn());
    }
    int events = 0;
    for (raru::PathMapState* map : raru::State().maps)
        events += map->activeCount;
    state.counters["events"] = events;
}
BENCHMARK(BM_MusicTaskPass)->Unit(benchmark::kMicrosecond);

void BM_MusicTimerPass(benchmark::State& state)
{
    Setup setup;
    setup.Fades();
    for (auto _ : state) {
        host::AdvanceManualClock(1000); // 1 µs: the waits never run out
        PATHI_servicetimer();
    }
}
BENCHMARK(BM_MusicTimerPass)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
