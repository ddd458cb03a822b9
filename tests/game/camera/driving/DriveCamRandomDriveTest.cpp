// Random drives through every point of view: teleports, jumps, rolls, collisions and reversing on
// rolling ground with other cars alongside. The eye is never NaN, never below the ground face and
// never inside another car's box, and two runs give identical matrices.
#include "tests/game/camera/driving/DriveCamTestSupport.h"

#include "game/camera/driving/CameraAvoid.h"

#include <cstring>
#include <random>

namespace {

using drivecamtest::K;

// Uses x and y alone, so a probe at any height gets the same answer. The two waves keep the
// surface between -3.4 and 3.4.
float RandomDriveGround(const bVector3& p)
{
    return 3.0f * std::sin(p.x * 0.09f) + 0.4f * std::cos(p.y * 0.07f);
}

// Puts the recording world on rolling ground with a road and one wall, then drives a scripted car
// through it. The script draws from the seeded generator and reads nothing back from the mover, so
// one seed gives both runs the same input.
class DriveCamRandomDriveTest : public drivecamtest::DriveCamFixture {
protected:
    void SetUp() override
    {
        // The base fixture installs the world and loads the camera data, so it runs before the
        // world is shaped.
        drivecamtest::DriveCamFixture::SetUp();
        world.ground = RandomDriveGround;
        world.hasRoad = true;
        // A wall along y = 14 the casts can hit.
        world.cast = [](int, uint32_t, const bVector3& from, const bVector3& to, DriveCamHit* hit) {
            // Both ends on one side of the wall, or an end exactly on it, count as a miss. What
            // remains has ends on strictly opposite sides, so the division below can't be by zero.
            if ((from.y - 14.0f) * (to.y - 14.0f) >= 0.0f)
                return false;
            // Fraction of the segment at which it crosses: from y = 10 to y = 18 it is 4 / 8 =
            // 0.5.
            const float t = (14.0f - from.y) / (to.y - from.y);
            hit->point = from + (to - from) * t;
            // The normal faces the side the cast came from.
            hit->normal = bVector3{0.0f, from.y < 14.0f ? -1.0f : 1.0f, 0.0f};
            return true;
        };
    }

