#include "demo/DemoRatings.h"
#include "demo/DemoVehicleSpecs.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/Curve.h"

#include <cstring>
#include <string>
#include <vector>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

struct Weight {
    uint32_t index;
    bool invert;
    float weight;
};

// An array node value: header (capacity, count, element size, type word set when bound), elements.
uint32_t AddArray(VaultWriter& w, uint16_t elementSize, const std::vector<std::vector<uint8_t>>& elements)
{
    const uint16_t n = uint16_t(elements.size());
    const uint16_t header[4] = {n, n, elementSize, 0};
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), header, sizeof header);
    for (const auto& e : elements)
        bytes.insert(bytes.end(), e.begin(), e.end());
    return w.AddData(bytes.data(), bytes.size(), 4);
}

} // namespace

void AddDemoRatingData(VaultWriter& w)
{
    constexpr uint8_t kArrayNode = 0x02, kDefArray = 0x01;
    VaultClass weights;
    weights.key = Key("performance_rating");
    weights.collectionSlots = 4;
    weights.definitions = {{Key("weights"), Key(kRatingWeightType), 0, uint16_t(kRatingWeightSize), 0, kDefArray}};
    w.AddClass(weights);
    VaultClass tiers;
    tiers.key = Key("performance_tier");
    tiers.collectionSlots = 1;
    tiers.definitions = {{Key("thresholds"), Key("float"), 0, 4, 0, kDefArray}};
    w.AddClass(tiers);

    // Acceleration, top speed and grip, braking and cornering, and the engine against the mass
    // (normalised values are better when higher, so no list needs the invert flag but the last).
    const std::vector<Weight> lists[4] = {
        {{1, false, 2.0f}, {0, false, 1.0f}, {7, false, 1.0f}},
        {{10, false, 2.0f}, {11, false, 1.0f}, {12, false, 1.0f}, {13, false, 1.0f}},
        {{5, false, 1.0f}, {6, false, 1.0f}, {14, false, 2.0f}},
        {{30, false, 1.0f}, {35, false, 1.0f}, {34, true, 0.5f}},
    };
    for (int r = 0; r < 4; ++r) {
        std::vector<std::vector<uint8_t>> elements;
        for (const Weight& x : lists[r]) {
            std::vector<uint8_t> e(kRatingWeightSize, 0);
            std::memcpy(&e[0], &x.index, 4);
            e[4] = x.invert ? 1 : 0;
            std::memcpy(&e[8], &x.weight, 4);
            elements.push_back(e);
        }
        const std::string name = "rating_" + std::to_string(36 + r);
        VaultCollection c;
        c.key = Key(name.c_str());
        c.classKey = weights.key;
        c.nodes.push_back({Key("weights"), AddArray(w, kRatingWeightSize, elements), Key(kRatingWeightType), kArrayNode});
        w.AddCollection(c);
    }
    std::vector<std::vector<uint8_t>> thresholds;
    for (float t : kDemoTierThresholds) {
        std::vector<uint8_t> e(4);
        std::memcpy(e.data(), &t, 4);
        thresholds.push_back(e);
    }
    VaultCollection c;
    c.key = Key("class_0");
    c.classKey = tiers.key;
    c.nodes.push_back({Key("thresholds"), AddArray(w, 4, thresholds), Key("float"), kArrayNode});
    w.AddCollection(c);
}

VaultWriter::CurveData DemoStoredCurve(const std::vector<float>& pairs)
{
    const size_t count = pairs.size() / 2;
    const int n = int(count);
    std::vector<float> positions(count), values(count);
    for (int i = 0; i < n; ++i)
        positions[size_t(i)] = pairs[size_t(2 * i)], values[size_t(i)] = pairs[size_t(2 * i + 1)];
    bCurveRange range{};
    std::vector<float> x(count), y(count), y2(count);
    bCurveFromPoints(values.data(), positions.data(), n, &range, x.data(), y.data(), y2.data(), n);
    VaultWriter::CurveData c;
    c.xMin = range.xMin, c.xMax = range.xMax, c.yMin = range.yMin, c.yMax = range.yMax;
    c.x = x, c.y = y, c.y2 = y2;
    return c;
}

namespace {

// One level: the fixed block (mass, unit tensor scale, suspension) and the driving figures and
// curves.
void AddRatedLevel(VaultWriter& w, const char* name, float mass, float power, float topGear)
{
    const std::vector<uint8_t> layout = DemoTuningBlock(mass, {1.0f, 1.0f, 1.0f}, power);
    VaultCollection c;
    c.key = Key(name);
    c.classKey = Key("car_tuning");
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    AddDemoDrivingFigures(w, c, power, topGear);
    w.AddCollection(c);
}

} // namespace

