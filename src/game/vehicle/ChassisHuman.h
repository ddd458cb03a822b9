#pragma once
// The full driving chassis of the player's car: four wheels on springs over the ground found
// under each of them, the brush tyre model driven by the gearbox's torque through the
// differentials, and the wheel forces applied to the body. The steering holds a fixed lock until
// the steering models drive it.
#include "game/core/attrib/IAttributeable.h"
#include "game/core/math/bMath.h"
#include "game/engine/sim/SimServices.h"
#include "game/vehicle/Chassis.h"
#include "game/vehicle/ChassisAero.h"
#include "game/physics/PhysicsTick.h"
#include "game/vehicle/ChassisAids.h"
#include "game/vehicle/Drafting.h"
#include "game/vehicle/Steering.h"
#include "game/vehicle/EngineTuning.h"
#include "game/vehicle/Suspension.h"
#include "game/vehicle/Tire.h"

class IHumanAI;
class IVehicleAI;
class IPlayer;

// Half the tyre's outer diameter, never below 0.1 m.
float WheelRadiusForDiameter(float diameter);

class ChassisHuman : public Chassis, public IDrafter, public Sim::Collision::IListener, public IAttributeable {
public:
    explicit ChassisHuman(const BehaviorParams& params);
    ~ChassisHuman() override;

    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    // Contacts of this car: barrier hits arm the stability control, side hits by other cars the
    // recovery help, and every contact holds off the drift exit help.
    void OnCollision(const Sim::Collision::Info& collision) override;

    // ---- IChassis ----
    // The wheel centre in the world: its probe position moved up the body by the compression.
    const bVector3* GetWheelPosition(int wheel) const override;
    void MatchSpeed(float speed, bool flag) override;
    bool IsWheelOnGround(int wheel) const override;
    float GetWheelLoad(int wheel) const override;
    float GetWheelAngularVelocity(int wheel) const override;
    void SetWheelAngularVelocity(int wheel, float w) override;
    void SetWheelEngineSpeed(int wheel, float w) override;
    float GetWheelGrip(int wheel) const override;
    float GetWheelSlip(int wheel) const override;
    float GetWheelTractionTorque(int wheel) const override;
    float GetWheelResistTorque(int wheel) const override;
    float GetWheelTractionForce(int wheel) const override;
    void SetWheelTractionCap(int wheel, float cap) override;
    void SetLaunchAmount(float amount) override;

    float GetWheelCompression(int wheel) const;
    // Static compression of wheel i under a (negative) weight force; 0 for a non-negative one.
    float GetStaticCompression(int wheel, float weight) const;
    float GetWheelGroundSlip(int wheel) const;
    float GetWheelRadius(int wheel) const { return wheelRadius[Valid(wheel) / 2]; }
    // The ride height of wheel i: the tuning's ride height plus the snapshot's wheel offset, m.
    float GetRideHeight(int wheel) const override;
    const bVector3* GetWheelLocalPosition(int wheel) const override { return &mount[Valid(wheel)]; }
    // Placing the car on the ground: the mounting points and the static compressions.
    bool GetWheelMount(int wheel, bVector3* out) const override;
    float GetWheelStaticCompression(int wheel, float load) const override { return GetStaticCompression(wheel, load); }
    // Understeer and oversteer measures of the last tick (0 none, at most 1).
    float FrontSlide() const;
    float RearSlide() const;

    // ---- IDrafter ----
    void UpdateZone() override;
    ISimable* GetSimable() override;
    void UpdateRecord(HSIMABLE other, float dt) override;
    void ComputeDraftAmount(float dt) override;
    float GetDraftAmount() const override { return draft.GetAmount(); }
    float GetDraftTime(HSIMABLE other) const override { return draft.GetDraftTime(other); }
    float GetDraftContribution(HSIMABLE other) const override { return draft.GetContribution(other); }
    const DraftZone* GetZone() const override { return &zones.draft; }
    void ComputeDraftForce(bVector3* out) override;
    const DraftState& GetDraftState() const { return draft; }
    // The drafting switch shared by every car (on by default).
    static void SetDraftingEnabled(bool on);
    static bool IsDraftingEnabled();

