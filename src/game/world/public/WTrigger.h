#pragma once
// World triggers: volumes (box, sphere, vertical cylinder) that post an event when a body enters
// them, while it stays inside, or when it leaves.
//
// A trigger record is owned by its creator (gameplay triggers, smackable props), or by the
// collision registry when flag bit 16 is clear. While registered and the world grid is built, each
// trigger has a physics proxy: an axis-aligned phantom slightly larger than the volume through
// which the physics layer reports the bodies near it. Once per tick the trigger set tests those
// bodies precisely against the trigger's shape and fires the trigger's event.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class ICollidableOwner;
class IRigidBody;
class WTriggerRudarProxy;

class WTrigger {
public:
    // Flag bits.
    enum : uint32_t {
        kShapeMask = 0xF0,
        kEnabled = 0x100,
        kOneShot = 0x200,
        kNotOwned = 0x10000,      // record and event-type block belong to another object
        kNeedsSetEnabled = 0x40000, // fires only while the trigger set's enabled flag is set
        kOneSided = 0x80000,
        kTilted = 0x100000,       // y axis = z axis x x axis
        kExitMode = 0x800000,
        kFireEveryHit = 0x4000000,
    };
    enum Shape : uint32_t { kBox = 1, kSphere = 2, kCylinder = 3 };

    WTrigger() = default;
    virtual ~WTrigger() = default;

    // The views the event system reads.
    virtual bVector3 GetPosition() const { return position; }
    // Axis 0 (x axis) and axis 1 (z axis) of the trigger's box.
    virtual bVector3 GetAxis(int axis) const { return axis == 0 ? xAxis : zAxis; }
    virtual bool IsOriented() const { return (flags & kTilted) != 0; }
    virtual float GetHeight() const { return height; }

    uint32_t GetShape() const { return (flags & kShapeMask) >> 4; }
    uint32_t ObjectMask() const { return flags >> 8; }
    // (0, 1, 0), or z x x when tilted.
    bVector3 YAxis() const;

    // Makes the trigger a box at the matrix with the half extents and moves its proxy.
    void SetTransform(const bMatrix4& matrix, const bVector3& halfExtents);
    // Without a position the proxy leaves the physics world and is forgotten; with one, the proxy
    // box (x +- (radius + m), y +- (height + m) / 2, z +- (radius + m)) is set or created.
    void UpdateProxy(const bVector3* at);
    // Frees the event-type block when owned, destroys the proxy, forgets every pair.
    void Release();
    // Posts the trigger's event (when it has a type) and clears the enabled bit of a one-shot.
    void Fire(uint32_t objectKey);
    // True, with the block, when the trigger has an event type whose key equals `key`.
    bool HasEventType(uint32_t key, const uint32_t** block) const;

    // The record's fields.
    bVector3 xAxis{1, 0, 0};
    float width = 0.0f;
    uint32_t flags = 0;
    float height = 0.0f;
    const uint32_t* eventType = nullptr; // the event-type key block, or none
    // Bytes of the block that make the event's record (its first word is the type key); the rest
    // of a longer record is zero.
    uint32_t eventBytes = 4;
    uint32_t word = 0;                   // gameplay's; not read here
    bVector3 zAxis{0, 0, 1};
    float depth = 0.0f;
    bVector3 position{0, 0, 0};
    float radius = 0.0f;
    WTriggerRudarProxy* proxy = nullptr;

    // Margin the proxy box adds to the volume.
    static constexpr float kProxyMargin = 134.109f * (1.0f / 30.0f);
};

// A tested body as the trigger pass sees it.
struct WTriggerObject {
    uint32_t key = 0;         // the owner's handle
    IRigidBody* body = nullptr;
    uint32_t triggerMask = 0;
};

class WTriggerSet {
public:
    // Resolves the object behind a body collidable's owner, and behind an object key; false when
    // there is none. Installed by the simulation side; tests install their own.
    using OwnerLookup = bool (*)(ICollidableOwner* owner, WTriggerObject* out);
    using KeyLookup = bool (*)(uint32_t key, WTriggerObject* out);
    static void SetLookups(OwnerLookup owner, KeyLookup key);

    // The one set, made with the collision registry; null while none.
    static WTriggerSet* Get();
    static WTriggerSet* Create();
    static void Destroy();

    // The per-tick pass: pass 1 over the active proxies' overlaps, pass 2 over the pairs.
    void Update(float dt);
    // Gameplay's test of one body against one trigger; true on a hit.
    bool TestObject(const WTriggerObject& object, const bVector3& displacement, WTrigger* trigger);
    void ClearPairs() { fPairs.clear(); }
    // Triggers whose proxies overlap (point +- r) and whose horizontal distance from the point is
    // below (trigger radius + r).
    void FindTriggersNear(const bVector3& point, float r, std::vector<WTrigger*>* out) const;

    static bool TestPoint(const WTriggerObject& object, const WTrigger& trigger, const bVector3& d);
    static bool TestBody(const WTriggerObject& object, const WTrigger& trigger, float dt);

    void RemovePairsOf(const WTrigger* trigger);
    bool HasPair(const WTrigger* trigger, uint32_t key) const;
    size_t PairCount() const { return fPairs.size(); }

    bool enabled = true;
    uint32_t pass = 0;

private:
    void TestProxyObject(const WTriggerObject& object, WTrigger* trigger, float dt);
    bool Admits(const WTrigger& trigger, const WTriggerObject& object) const;
    void OnHit(WTrigger* trigger, uint32_t key);
    // Ordered by object key, then trigger.
    std::set<std::pair<uint32_t, WTrigger*>> fPairs;
};
