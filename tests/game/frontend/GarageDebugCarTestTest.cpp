// The car-test screen: it opens on the first car with stock parts, steps through the slots with
// wrap-around, finds the installed part's position and kit in the slot's list, starts an empty
// slot at the first kit of its first part, steps through parts and kits (parts below the first
// show none), keeps the car while a preset ride is chosen and moves on to the next car past the
// last preset of a car, and browses body kits, also of a type the car has none of.
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FEDebugCarTestStateManager.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the car-test screen against a small parts catalogue and checks what it selects, what it
// puts on the ride and what text it sends to the movie. DctParts answers the screen's questions
// about parts, presets and body kits and records its lookups and installs. The fixture registers
// it before a screen opens, and Open gives the screen its cars and presets. The numbers the tests
// expect follow from these lists, so a change to a list moves them.
constexpr int kDctHood = 78;
constexpr int kDctSpoiler = 91;
constexpr int kDctBody = 8;
constexpr uint32_t kDctPresetBeta = 0xB1, kDctPresetAlpha1 = 0xB2, kDctPresetAlpha2 = 0xB3;

// Preset rides and the tests' expected car types both go through this hash, so a preset belongs to
// a car when the hashes of their names agree.
uint32_t DctCar(const char* name) { return bStringHash(name); }

// Slot lists of {part id, kit count}; parts found for every kit below the count.
class DctParts : public IDebugCarTestParts {
public:
    // The hood parts have different kit counts, so a wrap shows which part's count was used. The
    // spoiler has a list but no stock part, which makes it the empty slot of the tests.
    DctParts()
    {
        lists[kDctHood] = {{0xA001, 2}, {0xA002, 1}, {0xA003, 3}};
        lists[kDctSpoiler] = {{0xC001, 2}};
        lists[kDctBody] = {{0xD001, 1}};
    }
    // The car is ignored, so both cars share the lists. Using find keeps a question about an
    // unlisted slot from adding an empty list to the map.
    int PartCount(uint32_t, int slot) override
    {
        auto it = lists.find(slot);
        return it == lists.end() ? 0 : int(it->second.size());
    }
    // A position outside the list gives id 0, meaning no part. That covers -1, which the screen's
    // group index can reach.
    uint32_t PartId(uint32_t, int slot, int position) override
    {
        auto it = lists.find(slot);
        return it == lists.end() || position < 0 || size_t(position) >= it->second.size()
                   ? 0
                   : it->second[size_t(position)].first;
    }
    int KitCount(uint32_t, int slot, int position) override
    {
        auto it = lists.find(slot);
        return it == lists.end() || position < 0 || size_t(position) >= it->second.size()
                   ? 0
                   : it->second[size_t(position)].second;
    }
    // The label is recorded before the search, so failed lookups are logged too. A kit must lie
    // below the part's count: 0xA003 has three kits, so 0 to 2 are found and 3 is not. On failure
    // the output is marked invalid.
    bool FindPart(CarPart* out, const char* label, uint32_t, uint32_t partId, int kitIndex, int slot) override
    {
        labels.emplace_back(label);
        out->valid = 0;
        for (int position = 0; position < PartCount(0, slot); ++position)
            if (PartId(0, slot, position) == partId && kitIndex >= 0 && kitIndex < KitCount(0, slot, position)) {
                *out = Part(partId, kitIndex);
                return true;
            }
        return false;
    }
    // The kit goes into upgradeLevel, where the tests read it back. The key joins part and kit, so
    // kit 1 of 0xA003 gives 0xA0031; keys stay distinct while kits are below 16.
    static CarPart Part(uint32_t partId, int kit)
    {
        CarPart part;
        part.valid = 1;
        part.collectionKey = partId;
        part.upgradeLevel = uint16_t(kit);
        part.partKey = partId * 16 + uint32_t(kit);
        return part;
    }
    // The stock hood is the third part with its second kit, so a correct search gives 2 and 1,
    // which cannot be mistaken for values left at 0.
    void SetStockParts(RideInfo& ride) override
    {
        const CarPart hood = Part(0xA003, 1), body = Part(0xD001, 0);
        ride.SetPart(kDctHood, &hood, true);
        ride.SetPart(kDctBody, &body, true);
    }
    // An unknown key returns false and leaves the ride untouched. The hood differs from the stock
    // one, so a test can tell that the preset's ride was taken over.
    bool BuildPresetRide(uint32_t presetKey, RideInfo* out) override
    {
        if (presetKey != kDctPresetBeta && presetKey != kDctPresetAlpha1 && presetKey != kDctPresetAlpha2)
            return false;
        out->CarType = DctCar(presetKey == kDctPresetBeta ? "dct_beta" : "dct_alpha");
        const CarPart hood = Part(0xA002, 0);
        out->SetPart(kDctHood, &hood, true);
        return true;
    }
    // Kit types count from 1 here, while the screen's BodyKitType() counts from 0: its values 0, 1
    // and 2 stand for types 1, 2 and 3, with 2, 0 and 3 kits.
    int BodyKitCount(uint32_t, int kitType) override { return kitType == 1 ? 2 : kitType == 3 ? 3 : 0; }
    // The offset keeps the id apart from the number: number 1 has id 41 and is displayed as 2.
    int BodyKitId(uint32_t, int, int number) override { return 40 + number; }
    // Requests are recorded before they are judged, so a refused one, such as type 0 with no kits,
    // still appears in installs.
    bool InstallBodyKit(RideInfo&, int kitType, int number) override
    {
        installs.emplace_back(kitType, number);
        return number < BodyKitCount(0, kitType);
    }
    std::map<int, std::vector<std::pair<uint32_t, int>>> lists;
    std::vector<std::string> labels;
    std::vector<std::pair<int, int>> installs;
};

