// The world-map flow: its modes, entering the district view, choosing an event (one hub start,
// half a second after the press, then exit 4) and a shop (exit 6 in either mode).
#include "WorldMapTestSupport.h"

#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewStateManager.h"
#include "game/frontend/worldmap/FEWorldMapStateManager.h"

#include "game/core/string/bStringHash.h"
#include "game/data/save/MemcardFlow.h"
#include "game/data/save/MemcardFlowGlue.h"
#include "game/engine/flow/Stage.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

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
        // The map's start-up runs as stages of the global sequencer: stages an earlier test's flows
        // queued and left (a race load's region stages, say) would run first and hold it up.
        GameFlow::DestroyGlobalSequencer();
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
        GameFlow::DestroyGlobalSequencer();
        FE::SetWorldMapContent(nullptr);
        WorldMapFixture::TearDown();
    }
    FE::FEWMDistrictViewScreen* Enter(int32_t type)
    {
        map = std::make_unique<FEWorldMapStateManager>(type);
        map->Start();
        // The start-up stages and the (at once answering) load chain push the district view.
        for (int i = 0; i < 16 && !GameFlow::RunStages(); ++i) {
        }
        FEScreenManager::Get().Update(); // the district view is pushed and enters
        if (map->GetState() == FEWorldMapStateManager::kWorldViewEntering) {
            // The world view is pushed behind the district view and enters hidden.
            FEScreenManager::Get().Update();
        }
        EXPECT_NE(map->GetState(), FEWorldMapStateManager::kEntering);
        EXPECT_NE(map->GetState(), FEWorldMapStateManager::kWorldViewEntering);
        return map->District();
    }
    std::unique_ptr<FEWorldMapStateManager> map;
    // Deletes the map when it goes. Made just after a test's own content, it deletes the map
    // (whose unload calls the content) while that content is still there, however the test ends.
    struct MapGoesFirst {
        std::unique_ptr<FEWorldMapStateManager>& map;
        ~MapGoesFirst() { map.reset(); }
    };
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

// The save unit reaches the live map through its world-map glue: its mode and state, and the
// create flow's word that career play is to start once the map has exited.
TEST_F(WorldMapFlowFixture, TheSaveUnitReachesTheLiveMapThroughItsGlue)
{
    Qv::Memcard::MemcardFlowStandIn& saveFrontEnd = Qv::Memcard::MemcardFlowStandInFrontEnd();
    for (int32_t type : {0, 3}) {
        SCOPED_TRACE(type);
        {
            FEWorldMapStateManager m(type);
            ASSERT_NE(Qv::Memcard::GetWorldMapFlow(), nullptr);
            EXPECT_EQ(Qv::Memcard::WorldMapModeFlag(), type == 0);
            EXPECT_EQ(Qv::Memcard::WorldMapStateWord(), m.StateWord());
            EXPECT_FALSE(m.careerStartPending);
            EXPECT_TRUE(saveFrontEnd.TellWorldMap());
            EXPECT_TRUE(m.careerStartPending);
        }
        EXPECT_EQ(Qv::Memcard::GetWorldMapFlow(), nullptr);
        EXPECT_FALSE(saveFrontEnd.TellWorldMap());
        EXPECT_TRUE(Qv::Memcard::WorldMapModeFlag());
    }
}