std::vector<uint8_t> DemoTuningBlock(float mass, const float (&tensorScale)[3], float power)
{
    std::vector<uint8_t> layout(DemoTuningLayout::kSize, 0);
    std::memcpy(&layout[DemoTuningLayout::kMass], &mass, 4);
    // An array in the block: capacity, count, element size, type word (set when bound), floats.
    auto put = [&](uint16_t at, const float* values, uint16_t n) {
        const uint16_t header[4] = {n, n, 4, 0};
        std::memcpy(&layout[at], header, sizeof header);
        std::memcpy(&layout[at + sizeof header], values, 4u * n);
    };
    put(DemoTuningLayout::kTensorScale, tensorScale, 3);
    put(DemoTuningLayout::kRideHeight, kDemoRideHeight, 2);
    const float springs[2] = {kDemoSpringRate[0] * power, kDemoSpringRate[1] * power};
    put(DemoTuningLayout::kSpringRate, springs, 2);
    return layout;
}

void AddDemoDrivingFigures(VaultWriter& w, VaultCollection& c, float power, float topGear)
{
    std::vector<float> torque = {1000, 150, 3000, 250, 5000, 280, 7000, 220}; // rpm, lb-ft pairs
    for (size_t i = 1; i < torque.size(); i += 2)
        torque[i] *= power;
    const struct {
        const char* name;
        std::vector<float> values;
    } figures[] = {
        // Reverse is stored as a positive ratio like the forward gears: the engine gives it its
        // direction.
        {"gear_ratio", {3.0f, 0.0f, 3.2f, 2.1f, 1.5f, 1.15f, topGear}},
        {"gear_efficiency", {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}},
        {"engine_braking", {0.1f, 0.3f}},
        // Engine braking at half strength between 5 and 45 mph: a coasting car slows at about
        // 1 m/s². A missing factor reads 0 and leaves it rolling on with its pedals released.
        {"engine_braking_speed_factor", {0.5f}},
        {"final_drive", {3.6f}},
        // Full engine torque in reverse: a missing factor reads 0 and takes the drive away while
        // the car still rolls forward in reverse gear.
        {"reverse_torque", {1.0f}},
        {"red_line", {7000.0f}},
        {"max_rpm", {7200.0f}},
        {"idle_rpm", {1000.0f}},
        {"tire_width", {245.0f, 265.0f}},
        {"tire_aspect_ratio", {40.0f, 35.0f}},
        {"rim_size", {18.0f, 18.0f}},
        {"drag_coefficient", {0.4f}},
        {"downforce", {0.0f, 0.1f, 100.0f, 0.3f}},
        {"brake_torque", {0.0f, 1500.0f, 200.0f, 1400.0f}},
        {"yaw_control", {1.0f, 0.9f}},
        {"yaw_control_scale", {1.0f}},
        // Suspension geometry: where the wheels sit (metres, ride height and travel in inches) and
        // how the springs, dampers and tyres behave, so the car stands and drives on its wheels.
        {"front_axle_z", {1.3f}},
        {"wheelbase", {2.6f}},
        {"track_width", {1.6f, 1.6f}},
        {"travel", {7.0f, 7.0f}},
        {"spring_progression", {0.1f, 0.1f}},
        {"damper_knee_speed", {5.0f, 5.0f}},
        {"damper_digression", {0.5f, 0.5f}},
        {"tire_friction", {1.0f, 1.0f}},
        {"tire_slide_friction", {0.8f, 0.8f}},
        // How the slip the tyre settles at grows with the torque asked of it (x, a share of what
        // the tyre passes at slip 0.15): at 0.3 it is 0.05 x + 0.1 x². This stiff tread's force
        // grows about in proportion to its slip up to 0.15, so below its grip the tyre passes less
        // than the torque asks: flat out in top gear the player's car asks two thirds (x = 0.63),
        // settles at slip 0.071 and passes three quarters of its drive torque, which is why its
        // full chassis levels off below the simple chassis of an AI driver (that passes it all).
        // Below 0.2 the curve dips negative for small demands: a light engine-braking torque
        // would drive the car on instead of slowing it.
        {"tire_curve_shape", {0.3f}},
        {"torque_split", {0.0f}},
    };
    // Curves over rpm or mph as (position, value) points; a second list makes a front/rear pair.
    const struct {
        const char* name;
        std::vector<float> front, rear;
    } curves[] = {
        {"torque", torque, {}},
        // The rear tyres grip more than the front ones, so full throttle in the low gears does not
        // take the rear's side grip away and spin the car out of a corner: it runs a little wide.
        {"tire_grip", {0.0f, 1.1f * power, 200.0f, 1.0f * power}, {0.0f, 1.5f * power, 200.0f, 1.4f * power}},
        {"antiroll_rate", {0.0f, 100.0f, 200.0f, 100.0f}, {0.0f, 80.0f, 200.0f, 80.0f}},
        {"bump_damping", {0.0f, 30.0f, 200.0f, 30.0f}, {0.0f, 30.0f, 200.0f, 30.0f}},
        {"rebound_damping", {0.0f, 40.0f, 200.0f, 40.0f}, {0.0f, 40.0f, 200.0f, 40.0f}},
        {"front_weight_bias", {0.0f, 52.0f, 200.0f, 52.0f}, {}},
        {"tire_lateral_stiffness", {0.0f, 1.0f, 200.0f, 1.0f}, {0.0f, 1.0f, 200.0f, 1.0f}},
        // Stiff enough along the tread that at the slip the tyre works at (0.15) it passes most of
        // its grip: a softer tread (1.0) gives a sixth of it and the car barely brakes.
        {"tire_longitudinal_stiffness", {0.0f, 5.0f, 200.0f, 5.0f}, {0.0f, 5.0f, 200.0f, 5.0f}},
        // The torque the throttle may ask of a tyre, as a share of what it can pass, at any pedal:
        // a little past the grip, so full throttle in the low gears spins the driven wheels only
        // slightly and the stiff tread keeps its side grip (a missing curve leaves three times it).
        {"gas_tire_curve", {0.0f, 1.2f, 1.0f, 1.2f}, {}},
        // The handbrake assist's pull along the road (m/s² over mph) while the car loses speed in
        // a slide on the gas: 2 at a standstill rising to 6 at 100 mph, so a fast slide is drawn
        // on harder (a missing curve reads 0 and the assist never pulls).
        {"handbrake_assist_pull", {0.0f, 2.0f, 100.0f, 6.0f}, {}},
    };
    for (const auto& f : figures) {
        std::vector<std::vector<uint8_t>> elements;
        for (float v : f.values) {
            std::vector<uint8_t> e(4);
            std::memcpy(e.data(), &v, 4);
            elements.push_back(e);
        }
        c.nodes.push_back({Key(f.name), AddArray(w, 4, elements), Key("float"), 0x02});
    }
    for (const auto& f : curves) {
        std::vector<VaultWriter::CurveData> stored = {DemoStoredCurve(f.front)};
        if (!f.rear.empty())
            stored.push_back(DemoStoredCurve(f.rear));
        const char* type = f.rear.empty() ? "Curve" : "AxlePairCurve";
        c.nodes.push_back({Key(f.name), w.AddCurves(stored), Key(type), 0x00});
    }
}

