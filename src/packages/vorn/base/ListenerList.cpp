/*
 * Keeps listener pointers in an array that starts inline and moves to the allocator when it
 * outgrows that. Removal only empties a slot, so indexes stay valid while Run is calling out.
 * Listeners may therefore be added or removed from inside a call.
 */
#include "packages/vorn/base/ListenerList.h"

#include <cstring>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

ListenerList::~ListenerList()
{
    if (m_entries != m_inline)
        Allocator::Free(m_entries);
}

bool ListenerList::Grow()
{
    const int capacity = m_capacity * 2;
    void** bigger = static_cast<void**>(Allocator::Alloc(sizeof(void*) * size_t(capacity)));
    if (bigger == nullptr)
        return false;
    std::memcpy(bigger, m_entries, sizeof(void*) * size_t(m_size));
    if (m_entries != m_inline)
        Allocator::Free(m_entries);
    m_entries = bigger;
    m_capacity = capacity;
    return true;
}

void ListenerList::Add(void* listener)
{
    if (listener == nullptr)
        return;
    for (int k = 0; k < m_size; ++k)
        if (m_entries[k] == listener)
            return;
    // Empty slots are reused only outside Run; otherwise a listener added during a pass could land
    // ahead of the loop and be called in it.
    if (m_nesting == 0) {
        for (int k = 0; k < m_size; ++k)
            if (m_entries[k] == nullptr) {
                m_entries[k] = listener;
                return;
            }
    }
    // When growing fails the listener is not added, and the caller is not told.
    if (m_size == m_capacity && !Grow())
        return;
    m_entries[m_size++] = listener;
}

void ListenerList::Remove(void* listener)
{
    if (listener == nullptr)
        return;
    for (int k = 0; k < m_size; ++k)
        if (m_entries[k] == listener) {
            m_entries[k] = nullptr;
            return;
        }
}

void ListenerList::Run(void (*call)(void* listener, void* context), void* context)
{
    ++m_nesting;
    // The size is fixed up front, so listeners appended during the pass wait for the next one.
    const int count = m_size;
    for (int k = 0; k < count; ++k) {
        // Read afresh each time, because a call may have emptied the slot or replaced the array.
        void* l = m_entries[k];
        if (l != nullptr)
            call(l, context);
    }
    if (m_extra != nullptr)
        call(m_extra, context);
    --m_nesting;
}

} // namespace Vorn