TEST_F(WorldMapFlowFixture, AcceptOnAnEventSendsOneHubStartHalfASecondLaterThenExitsWithFour)
{
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    ASSERT_EQ(EventIcons(district).size(), 1u);
    district->PlaceCursorAtWorld(EventIcons(district)[0]->worldPoint);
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
    FE::FEWMDistrictViewScreen* district = Enter(4);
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
    district->PlaceCursorAtWorld(EventIcons(district)[0]->worldPoint);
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
    game.starts[0x52] = {10.0f, 0.0f, 20.0f};
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_EQ(EventIcons(district).size(), 2u);
    district->PlaceCursorAtWorld(EventIcons(district)[0]->worldPoint);
    movie.calls.clear();
    game.sounds.clear();
    map->OnPadButton4();
    EXPECT_TRUE(district->selected);
    EXPECT_EQ(district->selectedIcon, EventIcons(district)[0]);
    EXPECT_FALSE(EventIcons(district)[1]->visible); // the other event is hidden
    EXPECT_TRUE(district->dataSheetOpen);
    EXPECT_FALSE(district->dataSheetShown);
    EXPECT_EQ(map->mapState.inputCooldown, 0.5f);
    EXPECT_EQ(std::count(game.sounds.begin(), game.sounds.end(), "MAP_DISTRICT_EVENT_OVER"), 0);
    // The event's start is marked (the route markers are made for it).
    ASSERT_NE(district->waypointFirst, nullptr);
    EXPECT_TRUE(district->waypointFirst->visible);
    EXPECT_FLOAT_EQ(district->waypointFirst->worldPoint.x, 20.0f);
    map->mapState.inputCooldown = 0.0f;
    map->OnPadBack();
    EXPECT_FALSE(district->waypointFirst->visible); // closing the selection takes the markers down
    EXPECT_FALSE(district->selected);
    EXPECT_TRUE(EventIcons(district)[1]->visible);
    EXPECT_EQ(district->highlighted, EventIcons(district)[0]);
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
    ASSERT_EQ(EventIcons(district).size(), 1u);
    district->PlaceCursorAtWorld(EventIcons(district)[0]->worldPoint);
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
    // The quick-race mode was entered with the map and the chosen event is handed on by the
    // exit's final stage, after which the parent gets the code.
    EXPECT_EQ(game.modes, (std::vector<std::string>{"quick race"}));
    // The options screen was still being built: it leaves first, then the exit runs.
    EXPECT_FALSE(map->unloaded);
    FEScreenManager::Get().Update();
    FEScreenManager::Get().Update();
    map->UpdateWithFrameTime(0.0f);
    EXPECT_TRUE(map->unloaded);
    for (int i = 0; i < 4; ++i)
        GameFlow::RunStages();
    EXPECT_EQ(game.modes, (std::vector<std::string>{"quick race", "start 1"}));
    EXPECT_TRUE(map->myExitDone);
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
    FEScreenManager::Get().Update(); // the world view is pushed and enters
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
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
    // Back from the world view in quick race with nothing selected leaves the map, and the
    // game its quick-race mode.
    game.modes.clear();
    map->SetState(FEWorldMapStateManager::kWorldView);
    map->OnChildExited(FEWMWorldViewStateManager::kExitBack);
    EXPECT_EQ(map->GetExitCode(), FEWorldMapStateManager::kExitBack);
    for (int i = 0; i < 4; ++i)
        GameFlow::RunStages();
    EXPECT_EQ(game.modes, (std::vector<std::string>{"free roam"}));
}

