#pragma once
// The runtime instance of a track layout of an event (completed by its owner).
#include "game/gameplay/public/GRuntimeInstance.h"

class GTrackLayout : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kTrackLayout;
    static constexpr const char* kTemplateName = "track_layout";

    explicit GTrackLayout(const uint32_t& collectionKey);
    ~GTrackLayout() override = default;
    int GetType() const override { return kTypeCode; }
};
