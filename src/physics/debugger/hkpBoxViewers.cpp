#include "physics/debugger/hkpBoxViewers.h"

#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

hkpWorldBoxViewerBase::hkpWorldBoxViewerBase(const hkArray<hkProcessContext*>& contexts)
    : hkpWorldViewerBase(contexts)
{
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldAddedCallback(m_context->getWorld(i));
        }
    }
}

hkpWorldBoxViewerBase::~hkpWorldBoxViewerBase()
{
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldRemovedCallback(m_context->getWorld(i));
        }
    }
}

void hkpWorldBoxViewerBase::worldAddedCallback(hkpWorld* world)
{
    world->addWorldPostSimulationListener(this);
}

void hkpWorldBoxViewerBase::worldRemovedCallback(hkpWorld* world)
{
    world->removeWorldPostSimulationListener(this);
}

bool hkpWorldBoxViewerBase::resizeBoxes(hkArray<hkDisplayAABB*>& boxes, int n)
{
    while (boxes.getSize() > n) {
        boxes.back()->removeReference();
        boxes.popBack();
    }
    while (boxes.getSize() < n) {
        hkDisplayAABB* box = hkCreateObject<hkDisplayAABB>();
        if (!box) {
            return false;
        }
        boxes.pushBack(box);
    }
    return true;
}

void hkpWorldBoxViewerBase::sendBoxes(const hkArray<hkDisplayAABB*>& boxes, uint32_t color)
{
    if (!m_displayHandler) {
        return;
    }
    hkArray<hkDisplayGeometry*> list;
    for (hkDisplayAABB* b : boxes) {
        list.pushBack(b);
    }
    m_displayHandler->displayGeometry(list, color, getProcessTag());
}

void hkpWorldBoxViewerBase::destroyBoxes(hkArray<hkDisplayAABB*>& boxes)
{
    resizeBoxes(boxes, 0);
    boxes.clearAndDeallocate();
}

hkpSimulationIslandViewer::~hkpSimulationIslandViewer()
{
    destroyBoxes(m_inactiveIslandDisplays);
    destroyBoxes(m_activeIslandDisplays);
}

hkProcess* hkpSimulationIslandViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpSimulationIslandViewer(contexts);
}

void hkpSimulationIslandViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpSimulationIslandViewer::drawIslands(const hkpWorld* world, const hkArray<hkpSimulationIsland*>& islands,
                                            hkArray<hkDisplayAABB*>& boxes, uint32_t color)
{
    if (!resizeBoxes(boxes, islands.getSize())) {
        return;
    }
    const float big = 3.40282e38f;
    for (int i = 0; i < islands.getSize(); ++i) {
        hkVector4 lo(big, big, big);
        hkVector4 hi(-big, -big, -big);
        for (const hkpEntity* e : islands[i]->getEntities()) {
            if (!e->getShape() || !world->m_broadPhase) {
                continue;
            }
            hkAabb box;
            world->m_broadPhase->getAabb(&e->getCollidable()->m_broadPhaseHandle, box);
            for (int a = 0; a < 3; ++a) {
                lo.v[a] = box.m_min.v[a] < lo.v[a] ? box.m_min.v[a] : lo.v[a];
                hi.v[a] = box.m_max.v[a] > hi.v[a] ? box.m_max.v[a] : hi.v[a];
            }
        }
        boxes[i]->m_min = lo;
        boxes[i]->m_max = hi;
    }
    sendBoxes(boxes, color);
}

void hkpSimulationIslandViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpSimulationIslandViewer");
    if (m_showActive) {
        drawIslands(world, world->getActiveSimulationIslands(), m_activeIslandDisplays, 0xFF0000FFu);
    }
    if (m_showInactive) {
        drawIslands(world, world->getInactiveSimulationIslands(), m_inactiveIslandDisplays, 0xFF008000u);
    }
}

hkpBroadphaseViewer::~hkpBroadphaseViewer()
{
    destroyBoxes(m_broadPhaseDisplayGeometries);
}

hkProcess* hkpBroadphaseViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpBroadphaseViewer(contexts);
}

void hkpBroadphaseViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpBroadphaseViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpBroadphaseViewer");
    if (!world->m_broadPhase) {
        return;
    }
    hkArray<hkAabb> boxes;
    boxes.reserve(1024);
    world->m_broadPhase->getAllAabbs(boxes);
    if (!resizeBoxes(m_broadPhaseDisplayGeometries, boxes.getSize())) {
        return;
    }
    for (int i = 0; i < boxes.getSize(); ++i) {
        m_broadPhaseDisplayGeometries[i]->m_min = boxes[i].m_min;
        m_broadPhaseDisplayGeometries[i]->m_max = boxes[i].m_max;
    }
    sendBoxes(m_broadPhaseDisplayGeometries, 0xFFFF0000u);
}

hkpMidphaseViewer::~hkpMidphaseViewer()
{
    destroyBoxes(m_displayBoxes);
}

hkProcess* hkpMidphaseViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpMidphaseViewer(contexts);
}

void hkpMidphaseViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpMidphaseViewer::childBoxToWorld(const hkAabbUint32& box, const hkpAabb32Info& conversion, hkVector4& min,
                                        hkVector4& max)
{
    const uint32_t shift = box.m_expansionShift & 31u;
    min.setZero4();
    max.setZero4();
    for (int i = 0; i < 3; ++i) {
        const uint32_t lo = box.m_min[i] - (uint32_t(box.m_expansionMin[i]) << shift);
        const uint32_t hi = box.m_max[i] + (uint32_t(box.m_expansionMax[i]) << shift);
        const float inverseScale = 1.0f / conversion.m_bitScale.v[i];
        min.v[i] = float(lo) * inverseScale - conversion.m_bitOffsetLow.v[i];
        max.v[i] = float(hi) * inverseScale - conversion.m_bitOffsetLow.v[i];
    }
}

void hkpMidphaseViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpMidphaseViewer");
    const hkpProcessCollisionInput* input = world->getCollisionInput();
    const hkArray<hkpSimulationIsland*>* kinds[2] = {&world->getActiveSimulationIslands(),
                                                     &world->getInactiveSimulationIslands()};
    // The boxes are reused from step to step: only their number changes.
    int n = 0;
    for (const hkArray<hkpSimulationIsland*>* islands : kinds) {
        for (const hkpSimulationIsland* island : *islands) {
            for (const hkpEntity* e : island->getEntities()) {
                const hkpCollidableBoundingVolumeData& bv = e->getCollidable()->m_boundingVolumeData;
                if (bv.m_childShapeAabbs) {
                    n += bv.m_numChildShapeAabbs;
                }
            }
        }
    }
    if (!input || !resizeBoxes(m_displayBoxes, n)) {
        resizeBoxes(m_displayBoxes, 0);
        n = 0;
    }
    int at = 0;
    for (const hkArray<hkpSimulationIsland*>* islands : kinds) {
        for (const hkpSimulationIsland* island : *islands) {
            for (const hkpEntity* e : island->getEntities()) {
                const hkpCollidableBoundingVolumeData& bv = e->getCollidable()->m_boundingVolumeData;
                if (!bv.m_childShapeAabbs) {
                    continue;
                }
                for (int c = 0; c < bv.m_numChildShapeAabbs && at < n; ++c, ++at) {
                    childBoxToWorld(bv.m_childShapeAabbs[c], input->m_aabb32Info, m_displayBoxes[at]->m_min,
                                    m_displayBoxes[at]->m_max);
                }
            }
        }
    }
    sendBoxes(m_displayBoxes, COLOR);
}
