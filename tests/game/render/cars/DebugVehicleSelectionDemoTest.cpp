// The debug vehicle selection over the demo's attribute database (written by the tools' vault
// writer): it lists the racing cars, which carry the selectable flag, by the names their vehicle
// collections hold, and none of the others.
#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/render/cars/DebugVehicleSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class DebugVehicleSelectionDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        DebugVehicleSelection::DestroyForGame();
        if (Attrib::Vault* v = Attrib::FindVault("db.vlt")) {
            v->Clean();
            v->Unbind(0);
            Attrib::CollectGarbage();
            v->Release();
            Attrib::UnregisterMemoryFile("db.bin");
            Attrib::UnregisterVault("db.vlt");
            Attrib::CollectGarbage();
        }
    }
    static Attrib::Collection* Vehicle(const char* name)
    {
        return Attrib::FindCollection(Attrib::StringToKey("pvehicle"), Attrib::StringToKey(name));
    }
    std::vector<uint8_t> mPack;
};

TEST_F(DebugVehicleSelectionDemoTest, TheSelectionListsTheDemosRacingCarsByName)
{
    std::vector<std::string> racing;
    for (const nrtools::DemoCarType* car : nrtools::DemoRacingCars())
        racing.push_back(car->name);
    // The quick car is the player's car on a tuning of its own: it inherits the flag.
    racing.push_back(nrtools::kDemoQuickCar);
    std::sort(racing.begin(), racing.end());
    ASSERT_GE(racing.size(), 2u);

    DebugVehicleSelection::CreateForGame();
    const DebugVehicleSelection* selection = DebugVehicleSelection::Instance();
    ASSERT_NE(selection, nullptr) << "made at start-up";
    std::vector<std::string> listed = selection->Names();
    EXPECT_EQ(listed, DebugVehicleSelection::SelectableVehicleNames()) << "in the class's order";
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, racing);
    EXPECT_EQ(selection->Current(), 0);

    // Every vehicle collection holds its own name; the ones without the flag are not listed.
    for (const char* other : {"default", nrtools::kDemoPatrolCopCar, nrtools::kDemoCopHelicopter}) {
        ASSERT_NE(Vehicle(other), nullptr) << other;
        EXPECT_EQ(DebugVehicleSelection::VehicleCollectionName(Vehicle(other)), other);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), other), 0) << other;
    }
    EXPECT_EQ(DebugVehicleSelection::VehicleCollectionName(Vehicle(nrtools::kDemoPlayerCar)), nrtools::kDemoPlayerCar);

    // Made once: a second start-up call keeps the first selection.
    DebugVehicleSelection::CreateForGame();
    EXPECT_EQ(DebugVehicleSelection::Instance(), selection);
}

} // namespace
