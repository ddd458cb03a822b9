#pragma once
// Chains of constraints: the path of constraints linking two bodies, one powered or
// ball-and-socket chain constraint made of such a path, and bodies appended to chains. Failures
// are warnings plus a failure result; no partial chain survives a failed build.
#include "physics/base/container/hkArray.h"
#include "physics/base/system/hkBaseTypes.h"

class hkpBallSocketChainData;
class hkpConstraintChainInstance;
class hkpConstraintInstance;
class hkpConstraintMotor;
class hkpEntity;
class hkVector4;

struct hkpConstraintChainUtil {
    // Breadth-first from both ends at once. entitiesOut runs from start to end and constraintsOut
    // holds the constraints between consecutive entities.
    static hkResult findPath(const hkArray<hkpConstraintInstance*>& constraints, hkpEntity* start, hkpEntity* end,
                             hkArray<hkpEntity*>& entitiesOut, hkArray<hkpConstraintInstance*>& constraintsOut);
    // A chain instance (reference count 1) on new powered-chain data, or null.
    static hkpConstraintChainInstance* makePoweredChain(const hkArray<hkpConstraintInstance*>& constraints,
                                                        bool cloneMotors);
    // Adds the constraint's link at whichever end of the chain it touches.
    static hkResult appendToBallSocketChain(const hkpConstraintInstance* constraint, hkpConstraintChainInstance* chain,
                                            hkpBallSocketChainData* data);
    static void addBodyToBallSocketChain(hkpConstraintChainInstance* chain, hkpEntity* body,
                                         const hkVector4& worldPivot);
    static void addBodyToPoweredChain(hkpConstraintChainInstance* chain, hkpEntity* body, const hkVector4& worldPivot,
                                      hkpConstraintMotor* motor0, hkpConstraintMotor* motor1,
                                      hkpConstraintMotor* motor2);
    // Puts the entity first in the chain's body list (counted).
    static void insertEntityAtFront(hkpConstraintChainInstance* chain, hkpEntity* entity);
};
