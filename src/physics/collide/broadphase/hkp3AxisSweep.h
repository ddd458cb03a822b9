#pragma once
// The three-axis sweep broadphase. Per world axis, an array of endpoints sorted by a 16-bit
// quantised coordinate; per object a node recording where its six endpoints lie. Overlap is
// decided by comparing endpoint positions, never coordinates. Optional markers, fixed points on
// the x axis, each keep the list of objects straddling them to shorten scans.
//
// Endpoint values: minima even, maxima odd, so equal coordinates of a minimum and a maximum
// never compare equal. Every axis starts with (0, node 0) and ends with (0xFFFD, node 0).
// Positions are 16-bit and overlap tests read bit 15 of position differences, so an axis holds
// at most MAX_AXIS_ENTRIES entries; insertions beyond that are refused with an error report.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkMath.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"

struct hkp3AxisSweepEndpoint {
    uint16_t m_value; // low half of the 32-bit word
    uint16_t m_node;  // high half

    bool isMax() const { return (m_value & 1) != 0; }
};
static_assert(sizeof(hkp3AxisSweepEndpoint) == 4, "an endpoint is one 32-bit word");

struct hkp3AxisSweepNode {
    // Positions in the axis arrays, in this order: min y, min z, max y, max z, min x, max x.
    uint16_t m_pos[6];
    // The object's handle address, or (marker index x 16) | 1 for a marker node; 0 for the sentinel.
    uintptr_t m_handle;

    enum : int { MIN_Y = 0, MIN_Z = 1, MAX_Y = 2, MAX_Z = 3, MIN_X = 4, MAX_X = 5 };
    // Field index holding the endpoint of (axis, isMax).
    static int field(int axis, int isMax)
    {
        static const int table[3][2] = {{MIN_X, MAX_X}, {MIN_Y, MAX_Y}, {MIN_Z, MAX_Z}};
        return table[axis][isMax];
    }
    uint16_t& pos(int axis, int isMax) { return m_pos[field(axis, isMax)]; }
    uint16_t pos(int axis, int isMax) const { return m_pos[field(axis, isMax)]; }
    uint32_t minYZ() const { return uint32_t(m_pos[MIN_Y]) | (uint32_t(m_pos[MIN_Z]) << 16); }
    uint32_t maxYZ() const { return uint32_t(m_pos[MAX_Y]) | (uint32_t(m_pos[MAX_Z]) << 16); }
    bool isMarker() const { return (m_handle & 1) != 0; }
    hkpBroadPhaseHandle* handle() const { return reinterpret_cast<hkpBroadPhaseHandle*>(m_handle); }
};

// Overlap on y and z by positions.
inline bool hkp3AxisSweepOverlapYZ(const hkp3AxisSweepNode& a, const hkp3AxisSweepNode& b)
{
    return (((b.maxYZ() - a.minYZ()) | (a.maxYZ() - b.minYZ())) & 0x80008000u) == 0;
}

// Overlap on the two axes other than `axis`, by positions: on x the packed y/z test, on y and z
// the four 16-bit differences with x and the remaining axis (bit 15 set: apart).
inline bool hkp3AxisSweepOverlapOtherAxes(int axis, const hkp3AxisSweepNode& a, const hkp3AxisSweepNode& b)
{
    if (axis == 0) {
        return hkp3AxisSweepOverlapYZ(a, b);
    }
    using N = hkp3AxisSweepNode;
    const int oMin = axis == 1 ? N::MIN_Z : N::MIN_Y;
    const int oMax = axis == 1 ? N::MAX_Z : N::MAX_Y;
    auto apart = [](int hi, int lo) { return ((hi - lo) & 0x8000) != 0; };
    return !(apart(b.m_pos[oMax], a.m_pos[oMin]) || apart(a.m_pos[oMax], b.m_pos[oMin]) ||
             apart(a.m_pos[N::MAX_X], b.m_pos[N::MIN_X]) || apart(b.m_pos[N::MAX_X], a.m_pos[N::MIN_X]));
}

struct hkp3AxisSweepMarker {
    uint16_t m_nodeIndex;
    uint16_t m_value;
    hkArray<uint16_t> m_overlappingObjects; // objects whose x interval contains the marker
};

