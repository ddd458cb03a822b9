// The camera frame: two camera directors (player one with its driving camera and rear-view
// mirror, player two split screen) deciding, updating their actions and anchors, and the movers
// of four views writing their cameras (the fourth view carries a stand-alone mover), with a cop
// request, an opponent request and a crash shot cycling through so the directors also switch
// actions (the cop cut, the roadside shot and the mirror run their own movers). The figure is microseconds per frame (frame_us). No peer program does this: the peer
// is the 1/60 s frame itself (tick_us), so the ratio is the share of a frame the cameras take.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>

#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/camera/spine/CameraServices.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/views/eRenderViews.h"

namespace {

class BenchCameraServices : public CameraAI::IServices {
public:
    bool FindPlayerForView(int view, CameraAI::ViewPlayer* out) override
    {
        if (view != 1 && view != 2)
            return false;
        *out = CameraAI::ViewPlayer{true, 0x100u + uint32_t(view), 40u + uint32_t(view)};
        return true;
    }
    bool GetBody(uint32_t worldId, CameraAI::BodyState* out) override
    {
        auto it = bodies.find(worldId);
        if (it == bodies.end())
            return false;
        *out = it->second;
        return true;
    }
    uint32_t WorldIdOf(IVehicle* vehicle) override { return vehicle != nullptr ? 77u : 0u; }
    void Place(uint32_t worldId, float x, float y)
    {
        CameraAI::BodyState& b = bodies[worldId];
        bIdentityMatrix(&b.matrix);
        b.matrix.At(3, 0) = x;
        b.matrix.At(3, 1) = y;
        b.velocity = bVector3{30.0f, 0.0f, 0.0f};
    }
    std::map<uint32_t, CameraAI::BodyState> bodies;
};

void BM_TwoDirectorsFourViews(benchmark::State& state)
{
    BenchCameraServices services;
    CameraAI::IServices* previous = CameraAI::InstallServices(&services);
    RenderViews::ResetForTests();
    int opponentTag = 0;
    IVehicle* opponent = reinterpret_cast<IVehicle*>(&opponentTag);
    // The cop drives beside the opponent's body, close enough for the cop cut to show it.
    int copTag = 0;
    IVehicle* cop = reinterpret_cast<IVehicle*>(&copTag);
    CameraMoverRequest extra;
    extra.view = EVIEW_SNAP;
    extra.kind = CameraMover::kShowcase;
    CameraMover* fourth = MakeCameraMover(extra);
    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        const float t = float(frames % 100000) * dt;
        services.Place(41, t * 30.0f, std::sin(t) * 10.0f);
        services.Place(42, t * 28.0f, 12.0f + std::cos(t) * 5.0f);
        services.Place(77, t * 29.0f + 20.0f, -4.0f);
        if (CameraAI::Director* d = CameraAI::Director::FindByView(1)) {
            const int64_t phase = frames % 600;
            if (phase == 10)
                d->TrackCop(cop);
            else if (phase == 250)
                d->TrackOpponent(opponent, 2.0f);
            else if (phase == 450)
                d->TrackCarAfterCrash(1.5f);
        }
        const auto t0 = std::chrono::steady_clock::now();
        CameraAI::Director::UpdateAll(dt);
        CameraAI::UpdateMovers(dt);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
        benchmark::DoNotOptimize(GetViewCamera(1)->current.position.x);
    }
    state.counters["frame_us"] = frames > 0 ? seconds * 1e6 / double(frames) : 0.0;
    state.counters["tick_us"] = 1e6 / 60.0;
    delete fourth;
    CameraAI::Director::DeleteAll();
    CameraAI::InstallServices(previous);
    RenderViews::ResetForTests();
}
BENCHMARK(BM_TwoDirectorsFourViews);

} // namespace

BENCHMARK_MAIN();
