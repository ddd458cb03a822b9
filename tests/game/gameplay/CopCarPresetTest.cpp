// The player cop car: a cops-and-robbers cop's preset ride, and the vehicle its car reference names.
#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "demo/DemoPlayerCops.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"

#include <gtest/gtest.h>

namespace {

class CopCarPresetTest : public optest::OpponentFixture {};

// The demo's cop preset is the stock cop car the look-up settles on, and its car reference names
// the police interceptor's vehicle record (the referred collection, not the reference's class).
TEST_F(CopCarPresetTest, TheDemoCopPresetIsFoundAndNamesTheInterceptor)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    GIOpponent* cop = manager->CreateRemoteHuman("cop", 1);
    ASSERT_NE(cop, nullptr);
    const uint32_t preset = cop->GetCopCarPreset();
    EXPECT_EQ(preset, Attrib::StringToKey(nrtools::kDemoPlayerCopPreset));
    const uint32_t car = GOpponentServices::Get().GetPresetCarType(preset);
    EXPECT_EQ(car, Attrib::StringToKey(nrtools::kDemoInterceptorCopCar));
    EXPECT_NE(Attrib::FindCollection(Attrib::StringToKey("pvehicle"), car), nullptr);
    // The player's own preset ride names the player's car the same way.
    EXPECT_EQ(GOpponentServices::Get().GetPresetCarType(Attrib::StringToKey(nrtools::kDemoPlayerCar)),
              Attrib::StringToKey(nrtools::kDemoPlayerCar));
    // A key that is no preset names no car.
    EXPECT_EQ(GOpponentServices::Get().GetPresetCarType(Attrib::StringToKey("no_such_preset")), 0u);
}

// Without any preset rides the cop still gets the stock cop car's key.
TEST_F(CopCarPresetTest, WithoutPresetsTheStockCopCarIsTheAnswer)
{
    GIOpponent* cop = manager->CreateRemoteHuman("cop", 1);
    ASSERT_NE(cop, nullptr);
    EXPECT_EQ(cop->GetCopCarPreset(), Attrib::StringToKey("player_cop_mst"));
}

} // namespace
