/*
 * Finds how deep two convex cores overlap by growing a polytope inside the set of differences a -
 * b, held in A's frame, until the face nearest the origin can be pushed out no further. A Solver
 * first completes the caller's simplex to a tetrahedron in buildStart, then repeats nearestFace,
 * support and expand, and extract turns the last face into a normal, a point and a new simplex.
 * Numerical trouble makes solve restart from less data and then with B shifted slightly, and
 * calcPenetrationBySearch answers when the restarts run out. calcPenetrationDepthPair grows two
 * such polytopes side by side to find one direction that serves both pieces.
 */
#include "physics/agents/convex/hkpPenetrationDepthSolver.h"

#include <cmath>

#include "physics/agents/primitive/hkpCollideTriangleUtil.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBoxSupport.h"
#include "physics/collide/shape/hkpConvexShape.h"

namespace hkpPenetrationDepth {

namespace {

hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkMathSse::sub3(a, b);
}

// A unit vector perpendicular to e, built from its two largest components.
hkVector4 perpendicular(const hkVector4& e)
{
    // Dropping the smallest component keeps the result well away from zero length: (0, 3, 4) gives
    // (0, 4, -3) / 5. A zero vector falls through to the x axis.
    const float ax = std::fabs(e.v[0]), ay = std::fabs(e.v[1]), az = std::fabs(e.v[2]);
    hkVector4 p;
    if (ax <= ay && ax <= az) {
        p.set(0, e.v[2], -e.v[1], 0); // y and z are the largest
    } else if (ay <= az) {
        p.set(e.v[2], 0, -e.v[0], 0);
    } else {
        p.set(e.v[1], -e.v[0], 0, 0);
    }
    if (p.lengthSquared3() > 0.0f) {
        p.normalize3();
    } else {
        p.set(1, 0, 0, 0);
    }
    return p;
}

// The support points of both shapes stay with their difference, so weights found on a face of
// differences can be applied to A's points directly.
struct Vertex {
    hkVector4 w; // a - b in A's frame, w lane: a's (the vertex id)
    hkVector4 a; // A's support point as the shape returned it
    hkVector4 b; // B's support point in B's frame
};

// Neighbour links are mutual: across edge i, the neighbour's nbFace[nbEdge[i]] leads back here. A
// distance of HK_REAL_MAX marks a face taken off the polytope, whose slot may be used again.
struct Face {
    int v[3];
    int nbFace[3]; // the face across edge i (v[i] -> v[i + 1])
    int nbEdge[3]; // that face's edge index
    hkVector4 normal;
    float distance;
    uint32_t mark; // 0 unvisited, 1 visible, 2 not visible, 3 walked
};

// The starting tetrahedron's faces over its vertices 0..3 (a swap of two vertices turns it
// inside out, not its faces) and, for each face's edge v[e] -> v[e + 1], the face holding the
// reversed edge and that edge's index there: worked out once, when the program is built.
struct TetrahedronFaces {
    int v[4][3];
    int nbFace[4][3];
    int nbEdge[4][3];
};
constexpr TetrahedronFaces MakeTetrahedronFaces()
{
    TetrahedronFaces t{{{0, 1, 2}, {1, 3, 2}, {0, 2, 3}, {0, 3, 1}}, {}, {}};
    for (int f = 0; f < 4; ++f) {
        for (int e = 0; e < 3; ++e) {
            // Two faces with the same winding run through their common edge in opposite
            // directions, so the neighbour is the face holding b -> a. Edge 1 -> 2 of face 0 is
            // found as edge 2 of face 1, which runs 2 -> 1.
            const int a = t.v[f][e], b = t.v[f][(e + 1) % 3];
            for (int g = 0; g < 4; ++g) {
                for (int k = 0; k < 3; ++k) {
                    if (t.v[g][k] == b && t.v[g][(k + 1) % 3] == a) {
                        t.nbFace[f][e] = g;
                        t.nbEdge[f][e] = k;
                    }
                }
            }
        }
    }
    return t;
}
constexpr TetrahedronFaces kTetrahedron = MakeTetrahedronFaces();
static_assert(kTetrahedron.nbFace[0][0] == 3 && kTetrahedron.nbEdge[0][0] == 2, "edge 0->1 of face 0 is 1->0 of face 3");

// start and end follow the winding of the visible face being removed. face and edge name the
// neighbour that stays and its side of that edge.
struct HorizonEdge {
    int start, end, face, edge;
};

// A box's half extents, or null for any other shape: the solver takes a box's corners inline.
const hkVector4* boxHalfExtents(const hkpConvexShape* shape)
{
    // The pointer leads into the shape, which must outlive the solve.
    return shape->getType() == HK_SHAPE_BOX ? &static_cast<const hkpBoxShape*>(shape)->getHalfExtents() : nullptr;
}

// Works in A's frame throughout, with t taking B's points there. The simplex arrays, their count
// and the result belong to the caller and are changed in place.
struct Solver {
    hkTransform t;
    float eps;
    float eps2;
    const hkpConvexShape* A;
    const hkpConvexShape* B;
    // The shapes' half extents when they are boxes (set once for the solve), else null.
    const hkVector4* boxA = nullptr;
    const hkVector4* boxB = nullptr;
    int restarts = 0;
    hkVector4* sA;
    hkVector4* sB;
    hkVector4* sW;
    int* count;
    hkpPenetrationDepthResult* result;

