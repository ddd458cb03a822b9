/*
 * Sends broadphase pairs to the listener stored for their two handle types, and turns
 * entity-entity pairs into collision agents or removes those agents again. New pairs pass an
 * optional filter on their way, vanished pairs do not, so a remove listener has to accept a pair
 * it never added. removeDuplicates works on the two pair arrays before they are routed: it cancels
 * a pair found in both, by direct search for small counts and through a hash table on the thread's
 * stack memory for large ones.
 */
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"

#include <cstdint>
#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {
const hkpTypedBroadPhaseHandle* typed(const hkpBroadPhaseHandle* h)
{
    // An unchecked downcast: the handles given to this dispatcher must be typed handles.
    return static_cast<const hkpTypedBroadPhaseHandle*>(h);
}

bool samePair(const hkpBroadPhasePair& a, const hkpBroadPhasePair& b)
{
    return (a.m_a == b.m_a && a.m_b == b.m_b) || (a.m_a == b.m_b && a.m_b == b.m_a);
}

// A pair with its handles in address order, as keyOf builds it, so that (a, b) and (b, a) give the
// same key.
struct PairKey {
    const void* lo;
    const void* hi;
    bool operator==(const PairKey& o) const { return lo == o.lo && hi == o.hi; }
};
// The counted map of the large-count path: open addressing over a power-of-two table in one
// block of the thread's stack area, so that no broadphase update allocates from the heap. Keys
// are only inserted before the first removal, so a removed slot is marked and skipped.
class PairCountMap {
public:
    enum : int32_t { EMPTY = 0, USED = 1, REMOVED = 2 };
    struct Slot {
        const void* lo;
        const void* hi;
        int32_t value; // index x 256 + count
        int32_t state;
    };

    // Room for `keys` keys at most half full, and `extraBytes` more bytes after the table.
    PairCountMap(int keys, int extraBytes)
    {
        m_capacity = 64;
        // Doubles from 64 until at most half the slots can be used: 100 keys need 200 slots and
        // get 256. The free half is what ends the probe loops in find and insert.
        while (m_capacity < 2 * keys) {
            m_capacity *= 2;
        }
        const int bytes = (m_capacity * int(sizeof(Slot)) + extraBytes + 15) & ~15;
        m_block = static_cast<uint8_t*>(hkThreadMemory::getInstance().allocateStack(bytes));
        if (m_block) {
            // Zero bytes mean EMPTY, so this makes the table ready. The extra bytes are not
            // cleared here.
            std::memset(m_block, 0, size_t(m_capacity) * sizeof(Slot));
        }
    }
    ~PairCountMap()
    {
        if (m_block) {
            hkThreadMemory::getInstance().deallocateStack(m_block);
        }
    }
    bool isOk() const { return m_block != nullptr; }
    uint8_t* extra() const { return m_block + size_t(m_capacity) * sizeof(Slot); }

    // The slot holding the key, or null.
    Slot* find(const PairKey& k) const
    {
        // Probes from the hash slot and wraps at the end of the table. A removed slot does not
        // stop the search, since a key inserted later may lie behind it.
        for (uint32_t i = hashOf(k);; i = (i + 1) & uint32_t(m_capacity - 1)) {
            Slot& s = slots()[i];
            if (s.state == EMPTY) {
                return nullptr;
            }
            if (s.state == USED && s.lo == k.lo && s.hi == k.hi) {
                return &s;
            }
        }
    }
    void insert(const PairKey& k, int32_t value)
    {
        // Does not look for an equal key; the caller calls find first.
        uint32_t i = hashOf(k);
        while (slots()[i].state != EMPTY) {
            i = (i + 1) & uint32_t(m_capacity - 1);
        }
        slots()[i] = Slot{k.lo, k.hi, value, USED};
    }
    static void remove(Slot* s) { s->state = REMOVED; }

private:
    Slot* slots() const { return reinterpret_cast<Slot*>(m_block); }
    uint32_t hashOf(const PairKey& k) const
    {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(k.lo)) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(reinterpret_cast<uintptr_t>(k.hi)) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return uint32_t(h) & uint32_t(m_capacity - 1);
    }

    int m_capacity = 0;
    uint8_t* m_block = nullptr;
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
            // Each cell always holds a listener, so the routing needs no null test. The cells
            // point at a member of this object, which therefore has to stay at its address.
            l = &m_nullListener;
        }
    }
}