namespace {

// A streamer that records each load and answers only when the test lets it.
class WorldMapLaterContent : public FE::IWorldMapContent {
public:
    struct Pending {
        Done done;
        uintptr_t context;
        int32_t code;
    };
    uint32_t FileSize(const char* name) override { return std::string(name).find("TEXTURES") != std::string::npos ? 1000u : 24u; }
    void BorrowStreamer(const char* borrower) override { log.push_back(std::string("borrow ") + borrower); }
    void MakeSpace(uint32_t bytes, Done done, uintptr_t context) override
    {
        log.push_back("space " + std::to_string(bytes));
        pending.push_back({done, context, 0});
    }
    void ReadBundle(const char* name, int32_t priority, Done done, uintptr_t context) override
    {
        log.push_back(std::string("read ") + name + " " + std::to_string(priority));
        pending.push_back({done, context, 0});
    }
    void RequestTextures(const uint32_t* keys, int32_t count) override
    {
        log.push_back("textures " + std::to_string(count));
        for (int32_t i = 0; i < count; ++i)
            textures.push_back(keys[i]);
    }
    void ReleaseTextures(const uint32_t* keys, int32_t count) override
    {
        (void)keys;
        log.push_back("release textures " + std::to_string(count));
    }
    void LoadPack(const char* name, Done done, uintptr_t context) override
    {
        log.push_back(std::string("pack ") + name);
        pending.push_back({done, context, packExists ? 0 : -1});
    }
    bool PackKnown(const char* name) override { (void)name; return packExists; }
    void UnloadPack(const char* name) override { log.push_back(std::string("unload ") + name); }
    void RequestResource(uint32_t key, int32_t priority, Done done, uintptr_t context, int32_t index) override
    {
        (void)key;
        log.push_back("chop " + std::to_string(index) + " " + std::to_string(priority));
        chops.push_back({done, context, index});
    }
    void ReleaseResource(uint32_t key) override
    {
        (void)key;
        ++released;
    }
    // Answers the oldest load waiting.
    bool AnswerNext()
    {
        if (pending.empty())
            return false;
        const Pending p = pending.front();
        pending.erase(pending.begin());
        p.done(p.context, p.code);
        return true;
    }
    void AnswerChop(size_t i) { chops[i].done(chops[i].context, chops[i].code); }
    size_t Count(const std::string& prefix) const
    {
        return size_t(std::count_if(log.begin(), log.end(),
                                    [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
    }

    bool packExists = true;
    std::vector<std::string> log;
    std::vector<Pending> pending;
    std::vector<Pending> chops;
    std::vector<uint32_t> textures;
    int released = 0;
};

} // namespace

TEST_F(WorldMapFlowFixture, TheVisitLoadsTexturesPackChopsThenRoutesAndTheNinthChopStartsTheRouteRead)
{
    WorldMapLaterContent content;
    MapGoesFirst mapGoesFirst{map};
    FE::SetWorldMapContent(&content);
    map = std::make_unique<FEWorldMapStateManager>(0);
    map->Start();
    for (int i = 0; i < 16 && !GameFlow::RunStages(); ++i) {
    }
    ASSERT_GE(content.log.size(), 2u);
    EXPECT_EQ(content.log[0], "borrow FEWorldMapStateManager");
    EXPECT_EQ(content.log[1], "space " + std::to_string(1000 + 24 + 0x490000));
    EXPECT_EQ(map->loadBudget, 1000u + 24u + 0x490000u);
    for (int i = 0; i < FEWorldMapStateManager::kChopCount; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "WorldMapDistrictView_Chop%d", i);
        EXPECT_EQ(map->chops[i].key, bStringHashUpper(name));
    }
    ASSERT_TRUE(content.AnswerNext()); // the space
    ASSERT_EQ(content.log.back(), "read FRONTEND\\WORLDMAPTEXTURES.BUN 8199");
    ASSERT_TRUE(content.AnswerNext()); // the textures bundle: the featured textures, then the pack
    ASSERT_EQ(content.log.size(), 5u);
    EXPECT_EQ(content.log[3], "textures 2");
    const FE::FEWMFeaturedRow& row = FE::FeaturedRow(map->featuredRow);
    EXPECT_EQ(content.textures, (std::vector<uint32_t>{bStringHashUpper(row.personTexture), bStringHashUpper(row.carTexture)}));
    EXPECT_EQ(content.log[4], "pack TRACKS\\L8R_RK3\\WorldMapDistrictView.bin");
    EXPECT_EQ(content.chops.size(), 0u);
    ASSERT_TRUE(content.AnswerNext()); // the pack header: all nine chops at priority 7
    ASSERT_EQ(content.chops.size(), 9u);
    EXPECT_EQ(content.log.back(), "chop 8 7");
    for (const FEWorldMapStateManager::Chop& chop : map->chops) {
        EXPECT_EQ(chop.state, FEWorldMapStateManager::kChopRequested);
        EXPECT_TRUE(chop.loaded);
    }
    // Eight chops, one of them twice, and a request's end report: still no route read.
    for (size_t i = 0; i < 8; ++i)
        content.AnswerChop(i);
    content.AnswerChop(3);
    map->OnChopLoaded(-1);
    EXPECT_EQ(content.Count("read FRONTEND\\RACESPLINEINFO.BUN"), 0u);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId), nullptr);
    content.AnswerChop(8); // the ninth
    EXPECT_EQ(content.Count("read FRONTEND\\RACESPLINEINFO.BUN 8199"), 1u);
    content.AnswerChop(8);
    EXPECT_EQ(content.Count("read FRONTEND\\RACESPLINEINFO.BUN"), 1u);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId), nullptr);
    // The screens enter when the test says their movie has reported it.
    FEScreenManager::Get().moviesReportEnter = true;
    ASSERT_TRUE(content.AnswerNext()); // the route data: the district view is pushed
    FEScreenManager::Get().Update();
    ASSERT_NE(map->District(), nullptr);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kEntering);
    // The screens stay silent until the map is entered.
    game.sounds.clear();
    map->District()->PlayMapSound("MAP_DATASHEET_IN");
    EXPECT_TRUE(game.sounds.empty());
    EXPECT_TRUE(FEScreenManager::Get().EnterComplete());
    FEScreenManager::Get().Update();
    EXPECT_TRUE(FEScreenManager::Get().EnterComplete()); // the hidden world view has entered too
    EXPECT_FALSE(FEScreenManager::Get().EnterComplete()); // once per push
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    map->District()->PlayMapSound("MAP_DATASHEET_IN");
    EXPECT_EQ(game.sounds, (std::vector<std::string>{"MAP_WORLD_ENTER_FROM_BACK", "MAP_DATASHEET_IN"}));

    // Leaving releases the textures, the nine chops and the pack, once.
    map->ExitWithCode(FEWorldMapStateManager::kExitBack);
    EXPECT_TRUE(map->unloaded);
    EXPECT_EQ(content.released, 9);
    EXPECT_EQ(content.Count("release textures 2"), 1u);
    EXPECT_EQ(content.Count("unload TRACKS\\L8R_RK3\\WorldMapDistrictView.bin"), 1u);
    map.reset();
    EXPECT_EQ(content.released, 9);
    EXPECT_EQ(content.Count("unload "), 1u);
}

