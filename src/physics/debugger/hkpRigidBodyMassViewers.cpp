/*
 * Follows entities through world and entity callbacks into one flat list, m_entities, and redraws
 * from it after each simulation step. Worlds present at init and worlds added later both arrive
 * through worldAddedCallback, which subscribes and then feeds in the entities already there. The
 * two viewers differ only in what they compute from a body's motion, and both use massOf to skip
 * bodies without mass. Derived destructors must call detachAll first, while m_context is still
 * set.
 */
#include "physics/debugger/hkpRigidBodyMassViewers.h"

#include <cmath>

#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

namespace {
// Covers active, inactive and fixed islands, so sleeping and fixed entities are visited as well;
// the fixed island may be null. f must not change the islands being walked.
template <class F>
void rbmForEachEntity(const hkpWorld* world, F f)
{
    for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        for (hkpEntity* e : island->getEntities()) {
            f(e);
        }
    }
    for (const hkpSimulationIsland* island : world->getInactiveSimulationIslands()) {
        for (hkpEntity* e : island->getEntities()) {
            f(e);
        }
    }
    if (const hkpSimulationIsland* fixed = world->getFixedIsland()) {
        for (hkpEntity* e : fixed->getEntities()) {
            f(e);
        }
    }
}
} // namespace

// The derived destructors have already detached from the worlds, so only the list is left to free.
hkpRigidBodyTrackingViewer::~hkpRigidBodyTrackingViewer()
{
    m_entities.clearAndDeallocate();
}

void hkpRigidBodyTrackingViewer::detachAll()
{
    // The worlds stay in the context; only this viewer's subscriptions and entries go. Without a
    // context nothing was ever attached.
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldRemovedCallback(m_context->getWorld(i));
        }
    }
}

void hkpRigidBodyTrackingViewer::init()
{
    addContextWorlds();
}

void hkpRigidBodyTrackingViewer::worldAddedCallback(hkpWorld* world)
{
    world->addEntityListener(this);
    world->addWorldPostSimulationListener(this);
    rbmForEachEntity(world, [this](hkpEntity* e) { onEntityAdded(e); });
}

void hkpRigidBodyTrackingViewer::worldRemovedCallback(hkpWorld* world)
{
    world->removeEntityListener(this);
    world->removeWorldPostSimulationListener(this);
    rbmForEachEntity(world, [this](hkpEntity* e) { onEntityRemoved(e); });
}

void hkpRigidBodyTrackingViewer::onEntityRemoved(hkpEntity* entity)
{
    // An entity that is not in the list is ignored.
    const int i = m_entities.indexOf(entity);
    if (i >= 0) {
        m_entities.removeAt(i);
    }
}

float hkpRigidBodyTrackingViewer::massOf(const hkpEntity* entity)
{
    const float inv = entity->getMotion()->getMassInv();
    // Zero inverse mass means an immovable body; it is mapped to 0 as a marker to skip instead of
    // dividing by zero. An inverse of 0.25 gives 4.
    return inv != 0.0f ? 1.0f / inv : 0.0f;
}

hkProcess* hkpRigidBodyCentreOfMassViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpRigidBodyCentreOfMassViewer(contexts);
}

void hkpRigidBodyCentreOfMassViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

// Ignores which world has stepped: each call draws the tracked bodies of all attached worlds.
void hkpRigidBodyCentreOfMassViewer::postSimulationCallback(hkpWorld*)
{
    hkpViewerTimer timer("TthkpRigidBodyCentreOfMassViewer");
    if (!m_displayHandler) {
        return;
    }
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF008000u, 0xFF0000FFu};
    for (const hkpEntity* e : m_entities) {
        hkVector4 p;
        hkVector4 ends[3];
        {
            hkpViewerTimer massTimer("TtgetMassAndLines");
            if (massOf(e) == 0.0f) {
                continue;
            }
            const hkpMotion* motion = e->getMotion();
            const hkVector4& c = motion->getMotionState()->m_sweptTransform.m_centerOfMass1;
            // Copies only x, y and z, so whatever the fourth component holds stays out of the line
            // ends.
            p = hkVector4(c.v[0], c.v[1], c.v[2]);
            const hkRotation& r = motion->getTransform().getRotation();
            for (int k = 0; k < 3; ++k) {
                ends[k].setAdd4(p, r.getColumn(k));
            }
        }
        hkpViewerTimer displayTimer("Ttdisplay3lines");
        for (int k = 0; k < 3; ++k) {
            m_displayHandler->displayLine(p, ends[k], colours[k], m_tag);
        }
    }
}

