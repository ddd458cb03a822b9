/*
 * Builds and tears down a physics world and carries the changes made to it: entities, constraints,
 * actions and listeners, with the stepping calls handed on to the simulation object. A change
 * requested while critical operations are locked is queued, and it runs when the outermost lock is
 * released. Adding an entity places it in an island first, then in the broadphase, whose new pairs
 * become agents, and then tells the listeners; removal undoes this from the broadphase back to the
 * island. The world holds a reference to what is added to it and drops that reference on removal.
 */
#include "physics/dynamics/world/hkpWorld.h"

#include <cstdio>
#include <unordered_set>

#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkError.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpWeldingUtility.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpBroadPhaseBorder.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/world/hkpContactMgrFactories.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/world/hkpWorldMaintenanceMgr.h"
#include "physics/dynamics/world/hkpWorldObjectOperation.h"
#include "physics/dynamics/common/hkpListenerArray.h"
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"

namespace {
constexpr int ERROR_ID_NOT_IN_WORLD = 0x2F61D0A7;
constexpr int ERROR_ID_BROADPHASE_FULL = 0x2F61D0A8;
// The same size must be given when the block is allocated and when it is freed, so both places use
// this constant.
constexpr int JOB_DATA_SIZE = 64;

hkpSimulationIsland* createIsland(hkpWorld* world)
{
    // The new island starts with one reference, which belongs to the world. The island arrays hold
    // plain pointers, so whoever takes an island out of them also has to release it.
    return hkCreateObject<hkpSimulationIsland>(world);
}
} // namespace

// Only the listed members are set; the stored phantom list keeps its loaded data and flags, the
// other members are trivial and keep their loaded bytes. The multithread check's own initialisers
// give its disabled state.
hkpWorld::hkpWorld(hkFinishLoadedObjectFlag f)
    : hkReferencedObject(f),
      m_activeSimulationIslands(nullptr, 0, 0),
      m_inactiveSimulationIslands(nullptr, 0, 0),
      m_dirtySimulationIslands(nullptr, 0, 0),
      m_phantoms(f),
      m_actionListeners(nullptr, 0, 0),
      m_entityListeners(nullptr, 0, 0),
      m_phantomListeners(nullptr, 0, 0),
      m_constraintListeners(nullptr, 0, 0),
      m_worldDeletionListeners(nullptr, 0, 0),
      m_islandActivationListeners(nullptr, 0, 0),
      m_worldPostSimulationListeners(nullptr, 0, 0),
      m_worldPostIntegrateListeners(nullptr, 0, 0),
      m_worldPostCollideListeners(nullptr, 0, 0),
      m_islandPostIntegrateListeners(nullptr, 0, 0),
      m_islandPostCollideListeners(nullptr, 0, 0),
      m_collisionListeners(nullptr, 0, 0),
      m_contactImpulseLimitBreachedListeners(nullptr, 0, 0)
{
}

