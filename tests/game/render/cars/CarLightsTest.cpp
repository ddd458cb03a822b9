// The car's lights, wheels and overlays: light levels from the service packet's masks, deflated
// tyres, the slide effect's speed limit, the beam and name-label fades.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/render/cars/CarLights.h"
#include "game/render/cars/CarWheels.h"

#include <cmath>

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

TEST(CarLightsTable, ListsSixteenLightsAndSixGroupsWithTheirMarkerKeys)
{
    const CarLightEntry* t = CarLights::Table();
    EXPECT_STREQ(t[0].name, "LIGHT_LHEAD");
    EXPECT_EQ(t[0].markerKey, 0xA7E6EA53u);
    EXPECT_EQ(t[6].bit, 0x40u);
    EXPECT_EQ(t[6].markerKey, 0x5BB6BA05u);
    EXPECT_EQ(t[15].markerKey, 0x28CD78F5u);
    // A group row holds the union of its lights' bits: 0xF000 covers bits 12 to 15, and the last
    // group's 0x38 covers bits 3, 4 and 5.
    EXPECT_EQ(t[16].bit, 0xF000u);
    EXPECT_EQ(t[21].bit, 0x38u);
    // The row after the 16 lights and 6 groups has a zero bit, so a walk over the table can stop
    // there without a count.
    EXPECT_EQ(t[22].bit, 0u);
    EXPECT_STREQ(t[22].name, "");
    // The lookup takes a hashed name and knows groups as well as lights: LIGHT_REVERSE gives 0xC0,
    // which is 0x40 | 0x80, lights 6 and 7. An unknown name gives 0, a mask that selects nothing.
    EXPECT_EQ(CarLights::BitOfNameKey(Attrib::StringToKey("LIGHT_RBRAKE")), 0x10u);
    EXPECT_EQ(CarLights::BitOfNameKey(Attrib::StringToKey("LIGHT_REVERSE")), 0xC0u);
    EXPECT_EQ(CarLights::BitOfNameKey(Attrib::StringToKey("NOT_A_LIGHT")), 0u);
}

TEST(CarLightsLevels, ReverseBrakeAndHeadlightLevelsFollowTheOnAndOffMasks)
{
    // Bit i of the masks drives levels[i]. The array is deliberately not cleared between calls.
    float levels[16];
    CarLights::ComputeLevels(0xC0, 0, 0, levels);
    EXPECT_FLOAT_EQ(levels[6], 17.0f);
    EXPECT_FLOAT_EQ(levels[7], 17.0f);
    CarLights::ComputeLevels(0x40, 0, 0, levels);
    EXPECT_FLOAT_EQ(levels[6], 17.0f) << "the left alone lights only the left one";
    // The call before left 17 here, so the zero also shows that a light whose bit is clear gets
    // written, not skipped.
    EXPECT_FLOAT_EQ(levels[7], 0.0f);
    // An off bit wins over its on bit.
    CarLights::ComputeLevels(0x3, 0x2, 0, levels);
    EXPECT_FLOAT_EQ(levels[0], 1.0f);
    EXPECT_FLOAT_EQ(levels[1], 0.0f);
    // Render class 2 starts its headlights at 0.2 and brake lights at 0.5.
    CarLights::ComputeLevels(0x8, 0, 2, levels);
    EXPECT_FLOAT_EQ(levels[0], 0.2f);
    // Lit, light 3 stands 16 above its resting 0.5. Lights 4 and 5 have clear bits and stay at
    // 0.5.
    EXPECT_FLOAT_EQ(levels[3], 16.5f);
    EXPECT_FLOAT_EQ(levels[4], 0.5f);
    EXPECT_FLOAT_EQ(levels[5], 0.5f);
    CarLights::ComputeLevels(0x20 | 0x100 | 0x1000, 0, 2, levels);
    // Light 5 reads 16.0 when lit, not 16.5: unlike light 3, its resting level is not added.
    EXPECT_FLOAT_EQ(levels[5], 16.0f);
    EXPECT_FLOAT_EQ(levels[8], 16.0f);
    EXPECT_FLOAT_EQ(levels[12], 1.0f);
}

