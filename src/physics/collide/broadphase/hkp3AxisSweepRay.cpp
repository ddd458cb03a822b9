// Ray casts through the full axes without classifying every node.
//
// The walk (castRayWalk) takes the crossed endpoints in the order of their crossing keys: time,
// then z before y before x, then position in the walking direction. It reports a node at the
// endpoint where the ray enters it on the last of the three axes, unless the ray has left it on
// another axis before. The same reports follow from each node's own endpoints: its entry key is
// the greatest key of its entering endpoints (none on an axis whose interval holds the start),
// and it is reported when no key of its leaving endpoints comes before that. A reported node
// either straddles the start on any one axis or is entered there, so on one chosen axis only
// the nodes straddling the start position and the entering endpoints the ray crosses are
// examined. The reports are sorted by entry key and handed to the collector with the walk's
// early-out rule: before a group of endpoints of one value on one axis, the ray stops when its
// fraction is below that group's time.
//
// Once the broadphase has been cast into a few times since its last change, the ray index (a
// tree of the objects' boxes by positions) hands over the nodes the ray touches on every axis,
// which are examined all at once. Before that, the nodes straddling the start come from a pass
// over the nearer part of the axis, and the crossed endpoints are walked one by one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <emmintrin.h>

#include "physics/base/math/hkMathSse.h"
#include "physics/collide/broadphase/hkp3AxisSweep.h"
#include "physics/collide/shape/hkpShape.h"

