// The stream framing writers and the linear row builders.
#include <cmath>
#include <cstring>

#include "physics/base/math/hkMathSse.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpPackedBodySide.h"

using namespace hkpJacobianSchema;

// The record is assembled in a zeroed local and copied bytewise, so the cursor needs no alignment
// here and unset fields go out as zero. The casts keep just the low bits: the striding has to fit
// in 8 bits and each accumulator index in 16.
void hkpJacobianBuilder::writeHeader(const hkpJacobianBuildInput& in, void* solverResults, int resultsStriding,
                                     uint8_t*& cursor)
{
    Header h{};
    h.m_type = SCHEMA_HEADER;
    h.m_resultsStriding = uint8_t(resultsStriding);
    h.m_accumulatorIndexA = uint16_t(in.m_accumulatorIndexA);
    h.m_accumulatorIndexB = uint16_t(in.m_accumulatorIndexB);
    // Without a header table the constraint gets NO_HEADER_ENTRY instead of an index, so readers
    // must test for that value before using it.
    h.m_headerIndex = in.m_headerTable ? in.m_headerTable->add(solverResults, in.m_constraintInstance)
                                       : NO_HEADER_ENTRY;
    std::memcpy(cursor, &h, sizeof(h));
    cursor += sizeof(h);
}

// Stands in the stream where rows are not built. The motor builders write a count of 1 for one
// unusable motor and 3 for a disabled ragdoll atom; the count has to fit in 8 bits.
void hkpJacobianBuilder::writeSkipResults(uint8_t*& cursor, int count)
{
    SkipResults s{};
    s.m_type = SCHEMA_SKIP_RESULTS;
    s.m_numResults = uint8_t(count);
    std::memcpy(cursor, &s, sizeof(s));
    cursor += sizeof(s);
}

// The identity shortcut returns v with its own w, while the rotated path gives w = 0. The row
// builders therefore copy lanes 0 to 2 and fill the w lanes themselves.
hkVector4 hkpJacobianBuilder::toBody(const hkpBodyAccumulator& acc, const hkVector4& v)
{
    if (acc.m_rotationIsIdentity) {
        return v;
    }
    // Lane k: wtb0[k] v.x + wtb1[k] v.y + wtb2[k] v.z, summed in that order; w = 0.
    hkVector4 r;
    hkMathSse::store(r, hkMathSse::rotate(hkMathSse::load(acc.m_worldToBody[0]), hkMathSse::load(acc.m_worldToBody[1]),
                                          hkMathSse::load(acc.m_worldToBody[2]), hkMathSse::load(v)));
    return r;
}

namespace {

// m.x a.x a.x + m.y a.y a.y + m.z a.z a.z with m the inverse masses: the three products as one
// packed product, each lane rounded as its scalar form, then summed (x + y) + z.
float angularDiagonal(const hkpBodyAccumulator& acc, const hkVector4& ang)
{
    const __m128 a = hkMathSse::load(ang);
    const __m128 t = _mm_mul_ps(_mm_mul_ps(hkMathSse::load(acc.m_inverseMasses), a), a);
    const float x = _mm_cvtss_f32(t);
    // 0x55 spreads lane 1 and 0xAA lane 2, because _mm_cvtss_f32 reads lane 0 alone. Inverse
    // masses (2, 2, 4) with ang (1, 0, 0.5) give 2 + 0 + 1 = 3.
    const float y = _mm_cvtss_f32(_mm_shuffle_ps(t, t, 0x55));
    const float z = _mm_cvtss_f32(_mm_shuffle_ps(t, t, 0xAA));
    return (x + y) + z;
}

// Copies a record to the cursor, puts its type into the first word and advances.
template <class T>
void emit(const T& record, int8_t type, uint8_t*& cursor)
{
    // The copy has to come before the encoding, or it would overwrite the type in the first word.
    // T must be trivially copyable.
    std::memcpy(cursor, &record, sizeof(T));
    encodeFirstWord(cursor, type);
    cursor += sizeof(T);
}

// The w of both inputs is dropped, so whatever a pivot or centre of mass carries there cannot leak
// into an arm.
hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f);
}

