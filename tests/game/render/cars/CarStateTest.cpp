/*
 * Checks how a car's state survives being packed into a bit buffer and read back, and how the
 * received state is then moved in time and blended. The quantiser tests pin bit widths, steps and
 * clamping, on which the message tests rely for their bit counts and tolerances. Each message test
 * writes a CarState through a CarStateCodec and reads it into a second state with the same codec
 * and group mask. The last tests need no buffer: they call ExtrapolateTo and BlendToward on states
 * filled by hand.
 */
#include "game/render/cars/CarState.h"
#include "game/render/cars/CarStateQuantiser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Divisors of 2^bits - 2 give an even number of steps, so a range centred on 0 has a code for
// exactly 0. With 7 bits, 2 / 126 puts 63 steps on either side. Divisors of 2^bits - 1 use every
// code, as control does with 3 steps for 2 bits.
TEST(CarStateQuantiser, TheTableGivesItsWidthsAndSteps)
{
    CarStateCodec codec(40);
    const struct {
        const FloatQuantiser& q;
        int bits;
        float step;
    } floats[] = {
        {codec.floatTime, 24, 14400.0f / float((1 << 24) - 1)},
        {codec.floatSimTime, 22, 5400.0f / float((1 << 22) - 1)},
        {codec.positionX, 20, 16000.0f / float((1 << 20) - 2)},
        {codec.positionY, 18, 4000.0f / float((1 << 18) - 2)},
        {codec.positionZ, 20, 16000.0f / float((1 << 20) - 2)},
        {codec.velocity, 11, 250.0f / float((1 << 11) - 2)},
        {codec.matrix, 7, 2.0f / 126.0f},
        {codec.angle, 8, 1.0f / 254.0f},
        {codec.acceleration, 8, 50.0f / 254.0f},
        {codec.angularAcceleration, 8, 50.0f / 254.0f},
        {codec.compression, 8, 0.5f / 255.0f},
        {codec.angularVelocity, 9, 10.0f / 510.0f},
        {codec.control, 2, 1.0f / 3.0f},
        {codec.steering, 7, 2.0f / 126.0f},
    };
    for (const auto& f : floats) {
        EXPECT_EQ(f.q.bits, f.bits) << f.q.name;
        EXPECT_FLOAT_EQ(f.q.step, f.step) << f.q.name;
    }
    const struct {
        const IntQuantiser& q;
        int bits;
    } ints[] = {{codec.carSlotId, 7}, {codec.carType, 6}, {codec.partIndex, 14},
                {codec.int2Bit, 2},   {codec.int3Bit, 3}, {codec.int4Bit, 4}};
    for (const auto& i : ints)
        EXPECT_EQ(i.q.bits, i.bits) << i.q.name;
}

TEST(CarStateQuantiser, ZeroIsExactClampsAreCountedAndControlsKeepFourLevels)
{
    CarStateCodec codec;
    for (FloatQuantiser* q : {&codec.positionX, &codec.positionY, &codec.velocity, &codec.matrix})
        EXPECT_EQ(q->DecodeCode(q->Encode(0.0f)), 0.0f) << q->name;
    // The count is shared and keeps running, so only its rise across the one Encode call is
    // compared.
    const uint64_t above = GetQuantiserClampCounts().above;
    // The top velocity code is 2046, not 2047, because the range is divided into 2^11 - 2 steps.
    EXPECT_EQ(codec.velocity.Encode(400.0f), (1u << 11) - 2);
    EXPECT_EQ(GetQuantiserClampCounts().above, above + 1);
    for (float v : {0.0f, 0.1f, 0.2f, 0.3f, 0.45f, 0.55f, 0.7f, 0.9f, 1.0f}) {
        const float back = codec.control.DecodeCode(codec.control.Encode(v));
        EXPECT_TRUE(back == 0.0f || std::fabs(back - 1.0f / 3.0f) < 1e-6f || std::fabs(back - 2.0f / 3.0f) < 1e-6f ||
                    back == 1.0f)
            << v;
    }
}

