/*
 * Turns a wheel's slip, load, heat and speed into the numbers that choose and scale its tyre
 * effects. Nothing is kept between calls: the caller carries the heat from one StepHeat to the
 * next, and EffectValues hands it on unchanged as the smoke value. SkidPoint is the one function
 * that can refuse, and it then leaves its output untouched.
 */
#include "game/render/cars/CarTyreEffects.h"

#include "game/core/math/bMath.h"
#include "game/render/cars/CarWheels.h"

#include <algorithm>
#include <cmath>

int CarTyreEffects::ChooseMode(int surfaceMode, bool cinematicOverride, bool punctured, bool rain)
{
    int mode = surfaceMode == 1 ? 4 : surfaceMode == 2 ? 3 : 0;
    if (cinematicOverride && mode == 3)
        mode = 0;
    if (punctured)
        mode = 2;
    else if (rain)
        mode = 1;
    return mode;
}

float CarTyreEffects::SkidIntensity(float longitudinal, float lateral, float load, float total,
                                    const CarTyreSlipThresholds& t)
{
    const bool braking = longitudinal < 0.0f;
    const float side = bRamp(std::fabs(lateral), t.lateralLow, t.lateralHigh);
    // The share also sets the power below: a share of 0.5 gives power 1, and a share of 1 gives
    // power 0, so such a wheel marks fully however small its sideways part is.
    const float share = bRamp(load, 0.05f * total, 0.5f * total);
    const float forward = braking ? bRamp(std::fabs(longitudinal), t.brakingLow, t.brakingHigh) * share
                                  : bRamp(std::fabs(longitudinal), t.forwardLow, t.forwardHigh);
    // The sideways part is raised to (1 - share) x 2; a wheel that does not slip sideways gives
    // nothing there (the power would make 0 into 1 for a wheel carrying half the car or more).
    const float sideways = side > 0.0f ? std::pow(side, (1.0f - share) * 2.0f) * share : 0.0f;
    return std::max(sideways, forward);
}

float CarTyreEffects::StepHeat(float heat, float r, float dt, float maxHeat)
{
    // Positive slip starts to heat above 0.8, negative slip already beyond 0.15. With the ramp at
    // 1, a step of 0.1 s adds 0.7; with it at 0, the same step takes off 0.5.
    const float s = r > 0.0f ? bRamp(std::fabs(r), 0.8f, 5.0f) : bRamp(std::fabs(r), 0.15f, 1.0f);
    heat += s > 0.0f ? 7.0f * s * dt : -5.0f * dt;
    return std::clamp(heat, 0.0f, maxHeat);
}

CarTyreEffectValues CarTyreEffects::EffectValues(float dust, float excess, float slideAttribute, float lateral,
                                                 float heat, float travelSpeed)
{
    CarTyreEffectValues v;
    v.slip = dust * excess;
    v.slide = slideAttribute * lateral * bRamp(std::fabs(lateral), 0.1f, 20.0f);
    v.smoke = heat;
    v.speed = std::fabs(travelSpeed);
    return v;
}

float CarTyreEffects::Ramped(float value, float low, float high, bool useRamp)
{
    return useRamp ? bRamp(std::fabs(value), low, high) : value;
}

float CarTyreEffects::SlideEffectValue(float slide, float carSpeed) { return CarWheels::SlideValue(slide, carSpeed); }

bool CarTyreEffects::SkidPoint(const bVector3& v, const bMatrix4& m, float a, float w,
                               float (*ground)(float x, float y, void* context), void* context, CarSkidPoint* out)
{
    // Written as negated comparisons so that a NaN intensity or width is refused too.
    if (!(a > 0.1f) || !(w > 0.0f))
        return false;
    bVector3 side{-v.y, v.x, 0.0f};
    const float length = std::sqrt(side.x * side.x + side.y * side.y);
    if (!(length > 0.0f))
        return false;
    side = side * (1.0f / length);
    const float e = std::fabs(m.v1.x * side.x + m.v1.y * side.y + m.v1.z * side.z);
    // The width shrinks as the wheel's sideways axis turns away from the mark's, but not below
    // half: w = 0.2 gives h = 0.1 at e = 1 and 0.05 at e = 0.3.
    const float h = std::max(e, 0.5f) * w * 0.5f;
    side = side * h;
    const bVector3 contact{m.v3.x, m.v3.y, m.v3.z};
    auto height = [&](float x, float y) { return ground != nullptr ? ground(x, y, context) : contact.z; };
    const float plus = height(contact.x + side.x, contact.y + side.y);
    const float minus = height(contact.x - side.x, contact.y - side.y);
    out->point = bVector3{contact.x, contact.y, (plus + minus) * 0.5f};
    bVector3 s{side.x, side.y, (plus - minus) * 0.5f};
    const float sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // Tilting the side to the slope lengthened it, so it is scaled back to h and the mark keeps
    // its width.
    out->side = sl > 0.0f ? s * (h / sl) : s;
    out->strength = std::max(e * a, 0.1f);
    return true;
}