// a - b and a x b as packed SSE, each lane as the scalar formula (the cross product's lane x is
// a.y b.z - a.z b.y, and so on), w = +0.
inline __m128 sub3(__m128 a, __m128 b) { return hkMathSse::xyz(_mm_sub_ps(a, b)); }
inline __m128 cross(__m128 a, __m128 b)
{
    // _MM_SHUFFLE names lanes from high to low, so (3, 0, 2, 1) yields y, z, x, w and (3, 1, 0, 2)
    // yields z, x, y, w. With a = (1, 0, 0) and b = (0, 1, 0) only lane z survives: a.x b.y - a.y
    // b.x = 1.
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return hkMathSse::xyz(_mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx)));
}

} // namespace

// Fills the direction and both angular parts in body space and returns the row's diagonal, which
// callers invert. A uses arm x d and B uses d x arm, so the bodies are driven in opposite senses.
// With both arms along d and inverse masses of 0.5 and 0.25 the result is 0.75 plus the bias.
float hkpJacobianBuilder::buildLinearRow(const hkpJacobianBuildInput& in, const hkVector4& pA, const hkVector4& pB,
                                         const hkVector4& d, LinearRow& row)
{
    const hkpBodyAccumulator& a = *in.m_accumulatorA;
    const hkpBodyAccumulator& b = *in.m_accumulatorB;
    // This copies d's w as well, so the right-hand side must be written to m_linear.v[3] after
    // this call. The angular w lanes are not touched here and are also left to the caller.
    row.m_linear = d;
    using hkMathSse::load;
    const __m128 dir = load(d);
    hkVector4 cA, cB;
    hkMathSse::store(cA, cross(sub3(load(pA), load(a.m_centreOfMass)), dir));
    hkMathSse::store(cB, cross(dir, sub3(load(pB), load(b.m_centreOfMass))));
    const hkVector4 angA = toBody(a, cA);
    const hkVector4 angB = toBody(b, cB);
    for (int k = 0; k < 3; ++k) {
        row.m_angularA.v[k] = angA.v[k];
        row.m_angularB.v[k] = angB.v[k];
    }
    // Body b is added before a, in the same order as in axisBilateralRow, since reordering a float
    // sum can change its last bits.
    return angularDiagonal(b, angB) + angularDiagonal(a, angA) + b.m_inverseMasses.v[3] + a.m_inverseMasses.v[3] +
           FIRST_WORD_BIAS;
}

// The rotational counterpart of buildLinearRow: A gets the axis, B its negative, and no linear
// inverse mass enters the sum. With unrotated bodies and inverse inertias of 2 and 3 about the
// axis, the diagonal is 5 plus the bias. The w lanes are left to the caller.
float hkpJacobianBuilder::buildAngularRow(const hkpJacobianBuildInput& in, const hkVector4& axis, AngularRow& row)
{
    const hkVector4 angA = toBody(*in.m_accumulatorA, axis);
    hkVector4 neg;
    neg.setNeg4(axis);
    const hkVector4 angB = toBody(*in.m_accumulatorB, neg);
    for (int k = 0; k < 3; ++k) {
        row.m_angularA.v[k] = angA.v[k];
        row.m_angularB.v[k] = angB.v[k];
    }
    return angularDiagonal(*in.m_accumulatorA, angA) + angularDiagonal(*in.m_accumulatorB, angB) + FIRST_WORD_BIAS;
}

// Both arms are measured at pivotA and the second pivot is not read, so a gap between the pivots
// counts only through error.
void hkpJacobianBuilder::build1dBilateralRow(const hkVector4& pivotA, const hkVector4&, const hkVector4& direction,
                                             float error, const hkpJacobianBuildInput& in, LinearRow& row)
{
    const float ijd = buildLinearRow(in, pivotA, pivotA, direction, row);
    // The w lanes carry the scalars of the row: right-hand side, damping over diagonal, and the
    // diagonal. A factor of 60, error 0.01, damping 1 and diagonal 4 store 0.6, 0.25 and 4.
    row.m_linear.v[3] = in.m_rhsFactor * error;
    row.m_angularA.v[3] = in.m_damping / ijd;
    row.m_angularB.v[3] = ijd;
}

void hkpJacobianBuilder::build1dBilateralWithError(const hkVector4& pivotA, const hkVector4& pivotB,
                                                   const hkVector4& direction, float error,
                                                   const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    Bilateral s;
    build1dBilateralRow(pivotA, pivotB, direction, error, in, s.m_row);
    emit(s, SCHEMA_1D_BILATERAL, cursor);
}

