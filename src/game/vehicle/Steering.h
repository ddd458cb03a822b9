#pragma once
// Steering models of the full driving chassis: they turn the driver's steering input into the
// front-wheel steering angle. A model decides how far the wheels may turn at the current speed
// (the lock), how fast the angle may follow the input (the rate), how the input maps to the angle
// for each kind of controller, how the lock opens while the rear slides (counter-steer help) and
// how a hard impact kicks the wheel. One model per physics mode: grip racing, drag, drift and
// speed challenge, all kinds of SteeringHuman.
//
// Angles are degrees inside a model and handed to the chassis in turns (degrees / 360). Speeds
// are m/s; the tuning curves indexed by speed take mph.
//
// The chassis owns one model (EnsureSteeringModel picks it for the physics mode), fills a
// SteeringInput every tick and reads the model's output; SteerFrontWheels splits the angle
// between the two front wheels.
#include "game/core/attrib/Instance.h"
#include "game/core/math/AdaptivePIDController.h"
#include "game/core/math/Average.h"
#include "game/core/math/ErrorHistory.h"
#include "game/core/math/bVector.h"
#include "game/vehicle/EngineTuning.h"
#include "game/vehicle/Throttle.h"

#include <cstdint>
#include <memory>

// Reads a response record of the steering response class: its value at x.
using SteeringLookup = Physics::Core::ResponseLookup;

// What the chassis hands its steering model every tick (defaults as the chassis makes it).
struct SteeringInput {
    int32_t controlType = 0;   // 0 digital, 1 linear, 2 wheel, 3 analogue stick; 2 while assistBlend > 0
    int32_t gear = 0;          // 0 reverse, 1 neutral, 2 first ...
    float speed = 0.0f;        // m/s
    float dt = 0.02f;
    float steer = 0.0f;        // -1..1
    float gas = 0.0f;          // 0..1
    float brake = 0.0f;        // not read by the models
    float handbrake = 0.0f;
    float chassisCounter = 0.0f; // wheels loaded in the last suspension step (not read)
    float slipAngle = 0.0f;    // body slip angle, turns
    float angularZ = 0.0f;     // not read by the models
    float frontForceLeft = 0.0f, frontForceRight = 0.0f; // lateral tyre forces of wheels 0 and 1
    float assistBlend = 0.0f;  // 0..1 blend toward assistAngle × steer (the ground-hold level)
    float assistAngle = 60.0f;
    float rateScale = 1.0f;    // multiplies the racing rate
    float lockLimit = 45.0f;   // upper limit of the racing lock, degrees
    float rearAngleLeft = 0.0f, rearAngleRight = 0.0f;   // tyre slip angles, degrees
    float frontAngleLeft = 0.0f, frontAngleRight = 0.0f; // tyre slip angles, degrees
    bVector3 localVelocity{0, 0, 0}; // body frame: x right, y up, z forward
    bVector3 velocity{0, 0, 0};      // world
    float nudge = 0.0f;        // ±0.3 for 0.2 s after a front-wheel touchdown in drag racing
    // The vehicle's control settings 3, 7 and 8, as the integers they are. Setting 3 sets the
    // strength of the drift assist (0 none, 10 or more half the angle).
    int32_t driftBlendInput = 0, chassisValue2 = 0, chassisValue3 = 0;
    bVector3 forward{0, 0, 1}; // the body's world forward vector
    bVector3 position{0, 0, 0}; // the vehicle's world position (read by the drift target)
};

// What a model reports to the chassis: the counter-steer flag, the angle and the lock in turns,
// and a constant.
struct SteeringOutput {
    bool counterSteering = false;
    float output = 0.0f; // turns
    float lock = 0.0f;   // turns
    float constant = 0.12500010430812836f;
};

// The car_tuning figures the models read (curves over mph).
struct SteeringTuning {
    TuningCurve steerLock;   // lock factor
    TuningCurve steerSpeed;  // digital steering speed
    TuningCurve steerRate;   // rate factor
    TuningCurve selfCentre;
    TuningCurve counterLow, counterMid, counterHigh; // counter-steer factors
    TuningCurve counterSpeed; // counter-steer addition at no throttle
    TuningCurve rearToeAngle; // degrees
    float counterBase = 0.0f; // minimum lock while counter-steering, degrees
    float counterHold = 0.0f; // seconds the counter-steer state is remembered
    float reverseSteerRate = 0.0f; // rate scale in reverse at full lock (read by the chassis)
};
void ReadSteeringTuning(const Attrib::Instance& record, SteeringTuning* out);

