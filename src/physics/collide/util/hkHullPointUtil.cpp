#include "physics/collide/util/hkHullPointUtil.h"

#include "physics/base/math/hkMath.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace {
constexpr float kFloatEpsilon = 1.1920929e-7f;

float distanceSquared3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 d;
    d.setSub4(a, b);
    return d.lengthSquared3();
}

// unit(v) in x, y, z; the zero vector stays zero.
hkVector4 unitOrZero(const hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    hkVector4 out(0, 0, 0, 0);
    if (l2 > 0.0f) {
        const float s = 1.0f / hkMath::sqrt(l2);
        out.set(v.v[0] * s, v.v[1] * s, v.v[2] * s, 0.0f);
    }
    return out;
}
} // namespace

bool lessXyz(bool& out, const hkVector4& a, const hkVector4& b)
{
    return hkHullLessXyz{}(out, a, b);
}

bool lessPairKey(bool& out, const hkHullKeyedPointer& a, const hkHullKeyedPointer& b)
{
    out = a.m_key < b.m_key;
    return out;
}

bool lessRecordKey(bool& out, const hkHullKeyedRecord& a, const hkHullKeyedRecord& b)
{
    out = a.m_key < b.m_key;
    return out;
}

void weldSortedPoints(float t, hkArray<hkVector4>& points, int& countOut)
{
    const int n = points.getSize();
    // When the x coordinates ascend (none is NaN), a kept point whose x distance alone squares
    // to the tolerance or more is not within it, and neither is any kept before it (their x
    // distances are no smaller, and the rounded sum of squares is no smaller than the rounded
    // square of its x term): the walk back may stop there, with the result it would have had.
    bool ascending = true;
    for (int k = 1; k < n; ++k) {
        ascending = ascending && points[k].v[0] >= points[k - 1].v[0];
    }
    const __m128 farMask = _mm_castsi128_ps(_mm_set1_epi32(ascending ? -1 : 0));
    int kept = 0;
    int i = 0;
    while (i < n) {
        const hkVector4 p = points[i];
        const float window = p.v[0] - 0.01f;
        int match = -1;
        int j = kept - 1;
        // Four kept points at a time, from the latest back: each lane forms the squared distance
        // as distanceSquared3 does. The walk ends at the first point, in that order, that lies
        // before the window (tested first, as below), too far in x (see above) or within the
        // tolerance.
        const __m128 px = _mm_set1_ps(p.v[0]), py = _mm_set1_ps(p.v[1]), pz = _mm_set1_ps(p.v[2]);
        const __m128 lowest = _mm_set1_ps(window), limit = _mm_set1_ps(t);
        bool done = false;
        for (; j >= 3; j -= 4) {
            __m128 x = _mm_loadu_ps(points[j].v), y = _mm_loadu_ps(points[j - 1].v);
            __m128 z = _mm_loadu_ps(points[j - 2].v), w = _mm_loadu_ps(points[j - 3].v);
            _MM_TRANSPOSE4_PS(x, y, z, w);
            const __m128 dx = _mm_sub_ps(x, px), dy = _mm_sub_ps(y, py), dz = _mm_sub_ps(z, pz);
            const __m128 dx2 = _mm_mul_ps(dx, dx);
            const __m128 d2 = _mm_add_ps(_mm_add_ps(dx2, _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 beyond = _mm_and_ps(_mm_cmpge_ps(dx2, limit), farMask);
            const int outside = _mm_movemask_ps(_mm_andnot_ps(beyond, _mm_cmpge_ps(x, lowest))) ^ 0xF;
            const int near = _mm_movemask_ps(_mm_cmplt_ps(d2, limit));
            if ((outside | near) != 0) {
                const int lane = __builtin_ctz(unsigned(outside | near));
                if (!((outside >> lane) & 1)) {
                    match = j - lane;
                }
                done = true;
                break;
            }
        }
        for (; !done && j >= 0 && points[j].v[0] >= window; --j) {
            const float dx = points[j].v[0] - p.v[0];
            if (ascending && dx * dx >= t) {
                break;
            }
            if (distanceSquared3(points[j], p) < t) {
                match = j;
                break;
            }
        }
        ++i;
        if (match >= 0) {
            while (i < n && distanceSquared3(points[match], points[i]) < t) {
                ++i;
            }
        } else {
            points[kept++] = p;
        }
    }
    points.setSize(kept);
    countOut = kept;
}

void sortPointsXyz(hkVector4* a, int n)
{
    // below this the quicksort is as quick, and the radix sort's counts are not worth clearing
    constexpr int kRadixFrom = 256;
    if (n < kRadixFrom) {
        if (n > 1) {
            quickSortVectors(a, 0, n - 1);
        }
        return;
    }
    // x's bits made to ascend as unsigned words: negative values have every bit flipped, the
    // others only the sign (so -0 comes before +0, which lessXyz holds equal: the insertion pass
    // orders such a pair by y and z). NaN lands anywhere and fails the pass.
    constexpr int kDigitBits = 11;
    constexpr int kDigits = 3;
    constexpr uint32_t kBuckets = 1u << kDigitBits;
    hkArray<uint32_t> keys, order, swapped, counts;
    hkArray<hkVector4> sorted;
    // every place below is written before it is read: the storage is taken without a fill
    auto takeStorage = [](auto& array, int count) {
        if (array.reserveExactly(count) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
        array.setSizeUnchecked(count);
    };
    takeStorage(keys, n);
    takeStorage(order, n);
    takeStorage(swapped, n);
    takeStorage(sorted, n);
    takeStorage(counts, int(kDigits * kBuckets));
    std::memset(counts.begin(), 0, sizeof(uint32_t) * size_t(kDigits) * kBuckets);
    uint32_t* const c0 = counts.begin();
    uint32_t* const c1 = c0 + kBuckets;
    uint32_t* const c2 = c1 + kBuckets;
    for (int i = 0; i < n; ++i) {
        uint32_t k;
        std::memcpy(&k, &a[i].v[0], sizeof(k));
        k ^= (k & 0x80000000u) != 0 ? 0xFFFFFFFFu : 0x80000000u;
        keys[i] = k;
        ++c0[k & (kBuckets - 1)];
        ++c1[(k >> kDigitBits) & (kBuckets - 1)];
        ++c2[k >> (2 * kDigitBits)];
    }
    for (int d = 0; d < kDigits; ++d) {
        uint32_t* const c = c0 + size_t(d) * kBuckets;
        uint32_t sum = 0;
        for (uint32_t b = 0; b < kBuckets; ++b) {
            const uint32_t t = c[b];
            c[b] = sum;
            sum += t;
        }
    }
    // three stable passes, the lowest digit first: index lists, the points moved once at the end
    uint32_t* from = order.begin();
    uint32_t* to = swapped.begin();
    for (int i = 0; i < n; ++i) {
        to[c0[keys[i] & (kBuckets - 1)]++] = uint32_t(i);
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t j = to[i];
        from[c1[(keys[int(j)] >> kDigitBits) & (kBuckets - 1)]++] = j;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t j = from[i];
        to[c2[keys[int(j)] >> (2 * kDigitBits)]++] = j;
    }
    hkVector4* const s = sorted.begin();
    for (int i = 0; i < n; ++i) {
        s[i] = a[to[i]];
    }
    // the insertion pass by lessXyz: each point moves back past the points above it; a point
    // equal to its neighbour, or more moves than points, gives up
    const hkHullLessXyz less;
    bool r;
    int budget = n;
    for (int i = 1; i < n; ++i) {
        const hkVector4 x = s[i];
        int j = i;
        while (j > 0 && less(r, x, s[j - 1])) {
            s[j] = s[j - 1];
            --j;
            if (--budget < 0) {
                quickSortVectors(a, 0, n - 1);
                return;
            }
        }
        s[j] = x;
        if (j > 0 && !less(r, s[j - 1], x)) {
            quickSortVectors(a, 0, n - 1);
            return;
        }
    }
    std::memcpy(static_cast<void*>(a), s, sizeof(hkVector4) * size_t(n));
}

void computePointsAabb(const hkArray<hkVector4>& points, hkAabb& out)
{
    if (points.getSize() == 0) {
        out.m_min.setAll(3.40282e38f);
        out.m_max.setAll(-3.40282e38f);
        return;
    }
    out.m_min = points[0];
    out.m_max = points[0];
    for (int i = 1; i < points.getSize(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const float c = points[i].v[k];
            out.m_min.v[k] = c < out.m_min.v[k] ? c : out.m_min.v[k];
            out.m_max.v[k] = c > out.m_max.v[k] ? c : out.m_max.v[k];
        }
    }
}

void normalizePoints(hkArray<hkVector4>& points, hkVector4& extent, hkVector4& centre)
{
    hkAabb box;
    computePointsAabb(points, box);
    if (points.getSize() == 0) {
        extent.setZero4();
        centre.setZero4();
        return;
    }
    float s[3];
    for (int k = 0; k < 4; ++k) {
        centre.v[k] = (box.m_min.v[k] + box.m_max.v[k]) * 0.5f;
        extent.v[k] = box.m_max.v[k] - box.m_min.v[k];
    }
    for (int k = 0; k < 3; ++k) {
        s[k] = extent.v[k] > kFloatEpsilon ? 1.0f / extent.v[k] : 1.0f;
    }
    for (int i = 0; i < points.getSize(); ++i) {
        hkVector4& p = points[i];
        p.set(s[0] * (p.v[0] - centre.v[0]), s[1] * (p.v[1] - centre.v[1]), s[2] * (p.v[2] - centre.v[2]), 0.0f);
    }
}

void denormalizePoints(hkArray<hkVector4>& points, const hkVector4& extent, const hkVector4& centre)
{
    float m[3];
    for (int k = 0; k < 3; ++k) {
        m[k] = extent.v[k] > kFloatEpsilon ? extent.v[k] : 1.0f;
    }
    for (int i = 0; i < points.getSize(); ++i) {
        hkVector4& p = points[i];
        p.set(p.v[0] * m[0] + centre.v[0], p.v[1] * m[1] + centre.v[1], p.v[2] * m[2] + centre.v[2], centre.v[3]);
    }
}

void removeFlaggedPoints(hkArray<hkVector4>& points)
{
    int kept = 0;
    for (int i = 0; i < points.getSize(); ++i) {
        if (points[i].v[3] == 0.0f) {
            points[kept++] = points[i];
        }
    }
    points.setSize(kept);
}

void removeCollinearInteriorPoints(hkArray<hkVector4>& points, float t)
{
    const int n = points.getSize();
    for (int i = 0; i < n; ++i) {
        points[i].v[3] = 0.0f;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            for (int k = j + 1; k < n; ++k) {
                hkVector4& pi = points[i];
                hkVector4& pj = points[j];
                hkVector4& pk = points[k];
                if (pi.v[3] == 1.0f || pj.v[3] == 1.0f || pk.v[3] == 1.0f) {
                    continue;
                }
                hkVector4 d;
                d.setSub4(pi, pj);
                const hkVector4 a = unitOrZero(d);
                d.setSub4(pi, pk);
                const hkVector4 b = unitOrZero(d);
                d.setSub4(pk, pj);
                const hkVector4 e = unitOrZero(d);
                hkVector4 x, na, nb, ne;
                na.setNeg4(a);
                nb.setNeg4(b);
                ne.setNeg4(e);
                x.setCross(a, b);
                if (x.lengthSquared3() < t && a.dot3(b) < 0.0f) {
                    pi.v[3] = 1.0f; // P_i lies between P_j and P_k
                    continue;
                }
                x.setCross(nb, e);
                if (x.lengthSquared3() < t && nb.dot3(e) < 0.0f) {
                    pk.v[3] = 1.0f;
                    continue;
                }
                x.setCross(na, ne);
                if (x.lengthSquared3() < t && ne.dot3(na) < 0.0f) {
                    pj.v[3] = 1.0f;
                }
            }
        }
    }
    removeFlaggedPoints(points);
}
