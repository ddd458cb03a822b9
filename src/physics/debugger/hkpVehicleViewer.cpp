/*
 * Gathers the vehicle actions of the context's worlds and draws each one as coloured lines when a
 * simulation step ends. Listening to a world also replays the actions it already holds through
 * actionAddedCallback(), so old and new actions pass the same class filter into m_vehicles. Each
 * entry there owns one reference, given back when the action is removed or the viewer is
 * destroyed. postSimulationCallback() changes nothing in the list; it hands each vehicle to
 * drawVehicle(), which writes to m_displayHandler.
 */
#include "physics/debugger/hkpVehicleViewer.h"

#include "physics/base/math/hkMatrix3.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

hkpVehicleViewer::~hkpVehicleViewer()
{
    // Undoes both registrations of worldAddedCallback(); a world that kept the pointer would call
    // into a destroyed viewer.
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            hkpWorld* world = m_context->getWorld(i);
            world->removeActionListener(this);
            world->removeWorldPostSimulationListener(this);
        }
    }
    // This also releases vehicles of worlds removed earlier, whose entries worldRemovedCallback()
    // left in place.
    for (hkpVehicleInstance* v : m_vehicles) {
        v->removeReference();
    }
    m_vehicles.clearAndDeallocate();
}

hkProcess* hkpVehicleViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpVehicleViewer(contexts);
}

void hkpVehicleViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpVehicleViewer::init()
{
    addContextWorlds();
}

void hkpVehicleViewer::worldAddedCallback(hkpWorld* world)
{
    world->addActionListener(this);
    world->addWorldPostSimulationListener(this);
    // Actions added before this listener was registered raise no callback here, so they are fed in
    // by hand. The system is released after the loop; the vehicles found stay alive through their
    // own references.
    if (hkpPhysicsSystem* system = world->getWorldAsOneSystem()) {
        for (hkpAction* action : system->getActions()) {
            actionAddedCallback(action);
        }
        system->removeReference();
    }
}

void hkpVehicleViewer::worldRemovedCallback(hkpWorld* world)
{
    // the world's vehicles stay listed; they are no longer reported as removed
    world->removeActionListener(this);
    world->removeWorldPostSimulationListener(this);
}

void hkpVehicleViewer::actionAddedCallback(hkpAction* action)
{
    const hkDynamicClassNameRegistry* names = hkDefaultClassNameRegistry::getInstancePtr();
    const hkVtableClassRegistry* vtables = hkVtableClassRegistry::getInstancePtr();
    const hkClass* vehicleClass = names ? names->getClassByName("hkpVehicleInstance") : nullptr;
    const hkClass* actionClass = action && vtables ? vtables->getClassFromVirtualInstance(action) : nullptr;
    // The static_cast below is unchecked, so this test has to hold first. A missing registry, an
    // unregistered class name or a null action also ends here, and the action is ignored.
    if (!vehicleClass || !actionClass || !vehicleClass->isSuperClass(*actionClass)) {
        return;
    }
    action->addReference();
    m_vehicles.pushBack(static_cast<hkpVehicleInstance*>(action));
}

void hkpVehicleViewer::actionRemovedCallback(hkpAction* action)
{
    // An action that the class filter turned away is not found, so no reference is released for
    // it.
    for (int i = 0; i < m_vehicles.getSize(); ++i) {
        if (m_vehicles[i] == action) {
            m_vehicles.removeAt(i); // the last entry takes its place
            action->removeReference();
            return;
        }
    }
}

void hkpVehicleViewer::postSimulationCallback(hkpWorld*)
{
    // Declared ahead of the handler test, so the end marker is written on the early return too.
    hkpViewerTimer timer("TthkpVehicleViewer::step");
    if (!m_displayHandler) {
        return;
    }
    for (const hkpVehicleInstance* v : m_vehicles) {
        drawVehicle(*v);
    }
}

