// The whole upgrade chain on generated vaults: random part sets (upgrade sets with weights, value
// modifiers, tuning presets and slider unlocks), a random upgrade tier and random slider positions
// are written with the vault writer, loaded, and applied to a vehicle through its ride info. Every
// tuned value must equal a plain model of the upgrade, blending and slider rules; the loaded data
// must stay byte for byte as written; and letting the vehicle go must leave the database with
// exactly the collections and memory it had after loading.
#include "formats/VaultWriter.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "game/physics/TuningSliders.h"
#include "game/physics/UpgradeBlend.h"
#include "game/physics/UpgradeChain.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using attribtest::Key;
namespace Up = Physics::Upgrades;
using Keys = Physics::Upgrades::Keys;

namespace {

// Compares the upgrade chain with a second, much simpler calculation on data that has gone through
// a real load. In each round RandomRound draws the parts, tier and slider position, Vault writes
// them as a vault pack, and RoundRideInfo presents the loaded parts to Up::ApplyRideInfo.
// ModelRound works out the expected mass and torque from the same Round without touching the
// database. Collection count, tracked memory and LoadedValues are recorded after loading and
// compared once the vehicle is gone, and then the database is dropped before the next round loads
// its own.
constexpr float kBaseMass = 1500.0f, kTargetMass = 2000.0f;
constexpr float kBaseTorque = 300.0f, kTargetTorque = 420.0f;
constexpr uint32_t kTargetClass = 0x7A6E7A6Eu; // class of the tuning targets

struct PlainPart {
    uint32_t key;       // car_part collection key (the part map's order)
    int slot;
    // The powers are used as power times weight, and massPower may be negative or above 1, which
    // is what the clamps are for.
    float massPower, torquePower, weight;
    uint32_t modifierType; // 0 set, 1 add, 2 multiply, 3 unknown
    float operand;
    // centred is written into the preset element but the model does not read it: the expected
    // value is the same either way.
    bool hasPreset, centred, hasUnlock;
    // The preset is a position for the torque slider. The unlock amount sets a range only and does
    // not enter the expected factor.
    float preset, unlock;
};

struct Round {
    std::vector<PlainPart> parts;
    uint32_t tier = 0;
    float listedPosition = 0.0f; // the ride info's position of the listed (mass) slider
};

struct RoundRideInfo : Up::IUpgradeRideInfo {
    std::map<int, Up::InstalledPart> slots;
    uint32_t tier = 0;
    float position = 0.0f;
    // An empty slot gives false and leaves out as it was.
    bool GetInstalledPart(int slot, Up::InstalledPart& out) const override
    {
        const auto it = slots.find(slot);
        if (it == slots.end())
            return false;
        out = it->second;
        return true;
    }
    uint32_t GetUpgradeTier() const override { return tier; }
    // Index 0 is the single entry of the slider list, the mass slider.
    float GetSliderPosition(int index) const override { return index == 0 ? position : 0.0f; }
};

template <class T>
void Put(std::vector<uint8_t>& b, size_t at, T v)
{
    // Grows the buffer when needed and fills the gap with zeros, so fields can be put at their
    // offsets and skipped bytes are 0. A value written inside the existing size changes nothing
    // around it.
    if (b.size() < at + sizeof v)
        b.resize(at + sizeof v, 0);
    std::memcpy(&b[at], &v, sizeof v);
}

// An array value: 8-byte header (16 for elements of 16 bytes or more), then the elements.
std::vector<uint8_t> ArrayOf(uint16_t elementSize, const std::vector<std::vector<uint8_t>>& elements)
{
    // The longer header keeps the first element at a multiple of 16.
    const size_t header = elementSize >= 16 ? 16 : 8;
    std::vector<uint8_t> b(header, 0);
    const uint16_t n = uint16_t(elements.size());
    // The header holds the count twice, the element size, and a last word of 0x8000 when the
    // header is 16 bytes long. Three references of 12 bytes therefore start with 3, 3, 12, 0.
    const uint16_t words[4] = {n, n, elementSize, uint16_t(header == 16 ? 0x8000 : 0)};
    std::memcpy(b.data(), words, 8);
    for (const auto& e : elements) {
        std::vector<uint8_t> padded = e;
        // Short elements are filled up with zeros to the full size: a slider's tuning is built as
        // 13 bytes and stored as 16.
        padded.resize(elementSize, 0);
        b.insert(b.end(), padded.begin(), padded.end());
    }
    return b;
}

// A 12-byte reference: class key, collection key and a zero third word. Callers that need a longer
// element append their fields from byte 12 on.
std::vector<uint8_t> Ref(uint32_t cls, uint32_t collection)
{
    std::vector<uint8_t> r;
    Put(r, 0, cls);
    Put(r, 4, collection);
    Put(r, 8, uint32_t(0));
    return r;
}

// A stored curve rising in a straight line from 0 at x = 0 to `value` at x = 100, as the curve
// tools make them (samples normalised to the value range).
nrtools::VaultWriter::CurveData Line(float value)
{
    nrtools::VaultWriter::CurveData c;
    c.xMin = 0.0f, c.xMax = 100.0f, c.yMin = 0.0f, c.yMax = value;
    // The second derivatives are 0 because a straight line has no curvature.
    c.x = {0.0f, 0.5f, 1.0f}, c.y = {0.0f, 0.5f, 1.0f}, c.y2 = {0.0f, 0.0f, 0.0f};
    return c;
}

struct Node {
    const char* name;
    uint32_t key;
};

// Turns a Round into the bytes of a vault pack. The constructor adds the database types, the
// classes and then the collections, and builds the blocks last, when all data is in the writer.
// Data goes in first and yields an offset, which the collection's node then stores.
class Vault {
public:
    explicit Vault(const Round& round)
    {
        using nrtools::VaultClass;
        using nrtools::VaultCollection;
        w.AddDatabase(16, 64,
                      {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {"Curve", 48}, {"uint8_t", 1},
                       {"UpgradeDescription", 16}, {"PhysicsUpgrade", 12}, {"PhysicsTuningPreset", 20},
                       {"PhysicsTuningSliderUnlock", 16}, {"PhysicsTuningDescription", 16},
                       {"AttributeReference", 8}, {"ValueModifier", 32}});
        auto cls = [&](uint32_t key, std::vector<nrtools::VaultDefinition> defs, uint16_t layout = 0) {
            VaultClass c;
            c.key = key;
            c.collectionSlots = 16;
            c.layoutSize = layout;
            c.definitions = std::move(defs);
            w.AddClass(c);
        };
        // Mass and gears lie in the 8-byte layout at offsets 0 and 4, where Level writes them.
        // Torque is outside the layout, so each level brings a node for it.
        cls(Keys::CarTuning(),
            {{Key("mass"), Key("float"), 0, 4, 0, 0x02}, {Key("gears"), Key("int32_t"), 4, 4, 0, 0x02},
             {Key("torque"), Key("Curve"), 0, 48, 0, 0x20}},
            8);
        cls(Keys::PVehicle(), {{Keys::CarTuning(), Key("Attrib::RefSpec"), 0, 12, 0, 0x21}});
        cls(Keys::kCarPart, {{Keys::kPhysics, Key("Attrib::RefSpec"), 0, 12, 0, 0x21}});
        cls(Keys::kPartPhysics, {{Keys::kUpgradeDescriptions, Key("UpgradeDescription"), 0, 16, 0, 0x01},
                                 {Keys::kTuningPresets, Key("PhysicsTuningPreset"), 0, 20, 0, 0x01},
                                 {Keys::kSliderUnlocks, Key("PhysicsTuningSliderUnlock"), 0, 16, 0, 0x01},
                                 {Keys::kValueModifiers, Key("ValueModifier"), 0, 32, 0, 0x01}});
        cls(Keys::kPhysicsUpgradeSet, {{Up::BlendKeys::PhysicsUpgrades(), Key("PhysicsUpgrade"), 0, 12, 0, 0x01}});
        cls(Keys::kPhysicsTuningSlider, {{Key("tunings"), Key("PhysicsTuningDescription"), 0, 16, 0, 0x01}});
        cls(kTargetClass, {{Key("AttributeReference"), Key("AttributeReference"), 0, 8, 0, 0x00},
                           {Key("IsElement"), Key("uint8_t"), 0, 1, 0, 0x00},
                           {Key("MinPercent"), Key("float"), 0, 4, 0, 0x00},
                           {Key("MaxPercent"), Key("float"), 0, 4, 0, 0x00}});
        cls(Keys::kTuningSliderList, {{Key("sliders"), Key("Attrib::RefSpec"), 0, 12, 0, 0x21}});

        // Levels: base and target, each a layout and a stored torque curve.
        Level("base", kBaseMass, 6, kBaseTorque);
        Level("target", kTargetMass, 7, kTargetTorque);
        // The vehicle: current, then tiers 0 to 2 as (base, target) pairs.
        std::vector<std::vector<uint8_t>> levels;
        // Tier t uses elements 2t + 1 and 2t + 2, so tier 2 needs 5 and 6. All pairs name the same
        // two levels, which leaves the tier's power curve as the only difference between tiers.
        for (const char* name : {"base", "base", "target", "base", "target", "base", "target"})
            levels.push_back(Ref(Keys::CarTuning(), Key(name)));
        Collection(Keys::PVehicle(), Key("car"), {{Keys::CarTuning(), Array(12, levels), Key("Attrib::RefSpec"), 0x02}});

        // Sliders: "mass" (listed, follows, 80-130 %), "torque" (not listed, moves against, 90-120 %).
        Target(Key("mass_target"), Key("mass"), 80.0f, 130.0f);
        // The torque slider is not in the list below, so the ride info cannot set it. Its position
        // comes from the parts' presets and unlocks.
        Target(Key("torque_target"), Key("torque"), 90.0f, 120.0f);
        Slider(Key("mass_slider"), Key("mass_target"), 1);
        Slider(Key("torque_slider"), Key("torque_target"), 0);
        Collection(Keys::kTuningSliderList, Up::kTuningSliderListCollection,
                   {{Key("sliders"), Array(12, {Ref(Keys::kPhysicsTuningSlider, Key("mass_slider"))}),
                     Key("Attrib::RefSpec"), 0x02}});

        for (const PlainPart& p : round.parts)
            Part(p);
        blocks = w.Build();
        // The name given here is the one the test loads the pack by, and the vault and memory file
        // are later found as db.vlt and db.bin.
        pack = nrtools::WriteVaultPack({{"db", blocks}});
    }

