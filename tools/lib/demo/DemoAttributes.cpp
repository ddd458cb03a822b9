#include "demo/DemoAttributes.h"
#include "demo/DemoVaultValues.h"
#include "demo/DemoPlayerCops.h"
#include "demo/DemoAdaptiveDifficulty.h"
#include "demo/DemoAITuning.h"
#include "demo/DemoCollisionEffects.h"
#include "demo/DemoCopManagerData.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoRoadBlocks.h"
#include "demo/DemoCars.h"
#include "demo/DemoCarParts.h"
#include "demo/DemoControllers.h"
#include "demo/DemoGameplay.h"
#include "demo/DemoRenderMaterials.h"

#include "demo/DemoRatings.h"
#include "demo/DemoSteering.h"
#include "demo/DemoSurfaces.h"
#include "demo/DemoWorldMeshes.h"

#include "formats/ParticleCollectionWriter.h"
#include "game/core/string/bStringHash.h"
#include "formats/PresetRideWriter.h"
#include "formats/VaultWriter.h"
#include "formats/audio/ReverbPresetWriter.h"
#include "formats/audio/SirenAttributesWriter.h"
#include "formats/speech/SpeechDataWriter.h"
#include "game/core/UCrc32.h"
#include "demo/DemoDamage.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <iterator>
#include <string>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

// Node flags of collection records beside a value held in the node itself: a pointer into `.bin`.
constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kArrayNode = 0x02;

// Definition flags.
constexpr uint8_t kDefLayout = 0x02;
constexpr uint8_t kDefLayoutArray = 0x03;
constexpr uint8_t kDefHandled = 0x20;
constexpr uint8_t kDefArray = 0x01;

struct CarSpec {
    const char* name;
    const char* parent; // nullptr: none
    float mass;
    float topSpeed;
    std::vector<int32_t> gears;
    // Attributes held by the collection itself (0: inherited from the parent chain).
    int32_t horsepower;
    int32_t tier;
};

std::vector<uint8_t> CarLayoutBytes(const CarSpec& car)
{
    std::vector<uint8_t> b(DemoCarLayout::kSize, 0);
    std::memcpy(&b[DemoCarLayout::kMass], &car.mass, 4);
    std::memcpy(&b[DemoCarLayout::kTopSpeed], &car.topSpeed, 4);
    // A demo car type's car collection refers to the car types' kit table.
    for (const DemoCarType& t : DemoCarTypes())
        if (std::string_view(t.name) == car.name)
            PutDemoKitTableReference(b);
    return b;
}

void AddCar(VaultWriter& w, const CarSpec& car)
{
    const std::vector<uint8_t> layout = CarLayoutBytes(car);
    VaultCollection c;
    c.key = Key(car.name);
    c.classKey = Key("car");
    c.parentKey = car.parent ? Key(car.parent) : 0;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    if (car.horsepower)
        c.nodes.push_back({Key("horsepower"), uint32_t(car.horsepower), Key("int32_t"), kDemoInlineNode});
    if (car.tier)
        c.nodes.push_back({Key("tier"), uint32_t(car.tier), Key("int32_t"), kDemoInlineNode});
    if (!car.gears.empty()) {
        // Array header: capacity, count, element size, type word (set when bound); elements follow.
        const uint16_t header[4] = {uint16_t(car.gears.size()), uint16_t(car.gears.size()), 4, 0};
        std::vector<uint8_t> array(sizeof header + car.gears.size() * 4);
        std::memcpy(array.data(), header, sizeof header);
        std::memcpy(array.data() + sizeof header, car.gears.data(), car.gears.size() * 4);
        c.nodes.push_back({Key("gears"), w.AddData(array.data(), array.size(), 4), Key("int32_t"), kArrayNode});
    }
    w.AddCollection(c);
}

struct RaceSpec {
    const char* name;
    const char* parent;
    int32_t laps;
    float lengthKm;
    const char* car;  // the car collection its "car" reference names (nullptr: inherited)
    int32_t reward;   // 0: inherited
};

void AddRace(VaultWriter& w, const RaceSpec& race)
{
    std::vector<uint8_t> layout(DemoRaceLayout::kSize, 0);
    std::memcpy(&layout[DemoRaceLayout::kLaps], &race.laps, 4);
    std::memcpy(&layout[DemoRaceLayout::kLength], &race.lengthKm, 4);
    VaultCollection c;
    c.key = Key(race.name);
    c.classKey = Key("race");
    c.parentKey = race.parent ? Key(race.parent) : 0;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    if (race.car) {
        // A reference: class key, collection key, and a cache word that is 0 in data.
        const uint32_t ref[3] = {Key("car"), Key(race.car), 0};
        c.nodes.push_back({Key("car"), w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointerNode});
    }
    if (race.reward)
        c.nodes.push_back({Key("reward"), uint32_t(race.reward), Key("int32_t"), kDemoInlineNode});
    w.AddCollection(c);
}

