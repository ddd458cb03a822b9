/*
 * Finds the contacts of two boxes by a separating axis test over six face normals and nine edge
 * pairs, worked in A's frame. After init, both entry points call prepareOffsets, then
 * findSeparatingAxis, which fills the separation tables, and then findClosestFeatures, which uses
 * those tables up while it looks for a feature pair that really touches. getClosestPoint reports
 * one such pair. collideManifold keeps pairs from step to step: it refreshes the old ones, adds a
 * new one and completes face-on-face contact. There the output points and the manifold entries
 * share their indexes, and each removal has to keep it so.
 */
#include "physics/agents/primitive/hkpBoxPairCollider.h"

#include <cmath>
#include <cstring>

#include "physics/collide/shape/hkpBoxShape.h"

using namespace hkpBoxFeatureIds;

namespace {
constexpr float kEps = 1.1920929e-07f;
// Compared with 1 / sqrt(sin^2 + kEps) of the angle between two edges. A sine of 0.0005 gives
// about 1650 and counts as parallel; a sine of 0.001 gives about 945 and does not.
constexpr float kNearParallelInvLength = 999.99994f;
// Below any ordinary separation yet above failedCandidate(), so a near-parallel edge pair is
// picked only after every other axis has failed.
constexpr float kNeverClosest = -1e17f;
constexpr float kParallelTolerance = 0.95f; // cos of about 18 degrees
constexpr float kFaceFaceAlignment = 0.98f;

// A candidate axis that failed: the most negative float but a few ulps (bit pattern 0xff7fffee).
float failedCandidate()
{
    const uint32_t bits = 0xff7fffeeu;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Reads m_motion as an hkTransform without a check, so a body given to init must carry its
// transform there. init keeps the pointer, so the transform must also outlive the use of the
// collider.
const hkTransform& transformOf(const hkpCdBody& body)
{
    return *static_cast<const hkTransform*>(body.m_motion);
}

// Sign bits (a lane below 0 sets 0x80 / 0x40 / 0x20) of v.
int signBits(const hkVector4& v)
{
    // (-1, 2, -3) gives 0x80 | 0x20 = 0xA0. Zero counts as positive, which is why callers add a
    // small bias where the sign of a zero matters.
    return (v.v[0] < 0.0f ? 0x80 : 0) | (v.v[1] < 0.0f ? 0x40 : 0) | (v.v[2] < 0.0f ? 0x20 : 0);
}

hkVector4 mul3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], 0.0f);
}

// p and the extents must be in the same box's frame. The comparison is strict, so a point exactly
// on the grown surface is outside, and a NaN lane fails as well.
bool insideRegion(const hkVector4& p, const hkVector4& grownExtents)
{
    return std::fabs(p.v[0]) < grownExtents.v[0] && std::fabs(p.v[1]) < grownExtents.v[1] &&
           std::fabs(p.v[2]) < grownExtents.v[2];
}

float sideOf(float offset)
{
    return offset >= 0.0f ? 1.0f : -1.0f;
}
} // namespace

// Puts B's pose into A's frame once; the later tests read m_bInA, and only writeContact and the
// world normals go back to the two transforms. The convex radius is added to the half extents, so
// a rounded box is handled as a larger box with sharp corners.
void hkpBoxPairCollider::init(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput* input,
                              hkpContactMgr* contactMgr, hkpProcessCollisionOutput* output, float tolerance)
{
    m_bodyA = &bodyA;
    m_bodyB = &bodyB;
    m_input = input;
    m_contactMgr = contactMgr;
    m_output = output;
    m_transformA = &transformOf(bodyA);
    m_transformB = &transformOf(bodyB);
    m_bInA.setMulInverseMul(*m_transformA, *m_transformB);

    const auto* boxA = static_cast<const hkpBoxShape*>(bodyA.m_shape);
    const auto* boxB = static_cast<const hkpBoxShape*>(bodyB.m_shape);
    hkVector4 radius;
    radius.setAll(boxA->getRadius());
    m_extentsA.setAdd4(boxA->getHalfExtents(), radius);
    radius.setAll(boxB->getRadius());
    m_extentsB.setAdd4(boxB->getHalfExtents(), radius);
    m_tolerance4.setAll(tolerance);
    m_grownExtentsA.setAdd4(m_extentsA, m_tolerance4);
    m_grownExtentsB.setAdd4(m_extentsB, m_tolerance4);
    m_tolerance = tolerance;
    m_minEdgeCrossLength = 0.01f;
}

