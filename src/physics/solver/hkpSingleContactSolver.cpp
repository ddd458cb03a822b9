/*
 * Resolves one contact between two bodies in closed form, with separate helpers for schema rows
 * and twist angles. buildSingleContactJacobian must fill the jacobian first; the solve, velocity
 * and impulse functions only read it, so it has to be rebuilt when offsets, masses or the frame
 * change. The solve measures the velocity along n, t and b, turns the wanted change into three
 * impulses through the inverse of K, and falls back to a stepwise solve when friction cannot hold.
 * It then changes both velocities in place. contactApproachVelocities works apart from this,
 * walking a record stream without modifying it.
 */
#include "physics/solver/hkpSingleContactSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/base/math/hkMath.h"
#include "physics/solver/hkpChainSchema.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpPoweredChain.h"

using namespace hkpJacobianSchema;

namespace {

// Keeps the divisions finite: two bodies of zero inverse mass give 1 / 2^-23 = 8388608 instead of
// infinity.
constexpr float BIAS = FIRST_WORD_BIAS;       // 2^-23
// A 3x3 determinant scales with the cube of K's entries, so its bias is the cube of BIAS; 2^-23
// itself would swamp the determinant of a heavy pair.
constexpr float DET_BIAS = 1.6940659e-21f;    // 2^-69

hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    return c;
}

// Both bodies get r x d with the same sign. B's opposite sign is supplied by the subtractions
// wherever these terms are used, so flipping it here would count it twice.
void fillBody(const hkpSingleContactMass& m, const hkpSingleContactFrame& frame, hkpSingleContactJacobian::Body& out)
{
    for (int k = 0; k < 3; ++k) {
        out.m_rCross[k] = cross(m.m_offset, frame.dir(k));
        out.m_invInertiaRCross[k].setRotatedDir(m.m_inverseInertiaWorld, out.m_rCross[k]);
        out.m_invInertiaRCross[k].v[3] = 0.0f;
    }
    out.m_inverseMass = m.m_inverseMass;
    out.m_inverseMassInv = 1.0f / (m.m_inverseMass + BIAS);
}

float k(const hkMatrix3& m, int r, int c)
{
    return m(r, c);
}

} // namespace

void buildSingleContactJacobian(const hkpSingleContactMass& massA, const hkpSingleContactMass& massB,
                                const hkpSingleContactFrame& frame, hkpSingleContactJacobian& out)
{
    fillBody(massA, frame, out.m_bodies[0]);
    fillBody(massB, frame, out.m_bodies[1]);
    out.m_frame = frame;
    // K = (mA + mB) I + sum of C^T I^-1 C over both bodies.
    const float m = massA.m_inverseMass + massB.m_inverseMass;
    hkMatrix3& K = out.m_K;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // The mass term sits on the diagonal alone because the frame's directions are
            // perpendicular unit vectors; a skewed frame would need off-diagonal mass terms too.
            float v = r == c ? m : 0.0f;
            for (const auto& body : out.m_bodies) {
                v += body.m_rCross[r].dot3(body.m_invInertiaRCross[c]);
            }
            K(r, c) = v;
        }
    }
    // The spare w lanes hold reciprocals for the stepwise solve: the normal direction alone, then
    // the 2x2 tangent block.
    K.m_col0.v[3] = 1.0f / (k(K, 0, 0) + BIAS);
    K.m_col1.v[3] = 1.0f / (k(K, 1, 1) * k(K, 2, 2) - k(K, 2, 1) * k(K, 1, 2) + BIAS);
    K.m_col2.v[3] = 0.0f;

    // The inverse from cofactors.
    const hkVector4& c0 = K.m_col0;
    const hkVector4& c1 = K.m_col1;
    const hkVector4& c2 = K.m_col2;
    const hkVector4 r0 = cross(c1, c2);
    const hkVector4 r1 = cross(c2, c0);
    const hkVector4 r2 = cross(c0, c1);
    // If neither body can move, K and its cofactors are zero; the bias makes the inverse zero as
    // well, so the solve yields no impulse rather than NaN.
    const float det = c0.dot3(r0) + DET_BIAS;
    const float inv = 1.0f / det;
    // Rows of the inverse are the cross products / det.
    for (int c = 0; c < 3; ++c) {
        out.m_invK(0, c) = r0.v[c] * inv;
        out.m_invK(1, c) = r1.v[c] * inv;
        out.m_invK(2, c) = r2.v[c] * inv;
    }
    out.m_invK.m_col0.v[3] = out.m_invK.m_col1.v[3] = out.m_invK.m_col2.v[3] = 0.0f;
}