// One entry of the road ahead as the road navigator keeps it: two horizontal side points (x, z)
// and a centre point.
struct SteeringRoadEntry {
    float side[2][2] = {{0, 0}, {0, 0}};
    bVector3 centre{0, 0, 0};
};

// The road path the drift model follows: element j is the entry j places ahead of the
// navigator's current one (0 the current entry). False when the ring holds no such element.
class ISteeringRoad {
public:
    virtual ~ISteeringRoad() = default;
    virtual bool GetEntry(int j, SteeringRoadEntry* out) const = 0;
};

// A barrier impact as the chassis reports it to its model.
struct SteeringImpact {
    float velocityChange = 0.0f; // side A's velocity change, m/s
    bool immovable = false;      // side A cannot move
    bVector3 normal{0, 0, 0};
    bVector3 closingVelocity{0, 0, 0};
    bVector3 sideVelocity{0, 0, 0}; // side A's velocity
    bVector3 contactPoint{0, 0, 0};
};
// The body the impact deflections are measured on.
struct SteeringBody {
    bVector3 forward{0, 0, 1}, right{1, 0, 0}, position{0, 0, 0};
    float halfLength = 0.0f;   // half extent along the car's length
    float vehicleSpeed = 0.0f; // signed; below 0 reversing
};

// The impact table: the lock factor over the kick's progress (0.05 at its start, a third at its
// end), piecewise linear and clamped at both ends.
float SteeringImpactFactor(float x);

class SteeringHuman {
public:
    enum Kind : int32_t { kNone = 0, kRacing = 1, kDrift = 3, kDrag = 5, kSpeedChallenge = 7 };

    // Response records of the steering response class (collection keys).
    static constexpr uint32_t kInputResponse = 0x0986B59Fu;       // digital input, racing and drag
    static constexpr uint32_t kSpeedChallengeResponse = 0xBBDAC07Bu;
    static constexpr uint32_t kInputChangeResponse = 0xFDA2CB68u;
    static constexpr uint32_t kRateResponse = 0x9E236477u;
    static constexpr uint32_t kDigitalResponse = 0x2C62FDCFu;     // digital input, drift
    static constexpr uint32_t kWheelResponse = 0x29FEDE88u;       // wheel and stick input shape

    // `lookup` reads the response records (the attribute sample curves by default).
    explicit SteeringHuman(SteeringLookup lookup = nullptr);
    virtual ~SteeringHuman() = default;
    SteeringHuman(const SteeringHuman&) = delete;
    SteeringHuman& operator=(const SteeringHuman&) = delete;

    virtual int32_t GetDriftAssistState() const { return 0; }
    virtual void Update(const SteeringInput& input, float dt) { (void)input, (void)dt; }
    virtual void Reset();
    virtual void GetOutput(SteeringOutput* out) const;
    // Degrees per second the angle may move this tick.
    virtual float GetSteerRate(const SteeringInput& input) { (void)input; return 0.0f; }
    // The lock in degrees.
    virtual float GetLock(const SteeringInput& input) { (void)input; return 0.0f; }

    // What the chassis hands the model: whether impacts steer (the collision gate), the tuning
    // (without it the model does nothing) and the road path (the drift model's).
    void SetCollisionGate(bool enabled) { collisionGate = enabled; }
    void SetTuning(const SteeringTuning* t) { tuning = t; }
    void SetRoadPath(const ISteeringRoad* road) { roadPath = road; }
    // The analogue response curve (input -> fraction of the angle), x rising from 0 to 1. The
    // linear curve takes the same points; its inverse exists when the values rise strictly.
    // The model starts with the wheel response record sampled at eleven inputs 0, 0.1 ... 1, or
    // the straight line through (0, 0) and (1, 1) when the record gives nothing.
    bool SetResponseCurve(const float* xs, const float* ys, int count);

    // A barrier impact: kick and the deflections the chassis's impact yaw help reads.
    void OnImpact(const SteeringImpact& impact, const SteeringBody& body);

