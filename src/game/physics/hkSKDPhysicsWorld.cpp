/*
 * Starts the physics SDK on the game's allocator, makes the world the game runs in and steps it.
 * CreatePhysicsWorld runs InitPhysicsSystem if that has not succeeded yet, then makes the filter
 * and the world, binds the executor and lets in the fixed bodies that were waiting. A step goes
 * from hkSKDPhysicsWorld::Step to the executor, whose collide stage and time-of-impact events call
 * back to apply the queued body changes. The executor, filter and current world are shared through
 * file-level pointers; the test reset clears the last two but keeps the executor, only unbinding
 * it.
 */
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/physics/hkSKDWorldFixedBody.h"

#include "game/core/math/bVector.h"
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/hkSKDCollidableManager.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkSystemMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkBaseSystem.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/entity/hkpWorldObject.h"
#include "physics/dynamics/world/hkpContinuousSimulation.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/debugger/hkpVisualDebuggerSession.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"

#include <new>

const uint32_t kSilencedPhysicsMessages[8] = {0x34df5494, 0x38f1276d, 0x2ff8c16f, 0xdbc34901,
                                              0xdbc34902, 0x28204ab9, 0xad67f4d3, 0xdafe5c0d};

namespace {

// The memory pool the physics SDK's raw allocations come from.
int gPhysicsMemoryPool = 14;

constexpr int kBlockServerSize = 0x80000;
constexpr int kMaxFreeBlocksPerRow = 16;
constexpr int kStackAreaSize = 0x60000;
constexpr float kTimeStep = 1.0f / 60.0f;

bool gSystemReady = false;
hkSKDExecutorST* gExecutor = nullptr;
// Holds the reference from its creation until ResetPhysicsWorldForTest drops it. The world wrapper
// keeps only a plain pointer to the same filter.
hkSKDCollidableManager* gFilter = nullptr;
hkSKDPhysicsWorld* gCurrentWorld = nullptr;
// The global list of worlds, in creation order (the game makes one).
std::vector<hkSKDPhysicsWorld*> gWorlds;

// Degenerate requests are mended before they reach bMalloc: a size of 0 or less becomes 1 byte,
// and an alignment of 0 or less becomes 16. The pool number is masked so that it cannot spill into
// the alignment bits of the same flag word.
void* PhysicsRawAllocate(int size, int alignment)
{
    const uint32_t flags = (uint32_t(gPhysicsMemoryPool) & bAllocFlags::kPoolMask) |
                           bAllocFlags::FromAlignment(uint32_t(alignment > 0 ? alignment : 16));
    return bMalloc(size_t(size > 0 ? size : 1), flags, 0);
}

void PhysicsRawFree(void* block) { bFree(block); }

// The SDK's messages that pass the disabled ids are formatted and dropped.
void DiscardReport(const char*, void*) {}

} // namespace

// ---- executor ----

hkSKDExecutorST::~hkSKDExecutorST()
{
    // The world keeps a plain pointer to its listener, so the executor has to unregister before it
    // goes. The bound world must still be alive here.
    if (fWorld != nullptr)
        fWorld->removeWorldPostCollideListener(this);
}

void hkSKDExecutorST::postCollideCallback(hkpWorld*, const hkpStepTimes&) { ApplyCollisionModifiers(); }

void hkSKDExecutorST::ApplyCollisionModifiers() { ApplyQueuedCollisionModifiers(); }

// Binding null only detaches the executor from its former world. The old listener is removed
// through the stored pointer, so a world has to be unbound before it is deleted.
void hkSKDExecutorST::BindWorld(hkpWorld* world)
{
    if (fWorld != nullptr && fWorld != world)
        fWorld->removeWorldPostCollideListener(this);
    fWorld = world;
    if (world == nullptr)
        return;
    // The cast below holds only for continuous simulations and the types ordered after them. The
    // multithreaded type that hkSKDPhysicsWorld asks for passes this test, so its worlds get the
    // resource manager.
    if (world->m_simulationType >= hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS) {
        auto* simulation = static_cast<hkpContinuousSimulation*>(world->getSimulation());
        hkSKDToiResourceMgr* manager = hkCreateObject<hkSKDToiResourceMgr>(this);
        simulation->setToiResourceMgr(manager); // releases the one that was there
        // Gives up the reference from the creation; the simulation's own reference keeps the
        // manager alive from here on.
        manager->removeReference();
    }
    world->addWorldPostCollideListener(this);
}

