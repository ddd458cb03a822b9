#pragma once
// An object whose one operation the world can be asked to call through
// hkpWorld::callObjectOperation: at once when the world is unlocked, otherwise as a pending
// operation once the world's critical operations are unlocked (the world holds a reference on
// the object while the call waits).
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"

class hkpWorldObjectOperation : public hkReferencedObject {
public:
    virtual void worldOperationCallback(uintptr_t argument) = 0;
};
