#include "physics/base/container/hkUnionFind.h"

#include "physics/base/memory/hkThreadMemory.h"

namespace {
// A temporary int array on the calling thread's stack area (sizes raised to 16 bytes).
class StackInts {
public:
    explicit StackInts(int n) : m_bytes(((n > 0 ? n : 1) * int(sizeof(int)) + 15) & ~15)
    {
        m_memory = hkThreadMemory::getInstancePtr();
        m_data = m_memory ? static_cast<int*>(m_memory->allocateStack(m_bytes)) : nullptr;
    }
    ~StackInts()
    {
        if (m_data) {
            m_memory->deallocateStack(m_data);
        }
    }
    StackInts(const StackInts&) = delete;
    StackInts& operator=(const StackInts&) = delete;
    int* get() { return m_data; }

private:
    int m_bytes;
    hkThreadMemory* m_memory;
    int* m_data;
};
} // namespace

hkUnionFind::hkUnionFind(int* parents, int n) : m_parents(parents), m_numElements(n)
{
    for (int i = 0; i < n; ++i) {
        m_parents[i] = -1;
    }
}

void hkUnionFind::collapseTree()
{
    for (int i = 0; i < m_numElements; ++i) {
        if (m_parents[i] >= 0) {
            findRoot(i);
        }
    }
}

hkResult hkUnionFind::assignGroups(hkArray<int>& groupSizes)
{
    // Every element's parent is smaller than the element (a root is the smallest of its group
    // and a joined root points at the smaller one), so in ascending order an element's parent
    // already holds its group's index: no pass to point everyone at the root first.
    int* parents = m_parents;
    const int n = m_numElements;
    for (int i = 0; i < n; ++i) {
        const int p = parents[i];
        if (p < 0) {
            groupSizes.pushBack(-p);
            parents[i] = groupSizes.getSize() - 1;
        } else {
            parents[i] = parents[p];
        }
    }
    return HK_SUCCESS;
}

int hkUnionFind::moveBiggestGroupToIndexZero(hkArray<int>& groupSizes)
{
    int biggest = 0;
    for (int g = 1; g < groupSizes.getSize(); ++g) {
        if (groupSizes[g] > groupSizes[biggest]) {
            biggest = g;
        }
    }
    if (biggest == 0) {
        return 0;
    }
    StackInts mapping(groupSizes.getSize());
    int* map = mapping.get();
    if (!map) {
        return 0;
    }
    for (int g = 0; g < groupSizes.getSize(); ++g) {
        map[g] = g;
    }
    map[0] = biggest;
    map[biggest] = 0;
    const int t = groupSizes[0];
    groupSizes[0] = groupSizes[biggest];
    groupSizes[biggest] = t;
    for (int i = 0; i < m_numElements; ++i) {
        m_parents[i] = map[m_parents[i]];
    }
    return biggest;
}

hkResult hkUnionFind::reindex(const int* mapping, int newNumGroups, hkArray<int>& groupSizes)
{
    if (newNumGroups < 0) {
        return HK_FAILURE;
    }
    StackInts sizes(newNumGroups);
    int* s = sizes.get();
    if (!s) {
        return HK_FAILURE;
    }
    for (int g = 0; g < groupSizes.getSize(); ++g) {
        if (mapping[g] < 0 || mapping[g] >= newNumGroups) {
            return HK_FAILURE;
        }
    }
    for (int g = 0; g < newNumGroups; ++g) {
        s[g] = 0;
    }
    for (int g = 0; g < groupSizes.getSize(); ++g) {
        s[mapping[g]] += groupSizes[g];
    }
    for (int i = 0; i < m_numElements; ++i) {
        m_parents[i] = mapping[m_parents[i]];
    }
    groupSizes.setSize(newNumGroups);
    for (int g = 0; g < newNumGroups; ++g) {
        groupSizes[g] = s[g];
    }
    return HK_SUCCESS;
}

hkResult hkUnionFind::sortByGroupId(const hkArray<int>& groupSizes, hkArray<int>& elementsOut)
{
    StackInts starts(groupSizes.getSize());
    int* next = starts.get();
    if (!next) {
        return HK_FAILURE;
    }
    int sum = 0;
    for (int g = 0; g < groupSizes.getSize(); ++g) {
        next[g] = sum;
        sum += groupSizes[g];
    }
    if (sum != m_numElements) {
        return HK_FAILURE;
    }
    // The listing is written into the list's capacity, which grows as setSize grows it; the
    // elements are not cleared first. When every group ends where the next one starts, every
    // place was written once; otherwise (groups fuller or emptier than their sizes say) the
    // places from the list's old size on are cleared and the listing is written again, so that
    // the list ends as setSize and the writes would leave it.
    const int n = m_numElements;
    const int oldSize = elementsOut.getSize();
    const int capacity = elementsOut.getCapacity();
    if (n > capacity && elementsOut.reserveExactly(2 * capacity > n ? 2 * capacity : n) != HK_SUCCESS) {
        hkArrayUtil::outOfMemory();
    }
    elementsOut.setSizeUnchecked(n);
    // The elements of a group mostly come one after another: the next place of the current
    // group is kept at hand and written back when another group's element comes.
    const int* const groups = m_parents;
    const int* const sizes = groupSizes.begin();
    const int numGroups = groupSizes.getSize();
    int* const out = elementsOut.begin();
    auto list = [&]() {
        int current = -1;
        int place = 0;
        for (int i = 0; i < n; ++i) {
            const int g = groups[i];
            if (g != current) {
                if (g < 0 || g >= numGroups) {
                    return HK_FAILURE;
                }
                if (current >= 0) {
                    next[current] = place;
                }
                current = g;
                place = next[g];
            }
            if (place >= n) {
                return HK_FAILURE;
            }
            out[place++] = i;
        }
        if (current >= 0) {
            next[current] = place;
        }
        return HK_SUCCESS;
    };
    hkResult result = list();
    bool everyPlace = result == HK_SUCCESS;
    int end = 0;
    for (int g = 0; g < numGroups && everyPlace; ++g) {
        end += sizes[g];
        everyPlace = next[g] == end;
    }
    if (!everyPlace) {
        for (int i = oldSize; i < n; ++i) {
            out[i] = 0;
        }
        int start = 0;
        for (int g = 0; g < numGroups; ++g) {
            next[g] = start;
            start += sizes[g];
        }
        result = list();
    }
    return result;
}
