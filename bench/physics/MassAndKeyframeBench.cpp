// The mass properties of 1,000-vertex convex meshes and the keyframe drive of 1,000 bodies.
// Mass: geometryVolume integrates a closed mesh (a latitude-longitude ellipsoid, rotated and
// moved) into volume, centre of mass and inertia; when Bullet is present its principal-axis
// computation of a convex triangle mesh shape works on the same triangles. Drive: driveTo sets the
// velocities that take each of 1,000 keyframed bodies of a world to its next pose; Bullet's
// transform utility computes the same velocities for 1,000 kinematic bodies and sets them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/utilities/hkTriangleGeometry.h"
#include "physics/utilities/hkpMassAndInertiaComputer.h"
#include "physics/utilities/keyframe/hkpKeyframeDrive.h"

#if NR_BENCH_WITH_BULLET
#include <BulletCollision/CollisionShapes/btConvexTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>
#include <LinearMath/btTransformUtil.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;

// The poles are not rings: rings 1 to kRings - 1 carry kSectors vertices each, so 26 gives 25 full
// rings and 24 bands of quads between them.
constexpr int kRings = 26;
constexpr int kSectors = 40; // 2 + 25 x 40 = 1,002 vertices, 2,000 triangles
constexpr int kBodies = 1000;

// Flat arrays with different strides: four floats per vertex, three indices per triangle. Index 7
// therefore means floats 28 to 30, and readers must multiply an index by 4 before using it on
// vertices.
struct MeshData {
    std::vector<float> vertices; // x, y, z, 0
    std::vector<int32_t> triangles;
};

// Vertices are stored as top pole (0), rings from top to bottom, then bottom pole. Triangles share
// these vertices and are all wound counter-clockwise seen from outside; a volume integral over
// signed tetrahedra needs both the closed surface and the consistent winding.
MeshData ellipsoidMesh()
{
    MeshData m;
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    // Takes a point of the unit sphere, scales it to half-axes 1.3, 0.8 and 1, turns it 0.4
    // radians about z and then moves it. The order matters: scaling after the turn would shear the
    // axes. The turn gives the inertia a non-zero xy product, and the move puts the centre of mass
    // near (0.5, -1, 2), so neither part of the result is trivial.
    const auto put = [&](float x, float y, float z) {
        x *= 1.3f;
        y *= 0.8f;
        const float rx = c * x - s * y, ry = s * x + c * y;
        m.vertices.insert(m.vertices.end(), {rx + 0.5f, ry - 1.0f, z + 2.0f, 0.0f});
    };
    const float pi = 3.14159265f;
    put(0, 0, 1);
    // Starts at 1 and stops before kRings because phi would be 0 or pi there, collapsing a whole
    // ring onto a pole.
    for (int r = 1; r < kRings; ++r) {
        const float phi = pi * float(r) / kRings;
        for (int k = 0; k < kSectors; ++k) {
            const float theta = 2 * pi * float(k) / kSectors;
            put(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
        }
    }
    put(0, 0, -1);
    // 1 + 25 x 40 = 1001, the last vertex, since the top pole and the 1,000 ring vertices come
    // before it.
    const int bottom = 1 + (kRings - 1) * kSectors;
    // Valid for rings 1 to kRings - 1. The modulo closes the seam: at(1, 40) is at(1, 0), vertex
    // 1, so the last sector joins the first without duplicate vertices.
    const auto at = [](int ring, int k) { return 1 + (ring - 1) * kSectors + (k % kSectors); };
    for (int k = 0; k < kSectors; ++k) {
        m.triangles.insert(m.triangles.end(), {0, at(1, k), at(1, k + 1)});
        // The bound keeps r + 1 at 25 or less; ring 26 would index the bottom pole and beyond the
        // end of the vertices.
        for (int r = 1; r + 1 < kRings; ++r) {
            m.triangles.insert(m.triangles.end(), {at(r, k), at(r + 1, k), at(r + 1, k + 1)});
            m.triangles.insert(m.triangles.end(), {at(r, k), at(r + 1, k + 1), at(r, k + 1)});
        }
        // The ring vertices are taken in the reverse order of the top cap, which keeps this
        // triangle facing outwards too.
        m.triangles.insert(m.triangles.end(), {bottom, at(kRings - 1, k + 1), at(kRings - 1, k)});
    }
    return m;
}

void BM_GeometryVolume(benchmark::State& state)
{
    ensureThreadMemory();
    const MeshData mesh = ellipsoidMesh();
    hkTriangleGeometry g;
    // Steps over the fourth, padding float of each vertex, so vertex numbers stay the same and the
    // triangle indices can be used unchanged.
    for (size_t i = 0; i < mesh.vertices.size(); i += 4) {
        g.m_vertices.pushBack(hkVector4(mesh.vertices[i], mesh.vertices[i + 1], mesh.vertices[i + 2]));
    }
    for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
        g.addTriangle(mesh.triangles[i], mesh.triangles[i + 1], mesh.triangles[i + 2]);
    }
    // Lives outside the loop so that the last iteration's result can be reported as a counter.
    float volume = 0.0f;
    for (auto _ : state) {
        hkpMassAndInertia r;
        hkpMassAndInertiaComputer::geometryVolume(g, 3.0f, r);
        volume = r.m_volume;
        benchmark::DoNotOptimize(r.m_inertiaTensor);
    }
    state.counters["vertices"] = float(g.m_vertices.getSize());
    state.counters["volume"] = volume;
}
BENCHMARK(BM_GeometryVolume)->Unit(benchmark::kMicrosecond);

