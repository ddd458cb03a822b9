#pragma once
// The SDK's growable array: {data, size, capacity and flags}. Bits 0-29 of the flag word are
// the capacity; bit 30 LOCKED is carried through every reallocation; bit 31 DONT_DEALLOCATE
// marks storage the array does not own (inline buffer, static, loaded or caller data), which
// is never freed. Owned storage comes from the calling thread's memory (tag 23) and holds
// capacity x sizeof(T) bytes. Elements are moved bytewise when storage changes, so element
// types must be relocatable.
#include <cstring>
#include <new>
#include <type_traits>

#include "physics/base/object/hkBaseObject.h"
#include "physics/base/system/hkBaseTypes.h"

namespace hkArrayUtil {
enum : int {
    CAPACITY_MASK = 0x3FFFFFFF,
    LOCKED_FLAG = 0x40000000,
    DONT_DEALLOCATE_FLAG = int(0x80000000u),
};
// Moves the elements into n x elementSize bytes of new owned storage; the old owned storage is
// freed. Fails (array unchanged) when no memory is available.
hkResult reserve(void** data, int size, int* capacityAndFlags, int n, int elementSize);
// reserve with n = 2 x size, or 1 when size is 0.
hkResult grow(void** data, int size, int* capacityAndFlags, int elementSize);
// Moves the elements into the caller's buffer (when given and size < n; marked not owned) or
// into new owned storage of n elements.
hkResult reserveInto(void** data, int size, int* capacityAndFlags, int elementSize, void* buffer, int n);
// Frees owned storage of capacity x elementSize bytes.
void release(void* data, int capacityAndFlags, int elementSize);
// The fatal stop of an array that must grow and cannot.
[[noreturn]] void outOfMemory();
} // namespace hkArrayUtil

template <class T>
class hkArray {
public:
    hkArray() : m_data(nullptr), m_size(0), m_capacityAndFlags(0) {}
    // An array loaded in place keeps its stored data pointer, size and flags.
    explicit hkArray(hkFinishLoadedObjectFlag) {}
    // An array over storage it does not own.
    hkArray(T* buffer, int size, int capacity)
        : m_data(buffer), m_size(size), m_capacityAndFlags(capacity | hkArrayUtil::DONT_DEALLOCATE_FLAG)
    {
    }
    ~hkArray()
    {
        destroyElements(0, m_size);
        hkArrayUtil::release(m_data, m_capacityAndFlags, sizeof(T));
    }
    hkArray(const hkArray&) = delete;
    hkArray& operator=(const hkArray& other)
    {
        if (this != &other) {
            clear();
            reserve(other.m_size);
            for (int i = 0; i < other.m_size; ++i) {
                new (&m_data[i]) T(other.m_data[i]);
            }
            m_size = other.m_size;
        }
        return *this;
    }

    int getSize() const { return m_size; }
    int getCapacity() const { return m_capacityAndFlags & hkArrayUtil::CAPACITY_MASK; }
    int getCapacityAndFlags() const { return m_capacityAndFlags; }
    bool isEmpty() const { return m_size == 0; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](int i) { return m_data[i]; }
    const T& operator[](int i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }

    hkResult reserve(int n)
    {
        if (getCapacity() >= n) {
            return HK_SUCCESS;
        }
        return hkArrayUtil::reserve(reinterpret_cast<void**>(&m_data), m_size, &m_capacityAndFlags, n, sizeof(T));
    }
    hkResult reserveExactly(int n)
    {
        return hkArrayUtil::reserve(reinterpret_cast<void**>(&m_data), m_size, &m_capacityAndFlags, n, sizeof(T));
    }

    // reserveExactly through the caller's reallocation, which keeps hkArrayUtil::reserve's
    // contract (for a caller with a quicker one for the sizes it knows).
    template <class Reserve>
    hkResult reserveExactlyWith(Reserve&& reserve, int n)
    {
        return reserve(reinterpret_cast<void**>(&m_data), m_size, &m_capacityAndFlags, n, int(sizeof(T)));
    }

