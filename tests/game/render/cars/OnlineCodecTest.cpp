/*
 * Checks the online car messages from the bit level up: first how fields and texts are packed into
 * a PacketBitBuffer, then how a CarState survives being written and read through the quantisers of
 * a CarStateCodec, and last how a state is captured from a vehicle. The reader has to mirror the
 * writer field by field, because the bits carry no marks of their own, so the tests compare bit
 * positions as well as values. Random states come from a fixed seed, and their values are compared
 * to within a quantiser step.
 */
#include "game/render/cars/CarState.h"
#include "game/render/cars/ExtrapolatedCar.h"
#include "game/render/cars/PacketBitBuffer.h"

#include "OnlineCarStandIns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Each case fixes the exact bytes, not just the round trip, since a writer and reader that shared
// the same wrong bit order would still agree with each other.
TEST(OnlineCodecBits, FieldsPackMostSignificantBitFirstAcrossByteEdges)
{
    // `back` is what a read of the same width returns; it differs from `value` where bits above
    // the width are dropped, as with 2 written in one bit.
    struct Field {
        uint32_t value;
        int bits;
        uint32_t back;
    };
    // Worked example for nine bits: 0x1A5 is 1 1010 0101, so the first byte takes 1101 0010 (0xD2)
    // and the last 1 lands at the top of the next byte (0x80).
    const struct {
        const char* what;
        std::vector<Field> fields;
        int bitCount;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a boolean written as 2 is 0", {{2, 1, 0}, {3, 1, 1}}, 2, {0x40}},
        {"8 bits at a byte boundary take one byte", {{0xA5, 8, 0xA5}}, 8, {0xA5}},
        {"9 bits spill one bit", {{0x1A5, 9, 0x1A5}}, 9, {0xD2, 0x80}},
        {"high bits above n fall away", {{0xFFFFFFF0u, 4, 0}}, 4, {0x00}},
        {"32 bits after one bit", {{1, 1, 1}, {0x89ABCDEFu, 32, 0x89ABCDEFu}}, 33, {0xC4, 0xD5, 0xE6, 0xF7, 0x80}},
    };
    for (const auto& c : cases) {
        PacketBitBuffer b;
        for (const Field& f : c.fields)
            b.WriteBits(f.value, f.bits);
        EXPECT_EQ(b.WriteBitCount(), c.bitCount) << c.what;
        // ByteSize counts a partly filled byte as a whole one: 33 bits give 5 bytes, the unused
        // low bits being zero.
        EXPECT_EQ(std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize()), c.bytes) << c.what;
        // Reading has its own position, which still stands at the start after the writes.
        for (const Field& f : c.fields)
            EXPECT_EQ(b.ReadBits(f.bits), f.back) << c.what;
    }
}

TEST(OnlineCodecBits, ThirtyTwoBitFieldsFromEveryOffset)
{
    // From offsets 1 to 7 a 32-bit field touches five bytes, so these offsets exercise the split
    // that offset 0 does not need.
    for (int offset = 0; offset < 8; ++offset) {
        PacketBitBuffer b;
        if (offset > 0)
            b.WriteBits(0x55, offset);
        b.WriteBits(0xDEADBEEFu, 32);
        // A second field with only its lowest bit set shows that the first one ended at the right
        // bit: a slip by one place would change its value.
        b.WriteBits(0x00000001u, 32);
        PacketBitBuffer in;
        in.SetData(b.Data(), size_t(b.ByteSize()));
        if (offset > 0)
            in.ReadBits(offset);
        EXPECT_EQ(in.ReadBits(32), 0xDEADBEEFu) << offset;
        EXPECT_EQ(in.ReadBits(32), 1u) << offset;
    }
}

