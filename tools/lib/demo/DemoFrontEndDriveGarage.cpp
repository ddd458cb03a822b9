#include "demo/DemoFrontEndDriveGarage.h"

#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoCarParts.h"
#include "demo/DemoCarSkins.h"
#include "game/core/string/bStringHash.h"
#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

constexpr uint8_t kDefArray = 0x01;
constexpr uint8_t kDefLayout = 0x02;
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kPointerNode = 0x00;
constexpr const char* kStatBoostType = "StatBoost";
constexpr const char* kVinylGroupType = "VinylGroupRecord";
constexpr const char* kEconomyRecordType = "PartEconomyRecord";
constexpr const char* kTuningEntryType = "TuningEntryRecord";
constexpr const char* kSliderUnlockType = "PhysicsTuningSliderUnlock";
constexpr const char* kTuningDescriptionType = "PhysicsTuningDescription";
constexpr const char* kAttributeReferenceType = "AttributeReference";

// An array node value: header (capacity, count, element size, type word), then the elements.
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

std::vector<uint8_t> StatBoost(uint32_t index, float amount)
{
    std::vector<uint8_t> e(kDemoStatBoostSize);
    std::memcpy(&e[0], &index, 4);
    std::memcpy(&e[4], &amount, 4);
    return e;
}

std::vector<uint8_t> Reference(uint32_t classKey, uint32_t collectionKey)
{
    const uint32_t words[3] = {classKey, collectionKey, 0};
    std::vector<uint8_t> e(sizeof words);
    std::memcpy(e.data(), words, sizeof words);
    return e;
}

// A part's 64-byte economy record: on sale (purchasable) at `price`, the same for the four car
// variants, unlocked (level 0) for all; a price of 0 leaves the record all zero (free).
std::vector<uint8_t> EconomyRecord(int32_t price)
{
    std::vector<uint8_t> e(kDemoEconomyRecordSize, 0);
    if (price <= 0)
        return e;
    std::memcpy(&e[8], &price, 4);
    for (int variant = 0; variant < 4; ++variant)
        std::memcpy(&e[16 + 4 * variant], &price, 4);
    e[32] = 1;
    return e;
}

std::string TextName(const DemoTuningSlider& s, const char* suffix) { return std::string(s.text) + suffix; }

// The tuning targets' fixed block: four floats (the second the value at the slider's negative
// end, the fourth at its positive end, in percent), the attribute reference {class, attribute},
// the element index and the one-element flag.
struct TargetLayout {
    static constexpr uint16_t kMinPercent = 4;
    static constexpr uint16_t kMaxPercent = 12;
    static constexpr uint16_t kAttributeReference = 16;
    static constexpr uint16_t kElementIndex = 24;
    static constexpr uint16_t kIsElement = 28;
    static constexpr uint16_t kSize = 32;
};

// A tuning target: `attribute` of the car's tuning record, all its elements or (element >= 0)
// that one, between the two percentages.
struct DemoTarget {
    const char* name;
    const char* attribute;
    int element;
    const float* percent;
};
// The slider each target belongs to, and whether it follows the slider.
struct DemoSliderTarget {
    const char* slider;
    DemoTarget target;
    bool follows;
};
constexpr DemoSliderTarget kDemoSliderTargets[] = {
    {kDemoRideHeightSlider, {"tune_target_ride_height", "ride_height", -1, kDemoRideHeightPercent}, true},
    // Towards "Drift" the rear springs stiffen and the front ones soften: the tail lets go first.
    {kDemoHandlingSlider, {"tune_target_rear_springs", "spring_rate", 1, kDemoHandlingPercent}, true},
    {kDemoHandlingSlider, {"tune_target_front_springs", "spring_rate", 0, kDemoHandlingPercent}, false},
};