namespace {
constexpr float kParallelEps = 1.0f / 8388608.0f; // 2^-23
// Crossed endpoints examined before the first reports of a ray go out; each later stretch is
// twice the one before.
constexpr int kFirstRayStretch = 32;

// One axis of one ray.
struct RayAxis {
    float inv;
    float off;
    int step; // +1 or -1 entry; 0 when the ray is parallel to the axis (it crosses nothing)
    // A node's interval is touched by the ray when its minimum's position is below hi and its
    // maximum's position is lo or above.
    int lo;
    int hi;
    int first; // the first position crossed
    int count; // entries crossed, from first in the walking direction
};

// A node the ray reports after its start: its entry key, and the crossing time, axis and value
// of its entering endpoint.
struct RayHit {
    uint64_t key;
    float t;
    uint16_t node;
    uint16_t value;
    int axis;
};

// Sorts n values whose keys all differ (so every sort gives the one order): a ray reports a few
// nodes at a time, which an insertion sort orders with less work than std::sort's set-up.
template <class T, class Less>
void insertionSort(T* v, int n, Less less)
{
    for (int i = 1; i < n; ++i) {
        const T x = v[i];
        int j = i;
        for (; j > 0 && less(x, v[j - 1]); --j) {
            v[j] = v[j - 1];
        }
        v[j] = x;
    }
}

// The same order for any count: std::sort beyond sixteen.
template <class T, class Less>
void sortFew(T* v, int n, Less less)
{
    if (n > 16) {
        std::sort(v, v + n, less);
        return;
    }
    insertionSort(v, n, less);
}

// Crossing time of an endpoint value, formed exactly as the walk forms it.
inline float crossTime(const RayAxis& r, uint16_t value)
{
    return float(value) * r.inv - r.off;
}

// Float bits ordered as the floats are, with -0 and +0 alike (the walk compares them as equal).
inline uint32_t orderedBits(float t)
{
    const uint32_t u = hkMath::floatBits(t + 0.0f);
    return u ^ (uint32_t(int32_t(u) >> 31) | 0x80000000u);
}

// The walk's order of crossings as one number: time, then z before y before x, then position in
// the walking direction.
inline uint64_t crossKey(const RayAxis& r, int axis, int pos, uint16_t value)
{
    const uint32_t order = r.step > 0 ? uint32_t(pos) : uint32_t(0xFFFF - pos);
    return (uint64_t(orderedBits(crossTime(r, value))) << 32) | (uint64_t(2 - axis) << 16) | order;
}

// The times of axis a of the ray from `from` to `to` as the walk forms them: 1 when the ray
// crosses the axis (inv and off set), 0 when it runs parallel to it (every time on the axis is
// 2.0), -1 when the times are not finite numbers (such rays take the walk).
inline __attribute__((always_inline)) int setUpTimes(const hkp3AxisSweep& bp, int a, const hkVector4& from, const hkVector4& to, RayAxis& r)
{
    const float d = (to.v[a] - from.v[a]) * bp.m_scale.v[a];
    const float s0 = (bp.m_offsetLow.v[a] + from.v[a]) * bp.m_scale.v[a];
    const float s1 = (to.v[a] + bp.m_offsetLow.v[a]) * bp.m_scale.v[a];
    const float ad = std::fabs(d);
    r.inv = 0.0f;
    r.off = -2.0f;
    r.step = 0;
    if (d == 0.0f || s0 * kParallelEps > ad || s1 * kParallelEps > ad) {
        return 0;
    }
    r.inv = 1.0f / d;
    r.off = r.inv * (s0 - bp.m_roundingCorrection);
    // |value x inv| <= 65535e30 and |off| <= 1e37 keep every time finite
    if (!(std::fabs(r.inv) <= 1e30f) || !(std::fabs(r.off) <= 1e37f)) {
        return -1;
    }
    r.step = d > 0.0f ? 1 : -1;
    return 1;
}

// The crossed range of an axis the ray crosses (its times set up), from its start position,
// found by bisection (times never decrease along the walking direction).
inline __attribute__((always_inline)) void setUpCrossed(const hkp3AxisSweep& bp, int a, int start, RayAxis& r)
{
    const hkp3AxisSweepEndpoint* e = bp.m_axis[a].begin();
    const int last = bp.m_axis[a].getSize() - 1; // the end sentinel
    if (r.step > 0) {
        // the first position from the start whose time is above 1, else the sentinel
        int lo = start, hi = last;
        while (lo < hi) {
            const int mid = (lo + hi) >> 1;
            if (1.0f < crossTime(r, e[mid].m_value)) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        r.first = start;
        r.count = lo - start;
        r.lo = start;
        r.hi = lo;
    } else {
        // the last position before the start whose time is above 1, else the start sentinel
        int lo = 0, hi = start - 1;
        while (lo < hi) {
            const int mid = (lo + hi + 1) >> 1;
            if (1.0f < crossTime(r, e[mid].m_value)) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        r.first = start - 1;
        r.count = start - 1 - lo;
        r.lo = lo + 1;
        r.hi = start;
    }
}

// Sets up axis a of the ray as the walk does: its times, and its crossed range (on an axis the
// ray runs parallel to, none: lo, hi and first at the start). False when the times are not
// finite numbers: such rays take the walk.
bool setUpAxis(const hkp3AxisSweep& bp, int a, const hkVector4& from, const hkVector4& to, int start, RayAxis& r)
{
    r.lo = start;
    r.hi = start;
    r.first = start;
    r.count = 0;
    const int kind = setUpTimes(bp, a, from, to, r);
    if (kind > 0) {
        setUpCrossed(bp, a, start, r);
    }
    return kind >= 0;
}

// A group of the ray index still to open: the least entry time of what it holds, and its level
// (bits 24 and up) and index within the level.
struct RayGroupRef {
    float enter;
    int ref;
};

// One ray against the eight slots of a ray index group. A slot is left out when the ray's span
// of positions misses its box on an axis, or when the least entry time of what it holds is above
// the greatest exit time: a node the ray enters on axis b after the start is entered no sooner
// than the slot's own entering endpoint on b (an endpoint at a position as far or farther has a
// value as far or farther, and times never decrease along the walking direction), and a node
// whose leaving endpoint on b lies among the crossed entries leaves no later than the slot's.
// The times are formed as crossTime forms them.
struct RaySlabs {
    __m128i hi[3], loLess[3], startLess[3], start[3];
    __m128i up[3], down[3]; // all ones when the ray walks up (down) the axis
    __m128 inv[3], off[3];
    // The axes the ray crosses (not parallel to), from the first; on the others it neither
    // enters nor leaves a slot, so only their touch tests count.
    int crossed[3];
    int numCrossed;

    void setUp(const RayAxis* r, const int* starts)
    {
        numCrossed = 0;
        for (int b = 0; b < 3; ++b) {
            if (r[b].step != 0) {
                crossed[numCrossed++] = b;
            }
        }
        // Every axis takes part in the touch test; the start, direction and time set-ups are read
        // on the crossed axes alone (a wheel ray straight down crosses one of three).
        for (int b = 0; b < 3; ++b) {
            hi[b] = _mm_set1_epi16(int16_t(r[b].hi));
            loLess[b] = _mm_set1_epi16(int16_t(r[b].lo - 1));
        }
        for (int c = 0; c < numCrossed; ++c) {
            const int b = crossed[c];
            start[b] = _mm_set1_epi16(int16_t(starts[b]));
            startLess[b] = _mm_set1_epi16(int16_t(starts[b] - 1));
            up[b] = _mm_set1_epi16(r[b].step > 0 ? -1 : 0);
            down[b] = _mm_set1_epi16(r[b].step < 0 ? -1 : 0);
            inv[b] = _mm_set1_ps(r[b].inv);
            off[b] = _mm_set1_ps(r[b].off);
        }
    }
    // Times of four values as crossTime forms them.
    static __m128 times(__m128i values32, __m128 inv, __m128 off)
    {
        return _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(values32), inv), off);
    }
    // The mask of the slots the ray may reach, with each slot's least entry time in enter
    // (-infinity where no axis bounds it). Without branches on the slots: which way a group's
    // slots go cannot be foreseen.
    uint32_t reachable(const hkp3AxisSweepRayGroup& g, float* enter) const
    {
        const __m128i* mins = reinterpret_cast<const __m128i*>(g.m_min);
        const __m128i* maxs = reinterpret_cast<const __m128i*>(g.m_max);
        const __m128i* minValues = reinterpret_cast<const __m128i*>(g.m_minValue);
        const __m128i* maxValues = reinterpret_cast<const __m128i*>(g.m_maxValue);
        const __m128i zero = _mm_setzero_si128();
        __m128i touched = _mm_set1_epi16(-1);
        __m128 in0 = _mm_set1_ps(-std::numeric_limits<float>::infinity()), in1 = in0;
        __m128 out0 = _mm_set1_ps(std::numeric_limits<float>::infinity()), out1 = out0;
        for (int b = 0; b < 3; ++b) {
            const __m128i mn = _mm_loadu_si128(mins + b), mx = _mm_loadu_si128(maxs + b);
            touched = _mm_and_si128(touched, _mm_and_si128(_mm_cmplt_epi16(mn, hi[b]), _mm_cmpgt_epi16(mx, loLess[b])));
        }
        // An axis the ray is parallel to has neither far nor leaving slots (its up and down
        // masks are both clear), so it leaves the entry and exit times as they are.
        for (int c = 0; c < numCrossed; ++c) {
            const int b = crossed[c];
            const __m128i mn = _mm_loadu_si128(mins + b), mx = _mm_loadu_si128(maxs + b);
            // far: the slot lies wholly past the start; leaving: its leaving endpoint is crossed
            const __m128i far = _mm_or_si128(_mm_and_si128(up[b], _mm_cmpgt_epi16(mn, startLess[b])),
                                             _mm_and_si128(down[b], _mm_cmplt_epi16(mx, start[b])));
            const __m128i leaving = _mm_or_si128(_mm_and_si128(up[b], _mm_cmplt_epi16(mx, hi[b])),
                                                 _mm_and_si128(down[b], _mm_cmpgt_epi16(mn, loLess[b])));
            const __m128i minV = _mm_loadu_si128(minValues + b), maxV = _mm_loadu_si128(maxValues + b);
            const __m128i enterValues = hkMathSse::select(up[b], minV, maxV);
            const __m128i leaveValues = hkMathSse::select(up[b], maxV, minV);
            const __m128 enter0 = times(_mm_unpacklo_epi16(enterValues, zero), inv[b], off[b]);
            const __m128 enter1 = times(_mm_unpackhi_epi16(enterValues, zero), inv[b], off[b]);
            const __m128 leave0 = times(_mm_unpacklo_epi16(leaveValues, zero), inv[b], off[b]);
            const __m128 leave1 = times(_mm_unpackhi_epi16(leaveValues, zero), inv[b], off[b]);
            in0 = hkMathSse::select(_mm_castsi128_ps(_mm_unpacklo_epi16(far, far)), _mm_max_ps(in0, enter0), in0);
            in1 = hkMathSse::select(_mm_castsi128_ps(_mm_unpackhi_epi16(far, far)), _mm_max_ps(in1, enter1), in1);
            out0 = hkMathSse::select(_mm_castsi128_ps(_mm_unpacklo_epi16(leaving, leaving)), _mm_min_ps(out0, leave0), out0);
            out1 = hkMathSse::select(_mm_castsi128_ps(_mm_unpackhi_epi16(leaving, leaving)), _mm_min_ps(out1, leave1), out1);
        }
        _mm_storeu_ps(enter, in0);
        _mm_storeu_ps(enter + 4, in1);
        const uint32_t apart = uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(in0, out0))) |
                               (uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(in1, out1))) << 4);
        return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(touched, zero))) & ~apart;
    }
};

