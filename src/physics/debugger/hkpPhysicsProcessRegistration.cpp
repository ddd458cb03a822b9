/*
 * Puts the physics viewers into the process factory, one static registerViewer call after another.
 * The mass viewers, for instance, hand over their name and create function and keep the returned
 * tag in a static m_tag, which they later attach to what they draw; until this has run that tag is
 * 0.
 */
#include "physics/debugger/hkpBoxViewers.h"
#include "physics/debugger/hkpConstraintViewer.h"
#include "physics/debugger/hkpContactPointViewers.h"
#include "physics/debugger/hkpEntityDisplayViewers.h"
#include "physics/debugger/hkpMousePickingViewer.h"
#include "physics/debugger/hkpPhantomDisplayViewer.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpRigidBodyMassViewers.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/debugger/hkpVehicleViewer.h"
#include "physics/debugger/hkpWorldMemoryViewer.h"
#include "physics/debugger/hkpWorldSnapshotViewer.h"

// The order of the calls is the order of registration, so a new viewer's position here matters.
// Nothing here guards against a second run; it simply goes to each viewer again.
void hkpPhysicsContext::registerAllPhysicsProcesses()
{
    hkpBroadphaseViewer::registerViewer();
    hkpMidphaseViewer::registerViewer();
    hkpRigidBodyCentreOfMassViewer::registerViewer();
    hkpConstraintViewer::registerViewer();
    hkpConvexRadiusViewer::registerViewer();
    hkpActiveContactPointViewer::registerViewer();
    hkpInactiveContactPointViewer::registerViewer();
    hkpToiContactPointViewer::registerViewer();
    hkpRigidBodyInertiaViewer::registerViewer();
    hkpMousePickingViewer::registerViewer();
    hkpPhantomDisplayViewer::registerViewer();
    hkpShapeDisplayViewer::registerViewer();
    hkpSimulationIslandViewer::registerViewer();
    hkpSweptTransformDisplayViewer::registerViewer();
    hkpVehicleViewer::registerViewer();
    hkpWorldMemoryViewer::registerViewer();
    hkpWorldSnapshotViewer::registerViewer();
}
