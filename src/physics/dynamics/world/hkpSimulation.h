#pragma once
// The world's simulation: the world clock and the stages that step the world. The discrete
// simulation is the base; the continuous and multithreaded kinds derive from it.
#include "physics/base/object/hkReferencedObject.h"

class hkpWorld;
class hkpEntity;

class hkpSimulation : public hkReferencedObject {
public:
    enum : int { SIMULATION_TYPE_DISCRETE = 1, SIMULATION_TYPE_CONTINUOUS = 2, SIMULATION_TYPE_MULTITHREADED = 3 };

    explicit hkpSimulation(hkpWorld* world);

    virtual int getSimulationType() const { return SIMULATION_TYPE_DISCRETE; }
    // Moves every stored time of the simulation by the shift (the discrete kind stores none
    // beyond the clock, which the caller moves).
    virtual void warpTime(float shift);
    // Forgets what the narrow phase predicted for these entities (the discrete kind keeps
    // nothing of that kind).
    virtual void resetCollisionInformationForEntities(hkpEntity** entities, int numEntities, hkpWorld* world,
                                                      bool skipNarrowPhase);

    hkpWorld* m_world;
    float m_currentTime;
    float m_currentPsiTime;
    float m_simulateUntilTime; // -1: no frame marker set
    float m_frameMarkerPsiSnap;
};

// Continuous simulation: keeps the times of impact found in collide and resolves them when time
// advances.
class hkpContinuousSimulation : public hkpSimulation {
public:
    explicit hkpContinuousSimulation(hkpWorld* world) : hkpSimulation(world) {}
    int getSimulationType() const override { return SIMULATION_TYPE_CONTINUOUS; }
};

// The multithreaded simulation; stepped through the single-threaded stages it runs the
// continuous simulation's paths.
class hkpMultiThreadedSimulation : public hkpContinuousSimulation {
public:
    explicit hkpMultiThreadedSimulation(hkpWorld* world) : hkpContinuousSimulation(world) {}
    int getSimulationType() const override { return SIMULATION_TYPE_MULTITHREADED; }
};
