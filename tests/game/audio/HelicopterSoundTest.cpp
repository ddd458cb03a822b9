// The helicopter rotor's values: heading of the player's car around the helicopter, pitch
// attitude, distance, speed, acceleration and climb, and the parameter words the event gets.
#include "game/audio/CarSoundConn.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/Helicopter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const SndTypeInfo kHelicopterTestRecord{SndObjectCode(8, 0), "SFXObj_Helicopter", nullptr, nullptr};

TEST(HelicopterSound, HeadingIsZeroAheadQuarterAtTheSideHalfBehind)
{
    const bVector3 forward{1.0f, 0.0f, 0.0f};
    struct Case {
        bVector3 toCar;
        int expected;
    };
    for (const Case& c : {Case{{10, 0, 0}, 0}, Case{{0, 10, 0}, 0x4000}, Case{{0, -10, 0}, 0x4000},
                          Case{{-10, 0, 0}, 0x8000}}) {
        EXPECT_NEAR(int(SFXObj_Helicopter::HeadingValue(c.toCar, forward)), c.expected, 8)
            << c.toCar.x << ", " << c.toCar.y;
    }
    // Height never matters: only the horizontal direction counts.
    EXPECT_EQ(SFXObj_Helicopter::HeadingValue(bVector3{0, 10, 50}, forward),
              SFXObj_Helicopter::HeadingValue(bVector3{0, 10, 0}, forward));
}

TEST(HelicopterSound, LevelHoverIsPositiveOnlyWithAnExactlyVerticalUpAxis)
{
    const bVector3 level{1.0f, 0.0f, 0.0f};
    const int32_t upright = SFXObj_Helicopter::AttitudeValue(level, 1.0f);
    const int32_t tilted = SFXObj_Helicopter::AttitudeValue(level, 0.999f);
    EXPECT_GE(upright, 0);
    EXPECT_EQ(tilted, -upright);
    // Nose down by 30 degrees: a sixth of a half turn off the level value.
    const float s = std::sin(0.5235988f), c = std::cos(0.5235988f);
    EXPECT_NEAR(SFXObj_Helicopter::AttitudeValue(bVector3{c, 0.0f, -s}, 1.0f), 0x4000 / 3, 64);
}

TEST(HelicopterSound, ValuesFromDistanceSpeedAndClimb)
{
    SFXObj_Helicopter heli(&kHelicopterTestRecord);
    QvX_CarState chopper(nullptr, 7, 1, 1);
    QvX_CarState car(nullptr, 0, 2, 2);
    chopper.Transform.v3 = bVector4{50.0f, 0.0f, 30.0f, 1.0f};
    chopper.Velocity = bVector3{15.0f, 0.0f, 0.0f};
    const bVector3 carVelocity{0.0f, 0.0f, 0.0f};
    const bVector3 camera{0.0f, 0.0f, 0.0f};
    SFXObj_Helicopter::Values v = heli.Compute(chopper, &car, camera, &carVelocity);
    // d = sqrt(50^2 + 3^2) = 50.09 of 125.
    EXPECT_EQ(v.distance, int32_t(std::sqrt(2509.0f) * 32767.0f / 125.0f));
    EXPECT_EQ(v.speed, int32_t(15.0f * 32767.0f / 30.0f));
    EXPECT_EQ(v.relativeSpeed, v.speed);
    EXPECT_EQ(v.acceleration, int32_t((15.0f + 25.0f) / 50.0f * 65534.0f - 32767.0f));
    EXPECT_EQ(v.climb, int32_t((10.0f + 10.0f) / 20.0f * 65534.0f - 32767.0f)) << "30 up at once: clamped to 10";
    EXPECT_NEAR(v.heading, 0x8000, 8) << "the car is behind the helicopter";
    // A steady second frame: no acceleration, no climb.
    v = heli.Compute(chopper, &car, camera, &carVelocity);
    EXPECT_EQ(v.acceleration, 0);
    EXPECT_EQ(v.climb, 0);
    // Far and fast: the values stop at their tops.
    chopper.Transform.v3 = bVector4{500.0f, 0.0f, 30.0f, 1.0f};
    chopper.Velocity = bVector3{60.0f, 0.0f, 0.0f};
    v = heli.Compute(chopper, nullptr, camera, nullptr);
    EXPECT_EQ(v.distance, 32767);
    EXPECT_EQ(v.speed, 32767);
    EXPECT_EQ(v.relativeSpeed, 0) << "no player car: no relative speed";

    const uint16_t outputs[10] = {0xFFFF, 0, 0xFFFF, 0x1234, 0, 30000, 30000, 40000, 5, 6};
    heli.FillWords(outputs, v);
    EXPECT_EQ(heli.Words[2], 0x7FFFu);
    EXPECT_EQ(heli.Words[3], 0x1234u);
    EXPECT_EQ(heli.Words[4], 0xFFFFu);
    EXPECT_EQ(heli.Words[5], 4096u);
    EXPECT_EQ(heli.Words[6], 25000u);
    EXPECT_EQ(heli.Words[7], 25000u);
    EXPECT_EQ(heli.Words[15], 5u);
    EXPECT_EQ(heli.Words[16], 32767u);
    EXPECT_EQ(heli.Words[17], 6u);
    EXPECT_EQ(int32_t(heli.Words[14]), v.attitude);
}

} // namespace
