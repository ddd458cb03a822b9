// The pursuit run's camera shots: the cop cut on the helicopter once it flies within its range of
// the car, and on a car of a road block standing ahead of the car within its range and angle; the
// road block's cars that stand at it are offered in turn until the camera takes one (a car of the
// block that has driven off is not), and a refused shot is not asked again within the same second.
#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/shell/PursuitRun.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

// A vehicle with no parts: the run hands it on to the camera and asks it for its tyres, which it
// has none of.
class ShotRunCar final : public UCOM::Object, public IVehicle {
public:
    ShotRunCar() : IVehicle(this) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    bVector3 GetPosition() const override { return at; }
    bVector3 at{0.0f, 0.0f, 0.0f};
};

struct ShotRunVehicles {
    ShotRunCar cars[8];
    IVehicle* operator[](int i) { return &cars[i]; }
};

class ShotRunAI final : public IAISystem {
public:
    bool GetPlayerPursuit(PursuitReport* out) override
    {
        *out = report;
        return true;
    }
    PursuitReport report;
};

class ShotRunCameras final : public ICameras {
public:
    bool TryCopCamOn(IVehicle* vehicle, IVehicle* target) override
    {
        asked.emplace_back(vehicle, target);
        return accepted.count(target) != 0;
    }
    std::vector<std::pair<IVehicle*, IVehicle*>> asked;
    std::set<IVehicle*> accepted;
};

class ShotRunStatus final : public IGameStatus {
public:
    bool IsRoaming() const override { return true; }
};

class ShotRunGameplay final : public IGameplay {
public:
    IGameStatus* GameStatus() override { return &status; }
    ShotRunStatus status;
};

struct ShotRunFixture {
    ShotRunVehicles vehicles;
    ShotRunAI ai;
    ShotRunCameras cameras;
    ShotRunGameplay gameplay;
    ScopedSeam<IAISystem> aiSeam{&ai};
    ScopedSeam<ICameras> cameraSeam{&cameras};
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    ShotRunFixture()
    {
        PursuitRun::Request("escape");
        ai.report.suspect = vehicles[0];
        ai.report.suspectAt = bVector3{0.0f, 0.0f, 0.0f};
    }
    ~ShotRunFixture() { PursuitRun::Reset(); }
    // Two frames with the car driving along +x from the origin.
    void Drive()
    {
        ai.report.suspectAt = bVector3{-0.5f, 0.0f, 0.0f};
        PursuitRun::Update();
        ai.report.suspectAt = bVector3{0.0f, 0.0f, 0.0f};
        PursuitRun::Update();
    }
};

// A point at `distance` from the origin, `degrees` to the left of +x.
bVector3 ShotRunAt(float distance, float degrees)
{
    const float a = degrees * 3.14159265f / 180.0f;
    return bVector3{distance * std::cos(a), 0.0f, distance * std::sin(a)};
}

} // namespace

TEST(PursuitRunShot, TheHelicopterCutIsAskedForWithinItsRange)
{
    for (const float distance : {PursuitRun::kHelicopterShotRange - 5.0f, PursuitRun::kHelicopterShotRange + 5.0f}) {
        ShotRunFixture f;
        f.ai.report.helicopters = 1;
        f.ai.report.helicopterSeen = true;
        f.ai.report.helicopter = f.vehicles[1];
        // High above the car: only the distance along the ground counts.
        f.ai.report.helicopterAt = ShotRunAt(distance, 120.0f);
        f.ai.report.helicopterAt.y = 40.0f;
        f.cameras.accepted.insert(f.vehicles[1]);
        f.Drive();
        const bool inRange = distance < PursuitRun::kHelicopterShotRange;
        ASSERT_EQ(f.cameras.asked.size(), inRange ? 1u : 0u) << distance;
        if (inRange) {
            EXPECT_EQ(f.cameras.asked[0].first, f.vehicles[0]);
            EXPECT_EQ(f.cameras.asked[0].second, f.vehicles[1]);
        }
        EXPECT_EQ(PursuitRun::GetOutcome().helicopterShot, inRange) << distance;
    }
}

TEST(PursuitRunShot, TheRoadBlockCutWantsABlockAheadInRangeAndTakesTheFirstCarTheCameraSees)
{
    const float range = PursuitRun::kRoadBlockShotRange, angle = PursuitRun::kRoadBlockShotAngle;
    struct ShotCase {
        const char* what;
        float distance, degrees;
        bool asked;
    } cases[] = {
        {"ahead, in range", range - 10.0f, angle - 10.0f, true},
        {"ahead, too far", range + 10.0f, 0.0f, false},
        {"to the side", range - 10.0f, angle + 10.0f, false},
        {"behind", range - 10.0f, 180.0f, false},
    };
    for (const ShotCase& c : cases) {
        ShotRunFixture f;
        f.ai.report.roadBlocks = 1;
        f.ai.report.roadBlockAt = ShotRunAt(c.distance, c.degrees);
        // The block's first car has driven off after the car; the others stand across the road.
        f.ai.report.roadBlockCar[0] = f.vehicles[5];
        f.vehicles.cars[5].at = f.ai.report.roadBlockAt + bVector3{40.0f, 0.0f, 0.0f};
        f.cameras.accepted.insert(f.vehicles[5]);
        for (int i = 0; i < 3; ++i) {
            f.ai.report.roadBlockCar[1 + i] = f.vehicles[2 + i];
            f.vehicles.cars[2 + i].at = f.ai.report.roadBlockAt + bVector3{0.0f, 0.0f, 4.0f * float(i - 1)};
        }
        f.cameras.accepted.insert(f.vehicles[3]); // the first car standing hidden from the camera
        f.Drive();
        if (!c.asked) {
            EXPECT_TRUE(f.cameras.asked.empty()) << c.what;
            EXPECT_FALSE(PursuitRun::GetOutcome().roadBlockShot) << c.what;
            continue;
        }
        ASSERT_EQ(f.cameras.asked.size(), 2u) << c.what;
        EXPECT_EQ(f.cameras.asked[0].second, f.vehicles[2]);
        EXPECT_EQ(f.cameras.asked[1].second, f.vehicles[3]);
        EXPECT_TRUE(PursuitRun::GetOutcome().roadBlockShot);
        // Taken once: no further asks while the block stands.
        f.Drive();
        EXPECT_EQ(f.cameras.asked.size(), 2u);
    }
}

TEST(PursuitRunShot, ARefusedCutIsNotAskedAgainWithinTheSecond)
{
    ShotRunFixture f;
    f.ai.report.helicopters = 1;
    f.ai.report.helicopterSeen = true;
    f.ai.report.helicopter = f.vehicles[1];
    f.ai.report.helicopterAt = ShotRunAt(20.0f, 0.0f);
    f.Drive();
    f.Drive();
    EXPECT_EQ(f.cameras.asked.size(), 1u);
    EXPECT_FALSE(PursuitRun::GetOutcome().helicopterShot);
}
