/*
 * Each cast stores borrowed pointers to its requests, filter and results in the caster, then
 * starts a broadphase walk that calls back into addHandle. addHandle turns the reported handle
 * into its collidable, skips it when it has no shape or motion or the filter refuses it, and
 * otherwise runs the exact test. Rays are tested in the collidable's own space, while a linear
 * cast goes through a function looked up by the two shape types. The value handed back to the
 * broadphase is read from the collector or output, so hits found so far can shorten the rest of
 * the walk. Since this state lives in the caster, one caster serves one query at a time.
 */
#include "physics/dynamics/world/hkpWorldCasters.h"

#include <algorithm>

#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/shape/hkpShape.h"

namespace {

// The handle sits at a fixed byte distance from its collidable, and m_ownerOffset holds that
// signed distance. With a handle at address 0x1010 and an offset of -16, the collidable is at
// 0x1000.
const hkpCollidable* ownerOf(const hkpBroadPhaseHandle* handle)
{
    const auto* typed = static_cast<const hkpTypedBroadPhaseHandle*>(handle);
    return reinterpret_cast<const hkpCollidable*>(reinterpret_cast<const char*>(handle) + typed->m_ownerOffset);
}

// m_motion is dereferenced without a check, so callers test it for null first. It has to point at
// an hkTransform, because the cast cannot verify the type.
const hkTransform& transformOf(const hkpCollidable* c) { return *static_cast<const hkTransform*>(c->m_motion); }

// A world point taken into the collidable's space, w = 0: the packed inverse transform forms it
// in one register with w +0, stored whole (the shape's cast copies its input by whole vectors,
// which a store of w apart would hold up).
hkVector4 toLocal(const hkpCollidable* c, const hkVector4& p)
{
    hkVector4 r;
    r.setTransformedInversePos(transformOf(c), p);
    return r;
}

// The box around every from and to point of the requests.
hkAabb boxAround(const hkpRayCastRequest* requests, int count)
{
    // Needs at least one request. Starting both corners at a real point, not at zero, keeps the
    // origin out of the box unless a ray reaches it. One ray from (0, 0, 0) to (10, -2, 3) gives
    // min (0, -2, 0) and max (10, 0, 3).
    hkAabb box;
    box.m_min = requests[0].m_from;
    box.m_max = requests[0].m_from;
    for (int i = 0; i < count; ++i) {
        for (const hkVector4* p : {&requests[i].m_from, &requests[i].m_to}) {
            for (int k = 0; k < 4; ++k) {
                box.m_min.v[k] = std::min(box.m_min.v[k], p->v[k]);
                box.m_max.v[k] = std::max(box.m_max.v[k], p->v[k]);
            }
        }
    }
    return box;
}

// A broadphase AABB cache from the thread-memory stack, released on scope exit.
struct ScopedRegionCache {
    // The cache is only valid inside the scope that owns this object, and the object must not be
    // copied, since every copy's destructor would release the same block. Scoping also keeps the
    // releases in reverse order of the allocations, as a stack allocator needs.
    void* mem;
    ScopedRegionCache(const hkpBroadPhase& bp, const hkAabb& box)
    {
        // Rounds the size up to a multiple of 16: 100 becomes 112, and 96 stays 96.
        const int size = (bp.getAabbCacheSize() + 15) & ~15;
        mem = hkThreadMemory::getInstance().allocateStack(size);
        bp.buildAabbCacheForRegion(box, mem);
    }
    ~ScopedRegionCache() { hkThreadMemory::getInstance().deallocateStack(mem); }
    const hkp3AxisSweepAabbCache* cache() const { return static_cast<const hkp3AxisSweepAabbCache*>(mem); }
};

void setupShapeInput(hkpShapeRayCastInput& input, const hkpRayCastRequest& first, const hkpCollisionFilter* filter)
{
    // The full reset drops the points and filter info left by an earlier query on the same caster.
    // The collection filter is then chosen once, from the first request, so that request's flag
    // decides for the whole batch.
    input = hkpShapeRayCastInput();
    input.m_rayShapeCollectionFilter =
        (filter && first.m_enableShapeCollectionFilter) ? static_cast<const hkpRayShapeCollectionFilter*>(filter)
                                                        : nullptr;
}

hkpBroadPhase::hkpCastRayInput broadPhaseRay(const hkpRayCastRequest* requests, int count,
                                             const hkp3AxisSweepAabbCache* cache)
{
    hkpBroadPhase::hkpCastRayInput in;
    in.m_from = requests[0].m_from;
    in.m_numCasts = count;
    // The end points are read in place from the request array: the end of cast i lies i *
    // sizeof(hkpRayCastRequest) bytes after the first one. The requests must therefore be
    // contiguous and stay alive during the walk. The start is taken from the first request alone.
    in.m_toBase = &requests[0].m_to;
    in.m_toStride = int(sizeof(hkpRayCastRequest));
    in.m_aabbCache = cache;
    return in;
}

} // namespace