// Must run before findSeparatingAxis and findClosestFeatures. Both vectors run from A's centre to
// B's, one in A's axes and one in B's; A's centre seen from B is therefore minus m_offsetInB,
// which explains the opposite signs in the B-face cases.
void hkpBoxPairCollider::prepareOffsets()
{
    m_offsetInA = m_bInA.m_translation;
    const hkMatrix3& r = m_bInA.m_rotation;
    for (int k = 0; k < 3; ++k) {
        m_offsetInB.v[k] = r.getColumn(k).dot3(m_bInA.m_translation);
    }
    m_offsetInB.v[3] = 0.0f;
}

// Returns 1 as soon as a group of axes shows a gap above its tolerance. The tables are then only
// partly refreshed, so findClosestFeatures may be called only after a 0. Only the face axes use
// faceTolerance; the edge axes keep the full tolerance.
int hkpBoxPairCollider::findSeparatingAxis(const hkVector4& faceTolerance)
{
    const hkMatrix3& r = m_bInA.m_rotation;
    const float* t = m_offsetInA.v;
    const float* eA = m_extentsA.v;
    const float* eB = m_extentsB.v;
    float absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            absR[i][j] = std::fabs(r(i, j));
        }
    }

    hkVector4 sep;
    bool separated = false;
    for (int i = 0; i < 3; ++i) {
        // Centre distance along A's axis minus both boxes' reach. Unrotated boxes with half
        // extents 1 and t = (1.9, 0.5, 0) give (-0.1, -1.5, -2): negative is overlap, and the
        // largest value is the axis of least penetration.
        sep.v[i] = std::fabs(t[i]) - (eA[i] + (absR[i][0] * eB[0] + absR[i][1] * eB[1] + absR[i][2] * eB[2]));
        separated = separated || sep.v[i] > faceTolerance.v[i];
    }
    sep.v[3] = 0.0f;
    if (separated) {
        return 1;
    }
    m_faceSeparationA = sep;

    for (int j = 0; j < 3; ++j) {
        sep.v[j] =
            std::fabs(m_offsetInB.v[j]) - (eB[j] + (absR[0][j] * eA[0] + absR[1][j] * eA[1] + absR[2][j] * eA[2]));
        separated = separated || sep.v[j] > faceTolerance.v[j];
    }
    if (separated) {
        return 1;
    }
    m_faceSeparationB = sep;

    for (int i = 0; i < 3; ++i) {
        const int k = (i + 1) % 3, l = (i + 2) % 3;
        float invLen[3];
        hkVector4 row;
        row.v[3] = 0.0f;
        for (int j = 0; j < 3; ++j) {
            const int m = (j + 1) % 3, n = (j + 2) % 3;
            // axis = a_i x b_j in A's frame: lane k = -R_lj, lane l = R_kj.
            const float squared = r(k, j) * r(k, j) + r(l, j) * r(l, j);
            // The axis is a cross product and is shorter than 1 unless the edges are
            // perpendicular; scaling makes its separation comparable with the face values. kEps
            // keeps the root above zero for parallel edges.
            invLen[j] = 1.0f / std::sqrt(squared + kEps);
            const float tDotAxis = t[l] * r(k, j) - t[k] * r(l, j);
            const float radiusA = eA[k] * absR[l][j] + eA[l] * absR[k][j];
            // B's reach needs only row i of the rotation, because b_m . (a_i x b_j) equals a_i .
            // b_n up to sign.
            const float radiusB = eB[m] * absR[i][n] + eB[n] * absR[i][m];
            row.v[j] = invLen[j] * (std::fabs(tDotAxis) - (radiusA + radiusB));
            separated = separated || row.v[j] > m_tolerance4.v[j];
        }
        if (separated) {
            return 1;
        }
        // For parallel edges the axis vanishes and its separation comes out near 0, which would
        // beat every real penetration such as -0.1. It is overwritten after the gap test so that
        // it cannot win early.
        for (int j = 0; j < 3; ++j) {
            if (invLen[j] > kNearParallelInvLength) {
                row.v[j] = kNeverClosest;
            }
        }
        m_edgeSeparation[i] = row;
    }
    return 0;
}