TEST(OnlineCodecBits, LengthsAndTextsStayInsideTheirBuffers)
{
    // 0xFFFF is a negative length: nothing is read, and a text comes back empty.
    {
        // A text is a 16-bit signed length followed by its bytes. The 32 bits written after the
        // length are there to be left unread.
        PacketBitBuffer b;
        b.WriteBits(0xFFFF, 16);
        b.WriteBits(0x41414141u, 32);
        char text[8] = "xxxxxxx";
        EXPECT_EQ(b.ReadString(text, sizeof(text)), -1);
        EXPECT_EQ(text[0], '\0');
        EXPECT_EQ(b.ReadBitPosition(), 16) << "no bytes read";
    }
    // A length above the caller's capacity fills only the capacity (NUL included) and skips the rest.
    {
        // The length is 13 and the capacity 5, so four characters and the NUL are stored and the
        // other nine are skipped. The return value is the length sent, not the number stored.
        PacketBitBuffer b;
        b.WriteString("overlong text");
        b.WriteBits(0x3C, 8);
        // One byte larger than the capacity passed to ReadString, so text[5] shows a write past
        // the limit.
        char text[6];
        std::memset(text, '#', sizeof(text));
        char guard = '#';
        EXPECT_EQ(b.ReadString(text, 5), 13);
        EXPECT_STREQ(text, "over");
        EXPECT_EQ(text[5], '#');
        EXPECT_EQ(guard, '#');
        // Were the remainder left in place, this read would return a character of the text, and
        // whatever follows in a message would be misread.
        EXPECT_EQ(b.ReadBits(8), 0x3Cu) << "the rest was skipped";
    }
    // An empty text is 16 zero bits.
    {
        PacketBitBuffer b;
        b.WriteString("");
        EXPECT_EQ(b.WriteBitCount(), 16);
        char text[4] = "abc";
        EXPECT_EQ(b.ReadString(text, sizeof(text)), 0);
        EXPECT_STREQ(text, "");
    }
    // SetData of nothing, of more than the capacity; reads at the capacity's end.
    {
        PacketBitBuffer b;
        b.SetData(nullptr, 0);
        EXPECT_EQ(b.WriteBitCount(), 0);
        // Filled with ones so that data and the zeros returned past the end cannot be confused.
        std::vector<uint8_t> big(PacketBitBuffer::kCapacityBytes + 100, 0xFF);
        b.SetData(big.data(), big.size());
        EXPECT_EQ(b.WriteBitCount(), PacketBitBuffer::kCapacityBits);
        b.ReadBits(32);
        // Starts at 1 because one word has just been read: 2592 bytes are 648 words, and these 647
        // reads take the position exactly to the end.
        for (int i = 1; i < PacketBitBuffer::kCapacityBits / 32; ++i)
            b.ReadBits(32);
        EXPECT_EQ(b.ReadBits(32), 0u) << "past the 2592 bytes: zeros";
        EXPECT_EQ(b.ReadFloat(), 0.0f);
        char text[4];
        EXPECT_EQ(b.ReadBytes(text, sizeof(text)), 0);
    }
    // A new buffer is zeroed: a read past a short message gives no stale bits.
    {
        PacketBitBuffer b;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b.Data()[PacketBitBuffer::kCapacityBytes - 1 - i], 0);
    }
}

// A random state of the given shape.
CarState OnlineCodecRandomState(std::mt19937& rng, bool airborne, bool upright)
{
    // The round trip is judged to within one quantiser step, so a range widened beyond what its
    // quantiser can carry would make the comparison fail. The order of the draws matters as well:
    // an added or moved draw changes the states that follow for the same seed.
    std::uniform_real_distribution<float> pos(-7000.0f, 7000.0f), height(-1500.0f, 1500.0f), vel(-120.0f, 120.0f),
        acc(-24.0f, 24.0f), av(-4.9f, 4.9f), unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f), angle(-3.1f, 3.1f);
    CarState s;
    s.time = unit(rng) * 1000.0f;
    s.position[0] = pos(rng), s.position[1] = height(rng), s.position[2] = pos(rng);
    for (int i = 0; i < 3; ++i) {
        s.velocity[i] = vel(rng);
        s.acceleration[i] = acc(rng);
        s.angularVelocity[i] = av(rng);
        s.angularAcceleration[i] = acc(rng);
    }
    float q[4] = {signedUnit(rng), signedUnit(rng), signedUnit(rng), signedUnit(rng)};
    // A car on the ground gets a pure turn about y, because without kFull its orientation is held
    // to the precision of a single angle; a tilt would be lost. The half angle makes it a unit
    // quaternion.
    if (!airborne) {
        const float yaw = angle(rng);
        q[0] = q[2] = 0.0f, q[1] = std::sin(yaw / 2), q[3] = std::cos(yaw / 2);
    }
    onlinequat::Normalise(q);
    std::memcpy(s.orientation, q, sizeof(q));
    s.steering = signedUnit(rng);
    s.control1 = unit(rng), s.control2 = unit(rng), s.control3 = unit(rng);
    // Gears 0 to 7, the same range that Capture clamps to.
    s.gear = uint8_t(rng() % 8);
    s.powerRequest = uint8_t(rng() % 2);
    s.airborne = airborne;
    s.upright = upright;
    return s;
}

// Within one step of the quantiser; values read back below one step are 0, which a value up to one
// and a half steps can give (the code next to zero decodes just below the step).
void OnlineCodecNear(float got, float sent, const FloatQuantiser& q, bool snapped)
{
    // With a step of 0.1, a sent 0.14 may come back as 0 because it is below 0.15, while 0.16
    // coming back as 0 still fails.
    if (snapped && got == 0.0f && std::fabs(sent) < 1.5f * q.step)
        return;
    EXPECT_NEAR(got, sent, q.step);
}

