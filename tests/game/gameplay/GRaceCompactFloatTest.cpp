// The compact decimal: three significant digits, saturation at the ends of the 5-bit power, and
// random values against a reference encoding made from the exact decimal digits of each float.
#include "game/gameplay/race/GCompactFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

struct GRaceCompactCase {
    float value;
    int mantissa;
    int power;
    float decoded;
};

// The reference: the exact decimal expansion of the float (glibc prints it exactly), truncated
// to three significant digits at decimal exponent E; the power is E - 2 but never below -16
// (fewer digits are kept there), and from E = 18 on the value saturates at 999 x 10^15.
uint16_t GRaceCompactReference(float value)
{
    if (std::isnan(value) || value == 0.0f)
        return 0;
    const int sign = std::signbit(value) ? -1 : 1;
    if (std::isinf(value))
        return GCompactFloat::Pack(sign * 999, 15);
    char text[128];
    std::snprintf(text, sizeof text, "%.70e", double(std::fabs(value)));
    // "d.dddd...e[+-]XX"
    std::string digits;
    for (const char* p = text; *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    if (exponent >= 18)
        return GCompactFloat::Pack(sign * 999, 15);
    const int power = std::max(exponent - 2, -16);
    const int kept = exponent - power + 1; // 3, or fewer at the power's floor
    int m = 0;
    for (int i = 0; i < kept; ++i)
        m = m * 10 + (digits[size_t(i)] - '0');
    return m == 0 ? uint16_t(0) : GCompactFloat::Pack(sign * m, power);
}

} // namespace

TEST(GRaceCompactFloat, KeepsThreeSignificantDigits)
{
    const GRaceCompactCase cases[] = {
        {12345.0f, 123, 2, 12300.0f}, {-12345.0f, -123, 2, -12300.0f}, {0.5f, 500, -3, 0.5f},
        {999.0f, 999, 0, 999.0f},      {1000.0f, 100, 1, 1000.0f},       {100.0f, 100, 0, 100.0f},
        {1.0f, 100, -2, 1.0f},         {2500.0f, 250, 1, 2500.0f},       {99.99f, 999, -1, 99.9f},
    };
    for (const GRaceCompactCase& c : cases) {
        const GCompactFloat f(c.value);
        EXPECT_EQ(f.GetMantissa(), c.mantissa) << c.value;
        EXPECT_EQ(f.GetPower(), c.power) << c.value;
        EXPECT_FLOAT_EQ(f.Get(), c.decoded) << c.value;
    }
    EXPECT_EQ(GCompactFloat(0.0f).GetBits(), 0);
    EXPECT_EQ(GCompactFloat(-0.0f).GetBits(), 0);
}

// Huge, tiny and non-finite values stay inside the 5-bit power and the 11-bit mantissa (9.99e17f
// and 5e-15f are just below those decimals as floats, so their digits truncate to 998 and 49).
TEST(GRaceCompactFloat, SaturatesValuesThePowerCannotHold)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int mantissa;
        int power;
    } cases[] = {
        {1e18f, 999, 15},  {3.4e38f, 999, 15}, {inf, 999, 15},    {-inf, -999, 15}, {-1e30f, -999, 15},
        {9.99e17f, 998, 15}, {5e-15f, 49, -16}, {1e-16f, 1, -16},  {1e-20f, 0, 0},    {1.4e-45f, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        const GCompactFloat f(c.value);
        EXPECT_EQ(f.GetMantissa(), c.mantissa) << c.value;
        EXPECT_EQ(f.GetPower(), c.power) << c.value;
        EXPECT_TRUE(std::isfinite(f.Get())) << c.value;
    }
    EXPECT_FLOAT_EQ(GCompactFloat(inf).Get(), 999e15f);
}

// The decisive check: seeded random values (decimal magnitudes from 1e-18 to 1e20, and raw float
// bit patterns covering sub-normals and the largest values) encode exactly as the reference does,
// and decode to within float rounding of m x 10^p.
TEST(GRaceCompactFloat, RandomValuesMatchTheReferenceEncoding)
{
    std::mt19937 rng(0x5EED1234u);
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-18, 20);
    std::uniform_int_distribution<uint32_t> bits;
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        float value;
        if (i % 2 == 0) {
            value = float(unit(rng) * std::pow(10.0, exponent(rng)));
            if (rng() & 1)
                value = -value;
        } else {
            uint32_t b = bits(rng);
            std::memcpy(&value, &b, 4);
        }
        const uint16_t expected = GRaceCompactReference(value);
        const GCompactFloat f(value);
        ASSERT_EQ(f.GetBits(), expected) << "value " << value << " reference m " << GCompactFloat::Mantissa(expected)
                                         << " p " << GCompactFloat::Power(expected) << ", got m " << f.GetMantissa()
                                         << " p " << f.GetPower();
        const double exact = double(f.GetMantissa()) * std::pow(10.0, f.GetPower());
        ASSERT_NEAR(double(f.Get()), exact, std::fabs(exact) * 1e-6 + 1e-44) << value;
        ++checked;
    }
    EXPECT_EQ(checked, 200000);
}