CarState Moving()
{
    CarState s;
    s.time = 12.5f;
    s.position[0] = 123.456f, s.position[1] = -7.25f, s.position[2] = -4000.0f;
    s.velocity[0] = 30.3f, s.velocity[1] = -1.2f, s.velocity[2] = 0.05f;
    s.acceleration[0] = 4.0f, s.acceleration[1] = 0.1f, s.acceleration[2] = -3.0f;
    s.angularAcceleration[1] = 1.5f;
    s.angularVelocity[0] = 0.2f, s.angularVelocity[1] = -0.8f, s.angularVelocity[2] = 0.4f;
    const float half = 0.6f;
    s.orientation[0] = 0.1f, s.orientation[1] = std::sin(half), s.orientation[2] = 0.05f, s.orientation[3] = std::cos(half);
    // The squared sine and cosine add up to 1, so n is the quaternion's length; dividing by it
    // gives the unit rotation that the component checks compare against.
    const float n = std::sqrt(0.01f + 0.0025f + 1.0f);
    for (float& c : s.orientation)
        c /= n;
    s.steering = -0.4f, s.control1 = 1.0f, s.control2 = 1.0f / 3.0f, s.control3 = 0.0f;
    s.gear = 5, s.powerRequest = 1, s.airborne = 1, s.upright = 1;
    return s;
}

TEST(CarState, AFullMessageComesBackWithinItsQuantisers)
{
    CarStateCodec codec;
    const CarState sent = Moving();
    PacketBitBuffer b;
    sent.Write(b, CarState::kFullMessage, 2, codec);
    // time 32, sender 2, flags 2, ang.acc 8 + 3x8, ang.vel 2x9 + 9 + 3x11, quaternion 4x7, positions
    // 20 + 18 + 20, controls 7 + 3x2 + 3 + 1.
    EXPECT_EQ(b.WriteBitCount(), 32 + 2 + 2 + 8 + 24 + 18 + 9 + 33 + 28 + 58 + 7 + 6 + 3 + 1);
    // The time has to be taken out first: Read receives it as an argument and starts at the sender
    // bits, so skipping this would shift every later field by 32 bits.
    EXPECT_EQ(b.ReadFloat(), 12.5f);
    CarState got;
    EXPECT_EQ(got.Read(b, 12.5f, CarState::kFullMessage, codec), 2u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got.position[i], sent.position[i], 0.01f) << i;
        EXPECT_NEAR(got.velocity[i], sent.velocity[i], 0.1f) << i;
        EXPECT_NEAR(got.acceleration[i], sent.acceleration[i], 0.1f) << i;
    }
    EXPECT_EQ(got.velocity[2], 0.0f) << "below one step: exactly 0";
    // 0.1 is slightly more than half a step, so plain rounding to nearest would return 0.197. The
    // check pins that a magnitude under one step becomes 0.
    EXPECT_EQ(got.acceleration[1], 0.0f) << "0.1 is below the 0.197 step";
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got.orientation[i], sent.orientation[i], 0.02f) << i;
    EXPECT_NEAR(got.angularVelocity[1], -0.8f, 0.01f);
    EXPECT_NEAR(got.angularAcceleration[1], 1.5f, 0.1f);
    // -0.4 lies between two steps (25.2 steps of 2 / 126 from 0), so the expected value is the
    // codec's own round trip, not the sent number.
    EXPECT_EQ(got.steering, codec.steering.DecodeCode(codec.steering.Encode(-0.4f)));
    EXPECT_EQ(got.control2, 1.0f / 3.0f);
    EXPECT_EQ(got.gear, 5);
    EXPECT_EQ(got.powerRequest, 1);
    EXPECT_EQ(got.blendRate, -1.0f);
    EXPECT_EQ(got.blendProgress, 0.0f);
    EXPECT_EQ(got.receivedPosition[0], got.position[0]);
    EXPECT_EQ(got.receivedTime, 12.5f);
}

// A grounded car sends its heading only; the receiver turns it into a pure rotation about y.
TEST(CarState, AGroundedCarsHeadingBecomesARotationAboutY)
{
    CarStateCodec codec;
    for (float yaw : {0.0f, 0.7f, -2.0f, 3.0f, -3.1f}) {
        CarState sent;
        sent.airborne = 0;
        sent.orientation[1] = std::sin(yaw / 2), sent.orientation[3] = std::cos(yaw / 2);
        PacketBitBuffer b;
        sent.Write(b, CarState::kOrientation | CarState::kNoTime, 0, codec);
        // No 32-bit time is written, and the 58 position bits travel with the orientation group
        // although the mask does not name them separately.
        EXPECT_EQ(b.WriteBitCount(), 2 + 2 + 8 + 58) << "heading only";
        CarState got;
        got.Read(b, 1.0f, CarState::kOrientation, codec);
        EXPECT_EQ(got.orientation[0], 0.0f);
        EXPECT_EQ(got.orientation[2], 0.0f);
        const float back = 2.0f * std::atan2(got.orientation[1], got.orientation[3]);
        // A quaternion and its negative are the same rotation, so the recovered angle can be a
        // whole turn away, and yaws near pi can wrap. The remainder folds both cases back before
        // the one-step tolerance is applied.
        float diff = std::remainder(back - yaw, 2.0f * kPi);
        EXPECT_LT(std::fabs(diff), 2.0f * kPi / 254.0f) << yaw;
    }
}

