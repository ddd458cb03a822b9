// Box queries and AABB caches.
#include <new>

#include "physics/collide/broadphase/hkp3AxisSweep.h"

int hkp3AxisSweep::searchPosition(const hkArray<hkp3AxisSweepEndpoint>& axis, uint16_t key)
{
    // The first position from 1 whose value is not below the key: the end sentinel's value is
    // never below a key, so one is always found. The bisection halves the range without a
    // branch on the values (the comparison's outcome masks the step), since which
    // half a search takes cannot be foreseen and every mispredicted branch costs more than the
    // few extra steps.
    const hkp3AxisSweepEndpoint* base = axis.begin() + 1;
    int n = axis.getSize() - 1; // positions 1 to the sentinel
    while (n > 1) {
        const int half = n >> 1;
        base += half & -int(base[half - 1].m_value < key);
        n -= half;
    }
    return int(base - axis.begin()) + (base->m_value < key ? 1 : 0);
}

namespace {
// Calls fn(node index) for every object whose stored box overlaps the quantised query box, in
// increasing node index.
template <class Fn>
void forEachOverlap(const hkp3AxisSweep& bp, const hkAabb& box, Fn fn)
{
    uint16_t qmin[3], qmax[3];
    for (int a = 0; a < 3; ++a) {
        qmin[a] = bp.quantizeMin(a, box.m_min.v[a]);
        qmax[a] = bp.quantizeMax(a, box.m_max.v[a]);
    }
    // On x: the objects straddling the first position of value qmin or more, and those with a
    // minimum from there up to the first position of value qmax or more.
    const int low = hkp3AxisSweep::searchPosition(bp.m_axis[0], qmin[0]);
    const int high = hkp3AxisSweep::searchPosition(bp.m_axis[0], qmax[0]);
    hkp3AxisSweep::Bits bits(bp.m_nodes.getSize());
    bp.xOverlapScan(low, low, high, -1, bits);
    // On y and z by positions: the stored minimum before the query's maximum and the stored
    // maximum after the query's minimum, both 16-bit halves at once.
    const uint32_t lowY = uint32_t(hkp3AxisSweep::searchPosition(bp.m_axis[1], qmin[1]));
    const uint32_t lowZ = uint32_t(hkp3AxisSweep::searchPosition(bp.m_axis[2], qmin[2]));
    const uint32_t highY = uint32_t(hkp3AxisSweep::searchPosition(bp.m_axis[1], qmax[1]) - 1);
    const uint32_t highZ = uint32_t(hkp3AxisSweep::searchPosition(bp.m_axis[2], qmax[2]) - 1);
    const uint32_t lowYZ = lowY | (lowZ << 16);
    const uint32_t highYZ = highY | (highZ << 16);
    bits.forEachSet([&](int b) {
        const hkp3AxisSweepNode& node = bp.m_nodes[b];
        if ((((highYZ - node.minYZ()) | (node.maxYZ() - lowYZ)) & 0x80008000u) == 0 && !node.isMarker()) {
            fn(b);
        }
    });
}

// Lays out a cache for n objects in caller memory.
hkp3AxisSweepAabbCache* setUpCache(void* memory, int n)
{
    auto* cache = static_cast<hkp3AxisSweepAabbCache*>(memory);
    hkp3AxisSweepEndpoint* area = reinterpret_cast<hkp3AxisSweepEndpoint*>(static_cast<char*>(memory) +
                                                                           hkp3AxisSweep::aabbCacheHeaderSize());
    const int cap = 2 * n + 2;
    for (int a = 0; a < 3; ++a) {
        new (&cache->m_axis[a]) hkArray<hkp3AxisSweepEndpoint>(area + a * cap, 0, cap);
    }
    for (auto& axis : cache->m_axis) {
        axis.pushBack({0, 0});
    }
    return cache;
}

void finishCache(hkp3AxisSweepAabbCache* cache)
{
    for (auto& axis : cache->m_axis) {
        if (axis.getSize() > 2) {
            hkp3AxisSweep::quickSortEndpoints(axis.begin(), 1, axis.getSize() - 1);
        }
        axis.pushBack({0xFFFC, 0});
    }
}
} // namespace

void hkp3AxisSweep::queryAabb(const hkAabb& box, hkArray<hkpBroadPhasePair>& pairs) const
{
    forEachOverlap(*this, box, [&](int b) { pairs.pushBack({nullptr, m_nodes[b].handle()}); });
}

void hkp3AxisSweep::queryAabbWithCollector(const hkAabb& box, hkpBroadPhaseCastCollector& collector) const
{
    forEachOverlap(*this, box, [&](int b) { collector.addHandle(m_nodes[b].handle(), 0); });
}

void hkp3AxisSweep::buildAabbCacheForObjects(const hkArray<hkpCollidable*>& collidables, void* memory) const
{
    hkp3AxisSweepAabbCache* cache = setUpCache(memory, collidables.getSize());
    for (int i = 0; i < collidables.getSize(); ++i) {
        const hkp3AxisSweepNode& node = m_nodes[int(collidables[i]->m_broadPhaseHandle.m_id)];
        for (int a = 0; a < 3; ++a) {
            cache->m_axis[a].pushBack(m_axis[a][node.pos(a, 0)]);
            cache->m_axis[a].pushBack(m_axis[a][node.pos(a, 1)]);
        }
    }
    finishCache(cache);
}

void hkp3AxisSweep::buildAabbCacheForRegion(const hkAabb& box, void* memory) const
{
    hkStackScratch listScratch(m_nodes.getSize() * 4 + 16);
    int32_t* list = static_cast<int32_t*>(listScratch.m_data);
    int n = 0;
    forEachOverlap(*this, box, [&](int b) { list[n++] = b; });
    hkp3AxisSweepAabbCache* cache = setUpCache(memory, n);
    for (int i = 0; i < n; ++i) {
        const hkp3AxisSweepNode& node = m_nodes[list[i]];
        for (int a = 0; a < 3; ++a) {
            cache->m_axis[a].pushBack(m_axis[a][node.pos(a, 0)]);
            cache->m_axis[a].pushBack(m_axis[a][node.pos(a, 1)]);
        }
    }
    finishCache(cache);
}
