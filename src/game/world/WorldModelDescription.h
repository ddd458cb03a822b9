#pragma once
// The world's model descriptions: what a model that can become a loose object in the world (a
// smacked prop, a piece that came off a car) is made of. A description is the model's collection
// of the attribute class "smackable", named by the collision key the model's collision data
// gives; the pieces' lifetime and event sequence, and the prop a piece becomes, read it.
#include <cstdint>

namespace Attrib {
class Collection;
}

// The description of `collisionKey`, or null when the world has none (also for the null key).
Attrib::Collection* FindWorldModelDescription(uint32_t collisionKey);
