// Tuning sliders: ranges from part unlocks and presets, slider factors and the scaling of the
// attributes a slider targets.
#include "game/physics/TuningSliders.h"
#include "tests/game/physics/CarUpgradesTestSupport.h"

#include <limits>

using namespace carupgradetest;

namespace {

// One row for a part's preset list: TuningPart stores the slider key, the flag and the position at
// fixed byte offsets of the attribute's entry, so the order of the fields here does not matter.
struct Preset {
    uint32_t slider;
    bool centred;
    float position;
};
struct Unlock {
    uint32_t slider;
    float amount;
};
// The percentages are relative to an unchanged value of 100, so 80 and 130 span factors 0.8 to
// 1.3. The index counts when isElement is set; without it the target covers the whole attribute,
// as the grip case in TuneScalesTheTargetedValues shows.
struct Target {
    uint32_t classKey, attributeKey;
    float minPercent, maxPercent;
    bool isElement = false;
    uint32_t index = 0;
};

class TuningSlidersTest : public CarUpgradesTest {
protected:
    // A part_physics collection with presets and unlocks, and a car_part naming it at kit 0.
    void TuningPart(uint32_t partKey, const std::vector<Preset>& presets, const std::vector<Unlock>& unlocks)
    {
        Attrib::Collection* c = PartPhysics(partKey, {});
        // An empty list returns before Add, so the part lacks the attribute altogether instead of
        // holding an array of length 0. A failing ASSERT inside this lambda leaves the lambda
        // alone, and TuningPart carries on with its next step.
        auto fill = [&](uint32_t attr, size_t n, auto write) {
            if (n == 0)
                return;
            ASSERT_TRUE(c->Add(attr, uint32_t(n)));
            ASSERT_TRUE(Attrib::Instance(c, nullptr).Get(attr).SetLength(uint32_t(n)));
            for (size_t k = 0; k < n; ++k)
                write(static_cast<uint8_t*>(c->GetAttributePointer(attr, uint32_t(k))), k);
        };
        // Entry layout: the slider reference as two 32-bit keys in bytes 0 to 7, the centred flag
        // in byte 12 and the position as a float at byte 16. The bytes between are not written.
        fill(Keys::kTuningPresets, presets.size(), [&](uint8_t* e, size_t k) {
            const uint32_t words[2] = {Keys::kPhysicsTuningSlider, presets[k].slider};
            std::memcpy(e, words, 8);
            e[12] = presets[k].centred;
            std::memcpy(e + 16, &presets[k].position, 4);
        });
        // An unlock entry starts with the same 8-byte reference, but its float amount sits at byte
        // 12, where a preset has its flag.
        fill(Keys::kSliderUnlocks, unlocks.size(), [&](uint8_t* e, size_t k) {
            const uint32_t words[2] = {Keys::kPhysicsTuningSlider, unlocks[k].slider};
            std::memcpy(e, words, 8);
            std::memcpy(e + 12, &unlocks[k].amount, 4);
        });
        // The car_part key is the physics key plus 0x1000. PartsWidenRangesAroundPresets rebuilds
        // the same sum to name the part in its map, so the two must change together.
        Part(partKey + 0x1000, {partKey});
    }
    // Hands its key back so that a call can stand inside the target list given to Slider.
    uint32_t MakeTarget(uint32_t key, const Target& t)
    {
        Attrib::Collection* c = Dynamic(Key("tuning_target"), key);
        auto set = [&](const char* name, const void* value, size_t size) {
            EXPECT_TRUE(c->Add(Key(name), 1));
            std::memcpy(c->GetAttributePointer(Key(name), 0), value, size);
        };
        const uint32_t ref[2] = {t.classKey, t.attributeKey};
        set("AttributeReference", ref, 8);
        // The flag is narrowed to exactly one byte because set copies raw bytes from the address
        // it gets.
        const uint8_t isElement = t.isElement ? 1 : 0;
        set("IsElement", &isElement, 1);
        set("ElementIndex", &t.index, 4);
        set("MinPercent", &t.minPercent, 4);
        set("MaxPercent", &t.maxPercent, 4);
        return key;
    }
    // Each pair holds a target's key and its direction flag, stored in byte 12 of the entry. A key
    // is written without checking that a target exists, which lets a test plant a dangling
    // reference.
    void Slider(uint32_t key, const std::vector<std::pair<uint32_t, bool>>& targets)
    {
        Attrib::Collection* c = Dynamic(Keys::kPhysicsTuningSlider, key);
        ASSERT_TRUE(c->Add(Key("tunings"), uint32_t(targets.size())));
        ASSERT_TRUE(Attrib::Instance(c, nullptr).Get(Key("tunings")).SetLength(uint32_t(targets.size())));
        for (size_t k = 0; k < targets.size(); ++k) {
            uint8_t* e = static_cast<uint8_t*>(c->GetAttributePointer(Key("tunings"), uint32_t(k)));
            const uint32_t words[2] = {Key("tuning_target"), targets[k].first};
            std::memcpy(e, words, 8);
            e[12] = targets[k].second;
        }
    }
};

} // namespace

