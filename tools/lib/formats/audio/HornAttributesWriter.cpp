/*
 * Turns horn patterns into one attribute class and a collection per pattern, each holding its
 * steps as a counted array in the vault's data. WriteHornVaultPack wraps this in a complete pack:
 * it registers the types, adds the class, then builds.
 */
#include "formats/audio/HornAttributesWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {

namespace {

constexpr uint8_t kHornDefArray = 0x01;
constexpr uint8_t kHornPointerArrayNode = 0x02;
constexpr const char* kHornStepType = "HornStep";

} // namespace

std::vector<std::pair<std::string, uint32_t>> HornAttributeTypes() { return {{kHornStepType, 8}}; }

void AddHornPatternClass(VaultWriter& w, const std::vector<HornPatternSpec>& patterns)
{
    const uint32_t stepType = Attrib::StringToKey(kHornStepType);
    VaultClass cls;
    cls.key = HornPatternData::kClass;
    cls.collectionSlots = VaultTableSlots(uint32_t(patterns.size() + 1));
    cls.definitions.push_back(
        {HornPatternData::kSteps, stepType, 0, 8, uint16_t(HornPatternData::kMaxSteps), kHornDefArray});
    w.AddClass(cls);
    for (const HornPatternSpec& p : patterns) {
        VaultCollection c;
        c.key = p.key;
        c.classKey = HornPatternData::kClass;
        c.parentKey = p.parent;
        // Clamping comes before the cast to 16 bits, so a huge step list is cut to kMaxSteps
        // instead of wrapping to a small count.
        const uint16_t count =
            uint16_t(p.steps.size() < HornPatternData::kMaxSteps ? p.steps.size() : HornPatternData::kMaxSteps);
        // A stored array: {capacity, count, element size, 0}, then the steps.
        const uint16_t header[4] = {count, count, 8, 0};
        // Two steps give 8 + 2 * 8 = 24 bytes starting {2, 2, 8, 0}. The steps are copied raw, so
        // HornStep has to stay 8 bytes.
        std::vector<uint8_t> block(8 + size_t(count) * 8, 0);
        std::memcpy(block.data(), header, 8);
        // An empty vector may return a null data pointer, which memcpy must not get even for zero
        // bytes; the node is still added, with a count of 0.
        if (count > 0)
            std::memcpy(block.data() + 8, p.steps.data(), size_t(count) * 8);
        c.nodes.push_back({HornPatternData::kSteps, w.AddData(block.data(), block.size()), stepType,
                           kHornPointerArrayNode});
        w.AddCollection(c);
    }
}

std::vector<uint8_t> WriteHornVaultPack(const std::vector<HornPatternSpec>& patterns)
{
    VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types{{"float", 4}, {"int32_t", 4}};
    for (const auto& t : HornAttributeTypes())
        types.push_back(t);
    w.AddDatabase(4, 64, types);
    AddHornPatternClass(w, patterns);
    return WriteVaultPack({{"db", w.Build()}});
}

} // namespace nrtools
