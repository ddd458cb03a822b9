/*
 * Finds the closest features of two convex shapes, working in A's space, by alternately reducing
 * and growing a small set of vertices on each side. featureStep cuts the set down to the features
 * nearest each other and sets a separating vector from B to A; findClosestFeatures then asks the
 * shapes for vertices farther along it, until neither side yields one. Touching cores go to the
 * penetration depth solver unless that is deferred. The cache carries vertex ids between calls, so
 * a search starts from the last result. B's vertices are held in both spaces, and every change
 * must keep the two copies in step.
 */
#include "physics/agents/convex/hkpGskSolver.h"

#include <cmath>
#include <utility>

#include "physics/agents/convex/hkpPenetrationDepthSolver.h"
#include "physics/agents/primitive/hkLineSegmentUtil.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

namespace {

float sq(float x)
{
    // Squares but keeps the sign, so -3 gives -9. Distances can then be compared with squared
    // limits without a root, and negative ones still count as below.
    return x * std::fabs(x);
}

hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkMathSse::sub3(a, b);
}

hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    return hkMathSse::cross(a, b);
}

hkVector4 transformPoint(const hkTransform& t, const hkVector4& p)
{
    hkVector4 out;
    out.setTransformedPos(t, p);
    return out;
}

int maxNibble(const hkpConvexShape* shape)
{
    const int n = shape->getNumCollisionSpheres();
    // The value must fit four bits. 15 means no limit of the shape's own, as growing stops at four
    // vertices anyway.
    return n <= 3 ? n : 15;
}

// Ids of one side in their stored order: two the larger first, three rotated so that the
// largest comes first with the cyclic order kept.
void orderIds(uint16_t* ids, int n)
{
    if (n == 2 && ids[1] > ids[0]) {
        std::swap(ids[0], ids[1]);
    } else if (n == 3) {
        int m = 0;
        for (int i = 1; i < 3; ++i) {
            if (ids[i] > ids[m]) {
                m = i;
            }
        }
        // Rotating {3, 8, 5} gives {8, 5, 3}; the cyclic order has to survive because it fixes
        // which way the triangle's normal points.
        const uint16_t r[3] = {ids[m], ids[(m + 1) % 3], ids[(m + 2) % 3]};
        ids[0] = r[0];
        ids[1] = r[1];
        ids[2] = r[2];
    }
}

} // namespace

void hkpGskVertexCache::init(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA)
{
    const uint16_t zero = 0;
    hkVector4 a0, b0;
    shapeA->convertVertexIdsToVertices(&zero, 1, &a0);
    shapeB->convertVertexIdsToVertices(&zero, 1, &b0);
    const hkVector4 b0InA = transformPoint(bInA, b0);
    hkVector4 sA, sB;
    // A's vertex is the farthest one towards B's vertex 0, and B's is then the farthest one
    // towards that A vertex. B searches in its own space, so the direction is rotated back.
    shapeA->getSupportingVertex(sub3(b0InA, a0), sA);
    hkVector4 dirB;
    dirB.setRotatedInverseDir(bInA.m_rotation, sub3(sA, b0InA));
    dirB.v[3] = -0.0f;
    shapeB->getSupportingVertex(dirB, sB);
    // A supporting vertex carries its id in w.
    m_vertexIds[0] = uint16_t(hkVertexIdFromW(sA.v[3]));
    m_vertexIds[1] = uint16_t(hkVertexIdFromW(sB.v[3]));
    m_vertexIds[2] = 0;
    m_vertexIds[3] = 0;
    m_numVerticesA = 1;
    m_numVerticesB = 1;
    // A's limit is the low half and B's the high half: a triangle A against a B with many vertices
    // gives 0xF3.
    m_maxVertices = uint8_t(maxNibble(shapeA) | (maxNibble(shapeB) << 4));
    m_gskFlags = 0;
}

void hkpGskVertexCache::initTriangle(const hkpConvexShape* shapeA, const hkpConvexShape* triangleB,
                                     const hkTransform& bInA)
{
    const auto* t = static_cast<const hkpTriangleShape*>(triangleB);
    // An extruded triangle starts from single vertices, like any other shape.
    if (t->m_isExtruded) {
        init(shapeA, triangleB, bInA);
        return;
    }
    m_vertexIds[1] = 0;
    m_vertexIds[2] = 1;
    m_vertexIds[3] = 2;
    const hkVector4 p0 = transformPoint(bInA, t->m_vertexA);
    const hkVector4 p1 = transformPoint(bInA, t->m_vertexB);
    const hkVector4 p2 = transformPoint(bInA, t->m_vertexC);
    hkVector4 n = cross(sub3(p1, p0), sub3(p2, p1));
    const uint16_t zero = 0;
    hkVector4 a0;
    shapeA->convertVertexIdsToVertices(&zero, 1, &a0);
    if (n.dot3(sub3(a0, p0)) < 0.0f) {
        n.setNeg4(n);
    }
    hkVector4 s;
    shapeA->getSupportingVertex(n, s);
    m_vertexIds[0] = uint16_t(hkVertexIdFromW(s.v[3]));
    m_numVerticesA = 1;
    m_numVerticesB = 3;
    // The high half is 3, so the triangle, which starts with all its vertices, never grows.
    m_maxVertices = uint8_t(maxNibble(shapeA) | 0x30);
    m_gskFlags = 0;
}