void hkpTypedBroadPhaseDispatcher::setListener(int typeA, int typeB, hkpBroadPhaseListener* listener)
{
    if (typeA >= 0 && typeA < NUM_TYPES && typeB >= 0 && typeB < NUM_TYPES) {
        // Sets one order of the types only; a listener for both orders must be set twice. Null
        // puts the null listener back, and types outside the table are ignored.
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
    // The handle stores the byte distance to its owning collidable, so the result is right only
    // for a handle whose m_ownerOffset has been set.
    return reinterpret_cast<hkpCollidable*>(const_cast<char*>(reinterpret_cast<const char*>(h)) + h->m_ownerOffset);
}

void hkpTypedBroadPhaseDispatcher::addPairs(hkpBroadPhasePair* pairs, int count,
                                            const hkpCollidableCollidableFilter* filter) const
{
    for (int i = 0; i < count; ++i) {
        const hkpCollidable* a = getCollidable(pairs[i].m_a);
        const hkpCollidable* b = getCollidable(pairs[i].m_b);
        // Without a filter each pair is passed on.
        if (!filter || filter->isCollisionEnabled(*a, *b)) {
            listenerFor(pairs[i])->addCollisionPair(pairs[i]);
        }
    }
}

void hkpTypedBroadPhaseDispatcher::removePairs(hkpBroadPhasePair* pairs, int count) const
{
    for (int i = 0; i < count; ++i) {
        // The filter is not asked again: its answer may have changed since the pair was added, and
        // an agent made then must still go.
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
    const auto pairwise = [&] {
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
    };
    // The direct search costs at most nn x nv comparisons, so a short array on either side keeps
    // it cheap and the table is not worth building.
    if ((nn < nv ? nn : nv) < 32) {
        pairwise();
        return;
    }
    // Counted map: value = index x 256 + count; the blank marks of the new pairs follow the
    // table in the same stack block.
    PairCountMap map(nn, nn);
    if (!map.isOk()) {
        pairwise(); // no memory for the table: the slow search gives the same cancellations
        return;
    }
    uint8_t* blank = map.extra();
    std::memset(blank, 0, size_t(nn));
    for (int i = 0; i < nn; ++i) {
        const PairKey k = keyOf(newPairs[i]);
        if (PairCountMap::Slot* slot = map.find(k)) {
            slot->value += 1;
            blank[i] = 1;
        } else {
            // The new pair at index 3 is stored as 3 x 256 + 1 = 769; 769 >> 8 gives back 3 and
            // 769 & 0xFF the count 1.
            map.insert(k, i * 256 + 1);
        }
    }
    int kept = 0;
    for (int v = 0; v < nv; ++v) {
        PairCountMap::Slot* slot = map.find(keyOf(vanishedPairs[v]));
        if (!slot) {
            vanishedPairs[kept++] = vanishedPairs[v];
            continue;
        }
        // Each vanished pair uses up one count. With the same pair twice in the new array and once
        // in the vanished one, the second entry is already blank, the count falls from 2 to 1, and
        // the first entry stays.
        if ((slot->value & 0xFF) > 1) {
            slot->value -= 1;
        } else {
            blank[slot->value >> 8] = 1;
            PairCountMap::remove(slot);
        }
    }
    vanishedPairs.setSize(kept);
    int out = 0;
    for (int i = 0; i < nn; ++i) {
        if (!blank[i]) {
            // Compacts in place and keeps the order; out never passes i, so no unread pair is
            // overwritten.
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
    // Quality level 0 means that the two qualities do not collide, so no agent is made.
    const int level = d->getCollisionQualityIndex(a->getQualityType(), b->getQualityType());
    if (level == 0) {
        return;
    }
    // The level decides whether the pair gets a predictive (time-of-impact) agent.
    input->m_collisionQualityInfo = d->getCollisionQualityInfo(level);
    // The quality fields of the world's shared collision input must be set before addAgent, which
    // receives that input; they stay set until the next pair changes them.
    input->m_createPredictiveAgents = input->m_collisionQualityInfo->m_useContinuousPhysics;
    hkpWorldOps::addAgent(a, b, *input);
}

void hkpEntityEntityBroadPhaseListener::removeCollisionPair(hkpBroadPhasePair& pair)
{
    const hkpLinkedCollidable* a =
        static_cast<const hkpLinkedCollidable*>(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_a));
    const hkpLinkedCollidable* b =
        static_cast<const hkpLinkedCollidable*>(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b));
    // A pair that was filtered out or had level 0 has no agent, and then there is nothing to
    // remove.
    if (hkpAgentNnEntry* e = hkAgentNnMachine::findAgent(*a, *b)) {
        hkpWorldOps::removeAgent(e);
    }
}
