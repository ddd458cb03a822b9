// Game-flow, front-end, HUD and save events.
#include "CatalogueTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/frontend/public/FEStateManager.h"

#include <gtest/gtest.h>

using namespace rec;
using EventSys::DynamicData;
using EventSys::Post;

namespace {

// The game-flow mode and the global stage sequencer are globals that outlive a test, so a test
// that sets them would change the next one. Tests may therefore set either freely, and teardown
// puts both back.
class GameFlowEvents : public World {
public:
    void TearDown() override
    {
        // Mode 0 and the removal of the sequencer come before the base teardown, so both are done
        // while the fixture's world still stands.
        SetGameFlowMode(0);
        GameFlow::DestroyGlobalSequencer();
        World::TearDown();
    }
};

// Makes a deletion visible in the call log. The destructor can be marked override because the base
// destructor is virtual, so deleting through an FEStateManager pointer still reaches this one.
struct Manager : FEStateManager {
    ~Manager() override { Log("FEStateManager::~FEStateManager"); }
};

} // namespace

TEST_F(GameFlowEvents, RecordsReachTheirTargets)
{
    // Each row holds a label, the event name, a record builder, the expected call log and, where
    // the default world does not suit, a setup step. Some expectations hide a conversion: in the
    // dynamic region row the position (10,20,30) comes out as 30,-10, which is the third component
    // followed by the negated first. The world map argument is 2 in the default world and 0 once
    // the setup step removes the mission.
    const std::vector<RecordCase> cases = {
        {"change game mode", "EChangeGameMode", [](Scene&) { return Record("EChangeGameMode").U32(4).Build(); },
         {"GActivity::SwitchToGameMode(4)"}},
        {"world map in free roam", "EWorldMapOn", [](Scene&) { return Record("EWorldMapOn").Build(); },
         {"FEWorldMapStateManager::OpenRequest", "FEManager::ShowWorldMap(2)"}},
        {"world map without race or mission", "EWorldMapOn", [](Scene&) { return Record("EWorldMapOn").Build(); },
         {"FEWorldMapStateManager::OpenRequest", "FEManager::ShowWorldMap(0)"},
         [](World& w, Scene&, DynamicData&) { w.gameplay.mission = nullptr; }},
        {"results with the post-event value set", "EShowResults", [](Scene&) { return Record("EShowResults").U32(9).Build(); },
         {"INIS::End", "FEManager::OnPauseRequest(9,1,4,none)"},
         [](World& w, Scene&, DynamicData&) {
             // This value turns the third pause argument into 4; the next row leaves it alone and
             // expects 0. The 9 from the record passes through as the first argument in both.
             w.data.ints[3016] = 1;
             // Pointing the camera at a scene is what makes INIS::End appear ahead of the pause
             // request.
             w.camera.scene = &w.nis;
         }},
        {"results without the value", "EShowResults", [](Scene&) { return Record("EShowResults").U32(9).Build(); },
         {"FEManager::OnPauseRequest(9,1,0,none)"},
         [](World& w, Scene&, DynamicData&) {
             // The scene is still attached here, but it may not end, so INIS::End must be absent
             // while the results screen is requested all the same.
             w.nis.mayEnd = false;
             w.camera.scene = &w.nis;
         }},
        {"totalled animation posts the flasher-on event", "EShowTotalledAnim",
         [](Scene&) { return Record("EShowTotalledAnim").Build(); }, {}},
        {"autosave off", "EAutoSave", [](Scene&) { return Record("EAutoSave").Build(); }, {},
         [](World& w, Scene&, DynamicData&) {
             // With this value at 0 nothing is saved, even though careerSave is set and would
             // otherwise lead to a save request. The setting is thus checked ahead of the save
             // route.
             w.data.ints[5044] = 0;
             w.gameplay.careerSave = true;
         }},
        {"autosave to the save record", "EAutoSave", [](Scene&) { return Record("EAutoSave").Build(); },
         {"Game::RequestSaveRecord(1)"},
         [](World& w, Scene&, DynamicData&) {
             // Same world as the row above except for the setting, so the difference in the log
             // comes from it alone.
             w.data.ints[5044] = 1;
             w.gameplay.careerSave = true;
         }},
        {"autosave deferred", "EAutoSave", [](Scene&) { return Record("EAutoSave").Build(); }, {"Game::SetDeferredSave(1)"},
         [](World& w, Scene&, DynamicData&) {
             // The three routes are told apart by flags: careerSave gives RequestSaveRecord,
             // deferredSave gives SetDeferredSave, and with neither set the save goes through
             // FE::SetSave.
             w.data.ints[5044] = 1;
             w.gameplay.deferredSave = true;
         }},
        {"autosave through the front end", "EAutoSave", [](Scene&) { return Record("EAutoSave").Build(); },
         {"FE::SetSave(1)"}, [](World& w, Scene&, DynamicData&) { w.data.ints[5044] = 1; }},
        {"autosave while online reports a status", "EAutoSave", [](Scene&) { return Record("EAutoSave").Build(); }, {},
         [](World& w, Scene&, DynamicData&) {
             // Autosave is enabled here, so the empty log is due to the online status: none of the
             // three save routes may be taken.
             w.data.ints[5044] = 1;
             w.online.status = 3;
         }},
        {"cancel autosave", "ECancelAutoSaveRequest", [](Scene&) { return Record("ECancelAutoSaveRequest").Build(); },
         {"Game::RequestSaveRecord(0)", "Game::SetDeferredSave(0)", "FE::SetSave(0)"}},
        {"cancel autosave without front-end owner", "ECancelAutoSaveRequest",
         [](Scene&) { return Record("ECancelAutoSaveRequest").Build(); },
         {"Game::RequestSaveRecord(0)", "Game::SetDeferredSave(0)"},
         [](World& w, Scene&, DynamicData&) { w.gameplay.frontEndOwner = false; }},
        {"refresh the local HUDs", "ERefreshHud", [](Scene&) { return Record("ERefreshHud").Build(); }, {"IHud::Refresh(0)"}},
        {"minimap resources", "ELoadMinimapResources", [](Scene&) { return Record("ELoadMinimapResources").Build(); },
         {"HudResourceManager::LoadMinimapResources"}},
        {"reset props", "EResetProps", [](Scene&) { return Record("EResetProps").Build(); }, {"ResetWorldState"}},
        {"dynamic region on", "EDynamicRegion", [](Scene&) { return Record("EDynamicRegion").U32(1).Build(); },
         {"WorldZoneManager::SetZones(30,-10,1)"},
         [](World&, Scene&, DynamicData& c) { c.position = bVector4{10, 20, 30, 1}; }},
        {"mission selection set on", "EShowMissionSelectionSet",
         [](Scene&) { return Record("EShowMissionSelectionSet").Text("Set_A").U32(1).Build(); },
         {[] {
              // The hash is computed when the table is built, so the expected text follows
              // bStringHash instead of a copied number. The lambda is called on the spot to give a
              // string inside the initializer; its longest result is 32 characters plus the
              // terminator, well within the buffer.
              char t[64];
              std::snprintf(t, sizeof t, "SceneryGroup::Enable(%08X,0)", bStringHash("Set_A"));
              return std::string(t);
          }(),
          "WRoadNetwork::Refresh", "GManager::SetMissionSelectionFlag(1)"}},
        {"mission selection set off", "EShowMissionSelectionSet",
         [](Scene&) { return Record("EShowMissionSelectionSet").Text("Set_A").U32(0).Build(); },
         {[] {
              // Switching off logs the hash without a second argument. The road network is
              // refreshed in both directions, and the flag passed to GManager follows the record's
              // value.
              char t[64];
              std::snprintf(t, sizeof t, "SceneryGroup::Disable(%08X)", bStringHash("Set_A"));
              return std::string(t);
          }(),
          "WRoadNetwork::Refresh", "GManager::SetMissionSelectionFlag(0)"}},
        {"post-mission flow with an empty movie", "EShowPostMissionFlow",
         [](Scene&) { return Record("EShowPostMissionFlow").Text("Well done").Text("").Build(); },
         {"FEManager::OnPauseRequest(11,1,0,post-mission 0:Well done)"}},
    };
    RunCases(*this, cases);

    // Same event as the last row above, but with a movie name. The empty name there produced no
    // QueueMovie call; "outro" adds one after the pause request.
    const std::vector<RecordCase> movie = {
        {"post-mission flow queues the movie with the career and shows the post-mission screen",
         "EShowPostMissionFlow",
         [](Scene&) { return Record("EShowPostMissionFlow").Text("Well done").Text("outro").Build(); },
         {"FEManager::OnPauseRequest(11,1,0,post-mission 0:Well done)", "Career::QueueMovie(outro,10,2)"}},
    };
    RunCases(*this, movie);
}

