/*
 * Keeps the boxes of a broad phase as quantised 16-bit endpoints, sorted on three axes. An
 * endpoint names its node and the node holds the endpoint's position, so code that moves one must
 * update the other. Even values are minima and odd ones maxima. Node 0 is a sentinel owning both
 * ends of the axes; optional markers stand at fixed x values and list the objects that overlap
 * them. After construction setQuantization must supply the scales, and then boxes can be
 * converted, decoded and shifted. checkConsistency tests that these links still agree.
 */
#include "physics/collide/broadphase/hkp3AxisSweep.h"

#include <cmath>
#include <cstring>
#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

// Creation through a pointer lets another broad phase with the same signature be put in place by
// assignment.
hkpBroadPhaseCreateFunction hkpBroadPhaseCreate = &hkp3AxisSweep::create;

// ---------------------------------------------------------------- scratch memory

hkStackScratch::hkStackScratch(int n)
{
    // Rounds the size up to a multiple of 16: 20 becomes 32, and 32 stays 32.
    m_data = hkThreadMemory::getInstance().allocateStack((n + 15) & ~15);
    if (!m_data) {
        hkFatalError("no stack-area memory for broadphase scratch");
    }
}

hkStackScratch::~hkStackScratch()
{
    hkThreadMemory::getInstance().deallocateStack(m_data);
}

hkp3AxisSweep::Bits::Bits(int numNodes)
{
    // One bit per node, in blocks of 128. For 300 nodes, 300 >> 7 is 2, plus 1 makes 3 blocks of
    // 16 bytes, or 12 words. Rounding this way leaves room for a bit at index numNodes as well.
    const int bytes = ((numNodes >> 7) + 1) * 16;
    m_numWords = bytes / 4;
    // The 32 bytes beyond the counted words are not cleared below and are not part of m_numWords.
    m_words = static_cast<uint32_t*>(hkThreadMemory::getInstance().allocateStack(bytes + 32));
    if (!m_words) {
        hkFatalError("no stack-area memory for broadphase scratch");
    }
    std::memset(m_words, 0, size_t(bytes));
}

hkp3AxisSweep::Bits::~Bits()
{
    hkThreadMemory::getInstance().deallocateStack(m_words);
}

// ---------------------------------------------------------------- construction

hkpBroadPhase* hkp3AxisSweep::create(const hkVector4& worldMin, const hkVector4& worldMax, int numMarkers)
{
    return hkCreateObject<hkp3AxisSweep>(worldMin, worldMax, numMarkers);
}

