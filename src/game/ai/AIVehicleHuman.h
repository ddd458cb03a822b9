#pragma once
// AIVehicleHuman: the AI behaviour of the player's own car (mechanic BEHAVIOR_MECHANIC_AI), a
// vehicle AI of the perpetrator family; this is its input half. It owns the player's action queue, bound to the player's controller port and the
// controller configuration "InputPlayer", and each tick (its UpdateInput, run by the simulation's
// sequencer task for every listed input player) turns the queued actions into the car's controls:
// gas, brake, steering, handbrake, nitrous and gear requests, with the pedals' dead zone, the
// automatic reverse and the coasting brake. The car's other behaviours read those controls through
// its vehicle input interface.
#include "game/ai/AIInterfaces.h"
#include "game/ai/AIVehicle.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/input/ActionID.h"

#include <cstdint>

class ActionQueue;

class AIVehicleHuman final : public AIVehicle, public IInputPlayer {
public:
    // The pedals snap to 0 below this and to 1 above 1 minus this.
    static constexpr float kPedalDeadZone = 0.05f;
    // A first press of gas or brake later than this after the start is a late start (seconds).
    static constexpr float kLateStartTime = 10.0f;
    // Below this forward speed (m/s) the automatic reverse counts the car as stopped.
    static constexpr float kStoppedSpeed = 2.5f;
    // Below this speed (m/s, 10 mph) a car with neither pedal pressed is braked gently to a stop.
    static constexpr float kCoastSpeed = 4.47f;
    // Gear numbers.
    static constexpr int kReverse = 0, kNeutral = 1, kFirst = 2;

    explicit AIVehicleHuman(const BehaviorParams& params);
    ~AIVehicleHuman() override;

    // ---- Behavior ----
    void Reset() override;
    void OnTaskSimulate(float dt) override;

    // ---- IInputPlayer ----
    void BlockInput(bool block) override;
    bool IsInputBlocked() const override { return fInputBlocked; }
    void UpdateInput() override;
    // Also the vehicle input's ClearInput: the control block and every held action value to 0
    // (the hydraulics stay), the queue flushed.
    void ClearInput() override;

    // ---- IVehicleInput: the car's controls are the vehicle AI's, plus the clutch ----
    float GetControlClutch() const override { return fClutchControl; }

    // The player's action queue (bound by UpdateInput to the player's port).
    ActionQueue* GetActionQueue() { return fQueue; }
    bool IsGasPressed() const { return fGasPressed; }
    bool IsLateStart() const { return fLateStart; }
    // The automatic reverse's flags, in the order armed, braked, coasted, ready, braked fast.
    struct ReverseState {
        bool armed = false, braked = false, coasted = false, ready = true, brakedFast = false;
    };
    const ReverseState& GetReverseState() const { return fReverse; }

private:
    void ApplyAction(ActionID action, float value, bool playerDriving);
    void FirstPressCheck(float value);
    int CurrentGear() const;
    void ShiftTo(int gear);
    void ApplyShiftRequest(int request);
    // The automatic reverse (gas a, brake b, steering s) and the coasting brake, on the controls.
    void AutomaticReverse(float a, float b, float s);
    void Coast(float a, float b);
    float ForwardSpeed() const;
    ITransmission* Transmission() const { return GetComCache().transmission; }

    ActionQueue* fQueue = nullptr;
    float fClutchControl = 0.0f;
    bool fAiDriving = false;
    bool fListed = false;
    float fSteerRight = 0.0f, fSteerLeft = 0.0f;
    float fOversteerAmount = 0.0f;
    bool fOversteerHeld = false;
    float fOversteerRight = 0.0f, fOversteerLeft = 0.0f;
    float fGas = 0.0f, fBrake = 0.0f;
    int32_t fClutch = 0;
    float fLookBack = 0.0f, fPullBack = 0.0f;
    bool fNitrous = false;
    int fShiftRequest = 0;
    float fDt = 0.0f;
    float fTimeToFirstPress = 0.0f;
    bool fGasPressed = false, fLateStart = false;
    bool fInputBlocked = false;
    ReverseState fReverse;
    float fForcedGas = 0.0f;
};
