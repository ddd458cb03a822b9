#pragma once
// The runtime instance of a marker: a place in the world with a direction (completed by its owner).
#include "game/gameplay/instances/GRuntimeInstance.h"

class GMarker : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kMarker;
    static constexpr const char* kTemplateName = "marker";

    explicit GMarker(const uint32_t& collectionKey);
    ~GMarker() override = default;
    int GetType() const override { return kTypeCode; }
    // The place and heading in world axes, set by the owner of the type.
    void GetPosition(bVector3* out) const override { *out = mPosition; }
    void GetDirection(bVector3* out) const override { *out = mDirection; }
    void SetPlacement(const bVector3& position, const bVector3& direction) { mPosition = position, mDirection = direction; }

protected:
    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    bVector3 mDirection{0.0f, 0.0f, 0.0f};
};
