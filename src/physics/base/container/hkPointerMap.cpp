#include "physics/base/container/hkPointerMap.h"

#include "physics/base/memory/hkThreadMemory.h"

namespace {
template <class U>
U* allocateTable(int capacity)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    const long long bytes = static_cast<long long>(capacity) * 2 * sizeof(U);
    if (!mem || capacity <= 0 || bytes > 0x7FFFFFFF) {
        return nullptr;
    }
    return static_cast<U*>(mem->allocateBlock(static_cast<int>(bytes), HK_MEMORY_CLASS_ARRAY));
}

template <class U>
void freeTable(U* table, int capacity)
{
    if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
        mem->deallocateBlock(table, capacity * 2 * int(sizeof(U)), HK_MEMORY_CLASS_ARRAY);
    }
}
} // namespace

template <class U>
int hkMapBase<U>::capacityFor(int numElements)
{
    int cap = 4;
    while (cap < 3 * numElements && cap < (1 << 28)) {
        cap *= 2;
    }
    return cap;
}

template <class U>
hkMapBase<U>::hkMapBase()
{
    m_elements = allocateTable<U>(16);
    if (m_elements) {
        m_hashMod = 15;
        clear();
    }
}

template <class U>
hkMapBase<U>::hkMapBase(int numElements)
{
    const int cap = capacityFor(numElements);
    m_elements = allocateTable<U>(cap);
    if (m_elements) {
        m_hashMod = cap - 1;
        clear();
    }
}

template <class U>
hkMapBase<U>::hkMapBase(void* buffer, int bufferBytes)
{
    int cap = buffer ? bufferBytes / ENTRY_BYTES : 0;
    // the capacity must be a power of two for the slot mask
    int pow2 = 1;
    while (pow2 * 2 <= cap) {
        pow2 *= 2;
    }
    m_numElems = DONT_DEALLOCATE_FLAG;
    if (cap > 0) {
        m_elements = static_cast<U*>(buffer);
        m_hashMod = pow2 - 1;
        clear();
    }
}

template <class U>
hkMapBase<U>::~hkMapBase()
{
    if (m_elements && isOwned()) {
        freeTable(m_elements, m_hashMod + 1);
    }
}

template <class U>
void hkMapBase<U>::clear()
{
    const int cap = m_hashMod + 1;
    for (int i = 0; i < 2 * cap; ++i) {
        m_elements[i] = EMPTY_KEY;
    }
    m_numElems &= DONT_DEALLOCATE_FLAG;
}

template <class U>
void hkMapBase<U>::insertNoGrow(U key, U value)
{
    U* k = keys();
    uint32_t i = homeSlot(key, m_hashMod);
    while (k[i] != EMPTY_KEY && k[i] != key) {
        i = (i + 1) & uint32_t(m_hashMod);
    }
    if (k[i] == EMPTY_KEY) {
        ++m_numElems;
    }
    k[i] = key;
    values()[i] = value;
}

template <class U>
hkResult hkMapBase<U>::insert(U key, U value)
{
    if (key == EMPTY_KEY) {
        return HK_FAILURE;
    }
    if (m_hashMod < 2 * getSize() || !m_elements) {
        const int newCap = m_elements ? 2 * (m_hashMod + 1) : 16;
        if (resizeTable(newCap) != HK_SUCCESS) {
            // Without growth an existing key is still updated, and a new key goes in only while
            // a free slot remains after it, so every probe run still ends at an empty slot.
            const int existing = findKey(key);
            if (m_elements && existing <= m_hashMod) {
                values()[existing] = value;
                return HK_SUCCESS;
            }
            if (!m_elements || getSize() + 1 >= m_hashMod + 1) {
                return HK_FAILURE;
            }
        }
    }
    insertNoGrow(key, value);
    return HK_SUCCESS;
}

template <class U>
int hkMapBase<U>::findKey(U key) const
{
    if (!m_elements || key == EMPTY_KEY) {
        return m_hashMod + 1;
    }
    const U* k = keys();
    uint32_t i = homeSlot(key, m_hashMod);
    for (int probes = 0; probes <= m_hashMod; ++probes) {
        if (k[i] == key) {
            return int(i);
        }
        if (k[i] == EMPTY_KEY) {
            break;
        }
        i = (i + 1) & uint32_t(m_hashMod);
    }
    return m_hashMod + 1;
}

template <class U>
U hkMapBase<U>::getWithDefault(U key, U def) const
{
    const int i = findKey(key);
    return i <= m_hashMod ? values()[i] : def;
}

template <class U>
hkResult hkMapBase<U>::get(U key, U* valueOut) const
{
    const int i = findKey(key);
    if (i > m_hashMod) {
        return HK_FAILURE;
    }
    *valueOut = values()[i];
    return HK_SUCCESS;
}

template <class U>
hkResult hkMapBase<U>::remove(U key)
{
    const int i = findKey(key);
    if (i > m_hashMod) {
        return HK_FAILURE;
    }
    removeByIndex(i);
    return HK_SUCCESS;
}

template <class U>
void hkMapBase<U>::removeByIndex(int slot)
{
    U* k = keys();
    U* v = values();
    const uint32_t mask = uint32_t(m_hashMod);
    --m_numElems;
    uint32_t hole = uint32_t(slot);
    k[hole] = EMPTY_KEY;
    v[hole] = EMPTY_KEY;
    uint32_t j = (hole + 1) & mask;
    while (k[j] != EMPTY_KEY) {
        const uint32_t home = homeSlot(k[j], m_hashMod);
        // the entry stays when its home lies cyclically in (hole, j]
        const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!stays) {
            k[hole] = k[j];
            v[hole] = v[j];
            k[j] = EMPTY_KEY;
            v[j] = EMPTY_KEY;
            hole = j;
        }
        j = (j + 1) & mask;
    }
}

template <class U>
hkResult hkMapBase<U>::reserve(int numElements)
{
    const int cap = capacityFor(numElements);
    if (cap <= m_hashMod + 1) {
        return HK_SUCCESS;
    }
    return resizeTable(cap);
}

template <class U>
hkResult hkMapBase<U>::resizeTable(int newCapacity)
{
    if (newCapacity < getSize() + 1 || (newCapacity & (newCapacity - 1)) != 0) {
        return HK_FAILURE;
    }
    U* table = allocateTable<U>(newCapacity);
    if (!table) {
        return HK_FAILURE;
    }
    U* oldElements = m_elements;
    const int oldCap = m_hashMod + 1;
    const bool oldOwned = isOwned();
    m_elements = table;
    m_hashMod = newCapacity - 1;
    m_numElems = 0;
    clear();
    for (int i = 0; i < oldCap; ++i) {
        if (oldElements[i] != EMPTY_KEY) {
            insertNoGrow(oldElements[i], oldElements[oldCap + i]);
        }
    }
    if (oldElements && oldOwned) {
        freeTable(oldElements, oldCap);
    }
    return HK_SUCCESS;
}

template class hkMapBase<uint32_t>;
template class hkMapBase<uint64_t>;

int hkPointerMap64BufferSize(int numElements)
{
    int cap = 4;
    while (cap < numElements) {
        cap *= 2;
    }
    return 32 * cap;
}
