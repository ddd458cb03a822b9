// Car upgrades: part maps, the forced-induction swap, single-value modifiers and the stat
// preview, on a small attribute database built in code. Read-only levels come from a vault, so
// every test can check that they stay as written.
#include "game/physics/CarUpgrades.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using attribtest::Key;
namespace Up = Physics::Upgrades;
using Keys = Physics::Upgrades::Keys;

namespace {

Attrib::Definition D(uint32_t key, const char* type, uint16_t offset, uint16_t size, uint8_t flags, uint16_t maxCount = 0)
{
    return Attrib::Definition{key, Key(type), offset, size, maxCount, flags, 0};
}

struct ScriptedParts : Up::IUpgradeParts {
    std::map<int, Up::InstalledPart> slots;
    bool GetInstalledPart(int slot, Up::InstalledPart& out) const override
    {
        auto it = slots.find(slot);
        if (it == slots.end())
            return false;
        out = it->second;
        return true;
    }
    std::string GetSlotName(int slot) const override { return "SLOT" + std::to_string(slot); }
};

struct Modifier {
    uint32_t classKey;
    uint32_t attributeKey;
    uint32_t type;
    float operand;
    uint8_t byElement = 0;
};

class CarUpgradesTest : public attribtest::AttribFixture {
protected:
    static constexpr uint16_t kMass = 0, kGears = 4, kWing = 16, kFiRef = 32;

    void SetUp() override
    {
        AttribFixture::SetUp();
        static const Attrib::TypeSetup types[] = {{"int32_t", 4},       {"float", 4},  {"Attrib::RefSpec", 12},
                                                  {"Attrib::Types::Vector4", 16}, {"ValueModifier", 32},
                                                  {"StatBoost", 8}};
        mDb = Attrib::Database::Create(8, types, 6);
        ASSERT_NE(mDb, nullptr);
        mCarTuning = MakeClassKeyed(Keys::CarTuning(),
                                    {D(Key("mass"), "float", kMass, 4, 0x02), D(Key("gears"), "int32_t", kGears, 4, 0x02),
                                     D(Key("wing"), "Attrib::Types::Vector4", kWing, 16, 0x02),
                                     D(Keys::kForcedInductionRef, "Attrib::RefSpec", kFiRef, 12, 0x22)},
                                    48);
        mForced = MakeClassKeyed(Keys::ForcedInductionClass(), {D(Key("boost"), "float", 0, 4, 0x02)}, 16);
        MakeClassKeyed(Keys::kPartPhysics,
                       {D(Keys::kValueModifiers, "ValueModifier", 0, 32, 0x01), D(Keys::kStatBoosts, "StatBoost", 0, 8, 0x01),
                        D(Keys::kForcedInduction, "Attrib::RefSpec", 0, 12, 0x20)},
                       0);
        MakeClassKeyed(Keys::kCarPart,
                       {D(Keys::kPhysics, "Attrib::RefSpec", 0, 12, 0x21), D(Keys::kAudio, "Attrib::RefSpec", 0, 12, 0x21)}, 0);

        mVault = Attrib::NewObject<Attrib::Vault>("Attrib::Vault");
        mVault->AddRef();
        const float mass = 1500.0f, boost = 0.5f;
        const int32_t gears = 6;
        std::memcpy(mBaseLayout + kMass, &mass, 4);
        std::memcpy(mBaseLayout + kGears, &gears, 4);
        for (int i = 0; i < 4; ++i) {
            const float w = float(i + 1);
            std::memcpy(mBaseLayout + kWing + 4 * i, &w, 4);
        }
        std::memcpy(mUnitLayout, &boost, 4);
        mBase = Attrib::Collection::CreateFromVault(mCarTuning, Key("base"), 0, 4, 0, mBaseLayout, mVault, nullptr);
        mBase->PrepareBoundValues();
        mDefaultUnit = Attrib::Collection::CreateFromVault(mForced, Attrib::kDefaultCollectionKey, 0, 4, 0, mUnitLayout,
                                                           mVault, nullptr);
        mDefaultUnit->PrepareBoundValues();
        std::memcpy(mBaseBytes, mBaseLayout, sizeof mBaseBytes);
        std::memcpy(mUnitBytes, mUnitLayout, sizeof mUnitBytes);
        Up::SetReportSink([this](const std::string& t) { mReports.push_back(t); });
    }
    void TearDown() override
    {
        Up::SetReportSink(nullptr);
        // Read-only levels stay byte for byte as written.
        EXPECT_EQ(std::memcmp(mBaseBytes, mBaseLayout, sizeof mBaseBytes), 0);
        EXPECT_EQ(std::memcmp(mUnitBytes, mUnitLayout, sizeof mUnitBytes), 0);
        for (Attrib::Collection* c : mOwned)
            c->Release();
        mBase->Release();
        mDefaultUnit->Release();
        DropEverything();
        EXPECT_EQ(mVault->GetRefCount(), 1u);
        mVault->Release();
        AttribFixture::TearDown();
    }

