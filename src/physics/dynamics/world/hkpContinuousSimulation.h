#pragma once
// The continuous simulation: fast bodies do not pass through each other between two steps. Its
// collision stage covers each body's whole motion in the broadphase and lets the agents predict
// the time of impact of each pair within the step; every predicted impact becomes an event in a
// bounded queue. Advancing time handles the events in time order: the bodies are moved back to
// the moment of impact, the pair's contact manager resolves the impact, and the bodies that
// changed are integrated to the end of the step and collided again, which may queue later
// events of the same step.
#include <cstdint>

#include "physics/agents/agent/hkpProcessCollisionOutput.h"
#include "physics/base/container/hkArray.h"
#include "physics/dynamics/world/hkpSimulation.h"

class hkpContactMgr;
struct hkpBroadPhaseHandle;
struct hkAabbUint32;
class hkpEntity;
class hkpSimulationIsland;
class hkpToiResourceMgr;
class hkpToiSolverMemory;
struct ToiSolverResources;
struct hkpProcessCollisionInput;
struct hkpLinkedCollidable;

// One predicted impact, stored by value.
struct alignas(16) hkpToiEvent {
    float m_time;
    hkpEntity* m_entities[2];
    float m_separatingVelocity;
    hkpContactMgr* m_contactMgr;
    hkContactPoint m_contactPoint; // the normal's w holds the distance
    hkpContactPointProperties m_properties;
};

class hkpContinuousSimulation : public hkpSimulation {
public:
    enum : int { ERROR_ID_TOI_QUEUE_FULL = int(0xF0323454u) };

    explicit hkpContinuousSimulation(hkpWorld* world);
    ~hkpContinuousSimulation() override;

    int getSimulationType() const override { return SIMULATION_TYPE_CONTINUOUS; }
    void calcStatistics(hkStatisticsCollector* collector) const override;

    hkpStepResult advanceTime() override;
    void resetCollisionInformationForEntities(hkpEntity** entities, int numEntities, hkpWorld* world,
                                              bool skipNarrowPhase) override;
    // Every pending event of the agent's contact manager is dropped (last to first).
    void removeCollisionInformationForAgent(hkpAgentNnEntry* entry) override;
    void reintegrateAndRecollideEntities(hkpEntity** entities, int numEntities, hkpWorld* world, int mode) override;
    void collideInternal(const hkpStepTimes& stepInfo) override;
    // Pending events move with the clock.
    void warpTime(float shift) override;

    // The collision-quality entry the time-of-impact solve collides its agents with.
    static constexpr int TOI_QUALITY_LEVEL = 6;

    // The narrow phase of the entities of one island; pairs inside the island are processed
    // once. Impacts become events. Stops when memory runs out.
    virtual void collideEntitiesNarrowPhaseContinuous(hkpEntity** entities, int count,
                                                      const hkpProcessCollisionInput& input);
    // Resolves one event (already taken out of the queue); runs inside the critical-operation
    // lock.
    virtual void handleToi(hkpWorld* world, const hkpToiEvent& event, float physicsDeltaTime);
    // Collides the agents at the time of impact (the quality level of time-of-impact solves)
    // and hands their points to their contact managers; no events are made.
    virtual void collideAgentsNarrowPhaseToi(hkpAgentNnEntry** entries, int count, const hkpProcessCollisionInput& input,
                                             hkpSimulationIsland* island);

    // Appends an event for the agent output's impact; a full queue drops it with a warning.
    void addToiEvent(const hkpProcessCollisionOutput& output, const hkpAgentNnEntry& entry);
    // Handles the events before endTime in time order (ties by the uids of the first, then the
    // second bodies).
    hkpStepResult handleAllToisTill(float endTime);
    void removeToiEventsOfEntity(hkpEntity* entity);
    void removeToiEventsOfEntities(hkpEntity** entities, int count);
    // The broadphase over the bodies' swept boxes; new pairs get agents, vanished ones lose them.
    void collideEntitiesBroadPhaseContinuous(hkpEntity** entities, int count, hkpWorld* world,
                                             volatile int* exportFlag = nullptr);
    // Its two halves: the bodies' swept boxes in broadphase units (appended), and the update
    // of the broadphase with them, agents made for new pairs and removed for vanished ones.
    static void gatherBroadPhaseBoxes(hkpEntity** entities, int count, hkpWorld* world,
                                      hkArray<hkpBroadPhaseHandle*>& handles, hkArray<hkAabbUint32>& boxes);
    static void updateBroadPhase(hkpWorld* world, hkpBroadPhaseHandle* const* handles, const hkAabbUint32* boxes,
                                 int count, volatile int* exportFlag = nullptr);
    void collideIslandNarrowPhaseContinuous(hkpSimulationIsland* island, const hkpProcessCollisionInput& input);
    void recollideEntitiesNarrowPhase(hkpEntity** entities, int count, const hkpProcessCollisionInput& input);

    // Replaces the resource manager (the simulation holds one reference).
    void setToiResourceMgr(hkpToiResourceMgr* mgr);
    hkpToiResourceMgr* getToiResourceMgr() const { return m_toiResourceManager; }
    const hkArray<hkpToiEvent>& getToiEvents() const { return m_toiEvents; }

    hkArray<hkpToiEvent> m_toiEvents;
    hkpToiResourceMgr* m_toiResourceManager;
    int m_toiCounter = 0;

protected:
    // Continuous processing of one agent entry; false when memory ran out.
    bool processAgentContinuous(hkpAgentNnEntry* entry, const hkpProcessCollisionInput& input,
                                hkpSimulationIsland* island);
    // Gives the event back to its contact manager.
    void releaseEvent(const hkpToiEvent& event);
    // The local solve of one event around the bodies its contact manager changed, growing over
    // the constraints they push, within the granted resources; the bodies it moved are listed
    // for re-collision. 1 when the contact manager changed no body. states: one byte per entity
    // of the event's island (see the .cpp), all 0 on entry.
    int solveToi(const ToiSolverResources& resources, hkpToiSolverMemory& memory, const hkpToiEvent& event,
                 hkArray<hkpEntity*>& recollide, uint8_t* states);
};

// The impact response of a pair whose contact manager keeps a contact constraint: the impact
// point is solved on its own at the time of impact (restitution, friction, impulse limit, a
// small extra separating velocity) and the bodies the impulse moves are listed. A clipped
// impulse is reported to the world's impulse-limit listeners instead and lists no body.
void hkpApplySimpleToiResponse(hkpWorld* world, const hkpToiEvent& event, float rotateNormal,
                               hkArray<hkpEntity*>& bodiesOut);
