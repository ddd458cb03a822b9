// Contact scenes stepped at 60 Hz with 4 solver iterations, ours and Bullet's
// btDiscreteDynamicsWorld on the same bodies in one program, in alternation, one step each per
// iteration (both worlds go through the same 300 steps: falling, landing, resting, sleeping):
//  - Drop: 96 boxes, 96 spheres and 96 convex hulls (12-point pieces; Bullet: btConvexHullShape)
//    fall in three layers onto the ground.
//  - Pile: 12 piles of 8 boxes on the ground.
// The ground is a triangle mesh in both worlds: a 40 m square of 1 m cells, two triangles a cell,
// with bumps of up to 0.1 m (3,200 triangles; ours under MOPP code from our builder, Bullet's a
// btBvhTriangleMeshShape over the same triangles). Each world's count of bodies that fell through
// the ground is reported as a check.
// Counters give each world's steps per second and their ratio (ours/bullet above 1: ours faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "tools/mopp/MoppBuilder.h"

#if NR_BENCH_WITH_BULLET
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;
using physics_bench::Rng;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kSteps = 300;
constexpr int kGroundCells = 40; // the ground mesh: 40 x 40 cells of 1 m around the origin
constexpr float kHalf = 0.35f;  // box half extent, sphere radius, hull size

enum Kind { BOX, SPHERE, HULL };
struct Body {
    Kind kind;
    float x, y, z;
};

struct Scene {
    std::vector<Body> bodies;
    std::vector<hkVector4> hullPoints;
    std::vector<float> groundVertices; // x, y, z
    std::vector<int32_t> groundIndices; // three per triangle

    explicit Scene(bool pile)
    {
        for (int z = 0; z <= kGroundCells; ++z) {
            for (int x = 0; x <= kGroundCells; ++x) {
                groundVertices.insert(groundVertices.end(), {float(x - kGroundCells / 2),
                                                             0.025f * float((x * 7 + z * 3) % 5),
                                                             float(z - kGroundCells / 2)});
            }
        }
        for (int z = 0; z < kGroundCells; ++z) {
            for (int x = 0; x < kGroundCells; ++x) {
                const int v = z * (kGroundCells + 1) + x;
                groundIndices.insert(groundIndices.end(), {v, v + kGroundCells + 1, v + 1, v + 1, v + kGroundCells + 1,
                                                           v + kGroundCells + 2});
            }
        }
        Rng rng(0x5EED1234u);
        for (int i = 0; i < 12; ++i) {
            hullPoints.emplace_back(rng.range(-kHalf, kHalf), rng.range(-kHalf, kHalf), rng.range(-kHalf, kHalf));
        }
        if (pile) {
            for (int p = 0; p < 12; ++p) {
                for (int k = 0; k < 8; ++k) {
                    bodies.push_back({BOX, float(p % 4) * 4.0f - 6.0f, 0.1f + kHalf + 0.01f + float(k) * (2 * kHalf + 0.01f),
                                      float(p / 4) * 4.0f - 4.0f});
                }
            }
        } else {
            int n = 0;
            for (int layer = 0; layer < 3; ++layer) {
                for (int i = 0; i < 96; ++i, ++n) {
                    bodies.push_back({Kind(n % 3), float(i % 12) * 2.0f - 11.0f, 2.0f + float(layer) * 1.5f,
                                      float(i / 12) * 2.0f - 7.0f + 0.3f * float(layer)});
                }
            }
        }
    }
};

const Scene& scene(bool pile)
{
    static Scene drop(false), piles(true);
    return pile ? piles : drop;
}