// An unlock widens the range by its amount on both sides. Around a centred preset at 0.4, an
// amount of 0.2 gives 0.2 to 0.6. An uncentred preset leaves the range around 0, so -0.2 to 0.2 is
// stretched to 0.4 to contain the position.
TEST_F(TuningSlidersTest, PartsWidenRangesAroundPresets)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::vector<Preset>, std::vector<Unlock>>> parts;
        Up::TuningRange expected;
        size_t clampReports;
    };
    // In the third case the amounts sum to 1.2, so both ends are cut to 1 and two reports are
    // expected. In the fourth, the first part gives -0.1 to 0.5 at 0.5; the second widens that to
    // -0.2 to 0.6 and puts the position back to 0, which is not the middle of the range.
    const std::vector<Case> cases = {
        {"centred preset", {{{{1, true, 0.4f}}, {{1, 0.2f}}}}, {0.2f, 0.6f, 0.4f}, 0},
        {"uncentred preset widened to hold it", {{{{1, false, 0.4f}}, {{1, 0.2f}}}}, {-0.2f, 0.4f, 0.4f}, 0},
        {"two unlocks clamp", {{{}, {{1, 0.6f}}}, {{}, {{1, 0.6f}}}}, {-1.0f, 1.0f, 0.0f}, 2},
        {"a later unlock without preset recentres", {{{{1, false, 0.5f}}, {{1, 0.1f}}}, {{}, {{1, 0.1f}}}}, {-0.2f, 0.6f, 0.0f}, 0},
    };
    // The key keeps counting across the cases, so no part reuses a collection made for an earlier
    // one.
    uint32_t partKey = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Up::UpgradePartMap parts;
        for (const auto& [presets, unlocks] : c.parts) {
            TuningPart(++partKey, presets, unlocks);
            parts[partKey + 0x1000] = 0;
        }
        // Reports pile up in the fixture; without this the fourth case would still count the two
        // clamps of the third.
        mReports.clear();
        Up::TuningMap map;
        Up::GetTuningMapFromUpgradeParts(parts, map);
        // This has to stop the test on failure, since begin() is dereferenced next.
        ASSERT_EQ(map.size(), 1u);
        const Up::TuningRange r = map.begin()->second;
        EXPECT_EQ(map.begin()->first, (Up::SliderKey{Keys::kPhysicsTuningSlider, 1}));
        EXPECT_NEAR(r.lower, c.expected.lower, 1e-6f);
        EXPECT_NEAR(r.upper, c.expected.upper, 1e-6f);
        EXPECT_NEAR(r.position, c.expected.position, 1e-6f);
        const size_t clamps = std::count_if(mReports.begin(), mReports.end(), [](const std::string& t) {
            return t.find("had to clamp the resulting") != std::string::npos;
        });
        EXPECT_EQ(clamps, c.clampReports);
    }
}

TEST(TuningSliderFactor, FollowsTheSliderBetweenMinAndMaxPercent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float v;
        bool follows;
        float expected;
    } cases[] = {{1.0f, true, 1.3f},   {-1.0f, true, 0.8f}, {0.5f, true, 1.15f}, {-0.5f, true, 0.9f}, {0.5f, false, 0.9f},
                 {2.0f, true, 1.3f},   {-3.0f, true, 0.8f}, {0.0f, true, 1.0f},  {nan, true, 1.3f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Physics::Upgrades::SliderFactor(c.v, c.follows, 80.0f, 130.0f), c.expected) << c.v;
}

