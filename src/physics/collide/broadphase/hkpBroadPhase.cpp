/*
 * Builds and tears down the lock around the broadphase. The critical section does not exist until
 * enableLocking constructs it in thread memory; lock and unlock then go straight to it, so
 * enableLocking has to come first.
 */
#include "physics/collide/broadphase/hkpBroadPhase.h"

#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/thread/hkCriticalSection.h"

hkpBroadPhase::hkpBroadPhase() : m_criticalSection(nullptr)
{
    m_multiThreadCheck.init();
    m_multiThreadCheck.m_markCount = 0;
}

hkpBroadPhase::~hkpBroadPhase()
{
    if (m_criticalSection) {
        // Placement new built this object, so its destructor is run by hand before the block goes
        // back with the size and memory class it was allocated with.
        m_criticalSection->~hkCriticalSection();
        hkThreadMemory::getInstance().deallocateBlock(m_criticalSection, int(sizeof(hkCriticalSection)),
                                                      HK_MEMORY_CLASS_BASE);
        m_criticalSection = nullptr;
    }
}

void hkpBroadPhase::lock()
{
    m_criticalSection->enter();
}

void hkpBroadPhase::unlock()
{
    m_criticalSection->leave();
}

void hkpBroadPhase::enableLocking(int spinCount)
{
    if (m_criticalSection) {
        return;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    void* p = mem ? mem->allocateBlock(int(sizeof(hkCriticalSection)), HK_MEMORY_CLASS_BASE) : nullptr;
    m_criticalSection = p ? new (p) hkCriticalSection(spinCount) : nullptr;
    m_multiThreadCheck.enable();
}
