/*
 * Computes volume, mass, centre of mass and inertia tensor for solids, shells, triangles, point
 * sets, hulls, triangle geometries and shape trees, and rewrites the resulting tensors. Simple
 * solids are filled in from closed formulas, and cylinders and capsules go through combine as
 * placed elements. Hulls and thick triangles become triangle geometries whose volume integrals
 * give the result. A shape tree is walked recursively with its primitives gathered at unit
 * density, so the requested mass is applied once at the end. Tensors add up only about a common
 * point, which is why the parallel-axis helpers run before and after the sums.
 */
#include "physics/utilities/hkpMassAndInertiaComputer.h"

#include <emmintrin.h>

#include <cmath>
#include <vector>

#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/entity/hkpRigidBodyCinfo.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {

constexpr float kSphereVolumeFactor = 4.1887903f; // 4/3 pi
constexpr float kPi = 3.1415927f;

using Computer = hkpMassAndInertiaComputer;

// Writes a symmetric off-diagonal entry in both mirror positions.
void setSymmetric(hkMatrix3& m, int r, int c, float v)
{
    m(r, c) = v;
    m(c, r) = v;
}

void setDiagonal(hkMatrix3& m, float a, float b, float c)
{
    m.setZero();
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
}

// The rotation that turns the local z axis onto the direction from start to end; the identity
// when the direction is (anti)parallel to z or has no length.
void axisRotation(const hkVector4& start, const hkVector4& end, hkRotation& out)
{
    out.setIdentity();
    hkVector4 d;
    d.setSub4(end, start);
    d.v[3] = 0.0f;
    const float length = d.length3();
    // Negated so that a NaN length also leaves the identity, as a zero length does.
    if (!(length > 0.0f)) {
        return;
    }
    hkVector4 n;
    n.setMul4(1.0f / length, d);
    const hkVector4 z(0, 0, 1, 0);
    const float c = n.dot3(z);
    // Near the z axis the cross product below is too short to normalise. The identity serves the
    // antiparallel case too, because the cylinder and the capsule that use this rotation look the
    // same with their ends swapped.
    if (!(std::fabs(c) < 0.99999f)) {
        return;
    }
    hkVector4 axis;
    axis.setCross(z, n);
    axis.normalize3();
    hkQuaternion q;
    // For a segment along +x, n is (1, 0, 0), c is 0 and z cross n is +y, so the rotation is 90
    // degrees about y, which carries z onto x.
    q.setAxisAngle(axis, std::acos(c));
    out.set(q);
}

float segmentLength(const hkVector4& start, const hkVector4& end)
{
    hkVector4 d;
    d.setSub4(end, start);
    return d.length3();
}

// Inertia of a solid cylinder of length L and radius r along z, about its centre.
void cylinderInertia(float mass, float length, float radius, hkMatrix3& out)
{
    // With mass 12, length 2 and radius 2, side is 12 * (4/12 + 4/4) = 16 and the entry about the
    // axis is 12 * 4 / 2 = 24.
    const float side = mass * (length * length / 12.0f + radius * radius / 4.0f);
    setDiagonal(out, side, side, mass * radius * radius / 2.0f);
}

// Mirtich's divergence-theorem integrals of a closed polyhedron: T0 (volume), T1 (first
// moments), T2 (second moments x^2, y^2, z^2) and TP (products xy, yz, zx).
struct VolumeIntegrals {
    // While triangles are being added, T1, T2 and TP hold undivided sums; integrateGeometry
    // divides them once at its end. T0 needs no division.
    float T0 = 0.0f;
    float T1[3] = {0, 0, 0};
    float T2[3] = {0, 0, 0};
    float TP[3] = {0, 0, 0};
};

// Four triangles' coordinates, one triangle a lane.
struct FourPoints {
    __m128 x, y, z;
};

