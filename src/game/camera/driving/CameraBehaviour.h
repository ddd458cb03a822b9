#pragma once
// The driving camera's modifier behaviours: each reacts to one thing the car does (nitrous,
// braking, gear changes, drifting, passing traffic, the road ahead, impacts) by nudging the
// placement targets before the followers move. The mover owns them in a fixed list and runs them
// in list order every frame; each reads its tuning from an attribute class of its own.
#include "game/core/math/bVector.h"

#include <cstdint>

namespace Attrib {
class Instance;
}
class CameraAnchor;
class DriveCamRoadNav;
class DriveCamSettings;

// What every behaviour's Update gets; fov, up, eye, lookAt and extraDuration are in/out.
struct DCFrame {
    float dt = 0.0f;
    bool outside = true;
    bool lookBack = false;
    const DriveCamSettings* camera = nullptr;
    const CameraAnchor* anchor = nullptr;
    bVector3 acceleration{0.0f, 0.0f, 0.0f}; // the acceleration average
    int16_t fov = 0;
    bVector3 up{0.0f, 0.0f, 1.0f};
    bVector3 eye{0.0f, 0.0f, 0.0f};
    bVector3 lookAt{0.0f, 0.0f, 0.0f};
    float extraDuration = 0.0f;
};

class DCBehavior {
public:
    virtual ~DCBehavior() = default;
    virtual void Reset() = 0;
    virtual void Update(DCFrame& f) = 0;
};

class DCNos : public DCBehavior {
public:
    void Reset() override { timer = 0.0f; }
    void Update(DCFrame& f) override;
    float timer = 0.0f;
};

class DCBraking : public DCBehavior {
public:
    void Reset() override { active = false; }
    void Update(DCFrame& f) override;
    bool active = false;
};

class DCGearChange : public DCBehavior {
public:
    void Reset() override { timer = 0.0f; }
    void Update(DCFrame& f) override;
    float timer = 0.0f;
};

class DCFocusPull : public DCBehavior {
public:
    void Reset() override {}
    void Update(DCFrame& f) override { (void)f; }
};

class DCDrift : public DCBehavior {
public:
    ~DCDrift() override;
    void Reset() override {}
    void Update(DCFrame& f) override;

private:
    DriveCamRoadNav* mNav = nullptr;
};

class DCVertigo : public DCBehavior {
public:
    void Reset() override {}
    void Update(DCFrame& f) override { (void)f; }
};

class DCDodgeCars : public DCBehavior {
public:
    void Reset() override {}
    void Update(DCFrame& f) override;
};

class DCLookAhead : public DCBehavior {
public:
    ~DCLookAhead() override;
    void Reset() override;
    void Update(DCFrame& f) override;
    DriveCamRoadNav* nav = nullptr;
    float lookAngle = 0.0f;
    bVector3 lastCarPosition{0.0f, 0.0f, 0.0f};
    int placements = 0; // how often the navigator was (re-)placed
};

class DCImpact : public DCBehavior {
public:
    void Reset() override;
    void Update(DCFrame& f) override;
    float strength = 0.0f, verticalStrength = 0.0f;
    float timer = 0.0f, verticalTimer = 0.0f, recoveryTimer = 0.0f;
    bool active = false;
};

// The tuning classes' keys.
namespace DCBehaviorClasses {
uint32_t Nos();
uint32_t Braking();
uint32_t GearChange();
uint32_t Drift();
uint32_t Dodge();
uint32_t LookAhead();
uint32_t Impact();
uint32_t Vibration();
} // namespace DCBehaviorClasses

// The program-wide tuning instance of a class: bound to the class's "default" collection on first
// use, or (rebind) to `collectionKey` (0 or missing: "default") at every call.
Attrib::Instance& DCTuning(uint32_t classKey, bool rebind, uint32_t collectionKey);
// Unbinds every tuning instance (before attribute data is unloaded).
void DCReleaseTuning();