    std::vector<uint8_t> pack;
    nrtools::VaultBlocks blocks;

private:
    uint32_t Array(uint16_t size, const std::vector<std::vector<uint8_t>>& elements)
    {
        const std::vector<uint8_t> b = ArrayOf(size, elements);
        return w.AddData(b.data(), b.size());
    }
    uint32_t Value(const std::vector<uint8_t>& bytes) { return w.AddData(bytes.data(), bytes.size(), 4); }
    void Collection(uint32_t cls, uint32_t key, std::vector<nrtools::VaultNode> nodes, bool layout = false,
                    uint32_t layoutAt = 0)
    {
        nrtools::VaultCollection c;
        c.key = key;
        c.classKey = cls;
        c.hasLayout = layout;
        c.layoutOffset = layoutAt;
        c.nodes = std::move(nodes);
        w.AddCollection(c);
    }
    // Writes the layout block first, as the collection needs its offset. The curve goes into the
    // vault separately through AddCurves.
    void Level(const char* name, float mass, int32_t gears, float torque)
    {
        std::vector<uint8_t> layout;
        Put(layout, 0, mass);
        Put(layout, 4, gears);
        const uint32_t at = w.AddData(layout.data(), layout.size());
        Collection(Keys::CarTuning(), Key(name), {{Key("torque"), w.AddCurves({Line(torque)}), Key("Curve"), 0x00}},
                   true, at);
    }
    void Target(uint32_t key, uint32_t attribute, float minPercent, float maxPercent)
    {
        std::vector<uint8_t> ref;
        Put(ref, 0, Keys::CarTuning());
        Put(ref, 4, attribute);
        // The percentages are stored as their float bits in the node itself, not as an offset to
        // data. Copying the bytes matters, since assigning 80.0f to an integer would store the
        // number 80.
        uint32_t minBits, maxBits;
        std::memcpy(&minBits, &minPercent, 4);
        std::memcpy(&maxBits, &maxPercent, 4);
        Collection(kTargetClass, key,
                   {{Key("AttributeReference"), Value(ref), Key("AttributeReference"), 0x00},
                    {Key("MinPercent"), minBits, Key("float"), 0x40},
                    {Key("MaxPercent"), maxBits, Key("float"), 0x40}});
    }
    // Byte 12, right behind the reference, says whether the slider follows its position (1) or
    // moves against it (0).
    void Slider(uint32_t key, uint32_t target, uint8_t follows)
    {
        std::vector<uint8_t> d = Ref(kTargetClass, target);
        Put(d, 12, follows);
        Collection(Keys::kPhysicsTuningSlider, key, {{Key("tunings"), Array(16, {d}), Key("PhysicsTuningDescription"), 0x02}});
    }
    void Part(const PlainPart& p)
    {
        // One part takes three neighbouring keys: the car part, its upgrade set and its physics.
        // RandomRound clears the lowest two bits of the key to leave room for them.
        const uint32_t set = p.key + 1, physics = p.key + 2;
        std::vector<uint8_t> massUp, torqueUp;
        Put(massUp, 0, Keys::CarTuning());
        Put(massUp, 4, Key("mass"));
        Put(massUp, 8, p.massPower);
        Put(torqueUp, 0, Keys::CarTuning());
        Put(torqueUp, 4, Key("torque"));
        Put(torqueUp, 8, p.torquePower);
        Collection(Keys::kPhysicsUpgradeSet, set,
                   {{Up::BlendKeys::PhysicsUpgrades(), Array(12, {massUp, torqueUp}), Key("PhysicsUpgrade"), 0x02}});
        // The chain runs from car part to part physics to upgrade set. The weight belongs to the
        // link between the last two, at byte 12, while the powers sit in the set.
        std::vector<uint8_t> description = Ref(Keys::kPhysicsUpgradeSet, set);
        Put(description, 12, p.weight);
        std::vector<uint8_t> modifier;
        Put(modifier, 0, Keys::CarTuning());
        Put(modifier, 4, Key("mass"));
        Put(modifier, 24, p.modifierType);
        Put(modifier, 28, p.operand);
        std::vector<nrtools::VaultNode> nodes = {
            {Keys::kUpgradeDescriptions, Array(16, {description}), Key("UpgradeDescription"), 0x02},
            {Keys::kValueModifiers, Array(32, {modifier}), Key("ValueModifier"), 0x02}};
        // The array is left out altogether when the part has no preset, so the chain also meets
        // parts that lack the attribute. The same goes for unlocks.
        if (p.hasPreset) {
            std::vector<uint8_t> preset = Ref(Keys::kPhysicsTuningSlider, Key("torque_slider"));
            Put(preset, 12, uint8_t(p.centred));
            Put(preset, 16, p.preset);
            nodes.push_back({Keys::kTuningPresets, Array(20, {preset}), Key("PhysicsTuningPreset"), 0x02});
        }
        if (p.hasUnlock) {
            std::vector<uint8_t> unlock = Ref(Keys::kPhysicsTuningSlider, Key("torque_slider"));
            Put(unlock, 12, p.unlock);
            nodes.push_back({Keys::kSliderUnlocks, Array(16, {unlock}), Key("PhysicsTuningSliderUnlock"), 0x02});
        }
        Collection(Keys::kPartPhysics, physics, nodes);
        Collection(Keys::kCarPart, p.key, {{Keys::kPhysics, Array(12, {Ref(Keys::kPartPhysics, physics)}), Key("Attrib::RefSpec"), 0x02}});
    }

