#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"

#include <unordered_map>

#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {
const hkpTypedBroadPhaseHandle* typed(const hkpBroadPhaseHandle* h)
{
    return static_cast<const hkpTypedBroadPhaseHandle*>(h);
}

bool samePair(const hkpBroadPhasePair& a, const hkpBroadPhasePair& b)
{
    return (a.m_a == b.m_a && a.m_b == b.m_b) || (a.m_a == b.m_b && a.m_b == b.m_a);
}

struct PairKey {
    const void* lo;
    const void* hi;
    bool operator==(const PairKey& o) const { return lo == o.lo && hi == o.hi; }
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const
    {
        return std::hash<const void*>()(k.lo) * 31u ^ std::hash<const void*>()(k.hi);
    }
};
PairKey keyOf(const hkpBroadPhasePair& p)
{
    return p.m_a < p.m_b ? PairKey{p.m_a, p.m_b} : PairKey{p.m_b, p.m_a};
}
} // namespace

hkpTypedBroadPhaseDispatcher::hkpTypedBroadPhaseDispatcher()
{
    for (auto& row : m_listeners) {
        for (auto& l : row) {
            l = &m_nullListener;
        }
    }
}

void hkpTypedBroadPhaseDispatcher::setListener(int typeA, int typeB, hkpBroadPhaseListener* listener)
{
    if (typeA >= 0 && typeA < NUM_TYPES && typeB >= 0 && typeB < NUM_TYPES) {
        m_listeners[typeA][typeB] = listener ? listener : &m_nullListener;
    }
}

hkpBroadPhaseListener* hkpTypedBroadPhaseDispatcher::getListener(int typeA, int typeB) const
{
    if (typeA < 0 || typeA >= NUM_TYPES || typeB < 0 || typeB >= NUM_TYPES) {
        return const_cast<hkpNullBroadPhaseListener*>(&m_nullListener);
    }
    return m_listeners[typeA][typeB];
}

hkpBroadPhaseListener* hkpTypedBroadPhaseDispatcher::listenerFor(const hkpBroadPhasePair& pair) const
{
    return getListener(typed(pair.m_a)->m_type, typed(pair.m_b)->m_type);
}

hkpCollidable* hkpTypedBroadPhaseDispatcher::getCollidable(const hkpBroadPhaseHandle* handle)
{
    const hkpTypedBroadPhaseHandle* h = typed(handle);
    return reinterpret_cast<hkpCollidable*>(const_cast<char*>(reinterpret_cast<const char*>(h)) + h->m_ownerOffset);
}

void hkpTypedBroadPhaseDispatcher::addPairs(hkpBroadPhasePair* pairs, int count,
                                            const hkpCollidableCollidableFilter* filter) const
{
    for (int i = 0; i < count; ++i) {
        const hkpCollidable* a = getCollidable(pairs[i].m_a);
        const hkpCollidable* b = getCollidable(pairs[i].m_b);
        if (!filter || filter->isCollisionEnabled(*a, *b)) {
            listenerFor(pairs[i])->addCollisionPair(pairs[i]);
        }
    }
}

void hkpTypedBroadPhaseDispatcher::removePairs(hkpBroadPhasePair* pairs, int count) const
{
    for (int i = 0; i < count; ++i) {
        listenerFor(pairs[i])->removeCollisionPair(pairs[i]);
    }
}

void hkpTypedBroadPhaseDispatcher::removeDuplicates(hkArray<hkpBroadPhasePair>& newPairs,
                                                    hkArray<hkpBroadPhasePair>& vanishedPairs)
{
    const int nn = newPairs.getSize();
    const int nv = vanishedPairs.getSize();
    if (nn == 0 || nv == 0) {
        return;
    }
    if ((nn < nv ? nn : nv) < 32) {
        int kept = 0;
        for (int v = 0; v < vanishedPairs.getSize(); ++v) {
            int found = -1;
            for (int n = 0; n < newPairs.getSize(); ++n) {
                if (samePair(vanishedPairs[v], newPairs[n])) {
                    found = n;
                    break;
                }
            }
            if (found < 0) {
                vanishedPairs[kept++] = vanishedPairs[v];
            } else {
                newPairs.removeAtAndCopy(found);
            }
        }
        vanishedPairs.setSize(kept);
        return;
    }
    // Counted map: value = index x 256 + count.
    std::unordered_map<PairKey, int, PairKeyHash> map;
    map.reserve(size_t(nn) * 2);
    hkArray<uint8_t> blank;
    blank.setSize(nn, 0);
    for (int i = 0; i < nn; ++i) {
        auto it = map.find(keyOf(newPairs[i]));
        if (it != map.end()) {
            it->second += 1;
            blank[i] = 1;
        } else {
            map.emplace(keyOf(newPairs[i]), i * 256 + 1);
        }
    }
    int kept = 0;
    for (int v = 0; v < nv; ++v) {
        auto it = map.find(keyOf(vanishedPairs[v]));
        if (it == map.end()) {
            vanishedPairs[kept++] = vanishedPairs[v];
            continue;
        }
        if ((it->second & 0xFF) > 1) {
            it->second -= 1;
        } else {
            blank[it->second >> 8] = 1;
            map.erase(it);
        }
    }
    vanishedPairs.setSize(kept);
    int out = 0;
    for (int i = 0; i < nn; ++i) {
        if (!blank[i]) {
            newPairs[out++] = newPairs[i];
        }
    }
    newPairs.setSize(out);
}

void hkpEntityEntityBroadPhaseListener::addCollisionPair(hkpBroadPhasePair& pair)
{
    hkpLinkedCollidable* a =
        static_cast<hkpLinkedCollidable*>(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_a));
    hkpLinkedCollidable* b =
        static_cast<hkpLinkedCollidable*>(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b));
    hkpProcessCollisionInput* input = m_world->m_collisionInput;
    const hkpCollisionDispatcher* d = m_world->m_collisionDispatcher;
    const int level = d->getCollisionQualityIndex(a->getQualityType(), b->getQualityType());
    if (level == 0) {
        return;
    }
    // The level decides whether the pair gets a predictive (time-of-impact) agent.
    input->m_collisionQualityInfo = d->getCollisionQualityInfo(level);
    input->m_createPredictiveAgents = input->m_collisionQualityInfo->m_useContinuousPhysics;
    hkpWorldOps::addAgent(a, b, *input);
}

void hkpEntityEntityBroadPhaseListener::removeCollisionPair(hkpBroadPhasePair& pair)
{
    const hkpLinkedCollidable* a =
        static_cast<const hkpLinkedCollidable*>(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_a));
    const hkpLinkedCollidable* b =
        static_cast<const hkpLinkedCollidable*>(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b));
    if (hkpAgentNnEntry* e = hkAgentNnMachine::findAgent(*a, *b)) {
        hkpWorldOps::removeAgent(e);
    }
}
