/*
 * Mirrors the entities of each attached world to a debug display handler. Attaching a world
 * registers the viewer as listener and feeds the entities already there through the same entry
 * point that later additions use; that step picks a shape, builds or borrows geometry, sends it
 * and records the id. After each simulation step the stored ids are used to move what was sent,
 * and removal of an entity or world withdraws them. The per-world lists tie these steps together,
 * since an entity whose world has no list is ignored, while the shape maps let several entities
 * share one geometry.
 */
#include "physics/debugger/hkpShapeDisplayViewer.h"

#include <cstring>

#include "physics/base/system/hkErrStream.h"
#include "physics/base/system/hkError.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpConvexRadiusBuilder.h"
#include "physics/debugger/hkpDisplayBuilderBase.h"
#include "physics/debugger/hkpShapeDisplayBuilder.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {
void sdvDropEmptyConvex(hkArray<hkDisplayGeometry*>& out, const char* file, int line)
{
    // Going from the end means a removal at i can only disturb entries that were already checked,
    // so none is skipped.
    for (int i = out.getSize() - 1; i >= 0; --i) {
        // Only convex displays depend on a triangle geometry here; parametric ones pass through
        // even though they carry none.
        if (out[i]->getType() == HK_DISPLAY_CONVEX && !out[i]->getGeometry()) {
            char buffer[512];
            {
                hkErrStream es(buffer, sizeof(buffer));
                es << "Unable to build display geometry from hkpShape geometry data";
            }
            hkError::report(hkError::MESSAGE_REPORT, -1, buffer, file, line);
            // The list holds a reference to each display, so it is released before the slot goes.
            out[i]->removeReference();
            out.removeAt(i);
        }
    }
}
} // namespace

void hkpBuildViewerDisplayGeometries(const hkpShape* shape, hkArray<hkDisplayGeometry*>& out, const char* file,
                                     int line)
{
    hkpShapeDisplayBuilderEnvironment env;
    hkpShapeDisplayBuilder builder(env);
    builder.buildDisplayGeometries(shape, out);
    sdvDropEmptyConvex(out, file, line);
}

void hkpBuildViewerConvexRadiusGeometries(const hkpShape* shape, hkArray<hkDisplayGeometry*>& out, const char* file,
                                          int line)
{
    hkpConvexRadiusBuilderEnvironment env;
    env.m_minVisibleRadius = 0.001f;
    hkpConvexRadiusBuilder builder(env);
    builder.buildDisplayGeometries(shape, out);
    sdvDropEmptyConvex(out, file, line);
}

namespace {
// Without ownsTriangles the triangle geometries went elsewhere: they are detached first so that
// releasing the displays leaves them alone.
void sdvDestroy(hkArray<hkDisplayGeometry*>& geometries, bool ownsTriangles)
{
    // Clearing the pointer must come before the release, because a display still holding its
    // triangles would take them down with it.
    if (!ownsTriangles) {
        for (hkDisplayGeometry* g : geometries) {
            g->m_geometry = nullptr;
        }
    }
    hkpDestroyDisplayGeometries(geometries);
}
} // namespace

hkpShapeDisplayViewer::hkpShapeDisplayViewer(const hkArray<hkProcessContext*>& contexts)
    : hkpWorldViewerBase(contexts)
{
    for (hkProcessContext* c : contexts) {
        // The type string is what makes the downcast valid, and the first matching context
        // decides. Without a match the update stays on, its default.
        if (c && std::strcmp(c->getType(), "ShapeDisplayViewerOptions") == 0) {
            m_autoUpdate = static_cast<hkpShapeDisplayViewerOptions*>(c)->m_enableShapeTransformUpdate;
            break;
        }
    }
}

hkpShapeDisplayViewer::~hkpShapeDisplayViewer()
{
    // The callback takes the world's entry out of this same list, so the walk runs backwards: with
    // three worlds it handles 2, 1, 0 and each index is still valid when reached.
    for (int i = m_worldEntities.getSize() - 1; i >= 0; --i) {
        worldRemovedCallback(m_worldEntities[i]->m_world);
    }
    m_worldEntities.clearAndDeallocate();
}

hkProcess* hkpShapeDisplayViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpShapeDisplayViewer(contexts);
}

void hkpShapeDisplayViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpShapeDisplayViewer::init()
{
    addContextWorlds();
}

hkpShapeDisplayViewer::WorldDisplayList* hkpShapeDisplayViewer::findWorld(const hkpWorld* world) const
{
    return findWorldList(m_worldEntities, world);
}

void hkpShapeDisplayViewer::worldAddedCallback(hkpWorld* world)
{
    // A second announcement of a world is ignored, which keeps the listeners registered once and
    // the entities shown once.
    if (!world || findWorld(world)) {
        return;
    }
    // The world stays locked from the registration to the end of the walk over its islands.
    world->lock();
    world->addEntityListener(this);
    world->addWorldPostSimulationListener(this);
    auto* list = new WorldDisplayList();
    list->m_world = world;
    // The list has to be in place before the walks below, because onEntityAdded looks it up and
    // returns without showing anything if it is missing.
    m_worldEntities.pushBack(list);
    for (hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        for (hkpEntity* e : island->getEntities()) {
            onEntityAdded(e);
        }
    }
    for (hkpSimulationIsland* island : world->getInactiveSimulationIslands()) {
        for (hkpEntity* e : island->getEntities()) {
            onEntityAdded(e);
        }
    }
    if (hkpSimulationIsland* fixed = world->getFixedIsland()) {
        for (hkpEntity* e : fixed->getEntities()) {
            onEntityAdded(e);
        }
    }
    world->unlock();
}