// The sliders' collections (each with its targets' descriptions) and the targets.
void AddSliderTargets(VaultWriter& w, uint32_t sliderClass)
{
    VaultClass targets;
    targets.key = Key(kDemoTuningTargetClass);
    targets.collectionSlots = 1;
    targets.layoutSize = TargetLayout::kSize;
    targets.definitions = {
        {Key("MinPercent"), Key("float"), TargetLayout::kMinPercent, 4, 0, kDefLayout},
        {Key("MaxPercent"), Key("float"), TargetLayout::kMaxPercent, 4, 0, kDefLayout},
        {Key("AttributeReference"), Key(kAttributeReferenceType), TargetLayout::kAttributeReference, 8, 0, kDefLayout},
        {Key("ElementIndex"), Key("int32_t"), TargetLayout::kElementIndex, 4, 0, kDefLayout},
        {Key("IsElement"), Key("bool"), TargetLayout::kIsElement, 1, 0, kDefLayout}};
    w.AddClass(targets);
    for (const DemoSliderTarget& t : kDemoSliderTargets) {
        std::vector<uint8_t> layout(TargetLayout::kSize, 0);
        std::memcpy(&layout[TargetLayout::kMinPercent], &t.target.percent[0], 4);
        std::memcpy(&layout[TargetLayout::kMaxPercent], &t.target.percent[1], 4);
        const uint32_t reference[2] = {Key("car_tuning"), Key(t.target.attribute)};
        std::memcpy(&layout[TargetLayout::kAttributeReference], reference, sizeof reference);
        const uint32_t index = t.target.element >= 0 ? uint32_t(t.target.element) : 0u;
        std::memcpy(&layout[TargetLayout::kElementIndex], &index, 4);
        layout[TargetLayout::kIsElement] = t.target.element >= 0 ? 1 : 0;
        VaultCollection c;
        c.key = Key(t.target.name);
        c.classKey = targets.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        w.AddCollection(c);
    }

    VaultClass slider;
    slider.key = sliderClass;
    slider.collectionSlots = 1;
    slider.definitions = {
        {Key("tunings"), Key(kTuningDescriptionType), 0, uint16_t(kDemoTuningDescriptionSize), 0, kDefArray}};
    w.AddClass(slider);
    for (const DemoTuningSlider& s : kDemoTuningSliderList) {
        std::vector<std::vector<uint8_t>> descriptions;
        for (const DemoSliderTarget& t : kDemoSliderTargets) {
            if (std::strcmp(t.slider, s.slider) != 0)
                continue;
            std::vector<uint8_t> e = Reference(targets.key, Key(t.target.name));
            e.resize(kDemoTuningDescriptionSize, 0);
            e[12] = t.follows ? 1 : 0;
            descriptions.push_back(e);
        }
        VaultCollection c;
        c.key = Key(s.slider);
        c.classKey = sliderClass;
        if (!descriptions.empty())
            c.nodes.push_back({Key("tunings"), AddArray(w, uint16_t(kDemoTuningDescriptionSize), descriptions),
                               Key(kTuningDescriptionType), kArrayNode});
        w.AddCollection(c);
    }
}

// The tuning list "all" and the tuning-slot list, both naming the sliders in the same order.
void AddTuningLists(VaultWriter& w)
{
    const uint32_t sliderClass = Key("physics_tuning_slider");
    std::vector<std::vector<uint8_t>> entries, slots;
    for (const DemoTuningSlider& s : kDemoTuningSliderList) {
        const std::vector<uint8_t> reference = Reference(sliderClass, Key(s.slider));
        std::vector<uint8_t> e(kDemoTuningEntrySize, 0);
        std::memcpy(e.data(), reference.data(), reference.size());
        const uint32_t texts[4] = {bStringHash(s.text), bStringHash(TextName(s, "_LEFT").c_str()),
                                   bStringHash(TextName(s, "_RIGHT").c_str()), bStringHash(TextName(s, "_DESC").c_str())};
        std::memcpy(&e[12], texts, sizeof texts);
        entries.push_back(e);
        slots.push_back(reference);
    }
    VaultClass list;
    list.key = kDemoTuningListClass;
    list.collectionSlots = 1;
    list.definitions = {{kDemoTuningEntriesKey, Key(kTuningEntryType), 0, uint16_t(kDemoTuningEntrySize), 0, kDefArray}};
    w.AddClass(list);
    VaultCollection all;
    all.key = Key("all");
    all.classKey = list.key;
    all.nodes.push_back({kDemoTuningEntriesKey, AddArray(w, uint16_t(kDemoTuningEntrySize), entries), Key(kTuningEntryType), kArrayNode});
    w.AddCollection(all);

    VaultClass slotList;
    slotList.key = kDemoTuningSlotListClass;
    slotList.collectionSlots = 1;
    slotList.definitions = {{kDemoTuningSlotsKey, Key("Attrib::RefSpec"), 0, 12, 0, kDefArray}};
    w.AddClass(slotList);
    VaultCollection sliders;
    sliders.key = kDemoTuningSlotListCollection;
    sliders.classKey = slotList.key;
    sliders.nodes.push_back({kDemoTuningSlotsKey, AddArray(w, 12, slots), Key("Attrib::RefSpec"), kArrayNode});
    w.AddCollection(sliders);
    AddSliderTargets(w, sliderClass);
}

// One level's part_physics array node: its key, element type and size, and elements.
struct PhysicsNode {
    uint32_t key;
    uint32_t type;
    uint32_t elementSize;
    std::vector<std::vector<uint8_t>> elements;
};