// The error is the signed gap from A to B along the axis: pivots at x = 1 and x = 1.25 with the x
// axis give 0.25. It scales with the axis, so a distance results only for a unit axis.
void hkpJacobianBuilder::build1dBilateral(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axis,
                                          const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    build1dBilateralWithError(pivotA, pivotB, axis, sub3(pivotB, pivotA).dot3(axis), in, cursor);
}

void hkpJacobianBuilder::build1dSoft(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axis,
                                     float tau, float damping, const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    BilateralUserTau s{};
    const float ijd = buildLinearRow(in, pivotA, pivotB, axis, s.m_row);
    s.m_row.m_linear.v[3] = in.m_rhsFactor * sub3(pivotB, pivotA).dot3(axis);
    // Here the plain inverse of the diagonal is stored, not in.m_damping over it, because this
    // record carries its own tau and damping.
    s.m_row.m_angularA.v[3] = 1.0f / ijd;
    s.m_row.m_angularB.v[3] = ijd;
    s.m_tau = tau;
    s.m_damping = damping;
    emit(s, SCHEMA_1D_BILATERAL_USER_TAU, cursor);
}

void hkpJacobianBuilder::build1dLinearLimit(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axis,
                                            float min, float max, const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    LinearLimit s{};
    const float ijd = buildLinearRow(in, pivotA, pivotB, axis, s.m_row);
    s.m_row.m_linear.v[3] = in.m_rhsFactor * sub3(pivotB, pivotA).dot3(axis);
    s.m_row.m_angularA.v[3] = in.m_damping / ijd;
    s.m_row.m_angularB.v[3] = ijd;
    // The bounds are negated and scaled like the right-hand side, so that adding one gives
    // rhsFactor x (position - bound). With a factor of 60, limits of -0.5 and 0.5 and a position
    // of 0.6, the right-hand side is 36 and the bounds 30 and -30, making the sums 66 and 6.
    s.m_minRhs = -in.m_rhsFactor * min;
    s.m_maxRhs = -in.m_rhsFactor * max;
    emit(s, SCHEMA_1D_LINEAR_LIMIT, cursor);
}

void hkpJacobianBuilder::build1dFriction(const hkVector4& pivotA, const hkVector4& axis, float maxFrictionForce,
                                         const hkpSolverResult& previous, const hkpJacobianBuildInput& in,
                                         uint8_t*& cursor)
{
    Friction s{};
    const float ijd = buildLinearRow(in, pivotA, pivotA, axis, s.m_row);
    // The right-hand side comes from the previous residual, not from a pivot gap; only pivotA is
    // given and it serves both bodies.
    s.m_row.m_linear.v[3] = in.m_rhsFactor * previous.m_residual;
    s.m_row.m_angularA.v[3] = in.m_damping / ijd;
    s.m_row.m_angularB.v[3] = ijd;
    // Turns the force limit into an impulse limit for one microstep: 600 x 0.005 = 3.
    s.m_maxImpulse = maxFrictionForce * in.m_microstepDeltaTime;
    emit(s, SCHEMA_1D_FRICTION, cursor);
}

// Builds one row per world axis, each with the pivot gap along that axis, and leaves emitting them
// to the caller. The two arms use their own pivots.
void hkpJacobianBuilder::buildBallSocketRows(const hkVector4& pivotA, const hkVector4& pivotB,
                                             const hkpJacobianBuildInput& in, LinearRow rows[3])
{
    for (int k = 0; k < 3; ++k) {
        hkVector4 e(0, 0, 0, 0);
        e.v[k] = 1.0f;
        const float ijd = buildLinearRow(in, pivotA, pivotB, e, rows[k]);
        rows[k].m_linear.v[3] = in.m_rhsFactor * (pivotB.v[k] - pivotA.v[k]);
        rows[k].m_angularA.v[3] = in.m_damping / ijd;
        rows[k].m_angularB.v[3] = ijd;
    }
}