// Crosses one edge of A with one edge of B, each named by sign bits for its start corner and an
// axis in the low four bits. Returns false, leaving the point, normal and distance of contact
// unwritten, when the nearest points are not strictly inside both edges, the edges are too
// parallel, or the gap exceeds the tolerance.
bool hkpBoxPairCollider::calcFeatureContact(hkpBoxFeatureContact& contact) const
{
    const int i = contact.m_featureA & 0xF;
    const int j = contact.m_featureB & 0xF;
    if (i > 2 || j > 2) {
        return false;
    }
    const hkMatrix3& r = m_bInA.m_rotation;
    const hkVector4 signsA = vertexSigns(contact.m_featureA);
    const hkVector4 pA = mul3(m_extentsA, signsA);
    hkVector4 dA(0, 0, 0, 0);
    // A's edge runs from its corner towards minus along axis i and B's towards plus along axis j,
    // so the ids must name A's positive end and B's negative end. findClosestFeatures forces those
    // two signs.
    dA.v[i] = -2.0f * m_extentsA.v[i];

    hkVector4 pB;
    pB.setTransformedPos(m_bInA, mul3(m_extentsB, vertexSigns(contact.m_featureB)));
    hkVector4 dB;
    dB.setMul4(2.0f * m_extentsB.v[j], r.getColumn(j));
    dB.v[3] = 0.0f;
    hkVector4 w;
    w.setSub4(pB, pA);
    w.v[3] = 0.0f;

    const float dAdB = dA.dot3(dB);
    const float dB2 = 4.0f * m_extentsB.v[j] * m_extentsB.v[j];
    const float dA2 = 4.0f * m_extentsA.v[i] * m_extentsA.v[i];
    const float det = std::fabs(dB2 * dA2 - dAdB * dAdB);
    const float dBw = dB.dot3(w);
    const float sNum = dA.dot3(w) * dB2 - dBw * dAdB;
    // The bounds are scaled by det so that the division comes after the test. With det = 0 no sNum
    // can satisfy both sides, and the negated form also turns NaN away.
    if (!(det * kEps < sNum && sNum < det * 0.9999999f)) {
        return false;
    }
    const float s = sNum / det;
    const float tNum = s * dAdB - dBw;
    if (!(dB2 * kEps < tNum && tNum < dB2 * 0.9999999f)) {
        return false;
    }
    hkVector4 pointOnA = pA;
    pointOnA.v[i] += s * (-2.0f * m_extentsA.v[i]);

    hkVector4 a(0, 0, 0, 0);
    a.v[i] = -m_extentsA.v[i];
    hkVector4 n;
    n.setCross(a, dB);
    // The length is 2 * eA * eB * sin(angle), so the limit depends on the box sizes: with half
    // extents of 1 it rejects edges less than about 0.3 degrees apart.
    const float len = n.length3();
    if (len < m_minEdgeCrossLength) {
        return false;
    }
    n.mul4(1.0f / len);
    // n is turned to point out of A at this edge. Then d is positive for a gap and negative for
    // overlap, and the stored normal -n points from B to A like the face normals.
    if (n.dot3(signsA) < 0.0f) {
        n.setNeg4(n);
    }
    const float d = n.dot3(w);
    if (d > m_tolerance) {
        return false;
    }
    contact.m_pointInA = pointOnA;
    contact.m_normal.setNeg4(n);
    contact.m_distance = d;
    return true;
}