void hkpGskSolver::init(const hkpGskVertexCache& cache, const hkpConvexShape* shapeA, const hkpConvexShape* shapeB,
                        int deferPenetration)
{
    int nA = cache.m_numVerticesA;
    int nB = cache.m_numVerticesB;
    uint16_t ids[4] = {cache.m_vertexIds[0], cache.m_vertexIds[1], cache.m_vertexIds[2], cache.m_vertexIds[3]};
    if (nA < 1 || nA > 3 || nB < 1 || nB > 3 || nA + nB > 4) {
        // A cache that cannot have been stored: start from vertex 0 of both shapes.
        nA = 1;
        nB = 1;
        ids[0] = ids[1] = 0;
    }
    m_numVerticesA = nA;
    m_numVerticesB = nB;
    m_maxVerticesA = cache.m_maxVertices & 0xF;
    m_maxVerticesB = cache.m_maxVertices >> 4;
    m_deferPenetration = deferPenetration;
    m_cacheChanged = 0;
    shapeA->convertVertexIdsToVertices(ids, nA, m_verticesA);
    // B's vertices are loaded in B's own space; findClosestFeatures transforms them before the
    // first step.
    shapeB->convertVertexIdsToVertices(ids + nA, nB, m_verticesBLocal);
    m_separatingVector.setZero4();
    m_closestPointOnA.setZero4();
    m_closestDelta.setZero4();
    m_closestDistanceSquared = 0.0f;
    m_regionValues.setZero4();
    m_lastNumVerticesB = 0;
    m_blockedSide = 0;
}

void hkpGskSolver::dropB(int slot)
{
    const int last = m_numVerticesB - 1;
    // The last vertex fills the gap, so the order is not kept. Both copies of B have to move
    // together, since ids are read from the local one.
    m_verticesB[slot] = m_verticesB[last];
    m_verticesBLocal[slot] = m_verticesBLocal[last];
    m_numVerticesB = last;
}

void hkpGskSolver::dropA(int slot)
{
    const int last = m_numVerticesA - 1;
    m_verticesA[slot] = m_verticesA[last];
    m_numVerticesA = last;
}

int hkpGskSolver::checkTriangleRegion(const hkVector4& P, hkVector4* T, hkVector4* copy, bool store)
{
    const hkVector4 N = cross(sub3(T[2], T[1]), sub3(T[0], T[2]));
    const float x = cross(sub3(P, T[1]), sub3(T[2], T[1])).dot3(N);
    const float y = cross(sub3(P, T[2]), sub3(T[0], T[2])).dot3(N);
    const float z = cross(sub3(P, T[0]), sub3(T[1], T[0])).dot3(N);
    m_regionValues.set(x, y, z, 0.0f);
    // The bits stand for the edges T1-T2 (8), T2-T0 (4) and T0-T1 (2), each set when P lies inside
    // that edge. 14 means P projects into the triangle, and 6 means it lies beyond T1-T2 only.
    const int r = (x < 0.0f ? 8 : 0) | (y < 0.0f ? 4 : 0) | (z < 0.0f ? 2 : 0);
    if (store) {
        m_separatingVector = N;
        // The vector has to point from B to A. Instead of only flipping it, two vertices are
        // swapped as well, so the stored order keeps matching the normal; later steps and the
        // cached ids build on that order.
        if (r == 14 && N.dot3(sub3(m_verticesA[0], m_verticesB[0])) < 0.0f) {
            m_separatingVector.setNeg4(N);
            m_separatingVector.v[3] = 0.0f;
            std::swap(T[0], T[1]);
            if (copy) {
                std::swap(copy[0], copy[1]);
            }
            // With T0 and T1 swapped, the edges of x and y have changed places too.
            m_regionValues.set(y, x, z, 0.0f);
            m_cacheChanged = 1;
        }
    }
    return r;
}

