#pragma once
// The physics system started once for the test program, and a fixture that gives each test a
// fresh "SKD" world and empty tick lists.
#include <gtest/gtest.h>

#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace physworld_test {

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPhysicsSystem());
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        ASSERT_TRUE(CreatePhysicsWorld());
        world = GetPhysicsWorld();
        box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    }
    void TearDown() override
    {
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        box->removeReference();
    }

    // A dynamic 1 kg box at the position (the world holds no reference of the caller's).
    hkpRigidBody* MakeBody(const hkVector4& position, const hkVector4& velocity = hkVector4(0, 0, 0),
                           uint32_t filterInfo = 0)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = box;
        info.m_position = position;
        info.m_linearVelocity = velocity;
        info.m_mass = 1.0f;
        info.m_motionType = hkpMotion::MOTION_DYNAMIC;
        info.m_collisionFilterInfo = filterInfo;
        return hkCreateObject<hkpRigidBody>(info);
    }

    hkSKDPhysicsWorld* world = nullptr;
    hkpBoxShape* box = nullptr;
};

} // namespace physworld_test