// Returns 0 for no feature, 1 when the manifold already holds the pair and 2 for a new contact.
// With 1 the distance is not computed, and for an edge pair the normal is not either, so a caller
// may rely on those fields only after a 2.
int hkpBoxPairCollider::findClosestFeatures(const hkpBoxPairManifold& manifold, hkpBoxFeaturePair& pairOut,
                                            hkpBoxFeatureContact& contact)
{
    const hkMatrix3& r = m_bInA.m_rotation;
    const float* t = m_offsetInA.v;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The largest separation; a later axis wins only when strictly greater.
        float* best = &m_faceSeparationA.v[0];
        // Ties go to the earlier group, so faces of A win over faces of B and faces over edges. A
        // pick that yields no contact is overwritten at the end of the attempt, which lets the
        // next attempt take the next largest. With eight attempts for fifteen axes, some axes can
        // stay untried.
        int kind = 0, axisA = 0, axisB = 0;
        for (int i = 0; i < 3; ++i) {
            if (m_faceSeparationA.v[i] > *best) {
                best = &m_faceSeparationA.v[i];
                kind = 0;
                axisA = i;
            }
        }
        for (int j = 0; j < 3; ++j) {
            if (m_faceSeparationB.v[j] > *best) {
                best = &m_faceSeparationB.v[j];
                kind = 1;
                axisB = j;
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (m_edgeSeparation[i].v[j] > *best) {
                    best = &m_edgeSeparation[i].v[j];
                    kind = 2;
                    axisA = i;
                    axisB = j;
                }
            }
        }

        if (kind == 0) {
            // B's vertex deepest below A's face; lanes where B's axis lies in the face plane go towards A.
            const int i = axisA;
            const float s = t[i] >= 0.0f ? 1.0f : -1.0f;
            hkVector4 v;
            // Half extents 1, no rotation, t = (1.9, 0.5, 0): i = 0 and s = 1. Lane 0 gives -1;
            // lanes 1 and 2 have r = 0, so the bias decides and gives -1 and +1. The corner (-1,
            // -1, 1) lies at (0.9, -0.5, 1) in A, a distance of -0.1.
            for (int k = 0; k < 3; ++k) {
                const float bias = m_offsetInB.v[k] > 0.0f ? s * 1e-5f : s * -1e-5f;
                v.v[k] = -s * m_extentsB.v[k];
                if (std::signbit(r(i, k) + bias)) {
                    v.v[k] = -v.v[k];
                }
            }
            v.v[3] = 0.0f;
            contact.m_featureA = i;
            contact.m_featureB = makeVertexId(v, s);
            contact.m_pointInB = v;
            contact.m_pointInA.setTransformedPos(m_bInA, v);
            contact.m_side = s;
            pairOut = {uint8_t(contact.m_featureA), uint8_t(contact.m_featureB), 0};
            if (manifold.findFeaturePair(pairOut)) {
                return 1;
            }
            // The largest separation alone does not prove contact: the corner may lie beside the
            // face. Then this axis counts as failed.
            if (insideRegion(contact.m_pointInA, m_grownExtentsA)) {
                contact.m_distance = s * contact.m_pointInA.v[i] - m_extentsA.v[i];
                return 2;
            }
        } else if (kind == 1) {
            const int j = axisB;
            const float s = m_offsetInB.v[j] >= 0.0f ? 1.0f : -1.0f;
            hkVector4 v;
            // The mirrored case: A's corner reaching furthest towards B. A lies on the -s side of
            // B's centre, hence the -s in the distance below.
            for (int k = 0; k < 3; ++k) {
                const float bias = t[k] > 0.0f ? s * 1e-5f : s * -1e-5f;
                v.v[k] = s * m_extentsA.v[k];
                if (std::signbit(r(k, j) + bias)) {
                    v.v[k] = -v.v[k];
                }
            }
            v.v[3] = 0.0f;
            contact.m_featureA = 4 + j;
            contact.m_featureB = makeVertexId(v, s);
            contact.m_pointInA = v;
            contact.m_pointInB.setTransformedInversePos(m_bInA, v);
            contact.m_side = s;
            pairOut = {uint8_t(contact.m_featureA), uint8_t(contact.m_featureB), 0};
            if (manifold.findFeaturePair(pairOut)) {
                return 1;
            }
            if (insideRegion(contact.m_pointInB, m_grownExtentsB)) {
                contact.m_distance = -s * contact.m_pointInB.v[j] - m_extentsB.v[j];
                return 2;
            }
        } else {
            const int i = axisA, j = axisB;
            hkVector4 e(0, 0, 0, 0);
            e.v[i] = 1.0f;
            hkVector4 n;
            n.setCross(e, r.getColumn(j));
            // n is made to point from A to B, so the signs of n pick A's edge and the signs of -nB
            // pick B's.
            if (n.dot3(m_offsetInA) < 0.0f) {
                n.setNeg4(n);
            }
            hkVector4 nB;
            nB.setRotatedInverseDir(r, n);
            // A's supporting edge along n, B's along -n. A lane where n is (nearly) zero leaves two edges equally far
            // out (a flat face-on-face pose): the edge towards the other box's centre is tried first, then the other
            // one, so that an edge pair that does cross is not missed for want of a sign.
            hkVector4 startA, startB;
            int ambiguousA = 0, ambiguousB = 0;
            for (int k = 0; k < 3; ++k) {
                const float biasA = t[k] > 0.0f ? 1e-5f : -1e-5f;
                const float biasB = m_offsetInB.v[k] > 0.0f ? -1e-5f : 1e-5f;
                startA.v[k] = n.v[k] + biasA;
                startB.v[k] = -nB.v[k] + biasB;
                if (k != i && std::fabs(n.v[k]) < 1e-5f) {
                    ambiguousA |= axisBit(k);
                }
                if (k != j && std::fabs(nB.v[k]) < 1e-5f) {
                    ambiguousB |= axisBit(k);
                }
            }
            startA.v[3] = startB.v[3] = 0.0f;
            // The lane along the edge carries no support sign; it is fixed to the start corner
            // that calcFeatureContact expects.
            startA.v[i] = 1.0f;
            startB.v[j] = -1.0f;
            const int firstA = signBits(startA) | 0x10 | i;
            const int firstB = signBits(startB) | j;
            contact.m_side = 1.0f;
            // the flips of the ambiguous sign bits, none first
            int found = 0;
            // Steps through all subsets of the mask in rising order: 0x60 gives 0, 0x20, 0x40,
            // 0x60. The step after the full mask wraps to 0, so the breaks at the full mask are
            // what end the loops when nothing is found.
            for (int flipA = 0; flipA <= ambiguousA && !found; flipA = (flipA - ambiguousA) & ambiguousA) {
                for (int flipB = 0; flipB <= ambiguousB && !found; flipB = (flipB - ambiguousB) & ambiguousB) {
                    contact.m_featureA = firstA ^ flipA;
                    contact.m_featureB = firstB ^ flipB;
                    pairOut = {uint8_t(contact.m_featureA), uint8_t(contact.m_featureB), 0};
                    if (manifold.findFeaturePair(pairOut)) {
                        found = 1;
                    } else if (calcFeatureContact(contact)) {
                        found = 2;
                    }
                    if (flipB == ambiguousB) {
                        break;
                    }
                }
                if (flipA == ambiguousA) {
                    break;
                }
            }
            if (found) {
                return found;
            }
        }
        *best = failedCandidate();
    }
    return 0;
}

