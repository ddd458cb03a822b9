/*
 * Supplies pages from hkSystemMalloc and keeps a running byte total, against which the optional
 * limit is checked. A page must be freed with the size it was allocated with, since that size is
 * subtracted from the total; the critical pair bypasses both total and limit.
 */
#include "physics/base/memory/hkMemoryBlockServer.h"

#include <algorithm>

#include "physics/base/memory/hkSystemMemory.h"

void hkMemoryBlockServer::deleteObject(bool freeMemory)
{
    this->~hkMemoryBlockServer();
    if (freeMemory) {
        hkSystemFree(this);
    }
}

hkSystemMemoryBlockServer::hkSystemMemoryBlockServer(int64_t minAllocSize)
    : m_minAllocSize(minAllocSize == 0 ? 131072 : minAllocSize)
{
}

int64_t hkSystemMemoryBlockServer::recommendSize(int64_t size)
{
    // Under a limit this offers all that is left, or the request itself if that is larger, which
    // allocate then refuses.
    if (m_memoryLimit) {
        return std::max(size, m_memoryLimit - m_totalAllocated);
    }
    if (size >= m_minAllocSize) {
        // Rounds up to a multiple of 32768: 140000 becomes 163840.
        return (size + 32767) & ~int64_t(32767);
    }
    return m_minAllocSize;
}

void* hkSystemMemoryBlockServer::allocate(int64_t size, int64_t& sizeOut)
{
    // The size is cast to int below, so anything larger would be cut.
    if (size <= 0 || size > 0x7FFFFFFF) {
        return nullptr;
    }
    if (m_memoryLimit && m_totalAllocated + size > m_memoryLimit) {
        return nullptr;
    }
    void* p = hkSystemMalloc(static_cast<int>(size), 16);
    if (!p) {
        return nullptr;
    }
    sizeOut = size;
    m_totalAllocated += size;
    return p;
}

void hkSystemMemoryBlockServer::free(void* block, int64_t size)
{
    if (!block) {
        return;
    }
    m_totalAllocated -= size;
    hkSystemFree(block);
}

int64_t hkSystemMemoryBlockServer::getTotalAvailableMemory()
{
    return m_memoryLimit ? m_memoryLimit - m_totalAllocated : -1;
}

bool hkSystemMemoryBlockServer::setMemoryLimit(int64_t size)
{
    if (size != 0 && size < m_totalAllocated) {
        return false;
    }
    m_memoryLimit = size;
    return true;
}

void* hkSystemMemoryBlockServer::criticalAlloc(int64_t size)
{
    if (size <= 0 || size > 0x7FFFFFFF) {
        return nullptr;
    }
    return hkSystemMalloc(static_cast<int>(size), 16);
}

void hkSystemMemoryBlockServer::criticalFree(void* block, int64_t)
{
    hkSystemFree(block);
}