// The order of the steps matters. The dispatcher, filters, collision input, simulation and fixed
// island must exist before the fixed body goes through the normal addEntity path, and the border
// and the maintenance manager come last because they are given a world that is already usable.
hkpWorld::hkpWorld(const hkpWorldCinfo& cinfoIn, int sdkVersion)
{
    // The construction record is read through a validated copy: a loaded record may carry
    // solver values the solver cannot divide by.
    hkpWorldCinfo info(cinfoIn);
    info.validate();

    // 1-2: counts, arrays, the operation queue and the lock fields.
    m_multiThreadCheck.m_threadId = hkMultiThreadCheck::DISABLED;
    m_multiThreadCheck.m_markCount = 0;
    // addEntity increments before it assigns, so the counter wraps to 0 and the world's fixed
    // body, added first, gets uid 0.
    m_lastEntityUid = 0xFFFFFFFFu;
    m_pendingOperations = new hkpPendingOperationQueue(this);
    m_pendingOperationQueues = nullptr;
    m_pendingOperationsCount = 0;
    m_criticalOperationsLockCount = 0;
    m_criticalOperationsLockCountForPhantoms = 0;
    m_blockExecutingPendingOperations = false;
    m_criticalOperationsAllowed = true;
    // The locks start as null. The world lock and the dirty-list lock are made for each world
    // further down, this one and the property lock only for a multithreaded simulation.
    m_modifyConstraintCriticalSection = nullptr;
    m_worldLock = nullptr;
    m_islandDirtyListCriticalSection = nullptr;
    m_propertyMasterLock = nullptr;
    m_pendingOperationQueueCount = 1;
    m_simulation = nullptr;
    m_fixedIsland = nullptr;
    m_fixedRigidBody = nullptr;
    m_maintenanceMgr = nullptr;
    m_broadPhaseBorder = nullptr;

    // 3: broadphase.
    m_broadPhaseExtents[0] = info.m_broadPhaseWorldAabb.m_min;
    m_broadPhaseExtents[1] = info.m_broadPhaseWorldAabb.m_max;
    m_broadPhaseNumMarkers = info.m_broadPhaseNumMarkers;
    // The result may be null; the code that uses the broadphase tests for that, and such a world
    // simply finds no pairs.
    m_broadPhase = hkpBroadPhaseCreate(m_broadPhaseExtents[0], m_broadPhaseExtents[1], m_broadPhaseNumMarkers);
    m_broadPhaseQuerySize = info.m_broadPhaseQuerySize;
    // Half the query size; addEntityBatch uses it as the first capacity of its array of new pairs.
    m_broadPhaseUpdateSize = info.m_broadPhaseQuerySize / 2;
    m_sizeOfToiEventQueue = info.m_sizeOfToiEventQueue;

    // 4: version check; construction continues either way.
    if (sdkVersion != SDK_VERSION) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "** Rudar libs built with version [%d], used with code built with [%d]. **", int(SDK_VERSION),
                      sdkVersion);
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_VERSION, text, ".\\World\\hkpWorld", 2638);
    }

    // 5: gravity and stored settings.
    m_gravity = info.m_gravity;
    m_snapCollisionToConvexEdgeThreshold = info.m_snapCollisionToConvexEdgeThreshold;
    m_snapCollisionToConcaveEdgeThreshold = info.m_snapCollisionToConcaveEdgeThreshold;
    // The welding table is shared by every world: the last world built sets it.
    buildWeldingSectorTable(m_snapCollisionToConvexEdgeThreshold, m_snapCollisionToConcaveEdgeThreshold);
    m_enableToiWeldRejection = info.m_enableToiWeldRejection;
    m_shouldActivateOnRigidBodyTransformChange = info.m_shouldActivateOnRigidBodyTransformChange;
    m_toiCollisionResponseRotateNormal = info.m_toiCollisionResponseRotateNormal;
    m_processToisMultithreaded = info.m_processToisMultithreaded;
    m_maxSectorsPerCollideTask = info.m_maxSectorsPerCollideTask;
    m_maxEntriesPerToiCollideTask = info.m_maxEntriesPerToiCollideTask;
    m_deactivationReferenceDistance = info.m_deactivationReferenceDistance;

    // 6: solver info.
    m_dynamicsStepInfo.m_solverInfo.setFromCinfo(info);

    // 7.
    m_memoryWatchDog = info.m_memoryWatchDog;
    if (m_memoryWatchDog) {
        // Taken for the life of the world and dropped in the destructor.
        m_memoryWatchDog->addReference();
    }
    m_wantSimulationIslands = info.m_enableSimulationIslands;
    // Deactivation works on whole islands, so it is switched off when islands are. getCinfo then
    // reports the combined value and not the one that was asked for.
    m_wantDeactivation = info.m_enableDeactivation && info.m_enableSimulationIslands;
    m_processActionsInSingleThread = info.m_processActionsInSingleThread;

    // 8: the broadphase dispatcher routes entity-entity pairs to the agent bookkeeping, pairs with
    // a phantom to the phantom and pairs with a border plate to the plate.
    m_broadPhaseDispatcher = new hkpTypedBroadPhaseDispatcher();
    // The world owns these three listeners. The dispatcher only points at them, so the destructor
    // deletes the dispatcher first.
    m_entityEntityBroadPhaseListener = new hkpEntityEntityBroadPhaseListener(this);
    m_phantomBroadPhaseListener = new hkpPhantomBroadPhaseListener();
    m_broadPhaseBorderListener = new hkpBroadPhaseBorderListener();
    {
        constexpr int E = hkpWorldObject::BROAD_PHASE_ENTITY;
        constexpr int P = hkpWorldObject::BROAD_PHASE_PHANTOM;
        constexpr int B = hkpWorldObject::BROAD_PHASE_BORDER;
        hkpTypedBroadPhaseDispatcher* d = m_broadPhaseDispatcher;
        // The dispatcher looks up the types in the order the pair reports them, so each mixed
        // combination is set in both orders. Cells that are not set here keep the null listener.
        d->setListener(E, E, m_entityEntityBroadPhaseListener);
        d->setListener(E, P, m_phantomBroadPhaseListener);
        d->setListener(P, E, m_phantomBroadPhaseListener);
        d->setListener(P, P, m_phantomBroadPhaseListener);
        d->setListener(E, B, m_broadPhaseBorderListener);
        d->setListener(B, E, m_broadPhaseBorderListener);
        d->setListener(P, B, m_broadPhaseBorderListener);
        d->setListener(B, P, m_broadPhaseBorderListener);
        d->setListener(B, B, m_broadPhaseBorderListener);
    }

    // 9: the collision dispatcher with a simple-contact factory as its default.
    {
        hkpContactMgrFactory* defaultFactory = hkCreateObject<hkpSimpleConstraintContactMgr::Factory>(this);
        m_collisionDispatcher = hkCreateObject<hkpCollisionDispatcher>(hkpNullAgent::createNullAgent, defaultFactory);
        // Drops the creator's reference; from here the factory lives as long as the dispatcher
        // holds it.
        defaultFactory->removeReference();
    }

    // 10: filters.
    if (info.m_collisionFilter) {
        // Both branches leave the world with one reference, taken from the caller's filter or
        // received with the new object, so the destructor can release the filter without knowing
        // where it came from.
        m_collisionFilter = info.m_collisionFilter;
        m_collisionFilter->addReference();
    } else {
        m_collisionFilter = hkCreateObject<hkpNullCollisionFilter>();
    }
    if (info.m_convexListFilter) {
        m_convexListFilter = info.m_convexListFilter;
        m_convexListFilter->addReference();
    } else {
        m_convexListFilter = hkCreateObject<hkpDefaultConvexListFilter>();
    }

    // 11: the collision input.
    m_collisionInput = new hkpProcessCollisionInput();
    m_collisionInput->m_dispatcher = m_collisionDispatcher;
    m_collisionInput->m_tolerance = info.m_collisionTolerance;
    // The filter object has several interfaces. The cast picks the one for shape collections,
    // while addEntityBatch casts the same object to the collidable-pair interface.
    m_collisionInput->m_filter = static_cast<const hkpShapeCollectionFilter*>(m_collisionFilter);
    m_collisionInput->m_convexListFilter = m_convexListFilter;
    {
        hkpCollisionAgentConfig* config = new hkpCollisionAgentConfig();
        config->m_iterativeLinearCastEarlyOutDistance = info.m_iterativeLinearCastEarlyOutDistance;
        config->m_iterativeLinearCastMaxIterations = info.m_iterativeLinearCastMaxIterations;
        m_collisionInput->m_config = config;
    }
    m_contactPointGeneration = info.m_contactPointGeneration;
    // Stays null until the entity-entity listener sets it for a pair, just before the agent is
    // created.
    m_collisionInput->m_collisionQualityInfo = nullptr;
    m_collisionInput->m_enableDeprecatedWelding = info.m_enableDeprecatedWelding;

    // 12: the 32-bit box conversion, shared with the broadphase.
    {
        const hkVector4& mn = info.m_broadPhaseWorldAabb.m_min;
        const hkVector4& mx = info.m_broadPhaseWorldAabb.m_max;
        hkpAabb32Info& c = m_collisionInput->m_aabb32Info;
        for (int i = 0; i < 3; ++i) {
            // For an axis from -100 to 100, e is 200, the low offset 100 and the scale
            // 10736762.88. Adding the offset and scaling takes -100 to 0 and 100 to 2147352576,
            // just below 2^31. The factor 4.656897e-10 is 1 / 2147352576, so the high offset lies
            // one integer unit above the low one. The extent divides, so it must not be zero.
            const float e = mx.v[i] - mn.v[i];
            c.m_bitOffsetLow.v[i] = -mn.v[i];
            c.m_bitScale.v[i] = 2147352576.0f / e;
            c.m_bitOffsetHigh.v[i] = -mn.v[i] + e * 4.656897e-10f;
        }
        c.m_bitOffsetLow.v[3] = 0.0f;
        c.m_bitOffsetHigh.v[3] = 0.0f;
        c.m_bitScale.v[3] = 0.0f;
        if (m_broadPhase) {
            // The broadphase must convert with the same numbers as the collision input, or boxes
            // made by one could not be compared with boxes made by the other.
            m_broadPhase->setQuantization(c.m_bitOffsetLow, c.m_bitOffsetHigh, c.m_bitScale);
        }
    }

    // 13: contact-manager factories by response type.
    {
        hkpContactMgrFactory* simple = hkCreateObject<hkpSimpleConstraintContactMgr::Factory>(this);
        hkpContactMgrFactory* report = hkCreateObject<hkpReportContactMgr::Factory>(this);
        hkpContactMgrFactory* none = hkCreateObject<hkpNullContactMgrFactory>();
        m_collisionDispatcher->registerContactMgrFactoryWithAll(simple, hkpMaterial::RESPONSE_SIMPLE_CONTACT);
        m_collisionDispatcher->registerContactMgrFactoryWithAll(report, hkpMaterial::RESPONSE_REPORTING);
        m_collisionDispatcher->registerContactMgrFactoryWithAll(none, hkpMaterial::RESPONSE_NONE);
        // The registrations have to keep the factories alive from here on, since the local
        // references end.
        simple->removeReference();
        report->removeReference();
        none->removeReference();
    }

    // 14-15: simulation and locks.
    m_minDesiredIslandSize = 0;
    m_simulationType = info.m_simulationType;
    switch (info.m_simulationType) {
    case hkpWorldCinfo::SIMULATION_TYPE_DISCRETE:
        m_simulation = hkCreateObject<hkpSimulation>(this);
        break;
    case hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS:
        m_simulation = hkCreateObject<hkpContinuousSimulation>(this);
        break;
    case hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED:
        // Its presence is what makes lockIslandForConstraintUpdate take a lock; in the other
        // simulation types that call does nothing.
        m_modifyConstraintCriticalSection = new hkCriticalSection(4000);
        m_propertyMasterLock = new hkCriticalSection(4000);
        m_simulation = hkCreateObject<hkpMultiThreadedSimulation>(this);
        m_minDesiredIslandSize = info.m_minDesiredIslandSize;
        break;
    // An unlisted type leaves m_simulation null. The destructor, getCinfo and
    // getMultiThreadedSimulation allow for that, but advancing time needs a simulation.
    default:
        break;
    }
    m_worldLock = new hkCriticalSection(4000);
    m_islandDirtyListCriticalSection = new hkCriticalSection(4000);
    if (m_simulation) {
        m_simulation->m_frameMarkerPsiSnap = info.m_frameMarkerPsiSnap;
    }

    // 16: collision quality setup.
    {
        hkpCollisionDispatcherInitInfo q;
        float g = info.m_gravity.length3();
        // The quality setup needs a gravity length that is not zero, so a world without gravity is
        // set up as if it had 9.81. Gravity (0, -20, 0) gives 20. m_gravity itself is not changed.
        q.m_gravityLength = g == 0.0f ? 9.81f : g;
        q.m_collisionTolerance = info.m_collisionTolerance;
        q.m_minDeltaTime = info.m_expectedMinPsiDeltaTime;
        q.m_maxLinearVelocity = info.m_expectedMaxLinearVelocity;
        q.m_wantContinuousCollisionDetection = info.m_simulationType > hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        q.m_enableNegativeManifoldTims = info.m_contactPointGeneration == hkpWorldCinfo::CONTACT_POINT_REJECT_MANY;
        q.m_enableNegativeToleranceToCreateNon4dContacts =
            info.m_contactPointGeneration > hkpWorldCinfo::CONTACT_POINT_ACCEPT_ALWAYS;
        q.m_enableToiWeldRejection = info.m_enableToiWeldRejection;
        m_collisionDispatcher->initCollisionQualityInfo(q);
        m_collisionDispatcher->m_expectedMaxLinearVelocity = info.m_expectedMaxLinearVelocity;
        m_collisionDispatcher->m_expectedMinPsiDeltaTime = info.m_expectedMinPsiDeltaTime;
    }

    // 17: the fixed island, and the single island of a world without islands.
    m_fixedIsland = createIsland(this);
    // The fixed island is in neither the active nor the inactive array, so it has no index there
    // and code that walks those arrays does not meet it.
    m_fixedIsland->m_storageIndex = hkpSimulationIsland::NO_INDEX;
    m_fixedIsland->m_activeMark = 0;
    m_fixedIsland->m_isInActiveIslandsArray = 0;
    if (!m_wantSimulationIslands) {
        hkpSimulationIsland* single = createIsland(this);
        // Without islands this one island holds each entity that is not fixed. It has to stay at
        // index 0 of the active array, where addEntityBatch takes it from, and it stays listed
        // even when it is empty.
        single->m_storageIndex = 0;
        m_activeSimulationIslands.pushBack(single);
    }

    // 19 (before the fixed body is added, so that its stamps see the step times).
    m_dynamicsStepInfo.m_stepInfo = {0.0f, 1.0f / 60.0f, 1.0f / 60.0f, 60.0f};
    m_collisionInput->m_dynamicsStepInfo = &m_dynamicsStepInfo;
    m_collisionInput->m_stepInfo = {0.0f, 1.0f / 60.0f, 1.0f / 60.0f, 60.0f};

    // 18: the world's fixed body.
    {
        hkpRigidBodyCinfo bodyInfo;
        bodyInfo.m_mass = 0.0f;
        bodyInfo.m_motionType = hkpMotion::MOTION_FIXED;
        m_fixedRigidBody = hkCreateObject<hkpRigidBody>(bodyInfo);
        addEntity(m_fixedRigidBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
        // addEntity took its own reference, so after this the body lives through its place in the
        // world, and m_fixedRigidBody is a pointer without ownership.
        m_fixedRigidBody->removeReference();
    }

    // 20: border.
    if (info.m_broadPhaseBorderBehaviour != hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING) {
        // Comes after the border listener is registered, because the plates it adds are phantoms
        // that report pairs through the dispatcher.
        m_broadPhaseBorder = hkCreateObject<hkpBroadPhaseBorder>(this, int(info.m_broadPhaseBorderBehaviour));
    }

    // 21: maintenance manager (sets the clock to its reset time).
    m_maintenanceMgr = hkCreateObject<hkpDefaultWorldMaintenanceMgr>();
    m_maintenanceMgr->init(this);

    // 22-23.
    if (m_simulationType != hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED) {
        m_multiThreadCheck.m_threadId = hkMultiThreadCheck::DISABLED;
    }
    m_multithreadedSimulationJobData = hkThreadMemory::getInstance().allocateBlock(JOB_DATA_SIZE, 0);
}

