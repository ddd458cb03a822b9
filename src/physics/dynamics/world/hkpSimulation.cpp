#include "physics/dynamics/world/hkpSimulation.h"

hkpSimulation::hkpSimulation(hkpWorld* world)
    : m_world(world), m_currentTime(0.0f), m_currentPsiTime(0.0f), m_simulateUntilTime(-1.0f),
      m_frameMarkerPsiSnap(0.0001f)
{
}

void hkpSimulation::warpTime(float) {}

void hkpSimulation::resetCollisionInformationForEntities(hkpEntity**, int, hkpWorld*, bool) {}
