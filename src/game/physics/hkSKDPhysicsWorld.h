#pragma once
// The game's one physics world ("SKD"): the physics SDK's memory start-up, the world made with
// the game's settings, the single-threaded step executor that applies the deferred body changes
// between the world's stages, and the thin wrapper through which every SDK object enters and
// leaves the world.
#include "physics/agents/toi/hkpToiResourceMgr.h"
#include "physics/dynamics/world/hkpBroadPhaseBorder.h"
#include "physics/dynamics/world/hkpSimulation.h"
#include "physics/dynamics/world/hkpWorldListeners.h"

#include <cstdint>
#include <vector>

struct bVector3;
class hkpWorld;
class hkpEntity;
class hkpConstraintInstance;
class hkpPhantom;
class hkSKDCollidableManager;
class hkpCollisionDispatcher;
class hkpVisualDebuggerSession;
class ICollidableOwner;

// The stepper of the physics world.
class hkSKDExecutor {
public:
    virtual ~hkSKDExecutor() = default;
    virtual bool Initialize() = 0;
    // Applies every queued body change (see hkSKDCollisionModifier.h).
    virtual void ApplyCollisionModifiers() = 0;
    virtual void BindWorld(hkpWorld* world) = 0;
    virtual void PrepareStep(float timeStep) = 0;
    virtual hkpStepResult Step(float timeStep) = 0;
};

// Steps the world from the calling thread: one integrate, one collide and one advance-time stage.
// The queued body changes are applied after the collide stage (as the world's post-collide
// listener) and after each time-of-impact event (through its time-of-impact resource manager).
class hkSKDExecutorST final : public hkSKDExecutor, public hkpWorldPostCollideListener {
public:
    hkSKDExecutorST() = default;
    ~hkSKDExecutorST() override;

    void postCollideCallback(hkpWorld* world, const hkpStepTimes& stepInfo) override;
    bool Initialize() override { return true; }
    void ApplyCollisionModifiers() override;
    // Stores the world, installs a new hkSKDToiResourceMgr in its (continuous) simulation and
    // registers as its post-collide listener.
    void BindWorld(hkpWorld* world) override;
    void PrepareStep(float) override {}
    hkpStepResult Step(float timeStep) override;

    hkpWorld* GetWorld() const { return fWorld; }

private:
    hkpWorld* fWorld = nullptr;
};

// The SDK's default time-of-impact budget (128 KiB of scratch per event); when an event's
// resources are released the executor applies the changes queued while it was solved.
class hkSKDToiResourceMgr final : public hkpDefaultToiResourceMgr {
public:
    explicit hkSKDToiResourceMgr(hkSKDExecutor* executor) : fExecutor(executor) {}
    void releaseToiResources(const hkpToiEvent& event, const hkpToiEvent* otherEvents, int numOtherEvents,
                             ToiSolverResources& resources) override;

private:
    hkSKDExecutor* fExecutor;
};

// The border of six plates along the faces of the world box, made with behaviour 0, whose
// reaction to a body reaching it is nothing: the body is neither fixed, removed nor reported.
class hkSKDBroadPhaseBorder final : public hkpBroadPhaseBorder {
public:
    explicit hkSKDBroadPhaseBorder(hkpWorld* world) : hkpBroadPhaseBorder(world, 0) {}
    void onEntityAtBorder(hkpEntity*) override {}
};

class hkSKDPhysicsWorld {
public:
    static constexpr float kLargestFloat = 3.4028235e38f;

    // Makes the SDK world with the game's settings (the filter may be null).
    hkSKDPhysicsWorld(const char* name, hkSKDCollidableManager* filter, float timeStep);
    // Drops its references to the SDK world and the border.
    virtual ~hkSKDPhysicsWorld();
    hkSKDPhysicsWorld(const hkSKDPhysicsWorld&) = delete;
    hkSKDPhysicsWorld& operator=(const hkSKDPhysicsWorld&) = delete;

    // Time step dt; the inverse is 1/dt, or the largest float for 0.
    void SetTimeStep(float dt);
    float GetTimeStep() const { return fTimeStep; }
    float GetInverseTimeStep() const { return fInverseTimeStep; }
    // The executor's step with the world's time step; then the visual debugger's step when
    // NIGHTRUN_VISUAL_DEBUGGER_PORT named a port at the world's making (it serves loopback).
    hkpStepResult Step();

    // True when done now; false when the SDK world is locked and does it when it unlocks.
    bool AddEntity(hkpEntity* entity);
    bool RemoveEntity(hkpEntity* entity);
    bool AddConstraint(hkpConstraintInstance* constraint);
    bool RemoveConstraint(hkpConstraintInstance* constraint);
    bool AddPhantom(hkpPhantom* phantom);
    bool RemovePhantom(hkpPhantom* phantom);
    // Appends, in the broadphase's order, the owner of each collidable whose box overlaps the
    // given one (collidables without an owner are left out).
    void QueryAabb(const bVector3& minimum, const bVector3& maximum, std::vector<ICollidableOwner*>& owners) const;

    const char* GetName() const { return fName; }
    hkpWorld* GetWorld() const { return fWorld; }
    hkSKDBroadPhaseBorder* GetBorder() const { return fBorder; }
    hkSKDCollidableManager* GetFilter() const { return fFilter; }

private:
    const char* fName;
    hkpWorld* fWorld = nullptr;
    hkSKDBroadPhaseBorder* fBorder = nullptr;
    hkSKDCollidableManager* fFilter;
    float fTimeStep = 0.0f;
    float fInverseTimeStep = kLargestFloat;
    hkpVisualDebuggerSession* fDebugger = nullptr;
};

// Once, at start-up: the physics memory, the SDK base system, the executor and the modifier lock;
// the SDK's messages the game does not want are switched off. True (also when already done).
bool InitPhysicsSystem();
// Once, when the world simulation is first made: the filter, the world "SKD" (1/60 s), bound to
// the executor. True; a second call keeps the world there is.
bool CreatePhysicsWorld();
// The current world; null before CreatePhysicsWorld.
hkSKDPhysicsWorld* GetPhysicsWorld();
// The executor made by InitPhysicsSystem (null before).
hkSKDExecutor* GetPhysicsExecutor();
// The dispatcher's first collision quality level with continuous (time-of-impact) handling; 1 when
// it has none.
uint8_t FirstTimeOfImpactLevel(const hkpCollisionDispatcher& dispatcher);
// The SDK message ids switched off at start-up, in order.
extern const uint32_t kSilencedPhysicsMessages[8];

// Tests: deletes the world and the filter so that the next CreatePhysicsWorld makes new ones.
void ResetPhysicsWorldForTest();