// The system settings' list of the named systems' keys (their name hashes, as the registry keys them).
constexpr uint32_t kSystemListKey = 0x0DFC2418;
constexpr uint16_t kMaxSystems = 8;

void AddSystems(VaultWriter& w, const std::vector<const char*>& names)
{
    std::vector<uint8_t> layout(8 + 4 * kMaxSystems, 0);
    const uint16_t header[4] = {kMaxSystems, uint16_t(names.size()), 4, 0};
    std::memcpy(layout.data(), header, sizeof header);
    for (size_t i = 0; i < names.size(); ++i) {
        const uint32_t key = UCrc32::HashString(names[i]);
        std::memcpy(&layout[8 + 4 * i], &key, 4);
    }
    VaultCollection c;
    c.key = Key("default");
    c.classKey = Key("system");
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    w.AddCollection(c);
}

// The racing cars (the player's among them) are the ones the debug vehicle selection lists.
bool DemoVehicleSelectable(const char* name)
{
    for (const DemoCarType* car : DemoRacingCars())
        if (std::string_view(car->name) == name)
            return true;
    return false;
}

// The vehicle attribute CLASS and the mechanics a vehicle collection names its behaviours under.
constexpr uint32_t kVehicleClassAttribute = 0x0EF6DDF2;
const char* const kMechanics[] = {"BEHAVIOR_MECHANIC_RIGIDBODY", "BEHAVIOR_MECHANIC_SUSPENSION",
                                  "BEHAVIOR_MECHANIC_ENGINE",    "BEHAVIOR_MECHANIC_DAMAGE",
                                  "BEHAVIOR_MECHANIC_DRAW",      "BEHAVIOR_MECHANIC_AUDIO",
                                  "BEHAVIOR_MECHANIC_EFFECTS",   "BEHAVIOR_MECHANIC_RESET"};