hkpStepResult hkSKDExecutorST::Step(float timeStep)
{
    // The order is fixed: bodies are integrated, then collided, and only then is time advanced,
    // which is where time-of-impact events are solved. A world must be bound, since fWorld is used
    // unchecked.
    fWorld->integrate(timeStep);
    fWorld->collide();
    return fWorld->advanceTime();
}

void hkSKDToiResourceMgr::releaseToiResources(const hkpToiEvent& event, const hkpToiEvent* otherEvents,
                                              int numOtherEvents, ToiSolverResources& resources)
{
    // The base class takes the event's scratch back first, so the queued changes run when the
    // event no longer uses it.
    hkpDefaultToiResourceMgr::releaseToiResources(event, otherEvents, numOtherEvents, resources);
    fExecutor->ApplyCollisionModifiers();
}

// ---- world ----

uint8_t FirstTimeOfImpactLevel(const hkpCollisionDispatcher& dispatcher)
{
    // The search goes upwards, so the lowest continuous level wins: if only levels 2 and 3 are
    // continuous, the result is 2.
    for (int level = 0; level < hkpCollisionDispatcher::HK_MAX_COLLISION_LEVELS; ++level)
        if (dispatcher.getCollisionQualityInfo(level)->m_useContinuousPhysics != 0)
            return uint8_t(level);
    return 1;
}

// If the SDK world cannot be made, the constructor returns early with the world, border and
// debugger pointers null. CreatePhysicsWorld checks GetWorld for this, and the destructor copes
// with it.
hkSKDPhysicsWorld::hkSKDPhysicsWorld(const char* name, hkSKDCollidableManager* filter, float timeStep)
    : fName(name), fFilter(filter)
{
    SetTimeStep(timeStep);
    hkpWorldCinfo info;
    info.setSolverType(hkpWorldCinfo::SOLVER_TYPE_4ITERS_MEDIUM);
    info.m_collisionTolerance = 0.05f;
    // The box spans 8600 by 1300 by 12300 units and is not centred on the origin. Bodies that
    // reach its faces are left alone, by the border behaviour set below and by
    // hkSKDBroadPhaseBorder.
    info.m_broadPhaseWorldAabb.m_min = hkVector4(-5000.0f, -200.0f, -7000.0f);
    info.m_broadPhaseWorldAabb.m_max = hkVector4(3600.0f, 1100.0f, 5300.0f);
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_contactPointGeneration = hkpWorldCinfo::CONTACT_POINT_REJECT_MANY;
    info.m_toiCollisionResponseRotateNormal = 0.0f;
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    // The SDK world applies no gravity of its own.
    info.m_gravity = hkVector4(0.0f, 0.0f, 0.0f);
    info.m_enableDeactivation = true;
    info.m_processActionsInSingleThread = true;
    // The filter goes in with the construction record: the new world holds nothing yet that an
    // update of the filter on the whole world would have to revisit.
    info.m_collisionFilter = filter;
    fWorld = hkCreateObject<hkpWorld>(info, int(hkpWorld::SDK_VERSION));
    if (fWorld == nullptr)
        return;

    // Ordinary bodies meet fixed, keyframed and other ordinary bodies at the first
    // time-of-impact level, so fast cars do not pass through walls or each other between steps.
    constexpr int kFixed = 1, kKeyframed = 2, kDefault = 3;
    hkpCollisionDispatcher* dispatcher = fWorld->m_collisionDispatcher;
    const uint8_t level = FirstTimeOfImpactLevel(*dispatcher);
    auto& table = dispatcher->m_collisionQualityTable;
    // The table is indexed by an ordered pair of quality types, so each mixed pair is written both
    // ways round. Pairs without an ordinary body, such as fixed with keyframed, keep the SDK's
    // level.
    table[kFixed][kDefault] = level;
    table[kKeyframed][kDefault] = level;
    table[kDefault][kFixed] = level;
    table[kDefault][kKeyframed] = level;
    table[kDefault][kDefault] = level;

    fBorder = hkCreateObject<hkSKDBroadPhaseBorder>(fWorld);
    hkpAgentRegisterUtil::registerAllAgents(fWorld->m_collisionDispatcher);
    fDebugger = hkpVisualDebuggerSession::startFromEnvironment(fWorld, "NIGHTRUN_VISUAL_DEBUGGER_PORT");
}

