#include "game/audio/MixMapMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Tabrel {

namespace {

struct MixTables {
    int32_t log2k[512];   // floor(2000 log10(1 + k/512))
    int32_t exp602[602];  // floor(32768 x 10^(-(r+1)/2000)), last entry 16384
    int32_t cosine[513];  // trunc(32767 cos(k pi / 1022)), last entry 0
    float semitone[12];   // 2^(s/12)
    float cent[100];      // 2^(j/1200)

    MixTables()
    {
        for (int k = 0; k < 512; ++k)
            log2k[k] = int32_t(std::floor(2000.0 * std::log10(1.0 + double(k) / 512.0)));
        for (int r = 0; r < 601; ++r)
            exp602[r] = int32_t(std::floor(32768.0 * std::pow(10.0, -double(r + 1) / 2000.0)));
        exp602[601] = 16384;
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 512; ++k)
            cosine[k] = int32_t(32767.0 * std::cos(double(k) * pi / 1022.0));
        cosine[512] = 0;
        for (int s = 0; s < 12; ++s)
            semitone[s] = float(std::pow(2.0, double(s) / 12.0));
        for (int j = 0; j < 100; ++j)
            cent[j] = float(std::pow(2.0, double(j) / 1200.0));
    }
};

// Inlined into every conversion: each mix curve, level and pitch word read it through a call
// that only checked its guard.
[[gnu::always_inline]] inline const MixTables& Tables()
{
    static const MixTables tables;
    return tables;
}

int32_t Frac(int32_t x) { return ((x & 0x1E) * 512) | 0x3FF; }

int32_t Falling(const MixTables& t, int32_t x)
{
    const int32_t i = x / 64;
    const int32_t y0 = t.cosine[i];
    if (y0 == 0)
        return 0;
    return y0 + (((t.cosine[i + 1] - y0) * Frac(x)) >> 15);
}

int32_t Complement(const MixTables& t, int32_t x)
{
    const int32_t i = 511 - x / 64;
    const int32_t y0 = 0x7FFF - t.cosine[i];
    const int32_t y1 = 0x7FFF - t.cosine[i + 1];
    return y0 + (((y1 - y0) * Frac(x)) >> 15);
}

} // namespace

const int32_t* LogTable() { return Tables().log2k; }
const int32_t* ExpTable() { return Tables().exp602; }
const int32_t* CosTable() { return Tables().cosine; }

int32_t LinearToMillibels(int32_t x)
{
    if (x <= 0)
        return kSilenceMB;
    if (x > 0x7FFF)
        x = 0x7FFF;
    int b = 14;
    while (((x >> b) & 1) == 0)
        --b;
    const int i = 14 - b;
    const int32_t m = x - (1 << b);
    const int32_t j = i < 5 ? (m >> (5 - i)) : ((m << (i - 5)) | ((1 << (i - 5)) - 1));
    const int32_t result = Tables().log2k[j & 511] - 602 * (i + 1);
    return result < kSilenceMB ? kSilenceMB : result;
}

int32_t MillibelsToLinear(int32_t mB)
{
    // Without branches: the level's magnitude (INT32_MIN's too) as whole halvings of 602 mB and a
    // remainder; every exponent entry is below 2^15, so from 16 halvings on the shift leaves 0
    // (the shift is kept below 32). Levels that come out below 50 are silence, 0 or above full.
    const uint32_t neg = mB < 0 ? 0u - uint32_t(mB) : 0u;
    const uint32_t q = neg / 602u;
    const uint32_t r = neg - 602u * q;
    const int32_t shifted = Tables().exp602[r] >> (q < 31u ? q : 31u);
    const int32_t result = shifted < 50 ? 0 : shifted;
    return mB >= 0 ? 0x7FFF : result;
}

float CentsToRatio(int32_t cents)
{
    const MixTables& t = Tables();
    const bool negative = cents < 0;
    int64_t k = negative ? -int64_t(cents) : int64_t(cents);
    int64_t octaves = k / 1200;
    const int64_t rest = k - octaves * 1200;
    if (octaves > 126)
        octaves = 126; // beyond float range; the callers limit their arguments far below this
    // 2^octaves made from its exponent bits (exactly what ldexp gives for 0 to 126, without the
    // library call the mixer's pitch words paid for on every object each frame).
    const uint32_t powerBits = uint32_t(127 + octaves) << 23;
    float power;
    std::memcpy(&power, &powerBits, sizeof power);
    const float ratio = power * t.semitone[rest / 100] * t.cent[rest % 100];
    return negative ? 1.0f / ratio : ratio;
}

int32_t EvalMixCurve(int32_t type, int32_t x)
{
    if (x < 0)
        x = 0;
    if (x > 0x7FFF)
        x = 0x7FFF;
    if (type < 0 || type > 9)
        return 0;
    if ((type & 1) != 0) {
        x = 0x7FFF - x;
        --type;
    }
    const MixTables& t = Tables();
    switch (type) {
    case 0:
        return Falling(t, x);
    case 2: {
        const int32_t y = Falling(t, x);
        return (y * y) >> 15;
    }
    case 4:
        return Complement(t, x);
    case 6: {
        const int32_t y = Complement(t, x);
        return (y * y) >> 15;
    }
    default: // 8
        return 0x7FFF - x;
    }
}

int32_t UnitToCurveInput(float u)
{
    if (!(u > 0.0f))
        return 0;
    if (u >= 1.0f)
        return 32767;
    return int32_t(u * 32767.0f);
}

float EvalMixCurveUnit(int32_t type, float u) { return float(EvalMixCurve(type, UnitToCurveInput(u))) / 32767.0f; }

} // namespace Tabrel

namespace Sound {

int32_t CentsToRatio4096(uint16_t output)
{
    return int32_t(Tabrel::CentsToRatio(int32_t(int16_t(output))) * 4096.0f);
}

} // namespace Sound