// Builds the empty structure: sentinel, markers and axis ends. The scales are zero when it
// returns, so decodeNode would divide by zero until setQuantization has run.
hkp3AxisSweep::hkp3AxisSweep(const hkVector4& worldMin, const hkVector4& worldMax, int numMarkersWanted)
    : m_worldMin(worldMin), m_worldMax(worldMax)
{
    // Finds the largest k with 2^k no greater than the wanted count; the markers then number 2^k -
    // 1. Asking for 100 gives k = 6 and 63 markers, asking for 1 or less gives none.
    int k = 0;
    for (int n = numMarkersWanted > 1 ? numMarkersWanted : 1; n > 1; n >>= 1) {
        ++k;
    }
    if (k > 13) {
        k = 13; // more markers would not fit the x axis's positions
    }
    m_nodes.reserve(255);

    // The correction the casts apply for quantisation rounding, found with the quantiser itself.
    m_offsetLow.setZero4();
    m_offsetHigh.setZero4();
    // Unit scale and zero offsets let quantizeMax work on the raw number during the search. They
    // are cleared again afterwards.
    m_scale.setAll(1.0f);
    // Bisects for the input at which quantizeMax steps up to 12. Floats between 8 and 16 lie 2^-20
    // apart, so 23 halvings bring lo and hi down to neighbours. No float lies between those, hence
    // the double arithmetic for their midpoint.
    float lo = 10.0f, hi = 11.0f;
    for (int i = 0; i < 23; ++i) {
        const float mid = (lo + hi) * 0.5f;
        if (quantizeMax(0, mid + 1.0f) < 12) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // the midpoint of the last bracket, rounded to single precision once at the end
    m_roundingCorrection = float((double(lo) + double(hi)) * 0.5 - 11.0);

    m_offsetLow.setZero4();
    m_offsetHigh.setZero4();
    m_scale.setZero4();
    m_offsetLow32.setZero4();
    m_offsetHigh32.setZero4();
    m_scale32.setZero4();

    // Zeroed, so its minimum positions already name the starting endpoints at 0. Its maximum
    // positions are set last, once the axis sizes are known.
    hkp3AxisSweepNode sentinel{};
    m_nodes.pushBack(sentinel);

    m_axis[0].reserve(2 * (1 << k) + 510);
    m_axis[1].reserve(512);
    m_axis[2].reserve(512);
    for (auto& axis : m_axis) {
        axis.pushBack({0, 0});
    }

    m_numMarkers = (1 << k) - 1;
    m_markerShiftBits = k;
    m_markers = nullptr;
    if (m_numMarkers > 0) {
        void* block = hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkp3AxisSweepMarker)) * m_numMarkers,
                                                                  HK_MEMORY_CLASS_BROADPHASE);
        if (!block) {
            hkFatalError("no memory for broadphase markers");
        }
        m_markers = static_cast<hkp3AxisSweepMarker*>(block);
    }
    for (int i = 0; i < m_numMarkers; ++i) {
        hkp3AxisSweepMarker* m = new (&m_markers[i]) hkp3AxisSweepMarker();
        m->m_nodeIndex = uint16_t(m_nodes.getSize());
        // Spaces the markers evenly. For k = 5 the step is 1 << 11 = 2048, giving values from 2048
        // to 31 * 2048 = 63488. They are pushed in rising order, so the x axis is sorted from the
        // start.
        m->m_value = uint16_t((i + 1) << (16 - k));
        hkp3AxisSweepNode node{};
        node.m_pos[hkp3AxisSweepNode::MIN_X] = uint16_t(m_axis[0].getSize());
        m_axis[0].pushBack({m->m_value, m->m_nodeIndex});
        node.m_pos[hkp3AxisSweepNode::MAX_X] = uint16_t(m_axis[0].getSize());
        m_axis[0].pushBack({uint16_t(m->m_value | 1), m->m_nodeIndex});
        // Markers have no endpoints of their own on y and z and borrow the sentinels' positions,
        // which are 0 and 1 while those axes are empty. When they grow, the maximum has to follow
        // the end sentinel.
        node.m_pos[hkp3AxisSweepNode::MIN_Y] = 0;
        node.m_pos[hkp3AxisSweepNode::MIN_Z] = 0;
        node.m_pos[hkp3AxisSweepNode::MAX_Y] = 1;
        node.m_pos[hkp3AxisSweepNode::MAX_Z] = 1;
        // Bit 0 tells a marker from an object's handle, and shifting right by 4 gives back the
        // index: marker 3 is stored as 49.
        node.m_handle = (uintptr_t(i) * 16) | 1;
        m_nodes.pushBack(node);
    }
    for (int a = 0; a < 3; ++a) {
        m_nodes[0].pos(a, 1) = uint16_t(m_axis[a].getSize());
        m_axis[a].pushBack({END_VALUE, 0});
    }
}

hkp3AxisSweep::~hkp3AxisSweep()
{
    if (m_markers) {
        // The markers were built by placement new in a raw block, so their destructors must be run
        // by hand before the block is returned.
        for (int i = 0; i < m_numMarkers; ++i) {
            m_markers[i].~hkp3AxisSweepMarker();
        }
        hkThreadMemory::getInstance().deallocateBlock(m_markers, int(sizeof(hkp3AxisSweepMarker)) * m_numMarkers,
                                                      HK_MEMORY_CLASS_BROADPHASE);
        m_markers = nullptr;
    }
}

// ---------------------------------------------------------------- quantisation

uint16_t hkp3AxisSweep::convertMin32(uint32_t v)
{
    // values past the 32-bit range would land beyond the end sentinel: clamp them
    v = v < MAX_32BIT_VALUE ? v : MAX_32BIT_VALUE;
    // Rounds down to an even value, so the box does not shrink at its minimum: 0x28000 gives 5,
    // then 4.
    return uint16_t((v >> 15) & 0xFFFE);
}

