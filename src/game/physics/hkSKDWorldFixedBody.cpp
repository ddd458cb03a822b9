/*
 * Keeps the static world collision as fixed rigid bodies, one for each accepted placement, and
 * moves them in and out of the physics world by section. AddWorldCollisionInstance makes and
 * registers a body; it enters the world at once if its section is loaded and a world exists, waits
 * in a second list if only the world is lacking, and otherwise stays outside until its section is
 * added. The first list holds the reference to each body it registers, and the waiting list only
 * borrows from it.
 */
#include "game/physics/hkSKDWorldFixedBody.h"

#include "game/physics/hkSKDPhysicsWorld.h"
#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeType.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

#include <algorithm>

namespace {

std::vector<hkSKDWorldFixedBody*> gFixedBodies;
// Bodies of loaded sections made while no physics world existed (packs loaded with a bundle at
// boot): they enter the world when it is made.
std::vector<hkSKDWorldFixedBody*> gAwaitingWorld;

// Does nothing without a world or for a body already in one, so the callers can ask for the same
// section again without adding a body twice.
void AddIfOutside(hkSKDWorldFixedBody* body)
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    if (world != nullptr && !body->InWorld())
        world->AddEntity(body->GetBody());
}

// Placements without an object count as section -1, whatever section number they carry.
int SectionOf(const hkSKDWorldFixedBody* body)
{
    return body->GetPlacement().object != nullptr ? body->GetPlacement().section : -1;
}

} // namespace

hkSKDWorldFixedBody::hkSKDWorldFixedBody(const WorldCollisionPlacement& placement, const hkpShape* shape)
    : fPlacement(placement)
{
    const bMatrix4& m = placement.transform;
    hkRotation rotation;
    // The first three rows of the placement matrix become the columns of the rotation and the
    // fourth gives the position. The w parts are not read.
    rotation.setCols(hkVector4(m.v0.x, m.v0.y, m.v0.z), hkVector4(m.v1.x, m.v1.y, m.v1.z),
                     hkVector4(m.v2.x, m.v2.y, m.v2.z));
    hkpRigidBodyCinfo info;
    const bool ground = placement.record != nullptr && placement.record->shapeType == 1;
    info.m_collisionFilterInfo = ground ? kGroundFilterInfo : kBarrierFilterInfo;
    info.m_shape = shape;
    info.m_position = hkVector4(m.v3.x, m.v3.y, m.v3.z);
    info.m_rotation.set(rotation);
    info.m_linearVelocity = hkVector4(0, 0, 0);
    info.m_angularVelocity = hkVector4(0, 0, 0);
    info.m_mass = 1.0f;
    info.m_motionType = hkpMotion::MOTION_FIXED;
    // The same number as kFixed in the quality table that hkSKDPhysicsWorld fills, so ordinary
    // bodies meet these at the time-of-impact level.
    info.m_qualityType = 1; // the fixed class
    fBody = hkCreateObject<hkpRigidBody>(info);
    // The cast to ICollidableOwner comes before the cast to an integer because readers turn the
    // number straight back into that type. With several base classes, the address of the whole
    // object could differ.
    if (fBody != nullptr)
        fBody->m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(this)));
}

hkSKDWorldFixedBody::~hkSKDWorldFixedBody()
{
    if (fBody == nullptr)
        return;
    // The body may never have entered a world, or may have left it already, so its own world
    // pointer decides whether there is anything to remove.
    if (hkpWorld* world = fBody->getWorld())
        world->removeEntity(fBody);
    fBody->removeReference();
}

bool hkSKDWorldFixedBody::InWorld() const { return fBody != nullptr && fBody->getWorld() != nullptr; }

uint32_t hkSKDWorldFixedBody::GetSurface(uint32_t shapeKey) const
{
    const CARP_RudarCollisionShape* record = fPlacement.record;
    // For a table of 5 entries, keys 0 to 4 are looked up and 5 or more gives 0, the same answer
    // as for a missing record or table.
    if (record == nullptr || record->arrSurfaceLookup.data == nullptr || shapeKey >= uint32_t(record->arrSurfaceLookup.size))
        return 0;
    return record->arrSurfaceLookup.data[shapeKey];
}

// The caller receives the reference from the creation. A wrapper whose SDK body could not be made
// is released here, so a non-null result has a body.
hkSKDWorldFixedBody* CreateWorldFixedBody(const WorldCollisionPlacement& placement, const hkpShape* shape, bool addNow)
{
    hkSKDWorldFixedBody* body = hkCreateObject<hkSKDWorldFixedBody>(placement, shape);
    if (body == nullptr)
        return nullptr;
    if (body->GetBody() == nullptr) {
        body->removeReference();
        return nullptr;
    }
    if (addNow)
        AddIfOutside(body);
    return body;
}

