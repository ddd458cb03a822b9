// The whole upgrade chain applied from a ride info: blend, forced-induction swap, modifiers and
// tuning end in one private collection named by element 0 of the vehicle's levels.
#include "game/physics/UpgradeChain.h"
#include "game/physics/TuningSliders.h"
#include "tests/game/physics/CarUpgradesTestSupport.h"

#include <random>

using namespace carupgradetest;

namespace {

// Runs Up::ApplyRideInfo on vehicles whose car-tuning list holds the current physics in element 0
// and pairs of levels after it, then follows element 0 to the result and checks its values. The
// ride info here answers from plain members that a test changes between calls: parts by slot, the
// tier, and slider positions, where an index past the end gives 0. UpgradeChainTest builds one
// upgrade, one modifier and one slider whose mass can be worked out by hand, while
// UpgradeChainRandomTest repeats the arithmetic in plain code for drawn part sets.
struct ScriptedRideInfo : Up::IUpgradeRideInfo {
    ScriptedParts parts;
    uint32_t tier = 0;
    std::vector<float> positions;
    bool GetInstalledPart(int slot, Up::InstalledPart& out) const override { return parts.GetInstalledPart(slot, out); }
    uint32_t GetUpgradeTier() const override { return tier; }
    float GetSliderPosition(int index) const override { return size_t(index) < positions.size() ? positions[index] : 0.0f; }
};

class UpgradeChainTest : public CarUpgradesTest {
protected:
    void SetUp() override
    {
        CarUpgradesTest::SetUp();
        const uint32_t ct = Keys::CarTuning();
        // Power 0.5 at weight 1 puts mass halfway between the levels: 0.5 * 1500 + 0.5 * 2000 =
        // 1750. The modifier below then makes it 1760.
        UpgradeSet(0xA, {{ct, Key("mass"), 0.5f}});
        Attrib::Collection* part = UpgradePart(0x110, {{0xA, 1.0f}});
        // One modifier: mass + 10.
        Attrib::Collection* mods = PartPhysics(0x111, {{ct, Key("mass"), 1, 10.0f}});
        (void)mods;
        (void)part;
        rideInfo.parts.slots[10] = {Part(0x1110, {0x110}), 0};
        rideInfo.parts.slots[11] = {Part(0x1111, {0x111}), 0};
        // A slider on mass (80 % to 130 %), listed in the slider list.
        Attrib::Collection* target = Dynamic(Key("tuning_target"), 0x61);
        const uint32_t ref[2] = {ct, Key("mass")};
        const float minPercent = 80.0f, maxPercent = 130.0f;
        // Each value is added before its bytes are written, because GetAttributePointer hands out
        // the storage that Add made.
        target->Add(Key("AttributeReference"), 1);
        std::memcpy(target->GetAttributePointer(Key("AttributeReference"), 0), ref, 8);
        target->Add(Key("MinPercent"), 1);
        std::memcpy(target->GetAttributePointer(Key("MinPercent"), 0), &minPercent, 4);
        target->Add(Key("MaxPercent"), 1);
        std::memcpy(target->GetAttributePointer(Key("MaxPercent"), 0), &maxPercent, 4);
        Attrib::Collection* slider = Dynamic(Keys::kPhysicsTuningSlider, 0x51);
        slider->Add(Key("tunings"), 1);
        Attrib::Instance(slider, nullptr).Get(Key("tunings")).SetLength(1);
        uint8_t* d = static_cast<uint8_t*>(slider->GetAttributePointer(Key("tunings"), 0));
        const uint32_t words[2] = {Key("tuning_target"), 0x61};
        std::memcpy(d, words, 8);
        // Byte 12 set to 1 makes the slider follow its position, so 1.0 leads to the 130 % end, a
        // factor of 1.3. With 0 the same position would lead to the 80 % end.
        d[12] = 1;
        SetRefs(Dynamic(Keys::kTuningSliderList, Up::kTuningSliderListCollection), Key("sliders"),
                {Attrib::RefSpec(Keys::kPhysicsTuningSlider, 0x51)});
        // Positions go by index in the slider list, so entry 0 belongs to slider 0x51.
        rideInfo.positions = {1.0f};
        // The vehicle's levels: current, base, target.
        vehicleCollection = Dynamic(Keys::PVehicle(), 0x900);
        // Tier 0 blends elements 1 and 2. Element 0 starts out equal to the base and is the one
        // the chain redirects.
        SetRefs(vehicleCollection, ct,
                {Attrib::RefSpec(ct, mBase->GetKey()), Attrib::RefSpec(ct, mBase->GetKey()), Attrib::RefSpec(ct, mTarget->GetKey())});
    }
    // Follows element 0 to the physics in use. A new reference is built from the two keys alone,
    // so the third word of the stored one plays no role.
    Attrib::Instance Current(const Attrib::Instance& vehicle) const
    {
        const auto* r = static_cast<const Attrib::RefSpec*>(vehicle.Get(Keys::CarTuning()).GetElementPointer(0));
        return Attrib::Instance(Attrib::RefSpec(r->GetClassKey(), r->GetCollectionKey()), nullptr);
    }

