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
// The nodes straddling the start come from the ray index once the broadphase has been cast into
// a few times since its last change, and before that from a pass over the nearer part of the axis.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// Sets up axis a of the ray from `from` to `to` as the walk does, with its crossed range found by
// bisection (times never decrease along the walking direction). False when the times are not
// finite numbers: such rays take the walk.
bool setUpAxis(const hkp3AxisSweep& bp, int a, const hkVector4& from, const hkVector4& to, int start, RayAxis& r)
{
    const float d = (to.v[a] - from.v[a]) * bp.m_scale.v[a];
    const float s0 = (bp.m_offsetLow.v[a] + from.v[a]) * bp.m_scale.v[a];
    const float s1 = (to.v[a] + bp.m_offsetLow.v[a]) * bp.m_scale.v[a];
    const float ad = std::fabs(d);
    r.inv = 0.0f;
    r.off = -2.0f;
    r.step = 0;
    r.lo = start;
    r.hi = start;
    r.first = start;
    r.count = 0;
    if (d == 0.0f || s0 * kParallelEps > ad || s1 * kParallelEps > ad) {
        return true; // every time on this axis is 2.0
    }
    r.inv = 1.0f / d;
    r.off = r.inv * (s0 - bp.m_roundingCorrection);
    // |value x inv| <= 65535e30 and |off| <= 1e37 keep every time finite
    if (!(std::fabs(r.inv) <= 1e30f) || !(std::fabs(r.off) <= 1e37f)) {
        return false;
    }
    const hkp3AxisSweepEndpoint* e = bp.m_axis[a].begin();
    const int last = bp.m_axis[a].getSize() - 1; // the end sentinel
    if (d > 0.0f) {
        r.step = 1;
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
        r.step = -1;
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
    return true;
}

// Where the nodes straddling the start on one axis come from: with the ray index, list k plus the
// minima from position `from` up to the start (some of the list's nodes and of those minima's
// nodes end before the start: the examination leaves them out); without it, a toggle pass over
// the nearer part of the axis.
struct StabPlan {
    int listBegin = 0;
    int listEnd = 0;
    int from = 0;
    int cost = 0; // comparable to a count of entries walked
};

StabPlan planStab(const hkp3AxisSweep& bp, const hkp3AxisSweepRayIndex* index, int a, int start)
{
    StabPlan plan;
    if (index) {
        const int k = start >> index->m_shift[a];
        plan.listBegin = index->m_offsets[a][k];
        plan.listEnd = index->m_offsets[a][k + 1];
        plan.from = k == 0 ? 1 : k << index->m_shift[a];
        plan.cost = (plan.listEnd - plan.listBegin) + (start - plan.from);
    } else {
        const int last = bp.m_axis[a].getSize() - 1;
        plan.cost = std::min(start, last - start) + (bp.m_nodes.getSize() >> 5);
    }
    return plan;
}
} // namespace

