/*
 * Fits a box by measuring the hull's triangle corners along candidate axes. fitOrientedBox builds
 * the hull, flattens it into a triangle soup, tries detectExactBox, and otherwise measures two
 * sets of axes with computeBoxOfTriangles. The second set comes from computeTriangleCovariance
 * followed by computePrincipalAxes. When refinement is asked for, refineBoxRotation loops over a
 * numeric gradient and a line search, both of which judge a rotation through boxVolumeForRotation.
 * Volumes here are products of half extents, an eighth of the real volume, which is enough for
 * comparing boxes.
 */
#include "physics/collide/util/hkOrientedBoxFit.h"

#include <cmath>

#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkMinimumSphere.h"

namespace {
// Starting bound for the minimum and maximum searches. Twice this value still fits in a float, so
// hi - lo stays finite even when no point was read.
constexpr float kBig = 1.36112807e38f;

hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f);
}
hkVector4 unit3(const hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    // A zero or NaN length gives the zero vector instead of a division by zero.
    if (!(l2 > 0.0f)) {
        return hkVector4(0, 0, 0, 0);
    }
    const float s = 1.0f / std::sqrt(l2);
    return hkVector4(v.v[0] * s, v.v[1] * s, v.v[2] * s, 0.0f);
}
hkVector4 cross3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    c.v[3] = 0.0f;
    return c;
}
// The stride counts bytes, not elements; tightly packed hkVector4 points use 16.
const hkVector4& soupPoint(const hkVector4* soup, int i, int stride)
{
    return *reinterpret_cast<const hkVector4*>(reinterpret_cast<const char*>(soup) + size_t(i) * size_t(stride));
}

hkBoxAxes identityAxes()
{
    hkBoxAxes r;
    r.m_axis[0].set(1, 0, 0, 0);
    r.m_axis[1].set(0, 1, 0, 0);
    r.m_axis[2].set(0, 0, 1, 0);
    return r;
}

// Re-orthonormalised axes: the first normalised, the second made orthogonal to the (unnormalised)
// first and normalised, the third their cross product.
hkBoxAxes orthonormalised(const hkBoxAxes& R)
{
    hkBoxAxes o;
    const hkVector4& r0 = R.m_axis[0];
    const hkVector4& r1 = R.m_axis[1];
    const float l0 = r0.length3();
    o.m_axis[0] = r0;
    o.m_axis[0].mul4(l0 > 0.0f ? 1.0f / l0 : 0.0f);
    hkVector4 b = r1;
    b.addMul4(-r0.dot4(r1), r0);
    const float l1 = b.length3();
    b.mul4(l1 > 0.0f ? 1.0f / l1 : 0.0f);
    o.m_axis[1] = b;
    // Taking a multiple of r0 away from r1 does not change their cross product, so the raw axes
    // give the same direction as the adjusted ones.
    o.m_axis[2] = unit3(cross3(r0, r1));
    return o;
}

// Moves the first two axes by t along g, then restores a rotation by Gram-Schmidt: normalise the
// first, remove its part from the second, and rebuild the third as their cross product. The third
// axis of g is therefore never read.
hkBoxAxes stepRotation(const hkBoxAxes& g, const hkBoxAxes& R, float t)
{
    hkBoxAxes s;
    s.m_axis[0] = R.m_axis[0];
    s.m_axis[0].addMul4(t, g.m_axis[0]);
    s.m_axis[1] = R.m_axis[1];
    s.m_axis[1].addMul4(t, g.m_axis[1]);
    hkBoxAxes o;
    o.m_axis[0] = unit3(s.m_axis[0]);
    hkVector4 b = s.m_axis[1];
    b.addMul4(-o.m_axis[0].dot3(b), o.m_axis[0]);
    o.m_axis[1] = unit3(b);
    o.m_axis[2] = unit3(cross3(o.m_axis[0], o.m_axis[1]));
    return o;
}

// Borrows the points, which must outlive it, so that the search helpers can pass a single
// argument.
struct Soup {
    const hkVector4* p;
    int n;
    int stride;
    float volume(const hkBoxAxes& R) const { return boxVolumeForRotation(R, p, n, stride); }
};

