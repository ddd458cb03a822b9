/*
 * Finds overlapping box pairs between two lists in one walk along x. Each list has to be sorted by
 * min x and followed by its padding before the sweep. The sweep takes whichever current box starts
 * first, scans forward through the other list for candidates, and hands those that also overlap in
 * y and z to a bounded writer that counts what does not fit.
 */
#include "physics/agents/stream/hkpOneAxisSweep.h"

#include <utility>

namespace {
// The in-place quicksort of both sorts: middle pivot copied first, the lower part by recursion,
// the upper part by the loop.
template <class T, class Less> void quickSort(T* v, int first, int last, Less less)
{
    while (first < last) {
        // The pivot is a copy because the swaps below can move the element it came from. For 3, 1,
        // 2 the pivot is 1: one swap gives 1, 3, 2, and the loop goes on with 3, 2.
        const T pivot = v[(first + last) / 2];
        int i = first, j = last;
        while (i <= j) {
            while (less(v[i], pivot)) {
                ++i;
            }
            while (less(pivot, v[j])) {
                --j;
            }
            if (i <= j) {
                if (i != j) {
                    std::swap(v[i], v[j]);
                }
                ++i;
                --j;
            }
        }
        if (first < j) {
            quickSort(v, first, j, less);
        }
        first = i;
    }
}

// y and z intervals overlap (touching counts): the four differences as signed values.
bool overlapYZ(const hkpOneAxisSweepAabbInt& a, const hkpOneAxisSweepAabbInt& b)
{
    const int32_t d0 = int32_t(b.m_max[1] - a.m_min[1]);
    const int32_t d1 = int32_t(b.m_max[2] - a.m_min[2]);
    const int32_t d2 = int32_t(a.m_max[1] - b.m_min[1]);
    const int32_t d3 = int32_t(a.m_max[2] - b.m_min[2]);
    // The OR is negative as soon as one difference is. For y intervals [10, 20] and [21, 30], 20 -
    // 21 = -1 rejects the pair. True differences must fit in 31 bits.
    return (d0 | d1 | d2 | d3) >= 0;
}

struct Emitter {
    hkpOneAxisSweepKeyPair* out;
    int maxPairs;
    int written = 0;
    uint32_t& skipped;
    void emit(uint32_t keyA, uint32_t keyB)
    {
        if (written < maxPairs) {
            out[written++] = {keyA, keyB};
        } else {
            ++skipped;
        }
    }
};
} // namespace

void OneAxisSweep::sortAabbs(hkpOneAxisSweepAabbInt* entries, int first, int last)
{
    quickSort(entries, first, last,
              [](const hkpOneAxisSweepAabbInt& a, const hkpOneAxisSweepAabbInt& b) { return a.m_min[0] < b.m_min[0]; });
}

void OneAxisSweep::sortKeyPairs(hkpOneAxisSweepKeyPair* pairs, int first, int last)
{
    quickSort(pairs, first, last, [](const hkpOneAxisSweepKeyPair& a, const hkpOneAxisSweepKeyPair& b) {
        return a.m_keyA < b.m_keyA || (a.m_keyA == b.m_keyA && a.m_keyB < b.m_keyB);
    });
}

void OneAxisSweep::writePadding(hkpOneAxisSweepAabbInt* end)
{
    for (int i = 0; i < NUM_PADDING; ++i) {
        end[i] = hkpOneAxisSweepAabbInt{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFFFFFFu, {0, 0, 0}, 0};
    }
}

int OneAxisSweep::collide(const hkpOneAxisSweepAabbInt* listA, int countA, const hkpOneAxisSweepAabbInt* listB,
                          int countB, hkpOneAxisSweepKeyPair* pairsOut, int maxPairs, uint32_t& skipped)
{
    Emitter e{pairsOut, maxPairs < 0 ? 0 : maxPairs, 0, skipped};
    const hkpOneAxisSweepAabbInt* a = listA;
    const hkpOneAxisSweepAabbInt* b = listB;
    const hkpOneAxisSweepAabbInt* const endA = listA + (countA > 0 ? countA : 0);
    const hkpOneAxisSweepAabbInt* const endB = listB + (countB > 0 ? countB : 0);
    for (;;) {
        // Both heads are read before either count is tested, so even an empty list needs its
        // padding here.
        if (a->m_min[0] > b->m_min[0]) {
            // b starts first: the entries of A that begin inside its x extent
            for (const hkpOneAxisSweepAabbInt* s = a; s < endA && s->m_min[0] < b->m_max[0]; ++s) {
                if (overlapYZ(*s, *b)) {
                    e.emit(s->m_key, b->m_key);
                }
            }
            // b has now met the remaining entries of A that it can reach, so dropping it loses no
            // pair and repeats none.
            ++b;
            if (--countB <= 0) {
                break;
            }
        } else {
            for (const hkpOneAxisSweepAabbInt* s = b; s < endB && s->m_min[0] < a->m_max[0]; ++s) {
                if (overlapYZ(*a, *s)) {
                    e.emit(a->m_key, s->m_key);
                }
            }
            ++a;
            if (--countA <= 0) {
                break;
            }
        }
    }
    return e.written;
}