// Limits the effect of a large pivot error by shrinking both lever arms and the right-hand side by
// the same factor t. Errors within maxErrorDistance keep the plain ball socket rows.
void hkpJacobianBuilder::buildStableBallSocketRows(const hkVector4& pivotA, const hkVector4& pivotB,
                                                   float maxErrorDistance, const hkpJacobianBuildInput& in,
                                                   LinearRow rows[3])
{
    buildBallSocketRows(pivotA, pivotB, in, rows);
    // Saved now because the second buildBallSocketRows call overwrites these lanes.
    const float r[3] = {rows[0].m_linear.v[3], rows[1].m_linear.v[3], rows[2].m_linear.v[3]};
    const float l = hkMath::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const float limit = maxErrorDistance * in.m_rhsFactor;
    // Written as a negated comparison so that a NaN length also returns here. With a limit of zero
    // or more, l = 0 returns too, which keeps the division below from dividing by zero.
    if (!(limit < l)) {
        return;
    }
    // The fourth root softens the reduction: an error 16 times the limit gives t = 0.5, so the
    // pivots move halfway to the centres of mass and the right-hand side is halved.
    const float t = hkMath::sqrt(hkMath::sqrt(limit / l));
    const float s = 1.0f - t;
    hkVector4 pA, pB;
    for (int k = 0; k < 4; ++k) {
        pA.v[k] = t * pivotA.v[k] + s * in.m_accumulatorA->m_centreOfMass.v[k];
        pB.v[k] = t * pivotB.v[k] + s * in.m_accumulatorB->m_centreOfMass.v[k];
    }
    buildBallSocketRows(pA, pB, in, rows);
    for (int k = 0; k < 3; ++k) {
        // The rebuilt rows hold the gap between the blended pivots, which includes s x the
        // distance between the centres of mass. Restoring t times the first right-hand side
        // removes that part.
        rows[k].m_linear.v[3] = t * r[k];
    }
}