// Takes the world apart while the parts that removal depends on still exist: entities, remaining
// actions and phantoms go first, then the deletion listeners are told, and after that the
// broadphase, dispatchers, filters, collision input and simulation are released. Moving one of
// those releases up would leave the removals above it with a dead pointer.
hkpWorld::~hkpWorld()
{
    hkThreadMemory::getInstance().deallocateBlock(m_multithreadedSimulationJobData, JOB_DATA_SIZE, 0);
    m_multithreadedSimulationJobData = nullptr;
    if (m_maintenanceMgr) {
        m_maintenanceMgr->removeReference();
        m_maintenanceMgr = nullptr;
    }
    delete m_modifyConstraintCriticalSection;
    delete m_propertyMasterLock;
    delete m_worldLock;
    delete m_islandDirtyListCriticalSection;
    // With a null pointer lockIslandForConstraintUpdate does nothing, so the removals below can
    // still call it. lock, unlock and isLocked use the world lock without a test and must not be
    // called from here on.
    m_modifyConstraintCriticalSection = m_propertyMasterLock = m_worldLock = m_islandDirtyListCriticalSection =
        nullptr;
    if (m_memoryWatchDog) {
        m_memoryWatchDog->removeReference();
        m_memoryWatchDog = nullptr;
    }

    // Entities: the active islands first, then the inactive ones. Each removal takes the entity
    // out of its island; one that stays listed (the island and the entity disagree) is dropped
    // from the list, so the walk always ends.
    auto removeFirst = [this](hkArray<hkpSimulationIsland*>& islands) {
        hkpSimulationIsland* island = islands[0];
        hkpEntity* entity = island->m_entities[0];
        removeEntity(entity);
        // Removing the last entity may have released the island, so its pointer is compared with
        // the array before it is read.
        if (islands.getSize() > 0 && islands[0] == island && island->m_entities.getSize() > 0 &&
            island->m_entities[0] == entity) {
            hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_NOT_IN_WORLD,
                            "World destructor: an entity its island lists could not be removed; dropped from the island",
                            "dynamics/world", 0);
            island->m_entities.removeAt(0);
        }
    };
    // The single island of a world without islands stays in the array when it empties. The second
    // condition ends the loop there, and the island is released further down.
    while (m_activeSimulationIslands.getSize() > 0 && m_activeSimulationIslands[0]->m_entities.getSize() > 0) {
        removeFirst(m_activeSimulationIslands);
    }
    while (m_inactiveSimulationIslands.getSize() > 0) {
        hkpSimulationIsland* island = m_inactiveSimulationIslands[0];
        // An empty island has no entity whose removal could release it, so it is taken out and
        // released directly.
        if (island->m_entities.getSize() == 0) {
            hkpWorldOps::removeIslandFromArrays(this, island);
            island->removeReference();
            continue;
        }
        removeFirst(m_inactiveSimulationIslands);
    }
    if (!m_wantSimulationIslands) {
        while (m_activeSimulationIslands.getSize() > 0) {
            hkpSimulationIsland* island = m_activeSimulationIslands[0];
            hkpWorldOps::removeIslandFromArrays(this, island);
            island->removeReference();
        }
    }
    // The fixed body may never have entered the world, for instance when addEntity refused it, so
    // its world is checked first. The removal drops the reference the world holds, and the pointer
    // is cleared right after.
    if (m_fixedRigidBody && m_fixedRigidBody->m_world == this) {
        removeEntity(m_fixedRigidBody);
    }
    m_fixedRigidBody = nullptr;
    while (m_fixedIsland->m_entities.getSize() > 0) {
        removeEntity(m_fixedIsland->m_entities[0]);
    }
    // Actions that name no entity still in the world are let go with the fixed island.
    for (int i = m_fixedIsland->m_actions.getSize() - 1; i >= 0; --i) {
        // Each removal compacts the fixed island's action array and may shorten it by more than
        // one. With six slots and slot 2 empty, removing slot 5 leaves four, so index 4 must be
        // skipped; walking down still meets the remaining actions.
        if (i < m_fixedIsland->m_actions.getSize() && m_fixedIsland->m_actions[i]) {
            removeActionImmediately(m_fixedIsland->m_actions[i]);
        }
    }
    m_fixedIsland->removeReference();
    m_fixedIsland = nullptr;

    // Phantoms (the border's plates among them), the last added first.
    while (m_phantoms.getSize() > 0) {
        const int before = m_phantoms.getSize();
        removePhantom(m_phantoms.back());
        // If the count did not change, the removal did nothing and the loop would never end, so
        // the phantom is taken off the list by hand and the world's reference dropped.
        if (m_phantoms.getSize() == before) {
            // Not removable now (a request was queued instead): let go of it here.
            hkpPhantom* p = m_phantoms.back();
            m_phantoms.popBack();
            p->m_world = nullptr;
            p->removeReference();
        }
    }

    // The listeners run when entities and phantoms are gone, but while the filters, dispatchers
    // and collision input can still be read.
    fireWorldDeleted();

    if (m_broadPhase) {
        m_broadPhase->removeReference();
    }
    m_collisionDispatcher->removeReference();
    // Goes before the listeners below, since its table points at them.
    delete m_broadPhaseDispatcher;
    if (m_broadPhaseBorder) {
        m_broadPhaseBorder->removeReference();
    }
    delete m_entityEntityBroadPhaseListener;
    delete m_phantomBroadPhaseListener;
    delete m_broadPhaseBorderListener;
    m_collisionFilter->removeReference();
    m_convexListFilter->removeReference();
    delete m_collisionInput->m_config;
    delete m_collisionInput;
    if (m_simulation) {
        m_simulation->removeReference();
    }
    // Kept to the end because the removals above may still queue operations or test for them.
    delete m_pendingOperations;
}

// The reverse of the constructor: fills a record from which a world with the same settings can be
// built. The values come from the live objects, so they show what validate and the constructor
// made of the original record. The filters and the watch dog are handed out without an added
// reference, so they are good only as long as something else holds them.
void hkpWorld::getCinfo(hkpWorldCinfo& info) const
{
    info.m_gravity = m_gravity;
    info.m_broadPhaseQuerySize = m_broadPhaseQuerySize;
    info.m_broadPhaseWorldAabb.m_min = m_broadPhaseExtents[0];
    info.m_broadPhaseWorldAabb.m_max = m_broadPhaseExtents[1];
    info.m_collisionTolerance = m_collisionInput->m_tolerance;
    info.m_collisionFilter = m_collisionFilter;
    info.m_convexListFilter = m_convexListFilter;
    // The border keeps the behaviour it was built with as its type; no border object means the
    // do-nothing behaviour.
    info.m_broadPhaseBorderBehaviour = m_broadPhaseBorder ? int8_t(m_broadPhaseBorder->m_type)
                                                          : int8_t(hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING);
    info.m_expectedMaxLinearVelocity = m_collisionDispatcher->m_expectedMaxLinearVelocity;
    info.m_expectedMinPsiDeltaTime = m_collisionDispatcher->m_expectedMinPsiDeltaTime;
    info.m_snapCollisionToConvexEdgeThreshold = m_snapCollisionToConvexEdgeThreshold;
    info.m_snapCollisionToConcaveEdgeThreshold = m_snapCollisionToConcaveEdgeThreshold;
    info.m_enableToiWeldRejection = m_enableToiWeldRejection;
    info.m_memoryWatchDog = m_memoryWatchDog;
    info.m_broadPhaseNumMarkers = m_broadPhaseNumMarkers;
    info.m_sizeOfToiEventQueue = m_sizeOfToiEventQueue;
    info.m_contactPointGeneration = m_contactPointGeneration;
    const hkpSolverInfo& si = m_dynamicsStepInfo.m_solverInfo;
    info.m_contactRestingVelocity = si.m_contactRestingVelocity;
    info.m_solverTau = si.m_tau;
    info.m_solverDamp = si.m_damping;
    info.m_solverIterations = si.m_numSteps;
    info.m_solverMicrosteps = si.m_numMicroSteps;
    info.m_forceCoherentConstraintOrderingInSolver = si.m_forceCoherentConstraintOrderingInSolver != 0;
    info.m_deactivationNumInactiveFramesSelectFlag0 = si.m_deactivationNumInactiveFramesSelectFlag[0];
    info.m_deactivationNumInactiveFramesSelectFlag1 = si.m_deactivationNumInactiveFramesSelectFlag[1];
    info.m_deactivationIntegrateCounter = si.m_deactivationIntegrateCounter;
    info.m_iterativeLinearCastEarlyOutDistance = m_collisionInput->m_config->m_iterativeLinearCastEarlyOutDistance;
    info.m_iterativeLinearCastMaxIterations = m_collisionInput->m_config->m_iterativeLinearCastMaxIterations;
    info.m_enableDeprecatedWelding = m_collisionInput->m_enableDeprecatedWelding;
    info.m_shouldActivateOnRigidBodyTransformChange = m_shouldActivateOnRigidBodyTransformChange;
    info.m_toiCollisionResponseRotateNormal = m_toiCollisionResponseRotateNormal;
    info.m_processToisMultithreaded = m_processToisMultithreaded;
    info.m_maxSectorsPerCollideTask = m_maxSectorsPerCollideTask;
    info.m_maxEntriesPerToiCollideTask = m_maxEntriesPerToiCollideTask;
    info.m_deactivationReferenceDistance = m_deactivationReferenceDistance;
    info.m_enableDeactivation = m_wantDeactivation;
    info.m_simulationType = int8_t(m_simulationType);
    // Without a simulation the field keeps what the caller's record already had.
    if (m_simulation) {
        info.m_frameMarkerPsiSnap = m_simulation->m_frameMarkerPsiSnap;
    }
    info.m_enableSimulationIslands = m_wantSimulationIslands;
    info.m_processActionsInSingleThread = m_processActionsInSingleThread;
    info.m_minDesiredIslandSize = m_minDesiredIslandSize;
}

