#pragma once
// The demo content's attribute vaults, written with the vault writer: the pack "GLOBAL\ATTRIBUTES.BIN"
// (vault "db": the database, the classes "car" and "race" and their base collections) and the pack
// "GLOBAL\cars_vault.BIN" (vault "cars", bound against "db": more cars that inherit from db's).
//
// Inheritance in the demo: a collection reads the attributes it does not hold itself from its
// parent chain, then from its class's defaults.
//   car:  default <- demo_coupe <- demo_coupe_gt          (vault "db")
//         default <- demo_hatch <- demo_hatch_turbo       (vault "cars", parents across vaults)
//   race: default <- demo_sprint (its "car" reference names car/demo_coupe_gt)
//   pvehicle: default <- ptn_901_tur_06 (the player's car; both use car_tuning/demo_tuning)
//             default <- the opponents' seven racing cars (DemoCars.h), each with its own tuning
//             default <- demo_chopper, demo_tractor, trf_car_stw_83 (DemoVehicleSpecs.h)
//   car_visuals: one collection per car type of the car part database (DemoCars.h), each naming
//                the demo's nine driving-camera points of view (DemoCamera.h)
//   presetride: 0x1B676B66 (the player-car parent) <- ptn_901_tur_06 (its CarType: pvehicle/ptn_901_tur_06)
//               playercops <- player_cop_mst (its CarType: pvehicle/cop_car_mst_08; DemoPlayerCops.h)
#include "demo/DemoAITuning.h"
#include "demo/DemoAdaptiveDifficulty.h"
#include "demo/DemoAudio.h"
#include "demo/DemoCamera.h"
#include "demo/DemoCarParts.h"
#include "demo/DemoCars.h"
#include "demo/DemoCollisionEffects.h"
#include "demo/DemoFrontEndDriveGarage.h"
#include "demo/DemoCopManagerData.h"
#include "demo/DemoCutScenes.h"
#include "demo/DemoDamage.h"
#include "demo/DemoPlayerCops.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoRoadBlockProps.h"
#include "demo/DemoRoadBlocks.h"
#include "demo/DemoTrafficData.h"
#include "demo/DemoVehicleSpecs.h"
#include "demo/DemoWorldLook.h"
#include "formats/RenderStateWriter.h"
#include "demo/DemoSteering.h"
#include "demo/DemoSurfaces.h"

#include <cstdint>
#include <vector>