// Keyframed spheres spread over the default world box, driven along circles.
struct DriveScene {
    hkpSphereShape* shape;
    hkpWorld* world;
    std::vector<hkpRigidBody*> bodies;
    DriveScene()
    {
        ensureThreadMemory();
        shape = hkCreateObject<hkpSphereShape>(0.3f);
        hkpWorldCinfo info;
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        world = hkCreateObject<hkpWorld>(info);
        for (int i = 0; i < kBodies; ++i) {
            hkpRigidBodyCinfo bi;
            bi.m_shape = shape;
            bi.m_motionType = hkpMotion::MOTION_KEYFRAMED;
            // A grid of 40 columns and 25 rows, 4 apart: x runs from -80 to 76 and y from -50 to
            // 46. With radius 0.3 no two spheres touch.
            bi.m_position.set(float(i % 40) * 4.0f - 80.0f, float(i / 40) * 4.0f - 50.0f, 0.0f);
            hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
            world->addEntity(b);
            // The scene keeps its creation reference to each body next to whatever the world
            // holds, and gives it up in the destructor.
            bodies.push_back(b);
        }
    }
    ~DriveScene()
    {
        // The world is released first, while the scene's references still keep the bodies alive;
        // the shape goes last because the bodies were built on it.
        world->removeReference();
        for (hkpRigidBody* b : bodies) {
            b->removeReference();
        }
        shape->removeReference();
    }
};