// Takes a where the mask lane is all ones and b where it is all zeros. The masks come from packed
// comparisons, which yield just these two patterns.
inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The integrals of four triangles (corners p[0], p[1], p[2]) added to out in lane order, of the
// lanes set in `lanes` whose triangle has an area. Every lane takes the operations one triangle
// takes alone in the same order (a packed SSE operation rounds each lane as its scalar form
// does), so the sums are those of integrating the triangles one by one.
void integrateFour(const FourPoints* p, int lanes, VolumeIntegrals& out)
{
    // The corner order sets the direction of the normal: corners counterclockwise seen from
    // outside make it point outward and the volume positive. Arithmetic operators on __m128, here
    // and below, rely on the GCC and Clang vector extensions.
    const __m128 e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y, e1z = p[1].z - p[0].z;
    const __m128 e2x = p[2].x - p[0].x, e2y = p[2].y - p[0].y, e2z = p[2].z - p[0].z;
    __m128 nx = e1y * e2z - e1z * e2y;
    __m128 ny = e1z * e2x - e1x * e2z;
    __m128 nz = e1x * e2y - e1y * e2x;
    const __m128 len = _mm_sqrt_ps(nx * nx + ny * ny + nz * nz);
    // A triangle with no area has no normal to divide by. Its lane is only masked out here; the
    // arithmetic below still runs on it and may give infinities or NaN, which the final loop never
    // reads.
    lanes &= _mm_movemask_ps(_mm_cmpneq_ps(len, _mm_setzero_ps()));
    if (lanes == 0) {
        return;
    }
    const __m128 inv = _mm_set1_ps(1.0f) / len;
    nx = inv * nx;
    ny = inv * ny;
    nz = inv * nz;
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 ax = _mm_andnot_ps(sign, nx), ay = _mm_andnot_ps(sign, ny), az = _mm_andnot_ps(sign, nz);
    // C: the normal's largest axis (x only when strictly above both others), A and B the next two
    const __m128 c0 = _mm_and_ps(_mm_cmpgt_ps(ax, ay), _mm_cmpgt_ps(ax, az));
    // On a tie the later axis wins: for |n| = (0.6, 0.6, 0.53) x is not strictly above y, so C is
    // y, A is z and B is x. The choice must match the one made per lane in the final loop.
    const __m128 c1 = _mm_andnot_ps(c0, _mm_cmpgt_ps(ay, az));
    // A, B and C follow each other cyclically (x, y, z), (y, z, x) or (z, x, y). A swapped pair
    // would mirror the projection and flip the signs of the integrals.
    const auto pickA = [&](__m128 x, __m128 y, __m128 z) { return select(c0, y, select(c1, z, x)); };
    const auto pickB = [&](__m128 x, __m128 y, __m128 z) { return select(c0, z, select(c1, x, y)); };
    // The face lies in the plane n.x + w = 0, so w is minus the dot product of the normal with any
    // corner; the xor flips the sign bit of each lane.
    const __m128 w = _mm_xor_ps(sign, nx * p[0].x + ny * p[0].y + nz * p[0].z);

    // Projection integrals over the face's outline in the (A, B) plane.
    const __m128 zero = _mm_setzero_ps();
    // Green's theorem turns each area integral into a sum over the three edges. P1 is the signed
    // projected area, and the letters name the integrand: Paab integrates a*a*b. For the corners
    // (0,0), (1,0), (0,1) only the second edge contributes: P1 = 1/2 and Pa = 1/6.
    __m128 P1 = zero, Pa = zero, Pb = zero, Paa = zero, Pab = zero, Pbb = zero, Paaa = zero, Paab = zero,
           Pabb = zero, Pbbb = zero;
    for (int i = 0; i < 3; ++i) {
        const FourPoints& q0 = p[i];
        // The modulo closes the outline, joining the last corner to the first.
        const FourPoints& q1 = p[(i + 1) % 3];
        const __m128 a0 = pickA(q0.x, q0.y, q0.z), b0 = pickB(q0.x, q0.y, q0.z);
        const __m128 a1 = pickA(q1.x, q1.y, q1.z), b1 = pickB(q1.x, q1.y, q1.z);
        const __m128 da = a1 - a0, db = b1 - b0;
        const __m128 a0_2 = a0 * a0, a0_3 = a0_2 * a0, a0_4 = a0_3 * a0;
        const __m128 b0_2 = b0 * b0, b0_3 = b0_2 * b0, b0_4 = b0_3 * b0;
        const __m128 a1_2 = a1 * a1, a1_3 = a1_2 * a1;
        const __m128 b1_2 = b1 * b1, b1_3 = b1_2 * b1;
        const __m128 C1 = a1 + a0;
        const __m128 Ca = a1 * C1 + a0_2;
        const __m128 Caa = a1 * Ca + a0_3;
        const __m128 Caaa = a1 * Caa + a0_4;
        const __m128 Cb = b1 * (b1 + b0) + b0_2;
        const __m128 Cbb = b1 * Cb + b0_3;
        const __m128 Cbbb = b1 * Cbb + b0_4;
        const __m128 Cab = 3.0f * a1_2 + 2.0f * a1 * a0 + a0_2;
        const __m128 Kab = a1_2 + 2.0f * a1 * a0 + 3.0f * a0_2;
        const __m128 Caab = a0 * Cab + 4.0f * a1_3;
        const __m128 Kaab = a1 * Kab + 4.0f * a0_3;
        const __m128 Cabb = 4.0f * b1_3 + 3.0f * b1_2 * b0 + 2.0f * b1 * b0_2 + b0_3;
        const __m128 Kabb = b1_3 + 2.0f * b1_2 * b0 + 3.0f * b1 * b0_2 + 4.0f * b0_3;
        P1 += db * C1;
        Pa += db * Ca;
        Paa += db * Caa;
        Paaa += db * Caaa;
        Pb += da * Cb;
        Pbb += da * Cbb;
        Pbbb += da * Cbbb;
        Pab += db * (b1 * Cab + b0 * Kab);
        Paab += db * (b1 * Caab + b0 * Kaab);
        Pabb += da * (a1 * Cabb + a0 * Kabb);
    }
    // The constant divisors are left out of the edge terms and applied here once, after the sums
    // over all three edges.
    P1 /= 2.0f;
    Pa /= 6.0f;
    Paa /= 12.0f;
    Paaa /= 20.0f;
    // The integrals summed over da instead of db take a negative divisor, because Green's theorem
    // gives the two forms opposite signs.
    Pb /= -6.0f;
    Pbb /= -12.0f;
    Pbbb /= -20.0f;
    Pab /= 24.0f;
    Paab /= 60.0f;
    Pabb /= -60.0f;

    // Face integrals.
    const __m128 nA = pickA(nx, ny, nz), nB = pickB(nx, ny, nz);
    const __m128 nC = select(c0, nx, select(c1, ny, nz));
    // nC is the largest component of a unit normal, so its size is at least 1/sqrt(3), about
    // 0.577. That keeps k1 below about 1.74 in every lane that counts; projecting along another
    // axis could divide by zero.
    const __m128 k1 = _mm_set1_ps(1.0f) / nC, k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
    const __m128 Fa = k1 * Pa;
    const __m128 Fb = k1 * Pb;
    // On the plane c = -(nA*a + nB*b + w) / nC, so integrals containing c are expanded into
    // integrals of a and b. Each power of c brings another factor 1/nC and another change of sign,
    // which is why Fc and Fccc are negative and Fcc is positive.
    const __m128 Fc = -k2 * (nA * Pa + nB * Pb + w * P1);
    const __m128 Faa = k1 * Paa;
    const __m128 Fbb = k1 * Pbb;
    const __m128 Fcc =
        k3 * (nA * nA * Paa + 2.0f * nA * nB * Pab + nB * nB * Pbb + w * (2.0f * (nA * Pa + nB * Pb) + w * P1));
    const __m128 Faaa = k1 * Paaa;
    const __m128 Fbbb = k1 * Pbbb;
    const __m128 Fccc = -k4 * (nA * nA * nA * Paaa + 3.0f * nA * nA * nB * Paab + 3.0f * nA * nB * nB * Pabb +
                               nB * nB * nB * Pbbb + 3.0f * w * (nA * nA * Paa + 2.0f * nA * nB * Pab + nB * nB * Pbb) +
                               w * w * (3.0f * (nA * Pa + nB * Pb) + w * P1));
    const __m128 Faab = k1 * Paab;
    const __m128 Fbbc = -k2 * (nA * Pabb + nB * Pbbb + w * Pbb);
    const __m128 Fcca =
        k3 * (nA * nA * Paaa + 2.0f * nA * nB * Paab + nB * nB * Pabb + w * (2.0f * (nA * Paa + nB * Pab) + w * Pa));

    // Volume integrals: the terms of every lane, then the sums in lane order.
    alignas(16) float terms[10][4];
    // The volume is the surface integral of x times nx, so this picks whichever face integral
    // belongs to the x axis: Fc when C is x, Fb when C is y, Fa when C is z.
    _mm_store_ps(terms[0], nx * select(c0, Fc, select(c1, Fb, Fa)));
    _mm_store_ps(terms[1], nA * Faa);
    _mm_store_ps(terms[2], nB * Fbb);
    _mm_store_ps(terms[3], nC * Fcc);
    _mm_store_ps(terms[4], nA * Faaa);
    _mm_store_ps(terms[5], nB * Fbbb);
    _mm_store_ps(terms[6], nC * Fccc);
    _mm_store_ps(terms[7], nA * Faab);
    _mm_store_ps(terms[8], nB * Fbbc);
    _mm_store_ps(terms[9], nC * Fcca);
    const int isC0 = _mm_movemask_ps(c0), isC1 = _mm_movemask_ps(c1);
    // Float addition depends on the order, so the lanes are added one after another rather than
    // summed across the register first.
    for (int j = 0; j < 4; ++j) {
        if (!(lanes >> j & 1)) {
            continue;
        }
        // Maps the lane's A, B and C back to x, y and z, giving the same axes as pickA and pickB.
        // With C = 1, A is 2 and B is 0.
        const int C = isC0 >> j & 1 ? 0 : isC1 >> j & 1 ? 1 : 2;
        const int A = (C + 1) % 3;
        const int B = (A + 1) % 3;
        out.T0 += terms[0][j];
        out.T1[A] += terms[1][j];
        out.T1[B] += terms[2][j];
        out.T1[C] += terms[3][j];
        out.T2[A] += terms[4][j];
        out.T2[B] += terms[5][j];
        out.T2[C] += terms[6][j];
        // Slot A of TP holds the product of axis A with the axis after it, so slots 0, 1 and 2 are
        // xy, yz and zx whichever axis was projected out.
        out.TP[A] += terms[7][j];
        out.TP[B] += terms[8][j];
        out.TP[C] += terms[9][j];
    }
}

bool triangleInRange(const hkTriangleGeometry::Triangle& t, int numVertices)
{
    // The unsigned comparison rejects negative indices as well: -1 becomes 4294967295, which is
    // not below any vertex count.
    return unsigned(t.m_a) < unsigned(numVertices) && unsigned(t.m_b) < unsigned(numVertices) &&
           unsigned(t.m_c) < unsigned(numVertices);
}

