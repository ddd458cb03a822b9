// The angular row builders: perpendicular-axis rows, angle limits (hinge, twist, cone with its
// stabilisation) and angular friction.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpPackedBodySide.h"

using namespace hkpJacobianSchema;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// Wraps the index so that callers can pass i + 1 or i + 2: axis 2 plus 1 gives column 0. i must
// not be negative.
const hkVector4& column(const hkpConstraintFrame& f, int i)
{
    return f.m_rotation.getColumn(i % 3);
}

// Copies a finished record to the cursor and then puts the type into its first word. The type has
// to come second, or the copy would overwrite it.
template <class T>
void emit(const T& record, int8_t type, uint8_t*& cursor)
{
    std::memcpy(cursor, &record, sizeof(T));
    encodeFirstWord(cursor, type);
    cursor += sizeof(T);
}

// The residual the export left in the atom's k-th solver result (0 without a runtime).
float previousResidual(const hkpJacobianBuildInput& in, int k)
{
    if (in.m_runtime == nullptr) {
        return 0.0f;
    }
    float r;
    // Each result takes 8 bytes with the residual in the second four, so k = 1 reads bytes 12 to
    // 15.
    std::memcpy(&r, static_cast<const uint8_t*>(in.m_runtime) + 8 * k + 4, 4);
    return r;
}

float dot3(const hkVector4& a, const hkVector4& b)
{
    return a.dot3(b);
}

hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    return c;
}

} // namespace

// Drives the dot product of a and b to zero by turning about axis. The w components of the two row
// vectors carry the scalars: damping over the inverse mass in A's, the right-hand side in B's.
void hkpJacobianBuilder::build1dAngular(const hkVector4& a, const hkVector4& axis, const hkVector4& b,
                                        const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    Angular s{};
    const float ijd = buildAngularRow(in, axis, s.m_row);
    s.m_row.m_angularA.v[3] = in.m_damping / ijd;
    s.m_row.m_angularB.v[3] = -in.m_rhsFactor * dot3(a, b);
    emit(s, SCHEMA_1D_ANGULAR, cursor);
}

void hkpJacobianBuilder::build2dAngular(const hkVector4& freeAxis, const hkVector4& b1, const hkVector4& b2,
                                        const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    using hkMathSse::load;
    const PackedBodySide sideA(*in.m_accumulatorA), sideB(*in.m_accumulatorB);
    // Only the sign bit is set in each lane, so an xor with this negates a vector.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 axes[2] = {load(b2), _mm_xor_ps(load(b1), sign)};
    // The pairing is crosswise: with freeAxis near b1 x b2, turning it about b2 changes its dot
    // product with b1, and turning it about -b1 changes the one with b2. Swapping either list
    // alone would make each row correct the other's error.
    const float rhs[2] = {-in.m_rhsFactor * dot3(freeAxis, b1), -in.m_rhsFactor * dot3(freeAxis, b2)};
    Angular s[2] = {};
    for (int k = 0; k < 2; ++k) {
        const __m128 angA = sideA.toBody(axes[k]);
        const __m128 angB = sideB.toBody(_mm_xor_ps(axes[k], sign));
        // The bias keeps the divisor above zero when neither body can be turned about this axis.
        const float ijd = sideA.diagonal(angA) + sideB.diagonal(angB) + FIRST_WORD_BIAS;
        hkMathSse::store(s[k].m_row.m_angularA, angA);
        hkMathSse::store(s[k].m_row.m_angularB, angB);
        s[k].m_row.m_angularA.v[3] = in.m_damping / ijd;
        s[k].m_row.m_angularB.v[3] = rhs[k];
    }
    emit(s[0], SCHEMA_1D_ANGULAR, cursor);
    emit(s[1], SCHEMA_1D_ANGULAR, cursor);
}