// Forward differences: each of the six components of the first two axes is raised by step in turn
// and the change in volume is divided by step. The signs are then flipped, so g points downhill.
// The third axis stays zero because it follows from the other two. One call makes seven passes
// over the points.
hkBoxAxes boxVolumeGradient(const Soup& s, const hkBoxAxes& R, float step)
{
    const float vs = s.volume(R);
    hkBoxAxes g;
    g.m_axis[2].setZero4();
    hkBoxAxes probe = R;
    for (int row = 0; row < 2; ++row) {
        g.m_axis[row].setZero4();
        for (int k = 0; k < 3; ++k) {
            const float keep = probe.m_axis[row].v[k];
            probe.m_axis[row].v[k] = keep + step;
            g.m_axis[row].v[k] = (s.volume(probe) - vs) / step;
            // Puts the component back, so each probe differs from R in one number only.
            probe.m_axis[row].v[k] = keep;
        }
        g.m_axis[row].v[3] = R.m_axis[row].v[3];
        g.m_axis[row].setNeg4(g.m_axis[row]);
    }
    const float len2 = g.m_axis[0].lengthSquared3() + g.m_axis[1].lengthSquared3();
    // Only a long gradient is scaled, to a joint length of 1 for both rows. A shorter one keeps
    // its length, so steps shrink as the volume flattens out.
    if (len2 > 1.0f) {
        const float inv = 1.0f / std::sqrt(len2);
        g.m_axis[0].mul4(inv);
        g.m_axis[1].mul4(inv);
    }
    return g;
}

// A step along g that lowers the volume, or -1.
float lineSearchBoxVolume(const Soup& s, const hkBoxAxes& R, const hkBoxAxes& g, float t0, int count)
{
    // The search first brackets a minimum with a < b < c, where b has the lowest volume seen, and
    // then narrows the bracket. The volume at step 0 is that of R itself.
    const float va = s.volume(R);
    auto at = [&](float t) { return s.volume(stepRotation(g, R, t)); };
    const float vb = at(t0);
    float a = 0.0f, b, c;
    float fb;
    if (vb < va) {
        // grow while the volume keeps falling
        float t = t0, ft = vb;
        int i = 0;
        for (;; ++i) {
            // The volume fell at each step tried, so the last one is returned without a bracket.
            if (i >= count) {
                return t;
            }
            const float tn = t * 1.2f;
            const float fn = at(tn);
            // The first step that does not improve closes the bracket. From t0 = 0.001, a gain at
            // 0.0012 and a loss at 0.00144 leave a = 0.001, b = 0.0012 and c = 0.00144.
            if (!(fn < ft)) {
                c = tn;
                break;
            }
            a = t;
            t = tn;
            ft = fn;
        }
        b = t;
        fb = ft;
        if (i == 0) {
            a = 0.0f;
        }
    } else {
        // The first step was too long, so it is halved until the volume drops below both ends.
        // Success at 0.00025 after starting from 0.001 gives the bracket 0, 0.00025, 0.001.
        float t = t0;
        bool found = false;
        for (int i = 0; i < count; ++i) {
            t *= 0.5f;
            const float ft = at(t);
            if (ft < va && ft < vb) {
                found = true;
                fb = ft;
                break;
            }
        }
        if (!found) {
            return -1.0f;
        }
        a = 0.0f;
        b = t;
        c = t0;
    }
    // Rejects a bracket that is out of order, or one starting at 0 whose middle does not beat R.
    if (b < 0.0f || !(a < b && b < c) || !(fb < s.volume(R) || a > 0.0f)) {
        return -1.0f;
    }
    // golden-section search inside (a, c) round b
    const float ratio = (3.0f - std::sqrt(5.0f)) * 0.5f;
    // Each round probes the longer side of b. A lower volume makes the probe the new b and the old
    // b an end; otherwise the probe becomes the end on its own side. For 0, 0.00025, 0.001 the
    // probe is at about 0.000536. The volume at b never rises.
    for (int i = 0; i < count; ++i) {
        const bool right = (c - b) > (b - a);
        const float x = right ? b + ratio * (c - b) : b - ratio * (b - a);
        const float fx = at(x);
        if (fx < fb) {
            if (right) {
                a = b;
            } else {
                c = b;
            }
            b = x;
            fb = fx;
        } else if (right) {
            c = x;
        } else {
            a = x;
        }
    }
    return b;
}