// What finding the nodes straddling the start on one axis costs without the ray index (a toggle
// pass over the nearer part of the axis), comparable to a count of entries walked.
int stabCost(const hkp3AxisSweep& bp, int a, int start)
{
    const int last = bp.m_axis[a].getSize() - 1;
    return std::min(start, last - start) + (bp.m_nodes.getSize() >> 5);
}

// The objects ordered for a tree of `capacity` slots at most (a power of 8): lists[a] holds the
// same objects sorted by their centres on axis a (ties by node). The first capacity / 2 objects
// on the axis where the centres spread widest and the rest are split apart (in the other two
// lists by a stable partition, so every list stays sorted), and each part is ordered alike for
// half the capacity, down to one group. Every aligned run of objects that a group or one of its
// ancestors holds is then one part, alike in the three lists.
struct GroupOrder {
    const hkp3AxisSweepNode* nodes;
    uint16_t* lists[3];
    uint16_t* scratch; // n entries
    uint16_t* left;    // per node: 1 when on the first side of the split being made

    int centre(int node, int a) const { return nodes[node].pos(a, 0) + nodes[node].pos(a, 1); }

    void order(int begin, int n, int capacity)
    {
        while (capacity > 8 && n <= capacity / 2) {
            capacity /= 2;
        }
        if (capacity <= 8) {
            return;
        }
        int axis = 0, widest = -1;
        for (int a = 0; a < 3; ++a) {
            const int spread = centre(lists[a][begin + n - 1], a) - centre(lists[a][begin], a);
            if (spread > widest) {
                axis = a;
                widest = spread;
            }
        }
        const int half = capacity / 2;
        const uint16_t* split = lists[axis] + begin;
        for (int k = 0; k < n; ++k) {
            left[split[k]] = k < half ? 1 : 0;
        }
        for (int a = 0; a < 3; ++a) {
            if (a == axis) {
                continue;
            }
            uint16_t* list = lists[a] + begin;
            int l = 0, r = half;
            for (int k = 0; k < n; ++k) {
                const uint16_t node = list[k];
                const int toLeft = left[node];
                scratch[toLeft ? l : r] = node;
                l += toLeft;
                r += 1 - toLeft;
            }
            std::memcpy(list, scratch, size_t(n) * 2);
        }
        order(begin, half, half);
        order(begin + half, n - half, half);
    }
};
} // namespace

// ---------------------------------------------------------------- the ray index

