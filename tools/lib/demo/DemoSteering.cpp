#include "demo/DemoSteering.h"

#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/services/AttribServices.h"
#include "game/vehicle/Steering.h"
#include "game/vehicle/Throttle.h"

#include <cstring>
#include <vector>

namespace nrtools {
namespace {

constexpr uint8_t kSteeringLayoutField = 0x02;
constexpr uint8_t kSteeringLayoutArray = 0x03;
constexpr uint16_t kSteeringSamples = 11;
// Range (two floats), the array header (8 bytes) and the samples.
constexpr uint16_t kSteeringLayoutSize = 16 + 4 * kSteeringSamples;

void AddSteeringCurve(VaultWriter& w, uint32_t key, const float (&samples)[kSteeringSamples])
{
    std::vector<uint8_t> layout(kSteeringLayoutSize, 0);
    const float range[2] = {0.0f, 1.0f};
    std::memcpy(&layout[SampleCurveLayout::kLoOffset], range, sizeof range);
    const uint16_t header[4] = {kSteeringSamples, kSteeringSamples, 4, 0};
    std::memcpy(&layout[SampleCurveLayout::kSamplesOffset], header, sizeof header);
    std::memcpy(&layout[SampleCurveLayout::kSamplesOffset + 8], samples, sizeof samples);
    VaultCollection c;
    c.key = key;
    c.classKey = kSampleCurveClass;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    w.AddCollection(c);
}

} // namespace

void AddDemoSteeringResponses(VaultWriter& w)
{
    VaultClass curves;
    curves.key = kSampleCurveClass;
    curves.collectionSlots = 8;
    curves.layoutSize = kSteeringLayoutSize;
    curves.definitions = {
        {Attrib::StringToKey("lo"), Attrib::StringToKey("float"), SampleCurveLayout::kLoOffset, 4, 0,
         kSteeringLayoutField},
        {Attrib::StringToKey("hi"), Attrib::StringToKey("float"), SampleCurveLayout::kHiOffset, 4, 0,
         kSteeringLayoutField},
        {Attrib::StringToKey("samples"), Attrib::StringToKey("float"), SampleCurveLayout::kSamplesOffset, 4,
         kSteeringSamples, kSteeringLayoutArray},
    };
    w.AddClass(curves);
    // The input shapes: the share of full lock for a share of full input, linear.
    float linear[kSteeringSamples];
    for (int i = 0; i < kSteeringSamples; ++i)
        linear[i] = float(i) / float(kSteeringSamples - 1);
    for (uint32_t key : {SteeringHuman::kInputResponse, SteeringHuman::kDigitalResponse, SteeringHuman::kWheelResponse,
                         SteeringHuman::kSpeedChallengeResponse})
        AddSteeringCurve(w, key, linear);
    // The steering rate's factor: the full base rate at any input.
    float flat[kSteeringSamples];
    for (float& v : flat)
        v = 1.0f;
    AddSteeringCurve(w, SteeringHuman::kRateResponse, flat);
    // The grip-racing throttle's pedal responses in first and second gear, in the same class: the
    // share of full throttle for a share of the pedal, linear. Without them a car with the base
    // engine would get no throttle at all in its two lowest gears.
    for (uint32_t key : {Physics::Core::ThrottleRacing::kFirstGearResponse,
                         Physics::Core::ThrottleRacing::kSecondGearResponse})
        AddSteeringCurve(w, key, linear);
}

} // namespace nrtools