// A performance package part of the player's car: the part collection `name` (kind 1, part indices
// 1 to the number of levels, its group `slot`), its `physics` array naming at each level's kit
// number a part_physics collection "`name`_`level`" holding that level's node (kit number 0, the
// stock part, names nothing), and its economy collection "`name`_economy" with a record per part
// index: the stock part free, each level on sale at its price.
void AddPackagePart(VaultWriter& w, uint32_t physicsClass, uint32_t economyClass, const char* name, const char* slot,
                    const std::vector<PhysicsNode>& levels, const int32_t* prices)
{
    std::vector<std::vector<uint8_t>> physics = {Reference(0, 0)};
    std::vector<std::vector<uint8_t>> records = {EconomyRecord(0)};
    for (size_t i = 0; i < levels.size(); ++i) {
        VaultCollection c;
        c.key = Key((std::string(name) + "_" + std::to_string(i + 1)).c_str());
        c.classKey = physicsClass;
        c.nodes.push_back({levels[i].key, AddArray(w, uint16_t(levels[i].elementSize), levels[i].elements), levels[i].type,
                           kArrayNode});
        w.AddCollection(c);
        physics.push_back(Reference(physicsClass, c.key));
        records.push_back(EconomyRecord(prices[i]));
    }
    VaultCollection economy;
    economy.key = Key((std::string(name) + "_economy").c_str());
    economy.classKey = economyClass;
    economy.nodes.push_back({kDemoEconomyRecordsKey, AddArray(w, uint16_t(kDemoEconomyRecordSize), records),
                             Key(kEconomyRecordType), kArrayNode});
    w.AddCollection(economy);

    std::vector<uint8_t> layout(DemoCarPartLayout::kSize, 0);
    const int32_t kind = 1, first = 1, last = int32_t(levels.size());
    std::memcpy(&layout[DemoCarPartLayout::kKind], &kind, 4);
    std::memcpy(&layout[DemoCarPartLayout::kFirstIndex], &first, 4);
    std::memcpy(&layout[DemoCarPartLayout::kLastIndex], &last, 4);
    VaultCollection part;
    part.key = Key(name);
    part.classKey = Key("car_part");
    part.hasLayout = true;
    part.layoutOffset = w.AddData(layout.data(), layout.size());
    part.nodes.push_back({Key("group"), w.AddText(slot), Key("Qv::Reflection::Text"), kPointerNode});
    part.nodes.push_back({kDemoPartPhysicsArray, AddArray(w, 12, physics), Key("Attrib::RefSpec"), kArrayNode});
    const std::vector<uint8_t> economyReference = Reference(economyClass, economy.key);
    part.nodes.push_back({kDemoPartEconomyKey, w.AddData(economyReference.data(), economyReference.size()),
                          Key("Attrib::RefSpec"), kPointerNode});
    w.AddCollection(part);
}

} // namespace

std::vector<std::pair<std::string, std::string>> DemoTuningTexts()
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const DemoTuningSlider& s : kDemoTuningSliderList) {
        texts.emplace_back(s.text, s.title);
        texts.emplace_back(TextName(s, "_LEFT"), s.left);
        texts.emplace_back(TextName(s, "_RIGHT"), s.right);
        texts.emplace_back(TextName(s, "_DESC"), s.description);
    }
    return texts;
}

void AddDemoGarageTypes(std::vector<std::pair<std::string, uint32_t>>& types)
{
    for (const auto& t : {std::pair<std::string, uint32_t>{kStatBoostType, kDemoStatBoostSize},
                          std::pair<std::string, uint32_t>{kVinylGroupType, kDemoVinylGroupSize},
                          std::pair<std::string, uint32_t>{kEconomyRecordType, kDemoEconomyRecordSize},
                          std::pair<std::string, uint32_t>{kTuningEntryType, kDemoTuningEntrySize},
                          std::pair<std::string, uint32_t>{kSliderUnlockType, kDemoSliderUnlockSize},
                          std::pair<std::string, uint32_t>{kTuningDescriptionType, kDemoTuningDescriptionSize},
                          std::pair<std::string, uint32_t>{kAttributeReferenceType, 8},
                          std::pair<std::string, uint32_t>{"bool", 1},
                          std::pair<std::string, uint32_t>{DemoSlotCamera::kEntryType, DemoSlotCamera::kEntrySize}}) {
        bool listed = false;
        for (const auto& u : types)
            listed = listed || u.first == t.first;
        if (!listed)
            types.push_back(t);
    }
}