    // ---- IAttributeable ----
    // The chassis keeps the tuning it read when it was made; a run-time edit is not re-read.
    void ReloadAttributes() override {}

    // While the burnout hold has the anti-lock off, a new level is kept for when it ends.
    int SetControlLevel(int level) override;

    // ---- the rest of the chassis's answers ----
    // The downforce coefficient at a speed in mph.
    float DownforceAt(float mph) const override;
    // Signed wheelspin intensity for controller rumble (rear-driven cars).
    float GetWheelspinRumble() const;
    float GetWheelSlipSpeedLimit(int wheel) const { (void)wheel; return 0.5f; }
    float GetWheelLateralSpeed(int wheel) const { return tyre[Valid(wheel)].vLat; }
    float GetWheelSlipAngle(int wheel) const { return tyre[Valid(wheel)].slipAngle / bTwoPi; } // turns
    float GetWheelSideForce(int wheel) const override { return tyre[Valid(wheel)].fy; }
    float GetWheelTorqueRatio(int wheel) const { return tyre[Valid(wheel)].torqueRatio; }
    const bVector3* GetWheelProbePosition(int wheel) const override { return &wheelWorld[Valid(wheel)]; }
    const bVector3* GetWheelPointVelocity(int wheel) const override { return &pointVelocity[Valid(wheel)]; }
    float GetDamperLimitSpeed(int wheel) const override { return suspension.Output().limitedDamperSpeed[Valid(wheel)]; }
    float GetWheelProbeValue(int wheel) const override { return contactDistance[Valid(wheel)]; }
    const bVector3* GetWheelGroundNormal(int wheel) const override { return &groundNormal[Valid(wheel)]; }
    const Attrib::Collection* GetWheelSurfaceCollection(int wheel) const override { return wheelSurface[Valid(wheel)]; }
    // Wheels on one of the drift surfaces, counted while drifting.
    int GetNumWheelsOnSurfaceSet() const override { return wheelsOnSurfaceSet; }
    float GetTravel(int wheel) const override { return axleTuning[Valid(wheel) / 2].travel * Suspension::kInchToMetre; }
    // Front wheel steering angle in turns; 0 for the rear.
    float GetSteerAngle(int wheel) const override { return wheel == 0 || wheel == 1 ? steerAngle[wheel] / bTwoPi : 0.0f; }
    // The steering model's report; false without a model.
    bool GetSteeringOutput(SteeringOutput* out) const override
    {
        const SteeringHuman* model = steering.GetModel();
        if (model != nullptr)
            model->GetOutput(out);
        return model != nullptr;
    }
    // The steering angle of this tick, turns.
    float GetSteeringTurns() const { return steerTurns; }
    float GetSteeringWheelAngle() const override { return steering.GetModel() != nullptr ? steering.GetModel()->GetAngle() / 360.0f : 0.0f; }
    // The steering model's largest lock in turns.
    float GetMaxSteeringAngle() const override
    {
        return steering.GetModel() != nullptr ? steering.GetModel()->GetMaxLock() / 360.0f : IChassis::GetMaxSteeringAngle();
    }
    // No boost while the steering model counter-steers.
    bool IsBoostBlocked() const override
    {
        const SteeringHuman* model = steering.GetModel();
        return model != nullptr && model->IsCounterSteering();
    }
    const SteeringStep& GetSteeringStep() const { return steering; }
    // The tyre's camber of the last tick in degrees, signed as the tyre model takes it (positive:
    // the wheel's top leans toward the body's left): the axle's static camber mirrored for the
    // right side, plus on the steered wheels the lean their caster gives them.
    float GetWheelCamber(int wheel) const { return camberDegrees[Valid(wheel)]; }
    // Where the wheel's force acts relative to its centre line, world axes: the camber and caster
    // offsets of the contact point.
    const bVector3& GetWheelContactOffset(int wheel) const { return contactOffset[Valid(wheel)]; }
    // The angle between the wheel's smoothed heading and its contact velocity for the skid
    // effects, rad in 0..pi/2 (an angle beyond 90 degrees is mirrored), scaled down below 1 m/s.
    float GetWheelEffectsAngle(int wheel) const { return effectsAngle[Valid(wheel)]; }
    // The direction each wheel rolls (world): the steered headings in front, the toe angle behind.
    const bVector3& GetWheelHeading(int wheel) const { return heading[Valid(wheel)]; }
    const bVector3& GetWheelSmoothedHeading(int wheel) const { return smoothedHeading[Valid(wheel)]; }
    bool AnyWheelLocked() const override;
    void SetWheelDisabled(int wheel, bool disabled) override;
    float GetFrontTireGrip(float mph) const override;
    float GetDragCoefficient() const override { return dragCoefficient; }
    // Angle between the body's up axis and the ground normal, rad.
    float GetUprightAngle() const override;
    bool IsUpsideDown() const override;
    void SetWheelCompressionInput(int wheel, float value) override;
    float GetTuningValue() const { return 0.0f; }
    float GetGripBoost() const override { return 0.0f; }
    bool CanForceShift() const { return false; }
    // Control settings 3, 7 and 8: stored levels, on while above 0.
    int GetControlSetting(int setting) const { return ValidSetting(setting) ? controlSetting[setting] : 0; }
    void SetControlSetting(int setting, int level)
    {
        if (ValidSetting(setting))
            controlSetting[setting] = level;
    }
    bool IsControlSettingOn(int setting) const { return GetControlSetting(setting) > 0; }
    // A flag other behaviours set; it does not change the driving.
    void SetImpactFlag(bool flag) override { impactFlag = flag; }
    bool GetImpactFlag() const { return impactFlag; }