// Expects a unit vector: its largest component is close to 1 only when it points along a world
// axis, in either direction. A tolerance of 0.01 allows a tilt of about 8 degrees.
bool isNearAxis(const hkVector4& v, float tolerance)
{
    const float m = std::fmax(std::fabs(v.v[0]), std::fmax(std::fabs(v.v[1]), std::fabs(v.v[2])));
    return std::fabs(m - 1.0f) < tolerance;
}

void setBox(hkTransform& box, const hkBoxAxes& R, const hkVector4& centre)
{
    for (int k = 0; k < 3; ++k) {
        box.m_rotation.getColumn(k) = R.m_axis[k];
        // Clears the fourth component, which the axes may carry along from earlier four-component
        // arithmetic.
        box.m_rotation.getColumn(k).v[3] = 0.0f;
    }
    box.m_translation = centre;
    box.m_translation.v[3] = 0.0f;
}
} // namespace

void computeBoxOfTriangles(const hkVector4* soup, const hkBoxAxes& R, hkVector4& centre, int numPoints, int stride,
                           hkVector4& h)
{
    float lo[3] = {kBig, kBig, kBig}, hi[3] = {-kBig, -kBig, -kBig};
    // Leftover points that do not fill a triangle are ignored: 7 points count as 6.
    const int count = (numPoints / 3) * 3;
    for (int i = 0; i < count; ++i) {
        const hkVector4& p = soupPoint(soup, i, stride);
        for (int k = 0; k < 3; ++k) {
            const float d = R.m_axis[k].dot3(p);
            lo[k] = d < lo[k] ? d : lo[k];
            hi[k] = d > hi[k] ? d : hi[k];
        }
    }
    // The fourth component holds -kBig as a filler; fitOrientedBox sets it to zero before handing
    // the extents out.
    h.set((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f, -kBig);
    centre.setZero4();
    for (int k = 0; k < 3; ++k) {
        // Turns the midpoints along the axes back into a world position, which holds only for
        // orthonormal axes.
        centre.addMul4((hi[k] + lo[k]) * 0.5f, R.m_axis[k]);
    }
}

float boxVolumeForRotation(const hkBoxAxes& R, const hkVector4* soup, int numPoints, int stride)
{
    // Gradient probes change a single component and so leave the axes skewed or stretched. Without
    // this step the volume would also measure that change of length.
    const hkBoxAxes o = orthonormalised(R);
    hkVector4 c, h;
    computeBoxOfTriangles(soup, o, c, numPoints, stride, h);
    return h.v[0] * h.v[1] * h.v[2];
}

// Keeps out and the returned volume in step at each exit. It stops when the line search finds no
// gain, when the step gets tiny, or when the iterations run out. The same iteration count also
// limits the loops inside the line search.
float refineBoxRotation(hkBoxAxes& out, const hkBoxAxes& in, const hkVector4* soup, int numPoints, int stride,
                        int iterations)
{
    const Soup s{soup, numPoints, stride};
    out = in;
    float v = s.volume(out);
    float t = 0.001f;
    for (int it = 0; it < iterations; ++it) {
        const hkBoxAxes saved = out;
        const hkBoxAxes g = boxVolumeGradient(s, out, 0.0001f);
        // The step found in one round is the starting step of the next, so the search adapts to
        // the scale of the problem.
        t = lineSearchBoxVolume(s, out, g, t, iterations);
        if (t < 0.0f) {
            return v;
        }
        out = stepRotation(g, out, t);
        const float v2 = s.volume(out);
        // Measured again after the step, and the saved axes are put back if the volume went up.
        if (v2 > v) {
            out = saved;
            return v;
        }
        v = v2;
        if (t < 1.1920929e-6f) {
            return v;
        }
    }
    return v;
}

// The integral of x times x transposed over a triangle of area A is A/12 times (9 m m' + p p' + q
// q' + r r'), with m the triangle's centroid. The loop sums the bracket weighted by area, and the
// end divides by 12 and moves the result to the common centroid. It is not divided by the total
// area, which leaves the eigenvectors unchanged.
void computeTriangleCovariance(hkMatrix3& K, const hkVector4* soup, int numPoints, int stride, hkVector4& centroid,
                               bool jitter)
{
    float k[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    float total = 0.0f;
    hkVector4 mu(0, 0, 0, 0);
    // A fixed seed makes jittered results repeatable for the same input.
    uint32_t seed = 0x12345678u;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result lies in 0 up to but not including 1.
        return float(seed >> 8) / float(1u << 24);
    };
    auto addOuter = [&](const hkVector4& a, float w) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                k[r][c] += w * a.v[r] * a.v[c];
            }
        }
    };
    for (int i = 0; i + 2 < numPoints; i += 3) {
        const hkVector4& p = soupPoint(soup, i, stride);
        const hkVector4& q = soupPoint(soup, i + 1, stride);
        const hkVector4& r = soupPoint(soup, i + 2, stride);
        hkVector4 pq = sub3(p, q);
        // Jitter changes one edge and with it the triangle's weight; the corner positions that are
        // summed stay as given.
        if (jitter) {
            pq.v[0] += 0.01f * rnd();
            pq.v[1] += 0.01f * rnd();
            pq.v[2] += 0.01f * rnd();
        }
        const float A = cross3(pq, sub3(p, r)).length3() * 0.5f;
        if (A > 0.0f) {
            hkVector4 m(p.v[0] + q.v[0] + r.v[0], p.v[1] + q.v[1] + r.v[1], p.v[2] + q.v[2] + r.v[2], 0.0f);
            m.mul4(0.33333334f);
            total += A;
            mu.addMul4(A, m);
            addOuter(m, 9.0f * A);
            addOuter(p, A);
            addOuter(q, A);
            addOuter(r, A);
        } else {
            // A triangle without area adds its corners with weight 1, but adds nothing to total or
            // to the centroid.
            addOuter(p, 1.0f);
            addOuter(q, 1.0f);
            addOuter(r, 1.0f);
        }
    }
    if (total > 0.0f) {
        mu.mul4(1.0f / total);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                K(r, c) = k[r][c] / 12.0f - total * mu.v[r] * mu.v[c];
            }
        }
        centroid = mu;
        centroid.v[3] = 0.0f;
    } else {
        // With no area at all, the sums are dropped for the identity matrix, whose principal axes
        // are the world axes.
        centroid.setZero4();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                K(r, c) = r == c ? 1.0f : 0.0f;
            }
        }
    }
}

