// The race event flow: Finish's stimulus and finishes, the time-up notice through the game
// status's update, Prepare's discarded draw and grid order, the load-complete report, the audio
// transition wait, the race start and the event's end.
#include "game/core/math/bRandom.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"
#include "game/engine/events/EventAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace FlowTestMsg = GameCore::Lua::Messages;

// A race of type 0 with parameters and a time limit.
GRaceEventValues FlowTimedRace(float timeLimit)
{
    GRaceEventValues v;
    v.hasParameters = true;
    v.raceType = 0;
    v.timeLimit = timeLimit;
    return v;
}

// A race status that records the race stimuli instead of feeding a sequence engine.
class StimulusRecordingRace : public GRaceStatus {
public:
    std::vector<std::string> stimuli;
    void ProcessRaceStimulus(const char* name) override { stimuli.emplace_back(name); }
};

// The opponent manager and the event a grid is prepared from, with recording opponent services
// installed; all three are taken down when the scope ends (after the race's own cleanup).
struct FlowGridScope {
    FlowGridScope()
    {
        GOpponentServices::Install(&opponentServices);
        manager = GOpponentManager::Create();
        GEvent::Create();
        event = GEvent::Get();
    }
    ~FlowGridScope()
    {
        GEvent::Destroy();
        GOpponentManager::DestroyForTests();
        GOpponentServices::Install(nullptr);
    }
    FlowGridScope(const FlowGridScope&) = delete;
    FlowGridScope& operator=(const FlowGridScope&) = delete;

    optest::RecordingOpponentServices opponentServices;
    GOpponentManager* manager = nullptr;
    GEvent* event = nullptr;
};

class RaceEventFlowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&services);
        GRaceEventServices::Install(&events);
        GGameStatusServices::Install(&statusServices);
        race = std::make_unique<StimulusRecordingRace>();
    }
    void TearDown() override
    {
        race.reset();
        GGameStatusServices::Install(nullptr);
        GRaceEventServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
    }
    void Advance(float seconds) { rstest::ClockNow() += uint64_t(seconds * 1e6f); }

    rstest::RecordingRaceServices services;
    gstest::RecordingRaceEventServices events;
    gstest::RecordingGameStatusServices statusServices;
    std::unique_ptr<StimulusRecordingRace> race;
};

TEST_F(RaceEventFlowFixture, FinishTwiceSendsRaceLostOnceAndSkipsFinishedRacers)
{
    rstest::TestRacerObject player(true), rival, remote;
    GRacerInfo* p = race->AddRacerFromOpponent(&player);
    GRacerInfo* r = race->AddRacerFromOpponent(&rival);
    GRacerInfo* x = race->AddRacerFromOpponent(&remote);
    p->SetOpponentKey(1);
    r->SetOpponentKey(2);
    x->SetOpponentKey(3);
    services.opponents[1] = {true, true, false, 0};
    services.opponents[2] = {false, true, true, 0};
    services.opponents[3] = {true, false, false, 0}; // a remote human: not a local opponent
    r->FinishRace(kFinishReasonCompleted);
    race->BeginRace();
    services.posted.clear();
    race->Finish(1);
    race->Finish(1);
    EXPECT_EQ(race->stimuli, std::vector<std::string>{"RaceLost"});
    EXPECT_TRUE(race->IsFinishStimulusSent());
    const auto finished = services.Of(FlowTestMsg::MNotifyRacerFinished::kType);
    ASSERT_EQ(finished.size(), 2u); // the unfinished local player, once per call
    for (const rstest::Posted& f : finished) {
        EXPECT_EQ(f.word0, p->GetHandle());
        EXPECT_EQ(int(f.word1), kFinishReasonFailed);
    }
    EXPECT_EQ(services.Of(FlowTestMsg::MStopHurryUpTimer::kType).size(), 2u);
    // The next race start re-arms the stimulus.
    race->BeginRace();
    race->Finish(0);
    EXPECT_EQ(race->stimuli.size(), 2u);
}

