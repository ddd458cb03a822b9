// The driving camera's vibration profile and alternate placement: the shake layers fade in from
// 5 mph, braking and nitrous take over the engine layer, a disabled profile leaves the layers
// alone, and the alternate chase direction flattens after 2 s in the air.
#include "tests/game/camera/driving/DriveCamTestSupport.h"

namespace {

using drivecamtest::K;

class DriveCamVibrationTest : public drivecamtest::DriveCamFixture {
protected:
    void SetUp() override
    {
        drivecamtest::DriveCamFixture::SetUp();
        nrtools::DemoCameraCollection quiet = nrtools::DemoCameraData()[0].collections[3];
        quiet.name = "cam_quiet";
        quiet.references = {{"Vibration", {"cameravibration", "off"}}};
        nrtools::DemoCameraCollection off = nrtools::DemoCameraData().back().collections[0];
        off.name = "off";
        for (auto& [key, value] : off.ints)
            if (key == "Enabled")
                value = 0;
        Load({{"camera", {quiet}}, {"cameravibration", {off}}});
        world.hasGround = false;
    }
    // Runs the mover past its settle time at `mph`, the layers set to a marker before the last frame.
    void Drive(DrivingCameraMover& mover, float mph)
    {
        anchor.mVelocity = bVector3{mph * 0.44704f, 0.0f, 0.0f};
        anchor.mSpeed = mph * 0.44704f;
        for (int i = 0; i < 40; ++i)
            mover.Update(1.0f / 60.0f);
        Mark();
        mover.Update(1.0f / 60.0f);
    }
    void Mark()
    {
        CameraParams& c = GetViewCamera(1)->current;
        for (int i = 0; i < 4; ++i) {
            c.positionShake[i].amplitude = bVector3{-7.0f, -7.0f, -7.0f};
            c.rotationShake[i].amplitude = bVector3{-7.0f, -7.0f, -7.0f};
        }
    }
    bool Marked() const
    {
        const CameraParams& c = GetViewCamera(1)->current;
        for (int i = 0; i < 4; ++i)
            if (c.positionShake[i].amplitude.x != -7.0f || c.rotationShake[i].amplitude.x != -7.0f)
                return false;
        return true;
    }
    float EngineAmplitude() const { return GetViewCamera(1)->current.positionShake[0].amplitude.x; }
    float EngineFrequency() const { return GetViewCamera(1)->current.positionShake[0].frequency.x; }
};

TEST_F(DriveCamVibrationTest, BelowFiveMphTheLayersAreNotWritten)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("test_car"), 2, true);
    Drive(mover, 4.0f);
    EXPECT_TRUE(Marked());
    Drive(mover, 30.0f);
    EXPECT_FALSE(Marked());
}

TEST_F(DriveCamVibrationTest, BrakingOverridesNitrous)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("test_car"), 2, true);
    anchor.mNitrous = true;
    Drive(mover, 40.0f);
    EXPECT_NEAR(EngineAmplitude(), 0.03f * 0.6f, 1e-6f);
    EXPECT_NEAR(EngineFrequency(), 1.8f * 9.0f, 1e-5f);
    anchor.mBraking = true;
    Drive(mover, 40.0f);
    EXPECT_NEAR(EngineAmplitude(), 0.03f * 0.3f, 1e-6f);
    EXPECT_NEAR(EngineFrequency(), 1.8f * 6.0f, 1e-5f);
    // The shake scale and boost scale the engine layer.
    mover.SetShakeScale(2.0f);
    mover.SetShakeBoost(0.5f);
    Drive(mover, 40.0f);
    EXPECT_NEAR(EngineAmplitude(), 0.03f * 0.3f * 2.5f, 1e-6f);
}

TEST_F(DriveCamVibrationTest, DisabledProfileLeavesTheLayersAndSkipsTheShake)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("quiet_car"), 2, true);
    ASSERT_EQ(mover.GetCameraKey(), K("cam_quiet"));
    Drive(mover, 60.0f);
    EXPECT_TRUE(Marked());
}

TEST_F(DriveCamVibrationTest, AlternateDirectionFlattensAfterTwoSecondsInTheAir)
{
    PlaceCar({0.0f, 0.0f, 5.0f}, 30.0f);
    // Nose pitched up 30 degrees.
    anchor.mOrientation[0] = bVector4{0.8660254f, 0.0f, 0.5f, 0.0f};
    anchor.mOrientation[2] = bVector4{-0.5f, 0.0f, 0.8660254f, 0.0f};
    anchor.mGrounded = false;
    services.clock = 100000;
    DrivingCameraMover mover(1, &anchor, K("test_car"), 5, false); // cam_low: the alternate placement
    ASSERT_TRUE(mover.GetSettings().useAlternatePlacement);
    float z = 1.0f;
    for (int i = 0; i < 150; ++i) {
        services.clock += 4000u / 60u;
        mover.Update(1.0f / 60.0f);
        z = mover.GetDirectionFollower().z.target;
    }
    EXPECT_NEAR(z, 0.0f, 1e-6f);
}

} // namespace
