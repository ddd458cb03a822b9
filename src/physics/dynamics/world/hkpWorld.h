#pragma once
// The root object of the dynamics: owns the simulation, the broadphase, the collision
// dispatcher and filters, the simulation islands, a fixed body for the static environment, the
// pending-operation queue, the locks and the listener arrays. Built once from an hkpWorldCinfo.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/thread/hkMultiThreadCheck.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/solver/hkpSolverInfo.h"
#include "physics/dynamics/collide/hkpCollisionEvents.h"
#include "physics/dynamics/entity/hkpEntityListener.h"
#include "physics/dynamics/world/hkpSimulation.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/dynamics/world/hkpWorldListeners.h"
#include "physics/dynamics/world/hkpWorldOperationQueue.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

class hkJobThreadQueue;
class hkpAction;
class hkpMultiThreadedSimulation;
class hkpConstraintData;
class hkpConstraintInstance;
class hkpBroadPhase;
class hkpBroadPhaseBorder;
class hkpBroadPhaseBorderListener;
class hkpPhantom;
class hkpPhysicsSystem;
class hkpPhantomBroadPhaseListener;
class hkpPhantomListener;
class hkpTypedBroadPhaseDispatcher;
class hkpEntityEntityBroadPhaseListener;
class hkpCollisionDispatcher;
class hkpCollisionFilter;
class hkpConvexListFilter;
class hkpEntity;
class hkpRigidBody;
class hkpSimulationIsland;
class hkpWorldMaintenanceMgr;
class hkpWorldObjectOperation;
class hkCriticalSection;
class hkpRayHitCollector;
class hkpCdPointCollector;
class hkpCdBodyPairCollector;
class hkStatisticsCollector;
struct hkpWorldRayCastInput;
struct hkpRayCastOutput;
struct hkpLinearCastRequest;
struct hkpCollidable;

struct hkpWorldDynamicsStepInfo {
    hkpStepTimes m_stepInfo;
    hkpSolverInfo m_solverInfo;
};

class hkpWorld : public hkReferencedObject {
public:
    enum : int { SDK_VERSION = 50500, ERROR_ID_VERSION = 0x53C94B42 };

    hkpWorld(const hkpWorldCinfo& info, int sdkVersion = SDK_VERSION);
    // Finishing constructor of a loaded world: reference count 1 and this class's table; the
    // island and listener arrays start empty (storage not owned) and the thread check disabled.
    // Every other member keeps what was loaded.
    explicit hkpWorld(hkFinishLoadedObjectFlag f);
    ~hkpWorld() override;

    void getCinfo(hkpWorldCinfo& info) const;

    // --- critical-operation lock and deferral ---
    void lockCriticalOperations() { ++m_criticalOperationsLockCount; }
    void unlockCriticalOperations();
    bool areCriticalOperationsLocked() const { return m_criticalOperationsLockCount != 0; }
    void queueOperation(const hkpWorldOperation& op);
    void executePendingOperations();
    void lock();
    void unlock();
    bool isLocked() const;
    // Guards constraint changes while islands are solved on several threads; a single-threaded
    // world has no such lock and these do nothing.
    void lockIslandForConstraintUpdate();
    void unlockIslandForConstraintUpdate();

    // --- stepping (each forwards to the simulation) ---
    hkpStepResult integrate(float delta) { return m_simulation->integrate(delta); }
    hkpStepResult collide() { return m_simulation->collide(); }
    // Both end a step: after a successful one the memory watchdog (when set) frees memory when
    // less than its minimum is available.
    hkpStepResult advanceTime();
    hkpStepResult stepDeltaTime(float delta);
    // The multithreaded step's stages and settings, forwarded to a multithreaded simulation;
    // for the other kinds nothing happens and null or 0 comes back.
    hkpMultiThreadedSimulation* getMultiThreadedSimulation() const;
    void stepBeginSt(float delta);
    void stepProcessMt(int threadToken);
    void finishMtStep();
    int getThreadToken();
    void resetThreadTokens();
    hkJobThreadQueue* getJobQueue();
    int getMultithreadConfig() const;
    void setMultithreadConfig(int config);
    float getCurrentTime() const { return m_simulation->m_currentTime; }
    float getCurrentPsiTime() const { return m_simulation->m_currentPsiTime; }
    void setFrameTimeMarker(float offset) { m_simulation->m_simulateUntilTime = m_simulation->m_currentTime + offset; }
    bool isSimulationAtMarker() const { return m_simulation->m_simulateUntilTime == m_simulation->m_currentTime; }
    bool isSimulationAtPsi() const { return m_simulation->m_currentTime == m_simulation->m_currentPsiTime; }
    int calcRequiredSolverBufferSize() const { return m_simulation->calcRequiredSolverBufferSize(); }
    // Moves the entities back to the current time and collides them again (mode bits of
    // hkpSimulation::ReintegrationRecollideMode); queued while the world is locked.
    void reintegrateAndRecollideEntities(hkpEntity** entities, int count, int mode);
    void checkMemoryWatchDog(hkpStepResult result);
    // Queues an array request (batch add or remove, reintegration) as records of at most 65535.
    void queueEntityArray(int kind, hkpEntity* const* entities, int count, uint8_t mode);