TEST_F(RaceEventFlowFixture, TimeUpThroughTheGameStatusPostsRaceFinishedOnce)
{
    // The game status drives the race status it made.
    GGameStatus status;
    status.SetRoaming();
    race.reset();
    status.StartRaceEvent(nullptr);
    GRaceStatus* live = GRaceStatus::Get();
    ASSERT_NE(live, nullptr);
    rstest::TestRacerObject player(true), rival;
    live->SetEventValues(FlowTimedRace(10.0f));
    live->AddRacerFromOpponent(&player);
    live->AddRacerFromOpponent(&rival);
    live->StartMasterTimer();
    Advance(11.0f);
    for (int i = 0; i < 3; ++i)
        status.Update(0.016f);
    const auto ended = services.Of(FlowTestMsg::MNotifyRaceFinished::kType);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].word0, 0u);
    EXPECT_EQ(events.observerUpdates, 3);
}

TEST_F(RaceEventFlowFixture, TimeUpAfterEveryRacerFinishedPostsNoRaceFinished)
{
    rstest::TestRacerObject player(true);
    race->SetEventValues(FlowTimedRace(10.0f));
    race->AddRacerFromOpponent(&player)->FinishRace(kFinishReasonCompleted);
    race->StartMasterTimer();
    Advance(11.0f);
    race->Update(0.016f);
    EXPECT_TRUE(services.Of(FlowTestMsg::MNotifyRaceFinished::kType).empty());
}

TEST_F(RaceEventFlowFixture, PrepareDiscardsOneSeededDraw)
{
    const uint32_t seed = 0x2468ACE1u;
    bSetRandomSeed(seed);
    race->Prepare();
    EXPECT_EQ(bGetRandomSeed(), bRandomNextSeed(seed));
    EXPECT_TRUE(race->IsPrepared());
    // The loading switch goes on then off; the vehicle cache is flushed with mode 265 at once.
    const std::vector<std::string>& calls = events.calls;
    const auto on = std::find(calls.begin(), calls.end(), "Loading on");
    ASSERT_NE(on, calls.end());
    EXPECT_EQ(*(on + 1), "Loading off");
    bool flushed = false;
    for (const rstest::Posted& p : services.posted)
        flushed |= p.type == MFlushVehicles::kType && p.word0 == 265u;
    EXPECT_TRUE(flushed);
    EXPECT_NE(std::find(services.sentNow.begin(), services.sentNow.end(), MFlushVehicles::kType), services.sentNow.end())
        << "the flush is queued, not sent at once";
    race->Cleanup();
    EXPECT_FALSE(race->IsPrepared());
}

TEST_F(RaceEventFlowFixture, PrepareOfflineOrdersTheGridByTheEventsOpponentList)
{
    FlowGridScope grid;
    ASSERT_NE(grid.manager, nullptr);
    ASSERT_NE(grid.event, nullptr);
    GOpponentManager* manager = grid.manager;
    GEvent* event = grid.event;
    // Three opponents; the event lists two of them, in reverse key order.
    GIOpponent* a = manager->CreateRemoteHuman("a", 101);
    GIOpponent* b = manager->CreateRemoteHuman("b", 102);
    GIOpponent* c = manager->CreateRemoteHuman("c", 103);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    c->SetRacerIndex(5);
    event->Participants() = {103, 101};
    race->Prepare();
    EXPECT_EQ(race->GetGridOrder(), (std::vector<uint32_t>{103, 101}));
    EXPECT_EQ(c->GetRacerIndex(), 0);
    EXPECT_EQ(a->GetRacerIndex(), 1);
    EXPECT_EQ(b->GetRacerIndex(), -1);
    // One blocking frame per spawned opponent.
    EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "ServiceBlockingFrame"), 2);
    race->Cleanup();
}

// In an online game the room seats the racers: the grid is the opponents the room gave a racer
// index, in that order, and the event's own opponent list (the computer opponents the race would
// field offline) takes no part.
TEST_F(RaceEventFlowFixture, PrepareOnlineTakesTheRoomsRacersAndNotTheEventsOpponents)
{
    FlowGridScope grid;
    ASSERT_NE(grid.manager, nullptr);
    ASSERT_NE(grid.event, nullptr);
    GOpponentManager* manager = grid.manager;
    GEvent* event = grid.event;
    GIOpponent* host = manager->CreateRemoteHuman("host", 1);
    GIOpponent* joiner = manager->CreateRemoteHuman("joiner", 2);
    GIOpponent* ai = manager->CreateRemoteHuman("ai", 103);
    ASSERT_TRUE(host != nullptr && joiner != nullptr && ai != nullptr);
    host->SetRacerIndex(1);
    joiner->SetRacerIndex(0);
    event->Participants() = {103, 1, 2};
    services.online = true;
    race->Prepare();
    EXPECT_EQ(race->GetGridOrder(), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(ai->GetRacerIndex(), -1);
    EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "ServiceBlockingFrame"), 2);
    race->Cleanup();
}