hkSKDPhysicsWorld::~hkSKDPhysicsWorld()
{
    // The debugger session was started on the SDK world, so it ends before the world's reference
    // is dropped.
    delete fDebugger;
    // The border lets go of the world when the world is deleted (it listens for that).
    if (fBorder != nullptr)
        fBorder->removeReference();
    if (fWorld != nullptr)
        fWorld->removeReference();
}

void hkSKDPhysicsWorld::SetTimeStep(float dt)
{
    fTimeStep = dt;
    // A step of 1/60 gives an inverse of 60; a step of 0 gives the largest float instead of a
    // division by zero.
    fInverseTimeStep = dt != 0.0f ? 1.0f / dt : kLargestFloat;
}

hkpStepResult hkSKDPhysicsWorld::Step()
{
    // Only the world bound to the executor is stepped by it. Another world takes the SDK's own
    // step, in which this executor's listener and resource manager have no part.
    const hkpStepResult result = gExecutor != nullptr && gExecutor->GetWorld() == fWorld
                                     ? gExecutor->Step(fTimeStep)
                                     : fWorld->stepDeltaTime(fTimeStep);
    // The debugger counts in milliseconds, so a step of 1/60 s is passed as about 16.67.
    if (fDebugger != nullptr)
        fDebugger->step(fTimeStep * 1000.0f);
    return result;
}

bool hkSKDPhysicsWorld::AddEntity(hkpEntity* entity)
{
    return fWorld->addEntity(entity, HK_ENTITY_ACTIVATION_DO_ACTIVATE) != nullptr;
}

bool hkSKDPhysicsWorld::RemoveEntity(hkpEntity* entity) { return fWorld->removeEntity(entity); }

bool hkSKDPhysicsWorld::AddConstraint(hkpConstraintInstance* constraint)
{
    // The SDK world adds a constraint chain's action with the chain.
    return fWorld->addConstraint(constraint) != nullptr;
}

bool hkSKDPhysicsWorld::RemoveConstraint(hkpConstraintInstance* constraint)
{
    return fWorld->removeConstraint(constraint);
}

bool hkSKDPhysicsWorld::AddPhantom(hkpPhantom* phantom) { return fWorld->addPhantom(phantom) != nullptr; }

bool hkSKDPhysicsWorld::RemovePhantom(hkpPhantom* phantom)
{
    fWorld->removePhantom(phantom);
    return true;
}

// Hits are appended and the vector is not cleared first. An owner with several collidables in the
// box appears once for each of them. The test is on bounding boxes alone, so the shapes themselves
// may not touch the box.
void hkSKDPhysicsWorld::QueryAabb(const bVector3& minimum, const bVector3& maximum,
                                  std::vector<ICollidableOwner*>& owners) const
{
    if (fWorld->m_broadPhase == nullptr)
        return;
    hkAabb box;
    box.m_min = hkVector4(minimum.x, minimum.y, minimum.z);
    box.m_max = hkVector4(maximum.x, maximum.y, maximum.z);
    hkArray<hkpBroadPhasePair> hits;
    fWorld->m_broadPhase->queryAabb(box, hits);
    for (const hkpBroadPhasePair& pair : hits) {
        const hkpCollidable* collidable = hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b);
        if (collidable == nullptr)
            continue;
        const hkpWorldObject* object = hkpWorldObject::fromCollidable(collidable);
        // The user data must have been stored as an ICollidableOwner pointer, as
        // hkSKDWorldFixedBody does; a pointer to another type would be misread here.
        if (object->m_userData != 0)
            owners.push_back(reinterpret_cast<ICollidableOwner*>(uintptr_t(object->m_userData)));
    }
}

