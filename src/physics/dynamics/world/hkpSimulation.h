#pragma once
// The world's simulation: the world clock and the three stages that step the world (integrate,
// collide, advance time). The discrete simulation is the base; the continuous and multithreaded
// kinds derive from it.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpWorld;
class hkpEntity;
struct hkpAgentNnEntry;

enum hkpStepResult : uint32_t {
    HK_STEP_RESULT_SUCCESS = 0,
    HK_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION = 1,
    HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE = 2,
    HK_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE = 3,
};

class hkpSimulation : public hkReferencedObject {
public:
    enum : int { SIMULATION_TYPE_DISCRETE = 1, SIMULATION_TYPE_CONTINUOUS = 2, SIMULATION_TYPE_MULTITHREADED = 3 };
    enum LastProcessingStep : uint8_t { INTEGRATE = 0, COLLIDE = 1 };
    enum FindContacts : int { FIND_CONTACTS_DEFAULT = 0, FIND_CONTACTS_EXTRA = 1 };
    enum ReintegrationRecollideMode : int {
        RR_MODE_REINTEGRATE = 1,
        RR_MODE_RECOLLIDE_BROADPHASE = 2,
        RR_MODE_RECOLLIDE_NARROWPHASE = 4,
        RR_MODE_ALL = 7,
    };

    explicit hkpSimulation(hkpWorld* world);
    // Finishing a simulation loaded in place (reference count 1, class): its stored clock and
    // step state are put back by hkpDynamicsFinishHooks; it belongs to no world until a world
    // adopts it.
    explicit hkpSimulation(hkFinishLoadedObjectFlag f) : hkReferencedObject(f), m_world(nullptr) {}

    virtual int getSimulationType() const { return SIMULATION_TYPE_DISCRETE; }

    virtual hkpStepResult stepDeltaTime(float delta);
    virtual hkpStepResult integrate(float delta);
    virtual hkpStepResult collide();
    virtual hkpStepResult advanceTime();
    // Broadphase and narrow phase over these entities for the given step.
    virtual void collideEntitiesDiscrete(hkpEntity** entities, int numEntities, hkpWorld* world,
                                         const hkpStepTimes& stepInfo, FindContacts findExtra);
    // Forgets what the narrow phase cached for these entities (unless skipped) and marks their
    // bounds for recomputation.
    virtual void resetCollisionInformationForEntities(hkpEntity** entities, int numEntities, hkpWorld* world,
                                                      bool skipNarrowPhase);
    // Debug checks of the SDK's own builds; they check nothing here.
    virtual void assertThereIsNoCollisionInformationForEntities(hkpEntity**, int, hkpWorld*) {}
    virtual void removeCollisionInformationForAgent(hkpAgentNnEntry*) {}
    virtual void assertThereIsNoCollisionInformationForAgent(hkpAgentNnEntry*) {}
    virtual void reintegrateAndRecollideEntities(hkpEntity** entities, int numEntities, hkpWorld* world, int mode);
    virtual void collideInternal(const hkpStepTimes& stepInfo);
    // Moves every stored time of the simulation by the shift (the discrete kind stores none
    // beyond the clock, which the caller moves).
    virtual void warpTime(float shift);

    // The largest solver buffer any active island needs.
    int calcRequiredSolverBufferSize() const;

    // Keeps the compiler from placing the counter in the referenced object's tail, where the
    // reflected layout (and so a loaded simulation) does not.
    uint32_t m_referencedTailPad = 0;
    uint32_t m_determinismCheckFrameCounter = 0;
    hkpWorld* m_world;
    uint8_t m_lastProcessingStep = COLLIDE;
    float m_currentTime;
    float m_currentPsiTime;
    float m_physicsDeltaTime = 0.0f;
    float m_simulateUntilTime; // -1: no frame marker set
    float m_frameMarkerPsiSnap;
    uint32_t m_previousStepResult = HK_STEP_RESULT_SUCCESS;

protected:
    void integrateInternal(const hkpStepTimes& stepInfo);
    void discreteBroadPhase(hkpEntity* const* entities, int count);
    // The working arrays of the broadphase update, kept by a caller that updates many islands in
    // turn so each one reuses the storage of the one before instead of allocating its own.
    struct BroadPhaseScratch;
    void discreteBroadPhase(hkpEntity* const* entities, int count, BroadPhaseScratch& scratch);
    // The narrow phase over the entities' agents; invalidateOnly only forgets cached data.
    void discreteNarrowPhase(hkpEntity* const* entities, int count, bool invalidateOnly);
    hkpStepResult resume();
    // The time the advance-time stage moves to (the frame marker snaps to the step's end when
    // close enough).
    float timeToAdvanceTo();
    void setStepTimes(const hkpStepTimes& stepInfo);
};

// The step times from start to end (inverse 0 for a step of length 0).
hkpStepTimes hkpMakeStepTimes(float start, float end);
