// The quick race's car choice as the pad drives it: accept on the choice takes the highlighted
// car of the current group (its handle in data value 7000) and ends the choice with code 0; with
// no car there, accept does nothing.
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class QuickRaceCarChoice : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        env = std::make_unique<garagetest::Environment>();
        FECarSelectStateManager::SetLogoHold([](uint32_t, bool) {});
        FECarHeaven::Create();
    }
    void TearDown() override
    {
        FECarSelectStateManager::SetLogoHold(nullptr);
        FEManager::Destroy();
        env.reset();
        FrameworkFixture::TearDown();
    }
    std::unique_ptr<garagetest::Environment> env;
};

TEST_F(QuickRaceCarChoice, AcceptChoosesTheHighlightedCar)
{
    env->AddStockCar(911, 0x911, garagetest::CarInfo{"beta", 1, 100, 0});
    env->AddStockCar(912, 0x912, garagetest::CarInfo{"alpha", 1, 100, 0});
    FE::IQuickRaceServices services;
    auto* choice = dynamic_cast<FECarSelectStateManager*>(services.CreateCarSelect());
    ASSERT_NE(choice, nullptr);
    FEManager::GetOrCreate().PushChildManager(choice, 0);
    choice->BuildLists();
    // The career group is empty: accept has nothing to choose.
    choice->OnPadAccept();
    EXPECT_FALSE(env->values.Written(GarageScreens::kValueQuickRaceCar));
    EXPECT_EQ(choice->GetStatus(), FEStateManager::kStatusNone);
    // The first tier's cars sort by make: alpha (912), then beta (911); the second is highlighted.
    choice->SelectGroup(FECarSelectStateManager::kTier1);
    choice->HighlightCar(1);
    choice->OnPadAccept();
    EXPECT_EQ(env->values.Int(GarageScreens::kValueQuickRaceCar), 911);
    EXPECT_EQ(choice->GetExitCode(), 0);
}

} // namespace
