#pragma once
// A WCollider keeps the physics world near a moving point: it owns a collider phantom, a box the
// physics layer keeps filled with the collidables overlapping it, so ground and ray queries cast
// against a short list. Colliders acquired under the same non-zero key are shared and counted.
// At most 256 exist at once; acquiring a 257th answers null.
#include "game/core/math/bVector.h"

#include <cstdint>

class ICollidableOwner;
class hkSKDColliderPhantom;

class WCollider {
public:
    static constexpr int kMaxColliders = 256;
    // Collect flags.
    enum : uint32_t { kCollectWorld = 0x3, kCollectBodies = 0x8, kCollectFilterBit = 0x10 };

    // The keyed collider when the key is non-zero and held (one more reference); otherwise a new
    // collider with count 1. Null when 256 colliders are live.
    static WCollider* Acquire(uint32_t key, uint32_t collectFlags, uint32_t filterFlags, ICollidableOwner* owner);
    // One reference less; the last destroys the collider.
    static void Release(WCollider* collider);
    // Every live collider re-centres on its next update.
    static void InvalidateAll();
    static int LiveCount();

    // Moves the probe around (point, r) when needed; nothing while no road pack is loaded.
    void Update(const bVector3& point, float r);

    // The filter info of the phantom for the flags.
    static uint32_t FilterInfo(uint32_t collectFlags, uint32_t filterFlags);

    hkSKDColliderPhantom* GetPhantom() const { return fPhantom; }
    const bVector3& GetPosition() const { return fPosition; }
    float GetRadius() const { return fRadius; }
    const bVector3& GetProbeCentre() const { return fProbeCentre; }
    float GetProbeRadius() const { return fProbeRadius; }
    bool IsValid() const { return fValid != 0; }
    int GetCount() const { return fCount; }
    uint32_t GetKey() const { return fKey; }
    uint32_t GetCollectFlags() const { return fCollect; }

private:
    WCollider(uint32_t collectFlags, uint32_t filterFlags, ICollidableOwner* owner);
    ~WCollider();
    void ApplyProbe();

    bVector3 fPosition{0, 0, 0};
    float fRadius = 0;
    bVector3 fProbeCentre{0, 0, 0};
    float fProbeRadius = 0;
    uint8_t fValid = 0;
    uint32_t fCollect;
    int fCount = 0;
    uint32_t fKey = 0;
    uint32_t fFilterFlags;
    hkSKDColliderPhantom* fPhantom = nullptr;
    ICollidableOwner* fOwner;
};
