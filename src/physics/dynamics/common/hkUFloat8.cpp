#include "physics/dynamics/common/hkUFloat8.h"

#include <cmath>
#include <cstring>

namespace {
struct Table {
    float values[hkUFloat8::NUM_ENTRIES];
    Table()
    {
        for (int k = 0; k < 8; ++k) {
            values[k] = float(k) / 100.0f;
        }
        // 0.075 r^(k - 8) with r chosen so that entry 255 is 1000002.
        const double first = 0.075;
        const double last = 1000002.0;
        const double r = std::pow(last / first, 1.0 / 247.0);
        for (int k = 8; k < 255; ++k) {
            values[k] = float(first * std::pow(r, double(k - 8)));
        }
        values[255] = float(last);
    }
};

const Table& table()
{
    static const Table t;
    return t;
}

int32_t bitsOf(float f)
{
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i;
}
} // namespace

const float* hkUFloat8::getEncodeTable()
{
    return table().values;
}

float hkUFloat8::decode(uint8_t code)
{
    return table().values[code];
}

uint8_t UFloat8Encode(float value)
{
    // Non-negative floats order as their bit patterns; everything at or below zero is code 0.
    if (!(value > 0.0f)) {
        return 0;
    }
    const float* t = table().values;
    const int32_t v = bitsOf(value);
    int lo = 0;
    int hi = hkUFloat8::NUM_ENTRIES - 1;
    if (v > bitsOf(t[hi])) {
        return uint8_t(hi);
    }
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (bitsOf(t[mid]) < v) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return uint8_t(lo);
}
