#include "demo/DemoAITuning.h"
#include "demo/DemoVaultValues.h"
#include "demo/DemoCars.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoRatings.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/Curve.h"

#include <cstring>
#include <string_view>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

constexpr uint32_t kTuningReference = 0x22515733u;
constexpr uint32_t kSteeringKind = 0x247E0956u;
constexpr uint32_t kGoalSettings = 0x489212DAu;
constexpr uint32_t kDefaultResponse = 0x75A2BCD7u;

constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kDefArray = 0x01;
constexpr uint8_t kDefLayout = 0x02;
constexpr uint8_t kDefHandled = 0x20;

// A stored reference: class key, collection key and a cache word that is 0 in data.
void PutReference(uint8_t* at, uint32_t classKey, const char* collection)
{
    const uint32_t ref[3] = {classKey, Key(collection), 0};
    std::memcpy(at, ref, sizeof ref);
}

// A collision-response record: four zones {push, height offset, length offset, mass scale}
// (rear-side, rear, front-side, front) and the player-ram flag at byte 64.
struct ResponseSpec {
    const char* name;
    float zones[4][4];
    uint8_t playerRam;
};

void AddCollisionResponses(VaultWriter& w)
{
    VaultClass response;
    response.key = kDemoCollisionResponseClass;
    response.collectionSlots = 2;
    response.layoutSize = kDemoCollisionResponseSize;
    w.AddClass(response);
    // The default pushes nothing; the ram record pushes a car hit by the front away and weighs
    // the front half again as much while it rams.
    // The stunned record (named by its key alone) pushes nothing and weighs a stunned car lighter
    // in every zone, so that whatever hits it shoves it aside.
    const ResponseSpec specs[] = {
        {kDemoCollisionDefault, {}, 0},
        {kDemoCollisionRam, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0, 0, 0}, {1.0f, 0, 0.2f, 1.5f}}, 1},
        {nullptr, {{0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}}, 0},
    };
    for (const ResponseSpec& s : specs) {
        std::vector<uint8_t> layout(kDemoCollisionResponseSize, 0);
        std::memcpy(layout.data(), s.zones, sizeof s.zones);
        layout[64] = s.playerRam;
        VaultCollection c;
        c.key = s.name != nullptr ? Key(s.name) : kDemoCollisionStunnedKey;
        c.classKey = kDemoCollisionResponseClass;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        w.AddCollection(c);
    }
}

void AddPerformanceCurves(VaultWriter& w)
{
    // The class defines nothing: every curve is a node of the collection.
    static const uint32_t kCurveType = Key("Curve");
    VaultClass performance;
    performance.key = kDemoPerformanceClass;
    performance.collectionSlots = 2;
    w.AddClass(performance);

    VaultCollection c;
    c.key = Key(kDemoPerformanceDefault);
    c.classKey = kDemoPerformanceClass;
    for (const DemoPerformanceCurve& curve : DemoPerformanceCurves())
        c.nodes.push_back({Key(curve.name), w.AddCurves({DemoStoredCurve(curve.points)}), kCurveType, kPointerNode});
    w.AddCollection(c);
}

} // namespace

const std::vector<DemoPerformanceCurve>& DemoPerformanceCurves()
{
    // Inputs 0..1 (the adjusted skill or the surplus): the full cornering speed at every skill, a
    // turn counted up to a quarter lighter with surplus in simple physics, nitrous from half to
    // full, the grip gained toward top speed counted from half to whole, and an acceleration limit
    // from 85% to full with skill, whole whatever the surplus.
    static const std::vector<DemoPerformanceCurve> curves = {
        {"speedScale", {0.0f, 1.0f, 1.0f, 1.0f}},        {"simpleTurnRelief", {0.0f, 0.0f, 1.0f, 0.25f}},
        {"nitrousCurve", {0.0f, 0.5f, 1.0f, 1.0f}},      {"gripRise", {0.0f, 0.5f, 1.0f, 1.0f}},
        {"accelSkillScale", {0.0f, 0.85f, 1.0f, 1.0f}},  {"accelSurplusScale", {0.0f, 1.0f, 1.0f, 1.0f}},
    };
    return curves;
}

std::vector<std::pair<std::string, uint32_t>> DemoAITuningTypes()
{
    return {{kDemoAIGoalSettingsType, kDemoAIGoalSettingsSize}};
}

