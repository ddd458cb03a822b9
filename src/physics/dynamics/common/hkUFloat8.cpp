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
        // A positive float's bits shifted right by kBucketShift keep its exponent and the top
        // mantissa bits: each bucket spans a factor of 2^(1/16), less than the table's ratio
        // (about 1.069), so a bucket holds at most one entry and the search from its start is short.
        int k = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const uint32_t lowest = uint32_t(b) << kBucketShift;
            while (k < hkUFloat8::NUM_ENTRIES - 1 && bitsOfEntry(values[k]) < lowest) {
                ++k;
            }
            bucketStart[b] = uint8_t(k);
        }
    }
    static constexpr int kBucketShift = 19;
    static constexpr int kBuckets = 1 << (31 - kBucketShift);
    // For each bucket, the first entry not below the bucket's lowest value (255 when none is).
    uint8_t bucketStart[kBuckets];

    static uint32_t bitsOfEntry(float f)
    {
        uint32_t i;
        std::memcpy(&i, &f, 4);
        return i;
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
    const Table& tab = table();
    const int32_t v = bitsOf(value);
    // Every entry before the bucket's start is below the bucket, hence below value; the walk
    // stops at the first entry not below value, at most a step or two on, and never past 255.
    int k = tab.bucketStart[uint32_t(v) >> Table::kBucketShift];
    while (k < hkUFloat8::NUM_ENTRIES - 1 && bitsOf(tab.values[k]) < v) {
        ++k;
    }
    return uint8_t(k);
}