// The triangles with their indices in range, four at a time in their order.
void integrateGeometry(const hkTriangleGeometry& g, const hkVector4& offset, VolumeIntegrals& out)
{
    const int nv = g.m_vertices.getSize();
    alignas(16) float corners[3][3][4] = {}; // corner, axis, lane
    int lane = 0;
    // Hands the filled lanes to integrateFour and starts a new batch. The corners array is not
    // cleared, so in a short last batch the remaining lanes hold old values that the mask must
    // exclude.
    const auto flush = [&]() {
        FourPoints p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = {_mm_load_ps(corners[k][0]), _mm_load_ps(corners[k][1]), _mm_load_ps(corners[k][2])};
        }
        // Sets one bit for each filled lane: three triangles give (1 << 3) - 1 = 7, a full batch
        // gives 15.
        integrateFour(p, (1 << lane) - 1, out);
        lane = 0;
    };
    for (int i = 0; i < g.m_triangles.getSize(); ++i) {
        const hkTriangleGeometry::Triangle& t = g.m_triangles[i];
        if (!triangleInRange(t, nv)) {
            continue;
        }
        const int index[3] = {t.m_a, t.m_b, t.m_c};
        for (int k = 0; k < 3; ++k) {
            const hkVector4& v = g.m_vertices[index[k]];
            for (int a = 0; a < 3; ++a) {
                // Integrating about a nearby point instead of a distant origin keeps the
                // coordinates small, so the higher powers lose less precision.
                corners[k][a][lane] = v.v[a] + offset.v[a];
            }
        }
        if (++lane == 4) {
            flush();
        }
    }
    // The triangles left over when their number is not a multiple of four.
    if (lane != 0) {
        flush();
    }
    // The divergence theorem integrates x*x/2 to get x and x*x*x/3 to get x*x; the face sums left
    // these factors out. Dividing makes the integrals final, so this must follow the last flush.
    out.T1[0] /= 2.0f;
    out.T1[1] /= 2.0f;
    out.T1[2] /= 2.0f;
    out.T2[0] /= 3.0f;
    out.T2[1] /= 3.0f;
    out.T2[2] /= 3.0f;
    out.TP[0] /= 2.0f;
    out.TP[1] /= 2.0f;
    out.TP[2] /= 2.0f;
}

// geometryVolume with the strictness of its two variants.
hkResult geometryVolumeImpl(const hkTriangleGeometry& g, float mass, bool strict, hkpMassAndInertia& out)
{
    // The strict variant refuses a mass that is not positive; the lenient one goes on with mass 1
    // and reports that mass in its result.
    if (strict && !(mass > 0.0f)) {
        return HK_FAILURE;
    }
    hkVector4 mid, extents;
    Computer::aabbOfPoints(g.m_vertices.begin(), g.m_vertices.getSize(), mid, extents);
    const float m = mass > 0.0f ? mass : 1.0f;
    // The reference box takes the full extents as its half extents.
    hkpMassAndInertia box;
    Computer::boxVolume(extents, m, box);
    box.m_centerOfMass = mid;

    hkVector4 offset;
    offset.setNeg4(mid);
    VolumeIntegrals in;
    integrateGeometry(g, offset, in);
    // Zero, negative and NaN volumes all end here, among them those of a flat or empty geometry or
    // one wound inward. The strict variant fails with out untouched; the lenient one answers with
    // the reference box centred on the points.
    if (!(in.T0 > 0.0f)) {
        if (strict) {
            return HK_FAILURE;
        }
        out = box;
        return HK_SUCCESS;
    }
    hkpMassAndInertia r;
    r.m_volume = in.T0;
    r.m_mass = m;
    // The integrals describe a body of density 1, so multiplying by mass over volume gives the
    // tensor of the wanted mass.
    const float rho = m / in.T0;
    r.m_centerOfMass.set(in.T1[0] / in.T0, in.T1[1] / in.T0, in.T1[2] / in.T0, 0.0f);
    hkMatrix3& I = r.m_inertiaTensor;
    // The moment about x is the integral of y*y + z*z, and likewise for the others. The products
    // enter the tensor with a negative sign.
    I(0, 0) = rho * (in.T2[1] + in.T2[2]);
    I(1, 1) = rho * (in.T2[2] + in.T2[0]);
    I(2, 2) = rho * (in.T2[0] + in.T2[1]);
    setSymmetric(I, 0, 1, -rho * in.TP[0]);
    setSymmetric(I, 1, 2, -rho * in.TP[1]);
    setSymmetric(I, 2, 0, -rho * in.TP[2]);
    // The integrals were taken about mid, so the centre must still be relative to mid for this
    // shift. Adding mid first would subtract the wrong parallel-axis term.
    Computer::shiftInertiaToCenter(r.m_centerOfMass, m, I);
    r.m_centerOfMass.add4(mid);
    // The floor keeps a nearly flat geometry from spinning freely about an axis. It is a tenth of
    // the inertia of the geometry's own bounding box. The reference box above takes the full
    // extents as half extents, eight times that inertia; flooring at a tenth of it would raise any
    // solid less box-like than 0.8 of its bounding box (an octahedron, a tetrahedron, a hull
    // sphere) to that floor and give it the wrong inertia.
    hkVector4 halfExtents;
    halfExtents.setMul4(0.5f, extents);
    hkpMassAndInertia bounds;
    Computer::boxVolume(halfExtents, m, bounds);
    for (int i = 0; i < 3; ++i) {
        // For a cube of side 1 and mass 6 the bounds' inertia is 6/3 * (0.25 + 0.25) = 1, so the
        // floor is 0.1, well below the cube's own inertia of 1.
        const float floor = 0.1f * bounds.m_inertiaTensor(i, i);
        if (I(i, i) < floor) {
            I(i, i) = floor;
            r.m_centerOfMass.v[i] = mid.v[i];
            for (int j = 0; j < 3; ++j) {
                if (j != i && I(i, j) < 0.0f) {
                    setSymmetric(I, i, j, 0.0f);
                }
            }
        }
    }
    out = r;
    return HK_SUCCESS;
}

// Gathers three floats per point from a stream with any byte stride into vectors with w = 0. The
// count must not be negative, since it is cast to size_t for the resize; the callers check it
// first.
void copyPoints(const float* points, int strideBytes, int count, std::vector<hkVector4>& out)
{
    out.resize(size_t(count));
    const char* p = reinterpret_cast<const char*>(points);
    for (int i = 0; i < count; ++i) {
        // Widening the index before the multiplication keeps the byte offset of a long stream from
        // overflowing an int.
        const float* f = reinterpret_cast<const float*>(p + ptrdiff_t(i) * strideBytes);
        out[size_t(i)].set(f[0], f[1], f[2], 0.0f);
    }
}

// Shape trees deeper than this add nothing below it: a tree is never this deep, and a loaded
// shape that refers back to itself must not run the walk out of stack.
constexpr int kMaxShapeDepth = 64;

// Sums up the primitives of a shape tree. Each one joins with a mass equal to its volume, so the
// final mass can be spread by volume over the whole tree. Overlapping parts are not detected:
// space covered twice counts twice.
struct ShapeWalk {
    hkpMassAndInertia accumulator;

    // A primitive computed for mass 1 joins the accumulator at unit density, placed by t.
    void add(const hkpMassAndInertia& primitive, hkResult result, const hkTransform& t)
    {
        // Failed primitives, such as a sphere of radius 0, and those without volume are left out
        // without stopping the walk.
        if (result != HK_SUCCESS || primitive.m_volume == 0.0f) {
            return;
        }
        hkpMassAndInertiaElement elements[2];
        elements[0].m_properties = accumulator;
        elements[1].m_properties = primitive;
        // The primitive has mass 1, so scaling by its volume gives it density 1. A primitive of
        // volume 3 enters with mass 3 and three times its tensor.
        Computer::scale(elements[1].m_properties, primitive.m_volume);
        elements[1].m_transform = t;
        hkpMassAndInertia combined;
        // The accumulator is replaced only on success, so a refused combination keeps what was
        // gathered before.
        if (Computer::combine(elements, 2, combined) == HK_SUCCESS) {
            accumulator = combined;
        }
    }

