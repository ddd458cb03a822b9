/*
 * Appends to and takes from a singly linked queue whose head, tail and count change together. Each
 * node and its payload share one allocation.
 */
#include "packages/vorn/base/ChunkList.h"

#include <cstddef>
#include <new>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

void* ChunkList::Append(size_t size)
{
    // The size runs from the block's start to its payload, so 100 bytes at offset 16 request 116.
    void* raw = Allocator::Alloc(offsetof(Block, payload) + size);
    if (raw == nullptr)
        return nullptr;
    Block* b = static_cast<Block*>(raw);
    b->next = nullptr;
    if (m_tail != nullptr)
        m_tail->next = b;
    else
        m_head = b;
    m_tail = b;
    ++m_count;
    return b->payload;
}

void* ChunkList::First() const { return m_head != nullptr ? m_head->payload : nullptr; }

void ChunkList::TakeFirst()
{
    Block* b = m_head;
    if (b == nullptr)
        return;
    m_head = b->next;
    // Taking the last block must clear the tail too, or the next Append would link to freed
    // memory.
    if (m_head == nullptr)
        m_tail = nullptr;
    --m_count;
    Allocator::Free(b);
}

void ChunkList::Clear()
{
    while (m_head != nullptr)
        TakeFirst();
}

} // namespace Vorn
