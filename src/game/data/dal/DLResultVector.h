#pragma once
// DLResultVector<T>: the growable result array of list commands. Fixed-size records whose storage
// comes from the FastMem pool; the capacity doubles when full, starting at one record. Clear keeps
// the storage; the destructor frees it.
#include "game/core/memory/FastMem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class DLResultVector {
    static_assert(std::is_trivially_copyable_v<T>, "result records are copied as bytes");

public:
    DLResultVector() = default;
    DLResultVector(const DLResultVector&) = delete;
    DLResultVector& operator=(const DLResultVector&) = delete;
    ~DLResultVector()
    {
        if (mData != nullptr)
            gFastMem.Free(mData, mCapacity * sizeof(T), "DLResultVector");
    }

    // False (nothing added) when the pool has no room for the grown array.
    bool PushBack(const T& record)
    {
        if (mSize == mCapacity) {
            const size_t capacity = mCapacity == 0 ? 1 : mCapacity * 2;
            T* grown = static_cast<T*>(gFastMem.Alloc(capacity * sizeof(T), "DLResultVector"));
            if (grown == nullptr)
                return false;
            if (mData != nullptr) {
                std::memcpy(static_cast<void*>(grown), mData, mSize * sizeof(T));
                gFastMem.Free(mData, mCapacity * sizeof(T), "DLResultVector");
            }
            mData = grown;
            mCapacity = capacity;
        }
        mData[mSize++] = record;
        return true;
    }
    void Clear() { mSize = 0; }

    size_t size() const { return mSize; }
    size_t capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }
    T& operator[](size_t i) { return mData[i]; }
    const T& operator[](size_t i) const { return mData[i]; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mSize; }

private:
    T* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
};