TEST(CarState, GroupsLeftOutKeepTheirValues)
{
    CarStateCodec codec;
    const CarState sent = Moving();
    PacketBitBuffer b;
    sent.Write(b, CarState::kControls | CarState::kNoTime, 1, codec);
    CarState got;
    // These values differ from both the defaults and the sent ones (30.3 and -4000), so a Read
    // that touched the left-out groups would show.
    got.velocity[0] = 9.0f;
    got.position[2] = 5.0f;
    got.Read(b, 2.0f, CarState::kControls, codec);
    EXPECT_EQ(got.velocity[0], 9.0f);
    EXPECT_EQ(got.position[2], 5.0f);
    EXPECT_EQ(got.gear, 5);
}

TEST(CarState, ExtrapolationStepsAtMostOneSixtiethAndLandsOnTheTime)
{
    const struct {
        float from, to;
        // The gap in sixtieths is rounded up, in either direction: 0.05 s is 3 steps, 0.02 s
        // backwards is 1.2 and so 2, and 0.0001 s still takes 1.
        int steps;
    } cases[] = {{1.0f, 1.05f, 3}, {1.0f, 0.98f, 2}, {1.0f, 1.0f, 0}, {2.0f, 2.0001f, 1}};
    for (const auto& c : cases) {
        CarState s;
        s.time = c.from;
        EXPECT_EQ(s.ExtrapolateTo(c.to), c.steps) << c.from << " to " << c.to;
        // Exact equality is intended: summing the steps could leave a rounding error, but the
        // state must end on the requested time itself.
        EXPECT_EQ(s.time, c.to);
    }
    // Grounded, constant speed along x: the position moves by v t; airborne it falls.
    CarState s;
    s.time = 1.0f;
    s.airborne = 0;
    s.velocity[0] = 10.0f;
    s.ExtrapolateTo(1.5f);
    EXPECT_NEAR(s.position[0], 5.0f, 1e-4f);
    EXPECT_EQ(s.velocity[1], 0.0f);
    CarState f;
    f.time = 1.0f;
    f.airborne = 1;
    f.ExtrapolateTo(2.0f);
    EXPECT_NEAR(f.velocity[1], -9.8f, 1e-3f);
    // A forged time moves nothing; a long gap is not stepped through one sixtieth at a time.
    CarState n;
    n.time = 1.0f;
    EXPECT_EQ(n.ExtrapolateTo(std::nanf("")), 0);
    EXPECT_EQ(n.ExtrapolateTo(INFINITY), 0);
    EXPECT_EQ(n.time, 1.0f);
    // A million seconds would need 60 million steps of one sixtieth. The count stops at 600, yet
    // the time still lands on the target.
    EXPECT_EQ(n.ExtrapolateTo(1.0e6f), 600);
    EXPECT_EQ(n.time, 1.0e6f);
}

TEST(CarState, BlendingFollowsTheSmoothStep)
{
    const struct {
        float progress;
        float s;
    } cases[] = {{0.5f, 0.5f}, {0.0f, 1.0f}, {0.25f, 1.0f - (3.0f - 0.5f) * 0.0625f}};
    for (const auto& c : cases) {
        CarState source;
        source.position[0] = 10.0f;
        source.blendRate = 1.0f;
        source.blendProgress = 0.0f;
        CarState target;
        target.position[0] = 20.0f;
        EXPECT_FALSE(source.BlendToward(target, c.progress));
        // The target is the state that changes: it starts at 20 and is drawn to the source's 10.
        // The weight s is what remains of its own value, 1 - (3 - 2p)p² for progress p. At p =
        // 0.25 that is 0.84375, which gives 18.4375.
        EXPECT_FLOAT_EQ(target.position[0], 10.0f + 10.0f * c.s) << c.progress;
    }
    CarState source;
    source.position[1] = 3.0f;
    source.blendProgress = 0.9f; // rate not chosen: 20
    CarState target;
    // Progress grows by rate times the time passed: 0.9 + 20 x 0.01 = 1.1 reaches 1, so the call
    // reports completion.
    EXPECT_TRUE(source.BlendToward(target, 0.01f));
    EXPECT_EQ(target.position[1], 3.0f) << "complete: a copy";
}

} // namespace