hkVector4 singleContactRelativeVelocity(const hkpSingleContactJacobian& j, const hkpSingleContactVelocity& va,
                                        const hkpSingleContactVelocity& vb)
{
    hkVector4 dv;
    dv.setSub4(va.m_linearVelocity, vb.m_linearVelocity);
    hkVector4 out(0, 0, 0, 0);
    for (int d = 0; d < 3; ++d) {
        // Uses (w x r) . d = w . (r x d), so the stored cross products give the contact point's
        // spin velocity directly.
        out.v[d] = j.m_frame.dir(d).dot3(dv) + va.m_angularVelocity.dot3(j.m_bodies[0].m_rCross[d]) -
                   vb.m_angularVelocity.dot3(j.m_bodies[1].m_rCross[d]);
    }
    return out;
}

void applySingleContactImpulse(const hkpSingleContactJacobian& j, const hkVector4& impulse,
                               hkpSingleContactVelocity& va, hkpSingleContactVelocity& vb)
{
    hkVector4 p(0, 0, 0, 0);
    for (int d = 0; d < 3; ++d) {
        p.addMul4(impulse.v[d], j.m_frame.dir(d));
    }
    // A gets +p and B gets -p, each scaled by its inverse mass, so momentum is conserved and a
    // body of zero inverse mass keeps its linear velocity.
    va.m_linearVelocity.addMul4(j.m_bodies[0].m_inverseMass, p);
    vb.m_linearVelocity.addMul4(-j.m_bodies[1].m_inverseMass, p);
    for (int d = 0; d < 3; ++d) {
        va.m_angularVelocity.addMul4(impulse.v[d], j.m_bodies[0].m_invInertiaRCross[d]);
        vb.m_angularVelocity.addMul4(-impulse.v[d], j.m_bodies[1].m_invInertiaRCross[d]);
    }
    va.m_linearVelocity.v[3] = va.m_angularVelocity.v[3] = 0.0f;
    vb.m_linearVelocity.v[3] = vb.m_angularVelocity.v[3] = 0.0f;
}

float solveSingleContact(const hkpSingleContactJacobian& j, hkpSingleContactParams& params,
                         hkpSingleContactVelocity& va, hkpSingleContactVelocity& vb)
{
    const hkVector4 v = singleContactRelativeVelocity(j, va, vb);
    float vn = v.v[0];
    // The lower of the measured and projected normal velocities counts. With the projected one in
    // use, nothing is applied if it already reaches the extra separating velocity.
    if (params.m_projectedVelocity < vn) {
        vn = params.m_projectedVelocity;
        if (params.m_extraSeparatingVelocity <= params.m_projectedVelocity) {
            return 0.0f;
        }
    }
    // The velocity change wanted per direction. With vn = -2, restitution 0.5 and no extra
    // velocity, g[0] = 1.5 * 2 = 3, which leaves +1; the tangent entries cancel all sliding.
    float g[3] = {params.m_extraSeparatingVelocity + (params.m_restitutionValue + 1.0f) * -vn, -v.v[1], -v.v[2]};
    const hkMatrix3& K = j.m_K;
    float lambda[3];
    for (int r = 0; r < 3; ++r) {
        lambda[r] = j.m_invK(r, 0) * g[0] + j.m_invK(r, 1) * g[1] + j.m_invK(r, 2) * g[2];
    }
    params.m_impulseLimitExceeded = 0;
    if (lambda[0] > params.m_impulseLimit) {
        params.m_impulseLimitExceeded = 1;
        // All three impulses shrink together, which keeps their direction. The goals shrink too,
        // because the stepwise solve below starts again from g.
        const float s = params.m_impulseLimit / lambda[0];
        for (int r = 0; r < 3; ++r) {
            lambda[r] *= s;
            g[r] *= s;
        }
    }
    const float f = params.m_frictionValue;
    // Captures lambda by reference, so the second call tests the recomputed impulses. Comparing
    // squares avoids a root.
    auto outsideCone = [&] { return (f * lambda[0]) * (f * lambda[0]) < lambda[1] * lambda[1] + lambda[2] * lambda[2]; };
    if (outsideCone()) {
        const float invKnn = K.m_col0.v[3];
        const float s0 = g[1] * g[1] + g[2] * g[2];
        // Keeps g as the velocity change still owed after an impulse x along direction c,
        // including what K's off-diagonal terms leak into the other directions.
        auto subtractColumn = [&](int c, float x) {
            for (int r = 0; r < 3; ++r) {
                g[r] -= K(r, c) * x;
            }
        };
        lambda[0] = g[0] * invKnn;
        subtractColumn(0, lambda[0]);
        const float D = K.m_col1.v[3];
        // Cramer's rule on the tangent block, using what the normal impulse left in g.
        lambda[1] = (K(2, 2) * g[1] - K(1, 2) * g[2]) * D;
        lambda[2] = (K(1, 1) * g[2] - K(2, 1) * g[1]) * D;
        if (outsideCone()) {
            const float cone = (f * lambda[0]) * (f * lambda[0]);
            // Shortens the tangent impulse to the cone's edge: friction 0.5, normal 4 and tangents
            // (3, 4) give sqrt(4 / 25) = 0.4, so (1.2, 1.6) of length 2. The strict test above
            // rules out a zero divisor.
            const float s = std::sqrt(cone / (lambda[1] * lambda[1] + lambda[2] * lambda[2]));
            lambda[1] *= s;
            lambda[2] *= s;
        }
        subtractColumn(1, lambda[1]);
        subtractColumn(2, lambda[2]);
        // Clamped friction can disturb the normal velocity again; this tops up the normal impulse
        // but never reduces it.
        const float extra = std::max(0.0f, g[0] * invKnn);
        lambda[0] += extra;
        subtractColumn(0, extra);
        const float s1 = g[1] * g[1] + g[2] * g[2];
        // Turns the sliding still left, capped at the initial amount, into extra normal impulse. A
        // zero m_rotateNormal switches it off, and the tangent impulses are not enlarged to match.
        lambda[0] += std::sqrt(std::min(s0, s1)) * invKnn * params.m_rotateNormal;
    }
    applySingleContactImpulse(j, hkVector4(lambda[0], lambda[1], lambda[2], 0.0f), va, vb);
    return lambda[0];
}