// ---- hkpWorldRayCaster ----

void hkpWorldRayCaster::run(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
                            const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                            hkpRayHitCollector* collectorBase, int collectorStride)
{
    // All members have to be set before broadPhase.castRay below, because that call enters
    // addHandle on this object, which reads them.
    m_request = requests;
    m_collectorBase = collectorBase;
    m_collectorStride = collectorStride;
    m_filter = filter ? static_cast<const hkpRayCollidableFilter*>(filter) : nullptr;
    setupShapeInput(m_shapeInput, requests[0], filter);
    const hkpBroadPhase::hkpCastRayInput in = broadPhaseRay(requests, count, cache);
    broadPhase.castRay(in, this, 0);
}

void hkpWorldRayCaster::castRay(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request,
                                const hkpCollisionFilter* filter, hkpRayHitCollector& collector)
{
    hkMonitorStream::timerBegin("TtRayCast");
    // A single ray has cast index 0, so the collector stride is never applied and can be 0.
    run(broadPhase, &request, 1, filter, nullptr, &collector, 0);
    hkMonitorStream::timerEnd("Et");
}

void hkpWorldRayCaster::castRayCached(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request,
                                      const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                                      hkpRayHitCollector& collector)
{
    hkMonitorStream::timerBegin("TtRayCstCached");
    run(broadPhase, &request, 1, filter, cache, &collector, 0);
    hkMonitorStream::timerEnd("Et");
}

void hkpWorldRayCaster::castRayGroup(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
                                     const hkpCollisionFilter* filter, hkpRayHitCollector* collectorBase,
                                     int collectorStride)
{
    // Must come first, since boxAround reads requests[0] even when the count is zero.
    if (count <= 0) {
        return;
    }
    hkMonitorStream::timerBegin("TtRayCastGroup");
    {
        // One cache covers the box of the whole group, so its building cost is shared by all the
        // rays. The inner braces release it before the outer timer ends, which puts the release
        // inside the measured time.
        ScopedRegionCache region(broadPhase, boxAround(requests, count));
        for (int i = 0; i < count; ++i) {
            // The stride is in bytes, so collectors may be embedded in larger records. With a
            // stride of 64, collector 3 is 192 bytes past the base. Widening i first keeps the
            // product from overflowing int.
            auto* c = reinterpret_cast<hkpRayHitCollector*>(reinterpret_cast<char*>(collectorBase) +
                                                            ptrdiff_t(i) * collectorStride);
            castRayCached(broadPhase, requests[i], filter, region.cache(), *c);
        }
    }
    hkMonitorStream::timerEnd("Et");
}

void hkpWorldRayCaster::castRaysFromSinglePoint(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests,
                                                int count, const hkpCollisionFilter* filter,
                                                const hkp3AxisSweepAabbCache* cache,
                                                hkpRayHitCollector* collectorBase, int collectorStride)
{
    if (count <= 0) {
        return;
    }
    hkMonitorStream::timerBegin("TtRayCastFSP");
    run(broadPhase, requests, count, filter, cache, collectorBase, collectorStride);
    hkMonitorStream::timerEnd("Et");
}