hkpRigidBodyInertiaViewer::~hkpRigidBodyInertiaViewer()
{
    // Detaching comes first so that no further step callback can reach m_boxes while the
    // references are released.
    detachAll();
    for (hkDisplayBox* b : m_boxes) {
        b->removeReference();
    }
    m_boxes.clearAndDeallocate();
}

hkProcess* hkpRigidBodyInertiaViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpRigidBodyInertiaViewer(contexts);
}

void hkpRigidBodyInertiaViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

// Inverts the solid-box formulas, such as Ixx = m/12·(ly²+lz²), in which Ixx-Iyy+Izz leaves
// m/6·ly². With m 12 and diagonal 13, 10, 5 the squares are lx² 1, ly² 4, lz² 9, so the result is
// 0.505, 1.01, 1.515. Off-diagonal terms are ignored, and m must not be 0.
hkVector4 hkpRigidBodyInertiaViewer::inertiaBoxHalfExtents(float m, const hkMatrix3& inertia)
{
    const float ixx = inertia(0, 0);
    const float iyy = inertia(1, 1);
    const float izz = inertia(2, 2);
    const float ly2 = (ixx - iyy + izz) / m * 6.0f;
    const float lz2 = ixx / m * 12.0f - ly2;
    const float lx2 = izz / m * 12.0f - ly2;
    // A diagonal that no solid box can have, or rounding, may give a negative square; clamping
    // avoids a NaN extent.
    auto root = [](float s) { return s < 0.0f ? 0.0f : std::sqrt(s); };
    const float k = 1.01f * 0.5f;
    return hkVector4(root(lx2) * k, root(ly2) * k, root(lz2) * k, 0.0f);
}

void hkpRigidBodyInertiaViewer::postSimulationCallback(hkpWorld*)
{
    hkpViewerTimer timer("TthkpRigidBodyInertiaViewer");
    if (!m_displayHandler) {
        return;
    }
    hkMonitorStream::timerBegin("TtgetProps");
    int n = 0;
    for (const hkpEntity* e : m_entities) {
        const float m = massOf(e);
        if (m == 0.0f) {
            continue;
        }
        const hkpMotion* motion = e->getMotion();
        hkMatrix3 inertia;
        motion->getInertiaLocal(inertia);
        const hkTransform& t = motion->getTransform();
        hkVector4 com;
        // Rotates the local centre of mass and adds the body's position, so the box sits on the
        // centre of mass, not on the body origin.
        com.setRotatedDir(t.getRotation(), motion->getCenterOfMassLocal());
        com.add4(t.getTranslation());
        hkTransform boxTransform(t.getRotation(), com);
        // Boxes are reused from step to step. n counts those filled so far, so at most one new box
        // is needed per body.
        if (n == m_boxes.getSize()) {
            hkDisplayBox* box = hkCreateObject<hkDisplayBox>();
            if (!box) {
                // Leaves only the loop: the boxes filled so far are still sent and the timer is
                // still closed.
                break;
            }
            m_boxes.pushBack(box);
        }
        m_boxes[n]->m_halfExtents = inertiaBoxHalfExtents(m, inertia);
        m_boxes[n]->setTransform(boxTransform);
        ++n;
    }
    // Releases boxes left over from a step with more bodies. After drawing 3 and now 2, one goes
    // and m_boxes again holds exactly n.
    while (m_boxes.getSize() > n) {
        m_boxes.back()->removeReference();
        m_boxes.popBack();
    }
    hkMonitorStream::timerEnd("Et");
    hkpViewerTimer sendTimer("TtsendProps");
    hkArray<hkDisplayGeometry*> list;
    for (int i = 0; i < n; ++i) {
        list.pushBack(m_boxes[i]);
    }
    // Sent even when the list is empty.
    m_displayHandler->displayGeometry(list, 0xFFFF00FFu, m_tag);
}
