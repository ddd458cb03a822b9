/*
 * Finds a run of constraints linking two bodies, and builds or extends constraint chains. A chain
 * keeps two lists in step: link i joins bodies i and i + 1, so n bodies go with n - 1 links, and a
 * link and its body must be added together. The first pivot of a link belongs to the earlier body
 * and the second to the later one. findPath returns its constraints in the neighbour-to-neighbour
 * order that makePoweredChain requires. Bodies are treated as rigid bodies wherever a transform or
 * rotation is read.
 */
#include "physics/utilities/constraint/hkpConstraintChainUtil.h"

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/utilities/constraint/hkpConstraintUtils.h"

namespace {

const char* const kChainPath = ".\\Constraint\\Chain\\hkpConstraintChainUtil";

void warn(int id, const char* text, int line)
{
    hkError::report(hkError::MESSAGE_WARNING, id, text, kChainPath, line);
}

// Tells which end of the path a body was reached from, or that no search has reached it yet.
enum Side : int { SIDE_NONE = 0, SIDE_START = 1, SIDE_END = 2 };

// One record per body. The parent is the index of the node it was reached from and the constraint
// is the index of the link used; both stay -1 for the two end bodies, which is where the walks
// back stop.
struct PathNode {
    hkpEntity* entity;
    int side;
    int parent;
    int constraint;
    int depth;
};

int nodeOf(const hkArray<PathNode>& nodes, const hkpEntity* e)
{
    for (int i = 0; i < nodes.getSize(); ++i) {
        if (nodes[i].entity == e) {
            return i;
        }
    }
    return -1;
}

// Null for an empty chain, which the callers read as there being no body to link to yet.
hkpEntity* lastBody(const hkpConstraintChainInstance* chain)
{
    const int n = chain->m_chainedEntities.getSize();
    return n ? chain->m_chainedEntities[n - 1] : nullptr;
}

hkpEntity* firstBody(const hkpConstraintChainInstance* chain)
{
    return chain->m_chainedEntities.getSize() ? chain->m_chainedEntities[0] : nullptr;
}

const hkQuaternion& orientationOf(const hkpEntity* e)
{
    return static_cast<const hkpRigidBody*>(e)->getRotation();
}

} // namespace

