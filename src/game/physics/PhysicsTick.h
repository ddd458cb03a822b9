#pragma once
// The physics task of one simulation tick and the objects it walks: the simple bodies, the
// rigid-body systems and the drafters, each kept in a global list in the order they joined.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

class ISimable;
struct DraftZone;

// A simple rigid body (props and the like) as the simple-body pass sees it.
class ISimpleBody {
public:
    virtual ~ISimpleBody() = default;
    virtual void PreUpdate(float dt) = 0;
    virtual bool TestsSystems() const = 0;
    virtual bool TestsSimpleBodies() const = 0;
    // The body's own tests: against the rigid-body systems, and against one later simple body.
    virtual void TestSystems(float dt) = 0;
    virtual void TestSimpleBody(ISimpleBody& other, float dt) = 0;
};

// A rigid-body system's passes around the world's step.
class IRigidBodySystemStep {
public:
    virtual ~IRigidBodySystemStep() = default;
    virtual void PreStep(float dt) = 0;
    virtual void PostStep(float dt) = 0;
};

// A vehicle that drafts behind others.
class IDrafter {
public:
    virtual ~IDrafter() = default;
    // Clears this tick's drafting state.
    virtual void UpdateZone() = 0;
    // The drafter's vehicle, or null.
    virtual ISimable* GetSimable() = 0;
    virtual void UpdateRecord(HSIMABLE source, float dt) = 0;
    // Combines this tick's drafting.
    virtual void ComputeDraftAmount(float dt) = 0;
    // The draft amount (0..1) and whether it is above 0.
    virtual float GetDraftAmount() const { return 0.0f; }
    virtual bool IsDrafting() const { return GetDraftAmount() > 0.0f; }
    // Of the record for that car: the time in its draft and the share of the amount; 0 for none.
    virtual float GetDraftTime(HSIMABLE other) const
    {
        (void)other;
        return 0.0f;
    }
    virtual float GetDraftContribution(HSIMABLE other) const
    {
        (void)other;
        return 0.0f;
    }
    // The zone behind this car in which others draft; null for none.
    virtual const DraftZone* GetZone() const { return nullptr; }
    // The pull toward the best car ahead; zero when none.
    virtual void ComputeDraftForce(bVector3* out) { *out = bVector3{0.0f, 0.0f, 0.0f}; }
};
// The drafter list holds at most this many; a drafter beyond them is refused.
constexpr int kMaxDrafters = 30;

// Joining and leaving the lists (leaving a list one is not in changes nothing). One that leaves
// during a pass is not called again in that pass; one that joins waits for the next pass.
void AddSimpleBody(ISimpleBody* body);
void RemoveSimpleBody(ISimpleBody* body);
void AddRigidBodySystem(IRigidBodySystemStep* system);
void RemoveRigidBodySystem(IRigidBodySystemStep* system);
bool AddDrafter(IDrafter* drafter);
void RemoveDrafter(IDrafter* drafter);
// The drafter whose vehicle has this handle, or null.
IDrafter* FindDrafter(HSIMABLE vehicle);
// Inside the drafting pass's UpdateRecord calls: a number for this pass and drafter list (never
// 0; a drafter joining or leaving gives a new one) and the list slot of the source drafter whose
// vehicle the call is about. Outside them the number is 0. What the pass does not change of a
// source (its zone, its speed, whether it is active) can so be looked up once per pass and slot.
struct DraftingPassSource {
    uint32_t pass = 0;
    int slot = -1;
};
DraftingPassSource GetDraftingPassSource();
int CountSimpleBodies();

// The simple-body pass: every body's pre-update, the tick's contact table cleared, then each body
// tested against the rigid-body systems and against every later body that also tests simple
// bodies (each unordered pair once, the earlier body first).
void RunSimpleBodyPass(float dt);
// The drafting pass: every drafter's zone cleared, then each drafter updated from every other
// drafter's vehicle and its draft amount combined.
void RunDraftingPass(float dt);

// The tick's physics work after the simulation system's focus refresh: the simple-body pass, the
// world's time step, the executor's preparation, the rigid-body systems' pre-step, one step of the
// world, their post-step and the drafting pass. Nothing steps before the world exists.
void RunPhysicsTask(float dt);

// The simple-body contact table: for each of the 96 simple-body slots, one bit per collision-body
// slot (188). Cleared at the start of each tick's tests.
constexpr int kSimpleBodySlots = 96;
constexpr int kCollisionBodySlots = 188;
bool GetSimpleBodyContact(int simpleSlot, int bodySlot);
// Slots outside the table are ignored.
void SetSimpleBodyContact(int simpleSlot, int bodySlot);
// A simple-body slot's row (six 32-bit words), or null for a slot outside the table.
const uint32_t* GetSimpleBodyContactRow(int simpleSlot);
// Clears one row (a body takes or leaves the slot); slots outside the table are ignored.
void ClearSimpleBodyContactRow(int simpleSlot);

// Called once per physics tick before the rigid-body systems' pre-steps (the contact listener's
// per-step bookkeeping); null for none.
void SetRigidBodyPreStepHook(void (*hook)());

// Steps taken by the physics world since start-up (for the run's report).
uint32_t GetPhysicsStepCount();
// The value of the "MiSimpleBodyCount" counter at the last simple-body pass.
int GetSimpleBodyCountCounter();
// The value of the "MiRigidBodyCount" counter: the live rigid-body systems after the last
// post-step pass.
int GetRigidBodyCountCounter();

// Tests: empties the lists and the counters.
void ResetPhysicsTickForTest();
