/*
 * Turns contact points into three-line arrows on the display handler. The active and inactive
 * viewers share one path: a world's post-simulation callback asks getIslands for the islands,
 * walks each island's agent track, and draws the points its contact managers hold; the subclasses
 * differ in island list, colour and tag. The TOI viewer listens for collisions instead and draws
 * straight from the event. Worlds are attached in init and detached in the destructors, and
 * registerViewer has to run before the tags mean anything, since they start at 0.
 */
#include "physics/debugger/hkpContactPointViewers.h"

#include <cmath>

#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

namespace {

constexpr float kCpvEpsilon = 1.1920929e-7f;
// Fraction of the arrow's length at which the head lines end; the remainder, kCpvHead, is also how
// far each of them spreads sideways.
constexpr float kCpvShaft = 0.85f;
constexpr float kCpvHead = 1.0f - 0.85f; // 0.14999998 in single precision
// Compared for exact equality in contactProcessCallback, so a time that differs by even one bit
// counts as an impact.
constexpr float kCpvNoImpact = 3.40282e38f;

// The three lines of an arrow whose direction has squared length d.
void cpvArrowLines(hkDebugDisplayHandler* handler, const hkVector4& from, const hkVector4& direction, float d,
                   uint32_t color, int tag)
{
    hkVector4 tip;
    tip.set(from.v[0] + direction.v[0], from.v[1] + direction.v[1], from.v[2] + direction.v[2], 0.0f);
    const float ax = std::fabs(direction.v[0]);
    const float ay = std::fabs(direction.v[1]);
    const float az = std::fabs(direction.v[2]);
    // Builds a perpendicular by swapping two components and negating one, which makes the dot
    // product cancel. j and k select the two largest magnitudes, so p cannot collapse to zero for
    // an arrow the callers let through. For (3, 4, 1), j is 1 and k is 0, giving (-4, 3, 0); for
    // (0, 1, 0), j is 1 and k is 2, giving (0, 0, -1).
    const int j = ax > ay ? 0 : 1;
    int k = 2;
    if (az < ax && az < ay) {
        k = ax <= ay ? 0 : 1;
    }
    hkVector4 p;
    p.setZero4();
    p.v[j] = direction.v[k];
    p.v[k] = -direction.v[j];
    const float len = p.length3();
    if (len > 0.0f) {
        // Rescales p to the arrow's full length, because the dropped component makes it shorter,
        // so the head keeps its proportions at any length.
        p.setMul4(std::sqrt(d) / len, p);
    }
    hkVector4 base;
    // Equals from + 0.85 * direction. An arrow (0, 1, 0) from the origin has its base at (0, 0.85,
    // 0) and head ends at (0, 0.85, -0.15) and (0, 0.85, 0.15).
    base.set(from.v[0] * kCpvHead + tip.v[0] * kCpvShaft, from.v[1] * kCpvHead + tip.v[1] * kCpvShaft,
             from.v[2] * kCpvHead + tip.v[2] * kCpvShaft, 0.0f);
    hkVector4 left;
    hkVector4 right;
    left.setAddMul4(base, p, kCpvHead);
    right.setAddMul4(base, p, -kCpvHead);
    handler->displayLine(from, tip, color, tag);
    handler->displayLine(tip, left, color, tag);
    handler->displayLine(tip, right, color, tag);
}

} // namespace

void hkpContactArrow::drawContactArrow(hkDebugDisplayHandler* handler, const hkVector4& from,
                                       const hkVector4& direction, uint32_t color, int tag)
{
    hkpViewerTimer timer("TthkContactPointViewer_displayArrow");
    // The squared length is tested to save a root; the limit corresponds to a length of about
    // 0.000345. The null test on the handler sits here, so the island walk passes its handler on
    // unchecked.
    const float d = direction.lengthSquared3();
    if (!handler || d < kCpvEpsilon) {
        return;
    }
    cpvArrowLines(handler, from, direction, d, color, tag);
}

void hkpContactArrow::drawToiArrow(hkDebugDisplayHandler* handler, const hkVector4& from, const hkVector4& direction,
                                   uint32_t color, int tag)
{
    const float d = direction.lengthSquared3();
    if (!handler || d <= kCpvEpsilon) {
        return;
    }
    // Started after the early return, so only arrows that are drawn are timed, unlike in
    // drawContactArrow.
    hkpViewerTimer timer("TtToiDisplayArrow");
    cpvArrowLines(handler, from, direction, d, color, tag);
}