    Attrib::Class* MakeClassKeyed(uint32_t key, std::vector<Attrib::Definition> defs, uint16_t layoutSize)
    {
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        mDefinitions.push_back(defs);
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 8;
        s.definitions = mDefinitions.back().data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* c = Attrib::Class::Create(s);
        EXPECT_TRUE(mDb->AddClass(c));
        return c;
    }

    Attrib::Collection* Dynamic(uint32_t classKey, uint32_t key)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(mDb->GetClass(classKey), nullptr, key, 8);
        EXPECT_NE(c, nullptr);
        mOwned.push_back(c);
        return c;
    }
    static void SetRefs(Attrib::Collection* c, uint32_t attribute, const std::vector<Attrib::RefSpec>& refs)
    {
        ASSERT_TRUE(c->Add(attribute, uint32_t(refs.size())));
        Attrib::Instance i(c, nullptr);
        if (c->GetClass()->GetDefinition(attribute)->IsArray()) {
            ASSERT_TRUE(i.Get(attribute).SetLength(uint32_t(refs.size())));
        }
        for (size_t k = 0; k < refs.size(); ++k)
            static_cast<Attrib::RefSpec*>(c->GetAttributePointer(attribute, uint32_t(k)))->SetKeys(refs[k].GetClassKey(),
                                                                                                  refs[k].GetCollectionKey());
    }
    Attrib::Collection* PartPhysics(uint32_t key, const std::vector<Modifier>& modifiers)
    {
        Attrib::Collection* c = Dynamic(Keys::kPartPhysics, key);
        if (modifiers.empty())
            return c;
        EXPECT_TRUE(c->Add(Keys::kValueModifiers, uint32_t(modifiers.size())));
        Attrib::Instance i(c, nullptr);
        EXPECT_TRUE(i.Get(Keys::kValueModifiers).SetLength(uint32_t(modifiers.size())));
        for (size_t k = 0; k < modifiers.size(); ++k) {
            uint8_t e[32] = {};
            std::memcpy(e + 0, &modifiers[k].classKey, 4);
            std::memcpy(e + 4, &modifiers[k].attributeKey, 4);
            e[8] = modifiers[k].byElement;
            std::memcpy(e + 24, &modifiers[k].type, 4);
            std::memcpy(e + 28, &modifiers[k].operand, 4);
            std::memcpy(c->GetAttributePointer(Keys::kValueModifiers, uint32_t(k)), e, 32);
        }
        return c;
    }
    Attrib::Collection* Part(uint32_t key, const std::vector<uint32_t>& physicsKeys)
    {
        Attrib::Collection* c = Dynamic(Keys::kCarPart, key);
        std::vector<Attrib::RefSpec> refs;
        for (uint32_t k : physicsKeys)
            refs.emplace_back(Keys::kPartPhysics, k);
        SetRefs(c, Keys::kPhysics, refs);
        return c;
    }
    static float F(const Attrib::Instance& i, uint32_t key)
    {
        float v = -1.0f;
        if (const void* p = i.Get(key).GetElementPointer(0))
            std::memcpy(&v, p, 4);
        return v;
    }
    static uint32_t U(const Attrib::Instance& i, uint32_t key)
    {
        uint32_t v = 0xFFFFFFFFu;
        if (const void* p = i.Get(key).GetElementPointer(0))
            std::memcpy(&v, p, 4);
        return v;
    }
    static uint32_t UnitKey(const Attrib::Instance& car)
    {
        const auto* r = static_cast<const Attrib::RefSpec*>(car.Get(Keys::kForcedInductionRef).GetElementPointer(0));
        return r ? r->GetCollectionKey() : 0xFFFFFFFFu;
    }
    bool Reported(const std::string& text) const { return std::find(mReports.begin(), mReports.end(), text) != mReports.end(); }

