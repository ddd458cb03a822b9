#include "physics/collide/util/hkHullMerge.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "physics/base/math/hkMath.h"
#include "physics/collide/util/hkExactSum.h"
#include "physics/collide/util/hkHullPointUtil.h"
#include "physics/collide/util/hkHullWrapRecordSets.h"

int64_t g_hullWrapRecords = 0;

namespace {
constexpr float kFloatEpsilon = 1.1920929e-7f;
// The pseudo-angle of a candidate on the bridge line: after every other.
constexpr float kOnBridgeLine = 1.70141e38f;
constexpr uint16_t kNone = 0xFFFF;
// How many parallel wrap paths are followed at most. A wrap step that makes more records than
// this has met ties it cannot tell apart (see WrapRule).
constexpr int kMaxFrontier = 256;
// What Merger::run returns when more than kOutgrownSteps of its steps made more records than
// kMaxFrontier.
constexpr int kFrontierOutgrown = 2;
constexpr int kOutgrownSteps = 16;

// How a wrap treats the records of a step that repeat one another.
//
// Where ties cannot be told apart (points exactly in the plane of the last band triangle all
// measure a pseudo-angle of 0, whatever their direction in that plane) both ends are followed,
// and when that repeats the paths double at every step, many of them the very same record (the
// same two end half-edges, third corner and key) reached in another order. A wrap that goes
// round without closing (thin slabs whose bands never split a hull cleanly) then runs to its
// step limit with 256 records a step, each checked for closing against all its ancestors: one
// merge of a flat box of a few thousand points took 13 s.
enum class WrapRule {
    // every record is followed; the wrap gives up (kFrontierOutgrown) once more than
    // kOutgrownSteps of its steps made more than kMaxFrontier records
    KeepRepeats,
    // a record is not made again when the step already holds one with the same two end
    // half-edges and third corner and no larger key: it would lead where that one leads, only
    // its ancestors differ; a step that still makes more than kMaxFrontier records keeps its
    // best ones
    DropRepeats,
};

enum Side : int { LEFT = 0, RIGHT = 1 };

// Where a wrap takes a candidate measured as on the bridge line (its angle at A within the
// collinear tolerance) to lie on it (see Merger::reviewNearLine).
enum class LineSight {
    // on the line seen from A
    FromA,
    // on the line seen from both ends
    FromBothEnds,
    // seen from A until the wrap has settled a flat tie, from both ends after: a wrap that settles
    // one is checked against every point of both hulls when it closes, and the two hulls then
    // share a plane in which a far A sees neighbouring points within the tolerance of the line
    FromBothEndsOnceSettled,
};

// The sign of (b - a) x (c - a) seen along the axis `axis` (0, 1 or 2): the points projected onto
// the plane of the other two coordinates, the turn from a to b to c there counter-clockwise (1),
// clockwise (-1) or none (0), decided exactly. The determinant is the sum of six products of two
// coordinates, each exact in double (a float has 24 bits), its sign taken exactly.
int exactTurn(const hkVector4& a, const hkVector4& b, const hkVector4& c, int axis)
{
    const int i = axis == 0 ? 1 : 0;
    const int j = axis == 2 ? 1 : 2;
    const double ax = a.v[i], ay = a.v[j], bx = b.v[i], by = b.v[j], cx = c.v[i], cy = c.v[j];
    const double terms[6] = {bx * cy, -(bx * ay), -(ax * cy), -(by * cx), by * ax, ay * cx};
    return hkSignOfSum(terms);
}

// The coordinate along which a plane of normal n is seen best: its largest component.
int viewAxis(const hkVector4& n)
{
    const float x = std::fabs(n.v[0]), y = std::fabs(n.v[1]), z = std::fabs(n.v[2]);
    return x >= y && x >= z ? 0 : (y >= z ? 1 : 2);
}

hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f);
}
hkVector4 add3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], 0.0f);
}
hkVector4 cross3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    c.v[3] = 0.0f;
    return c;
}
// unit(v) in x, y, z; the zero vector stays zero.
inline __attribute__((always_inline)) hkVector4 unit3(const hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    if (!(l2 > 0.0f)) {
        return hkVector4(0, 0, 0, 0);
    }
    const float s = 1.0f / hkMath::sqrt(l2);
    return hkVector4(v.v[0] * s, v.v[1] * s, v.v[2] * s, 0.0f);
}

const hkVector4& pointOf(const hkHullTopology& t, int he)
{
    return t.m_vertices[t.edge(he).m_vertex];
}

hkVector4 bridgeNormal(const hkVector4& p, const hkVector4& q)
{
    const hkVector4 d = unit3(sub3(p, q));
    hkVector4 c = cross3(d, hkVector4(0, 1, 0));
    if (c.lengthSquared3() < kFloatEpsilon) {
        c = cross3(d, hkVector4(0, 0, 1));
    }
    return unit3(c);
}

// The highest half-edge index j in lo..i whose point lies above the plane through P with normal n
// (n . (P_j - P) > 1e-7), or -1: four half-edges at a time, each lane the scalar sum's
// operations in the scalar order.
int lastAbove(const hkHullTopology& t, int i, int lo, const hkVector4& n, const hkVector4& P)
{
    const __m128 nx = _mm_set1_ps(n.v[0]), ny = _mm_set1_ps(n.v[1]), nz = _mm_set1_ps(n.v[2]);
    const __m128 px = _mm_set1_ps(P.v[0]), py = _mm_set1_ps(P.v[1]), pz = _mm_set1_ps(P.v[2]);
    const __m128 eps = _mm_set1_ps(1e-7f);
    for (; i - 3 >= lo; i -= 4) {
        // lanes 0..3: half-edges i, i-1, i-2, i-3
        __m128 x = _mm_loadu_ps(pointOf(t, i).v);
        __m128 y = _mm_loadu_ps(pointOf(t, i - 1).v);
        __m128 z = _mm_loadu_ps(pointOf(t, i - 2).v);
        __m128 w = _mm_loadu_ps(pointOf(t, i - 3).v);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_sub_ps(x, px)), _mm_mul_ps(ny, _mm_sub_ps(y, py))),
                                    _mm_mul_ps(nz, _mm_sub_ps(z, pz)));
        const int above = _mm_movemask_ps(_mm_cmpgt_ps(d, eps));
        if (above != 0) {
            return i - __builtin_ctz(unsigned(above));
        }
    }
    for (; i >= lo; --i) {
        if (n.dot3(sub3(pointOf(t, i), P)) > 1e-7f) {
            return i;
        }
    }
    return -1;
}

// The pseudo-angles of four points about the bridge at once (see wrapPseudoAngleAbout4), inlined
// into the wrap's candidate walk; a mask of the lanes on the bridge line (bit i for out[i]).
inline __attribute__((always_inline)) int pseudoAngleAbout4(const hkHullBuildConfig& cfg,
                                                             const hkVector4* const P[4], const hkVector4& n,
                                                             const hkVector4& A, const hkVector4& m, float out[4])
{
    // the four points as x, y, z rows
    __m128 x = _mm_loadu_ps(P[0]->v);
    __m128 y = _mm_loadu_ps(P[1]->v);
    __m128 z = _mm_loadu_ps(P[2]->v);
    __m128 w = _mm_loadu_ps(P[3]->v);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(A.v[0]));
    const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(A.v[1]));
    const __m128 dz = _mm_sub_ps(z, _mm_set1_ps(A.v[2]));
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(d2));
    const __m128 ux = _mm_mul_ps(dx, inv);
    const __m128 uy = _mm_mul_ps(dy, inv);
    const __m128 uz = _mm_mul_ps(dz, inv);
    const __m128 nu = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(n.v[0]), ux), _mm_mul_ps(_mm_set1_ps(n.v[1]), uy)),
                                 _mm_mul_ps(_mm_set1_ps(n.v[2]), uz));
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 s = _mm_xor_ps(nu, signBit);
    const __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m.v[0]), ux), _mm_mul_ps(_mm_set1_ps(m.v[1]), uy)),
                                _mm_mul_ps(_mm_set1_ps(m.v[2]), uz));
    const __m128 absS = _mm_andnot_ps(signBit, s);
    const __m128 absG = _mm_andnot_ps(signBit, g);
    const __m128 zero = _mm_setzero_ps();
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128 eight = _mm_set1_ps(8.0f);
    const __m128 t = _mm_set1_ps(cfg.m_wrapTieTolerance);
    auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };

    // |s| < 1e-6 and |g| < 1e-7: 4 when g < 0, else 0
    const __m128 tiny = _mm_and_ps(_mm_cmplt_ps(absS, _mm_set1_ps(1e-6f)), _mm_cmplt_ps(absG, _mm_set1_ps(1e-7f)));
    const __m128 rTiny = _mm_and_ps(_mm_cmplt_ps(g, zero), four);
    // |g| < |s|: (2 - g/s) plus 4 when s < -1e-6
    const __m128 steep = _mm_cmplt_ps(absG, absS);
    const __m128 rSteep = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_div_ps(g, s)),
                                     _mm_and_ps(_mm_cmplt_ps(s, _mm_set1_ps(-1e-6f)), four));
    // otherwise b, then 0 within the tie tolerance, plus 8 when g > 1e-6 and |s| < 1e-7
    const __m128 sSmall = _mm_cmplt_ps(absS, _mm_set1_ps(1e-6f));
    const __m128 b = select(_mm_and_ps(_mm_cmplt_ps(g, _mm_set1_ps(-0.999999f)), sSmall), four,
                            _mm_add_ps(_mm_div_ps(s, g), _mm_and_ps(_mm_cmplt_ps(g, _mm_set1_ps(-1e-6f)), four)));
    const __m128 plus8 = _mm_and_ps(_mm_cmpgt_ps(g, _mm_set1_ps(1e-6f)), _mm_cmplt_ps(absS, _mm_set1_ps(1e-7f)));
    const __m128 rFlat = _mm_andnot_ps(_mm_cmplt_ps(_mm_andnot_ps(signBit, b), t), _mm_add_ps(b, _mm_and_ps(plus8, eight)));
    __m128 r = select(tiny, rTiny, select(steep, rSteep, rFlat));
    r = _mm_add_ps(r, _mm_and_ps(_mm_cmplt_ps(r, _mm_xor_ps(t, signBit)), eight));
    r = _mm_andnot_ps(_mm_cmpgt_ps(r, eight), r);
    // a point at A gives 0, a point on the bridge line 1.70141e38
    const __m128 collinear = _mm_set1_ps(cfg.m_collinearTolerance);
    r = select(_mm_cmplt_ps(_mm_add_ps(_mm_mul_ps(s, s), _mm_mul_ps(g, g)), collinear), _mm_set1_ps(kOnBridgeLine), r);
    r = _mm_andnot_ps(_mm_cmplt_ps(d2, collinear), r);
    _mm_storeu_ps(out, r);
    return _mm_movemask_ps(_mm_cmpeq_ps(r, _mm_set1_ps(kOnBridgeLine)));
}