    void walkChildren(const hkpShape* shape, const hkTransform& t, int depth)
    {
        const hkpShapeContainer* container = shape->getContainer();
        if (container == nullptr) {
            return;
        }
        // The container may place a child in this buffer, so each child is walked to its end
        // before the next key is fetched. Every nested container has a buffer in its own stack
        // frame, which makes the depth limit matter for stack use.
        alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
        for (hkpShapeKey key = container->getFirstKey(); key != HK_INVALID_SHAPE_KEY;
             key = container->getNextKey(key)) {
            const hkpShape* child = container->getChildShape(key, buffer);
            if (child != nullptr) {
                walk(child, t, depth + 1);
            }
        }
    }

    // Dispatches on the shape's type: primitives are added at t, containers pass t on unchanged,
    // and transforming wrappers compose t with their own placement. Depth grows by one for every
    // wrapper or container, and types without a case contribute nothing.
    void walk(const hkpShape* shape, const hkTransform& t, int depth)
    {
        if (shape == nullptr || depth > kMaxShapeDepth) {
            return;
        }
        hkpMassAndInertia r;
        switch (shape->getType()) {
        case HK_SHAPE_SPHERE:
            // The first parameter of add is a reference to r, so it sees the values that the call
            // in the second argument writes, whatever the order of evaluation.
            add(r, Computer::sphereVolume(static_cast<const hkpSphereShape*>(shape)->getRadius(), 1.0f, r), t);
            break;
        case HK_SHAPE_CYLINDER: {
            const auto* c = static_cast<const hkpCylinderShape*>(shape);
            add(r, Computer::cylinderVolume(c->m_vertexA, c->m_vertexB, c->getCylRadius(), 1.0f, r), t);
            break;
        }
        case HK_SHAPE_TRIANGLE: {
            const auto* tri = static_cast<const hkpTriangleShape*>(shape);
            // The shape's radius serves as the thickness. A triangle of radius 0 therefore has
            // volume 0, and add drops it.
            add(r, Computer::triangleSurface(tri->m_vertexA, tri->m_vertexB, tri->m_vertexC, 1.0f, tri->getRadius(), r),
                t);
            break;
        }
        case HK_SHAPE_BOX:
            add(r, Computer::boxVolume(static_cast<const hkpBoxShape*>(shape)->getHalfExtents(), 1.0f, r), t);
            break;
        case HK_SHAPE_CAPSULE: {
            const auto* c = static_cast<const hkpCapsuleShape*>(shape);
            add(r, Computer::capsuleVolume(c->m_vertexA, c->m_vertexB, c->getRadius(), 1.0f, r), t);
            break;
        }
        case HK_SHAPE_CONVEX_VERTICES: {
            hkArray<hkVector4> vertices;
            static_cast<const hkpConvexVerticesShape*>(shape)->getOriginalVertices(vertices);
            if (vertices.getSize() > 0) {
                add(r, Computer::hullVolume(&vertices[0].v[0], int(sizeof(hkVector4)), vertices.getSize(), 1.0f, r),
                    t);
            }
            break;
        }
        case HK_SHAPE_COLLECTION:
        case HK_SHAPE_BV_TREE:
        case HK_SHAPE_LIST:
        case HK_SHAPE_MOPP:
        case HK_SHAPE_EXTENDED_MESH:
        case HK_SHAPE_CONVEX_LIST:
        case HK_SHAPE_TRIANGLE_COLLECTION:
            walkChildren(shape, t, depth);
            break;
        case HK_SHAPE_CONVEX_TRANSLATE: {
            const auto* s = static_cast<const hkpConvexTranslateShape*>(shape);
            hkTransform local;
            local.m_rotation.setIdentity();
            local.m_translation = s->getTranslation();
            hkTransform child;
            // The parent's transform stands on the left, so the child's placement is applied first
            // and the parent's second. Reversing the operands would misplace children under a
            // rotated parent.
            child.setMul(t, local);
            walk(s->getChildShape(), child, depth + 1);
            break;
        }
        case HK_SHAPE_CONVEX_TRANSFORM: {
            const auto* s = static_cast<const hkpConvexTransformShape*>(shape);
            hkTransform child;
            child.setMul(t, s->getTransform());
            walk(s->getChildShape(), child, depth + 1);
            break;
        }
        case HK_SHAPE_TRANSFORM: {
            const auto* s = static_cast<const hkpTransformShape*>(shape);
            hkTransform child;
            child.setMul(t, s->getTransform());
            walk(s->getChildShape(), child, depth + 1);
            break;
        }
        case HK_SHAPE_BV:
            walk(static_cast<const hkpBvShape*>(shape)->getChildShape(), t, depth + 1);
            break;
        case HK_SHAPE_MULTI_SPHERE: {
            const auto* s = static_cast<const hkpMultiSphereShape*>(shape);
            const int n = s->getNumSpheres();
            // The second bound keeps the loop within the sphere limit even if the stored count is
            // larger.
            for (int i = 0; i < n && i < hkpMultiSphereShape::MAX_SPHERES; ++i) {
                const hkVector4& sphere = s->getSpheres()[i];
                hkTransform at;
                at.m_rotation = t.m_rotation;
                hkVector4 centre(sphere.v[0], sphere.v[1], sphere.v[2], 0.0f);
                // Each sphere holds its centre in x, y, z and its radius in w, so the centre is
                // copied with w = 0 before it is carried into the root's frame. The rotation does
                // not matter to a sphere's own tensor.
                at.m_translation.setTransformedPos(t, centre);
                hkpMassAndInertia one;
                add(one, Computer::sphereVolume(sphere.v[3], 1.0f, one), at);
            }
            break;
        }
        default:
            break;
        }
    }
};

// Off-diagonal and diagonal parallel-axis term m (|d|^2 E - d d^T), added with sign.
void addParallelAxis(const hkVector4& d, float mass, float sign, hkMatrix3& I)
{
    // For d = (1, 2, 3), mass 2 and sign +1, the first diagonal entry grows by 2 * (4 + 9) = 26
    // and the xy entry drops by 2 * 1 * 2 = 4. Just one entry of each mirrored pair is read and
    // then written to both, so the tensor must come in symmetric.
    const float x = d.v[0], y = d.v[1], z = d.v[2];
    I(0, 0) += sign * mass * (y * y + z * z);
    I(1, 1) += sign * mass * (x * x + z * z);
    I(2, 2) += sign * mass * (x * x + y * y);
    setSymmetric(I, 0, 1, I(0, 1) - sign * mass * x * y);
    setSymmetric(I, 1, 2, I(1, 2) - sign * mass * y * z);
    setSymmetric(I, 2, 0, I(2, 0) - sign * mass * z * x);
}

float largestDiagonal(const hkMatrix3& I)
{
    float m = I(0, 0);
    m = I(1, 1) > m ? I(1, 1) : m;
    m = I(2, 2) > m ? I(2, 2) : m;
    return m;
}

} // namespace

// ---- records --------------------------------------------------------------------------------

void hkpMassAndInertia::scaleToMass(float newMass)
{
    // The tensor is scaled by the ratio to the old mass, so it must be updated before m_mass, and
    // the old mass must not be zero.
    m_inertiaTensor.mul(newMass / m_mass);
    m_mass = newMass;
}

