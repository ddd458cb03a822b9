/*
 * Serves a transform shape by building a temporary body for its child shape and passing that body,
 * together with B, to whatever handles the child's type. Member calls go to the child agent made
 * in the constructor; static queries go to functions looked up in the dispatcher. Queries place
 * the child with a plain transform, whereas creation and collide hand over a full motion state.
 * These temporaries live on the stack, so a child body must not be kept beyond the call it was
 * built for.
 */
#include "physics/agents/agent/hkpTransformAgent.h"

#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkpTransformShape.h"

using hkpHierarchyAgentUtil::childBody;

namespace {
const hkpTransformShape& shapeOf(const hkpCdBody& a)
{
    // The cast is unchecked: body A has to carry a transform shape, which is why the swapped entry
    // points exchange the bodies before they get here.
    return *static_cast<const hkpTransformShape*>(a.m_shape);
}

// A's world transform followed by the shape's local one.
void childTransform(const hkpCdBody& a, hkTransform& out)
{
    // The constructor reads the same m_motion pointer as a hkMotionState, so this cast relies on
    // the transform lying at the start of that struct. The order of the product matters: the local
    // transform applies first, then A's.
    out.setMul(*static_cast<const hkTransform*>(a.m_motion), shapeOf(a).getTransform());
}

// A's motion state moved into the child's frame, so that continuous agents below see the same
// swept motion: rotations gain the local rotation, the centre of mass is given in the child's
// frame.
void childMotion(const hkpCdBody& a, hkMotionState& out)
{
    const auto& m = *static_cast<const hkMotionState*>(a.m_motion);
    const hkpTransformShape& s = shapeOf(a);
    const hkTransform& local = s.getTransform();
    out.m_transform.setMul(m.m_transform, local);
    // The centre of mass is the same world point for A and for the child fixed to it, so both
    // world positions are copied as they are.
    out.m_sweptTransform.m_centerOfMass0 = m.m_sweptTransform.m_centerOfMass0;
    out.m_sweptTransform.m_centerOfMass1 = m.m_sweptTransform.m_centerOfMass1;
    out.m_sweptTransform.m_rotation0.setMul(m.m_sweptTransform.m_rotation0, s.m_rotation);
    out.m_sweptTransform.m_rotation1.setMul(m.m_sweptTransform.m_rotation1, s.m_rotation);
    hkVector4 d;
    // With c the centre in A's frame and t, L the local translation and rotation, the child's
    // centre is the inverse of L applied to (c - t). For t = (1, 0, 0), no rotation and c = (3, 0,
    // 0) it is (2, 0, 0). Rotating that by the child's swept rotation and subtracting it from the
    // world centre gives the child's origin, so the swept pose agrees with m_transform.
    d.setSub4(m.m_sweptTransform.m_centerOfMassLocal, local.m_translation);
    out.m_sweptTransform.m_centerOfMassLocal.setRotatedInverseDir(local.m_rotation, d);
    out.m_sweptTransform.m_centerOfMassLocal.v[3] = 0.0f;
    // Both values carry over unchanged because the child turns rigidly with A about the same
    // centre.
    out.m_deltaAngle = m.m_deltaAngle;
    out.m_objectRadius = m.m_objectRadius;
}

const hkpCollisionDispatcher::AgentFuncs& childFuncs(const hkpCdBody& child, const hkpCdBody& b,
                                                      const hkpCollisionAgentInput& input)
{
    // The lookup uses the child's shape type and not the transform shape's, so a static query
    // reaches the functions meant for the child against B.
    return input.getDispatcher()->getAgent2Func(child.m_shape->getType(), b.m_shape->getType(), false);
}
} // namespace

hkpTransformAgent::hkpTransformAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
    : hkpCollisionAgent(mgr)
{
    // Starting from a copy of A's state leaves the remaining fields filled in; the next line
    // replaces just the transform with the child's.
    hkMotionState motion = *static_cast<const hkMotionState*>(bodyA.m_motion);
    childTransform(bodyA, motion.m_transform);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &motion, &bodyA);
    // The child agent gets the same contact manager, so the point ids it works with can be
    // forwarded to it without translation.
    m_childAgent = input.getDispatcher()->getNewCollisionAgent(child, bodyB, input, mgr);
}