// Recomputes a known pair for the current pose, without searching. False means that the pair no
// longer touches within the tolerance or that its id is not usable; the caller must then drop it.
bool hkpBoxPairCollider::evaluatePair(const hkpBoxFeaturePair& pair, hkpBoxFeatureContact& contact) const
{
    const int fa = pair.m_featureA, fb = pair.m_featureB;
    contact.m_featureA = fa;
    contact.m_featureB = fb;
    if (fa <= 2) {
        const hkVector4 v = mul3(m_extentsB, vertexSigns(fb));
        // The side comes from the id and not from the present offset, so a kept pair stays on its
        // face even when the centres pass each other.
        const float s = faceSideSign(fb);
        contact.m_pointInB = v;
        contact.m_pointInA.setTransformedPos(m_bInA, v);
        contact.m_side = s;
        if (!insideRegion(contact.m_pointInA, m_grownExtentsA)) {
            return false;
        }
        contact.m_distance = s * contact.m_pointInA.v[fa] - m_extentsA.v[fa];
        return true;
    }
    if (fa >= 4 && fa <= 6) {
        const int j = fa - 4;
        const hkVector4 v = mul3(m_extentsA, vertexSigns(fb));
        const float s = faceSideSign(fb);
        contact.m_pointInA = v;
        contact.m_pointInB.setTransformedInversePos(m_bInA, v);
        contact.m_side = s;
        if (!insideRegion(contact.m_pointInB, m_grownExtentsB)) {
            return false;
        }
        contact.m_distance = -s * contact.m_pointInB.v[j] - m_extentsB.v[j];
        return true;
    }
    if (fa & 0x10) {
        return calcFeatureContact(contact);
    }
    return false; // 3 and 7..15 name no feature
}

// Writes a world contact whose normal points from B to A: with B on A's +x side, m_side is 1 and
// the normal is (-1, 0, 0). The position is B's corner for a face of A, otherwise the point on A.
// The distance goes in last because the normal's fourth lane is overwritten by the vector calls.
void hkpBoxPairCollider::writeContact(const hkpBoxFeatureContact& contact, hkContactPoint& out) const
{
    const int fa = contact.m_featureA;
    if (fa <= 2) {
        out.m_position.setTransformedPos(*m_transformB, contact.m_pointInB);
        out.m_separatingNormal.setMul4(-contact.m_side, m_transformA->m_rotation.getColumn(fa));
    } else if (fa <= 6) {
        out.m_position.setTransformedPos(*m_transformA, contact.m_pointInA);
        out.m_separatingNormal.setMul4(-contact.m_side, m_transformB->m_rotation.getColumn(fa - 4));
    } else {
        out.m_position.setTransformedPos(*m_transformA, contact.m_pointInA);
        out.m_separatingNormal.setRotatedDir(m_transformA->m_rotation, contact.m_normal);
    }
    out.m_position.v[3] = 0.0f;
    out.m_separatingNormal.v[3] = contact.m_distance;
}