// The objects' boxes by positions in a tree of eight-slot groups, which the ray casts build from
// the axes (see hkp3AxisSweep::rayIndex) and search for the objects whose boxes a ray's span of
// positions overlaps: a ray touches few of them, and the tree finds those without looking at the
// nodes around its start or at the endpoints it crosses one by one.
//
// Level 0 holds the objects, near ones in one group (the objects are split at median centres);
// a group of level l + 1 holds the bounds of eight groups of level l; the top level is one
// group. Markers are not in it.
struct hkp3AxisSweepRayGroup {
    // Slot k's positions on axis a (x, y, z): m_min[a][k] of its minimum (the least of its
    // group's on level 1 and up), m_max[a][k] of its maximum (the greatest). An empty slot has
    // minimum 0x7FFF and maximum 0, which no span of positions overlaps.
    int16_t m_min[3][8];
    int16_t m_max[3][8];
    // The endpoint values at those positions (0 for an empty slot).
    uint16_t m_minValue[3][8];
    uint16_t m_maxValue[3][8];
    uint16_t m_node[8]; // level 0: the slot's node
};
static_assert(sizeof(hkp3AxisSweepRayGroup) == 208, "a ray index group is 208 bytes");

struct hkp3AxisSweepRayIndex {
    enum : int { MAX_LEVELS = 8 };
    hkArray<hkp3AxisSweepRayGroup> m_groups; // every level, level 0 first; only grows
    int m_levelBegin[MAX_LEVELS] = {0};      // first group of each level
    int m_numLevels = 0;                     // 0: no objects
    hkArray<uint16_t> m_order;               // the build's objects in their orders, and scratch
    // Per axis, entry k of m_numRanges: the first position from 1 whose value is at least
    // m_rangeBase + (k << m_rangeShift).
    hkArray<uint16_t> m_firstAtLeast[3];
    uint32_t m_rangeBase[3] = {0, 0, 0};
    int m_rangeShift[3] = {0, 0, 0};
    int m_numRanges[3] = {0, 0, 0};

    // hkp3AxisSweep::searchPosition on axis a of the axes the index was built from.
    int searchPosition(int a, const hkArray<hkp3AxisSweepEndpoint>& axis, uint16_t key) const;
};

// Sorted copies of chosen objects' endpoints in caller memory; node indices are those of the
// broadphase. Each axis holds a start entry (0, node 0) and an end entry (0xFFFC, node 0).
struct hkp3AxisSweepAabbCache {
    hkArray<hkp3AxisSweepEndpoint> m_axis[3];
};

class hkp3AxisSweep : public hkpBroadPhase {
public:
    enum : int {
        MAX_AXIS_ENTRIES = 32767,
        END_VALUE = 0xFFFD,
        MAX_MIN_VALUE = 0xFFFC,
    };
    static constexpr uint32_t MAX_32BIT_VALUE = 2147352576u; // 65532 x 32768

    hkp3AxisSweep(const hkVector4& worldMin, const hkVector4& worldMax, int numMarkersWanted);
    ~hkp3AxisSweep() override;

    // Allocates from the thread memory and constructs; reference count 1.
    static hkpBroadPhase* create(const hkVector4& worldMin, const hkVector4& worldMax, int numMarkers);

    void calcStatistics(hkStatisticsCollector* collector) const override;

