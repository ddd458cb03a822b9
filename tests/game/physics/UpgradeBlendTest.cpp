// Upgrade blending: the upgrade map from installed parts, the power curve, element counts and
// blended working copies of the car's physics levels.
#include "tests/game/physics/CarUpgradesTestSupport.h"

using namespace carupgradetest;

namespace {

class UpgradeBlendTest : public CarUpgradesTest {};

// Matches a complete report, so the expected text must include its closing newline.
bool Contains(const std::vector<std::string>& reports, const std::string& text)
{
    return std::find(reports.begin(), reports.end(), text) != reports.end();
}

} // namespace

// Follows powers through three layers: a car part names one upgrade part per kit, an upgrade part
// lists sets with a multiplier, and a set lists attributes with a power. The products are summed
// per attribute and held between 0 and 1.
TEST_F(UpgradeBlendTest, PartPowersSumPerAttributeAndClamp)
{
    const uint32_t ct = Keys::CarTuning(), mass = Key("mass"), gears = Key("gears"), spring = Key("spring"),
                   torque = Key("torque");
    // Mass gets 0.6 + 0.7 = 1.3 from two parts and ends at 1. Gears gets 0.75 × 2 = 1.5 from a
    // single part and also ends at 1, but through a different check with its own report. Spring's
    // -0.5 is raised to 0.
    UpgradeSet(0xA, {{ct, mass, 0.6f}});
    UpgradeSet(0xB, {{ct, mass, 0.7f}});
    UpgradeSet(0xC, {{ct, gears, 0.75f}});
    UpgradeSet(0xD, {{ct, spring, -0.5f}, {ct, torque, 0.0f}});
    UpgradePart(0x10, {{0xA, 1.0f}});
    UpgradePart(0x20, {{0xB, 1.0f}});
    UpgradePart(0x30, {{0xC, 2.0f}});
    // No set 0xEE is made, so part 0x40 has one good and one bad entry; the good one must still
    // count.
    UpgradePart(0x40, {{0xD, 1.0f}, {0xEE, 1.0f}});
    // The values are kit numbers. 0x120 uses kit 1 and so takes 0x20, passing over the missing
    // 0x77 at kit 0. 0x150 asks for kit 5 but has a single kit, 0x160 leads to the missing 0x77,
    // and 0x999 has no car part at all.
    Up::UpgradePartMap parts = {{0x110, 0}, {0x120, 1}, {0x130, 0}, {0x140, 0}, {0x150, 5}, {0x160, 0}, {0x999, 0}};
    Part(0x110, {0x10});
    Part(0x120, {0x77, 0x20});
    Part(0x130, {0x30});
    Part(0x140, {0x40});
    Part(0x150, {0x40});
    Part(0x160, {0x77});
    Up::UpgradeMap map;
    // A leftover entry that must be gone afterwards: the function replaces the map's content and
    // does not add to it.
    map[{1, 2}] = 0.5f;
    Up::GetUpgradeMapFromUpgradeParts(parts, map, 0.0f);
    // Spring and torque stay in the map with power 0; an attribute that a part lists is not
    // dropped for having no effect.
    const Up::UpgradeMap expected = {{{ct, mass}, 1.0f}, {{ct, gears}, 1.0f}, {{ct, spring}, 0.0f}, {{ct, torque}, 0.0f}};
    EXPECT_EQ(map, expected);
    // Keys appear in hexadecimal without a prefix. The first text also fixes the order of
    // accumulation: 0.6 is already there when part 0x20 adds its 0.7.
    const std::vector<std::string> wanted = {
        "UPGRADE WARNING : AccumulatePartUpgrade had to clamp the total blending power after adding upgrade part 20 : "
        "0.600000 (so far) + 0.700000 > 1.0\n",
        "UPGRADE WARNING : AccumulatePartUpgrade had to clamp the blending power of upgrade part 30 : 0.750000 * 2.000000 > 1.0\n",
        "UPGRADE WARNING (Physics::Upgrades::AccumulatePartUpgrade) : a physics upgrade set was invalid in part 40\n",
        "UPGRADE WARNING : Physics::Upgrades::AccumulatePartUpgrade : invalid part (77)\n",
        "UPGRADE WARNING : (Physics::Upgrades::GetUpgradeMapFromUpgradeParts) trying to accumulate a part 150 at kit number 5 "
        "beyond its max kit number 1\n",
        "UPGRADE WARNING : (Physics::Upgrades::GetUpgradeMapFromUpgradeParts) invalid part or kit in the upgrade part map\n",
        "Created upgrade of 0.000000 for attribute " + Up::KeyToString(torque) + " of class " + Up::KeyToString(ct) +
            " from part 40\n",
    };
    // Checks that each text is present, so further reports and their order do not matter here.
    for (const std::string& w : wanted)
        EXPECT_TRUE(Contains(mReports, w)) << w;
}