// wrapPseudoAngleAbout; without lineTest a candidate near the bridge line is measured like any
// other instead of being put last (see Merger::reviewNearLine).
inline float pseudoAngleAbout(const hkHullBuildConfig& cfg, const hkVector4& P, const hkVector4& n, const hkVector4& A,
                              const hkVector4& m, bool lineTest)
{
    const hkVector4 d = sub3(P, A);
    const float d2 = d.lengthSquared3();
    if (d2 < cfg.m_collinearTolerance) {
        return 0.0f;
    }
    hkVector4 u = d;
    u.mul4(1.0f / hkMath::sqrt(d2));
    const float s = -n.dot3(u);
    const float g = m.dot3(u);
    if (lineTest && s * s + g * g < cfg.m_collinearTolerance) {
        return kOnBridgeLine;
    }
    const float t = cfg.m_wrapTieTolerance;
    float r;
    if (std::fabs(s) < 1e-6f && std::fabs(g) < 1e-7f) {
        r = g < 0.0f ? 4.0f : 0.0f;
    } else if (std::fabs(g) < std::fabs(s)) {
        r = (2.0f - g / s) + (s < -1e-6f ? 4.0f : 0.0f);
    } else {
        const float b = (g < -0.999999f && std::fabs(s) < 1e-6f) ? 4.0f : s / g + (g < -1e-6f ? 4.0f : 0.0f);
        r = std::fabs(b) < t ? 0.0f : b + ((g > 1e-6f && std::fabs(s) < 1e-7f) ? 8.0f : 0.0f);
    }
    if (r < -t) {
        r += 8.0f;
    }
    if (r > 8.0f) {
        r = 0.0f;
    }
    return r;
}

// ---- degenerate inputs: points and segments ----

bool mergeDegenerateHulls(const hkHullBuildConfig& cfg, const hkHullTopology& L, const hkHullTopology& R,
                          hkHullTopology& out)
{
    const int nl = L.getNumHalfEdges();
    const int nr = R.getNumHalfEdges();
    if (nl >= 3 || nr >= 3 || nl == 0 || nr == 0) {
        return false;
    }
    if (nl == 1 && nr == 1) {
        out.makeSegmentHull(L.edge(0).m_vertex, R.edge(0).m_vertex);
        return true;
    }
    int lo, hi, b, b2 = -1;
    if (nl == 2) {
        lo = L.edge(0).m_vertex;
        hi = L.edge(1).m_vertex;
        b = R.edge(0).m_vertex;
        if (nr == 2) {
            b2 = R.edge(1).m_vertex;
        }
    } else {
        lo = L.edge(0).m_vertex;
        hi = R.edge(1).m_vertex;
        b = R.edge(0).m_vertex;
    }
    if (hi < lo) {
        const int t = lo;
        lo = hi;
        hi = t;
    }
    const hkVector4* P = out.m_vertices;
    // Collinear when every point lies on the line of the farthest pair (squared sine of the angle
    // below the tolerance); this covers the points in any order along the line.
    int ids[4] = {lo, hi, b, b2};
    const int count = b2 >= 0 ? 4 : 3;
    static const int pairs[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    const int numPairs = count == 4 ? 6 : 3;
    float best = -1.0f;
    int bi = 0, bj = 1;
    for (int k = 0; k < numPairs; ++k) {
        const float l = sub3(P[ids[pairs[k][0]]], P[ids[pairs[k][1]]]).lengthSquared3();
        if (l > best) {
            best = l;
            bi = ids[pairs[k][0]];
            bj = ids[pairs[k][1]];
        }
    }
    const hkVector4 dir = unit3(sub3(P[bj], P[bi]));
    for (int k = 0; k < count; ++k) {
        const hkVector4 u = unit3(sub3(P[ids[k]], P[bi]));
        if (cross3(u, dir).lengthSquared3() >= cfg.m_collinearTolerance) {
            return false; // a proper triangle or tetrahedron: the general merge
        }
    }
    out.makeSegmentHull(bi, bj);
    return true;
}

// ---- wrapping ----

struct Record {
    int left;        // half-edge of the left hull at the bridge's left end
    int right;       // half-edge of the right hull at its right end
    int parent;      // index of the record it was reached from, -1 for the first
    uint32_t corner; // third corner of the triangle that produced it; all ones for the first
    float key;       // accumulated angle excess
    float n[3];      // reference normal, set when the record is expanded
};

// The fields of a record that a wrap step reads, taken one by one.
struct RecordEnds {
    int left;
    int right;
    int parent;
    uint32_t corner;
    float key;
};

struct Candidate {
    int side;
    int he;
    float angle;
};

// A wrap step's candidates of one side. The walk round an end writes its candidates in place
// (its storage reserved for the most the walk can meet) and then sets their count, with no
// check of the capacity per candidate.
class CandidateList : public hkInplaceArray<Candidate, 64> {
public:
    // Room for n candidates from the start; the list is empty.
    Candidate* reserveWalk(int n)
    {
        clear();
        if (reserve(n) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
        return begin();
    }
    // The first n candidates written since reserveWalk are the list.
    void setWalked(int n) { m_size = n; }
};

static_assert(offsetof(hkHullHalfEdge, m_mark) == 6, "the mark is the last of the four fields");

// The storage of a stack whose count its user keeps: it only grows, keeping the first `used`
// entries, and holds at least one entry.
class WorkStack : public hkInplaceArray<int, 128> {
public:
    // Twice the room, the first `used` entries kept.
    int* grow(int used)
    {
        m_size = used;
        if (reserve(2 * getCapacity()) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
        m_size = 0;
        return begin();
    }
};

// Makes n the array's size with the storage growth of setSize (the same blocks taken), leaving
// the new places as they are: for trivial elements that the caller writes in full next.
template <class T>
void resizeForOverwrite(hkArray<T>& a, int n)
{
    if (n > a.getCapacity()) {
        const int want = 2 * a.getCapacity() > n ? 2 * a.getCapacity() : n;
        if (a.reserveExactly(want) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
    a.setSizeUnchecked(n);
}

struct PathEntry {
    int left;
    int right;
};

// The sorts' orders as function objects, so that the sort inlines the comparison (the same
// quicksort either way).
struct LessCandidate {
    bool operator()(bool& out, const Candidate& a, const Candidate& b) const
    {
        out = a.angle < b.angle;
        return out;
    }
};
struct LessRecord {
    bool operator()(bool& out, const Record& a, const Record& b) const
    {
        out = a.key < b.key;
        return out;
    }
};

void sortCandidates(hkArray<Candidate>& c)
{
    if (c.getSize() > 1) {
        hkHullQuickSort(c.begin(), 0, c.getSize() - 1, LessCandidate{});
    }
}

// Swaps the smallest (at `first`) into place 0 and the second smallest (at `second`) into place 1;
// a second smallest at place 0 has moved to `first` by then.
void swapTwoToFront(Candidate* a, int first, int second)
{
    const Candidate t0 = a[0];
    a[0] = a[first];
    a[first] = t0;
    if (second == 0) {
        second = first;
    }
    const Candidate t1 = a[1];
    a[1] = a[second];
    a[second] = t1;
}

// Puts the candidates in the order the wrap reads them. The wrap reads the smallest angle, then
// goes on through the list only while an angle lies within `near` (the tie or the frontier
// tolerance, whichever is larger) of it. When the smallest angle is alone by more than that
// margin (and no angle is NaN), only the first two places are read, and any sort leaves the
// smallest and the second smallest there: those two are swapped into place and the rest is left
// unsorted. Otherwise the whole list is sorted.
void orderCandidates(hkArray<Candidate>& c, float tieTol, float frontTol)
{
    const int n = c.getSize();
    if (n <= 2) {
        sortCandidates(c);
        return;
    }
    Candidate* const a = c.begin();
    if (n <= 4 && c.getCapacity() >= 4) {
        // Up to four angles: the same search as below in one vector (the lanes past the list
        // +inf, so that neither smallest is taken from them).
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        const __m128 inList = _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(n)));
        const __m128 inf = _mm_set1_ps(__builtin_inff());
        __m128 v = _mm_setr_ps(a[0].angle, a[1].angle, a[2].angle, a[3].angle);
        v = _mm_or_ps(_mm_and_ps(inList, v), _mm_andnot_ps(inList, inf));
        const int nan = _mm_movemask_ps(_mm_cmpunord_ps(v, v));
        auto lowest = [](__m128 x) {
            __m128 m = _mm_min_ps(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)));
            m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
            return m;
        };
        auto firstLane = [](__m128 x, __m128 m) {
            return __builtin_ctz(unsigned(_mm_movemask_ps(_mm_cmpeq_ps(x, m))) | 0x10u);
        };
        const __m128 m1 = lowest(v);
        const int first = firstLane(v, m1);
        const __m128 was = _mm_castsi128_ps(_mm_cmpeq_epi32(lane, _mm_set1_epi32(first)));
        const __m128 w = _mm_or_ps(_mm_andnot_ps(was, v), _mm_and_ps(was, inf));
        const __m128 m2 = lowest(w);
        const int second = firstLane(w, m2);
        const float gap = _mm_cvtss_f32(m2) - _mm_cvtss_f32(m1);
        if (nan != 0 || second >= n || gap < tieTol || !(gap > frontTol)) {
            sortCandidates(c);
            return;
        }
        swapTwoToFront(a, first, second);
        return;
    }
    if (n <= 8 && c.getCapacity() >= 8) {
        // Up to eight angles in two vectors, the places past the list +inf. With no NaN the
        // scan below finds the earliest smallest angle and the earliest smallest of the others;
        // the same two come from the vector minima and the first lanes that hold them (a
        // smallest angle held twice gives a gap of 0, sorted either way).
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i count = _mm_set1_epi32(n);
        const __m128 inList0 = _mm_castsi128_ps(_mm_cmplt_epi32(lane, count));
        const __m128 inList1 = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_add_epi32(lane, _mm_set1_epi32(4)), count));
        const __m128 inf = _mm_set1_ps(__builtin_inff());
        // the storage holds eight candidates whatever the size: the angles past it are read and
        // replaced
        __m128 v0 = _mm_setr_ps(a[0].angle, a[1].angle, a[2].angle, a[3].angle);
        __m128 v1 = _mm_setr_ps(a[4].angle, a[5].angle, a[6].angle, a[7].angle);
        v0 = _mm_or_ps(_mm_and_ps(inList0, v0), _mm_andnot_ps(inList0, inf));
        v1 = _mm_or_ps(_mm_and_ps(inList1, v1), _mm_andnot_ps(inList1, inf));
        const int nan = _mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(v0, v0), _mm_cmpunord_ps(v1, v1)));
        auto lowest = [](__m128 x, __m128 y) {
            __m128 m = _mm_min_ps(x, y);
            m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
            m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
            return m;
        };
        auto firstLane = [](__m128 x, __m128 y, __m128 m) {
            const int bits = _mm_movemask_ps(_mm_cmpeq_ps(x, m)) | (_mm_movemask_ps(_mm_cmpeq_ps(y, m)) << 4);
            return __builtin_ctz(unsigned(bits) | 0x100u);
        };
        const __m128 m1 = lowest(v0, v1);
        const int first = firstLane(v0, v1, m1);
        // the smallest taken out of its lane
        const __m128i at = _mm_set1_epi32(first);
        const __m128 was0 = _mm_castsi128_ps(_mm_cmpeq_epi32(lane, at));
        const __m128 was1 = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_add_epi32(lane, _mm_set1_epi32(4)), at));
        const __m128 w0 = _mm_or_ps(_mm_andnot_ps(was0, v0), _mm_and_ps(was0, inf));
        const __m128 w1 = _mm_or_ps(_mm_andnot_ps(was1, v1), _mm_and_ps(was1, inf));
        const __m128 m2 = lowest(w0, w1);
        int second = firstLane(w0, w1, m2);
        const float gap = _mm_cvtss_f32(m2) - _mm_cvtss_f32(m1);
        if (nan != 0 || second >= n || gap < tieTol || !(gap > frontTol)) {
            sortCandidates(c);
            return;
        }
        swapTwoToFront(a, first, second);
        return;
    }
    int first = 0;
    int second = 1;
    if (a[1].angle < a[0].angle) {
        first = 1;
        second = 0;
    }
    bool ordered = a[0].angle == a[0].angle && a[1].angle == a[1].angle;
    // the two smallest so far by selection rather than branches (the angles come in no order
    // a predictor could learn); the comparisons are those of the nested test "below the
    // second, then below the first"
    float firstAngle = a[first].angle;
    float secondAngle = a[second].angle;
    for (int i = 2; i < n; ++i) {
        const float x = a[i].angle;
        ordered = ordered & (x == x);
        // all ones when below, as masks for the indices
        const int belowSecond = -int(x < secondAngle);
        const int belowFirst = belowSecond & -int(x < firstAngle);
        second = (second & ~belowSecond) | (((first & belowFirst) | (i & ~belowFirst)) & belowSecond);
        first = (first & ~belowFirst) | (i & belowFirst);
        firstAngle = a[first].angle;
        secondAngle = a[second].angle;
    }
    const float gap = a[second].angle - a[first].angle;
    if (!ordered || gap < tieTol || !(gap > frontTol)) {
        sortCandidates(c);
        return;
    }
    swapTwoToFront(a, first, second);
}

