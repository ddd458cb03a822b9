#pragma once
// The free-body scene two physics benchmarks step: 10,000 spheres of radius 0.5 on a 22-wide
// cubic lattice 2 m apart, all moving at 1 m/s along x without gravity, so they never touch. Our
// world and Bullet's are built from the same numbers.
#include <cmath>
#include <memory>
#include <vector>

#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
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

// The bodies of our world still awake and flying at 1 m/s along x (a body put to sleep, or one
// that a step left out, has lost its velocity).
inline int movingBodies(const hkpWorld* world)
{
    int n = 0;
    for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        for (const hkpEntity* e : island->getEntities()) {
            const hkVector4& v = static_cast<const hkpRigidBody*>(e)->getLinearVelocity();
            n += std::fabs(v.v[0] - 1.0f) < 1e-3f && std::fabs(v.v[1]) < 1e-3f && std::fabs(v.v[2]) < 1e-3f;
        }
    }
    return n;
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
    // The bodies still awake and flying at 1 m/s along x that have left their start.
    int movingBodies() const
    {
        int n = 0;
        for (int i = 0; i < int(bodies.size()); ++i) {
            const btRigidBody& b = *bodies[size_t(i)];
            const btVector3& v = b.getLinearVelocity();
            n += b.isActive() && std::fabs(v.x() - 1.0f) < 1e-3f && std::fabs(v.y()) < 1e-3f &&
                 std::fabs(v.z()) < 1e-3f && b.getWorldTransform().getOrigin().x() > coord(i % kSide);
        }
        return n;
    }
};
#endif

} // namespace free_spheres