void hkpShapeDisplayViewer::worldRemovedCallback(hkpWorld* world)
{
    for (int i = 0; i < m_worldEntities.getSize(); ++i) {
        WorldDisplayList* list = m_worldEntities[i];
        if (list->m_world != world) {
            continue;
        }
        world->removeEntityListener(this);
        world->removeWorldPostSimulationListener(this);
        // The recorded ids and shape addresses are enough to withdraw everything, so no entity is
        // touched here.
        for (const ShownId& s : list->m_shown) {
            if (m_displayHandler) {
                m_displayHandler->removeGeometry(s.m_id, m_tag, reinterpret_cast<uintptr_t>(s.m_shape));
            }
        }
        delete list;
        m_worldEntities.removeAt(i);
        return;
    }
}

// Adding, moving and removing all go through this function, so an entity's id property must not
// change while it is shown, or the handler would be asked about a different id.
uintptr_t hkpShapeDisplayViewer::getDisplayId(const hkpEntity* entity)
{
    if (entity->hasProperty(PROPERTY_DISPLAY_ID)) {
        return uintptr_t(entity->getProperty(PROPERTY_DISPLAY_ID));
    }
    return reinterpret_cast<uintptr_t>(entity->getCollidable());
}

void hkpShapeDisplayViewer::onEntityAdded(hkpEntity* entity)
{
    const bool hasShapeProperty = entity->hasProperty(PROPERTY_DISPLAY_SHAPE);
    const uint64_t shapeProperty = hasShapeProperty ? entity->getProperty(PROPERTY_DISPLAY_SHAPE) : 0;
    // Present with value zero means "show nothing", which differs from an absent property, where
    // the entity's own shape is used.
    if (hasShapeProperty && shapeProperty == 0) {
        return;
    }
    const hkpShape* shape = shapeProperty ? reinterpret_cast<const hkpShape*>(uintptr_t(shapeProperty))
                                          : entity->getShape();
    if (!shape) {
        return;
    }
    if (!m_inStream && !m_outStream && entity->hasProperty(PROPERTY_HIDE_WITHOUT_STREAMS) &&
        entity->getProperty(PROPERTY_HIDE_WITHOUT_STREAMS) != 0) {
        return;
    }
    WorldDisplayList* list = findWorld(entity->getWorld());
    if (!list) {
        return;
    }
    bool alreadyBuilt = false;
    if (m_buildOncePerShape) {
        // The map serves as a set; the stored 1 is never read. The shape is marked before
        // building, so a repeat sends an empty geometry list and leaves the handler with the id
        // and the shape hint.
        alreadyBuilt = m_cachedShapes.hasKey(shape);
        if (!alreadyBuilt) {
            m_cachedShapes.insert(shape, 1);
        }
    }
    uintptr_t sourceId = 0;
    if (m_instancingEnabled) {
        // Nonzero is the display id of the entity that first sent this shape; the new entity then
        // becomes an instance of it and nothing is built.
        sourceId = m_instanceIds.getWithDefault(shape, 0);
    }
    hkArray<hkDisplayGeometry*> geometries;
    bool ownsGeometry = true;
    if (sourceId == 0 && !alreadyBuilt && m_buildGeometry && m_geometryRequired) {
        const uint64_t kept = entity->hasProperty(PROPERTY_KEEP_DISPLAY_GEOMETRY)
                                  ? entity->getProperty(PROPERTY_KEEP_DISPLAY_GEOMETRY)
                                  : 0;
        const uint64_t taken = entity->hasProperty(PROPERTY_TAKE_DISPLAY_GEOMETRY)
                                   ? entity->getProperty(PROPERTY_TAKE_DISPLAY_GEOMETRY)
                                   : 0;
        if (!kept && !taken) {
            hkpBuildViewerDisplayGeometries(shape, geometries, __FILE__, __LINE__);
            if (shapeProperty) {
                const_cast<hkpShape*>(shape)->removeReference();
                entity->removeProperty(PROPERTY_DISPLAY_SHAPE);
            }
        } else {
            // A kept geometry wins when both properties are set. It stays with its owner, so only
            // a taken one is destroyed at the end. The take property is removed at once so that
            // its pointer cannot be used a second time.
            ownsGeometry = kept == 0;
            if (taken) {
                entity->removeProperty(PROPERTY_TAKE_DISPLAY_GEOMETRY);
            }
            auto* triangles = reinterpret_cast<hkTriangleGeometry*>(uintptr_t(kept ? kept : taken));
            if (hkDisplayConvex* g = hkCreateObject<hkDisplayConvex>(triangles)) {
                geometries.pushBack(g);
            }
        }
    }
    const uintptr_t id = getDisplayId(entity);
    // Recorded even if nothing was built, so the list follows entities that passed the checks
    // above rather than geometries sent.
    list->m_shown.pushBack(ShownId{id, shape});
    const hkTransform& transform = entity->getMotion()->getTransform();
    const uintptr_t hint = reinterpret_cast<uintptr_t>(shape);
    if (sourceId != 0) {
        // With three entities on one shape the count goes 1, 2, 3: the first is set in the branch
        // below, the others are added here.
        m_instanceUseCount.insert(shape, m_instanceUseCount.getWithDefault(shape, 0) + 1);
        if (m_displayHandler) {
            m_displayHandler->addGeometryInstance(sourceId, transform, id, m_tag, hint);
        }
    } else if (!geometries.isEmpty() || alreadyBuilt || !m_geometryRequired) {
        if (m_displayHandler) {
            m_displayHandler->addGeometry(geometries, transform, id, m_tag, hint);
        }
        if (m_instancingEnabled) {
            m_instanceIds.insert(shape, id);
            m_instanceUseCount.insert(shape, 1);
        }
        uint32_t color = 0;
        bool haveColor = false;
        // A colour of zero counts as no colour, so the motion type decides instead when that
        // option is on.
        if (entity->hasProperty(PROPERTY_DISPLAY_COLOR) && entity->getProperty(PROPERTY_DISPLAY_COLOR) != 0) {
            color = uint32_t(entity->getProperty(PROPERTY_DISPLAY_COLOR));
            haveColor = true;
        } else if (m_colourByMotionType) {
            color = entity->isFixed() ? COLOR_FIXED : COLOR_MOVABLE;
            haveColor = true;
        }
        if (haveColor && m_displayHandler) {
            m_displayHandler->setGeometryColor(color, id, m_tag);
        }
    }
    // The display objects live only for this call, so the handler has to be given them before this
    // point.
    sdvDestroy(geometries, ownsGeometry);
}

