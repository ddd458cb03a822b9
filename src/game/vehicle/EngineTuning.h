#pragma once
// The engine's and gearbox's view of the vehicle's car_tuning record: every figure they read, by
// attribute name, in the record's units (rpm, ft·lb, mph, inches, mm).
//
// A curve attribute is stored as a `Curve` value (ranges and normalised spline samples), as an
// `AxlePairCurve` (a front and a rear curve), or, in older records, as an array of floats holding
// its points as x, y pairs in rising x. Every form is read into the same cubic spline (up to
// TuningCurve::kMaxPoints samples; a longer curve is resampled). Array attributes keep up to their
// table's capacity of entries; entries beyond the stored count read 0.
#include "game/core/attrib/Instance.h"

#include <cstdint>
#include <initializer_list>

class Curve;

// A cubic-spline curve of the tuning record, held by value.
class TuningCurve {
public:
    static constexpr int kMaxPoints = 16;

    // False (the curve stays empty, every value 0) for fewer than one point, more than kMaxPoints
    // or x positions that fall.
    bool Set(const float* xs, const float* ys, int count);
    // The same from the points laid out x0, y0, x1, y1, ... as a record's array holds them.
    bool SetPairs(const float* xy, int count);
    // The same spline as a `Curve` value (its ranges and samples); false, leaving the curve
    // empty, for a curve without samples or with non-finite ones.
    bool SetFromCurve(const Curve& curve);
    void Clear()
    {
        mCount = 0;
        mSetCount = 0;
    }
    bool IsEmpty() const { return mCount == 0; }
    int GetNumPoints() const { return mCount; }
    // The value at x; outside the x range the end values hold.
    float GetValue(float x) const;
    // x clamped to the x range, the value to the y range.
    float GetValueClamped(float x) const;
    float FirstX() const { return mCount ? mXMin : 0.0f; }
    float LastX() const { return mCount ? mXMax : 0.0f; }

private:
    int mCount = 0;
    float mXMin = 0, mXMax = 0, mYMin = 0, mYMax = 0;
    float mX[kMaxPoints] = {}, mY[kMaxPoints] = {}, mY2[kMaxPoints] = {};
    // The points of the last Set that built the spline held now (count 0: none). The record is
    // read every tick and mostly holds the same points: the same bits give the same spline, so
    // building it again is skipped.
    int mSetCount = 0;
    float mSetXY[2 * kMaxPoints] = {}; // x0, y0, x1, y1, ...

    bool HoldsPoints(const float* xy, int count) const;
    bool Build(const float* xs, const float* ys, int count);
};

// A float array attribute kept up to a fixed capacity.
template <int Capacity>
struct TuningArray {
    static constexpr int kCapacity = Capacity;
    int count = 0;
    float values[Capacity] = {};
    // Entry i, 0 at or beyond the count (and for negative i).
    float operator[](int i) const { return i >= 0 && i < count ? values[i] : 0.0f; }
    void Assign(std::initializer_list<float> list)
    {
        count = 0;
        for (float v : list)
            if (count < Capacity)
                values[count++] = v;
    }
};

struct EngineTuning {
    // Gear ratios per gear index (reverse, neutral, first ...), at most 12.
    static constexpr int kMaxGearRatios = 12;

    TuningCurve torque;             // ft·lb over rpm
    TuningCurve upshiftThrottle, upshiftClutch, downshiftThrottle, downshiftClutch;
    TuningCurve launchTorque, launchTime; // over mph
    TuningArray<2> speedLimiter, reverseSpeedLimiter; // mph
    TuningArray<kMaxGearRatios> gearRatio;
    TuningArray<kMaxGearRatios> gearEfficiency;
    TuningArray<16> engineBraking;
    float torqueSplit = 0.0f;       // front share
    float redLine = 0.0f, maxRpm = 0.0f, idleRpm = 0.0f;
    float finalDrive = 0.0f;
    float flywheelMass = 0.0f, neutralInertia = 0.0f;
    float clutchSlip = 0.0f;
    float neutralEngineBraking = 0.0f;
    float overRevTorque = 0.0f, reverseTorque = 0.0f;
    float powerBoostTime = 0.0f, powerBoostTorque = 0.0f;
    float shiftRpmScale = 0.0f;
    float upshiftThresholdFirst = 0.0f, upshiftThreshold = 0.0f;
    float inductionBoostLow = 0.0f, inductionBoostHigh = 0.0f;
    float nosTorque = 0.0f, nosCapacity = 0.0f;
    float engineParam = 0.0f;
    float engineBrakingSpeedFactor = 0.0f;
    // Tyre size per axle (0 front, 1 rear): width mm, aspect ratio %, rim diameter in.
    TuningArray<2> tireWidth, tireAspectRatio, rimSize;
};

// Attribute names of the record.
namespace EngineTuningKeys {
uint32_t Torque();
uint32_t GearRatio();
uint32_t RedLine();
} // namespace EngineTuningKeys

// Reads every field from the instance (fields it lacks read 0 and empty curves).
void ReadEngineTuning(const Attrib::Instance& record, EngineTuning* out);

// ReadEngineTuning for a record read again and again (the engine reads it every tick, so that an
// upgrade that modifies or rebinds the record takes effect on the next one). The node each key
// lands on is kept while the record stays bound to the same collection and nothing in the
// database moved a node (Attrib::LayoutEpoch); the values are read through the nodes every time,
// so a value written in place is seen at once. The fields read are those of ReadEngineTuning.
class EngineTuningReader {
public:
    static constexpr uint32_t kKeyCount = 37;
    struct Slot {
        const Attrib::Collection* in = nullptr;
        const Attrib::Node* node = nullptr;
        // The node holds a curve value (a node's type stays while the layout epoch does).
        bool curve = false;
    };

    void Read(const Attrib::Instance& record, EngineTuning* out);

private:
    bool mResolved = false;
    const Attrib::Collection* mCollection = nullptr;
    uint64_t mEpoch = 0;
    Slot mSlots[kKeyCount];
};

// One car_tuning value by attribute name: the curve stored as x, y pairs (empty when missing
// or not a valid curve), and element index of a float attribute (0 when missing).
TuningCurve ReadTuningCurve(const Attrib::Instance& record, const char* name);
// A front/rear value: `out[0]` the front axle's curve, `out[1]` the rear's. An `AxlePairCurve`
// gives both; an array of two `Curve` values gives element 0 to the front and 1 to the rear; a
// single curve (any form) serves both axles.
void ReadTuningCurvePair(const Attrib::Instance& record, const char* name, TuningCurve out[2]);
float ReadTuningFloat(const Attrib::Instance& record, const char* name, uint32_t index = 0);

namespace Physics::Info {
// The tyre's outer diameter in metres: width × 0.001 × aspect × 0.01 × 2 + rim × 0.0254.
float WheelDiameter(const EngineTuning& tuning, bool front);
} // namespace Physics::Info
