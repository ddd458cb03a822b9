#include "physics/base/container/hkArray.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"

namespace hkArrayUtil {

namespace {
void* allocateStorage(int n, int elementSize)
{
    const long long bytes = static_cast<long long>(n) * elementSize;
    if (n < 0 || bytes > 0x7FFFFFFF || n > CAPACITY_MASK) {
        return nullptr;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    return mem ? mem->allocateBlock(static_cast<int>(bytes), HK_MEMORY_CLASS_ARRAY) : nullptr;
}
} // namespace

void release(void* data, int capacityAndFlags, int elementSize)
{
    if (!data || (capacityAndFlags & DONT_DEALLOCATE_FLAG)) {
        return;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    if (mem) {
        mem->deallocateBlock(data, (capacityAndFlags & CAPACITY_MASK) * elementSize, HK_MEMORY_CLASS_ARRAY);
    }
}

hkResult reserve(void** data, int size, int* capacityAndFlags, int n, int elementSize)
{
    void* storage = allocateStorage(n, elementSize);
    if (!storage && n > 0) {
        return HK_FAILURE;
    }
    if (size > 0 && *data) {
        std::memcpy(storage, *data, static_cast<size_t>(size) * elementSize);
    }
    release(*data, *capacityAndFlags, elementSize);
    *data = storage;
    *capacityAndFlags = n | (*capacityAndFlags & LOCKED_FLAG);
    return HK_SUCCESS;
}

hkResult grow(void** data, int size, int* capacityAndFlags, int elementSize)
{
    return reserve(data, size, capacityAndFlags, size == 0 ? 1 : 2 * size, elementSize);
}

hkResult reserveInto(void** data, int size, int* capacityAndFlags, int elementSize, void* buffer, int n)
{
    int flags = *capacityAndFlags & LOCKED_FLAG;
    void* storage;
    if (buffer && size < n) {
        storage = buffer;
        flags |= DONT_DEALLOCATE_FLAG;
    } else {
        if (n < size) {
            n = size; // never copy more elements than the new storage holds
        }
        storage = allocateStorage(n, elementSize);
        if (!storage && n > 0) {
            return HK_FAILURE;
        }
    }
    if (size > 0 && *data) {
        std::memcpy(storage, *data, static_cast<size_t>(size) * elementSize);
    }
    release(*data, *capacityAndFlags, elementSize);
    *data = storage;
    *capacityAndFlags = n | flags;
    return HK_SUCCESS;
}

void outOfMemory()
{
    hkFatalError("out of memory while growing an array");
}

} // namespace hkArrayUtil