class Merger {
public:
    Merger(const hkHullBuildConfig& cfg, const hkHullTopology& L, const hkHullTopology& R, hkHullTopology& out,
           WrapRule rule, bool settleFlatTies, LineSight sight)
        : m_cfg(cfg), m_L(L), m_R(R), m_out(out), m_P(L.m_vertices), m_rule(rule), m_settleFlatTies(settleFlatTies),
          m_sight(sight)
    {
    }

    // 0 when a band closed and was stitched into out, 1 when none closed within the step limit,
    // kFrontierOutgrown when the rule gives up on a step's records.
    int run();
    // How many wrap records the run made.
    int records() const { return m_pool.getSize(); }
    // How many ties at 0 between the two ends the run settled in their plane.
    int settledTies() const { return m_settled; }
    // Whether the run put on the bridge line a candidate that lies on it seen from A only (with
    // LineSight::FromBothEndsOnceSettled, before its first settled tie).
    bool nearLineOffB() const { return m_nearLineOffB; }

private:
    const hkHullTopology& hull(int side) const { return side == LEFT ? m_L : m_R; }
    hkArray<uint16_t>& marks(int side) { return side == LEFT ? m_marksL : m_marksR; }

    void findInitialBridge(int& a, int& b, hkVector4& n) const;
    hkVector4 referenceNormal(const Record& r) const;
    // The wrap candidates of both ends of record r's bridge A-B, each side's sorted by angle.
    // Only the front of each list is in order when the rest is never read (see orderCandidates;
    // frontTol is the frontier's angle tolerance).
    void collectWrapCandidates(const RecordEnds& r, const hkVector4& n, const hkVector4& A, const hkVector4& B,
                               float frontTol, CandidateList& left, CandidateList& right) const;
    void reorderTiedCandidates(float t, const hkVector4& n, const hkVector4& endPoint, bool endIsA,
                               const hkVector4& A, const hkVector4& B, hkArray<Candidate>& list) const;
    void resolveCandidateTies(hkArray<Candidate>& c, const hkVector4& n, int side, const hkVector4& A,
                              const hkVector4& B) const;
    int settleFlatTie(const hkVector4& n, const hkVector4& A, const hkVector4& B, const hkVector4& CL,
                      const hkVector4& CR) const;
    // The candidates of c that measured as on the bridge line A-B but do not lie on it seen from B:
    // where the wrap's sight is from both ends they are measured again like any other; where it is
    // from A, the first one found sets m_nearLineOffB.
    void reviewNearLine(hkArray<Candidate>& c, const hkVector4& n, const hkVector4& A, const hkVector4& B,
                        const hkVector4& axis) const;
    // The comparison of a new record nr2 (its ends' vertices lv and rv) with the records the
    // step that starts at newBegin has made, through their chains: an earlier record with the
    // same vertices and corner and a smaller key takes nr2's place; true when nr2 is dropped as a
    // repeat. nr2's place in the chains is taken when it is not.
    bool repeatedInChains(StepRecordChains& chains, int newBegin, const Record& nr2, uint16_t lv, uint16_t rv,
                          bool dropRepeats);
    // Whether a record before finishedEnd (those of the finished steps) has r's ends and corner.
    bool finishedHolds(FinishedRecordSet& finished, int finishedEnd, const Record& r) const;
    bool classifyHullSide(int side);
    bool floodHullFaces(int side, int start, uint16_t value);
    int stitchMergedHull();

    const hkHullBuildConfig& m_cfg;
    const hkHullTopology& m_L;
    const hkHullTopology& m_R;
    hkHullTopology& m_out;
    const hkVector4* m_P;
    const WrapRule m_rule;
    const bool m_settleFlatTies;
    const LineSight m_sight;
    // Whether a candidate was put on the bridge line that does not lie on it seen from B: without
    // one, a run with LineSight::FromBothEnds would make the very same steps.
    mutable bool m_nearLineOffB = false;
    int m_settled = 0;
    // Most merges join small hulls near the leaves of the divide and conquer: their records and
    // marks fit in place, with no block taken from the thread's memory and no copy as they grow.
    hkInplaceArray<Record, 64> m_pool;
    hkInplaceArray<PathEntry, 64> m_path;
    static constexpr int kMarksInPlace = 256;
    hkInplaceArray<uint16_t, kMarksInPlace> m_marksL;
    hkInplaceArray<uint16_t, kMarksInPlace> m_marksR;
    // how many half-edges of each side the last classification kept (marked 1 or 2)
    int m_keptL = 0;
    int m_keptR = 0;
    WorkStack m_stack;
    // The value of the flood that walked each half-edge's face in the current side's
    // classification, 0 for none (see floodHullFaces).
    hkInplaceArray<uint8_t, kMarksInPlace> m_walked;
    // How many records were written with each pair of ends (by a hash of the two half-edges,
    // counting up to 2): a record whose count is below 2 has no ancestor with its ends, and the
    // walk back over its ancestors would find none. Shared slots only cause walks that find
    // nothing. A large wrap that settles flat ties goes round a flat hull with a record for
    // nearly every step and shares many slots: from its first settled tie on, it counts the pairs
    // again in a table of its own with at least twice as many slots as its half-edges (with 512
    // slots alone, shared slots sent many of its records on walks that found nothing).
    static constexpr int kEndSlots = 512;
    uint8_t m_endWrites[kEndSlots];
    bool m_wideEnds = false;
    int m_wideShift = 32;
    hkArray<uint16_t> m_wideEndWrites;
    static uint32_t endHash(const Record& r)
    {
        return uint32_t(r.left) * 0x9E3779B1u ^ uint32_t(r.right) * 0x85EBCA77u;
    }
    static int endSlot(const Record& r) { return int(endHash(r) >> 23); }
    // Whether a record with r's ends may have been written before r.
    bool endsMayRepeat(const Record& r) const
    {
        return m_endWrites[endSlot(r)] >= 2 &&
               (!m_wideEnds || m_wideEndWrites[int(endHash(r) >> m_wideShift)] >= 2);
    }
    void noteWideEnds(const Record& r)
    {
        uint16_t& w = m_wideEndWrites[int(endHash(r) >> m_wideShift)];
        w = w < 2 ? uint16_t(w + 1) : w;
    }
    void noteEnds(const Record& r)
    {
        uint8_t& c = m_endWrites[endSlot(r)];
        c = c < 2 ? uint8_t(c + 1) : c;
        if (__builtin_expect(m_wideEnds, 0)) {
            noteWideEnds(r);
        }
    }
    // The wide table of a merge of more than 256 half-edges, counting every record made so far.
    void countEndsWidely()
    {
        const int edges = m_L.getNumHalfEdges() + m_R.getNumHalfEdges();
        if (m_wideEnds || 2 * edges <= kEndSlots) {
            return;
        }
        int slotBits = 10;
        while ((1 << slotBits) < 2 * edges && slotBits < 17) {
            ++slotBits;
        }
        m_wideEnds = true;
        m_wideShift = 32 - slotBits;
        m_wideEndWrites.setSize(1 << slotBits);
        std::memset(m_wideEndWrites.begin(), 0, sizeof(uint16_t) << slotBits);
        for (int i = 0; i < m_pool.getSize(); ++i) {
            noteWideEnds(m_pool[i]);
        }
    }
};

