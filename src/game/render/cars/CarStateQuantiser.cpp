/*
 * Maps floats and integers to fixed-width bit codes and back, with each width derived from a range
 * and the precision wanted. The constructor of the codec sets up the whole table, and its ranges
 * and precisions define the message layout, so changing one makes peers with another table misread
 * everything after that field. Encoding also records clamps and the extremes seen.
 */
#include "game/render/cars/CarStateQuantiser.h"

namespace {

QuantiserClampCounts gClamps;

// The smallest width whose codes cover the levels, at least 1: 201 levels need 8 bits, since 128
// is too few and 256 enough.
int32_t BitsFor(uint64_t levels)
{
    int32_t n = 1;
    while ((uint64_t(1) << n) < levels)
        ++n;
    return n;
}

FloatQuantiser WithCodes(const char* name, float minimum, float maximum, int32_t bits)
{
    FloatQuantiser q;
    q.name = name;
    q.bits = bits;
    q.minimum = minimum;
    q.maximum = maximum;
    const uint64_t span = uint64_t(1) << bits;
    const bool symmetric = minimum == -maximum;
    // This counts the steps between minimum and maximum. An even count puts 0 on a code: the
    // steering range -1..1 with 7 bits has 126 steps, so 0 is code 63, while 127 steps would put
    // it between two codes.
    const uint64_t codes = symmetric && span >= 32 ? span - 2 : span - 1;
    q.step = (maximum - minimum) / float(codes);
    q.halfStep = q.step / 2.0f;
    return q;
}

} // namespace

QuantiserClampCounts& GetQuantiserClampCounts() { return gClamps; }

FloatQuantiser FloatQuantiser::FromPrecision(const char* name, float minimum, float maximum, float precision)
{
    // Rounding to the nearest code errs by up to half a step, so a step may be twice the
    // precision. For velocity, 250 / 0.2 gives 1251 levels and 11 bits. The added 0.5 keeps a
    // quotient just under a whole number from losing a level.
    const int64_t levels = int64_t((maximum - minimum) / (2.0f * precision) + 0.5f) + 1;
    return WithCodes(name, minimum, maximum, BitsFor(uint64_t(levels)));
}

FloatQuantiser FloatQuantiser::FromBits(const char* name, float minimum, float maximum, int32_t bits)
{
    return WithCodes(name, minimum, maximum, bits);
}

uint32_t FloatQuantiser::Encode(float value)
{
    // NaN counts as the minimum.
    if (!(value >= minimum)) {
        value = minimum;
        ++gClamps.below;
    } else if (value > maximum) {
        value = maximum;
        ++gClamps.above;
    }
    // Recorded after clamping, so the extremes stay inside the range. These writes are why
    // encoding needs a non-const codec while decoding does not.
    if (value < smallestSeen)
        smallestSeen = value;
    if (value > largestSeen)
        largestSeen = value;
    // Adding 0.5 before truncation rounds to the nearest code.
    return uint32_t(int64_t((value - minimum) / step + 0.5f));
}

float FloatQuantiser::DecodeCode(uint32_t code) const
{
    float value = minimum + step * float(code);
    if (value < minimum)
        value = minimum;
    // The code left out of a symmetric range would decode past the end: steering code 127 gives
    // about 1.016 and is cut to 1.
    if (value > maximum)
        value = maximum;
    return value;
}

IntQuantiser IntQuantiser::Make(const char* name, uint32_t minimum, uint32_t maximum)
{
    IntQuantiser q;
    q.name = name;
    q.minimum = minimum;
    q.maximum = maximum;
    // Widened to 64 bits because the full 32-bit range has 2^32 levels, which would wrap to 0.
    q.bits = BitsFor(uint64_t(maximum) - minimum + 1);
    return q;
}

void IntQuantiser::Write(PacketBitBuffer& buffer, uint32_t value) const
{
    // Clamping comes first, since a value under the minimum would wrap to a huge offset in the
    // subtraction.
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    buffer.WriteBits(value - minimum, bits);
}

CarStateCodec::CarStateCodec(uint32_t carTypeCount)
    : carSlotId(IntQuantiser::Make("QuantCarSlotID", 0, 115)),
      carType(IntQuantiser::Make("QuantCarType", 0, carTypeCount)),
      partIndex(IntQuantiser::Make("QuantPartIndex", 0, 16000)),
      int2Bit(IntQuantiser::Make("QuantInt2Bit", 0, 3)),
      int3Bit(IntQuantiser::Make("QuantInt3Bit", 0, 7)),
      int4Bit(IntQuantiser::Make("QuantInt4Bit", 0, 15)),
      floatTime(FloatQuantiser::FromBits("QuantFloatTime", 0.0f, 14400.0f, 24)),
      floatSimTime(FloatQuantiser::FromPrecision("QuantFloatSimTime", 0.0f, 5400.0f, 0.001f)),
      positionX(FloatQuantiser::FromPrecision("PositionQuantizerX", -8000.0f, 8000.0f, 0.01f)),
      positionY(FloatQuantiser::FromPrecision("PositionQuantizerY", -2000.0f, 2000.0f, 0.01f)),
      positionZ(FloatQuantiser::FromPrecision("PositionQuantizerZ", -8000.0f, 8000.0f, 0.01f)),
      velocity(FloatQuantiser::FromPrecision("VelocityQuantizer", -125.0f, 125.0f, 0.1f)),
      matrix(FloatQuantiser::FromPrecision("MatrixQuantizer", -1.0f, 1.0f, 0.01f)),
      angle(FloatQuantiser::FromPrecision("AngleQuantizer", -0.5f, 0.5f, 0.0025f)),
      acceleration(FloatQuantiser::FromPrecision("AccelerationQuantizer", -25.0f, 25.0f, 0.1f)),
      angularAcceleration(FloatQuantiser::FromPrecision("AAccelerationQuantizer", -25.0f, 25.0f, 0.1f)),
      compression(FloatQuantiser::FromPrecision("CompressionQuantizer", 0.0f, 0.5f, 0.001f)),
      angularVelocity(FloatQuantiser::FromPrecision("AVelocityQuantizer", -5.0f, 5.0f, 0.01f)),
      control(FloatQuantiser::FromPrecision("ControlQuantizer", 0.0f, 1.0f, 0.15f)),
      steering(FloatQuantiser::FromPrecision("SteeringQuantizer", -1.0f, 1.0f, 0.01f))
{
}

CarStateCodec& CarStateCodec::Get()
{
    // Built on the first call and shared from then on, including the recorded extremes.
    static CarStateCodec codec;
    return codec;
}