// Works in double on a copy, so A keeps its input when ok comes back false. On success its rows
// hold the eigenvectors, in no sorted order.
bool& solveSymmetricEigen3(bool& ok, hkMatrix3& A, int maxIterations)
{
    double a[3][3];
    double scale = 0.0;
    for (int r = 0; r < 3; ++r) {
        double l = 0.0;
        for (int c = 0; c < 3; ++c) {
            a[r][c] = A(r, c);
            l += a[r][c] * a[r][c];
        }
        scale = std::fmax(scale, std::sqrt(l));
    }
    // Dividing by the longest row makes the fixed 1e-6 threshold below relative to the matrix.
    // Scaling does not alter eigenvectors. A zero matrix skips the division and ends with the unit
    // axes.
    if (scale > 0.0) {
        for (auto& row : a) {
            for (double& x : row) {
                x /= scale;
            }
        }
    }
    // one Givens rotation makes the matrix tridiagonal: T = Q^T a Q
    double z[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (a[2][0] != 0.0) {
        const double r = std::sqrt(a[1][0] * a[1][0] + a[2][0] * a[2][0]);
        // Chosen so that entry (2,0) vanishes: 3 and 4 give r = 5, co = 0.6 and si = 0.8, and the
        // column becomes 5 and 0. Q has determinant -1, so the eigenvectors can come out
        // left-handed, which computePrincipalAxes corrects.
        const double co = a[1][0] / r, si = a[2][0] / r;
        const double Q[3][3] = {{1, 0, 0}, {0, co, si}, {0, si, -co}};
        double t[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                for (int k = 0; k < 3; ++k) {
                    for (int l = 0; l < 3; ++l) {
                        s += Q[k][i] * a[k][l] * Q[l][j];
                    }
                }
                t[i][j] = s;
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                a[i][j] = t[i][j];
                z[i][j] = Q[i][j];
            }
        }
    }
    double d[3] = {a[0][0], a[1][1], a[2][2]};
    // e[i] couples rows i and i + 1. The third entry is padding that the sweep writes to when m is
    // 2.
    double e[3] = {a[1][0], a[2][1], 0.0};
    // QL with implicit shifts on the tridiagonal matrix; z accumulates the eigenvectors (columns)
    ok = true;
    for (int l = 0; l < 3 && ok; ++l) {
        int iter = 0;
        int m;
        do {
            // Finds the first negligible coupling from l on, or 2 if there is none. When m equals
            // l, d[l] is a finished eigenvalue.
            for (m = l; m < 2; ++m) {
                if (std::fabs(e[m]) < 1e-6) {
                    break;
                }
            }
            if (m != l) {
                if (iter++ >= maxIterations) {
                    ok = false;
                    break;
                }
                // The shift is an eigenvalue of the 2x2 block at l. With both diagonals 2 and e =
                // 1, g is 0, r is 1 and the shift is 2 - 1 = 1. Giving r the sign of g keeps the
                // divisor at least 1 in size, and e[l] is not zero because m differs from l.
                double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
                double r = std::hypot(g, 1.0);
                g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
                double s = 1.0, c = 1.0, p = 0.0;
                int i;
                for (i = m - 1; i >= l; --i) {
                    double f = s * e[i];
                    const double b = c * e[i];
                    r = std::hypot(f, g);
                    e[i + 1] = r;
                    // The matrix has split early: the pending correction p is taken off and the
                    // sweep ends.
                    if (r == 0.0) {
                        d[i + 1] -= p;
                        e[m] = 0.0;
                        break;
                    }
                    s = f / r;
                    c = g / r;
                    g = d[i + 1] - p;
                    r = (d[i] - g) * s + 2.0 * c * b;
                    p = s * r;
                    d[i + 1] = g + p;
                    g = c * r - b;
                    // Applies the same rotation to columns i and i + 1 of z, keeping the
                    // eigenvectors in step with d.
                    for (int k = 0; k < 3; ++k) {
                        f = z[k][i + 1];
                        z[k][i + 1] = s * z[k][i] + c * f;
                        z[k][i] = c * z[k][i] - s * f;
                    }
                }
                if (r == 0.0 && i >= l) {
                    // Jumps to the loop test, where m still differs from l, so the search for a
                    // split starts over without the closing update.
                    continue;
                }
                d[l] -= p;
                e[l] = g;
                e[m] = 0.0;
            }
        } while (m != l);
    }
    if (ok) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                A(r, c) = float(z[c][r]); // row r = eigenvector r
            }
        }
    }
    return ok;
}