namespace {
// hkp3AxisSweepRayIndex::searchPosition, written into the cast (a ray looks up its start on every
// axis, a few steps each).
inline int indexPosition(const hkp3AxisSweepRayIndex& index, int a, const hkArray<hkp3AxisSweepEndpoint>& axis,
                         uint16_t key)
{
    // from the first position of the key's range of values; a crowded range is bisected
    const hkp3AxisSweepEndpoint* e = axis.begin();
    if (key <= index.m_rangeBase[a]) {
        return 1;
    }
    const uint32_t k = (uint32_t(key) - index.m_rangeBase[a]) >> index.m_rangeShift[a];
    int p = k < uint32_t(index.m_numRanges[a]) ? index.m_firstAtLeast[a][int(k)] : axis.getSize() - 1;
    for (int steps = 0; e[p].m_value < key; ++p) {
        if (++steps > 8) {
            return hkp3AxisSweep::searchPosition(axis, key);
        }
    }
    return p;
}

// One ray into a world of at most eight objects, which the ray index holds in its one group: the
// group's slots (every object's positions and endpoint values) are examined as the rounds below
// examine the slots their group test reaches, with no scratch area, no group test and no rounds.
// The tests are made on the slots' endpoint values rather than positions, so no axis needs its
// start's position search or its crossed range's bisection: the axis is sorted by value, so an
// endpoint lies before the start's position (the first entry above the start's quantized value)
// exactly when its value is at most that value, and, past the start, within the crossed range
// exactly when the ray reaches it by its end (times never decrease along the walking direction,
// which is what the bisection relies on). Without the time test before the keys: a node the ray
// leaves before it enters it has its exit key below its entry key, so the key test leaves it out
// alike. The reports and their order are the rounds': the nodes holding the start in node order,
// then the rest by entry key with the early-out rule. False when the ray's times are not finite
// numbers (such rays take the walk) before anything is reported.
bool castOneRayIntoOneGroup(const hkp3AxisSweep& bp, const hkp3AxisSweepRayIndex& index, const hkVector4& from,
                            const hkVector4& to, hkpBroadPhaseCastCollector* collector)
{
    RayAxis r[3];
    uint16_t startValue[3];
    int crossed[3]; // the axes the ray crosses, from the first
    int numCrossed = 0;
    for (int a = 0; a < 3; ++a) {
        startValue[a] = hkp3AxisSweep::quantizeScaled(bp.m_scale.v[a] * (from.v[a] + bp.m_offsetLow.v[a]));
        const int kind = setUpTimes(bp, a, from, to, r[a]);
        if (kind < 0) {
            return false;
        }
        if (kind > 0) {
            crossed[numCrossed++] = a;
        }
    }
    const hkp3AxisSweepRayGroup& g = index.m_groups[index.m_levelBegin[0]];
    uint16_t held[8];
    RayHit hits[8];
    int numHeld = 0, numHits = 0;
    // The touch test of the eight slots at once, alike on every axis: a slot is touched when its
    // minimum lies before the end of the ray's span and its maximum at or after its beginning.
    // Compared unsigned (values reach 0xFFFD): both sides with their top bit flipped, compared
    // signed. The empty slots (node 0, the sentinel) are left out.
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    const __m128i zero = _mm_setzero_si128();
    const __m128 one = _mm_set1_ps(1.0f);
    __m128i touched = _mm_xor_si128(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g.m_node)), zero),
                                    _mm_set1_epi16(-1));
    for (int b = 0; b < 3; ++b) {
        const __m128i minV = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.m_minValue[b]));
        const __m128i maxV = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.m_maxValue[b]));
        const __m128i key = _mm_set1_epi16(int16_t((startValue[b] + 1) ^ 0x8000));
        __m128i minBefore = _mm_cmplt_epi16(_mm_xor_si128(minV, flip), key); // minimum before the start
        __m128i maxAfter = _mm_xor_si128(_mm_cmplt_epi16(_mm_xor_si128(maxV, flip), key), _mm_set1_epi16(-1));
        if (r[b].step != 0) {
            // A minimum past the start (up) or a maximum before it (down) lies in the span when
            // the ray reaches it by its end.
            const __m128i far = r[b].step > 0 ? minV : maxV;
            const __m128 inv = _mm_set1_ps(r[b].inv), off = _mm_set1_ps(r[b].off);
            const __m128 t0 = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(far, zero)), inv), off);
            const __m128 t1 = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(far, zero)), inv), off);
            const __m128i reached = _mm_packs_epi32(_mm_castps_si128(_mm_cmpnlt_ps(one, t0)),
                                                    _mm_castps_si128(_mm_cmpnlt_ps(one, t1)));
            if (r[b].step > 0) {
                minBefore = _mm_or_si128(minBefore, reached);
            } else {
                maxAfter = _mm_or_si128(maxAfter, reached);
            }
        }
        touched = _mm_and_si128(touched, _mm_and_si128(minBefore, maxAfter));
    }
    for (uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(touched, zero))); mask != 0; mask &= mask - 1) {
        const int k = __builtin_ctz(mask);
        uint64_t entry = 0;
        int entryAxis = -1;
        uint16_t entryValue = 0;
        for (int c = 0; c < numCrossed; ++c) {
            const int b = crossed[c];
            const RayAxis& rb = r[b];
            const uint16_t minV = g.m_minValue[b][k], maxV = g.m_maxValue[b][k];
            if (minV <= startValue[b] && maxV > startValue[b]) {
                continue; // holds the start on b
            }
            const int enterPos = rb.step > 0 ? g.m_min[b][k] : g.m_max[b][k];
            const uint16_t v = rb.step > 0 ? minV : maxV;
            const uint64_t key = crossKey(rb, b, enterPos, v);
            if (key > entry) {
                entry = key;
                entryAxis = b;
                entryValue = v;
            }
        }
        if (entryAxis < 0) {
            held[numHeld++] = g.m_node[k]; // holds the start
            continue;
        }
        uint64_t exit = ~uint64_t(0);
        for (int c = 0; c < numCrossed; ++c) {
            const int b = crossed[c];
            const RayAxis& rb = r[b];
            // the leaving endpoint is crossed when the ray reaches it by its end (it lies past the
            // start: the touch test took only such slots)
            const uint16_t v = rb.step > 0 ? g.m_maxValue[b][k] : g.m_minValue[b][k];
            if (!(1.0f < crossTime(rb, v))) {
                const int leavePos = rb.step > 0 ? g.m_max[b][k] : g.m_min[b][k];
                exit = std::min(exit, crossKey(rb, b, leavePos, v));
            }
        }
        if (entry < exit) {
            hits[numHits++] = {entry, crossTime(r[entryAxis], entryValue), g.m_node[k], entryValue, entryAxis};
        }
    }
    const hkp3AxisSweepNode* nodes = bp.m_nodes.begin();
    float fraction = 1.0f;
    insertionSort(held, numHeld, [](uint16_t x, uint16_t y) { return x < y; });
    for (int k = 0; k < numHeld; ++k) {
        fraction = minReal(fraction, collector->addHandle(nodes[held[k]].handle(), 0));
    }
    insertionSort(hits, numHits, [](const RayHit& x, const RayHit& y) { return x.key < y.key; });
    int groupAxis = -1;
    uint16_t groupValue = 0;
    for (int k = 0; k < numHits; ++k) {
        const RayHit& h = hits[k];
        if (h.axis != groupAxis || h.value != groupValue) {
            if (fraction < h.t) {
                break;
            }
            groupAxis = h.axis;
            groupValue = h.value;
        }
        fraction = minReal(fraction, collector->addHandle(nodes[h.node].handle(), 0));
    }
    return true;
}
} // namespace