// Returns the collector's early-out fraction even when the collidable was skipped, so a skipped
// handle leaves the limit as it was. Each cast index has its own collector and therefore its own
// limit, unless the stride is 0.
float hkpWorldRayCaster::addHandle(const hkpBroadPhaseHandle* handle, int castIndex)
{
    const hkpCollidable* c = ownerOf(handle);
    auto* collector = reinterpret_cast<hkpRayHitCollector*>(reinterpret_cast<char*>(m_collectorBase) +
                                                            ptrdiff_t(castIndex) * m_collectorStride);
    const hkpRayCastRequest& req = m_request[castIndex];
    if (c->m_shape && c->m_motion && (!m_filter || m_filter->isCollisionEnabled(req, *c))) {
        // Rays of one call share the first request's start point.
        m_shapeInput.m_from = toLocal(c, m_request[0].m_from);
        // Start and end go through the same inverse transform, so a fraction along the local ray
        // is also the fraction along the world ray and needs no conversion.
        m_shapeInput.m_to = toLocal(c, req.m_to);
        m_shapeInput.m_filterInfo = req.m_filterInfo;
        c->m_shape->castRayWithCollector(m_shapeInput, *c, *collector);
    }
    return collector->m_earlyOutHitFraction;
}

// ---- hkpSimpleWorldRayCaster ----

void hkpSimpleWorldRayCaster::run(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests, int count,
                                  const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                                  hkpRayCastOutput& output)
{
    // The output is not reset here. The m_hitFraction the caller passes in is the limit from the
    // first shape on, so an output reused from an earlier query only takes nearer hits.
    m_request = requests;
    m_output = &output;
    m_filter = filter ? static_cast<const hkpRayCollidableFilter*>(filter) : nullptr;
    setupShapeInput(m_shapeInput, requests[0], filter);
    const hkpBroadPhase::hkpCastRayInput in = broadPhaseRay(requests, count, cache);
    // Every cast writes the one output.
    broadPhase.castRay(in, this, 0);
}

void hkpSimpleWorldRayCaster::castRay(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request,
                                      const hkpCollisionFilter* filter, hkpRayCastOutput& output)
{
    hkMonitorStream::timerBegin("TtRayCastSimpl");
    run(broadPhase, &request, 1, filter, nullptr, output);
    hkMonitorStream::timerEnd("Et");
}

void hkpSimpleWorldRayCaster::castRayCached(const hkpBroadPhase& broadPhase, const hkpRayCastRequest& request,
                                            const hkpCollisionFilter* filter, const hkp3AxisSweepAabbCache* cache,
                                            hkpRayCastOutput& output)
{
    hkMonitorStream::timerBegin("TtRayCstCchSim");
    run(broadPhase, &request, 1, filter, cache, output);
    hkMonitorStream::timerEnd("Et");
}

void hkpSimpleWorldRayCaster::castRayGroup(const hkpBroadPhase& broadPhase, const hkpRayCastRequest* requests,
                                           int count, const hkpCollisionFilter* filter, hkpRayCastOutput* outputs)
{
    if (count <= 0) {
        return;
    }
    hkMonitorStream::timerBegin("TtRayCstGrpSim");
    {
        ScopedRegionCache region(broadPhase, boxAround(requests, count));
        for (int i = 0; i < count; ++i) {
            // Each ray writes its own output, so a near hit of one ray does not limit the others,
            // unlike in castRaysFromSinglePoint.
            castRayCached(broadPhase, requests[i], filter, region.cache(), outputs[i]);
        }
    }
    hkMonitorStream::timerEnd("Et");
}

void hkpSimpleWorldRayCaster::castRaysFromSinglePoint(const hkpBroadPhase& broadPhase,
                                                      const hkpRayCastRequest* requests, int count,
                                                      const hkpCollisionFilter* filter,
                                                      const hkp3AxisSweepAabbCache* cache, hkpRayCastOutput& output)
{
    if (count <= 0) {
        return;
    }
    hkMonitorStream::timerBegin("TtRayCstFSPSim");
    run(broadPhase, requests, count, filter, cache, output);
    hkMonitorStream::timerEnd("Et");
}