    // The visibility bound and the smallest distance judged visible under it. expand resets both
    // for every new vertex.
    float visEps = 0, leastVisible = 0;
    int numVertices = 0;
    Vertex verts[MAX_VERTICES];
    int numFree = 0;
    int freeList[MAX_FACES];
    // Slots 0 to numUsed - 1 have been handed out at some time, removed faces included.
    int numUsed = 0;
    Face faces[MAX_FACES];
    int numHorizon = 0;
    HorizonEdge horizon[MAX_FACES * 3];
    // For a vertex, the horizon edge starting there, or -1. This lets expand walk the loop without
    // sorting the edges.
    int horizonFrom[MAX_VERTICES];

    void support(const hkVector4& d, Vertex& out) const
    {
        using namespace hkMathSse;
        if (boxA) {
            store(out.a, hkpBoxSupport::corner(load(*boxA), load(d)));
        } else {
            A->getSupportingVertex(d, out.a);
        }
        hkVector4 nd, dB;
        // The farthest point of a - b along d takes A's farthest point along d and B's along -d,
        // the latter asked for in B's own frame.
        nd.setNeg4(d);
        dB.setRotatedInverseDir(t.m_rotation, nd);
        if (boxB) {
            store(out.b, hkpBoxSupport::corner(load(*boxB), load(dB)));
        } else {
            B->getSupportingVertex(dB, out.b);
        }
        hkVector4 bw;
        bw.setTransformedPos(t, out.b);
        // a - b in x, y, z and a's w, made in one register and stored whole: the polytope's
        // steps read the vertex back whole at once.
        const __m128 a = load(out.a);
        store(out.w, select(xyzMask(), _mm_sub_ps(a, load(bw)), a));
    }
    // Along d and -d: the one reaching farther beyond ref along its own direction (d's on ties).
    float supportBoth(const hkVector4& d, const hkVector4& ref, Vertex& out) const
    {
        Vertex p, m;
        support(d, p);
        hkVector4 nd;
        nd.setNeg4(d);
        support(nd, m);
        // ref is a point of the current simplex, so the value returned tells how far the new
        // vertex leaves it. buildStart uses this to see whether the shape has any extent that way.
        const float sp = d.dot3(sub3(p.w, ref));
        const float sm = nd.dot3(sub3(m.w, ref));
        if (sm > sp) {
            out = m;
            return sm;
        }
        out = p;
        return sp;
    }
    // There is no bounds check: the arrays hold four vertices, and buildStart appends only while
    // it has fewer.
    void append(const Vertex& v)
    {
        sA[*count] = v.a;
        sB[*count] = v.b;
        sW[*count] = v.w;
        ++*count;
    }
    Vertex simplexVertex(int i) const { return Vertex{sW[i], sA[i], sB[i]}; }

