#pragma once
// Point-array routines of the convex-hull code: sorting, welding of near-duplicates, scaling
// into the unit box and back, and dropping flagged points.
#include <cmath>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"
#include "physics/collide/shape/hkAabb.h"

// The cell of a direction (x, y, z) among 6 x grid x grid: the cube face it points through (its
// largest component's axis and sign) and the cell of a grid x grid split of that face. The
// hull's checks group planes and faces of like normals by it.
inline int hkHullNormalCell(double x, double y, double z, int grid)
{
    const double a[3] = {x, y, z};
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (std::fabs(a[k]) > std::fabs(a[axis])) {
            axis = k;
        }
    }
    const double m = std::fabs(a[axis]);
    int cell[2] = {0, 0};
    for (int k = 0, c = 0; k < 3; ++k) {
        if (k != axis) {
            const double t = m > 0.0 ? (a[k] / m + 1.0) * 0.5 * grid : 0.0;
            cell[c++] = t >= grid - 1 ? grid - 1 : (t > 0.0 ? int(t) : 0);
        }
    }
    return ((axis * 2 + (a[axis] < 0.0 ? 1 : 0)) * grid + cell[0]) * grid + cell[1];
}

// Hoare quicksort of a[lo..hi] (inclusive) with less(out, x, y) writing and returning x < y.
// The order of equal elements is not defined. The smaller part is sorted by recursion and the
// larger by the loop, so the depth stays logarithmic whatever the input.
template <class T, class Less>
void hkHullQuickSort(T* a, int lo, int hi, Less less)
{
    while (lo < hi) {
        const T pivot = a[(lo + hi) >> 1];
        int i = lo;
        int j = hi;
        bool r;
        do {
            while (less(r, a[i], pivot)) {
                ++i;
            }
            while (less(r, pivot, a[j])) {
                --j;
            }
            if (j < i) {
                break;
            }
            if (i != j) {
                const T t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
            ++i;
            --j;
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) {
                hkHullQuickSort(a, lo, j, less);
            }
            lo = i;
        } else {
            if (i < hi) {
                hkHullQuickSort(a, i, hi, less);
            }
            hi = j;
        }
    }
}

// A pointer with a float key and a record with a float key at its end: the sort elements of the
// hull merge.
struct hkHullKeyedPointer {
    const void* m_item;
    float m_key;
};
struct hkHullKeyedRecord {
    const void* m_left;
    const void* m_right;
    const void* m_parent;
    uint32_t m_corner;
    float m_key;
};

bool lessXyz(bool& out, const hkVector4& a, const hkVector4& b);
// lessXyz as a function object, which the sort inlines (the same order).
struct hkHullLessXyz {
    bool operator()(bool& out, const hkVector4& a, const hkVector4& b) const
    {
        if (a.v[0] != b.v[0]) {
            out = a.v[0] < b.v[0];
        } else if (a.v[1] != b.v[1]) {
            out = a.v[1] < b.v[1];
        } else {
            out = a.v[2] < b.v[2];
        }
        return out;
    }
};
bool lessPairKey(bool& out, const hkHullKeyedPointer& a, const hkHullKeyedPointer& b);
bool lessRecordKey(bool& out, const hkHullKeyedRecord& a, const hkHullKeyedRecord& b);

// Sorts a[lo..hi] by lessXyz (the order every caller sorts points and planes in).
inline void quickSortVectors(hkVector4* a, int lo, int hi)
{
    hkHullQuickSort(a, lo, hi, hkHullLessXyz{});
}

// The result of quickSortVectors(a, 0, n - 1), reached by a radix sort where it can be: when no
// two of the points are equal by lessXyz (and none is NaN) their ascending order is the only
// one, and any sort gives it. A stable radix sort by x, then an insertion pass by lessXyz that
// also tells a pair equal, give that order; on an equal pair, or where the pass would move too
// much, the points are put back as they were and sorted by quickSortVectors.
void sortPointsXyz(hkVector4* a, int n);
inline void quickSortPairs(hkHullKeyedPointer* a, int lo, int hi,
                           bool (*less)(bool&, const hkHullKeyedPointer&, const hkHullKeyedPointer&))
{
    hkHullQuickSort(a, lo, hi, less);
}
inline void quickSortRecords20(hkHullKeyedRecord* a, int lo, int hi,
                               bool (*less)(bool&, const hkHullKeyedRecord&, const hkHullKeyedRecord&))
{
    hkHullQuickSort(a, lo, hi, less);
}

// Drops from points sorted by lessXyz every point whose squared distance (x, y, z) to an
// earlier kept point is below squaredTolerance, together with the points right after it that
// are as close to that same kept point. Kept points keep their order; countOut = kept count.
void weldSortedPoints(float squaredTolerance, hkArray<hkVector4>& points, int& countOut);

// Min and max over the points, started from the first point (all four components), then x, y, z.
// An empty array gives the inverted box.
void computePointsAabb(const hkArray<hkVector4>& points, hkAabb& out);

// Maps the points' box onto the unit box round the origin: per axis an extent above FLT_EPSILON
// is divided out, a smaller one is left unscaled. w becomes 0.
void normalizePoints(hkArray<hkVector4>& points, hkVector4& extent, hkVector4& centre);
// The inverse of normalizePoints; w becomes centre's w.
void denormalizePoints(hkArray<hkVector4>& points, const hkVector4& extent, const hkVector4& centre);

// Keeps the points whose w is exactly 0, in order.
void removeFlaggedPoints(hkArray<hkVector4>& points);

// Flags (w = 1) and then drops every point that lies between two others on one line, within
// tolerance on the squared sine of the angle. Cubic: meant for fewer than 300 points.
void removeCollinearInteriorPoints(hkArray<hkVector4>& points, float tolerance);