    // ---- the vehicle's control settings 1-8 ----
    // 1 the anti-lock assist level (active while a wheel locks), 2 the stability mode (active while
    // the stability control acts), 3, 7 and 8 stored levels (on above 0); 4-6 none.
    bool IsAssistAvailable(int setting) const override;
    int GetAssistLevel(int setting) const override;
    void SetAssistLevel(int setting, int level) override;

    // ---- driving aids ----
    // The stability mode 0..3 (the vehicle's control setting 2); the setter clamps to the limit.
    // Without a barrier hit in the last second a set mode is back to 0 after the next tick.
    int GetStabilityMode() const { return stabilityMode; }
    int SetStabilityMode(int mode);
    bool IsStabilityActive() const override { return stability.active; }
    // The pursuit grip bonus and ride-height scale of this tick.
    float GetYawAssist() const { return pursuit.yawAssist; }
    float GetRideHeightFactor() const { return pursuit.factor; }
    float GetGroundHoldLevel() const { return groundHold; }
    // The brake input each wheel's tyre took this tick.
    float GetWheelBrakeInput(int wheel) const { return brakes.brake[Valid(wheel)]; }
    float GetAirTime() const override { return airTime; }
    float GetLastAirTime() const { return lastAirTime; }
    float GetPeakHeight() const { return peakHeight; }
    // The predicted landing point and ground normal of the current flight; false when none.
    bool GetLandingPoint(bVector3* point, bVector3* normal) const
    {
        if (landingValid) {
            *point = landingPoint;
            *normal = landingNormal;
        }
        return landingValid;
    }
    float GetGroundTime() const override { return groundTime; }
    float GetCollisionCooldown() const override { return collisionCooldown; }
    // The side-impact recovery torque of the last tick (N·m about the up axis).
    float GetRecoveryTorque() const { return recoveryTorque; }
    const DriftControl& GetDriftControl() const { return drift; }
    float GetLaunchFactor() const { return launchHelp.factor; }

private:
    // The front/rear values of the tuning record: index 0 the front axle, 1 the rear.
    struct AxleCurves {
        TuningCurve antiroll[2], bump[2], rebound[2], grip[2], falloff[2], longitudinal[2], saturation[2], brake[2],
            lateral[2];
    };
    static int Valid(int wheel) { return wheel < 0 ? 0 : (wheel > 3 ? 3 : wheel); }
    static bool ValidSetting(int setting) { return setting == 3 || setting == 7 || setting == 8; }
    void ReadTuning();
    void PlaceWheels();
    void Probe(const ChassisState& s);
    void CountSurfaceSet(const ChassisState& s, const Suspension::StepOutput& out);
    void StepTyres(const ChassisState& s, const Suspension::StepOutput& suspension,
                   const Tire::DriveSplitOutput& drive);
    void ApplyForces(const ChassisState& s, const Suspension::StepOutput& suspension);
    void PlaceCentreOfMass(const ChassisState& s);
    RestHold HoldAtRest(const ChassisState& s);
    void ApplyAerodynamics(const ChassisState& s, const Suspension::StepOutput& suspension);
    void ApplyLandingAid(const ChassisState& s);
    void LookUpAids();
    IPlayer* GetPlayer() const;
    bool IsSurroundedByPursuit(const ChassisState& s) const;
    void StepAirControl(const ChassisState& s, int loadedWheels);
    void PredictLanding(const ChassisState& s);
    bool HumanInControl() const;
    bVector3 WheelHeading(const ChassisState& s, float angle) const;
    void StepSteering(const ChassisState& s);
    void StepWheelGeometry(const ChassisState& s);
    void PlaceWheelCentres(const ChassisState& s);
    void StepImpactYawHelp(const ChassisState& s, int wheelsDown);
    void PassImpactToSteering(const Sim::Collision::Info& collision);
    void StepSideImpactRecovery(const ChassisState& s, int wheelsDown);
    void StepDriftAids(const ChassisState& s, int wheelsDown);
    float FrontShare(const ChassisState& s) const;
    float YawScale(float mph, int physicsMode) const;

