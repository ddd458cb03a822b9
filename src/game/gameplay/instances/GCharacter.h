#pragma once
// The runtime instance of a character of the career (the spawning and the vehicle are completed by their owner).
#include "game/gameplay/instances/GRuntimeInstance.h"

class GCharacter : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kCharacter;
    static constexpr const char* kTemplateName = "character";

    explicit GCharacter(const uint32_t& collectionKey);
    ~GCharacter() override = default;
    int GetType() const override { return kTypeCode; }
};