void hkpWorld::unlockCriticalOperations()
{
    // Locks nest, so only the release that brings the count to 0 runs the queue. addConstraint
    // sets the block flag to hold the queue back even then, and runs it itself afterwards.
    --m_criticalOperationsLockCount;
    if (m_criticalOperationsLockCount == 0 && !m_blockExecutingPendingOperations && m_pendingOperationsCount != 0) {
        executePendingOperations();
    }
}

void hkpWorld::queueOperation(const hkpWorldOperation& op)
{
    m_pendingOperations->enqueue(op);
}

void hkpWorld::executePendingOperations()
{
    // Cleared before the replay: the replayed operations lock and unlock too, and with a count
    // still above 0 the inner unlock would start a second replay inside this one.
    m_pendingOperationsCount = 0;
    m_pendingOperations->replayAll();
}

void hkpWorld::lock()
{
    m_worldLock->enter();
}

void hkpWorld::unlock()
{
    m_worldLock->leave();
}

bool hkpWorld::isLocked() const
{
    // True when any thread owns the lock, so it does not tell whether the caller is that thread.
    return m_worldLock->getOwnerThreadId() != hkCriticalSection::NO_OWNER;
}

void hkpWorld::reintegrateAndRecollideEntities(hkpEntity** entities, int count, int mode)
{
    if (count <= 0) {
        return;
    }
    // When locked, the whole array is queued as given, and the membership test below is not
    // reached in this call.
    if (areCriticalOperationsLocked()) {
        queueEntityArray(hkpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITIES, entities, count, uint8_t(mode));
        return;
    }
    // Only entities of this world have a broadphase entry and agents here; others are reported
    // and left alone.
    hkArray<hkpEntity*> held;
    held.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (entities[i] && entities[i]->m_world == this) {
            held.pushBack(entities[i]);
        } else {
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                            "reintegrateAndRecollideEntities: an entity is not in this world; it is skipped",
                            "dynamics/world", 0);
        }
    }
    // The simulation is called only when at least one entity passed; it gets the filtered array,
    // in the caller's order.
    if (held.getSize() > 0) {
        m_simulation->reintegrateAndRecollideEntities(held.begin(), held.getSize(), this, mode);
    }
}

hkpStepResult hkpWorld::advanceTime()
{
    const hkpStepResult r = m_simulation->advanceTime();
    // The check runs between steps, when the simulation has returned and the watch dog may change
    // the world to free memory.
    checkMemoryWatchDog(r);
    return r;
}

hkpStepResult hkpWorld::stepDeltaTime(float delta)
{
    const hkpStepResult r = m_simulation->stepDeltaTime(delta);
    checkMemoryWatchDog(r);
    return r;
}

hkpMultiThreadedSimulation* hkpWorld::getMultiThreadedSimulation() const
{
    // The type is tested before the downcast. The threading calls below rely on the null result:
    // in other worlds they do nothing, or return 0 or null.
    return m_simulation && m_simulation->getSimulationType() == hkpSimulation::SIMULATION_TYPE_MULTITHREADED
               ? static_cast<hkpMultiThreadedSimulation*>(m_simulation)
               : nullptr;
}

void hkpWorld::stepBeginSt(float delta)
{
    if (hkpMultiThreadedSimulation* s = getMultiThreadedSimulation()) {
        s->stepBeginSt(delta);
    }
}

void hkpWorld::stepProcessMt(int threadToken)
{
    if (hkpMultiThreadedSimulation* s = getMultiThreadedSimulation()) {
        s->stepProcessMt(threadToken);
    }
}

void hkpWorld::finishMtStep()
{
    if (hkpMultiThreadedSimulation* s = getMultiThreadedSimulation()) {
        s->finishMtStep();
    }
}

int hkpWorld::getThreadToken()
{
    hkpMultiThreadedSimulation* s = getMultiThreadedSimulation();
    return s ? s->getThreadToken() : 0;
}

void hkpWorld::resetThreadTokens()
{
    if (hkpMultiThreadedSimulation* s = getMultiThreadedSimulation()) {
        s->resetThreadTokens();
    }
}

hkJobThreadQueue* hkpWorld::getJobQueue()
{
    hkpMultiThreadedSimulation* s = getMultiThreadedSimulation();
    return s ? &s->getJobQueue() : nullptr;
}

int hkpWorld::getMultithreadConfig() const
{
    hkpMultiThreadedSimulation* s = getMultiThreadedSimulation();
    return s ? s->getMultithreadConfig() : 0;
}

void hkpWorld::setMultithreadConfig(int config)
{
    if (hkpMultiThreadedSimulation* s = getMultiThreadedSimulation()) {
        s->setMultithreadConfig(config);
    }
}

void hkpWorld::checkMemoryWatchDog(hkpStepResult result)
{
    // After any result but success the step is not complete, so the watch dog has to wait for a
    // later one.
    if (result != HK_STEP_RESULT_SUCCESS || !m_memoryWatchDog) {
        return;
    }
    hkThreadMemory* tm = hkThreadMemory::getInstancePtr();
    hkMemory* main = tm ? tm->getMainMemory() : nullptr;
    // The callback runs only when the main memory cannot supply m_minMemoryAvailable. A thread
    // without a memory object, or one without main memory, skips the test.
    if (main && !main->hasMemoryAvailable(m_memoryWatchDog->m_minMemoryAvailable)) {
        hkMonitorStream::timerBegin("TtWatchDog:FreeMem");
        m_memoryWatchDog->freeMemory(this);
        hkMonitorStream::timerEnd("Et");
    }
}

void hkpWorld::lockIslandForConstraintUpdate()
{
    // The section exists only in a multithreaded world, so the other types pay one null test. Each
    // call must be matched by unlockIslandForConstraintUpdate.
    if (m_modifyConstraintCriticalSection) {
        m_modifyConstraintCriticalSection->enter();
    }
}

void hkpWorld::unlockIslandForConstraintUpdate()
{
    if (m_modifyConstraintCriticalSection) {
        m_modifyConstraintCriticalSection->leave();
    }
}

hkpWorldObjectOperation* hkpWorld::callObjectOperation(hkpWorldObjectOperation* object, uintptr_t argument)
{
    if (areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::CALL_OBJECT_OPERATION, object);
        // The operation record has no integer field of pointer size in use here, so the argument
        // travels as a pointer value that must never be dereferenced. The object is returned
        // whether the callback ran or was queued.
        op.m_object2 = reinterpret_cast<void*>(argument);
        queueOperation(op);
        return object;
    }
    object->worldOperationCallback(argument);
    return object;
}