    Attrib::Database* mDb = nullptr;
    Attrib::Class* mCarTuning = nullptr;
    Attrib::Class* mForced = nullptr;
    Attrib::Vault* mVault = nullptr;
    Attrib::Collection* mBase = nullptr;
    Attrib::Collection* mDefaultUnit = nullptr;
    std::vector<Attrib::Collection*> mOwned;
    std::vector<std::string> mReports;
    alignas(16) uint8_t mBaseLayout[48] = {};
    alignas(16) uint8_t mUnitLayout[16] = {};
    uint8_t mBaseBytes[48] = {};
    uint8_t mUnitBytes[16] = {};
};

const char* const kUnknownType = "UPGRADE WARNING : (Physics::Upgrades::ModifyValues) unknown value modification type.\n";
const char* const kByElement = "UPGRADE WARNING (Physics::Upgrades::ModifyValues) : modifying values based on element or "
                               "member is not supported yet. Update code.\n";

} // namespace

TEST_F(CarUpgradesTest, ModifiersActInOrderOnAPrivateCopy)
{
    const uint32_t ct = Keys::CarTuning(), mass = Key("mass"), gears = Key("gears");
    float nine = 9.0f;
    uint32_t nineBits;
    std::memcpy(&nineBits, &nine, 4);
    struct Case {
        const char* name;
        std::vector<Modifier> modifiers;
        float mass;
        uint32_t gearsBits;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"add then multiply", {{ct, mass, 1, 5.0f}, {ct, mass, 2, 2.0f}}, 3010.0f, 6, {}},
        {"multiply then add", {{ct, mass, 2, 2.0f}, {ct, mass, 1, 5.0f}}, 3005.0f, 6, {}},
        {"unknown type skipped, later ones apply", {{ct, mass, 3, 100.0f}, {ct, mass, 1, 1.0f}}, 1501.0f, 6, {kUnknownType}},
        {"set on an int32 stores the float's bits", {{ct, gears, 0, 9.0f}}, 1500.0f, nineBits, {}},
        {"by-element still acts on element 0", {{ct, mass, 0, 7.0f, 1}}, 7.0f, 6, {kByElement}},
        {"unresolvable class", {{0xABCDEFu, mass, 0, 1.0f}}, 1500.0f, 6,
         {"UPGRADE WARNING : Couldn't resolve the target attribute abcdef, " + Up::KeyToString(mass) +
          ". Correct the reference or upgrade code.\n"}},
        {"missing attribute", {{ct, Key("nothing"), 1, 1.0f}}, 1500.0f, 6, {}},
    };
    uint32_t partKey = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mReports.clear();
        PartPhysics(++partKey, c.modifiers);
        const Attrib::Instance base(mBase, nullptr);
        const Attrib::Instance out = Up::ModifyValues(base, partKey);
        EXPECT_TRUE(out.IsDynamic());
        EXPECT_NE(out.GetCollectionKey(), mBase->GetKey());
        EXPECT_EQ(out.GetParentKey(), mBase->GetKey());
        EXPECT_FLOAT_EQ(F(out, mass), c.mass);
        EXPECT_EQ(U(out, gears), c.gearsBits);
        EXPECT_EQ(F(base, mass), 1500.0f);
        EXPECT_EQ(mReports, c.reports);
    }
}

TEST_F(CarUpgradesTest, SetOnAWideValueChangesNothingAndIsReported)
{
    const uint32_t wing = Key("wing");
    PartPhysics(0x77, {{Keys::CarTuning(), wing, 0, 42.0f}, {Keys::CarTuning(), wing, 1, 42.0f}, {Keys::CarTuning(), Key("mass"), 1, 1.0f}});
    const Attrib::Instance out = Up::ModifyValues(Attrib::Instance(mBase, nullptr), 0x77);
    const auto* w = static_cast<const float*>(out.Get(wing).GetElementPointer(0));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 2.0f);
    EXPECT_EQ(w[3], 4.0f);
    EXPECT_EQ(F(out, Key("mass")), 1501.0f);
    ASSERT_EQ(mReports.size(), 2u);
    EXPECT_NE(mReports[0].find(Up::KeyToString(wing)), std::string::npos);
}