void AddDemoGarageRecords(VaultWriter& w)
{
    // The performance parts' levels: one part_physics collection each, the engine's stat boosts
    // and the suspension's slider unlocks growing with it.
    VaultClass physics;
    physics.key = kDemoPartPhysicsClass;
    physics.collectionSlots = 2;
    physics.definitions = {
        {kDemoStatBoostsKey, Key(kStatBoostType), 0, uint16_t(kDemoStatBoostSize), 0, kDefArray},
        {kDemoSliderUnlocksKey, Key(kSliderUnlockType), 0, uint16_t(kDemoSliderUnlockSize), 0, kDefArray}};
    w.AddClass(physics);
    VaultClass economy;
    economy.key = Key("part_economy");
    economy.collectionSlots = 1;
    economy.definitions = {
        {kDemoEconomyRecordsKey, Key(kEconomyRecordType), 0, uint16_t(kDemoEconomyRecordSize), 0, kDefArray}};
    w.AddClass(economy);

    // The stock body kit's economy (kit 0 on sale), and the kit's part collection, whose layout
    // starts with the reference to it (its kind word at +8 stays 0).
    VaultCollection kitEconomy;
    kitEconomy.key = Key(kDemoStockKitEconomy);
    kitEconomy.classKey = economy.key;
    kitEconomy.nodes.push_back({kDemoEconomyRecordsKey,
                                AddArray(w, uint16_t(kDemoEconomyRecordSize), {EconomyRecord(kDemoBodyKitPrice)}),
                                Key(kEconomyRecordType), kArrayNode});
    w.AddCollection(kitEconomy);
    std::vector<uint8_t> kitLayout(DemoCarPartLayout::kSize, 0);
    const std::vector<uint8_t> kitEconomyReference = Reference(economy.key, kitEconomy.key);
    std::memcpy(kitLayout.data(), kitEconomyReference.data(), kitEconomyReference.size());
    VaultCollection stockKit;
    stockKit.key = Key(kDemoStockKit);
    stockKit.classKey = Key("car_part");
    stockKit.hasLayout = true;
    stockKit.layoutOffset = w.AddData(kitLayout.data(), kitLayout.size());
    w.AddCollection(stockKit);

    // The engine: its levels raise the performance ratings.
    std::vector<PhysicsNode> engine;
    for (int level = 1; level <= kDemoEngineLevels; ++level)
        engine.push_back({kDemoStatBoostsKey, Key(kStatBoostType), kDemoStatBoostSize,
                          {StatBoost(39, kDemoEngineBoost39[level - 1]), StatBoost(37, kDemoEngineBoost37[level - 1])}});
    AddPackagePart(w, physics.key, economy.key, kDemoEnginePart, kDemoEngineSlotName, engine, kDemoEnginePrices);

    // The suspension: its levels widen the ride height and handling sliders' ranges.
    const uint32_t sliderClass = Key("physics_tuning_slider");
    std::vector<PhysicsNode> suspension;
    for (int level = 1; level <= kDemoSuspensionLevels; ++level) {
        std::vector<std::vector<uint8_t>> unlocks;
        for (const char* slider : {kDemoHandlingSlider, kDemoRideHeightSlider}) {
            std::vector<uint8_t> e = Reference(sliderClass, Key(slider));
            e.resize(kDemoSliderUnlockSize, 0);
            std::memcpy(&e[12], &kDemoSuspensionUnlocks[level - 1], 4);
            unlocks.push_back(e);
        }
        suspension.push_back({kDemoSliderUnlocksKey, Key(kSliderUnlockType), kDemoSliderUnlockSize, unlocks});
    }
    AddPackagePart(w, physics.key, economy.key, kDemoSuspensionPart, kDemoSuspensionSlotName, suspension,
                   kDemoSuspensionPrices);

    // The vinyl catalogue's group 0: labelled "Stripes", first in the display order, unlocked, each vinyl of
    // it at the group's price.
    VaultClass customization;
    customization.key = Attrib::StringToLowerCaseKey("customization");
    customization.collectionSlots = 1;
    customization.definitions = {
        {kDemoVinylGroupsKey, Key(kVinylGroupType), 0, uint16_t(kDemoVinylGroupSize), 0, kDefArray}};
    w.AddClass(customization);
    std::vector<uint8_t> group(kDemoVinylGroupSize, 0);
    group[0] = uint8_t(kDemoVinylGroupCategory);
    const uint32_t label = bStringHash(kDemoVinylGroupLabel);
    std::memcpy(&group[4], &label, 4);
    std::memcpy(&group[16], &kDemoVinylPrice, 4);
    VaultCollection groups;
    groups.key = customization.key;
    groups.classKey = customization.key;
    groups.nodes.push_back(
        {kDemoVinylGroupsKey, AddArray(w, uint16_t(kDemoVinylGroupSize), {group}), Key(kVinylGroupType), kArrayNode});
    w.AddCollection(groups);

    AddTuningLists(w);
}

} // namespace nrtools
