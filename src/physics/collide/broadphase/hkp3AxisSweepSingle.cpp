// Adding, removing and moving single objects, and the overlap list of one stored object.
#include <cstddef>
#include <cstring>

#include "physics/base/system/hkError.h"
#include "physics/collide/broadphase/hkp3AxisSweep.h"

bool hkp3AxisSweep::roomFor(int numObjects) const
{
    const int need = 2 * numObjects;
    if (m_axis[0].getSize() + need > MAX_AXIS_ENTRIES || m_axis[1].getSize() + need > MAX_AXIS_ENTRIES ||
        m_nodes.getSize() + numObjects > 0xFFFF) {
        hkError::report(hkError::MESSAGE_ERROR, 0x3A5E0F11,
                        "The broadphase is full: its 16-bit endpoint positions hold no more objects; "
                        "the object was not added.",
                        "Collide/BroadPhase/hkp3AxisSweep", 0);
        return false;
    }
    return true;
}

int hkp3AxisSweep::getRoomForObjects() const
{
    int room = 0xFFFF - m_nodes.getSize();
    for (int a = 0; a < 3; ++a) {
        const int axisRoom = (MAX_AXIS_ENTRIES - m_axis[a].getSize()) / 2;
        room = axisRoom < room ? axisRoom : room;
    }
    return room > 0 ? room : 0;
}

bool hkp3AxisSweep::holdsObject(const hkpBroadPhaseHandle* handle) const
{
    const uint32_t id = handle->m_id;
    return id < uint32_t(m_nodes.getSize()) && !m_nodes[int(id)].isMarker() &&
           m_nodes[int(id)].m_handle == reinterpret_cast<uintptr_t>(handle);
}

void hkp3AxisSweep::insertEndpoints(int axisIndex, uint16_t a, uint16_t b, int node, int& minPos, int& maxPos)
{
    hkArray<hkp3AxisSweepEndpoint>& axis = m_axis[axisIndex];
    const int oldSize = axis.getSize();
    axis.setSize(oldSize + 2);
    hkp3AxisSweepEndpoint* e = axis.begin();
    int i = oldSize - 1;
    while (e[i].m_value >= b) {
        e[i + 2] = e[i];
        --i;
    }
    maxPos = i + 2;
    e[maxPos] = {b, uint16_t(node)};
    while (e[i].m_value > a) {
        e[i + 1] = e[i];
        --i;
    }
    minPos = i + 1;
    e[minPos] = {a, uint16_t(node)};
}

void hkp3AxisSweep::fixPositionsAfterInsert(int axisIndex, int numOldNodes, int minPos, int maxPos)
{
    const int fMin = hkp3AxisSweepNode::field(axisIndex, 0);
    const int fMax = hkp3AxisSweepNode::field(axisIndex, 1);
    hkp3AxisSweepNode* nodes = m_nodes.begin();
    for (int i = 0; i < numOldNodes; ++i) {
        for (int f : {fMin, fMax}) {
            int p = nodes[i].m_pos[f];
            p += (p >= minPos) + (p >= maxPos - 1);
            nodes[i].m_pos[f] = uint16_t(p);
        }
    }
}

void hkp3AxisSweep::removeEndpoints(int axisIndex, int minPos, int maxPos)
{
    hkArray<hkp3AxisSweepEndpoint>& axis = m_axis[axisIndex];
    hkp3AxisSweepEndpoint* e = axis.begin();
    const int size = axis.getSize();
    for (int p = minPos + 1; p < maxPos; ++p) {
        e[p - 1] = e[p];
    }
    for (int p = maxPos + 1; p < size; ++p) {
        e[p - 2] = e[p];
    }
    axis.setSize(size - 2);
    const int fMin = hkp3AxisSweepNode::field(axisIndex, 0);
    const int fMax = hkp3AxisSweepNode::field(axisIndex, 1);
    hkp3AxisSweepNode* nodes = m_nodes.begin();
    const int numNodes = m_nodes.getSize();
    for (int i = 0; i < numNodes; ++i) {
        for (int f : {fMin, fMax}) {
            int p = nodes[i].m_pos[f];
            p -= (p > minPos) + (p > maxPos);
            nodes[i].m_pos[f] = uint16_t(p);
        }
    }
}