// Leaves pointOut untouched when foundOut ends false. The search runs against an empty manifold,
// so every pair counts as new and a hit comes back as 2.
void hkpBoxPairCollider::getClosestPoint(bool& foundOut, hkContactPoint& pointOut)
{
    foundOut = false;
    hkpBoxPairManifold empty;
    empty.init();
    prepareOffsets();
    if (findSeparatingAxis(m_tolerance4)) {
        return;
    }
    hkpBoxFeaturePair pair;
    hkpBoxFeatureContact contact;
    if (findClosestFeatures(empty, pair, contact) != 2) {
        return;
    }
    foundOut = true;
    writeContact(contact, pointOut);
    if (contact.m_featureA > 2) {
        // A's vertex or edge point moved onto B's surface.
        const float d = contact.m_distance;
        // With the normal pointing from B to A, B's surface lies at position - d * normal: a
        // corner at x = 1, normal (-1, 0, 0) and d = 0.1 give x = 1.1. The normal's fourth lane
        // holds d and leaks into the position, so that lane is cleared again.
        pointOut.m_position.addMul4(-d, pointOut.m_separatingNormal);
        pointOut.m_position.v[3] = 0.0f;
    }
}

// Only face pairs count, and points[k] must belong to entry k. It keeps two corners that nearly
// coincide from both becoming contacts.
bool hkpBoxPairCollider::proximityToFacePoint(const hkpBoxPairManifold& manifold, const hkpProcessCdPoint* points,
                                              const hkVector4& position) const
{
    const float limit = m_tolerance * m_tolerance + kEps;
    for (int k = 0; k < manifold.m_numPoints; ++k) {
        if (!hkpBoxPairManifold::isFaceFeature(manifold.m_points[k].m_featureA)) {
            continue;
        }
        hkVector4 d;
        d.setSub4(points[k].m_contact.m_position, position);
        if (d.lengthSquared3() <= limit) {
            return true;
        }
    }
    return false;
}

// The last written point fills the hole, so it must belong to this manifold and the caller must
// look at index i again. The entry is copied first because its contact id is still needed while
// the arrays change.
void hkpBoxPairCollider::removeEntryAndPoint(hkpBoxPairManifold& manifold, hkpProcessCdPoint* points, int i)
{
    hkpProcessCdPoint* last = m_output->m_firstFreeContactPoint - 1;
    const hkpBoxFeaturePair entry = manifold.m_points[i];
    points[i] = *last;
    m_output->m_firstFreeContactPoint = last;
    if (hkpBoxPairManifold::isFaceFeature(entry.m_featureA)) {
        --manifold.m_numFacePoints;
    }
    m_contactMgr->removeContactPoint(entry.m_contactPointId, m_output->m_constraintOwner);
    manifold.removePoint(i);
}

// The manifold slot is taken first and given back if the normal is at 90 degrees or more to the
// previous point's, or if the contact manager refuses. The output pointer advances only on
// success, so a failed try leaves just scratch data in the free slot.
hkpBoxPairCollider::AddResult hkpBoxPairCollider::addNewPoint(hkpBoxPairManifold& manifold,
                                                              const hkpBoxFeaturePair& pair,
                                                              const hkpBoxFeatureContact& contact,
                                                              const hkpProcessCdPoint* points)
{
    if (!m_output->hasRoom()) {
        return AddResult::NoEntry;
    }
    const int index = manifold.addPoint(pair);
    if (index < 0) {
        return AddResult::NoEntry;
    }
    hkpProcessCdPoint* out = m_output->m_firstFreeContactPoint;
    writeContact(contact, out->m_contact);
    if (manifold.m_numPoints > 1 &&
        out->m_contact.m_separatingNormal.dot3(points[index - 1].m_contact.m_separatingNormal) <= 0.0f) {
        manifold.removePoint(index);
        return AddResult::Opposed;
    }
    const hkContactPointId id =
        m_contactMgr->addContactPoint(*m_bodyA, *m_bodyB, *m_input, *m_output, nullptr, out->m_contact);
    if (id == HK_INVALID_CONTACT_POINT) {
        manifold.removePoint(index);
        return AddResult::Refused;
    }
    m_output->m_firstFreeContactPoint = out + 1;
    manifold.m_points[index].m_contactPointId = id;
    out->m_contactPointId = id;
    if (hkpBoxPairManifold::isFaceFeature(pair.m_featureA)) {
        ++manifold.m_numFacePoints;
    }
    return AddResult::Added;
}

