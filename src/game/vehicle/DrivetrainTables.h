#pragma once
// What the vehicle AI knows of a car's drivetrain without running its engine: the top speed and a
// table of the acceleration the car can reach at evenly spaced speeds up to it, and the
// aerodynamic downforce, all from the car_tuning record the engine reads.
#include "game/core/attrib/Instance.h"
#include "game/vehicle/EngineTuning.h"

struct DrivetrainTuning {
    EngineTuning engine;
    float mass = 0.0f;            // kg
    float dragCoefficient = 0.0f; // drag force per (m/s)²
    TuningCurve downforce;        // downforce coefficient over mph
};
void ReadDrivetrainTuning(const Attrib::Instance& record, DrivetrainTuning* out);

// The mean full-throttle torque (ft·lb, with the induction's gain and a bonus of up to double
// below the peak-torque rpm) over the torque curve's samples below the red line; with fromPeak
// only the samples from the peak-torque rpm on count. 0 without a torque peak or samples.
float GetMeanTorque(const EngineTuning& tuning, bool fromPeak);

// Fills `count` accelerations (m/s²) at speeds j × topSpeed / (count - 1) and the top speed (m/s):
// in each forward gear the speed at the red line and the acceleration there, the table ending
// where the acceleration reaches 0. False (nothing usable) without torque, wheels, forward gears
// or at least two entries.
bool ComputeAccelerationTable(const DrivetrainTuning& tuning, float* topSpeed, float* values, int count);

// speed² × the downforce coefficient at |speed| in mph.
float GetDownforce(const DrivetrainTuning& tuning, float speed);
