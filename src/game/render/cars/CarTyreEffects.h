#pragma once
// The rules that drive a tyre's effects from its slip: which row of a surface's effect tables
// applies (rain, a deflated tyre, the surface mode), how strongly the tyre marks the road, the heat
// that makes it smoke, the four effect values (dust from slip, slide, smoke, speed) with their
// ramps, and where a skid mark's next point and side go on a sloping road.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// A surface's slip thresholds (low and high of each).
struct CarTyreSlipThresholds {
    float forwardLow = 0.0f, forwardHigh = 0.0f;
    float brakingLow = 0.0f, brakingHigh = 0.0f;
    float lateralLow = 0.0f, lateralHigh = 0.0f;
};

// The four effect values of a wheel.
struct CarTyreEffectValues {
    float slip = 0.0f, slide = 0.0f, smoke = 0.0f, speed = 0.0f;
};

// The next point of a skid mark: its centre and its half-width side vector.
struct CarSkidPoint {
    bVector3 point{}, side{};
    float strength = 0.0f;
};

namespace CarTyreEffects {

constexpr float kDefaultMaxHeat = 10.0f;

// The table row a tyre uses: surface mode 1 gives 4, 2 gives 3 (0 under the cinematic override),
// otherwise 0; then a deflated tyre gives 2, else rain gives 1.
int ChooseMode(int surfaceMode, bool cinematicOverride, bool punctured, bool rain);

// How strongly the tyre marks the road (0..1): the larger of the sideways part (weighted by the
// wheel's share of the car's load) and the forward or braking part.
float SkidIntensity(float longitudinalSlip, float lateralSlip, float wheelLoad, float totalLoad,
                    const CarTyreSlipThresholds& t);

// One frame of the tyre's heat: it rises with wheelspin or lock-up and cools by 5 a second.
float StepHeat(float heat, float longitudinalSlip, float dt, float maxHeat);

// The effect values of a touching tyre.
CarTyreEffectValues EffectValues(float dustAttribute, float slipExcess, float slideAttribute, float lateralSlip,
                                 float heat, float travelSpeed);

// An effect value through its ramp (|value| between low and high; 0 for an empty ramp).
float Ramped(float value, float low, float high, bool useRamp);

// The slide effect's value: none above 22.351364 m/s.
float SlideEffectValue(float slide, float carSpeed);

// The skid point of a wheel at matrix M (translation: the contact) travelling along v, with
// intensity a and width w; the ground heights on either side of the contact come from `ground`.
// False when no mark is laid (a <= 0.1 or w <= 0).
bool SkidPoint(const bVector3& v, const bMatrix4& m, float a, float w, float (*ground)(float x, float y, void* context),
               void* context, CarSkidPoint* out);

} // namespace CarTyreEffects
