#include "game/render/cars/ExtrapolatedCar.h"

#include "OnlineCarStandIns.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A car whose newest (and followed) state is at x = `x`, moving along x, at `time`.
void OnlineDriverSeed(ExtrapolatedCar& car, float time, float x)
{
    CarState& s = car.ring[0];
    s.Reset();
    s.time = time;
    s.position[0] = x;
    s.velocity[0] = 20.0f;
    s.blendProgress = 1.0f;
    car.newest = &s;
    car.readIndex = 0;
    car.writeIndex = 1;
}

TEST(OnlineDriver, TheMessageAgeChoosesTheGainsAndTheDelay)
{
    const struct {
        float age;
        bool racerHandle;
        float o;
        bool delayed;
    } cases[] = {
        {0.10f, true, 0.0f, false}, {0.18f, true, 0.0f, false}, {0.19f, false, 0.025f, false},
        {0.30f, true, 0.48f, true}, {0.38f, false, 0.5f, true},  {1.00f, true, 1.0f, true},
    };
    for (const auto& c : cases) {
        onlinestandin::World world;
        onlinestandin::Vehicle v;
        v.racerHandle = c.racerHandle;
        ExtrapolatedCar car;
        OnlineDriverSeed(car, 10.0f, 0.0f);
        car.Update(v, 1.0f / 60.0f, 10.0f + c.age, world);
        EXPECT_NEAR(car.blendFactor, c.o, 1e-4f) << c.age;
        EXPECT_NEAR(car.positionGain, 10.0f - 6.0f * c.o, 1e-3f) << c.age;
        EXPECT_NEAR(car.secondaryGain, 10.0f - 5.0f * c.o, 1e-3f) << c.age;
        EXPECT_EQ(car.displayDelay > 0.0f, c.delayed) << c.age;
    }
}

TEST(OnlineDriver, ACarFarFromItsStateSnapsAndCutsTheCameras)
{
    for (const float gap : {399.0f, 401.0f}) {
        onlinestandin::World world;
        onlinestandin::Vehicle v;
        v.controlMode = 1;
        v.body.position[0] = -gap;
        ExtrapolatedCar car;
        OnlineDriverSeed(car, 10.0f, 0.0f);
        car.Update(v, 0.0f, 10.0f, world);
        if (gap > 400.0f) {
            EXPECT_EQ(world.cameraCuts, std::vector<uint32_t>{77u});
            EXPECT_EQ(car.snapCount, 1u);
            EXPECT_NEAR(v.body.position[0], 0.0f, 1e-3f) << "placed on its state";
            EXPECT_EQ(v.damped, 1);
            EXPECT_EQ(car.lastSnapTime, 10.0f);
            for (const auto& h : car.history)
                EXPECT_EQ(h.time, -1.0f);
        } else {
            EXPECT_TRUE(world.cameraCuts.empty());
            EXPECT_EQ(car.snapCount, 0u);
        }
    }
}

TEST(OnlineDriver, NoStateYetDeactivatesAndAFinishedRacerBrakes)
{
    onlinestandin::World world;
    onlinestandin::Vehicle v;
    ExtrapolatedCar car;
    car.Update(v, 0.01f, 1.0f, world);
    EXPECT_EQ(v.deactivations, 1);
    EXPECT_FALSE(car.initialised);
    OnlineDriverSeed(car, 1.0f, 0.0f);
    v.finished = true;
    v.controls.control1 = 1.0f;
    car.Update(v, 0.01f, 1.0f, world);
    EXPECT_EQ(v.controls.control1, 0.0f);
    EXPECT_EQ(v.controls.control2, 1.0f);
    EXPECT_EQ(v.gear, 1);
}

TEST(OnlineDriver, ResetSwitchesARemoteDrivenVehicleAndEmptiesTheHistory)
{
    onlinestandin::Vehicle v;
    v.controlMode = 1;
    ExtrapolatedCar car;
    car.RecordHistory(v, 3.0f);
    car.changed = true;
    car.age = 0.5f;
    car.Reset(v);
    EXPECT_EQ(v.controlMode, 2);
    EXPECT_TRUE(car.changed) << "kept";
    EXPECT_EQ(car.age, ExtrapolatedCar::kNoAge);
    float p[3], q[4], vel[3], w[3];
    EXPECT_FALSE(car.LookupHistory(3.0f, p, q, vel, w));
}

