#pragma once
// Linear probing with a per-slot probe length, shared by the attribute tables and the object
// tables. Each home slot records the largest distance at which an entry whose home it is lies,
// so a search probes a bounded run (the tables keep their own inlined searches); removal moves
// chain tails into holes so that chains stay short. A removal that empties the far end of one
// chain can leave a hole inside a neighbour's chain, so insertions search before they walk.
//
// T provides: Slots(), Used(i), Key(i), Home(key), Probe(i), SetProbe(i, v), Clear(i),
// Move(to, from), MaxProbe(), SetMaxProbe(v).
#include <cstdint>

namespace Attrib::ProbeChain {

enum class Walk { kFree, kDuplicate, kFull };

// x modulo slots; the walks stay within two laps, which a subtraction brings back without a
// division (a larger x, from a probe length beyond the table, takes the remainder).
inline uint32_t Wrap(uint32_t x, uint32_t slots)
{
    if (x < slots)
        return x;
    x -= slots;
    return x < slots ? x : x % slots;
}

// Walks from the key's home to the first free slot; reports a duplicate met on the way.
template <typename T>
Walk FindFree(const T& t, uint32_t key, uint32_t& slot, uint32_t& distance)
{
    const uint32_t slots = t.Slots();
    const uint32_t home = t.Home(key);
    uint32_t s = home;
    for (uint32_t d = 0; d < slots; ++d) {
        if (!t.Used(s)) {
            slot = s;
            distance = d;
            return Walk::kFree;
        }
        if (t.Key(s) == key)
            return Walk::kDuplicate;
        if (++s == slots)
            s = 0;
    }
    return Walk::kFull;
}

// After filling slot at distance from home.
template <typename T>
void NoteInsert(T& t, uint32_t home, uint32_t distance)
{
    if (distance > t.Probe(home))
        t.SetProbe(home, distance);
    if (distance > t.MaxProbe())
        t.SetMaxProbe(distance);
}

template <typename T>
void RecomputeMax(T& t, uint32_t oldMax)
{
    uint32_t best = 0;
    const uint32_t slots = t.Slots();
    for (uint32_t s = 0; s < slots; ++s) {
        uint32_t p = t.Probe(s);
        if (p > best) {
            best = p;
            if (best >= oldMax)
                break;
        }
    }
    t.SetMaxProbe(best);
}

// Empties the slot (the caller lowers the entry count) and repairs the chains around the hole.
template <typename T>
void RemoveAt(T& t, uint32_t slot)
{
    const uint32_t slots = t.Slots();
    uint32_t home = t.Home(t.Key(slot));
    t.Clear(slot);
    uint32_t hole = slot;
    bool first = true;
    for (uint32_t guard = 0; guard <= slots; ++guard) {
        if (!first)
            home = hole; // a later hole is examined as its own home first
        first = false;
        if (home == hole && t.Probe(home) == 0) {
            // Find an earlier home whose chain reaches over the hole, farthest first.
            bool found = false;
            uint32_t maxProbe = t.MaxProbe();
            if (maxProbe >= slots)
                maxProbe = slots - 1;
            for (uint32_t d = maxProbe; d >= 1; --d) {
                uint32_t h = Wrap(hole + slots - d, slots);
                if (t.Probe(h) >= d) {
                    home = h;
                    found = true;
                    break;
                }
            }
            if (!found)
                return;
        }
        const uint32_t n = t.Probe(home);
        const uint32_t last = Wrap(home + n, slots);
        bool moved = false;
        if (last != hole && t.Used(last)) {
            t.Move(hole, last);
            t.Clear(last);
            moved = true;
        }
        uint32_t newProbe = 0;
        for (uint32_t i = n; i-- > 1;) {
            uint32_t s = Wrap(home + i, slots);
            if (t.Used(s) && t.Home(t.Key(s)) == home) {
                newProbe = i;
                break;
            }
        }
        const uint32_t oldMax = t.MaxProbe();
        t.SetProbe(home, newProbe);
        if (n == oldMax && newProbe < n)
            RecomputeMax(t, oldMax);
        if (!moved)
            return;
        hole = last;
    }
}

} // namespace Attrib::ProbeChain
