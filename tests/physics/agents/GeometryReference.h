/*
 * Computes reference answers by exhaustive comparison rather than by iteration. Points are
 * projected onto segments and triangles with clamping, the segment pair solver compares its result
 * with the four end projections, and the segment and triangle solver compares end points and edges
 * using the other functions. The functions are inline because the header is meant to be included
 * by several sources.
 */
#pragma once
// Double-precision closest points of points, segments, triangles and boxes: the reference the
// single-precision routines and agents are checked against.
#include <algorithm>
#include <cmath>

#include "physics/base/math/hkVector4.h"

namespace agents_test {

struct D3 {
    double x = 0, y = 0, z = 0;
    D3() = default;
    D3(double a, double b, double c) : x(a), y(b), z(c) {}
    // Explicit, so that a single-precision vector does not slip into the arithmetic unseen.
    // Widening is exact, and the fourth component is dropped.
    explicit D3(const hkVector4& v) : x(v.v[0]), y(v.v[1]), z(v.v[2]) {}
    D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
    D3 cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double len() const { return std::sqrt(dot(*this)); }
};

// A pair of closest points: on the first object, on the second.
struct DPair {
    D3 a, b;
    double dist() const { return (a - b).len(); }
};

inline D3 closestOnSegment(const D3& p, const D3& a, const D3& b)
{
    const D3 d = b - a;
    const double l2 = d.dot(d);
    // A segment of no length would divide by zero below, so its single point is the answer.
    if (l2 == 0) {
        return a;
    }
    // For p = (3, 1, 0) and a segment from the origin to (2, 0, 0) the ratio is 6 / 4 = 1.5, which
    // clamps to 1 and gives the end b.
    const double t = std::clamp((p - a).dot(d) / l2, 0.0, 1.0);
    return a + d * t;
}

// Closest point of triangle abc to p (regions of the triangle, double precision).
inline D3 closestOnTriangle(const D3& p, const D3& a, const D3& b, const D3& c)
{
    const D3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const D3 bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // vc, vb and va are unscaled weights of c, b and a. A weight that is not positive puts p on or
    // beyond the opposite edge, and the sign tests beside it confirm that p projects between that
    // edge's ends.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const D3 cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Scales the weights to a sum of 1; the share of a is what b and c leave over.
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Closest points of segments p0-p1 and q0-q1.
inline DPair segmentSegment(const D3& p0, const D3& p1, const D3& q0, const D3& q1)
{
    const D3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    double s = 0, t = 0;
    if (a <= 1e-300 && e <= 1e-300) {
        return {p0, q0};
    }
    if (a <= 1e-300) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = d1.dot(r);
        if (e <= 1e-300) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = d1.dot(d2);
            const double den = a * e - b * b;
            // The determinant vanishes for parallel segments. The limit is scaled by both squared
            // lengths, so it does not depend on their size, and s = 0 serves as a start that the
            // candidates below can improve.
            s = den > 1e-18 * a * e ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            // Once t is clamped to an end of the second segment, s no longer fits and is solved
            // again for that end.
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    DPair best{p0 + d1 * s, q0 + d2 * t};
    // Parallel segments: the clamped solve may miss an end of the other segment.
    const D3 cands[4][2] = {{p0, closestOnSegment(p0, q0, q1)}, {p1, closestOnSegment(p1, q0, q1)},
                            {closestOnSegment(q0, p0, p1), q0}, {closestOnSegment(q1, p0, p1), q1}};
    for (const auto& c : cands) {
        if ((c[0] - c[1]).len() < best.dist()) {
            best = {c[0], c[1]};
        }
    }
    return best;
}

// Closest points of segment p0-p1 and triangle abc (distance 0 when the segment pierces it).
inline DPair segmentTriangle(const D3& p0, const D3& p1, const D3& a, const D3& b, const D3& c)
{
    const D3 n = (b - a).cross(c - a);
    // The heights are scaled by the length of n, which cancels in the ratio below: 2 and -2 meet
    // the plane halfway.
    const double h0 = (p0 - a).dot(n), h1 = (p1 - a).dot(n);
    if ((h0 <= 0 && h1 >= 0) || (h0 >= 0 && h1 <= 0)) {
        // Equal heights get here only when both are zero, so the segment lies in the plane and has
        // no single crossing point.
        if (h0 != h1) {
            const D3 x = p0 + (p1 - p0) * (h0 / (h0 - h1));
            const D3 onT = closestOnTriangle(x, a, b, c);
            // The crossing lies within the triangle when its closest triangle point is the
            // crossing itself, up to rounding.
            if ((onT - x).len() < 1e-12) {
                return {x, onT};
            }
        }
    }
    // Without a crossing, a closest pair involves an end of the segment or an edge of the
    // triangle, so two ends and three edges suffice.
    DPair best{p0, closestOnTriangle(p0, a, b, c)};
    const DPair e1{p1, closestOnTriangle(p1, a, b, c)};
    if (e1.dist() < best.dist()) best = e1;
    const D3 edges[3][2] = {{a, b}, {b, c}, {c, a}};
    for (const auto& e : edges) {
        const DPair s = segmentSegment(p0, p1, e[0], e[1]);
        if (s.dist() < best.dist()) best = s;
    }
    return best;
}

} // namespace agents_test
