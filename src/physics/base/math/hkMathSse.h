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

// (v.x, v.y, v.z, w).
inline __m128 withW(__m128 v, float w)
{
    const __m128 zw = _mm_shuffle_ps(v, _mm_set_ss(w), _MM_SHUFFLE(0, 0, 2, 2)); // v.z v.z w w
    return _mm_shuffle_ps(v, zw, _MM_SHUFFLE(2, 0, 1, 0));
}

// (v.x v.x + v.y v.y) + v.z v.z.
inline float dot3(__m128 a, __m128 b)
{
    const __m128 p = _mm_mul_ps(a, b);
    const __m128 y = _mm_shuffle_ps(p, p, 0x55), z = _mm_movehl_ps(p, p);
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, y), z));
}

// v over its length as hkVector4::normalize3 takes it (1 / sqrt((x x + y y) + z z), each lane
// times that), w = 0; a zero v stays zero.
inline __m128 normalized3(__m128 v)
{
    const float len2 = dot3(v, v);
    if (len2 == 0.0f) {
        return xyz(v);
    }
    const __m128 inv = _mm_set1_ps(1.0f / __builtin_sqrtf(len2));
    return xyz(_mm_mul_ps(v, inv));
}

// The Hamilton product a b of quaternions (x, y, z, w): the vector part
// (a.w b + b.w a) + a x b lane by lane, the real part a.w b.w - ((a.x b.x + a.y b.y) + a.z b.z).
inline __m128 quaternionMul(__m128 a, __m128 b)
{
    const __m128 aw = _mm_shuffle_ps(a, a, 0xFF), bw = _mm_shuffle_ps(b, b, 0xFF);
    const __m128 vec = _mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, b), _mm_mul_ps(bw, a)), cross(a, b));
    const __m128 p = _mm_mul_ps(a, b);
    const __m128 dot = _mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, 0x55)), _mm_movehl_ps(p, p));
    return withW(vec, _mm_cvtss_f32(_mm_sub_ss(_mm_shuffle_ps(p, p, 0xFF), dot)));
}

// q over its length, the length taken in double precision (((x^2 + y^2) + z^2) + w^2, each
// square exact) so that tiny or huge quaternions still come out at unit length; each component
// is float(double(c) / sqrt(len2)) as the product with 1 / sqrt(len2). A zero q stays zero.
inline __m128 quaternionNormalized(__m128 q)
{
    const __m128d xy = _mm_cvtps_pd(q), zw = _mm_cvtps_pd(_mm_movehl_ps(q, q));
    const __m128d xy2 = _mm_mul_pd(xy, xy), zw2 = _mm_mul_pd(zw, zw);
    __m128d len2 = _mm_add_sd(xy2, _mm_unpackhi_pd(xy2, xy2));
    len2 = _mm_add_sd(_mm_add_sd(len2, zw2), _mm_unpackhi_pd(zw2, zw2));
    if (_mm_cvtsd_f64(len2) == 0.0)
        return q;
    const __m128d inv = _mm_div_sd(_mm_set_sd(1.0), _mm_sqrt_sd(len2, len2));
    const __m128d inv2 = _mm_unpacklo_pd(inv, inv);
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(xy, inv2)), _mm_cvtpd_ps(_mm_mul_pd(zw, inv2)));
}

// The columns of the rotation of quaternion q = (x, y, z, w):
//   c0 = (1 - 2 (yy + zz), 2 (xy + wz), 2 (xz - wy), 0)
//   c1 = (2 (xy - wz), 1 - 2 (xx + zz), 2 (yz + wx), 0)
//   c2 = (2 (xz + wy), 2 (yz - wx), 1 - 2 (xx + yy), 0)
// Each lane is the sum or the difference of its two products, doubled (t + t), and on the
// diagonal 1 minus that.
inline __m128 rotationColumn(__m128 a, __m128 b, __m128 minus, __m128 diagonal)
{
    const __m128 t = select(minus, _mm_sub_ps(a, b), _mm_add_ps(a, b));
    const __m128 doubled = _mm_add_ps(t, t);
    return xyz(select(diagonal, _mm_sub_ps(_mm_set1_ps(1.0f), doubled), doubled));
}

inline void rotationOf(__m128 q, __m128& c0, __m128& c1, __m128& c2)
{
    const __m128 laneX = _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, -1));
    const __m128 laneY = _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, 0));
    const __m128 laneZ = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, 0));
    // lanes x=0 y=1 z=2 w=3
    const __m128 a0 = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 0, 0, 1)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 2, 1, 1)));
    const __m128 b0 = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 2)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 2, 2)));
    const __m128 a1 = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 0, 0)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 2, 0, 1)));
    const __m128 b1 = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 2, 3)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 0, 2, 2)));
    const __m128 a2 = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 0, 1, 0)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 0, 2, 2)));
    const __m128 b2 = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 3, 3)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 0, 1)));
    c0 = rotationColumn(a0, b0, laneZ, laneX);
    c1 = rotationColumn(a1, b1, laneX, laneY);
    c2 = rotationColumn(a2, b2, laneY, laneZ);
}

} // namespace hkMathSse