void Merger::findInitialBridge(int& a, int& b, hkVector4& n) const
{
    const int nl = m_L.getNumHalfEdges();
    const int nr = m_R.getNumHalfEdges();
    a = 0;
    b = 0;
    n = bridgeNormal(pointOf(m_L, a), pointOf(m_R, b));
    // Each side's half-edges below checkedL (checkedR) are known to lie on or below the plane
    // through that side's end with normal n: a sweep tests them again only after n has changed,
    // since the same test of the same points gives the same answer. The end itself never lies
    // above its own plane.
    int checkedL = 0;
    int checkedR = 0;
    for (int sweep = 0; sweep < 2 * (nl + nr); ++sweep) {
        bool moved = false;
        int last = -1;
        for (int i = nl - 1; (i = lastAbove(m_L, i, checkedL, n, pointOf(m_L, a))) >= 0; --i) {
            a = i;
            n = bridgeNormal(pointOf(m_L, a), pointOf(m_R, b));
            moved = true;
            last = i;
            checkedL = 0;
            checkedR = 0;
        }
        // the scan after the last move tested every left half-edge below it against the plane
        // as it is now (the moved end lies on it); with no move, the scan and the earlier ones
        // tested them all
        checkedL = last >= 0 ? last + 1 : nl;
        last = -1;
        for (int i = nr - 1; (i = lastAbove(m_R, i, checkedR, n, pointOf(m_R, b))) >= 0; --i) {
            b = i;
            n = bridgeNormal(pointOf(m_L, a), pointOf(m_R, b));
            moved = true;
            last = i;
            checkedL = 0;
            checkedR = 0;
        }
        checkedR = last >= 0 ? last + 1 : nr;
        if (!moved) {
            break;
        }
        // n is already the normal of the bridge a-b: every move above set it so
    }
}

hkVector4 Merger::referenceNormal(const Record& r) const
{
    const Record& p = m_pool[r.parent];
    const hkVector4& a = pointOf(m_L, p.left);
    const hkVector4& b = pointOf(m_R, p.right);
    const bool leftMoved = m_L.edge(r.left).m_vertex != m_L.edge(p.left).m_vertex;
    const hkVector4& X = leftMoved ? pointOf(m_L, r.left) : pointOf(m_R, r.right);
    const hkVector4 e = unit3(sub3(b, a));
    hkVector4 f = unit3(sub3(X, a));
    hkVector4 n = cross3(e, f);
    if (n.lengthSquared3() < 1e-6f) {
        f = unit3(sub3(X, b));
        n = cross3(e, f);
        if (n.lengthSquared3() < 1e-6f) {
            const hkVector4 s = add3(f, e);
            const hkVector4 k = sub3(e, f);
            if (k.lengthSquared3() < 1e-6f || s.lengthSquared3() < 1e-6f) {
                return hkVector4(p.n[0], p.n[1], p.n[2], 0.0f);
            }
            n = cross3(unit3(k), unit3(s));
        }
    }
    return unit3(n);
}

void Merger::collectWrapCandidates(const RecordEnds& r, const hkVector4& n, const hkVector4& A, const hkVector4& B,
                                   float frontTol, CandidateList& left, CandidateList& right) const
{
    left.clear();
    right.clear();
    // Both sides' neighbours in one walk each (the third corner keeps 4); every other neighbour's
    // point joins a batch, whose angles are measured four at a time as it fills: both sides turn
    // about the same bridge, and each lane's angle depends on its own point alone.
    const hkVector4* four[4];
    float* angles[4];
    int k = 0;
    hkVector4 axis;
    bool haveAxis = false;
    int onLine = 0;
    auto measure = [&](int lanes) {
        if (!haveAxis) {
            axis = wrapAxis(n, A, B);
            haveAxis = true;
        }
        for (int j = lanes; j < 4; ++j) {
            four[j] = four[lanes - 1];
        }
        float out[4];
        onLine |= pseudoAngleAbout4(m_cfg, four, n, A, axis, out);
        if (lanes == 4) {
            // a full batch (the common case) stored lane by lane with no loop
            *angles[0] = out[0];
            *angles[1] = out[1];
            *angles[2] = out[2];
            *angles[3] = out[3];
            return;
        }
        for (int j = 0; j < lanes; ++j) {
            *angles[j] = out[j];
        }
    };
    for (int side = LEFT; side <= RIGHT; ++side) {
        const hkHullTopology& t = hull(side);
        CandidateList& c = side == LEFT ? left : right;
        const int count = t.getNumHalfEdges();
        if (count <= 1) {
            continue;
        }
        const hkHullHalfEdge* const edges = t.m_halfEdges.begin();
        const int start = edges[side == LEFT ? r.left : r.right].m_twin;
        // the walk meets at most count + 1 half-edges
        Candidate* const out = c.reserveWalk(count + 1);
        const uint32_t corner = r.corner;
        int size = 0;
        int h = start;
        for (int guard = 0; guard <= count; ++guard) {
            const hkHullHalfEdge& e = edges[h];
            out[size] = {side, h, 4.0f};
            if (e.m_vertex != corner) {
                four[k] = &m_P[e.m_vertex];
                angles[k] = &out[size].angle;
                if (++k == 4) {
                    measure(4);
                    k = 0;
                }
            }
            ++size;
            h = edges[e.m_next].m_twin;
            if (h == start || h >= count) {
                break;
            }
        }
        c.setWalked(size);
    }
    if (k > 0) {
        measure(k);
    }
    if (__builtin_expect(onLine != 0, 0)) {
        reviewNearLine(left, n, A, B, axis);
        reviewNearLine(right, n, A, B, axis);
    }
    orderCandidates(left, m_cfg.m_flatVertexTolerance, frontTol);
    orderCandidates(right, m_cfg.m_flatVertexTolerance, frontTol);
}

void Merger::reorderTiedCandidates(float t, const hkVector4& n, const hkVector4& endPoint, bool endIsA,
                                   const hkVector4& A, const hkVector4& B, hkArray<Candidate>& list) const
{
    const float tol = m_cfg.m_flatVertexTolerance;
    const hkVector4 e = sub3(A, B);
    hkVector4 n2 = n;
    if (t < tol || t > 8.0f - tol) {
        n2 = unit3(cross3(n, e));
    } else if (std::fabs(t - 4.0f) < tol) {
        n2 = unit3(cross3(e, n));
    }
    const hkVector4 Q = add3(endPoint, cross3(n2, e));
    const hkVector4 bridgeA = endIsA ? Q : endPoint;
    const hkVector4 bridgeB = endIsA ? A : Q;
    const hkVector4 axis = wrapAxis(n2, bridgeA, bridgeB);
    // four at a time (each lane the scalar angle's operations in its order), the rest one by one
    int i = 0;
    for (; i + 4 <= list.getSize(); i += 4) {
        const hkVector4* const P[4] = {&pointOf(hull(list[i].side), list[i].he),
                                       &pointOf(hull(list[i + 1].side), list[i + 1].he),
                                       &pointOf(hull(list[i + 2].side), list[i + 2].he),
                                       &pointOf(hull(list[i + 3].side), list[i + 3].he)};
        float angles[4];
        pseudoAngleAbout4(m_cfg, P, n2, bridgeA, axis, angles);
        list[i].angle = angles[0];
        list[i + 1].angle = angles[1];
        list[i + 2].angle = angles[2];
        list[i + 3].angle = angles[3];
    }
    for (; i < list.getSize(); ++i) {
        const hkHullTopology& h = hull(list[i].side);
        list[i].angle = wrapPseudoAngleAbout(m_cfg, pointOf(h, list[i].he), n2, bridgeA, axis);
    }
    reviewNearLine(list, n2, bridgeA, bridgeB, axis);
    sortCandidates(list);
}

// Which end of the bridge A-B goes on when its best candidates, CL beside A on the left hull and
// CR beside B on the right, both lie in the plane of the last band triangle (normal n): both then
// measure 0, and halving one of them cannot put it ahead. In that plane the band's next triangle
// is A, B, CL (the bridge becomes CL-B) or A, B, CR (it becomes A-CR), and as with the ties on
// one side, the face taken is the one that holds the other point: CL when CR lies on A's side of
// CL-B, CR when CL lies on B's side of A-CR (the face then spans both, and the part of the other
// hull under it is hidden). When neither triangle holds the other point (the four in convex
// position) either face is a face of the hull and the left one is taken. -1 when both would, or
// when a point lies on one of the lines: every tie is then followed, as before.
int Merger::settleFlatTie(const hkVector4& n, const hkVector4& A, const hkVector4& B, const hkVector4& CL,
                          const hkVector4& CR) const
{
    const int axis = viewAxis(n);
    const int aOfLeft = exactTurn(CL, B, A, axis);
    const int rOfLeft = exactTurn(CL, B, CR, axis);
    const int bOfRight = exactTurn(A, CR, B, axis);
    const int lOfRight = exactTurn(A, CR, CL, axis);
    if (aOfLeft == 0 || rOfLeft == 0 || bOfRight == 0 || lOfRight == 0) {
        return -1;
    }
    const bool leftHolds = rOfLeft == aOfLeft;
    const bool rightHolds = lOfRight == bOfRight;
    if (leftHolds && rightHolds) {
        return -1;
    }
    return rightHolds ? RIGHT : LEFT;
}