void BM_DriveTo(benchmark::State& state)
{
    DriveScene scene;
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        for (size_t i = 0; i < scene.bodies.size(); ++i) {
            hkpRigidBody* b = scene.bodies[i];
            // Neighbouring bodies are 0.01 radians apart, so the targets differ across the scene,
            // with the last body 9.99 radians ahead of the first.
            const float phase = t + float(i) * 0.01f;
            // The world is not stepped in this loop, so each target is an offset from the body's
            // current position and not from the previous target. The offset is always 0.05 long,
            // which at 60 steps a second asks for a speed of 3.
            hkVector4 next = b->getPosition();
            next.v[0] += 0.05f * std::cos(phase);
            next.v[1] += 0.05f * std::sin(phase);
            const hkQuaternion q(hkVector4(0, 0, 1, 0), phase);
            hkpKeyframeDrive::driveTo(next, q, 60.0f, b);
        }
        benchmark::DoNotOptimize(scene.bodies[0]->getLinearVelocity());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
    // The rate is bodies times iterations over the measured time, and the inversion turns it into
    // seconds per body. An iteration of 50 microseconds gives 5e-8, which the console shows with
    // an SI suffix as 50n.
    state.counters["ns_per_body"] =
        benchmark::Counter(double(kBodies), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DriveTo)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
void BM_BulletPrincipalAxes(benchmark::State& state)
{
    const MeshData mesh = ellipsoidMesh();
    btTriangleMesh triangles;
    for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
        const float* a = &mesh.vertices[size_t(mesh.triangles[i]) * 4];
        const float* b = &mesh.vertices[size_t(mesh.triangles[i + 1]) * 4];
        const float* c = &mesh.vertices[size_t(mesh.triangles[i + 2]) * 4];
        triangles.addTriangle(btVector3(a[0], a[1], a[2]), btVector3(b[0], b[1], b[2]), btVector3(c[0], c[1], c[2]));
    }
    // The shape keeps a pointer to the triangle mesh, which must outlive it; declaring the mesh
    // first ensures that, as locals are destroyed in reverse order.
    btConvexTriangleMeshShape shape(&triangles);
    btScalar volume = 0;
    for (auto _ : state) {
        btTransform principal;
        btVector3 inertia;
        shape.calculatePrincipalAxisTransform(principal, inertia, volume);
        benchmark::DoNotOptimize(inertia);
    }
    state.counters["vertices"] = float(mesh.vertices.size() / 4);
    state.counters["volume"] = float(volume);
    // The closed mesh's volume by the divergence theorem (the tetrahedra from the origin to each
    // triangle): Bullet's answer must be the mesh's, as ours is.
    double exact = 0;
    for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
        const float* a = &mesh.vertices[size_t(mesh.triangles[i]) * 4];
        const float* b = &mesh.vertices[size_t(mesh.triangles[i + 1]) * 4];
        const float* c = &mesh.vertices[size_t(mesh.triangles[i + 2]) * 4];
        // One sixth of the triple product a . (b x c), summed with its sign. The origin lies
        // outside the ellipsoid, so tetrahedra of near and far faces must partly cancel; taking
        // absolute values per triangle would overstate the volume.
        exact += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                  double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                  double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                 6.0;
    }
    // The tolerance is relative, one part in a thousand. Writing the test as a negated less-than
    // also reports an error when the volume is NaN or the exact volume is zero, since both
    // comparisons are then false.
    if (!(std::fabs(double(volume) - std::fabs(exact)) < 1e-3 * std::fabs(exact))) {
        state.SkipWithError("Bullet's volume is not the mesh's");
    }
}
BENCHMARK(BM_BulletPrincipalAxes)->Unit(benchmark::kMicrosecond);

void BM_BulletKinematicDrive(benchmark::State& state)
{
    btSphereShape shape(0.3f);
    std::vector<btRigidBody*> bodies;
    std::vector<btDefaultMotionState*> motions;
    for (int i = 0; i < kBodies; ++i) {
        btTransform start;
        start.setIdentity();
        start.setOrigin(btVector3(float(i % 40) * 4.0f - 80.0f, float(i / 40) * 4.0f - 50.0f, 0.0f));
        motions.push_back(new btDefaultMotionState(start));
        // Mass 0 gives the body no inverse mass, so no inertia is passed. The start pose comes
        // from the motion state.
        btRigidBody::btRigidBodyConstructionInfo ci(0.0f, motions.back(), &shape);
        btRigidBody* b = new btRigidBody(ci);
        // The flag is added with OR so that those the constructor has set remain.
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        bodies.push_back(b);
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        for (size_t i = 0; i < bodies.size(); ++i) {
            btRigidBody* b = bodies[i];
            const float phase = t + float(i) * 0.01f;
            // A reference to the body's own transform, which setting velocities leaves unchanged;
            // as in the other drive, each target starts from the same position.
            const btTransform& now = b->getWorldTransform();
            btTransform next(btQuaternion(btVector3(0, 0, 1), phase),
                             now.getOrigin() + btVector3(0.05f * std::cos(phase), 0.05f * std::sin(phase), 0));
            btVector3 linear;
            btVector3 angular;
            // Divides the pose difference by the time step, so it takes 1/60 where driveTo is
            // given 60.
            btTransformUtil::calculateVelocity(now, next, 1.0f / 60.0f, linear, angular);
            b->activate();
            b->setLinearVelocity(linear);
            b->setAngularVelocity(angular);
        }
        benchmark::DoNotOptimize(bodies[0]->getLinearVelocity());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
    state.counters["ns_per_body"] =
        benchmark::Counter(double(kBodies), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Bullet does not own the motion state of a body, so both are deleted here, the body first
        // because it still points to its motion state.
        delete bodies[i];
        delete motions[i];
    }
}
BENCHMARK(BM_BulletKinematicDrive)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

// Defines main for the whole program, so only one linked source file may contain it. Benchmarks
// register themselves during static initialisation, so those of other linked files run as well.
BENCHMARK_MAIN();