// Every flag set, airborne or not: each field sent comes back within one step of its quantiser.
TEST(OnlineCodecStates, RandomStatesRoundTripForEveryFlagSet)
{
    // Covers 16 group combinations, 4 settings of kFull and kNoTime, 4 shapes and 8 random states
    // each: 2048 round trips.
    CarStateCodec codec;
    std::mt19937 rng(115);
    for (uint8_t groups = 0; groups < 16; ++groups)
        for (uint8_t extra : {uint8_t(0), CarState::kFull, CarState::kNoTime, uint8_t(CarState::kFull | CarState::kNoTime)})
            for (int shape = 0; shape < 4; ++shape)
                for (int n = 0; n < 8; ++n) {
                    const uint8_t flags = uint8_t(groups | extra);
                    // Bit 0 of `shape` is airborne and bit 1 upright, so shape 2 is a car standing
                    // on its wheels.
                    const bool airborne = shape & 1, upright = shape & 2;
                    const bool full = flags & CarState::kFull;
                    const CarState sent = OnlineCodecRandomState(rng, airborne, upright);
                    PacketBitBuffer b;
                    sent.Write(b, flags, 3, codec);
                    // A marker behind the body. If Read took a bit too many or too few, the checks
                    // below would catch it even when the values happened to look right.
                    b.WriteBits(1, 1);
                    PacketBitBuffer in;
                    in.SetData(b.Data(), size_t(b.ByteSize()));
                    // The time leads the message as a plain float and is taken by the caller
                    // before Read. With kNoTime no such float is written, and reading one here
                    // would shift the whole body.
                    const float time = (flags & CarState::kNoTime) ? 4.0f : in.ReadFloat();
                    CarState got;
                    // Read returns the sender index given to Write. These are ASSERTs because once
                    // the position is off, comparing the fields means nothing.
                    ASSERT_EQ(got.Read(in, time, flags, codec), 3u);
                    ASSERT_EQ(in.ReadBits(1), 1u) << "the trailing bit follows the body";
                    // Compared with the writer's count, not that of `in`, which was loaded in
                    // whole bytes and may include padding.
                    ASSERT_EQ(in.ReadBitPosition(), b.WriteBitCount());
                    SCOPED_TRACE(testing::Message() << "flags " << int(flags) << " shape " << shape);
                    if (!(flags & CarState::kNoTime)) {
                        EXPECT_EQ(got.time, sent.time);
                    }
                    // Both shape bits are compared whatever the flags, even with no group set: the
                    // layout of the groups depends on them.
                    EXPECT_EQ(got.airborne, sent.airborne);
                    EXPECT_EQ(got.upright, sent.upright);
                    if (flags & CarState::kAcceleration) {
                        for (int i = 0; i < 3; ++i)
                            OnlineCodecNear(got.acceleration[i], sent.acceleration[i], codec.acceleration, true);
                        // An airborne state without kFull does not carry this value, so the
                        // receiver must end up with 0.
                        if (!airborne || full)
                            OnlineCodecNear(got.angularAcceleration[1], sent.angularAcceleration[1],
                                            codec.angularAcceleration, true);
                        else
                            EXPECT_EQ(got.angularAcceleration[1], 0.0f);
                    }
                    if (flags & CarState::kVelocities) {
                        for (int i = 0; i < 3; ++i)
                            OnlineCodecNear(got.velocity[i], sent.velocity[i], codec.velocity, true);
                        OnlineCodecNear(got.angularVelocity[1], sent.angularVelocity[1], codec.angularVelocity, true);
                        // For a car on the ground without kFull, only the turn rate about y is
                        // checked; the x and z rates need an airborne or full state.
                        if (airborne || full) {
                            EXPECT_NEAR(got.angularVelocity[0], sent.angularVelocity[0], codec.angularVelocity.step);
                            EXPECT_NEAR(got.angularVelocity[2], sent.angularVelocity[2], codec.angularVelocity.step);
                        }
                    }
                    if (flags & CarState::kOrientation) {
                        EXPECT_NEAR(got.position[0], sent.position[0], codec.positionX.step);
                        EXPECT_NEAR(got.position[1], sent.position[1], codec.positionY.step);
                        EXPECT_NEAR(got.position[2], sent.position[2], codec.positionZ.step);
                        // q and -q are one rotation.
                        const float dot = got.orientation[0] * sent.orientation[0] + got.orientation[1] * sent.orientation[1] +
                                          got.orientation[2] * sent.orientation[2] + got.orientation[3] * sent.orientation[3];
                        // The decoder may return either sign. If (0, 0, 0, 1) comes back as (0, 0,
                        // 0, -1), the dot product is -1 and the flip makes the components
                        // comparable.
                        const float sign = dot < 0.0f ? -1.0f : 1.0f;
                        // The compact form is bounded by its angle step, scaled by 2 pi to
                        // radians. Quaternion components change by at most half the change in yaw,
                        // so this bound leaves room for rounding. The other forms are held to the
                        // step of a matrix element.
                        const float step = (!airborne && !full) ? 2.0f * onlinequat::kPi * codec.angle.step : codec.matrix.step;
                        for (int i = 0; i < 4; ++i)
                            EXPECT_NEAR(got.orientation[i] * sign, sent.orientation[i], step) << i;
                    }
                    if (flags & CarState::kControls) {
                        EXPECT_NEAR(got.steering, sent.steering, codec.steering.step);
                        EXPECT_NEAR(got.control1, sent.control1, codec.control.step);
                        EXPECT_NEAR(got.control2, sent.control2, codec.control.step);
                        EXPECT_NEAR(got.control3, sent.control3, codec.control.step);
                        // Gear and power request are small whole numbers sent without quantising,
                        // so they must match exactly.
                        EXPECT_EQ(got.gear, sent.gear);
                        EXPECT_EQ(got.powerRequest, sent.powerRequest);
                    }
                }
}

