#include "game/audio/MixMapMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Tabrel {

namespace {

// trunc(32767 cos(k pi / 1022)) for k = 0..511, and 0 after them: a quarter cosine in 511 steps.
// Written out rather than computed on first use, so a curve reads it without the first-use guard
// (whose start-up path, inlined, also made every curve call save and restore six registers); a
// test checks every entry against the formula.
constexpr int32_t kCosine[513] = {
    32767, 32766, 32766, 32765, 32764, 32763, 32761, 32759, 32757, 32754, 32751, 32748, 32744, 32740, 32736, 32732,
    32727, 32722, 32716, 32711, 32705, 32698, 32692, 32685, 32677, 32670, 32662, 32654, 32645, 32636, 32627, 32618,
    32608, 32598, 32588, 32577, 32566, 32555, 32543, 32531, 32519, 32507, 32494, 32481, 32467, 32454, 32439, 32425,
    32410, 32395, 32380, 32365, 32349, 32333, 32316, 32299, 32282, 32265, 32247, 32229, 32211, 32192, 32173, 32154,
    32134, 32115, 32094, 32074, 32053, 32032, 32011, 31989, 31967, 31945, 31922, 31900, 31876, 31853, 31829, 31805,
    31781, 31756, 31731, 31706, 31680, 31654, 31628, 31602, 31575, 31548, 31521, 31493, 31465, 31437, 31408, 31379,
    31350, 31321, 31291, 31261, 31231, 31200, 31169, 31138, 31106, 31074, 31042, 31010, 30977, 30944, 30911, 30877,
    30844, 30810, 30775, 30740, 30705, 30670, 30634, 30599, 30562, 30526, 30489, 30452, 30415, 30377, 30339, 30301,
    30263, 30224, 30185, 30145, 30106, 30066, 30026, 29985, 29945, 29904, 29862, 29821, 29779, 29737, 29694, 29651,
    29608, 29565, 29522, 29478, 29434, 29389, 29345, 29300, 29254, 29209, 29163, 29117, 29071, 29024, 28977, 28930,
    28883, 28835, 28787, 28739, 28690, 28641, 28592, 28543, 28493, 28443, 28393, 28343, 28292, 28241, 28190, 28139,
    28087, 28035, 27983, 27930, 27877, 27824, 27771, 27717, 27663, 27609, 27555, 27500, 27445, 27390, 27335, 27279,
    27223, 27167, 27111, 27054, 26997, 26940, 26882, 26825, 26767, 26708, 26650, 26591, 26532, 26473, 26414, 26354,
    26294, 26234, 26173, 26112, 26051, 25990, 25929, 25867, 25805, 25743, 25680, 25618, 25555, 25492, 25428, 25365,
    25301, 25237, 25172, 25108, 25043, 24978, 24912, 24847, 24781, 24715, 24649, 24582, 24516, 24449, 24382, 24314,
    24247, 24179, 24111, 24042, 23974, 23905, 23836, 23767, 23697, 23628, 23558, 23488, 23417, 23347, 23276, 23205,
    23134, 23062, 22991, 22919, 22847, 22774, 22702, 22629, 22556, 22483, 22409, 22336, 22262, 22188, 22114, 22039,
    21965, 21890, 21815, 21740, 21664, 21589, 21513, 21437, 21360, 21284, 21207, 21130, 21053, 20976, 20898, 20821,
    20743, 20665, 20587, 20508, 20429, 20351, 20272, 20192, 20113, 20033, 19953, 19873, 19793, 19713, 19632, 19552,
    19471, 19390, 19308, 19227, 19145, 19063, 18981, 18899, 18817, 18734, 18652, 18569, 18486, 18402, 18319, 18235,
    18151, 18068, 17983, 17899, 17815, 17730, 17645, 17560, 17475, 17390, 17304, 17219, 17133, 17047, 16961, 16875,
    16788, 16702, 16615, 16528, 16441, 16354, 16267, 16179, 16091, 16004, 15916, 15827, 15739, 15651, 15562, 15474,
    15385, 15296, 15206, 15117, 15028, 14938, 14848, 14759, 14669, 14578, 14488, 14398, 14307, 14217, 14126, 14035,
    13944, 13853, 13761, 13670, 13578, 13486, 13394, 13302, 13210, 13118, 13026, 12933, 12841, 12748, 12655, 12562,
    12469, 12376, 12283, 12189, 12096, 12002, 11908, 11814, 11720, 11626, 11532, 11438, 11343, 11249, 11154, 11059,
    10964, 10869, 10774, 10679, 10584, 10488, 10393, 10297, 10202, 10106, 10010, 9914, 9818, 9722, 9626, 9529,
    9433, 9336, 9240, 9143, 9046, 8950, 8853, 8756, 8658, 8561, 8464, 8367, 8269, 8172, 8074, 7976,
    7879, 7781, 7683, 7585, 7487, 7389, 7291, 7193, 7094, 6996, 6898, 6799, 6700, 6602, 6503, 6404,
    6306, 6207, 6108, 6009, 5910, 5811, 5711, 5612, 5513, 5414, 5314, 5215, 5115, 5016, 4916, 4817,
    4717, 4617, 4518, 4418, 4318, 4218, 4118, 4018, 3918, 3818, 3718, 3618, 3518, 3418, 3318, 3217,
    3117, 3017, 2917, 2816, 2716, 2616, 2515, 2415, 2314, 2214, 2113, 2013, 1912, 1812, 1711, 1610,
    1510, 1409, 1309, 1208, 1107, 1007, 906, 805, 705, 604, 503, 402, 302, 201, 100, 0,
    0,
};

struct MixTables {
    int32_t log2k[512];   // floor(2000 log10(1 + k/512))
    int32_t exp602[602];  // floor(32768 x 10^(-(r+1)/2000)), last entry 16384
    float semitone[12];   // 2^(s/12)
    float cent[100];      // 2^(j/1200)

