// The world-map flow: its modes, entering the district view, choosing an event (one hub start,
// half a second after the press, then exit 4) and a shop (exit 6 in either mode).
#include "WorldMapTestSupport.h"

#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewStateManager.h"
#include "game/frontend/worldmap/FEWorldMapStateManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

std::vector<FE::MHubEventStart> gWorldMapFlowStarts;

void RecordWorldMapStart(const FE::MHubEventStart& message)
{
    gWorldMapFlowStarts.push_back(message);
}

} // namespace

class WorldMapFlowFixture : public WorldMapFixture {
protected:
    void SetUp() override
    {
        WorldMapFixture::SetUp();
        FE::FEWMSetCurrentFlow(nullptr);
        gWorldMapFlowStarts.clear();
        FEWorldMapStateManager::SetHubEventSender(&RecordWorldMapStart);
        game.events.push_back(MakeEvent(0x51, "E100", 0, 1536, 1536));
        game.events.back().present = false; // index 0 is skipped but still counted
        game.events.push_back(MakeEvent(0x52, "E101", 0, 1536, 1536));
    }
    void TearDown() override
    {
        FEWorldMapStateManager::SetHubEventSender(nullptr);
        map.reset();
        WorldMapFixture::TearDown();
    }
    FE::FEWMDistrictViewScreen* Enter(int32_t type)
    {
        map = std::make_unique<FEWorldMapStateManager>(type);
        map->Start();
        FEScreenManager::Get().Update();
        map->OnEnterComplete();
        return map->District();
    }
    std::unique_ptr<FEWorldMapStateManager> map;
};

TEST_F(WorldMapFlowFixture, TypesSetTheModes)
{
    struct Case {
        int32_t type;
        bool career, inEvent, keep;
        int32_t filter;
    };
    const Case cases[] = {{0, true, false, false, 0}, {3, false, false, false, 3}, {4, false, false, true, 3},
                          {2, true, true, false, 0},  {1, true, false, false, 0}};
    for (const Case& c : cases) {
        FEWorldMapStateManager m(c.type);
        EXPECT_EQ(m.mapState.careerMode, c.career) << c.type;
        EXPECT_EQ(m.mapState.inEvent, c.inEvent) << c.type;
        EXPECT_EQ(m.keepDistrictView, c.keep) << c.type;
        EXPECT_EQ(m.mapState.filter, c.filter) << c.type;
        EXPECT_EQ(FE::FEWMCurrentFlow(), &m.mapState);
    }
    EXPECT_EQ(FE::FEWMCurrentFlow(), nullptr);
}

TEST_F(WorldMapFlowFixture, AcceptOnAnEventSendsOneHubStartHalfASecondLaterThenExitsWithFour)
{
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    ASSERT_EQ(district->Icons().size(), 1u);
    district->PlaceCursorAtWorld(district->Icons()[0]->worldPoint);
    ASSERT_TRUE(district->IsEventHighlighted());
    map->OnPadAccept();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kEventChosen);
    EXPECT_EQ(district->cursorStateRequest, 2);
    EXPECT_FALSE(district->inputEnabled);
    for (int i = 0; i < 3; ++i)
        map->UpdateWithFrameTime(0.125f);
    EXPECT_TRUE(gWorldMapFlowStarts.empty());
    map->UpdateWithFrameTime(0.125f);
    ASSERT_EQ(gWorldMapFlowStarts.size(), 1u);
    const uint32_t* w = reinterpret_cast<const uint32_t*>(&gWorldMapFlowStarts[0]);
    EXPECT_EQ(w[0], 0xC3D0D13Bu);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], 20u);
    EXPECT_EQ(w[3], 0u);
    EXPECT_EQ(w[4], 1u); // the list index counts the skipped entry
    EXPECT_EQ(map->GetExitCode(), FEWorldMapStateManager::kExitEvent);
    // The animation-done command arriving as well sends nothing more.
    map->OnCommand(0);
    for (int i = 0; i < 8; ++i)
        map->UpdateWithFrameTime(0.125f);
    EXPECT_EQ(gWorldMapFlowStarts.size(), 1u);
}

TEST_F(WorldMapFlowFixture, AShopUnderTheCursorExitsWithSixEvenInQuickRace)
{
    FE::FEWMDistrictViewScreen* district = Enter(3);
    ASSERT_NE(district, nullptr);
    FE::MapClip clip;
    clip.screenId = 79;
    const FE::MapPoint at = district->WorldToScreen({0.0f, 0.0f});
    auto* shop = district->AddIcon(new FE::MoxMapShopItem(FE::MapIconType::kShop, clip, {0.0f, 0.0f}, at,
                                                          {32, 32}, 0, 0, 0, true));
    district->PlaceCursorAtWorld({0.0f, 0.0f});
    ASSERT_EQ(district->highlighted, shop);
    map->OnPadAccept();
    EXPECT_EQ(map->GetExitCode(), FEWorldMapStateManager::kExitShop);
    EXPECT_TRUE(gWorldMapFlowStarts.empty());
}

TEST_F(WorldMapFlowFixture, AcceptIsIgnoredInEventModeAndDuringTheCooldown)
{
    FE::FEWMDistrictViewScreen* district = Enter(0);
    district->PlaceCursorAtWorld(district->Icons()[0]->worldPoint);
    map->mapState.inputCooldown = 0.5f;
    map->OnPadAccept();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    map->mapState.inputCooldown = 0.0f;
    map->mapState.inEvent = true;
    map->OnPadAccept();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
}

