// The pause menu's world map: an event chosen on the map ends the pause (the game starts it),
// any other way out of the map comes back to the pause menu.
#include "FrameworkTestSupport.h"

#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEManager.h"

#include <gtest/gtest.h>

namespace {

int32_t gPauseMapExitCode = 0;

FEStateManager* PauseMapStandIn(int32_t type)
{
    (void)type;
    return FECreateStandInFlow("world map", gPauseMapExitCode);
}

class PauseMenuWorldMap : public FrameworkFixture {};

TEST_F(PauseMenuWorldMap, AnEventChosenOnTheMapEndsThePauseAndOtherExitsReturnToTheMenu)
{
    struct Case {
        int32_t mapExit;
        bool pauseStays;
    };
    const Case cases[] = {{0, true}, {6, true}, {FE::FEPauseStateManager::kWorldMapEventChosen, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapExit);
        gPauseMapExitCode = c.mapExit;
        FEGetFlowHooks().createWorldMap = &PauseMapStandIn;
        FEManager& root = FEManager::GetOrCreate();
        root.OnPauseRequest(6, 1, 0, nullptr);
        auto* pause = dynamic_cast<FE::FEPauseStateManager*>(root.GetChild());
        ASSERT_NE(pause, nullptr);
        pause->OnOptionSelected(FE::FEPauseStateManager::kItemMap, 0, 0);
        Frames(root, 5);
        EXPECT_EQ(FEIsPauseFlowUp(), c.pauseStays);
        if (c.pauseStays) {
            EXPECT_EQ(pause->GetState(), FE::FEPauseStateManager::kMenu);
            pause->Exit(0);
            Frames(root, 5);
        }
        EXPECT_FALSE(FEIsPauseFlowUp());
        FEManager::Destroy();
    }
}

} // namespace
