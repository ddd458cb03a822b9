#pragma once
// GCompactFloat: a 16-bit decimal with three significant digits, the form in which event records
// keep cash values and challenge goals. Bits 0-4 hold a signed power of ten p (-16..15), bits 5-15
// a signed mantissa m (-1024..1023); the value is m x 10^p.
//
// Encoding truncates |x| to its first three significant digits (scaled up by tens into 100..999,
// or down by integer division below 1000). Values the 5-bit power cannot express saturate:
// magnitudes of 10^18 and above (and +-infinity) store +-999 x 10^15; below 10^-14 the power stays
// at -16 and the mantissa keeps what is left (0 below 10^-16); NaN, 0 and -0 store 0. No loop runs
// longer than the power range allows.
#include <cstdint>

class GCompactFloat {
public:
    static constexpr int kMinPower = -16;
    static constexpr int kMaxPower = 15;
    static constexpr int kMaxMantissa = 999;

    GCompactFloat() = default;
    explicit GCompactFloat(float value) : mBits(Encode(value)) {}

    static GCompactFloat FromBits(uint16_t bits)
    {
        GCompactFloat c;
        c.mBits = bits;
        return c;
    }

    // The stored bits; the decoded value.
    uint16_t GetBits() const { return mBits; }
    float Get() const { return Decode(mBits); }
    operator float() const { return Decode(mBits); }
    GCompactFloat& operator=(float value)
    {
        mBits = Encode(value);
        return *this;
    }

    // The signed mantissa and power of the stored bits.
    int GetMantissa() const { return Mantissa(mBits); }
    int GetPower() const { return Power(mBits); }

    static uint16_t Encode(float value);
    static float Decode(uint16_t bits);
    static int Mantissa(uint16_t bits) { return int(int16_t(bits)) >> 5; }
    static int Power(uint16_t bits)
    {
        const int p = bits & 0x1F;
        return p >= 16 ? p - 32 : p;
    }
    static uint16_t Pack(int mantissa, int power) { return uint16_t((uint32_t(mantissa) << 5) | (uint32_t(power) & 0x1Fu)); }

private:
    uint16_t mBits = 0;
};
static_assert(sizeof(GCompactFloat) == 2, "a compact decimal is 16 bits");