// A candidate lies on the bridge line when the angle at A between the bridge and the candidate is
// within the collinear tolerance. Seen from a far A, a flat hull's neighbouring points can lie
// that close to the line without being near it (rim points 0.01 apart seen from a point 5 away lie
// 0.002 rad off it): such a point then never joins the band, which goes round the wrong way. Here
// a candidate stays on the line only when it lies on it seen from B as well (the angle at B
// between B-A and B-P within the same tolerance, measured in double); the others are measured
// like any other candidate.
void Merger::reviewNearLine(hkArray<Candidate>& c, const hkVector4& n, const hkVector4& A, const hkVector4& B,
                            const hkVector4& axis) const
{
    const bool bothEnds = m_sight == LineSight::FromBothEnds ||
                          (m_sight == LineSight::FromBothEndsOnceSettled && m_settled > 0);
    if (!bothEnds && m_nearLineOffB) {
        return;
    }
    for (int i = 0; i < c.getSize(); ++i) {
        if (c[i].angle != kOnBridgeLine) {
            continue;
        }
        const hkVector4& P = pointOf(hull(c[i].side), c[i].he);
        double e[3], f[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = double(A.v[k]) - double(B.v[k]);
            f[k] = double(P.v[k]) - double(B.v[k]);
        }
        const double x[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
        const double cross2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        const double e2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        const double f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
        if (cross2 < double(m_cfg.m_collinearTolerance) * e2 * f2) {
            continue;
        }
        if (!bothEnds) {
            m_nearLineOffB = true;
            return;
        }
        c[i].angle = pseudoAngleAbout(m_cfg, P, n, A, axis, false);
    }
}

void Merger::resolveCandidateTies(hkArray<Candidate>& c, const hkVector4& n, int side, const hkVector4& A,
                                  const hkVector4& B) const
{
    const float tol = m_cfg.m_flatVertexTolerance;
    if (c.getSize() < 2 || !(c[1].angle - c[0].angle < tol)) {
        return;
    }
    const float first = c[0].angle;
    int k = 1;
    while (k < c.getSize() && !(c[k].angle - first > tol)) {
        ++k;
    }
    c.setSize(k);
    reorderTiedCandidates(first, n, side == LEFT ? A : B, side == LEFT, A, B, c);
    c.setSize(1);
    c[0].angle = first;
}

// Marks with value every face reached from start's face across edges whose twin is unmarked;
// false when a reached face holds an edge of the other value. Each face is walked once: an edge
// is marked and its twin queued in one step, and a half-edge queued before its face's walk
// reached it is passed over when it is taken.
//
// Marks are 0 to 3 and value is 1 or 3, so the other value is value ^ 2 and each edge's new mark
// is a lookup by its old one (0 and, for value 1, 2 become value; the rest stay). The edge steps
// carry no branch on the marks but the rare conflict and a full stack, and a triangle's walk is
// written out (its end is the one place the loop would stop), so the walk's branches follow the
// hull's shape rather than its marks.
//
// Every visited half-edge records value in m_walked: a queued half-edge whose face has been walked
// by then is passed over, and the classification starts no flood in a face that a flood of the
// same value has walked already (see classifyHullSide).
bool Merger::floodHullFaces(int side, int start, uint16_t value)
{
    const hkHullTopology& t = hull(side);
    uint16_t* const m = marks(side).begin();
    const hkHullHalfEdge* const edges = t.m_halfEdges.begin();
    const int count = t.getNumHalfEdges();
    const uint16_t other = uint16_t(value ^ 2);
    // the new mark by the old one, for value 1 and for value 3
    static constexpr uint16_t kNewMark[2][4] = {{1, 1, 1, 3}, {3, 1, 2, 3}};
    const uint16_t* const to = kNewMark[value >> 1];
    uint8_t* const walked = m_walked.begin();
    // the stack of queued half-edges in the storage of m_stack, its count kept here
    int* stack = m_stack.begin();
    int capacity = m_stack.getCapacity();
    int queued = 0;
    stack[queued++] = start;
    // Marks half-edge x and queues its twin when the twin is unmarked; false on a conflict.
    auto visit = [&](int x, int& next) __attribute__((always_inline)) {
        const uint16_t mx = m[x];
        if (mx == other) {
            return false;
        }
        m[x] = to[mx & 3];
        walked[x] = uint8_t(value);
        const hkHullHalfEdge& e = edges[x];
        const int tw = e.m_twin;
        // 1 when the twin is unmarked (a mark of 0 wraps to the top bit), as arithmetic: whether
        // a twin is marked follows no pattern
        const int push = int((uint32_t(m[tw]) - 1u) >> 31);
        if (__builtin_expect(queued == capacity, 0)) {
            if (push) {
                stack = m_stack.grow(queued);
                capacity = m_stack.getCapacity();
                stack[queued++] = tw;
            }
        } else {
            stack[queued] = tw;
            queued += push;
        }
        next = e.m_next;
        return true;
    };
    while (queued > 0) {
        const int q = stack[--queued];
        if (walked[q] == value) {
            // its face was walked after it was queued (from another of its half-edges): a second
            // walk would only queue again the twins that walk queued
            continue;
        }
        int x;
        if (count >= 4) {
            // three steps never reach the guard; a face that goes on past them continues below
            int x1, x2;
            if (!visit(q, x1)) {
                return false;
            }
            if (x1 == q) {
                continue;
            }
            if (!visit(x1, x2)) {
                return false;
            }
            if (x2 == q) {
                continue;
            }
            if (!visit(x2, x)) {
                return false;
            }
            if (x == q) {
                continue;
            }
            for (int guard = 3; guard < count; ++guard) {
                if (!visit(x, x)) {
                    return false;
                }
                if (x == q) {
                    break;
                }
            }
            continue;
        }
        x = q;
        for (int guard = 0; guard < count; ++guard) {
            if (!visit(x, x)) {
                return false;
            }
            if (x == q) {
                break;
            }
        }
    }
    return true;
}

bool Merger::classifyHullSide(int side)
{
    const hkHullTopology& t = hull(side);
    hkArray<uint16_t>& m = marks(side);
    const int count = t.getNumHalfEdges();
    // every mark 0 (the array is emptied first, so that a growth copies nothing)
    m.clear();
    resizeForOverwrite(m, count);
    std::memset(m.begin(), 0, sizeof(uint16_t) * size_t(count));
    m_walked.clear();
    resizeForOverwrite(m_walked, count);
    std::memset(m_walked.begin(), 0, size_t(count));
    const uint8_t* const walked = m_walked.begin();
    // The distinct ends on this hull in the order the wrap met them; the path is a loop, so an
    // end met both first and last counts once.
    hkInplaceArray<int, 64> ends;
    for (int k = m_path.getSize() - 1; k >= 0; --k) {
        const int e = side == LEFT ? m_path[k].left : m_path[k].right;
        if (ends.getSize() == 0 || ends.back() != e) {
            ends.pushBack(e);
        }
    }
    if (ends.getSize() > 1 && ends.back() == ends[0]) {
        ends.popBack();
    }
    if (ends.getSize() == 1) {
        // The band touches this hull at one vertex only: it is the apex of the band's cone and
        // the whole of this hull lies inside the merged hull, so every half-edge is hidden. (A
        // kept/hidden split along a single edge cannot express this: a point or a segment hull
        // with only one vertex on the merged hull would otherwise never merge.)
        for (int i = 0; i < count; ++i) {
            m[i] = 3;
        }
        (side == LEFT ? m_keptL : m_keptR) = 0;
        return true;
    }
    auto hidden = [&](int e) { return side == LEFT ? int(t.edge(e).m_twin) : e; };
    auto opposite = [&](int e) { return side == LEFT ? e : int(t.edge(e).m_twin); };
    for (int i = 0; i < ends.getSize(); ++i) {
        const int h = hidden(ends[i]);
        if (m[h] == 3) {
            return false;
        }
        m[h] = 3;
    }
    for (int i = 0; i < ends.getSize(); ++i) {
        const int o = opposite(ends[i]);
        if (m[o] == 1) {
            return false;
        }
        m[o] = m[o] == 0 ? 1 : (m[o] == 3 ? 2 : m[o]);
    }
    // A flood from a half-edge whose face a flood of the same value has walked would walk that
    // face alone and change nothing. A flood enters a face only at its start or at a half-edge
    // still unmarked, and a start marked 1 (3) cannot lie in a face walked by a flood of 3 (1),
    // whose marks are then 3 or 2 (all 1); so the face's marks are as that walk left them, and
    // every twin it found unmarked was queued and walked in its turn. The first flood from an end
    // mostly reaches the faces of all the others, so those floods are not started.
    for (int i = 0; i < ends.getSize(); ++i) {
        const int o = opposite(ends[i]);
        if (m[o] == 1 && walked[o] != 1 && !floodHullFaces(side, o, 1)) {
            return false;
        }
        const int ot = t.edge(o).m_twin;
        if (m[ot] == 3 && walked[ot] != 3 && !floodHullFaces(side, ot, 3)) {
            return false;
        }
    }
    bool allTwo = true;
    for (int i = 0; i < ends.getSize(); ++i) {
        allTwo = allTwo && m[ends[i]] == 2;
    }
    if (allTwo) {
        for (int i = 0; i < count; ++i) {
            if (m[i] == 0) {
                if (!floodHullFaces(side, opposite(ends[0]), 3)) {
                    return false;
                }
                break;
            }
        }
    }
    // every half-edge marked; those marked 1 or 2 are kept. Eight marks at a time: a lane of the
    // count subtracts the all-ones of each kept mark; the last eight places (or the first eight
    // of the storage, which holds at least that many, for a shorter hull) are read with only
    // their lanes not read yet taken.
    const uint16_t* const mk = m.begin();
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i two = _mm_set1_epi16(2);
    __m128i unmarked = zero;
    __m128i keptLanes = zero;
    auto add = [&](__m128i v, __m128i lanes) {
        unmarked = _mm_or_si128(unmarked, _mm_and_si128(lanes, _mm_cmpeq_epi16(v, zero)));
        const __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(v, one), _mm_cmpeq_epi16(v, two));
        keptLanes = _mm_sub_epi16(keptLanes, _mm_and_si128(lanes, keep));
    };
    const __m128i all = _mm_cmpeq_epi16(zero, zero);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mk + i)), all);
    }
    if (i < count) {
        static_assert(kMarksInPlace >= 8, "the storage of the marks holds eight");
        const int base = count >= 8 ? count - 8 : 0;
        const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i take = _mm_and_si128(_mm_cmpgt_epi16(lane, _mm_set1_epi16(int16_t(i - base - 1))),
                                           _mm_cmplt_epi16(lane, _mm_set1_epi16(int16_t(count - base))));
        add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mk + base)), take);
    }
    if (_mm_movemask_epi8(unmarked) != 0) {
        return false;
    }
    // the eight lane counts summed: pairs as 32-bit sums, then the four of them
    __m128i sum = _mm_madd_epi16(keptLanes, one);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    const int kept = _mm_cvtsi128_si32(sum);
    (side == LEFT ? m_keptL : m_keptR) = kept;
    return true;
}

