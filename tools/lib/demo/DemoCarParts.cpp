#include "demo/DemoCarParts.h"

#include "demo/DemoCarPlates.h"
#include "demo/DemoCars.h"
#include "demo/DemoFrontEndDriveGarage.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>
#include <utility>
#include <vector>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

constexpr uint8_t kDefArray = 0x01;
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kDefNode = 0x00;
constexpr uint8_t kDefHandled = 0x20;

} // namespace

void AddDemoCarParts(VaultWriter& w, const char* carTypeName, std::vector<uint8_t> carLayout)
{
    VaultClass part;
    part.key = Key("car_part");
    part.collectionSlots = 2;
    part.layoutSize = DemoCarPartLayout::kSize;
    part.definitions = {{Key("group"), Key("Qv::Reflection::Text"), 0, 4, 0, kDefNode},
                        {kDemoKitReferenceKey, Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
                        {kDemoPartPhysicsArray, Key("Attrib::RefSpec"), 0, 12, 0, kDefArray},
                        {kDemoPartEconomyKey, Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
                        // A kit's collection: the part collections the kit installs.
                        {Key("part"), Key("Attrib::RefSpec"), 0, 12, 0, kDefArray}};
    w.AddClass(part);

    VaultClass table;
    table.key = Key("car_parts");
    table.collectionSlots = 2;
    table.definitions = {{Key(kDemoSpoilerSlotName), Key("Attrib::RefSpec"), 0, 12, 0, kDefArray},
                         {Key(kDemoEngineSlotName), Key("Attrib::RefSpec"), 0, 12, 0, kDefArray},
                         {Key(kDemoSuspensionSlotName), Key("Attrib::RefSpec"), 0, 12, 0, kDefArray}};
    w.AddClass(table);

    // The spoiler: kind 2 (kept over kit changes), part index 0 only, group "SPOILER".
    std::vector<uint8_t> layout(DemoCarPartLayout::kSize, 0);
    const int32_t kind = 2, first = 0, last = 0;
    std::memcpy(&layout[DemoCarPartLayout::kKind], &kind, 4);
    std::memcpy(&layout[DemoCarPartLayout::kFirstIndex], &first, 4);
    std::memcpy(&layout[DemoCarPartLayout::kLastIndex], &last, 4);
    VaultCollection spoiler;
    spoiler.key = Key(kDemoSpoilerPart);
    spoiler.classKey = part.key;
    spoiler.hasLayout = true;
    spoiler.layoutOffset = w.AddData(layout.data(), layout.size());
    spoiler.nodes.push_back({Key("group"), w.AddText(kDemoSpoilerSlotName), Key("Qv::Reflection::Text"), kPointerNode});
    w.AddCollection(spoiler);

    // The body, the hood, the windscreen and the licence plate: kind 0, kit 0, their group, the kit
    // reference naming the collection itself (the kit kind byte at layout +8 is 0).
    for (const auto& [name, group] : {std::pair{kDemoBodyPart, kDemoBodySlotName}, std::pair{kDemoHoodPart, kDemoHoodSlotName},
                                      std::pair{kDemoWindscreenPart, kDemoWindscreenSlotName},
                                      std::pair{kDemoPlatePart, kDemoPlateSlotName}}) {
        std::vector<uint8_t> kitLayout(DemoCarPartLayout::kSize, 0);
        VaultCollection kitPart;
        kitPart.key = Key(name);
        kitPart.classKey = part.key;
        kitPart.hasLayout = true;
        kitPart.layoutOffset = w.AddData(kitLayout.data(), kitLayout.size());
        kitPart.nodes.push_back({Key("group"), w.AddText(group), Key("Qv::Reflection::Text"), kPointerNode});
        const uint32_t kitReference[3] = {part.key, kitPart.key, 0};
        kitPart.nodes.push_back(
            {kDemoKitReferenceKey, w.AddData(kitReference, sizeof kitReference), Key("Attrib::RefSpec"), kPointerNode});
        w.AddCollection(kitPart);
    }

    // The part table: the slot's array of references {class, collection, cache word 0}.
    const uint32_t reference[3] = {part.key, spoiler.key, 0};
    const uint16_t header[4] = {1, 1, 12, 0};
    std::vector<uint8_t> list(sizeof header + sizeof reference);
    std::memcpy(list.data(), header, sizeof header);
    std::memcpy(list.data() + sizeof header, reference, sizeof reference);
    VaultCollection parts;
    parts.key = Attrib::StringToLowerCaseKey(carTypeName);
    parts.classKey = table.key;
    parts.nodes.push_back(
        {Key(kDemoSpoilerSlotName), w.AddData(list.data(), list.size(), 4), Key("Attrib::RefSpec"), kArrayNode});
    // The engine and suspension packages' one part collection each (written with the garage's
    // records).
    for (const auto& [slot, package] :
         {std::pair{kDemoEngineSlotName, kDemoEnginePart}, std::pair{kDemoSuspensionSlotName, kDemoSuspensionPart}}) {
        const uint32_t reference[3] = {part.key, Key(package), 0};
        std::memcpy(list.data() + sizeof header, reference, sizeof reference);
        parts.nodes.push_back({Key(slot), w.AddData(list.data(), list.size(), 4), Key("Attrib::RefSpec"), kArrayNode});
    }
    w.AddCollection(parts);

    // The car's own collection, its layout referring to the part table.
    if (carLayout.size() < kDemoCarPartTableAt + 12u)
        carLayout.resize(kDemoCarPartTableAt + 12u, 0);
    const uint32_t tableReference[3] = {table.key, parts.key, 0};
    std::memcpy(&carLayout[kDemoCarPartTableAt], tableReference, sizeof tableReference);
    VaultCollection car;
    car.key = Attrib::StringToLowerCaseKey(carTypeName);
    car.classKey = Key("car");
    car.hasLayout = true;
    car.layoutOffset = w.AddData(carLayout.data(), carLayout.size());
    w.AddCollection(car);
}

void PutDemoKitTableReference(std::vector<uint8_t>& carLayout)
{
    if (carLayout.size() < kDemoCarKitTableAt + 12u)
        carLayout.resize(kDemoCarKitTableAt + 12u, 0);
    const uint32_t reference[3] = {Key(kDemoKitTableClass), Key(kDemoKitTable), 0};
    std::memcpy(&carLayout[kDemoCarKitTableAt], reference, sizeof reference);
}

void AddDemoCarKits(VaultWriter& w, const std::vector<const char*>& written)
{
    const uint32_t partClass = Key("car_part");
    // A reference array attribute: header {capacity, count, element size, type word}, then the
    // references {class, collection, cache word 0}.
    auto referenceList = [&](const std::vector<std::pair<uint32_t, uint32_t>>& refs) {
        const uint16_t header[4] = {uint16_t(refs.size()), uint16_t(refs.size()), 12, 0};
        std::vector<uint8_t> list(sizeof header + refs.size() * 12, 0);
        std::memcpy(list.data(), header, sizeof header);
        for (size_t i = 0; i < refs.size(); ++i) {
            const uint32_t r[3] = {refs[i].first, refs[i].second, 0};
            std::memcpy(list.data() + sizeof header + i * 12, r, sizeof r);
        }
        return w.AddData(list.data(), list.size(), 4);
    };

    // The base kit, level 0: the body, the hood, the windscreen and the licence plate.
    std::vector<uint8_t> layout(DemoCarPartLayout::kSize, 0);
    VaultCollection kit;
    kit.key = Key(kDemoBaseKit);
    kit.classKey = partClass;
    kit.hasLayout = true;
    kit.layoutOffset = w.AddData(layout.data(), layout.size());
    kit.nodes.push_back({Key("part"),
                         referenceList({{partClass, Key(kDemoBodyPart)}, {partClass, Key(kDemoHoodPart)},
                                        {partClass, Key(kDemoWindscreenPart)}, {partClass, Key(kDemoPlatePart)}}),
                         Key("Attrib::RefSpec"), kArrayNode});
    w.AddCollection(kit);

    // The kit table: a list of kits by level per kit type.
    VaultClass tableClass;
    tableClass.key = Key(kDemoKitTableClass);
    tableClass.collectionSlots = 1;
    for (const char* list : {"kit_base", "kit_stock", "kit_radazevidi", "kit_widebody"})
        tableClass.definitions.push_back({Key(list), Key("Attrib::RefSpec"), 0, 12, 0, kDefArray});
    w.AddClass(tableClass);
    VaultCollection table;
    table.key = Key(kDemoKitTable);
    table.classKey = tableClass.key;
    table.nodes.push_back({Key("kit_base"), referenceList({{partClass, kit.key}}), Key("Attrib::RefSpec"), kArrayNode});
    w.AddCollection(table);

    // The car collections of the other car types (the racing opponents', the police's vehicles'):
    // a layout that refers to the kit table only.
    for (const DemoCarType& t : DemoCarTypes()) {
        bool done = false;
        for (const char* name : written)
            done = done || std::strcmp(name, t.name) == 0;
        if (done)
            continue;
        std::vector<uint8_t> carLayout(kDemoCarKitTableAt + 12u, 0);
        PutDemoKitTableReference(carLayout);
        carLayout.resize(60, 0);
        VaultCollection car;
        car.key = Attrib::StringToLowerCaseKey(t.name);
        car.classKey = Key("car");
        car.hasLayout = true;
        car.layoutOffset = w.AddData(carLayout.data(), carLayout.size());
        w.AddCollection(car);
    }
}

} // namespace nrtools
