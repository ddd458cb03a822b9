/*
 * Keeps lists of the collidables overlapping a box and casts rays against just those. The broad
 * phase reports overlaps through addOverlap and removeOverlap; each derived phantom filters the
 * additions by the kind of owner found in the collidable's user data. SetAabb moves the box, and
 * CastRayAgainstOverlaps then walks whatever list has been gathered.
 */
#include "game/physics/hkSKDPhantoms.h"

#include "game/physics/ICollidableOwner.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"
#include "physics/dynamics/world/hkpWorld.h"

hkSKDBoxPhantom::hkSKDBoxPhantom(const hkAabb& box, uint32_t filterInfo) : hkpPhantom(nullptr), fBox(box)
{
    // The phantom has no shape, so this word on its collidable is what the collision filter reads
    // for it.
    m_collidable.m_broadPhaseHandle.m_collisionFilterInfo = filterInfo;
}

hkSKDBoxPhantom::~hkSKDBoxPhantom() { fOverlaps.clearAndDeallocate(); }

ICollidableOwner* hkSKDBoxPhantom::OwnerOf(const hkpCollidable* collidable)
{
    const hkpWorldObject* object = hkpWorldObject::fromCollidable(collidable);
    return reinterpret_cast<ICollidableOwner*>(uintptr_t(object->m_userData));
}

bool hkSKDBoxPhantom::hasOverlap(const hkpCollidable* collidable) const { return fOverlaps.indexOf(collidable) >= 0; }

void hkSKDBoxPhantom::removeOverlap(const hkpCollidable* collidable)
{
    // A missing entry is normal, since addOverlap may have turned the collidable away. The last
    // entry fills the gap, so order is not kept: removing B from A, B, C, D leaves A, D, C.
    const int i = fOverlaps.indexOf(collidable);
    if (i < 0)
        return;
    fOverlaps[i] = fOverlaps[fOverlaps.getSize() - 1];
    fOverlaps.popBack();
}

void hkSKDBoxPhantom::releaseUnusedStorage()
{
    if (fOverlaps.getSize() == 0)
        fOverlaps.clearAndDeallocate();
    hkpPhantom::releaseUnusedStorage();
}

hkSKDColliderPhantom::hkSKDColliderPhantom(const hkAabb& box, ICollidableOwner* ignoredOwner, int flags,
                                           uint32_t filterInfo)
    : hkSKDBoxPhantom(box, filterInfo), fIgnored(ignoredOwner), fFlags(flags)
{
}

void hkSKDColliderPhantom::addOverlap(const hkpCollidable* collidable)
{
    ICollidableOwner* owner = OwnerOf(collidable);
    if (owner == nullptr)
        return;
    // Owner kinds not named in the switch are accepted whatever the flags. The ignored owner is
    // compared for rigid bodies only.
    bool take = true;
    switch (owner->GetOwnerKind()) {
    case ICollidableOwner::kRigidBody:
        take = (fFlags & kAcceptObjects) != 0 && owner != fIgnored;
        break;
    case ICollidableOwner::kWorld:
        take = (fFlags & (kAcceptWorld | kAcceptWorldToo)) != 0;
        break;
    case ICollidableOwner::kTrigger:
        take = false;
        break;
    default:
        break;
    }
    if (take)
        Append(collidable);
}

void hkSKDWorldBindPhantom::addOverlap(const hkpCollidable* collidable)
{
    ICollidableOwner* owner = OwnerOf(collidable);
    if (owner != nullptr && owner->GetOwnerKind() == ICollidableOwner::kWorld)
        Append(collidable);
}

void SetAabb(hkSKDBoxPhantom* phantom, const hkAabb& box)
{
    // The box is stored first, so overlap callbacks raised by the broad-phase update run with the
    // new box in place.
    phantom->StoreBox(box);
    phantom->updateBroadPhaseAabb(box);
}

void CastRayAgainstOverlaps(const hkSKDBoxPhantom& phantom, const hkpWorldRayCastInput& input,
                            hkpRayHitCollector& collector)
{
    // The loop skips entries with continue and never returns early, which keeps this timer paired
    // with timerEnd.
    hkMonitorStream::timerBegin("TtrcPhantomSKD");
    hkpShapeRayCastInput local;
    local.m_filterInfo = input.m_filterInfo;
    const hkpWorld* world = phantom.getWorld();
    if (input.m_enableShapeCollectionFilter && world != nullptr && world->m_collisionFilter != nullptr)
        local.m_rayShapeCollectionFilter = world->m_collisionFilter;
    for (const hkpCollidable* collidable : phantom.GetOverlaps()) {
        if (collidable->m_shape == nullptr || collidable->m_motion == nullptr)
            continue;
        const hkTransform& transform = *static_cast<const hkTransform*>(collidable->m_motion);
        // Shapes are cast in their own space: for an unrotated body at x = 10, a ray starting at x
        // = 12 starts at x = 2 here. Both ends are rewritten for each collidable, so nothing
        // carries over from the previous one.
        local.m_from.setTransformedInversePos(transform, input.m_from);
        local.m_to.setTransformedInversePos(transform, input.m_to);
        local.m_from.v[3] = local.m_to.v[3] = 0.0f;
        collidable->m_shape->castRayWithCollector(local, *collidable, collector);
    }
    hkMonitorStream::timerEnd("Et");
}
