#pragma once
// UTL::Vector: a vector whose storage comes through virtual allocation operations, so a derived
// class decides where elements live (UTL::FixedVector keeps them in an inline buffer). A derived
// class that overrides the allocation operations calls ReleaseStorage in its own destructor: by
// the time the base destructor runs, only the base operations (bMalloc/bFree) are reachable.
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace UTL {

template <typename T>
class Vector {
public:
    Vector() = default;
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    virtual ~Vector() { ReleaseStorage(); }

    size_t size() const { return mCount; }
    size_t capacity() const { return mCapacity; }
    bool empty() const { return mCount == 0; }
    T* begin() { return mStorage; }
    T* end() { return mStorage + mCount; }
    const T* begin() const { return mStorage; }
    const T* end() const { return mStorage + mCount; }
    T& operator[](size_t i) { return mStorage[i]; }
    const T& operator[](size_t i) const { return mStorage[i]; }

    // Nothing when the capacity is already n or more; otherwise new storage of n elements
    // (16-byte aligned), the elements moved over in order when the storage moved.
    void Reserve(size_t n)
    {
        if (mCapacity >= n)
            return;
        OnGrowRequest(n);
        T* storage = AllocVectorSpace(n, 16);
        if (!storage)
            return;
        T* old = mStorage;
        const size_t oldCapacity = mCapacity;
        mCapacity = n;
        if (storage != old) {
            for (size_t i = 0; i < mCount; ++i) {
                new (storage + i) T(std::move(old[i]));
                old[i].~T();
            }
            mStorage = storage;
            if (old)
                FreeVectorSpace(old, oldCapacity);
        }
    }

    // Appends; grows by GetGrowSize when full. False when the vector cannot grow.
    bool push_back(const T& value)
    {
        if (mCount == mCapacity) {
            size_t want = GetGrowSize(mCount + 1);
            if (want > GetMaxCapacity())
                want = GetMaxCapacity();
            if (want < mCount + 1)
                return false;
            Reserve(want);
            if (mCount == mCapacity)
                return false;
        }
        new (mStorage + mCount) T(value);
        ++mCount;
        return true;
    }
    void pop_back()
    {
        if (mCount)
            mStorage[--mCount].~T();
    }
    void clear()
    {
        while (mCount)
            mStorage[--mCount].~T();
    }

    // Destroys the elements, frees the storage and empties the vector.
    void ReleaseStorage()
    {
        clear();
        if (mStorage)
            FreeVectorSpace(mStorage, mCapacity);
        mStorage = nullptr;
        mCapacity = 0;
        mCount = 0;
    }

protected:
    virtual T* AllocVectorSpace(size_t count, size_t alignment)
    {
        if (count > kMaxMallocSize / sizeof(T))
            return nullptr;
        return static_cast<T*>(bMalloc(count * sizeof(T), bAllocFlags::FromAlignment(static_cast<uint32_t>(alignment)), 0));
    }
    virtual void FreeVectorSpace(T* storage, size_t /*capacity*/) { bFree(storage); }
    // Capacity to grow to when an element must fit in a full vector of minCapacity - 1.
    virtual size_t GetGrowSize(size_t minCapacity) const
    {
        const size_t doubled = mCapacity * 2;
        return doubled > minCapacity ? doubled : minCapacity;
    }
    virtual size_t GetMaxCapacity() const { return static_cast<size_t>(-1) / sizeof(T); }
    virtual void OnGrowRequest(size_t /*count*/) {}

    T* mStorage = nullptr;
    size_t mCapacity = 0;
    size_t mCount = 0;
};

// A vector of at most N elements kept in an inline buffer.
template <typename T, size_t N>
class FixedVector : public Vector<T> {
public:
    FixedVector() { this->Reserve(N); }
    ~FixedVector() override { this->ReleaseStorage(); }

protected:
    T* AllocVectorSpace(size_t count, size_t) override { return count <= N ? reinterpret_cast<T*>(mBuffer) : nullptr; }
    void FreeVectorSpace(T*, size_t) override {}
    size_t GetGrowSize(size_t) const override { return N; }
    size_t GetMaxCapacity() const override { return N; }

private:
    alignas(T) alignas(16) unsigned char mBuffer[sizeof(T) * N];
};

// Copies 16-byte elements into raw storage.
inline void UninitializedCopy16(const void* first, const void* last, void* out)
{
    const size_t bytes = static_cast<const char*>(last) - static_cast<const char*>(first);
    std::memcpy(out, first, bytes - bytes % 16);
}

} // namespace UTL
