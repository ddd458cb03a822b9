#pragma once
// Open-addressing hash map with linear probing. The table holds capacity key slots followed by
// capacity value slots; the capacity is a power of two and hashMod = capacity - 1. The empty
// key has all bits set, so it is never stored. The home slot of key k is the low 32 bits of
// ((k >> 4) x 0x9E3779B1) masked with hashMod. The map doubles before an insert that would
// take its load above one half; removal repairs the probe run in place.
//
// hkMapBase<uint32_t> keeps 32-bit keys and values, hkMapBase<uint64_t> 64-bit ones;
// hkPointerMap<K, V> picks the 64-bit form whenever a key or value is pointer-sized, so
// pointers are never cut to 32 bits.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "physics/base/system/hkBaseTypes.h"

template <class U>
class hkMapBase {
public:
    static constexpr U EMPTY_KEY = ~U(0);
    static constexpr uint32_t DONT_DEALLOCATE_FLAG = 0x80000000u;
    static constexpr int ENTRY_BYTES = 2 * int(sizeof(U));

    // 16 slots from the thread memory.
    hkMapBase();
    // Room for n entries: capacity = smallest power of two >= max(4, 3n).
    explicit hkMapBase(int numElements);
    // Over a caller buffer of bufferBytes bytes (not owned).
    hkMapBase(void* buffer, int bufferBytes);
    ~hkMapBase();
    hkMapBase(const hkMapBase&) = delete;
    hkMapBase& operator=(const hkMapBase&) = delete;

    // Inserts or overwrites. Fails (map unchanged) when it must grow and no memory is available
    // or when the key is the empty key.
    hkResult insert(U key, U value);
    // Slot index of key, or hashMod + 1 when absent.
    int findKey(U key) const;
    U getWithDefault(U key, U def) const;
    // HK_SUCCESS and the value when present; HK_FAILURE when absent.
    hkResult get(U key, U* valueOut) const;
    hkResult remove(U key);
    void removeByIndex(int slot);
    void clear();
    hkResult reserve(int numElements);
    hkResult resizeTable(int newCapacity);

    int getSize() const { return int(m_numElems & ~DONT_DEALLOCATE_FLAG); }
    int getCapacity() const { return m_hashMod + 1; }
    int getHashMod() const { return m_hashMod; }
    bool isOwned() const { return (m_numElems & DONT_DEALLOCATE_FLAG) == 0; }
    bool isValidIndex(int slot) const { return slot >= 0 && slot <= m_hashMod && keys()[slot] != EMPTY_KEY; }
    U getKey(int slot) const { return keys()[slot]; }
    U getValue(int slot) const { return values()[slot]; }
    void setValue(int slot, U v) { values()[slot] = v; }
    // Iteration over filled slots: first, then next until the index passes hashMod.
    int getFirstIndex() const { return getNextIndex(-1); }
    int getNextIndex(int slot) const
    {
        for (int i = slot + 1; i <= m_hashMod; ++i) {
            if (keys()[i] != EMPTY_KEY) {
                return i;
            }
        }
        return m_hashMod + 1;
    }

    static uint32_t homeSlot(U key, int hashMod)
    {
        return static_cast<uint32_t>((key >> 4) * U(0x9E3779B1u)) & static_cast<uint32_t>(hashMod);
    }
    // Smallest power of two, at least 4, not below 3n.
    static int capacityFor(int numElements);

private:
    U* keys() const { return m_elements; }
    U* values() const { return m_elements + (m_hashMod + 1); }
    void insertNoGrow(U key, U value);

    U* m_elements = nullptr;
    uint32_t m_numElems = 0;
    int m_hashMod = -1;
};

using hkPointerMap32 = hkMapBase<uint32_t>;
using hkPointerMap64 = hkMapBase<uint64_t>;

// Typed map: keys and values are integers or pointers, stored in the 32- or 64-bit table.
template <class K, class V>
class hkPointerMap {
    static_assert(sizeof(K) <= 8 && sizeof(V) <= 8, "keys and values are at most 64 bits");
    using U = std::conditional_t<(sizeof(K) > 4 || sizeof(V) > 4), uint64_t, uint32_t>;
    template <class T>
    static U toU(T t)
    {
        if constexpr (std::is_pointer_v<T>) {
            return static_cast<U>(reinterpret_cast<uintptr_t>(t));
        } else {
            return static_cast<U>(t);
        }
    }
    template <class T>
    static T fromU(U u)
    {
        if constexpr (std::is_pointer_v<T>) {
            return reinterpret_cast<T>(static_cast<uintptr_t>(u));
        } else {
            return static_cast<T>(u);
        }
    }

public:
    hkPointerMap() = default;
    explicit hkPointerMap(int numElements) : m_map(numElements) {}
    hkPointerMap(void* buffer, int bytes) : m_map(buffer, bytes) {}

    hkResult insert(K key, V value) { return m_map.insert(toU(key), toU(value)); }
    V getWithDefault(K key, V def) const { return fromU<V>(m_map.getWithDefault(toU(key), toU(def))); }
    hkResult get(K key, V* out) const
    {
        U u;
        if (m_map.get(toU(key), &u) != HK_SUCCESS) {
            return HK_FAILURE;
        }
        *out = fromU<V>(u);
        return HK_SUCCESS;
    }
    hkResult remove(K key) { return m_map.remove(toU(key)); }
    bool hasKey(K key) const { return m_map.findKey(toU(key)) <= m_map.getHashMod(); }
    void clear() { m_map.clear(); }
    hkResult reserve(int n) { return m_map.reserve(n); }
    int getSize() const { return m_map.getSize(); }
    int getCapacity() const { return m_map.getCapacity(); }
    int getFirstIndex() const { return m_map.getFirstIndex(); }
    int getNextIndex(int i) const { return m_map.getNextIndex(i); }
    bool isValidIndex(int i) const { return m_map.isValidIndex(i); }
    K getKey(int i) const { return fromU<K>(m_map.getKey(i)); }
    V getValue(int i) const { return fromU<V>(m_map.getValue(i)); }
    hkMapBase<U>& base() { return m_map; }

private:
    hkMapBase<U> m_map;
};

// The buffer size for a 64-bit map on caller storage that is to hold n entries.
int hkPointerMap64BufferSize(int numElements);
