#include <emmintrin.h>
#include <algorithm>
#include <cmath>

#include "physics/agents/primitive/hkpCollideGeometryUtil.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {
constexpr float INT_SPACE_MAX = 2147352576.0f;

struct IntBox {
    uint32_t min[3];
    uint32_t max[3];
};

// The integer form of four coordinates: (v + offset) scale, non-numbers and values at or below 0
// to 0, values above the range's top to the top, then rounded to nearest as convertToInt32 does
// one at a time (maxps and minps return their second operand when the first is not a number or
// the comparison fails, which is the scalar clamp's order of tests).
inline __m128i toIntLanes(__m128 v, __m128 offset, __m128 scale)
{
    __m128 x = _mm_mul_ps(_mm_add_ps(v, offset), scale);
    x = _mm_max_ps(x, _mm_setzero_ps());
    x = _mm_min_ps(x, _mm_set1_ps(INT_SPACE_MAX));
    return _mm_cvtps_epi32(x);
}

void toIntBox(__m128 min, __m128 max, const hkpAabb32Info& c, IntBox& out)
{
    using namespace hkMathSse;
    const __m128 scale = load(c.m_bitScale);
    alignas(16) uint32_t lo[4], hi[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lo), toIntLanes(min, load(c.m_bitOffsetLow), scale));
    _mm_store_si128(reinterpret_cast<__m128i*>(hi), toIntLanes(max, load(c.m_bitOffsetHigh), scale));
    for (int k = 0; k < 3; ++k) {
        out.min[k] = lo[k];
        out.max[k] = hi[k];
    }
}

void toIntBox(const hkAabb& box, const hkpAabb32Info& c, IntBox& out)
{
    toIntBox(hkMathSse::load(box.m_min), hkMathSse::load(box.m_max), c, out);
}

void encodeExpansion(const IntBox& m, const IntBox& e, uint8_t expMin[3], uint8_t expMax[3], uint8_t& shift)
{
    uint32_t dmin[3], dmax[3];
    for (int k = 0; k < 3; ++k) {
        dmin[k] = m.min[k] > e.min[k] ? m.min[k] - e.min[k] : 0;
        dmax[k] = e.max[k] > m.max[k] ? e.max[k] - m.max[k] : 0;
    }
    hkpWorldOps::encodeExpansion(dmin, dmax, expMin, expMax, shift);
}
} // namespace

void hkpWorldOps::encodeExpansion(const uint32_t dmin[3], const uint32_t dmax[3], uint8_t expMin[3], uint8_t expMax[3],
                                  uint8_t& shift)
{
    const uint32_t u = (dmin[0] | dmax[0]) | (dmin[1] | dmax[1]) | (dmin[2] | dmax[2]);
    // Shifting by 4 while u has more than 11 bits and then by 1 while it has more than 8 leaves 8
    // bits of a u of n > 8 bits: the shift is max(0, n - 8).
    const int n = u == 0 ? 0 : 32 - __builtin_clz(u);
    const int s = std::max(0, n - 8);
    shift = uint8_t(s);
    for (int k = 0; k < 3; ++k) {
        expMin[k] = uint8_t(dmin[k] >> s);
        expMax[k] = uint8_t(dmax[k] >> s);
    }
}