    Suspension::AxleTuning axleTuning[2];
    AxleCurves curves; // both axles read the same curves
    TuningCurve frontWeightBias, handbrakeTorque, rideHeightCurve, gasTireCurve, downforce, downforceBalance;
    float steerGripGain = 0.0f, boostGripGain = 0.0f, driftRearGrip = 0.0f, driftFalloffScale[4] = {0, 0, 0, 0};
    float dragCoefficient = 0.0f, liftHeight = 0.0f, liftCoefficient = 0.0f, slipGain = 0.0f, steerDragGain = 0.0f;
    float referenceHeight = 0.0f, referenceClearance = 0.0f;
    float rideHeight[2] = {0, 0};      // in
    float frontAxleZ = 0.0f, wheelbase = 0.0f;
    float torqueSplit = 0.0f;
    float tireCurveShape = 0.0f;
    float damperForceLimit = 0.0f;
    float driveLocking[3] = {0, 0, 0};
    float wheelRadius[2] = {0.3f, 0.3f};

    Suspension::SuspensionState suspension;
    bVector3 mount[4];
    bVector3 wheelWorld[4];
    bVector3 groundNormal[4];
    float contactDistance[4] = {0, 0, 0, 0};
    bool groundFound[4] = {false, false, false, false};
    // Each wheel's ground surface record (the default surface where the face names none or no
    // ground lies below; null while no surface class is bound), what the tyres and bumps read of
    // it, and its key.
    const Attrib::Collection* wheelSurface[4] = {nullptr, nullptr, nullptr, nullptr};
    Tire::SurfaceValues surfaceValues[4];
    uint32_t wheelSurfaceKey[4] = {0, 0, 0, 0};
    float wheelAirTime[4] = {0, 0, 0, 0}; // s each wheel has been off the ground while drifting
    int wheelsOnSurfaceSet = 0;
    bVector3 heading[4];
    Tire::WheelTireForces tyre[4];
    Tire::TireModelParams tyreParams[4];
    float tractionCap[4] = {0, 0, 0, 0};
    float wheelEngineSpeed[4] = {0, 0, 0, 0};
    float launchAmount = 0.0f;
    float groundTime = 0.0f;   // s since the last landing
    float holdTimer = 0.0f;    // s held at rest
    float liftTimer = 0.0f;
    float steerHoldTimer = 0.0f;
    AeroForces aero;

