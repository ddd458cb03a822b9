#pragma once
// Pairs of overlapping boxes, one from each of two lists: both lists in integer coordinates,
// sorted by min x, swept together once along x; y and z are tested per candidate.
#include <cstdint>

struct hkpOneAxisSweepAabbInt {
    uint32_t m_min[3];
    uint32_t m_key;
    uint32_t m_max[3];
    uint32_t m_spare;
};
static_assert(sizeof(hkpOneAxisSweepAabbInt) == 32, "integer box entry");

struct hkpOneAxisSweepKeyPair {
    uint32_t m_keyA;
    uint32_t m_keyB;
};

namespace OneAxisSweep {
enum : int { NUM_PADDING = 4 };

// entries[first..last] (inclusive) by min x, unsigned.
void sortAabbs(hkpOneAxisSweepAabbInt* entries, int first, int last);
// pairs[first..last] by the first key, then the second, unsigned.
void sortKeyPairs(hkpOneAxisSweepKeyPair* pairs, int first, int last);
// The four entries that end a list (min x 0xFFFFFFFF).
void writePadding(hkpOneAxisSweepAabbInt* end);
// Writes at most maxPairs pairs (A's key first) of overlapping boxes and returns their number;
// every overlapping pair that does not fit raises skipped. Both lists sorted by min x and
// followed by their padding; either count may be 0. Touching intervals overlap.
int collide(const hkpOneAxisSweepAabbInt* listA, int countA, const hkpOneAxisSweepAabbInt* listB, int countB,
            hkpOneAxisSweepKeyPair* pairsOut, int maxPairs, uint32_t& skipped);
} // namespace OneAxisSweep