int Merger::stitchMergedHull()
{
    hkArray<hkHullHalfEdge>& o = m_out.m_halfEdges;
    o.clear();
    const int kept = m_keptL + m_keptR;
    if (kept + 3 * m_path.getSize() > hkHullTopology::MAX_INDEX) {
        return 1; // the merged hull's half-edges would not fit 16-bit indices
    }
    // one slot beyond the kept edges: every edge is written at the next free place, which
    // advances only past an edge kept
    o.reserve(kept + 3 * m_path.getSize() + 1);
    resizeForOverwrite(o, kept + 1);
    int written = 0;
    hkInplaceArray<uint16_t, 128> mapL, mapR;
    auto copyMarked = [&](const hkHullTopology& t, const hkArray<uint16_t>& m, hkArray<uint16_t>& map) {
        const int n = t.getNumHalfEdges();
        const int first = written;
        resizeForOverwrite(map, n);
        const hkHullHalfEdge* const src = t.m_halfEdges.begin();
        const uint16_t* const mark = m.begin();
        uint16_t* const to = map.begin();
        hkHullHalfEdge* const dst = o.begin();
        for (int i = 0; i < n; ++i) {
            const bool keep = uint16_t(mark[i] - 1) < 2; // marked 1 or 2
            to[i] = keep ? uint16_t(written) : kNone;
            // the half-edge as one 64-bit word, its mark (the last field, the top 16 bits of
            // the little-endian word) cleared: the merged hull's marks are all 0
            uint64_t e;
            std::memcpy(&e, &src[i], sizeof(e));
            e &= 0x0000FFFFFFFFFFFFull;
            std::memcpy(&dst[written], &e, sizeof(e));
            written += keep ? 1 : 0;
        }
        for (int i = first; i < written; ++i) {
            dst[i].m_twin = to[dst[i].m_twin];
            dst[i].m_next = to[dst[i].m_next];
        }
    };
    copyMarked(m_L, m_marksL, mapL);
    copyMarked(m_R, m_marksR, mapR);
    o.setSize(written);

    // each entry's copies of its two hull half-edges and their classification marks (a copy's
    // mark is that of the half-edge it copies)
    struct Stitch {
        int leftCopy;
        int rightCopy;
        uint16_t VL, VN, VR;
        uint16_t leftMark, rightMark;
    };
    hkInplaceArray<Stitch, 64> entries;
    for (int k = 0; k < m_path.getSize(); ++k) {
        const PathEntry& p = m_path[k];
        Stitch s;
        s.VL = m_L.edge(p.left).m_vertex;
        s.VN = m_L.edge(m_L.edge(p.left).m_next).m_vertex;
        s.VR = m_R.edge(p.right).m_vertex;
        s.leftCopy = mapL[p.left];
        s.rightCopy = mapR[m_R.edge(p.right).m_twin];
        s.leftMark = m_marksL[p.left];
        s.rightMark = m_marksR[m_R.edge(p.right).m_twin];
        entries.pushBack(s);
    }
    auto append = [&]() {
        o.pushBack({0, kNone, kNone, 0});
        return o.getSize() - 1;
    };
    const int first = o.getSize();
    int prevLeft = entries[0].leftCopy;
    int prevE2 = -1;
    for (int k = entries.getSize() - 1; k >= 0; --k) {
        const Stitch& s = entries[k];
        const int E1 = append();
        const int E2 = append();
        const uint16_t twinOfE1 = prevE2 >= 0 ? uint16_t(prevE2) : kNone;
        if (s.leftCopy == prevLeft) {
            const int g = s.rightCopy; // the right end advanced
            if (g == kNone) {
                o.clear();
                return 1;
            }
            const int tg = o[g].m_twin;
            const int E3 = (s.rightMark == 2 && tg != kNone) ? tg : append();
            o[E1].m_vertex = o[g].m_vertex;
            o[E1].m_next = uint16_t(E2);
            o[E1].m_twin = twinOfE1;
            o[E3].m_vertex = s.VR;
            o[E3].m_next = uint16_t(E1);
            o[E3].m_twin = uint16_t(g);
            o[g].m_twin = uint16_t(E3);
            o[E2].m_vertex = s.VL;
            o[E2].m_next = uint16_t(E3);
        } else {
            const int g = s.leftCopy; // the left end advanced
            if (g == kNone) {
                o.clear();
                return 1;
            }
            const int tg = o[g].m_twin;
            const int E3 = (s.leftMark == 2 && tg != kNone) ? tg : append();
            o[E1].m_vertex = s.VR;
            o[E1].m_next = uint16_t(E3);
            o[E1].m_twin = twinOfE1;
            o[E3].m_vertex = s.VN;
            o[E3].m_next = uint16_t(E2);
            o[E3].m_twin = uint16_t(g);
            o[g].m_twin = uint16_t(E3);
            o[E2].m_vertex = o[g].m_vertex;
            o[E2].m_next = uint16_t(E1);
        }
        if (prevE2 >= 0) {
            o[prevE2].m_twin = uint16_t(E1);
        }
        prevE2 = E2;
        prevLeft = s.leftCopy;
    }
    o[prevE2].m_twin = uint16_t(first);
    o[first].m_twin = uint16_t(prevE2);
    return 0;
}

inline bool Merger::repeatedInChains(StepRecordChains& chains, int newBegin, const Record& nr2, uint16_t lv,
                                     uint16_t rv, bool dropRepeats)
{
    auto hashAt = [this](int i) {
        const Record& q = m_pool[i];
        return StepRecordChains::hashOf(m_L.edge(q.left).m_vertex, m_R.edge(q.right).m_vertex, q.corner);
    };
    if (!chains.holdsStep(newBegin)) {
        chains.build(newBegin, m_pool.getSize(), hashAt);
    }
    const uint32_t h = StepRecordChains::hashOf(lv, rv, nr2.corner);
    bool repeated = false;
    for (int j = chains.first(h); j >= 0; j = chains.next(j)) {
        Record& q = m_pool[j];
        if (m_L.edge(q.left).m_vertex == lv && m_R.edge(q.right).m_vertex == rv && q.corner == nr2.corner &&
            q.key < nr2.key) {
            q = nr2;
            noteEnds(nr2);
        }
        repeated = repeated ||
                   (dropRepeats && q.left == nr2.left && q.right == nr2.right && q.corner == nr2.corner &&
                    !(nr2.key < q.key));
    }
    if (!repeated) {
        chains.add(m_pool.getSize(), h, hashAt);
    }
    return repeated;
}

inline bool Merger::finishedHolds(FinishedRecordSet& finished, int finishedEnd, const Record& r) const
{
    finished.addUpTo(finishedEnd, [this](int i) {
        const Record& q = m_pool[i];
        return FinishedRecordSet::keyOf(q.left, q.right, q.corner);
    });
    return finished.contains(FinishedRecordSet::keyOf(r.left, r.right, r.corner));
}