    // -1: a tetrahedron is ready; 0: touching, result written; 3: numerical trouble.
    int buildStart()
    {
        // Records which simplex sizes this call has worked on. A degenerate simplex brought by the
        // caller is cut back and rebuilt, but one whose last vertex was just made here would come
        // out the same again, so it is reported as numerical trouble.
        bool ran[5] = {false, false, false, false, false};
        for (int guard = 0; guard < 64; ++guard) {
            const int c = *count;
            if (c == 0) {
                ran[0] = true;
                hkVector4 d(-t.m_translation.v[0], -t.m_translation.v[1], -t.m_translation.v[2], 0.0f);
                // With the two origins almost together there is no useful direction, so the y axis
                // stands in.
                if (d.lengthSquared3() <= eps2) {
                    d.set(0, 1, 0, 0);
                }
                Vertex v;
                support(d, v);
                append(v);
                // The difference vertex is at the origin, so both support points coincide and the
                // shapes touch there.
                if (v.w.lengthSquared3() <= eps2) {
                    d.normalize3();
                    result->m_normal = d;
                    result->m_pointOnA = v.a;
                    result->m_pointOnA.v[3] = 0.0f;
                    result->m_distance = v.w.length3();
                    return CODE_CONVERGED;
                }
            } else if (c == 1) {
                const bool first = !(ran[0] || ran[2] || ran[3] || ran[4]);
                ran[1] = true;
                if (sW[0].lengthSquared3() > eps2) {
                    Vertex v;
                    supportBoth(sW[0], sW[0], v);
                    // A lone vertex at the origin gives no direction to search along. If the
                    // caller brought it, the simplex is emptied and stage 0 picks a new one.
                    append(v);
                } else if (first) {
                    *count = 0;
                } else {
                    return CODE_NUMERICAL;
                }
            } else if (c == 2) {
                ran[2] = true;
                const hkVector4 e = sub3(sW[1], sW[0]);
                // The two vertices coincide and span no edge. A caller's pair is cut back to its
                // first vertex, while a pair completed here is given up.
                if (e.lengthSquared3() <= eps2) {
                    if (ran[1]) {
                        return CODE_NUMERICAL;
                    }
                    *count = 1;
                    continue;
                }
                const hkVector4 d1 = perpendicular(e);
                hkVector4 d2;
                d2.setCross(e, d1);
                d2.normalize3();
                Vertex v1, v2;
                const float r1 = supportBoth(d1, sW[0], v1);
                const float r2 = supportBoth(d2, sW[0], v2);
                // Two directions across the edge, each tried both ways, give four candidates, and
                // the farthest from the edge makes the widest triangle.
                append(r2 > r1 ? v2 : v1);
            } else if (c == 3) {
                ran[3] = true;
                hkVector4 n;
                n.setCross(sub3(sW[0], sW[1]), sub3(sW[1], sW[2]));
                if (n.lengthSquared3() == 0.0f) {
                    if (!ran[2]) {
                        *count = 2;
                        continue;
                    }
                    // The points are collinear: the shapes touch along the first edge.
                    result->m_normal = perpendicular(sub3(sW[1], sW[0]));
                    result->m_distance = 0.0f;
                    const float S = std::fabs(sW[0].v[0]) + std::fabs(sW[0].v[1]) + std::fabs(sW[0].v[2]);
                    // Just under one half for any usual S, and 0 instead of a division by zero
                    // when the first vertex is exactly the origin.
                    const float o = S / (2.0f * S + 1.1920929e-07f);
                    result->m_pointOnA.setInterpolate4(sA[0], sA[1], o);
                    result->m_pointOnA.v[3] = 0.0f;
                    return CODE_CONVERGED;
                }
                n.normalize3();
                Vertex v;
                const float reach = supportBoth(n, sW[0], v);
                // Neither side of the triangle reaches eps beyond it, so the difference is flat
                // here and no tetrahedron can be made. The depth is reported as 0.
                if (reach < eps) {
                    // The origin lies on the triangle.
                    hkVector4 dir = n;
                    hkVector4 nn;
                    nn.setNeg4(n);
                    if (nn.dot3(sub3(v.w, sW[0])) > n.dot3(sub3(v.w, sW[0]))) {
                        dir = nn;
                    }
                    dir.v[3] = 0.0f;
                    float wts[3];
                    // The weights that place the origin on the triangle of differences also give
                    // the contact when applied to A's support points.
                    hkpCollideTriangleUtil::calcTriangleBarycentric(hkVector4(0, 0, 0), sW[0], sW[1], sW[2], wts);
                    result->m_normal = dir;
                    result->m_distance = 0.0f;
                    result->m_pointOnA.setZero4();
                    for (int i = 0; i < 3; ++i) {
                        result->m_pointOnA.addMul4(wts[i], sA[i]);
                    }
                    result->m_pointOnA.v[3] = 0.0f;
                    return CODE_CONVERGED;
                }
                append(v);
            } else {
                ran[4] = true;
                hkVector4 n;
                n.setCross(sub3(sW[0], sW[1]), sub3(sW[1], sW[2]));
                const float h = n.dot3(sub3(sW[3], sW[0]));
                // h is the fourth vertex's height times the length of n, so squaring both sides
                // compares the height with eps without a root. For a length of 2 and a height of
                // 0.01 this is 0.0004 against 4 * eps2.
                if (h * h > n.lengthSquared3() * eps2) {
                    return -1;
                }
                if (ran[3]) {
                    return CODE_NUMERICAL;
                }
                *count = 3;
            }
        }
        return CODE_NUMERICAL;
    }

    // The face's outward plane: the unit normal of (q0 - q1) x (q1 - q2) and its distance from
    // the origin, on packed lanes (every lane rounded as the scalar formula), the normal stored
    // whole. False when the vertices make no plane.
    bool computePlane(Face& f) const
    {
        using namespace hkMathSse;
        const __m128 q0 = load(verts[f.v[0]].w);
        const __m128 q1 = load(verts[f.v[1]].w);
        const __m128 q2 = load(verts[f.v[2]].w);
        const __m128 raw = cross(xyz(_mm_sub_ps(q0, q1)), xyz(_mm_sub_ps(q1, q2)));
        const bool ok = dot3(raw, raw) > 0.0f;
        const __m128 n = normalized3(raw);
        store(f.normal, n);
        // Signed: positive while the origin lies on the inner side of the plane.
        f.distance = dot3(n, q0);
        return ok;
    }

