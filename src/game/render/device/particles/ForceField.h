#pragma once
// Particle force fields. The wheel-well field holds a short path of points around a car's wheel
// well: a young particle that comes within the field's radius of the path is pushed along it from
// point to point and, at the end of the path, released with a small velocity kick. The car effects
// own one field each, set its points and strength every frame and register it with the effect
// manager; the cloud update asks each registered field whether it overlaps a cloud's bounds and
// lets it steer every particle of that cloud.
#include "game/core/math/bVector.h"
#include "game/render/device/particles/ParticlePool.h"

#include <cstdint>

// Path states of a particle as the field sees them.
constexpr int16_t kForceFieldNotCaptured = -1;
constexpr int16_t kForceFieldReleased = -2;

// Distance from p to the segment (a, b): to b when p lies beyond b, to a when it lies before a,
// else the distance to the line through a and b.
float ForceFieldSegmentDistance(const bVector3& p, const bVector3& a, const bVector3& b);

class WheelWellForceField : public IAcidForceField {
public:
    static constexpr int kMaxPoints = 8;
    static constexpr float kReleaseDistanceFactor = -2.0f; // radii from point 0 where a particle is released
    static constexpr float kFadeLimit = 0.2f;              // only particles this faint are steered
    static constexpr float kCaptureAge = 0.2f;             // captured while younger than this fraction

    // Clears the points; strength 0 (inactive); empty bounding box. The count is clamped to 0..8.
    WheelWellForceField(int pointCount, float radius);

    // Stores point i (ignored outside 0..count-1) and grows the box to hold it inflated by the radius.
    void SetPoint(int i, const bVector3& point);
    // Empties the bounding box (the owner calls it before it sets the frame's points, so the box
    // follows the car instead of growing over the whole drive).
    void ResetBounds();

    bool Overlaps(const bVector3& boxMin, const bVector3& boxMax) const override;
    void Apply(const EmitterData& emitter, bVector3& position, bVector3& velocity, bVector3& drift, float& life,
               int16_t& pathState, float dt) override;
    // Draws the path as a strip of 2n vertices through the immediate geometry ring with the
    // "GREYMAP" texture; nothing with fewer than two points or without a camera.
    void DebugDraw(const eView& view) override;

    // Strength: written directly by the owner; the field is inactive while it is not above 0.
    float strength = 0.0f;

    int PointCount() const { return mCount; }
    float Radius() const { return mRadius; }
    const bVector3& Point(int i) const { return mPoints[i].p; }
    const bVector3& BoxMin() const { return mMin; }
    const bVector3& BoxMax() const { return mMax; }
    // Strictly inside or on the box; an empty box holds nothing.
    bool Contains(const bVector3& p) const;
    // Vertices the last DebugDraw wrote (0 when it drew nothing).
    uint32_t DebugVertices() const { return mDebugVertices; }

private:
    struct alignas(16) PathPoint {
        bVector3 p;
        float pad;
    };
    PathPoint mPoints[kMaxPoints] = {};
    int mCount = 0;
    float mRadius = 0.0f;
    bVector3 mMin{};
    bVector3 mMax{};
    uint32_t mDebugVertices = 0;
};