int hkp3AxisSweepRayIndex::searchPosition(int a, const hkArray<hkp3AxisSweepEndpoint>& axis, uint16_t key) const
{
    return indexPosition(*this, a, axis, key);
}

const hkp3AxisSweepRayIndex* hkp3AxisSweep::rayIndex() const
{
    if (m_rayIndexFor.load(std::memory_order_acquire) == m_changeCount) {
        return &m_rayIndex;
    }
    if (m_castsSinceChange.fetch_add(1, std::memory_order_relaxed) + 1 < uint32_t(RAY_INDEX_AFTER_CASTS)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_rayIndexLock);
    if (m_rayIndexFor.load(std::memory_order_relaxed) != m_changeCount) {
        buildRayIndex(m_rayIndex);
        m_rayIndexFor.store(m_changeCount, std::memory_order_release);
    }
    return &m_rayIndex;
}

void hkp3AxisSweep::buildRayIndex(hkp3AxisSweepRayIndex& index) const
{
    const int numNodes = m_nodes.getSize();
    const hkp3AxisSweepNode* nodes = m_nodes.begin();
    int numObjects = 0;
    for (int i = 1; i < numNodes; ++i) {
        numObjects += nodes[i].isMarker() ? 0 : 1;
    }
    // Per axis, the first position of every range of values between the first and the last
    // entry's, about two entries to a range.
    for (int a = 0; a < 3; ++a) {
        const hkp3AxisSweepEndpoint* e = m_axis[a].begin();
        const int size = m_axis[a].getSize();
        const uint32_t base = size > 2 ? e[1].m_value : 0;
        const uint32_t span = size > 2 ? uint32_t(e[size - 2].m_value) - base : 0;
        int shift = 0;
        while ((span >> shift) > uint32_t(size / 2)) {
            ++shift;
        }
        const int numRanges = int(span >> shift) + 1;
        hkArray<uint16_t>& first = index.m_firstAtLeast[a];
        if (first.getSize() < numRanges) {
            first.setSize(numRanges);
        }
        int p = 1;
        for (int k = 0; k < numRanges; ++k) {
            const uint32_t key = base + (uint32_t(k) << shift);
            while (p < size - 1 && e[p].m_value < key) {
                ++p;
            }
            first[k] = uint16_t(p);
        }
        index.m_rangeBase[a] = base;
        index.m_rangeShift[a] = shift;
        index.m_numRanges[a] = numRanges;
    }
    index.m_numLevels = 0;
    if (numObjects == 0) {
        return;
    }

    // The objects in node order, sorted by their centres on each axis (a stable radix sort,
    // eight bits at a time), then ordered for the tree.
    const int scratchSize = 5 * numObjects + numNodes;
    if (index.m_order.getSize() < scratchSize) {
        index.m_order.setSize(scratchSize);
    }
    GroupOrder order;
    order.nodes = nodes;
    for (int a = 0; a < 3; ++a) {
        order.lists[a] = index.m_order.begin() + a * numObjects;
    }
    order.scratch = index.m_order.begin() + 3 * numObjects;
    uint16_t* unsorted = order.scratch + numObjects;
    order.left = unsorted + numObjects;
    int n = 0;
    for (int i = 1; i < numNodes; ++i) {
        if (!nodes[i].isMarker()) {
            unsorted[n++] = uint16_t(i);
        }
    }
    for (int a = 0; a < 3; ++a) {
        const uint16_t* from = unsorted;
        uint16_t* to = order.scratch;
        for (int digit = 0; digit < 2; ++digit) {
            if (digit == 1) {
                from = order.scratch;
                to = order.lists[a];
            }
            int counts[257] = {0};
            for (int k = 0; k < n; ++k) {
                ++counts[((order.centre(from[k], a) >> (8 * digit)) & 0xFF) + 1];
            }
            for (int d = 0; d < 256; ++d) {
                counts[d + 1] += counts[d];
            }
            for (int k = 0; k < n; ++k) {
                to[counts[(order.centre(from[k], a) >> (8 * digit)) & 0xFF]++] = from[k];
            }
        }
    }
    int capacity = 8;
    while (capacity < n) {
        capacity *= 8;
    }
    order.order(0, n, capacity);
    const uint16_t* ordered = order.lists[0];

    // The levels' sizes, then the groups, level 0 from the sorted objects and every level above
    // from the bounds of the groups below.
    int numGroups[hkp3AxisSweepRayIndex::MAX_LEVELS];
    int numLevels = 0, total = 0;
    for (int count = (n + 7) >> 3;; count = (count + 7) >> 3) {
        index.m_levelBegin[numLevels] = total;
        numGroups[numLevels++] = count;
        total += count;
        if (count == 1) {
            break;
        }
    }
    if (index.m_groups.getSize() < total) {
        index.m_groups.setSize(total);
    }
    hkp3AxisSweepRayGroup* groups = index.m_groups.begin();
    for (int g = 0; g < total; ++g) {
        for (int a = 0; a < 3; ++a) {
            for (int k = 0; k < 8; ++k) {
                groups[g].m_min[a][k] = 0x7FFF;
                groups[g].m_max[a][k] = 0;
            }
        }
        std::memset(groups[g].m_minValue, 0, sizeof(groups[g].m_minValue));
        std::memset(groups[g].m_maxValue, 0, sizeof(groups[g].m_maxValue));
        std::memset(groups[g].m_node, 0, sizeof(groups[g].m_node));
    }
    for (int k = 0; k < n; ++k) {
        const int node = ordered[k];
        hkp3AxisSweepRayGroup& group = groups[k >> 3];
        for (int a = 0; a < 3; ++a) {
            const int lo = nodes[node].pos(a, 0), hi = nodes[node].pos(a, 1);
            group.m_min[a][k & 7] = int16_t(lo);
            group.m_max[a][k & 7] = int16_t(hi);
            group.m_minValue[a][k & 7] = m_axis[a][lo].m_value;
            group.m_maxValue[a][k & 7] = m_axis[a][hi].m_value;
        }
        group.m_node[k & 7] = uint16_t(node);
    }
    for (int level = 1; level < numLevels; ++level) {
        const hkp3AxisSweepRayGroup* below = groups + index.m_levelBegin[level - 1];
        hkp3AxisSweepRayGroup* above = groups + index.m_levelBegin[level];
        for (int c = 0; c < numGroups[level - 1]; ++c) {
            hkp3AxisSweepRayGroup& parent = above[c >> 3];
            for (int a = 0; a < 3; ++a) {
                int16_t lo = 0x7FFF, hi = 0;
                for (int k = 0; k < 8; ++k) {
                    lo = std::min(lo, below[c].m_min[a][k]);
                    hi = std::max(hi, below[c].m_max[a][k]);
                }
                parent.m_min[a][c & 7] = lo;
                parent.m_max[a][c & 7] = hi;
                parent.m_minValue[a][c & 7] = m_axis[a][lo].m_value;
                parent.m_maxValue[a][c & 7] = m_axis[a][hi].m_value;
            }
        }
    }
    index.m_numLevels = numLevels;
}