// Without an active online game, the message adapter's mode still says whether the peers seated
// the racers: any mode with the online or the disconnected flag keeps the seats the room gave (a
// racer outside the event's list stays on the grid) and queues the asset commits the peers' loads
// wait for; the offline modes clear every seat first and seat only the event's list.
TEST_F(RaceEventFlowFixture, PrepareKeepsThePeersSeatsInEveryOnlineAdapterMode)
{
    const struct {
        uint32_t mode;
        bool peersSeat;
    } cases[] = {{0, false}, {1, false}, {2, true}, {4, true}, {6, true}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FlowGridScope gridScope;
        ASSERT_NE(gridScope.manager, nullptr);
        ASSERT_NE(gridScope.event, nullptr);
        GOpponentManager* manager = gridScope.manager;
        GEvent* event = gridScope.event;
        GIOpponent* a = manager->CreateRemoteHuman("a", 101);
        GIOpponent* b = manager->CreateRemoteHuman("b", 102);
        GIOpponent* d = manager->CreateRemoteHuman("d", 103);
        ASSERT_TRUE(a != nullptr && b != nullptr && d != nullptr);
        b->SetRacerIndex(7);
        event->Participants() = {103, 101};
        events.calls.clear();
        events.adapterMode = c.mode;
        race->Prepare();
        const std::vector<uint32_t> grid =
            c.peersSeat ? std::vector<uint32_t>{103, 101, 102} : std::vector<uint32_t>{103, 101};
        EXPECT_EQ(race->GetGridOrder(), grid);
        EXPECT_EQ(b->GetRacerIndex(), c.peersSeat ? 2 : -1) << "the third grid place, or none";
        EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "QueueCommitAssets"), c.peersSeat ? 1 : 0);
        race->Cleanup();
    }
}

// In career play the preparation queues the asset commits offline too; career play is the race
// status's play mode 3, which the default services read.
TEST_F(RaceEventFlowFixture, PrepareQueuesTheAssetCommitsInCareerPlay)
{
    FlowGridScope gridScope;
    ASSERT_NE(gridScope.manager, nullptr);
    for (const bool career : {false, true}) {
        SCOPED_TRACE(career);
        events.calls.clear();
        events.adapterMode = 1;
        events.careerPlay = career;
        race->Prepare();
        EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "QueueCommitAssets"), career ? 1 : 0);
        race->Cleanup();
    }
    GRaceEventServices defaults;
    const struct {
        int playMode;
        bool career;
    } modes[] = {{IRaceStatus::kCareerPlayMode, true}, {0, false}, {1, false}, {4, false}};
    for (const auto& m : modes) {
        race->SetPlayMode(m.playMode);
        EXPECT_EQ(defaults.IsCareerPlay(), m.career) << "play mode " << m.playMode;
    }
}

TEST_F(RaceEventFlowFixture, TheLoadCompleteReportWaitsForLoadingAndPolice)
{
    rstest::TestRacerObject player(true);
    const HSIMABLE h = race->AddRacerFromOpponent(&player)->GetHandle();
    events.renderPending = {h};
    race->BeginLoadWait();
    EXPECT_TRUE(race->IsLoadCompletePending());
    EXPECT_TRUE(race->IsLoading());
    race->Update(0.016f);
    events.renderPending.clear();
    events.copsBusy = true;
    race->Update(0.016f);
    events.copsBusy = false;
    events.renderWork = true;
    race->Update(0.016f);
    EXPECT_TRUE(services.Of(FlowTestMsg::MLoadingComplete::kType).empty());
    events.renderWork = false;
    race->Update(0.016f);
    race->Update(0.016f);
    EXPECT_EQ(services.Of(FlowTestMsg::MLoadingComplete::kType).size(), 1u);
    EXPECT_FALSE(race->IsLoadCompletePending());
}

