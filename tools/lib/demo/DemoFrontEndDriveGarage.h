#pragma once
// What the demo garage offers beyond paint and kits: an engine upgrade and a suspension package for
// the player's car in the performance shop, the tuning sliders and a vinyl group for its catalogue.
//
// The engine package: the part collection "ptn_901_tur_06_engine" (class "car_part", group
// "ENGINE_PACKAGE", levels 1 to 3), listed in the car's part table under the slot attribute
// "ENGINE_PACKAGE"; its `physics` array names, at each level's kit number, a `part_physics`
// collection whose `StatBoosts` ({u32 rating index, f32 amount}, 8 bytes) raise the combined
// ratings the garage's performance bars show (39 the first bar, 37 the second). Its economy
// collection ("ptn_901_tur_06_engine_economy", class "part_economy") holds a 64-byte record per
// part index: for sale at the level's price (the same for every car variant), unlocked for every
// car variant.
//
// The body kit the aftermarket offers (the stock kit, part collection "generic_stock" of class
// "car_part"): its layout starts with a reference to its economy collection
// ("generic_stock_economy"), whose record at kit 0 puts the kit on sale.
//
// The vinyl groups: the collection "customization" of the class "customization" holds the array
// 0xE3C199D3 of 20-byte group records; the demo's one group is category 0 (unlocked, listed, at
// the group's price), which the demo vinyl (category 0: the low byte of its part id) falls into.
//
// The suspension package: the part collection "ptn_901_tur_06_suspension" (group
// "SUSPENSION_PACKAGE", levels 1 to 3, sold like the engine), whose level's `part_physics`
// collection unlocks the ride height and handling sliders (`PhysicsTuningSliderUnlocks`: {the
// slider's reference, f32 range}, 16 bytes) by a wider range at each level.
//
// The tuning sliders: the collection "all" of the tuning-list class (0xCC5C3A32) holds the array
// 0x27025C30 of 28-byte entries, one per slider ({the slider's reference (class
// "physics_tuning_slider", the slider's collection key, a zero word), then the text keys of its
// title, left label, right label and description}); the tuning-slot list (class
// "tuning_slider_list", key 0x417A6827, collection 0x4DA22EC7, array 0xC84AB41B of references) names the same
// sliders in the same order, so that each slider's value keeps a slot of its own in a ride and in
// a stored car. Each slider has its collection of class "physics_tuning_slider", whose `tunings`
// ({the target's reference, u8 direction: non-zero when the target follows the slider}, 16
// bytes) name its tuning targets: collections of class "physics_tuning_target" whose fixed block
// holds four floats (the second `MinPercent`, the fourth `MaxPercent`: the target's value at the
// slider's ends in percent of the untuned one), `AttributeReference` ({car_tuning class key,
// attribute key}), `ElementIndex` (u32) and `IsElement` (u8: 1 scales that element alone). The
// ride height slider scales both axles' ride height; the handling slider stiffens the rear springs
// and softens the front ones towards "Drift" (the other way towards "Grip"). The steering, brake
// bias and nitrous sliders name no targets yet: what they would tune is a curve (steering speed,
// brake torque of both axles at once) or the nitrous, which the demo's cars lack. At position 0
// every factor is exactly 1, so an untuned ride drives as before.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

constexpr const char* kDemoEnginePart = "ptn_901_tur_06_engine";
constexpr const char* kDemoEngineSlotName = "ENGINE_PACKAGE";
constexpr int kDemoEngineLevels = 3;
// The stat boosts of each level (1..3) at the two combined ratings.
constexpr float kDemoEngineBoost39[kDemoEngineLevels] = {0.25f, 0.5f, 0.75f};
constexpr float kDemoEngineBoost37[kDemoEngineLevels] = {0.125f, 0.25f, 0.375f};
constexpr uint32_t kDemoVinylGroupCategory = 0;
// What the garage charges: each engine level, the body kit, a vinyl of the demo group.
constexpr int32_t kDemoEnginePrices[kDemoEngineLevels] = {2500, 6000, 25000};
constexpr int32_t kDemoBodyKitPrice = 3000;
constexpr int32_t kDemoVinylPrice = 500;
constexpr const char* kDemoStockKit = "generic_stock";
constexpr const char* kDemoStockKitEconomy = "generic_stock_economy";