hkSKDWorldFixedBody* AddWorldCollisionInstance(const WorldCollisionPlacement& placement, bool sectionLoaded)
{
    const CARP_RudarCollisionShape* record = placement.record;
    const hkpShape* shape = record != nullptr ? record->pShape : nullptr;
    if (shape == nullptr)
        return nullptr;
    // A MOPP shape is taken by its type alone, a triangle collection only if it has at least one
    // child. Other shape types get no body, and the caller receives null.
    bool wanted = shape->getType() == HK_SHAPE_MOPP;
    if (shape->getType() == HK_SHAPE_TRIANGLE_COLLECTION) {
        const hkpShapeContainer* children = shape->getContainer();
        wanted = children != nullptr && children->getNumChildShapes() > 0;
    }
    if (!wanted)
        return nullptr;
    hkSKDWorldFixedBody* body = CreateWorldFixedBody(placement, shape, false);
    if (body == nullptr)
        return nullptr;
    // The registry takes over the creation reference, so the returned pointer is borrowed and ends
    // with DestroyFixedBodyOfObject or the test reset.
    gFixedBodies.push_back(body);
    if (sectionLoaded && GetPhysicsWorld() == nullptr)
        gAwaitingWorld.push_back(body);
    else if (sectionLoaded)
        AddIfOutside(body);
    return body;
}

void AddFixedBodiesOfSection(int section)
{
    for (hkSKDWorldFixedBody* body : gFixedBodies)
        if (SectionOf(body) == section)
            AddIfOutside(body);
}

void AddFixedBodiesOfSections(const std::vector<int>& sortedSections)
{
    // A copy is sorted, so the registry keeps its creation order. The stable sort also keeps that
    // order among bodies of one section.
    std::vector<hkSKDWorldFixedBody*> bodies = gFixedBodies;
    std::stable_sort(bodies.begin(), bodies.end(),
                     [](const hkSKDWorldFixedBody* a, const hkSKDWorldFixedBody* b) { return SectionOf(a) < SectionOf(b); });
    // Walks both sorted lists once. With sections 3 and 7 and bodies in -1, 3, 3, 5 and 9, the
    // body in -1 is passed over, both in 3 are added, 5 moves the section on to 7 without a match,
    // and 9 runs off the end and stops the loop. A match does not move the section on, so its
    // other bodies match too. An unsorted list would miss sections.
    auto section = sortedSections.begin();
    for (hkSKDWorldFixedBody* body : bodies) {
        const int s = SectionOf(body);
        while (section != sortedSections.end() && *section < s)
            ++section;
        if (section == sortedSections.end())
            break;
        if (*section == s)
            AddIfOutside(body);
    }
}

// The bodies leave the world but stay registered, so adding the section again brings the same ones
// back.
void RemoveFixedBodiesOfSection(int section)
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    for (hkSKDWorldFixedBody* body : gFixedBodies)
        if (SectionOf(body) == section && body->InWorld() && world != nullptr)
            world->RemoveEntity(body->GetBody());
}

void DestroyFixedBodyOfObject(const void* object)
{
    if (object == nullptr)
        return;
    auto at = std::find_if(gFixedBodies.begin(), gFixedBodies.end(),
                           [&](const hkSKDWorldFixedBody* b) { return b->GetPlacement().object == object; });
    if (at == gFixedBodies.end())
        return;
    hkSKDWorldFixedBody* body = *at;
    gFixedBodies.erase(at);
    // The waiting list holds no reference, so the body must leave it before the release below, or
    // the pointer would dangle when the world is made.
    gAwaitingWorld.erase(std::remove(gAwaitingWorld.begin(), gAwaitingWorld.end(), body), gAwaitingWorld.end());
    // Removed explicitly because the release ends the body only if no one else holds a reference;
    // otherwise it would stay in the world.
    if (body->InWorld())
        body->GetBody()->getWorld()->removeEntity(body->GetBody());
    body->removeReference();
}

void AddFixedBodiesAwaitingWorld()
{
    if (GetPhysicsWorld() == nullptr)
        return;
    // The list is emptied before any body is added, so each waiting body is handed on once.
    const std::vector<hkSKDWorldFixedBody*> waiting = std::move(gAwaitingWorld);
    gAwaitingWorld.clear();
    for (hkSKDWorldFixedBody* body : waiting)
        AddIfOutside(body);
}

const std::vector<hkSKDWorldFixedBody*>& GetWorldFixedBodies() { return gFixedBodies; }

void ResetWorldFixedBodiesForTest()
{
    // The destructor takes a body out of its world when the last reference goes, so nothing is
    // removed by hand here.
    for (hkSKDWorldFixedBody* body : gFixedBodies)
        body->removeReference();
    gFixedBodies.clear();
    gAwaitingWorld.clear();
}
