#pragma once
// Binary search over arrays of {u32 key, value} pairs sorted by key (compared unsigned).
#include <cstdint>

template <typename Pair>
const Pair* bPairLowerBound(const Pair* begin, const Pair* end, uint32_t key)
{
    auto count = end - begin;
    while (count > 0) {
        auto half = count / 2;
        const Pair* middle = begin + half;
        if (static_cast<uint32_t>(middle->key) < key) {
            begin = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return begin;
}

// The pair whose key equals the given one, or null.
template <typename Pair>
const Pair* bFindPair(const Pair* begin, const Pair* end, uint32_t key)
{
    const Pair* p = bPairLowerBound(begin, end, key);
    return (p != end && static_cast<uint32_t>(p->key) == key) ? p : nullptr;
}
