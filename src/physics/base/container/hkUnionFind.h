#pragma once
// Partitions 0..n-1 into groups from pairs that belong together, on a caller-owned int array.
// Before the group assignment an entry is the index of its parent (>= 0) or, for a root, minus
// the size of its group; the root of a group is always its smallest element. Temporary arrays
// come from the calling thread's stack area.
#include "physics/base/container/hkArray.h"
#include "physics/base/system/hkBaseTypes.h"

class hkUnionFind {
public:
    // Sets all n entries to -1 (every element alone).
    hkUnionFind(int* parents, int n);

    // Joins the groups of a and b (out-of-range indexes join nothing); the root of the joined
    // group is the smaller of the two roots. Inline: the island walks call it for every pair.
    void addEdge(int a, int b)
    {
        if (a < 0 || b < 0 || a >= m_numElements || b >= m_numElements) {
            return;
        }
        if (a > b) {
            const int t = a;
            a = b;
            b = t;
        }
        joinInRange(a, b);
    }
    // addEdge for two elements the caller knows to be in range. Returns the root of the joined
    // group (the smaller of the two roots), or -1 when a and b were in one group already.
    int joinInRange(int a, int b)
    {
        int* const parents = m_parents; // held in a register: the stores below are ints
        const int ra = rootOf(parents, a);
        const int rb = rootOf(parents, b);
        if (ra == rb) {
            return -1;
        }
        const int small = ra < rb ? ra : rb;
        const int large = ra < rb ? rb : ra;
        parents[small] += parents[large];
        parents[large] = small;
        return small;
    }
    // Joins pairs one after another like joinInRange, keeping the last join's element, root and
    // group size in registers. A walk whose next pair shares an element with the one before (a
    // chain of bodies, most pair lists) then finds that element's root and its group's size
    // without loading what the join before has just stored, so the joins do not wait on each
    // other through memory. The array is written exactly as joinInRange writes it, except that
    // the remembered element's path is not compressed: the groups, their roots (the smallest
    // element) and their sizes are the same, and so are the numbering and listing by group.
    class Joiner {
    public:
        explicit Joiner(hkUnionFind& uf) : m_parents(uf.m_parents) {}
        // a and b in range. Returns the root of the joined group, or -1 when a and b were in one
        // group already.
        int join(int a, int b)
        {
            int* const parents = m_parents;
            const int ra = a == m_element ? m_root : rootOf(parents, a);
            const int rb = b == m_element ? m_root : rootOf(parents, b);
            if (ra == rb) {
                return -1;
            }
            const int small = ra < rb ? ra : rb;
            const int large = ra < rb ? rb : ra;
            const int smallSize = small == m_root ? m_size : parents[small];
            const int largeSize = large == m_root ? m_size : parents[large];
            m_size = smallSize + largeSize;
            parents[small] = m_size;
            parents[large] = small;
            m_element = b;
            m_root = small;
            return small;
        }
        // Minus the size of the group the last join made (its root's entry).
        int lastRootEntry() const { return m_size; }

    private:
        int* m_parents;
        int m_element = -1; // an element of the last joined group (none before the first join)
        int m_root = -1;
        int m_size = 0;
    };

    // Points every element straight at its root.
    void collapseTree();
    // Numbers the groups in order of their roots; groupSizes gets each group's size and every
    // entry becomes its group index.
    hkResult assignGroups(hkArray<int>& groupSizes);
    // Swaps the largest group (the first among equals) with group 0; returns the index it had.
    int moveBiggestGroupToIndexZero(hkArray<int>& groupSizes);
    // Every element's group becomes mapping[old group]; sizes are recomputed.
    hkResult reindex(const int* mapping, int newNumGroups, hkArray<int>& groupSizes);
    // Lists the elements group by group, each group ascending.
    hkResult sortByGroupId(const hkArray<int>& groupSizes, hkArray<int>& elementsOut);

    // The root of i's group; every element on the walked path is pointed straight at it.
    int findRoot(int i) { return rootOf(m_parents, i); }
    int getNumElements() const { return m_numElements; }

    // The names the dynamics code uses.
    hkResult numberGroups(hkArray<int>& groupSizes) { return assignGroups(groupSizes); }
    int moveLargestGroupFirst(hkArray<int>& groupSizes) { return moveBiggestGroupToIndexZero(groupSizes); }
    hkResult renumberGroups(const int* mapping, int n, hkArray<int>& sizes) { return reindex(mapping, n, sizes); }

private:
    // findRoot on the given array: an element that is a root or points at one (most, once the
    // paths are compressed) is answered without the compressing walk.
    static int rootOf(int* parents, int i)
    {
        const int p = parents[i];
        if (p < 0) {
            return i;
        }
        if (parents[p] < 0) {
            return p;
        }
        int root = p;
        while (parents[root] >= 0) {
            root = parents[root];
        }
        while (parents[i] != root) {
            const int next = parents[i];
            parents[i] = root;
            i = next;
        }
        return root;
    }

    int* m_parents;
    int m_numElements;
};