    void pushBack(const T& value)
    {
        if (m_size == getCapacity()) {
            T copy(value); // value may live in the storage that is about to move
            if (hkArrayUtil::grow(reinterpret_cast<void**>(&m_data), m_size, &m_capacityAndFlags, sizeof(T)) !=
                HK_SUCCESS) {
                hkArrayUtil::outOfMemory();
            }
            new (&m_data[m_size++]) T(copy);
            return;
        }
        new (&m_data[m_size++]) T(value);
    }
    T& expandOne()
    {
        pushBack(T());
        return back();
    }
    void popBack()
    {
        --m_size;
        m_data[m_size].~T();
    }
    // Removes element i by moving the last element into its place.
    void removeAt(int i)
    {
        m_data[i].~T();
        --m_size;
        if (i != m_size) {
            std::memcpy(static_cast<void*>(&m_data[i]), static_cast<const void*>(&m_data[m_size]), sizeof(T));
        }
    }
    // Removes element i keeping the order of the others.
    void removeAtAndCopy(int i)
    {
        m_data[i].~T();
        --m_size;
        std::memmove(static_cast<void*>(&m_data[i]), static_cast<const void*>(&m_data[i + 1]),
                     sizeof(T) * size_t(m_size - i));
    }
    // Inserts n values at index: reserves max(2 x capacity, size + n) when full.
    void insertAt(int index, const T* values, int n)
    {
        if (getCapacity() < m_size + n) {
            const int want = 2 * getCapacity() > m_size + n ? 2 * getCapacity() : m_size + n;
            if (reserveExactly(want) != HK_SUCCESS) {
                hkArrayUtil::outOfMemory();
            }
        }
        std::memmove(static_cast<void*>(&m_data[index + n]), static_cast<const void*>(&m_data[index]),
                     sizeof(T) * size_t(m_size - index));
        for (int i = 0; i < n; ++i) {
            new (&m_data[index + i]) T(values[i]);
        }
        m_size += n;
    }
    void insertAt(int index, const T& value)
    {
        T copy(value);
        insertAt(index, &copy, 1);
    }
    void setSize(int n)
    {
        if (n > getCapacity()) {
            const int want = 2 * getCapacity() > n ? 2 * getCapacity() : n;
            if (reserveExactly(want) != HK_SUCCESS) {
                hkArrayUtil::outOfMemory();
            }
        }
        for (int i = m_size; i < n; ++i) {
            new (&m_data[i]) T();
        }
        destroyElements(n, m_size);
        m_size = n;
    }
    // Takes n as the size without constructing or destroying anything: for elements of a trivial
    // type already written into the capacity (n must not exceed it).
    void setSizeUnchecked(int n)
    {
        static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                      "elements written in place");
        m_size = n;
    }
    void setSize(int n, const T& fill)
    {
        const int old = m_size;
        setSize(n);
        for (int i = old; i < n; ++i) {
            m_data[i] = fill;
        }
    }
    void clear()
    {
        destroyElements(0, m_size);
        m_size = 0;
    }
    void clearAndDeallocate()
    {
        clear();
        hkArrayUtil::release(m_data, m_capacityAndFlags, sizeof(T));
        m_data = nullptr;
        m_capacityAndFlags = 0;
    }
    int indexOf(const T& value) const
    {
        for (int i = 0; i < m_size; ++i) {
            if (m_data[i] == value) {
                return i;
            }
        }
        return -1;
    }
    void setLocked(bool locked)
    {
        m_capacityAndFlags = locked ? (m_capacityAndFlags | hkArrayUtil::LOCKED_FLAG)
                                    : (m_capacityAndFlags & ~hkArrayUtil::LOCKED_FLAG);
    }

    // Exchanges data, size and flag words of two arrays without copying elements.
    void swap(hkArray& other)
    {
        T* d = m_data;
        m_data = other.m_data;
        other.m_data = d;
        int s = m_size;
        m_size = other.m_size;
        other.m_size = s;
        int c = m_capacityAndFlags;
        m_capacityAndFlags = other.m_capacityAndFlags;
        other.m_capacityAndFlags = c;
    }

protected:
    void destroyElements(int from, int to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int i = from; i < to; ++i) {
                m_data[i].~T();
            }
        }
    }

    T* m_data;
    int m_size;
    int m_capacityAndFlags;
};

// An array that starts on an inline buffer of N elements (not owned).
template <class T, int N>
class hkInplaceArray : public hkArray<T> {
public:
    hkInplaceArray() : hkArray<T>(reinterpret_cast<T*>(m_storage), 0, N) {}

private:
    alignas(T) unsigned char m_storage[N * sizeof(T)];
};

// Exchanges the contents of two arrays; returns b.
template <class T>
hkArray<T>& swapArrayContents(hkArray<T>& a, hkArray<T>& b)
{
    a.swap(b);
    return b;
}
template <class T>
hkArray<T>& swapArrayContentsForward(hkArray<T>& a, hkArray<T>& b)
{
    return swapArrayContents(a, b);
}