TEST(OnlineDriver, ApplyingAStateLeavesAtMostFiftyDegreesOfError)
{
    onlinestandin::Vehicle v;
    v.controlMode = 1;
    ExtrapolatedCar car;
    CarState s;
    const float half = 0.5f * 90.0f * onlinequat::kPi / 180.0f;
    s.orientation[1] = std::sin(half), s.orientation[3] = std::cos(half);
    s.steering = 0.5f;
    s.gear = 4;
    s.ApplyToVehicle(v, 1.0f / 60.0f, 0, car);
    EXPECT_FLOAT_EQ(car.blendWeight, 0.125f) << "90 degrees off: the weight rises by its limit";
    float r[4], axis = 0.0f;
    EXPECT_NEAR(onlinequat::RelativeAngle(v.body.orientation, s.orientation, r, axis), 50.0f, 0.1f);
    EXPECT_EQ(v.controls.steering, 0.5f) << "the controls are applied";
    EXPECT_EQ(v.gear, 4);
    // A locally simulated vehicle takes the whole state and waits for a snap.
    onlinestandin::Vehicle local;
    local.controlMode = 2;
    ExtrapolatedCar other;
    CarState t;
    t.position[1] = 3.0f;
    other.correctionTime = 0.1f;
    t.ApplyToVehicle(local, 0.05f, 6, other);
    EXPECT_EQ(other.blendWeight, 1.0f);
    EXPECT_TRUE(other.snapPending);
    EXPECT_NEAR(local.body.velocity[1], 3.0f / 0.05f, 1e-3f) << "the height error as a vertical speed";
}

TEST(OnlineDriver, ACarWithoutItsOnlineRacerIsFollowedOnlyWhenRemoteDriven)
{
    const struct {
        int controlMode;
        bool onlineRacer;
        bool followed;
    } cases[] = {{2, false, false}, {1, false, true}, {2, true, true}};
    for (const auto& c : cases) {
        onlinestandin::World world;
        onlinestandin::Vehicle v;
        v.controlMode = c.controlMode;
        v.onlineRacer = c.onlineRacer;
        v.body.position[0] = -5.0f;
        ExtrapolatedCar car;
        OnlineDriverSeed(car, 10.0f, 0.0f);
        car.Update(v, 1.0f / 60.0f, 10.0f, world);
        EXPECT_EQ(car.initialised, c.followed) << c.controlMode << " " << c.onlineRacer;
        if (!c.followed) {
            EXPECT_EQ(v.body.position[0], -5.0f) << "the body is left where it is";
            EXPECT_EQ(v.body.velocity[0], 0.0f);
            EXPECT_EQ(v.deactivations, 0);
        }
    }
}

TEST(OnlineDriver, TheBodyTakesItsShareOfTheStatesSpeedAndHeightRate)
{
    // A remote-driven body at rest, its state moving along x, rising at 2 m/s and turning at
    // 2 rad/s. One update gives the body its share of the state's speed and height rate, on top of
    // the position and yaw corrections; the shares fall with the message age (o) and the speed's is
    // small for a slow car. The turn is no velocity to override: the yaw correction steers it.
    const struct {
        float speed;
        float age;
        float velocityShare;
        float heightShare;
    } cases[] = {
        {20.0f, 0.0f, 0.8f, 0.8f},
        {10.0f, 0.0f, 0.8f, 0.8f},
        {20.0f, 0.3f, 0.8f - 0.4f * 0.48f, 0.8f - 0.2f * 0.48f},
        {20.0f, 1.0f, 0.4f, 0.6f},
        {5.0f, 0.0f, 0.1f, 1.0f},
        {5.0f, 1.0f, 0.1f, 1.0f},
    };
    for (const auto& c : cases) {
        onlinestandin::World world;
        onlinestandin::Vehicle v;
        v.controlMode = 1;
        ExtrapolatedCar car;
        OnlineDriverSeed(car, 10.0f, 0.0f);
        car.ring[0].velocity[0] = c.speed;
        car.ring[0].velocity[1] = 2.0f;
        car.ring[0].angularVelocity[1] = 2.0f;
        car.Update(v, 1.0f / 60.0f, 10.0f + c.age, world);
        const float velocity = v.body.velocity[0] - car.positionCorrection[0];
        const float turn = v.body.angularVelocity[1] - car.rotationCorrection[1];
        EXPECT_NEAR(velocity, c.speed * c.velocityShare, 1e-3f) << c.speed << " " << c.age;
        EXPECT_NEAR(v.body.velocity[1], 2.0f * c.heightShare, 1e-3f) << c.speed << " " << c.age;
        // Beyond the yaw correction only the orientation blend of a car far off its heading (at most
        // 0.2 x 0.125 of the state's turn after one update) moves the body's turn rate.
        EXPECT_LE(std::fabs(turn), 0.2f * 0.125f * 2.0f + 1e-5f) << c.speed << " " << c.age;
    }
}