struct Ours {
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code = nullptr;
    std::unique_ptr<hkpMoppBvTreeShape> ground;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(kHalf, kHalf, kHalf), 0.0f);
    hkpSphereShape* sphere = hkCreateObject<hkpSphereShape>(kHalf);
    hkpConvexVerticesShape* hull = nullptr;
    hkpWorld* world = nullptr;
    std::vector<const hkpEntity*> entities; // the ground first, then the scene's bodies

    explicit Ours(const Scene& s)
    {
        hkHullGeometry g;
        hkArray<hkVector4> planes;
        const hkStridedVertices points(&s.hullPoints[0].v[0], int(s.hullPoints.size()), 16);
        buildConvexHullWithPlanes(points, g, planes, 1);
        hull = hkCreateObject<hkpConvexVerticesShape>(points, planes, 0.0f);
        hkpMeshShapeSubpart part;
        part.m_vertexBase = s.groundVertices.data();
        part.m_vertexStriding = 12;
        part.m_numVertices = int(s.groundVertices.size() / 3);
        part.m_indexBase = s.groundIndices.data();
        part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        part.m_indexStriding = 12;
        part.m_numTriangles = int(s.groundIndices.size() / 3);
        mesh.addSubpart(part);
        code = hkpBuildMoppCode(mesh);
        ground = std::make_unique<hkpMoppBvTreeShape>(&mesh, code);

        hkpWorldCinfo info;
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        info.m_gravity.set(0, -9.81f, 0, 0);
        info.setSolverType(hkpWorldCinfo::SOLVER_TYPE_4ITERS_MEDIUM);
        world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        {
            hkpRigidBodyCinfo b;
            b.m_shape = ground.get();
            b.m_position.set(0, 0, 0, 0);
            b.m_motionType = hkpMotion::MOTION_FIXED;
            b.m_mass = 0.0f;
            add(b);
        }
        const float I = 2.0f / 3.0f * kHalf * kHalf;
        for (const Body& body : s.bodies) {
            hkpRigidBodyCinfo b;
            b.m_shape = body.kind == BOX ? static_cast<const hkpShape*>(box)
                        : body.kind == SPHERE ? static_cast<const hkpShape*>(sphere)
                                              : static_cast<const hkpShape*>(hull);
            b.m_position.set(body.x, body.y, body.z, 0.0f);
            b.m_mass = 1.0f;
            b.m_inertiaTensor.setDiagonal(I, I, I);
            add(b);
        }
    }
    void add(const hkpRigidBodyCinfo& info)
    {
        hkpRigidBody* r = hkCreateObject<hkpRigidBody>(info);
        world->addEntity(r);
        entities.push_back(r);
        r->removeReference();
    }
    // The moving bodies' heights, in the scene's order (the world holds the bodies).
    std::vector<float> heights() const
    {
        std::vector<float> out;
        for (size_t i = 1; i < entities.size(); ++i) {
            out.push_back(entities[i]->getMotion()->getMotionState()->m_transform.getTranslation().v[1]);
        }
        return out;
    }
    ~Ours()
    {
        delete world;
        ground.reset();
        code->removeReference();
        box->removeReference();
        sphere->removeReference();
        hull->removeReference();
    }
    int step() { return int(world->stepDeltaTime(kDt)); }
    // Bodies below the ground: a check that the scene really came to rest on it.
    int fallen() const
    {
        int n = 0;
        for (const hkArray<hkpSimulationIsland*>* islands :
             {&world->getActiveSimulationIslands(), &world->getInactiveSimulationIslands()}) {
            for (const hkpSimulationIsland* island : *islands) {
                for (const hkpEntity* e : island->getEntities()) {
                    n += e->getMotion()->getMotionState()->m_transform.getTranslation().v[1] < -1.0f;
                }
            }
        }
        return n;
    }
};

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btTriangleIndexVertexArray groundArray;
    std::unique_ptr<btBvhTriangleMeshShape> ground;
    btBoxShape box{btVector3(kHalf, kHalf, kHalf)};
    btSphereShape sphere{kHalf};
    btConvexHullShape hull;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit Peer(const Scene& s)
        : groundArray(int(s.groundIndices.size() / 3), const_cast<int*>(s.groundIndices.data()), 12,
                      int(s.groundVertices.size() / 3), const_cast<btScalar*>(s.groundVertices.data()), 12)
    {
        ground = std::make_unique<btBvhTriangleMeshShape>(&groundArray, true);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 4;
        for (const hkVector4& p : s.hullPoints) {
            hull.addPoint(btVector3(p.v[0], p.v[1], p.v[2]), false);
        }
        hull.recalcLocalAabb();
        add(ground.get(), 0.0f, 0, 0, 0);
        for (const Body& b : s.bodies) {
            btCollisionShape* shape = b.kind == BOX      ? static_cast<btCollisionShape*>(&box)
                                      : b.kind == SPHERE ? static_cast<btCollisionShape*>(&sphere)
                                                         : static_cast<btCollisionShape*>(&hull);
            add(shape, 1.0f, b.x, b.y, b.z);
        }
    }
    void add(btCollisionShape* shape, float mass, float x, float y, float z)
    {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(x, y, z));
        const float I = 2.0f / 3.0f * kHalf * kHalf;
        btVector3 inertia = mass > 0 ? btVector3(I, I, I) : btVector3(0, 0, 0);
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
    ~Peer()
    {
        for (auto& b : bodies) {
            world.removeRigidBody(b.get());
        }
    }
    int step() { return world.stepSimulation(kDt, 0); }
    std::vector<float> heights() const
    {
        std::vector<float> out;
        for (size_t i = 1; i < bodies.size(); ++i) {
            out.push_back(float(bodies[i]->getWorldTransform().getOrigin().y()));
        }
        return out;
    }
    int fallen() const
    {
        int n = 0;
        for (const auto& b : bodies) {
            n += b->getWorldTransform().getOrigin().y() < -1.0f;
        }
        return n;
    }
};
#endif