TEST_F(CarUpgradesTest, ChainedStepsKeepWorkingInOneCollection)
{
    PartPhysics(0x1, {{Keys::CarTuning(), Key("mass"), 1, 10.0f}});
    const Attrib::Instance first = Up::ModifyValues(Attrib::Instance(mBase, nullptr), 0x1);
    const Attrib::Instance second = Up::ModifyValues(first, 0x1);
    EXPECT_EQ(second.GetCollectionKey(), first.GetCollectionKey());
    EXPECT_EQ(F(second, Key("mass")), 1520.0f);
    mReports.clear();
    const Attrib::Instance third = Up::ModifyValues(second, 0xDEAD);
    EXPECT_EQ(third.GetCollectionKey(), first.GetCollectionKey());
    EXPECT_EQ(mReports, std::vector<std::string>{"UPGRADE WARNING : (Physics::Upgrades::ModifyValues) invalid part key dead\n"});
}

TEST_F(CarUpgradesTest, ForcedInductionChangesGoToAPrivateCopyOfTheDefaultUnit)
{
    PartPhysics(0x5, {{Keys::ForcedInductionClass(), Key("boost"), 1, 1.0f}});
    const Attrib::Instance once = Up::ModifyValues(Attrib::Instance(mBase, nullptr), 0x5);
    const uint32_t unitKey = UnitKey(once);
    ASSERT_NE(unitKey, Attrib::kDefaultCollectionKey);
    Attrib::Collection* unit = Attrib::FindCollection(Keys::ForcedInductionClass(), unitKey);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsDynamic());
    EXPECT_EQ(unit->GetParent(), mDefaultUnit);
    EXPECT_EQ(F(Attrib::Instance(unit, nullptr), Key("boost")), 1.5f);
    // A second change reaches the same copy; the default unit keeps its value.
    const Attrib::Instance twice = Up::ModifyValues(once, 0x5);
    EXPECT_EQ(UnitKey(twice), unitKey);
    EXPECT_EQ(F(Attrib::Instance(unit, nullptr), Key("boost")), 2.5f);
    EXPECT_EQ(F(Attrib::Instance(mDefaultUnit, nullptr), Key("boost")), 0.5f);
    EXPECT_TRUE(mReports.empty());
}

TEST_F(CarUpgradesTest, AlterPointsTheCarAtThePartsUnitAndTheHigherSlotWins)
{
    Attrib::Collection* turboA = Dynamic(Keys::ForcedInductionClass(), 0xA1);
    Attrib::Collection* turboB = Dynamic(Keys::ForcedInductionClass(), 0xB1);
    SetRefs(PartPhysics(0x10, {}), Keys::kForcedInduction, {Attrib::RefSpec(Keys::ForcedInductionClass(), 0xA1)});
    SetRefs(PartPhysics(0x20, {}), Keys::kForcedInduction, {Attrib::RefSpec(Keys::ForcedInductionClass(), 0xB1)});
    SetRefs(PartPhysics(0x30, {}), Keys::kForcedInduction, {Attrib::RefSpec(Keys::ForcedInductionClass(), 0xC1)});
    ScriptedParts parts;
    parts.slots[40] = {Part(0x400, {0x10}), 0};
    parts.slots[7] = {Part(0x700, {0x30, 0x20}), 1};
    parts.slots[3] = {nullptr, 0};
    const Attrib::Instance out = Up::AlterFromParts(Attrib::Instance(mBase, nullptr), parts);
    EXPECT_TRUE(out.IsDynamic());
    EXPECT_EQ(UnitKey(out), 0xA1u);
    EXPECT_EQ(turboA->GetRefCount(), 3u); // ours, the part's resolved reference and the car's
    (void)turboB;
    EXPECT_EQ(mReports, (std::vector<std::string>{"UPGRADE WARNING : the part in slot SLOT3 has NULL partAttributes\n",
                                                  "Altering the vehicle to point to forced_induction collection b1\n",
                                                  "Altering the vehicle to point to forced_induction collection a1\n"}));
    mReports.clear();
    const Attrib::Instance bad = Up::Alter(out, 0x30);
    EXPECT_EQ(UnitKey(bad), 0xA1u);
    const Attrib::Instance missing = Up::Alter(out, 0x99);
    EXPECT_EQ(mReports,
              (std::vector<std::string>{"UPGRADE WARNING : Physics::Upgrades::Alter : invalid forced_induction pointed to by part 30\n",
                                        "UPGRADE WARNING : Physics::Upgrades::Alter : invalid physics or audio part (99)\n"}));
}