// Puts one entity into the world and returns it. Null means that it is not in yet or not accepted:
// the call was queued, the entity already has a world, or the broadphase is full. The refusals
// come before the first change, so a refused entity is left as it was.
hkpEntity* hkpWorld::addEntity(hkpEntity* entity, hkpEntityActivation activation)
{
    if (entity->m_world) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "addEntity: the entity is already in a world; nothing changes", "dynamics/world", 0);
        return nullptr;
    }
    if (areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::ADD_ENTITY, entity);
        op.m_byte0 = uint8_t(activation);
        queueOperation(op);
        return nullptr;
    }
    // A body with a shape the broadphase has no room for is refused before anything changes: in
    // the world without a broadphase entry it would be removed from entries it never had.
    if (entity->getShape() && m_broadPhase && m_broadPhase->getRoomForObjects() < 1) {
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_BROADPHASE_FULL,
                        "addEntity: the broadphase is full; the entity is not added", "dynamics/world", 0);
        return nullptr;
    }
    entity->updateChildShapeAabbCache(this, entity->getShape());
    hkpMotion* motion = entity->getMotion();
    if (!entity->m_collidable.m_motion) {
        entity->m_collidable.m_motion = motion->getMotionState();
    }
    // Times and inactive-frame counts from an earlier world must not carry over, so the motion
    // starts at time 0 as a body that has just moved.
    hkSweptTransformUtil::setTimeInformation(0.0f, 0.0f, motion->m_motionState);
    motion->m_deactivationNumInactiveFrames[0] = 0;
    motion->m_deactivationNumInactiveFrames[1] = 0;
    entity->m_uid = ++m_lastEntityUid;
    // Marks the island change as a time when no critical operation may start; it is lifted once
    // the lock is held.
    m_criticalOperationsAllowed = false;
    // The world's reference, dropped again by removeEntity.
    entity->addReference();
    hkpWorldOps::addEntityToIsland(this, entity, activation);
    const hkpSolverInfo& si = m_dynamicsStepInfo.m_solverInfo;
    motion->setDeactivationStamps(si.m_deactivationNumInactiveFramesSelectFlag[0],
                                  si.m_deactivationNumInactiveFramesSelectFlag[1], si.m_deactivationIntegrateCounter);
    // From here on changes are queued: the broadphase step can create agents and the callbacks can
    // run user code, and neither may alter islands until the entity is fully in. The unlock at the
    // end runs what was queued.
    lockCriticalOperations();
    m_criticalOperationsAllowed = true;
    // Has to follow the island step, because a new overlap may create an agent at once, and an
    // agent links bodies that already belong to islands.
    hkpWorldOps::addEntityToBroadPhase(this, entity);
    fireEntityAdded(entity);
    unlockCriticalOperations();
    return entity;
}

// Takes one entity out and drops the world's reference. False means that it was queued or is not
// held here, so a caller must not take false as a failure while the world is locked.
bool hkpWorld::removeEntity(hkpEntity* entity)
{
    if (areCriticalOperationsLocked()) {
        queueOperation(hkpWorldOperation(hkpWorldOperation::REMOVE_ENTITY, entity));
        return false;
    }
    if (entity->m_world != this || !entity->m_simulationIsland) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "removeEntity: the entity is not in this world; nothing changes", "dynamics/world", 0);
        return false;
    }
    // Set and not incremented: the test at the top lets through only an unlocked world, and the
    // unlock below brings the count back to 0 and runs the queue.
    m_criticalOperationsLockCount = 1;
    hkpWorldOps::removeEntityFromBroadPhase(this, entity);
    // Leaving the world ends every collision agent of the entity (also those made without a
    // broadphase overlap).
    while (entity->m_collidable.m_collisionEntries.getSize() > 0) {
        hkpWorldOps::removeAgent(entity->m_collidable.m_collisionEntries.back().m_agentEntry);
    }
    // Runs when the agents are gone but the entity still has its island and world, so a listener
    // can still read them.
    fireEntityRemoved(entity);
    m_criticalOperationsAllowed = false;
    hkpWorldOps::removeEntityFromIsland(this, entity);
    entity->updateChildShapeAabbCache(nullptr, nullptr);
    if (entity->memSizeAndFlags == 0) {
        entity->deallocateInternalArrays();
    }
    // May destroy the entity, so nothing below touches it.
    entity->removeReference();
    unlockCriticalOperations();
    m_criticalOperationsAllowed = true;
    return true;
}

void hkpWorld::queueEntityArray(int kind, hkpEntity* const* entities, int count, uint8_t mode)
{
    // A record counts in 16 bits: a longer array goes in several records, in order, so that no
    // entity past the first 65535 is lost.
    for (int first = 0; first < count; first += 0xFFFF) {
        // An array of 70000 entities becomes two records, one of 65535 and one of 4465.
        const int n = count - first < 0xFFFF ? count - first : 0xFFFF;
        hkpWorldOperation op(hkpWorldOperation::Type(kind), nullptr);
        op.m_object2 = const_cast<hkpEntity**>(entities + first);
        op.m_count = uint16_t(n);
        op.m_byte0 = mode;
        queueOperation(op);
    }
}

// Adds many entities with one broadphase insertion and, when islands are on, one common island for
// those that are not fixed. The steps run over the whole batch in turn: islands, broadphase,
// agents, callbacks. Unlike addEntity it returns nothing, so a caller learns of a refused entity
// from its m_world, which stays null.
void hkpWorld::addEntityBatch(hkpEntity* const* entities, int count, hkpEntityActivation activation)
{
    if (count <= 0) {
        return;
    }
    if (areCriticalOperationsLocked()) {
        queueEntityArray(hkpWorldOperation::ADD_ENTITY_BATCH, entities, count, uint8_t(activation));
        return;
    }
    // An entity that is already in a world is reported and skipped (adding it twice would
    // corrupt its island and broadphase entries).
    // Bodies with shapes past the broadphase's room are refused, each with a report, and stay out
    // of the world (their m_world stays null).
    hkArray<hkpEntity*> fresh;
    fresh.reserve(count);
    std::unordered_set<const hkpEntity*> seen; // a repeated entry counts once (linear, not quadratic)
    seen.reserve(size_t(count));
    // Without a broadphase the room equals the count and nothing is refused.
    int room = m_broadPhase ? m_broadPhase->getRoomForObjects() : count;
    for (int i = 0; i < count; ++i) {
        if (entities[i] && !entities[i]->m_world && seen.insert(entities[i]).second) {
            // Only entities with a shape use up room. With room for 2, the first two shaped
            // entities take it from 2 to 0 and the third is refused, while entities without a
            // shape still pass.
            if (entities[i]->getShape() && room-- < 1) {
                hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_BROADPHASE_FULL,
                                "addEntityBatch: the broadphase is full; an entity is not added", "dynamics/world", 0);
                continue;
            }
            fresh.pushBack(entities[i]);
        } else {
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                            "addEntityBatch: an entity is already in a world; it is skipped", "dynamics/world", 0);
        }
    }
    if (fresh.getSize() == 0) {
        return;
    }
    // From here on the names mean the filtered list, so fresh has to live until the end of the
    // method.
    entities = fresh.begin();
    count = fresh.getSize();
    hkMonitorStream::timerListBegin("LtAddEntities", "Stinit");
    lockCriticalOperations();
    hkArray<hkpBroadPhaseHandle*> handles;
    hkArray<hkAabb> boxes;
    handles.reserve(count);
    boxes.reserve(count);
    const bool active = activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE;
    hkpSimulationIsland* batchIsland = nullptr;
    if (m_wantSimulationIslands) {
        batchIsland = createIsland(this);
        // The batch may hold bodies that have nothing to do with each other, so the island is
        // marked for a split check that can divide it later.
        batchIsland->m_splitCheckRequested = 1;
        batchIsland->m_isInActiveIslandsArray = active ? 1 : 0;
        batchIsland->m_activeMark = active ? 1 : 0;
        // This is the index the island will get when it is pushed after the loop, so nothing may
        // be pushed to that array in between.
        batchIsland->m_storageIndex =
            uint32_t(active ? m_activeSimulationIslands.getSize() : m_inactiveSimulationIslands.getSize());
    } else {
        batchIsland = m_activeSimulationIslands[0];
        const int need = batchIsland->m_entities.getSize() + count;
        if (batchIsland->m_entities.getCapacity() < need) {
            // Grows to twice the capacity or to the need, whichever is larger. With capacity 100,
            // 90 entities and 20 more, the need is 110 and 200 are reserved; with 300 more the
            // need of 390 wins. Repeated small batches therefore do not reallocate each time.
            const int twice = 2 * batchIsland->m_entities.getCapacity();
            batchIsland->m_entities.reserveExactly(twice > need ? twice : need);
        }
    }
    const hkpSolverInfo& si = m_dynamicsStepInfo.m_solverInfo;
    // Each box grows by half the tolerance, so two boxes start to overlap when their gap falls to
    // the full tolerance.
    const float halfTolerance = 0.5f * m_collisionInput->m_tolerance;
    int joined = 0;
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        e->m_uid = ++m_lastEntityUid;
        e->addReference();
        hkpMotion* motion = e->getMotion();
        if (!e->m_collidable.m_motion) {
            e->m_collidable.m_motion = motion->getMotionState();
        }
        hkSweptTransformUtil::setTimeInformation(0.0f, 0.0f, motion->m_motionState);
        motion->m_deactivationNumInactiveFrames[0] = 0;
        motion->m_deactivationNumInactiveFrames[1] = 0;
        e->m_world = this;
        motion->setDeactivationStamps(si.m_deactivationNumInactiveFramesSelectFlag[0],
                                      si.m_deactivationNumInactiveFramesSelectFlag[1],
                                      si.m_deactivationIntegrateCounter);
        // Fixed entities never join the batch island; joined counts the others and decides whether
        // that island is used at all.
        if (e->isFixed()) {
            m_fixedIsland->addEntity(e);
        } else {
            batchIsland->addEntity(e);
            ++joined;
        }
        e->updateChildShapeAabbCache(this, e->getShape());
        if (e->getShape()) {
            // boxes and handles grow together and must keep the same index for the same entity,
            // because the batch insertion pairs them by position.
            hkAabb& box = boxes.expandOne();
            e->getShape()->getAabb(motion->m_motionState.m_transform, halfTolerance, box);
            handles.pushBack(&e->m_collidable.m_broadPhaseHandle);
        }
        hkpWorldOps::invalidateEntityAabbs(&e, 1);
    }
    if (m_wantSimulationIslands) {
        if (joined > 0) {
            // The low byte of the first entity's uid, such as 44 for uid 300, makes the islands
            // start their split-check counters at different values.
            batchIsland->m_splitCheckFrameCounter = uint8_t(batchIsland->m_entities[0]->m_uid & 0xFF);
            (active ? m_activeSimulationIslands : m_inactiveSimulationIslands).pushBack(batchIsland);
        } else {
            // A batch of fixed entities leaves the island empty; it was never listed, so dropping
            // the reference is enough.
            batchIsland->removeReference();
        }
    }
    hkMonitorStream::timerSplit("StBroadphase");
    hkArray<hkpBroadPhasePair> newPairs;
    if (m_broadPhase && handles.getSize() > 0) {
        newPairs.reserve(m_broadPhaseUpdateSize);
        // One insertion for the batch also reports the overlaps between its own members, and
        // addPairs then makes agents when each entity already has its island.
        m_broadPhase->addObjectBatch(handles, boxes, newPairs);
    }
    hkMonitorStream::timerSplit("StCreateAgents");
    if (newPairs.getSize() > 0) {
        m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(),
                                         static_cast<const hkpCollidableCollidableFilter*>(m_collisionFilter));
    }
    hkMonitorStream::timerSplit("StAddedCb");
    for (int i = 0; i < count; ++i) {
        // Runs after the whole batch is in, so a listener called for the first entity already
        // finds the last one in the world, with its agents.
        fireEntityAdded(entities[i]);
    }
    unlockCriticalOperations();
    hkMonitorStream::timerListEnd("lt");
}