// Keeps the nearest hit across collidables. If the output stands at 0.6, a hit at 0.4 replaces it,
// and a later collidable hit at 0.5 is refused and leaves the record untouched.
float hkpSimpleWorldRayCaster::addHandle(const hkpBroadPhaseHandle* handle, int castIndex)
{
    const hkpCollidable* c = ownerOf(handle);
    const hkpRayCastRequest& req = m_request[castIndex];
    if (c->m_shape && c->m_motion && (!m_filter || m_filter->isCollisionEnabled(req, *c))) {
        m_shapeInput.m_from = toLocal(c, req.m_from);
        m_shapeInput.m_to = toLocal(c, req.m_to);
        m_shapeInput.m_filterInfo = req.m_filterInfo;
        // The shape only accepts a hit nearer than the output's current fraction.
        if (c->m_shape->castRay(m_shapeInput, *m_output)) {
            // Done only for an accepted hit. The shape has just written a normal in its local
            // space, which is rotated once into world space; doing this after a refused hit would
            // rotate the earlier, already converted normal again.
            m_output->m_rootCollidable = c;
            hkVector4 n;
            n.setRotatedDir(transformOf(c).getRotation(), m_output->m_normal);
            n.v[3] = 0.0f;
            m_output->m_normal = n;
        }
    }
    return m_output->m_hitFraction;
}

// ---- hkpWorldLinearCaster ----

void hkpWorldLinearCaster::linearCast(const hkpBroadPhase& broadPhase, const hkpCollidable* collidable,
                                      const hkpLinearCastRequest& request, const hkpCollidableCollidableFilter* filter,
                                      const hkpCollisionAgentInput& collisionInput,
                                      const hkpCollisionAgentConfig* config, const hkp3AxisSweepAabbCache* cache,
                                      hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    // A collidable without a shape or motion ends the cast quietly, with neither collector called.
    if (!collidable->m_shape || !collidable->m_motion) {
        return;
    }
    m_request = &request;
    m_filter = filter;
    m_castCollector = &castCollector;
    m_startCollector = startCollector;
    m_collidable = collidable;
    m_shapeType = collidable->m_shape->getType();

    const hkTransform& t = transformOf(collidable);
    // Copies just the base part of the input; the settings that belong to this cast are filled in
    // afterwards.
    static_cast<hkpCollisionAgentInput&>(m_input) = collisionInput;
    hkVector4 path;
    for (int k = 0; k < 4; ++k) {
        // The path is a displacement, not a target: from (1, 0, 0) to (5, 2, 0) it is (4, 2, 0).
        path.v[k] = request.m_to.v[k] - t.getTranslation().v[k];
    }
    m_input.setPathAndTolerance(path, request.m_startTolerance);
    m_input.m_maxExtraPenetration = request.m_extraPenetration;
    m_input.m_config = config;

    hkAabb box;
    collidable->m_shape->getAabb(t, request.m_startTolerance, box);
    hkpBroadPhase::hkpCastAabbInput in;
    for (int k = 0; k < 4; ++k) {
        // The broadphase takes a centre and half extents. On one axis, a box from 0 to 2 has
        // centre 1 and half extent 1, and a path of 4 moves the centre to 5. The centre may differ
        // from the collidable's position, so the path is added to it instead of using
        // request.m_to.
        in.m_from.v[k] = (box.m_min.v[k] + box.m_max.v[k]) * 0.5f;
        in.m_halfExtents.v[k] = (box.m_max.v[k] - box.m_min.v[k]) * 0.5f;
        in.m_to.v[k] = in.m_from.v[k] + path.v[k];
    }
    in.m_aabbCache = cache;
    broadPhase.castAabb(in, *this);
}

float hkpWorldLinearCaster::addHandle(const hkpBroadPhaseHandle* handle, int /*castIndex*/)
{
    const hkpCollidable* c = ownerOf(handle);
    if (c != m_collidable && c->m_shape && c->m_motion &&
        (!m_filter || m_filter->isCollisionEnabled(*m_collidable, *c))) {
        const hkpCollisionDispatcher* d = m_input.getDispatcher();
        // The lookup is ordered, with the moving shape's type first, matching the argument order
        // of the call. A pair with no registered function is passed over without a contact.
        if (hkpCollisionAgent::LinearCastFunc f = d->getLinearCastFunc(m_shapeType, c->m_shape->getType())) {
            f(*m_collidable, *c, m_input, *m_castCollector, m_startCollector);
        }
    }
    return m_castCollector->getEarlyOutDistance();
}