// Overwrites K with the eigenvectors. The axes are usable whichever value ok has.
bool& computePrincipalAxes(bool& ok, hkMatrix3& K, hkVector4& axis0, hkVector4& axis1, hkVector4& axis2)
{
    solveSymmetricEigen3(ok, K, 30);
    if (ok) {
        axis0.set(K(0, 0), K(0, 1), K(0, 2), 0.0f);
        axis1.set(K(1, 0), K(1, 1), K(1, 2), 0.0f);
        axis2.set(K(2, 0), K(2, 1), K(2, 2), 0.0f);
        // A negative triple product means a left-handed set, which would mirror the box; turning
        // one axis round makes it a rotation.
        if (axis2.dot3(cross3(axis0, axis1)) < 0.0f) {
            axis2.setNeg4(axis2);
            axis2.v[3] = 0.0f;
        }
    } else {
        axis0.set(1, 0, 0, 0);
        axis1.set(0, 1, 0, 0);
        axis2.set(0, 0, 1, 0);
    }
    return ok;
}

// The smallest sphere round a box touches its eight corners, so exactly eight hull vertices must
// lie within tol of the sphere. The box is rebuilt from those and checked against the whole hull.
// h and box are written before the last check, so after false they may hold a rejected box;
// fitOrientedBox then overwrites both.
bool detectExactBox(const hkHullGeometry& hull, hkVector4& h, hkTransform& box, float tol)
{
    const int n = hull.m_vertices.getSize();
    if (n < 8) {
        return false;
    }
    hkVector4 sphere;
    computeMinimumSphere(sphere, hkStridedVertices(&hull.m_vertices[0].v[0], n, 16), 1e-5f);
    hkVector4 c[8];
    int found = 0;
    for (int i = 0; i < n; ++i) {
        const float d = sub3(hull.m_vertices[i], sphere).length3();
        if (std::fabs(d - sphere.v[3]) < tol) {
            // A ninth vertex on the sphere rules out a plain box and would overrun c.
            if (found == 8) {
                return false;
            }
            c[found++] = hull.m_vertices[i];
        }
    }
    if (found != 8) {
        return false;
    }
    int s1 = -1, s2 = -1;
    float l1 = 3.40282e38f, l2 = 3.40282e38f;
    // The two corners nearest to c[0] are the ends of its two shortest edges. For a 1 x 2 x 3 box
    // the squared distances are 1, 4, 5, 9, 10, 13 and 14, so 1 and 4 are picked.
    for (int i = 1; i < 8; ++i) {
        const float l = sub3(c[i], c[0]).lengthSquared3();
        if (l < l1) {
            s2 = s1;
            l2 = l1;
            s1 = i;
            l1 = l;
        } else if (l < l2) {
            s2 = i;
            l2 = l;
        }
    }
    const hkVector4 e1 = sub3(c[s1], c[0]);
    const hkVector4 e2 = sub3(c[s2], c[0]);
    if (e1.dot3(e2) > 1e-5f) {
        return false;
    }
    hkBoxAxes R;
    R.m_axis[0] = unit3(e1);
    R.m_axis[1] = unit3(e2);
    R.m_axis[2] = unit3(cross3(e1, e2));
    // coordinates along the axes (the inverse of an orthonormal matrix is its transpose)
    float lo[3] = {3.40282e38f, 3.40282e38f, 3.40282e38f}, hi[3] = {-3.40282e38f, -3.40282e38f, -3.40282e38f};
    float coord[8][3];
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) {
            coord[i][k] = R.m_axis[k].dot3(c[i]);
            lo[k] = std::fmin(lo[k], coord[i][k]);
            hi[k] = std::fmax(hi[k], coord[i][k]);
        }
    }
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Each corner must sit at the low or the high end of each axis, within 0.001.
            if (!(std::fabs(coord[i][k] - lo[k]) < 0.001f) && !(std::fabs(coord[i][k] - hi[k]) < 0.001f)) {
                return false;
            }
        }
    }
    h.set((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f, 0.0f);
    hkVector4 centre(0, 0, 0, 0);
    for (int k = 0; k < 3; ++k) {
        centre.addMul4((hi[k] + lo[k]) * 0.5f, R.m_axis[k]);
    }
    setBox(box, R, centre);
    // the rows of the rotation are the inverse's vectors: near the world axes, the box is axis-aligned
    bool aligned = true;
    for (int r = 0; r < 3 && aligned; ++r) {
        aligned = isNearAxis(hkVector4(box.m_rotation(r, 0), box.m_rotation(r, 1), box.m_rotation(r, 2)), tol);
    }
    if (aligned) {
        hkVector4 w;
        // Reorders the extents to world axes. With h = (1,2,3) and box axes along world y, z and
        // x, the result is (3,1,2); the absolute value removes the sign of reversed axes.
        w.setRotatedDir(box.m_rotation, h);
        h.set(std::fabs(w.v[0]), std::fabs(w.v[1]), std::fabs(w.v[2]), 0.0f);
        setBox(box, identityAxes(), centre);
    }
    for (int i = 0; i < n; ++i) {
        hkVector4 local;
        local.setTransformedInversePos(box, hull.m_vertices[i]);
        for (int k = 0; k < 3; ++k) {
            // Allows 0.1 percent, plus a small absolute amount for extents near zero.
            if (std::fabs(local.v[k]) > 1.001f * h.v[k] + 1e-6f) {
                return false;
            }
        }
    }
    return true;
}