class GarageDebugCarTest : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::RegisterGarageScreens();
        env = std::make_unique<garagetest::Environment>();
        previous = SetDebugCarTestParts(&parts);
        FECarHeaven::Create();
    }
    void TearDown() override
    {
        // Destroyed first, so an open test screen goes while its parts source and environment are
        // still there.
        FEManager::Destroy();
        SetDebugCarTestParts(previous);
        env.reset();
        FrameworkFixture::TearDown();
    }
    FEDebugCarTestStateManager* Open(std::vector<std::string> cars = {"dct_alpha", "dct_beta"})
    {
        // Beta's preset comes first on purpose: with dct_alpha chosen, the screen has to skip
        // index 0 and stop at 1.
        FEManager::GetOrCreate().PushChildManager(
            new FEDebugCarTestStateManager(std::move(cars), {kDctPresetBeta, kDctPresetAlpha1, kDctPresetAlpha2}), 0);
        Frames(FEManager::GetOrCreate(), 4);
        return FEDebugCarTestStateManager::Get();
    }
    // The argument of the last call of a movie function of the screen ("" when never called).
    std::string Last(const std::string& function) const
    {
        // The dot and the bracket make the whole function name match, not a part of a longer one.
        const std::string marker = "." + function + "(";
        for (auto it = movie.calls.rbegin(); it != movie.calls.rend(); ++it) {
            const size_t at = it->find(marker);
            // The final 1 drops the closing bracket, so a call ending in ".SetKitInfo((2 / 3))"
            // gives "(2 / 3)". A call with an empty argument gives the same "" as no call.
            if (at != std::string::npos)
                return it->substr(at + marker.size(), it->size() - at - marker.size() - 1);
        }
        return "";
    }
    std::unique_ptr<garagetest::Environment> env;
    DctParts parts;
    IDebugCarTestParts* previous = nullptr;
};

TEST_F(GarageDebugCarTest, OpensOnTheFirstCarAndWrapsTheSlots)
{
    FEDebugCarTestStateManager* test = Open();
    ASSERT_NE(test, nullptr);
    EXPECT_NE(FE::FEDebugCarTestScreen::Get(), nullptr);
    EXPECT_EQ(test->CarType(), DctCar("dct_alpha"));
    EXPECT_EQ(Last("SetCarName"), "^dct_alpha");
    EXPECT_EQ(Last("SetPresetName"), "None");
    ASSERT_NE(test->ShowroomRide().GetInstalledPart(kDctHood), nullptr) << "the showroom mirrors the stock ride";
    EXPECT_EQ(test->ShowroomRide().GetInstalledPart(kDctHood)->collectionKey, 0xA003u);
    EXPECT_EQ(test->Slot(), 0);
    // Slots run from 0 to 114, so one step back from 0 lands on the last and one step forward
    // returns.
    test->ScrollCarSlot(-1);
    EXPECT_EQ(test->Slot(), 114);
    EXPECT_EQ(Last("SetCarSlotName"), "VECTORVINYL");
    test->ScrollCarSlot(1);
    EXPECT_EQ(test->Slot(), 0);
    EXPECT_EQ(Last("SetCarSlotName"), "BADGING_BUMPER_SET_FRONT");
}

