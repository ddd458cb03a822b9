// The demo's tuning sliders, read from the demo's attribute vault and language pack as the garage
// reads them: the slider screen receives a row per slider of the demo's tuning list with the
// slider's title, end labels and shown value as a player reads them (the fifth, nitrous, disabled
// on a car without nitrous), a value below zero shown with the negative format, and each slider's
// value kept in a slot of its own in a ride and in a stored car.
#include "demo/DemoAttributes.h"
#include "demo/DemoFrontEnd.h"
#include "demo/DemoFrontEndDriveGarage.h"
#include "game/core/attrib/AttribKey.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/FEPerformanceTuning.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/physics/CarUpgrades.h"
#include "game/render/cars/RideInfo.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageVaultSupport.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class GarageDemoTuning : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        ASSERT_TRUE(LoadVault(nrtools::WriteDemoAttributesPack())) << Attrib::GetLastVaultError();
        for (const nrtools::DemoFile& f : nrtools::DemoFrontEndFiles())
            if (f.path == "LANGUAGES\\ENGLISH_GLOBAL.BIN")
                texts = f.bytes;
        ASSERT_FALSE(texts.empty());
        ASSERT_EQ(table.Load(texts.data(), texts.size()), FELanguageTableData::LoadResult::Ok);
        ASSERT_TRUE(FELocalizer::AddTable(&table));
        loaded = true;
        FE::SetScreenMovie(&movie);
    }
    void TearDown() override
    {
        FE::SetScreenMovie(nullptr);
        if (loaded)
            FELocalizer::RemoveTable(&table);
        VaultFixture::TearDown();
    }
    // The arguments of every call of a movie function, in order ("1,^STEERING").
    std::vector<std::string> ArgumentsOf(const std::string& function) const
    {
        std::vector<std::string> out;
        for (const std::string& call : movie.calls) {
            const size_t at = call.find("." + function + "(");
            if (at != std::string::npos)
                out.push_back(call.substr(at + function.size() + 2, call.size() - (at + function.size() + 3)));
        }
        return out;
    }
    static TuningEntry Entry(int i)
    {
        TuningEntry e;
        e.classKey = Attrib::StringToKey("physics_tuning_slider");
        e.collectionKey = Attrib::StringToKey(nrtools::kDemoTuningSliderList[i].slider);
        return e;
    }

    std::vector<uint8_t> texts;
    FELanguageTableData table;
    bool loaded = false;
    FrameworkMovieRecorder movie;
};

} // namespace

TEST_F(GarageDemoTuning, TheSlidersShowEachSlidersTitleLabelsAndValue)
{
    ASSERT_EQ(TuningSelectablePart::GetEntryCount(0), nrtools::kDemoTuningSliderCount);
    FE::FEPerformanceTuning screen(FE::FEPerformanceTuning::kScreenId, FE::FEPerformanceTuning::kMovie);
    screen.SetLevel(1);
    auto* part = new TuningSelectablePart(nullptr);
    part->SetValue(Entry(1), -0.5f);
    part->SetValue(Entry(2), 0.25f);
    ASSERT_EQ(screen.Fill(part), 5);
    // What the player reads on each row, in the sliders' order.
    EXPECT_EQ(ArgumentsOf("SetTitle"), (std::vector<std::string>{"1,^Steering", "2,^Handling", "3,^Brake bias",
                                                                "4,^Ride height", "5,^Nitrous"}));
    EXPECT_EQ(ArgumentsOf("SetLeftLabel"),
              (std::vector<std::string>{"1,^Slow", "2,^Grip", "3,^Front", "4,^Low", "5,^Power"}));
    EXPECT_EQ(ArgumentsOf("SetRightLabel"),
              (std::vector<std::string>{"1,^Quick", "2,^Drift", "3,^Rear", "4,^High", "5,^Duration"}));
    EXPECT_EQ(ArgumentsOf("SetValue"), (std::vector<std::string>{"1,0.0", "2,-5.0", "3,2.5", "4,0.0", "5,0.0"}));
    EXPECT_EQ(ArgumentsOf("SetCursor"), (std::vector<std::string>{"129.625000,1", "64.437500,2", "162.218750,3",
                                                                 "129.625000,4", "129.625000,5"}));
    // No nitrous on the car: the nitrous slider is hidden.
    EXPECT_EQ(ArgumentsOf("DisableSlider"), std::vector<std::string>{"5"});
    // The description of each slider is the demo's own text.
    for (int i = 0; i < nrtools::kDemoTuningSliderCount; ++i)
        EXPECT_STREQ(FELocalizer::GetString(screen.Entry(i).descriptionKey), nrtools::kDemoTuningSliderList[i].description)
            << i;
}