TEST(UpgradeBlendMath, PowerCurveAndElementCounts)
{
    // The second number bends the curve: 0 leaves the power as it is, while 1.08 lifts 0.5 to
    // about 0.727. Both ends, 0 and 1, stay fixed.
    const struct {
        float x, s, expected;
    } curves[] = {{0.0f, 1.08f, 0.0f}, {0.5f, 1.08f, 0.72698f}, {1.0f, 1.08f, 1.0f}, {0.5f, 0.0f, 0.5f}, {0.3f, 0.0f, 0.3f}};
    for (const auto& c : curves)
        EXPECT_NEAR(Physics::Upgrades::ApplyPowerCurve(c.x, c.s), c.expected, 1e-4f) << c.x << " " << c.s;
    // The count moves linearly from a to b and is then truncated: 4 towards 6 at 0.5 gives 5. The
    // row from 6 to 4 matters because b - a would wrap around in unsigned arithmetic.
    const struct {
        uint32_t a, b;
        float p;
        uint32_t n;
    } counts[] = {{4, 6, 0.5f, 5}, {4, 4, 0.3f, 4}, {4, 6, 0.0f, 4}, {4, 6, 1.0f, 6}, {6, 4, 0.5f, 5}, {0, 3, 0.34f, 1},
                  // The +0.01 before truncating: 0.7f is 0.69999998..., so 10 × p falls just short of 7
                  // and 4 + 2 × 0.995f short of 6; a count 0.02 short of the next stays below it.
                  {0, 10, 0.7f, 7}, {4, 6, 0.995f, 6}, {4, 6, 0.99f, 5}};
    for (const auto& c : counts)
        EXPECT_EQ(Physics::Upgrades::BlendedCount(c.a, c.b, c.p), c.n) << c.a << " " << c.b << " " << c.p;
}