// Markers keep the values they were built with, (i + 1) << (16 - k), so with m = v >> (16 - k)
// for the value v at `before`, marker m - 1 is the nearest one at or below v. It sorts after
// `before` only when it has exactly the value v (an object's minimum placed by a batch or a move
// before the marker's equal one, or a query starting at the marker's value); then the marker
// below it, of a smaller value, is the nearest one before.
int hkp3AxisSweep::scanMarker(int before) const
{
    if (m_numMarkers == 0) {
        return -1;
    }
    int m = int(m_axis[0][before].m_value >> (16 - m_markerShiftBits)) - 1;
    if (m >= 0 && m_nodes[m_markers[m].m_nodeIndex].m_pos[hkp3AxisSweepNode::MIN_X] >= before) {
        --m;
    }
    return m;
}

void hkp3AxisSweep::xOverlapScan(int before, int insideBegin, int insideEnd, int self, Bits& bits) const
{
    const hkp3AxisSweepEndpoint* e = m_axis[0].begin();
    uint32_t* const words = bits.m_words;
    auto toggle = [words](int i) { words[i >> 5] ^= 1u << (i & 31); };
    int start = 1;
    const int m = scanMarker(before);
    if (m >= 0) {
        // The marker's list holds the objects overlapping its interval; without those whose
        // minimum lies inside the interval they are the ones straddling the marker's minimum,
        // and so the scan starts after it.
        const hkp3AxisSweepMarker& mk = m_markers[m];
        const hkp3AxisSweepNode& mn = m_nodes[mk.m_nodeIndex];
        toggle(mk.m_nodeIndex);
        for (int i = 0; i < mk.m_overlappingObjects.getSize(); ++i) {
            if (mk.m_overlappingObjects[i] != self) {
                toggle(mk.m_overlappingObjects[i]);
            }
        }
        const int mMin = mn.m_pos[hkp3AxisSweepNode::MIN_X];
        const int mMax = mn.m_pos[hkp3AxisSweepNode::MAX_X];
        for (int p = mMin + 1; p < mMax; ++p) {
            if (!e[p].isMax()) {
                bits.clear(e[p].m_node);
            }
        }
        start = mMin + 1;
    }
    for (int p = start; p < before; ++p) {
        toggle(e[p].m_node);
    }
    for (int p = insideBegin; p < insideEnd; ++p) {
        if (!e[p].isMax()) {
            toggle(e[p].m_node);
        }
    }
}

template <class Fn>
void hkp3AxisSweep::forEachOverlapOf(int self, Fn fn) const
{
    const hkp3AxisSweepNode& n = m_nodes[self];
    const int minX = n.m_pos[hkp3AxisSweepNode::MIN_X];
    Bits bits(m_nodes.getSize());
    xOverlapScan(minX, minX + 1, n.m_pos[hkp3AxisSweepNode::MAX_X], self, bits);
    bits.forEachSet([&](int b) {
        const hkp3AxisSweepNode& other = m_nodes[b];
        if (hkp3AxisSweepOverlapYZ(n, other)) {
            fn(other);
        }
    });
}

void hkp3AxisSweep::markerListRemove(hkArray<uint16_t>& list, uint16_t node)
{
    const int i = list.indexOf(node);
    if (i >= 0) {
        list.removeAt(i);
    }
}

void hkp3AxisSweep::addObject(hkpBroadPhaseHandle* handle, const hkAabb& box, hkArray<hkpBroadPhasePair>& newPairs)
{
    hkAabbUint32 q;
    quantize32(box, q);
    addObjectQuantized(handle, q, newPairs);
}