// Every slider keeps its value in its own slot: before the tuning-slot list every slider's value
// went to slot 0, so a ride and a stored car kept only the last one for all of them.
TEST_F(GarageDemoTuning, EachSlidersValueHasASlotOfItsOwn)
{
    TuningSelectablePart part(nullptr);
    for (int i = 0; i < nrtools::kDemoTuningSliderCount; ++i)
        part.SetValue(Entry(i), 0.1f * float(i + 1));
    RideInfo ride;
    ASSERT_TRUE(part.ApplyToRide(&ride));
    CarCustomization stored{};
    ASSERT_TRUE(part.ApplyToCustomization(&stored));
    SavedCarTuning saved;
    std::memcpy(saved.values.data(), stored.data.tuningValues, sizeof stored.data.tuningValues);
    for (int i = 0; i < nrtools::kDemoTuningSliderCount; ++i) {
        const TuningEntry e = Entry(i);
        EXPECT_EQ(GetRideTuningSlot(e.classKey, e.collectionKey), i);
        EXPECT_FLOAT_EQ(ride.GetTuning(e.classKey, e.collectionKey), 0.1f * float(i + 1)) << i;
        EXPECT_FLOAT_EQ(ride.GetSliderPosition(i), 0.1f * float(i + 1)) << i;
        // The stored car's record: the value in the slider's own slot.
        EXPECT_FLOAT_EQ(saved.values[size_t(i)], 0.1f * float(i + 1)) << i;
        EXPECT_FLOAT_EQ(saved.GetTuningFloat(e.classKey, e.collectionKey), 0.1f * float(i + 1)) << i;
    }
    // The physics side reads the same list by its class and array keys.
    EXPECT_EQ(nrtools::kDemoTuningSlotListClass, Physics::Upgrades::Keys::kTuningSliderList);
    EXPECT_EQ(Attrib::StringToKey("physics_tuning_slider"), Physics::Upgrades::Keys::kPhysicsTuningSlider);
    EXPECT_EQ(Attrib::StringToKey("sliders"), nrtools::kDemoTuningSlotsKey);
}

// Applying a tuning set hands the values to the physics side's tuning applier, which tunes a copy
// of the car's physics and keeps none of it: the car's current physics is still the vault's
// record, and no tuned copy outlives the call. The car gets its tuning from the stored values
// (kept in the ride and the stored car, above) each time it is built from them.
TEST_F(GarageDemoTuning, TheApplierKeepsNoTunedCopyOfTheCarsPhysics)
{
    const Attrib::Class* tunings = Attrib::Database::Get()->GetClass(Attrib::StringToKey("car_tuning"));
    ASSERT_NE(tunings, nullptr);
    const uint32_t records = tunings->GetNumCollections();
    FECarRecord car{};
    car.handle = -1;
    car.vehicleKey = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    TuningSelectablePart part(&car);
    for (int i = 0; i < nrtools::kDemoTuningSliderCount; ++i)
        part.SetValue(Entry(i), 1.0f);
    RideInfo ride;
    ASSERT_TRUE(part.ApplyToRide(&ride));
    CarCustomization stored{};
    ASSERT_TRUE(part.ApplyToCustomization(&stored));
    Attrib::CollectGarbage();
    EXPECT_EQ(tunings->GetNumCollections(), records) << "a tuned copy was kept";
    const Attrib::Instance vehicle(Attrib::FindCollection(Physics::Upgrades::Keys::PVehicle(), car.vehicleKey), nullptr);
    const auto* current = static_cast<const Attrib::RefSpec*>(vehicle.Get(Attrib::StringToKey("car_tuning")).GetElementPointer(0));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetCollectionKey(), Attrib::StringToKey(nrtools::kDemoTuning));
    EXPECT_FLOAT_EQ(ride.GetSliderPosition(3), 1.0f);
}
