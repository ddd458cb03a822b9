#pragma once
// How the program's trigger pass finds the objects behind the bodies near its triggers: a body
// collidable's owner gives its rigid body, whose simulated object's handle is the object key; a
// key names its object in the simulation's handle table. Every body is tested against every
// trigger's object mask (bodies carry no mask of their own).
#include "game/world/public/WTrigger.h"

namespace WTriggerLookups {
bool ByOwner(ICollidableOwner* owner, WTriggerObject* out);
bool ByKey(uint32_t key, WTriggerObject* out);
// Installs both into the trigger set.
void Install();
} // namespace WTriggerLookups