TEST_F(GameFlowEvents, PostMissionTextIsBoundedAndTerminated)
{
    // 600 characters overrun the 512-byte text field, which forces the cut.
    std::string longText(600, 'x');
    Post<EShowPostMission>(0, longText.c_str());
    // lastText holds the whole field including its zero bytes, so its size is 512 whatever the
    // text length. It can be read before Drain because the request is made while the event is
    // being posted.
    ASSERT_EQ(frontEnd.lastText.size(), 512u);
    EXPECT_EQ(frontEnd.lastText[511], '\0');
    // The first zero sits in the last byte, so 511 characters were kept and nothing cut the text
    // earlier.
    EXPECT_EQ(frontEnd.lastText.find('\0'), 511u);
    // A null text must leave all 512 bytes zero. Comparing the full field also catches leftovers
    // behind the first terminator, which a plain string comparison would miss.
    Post<EShowPostMission>(0, nullptr);
    EXPECT_EQ(frontEnd.lastText, std::string(512, '\0'));
    // Both events are still queued at this point; draining keeps them from reaching a later test.
    Drain();
}

TEST_F(GameFlowEvents, CodePostedEventsReachTheirTargets)
{
    // The row lambdas capture nothing, so the objects they share need static storage. The world
    // also keeps pointers to these two instances, which must stay valid while the rows run.
    static RecInstance owner(0x10), state(0x20);
    static Manager* manager = nullptr;
    // These rows post events from code instead of building records. Argument order can change on
    // the way: the pause row posts 3 and then the byte 2, and the request shows 6,2,3, with the
    // byte second and the 3 last.
    const std::vector<CodeCase> cases = {
        {"change state",
         [](World& w, Scene&) {
             w.gameplay.instances[0x10] = &owner;
             w.gameplay.instances[0x20] = &state;
             // Both keys are registered, so this is the one post of the three that changes a
             // state. The next has an unknown state (0x99), the last an unknown owner (0x98), and
             // both must pass without a call.
             Post<EChangeState>(0, 0x10u, 0x20u);
             Post<EChangeState>(0, 0x10u, 0x99u);
             Post<EChangeState>(0, 0x98u, 0x20u);
         },
         {"GRuntimeInstance::SetState(00000010,00000020)"}},
        {"queue a front-end flow",
         [](World&, Scene&) { Post<EQueueFEFlow>(0, 0xABCu); },
         {"QvXSound::SetGameStateFlag(20)", "QvXSound::ClearGameStateFlag(20)", "CAnimPlayer::ReleaseCurrentScene",
          "GManager::AbandonRunningRace", "FEManager::QueueFlow(00000ABC,1,1,0)"}},
        {"quit to the front end",
         [](World&, Scene&) { Post<EQuitToFE>(0, 5u, 77u); },
         {"GManager::SetQuitting(1)", "CAnimPlayer::ReleaseCurrentScene", "GManager::AbandonRunningRace",
          "FEManager::OnPauseRequest(5,1,1,none)"}},
        {"reload in gameplay mode",
         [](World& w, Scene&) {
             // The posted key 0x44 is looked up among the mission starts, and the value found
             // there, 9, is what reaches GManager.
             SetGameFlowMode(kGameFlowModeGameplay);
             w.gameplay.missionStarts[0x44] = 9;
             Post<EReloadGame>(0, 0x44u);
         },
         {"GManager::SetMissionStartValue(9)", "GarageFE::Close"}},
        {"reload outside gameplay mode does nothing",
         [](World& w, Scene&) {
             // Mission start and post are the same as in the row above, so the empty log can come
             // from the mode alone.
             SetGameFlowMode(kGameFlowModeFrontEnd);
             w.gameplay.missionStarts[0x44] = 9;
             Post<EReloadGame>(0, 0x44u);
         },
         {}},
        {"pause menu",
         [](World&, Scene&) { Post<EPause>(0, 3u, uint8_t(2)); },
         {"FEManager::OnPauseRequest(6,2,3,none)"}},
        {"messenger pause",
         [](World&, Scene&) { Post<EMessengerPause>(0, 8u); },
         {"FEManager::OnPauseRequest(7,0,8,none)"}},
        {"messenger pause in an online race",
         [](World& w, Scene&) {
             // With a race running and an online peer present, the same post that paused in the
             // row above must do nothing.
             w.gameplay.race = &w.race;
             w.online.peer = true;
             Post<EMessengerPause>(0, 8u);
         },
         {}},
        {"milestones act at once",
         [](World& w, Scene&) {
             w.camera.scene = &w.nis;
             Post<EShowMilestones>(0, 1u);
             // The marker is logged after Post returns and before the queue is drained. Finding it
             // last in the log shows that the event acted during posting; an event acting on
             // dispatch would log behind it.
             Log("posted");
         },
         {"INIS::End", "FEManager::OnPauseRequest(14,1,0,none)", "posted"}},
        {"delete a child manager, and a null one",
         [](World&, Scene&) {
             // The event takes over the manager and deletes it, so the pointer must not be used
             // afterwards. One destructor entry for two posts shows a single deletion and that
             // null is accepted.
             manager = new Manager;
             Post<EDeleteChildManager>(0, manager);
             Post<EDeleteChildManager>(0, static_cast<FEStateManager*>(nullptr));
         },
         {"FEStateManager::~FEStateManager"}},
        {"service teleports",
         [](World&, Scene&) { Post<EServiceTeleports>(0); },
         {"GRK3Game::ServiceTeleports"}},
        {"delete HUDs acts at once",
         [](World&, Scene& s) {
             // The speed breaker is running beforehand, which accounts for the toggle to 0 after
             // the HUD is released.
             s.player.player.speedBreaker = true;
             Post<ESetShouldDeleteHuds>(0, uint8_t(1));
             Log("posted");
         },
         {"IPlayer::ReleaseHud(0)", "IPlayer::ToggleSpeedBreaker(0)", "posted"}},
        {"fade the HUD of player 0 only",
         [](World&, Scene&) {
             // Two posts but a single expected call: the one for player 1 must leave no trace.
             Post<EHudFadeOff>(0, 0);
             Post<EHudFadeOff>(0, 1);
         },
         {"IHud::FadeOff"}},
        {"black curtain on and off at once",
         [](World&, Scene&) {
             Post<EMagicBlackCurtain>(0);
             Post<EMagicBlackCurtainOff>(0);
             Log("posted");
         },
         {"FETimer::Start(0,0)", "FETimer::Stop", "posted"}},
        {"commit assets",
         [](World&, Scene&) {
             Post<ECommitAudioAssets>(0);
             Post<ECommitRenderAssets>(0);
         },
         {"QvXSound::ResetVehicleSoundFlags", "CarRenderInfo::CommitPending"}},
    };
    RunCodeCases(*this, cases);
}

