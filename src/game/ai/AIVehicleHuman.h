#pragma once
// AIVehicleHuman: the AI behaviour of the player's own car (mechanic BEHAVIOR_MECHANIC_AI). It is
// a racer, and so a perpetrator: the police chase it, it gathers heat, it takes part in races. On
// top of that it is the car's input player: it owns the player's action queue, bound to the
// player's controller port and the controller configuration "InputPlayer", and each tick (its
// ProcessInput, run by the simulation's sequencer task for every listed input player) turns the
// queued actions into the car's controls: gas, brake, steering, handbrake, nitrous, gears,
// hydraulics, with the pedals' dead zone, the automatic reverse and the coasting brake. It can hand
// the wheel to the AI and back (IHumanAI), keeps the AI's navigators in step with the player's
// driving (wrong way, oncoming lane, off road, a take-over at any moment), gives a steering assist
// after handbrake turns, and feeds the motion seat.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIVehicleRacer.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/input/ActionID.h"

#include <cstdint>

class ActionQueue;
namespace Pellian {
struct Message;
}

class AIVehicleHuman final : public AIVehicleRacer, public IHumanAI, public IInputPlayer {
public:
    // The pedals snap to 0 below the dead zone and to 1 above 1 minus it (the default setting).
    static constexpr float kPedalDeadZone = 0.05f;
    // A first press of gas or brake later than this after the start is a late start (seconds).
    static constexpr float kLateStartTime = 10.0f;
    // Below this forward speed (m/s) the automatic reverse counts the car as stopped.
    static constexpr float kStoppedSpeed = 2.5f;
    // Below this speed (m/s, 10 mph) a car with neither pedal pressed is braked gently to a stop.
    static constexpr float kCoastSpeed = 4.47f;
    // Gear numbers.
    static constexpr int kReverse = 0, kNeutral = 1, kFirst = 2;
    // The off-road infraction: its kind bit, the speed from which it counts (mph) and the seconds
    // between two reports.
    static constexpr uint32_t kInfractionOffRoad = 128;
    static constexpr float kOffRoadSpeedMph = 25.0f;
    static constexpr float kOffRoadInterval = 2.0f;
    static constexpr float kMphPerMetrePerSecond = 2.23699f;
    // Inside a pursuit the off-road infraction counts only with a cop nearer than this (m).
    static constexpr float kOffRoadCopRange = 25.0f;
    // The surface record key of the road.
    static constexpr uint32_t kRoadSurfaceKey = 0x6CA26F9Bu;
    // The handbrake assist: slip (degrees) from which it answers, from which it pushes, and the
    // slowest speed at which it works (m/s, 30 mph).
    static constexpr float kAssistSlip = 10.0f, kAssistForceSlip = 15.0f;
    // The car-record curve of the handbrake assist's pull along the road (m/s² over mph, times
    // the gas).
    static constexpr const char* kAssistPullCurve = "handbrake_assist_pull";
    static constexpr float kAssistMinSpeed = 13.4109f;
    // A reset of a CopsAndRobbers race needs this long standing still (seconds).
    static constexpr float kResetStoppedTime = 3.0f;
    static constexpr int kRaceTypeCopsAndRobbers = 3;
    // The racer record's flags of a knocked-out racer.
    static constexpr uint32_t kKnockedOutFlags = 0x1Au;
    // Data-layer values: nitrous and the game breaker allowed for the player, the world map
    // enabled, the manual gearbox of the player's device.
    static constexpr int32_t kValueNitrousAllowed = 2033, kValueGameBreakerAllowed = 2034;
    static constexpr int32_t kValueWorldMap = 14000, kValueManualGearbox = 5042;

    // Settings shared by every human car: the AI drives new player cars; manual gears; the
    // handbrake assist; the pedals' dead zone.
    struct Options {
        bool aiDrivesPlayer = false;
        bool manualTransmission = false;
        bool driftAssist = true;
        float deadZone = kPedalDeadZone;
    };
    static Options& GlobalOptions();

    explicit AIVehicleHuman(const BehaviorParams& params);
    ~AIVehicleHuman() override;

    // ---- Behavior and AIVehicle ----
    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void Think(float dt) override;
    // False only when all four wheels touch ground that is not road.
    bool IsOnRoadSurface() const;
    // Puts the car back through its reset behaviour (n: manual), refreshes the motion seat.
    void ResetCar(int n);

    // ---- IHumanAI ----
    bool IsPlayerDriving() const override { return !fAiDriving; }
    bool IsAIDriving() const override { return fAiDriving; }
    void SetAIDriving(bool on, bool asTraffic) override;
    void SetAITarget(const bVector3& point, float value) override
    {
        fAiTargetPoint = point;
        fAiTargetValue = value;
    }
    const bVector3* GetAITargetPoint() const override { return &fAiTargetPoint; }
    float GetAITargetValue() const override { return fAiTargetValue; }
    void ClearAITargetValue() override { fAiTargetValue = 0.0f; }
    bool IsWrongWay() const override { return fWrongWay; }
    bool IsInOncomingLane() const override { return fOncomingLane; }