    // One run: every point of view in turn, each driven for a while; the matrices of every frame.
    std::vector<bMatrix4> Run(uint32_t seed)
    {
        // Cameras, corner state and both clocks outlive a mover, so they go back to their start
        // here; otherwise the second run would begin from what the first one left.
        ResetAllCamerasForTests();
        DriveCamCornerState() = DriveCamCorners{};
        services.clock = 0;
        world.frameClock = 0;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<bMatrix4> matrices;
        float x = 0.0f, y = 0.0f, heading = 0.0f, speed = 20.0f, jump = 0.0f, jumpVelocity = 0.0f, roll = 0.0f;
        // Clears flags such as nitrous and barrier impact left by the previous run; PlaceCar
        // doesn't touch those.
        anchor = CameraAnchor{};
        PlaceCar({0.0f, 0.0f, 1.0f}, speed);
        // Nine views of 240 frames make 2160 matrices. The car's motion carries on from one view
        // to the next, while the mover is built afresh.
        for (int pov = 0; pov < 9; ++pov) {
            DrivingCameraMover mover(1, &anchor, K("test_car"), pov, true);
            for (int frame = 0; frame < 240; ++frame) {
                const float dt = 1.0f / 60.0f;
                // 67 is 4000 / 60 rounded up, one 1/60 s frame on a clock of 4000 ticks a second.
                services.clock += 67;
                world.frameClock += 67;
                // One draw picks at most one event for the frame. A draw from 0.01 to 0.03 while
                // the car is in the air fails the jump test and falls through to the collision
                // branch.
                const float r = unit(random);
                // The fade comes before the events, so a collision frame sees the full 1.0, which
                // then takes a second to run out.
                anchor.mBarrierImpact = std::max(0.0f, anchor.mBarrierImpact - dt);
                anchor.mAcceleration = bVector3{0.0f, 0.0f, 0.0f};
                if (r < 0.01f) { // teleport
                    x += 60.0f + 100.0f * unit(random);
                    y = 8.0f * (unit(random) - 0.5f);
                    mover.Reset();
                } else if (r < 0.03f && jump == 0.0f) { // jump
                    jumpVelocity = 6.0f + 6.0f * unit(random);
                } else if (r < 0.05f) { // collision
                    anchor.mBarrierImpact = 1.0f;
                    anchor.mAcceleration = bVector3{-40.0f * unit(random), 30.0f * (unit(random) - 0.5f), -20.0f * unit(random)};
                    speed *= 0.5f;
                } else if (r < 0.07f) { // reverse
                    speed = -speed;
                } else if (r < 0.09f) { // roll
                    roll += 1.2f * (unit(random) - 0.5f);
                }
                // The step lies between -0.9 and 1.1 m/s and averages 0.1, so the car tends to
                // gain speed again after collisions and reversals.
                speed += (unit(random) - 0.45f) * 2.0f;
                // Reversing at 60 gives about -60, which this cuts to -25.
                speed = std::clamp(speed, -25.0f, 60.0f);
                heading += (unit(random) - 0.5f) * 0.05f;
                jumpVelocity -= 9.81f * dt;
                jump = std::max(0.0f, jump + jumpVelocity * dt);
                // The clamp above makes a landed height exactly 0, so the comparison is reliable.
                // Without this reset, gravity would keep building up a downward speed in a car
                // standing on the ground.
                if (jump == 0.0f)
                    jumpVelocity = 0.0f;
                x += std::cos(heading) * speed * dt;
                // Holds the car at least 4 m from the wall at y = 14.
                y = std::clamp(y + std::sin(heading) * speed * dt, -10.0f, 10.0f);
                const bVector3 forward{std::cos(heading), std::sin(heading), 0.0f};
                const bVector3 left{-std::sin(heading), std::cos(heading), 0.0f};
                const float cr = std::cos(roll), sr = std::sin(roll);
                // Side and up turn together about the forward axis and stay perpendicular: at a
                // roll of 0 they are left and world up, at 90 degrees world up and minus left.
                const bVector3 side = left * cr + bVector3{0.0f, 0.0f, 1.0f} * sr;
                const bVector3 up = left * -sr + bVector3{0.0f, 0.0f, 1.0f} * cr;
                anchor.mOrientation[0] = bVector4{forward.x, forward.y, forward.z, 0.0f};
                anchor.mOrientation[1] = bVector4{side.x, side.y, side.z, 0.0f};
                anchor.mOrientation[2] = bVector4{up.x, up.y, up.z, 0.0f};
                anchor.mPosition = bVector3{x, y, RandomDriveGround({x, y, 0.0f}) + 1.2f + jump};
                anchor.mVelocity = forward * speed + bVector3{0.0f, 0.0f, jumpVelocity};
                // A length, so it stays positive in reverse and includes the vertical speed of a
                // jump.
                anchor.mSpeed = bLength(anchor.mVelocity);
                anchor.mGrounded = jump == 0.0f;
                anchor.mBraking = speed < 0.0f;
                anchor.mGearChanged = unit(random) < 0.02f;
                anchor.mNitrous = unit(random) < 0.3f;
                anchor.mNitrousAmount = 1.0f;
                anchor.mDriftMode = unit(random) < 0.5f;
                // A car alongside, one behind on the other side and a truck right behind, where the chase eye is.
                world.obstacles.clear();
                const bVector3 offsets[3] = {forward * 3.0f + left * 3.2f, forward * -6.0f + left * -3.2f, forward * -6.5f};
                for (int k = 0; k < 3; ++k) {
                    const bVector3& o = offsets[k];
                    const bool truck = k == 2; // tall enough to reach the chase eye
                    DriveCamObstacle car;
                    car.matrix = anchor.mOrientation;
                    // Replaces the rolled side and up rows with level ones, so the other cars stay
                    // upright when the player's car rolls.
                    car.matrix[1] = bVector4{left.x, left.y, left.z, 0.0f};
                    car.matrix[2] = bVector4{0.0f, 0.0f, 1.0f, 0.0f};
                    // The centre is lifted by the same 1.6 or 0.7 m as the second half extent
                    // below; change the two together.
                    const bVector3 at{x + o.x, y + o.y, RandomDriveGround({x + o.x, y + o.y, 0.0f}) + (truck ? 1.6f : 0.7f)};
                    car.matrix[3] = bVector4{at.x, at.y, at.z, 1.0f};
                    car.velocity = forward * 15.0f;
                    car.halfExtents = truck ? bVector3{1.2f, 1.6f, 3.0f} : bVector3{1.0f, 0.7f, 2.2f};
                    world.obstacles.push_back(car);
                }
                // Redrawn per frame, so a look back usually lasts a single frame and the view
                // flips there and back.
                mover.SetLookBack(unit(random) < 0.05f);
                mover.Update(dt);
                const bMatrix4& m = mover.GetLastMatrix();
                matrices.push_back(m);
                const bVector3 eye = EyeOf(m);
                for (int i = 0; i < 16; ++i)
                    EXPECT_TRUE(std::isfinite(m.Elements()[i])) << "pov " << pov << " frame " << frame;
                EXPECT_GE(eye.z, RandomDriveGround(eye) - 1e-3f) << "pov " << pov << " frame " << frame;
                EXPECT_LE(CameraAvoidObstacleDepth(eye, 0.0f), 0.0f) << "pov " << pov << " frame " << frame;
                // Stops at the first bad frame to keep the log short. A function that returns a
                // value can't use the ASSERT macros, so the checks above are EXPECTs followed by
                // this test.
                if (HasFailure())
                    return matrices;
            }
        }
        return matrices;
    }
};

TEST_F(DriveCamRandomDriveTest, EyeStaysSoundAndRunsRepeat)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<bMatrix4> first = Run(seed);
        ASSERT_FALSE(HasFailure()) << "seed " << seed;
        const std::vector<bMatrix4> second = Run(seed);
        // Sizes must match first, because the comparison below reads first.size() matrices from
        // both buffers.
        ASSERT_EQ(first.size(), second.size());
        // Compares bits, which is stricter than comparing floats: 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(bMatrix4)), 0) << "seed " << seed;
    }
}

} // namespace
