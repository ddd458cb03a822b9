#pragma once
// The quantisers that pack online car states into packet bit fields: each fixes a value's range,
// its number of bits and its rounding. One codec holds the table; writer and reader use the same.
#include "game/render/cars/PacketBitBuffer.h"

#include <cstdint>

struct FloatQuantiser {
    const char* name = "";
    int32_t bits = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float halfStep = 0.0f;
    float step = 0.0f;
    float smallestSeen = 3.4028235e38f;
    float largestSeen = -3.4028235e38f;
    int32_t enabled = 1;

    // From the largest rounding error wanted / from a bit count. A range symmetric about 0 with 32
    // or more codes leaves one code out, so that 0 falls exactly on a code.
    static FloatQuantiser FromPrecision(const char* name, float minimum, float maximum, float precision);
    static FloatQuantiser FromBits(const char* name, float minimum, float maximum, int32_t bits);

    uint32_t Encode(float value);
    float DecodeCode(uint32_t code) const;
    void Write(PacketBitBuffer& buffer, float value) { buffer.WriteBits(Encode(value), bits); }
    float Read(PacketBitBuffer& buffer) const { return DecodeCode(buffer.ReadBits(bits)); }
};

struct IntQuantiser {
    const char* name = "";
    int32_t bits = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    int32_t enabled = 1;

    static IntQuantiser Make(const char* name, uint32_t minimum, uint32_t maximum);
    // Written as the offset from the minimum, the value clamped to the range.
    void Write(PacketBitBuffer& buffer, uint32_t value) const;
    uint32_t Read(PacketBitBuffer& buffer) const { return buffer.ReadBits(bits) + minimum; }
};

// Values clamped by a float quantiser's encoding, below and above its range.
struct QuantiserClampCounts {
    uint64_t below = 0;
    uint64_t above = 0;
};
QuantiserClampCounts& GetQuantiserClampCounts();

class CarStateCodec {
public:
    explicit CarStateCodec(uint32_t carTypeCount = 0);
    // The one codec of the program.
    static CarStateCodec& Get();

    IntQuantiser carSlotId, carType, partIndex, int2Bit, int3Bit, int4Bit;
    FloatQuantiser floatTime, floatSimTime, positionX, positionY, positionZ, velocity, matrix, angle, acceleration,
        angularAcceleration, compression, angularVelocity, control, steering;
};