    MixTables()
    {
        for (int k = 0; k < 512; ++k)
            log2k[k] = int32_t(std::floor(2000.0 * std::log10(1.0 + double(k) / 512.0)));
        for (int r = 0; r < 601; ++r)
            exp602[r] = int32_t(std::floor(32768.0 * std::pow(10.0, -double(r + 1) / 2000.0)));
        exp602[601] = 16384;
        for (int s = 0; s < 12; ++s)
            semitone[s] = float(std::pow(2.0, double(s) / 12.0));
        for (int j = 0; j < 100; ++j)
            cent[j] = float(std::pow(2.0, double(j) / 1200.0));
    }
};

// Inlined into every conversion: each level and pitch word read it through a call
// that only checked its guard.
[[gnu::always_inline]] inline const MixTables& Tables()
{
    static const MixTables tables;
    return tables;
}

int32_t Frac(int32_t x) { return ((x & 0x1E) * 512) | 0x3FF; }

// x is 0..0x7FFF. Entry 511 and 512 are both 0, so the last step interpolates to 0 by itself.
int32_t Falling(int32_t x)
{
    const int32_t i = x >> 6;
    const int32_t y0 = kCosine[i];
    return y0 + (((kCosine[i + 1] - y0) * Frac(x)) >> 15);
}

// 0x7FFF less the table read from its far end: from 0x7FFF - c[i] toward 0x7FFF - c[i + 1].
int32_t Complement(int32_t x)
{
    const int32_t i = 511 - (x >> 6);
    const int32_t y0 = kCosine[i];
    return 0x7FFF - y0 + (((y0 - kCosine[i + 1]) * Frac(x)) >> 15);
}

} // namespace

const int32_t* LogTable() { return Tables().log2k; }
const int32_t* ExpTable() { return Tables().exp602; }
const int32_t* CosTable() { return kCosine; }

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
    switch (type) {
    case 0:
        return Falling(x);
    case 2: {
        const int32_t y = Falling(x);
        return (y * y) >> 15;
    }
    case 4:
        return Complement(x);
    case 6: {
        const int32_t y = Complement(x);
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