TEST_F(CarUpgradesTest, PartMapTakesPartsWhoseKitNumberHasPhysics)
{
    ScriptedParts parts;
    Attrib::Collection* spoiler = Part(0x51, {0x1, 0x2, 0x3});
    parts.slots[0] = {spoiler, 1};
    parts.slots[1] = {Part(0x52, {0x1, 0x2, 0x3}), 3};
    parts.slots[2] = {Dynamic(Keys::kCarPart, 0x53), 0}; // no physics: silently ignored
    parts.slots[4] = {spoiler, 2};                       // a later slot overwrites the kit number
    parts.slots[114] = {nullptr, 0};
    parts.slots[115] = {Part(0x54, {0x1}), 0}; // beyond the last slot
    Up::UpgradePartMap map;
    map[0x999] = 1;
    Up::GetUpgradePartMap(parts, map);
    EXPECT_EQ(map, (Up::UpgradePartMap{{0x51, 2}}));
    EXPECT_EQ(mReports,
              (std::vector<std::string>{"UPGRADE WARNING : The part in slot SLOT1 (52) has a kit number (3) higher than the "
                                        "number of physics references in that part (3)\n",
                                        "UPGRADE WARNING : the part in slot SLOT114 has NULL partAttributes\n"}));
    ScriptedParts none;
    Up::GetUpgradePartMap(none, map);
    EXPECT_TRUE(map.empty());
}

TEST_F(CarUpgradesTest, StatPreviewSumsBoostsThenSaturates)
{
    auto boosts = [&](uint32_t key, const std::vector<std::pair<uint32_t, float>>& list) {
        Attrib::Collection* c = PartPhysics(key, {});
        ASSERT_TRUE(c->Add(Keys::kStatBoosts, uint32_t(list.size())));
        ASSERT_TRUE(Attrib::Instance(c, nullptr).Get(Keys::kStatBoosts).SetLength(uint32_t(list.size())));
        for (size_t k = 0; k < list.size(); ++k) {
            uint8_t* e = static_cast<uint8_t*>(c->GetAttributePointer(Keys::kStatBoosts, uint32_t(k)));
            std::memcpy(e, &list[k].first, 4);
            std::memcpy(e + 4, &list[k].second, 4);
        }
    };
    boosts(0x61, {{1, 1.0f}, {2, 0.0f}, {3, 0.25f}});
    boosts(0x62, {{3, 0.25f}, {4, -0.5f}});
    ScriptedParts parts;
    parts.slots[5] = {Part(0x71, {0x61}), 0};
    parts.slots[6] = {Part(0x72, {0x99, 0x62}), 1};
    Up::PartStatMap map;
    Up::GetPartStatBoosts(parts, map);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_NEAR(map[1], 0.9502f, 1e-4f);
    EXPECT_EQ(map[1], float(1.0 - double(float(std::exp(-3.0)))));
    EXPECT_EQ(map[2], 0.0f);
    EXPECT_EQ(map[3], Up::StatPreviewValue(0.5f));
    EXPECT_NEAR(map[3], 1.0 - std::exp(-0.875), 1e-6);
    EXPECT_NEAR(map[4], 1.0 - std::exp(0.375), 1e-6);
    EXPECT_EQ(map.count(5), 0u);
}

TEST(CarUpgradeTiers, TierSelectsALevelPair)
{
    const struct {
        uint32_t tier, base, target;
    } cases[] = {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}, {3, 7, 8}, {4, 1, 2}, {0xFFFFFFFFu, 1, 2}};
    for (const auto& c : cases) {
        uint32_t base = 0, target = 0;
        Up::GetTierLevels(c.tier, base, target);
        EXPECT_EQ(base, c.base) << c.tier;
        EXPECT_EQ(target, c.target) << c.tier;
    }
    EXPECT_EQ(Up::KeyToString(0x0589D2ECu), "589d2ec");
    EXPECT_EQ(Up::KeyToString(0), "0");
}