    // Needs the four vertices buildStart leaves when it returns -1. Resetting the used and free
    // counts drops any polytope from an earlier attempt.
    void buildTetrahedron()
    {
        numVertices = 4;
        for (int i = 0; i < 4; ++i) {
            verts[i] = simplexVertex(i);
        }
        numUsed = 4;
        numFree = 0;
        for (int f = 0; f < 4; ++f) {
            for (int i = 0; i < 3; ++i) {
                faces[f].v[i] = kTetrahedron.v[f][i];
            }
            faces[f].mark = 0;
        }
        // Face 0's plane decides the orientation: when its normal points inwards, vertices 0 and
        // 1 change places and every plane is made from the new order (the other planes of the
        // first order would only be thrown away).
        computePlane(faces[0]);
        int first = 1;
        // The fourth vertex must lie behind face 0. A positive product puts it in front, which
        // means the winding is inside out.
        if (faces[0].normal.dot3(sub3(verts[3].w, verts[0].w)) > 0.0f) {
            const Vertex tmp = verts[0];
            verts[0] = verts[1];
            verts[1] = tmp;
            first = 0;
        }
        for (int f = first; f < 4; ++f) {
            computePlane(faces[f]);
        }
        for (int f = 0; f < 4; ++f) {
            for (int e = 0; e < 3; ++e) {
                faces[f].nbFace[e] = kTetrahedron.nbFace[f][e];
                faces[f].nbEdge[e] = kTetrahedron.nbEdge[f][e];
            }
        }
    }