// A quaternion of zero length stands for no rotation and cannot be normalised by division, so the
// receiver has to end with a usable one.
TEST(OnlineCodecStates, AReceivedZeroQuaternionBecomesTheIdentity)
{
    CarStateCodec codec;
    CarState sent;
    for (float& c : sent.orientation)
        c = 0.0f;
    PacketBitBuffer b;
    // Written without a time, so Read can start at the first bit; the time is passed to it as an
    // argument instead.
    sent.Write(b, CarState::kFullMessage | CarState::kNoTime, 0, codec);
    CarState got;
    got.Read(b, 1.0f, CarState::kFullMessage, codec);
    EXPECT_EQ(got.orientation[0], 0.0f);
    EXPECT_EQ(got.orientation[1], 0.0f);
    EXPECT_EQ(got.orientation[2], 0.0f);
    EXPECT_EQ(got.orientation[3], 1.0f);
}

// Two captures go into the same state, so the second also shows that values left by the first,
// such as the acceleration and the power request, are replaced.
TEST(OnlineCodecStates, CaptureTakesTheVehicle)
{
    onlinestandin::Vehicle v;
    v.body.position[0] = 5.0f;
    v.body.velocity[2] = 3.0f;
    v.body.angularVelocity[1] = 0.5f;
    // Acceleration is the scalar times the direction: 2 along (0, 0, 1) gives 2 on z. It counts
    // here because the speed of 3, squared to 9, is above the limit of 1.
    v.scalarAcceleration = 2.0f;
    v.direction[0] = 0.0f, v.direction[2] = 1.0f;
    v.controls = {-0.5f, 1.0f, 0.0f, 0.25f, true};
    v.enginePower = 1.0f;
    v.gear = 9;
    v.localAngularAcceleration[1] = 1.5f;
    CarState s;
    s.Capture(v, 7.0f, true);
    EXPECT_EQ(s.time, 7.0f);
    EXPECT_EQ(s.position[0], 5.0f);
    EXPECT_EQ(s.acceleration[2], 2.0f);
    EXPECT_FLOAT_EQ(s.angularAcceleration[1], 1.5f);
    EXPECT_EQ(s.gear, 7) << "clamped to 0..7";
    EXPECT_EQ(s.powerRequest, 1);
    EXPECT_EQ(s.airborne, 0);
    EXPECT_EQ(s.upright, 1);
    EXPECT_EQ(s.blendRate, 20.0f);
    // Slow (speed squared at most 1), or not driving: no acceleration; a wheel off the ground: airborne;
    // lying on its side: not upright; no engine request: no power request.
    v.body.velocity[2] = 1.0f;
    // Three of the four wheels touching is already enough to count as airborne.
    v.wheelsOnGround = 3;
    v.enginePower = 0.0f;
    // The square root of one half in both x and w is a quarter turn about x, which leaves the
    // car's up direction horizontal.
    const float side = std::sqrt(0.5f);
    v.body.orientation[0] = side, v.body.orientation[3] = side;
    s.Capture(v, 8.0f, true);
    // The speed is exactly 1, so this pins the limit itself as belonging to the slow side.
    EXPECT_EQ(s.acceleration[2], 0.0f);
    EXPECT_EQ(s.airborne, 1);
    EXPECT_EQ(s.upright, 0);
    EXPECT_EQ(s.powerRequest, 0);
}

} // namespace
