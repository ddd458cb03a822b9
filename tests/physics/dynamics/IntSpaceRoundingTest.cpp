// The conversions of floats into the broadphase's integer space and the MOPP's 24-bit space
// round as nearbyint does (to nearest, ties to even), to the unit: boxes and queries built from
// them must not move by one. A sweep over the whole range with the exact halves, the clamps at
// both ends and non-numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "physics/agents/stream/hkpCollectionCollectionAgent3.h"
#include "physics/collide/mopp/hkpMoppCommands.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {

constexpr float kIntSpaceMax = 2147352576.0f;

uint32_t expectedIntSpace(float v, float offset, float scale)
{
    float x = (v + offset) * scale;
    if (!(x > 0.0f)) {
        x = 0.0f;
    }
    if (x > kIntSpaceMax) {
        x = kIntSpaceMax;
    }
    return uint32_t(std::nearbyint(x));
}

int32_t expectedMopp(float v)
{
    if (!(v == v)) {
        return 0;
    }
    const float limit = 1073741824.0f;
    v = v < -limit ? -limit : v > limit ? limit : v;
    return int32_t(std::nearbyint(v));
}

TEST(IntSpaceRoundingTest, ConversionsRoundAsNearbyint)
{
    std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 0.49999997f, 0.50000006f,
                                 8388607.5f, 8388608.0f, 16777215.0f, 1073741824.0f, -1073741824.0f, 2.0e9f,
                                 kIntSpaceMax, 2147483520.0f, 3.0e9f, -3.0e9f, 1e30f, -1e30f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
    // every exact half from 0 to 2^23 in steps, and a sweep of the float line by its bits
    for (int i = 0; i < 200000; ++i) {
        values.push_back(float(i * 41 % 8388608) + 0.5f);
        values.push_back(-(float(i * 37 % 8388608) + 0.5f));
    }
    for (uint32_t bits = 0; bits < 0x4F800000u; bits += 0x1357u) {
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(f);
        values.push_back(-f);
    }
    for (const float v : values) {
        ASSERT_EQ(hkpWorldOps::convertToInt32(v, 0.0f, 1.0f), expectedIntSpace(v, 0.0f, 1.0f)) << v;
        ASSERT_EQ(hkpWorldOps::convertToInt32(v, 100.25f, 3.0f), expectedIntSpace(v, 100.25f, 3.0f)) << v;
        ASSERT_EQ(hkpCollectionCollectionAgent3::convertToInt(v, 0.0f, 1.0f), expectedIntSpace(v, 0.0f, 1.0f)) << v;
        ASSERT_EQ(hkpCollectionCollectionAgent3::convertToInt(v, -7.5f, 0.5f), expectedIntSpace(v, -7.5f, 0.5f)) << v;
        ASSERT_EQ(hkpMopp::roundClamped(v), expectedMopp(v)) << v;
    }
}

} // namespace