uint16_t hkp3AxisSweep::convertMax32(uint32_t v)
{
    v = v < MAX_32BIT_VALUE ? v : MAX_32BIT_VALUE;
    // Rounds up to an odd value: 0x28000 gives 5, then 6, then 7. 0xFFFF is kept as it is, because
    // one more would be cut to 16 bits and end up as 1, below its minimum.
    const uint32_t s = v >> 15;
    return uint16_t((s == 0xFFFF ? s : s + 1) | 1);
}

void hkp3AxisSweep::quantize32(const hkAabb& box, hkAabbUint32& out) const
{
    std::memset(&out, 0, sizeof(out));
    const float limit = float(MAX_32BIT_VALUE);
    for (int i = 0; i < 3; ++i) {
        float lo = m_scale32.v[i] * (box.m_min.v[i] + m_offsetLow32.v[i]);
        float hi = m_scale32.v[i] * (box.m_max.v[i] + m_offsetHigh32.v[i]);
        // The comparison is written this way round for NaN, which fails it and becomes limit, so
        // lrint does not receive one.
        lo = lo < limit ? lo : limit;
        lo = lo > 0.0f ? lo : 0.0f;
        hi = hi < limit ? hi : limit;
        hi = hi > 0.0f ? hi : 0.0f;
        out.m_min[i] = uint32_t(std::lrint(lo));
        out.m_max[i] = uint32_t(std::lrint(hi));
    }
}

void hkp3AxisSweep::setQuantization(const hkVector4& low32, const hkVector4& high32, const hkVector4& scale32)
{
    m_offsetLow32 = low32;
    m_offsetHigh32 = high32;
    m_scale32 = scale32;
    m_offsetLow = low32;
    for (int i = 0; i < 4; ++i) {
        const float extent = m_worldMax.v[i] - m_worldMin.v[i];
        // Puts the high offset one 16-bit step above the low one; the factor is 1 / 65532, the
        // counterpart of m_scale. An extent of 655.32 gives a scale of 100 and a step of 0.01. The
        // extent must not be zero on x, y or z.
        m_offsetHigh.v[i] = m_offsetLow.v[i] + extent * 1.5259720385074615e-05f;
        m_scale.v[i] = (1.0f / extent) * 65532.0f;
    }
    // The loop also ran over w, where the extent may be zero; these lines replace whatever the
    // division gave.
    m_scale.v[3] = 0.0f;
    m_offsetLow.v[3] = 0.0f;
    m_offsetHigh.v[3] = 0.0f;
}

// ---------------------------------------------------------------- accessors

void hkp3AxisSweep::decodeNode(const hkp3AxisSweepNode& n, hkAabb& out) const
{
    for (int i = 0; i < 3; ++i) {
        const float inv = 1.0f / m_scale.v[i];
        // With scale 100 and offset 10, a minimum of 1500 decodes to 5 and a maximum of 1503 to
        // 5.03. The quantiser's outward rounding stays in the result.
        out.m_min.v[i] = float(m_axis[i][n.pos(i, 0)].m_value) * inv - m_offsetLow.v[i];
        out.m_max.v[i] = inv * float(m_axis[i][n.pos(i, 1)].m_value) - m_offsetLow.v[i];
    }
    out.m_min.v[3] = -m_offsetLow.v[3];
    out.m_max.v[3] = -m_offsetLow.v[3];
}

void hkp3AxisSweep::getAllAabbs(hkArray<hkAabb>& out) const
{
    // Node 0 is not a marker, so it is counted, and out[0] is the sentinel's box spanning the full
    // range. The count must agree with the isMarker test below, or w would not end at n.
    const int n = m_nodes.getSize() - m_numMarkers;
    out.reserve(n);
    out.setSize(n);
    int w = 0;
    for (int i = 0; i < m_nodes.getSize(); ++i) {
        if (!m_nodes[i].isMarker()) {
            decodeNode(m_nodes[i], out[w++]);
        }
    }
}

void hkp3AxisSweep::getAabb(const hkpBroadPhaseHandle* handle, hkAabb& out) const
{
    decodeNode(m_nodes[int(handle->m_id)], out);
}

// Works from the offsets and scales, not from m_worldMin and m_worldMax, because shiftWorld
// changes the offsets and leaves those two alone.
void hkp3AxisSweep::getWorldExtents(hkVector4& worldMin, hkVector4& worldMax) const
{
    worldMin.setNeg4(m_offsetLow);
    for (int i = 0; i < 3; ++i) {
        worldMax.v[i] = (1.0f / m_scale.v[i]) * 65532.0f + worldMin.v[i];
    }
    worldMax.v[3] = worldMin.v[3] + 65532.0f;
}

