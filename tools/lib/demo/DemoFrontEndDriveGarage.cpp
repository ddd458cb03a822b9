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
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kPointerNode = 0x00;
constexpr const char* kStatBoostType = "StatBoost";
constexpr const char* kVinylGroupType = "VinylGroupRecord";
constexpr const char* kEconomyRecordType = "PartEconomyRecord";
constexpr const char* kTuningEntryType = "TuningEntryRecord";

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

std::string LevelName(int level) { return std::string(kDemoEnginePart) + "_" + std::to_string(level); }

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
    // The engine's levels: one part_physics collection each, its stat boosts growing with it.
    VaultClass physics;
    physics.key = kDemoPartPhysicsClass;
    physics.collectionSlots = 2;
    physics.definitions = {{kDemoStatBoostsKey, Key(kStatBoostType), 0, uint16_t(kDemoStatBoostSize), 0, kDefArray}};
    w.AddClass(physics);
    std::vector<std::vector<uint8_t>> levels;
    // Kit number 0 (the stock engine) names nothing.
    levels.push_back(Reference(0, 0));
    for (int level = 1; level <= kDemoEngineLevels; ++level) {
        VaultCollection c;
        c.key = Key(LevelName(level).c_str());
        c.classKey = physics.key;
        c.nodes.push_back({kDemoStatBoostsKey,
                           AddArray(w, uint16_t(kDemoStatBoostSize),
                                    {StatBoost(39, kDemoEngineBoost39[level - 1]), StatBoost(37, kDemoEngineBoost37[level - 1])}),
                           Key(kStatBoostType), kArrayNode});
        w.AddCollection(c);
        levels.push_back(Reference(physics.key, c.key));
    }

    // Its economy: a record per part index (no name, unlocked, level 0 for every variant:
    // "showroom0"); index 0, the stock engine, is free, each level is on sale at its price.
    VaultClass economy;
    economy.key = Key("part_economy");
    economy.collectionSlots = 1;
    economy.definitions = {
        {kDemoEconomyRecordsKey, Key(kEconomyRecordType), 0, uint16_t(kDemoEconomyRecordSize), 0, kDefArray}};
    w.AddClass(economy);
    VaultCollection records;
    records.key = Key((std::string(kDemoEnginePart) + "_economy").c_str());
    records.classKey = economy.key;
    std::vector<std::vector<uint8_t>> levelRecords = {EconomyRecord(0)};
    for (int level = 1; level <= kDemoEngineLevels; ++level)
        levelRecords.push_back(EconomyRecord(kDemoEnginePrices[level - 1]));
    records.nodes.push_back({kDemoEconomyRecordsKey, AddArray(w, uint16_t(kDemoEconomyRecordSize), levelRecords),
                             Key(kEconomyRecordType), kArrayNode});
    w.AddCollection(records);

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

    // The engine part: kind 1, part indices (levels) 1 to 3, its group and its physics per kit.
    std::vector<uint8_t> layout(DemoCarPartLayout::kSize, 0);
    const int32_t kind = 1, first = 1, last = kDemoEngineLevels;
    std::memcpy(&layout[DemoCarPartLayout::kKind], &kind, 4);
    std::memcpy(&layout[DemoCarPartLayout::kFirstIndex], &first, 4);
    std::memcpy(&layout[DemoCarPartLayout::kLastIndex], &last, 4);
    VaultCollection engine;
    engine.key = Key(kDemoEnginePart);
    engine.classKey = Key("car_part");
    engine.hasLayout = true;
    engine.layoutOffset = w.AddData(layout.data(), layout.size());
    engine.nodes.push_back({Key("group"), w.AddText(kDemoEngineSlotName), Key("Qv::Reflection::Text"), kPointerNode});
    engine.nodes.push_back({kDemoPartPhysicsArray, AddArray(w, 12, levels), Key("Attrib::RefSpec"), kArrayNode});
    const std::vector<uint8_t> economyReference = Reference(economy.key, records.key);
    engine.nodes.push_back({kDemoPartEconomyKey, w.AddData(economyReference.data(), economyReference.size()),
                            Key("Attrib::RefSpec"), kPointerNode});
    w.AddCollection(engine);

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
