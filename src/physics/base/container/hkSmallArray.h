/*
 * Packs an array into a pointer, a 16-bit count and one 16-bit word of capacity and flags. The
 * template constructs and indexes elements, and passes the moving and freeing of storage to
 * hkSmallArrayUtil as raw bytes. Growth uses memcpy and the destructor frees the block without
 * destroying elements, so T must be a type that bears both.
 */
#pragma once
// A compact array with 16-bit size and capacity: capacity in bits 0-13, bit 14 LOCKED, bit 15
// DONT_DEALLOCATE (storage not owned). Storage from the calling thread's memory (tag 23).
#include <cstdint>
#include <new>

#include "physics/base/system/hkBaseTypes.h"

namespace hkSmallArrayUtil {
enum : int { CAPACITY_MASK = 0x3FFF, LOCKED_FLAG = 0x4000, DONT_DEALLOCATE_FLAG = 0x8000 };
hkResult reserve(void** data, int size, uint16_t* capacityAndFlags, int n, int elementSize);
hkResult grow(void** data, int size, uint16_t* capacityAndFlags, int elementSize);
void release(void* data, uint16_t capacityAndFlags, int elementSize);
} // namespace hkSmallArrayUtil

template <class T>
class hkSmallArray {
public:
    hkSmallArray() = default;
    ~hkSmallArray() { hkSmallArrayUtil::release(m_data, m_capacityAndFlags, sizeof(T)); }
    hkSmallArray(const hkSmallArray&) = delete;
    hkSmallArray& operator=(const hkSmallArray&) = delete;

    int getSize() const { return m_size; }
    int getCapacity() const { return m_capacityAndFlags & hkSmallArrayUtil::CAPACITY_MASK; }
    uint16_t getCapacityAndFlags() const { return m_capacityAndFlags; }
    T& operator[](int i) { return m_data[i]; }
    const T& operator[](int i) const { return m_data[i]; }

    hkResult reserve(int n)
    {
        if (getCapacity() >= n) {
            return HK_SUCCESS;
        }
        return hkSmallArrayUtil::reserve(reinterpret_cast<void**>(&m_data), m_size, &m_capacityAndFlags, n,
                                         sizeof(T));
    }
    // Fails when the array holds 0x3FFF elements or no memory is available.
    hkResult pushBack(const T& value)
    {
        if (m_size == getCapacity()) {
            // value may refer to an element of this very array, whose block grow releases, so it
            // is copied while still readable.
            T copy(value);
            if (hkSmallArrayUtil::grow(reinterpret_cast<void**>(&m_data), m_size, &m_capacityAndFlags,
                                       sizeof(T)) != HK_SUCCESS) {
                return HK_FAILURE;
            }
            new (&m_data[m_size++]) T(copy);
            return HK_SUCCESS;
        }
        new (&m_data[m_size++]) T(value);
        return HK_SUCCESS;
    }
    // Changes bit 14 alone; reserve carries the bit over to a new block.
    void setLocked(bool locked)
    {
        m_capacityAndFlags = static_cast<uint16_t>(locked ? (m_capacityAndFlags | hkSmallArrayUtil::LOCKED_FLAG)
                                                          : (m_capacityAndFlags & ~hkSmallArrayUtil::LOCKED_FLAG));
    }
    // capacity must not exceed 0x3FFF, or it would spill into the flag bits. Eight slots are
    // stored as 0x8008; the ninth push copies the elements to an owned block of 16 and leaves the
    // buffer to the caller.
    void setBuffer(T* buffer, int capacity)
    {
        m_data = buffer;
        m_size = 0;
        m_capacityAndFlags = static_cast<uint16_t>(capacity | hkSmallArrayUtil::DONT_DEALLOCATE_FLAG);
    }

private:
    T* m_data = nullptr;
    uint16_t m_size = 0;
    uint16_t m_capacityAndFlags = 0;
};