    int getBroadPhaseType() const override { return BROADPHASE_3AXIS_SWEEP; }
    void addObject(hkpBroadPhaseHandle* handle, const hkAabb& box, hkArray<hkpBroadPhasePair>& newPairs) override;
    void addObjectQuantized(hkpBroadPhaseHandle* handle, const hkAabbUint32& box,
                            hkArray<hkpBroadPhasePair>& newPairs) override;
    void addObjectBatch(const hkArray<hkpBroadPhaseHandle*>& handles, const hkArray<hkAabb>& boxes,
                        hkArray<hkpBroadPhasePair>& newPairs) override;
    void removeObject(hkpBroadPhaseHandle* handle, hkArray<hkpBroadPhasePair>& lostPairs) override;
    void removeObjectBatch(const hkArray<hkpBroadPhaseHandle*>& handles,
                           hkArray<hkpBroadPhasePair>& lostPairs) override;
    int getObjectCount() const override { return m_nodes.getSize() - 1; }
    int getRoomForObjects() const override;
    bool holdsObject(const hkpBroadPhaseHandle* handle) const override;
    void updateAabbs(hkpBroadPhaseHandle* const* handles, const hkAabb* boxes, int count,
                     hkArray<hkpBroadPhasePair>& newPairs, hkArray<hkpBroadPhasePair>& lostPairs) override;
    void updateQuantizedAabbs(hkpBroadPhaseHandle* const* handles, const hkAabbUint32* boxes, int count,
                              hkArray<hkpBroadPhasePair>& newPairs, hkArray<hkpBroadPhasePair>& lostPairs) override;
    void sortNodes() override;
    void getAllAabbs(hkArray<hkAabb>& out) const override;
    void getAabb(const hkpBroadPhaseHandle* handle, hkAabb& out) const override;
    void getWorldExtents(hkVector4& worldMin, hkVector4& worldMax) const override;
    void queryAabb(const hkAabb& box, hkArray<hkpBroadPhasePair>& pairs) const override;
    void queryObjectOverlaps(hkpBroadPhaseHandle* handle, hkArray<hkpBroadPhasePair>& pairs) const override;
    void shiftObjects(const hkVector4& shift, hkVector4& effectiveShift, hkArray<uintptr_t>& clampedHandles,
                      hkArray<hkpBroadPhasePair>& newPairs) override;
    void shiftWorld(const hkVector4& shift, hkVector4& effectiveShift, hkArray<uintptr_t>& clampedHandles,
                    hkArray<hkpBroadPhasePair>& newPairs) override;
    void get32BitOffsets(hkVector4& low, hkVector4& high) const override;
    void castRay(const hkpCastRayInput& input, hkpBroadPhaseCastCollector* firstCollector,
                 int collectorStride) const override;
    int getAabbCacheSize() const override;
    void buildAabbCacheForObjects(const hkArray<hkpCollidable*>& collidables, void* cache) const override;
    void buildAabbCacheForRegion(const hkAabb& box, void* cache) const override;
    void castAabb(const hkpCastAabbInput& input, hkpBroadPhaseCastCollector& collector) const override;
    void setQuantization(const hkVector4& low32, const hkVector4& high32, const hkVector4& scale32) override;
    // Calls addHandle(handle, 0) for every object overlapping the box; results are ignored.
    virtual void queryAabbWithCollector(const hkAabb& box, hkpBroadPhaseCastCollector& collector) const;

    // --- quantisation ---
    // Integer part of v after rounding to 1/128, v clamped to [0, 65532] first (NaN: 65532).
    static uint16_t quantizeScaled(float v)
    {
        v = v < 65532.0f ? v : 65532.0f;
        v = v > 0.0f ? v : 0.0f;
        const float f = v + 65536.0f;
        return uint16_t((hkMath::floatBits(f) >> 7) & 0xFFFF);
    }
    uint16_t quantizeMin(int axis, float p) const
    {
        return uint16_t(quantizeScaled(m_scale.v[axis] * (p + m_offsetLow.v[axis])) & 0xFFFE);
    }
    uint16_t quantizeMax(int axis, float p) const
    {
        return uint16_t(quantizeScaled(m_scale.v[axis] * (p + m_offsetHigh.v[axis])) | 1);
    }
    static uint16_t convertMin32(uint32_t v);
    static uint16_t convertMax32(uint32_t v);
    void quantize32(const hkAabb& box, hkAabbUint32& out) const;

    // Bytes of an AABB cache header (the three axis arrays).
    static int aabbCacheHeaderSize() { return int((sizeof(hkp3AxisSweepAabbCache) + 15) & ~size_t(15)); }

    // Checks every structural invariant; returns null when sound, else what is wrong.
    const char* checkConsistency() const;

    hkVector4 m_worldMin;
    hkVector4 m_worldMax;
    hkVector4 m_offsetLow;
    hkVector4 m_offsetHigh;
    hkVector4 m_scale;
    hkVector4 m_offsetLow32;
    hkVector4 m_offsetHigh32;
    hkVector4 m_scale32;
    hkArray<hkp3AxisSweepNode> m_nodes;
    hkArray<hkp3AxisSweepEndpoint> m_axis[3];
    int m_numMarkers;
    int m_markerShiftBits;
    hkp3AxisSweepMarker* m_markers;
    float m_roundingCorrection;

