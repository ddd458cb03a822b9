// Cut-scene cars on the ground: the fixed height offset, terrain following with a smoothed normal
// and tilt, the reuse of the last ground on a miss, and blending once the offset stands.
#include "game/camera/cutscene/CNISCarController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cargroundtest {

// A car standing still at the scene's spot, z (world up) at `height`.
class StandingAnimation final : public NISCarAnimation {
public:
    float Duration() const override { return 2.0f; }
    bool Sample(float, bVector3* position, bVector4* rotation) const override
    {
        *position = bVector3{0.0f, 0.0f, height};
        *rotation = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
        return true;
    }
    float height = 0.25f;
};

class TerrainCar final : public NISCarVehicle {
public:
    void GetBody(bVector3* p, bVector4* q) const override
    {
        *p = position;
        *q = rotation;
    }
    void PlaceHard(const bVector3& p, const bVector4& q) override
    {
        position = p;
        rotation = q;
        ++hard;
    }
    void SetVelocities(const bVector3&, const bVector3&) override {}
    bool CastGround(const bVector3&, float* height, bVector3* normal) override
    {
        if (!groundHere)
            return false;
        *height = ground;
        *normal = normal_;
        return true;
    }
    bool PlaceOnGround(const bVector3&, const bVector4&, float* bodyHeight) override
    {
        *bodyHeight = settledHeight;
        return canSettle;
    }
    void Blend(const bVector3& p, const bVector4& q) override
    {
        position = p;
        rotation = q;
        ++blends;
    }
    bVector3 position{0, 0, 0};
    bVector4 rotation{0, 0, 0, 1};
    bool groundHere = true;
    float ground = 2.0f;
    bVector3 normal_{0.0f, 1.0f, 0.0f};
    bool canSettle = true;
    float settledHeight = 2.75f;
    int hard = 0, blends = 0;
};

const bMatrix4 kAtOrigin{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

TEST(CarControllerGround, AFixedOffsetKeepsTheSettledHeightAndBlendsOnceItStands)
{
    StandingAnimation animation;
    TerrainCar car;
    CNISCarController c;
    c.Bind(0, &car, &animation, kAtOrigin, 1.0f);
    c.fixedOffset = true;
    c.SetTime(0.0f);
    // Settled at 2.75 with the animation at 0.25: the offset is 2.5.
    ASSERT_TRUE(c.offsetEstablished);
    EXPECT_FLOAT_EQ(c.groundOffset, 2.5f);
    EXPECT_FLOAT_EQ(car.position.y, 2.75f);
    EXPECT_EQ(car.hard, 1);
    c.Advance(1.0f / 30.0f);
    EXPECT_EQ(car.hard, 1);
    EXPECT_EQ(car.blends, 1);
    EXPECT_FLOAT_EQ(car.position.y, 2.75f);
}

TEST(CarControllerGround, UntilTheOffsetStandsEveryStepIsPlacedHard)
{
    StandingAnimation animation;
    TerrainCar car;
    car.canSettle = false;
    CNISCarController c;
    c.Bind(0, &car, &animation, kAtOrigin, 1.0f);
    c.SetTime(0.0f);
    c.Advance(0.1f);
    c.Advance(0.1f);
    EXPECT_FALSE(c.offsetEstablished);
    EXPECT_EQ(car.hard, 3);
    EXPECT_EQ(car.blends, 0);
    // On the terrain: the animated height above the ground found.
    EXPECT_FLOAT_EQ(car.position.y, 0.25f + 2.0f);
}

TEST(CarControllerGround, TheCarFollowsTheTerrainTiltedToItsSmoothedNormal)
{
    StandingAnimation animation;
    TerrainCar car;
    car.settledHeight = 2.0f + 0.25f + 0.1f; // the body rests 0.1 above its animated place
    const float a = 0.2f;
    car.normal_ = bVector3{std::sin(a), std::cos(a), 0.0f};
    CNISCarController c;
    c.Bind(0, &car, &animation, kAtOrigin, 0.5f);
    c.SetTime(0.0f);
    ASSERT_TRUE(c.offsetEstablished);
    EXPECT_NEAR(c.groundOffset, 0.1f, 1e-5f);
    EXPECT_NEAR(car.position.y, 2.0f + 0.25f + 0.1f, 1e-5f);
    // Snapping takes the normal whole: the car's up axis is the ground's normal.
    const bVector4 q = car.rotation;
    const bVector3 up{2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z),
                      2.0f * (q.y * q.z + q.w * q.x)};
    EXPECT_NEAR(up.x, std::sin(a), 1e-4f);
    EXPECT_NEAR(up.y, std::cos(a), 1e-4f);
    EXPECT_NEAR(up.z, 0.0f, 1e-4f);

    // Level ground from now on: a step moves the smoothed normal a tenth of the way back.
    car.normal_ = bVector3{0.0f, 1.0f, 0.0f};
    c.Advance(1.0f / 30.0f);
    const bVector3 expected{0.9f * std::sin(a), 0.9f * std::cos(a) + 0.1f, 0.0f};
    const float l = std::sqrt(expected.x * expected.x + expected.y * expected.y);
    EXPECT_NEAR(c.groundNormal.x, expected.x / l, 1e-5f);
    EXPECT_NEAR(c.groundNormal.y, expected.y / l, 1e-5f);
    EXPECT_EQ(car.blends, 1);

    // No ground below: the last height stands.
    car.groundHere = false;
    car.ground = 9.0f;
    c.Advance(1.0f / 30.0f);
    EXPECT_NEAR(car.position.y, 2.0f + 0.25f + 0.1f, 1e-5f);
}

} // namespace cargroundtest