hkpContactPointViewer::hkpContactPointViewer(const hkArray<hkProcessContext*>& contexts, uint32_t color)
    : hkpWorldViewerBase(contexts), m_color(color)
{
}

hkpContactPointViewer::~hkpContactPointViewer()
{
    // By now the derived part is gone and getIslands is pure again, so no step may run between its
    // destruction and this detaching.
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldRemovedCallback(m_context->getWorld(i));
        }
    }
}

void hkpContactPointViewer::init()
{
    // Kept out of the constructor: getIslands has no implementation until the derived object
    // exists, and an attached world may call back into it.
    addContextWorlds();
}

void hkpContactPointViewer::worldAddedCallback(hkpWorld* world)
{
    world->addWorldPostSimulationListener(this);
}

void hkpContactPointViewer::worldRemovedCallback(hkpWorld* world)
{
    world->removeWorldPostSimulationListener(this);
}

void hkpContactPointViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpActiveContactPointViewer::postSimulationCallback");
    for (const hkpSimulationIsland* island : getIslands(world)) {
        drawAllContactPointsInIsland(island);
    }
}

void hkpContactPointViewer::drawAllContactPointsInIsland(const hkpSimulationIsland* island)
{
    hkpViewerTimer timer("TthkpContactPointViewer::drawAllContactPointsInIsland");
    const hkpAgentNnTrack& track = island->m_agentTrack;
    const int n = track.getNumEntries();
    hkInplaceArray<hkContactPointId, 256> ids;
    for (int i = 0; i < n; ++i) {
        const hkpAgentNnEntry* entry = track.getEntry(i);
        // The cast also yields null for a null manager, so entries without one are skipped along
        // with those of another kind.
        auto* mgr = dynamic_cast<hkpDynamicsContactMgr*>(entry->m_contactMgr);
        if (!mgr || mgr->getType() != hkpDynamicsContactMgr::CONTACT_MGR_SIMPLE_CONSTRAINT) {
            continue;
        }
        // The array is reused across entries; without clearing, ids from the previous manager
        // would be looked up in this one.
        ids.clear();
        mgr->collectPointIds(ids);
        for (const hkContactPointId id : ids) {
            // An id that the manager cannot resolve is passed over.
            if (const hkContactPoint* point = mgr->findPoint(id)) {
                hkpContactArrow::drawContactArrow(m_displayHandler, point->getPosition(), point->getNormal(), m_color,
                                                  getProcessTag());
            }
        }
    }
}

hkProcess* hkpActiveContactPointViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpActiveContactPointViewer(contexts);
}

void hkpActiveContactPointViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

const hkArray<hkpSimulationIsland*>& hkpActiveContactPointViewer::getIslands(const hkpWorld* world) const
{
    return world->getActiveSimulationIslands();
}

hkProcess* hkpInactiveContactPointViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpInactiveContactPointViewer(contexts);
}

void hkpInactiveContactPointViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

const hkArray<hkpSimulationIsland*>& hkpInactiveContactPointViewer::getIslands(const hkpWorld* world) const
{
    return world->getInactiveSimulationIslands();
}

hkpToiContactPointViewer::~hkpToiContactPointViewer()
{
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldRemovedCallback(m_context->getWorld(i));
        }
    }
}

hkProcess* hkpToiContactPointViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpToiContactPointViewer(contexts);
}

void hkpToiContactPointViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpToiContactPointViewer::init()
{
    addContextWorlds();
}

void hkpToiContactPointViewer::worldAddedCallback(hkpWorld* world)
{
    world->addCollisionListener(this);
}

void hkpToiContactPointViewer::worldRemovedCallback(hkpWorld* world)
{
    world->removeCollisionListener(this);
}

void hkpToiContactPointViewer::contactProcessCallback(hkpContactProcessedEvent& event)
{
    const hkpProcessCollisionOutput* data = event.m_collisionData;
    // Events without collision data or without an impact time are ignored before the contact point
    // is read.
    if (!data || data->m_toi.m_time == kCpvNoImpact) {
        return;
    }
    const hkContactPoint& point = data->m_toi.m_contactPoint;
    hkpContactArrow::drawToiArrow(m_displayHandler, point.getPosition(), point.getNormal(), COLOR, getProcessTag());
}
