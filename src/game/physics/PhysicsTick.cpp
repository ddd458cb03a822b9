#include "game/physics/PhysicsTick.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/physics/hkSKDPhysicsWorld.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<ISimpleBody*> gSimpleBodies;
std::vector<IRigidBodySystemStep*> gRigidBodySystems;
std::vector<IDrafter*> gDrafters;

constexpr int kContactWords = (kCollisionBodySlots + 31) / 32;
uint32_t gSimpleBodyContacts[kSimpleBodySlots][kContactWords];

uint32_t gStepCount = 0;
int gSimpleBodyCounter = 0;

template <class T>
void AddTo(std::vector<T*>& list, T* item)
{
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <class T>
void RemoveFrom(std::vector<T*>& list, T* item)
{
    auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end())
        list.erase(at);
}

} // namespace

void AddSimpleBody(ISimpleBody* body) { AddTo(gSimpleBodies, body); }
void RemoveSimpleBody(ISimpleBody* body) { RemoveFrom(gSimpleBodies, body); }
void AddRigidBodySystem(IRigidBodySystemStep* system) { AddTo(gRigidBodySystems, system); }
void RemoveRigidBodySystem(IRigidBodySystemStep* system) { RemoveFrom(gRigidBodySystems, system); }
void AddDrafter(IDrafter* drafter) { AddTo(gDrafters, drafter); }
void RemoveDrafter(IDrafter* drafter) { RemoveFrom(gDrafters, drafter); }
int CountSimpleBodies() { return int(gSimpleBodies.size()); }

bool GetSimpleBodyContact(int simpleSlot, int bodySlot)
{
    if (simpleSlot < 0 || simpleSlot >= kSimpleBodySlots || bodySlot < 0 || bodySlot >= kCollisionBodySlots)
        return false;
    return (gSimpleBodyContacts[simpleSlot][bodySlot >> 5] >> (bodySlot & 31)) & 1u;
}

void SetSimpleBodyContact(int simpleSlot, int bodySlot)
{
    if (simpleSlot < 0 || simpleSlot >= kSimpleBodySlots || bodySlot < 0 || bodySlot >= kCollisionBodySlots)
        return;
    gSimpleBodyContacts[simpleSlot][bodySlot >> 5] |= 1u << (bodySlot & 31);
}

void RunSimpleBodyPass(float dt)
{
    gSimpleBodyCounter = int(gSimpleBodies.size());
    // A body's callbacks may make a body join or leave the list: walk a copy.
    const std::vector<ISimpleBody*> bodies = gSimpleBodies;
    for (ISimpleBody* body : bodies)
        body->PreUpdate(dt);
    std::memset(gSimpleBodyContacts, 0, sizeof(gSimpleBodyContacts));
    for (size_t a = 0; a < bodies.size(); ++a) {
        ISimpleBody* first = bodies[a];
        if (first->TestsSystems())
            first->TestSystems(dt);
        if (!first->TestsSimpleBodies())
            continue;
        for (size_t b = a + 1; b < bodies.size(); ++b)
            if (bodies[b]->TestsSimpleBodies())
                first->TestSimpleBody(*bodies[b], dt);
    }
}

void RunDraftingPass(float dt)
{
    const std::vector<IDrafter*> drafters = gDrafters;
    for (IDrafter* drafter : drafters)
        if (drafter != nullptr)
            drafter->UpdateZone();
    for (IDrafter* drafter : drafters) {
        if (drafter == nullptr)
            continue;
        for (IDrafter* source : drafters) {
            if (source == nullptr || source == drafter)
                continue;
            if (ISimable* vehicle = source->GetSimable())
                drafter->UpdateRecord(vehicle->GetHandle(), dt);
        }
        drafter->ComputeDraftAmount(dt);
    }
}

void RunPhysicsTask(float dt)
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr)
        return;
    RunSimpleBodyPass(dt);
    world->SetTimeStep(dt);
    if (hkSKDExecutor* executor = GetPhysicsExecutor())
        executor->PrepareStep(dt);
    const std::vector<IRigidBodySystemStep*> systems = gRigidBodySystems;
    for (IRigidBodySystemStep* system : systems)
        system->PreStep(dt);
    world->Step();
    ++gStepCount;
    for (IRigidBodySystemStep* system : systems)
        system->PostStep(dt);
    RunDraftingPass(dt);
}

uint32_t GetPhysicsStepCount() { return gStepCount; }

int GetSimpleBodyCountCounter() { return gSimpleBodyCounter; }

void ResetPhysicsTickForTest()
{
    gSimpleBodies.clear();
    gRigidBodySystems.clear();
    gDrafters.clear();
    std::memset(gSimpleBodyContacts, 0, sizeof(gSimpleBodyContacts));
    gStepCount = 0;
    gSimpleBodyCounter = 0;
}