// Removes many entities with one broadphase removal. Agents of lost pairs go first; then each
// entity in turn loses its remaining agents, is reported and leaves its island.
void hkpWorld::removeEntityBatch(hkpEntity* const* entities, int count)
{
    if (count <= 0) {
        return;
    }
    if (areCriticalOperationsLocked()) {
        queueEntityArray(hkpWorldOperation::REMOVE_ENTITY_BATCH, entities, count, 0);
        return;
    }
    // Entities that are not held here are reported and left alone.
    hkArray<hkpEntity*> held;
    held.reserve(count);
    std::unordered_set<const hkpEntity*> seen;
    seen.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        // seen lets a repeated entity through once; without it the second entry would remove the
        // entity again after its reference was dropped. Repeats and null entries get the same
        // warning as strangers.
        if (e && e->m_world == this && e->m_simulationIsland && seen.insert(e).second) {
            held.pushBack(e);
        } else {
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                            "removeEntityBatch: an entity is not in this world; it is skipped", "dynamics/world", 0);
        }
    }
    if (held.getSize() == 0) {
        return;
    }
    // Held to the end, so that a removal asked for by a callback is queued and cannot change the
    // held list's entities under the loop below.
    m_criticalOperationsLockCount = 1;
    hkMonitorStream::timerListBegin("LtRemEntities", "StInit+CallBck");
    if (m_simulation) {
        // Done while the entities still have their agents and broadphase entries, which the steps
        // below take away.
        m_simulation->resetCollisionInformationForEntities(held.begin(), held.getSize(), this, true);
    }
    hkArray<hkpBroadPhaseHandle*> handles;
    for (hkpEntity* e : held) {
        if (e->getShape()) {
            handles.pushBack(&e->m_collidable.m_broadPhaseHandle);
        }
    }
    hkMonitorStream::timerSplit("StBroadPhase");
    hkArray<hkpBroadPhasePair> lost;
    if (m_broadPhase && handles.getSize() > 0) {
        m_broadPhase->removeObjectBatch(handles, lost);
    }
    hkMonitorStream::timerSplit("StDelAgents");
    if (lost.getSize() > 0) {
        m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
    }
    hkMonitorStream::timerSplit("StRemoveCb");
    for (hkpEntity* e : held) {
        // The lost pairs cover agents that came from an overlap; this loop ends those that remain.
        // Each removeAgent has to shorten the list, or the loop would not end.
        while (e->m_collidable.m_collisionEntries.getSize() > 0) {
            hkpWorldOps::removeAgent(e->m_collidable.m_collisionEntries.back().m_agentEntry);
        }
        // The entity still has its island here, but entities earlier in the batch have already
        // left the world.
        fireEntityRemoved(e);
        hkpWorldOps::removeEntityFromIsland(this, e);
        e->updateChildShapeAabbCache(nullptr, nullptr);
        if (e->memSizeAndFlags == 0) {
            e->deallocateInternalArrays();
        }
        e->removeReference();
    }
    hkMonitorStream::timerListEnd("lt");
    unlockCriticalOperations();
}

// Links a constraint into the islands of its two entities and returns it. Null means queued,
// already owned by an island, or refused because an entity or the data is missing or the entity
// belongs elsewhere.
hkpConstraintInstance* hkpWorld::addConstraint(hkpConstraintInstance* constraint)
{
    if (areCriticalOperationsLocked()) {
        queueOperation(hkpWorldOperation(hkpWorldOperation::ADD_CONSTRAINT, constraint));
        return nullptr;
    }
    if (constraint->m_owner) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "addConstraint: the constraint is already in a world; nothing changes", "dynamics/world", 0);
        return nullptr;
    }
    // Steps below, such as addAction for a chain, lock and unlock. The flag stops those unlocks
    // from running queued operations while the constraint is only half added.
    m_blockExecutingPendingOperations = true;
    // A constraint with one null entity is tied to a fixed body instead, so the tests and the
    // island code below can count on two entities. The refusal path gives the substitutes back.
    constraint->substituteFixedBodyForNulls();
    hkpEntity* a = constraint->m_entities[0];
    hkpEntity* b = constraint->m_entities[1];
    if (!a || !b || a->m_world != this || b->m_world != this || !constraint->m_data) {
        // Records of entities outside this world would name islands the world does not hold.
        constraint->releaseFixedBodySubstitutes(this);
        m_blockExecutingPendingOperations = false;
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "addConstraint: an entity of the constraint is not in this world; nothing changes",
                        "dynamics/world", 0);
        return nullptr;
    }
    hkpWorldOps::addConstraintLocked(this, constraint, true);
    // A chain's action keeps all its chained bodies in one island: it comes with the chain.
    if (constraint->getType() == hkpConstraintInstance::TYPE_CHAIN) {
        hkpAction* action = static_cast<hkpConstraintChainInstance*>(constraint)->getAction();
        // An action that already has a world was added before and is left there.
        if (action && !action->getWorld()) {
            addAction(action);
        }
    }
    m_blockExecutingPendingOperations = false;
    // Runs what the blocked unlocks left in the queue.
    if (m_criticalOperationsLockCount == 0 && m_pendingOperationsCount != 0) {
        executePendingOperations();
    }
    return constraint;
}

hkpConstraintInstance* hkpWorld::createAndAddConstraintInstance(hkpEntity* a, hkpEntity* b, hkpConstraintData* data)
{
    hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(a, b, data, hkpConstraintInstance::PRIORITY_PSI);
    // Reads the data at once, so it must not be null.
    c->m_userData = data->m_userData;
    // The result is not looked at: the new constraint is returned even when it was queued or
    // refused, and the creation reference goes to the caller. m_owner tells whether it is in a
    // world.
    addConstraint(c);
    return c;
}

// Takes a constraint out of its island. For a chain the action goes first, while the chain and its
// bodies are still linked.
bool hkpWorld::removeConstraint(hkpConstraintInstance* constraint)
{
    if (areCriticalOperationsLocked()) {
        queueOperation(hkpWorldOperation(hkpWorldOperation::REMOVE_CONSTRAINT, constraint));
        return false;
    }
    if (!constraint->m_owner || constraint->m_owner->m_world != this) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "removeConstraint: the constraint is not in this world; nothing changes", "dynamics/world", 0);
        return false;
    }
    m_criticalOperationsLockCount = 1;
    if (constraint->getType() == hkpConstraintInstance::TYPE_CHAIN) {
        hkpAction* action = static_cast<hkpConstraintChainInstance*>(constraint)->getAction();
        if (action && action->getWorld() == this) {
            // removeAction would only queue here, because this method holds the lock, so the
            // version without the lock test is called.
            removeActionImmediately(action);
        }
    }
    hkpWorldOps::removeConstraintLocked(this, constraint, true);
    constraint->releaseFixedBodySubstitutes(this);
    unlockCriticalOperations();
    return true;
}

void hkpWorld::activateRegion(const hkAabb& box)
{
    if (areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::ACTIVATE_REGION, nullptr);
        // The queued operation outlives the caller's box, so a copy in thread memory goes into the
        // queue.
        hkAabb* copy = static_cast<hkAabb*>(hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkAabb)), 4));
        *copy = box;
        op.m_object2 = copy;
        queueOperation(op);
        return;
    }
    if (!m_broadPhase) {
        return;
    }
    hkArray<hkpBroadPhasePair> hits;
    m_broadPhase->queryAabb(box, hits);
    for (const hkpBroadPhasePair& p : hits) {
        // The query puts the object it hit in m_b. The type test has to come before the cast,
        // because phantoms and border plates are hit as well and are not entities.
        const hkpTypedBroadPhaseHandle* h = static_cast<const hkpTypedBroadPhaseHandle*>(p.m_b);
        if (h->m_type == hkpWorldObject::BROAD_PHASE_ENTITY) {
            static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(hkpTypedBroadPhaseDispatcher::getCollidable(h)))
                ->activate();
        }
    }
}

