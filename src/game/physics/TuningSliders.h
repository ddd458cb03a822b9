#pragma once
// Tuning sliders: ranges that installed parts unlock (and presets they fix), and the scaling of
// the attributes a slider targets by a factor that follows the slider's position.
#include "game/physics/CarUpgrades.h"
#include "game/core/attrib/CurveTypes.h"

#include <map>
#include <utility>

namespace Physics {
namespace Upgrades {

// A slider by (class key, collection key) of its reference.
using SliderKey = std::pair<uint32_t, uint32_t>;

struct TuningRange {
    float lower = 0.0f;
    float upper = 0.0f;
    float position = 0.0f;
    bool operator==(const TuningRange&) const = default;
};

using TuningMap = std::map<SliderKey, TuningRange>;
using SliderPositionMap = std::map<SliderKey, float>;

constexpr uint32_t kTuningPresetSize = 20;
constexpr uint32_t kSliderUnlockSize = 16;
constexpr uint32_t kTuningDescriptionSize = 16;
constexpr uint32_t kTuningSliderListCollection = 0x4DA22EC7u;

struct TuningKeys {
    static uint32_t Tunings();            // physics_tuning_slider: array of descriptions
    static uint32_t AttributeReference(); // target: class key, attribute key
    static uint32_t IsElement();
    static uint32_t ElementIndex();
    static uint32_t MinPercent();
    static uint32_t MaxPercent();
    static uint32_t CurveTarget();
    static uint32_t CurveMode();
    static uint32_t Sliders(); // tuning_slider_list
    static uint32_t AxlePairType();
    static uint32_t CurveType();
    static uint32_t AxlePairCurveType();
};

void GetTuningMapFromUpgradeParts(const UpgradePartMap& parts, TuningMap& out);
void AccumulatePartTuning(TuningMap& map, uint32_t partPhysicsKey);

// 1 + k x / 100 with k = MaxPercent - 100 for x > 0, else 100 - MinPercent; x clamped to [-1, 1].
float SliderFactor(float position, bool follows, float minPercent, float maxPercent);

Attrib::Instance Tune(const Attrib::Instance& carTuning, const SliderPositionMap& positions);
Attrib::Instance TuneFromTuningMap(const Attrib::Instance& carTuning, const TuningMap& map);

// Multiply element n in place when the attribute is writable.
void ScaleFloat(const Attrib::Attribute& a, uint32_t n, float f);
void ScaleInt32(const Attrib::Attribute& a, uint32_t n, float f);
void ScaleAxlePair(const Attrib::Attribute& a, uint32_t n, float f);
// Sampled y values times f, x samples and both ranges unchanged (so clamped lookups keep the
// untuned range), second derivatives refitted as a natural spline.
void ScaleCurve(const Attrib::Attribute& a, uint32_t n, float f);
void ScaleAxlePairCurve(const Attrib::Attribute& a, uint32_t n, float f);
// Copies of a curve: scaled as above, or tilted by the weights (s at x = 0, 1 - s at x = 1)
// divided by the y range (the maximum when the range is empty), ranges unchanged, refitted.
void ScaledCurve(const Curve& c, float f, Curve& out);
void TiltedCurve(const Curve& c, float s, Curve& out);

} // namespace Upgrades
} // namespace Physics