void hkp3AxisSweep::get32BitOffsets(hkVector4& low, hkVector4& high) const
{
    low = m_offsetLow32;
    high = m_offsetHigh32;
}

int hkp3AxisSweep::getAabbCacheSize() const
{
    return (m_nodes.getSize() - m_numMarkers) * 24 + aabbCacheHeaderSize();
}

void hkp3AxisSweep::calcStatistics(hkStatisticsCollector* collector) const
{
    const uint32_t engine = hkStatisticsCollector::MEMORY_ENGINE;
    collector->beginObject("3AxisSweep", engine, this);
    // An array with this flag does not own its storage, so it is left out of the report.
    if ((m_nodes.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
        collector->addChunk("Nodes", engine, m_nodes.begin(), m_nodes.getSize() * int(sizeof(hkp3AxisSweepNode)),
                            m_nodes.getCapacity() * int(sizeof(hkp3AxisSweepNode)));
    }
    for (const auto& axis : m_axis) {
        if ((axis.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
            collector->addChunk("Axis", engine, axis.begin(), axis.getSize() * 4, axis.getCapacity() * 4);
        }
    }
    if (m_numMarkers > 0) {
        collector->addChunk("Markers", engine, m_markers, m_numMarkers * int(sizeof(hkp3AxisSweepMarker)), 0);
        for (int i = 0; i < m_numMarkers; ++i) {
            const auto& list = m_markers[i].m_overlappingObjects;
            if ((list.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
                collector->addChunk("Markers", hkStatisticsCollector::MEMORY_RUNTIME, list.begin(),
                                    list.getSize() * 2, list.getCapacity() * 2);
            }
        }
    }
    collector->endObject();
}

// ---------------------------------------------------------------- world shifts

void hkp3AxisSweep::shiftObjects(const hkVector4& shift, hkVector4& effectiveShift, hkArray<uintptr_t>& clampedHandles,
                                 hkArray<hkpBroadPhasePair>& newPairs)
{
    noteChange();
    int q[3];
    for (int i = 0; i < 3; ++i) {
        // Rounds to whole steps and clears bit 0, since an odd shift would turn minima into
        // maxima. At scale 100, 0.25 gives 25, then 24, an effective 0.24; -0.25 gives -25, then
        // -26, an effective -0.26.
        q[i] = int(std::lrint(shift.v[i] * m_scale.v[i])) & ~1;
        effectiveShift.v[i] = m_scale.v[i] != 0.0f ? float(q[i]) / m_scale.v[i] : 0.0f;
    }
    effectiveShift.v[3] = shift.v[3];
    for (int a = 0; a < 3; ++a) {
        if (q[a] == 0) {
            continue;
        }
        hkp3AxisSweepEndpoint* e = m_axis[a].begin();
        const int last = m_axis[a].getSize() - 1;
        // Settling rearranges positions up to p and no further, so the entry at p + 1 is still
        // unshifted and no endpoint is shifted twice.
        for (int p = 1; p < last; ++p) {
            const int v = e[p].m_value;
            const uintptr_t word = m_nodes[e[p].m_node].m_handle;
            // Markers keep their values, so the marker lookup stays a shift of the value; the
            // objects move past them.
            if (v >= 2 && v <= 0xFFFB && (word & 1) == 0) {
                const int n = v + q[a];
                // Clamping keeps the parity bit, so a minimum stays a minimum. The handle is
                // pushed per clamped endpoint, so an object can appear in clampedHandles more than
                // once.
                if (n < 0) {
                    clampedHandles.pushBack(word);
                    e[p].m_value = uint16_t(v & 1);
                } else if (n >= 0xFFFC) {
                    clampedHandles.pushBack(word);
                    e[p].m_value = uint16_t((v & 1) | 0xFFFC);
                } else {
                    e[p].m_value = uint16_t(n);
                }
            }
            // The positions before p are in order already; the endpoint at p settles among them.
            if (e[p].m_value < e[p - 1].m_value) {
                settleShiftedEndpoint(a, p, newPairs);
            }
        }
    }
}

// Moves the endpoint at position pos down past every greater one before it (equal ones keep
// their order), updating the overlaps its node gains or loses with each node it passes.
// Objects move by one shift, so their endpoints change order only where clamping at a border
// keeps the parity (a maximum at 1 before a minimum at 0, or 0xFFFD before 0xFFFC): a minimum
// passing the maximum of another object there starts their overlap on this axis, reported when
// they overlap on the other two axes too, so a pair piled up on several axes is reported once, on
// the last of them. Between objects and the markers, which stay, overlaps begin and end.
void hkp3AxisSweep::settleShiftedEndpoint(int a, int pos, hkArray<hkpBroadPhasePair>& newPairs)
{
    hkp3AxisSweepEndpoint* e = m_axis[a].begin();
    hkp3AxisSweepNode* nodes = m_nodes.begin();
    // A copy, because the first entry that moves up overwrites this slot.
    const hkp3AxisSweepEndpoint moving = e[pos];
    const hkp3AxisSweepNode& n = nodes[moving.m_node];
    int p = pos;
    // Stops at position 0 at the latest: the sentinel there has value 0, and no unsigned value is
    // less.
    while (moving.m_value < e[p - 1].m_value) {
        const hkp3AxisSweepEndpoint passed = e[p - 1];
        e[p] = passed;
        nodes[passed.m_node].pos(a, passed.isMax()) = uint16_t(p);
        --p;
        if (moving.isMax() == passed.isMax()) {
            continue; // a minimum past a minimum or a maximum past a maximum changes nothing
        }
        const bool begins = !moving.isMax();
        const hkp3AxisSweepNode& b = nodes[passed.m_node];
        // Markers do not move past each other, so equal kinds here are two objects. Their overlap
        // is reported when it begins; its end has no output.
        if (n.isMarker() == b.isMarker()) {
            if (!n.isMarker() && begins && hkp3AxisSweepOverlapOtherAxes(a, n, b)) {
                newPairs.pushBack({n.handle(), b.handle()});
            }
            continue;
        }
        // one object and one marker, on x: the marker spans all of y and z
        const hkp3AxisSweepNode& marker = n.isMarker() ? n : b;
        // Either side may be the moving one. Take an object from 2040 to 2101 over a marker at
        // 2048 and 2049, shifted by 20: its minimum becomes 2060, the marker's maximum then
        // settles below it, and the object leaves the marker's list.
        const uint16_t object = n.isMarker() ? passed.m_node : moving.m_node;
        hkArray<uint16_t>& list = m_markers[marker.m_handle >> 4].m_overlappingObjects;
        if (begins) {
            list.pushBack(object);
        } else {
            markerListRemove(list, object);
        }
    }
    e[p] = moving;
    nodes[moving.m_node].pos(a, moving.isMax()) = uint16_t(p);
}

// Moves the world by moving the objects the other way and correcting the offsets by the same
// amount. Decoding subtracts the offset, so unclamped objects keep their world coordinates while
// the extents move. For a shift of 10, m_offsetLow drops by about 10 and the minimum from
// getWorldExtents rises by as much.
void hkp3AxisSweep::shiftWorld(const hkVector4& shift, hkVector4& effectiveShift, hkArray<uintptr_t>& clampedHandles,
                               hkArray<hkpBroadPhasePair>& newPairs)
{
    hkVector4 negShift;
    negShift.setNeg4(shift);
    hkVector4 e;
    shiftObjects(negShift, e, clampedHandles, newPairs);
    // Uses the rounded e instead of negShift, because the endpoints moved by whole steps; another
    // amount would displace the decoded boxes.
    m_offsetLow.add4(e);
    for (int i = 0; i < 3; ++i) {
        m_offsetHigh.v[i] = m_offsetLow.v[i] + 1.0f / m_scale.v[i];
    }
    m_offsetHigh.v[3] = m_offsetLow.v[3] + 1.0f;
    m_offsetLow32.add4(e);
    for (int i = 0; i < 3; ++i) {
        m_offsetHigh32.v[i] = m_offsetLow32.v[i] + 1.0f / m_scale32.v[i];
    }
    m_offsetHigh32.v[3] = m_offsetLow32.v[3] + 1.0f;
    effectiveShift.setNeg4(e);
}

// ---------------------------------------------------------------- invariants

const char* hkp3AxisSweep::checkConsistency() const
{
    // The result is null when everything holds, otherwise the name of the first broken rule. The
    // last part tests markers against nodes and searches lists, so its cost grows with the product
    // of the two counts.
    const int numNodes = m_nodes.getSize();
    for (int a = 0; a < 3; ++a) {
        const auto& axis = m_axis[a];
        const int n = axis.getSize();
        if (n < 2 || axis[0].m_value != 0 || axis[0].m_node != 0 || axis[n - 1].m_value != END_VALUE ||
            axis[n - 1].m_node != 0) {
            return "axis sentinels";
        }
        for (int p = 1; p < n; ++p) {
            if (axis[p - 1].m_value > axis[p].m_value) {
                return "axis not sorted";
            }
        }
        for (int p = 1; p < n - 1; ++p) {
            const int node = axis[p].m_node;
            if (node <= 0 || node >= numNodes) {
                return "endpoint names a bad node";
            }
            // Follows the endpoint to its node and back. Two endpoints cannot both pass for the
            // same node and side, so with the size check below no endpoint is doubled or missing.
            if (m_nodes[node].pos(a, axis[p].isMax()) != p) {
                return "node field does not name its endpoint";
            }
        }
        if (m_nodes[0].pos(a, 0) != 0 || m_nodes[0].pos(a, 1) != n - 1) {
            return "sentinel node fields";
        }
    }
    // Starts with the two sentinels. A marker adds two endpoints on x alone, an object two on each
    // axis: 31 markers and 10 objects make 2 + 62 + 20 = 84 on x and 22 on y and z.
    int expectedX = 2, expectedYZ = 2;
    for (int i = 1; i < numNodes; ++i) {
        const hkp3AxisSweepNode& node = m_nodes[i];
        if (node.isMarker()) {
            const int mi = int(node.m_handle >> 4);
            if (mi >= m_numMarkers || m_markers[mi].m_nodeIndex != i) {
                return "marker node index";
            }
            // markers keep the values they were built with, through every shift
            const uint16_t value = uint16_t((mi + 1) << (16 - m_markerShiftBits));
            if (m_markers[mi].m_value != value || m_axis[0][node.m_pos[hkp3AxisSweepNode::MIN_X]].m_value != value ||
                m_axis[0][node.m_pos[hkp3AxisSweepNode::MAX_X]].m_value != (value | 1)) {
                return "marker value";
            }
            if (node.m_pos[hkp3AxisSweepNode::MAX_Y] != m_axis[1].getSize() - 1 ||
                node.m_pos[hkp3AxisSweepNode::MAX_Z] != m_axis[2].getSize() - 1) {
                return "marker y/z span";
            }
            expectedX += 2;
            continue;
        }
        if (node.handle()->m_id != uint32_t(i)) {
            return "handle id";
        }
        expectedX += 2;
        expectedYZ += 2;
    }
    if (m_axis[0].getSize() != expectedX || m_axis[1].getSize() != expectedYZ || m_axis[2].getSize() != expectedYZ) {
        return "axis sizes";
    }
    for (int m = 0; m < m_numMarkers; ++m) {
        const hkp3AxisSweepNode& mn = m_nodes[m_markers[m].m_nodeIndex];
        int count = 0;
        for (int i = 1; i < numNodes; ++i) {
            const hkp3AxisSweepNode& node = m_nodes[i];
            if (node.isMarker()) {
                continue;
            }
            // Compares positions, not values, so endpoints with equal values still have a definite
            // order.
            const bool overlap = node.m_pos[hkp3AxisSweepNode::MIN_X] < mn.m_pos[hkp3AxisSweepNode::MAX_X] &&
                                 mn.m_pos[hkp3AxisSweepNode::MIN_X] < node.m_pos[hkp3AxisSweepNode::MAX_X];
            const bool listed = m_markers[m].m_overlappingObjects.indexOf(uint16_t(i)) >= 0;
            if (overlap != listed) {
                return "marker list";
            }
            count += overlap;
        }
        // A doubled entry passes the test above. If nodes 9 and 12 overlap and the list holds 9,
        // 12, 12, count is 2 but the size is 3.
        if (count != m_markers[m].m_overlappingObjects.getSize()) {
            return "marker list duplicates";
        }
    }
    return nullptr;
}