    ScriptedRideInfo rideInfo;
    Attrib::Collection* vehicleCollection = nullptr;
};

} // namespace

TEST_F(UpgradeChainTest, RideInfoEndsInOnePrivateCollection)
{
    // The third case repeats the first to show that tuning left nothing behind. Starting from an
    // earlier result of 1760 would give 0.5 * 1760 + 0.5 * 2000 + 10 = 1890 instead.
    const struct {
        bool tune;
        float mass;
    } cases[] = {{false, 1760.0f}, {true, 1760.0f * 1.3f}, {false, 1760.0f}};
    for (const auto& c : cases) {
        Attrib::Instance vehicle(vehicleCollection, nullptr);
        ASSERT_TRUE(Up::ApplyRideInfo(vehicle, rideInfo, c.tune));
        const Attrib::Instance now = Current(vehicle);
        EXPECT_TRUE(now.IsDynamic());
        EXPECT_EQ(now.GetParentKey(), mBase->GetKey()); // rebuilt from the level, never accumulated
        EXPECT_FLOAT_EQ(F(now, Key("mass")), c.mass) << c.tune;
        // The upgrade set names mass alone, so gears keeps the base value although the target
        // level takes part in the blend.
        EXPECT_EQ(U(now, Key("gears")), 6u);
    }
}

TEST_F(UpgradeChainTest, TheRideTuningMapHoldsThePartsRangesAndTheRidesPositions)
{
    // A part unlocking the listed slider 0x51 by 0.3 and the unlisted 0x52 by 0.2: the ranges come
    // from the parts, the listed slider's position from the ride, the other keeps the part's (0).
    Attrib::Collection* unlocking = PartPhysics(0x112, {});
    ASSERT_TRUE(unlocking->Add(Keys::kSliderUnlocks, 2));
    ASSERT_TRUE(Attrib::Instance(unlocking, nullptr).Get(Keys::kSliderUnlocks).SetLength(2));
    const std::pair<uint32_t, float> unlocks[2] = {{0x51, 0.3f}, {0x52, 0.2f}};
    for (uint32_t k = 0; k < 2; ++k) {
        // An unlock element holds the slider's class and collection keys in bytes 0 to 7 and the
        // amount at byte 12. An amount of 0.3 becomes the range -0.3 to 0.3.
        auto* e = static_cast<uint8_t*>(unlocking->GetAttributePointer(Keys::kSliderUnlocks, k));
        const uint32_t words[2] = {Keys::kPhysicsTuningSlider, unlocks[k].first};
        std::memcpy(e, words, 8);
        std::memcpy(e + 12, &unlocks[k].second, 4);
    }
    rideInfo.parts.slots[12] = {Part(0x1112, {0x112}), 0};
    rideInfo.positions = {0.75f};
    Up::TuningMap map;
    Up::GetRideTuningMap(rideInfo, map);
    // Each entry reads minimum, maximum, position. The ride's 0.75 lies outside 0.3 and is still
    // expected unchanged: building the map does not clamp it.
    const Up::TuningMap expected = {{{Keys::kPhysicsTuningSlider, 0x51}, {-0.3f, 0.3f, 0.75f}},
                                    {{Keys::kPhysicsTuningSlider, 0x52}, {-0.2f, 0.2f, 0.0f}}};
    EXPECT_EQ(map, expected);
    // Without the part the listed slider has no range and still the ride's position.
    rideInfo.parts.slots.erase(12);
    // The same map object is passed again, so the call has to drop the old entry for 0x52 as well
    // as refresh 0x51.
    Up::GetRideTuningMap(rideInfo, map);
    EXPECT_EQ(map, (Up::TuningMap{{{Keys::kPhysicsTuningSlider, 0x51}, {0.0f, 0.0f, 0.75f}}}));
}