void hkpJacobianBuilder::build1dAngularLimit(const hkpAngularLimitInfo& info, const hkpJacobianBuildInput& in,
                                             uint8_t*& cursor)
{
    AngularLimit s{};
    const float ijd = buildAngularRow(in, info.m_axis, s.m_row);
    const float sidt = in.m_substepInvDeltaTime;
    s.m_row.m_angularA.v[3] = info.m_tauEff / ijd;
    s.m_row.m_angularB.v[3] = -sidt * info.m_angle;
    // Both bounds already include tauEff, while the angle's own term above does not. The minus
    // sign reverses their order: with 60 substeps per second, tauEff 0.6 and limits of -0.5 and
    // 0.5, m_minRhs is 18 and m_maxRhs is -18.
    s.m_minRhs = -sidt * info.m_minAngle * info.m_tauEff;
    s.m_maxRhs = -sidt * info.m_maxAngle * info.m_tauEff;
    s.m_tauEff = info.m_tauEff;
    emit(s, SCHEMA_1D_ANGULAR_LIMIT, cursor);
}

void hkpJacobianBuilder::build1dAngularFriction(const hkpConstraintFrame& frameA, int firstAxis,
                                                const hkpSolverResult* previous, float maxFrictionTorque, int numAxes,
                                                const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    for (int k = 0; k < numAxes; ++k) {
        AngularFriction s{};
        const float ijd = buildAngularRow(in, column(frameA, firstAxis + k), s.m_row);
        s.m_row.m_angularA.v[3] = 1.0f / ijd;
        // The previous residual is carried into the new right-hand side, so friction keeps pulling
        // back slip left over from the last step; without previous results it starts from zero.
        s.m_row.m_angularB.v[3] = in.m_substepInvDeltaTime * (previous ? previous[k].m_residual : 0.0f);
        // The torque limit becomes an impulse limit for one microstep: 30 over 0.005 s allows
        // 0.15.
        s.m_maxImpulse = maxFrictionTorque * in.m_microstepDeltaTime;
        emit(s, SCHEMA_1D_ANGULAR_FRICTION, cursor);
    }
}

float hkpJacobianBuilder::wrapAngle(float angle, float previous)
{
    // A non-finite value, or one so far off that no number of turns brings it back (the loops
    // would not end), is left as it is.
    if (!hkMath::isFinite(angle) || !hkMath::isFinite(previous) || std::fabs(previous - angle) > 64.0f * kTwoPi) {
        return angle;
    }
    while (kPi < previous - angle) {
        angle += kTwoPi;
    }
    while (kPi < angle - previous) {
        angle -= kTwoPi;
    }
    return angle;
}

bool hkpJacobianBuilder::angLimitInfo(const hkpAngLimitConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                      const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                                      hkpAngularLimitInfo& out)
{
    // Returns before out is written, so the caller must not use it when the result is true.
    if (atom.m_isEnabled == 0) {
        return true;
    }
    const int i = atom.m_limitAxis % 3;
    const hkVector4& bi = column(frameB, i);
    const hkVector4& bi2 = column(frameB, i + 2);
    const hkVector4& ai1 = column(frameA, i + 1);
    out.m_axis = column(frameA, i);
    out.m_minAngle = atom.m_minAngle;
    out.m_maxAngle = atom.m_maxAngle;
    out.m_tauEff = atom.m_angularLimitsTauFactor * in.m_tau;
    // Measures A's next axis in B's plane across the limit axis: 0 when it lies along B's next
    // axis, a quarter turn when it lies along the one after.
    const float angle = hkAtan2Approx(dot3(bi2, ai1), dot3(cross(bi2, bi), ai1));
    // The residual holds the last angle negated, hence the minus. Following it lets a hinge count
    // past half a turn, so limits beyond pi can work.
    out.m_angle = wrapAngle(angle, -previousResidual(in, 0));
    return false;
}

