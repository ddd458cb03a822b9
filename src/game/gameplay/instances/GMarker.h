#pragma once
// The runtime instance of a marker: a named place with a heading that scripts and missions use as
// a spawn point, a destination or a camera target. Its position and direction are fixed when it is
// built from its record: the authored `Position` (x, y, z) is placed in the world as (-y, z, x), and
// the direction is (0, 0, 1) turned about the vertical axis by -`Rotation` degrees.
#include "game/gameplay/public/GRuntimeInstance.h"

class GMarker : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kMarker;
    static constexpr const char* kTemplateName = "marker";
    // Attribute keys of the record: "Position" (3 floats) and "Rotation" (degrees).
    static uint32_t PositionKey();
    static uint32_t RotationKey();

    explicit GMarker(const uint32_t& collectionKey);
    ~GMarker() override = default;
    int GetType() const override { return kTypeCode; }
    void GetPosition(bVector3* out) const override { *out = mPosition; }
    void GetDirection(bVector3* out) const override { *out = mDirection; }
    // Replaces the placement (stand-ins and tools; a built marker never moves).
    void SetPlacement(const bVector3& position, const bVector3& direction) { mPosition = position, mDirection = direction; }

    // The world position of an authored (x, y, z): (-y, z, x).
    static bVector3 WorldPosition(const float authored[3]);
    // (0, 0, 1) turned about the vertical axis by -degrees.
    static bVector3 DirectionFromRotation(float degrees);

protected:
    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    bVector3 mDirection{0.0f, 0.0f, 0.0f};
};
