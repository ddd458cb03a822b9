#pragma once
// A check the packfile readers run over every loaded object before anything is finished: each
// pointer member that names a class points at null or at the start of a loaded object of that
// class or a subclass, so no loaded object is used as an object of another class.
#include "physics/base/container/hkPointerMap.h"

class hkClass;

namespace hkLoadedObjectCheck {

// A loaded reference-counted object owns no allocation: its recorded allocation size (not
// stored, but present in the bytes) becomes 0, so no reference release ever frees it.
void clearAllocationSize(void* object, const hkClass& klass);

bool pointersTypeSafe(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects);

// No object reaches itself through pointers whose declared class derives from base (a shape
// containing itself would make every query run without end).
bool containmentAcyclic(const hkPointerMap<const void*, const hkClass*>& objects, const hkClass& base);

} // namespace hkLoadedObjectCheck
