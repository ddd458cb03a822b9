/*
 * Finds when a moving convex pair first comes within the target separation by stepping time
 * forward no faster than the worst possible approach allows, then closing in on the crossing with
 * a bracketed root search. ToiSearch::run drives this: each evaluate call refreshes m_eval, the
 * world normal and the plane carried by B, and later steps read all three, so they must come from
 * the latest moment tried. When rotation dominates, gskVertexAdvance lengthens the step by
 * following A's vertices against that plane. The moment found goes to record, which turns m_eval
 * into a contact, estimates its closing speed and offers it to the contact manager.
 */
#include "physics/agents/convex/hkpGskTimeOfImpact.h"

#include <cmath>

#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpConvexShape.h"

namespace {

hkVector4 crossOf(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    return c;
}

hkVector4 minus(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setSub4(a, b);
    c.v[3] = 0.0f;
    return c;
}

hkVector4 rotatedInverse(const hkTransform& t, const hkVector4& d)
{
    hkVector4 o;
    o.setRotatedInverseDir(t.m_rotation, d);
    // The angle travels in w beside the rotation axis, so it is carried over unchanged. A caller
    // with something else in w clears it afterwards.
    o.v[3] = d.v[3];
    return o;
}

float clampf(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

const hkMotionState& motionOf(const hkpCdBody& body)
{
    return *static_cast<const hkMotionState*>(body.m_motion);
}

// The body's transform at startTime + offset (two floats, for precision late in long runs).
void transformAt(const hkMotionState& m, const hkStepInfo& step, float t, hkTransform& out)
{
    m.m_sweptTransform.approxTransformAtTime(step.m_startTime, step.m_deltaTime * t, out);
}

// The centre of mass of the sweep at an absolute time (world).
hkVector4 centreOfMassAt(const hkMotionState& m, float time)
{
    const hkSweptTransform& s = m.m_sweptTransform;
    // Maps absolute time to a fraction of the body's own sweep, which may cover another span than
    // the collision step. With base time 2, inverse length 50 and time 2.01, f is 0.5. It is not
    // clamped here.
    const float f = (time - s.getBaseTime()) * s.getInvDeltaTime();
    hkVector4 c;
    c.setInterpolate4(s.m_centerOfMass0, s.m_centerOfMass1, f);
    c.v[3] = 0.0f;
    return c;
}

// The rotation over the motion's step scaled to the collision step (theta in w).
hkVector4 scaledRotation(const hkMotionState& m, const hkStepInfo& step)
{
    hkVector4 w = m.m_deltaAngle;
    // mul4 scales the angle in w along with the vector. A sweep of 0.04 s and a collision step of
    // 0.02 s give a factor of 0.5, so half the rotation.
    w.mul4(step.m_deltaTime * m.m_sweptTransform.getInvDeltaTime());
    return w;
}

// The plane distance of an A vertex (A's frame) and its approach rate, both at a plane state.
float planeDistance(const GskPlaneState& s, const hkVector4& p)
{
    // The plane's w is minus the radius sum, so the result is the gap between the surfaces, not
    // the cores: a vertex 0.5 above the plane point with radii of 0.05 each gives 0.4.
    return s.m_plane.dot3(minus(p, s.m_planePoint)) + s.m_plane.v[3];
}

float approachRate(const GskPlaneState& s, const hkVector4& p)
{
    // Velocity of A's point relative to B's point at the same place, per whole step: A's spin,
    // minus the B-minus-A movement, minus B's spin. Negative along the normal means closing.
    hkVector4 v = crossOf(s.m_omegaA, minus(p, s.m_centreA));
    v.sub4(s.m_relativeMovement);
    v.sub4(crossOf(s.m_omegaB, minus(p, s.m_centreB)));
    return s.m_plane.dot3(v);
}

// On success the context holds a block from the thread stack, which the caller must give back
// through releaseVertexContext. With no collision spheres, no thread memory or no block it returns
// false and leaves the context as it was.
bool buildVertexContext(const hkpGskToiContext& c, const hkpConvexShape* shapeA, const hkpConvexShape* shapeB,
                        GskVertexAdvanceContext& v)
{
    const hkMotionState& mA = motionOf(*c.m_bodyA);
    const hkMotionState& mB = motionOf(*c.m_bodyB);
    const int n = shapeA->getNumCollisionSpheres();
    hkThreadMemory* memory = hkThreadMemory::getInstancePtr();
    void* block = (n > 0 && memory) ? memory->allocateStack((n + 1) * 16) : nullptr;
    if (block == nullptr) {
        return false;
    }
    v.m_vertices = static_cast<hkVector4*>(block);
    const hkVector4* spheres = shapeA->getCollisionSpheres(v.m_vertices);
    // The shape may hand back its own array instead of filling the buffer. The copy is needed
    // because gskVertexAdvance reorders the vertices and writes distances into their w lanes.
    if (spheres != v.m_vertices) {
        for (int i = 0; i < n; ++i) {
            v.m_vertices[i] = spheres[i];
        }
    }
    v.m_numVertices = n;
    v.m_motionA = &mA;
    v.m_motionB = &mB;
    v.m_radiusSum = shapeA->getRadius() + shapeB->getRadius();
    v.m_stepInfo = c.m_input->m_stepInfo;
    v.m_omegaA = scaledRotation(mA, v.m_stepInfo);
    v.m_omegaB = scaledRotation(mB, v.m_stepInfo);
    const float thA = v.m_omegaA.v[3];
    const float thB = v.m_omegaB.v[3];
    // Bounds how strongly rotation can bend a vertex's path towards the plane, as angle squared
    // times radius. An angle of 0.5 and a radius of 2 on one body, with the other not turning,
    // give 0.5. Over a time h the distance can lose at most half of h squared times this beyond
    // its linear change.
    v.m_angularBound = thA * thA * mA.m_objectRadius + thB * thB * mB.m_objectRadius;
    // The epsilon keeps the reciprocal finite when neither body turns.
    v.m_invAngularBound = 1.0f / (v.m_angularBound + hkMath::HK_REAL_EPSILON);
    v.m_relativeMovement = c.m_relativeMovement;
    v.m_maxApproach = 0.0f;
    v.m_tStart = 0.0f;
    // The plane is cleared here, so callers set theirs after this returns. Values put in before
    // the call are lost.
    v.m_planeNormal.setZero4();
    v.m_planePoint.setZero4();
    return true;
}

// A null pointer means nothing is held, and clearing it after the release makes a second call do
// nothing.
void releaseVertexContext(GskVertexAdvanceContext& v)
{
    if (v.m_vertices != nullptr) {
        hkThreadMemory::getInstance().deallocateStack(v.m_vertices);
        v.m_vertices = nullptr;
    }
}

} // namespace

// The plane is fixed to B and so moves with it. Everything is brought into A's frame, where the
// vertices are constant, so a test of many vertices needs one state per moment and no transform
// per vertex.
void gskPlaneStateAt(const GskVertexAdvanceContext& c, float t, GskPlaneState& s)
{
    transformAt(*c.m_motionA, c.m_stepInfo, t, s.m_transformA);
    transformAt(*c.m_motionB, c.m_stepInfo, t, s.m_transformB);
    s.m_bInA.setMulInverseMul(s.m_transformA, s.m_transformB);
    hkVector4 n;
    n.setRotatedDir(s.m_bInA.m_rotation, c.m_planeNormal);
    n.v[3] = -c.m_radiusSum;
    s.m_plane = n;
    s.m_planePoint.setTransformedPos(s.m_bInA, c.m_planePoint);
    s.m_omegaA = rotatedInverse(s.m_transformA, c.m_omegaA);
    s.m_omegaB = rotatedInverse(s.m_transformA, c.m_omegaB);
    s.m_centreA = c.m_motionA->m_sweptTransform.m_centerOfMassLocal;
    const float time = c.m_stepInfo.m_startTime + c.m_stepInfo.m_deltaTime * t;
    // B's centre is known only in world space at an absolute time, so the step fraction is turned
    // into seconds first and the point then goes through A's transform.
    s.m_centreB.setTransformedInversePos(s.m_transformA, centreOfMassAt(*c.m_motionB, time));
    s.m_relativeMovement = rotatedInverse(s.m_transformA, c.m_relativeMovement);
    // The context's w holds the rotation bound of the pair, which is no part of the movement.
    s.m_relativeMovement.v[3] = 0.0f;
}

// Expects the vertex above the target at tLow and below it at tHigh. It only ever lowers
// result.m_time, and returns that earliest time over the vertices searched so far, which may
// belong to another vertex than this one.
float gskVertexRootSearch(const GskVertexAdvanceContext& c, const GskToiTolerances& tol, const hkVector4& vertex,
                          float tLow, float tHigh, float dLow, float dHigh, GskVertexAdvanceResult& result)
{
    const float precision = tol.m_accuracy * 0.25f;
    float answer = tLow;
    for (int k = 0; k < 10; ++k) {
        // A low end already at the target leaves nothing to search, and a bracket that falls by
        // less than the precision would make the division below meaningless.
        if (dLow <= tol.m_targetDistance || dHigh - dLow > -precision) {
            break;
        }
        // Linear interpolation to the target: dLow 0.3, dHigh -0.1 and target 0.1 give -0.2 / -0.4
        // = 0.5.
        float lambda = (tol.m_targetDistance - dLow) / (dHigh - dLow);
        // Even rounds keep the guess at least a tenth away from either end, so the bracket shrinks
        // noticeably even where the distance curve is far from straight. Odd rounds use the plain
        // interpolation.
        if ((k & 1) == 0) {
            lambda = clampf(lambda, 0.1f, 0.9f);
        }
        const float t = (1.0f - lambda) * tLow + lambda * tHigh;
        GskPlaneState s;
        gskPlaneStateAt(c, t, s);
        const float d = planeDistance(s, vertex);
        if (std::fabs(d - tol.m_targetDistance) < precision) {
            answer = t;
            break;
        }
        if (d < tol.m_targetDistance) {
            tHigh = t;
            dHigh = d;
        } else {
            tLow = t;
            dLow = d;
            // The answer follows the low end, so running out of rounds gives a moment at which the
            // vertex was still at or above the target.
            answer = tLow;
        }
    }
    if (answer < result.m_time) {
        result.m_time = answer;
        result.m_vertex = vertex;
    }
    return result.m_time;
}

// Sweeps all vertices forward together. Each pass drops those that cannot reach the target before
// tEnd and packs the rest at the front of m_vertices, and the next pass looks at these alone. The
// context's vertex order and w lanes are changed on the way.
void gskVertexAdvance(GskVertexAdvanceContext& c, const GskToiTolerances& tol, GskVertexAdvanceResult& result)
{
    float tEnd = 1.0f;
    float t = c.m_tStart;
    float tLast = t;
    int active = c.m_numVertices;
    // Each pass moves t forward by at least minStep or ends; the cap guards a zero minStep.
    for (int pass = 0; pass < 64 && active > 0; ++pass) {
        GskPlaneState s;
        gskPlaneStateAt(c, t, s);
        const float h = tEnd - t;
        float tNext = tEnd;
        int critical = 0;
        for (int i = 0; i < active; ++i) {
            hkVector4 p = c.m_vertices[i];
            const float v = planeDistance(s, p);
            // First test, by the overall approach bound. With target 0.1, h 0.5 and a bound of
            // 0.6, a vertex at 0.5 lies above 0.4 and is dropped for good.
            if (v > tol.m_targetDistance + h * c.m_maxApproach) {
                continue;
            }
            const float o = approachRate(s, p);
            // Second test, with the vertex's own rate. With rate -0.2, h 0.5, gap 0.2 and angular
            // bound 0.4, the vertex keeps 0.1 by linear motion while rotation can take at most
            // 0.05, so it is dropped.
            if (o * h + (v - tol.m_targetDistance) > 0.5f * h * h * c.m_angularBound) {
                continue;
            }
            if (v >= tol.m_targetDistance) {
                // The distance at this moment is kept in w. If the vertex has crossed by the next
                // pass, the root search reads it as the distance at tLast.
                p.v[3] = v;
                c.m_vertices[i] = c.m_vertices[critical];
                c.m_vertices[critical] = p;
                ++critical;
                // Square of the time to fall from v to the floor when closing only by the angular
                // bound, from gap = half bound times time squared. A gap of 0.08 and a bound of
                // 0.64 give 0.25, a time of 0.5. Comparing squares spares the root when the fall
                // outlasts the remaining time.
                const float reach = 2.0f * (v - tol.m_floorDistance) * c.m_invAngularBound;
                if (reach <= h * h) {
                    float step = std::sqrt(reach > 0.0f ? reach : 0.0f);
                    if (o < 0.0f) {
                        step = std::max(step, -o * c.m_invAngularBound);
                    } else {
                        // A vertex moving away at rate o first has to be turned round: under the
                        // angular bound it is back at its present distance after 2 * o / bound.
                        step += 2.0f * o * c.m_invAngularBound;
                    }
                    if (step <= h) {
                        const float band = 2.0f * (tol.m_targetDistance - tol.m_floorDistance) * c.m_invAngularBound;
                        // The extra time from target to floor may carry the vertex past the
                        // target. The next pass then finds it below and searches back over [tLast,
                        // t].
                        step += std::sqrt(band > 0.0f ? band : 0.0f);
                        step = std::max(step, tol.m_minStep);
                        tNext = std::min(tNext, t + step);
                    }
                }
            } else if (t == c.m_tStart) {
                if (t < result.m_time) {
                    result.m_time = t;
                    result.m_vertex = p;
                }
                tEnd = t;
            } else {
                // The search returns the earliest crossing so far, so tEnd shrinks as vertices are
                // found and later passes stop at it.
                tEnd = gskVertexRootSearch(c, tol, p, tLast, t, p.v[3], v, result);
            }
        }
        if (tEnd < t || (tNext == t && tEnd <= t) || critical == 0) {
            return;
        }
        // From here on tLast is the moment whose distances stand in the w lanes of the kept
        // vertices. The two must move together.
        tLast = t;
        t = tNext;
        active = critical;
    }
}

// Leans each body's angular part towards closing: a closing part grows by 1.2 and an opening one
// is divided by it, while the linear part is left alone. With a = -1, b = 0.5 and no linear
// movement the result is -1.2 - 0.6 = -1.8, against -1.5 unbiased.
float gskEstimateApproachVelocity(const hkVector4& omegaA, const hkVector4& omegaB, const hkVector4& n,
                                  const hkMotionState& mA, const hkMotionState& mB, const hkVector4& p,
                                  const hkVector4& relativeMovement, float time)
{
    const hkVector4 cA = centreOfMassAt(mA, time);
    const hkVector4 cB = centreOfMassAt(mB, time);
    float a = n.dot3(crossOf(omegaA, minus(p, cA)));
    a = a <= 0.0f ? a * 1.2f : a / 1.2f;
    const float s = a - n.dot3(relativeMovement);
    const float b = n.dot3(crossOf(omegaB, minus(p, cB)));
    return b >= 0.0f ? s - 1.2f * b : s - b / 1.2f;
}

namespace {

// One evaluation of the pair at a moment of the step.
struct alignas(16) Evaluation {
    hkTransform transformA;
    hkTransform transformB;
    hkVector4 normalInA;   // unit, w = core distance
    hkVector4 pointOnA;    // A's closest core point, A's frame
    float distance;        // after both radii
};

// Lives for one call and keeps references to the caller's context, tolerances and cache, so these
// must outlive it.
class ToiSearch {
public:
    ToiSearch(const hkpGskToiContext& c, const GskToiTolerances& tol, hkpGskVertexCache& cache)
        : m_context(c), m_tol(tol), m_cache(cache), m_motionA(motionOf(*c.m_bodyA)), m_motionB(motionOf(*c.m_bodyB)),
          m_shapeA(static_cast<const hkpConvexShape*>(c.m_bodyA->m_shape)),
          m_shapeB(static_cast<const hkpConvexShape*>(c.m_bodyB->m_shape)), m_step(c.m_input->m_stepInfo)
    {
        m_solver.init(cache, m_shapeA, m_shapeB, 0);
        // The destructor looks at this pointer on every path, also when run returns before a
        // vertex block was taken.
        m_vertexContext.m_vertices = nullptr;
    }
    // Doing this here covers every early return of run and record. A cache whose features stayed
    // the same is not written.
    ~ToiSearch()
    {
        releaseVertexContext(m_vertexContext);
        if (m_featuresChanged) {
            m_solver.exportCache(m_cache);
        }
    }