    // The first of the used faces of least distance. The distance to beat stays in a register
    // (reading it back through the index of the best face so far made every step of the scan
    // wait for the one before).
    int nearestFace() const
    {
        int best = 0;
        float bestDistance = faces[0].distance;
        // Removed faces hold HK_REAL_MAX and so lose to any face still in place, without a test of
        // their own.
        for (int i = 1; i < numUsed; ++i) {
            const float d = faces[i].distance;
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    }

    // 1 visible, 2 not visible, 4 the visibility bound passed the least visible distance.
    int classify(const Face& f, const hkVector4& w)
    {
        // Height of the new vertex above the face's plane. Clearly above means the face is visible
        // and must go.
        const float s = f.normal.dot3(sub3(w, verts[f.v[0]].w));
        int c;
        if (s > visEps) {
            c = 1;
            if (s < leastVisible) {
                leastVisible = s;
            }
        } else {
            c = 2;
            if (s + 1e-7f > visEps) {
                // Keeps the bound above every height judged not visible. If a face at 1.2e-7
                // passed as visible and another at 0.5e-7 then lifts the bound to 1.5e-7, the
                // first verdict no longer holds and 4 is returned.
                visEps = s + 1e-7f;
            }
        }
        return leastVisible <= visEps ? 4 : c;
    }

    void removeFace(int fi)
    {
        // Only the distance changes. The vertices and links stay readable, and the flood still
        // uses them after the removal.
        faces[fi].distance = hkMath::HK_REAL_MAX;
        freeList[numFree++] = fi;
    }

    // Walks over the visible faces joined to fi, removing them and collecting the edges where
    // visible meets not visible. The caller must have marked fi as visible, or the walk would come
    // back to it. False leaves the polytope torn, and it has to be rebuilt.
    bool flood(int fi, const hkVector4& w, int depth)
    {
        if (depth > MAX_FACES) {
            return false;
        }
        removeFace(fi);
        for (int e = 0; e < 3; ++e) {
            const int g = faces[fi].nbFace[e];
            Face& nb = faces[g];
            // Each face is judged once per flood. A neighbour already marked visible is an inner
            // edge and needs nothing more.
            if (nb.mark == 0) {
                const int c = classify(nb, w);
                if (c == 4) {
                    return false;
                }
                nb.mark = uint32_t(c);
                if (c == 1) {
                    if (!flood(g, w, depth + 1)) {
                        return false;
                    }
                    continue;
                }
            }
            if (nb.mark == 2) {
                const int start = faces[fi].v[e];
                // In a simple loop each vertex starts one edge. A second edge from the same vertex
                // means the horizon touches itself and cannot be closed with one fan.
                if (horizonFrom[start] >= 0 || numHorizon >= MAX_FACES * 3) {
                    return false; // not a simple loop
                }
                horizonFrom[start] = numHorizon;
                horizon[numHorizon++] = HorizonEdge{start, faces[fi].v[(e + 1) % 3], g, faces[fi].nbEdge[e]};
            }
        }
        return true;
    }

    // 0 converged, 1 go on, 2 pool limit, 3 numerical trouble.
    int expand(int fi, int vi)
    {
        const hkVector4 w = verts[vi].w;
        Face& f = faces[fi];
        for (int i = 0; i < 3; ++i) {
            // The new vertex gains less than eps over the face, so the face already lies on the
            // border of the difference. Measuring from all three corners makes it enough that one
            // of them sees no gain. Nothing has been changed at this point.
            if (f.normal.dot3(sub3(w, verts[f.v[i]].w)) < eps) {
                return CODE_CONVERGED;
            }
        }
        visEps = 1e-7f;
        leastVisible = hkMath::HK_REAL_MAX;
        // The flood starts from this face, so it has to count as visible under the fresh bound.
        if (classify(f, w) != 1) {
            return CODE_NUMERICAL;
        }
        f.mark = 1;
        numHorizon = 0;
        for (int i = 0; i < numVertices; ++i) {
            horizonFrom[i] = -1;
        }
        const bool flooded = flood(fi, w, 0);
        for (int i = 0; i < numUsed; ++i) {
            if (!flooded) {
                faces[i].mark = 0;
            }
        }
        if (!flooded) {
            return CODE_NUMERICAL;
        }
        // Checked before any new face is linked in. With 3 freed slots, 2 never used and a horizon
        // of 6 edges, 5 are too few. The visible faces are already off by then, so the caller may
        // only read out an answer.
        if (numFree + (MAX_FACES - numUsed) < numHorizon) {
            return CODE_POOL_LIMIT;
        }
        int cur = 0, prevNew = -1, firstNew = -1, made = 0;
        do {
            const HorizonEdge& h = horizon[cur];
            // Freed slots go first, so numUsed rises only when the horizon needs more faces than
            // were removed.
            const int nf = numFree > 0 ? freeList[--numFree] : numUsed++;
            Face& n = faces[nf];
            n.v[0] = h.start;
            n.v[1] = h.end;
            n.v[2] = vi;
            // Edge 0 of each new face lies on the horizon, edge 1 runs to the new vertex and edge
            // 2 comes back from it. Taking start and end in the removed face's order keeps the
            // normal outward.
            n.nbFace[0] = h.face;
            n.nbEdge[0] = h.edge;
            faces[h.face].nbFace[h.edge] = nf;
            faces[h.face].nbEdge[h.edge] = 0;
            if (prevNew >= 0) {
                // Edge 1 of the previous face and edge 2 of this one are the same line seen from
                // both sides.
                faces[prevNew].nbFace[1] = nf;
                faces[prevNew].nbEdge[1] = 2;
                n.nbFace[2] = prevNew;
                n.nbEdge[2] = 1;
            } else {
                firstNew = nf;
            }
            if (!computePlane(n)) {
                return CODE_NUMERICAL;
            }
            prevNew = nf;
            ++made;
            // The next edge starts where this one ends. Coming back to edge 0 closes the loop.
            cur = horizonFrom[h.end];
            if (cur < 0) {
                return CODE_NUMERICAL; // a broken loop
            }
        } while (cur != 0 && made <= numHorizon);
        // Fewer faces than horizon edges means the edges formed more than one loop, so part of the
        // opening would stay uncovered.
        if (cur != 0 || made != numHorizon) {
            return CODE_NUMERICAL;
        }
        // The first face had no predecessor when it was made, so the fan is closed here.
        faces[prevNew].nbFace[1] = firstNew;
        faces[prevNew].nbEdge[1] = 2;
        faces[firstNew].nbFace[2] = prevNew;
        faces[firstNew].nbEdge[2] = 1;
        // flood takes 0 as not yet judged, so the marks must be cleared before the next vertex.
        for (int i = 0; i < numUsed; ++i) {
            faces[i].mark = 0;
        }
        return 1;
    }

    // Writes the answer from face fi or a neighbour. The origin's projection may fall outside the
    // nearest face, and negative weights would then place the contact off the triangle, so a short
    // walk looks for a face that contains it.
    void extract(int fi)
    {
        int cur = fi;
        int cameFrom = -1;
        float wts[3];
        // True while wts holds the weights of face cur (the walk's last face keeps them).
        bool weighed = false;
        for (int iter = 0; iter < 10; ++iter) {
            const Face& f = faces[cur];
            hkpCollideTriangleUtil::calcTriangleBarycentric(hkVector4(0, 0, 0), verts[f.v[0]].w, verts[f.v[1]].w,
                                                            verts[f.v[2]].w, wts);
            weighed = true;
            if (wts[0] >= 0.0f && wts[1] >= 0.0f && wts[2] >= 0.0f) {
                break;
            }
            // Visited faces are marked so that the walk cannot circle.
            faces[cur].mark = 3;
            int next = -1;
            for (int e = 0; e < 3; ++e) {
                const int g = f.nbFace[e];
                if (g == cameFrom) {
                    continue;
                }
                const hkVector4& qi = verts[f.v[e]].w;
                const hkVector4 edge = sub3(verts[f.v[(e + 1) % 3]].w, qi);
                hkVector4 out;
                // edge x normal points out of the triangle within its plane, so a positive test
                // means the origin lies beyond this edge.
                out.setCross(edge, f.normal);
                const float test = -out.dot3(qi);
                if (test > 1e-10f * edge.lengthSquared3()) {
                    // The walk does not enter visited or removed faces, nor one much nearer than
                    // the current face: from a distance of 0.10 a neighbour at 0.08 is refused, as
                    // it is below 0.09.
                    if (faces[g].mark != 3 && faces[g].distance != hkMath::HK_REAL_MAX &&
                        !(f.distance > 0.0f && faces[g].distance < 0.9f * f.distance)) {
                        next = g;
                    }
                    break;
                }
            }
            if (next < 0) {
                break;
            }
            cameFrom = cur;
            cur = next;
            weighed = false;
        }
        const Face& f = faces[cur];
        // Only a walk that used up its ten rounds ends on a face without weights.
        if (!weighed) {
            hkpCollideTriangleUtil::calcTriangleBarycentric(hkVector4(0, 0, 0), verts[f.v[0]].w, verts[f.v[1]].w,
                                                            verts[f.v[2]].w, wts);
        }
        result->m_pointOnA.setZero4();
        for (int i = 0; i < 3; ++i) {
            const Vertex& v = verts[f.v[i]];
            // The caller's simplex becomes the three vertices of the answering face, from which a
            // later call can start at the triangle stage.
            sA[i] = v.a;
            sB[i] = v.b;
            sW[i] = v.w;
            result->m_pointOnA.addMul4(wts[i], v.a);
        }
        result->m_pointOnA.v[3] = 0.0f;
        *count = 3;
        // The face normal points out of a - b, and the result reports the opposite direction with
        // a negative distance for overlap: a face at 0.03 gives -0.03.
        result->m_normal.setNeg4(f.normal);
        result->m_normal.v[3] = 0.0f;
        result->m_distance = -f.distance;
        for (int i = 0; i < numUsed; ++i) {
            faces[i].mark = 0;
        }
    }

    int runPolytope()
    {
        buildTetrahedron();
        for (;;) {
            const int fi = nearestFace();
            // No room for another support vertex, so the nearest face so far is the answer.
            if (numVertices == MAX_VERTICES) {
                extract(fi);
                return CODE_POOL_LIMIT;
            }
            const int vi = numVertices++;
            support(faces[fi].normal, verts[vi]);
            // Saved because expand overwrites it when it removes the face, and extract reads it
            // for the depth.
            const float distance = faces[fi].distance;
            const int code = expand(fi, vi);
            if (code == CODE_CONVERGED || code == CODE_POOL_LIMIT) {
                // A face pool too small for the new faces: the answer is still this face, which
                // the flood has already taken off the polytope.
                faces[fi].distance = distance;
                extract(fi);
                return code;
            }
            if (code == CODE_NUMERICAL) {
                return code;
            }
        }
    }

    // Repeats the whole method until it gives an answer or the restarts run out. Returning
    // CODE_NUMERICAL leaves the result for the caller to fill.
    int solve()
    {
        for (;;) {
            int code = buildStart();
            if (code == CODE_CONVERGED) {
                return code;
            }
            if (code != CODE_NUMERICAL) {
                code = runPolytope();
                if (code != CODE_NUMERICAL) {
                    return code;
                }
            }
            ++restarts;
            if (restarts >= MAX_RESTARTS) {
                return CODE_NUMERICAL;
            }
            // The first restart keeps one vertex of the old simplex. Later ones start empty and
            // move B by a tiny amount, which breaks up exact alignments. These shifts add up, and
            // the answer then belongs to the shifted position.
            if (restarts == 1) {
                *count = *count > 0 ? 1 : 0;
            } else {
                *count = 0;
                const float off = restartOffset(restarts);
                for (int i = 0; i < 4; ++i) {
                    t.m_translation.v[i] += off;
                }
            }
        }
    }
};

} // namespace

namespace {
// The direction and depth that resolve two polytopes' faces at once.
struct FacePair {
    // Stays negative while no pair of faces has been accepted.
    int f1 = -1, f2 = -1;
    hkVector4 direction;
    float lengthSquared = hkMath::HK_REAL_MAX;
};

// Looks for the shortest movement that reaches both a face plane of p1 and one of p2. The
// direction returned is a unit vector with that length in w.
FacePair bestFacePair(const Solver& p1, const Solver& p2)
{
    FacePair best;
    const float eps = 1.1920929e-07f;
    for (int i = 0; i < p1.numUsed; ++i) {
        const Face& a = p1.faces[i];
        // A movement that reaches this plane is at least as long as the plane's distance, so a
        // face farther away than the best length cannot improve on it.
        if (a.distance == hkMath::HK_REAL_MAX || a.distance * a.distance > best.lengthSquared) {
            continue;
        }
        for (int j = p2.numUsed - 1; j >= 1; --j) {
            const Face& b = p2.faces[j];
            if (b.distance == hkMath::HK_REAL_MAX || b.distance * b.distance > best.lengthSquared) {
                continue;
            }
            const float g = a.normal.dot3(b.normal);
            // Normals more than 120 degrees apart are not combined.
            if (g < -0.5f) {
                continue;
            }
            const float d1 = a.distance, d2 = b.distance;
            // Solves for w1 * n1 + w2 * n2 having the distances d1 and d2 along the two normals.
            // With g = 0.5 and both distances 1, alpha is 0.5, each weight is 0.667 and the
            // squared length 1.333.
            const float alpha = d1 - g * d2, beta = d2 - g * d1;
            float w1, w2, len2;
            if (alpha > eps && beta > eps) {
                // For parallel normals (g = 1) alpha is minus beta, so both cannot be positive and
                // this division is not reached.
                const float inv = 1.0f / (1.0f - g * g);
                w1 = alpha * inv;
                w2 = beta * inv;
                len2 = w1 * w1 + w2 * w2 + 2.0f * w1 * w2 * g;
            } else if (alpha > eps) {
                if (d2 > 0.0f) {
                    // Moving out of the first plane alone already covers the second.
                    w1 = 1.0f, w2 = 0.0f, len2 = d1 * d1;
                } else {
                    w1 = 0.5f, w2 = 0.5f, len2 = -g * g;
                }
            } else if (d1 > eps) {
                w1 = 0.0f, w2 = 1.0f, len2 = d2 * d2;
            } else {
                w1 = 0.5f, w2 = 0.5f, len2 = -g * g;
            }
            if (len2 < best.lengthSquared) {
                best.lengthSquared = len2;
                best.f1 = i;
                best.f2 = j;
                hkVector4 dir;
                dir.setMul4(w1, a.normal);
                dir.addMul4(w2, b.normal);
                dir.normalize3();
                dir.v[3] = len2 > 0.0f ? std::sqrt(len2) : 0.0f;
                best.direction = dir;
            }
        }
    }
    return best;
}
} // namespace

// Returns 0 after writing the contacts of exactly two pieces, and 1 when no common answer was
// found. Contacts are written at the pieces' own indices, so the array needs room for numPieces,
// and other entries stay untouched.
int calcPenetrationDepthPair(const hkTransform& aToWorld, const hkpConvexShape* shapeA,
                             const hkpConvexShape* const* pieces, int numPieces, const hkTransform& bInA,
                             hkContactPoint* contacts)
{
    // The solver points into the arrays beside it, so a block must stay where it was set up.
    struct Block {
        Solver s;
        hkVector4 sA[4], sB[4], sW[4];
        int count = 0;
        hkpPenetrationDepthResult result;
        int piece = -1;
        int code = 1;
    };
    static_assert(sizeof(Block) < 32 * 1024, "two blocks live on the caller's stack");
    Block blocks[2];
    int started = 0;
    int count = numPieces;
    // Pieces in order while fewer than the count have been examined; a piece answered by its
    // starting stage at once has no polytope and lowers the count.
    for (int i = 0, examined = 0; examined < count && i < numPieces && started < 2; ++i, ++examined) {
        Block& b = blocks[started];
        b.s.t = bInA;
        b.s.eps = 0.0001f;
        b.s.eps2 = 1e-8f;
        b.s.A = shapeA;
        b.s.B = pieces[i];
        b.s.boxA = boxHalfExtents(shapeA);
        b.s.boxB = boxHalfExtents(pieces[i]);
        b.s.sA = b.sA;
        b.s.sB = b.sB;
        b.s.sW = b.sW;
        b.count = 0;
        b.s.count = &b.count;
        b.s.result = &b.result;
        // A piece without a tetrahedron does not advance started, so the next piece sets up the
        // same block again.
        if (b.s.buildStart() != -1) {
            --count;
            continue;
        }
        b.s.buildTetrahedron();
        b.piece = i;
        ++started;
    }
    if (started < 2) {
        return 1;
    }
    bool goOn = true;
    FacePair pair;
    while (goOn) {
        goOn = false;
        pair = bestFacePair(blocks[0].s, blocks[1].s);
        if (pair.f1 < 0) {
            return 1;
        }
        const int chosen[2] = {pair.f1, pair.f2};
        for (int k = 0; k < 2; ++k) {
            Block& b = blocks[k];
            // A polytope out of room keeps its present faces while the other one may still grow.
            if (b.code == CODE_POOL_LIMIT || b.s.numVertices >= MAX_VERTICES) {
                continue;
            }
            const int vi = b.s.numVertices++;
            b.s.support(b.s.faces[chosen[k]].normal, b.s.verts[vi]);
            const float distance = b.s.faces[chosen[k]].distance;
            b.code = b.s.expand(chosen[k], vi);
            if (b.code == CODE_NUMERICAL) {
                return 1;
            }
            if (b.code == CODE_POOL_LIMIT) {
                // Only the pool limit needs this. On convergence expand returns before the flood,
                // with the face still in place.
                b.s.faces[chosen[k]].distance = distance;
            }
            // The loop ends when neither polytope gained a vertex in a pass.
            goOn = goOn || b.code == 1;
        }
    }
    // Chosen again because the last pass may have changed the faces the old pair referred to.
    pair = bestFacePair(blocks[0].s, blocks[1].s);
    if (pair.f1 < 0) {
        return 1;
    }
    const float depth = pair.direction.v[3];
    hkVector4 n = pair.direction;
    n.v[3] = 0.0f;
    const int chosen[2] = {pair.f1, pair.f2};
    for (int k = 0; k < 2; ++k) {
        Block& b = blocks[k];
        // Used for the point on A. The normal it writes is set aside for the direction common to
        // both pieces.
        b.s.extract(chosen[k]);
        hkContactPoint& c = contacts[b.piece];
        c.m_position.setTransformedPos(aToWorld, b.result.m_pointOnA);
        hkVector4 minusN;
        minusN.setNeg4(n);
        c.m_separatingNormal.setRotatedDir(aToWorld.m_rotation, minusN);
        // The depth was measured between cores, so both radii deepen it: 0.02 with radii of 0.05
        // each gives -0.12.
        c.m_separatingNormal.v[3] = -depth - shapeA->getRadius() - b.s.B->getRadius();
    }
    return 0;
}

float restartOffset(int restarts)
{
    // Unsigned arithmetic wraps in a defined way and the mask keeps 31 bits, so the same restart
    // number gives the same shift on every run.
    const uint32_t h = (12345u - uint32_t(restarts) * 1043968403u) & 0x7FFFFFFFu;
    const float r = float(h) * (1.0f / 2147483648.0f);
    // r lies between 0 and 1, so the shift runs from about -2e-8 to just under 0.0002.
    return (r - 0.0001f) * 0.0002f;
}

// Samples directions and keeps the one with the greatest separation, needing nothing but support
// points. It cannot fail numerically the way the polytope can, but it returns the best direction
// tried, not a proven optimum.
void calcPenetrationBySearch(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA,
                             hkVector4* simplexA, hkVector4* simplexB, hkpPenetrationDepthResult& result)
{
    float bestS = -hkMath::HK_REAL_MAX;
    hkVector4 best(1, 0, 0, 0), bestA, bestB;
    auto evaluate = [&](hkVector4 d) {
        d.normalize3();
        d.v[3] = 0.0f;
        hkVector4 nd, a, bLocal, dB, b;
        nd.setNeg4(d);
        shapeA->getSupportingVertex(nd, a);
        dB.setRotatedInverseDir(bInA.m_rotation, d);
        shapeB->getSupportingVertex(dB, bLocal);
        b.setTransformedPos(bInA, bLocal);
        // Separation along d, which points from B to A: A's nearest extent minus B's farthest. An
        // overlap of 0.1 gives -0.1, and the greatest value is the shallowest way out.
        const float s = d.dot3(sub3(a, b));
        if (s > bestS) {
            bestS = s;
            best = d;
            bestA = a;
            bestB = bLocal;
        }
    };
    const hkVector4 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const hkVector4& d : axes) {
        evaluate(d);
    }
    for (float g = 1.0f; g > 0.001f;) {
        // Together with the halving below, the tilt shrinks by 0.495 a round. That makes ten
        // rounds of four probes, 46 evaluations with the six axes.
        g *= 0.99f;
        const hkVector4 e1 = perpendicular(best);
        hkVector4 e2;
        e2.setCross(best, e1);
        e2.normalize3();
        // evaluate may replace best between the probes, so the centre is fixed here and the four
        // stay symmetric about it.
        const hkVector4 base = best;
        hkVector4 d;
        d.setAddMul4(base, e1, g);
        evaluate(d);
        d.setAddMul4(base, e1, -g);
        evaluate(d);
        d.setAddMul4(base, e2, g);
        evaluate(d);
        d.setAddMul4(base, e2, -g);
        evaluate(d);
        g *= 0.5f;
    }
    result.m_normal = best;
    result.m_normal.v[3] = bestS;
    result.m_pointOnA = bestA;
    result.m_pointOnA.v[3] = 0.0f;
    result.m_distance = bestS;
    simplexA[0] = bestA;
    simplexB[0] = bestB;
}

