// Car upgrades: part maps, the forced-induction swap, single-value modifiers and the stat
// preview.
#include "tests/game/physics/CarUpgradesTestSupport.h"

using namespace carupgradetest;

namespace {

// Reports are compared as whole strings, so the spacing around the colon, which differs between
// these two texts, and the closing newline are part of what is checked.
const char* const kUnknownType = "UPGRADE WARNING : (Physics::Upgrades::ModifyValues) unknown value modification type.\n";
const char* const kByElement = "UPGRADE WARNING (Physics::Upgrades::ModifyValues) : modifying values based on element or "
                               "member is not supported yet. Update code.\n";

} // namespace

// Each case starts again from mass 1500 and gears 6, and its modifiers apply in list order. Adding
// 5 and then multiplying by 2 gives (1500 + 5) * 2 = 3010, while the reverse order gives 1500 * 2
// + 5 = 3005.
TEST_F(CarUpgradesTest, ModifiersActInOrderOnAPrivateCopy)
{
    const uint32_t ct = Keys::CarTuning(), mass = Key("mass"), gears = Key("gears");
    float nine = 9.0f;
    // Setting 9.0f on the int32 attribute stores the four bytes unconverted, so the expected gears
    // value is this bit pattern and not 9.
    uint32_t nineBits;
    std::memcpy(&nineBits, &nine, 4);
    struct Case {
        const char* name;
        std::vector<Modifier> modifiers;
        float mass;
        uint32_t gearsBits;
        std::vector<std::string> reports;
    };
    // In the type column 0 sets, 1 adds and 2 multiplies; 3 matches no operation and is skipped
    // with a report. A class that can't be resolved is reported, while an attribute missing from a
    // known class is passed over without one.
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
    // The seven cases use keys 0x101 to 0x107. Part collections stay alive until TearDown, so each
    // case needs a key of its own.
    uint32_t partKey = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first, so that the exact comparison at the end sees the reports of this case
        // alone.
        mReports.clear();
        PartPhysics(++partKey, c.modifiers);
        const Attrib::Instance base(mBase, nullptr);
        const Attrib::Instance out = Up::ModifyValues(base, partKey);
        // The result is a child of the base with its own key, and mass read through the base
        // instance is still 1500 afterwards.
        EXPECT_TRUE(out.IsDynamic());
        EXPECT_NE(out.GetCollectionKey(), mBase->GetKey());
        EXPECT_EQ(out.GetParentKey(), mBase->GetKey());
        EXPECT_FLOAT_EQ(F(out, mass), c.mass);
        EXPECT_EQ(U(out, gears), c.gearsBits);
        EXPECT_EQ(F(base, mass), 1500.0f);
        EXPECT_EQ(mReports, c.reports);
    }
}

// wing is 16 bytes wide, and the set and the add on it are each refused with a report. A refusal
// does not stop the list: the last modifier still turns mass 1500 into 1501.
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

// The first step gives 1500 + 10 = 1510 in a private copy. The second keeps that copy's key and
// gives 1520, so a chain of steps does not build a chain of collections.
TEST_F(CarUpgradesTest, ChainedStepsKeepWorkingInOneCollection)
{
    PartPhysics(0x1, {{Keys::CarTuning(), Key("mass"), 1, 10.0f}});
    const Attrib::Instance first = Up::ModifyValues(Attrib::Instance(mBase, nullptr), 0x1);
    const Attrib::Instance second = Up::ModifyValues(first, 0x1);
    EXPECT_EQ(second.GetCollectionKey(), first.GetCollectionKey());
    EXPECT_EQ(F(second, Key("mass")), 1520.0f);
    mReports.clear();
    // No part has this key, so the step reports it in lower-case hex and hands back the same
    // collection.
    const Attrib::Instance third = Up::ModifyValues(second, 0xDEAD);
    EXPECT_EQ(third.GetCollectionKey(), first.GetCollectionKey());
    EXPECT_EQ(mReports, std::vector<std::string>{"UPGRADE WARNING : (Physics::Upgrades::ModifyValues) invalid part key dead\n"});
}

// A modifier aimed at the forced-induction class changes the unit the car refers to, not a value
// of the car. The first step gives the car its own child of the default unit, with boost 0.5 + 1 =
// 1.5.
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

