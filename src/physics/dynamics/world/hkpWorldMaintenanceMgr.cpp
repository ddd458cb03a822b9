/*
 * Does the upkeep between steps: it lets requested island splits happen and moves the clock back
 * once a step starts at or past the maximum time. A move shifts the simulation's times and the
 * base times of bodies in active islands by one common amount, and warps the agent tracks to the
 * new end time, so intervals between them are preserved. The rewritten step is handed back to the
 * caller and to the collision input.
 */
#include "physics/dynamics/world/hkpWorldMaintenanceMgr.h"

#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"

hkpDefaultWorldMaintenanceMgr::hkpDefaultWorldMaintenanceMgr()
    : m_resetTimeValue(hkMath::bitsFloat(0x42040000u)), m_maxTimeValue(hkMath::bitsFloat(0x427C0000u))
{
}

void hkpDefaultWorldMaintenanceMgr::init(hkpWorld* world)
{
    if (world->m_simulation) {
        world->m_simulation->m_currentTime = m_resetTimeValue;
        world->m_simulation->m_currentPsiTime = m_resetTimeValue;
    }
}

void hkpDefaultWorldMaintenanceMgr::performMaintenance(hkpWorld* world, hkpStepTimes& stepInfo)
{
    hkpWorldOps::splitRequestedIslands(world);
    if (m_maxTimeValue <= stepInfo.m_startTime) {
        resetWorldTime(world, stepInfo);
    }
}

void hkpDefaultWorldMaintenanceMgr::performMaintenanceNoSplit(hkpWorld* world, hkpStepTimes& stepInfo)
{
    if (m_maxTimeValue <= stepInfo.m_startTime) {
        resetWorldTime(world, stepInfo);
    }
}

void hkpDefaultWorldMaintenanceMgr::resetWorldTime(hkpWorld* world, hkpStepTimes& stepInfo)
{
    const float dt = stepInfo.m_endTime - stepInfo.m_startTime;
    const float oldEnd = stepInfo.m_endTime;
    hkpStepTimes& ws = world->m_dynamicsStepInfo.m_stepInfo;
    ws.m_startTime = m_resetTimeValue;
    ws.m_endTime = m_resetTimeValue + dt;
    ws.m_deltaTime = dt;
    ws.m_invDeltaTime = 1.0f / dt;
    // A step from 63.0 to 63.5 gives a shift of -30.0 and becomes 33.0 to 33.5.
    const float shift = m_resetTimeValue - stepInfo.m_startTime;

    hkpSimulation* sim = world->m_simulation;
    if (sim) {
        sim->m_currentTime += shift;
        sim->m_currentPsiTime = m_resetTimeValue;
        // The value -1 stands for no target time and must not be shifted.
        if (sim->m_simulateUntilTime != -1.0f) {
            sim->m_simulateUntilTime += shift;
        }
    }
    for (hkpSimulationIsland* island : world->m_activeSimulationIslands) {
        for (hkpEntity* e : island->m_entities) {
            e->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0.v[3] += shift;
        }
        hkpWorldOps::warpAgentTrackTime(island, oldEnd, ws.m_endTime, *world->m_collisionInput);
    }
    if (sim) {
        sim->warpTime(shift);
    }
    stepInfo = ws;
    world->m_collisionInput->m_stepInfo = {ws.m_startTime, ws.m_endTime, ws.m_deltaTime, ws.m_invDeltaTime};
}