namespace {
void includePoint(hkAabb& box, const hkVector4& p)
{
    for (int k = 0; k < 3; ++k) {
        if (p.v[k] < box.m_min.v[k]) box.m_min.v[k] = p.v[k];
        if (p.v[k] > box.m_max.v[k]) box.m_max.v[k] = p.v[k];
    }
}

// Spheres, boxes and the other plain shapes: one box and one swept box per body and step, so the
// three axes go through the packed lanes together. std::min(x, y) is (y < x ? y : x), which is
// minps(y, x), and std::max(x, y) is (x < y ? y : x), which is maxps(y, x): each lane rounds and
// chooses as the scalar formula does, non-numbers and signed zeros included.
void recalcPlain(const hkpProcessCollisionInput& input, hkpEntity* entity, float t)
{
    hkpCollidableBoundingVolumeData& bv = entity->m_collidable.m_boundingVolumeData;
    const hkMotionState& ms = entity->getMotion()->m_motionState;
    hkAabb b;
    entity->getShape()->getAabb(ms.m_transform, t, b);
    const __m128 a = _mm_set1_ps(ms.m_deltaAngle.v[3] * ms.m_objectRadius);
    const __m128 q = hkMathSse::load(ms.m_sweptTransform.m_centerOfMass1);
    const __m128 r = _mm_set1_ps(ms.m_objectRadius + t);
    const __m128 bMin = hkMathSse::load(b.m_min), bMax = hkMathSse::load(b.m_max);
    const __m128 zero = _mm_setzero_ps();
    // w.min = min(b.min, max(b.min - a, q - r)); w.max = max(b.max, min(b.max + a, q + r))
    __m128 wMin = _mm_min_ps(_mm_max_ps(_mm_sub_ps(q, r), _mm_sub_ps(bMin, a)), bMin);
    __m128 wMax = _mm_max_ps(_mm_min_ps(_mm_add_ps(q, r), _mm_add_ps(bMax, a)), bMax);
    // the path of the centre of mass: + min(d, 0) below and + max(d, 0) above
    const __m128 d = _mm_sub_ps(hkMathSse::load(ms.m_sweptTransform.m_centerOfMass0), q);
    wMin = _mm_add_ps(wMin, _mm_min_ps(zero, d));
    wMax = _mm_add_ps(wMax, _mm_max_ps(zero, d));

    const hkpAabb32Info& c = input.m_aabb32Info;
    const __m128 low = hkMathSse::load(c.m_bitOffsetLow), high = hkMathSse::load(c.m_bitOffsetHigh);
    const __m128 scale = hkMathSse::load(c.m_bitScale);
    const __m128i ibMin = toIntLanes(bMin, low, scale), ibMax = toIntLanes(bMax, high, scale);
    const __m128i iwMin = toIntLanes(wMin, low, scale), iwMax = toIntLanes(wMax, high, scale);
    // Every integer lies in [0, 0x7FFE0000], so the signed comparisons order them as unsigned.
    const __m128i dMin = _mm_and_si128(_mm_cmpgt_epi32(ibMin, iwMin), _mm_sub_epi32(ibMin, iwMin));
    const __m128i dMax = _mm_and_si128(_mm_cmpgt_epi32(iwMax, ibMax), _mm_sub_epi32(iwMax, ibMax));
    alignas(16) uint32_t lanes[4][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), ibMin);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), ibMax);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), dMin);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[3]), dMax);
    for (int k = 0; k < 3; ++k) {
        bv.m_min[k] = lanes[0][k];
        bv.m_max[k] = lanes[1][k];
    }
    hkpWorldOps::encodeExpansion(lanes[2], lanes[3], bv.m_expansionMin, bv.m_expansionMax, bv.m_expansionShift);
}