    int32_t GetKind() const { return kind; }
    float GetAngle() const { return angle; }
    float GetLockDegrees() const { return lock; }
    float GetMaxLock() const { return maxLock; }
    void SetMaxLock(float degrees) { maxLock = degrees; }
    float GetKick() const { return kick; }
    float GetFrontHitSteer() const { return frontHitSteer; }
    float GetRearHitSteer() const { return rearHitSteer; }
    float GetOutputTurns() const { return output; }
    bool IsCounterSteering() const { return counterSteering; }
    float GetSlideHold() const { return slideHold; }
    int32_t GetSlideLeft() const { return slideLeft; }
    bool HasCollided() const { return collided; }

protected:
    // The rate and lock of drag, speed challenge and drift (no reverse or kick terms in the rate).
    float PlainSteerRate(const SteeringInput& input);
    // The lock of drag and speed challenge (drift passes its own thresholds).
    float DragLock(const SteeringInput& input, bool drift);
    // Counter-steer factor B for a slide measure: `mid` blended toward `high` above hi0, from
    // `low` toward `mid` below lo1.
    float CounterFactor(float slide, float mph, float lo0, float lo1, float hi0, float hi1) const;
    float Response(float x, uint32_t key) const { return lookup(x, key); }
    float Mph(const SteeringInput& input) const;
    void BeginUpdate(float dt);
    void EndUpdate(float dt);
    // The racing-style update shared by racing, drag and speed challenge.
    void CurveUpdate(const SteeringInput& input, float dt, bool useAssist, uint32_t digitalKey, bool steerOnlyKey);

    float angle = 0.0f;
    float maxLock = 45.0f;
    float lock = 45.0f;
    float lastSteer = 0.0f;
    AverageWindow steerAverage{0.55f, 60.0f / 0.55f};
    AverageWindow rateAverage{0.15f, 60.0f / 0.15f};
    float kick = 0.0f;
    float frontHitSteer = 0.0f, rearHitSteer = 0.0f;
    float output = 0.0f;
    bool collisionGate = false;
    const SteeringTuning* tuning = nullptr;
    const ISteeringRoad* roadPath = nullptr;
    int32_t kind = kNone;
    bool counterSteering = false;
    int32_t slideFlips = 0;
    float slideHold = 0.0f;
    int32_t slideLeft = 0;
    TuningCurve responseCurve, linearCurve, inverseCurve;
    bool collided = false;
    float clock = 0.0f; // simulation time seen by the model (its ticks summed)
    SteeringLookup lookup;
};

class SteeringRacing : public SteeringHuman {
public:
    explicit SteeringRacing(SteeringLookup lookup = nullptr);
    void Reset() override;
    void Update(const SteeringInput& input, float dt) override;
    float GetSteerRate(const SteeringInput& input) override;
    float GetLock(const SteeringInput& input) override;
};

class SteeringDrag : public SteeringHuman {
public:
    explicit SteeringDrag(SteeringLookup lookup = nullptr);
    void Reset() override;
    void Update(const SteeringInput& input, float dt) override;
    float GetSteerRate(const SteeringInput& input) override { return PlainSteerRate(input); }
    float GetLock(const SteeringInput& input) override { return DragLock(input, false); }
};

class SteeringSpeedChallenge : public SteeringHuman {
public:
    explicit SteeringSpeedChallenge(SteeringLookup lookup = nullptr);
    void Reset() override;
    void Update(const SteeringInput& input, float dt) override;
    float GetSteerRate(const SteeringInput& input) override { return PlainSteerRate(input); }
    float GetLock(const SteeringInput& input) override { return DragLock(input, false); }
};

// The drift model: a lock that opens up to 75 degrees for a slide, and on digital controls an
// assist that blends the driver's angle with a road-following counter-steer angle.
class SteeringDrift : public SteeringHuman {
public:
    // Assist states.
    enum AssistState : int32_t { kGrip = 0, kEntry = 1, kRecovering = 2, kDrifting = 3 };

    explicit SteeringDrift(SteeringLookup lookup = nullptr);
    int32_t GetDriftAssistState() const override { return assistState; }
    void Reset() override;
    void Update(const SteeringInput& input, float dt) override;
    float GetSteerRate(const SteeringInput& input) override { return PlainSteerRate(input); }
    float GetLock(const SteeringInput& input) override { return DragLock(input, true); }

    // Signed radius (m) of the road bend through the centres 3, 6 and 9 entries ahead; 0 when
    // straight or unknown.
    float GetPathCurveRadius() const;
    // How far the travel direction strays from the road's direction two entries ahead (signed);
    // `direction` receives that road direction.
    float GetHeadingError(const SteeringInput& input, bVector3* direction) const;
    // The counter-steer angle (degrees) that the assist blends with the driver's angle.
    float GetDriftTarget(const SteeringInput& input);
    // The assist applied to the driver's angle x (degrees).
    float DriftAssist(const SteeringInput& input, float x);