int Merger::run()
{
    const int nl = m_L.getNumHalfEdges();
    const int nr = m_R.getNumHalfEdges();
    int a, b;
    hkVector4 n0;
    findInitialBridge(a, b, n0);
    Record first = {a, b, -1, 0xFFFFFFFFu, 0.0f, {n0.v[0], n0.v[1], n0.v[2]}};
    std::memset(m_endWrites, 0, sizeof(m_endWrites));
    m_pool.pushBack(first);
    noteEnds(first);
    int frontierBegin = 0;
    int frontierEnd = 1;
    const int growAfter = nl + nr + 2;
    const int stepLimit = 3 * growAfter;
    float angleTol = m_cfg.m_wrapAngleTolerance;
    CandidateList left, right;
    const bool dropRepeats = m_rule == WrapRule::DropRepeats;
    int outgrown = 0;
    StepRecordChains chains;
    FinishedRecordSet finished;
    for (int step = 0; step < stepLimit && frontierBegin < frontierEnd; ++step) {
        if (step > growAfter) {
            angleTol *= 1.1f;
        }
        const int newBegin = m_pool.getSize();
        for (int ri = frontierBegin; ri < frontierEnd; ++ri) {
            // The record's fields are read and written one by one, never as a whole: a record is
            // written field by field just before it is read, and a wide copy of it would wait
            // for those narrow stores to reach the cache instead of taking their values.
            hkVector4 n;
            if (m_pool[ri].parent < 0) {
                n.set(m_pool[ri].n[0], m_pool[ri].n[1], m_pool[ri].n[2], 0.0f);
            } else {
                n = referenceNormal(m_pool[ri]);
                m_pool[ri].n[0] = n.v[0];
                m_pool[ri].n[1] = n.v[1];
                m_pool[ri].n[2] = n.v[2];
            }
            RecordEnds r;
            r.left = m_pool[ri].left;
            r.right = m_pool[ri].right;
            r.parent = m_pool[ri].parent;
            r.corner = m_pool[ri].corner;
            r.key = m_pool[ri].key;
            const hkVector4 A = pointOf(m_L, r.left);
            const hkVector4 B = pointOf(m_R, r.right);
            collectWrapCandidates(r, n, A, B, angleTol, left, right);
            // (a list whose first two angles are not tied is left as it is)
            const float tieTol = m_cfg.m_flatVertexTolerance;
            if (left.getSize() >= 2 && left[1].angle - left[0].angle < tieTol) {
                resolveCandidateTies(left, n, LEFT, A, B);
            }
            if (right.getSize() >= 2 && right[1].angle - right[0].angle < tieTol) {
                resolveCandidateTies(right, n, RIGHT, A, B);
            }
            if (left.getSize() == 1 && right.getSize() == 1 &&
                std::fabs(left[0].angle - right[0].angle) < m_cfg.m_flatVertexTolerance) {
                hkInplaceArray<Candidate, 2> both;
                both.pushBack(left[0]);
                both.pushBack(right[0]);
                const bool useRight = r.parent >= 0 && m_R.edge(m_pool[r.parent].right).m_vertex == r.corner;
                reorderTiedCandidates(right[0].angle, n, useRight ? B : A, !useRight, A, B, both);
                if (both[0].side == LEFT) {
                    left[0].angle *= 0.5f;
                } else {
                    right[0].angle *= 0.5f;
                }
            }
            // extend the frontier by every candidate within the angle tolerance of the best
            float best = 3.40282e38f;
            if (left.getSize() > 0) {
                best = left[0].angle;
            }
            if (right.getSize() > 0 && right[0].angle < best) {
                best = right[0].angle;
            }
            // halving leaves a tie at 0 as it was: such a tie is settled in its plane (the best
            // stays 0)
            if (__builtin_expect(best == 0.0f, 0) && m_settleFlatTies && left.getSize() > 0 &&
                right.getSize() > 0 && left[0].angle == 0.0f && right[0].angle == 0.0f) {
                const int keep = settleFlatTie(n, A, B, pointOf(m_L, left[0].he), pointOf(m_R, right[0].he));
                if (keep >= 0) {
                    (keep == LEFT ? right : left).clear();
                    if (++m_settled == 1) {
                        countEndsWidely();
                    }
                }
            }
            for (int side = LEFT; side <= RIGHT; ++side) {
                const hkArray<Candidate>& c = side == LEFT ? left : right;
                for (int i = 0; i < c.getSize() && c[i].angle - best <= angleTol; ++i) {
                    Record nr2;
                    nr2.left = side == LEFT ? c[i].he : r.left;
                    nr2.right = side == LEFT ? r.right : c[i].he;
                    nr2.parent = ri;
                    nr2.corner = side == LEFT ? m_L.edge(r.left).m_vertex : m_R.edge(r.right).m_vertex;
                    nr2.key = r.key + (c[i].angle - best);
                    nr2.n[0] = nr2.n[1] = nr2.n[2] = 0.0f;
                    const uint16_t lv = m_L.edge(nr2.left).m_vertex;
                    const uint16_t rv = m_R.edge(nr2.right).m_vertex;
                    if (__builtin_expect(m_pool.getSize() - newBegin >= StepRecordChains::kFrom, 0)) {
                        if (repeatedInChains(chains, newBegin, nr2, lv, rv, dropRepeats)) {
                            continue;
                        }
                    } else {
                        bool repeated = false;
                        for (int j = newBegin; j < m_pool.getSize(); ++j) {
                            Record& q = m_pool[j];
                            if (m_L.edge(q.left).m_vertex == lv && m_R.edge(q.right).m_vertex == rv &&
                                q.corner == nr2.corner && q.key < nr2.key) {
                                q = nr2;
                                noteEnds(nr2);
                            }
                            repeated = repeated || (dropRepeats && q.left == nr2.left && q.right == nr2.right &&
                                                    q.corner == nr2.corner && !(nr2.key < q.key));
                        }
                        if (repeated) {
                            continue;
                        }
                    }
                    Record& added = m_pool.expandOne();
                    added.left = nr2.left;
                    added.right = nr2.right;
                    added.parent = nr2.parent;
                    added.corner = nr2.corner;
                    added.key = nr2.key;
                    added.n[0] = 0.0f;
                    added.n[1] = 0.0f;
                    added.n[2] = 0.0f;
                    noteEnds(nr2);
                }
            }
        }
        const int newEnd = m_pool.getSize();
        if (newEnd - newBegin > 1) {
            hkHullQuickSort(&m_pool[newBegin], 0, newEnd - newBegin - 1, LessRecord{});
        }
        if (newEnd - newBegin > kMaxFrontier && !dropRepeats && ++outgrown > kOutgrownSteps) {
            return kFrontierOutgrown;
        }
        frontierBegin = newBegin;
        frontierEnd = newEnd - newBegin > kMaxFrontier ? newBegin + kMaxFrontier : newEnd;
        // a closed wrap: a record whose ancestor has the same ends and third corner
        // (the path from the record back to that ancestor is listed only when one is found)
        for (int ri = frontierBegin; ri < frontierEnd; ++ri) {
            const Record& r = m_pool[ri];
            if (!endsMayRepeat(r)) {
                continue;
            }
            if (__builtin_expect(frontierBegin >= FinishedRecordSet::kFrom, 0) &&
                !finishedHolds(finished, frontierBegin, r)) {
                continue;
            }
            m_path.clear();
            m_path.pushBack({r.left, r.right});
            int unlisted = r.parent; // the nearest ancestor the path does not list yet
            for (int anc = r.parent; anc >= 0; anc = m_pool[anc].parent) {
                const Record& q = m_pool[anc];
                if (q.left == r.left && q.right == r.right && q.corner == r.corner) {
                    for (; unlisted != anc; unlisted = m_pool[unlisted].parent) {
                        m_path.pushBack({m_pool[unlisted].left, m_pool[unlisted].right});
                    }
                    if (classifyHullSide(LEFT) && classifyHullSide(RIGHT)) {
                        return stitchMergedHull();
                    }
                }
            }
        }
    }
    return 1;
}

} // namespace

float wrapPseudoAngle(const hkHullBuildConfig& cfg, const hkVector4& P, const hkVector4& n, const hkVector4& A,
                      const hkVector4& B)
{
    return wrapPseudoAngleAbout(cfg, P, n, A, wrapAxis(n, A, B));
}

hkVector4 wrapAxis(const hkVector4& n, const hkVector4& A, const hkVector4& B)
{
    return unit3(cross3(sub3(A, B), n));
}

float wrapPseudoAngleAbout(const hkHullBuildConfig& cfg, const hkVector4& P, const hkVector4& n, const hkVector4& A,
                           const hkVector4& m)
{
    return pseudoAngleAbout(cfg, P, n, A, m, true);
}

void wrapPseudoAngleAbout4(const hkHullBuildConfig& cfg, const hkVector4* const P[4], const hkVector4& n,
                           const hkVector4& A, const hkVector4& m, float out[4])
{
    pseudoAngleAbout4(cfg, P, n, A, m, out);
}