// Searches from both ends in turn, one body at a time, until the searches touch. For S-X, X-Y and
// Y-T, S marks X, T marks Y, then X finds Y on the other side. The result is S, X, Y, T with the
// three constraints in that order. On failure the output arrays keep their contents.
hkResult hkpConstraintChainUtil::findPath(const hkArray<hkpConstraintInstance*>& constraints, hkpEntity* start,
                                          hkpEntity* end, hkArray<hkpEntity*>& entitiesOut,
                                          hkArray<hkpConstraintInstance*>& constraintsOut)
{
    // Equal ends would share one node, whose side can name only one of the two searches.
    if (start == end) {
        warn(0xabba3bb3, "Specify two different end bodies.", 250);
        return HK_FAILURE;
    }
    hkArray<PathNode> nodes;
    for (int i = 0; i < constraints.getSize(); ++i) {
        for (hkpEntity* e : constraints[i]->m_entities) {
            // A body gets a single node however many constraints name it. The array stops growing
            // after this loop, so indices into it stay valid as links.
            if (e && nodeOf(nodes, e) < 0) {
                nodes.pushBack(PathNode{e, SIDE_NONE, -1, -1, 0});
            }
        }
    }
    const int s = nodeOf(nodes, start);
    const int t = nodeOf(nodes, end);
    // An end body that no constraint touches cannot be reached.
    if (s < 0 || t < 0) {
        return HK_FAILURE;
    }
    nodes[s].side = SIDE_START;
    nodes[t].side = SIDE_END;
    hkArray<int> frontier[2];
    frontier[0].reserve(32);
    frontier[1].reserve(32);
    // Each frontier is a queue that is read by moving its head forward; entries are never taken
    // out.
    int head[2] = {0, 0};
    frontier[0].pushBack(s);
    frontier[1].pushBack(t);
    int meetFrom = -1;
    int meetTo = -1;
    int meetConstraint = -1;
    for (int turn = 0; meetFrom < 0; turn ^= 1) {
        // A side with nothing left has visited everything connected to its end without meeting the
        // other, so no path exists even if the other side could go on.
        if (head[turn] >= frontier[turn].getSize()) {
            return HK_FAILURE;
        }
        const int side = turn == 0 ? SIDE_START : SIDE_END;
        const int at = frontier[turn][head[turn]++];
        for (int c = 0; c < constraints.getSize() && meetFrom < 0; ++c) {
            hkpEntity* const* es = constraints[c]->m_entities;
            if (es[0] != nodes[at].entity && es[1] != nodes[at].entity) {
                continue;
            }
            hkpEntity* other = es[0] == nodes[at].entity ? es[1] : es[0];
            const int o = other ? nodeOf(nodes, other) : -1;
            // Skips a missing second body and bodies this side already owns, including the one it
            // came from, so the search cannot run in circles.
            if (o < 0 || nodes[o].side == side) {
                continue;
            }
            // The body belongs to the opposite search, so this constraint closes the gap. Its node
            // is left unchanged because its parent leads back to the other end.
            if (nodes[o].side != SIDE_NONE) {
                meetFrom = at;
                meetTo = o;
                meetConstraint = c;
                break;
            }
            nodes[o].side = side;
            nodes[o].parent = at;
            nodes[o].constraint = c;
            nodes[o].depth = nodes[at].depth + 1;
            frontier[turn].pushBack(o);
        }
    }
    // meetFrom and meetTo lie on opposite sides: walk each back to its end.
    int startSide = nodes[meetFrom].side == SIDE_START ? meetFrom : meetTo;
    int endSide = startSide == meetFrom ? meetTo : meetFrom;
    hkArray<int> fromStart;
    hkArray<int> fromStartConstraints;
    // Parents lead towards the start, so this half is collected backwards and written out in
    // reverse below. The end half already runs the right way.
    for (int n = startSide; n >= 0; n = nodes[n].parent) {
        fromStart.pushBack(n);
        if (nodes[n].parent >= 0) {
            fromStartConstraints.pushBack(nodes[n].constraint);
        }
    }
    entitiesOut.clear();
    constraintsOut.clear();
    for (int i = fromStart.getSize() - 1; i >= 0; --i) {
        entitiesOut.pushBack(nodes[fromStart[i]].entity);
    }
    for (int i = fromStartConstraints.getSize() - 1; i >= 0; --i) {
        constraintsOut.pushBack(constraints[fromStartConstraints[i]]);
    }
    // The meeting constraint is no node's parent link, so neither walk would add it.
    constraintsOut.pushBack(constraints[meetConstraint]);
    for (int n = endSide; n >= 0; n = nodes[n].parent) {
        entitiesOut.pushBack(nodes[n].entity);
        if (nodes[n].parent >= 0) {
            constraintsOut.pushBack(constraints[nodes[n].constraint]);
        }
    }
    return HK_SUCCESS;
}

