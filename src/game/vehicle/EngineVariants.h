#pragma once
// The engine's variants, made by the behaviour factory under their class names:
// - EngineRacer, for cars that race: the pedal is the throttle, shifts are quick and the gearbox
//   runs every tick;
// - EngineSpline, for cars that cinematics and scripted paths drive: no torque model, the engine
//   speed follows the wheels or a cinematic's rev target;
// - EngineTraffic, a cheap engine for traffic without nitrous or forced induction.
#include "game/vehicle/Engine.h"

class EngineRacer : public Engine {
public:
    explicit EngineRacer(const BehaviorParams& params);

    bool DoShift(int gear) override;

protected:
    float UpdateThrottle(float dt) override;
    void AutoShift(float dt) override;
};

class EngineSpline : public Engine, public INISCarEngine {
public:
    explicit EngineSpline(const BehaviorParams& params);

    void OnTaskSimulate(float dt) override;
    bool RequestShift(int gear, int source) override { (void)source; return SimpleRequestShift(gear); }

    // INISCarEngine
    void SetEngineTarget(bool enabled, float fraction, float rate) override;
    void ClearEngineTarget() override;
    void SetNitrous(bool on) override { cinematicNitrous = on; }

    // Answers of a car without a torque model.
    bool IsClutchEngaged() const override { return gear != Gearbox::kNeutral; }
    bool IsClutchTimerRunning() const override { return shiftTimer > 0.0f; }
    float GetDriveTorque() const override { return 0.0f; }
    int GetShiftDecision() const override { return 0; }
    int GetClutchState() const override { return 0; }
    float GetClutchTimer() const override { return 0.0f; }
    int GetShiftRequested() const override { return 1; }
    bool SetLaunchControl(float pedal) override { (void)pedal; return false; }
    float GetShiftDuration() const override { return 0.5f; }
    float GetClutchEngagement() const override;
    void SetShiftMode(int mode) override { (void)mode; }
    float GetTractionUse() const override { return 0.5f; }
    bool IsNitrousBurning() const override { return cinematicNitrous; }
    float GetNitrousMultiplier() const override { return 1.0f; }

    bool IsTargetEnabled() const { return targetEnabled; }
    float GetTargetRpm() const { return targetRpm; }

protected:
    void AutoShift(float dt) override { (void)dt; SimpleAutoShift(); }

private:
    bool targetEnabled = false;
    float targetRpm = 0.0f;
    float targetRate = 0.0f;
    bool cinematicNitrous = false;
};

class EngineTraffic : public Engine {
public:
    explicit EngineTraffic(const BehaviorParams& params);

    void Reset() override { trafficWheelSpeed = 0.0f; }
    void OnTaskSimulate(float dt) override;
    bool RequestShift(int gear, int source) override { (void)source; return SimpleRequestShift(gear); }

    bool IsClutchTimerRunning() const override { return shiftTimer > 0.0f; }
    int GetShiftRequested() const override { return 1; }
    float GetSpeedAtCurrentRpm() const override;
    float GetTopSpeed() const override;
    float GetNitrousLevel() const override { return 0.0f; }
    float GetEngineParam() const override { return 0.0f; }
    bool IsNitrousBurning() const override { return false; }
    bool HasNitrous() const override { return false; }
    bool AddNitrous(float amount) override { (void)amount; return false; }
    float GetNitrousMultiplier() const override { return 1.0f; }
    int32_t GetInductionType() const override { return 0; }
    float GetSpool() const override { return 0.0f; }
    float GetBoostPressure() const override { return 0.0f; }
    float GetMaxBoost() const override { return 0.0f; }

    float GetTrafficWheelSpeed() const { return trafficWheelSpeed; }

protected:
    void UpdateShiftTimers(float dt) override;
    void AutoShift(float dt) override { (void)dt; SimpleAutoShift(); }

private:
    float trafficWheelSpeed = 0.0f;
    float launchTorque = 0.0f; // traffic_launch_torque
};