void AddDemoSteeringCurves(VaultWriter& w, VaultCollection& c)
{
    // Over mph: the lock as a share of 45 degrees (full lock standing, a quarter at 100 mph), the
    // digital steering's speed and the steering rate.
    const struct {
        const char* name;
        std::vector<float> points;
    } curves[] = {
        {"steer_lock", {0.0f, 0.8f, 100.0f, 0.25f}},
        {"steer_speed", {0.0f, 1.0f, 200.0f, 1.0f}},
        {"steer_rate", {0.0f, 1.0f, 200.0f, 1.0f}},
    };
    for (const auto& f : curves)
        c.nodes.push_back({Key(f.name), w.AddCurves({DemoStoredCurve(f.points)}), Key("Curve"), 0x00});
}

void AddDemoRatedCar(VaultWriter& w)
{
    AddRatedLevel(w, "demo_rated_stock", 1450.0f, 0.9f, 1.1f);
    AddRatedLevel(w, "demo_rated_tuned", 1380.0f, 1.25f, 0.9f);
    std::vector<std::vector<uint8_t>> levels;
    for (const char* name : {"demo_rated_stock", "demo_rated_stock", "demo_rated_tuned"}) {
        const uint32_t ref[3] = {Key("car_tuning"), Key(name), 0};
        std::vector<uint8_t> e(12);
        std::memcpy(e.data(), ref, 12);
        levels.push_back(e);
    }
    VaultCollection c;
    c.key = Key(kDemoRatedCar);
    c.classKey = Key("pvehicle");
    c.parentKey = Key("default");
    c.nodes.push_back({Key("car_tuning"), AddArray(w, 12, levels), Key("Attrib::RefSpec"), 0x02});
    c.nodes.push_back({Key("enabled"), 1u, Key("int32_t"), 0x40}); // inline value: rated at boot
    SetDemoVehicleLayout(w, c, kDemoRatedCar);
    w.AddCollection(c);
}

} // namespace nrtools