hkpCollisionAgent* hkpTransformAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpTransformAgent>(bodyA, bodyB, input, mgr);
}

hkpCollisionAgent* hkpTransformAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                    const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    // The constructor expects the transform shape first, hence the exchanged arguments here. Later
    // calls arrive in the caller's order, and the hkpSymmetricAgent wrapper exchanges the bodies
    // again for them.
    return hkCreateObject<hkpSymmetricAgent<hkpTransformAgent>>(bodyB, bodyA, input, mgr);
}

void hkpTransformAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    // The child body's motion pointer refers to this bare hkTransform, so a function reached from
    // here must not read swept motion through it. The same holds for the other queries below.
    hkTransform t;
    childTransform(bodyA, t);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &t, &bodyA);
    childFuncs(child, bodyB, input).m_getPenetrationsFunc(child, bodyB, input, collector);
}

void hkpTransformAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkTransform t;
    childTransform(bodyA, t);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &t, &bodyA);
    childFuncs(child, bodyB, input).m_getClosestPointsFunc(child, bodyB, input, collector);
}

void hkpTransformAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                         hkpCdPointCollector* startCollector)
{
    hkTransform t;
    childTransform(bodyA, t);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &t, &bodyA);
    childFuncs(child, bodyB, input).m_linearCastFunc(child, bodyB, input, castCollector, startCollector);
}

void hkpTransformAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                        const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    hkTransform t;
    childTransform(bodyA, t);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &t, &bodyA);
    // No dispatcher lookup is needed here, since the child agent was created for this very pair of
    // child and B.
    m_childAgent->getPenetrations(child, bodyB, input, collector);
}

void hkpTransformAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkTransform t;
    childTransform(bodyA, t);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &t, &bodyA);
    m_childAgent->getClosestPoints(child, bodyB, input, collector);
}

void hkpTransformAgent::linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                   const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                   hkpCdPointCollector* startCollector)
{
    hkTransform t;
    childTransform(bodyA, t);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &t, &bodyA);
    // The input goes on unchanged: the child is fixed to A, so the path that moves A moves the
    // child by the same displacement.
    m_childAgent->linearCast(child, bodyB, input, castCollector, startCollector);
}

void hkpTransformAgent::updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                    const hkpCollisionAgentInput& input, hkpConstraintOwner& owner)
{
    hkTransform t;
    childTransform(bodyA, t);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &t, &bodyA);
    m_childAgent->updateShapeCollectionFilter(child, bodyB, input, owner);
}

void hkpTransformAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                                hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerBegin("TtTransform");
    // Unlike the queries, collide needs the whole motion state, because a continuous child agent
    // uses the swept part and not just the current transform.
    hkMotionState motion;
    childMotion(bodyA, motion);
    const hkpCdBody child = childBody(shapeOf(bodyA).getChildShape(), 0, &motion, &bodyA);
    m_childAgent->collide(child, bodyB, input, output);
    hkMonitorStream::timerEnd("Et");
}

void hkpTransformAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The child has to be cleaned up first: deleteObject ends this object's life, and m_childAgent
    // can't be read after it.
    m_childAgent->cleanup(constraintOwner);
    deleteObject(true);
}

void hkpTransformAgent::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("TransformAgent", 8, this);
    collector->addChildObject("ChildAgent", 8, m_childAgent);
    collector->endObject();
}

void hkpTransformAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    // Both records match a pair of two transform shapes, so their order should be kept, with the
    // plain one registered last. The swapped record pairs createSwapped with the body-swapping
    // query templates and sets m_isFlipped; changing one without the others would mix the two body
    // orders.
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricLinearCast<staticLinearCast>;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_ALL, HK_SHAPE_TRANSFORM);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = staticGetPenetrations;
    plain.m_getClosestPointsFunc = staticGetClosestPoints;
    plain.m_linearCastFunc = staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_TRANSFORM, HK_SHAPE_ALL);
}
