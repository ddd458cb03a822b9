/*
 * Splits each point set into simplices, measures every pair with one simplex from each set, and
 * keeps the closest pair of points. The cost grows with the cube of each set's size: 8 points give
 * 56 triangles, so two such sets take 56 x 56 pair tests. A set holds either one point or at least
 * three; two points form a simplex that simplexPair reports as a test failure.
 */
#pragma once
// Double-precision distance of two convex hulls given by their points, by brute force over
// every pair of simplices (points, and the triangles of each set): the reference for separated
// convex pairs.
#include <gtest/gtest.h>

#include <vector>

#include "physics/agents/GeometryReference.h"

namespace agents_test {

inline std::vector<std::vector<D3>> simplices(const std::vector<D3>& p)
{
    std::vector<std::vector<D3>> out;
    const size_t n = p.size();
    if (n < 3) {
        out.push_back(p);
        return out;
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) out.push_back({p[i], p[j], p[k]});
    return out;
}

inline DPair simplexPair(const std::vector<D3>& a, const std::vector<D3>& b)
{
    if (a.size() == 1 && b.size() == 1) return {a[0], b[0]};
    if (a.size() == 1 && b.size() == 3) return {a[0], closestOnTriangle(a[0], b[0], b[1], b[2])};
    if (a.size() == 3 && b.size() == 1) return {closestOnTriangle(b[0], a[0], a[1], a[2]), b[0]};
    // For separate triangles, some closest pair has an end on an edge of one of them, so six
    // edge-against-triangle tests, three each way, are enough.
    if (a.size() == 3 && b.size() == 3) {
        DPair best{a[0], b[0]};
        double d = 1e300;
        for (int e = 0; e < 3; ++e) {
            DPair p = segmentTriangle(a[size_t(e)], a[size_t((e + 1) % 3)], b[0], b[1], b[2]);
            if (p.dist() < d) {
                d = p.dist();
                best = p;
            }
            DPair q = segmentTriangle(b[size_t(e)], b[size_t((e + 1) % 3)], a[0], a[1], a[2]);
            if (q.dist() < d) {
                d = q.dist();
                // q was measured from b's edge, so its ends are swapped to keep the first point on
                // a.
                best = {q.b, q.a};
            }
        }
        return best;
    }
    ADD_FAILURE();
    return {};
}

inline DPair hullDistance(const std::vector<D3>& a, const std::vector<D3>& b)
{
    DPair best{};
    double d = 1e300;
    for (const auto& sa : simplices(a))
        for (const auto& sb : simplices(b)) {
            const DPair p = simplexPair(sa, sb);
            if (p.dist() < d) {
                d = p.dist();
                best = p;
            }
        }
    return best;
}

} // namespace agents_test