// Attribute and class keys the game reads these records by.
constexpr uint32_t kDemoPartPhysicsClass = 0xC0EE4FD6u; // "part_physics"
constexpr uint32_t kDemoPartPhysicsArray = 0x6B868DDFu; // a car part's `physics`
constexpr uint32_t kDemoStatBoostsKey = 0xDE0DE826u;    // `StatBoosts`
constexpr uint32_t kDemoVinylGroupsKey = 0xE3C199D3u;
constexpr uint32_t kDemoPartEconomyKey = 0x15545372u; // a part group's economy collection
constexpr uint32_t kDemoEconomyRecordsKey = 0x3EF64943u;
constexpr uint32_t kDemoEconomyRecordSize = 64;
constexpr uint32_t kDemoStatBoostSize = 8;
constexpr uint32_t kDemoVinylGroupSize = 20;

// A tuning slider: its collection's name and the language texts of its title, end labels and
// description, whose names are `text`, `text`_LEFT, `text`_RIGHT and `text`_DESC.
struct DemoTuningSlider {
    const char* slider;
    const char* text;
    const char* title;
    const char* left;
    const char* right;
    const char* description;
};
constexpr int kDemoTuningSliderCount = 5;
// In the sliders' order; the fifth, nitrous, shows only on a car with a nitrous part fitted.
constexpr DemoTuningSlider kDemoTuningSliderList[kDemoTuningSliderCount] = {
    {"tune_steering", "CUST_TUNE_STEERING", "Steering", "Slow", "Quick", "How fast the front wheels turn in."},
    {"tune_handling", "CUST_TUNE_HANDLING", "Handling", "Grip", "Drift", "Whether the tail holds or slides out."},
    {"tune_brakes", "CUST_TUNE_BRAKES", "Brake bias", "Front", "Rear", "Which axle brakes the harder."},
    {"tune_ride_height", "CUST_TUNE_RIDE_HEIGHT", "Ride height", "Low", "High", "How far the body sits above the road."},
    {"tune_nitrous", "CUST_TUNE_NITROUS", "Nitrous", "Power", "Duration", "A strong short boost or a long mild one."},
};
constexpr uint32_t kDemoTuningListClass = 0xCC5C3A32u;
constexpr uint32_t kDemoTuningEntriesKey = 0x27025C30u;
constexpr uint32_t kDemoTuningEntrySize = 28;
constexpr uint32_t kDemoTuningSlotListClass = 0x417A6827u; // "tuning_slider_list"
constexpr uint32_t kDemoTuningSlotListCollection = 0x4DA22EC7u;
constexpr uint32_t kDemoTuningSlotsKey = 0xC84AB41Bu;
// What the ride height and handling sliders do at their ends, in percent of the untuned value.
constexpr float kDemoRideHeightPercent[2] = {75.0f, 125.0f};
constexpr float kDemoHandlingPercent[2] = {80.0f, 120.0f};
constexpr const char* kDemoRideHeightSlider = "tune_ride_height";
constexpr const char* kDemoHandlingSlider = "tune_handling";
constexpr const char* kDemoTuningTargetClass = "physics_tuning_target";
// The suspension package and the range each level unlocks on the two sliders.
constexpr const char* kDemoSuspensionPart = "ptn_901_tur_06_suspension";
constexpr const char* kDemoSuspensionSlotName = "SUSPENSION_PACKAGE";
constexpr int kDemoSuspensionLevels = 3;
constexpr float kDemoSuspensionUnlocks[kDemoSuspensionLevels] = {0.25f, 0.5f, 1.0f};
constexpr int32_t kDemoSuspensionPrices[kDemoSuspensionLevels] = {1500, 4000, 9000};
constexpr uint32_t kDemoSliderUnlocksKey = 0x6060C41Bu; // `PhysicsTuningSliderUnlocks`
constexpr uint32_t kDemoSliderUnlockSize = 16;
constexpr uint32_t kDemoTuningDescriptionSize = 16;
// The sliders' language texts (name, English text).
std::vector<std::pair<std::string, std::string>> DemoTuningTexts();

// The part_physics, part_economy and customization classes, the tuning list's and the tuning-slot
// list's, the sliders' and their targets'; the engine part, its three levels, its economy records,
// the suspension part, its levels and economy records, the stock kit and its economy records, the
// vinyl group collection, the tuning list "all" and the tuning-slot list, a collection per slider
// and the sliders' three targets (ride height, front and rear springs).
constexpr uint32_t kDemoGarageClasses = 7;
constexpr uint32_t kDemoGarageCollections = 1 + kDemoEngineLevels + 1 + 1 + kDemoSuspensionLevels + 1 + 2 + 1 + 2 +
                                            kDemoTuningSliderCount + 3;

// The database types the records need, added to `types` unless listed.
void AddDemoGarageTypes(std::vector<std::pair<std::string, uint32_t>>& types);
// The classes and collections, into the vault that holds the car part class.
void AddDemoGarageRecords(VaultWriter& w);

} // namespace nrtools