// Child-shape cache: one record per key of the shape's container. The step's path is sampled at
// its start pose and at the intermediate poses of the body's swept transform set, each of which
// places the child's centre pushed out from the centre of mass by the pose's expansion factor, so
// that the box of the samples covers the arc a child on a turning body runs through.
void recalcChildren(const hkpProcessCollisionInput& input, hkpEntity* entity, float t)
{
    hkpCollidableBoundingVolumeData& bv = entity->m_collidable.m_boundingVolumeData;
    const hkMotionState& ms = entity->getMotion()->m_motionState;
    const hkpShapeContainer* container = entity->getShape()->getContainer();
    const hkTransform& now = ms.m_transform;
    hkpCollideGeometryUtil::hkpSweptTransformSet path;
    hkpCollideGeometryUtil::calcSweptTransformSet(ms, path);
    hkTransform start = path.m_startTransform;
    start.m_translation.v[3] = 0.0f;
    hkTransform poses[hkpCollideGeometryUtil::hkpSweptTransformSet::MAX_TRANSFORMS];
    float factors[hkpCollideGeometryUtil::hkpSweptTransformSet::MAX_TRANSFORMS];
    for (int j = 0; j < path.m_numTransforms; ++j) {
        poses[j] = path.m_transforms[j];
        factors[j] = poses[j].m_translation.v[3];
        poses[j].m_translation.v[3] = 0.0f;
    }
    const hkVector4& localCentre = ms.m_sweptTransform.m_centerOfMassLocal;
    hkAabb all, allSwept;
    all.setEmpty();
    allSwept.setEmpty();
    int i = 0;
    alignas(16) unsigned char buffer[512];
    for (hkpShapeKey key = container ? container->getFirstKey() : hkpShapeKey(-1);
         key != hkpShapeKey(-1) && i < bv.m_numChildShapeAabbs; key = container->getNextKey(key), ++i) {
        hkAabbUint32& rec = bv.m_childShapeAabbs[i];
        if (!container->isChildEnabled(key)) {
            rec = hkAabbUint32{};
            rec.m_min[0] = rec.m_min[1] = rec.m_min[2] = 0x7FFFFFFF;
            continue;
        }
        const hkpShape* child = container->getChildShape(key, buffer);
        hkAabb b;
        child->getAabb(now, t, b);
        hkVector4 h, g;
        for (int k = 0; k < 3; ++k) {
            h.v[k] = 0.5f * (b.m_max.v[k] - b.m_min.v[k]);
            g.v[k] = 0.5f * (b.m_max.v[k] + b.m_min.v[k]);
        }
        h.v[3] = g.v[3] = 0.0f;
        hkVector4 L;
        L.setTransformedInversePos(now, g);
        L.v[3] = 0.0f;
        hkAabb P;
        P.m_min = g;
        P.m_max = g;
        hkVector4 atStart;
        atStart.setTransformedPos(start, L);
        includePoint(P, atStart);
        for (int j = 0; j < path.m_numTransforms; ++j) {
            hkVector4 pushed, placed;
            for (int k = 0; k < 3; ++k) {
                pushed.v[k] = localCentre.v[k] + factors[j] * (L.v[k] - localCentre.v[k]);
            }
            pushed.v[3] = 0.0f;
            placed.setTransformedPos(poses[j], pushed);
            includePoint(P, placed);
        }
        const float hl = h.length3();
        const float rho = hl * ms.m_deltaAngle.v[3];
        hkAabb swept;
        for (int k = 0; k < 3; ++k) {
            const float hk = std::min(h.v[k] + rho, hl);
            swept.m_min.v[k] = std::min(P.m_min.v[k] - hk, b.m_min.v[k]);
            swept.m_max.v[k] = std::max(P.m_max.v[k] + hk, b.m_max.v[k]);
        }
        IntBox ib, iw;
        toIntBox(b, input.m_aabb32Info, ib);
        toIntBox(swept, input.m_aabb32Info, iw);
        for (int k = 0; k < 3; ++k) {
            rec.m_min[k] = ib.min[k];
            rec.m_max[k] = ib.max[k];
        }
        encodeExpansion(ib, iw, rec.m_expansionMin, rec.m_expansionMax, rec.m_expansionShift);
        all.includeAabb(b);
        allSwept.includeAabb(swept);
    }
    IntBox ib, iw;
    toIntBox(all, input.m_aabb32Info, ib);
    toIntBox(allSwept, input.m_aabb32Info, iw);
    for (int k = 0; k < 3; ++k) {
        bv.m_min[k] = ib.min[k];
        bv.m_max[k] = ib.max[k];
    }
    encodeExpansion(ib, iw, bv.m_expansionMin, bv.m_expansionMax, bv.m_expansionShift);
    const int n = bv.m_numChildShapeAabbs;
    if (n < 256) {
        hkArray<hkpWorldOps::KeyIndexPair> keys;
        keys.setSize(n);
        for (int c = 0; c < n; ++c) {
            keys[c] = {bv.m_childShapeAabbs[c].m_min[0], c};
        }
        if (n > 1) {
            hkpWorldOps::sortKeyIndexPairs(keys.begin(), 0, n - 1);
        }
        for (int rank = 0; rank < n; ++rank) {
            bv.m_childShapeAabbs[keys[rank].m_index].m_sortIndex = uint8_t(rank);
        }
    } else {
        for (int c = 0; c < 256; ++c) {
            bv.m_childShapeAabbs[c].m_sortIndex = uint8_t(c);
        }
    }
}

bool isInvalid(const hkpCollidableBoundingVolumeData& bv)
{
    return bv.m_min[0] > bv.m_max[0];
}

hkAabbUint32 plainBox(const hkpCollidableBoundingVolumeData& bv)
{
    hkAabbUint32 q{};
    for (int k = 0; k < 3; ++k) {
        q.m_min[k] = bv.m_min[k];
        q.m_max[k] = bv.m_max[k];
    }
    return q;
}

const hkpCollidableCollidableFilter* pairFilter(hkpWorld* world)
{
    return static_cast<const hkpCollidableCollidableFilter*>(world->m_collisionFilter);
}
} // namespace

namespace hkpWorldOps {

uint32_t convertToInt32(float v, float offset, float scale)
{
    float x = (v + offset) * scale;
    if (!(x > 0.0f)) {
        x = 0.0f;
    }
    if (x > INT_SPACE_MAX) {
        x = INT_SPACE_MAX;
    }
    // x lies in [0, 2^31): the processor's conversion rounds it as nearbyint does (to nearest,
    // ties to even, in the current rounding mode) without a call into libm
    return uint32_t(_mm_cvtss_si32(_mm_set_ss(x)));
}

void recalcEntityAabbs(const hkpProcessCollisionInput& input, hkpEntity* const* entities, int count)
{
    const float t = 0.5f * input.m_tolerance;
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        if (!e->getShape()) {
            continue;
        }
        if (e->m_collidable.m_boundingVolumeData.m_numChildShapeAabbs == 0) {
            recalcPlain(input, e, t);
        } else {
            recalcChildren(input, e, t);
        }
    }
}

