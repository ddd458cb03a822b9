#pragma once
// The controls of the vehicle AI's movers: each turns what the actions asked for (drive-request
// bits, desired speed, drive-to point) into the driver inputs of the vehicle AI's own IInput and
// into gear changes, once per simulation tick.
//
// The simple set steers by geometry and drives the pedals bang-bang; the PID set steers and holds
// the speed with adaptive PID controllers whose gains tune themselves toward a reference rate of
// error decay. The reverse control of both sets decides whether reversing is wanted and shifts;
// the steering controls mark a target behind the car, which the throttle controls answer with a
// hand-brake turn.
#include "game/ai/AIFramework.h"
#include "game/ai/AIMover.h"
#include "game/core/math/AdaptivePIDController.h"
#include "game/core/math/ErrorHistory.h"
#include "game/core/math/PointTable.h"

#include <cstdint>

namespace AIControlTables {

// Angle error (degrees) -> the wanted rate of change of the error (degrees per second).
const PointTable& SteeringReference();
// Speed error (m/s) -> the wanted rate of change of the speed error (m/s^2).
const PointTable& ThrottleReference();
// The PID steering's gains below kLowSpeed, by the ground-plane speed (m/s): ten samples over
// 0..160 m/s.
const UniformTable& LowSpeedSteeringP();
const UniformTable& LowSpeedSteeringI();
const UniformTable& LowSpeedSteeringD();
constexpr float kLowSpeed = 10.0f;

} // namespace AIControlTables

// The steering gain of the vehicle AI: 0 without a chassis or while rolling backward; otherwise
// (|2 x slip angle|^exponent + 1) / t, with the slip angle in turns, the AI's steering exponent
// and t the front tyres' grip at the current speed (left out when not above 0). The gain grows
// with the slip angle.
float AIControlSteeringGain(const AIComCache& cache);
// The front wheels' largest steering angle in radians (45 degrees without a chassis).
float AIControlMaxSteeringAngle(const AIComCache& cache);

// Never runs; does nothing.
class AIControlNone : public AIControl {
public:
    explicit AIControlNone(AIComCache& cache) : AIControl(cache) {}
    void GetName(uint32_t* key) const override;
};

// Decides whether reversing is wanted (in reverse gear, or slower than 15 m/s) and shifts: into
// reverse when the target lies more than 135 degrees off the heading, back to first once it is
// ahead. Runs on the reverse request while the vehicle AI is not reversing on a timer.
class AIControlReverse : public AIControl {
public:
    static constexpr float kWantedBelow = 15.0f;  // m/s
    static constexpr float kBehindCosine = -0.707f;
    explicit AIControlReverse(AIComCache& cache) : AIControl(cache) {}
    void GetName(uint32_t* key) const override;
    void Update(float dt) override;
    bool CanRun() const override;
};

// Steers the wheel by the angle to the drive-to point over the largest steering angle, scaled by
// the steering gain; full lock toward a target more than about 101.5 degrees off the heading
// (marking it behind); mirrored in reverse gear.
class AIControlSteering : public AIControl {
public:
    static constexpr float kBehindCosine = -0.2f;
    explicit AIControlSteering(AIComCache& cache) : AIControl(cache) {}
    void GetName(uint32_t* key) const override;
    void Update(float dt) override;
    bool CanRun() const override;
};

// Full gas below the desired speed, full brake far above it (or for a desired speed below 5 m/s),
// coasting in between; a hand-brake turn toward a target behind. Traffic cars also keep their gear
// (neutral while damaged, with no pedal at all).
class AIControlThrottle : public AIControl {
public:
    static constexpr float kStopBelow = 0.5f;    // desired speeds below this brake fully
    static constexpr float kCoastBand = 2.5f;    // m/s above the desired speed before braking
    static constexpr float kCoastFrom = 5.0f;    // desired speeds below this never coast
    explicit AIControlThrottle(AIComCache& cache) : AIControl(cache) {}
    void GetName(uint32_t* key) const override;
    void Update(float dt) override;
    bool CanRun() const override;
};

// Steers by an adaptive PID controller on a blend of the heading error and the course error (the
// direction of travel's), the larger dominating; below 10 m/s the gains come from the low-speed
// tables.
class AIControlPidSteering : public AIControl {
public:
    static constexpr float kAdaptationPeriod = 0.1f;
    static constexpr float kIntegralLimit = 0.5f;
    static constexpr float kDerivativeLimit = 10.0f;
    static constexpr float kDegreesPerRadian = 57.2958f;
    explicit AIControlPidSteering(AIComCache& cache);
    void GetName(uint32_t* key) const override;
    void Update(float dt) override;
    bool CanRun() const override;

    const ErrorHistory& GetHeadingHistory() const { return fHeading; }
    const ErrorHistory& GetCourseHistory() const { return fCourse; }
    const AdaptivePIDControllerComplicated& GetController() const { return fController; }

private:
    ErrorHistory fHeading{5, 5, 30.0f};
    ErrorHistory fCourse{5, 5, 30.0f};
    AdaptivePIDControllerComplicated fController{0, kAdaptationPeriod};
};

// Holds the desired speed with a pedal (-1 full brake .. 1 full gas) that integrates an adaptive
// PID controller's output; below 10 m/s the gains are (-1, 0, 0), so the pedal moves by the speed
// shortfall each tick. Registered as "AIControlPidThrottle"; its own name is
// "AIControlThrottlePid".
class AIControlPidThrottle : public AIControl {
public:
    static constexpr float kAdaptationPeriod = 0.1f;
    static constexpr float kHeldPedal = 0.8f;
    static constexpr float kSetPointJump = 1.0f; // m/s: a larger change records no derivative
    explicit AIControlPidThrottle(AIComCache& cache);
    void GetName(uint32_t* key) const override;
    void Reset() override { fPedal = 0.0f; }
    void Update(float dt) override;
    bool CanRun() const override;

    float GetPedal() const { return fPedal; }
    float GetPreviousDesiredSpeed() const { return fPreviousDesiredSpeed; }
    const ErrorHistory& GetSpeedHistory() const { return fSpeedError; }
    const AdaptivePIDControllerSimple& GetController() const { return fController; }

private:
    float fPedal = 0.0f;
    float fPreviousDesiredSpeed = 0.0f;
    ErrorHistory fSpeedError{4, 4, 30.0f};
    AdaptivePIDControllerSimple fController{0, kAdaptationPeriod, 4, 4};
};