TEST_F(WorldMapFlowFixture, InformationOpensOnButtonFourAndBackClosesIt)
{
    game.events.push_back(MakeEvent(0x53, "E102", 1, 1700, 1536));
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_EQ(district->Icons().size(), 2u);
    district->PlaceCursorAtWorld(district->Icons()[0]->worldPoint);
    movie.calls.clear();
    game.sounds.clear();
    map->OnPadButton4();
    EXPECT_TRUE(district->selected);
    EXPECT_EQ(district->selectedIcon, district->Icons()[0]);
    EXPECT_FALSE(district->Icons()[1]->visible); // the other event is hidden
    EXPECT_TRUE(district->dataSheetOpen);
    EXPECT_FALSE(district->dataSheetShown);
    EXPECT_EQ(map->mapState.inputCooldown, 0.5f);
    EXPECT_EQ(std::count(game.sounds.begin(), game.sounds.end(), "MAP_DISTRICT_EVENT_OVER"), 0);
    map->mapState.inputCooldown = 0.0f;
    map->OnPadBack();
    EXPECT_FALSE(district->selected);
    EXPECT_TRUE(district->Icons()[1]->visible);
    EXPECT_EQ(district->highlighted, district->Icons()[0]);
    EXPECT_EQ(map->GetExitCode(), FEStateManager::kNoExitCode);
    map->mapState.inputCooldown = 0.0f;
    map->OnPadBack(); // nothing selected: back to the game
    EXPECT_EQ(map->GetExitCode(), FEWorldMapStateManager::kExitBack);
}

namespace {

class WorldMapFlowQuickRaceServices : public FE::IQuickRaceServices {
public:
    FE::QuickRaceEventInfo EventInfo(uint32_t eventKey) override
    {
        FE::QuickRaceEventInfo info;
        info.found = eventKey == 0x52;
        info.eventId = "E101";
        return info;
    }
    void LoadRaceRecords(uint32_t eventKey) override { (void)eventKey; }
    std::string EventName(uint32_t eventKey) override { (void)eventKey; return "E101"; }
};

} // namespace

TEST_F(WorldMapFlowFixture, AQuickRaceAcceptOpensTheOptionsAndTheirYesChoosesTheEvent)
{
    WorldMapFlowQuickRaceServices services;
    FE::SetQuickRaceServices(&services);
    FE::FEWMDistrictViewScreen* district = Enter(4);
    ASSERT_NE(district, nullptr);
    ASSERT_EQ(district->Icons().size(), 1u);
    district->PlaceCursorAtWorld(district->Icons()[0]->worldPoint);
    ASSERT_TRUE(district->IsEventHighlighted());
    map->OnPadAccept();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kQuickRaceSetup);
    EXPECT_NE(dynamic_cast<FEQuickRaceCustomizeStateManager*>(map->GetChild()), nullptr);
    EXPECT_TRUE(gWorldMapFlowStarts.empty()); // the quick race sends no hub start here
    map->OnChildExited(0); // the options were left: browsing again
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    EXPECT_EQ(map->GetExitCode(), FEStateManager::kNoExitCode);
    map->SetState(FEWorldMapStateManager::kQuickRaceSetup);
    map->OnChildExited(1);
    EXPECT_EQ(map->selectedEvent, 1);
    EXPECT_EQ(map->GetExitCode(), FEWorldMapStateManager::kExitEvent);
    map.reset();
    FE::SetQuickRaceServices(nullptr);
}

TEST_F(WorldMapFlowFixture, QuickRaceBackRunsTheWorldViewAndItsCodesComeBack)
{
    FE::FEWMDistrictViewScreen* district = Enter(4);
    ASSERT_NE(district, nullptr);
    map->OnPadBack(); // quick race, nothing selected: the world view
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kWorldView);
    auto* view = dynamic_cast<FEWMWorldViewStateManager*>(map->GetChild());
    ASSERT_NE(view, nullptr);
    FEScreenManager::Get().Update();
    view->OnEnterComplete();
    FE::FEWMWorldViewScreen* world = view->Screen();
    ASSERT_NE(world, nullptr);
    // Leaving for a district stores the world view's cursor as a world point.
    world->Cursor()->screenPoint = world->WorldToScreen({-1000.0f, 2000.0f});
    view->ExitWorldView(FEWMWorldViewStateManager::kExitDistrict);
    EXPECT_NEAR(map->savedCursorPoint[0], -1000.0f, 0.05f);
    EXPECT_NEAR(map->savedCursorPoint[1], 2000.0f, 0.05f);
    game.sounds.clear();
    map->OnChildExited(FEWMWorldViewStateManager::kExitDistrict);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    EXPECT_EQ(game.sounds, (std::vector<std::string>{"MAP_DISTRICT_ENTER_SCREEN"}));
    EXPECT_EQ(map->GetExitCode(), FEStateManager::kNoExitCode);
    // Back from the world view in quick race with nothing selected leaves the map.
    map->SetState(FEWorldMapStateManager::kWorldView);
    map->OnChildExited(FEWMWorldViewStateManager::kExitBack);
    EXPECT_EQ(map->GetExitCode(), FEWorldMapStateManager::kExitBack);
}
