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

// The walks' snapshots of the lists. Each keeps its capacity from tick to tick, so a steady tick
// copies its lists without touching the heap; an object that leaves its list during a walk is
// blanked in the snapshot too, so the walk never calls it again.
std::vector<ISimpleBody*> gSimpleBodyWalk;
std::vector<IRigidBodySystemStep*> gRigidBodySystemWalk;
std::vector<IDrafter*> gDrafterWalk;
// The drafters by their vehicles' handles, refreshed at the start of every drafting pass and
// whenever a drafter joins or leaves, so that looking one up costs no calls into the drafters.
struct DrafterEntry {
    HSIMABLE handle;
    IDrafter* drafter;
};
std::vector<DrafterEntry> gDrafterIndex;
bool gDrafterIndexStale = true;
// Whether no two entries share a handle: then the one entry that matches may be looked for from
// anywhere. The drafting pass asks for the drafters in list order, so a look-up starts just after
// the entry the last one found.
bool gDrafterHandlesUnique = false;
size_t gDrafterCursor = 0;
// The pass and list the record updates belong to, and, while one runs, its number again and the
// slot of its source (kept apart, each read as it was written).
uint32_t gDraftingPassNumber = 0;
uint32_t gSourcePass = 0;
int gSourceSlot = -1;

void NextDraftingPassNumber()
{
    ++gDraftingPassNumber;
    if (gDraftingPassNumber == 0)
        gDraftingPassNumber = 1;
    if (gSourcePass != 0)
        gSourcePass = gDraftingPassNumber;
}

void RefreshDrafterIndex()
{
    gDrafterIndex.clear();
    for (IDrafter* d : gDrafters) {
        ISimable* simable = d->GetSimable();
        if (simable != nullptr)
            gDrafterIndex.push_back(DrafterEntry{simable->GetHandle(), d});
    }
    gDrafterHandlesUnique = true;
    for (size_t a = 0; a < gDrafterIndex.size() && gDrafterHandlesUnique; ++a)
        for (size_t b = a + 1; b < gDrafterIndex.size(); ++b)
            if (gDrafterIndex[a].handle == gDrafterIndex[b].handle) {
                gDrafterHandlesUnique = false;
                break;
            }
    gDrafterCursor = 0;
    gDrafterIndexStale = false;
}

uint32_t gStepCount = 0;
void (*gRigidBodyPreStepHook)() = nullptr;
int gSimpleBodyCounter = 0;
int gRigidBodyCounter = 0;

template <class T>
void AddTo(std::vector<T*>& list, T* item)
{
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <class T>
void RemoveFrom(std::vector<T*>& list, std::vector<T*>& walk, T* item)
{
    auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end())
        list.erase(at);
    std::replace(walk.begin(), walk.end(), item, static_cast<T*>(nullptr));
}

template <class T>
const std::vector<T*>& Snapshot(const std::vector<T*>& list, std::vector<T*>& walk)
{
    walk.assign(list.begin(), list.end());
    return walk;
}

} // namespace

void AddSimpleBody(ISimpleBody* body) { AddTo(gSimpleBodies, body); }
void RemoveSimpleBody(ISimpleBody* body) { RemoveFrom(gSimpleBodies, gSimpleBodyWalk, body); }
void AddRigidBodySystem(IRigidBodySystemStep* system) { AddTo(gRigidBodySystems, system); }
void RemoveRigidBodySystem(IRigidBodySystemStep* system)
{
    RemoveFrom(gRigidBodySystems, gRigidBodySystemWalk, system);
}
bool AddDrafter(IDrafter* drafter)
{
    if (drafter == nullptr || std::find(gDrafters.begin(), gDrafters.end(), drafter) != gDrafters.end())
        return false;
    if (int(gDrafters.size()) >= kMaxDrafters)
        return false;
    gDrafters.push_back(drafter);
    gDrafterIndexStale = true;
    NextDraftingPassNumber();
    return true;
}

IDrafter* FindDrafter(HSIMABLE vehicle)
{
    if (vehicle == 0)
        return nullptr;
    if (gDrafterIndexStale)
        RefreshDrafterIndex();
    const size_t n = gDrafterIndex.size();
    // With shared handles the first entry that matches is the answer.
    const size_t start = gDrafterHandlesUnique && gDrafterCursor < n ? gDrafterCursor : 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t at = start + k < n ? start + k : start + k - n;
        if (gDrafterIndex[at].handle == vehicle) {
            gDrafterCursor = at + 1;
            return gDrafterIndex[at].drafter;
        }
    }
    return nullptr;
}
void RemoveDrafter(IDrafter* drafter)
{
    RemoveFrom(gDrafters, gDrafterWalk, drafter);
    gDrafterIndexStale = true;
    NextDraftingPassNumber();
}