TEST_F(GarageDebugCarTest, FindsTheInstalledPartsPositionAndKit)
{
    FEDebugCarTestStateManager* test = Open();
    ASSERT_NE(test, nullptr);
    test->SetCarSlotName(kDctHood);
    EXPECT_EQ(test->PartCount(), 3);
    EXPECT_EQ(test->GroupIndex(), 2);
    EXPECT_EQ(test->PartId(), 0xA003u);
    EXPECT_EQ(test->KitCount(), 3);
    EXPECT_EQ(test->KitIndex(), 1);
    // The displayed numbers count from 1 while the indexes count from 0: group index 2 of 3 parts
    // reads 3, and kit index 1 reads 2.
    EXPECT_EQ(Last("SetPartInfo"), "(3 / 3)");
    EXPECT_EQ(Last("SetKitInfo"), "(2 / 3)");
    EXPECT_EQ(Last("SetPartName"), "HOOD 1") << "a part without a name of its own";
    EXPECT_EQ(Last("SetPartID"), "0x0000A003");
    EXPECT_EQ(Last("SetCarModelName"), "BAD DATA!") << "the car part database has no such car";
}

TEST_F(GarageDebugCarTest, AnEmptySlotStartsAtTheFirstKitOfItsFirstPart)
{
    FEDebugCarTestStateManager* test = Open();
    ASSERT_NE(test, nullptr);
    // Cleared after opening, so the first label left is that of the first lookup made by selecting
    // this slot.
    parts.labels.clear();
    test->SetCarSlotName(kDctSpoiler);
    EXPECT_EQ(test->GroupIndex(), 0);
    EXPECT_EQ(test->KitIndex(), 0);
    EXPECT_EQ(test->PartId(), 0xC001u);
    ASSERT_FALSE(parts.labels.empty());
    EXPECT_EQ(parts.labels.front(), "FEDebugCarTestStateManager::JumpToFirstKit");
    ASSERT_NE(test->TestRide().GetInstalledPart(kDctSpoiler), nullptr);
    EXPECT_EQ(test->TestRide().GetInstalledPart(kDctSpoiler)->collectionKey, 0xC001u);
    EXPECT_EQ(test->SavedPart().valid, 0) << "the slot was empty when selected";
    // Leaving the slot puts back what was there: nothing.
    test->ScrollCarSlot(1);
    EXPECT_EQ(test->TestRide().GetInstalledPart(kDctSpoiler), nullptr);
}