TEST_F(RaceEventFlowFixture, WithoutRacersTheUpdateStillRunsTheLoadAudioAndObserverSteps)
{
    race->BeginLoadWait();
    race->SetWaitForMusicTransition();
    events.queueBusy = true;
    race->Update(0.016f);
    EXPECT_TRUE(services.Of(FlowTestMsg::MNotifyAudioTransitionDone::kType).empty());
    events.queueBusy = false;
    race->Update(0.016f);
    race->Update(0.016f);
    EXPECT_EQ(services.Of(FlowTestMsg::MNotifyAudioTransitionDone::kType).size(), 1u);
    EXPECT_EQ(services.Of(FlowTestMsg::MLoadingComplete::kType).size(), 1u);
    EXPECT_TRUE(services.Of(FlowTestMsg::MNotifyRaceTime::kType).empty());
    EXPECT_EQ(events.observerUpdates, 3);
}

TEST_F(RaceEventFlowFixture, EndEventReturnsToRoaming)
{
    race->SetStartPosition(1.0f, 2.0f, 3.0f);
    race->EndEvent();
    EXPECT_EQ(events.eventNames, std::vector<std::string>{"Roaming"});
    EXPECT_EQ(race->GetPlayMode(), 3);
    EXPECT_EQ(race->GetEventParameters(), nullptr);
    EXPECT_EQ(race->GetStartPosition().x, 0.0f);
    const std::vector<std::string> expected = {"ResetTriggers", "RestorePlayersAfterEvent", "RefreshIconsForRoaming"};
    EXPECT_EQ(events.calls, expected);
}

TEST_F(RaceEventFlowFixture, IsRacerMatchesTheRacersObjects)
{
    rstest::TestRacerObject player(true), other;
    race->AddRacerFromOpponent(&player);
    EXPECT_TRUE(race->IsRacer(&player));
    EXPECT_FALSE(race->IsRacer(&other));
    EXPECT_FALSE(race->IsRacer(nullptr));
    race->AddRacer(0x55u); // a racer without object matches null
    EXPECT_TRUE(race->IsRacer(nullptr));
}

// The flow fixture with the event system's post office, so the race status's message handlers
// are registered and run.
class RaceStartFlasherFixture : public RaceEventFlowFixture {
protected:
    void SetUp() override
    {
        EventSys::Config config;
        config.allocator = &mAllocator;
        config.queueSize[0] = 0x8000;
        config.queueSize[1] = 1024;
        config.queueSize[2] = 1024;
        config.queueSize[3] = 1024;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        GameCore::Lua::RegisterScriptMessageTypes();
        RaceEventFlowFixture::SetUp();
    }
    void TearDown() override
    {
        RaceEventFlowFixture::TearDown();
        EventSys::Shutdown();
    }
    EventSys::EventAllocator mAllocator;
};

// The race start flashes the event's start text; the highway battle's metric text when the
// player's units are metric; no flasher without a start text.
TEST_F(RaceStartFlasherFixture, TheRaceStartFlashesTheEventsStartText)
{
    struct Case {
        const char* startText;
        bool metric;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"RACE_START_SPRINT", false, {"RACE_START_SPRINT"}},
        {"RACE_START_SPRINT", true, {"RACE_START_SPRINT"}},
        {"CAREER_EVENT_HIGHWAY_BATTLE", false, {"CAREER_EVENT_HIGHWAY_BATTLE"}},
        {"CAREER_EVENT_HIGHWAY_BATTLE", true, {"CAREER_EVENT_HIGHWAY_BATTLE_METRIC"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        events.startFlashers.clear();
        events.metricUnits = c.metric;
        GRaceEventValues values = FlowTimedRace(0.0f);
        values.startText = c.startText;
        race->SetEventValues(values);
        FlowTestMsg::MNotifyRaceStarted started;
        Pellian::PortMessage::SendNow(&started.header, GameCore::Lua::PostOffice::kGameplayPort);
        EXPECT_EQ(events.startFlashers, c.shown) << c.startText << (c.metric ? " metric" : "");
    }
}

} // namespace
