#pragma once
// The free-body scene two physics benchmarks step: 10,000 spheres of radius 0.5 on a 22-wide
// cubic lattice 2 m apart, all moving at 1 m/s along x without gravity, so they never touch. Our
// world and Bullet's are built from the same numbers.
#include <memory>
#include <vector>

#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace free_spheres {

constexpr int kBodies = 10000;
constexpr int kSide = 22; // 22^3 places for the 10,000 spheres
constexpr float kDt = 1.0f / 60.0f;

inline float coord(int i)
{
    return float(i) * 2.0f - float(kSide);
}

// Our world of the spheres (the first `bodies` places of the lattice) with the given simulation;
// the caller owns the world and the shape.
inline hkpWorld* createWorld(hkpWorldCinfo::SimulationType simulation, hkpSphereShape** shapeOut,
                             int bodies = kBodies)
{
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorldCinfo info;
    info.m_simulationType = simulation;
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    info.m_gravity.set(0, 0, 0, 0);
    hkpWorld* world = new hkpWorld(info);
    std::vector<hkpEntity*> entities;
    for (int i = 0; i < bodies; ++i) {
        hkpRigidBodyCinfo b;
        b.m_shape = shape;
        b.m_position.set(coord(i % kSide), coord((i / kSide) % kSide), coord(i / (kSide * kSide)), 0.0f);
        b.m_linearVelocity.set(1.0f, 0.0f, 0.0f, 0.0f);
        b.m_angularDamping = 0.0f;
        entities.push_back(hkCreateObject<hkpRigidBody>(b));
    }
    for (hkpEntity* e : entities) {
        world->addEntity(e);
        e->removeReference();
    }
    *shapeOut = shape;
    return world;
}

#if NR_BENCH_WITH_BULLET
// Bullet's discrete dynamics world of the same spheres.
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape shape{0.5f};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    Peer()
    {
        world.setGravity(btVector3(0, 0, 0));
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kBodies; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(coord(i % kSide), coord((i / kSide) % kSide), coord(i / (kSide * kSide))));
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &shape, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setLinearVelocity(btVector3(1, 0, 0));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~Peer()
    {
        for (auto& b : bodies) {
            world.removeRigidBody(b.get());
        }
    }
    int step() { return world.stepSimulation(kDt, 0); }
};
#endif

} // namespace free_spheres