void hkpShapeDisplayViewer::onEntityRemoved(hkpEntity* entity)
{
    const uint64_t shapeProperty =
        entity->hasProperty(PROPERTY_DISPLAY_SHAPE) ? entity->getProperty(PROPERTY_DISPLAY_SHAPE) : 0;
    const hkpShape* shape = shapeProperty ? reinterpret_cast<const hkpShape*>(uintptr_t(shapeProperty))
                                          : entity->getShape();
    if (!shape) {
        return;
    }
    // The entity must still report its world at this moment, otherwise its display would stay
    // behind.
    WorldDisplayList* list = findWorld(entity->getWorld());
    if (!list) {
        return;
    }
    const uintptr_t id = getDisplayId(entity);
    if (m_displayHandler) {
        m_displayHandler->removeGeometry(id, m_tag, reinterpret_cast<uintptr_t>(shape));
    }
    if (m_instancingEnabled) {
        const int count = m_instanceUseCount.getWithDefault(shape, 0);
        // The last user forgets the source id, so the next entity with this shape builds afresh.
        // From a count of 3, the first two removals leave 2 and 1 and the third lands here.
        if (count <= 1) {
            m_instanceIds.remove(shape);
            m_instanceUseCount.remove(shape);
        } else {
            m_instanceUseCount.insert(shape, count - 1);
        }
    }
    for (int i = 0; i < list->m_shown.getSize(); ++i) {
        if (list->m_shown[i].m_id == id) {
            list->m_shown.removeAt(i);
            break;
        }
    }
}

void hkpShapeDisplayViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpShapeDisplayViewer");
    if (m_autoUpdate) {
        synchronizeTransforms(m_displayHandler, world);
    }
}

void hkpShapeDisplayViewer::inactiveEntityMovedCallback(hkpEntity* entity)
{
    if (m_displayHandler) {
        // Inactive islands are not visited by synchronizeTransforms, so a moved sleeping entity is
        // updated here, straight from its current motion transform.
        m_displayHandler->updateGeometry(entity->getMotion()->getTransform(), getDisplayId(entity), m_tag);
    }
}

void hkpShapeDisplayViewer::synchronizeTransforms(hkpWorld* world)
{
    synchronizeTransforms(m_displayHandler, world);
}

void hkpShapeDisplayViewer::synchronizeTransforms(hkDebugDisplayHandler* handler, hkpWorld* world)
{
    if (!handler || !world) {
        return;
    }
    // Only a positive override replaces the world's time; the default of -1 and zero both select
    // the current time.
    const float time = m_timeOverride > 0.0f ? m_timeOverride : world->getCurrentTime();
    handler->lockForUpdate();
    // Only active islands are walked, since entities elsewhere do not move during a step.
    for (hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        for (hkpEntity* e : island->getEntities()) {
            hkTransform t;
            // The pose is interpolated from the swept motion at the chosen time, so it can differ
            // from the motion's plain transform.
            e->getMotion()->getMotionState()->getSweptTransform().approxTransformAt(time, t);
            handler->updateGeometry(t, getDisplayId(e), m_tag);
        }
    }
    handler->unlockForUpdate();
}