void hkpMassAndInertia::scaleToDensity(float density)
{
    // A record whose volume is 0 ends with mass 0 and a zero tensor, and cannot be rescaled to
    // another mass afterwards.
    scaleToMass(m_volume * density);
}

// ---- solids ---------------------------------------------------------------------------------

hkResult hkpMassAndInertiaComputer::sphereVolume(float radius, float mass, hkpMassAndInertia& out)
{
    // The negated comparisons also refuse NaN. As in the other solids, a failure returns before
    // out is written.
    if (!(mass > 0.0f) || !(radius > 0.0f)) {
        return HK_FAILURE;
    }
    out.m_volume = kSphereVolumeFactor * radius * radius * radius;
    out.m_mass = mass;
    out.m_centerOfMass.setZero4();
    const float i = 0.4f * mass * radius * radius;
    setDiagonal(out.m_inertiaTensor, i, i, i);
    return HK_SUCCESS;
}

// Takes half extents: for (1, 2, 3) and mass 3, k is 1, the diagonal is (13, 10, 5) and the volume
// is 48. Extents of 0 are accepted and give volume 0, so a flat box still has inertia about its
// middle.
hkResult hkpMassAndInertiaComputer::boxVolume(const hkVector4& h, float mass, hkpMassAndInertia& out)
{
    if (!(mass > 0.0f)) {
        return HK_FAILURE;
    }
    const float a = h.v[0], b = h.v[1], c = h.v[2];
    const float k = mass * 0.33333334f;
    setDiagonal(out.m_inertiaTensor, k * (b * b + c * c), k * (a * a + c * c), k * (a * a + b * b));
    out.m_volume = 8.0f * a * b * c;
    out.m_mass = mass;
    out.m_centerOfMass.setZero4();
    return HK_SUCCESS;
}

// Changes the mass and tensor together but keeps the volume, so the density changes by the factor.
void hkpMassAndInertiaComputer::scale(hkpMassAndInertia& p, float factor)
{
    p.m_mass *= factor;
    p.m_inertiaTensor.mul(factor);
}

namespace {
// outer minus inner, rescaled from unit density to the shell's mass.
void subtractShell(hkpMassAndInertia& outer, const hkpMassAndInertia& inner, float mass, float vo, float vi,
                   hkpMassAndInertia& out)
{
    // Inner and outer must have the same density and centre, because their tensors are subtracted
    // directly. Both shell functions ensure this by giving each solid a mass equal to its volume.
    hkpMassAndInertia r;
    r.m_volume = outer.m_volume - inner.m_volume;
    r.m_mass = outer.m_mass - inner.m_mass;
    r.m_inertiaTensor = outer.m_inertiaTensor;
    r.m_inertiaTensor.sub(inner.m_inertiaTensor);
    // After the subtraction the mass is vo - vi, so this factor brings it to the wanted mass. The
    // volume stays that of the material alone.
    hkpMassAndInertiaComputer::scale(r, mass / (vo - vi));
    out = r;
}
} // namespace

hkResult hkpMassAndInertiaComputer::sphereShell(float radius, float mass, float thickness, hkpMassAndInertia& out)
{
    // The wall must be thinner than the radius; otherwise the inner sphere would have no positive
    // radius and there would be nothing to subtract.
    if (!(mass > 0.0f) || !(thickness < radius) || !(thickness > 0.0f)) {
        return HK_FAILURE;
    }
    const float ri = radius - thickness;
    const float vo = kSphereVolumeFactor * radius * radius * radius;
    const float vi = kSphereVolumeFactor * ri * ri * ri;
    hkpMassAndInertia outer, inner;
    sphereVolume(radius, vo, outer);
    sphereVolume(ri, vi, inner);
    subtractShell(outer, inner, mass, vo, vi, out);
    return HK_SUCCESS;
}

hkResult hkpMassAndInertiaComputer::boxShell(const hkVector4& h, float mass, float thickness, hkpMassAndInertia& out)
{
    // The wall is taken off each half extent, so it must be thinner than the smallest. Half
    // extents of 2 with a wall of 1 give vo = 64 and vi = 8, and the mass is spread over 56.
    if (!(mass > 0.0f) || !(thickness < h.v[0]) || !(thickness < h.v[1]) || !(thickness < h.v[2]) ||
        !(thickness > 0.0f)) {
        return HK_FAILURE;
    }
    const float vo = 8.0f * h.v[0] * h.v[1] * h.v[2];
    const float vi = 8.0f * (h.v[0] - thickness) * (h.v[1] - thickness) * (h.v[2] - thickness);
    hkVector4 hi(h.v[0] - thickness, h.v[1] - thickness, h.v[2] - thickness, h.v[3]);
    hkpMassAndInertia outer, inner;
    boxVolume(h, vo, outer);
    boxVolume(hi, vi, inner);
    subtractShell(outer, inner, mass, vo, vi, out);
    return HK_SUCCESS;
}

hkResult hkpMassAndInertiaComputer::cylinderVolume(const hkVector4& start, const hkVector4& end, float radius,
                                                   float mass, hkpMassAndInertia& out)
{
    const float length = segmentLength(start, end);
    if (!(mass > 0.0f) || !(radius > 0.0f) || !(length > 0.0f)) {
        return HK_FAILURE;
    }
    // The cylinder is described along z about its own centre and placed by the rotation and the
    // midpoint. Combining this single element rotates its tensor and moves its centre into the
    // caller's frame.
    hkpMassAndInertiaElement e;
    axisRotation(start, end, e.m_transform.m_rotation);
    e.m_transform.m_translation.setAdd4(start, end);
    e.m_transform.m_translation.mul4(0.5f);
    e.m_transform.m_translation.v[3] = 0.0f;
    e.m_properties.m_volume = kPi * radius * radius * length;
    e.m_properties.m_mass = mass;
    cylinderInertia(mass, length, radius, e.m_properties.m_inertiaTensor);
    return combine(&e, 1, out);
}

hkResult hkpMassAndInertiaComputer::capsuleVolume(const hkVector4& start, const hkVector4& end, float radius,
                                                  float mass, hkpMassAndInertia& out)
{
    // The length is not tested, unlike in cylinderVolume: with equal end points the cylinder part
    // has no mass, and the two half spheres form a plain sphere.
    if (!(mass > 0.0f) || !(radius > 0.0f)) {
        return HK_FAILURE;
    }
    const float length = segmentLength(start, end);
    const float vs = kSphereVolumeFactor * radius * radius * radius;
    const float vc = kPi * radius * radius * length;
    const float v = vs + vc;
    // The mass is shared by volume between the two caps, taken as one sphere, and the cylinder.
    // With radius 1 and length 4/3 both volumes are 4/3 pi, so each part gets half the mass.
    const float ms = vs * mass / v;
    const float mc = vc * mass / v;
    hkRotation R;
    axisRotation(start, end, R);
    hkVector4 mid;
    mid.setAdd4(start, end);
    mid.mul4(0.5f);
    mid.v[3] = 0.0f;

    hkpMassAndInertiaElement e[3];
    e[0].m_transform.m_rotation = R;
    e[0].m_transform.m_translation = mid;
    e[0].m_properties.m_volume = vc;
    e[0].m_properties.m_mass = mc;
    cylinderInertia(mc, length, radius, e[0].m_properties.m_inertiaTensor);

    // About the centre of its flat face, a half sphere has half the inertia of the whole sphere,
    // in every direction.
    const float half = 0.4f * ms * radius * radius * 0.5f; // half of the whole sphere's inertia
    for (int k = 0; k < 2; ++k) {
        const float side = k == 0 ? 1.0f : -1.0f;
        hkpMassAndInertiaElement& h = e[1 + k];
        hkVector4 along, offset(0, 0, side * 0.5f * length, 0);
        along.setRotatedDir(R, offset);
        h.m_transform.m_rotation = R;
        // The element's origin is the centre of the cap's flat face, at one end of the segment;
        // the centre of mass is given separately, relative to it.
        h.m_transform.m_translation.setAdd4(mid, along);
        h.m_transform.m_translation.v[3] = 0.0f;
        h.m_properties.m_volume = vs / 2.0f;
        h.m_properties.m_mass = ms / 2.0f;
        // The centre of mass of a half sphere lies 3/8 of the radius from its flat face, pointing
        // away from the cylinder.
        h.m_properties.m_centerOfMass.set(0, 0, side * 0.375f * radius, 0);
        setDiagonal(h.m_properties.m_inertiaTensor, half, half, half);
        // The tensor was taken about the flat face, while combine expects it about the element's
        // centre of mass, so it must be moved before it is handed over.
        shiftInertiaToCenter(h.m_properties.m_centerOfMass, ms / 2.0f, h.m_properties.m_inertiaTensor);
    }
    return combine(e, 3, out);
}