    float GetCorrectionLimit() const { return correctionLimit; }
    float GetEntrySlip() const { return entrySlip; }
    const ErrorHistory& GetDriftIntegrator() const { return driftIntegrator; }
    const AdaptivePIDControllerSimple& GetDriftController() const { return driftController; }

private:
    float correctionLimit = 30.0f;
    // The drift target's error integrator: rings of five tick lengths, integral pieces and rates,
    // integral scale 30. Its samples carry across ticks and resets.
    ErrorHistory driftIntegrator{5, 5, 30.0f};
    // The drift assist's controller: built as mode 0 with a 0.1 s period and rings of 5, then
    // set to gain limits [-2, 2], [-1, 1], [-1, 1], thresholds 0.01, learning rates 5e-6 and
    // gains 1, 0.5, 0.5. The drift target reads the integrator above with those same weights;
    // the controller itself does not adapt during the drift update.
    AdaptivePIDControllerSimple driftController{0, 0.1f, 5, 5};
    int32_t assistState = kGrip;
    float entrySlip = 30.0f;
    float assistValue = 0.0f;
    float recoveryTimer = 0.0f;
};

// The model a physics mode asks for: 0 racing, 1 drag, 2 drift, 3 speed challenge. Replaces
// `model` (null or of another kind) and returns true when it made a new one; other modes keep it.
bool EnsureSteeringModel(std::unique_ptr<SteeringHuman>* model, int physicsMode, SteeringLookup lookup = nullptr);

// The front wheels' angles (radians) for a steering angle a (radians), wheelbase b, track c and
// toe t: the wheel inside the turn takes the full angle, the outer one the Ackermann angle, and a
// positive toe turns both inward.
struct FrontWheelAngles {
    float left = 0.0f, right = 0.0f;
};
FrontWheelAngles SteerFrontWheels(float a, float wheelbase, float track, float toe);

// The chassis's limits on the input record for the driver's state: with the no-brakes modifier a
// tenth of the rate and a 10 degree lock; in reverse with the wheel held past 0.95 the first
// 0.35 s get the tuning's reverse rate and a 10 degree lock, later five times the rate. Advances
// `reverseLockTime` (cleared outside reverse).
void ApplySteeringLimits(SteeringInput* input, bool noBrakes, float reverseSteerRate, float* reverseLockTime);

// The lock (degrees) without a human driver in control: 45 in drag racing, else 45 × the
// digital steering speed at the speed.
float FallbackSteeringLock(int physicsMode, const SteeringTuning& tuning, float speedMph);

// The chassis's steering step, run once per tick before the wheel probes: it keeps the steering
// model that fits the physics mode, fills its input record from what the chassis hands over and
// runs it while the human driver is in control (a speed-dependent fixed lock otherwise), then
// splits the angle between the front wheels with the toe.
struct SteeringStepInput {
    bool humanControl = false;   // the human AI is present and reports control
    int physicsMode = 0;
    float frontDriveShare = 0.0f; // torque_split
    bool frontTouchdown = false; // a front wheel came down in the last suspension step
    float frontLoadLeft = 0.0f, frontLoadRight = 0.0f;
    int32_t reportedControlType = -1; // the player's device's controller kind; -1 none reported
    bool noBrakes = false;       // the player's no-brakes modifier
    bool driftState = false;     // the chassis's drift state: no front toe
    float frontToe = 0.0f;       // front_toe_angle at the speed, rad
    float wheelbase = 0.0f, track = 0.0f; // m
    // The chassis's part of the record: gear, speed, steer, gas, brake, handbrake, slip angle,
    // velocities, tyre forces and slip angles, ground-hold level (assistBlend), control settings,
    // forward vector and position. controlType, nudge, rateScale and lockLimit are the step's.
    SteeringInput record;
};

struct SteeringStepOutput {
    float turns = 0.0f;         // the steering angle
    FrontWheelAngles wheels;    // radians
};

class SteeringStep {
public:
    explicit SteeringStep(SteeringLookup lookup = nullptr);

    // What every model the step makes is handed.
    void SetTuning(const SteeringTuning* t);
    void SetRoadPath(const ISteeringRoad* road);
    void SetCollisionGate(bool enabled);

    SteeringStepOutput Run(const SteeringStepInput& in, float dt);
    // The chassis's reset: the nudge and reverse timers cleared and the model reset.
    void Reset();

    SteeringHuman* GetModel() const { return model.get(); }
    float GetNudgeTimer() const { return nudgeTimer; }
    float GetReverseLockTime() const { return reverseLockTime; }

private:
    void Hand(SteeringHuman* m) const;

    std::unique_ptr<SteeringHuman> model;
    SteeringLookup lookup;
    const SteeringTuning* tuning = nullptr;
    const ISteeringRoad* road = nullptr;
    bool gate = false;
    float nudgeTimer = 0.0f;
    int32_t controlType = 0;
    float reverseLockTime = 0.0f;
};
