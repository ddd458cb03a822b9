#pragma once
// The wheel layer the game device talks to (it fills IWheelWrapper): the controller set and the
// force-feedback wheel over it, made once at device selection. Each device poll it syncs the
// steering sensitivity, updates both, and sends every newly connected wheel the game's controller
// properties. While the player drives it turns the car's state and collision events into forces,
// all in percent of the force-strength option.
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/input/IWheelWrapper.h"
#include "game/input/Wheel.h"

#include <memory>

class SteeringWheelDevice;
class IPlayer;

namespace LumatecEZWheelWrapper {

// Data-access options the wheel layer reads.
constexpr int32_t kOptionSteeringSensitivity = 5038;
constexpr int32_t kOptionForceStrength = 5039;
constexpr float kForceGain = 1.0f;
constexpr float kEventGain = 0.5f;

// The rumble a road surface gives (waveform 0 sine, 1 square, 2 triangle).
struct SurfaceRumble {
    int magnitude = 0;
    int period = 0;
    int waveform = 0;
    float minimum = 0.0f;        // must be above 0 for the rumble to play
    float speedThreshold = 0.0f; // the rumble plays above this speed
};

// What the forces are made from in one frame: the driven car's state as the vehicle simulation
// reports it. `valid` is false when the player, its car, the car's vehicle or chassis, or the
// chassis' force-feedback record is missing.
struct WheelDriveState {
    bool valid = false;
    float speed = 0.0f;
    bool frontOnGround[2] = {false, false};
    bool chassisActive = false;
    float direction = 0.0f;
    float amount = 0.0f;
    float fullAmount = 1.0f;
    float frontLoad[2] = {0.0f, 0.0f};
    SurfaceRumble surface[2];
    bool hasEngine = false;
    bool engineBumps = false; // the engine's two state queries both true
    bool physicsMode1 = false;
    float rpm = 0.0f;
    float upperRpm = 1.0f;
};

// The force-feedback tuning: for each collision event type 1..6 an array of 4 curve points
// (32-byte elements: a lower value at bytes 12..15, an upper value at bytes 28..31).
constexpr uint32_t kFeedbackTuningClass = 0xD93FC53Au;
constexpr uint32_t kFeedbackTuningCollection = 0xEEC2271Au;
constexpr uint32_t kCollisionCurveKeys[6] = {0x7125C7ECu, 0x96A192E8u, 0x751D40E5u,
                                             0xAEF4FB7Du, 0x1C2333F7u, 0x3C714126u};
constexpr float kMetresPerSecondToMph = 2.236989974975586f;

struct CurvePoint {
    float lower = 0.0f;
    float upper = 0.0f;
};

// The event a collision makes for the object on `side` (0 the record's first body, 1 its second):
// its type (0 none) and magnitude. Self and other are looked up by handle; without self, none.
struct CollisionEvent {
    int type = 0;
    float magnitude = 0.0f;
};
CollisionEvent ClassifyCollision(const Sim::Collision::Info& record, int side);
// The wheel's response to an event magnitude: the average over the points whose lower value is
// at most m of (m - lower) / (upper - lower) clamped to 0..1, clamped to 0..1; 0 when no point
// qualifies.
float CollisionResponse(const CurvePoint* points, int count, float m);
// The tuning's curve points of an event type (up to 4; 0 without the tuning).
int CollisionCurve(int type, CurvePoint out[4]);

// The driving player's car as the vehicle simulation reports it (invalid without a car, its
// vehicle, chassis or the chassis' force-feedback record).
WheelDriveState GatherDriveState(IPlayer* player);

class WheelForceGlue final : public IWheelWrapper {
public:
    // Makes the controller set on the window and the wheel over it, runs one frame and plays the
    // centring spring on every connected slot; installs itself as the game's wheel layer. Does
    // nothing when a glue exists. Null system: the platform's.
    static WheelForceGlue* Create(host::Window* window, host::IInputSystem* system = nullptr);
    static WheelForceGlue* Instance();
    // Frames the wheel layer has stepped in this process (any glue), for the run's report.
    static int FrameStepsRun();
    // Takes the glue down and puts the do-nothing wheel layer back (the end of a run, tests).
    static void Destroy();
    ~WheelForceGlue() override;

    // IWheelWrapper.
    void FrameStep() override;
    bool IsConnected(int slot) override { return mWheel->IsConnected(slot); }
    bool IsGamePad(int slot) override { return mWheel->IsOfType(slot, kGamePadType); }
    bool IsManufacturer(int slot, uint32_t vendorId) override;
    bool IsOfType(int slot, int type) override { return mWheel->IsOfType(slot, type); }
    uint32_t ProductId(int slot) override;
    int32_t GetNonLinearValue(int32_t centred) override;
    // The RPM indicator: the engine of the first local player's car lights the first 0xC29B wheel.
    void EngineFeedbackStep(int slot) override;
    void UpdateForces(int slot, IPlayer* player, int eventType, float eventMagnitude) override;

    // One frame of forces for the wheel of `slot` from the car's state (the per-frame update of
    // the steering-wheel device after the checks of the slot and the input block).
    void DriveForces(int slot, const WheelDriveState& state, int eventType, float eventMagnitude);
    void StopAllForces(int slot);
    // A collision report for the game device on `port`: for each slot holding a wheel or a pad,
    // the event goes to the steering-wheel device as a response of the tuning's curve, or, without
    // one, straight to the port's wheel as a frontal jolt.
    void OnCollision(const Sim::Collision::Info& record, int side, ::SteeringWheelDevice* wheelDevice, int port);
    // Every connected slot: constant, surface and damper stopped, resumed, slippery road stopped,
    // centring spring.
    void ResetForces();

    Wheel& GetWheel() { return *mWheel; }
    ControllerInput& GetControllerInput() { return *mInput; }
    bool Configured(int slot) const { return slot >= 0 && slot < kWheelSlots && mConfigured[slot]; }
    int LastSensitivity() const { return mLastSensitivity; }
    int SensitivityChanges() const { return mSensitivityChanges; }

private:
    WheelForceGlue(host::Window* window, host::IInputSystem* system);
    int Strength() const;
    void PlayEvent(int slot, int type, float magnitude, int strength);

    std::unique_ptr<ControllerInput> mInput;
    std::unique_ptr<Wheel> mWheel;
    bool mConfigured[kWheelSlots] = {};
    int mLastSensitivity = -1;
    int mSensitivityChanges = 0;
    struct SlotTiming {
        bool bumpActive = false;
        float bumpTime = 0.0f;
        bool eventActive = false;
        float eventTime = 0.0f;
    };
    SlotTiming mTiming[kWheelSlots];
};

} // namespace LumatecEZWheelWrapper