hkResult hkpMassAndInertiaComputer::triangleSurface(const hkVector4& p0, const hkVector4& p1, const hkVector4& p2,
                                                    float mass, float thickness, hkpMassAndInertia& out)
{
    if (!(mass > 0.0f) || thickness < 0.0f) {
        return HK_FAILURE;
    }
    hkVector4 g;
    g.setAdd4(p0, p1);
    g.add4(p2);
    g.mul4(0.33333334f);
    g.v[3] = 0.0f;
    hkVector4 a, b, n;
    a.setSub4(p2, p1);
    b.setSub4(p0, p1);
    n.setCross(a, b);
    // k is the length of the cross product, twice the triangle's area, hence the factor 0.5 in the
    // volume.
    const float k = n.length3();

    hkpMassAndInertia r;
    r.m_mass = mass;
    r.m_volume = thickness * k * 0.5f;
    r.m_centerOfMass = g;
    if (thickness < 1e-5f) {
        // A lamina: second moments about the local origin, then moved to the centroid.
        const hkVector4* p[3] = {&p0, &p1, &p2};
        float S[3][3];
        for (int j = 0; j < 3; ++j) {
            for (int l = 0; l < 3; ++l) {
                float sum = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    sum += p[i]->v[j] * p[i]->v[l];
                }
                // The exact second moment of a uniform triangle is mass/12 times the corner
                // products plus the product of the corner sums. Each corner sum is 3g, which gives
                // the factor 9.
                S[j][l] = (mass / 12.0f) * (sum + 9.0f * g.v[j] * g.v[l]);
            }
        }
        hkMatrix3& I = r.m_inertiaTensor;
        I(0, 0) = S[1][1] + S[2][2];
        I(1, 1) = S[0][0] + S[2][2];
        I(2, 2) = S[0][0] + S[1][1];
        setSymmetric(I, 0, 1, -S[0][1]);
        setSymmetric(I, 0, 2, -S[0][2]);
        setSymmetric(I, 1, 2, -S[1][2]);
        shiftInertiaToCenter(g, mass, I);
    } else if (k < 1e-5f) {
        // No area: a point mass at the centroid, taken about the local origin.
        r.m_inertiaTensor.setZero();
        shiftInertiaFromCenter(g, mass, r.m_inertiaTensor);
    } else {
        // A prism of the thickness, centred on the triangle.
        hkVector4 up;
        // Dividing by k makes the normal a unit vector, so the prism reaches half the thickness to
        // either side. The branch above has already taken the triangles whose k is near 0.
        up.setMul4(0.5f * thickness / k, n);
        hkTriangleGeometry prism;
        const hkVector4* p[3] = {&p0, &p1, &p2};
        for (int i = 0; i < 3; ++i) {
            hkVector4 top, bottom;
            top.setAdd4(*p[i], up);
            bottom.setSub4(*p[i], up);
            prism.m_vertices.pushBack(top);
            prism.m_vertices.pushBack(bottom);
        }
        // Corner i has its top at index 2i and its bottom at 2i + 1. All eight triangles are wound
        // outward; reversing them would make the volume negative and send geometryVolume to its
        // box fallback.
        static const int kPrismTriangles[8][3] = {{0, 2, 4}, {1, 5, 3}, {0, 3, 2}, {0, 1, 3},
                                                  {1, 0, 4}, {1, 4, 5}, {2, 5, 4}, {2, 3, 5}};
        for (const auto& t : kPrismTriangles) {
            prism.addTriangle(t[0], t[1], t[2]);
        }
        hkpMassAndInertia solid;
        geometryVolume(prism, mass, solid);
        // Only the centre and tensor come from the prism; volume and mass keep the values set
        // above.
        r.m_centerOfMass = solid.m_centerOfMass;
        r.m_inertiaTensor = solid.m_inertiaTensor;
    }
    out = r;
    return HK_SUCCESS;
}

// ---- point sets and geometries -----------------------------------------------------------------

void hkpMassAndInertiaComputer::aabbOfPoints(const hkVector4* points, int count, hkVector4& centre,
                                             hkVector4& extents)
{
    if (points == nullptr || count <= 0) {
        centre.setZero4();
        extents.setZero4();
        return;
    }
    // Starts from an inverted box, so the first point replaces both limits. A NaN coordinate fails
    // both comparisons and leaves the limits as they are.
    const float big = hkMath::bitsFloat(0x7F7FFFEEu);
    hkVector4 lo, hi;
    lo.setAll(big);
    hi.setAll(-big);
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) {
            lo.v[k] = points[i].v[k] < lo.v[k] ? points[i].v[k] : lo.v[k];
            hi.v[k] = points[i].v[k] > hi.v[k] ? points[i].v[k] : hi.v[k];
        }
    }
    for (int k = 0; k < 4; ++k) {
        // Halving before adding keeps the sum of two very large limits from overflowing. The
        // extents are full widths, not half extents.
        centre.v[k] = 0.5f * hi.v[k] + 0.5f * lo.v[k];
        extents.v[k] = hi.v[k] - lo.v[k];
    }
}

hkResult hkpMassAndInertiaComputer::pointCloud(const float* points, int strideBytes, int count, float mass,
                                               hkpMassAndInertia& out)
{
    // A stride of 0 is accepted and reads the same point each time. The mass is not checked here,
    // and the volume in out is left as it was, since points have none.
    if (count <= 0 || points == nullptr || strideBytes < 0) {
        return HK_FAILURE;
    }
    std::vector<hkVector4> p;
    copyPoints(points, strideBytes, count, p);
    hkVector4 c;
    c.setZero4();
    for (const hkVector4& q : p) {
        c.add4(q);
    }
    c.mul4(1.0f / float(count));
    c.v[3] = 0.0f;
    out.m_centerOfMass = c;
    out.m_mass = mass;
    out.m_inertiaTensor.setZero();
    // The points share the mass equally, and each adds only its parallel-axis term about the
    // average position. Two points at x = -1 and x = 1 with mass 4 give 0 about x and 4 about y
    // and z.
    const float each = mass / float(count);
    for (const hkVector4& q : p) {
        hkVector4 d;
        d.setSub4(q, c);
        shiftInertiaFromCenter(d, each, out.m_inertiaTensor);
    }
    return HK_SUCCESS;
}