TEST_F(TuningSlidersTest, TuneScalesTheTargetedValues)
{
    const uint32_t ct = Keys::CarTuning();
    // Besides the plain scalings, the list holds an element index past the array's end (7 of 5), a
    // reference to a target that was not made (0x66), an attribute the car lacks, and a value in
    // another class that is reached through the car's reference.
    Slider(0x51, {{MakeTarget(0x61, {ct, Key("mass"), 80, 130}), true},
                  {MakeTarget(0x62, {ct, Key("gears"), 80, 130}), true},
                  {MakeTarget(0x63, {ct, Key("torque"), 80, 130, true, 2}), true},
                  {MakeTarget(0x64, {ct, Key("torque"), 80, 130, true, 7}), true},
                  {MakeTarget(0x65, {ct, Key("grip"), 50, 200}), false},
                  {0x66, true},
                  {MakeTarget(0x67, {ct, Key("nothing"), 80, 130}), true},
                  {MakeTarget(0x68, {Keys::ForcedInductionClass(), Key("boost"), 80, 130}), true}});
    Up::TuningMap map;
    map[{Keys::kPhysicsTuningSlider, 0x51}] = {-1.0f, 1.0f, 1.0f};
    map[{Keys::kPhysicsTuningSlider, 0x52}] = {0.0f, 0.0f, 1.0f}; // neither slider nor curve control
    // The torque array must be the copy's own before element 2 can change.
    PartPhysics(0x1, {{ct, Key("mass"), 1, 0.0f}});
    // The part adds 0 to the mass, so this yields a writable copy with the mass still at 1500.
    Attrib::Instance car = Up::ModifyValues(Attrib::Instance(mBase, nullptr), 0x1);
    ASSERT_TRUE(car.Add(Key("torque"), 1));
    ASSERT_TRUE(car.Get(Key("torque")).SetLength(5));
    for (uint32_t k = 0; k < 5; ++k)
        *static_cast<float*>(car.Get(Key("torque")).GetElementPointer(k)) = float(k + 1);
    const Attrib::Instance out = Up::TuneFromTuningMap(car, map);
    // The same key comes back because the car is already dynamic and is tuned in place, unlike the
    // read-only base further down.
    EXPECT_EQ(out.GetCollectionKey(), car.GetCollectionKey());
    EXPECT_FLOAT_EQ(F(out, Key("mass")), 1950.0f);
    EXPECT_EQ(U(out, Key("gears")), 7u); // 7.8 truncated
    EXPECT_EQ(Floats(out, Key("torque")), (std::vector<float>{1.0f, 2.0f, 3.0f * 1.3f, 4.0f, 5.0f}));
    const auto* grip = static_cast<const float*>(out.Get(Key("grip")).GetElementPointer(0));
    EXPECT_EQ(grip[0], 0.5f); // direction flag clear: slider 1 acts as -1
    EXPECT_EQ(grip[1], 0.5f);
    // The boost lives in the forced induction unit, so tuning gives the car a dynamic unit of its
    // own; 0.65 is 0.5 × 1.3.
    Attrib::Collection* unit = Attrib::FindCollection(Keys::ForcedInductionClass(), UnitKey(out));
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsDynamic());
    EXPECT_FLOAT_EQ(F(Attrib::Instance(unit, nullptr), Key("boost")), 0.65f);
    // The whole list is compared, so this also proves that the out-of-range element and the
    // unknown slider 0x52 are passed over without a report.
    EXPECT_EQ(mReports, (std::vector<std::string>{"UPGRADE WARNING (Physics::Upgrades::Tune) : Invalid physics tuning reference\n",
                                                  "UPGRADE WARNING (Physics::Upgrades::Tune) : We couldn't resolve the attribute to tune\n"}));
    // A read-only level is never written: tuning it works on a fresh copy.
    const Attrib::Instance fresh = Up::Tune(Attrib::Instance(mBase, nullptr), {{{Keys::kPhysicsTuningSlider, 0x51}, -1.0f}});
    EXPECT_TRUE(fresh.IsDynamic());
    // 1500 × 0.8, counted from the base level's own mass and not from the 1950 reached above.
    EXPECT_FLOAT_EQ(F(fresh, Key("mass")), 1200.0f);
}

TEST_F(TuningSlidersTest, IntegerScalingTruncates)
{
    Attrib::Collection* c = Attrib::Collection::CreateDynamic(mCarTuning, mBase, 0x5E, 8);
    mOwned.push_back(c);
    const Attrib::Instance car(c, nullptr);
    const int32_t seven = 7;
    std::memcpy(car.Get(Key("gears")).GetElementPointer(0), &seven, 4);
    // 7 × 1.3 is 9.1, which is cut to 9.
    Up::ScaleInt32(car.Get(Key("gears")), 0, 1.3f);
    EXPECT_EQ(U(car, Key("gears")), 9u);
    Up::ScaleInt32(car.Get(Key("gears")), 1, 2.0f); // a scalar has no element 1
    EXPECT_EQ(U(car, Key("gears")), 9u);
    Up::ScaleInt32(Attrib::Instance(mBase, nullptr).Get(Key("gears")), 0, 2.0f); // read-only: dropped
}