TEST_F(WorldMapFlowFixture, AMissingPackRequestsNoChopYetTheMapOpensAndALateAnswerReachesNobody)
{
    WorldMapLaterContent content;
    MapGoesFirst mapGoesFirst{map};
    content.packExists = false;
    FE::SetWorldMapContent(&content);
    map = std::make_unique<FEWorldMapStateManager>(0);
    map->Start();
    for (int i = 0; i < 16 && !GameFlow::RunStages(); ++i) {
    }
    ASSERT_TRUE(content.AnswerNext()); // the space
    ASSERT_TRUE(content.AnswerNext()); // the textures bundle
    ASSERT_TRUE(content.AnswerNext()); // the pack's failure: no chop, the route data at once
    EXPECT_TRUE(content.chops.empty());
    EXPECT_EQ(content.Count("read FRONTEND\\RACESPLINEINFO.BUN"), 1u);
    ASSERT_TRUE(content.AnswerNext());
    FEScreenManager::Get().Update();
    EXPECT_NE(map->District(), nullptr); // the map opens without its background
    map.reset();
    EXPECT_EQ(content.released, 0);
    EXPECT_EQ(content.Count("unload "), 0u);

    // A map gone before its space arrives: the late answer reaches nobody.
    content.packExists = true;
    content.log.clear();
    map = std::make_unique<FEWorldMapStateManager>(0);
    map->Start();
    for (int i = 0; i < 16 && !GameFlow::RunStages(); ++i) {
    }
    ASSERT_EQ(content.pending.size(), 1u);
    map.reset();
    map = std::make_unique<FEWorldMapStateManager>(0);
    EXPECT_TRUE(content.AnswerNext());
    EXPECT_EQ(content.Count("read "), 0u);
}

TEST_F(WorldMapFlowFixture, AStartAfterTheExitBeganReturnsToTheParentAtOnce)
{
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    map->ExitWithCode(FEWorldMapStateManager::kExitBack);
    GameFlow::DestroyGlobalSequencer();
    map->Start();
    EXPECT_EQ(GameFlow::GetGlobalSequencer(), nullptr); // nothing queued
}