// The vehicle classes: "pvehicle" (the simulated vehicle: its CLASS, its car_tuning reference, its
// enabled flag and the implementation of each mechanic, all held by the collections themselves)
// and "car_tuning" (the tuning record: mass in kg, the inertia tensor scale, the ride height and
// the spring rates in its fixed block, the other driving figures as nodes).
void AddVehicleClasses(VaultWriter& w)
{
    VaultClass vehicle;
    vehicle.key = Key("pvehicle");
    vehicle.collectionSlots = 4;
    // The fixed block: the collection's own name in its seventh word (a text pointer slot).
    vehicle.layoutSize = kDemoVehicleLayoutSize;
    vehicle.definitions = {{kVehicleClassAttribute, Key("int32_t"), 0, 4, 0, kDemoDefNode},
                           {Key("car_tuning"), Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
                           // A helicopter's part: its mass and inertia scale (DemoVehicleSpecs.h).
                           {kDemoHelicopterPartAttribute, Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
                           // 0 leaves the car out of the performance-rating boot pass.
                           {Key("enabled"), Key("int32_t"), 0, 4, 0, kDemoDefNode},
                           // The model name: the car type the car part database knows it by.
                           {Key("MODEL"), Key("Qv::Reflection::Text"), 0, 4, 0, kDemoDefNode},
                           // The garage's tier: every demo vehicle inherits tier 1 from "default".
                           {Key("tier"), Key("int32_t"), 0, 4, 0, kDemoDefNode},
                           // Set on the cars the debug vehicle selection cycles through.
                           {kDemoVehicleSelectableAttribute, Key("bool"), 0, 1, 0, kDemoDefNode}};
    for (const char* mechanic : kMechanics)
        vehicle.definitions.push_back({UCrc32::HashString(mechanic), Key("int32_t"), 0, 4, 0, kDemoDefNode});
    // The AI tuning reference and the steering kind (DemoAITuning.h).
    for (const VaultDefinition& d : DemoAIVehicleDefinitions())
        vehicle.definitions.push_back(d);
    AddDemoAudioVehicleDefinition(vehicle.definitions);
    AddDemoCollisionEffectDefinitions(vehicle.definitions);
    w.AddClass(vehicle);

    VaultClass tuning;
    tuning.key = Key("car_tuning");
    tuning.collectionSlots = 2;
    tuning.layoutSize = DemoTuningLayout::kSize;
    tuning.definitions = {
        {Key("mass"), Key("float"), DemoTuningLayout::kMass, 4, 0, kDefLayout},
        {Key("tensor_scale"), Key("float"), DemoTuningLayout::kTensorScale, 4, 3, kDefLayoutArray},
        {Key("ride_height"), Key("float"), DemoTuningLayout::kRideHeight, 4, 2, kDefLayoutArray},
        {Key("spring_rate"), Key("float"), DemoTuningLayout::kSpringRate, 4, 2, kDefLayoutArray},
    };
    w.AddClass(tuning);
}

void AddTuning(VaultWriter& w, const char* name, float mass, const float (&tensorScale)[3], float power = 1.0f,
               float topGear = kDemoDrivenTopGear)
{
    const std::vector<uint8_t> layout = DemoTuningBlock(mass, tensorScale, power);
    VaultCollection c;
    c.key = Key(name);
    c.classKey = Key("car_tuning");
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    AddDemoDrivingFigures(w, c, power, topGear);
    AddDemoSteeringCurves(w, c);
    w.AddCollection(c);
}

// A vehicle collection; `parent` null: none. Without `tuning` and `implementations` the values
// come from the parent. A car with `levels` names the tuning record three times: as its current
// physics and as both ends of its first upgrade tier, so that a ride's parts and tuning sliders
// are applied to it (a car without the tier's levels keeps its record as it is); its "enabled" is
// 0, which keeps those levels out of the boot pass's rating ranges.
void AddVehicle(VaultWriter& w, const char* name, const char* parent, const char* model, const char* tuning,
                const std::vector<const char*>& implementations, bool levels = false)
{
    VaultCollection c;
    c.key = Key(name);
    c.classKey = Key("pvehicle");
    c.parentKey = parent != nullptr ? Key(parent) : 0;
    SetDemoVehicleLayout(w, c, name);
    if (DemoVehicleSelectable(name))
        c.nodes.push_back({kDemoVehicleSelectableAttribute, 1, Key("bool"), kDemoInlineNode});
    if (parent == nullptr) {
        c.nodes.push_back({kVehicleClassAttribute, UCrc32::HashString("CAR"), Key("int32_t"), kDemoInlineNode});
        AddDemoAudioVehicleNode(w, c); // the car audio record every car inherits
        AddDemoCollisionEffectNodes(w, c); // the collision effect tables every car inherits
        c.nodes.push_back({Key("tier"), 1, Key("int32_t"), kDemoInlineNode});
    }
    c.nodes.push_back({Key("MODEL"), w.AddText(model), Key("Qv::Reflection::Text"), kPointerNode});
    if (tuning != nullptr && levels) {
        std::vector<uint8_t> refs(8);
        const uint16_t header[4] = {3, 3, 12, 0};
        std::memcpy(refs.data(), header, sizeof header);
        for (int i = 0; i < 3; ++i) {
            const uint32_t ref[3] = {Key("car_tuning"), Key(tuning), 0};
            refs.insert(refs.end(), reinterpret_cast<const uint8_t*>(ref), reinterpret_cast<const uint8_t*>(ref) + sizeof ref);
        }
        c.nodes.push_back({Key("car_tuning"), w.AddData(refs.data(), refs.size(), 4), Key("Attrib::RefSpec"), kArrayNode});
        // Its levels are not rated at boot: the rating ranges stay the rated car's.
        c.nodes.push_back({Key("enabled"), 0u, Key("int32_t"), kDemoInlineNode});
    } else if (tuning != nullptr) {
        const uint32_t ref[3] = {Key("car_tuning"), Key(tuning), 0};
        c.nodes.push_back({Key("car_tuning"), w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointerNode});
    }
    for (size_t i = 0; i < implementations.size() && i < std::size(kMechanics); ++i)
        c.nodes.push_back({UCrc32::HashString(kMechanics[i]), UCrc32::HashString(implementations[i]), Key("int32_t"),
                           kDemoInlineNode});
    AddDemoAIVehicleNodes(w, c, name);
    w.AddCollection(c);
}

// The preset rides (class "presetride"): the player-car parent collection, which has no name of
// its own, and under it the demo car as a preset ride whose "CarType" names its vehicle record. The
// ride holds no handle (the next free car record) and no type (0: listed); it wears the car's stock
// vinyl as its one vinyl layer (no colour swaps, unplaced).
void AddPresetRides(VaultWriter& w)
{
    VaultClass rides;
    rides.key = kDemoPresetRideClass;
    rides.collectionSlots = 2;
    rides.definitions = PresetRideDefinitions();
    rides.definitions.push_back({kDemoPresetHandleAttribute, Key("int32_t"), 0, 4, 0, kDemoDefNode});
    rides.definitions.push_back({kDemoPresetTypeAttribute, Key("int32_t"), 0, 4, 0, kDemoDefNode});
    w.AddClass(rides);
    VaultCollection parent;
    parent.key = kDemoPresetRideParent;
    parent.classKey = kDemoPresetRideClass;
    w.AddCollection(parent);
    VaultCollection ride;
    ride.key = Key(kDemoPlayerCar);
    ride.classKey = kDemoPresetRideClass;
    ride.parentKey = kDemoPresetRideParent;
    PresetRideSpec spec;
    spec.carName = kDemoPlayerCar;
    PresetVinyl stripes{};
    stripes.key = DemoStockVinylPartKey();
    for (auto& colour : stripes.colours)
        colour[0] = 255; // no swap
    spec.vinyls.push_back(stripes);
    // Its body, hood and windscreen: their part collections at kit 0 in the BODY (8), HOOD (78)
    // and WINDOW_FRONT (97) slots.
    for (const auto& [slot, part] :
         {std::pair{8, kDemoBodyPart}, std::pair{78, kDemoHoodPart}, std::pair{97, kDemoWindscreenPart}}) {
        PresetInstalledPart installed{};
        installed.slot = slot;
        installed.refClassKey = Key("car_part");
        installed.refCollectionKey = Key(part);
        spec.parts.push_back(installed);
    }
    AddPresetRideNodes(w, ride, spec);
    w.AddCollection(ride);
}

// The dealer's stock: a collection of the preset-ride class per racing car other than the
// player's, outside the preset rides' parent, naming the car's vehicle record and listed (type 1;
// types 2 and 3 would keep it out of the dealer). Its tier and price are the car's front-end
// attributes (DemoCarFrontEnd.h). The class itself is made with the preset rides.
void AddStockCars(VaultWriter& w)
{
    for (const DemoCarType* car : DemoRacingCars()) {
        if (std::string_view(car->name) == kDemoPlayerCar)
            continue;
        VaultCollection c;
        c.key = Key((std::string("stock_") + car->name).c_str());
        c.classKey = kDemoPresetRideClass;
        c.nodes.push_back({kDemoPresetTypeAttribute, 1, Key("int32_t"), kDemoInlineNode});
        const uint32_t ref[3] = {Key("pvehicle"), Key(car->name), 0};
        c.nodes.push_back({kDemoStockVehicleAttribute, w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointerNode});
        w.AddCollection(c);
    }
}

// The engine smoke of a damaged car: heavy, dark smoke from 0.7 engine damage, light grey smoke
// from 0.5 (the car attributes name the effects).
constexpr uint32_t kDemoHeavyEngineSmokeKey = 0xF7B59FC7u, kDemoLightEngineSmokeKey = 0x30B2997Bu;
uint32_t DemoEngineSmokeEffect(bool heavy)
{
    return heavy ? bStringHashConst("CAR_ENGINE_SMOKE_HEAVY") : bStringHashConst("CAR_ENGINE_SMOKE_LIGHT");
}

// A puff's look over its life t (0 at birth, 1 at death): a constant grey, its opacity falling from
// `opacity` to nothing, its half size growing from `sizeFrom` to `sizeTo` metres (drawn over the
// particle page's soft round puff).
void SetDemoPuffLook(EmitterData& e, float grey, float opacity, float sizeFrom, float sizeTo)
{
    for (auto& row : e.colourCurve)
        for (float& c : row)
            c = 0.0f;
    for (int j = 0; j < 3; ++j)
        e.colourCurve[3][j] = grey;
    e.colourCurve[2][3] = -opacity; // alpha = opacity (1 - t)
    e.colourCurve[3][3] = opacity;
    e.sizeCurve[0] = e.sizeCurve[1] = 0.0f; // c3, c2, c1, c0
    e.sizeCurve[2] = sizeTo - sizeFrom;
    e.sizeCurve[3] = sizeFrom;
}

// The tyres' smoke (the road surface's smoke table names the effect): grey smoke balls rolling off
// a hot wheel, drawn as copies of the instanced smoke-ball mesh, growing as they fade.
void AddDemoTyreSmoke(std::vector<EmitterData>& emitters, std::vector<AcidEffectData>& effects)
{
    EmitterData smoke;
    smoke.key = bStringHashConst("CAR_TYRE_SMOKE_PUFF_EMITTER");
    smoke.rate = 30.0f;
    smoke.lifetime = 1.4f;
    smoke.lifetimeVariance = 0.3f;
    smoke.speed = 1.2f;
    smoke.speedVariance = 0.5f;
    smoke.spread = 70.0f;
    smoke.drag = 1.2f;
    smoke.gravity = -0.8f; // it rises
    smoke.startSpin = 60.0f;
    smoke.sizeVariance = 0.3f;
    smoke.renderType = 1;             // instanced meshes
    smoke.drawnAsInstancedMeshes = 1; // its clouds on the instanced meshes' list
    smoke.meshKey = bStringHashConst(kDemoSmokePuffModel);
    SetDemoPuffLook(smoke, 0.78f, 0.75f, 0.0f, 0.0f);
    // The copies' scale over the life t: 0.35 at birth to 1.1 (metres of radius).
    smoke.fade[0] = smoke.fade[1] = 0.0f;
    smoke.fade[2] = 0.75f;
    smoke.fade[3] = 0.35f;
    emitters.push_back(smoke);
    AcidEffectData effect;
    effect.key = bStringHashConst(kDemoTyreSmokeEffect);
    effect.emitters = {smoke.key};
    effect.radius = 4.0f;
    effects.push_back(effect);
}

void AddDemoEngineSmoke(std::vector<EmitterData>& emitters, std::vector<AcidEffectData>& effects)
{
    for (bool heavy : {true, false}) {
        EmitterData smoke;
        smoke.key = heavy ? bStringHashConst("CAR_ENGINE_SMOKE_HEAVY_EMITTER")
                          : bStringHashConst("CAR_ENGINE_SMOKE_LIGHT_EMITTER");
        smoke.rate = heavy ? 24.0f : 12.0f;
        smoke.lifetime = heavy ? 1.6f : 1.1f;
        smoke.lifetimeVariance = 0.3f;
        smoke.speed = 0.8f;
        smoke.speedVariance = 0.4f;
        smoke.spread = 30.0f;
        smoke.drag = 0.8f;
        smoke.gravity = -0.6f; // it rises
        smoke.startSpin = 40.0f;
        const float grey = heavy ? 0.22f : 0.6f;
        for (bVector4& c : smoke.keyColours)
            c = bVector4{grey, grey, grey, heavy ? 0.8f : 0.5f};
        SetDemoPuffLook(smoke, grey, heavy ? 0.7f : 0.4f, heavy ? 0.3f : 0.25f, heavy ? 1.4f : 1.0f);
        // Smoke puffs are copies of the instanced smoke-ball meshes, as the tyres' smoke is (which
        // rolls off as the round ball): an engine's smoke curls off as the lumpy one, its scale
        // over the life t growing from the puff's size at birth to its size at death.
        smoke.renderType = 1;
        smoke.drawnAsInstancedMeshes = 1;
        smoke.meshKey = bStringHashConst(kDemoSmokeCurlModel);
        smoke.fade[0] = smoke.fade[1] = 0.0f;
        smoke.fade[2] = heavy ? 1.1f : 0.75f;
        smoke.fade[3] = heavy ? 0.3f : 0.25f;
        emitters.push_back(smoke);
        AcidEffectData effect;
        effect.key = DemoEngineSmokeEffect(heavy);
        effect.emitters = {smoke.key};
        effect.radius = 4.0f;
        effects.push_back(effect);
    }
}

// The car attributes of the demo's car types (class car_visuals, each collection keyed by the
// lower-case key of its car type's name): the vehicle budget cost and the engine smoke effects.
void AddCarVisuals(VaultWriter& w)
{
    VaultClass visuals;
    visuals.key = kDemoCarVisualsClass;
    visuals.collectionSlots = 2;
    visuals.definitions = {{Key("Budget"), Key("int32_t"), 0, 4, 0, kDemoDefNode},
                           {kDemoHeavyEngineSmokeKey, Key("int32_t"), 0, 4, 0, kDemoDefNode},
                           {kDemoLightEngineSmokeKey, Key("int32_t"), 0, 4, 0, kDemoDefNode}};
    AddDemoTyreRenderDefinitions(visuals.definitions); // skid width, dust and slide
    w.AddClass(visuals);
    for (const DemoCarType& t : DemoCarTypes()) {
        VaultCollection c;
        c.key = Attrib::StringToLowerCaseKey(t.name);
        c.classKey = kDemoCarVisualsClass;
        c.nodes.push_back({Key("Budget"), uint32_t(t.budget), Key("int32_t"), kDemoInlineNode});
        c.nodes.push_back({kDemoHeavyEngineSmokeKey, DemoEngineSmokeEffect(true), Key("int32_t"), kDemoInlineNode});
        c.nodes.push_back({kDemoLightEngineSmokeKey, DemoEngineSmokeEffect(false), Key("int32_t"), kDemoInlineNode});
        AddDemoCarVisualsPovNodes(w, c.nodes);
        AddDemoTyreRenderNodes(w, c.nodes);
        w.AddCollection(c);
    }
}

} // namespace

const DemoTrafficSet& DemoRunTraffic()
{
    // One car model throughout, the one the vehicle factory can build: a car asked for every second
    // in the city (at most 14 at once) and on a highway (at most 16), so the roads fill up to the
    // budget a race's density gives (a spawn point that turns out too near or taken costs its
    // entry the interval), and two highway formations on the lanes of a carriageway: a pair side
    // by side and a column down the middle lane.
    // The city's races bring a pattern of their own, which stands in for the place's pattern
    // while such a race runs: the same car, asked for every half second. A race places its
    // traffic on its own route 195-250 m ahead of the player, and on the demo's 300 x 200 m loop
    // such places lie ahead only in the seconds after the start and again near the loop's far
    // corner; an ask every half second puts enough asks into the start's window to fill the
    // race's budget there, where one a second filled two places of a sprint's eight until the
    // player turned onto the loop's north side. Free roaming keeps asking once a second.
    static const DemoTrafficSet set = {
        {
            {"default", {{kDemoDefaultVehicle, 1.0f, 14}}},
            {"highway", {{kDemoDefaultVehicle, 1.0f, 16}}},
            {kDemoCityRaceTrafficPattern, {{kDemoDefaultVehicle, 0.5f, 14}}},
        },
        // A pattern's lanes count across the whole road from its left: on the demo's two-way
        // highway (three lanes each way) lanes 3 to 5 are those of the pattern's own way.
        {
            {"hwy_pair", {{2, 3, kDemoDefaultVehicle, 0, 25.0f}, {2, 4, kDemoDefaultVehicle, 0, 25.0f}}},
            {"hwy_column",
             {{1, 4, kDemoDefaultVehicle, 0, 25.0f}, {6, 4, kDemoDefaultVehicle, 0, 25.0f},
              {11, 4, kDemoDefaultVehicle, 0, 25.0f}}},
        },
        {
            {"default", 1, {"hwy_pair", "hwy_column"}},
        },
    };
    return set;
}

std::vector<uint8_t> WriteDemoAttributesPack(const DemoAttributesOptions& options)
{
    VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = {
        {"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {kRatingWeightType, kRatingWeightSize},
        {"Qv::Reflection::Text", 4}, {"AxlePairCurve", 2 * VaultWriter::kStoredCurveSize},
        {kControllerMapEntryType, kControllerMapEntrySize}, {kDemoSurfaceEffectRowType, kDemoSurfaceEffectRowSize}};
    for (const auto& t : PresetRideTypes())
        types.push_back(t);
    for (const auto& t : DemoDamageTypes())
        types.push_back(t);
    for (const auto& t : DemoCameraTypes())
        types.push_back(t);
    for (const auto& t : DemoAITuningTypes())
        types.push_back(t);
    for (const auto& t : DemoPursuitTypes())
        types.push_back(t);
    for (const auto& t : DemoRoadBlockTypes())
        types.push_back(t);
    for (const auto& t : DemoRoadBlockPropTypes())
        if (std::none_of(types.begin(), types.end(), [&t](const auto& u) { return u.first == t.first; }))
            types.push_back(t);
    for (const auto& t : DemoTrafficTypes())
        types.push_back(t);
    for (const auto& t : SirenAttributeTypes())
        types.push_back(t);
    for (const auto& t : RenderStateTypes())
        types.push_back(t);
    AddDemoGameplayTypes(types);
    AddDemoMomentTypes(types);
    // The helicopter part's inertia scale.
    if (std::none_of(types.begin(), types.end(), [](const auto& t) { return t.first == "Attrib::Types::Vector3"; }))
        types.push_back({"Attrib::Types::Vector3", 12});
    for (const auto& t : ReverbAttributeTypes()) {
        bool listed = false;
        for (const auto& u : types)
            listed = listed || u.first == t.first;
        if (!listed)
            types.push_back(t);
    }
    for (const auto& t : SpeechDataAttributeTypes()) {
        bool listed = false;
        for (const auto& u : types)
            listed = listed || u.first == t.first;
        if (!listed)
            types.push_back(t);
    }
    AddDemoGarageTypes(types);
    AddDemoWorldLookTypes(types);
    w.AddDatabase(16, 64, types);

    VaultClass car;
    car.key = Key("car");
    car.collectionSlots = 8;
    car.layoutSize = DemoCarLayout::kSize;
    car.definitions = {
        {Key("mass"), Key("float"), DemoCarLayout::kMass, 4, 0, kDefLayout},
        {Key("top_speed"), Key("float"), DemoCarLayout::kTopSpeed, 4, 0, kDefLayout},
        {Key("gears"), Key("int32_t"), 0, 4, 0, kDefArray},
        {Key("horsepower"), Key("int32_t"), 0, 4, 0, kDemoDefNode},
        {Key("tier"), Key("int32_t"), 0, 4, 0, kDemoDefNode},
    };
    w.AddClass(car);

    VaultClass race;
    race.key = Key("race");
    race.collectionSlots = 4;
    race.layoutSize = DemoRaceLayout::kSize;
    race.definitions = {
        {Key("laps"), Key("int32_t"), DemoRaceLayout::kLaps, 4, 0, kDefLayout},
        {Key("length_km"), Key("float"), DemoRaceLayout::kLength, 4, 0, kDefLayout},
        {Key("car"), Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
        {Key("reward"), Key("int32_t"), 0, 4, 0, kDemoDefNode},
    };
    w.AddClass(race);

    // The simulation's system settings: the named systems it starts, in order.
    VaultClass system;
    system.key = Key("system");
    system.collectionSlots = 1;
    system.layoutSize = 8 + 4 * kMaxSystems;
    system.definitions = {{kSystemListKey, Key("int32_t"), 0, 4, kMaxSystems, kDefLayoutArray}};
    w.AddClass(system);
    AddSystems(w, {"World", "WRoadNetwork", "CameraAI", "VehicleSystem", "RigidBodySystem"});

    // Parents come before their children: a collection binds against a parent already bound.
    AddCar(w, {"default", nullptr, 1300.0f, 190.0f, {3500, 2100, 1400, 1000}, 120, 1});
    AddCar(w, {"demo_coupe", "default", 1250.0f, 245.0f, {3300, 2000, 1450, 1100, 900}, 300, 2});
    AddCar(w, {"demo_coupe_gt", "demo_coupe", 1210.0f, 272.0f, {3200, 2050, 1500, 1150, 950, 800}, 0, 3});
    AddRace(w, {"default", nullptr, 1, 2.0f, "default", 1000});
    AddRace(w, {"demo_sprint", "default", 3, 4.5f, "demo_coupe_gt", 0});

    // The demo's vehicle: the default vehicle (which a vehicle without a car type record falls
    // back to) and the player's car, a 1400 kg car under its own tuning record.
    AddVehicleClasses(w);
    AddDemoAudioClass(w);
    AddDemoAudioRecords(w);
    // The police siren's thresholds, a far-start sequence and two transition sequences; the music
    // logic's tuning shares the class.
    const Sound::MusicTuning musicTuning = DemoMusicTuning();
    AddSirenClass(w, DemoSirenRecord(),
                  {{Key("siren_far_start"), Sound::kSirenFarStartParent, {{3, 0.6f}, {2, 0.6f}, {3, 0.6f}}},
                   {Key("siren_transition_a"), Sound::kSirenTransitionParent, {{4, 0.5f}, {5, 0.5f}}},
                   {Key("siren_transition_b"), Sound::kSirenTransitionParent, {{5, 0.4f}, {3, 0.4f}}}},
                  &musicTuning);
    AddDemoMoments(w);
    // The reverb presets: the first world and wall presets (where the reverbs start) and a second
    // world preset, larger and darker, for the route east of the start.
    WorldReverbPresetSpec route = DemoWorldReverbPreset(Key("world_reverb_01"));
    route.layout[9] = 2.5f;     // reverb time
    route.layout[10] = 70.0f;   // space size
    route.layout[15] = 0.3f;    // brightness
    route.transitionTime = 1.5f;
    // A second wall preset, nearer and brighter walls, for the route (the wall-reverb map).
    WallReverbPresetSpec routeWalls = DemoWallReverbPreset(Key("wall_reverb_01"));
    routeWalls.layout[8] = 12.0f;
    routeWalls.layout[9] = 0.85f;
    AddReverbPresetClasses(w, {DemoWorldReverbPreset(Key("world_reverb_00")), route},
                           {DemoWallReverbPreset(Key("wall_reverb_00")), routeWalls});
    // The police radio's speech data: a record for every line the demo's pursuits say.
    AddSpeechDataClass(w, DemoSpeechData());
    AddTuning(w, kDemoTuning, 1400.0f, {1.0f, 1.0f, 1.0f});
    AddVehicle(w, "default", nullptr, "default", kDemoTuning,
               {"RBVehicle", "ChassisHuman", "EngineRacer", "DamageRacer", "DrawRaceCar", "SoundRacer", "EffectsCar",
                "ResetCar"});
    // The player's car: the default vehicle's tuning record, which its ride's parts and sliders
    // tune.
    AddVehicle(w, kDemoPlayerCar, "default", kDemoPlayerCar, kDemoTuning, {}, true);
    // The quick car: the player's car on a stronger, taller-geared tuning of its own.
    AddTuning(w, kDemoQuickCarTuning, kDemoQuickCarMass, {1.0f, 1.0f, 1.0f}, kDemoQuickCarPower, kDemoQuickCarTopGear);
    AddVehicle(w, kDemoQuickCar, kDemoPlayerCar, kDemoQuickCar, kDemoQuickCarTuning, {});
    // The traffic's models: the "default" collection drawn and driven as it is, but with the common
    // damage behaviour (no tyres to puncture: traffic crosses a road block's spike strips whole)
    // and sounding as traffic (a traffic car's sound state, with its horn). The first is also the
    // default vehicle (the car made when a car type is not loaded), whose only record this is.
    for (const char* traffic : kDemoTrafficModels)
        AddVehicle(w, traffic, "default", "default", nullptr,
                   {"RBVehicle", "ChassisHuman", "EngineRacer", "DamageVehicle", "DrawRaceCar", "SoundTraffic",
                    "EffectsCar", "ResetCar"});
    // The opponents' racing cars: the player's car's layout (the default vehicle's behaviours), each
    // under a tuning record of its own (its mass and the power of its driving figures).
    for (const DemoCarType* car : DemoRacingCars()) {
        if (std::string_view(car->name) == kDemoPlayerCar)
            continue;
        const std::string tuning = DemoCarTuningName(*car);
        AddTuning(w, tuning.c_str(), car->mass, {1.0f, 1.0f, 1.0f}, car->power);
        AddVehicle(w, car->name, "default", car->name, tuning.c_str(), {});
    }
    // The police cars: the default vehicle's behaviours, but the police car's damage (no tyres to
    // puncture: a police car crosses its road block's spike strips whole) and sound (its siren),
    // under a tuning record of their own.
    for (const DemoCarType* car : DemoCopCars()) {
        const std::string tuning = DemoCarTuningName(*car);
        AddTuning(w, tuning.c_str(), car->mass, {1.0f, 1.0f, 1.0f}, car->power);
        AddVehicle(w, car->name, "default", car->name, tuning.c_str(),
                   {"RBVehicle", "ChassisHuman", "EngineRacer", "DamageCopCar", "DrawRaceCar", "SoundCop", "EffectsCar",
                    "ResetCar"});
    }
    AddPresetRides(w); // the demo car as the player car database's preset ride
    AddStockCars(w);   // the dealer's stock
    AddDemoPlayerCops(w); // the cops' side's player car of a cops-and-robbers round
    // The player car's part collections, its car collection without figures of its own.
    AddDemoCarParts(w, kDemoPlayerCar, CarLayoutBytes({kDemoPlayerCar, nullptr, 0.0f, 0.0f, {}, 0, 0}));
    // Every car type's kits, and the car collections of the car types that have none yet (those
    // of the player's car and of the traffic's "default" are written above).
    AddDemoCarKits(w, {kDemoPlayerCar, "default"});
    AddDemoGarageRecords(w);
    AddCarVisuals(w);
    AddDemoCameraClasses(w, DemoCameraData());
    // What the boot pass rates the cars by, and a car with two upgrade levels for it to rate.
    AddDemoRatingData(w);
    AddDemoRatedCar(w);
    AddDemoDamageClass(w); // the damage data every driver class falls back to
    AddDemoRigidBodySpecs(w); // the body settings every vehicle and prop falls back to
    AddDemoChopperSpecs(w);   // the flight settings every helicopter flies by
    AddDemoVehicleKinds(w);   // a helicopter and a tractor unit
    // The police helicopter: the demo helicopter's behaviours under its own model name.
    AddVehicle(w, kDemoCopHelicopter, kDemoChopper, kDemoCopHelicopter, nullptr, {});
    AddDemoControllerConfig(w); // the human driver's controller configuration
    AddDemoAITuning(w);         // the AI tuning records the vehicles name, with their collision responses
    AddDemoGameplayClass(w);    // the class of the gameplay packs' records
    AddDemoAdaptiveDifficulty(w); // what a career race's win, loss or restart does to the difficulty
    // Heat, the cost to the state, the racers' catch-up curves and the pursuit's records.
    AddDemoPursuitData(w, options.pursuit != nullptr ? *options.pursuit : DemoCityPursuit());
    // The police's road-block layouts.
    AddDemoRoadBlocks(w, options.roadBlocks != nullptr ? *options.roadBlocks : DemoRoadBlockCollections());
    AddDemoCopManagerData(w);   // the cop manager's hit-and-run record
    AddDemoCutSceneAttributes(w); // the cut-scenes' `nis` collections
    // The traffic manager's city and highway patterns.
    AddDemoTrafficData(w, options.traffic != nullptr ? *options.traffic : DemoRunTraffic());
    AddRenderStateClasses(w, DemoRenderStates()); // the renderer's default render states
    AddDemoRenderMaterials(w); // the materials the demo's meshes name, each with its effect
    AddDemoSteeringResponses(w); // the player's steering response curves
    AddDemoSurfaces(w);          // the default road surface, with what the tyres' skid marks read
    AddDemoWorldLook(w);         // the world's visual style, where the sun stands
    // The world steam's emitter and effect collections (the particle chunks place it).
    {
        EmitterData steam;
        steam.key = bStringHashConst("WORLD_STEAM_EMITTER");
        steam.rate = 20.0f;
        steam.lifetime = 2.5f;
        steam.lifetimeVariance = 0.3f;
        steam.speed = 1.0f;
        steam.speedVariance = 0.5f;
        steam.spread = 25.0f;
        steam.drag = 0.6f;
        steam.gravity = -0.4f;
        steam.startSpin = 30.0f;
        SetDemoPuffLook(steam, 0.9f, 0.25f, 0.4f, 1.2f);
        AcidEffectData effect;
        effect.key = bStringHashConst("WORLD_STEAM");
        effect.emitters = {steam.key};
        effect.radius = 10.0f;
        std::vector<EmitterData> emitters = {steam};
        std::vector<AcidEffectData> effects = {effect};
        AddDemoEngineSmoke(emitters, effects);
        AddDemoTyreSmoke(emitters, effects);
        AddDemoCollisionParticles(emitters, effects);
        AddParticleClasses(w, emitters, effects);
    }
    AddDemoCollisionEffectRecords(w); // the particle effects the collision effect tables name
    return WriteVaultPack({{"db", w.Build()}});
}

std::vector<uint8_t> WriteDemoCarsVaultPack()
{
    VaultWriter w("cars");
    w.AddDependency("db.vlt");
    AddCar(w, {"demo_hatch", "default", 1080.0f, 185.0f, {3600, 2000, 1300, 950, 780}, 150, 0});
    AddCar(w, {"demo_hatch_turbo", "demo_hatch", 1120.0f, 215.0f, {3600, 2000, 1300, 950, 780}, 190, 2});
    return WriteVaultPack({{"cars", w.Build()}});
}

} // namespace nrtools