TEST(CarLightsFades, TheBeamFadesFromFullAt90ToNothingAt110Metres)
{
    struct Case {
        float d;
        int beam;
    };
    // The fall is linear over the 20 m from 90 to 110 and the result is cut to an integer: at 100
    // m half of 255 is 127.5, giving 127, and at 109.9 m 255 * 0.005 is about 1.3, giving 1. From
    // 110 m the answer is -1, not 0, so "no beam" differs from a faint one.
    const Case cases[] = {{10.0f, 255}, {50.0f, 255}, {81.0f, 255}, {90.0f, 255},
                          {100.0f, 127}, {109.9f, 1}, {110.0f, -1}, {150.0f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CarLights::BeamAlpha(c.d, 1.0f), c.beam) << c.d;
    // Beyond 50 m a camera behind the beam sees none of it.
    EXPECT_EQ(CarLights::BeamAlpha(60.0f, -0.5f), -1);
    // Nearer than 50 m the facing value is ignored, so the same -0.5 leaves full alpha.
    EXPECT_EQ(CarLights::BeamAlpha(40.0f, -0.5f), 255);
}

TEST(CarWheelsSlide, TheSlideEffectRunsUpToExactlyTheSpeedLimit)
{
    // The limit itself still counts as sliding. The next speed is only 0.000006 higher, but floats
    // near 22 lie about 0.000002 apart, so the two stay distinct.
    EXPECT_FLOAT_EQ(CarWheels::SlideValue(0.7f, 22.351364f), 0.7f);
    EXPECT_FLOAT_EQ(CarWheels::SlideValue(0.7f, 22.35137f), 0.0f);
    EXPECT_FLOAT_EQ(CarWheels::SlideValue(0.7f, 5.0f), 0.7f);
}

TEST(CarWheelsStep, APuncturedWheelSitsLowerAndTheBodyDropsPerPuncturedWheel)
{
    RenderConn::Pkt_Car_Service p;
    for (int w = 0; w < 4; ++w)
        p.wheelHeight[w] = 0.3f;
    // Front and rear radii differ, yet each punctured wheel is expected to sink by the same 0.045:
    // the drop does not scale with the radius.
    const float radius[4] = {0.32f, 0.32f, 0.33f, 0.33f};
    const float steering[2] = {};
    // Bit w stands for render wheel w: no puncture, the front left alone, the diagonal pair 0 and
    // 2, and all four.
    for (uint32_t mask : {0x0u, 0x1u, 0x5u, 0xFu}) {
        p.blownTires = mask;
        // A fresh state for each mask keeps the lean and lift of one from leaking into the next.
        CarWheelState s;
        CarWheels::Step(&s, p, radius, CarWheels::kDefaultRestPositions, 1.25f, steering, true, 1.0f / 60.0f);
        int punctured = 0;
        for (int w = 0; w < 4; ++w) {
            const bool blown = (mask >> w) & 1u;
            punctured += blown ? 1 : 0;
            EXPECT_NEAR(s.height[w], blown ? 0.3f - 0.045f : 0.3f, 1e-6f) << "mask " << mask << " wheel " << w;
            EXPECT_NEAR(s.wheel[w].v3.z, CarWheels::kDefaultRestPositions[w].z + s.height[w], 1e-6f);
        }
        // The body sinks by a quarter of the tyre's 0.045 for each punctured wheel: mask 0x5 gives
        // -0.0225, and 0xF the full -0.045.
        EXPECT_NEAR(s.blownLift, -0.01125f * float(punctured), 1e-6f) << "mask " << mask;
        if (mask == 0x1u) {
            // The front left tyre leans the body toward it.
            EXPECT_LT(s.blownRoll, 0.0f);
            EXPECT_GT(s.blownPitch, 0.0f);
        }
        // With all four tyres down the leans cancel out, leaving a level body that is merely
        // lower.
        if (mask == 0xFu) {
            EXPECT_NEAR(s.blownRoll, 0.0f, 1e-6f);
            EXPECT_NEAR(s.blownPitch, 0.0f, 1e-6f);
        }
    }
    // A far car shows no deflated tyre.
    p.blownTires = 0xF;
    CarWheelState far;
    CarWheels::Step(&far, p, radius, CarWheels::kDefaultRestPositions, 1.25f, steering, false, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(far.height[0], 0.3f);
    EXPECT_FLOAT_EQ(far.blownLift, 0.0f);
}

TEST(CarWheelsStep, WheelsSpinWithTheirRimSpeedAndTheFrontOnesTurnWithTheSteering)
{
    RenderConn::Pkt_Car_Service p;
    for (int w = 0; w < 4; ++w)
        p.wheelSpeed[w] = 0.32f * 6.0f; // 6 radians a second
    const float radius[4] = {0.32f, 0.32f, 0.32f, 0.32f};
    const float steering[2] = {0.3f, 0.3f};
    CarWheelState s;
    CarWheels::Step(&s, p, radius, CarWheels::kDefaultRestPositions, 0.0f, steering, true, 0.1f);
    // Spin is rim speed over radius times the step: 1.92 / 0.32 = 6 radians a second, for 0.1 s,
    // gives 0.6.
    EXPECT_NEAR(s.spin[0], 0.6f, 1e-5f);
    EXPECT_NEAR(s.spin[2], 0.6f, 1e-5f);
    // The rear wheels' axle stays sideways; the front ones turned by the steering.
    EXPECT_NEAR(s.wheel[2].v1.y, 1.0f, 1e-6f);
    // Row v1 is the axle. Turned by 0.3 radians about the vertical, (0, 1, 0) becomes (-sin 0.3,
    // cos 0.3, 0).
    EXPECT_NEAR(s.wheel[0].v1.y, std::cos(0.3f), 1e-5f);
    EXPECT_NEAR(s.wheel[0].v1.x, -std::sin(0.3f), 1e-5f);
}

using CarLightsConnTest = CarConnFixture;

TEST_F(CarLightsConnTest, TheConnectionTakesItsLightLevelsAndDeflatedTyresFromTheService)
{
    ScriptedCarPeer peer;
    // Light 0 is both on and broken, so this checks that the broken mask reaches the light levels
    // as the off mask.
    peer.lightsOn = 0x40 | 0x1;
    peer.lightsBroken = 0x1;
    // The peer speaks in chassis order, where the rear left is 2. The connection has to renumber
    // it to 3, or the wrong wheel would sink.
    peer.chassisBlown[2] = true; // render index 3
    CarRenderConn* car = OpenCar(&peer, "CARA", 77);
    carconntest::ConnTestMover mover;
    mover.target = 77; // watched: near
    eGetView(1)->SetCameraMover(&mover);
    AttachAll();
    Frame({1});
    EXPECT_FLOAT_EQ(car->LightLevels[6], 17.0f);
    EXPECT_FLOAT_EQ(car->LightLevels[7], 0.0f);
    EXPECT_FLOAT_EQ(car->LightLevels[0], 0.0f) << "a broken light is off";
    // The height is the puncture's drop alone, with nothing added from the peer's wheel.
    EXPECT_NEAR(car->Wheels.height[3], -0.045f, 1e-6f);
    EXPECT_NEAR(car->Wheels.blownLift, -0.01125f, 1e-6f);
    // The rear left tyre (render index 3) leans the body left and back: its up axis tilts toward
    // +y (left) and -x (back).
    EXPECT_GT(car->BodyState.v2.y, 0.0f);
    EXPECT_LT(car->BodyState.v2.x, 0.0f);
    // The leaned up axis must keep unit length, so the lean is a rotation that neither stretches
    // nor flattens the body.
    EXPECT_NEAR(car->BodyState.v2.x * car->BodyState.v2.x + car->BodyState.v2.y * car->BodyState.v2.y +
                    car->BodyState.v2.z * car->BodyState.v2.z,
                1.0f, 1e-5f);
    car->Release();
}

} // namespace