// ---------------------------------------------------------------- the cast

void hkp3AxisSweep::castRay(const hkpCastRayInput& input, hkpBroadPhaseCastCollector* firstCollector,
                            int collectorStride) const
{
    const int numCasts = input.m_numCasts;
    if (numCasts <= 0) {
        return;
    }
    if (input.m_aabbCache) {
        castRayWalk(input, firstCollector, collectorStride);
        return;
    }
    const hkp3AxisSweepNode* nodes = m_nodes.begin();
    const int numNodes = m_nodes.getSize();
    const hkVector4& from = input.m_from;

    // The start's position on each axis: the first entry whose value is above the start's.
    const hkp3AxisSweepRayIndex* index = rayIndex();
    if (index && index->m_numLevels == 1 && numCasts == 1) {
        if (!castOneRayIntoOneGroup(*this, *index, from, *input.m_toBase, firstCollector)) {
            castRayWalk(input, firstCollector, collectorStride);
        }
        return;
    }
    int start[3];
    for (int a = 0; a < 3; ++a) {
        const uint16_t v = quantizeScaled(m_scale.v[a] * (from.v[a] + m_offsetLow.v[a]));
        start[a] = index ? indexPosition(*index, a, m_axis[a], uint16_t(v + 1)) : searchPosition(m_axis[a], uint16_t(v + 1));
    }
    // The rays' axes and fractions, then without the ray index the nodes straddling the start of
    // one ray, with it the area every ray's reports and groups use (see below: its size is the
    // same for every ray, so one area serves them all).
    const int numGroups = index ? index->m_levelBegin[index->m_numLevels > 0 ? index->m_numLevels - 1 : 0] + 1 : 0;
    const int raysBytes = (numCasts * (int(sizeof(RayAxis)) * 3 + 4) + 15) & ~15;
    const int indexHitBytes =
        index ? numNodes * int(sizeof(RayHit)) + ((numNodes * 2 + 7) & ~7) + numGroups * int(sizeof(RayGroupRef) + 4) : 0;
    hkStackScratch castScratch(raysBytes + (index ? indexHitBytes : numNodes * 4 + 32));
    RayAxis* rays = static_cast<RayAxis*>(castScratch.m_data);
    float* fractions = reinterpret_cast<float*>(rays + 3 * numCasts);
    uint16_t* candidates = reinterpret_cast<uint16_t*>(fractions + numCasts);
    for (int i = 0; i < numCasts; ++i) {
        const hkVector4& to = *reinterpret_cast<const hkVector4*>(reinterpret_cast<const char*>(input.m_toBase) +
                                                                  ptrdiff_t(i) * input.m_toStride);
        for (int a = 0; a < 3; ++a) {
            if (!setUpAxis(*this, a, from, to, start[a], rays[3 * i + a])) {
                castRayWalk(input, firstCollector, collectorStride);
                return;
            }
        }
        fractions[i] = 1.0f;
    }
    auto collectorAt = [&](int i) {
        return reinterpret_cast<hkpBroadPhaseCastCollector*>(reinterpret_cast<char*>(firstCollector) +
                                                             ptrdiff_t(i) * collectorStride);
    };

    int stabCosts[3] = {0, 0, 0};
    if (!index) {
        for (int a = 0; a < 3; ++a) {
            stabCosts[a] = stabCost(*this, a, start[a]);
        }
    }

    for (int i = 0; i < numCasts; ++i) {
        const RayAxis* r = rays + 3 * i;
        // Without the ray index: the axis where straddling nodes and crossed entries are fewest
        // (the crossed entries count for less: a ray stopped by a near hit examines only the
        // first of them).
        int a = 2;
        if (!index) {
            for (int b = 1; b >= 0; --b) {
                if (stabCosts[b] + (r[b].count >> 3) < stabCosts[a] + (r[a].count >> 3)) {
                    a = b;
                }
            }
        }
        const hkp3AxisSweepEndpoint* e = m_axis[a].begin();

        // 1. without the ray index, the nodes straddling the start
        int numStab = 0;
        if (!index) {
            const int last = m_axis[a].getSize() - 1;
            Bits bits(numNodes);
            uint32_t* const words = bits.m_words;
            const int p0 = start[a] <= last - start[a] ? 1 : start[a];
            const int p1 = start[a] <= last - start[a] ? start[a] : last;
            for (int p = p0; p < p1; ++p) {
                words[e[p].m_node >> 5] ^= 1u << (e[p].m_node & 31);
            }
            bits.forEachSet([&](int node) { candidates[numStab++] = uint16_t(node); });
        }

        // 2. examining a candidate: with the ray index every node it finds, without it the
        //    straddling nodes, then the crossed entering endpoints' nodes (a node can be among
        //    both once: among the first it is left out)
        //    The reports, the nodes holding the start and, with the ray index, the tree's
        //    groups of the ray (see below) share one scratch area.
        const int room = index ? numNodes : numStab + r[a].count;
        const int heldBytes = ((index ? numNodes : numStab) * 2 + 7) & ~7;
        std::optional<hkStackScratch> hitScratch;
        if (!index) {
            hitScratch.emplace(room * int(sizeof(RayHit)) + heldBytes + 16);
        }
        RayHit* hits = static_cast<RayHit*>(index ? static_cast<void*>(static_cast<char*>(castScratch.m_data) + raysBytes)
                                                  : hitScratch->m_data);
        uint16_t* held = reinterpret_cast<uint16_t*>(hits + room); // nodes holding the start
        const uint32_t loYZ = uint32_t(r[1].lo) | (uint32_t(r[2].lo) << 16);
        const uint32_t lastYZ = uint32_t(r[1].hi - 1) | (uint32_t(r[2].hi - 1) << 16);
        const int fMaxA = hkp3AxisSweepNode::field(a, 1);
        int numHits = 0, numHeld = 0;
        // pos: the node's six positions; a marker node is never examined. A node the ray index
        // found (reached) has passed the touch test and the crossing times' test already: the
        // index's slot of the node holds its own positions and endpoint values (RaySlabs).
        auto examine = [&](const uint16_t* pos, int node, bool straddling, bool reached) __attribute__((always_inline)) {
            using N = hkp3AxisSweepNode;
            const uint32_t minYZ = uint32_t(pos[N::MIN_Y]) | (uint32_t(pos[N::MIN_Z]) << 16);
            const uint32_t maxYZ = uint32_t(pos[N::MAX_Y]) | (uint32_t(pos[N::MAX_Z]) << 16);
            // touched on every axis; a straddling node's maximum lies at or after the start
            if (!reached && ((((lastYZ - minYZ) | (maxYZ - loYZ)) & 0x80008000u) != 0 || pos[N::MIN_X] >= r[0].hi ||
                             pos[N::MAX_X] < r[0].lo || (straddling && pos[fMaxA] < start[a]))) {
                return;
            }
            const hkp3AxisSweepNode& n = nodes[node];
            // The crossing times alone first: a node the ray leaves on one axis before it enters
            // it on another (its keys are ordered as their times) is left out without its keys.
            float enterTime = -std::numeric_limits<float>::infinity();
            float leaveTime = std::numeric_limits<float>::infinity();
            for (int b = 0; b < 3 && !reached; ++b) {
                const RayAxis& rb = r[b];
                const int pMin = n.pos(b, 0), pMax = n.pos(b, 1);
                const bool in = pMin < start[b] && start[b] <= pMax;
                if (rb.step == 0) {
                    if (!in) {
                        return;
                    }
                    continue;
                }
                const hkp3AxisSweepEndpoint* eb = m_axis[b].begin();
                const int enterPos = rb.step > 0 ? pMin : pMax;
                const int leavePos = rb.step > 0 ? pMax : pMin;
                if (!in) {
                    enterTime = std::max(enterTime, crossTime(rb, eb[enterPos].m_value));
                }
                if (leavePos >= rb.lo && leavePos < rb.hi) {
                    leaveTime = std::min(leaveTime, crossTime(rb, eb[leavePos].m_value));
                }
            }
            if (enterTime > leaveTime) {
                return;
            }
            uint64_t entry = 0;
            uint64_t exit = ~uint64_t(0);
            int entryAxis = -1, entryPos = 0;
            for (int b = 0; b < 3; ++b) {
                const RayAxis& rb = r[b];
                if (rb.step == 0) {
                    continue;
                }
                const int pMin = n.pos(b, 0), pMax = n.pos(b, 1);
                const bool in = pMin < start[b] && start[b] <= pMax;
                const hkp3AxisSweepEndpoint* eb = m_axis[b].begin();
                const int enterPos = rb.step > 0 ? pMin : pMax;
                const int leavePos = rb.step > 0 ? pMax : pMin;
                if (!in) {
                    const uint64_t k = crossKey(rb, b, enterPos, eb[enterPos].m_value);
                    if (k > entry) {
                        entry = k;
                        entryAxis = b;
                        entryPos = enterPos;
                    }
                }
                if (leavePos >= rb.lo && leavePos < rb.hi) {
                    exit = std::min(exit, crossKey(rb, b, leavePos, eb[leavePos].m_value));
                }
            }
            if (entryAxis < 0) {
                held[numHeld++] = uint16_t(node); // holds the start
            } else if (entry < exit) {
                const uint16_t value = m_axis[entryAxis][entryPos].m_value;
                hits[numHits++] = {entry, crossTime(r[entryAxis], value), uint16_t(node), value, entryAxis};
            }
        };
        for (int c = 0; c < numStab; ++c) {
            const hkp3AxisSweepNode& n = nodes[candidates[c]];
            if (!n.isMarker()) {
                examine(n.m_pos, candidates[c], true, false);
            }
        }
        // With the ray index: the tree's groups are opened in rounds, each up to a limit on the
        // least entry time of what they hold (see RaySlabs); a group beyond the limit waits in
        // a list for a later round. The first round opens those with no least entry time (they
        // may hold nodes holding the start, which are reported before any other).
        const hkp3AxisSweepRayGroup* groups = index ? index->m_groups.begin() : nullptr;
        RayGroupRef* waiting = reinterpret_cast<RayGroupRef*>(reinterpret_cast<char*>(held) + heldBytes);
        int* open = reinterpret_cast<int*>(waiting + numGroups); // groups to open in this round
        int numWaiting = 0, numOpen = 0;
        float limit = -std::numeric_limits<float>::infinity();
        RaySlabs slabs;
        if (index && index->m_numLevels > 0) {
            slabs.setUp(r, start);
            open[numOpen++] = (index->m_numLevels - 1) << 24;
        }
        // Opens the groups of the round: on level 0 examines the objects the ray may touch,
        // above it opens or puts off the groups the ray may touch. Written into its callers, as
        // is report below: called, each took a closure of some twenty references built per ray.
        auto openRound = [&]() __attribute__((always_inline)) {
            while (numOpen > 0) {
                const int ref = open[--numOpen];
                const int level = ref >> 24, g = ref & 0xFFFFFF;
                const hkp3AxisSweepRayGroup& group = groups[index->m_levelBegin[level] + g];
                float enter[8];
                uint32_t mask = slabs.reachable(group, enter);
                if (level == 0) {
                    for (; mask != 0; mask &= mask - 1) {
                        const int node = group.m_node[__builtin_ctz(mask)];
                        examine(nodes[node].m_pos, node, false, true);
                    }
                    continue;
                }
                for (; mask != 0; mask &= mask - 1) {
                    const int k = __builtin_ctz(mask);
                    const int child = ((level - 1) << 24) | (8 * g + k);
                    if (enter[k] > limit) {
                        waiting[numWaiting++] = {enter[k], child};
                    } else {
                        open[numOpen++] = child;
                    }
                }
            }
        };
        openRound();

        // 3. the nodes holding the start, in increasing node index, to every ray (once: ray 0
        //    finds them all, since they straddle the start on every axis)
        if (i == 0) {
            sortFew(held, numHeld, [](uint16_t x, uint16_t y) { return x < y; });
            for (int k = 0; k < numHeld; ++k) {
                const hkpBroadPhaseHandle* h = nodes[held[k]].handle();
                for (int j = 0; j < numCasts; ++j) {
                    fractions[j] = minReal(fractions[j], collectorAt(j)->addHandle(h, j));
                }
            }
        }

        // 4. the ray's later reports in crossing order, until its early-out fraction. With
        //    the ray index every report is at hand: all go out in order. Without it, the
        //    crossed entering endpoints are examined in stretches along the walking direction;
        //    a node entered on axis a after a stretch is entered on the ray after the last
        //    endpoint of the stretch (its entry key is at least its key on axis a), so the
        //    reports keyed up to that endpoint are complete and go out before the next stretch
        //    is examined: a ray stopped early by a near hit never examines the far endpoints.
        hkpBroadPhaseCastCollector* collector = collectorAt(i);
        float& fraction = fractions[i];
        int groupAxis = -1;
        uint16_t groupValue = 0;
        // Hands the reports over in key order; true when the ray stopped before their end.
        auto report = [&](RayHit* ready, int numReady) __attribute__((always_inline)) {
            sortFew(ready, numReady, [](const RayHit& x, const RayHit& y) { return x.key < y.key; });
            for (int k = 0; k < numReady; ++k) {
                const RayHit& h = ready[k];
                if (h.axis != groupAxis || h.value != groupValue) {
                    if (fraction < h.t) {
                        return true;
                    }
                    groupAxis = h.axis;
                    groupValue = h.value;
                }
                fraction = minReal(fraction, collector->addHandle(nodes[h.node].handle(), i));
            }
            return false;
        };
        if (index) {
            // Every report entered before the least entry time still waiting is complete and
            // goes out in order; once that time is beyond the early-out fraction, nothing more
            // goes out (the next report would begin a group after that time). The rounds' limits
            // grow fourfold from a sixteenth of the ray, so a ray stopped by a near hit opens
            // little beyond it.
            for (float next = 1.0f / 16.0f;; next *= 4.0f) {
                float least = std::numeric_limits<float>::infinity();
                for (int k = 0; k < numWaiting; ++k) {
                    least = std::min(least, waiting[k].enter);
                }
                const int numReady =
                    int(std::partition(hits, hits + numHits, [least](const RayHit& h) { return h.t < least; }) - hits);
                if (report(hits, numReady) || numWaiting == 0 || fraction < least) {
                    break;
                }
                std::memmove(hits, hits + numReady, size_t(numHits - numReady) * sizeof(RayHit));
                numHits -= numReady;
                limit = next > 1.0f ? std::numeric_limits<float>::infinity() : std::max(next, least);
                int kept = 0;
                for (int k = 0; k < numWaiting; ++k) {
                    if (waiting[k].enter > limit) {
                        waiting[kept++] = waiting[k];
                    } else {
                        open[numOpen++] = waiting[k].ref;
                    }
                }
                numWaiting = kept;
                openRound();
            }
            continue;
        }
        const bool wantMax = r[a].step < 0;
        const int step = r[a].step;
        int p = r[a].first;
        int left = r[a].count;
        for (int stretch = kFirstRayStretch;; stretch *= 2) {
            const int take = std::min(left, stretch);
            for (int k = 0; k < take; ++k, p += step) {
                if (e[p].isMax() == wantMax) {
                    const hkp3AxisSweepNode& n = nodes[e[p].m_node];
                    if (!n.isMarker()) {
                        examine(n.m_pos, e[p].m_node, false, false);
                    }
                }
            }
            const int lastPos = p - step;
            left -= take;
            // The reports keyed up to the stretch's last endpoint, or all once the walk is done.
            int numReady = numHits;
            if (left > 0) {
                const uint64_t bound = crossKey(r[a], a, lastPos, e[lastPos].m_value);
                numReady = int(std::partition(hits, hits + numHits, [bound](const RayHit& h) { return h.key <= bound; }) -
                               hits);
            }
            if (report(hits, numReady) || left == 0) {
                break;
            }
            // the later reports move to the front
            std::memmove(hits, hits + numReady, size_t(numHits - numReady) * sizeof(RayHit));
            numHits -= numReady;
        }
    }
}