// Each constraint in the list must share a body with the one before it. The caller owns the
// returned chain; null means an empty list, an unsupported constraint, a break in the order or a
// constraint without a first motor.
hkpConstraintChainInstance* hkpConstraintChainUtil::makePoweredChain(const hkArray<hkpConstraintInstance*>& list,
                                                                     bool cloneMotors)
{
    if (list.getSize() == 0) {
        return nullptr;
    }
    hkpPoweredChainData* data = hkCreateObject<hkpPoweredChainData>();
    hkpConstraintChainInstance* chain = hkCreateObject<hkpConstraintChainInstance>(data);
    // The chain now holds the data, so the creation reference can go; the pointer stays usable
    // while the chain lives.
    data->removeReference();
    // Failures from here on must leave this way, or the half-built chain would leak.
    const auto giveUp = [&]() -> hkpConstraintChainInstance* {
        chain->removeReference();
        return nullptr;
    };

    // The chain has to begin at the body the second constraint does not share. For (A, B) followed
    // by (A, C) it starts at B and runs B, A, C. A single constraint starts at its entity A.
    hkpEntity* first = list[0]->getEntityA();
    if (list.getSize() >= 2 && (list[1]->getEntityA() == first || list[1]->getEntityB() == first)) {
        first = list[0]->getEntityB();
    }
    chain->addEntity(first);

    for (int i = 0; i < list.getSize(); ++i) {
        const hkpConstraintInstance* c = list[i];
        hkVector4 pivotA;
        hkVector4 pivotB;
        if (hkpConstraintUtils::getPivotsInBodySpace(c, pivotA, pivotB) != HK_SUCCESS) {
            warn(0xabbad88d, "Not supported types of constraints used to build a chain!", 183);
            return giveUp();
        }
        hkpEntity* last = lastBody(chain);
        const bool aIsLast = c->getEntityA() == last;
        // Turns the pivots round so that the first one lies in the body the chain already ends
        // with.
        if (!aIsLast) {
            const hkVector4 t = pivotA;
            pivotA = pivotB;
            pivotB = t;
            if (c->getEntityB() != last) {
                warn(0xabbad88d, "Constraints are not ordered properly ! Two consecutive constraint share no common hkpEntity.",
                     194);
                return giveUp();
            }
        }
        hkQuaternion conjA;
        // Takes B's rotation relative to A from the bodies' present orientations, so the pose at
        // the time of the call is what gets stored. Unlike the pivots, it keeps the constraint's
        // own A and B order.
        conjA.setInverse(orientationOf(c->getEntityA()));
        hkQuaternion relative;
        relative.setMul(conjA, orientationOf(c->getEntityB()));
        hkpConstraintMotor* motors[3];
        hkpConstraintUtils::getMotors(c->getData(), motors[0], motors[1], motors[2]);
        if (!motors[0]) {
            warn(0xabba88d3, "No motors extracted from the original constraint.", 207);
            return giveUp();
        }
        // Empty second and third slots share the first motor, so the link gets three motors from a
        // constraint that has one.
        for (int k = 1; k < 3; ++k) {
            if (!motors[k]) {
                motors[k] = motors[0];
            }
        }
        // Stays null when nothing is cloned, so the release loop below leaves the original motors
        // alone. With cloning, a shared motor is copied once per slot, giving three separate
        // objects.
        hkpConstraintMotor* clones[3] = {nullptr, nullptr, nullptr};
        if (cloneMotors) {
            for (int k = 0; k < 3; ++k) {
                clones[k] = motors[k]->clone();
                motors[k] = clones[k];
            }
        }
        data->addLink(pivotA, pivotB, relative, motors[0], motors[1], motors[2]);
        // The link keeps the clones alive from here, so only the creation references are dropped.
        for (hkpConstraintMotor* m : clones) {
            if (m) {
                m->removeReference();
            }
        }
        if (aIsLast) {
            data->m_infos[data->m_infos.getSize() - 1].m_switchBodies = true;
            chain->addEntity(c->getEntityB());
        } else {
            chain->addEntity(c->getEntityA());
        }
    }
    return chain;
}

