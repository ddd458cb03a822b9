#pragma once
// Throttle models: what sits between the driver's gas pedal and the engine, chosen by the
// vehicle's physics mode. Drag racing passes the pedal; drifting passes it and blips after a
// downshift; grip racing holds a steady speed at part throttle, shapes the pedal in first and
// second gear through response records, and blips after a downshift.
#include "game/core/math/ErrorHistory.h"

#include <cstdint>
#include <memory>

namespace Physics::Core {

// What the engine hands the model every tick.
struct ThrottleInput {
    bool nitrousBurning = false;
    float gas = 0.0f;           // 0..1
    int32_t gear = 1;           // gear index: 0 reverse, 1 neutral, 2 first ...
    float speed = 0.0f;         // signed forward speed, m/s
    float sinceDownshift = 0.0f; // s
    float traction = 0.0f;      // mean wheel grip of the four wheels
};

// Pedal response record look-up: the value of the response record `collectionKey` at x.
using ResponseLookup = float (*)(float x, uint32_t collectionKey);

class Throttle {
public:
    virtual ~Throttle() = default;
    // `update` is true when the engine calls (it lets the speed hold integrate).
    virtual float Compute(const ThrottleInput& input, float dt, bool update) = 0;

    // The speed hold's error integrator: rings of five tick lengths, integral pieces and error
    // rates, integral scale 30.
    static constexpr int kSpeedHoldSamples = 5;
    static constexpr float kSpeedHoldScale = 30.0f;

protected:
    ErrorHistory speedHold{kSpeedHoldSamples, kSpeedHoldSamples, kSpeedHoldScale};
    float holdSpeed = 0.0f;
    bool holding = false;
};

class ThrottleDrag : public Throttle {
public:
    float Compute(const ThrottleInput& input, float dt, bool update) override;
};

class ThrottleDrift : public Throttle {
public:
    float Compute(const ThrottleInput& input, float dt, bool update) override;
};

class ThrottleRacing : public Throttle {
public:
    // Response records of grip racing in first and second gear (collection keys).
    static constexpr uint32_t kFirstGearResponse = 0xE3762E23u;
    static constexpr uint32_t kSecondGearResponse = 0x379B7231u;

    // The response records are read through `lookup` (the attribute sample curves by default).
    explicit ThrottleRacing(ResponseLookup lookup = nullptr);
    float Compute(const ThrottleInput& input, float dt, bool update) override;
    bool IsHolding() const { return holding; }
    float GetHoldSpeed() const { return holdSpeed; }

private:
    ResponseLookup mLookup;
};

// The blip after a downshift: within 0.2 s of a downshift into a gear above first,
// r = max(r, (1 - k) r + k) with k = clamp(speed / 10, 0, 1).
float DownshiftBlip(const ThrottleInput& input, float r);

// The model of a physics mode: 1 drag, 2 drift, 0, 3 and 4 grip racing; null for any other mode.
std::unique_ptr<Throttle> CreateThrottleModel(int physicsMode, ResponseLookup lookup = nullptr);

} // namespace Physics::Core