hkResult hkpMassAndInertiaComputer::hullVolume(const float* points, int strideBytes, int count, float mass,
                                               hkpMassAndInertia& out)
{
    if (!(mass > 0.0f) || count < 0 || (count > 0 && points == nullptr) || strideBytes < 0) {
        return HK_FAILURE;
    }
    std::vector<hkVector4> p;
    copyPoints(points, strideBytes, count, p);
    hkHullGeometry hull;
    // An empty vector has no first element to take the address of, so an empty set is passed as a
    // null pointer with count 0.
    if (!buildConvexHull(hkStridedVertices(p.empty() ? nullptr : &p[0].v[0], count, int(sizeof(hkVector4))), hull,
                         1)) {
        return HK_FAILURE;
    }
    hkTriangleGeometry g;
    for (int i = 0; i < hull.m_vertices.getSize(); ++i) {
        g.m_vertices.pushBack(hull.m_vertices[i]);
    }
    for (int i = 0; i < hull.m_triangles.getSize(); ++i) {
        g.addTriangle(hull.m_triangles[i].m_a, hull.m_triangles[i].m_b, hull.m_triangles[i].m_c);
    }
    hkpMassAndInertia r;
    // A hull without positive volume, such as one from points in a plane, takes the box fallback
    // instead of failing.
    geometryVolume(g, mass, r);
    r.m_mass = mass;
    out = r;
    return HK_SUCCESS;
}

void hkpMassAndInertiaComputer::geometryVolume(const hkTriangleGeometry& g, float mass, hkpMassAndInertia& out)
{
    // The result can be ignored: without strictness every path of the implementation succeeds and
    // writes out.
    geometryVolumeImpl(g, mass, false, out);
}

hkResult hkpMassAndInertiaComputer::geometryVolumeStrict(const hkTriangleGeometry& g, float mass,
                                                         hkpMassAndInertia& out)
{
    return geometryVolumeImpl(g, mass, true, out);
}

hkResult hkpMassAndInertiaComputer::geometrySurface(const hkTriangleGeometry& g, float thickness, bool weightByArea,
                                                    float mass, hkpMassAndInertia& out)
{
    if (!(mass > 0.0f) || !(thickness > 0.0f)) {
        return HK_FAILURE;
    }
    const int nv = g.m_vertices.getSize();
    const int nt = g.m_triangles.getSize();
    std::vector<float> weights(size_t(nt), 0.0f);
    float total = 0.0f;
    for (int i = 0; i < nt; ++i) {
        const hkTriangleGeometry::Triangle& t = g.m_triangles[i];
        if (!triangleInRange(t, nv)) {
            continue;
        }
        float w = 1.0f;
        if (weightByArea) {
            hkVector4 e1, e2, n;
            e1.setSub4(g.m_vertices[t.m_b], g.m_vertices[t.m_a]);
            e2.setSub4(g.m_vertices[t.m_c], g.m_vertices[t.m_a]);
            n.setCross(e1, e2);
            const float len = n.length3();
            // Triangles with almost no area get the weight at which the limit begins, 0.5 * 1e-5,
            // so none weighs 0 and the total stays positive as soon as one triangle is valid.
            w = len < 1e-5f ? 5e-6f : 0.5f * len;
        }
        weights[size_t(i)] = w;
        total += w;
    }
    out.m_centerOfMass.setZero4();
    out.m_inertiaTensor.setZero();
    for (int i = 0; i < nt; ++i) {
        const hkTriangleGeometry::Triangle& t = g.m_triangles[i];
        if (!triangleInRange(t, nv)) {
            continue;
        }
        // Two triangles of area 1 and 3 with mass 8 get 2 and 6 when weighted by area, and 4 each
        // otherwise. The division is reached only for valid triangles, so the total is not 0.
        const float mi = mass * weights[size_t(i)] / total;
        hkpMassAndInertia r;
        triangleSurface(g.m_vertices[t.m_a], g.m_vertices[t.m_b], g.m_vertices[t.m_c], mi, thickness, r);
        out.m_centerOfMass.addMul4(mi, r.m_centerOfMass);
        shiftInertiaFromCenter(r.m_centerOfMass, mi, r.m_inertiaTensor);
        out.m_inertiaTensor.add(r.m_inertiaTensor);
    }
    out.m_mass = mass;
    // The centre holds mass-weighted sums until this division, and the shift below needs the
    // finished centre, so the order matters. A geometry without valid triangles succeeds with a
    // zero centre and tensor.
    out.m_centerOfMass.mul4(1.0f / mass);
    shiftInertiaToCenter(out.m_centerOfMass, mass, out.m_inertiaTensor);
    return HK_SUCCESS;
}

// ---- shapes ---------------------------------------------------------------------------------

void hkpMassAndInertiaComputer::shapeVolume(const hkpShape* shape, float mass, hkpMassAndInertia& out)
{
    ShapeWalk walk;
    walk.walk(shape, hkTransform::getIdentity(), 0);
    // When nothing in the tree has volume, out keeps whatever the caller put there, and no failure
    // is reported.
    if (walk.accumulator.m_volume == 0.0f) {
        return;
    }
    // At unit density the gathered mass equals the volume, so this factor brings the total to the
    // requested mass and keeps the proportions between the parts.
    scale(walk.accumulator, mass / walk.accumulator.m_volume);
    out = walk.accumulator;
}

void hkpMassAndInertiaComputer::shapeVolumeToCinfo(const hkpShape* shape, float mass, hkpRigidBodyCinfo& info)
{
    hkpMassAndInertia r;
    shapeVolume(shape, mass, r);
    copyToCinfo(r, info);
}

// ---- combining and rewriting ------------------------------------------------------------------

void hkpMassAndInertiaComputer::shiftInertiaToCenter(const hkVector4& offset, float mass, hkMatrix3& inertia)
{
    addParallelAxis(offset, mass, -1.0f, inertia);
}

void hkpMassAndInertiaComputer::shiftInertiaFromCenter(const hkVector4& offset, float mass, hkMatrix3& inertia)
{
    addParallelAxis(offset, mass, 1.0f, inertia);
}

hkResult hkpMassAndInertiaComputer::combine(const hkpMassAndInertiaElement* elements, int count,
                                            hkpMassAndInertia& out)
{
    if (elements == nullptr || count <= 0) {
        return HK_FAILURE;
    }
    float M = 0.0f, V = 0.0f;
    for (int i = 0; i < count; ++i) {
        M += elements[i].m_properties.m_mass;
        V += elements[i].m_properties.m_volume;
    }
    // Elements of mass 0 are accepted as long as the sum is positive; the check protects the
    // division by M below.
    if (!(M > 0.0f)) {
        return HK_FAILURE;
    }
    hkVector4 cm;
    cm.setZero4();
    for (int i = 0; i < count; ++i) {
        hkVector4 c;
        c.setTransformedPos(elements[i].m_transform, elements[i].m_properties.m_centerOfMass);
        cm.addMul4(elements[i].m_properties.m_mass, c);
    }
    // The common centre must be complete before the second loop, which measures each element's
    // offset from it.
    cm.mul4(1.0f / M);
    cm.v[3] = 0.0f;
    hkMatrix3 I;
    I.setZero();
    for (int i = 0; i < count; ++i) {
        const hkpMassAndInertiaElement& e = elements[i];
        hkMatrix3 rotated = e.m_properties.m_inertiaTensor;
        // The tensor is turned into the common frame before the shift, because the offset d is
        // given in that frame.
        rotated.changeBasis(e.m_transform.m_rotation);
        hkVector4 c, d;
        c.setTransformedPos(e.m_transform, e.m_properties.m_centerOfMass);
        d.setSub4(c, cm);
        shiftInertiaFromCenter(d, e.m_properties.m_mass, rotated);
        I.add(rotated);
    }
    // The output is written only after the last element has been read. Volumes are simply added,
    // with no correction for overlap.
    out.m_volume = V;
    out.m_mass = M;
    out.m_centerOfMass = cm;
    out.m_inertiaTensor = I;
    return HK_SUCCESS;
}