DraftingPassSource GetDraftingPassSource()
{
    DraftingPassSource s;
    s.pass = gSourcePass;
    s.slot = gSourceSlot;
    return s;
}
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

const uint32_t* GetSimpleBodyContactRow(int simpleSlot)
{
    if (simpleSlot < 0 || simpleSlot >= kSimpleBodySlots)
        return nullptr;
    return gSimpleBodyContacts[simpleSlot];
}

void ClearSimpleBodyContactRow(int simpleSlot)
{
    if (simpleSlot >= 0 && simpleSlot < kSimpleBodySlots)
        std::memset(gSimpleBodyContacts[simpleSlot], 0, sizeof(gSimpleBodyContacts[simpleSlot]));
}

void RunSimpleBodyPass(float dt)
{
    gSimpleBodyCounter = int(gSimpleBodies.size());
    // A body's callbacks may make a body join or leave the list: walk a snapshot (one that left
    // is blanked in it).
    const std::vector<ISimpleBody*>& bodies = Snapshot(gSimpleBodies, gSimpleBodyWalk);
    for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i] != nullptr)
            bodies[i]->PreUpdate(dt);
    std::memset(gSimpleBodyContacts, 0, sizeof(gSimpleBodyContacts));
    for (size_t a = 0; a < bodies.size(); ++a) {
        if (bodies[a] == nullptr)
            continue;
        if (bodies[a]->TestsSystems())
            bodies[a]->TestSystems(dt);
        if (bodies[a] == nullptr || !bodies[a]->TestsSimpleBodies())
            continue;
        for (size_t b = a + 1; b < bodies.size() && bodies[a] != nullptr; ++b)
            if (bodies[b] != nullptr && bodies[b]->TestsSimpleBodies())
                bodies[a]->TestSimpleBody(*bodies[b], dt);
    }
}

void RunDraftingPass(float dt)
{
    const std::vector<IDrafter*>& drafters = Snapshot(gDrafters, gDrafterWalk);
    RefreshDrafterIndex();
    for (size_t i = 0; i < drafters.size(); ++i)
        if (drafters[i] != nullptr)
            drafters[i]->UpdateZone();
    NextDraftingPassNumber();
    for (size_t i = 0; i < drafters.size(); ++i) {
        for (size_t j = 0; j < drafters.size() && drafters[i] != nullptr; ++j) {
            if (j == i || drafters[j] == nullptr)
                continue;
            if (ISimable* vehicle = drafters[j]->GetSimable()) {
                gSourcePass = gDraftingPassNumber;
                gSourceSlot = int(j);
                drafters[i]->UpdateRecord(vehicle->GetHandle(), dt);
                gSourcePass = 0;
                gSourceSlot = -1;
            }
        }
        if (drafters[i] != nullptr)
            drafters[i]->ComputeDraftAmount(dt);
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
    // The same systems take part in both passes; one destroyed on the way is skipped from then on.
    const std::vector<IRigidBodySystemStep*>& systems = Snapshot(gRigidBodySystems, gRigidBodySystemWalk);
    if (gRigidBodyPreStepHook != nullptr)
        gRigidBodyPreStepHook();
    for (size_t i = 0; i < systems.size(); ++i)
        if (systems[i] != nullptr)
            systems[i]->PreStep(dt);
    world->Step();
    ++gStepCount;
    for (size_t i = 0; i < systems.size(); ++i)
        if (systems[i] != nullptr)
            systems[i]->PostStep(dt);
    gRigidBodyCounter = int(gRigidBodySystems.size());
    RunDraftingPass(dt);
}

void SetRigidBodyPreStepHook(void (*hook)()) { gRigidBodyPreStepHook = hook; }

uint32_t GetPhysicsStepCount() { return gStepCount; }

int GetSimpleBodyCountCounter() { return gSimpleBodyCounter; }

int GetRigidBodyCountCounter() { return gRigidBodyCounter; }

void ResetPhysicsTickForTest()
{
    gSimpleBodies.clear();
    gRigidBodySystems.clear();
    gDrafters.clear();
    gSimpleBodyWalk.clear();
    gRigidBodySystemWalk.clear();
    gDrafterWalk.clear();
    gDrafterIndex.clear();
    gDrafterIndexStale = true;
    gSourcePass = 0;
    gSourceSlot = -1;
    NextDraftingPassNumber();
    std::memset(gSimpleBodyContacts, 0, sizeof(gSimpleBodyContacts));
    gStepCount = 0;
    gSimpleBodyCounter = 0;
    gRigidBodyCounter = 0;
}