namespace {

// The angular velocity of an accumulator in world space, transpose(worldToBody) x angular: lane k
// is worldToBody[k] . angular, summed (x + y) + z; w = +0.
__m128 worldAngularVelocity(const hkpBodyAccumulator& acc)
{
    using hkMathSse::load;
    // rotate weights its first three vectors by the lanes of the fourth, so transposing them first
    // turns the result into dot products. The identity flag is not consulted, so m_worldToBody
    // must hold a valid matrix even for unrotated bodies.
    __m128 r0, r1, r2;
    hkMathSse::transpose(load(acc.m_worldToBody[0]), load(acc.m_worldToBody[1]), load(acc.m_worldToBody[2]), r0, r1,
                         r2);
    return hkMathSse::rotate(r0, r1, r2, load(acc.m_angularVelocity));
}

// A bilateral row along the world axis k with the arms armA, armB: buildLinearRow's row and
// diagonal, then rhs, damping / diagonal and the diagonal in the w lanes.
inline void axisBilateralRow(const PackedBodySide& a, const PackedBodySide& b, __m128 armA, __m128 armB, int k,
                             float rhs, float damping, LinearRow& row)
{
    // The alignment is required by _mm_load_ps.
    alignas(16) static const float axes[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const __m128 dir = _mm_load_ps(axes[k]);
    const __m128 angA = a.toBody(cross(armA, dir));
    const __m128 angB = b.toBody(cross(dir, armB));
    const float ijd = b.diagonal(angB) + a.diagonal(angA) + b.inverseMass() + a.inverseMass() + FIRST_WORD_BIAS;
    // These stores write all four lanes, so the w values below have to be set after them.
    hkMathSse::store(row.m_linear, dir);
    hkMathSse::store(row.m_angularA, angA);
    hkMathSse::store(row.m_angularB, angB);
    row.m_linear.v[3] = rhs;
    row.m_angularA.v[3] = damping / ijd;
    row.m_angularB.v[3] = ijd;
}

} // namespace

void hkpJacobianBuilder::buildBallSocket(const hkpConstraintFrame& frameA, const hkpConstraintFrame& frameB,
                                         const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    using hkMathSse::load;
    const hkpBodyAccumulator& a = *in.m_accumulatorA;
    const hkpBodyAccumulator& b = *in.m_accumulatorB;
    const __m128 pA = load(frameA.m_translation);
    const __m128 pB = load(frameB.m_translation);
    const __m128 rA = sub3(pA, load(a.m_centreOfMass));
    const __m128 rB = sub3(pB, load(b.m_centreOfMass));
    // The pivots' velocities from the bodies' rotation, taken out of the error so that the first
    // residual counts only the linear velocities.
    const __m128 vA = cross(worldAngularVelocity(a), rA);
    const __m128 vB = cross(worldAngularVelocity(b), rB);
    // m_rhsFactor must not be zero, as its reciprocal converts velocity into the position units of
    // the error.
    const float inv = 1.0f / in.m_rhsFactor;
    // Lane k: (pB - pA) - (vB - vA) x inv, then rhsFactor x that.
    const __m128 err = _mm_sub_ps(_mm_sub_ps(pB, pA), _mm_mul_ps(_mm_sub_ps(vB, vA), _mm_set1_ps(inv)));
    alignas(16) float rhs[4];
    _mm_store_ps(rhs, _mm_mul_ps(_mm_set1_ps(in.m_rhsFactor), err));
    // Both sides are set up once, since the three rows differ only in their axis.
    const PackedBodySide sideA(a), sideB(b);
    Bilateral s[3];
    for (int k = 0; k < 3; ++k) {
        axisBilateralRow(sideA, sideB, rA, rB, k, rhs[k], in.m_damping, s[k].m_row);
    }
    for (int k = 0; k < 3; ++k) {
        emit(s[k], SCHEMA_1D_BILATERAL, cursor);
    }
}

// One row couples two rope segments, so each body has its own linear direction: A's points from
// its pivot to its fixed pivot, B's from its fixed pivot to its pivot.
void hkpJacobianBuilder::build1dPulley(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& fixedPivotA,
                                       const hkVector4& fixedPivotB, float ropeLength, float leverage,
                                       const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    const hkpBodyAccumulator& a = *in.m_accumulatorA;
    const hkpBodyAccumulator& b = *in.m_accumulatorB;
    hkVector4 v, u;
    v.setSub4(fixedPivotA, pivotA);
    const float lenA = v.length3();
    // A segment too short to normalise gets a fixed unit direction along x instead of a division
    // by a length near zero. The measured length is still the one used in the rope error.
    if (v.lengthSquared3() <= FIRST_WORD_BIAS) {
        v.set(1, 0, 0, 0);
    } else {
        v.mul4(1.0f / lenA);
    }
    u.setSub4(pivotB, fixedPivotB);
    const float lenB = u.length3();
    if (u.lengthSquared3() <= FIRST_WORD_BIAS) {
        u.set(-1, 0, 0, 0);
    } else {
        u.mul4(1.0f / lenB);
    }
    // Scaling before the cross product carries the leverage into B's angular part as well. The
    // diagonal below therefore multiplies only B's linear term by leverage squared: leverage 2 and
    // inverse mass 0.5 contribute 2.
    u.mul4(leverage);
    const hkVector4 rA = sub3(pivotA, a.m_centreOfMass);
    const hkVector4 rB = sub3(pivotB, b.m_centreOfMass);
    hkVector4 cA, cB;
    cA.setCross(rA, v);
    cB.setCross(u, rB);
    Pulley s{};
    s.m_linearA = v;
    s.m_linearB = u;
    const hkVector4 angA = toBody(a, cA);
    const hkVector4 angB = toBody(b, cB);
    for (int k = 0; k < 3; ++k) {
        s.m_angularA.v[k] = angA.v[k];
        s.m_angularB.v[k] = angB.v[k];
    }
    const float diag = leverage * leverage * b.m_inverseMasses.v[3] + a.m_inverseMasses.v[3] + FIRST_WORD_BIAS +
                       angularDiagonal(b, angB) + angularDiagonal(a, angA);
    s.m_angularA.v[3] = in.m_damping / diag;
    // This lane is zero, whereas the other linear rows keep their diagonal here.
    s.m_angularB.v[3] = 0.0f;
    // The rope error is positive when the rope is too long. Lengths 2 and 1.5 with leverage 2 and
    // ropeLength 4.5 give 2 + 3 - 4.5 = 0.5, scaled by the inverse substep time and not by
    // m_rhsFactor.
    s.m_linearA.v[3] = (lenA + leverage * lenB - ropeLength) * in.m_substepInvDeltaTime;
    emit(s, SCHEMA_1D_PULLEY, cursor);
}
