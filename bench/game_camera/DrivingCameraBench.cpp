// One driving camera following a car along a generated winding road over rolling ground, with
// three other cars alongside and a wall beside the road: the point of view's settings, all nine
// behaviours (the look-ahead following the road), the vibration profile and both collision
// corrections run every frame. The figure is microseconds per frame (frame_us). No peer program
// does this: the peer is the 1/60 s frame itself (tick_us), so the ratio is the share of a frame
// one driving camera takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "demo/DemoCamera.h"
#include "game/camera/driving/CameraBehaviour.h"
#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/driving/DrivingCameraMover.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/render/device/views/eRenderViews.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

namespace {

// Centre line of the road: y is a function of x alone. Its slope, 25 * 0.004 * cos(0.004x), is
// written out by hand in BenchRoadNav::Direction and again in the benchmark loop, so a change to
// these constants has to be made in all three places.
float BenchRoadY(float x)
{
    return 25.0f * std::sin(x * 0.004f);
}

// Ground height z at a point, within 2.5 either way. Only p.x and p.y are read, so callers may
// pass any z. The road, the height probe and the car all use it and therefore agree.
float BenchGround(const bVector3& p)
{
    return 2.0f * std::sin(p.x * 0.03f) + 0.5f * std::cos(p.y * 0.05f);
}

class BenchRoadNav final : public DriveCamRoadNav {
public:
    void Place(const bVector3& position, const bVector3& heading) override
    {
        mX = position.x;
        // A heading with no x component counts as driving towards growing x.
        mSign = heading.x >= 0.0f ? 1.0f : -1.0f;
        mOn = true;
    }
    // The distance is added to x, not measured along the curve. The slope never exceeds 0.1, so a
    // step of 10 covers at most about 10.05 of road.
    void Advance(float distance) override { mX += distance * mSign; }
    bool OnRoad() const override { return mOn; }
    bool AtDeadEnd() const override { return false; }
    bVector3 Position() const override { return bVector3{mX, BenchRoadY(mX), BenchGround({mX, BenchRoadY(mX), 0.0f})}; }
    bVector3 Direction() const override
    {
        const float slope = 25.0f * 0.004f * std::cos(mX * 0.004f);
        const float n = 1.0f / std::sqrt(1.0f + slope * slope);
        return bVector3{n * mSign, slope * n * mSign, 0.0f};
    }

private:
    float mX = 0.0f, mSign = 1.0f;
    bool mOn = false;
};

class BenchDriveWorld final : public DriveCamWorld {
public:
    // The wall is treated as a flat plane of constant y, 9 units to the left of the road at the
    // segment's start. The road's bend along the segment is ignored.
    bool CastSegment(int, uint32_t, const bVector3& from, const bVector3& to, DriveCamHit* hit) override
    {
        const float wall = BenchRoadY(from.x) + 9.0f;
        // The product is negative only when the ends lie on opposite sides of the wall, so an end
        // exactly on it is a miss. Passing this test also means to.y differs from from.y, which
        // keeps the division below from being by zero. With ends 3 short of and 1 beyond the wall,
        // t is 0.75.
        if ((from.y - wall) * (to.y - wall) >= 0.0f)
            return false;
        const float t = (wall - from.y) / (to.y - from.y);
        hit->point = from + (to - from) * t;
        hit->normal = bVector3{0.0f, -1.0f, 0.0f};
        return true;
    }
    bool GroundFaceHeight(const bVector3& probe, float* height) override
    {
        *height = BenchGround(probe);
        return true;
    }
    DriveCamRoadNav* NewRoadNav() override { return new BenchRoadNav(); }
    int ObstacleCount() override { return int(obstacles.size()); }
    // The index must be below ObstacleCount(), as it is used directly as the subscript.
    bool GetObstacle(int index, DriveCamObstacle* out) override
    {
        *out = obstacles[size_t(index)];
        return true;
    }
    uint32_t FrameClock() override { return clock; }
    std::vector<DriveCamObstacle> obstacles;
    uint32_t clock = 0;
};

std::vector<uint8_t> BenchCameraPack()
{
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = {
        {"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {"Curve", nrtools::VaultWriter::kStoredCurveSize}};
    for (const auto& t : nrtools::DemoCameraTypes())
        types.push_back(t);
    w.AddDatabase(32, 64, types);
    nrtools::AddDemoCameraClasses(w, nrtools::DemoCameraData());
    nrtools::VaultClass visuals;
    visuals.key = DriveCamKeys::kCarVisualsClass;
    visuals.collectionSlots = 2;
    w.AddClass(visuals);
    nrtools::VaultCollection car;
    // The mover is constructed with this same key; the two strings must match for it to find these
    // point of view nodes.
    car.key = Attrib::StringToKey("bench_car");
    car.classKey = DriveCamKeys::kCarVisualsClass;
    nrtools::AddDemoCarVisualsPovNodes(w, car.nodes);
    w.AddCollection(car);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

void BM_DrivingCameraOnAWindingRoad(benchmark::State& state)
{
    RenderViews::ResetForTests();
    // The library may call this function several times with different iteration counts, so each
    // call starts by clearing the views and vault and ends the same way.
    attribtest::UnloadDbVault();
    std::vector<uint8_t> pack = BenchCameraPack();
    if (Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) == nullptr) {
        state.SkipWithError(Attrib::GetLastVaultError());
        return;
    }
    BenchDriveWorld world;
    DriveCamWorld* previous = InstallDriveCamWorld(&world);
    CameraAnchor anchor;
    anchor.mWorldID = 41;
    anchor.mGrounded = true;
    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    int64_t frames = 0;
    {
        // The inner scope destroys the mover while the world, the tuning and the vault it works
        // with are still in place.
        DrivingCameraMover mover(1, &anchor, Attrib::StringToKey("bench_car"), 3, true);
        float x = 0.0f;
        for (auto _ : state) {
            // Speed swings between 25 and 45. The modulo keeps the sine's argument below 100, so
            // float precision does not fade in long runs.
            const float speed = 35.0f + 10.0f * std::sin(float(frames % 10000) * 0.01f);
            x += speed * dt;
            const float y = BenchRoadY(x);
            const float slope = 25.0f * 0.004f * std::cos(x * 0.004f);
            const float n = 1.0f / std::sqrt(1.0f + slope * slope);
            const bVector3 forward{n, slope * n, 0.0f}, left{-slope * n, n, 0.0f};
            anchor.mOrientation[0] = bVector4{forward.x, forward.y, 0.0f, 0.0f};
            anchor.mOrientation[1] = bVector4{left.x, left.y, 0.0f, 0.0f};
            anchor.mOrientation[2] = bVector4{0.0f, 0.0f, 1.0f, 0.0f};
            anchor.mPosition = bVector3{x, y, BenchGround({x, y, 0.0f}) + 0.6f};
            anchor.mVelocity = forward * speed;
            anchor.mSpeed = speed;
            anchor.mAcceleration = bVector3{std::sin(x * 0.1f), std::cos(x * 0.07f), 0.0f};
            // Nitrous runs for the first 120 of every 600 frames, 2 s in 10 s, and a gear change
            // is flagged for one frame every 4 s.
            anchor.mNitrous = (frames % 600) < 120;
            anchor.mNitrousAmount = 1.0f;
            anchor.mGearChanged = frames % 240 == 0;
            world.clock += 67;
            world.obstacles.clear();
            for (float ahead : {12.0f, -7.0f, 25.0f}) {
                DriveCamObstacle o;
                o.matrix = anchor.mOrientation;
                // The cars at 12 and 25 ahead sit 3.5 to the left; the one 7 behind is straight in
                // line. Positions are rebuilt from the anchor each frame, so the cars hold station
                // although their reported velocity is 5 lower.
                const bVector3 at = anchor.mPosition + forward * ahead + left * (ahead > 0.0f ? 3.5f : 0.0f);
                o.matrix[3] = bVector4{at.x, at.y, at.z, 1.0f};
                o.velocity = forward * (speed - 5.0f);
                o.halfExtents = bVector3{1.0f, 0.7f, 2.2f};
                world.obstacles.push_back(o);
            }
            // Timing starts after the scene is set up, so frame_us covers the mover's update
            // alone, unlike the library's own time per iteration.
            const auto t0 = std::chrono::steady_clock::now();
            mover.Update(dt);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++frames;
            benchmark::DoNotOptimize(mover.GetLastMatrix());
        }
    }
    state.counters["frame_us"] = frames > 0 ? seconds * 1e6 / double(frames) : 0.0;
    state.counters["tick_us"] = 1e6 / 60.0;
    // The world is a local object, so the previous one must be put back before this function
    // returns.
    InstallDriveCamWorld(previous);
    DCReleaseTuning();
    attribtest::UnloadDbVault();
    RenderViews::ResetForTests();
}
BENCHMARK(BM_DrivingCameraOnAWindingRoad);

} // namespace

BENCHMARK_MAIN();