void hkp3AxisSweep::addObjectQuantized(hkpBroadPhaseHandle* handle, const hkAabbUint32& box,
                                       hkArray<hkpBroadPhasePair>& newPairs)
{
    noteChange();
    if (!roomFor(1)) {
        return;
    }
    uint16_t mins[3], maxs[3];
    for (int a = 0; a < 3; ++a) {
        mins[a] = convertMin32(box.m_min[a]);
        maxs[a] = convertMax32(box.m_max[a]);
    }
    const int n = m_nodes.getSize();
    m_nodes.expandOne();
    for (int a = 0; a < 3; ++a) {
        int p, r;
        insertEndpoints(a, mins[a], maxs[a], n, p, r);
        fixPositionsAfterInsert(a, n, p, r);
        m_nodes[n].pos(a, 0) = uint16_t(p);
        m_nodes[n].pos(a, 1) = uint16_t(r);
    }
    m_nodes[n].m_handle = reinterpret_cast<uintptr_t>(handle);
    handle->m_id = uint32_t(n);

    forEachOverlapOf(n, [&](const hkp3AxisSweepNode& other) {
        if (other.isMarker()) {
            m_markers[other.m_handle >> 4].m_overlappingObjects.pushBack(uint16_t(n));
        } else {
            newPairs.pushBack({handle, other.handle()});
        }
    });
}

void hkp3AxisSweep::removeObject(hkpBroadPhaseHandle* handle, hkArray<hkpBroadPhasePair>& lostPairs)
{
    noteChange();
    if (!holdsObject(handle)) {
        return; // never added (refused when the sweep was full) or already removed
    }
    const int s = int(handle->m_id);
    forEachOverlapOf(s, [&](const hkp3AxisSweepNode& other) {
        if (other.isMarker()) {
            markerListRemove(m_markers[other.m_handle >> 4].m_overlappingObjects, uint16_t(s));
        } else {
            lostPairs.pushBack({handle, other.handle()});
        }
    });
    for (int a = 0; a < 3; ++a) {
        const hkp3AxisSweepNode self = m_nodes[s];
        removeEndpoints(a, self.pos(a, 0), self.pos(a, 1));
    }
    const int last = m_nodes.getSize() - 1;
    if (s != last) {
        hkp3AxisSweepNode& moved = m_nodes[s];
        moved = m_nodes[last];
        m_axis[0][moved.m_pos[hkp3AxisSweepNode::MIN_X]].m_node = uint16_t(s);
        m_axis[0][moved.m_pos[hkp3AxisSweepNode::MAX_X]].m_node = uint16_t(s);
        if (moved.isMarker()) {
            m_markers[moved.m_handle >> 4].m_nodeIndex = uint16_t(s);
        } else {
            for (int a = 1; a < 3; ++a) {
                m_axis[a][moved.pos(a, 0)].m_node = uint16_t(s);
                m_axis[a][moved.pos(a, 1)].m_node = uint16_t(s);
            }
            moved.handle()->m_id = uint32_t(s);
            for (int m = 0; m < m_numMarkers; ++m) {
                hkArray<uint16_t>& list = m_markers[m].m_overlappingObjects;
                const int i = list.indexOf(uint16_t(last));
                if (i >= 0) {
                    list[i] = uint16_t(s);
                }
            }
        }
    }
    m_nodes.popBack();
}

void hkp3AxisSweep::queryObjectOverlaps(hkpBroadPhaseHandle* handle, hkArray<hkpBroadPhasePair>& pairs) const
{
    forEachOverlapOf(int(handle->m_id), [&](const hkp3AxisSweepNode& other) {
        if (!other.isMarker()) {
            pairs.pushBack({handle, other.handle()});
        }
    });
}

// ---------------------------------------------------------------- moves

namespace {

// The field of a node's positions that holds the endpoint of axis A with max bit m (0 or 1).
template <int A>
constexpr int endpointField(uint32_t m)
{
    using N = hkp3AxisSweepNode;
    return A == 0 ? N::MIN_X + int(m) : A == 1 ? N::MIN_Y + 2 * int(m) : N::MIN_Z + 2 * int(m);
}

// Node s's positions on the two axes other than A, held in registers through a walk on A: the
// walk rewrites only the passed nodes' positions on A, never s's on the other axes (a sliding
// endpoint never passes its own node's endpoints, and the other axes are not touched), so
// the values need not be read again after each passed node's store.
template <int A>
struct OtherAxes {
    using N = hkp3AxisSweepNode;
    static constexpr int oMin = A == 1 ? N::MIN_Z : N::MIN_Y;
    static constexpr int oMax = A == 1 ? N::MAX_Z : N::MAX_Y;
    int32_t lo0, hi0, lo1, hi1; // on x: the packed y/z minima and maxima in lo0 and hi0

