#pragma once

#include <emmintrin.h>

#include <cstdint>

// The bounds of up to N groups of like directions, laid out as columns two lanes wide: a point's
// bounds are formed two groups at a time with the same products and sums, in the same order, as
// one group at a time, so a group is opened exactly when the one-at-a-time test opens it. A
// group's bound for a point at q from the centre is axis . q + radius * |q| + offset. A last odd
// lane repeats the first group and is never asked for by the caller's mask.
template <int N>
struct hkHullBoundColumns {
    alignas(16) double x[N + 1], y[N + 1], z[N + 1], r[N + 1], offset[N + 1];
    int numPairs = 0;

    void set(int k, double ux, double uy, double uz, double radius, double off)
    {
        x[k] = ux;
        y[k] = uy;
        z[k] = uz;
        r[k] = radius;
        offset[k] = off;
    }

    // The bit of every group whose bound is not below the limit (NaN included), from the point's
    // offset (qx, qy, qz) and its length ql, each in both lanes.
    uint64_t open(__m128d qx, __m128d qy, __m128d qz, __m128d ql, __m128d limit2) const
    {
        uint64_t bits = 0;
        for (int k = 0; k < numPairs; ++k) {
            const __m128d dot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(x + 2 * k), qx), _mm_mul_pd(_mm_load_pd(y + 2 * k), qy)),
                                           _mm_mul_pd(_mm_load_pd(z + 2 * k), qz));
            const __m128d bound = _mm_add_pd(_mm_add_pd(dot, _mm_mul_pd(_mm_load_pd(r + 2 * k), ql)), _mm_load_pd(offset + 2 * k));
            bits |= uint64_t(_mm_movemask_pd(_mm_cmpnlt_pd(bound, limit2))) << (2 * k);
        }
        return bits;
    }
};
