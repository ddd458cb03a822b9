/*
 * Keeps persistent debug geometry for the entities of each attached world: one viewer draws convex
 * radius shells, the other the two ends of the current motion step. Attaching a world creates its
 * id list and then passes the entities already present through onEntityAdded, the same path later
 * additions take. After a simulation step only new transforms are sent, for entities in active
 * islands; inactive entities are updated when they are moved. The id lists let a world be detached
 * without visiting its entities again.
 */
#include "physics/debugger/hkpEntityDisplayViewers.h"

#include "physics/base/math/hkSweptTransform.h"
#include "physics/base/math/hkTransform.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpDisplayBuilderBase.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

hkpEntityDisplayViewerBase::~hkpEntityDisplayViewerBase()
{
    m_worldEntities.clearAndDeallocate();
}

// Has to run while the derived object still exists, because worldRemovedCallback asks the virtual
// getProcessTag() for the tag its geometries were added under. By the time the base destructor
// runs, the derived override is no longer reachable.
void hkpEntityDisplayViewerBase::detachAll()
{
    // Each call deletes and removes entry i, so walking down keeps the remaining indices valid.
    for (int i = m_worldEntities.getSize() - 1; i >= 0; --i) {
        worldRemovedCallback(m_worldEntities[i]->m_world);
    }
}

// The collidable's address serves as the base id. The viewers add 1, 2 or 3 to it, so several
// displays of one entity stay distinct.
uintptr_t hkpEntityDisplayViewerBase::collidableId(const hkpEntity* entity)
{
    return reinterpret_cast<uintptr_t>(entity->getCollidable());
}

void hkpEntityDisplayViewerBase::init()
{
    addContextWorlds();
}

hkpEntityDisplayViewerBase::WorldDisplayList* hkpEntityDisplayViewerBase::findWorld(const hkpWorld* world) const
{
    return findWorldList(m_worldEntities, world);
}

// An id that is not in the list is ignored, which covers entities that were added without
// producing any geometry.
void hkpEntityDisplayViewerBase::removeId(WorldDisplayList* list, uintptr_t id)
{
    const int i = list->m_ids.indexOf(id);
    if (i >= 0) {
        list->m_ids.removeAt(i);
    }
}

void hkpEntityDisplayViewerBase::worldAddedCallback(hkpWorld* world)
{
    // A second call for the same world would register the listeners twice and create a second
    // list, so it is ignored.
    if (!world || findWorld(world)) {
        return;
    }
    world->addEntityListener(this);
    world->addWorldPostSimulationListener(this);
    auto* list = new WorldDisplayList();
    list->m_world = world;
    // The list must be in place before the loops below, since onEntityAdded looks it up and
    // returns without drawing when the world has none.
    m_worldEntities.pushBack(list);
    for (const hkArray<hkpSimulationIsland*>* islands :
         {&world->getActiveSimulationIslands(), &world->getInactiveSimulationIslands()}) {
        for (const hkpSimulationIsland* island : *islands) {
            for (hkpEntity* e : island->getEntities()) {
                onEntityAdded(e);
            }
        }
    }
    // The fixed island is held apart from the active and inactive arrays and may be null, so it
    // needs its own pass.
    if (const hkpSimulationIsland* fixed = world->getFixedIsland()) {
        for (hkpEntity* e : fixed->getEntities()) {
            onEntityAdded(e);
        }
    }
}

void hkpEntityDisplayViewerBase::worldRemovedCallback(hkpWorld* world)
{
    for (int i = 0; i < m_worldEntities.getSize(); ++i) {
        WorldDisplayList* list = m_worldEntities[i];
        if (list->m_world != world) {
            continue;
        }
        world->removeEntityListener(this);
        world->removeWorldPostSimulationListener(this);
        // Without a display handler there is nothing to take down, but the listeners and the list
        // still go.
        if (m_displayHandler) {
            for (uintptr_t id : list->m_ids) {
                m_displayHandler->removeGeometry(id, getProcessTag(), 0);
            }
        }
        delete list;
        m_worldEntities.removeAt(i);
        // The array has just shifted under the loop index. Leaving here is enough, because
        // worldAddedCallback keeps one list per world.
        return;
    }
}

// ---- convex radius ----

hkProcess* hkpConvexRadiusViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpConvexRadiusViewer(contexts);
}

void hkpConvexRadiusViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpConvexRadiusViewer::onEntityAdded(hkpEntity* entity)
{
    WorldDisplayList* list = findWorld(entity->getWorld());
    if (!entity->getShape() || !list) {
        return;
    }
    hkArray<hkDisplayGeometry*> geometries;
    // Comes back empty when the shape yields no convex radius geometry; the entity then gets
    // neither an id nor a display.
    hkpBuildViewerConvexRadiusGeometries(entity->getShape(), geometries, __FILE__, __LINE__);
    if (!geometries.isEmpty()) {
        const uintptr_t id = collidableId(entity) + 3;
        // Recorded even without a handler, so the list follows the entities rather than what was
        // actually sent.
        list->m_ids.pushBack(id);
        if (m_displayHandler) {
            m_displayHandler->addGeometry(geometries, entity->getMotion()->getTransform(), id, m_tag, 0);
            m_displayHandler->setGeometryColor(entity->isFixed() ? COLOR_FIXED : COLOR_MOVABLE, id, m_tag);
        }
    }
    // Drops the references this function got from the build, on the path that displayed them as
    // well as on the one that did not.
    hkpDestroyDisplayGeometries(geometries);
}

