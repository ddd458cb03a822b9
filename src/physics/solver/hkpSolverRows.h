#pragma once
// The row solvers: one function per jacobian record type (5 to 22). Each measures the two bodies'
// relative velocity along its row(s), turns the error into an impulse, bounds it as its kind
// requires, applies it to both accumulators and adds it to its element temps. Called once per
// record per pass, in stream order (a projected Gauss-Seidel sweep).
#include "physics/base/math/hkMathSse.h"
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpSolverInfo.h"

// What one pass hands to the records that need it.
struct hkpSolverPassInfo {
    int32_t m_currentSubstep;
    float m_firstMicrostepFactor;  // 1.0 in the first microstep pass of a substep, else 0.0
};

namespace hkpSolverRows {

using namespace hkpJacobianSchema;

// Dot product over x, y, z: per-lane sums first, then (x + y) + z.
inline float hsum3(const float s[3])
{
    return (s[0] + s[1]) + s[2];
}

// J.v of a linear row; `which` picks velocities (0), sums (1) or own velocities (2).
template <int which>
inline float bodyLin(const hkpBodyAccumulator& x, int k)
{
    if constexpr (which == 0) {
        return x.m_linearVelocity.v[k];
    } else if constexpr (which == 1) {
        return x.getSumLinearVelocity().v[k];
    } else {
        return x.m_linearVelocity.v[k] - x.getSumLinearVelocity().v[k];
    }
}
template <int which>
inline float bodyAng(const hkpBodyAccumulator& x, int k)
{
    if constexpr (which == 0) {
        return x.m_angularVelocity.v[k];
    } else if constexpr (which == 1) {
        return x.getSumAngularVelocity().v[k];
    } else {
        return x.m_angularVelocity.v[k] - x.getSumAngularVelocity().v[k];
    }
}

template <int which>
inline void linearLanes(const LinearRow& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b, float s[3])
{
    for (int k = 0; k < 3; ++k) {
        s[k] = r.m_linear.v[k] * (bodyLin<which>(a, k) - bodyLin<which>(b, k)) +
               r.m_angularA.v[k] * bodyAng<which>(a, k) + r.m_angularB.v[k] * bodyAng<which>(b, k);
    }
}
template <int which>
inline void angularLanes(const AngularRow& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b, float s[3])
{
    for (int k = 0; k < 3; ++k) {
        s[k] = r.m_angularA.v[k] * bodyAng<which>(a, k) + r.m_angularB.v[k] * bodyAng<which>(b, k);
    }
}
template <int which>
inline void pulleyLanes(const Pulley& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b, float s[3])
{
    for (int k = 0; k < 3; ++k) {
        s[k] = r.m_linearA.v[k] * bodyLin<which>(a, k) - r.m_linearB.v[k] * bodyLin<which>(b, k) +
               r.m_angularA.v[k] * bodyAng<which>(a, k) + r.m_angularB.v[k] * bodyAng<which>(b, k);
    }
}

// The packed forms of the rows' sums over the velocities: every lane takes the operations of the
// lane formulas above in the same order (a packed operation rounds each lane as its scalar form
// does), so the sums and the velocities are the scalar ones to the bit. The w lanes of a result
// are not used; the accumulators' w lanes are written back unchanged.
namespace packed {
using hkMathSse::load;
using hkMathSse::store;
inline float hsum3(__m128 s)
{
    const float x = _mm_cvtss_f32(s);
    const float y = _mm_cvtss_f32(_mm_shuffle_ps(s, s, 0x55));
    const float z = _mm_cvtss_f32(_mm_shuffle_ps(s, s, 0xAA));
    return (x + y) + z;
}
// x, y, z of updated with the w of old.
inline __m128 keepW(__m128 updated, __m128 old) { return hkMathSse::select(hkMathSse::xyzMask(), updated, old); }
// v += d * s, lanes x, y, z.
inline void addScaled(hkVector4& v, const hkVector4& d, __m128 s)
{
    const __m128 old = load(v);
    store(v, keepW(_mm_add_ps(old, _mm_mul_ps(load(d), s)), old));
}
// v -= d * s, lanes x, y, z.
inline void subScaled(hkVector4& v, const hkVector4& d, __m128 s)
{
    const __m128 old = load(v);
    store(v, keepW(_mm_sub_ps(old, _mm_mul_ps(load(d), s)), old));
}
} // namespace packed

inline float velocity(const LinearRow& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b)
{
    using packed::load;
    const __m128 lin = _mm_mul_ps(load(r.m_linear), _mm_sub_ps(load(a.m_linearVelocity), load(b.m_linearVelocity)));
    const __m128 angA = _mm_mul_ps(load(r.m_angularA), load(a.m_angularVelocity));
    const __m128 angB = _mm_mul_ps(load(r.m_angularB), load(b.m_angularVelocity));
    return packed::hsum3(_mm_add_ps(_mm_add_ps(lin, angA), angB));
}
inline float velocity(const AngularRow& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b)
{
    using packed::load;
    const __m128 angA = _mm_mul_ps(load(r.m_angularA), load(a.m_angularVelocity));
    const __m128 angB = _mm_mul_ps(load(r.m_angularB), load(b.m_angularVelocity));
    return packed::hsum3(_mm_add_ps(angA, angB));
}

// tau x dampingOverTau x J.S + damping x J.U, the two products formed per lane before summing.
template <class Row>
inline float softVelocity(const Row& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b, float tauDot,
                          float damping)
{
    float s[3], u[3], m[3];
    if constexpr (sizeof(Row) == sizeof(LinearRow)) {
        linearLanes<1>(r, a, b, s);
        linearLanes<2>(r, a, b, u);
    } else {
        angularLanes<1>(r, a, b, s);
        angularLanes<2>(r, a, b, u);
    }
    for (int k = 0; k < 3; ++k) {
        m[k] = tauDot * s[k] + damping * u[k];
    }
    return hsum3(m);
}

// a.angular += angA * (x * a's inverse inertia), then b's the same, lane by lane. A body that is
// both a and b (the fixed body) gets a's change and then b's, as the lane loop gave them.
inline void applyAngular(const hkVector4& angA, const hkVector4& angB, float x, hkpBodyAccumulator& a,
                         hkpBodyAccumulator& b)
{
    const __m128 xs = _mm_set1_ps(x);
    packed::addScaled(a.m_angularVelocity, angA, _mm_mul_ps(xs, packed::load(a.m_inverseMasses)));
    packed::addScaled(b.m_angularVelocity, angB, _mm_mul_ps(xs, packed::load(b.m_inverseMasses)));
}
inline void apply(const LinearRow& r, float x, hkpBodyAccumulator& a, hkpBodyAccumulator& b)
{
    const float xa = x * a.m_inverseMasses.v[3];
    const float xb = x * b.m_inverseMasses.v[3];
    packed::addScaled(a.m_linearVelocity, r.m_linear, _mm_set1_ps(xa));
    packed::subScaled(b.m_linearVelocity, r.m_linear, _mm_set1_ps(xb));
    applyAngular(r.m_angularA, r.m_angularB, x, a, b);
}
inline void apply(const AngularRow& r, float x, hkpBodyAccumulator& a, hkpBodyAccumulator& b)
{
    applyAngular(r.m_angularA, r.m_angularB, x, a, b);
}

inline void solveBilateral(const Bilateral& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    const float x = (s.m_row.getRhs() - velocity(s.m_row, a, b)) * s.m_row.getEffMass();
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solveUserTau(const BilateralUserTau& s, const hkpSolverInfo& info, hkpBodyAccumulator& a,
                         hkpBodyAccumulator& b, float* t)
{
    const float v = softVelocity(s.m_row, a, b, s.m_tau * info.m_dampDivTau.v[0], s.m_damping);
    const float x = s.m_row.getEffMass() * (s.m_tau * s.m_row.getRhs() - v);
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solveLinearLimit(const LinearLimit& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    const float d = s.m_row.getRhs() - velocity(s.m_row, a, b);
    if (d - s.m_minRhs > 0.0f) {
        const float x = (d - s.m_minRhs) * s.m_row.getEffMass();
        apply(s.m_row, x, a, b);
        t[0] += x;
    }
    if (d - s.m_maxRhs < 0.0f) {
        const float x = (d - s.m_maxRhs) * s.m_row.getEffMass();
        apply(s.m_row, x, a, b);
        t[0] += x;
    }
}

// The per-pass bound of the friction rows: temp 1 keeps the ratio of the latest pass.
inline float boundFriction(float x, float maxImpulse, float* t)
{
    const float ax = x < 0.0f ? -x : x;
    if (ax > maxImpulse) {
        const float r = maxImpulse / ax;
        t[1] = r;
        return x * r;
    }
    t[1] = 1.0f;
    return x;
}

inline void solveFriction(const Friction& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    float x = (s.m_row.getRhs() - velocity(s.m_row, a, b)) * s.m_row.getEffMass();
    x = boundFriction(x, s.m_maxImpulse, t);
    apply(s.m_row, x, a, b);
    t[0] += x;
}

template <class Motor>
inline void solveMotor(const Motor& s, const hkpSolverInfo& info, const hkpSolverPassInfo& pass, hkpBodyAccumulator& a,
                       hkpBodyAccumulator& b, float* t)
{
    t[2] += pass.m_firstMicrostepFactor * s.m_targetVelocity;
    const float rhs = s.m_row.getRhs();
    const float v = softVelocity(s.m_row, a, b, s.m_tau * info.m_dampDivTau.v[0], s.m_damping);
    const float y = s.m_row.getEffMass() * (s.m_tau * (t[2] + rhs) - v);
    float x;
    if (y > s.m_maxImpulse) {
        t[1] = s.m_maxImpulse / y;
        x = s.m_maxImpulse;
    } else if (y < s.m_minImpulse) {
        t[1] = s.m_minImpulse / y;
        x = s.m_minImpulse;
    } else {
        t[1] = 1.0f;
        x = y;
    }
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solvePulley(const Pulley& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    float lanes[3];
    pulleyLanes<0>(s, a, b, lanes);
    const float x = (s.m_linearA.v[3] - hsum3(lanes)) * s.m_angularA.v[3];
    const float xa = x * a.m_inverseMasses.v[3];
    const float xb = x * b.m_inverseMasses.v[3];
    for (int k = 0; k < 3; ++k) {
        a.m_linearVelocity.v[k] += s.m_linearA.v[k] * xa;
        b.m_linearVelocity.v[k] -= s.m_linearB.v[k] * xb;
    }
    applyAngular(s.m_angularA, s.m_angularB, x, a, b);
    t[0] += x;
}

inline void solveAngular(const Angular& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    const float x = (s.m_row.getRhs() - velocity(s.m_row, a, b)) * s.m_row.getEffMass();
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solveAngularLimit(const AngularLimit& s, const hkpSolverInfo& info, hkpBodyAccumulator& a,
                              hkpBodyAccumulator& b, float* t)
{
    const float v = softVelocity(s.m_row, a, b, s.m_tauEff * info.m_dampDivTau.v[0], info.m_damping);
    const float e = s.m_tauEff * s.m_row.getRhs() - v;
    float x;
    if (e - s.m_minRhs > 0.0f) {
        x = (e - s.m_minRhs) * s.m_row.getEffMass();
    } else if (e - s.m_maxRhs < 0.0f) {
        x = (e - s.m_maxRhs) * s.m_row.getEffMass();
    } else {
        return;
    }
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solveAngularFriction(const AngularFriction& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    float x = (s.m_row.getRhs() - velocity(s.m_row, a, b)) * s.m_row.getEffMass();
    x = boundFriction(x, s.m_maxImpulse, t);
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solveSingleContact(const SingleContact& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    const float d = s.m_row.getRhs() - velocity(s.m_row, a, b);
    if (d < 0.0f) {
        return;
    }
    const float x = d * s.m_row.getEffMass();
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solveSingleContactMaxImpulse(const SingleContact& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b,
                                         float* t)
{
    const float d = s.m_row.getRhs() - velocity(s.m_row, a, b);
    if (d < 0.0f) {
        return;
    }
    const float m = s.m_row.m_angularB.v[3];
    float x = d * s.m_row.getEffMass();
    if (t[0] + x > m) {
        x = m - t[0];
    }
    apply(s.m_row, x, a, b);
    t[0] += x;
}

inline void solvePairContact(const PairContact& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    const float d0 = s.m_row0.getRhs() - velocity(s.m_row0, a, b);
    const float d1 = s.m_row1.getRhs() - velocity(s.m_row1, a, b);
    const float m00 = s.m_row0.m_angularB.v[3];
    const float m11 = s.m_row1.m_angularB.v[3];
    const float x0 = m00 * d0 + s.m_m01 * d1;
    const float x1 = s.m_m01 * d0 + m11 * d1;
    if (x0 > 0.0f && x1 > 0.0f) {
        apply(s.m_row0, x0, a, b);
        t[0] += x0;
        apply(s.m_row1, x1, a, b);
        t[1] += x1;
        return;
    }
    if (!(x0 > 0.0f)) {
        const float y1 = d1 * s.m_row1.getEffMass();
        if (y1 > 0.0f) {
            apply(s.m_row1, y1, a, b);
            t[1] += y1;
            return;
        }
    }
    const float y0 = d0 * s.m_row0.getEffMass();
    if (y0 > 0.0f) {
        apply(s.m_row0, y0, a, b);
        t[0] += y0;
    }
}

inline void solveFriction2d(const Friction2d& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    const float d0 = s.m_row0.getRhs() - velocity(s.m_row0, a, b);
    const float d1 = s.m_row1.getRhs() - velocity(s.m_row1, a, b);
    float x0 = s.m_row0.m_angularB.v[3] * d0 + s.m_m01 * d1;
    float x1 = s.m_m01 * d0 + s.m_row1.m_angularB.v[3] * d1;
    const float l2 = x0 * x0 + x1 * x1;
    const float m2 = s.m_maxImpulse * s.m_maxImpulse;
    if (m2 >= l2) {
        t[2] = 1.0f;
    } else {
        const float r = hkMath::sqrt(m2 / l2);
        x0 *= r;
        x1 *= r;
        t[2] = r;
    }
    apply(s.m_row0, x0, a, b);
    t[0] += x0;
    apply(s.m_row1, x1, a, b);
    t[1] += x1;
}

inline void solveFriction3d(const Friction3d& s, hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    const float d0 = s.m_row0.getRhs() - velocity(s.m_row0, a, b);
    const float d1 = s.m_row1.getRhs() - velocity(s.m_row1, a, b);
    const float d2 = s.m_row2.getRhs() - velocity(s.m_row2, a, b);
    float x0 = s.m_row0.m_angularB.v[3] * d0 + s.m_m01 * d1;
    float x1 = s.m_m01 * d0 + s.m_row1.m_angularB.v[3] * d1;
    float x2 = d2 * s.m_row2.getEffMass();
    const float l2 = x0 * x0 + x1 * x1 + x2 * x2;
    if (s.m_maxImpulse * s.m_maxImpulse >= l2) {
        t[3] = 1.0f;
    } else {
        const float r = s.m_maxImpulse * (1.0f / hkMath::sqrt(l2));
        x0 *= r;
        x1 *= r;
        x2 *= r;
        t[3] = r;
    }
    x2 *= s.m_angularScale;
    apply(s.m_row0, x0, a, b);
    t[0] += x0;
    apply(s.m_row1, x1, a, b);
    t[1] += x1;
    apply(s.m_row2, x2, a, b);
    t[2] += x2;
}

// Solves one record of types 5 to 22 (anything else is not a row record and is left alone).
// Returns false for a type that is not a row record.
bool solveRecord(int type, const void* record, const hkpSolverInfo& info, const hkpSolverPassInfo& pass,
                 hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* temps);

} // namespace hkpSolverRows
