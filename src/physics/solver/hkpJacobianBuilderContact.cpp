// The contact jacobian builder: a contact atom becomes a header, one row per contact point
// (neighbouring points flagged as a pair fused into one record) and one friction record for the
// whole manifold. It also keeps each point's tracked distance and the manifold's friction frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/hkpJacobianBuilder.h"

using namespace hkpJacobianSchema;

namespace {

constexpr float kPenetrationRate = 1.0f;
constexpr float kPenetrationFraction = 0.05f;
constexpr float kPairCoupling = 0.99f;

// Contact point records: position, then the separating normal with the distance in w.
constexpr int POINT_SIZE = 32;
// Properties: solver result (impulse, residual), codes and flags, tracked distance.
constexpr int PROP_IMPULSE = 0;
constexpr int PROP_RESIDUAL = 4;
constexpr int PROP_FRICTION = 12;
constexpr int PROP_MAX_IMPULSE = 14;
constexpr int PROP_FLAGS = 15;
// The same field that the soft contact modifier caps before this builder runs.
constexpr int PROP_TRACKED_DISTANCE = 16;
constexpr uint8_t CONTACT_PAIRED = 2;
constexpr uint16_t FLAG_RECOMPUTE_ROLLING_RADIUS = 4;

float loadF(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void storeF(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
}
float dataF(const hkpSimpleContactConstraintAtom& atom, int word)
{
    float f;
    std::memcpy(&f, &atom.m_info.m_data[word], 4);
    return f;
}
void setDataF(hkpSimpleContactConstraintAtom& atom, int word, float f)
{
    std::memcpy(&atom.m_info.m_data[word], &f, 4);
}

// Changes an already encoded record's type: the encoding is applied again to its first word.
void retype(uint8_t* record, int8_t type)
{
    encodeFirstWord(record, type);
}

float weighted(const hkVector4& m, const hkVector4& x, const hkVector4& y)
{
    return m.v[0] * x.v[0] * y.v[0] + m.v[1] * x.v[1] * y.v[1] + m.v[2] * x.v[2] * y.v[2];
}

// The angular parts and diagonal of a linear row at point p along direction d.
float fillRow(const hkpJacobianBuildInput& in, const hkVector4& p, const hkVector4& d, LinearRow& row)
{
    const float ijd = hkpJacobianBuilder::buildLinearRow(in, p, p, d, row);
    row.m_angularA.v[3] = 0.0f;
    row.m_angularB.v[3] = 0.0f;
    return ijd;
}

} // namespace

// Splits the correction between the returned right-hand side and the tracked distance, which it
// stores back. With t and distance at -0.02, no residual and a step of 1/60, u = min(0.0167,
// 0.001) = 0.001: the result is -0.001 and -0.019 is stored. Because it changes the properties, it
// must run once per point and build.
float hkpJacobianBuilder::contactRhs(uint8_t* properties, float distance, const hkpJacobianBuildInput& in)
{
    const float t = loadF(properties + PROP_TRACKED_DISTANCE);
    const float r = loadF(properties + PROP_RESIDUAL);
    const float q = -r - (distance - t);
    const float a = kPenetrationRate * in.m_stepDeltaTime;
    const float u = std::min(a, -kPenetrationFraction * t);
    float e = t + u;
    float f = (distance - t) - u;
    // A jump too large to correct at once is taken over into the tracked distance: f becomes -r -
    // u and e becomes distance + r + u. With t = -0.01, distance = -0.1, r = 0 and a step of 1/60,
    // f is -0.0005 and e is -0.0995.
    if (a + 2.0f * u < q) {
        e -= q;
        f += q;
    }
    storeF(properties + PROP_TRACKED_DISTANCE, std::min(e, -FIRST_WORD_BIAS));
    return f;
}

void hkpJacobianBuilder::buildContactJacobians(const hkpSimpleContactConstraintAtom* constAtom,
                                               const hkpJacobianBuildInput& in, bool emitHeader, uint8_t*& cursor)
{
    // The builder keeps its bookkeeping in the atom and its properties.
    auto* atom = const_cast<hkpSimpleContactConstraintAtom*>(constAtom);
    uint8_t* points = reinterpret_cast<uint8_t*>(atom) + sizeof(hkpSimpleContactConstraintAtom);
    uint8_t* props = points + POINT_SIZE * atom->m_numReservedContactPoints;
    const int stride = atom->m_contactPointPropertiesStriding;
    // Points past the reserved count would overlap the properties.
    const int n = std::min<int>(atom->m_numContactPoints, atom->m_numReservedContactPoints);
    const hkpBodyAccumulator& A = *in.m_accumulatorA;
    const hkpBodyAccumulator& B = *in.m_accumulatorB;

    if (emitHeader) {
        writeHeader(in, props, stride, cursor);
    }
    // An empty manifold leaves at most its header, and the division by n below is not reached.
    if (n == 0) {
        return;
    }
    const float invN = 1.0f / float(n);
    float frictionSum = 0.0f, impulseSum = 0.0f;
    hkVector4 positionSum(0, 0, 0, 0), normalSum(0, 0, 0, 0);
    uint8_t* previous = nullptr;  // the last plain single contact, a pair candidate
    const float invMassSum = A.m_inverseMasses.v[3] + B.m_inverseMasses.v[3];

    for (int i = 0; i < n; ++i) {
        hkVector4 p, m;
        std::memcpy(&p, points + POINT_SIZE * i, 16);
        std::memcpy(&m, points + POINT_SIZE * i + 16, 16);
        uint8_t* P = props + stride * i;
        LinearRow row;
        const float ijd = fillRow(in, p, m, row);
        // The diagonal is parked in w so that a following paired point can read it back as m11.
        row.m_angularB.v[3] = ijd;
        row.m_angularA.v[3] = in.m_damping / ijd;
        row.m_linear.v[3] = -contactRhs(P, m.v[3], in) * in.m_rhsFactor;

        // Summed before the pairing branch, whose continue would otherwise leave paired points out
        // of the friction.
        frictionSum += hkUFloat8::decode(P[PROP_FRICTION]);
        impulseSum += loadF(P + PROP_IMPULSE);
        positionSum.add4(p);
        normalSum.add4(m);

        // previous is kept just while its record directly precedes the cursor, so the two rows
        // form one block of 48 + 64 bytes. It is cleared after a fusion, so a third flagged point
        // starts afresh as a single.
        if ((P[PROP_FLAGS] & CONTACT_PAIRED) != 0 && previous != nullptr) {
            LinearRow& prev = *reinterpret_cast<LinearRow*>(previous);
            const float m11 = prev.m_angularB.v[3];
            const float m22 = ijd;
            // The reduced coupling keeps the determinant away from zero when both points give the
            // same row: with m11 = m22 = 2, m12 is 1.98 and the determinant is 4 - 3.9204 = 0.0796
            // rather than 0.
            const float m12 = kPairCoupling * (invMassSum * prev.m_linear.dot3(row.m_linear) +
                                               weighted(A.m_inverseMasses, prev.m_angularA, row.m_angularA) +
                                               weighted(B.m_inverseMasses, prev.m_angularB, row.m_angularB));
            const float s = in.m_damping / (m11 * m22 - m12 * m12);
            prev.m_angularB.v[3] = s * m22;
            row.m_angularB.v[3] = s * m11;
            std::memcpy(cursor, &row, sizeof(row));
            storeF(cursor + 48, -m12 * s);
            std::memset(cursor + 52, 0, 12);
            retype(previous, SCHEMA_PAIR_CONTACT);
            cursor += 64;
            previous = nullptr;
            continue;
        }
        const uint8_t maxCode = P[PROP_MAX_IMPULSE];
        std::memcpy(cursor, &row, sizeof(row));
        // A limited contact keeps its maximum impulse in the last float of the row and doesn't
        // become a pair candidate.
        if (maxCode != 0) {
            storeF(cursor + 44, hkUFloat8::decode(maxCode));
            encodeFirstWord(cursor, SCHEMA_SINGLE_CONTACT);
            retype(cursor, SCHEMA_SINGLE_CONTACT_MAX_IMPULSE);
            previous = nullptr;
        } else {
            encodeFirstWord(cursor, SCHEMA_SINGLE_CONTACT);
            previous = cursor;
        }
        cursor += 48;
    }

    // Friction for the whole manifold, from the previous step's impulses.
    float limit = invN * frictionSum * impulseSum;
    // limit is mean friction times total impulse: frictions 0.5 and 0.7 with impulses 3 and 1 give
    // 0.6 x 4 = 2.4. Without earlier impulses there is no friction record; the negated test also
    // catches NaN.
    if (!(limit > 0.0f)) {
        return;
    }
    hkVector4 firstNormal;
    std::memcpy(&firstNormal, points + 16, 16);
    hkVector4 N;
    const float S = normalSum.lengthSquared3();
    // The product is the squared length of the mean normal, near 1 when the normals agree. Two
    // perpendicular unit normals give 2 / 4 = 0.5 and use the normalised sum; normals that nearly
    // cancel fall back to the first.
    if (S * invN * invN > 0.9999f) {
        N = firstNormal;
    } else if (S > 0.1f) {
        N.setMul4(1.0f / hkMath::sqrt(S), normalSum);
    } else {
        N = firstNormal;
        if (N.lengthSquared3() < 0.9f) {
            N.set(0, 1, 0, 0);
            limit = 0.0f;
        }
    }
    int axis = atom->m_info.m_index <= 2 ? atom->m_info.m_index : 0;
    hkVector4 e(0, 0, 0, 0);
    e.v[axis] = 1.0f;
    hkVector4 t1;
    t1.setCross(e, N);
    // For a unit N this is 1 minus the squared component of N along the axis, so a small value
    // means that the remembered axis is nearly parallel to N. The axis of N's smallest component
    // replaces it, and words 2 and 4 are cleared because they belong to the old tangents.
    if (t1.lengthSquared3() <= 0.1f) {
        const float ax = std::fabs(N.v[0]), ay = std::fabs(N.v[1]), az = std::fabs(N.v[2]);
        axis = ay <= ax ? (az <= ay ? 2 : 1) : (az <= ax ? 2 : 0);
        atom->m_info.m_index = uint16_t(axis);
        atom->m_info.m_data[2] = 0;
        atom->m_info.m_data[4] = 0;
        e.set(0, 0, 0, 0);
        e.v[axis] = 1.0f;
        t1.setCross(e, N);
    }
    t1.normalize3();
    hkVector4 t2;
    t2.setCross(N, t1);
    hkVector4 pMean;
    pMean.setMul4(invN, positionSum);

    uint8_t* record = cursor;
    Friction2d f{};
    const float m11 = fillRow(in, pMean, t2, f.m_row0);
    const float m22 = fillRow(in, pMean, t1, f.m_row1);
    f.m_row0.m_angularA.v[3] = in.m_damping / m11;
    f.m_row1.m_angularA.v[3] = in.m_damping / m22;
    f.m_row0.m_linear.v[3] = dataF(*atom, 2) * in.m_frictionRhsFactor;
    f.m_row1.m_linear.v[3] = dataF(*atom, 4) * in.m_frictionRhsFactor;
    const float m12 = invMassSum * t2.dot3(t1) + weighted(A.m_inverseMasses, f.m_row0.m_angularA, f.m_row1.m_angularA) +
                      weighted(B.m_inverseMasses, f.m_row0.m_angularB, f.m_row1.m_angularB);
    const float s = in.m_damping / (m11 * m22 - m12 * m12);
    f.m_row0.m_angularB.v[3] = s * m22;
    f.m_row1.m_angularB.v[3] = s * m11;
    f.m_m01 = -m12 * s;
    f.m_maxImpulse = limit * in.m_invNumSubstepsMicrosteps;
    const uint8_t* frictionResults = reinterpret_cast<const uint8_t*>(&atom->m_info.m_data[1]);
    // Measured from the properties, the base the header carries. The friction results lie in the
    // atom ahead of its points, so the offset is negative.
    f.m_frictionResultsOffset = int32_t(frictionResults - props);
    std::memcpy(record, &f, sizeof(f));
    encodeFirstWord(record, SCHEMA_2D_FRICTION);
    if (n < 2) {
        cursor += sizeof(Friction2d);
        return;
    }
    // Runs at most once: either the points coincide and the function returns with the flag still
    // set, so the next build measures again, or the flag is cleared and word 0 keeps the radius
    // for later builds. Two points 1 apart give 0.5.
    while ((atom->m_info.m_flags & FLAG_RECOMPUTE_ROLLING_RADIUS) != 0) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            hkVector4 p, d;
            std::memcpy(&p, points + POINT_SIZE * i, 16);
            d.setSub4(p, pMean);
            sum += d.length3();
        }
        const float radius = invN * sum;
        setDataF(*atom, 0, radius);
        if (radius < 1e-6f) {
            cursor += sizeof(Friction2d);
            return;
        }
        atom->m_info.m_flags = uint16_t(atom->m_info.m_flags & ~FLAG_RECOMPUTE_ROLLING_RADIUS);
    }
    const float radius = dataF(*atom, 0);
    if (!(radius >= 1e-6f)) {
        // No rolling radius measured yet (the points never asked for one): a rotational row
        // would divide by zero, so the manifold keeps its 2D record.
        cursor += sizeof(Friction2d);
        return;
    }
    Friction3d g;
    // Row 0 brings its encoded first word along, so the record can be retyped afterwards instead
    // of encoded anew.
    std::memcpy(&g, record, 96);  // the two encoded rows
    hkVector4 negN;
    negN.setNeg4(N);
    const hkVector4 angA = A.m_rotationIsIdentity ? N : toBody(A, N);
    const hkVector4 angB = B.m_rotationIsIdentity ? negN : toBody(B, negN);
    g.m_row2.m_angularA = angA;
    g.m_row2.m_angularB = angB;
    // The added bias keeps the division finite when neither body can rotate about the normal.
    const float diag = weighted(A.m_inverseMasses, angA, angA) + weighted(B.m_inverseMasses, angB, angB) +
                       FIRST_WORD_BIAS;
    g.m_row2.m_angularA.v[3] = in.m_damping / diag * (1.0f / radius);
    g.m_row2.m_angularB.v[3] = dataF(*atom, 6) * in.m_frictionRhsFactor;
    g.m_m01 = f.m_m01;
    g.m_maxImpulse = f.m_maxImpulse;
    g.m_angularScale = radius;
    g.m_frictionResultsOffset = f.m_frictionResultsOffset;
    std::memcpy(record, &g, sizeof(g));
    retype(record, SCHEMA_3D_FRICTION);
    cursor += sizeof(Friction3d);
}