    explicit OtherAxes(const hkp3AxisSweepNode& a)
    {
        if constexpr (A == 0) {
            lo0 = int32_t(a.minYZ());
            hi0 = int32_t(a.maxYZ());
            lo1 = hi1 = 0;
        } else {
            lo0 = a.m_pos[oMin];
            hi0 = a.m_pos[oMax];
            lo1 = a.m_pos[N::MIN_X];
            hi1 = a.m_pos[N::MAX_X];
        }
    }
    // Non-zero when b lies apart from s on one of the two axes, by positions. The four (or, on
    // x, two packed) differences are combined without branches: each one's bit 15 is set when
    // it is negative, as positions stay below 32768.
    uint32_t apart(const hkp3AxisSweepNode& b) const
    {
        if constexpr (A == 0) {
            return ((b.maxYZ() - uint32_t(lo0)) | (uint32_t(hi0) - b.minYZ())) & 0x80008000u;
        } else {
            const int d = (int(b.m_pos[oMax]) - lo0) | (hi0 - int(b.m_pos[oMin])) | (hi1 - int(b.m_pos[N::MIN_X])) |
                          (int(b.m_pos[N::MAX_X]) - lo1);
            return uint32_t(d) & 0x8000u;
        }
    }
};

// Reports node s and node b beginning or ending to overlap (they overlap on every axis but the
// walked one): a pair for an object, s joining or leaving the list of a marker. Rare next to the
// passes, so kept out of the walks' code.
[[gnu::noinline, gnu::cold]] void reportMoveChange(hkp3AxisSweep& sweep, int s, const hkp3AxisSweepNode& b,
                                                   bool begins, hkArray<hkpBroadPhasePair>& newPairs,
                                                   hkArray<hkpBroadPhasePair>& lostPairs)
{
    if (b.isMarker()) {
        hkArray<uint16_t>& list = sweep.m_markers[b.m_handle >> 4].m_overlappingObjects;
        if (begins) {
            list.pushBack(uint16_t(s));
        } else {
            hkp3AxisSweep::markerListRemove(list, uint16_t(s));
        }
    } else {
        (begins ? newPairs : lostPairs).pushBack({sweep.m_nodes[s].handle(), b.handle()});
    }
}

// Moves node s's two endpoints on axis A to the values va and vb, reporting the pairs that begin
// and end to overlap. Each passed endpoint's node takes its new position and is tested against s
// on the other two axes whatever its kind, and the kind and the test decide the report together:
// whether a passed endpoint is a minimum or a maximum follows no pattern, so a branch on it alone
// would be mispredicted about every other move, while a report is rare.
template <int A>
void moveOnAxis(hkp3AxisSweep& sweep, int s, uint16_t va, uint16_t vb, hkArray<hkpBroadPhasePair>& newPairs,
                hkArray<hkpBroadPhasePair>& lostPairs)
{
    hkp3AxisSweepNode* nodes = sweep.m_nodes.begin();
    hkp3AxisSweepNode& n = nodes[s];
    hkp3AxisSweepEndpoint* e = sweep.m_axis[A].begin();
    constexpr int fMin = endpointField<A>(0);
    constexpr int fMax = endpointField<A>(1);
    const OtherAxes<A> self(n);

    auto report = [&](const hkp3AxisSweepNode& b, bool begins) {
        reportMoveChange(sweep, s, b, begins, newPairs, lostPairs);
    };
    // An endpoint as its 32-bit word: the value in the low half, the node in the high half.
    auto load = [](const hkp3AxisSweepEndpoint* at) {
        uint32_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    // Passes the endpoint of word w now stored at position p; a report when its max bit is
    // `reportedMax` and its node overlaps n on the other axes.
    auto pass = [&](uint32_t w, int p, uint32_t reportedMax, bool begins) __attribute__((always_inline)) {
        const uint32_t m = w & 1u;
        hkp3AxisSweepNode& b = nodes[w >> 16];
        // the field's address from the max bit as a full-width byte offset: one store with the
        // node's address, the field's displacement and the scaled bit
        char* const field = reinterpret_cast<char*>(&b) + offsetof(hkp3AxisSweepNode, m_pos) + 2 * fMin;
        *reinterpret_cast<uint16_t*>(field + size_t(m) * size_t(2 * (fMax - fMin))) = uint16_t(p);
        if (((m ^ reportedMax) | self.apart(b)) == 0) {
            report(b, begins);
        }
    };

    // Both endpoints take their new values first, so a move of one endpoint compares against
    // the other's new value (a box that shrinks or jumps never passes its own endpoint).
    e[n.m_pos[fMin]].m_value = va;
    e[n.m_pos[fMax]].m_value = vb;

    // Slides the endpoint of field f (value v) one way (step -1 left, +1 right) past every
    // endpoint it now lies beyond, each passed endpoint's node tested for a report.
    auto slide = [&](int f, uint16_t v, int step, uint32_t reportedMax, bool begins) __attribute__((always_inline)) {
        auto beyond = [&](uint32_t w) { return step < 0 ? v < uint16_t(w) : v > uint16_t(w); };
        int p = n.m_pos[f];
        uint32_t w = load(e + p + step);
        if (beyond(w)) {
            do {
                std::memcpy(e + p, &w, sizeof w);
                pass(w, p, reportedMax, begins);
                p += step;
                w = load(e + p + step);
            } while (beyond(w));
            e[p] = {v, uint16_t(s)};
            n.m_pos[f] = uint16_t(p);
        }
    };
    slide(fMin, va, -1, 1, true);  // 1. minimum left
    slide(fMax, vb, +1, 0, true);  // 2. maximum right
    slide(fMax, vb, -1, 0, false); // 3. maximum left
    slide(fMin, va, +1, 1, false); // 4. minimum right
}

} // namespace

void hkp3AxisSweep::moveObject(int s, const uint16_t newMin[3], const uint16_t newMax[3],
                               hkArray<hkpBroadPhasePair>& newPairs, hkArray<hkpBroadPhasePair>& lostPairs)
{
    moveOnAxis<0>(*this, s, newMin[0], newMax[0], newPairs, lostPairs);
    moveOnAxis<1>(*this, s, newMin[1], newMax[1], newPairs, lostPairs);
    moveOnAxis<2>(*this, s, newMin[2], newMax[2], newPairs, lostPairs);
}

void hkp3AxisSweep::updateQuantizedAabbs(hkpBroadPhaseHandle* const* handles, const hkAabbUint32* boxes, int count,
                                         hkArray<hkpBroadPhasePair>& newPairs, hkArray<hkpBroadPhasePair>& lostPairs)
{
    noteChange();
    for (int i = 0; i < count; ++i) {
        uint16_t mins[3], maxs[3];
        for (int a = 0; a < 3; ++a) {
            mins[a] = convertMin32(boxes[i].m_min[a]);
            maxs[a] = convertMax32(boxes[i].m_max[a]);
        }
        moveObject(int(handles[i]->m_id), mins, maxs, newPairs, lostPairs);
    }
}

void hkp3AxisSweep::updateAabbs(hkpBroadPhaseHandle* const* handles, const hkAabb* boxes, int count,
                                hkArray<hkpBroadPhasePair>& newPairs, hkArray<hkpBroadPhasePair>& lostPairs)
{
    noteChange();
    for (int i = 0; i < count; ++i) {
        uint16_t mins[3], maxs[3];
        for (int a = 0; a < 3; ++a) {
            mins[a] = quantizeMin(a, boxes[i].m_min.v[a]);
            maxs[a] = quantizeMax(a, boxes[i].m_max.v[a]);
        }
        moveObject(int(handles[i]->m_id), mins, maxs, newPairs, lostPairs);
    }
}
