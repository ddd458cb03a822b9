// One sound frame of the police sirens with six police cars: the siren manager's choice of cars
// and its pattern counts, each controller's distance, speed and mixer inputs, the siren state
// machine's tick, and each sound object's distance fade and parameter words. No outside peer
// exists: the peer measures the same six distances and speeds and runs a plain two-pattern switch.
#include "game/audio/CarSoundConn.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/siren/Siren.h"
#include "game/audio/siren/SirenLogic.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class BenchSirenData final : public Sound::SirenData {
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

void BM_SirenFrameSixCops(benchmark::State& state)
{
    ReloadSoundTypes();
    BenchSirenData data;
    Sound::SirenData* previous = Sound::SetSirenData(&data);
    std::vector<std::unique_ptr<QvX_CarState>> cars;
    for (uint32_t i = 0; i < 6; ++i) {
        cars.push_back(std::make_unique<QvX_CarState>(nullptr, 2, 100 + i, 100 + i));
        QvX_CarState& c = *cars.back();
        c.Serviced = true;
        c.Health = 1.0f;
        c.StatusFlags = 1;
        c.Transform.v3.x = 10.0f + 40.0f * float(i);
        c.Velocity = bVector3{20.0f + float(i), 0.0f, 0.0f};
    }
    std::unique_ptr<CSTATEMGR_Base> manager(SirenSound::CreateManager());
    manager->Init(7);
    manager->Start(0);
    float t = 0.0f;
    for (auto _ : state) {
        // The cars speed up and slow down so the patterns keep changing.
        t += 1.0f / 60.0f;
        for (size_t i = 0; i < cars.size(); ++i)
            cars[i]->Velocity.x = 18.0f + 6.0f * std::sin(t + float(i));
        manager->Update(1.0f / 60.0f);
        manager->ProcessStates();
        benchmark::DoNotOptimize(static_cast<CSTATEMGR_Siren*>(manager.get())->WailCount);
    }
    manager.reset();
    cars.clear();
    Sound::SetSirenData(previous);
}
BENCHMARK(BM_SirenFrameSixCops);

void BM_PlainSirenSwitch(benchmark::State& state)
{
    struct Car {
        float x, vx;
        int pattern;
    } cars[6];
    for (int i = 0; i < 6; ++i)
        cars[i] = Car{10.0f + 40.0f * float(i), 20.0f, 1};
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        for (int i = 0; i < 6; ++i) {
            Car& c = cars[i];
            c.vx = 18.0f + 6.0f * std::sin(t + float(i));
            const float distance = std::sqrt(c.x * c.x);
            const float mph = std::fabs(c.vx) * 2.236989974975586f;
            c.pattern = distance > 400.0f ? 1 : mph < 40.0f ? 3 : 2;
        }
        benchmark::DoNotOptimize(cars);
    }
}
BENCHMARK(BM_PlainSirenSwitch);

} // namespace
