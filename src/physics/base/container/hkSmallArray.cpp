/*
 * Handles storage for the typed array through a void pointer, an element size and the packed
 * capacity word. grow picks the next capacity and hands over to reserve, which allocates, copies
 * and only then releases the old block, so a failure leaves the array as it was.
 */
#include "physics/base/container/hkSmallArray.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"

namespace hkSmallArrayUtil {

void release(void* data, uint16_t capacityAndFlags, int elementSize)
{
    if (!data || (capacityAndFlags & DONT_DEALLOCATE_FLAG)) {
        return;
    }
    if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
        mem->deallocateBlock(data, (capacityAndFlags & CAPACITY_MASK) * elementSize, HK_MEMORY_CLASS_ARRAY);
    }
}

hkResult reserve(void** data, int size, uint16_t* capacityAndFlags, int n, int elementSize)
{
    if (n < 0 || n > CAPACITY_MASK) {
        return HK_FAILURE;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    void* storage = mem ? mem->allocateBlock(n * elementSize, HK_MEMORY_CLASS_ARRAY) : nullptr;
    if (!storage) {
        return HK_FAILURE;
    }
    if (size > 0 && *data) {
        std::memcpy(storage, *data, static_cast<size_t>(size) * elementSize);
    }
    // The old flags still apply here, so a caller's buffer is not freed; the new word drops
    // DONT_DEALLOCATE and keeps LOCKED.
    release(*data, *capacityAndFlags, elementSize);
    *data = storage;
    *capacityAndFlags = static_cast<uint16_t>(n | (*capacityAndFlags & LOCKED_FLAG));
    return HK_SUCCESS;
}

hkResult grow(void** data, int size, uint16_t* capacityAndFlags, int elementSize)
{
    // A full 8192 asks for 16384 and gets 16383; a full 16383 cannot grow, so the call fails.
    int n = size == 0 ? 1 : 2 * size;
    if (n > CAPACITY_MASK) {
        n = CAPACITY_MASK;
    }
    if (n <= size) {
        return HK_FAILURE;
    }
    return reserve(data, size, capacityAndFlags, n, elementSize);
}

} // namespace hkSmallArrayUtil