// Attaches an action to its entities and to one island, merging the islands of the entities that
// are not fixed, so that the action never reaches across two islands. Null means queued or already
// in a world.
hkpAction* hkpWorld::addAction(hkpAction* action)
{
    if (areCriticalOperationsLocked()) {
        queueOperation(hkpWorldOperation(hkpWorldOperation::ADD_ACTION, action));
        return nullptr;
    }
    if (action->m_world) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "addAction: the action is already in a world; nothing changes", "dynamics/world", 0);
        return nullptr;
    }
    // The world's reference; removeActionImmediately drops it.
    action->addReference();
    lockCriticalOperations();
    hkInplaceArray<hkpEntity*, 10> entities;
    action->collectEntities(entities);
    action->m_world = this;
    hkpEntity* first = nullptr;
    for (hkpEntity* e : entities) {
        if (!e) {
            continue;
        }
        // The entity lists the action even when it is fixed, so that removing the action can find
        // it there.
        e->m_actions.pushBack(action);
        if (e->m_simulationIsland && !e->m_simulationIsland->isFixedIsland()) {
            // For a fixed body F, a body A in island 1 and a body B in island 2, F is passed over,
            // A's island gets the action, and B's island is merged with A's.
            if (!first) {
                first = e;
                e->m_simulationIsland->addAction(action);
            } else if (e->m_simulationIsland != first->m_simulationIsland) {
                hkpWorldOps::mergeIslandsOfEntities(this, first, e);
            }
        }
    }
    if (!first) {
        // No entity with a movable island: the fixed island keeps the action, and the destructor
        // looks there for what is left.
        m_fixedIsland->addAction(action);
    }
    unlockCriticalOperations();
    // Sent after the unlock, when queued changes have run and the action is fully linked.
    fireActionAdded(action);
    return action;
}

void hkpWorld::removeAction(hkpAction* action)
{
    if (areCriticalOperationsLocked()) {
        queueOperation(hkpWorldOperation(hkpWorldOperation::REMOVE_ACTION, action));
        return;
    }
    removeActionImmediately(action);
}

// Removes the action without the lock test, for callers that hold the lock themselves, such as
// removeConstraint, and for the destructor. The action must be listed in its own island; otherwise
// it is reported and left alone.
void hkpWorld::removeActionImmediately(hkpAction* action)
{
    hkpSimulationIsland* island = action->m_island;
    if (action->m_world != this || !island || island->m_actions.indexOf(action) < 0) {
        hkpReportNotRegistered("removeAction: the action is not in this world");
        return;
    }
    // Keeps the action alive to the end of the method, since the world's reference is dropped half
    // way through.
    action->addReference();
    lockCriticalOperations();
    // The listeners see the action while it is still linked to its entities, island and world.
    fireActionRemoved(action);
    hkInplaceArray<hkpEntity*, 10> entities;
    action->collectEntities(entities);
    for (hkpEntity* e : entities) {
        if (!e) {
            continue;
        }
        const int i = e->m_actions.indexOf(action);
        if (i >= 0) {
            e->m_actions.removeAt(i);
        }
    }
    island->removeAction(action);
    action->m_world = nullptr;
    action->removeReference();
    // An island goes on the dirty list at most once; m_dirtyListIndex tells whether it is there
    // and where. Its later cleanup can split it, now that the action no longer ties its bodies
    // together. The fixed island never goes on that list, so its array is compacted at once.
    if (island->m_dirtyListIndex == hkpSimulationIsland::NO_INDEX && !island->isFixedIsland()) {
        island->m_dirtyListIndex = uint32_t(m_dirtySimulationIslands.getSize());
        m_dirtySimulationIslands.pushBack(island);
    } else if (island->isFixedIsland()) {
        hkpWorldOps::compactArray(island->m_actions);
        island->m_actionListCleanupNeeded = 0;
    }
    unlockCriticalOperations();
    action->removeReference();
}

// Adds an entity to an action that may already be in the world and repairs the rule that an action
// lives in the island of its movable entities. A fixed entity changes nothing about the island,
// nor does an action that has none yet.
void hkpWorld::attachActionToEntity(hkpAction* action, hkpEntity* entity)
{
    entity->m_actions.pushBack(action);
    hkpSimulationIsland* ai = action->m_island;
    if (!ai || entity->isFixed()) {
        return;
    }
    if (ai->isFixedIsland()) {
        // Until now the action had only fixed entities; its first movable one pulls it out of the
        // fixed island.
        const int i = ai->m_actions.indexOf(action);
        if (i >= 0) {
            ai->m_actions.removeAtAndCopy(i);
        }
        entity->m_simulationIsland->addAction(action);
    } else if (entity->m_simulationIsland != ai && ai->m_entities.getSize() > 0) {
        // The first entity stands for the action's island in the merge.
        hkpWorldOps::mergeIslandsOfEntities(this, ai->m_entities[0], entity);
    }
}

// Undoes the link to one entity and finds the action a new home if its island is no longer that of
// an entity it still acts on.
void hkpWorld::detachActionFromEntity(hkpAction* action, hkpEntity* entity)
{
    const int i = entity->m_actions.indexOf(action);
    if (i < 0) {
        hkpReportNotRegistered("detachActionFromEntity: the action is not attached to the entity");
        return;
    }
    entity->m_actions.removeAt(i);
    if (entity->m_simulationIsland) {
        // The action may have been all that held the entity to the others, so the island is asked
        // to check whether it falls apart.
        entity->m_simulationIsland->m_splitCheckRequested = 1;
    }
    hkInplaceArray<hkpEntity*, 10> entities;
    action->collectEntities(entities);
    hkpSimulationIsland* target = nullptr;
    for (hkpEntity* e : entities) {
        if (!e || e == entity || !e->m_simulationIsland) {
            continue;
        }
        target = e->m_simulationIsland;
        // Stops at the first movable island. If there are only fixed ones the last of them stays
        // the target, and with no other entity the target is null and the action stays where it
        // is.
        if (!target->isFixedIsland()) {
            break;
        }
    }
    hkpSimulationIsland* current = action->m_island;
    if (target && current && target != current) {
        const int k = current->m_actions.indexOf(action);
        if (k >= 0) {
            // The slot is emptied and not erased, so the other actions keep their positions until
            // the island is cleaned up. The fixed island is cleaned at once.
            current->m_actions[k] = nullptr;
            current->m_actionListCleanupNeeded = 1;
            if (current->isFixedIsland()) {
                hkpWorldOps::compactArray(current->m_actions);
                current->m_actionListCleanupNeeded = 0;
            }
        }
        target->addAction(action);
    }
}


namespace {
template <class T>
void removeListener(hkArray<T*>& a, T* l, const char* what)
{
    // The slot is set to null and stays in the array, so a listener may remove itself or others
    // during a dispatch without shifting the entries being walked. A later compaction closes the
    // gap.
    if (!hkpListenerArray::nullSlot(a, l)) {
        hkpReportNotRegistered(what);
    }
}
} // namespace

void hkpWorld::removeActionListener(hkpActionListener* l)
{
    removeListener(m_actionListeners, l, "removeActionListener: the listener is not registered with this world");
}

void hkpWorld::removeEntityListener(hkpEntityListener* l)
{
    removeListener(m_entityListeners, l, "removeEntityListener: the listener is not registered with this world");
}

void hkpWorld::removeConstraintListener(hkpConstraintListener* l)
{
    removeListener(m_constraintListeners, l,
                   "removeConstraintListener: the listener is not registered with this world");
}

void hkpWorld::removeIslandActivationListener(hkpIslandActivationListener* l)
{
    removeListener(m_islandActivationListeners, l,
                   "removeIslandActivationListener: the listener is not registered with this world");
}

void hkpWorld::removeWorldDeletionListener(hkpWorldDeletionListener* l)
{
    removeListener(m_worldDeletionListeners, l,
                   "removeWorldDeletionListener: the listener is not registered with this world");
}

void hkpWorld::removeWorldPostSimulationListener(hkpWorldPostSimulationListener* l)
{
    removeListener(m_worldPostSimulationListeners, l,
                   "removeWorldPostSimulationListener: the listener is not registered with this world");
}

void hkpWorld::removeWorldPostIntegrateListener(hkpWorldPostIntegrateListener* l)
{
    removeListener(m_worldPostIntegrateListeners, l,
                   "removeWorldPostIntegrateListener: the listener is not registered with this world");
}

void hkpWorld::removeWorldPostCollideListener(hkpWorldPostCollideListener* l)
{
    removeListener(m_worldPostCollideListeners, l,
                   "removeWorldPostCollideListener: the listener is not registered with this world");
}

void hkpWorld::removeIslandPostIntegrateListener(hkpIslandPostIntegrateListener* l)
{
    removeListener(m_islandPostIntegrateListeners, l,
                   "removeIslandPostIntegrateListener: the listener is not registered with this world");
}

void hkpWorld::removeIslandPostCollideListener(hkpIslandPostCollideListener* l)
{
    removeListener(m_islandPostCollideListeners, l,
                   "removeIslandPostCollideListener: the listener is not registered with this world");
}

