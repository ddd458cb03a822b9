/*
 * Turns the SDK's ray hits into hkSKDRayHit records that can be read after the cast. CastInWorld
 * binds a world, casts and unbinds; for a long ray, binding clears the old hits and Cast hands its
 * own collector to the SDK world, which calls addRayHit for the hits. The collector reads the
 * segment back from the casting ray, so the ray must be set on it before the cast.
 */
#include "game/physics/hkSKDRay.h"

#include "game/physics/ICollidableOwner.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkTransform.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeType.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/dynamics/entity/hkpWorldObject.h"
#include "physics/dynamics/world/hkpWorld.h"

// Records stay in the order in which hits are reported; they are not sorted by fraction. Without a
// casting ray the point comes out as zero and the fraction is the hit's own.
void hkSKDRayHitCollector::addRayHit(const hkpCdBody& leafBody, const hkpShapeRayCastOutput& hit)
{
    if (fCount >= kMaxHits)
        return;
    hkSKDRayHit& record = fHits[fCount++];
    const hkVector4 start = fRay != nullptr ? fRay->GetStart() : hkVector4(0, 0, 0, 0);
    const hkVector4 end = fRay != nullptr ? fRay->GetEnd() : hkVector4(0, 0, 0, 0);
    const float s = fRay != nullptr ? fRay->GetSubStart() : 0.0f;
    const float e = fRay != nullptr ? fRay->GetSubEnd() : 1.0f;
    // Maps the hit from the sub-range to the whole segment: with a sub-range of 0.5 to 1 and a hit
    // at 0.2, the fraction is 0.5 + 0.5 * 0.2 = 0.6.
    record.fraction = s + (e - s) * hit.m_hitFraction;
    record.point.setInterpolate4(start, end, record.fraction);

    // The leaf's transform is its root collidable's (children share their parent's motion).
    // The normal rotated, with the hit's w, is formed in one register and stored whole: its
    // readers copy the record by whole vectors, which a store of w apart would hold up.
    const hkTransform* transform = static_cast<const hkTransform*>(leafBody.m_motion);
    if (transform != nullptr) {
        hkVector4 n;
        n.setRotatedDir(transform->getRotation(), hit.m_normal); // w +0
        // Keeps only the w lane of the hit's normal. The rotated normal has zero bits there, so
        // the OR joins the two without changing either.
        const __m128 w = _mm_andnot_ps(hkMathSse::xyzMask(), hkMathSse::load(hit.m_normal));
        hkMathSse::store(record.normal, _mm_or_ps(hkMathSse::load(n), w));
    } else {
        record.normal = hit.m_normal;
    }

    // Only the root of the parent chain is a hkpCollidable, so the cast below is valid only after
    // the walk to the top.
    const hkpCdBody* root = &leafBody;
    while (root->m_parent != nullptr)
        root = root->m_parent;
    const auto* collidable = static_cast<const hkpCollidable*>(root);
    record.filterInfo = collidable->m_broadPhaseHandle.m_collisionFilterInfo;
    // The root's filter word is the fallback. A child whose direct parent has a shape container
    // takes the word that container gives for its shape key.
    if (const hkpCdBody* parent = leafBody.m_parent) {
        const hkpShapeContainer* container = parent->m_shape != nullptr ? parent->m_shape->getContainer() : nullptr;
        if (container != nullptr)
            record.filterInfo = container->getCollisionFilterInfo(leafBody.m_shapeKey);
    }
    const hkpWorldObject* object = hkpWorldObject::fromCollidable(collidable);
    record.owner = reinterpret_cast<ICollidableOwner*>(uintptr_t(object->m_userData));

    const hkpShape* shape = leafBody.m_shape;
    if (shape != nullptr && shape->getType() == HK_SHAPE_TRIANGLE) {
        const auto* triangle = static_cast<const hkpTriangleShape*>(shape);
        for (int i = 0; i < 3; ++i) {
            if (transform != nullptr)
                record.vertices[i].setTransformedPos(*transform, triangle->getVertex(i));
            else
                record.vertices[i] = triangle->getVertex(i);
        }
        record.triangle = 1;
        if (fMode == kFrontFaces) {
            hkVector4 edge1, edge2, faceNormal, direction;
            edge1.setSub4(record.vertices[1], record.vertices[0]);
            edge2.setSub4(record.vertices[2], record.vertices[0]);
            faceNormal.setCross(edge1, edge2);
            // A front face has its normal against the ray: edges (1,0,0) and (0,1,0) give the
            // normal (0,0,1), and a ray along (0,0,-1) gives -1, so the flag is 1. Edge-on, at 0,
            // also counts as front. A back-facing hit still keeps its record and vertices, only
            // with the flag at 0.
            direction.setSub4(end, start);
            record.triangle = faceNormal.dot3(direction) <= 0.0f ? 1 : 0;
        }
    } else {
        record.vertices[0] = record.vertices[1] = record.vertices[2] = record.point;
        record.triangle = 0;
    }
}

void hkSKDRay::SetSegment(const hkVector4& start, const hkVector4& end)
{
    fStart = start;
    fEnd = end;
    OnSegmentChanged();
}

bool hkSKDRay::CastInWorld(hkSKDPhysicsWorld* world)
{
    BindTarget(world);
    const bool result = Cast();
    // Unbinding leaves the hits in place, so the caller can read them after this returns.
    UnbindTarget();
    return result;
}

// Old hits are not cleared here but in BindTarget or ResetHits. A repeated Cast without either
// adds to the list, and the result then counts the earlier hits too.
bool hkSKDLongRay::Cast()
{
    if (fTarget == nullptr || fTarget->GetWorld() == nullptr)
        return false;
    fOwnCollector.SetCastingRay(this);
    hkpWorldRayCastInput input;
    input.m_from = fStart;
    input.m_to = fEnd;
    input.m_filterInfo = fFilterInfo;
    input.m_enableShapeCollectionFilter = false;
    fTarget->GetWorld()->castRay(input, fOwnCollector);
    return fOwnCollector.GetHitCount() > 0;
}
