/*
 * Writes moments, moment sets and trigger zones as three attribute classes, each by the same
 * steps: declare the class and its definitions, then add the collections. Small values sit in the
 * node itself, while references, text, positions and arrays go to the vault's data and the node
 * holds what AddData or AddText returned. Sets and zones point at moments by class key and moment
 * key alone, and nothing here checks that the moment exists. WriteMomentVaultPack registers the
 * types before it adds the classes and builds.
 */
#include "formats/audio/MomentAttributesWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {

namespace {

// Definitions and nodes use separate flag sets: an array is 0x01 in a definition but 0x02 in its
// node.
constexpr uint8_t kDefArray = 0x01;
constexpr uint8_t kInlineNode = 0x40;
constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kNodeArray = 0x02;
// Serves both as the capacity in the definition and as the cut-off when writing, so the two stay
// equal.
constexpr uint16_t kMaxInputs = 16;
constexpr const char* kSampleRefType = "Sound::MomentSampleRef";

// The attribute keys of the moment class.
constexpr uint32_t kSampleRef = 0x293A16B7u;
constexpr uint32_t kPriority = 0xA9598843u;
constexpr uint32_t kGroup = 0x84D1023Fu;
constexpr uint32_t kRadius = 0x8B6C6A15u;
constexpr uint32_t kPlaced = 0x988500D6u;
constexpr uint32_t kStartDelay = 0x20259346u;
constexpr uint32_t kLevelOutput = 0x1DFDA17Fu;
constexpr uint32_t kMultiplier = 0x8F456D4Eu;
constexpr uint32_t kInputs = 0x257C50B9u;
constexpr uint32_t kMarkerEnabled = 0xEB912007u;

// The names hashed here have to be spelled as in the database's type list.
uint32_t TypeKey(const char* name) { return Attrib::StringToKey(name); }

// Gives a value's bytes as the 32-bit word an inline node holds, so 1.0f becomes 0x3F800000 and -1
// becomes 0xFFFFFFFF. T must be at most 4 bytes, since sizeof v bytes are copied into a 4-byte
// word.
template <class T>
uint32_t Bits(T v)
{
    uint32_t out = 0;
    std::memcpy(&out, &v, sizeof v);
    return out;
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> MomentAttributeTypes() { return {{kSampleRefType, 8}}; }

void AddMomentClass(VaultWriter& w, const std::vector<MomentSpec>& moments)
{
    VaultClass cls;
    cls.key = kMomentClass;
    cls.collectionSlots = VaultTableSlots(uint32_t(moments.size() + 1));
    // Sizes here must match what the nodes store: 8 for the two-word sample reference, 4 for one
    // input element. Optional attributes are declared even if no moment sets them.
    cls.definitions = {
        {kSampleRef, TypeKey(kSampleRefType), 0, 8, 0, 0},
        {kPriority, TypeKey("uint8_t"), 0, 1, 0, 0},
        {kGroup, TypeKey("int32_t"), 0, 4, 0, 0},
        {kRadius, TypeKey("float"), 0, 4, 0, 0},
        {kPlaced, TypeKey("int32_t"), 0, 4, 0, 0},
        {kStartDelay, TypeKey("float"), 0, 4, 0, 0},
        {kLevelOutput, TypeKey("int32_t"), 0, 4, 0, 0},
        {kMultiplier, TypeKey("float"), 0, 4, 0, 0},
        {kInputs, TypeKey("int32_t"), 0, 4, kMaxInputs, kDefArray},
        {kMarkerEnabled, TypeKey("uint8_t"), 0, 1, 0, 0},
    };
    w.AddClass(cls);

    for (const MomentSpec& m : moments) {
        VaultCollection c;
        c.key = m.key;
        c.classKey = kMomentClass;
        const uint32_t ref[2] = {m.bank, m.sample};
        c.nodes.push_back({kSampleRef, w.AddData(ref, sizeof ref, 4), TypeKey(kSampleRefType), kPointerNode});
        c.nodes.push_back({kPriority, m.priority, TypeKey("uint8_t"), kInlineNode});
        c.nodes.push_back({kGroup, Bits(m.group), TypeKey("int32_t"), kInlineNode});
        // Tests that a radius is set, not its value, so a radius of 0 is written.
        if (m.radius)
            c.nodes.push_back({kRadius, Bits(*m.radius), TypeKey("float"), kInlineNode});
        c.nodes.push_back({kPlaced, Bits(m.placed), TypeKey("int32_t"), kInlineNode});
        c.nodes.push_back({kStartDelay, Bits(m.startDelay), TypeKey("float"), kInlineNode});
        // Every negative level output counts as unset, not just -1; 0 is written.
        if (m.levelOutput >= 0)
            c.nodes.push_back({kLevelOutput, Bits(m.levelOutput), TypeKey("int32_t"), kInlineNode});
        if (m.multiplier)
            c.nodes.push_back({kMultiplier, Bits(*m.multiplier), TypeKey("float"), kInlineNode});
        if (!m.inputs.empty()) {
            // Twenty inputs are cut to 16, which makes a block of 8 + 16 * 4 = 72 bytes starting
            // {16, 16, 4, 0}. With no inputs the node is left out altogether.
            const uint16_t count = uint16_t(m.inputs.size() < kMaxInputs ? m.inputs.size() : kMaxInputs);
            // A stored array: {capacity, count, element size, 0}, then the elements.
            const uint16_t header[4] = {count, count, 4, 0};
            std::vector<uint8_t> block(8 + size_t(count) * 4, 0);
            std::memcpy(block.data(), header, 8);
            std::memcpy(block.data() + 8, m.inputs.data(), size_t(count) * 4);
            c.nodes.push_back({kInputs, w.AddData(block.data(), block.size()), TypeKey("int32_t"),
                               uint8_t(kPointerNode | kNodeArray)});
        }
        c.nodes.push_back({kMarkerEnabled, m.markerEnabled, TypeKey("uint8_t"), kInlineNode});
        w.AddCollection(c);
    }
}

void AddMomentSetClass(VaultWriter& w, const std::vector<MomentSetSpec>& sets)
{
    constexpr uint32_t kMomentRef = 0xE20DA074u;
    constexpr uint32_t kMarkerName = 0x844DF3DDu;
    VaultClass cls;
    cls.key = kMomentSetClass;
    cls.collectionSlots = VaultTableSlots(uint32_t(sets.size() + 1));
    cls.definitions = {
        {kMomentRef, TypeKey("Attrib::RefSpec"), 0, 12, 0, 0},
        {kMarkerName, TypeKey("Qv::Reflection::Text"), 0, 4, 0, 0},
    };
    w.AddClass(cls);
    for (const MomentSetSpec& set : sets) {
        VaultCollection c;
        c.key = set.key;
        c.classKey = kMomentSetClass;
        // A reference is three words: class key, collection key and a zero, 12 bytes as the
        // definition declares.
        const uint32_t ref[3] = {kMomentClass, set.moment, 0};
        c.nodes.push_back({kMomentRef, w.AddData(ref, sizeof ref, 4), TypeKey("Attrib::RefSpec"), kPointerNode});
        c.nodes.push_back({kMarkerName, w.AddText(set.marker), TypeKey("Qv::Reflection::Text"), kPointerNode});
        w.AddCollection(c);
    }
}

void AddMomentZoneClass(VaultWriter& w, const std::vector<MomentZoneSpec>& zones)
{
    constexpr uint32_t kTriggerList = 0x916E0E78u;
    constexpr uint32_t kTriggerMoment = 0xB0E68581u;
    constexpr uint32_t kTriggerPosition = 0x9F743A0Eu;
    constexpr uint16_t kMaxZones = 64;
    VaultClass cls;
    cls.key = kMomentGameplayClass;
    // One more than the other classes ask for, because the audio_moments list is a collection
    // besides the zones.
    cls.collectionSlots = VaultTableSlots(uint32_t(zones.size() + 2));
    cls.definitions = {
        {kTriggerList, TypeKey("uint32_t"), 0, 4, kMaxZones, kDefArray},
        {kTriggerMoment, TypeKey("Attrib::RefSpec"), 0, 12, 0, 0},
        {kTriggerPosition, TypeKey("bVector3"), 0, 12, 0, 0},
    };
    w.AddClass(cls);
    VaultCollection list;
    list.key = Attrib::StringToKey("audio_moments");
    list.classKey = kMomentGameplayClass;
    // The cap applies to the list alone; the loop over the zones below adds a collection for each
    // of them. With no zones the list is still written, with count 0.
    const uint16_t count = uint16_t(zones.size() < kMaxZones ? zones.size() : kMaxZones);
    const uint16_t header[4] = {count, count, 4, 0};
    std::vector<uint8_t> block(8 + size_t(count) * 4, 0);
    std::memcpy(block.data(), header, 8);
    // The keys are picked out one by one because they lie inside larger structs; key i goes to
    // byte 8 + 4 * i, so the third starts at 16.
    for (uint16_t i = 0; i < count; ++i)
        std::memcpy(block.data() + 8 + 4 * i, &zones[i].key, 4);
    list.nodes.push_back({kTriggerList, w.AddData(block.data(), block.size()), TypeKey("uint32_t"),
                          uint8_t(kPointerNode | kNodeArray)});
    w.AddCollection(list);
    for (const MomentZoneSpec& z : zones) {
        VaultCollection c;
        c.key = z.key;
        c.classKey = kMomentGameplayClass;
        const uint32_t ref[3] = {kMomentClass, z.moment, 0};
        c.nodes.push_back({kTriggerMoment, w.AddData(ref, sizeof ref, 4), TypeKey("Attrib::RefSpec"), kPointerNode});
        c.nodes.push_back({kTriggerPosition, w.AddData(z.position, sizeof z.position, 4), TypeKey("bVector3"), kPointerNode});
        w.AddCollection(c);
    }
}

std::vector<uint8_t> WriteMomentVaultPack(const std::vector<MomentSpec>& moments, const std::vector<MomentSetSpec>& sets,
                                          const std::vector<MomentZoneSpec>& zones)
{
    VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types{{"float", 4},           {"int32_t", 4},
                                                        {"uint8_t", 1},         {"Attrib::RefSpec", 12},
                                                        {"Qv::Reflection::Text", 4}};
    for (const auto& t : MomentAttributeTypes())
        types.push_back(t);
    // Of the classes here only the zone class uses these two types, so this test has to stay the
    // same as the one that adds the class below.
    if (!zones.empty()) {
        types.push_back({"uint32_t", 4});
        types.push_back({"bVector3", 12});
    }
    w.AddDatabase(4, 64, types);
    AddMomentClass(w, moments);
    AddMomentSetClass(w, sets);
    if (!zones.empty())
        AddMomentZoneClass(w, zones);
    return WriteVaultPack({{"db", w.Build()}});
}

} // namespace nrtools