// ---- start-up ----

bool InitPhysicsSystem()
{
    if (gSystemReady)
        return true;
    // Both hooks are set before the first SDK object is made, so a block obtained through one is
    // returned through the other to the same allocator.
    hkSystemMalloc = &PhysicsRawAllocate;
    hkSystemFree = &PhysicsRawFree;

    hkSystemMemoryBlockServer* server = hkSystemNew<hkSystemMemoryBlockServer>(int64_t(kBlockServerSize));
    // A failed allocation passes null down the chain, so the one test of threadMemory covers all
    // three objects.
    hkFreeListMemory* memory = server != nullptr ? hkSystemNew<hkFreeListMemory>(server) : nullptr;
    hkThreadMemory* threadMemory = memory != nullptr ? hkSystemNew<hkThreadMemory>(memory, kMaxFreeBlocksPerRow) : nullptr;
    if (threadMemory == nullptr || hkBaseSystem::init(memory, threadMemory, &DiscardReport, nullptr) != 0)
        return false;
    // The stack area, 0x60000 or 393216 bytes, is a block of the thread memory made above. If it
    // cannot be had, start-up goes on without it.
    void* stack = threadMemory->allocateBlock(kStackAreaSize, 0);
    if (stack != nullptr)
        threadMemory->setStackArea(stack, kStackAreaSize);

    gExecutor = new hkSKDExecutorST();
    gExecutor->Initialize();
    // The ids are kept unsigned and cast to the int that setEnabled takes; those from 0x80000000
    // up turn negative but keep their bits.
    if (hkError* errors = hkError::getInstancePtr())
        for (uint32_t id : kSilencedPhysicsMessages)
            errors->setEnabled(int(id), false);
    gSystemReady = true;
    return true;
}

bool CreatePhysicsWorld()
{
    if (gCurrentWorld != nullptr)
        return true;
    if (!gSystemReady && !InitPhysicsSystem())
        return false;
    // The filter outlives a failed attempt below, so a later call uses it again.
    if (gFilter == nullptr)
        gFilter = hkCreateObject<hkSKDCollidableManager>();
    auto* world = new (std::nothrow) hkSKDPhysicsWorld("SKD", gFilter, kTimeStep);
    // The wrapper can exist without an SDK world inside; both failures end here, and deleting null
    // does nothing.
    if (world == nullptr || world->GetWorld() == nullptr) {
        delete world;
        return false;
    }
    gWorlds.push_back(world);
    // Has to be set before AddFixedBodiesAwaitingWorld, which looks the world up through
    // GetPhysicsWorld and returns at once when there is none.
    gCurrentWorld = world;
    gExecutor->BindWorld(world->GetWorld());
    // The world collision of sections loaded before the world existed (with a bundle at boot).
    AddFixedBodiesAwaitingWorld();
    return true;
}

hkSKDPhysicsWorld* GetPhysicsWorld() { return gCurrentWorld; }

hkSKDExecutor* GetPhysicsExecutor() { return gExecutor; }

void ResetPhysicsWorldForTest()
{
    // The order matters: queued changes are dropped so that none reaches the next world, the
    // executor lets go while its world still exists, and the filter is released only after the
    // worlds that point to it.
    DiscardQueuedCollisionModifiers();
    if (gExecutor != nullptr)
        gExecutor->BindWorld(nullptr);
    for (hkSKDPhysicsWorld* world : gWorlds)
        delete world;
    gWorlds.clear();
    gCurrentWorld = nullptr;
    if (gFilter != nullptr)
        gFilter->removeReference();
    gFilter = nullptr;
}
