#pragma once
// The engine behaviour (mechanic ENGINE): once per tick it turns the driver's controls and the
// state of the four wheels into a throttle, the engine's speed and displayed rpm, the drive torque
// the chassis puts on the driven wheels, caps on the driven wheels' speed, and gear-change
// decisions. The same object is the vehicle's gearbox and clutch, and answers the rest of the
// game through ITransmission, IEngine, ITiptronic, IRaceEngine and IEngineDamage.
//
// Units: engine and wheel speeds in rad/s, rpm = rad/s × 60 / 2π; tuning torque in ft·lb
// (× 1.3558 to N·m); speeds in m/s (× 2.23699 to mph). Gear indices 0 reverse, 1 neutral, 2 first.
#include "game/core/attrib/IAttributeable.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/vehicle/EngineTuning.h"
#include "game/vehicle/public/IRaceEngine.h"
#include "game/vehicle/ForcedInduction.h"
#include "game/vehicle/Gearbox.h"
#include "game/vehicle/Nitrous.h"
#include "game/vehicle/Throttle.h"

#include <memory>

class IVehicleAI;

// Manual shift requests made while the automatic gearbox is selected.
class ITiptronic : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITiptronic)
    virtual bool RequestManualShift(int gear) = 0;
};

// A rev-hold band a race engine may ask for: the target rpm, and its width through `width`.
class Engine : public VehicleBehavior,
               public ITransmission,
               public IEngine,
               public IAttributeable,
               public ITiptronic,
               public IRaceEngine,
               public IEngineDamage,
               public IInductable {
public:
    explicit Engine(const BehaviorParams& params);
    ~Engine() override;

    // Behavior
    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // ITransmission
    int GetGear() const override { return gear; }
    int GetTopGear() const override { return tuning.gearRatio.count - 1; }
    // While a shift is under way, the gear change it makes (+1 up a gear, -1 down ...).
    bool GetShift(int* value) const override;
    bool Shift(int gear, bool force) override;
    bool IsClutchEngaged() const override { return clutch.state == Gearbox::Clutch::kEngaged; }
    bool IsClutchTimerRunning() const override { return clutch.timer > 0.0f; }
    bool IsInReverse() const override { return gear == Gearbox::kReverse; }
    float GetSpeedAtCurrentRpm() const override;
    float GetTopSpeed() const override;
    float GetClutchTorque() const override { return clutchTorque; }
    float GetDriveTorque() const override { return driveTorque; }
    float GetWheelBrakeTorque() const override { return wheelBrakeTorque; }
    float GetShiftRpm(int from, int to) const override;
    int GetShiftRequested() const override { return shiftRequested; }
    int GetShiftDecision() const override { return shiftDecision; }
    bool SetLaunchControl(float pedal) override;
    float GetTorqueSplit() const override { return tuning.torqueSplit; }
    float GetShiftDuration() const override;
    int GetClutchState() const override { return clutch.state; }
    float GetClutchTimer() const override { return clutch.timer; }
    float GetClutchEngagement() const override { return clutch.engagement; }
    float GetManualClutchSlip() const override { return manualClutchSlip; }
    void SetShiftMode(int mode) override { shiftMode = mode; }
    int GetShiftMode() const override { return shiftMode; }
    float GetShiftReserve() const override { return 0.0f; }

    // IEngine
    void MatchSpeed(float speed) override;
    float GetNitrousLevel() const override { return nitrous; }
    bool HasNitrous() const override { return tuning.nosCapacity > 0.0f && tuning.nosTorque > 0.0f; }
    float GetRPM() const override { return rpm; }
    // The shift lights' centre: the current gear's upshift point, the red line where there is none.
    float GetReferenceRPM() const override;
    // The rpm the engine is held under: the red line with automatic shifting, else max_rpm.
    float GetUpperRPM() const override { return IsAutomaticShift() ? tuning.redLine : tuning.maxRpm; }
    // Burning nitrous shakes the wheel.
    bool IsRumbling() const override { return HasNitrous() && IsNitrousBurning(); }
    float GetIdleRPM() const override { return tuning.idleRpm; }
    float GetRedLineRPM() const override { return tuning.redLine; }
    float GetMaxRPM() const override { return tuning.maxRpm; }
    float GetPeakTorqueRPM() const override { return shiftPoints.peakTorqueRpm; }
    float GetPeakTorque() const override { return shiftPoints.peakTorque; }
    float GetPeakPower() const override { return shiftPoints.peakPower; }
    float GetIdlePower() const override;
    float GetPower() const override;
    float GetIdleAssist() const override { return idleAssist; }
    float GetTractionUse() const override { return tractionUse; }
    float GetThrottle() const override { return throttle; }
    void SetNitrousLevel(float level) override { nitrous = level; }
    bool CanUseNitrous() const override;
    bool IsNitrousBurning() const override { return nitrousBurn > 0.9999989867210388f; }
    float GetNitrousMultiplier() const override { return nitrousMultiplier; }
    bool AddNitrous(float amount) override;
    float GetEngineParam() const override { return tuning.engineParam; }
    bool IsTractionLimited() const override { return tractionLimited; }
    // The vehicle reads whether its control setting 0 is available from the same flag.
    bool IsTractionControlAvailable() const override { return tractionLimited; }
    int GetTractionControl() const override { return tractionControl; }
    void SetTractionControl(int level) override;
    float GetReserve() const override { return 0.0f; }

    // IAttributeable: the engine reads its tuning every tick, so a re-read has nothing to do.
    void ReloadAttributes() override {}

    // ITiptronic
    bool RequestManualShift(int gear) override;
    // IRaceEngine: no band for these engines.
    float GetRevHoldBand(float* width) override
    {
        *width = 0.0f;
        return 0.0f;
    }
    // IEngineDamage: a failing engine sputters and then blows; a blown engine gives no throttle
    // and no nitrous. Blowing posts EEngineBlown once.
    bool IsBlown() const override { return failure.IsBlown(); }
    bool Blow() override;
    void StartFailure(float seconds) override;
    bool IsFailing() const override { return failure.IsFailing(); }
    void Repair() override { failure.Repair(); }

    // IInductable
    int32_t GetInductionType() const override { return induction.GetType(); }
    float GetSpool() const override { return induction.GetSpool(); }
    float GetBoostPressure() const override { return induction.GetPressure(); }
    float GetMaxBoost() const override { return induction.GetRecord().boost; }
    bool HasBlowOff() const override { return induction.GetRecord().blowOff; }
    bool HasThrottleResponse() const override { return induction.GetRecord().throttleResponse; }
    float GetTorqueGain() const override { return induction.GetTorqueGain(); }
    float GetResponse() const override { return induction.GetResponse(); }
    bool IsBlowingOff() const override { return induction.IsBlowingOff(); }
    bool IsSpooled() const override { return induction.IsSpooled(); }

    // The engine's own operations.
    bool IsEngineBraking() const { return engineBraking; }
    bool IsShifting() const { return shiftTimer > 0.0f; }
    float GetShiftTimer() const { return shiftTimer; }
    virtual bool DoShift(int gear);
    virtual bool RequestShift(int gear, int source);
    bool IsAutomaticShift() const;
    int ChooseShift(int gear, float rpm, float bodyRpm) const;
    int DecideShift(int gear, float rpm, float bodyRpm) const { return ChooseShift(gear, rpm, bodyRpm); }
    float GetTorqueAtRpm(float rpm) const;
    float GetBrakingTorqueAtRpm(float fullTorque, float rpm) const;
    float GetShiftTime(int gear, bool up) const;
    float GetUpshiftRpm(int gear) const;
    float GetDownshiftRpm(int gear) const;
    float GetSpeedAtRpm(float rpm, int gear) const { return Gearbox::GetSpeedAtRpm(tuning, rpm, gear); }
    float GetRpmAtSpeed(float speed, int gear) const { return Gearbox::GetRpmAtSpeed(tuning, speed, gear); }
    int GetGearForSpeed(float speed) const;
    float GetTractionControlFactor(int level) const;
    float GetRevHoldCorrection() const;
    float GetDrivenWheelSpeed(bool directional) const;
    float GetDrivenWheelSlip() const;
    float GetDrivenWheelForces(float* traction, float* resist) const;
    float GetEngineSpeed() const { return engineSpeed; }
    float GetWheelEngineSpeed() const { return wheelEngineSpeed; }
    const EngineTuning& GetTuning() const { return tuning; }
    int GetLaunchState() const { return launch; }

    // Re-reads the tuning record now (the update does this every tick).
    void ReadTuning();

    // The simulation clock the failure timing reads (Sim::GetTime); replaceable for tests, null
    // restores it.
    using Clock = float (*)();
    static void SetClock(Clock clock);

    static constexpr float kRpmToRad = 6.2831854820251465f / 60.0f;
    static constexpr float kRadToRpm = 60.0f * 0.15915493667125702f;
    static constexpr float kMsToMph = 2.236989974975586f;

protected:
    void LookUpInterfaces(bool ai, bool suspension);
    virtual float UpdateThrottle(float dt);
    float UpdateNitrous(float dt, bool button);
    void UpdateEngineFailure();
    void LimitTopSpeed();
    void UpdateClutch(float dt, float* engagement, bool* launching);
    virtual void UpdateShiftTimers(float dt);
    virtual void AutoShift(float dt);
    // The gearbox of the scripted and traffic engines: a shift is only a gear change and a timer
    // (a quarter of the shift time down), and the automatic choice reads the engine speed alone.
    bool SimpleRequestShift(int gear);
    void SimpleAutoShift();
    void GetEngineTorque(float throttleIn, float engineRpm, bool launching, float* full, float* drive) const;
    float GetEngineBraking(float throttleIn, float engineRpm, float fullTorque) const;
    void TransferTorque(float* wheelDrive, float* reaction, float* wheelBrake, float drive, float braking, float net,
                        float engagement);
    void CoupleInertia(float* wheelDrive, float* reaction, float net, float inertia, float wheelAccel, float ratio);
    void SyncEngineSpeed(float* reaction, float net, float direction);
    void LimitDrivenWheelSpeed(float maxWheelSpeed);
    void ClampAirborneWheelSpeed(float maxWheelSpeed);
    void SetDrivenWheelEngineSpeed(float wheelSpeed);
    float GetEngineSpeedFromBody(float ratio) const;
    float GetTractionTorqueLimit(float ratio, int gearIndex, float factor) const;
    float SmoothRpm(bool fast, int gearIndex, float dt, float old, float target, float inertia) const;
    float Inertia() const;
    bool FrontDriven() const { return tuning.torqueSplit > 0.0f; }
    bool RearDriven() const { return tuning.torqueSplit < 1.0f; }
    int DriverClass() const;
    // True when the car's player has the no-brakes modifier set.
    bool PlayerHasNoBrakes() const;
    float SignedSpeed() const;
    float AbsoluteSpeed() const;
    float GearEfficiency(int g) const { return tuning.gearEfficiency[g]; }

    // The racer's update: shift timers every tick, no airborne hold, no manual-clutch slip ageing,
    // no power boost, 10 % more drive in reverse and an uncapped displayed rpm.
    bool racer = false;

    // Drivetrain state.
    float driveTorque = 0.0f, clutchTorque = 0.0f, wheelBrakeTorque = 0.0f;
    int gear = Gearbox::kNeutral;
    int shiftFrom = Gearbox::kNeutral; // the gear the last shift left
    float shiftTimer = 0.0f;
    int lastShiftDown = 1;
    float throttle = 0.0f;
    float engineSpeed = 0.0f, engineAccel = 0.0f;
    float wheelEngineSpeed = 0.0f, prevWheelEngineSpeed = 0.0f;
    float nitrous = 0.0f, nitrousMultiplier = 1.0f, nitrousBurn = 0.0f;
    float clutchSlipRpm = 0.0f;
    bool engineBraking = false;
    int shiftMode = 0;
    float rpm = 0.0f;
    float idleAssist = 0.0f;
    float powerBoost = 0.0f;
    int shiftRequested = 0;
    int shiftDecision = 0;
    Gearbox::Clutch clutch;
    EngineFailure failure;
    ForcedInduction induction;
    float smoothGas = 0.0f, smoothBrake = 0.0f, smoothSteer = 0.0f;
    float sinceDownshift = 0.0f, sinceUpshift = 0.0f;
    int tractionControl = 0;
    bool tractionLimited = false;
    float sinceAutoUp = 0.5f, sinceAutoDown = 0.5f;
    float tractionUse = 0.0f;
    float manualClutchSlip = 0.0f;
    bool manualClutchSlipAged = false;
    int launch = 0;
    float launchTimer = 0.0f, launchTime = 0.0f;
    int throttleModelKind = -1;
    std::unique_ptr<Physics::Core::Throttle> throttleModel;
    Physics::Core::ThrottleInput throttleInput;
    bool airborne = false;
    float extraUpshiftTime = 0.0f;
    float speedLimit[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float clutchKickSteer = 0.0f, clutchKickLock = 0.0f;
    Gearbox::ShiftPoints shiftPoints;

    // Collaborators, looked up on the owner.
    IVehicleInput* input = nullptr;
    IChassis* chassis = nullptr;
    IVehicleAI* vehicleAI = nullptr;
    IRigidBody* body = nullptr;

    // The vehicle's car_tuning record and the values read from it.
    std::unique_ptr<Attrib::Gen::Accessor> tuningRecord;
    EngineTuningReader tuningReader;
    EngineTuning tuning;
};