// Slots are handled in rising order, 3, 7, then 40, so the car points at b1 first and at a1 last.
// The order of the reports shows both steps.
TEST_F(CarUpgradesTest, AlterPointsTheCarAtThePartsUnitAndTheHigherSlotWins)
{
    Attrib::Collection* turboA = Dynamic(Keys::ForcedInductionClass(), 0xA1);
    Attrib::Collection* turboB = Dynamic(Keys::ForcedInductionClass(), 0xB1);
    SetRefs(PartPhysics(0x10, {}), Keys::kForcedInduction, {Attrib::RefSpec(Keys::ForcedInductionClass(), 0xA1)});
    SetRefs(PartPhysics(0x20, {}), Keys::kForcedInduction, {Attrib::RefSpec(Keys::ForcedInductionClass(), 0xB1)});
    // No collection 0xC1 is created, so the reference held by part 0x30 can't be resolved.
    SetRefs(PartPhysics(0x30, {}), Keys::kForcedInduction, {Attrib::RefSpec(Keys::ForcedInductionClass(), 0xC1)});
    ScriptedParts parts;
    parts.slots[40] = {Part(0x400, {0x10}), 0};
    // Kit number 1 picks the second entry, 0x20. The bad entry 0x30 at index 0 is not tried, which
    // is why the reports below don't mention it.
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
    // A failed Alter leaves the car's reference at a1.
    const Attrib::Instance bad = Up::Alter(out, 0x30);
    EXPECT_EQ(UnitKey(bad), 0xA1u);
    const Attrib::Instance missing = Up::Alter(out, 0x99);
    EXPECT_EQ(mReports,
              (std::vector<std::string>{"UPGRADE WARNING : Physics::Upgrades::Alter : invalid forced_induction pointed to by part 30\n",
                                        "UPGRADE WARNING : Physics::Upgrades::Alter : invalid physics or audio part (99)\n"}));
}

// The map leads from a part's collection key to its kit number, a zero-based index into the part's
// physics references. With three references, 2 is accepted and 3 is reported and left out.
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
    // A leftover entry that must be gone afterwards: the map is refilled, not added to.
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

// Boosts for one stat are summed over the parts before the curve is applied. The values expected
// here agree with 1 - exp(-(x + x*x + x*x*x)): stat 3 sums to 0.25 + 0.25 = 0.5, which makes the
// exponent 0.5 + 0.25 + 0.125 = 0.875.
TEST_F(CarUpgradesTest, StatPreviewSumsBoostsThenSaturates)
{
    // The lambda returns void, as the ASSERT_ macros require. An entry is 8 bytes: the stat
    // number, then its boost as a float.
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
    // The size is checked before the reads through operator[] below, which would insert a missing
    // stat as 0.
    ASSERT_EQ(map.size(), 4u);
    EXPECT_NEAR(map[1], 0.9502f, 1e-4f);
    // Exact equality pins the rounding too: exp is narrowed to float, the subtraction is done in
    // double and the result is narrowed again.
    EXPECT_EQ(map[1], float(1.0 - double(float(std::exp(-3.0)))));
    EXPECT_EQ(map[2], 0.0f);
    EXPECT_EQ(map[3], Up::StatPreviewValue(0.5f));
    EXPECT_NEAR(map[3], 1.0 - std::exp(-0.875), 1e-6);
    // A negative sum gives a negative preview: -0.5 + 0.25 - 0.125 = -0.375.
    EXPECT_NEAR(map[4], 1.0 - std::exp(0.375), 1e-6);
    EXPECT_EQ(map.count(5), 0u);
}

// Tier t from 0 to 3 gives levels 2t + 1 and 2t + 2, so tier 2 gives 5 and 6. The two larger tiers
// tested get the pair of tier 0.
TEST(CarUpgradeTiers, TierSelectsALevelPair)
{
    const struct {
        uint32_t tier, base, target;
    } cases[] = {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}, {3, 7, 8}, {4, 1, 2}, {0xFFFFFFFFu, 1, 2}};
    for (const auto& c : cases) {
        // No expected level is 0, so an output that was left unwritten fails the comparison.
        uint32_t base = 0, target = 0;
        Up::GetTierLevels(c.tier, base, target);
        EXPECT_EQ(base, c.base) << c.tier;
        EXPECT_EQ(target, c.target) << c.tier;
    }
    // Keys print as lower-case hex without leading zeros, and zero still prints one digit.
    EXPECT_EQ(Up::KeyToString(0x0589D2ECu), "589d2ec");
    EXPECT_EQ(Up::KeyToString(0), "0");
}
