/*
 * Builds a broadphase with known quantisation and computes, apart from the sweep's own code, the
 * endpoint values it should hold. A test makes a sweep, turns float boxes into 16-bit endpoints
 * with the reference functions, and compares them with those read back from the sweep's axes. The
 * quantisers take scale and offsets from the sweep, so its quantisation must be set first. The
 * rest builds boxes, pair keys and a record of cast hits.
 */
#pragma once
// Helpers of the broadphase tests: a broadphase over a world box quantised as the world sets it
// up, a reference quantiser written from the published formulas, and recording collectors.
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "physics/collide/broadphase/hkp3AxisSweep.h"
#include "physics/collide/CollideTestSupport.h"

namespace collide_test {

inline hkp3AxisSweep* makeSweep(float lo, float hi, int markers)
{
    hkVector4 wmin(lo, lo, lo, 0), wmax(hi, hi, hi, 0);
    auto* bp = static_cast<hkp3AxisSweep*>(hkp3AxisSweep::create(wmin, wmax, markers));
    hkVector4 low, high, scale;
    for (int i = 0; i < 3; ++i) {
        const float extent = wmax.v[i] - wmin.v[i];
        low.v[i] = -wmin.v[i];
        scale.v[i] = (1.0f / extent) * 2147352576.0f;
        // Adds one 32-bit step, since 4.656897e-10 is 1 / 2147352576. The extent is also a
        // divisor, so hi must exceed lo.
        high.v[i] = low.v[i] + extent * 4.656897e-10f;
    }
    low.v[3] = high.v[3] = scale.v[3] = 0;
    bp->setQuantization(low, high, scale);
    return bp;
}

inline uint16_t refQuant(float v)
{
    v = v < 65532.0f ? v : 65532.0f;
    v = v > 0.0f ? v : 0.0f;
    // Adding 65536 makes the lowest mantissa bit worth 1/128, so a shift by 7 leaves the integer:
    // 10.5 gives 10. NaN fails the first comparison and becomes 65532.
    const float f = v + 65536.0f;
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return uint16_t((u >> 7) & 0xFFFF);
}

// 16-bit values of a float box the way the batch and the float move quantise it.
struct Q16 {
    uint16_t mn[3], mx[3];
};
inline Q16 refQuantize16(const hkp3AxisSweep& bp, const hkAabb& b)
{
    Q16 q;
    for (int a = 0; a < 3; ++a) {
        q.mn[a] = uint16_t(refQuant(bp.m_scale.v[a] * (b.m_min.v[a] + bp.m_offsetLow.v[a])) & 0xFFFE);
        // Minima are even and maxima odd, so endpoints of opposite kind cannot tie: 10 stays 10 as
        // a minimum and becomes 11 as a maximum.
        q.mx[a] = uint16_t(refQuant(bp.m_scale.v[a] * (b.m_max.v[a] + bp.m_offsetHigh.v[a])) | 1);
    }
    return q;
}
inline Q16 refFrom32(const hkAabbUint32& b)
{
    Q16 q;
    for (int a = 0; a < 3; ++a) {
        q.mn[a] = uint16_t((b.m_min[a] >> 15) & 0xFFFE);
        const uint32_t s = b.m_max[a] >> 15;
        // Rounds the maximum up, 7 giving 9; the guard stops 0xFFFF from wrapping round to 1.
        q.mx[a] = uint16_t((s == 0xFFFF ? s : s + 1) | 1);
    }
    return q;
}
inline hkAabbUint32 refQuantize32(const hkp3AxisSweep& bp, const hkAabb& b)
{
    hkAabbUint32 out{};
    for (int a = 0; a < 3; ++a) {
        float lo = bp.m_scale32.v[a] * (b.m_min.v[a] + bp.m_offsetLow32.v[a]);
        float hi = bp.m_scale32.v[a] * (b.m_max.v[a] + bp.m_offsetHigh32.v[a]);
        lo = lo < 2147352576.0f ? lo : 2147352576.0f;
        lo = lo > 0 ? lo : 0;
        hi = hi < 2147352576.0f ? hi : 2147352576.0f;
        hi = hi > 0 ? hi : 0;
        out.m_min[a] = uint32_t(__builtin_lrintf(lo));
        out.m_max[a] = uint32_t(__builtin_lrintf(hi));
    }
    return out;
}
inline bool overlaps(const Q16& a, const Q16& b)
{
    for (int i = 0; i < 3; ++i) {
        if (!(a.mn[i] < b.mx[i] && b.mn[i] < a.mx[i])) {
            return false;
        }
    }
    return true;
}
// The values the broadphase holds for a handle.
inline Q16 stored(const hkp3AxisSweep& bp, const hkpBroadPhaseHandle& h)
{
    const hkp3AxisSweepNode& n = bp.m_nodes[int(h.m_id)];
    Q16 q;
    for (int a = 0; a < 3; ++a) {
        q.mn[a] = bp.m_axis[a][n.pos(a, 0)].m_value;
        q.mx[a] = bp.m_axis[a][n.pos(a, 1)].m_value;
    }
    return q;
}

inline hkAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    hkAabb b;
    b.m_min.set(x0, y0, z0, 0);
    b.m_max.set(x1, y1, z1, 0);
    return b;
}

using PairKey = std::pair<const void*, const void*>;
inline PairKey key(const void* a, const void* b)
{
    return a < b ? PairKey(a, b) : PairKey(b, a);
}

class RecordingCastCollector : public hkpBroadPhaseCastCollector {
public:
    struct Hit {
        const hkpBroadPhaseHandle* handle;
        int index;
    };
    std::vector<Hit> hits;
    // Returned for each hit; a test can set it before casting.
    float answer = 1.0f;
    float addHandle(const hkpBroadPhaseHandle* h, int castIndex) override
    {
        hits.push_back({h, castIndex});
        return answer;
    }
};

} // namespace collide_test