void hkpConvexRadiusViewer::onEntityRemoved(hkpEntity* entity)
{
    WorldDisplayList* list = findWorld(entity->getWorld());
    if (!entity->getShape() || !list) {
        return;
    }
    // Must be the same offset as in onEntityAdded, or the display and its list entry would both
    // stay behind.
    const uintptr_t id = collidableId(entity) + 3;
    if (m_displayHandler) {
        m_displayHandler->removeGeometry(id, m_tag, 0);
    }
    removeId(list, id);
}

void hkpConvexRadiusViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpConvexRadiusViewer");
    if (!m_displayHandler) {
        return;
    }
    const float time = world->getCurrentTime();
    for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        for (hkpEntity* e : island->getEntities()) {
            hkTransform t;
            // Samples the swept motion at the world's current time, whereas the add and moved
            // paths use the motion's stored transform.
            e->getMotion()->getMotionState()->getSweptTransform().approxTransformAt(time, t);
            m_displayHandler->updateGeometry(t, collidableId(e) + 3, m_tag);
        }
    }
}

void hkpConvexRadiusViewer::inactiveEntityMovedCallback(hkpEntity* entity)
{
    if (m_displayHandler) {
        m_displayHandler->updateGeometry(entity->getMotion()->getTransform(), collidableId(entity) + 3, m_tag);
    }
}

// ---- swept transforms ----

hkProcess* hkpSweptTransformDisplayViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpSweptTransformDisplayViewer(contexts);
}

void hkpSweptTransformDisplayViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

// The sweep stores centre of mass positions, while display geometry is placed by the body origin,
// so each origin is the centre minus the rotated local centre of mass. With a local centre of
// (1,0,0), a rotation of 90 degrees about z and a centre at (5,0,0), the offset is (0,1,0) and the
// origin (5,-1,0).
void hkpSweptTransformDisplayViewer::sweptTransforms(const hkpEntity* entity, hkTransform& start, hkTransform& end)
{
    const hkSweptTransform& s = entity->getMotion()->getMotionState()->m_sweptTransform;
    auto make = [&s](const hkQuaternion& q, const hkVector4& centre, hkTransform& out) {
        out.setRotation(q);
        hkVector4 offset;
        offset.setRotatedDir(out.getRotation(), s.m_centerOfMassLocal);
        hkVector4 t;
        t.setSub4(centre, offset);
        // Clears whatever the four-component subtraction left in w, so that only x, y and z carry
        // the translation.
        t.v[3] = 0.0f;
        out.setTranslation(t);
    };
    make(s.m_rotation0, s.m_centerOfMass0, start);
    make(s.m_rotation1, s.m_centerOfMass1, end);
}

void hkpSweptTransformDisplayViewer::onEntityAdded(hkpEntity* entity)
{
    WorldDisplayList* list = findWorld(entity->getWorld());
    if (!entity->getShape() || !list) {
        return;
    }
    hkArray<hkDisplayGeometry*> geometries;
    hkpBuildViewerDisplayGeometries(entity->getShape(), geometries, __FILE__, __LINE__);
    // Fixed entities get no pair of displays, but their geometries were built already and are
    // still released at the end.
    if (!geometries.isEmpty() && !entity->isFixed()) {
        hkTransform start;
        hkTransform end;
        sweptTransforms(entity, start, end);
        const uintptr_t id = collidableId(entity);
        list->m_ids.pushBack(id + 1);
        list->m_ids.pushBack(id + 2);
        if (m_displayHandler) {
            // The same geometry array is added twice; only the transform, id and colour tell the
            // start from the end.
            m_displayHandler->addGeometry(geometries, start, id + 1, m_tag, 0);
            m_displayHandler->setGeometryColor(COLOR_START, id + 1, m_tag);
            m_displayHandler->addGeometry(geometries, end, id + 2, m_tag, 0);
            m_displayHandler->setGeometryColor(COLOR_END, id + 2, m_tag);
        }
    }
    hkpDestroyDisplayGeometries(geometries);
}

void hkpSweptTransformDisplayViewer::onEntityRemoved(hkpEntity* entity)
{
    WorldDisplayList* list = findWorld(entity->getWorld());
    if (!entity->getShape() || !list) {
        return;
    }
    const uintptr_t id = collidableId(entity);
    // Both ids were added together, so both are removed together, from the display and from the
    // list.
    for (uintptr_t k : {id + 1, id + 2}) {
        if (m_displayHandler) {
            m_displayHandler->removeGeometry(k, m_tag, 0);
        }
        removeId(list, k);
    }
}

// Uses m_displayHandler without a check; both callers test it first.
void hkpSweptTransformDisplayViewer::update(const hkpEntity* entity)
{
    hkTransform start;
    hkTransform end;
    sweptTransforms(entity, start, end);
    m_displayHandler->updateGeometry(start, collidableId(entity) + 1, m_tag);
    m_displayHandler->updateGeometry(end, collidableId(entity) + 2, m_tag);
}

void hkpSweptTransformDisplayViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpSweptTransformDisplayViewer");
    if (!m_displayHandler) {
        return;
    }
    for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        for (const hkpEntity* e : island->getEntities()) {
            update(e);
        }
    }
}

void hkpSweptTransformDisplayViewer::inactiveEntityMovedCallback(hkpEntity* entity)
{
    if (m_displayHandler) {
        update(entity);
    }
}