// The simplex is both a starting guess and an output, so its arrays must hold four vertices. The
// distance is between cores, with no radii subtracted.
int calcPenetrationDepth(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA,
                         float epsilon, hkVector4* simplexA, hkVector4* simplexB, hkVector4* simplexW,
                         int& simplexCount, hkpPenetrationDepthResult& result)
{
    hkMonitorStream::timerBegin("TtPenetration");
    static_assert(sizeof(Solver) < 32 * 1024, "the solver lives on the caller's stack");
    Solver s;
    s.t = bInA;
    s.eps = epsilon;
    s.eps2 = epsilon * epsilon;
    s.A = shapeA;
    s.B = shapeB;
    s.boxA = boxHalfExtents(shapeA);
    s.boxB = boxHalfExtents(shapeB);
    s.sA = simplexA;
    s.sB = simplexB;
    s.sW = simplexW;
    // A count outside the arrays cannot be a usable simplex and is treated as an empty one.
    if (simplexCount < 0 || simplexCount > 4) {
        simplexCount = 0;
    }
    s.count = &simplexCount;
    s.result = &result;
    int code = s.solve();
    // Callers do not see CODE_NUMERICAL: the search replaces whatever the failed attempts left in
    // the result and the code becomes CODE_FALLBACK. The simplex is then the single vertex it
    // stored.
    if (code == CODE_NUMERICAL) {
        calcPenetrationBySearch(shapeA, shapeB, bInA, simplexA, simplexB, result);
        simplexCount = 1;
        code = CODE_FALLBACK;
    }
    hkMonitorStream::timerEnd("Et");
    return code;
}

} // namespace hkpPenetrationDepth