TEST_F(UpgradeBlendTest, UpgradeCarMovesListedAttributesTowardsTheTarget)
{
    const uint32_t ct = Keys::CarTuning();
    // The last entry names an attribute that neither level has; it must be passed over without
    // disturbing the others.
    const Up::UpgradeMap map = {{{ct, Key("mass")}, 0.25f},   {{ct, Key("gears")}, 0.5f}, {{ct, Key("wing")}, 0.5f},
                                {{ct, Key("grip")}, 0.5f},    {{ct, Key("torque")}, 0.5f},
                                {{ct, Key("nothing")}, 0.5f}};
    const Attrib::Instance base(mBase, nullptr), target(mTarget, nullptr);
    const Attrib::Instance out = Up::UpgradeCar(base, target, map);
    ASSERT_TRUE(out.IsDynamic());
    // The copy is a child of the base level, not of the target, although values from both go into
    // it.
    EXPECT_EQ(out.GetParentKey(), mBase->GetKey());
    // 1500 + 0.25 × (2000 - 1500).
    EXPECT_EQ(F(out, Key("mass")), 1625.0f);
    EXPECT_EQ(U(out, Key("gears")), 6u); // 6.5 truncated
    const auto* wing = static_cast<const float*>(out.Get(Key("wing")).GetElementPointer(0));
    EXPECT_EQ(std::vector<float>(wing, wing + 4), (std::vector<float>{3.0f, 4.0f, 5.0f, 6.0f}));
    const auto* grip = static_cast<const float*>(out.Get(Key("grip")).GetElementPointer(0));
    EXPECT_EQ(std::vector<float>(grip, grip + 2), (std::vector<float>{1.5f, 2.5f}));
    // 4 and 6 elements at 0.5 give 5; the added element starts from the initial value 0.
    EXPECT_EQ(Floats(out, Key("torque")), (std::vector<float>{5.5f, 11.0f, 16.5f, 22.0f, 25.0f}));
    // The blended array must be the copy's own storage; writing through an inherited array would
    // change these values for every user of the base.
    EXPECT_EQ(Floats(base, Key("torque")), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_FALSE(out.Get(Key("nothing")).IsValid());
    // No upgrades: a private copy equal to the base level.
    const Attrib::Instance plain = Up::UpgradeCar(base, target, {});
    // Even with nothing to blend the caller gets a dynamic collection, so it can write to the
    // result without touching the base level.
    EXPECT_TRUE(plain.IsDynamic());
    EXPECT_EQ(F(plain, Key("mass")), 1500.0f);
    EXPECT_EQ(Floats(plain, Key("torque")), Floats(base, Key("torque")));
}

TEST_F(UpgradeBlendTest, CollectionBlendFollowsTheSetAndKeepsTemplateReferences)
{
    const Attrib::Instance from(mBase, nullptr), to(mTarget, nullptr);
    // At the ends of the range no copy is made: power 0 hands back the source collection itself
    // and power 1 the target. A caller must therefore not take the result for a private, writable
    // copy.
    EXPECT_EQ(Up::DynamicCollectionFromUpgrading(from, to, 0.0f, 0x404).GetCollection(), mBase);
    EXPECT_EQ(Up::DynamicCollectionFromUpgrading(from, to, 1.0f, 0x404).GetCollection(), mTarget);
    // No upgrade set 0x404 is made here, and without a set all attributes are blended.
    const Attrib::Instance all = Up::DynamicCollectionFromUpgrading(from, to, 0.5f, 0x404);
    EXPECT_EQ(F(all, Key("mass")), 1750.0f);
    // The fifth element has no counterpart in the source and takes the target's 50 in full,
    // whereas UpgradeCar blends it up from 0 and gets 25.
    EXPECT_EQ(Floats(all, Key("torque")), (std::vector<float>{5.5f, 11.0f, 16.5f, 22.0f, 50.0f}));
    // The set merely selects attributes here. Its class key is 0 and its power is 0, yet the mass
    // is blended with the 0.5 passed in the call.
    UpgradeSet(0x55, {{0, Key("mass"), 0.0f}});
    Attrib::Collection* turbo = Dynamic(Keys::ForcedInductionClass(), 0xF1);
    Attrib::Collection* templ = Attrib::Collection::CreateDynamic(mCarTuning, mBase, 0x7E, 8);
    mOwned.push_back(templ);
    // The template points to a unit of its own, so the result shows whose reference survived the
    // blend.
    static_cast<Attrib::RefSpec*>(templ->GetAttributePointer(Keys::kForcedInductionRef, 0))->SetKeys(Keys::ForcedInductionClass(), 0xF1);
    const Attrib::Instance kept = Up::DynamicCollectionFromUpgradingKeepRefs(Attrib::Instance(templ, nullptr), from, to, 0.5f, 0x55);
    EXPECT_EQ(F(kept, Key("mass")), 1750.0f);
    EXPECT_EQ(U(kept, Key("gears")), 6u);
    // The reference comes from the template and not from either of the two blended levels.
    EXPECT_EQ(UnitKey(kept), 0xF1u);
    (void)turbo;
}

TEST_F(UpgradeBlendTest, PartialUpgradeStartsFromTheCurrentPhysics)
{
    PartPhysics(0x1, {{Keys::CarTuning(), Key("mass"), 1, 100.0f}});
    const Attrib::Instance current = Up::ModifyValues(Attrib::Instance(mBase, nullptr), 0x1); // mass 1600
    Attrib::Collection* pv = Dynamic(Keys::PVehicle(), 0x900);
    // Element 0 is the level in use, followed by a base and target pair for each tier. Tier 0
    // therefore needs 3 elements and tier 1 needs 5.
    SetRefs(pv, Keys::CarTuning(),
            {Attrib::RefSpec(Keys::CarTuning(), current.GetCollectionKey()), Attrib::RefSpec(Keys::CarTuning(), mBase->GetKey()),
             Attrib::RefSpec(Keys::CarTuning(), mTarget->GetKey())});
    // This key must match Up::kNitrousUpgradeSet, through which the set is looked up. Mass is
    // listed twice on purpose: neither listed power is used, and the attribute is blended once. A
    // second pass at 0.5 would take 1800 on to 1900.
    UpgradeSet(0xB1669F64u, {{Keys::CarTuning(), Key("mass"), 0.1f}, {Keys::CarTuning(), Key("mass"), 0.9f}});
    Attrib::Instance vehicle(pv, nullptr);
    EXPECT_FALSE(Up::UpgradePartialFromSetKey(vehicle, 1, 0.5f, Up::kNitrousUpgradeSet)); // tier 1 needs 5 levels
    ASSERT_TRUE(Up::UpgradePartialFromSetKey(vehicle, 0, 0.5f, Up::kNitrousUpgradeSet));
    // Element 0 is read again after the call, because the upgrade redirects it to a new
    // collection.
    const auto* now = static_cast<const Attrib::RefSpec*>(vehicle.Get(Keys::CarTuning()).GetElementPointer(0));
    const Attrib::Instance physics(*now, nullptr);
    EXPECT_NE(physics.GetCollectionKey(), current.GetCollectionKey());
    // Starting from the tier's base level, with its mass of 1500, would give 1750 instead.
    EXPECT_EQ(F(physics, Key("mass")), 1800.0f); // (1600 + 2000) / 2
    EXPECT_EQ(U(physics, Key("gears")), 6u);
    Attrib::Collection* empty = Dynamic(Keys::PVehicle(), 0x901);
    Attrib::Instance bare(empty, nullptr);
    EXPECT_FALSE(Up::UpgradePartialFromSetKey(bare, 0, 1.0f, Up::kNitrousUpgradeSet));
}

TEST_F(UpgradeBlendTest, PartialUpgradeWritesOnlyTheVehiclesOwnLevelsAndNothingOnFailure)
{
    PartPhysics(0x1, {{Keys::CarTuning(), Key("mass"), 1, 100.0f}});
    const Attrib::Instance current = Up::ModifyValues(Attrib::Instance(mBase, nullptr), 0x1); // mass 1600, dynamic
    // A read-only vehicle whose levels lie in its loaded data: current, base, target.
    uint8_t* levels = nullptr;
    // The vehicle's level array is an 8-byte header followed by three references of 12 bytes each;
    // levels receives its address so that the stored bytes can be compared later.
    Attrib::Collection* pv = LoadedVehicle(0x950, {current.GetCollectionKey(), mBase->GetKey(), mTarget->GetKey()}, &levels);
    uint8_t levelBytes[8 + 3 * 12];
    // The snapshot has to be taken before the upgrade, as it is the reference for the comparisons
    // below.
    std::memcpy(levelBytes, levels, sizeof levelBytes);

    // The shared, run-time level serves as the base: it is read, never written.
    const Up::UpgradeMap map = {{{Keys::CarTuning(), Key("mass")}, 0.5f}};
    Attrib::Instance vehicle(pv, nullptr);
    ASSERT_TRUE(Up::UpgradePartial(vehicle, current, Attrib::Instance(mTarget, nullptr), map));
    EXPECT_EQ(F(current, Key("mass")), 1600.0f);
    // The handle now refers to a dynamic copy of the vehicle, while pv remains the loaded one.
    // That is why pv can be bound afresh for the failure case at the end.
    EXPECT_TRUE(vehicle.IsDynamic());
    const auto* now = static_cast<const Attrib::RefSpec*>(vehicle.Get(Keys::CarTuning()).GetElementPointer(0));
    const Attrib::Instance physics(*now, nullptr);
    EXPECT_NE(physics.GetCollection(), current.GetCollection());
    EXPECT_EQ(F(physics, Key("mass")), 1800.0f); // from the current 1600 half way to 2000
    // The vehicle took a copy of its levels; the loaded ones stay as they were.
    EXPECT_EQ(std::memcmp(levels, levelBytes, 8), 0);
    // Compares the first 8 bytes of each reference, which hold its two keys, and leaves the
    // remaining 4 out.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(levels + 8 + 12 * i, levelBytes + 8 + 12 * i, 8), 0) << i;
    // The copy carries over the levels that the upgrade did not replace.
    EXPECT_EQ(static_cast<const Attrib::RefSpec*>(vehicle.Get(Keys::CarTuning()).GetElementPointer(2))->GetCollectionKey(),
              mTarget->GetKey());

    // Failures leave the vehicle bound as it was: no levels, or an unbound base.
    Attrib::Collection* bare = LoadedVehicle(0x951, {});
    Attrib::Instance plain(bare, nullptr);
    // The levels must be checked before the vehicle is copied; otherwise the handle would already
    // be bound to a new dynamic collection when the call fails.
    EXPECT_FALSE(Up::UpgradePartial(plain, current, Attrib::Instance(mTarget, nullptr), map));
    EXPECT_EQ(plain.GetCollection(), bare);
    EXPECT_FALSE(plain.IsDynamic());
    Attrib::Instance again(pv, nullptr);
    // This vehicle does have its levels, so the default-constructed base alone causes the refusal.
    EXPECT_FALSE(Up::UpgradePartial(again, Attrib::Instance(), Attrib::Instance(mTarget, nullptr), map));
    EXPECT_EQ(again.GetCollection(), pv);
}

TEST_F(UpgradeBlendTest, PublishedBlendsOfAFloatAndAnInteger)
{
    // A float 100 towards 200 with power 0.25 gives 125; an int32 of 3 towards 4 with power 0.5
    // gives 3 (3.5 truncated).
    Attrib::Collection* from = Dynamic(Keys::CarTuning(), 0xB0);
    Attrib::Collection* to = Dynamic(Keys::CarTuning(), 0xB1);
    const float m[2] = {100.0f, 200.0f};
    const int32_t g[2] = {3, 4};
    Attrib::Collection* both[2] = {from, to};
    for (int i = 0; i < 2; ++i) {
        // Clearing comes first, since the two values are then written straight into the layout at
        // their offsets and would be wiped by a later memset.
        std::memset(both[i]->GetLayout(), 0, 64); // the layout holds no arrays
        std::memcpy(static_cast<uint8_t*>(both[i]->GetLayout()) + kMass, &m[i], 4);
        std::memcpy(static_cast<uint8_t*>(both[i]->GetLayout()) + kGears, &g[i], 4);
    }
    const uint32_t ct = Keys::CarTuning();
    const Attrib::Instance out = Up::UpgradeCar(Attrib::Instance(from, nullptr), Attrib::Instance(to, nullptr),
                                                {{{ct, Key("mass")}, 0.25f}, {{ct, Key("gears")}, 0.5f}});
    // Exact comparison is fine here, as 100, 0.25 and 125 are all represented exactly in a float.
    EXPECT_EQ(F(out, Key("mass")), 125.0f);
    EXPECT_EQ(U(out, Key("gears")), 3u);
}