// Whether the merged hull holds every point of both hulls: each point lies behind the plane of
// every triangle and, where a triangle's edge is also the edge of a triangle facing the other way
// in the same plane (the rim of a flat part), on the triangle's side of that edge in the plane,
// within 1e-5 of the points' extent. The triangles may wind either way; one of the two must hold
// for every point and triangle.
bool mergedHullHoldsPoints(const hkHullTopology& out, const hkHullTopology& left, const hkHullTopology& right)
{
    const hkVector4* const P = out.m_vertices;
    const int count = out.getNumHalfEdges();
    // the points of both hulls, each once, in ascending order: each hull's vertices marked by a
    // bit over the span of its indices (the left hull's all lie below the right hull's)
    hkInplaceArray<uint16_t, 256> points;
    hkInplaceArray<uint64_t, 64> seen;
    for (const hkHullTopology* t : {&left, &right}) {
        const int edges = t->getNumHalfEdges();
        if (edges == 0) {
            continue;
        }
        int lowest = t->edge(0).m_vertex, highest = lowest;
        for (int i = 1; i < edges; ++i) {
            const int v = t->edge(i).m_vertex;
            lowest = v < lowest ? v : lowest;
            highest = v > highest ? v : highest;
        }
        const int words = ((highest - lowest) >> 6) + 1;
        seen.setSize(words);
        std::memset(seen.begin(), 0, sizeof(uint64_t) * size_t(words));
        for (int i = 0; i < edges; ++i) {
            const int v = t->edge(i).m_vertex - lowest;
            seen[v >> 6] |= uint64_t(1) << (v & 63);
        }
        for (int w = 0; w < words; ++w) {
            for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1) {
                points.pushBack(uint16_t(lowest + (w << 6) + __builtin_ctzll(bits)));
            }
        }
    }
    const int n = points.getSize();
    double extent = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const double c = std::fabs(double(P[points[i]].v[k]));
            extent = c > extent ? c : extent;
        }
    }
    const double tol = 1e-5 * extent;
    // the points' coordinates in double, as columns, padded to an even count with a copy of the
    // last point (a repeated point changes no extreme)
    const int padded = (n + 1) & ~1;
    hkInplaceArray<double, 3 * 256> columns;
    columns.setSize(3 * padded);
    double* const cx = columns.begin();
    double* const cy = cx + padded;
    double* const cz = cy + padded;
    for (int i = 0; i < padded; ++i) {
        const hkVector4& p = P[points[i < n ? i : n - 1]];
        cx[i] = double(p.v[0]);
        cy[i] = double(p.v[1]);
        cz[i] = double(p.v[2]);
    }
    // the same columns in float, padded to a multiple of four, for the float pass of measure
    const int padded4 = (n + 3) & ~3;
    hkInplaceArray<float, 3 * 256> floatColumns;
    floatColumns.setSize(3 * padded4);
    float* const fx = floatColumns.begin();
    float* const fy = fx + padded4;
    float* const fz = fy + padded4;
    for (int i = 0; i < padded4; ++i) {
        const hkVector4& p = P[points[i < n ? i : n - 1]];
        fx[i] = p.v[0];
        fy[i] = p.v[1];
        fz[i] = p.v[2];
    }
    // How far a value of the float pass can lie from the double one, per unit of |d0| + |d1| +
    // |d2|: each difference of coordinates is at most twice the extent, and the float pass
    // rounds the direction, the differences, the products and the sums (five roundings of 2^-24
    // each on a term, taken as eight), the double one far less.
    const double floatSlack = 8.0 * 5.9604644775390625e-8 * 2.0 * extent;
    // (within these extents no float difference, product or sum overflows, and none that
    // underflows moves a value by more than a small part of the slack; NaN points give NaN in
    // both passes, which both pass over)
    const bool floatPass = extent >= 1e-30 && extent <= 1e30;
    // the unit normal of the triangle of half-edge h (zero for a degenerate one)
    auto normal = [&](int h, double m[3]) {
        const hkVector4& a = P[out.edge(h).m_vertex];
        const hkVector4& b = P[out.edge(out.edge(h).m_next).m_vertex];
        const hkVector4& c = P[out.edge(out.edge(out.edge(h).m_next).m_next).m_vertex];
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = double(b.v[k]) - double(a.v[k]);
            v[k] = double(c.v[k]) - double(a.v[k]);
        }
        m[0] = u[1] * v[2] - u[2] * v[1];
        m[1] = u[2] * v[0] - u[0] * v[2];
        m[2] = u[0] * v[1] - u[1] * v[0];
        const double l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        for (int k = 0; k < 3; ++k) {
            m[k] = l > 0.0 ? m[k] / l : 0.0;
        }
    };
    // the farthest any point lies outside, with the triangles as wound and wound the other way
    double outsideAsWound = 0.0, outsideReversed = 0.0;
    // how far the points lie along direction d from point a, at most and at least (two points at
    // a time, each lane the same products and sums in the same order; a NaN is passed over as
    // the comparisons pass it over one by one)
    //
    // The answer reads each extreme only through its comparison with tol, so a float pass over
    // four points at a time settles an extreme whose float value lies beyond the slack on
    // either side of tol: at or below tol it leaves the farthest distance as it is (it would not
    // have passed tol), above it the farthest distance passes tol as it would have. The double
    // pass measures a direction whose extremes the float pass does not settle both, or whose
    // float extremes are not finite.
    auto measure = [&](const double d[3], const hkVector4& a) {
        if (floatPass) {
            const __m128 f0 = _mm_set1_ps(float(d[0])), f1 = _mm_set1_ps(float(d[1])),
                         f2 = _mm_set1_ps(float(d[2]));
            const __m128 g0 = _mm_set1_ps(a.v[0]), g1 = _mm_set1_ps(a.v[1]), g2 = _mm_set1_ps(a.v[2]);
            __m128 most4 = _mm_setzero_ps(), least4 = _mm_setzero_ps();
            for (int i = 0; i < padded4; i += 4) {
                const __m128 x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(f0, _mm_sub_ps(_mm_loadu_ps(fx + i), g0)),
                                                       _mm_mul_ps(f1, _mm_sub_ps(_mm_loadu_ps(fy + i), g1))),
                                            _mm_mul_ps(f2, _mm_sub_ps(_mm_loadu_ps(fz + i), g2)));
                most4 = _mm_max_ps(x, most4);
                least4 = _mm_min_ps(x, least4);
            }
            float lanes[4];
            _mm_storeu_ps(lanes, most4);
            const float mostF = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
            _mm_storeu_ps(lanes, least4);
            const float leastF = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
            if (std::isfinite(mostF) && std::isfinite(leastF)) {
                const double slack = floatSlack * (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]));
                bool mostSettled = true, leastSettled = true;
                if (double(mostF) - slack > tol) {
                    outsideAsWound = std::max(outsideAsWound, double(mostF) - slack);
                } else if (!(double(mostF) + slack <= tol)) {
                    mostSettled = false;
                }
                if (-double(leastF) - slack > tol) {
                    outsideReversed = std::max(outsideReversed, -double(leastF) - slack);
                } else if (!(-double(leastF) + slack <= tol)) {
                    leastSettled = false;
                }
                if (mostSettled && leastSettled) {
                    return;
                }
            }
        }
        const __m128d d0 = _mm_set1_pd(d[0]), d1 = _mm_set1_pd(d[1]), d2 = _mm_set1_pd(d[2]);
        const __m128d a0 = _mm_set1_pd(double(a.v[0])), a1 = _mm_set1_pd(double(a.v[1])),
                      a2 = _mm_set1_pd(double(a.v[2]));
        __m128d most2 = _mm_setzero_pd(), least2 = _mm_setzero_pd();
        for (int i = 0; i < padded; i += 2) {
            const __m128d x = _mm_add_pd(_mm_add_pd(_mm_mul_pd(d0, _mm_sub_pd(_mm_loadu_pd(cx + i), a0)),
                                                    _mm_mul_pd(d1, _mm_sub_pd(_mm_loadu_pd(cy + i), a1))),
                                         _mm_mul_pd(d2, _mm_sub_pd(_mm_loadu_pd(cz + i), a2)));
            // maxpd(x, m) is x > m ? x : m, minpd(x, m) is x < m ? x : m
            most2 = _mm_max_pd(x, most2);
            least2 = _mm_min_pd(x, least2);
        }
        double lanes[2];
        _mm_storeu_pd(lanes, most2);
        const double most = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
        _mm_storeu_pd(lanes, least2);
        const double least = lanes[1] < lanes[0] ? lanes[1] : lanes[0];
        outsideAsWound = most > outsideAsWound ? most : outsideAsWound;
        outsideReversed = -least > outsideReversed ? -least : outsideReversed;
    };
    // each half-edge's normal once: the rim test reads it again through the twin. Two half-edges
    // at a time, each lane normal's operations in its order (divpd and sqrtpd round each lane as
    // divsd and sqrtsd do), the last of an odd count alone.
    hkInplaceArray<double, 3 * 256> normals;
    normals.setSize(3 * count);
    int pair = 0;
    for (; pair + 1 < count; pair += 2) {
        const hkVector4* corner[3][2];
        for (int lane = 0; lane < 2; ++lane) {
            const int h = pair + lane;
            const int h1 = out.edge(h).m_next;
            corner[0][lane] = &P[out.edge(h).m_vertex];
            corner[1][lane] = &P[out.edge(h1).m_vertex];
            corner[2][lane] = &P[out.edge(out.edge(h1).m_next).m_vertex];
        }
        // a coordinate of a corner in both lanes
        auto at = [&](int c, int k) {
            return _mm_set_pd(double(corner[c][1]->v[k]), double(corner[c][0]->v[k]));
        };
        __m128d u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = _mm_sub_pd(at(1, k), at(0, k));
            v[k] = _mm_sub_pd(at(2, k), at(0, k));
        }
        const __m128d m0 = _mm_sub_pd(_mm_mul_pd(u[1], v[2]), _mm_mul_pd(u[2], v[1]));
        const __m128d m1 = _mm_sub_pd(_mm_mul_pd(u[2], v[0]), _mm_mul_pd(u[0], v[2]));
        const __m128d m2 = _mm_sub_pd(_mm_mul_pd(u[0], v[1]), _mm_mul_pd(u[1], v[0]));
        const __m128d l =
            _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(m0, m0), _mm_mul_pd(m1, m1)), _mm_mul_pd(m2, m2)));
        const __m128d positive = _mm_cmpgt_pd(l, _mm_setzero_pd());
        double lanes[3][2];
        _mm_storeu_pd(lanes[0], _mm_and_pd(positive, _mm_div_pd(m0, l)));
        _mm_storeu_pd(lanes[1], _mm_and_pd(positive, _mm_div_pd(m1, l)));
        _mm_storeu_pd(lanes[2], _mm_and_pd(positive, _mm_div_pd(m2, l)));
        for (int lane = 0; lane < 2; ++lane) {
            for (int k = 0; k < 3; ++k) {
                normals[3 * (pair + lane) + k] = lanes[k][lane];
            }
        }
    }
    if (pair < count) {
        normal(pair, &normals[3 * pair]);
    }
    for (int h = 0; h < count; ++h) {
        const int h1 = out.edge(h).m_next;
        const int h2 = out.edge(h1).m_next;
        const double* const nrm = &normals[3 * h];
        const hkVector4& a = P[out.edge(h).m_vertex];
        if (h < h1 && h < h2) {
            // each triangle's plane once
            measure(nrm, a);
        }
        const double* const m = &normals[3 * out.edge(h).m_twin];
        if (nrm[0] * m[0] + nrm[1] * m[1] + nrm[2] * m[2] < -0.999999) {
            // a rim: the outward direction in the plane
            const hkVector4& b = P[out.edge(h1).m_vertex];
            const double e[3] = {double(b.v[0]) - a.v[0], double(b.v[1]) - a.v[1], double(b.v[2]) - a.v[2]};
            double o[3] = {e[1] * nrm[2] - e[2] * nrm[1], e[2] * nrm[0] - e[0] * nrm[2], e[0] * nrm[1] - e[1] * nrm[0]};
            const double l = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
            for (int k = 0; k < 3; ++k) {
                o[k] = l > 0.0 ? o[k] / l : 0.0;
            }
            measure(o, a);
        }
        if (outsideAsWound > tol && outsideReversed > tol) {
            return false;
        }
    }
    return true;
}

int mergeHulls(const hkHullBuildConfig& cfg, const hkHullTopology& left, const hkHullTopology& right,
               hkHullTopology& out)
{
    out.m_vertices = left.m_vertices;
    out.m_halfEdges.clear();
    if (mergeDegenerateHulls(cfg, left, right, out)) {
        return 0;
    }
    if (left.getNumHalfEdges() == 0 || right.getNumHalfEdges() == 0) {
        return 1;
    }
    // The wrap settles ties at 0 between the two ends in their plane (see Merger::settleFlatTie):
    // where whole hulls lie in one plane (a flat rim, the side of a lattice) every step meets one,
    // and following both ends at each doubled the paths until the cap cut them. A settled tie can
    // still send the band the wrong way round a flat hull (which side of a double-sided polygon
    // the band runs along is no part of the rule), so a wrap that settled any is kept only when
    // it closed and its hull holds every point of both. The usual cause of a failed one is a
    // point of a flat hull taken as lying on the bridge line when it lies only near it (see
    // Merger::reviewNearLine), so once the wrap has settled a tie it puts there only points on
    // the line seen from both ends. When it still fails and had put such a point on the line
    // before its first settled tie, it runs again seeing the line from both ends from its first
    // step; when that one does not close or leaves a point out, the wrap runs again following
    // every tie. When its steps keep outgrowing the cap, it is run again without the repeated
    // records (see WrapRule). A wrap that meets no such tie is the wrap as before.
    int settled = 0;
    bool nearLineOffB = false;
    auto wrap = [&](WrapRule rule, bool settleFlatTies, LineSight sight) {
        out.m_halfEdges.clear();
        Merger m(cfg, left, right, out, rule, settleFlatTies, sight);
        const int r = m.run();
        settled = m.settledTies();
        nearLineOffB = m.nearLineOffB();
        g_hullWrapRecords += m.records();
        return r;
    };
    auto settledFailed = [&](int r) { return settled > 0 && (r != 0 || !mergedHullHoldsPoints(out, left, right)); };
    int result = wrap(WrapRule::KeepRepeats, true, LineSight::FromBothEndsOnceSettled);
    if (settledFailed(result)) {
        // (a wrap that put no such point on the line before its first settled tie would make the
        // same steps again, and one that outgrew the cap goes on to the rule that drops repeated
        // records)
        const bool retry = nearLineOffB && result != kFrontierOutgrown;
        if (retry) {
            result = wrap(WrapRule::KeepRepeats, true, LineSight::FromBothEnds);
        }
        if (!retry || result != 0 || !mergedHullHoldsPoints(out, left, right)) {
            result = wrap(WrapRule::KeepRepeats, false, LineSight::FromA);
        }
    }
    if (result == kFrontierOutgrown) {
        result = wrap(WrapRule::DropRepeats, false, LineSight::FromA);
    }
    if (result != 0) {
        out.m_halfEdges.clear();
        result = 1;
    }
    return result;
}