void hkpJacobianBuilder::twistLimitInfo(const hkpTwistLimitConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                        const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                                        hkpAngularLimitInfo& out)
{
    const hkVector4& at = column(frameA, atom.m_twistAxis);
    const hkVector4& bt = column(frameB, atom.m_twistAxis);
    hkVector4 s;
    s.setAdd4(at, bt);
    const float m = s.length3();
    float h;
    // Opposed twist axes cancel and leave no direction to normalise. B's axis stands in, and h = 0
    // takes all strength from the row.
    if (m <= 1e-16f) {
        out.m_axis = bt;
        h = 0.0f;
    } else {
        h = m * 0.5f;
        out.m_axis.setMul4(1.0f / m, s);
    }
    const hkVector4 u = cross(out.m_axis, column(frameB, atom.m_refAxis));
    const hkVector4& ar = column(frameA, atom.m_refAxis);
    out.m_angle = hkAtan2Approx(dot3(u, ar), dot3(cross(u, out.m_axis), ar));
    // For unit axes h is the cosine of half the angle between them, so the limit weakens as they
    // swing apart: at 90 degrees h * h is 0.5. This fades the row out before the twist angle
    // becomes undefined.
    out.m_tauEff = h * h * atom.m_angularLimitsTauFactor * in.m_tau;
    out.m_minAngle = atom.m_minAngle;
    out.m_maxAngle = atom.m_maxAngle;
}

bool hkpJacobianBuilder::coneLimitInfo(const hkpConeLimitConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                       const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                                       hkpAngularLimitInfo& out)
{
    const hkVector4& at = column(frameA, atom.m_twistAxisInA);
    const hkVector4& br = column(frameB, atom.m_refAxisInB);
    const hkVector4 q = cross(at, br);
    const float q2 = q.lengthSquared3();
    // With the two vectors parallel or opposed the cross product gives no axis to turn about, so
    // the row is skipped; neither out nor the stored offset is touched.
    if (q2 < FIRST_WORD_BIAS) {
        return true;
    }
    const float ql = hkMath::sqrt(q2);
    const float theta = hkAtan2Approx(ql, dot3(at, br));
    const bool perpendicular = atom.m_angleMeasurementMode == hkpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR;
    float angle = perpendicular ? kHalfPi - theta : theta;
    // The two modes measure in opposite senses, so the axis flips with them. A theta of 1.2 is
    // reported as 1.2 in one mode and as about 0.371 in the perpendicular one.
    const float sign = perpendicular ? 1.0f : -1.0f;
    out.m_axis.setMul4(sign / ql, q);
    out.m_axis.v[3] = 0.0f;
    out.m_tauEff = atom.m_angularLimitsTauFactor * in.m_tau;
    out.m_minAngle = atom.m_minAngle;
    out.m_maxAngle = atom.m_maxAngle;
    // Smooths sudden rises of the angle: part of the measured angle is held back in a runtime slot
    // and released gradually. Until the floor on the stored value, the offset and the reported
    // angle add up to the measured one.
    if (atom.m_memOffsetToAngleOffset > 1 && in.m_runtime != nullptr) {
        uint8_t* slot = static_cast<uint8_t*>(in.m_runtime) + atom.m_memOffsetToAngleOffset;
        float o;
        std::memcpy(&o, slot, 4);
        const float p = -previousResidual(in, 0);
        const float h = in.m_stepDeltaTime * 0.5f;
        const float e = angle - o;
        const float f = p - e;
        // Each step releases a twentieth of the offset, but no more than half the step time in
        // radians.
        const float m = std::min(0.05f * o, h);
        float o2 = o - m;
        float e2 = e + m;
        // A rise over the previous angle of more than m + h / 2 moves into the offset, leaving the
        // reported angle at p + m. With h = 0.01, offset 0.1, p = 0.5 and a measured 0.7, m is
        // 0.005, the offset becomes 0.195 and the angle 0.505. A p of exactly zero never triggers
        // this.
        if ((2.0f * m + h) * 0.5f < -f && p != 0.0f) {
            o2 -= f;
            e2 += f;
        }
        // The floor keeps the stored offset positive, so the next step's release cannot turn
        // negative.
        const float stored = std::max(o2, FIRST_WORD_BIAS);
        std::memcpy(slot, &stored, 4);
        angle = e2;
    }
    out.m_angle = angle;
    return false;
}
