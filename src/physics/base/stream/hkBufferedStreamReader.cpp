#include "physics/base/stream/hkBufferedStreamReader.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"

hkBufferedStreamReader::hkBufferedStreamReader(hkStreamReader* inner, int capacity)
    : m_inner(inner), m_capacity(capacity < 0 ? 0 : capacity)
{
    if (m_inner) {
        m_inner->addReference();
    }
    if (m_capacity > 0) {
        hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
        m_buffer = mem ? static_cast<char*>(mem->allocateAligned(64, m_capacity, HK_MEMORY_CLASS_STREAM)) : nullptr;
        if (!m_buffer) {
            m_capacity = 0; // without storage the reader passes nothing on
        }
    }
}

hkBufferedStreamReader::~hkBufferedStreamReader()
{
    if (m_inner) {
        m_inner->removeReference();
    }
    if (m_buffer) {
        hkThreadMemory::getInstance().deallocateAligned(m_buffer);
    }
}

hkBool hkBufferedStreamReader::isOk() const
{
    if (m_current != m_filled) {
        return 1;
    }
    return m_inner ? m_inner->isOk() : hkBool(0);
}

template <bool Copy>
int hkBufferedStreamReader::transfer(char* out, int count)
{
    int done = 0;
    for (;;) {
        const int remaining = count - done;
        const int buffered = m_filled - m_current;
        if (buffered >= remaining) {
            if (Copy && remaining > 0) {
                std::memcpy(out + done, m_buffer + m_current, size_t(remaining));
            }
            m_current += remaining;
            return count;
        }
        if (Copy && buffered > 0) {
            std::memcpy(out + done, m_buffer + m_current, size_t(buffered));
        }
        done += buffered;
        m_current = m_filled;
        if (refill() != HK_SUCCESS) {
            return done;
        }
    }
}

int hkBufferedStreamReader::read(void* buffer, int count)
{
    return count <= 0 ? 0 : transfer<true>(static_cast<char*>(buffer), count);
}

int hkBufferedStreamReader::skip(int count)
{
    return count <= 0 ? 0 : transfer<false>(nullptr, count);
}

int hkBufferedStreamReader::placeMark(int markLimit)
{
    m_markIndex = m_current;
    m_markLimit = markLimit;
    return markLimit > m_capacity ? HK_FAILURE : HK_SUCCESS;
}

int hkBufferedStreamReader::returnToMark()
{
    if (m_markIndex < 0) {
        return HK_FAILURE;
    }
    m_current = m_markIndex;
    return HK_SUCCESS;
}

int hkBufferedStreamReader::seek(int offset, SeekOrigin origin)
{
    m_markIndex = m_markLimit = -1;
    m_current = m_filled = 0;
    return m_inner ? m_inner->seek(offset, origin) : HK_FAILURE;
}

int hkBufferedStreamReader::tell() const
{
    const int t = m_inner ? m_inner->tell() : -1;
    return t < 0 ? -1 : t - (m_filled - m_current);
}

void hkBufferedStreamReader::compact()
{
    if (m_markIndex < 0) {
        m_current = m_filled = 0;
        return;
    }
    const int len = m_current - m_markIndex;
    if (len > m_markLimit) {
        m_markIndex = m_markLimit = -1;
        m_current = m_filled = 0;
        return;
    }
    if (m_markIndex > 0) {
        const int tail = len % 512;
        int start = tail == 0 ? 0 : 512 - tail;
        // When the padded run would reach the end of the buffer (or pass it, for a size that is
        // not a multiple of 512) the bytes go to the start instead: they are never moved past
        // the storage and the refill keeps room to read into.
        if (start + len >= m_capacity) {
            start = 0;
        }
        std::memmove(m_buffer + start, m_buffer + m_markIndex, size_t(len));
        m_markIndex = start;
        m_current = m_filled = start + len;
    }
}

int hkBufferedStreamReader::refill()
{
    if (!m_inner || !m_inner->isOk() || m_capacity == 0) {
        return HK_FAILURE;
    }
    compact();
    if (m_filled == m_capacity) {
        // The kept bytes fill the whole buffer: no read could make progress. The mark gives
        // way so that reading goes on (a later returnToMark then fails).
        m_markIndex = m_markLimit = -1;
        m_current = m_filled = 0;
    }
    const int room = m_capacity - m_filled;
    const int got = m_inner->read(m_buffer + m_current, room);
    if (got > 0) {
        m_filled += got;
    }
    return got <= 0 ? HK_FAILURE : HK_SUCCESS;
}
