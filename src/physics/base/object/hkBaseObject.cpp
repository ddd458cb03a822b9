/*
 * Runs an object's virtual destructor, then optionally returns its memory to global delete.
 */
#include "physics/base/object/hkBaseObject.h"

#include <new>

void GlobalDeleteThunk(void* p)
{
    ::operator delete(p);
}

void hkBaseObject::deleteWithGlobalDelete(bool freeMemory)
{
    this->~hkBaseObject();
    if (freeMemory) {
        GlobalDeleteThunk(this);
    }
}