// The follow-up event makes no logged call, so the table above cannot see it. This test looks into
// the queue itself.
TEST_F(GameFlowEvents, TotalledAnimationPostsTheFlasherOnEventBehindItself)
{
    std::vector<uint8_t> record = Record("EShowTotalledAnim").Build();
    EventSys::Event* e = EventSys::CreateFromRecord(record.data(), 4, DynamicData{});
    ASSERT_NE(e, nullptr);
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    // Creating one event must leave two in the queue: the animation event and the one it posted.
    // This has to be checked before Drain empties the queue.
    ASSERT_EQ(q->count, 2);
    // Events lie back to back in the queue's memory, so the second starts exactly GetSize() bytes
    // after the first. The name check that follows confirms that the address is right.
    auto* flasher = reinterpret_cast<ENISFlasherOn*>(reinterpret_cast<uint8_t*>(e) + e->GetSize());
    EXPECT_STREQ(flasher->GetName(), "ENISFlasherOn");
    EXPECT_EQ(flasher->fValue, 0);
    Drain();
    EXPECT_TRUE(Calls().empty());
}

// The reload reaches the game flow's ReloadTrack: the track's unload list, then its load list, are
// queued in the global stage sequencer.
TEST_F(GameFlowEvents, ReloadInGameplayQueuesTheTrackUnloadThenTheTrackLoad)
{
    // Starting without a sequencer means that the count below covers just the stages queued by
    // this reload.
    GameFlow::DestroyGlobalSequencer();
    SetGameFlowMode(kGameFlowModeGameplay);
    Post<EReloadGame>(0, 0u);
    Drain();
    const GameFlow::StageSequencer* stages = GameFlow::GetGlobalSequencer();
    // The sequencer was destroyed above, so a non-null result shows that the reload created it on
    // demand.
    ASSERT_NE(stages, nullptr);
    ASSERT_EQ(stages->Count(), 2u);
    // Unloading must be at the front: the old track has to go before the new one is loaded.
    EXPECT_STREQ(stages->Front()->GetName(), "UnLoadRegionAndTrackStage");

    // Outside gameplay the reload queues nothing.
    GameFlow::DestroyGlobalSequencer();
    SetGameFlowMode(kGameFlowModeFrontEnd);
    Post<EReloadGame>(0, 0u);
    Drain();
    // Either outcome is accepted, since a missing sequencer and an empty one both mean that no
    // stage was queued.
    EXPECT_TRUE(GameFlow::GetGlobalSequencer() == nullptr || GameFlow::GetGlobalSequencer()->IsEmpty());
}