// ---------------------------------------------------------------- the ray index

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
    for (int a = 0; a < 3; ++a) {
        const hkp3AxisSweepEndpoint* e = m_axis[a].begin();
        const int last = m_axis[a].getSize() - 1;

        // The number of straddling nodes at every 32nd position, then the finest spacing whose
        // lists hold no more than four entries per axis entry.
        const int numCounts = (last >> 5) + 1;
        hkStackScratch countScratch(numCounts * 4);
        int32_t* counts = static_cast<int32_t*>(countScratch.m_data);
        int running = 0;
        for (int p = 1; p < last; ++p) {
            if ((p & 31) == 0) {
                counts[p >> 5] = running;
            }
            running += 1 - 2 * (e[p].m_value & 1);
        }
        if ((last & 31) == 0) {
            counts[last >> 5] = running;
        }
        const int64_t budget = 4 * int64_t(last + 1) + 256;
        int shift = 5;
        for (;; ++shift) {
            int64_t total = 0;
            for (int k = 1 << (shift - 5); k < numCounts; k += 1 << (shift - 5)) {
                total += counts[k];
            }
            if (total <= budget || shift == 15) {
                break;
            }
        }
        const int numLists = (last >> shift) + 1; // list 0 (before the first boundary) is empty
        int total = 0;
        for (int k = 1; k < numLists; ++k) {
            total += counts[k << (shift - 5)];
        }

        // The arrays only grow: their contents are written over, the offsets say what holds.
        index.m_shift[a] = shift;
        hkArray<int32_t>& offsets = index.m_offsets[a];
        hkArray<uint16_t>& lists = index.m_lists[a];
        if (offsets.getSize() < numLists + 1) {
            offsets.setSize(numLists + 1);
        }
        if (lists.getSize() < total) {
            lists.setSize(total);
        }

        // The straddling nodes as a set (node -> slot) walked along the axis without branching
        // on the kind of endpoint: a minimum appends its node, a maximum moves the last member
        // into its node's slot. members[-1] is readable scratch.
        hkStackScratch setScratch(numNodes * 4 + 16);
        uint16_t* members = static_cast<uint16_t*>(setScratch.m_data) + 1;
        uint16_t* slot = members + numNodes;
        int size = 0, w = 0;
        offsets[0] = 0;
        offsets[1] = 0;
        int p = 1;
        for (int k = 1; k < numLists; ++k) {
            for (const int boundary = k << shift; p < boundary; ++p) {
                const uint16_t node = e[p].m_node;
                const int isMax = e[p].m_value & 1;
                const int at = isMax ? slot[node] : size;
                const uint16_t member = isMax ? members[size - 1] : node;
                members[at] = member;
                slot[member] = uint16_t(at);
                size += 1 - 2 * isMax;
            }
            std::memcpy(lists.begin() + w, members, size_t(size) * 2);
            w += size;
            offsets[k + 1] = w;
        }

        // The objects' minima and maxima in axis order, with their nodes' positions.
        const int numObjects = (last - 1) >> 1;
        for (int kind = 0; kind < 2; ++kind) {
            hkArray<hkp3AxisSweepRayEndpoint>& out = index.m_endpoints[a][kind];
            if (out.getSize() < numObjects) {
                out.setSize(numObjects);
            }
        }
        int count[2] = {0, 0};
        for (int q = 1; q < last; ++q) {
            const hkp3AxisSweepNode& n = m_nodes[e[q].m_node];
            const int kind = e[q].m_value & 1;
            if (n.isMarker() || count[kind] >= numObjects) {
                continue;
            }
            hkp3AxisSweepRayEndpoint& r = index.m_endpoints[a][kind][count[kind]++];
            std::memcpy(r.m_pos, n.m_pos, sizeof(r.m_pos));
            r.m_node = e[q].m_node;
            r.m_value = e[q].m_value;
        }
        index.m_numEndpoints[a][0] = count[0];
        index.m_numEndpoints[a][1] = count[1];
    }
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
    int start[3];
    for (int a = 0; a < 3; ++a) {
        const uint16_t v = quantizeScaled(m_scale.v[a] * (from.v[a] + m_offsetLow.v[a]));
        start[a] = searchPosition(m_axis[a], uint16_t(v + 1));
    }
    hkStackScratch rayScratch(numCasts * int(sizeof(RayAxis)) * 3 + numCasts * 4);
    RayAxis* rays = static_cast<RayAxis*>(rayScratch.m_data);
    float* fractions = reinterpret_cast<float*>(rays + 3 * numCasts);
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

    const hkp3AxisSweepRayIndex* index = rayIndex();
    StabPlan plans[3];
    for (int a = 0; a < 3; ++a) {
        plans[a] = planStab(*this, index, a, start[a]);
    }

    // The nodes straddling the start of one ray.
    hkStackScratch candidateScratch(numNodes * 4 + 32);
    uint16_t* candidates = static_cast<uint16_t*>(candidateScratch.m_data);

    for (int i = 0; i < numCasts; ++i) {
        const RayAxis* r = rays + 3 * i;
        // the axis where straddling nodes and crossed entries are fewest (the crossed entries
        // count for less: a ray stopped by a near hit examines only the first of them)
        int a = 2;
        for (int b = 1; b >= 0; --b) {
            if (plans[b].cost + (r[b].count >> 3) < plans[a].cost + (r[a].count >> 3)) {
                a = b;
            }
        }
        const StabPlan& plan = plans[a];
        const hkp3AxisSweepEndpoint* e = m_axis[a].begin();

        // 1. the nodes straddling the start
        int numStab = 0;
        if (index) {
            const uint16_t* list = index->m_lists[a].begin();
            for (int k = plan.listBegin; k < plan.listEnd; ++k) {
                candidates[numStab++] = list[k];
            }
            for (int p = plan.from; p < start[a]; ++p) {
                candidates[numStab] = e[p].m_node;
                numStab += e[p].isMax() ? 0 : 1;
            }
        } else {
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

        // 2. examining a candidate: the straddling nodes, then the crossed entering endpoints'
        //    nodes (a node can be among both once: among the first it is left out)
        hkStackScratch hitScratch((numStab + r[a].count) * int(sizeof(RayHit)) + numStab * 2 + 32);
        RayHit* hits = static_cast<RayHit*>(hitScratch.m_data);
        uint16_t* held = reinterpret_cast<uint16_t*>(hits + numStab + r[a].count); // nodes holding the start
        const uint32_t loYZ = uint32_t(r[1].lo) | (uint32_t(r[2].lo) << 16);
        const uint32_t lastYZ = uint32_t(r[1].hi - 1) | (uint32_t(r[2].hi - 1) << 16);
        const int fMaxA = hkp3AxisSweepNode::field(a, 1);
        int numHits = 0, numHeld = 0;
        // pos: the node's six positions (the node's own, or their copy in the ray index); a
        // marker node is never examined.
        auto examine = [&](const uint16_t* pos, int node, bool straddling) __attribute__((always_inline)) {
            using N = hkp3AxisSweepNode;
            const uint32_t minYZ = uint32_t(pos[N::MIN_Y]) | (uint32_t(pos[N::MIN_Z]) << 16);
            const uint32_t maxYZ = uint32_t(pos[N::MAX_Y]) | (uint32_t(pos[N::MAX_Z]) << 16);
            // touched on every axis; a straddling node's maximum lies at or after the start
            if ((((lastYZ - minYZ) | (maxYZ - loYZ)) & 0x80008000u) != 0 || pos[N::MIN_X] >= r[0].hi ||
                pos[N::MAX_X] < r[0].lo || (straddling && pos[fMaxA] < start[a])) {
                return;
            }
            const hkp3AxisSweepNode& n = nodes[node];
            // The crossing times alone first: a node the ray leaves on one axis before it enters
            // it on another (its keys are ordered as their times) is left out without its keys.
            float enterTime = -std::numeric_limits<float>::infinity();
            float leaveTime = std::numeric_limits<float>::infinity();
            for (int b = 0; b < 3; ++b) {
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
                examine(n.m_pos, candidates[c], true);
            }
        }

        // 3. the nodes holding the start, in increasing node index, to every ray (once: ray 0
        //    finds them all, since they straddle the start on every axis)
        if (i == 0) {
            std::sort(held, held + numHeld);
            for (int k = 0; k < numHeld; ++k) {
                const hkpBroadPhaseHandle* h = nodes[held[k]].handle();
                for (int j = 0; j < numCasts; ++j) {
                    fractions[j] = minReal(fractions[j], collectorAt(j)->addHandle(h, j));
                }
            }
        }

        // 4. the ray's later reports in crossing order, until its early-out fraction. The
        //    crossed entering endpoints are examined in stretches along the walking direction;
        //    a node entered on axis a after a stretch is entered on the ray after the last
        //    endpoint of the stretch (its entry key is at least its key on axis a), so the
        //    reports keyed up to that endpoint are complete and go out before the next stretch
        //    is examined: a ray stopped early by a near hit never examines the far endpoints.
        hkpBroadPhaseCastCollector* collector = collectorAt(i);
        float& fraction = fractions[i];
        int groupAxis = -1;
        uint16_t groupValue = 0;
        const bool wantMax = r[a].step < 0;
        const int step = r[a].step;
        int p = r[a].first;
        int left = r[a].count;
        // With the ray index the entering endpoints are read from its list of their kind: the
        // crossed ones are those from q up to qEnd (walking up) or from q down to qEnd
        // (walking down), each holding its node's positions.
        const hkp3AxisSweepRayEndpoint* list = nullptr;
        int q = 0, qEnd = 0;
        if (index && step != 0) {
            const int kind = wantMax ? 1 : 0;
            list = index->m_endpoints[a][kind].begin();
            const int numListed = index->m_numEndpoints[a][kind];
            const int field = hkp3AxisSweepNode::field(a, kind);
            // the first listed endpoint at a position of at least pos
            auto firstAtOrAfter = [&](int pos) {
                int lo = 0, hi = numListed;
                while (lo < hi) {
                    const int mid = (lo + hi) >> 1;
                    if (list[mid].m_pos[field] < pos) {
                        lo = mid + 1;
                    } else {
                        hi = mid;
                    }
                }
                return lo;
            };
            if (step > 0) {
                q = firstAtOrAfter(p);
                qEnd = firstAtOrAfter(p + left);
                left = qEnd - q;
            } else {
                q = firstAtOrAfter(p + 1) - 1;
                qEnd = firstAtOrAfter(p - left + 1) - 1;
                left = q - qEnd;
            }
        }
        bool stopped = false;
        for (int stretch = kFirstRayStretch; !stopped; stretch *= 2) {
            const int take = std::min(left, stretch);
            int lastPos = p;
            if (list) {
                for (int k = 0; k < take; ++k, q += step) {
                    examine(list[q].m_pos, list[q].m_node, false);
                }
                if (take > 0) {
                    lastPos = list[q - step].m_pos[hkp3AxisSweepNode::field(a, wantMax ? 1 : 0)];
                }
            } else {
                for (int k = 0; k < take; ++k, p += step) {
                    if (e[p].isMax() == wantMax) {
                        const hkp3AxisSweepNode& n = nodes[e[p].m_node];
                        if (!n.isMarker()) {
                            examine(n.m_pos, e[p].m_node, false);
                        }
                    }
                }
                lastPos = p - step;
            }
            left -= take;
            // The reports keyed up to the stretch's last endpoint (of either kind without the
            // index, the last entering one with it: a node entered later is entered on axis a
            // beyond it), or all once the walk is done.
            RayHit* ready = hits;
            int numReady = numHits;
            if (left > 0) {
                const uint64_t bound = crossKey(r[a], a, lastPos, e[lastPos].m_value);
                numReady = int(std::partition(hits, hits + numHits, [bound](const RayHit& h) { return h.key <= bound; }) -
                               hits);
            }
            std::sort(ready, ready + numReady, [](const RayHit& x, const RayHit& y) { return x.key < y.key; });
            for (int k = 0; k < numReady; ++k) {
                const RayHit& h = ready[k];
                if (h.axis != groupAxis || h.value != groupValue) {
                    if (fraction < h.t) {
                        stopped = true;
                        break;
                    }
                    groupAxis = h.axis;
                    groupValue = h.value;
                }
                fraction = minReal(fraction, collector->addHandle(nodes[h.node].handle(), i));
            }
            if (left == 0) {
                break;
            }
            // the later reports move to the front
            std::memmove(hits, hits + numReady, size_t(numHits - numReady) * sizeof(RayHit));
            numHits -= numReady;
        }
    }
}