    nrtools::VaultWriter w{"db"};
};

// ---------------------------------------------------------------- the plain model

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Summed, clamped powers of one attribute over the parts in part-map order, then the power curve.
float Power(const Round& r, float PlainPart::*power, bool& present)
{
    // Works on a sorted copy, because part-map order is by key and not by slot. No clamped term is
    // negative, so the order can change the sum by rounding only.
    std::vector<PlainPart> parts = r.parts;
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    // Tells a round without parts, where nothing is blended, from one whose powers add up to 0,
    // where a blend takes place and resamples the torque curve.
    present = !parts.empty();
    float total = 0.0f;
    for (const PlainPart& p : parts)
        total = Clamp01(float(double(total) + double(Clamp01(float(double(p.*power) * double(p.weight))))));
    // At tier 2 the sum is raised to the power 1 - 1.08 * total, which lifts middle values: 0.5
    // becomes 0.5 to the power 0.46, about 0.727. Sums of 0 and 1 stay as they are. Above about
    // 0.926 the exponent turns negative and the result passes 1, hence the clamp.
    if (r.tier == 2) {
        const float s = 1.08f;
        const float exponent = float(1.0 - double(total) * double(s));
        total = Clamp01(float(std::pow(double(total), double(exponent))));
    }
    return total;
}

// Turns a slider position into a multiplier. Positive positions use the distance from 100 to the
// maximum, negative ones the distance to the minimum, so 0 gives exactly 1. For 80 to 130 %,
// position 1 gives 1.3 and -1 gives 0.8. A slider that moves against its position has the sign
// turned first: for 90 to 120 %, position 1 gives 0.9.
float Factor(float v, bool follows, float minPercent, float maxPercent)
{
    float x = follows ? v : -v;
    // Positions beyond -1 and 1 count as the end points, which the drawn range of -1.5 to 1.5 puts
    // to use.
    x = std::max(-1.0f, std::min(1.0f, x));
    const double k = x > 0.0f ? maxPercent - 100.0 : 100.0 - minPercent;
    return float(1.0 + double(float(k * x)) / 100.0);
}

// The torque curve: a blend weighs the two levels' curves by 1 - p and p and resamples the result
// at its sample count's evenly spaced positions k / 3 (renormalised, so the last sample carries the
// blended top value); an unblended curve is the base line. Tuning scales the samples.
struct ExpectedRound {
    float mass;
    float top;     // the blended top value, or the base value at x = 100
    bool blended;
    float factor;  // the torque slider's factor
    // Valid for x from 0 to 200 / 3, where the last sample of a blended curve lies. At that point
    // a blended curve with top 300 has reached 300, while the unblended line is at 200.
    float At(float x) const
    {
        const float value = blended ? top * (x / (200.0f / 3.0f)) : top * x / 100.0f;
        return value * factor;
    }
};

ExpectedRound ModelRound(const Round& r)
{
    bool present;
    const float pm = Power(r, &PlainPart::massPower, present);
    // A power of 0.25 gives 1625. Without parts the mass is the base value itself, not a blend
    // with power 0.
    float mass = present ? float((1.0 - pm) * kBaseMass + double(pm) * kTargetMass) : kBaseMass;
    const float pt = Power(r, &PlainPart::torquePower, present);
    ExpectedRound e{};
    e.blended = present;
    e.top = present ? float((1.0 - pt) * kBaseTorque + double(pt) * kTargetTorque) : kBaseTorque;
    e.factor = 1.0f;
    // Modifiers in slot order.
    std::vector<PlainPart> bySlot = r.parts;
    // Drawn slots differ between parts, so this order has no ties. It can differ from the key
    // order used for powers and presets, as the keys are hashes.
    std::sort(bySlot.begin(), bySlot.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
    // A set discards the blend and all earlier modifiers, but later ones still act on it. Type 3
    // matches no branch and leaves the mass alone.
    for (const PlainPart& p : bySlot) {
        if (p.modifierType == 0)
            mass = p.operand;
        else if (p.modifierType == 1)
            mass = float(double(mass) + double(p.operand));
        else if (p.modifierType == 2)
            mass = float(double(mass) * double(p.operand));
    }
    // The listed slider takes the ride info's position; the other the last preset or unlock in
    // part-map order (an unlock without a preset of its part puts it back to 0).
    mass = float(double(mass) * double(Factor(r.listedPosition, true, 80.0f, 130.0f)));
    // The mass slider above came after the modifiers, so even a set value is scaled: 1200 at
    // position 0.5 becomes 1200 * 1.15 = 1380.
    std::vector<PlainPart> byKey = r.parts;
    std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    bool tuned = false;
    float position = 0.0f;
    for (const PlainPart& p : byKey) {
        // The last part with a preset or unlock decides. If one part presets 0.5 and a later one
        // only unlocks, the position ends at 0 and the factor at 1; in the reverse order it stays
        // 0.5 and gives 0.95.
        if (p.hasPreset || p.hasUnlock) {
            tuned = true;
            position = p.hasPreset ? p.preset : 0.0f;
        }
    }
    if (tuned)
        e.factor = Factor(position, false, 90.0f, 120.0f);
    e.mass = mass;
    return e;
}

Round RandomRound(std::mt19937& random, int index)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Round r;
    // Tier 0 or 2 only: the first uses the summed power as it is, the second bends it.
    r.tier = random() % 2 ? 2u : 0u;
    r.listedPosition = unit(random) * 3.0f - 1.5f;
    // Between 0 and 4 parts, so some rounds go through the chain with nothing installed.
    const int count = int(random() % 5);
    for (int i = 0; i < count; ++i) {
        PlainPart p{};
        // Hashing round and part number gives keys in no particular order, which makes part-map
        // order and slot order differ.
        p.key = Key(("part_" + std::to_string(index) + "_" + std::to_string(i)).c_str()) & ~3u;
        // Part i gets a slot from 7i to 7i + 4, so two parts cannot land in the same one.
        p.slot = 7 * i + int(random() % 5);
        // From -0.1 to 1.1, so both ends of the clamp are reached.
        p.massPower = unit(random) * 1.2f - 0.1f;
        p.torquePower = unit(random);
        p.weight = 0.25f + unit(random);
        p.modifierType = uint32_t(random() % 4);
        // The operand suits the type: 1000 to 1900 for a set, 0.5 to 1.5 for a multiply, otherwise
        // 0 to 50. Each branch draws one number, so later draws do not shift with the type.
        p.operand = p.modifierType == 0 ? 1000.0f + 900.0f * unit(random) : (p.modifierType == 2 ? 0.5f + unit(random) : 50.0f * unit(random));
        p.hasPreset = random() % 2;
        p.centred = random() % 2;
        p.hasUnlock = random() % 2;
        p.preset = unit(random) * 2.0f - 1.0f;
        p.unlock = unit(random) * 0.6f;
        r.parts.push_back(p);
    }
    return r;
}

// The values of every loaded (read-only) collection, element by element: references by their
// keys (their cache word is the program's), curves by their ranges and samples.
std::vector<uint8_t> LoadedValues()
{
    std::vector<uint8_t> out;
    auto add = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    Attrib::Database* db = Attrib::Database::Get();
    // Keys serve as the iterator, and 0 ends both this loop and the one over collections.
    for (uint32_t k = db->GetFirstClass(); k; k = db->GetNextClass(k)) {
        Attrib::Class* cls = db->GetClass(k);
        for (uint32_t c = cls->GetFirstCollection(); c; c = cls->GetNextCollection(c)) {
            Attrib::Collection* col = cls->GetCollection(c);
            // Run-time collections are passed over, as they are the chain's results and not loaded
            // data.
            if (col->IsDynamic())
                continue;
            add(&c, 4);
            const Attrib::Instance i(col, nullptr);
            for (Attrib::AttributeIterator it = i.IterateAttributes(); it.GetKey(); it.Next()) {
                const Attrib::Attribute a = i.Get(it.GetKey());
                const uint32_t type = a.GetType(), size = a.GetTypeDesc().GetSize(), n = a.GetLength();
                // The length goes in before the elements, so an array that grew or shrank shows up
                // as a difference too.
                add(&n, 4);
                for (uint32_t e = 0; e < n; ++e) {
                    const void* v = a.GetElementPointer(e);
                    if (type == Key("Attrib::RefSpec")) {
                        // Two keys make 8 bytes. The third word of the reference may change during
                        // use without counting as a change of the data.
                        add(v, 8);
                    } else if (type == Key("Curve")) {
                        const auto* curve = static_cast<const Curve*>(v);
                        add(&curve->xMin, 20);
                        // The sample arrays are copied by content, each by its own count, so a
                        // write through the curve's pointers would be seen.
                        add(curve->X, 4 * size_t(curve->xCount));
                        add(curve->Y, 4 * size_t(curve->yCount));
                        add(curve->Y2, 4 * size_t(curve->y2Count));
                    } else {
                        add(v, size);
                    }
                }
            }
        }
    }
    return out;
}

class UpgradeDecisiveTest : public attribtest::AttribFixture {};

} // namespace

