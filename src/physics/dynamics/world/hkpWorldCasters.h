#pragma once
// The world's cast collectors: the broadphase reports each handle a ray or a swept box passes,
// and these test the handle's collidable precisely. hkpWorldRayCaster hands every hit to the
// caller's hit collectors, hkpSimpleWorldRayCaster keeps the nearest hit in one output record,
// and hkpWorldLinearCaster sweeps a collidable's shape along a path through the narrow phase's
// linear-cast functions. All three live on the caller's stack for one query.
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpRayCastOutput.h"

class hkpCdPointCollector;
struct hkpCollisionAgentConfig;

// One world ray: from, to, whether the shape-collection filter applies, the ray's filter info.
using hkpRayCastRequest = hkpWorldRayCastInput;

class hkpWorldRayCaster : public hkpBroadPhaseCastCollector {
public:
    void castRay(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request, const hkpCollisionFilter* filter,
                 hkpRayHitCollector& collector);
    void castRayCached(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request,
                       const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                       hkpRayHitCollector& collector);
    // Collector i is at collectorBase + i x collectorStride bytes.
    void castRayGroup(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
                      const hkpCollisionFilter* filter, hkpRayHitCollector* collectorBase, int collectorStride);
    // All rays start at the first request's from.
    void castRaysFromSinglePoint(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
                                 const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                                 hkpRayHitCollector* collectorBase, int collectorStride);

    float addHandle(const hkpBroadPhaseHandle* handle, int castIndex) override;

private:
    void run(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
             const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache, hkpRayHitCollector* collectorBase,
             int collectorStride);

    const hkpRayCastRequest* m_request = nullptr;
    const hkpRayCollidableFilter* m_filter = nullptr;
    hkpRayHitCollector* m_collectorBase = nullptr;
    int m_collectorStride = 0;
    hkpShapeRayCastInput m_shapeInput;
};

class hkpSimpleWorldRayCaster : public hkpBroadPhaseCastCollector {
public:
    void castRay(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request, const hkpCollisionFilter* filter,
                 hkpRayCastOutput& output);
    void castRayCached(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request,
                       const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                       hkpRayCastOutput& output);
    // One output per request.
    void castRayGroup(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
                      const hkpCollisionFilter* filter, hkpRayCastOutput* outputs);
    // One output for all rays: the nearest hit any of them finds.
    void castRaysFromSinglePoint(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
                                 const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                                 hkpRayCastOutput& output);

    float addHandle(const hkpBroadPhaseHandle* handle, int castIndex) override;

private:
    void run(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
             const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache, hkpRayCastOutput& output);

    const hkpRayCastRequest* m_request = nullptr;
    const hkpRayCollidableFilter* m_filter = nullptr;
    hkpRayCastOutput* m_output = nullptr;
    hkpShapeRayCastInput m_shapeInput;
};

class hkpWorldLinearCaster : public hkpBroadPhaseCastCollector {
public:
    // Sweeps the collidable's shape from its position to request.m_to; the moving collidable is
    // never tested against itself.
    void linearCast(const hkpBroadPhase& broadPhase, const hkpCollidable* collidable,
                    const hkpLinearCastRequest& request, const hkpCollidableCollidableFilter* filter,
                    const hkpCollisionAgentInput& collisionInput, const hkpCollisionAgentConfig* config,
                    const hkp3AxisSweepAabbCache* cache, hkpCdPointCollector& castCollector,
                    hkpCdPointCollector* startCollector);

    float addHandle(const hkpBroadPhaseHandle* handle, int castIndex) override;

private:
    const hkpLinearCastRequest* m_request = nullptr;
    const hkpCollidableCollidableFilter* m_filter = nullptr;
    hkpCdPointCollector* m_castCollector = nullptr;
    hkpCdPointCollector* m_startCollector = nullptr;
    const hkpCollidable* m_collidable = nullptr;
    hkpShapeType m_shapeType{};
    hkpLinearCastCollisionInput m_input;
};
