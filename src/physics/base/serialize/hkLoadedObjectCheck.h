#pragma once
// A check the packfile readers run over every loaded object before anything is finished: each
// pointer member that names a class points at null or at the start of a loaded object of that
// class or a subclass, so no loaded object is used as an object of another class.
#include "physics/base/container/hkPointerMap.h"

class hkClass;

namespace hkLoadedObjectCheck {

bool pointersTypeSafe(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects);

} // namespace hkLoadedObjectCheck