void invalidateEntityAabbs(hkpEntity* const* entities, int count)
{
    for (int i = 0; i < count; ++i) {
        entities[i]->m_collidable.m_boundingVolumeData.m_min[0] = 1;
        entities[i]->m_collidable.m_boundingVolumeData.m_max[0] = 0;
    }
}

void addEntityToBroadPhase(hkpWorld* world, hkpEntity* entity)
{
    if (!entity->getShape() || !world->m_broadPhase) {
        return;
    }
    recalcEntityAabbs(*world->m_collisionInput, &entity, 1);
    hkArray<hkpBroadPhasePair> newPairs;
    newPairs.reserve(world->m_broadPhaseQuerySize);
    world->m_broadPhase->addObjectQuantized(&entity->m_collidable.m_broadPhaseHandle,
                                            plainBox(entity->m_collidable.m_boundingVolumeData), newPairs);
    if (newPairs.getSize() > 0) {
        world->m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(), pairFilter(world));
    }
}

void removeEntityFromBroadPhase(hkpWorld* world, hkpEntity* entity)
{
    if (!entity->getShape() || !world->m_broadPhase) {
        return;
    }
    if (world->m_simulation) {
        world->m_simulation->resetCollisionInformationForEntities(&entity, 1, world, true);
    }
    hkArray<hkpBroadPhasePair> lost;
    lost.reserve(world->m_broadPhaseQuerySize);
    world->m_broadPhase->removeObject(&entity->m_collidable.m_broadPhaseHandle, lost);
    if (lost.getSize() > 0) {
        world->m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
    }
}

void updateEntityBroadPhase(hkpWorld* world, hkpEntity* entity)
{
    if (world->areCriticalOperationsLocked()) {
        world->queueOperation(hkpWorldOperation(hkpWorldOperation::UPDATE_ENTITY_BROADPHASE, entity));
        return;
    }
    world->m_criticalOperationsLockCount = 1;
    updateBroadPhaseEntryLocked(world, entity, false);
    world->unlockCriticalOperations();
}

void updateBroadPhaseEntryLocked(hkpWorld* world, hkpEntity* entity, bool recompute)
{
    if (!entity->getShape() || !world->m_broadPhase) {
        return;
    }
    hkArray<hkpBroadPhasePair> newPairs, lost;
    newPairs.reserve(world->m_broadPhaseQuerySize);
    lost.reserve(world->m_broadPhaseQuerySize);
    hkpCollidableBoundingVolumeData& bv = entity->m_collidable.m_boundingVolumeData;
    if (recompute || isInvalid(bv)) {
        recalcEntityAabbs(*world->m_collisionInput, &entity, 1);
    }
    hkAabbUint32 swept{};
    for (int k = 0; k < 3; ++k) {
        swept.m_min[k] = bv.m_min[k] - (uint32_t(bv.m_expansionMin[k]) << bv.m_expansionShift);
        swept.m_max[k] = bv.m_max[k] + (uint32_t(bv.m_expansionMax[k]) << bv.m_expansionShift);
    }
    hkpBroadPhaseHandle* handle = &entity->m_collidable.m_broadPhaseHandle;
    world->m_broadPhase->updateQuantizedAabbs(&handle, &swept, 1, newPairs, lost);
    if (newPairs.getSize() + lost.getSize() > 0) {
        hkpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, lost);
        world->m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
        world->m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(), pairFilter(world));
    }
}

void sortKeyIndexPairs(KeyIndexPair* pairs, int first, int last)
{
    while (first < last) {
        const uint32_t pivot = pairs[(first + last) / 2].m_key;
        int i = first, j = last;
        while (i <= j) {
            while (pairs[i].m_key < pivot) ++i;
            while (pairs[j].m_key > pivot) --j;
            if (i <= j) {
                const KeyIndexPair t = pairs[i];
                pairs[i] = pairs[j];
                pairs[j] = t;
                ++i;
                --j;
            }
        }
        // Recurse into the smaller side, loop on the larger: the depth stays logarithmic.
        if (j - first < last - i) {
            sortKeyIndexPairs(pairs, first, j);
            first = i;
        } else {
            sortKeyIndexPairs(pairs, i, last);
            last = j;
        }
    }
}

} // namespace hkpWorldOps
