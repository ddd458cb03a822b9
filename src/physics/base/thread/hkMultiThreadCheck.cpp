/*
 * Keeps a read or write marker on an object, which each nested mark pushes onto and each unmark
 * pops off again. The first write mark on an unmarked object makes the calling thread its owner,
 * and the marker is cleared when the last mark is undone. Objects with checking disabled skip all
 * of this before touching the lock.
 */
#include "physics/base/thread/hkMultiThreadCheck.h"

#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/base/thread/hkThread.h"

namespace {
hkCriticalSection* g_multiThreadLock = nullptr;

class LockScope {
public:
    LockScope() : m_lock(g_multiThreadLock)
    {
        if (m_lock) {
            m_lock->enter();
        }
    }
    ~LockScope()
    {
        if (m_lock) {
            m_lock->leave();
        }
    }

private:
    // Pointer read once at construction, so enter and leave act on the same lock; while it is
    // null, marker changes run without locking.
    hkCriticalSection* m_lock;
};
} // namespace

uint32_t hkMultiThreadCheck::getMyId()
{
    return static_cast<uint32_t>(hkThread::getMyThreadId());
}

hkCriticalSection* hkMultiThreadCheck::getLock()
{
    return g_multiThreadLock;
}

void hkMultiThreadCheck::staticInit()
{
    if (g_multiThreadLock) {
        return;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    void* p = mem ? mem->allocateBlock(int(sizeof(hkCriticalSection)), HK_MEMORY_CLASS_BASE) : nullptr;
    if (p) {
        g_multiThreadLock = new (p) hkCriticalSection(1000);
    }
}

void hkMultiThreadCheck::staticQuit()
{
    if (g_multiThreadLock) {
        g_multiThreadLock->~hkCriticalSection();
        if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
            mem->deallocateBlock(g_multiThreadLock, int(sizeof(hkCriticalSection)), HK_MEMORY_CLASS_BASE);
        }
        g_multiThreadLock = nullptr;
    }
}

void hkMultiThreadCheck::markForRead(ReadMode mode)
{
    if (!isCheckingEnabled()) {
        return;
    }
    LockScope lock;
    // An object owned by a writing thread keeps that owner here, so a nested read does not end
    // write access.
    if (m_threadId == UNMARKED || m_threadId == MARKED_RO_RECURSIVE || m_threadId == MARKED_RO) {
        m_threadId = mode == RECURSIVE ? MARKED_RO_RECURSIVE : MARKED_RO;
    }
    m_markBitStack = static_cast<uint16_t>(m_markBitStack << 1);
    ++m_markCount;
}

void hkMultiThreadCheck::markForWrite()
{
    if (!isCheckingEnabled()) {
        return;
    }
    LockScope lock;
    // Pushes a 1 bit, where a read pushes 0: write then read gives 1, then 2 (binary 10), and one
    // unmark brings back 1.
    m_markBitStack = static_cast<uint16_t>(m_markBitStack * 2 + 1);
    ++m_markCount;
    if (m_threadId == UNMARKED) {
        m_threadId = getMyId();
    }
}

bool hkMultiThreadCheck::isMarkedForWrite()
{
    if (!isCheckingEnabled()) {
        // Without checking, every thread counts as allowed to write.
        return true;
    }
    LockScope lock;
    return m_threadId == getMyId();
}

void hkMultiThreadCheck::unmarkForRead()
{
    if (!isCheckingEnabled()) {
        return;
    }
    LockScope lock;
    m_markBitStack = static_cast<uint16_t>(m_markBitStack >> 1);
    --m_markCount;
    if (m_markCount == 0) {
        m_threadId = UNMARKED;
    }
}