void hkpMassAndInertiaComputer::copyToCinfo(const hkpMassAndInertia& p, hkpRigidBodyCinfo& info)
{
    info.m_mass = p.m_mass;
    info.m_centerOfMass = p.m_centerOfMass;
    info.m_inertiaTensor = p.m_inertiaTensor;
}

void hkpMassAndInertiaComputer::copyToCinfoScaledToMass(const hkpMassAndInertia& p, float mass,
                                                        hkpRigidBodyCinfo& info)
{
    info.m_mass = mass;
    info.m_centerOfMass = p.m_centerOfMass;
    // The source mass must not be zero. The record itself is left unchanged, unlike with
    // scaleToMass.
    info.m_inertiaTensor.setMul(mass / p.m_mass, p.m_inertiaTensor);
}

void hkpMassAndInertiaComputer::copyToCinfoScaledToDensity(const hkpMassAndInertia& p, float density,
                                                           hkpRigidBodyCinfo& info)
{
    copyToCinfoScaledToMass(p, p.m_volume * density, info);
}

void hkpMassAndInertiaComputer::toPrincipalAxes(hkMatrix3& I, hkRotation& R)
{
    R.setIdentity();
    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int iteration = 0; iteration < 5; ++iteration) {
        int p = 0, q = 1;
        float best = I(0, 1) * I(0, 1);
        for (int k = 1; k < 3; ++k) {
            const float s = I(kPairs[k][0], kPairs[k][1]) * I(kPairs[k][0], kPairs[k][1]);
            if (s > best) {
                best = s;
                p = kPairs[k][0];
                q = kPairs[k][1];
            }
        }
        // The limit applies to the squared entry, so it stops near 1.2e-7 in absolute size,
        // whatever the scale of the tensor. It also keeps the division by I(p, q) away from zero.
        if (!(best >= 1.4210855e-14f)) {
            break;
        }
        const float theta = (I(q, q) - I(p, p)) / (2.0f * I(p, q));
        const float s = theta > 0.0f ? 1.0f : -1.0f;
        // This is the smaller root for the tangent, so no rotation exceeds 45 degrees. With 2 on
        // both diagonals and 1 between them, theta is 0, t is -1 and the diagonal becomes 3 and 1.
        const float t = s / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
        const float co = 1.0f / std::sqrt(t * t + 1.0f);
        const float si = t * co;
        hkMatrix3 J;
        J.setIdentity();
        J(p, p) = co;
        J(q, q) = co;
        J(p, q) = -si;
        J(q, p) = si;
        hkMatrix3 JI, next;
        JI.setMul(J, I);
        next.setMulTranspose(JI, J);
        I = next;
        hkMatrix3 rotated;
        rotated.setMulTranspose(R, J);
        // The accumulated product is assigned through the base class, as a plain matrix; the
        // columns are made orthonormal after the loop.
        static_cast<hkMatrix3&>(R) = rotated;
    }
    hkVector4& c0 = R.getColumn(0);
    hkVector4& c1 = R.getColumn(1);
    hkVector4& c2 = R.getColumn(2);
    c0.normalize3();
    // Rebuilds the second axis from the other two and then the third, removing rounding drift and
    // keeping the frame right-handed.
    c1.setCross(c2, c0);
    c1.normalize3();
    c2.setCross(c0, c1);
    c2.normalize3();
}

void hkpMassAndInertiaComputer::clampInertiaRatio(float maxRatio, hkMatrix3& I)
{
    // Diagonals (10, 1, 0.1) with a ratio of 5 give a floor of 2 and become (10, 2, 2). A ratio
    // below 1 would raise the largest entry too. Off-diagonal entries are not touched.
    const float floor = largestDiagonal(I) / maxRatio;
    for (int i = 0; i < 3; ++i) {
        I(i, i) = I(i, i) > floor ? I(i, i) : floor;
    }
}

void hkpMassAndInertiaComputer::makeSphericalInertia(hkMatrix3& I)
{
    const float m = largestDiagonal(I);
    setDiagonal(I, m, m, m);
}

namespace {

// Walks the bodies depth first from a root and raises each body's inertia according to what hangs
// below it. The pool holds the constraints not yet followed, shared by the whole recursion.
struct InertiaBalancer {
    std::vector<hkpConstraintInstance*> pool;
    float factor;

    // Returns the inertia this body presents to its parent. Its constraints leave the pool before
    // any child is visited, so a child cannot come back through the same one, and the recursion
    // ends even when the constraints form a loop.
    float visit(hkpRigidBody* body)
    {
        // Take this body's constraints out of the pool: each one is used once.
        std::vector<hkpRigidBody*> children;
        for (size_t i = pool.size(); i-- > 0;) {
            hkpConstraintInstance* c = pool[i];
            hkpEntity* other = nullptr;
            if (c->m_entities[0] == body) {
                other = c->m_entities[1];
            } else if (c->m_entities[1] == body) {
                other = c->m_entities[0];
            } else {
                continue;
            }
            if (other == nullptr) {
                continue;
            }
            // The last entry fills the gap. As the index runs downward, that entry has already
            // been examined, so none is skipped.
            pool[i] = pool.back();
            pool.pop_back();
            children.push_back(static_cast<hkpRigidBody*>(other));
        }
        float sum = 0.0f, largest = 0.0f;
        for (size_t i = children.size(); i-- > 0;) {
            const float r = visit(children[i]);
            sum += r;
            largest = r > largest ? r : largest;
        }
        const int type = body->getMotionType();
        // Such a body reports 0 and keeps its inertia, but the bodies below it have already been
        // balanced by the loop above.
        if (type == hkpMotion::MOTION_FIXED || type == hkpMotion::MOTION_KEYFRAMED) {
            return 0.0f;
        }
        hkMatrix3 I;
        body->getMotion()->getInertiaLocal(I);
        const float d = largestDiagonal(I);
        // With no children, or only children that report 0, the body stays as it is and passes on
        // its own largest diagonal.
        if (sum == 0.0f) {
            return d;
        }
        const float u = d * factor;
        // With d = 2, factor 4 and children reporting 2 and 3, u is 8 and sum is 5, so w is 5.
        // With d = 1, u is 4 and w is 4.
        float w = u < sum ? u : sum;
        // The largest child wins over the factor's limit, so no body ends with a diagonal entry
        // below the value any child reported.
        w = w > largest ? w : largest;
        for (int i = 0; i < 3; ++i) {
            I(i, i) = I(i, i) > w ? I(i, i) : w;
        }
        body->setInertiaLocal(I);
        // Passes on the body's own inertia plus that of its children, again capped by the factor
        // but never below w. For d = 2, factor 4 and a sum of 5 this gives 7, for d = 1 it gives
        // 4.
        const float reach = u < d + sum ? u : d + sum;
        return w > reach ? w : reach;
    }
};

} // namespace

void hkpMassAndInertiaComputer::balanceConstraintTreeInertia(hkpConstraintInstance* const* constraints, int count,
                                                             hkpRigidBody* root, float factor)
{
    if (root == nullptr) {
        return;
    }
    InertiaBalancer b;
    b.factor = factor;
    // Null entries and a null array are tolerated. A constraint listed twice would be followed
    // twice and count the body at its other end twice.
    for (int i = 0; i < count && constraints != nullptr; ++i) {
        if (constraints[i] != nullptr) {
            b.pool.push_back(constraints[i]);
        }
    }
    // Only bodies connected to the root are reached; constraints elsewhere stay in the pool
    // unused.
    b.visit(root);
}
