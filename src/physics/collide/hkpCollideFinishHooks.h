#pragma once
// Finish, clean-up and table hooks of the collision classes whose objects can be loaded in
// place, and the load-time checks that refuse malformed objects before they are finished.
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/system/hkBaseTypes.h"

namespace hkpCollideFinishHooks {

// Puts the hooks and virtual tables into the built-in type infos of the covered classes.
void install();

// Checks a loaded object of the named class before it is finished: counts and indices must
// describe storage that exists. HK_FAILURE refuses the object; classes without a check pass.
hkResult checkLoadedObject(const char* className, const void* object);

// Checks a loaded object of the named class once every object of its file is finished: a MOPP
// shape's code may report only keys of its (finished) collection. HK_FAILURE refuses the object.
hkResult checkFinishedObject(const char* className, const void* object);

// Checks, then finishes through the registry's type info. Null when the object is refused or
// its class has no type info.
const hkTypeInfo* finishCheckedObject(const hkTypeInfoRegistry& registry, void* object, const char* className);

} // namespace hkpCollideFinishHooks
