#pragma once
// RBSmackable: the rigid-body system of a smackable prop. A prop rests until something hits it:
// it parks only when it may park, the physics put it to sleep and nothing touched it this tick;
// while anchored it meets neither the ground nor barriers. The live props are counted, so the
// prop manager can limit how many are fully simulated.
#include "game/vehicle/RigidBodySystem.h"

class RBSmackable : public RigidBodySystem {
public:
    RBSmackable(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs = nullptr);
    ~RBSmackable() override;

    static int CountLive();

    void OnTaskSimulate(float dt) override;
    bool AcceptsContactB(uint32_t handle) override;
    bool AcceptsContactC(uint32_t handle) override;
    bool IsAsleep() const override;

    int GetTickCount() const { return fTickCount; }
    bool NeverParks() const { return fNeverPark != 0; }

private:
    int fTickCount = 0;
    uint8_t fNeverPark = 0;
};
