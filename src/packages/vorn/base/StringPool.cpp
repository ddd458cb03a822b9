/*
 * Hands out pieces of one block in two passes: the Measure calls add up the room, Allocate gets
 * it, then Add and AddBytes move a fill position through it. Measuring ends before Allocate,
 * because m_size is also the limit while filling. Objects are filled in the order they were
 * measured, since the padding depends on the offset.
 */
#include "packages/vorn/base/StringPool.h"

#include <cstdint>
#include <cstring>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {
namespace {

size_t RoundUp(size_t v, size_t alignment)
{
    if (alignment < 1)
        alignment = 1;
    // The mask works for powers of two alone: 13 with alignment 8 gives 20 & ~7 = 16.
    return (v + alignment - 1) & ~(alignment - 1);
}

} // namespace

StringPool::~StringPool() { Free(); }

void StringPool::Measure(const char* text) { m_size += (text != nullptr ? std::strlen(text) : 0) + 1; }

void StringPool::Measure(size_t bytes, size_t alignment) { m_size = RoundUp(m_size, alignment) + bytes; }

bool StringPool::Allocate()
{
    const size_t size = m_size;
    // Free also zeroes m_size, hence the saved copy. Pieces handed out earlier become invalid
    // here.
    Free();
    m_size = size;
    if (size == 0)
        return true;
    m_buffer = static_cast<char*>(Allocator::Alloc(size));
    if (m_buffer == nullptr) {
        m_size = 0;
        return false;
    }
    return true;
}

void StringPool::Free()
{
    if (m_buffer != nullptr)
        Allocator::Free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
    m_used = 0;
}

char* StringPool::Add(const char* text)
{
    const char* t = text != nullptr ? text : "";
    const size_t n = std::strlen(t) + 1;
    if (m_buffer == nullptr || n > m_size - m_used)
        return nullptr;
    char* copy = m_buffer + m_used;
    std::memcpy(copy, t, n);
    m_used += n;
    return copy;
}

void* StringPool::AddBytes(size_t bytes, size_t alignment)
{
    if (m_buffer == nullptr)
        return nullptr;
    // Aligned relative to the buffer's start, which the allocator aligns for any type.
    const size_t at = RoundUp(m_used, alignment);
    if (at > m_size || bytes > m_size - at)
        return nullptr;
    m_used = at + bytes;
    return m_buffer + at;
}

} // namespace Vorn
