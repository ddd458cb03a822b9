#pragma once
// The stand-alone performance simulation that rates a car: a point mass on one driven wheel
// radius with the engine's torque curve, the gearbox, tyre grip, brakes, downforce and drag. It
// never touches the live chassis. Speeds in m/s unless marked mph.
#include "game/vehicle/EngineTuning.h"
#include "game/vehicle/Gearbox.h"

#include <map>
#include <utility>

namespace Physics::Info {

constexpr float kMphPerMs = 2.23699f;
constexpr float kMsPerMph = 0.44703f;
constexpr float kFtLbToNm = 1.3558f;

// The chassis figures of the car_tuning record the simulation reads beside the engine's.
struct ChassisFigures {
    float downforce0 = 0.0f; // downforce coefficient at speed 0
    float drag = 0.0f;       // drag_coefficient
    float mass = 0.0f;       // kg
    TuningCurve frontGrip, rearGrip;   // friction coefficient over mph
    TuningCurve frontBrake, rearBrake; // ft·lb over mph
    TuningArray<16> yawFactors;        // yaw_control: one factor per 20-mph band
    float yawControlScale = 0.0f;
};

// Reads the chassis figures from a car_tuning record (curves are arrays of x, y pairs; the grip
// and brake curves serve both axles; missing fields read 0).
ChassisFigures ReadChassisFigures(const Attrib::Instance& record);

// Speed checkpoints {time, distance} and distance checkpoints {time, speed mph}, keyed ascending.
using Checkpoints = std::map<float, std::pair<float, float>>;

class PerformanceModel {
public:
    static constexpr int kMaxGears = 12;
    static constexpr int kMaxEngineBraking = 3;
    static constexpr int kMaxYawFactors = 12;

    // False (the car stays unmeasured) for a zero mass, a zero wheel radius, a red line not above
    // idle or a zero yaw_control_scale: the runs would divide by zero.
    bool Build(const EngineTuning& engine, const ChassisFigures& chassis);
    bool Build(const Attrib::Instance& record);
    bool IsBuilt() const { return mBuilt; }
    // Tables longer than the model's slots keep their first entries; true when one was cut.
    bool WasTruncated() const { return mTruncated; }

    int GearForSpeed(float speed) const;
    float EngineBrakingForce(float speed) const;
    float AccelerationRun(float startMph, Checkpoints& speeds, Checkpoints& distances, bool topSpeedMode, bool nitrous) const;
    void BrakingRun(float startMph, Checkpoints& speeds) const;

    // Cornering: lateral grip in g at each key speed (m/s), the highest speed held on a
    // curvature, the longitudinal force left after cornering, one corner segment and a corner.
    void LateralGrip(std::map<float, float>& speeds) const;
    float CorneringSpeed(float curvature) const;
    float NetForce(float speed, float curvature, bool braking) const;
    void SegmentTime(float startSpeed, float startCurvature, float endCurvature, float length, float* time,
                     float* endSpeed, bool braking) const;
    float CompositeRun(float a, float b, float c, float d, float e) const;

    int TopGear() const { return mTopGear; }
    float WheelRadius() const { return mWheelRadius; }
    float SpeedLimit() const { return mSpeedLimit; }
    float UpshiftRpm(int gear) const { return gear >= 0 && gear < kMaxGears ? mUpshift[gear] : 0.0f; }

private:
    float Rpm(float speed, int gear) const;
    float Torque(float rpm) const { return Gearbox::CurveTorque(mEngine, rpm); }
    float Boost(float rpm) const;
    float YawFactor(int band) const;
    float CorneringGrip(float speed) const;
    float BrakeTorque(float mph, float speed) const;
    float Ratio(int gear) const { return gear >= 0 && gear < mGearCount ? mEngine.gearRatio.values[gear] : 0.0f; }

    EngineTuning mEngine;
    ChassisFigures mChassis;
    bool mBuilt = false;
    bool mTruncated = false;
    float mFrontDiameter = 0.0f, mRearDiameter = 0.0f, mWheelRadius = 0.0f;
    float mNitrousDuration = 0.0f, mNitrousFactor = 1.0f;
    int mTopGear = 1;
    float mRedRad = 0.0f, mIdleRad = 0.0f, mSpan = 0.0f;
    float mSpeedLimit = 0.0f, mTopGearSpeed = 0.0f, mShiftTime = 0.0f;
    int mGearCount = 0;
    float mEfficiency[kMaxGears] = {};
    int mEfficiencyCount = 0;
    float mUpshift[kMaxGears] = {}, mDownshift[kMaxGears] = {};
    float mEngineBraking[kMaxEngineBraking] = {};
    int mEngineBrakingCount = 0;
    float mYaw[kMaxYawFactors] = {};
    int mYawCount = 0;
};

// Measurements on a car_tuning record, each with its own model; false when the car cannot be
// measured (the outputs are then 0).
bool TopSpeed(const Attrib::Instance& record, float* mph);
bool TimeAndSpeedAtDistance(const Attrib::Instance& record, float startMph, float distance, float* time, float* mph);
bool TimeAndDistanceToSpeed(const Attrib::Instance& record, float startMph, float speedMph, float* distance, float* time);
float LateralGripAtSpeed(const Attrib::Instance& record, float speed);
bool StoppingTimeAndDistance(const Attrib::Instance& record, float startMph, float* time, float* distance);

} // namespace Physics::Info