    IHumanAI* humanAI = nullptr;
    IVehicleAI* vehicleAI = nullptr;
    PursuitAssist pursuit;
    float groundHold = 0.0f;
    int stabilityMode = 0, stabilityLimit = kMaxStabilityMode;
    float stabilityTimer = 0.0f, fullLockTimer = 0.0f;
    StabilityOutput stability;
    BrakeOutput brakes;
    int heldAssistLevel = -1;       // the anti-lock level kept while the burnout hold has it off
    float previousForwardSpeed = 0.0f;
    float airTime = 0.0f, lastAirTime = 0.0f, peakHeight = 0.0f;
    bool landingValid = false;
    bVector3 landingPoint{0, 0, 0}, landingNormal{0, 1, 0};
    float collisionCooldown = 0.0f;
    struct SideHit {
        float strength = 0.0f;
        float side = 0.0f;  // -1..1
        float time = 0.0f;  // the chassis clock at the hit
        HSIMABLE other = 0;
    } sideHit;
    float clock = 0.0f;     // simulated seconds of this chassis
    float recoveryTorque = 0.0f;
    DraftZones zones;
    bVector3 zonePosition{0, 0, 0}; // the body's place when the zones last moved
    DraftState draft;
    bool listening = false;
    bool noBrakesModifier = false;
    SteeringStep steering;
    SteeringTuning steeringTuning;
    TuningCurve frontToeAngle;
    TuningCurve camber[2];           // degrees over speed in mph, front and rear
    TuningCurve casterAngle;         // degrees over speed in mph
    float camberDegrees[4] = {0, 0, 0, 0};
    bVector3 contactOffset[4];
    float effectsAngle[4] = {0, 0, 0, 0};
    bVector3 smoothedHeading[4];
    bVector3 contactVelocity[4]; // world, of each wheel's contact point this tick
    bVector3 pointVelocity[4];   // world, of each wheel's mounting point at the last probe
    bVector3 wheelCentre[4];     // world, each wheel's probe position moved up by its compression
    float steerTurns = 0.0f;
    float steerAngle[2] = {0, 0}; // rad, left and right front wheel
    bool frontTouchdown = false;
    bool wheelDisabled[4] = {false, false, false, false};
    int controlSetting[9] = {};
    bool impactFlag = false;
    float rumbleMax = 0.0f, rumbleGain = 0.0f;
    DriftControl drift;
    DonutState donut;
    LaunchHelpState launchHelp;
    float driftMomentum = 0.0f;
    float coastTimer = 0.0f, reversalTimer = 0.0f;
    float donutTorque = 0.0f, driftThrustGain = 0.0f, boostAngleLimit = 0.0f;
    TuningCurve coastYawDamping;
    float driftExitDuration = 0.0f, driftExitGain = 0.0f, driftExitAngle = 0.0f, driftExitReleaseAngle = 0.0f;
    static constexpr int kMaxYawBands = 16;
    float yawControl[kMaxYawBands] = {};
    int yawControlCount = 0;

public:
    const bVector3& GetCentreOfMass() const { return centreOfMass; }
    const AeroForces& GetAeroForces() const { return aero; }
    float GetHoldTimer() const { return holdTimer; }

private:
    bVector3 centreOfMass{0, 0, 0};
};