void hkpWorld::removeCollisionListener(hkpCollisionListener* l)
{
    removeListener(m_collisionListeners, l, "removeCollisionListener: the listener is not registered with this world");
}

void hkpWorld::removeContactImpulseLimitBreachedListener(hkpContactImpulseLimitBreachedListener* l)
{
    removeListener(m_contactImpulseLimitBreachedListeners, l,
                   "removeContactImpulseLimitBreachedListener: the listener is not registered with this world");
}

void hkpWorld::fireActionAdded(hkpAction* action)
{
    hkpListenerArray::dispatch(m_actionListeners, "TtactAddCb",
                               [&](hkpActionListener* l) { l->actionAddedCallback(action); });
}

void hkpWorld::fireActionRemoved(hkpAction* action)
{
    hkpListenerArray::dispatch(m_actionListeners, "TtactRemCb",
                               [&](hkpActionListener* l) { l->actionRemovedCallback(action); });
}

void hkpWorld::fireConstraintAdded(hkpConstraintInstance* constraint)
{
    hkpListenerArray::dispatch(m_constraintListeners, "TtconAddCb",
                               [&](hkpConstraintListener* l) { l->constraintAddedCallback(constraint); });
}

void hkpWorld::fireConstraintRemoved(hkpConstraintInstance* constraint)
{
    hkpListenerArray::dispatch(m_constraintListeners, "TtconRemCb",
                               [&](hkpConstraintListener* l) { l->constraintRemovedCallback(constraint); });
}

void hkpWorld::fireWorldDeleted()
{
    hkpListenerArray::dispatch(m_worldDeletionListeners, "TtworldDelCb",
                               [&](hkpWorldDeletionListener* l) { l->worldDeletedCallback(this); });
}

// Walks from the last listener to the first, so listeners appended by a callback are not called in
// this round.
void hkpWorld::fireWorldPostSimulation()
{
    // A listener may remove others and run a nested dispatch of this array, which compacts it:
    // the walk notices the array shrinking and moves its index down by as much.
    hkArray<hkpWorldPostSimulationListener*>& a = m_worldPostSimulationListeners;
    int seen = a.getSize();
    for (int i = seen - 1; i >= 0; --i) {
        const int now = a.getSize();
        if (now < seen) {
            // Five listeners, and the callback at index 4 removes those at 0 and 1 and causes a
            // compaction to three. The loop steps to 3, sees 5 become 3, and moves to 1, where the
            // listener that was at 3 now stands.
            i -= seen - now;
            seen = now;
            if (i < 0) {
                break;
            }
        }
        if (hkpWorldPostSimulationListener* l = a[i]) {
            hkMonitorStream::timerBegin("TtpostSimCb");
            l->postSimulationCallback(this);
            hkMonitorStream::timerEnd("Et");
        }
    }
    // Closes the slots that callbacks emptied during the walk.
    hkpListenerArray::compact(a);
}

void hkpWorld::fireEntityMovedWhileInactive(hkpEntity* entity)
{
    // Uses the post-simulation array, so a listener registered there receives both kinds of call.
    hkpListenerArray::dispatch(m_worldPostSimulationListeners, "TtentMvdCb",
                               [&](hkpWorldPostSimulationListener* l) { l->inactiveEntityMovedCallback(entity); });
}

void hkpWorld::fireWorldPostIntegrate(const hkpStepTimes& stepInfo)
{
    hkpListenerArray::dispatch(m_worldPostIntegrateListeners, "TtpostIntCb",
                               [&](hkpWorldPostIntegrateListener* l) { l->postIntegrateCallback(this, stepInfo); });
}

void hkpWorld::fireWorldPostCollide(const hkpStepTimes& stepInfo)
{
    hkpListenerArray::dispatch(m_worldPostCollideListeners, "TtpostCollCb",
                               [&](hkpWorldPostCollideListener* l) { l->postCollideCallback(this, stepInfo); });
}

void hkpWorld::fireIslandPostIntegrate(hkpSimulationIsland* island, const hkpStepTimes& stepInfo)
{
    hkpListenerArray::dispatch(m_islandPostIntegrateListeners, "TtpostIntCb",
                               [&](hkpIslandPostIntegrateListener* l) { l->postIntegrateCallback(island, stepInfo); });
}

void hkpWorld::fireIslandPostCollide(hkpSimulationIsland* island, const hkpStepTimes& stepInfo)
{
    hkpListenerArray::dispatch(m_islandPostCollideListeners, "TtpostCollCb",
                               [&](hkpIslandPostCollideListener* l) { l->postCollideCallback(island, stepInfo); });
}

void hkpWorld::fireContactImpulseLimitBreached(const hkpImpulseLimitBreach* breaches, int count)
{
    hkpListenerArray::dispatch(m_contactImpulseLimitBreachedListeners, "TtimpLimitCb",
                               [&](hkpContactImpulseLimitBreachedListener* l) {
                                   l->contactImpulseLimitBreachedCallback(breaches, count);
                               });
}

void hkpWorld::fireContactPointAdded(hkpContactAddedEvent& event)
{
    // The same event object may have been sent to other listeners before; the mark is cleared so
    // that the world's listeners do not see a value left from them.
    event.m_firedFrom = nullptr;
    hkpListenerArray::dispatch(m_collisionListeners, "TtcpAddCb",
                               [&](hkpCollisionListener* l) { l->contactPointAddedCallback(event); });
}

void hkpWorld::fireContactPointConfirmed(hkpContactConfirmedEvent& event)
{
    event.m_firedFrom = nullptr;
    hkpListenerArray::dispatch(m_collisionListeners, "TtcpConfCb",
                               [&](hkpCollisionListener* l) { l->contactPointConfirmedCallback(event); });
}

void hkpWorld::fireContactPointRemoved(hkpContactRemovedEvent& event)
{
    event.m_firedFrom = nullptr;
    hkpListenerArray::dispatch(m_collisionListeners, "TtcpRemCb",
                               [&](hkpCollisionListener* l) { l->contactPointRemovedCallback(event); });
}

void hkpWorld::fireContactProcess(hkpContactProcessedEvent& event)
{
    event.m_firedFrom = nullptr;
    hkpListenerArray::dispatch(m_collisionListeners, "TtcpProcCb",
                               [&](hkpCollisionListener* l) { l->contactProcessCallback(event); });
}

void hkpWorld::fireEntityAdded(hkpEntity* entity)
{
    hkpListenerArray::dispatch(m_entityListeners, "TtentAddCb",
                               [&](hkpEntityListener* l) { l->onEntityAdded(entity); });
    // The world's listeners hear first, then those of the entity itself; removal and shape changes
    // keep this order.
    hkpEntityCallbackUtil::fireEntityAdded(entity);
}

void hkpWorld::fireEntityRemoved(hkpEntity* entity)
{
    hkpListenerArray::dispatch(m_entityListeners, "TtentRemCb",
                               [&](hkpEntityListener* l) { l->onEntityRemoved(entity); });
    hkpEntityCallbackUtil::fireEntityRemoved(entity);
}

void hkpWorld::fireEntityShapeSet(hkpEntity* entity)
{
    hkpListenerArray::dispatch(m_entityListeners, "TtsetShapeCb",
                               [&](hkpEntityListener* l) { l->onEntityShapeSet(entity); });
    hkpEntityCallbackUtil::fireEntityShapeSet(entity);
}

namespace {
template <class Call>
void walkActivationListeners(hkpSimulationIsland* island, const char* timer, Call call)
{
    // Iterates the live entity list, so that list must not change during the callbacks. The two
    // callers hold the critical-operations lock for this reason. Entities without
    // m_extendedListeners have no activation listeners and are passed over.
    for (hkpEntity* e : island->m_entities) {
        if (e->m_extendedListeners) {
            hkSmallArray<hkpEntityActivationListener*>& ls = e->m_extendedListeners->m_activationListeners;
            hkpListenerArray::dispatch(ls, timer, [&](hkpEntityActivationListener* l) { call(l, e); });
        }
    }
}
} // namespace

void hkpWorld::fireIslandActivated(hkpSimulationIsland* island)
{
    // A callback that adds or removes entities is queued until the unlock, so the island stays
    // whole while its entities are walked. When the caller already holds the lock, this unlock
    // does not run the queue.
    lockCriticalOperations();
    hkpListenerArray::dispatch(m_islandActivationListeners, "TtislActCb",
                               [&](hkpIslandActivationListener* l) { l->islandActivatedCallback(island); });
    walkActivationListeners(island, "TtentActCb",
                            [](hkpEntityActivationListener* l, hkpEntity* e) { l->entityActivatedCallback(e); });
    unlockCriticalOperations();
}

void hkpWorld::fireIslandDeactivated(hkpSimulationIsland* island)
{
    // Locked for the same reason as activation; the island listeners are told before the listeners
    // of the single entities.
    lockCriticalOperations();
    hkpListenerArray::dispatch(m_islandActivationListeners, "TtislDeacCb",
                               [&](hkpIslandActivationListener* l) { l->islandDeactivatedCallback(island); });
    walkActivationListeners(island, "TtentDeacCb",
                            [](hkpEntityActivationListener* l, hkpEntity* e) { l->entityDeactivatedCallback(e); });
    unlockCriticalOperations();
}
