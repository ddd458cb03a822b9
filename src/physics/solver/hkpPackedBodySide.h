#pragma once
// One body's side of the jacobian rows built for a constraint: the body's rotation and inverse
// masses held in registers, so rows along several directions read the accumulator once. Each
// lane takes the operations of the builders' toBody and diagonal sums in the same order, so the
// rows are the scalar ones to the bit.
#include "physics/base/math/hkMathSse.h"
#include "physics/solver/hkpBodyAccumulator.h"

struct PackedBodySide {
    __m128 m_col0, m_col1, m_col2;
    __m128 m_inverseMasses;
    bool m_identity;

    explicit PackedBodySide(const hkpBodyAccumulator& acc)
        : m_col0(hkMathSse::load(acc.m_worldToBody[0])), m_col1(hkMathSse::load(acc.m_worldToBody[1])),
          m_col2(hkMathSse::load(acc.m_worldToBody[2])), m_inverseMasses(hkMathSse::load(acc.m_inverseMasses)),
          m_identity(acc.m_rotationIsIdentity != 0)
    {
    }
    // v itself for an identity body, else worldToBody applied to v.
    __m128 toBody(__m128 v) const { return m_identity ? v : hkMathSse::rotate(m_col0, m_col1, m_col2, v); }
    // m.x a.x a.x + m.y a.y a.y + m.z a.z a.z, the products packed, summed (x + y) + z.
    float diagonal(__m128 ang) const
    {
        const __m128 t = _mm_mul_ps(_mm_mul_ps(m_inverseMasses, ang), ang);
        const float x = _mm_cvtss_f32(t);
        const float y = _mm_cvtss_f32(_mm_shuffle_ps(t, t, 0x55));
        const float z = _mm_cvtss_f32(_mm_shuffle_ps(t, t, 0xAA));
        return (x + y) + z;
    }
    float inverseMass() const { return _mm_cvtss_f32(_mm_shuffle_ps(m_inverseMasses, m_inverseMasses, 0xFF)); }
};