    // --- entities ---
    // The entity; null when queued.
    hkpEntity* addEntity(hkpEntity* entity, hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    // True when removed now; false when queued or when the entity is not in this world
    // (reported; nothing changes).
    bool removeEntity(hkpEntity* entity);
    // Many entities at once: one island for the movable ones, one broadphase call.
    void addEntityBatch(hkpEntity* const* entities, int count,
                        hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    // Entities this world does not hold are reported and skipped.
    void removeEntityBatch(hkpEntity* const* entities, int count);

    // Wakes every entity whose broadphase box overlaps the box (queued while locked).
    void activateRegion(const hkAabb& box);

    // Calls the object's operation with the argument, later when the world is locked; returns
    // the object.
    hkpWorldObjectOperation* callObjectOperation(hkpWorldObjectOperation* object, uintptr_t argument);

    // --- phantoms ---
    // The phantom; null when queued. A phantom already in a world is reported and not added.
    hkpPhantom* addPhantom(hkpPhantom* phantom);
    // A phantom this world does not hold is reported and nothing changes.
    void removePhantom(hkpPhantom* phantom);
    // Many phantoms with one broadphase call each way (queued while locked). Null entries are
    // skipped; a phantom already in a world (for add) or not in this one (for remove) is reported
    // and skipped.
    void addPhantomBatch(hkpPhantom* const* phantoms, int count);
    void removePhantomBatch(hkpPhantom* const* phantoms, int count);
    const hkArray<hkpPhantom*>& getPhantoms() const { return m_phantoms; }

    // --- casts ---
    // Every hit of the ray goes to the collector (filtered by the world's collision filter).
    void castRay(const hkpWorldRayCastInput& request, hkpRayHitCollector& collector) const;
    // The nearest hit only: its collidable, fraction, shape keys and world-space normal.
    void castRay(const hkpWorldRayCastInput& request, hkpRayCastOutput& output) const;
    // Sweeps the collidable's shape from its position to request.m_to against the world; the
    // collidable itself is never reported.
    void linearCast(const hkpCollidable* collidable, const hkpLinearCastRequest& request,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector = nullptr) const;

    // --- collision filter, queries and world settings ---
    // Installs the filter (one that accepts every pair for null) for the broadphase pairs and
    // the collision input; when asked, brings the world's agents and overlaps in line with it.
    void setCollisionFilter(hkpCollisionFilter* filter, bool updateFromWorld = true,
                            int worldMode = hkpWorldOps::HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                            int collectionMode = hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    hkpCollisionFilter* getCollisionFilter() const { return m_collisionFilter; }
    // The entity's agents lose the pairs the filter now rejects (and their islands are checked
    // for a split); a full check also creates agents for overlapping pairs it now accepts and
    // brings the phantoms overlapping the entity in line. Queued while the world is locked.
    void updateCollisionFilterOnEntity(hkpEntity* entity, int mode, int collectionMode);
    // The phantom's overlap list follows the filter. Queued while the world is locked.
    void updateCollisionFilterOnPhantom(hkpPhantom* phantom, int collectionMode);
    // Every agent (and with a full check every entity and phantom) follows the filter; the
    // entity-pairs-only mode removes agents but never creates any. Queued while locked.
    void updateCollisionFilterOnWorld(int mode, int collectionMode);
    // Closest points and penetrations of the collidable against every collidable with a shape
    // whose broadphase box overlaps its box, through the dispatcher's functions and the world's
    // filter; the collidable is never tested against itself. Penetrations stop at the first
    // pair after which the collector asks for an early out.
    void getClosestPoints(const hkpCollidable* collidable, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) const;
    void getPenetrations(const hkpCollidable* collidable, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) const;
    // Moves the broadphase's origin (mode 0: the objects move by the shift, 1: the world box
    // does) and hands its new offsets to the collision input.
    void shiftBroadPhase(const hkVector4& shift, hkVector4& effectiveShift, int mode);
    void setGravity(const hkVector4& gravity) { m_gravity = gravity; }
    // The old border leaves the world and is released; the new one is held.
    void setBroadPhaseBorder(hkpBroadPhaseBorder* border);
    hkpBroadPhaseBorder* getBroadPhaseBorder() const { return m_broadPhaseBorder; }
    void setMemoryWatchDog(hkWorldMemoryAvailableWatchDog* watchDog);
    hkWorldMemoryAvailableWatchDog* getMemoryWatchDog() const { return m_memoryWatchDog; }
    // The memory-statistics walk over the world's objects, arrays and listener lists.
    void calcContentStatistics(hkStatisticsCollector* collector) const;

    // --- actions ---
    // The action; null when queued.
    hkpAction* addAction(hkpAction* action);
    void removeAction(hkpAction* action);
    // An action this world does not hold is reported and nothing changes.
    void removeActionImmediately(hkpAction* action);
    void attachActionToEntity(hkpAction* action, hkpEntity* entity);
    void detachActionFromEntity(hkpAction* action, hkpEntity* entity);

    // --- constraints ---
    // The instance; null when queued. A null entity of the instance is replaced by the world's
    // fixed body while the instance is in the world. An instance that is already in a world, or
    // whose entities are not in this world, is reported and nothing changes (null).
    hkpConstraintInstance* addConstraint(hkpConstraintInstance* constraint);
    // A new instance (priority 1, the data's user value) for A and B with the data, added.
    hkpConstraintInstance* createAndAddConstraintInstance(hkpEntity* a, hkpEntity* b, hkpConstraintData* data);
    // True when removed now; false when queued or when the instance is not in this world
    // (reported; nothing changes).
    bool removeConstraint(hkpConstraintInstance* constraint);

    // --- physics systems ---
    // Bodies (one batch when none is null, activated when the system is active), phantoms,
    // actions, then the constraints that have an entity.
    void addPhysicsSystem(const hkpPhysicsSystem* system);
    // Constraints, actions, bodies, then phantoms.
    void removePhysicsSystem(const hkpPhysicsSystem* system);
    // The world's contents as a new system (the caller holds its reference).
    hkpPhysicsSystem* getWorldAsOneSystem() const;
    // A system of the fixed and sleeping bodies when there are any, and one of the rest; the
    // caller holds a reference on each.
    void getWorldAsSystems(hkArray<hkpPhysicsSystem*>& systemsOut) const;

    // --- listeners ---
    // Add appends (repeats are not checked); remove nulls the listener's slot, which the next
    // dispatch over that array compacts away. Removing a listener that is not registered changes
    // nothing and is reported.
    void addActionListener(hkpActionListener* l) { m_actionListeners.pushBack(l); }
    void removeActionListener(hkpActionListener* l);
    void addEntityListener(hkpEntityListener* l) { m_entityListeners.pushBack(l); }
    void removeEntityListener(hkpEntityListener* l);
    void addPhantomListener(hkpPhantomListener* l) { m_phantomListeners.pushBack(l); }
    void removePhantomListener(hkpPhantomListener* l);
    void addConstraintListener(hkpConstraintListener* l) { m_constraintListeners.pushBack(l); }
    void removeConstraintListener(hkpConstraintListener* l);
    void addWorldDeletionListener(hkpWorldDeletionListener* l) { m_worldDeletionListeners.pushBack(l); }
    void removeWorldDeletionListener(hkpWorldDeletionListener* l);
    void addIslandActivationListener(hkpIslandActivationListener* l) { m_islandActivationListeners.pushBack(l); }
    void removeIslandActivationListener(hkpIslandActivationListener* l);
    void addWorldPostSimulationListener(hkpWorldPostSimulationListener* l) { m_worldPostSimulationListeners.pushBack(l); }
    void removeWorldPostSimulationListener(hkpWorldPostSimulationListener* l);
    void addWorldPostIntegrateListener(hkpWorldPostIntegrateListener* l) { m_worldPostIntegrateListeners.pushBack(l); }
    void removeWorldPostIntegrateListener(hkpWorldPostIntegrateListener* l);
    void addWorldPostCollideListener(hkpWorldPostCollideListener* l) { m_worldPostCollideListeners.pushBack(l); }
    void removeWorldPostCollideListener(hkpWorldPostCollideListener* l);
    void addIslandPostIntegrateListener(hkpIslandPostIntegrateListener* l) { m_islandPostIntegrateListeners.pushBack(l); }
    void removeIslandPostIntegrateListener(hkpIslandPostIntegrateListener* l);
    void addIslandPostCollideListener(hkpIslandPostCollideListener* l) { m_islandPostCollideListeners.pushBack(l); }
    void removeIslandPostCollideListener(hkpIslandPostCollideListener* l);
    void addCollisionListener(hkpCollisionListener* l) { m_collisionListeners.pushBack(l); }
    void removeCollisionListener(hkpCollisionListener* l);
    void addContactImpulseLimitBreachedListener(hkpContactImpulseLimitBreachedListener* l)
    {
        m_contactImpulseLimitBreachedListeners.pushBack(l);
    }
    void removeContactImpulseLimitBreachedListener(hkpContactImpulseLimitBreachedListener* l);

    // Dispatch over the world's arrays: from the last listener to the first, each call under its
    // monitor timer, null slots skipped and compacted away after the walk.
    void fireActionAdded(hkpAction* action);
    void fireActionRemoved(hkpAction* action);
    void firePhantomAdded(hkpPhantom* phantom);
    void firePhantomRemoved(hkpPhantom* phantom);
    void firePhantomShapeChanged(hkpPhantom* phantom);
    void fireConstraintAdded(hkpConstraintInstance* constraint);
    void fireConstraintRemoved(hkpConstraintInstance* constraint);
    void fireWorldDeleted();
    void fireWorldPostSimulation();
    void fireWorldPostIntegrate(const hkpStepTimes& stepInfo);
    void fireWorldPostCollide(const hkpStepTimes& stepInfo);
    void fireIslandPostIntegrate(hkpSimulationIsland* island, const hkpStepTimes& stepInfo);
    void fireIslandPostCollide(hkpSimulationIsland* island, const hkpStepTimes& stepInfo);
    void fireContactImpulseLimitBreached(const hkpImpulseLimitBreach* breaches, int count);
    // The world's collision listeners (the event's firedFrom is null while they run).
    void fireContactPointAdded(hkpContactAddedEvent& event);
    void fireContactPointConfirmed(hkpContactConfirmedEvent& event);
    void fireContactPointRemoved(hkpContactRemovedEvent& event);
    void fireContactProcess(hkpContactProcessedEvent& event);
    // The world's entity listeners, then the entity's own (when an entity is added, removed or
    // reshaped); removal also makes the entity's constraints and actions let go of it.
    void fireEntityAdded(hkpEntity* entity);
    void fireEntityRemoved(hkpEntity* entity);
    void fireEntityShapeSet(hkpEntity* entity);
    void fireEntityMovedWhileInactive(hkpEntity* entity);
    // Under the critical-operation lock: the island-activation listeners, then every entity's
    // activation listeners.
    void fireIslandActivated(hkpSimulationIsland* island);
    void fireIslandDeactivated(hkpSimulationIsland* island);

    // Two access checks of the multithreading debug support; this build keeps no access marks,
    // so both do nothing.
    void checkReadAccess() const {}
    void checkWriteAccess() const {}

    const hkArray<hkpSimulationIsland*>& getActiveSimulationIslands() const { return m_activeSimulationIslands; }
    const hkArray<hkpSimulationIsland*>& getInactiveSimulationIslands() const { return m_inactiveSimulationIslands; }
    hkpRigidBody* getFixedRigidBody() const { return m_fixedRigidBody; }
    hkpSimulationIsland* getFixedIsland() const { return m_fixedIsland; }
    const hkpProcessCollisionInput* getCollisionInput() const { return m_collisionInput; }
    hkpSimulation* getSimulation() const { return m_simulation; }
    const hkVector4& getGravity() const { return m_gravity; }

    hkpSimulation* m_simulation;
    hkVector4 m_gravity;
    hkpSimulationIsland* m_fixedIsland;
    hkpRigidBody* m_fixedRigidBody;
    hkArray<hkpSimulationIsland*> m_activeSimulationIslands;
    hkArray<hkpSimulationIsland*> m_inactiveSimulationIslands;
    hkArray<hkpSimulationIsland*> m_dirtySimulationIslands;
    hkpWorldMaintenanceMgr* m_maintenanceMgr;
    hkWorldMemoryAvailableWatchDog* m_memoryWatchDog;
    hkpBroadPhase* m_broadPhase;
    hkpTypedBroadPhaseDispatcher* m_broadPhaseDispatcher;
    hkpPhantomBroadPhaseListener* m_phantomBroadPhaseListener;
    hkpEntityEntityBroadPhaseListener* m_entityEntityBroadPhaseListener;
    hkpBroadPhaseBorderListener* m_broadPhaseBorderListener;
    void* m_multithreadedSimulationJobData;
    hkpProcessCollisionInput* m_collisionInput;
    hkpCollisionFilter* m_collisionFilter;
    hkpCollisionDispatcher* m_collisionDispatcher;
    hkpConvexListFilter* m_convexListFilter;
    hkpPendingOperationQueue* m_pendingOperations;
    int m_pendingOperationsCount;
    int m_criticalOperationsLockCount;
    int m_criticalOperationsLockCountForPhantoms;
    bool m_blockExecutingPendingOperations;
    bool m_criticalOperationsAllowed;
    void* m_pendingOperationQueues;
    int m_pendingOperationQueueCount;
    hkMultiThreadCheck m_multiThreadCheck;
    bool m_processActionsInSingleThread;
    uint32_t m_minDesiredIslandSize;
    hkCriticalSection* m_modifyConstraintCriticalSection;
    hkCriticalSection* m_worldLock;
    hkCriticalSection* m_islandDirtyListCriticalSection;
    hkCriticalSection* m_propertyMasterLock;
    bool m_wantSimulationIslands;
    float m_snapCollisionToConvexEdgeThreshold;
    float m_snapCollisionToConcaveEdgeThreshold;
    bool m_enableToiWeldRejection;
    bool m_wantDeactivation;
    bool m_shouldActivateOnRigidBodyTransformChange;
    float m_deactivationReferenceDistance;
    float m_toiCollisionResponseRotateNormal;
    bool m_processToisMultithreaded;
    int m_maxSectorsPerCollideTask;
    int m_maxEntriesPerToiCollideTask;
    int m_simulationType;
    uint32_t m_lastEntityUid;
    hkArray<hkpPhantom*> m_phantoms;
    hkArray<hkpActionListener*> m_actionListeners;
    hkArray<hkpEntityListener*> m_entityListeners;
    hkArray<hkpPhantomListener*> m_phantomListeners;
    hkArray<hkpConstraintListener*> m_constraintListeners;
    hkArray<hkpWorldDeletionListener*> m_worldDeletionListeners;
    hkArray<hkpIslandActivationListener*> m_islandActivationListeners;
    hkArray<hkpWorldPostSimulationListener*> m_worldPostSimulationListeners;
    hkArray<hkpWorldPostIntegrateListener*> m_worldPostIntegrateListeners;
    hkArray<hkpWorldPostCollideListener*> m_worldPostCollideListeners;
    hkArray<hkpIslandPostIntegrateListener*> m_islandPostIntegrateListeners;
    hkArray<hkpIslandPostCollideListener*> m_islandPostCollideListeners;
    hkArray<hkpCollisionListener*> m_collisionListeners;
    hkArray<hkpContactImpulseLimitBreachedListener*> m_contactImpulseLimitBreachedListeners;
    hkpBroadPhaseBorder* m_broadPhaseBorder;
    hkpWorldDynamicsStepInfo m_dynamicsStepInfo;
    hkVector4 m_broadPhaseExtents[2];
    int m_broadPhaseNumMarkers;
    int m_sizeOfToiEventQueue;
    int m_broadPhaseQuerySize;
    int m_broadPhaseUpdateSize;
    int8_t m_contactPointGeneration;
    // Set when a stage finds the memory system refusing; the stages stop on it and the next
    // step resumes (the SDK base keeps no such state of its own).
    bool m_memoryOutOfMemory = false;
};