TEST_F(WorldMapFlowFixture, TheLeaveAndAllExitsEndAsTheirFlagsSay)
{
    enum Exit { kLeave, kAll };
    struct Case {
        Exit exit;
        int32_t type;
        int32_t runningRaceType; // >= 0: an event runs (type 1 becomes the in-event map)
        bool quit, careerStart, online, mapData;
        int32_t gameMode;
        std::vector<std::string> modes; // what the game was asked on the way out
        int32_t requests;              // pause requests queued with the root
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        {kLeave, 0, -1, false, false, false, true, 0, V{"free roam"}, 0},
        {kLeave, 1, 0, false, false, false, true, 3, V{}, 0},          // in an event: stays in it
        {kLeave, 1, 0, true, false, false, true, 3, V{"free roam"}, 0}, // unless the player quit it
        {kLeave, 0, -1, false, false, true, true, 0, V{}, 0},          // never during an online game
        {kLeave, 0, -1, false, false, false, false, 0, V{}, 0},        // no map data interface
        {kAll, 1, 0, true, false, false, true, 3, V{}, 1},             // a quit quick-race event ends through the root
        {kAll, 1, 0, true, false, false, true, 0, V{"free roam"}, 0},
        {kAll, 0, -1, false, true, false, true, 0, V{"career"}, 0},    // career play starts instead
        {kAll, 0, -1, false, false, false, true, 0, V{"free roam"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(&c - cases)));
        game.runningRaceType = c.runningRaceType;
        game.online = c.online;
        game.mapData = c.mapData;
        game.gameMode = c.gameMode;
        // The root is busy with another flow, so a pause request waits in its queue.
        FEManager& root = FEManager::GetOrCreate();
        root.PushChildManager(new FEStateManager(), 0);
        map = std::make_unique<FEWorldMapStateManager>(c.type, c.runningRaceType >= 0, c.runningRaceType);
        map->Start();
        for (int i = 0; i < 16 && !GameFlow::RunStages(); ++i) {
        }
        FEScreenManager::Get().Update();
        FEScreenManager::Get().Update();
        ASSERT_NE(map->District(), nullptr);
        game.modes.clear();
        map->quitConfirmed = c.quit;
        if (c.careerStart)
            map->SetCareerStartPending();
        if (c.exit == kLeave)
            map->ExitWithLeave();
        else
            map->ExitMap();
        EXPECT_EQ(map->GetState(), c.exit == kLeave ? FEWorldMapStateManager::kExitingWithLeave : FEWorldMapStateManager::kExitingAll);
        EXPECT_TRUE(map->unloaded);
        map->ExitWithCode(FEWorldMapStateManager::kExitEvent); // one exit at a time
        EXPECT_EQ(map->GetExitCode(), FEStateManager::kNoExitCode);
        for (int i = 0; i < 4; ++i)
            GameFlow::RunStages();
        EXPECT_TRUE(c.exit == kLeave ? map->clearStackDone : map->exitAllDone);
        map->UpdateWithFrameTime(0.0f);
        EXPECT_EQ(game.modes, c.modes);
        EXPECT_EQ(root.QueuedPauseRequests(), c.requests);
        // Back to the game, the district view leaving first.
        EXPECT_EQ(map->GetExitCode(), FEWorldMapStateManager::kExitBack);
        EXPECT_EQ(map->GetStatus(), FEStateManager::kStatusExitWithLeave);
        EXPECT_FALSE(map->careerStartPending);
        map.reset();
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
}

TEST_F(WorldMapFlowFixture, AnExitWhileTheDistrictViewIsBuiltWaitsForItToGo)
{
    map = std::make_unique<FEWorldMapStateManager>(0);
    map->Start();
    for (int i = 0; i < 16 && !GameFlow::RunStages(); ++i) {
    }
    ASSERT_GT(FEScreenManager::Get().Building(), 0); // the district view is queued
    map->ExitMap();
    EXPECT_FALSE(map->unloaded);
    FEScreenManager::Get().Update(); // pushed, then left at once: it never enters
    FEScreenManager::Get().Update();
    EXPECT_EQ(map->District(), nullptr);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kExitingAll);
    map->UpdateWithFrameTime(0.0f);
    EXPECT_TRUE(map->unloaded);
    for (int i = 0; i < 4; ++i)
        GameFlow::RunStages();
    EXPECT_TRUE(map->exitAllDone);
}

TEST_F(WorldMapFlowFixture, TheCareerStartAndTheQuitConfirmationMarkTheLiveMap)
{
    FE::InstallWorldMapFlow();
    FEFlowHooks& hooks = FEGetFlowHooks();
    ASSERT_NE(hooks.worldMapCareerStart, nullptr);
    ASSERT_NE(hooks.worldMapQuitConfirmed, nullptr);
    EXPECT_FALSE(hooks.worldMapCareerStart()); // no map: the career starts as usual
    EXPECT_FALSE(hooks.worldMapQuitConfirmed());
    map = std::make_unique<FEWorldMapStateManager>(0);
    EXPECT_TRUE(hooks.worldMapCareerStart());
    EXPECT_TRUE(map->careerStartPending);
    EXPECT_TRUE(hooks.worldMapQuitConfirmed());
    EXPECT_TRUE(map->quitConfirmed);
    map.reset();
    EXPECT_FALSE(hooks.worldMapCareerStart());
}

