/*
 * Casts a moving point against a convex shape, or against the difference of two convex shapes,
 * both grown by their radii. The iteration advances the point along the ray up to successive
 * supporting planes and uses the solver to refine the direction between point and shape.
 * hkpGjkRayCast runs it for a single shape and filters the result.
 */
#include "physics/agents/convex/hkpGjkRayCast.h"

#include <cmath>

#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/shape/hkpConvexShape.h"

namespace {
// Support mapping of A, or of A minus B when b is set. rot takes B's directions into A's frame and
// isn't read when b is null.
struct Support {
    const hkpConvexShape* a;
    const hkpConvexShape* b;
    const hkRotation* rot;
    void vertex0(hkVector4& out) const
    {
        const uint16_t zero = 0;
        a->convertVertexIdsToVertices(&zero, 1, &out);
        if (b) {
            hkVector4 vb, w;
            b->convertVertexIdsToVertices(&zero, 1, &vb);
            w.setRotatedDir(*rot, vb);
            out.set(out.v[0] - w.v[0], out.v[1] - w.v[1], out.v[2] - w.v[2], out.v[3]);
        }
    }
    // The farthest point of A minus B along d is A's farthest point along d minus B's farthest
    // along -d. If A reaches x = 1 and B reaches back to x = -0.5, the result for d = +x is 1.5.
    // The fourth lane stays A's.
    void along(const hkVector4& d, hkVector4& out) const
    {
        a->getSupportingVertex(d, out);
        if (b) {
            hkVector4 nd, dB, sb, w;
            nd.setNeg4(d);
            dB.setRotatedInverseDir(*rot, nd);
            b->getSupportingVertex(dB, sb);
            w.setRotatedDir(*rot, sb);
            out.set(out.v[0] - w.v[0], out.v[1] - w.v[1], out.v[2] - w.v[2], out.v[3]);
        }
    }
};

hkVector4 unit(const hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    hkVector4 n;
    // A zero vector gives a zero normal instead of a division by zero.
    if (l2 > 0.0f) {
        n.setMul4(1.0f / std::sqrt(l2), v);
    } else {
        n.setZero4();
    }
    n.v[3] = 0.0f;
    return n;
}
} // namespace

void hkpGjkRayCastIterate(bool& hit, const hkpConvexShape* shapeA, const hkpConvexShape* shapeB,
                          const hkRotation* rotationB, const hkpShapeRayCastInput& input,
                          hkpShapeRayCastOutput& result)
{
    const Support support{shapeA, shapeB, rotationB};
    hkVector4 r;
    r.setSub4(input.m_to, input.m_from);
    const float R = shapeA->getRadius() + (shapeB ? shapeB->getRadius() : 0.0f);
    hkVector4 x = input.m_from;
    float lambda = 0.0f;
    // Squared stopping distance: the solver works on the shapes without their radii, so touching
    // means a distance of R, plus 0.001 of slack. For R = 0.05 the loop ends at 0.051.
    const float eps2 = (R + 0.001f) * (R + 0.001f);
    float best = 10000000.0f;
    int stall = 0;
    hkVector4 savedNormal(0, 0, 0, 0);

    hkVector4 p0;
    support.vertex0(p0);
    hkVector4 v;
    v.setSub4(x, p0);
    hkVector4 n = unit(v);

    hkpGskSolver solver{};
    solver.m_numVerticesA = 0;
    solver.m_numVerticesB = 1;
    solver.m_maxVerticesA = 4;
    solver.m_maxVerticesB = 1;

    hit = false;
    // A radius sum near 1e7 or above, or one that is not a number, skips the loop and leaves
    // lambda at 0, which hkpGjkRayCast doesn't report.
    if (eps2 < 1e14f) {
        // Each pass moves the point forwards or tightens the feature; the stall and distance
        // rules end it, the bound only guards against input that is not a number.
        for (int pass = 0; pass < 1000; ++pass) {
            hkVector4 s;
            support.along(v, s);
            bool known = false;
            for (int i = 0; i < solver.m_numVerticesA; ++i) {
                const hkVector4& q = solver.m_verticesA[i];
                // A vertex already held is not added again, as a repeated point would make the
                // simplex degenerate.
                known = known || (q.v[0] == s.v[0] && q.v[1] == s.v[1] && q.v[2] == s.v[2]);
            }
            if (!known && solver.m_numVerticesA < 4) {
                solver.m_verticesA[solver.m_numVerticesA++] = s;
            }

            hkVector4 pushed;
            pushed.setAddMul4(s, n, R);
            hkVector4 xw;
            xw.setSub4(x, pushed);
            const float a = v.dot3(xw);
            if (a > 0.0f) {
                const float e = v.dot3(r);
                if (e >= 0.0f) {
                    return; // moving away from the supporting plane: a miss
                }
                // Here a > 0 and e < 0, so lambda grows. For a ray from x = -3 to 3, vertex s at
                // -1, R = 0.5 and v = (-2, 0, 0): a = 3, e = -12, lambda becomes 0.25 and x lands
                // at -1.5, on the pushed plane.
                lambda -= a / e;
                if (lambda >= 1.0f) {
                    return;
                }
                x.setAddMul4(input.m_from, r, lambda);
                // Saved just when the point advances, so the reported normal belongs to the plane
                // that last moved it and not to a later refinement.
                savedNormal = n;
            }

            solver.m_verticesB[0] = x;
            solver.m_verticesBLocal[0] = x;
            solver.m_numVerticesB = 1;
            const int c = solver.m_numVerticesA;
            if (c < 1 || c > 4 || !solver.featureStep()) {
                break;
            }
            const hkVector4 previous = v;
            v.setNeg4(solver.m_separatingVector);
            v.v[3] = 0.0f;
            n = unit(v);
            if (solver.m_numVerticesA > 0) {
                hkVector4 d;
                d.setSub4(x, solver.m_verticesA[0]);
                best = std::fmin(best, std::fabs(n.dot3(d)));
            }
            hkVector4 dv;
            dv.setSub4(v, previous);
            // The count isn't reset, so three passes with a change below 1e-5 in length end the
            // loop even if they don't follow one another.
            if (dv.lengthSquared3() < 1e-10f && ++stall >= 3) {
                break;
            }
            if (best * best <= eps2) {
                break;
            }
        }
    }
    // The breaks arrive here, while the misses have returned above. A hit has to beat the fraction
    // already in result.
    if (lambda < result.m_hitFraction) {
        result.m_hitFraction = lambda;
        result.m_normal = savedNormal;
        hit = true;
    }
}

bool hkpGjkRayCast(const hkpConvexShape* shape, const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& result)
{
    hkMonitorStream::timerBegin("TtGJK Ray Cast");
    // The iteration writes to a copy, so a hit at fraction 0, where the point never advanced, can
    // be dropped without touching the caller's result.
    hkpShapeRayCastOutput local = result;
    bool hit = false;
    hkRotation identity;
    identity.setIdentity();
    hkpGjkRayCastIterate(hit, shape, nullptr, &identity, input, local);
    const bool reported = hit && local.m_hitFraction != 0.0f;
    if (reported) {
        result = local;
    }
    hkMonitorStream::timerEnd("Et");
    return reported;
}
