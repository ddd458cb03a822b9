/*
 * Turns a preset description into attribute-vault data in three parts that have to agree: the
 * element types with their sizes, the class's definitions, and the nodes of one collection. All
 * three draw on the same type-name constants and record structs, so a changed record size follows
 * through each of them. List contents go into the vault writer's data block and the node keeps
 * what AddData returned, while the two scalars sit in the node itself. A field that is absent or
 * empty yields no node.
 */
#include "formats/PresetRideWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {

namespace {

// The kDef values go in the last field of a definition, the other three in the last field of a
// node. The sets are not interchangeable: an array is 0x01 in a definition but 0x02 in a node.
constexpr uint8_t kDefArray = 0x01;
constexpr uint8_t kDefNode = 0x00;
constexpr uint8_t kDefHandled = 0x20;
constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kInlineNode = 0x40;

constexpr const char* kPartType = "PresetRidePart";
constexpr const char* kWeightedPaintType = "PresetRideWeightedPaint";
constexpr const char* kPaintType = "PresetRidePaint";
constexpr const char* kMorphType = "PresetRideRadazevidi";
constexpr const char* kVinylType = "PresetRideVinyl";
constexpr const char* kSecondaryType = "PresetRideSecondaryVinyl";

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

// A stored array: header (capacity, count, element size, type word 0), then the elements.
template <class T>
void AddArrayNode(VaultWriter& w, VaultCollection& c, uint32_t key, const char* type, const std::vector<T>& elements)
{
    if (elements.empty())
        return;
    // The header has 16-bit fields, so a list may hold at most 65,535 elements. Three removed
    // slots give the header {3, 3, 4, 0} and 8 + 12 = 20 bytes in all.
    const uint16_t n = uint16_t(elements.size());
    const uint16_t header[4] = {n, n, uint16_t(sizeof(T)), 0};
    std::vector<uint8_t> bytes(sizeof header + elements.size() * sizeof(T));
    std::memcpy(bytes.data(), header, sizeof header);
    // A raw copy, so T has to be trivially copyable and its padding is stored too.
    std::memcpy(bytes.data() + sizeof header, elements.data(), elements.size() * sizeof(T));
    c.nodes.push_back({key, w.AddData(bytes.data(), bytes.size(), 4), Key(type), kArrayNode});
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> PresetRideTypes()
{
    return {{kPartType, uint32_t(sizeof(PresetInstalledPart))},     {kWeightedPaintType, uint32_t(sizeof(PresetWeightedPaint))},
            {kPaintType, uint32_t(sizeof(PresetPaint))},            {kMorphType, uint32_t(sizeof(PresetRadazevidi))},
            {kVinylType, uint32_t(sizeof(PresetVinyl))},            {kSecondaryType, uint32_t(sizeof(PresetSecondaryVinyl))}};
}

std::vector<VaultDefinition> PresetRideDefinitions()
{
    namespace K = PresetRideKeys;
    const auto array = [](uint32_t key, const char* type, size_t size) {
        // The size is that of one element; how many there are is known only from the stored
        // array's header.
        return VaultDefinition{key, Key(type), 0, uint16_t(size), 0, kDefArray};
    };
    return {{K::kCarReference, Key("Attrib::RefSpec"), 0, 12, 0, kDefHandled},
            array(K::kInstalledParts, kPartType, sizeof(PresetInstalledPart)),
            {K::kPaintStyle, Key("int32_t"), 0, 4, 0, kDefNode},
            array(K::kRandomPaints, kWeightedPaintType, sizeof(PresetWeightedPaint)),
            array(K::kFixedPaints, kPaintType, sizeof(PresetPaint)),
            array(K::kRemovedParts, "int32_t", 4),
            array(K::kRadazevidi, kMorphType, sizeof(PresetRadazevidi)),
            {K::kLivery, Key("int32_t"), 0, 4, 0, kDefNode},
            array(K::kVinyls, kVinylType, sizeof(PresetVinyl)),
            array(K::kSecondaryVinyls, kSecondaryType, sizeof(PresetSecondaryVinyl))};
}

void AddPresetRideNodes(VaultWriter& w, VaultCollection& c, const PresetRideSpec& spec)
{
    namespace K = PresetRideKeys;
    if (!spec.carName.empty()) {
        // Class key, collection key and a zero word: the 12 bytes the kCarReference definition
        // declares.
        const uint32_t ref[3] = {Key("pvehicle"), Key(spec.carName.c_str()), 0};
        c.nodes.push_back({K::kCarReference, w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointerNode});
    }
    AddArrayNode(w, c, K::kInstalledParts, kPartType, spec.parts);
    // Tests presence, not value, so a paint style of 0 is still written.
    if (spec.paintStyle)
        c.nodes.push_back({K::kPaintStyle, uint32_t(*spec.paintStyle), Key("int32_t"), kInlineNode});
    AddArrayNode(w, c, K::kRandomPaints, kWeightedPaintType, spec.randomPaints);
    AddArrayNode(w, c, K::kFixedPaints, kPaintType, spec.fixedPaints);
    AddArrayNode(w, c, K::kRemovedParts, "int32_t", spec.removedSlots);
    AddArrayNode(w, c, K::kRadazevidi, kMorphType, spec.radazevidi);
    // Only the attribute's presence carries information here; its value is 0 whenever it is
    // written.
    if (spec.livery)
        c.nodes.push_back({K::kLivery, 0, Key("int32_t"), kInlineNode});
    AddArrayNode(w, c, K::kVinyls, kVinylType, spec.vinyls);
    AddArrayNode(w, c, K::kSecondaryVinyls, kSecondaryType, spec.secondaryVinyls);
}

} // namespace nrtools