TEST_F(WorldMapFlowFixture, TheFlowHookMakesTheMapInTheRequestedType)
{
    FE::InstallWorldMapFlow();
    ASSERT_NE(FEGetFlowHooks().createWorldMap, nullptr);
    std::unique_ptr<FEStateManager> quick(FEGetFlowHooks().createWorldMap(4));
    auto* q = dynamic_cast<FEWorldMapStateManager*>(quick.get());
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->mapState.careerMode);
    EXPECT_TRUE(q->keepDistrictView);
    quick.reset();
    game.runningRaceType = 4; // a race runs: type 1 becomes the in-event map of that race
    std::unique_ptr<FEStateManager> during(FEGetFlowHooks().createWorldMap(1));
    auto* d = dynamic_cast<FEWorldMapStateManager*>(during.get());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->mapState.inEvent);
    EXPECT_EQ(d->mapState.currentRaceType, 4);
}

TEST_F(WorldMapFlowFixture, TheQuickRaceMapOpensOnTheWorldViewAndTypeFourStaysInTheDistricts)
{
    FE::FEWMDistrictViewScreen* district = Enter(3);
    ASSERT_NE(district, nullptr);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kWorldView);
    EXPECT_NE(dynamic_cast<FEWMWorldViewStateManager*>(map->GetChild()), nullptr);
    map.reset();
    FEScreenManager::Get().Update();
    district = Enter(4);
    ASSERT_NE(district, nullptr);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    EXPECT_EQ(map->GetChild(), nullptr);
    // Built with filter 3, the visit's first count starts it on all quick races.
    EXPECT_TRUE(map->mapState.statsCounted);
    EXPECT_EQ(map->mapState.filter, 6);
}

TEST_F(WorldMapFlowFixture, PauseMessengerAndLeaderboardRunAsChildrenAndBlockAcceptAfterwards)
{
    FE::FEWMDistrictViewScreen* district = Enter(4);
    ASSERT_NE(district, nullptr);
    map->OnPadStart();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kPaused);
    ASSERT_NE(map->GetChild(), nullptr);
    map->OnChildExited(0);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    EXPECT_FLOAT_EQ(map->mapState.inputCooldown, FEWorldMapStateManager::kInputCooldown);
    // Accept during the cool-down after a child is ignored.
    district->PlaceCursorAtWorld(EventIcons(district)[0]->worldPoint);
    map->OnPadAccept();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    map->UpdateWithFrameTime(0.5f);

    map->OnPadButton3();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kMessenger);
    map->OnChildExited(0);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    map->UpdateWithFrameTime(0.5f);

    // Button 4 with a race selected in quick race: its leaderboard (kind 6, the event's key).
    district->selected = true;
    district->selectedIcon = EventIcons(district)[0];
    FEGetFlowStandInLog().requests.clear();
    map->OnPadButton4();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kLeaderboard);
    ASSERT_NE(map->GetChild(), nullptr);
    EXPECT_EQ(FEGetFlowStandInLog().requests, (std::vector<std::string>{"leaderboard 6 0x00000052"}));
    map->OnChildExited(0);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
}

TEST_F(WorldMapFlowFixture, TheShouldersChangeTheFilterPageUnlessAnEventIsSelected)
{
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    ASSERT_EQ(map->mapState.filter, 0);
    map->OnPadRTrigger();
    EXPECT_EQ(map->mapState.filter, 1);
    EXPECT_TRUE(map->mapState.filterHintShown);
    map->OnPadLTrigger();
    map->OnPadLTrigger();
    EXPECT_EQ(map->mapState.filter, 5);
    district->selected = true;
    map->OnPadRTrigger();
    EXPECT_EQ(map->mapState.filter, 5);
}

