/*
 * Serves reads from a block that is copied, adopted or borrowed, keeping only a position, a mark
 * and the size. Both read and skip move through advance, which clamps the count and records the
 * end of the data; seek and returnToMark set the position directly and so can make the reader ok
 * again.
 */
#include "physics/base/stream/hkMemoryStreamReader.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"

hkMemoryStreamReader::hkMemoryStreamReader(const void* buffer, int size, MemoryOwnership ownership)
    : m_buffer(static_cast<const char*>(buffer)), m_size(size < 0 ? 0 : size), m_ownership(ownership)
{
    if (ownership == BUFFER_COPY) {
        char* copy = nullptr;
        if (m_size > 0 && buffer) {
            hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
            copy = mem ? static_cast<char*>(mem->allocateSized(m_size, HK_MEMORY_CLASS_STREAM)) : nullptr;
            if (copy) {
                std::memcpy(copy, buffer, size_t(m_size));
            }
        }
        if (!copy) {
            m_size = 0; // nothing to read rather than a read of memory that is not there
        }
        m_buffer = copy;
    } else if (!buffer) {
        m_size = 0;
    }
}

hkMemoryStreamReader::~hkMemoryStreamReader()
{
    if ((m_ownership == BUFFER_COPY || m_ownership == BUFFER_TAKE) && m_buffer) {
        if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
            mem->deallocateSized(const_cast<char*>(m_buffer));
        }
    }
}

int hkMemoryStreamReader::advance(int count)
{
    if (!isOk()) {
        return 0;
    }
    // Past this point the position is at most m_size, so left cannot be negative.
    const int left = m_size - m_position;
    const int n = count < left ? (count < 0 ? 0 : count) : left;
    m_position += n;
    // Only a read that gets nothing marks the end. With 10 bytes and position 8, a request for 5
    // returns 2 and leaves position 10, still ok; the next request returns 0 and sets 11.
    if (n == 0 && count != 0) {
        m_position = m_size + 1;
    }
    return n;
}

int hkMemoryStreamReader::read(void* buffer, int count)
{
    const int from = m_position;
    const int n = advance(count);
    if (n > 0) {
        std::memcpy(buffer, m_buffer + from, size_t(n));
    }
    return n;
}

int hkMemoryStreamReader::skip(int count)
{
    return advance(count);
}

int hkMemoryStreamReader::returnToMark()
{
    // -1 means that no mark was ever placed.
    if (m_mark < 0) {
        return HK_FAILURE;
    }
    m_position = m_mark;
    return HK_SUCCESS;
}

int hkMemoryStreamReader::seek(int offset, SeekOrigin origin)
{
    long long target;
    switch (origin) {
    case SEEK_FROM_START: target = offset; break;
    case SEEK_FROM_CURRENT: target = (long long)m_position + offset; break;
    // The offset counts backwards from the end: size 100 and offset 10 give 90.
    case SEEK_FROM_END: target = (long long)m_size - offset; break;
    default: target = -1; break;
    }
    // A target out of range fails but still moves the position, to the nearer end of the block.
    if (target < 0) {
        m_position = 0;
        return HK_FAILURE;
    }
    if (target > m_size) {
        m_position = m_size;
        return HK_FAILURE;
    }
    m_position = int(target);
    return HK_SUCCESS;
}