TEST(OnlineDriver, AStateNewerThanTheDisplayTimeGivesWayToTheReceivedStatesAroundIt)
{
    // Two states received at 10.0 (x = 0, 20 m/s) and 10.1 (x = 1, braked to a stop): the car
    // slowed between them. Shown at a time before the newer one, the pose is interpolated between
    // the two (never stepped back from the newer state by its own motion) and followed with gains
    // 10 (position), 20 (yaw) and 0.1 (velocity). Shown before both, nothing brackets the time and
    // the newer state is followed as it is, with a slow car's gains.
    const struct {
        float now;
        bool interpolated;
        float x;
        float positionGain;
        float velocity; // the state's velocity along x the body is pulled towards
        float velocityGain;
    } cases[] = {
        {10.05f, true, 0.5f, 10.0f, 10.0f, 0.1f},
        {10.025f, true, 0.25f, 10.0f, 15.0f, 0.1f},
        {9.95f, false, 1.0f, 15.0f, 0.0f, 0.1f},
    };
    for (const auto& c : cases) {
        onlinestandin::World world;
        onlinestandin::Vehicle v;
        v.controlMode = 1;
        ExtrapolatedCar car;
        const float times[2] = {10.0f, 10.1f}, xs[2] = {0.0f, 1.0f}, speeds[2] = {20.0f, 0.0f};
        for (int i = 0; i < 2; ++i) {
            CarState& s = car.ring[i];
            s.Reset();
            s.time = s.receivedTime = times[i];
            s.position[0] = s.receivedPosition[0] = xs[i];
            s.velocity[0] = speeds[i];
            s.blendProgress = 1.0f;
        }
        car.newest = &car.ring[1];
        car.readIndex = 0;
        car.writeIndex = 2;
        car.Update(v, 1.0f / 60.0f, c.now, world);
        EXPECT_EQ(car.interpolatedPose, c.interpolated) << c.now;
        EXPECT_NEAR(car.displayDelay, 0.0f, 1e-6f) << "states from a clock ahead are not delayed";
        EXPECT_EQ(car.correctionGains[0], c.positionGain) << c.now;
        EXPECT_NEAR(car.positionCorrection[0], c.x * c.positionGain, 1e-4f) << c.now;
        EXPECT_NEAR(car.overrides[0], c.velocity * c.velocityGain, 1e-4f) << c.now;
        if (c.interpolated) {
            EXPECT_EQ(car.correctionGains[1], 20.0f);
        }
        EXPECT_NEAR(car.ring[1].time, 10.1f, 1e-6f) << "the newer state keeps its own time";
        EXPECT_NEAR(car.ring[1].position[0], 1.0f, 1e-6f) << "and its place";
    }
}

TEST(OnlineDriver, ASlowCarIsShownLessFarInThePast)
{
    // Messages 0.6 s old: the delay (0.6 - 0.15) x 0.75 for a car at speed, scaled by speed / 10
    // below 10 m/s.
    const struct {
        float speed;
        float delay;
    } cases[] = {{20.0f, 0.3375f}, {10.0f, 0.3375f}, {5.0f, 0.16875f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        onlinestandin::World world;
        onlinestandin::Vehicle v;
        ExtrapolatedCar car;
        OnlineDriverSeed(car, 10.0f, 0.0f);
        car.ring[0].velocity[0] = c.speed;
        car.Update(v, 1.0f / 60.0f, 10.6f, world);
        EXPECT_NEAR(car.displayDelay, c.delay, 1e-4f) << c.speed;
        EXPECT_NEAR(car.working.time, 10.6f - c.delay, 1e-4f) << c.speed << ": the state shown is of that time";
    }
}

} // namespace