TEST_F(WorldMapFlowFixture, TheRootManagersMapRequestRunsTheLoadAndPushesTheDistrictView)
{
    FE::InstallWorldMapFlow();
    FEManager& root = FEManager::GetOrCreate();
    ASSERT_TRUE(root.OpenWorldMap(0, true));
    auto* visit = dynamic_cast<FEWorldMapStateManager*>(root.GetChild());
    ASSERT_NE(visit, nullptr);
    EXPECT_EQ(root.GetState(), FEManager::kStateWorldMap);
    for (int i = 0; i < 16 && FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId) == nullptr; ++i) {
        GameFlow::RunStages();
        Frames(root, 1);
    }
    ASSERT_NE(visit->District(), nullptr);
    EXPECT_TRUE(visit->routesRequested);
    EXPECT_TRUE(FEGetFlowStandInLog().requests.empty()); // no stand-in was needed
    FE::WorldMap::LoadingScreenRequestor& loading = FE::WorldMap::LoadingScreenRequestor::Get();
    EXPECT_EQ(loading.IsLoading(), 0xFBC08338u); // the loading screen is asked for while the map loads
    EXPECT_STREQ(loading.GetName(), "WorldMap");
    for (int i = 0; i < 4 && visit->GetState() != FEWorldMapStateManager::kBrowsing; ++i)
        Frames(root, 1); // the built district view, then the hidden world view, have entered
    ASSERT_EQ(visit->GetState(), FEWorldMapStateManager::kBrowsing);
    EXPECT_EQ(loading.IsLoading(), 0u);
    EXPECT_NE(visit->WorldViewScreen(), nullptr);
    visit->UpdateWithFrameTime(0.5f);
    // Back leaves the career map: the movies' input, blocked while it exits, is given back once it has gone.
    visit->OnPadBack();
    EXPECT_FALSE(FEIsMovieInputUnblocked());
    EXPECT_EQ(loading.IsLoading(), 0xFBC08338u);
    EXPECT_EQ(visit->GetState(), FEWorldMapStateManager::kExiting);
    EXPECT_TRUE(visit->unloaded);
    // The exit's stages (the streamer refreshed, then the final step) hand the code over.
    for (int i = 0; i < 6; ++i) {
        GameFlow::RunStages();
        Frames(root, 1);
    }
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_TRUE(FEIsMovieInputUnblocked());
    EXPECT_EQ(loading.IsLoading(), 0u); // the map is gone
}

TEST_F(WorldMapFlowFixture, InformationOnAStoryEventOpensTheMissionViewAtItsPlace)
{
    game.events.push_back(MakeEvent(0x77, "E300", 10, 1700.0f, 1536.0f));
    game.events.back().story = true;
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    FE::MoxMapItem* story = nullptr;
    for (FE::MoxMapItem* icon : district->Icons())
        if (icon->Kind() == 10)
            story = icon;
    ASSERT_NE(story, nullptr);
    district->PlaceCursorAtWorld(story->worldPoint);
    ASSERT_EQ(district->highlighted, story);
    map->OnPadButton4();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kWorldView);
    auto* view = dynamic_cast<FEWMWorldViewStateManager*>(map->GetChild());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetType(), 1);
    EXPECT_EQ(map->mapState.worldViewRequest, 0x77u);
    // The world view waited behind the district view: the mission view opens at once, its cursor
    // where the district view's was, and finds the event among the icons built on entry.
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
    EXPECT_FALSE(map->mapState.restoreValid);
    ASSERT_NE(view->Screen(), nullptr);
    EXPECT_NEAR(view->Screen()->Cursor()->worldPoint.x, story->worldPoint.x, 0.5f);
    EXPECT_TRUE(view->Screen()->selected);
    ASSERT_NE(view->Screen()->selectedIcon, nullptr);
    EXPECT_EQ(static_cast<FE::MoxMapEventItem*>(view->Screen()->selectedIcon)->eventKey, 0x77u);
}

TEST_F(WorldMapFlowFixture, ButtonFiveOpensTheWorldViewOnlyWhenItMayOpen)
{
    struct Case {
        const char* what;
        bool pursuit, selected, cooldown;
        bool opens;
    };
    const Case cases[] = {
        {"pursuit", true, false, false, false},
        {"an event selected", false, true, false, false},
        {"cool-down", false, false, true, false},
        {"browsing", false, false, false, true},
    };
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    for (const Case& c : cases) {
        ASSERT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing) << c.what;
        game.pursuit = c.pursuit;
        district->selected = c.selected;
        map->mapState.inputCooldown = c.cooldown ? 0.5f : 0.0f;
        game.sounds.clear();
        map->HandleButtonPress(FEStateManager::kButton5, 0, 0);
        EXPECT_EQ(map->GetState(), c.opens ? FEWorldMapStateManager::kWorldView : FEWorldMapStateManager::kBrowsing)
            << c.what;
        // The world view's own entry sound follows the press's.
        EXPECT_EQ(game.sounds.empty() ? std::string() : game.sounds.front(),
                  c.opens ? "MAP_DISTRICT_WORLD_SELECT" : "")
            << c.what;
        district->selected = false;
        game.pursuit = false;
    }
    EXPECT_NE(dynamic_cast<FEWMWorldViewStateManager*>(map->GetChild()), nullptr);
}