// Grows the chain at whichever end the constraint touches, trying the last body first. The data
// should be the chain's own, which is not checked. Failure changes neither the chain nor the data.
hkResult hkpConstraintChainUtil::appendToBallSocketChain(const hkpConstraintInstance* k,
                                                         hkpConstraintChainInstance* chain,
                                                         hkpBallSocketChainData* data)
{
    hkVector4 pivotA;
    hkVector4 pivotB;
    if (!k || !chain || !data || hkpConstraintUtils::getPivotsInBodySpace(k, pivotA, pivotB) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    // An empty chain is seeded with entity A, so the first branch below then matches and adds the
    // link.
    if (chain->m_chainedEntities.getSize() == 0) {
        chain->addEntity(k->getEntityA());
    }
    using Info = hkpBallSocketChainData::ConstraintInfo;
    if (lastBody(chain) == k->getEntityA()) {
        data->m_infos.pushBack(Info{pivotA, pivotB});
        chain->addEntity(k->getEntityB());
    } else if (lastBody(chain) == k->getEntityB()) {
        data->m_infos.pushBack(Info{pivotB, pivotA});
        chain->addEntity(k->getEntityA());
    } else if (firstBody(chain) == k->getEntityA()) {
        // At the front the new body comes first, so its pivot does too. For chain X, Y and a
        // constraint (X, Z), the link holds Z's pivot, then X's, and the bodies become Z, X, Y.
        // Both lists must be inserted at 0 to stay aligned.
        data->m_infos.insertAt(0, Info{pivotB, pivotA});
        insertEntityAtFront(chain, k->getEntityB());
    } else if (firstBody(chain) == k->getEntityB()) {
        data->m_infos.insertAt(0, Info{pivotA, pivotB});
        insertEntityAtFront(chain, k->getEntityA());
    } else {
        return HK_FAILURE;
    }
    return HK_SUCCESS;
}

// The pivot is fixed in both bodies at their present transforms, so they should already be posed.
// The first body added makes no link and its pivot is not used. The chain must hold ball-socket
// data, since the cast is unchecked.
void hkpConstraintChainUtil::addBodyToBallSocketChain(hkpConstraintChainInstance* chain, hkpEntity* body,
                                                      const hkVector4& worldPivot)
{
    hkpBallSocketChainData* data = static_cast<hkpBallSocketChainData*>(chain->getData());
    const hkpRigidBody* last = static_cast<const hkpRigidBody*>(lastBody(chain));
    hkVector4 inLast = worldPivot;
    if (last) {
        inLast.setTransformedInversePos(last->getTransform(), worldPivot);
    }
    hkVector4 inBody;
    inBody.setTransformedInversePos(static_cast<hkpRigidBody*>(body)->getTransform(), worldPivot);
    if (last) {
        data->m_infos.pushBack(hkpBallSocketChainData::ConstraintInfo{inLast, inBody});
    }
    chain->addEntity(body);
}

// Follows the same steps for powered data, adding the relative rotation and motors. The motors are
// passed on as given, neither cloned nor filled in from the first one as makePoweredChain does.
// For the first body they are ignored along with the pivot.
void hkpConstraintChainUtil::addBodyToPoweredChain(hkpConstraintChainInstance* chain, hkpEntity* body,
                                                   const hkVector4& worldPivot, hkpConstraintMotor* motor0,
                                                   hkpConstraintMotor* motor1, hkpConstraintMotor* motor2)
{
    hkpPoweredChainData* data = static_cast<hkpPoweredChainData*>(chain->getData());
    const hkpRigidBody* last = static_cast<const hkpRigidBody*>(lastBody(chain));
    const hkpRigidBody* b = static_cast<const hkpRigidBody*>(body);
    if (last) {
        hkVector4 inLast;
        inLast.setTransformedInversePos(last->getTransform(), worldPivot);
        hkVector4 inBody;
        inBody.setTransformedInversePos(b->getTransform(), worldPivot);
        hkQuaternion relative;
        relative.setMulInverse(b->getRotation(), last->getRotation());
        data->addLink(inLast, inBody, relative, motor0, motor1, motor2);
    }
    chain->addEntity(body);
}

// Writes to the body list directly instead of through addEntity, so the reference has to be taken
// here. The caller must insert the matching link at the front as well.
void hkpConstraintChainUtil::insertEntityAtFront(hkpConstraintChainInstance* chain, hkpEntity* entity)
{
    entity->addReference();
    chain->m_chainedEntities.insertAt(0, entity);
}
