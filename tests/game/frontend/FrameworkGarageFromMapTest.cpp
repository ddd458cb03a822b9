// The root manager and the world map's exits: a shop chosen on the map (exit code 6) opens the
// garage in the map's place; when the garage closes, the root unloads the showroom and play
// resumes. Any other exit of the map opens nothing.
#include "FrameworkTestSupport.h"

#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/stages/CarHeavenStages.h"

#include <vector>

namespace {

int32_t gGarageFromMapExit = 0;
std::vector<int32_t> gGarageFromMapTypes;

FEStateManager* GarageFromMapWorldMap(int32_t) { return FECreateStandInFlow("world map", gGarageFromMapExit); }

FEStateManager* GarageFromMapGarage(int32_t type)
{
    gGarageFromMapTypes.push_back(type);
    return FECreateStandInFlow("garage");
}

class GarageFromMapFixture : public FrameworkFixture {
protected:
    void TearDown() override
    {
        GameFlow::DestroyGlobalSequencer();
        FrameworkFixture::TearDown();
    }
};

} // namespace

TEST_F(GarageFromMapFixture, AShopChosenOnTheMapOpensTheCareerGarageAndItsCloseUnloadsTheShowroom)
{
    struct Case {
        int32_t mapExit;
        bool garage;
    };
    for (const Case& c : {Case{6, true}, Case{0, false}, Case{4, false}}) {
        SCOPED_TRACE(c.mapExit);
        GameFlow::DestroyGlobalSequencer();
        ASSERT_EQ(GameFlow::UnLoadCarHeavenStage::Get(), nullptr);
        FEGetFlowHooks().createWorldMap = &GarageFromMapWorldMap;
        FEGetFlowHooks().createGarage = &GarageFromMapGarage;
        FEGetFlowStandInLog() = FEFlowStandInLog{};
        gGarageFromMapTypes.clear();
        gGarageFromMapExit = c.mapExit;
        FEManager& root = FEManager::GetOrCreate();
        ASSERT_TRUE(root.OpenWorldMap(0, true));
        Frames(root, 4);
        EXPECT_EQ(root.GetChild(), nullptr);
        if (c.garage) {
            EXPECT_EQ(FEGetFlowStandInLog().requests, (std::vector<std::string>{"world map", "garage"}));
            EXPECT_EQ(gGarageFromMapTypes, (std::vector<int32_t>{0}));
            // The garage has closed: the showroom unload runs and the root is back in the game.
            EXPECT_NE(GameFlow::UnLoadCarHeavenStage::Get(), nullptr);
            EXPECT_EQ(root.GetState(), FEManager::kStateInGame);
        } else {
            EXPECT_EQ(FEGetFlowStandInLog().requests, (std::vector<std::string>{"world map"}));
            EXPECT_TRUE(gGarageFromMapTypes.empty());
            EXPECT_EQ(GameFlow::UnLoadCarHeavenStage::Get(), nullptr);
        }
        FEManager::Destroy();
    }
}

// Without a garage the shop's exit returns to the game like any other.
TEST_F(GarageFromMapFixture, WithoutAGarageTheShopExitReturnsToTheGame)
{
    FEGetFlowHooks().createWorldMap = &GarageFromMapWorldMap;
    gGarageFromMapExit = 6;
    FEManager& root = FEManager::GetOrCreate();
    ASSERT_TRUE(root.OpenWorldMap(0, true));
    Frames(root, 4);
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(FEGetFlowStandInLog().requests, (std::vector<std::string>{"world map"}));
    EXPECT_EQ(GameFlow::UnLoadCarHeavenStage::Get(), nullptr);
}

// The main menu's last row ends the program and starts nothing.
TEST_F(GarageFromMapFixture, TheMainMenuQuitRowAsksTheProgramToEnd)
{
    SetQuitRequested(false);
    FEManager& root = FEManager::GetOrCreate();
    root.SetState(FEManager::kStateMainMenu);
    root.OnOptionSelected(FEManager::kItemQuit, 4, 0);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(root.GetState(), FEManager::kStateMainMenu);
    SetQuitRequested(false);
}
