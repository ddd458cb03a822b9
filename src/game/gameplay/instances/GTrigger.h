#pragma once
// The runtime instance of a trigger: a zone in the world that reacts to vehicles. What it does in
// the world (its registration with the world's trigger system, its models and icons, its
// occupants) is completed by its owner; here it keeps its place, its enabled bit and its
// activation count.
#include "game/gameplay/instances/GRuntimeInstance.h"

class GTrigger : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kTrigger;
    static constexpr const char* kTemplateName = "trigger";
    static constexpr uint32_t kEnabled = 0x100;

    explicit GTrigger(const uint32_t& collectionKey);
    ~GTrigger() override = default;
    int GetType() const override { return kTypeCode; }
    // The place and heading in world axes, set by the owner of the type.
    void GetPosition(bVector3* out) const override { *out = mPosition; }
    void GetDirection(bVector3* out) const override { *out = mDirection; }
    void SetPlacement(const bVector3& position, const bVector3& direction) { mPosition = position, mDirection = direction; }

    uint32_t GetTriggerFlags() const override { return mTriggerFlags; }
    void SetTriggerEnabled(bool on) override;
    // Switches the trigger off (SetTriggerEnabled(false)).
    void Disable() { SetTriggerEnabled(false); }
    bool IsEnabled() const { return (mTriggerFlags & kEnabled) != 0; }
    // An activity that connects the trigger starts (on) or stops (off): the first activation
    // enables it; it is disabled when the count falls to 0.
    void AddActivation(bool on);
    int GetActivationCount() const { return mActivations; }

protected:
    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    bVector3 mDirection{0.0f, 0.0f, 0.0f};
    uint32_t mTriggerFlags = 0;
    int mActivations = 0;
};