void run(benchmark::State& state, bool pile)
{
    ensureThreadMemory();
    const Scene& s = scene(pile);
    Ours ours(s);
#if NR_BENCH_WITH_BULLET
    Peer peer(s);
#endif
    double oursSeconds = 0, peerSeconds = 0;
    int check = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        check += ours.step();
        auto t1 = std::chrono::steady_clock::now();
#if NR_BENCH_WITH_BULLET
        check += peer.step();
#endif
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(check);
    const double n = double(state.iterations());
    state.counters["ours_steps_per_s"] = benchmark::Counter(n / oursSeconds);
    state.counters["ours_fallen"] = benchmark::Counter(ours.fallen());
#if NR_BENCH_WITH_BULLET
    state.counters["bullet_steps_per_s"] = benchmark::Counter(n / peerSeconds);
    state.counters["ours/bullet"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["bullet_fallen"] = benchmark::Counter(peer.fallen());
    // Both worlds must have moved their bodies as the scene asks: every dropped body comes down
    // at least a metre (each starts 2-5 m up and comes to rest below 2 m on both sides), and
    // every pile's boxes settle onto the ones below (each starts 1 cm above it) without a pile
    // falling over, each box within 10 cm of its height in the other world. A world that did
    // not step, or whose bodies slept from the start, leaves them where they were.
    struct Expect {
        float leastDrop, mostDrop, mostGap;
    };
    const Expect expect = pile ? Expect{0.005f, 0.5f, 0.1f} : Expect{1.0f, 1e9f, 1e9f};
    const std::vector<float> a = ours.heights(), b = peer.heights();
    float leastA = 1e9f, leastB = 1e9f, mostA = -1e9f, mostB = -1e9f, gap = 0;
    for (size_t i = 0; i < s.bodies.size() && i < a.size() && i < b.size(); ++i) {
        leastA = std::min(leastA, s.bodies[i].y - a[i]);
        leastB = std::min(leastB, s.bodies[i].y - b[i]);
        mostA = std::max(mostA, s.bodies[i].y - a[i]);
        mostB = std::max(mostB, s.bodies[i].y - b[i]);
        gap = std::max(gap, std::fabs(a[i] - b[i]));
    }
    state.counters["ours_least_drop"] = benchmark::Counter(leastA);
    state.counters["bullet_least_drop"] = benchmark::Counter(leastB);
    state.counters["most_height_gap"] = benchmark::Counter(gap);
    if (a.size() != s.bodies.size() || b.size() != s.bodies.size()) {
        state.SkipWithError("a world does not hold the scene's bodies");
    } else if (leastA < expect.leastDrop || mostA > expect.mostDrop) {
        state.SkipWithError("our bodies did not move as the scene asks");
    } else if (leastB < expect.leastDrop || mostB > expect.mostDrop) {
        state.SkipWithError("Bullet's bodies did not move as the scene asks");
    } else if (gap > expect.mostGap) {
        state.SkipWithError("the two worlds' piles stand at different heights");
    }
#endif
}

void BM_ContactDropVersusBullet(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_ContactDropVersusBullet)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

void BM_ContactPileVersusBullet(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_ContactPileVersusBullet)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

} // namespace
