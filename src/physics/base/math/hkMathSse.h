#pragma once
// Packed SSE forms of the rotations the math classes share. Each lane takes the operations of
// the scalar formula in the same order (a packed SSE operation rounds every lane as its scalar
// form does), so the results are the scalar ones to the bit; w lanes come out +0.
#include <emmintrin.h>

#include "physics/base/math/hkVector4.h"

namespace hkMathSse {

inline __m128 load(const hkVector4& v) { return _mm_loadu_ps(v.v); }
inline void store(hkVector4& v, __m128 x) { _mm_storeu_ps(v.v, x); }
inline __m128 xyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
inline __m128 xyz(__m128 x) { return _mm_and_ps(x, xyzMask()); }
// The lanes of a where mask is set, of b elsewhere.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128i select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// c0 d.x + c1 d.y + c2 d.z, summed in that order, w = 0.
inline __m128 rotate(__m128 c0, __m128 c1, __m128 c2, __m128 d)
{
    const __m128 x = _mm_shuffle_ps(d, d, 0x00), y = _mm_shuffle_ps(d, d, 0x55), z = _mm_shuffle_ps(d, d, 0xAA);
    return xyz(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z)));
}

// a x b: each lane a_i b_j - a_j b_i as the scalar formula takes it, w = 0.
inline __m128 cross(__m128 a, __m128 b)
{
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return xyz(_mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx)));
}

// The same on vectors: a - b in x, y, z with w = 0, and a x b.
inline hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 r;
    store(r, xyz(_mm_sub_ps(load(a), load(b))));
    return r;
}
inline hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    hkVector4 r;
    store(r, cross(load(a), load(b)));
    return r;
}

// The rows of the matrix of columns c0, c1, c2, each with w = 0.
inline void transpose(__m128 c0, __m128 c1, __m128 c2, __m128& r0, __m128& r1, __m128& r2)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 t0 = _mm_unpacklo_ps(c0, c1); // c0.x c1.x c0.y c1.y
    const __m128 t1 = _mm_unpackhi_ps(c0, c1); // c0.z c1.z c0.w c1.w
    const __m128 t2 = _mm_unpacklo_ps(c2, zero); // c2.x 0 c2.y 0
    const __m128 t3 = _mm_unpackhi_ps(c2, zero); // c2.z 0 c2.w 0
    r0 = _mm_movelh_ps(t0, t2);
    r1 = _mm_movehl_ps(t2, t0);
    r2 = _mm_movelh_ps(t1, t3);
}

} // namespace hkMathSse