    // --- internals shared by the operation files ---
    struct Bits; // scratch bit set over the nodes
    void insertEndpoints(int axis, uint16_t minValue, uint16_t maxValue, int node, int& minPos, int& maxPos);
    void fixPositionsAfterInsert(int axis, int numOldNodes, int minPos, int maxPos);
    void removeEndpoints(int axis, int minPos, int maxPos);
    // The marker an x scan up to position `before` starts from: the nearest one whose minimum
    // lies before that position; -1 when there is none.
    int scanMarker(int before) const;
    // Sets in bits every node whose x interval straddles the gap just before position `before`
    // (one endpoint before it, the other at or after it) or has its minimum at a position in
    // [insideBegin, insideEnd); node `self` is left out (-1 for a box that is not stored).
    void xOverlapScan(int before, int insideBegin, int insideEnd, int self, Bits& bits) const;
    // Calls fn(node) for every node overlapping the stored node `self` on all three axes,
    // markers included, in increasing node index.
    template <class Fn>
    void forEachOverlapOf(int self, Fn fn) const;
    bool roomFor(int numObjects) const;
    void setHandleSlot(int nodeIndex);
    static void markerListRemove(hkArray<uint16_t>& list, uint16_t node);
    void sweepPairs(const Bits& batch, bool adding, hkArray<hkpBroadPhasePair>& pairs);
    void moveObject(int s, const uint16_t newMin[3], const uint16_t newMax[3], hkArray<hkpBroadPhasePair>& newPairs,
                    hkArray<hkpBroadPhasePair>& lostPairs);
    void settleShiftedEndpoint(int axis, int pos, hkArray<hkpBroadPhasePair>& newPairs);
    void decodeNode(const hkp3AxisSweepNode& n, hkAabb& out) const;
    static void quickSortEndpoints(hkp3AxisSweepEndpoint* a, int lo, int hi);
    static int searchPosition(const hkArray<hkp3AxisSweepEndpoint>& axis, uint16_t key);
    // The cast of the rays by walking every crossed endpoint after classifying every node: the
    // way through an AABB cache, and for rays whose crossing times are not finite numbers.
    void castRayWalk(const hkpCastRayInput& input, hkpBroadPhaseCastCollector* firstCollector,
                     int collectorStride) const;

    // --- the ray index ---
    // Casts since the last change after which the next one builds the ray index: building it
    // costs about what it saves over this many casts, so a series of casts never takes more
    // than about twice the time it would with the best choice made in advance.
    enum : int { RAY_INDEX_AFTER_CASTS = 64 };
    // Every operation that changes the axes calls this: the ray index no longer holds.
    void noteChange()
    {
        ++m_changeCount;
        m_castsSinceChange.store(0, std::memory_order_relaxed);
    }
    // The ray index for the axes as they are, built now when enough casts have come since the
    // last change; null while they have not. Safe to call from several casting threads at once.
    const hkp3AxisSweepRayIndex* rayIndex() const;
    void buildRayIndex(hkp3AxisSweepRayIndex& index) const;

    uint64_t m_changeCount = 0;
    mutable std::atomic<uint64_t> m_rayIndexFor{~uint64_t(0)}; // the change count the index holds for
    mutable std::atomic<uint32_t> m_castsSinceChange{0};
    mutable std::mutex m_rayIndexLock;
    mutable hkp3AxisSweepRayIndex m_rayIndex;
};

// Scratch bit set over the nodes from the calling thread's stack area, cleared; returned on
// destruction.
struct hkp3AxisSweep::Bits {
    explicit Bits(int numNodes);
    ~Bits();
    Bits(const Bits&) = delete;
    Bits& operator=(const Bits&) = delete;
    void toggle(int i) { m_words[i >> 5] ^= 1u << (i & 31); }
    void clear(int i) { m_words[i >> 5] &= ~(1u << (i & 31)); }
    void set(int i) { m_words[i >> 5] |= 1u << (i & 31); }
    bool test(int i) const { return (m_words[i >> 5] >> (i & 31)) & 1u; }
    // Calls fn(i) for every set bit i, in increasing order.
    template <class Fn>
    void forEachSet(Fn fn) const
    {
        for (int w = 0; w < m_numWords; ++w) {
            for (uint32_t word = m_words[w]; word != 0; word &= word - 1) {
                fn(w * 32 + __builtin_ctz(word));
            }
        }
    }
    uint32_t* m_words;
    int m_numWords;
};

// Stack-area scratch memory of at least n bytes, returned on destruction (in reverse order).
struct hkStackScratch {
    explicit hkStackScratch(int n);
    ~hkStackScratch();
    hkStackScratch(const hkStackScratch&) = delete;
    hkStackScratch& operator=(const hkStackScratch&) = delete;
    void* m_data;
};
