#pragma once
// QvSTL: the standard containers over the small-block allocator gFastMem (every block freed with
// its exact byte size). vector::reserve grows to exactly n; an insertion into a full vector
// doubles its capacity (from 0 to 1), as the library's own containers do.
#include "game/core/memory/FastMem.h"

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <vector>

namespace QvSTL {

template <typename T>
struct allocator {
    using value_type = T;
    allocator() = default;
    template <typename U>
    allocator(const allocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(gFastMem.Alloc(n * sizeof(T), "QvSTL")); }
    void deallocate(T* p, size_t n) { gFastMem.Free(p, n * sizeof(T), "QvSTL"); }
    template <typename U>
    bool operator==(const allocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using vector = std::vector<T, allocator<T>>;
template <typename T>
using list = std::list<T, allocator<T>>;
template <typename K, typename V, typename Less = std::less<K>>
using map = std::map<K, V, Less, allocator<std::pair<const K, V>>>;

// The mapped pointer of a key, or null.
template <typename K, typename V, typename Less>
V* FindValue(const map<K, V*, Less>& m, const K& key)
{
    auto it = m.find(key);
    return it == m.end() ? nullptr : it->second;
}

} // namespace QvSTL