TEST_F(UpgradeChainTest, MissingLevelsApplyNothing)
{
    rideInfo.tier = 2; // needs levels 5 and 6
    Attrib::Instance vehicle(vehicleCollection, nullptr);
    // A tier without levels still counts as success: the result is true and element 0 keeps naming
    // the base, with no slider applied either. Only the vehicle below, which has no level list at
    // all, gives false.
    EXPECT_TRUE(Up::ApplyRideInfo(vehicle, rideInfo, true));
    EXPECT_EQ(Current(vehicle).GetCollection(), mBase);
    Attrib::Instance bare(Dynamic(Keys::PVehicle(), 0x901), nullptr);
    EXPECT_FALSE(Up::ApplyRideInfo(bare, rideInfo, true));
}

TEST_F(UpgradeChainTest, ALoadedVehicleGetsLevelsOfItsOwn)
{
    // The vehicle's levels lie in read-only data: the chain copies them into the vehicle's run-time
    // collection before pointing the current physics at its result, and reports nothing applied
    // only when nothing was.
    uint8_t* levels = nullptr;
    Attrib::Collection* pv = LoadedVehicle(0x960, {mBase->GetKey(), mBase->GetKey(), mTarget->GetKey()}, &levels);
    // A copy of the list as loaded: an 8-byte header and three references of 12 bytes. The checks
    // below compare the header and the two keys of each reference, leaving out its last word.
    uint8_t bytes[8 + 3 * 12];
    std::memcpy(bytes, levels, sizeof bytes);
    Attrib::Instance vehicle(pv, nullptr);
    ASSERT_TRUE(Up::ApplyRideInfo(vehicle, rideInfo, true));
    ASSERT_TRUE(vehicle.IsDynamic());
    const Attrib::Instance now = Current(vehicle);
    EXPECT_TRUE(now.IsDynamic());
    EXPECT_FLOAT_EQ(F(now, Key("mass")), 1760.0f * 1.3f);
    EXPECT_EQ(std::memcmp(levels, bytes, 8), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(levels + 8 + 12 * i, bytes + 8 + 12 * i, 8), 0) << i;
    // A second instance of the loaded collection still finds the base, so the redirected list
    // belongs to the first vehicle alone.
    EXPECT_EQ(Current(Attrib::Instance(pv, nullptr)).GetCollection(), mBase);
}

namespace {

// A plain model of the chain for mass: summed clamped powers, the blend, then the modifiers in
// slot order.
struct PlainMassPart {
    float power, weight;
    uint32_t modifierType;
    float operand;
};

// Derives from CarUpgradesTest directly, so the parts and the slider of UpgradeChainTest do not
// mix with the drawn ones.
class UpgradeChainRandomTest : public CarUpgradesTest {};

} // namespace