int contactApproachVelocities(const void* header, const hkpBodyAccumulator* accumulators, int maxCount, float* out)
{
    Header h;
    std::memcpy(&h, header, sizeof(h));
    const hkpBodyAccumulator& a = accumulators[h.m_accumulatorIndexA];
    const hkpBodyAccumulator& b = accumulators[h.m_accumulatorIndexB];
    // Unlike the jacobian above, a row carries B's sign inside m_angularB, so the B term is added.
    auto jv = [&](const LinearRow& row) {
        float s = 0.0f;
        for (int k = 0; k < 3; ++k) {
            s += row.m_linear.v[k] * (a.m_linearVelocity.v[k] - b.m_linearVelocity.v[k]) +
                 row.m_angularA.v[k] * a.m_angularVelocity.v[k] + row.m_angularB.v[k] * b.m_angularVelocity.v[k];
        }
        return s;
    };
    auto rowAt = [](const uint8_t* p, int offset) {
        LinearRow row;
        std::memcpy(&row, p + offset, sizeof(row));
        return row;
    };
    int written = 0;
    const uint8_t* p = static_cast<const uint8_t*>(header) + sizeof(Header);
    // Covers one header's rows only: a and b are fetched once, so the walk must stop at the next
    // header.
    for (;;) {
        const int type = typeOf(p);
        switch (type) {
        case SCHEMA_END:
        case SCHEMA_HEADER:
        case SCHEMA_2D_FRICTION:
        case SCHEMA_3D_FRICTION:
            return written;
        case SCHEMA_GOTO: {
            Goto g;
            std::memcpy(&g, p, sizeof(g));
            if (g.m_offset == 0) {
                return written;  // a jump to itself would never end
            }
            // The offset counts from the goto record itself, and continue skips the table step at
            // the bottom.
            p += g.m_offset;
            continue;
        }
        case SCHEMA_1D_BILATERAL:
        case SCHEMA_1D_BILATERAL_USER_TAU:
            if (written + 1 > maxCount) {
                return written;
            }
            out[written++] = jv(rowAt(p, 0));
            break;
        case SCHEMA_STIFF_SPRING_CHAIN:
        case SCHEMA_BALL_SOCKET_CHAIN:
        case SCHEMA_POWERED_CHAIN: {
            // The link rows (the linear ones of a powered chain), each between its link's two
            // bodies of the chain's accumulator list.
            int n, perLink, rowsAt, offsetsAt;
            uint32_t size;
            if (type == SCHEMA_POWERED_CHAIN) {
                uint16_t n16;
                std::memcpy(&n16, p + 4, 2);
                n = n16;
                std::memcpy(&size, p + 16, 4);
                if (n == 0 || size != uint32_t(hkpPoweredChainLayout::size(n))) {
                    return written;
                }
                perLink = 3;
                rowsAt = hkpPoweredChainLayout::rows(0);
                offsetsAt = hkpPoweredChainLayout::offsets(n);
            } else {
                const bool ballSocket = type == SCHEMA_BALL_SOCKET_CHAIN;
                n = hkpChainSchema::linkCount(p);
                size = hkpChainSchema::recordSize(p);
                perLink = ballSocket ? 3 : 1;
                rowsAt = 16;
                offsetsAt = ballSocket ? hkpChainSchema::BallSocket::offsets(n) : hkpChainSchema::StiffSpring::offsets(n);
                // The table needs n + 1 entries, since link i joins bodies i and i + 1. Rejecting
                // short sizes also guarantees that p advances.
                if (n == 0 || size < uint32_t(offsetsAt + 4 * (n + 1))) {
                    return written;
                }
            }
            const uint8_t* base = reinterpret_cast<const uint8_t*>(accumulators);
            for (int i = 0; i < n; ++i) {
                uint32_t offP, offQ;
                std::memcpy(&offP, p + offsetsAt + 4 * i, 4);
                std::memcpy(&offQ, p + offsetsAt + 4 * (i + 1), 4);
                // The entries are byte offsets from the accumulator array, not indices.
                const auto& bodyP = *reinterpret_cast<const hkpBodyAccumulator*>(base + offP);
                const auto& bodyQ = *reinterpret_cast<const hkpBodyAccumulator*>(base + offQ);
                for (int k = 0; k < perLink; ++k) {
                    if (written + 1 > maxCount) {
                        return written;
                    }
                    const LinearRow row = rowAt(p, rowsAt + int(sizeof(LinearRow)) * (perLink * i + k));
                    float v = 0.0f;
                    for (int c = 0; c < 3; ++c) {
                        v += row.m_linear.v[c] * (bodyP.m_linearVelocity.v[c] - bodyQ.m_linearVelocity.v[c]) +
                             row.m_angularA.v[c] * bodyP.m_angularVelocity.v[c] +
                             row.m_angularB.v[c] * bodyQ.m_angularVelocity.v[c];
                    }
                    out[written++] = v;
                }
            }
            p += size;
            continue;
        }
        case SCHEMA_SINGLE_CONTACT:
        case SCHEMA_SINGLE_CONTACT_B:
        case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE:
        case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B:
            if (written + 1 > maxCount) {
                return written;
            }
            // Separating contacts report 0: 0.4 becomes 0, while -1.2 stays.
            out[written++] = std::min(jv(rowAt(p, 0)), 0.0f);
            break;
        case SCHEMA_PAIR_CONTACT:
        case SCHEMA_PAIR_CONTACT_B:
            // A pair is written whole or not at all: with maxCount 3 and 2 written, the result is
            // 2.
            if (written + 2 > maxCount) {
                return written;
            }
            out[written++] = std::min(jv(rowAt(p, 0)), 0.0f);
            out[written++] = std::min(jv(rowAt(p, int(sizeof(LinearRow)))), 0.0f);
            break;
        default:
            // The range test must come before the table lookup, and a zero size would loop
            // forever.
            if (type < 0 || type > SCHEMA_ADD_VELOCITY || schemaSizeTable[type] == 255 || schemaSizeTable[type] == 0) {
                return written;
            }
            break;
        }
        p += schemaSizeTable[type];
    }
}

void twistAxisAndAngle(const hkVector4& twistA, const hkVector4& twistB, const hkVector4& perpA,
                       const hkVector4& perpB, hkVector4& outAxis, float& outAngle)
{
    hkVector4 s;
    s.setAdd4(twistA, twistB);
    const float l = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
    // Opposite axes cancel out and leave no direction to normalise, so B's axis stands in.
    if (l <= 1e-16f) {
        outAxis = twistB;
    } else {
        const float inv = 1.0f / l;
        outAxis.set(s.v[0] * inv, s.v[1] * inv, s.v[2] * inv, (twistA.v[3] + twistB.v[3]) * inv);
    }
    const hkVector4 u = cross(outAxis, perpB);
    // The arguments are the sine and cosine parts, the latter from perpB flattened onto the plane
    // across the axis. With axis z, perpB x and perpA y they are 1 and 0: a quarter turn from B to
    // A.
    outAngle = hkAtan2Approx(perpA.dot3(u), perpA.dot3(cross(u, outAxis)));
}