namespace nrtools {

constexpr const char* kDemoAttributesPath = "GLOBAL\\ATTRIBUTES.BIN";
constexpr const char* kDemoCarsVaultPath = "GLOBAL\\cars_vault.BIN";

// What the two packs hold together (the preset-ride class with its parent collection and the demo
// car's ride, the rating data's 2 classes and 5 collections, the damage
// class with its one collection, the damage socket and socket settings classes with the sockets'
// one collection, the car_visuals class with one collection per car type, the rigid-body settings
// class with its default collection, the helicopter, tractor and default vehicles, and the
// vehicles' damage specs class with its default collection, the controller class with the
// human driver's configuration, the AI tuning and collision-response classes with their
// collections, the pursuit's classes with theirs, the road-block layouts and the cop manager's
// hit-and-run record, the class of the gameplay packs' records, the run's traffic records and the
// renderer's four render-state classes with their states, the steering response curves and the
// particle system's emitter and effect classes with the world steam's two collections, and the
// road-surface class with its default surface, the world's visual style (where the sun stands,
// DemoWorldLook.h), and the garage's engine part with its three
// levels' physics and its economy records and the vinyl groups, included).
// The run's traffic: the traffic patterns "default", "highway" and the city races' own
// (kDemoCityRaceTrafficPattern), the highway patterns "hwy_pair" and "hwy_column" and the highway
// sequence "default" (difficulty 1), every car of them the demo's traffic car "trf_car_stw_83",
// which the vehicle factory builds for a traffic driver.
constexpr uint32_t kDemoRunTrafficCollections = 6;
// The traffic pattern the races in the city name as theirs ("TrafficPattern"): while one runs it
// stands in for the pattern of the place the player drives through.
constexpr const char* kDemoCityRaceTrafficPattern = "city_race";
// The police siren's class: its "default" collection, the two sequence parents and three sequences.
constexpr uint32_t kDemoSirenClasses = 1;
// The traffic's four models (the traffic data's vehicles): vehicle records of their own under the
// "default" vehicle collection, sounding as traffic. The first is the default vehicle
// (kDemoDefaultVehicle), which has no other record.
constexpr uint32_t kDemoTrafficModelCollections = 4;
constexpr const char* kDemoTrafficModels[kDemoTrafficModelCollections] = {"trf_car_stw_83", "trf_van_box_21", "trf_trk_sem_40", "trf_cab_yel_11"};
constexpr uint32_t kDemoSirenCollections = 6;
constexpr uint32_t kDemoSirenCollectionsWithParent = 5;
// The police radio's speech data: its class and a record for each of the 115 lines the demo's
// pursuits say (DemoSpeechLines).
constexpr uint32_t kDemoSpeechDataClasses = 1;
constexpr uint32_t kDemoSpeechDataCollections = 115;
// The reverbs' world and wall preset classes: two world presets and two wall presets.
constexpr uint32_t kDemoReverbClasses = 2;
constexpr uint32_t kDemoReverbCollections = 4;
// The render materials: their class and the world's, the car bodies', the sky's and the skinned figures' materials
// (DemoRenderMaterials.h).
constexpr uint32_t kDemoRenderMaterialClasses = 1;
constexpr uint32_t kDemoRenderMaterialCollections = 4;
// The dealer's stock: a collection of the preset-ride class (not under the preset rides' parent)
// per racing car but the player's own, each naming its vehicle and listed with type 1.
constexpr uint32_t kDemoStockVehicleAttribute = 0xF833C06Fu;
constexpr uint32_t kDemoStockCarCollections = 7;
constexpr uint32_t kDemoAttributeClasses = 18 + kDemoRenderMaterialClasses + kDemoGarageClasses + kDemoSpeechDataClasses + kDemoSirenClasses + kDemoCarPartClasses + kDemoAudioClasses + kDemoAITuningClasses + kDemoPursuitClasses + kDemoRoadBlockClasses +
                                           kDemoCopManagerClasses + kDemoTrafficClasses + kDemoRenderStateClasses +
                                           kDemoSteeringClasses + kDemoCameraClasses + kDemoCutSceneClasses +
                                           kDemoReverbClasses + kDemoSurfaceClasses + kDemoHelicopterClasses + kDemoCarKitClasses +
                                           kDemoCarPieceClasses + kDemoWorldLookClasses + kDemoCollisionEffectClasses +
                                           kDemoAdaptiveClasses;
// The engine smoke of a damaged car: two emitters and their two effects; the tyres' smoke: an
// emitter and its effect.
constexpr uint32_t kDemoEngineSmokeCollections = 4;
constexpr uint32_t kDemoTyreSmokeCollections = 2;
// The quick car's vehicle and tuning records (below; the vehicle has the player's car as its
// parent) and, as a car type of its own, its car collection and its car visuals.
constexpr uint32_t kDemoQuickCarCollections = 4;
// (The 34 below counts the three controller configurations of DemoControllers.h among its own.)
constexpr uint32_t kDemoAttributeCollections = 34 + kDemoTrafficModelCollections + kDemoEngineSmokeCollections + kDemoTyreSmokeCollections + kDemoStockCarCollections + kDemoRenderMaterialCollections + kDemoGarageCollections + kDemoSpeechDataCollections + kDemoSirenCollections + kDemoCarPartCollections + kDemoAudioCollections + kDemoOpponentCarCollections + kDemoCopCarCollections + kDemoAITuningCollections + kDemoPursuitCollections +
                                               kDemoRoadBlockCollections + kDemoCopManagerCollections +
                                               kDemoRunTrafficCollections + kDemoRenderStateCollections +
                                               kDemoSteeringCollections + kDemoCameraCollections +
                                               kDemoCutSceneCollections + kDemoReverbCollections +
                                               kDemoSurfaceCollections + kDemoPlayerCopCollections +
                                               kDemoHelicopterCollections + kDemoCarKitCollections +
                                               kDemoCarPieceCollections + kDemoRoadBlockPropCollections +
                                               kDemoWorldLookCollections + kDemoQuickCarCollections +
                                               kDemoCollisionEffectCollections + kDemoAdaptiveCollections;
// The traffic's four models have "default" as their parent; the alongside horn pattern's two
// variants have theirs; the quick car has the player's car.
constexpr uint32_t kDemoCollectionsWithParent = 10 + kDemoSirenCollectionsWithParent + kDemoOpponentCars + kDemoCopVehicles +
                                                kDemoPlayerCopCollectionsWithParent + kDemoSurfaceCollectionsWithParent +
                                                kDemoTrafficModelCollections + 2 + 1;

// The demo vehicle: the player's car is the game's default model; its tuning record.
constexpr const char* kDemoPlayerCar = "ptn_901_tur_06";
constexpr const char* kDemoTuning = "demo_tuning";
// The quick car: the player's car (its model, parts and behaviours: a vehicle record under the
// player's) on a tuning record of its own, its driving figures kDemoQuickCarPower times as strong
// and a taller top gear, so that it passes 60 m/s well within the highway's length (the player's
// car reaches 58 m/s only after 859 m). A race names it as the car its player drives.
constexpr const char* kDemoQuickCar = "ptn_901_rs_07";
constexpr const char* kDemoQuickCarTuning = "ptn_901_rs_07_tuning";
constexpr float kDemoQuickCarPower = 1.6f;
constexpr float kDemoQuickCarMass = 1400.0f; // kg, as the player's car
constexpr float kDemoQuickCarTopGear = 0.85f;
// The preset-ride class, the player car database's parent collection of the preset rides and the
// rides' handle and type attributes.
constexpr uint32_t kDemoPresetRideClass = 0x27E73952u;
constexpr uint32_t kDemoPresetRideParent = 0x1B676B66u;
constexpr uint32_t kDemoPresetHandleAttribute = 0x9604791Eu;
constexpr uint32_t kDemoPresetTypeAttribute = 0xB216255Au;

// Layout of the demo "car" class (60 bytes, the size the game's car accessor reads): mass (kg) and
// top speed (km/h) as floats. Bytes 12..23 stay free for the reference to a car's part table and
// bytes 36..47 for the one to its kit table (DemoCarParts.h); the gear ratios (int32, per mille,
// up to 6) are an array attribute of the collection's own.
struct DemoCarLayout {
    static constexpr uint16_t kMass = 0;
    static constexpr uint16_t kTopSpeed = 4;
    static constexpr uint16_t kSize = 60;
};
// Layout of the demo "race" class: laps (int32) and length (km, float).
struct DemoRaceLayout {
    static constexpr uint16_t kLaps = 0;
    static constexpr uint16_t kLength = 4;
    static constexpr uint16_t kSize = 8;
};

struct DemoPursuitSpec;
struct DemoRoadBlockCollection;

// The run's traffic records (kDemoRunTrafficCollections collections, above).
const DemoTrafficSet& DemoRunTraffic();

// What a run may write in place of the demo's own records (null: the demo's).
struct DemoAttributesOptions {
    const DemoPursuitSpec* pursuit = nullptr;
    const std::vector<DemoRoadBlockCollection>* roadBlocks = nullptr;
    const DemoTrafficSet* traffic = nullptr; // the traffic records (null: DemoRunTraffic)
};

// The pack files' bytes.
std::vector<uint8_t> WriteDemoAttributesPack(const DemoAttributesOptions& options = {});
std::vector<uint8_t> WriteDemoCarsVaultPack();

} // namespace nrtools
