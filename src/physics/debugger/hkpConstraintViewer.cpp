/*
 * Hooks itself into each world of its context as a post-simulation listener during construction,
 * so a finished step leads to postSimulationCallback, which walks islands, entities and their
 * master constraints and hands each constraint to draw. The destructor takes the hooks out again.
 * The tag that registerViewer gets from the process factory is shared by all instances and labels
 * the lines that draw emits.
 */
#include "physics/debugger/hkpConstraintViewer.h"

#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpConstraintDrawer.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"

hkpConstraintViewer::hkpConstraintViewer(const hkArray<hkProcessContext*>& contexts) : hkpWorldViewerBase(contexts)
{
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldAddedCallback(m_context->getWorld(i));
        }
    }
}

hkpConstraintViewer::~hkpConstraintViewer()
{
    // Must unhook here: a world still holding this listener would call into a destroyed object
    // after its next step.
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldRemovedCallback(m_context->getWorld(i));
        }
    }
}

hkProcess* hkpConstraintViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpConstraintViewer(contexts);
}

void hkpConstraintViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpConstraintViewer::worldAddedCallback(hkpWorld* world)
{
    world->addWorldPostSimulationListener(this);
}

void hkpConstraintViewer::worldRemovedCallback(hkpWorld* world)
{
    world->removeWorldPostSimulationListener(this);
}

void hkpConstraintViewer::draw(const hkpConstraintInstance* constraint)
{
    // A new drawer per call gives each constraint the default sizes, such as a line length of 5
    // and 24 arc segments.
    hkpConstraintDrawer drawer;
    drawer.drawConstraint(constraint, m_displayHandler, m_tag);
}

void hkpConstraintViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpConstraintViewer");
    if (!m_displayHandler) {
        return;
    }
    for (const hkArray<hkpSimulationIsland*>* islands :
         {&world->getActiveSimulationIslands(), &world->getInactiveSimulationIslands()}) {
        for (const hkpSimulationIsland* island : *islands) {
            for (hkpEntity* e : island->getEntities()) {
                for (const hkpConstraintInternal& c : e->getConstraintMasters()) {
                    hkpViewerTimer drawTimer("Ttdraw");
                    draw(c.m_constraint);
                }
            }
        }
    }
}