int hkpGskSolver::reduceTetrahedron(const hkVector4& P, const hkVector4* T, float s) const
{
    // Face i is the one opposite T[i] and contains T[3], the vertex added last. The old face
    // T0-T1-T2 is not looked at, since the search has just moved beyond it.
    const hkVector4 N[3] = {cross(sub3(T[2], T[1]), sub3(T[3], T[1])), cross(sub3(T[0], T[2]), sub3(T[3], T[2])),
                            cross(sub3(T[1], T[0]), sub3(T[3], T[0]))};
    const hkVector4 p3 = sub3(P, T[3]);
    float d[3], q[3];
    for (int i = 0; i < 3; ++i) {
        // The triangle's normal points towards the lone point when the triangle is B's and away
        // from it when it is A's, so s turns the sign round for A.
        d[i] = s * p3.dot3(N[i]);
        const float nn = N[i].lengthSquared3();
        q[i] = nn == 0.0f ? hkMath::HK_REAL_MAX : sq(d[i]) / nn;
    }
    int best = q[1] < q[0] ? 0 : 1;
    if (!(q[best] > q[2])) {
        best = 2;
    }
    float second = -hkMath::HK_REAL_MAX;
    for (int i = 0; i < 3; ++i) {
        if (i != best && q[i] > second) {
            second = q[i];
        }
    }
    // Not even the best face has the point clearly outside, so the point counts as inside the
    // tetrahedron.
    if (q[best] < 1e-6f) {
        return -1;
    }
    // A lead of more than ten percent decides: 0.50 against 0.40 passes since 0.44 is less, but
    // 0.50 against 0.48 goes on to the edge test.
    if (q[best] > 1.1f * second) {
        return best;
    }
    // Two faces see the point about equally: decide by the edge between them.
    for (int i = 0; i < 3; ++i) {
        const int n = (i + 1) % 3, p = (i + 2) % 3;
        if (d[n] >= 0.0f && d[p] >= 0.0f) {
            const hkVector4 a = sub3(T[3], T[i]), b = sub3(T[p], T[i]), e = sub3(T[n], T[i]), w = sub3(P, T[i]);
            // This is the dot product of the cross products of the shared edge with P and of the
            // two neighbouring directions. Its sign tells on which side of the edge the point
            // lies, and the face on the other side is struck out.
            if (a.dot3(b) * w.dot3(e) - b.dot3(w) * a.dot3(e) < 0.0f) {
                d[p] = -1.0f;
            } else {
                d[n] = -1.0f;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (d[i] > 0.0f) {
            // The index of the face is also the slot of the vertex to drop, since that vertex is
            // not part of the face.
            return i;
        }
    }
    return -1;
}

int hkpGskSolver::reduceEdgeTriangle(hkVector4* E, hkVector4* Ecopy, int32_t& nE, hkVector4* T, hkVector4* Tcopy,
                                     int32_t& nT, bool fresh, int side)
{
    // Returns of this method: 0 when settled as a vertex against the triangle, 1 when the edge
    // passes through the triangle, 2 when the triangle has lost a vertex and the edges have to be
    // compared.
    auto swapEdge = [&]() {
        std::swap(E[0], E[1]);
        if (Ecopy) {
            std::swap(Ecopy[0], Ecopy[1]);
        }
    };
    auto takeT2 = [&](int slot) {
        T[slot] = T[2];
        if (Tcopy) {
            Tcopy[slot] = Tcopy[2];
        }
        nT -= 1;
    };
    auto crossingInside = [&](float j0, float j1) {
        // Heights of 1 and -3 over the plane put the crossing at a quarter of the edge.
        const float t = j0 / (j0 - j1);
        hkVector4 X;
        X.setInterpolate4(E[0], E[1], t);
        return checkTriangleRegion(X, T, Tcopy, false) == 14;
    };

    // Fresh means that the last settled step was edge against edge, so no usable triangle normal
    // or region values exist and both ends have to be tested.
    if (fresh) {
        const hkVector4 N = cross(sub3(T[1], T[2]), sub3(T[0], T[2]));
        const float j0 = N.dot3(sub3(E[0], T[0]));
        const float j1 = N.dot3(sub3(E[1], T[0]));
        if ((j0 < 0.0f) == (j1 < 0.0f)) {
            // The nearer end moves to place 0, because only that end is tested and kept.
            if (std::fabs(j1) < std::fabs(j0)) {
                swapEdge();
            }
            if (checkTriangleRegion(E[0], T, Tcopy, true) == 14) {
                nE -= 1;
                return 0;
            }
        } else if (crossingInside(j0, j1)) {
            return 1;
        }
        // T0-T1 is the edge compared before the triangle grew. Only the two edges at the new
        // vertex T2 are candidates, and the vertex missing from the nearer one is dropped.
        hkVector4 out1[3], out2[3];
        const hkVector4 dE = sub3(E[1], E[0]);
        hkLineSegmentUtil::closestPointsBetweenSegments(E[0], dE, T[2], sub3(T[1], T[2]), out1);
        hkLineSegmentUtil::closestPointsBetweenSegments(E[0], dE, T[2], sub3(T[0], T[2]), out2);
        takeT2(out2[2].v[0] < out1[2].v[0] ? 1 : 0);
        return 2;
    }

    const hkVector4& v = m_separatingVector;
    const float a = v.dot3(sub3(E[0], T[0]));
    const float b = v.dot3(sub3(E[1], T[0]));
    // Here the edge grew out of a vertex that was already settled against the triangle, so the
    // stored vector is the triangle's normal. Ends on different sides may mean a crossing.
    if (a * b < 0.0f && crossingInside(a, b)) {
        return 1;
    }
    // checkTriangleRegion overwrites m_regionValues, so the values before the call have to be
    // copied first.
    const hkVector4 oldValues = m_regionValues;
    const int r = checkTriangleRegion(E[1], T, Tcopy, false);
    const hkVector4 newValues = m_regionValues;
    switch (r) {
    case 14:
        E[0] = E[1];
        if (Ecopy) {
            Ecopy[0] = Ecopy[1];
        }
        nE -= 1;
        // The new end lies over the triangle too and replaces the old one. The side that has just
        // grown is blocked for this pass, so the other side gets its turn.
        m_blockedSide = side;
        return 0;
    case 10:
        takeT2(1); // keep T2-T0
        return 2;
    case 12:
        nT -= 1; // keep T0-T1
        return 2;
    case 2:
    case 4:
    case 8: {
        // Two edges violated: keep the one whose line the segment E0 -> E1 crosses first.
        // Edge x is T1-T2, y is T2-T0, z is T0-T1.
        const int ia = r == 2 ? 0 : (r == 4 ? 2 : 1);
        const int ib = r == 2 ? 1 : (r == 4 ? 0 : 2);
        const float aOld = oldValues.v[ia], aNew = newValues.v[ia];
        const float bOld = oldValues.v[ib], bNew = newValues.v[ib];
        // Two crossing fractions are compared without dividing. If a goes from -4 to 4 it crosses
        // at 0.5, and if b goes from -1 to 3 it crosses at 0.25: -8 > -16 holds, so b's edge is
        // kept.
        const int keep = (aNew - aOld) * bOld > aOld * (bNew - bOld) ? ib : ia;
        if (keep == 0) {
            takeT2(0);
        } else if (keep == 1) {
            takeT2(1);
        } else {
            nT -= 1;
        }
        return 2;
    }
    default: // 6 or 0
        takeT2(0); // keep T1-T2
        return 2;
    }
}

void hkpGskSolver::pointTriangle(bool pointIsA, int& next)
{
    // The point against the other side's triangle; next = the (nA, nB) case to go on with, or
    // -1 when settled.
    hkVector4* T = pointIsA ? m_verticesB : m_verticesA;
    hkVector4* copy = pointIsA ? m_verticesBLocal : nullptr;
    const hkVector4& P = pointIsA ? m_verticesA[0] : m_verticesB[0];
    const int r = checkTriangleRegion(P, T, copy, true);
    auto drop = [&](int slot) {
        if (pointIsA) {
            dropB(slot);
        } else {
            dropA(slot);
        }
    };
    auto setCount = [&](int n) {
        if (pointIsA) {
            m_numVerticesB = n;
        } else {
            m_numVerticesA = n;
        }
    };
    switch (r) {
    case 14:
        next = -1;
        return;
    case 6: drop(0); break;
    case 10: drop(1); break;
    case 12: drop(2); break;
    // No edge has the point inside, as happens with a triangle without area; it is cut down to an
    // edge all the same.
    case 0: drop(1); break;
    default: { // vertex regions 8, 4, 2
        // A single bit means that two edges are violated, and k is the vertex where they meet:
        // with 8 these are T2-T0 and T0-T1, so k is 0.
        const int k = r == 8 ? 0 : (r == 4 ? 1 : 2);
        const int p = (k + 2) % 3, q = (k + 1) % 3;
        const hkVector4 pk = sub3(P, T[k]);
        const float dotP = pk.dot3(sub3(T[p], T[k]));
        const float dotQ = pk.dot3(sub3(T[q], T[k]));
        // Dropping a vertex moves the others, so T[k] is saved in case it ends up as the only one.
        const hkVector4 tk = T[k];
        const hkVector4 ck = copy ? copy[k] : hkVector4(0, 0, 0, 0);
        if (dotP >= 0.0f) {
            drop(q);
        } else {
            drop(p);
            // The point lies behind T[k] along both edges, so the vertex alone is nearest.
            if (dotQ < 0.0f) {
                T[0] = tk;
                if (copy) {
                    copy[0] = ck;
                }
                setCount(1);
                next = 11;
                return;
            }
        }
        break;
    }
    }
    next = pointIsA ? 12 : 21;
}

bool hkpGskSolver::featureStep()
{
    // Each round either settles or leaves a smaller feature pair for the next one. True means that
    // the separating vector is set, false that the cores overlap or no case fits.
    for (int guard = 0; guard < 32; ++guard) {
        hkVector4* A = m_verticesA;
        hkVector4* B = m_verticesB;
        const int c = m_numVerticesA * 10 + m_numVerticesB;
        switch (c) {
        case 11:
            m_separatingVector.setSub4(A[0], B[0]);
            m_lastNumVerticesB = m_numVerticesB;
            return true;
        case 12: {
            const hkVector4 e = sub3(B[1], B[0]);
            const float d1 = sub3(B[1], A[0]).dot3(e);
            const float d0 = e.dot3(sub3(B[0], A[0]));
            // Both products negative put A's vertex beyond B1, both nonnegative before B0. With
            // the edge from 0 to 2 and the vertex at 3 they are -2 and -6, so B1 stays.
            if (d1 < 0.0f && d0 < 0.0f) {
                B[0] = B[1];
                m_verticesBLocal[0] = m_verticesBLocal[1];
                m_numVerticesB = 1;
                continue;
            }
            if (d1 >= 0.0f && d0 >= 0.0f) {
                m_numVerticesB = 1;
                continue;
            }
            // An edge without length gives two zeros and was reduced above, so there is a length
            // to divide by.
            hkVector4 eh = e;
            eh.normalize3();
            // The vector is perpendicular to the edge, in the plane through A's vertex, and points
            // to A. If the vertex lies on the edge it becomes zero, which findClosestFeatures
            // takes as touching.
            m_separatingVector = cross(eh, cross(sub3(B[1], A[0]), sub3(B[0], A[0])));
            m_lastNumVerticesB = m_numVerticesB;
            return true;
        }
        case 21: {
            const hkVector4 e = sub3(A[1], A[0]);
            const float d1 = sub3(A[1], B[0]).dot3(e);
            const float d0 = e.dot3(sub3(A[0], B[0]));
            if (d1 < 0.0f && d0 < 0.0f) {
                A[0] = A[1];
                m_numVerticesA = 1;
                continue;
            }
            if (d1 >= 0.0f && d0 >= 0.0f) {
                m_numVerticesA = 1;
                continue;
            }
            hkVector4 eh = e;
            eh.normalize3();
            // The factors are in reverse order compared with the case of B's edge, so the vector
            // still points from B to A.
            m_separatingVector = cross(cross(sub3(A[1], B[0]), sub3(A[0], B[0])), eh);
            m_lastNumVerticesB = m_numVerticesB;
            return true;
        }
        case 13:
        case 31: {
            int next;
            pointTriangle(c == 13, next);
            if (next < 0) {
                m_lastNumVerticesB = m_numVerticesB;
                return true;
            }
            continue;
        }
        case 14: {
            // A negative result means that the vertex is inside the tetrahedron; otherwise the
            // triangle left after the drop is tested again.
            const int k = reduceTetrahedron(A[0], B, 1.0f);
            if (k < 0) {
                return false;
            }
            dropB(k);
            continue;
        }
        case 41: {
            const int k = reduceTetrahedron(B[0], A, -1.0f);
            if (k < 0) {
                return false;
            }
            dropA(k);
            continue;
        }
        case 22: {
            const hkVector4 eA = sub3(A[1], A[0]);
            const hkVector4 eB = sub3(B[1], B[0]);
            hkVector4 out[3];
            const int f = hkLineSegmentUtil::closestPointsBetweenSegments(A[0], eA, B[0], eB, out);
            // The point on A is kept because two edges do not give it directly; getClosestPoint
            // reads it later.
            m_closestPointOnA = out[0];
            m_closestDelta = out[1];
            m_closestDistanceSquared = out[2].v[0];
            // If the closest points lie at an edge's end, that edge shrinks to the end vertex and
            // the smaller pair is examined instead.
            if (f != 0) {
                if (f & hkLineSegmentUtil::FLAG_P_END) {
                    A[0] = A[1];
                    m_numVerticesA = 1;
                } else if (f & hkLineSegmentUtil::FLAG_P_START) {
                    m_numVerticesA = 1;
                }
                if (f & hkLineSegmentUtil::FLAG_Q_END) {
                    B[0] = B[1];
                    m_verticesBLocal[0] = m_verticesBLocal[1];
                    m_numVerticesB = 1;
                } else if (f & hkLineSegmentUtil::FLAG_Q_START) {
                    m_numVerticesB = 1;
                }
                continue;
            }
            hkVector4 v = cross(eA, eB);
            if (v.dot3(sub3(A[0], B[0])) < 0.0f) {
                v.setNeg4(v);
                v.v[3] = 0.0f;
            }
            m_separatingVector = v;
            m_lastNumVerticesB = m_numVerticesB;
            return true;
        }
        case 23: {
            const int r = reduceEdgeTriangle(A, nullptr, m_numVerticesA, B, m_verticesBLocal, m_numVerticesB,
                                             m_lastNumVerticesB == 2, 8);
            if (r == 1) {
                return false;
            }
            if (r == 0) {
                m_lastNumVerticesB = m_numVerticesB;
                return true;
            }
            continue;
        }
        case 32: {
            const int r = reduceEdgeTriangle(B, m_verticesBLocal, m_numVerticesB, A, nullptr, m_numVerticesA,
                                             m_lastNumVerticesB == 2, -8);
            if (r == 1) {
                return false;
            }
            if (r == 0) {
                m_lastNumVerticesB = m_numVerticesB;
                return true;
            }
            continue;
        }
        default:
            return false;
        }
    }
    return false;
}

int hkpGskSolver::findClosestFeatures(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB,
                                      const hkTransform& bInA, hkVector4& out)
{
    for (int i = 0; i < m_numVerticesB; ++i) {
        m_verticesB[i] = transformPoint(bInA, m_verticesBLocal[i]);
    }
    float eps = 1e-10f;
    // eps doubles every pass, so growth stops long before this bound; it only guards against
    // inputs that are not numbers.
    for (int pass = 1; pass <= 512; ++pass) {
        // The tolerance starts at 2e-10 and is about 1e-4 by pass 20, so ever larger progress is
        // demanded of a new vertex.
        eps *= 2.0f;
        m_blockedSide = 0;
        const int startCount = m_numVerticesA + m_numVerticesB;
        const bool settled = featureStep();
        // Any change in the count leaves a nonzero bit, a negative one included.
        m_cacheChanged |= (m_numVerticesA + m_numVerticesB) - startCount;

        const hkVector4 v = m_separatingVector;
        const float vv = v.lengthSquared3();
        // v has no unit length, so instead of dividing, the tolerance is scaled by vv. The signed
        // square also makes a negative distance count as touching.
        const bool touching =
            !settled || sq(v.dot3(sub3(m_verticesA[0], m_verticesB[0]))) <= eps * vv || vv < eps;
        if (touching) {
            // A later step has to start from the cache, which holds four ids, so a larger set is
            // cut to a triangle against one vertex.
            if (m_deferPenetration && m_numVerticesA + m_numVerticesB > 4) {
                if (m_numVerticesB < m_numVerticesA) {
                    m_numVerticesA = 3;
                    m_numVerticesB = 1;
                } else {
                    m_numVerticesA = 1;
                    m_numVerticesB = 3;
                }
            }
            if (m_deferPenetration) {
                // In this case out is not written; the caller gets only the vertices.
                return RESULT_PENETRATING;
            }
            resolvePenetration(shapeA, shapeB, bInA);
            break;
        }

        const float t = eps * vv;
        bool grown = false;
        for (int attempt = 0; attempt < 2 && !grown; ++attempt) {
            // Odd passes try A first, even ones B, and the other side gets a turn only if the
            // first does not grow. One vertex at most is added per pass.
            const bool tryA = (pass & 1) ? attempt == 0 : attempt == 1;
            if (tryA) {
                const int n = m_numVerticesA;
                if (n == m_maxVerticesA || m_blockedSide == 8 || n >= 4) {
                    continue;
                }
                hkVector4 minusV;
                minusV.setNeg4(v);
                // The candidate is written straight behind the valid vertices and joins them only
                // when the count is raised.
                hkVector4& s = m_verticesA[n];
                shapeA->getSupportingVertex(minusV, s);
                // The candidate has to reach farther towards B than the vertices already held. One
                // that is already in the set gives 0 and is refused, which ends the search.
                bool accept = sq(minusV.dot3(sub3(s, m_verticesA[0]))) > t;
                if (accept && n == 3) {
                    accept = sq(minusV.dot3(sub3(s, m_verticesA[2]))) >= t;
                }
                if (accept && n >= 2) {
                    accept = sq(minusV.dot3(sub3(s, m_verticesA[1]))) >= t;
                }
                if (accept) {
                    m_numVerticesA = n + 1;
                    m_cacheChanged = 1;
                    grown = true;
                }
            } else {
                const int n = m_numVerticesB;
                if (n == m_maxVerticesB || m_blockedSide == -8 || n >= 4) {
                    continue;
                }
                hkVector4 d;
                // B is searched in its own space, so v is rotated back; the lengths compared below
                // do not change under the rotation.
                d.setRotatedInverseDir(bInA.m_rotation, v);
                hkVector4& s = m_verticesBLocal[n];
                shapeB->getSupportingVertex(d, s);
                bool accept = sq(d.dot3(sub3(s, m_verticesBLocal[0]))) > t;
                if (accept && n == 3) {
                    accept = sq(d.dot3(sub3(s, m_verticesBLocal[2]))) >= t;
                }
                if (accept && n >= 2) {
                    accept = sq(d.dot3(sub3(s, m_verticesBLocal[1]))) >= t;
                }
                if (accept) {
                    m_verticesB[n] = transformPoint(bInA, s);
                    m_numVerticesB = n + 1;
                    m_cacheChanged = 1;
                    grown = true;
                }
            }
        }
        // Neither shape has a vertex farther along the vector, so the current features are the
        // closest ones.
        if (!grown) {
            break;
        }
    }

    hkVector4 v = m_separatingVector;
    const float vv = v.lengthSquared3();
    const float f = vv > 0.0f ? 1.0f / std::sqrt(vv) : 0.0f;
    v.mul4(f);
    out = v;
    // The vector is perpendicular to both features, so any vertex of each gives the distance. This
    // is the distance between the cores; the radii are not taken off here.
    out.v[3] = v.dot3(sub3(m_verticesA[0], m_verticesB[0]));
    // getClosestPoint depends on this unit vector with the distance in w.
    m_separatingVector = out;
    return RESULT_OK;
}

namespace {
bool sameVertex(const hkVector4& a, const hkVector4& b)
{
    // Compares the ids kept in the bits of w, not the positions.
    return (hkMath::floatBits(a.v[3]) & HK_GSK_VERTEX_ID_MASK) == (hkMath::floatBits(b.v[3]) & HK_GSK_VERTEX_ID_MASK);
}

// Drops repeated vertices of a side (same masked id): a third repeating the first or second
// goes, then a second repeating the first (the first takes the last kept vertex).
int dedupe(hkVector4* v, int n)
{
    if (n == 3 && (sameVertex(v[2], v[1]) || sameVertex(v[2], v[0]))) {
        n = 2;
    }
    if (n >= 2 && sameVertex(v[1], v[0])) {
        // Ids 5, 5, 7 become 7, 5.
        v[0] = v[n - 1];
        n -= 1;
    }
    return n;
}
} // namespace

void hkpGskSolver::reduceTriangleTriangle()
{
    if (m_numVerticesB == 3) {
        for (int i = 0; i < m_numVerticesA; ++i) {
            // The first vertex found over the other side's triangle settles it, without comparing
            // distances.
            if (checkTriangleRegion(m_verticesA[i], m_verticesB, m_verticesBLocal, false) == 14) {
                m_verticesA[0] = m_verticesA[i];
                m_numVerticesA = 1;
                return;
            }
        }
    }
    if (m_numVerticesA == 3) {
        for (int i = 0; i < m_numVerticesB; ++i) {
            if (checkTriangleRegion(m_verticesB[i], m_verticesA, nullptr, false) == 14) {
                m_verticesB[0] = m_verticesB[i];
                m_verticesBLocal[0] = m_verticesBLocal[i];
                m_numVerticesB = 1;
                return;
            }
        }
    }
    // the closest pair of edges
    const int edgesA = m_numVerticesA == 3 ? 3 : 1;
    const int edgesB = m_numVerticesB == 3 ? 3 : 1;
    float best = hkMath::HK_REAL_MAX;
    int bi = 0, bj = 0;
    for (int i = 0; i < edgesA; ++i) {
        const hkVector4& a0 = m_verticesA[i];
        const hkVector4 dA = sub3(m_verticesA[(i + 1) % m_numVerticesA], a0);
        for (int j = 0; j < edgesB; ++j) {
            const hkVector4& b0 = m_verticesB[j];
            const hkVector4 dB = sub3(m_verticesB[(j + 1) % m_numVerticesB], b0);
            hkVector4 out[3];
            hkLineSegmentUtil::closestPointsBetweenSegments(a0, dA, b0, dB, out);
            if (out[2].v[0] < best) {
                best = out[2].v[0];
                bi = i;
                bj = j;
            }
        }
    }
    if (m_numVerticesA == 3) {
        // keep edge (bi, bi + 1): the vertex at bi + 2 takes the last one's values
        const int drop = (bi + 2) % 3;
        m_verticesA[drop] = m_verticesA[2];
        m_numVerticesA = 2;
    }
    if (m_numVerticesB == 3) {
        const int drop = (bj + 2) % 3;
        m_verticesB[drop] = m_verticesB[2];
        m_verticesBLocal[drop] = m_verticesBLocal[2];
        m_numVerticesB = 2;
    }
}

void hkpGskSolver::resolvePenetration(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB,
                                      const hkTransform& bInA)
{
    hkVector4 sA[4], sB[4], sW[4];
    int count = 0;
    auto pair = [&](int ia, int ib) {
        sA[count] = m_verticesA[ia];
        sB[count] = m_verticesBLocal[ib];
        sW[count] = sub3(m_verticesA[ia], m_verticesB[ib]);
        ++count;
    };
    const int nA = m_numVerticesA, nB = m_numVerticesB;
    // Small sets pass on one starting pair. Otherwise each vertex of the larger side is paired
    // with vertex 0 of the other: counts of 3 and 2 give the pairs 0-0, 1-0, 2-0 and 0-1.
    if (nA < 3 && nB < 3) {
        pair(0, 0);
    } else if (nA >= 3) {
        for (int i = 0; i < nA && count < 4; ++i) {
            pair(i, 0);
        }
        if (nB == 2 && count < 4) {
            pair(0, 1);
        }
    } else {
        for (int i = 0; i < nB && count < 4; ++i) {
            pair(0, i);
        }
        if (nA == 2 && count < 4) {
            pair(1, 0);
        }
    }
    hkpPenetrationDepthResult r;
    const int code =
        hkpPenetrationDepth::calcPenetrationDepth(shapeA, shapeB, bInA, 0.0001f, sA, sB, sW, count, r);
    // Without three usable pairs the first pair alone has to serve as the feature.
    if (code == hkpPenetrationDepth::CODE_FALLBACK || count < 3) {
        m_verticesA[0] = sA[0];
        m_verticesBLocal[0] = sB[0];
        m_numVerticesA = 1;
        m_numVerticesB = 1;
    } else {
        for (int i = 0; i < 3; ++i) {
            m_verticesA[i] = sA[i];
            m_verticesBLocal[i] = sB[i];
        }
        // Three pairs may name the same vertex more than once, so repeats go before the counts can
        // be read as vertex, edge or triangle.
        m_numVerticesA = dedupe(m_verticesA, 3);
        m_numVerticesB = dedupe(m_verticesBLocal, 3);
    }
    // Only B's local vertices were replaced, so the copies in A's space have to be renewed before
    // they are used.
    for (int i = 0; i < m_numVerticesB; ++i) {
        m_verticesB[i] = transformPoint(bInA, m_verticesBLocal[i]);
    }
    if (m_numVerticesA + m_numVerticesB > 4) {
        reduceTriangleTriangle();
    }
    // The closest point stored for two edges dates from before the penetration and would no longer
    // belong to these edges.
    if (m_numVerticesA == 2 && m_numVerticesB == 2) {
        hkVector4 out[3];
        hkLineSegmentUtil::closestPointsBetweenSegments(m_verticesA[0], sub3(m_verticesA[1], m_verticesA[0]),
                                                        m_verticesB[0], sub3(m_verticesB[1], m_verticesB[0]), out);
        m_closestPointOnA = out[0];
        m_closestDelta = out[1];
        m_closestDistanceSquared = out[2].v[0];
    }
    // The depth solver's normal replaces the one from the features; findClosestFeatures then
    // computes the distance along it.
    m_separatingVector = r.m_normal;
    m_separatingVector.v[3] = 0.0f;
    m_cacheChanged = 1;
}

void hkpGskSolver::exportCache(hkpGskVertexCache& cache) const
{
    uint16_t a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    for (int i = 0; i < m_numVerticesA; ++i) {
        a[i] = uint16_t(hkVertexIdFromW(m_verticesA[i].v[3]));
    }
    for (int i = 0; i < m_numVerticesB; ++i) {
        b[i] = uint16_t(hkVertexIdFromW(m_verticesBLocal[i].v[3]));
    }
    // The fixed order lets the manifold recognise the same features again by comparing ids place
    // by place. The vertex limits and flags of the cache are left alone.
    orderIds(a, m_numVerticesA);
    orderIds(b, m_numVerticesB);
    int k = 0;
    for (int i = 0; i < m_numVerticesA && k < 4; ++i) {
        cache.m_vertexIds[k++] = a[i];
    }
    for (int i = 0; i < m_numVerticesB && k < 4; ++i) {
        cache.m_vertexIds[k++] = b[i];
    }
    while (k < 4) {
        cache.m_vertexIds[k++] = 0;
    }
    cache.m_numVerticesA = uint8_t(m_numVerticesA);
    cache.m_numVerticesB = uint8_t(m_numVerticesB);
}

void hkpGskSolver::getClosestPoint(hkpGskPointOutput& out) const
{
    out.m_normalAndDistance = m_separatingVector;
    out.m_distance = m_separatingVector.v[3];
    // Valid only after findClosestFeatures has stored the unit normal and distance. A lone vertex
    // of A is itself the point; from a lone vertex of B the way leads along the normal to A. The
    // radii do not enter here.
    if (m_numVerticesA == 1) {
        out.m_pointOnA = m_verticesA[0];
    } else if (m_numVerticesB == 1) {
        out.m_pointOnA.setAddMul4(m_verticesB[0], m_separatingVector, m_separatingVector.v[3]);
    } else {
        out.m_pointOnA = m_closestPointOnA;
    }
}

int hkpCalcGskClosestPoint(const hkpGskInput& input, hkpGskVertexCache& cache, hkVector4& outNormal,
                           hkVector4& outPosition)
{
    hkpGskSolver solver;
    solver.init(cache, input.m_shapeA, input.m_shapeB, 0);
    hkVector4 n;
    solver.findClosestFeatures(input.m_shapeA, input.m_shapeB, *input.m_bInA, n);
    // The cache is written before the distance test, so a pair that is too far apart also starts
    // from these features next time.
    if (solver.m_cacheChanged) {
        solver.exportCache(cache);
    }
    const float rA = input.m_shapeA->getRadius();
    const float rB = input.m_shapeB->getRadius();
    const float w = n.v[3];
    const float dist = w - rA - rB;
    outNormal.setRotatedDir(input.m_aToWorld->m_rotation, n);
    outNormal.v[3] = dist;
    // Written so that a distance that is not a number also counts as out of range. outNormal is
    // set by then, but outPosition is not.
    if (!(dist < input.m_tolerance)) {
        return 1;
    }
    hkVector4 p;
    if (solver.m_numVerticesA == 1) {
        // The result lies on B's surface: back over the core distance w, then out by B's radius.
        // With w at 0.3 and rB at 0.1 the shift is -0.2.
        p.setAddMul4(solver.m_verticesA[0], n, rB - w);
    } else if (solver.m_numVerticesB == 1) {
        // B's vertex is already on B's core, so only the radius is added.
        p.setAddMul4(solver.m_verticesB[0], n, rB);
    } else {
        p.setAddMul4(solver.m_closestPointOnA, n, rB - w);
    }
    p.v[3] = 0.0f;
    outPosition.setTransformedPos(*input.m_aToWorld, p);
    return 0;
}

void gskCalcFeatureContact(const hkVector4* A, const hkVector4* B, int numA, int numB, const hkVector4& r,
                           hkVector4& outPoint, hkVector4& outNormal)
{
    auto withW = [](const hkVector4& n, float w) {
        hkVector4 o = n;
        o.v[3] = w;
        return o;
    };
    auto triangleNormal = [&](const hkVector4* T) {
        hkVector4 n = cross(sub3(T[2], T[1]), sub3(T[0], T[2]));
        // A triangle without area keeps a zero normal instead of dividing by zero.
        if (n.lengthSquared3() > 0.0f) {
            n.normalize3();
        }
        n.v[3] = 0.0f;
        // The order of the vertices may give either direction; r decides which side is meant.
        if (n.dot3(r) < 0.0f) {
            n.setNeg4(n);
            n.v[3] = 0.0f;
        }
        return n;
    };
    const int c = numA * 10 + numB;
    switch (c) {
    case 11: {
        hkVector4 v;
        v.setSub4(A[0], B[0]);
        const float vr = v.dot3(r);
        const float vv = v.lengthSquared3();
        // When the vertices are offset almost entirely across r, or against it, their difference
        // is no useful normal and r is taken. A length of 2 with 0.001 along r gives 4 > 1, so r
        // is used.
        if (vv > 1000.0f * vr) {
            outNormal = withW(r, vr);
        } else {
            const float len = std::sqrt(vv);
            hkVector4 n;
            n.setMul4(len > 0.0f ? 1.0f / len : 0.0f, v);
            outNormal = withW(n, len);
        }
        outPoint = A[0];
        return;
    }
    case 12:
        outNormal = withW(r, r.dot3(sub3(A[0], B[0])));
        outPoint = A[0];
        return;
    case 21: {
        const float d = r.dot3(sub3(B[0], A[0]));
        outNormal = withW(r, -d);
        // The returned point has to be on A's side, so B's vertex is moved along r by the
        // distance.
        outPoint.setAddMul4(B[0], r, -d);
        return;
    }
    case 22: {
        const hkVector4 eA = sub3(A[1], A[0]), eB = sub3(B[1], B[0]);
        hkVector4 out[3];
        hkLineSegmentUtil::closestPointsBetweenSegments(A[0], eA, B[0], eB, out);
        hkVector4 n = cross(eA, eB);
        const float s = eA.lengthSquared3() + eB.lengthSquared3();
        if (0.001f * n.lengthSquared3() > s * s) {
            n.normalize3();
            if (n.dot3(r) < 0.0f) {
                n.setNeg4(n);
            }
            n.v[3] = 0.0f;
        } else {
            n = withW(r, 0.0f);
        }
        outPoint = out[0];
        outNormal = withW(n, n.dot3(sub3(A[0], B[0])));
        return;
    }
    case 13: {
        const hkVector4 n = triangleNormal(B);
        outNormal = withW(n, n.dot3(sub3(A[0], B[0])));
        outPoint = A[0];
        return;
    }
    case 31: {
        const hkVector4 n = triangleNormal(A);
        const float d = n.dot3(sub3(B[0], A[0]));
        // B's vertex is projected onto the plane of A's triangle, which gives the point on A.
        outPoint.setAddMul4(B[0], n, -d);
        outNormal = withW(n, -d);
        return;
    }
    default:
        // Other counts leave both outputs untouched.
        return;
    }
}