TEST_F(GarageDebugCarTest, StepsThroughPartsAndKits)
{
    FEDebugCarTestStateManager* test = Open();
    ASSERT_NE(test, nullptr);
    test->SetCarSlotName(kDctHood); // the third part, kit 1
    // One scroll and the state expected after it. Each row starts where the row above ended, so
    // rows cannot be reordered or removed on their own.
    struct Step {
        void (FEDebugCarTestStateManager::*scroll)();
        int group;
        uint32_t partId;
        int kit;
        bool shown;
    };
    const Step steps[] = {
        {&FEDebugCarTestStateManager::ScrollNextKit, 2, 0xA003, 2, true},
        {&FEDebugCarTestStateManager::ScrollNextKit, 2, 0xA003, 0, true},  // past the last kit
        {&FEDebugCarTestStateManager::ScrollPrevKit, 2, 0xA003, 2, true},  // below the first kit
        {&FEDebugCarTestStateManager::ScrollNextPart, 0, 0xA001, 0, true}, // past the last part
        {&FEDebugCarTestStateManager::ScrollNextPart, 1, 0xA002, 0, true},
        {&FEDebugCarTestStateManager::ScrollPrevPart, 0, 0xA001, 0, true},
        {&FEDebugCarTestStateManager::ScrollPrevPart, -1, 0, 0, false},    // no wrap: no part
        {&FEDebugCarTestStateManager::ScrollNextPart, 0, 0xA001, 0, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        (test->*steps[i].scroll)();
        EXPECT_EQ(test->GroupIndex(), steps[i].group) << "step " << i;
        EXPECT_EQ(test->PartId(), steps[i].partId) << "step " << i;
        EXPECT_EQ(test->KitIndex(), steps[i].kit) << "step " << i;
        EXPECT_EQ(test->CurrentPart().valid != 0, steps[i].shown) << "step " << i;
        // The row with group index -1 has no part to compare with the ride, so only the invalid
        // current part is checked there.
        if (steps[i].shown) {
            const CarPart* installed = test->TestRide().GetInstalledPart(kDctHood);
            ASSERT_NE(installed, nullptr) << "step " << i;
            EXPECT_EQ(installed->collectionKey, steps[i].partId) << "step " << i;
            EXPECT_EQ(int(installed->upgradeLevel), steps[i].kit) << "step " << i;
        }
    }
    // The stock ride had a body part, so finding none shows that changing the hood removed it.
    EXPECT_EQ(test->TestRide().GetInstalledPart(kDctBody), nullptr) << "the body slot is cleared after a change";
    EXPECT_NE(test->TestRide().GetInstalledPart(kDctHood), nullptr);
    // The slot being browsed keeps its part even when it is one of the cleared slots.
    test->SetCarSlotName(kDctBody);
    // The only body part has a single kit, so this wraps from 0 to 0. It still counts as a change
    // that clears slots, and the browsed part has to survive it.
    test->ScrollNextKit();
    ASSERT_NE(test->TestRide().GetInstalledPart(kDctBody), nullptr);
    EXPECT_EQ(test->TestRide().GetInstalledPart(kDctBody)->collectionKey, 0xD001u);
}

TEST_F(GarageDebugCarTest, PresetRidesKeepTheCarUntilTheirEnd)
{
    FEDebugCarTestStateManager* test = Open();
    ASSERT_NE(test, nullptr);
    // No preset is chosen at first. The step passes over index 0, which is built for dct_beta,
    // because the current car is dct_alpha.
    test->ScrollPresetRide(1);
    EXPECT_EQ(test->PresetIndex(), 1) << "the first preset is another car's";
    EXPECT_EQ(test->CarIndex(), 0);
    ASSERT_NE(test->TestRide().GetInstalledPart(kDctHood), nullptr);
    EXPECT_EQ(test->TestRide().GetInstalledPart(kDctHood)->collectionKey, 0xA002u) << "the preset's ride";
    test->ScrollCar(1);
    EXPECT_EQ(test->CarIndex(), 0) << "no car change while a preset ride is chosen";
    test->ScrollPresetRide(1);
    EXPECT_EQ(test->PresetIndex(), 2);
    // Index 2 was the last preset, so this step clears the choice and moves to the next car. With
    // no preset chosen, ScrollCar works again.
    test->ScrollPresetRide(1);
    EXPECT_EQ(test->PresetIndex(), -1) << "past the last preset";
    EXPECT_EQ(test->CarIndex(), 1);
    EXPECT_EQ(test->CarType(), DctCar("dct_beta"));
    EXPECT_EQ(Last("SetPresetName"), "None");
    test->ScrollCar(1);
    EXPECT_EQ(test->CarIndex(), 0) << "the car list wraps";
    test->ScrollCar(-1);
    EXPECT_EQ(test->CarIndex(), 1);
}

TEST_F(GarageDebugCarTest, BrowsesBodyKitsAlsoOfATypeWithoutKits)
{
    FEDebugCarTestStateManager* test = Open();
    ASSERT_NE(test, nullptr);
    test->ScrollBodyKitType(1); // kit type 2: this car has none
    EXPECT_EQ(test->BodyKitType(), 1);
    EXPECT_EQ(Last("SetKitType"), "RADAZEVIDI KIT");
    // The text holds the kit's id, its number counted from 1, and the count. With no kits the id
    // and count are 0, while the number still reads 1.
    EXPECT_EQ(Last("SetBodyKitNum"), "(0:1 / 0)");
    test->ScrollBodyKitNumber(1);
    EXPECT_EQ(test->BodyKitNumber(), 0) << "an empty kit list wraps without dividing by zero";
    test->ScrollBodyKitType(1); // kit type 3: three kits
    // Drops the installs made so far, so the list below holds only what the next scroll asks for.
    parts.installs.clear();
    test->ScrollBodyKitNumber(1);
    EXPECT_EQ(test->BodyKitNumber(), 1);
    EXPECT_EQ(Last("SetBodyKitNum"), "(41:2 / 3)");
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {3, 1}};
    EXPECT_EQ(parts.installs, expected) << "kits 0 and 1 reset, then the type's kit";
    // From number 1 the first step reaches 0 and the second wraps to 2, the last of three kits.
    test->ScrollBodyKitNumber(-1);
    test->ScrollBodyKitNumber(-1);
    EXPECT_EQ(test->BodyKitNumber(), 2) << "below the first kit";
    // Number 2 is carried into a type with only two kits, 0 and 1, so it no longer fits and falls
    // back to 0.
    test->ScrollBodyKitType(1);
    EXPECT_EQ(test->BodyKitType(), 0) << "the types wrap";
    EXPECT_EQ(test->BodyKitNumber(), 0) << "a number past the type's kits becomes 0";
    EXPECT_EQ(Last("SetKitType"), "STOCK KIT");
}

TEST_F(GarageDebugCarTest, AnEmptyCarListChangesNothing)
{
    // The presets are still passed in, but there is no car for them to belong to, so neither
    // scroll may move the index or send a name.
    FEDebugCarTestStateManager* test = Open({});
    ASSERT_NE(test, nullptr);
    test->ScrollCar(1);
    test->ScrollPresetRide(-1);
    EXPECT_EQ(test->CarIndex(), 0);
    EXPECT_EQ(Last("SetCarName"), "");
}

} // namespace
