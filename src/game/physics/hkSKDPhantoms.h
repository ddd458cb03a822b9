#pragma once
// Phantoms that keep the world collision near a spot, so many short rays (wheels, world probes)
// are cast against a handful of collidables instead of the whole broadphase. The collider phantom
// collects by owner kind as its flags say; the world-bind phantom collects the static world only.
// Both are added to the world by their users.
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/dynamics/phantom/hkpPhantom.h"

#include <cstdint>

class ICollidableOwner;
class hkpRayHitCollector;
struct hkpWorldRayCastInput;

// The box and overlap list both phantoms keep.
class hkSKDBoxPhantom : public hkpPhantom {
public:
    explicit hkSKDBoxPhantom(const hkAabb& box, uint32_t filterInfo);
    ~hkSKDBoxPhantom() override;

    hkMotionState* getMotionStatePtr() override { return nullptr; }
    int getPhantomType() const override { return PHANTOM_AABB; }
    void computeAabb(hkAabb& out) const override { out = fBox; }
    bool hasOverlap(const hkpCollidable* collidable) const override;
    // The last collidable moves into the removed one's place.
    void removeOverlap(const hkpCollidable* collidable) override;
    hkpPhantom* clonePhantom() const override { return nullptr; }
    void releaseUnusedStorage() override;

    const hkAabb& GetBox() const { return fBox; }
    void StoreBox(const hkAabb& box) { fBox = box; }
    const hkArray<const hkpCollidable*>& GetOverlaps() const { return fOverlaps; }

protected:
    // The owner behind a collidable (its world object's user data), or null.
    static ICollidableOwner* OwnerOf(const hkpCollidable* collidable);
    void Append(const hkpCollidable* collidable) { fOverlaps.pushBack(collidable); }

private:
    hkAabb fBox;
    hkArray<const hkpCollidable*> fOverlaps;
};

class hkSKDColliderPhantom final : public hkSKDBoxPhantom {
public:
    // Acceptance flags: 0x01 and 0x02 take the static world, 0x08 rigid-body objects (but never
    // the ignored owner's). Trigger volumes are never taken; owners of other kinds always are.
    enum : int { kAcceptWorld = 0x01, kAcceptWorldToo = 0x02, kAcceptObjects = 0x08 };

    hkSKDColliderPhantom(const hkAabb& box, ICollidableOwner* ignoredOwner, int flags, uint32_t filterInfo);
    void addOverlap(const hkpCollidable* collidable) override;

    ICollidableOwner* GetIgnoredOwner() const { return fIgnored; }
    int GetFlags() const { return fFlags; }

private:
    ICollidableOwner* fIgnored;
    int fFlags;
};

class hkSKDWorldBindPhantom final : public hkSKDBoxPhantom {
public:
    // Layer 2 with flag bits 25 and 26.
    static constexpr uint32_t kFilterInfo = 0x6000002;

    explicit hkSKDWorldBindPhantom(const hkAabb& box) : hkSKDBoxPhantom(box, kFilterInfo) {}
    // Only the static world's collidables.
    void addOverlap(const hkpCollidable* collidable) override;
};

// Stores the new box and moves the phantom in the broadphase.
void SetAabb(hkSKDBoxPhantom* phantom, const hkAabb& box);

// Casts the ray against every collected collidable with a shape, in collection order, each in its
// own space; no collidable-level filtering. Shape-collection filtering uses the world's filter when
// the input asks for it and the phantom is in a world with one.
void CastRayAgainstOverlaps(const hkSKDBoxPhantom& phantom, const hkpWorldRayCastInput& input,
                            hkpRayHitCollector& collector);