const std::vector<DemoAITuningSpec>& DemoAITunings()
{
    static const std::vector<DemoAITuningSpec> tunings = {
        {kDemoAITuningTraffic, {0.0f, 110.0f, 0.0f, 0.7f}, {{"AIGoalTraffic", kDemoCollisionDefault}},
         kDemoCollisionDefault},
        {kDemoAITuningRacer,
         {0.0f, 290.0f, 0.0f, 1.0f},
         {{"AIGoalRacer", kDemoCollisionDefault}, {"AIGoalRam", kDemoCollisionRam}, {"AIGoalBully", kDemoCollisionRam}},
         kDemoCollisionDefault},
        {kDemoAITuningCop,
         {0.0f, 250.0f, 0.0f, 1.2f},
         {{"AIGoalPursuit", kDemoCollisionRam}, {"AIGoalRam", kDemoCollisionRam}, {"AIGoalPatrol", kDemoCollisionDefault}},
         kDemoCollisionDefault},
    };
    return tunings;
}

void AddDemoAITuning(VaultWriter& w)
{
    AddCollisionResponses(w);
    AddPerformanceCurves(w);

    VaultClass tuning;
    tuning.key = Key(kDemoAITuningClass);
    tuning.collectionSlots = 4;
    tuning.layoutSize = 16;
    tuning.definitions = {
        {Key("tuning_value_0"), Key("float"), 0, 4, 0, kDefLayout},
        {Key("max_speed"), Key("float"), 4, 4, 0, kDefLayout},
        {Key("tuning_value_2"), Key("float"), 8, 4, 0, kDefLayout},
        {Key("acceleration_factor"), Key("float"), 12, 4, 0, kDefLayout},
        {kGoalSettings, Key(kDemoAIGoalSettingsType), 0, uint16_t(kDemoAIGoalSettingsSize), 0, kDefArray},
        {kDefaultResponse, Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
    };
    w.AddClass(tuning);

    for (const DemoAITuningSpec& t : DemoAITunings()) {
        VaultCollection c;
        c.key = Key(t.name);
        c.classKey = tuning.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(t.fixed, sizeof t.fixed);
        // The per-goal array: header (capacity, count, element size, type word set when bound),
        // then the entries.
        const uint16_t n = uint16_t(t.goals.size());
        const uint16_t header[4] = {n, n, uint16_t(kDemoAIGoalSettingsSize), 0};
        std::vector<uint8_t> array(sizeof header + size_t(n) * kDemoAIGoalSettingsSize, 0);
        std::memcpy(array.data(), header, sizeof header);
        for (uint16_t i = 0; i < n; ++i) {
            uint8_t* entry = array.data() + sizeof header + size_t(i) * kDemoAIGoalSettingsSize;
            const uint32_t goal = UCrc32::HashString(t.goals[i].first);
            std::memcpy(entry, &goal, 4);
            PutReference(entry + 4, kDemoCollisionResponseClass, t.goals[i].second);
        }
        c.nodes.push_back({kGoalSettings, w.AddData(array.data(), array.size(), 4), Key(kDemoAIGoalSettingsType),
                           kArrayNode});
        uint8_t ref[12];
        PutReference(ref, kDemoCollisionResponseClass, t.defaultResponse);
        c.nodes.push_back({kDefaultResponse, w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointerNode});
        w.AddCollection(c);
    }
}

std::vector<VaultDefinition> DemoAIVehicleDefinitions()
{
    return {{kTuningReference, Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
            {kSteeringKind, Key("int32_t"), 0, 4, 0, kDemoDefNode}};
}

const std::vector<DemoAIVehicle>& DemoAIVehicles()
{
    static const std::vector<DemoAIVehicle> vehicles = [] {
        std::vector<DemoAIVehicle> v = {
            {kDemoPlayerCar, kDemoAITuningRacer, 0},
            {kDemoDefaultVehicle, kDemoAITuningTraffic, 0},
            {kDemoTractor, kDemoAITuningTraffic, 1},
        };
        // The opponents' racing cars drive under the racer tuning.
        for (const DemoCarType* car : DemoRacingCars())
            if (std::string_view(car->name) != kDemoPlayerCar)
                v.push_back({car->name, kDemoAITuningRacer, 0});
        // The police cars and the helicopter drive under the cop tuning.
        for (const DemoCarType* car : DemoCopCars())
            v.push_back({car->name, kDemoAITuningCop, 0});
        v.push_back({kDemoCopHelicopter, kDemoAITuningCop, 0});
        return v;
    }();
    return vehicles;
}

void AddDemoAIVehicleNodes(VaultWriter& w, VaultCollection& c, const char* vehicle)
{
    for (const DemoAIVehicle& v : DemoAIVehicles()) {
        if (std::string_view(v.vehicle) != vehicle)
            continue;
        uint8_t ref[12];
        PutReference(ref, Key(kDemoAITuningClass), v.tuning);
        c.nodes.push_back({kTuningReference, w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointerNode});
        if (v.steeringKind != 0)
            c.nodes.push_back({kSteeringKind, uint32_t(v.steeringKind), Key("int32_t"), kDemoInlineNode});
        return;
    }
}

} // namespace nrtools