void hkpBoxPairCollider::collideManifold(hkpBoxPairManifold& manifold)
{
    prepareOffsets();
    if (manifold.m_numPoints > hkpBoxPairManifold::MAX_POINTS) {
        // a damaged record keeps what it can hold
        manifold.m_numPoints = hkpBoxPairManifold::MAX_POINTS;
    }
    hkpProcessCdPoint* const points = m_output->m_firstFreeContactPoint;
    hkpConstraintOwner* const owner = m_output->m_constraintOwner;

    // 1. Refresh: each kept pair is written again or given back; the points written are the entries in the same order.
    for (int i = 0; i < manifold.m_numPoints;) {
        hkpBoxFeatureContact contact;
        const hkpBoxFeaturePair entry = manifold.m_points[i];
        // A full output also drops the entry: one kept without a point would shift the indexes
        // shared by entries and points. After a removal i stays, as another entry may now sit
        // there.
        if (m_output->hasRoom() && evaluatePair(entry, contact)) {
            hkpProcessCdPoint* out = m_output->m_firstFreeContactPoint;
            writeContact(contact, out->m_contact);
            out->m_contactPointId = entry.m_contactPointId;
            m_output->m_firstFreeContactPoint = out + 1;
            ++i;
            continue;
        }
        if (hkpBoxPairManifold::isFaceFeature(entry.m_featureA)) {
            --manifold.m_numFacePoints;
        }
        m_contactMgr->removeContactPoint(entry.m_contactPointId, owner);
        manifold.removePoint(i);
    }

    // 2. Reference normal: a complete manifold whose normal has not turned is done.
    const hkMatrix3& r = m_bInA.m_rotation;
    bool changed = true;
    if (manifold.m_numPoints > 1) {
        if (manifold.m_hasReferenceNormal) {
            // The normal is stored once in A's frame and once, packed, in B's. Bringing B's copy
            // into A shows only relative turning: 10 degrees gives 0.985 and counts as unchanged,
            // 20 degrees gives 0.94 and counts as turned. Both boxes spinning together change
            // nothing.
            hkVector4 inA;
            inA.setRotatedDir(r, manifold.unpackReferenceNormal());
            changed = inA.dot3(manifold.m_referenceNormal) < kParallelTolerance;
            if (!changed && manifold.m_isComplete) {
                return;
            }
        } else {
            hkVector4 inB;
            inB.setRotatedInverseDir(r, manifold.m_referenceNormal);
            manifold.m_packedReferenceNormal = inB.packToBytes();
            manifold.m_hasReferenceNormal = 1;
        }
    } else {
        manifold.m_hasReferenceNormal = 0;
    }

    // 3. Only a feature closer than the kept points by a margin is searched for.
    hkVector4 faceTolerance = m_tolerance4;
    if (manifold.m_numPoints > 0) {
        float m = points[0].m_contact.getDistance();
        for (int k = 1; k < manifold.m_numPoints; ++k) {
            m = std::fmin(m, points[k].m_contact.getDistance());
        }
        // With a nearest kept point at 0.02 and a tolerance of 0.1 the limit is 0.015. A face
        // separation of 0.018 ends the step with the kept points; 0.01 means that some feature may
        // be clearly closer, and the search goes on.
        faceTolerance.setAll(m - 0.05f * m_tolerance);
    }
    if (findSeparatingAxis(faceTolerance)) {
        return;
    }

    // 4. The closest features; a turned normal drops the points that disagree with it.
    hkpBoxFeaturePair pair;
    hkpBoxFeatureContact contact;
    const int found = findClosestFeatures(manifold, pair, contact);
    if (changed && found != 0) {
        const int fa = contact.m_featureA;
        if (fa <= 2) {
            manifold.m_referenceNormal.setZero4();
            manifold.m_referenceNormal.v[fa] = -contact.m_side;
        } else if (fa <= 6) {
            manifold.m_referenceNormal.setMul4(-contact.m_side, r.getColumn(fa - 4));
            manifold.m_referenceNormal.v[3] = 0.0f;
        } else if (found == 2) {
            manifold.m_referenceNormal = contact.m_normal;
        }
        if (manifold.m_hasReferenceNormal) {
            hkVector4 world;
            world.setRotatedDir(m_transformA->m_rotation, manifold.m_referenceNormal);
            // k advances only past a kept point, because a removal moves the last point into slot
            // k.
            for (int k = 0; k < manifold.m_numPoints;) {
                if (points[k].m_contact.m_separatingNormal.dot3(world) < kParallelTolerance) {
                    removeEntryAndPoint(manifold, points, k);
                } else {
                    ++k;
                }
            }
            if (manifold.m_numPoints > 1) {
                hkVector4 inB;
                inB.setRotatedInverseDir(r, manifold.m_referenceNormal);
                manifold.m_packedReferenceNormal = inB.packToBytes();
            } else {
                manifold.m_hasReferenceNormal = 0;
            }
        }
    }
    if (found != 2) {
        return;
    }

    // 5. The new point.
    {
        const bool isFace = hkpBoxPairManifold::isFaceFeature(pair.m_featureA);
        if (isFace) {
            hkContactPoint p;
            writeContact(contact, p);
            if (proximityToFacePoint(manifold, points, p.m_position)) {
                return;
            }
        }
        if (manifold.m_numPoints > 7) {
            return;
        }
        // A point opposing its predecessor ends the step; a refused one does not.
        if (addNewPoint(manifold, pair, contact, points) == AddResult::Opposed) {
            return;
        }
    }

    // 6. Face-face completion: the other corners of the two faces that face each other.
    if (manifold.m_numPoints == 0) {
        return;
    }
    const hkVector4& normal = points[0].m_contact.m_separatingNormal;
    hkVector4 nA, nB;
    // nA points from A towards B and nB from B towards A, so their signs name the corners that
    // face the other box.
    nA.setRotatedInverseDir(m_transformA->m_rotation, normal);
    nA.setNeg4(nA);
    nB.setRotatedInverseDir(m_transformB->m_rotation, normal);
    const hkVector4 absA(std::fabs(nA.v[0]), std::fabs(nA.v[1]), std::fabs(nA.v[2]), 0.0f);
    const hkVector4 absB(std::fabs(nB.v[0]), std::fabs(nB.v[1]), std::fabs(nB.v[2]), 0.0f);
    const int axisA = dominantAxis(absA);
    const int axisB = dominantAxis(absB);
    // 0.98 is the cosine of about 11.5 degrees; both boxes must have a face within that angle of
    // the contact normal.
    if (absA.v[axisA] < kFaceFaceAlignment || absB.v[axisB] < kFaceFaceAlignment) {
        return;
    }
    float m = 1.0f;
    for (int k = 0; k < manifold.m_numPoints; ++k) {
        m = std::fmin(m, points[k].m_contact.getDistance());
    }
    const hkpBoxFeaturePair seeds[2] = {
        {uint8_t(axisA), uint8_t(makeVertexId(nB, sideOf(m_offsetInA.v[axisA]))), 0},
        {uint8_t(4 + axisB), uint8_t(makeVertexId(nA, sideOf(m_offsetInB.v[axisB]))), 0},
    };
    // Flipping the bit of the facing axis would name a corner on the far side of the box. Leaving
    // it out keeps four of the seven masks, one for each corner of the face; the diagonal corner
    // comes first and the seed itself last.
    const int excludedBits[2] = {axisBit(axisB), axisBit(axisA)};
    static const int masks[] = {0xA0, 0xC0, 0x60, 0x80, 0x40, 0x20, 0x00};
    for (int seed = 0; seed < 2; ++seed) {
        for (int mask : masks) {
            if (mask & excludedBits[seed]) {
                continue;
            }
            // Flips sign bits only and carries the low four bits over: 0xE0 with mask 0x60 becomes
            // 0x80.
            const int fb = ((seeds[seed].m_featureB & 0xE0) ^ mask) | (seeds[seed].m_featureB & 0x0F);
            const hkpBoxFeaturePair candidate{seeds[seed].m_featureA, uint8_t(fb), 0};
            if (manifold.findFeaturePair(candidate)) {
                continue;
            }
            hkpBoxFeatureContact c;
            // A corner closer than the points found before this step is left out. m is not lowered
            // as corners are added, so they are all measured against the same limit.
            if (!evaluatePair(candidate, c) || c.m_distance < m - kEps) {
                continue;
            }
            hkContactPoint p;
            writeContact(c, p);
            if (proximityToFacePoint(manifold, points, p.m_position)) {
                continue;
            }
            if (manifold.m_numPoints >= hkpBoxPairManifold::MAX_POINTS) {
                continue;
            }
            addNewPoint(manifold, candidate, c, points);
        }
    }
    // The flag set here lets a later call return after the refresh, as long as two or more points
    // remain and the reference normal has not turned.
    if (manifold.m_numFacePoints < 4) {
        manifold.updateCompleteness(axisBit(axisA), axisBit(axisB));
    } else {
        manifold.m_isComplete = 1;
    }
}
