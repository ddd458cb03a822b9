#pragma once
// Rays into the physics world. A ray is a segment with the filter word it is cast with and a
// collector of up to 16 hits; a long ray casts into a whole world through its broadphase. Each hit
// records its fraction along the whole segment (a ray may be cast over a sub-range of it), its
// point and normal, the world triangle it struck, the hit child's filter word and the owner of the
// collidable hit.
#include "physics/base/math/hkVector4.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"

#include <cstdint>

class hkSKDPhysicsWorld;
class hkSKDRay;
class ICollidableOwner;

struct hkSKDRayHit {
    hkVector4 point;
    hkVector4 normal;
    hkVector4 vertices[3]; // the triangle in world space; the hit point three times for other shapes
    uint32_t filterInfo;
    ICollidableOwner* owner;
    uint8_t triangle; // 1 for a triangle hit (in front-face mode only a front-facing one)
    float fraction;   // along the whole segment of the casting ray
};

class hkSKDRayHitCollector : public hkpRayHitCollector {
public:
    static constexpr int kMaxHits = 16;
    // Mode 1 marks only front-facing triangle hits.
    enum Mode : int { kAllTriangles = 0, kFrontFaces = 1 };

    explicit hkSKDRayHitCollector(int mode = kAllTriangles) : fMode(mode) {}

    // Records the hit while fewer than 16 are held; later hits are dropped (the early-out fraction
    // stays where it is).
    void addRayHit(const hkpCdBody& leafBody, const hkpShapeRayCastOutput& hit) override;

    void SetCastingRay(const hkSKDRay* ray) { fRay = ray; }
    const hkSKDRay* GetCastingRay() const { return fRay; }
    int GetHitCount() const { return fCount; }
    void ResetHits() { fCount = 0; }
    const hkSKDRayHit& GetHit(int i) const { return fHits[i]; }
    int GetMode() const { return fMode; }

private:
    hkSKDRayHit fHits[kMaxHits];
    int fCount = 0;
    const hkSKDRay* fRay = nullptr;
    int fMode;
};

class hkSKDRayCaster {
public:
    virtual ~hkSKDRayCaster() = default;
    // True when the cast recorded a hit.
    virtual bool Cast() = 0;
};

class hkSKDRay : public hkSKDRayCaster {
public:
    hkSKDRay(hkSKDRayHitCollector* collector, uint32_t filterInfo, uint32_t userValue)
        : fFilterInfo(filterInfo), fUserValue(userValue), fCollector(collector)
    {
    }

    virtual void BindTarget(hkSKDPhysicsWorld*) {}
    virtual void UnbindTarget() {}
    virtual void ResetHits()
    {
        if (fCollector != nullptr)
            fCollector->ResetHits();
    }
    virtual void OnSegmentChanged() = 0;

    void SetSegment(const hkVector4& start, const hkVector4& end);
    // Binds the world, casts, unbinds; the cast's result.
    bool CastInWorld(hkSKDPhysicsWorld* world);
    // The part of the segment a cast covers, as fractions of the whole (0 to 1 at first).
    void SetSubRange(float start, float end)
    {
        fSubStart = start;
        fSubEnd = end;
    }

    const hkVector4& GetStart() const { return fStart; }
    const hkVector4& GetEnd() const { return fEnd; }
    uint32_t GetFilterInfo() const { return fFilterInfo; }
    uint32_t GetUserValue() const { return fUserValue; }
    float GetSubStart() const { return fSubStart; }
    float GetSubEnd() const { return fSubEnd; }
    hkSKDRayHitCollector* GetCollector() const { return fCollector; }

protected:
    hkVector4 fStart{0, 0, 0, 0};
    hkVector4 fEnd{0, 0, 0, 0};
    uint32_t fFilterInfo;
    uint32_t fUserValue;
    hkSKDRayHitCollector* fCollector;
    float fSubStart = 0.0f;
    float fSubEnd = 1.0f;
};

// A ray cast into a whole world through its broadphase and collision filter, with its own
// collector.
class hkSKDLongRay : public hkSKDRay {
public:
    hkSKDLongRay(uint32_t filterInfo, uint32_t userValue, int collectorMode)
        : hkSKDRay(&fOwnCollector, filterInfo, userValue), fOwnCollector(collectorMode)
    {
    }
    hkSKDLongRay(const hkSKDLongRay&) = delete;
    hkSKDLongRay& operator=(const hkSKDLongRay&) = delete;

    // Casts into the bound world (nothing without one); shape-collection filtering is off.
    bool Cast() override;
    void BindTarget(hkSKDPhysicsWorld* target) override
    {
        ResetHits();
        fTarget = target;
    }
    void UnbindTarget() override { fTarget = nullptr; }
    void OnSegmentChanged() override {}
    hkSKDPhysicsWorld* GetTarget() const { return fTarget; }

private:
    hkSKDPhysicsWorld* fTarget = nullptr;
    hkSKDRayHitCollector fOwnCollector;
};
