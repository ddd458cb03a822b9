#pragma once
// A growable array of plain records whose storage comes from the host's memory members
// (pfnMemAlloc / pfnMemFreeSize), as every allocation of the runtime does. Growth doubles (at
// least 16 records); when the host refuses a block the array keeps what it holds and the push
// or insert answers false, for the caller to handle.
#include "packages/mox/player/MoxFuncs.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
class MoxHostArray {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved with memcpy");

public:
    MoxHostArray() = default;
    ~MoxHostArray() { Free(); }
    MoxHostArray(const MoxHostArray&) = delete;
    MoxHostArray& operator=(const MoxHostArray&) = delete;

    int32_t Size() const { return mnCount; }
    bool Empty() const { return mnCount == 0; }
    T& operator[](int32_t i) { return mpItems[i]; }
    const T& operator[](int32_t i) const { return mpItems[i]; }
    T* begin() { return mpItems; }
    T* end() { return mpItems + mnCount; }
    const T* begin() const { return mpItems; }
    const T* end() const { return mpItems + mnCount; }

    bool Push(const T& item)
    {
        if (!Reserve(mnCount + 1))
            return false;
        mpItems[mnCount++] = item;
        return true;
    }
    // Makes room for n records in one step (no growth below that); false when the host refuses.
    bool ReserveFor(int32_t n) { return n < 0 || Reserve(n); }
    // Inserts before index i (0..Size()).
    bool Insert(int32_t i, const T& item)
    {
        if (i < 0 || i > mnCount || !Reserve(mnCount + 1))
            return false;
        std::memmove(static_cast<void*>(mpItems + i + 1), mpItems + i, size_t(mnCount - i) * sizeof(T));
        mpItems[i] = item;
        ++mnCount;
        return true;
    }
    void Erase(int32_t i)
    {
        if (i < 0 || i >= mnCount)
            return;
        std::memmove(static_cast<void*>(mpItems + i), mpItems + i + 1, size_t(mnCount - i - 1) * sizeof(T));
        --mnCount;
    }
    T Pop() { return mpItems[--mnCount]; }
    void Clear() { mnCount = 0; }
    // Returns the storage to the host.
    void Free()
    {
        if (mpItems)
            MoxHostFreeSize(mpItems, uint32_t(mnCapacity) * uint32_t(sizeof(T)));
        mpItems = nullptr;
        mnCount = mnCapacity = 0;
    }

private:
    bool Reserve(int32_t n)
    {
        if (n <= mnCapacity)
            return true;
        int32_t capacity = mnCapacity > 0 ? mnCapacity : 16;
        while (capacity < n) {
            if (capacity > (1 << 24))
                return false;
            capacity *= 2;
        }
        T* grown = static_cast<T*>(MoxHostAlloc(uint32_t(capacity) * uint32_t(sizeof(T))));
        if (!grown)
            return false;
        if (mnCount > 0)
            std::memcpy(static_cast<void*>(grown), mpItems, size_t(mnCount) * sizeof(T));
        if (mpItems)
            MoxHostFreeSize(mpItems, uint32_t(mnCapacity) * uint32_t(sizeof(T)));
        mpItems = grown;
        mnCapacity = capacity;
        return true;
    }

    T* mpItems = nullptr;
    int32_t mnCount = 0;
    int32_t mnCapacity = 0;
};
