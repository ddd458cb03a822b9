// One frame of the whole sound system, `QvXSound::Update`, on the headless audio core: the asset
// manager, the listeners, the audio-core wrapper, the nine state managers with the main state's
// controllers and objects (master volume, game state and flow, the music logic and player with no
// map configured, moments, reverb, ambience), six police cars whose sirens the siren manager
// chooses and plays, the dynamic mixer and every manager's state processing. The player's, the AI
// and the traffic cars' engine and tyre sounds are not in it: their car states come from the
// simulation's car sound connections. No outside peer exists: the peer runs the same six cars'
// distance and pattern choice and a fixed list of per-frame parameter writes.
#include "game/audio/AudioAssetManager.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/siren/Siren.h"
#include "game/audio/siren/SirenLogic.h"
#include "host/SoundOutput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The sirens' tuning as the game's siren records give it (no attribute database here).
class SoundBenchSirenData final : public Sound::SirenData {
public:
    bool DefaultRecord(Sound::SirenRecord* out) override
    {
        out->closeStartDistance = 30.0f;
        out->audibleDistance = 400.0f;
        out->wailSpeed = 40.0f;
        out->wailMinTime = out->yelpMinTime = 2.0f;
        out->wailMaxTime = out->yelpMaxTime = 6.0f;
        out->fadeNearDistance = 20.0f;
        out->fadeFarDistance = 300.0f;
        out->maxWailing = out->maxYelping = 6;
        out->maxPriority = 1;
        return true;
    }
    int SequenceCount(uint32_t) override { return 1; }
    bool Sequence(uint32_t, int, Sound::SirenRecord* record, std::vector<Sound::SirenStep>* steps) override
    {
        DefaultRecord(record);
        *steps = {{3, 0.5f}, {2, 0.5f}};
        return true;
    }
};

host::SoundDevice* BenchSoundDevice() { return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions()); }

// The sound system and the six police cars, made once for every run of the benchmark and kept
// to the end of the program (as the game keeps its sound system).
struct BenchSoundWorld {
    QvXSound* sound = nullptr;
    std::vector<std::unique_ptr<QvX_CarState>> cops;
    SoundBenchSirenData sirens;
    BenchSoundWorld()
    {
        Sound::SetSirenData(&sirens);
        host::SetSoundDeviceFactory(&BenchSoundDevice);
        ReloadSoundTypes();
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        QvXUlmtManager::CreateInstance();
        QvXSound::CreateInstance();
        sound = QvXSound::Get();
        if (sound == nullptr || sound->GetWrapper() == nullptr) {
            sound = nullptr;
            return;
        }
        sound->gameMode = 7;
        sound->StartStateManagers();
        for (uint32_t i = 0; i < 6; ++i) {
            cops.push_back(std::make_unique<QvX_CarState>(nullptr, 2, 200 + i, 200 + i));
            QvX_CarState& c = *cops.back();
            c.Serviced = true;
            c.Health = 1.0f;
            c.StatusFlags = 1;
            c.Transform.v3.x = 10.0f + 40.0f * float(i);
            c.Velocity = bVector3{20.0f + float(i), 0.0f, 0.0f};
        }
    }
};

void BM_SoundUpdateWholeSystem(benchmark::State& state)
{
    static BenchSoundWorld* world = new BenchSoundWorld();
    if (world->sound == nullptr) {
        state.SkipWithError("no sound system");
        return;
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        for (size_t i = 0; i < world->cops.size(); ++i)
            world->cops[i]->Velocity.x = 18.0f + 6.0f * std::sin(t + float(i));
        benchmark::DoNotOptimize(world->sound->Update(1.0f / 60.0f));
    }
    state.counters["siren_frames"] = double(SirenSound::FramesSounding());
    state.counters["frames_run"] = double(world->sound->updatesRun);
}
BENCHMARK(BM_SoundUpdateWholeSystem);

// The peer: the six cars' distances, speeds and pattern choice, and a fixed list of parameter
// words written per frame for the objects the sound frame runs.
void BM_PlainSoundFrame(benchmark::State& state)
{
    struct Car {
        float x, vx;
        int pattern;
    } cars[6];
    for (int i = 0; i < 6; ++i)
        cars[i] = Car{10.0f + 40.0f * float(i), 20.0f, 1};
    float params[64] = {};
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        for (int i = 0; i < 6; ++i) {
            Car& c = cars[i];
            c.vx = 18.0f + 6.0f * std::sin(t + float(i));
            const float distance = std::fabs(c.x);
            c.pattern = distance > 400.0f ? 1 : std::fabs(c.vx) * 2.237f < 40.0f ? 3 : 2;
        }
        for (int w = 0; w < 64; ++w)
            params[w] = params[w] * 0.9f + float(cars[w % 6].pattern) * 0.1f;
        benchmark::DoNotOptimize(params);
    }
}
BENCHMARK(BM_PlainSoundFrame);

} // namespace
