// The vehicle library's rating and matching as the physics objects reach them when a vehicle is
// made: the rating gives the car's first three combined ratings and a record that copies whole,
// and the match makes the matched vehicle record.
#include "game/vehicle/VehiclePerformanceHooks.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoRatings.h"
#include "game/core/attrib/Vault.h"
#include "game/physics/CarUpgrades.h"
#include "game/physics/PVehiclePerformance.h"
#include "game/vehicle/public/PerformanceMeasure.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

using namespace Physics::Info;
using attribtest::Key;

namespace {
// The demo vault, loaded by the test and taken down in the teardown whether the test passed or
// stopped at a failed check (its collections point into the pack).
class VehiclePerformanceHooksTest : public attribtest::AttribFixture {
protected:
    void TearDown() override
    {
        SetVehiclePerformanceHooks(nullptr);
        GlobalPerformanceRanges() = PerformanceRanges{};
        if (v != nullptr) {
            v->Unbind(0);
            Attrib::CollectGarbage();
            v->Release();
            Attrib::UnregisterMemoryFile("db.bin");
            Attrib::UnregisterVault("db.vlt");
        }
        attribtest::AttribFixture::TearDown();
    }

    std::vector<uint8_t> pack;
    Attrib::Vault* v = nullptr;
};
} // namespace

TEST_F(VehiclePerformanceHooksTest, TheRegisteredRatingAndMatchingAreTheVehicleLibrarys)
{
    pack = nrtools::WriteDemoAttributesPack();
    v = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false);
    ASSERT_NE(v, nullptr) << Attrib::GetLastVaultError();
    ASSERT_EQ(RunBootRatingPass(), 2);
    InstallVehiclePerformanceHooks();
    const VehiclePerformanceHooks* hooks = GetVehiclePerformanceHooks();
    ASSERT_NE(hooks, nullptr);
    {
        const Attrib::Instance car(Attrib::FindCollection(Physics::Upgrades::Keys::PVehicle(), Key(nrtools::kDemoRatedCar)),
                                   nullptr);
        const CorrectedPerformance stock(car, kCreationRatingClass);
        CorrectedPerformance* record = nullptr;
        float rating[3] = {-1.0f, -1.0f, -1.0f};
        ASSERT_TRUE(hooks->rate(car, kCreationRatingClass, &record, rating));
        ASSERT_NE(record, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rating[i], stock.GetTable().v[kMeasuredValues + i]) << i;
        CorrectedPerformance copy;
        hooks->copy(*record, copy);
        EXPECT_EQ(copy.GetTable().n, stock.GetTable().n);
        EXPECT_EQ(copy.GetHighReference().n, stock.GetHighReference().n);
        hooks->release(record);

        Attrib::Instance matched;
        ASSERT_TRUE(hooks->match(car, stock.GetHighReference(), kCreationRatingClass, matched));
        EXPECT_EQ(matched.GetCollectionKey(), Key("DynamicPVehicleFromMatching"));
        Attrib::Instance none;
        EXPECT_FALSE(hooks->match(Attrib::Instance(), stock.GetHighReference(), kCreationRatingClass, none));
    }
}
