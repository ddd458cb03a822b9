// Camera collision avoidance on a finished view matrix: the ground clamp and limit, the line of
// sight push, and the push out of avoided bodies with its tilt and parked hold.
#include "tests/game/camera/driving/DriveCamTestSupport.h"

#include "game/camera/driving/CameraAvoid.h"

#include <algorithm>
#include <cstring>

namespace {

class DriveCamAvoidTest : public drivecamtest::DriveCamFixture {
protected:
    static bMatrix4 Look(const bVector3& eye, const bVector3& target)
    {
        bMatrix4 m;
        CameraLookAt(&m, eye, target, bVector3{0.0f, 0.0f, 1.0f});
        return m;
    }
    static bVector3 Forward(const bMatrix4& m) { return bVector3{m.At(0, 2), m.At(1, 2), m.At(2, 2)}; }
    static float AngleDegrees(const bVector3& a, const bVector3& b)
    {
        return std::acos(std::clamp(bDot(a, b), -1.0f, 1.0f)) * 57.29578f;
    }
    // A box of half-extents (lateral 1, vertical h, longitudinal 2) centred at `at`.
    static DriveCamObstacle Box(const bVector3& at, float h)
    {
        DriveCamObstacle o;
        bIdentityMatrix(&o.matrix);
        o.matrix[3] = bVector4{at.x, at.y, at.z, 1.0f};
        o.halfExtents = bVector3{1.0f, h, 2.0f};
        return o;
    }
    CameraMover mover{-1, CameraMover::kDriving};
};

TEST_F(DriveCamAvoidTest, EyeBelowTheGroundEndsAQuarterMetreAboveIt)
{
    world.groundHeight = 2.0f;
    bMatrix4 m = Look({-6.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 2.5f});
    EXPECT_TRUE(mover.KeepTargetVisible(&m, {0.0f, 0.0f, 2.5f}, true, true));
    EXPECT_NEAR(EyeOf(m).z, 2.25f, 1e-4f);
    EXPECT_FLOAT_EQ(CameraAvoidLastGroundHeight(), 2.0f);
}

TEST_F(DriveCamAvoidTest, GroundLimitBringsAHighEyeDown)
{
    world.groundLimit = true;
    bMatrix4 m = Look({-6.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.5f});
    EXPECT_TRUE(mover.KeepTargetVisible(&m, {0.0f, 0.0f, 0.5f}, true, true));
    EXPECT_NEAR(EyeOf(m).z, 4.5f, 1e-4f);
    // Without the flag the height stays.
    world.groundLimit = false;
    m = Look({-6.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.5f});
    EXPECT_FALSE(mover.KeepTargetVisible(&m, {0.0f, 0.0f, 0.5f}, true, true));
    EXPECT_NEAR(EyeOf(m).z, 10.0f, 1e-4f);
}

TEST_F(DriveCamAvoidTest, EyeAtTheTargetNeitherMovesNorBlocks)
{
    world.hasGround = false;
    world.cast = [](int, uint32_t, const bVector3&, const bVector3&, DriveCamHit*) { return true; };
    bMatrix4 m = Look({3.0f, 4.0f, 5.0f}, {4.0f, 4.0f, 5.0f});
    const bMatrix4 before = m;
    EXPECT_FALSE(mover.KeepTargetVisible(&m, {3.0f, 4.0f, 5.0f}, false, true));
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    EXPECT_EQ(world.casts, 0);
}

TEST_F(DriveCamAvoidTest, BlockedSightPullsTheEyeTowardsTheTarget)
{
    world.hasGround = false;
    // A wall at x = -3 between the car at the origin and the eye at x = -8.
    world.cast = [](int kind, uint32_t option, const bVector3& from, const bVector3& to, DriveCamHit* hit) {
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(option, 128u);
        if (to.x > -3.0f)
            return false;
        const float t = (from.x + 3.0f) / (from.x - to.x);
        hit->point = from + (to - from) * t;
        hit->normal = bVector3{1.0f, 0.0f, 0.0f};
        return true;
    };
    const bVector3 target{0.0f, 0.0f, 1.0f};
    bMatrix4 m = Look({-8.0f, 0.0f, 1.0f}, target);
    EXPECT_TRUE(mover.KeepTargetVisible(&m, target, true, true));
    const float first = EyeOf(m).x;
    EXPECT_GT(first, -8.0f);
    // The two-tap average takes half of the push at first, then closes in.
    for (int i = 0; i < 10; ++i) {
        m = Look({-8.0f, 0.0f, 1.0f}, target);
        mover.KeepTargetVisible(&m, target, true, true);
    }
    EXPECT_GT(EyeOf(m).x, first);
}

TEST_F(DriveCamAvoidTest, RaiseTiltsTheViewDownUpToTenDegrees)
{
    struct Case {
        float raise;
        float tilt;
    };
    for (const Case c : {Case{2.0f, 10.0f}, Case{0.3f, 3.0f}, Case{1.5f, 10.0f}}) {
        CameraMover m2(-1, CameraMover::kDriving);
        // The eye straight over the centre of a box whose domed top (with the 0.8 m margin) lies
        // `raise` above it.
        const float H = 1.2f;
        const bVector3 eye{0.0f, 0.0f, 10.0f + H + 0.8f - c.raise};
        world.obstacles = {Box({0.0f, 0.0f, 10.0f}, H)};
        const bVector3 target{12.0f, 0.0f, eye.z};
        bMatrix4 m = Look(eye, target);
        const bVector3 before = Forward(m);
        EXPECT_TRUE(m2.PushOutOfObstacles(&m, target, {5.0f, 0.0f, 0.0f}, true, true));
        EXPECT_NEAR(EyeOf(m).z, eye.z + c.raise, 1e-3f) << c.raise;
        EXPECT_NEAR(AngleDegrees(before, Forward(m)), c.tilt, 0.01f) << c.raise;
        EXPECT_LT(Forward(m).z, 0.0f); // down
    }
}

TEST_F(DriveCamAvoidTest, ParkedCarKeepsTheRaiseAfterTheBodyLeaves)
{
    const bVector3 eye{0.0f, 0.0f, 11.0f};
    const bVector3 target{12.0f, 0.0f, 11.0f};
    world.obstacles = {Box({0.0f, 0.0f, 10.0f}, 1.2f)};
    bMatrix4 m = Look(eye, target);
    mover.PushOutOfObstacles(&m, target, {0.2f, 0.0f, 0.0f}, true, true);
    const float raised = EyeOf(m).z;
    EXPECT_GT(raised, 11.5f);
    world.obstacles.clear();
    m = Look(eye, target);
    mover.PushOutOfObstacles(&m, target, {0.2f, 0.0f, 0.0f}, true, true);
    EXPECT_NEAR(EyeOf(m).z, raised, 1e-4f);
    // Moving, the raise drops back with the spring, not at once.
    m = Look(eye, target);
    mover.PushOutOfObstacles(&m, target, {5.0f, 0.0f, 0.0f}, true, true);
    const float dropping = EyeOf(m).z;
    EXPECT_LT(dropping, raised);
    EXPECT_GT(dropping, 11.0f);
}

TEST_F(DriveCamAvoidTest, PushedEyeEndsOutsideTheBox)
{
    world.obstacles = {Box({0.0f, 0.0f, 0.0f}, 0.7f)};
    for (float x : {-2.0f, -1.0f, 0.0f, 1.5f}) {
        CameraMover m2(-1, CameraMover::kDriving);
        const bVector3 eye{x, 0.3f, 0.5f};
        bMatrix4 m = Look(eye, {x + 10.0f, 0.3f, 0.5f});
        m2.PushOutOfObstacles(&m, {x + 10.0f, 0.3f, 0.5f}, {5.0f, 0.0f, 0.0f}, true, true);
        EXPECT_LE(CameraAvoidObstacleDepth(EyeOf(m), 0.0f), 0.0f) << x;
    }
}

} // namespace
