#pragma once
// The world's construction record, with its defaults and solver presets.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"
#include "physics/collide/shape/hkAabb.h"

class hkpCollisionFilter;
class hkpConvexListFilter;

// Asked by the world whether enough memory is left (opaque here).
class hkpWorld;

// Watches the memory a world's step leaves free: after every successful step that ends at
// advanceTime the world asks whether minMemoryAvailable bytes are still available and, when they
// are not, lets the watchdog free memory for it (for example by removing bodies).
class hkWorldMemoryAvailableWatchDog : public hkReferencedObject {
public:
    virtual void freeMemory(hkpWorld* world) = 0;

    // Keeps the compiler from placing the member in the referenced object's tail, where the
    // reflected layout does not.
    uint32_t m_referencedTailPad = 0;
    int32_t m_minMemoryAvailable = 0;
};

// The record's members, apart from the reference-counted header, so that records copy.
struct hkpWorldCinfoData {
    hkVector4 m_gravity;
    int32_t m_broadPhaseQuerySize;
    float m_contactRestingVelocity;
    int8_t m_broadPhaseBorderBehaviour;
    hkAabb m_broadPhaseWorldAabb;
    float m_collisionTolerance;
    hkpCollisionFilter* m_collisionFilter;
    hkpConvexListFilter* m_convexListFilter;
    float m_expectedMaxLinearVelocity;
    int32_t m_sizeOfToiEventQueue;
    float m_expectedMinPsiDeltaTime;
    hkWorldMemoryAvailableWatchDog* m_memoryWatchDog;
    int32_t m_broadPhaseNumMarkers;
    int8_t m_contactPointGeneration;
    float m_solverTau;
    float m_solverDamp;
    int32_t m_solverIterations;
    int32_t m_solverMicrosteps;
    bool m_forceCoherentConstraintOrderingInSolver;
    float m_snapCollisionToConvexEdgeThreshold;
    float m_snapCollisionToConcaveEdgeThreshold;
    bool m_enableToiWeldRejection;
    bool m_enableDeprecatedWelding;
    float m_iterativeLinearCastEarlyOutDistance;
    int32_t m_iterativeLinearCastMaxIterations;
    float m_highFrequencyDeactivationPeriod;
    float m_lowFrequencyDeactivationPeriod;
    uint8_t m_deactivationNumInactiveFramesSelectFlag0;
    uint8_t m_deactivationNumInactiveFramesSelectFlag1;
    uint8_t m_deactivationIntegrateCounter;
    bool m_shouldActivateOnRigidBodyTransformChange;
    float m_deactivationReferenceDistance;
    float m_toiCollisionResponseRotateNormal;
    int32_t m_maxSectorsPerCollideTask;
    bool m_processToisMultithreaded;
    int32_t m_maxEntriesPerToiCollideTask;
    bool m_enableDeactivation;
    int8_t m_simulationType;
    bool m_enableSimulationIslands;
    uint32_t m_minDesiredIslandSize;
    bool m_processActionsInSingleThread;
    float m_frameMarkerPsiSnap;
};

class hkpWorldCinfo : public hkReferencedObject, public hkpWorldCinfoData {
public:
    enum SolverType : int8_t {
        SOLVER_TYPE_INVALID = 0,
        SOLVER_TYPE_2ITERS_SOFT = 1,
        SOLVER_TYPE_2ITERS_MEDIUM = 2,
        SOLVER_TYPE_2ITERS_HARD = 3,
        SOLVER_TYPE_4ITERS_SOFT = 4,
        SOLVER_TYPE_4ITERS_MEDIUM = 5,
        SOLVER_TYPE_4ITERS_HARD = 6,
        SOLVER_TYPE_8ITERS_SOFT = 7,
        SOLVER_TYPE_8ITERS_MEDIUM = 8,
        SOLVER_TYPE_8ITERS_HARD = 9,
        SOLVER_TYPE_MAX_ID = 10,
    };
    enum SimulationType : int8_t {
        SIMULATION_TYPE_INVALID = 0,
        SIMULATION_TYPE_DISCRETE = 1,
        SIMULATION_TYPE_CONTINUOUS = 2,
        SIMULATION_TYPE_MULTITHREADED = 3,
    };
    enum ContactPointGeneration : int8_t {
        CONTACT_POINT_ACCEPT_ALWAYS = 0,
        CONTACT_POINT_REJECT_DUBIOUS = 1,
        CONTACT_POINT_REJECT_MANY = 2,
    };
    enum BroadPhaseBorderBehaviour : int8_t {
        BROADPHASE_BORDER_ASSERT = 0,
        BROADPHASE_BORDER_FIX_ENTITY = 1,
        BROADPHASE_BORDER_REMOVE_ENTITY = 2,
        BROADPHASE_BORDER_DO_NOTHING = 3,
    };

    hkpWorldCinfo();
    // Completes a record loaded in place; a resting velocity of 0 becomes 3.40282e38.
    explicit hkpWorldCinfo(hkFinishLoadedObjectFlag flag);
    // Copies the members; the copy is a new record with reference count 1.
    hkpWorldCinfo(const hkpWorldCinfo& other) : hkReferencedObject(), hkpWorldCinfoData(other) {}
    hkpWorldCinfo& operator=(const hkpWorldCinfo& other)
    {
        static_cast<hkpWorldCinfoData&>(*this) = other;
        return *this;
    }

    void setSolverType(int type);
    void setBroadPhaseWorldSize(float size);
    // A loaded record may carry values the solver cannot work with (non-positive iterations,
    // microsteps, tau or damping): each is reported and replaced by its default. Returns the
    // number of values replaced.
    int validate();

};
