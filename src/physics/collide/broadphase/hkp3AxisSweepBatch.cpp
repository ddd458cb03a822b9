// Batch insertion and removal (one sort, one merge and one sweep along x), and node sorting.
#include <cstring>

#include "physics/collide/broadphase/hkp3AxisSweep.h"

// Adds or removes many objects with one pass per axis, and renumbers nodes along x. Addition
// writes the new endpoints unsorted behind the old ones, sorts them with the in-place quicksort
// below, merges them in and then lets sweepPairs walk x for the new pairs. Removal goes the other
// way round: it sweeps while nodes and positions are still intact, then compacts, because the
// sweep reads both. All three operations keep nodes, axis entries, marker lists and handle ids
// pointing at one another, and drop the ray index through noteChange.
void hkp3AxisSweep::quickSortEndpoints(hkp3AxisSweepEndpoint* a, int lo, int hi)
{
    while (lo < hi) {
        const uint16_t pivot = a[(lo + hi) / 2].m_value;
        int i = lo, j = hi;
        do {
            while (a[i].m_value < pivot) {
                ++i;
            }
            while (pivot < a[j].m_value) {
                --j;
            }
            if (i > j) {
                break;
            }
            if (i != j) {
                const hkp3AxisSweepEndpoint t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
            ++i;
            --j;
        } while (i <= j);
        // The left part is sorted by recursion, the right part by the next turn of the loop. At
        // most one entry lies between j and i, and it equals the pivot. Entries of equal value may
        // change order.
        if (lo < j) {
            quickSortEndpoints(a, lo, j);
        }
        lo = i;
    }
}

void hkp3AxisSweep::sweepPairs(const Bits& batch, bool adding, hkArray<hkpBroadPhasePair>& pairs)
{
    // The active lists hold nodes whose x minimum has been passed but not their maximum. They are
    // split by batch membership so that two nodes outside the batch, whose pair has not changed,
    // are not compared.
    hkInplaceArray<uint16_t, 256> activeBatch;
    hkInplaceArray<uint16_t, 256> activeOther;
    const hkArray<hkp3AxisSweepEndpoint>& axis = m_axis[0];
    const hkp3AxisSweepNode* nodes = m_nodes.begin();

    auto meet = [&](int a, int d) {
        const hkp3AxisSweepNode& na = nodes[a];
        const hkp3AxisSweepNode& nd = nodes[d];
        // This compares positions, so on y and z they must already be final after an addition and
        // still untouched before a removal.
        if (!hkp3AxisSweepOverlapYZ(na, nd)) {
            return;
        }
        if (!na.isMarker() && !nd.isMarker()) {
            pairs.pushBack({na.handle(), nd.handle()});
            return;
        }
        const hkp3AxisSweepNode& marker = na.isMarker() ? na : nd;
        const int object = na.isMarker() ? d : a;
        if (marker.isMarker() && (na.isMarker() != nd.isMarker())) {
            hkArray<uint16_t>& list = m_markers[marker.m_handle >> 4].m_overlappingObjects;
            if (adding) {
                list.pushBack(uint16_t(object));
            } else {
                markerListRemove(list, uint16_t(object));
            }
        }
    };

    for (int p = 1; p < axis.getSize() - 1; ++p) {
        const int d = axis[p].m_node;
        const bool dIn = batch.test(d);
        if (axis[p].isMax()) {
            hkArray<uint16_t>& list = dIn ? static_cast<hkArray<uint16_t>&>(activeBatch)
                                          : static_cast<hkArray<uint16_t>&>(activeOther);
            const int i = list.indexOf(uint16_t(d));
            if (i >= 0) {
                list.removeAt(i);
            }
            continue;
        }
        // A pair is met once, at the later of its two x minima. With intervals 10..41 and 20..61,
        // minimum 20 finds the first object active; with 50..61, maximum 41 has already taken it
        // out.
        for (int i = 0; i < activeBatch.getSize(); ++i) {
            meet(activeBatch[i], d);
        }
        if (dIn) {
            for (int i = 0; i < activeOther.getSize(); ++i) {
                meet(activeOther[i], d);
            }
            activeBatch.pushBack(uint16_t(d));
        } else {
            activeOther.pushBack(uint16_t(d));
        }
    }
}

void hkp3AxisSweep::addObjectBatch(const hkArray<hkpBroadPhaseHandle*>& handles, const hkArray<hkAabb>& boxes,
                                   hkArray<hkpBroadPhasePair>& newPairs)
{
    noteChange();
    if (boxes.getSize() == 0) {
        return;
    }
    const int n = handles.getSize() < boxes.getSize() ? handles.getSize() : boxes.getSize();
    // Room is checked for the whole batch before anything is written, so a refused batch leaves
    // nodes, axes and handle ids as they were.
    if (n == 0 || !roomFor(n)) {
        return;
    }
    const int t = m_nodes.getSize();
    m_nodes.setSize(t + n);
    int oldSize[3];
    for (int a = 0; a < 3; ++a) {
        oldSize[a] = m_axis[a].getSize();
        m_axis[a].setSize(oldSize[a] + 2 * n);
    }
    for (int i = 0; i < n; ++i) {
        hkp3AxisSweepNode& node = m_nodes[t + i];
        node.m_handle = reinterpret_cast<uintptr_t>(handles[i]);
        handles[i]->m_id = uint32_t(t + i);
        for (int a = 0; a < 3; ++a) {
            // Object i takes slots 2i and 2i + 1 behind the old part: with 10 old entries, object
            // 3 writes slots 16 and 17.
            hkp3AxisSweepEndpoint* e = m_axis[a].begin() + oldSize[a] + 2 * i;
            e[0] = {quantizeMin(a, boxes[i].m_min.v[a]), uint16_t(t + i)};
            e[1] = {quantizeMax(a, boxes[i].m_max.v[a]), uint16_t(t + i)};
        }
    }
    // merge each axis: the old part (with both sentinels) aside, then the sorted new entries
    const int copyBytes = oldSize[0] > oldSize[1] ? oldSize[0] : oldSize[1];
    // copyBytes counts entries, hence the multiplication here. The one buffer is reused for each
    // axis in turn.
    hkStackScratch scratch(copyBytes * int(sizeof(hkp3AxisSweepEndpoint)) + 16);
    hkp3AxisSweepEndpoint* old = static_cast<hkp3AxisSweepEndpoint*>(scratch.m_data);
    for (int a = 0; a < 3; ++a) {
        hkp3AxisSweepEndpoint* e = m_axis[a].begin();
        const int os = oldSize[a];
        quickSortEndpoints(e + os, 0, 2 * n - 1);
        std::memcpy(old, e, sizeof(hkp3AxisSweepEndpoint) * size_t(os));
        const int total = os + 2 * n;
        // The new entries already sit behind the old part; the merge writes from the front and
        // never overtakes an unread new entry. The start sentinel stays first even when a new
        // minimum has the value 0.
        int io = 0;  // old entries, end sentinel excluded
        int in = os; // new entries
        int w = 0;
        auto put = [&](const hkp3AxisSweepEndpoint& ep) {
            e[w] = ep;
            // Recording the slot while writing also refreshes the positions of old entries that
            // the merge moves, sentinels included.
            m_nodes[ep.m_node].pos(a, ep.isMax()) = uint16_t(w);
            ++w;
        };
        put(old[io++]);
        while (io < os - 1) {
            // On equal values the new entry goes first.
            if (in < total && !(old[io].m_value < e[in].m_value)) {
                put(e[in++]);
            } else {
                put(old[io++]);
            }
        }
        while (in < total) {
            put(e[in++]);
        }
        // A maximum clamped to the top also has the value 0xFFFD, so the end sentinel is placed by
        // hand instead of taking part in the comparison.
        put(old[os - 1]);
    }
    // markers span y and z up to the end sentinel
    for (int m = 0; m < m_numMarkers; ++m) {
        // This has to precede the sweep: with the old maximum, a marker would look apart from
        // objects lying beyond the former end of y or z.
        hkp3AxisSweepNode& mn = m_nodes[m_markers[m].m_nodeIndex];
        mn.m_pos[hkp3AxisSweepNode::MAX_Y] = uint16_t(m_axis[1].getSize() - 1);
        mn.m_pos[hkp3AxisSweepNode::MAX_Z] = uint16_t(m_axis[2].getSize() - 1);
    }
    Bits bits(m_nodes.getSize());
    for (int i = 0; i < n; ++i) {
        bits.set(t + i);
    }
    sweepPairs(bits, true, newPairs);
}

void hkp3AxisSweep::removeObjectBatch(const hkArray<hkpBroadPhaseHandle*>& handles,
                                      hkArray<hkpBroadPhasePair>& lostPairs)
{
    noteChange();
    if (handles.getSize() == 0) {
        return;
    }
    const int numNodes = m_nodes.getSize();
    {
        Bits bits(numNodes);
        for (int i = 0; i < handles.getSize(); ++i) {
            if (holdsObject(handles[i])) { // one never added (or already gone) is left alone
                bits.toggle(int(handles[i]->m_id));
            }
        }
        // The sweep must come before the handles are overwritten, since it reports pairs by handle
        // and tells markers from objects by the handle's low bit.
        sweepPairs(bits, false, lostPairs);
        const uintptr_t tag = 2; // neither an aligned handle address nor a marker tag
        bits.forEachSet([&](int i) { m_nodes[i].m_handle = tag; });
        for (int i = 0; i < handles.getSize(); ++i) {
            // Id 0 is the sentinel's index, so it stands for no object. The range test guards the
            // array access, as a handle that is not held may carry a larger id.
            if (handles[i]->m_id < uint32_t(numNodes) && m_nodes[int(handles[i]->m_id)].m_handle == tag) {
                handles[i]->m_id = 0;
            }
        }
    }
    const uintptr_t tag = 2;
    hkStackScratch mapScratch(numNodes * 4 + 16);
    int32_t* map = static_cast<int32_t*>(mapScratch.m_data);
    int j = 0, last = numNodes - 1;
    // Holes are filled from the tail, so node order is not kept. Removing 2 and 5 of nodes 0..5
    // drops 5, moves 4 into slot 2 and gives the map 0, 1, -1, 3, 2, -1. Testing the tail first
    // ensures that a node moved down is one that stays.
    while (j <= last) {
        if (m_nodes[last].m_handle == tag) {
            map[last] = -1;
            --last;
        } else if (m_nodes[j].m_handle == tag) {
            m_nodes[j] = m_nodes[last];
            map[last] = j;
            map[j] = -1;
            if (m_nodes[j].isMarker()) {
                m_markers[m_nodes[j].m_handle >> 4].m_nodeIndex = uint16_t(j);
            } else {
                m_nodes[j].handle()->m_id = uint32_t(j);
            }
            --last;
            ++j;
        } else {
            map[j] = j;
            ++j;
        }
    }
    m_nodes.setSize(last + 1);
    for (int a = 0; a < 3; ++a) {
        hkp3AxisSweepEndpoint* e = m_axis[a].begin();
        const int size = m_axis[a].getSize();
        int w = 0;
        for (int p = 0; p < size; ++p) {
            // Entries keep their relative order, so no sorting is needed, and w never passes p, so
            // the array can be compacted in place. The nodes must have been compacted already,
            // because positions are written under the new indices.
            const int nn = map[e[p].m_node];
            if (nn < 0) {
                continue;
            }
            e[w] = {e[p].m_value, uint16_t(nn)};
            m_nodes[nn].pos(a, e[w].isMax()) = uint16_t(w);
            ++w;
        }
        m_axis[a].setSize(w);
    }
    for (int m = 0; m < m_numMarkers; ++m) {
        hkp3AxisSweepNode& mn = m_nodes[m_markers[m].m_nodeIndex];
        mn.m_pos[hkp3AxisSweepNode::MAX_Y] = uint16_t(m_axis[1].getSize() - 1);
        mn.m_pos[hkp3AxisSweepNode::MAX_Z] = uint16_t(m_axis[2].getSize() - 1);
        hkArray<uint16_t>& list = m_markers[m].m_overlappingObjects;
        for (int i = 0; i < list.getSize(); ++i) {
            // The sweep has already taken removed objects out of the lists, so what remains is
            // renumbered.
            list[i] = uint16_t(map[list[i]]);
        }
    }
}

void hkp3AxisSweep::sortNodes()
{
    // The endpoint values stay put, but the ray index stores node indices, which change here.
    noteChange();
    const int numNodes = m_nodes.getSize();
    if (numNodes <= 2) {
        return;
    }
    // entries (x minimum value, node index); the sentinel stays node 0
    hkStackScratch entryScratch(numNodes * 4 + 16);
    hkp3AxisSweepEndpoint* entries = static_cast<hkp3AxisSweepEndpoint*>(entryScratch.m_data);
    for (int i = 0; i < numNodes; ++i) {
        // The endpoint type serves as a sort record here: the key is the x minimum's value and
        // m_node the old index.
        entries[i] = {m_axis[0][m_nodes[i].m_pos[hkp3AxisSweepNode::MIN_X]].m_value, uint16_t(i)};
    }
    quickSortEndpoints(entries, 1, numNodes - 1);
    hkStackScratch mapScratch(numNodes * 4 + 16);
    int32_t* map = static_cast<int32_t*>(mapScratch.m_data);
    for (int i = 0; i < numNodes; ++i) {
        // Maps old index to new. If nodes 1, 2, 3 have x minima 40, 10, 20, the sorted order is 2,
        // 3, 1, so map[2] = 1, map[3] = 2 and map[1] = 3.
        map[entries[i].m_node] = i;
    }
    hkArray<hkp3AxisSweepNode> sorted;
    sorted.reserveExactly(m_nodes.getCapacity());
    sorted.setSize(numNodes);
    for (int i = 0; i < numNodes; ++i) {
        sorted[i] = m_nodes[entries[i].m_node];
    }
    m_nodes.swap(sorted);
    // Starts at 1 because the sentinel has no handle to write an id to.
    for (int i = 1; i < numNodes; ++i) {
        if (m_nodes[i].isMarker()) {
            m_markers[m_nodes[i].m_handle >> 4].m_nodeIndex = uint16_t(i);
        } else {
            m_nodes[i].handle()->m_id = uint32_t(i);
        }
    }
    for (int m = 0; m < m_numMarkers; ++m) {
        hkArray<uint16_t>& list = m_markers[m].m_overlappingObjects;
        for (int i = 0; i < list.getSize(); ++i) {
            list[i] = uint16_t(map[list[i]]);
        }
    }
    for (auto& axis : m_axis) {
        for (int p = 0; p < axis.getSize(); ++p) {
            // Entries change their node index but not their place, so the positions stored in the
            // nodes stay valid.
            axis[p].m_node = uint16_t(map[axis[p].m_node]);
        }
    }
}
