#pragma once
// The game object behind a collidable the game puts into the physics world: the user-data word
// of the collidable's SDK world object points at it.
#include <cstdint>

class IRigidBody;

class ICollidableOwner {
public:
    // Owner kinds: a simulated rigid-body object, the static world, a trigger volume.
    enum Kind : int { kRigidBody = 0, kWorld = 1, kTrigger = 2 };

    virtual ~ICollidableOwner() = default;
    // The surface value of a shape key.
    virtual uint32_t GetSurface(uint32_t shapeKey) const = 0;
    // The owning object.
    virtual void* GetPart() = 0;
    virtual int GetOwnerKind() const = 0;
    // The rigid body of a body owner (kind 0) as the world's trigger pass tests it; null otherwise.
    virtual IRigidBody* GetOwnerBody() { return nullptr; }
};