    // ---- IInputPlayer ----
    void BlockInput(bool block) override;
    bool IsInputBlocked() const override { return fInputBlocked; }
    void ProcessInput() override;
    // Also the vehicle input's ClearInput: the control block and every held action value to 0
    // (the hydraulics stay), the queue flushed.
    void ClearInput() override;

    // ---- IRacer ----
    void StartRace(int mode) override;
    bool IsLateStart() const override { return fLateStart; }

    // ---- IVehicleAI ----
    bool DriverAssist(const void* carRecord, bool impulse, float referenceSpeed, float dt) override;

    // ---- IVehicleInput ----
    float GetControlClutch() const override { return fClutchControl; }
    void SetControlClutch(float value) override { fClutchControl = value; }
    // True while the AI drives; for the player unless manual gears are chosen (the global option,
    // or the data layer's manual-gearbox value of the player's device).
    bool IsAutomaticShift() const override { return IsAutomaticTransmission(); }
    bool IsAutomaticTransmission() const;
    bool IsLookBack() const override { return fLookBack > 0.0f; }
    bool IsPullBack() const override { return fPullBack > 0.0f; }

    // ---- state the tests and the whole-AI runs read ----
    // The player's action queue (bound by ProcessInput to the player's port).
    ActionQueue* GetActionQueue() { return fQueue; }
    bool IsGasPressed() const { return fGasPressed; }
    float GetTimeToFirstPress() const { return fTimeToFirstPress; }
    float GetStoppedTime() const { return fStoppedTime; }
    float GetOversteerAmount() const { return fOversteerAmount; }
    // The oversteer control: the held oversteer towards the steering plus the directed actions.
    float GetControlOversteer() const { return const_cast<AIVehicleHuman*>(this)->InputControls().aux; }
    float GetForcedGas() const { return fForcedGas; }
    float GetAssistTimer() const { return fAssistTimer; }
    float GetOffRoadTimer() const { return fOffRoadTimer; }
    bool IsListed() const { return fListed; }
    // The hydraulics mode of the car (the hydraulic actions lift the wheels only in it).
    void SetHydraulicsMode(bool on) { fHydraulicsMode = on; }
    // The four wheels' hydraulic lift (0 front left, 1 front right, 2 rear left, 3 rear right).
    float GetHydraulicLift(int wheel) const;
    // The automatic reverse's flags, in the order armed, braked, coasted, ready, braked fast.
    struct ReverseState {
        bool armed = false, braked = false, coasted = false, ready = true, brakedFast = false;
    };
    const ReverseState& GetReverseState() const { return fReverse; }

private:
    void OnVehicleAnimating(const Pellian::Message& message);
    void ApplyAction(ActionID action, float value, bool playerDriving, bool cameraOk);
    void FirstPressCheck(float value);
    bool IsResetAllowed() const;
    int CurrentGear() const;
    void ShiftTo(int gear);
    void ApplyShiftRequest(int request);
    void ApplyHydraulics();
    // The automatic reverse (gas a, brake b, steering s) and the coasting brake, on the controls.
    void AutomaticReverse(float a, float b, float s);
    void Coast(float a, float b);
    float ForwardSpeed() const;
    ITransmission* Transmission() const { return GetComCache().transmission; }
    // The think's parts for a local player.
    void UpdateWrongWay();
    void UpdateOncomingLane();
    void KeepNavigatorsInStep();
    void CheckOffRoad(float dt);
    void SendTelemetry();
    bool IsLocalPlayer();

    ActionQueue* fQueue = nullptr;
    bool fListed = false;
    float fClutchControl = 0.0f;
    bool fAiDriving = false;
    bVector3 fAiTargetPoint{0.0f, 0.0f, 0.0f};
    float fAiTargetValue = 0.0f;
    bool fWrongWay = false;
    bool fOncomingLane = false;
    float fSteerRight = 0.0f, fSteerLeft = 0.0f;
    float fOversteerAmount = 0.0f;
    bool fOversteerHeld = false;
    float fOversteerRight = 0.0f, fOversteerLeft = 0.0f;
    float fGas = 0.0f, fBrake = 0.0f;
    int32_t fClutch = 0;
    float fClutchKick = 0.0f;
    float fLookBack = 0.0f, fPullBack = 0.0f;
    bool fNitrous = false;
    int fShiftRequest = 0;
    float fDt = 0.0f;
    float fTimeToFirstPress = 0.0f;
    float fStoppedTime = 0.0f;
    bool fGasPressed = false, fLateStart = false;
    bool fInputBlocked = false;
    ReverseState fReverse;
    float fAssistTimer = 0.0f;
    float fForcedGas = 0.0f;
    float fOffRoadTimer = 0.0f;
    float fHydraulicLeft = 0.0f, fHydraulicRear = 0.0f, fHydraulicRight = 0.0f, fHydraulicFront = 0.0f,
          fHydraulicAll = 0.0f;
    bool fHydraulicsMode = false;
    uint32_t fAnimHandler = 0;
    // Scratch navigator of the wrong-way test (made once, so the think does not allocate).
    WRoadNav* fWrongWayNav = nullptr;
};
