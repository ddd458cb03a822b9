// The world's ray and linear casts: a caster on the stack walks the broadphase.
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldCasters.h"

// Passing a null cache makes castRayCached do the same work as the caster's castRay, only under
// another timer name.
void hkpWorld::castRay(const hkpWorldRayCastInput& request, hkpRayHitCollector& collector) const
{
    checkReadAccess();
    hkpWorldRayCaster caster;
    caster.castRayCached(*m_broadPhase, request, m_collisionFilter, nullptr, collector);
}

// The caller sets the output's starting hit fraction, since nothing here resets it.
void hkpWorld::castRay(const hkpWorldRayCastInput& request, hkpRayCastOutput& output) const
{
    checkReadAccess();
    hkpSimpleWorldRayCaster caster;
    caster.castRayCached(*m_broadPhase, request, m_collisionFilter, nullptr, output);
}

void hkpWorld::linearCast(const hkpCollidable* collidable, const hkpLinearCastRequest& request,
                          hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) const
{
    // Checked before world data is read. The broadphase and collision input are dereferenced, so
    // both must exist by now.
    checkReadAccess();
    hkpWorldLinearCaster caster;
    caster.linearCast(*m_broadPhase, collidable, request, m_collisionFilter, *m_collisionInput,
                      m_collisionInput->m_config, nullptr, castCollector, startCollector);
}