TEST_F(UpgradeChainRandomTest, RandomPartSetsMatchAPlainModel)
{
    std::mt19937 random(46);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const uint32_t ct = Keys::CarTuning();
    Attrib::Collection* pv = Dynamic(Keys::PVehicle(), 0x900);
    SetRefs(pv, ct, {Attrib::RefSpec(ct, mBase->GetKey()), Attrib::RefSpec(ct, mBase->GetKey()), Attrib::RefSpec(ct, mTarget->GetKey())});
    // Keys keep rising across rounds because the collections of earlier rounds still exist in the
    // same database.
    uint32_t key = 0x1000;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ScriptedRideInfo ride;
        std::vector<PlainMassPart> plain;
        const int count = int(random() % 4);
        for (int p = 0; p < count; ++p) {
            // Weights run from 0.5 to 1.5, so a power times its weight can pass 1 and reach the
            // clamp. Modifier type 3 has no meaning to the chain and must leave mass as it is.
            PlainMassPart part{unit(random), 0.5f + unit(random), uint32_t(random() % 4), unit(random) * 10.0f};
            plain.push_back(part);
            const uint32_t setKey = ++key, physicsKey = ++key, partKey = ++key;
            UpgradeSet(setKey, {{ct, Key("mass"), part.power}});
            Attrib::Collection* physics = UpgradePart(physicsKey, {{setKey, part.weight}});
            // The modifier lives in its own array on the same part_physics collection.
            ASSERT_TRUE(physics->Add(Keys::kValueModifiers, 1));
            ASSERT_TRUE(Attrib::Instance(physics, nullptr).Get(Keys::kValueModifiers).SetLength(1));
            // The modifier element is 32 bytes: class key at 0, attribute key at 4, type at 24,
            // operand at 28, and zeros between.
            uint8_t e[32] = {};
            const uint32_t massKey = Key("mass");
            std::memcpy(e, &ct, 4);
            std::memcpy(e + 4, &massKey, 4);
            std::memcpy(e + 24, &part.modifierType, 4);
            std::memcpy(e + 28, &part.operand, 4);
            std::memcpy(physics->GetAttributePointer(Keys::kValueModifiers, 0), e, 32);
            // Slots 0, 7 and 14 rise together with the part keys, so slot order and key order
            // agree and one pass over the plain list models both.
            ride.parts.slots[p * 7] = {Part(partKey, {physicsKey}), 0};
        }
        double total = 0.0;
        bool first = true;
        float power = 0.0f;
        for (const PlainMassPart& p : plain) {
            // Each product is clamped before it is added: 0.9 * 1.4 = 1.26 counts as 1. The sum is
            // capped as well, so 0.6 and 0.7 give 1. Products and sums are formed in double and
            // rounded to float at each step, which keeps the model's rounding close to the
            // chain's.
            const float q = std::min(std::max(float(double(p.power) * double(p.weight)), 0.0f), 1.0f);
            power = first ? q : std::min(float(double(power) + double(q)), 1.0f);
            first = false;
        }
        (void)total;
        // A power of 0.25 gives 0.75 * 1500 + 0.25 * 2000 = 1625. Without parts there is no blend
        // and the base mass stands.
        float mass = plain.empty() ? 1500.0f : float((1.0 - double(power)) * 1500.0 + double(power) * 2000.0);
        // Order matters here: adding 10 and then setting 5 ends at 5, while setting 5 and then
        // adding 10 ends at 15.
        for (const PlainMassPart& p : plain) {
            if (p.modifierType == 0)
                mass = p.operand;
            else if (p.modifierType == 1)
                mass = float(double(mass) + double(p.operand));
            else if (p.modifierType == 2)
                mass = float(double(mass) * double(p.operand));
        }
        Attrib::Instance vehicle(pv, nullptr);
        // Tuning is off, so blend and modifiers alone decide the mass. The vehicle collection is
        // shared by all rounds, and each result must again start from the base level.
        ASSERT_TRUE(Up::ApplyRideInfo(vehicle, ride, false));
        const auto* r = static_cast<const Attrib::RefSpec*>(vehicle.Get(ct).GetElementPointer(0));
        const Attrib::Instance now(Attrib::RefSpec(r->GetClassKey(), r->GetCollectionKey()), nullptr);
        EXPECT_FLOAT_EQ(F(now, Key("mass")), mass);
        EXPECT_EQ(U(now, Key("gears")), 6u);
    }
}