TEST_F(WorldMapFlowFixture, TheFlowsSoundsAreSilentWhileTheMapsSoundsAreOff)
{
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    ASSERT_TRUE(map->mapState.soundsEnabled); // browsing turned them on
    map->mapState.soundsEnabled = false;
    game.sounds.clear();
    district->selected = true;
    district->selectedIcon = EventIcons(district).at(0);
    map->OnPadBack(); // closes the selection, silently
    EXPECT_TRUE(game.sounds.empty());
    map->mapState.soundsEnabled = true;
    map->mapState.inputCooldown = 0.0f;
    district->selected = true;
    district->selectedIcon = EventIcons(district).at(0);
    map->OnPadBack();
    ASSERT_FALSE(game.sounds.empty());
    EXPECT_EQ(game.sounds.front(), "MAP_BACK");
}

TEST_F(WorldMapFlowFixture, QuittingInTheMapsPauseMenuEndsTheWholeMap)
{
    FE::InstallWorldMapFlow();
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    // The pause menu returning without a quit: browsing again.
    map->OnPadStart();
    ASSERT_EQ(map->GetState(), FEWorldMapStateManager::kPaused);
    map->OnChildExited(1);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kBrowsing);
    // A quit confirmed in it (the pause menu marks the live map, then exits with 1): the all-exit.
    map->SetState(FEWorldMapStateManager::kPaused); // the pause menu is up again
    ASSERT_NE(FEGetFlowHooks().worldMapQuitConfirmed, nullptr);
    EXPECT_TRUE(FEGetFlowHooks().worldMapQuitConfirmed());
    map->OnChildExited(1);
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kExitingAll);
    EXPECT_TRUE(map->exitRequested);
}

TEST_F(WorldMapFlowFixture, AnExitRequestFromTheFrontEndLeavesTheMapWithItsScreen)
{
    // The exit with leave; a second request changes nothing.
    FE::FEWMDistrictViewScreen* district = Enter(0);
    ASSERT_NE(district, nullptr);
    map->OnExitRequest();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kExitingWithLeave);
    map->OnExitRequest();
    EXPECT_EQ(map->GetState(), FEWorldMapStateManager::kExitingWithLeave);
}

// Leaving the map takes both its screens: the district view and the world view behind or over it
// (the career map keeps both up while browsing), whichever the flow's current screen is.
TEST_F(WorldMapFlowFixture, LeavingTheMapTakesBothItsScreens)
{
    for (int32_t type : {0, 3}) {
        SCOPED_TRACE(type);
        ASSERT_NE(Enter(type), nullptr);
        FEScreenManager& screens = FEScreenManager::Get();
        for (int i = 0; i < 4; ++i)
            screens.Update(); // every push has run: nothing is being built
        ASSERT_NE(screens.FindScreen(FE::FEWMDistrictViewScreen::kScreenId), nullptr);
        ASSERT_NE(screens.FindScreen(FE::FEWMWorldViewScreen::kScreenId), nullptr);
        map->ExitWithCode(FEWorldMapStateManager::kExitBack);
        for (int i = 0; i < 8; ++i) {
            GameFlow::RunStages();
            map->UpdateWithFrameTime(0.0f); // once the final stage has run: back to the parent
            screens.Update();
        }
        EXPECT_EQ(screens.FindScreen(FE::FEWMDistrictViewScreen::kScreenId), nullptr);
        EXPECT_EQ(screens.FindScreen(FE::FEWMWorldViewScreen::kScreenId), nullptr);
        EXPECT_EQ(screens.Depth(), 0);
        map.reset();
        GameFlow::DestroyGlobalSequencer();
    }
}