void hkpVehicleViewer::drawVehicle(const hkpVehicleInstance& vehicle)
{
    // a wheel needs both its data and its state; the axle walk reads the wheels drawn
    const int numWheels =
        vehicle.m_wheels.getSize() < vehicle.m_wheelsInfo.getSize() ? vehicle.m_wheels.getSize() : vehicle.m_wheelsInfo.getSize();
    hkThreadMemory& memory = hkThreadMemory::getInstance();
    // One element more than the wheels, so a vehicle without wheels still asks for a block of
    // nonzero size.
    auto* centres = static_cast<hkVector4*>(memory.allocateStack(int(sizeof(hkVector4)) * (numWheels + 1)));
    for (int w = 0; w < numWheels; ++w) {
        const hkpVehicleInstance::WheelInfo& info = vehicle.m_wheelsInfo[w];
        const float r = vehicle.m_wheels[w].m_radius;
        const bool contact = info.m_contactBody != nullptr;
        m_displayHandler->displayLine(info.m_contactPoint, info.m_hardPointWs, contact ? SUSPENSION_IN_CONTACT : IN_THE_AIR,
                                      m_tag);
        hkVector4& centre = centres[w];
        // The direction points at the ground, so going back along it by the radius gives the hub:
        // contact (0, 0, 0), direction (0, -1, 0) and radius 0.4 give (0, 0.4, 0).
        centre.setAddMul4(info.m_contactPoint, info.m_suspensionDirectionWs, -r);
        const uint32_t color = contact ? WHEEL_IN_CONTACT : IN_THE_AIR;

        hkRotation spin;
        spin.setAxisAngle(info.m_spinAxisWs, -info.m_spinAngle);
        hkVector4 spoke;
        spoke.setRotatedDir(spin, info.m_suspensionDirectionWs);
        // Brought to unit length and then scaled, so the line from a to b spans two radii through
        // the centre.
        spoke.normalize3();
        spoke.mul4(r);
        hkVector4 a, b;
        a.setAdd4(centre, spoke);
        b.setSub4(centre, spoke);
        m_displayHandler->displayLine(a, b, color, m_tag);

        hkRotation step;
        // A twelfth of a full turn (pi / 6 radians, 30 degrees) about the spin axis.
        step.setAxisAngle(info.m_spinAxisWs, 0.5235988f);
        hkVector4 arm;
        arm.setMul4(r, info.m_suspensionDirectionWs);
        hkVector4 first, previous;
        first.setAdd4(centre, arm);
        previous = first;
        // Eleven chords are drawn here, each turning the previous arm one step further. The
        // twelfth, after the loop, ends on the stored first point, so rounding cannot leave a gap
        // in the rim.
        for (int k = 1; k < 12; ++k) {
            hkVector4 turned;
            turned.setRotatedDir(step, arm);
            arm = turned;
            hkVector4 p;
            p.setAdd4(centre, arm);
            m_displayHandler->displayLine(previous, p, color, m_tag);
            previous = p;
        }
        m_displayHandler->displayLine(previous, first, color, m_tag);
    }
    for (int axle = 0; axle < vehicle.m_numWheelsPerAxle.getSize(); ++axle) {
        const int wanted = vehicle.m_numWheelsPerAxle[axle];
        int found = 0;
        const hkVector4* previous = nullptr;
        // Joins the axle's wheels in a chain, n wheels giving n - 1 lines. With axle counts {2, 2}
        // and wheels on axles 0, 0, 1, 1, centres 0-1 and 2-3 are joined.
        for (int w = 0; w < numWheels && found < wanted; ++w) {
            if (vehicle.m_wheels[w].m_axle != axle) {
                continue;
            }
            ++found;
            if (previous) {
                m_displayHandler->displayLine(*previous, centres[w], AXLE, m_tag);
            }
            previous = &centres[w];
        }
    }
    // Released last, because the axle walk reads the centres and keeps a pointer into them.
    memory.deallocateStack(centres);
}
