/*
 * Gathers written bytes in one buffer, which either feeds an inner writer or is itself the
 * destination. The absence of an inner writer selects the second mode, and most methods branch on
 * it. The used count is both the fill level and, in fixed-buffer mode, the write position. A
 * capacity of zero marks a writer without storage, which accepts no bytes.
 */
#include "physics/base/stream/hkBufferedStreamWriter.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"

hkBufferedStreamWriter::hkBufferedStreamWriter(void* buffer, int length, hkBool isString)
    : m_inner(nullptr), m_buffer(static_cast<char*>(buffer)), m_ownsBuffer(0)
{
    if (!buffer || length <= 0) {
        m_buffer = nullptr;
        m_capacity = 0;
        return;
    }
    m_capacity = isString ? length - 1 : length;
    if (isString) {
        std::memset(buffer, 0, size_t(length));
    }
}

hkBufferedStreamWriter::hkBufferedStreamWriter(hkStreamWriter* inner, int capacity)
    : m_inner(inner), m_buffer(nullptr), m_capacity(capacity < 1 ? 1 : capacity), m_ownsBuffer(1)
{
    if (m_inner) {
        m_inner->addReference();
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    m_buffer = mem ? static_cast<char*>(mem->allocateAligned(64, m_capacity, HK_MEMORY_CLASS_STREAM)) : nullptr;
    if (!m_buffer) {
        m_capacity = 0;
        m_ownsBuffer = 0;
    }
}

hkBufferedStreamWriter::~hkBufferedStreamWriter()
{
    // Must come before the reference is dropped, since the last buffered bytes still go through
    // the inner writer.
    flush();
    if (m_inner) {
        m_inner->removeReference();
    }
    if (m_ownsBuffer && m_buffer) {
        hkThreadMemory::getInstance().deallocateAligned(m_buffer);
    }
}

hkBool hkBufferedStreamWriter::isOk() const
{
    if (m_inner) {
        return m_inner->isOk() && m_capacity > 0;
    }
    // A fixed buffer stops being ok once it is full, even when the last write fitted exactly; one
    // with no capacity is never ok.
    return m_used != m_capacity;
}

int hkBufferedStreamWriter::flushBuffer()
{
    if (!m_inner) {
        return 0;
    }
    int sent = 0;
    while (sent < m_used) {
        const int n = m_inner->write(m_buffer + sent, m_used - sent);
        if (n <= 0) {
            // Keep the unsent bytes at the front so a later flush hands them on in order.
            std::memmove(m_buffer, m_buffer + sent, size_t(m_used - sent));
            m_used -= sent;
            return sent;
        }
        sent += n;
    }
    m_used = 0;
    return sent;
}

int hkBufferedStreamWriter::write(const void* buffer, int count)
{
    if (count <= 0 || m_capacity == 0) {
        return 0;
    }
    const char* src = static_cast<const char*>(buffer);
    int accepted = 0;
    // Bytes that exactly fill the buffer stay in it until a later call. With capacity 8, 5 used
    // and 20 bytes to write, the loop takes 3, 8 and 8, flushing after each, and leaves 1
    // buffered.
    while (count - accepted > m_capacity - m_used) {
        const int fit = m_capacity - m_used;
        std::memcpy(m_buffer + m_used, src + accepted, size_t(fit));
        accepted += fit;
        m_used = m_capacity;
        const int buffered = m_used;
        // In fixed-buffer mode flushBuffer returns 0, which never equals a full buffer's count, so
        // the write ends here with only the bytes that fitted.
        if (flushBuffer() != buffered) {
            return accepted;
        }
    }
    const int rest = count - accepted;
    std::memcpy(m_buffer + m_used, src + accepted, size_t(rest));
    m_used += rest;
    return count;
}

void hkBufferedStreamWriter::flush()
{
    flushBuffer();
    if (m_inner) {
        m_inner->flush();
    }
}

hkBool hkBufferedStreamWriter::canSeekAndTell() const
{
    return m_inner ? m_inner->canSeekAndTell() : hkBool(1);
}

int hkBufferedStreamWriter::seek(int offset, SeekOrigin origin)
{
    if (m_inner) {
        // The pending bytes belong at the old position, so they are handed on before the inner
        // writer moves.
        flushBuffer();
        return m_inner->seek(offset, origin);
    }
    long long target;
    switch (origin) {
    case SEEK_FROM_START: target = offset; break;
    case SEEK_FROM_CURRENT: target = (long long)m_used + offset; break;
    // The end is the current position here, not the capacity: with 10 used, an offset of 3 gives
    // 7.
    case SEEK_FROM_END: target = (long long)m_used - offset; break;
    default: target = -1; break;
    }
    if (target < 0) {
        m_used = 0;
        return HK_FAILURE;
    }
    // A target past the capacity still moves the position to the buffer's end, although the call
    // fails.
    m_used = target < m_capacity ? int(target) : m_capacity;
    return target > m_capacity ? HK_FAILURE : HK_SUCCESS;
}

int hkBufferedStreamWriter::tell() const
{
    if (m_inner) {
        const int t = m_inner->tell();
        return t < 0 ? -1 : t + m_used;
    }
    return m_used;
}