TEST_F(UpgradeDecisiveTest, RandomPartsPresetsAndSlidersOnGeneratedVaultsMatchThePlainModel)
{
    // The constant seed makes a failing round come back in the next run, and SCOPED_TRACE gives
    // its number.
    std::mt19937 random(4646);
    // Reports raised during the rounds, for instance about odd parts, are dropped. The sink is set
    // back to null at the end.
    Up::SetReportSink([](const std::string&) {});
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const Round r = RandomRound(random, round);
        Vault vault(r);
        ASSERT_NE(Attrib::LoadVaultPack(vault.pack.data(), vault.pack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        Attrib::Database* db = Attrib::Database::Get();
        ASSERT_NE(db, nullptr);
        // Counts loaded and run-time collections alike, so a leftover result of the chain would
        // raise the number.
        auto collections = [db] {
            size_t n = 0;
            for (uint32_t k = db->GetFirstClass(); k; k = db->GetNextClass(k))
                n += db->GetClass(k)->GetNumCollections();
            return n;
        };
        // The three baselines are taken after loading and before the first instance of the vehicle
        // exists.
        const size_t collectionsBefore = collections();
        const size_t memoryBefore = Attrib::GetTrackedMemory();
        const std::vector<uint8_t> valuesBefore = LoadedValues();
        {
            // Ride info, vehicle and result live in this inner block, so their references are gone
            // before garbage is collected and the counts are compared.
            RoundRideInfo ride;
            ride.tier = r.tier;
            ride.position = r.listedPosition;
            for (const PlainPart& p : r.parts)
                ride.slots[p.slot] = {Attrib::FindCollection(Keys::kCarPart, p.key), 0};
            Attrib::Instance vehicle(Attrib::FindCollection(Keys::PVehicle(), Key("car")), nullptr);
            ASSERT_TRUE(Up::ApplyRideInfo(vehicle, ride, true));
            // ApplyRideInfo redirects element 0 of the vehicle's levels, so the result is found by
            // the keys stored there.
            const auto* ref = static_cast<const Attrib::RefSpec*>(vehicle.Get(Keys::CarTuning()).GetElementPointer(0));
            ASSERT_NE(ref, nullptr);
            const Attrib::Instance physics(Attrib::RefSpec(ref->GetClassKey(), ref->GetCollectionKey()), nullptr);
            ASSERT_TRUE(physics.IsDynamic());
            const ExpectedRound e = ModelRound(r);
            EXPECT_FLOAT_EQ(*static_cast<const float*>(physics.Get(Key("mass")).GetElementPointer(0)), e.mass);
            EXPECT_EQ(*static_cast<const int32_t*>(physics.Get(Key("gears")).GetElementPointer(0)), 6); // not upgraded
            const auto& torque = *static_cast<const Curve*>(physics.Get(Key("torque")).GetElementPointer(0));
            // These are the sample positions of a blended curve, where no interpolation error
            // arises. Above the last one the model has no value for a blended curve.
            for (float x : {0.0f, 100.0f / 3.0f, 200.0f / 3.0f})
                EXPECT_NEAR(torque.GetValue(x), e.At(x), 1e-3f) << x;
            // Both levels have 3 samples, so the count is the same with and without a blend.
            EXPECT_EQ(torque.xCount, 3);
            // The loaded levels read as written.
            const Attrib::Instance base(Attrib::FindCollection(Keys::CarTuning(), Key("base")), nullptr);
            // Compared for exact equality, since a loaded value is read and not computed.
            EXPECT_EQ(*static_cast<const float*>(base.Get(Key("mass")).GetElementPointer(0)), kBaseMass);
            EXPECT_FLOAT_EQ(static_cast<const Curve*>(base.Get(Key("torque")).GetElementPointer(0))->GetValue(100.0f), kBaseTorque);
        }
        // Run-time collections without references are freed here. The comparisons below hold only
        // after this step.
        Attrib::CollectGarbage();
        EXPECT_EQ(collections(), collectionsBefore);
        EXPECT_EQ(Attrib::GetTrackedMemory(), memoryBefore);
        EXPECT_EQ(LoadedValues(), valuesBefore);

        Attrib::Vault* v = Attrib::FindVault("db.vlt");
        ASSERT_NE(v, nullptr);
        // The vault is unbound and its garbage collected while the pointer is still held, and only
        // then released. The file and vault names are unregistered after that, which lets the next
        // round load under the same names.
        v->Unbind(0);
        Attrib::CollectGarbage();
        v->Release();
        Attrib::UnregisterMemoryFile("db.bin");
        Attrib::UnregisterVault("db.vlt");
        Attrib::CollectGarbage();
        DropEverything();
        // The next round creates its database from its own pack, so the old one has to be gone by
        // now.
        ASSERT_EQ(Attrib::Database::Get(), nullptr);
    }
    Up::SetReportSink(nullptr);
}
