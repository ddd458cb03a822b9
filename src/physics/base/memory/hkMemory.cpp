/*
 * Keeps the process-wide memory manager alive by reference count; the last release destroys it and
 * frees its storage.
 */
#include "physics/base/memory/hkMemory.h"

#include "physics/base/memory/hkSystemMemory.h"

hkMemory* hkMemory::s_instance = nullptr;

void hkMemory::deleteObject(bool freeMemory)
{
    this->~hkMemory();
    if (freeMemory) {
        hkSystemFree(this);
    }
}

int hkMemory::getAllocatedSize(int size)
{
    if (size <= 16) {
        return size + 8;
    }
    return ((size + 15) & ~15) + 16;
}

void hkMemory::removeReference()
{
    if (--m_referenceCount == 0) {
        deleteObject(true);
    }
}

void hkMemory::replaceInstance(hkMemory* memory)
{
    // Referencing first keeps the manager alive when the current instance is passed again.
    if (memory) {
        memory->addReference();
    }
    if (s_instance) {
        s_instance->removeReference();
    }
    s_instance = memory;
}