    void run(hkVector4& separatingNormal, hkpProcessCollisionOutput& output);

private:
    // full: run the solver; otherwise the contact of the solver's settled features.
    void evaluate(float t, bool full, hkVector4& separatingNormal);
    void record(float tStar, float slope, hkVector4& separatingNormal, hkpProcessCollisionOutput& output);

    const hkpGskToiContext& m_context;
    const GskToiTolerances& m_tol;
    hkpGskVertexCache& m_cache;
    const hkMotionState& m_motionA;
    const hkMotionState& m_motionB;
    const hkpConvexShape* m_shapeA;
    const hkpConvexShape* m_shapeB;
    hkStepInfo m_step;
    hkpGskSolver m_solver;
    // Once set it stays set, and it makes the root search use the full solver.
    bool m_featuresChanged = false;
    bool m_haveVertexContext = false;
    bool m_refinementOff = false;
    // evaluate writes the plane in here even before the vertices exist. Only m_haveVertexContext
    // tells whether the rest is filled.
    GskVertexAdvanceContext m_vertexContext;
    Evaluation m_eval;
};

// The light path starts from the solver's vertices and the previous contact in m_eval, so a full
// evaluation must have come before it.
void ToiSearch::evaluate(float t, bool full, hkVector4& separatingNormal)
{
    Evaluation& e = m_eval;
    transformAt(m_motionA, m_step, t, e.transformA);
    transformAt(m_motionB, m_step, t, e.transformB);
    hkTransform bInA;
    bInA.setMulInverseMul(e.transformA, e.transformB);
    if (full) {
        hkVector4 out;
        m_solver.findClosestFeatures(m_shapeA, m_shapeB, bInA, out);
        m_featuresChanged = m_featuresChanged || m_solver.m_cacheChanged != 0;
        hkpGskPointOutput closest;
        m_solver.getClosestPoint(closest);
        e.normalInA = m_solver.m_separatingVector;
        e.pointOnA = closest.m_pointOnA;
    } else {
        hkVector4 verticesB[4];
        for (int i = 0; i < m_solver.m_numVerticesB && i < 4; ++i) {
            verticesB[i].setTransformedPos(bInA, m_solver.m_verticesBLocal[i]);
        }
        hkVector4 reference;
        // The previous world normal, seen from A at this moment, is the reference direction for
        // the feature contact.
        reference.setRotatedInverseDir(e.transformA.m_rotation, separatingNormal);
        reference.v[3] = 0.0f;
        hkVector4 point = m_eval.pointOnA;
        hkVector4 normal = m_eval.normalInA;
        gskCalcFeatureContact(m_solver.m_verticesA, verticesB, m_solver.m_numVerticesA, m_solver.m_numVerticesB,
                              reference, point, normal);
        e.normalInA = normal;
        e.pointOnA = point;
    }
    e.pointOnA.v[3] = 0.0f;
    const float core = e.normalInA.v[3];
    // The solver measures between the cores. A core distance of 0.3 with radii 0.05 and 0.1 leaves
    // 0.15 between the surfaces.
    e.distance = core - m_shapeA->getRadius() - m_shapeB->getRadius();
    hkVector4 n;
    n.setRotatedDir(e.transformA.m_rotation, e.normalInA);
    n.v[3] = e.distance;
    separatingNormal = n;
    // The plane carried by B: the normal and B's closest point, both in B's frame.
    hkVector4 pointB;
    // The normal points from B to A, so going back along it by the core distance lands on B's
    // closest core point. The core distance also sits in the normal's w, which is why the sum's w
    // is cleared next.
    pointB.setAddMul4(e.pointOnA, e.normalInA, -core);
    pointB.v[3] = 0.0f;
    hkVector4 world;
    world.setTransformedPos(e.transformA, pointB);
    m_vertexContext.m_planePoint.setTransformedInversePos(e.transformB, world);
    m_vertexContext.m_planeNormal.setRotatedInverseDir(e.transformB.m_rotation, n);
    m_vertexContext.m_planeNormal.v[3] = 0.0f;
}

void ToiSearch::run(hkVector4& separatingNormal, hkpProcessCollisionOutput& output)
{
    const float reach = m_tol.m_targetDistance + m_tol.m_accuracy;
    const hkVector4 rel = m_context.m_relativeMovement;
    const hkVector4 omegaA = scaledRotation(m_motionA, m_step);
    const hkVector4 omegaB = scaledRotation(m_motionB, m_step);
    float t = 0.0f;
    // The first distance and normal are the caller's. Nothing is evaluated at time 0 unless the
    // root search does it.
    float d = separatingNormal.v[3];
    hkVector4 n = separatingNormal;
    n.v[3] = 0.0f;
    float tPrev = 0.0f;
    float dPrev = d;
    bool full = true;
    bool evaluated = false;
    while (d > reach) {
        const float remaining = 1.0f - t;
        if (remaining <= 0.0f) {
            return;
        }
        // Only the part of a rotation across the normal can change the distance: a spin about the
        // normal adds nothing.
        const float angular = crossOf(omegaA, n).length3() * m_motionA.m_objectRadius +
                              crossOf(omegaB, n).length3() * m_motionB.m_objectRadius;
        const float linear = n.dot3(rel);
        const float maxApproach = angular + linear;
        // No event when the pair cannot close, or when even the fastest approach leaves it above
        // the floor at the end: distance 1, approach 0.8 and the whole step remaining leave 0.2.
        if (maxApproach <= 0.0f || d - maxApproach * remaining > m_tol.m_floorDistance) {
            return;
        }
        float delta = (d - m_tol.m_floorDistance) / maxApproach;
        // The vertex sweep is worth its cost only for short steps dominated by rotation, and it
        // needs the plane an earlier evaluation left behind.
        if (delta < 0.2f && !m_refinementOff && evaluated && linear < angular) {
            if (!m_haveVertexContext) {
                GskVertexAdvanceContext fresh;
                fresh.m_planeNormal = m_vertexContext.m_planeNormal;
                fresh.m_planePoint = m_vertexContext.m_planePoint;
                if (buildVertexContext(m_context, m_shapeA, m_shapeB, fresh)) {
                    fresh.m_planeNormal = m_vertexContext.m_planeNormal;
                    fresh.m_planePoint = m_vertexContext.m_planePoint;
                    // The plain copy hands the vertex block over to the member. The local has no
                    // destructor, so the block is given back once, by ~ToiSearch.
                    m_vertexContext = fresh;
                    m_haveVertexContext = true;
                } else {
                    m_refinementOff = true;
                }
            }
            if (m_haveVertexContext) {
                m_vertexContext.m_tStart = t;
                m_vertexContext.m_maxApproach = maxApproach;
                GskVertexAdvanceResult result;
                result.m_time = 1.0f;
                result.m_vertex.setZero4();
                gskVertexAdvance(m_vertexContext, m_tol, result);
                const float gain = result.m_time - t;
                // A gain below twice the plain step turns the sweep off for later passes: 0.08
                // against 0.05 does so. The gain already found is still used.
                if (2.0f * delta > gain) {
                    m_refinementOff = true;
                }
                delta = std::max(delta, gain);
            }
        }
        if (t + delta >= 1.0f) {
            return;
        }
        delta = std::max(delta, m_tol.m_minStep);
        tPrev = t;
        dPrev = d;
        t = std::min(t + delta, 1.0f);
        evaluate(t, true, separatingNormal);
        evaluated = true;
        d = m_eval.distance;
        n = separatingNormal;
        n.v[3] = 0.0f;
        full = m_featuresChanged;
    }
    // Root search over [tPrev, t]; a pair within reach at the start brackets [0, 0].
    const bool haveSlope = t != tPrev;
    const float slope = haveSlope ? (d - dPrev) / (t - tPrev) : 0.0f;
    float tLo = tPrev, dLo = dPrev, tHi = t, dHi = d;
    float candidate = t;
    for (int k = 0; k < 10; ++k) {
        float divisor = dHi - dLo;
        // A bracket that does not fall is collapsed onto its low end. The divisor 0.5 avoids
        // dividing by about zero, and tHi == tLo ends the loop after this round.
        if (dHi - dLo > -m_tol.m_accuracy) {
            tHi = tLo;
            divisor = 0.5f;
        }
        bool accepted = false;
        if (std::fabs(dHi - m_tol.m_targetDistance) < m_tol.m_accuracy) {
            candidate = tHi;
            accepted = true;
        } else {
            const float lambda = clampf((m_tol.m_targetDistance - dLo) / divisor, 0.1f, 0.9f);
            candidate = tLo + lambda * (tHi - tLo);
        }
        // Evaluated even when the moment is already accepted, because record reads m_eval and a
        // pair within reach at the start has none yet.
        evaluate(candidate, full, separatingNormal);
        const float dNew = m_eval.distance;
        if (std::fabs(dNew - m_tol.m_targetDistance) < m_tol.m_accuracy || accepted || tHi == tLo) {
            break;
        }
        if (dNew < m_tol.m_targetDistance) {
            tHi = candidate;
            dHi = dNew;
        } else {
            tLo = candidate;
            dLo = dNew;
        }
    }
    // Without an advance there is no measured slope. HK_REAL_MAX makes record's comparison fail,
    // so the computed rate stands.
    record(candidate, haveSlope ? slope : hkMath::HK_REAL_MAX, separatingNormal, output);
    (void)evaluated;
}

// Needs m_eval to belong to tStar, as it does after the last evaluate of run.
void ToiSearch::record(float tStar, float slope, hkVector4& separatingNormal, hkpProcessCollisionOutput& output)
{
    const float toiTime = m_step.m_startTime + std::max(m_step.m_deltaTime * tStar, m_tol.m_minToiTimeOffset);
    // The event must precede the recorded one and keep its offset from the end. Written as negated
    // comparisons, the test also drops a time that is not a number.
    if (!(toiTime < output.m_toi.m_time) || !(toiTime < m_step.m_endTime - m_tol.m_minToiTimeOffset)) {
        return;
    }
    const Evaluation& e = m_eval;
    hkVector4 n = separatingNormal;
    n.v[3] = 0.0f;
    hkVector4 pointA;
    pointA.setTransformedPos(e.transformA, e.pointOnA);
    hkContactPoint contact;
    // From A's core point towards B, through A's radius and then the gap, so the position lies on
    // B's surface: radius 0.05 and gap 0.02 move it by 0.07.
    contact.m_position.setAddMul4(pointA, n, -(m_shapeA->getRadius() + e.distance));
    contact.m_position.v[3] = 0.0f;
    contact.m_separatingNormal = n;
    contact.m_separatingNormal.v[3] = e.distance;

    int weld = hkpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    if (m_shapeB->getType() == HK_SHAPE_TRIANGLE) {
        uint16_t ids[3];
        for (int i = 0; i < 3; ++i) {
            // The vertex ids come from the w lanes of B's feature vertices. Slots beyond the
            // feature's size hold 0xFFFF.
            ids[i] = i < m_solver.m_numVerticesB ? uint16_t(hkVertexIdFromW(m_solver.m_verticesBLocal[i].v[3]))
                                                 : uint16_t(0xFFFF);
        }
        uint8_t numIds = uint8_t(m_solver.m_numVerticesB);
        hkTransform tB = e.transformB;
        hkTransform tA = e.transformA;
        weld = m_shapeB->weldContactPoint(ids, numIds, contact.m_position, &tB, m_shapeA, &tA,
                                          contact.m_separatingNormal);
        // A rejection counts only when the quality info enables it. Otherwise the contact goes on
        // with the normal the weld left.
        if (weld == hkpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT) {
            if (m_context.m_input->m_collisionQualityInfo->m_enableToiWeldRejection) {
                return;
            }
        }
        n = contact.m_separatingNormal;
        n.v[3] = 0.0f;
    }

    const hkVector4 omegaA = scaledRotation(m_motionA, m_step);
    const hkVector4 omegaB = scaledRotation(m_motionB, m_step);
    const hkVector4 rA = minus(contact.m_position, centreOfMassAt(m_motionA, toiTime));
    const hkVector4 rB = minus(contact.m_position, centreOfMassAt(m_motionB, toiTime));
    hkVector4 rate = crossOf(omegaA, rA);
    rate.sub4(m_context.m_relativeMovement);
    rate.sub4(crossOf(omegaB, rB));
    float s = n.dot3(rate);

    if (weld == hkpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED && s > -hkMath::HK_REAL_EPSILON) {
        // The welded normal may let another vertex of A reach the plane first: search along it.
        GskVertexAdvanceContext v;
        v.m_vertices = nullptr;
        if (buildVertexContext(m_context, m_shapeA, m_shapeB, v)) {
            v.m_planeNormal.setRotatedInverseDir(e.transformB.m_rotation, n);
            v.m_planeNormal.v[3] = 0.0f;
            v.m_planePoint.setTransformedInversePos(e.transformB, contact.m_position);
            v.m_tStart = tStar;
            v.m_maxApproach = std::fabs(s) + hkMath::HK_REAL_EPSILON;
            GskVertexAdvanceResult result;
            result.m_time = 1.0f;
            result.m_vertex.setZero4();
            gskVertexAdvance(v, m_tol, result);
            releaseVertexContext(v);
            // A time still at 1 means no vertex reached the plane, and the contact keeps its
            // position. The vertex's w can hold a distance, so it is cleared before use.
            if (result.m_time < 1.0f) {
                hkVector4 p = result.m_vertex;
                p.v[3] = 0.0f;
                contact.m_position.setTransformedPos(e.transformA, p);
                contact.m_position.v[3] = 0.0f;
            }
        }
    }

    // The measured average closed faster than the rate at the contact. If it is within 1.2 of that
    // rate it is taken (rate -1, slope -1.1 gives -1.1). Otherwise (slope -2) the biased estimate
    // is used, held at or below zero.
    if (s > slope) {
        if (slope > 1.2f * s) {
            s = slope;
        } else {
            s = gskEstimateApproachVelocity(omegaA, omegaB, n, m_motionA, m_motionB, contact.m_position,
                                            m_context.m_relativeMovement, toiTime);
            if (s > 0.0f) {
                s = 0.0f;
            }
        }
    }
    // Rates so far are per step, and the event stores them per second: -0.02 at 50 steps a second
    // becomes -1.
    s *= m_step.m_invDeltaTime;

    hkpContactPointProperties properties;
    properties.m_contactMgrWords[0] = 321.0f;
    hkpGskVertexCache toiCache;
    m_solver.exportCache(toiCache);
    if (m_context.m_contactMgr->addToi(*m_context.m_bodyA, *m_context.m_bodyB, *m_context.m_input, output, toiTime,
                                       contact, &toiCache, s, properties) != 0) {
        return;
    }
    // The old event is removed only after the new one was accepted, so a refusal leaves it
    // standing. Its properties are needed for the removal and must not be overwritten before it.
    if (output.m_toi.m_time != hkMath::HK_REAL_MAX) {
        m_context.m_contactMgr->removeToi(output.m_constraintOwner, output.m_toi.m_properties);
    }
    output.m_toi.m_separatingVelocity = s;
    output.m_toi.m_contactPoint = contact;
    output.m_toi.m_properties = properties;
    output.m_toi.m_time = toiTime;
    output.m_toi.m_gskCache = toiCache;
}

} // namespace

void gskCalcTimeOfImpact(const hkpGskToiContext& context, float allowedPenetrationDepth, float floorDistance,
                         float targetDistance, hkpGskVertexCache& cache, hkVector4& separatingNormal,
                         hkpProcessCollisionOutput& output)
{
    const hkpCollisionQualityInfo& q = *context.m_input->m_collisionQualityInfo;
    const hkStepInfo& step = context.m_input->m_stepInfo;
    GskToiTolerances tol;
    tol.m_targetDistance = targetDistance;
    tol.m_floorDistance = floorDistance;
    // The time factors are in seconds while the search counts fractions of the step: 0.001 s at 50
    // steps a second is a least step of 0.05.
    tol.m_minStep = step.m_invDeltaTime * std::max(q.m_timeFactorB, allowedPenetrationDepth * q.m_timeFactorA);
    tol.m_minToiTimeOffset = q.m_timeFactorC;
    tol.m_accuracy = allowedPenetrationDepth * q.m_toiAccuracyFactor;
    ToiSearch search(context, tol, cache);
    search.run(separatingNormal, output);
}