void fitOrientedBox(const hkStridedVertices& points, hkVector4& halfExtents, hkTransform& box, int mode)
{
    hkHullGeometry hull;
    buildConvexHull(points, hull, 1);
    const int T = hull.m_triangles.getSize();
    if (T == 0) {
        // no surface: the box of the hull's vertices (a point or a segment) along the world axes
        hkVector4 lo(0, 0, 0, 0), hi(0, 0, 0, 0);
        for (int i = 0; i < hull.m_vertices.getSize(); ++i) {
            for (int k = 0; k < 3; ++k) {
                const float x = hull.m_vertices[i].v[k];
                // The first vertex sets both bounds; with no vertices they stay 0.
                lo.v[k] = i == 0 || x < lo.v[k] ? x : lo.v[k];
                hi.v[k] = i == 0 || x > hi.v[k] ? x : hi.v[k];
            }
        }
        halfExtents.set((hi.v[0] - lo.v[0]) * 0.5f, (hi.v[1] - lo.v[1]) * 0.5f, (hi.v[2] - lo.v[2]) * 0.5f, 0.0f);
        hkVector4 centre((hi.v[0] + lo.v[0]) * 0.5f, (hi.v[1] + lo.v[1]) * 0.5f, (hi.v[2] + lo.v[2]) * 0.5f, 0.0f);
        setBox(box, identityAxes(), centre);
        return;
    }
    // Corners shared by several triangles are repeated, so the covariance can weight the surface
    // by area.
    hkArray<hkVector4> soup;
    soup.reserve(3 * T);
    for (int i = 0; i < T; ++i) {
        soup.pushBack(hull.m_vertices[hull.m_triangles[i].m_a]);
        soup.pushBack(hull.m_vertices[hull.m_triangles[i].m_b]);
        soup.pushBack(hull.m_vertices[hull.m_triangles[i].m_c]);
    }
    if (detectExactBox(hull, halfExtents, box, 0.01f)) {
        return;
    }
    const int np = 3 * T;
    hkBoxAxes A = identityAxes();
    hkVector4 cA, hA, cB, hB;
    computeBoxOfTriangles(soup.begin(), A, cA, np, 16, hA);
    float vA = hA.v[0] * hA.v[1] * hA.v[2];
    hkMatrix3 K;
    hkVector4 centroid;
    computeTriangleCovariance(K, soup.begin(), np, 16, centroid, false);
    hkBoxAxes B;
    bool ok;
    computePrincipalAxes(ok, K, B.m_axis[0], B.m_axis[1], B.m_axis[2]);
    computeBoxOfTriangles(soup.begin(), B, cB, np, 16, hB);
    float vB = hB.v[0] * hB.v[1] * hB.v[2];
    // Refinement returns only axes and a volume, so the centre and extents are measured again for
    // the final axes.
    if (mode == 2) {
        hkBoxAxes r;
        vA = refineBoxRotation(r, A, soup.begin(), np, 16, 20);
        A = orthonormalised(r);
        computeBoxOfTriangles(soup.begin(), A, cA, np, 16, hA);
        vB = refineBoxRotation(r, B, soup.begin(), np, 16, 20);
        B = orthonormalised(r);
        computeBoxOfTriangles(soup.begin(), B, cB, np, 16, hB);
    }
    // On equal volumes the principal-axes box is taken.
    const bool useA = vB > vA;
    halfExtents = useA ? hA : hB;
    halfExtents.v[3] = 0.0f;
    setBox(box, useA ? A : B, useA ? cA : cB);
}
