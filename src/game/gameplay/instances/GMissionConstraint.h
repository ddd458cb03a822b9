#pragma once
// The runtime instance of a constraint of a mission (completed by its owner).
#include "game/gameplay/instances/GRuntimeInstance.h"

class GMissionConstraint : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kMissionConstraint;
    static constexpr const char* kTemplateName = "mission_constraint";

    explicit GMissionConstraint(const uint32_t& collectionKey);
    ~GMissionConstraint() override = default;
    int GetType() const override { return kTypeCode; }
};
