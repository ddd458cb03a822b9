#pragma once
// Gives a physics object a simple rigid body at rest, for tests and benchmarks that need one as the
// object's rigid-body behaviour. Free of the test framework.
#include "game/core/UCrc32.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/SimpleRigidBody.h"

#include <set>

// Loads "SimpleRigidBody" as `owner`'s rigid-body behaviour: at `at`, turned by `orientation`
// (rows 0-2), of `radius` and `mass`, not moving. Returns the body, or null when none was made.
inline SimpleRigidBody* LoadRestingSimpleBody(PhysicsObject* owner, const bVector3& at, const bMatrix4& orientation,
                                              float radius, float mass)
{
    const bVector3 zero{0, 0, 0};
    RBSimpleParams block;
    block.typeKey = RBSimpleParams::TypeKey();
    block.data = &block;
    block.position = &at;
    block.linearVelocity = &zero;
    block.angularVelocity = &zero;
    block.orientation = &orientation;
    block.radius = radius;
    block.mass = mass;
    return dynamic_cast<SimpleRigidBody*>(owner->LoadBehavior(
        GetBehaviorMechanics().rigidBody, UCrc32::HashString("SimpleRigidBody"),
        BehaviorCustomParams{RBSimpleParams::TypeKey(), &block}));
}

// The set bits of a simple body's proximity row: the combined indexes of the bodies it touches.
inline std::set<int> ProximityRowBits(const SimpleRigidBody* body)
{
    std::set<int> bits;
    const uint32_t* row = body->GetProximityRow();
    for (int i = 0; row != nullptr && i < 192; ++i)
        if ((row[i >> 5] >> (i & 31)) & 1u)
            bits.insert(i);
    return bits;
}
