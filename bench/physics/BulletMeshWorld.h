#pragma once
// Bullet's collision world of one static triangle mesh (a btBvhTriangleMeshShape at the origin):
// the peer scene of the benchmarks that cast wheel rays or ground probes at a track. The vertex
// and index arrays stay the caller's and must outlive the world.
#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>

namespace physics_bench {

struct BulletMeshWorld {
    btTriangleIndexVertexArray array;
    btBvhTriangleMeshShape shape;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btCollisionObject object;

    // `indices` holds three per triangle, `vertices` three floats per vertex.
    BulletMeshWorld(int triangles, const int* indices, int vertexCount, const btScalar* vertices)
        : array(triangles, const_cast<int*>(indices), 12, vertexCount, const_cast<btScalar*>(vertices), 12),
          shape(&array, true)
    {
        btTransform t;
        t.setIdentity();
        object.setWorldTransform(t);
        object.setCollisionShape(&shape);
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
    ~BulletMeshWorld() { world.removeCollisionObject(&object); }
    BulletMeshWorld(const BulletMeshWorld&) = delete;
    BulletMeshWorld& operator=(const BulletMeshWorld&) = delete;
};

} // namespace physics_bench
#endif
