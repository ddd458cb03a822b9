#pragma once
// Static track collision in the physics world: one fixed SDK body per static collision instance
// of the track, added to and removed from the world as track sections load and unload.
#include "game/core/math/bMatrix.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/scgTypes.h"
#include "physics/base/object/hkReferencedObject.h"

#include <vector>

class hkpRigidBody;
class hkpShape;

// What the world simulation hands over for one static collision instance: the instance itself
// (only compared), its placement (rows right, up, forward, position), its collision record and
// its track section.
struct WorldCollisionPlacement {
    const void* object = nullptr;
    bMatrix4 transform{};
    const CARP_RudarCollisionShape* record = nullptr;
    int section = -1;
    // The collision pack the instance came from: its track section and the load number the
    // registry gave it (0 for a body that belongs to no pack). A ground face kept from this body
    // is dropped once that pack is no longer loaded.
    uint32_t packSection = 0;
    uint64_t packSerial = 0;
};

class hkSKDWorldFixedBody final : public hkReferencedObject, public ICollidableOwner {
public:
    // Filter words of the static world: layer 6, system field 0 for ground, 1 for barriers.
    static constexpr uint32_t kGroundFilterInfo = 6;
    static constexpr uint32_t kBarrierFilterInfo = 6 | (1u << 6);

    hkSKDWorldFixedBody(const WorldCollisionPlacement& placement, const hkpShape* shape);
    // Takes its body out of the world when it is in one, then releases it.
    ~hkSKDWorldFixedBody() override;

    // Entry n of the record's surface table (0 past its end).
    uint32_t GetSurface(uint32_t shapeKey) const override;
    void* GetPart() override { return this; }
    int GetOwnerKind() const override { return kWorld; }

    hkpRigidBody* GetBody() const { return fBody; }
    const WorldCollisionPlacement& GetPlacement() const { return fPlacement; }
    bool InWorld() const;

private:
    hkpRigidBody* fBody = nullptr;
    WorldCollisionPlacement fPlacement;
};

// A fixed body for the placement; added to the world at once when asked. Null when the body
// cannot be made.
hkSKDWorldFixedBody* CreateWorldFixedBody(const WorldCollisionPlacement& placement, const hkpShape* shape, bool addNow);
// For each static collision instance as the world's collision packs load: a record whose shape is
// a MOPP or a triangle collection with children gets a fixed body in the global array, added at
// once when its section is loaded. Returns the body, or null when none was made.
hkSKDWorldFixedBody* AddWorldCollisionInstance(const WorldCollisionPlacement& placement, bool sectionLoaded);
// The bodies made for loaded sections while no physics world existed enter the world once it
// exists (the physics world's creation calls it).
void AddFixedBodiesAwaitingWorld();
// Adds every body of the section that is in no world.
void AddFixedBodiesOfSection(int section);
// The same for a sorted list of sections, walked together with the bodies sorted by section.
void AddFixedBodiesOfSections(const std::vector<int>& sortedSections);
// Removes every body of the section that is in a world.
void RemoveFixedBodiesOfSection(int section);
// Drops the first body made for the object (the others keep their order), out of the world first.
void DestroyFixedBodyOfObject(const void* object);
// The global array, in the order the bodies were made.
const std::vector<hkSKDWorldFixedBody*>& GetWorldFixedBodies();
// Tests: releases every fixed body.
void ResetWorldFixedBodiesForTest();