namespace {
// A front end that keeps every message it is handed, as the front-end manager does.
struct KeepingFrontEnd : IFrontEnd {
    // Wrapping the raw pointer takes ownership, so each message is deleted exactly once, when the
    // keeper goes. Sender and event must not delete it as well.
    void OnPauseRequest(uint32_t, uint8_t, uint32_t, FE::FEMessage* message) override { kept.emplace_back(message); }
    std::vector<std::unique_ptr<FE::FEMessage>> kept;
};
} // namespace

// The post-mission message is made on the heap and handed over: the front end still reads it after
// the event's constructor has returned, and deletes it when it is done.
TEST_F(GameFlowEvents, TheFrontEndOwnsThePostMissionMessage)
{
    // Declared before the seam and so destroyed after it: the keeper is still alive for as long as
    // it is installed as the front end.
    KeepingFrontEnd keeper;
    ScopedSeam<IFrontEnd> installed(&keeper);
    Post<EShowPostMission>(0, "Well done");
    Post<EShowPostMission>(0, "Again");
    // The events are dispatched before the messages are read, so the checks below would expose a
    // message that lived inside its event.
    Drain();
    ASSERT_EQ(keeper.kept.size(), 2u);
    // The dynamic cast proves the concrete message type. Two different texts show that each post
    // made its own message and that the second did not overwrite the first.
    const auto* first = dynamic_cast<const FE::FEPostMissionFlowMessage*>(keeper.kept[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->text, "Well done");
    EXPECT_EQ(first->kind, 0u);
    EXPECT_STREQ(static_cast<const FE::FEPostMissionFlowMessage*>(keeper.kept[1].get())->text, "Again");
}
