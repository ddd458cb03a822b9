// The game-mode hubs: the hub list, the current hub, event lists, starting events, free roam and
// the race set-up record.
#include "game/engine/services/LoadingMonitor.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/hubs/GHubModes.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/gameplay/HubTestSupport.h"

#include <gtest/gtest.h>

using namespace hubtest;
namespace HubMsg = GameCore::Lua::Messages;

namespace {

// The numbers follow neither the mode values nor the order in which SetUp adds the hubs, so the
// order of GHub::Hubs() in these tests comes from the AddHub calls. The service log prints keys in
// decimal: the career key 0x1000 appears there as 4096.
constexpr uint32_t kHubModesCareerKey = 0x1000;
constexpr uint32_t kHubModesStartKey = 0x1005;
constexpr uint32_t kHubModesSkipKey = 0x1001;
constexpr uint32_t kHubModesQuickKey = 0x1003;
constexpr uint32_t kHubModesOnlineKey = 0x1002;
constexpr uint32_t kHubModesSplitKey = 0x1004;
constexpr uint32_t kHubModesDemoKey = 0x1006;
constexpr uint32_t kHubModesUnknownKey = 0x1009;
// UCrc32::Constant hashes the name at compile time. The results are compared with the port
// recorded for a posted message, so the spelling and case of the name matter.
constexpr uint32_t kHubModesFrontend = UCrc32::Constant("Frontend");
constexpr uint32_t kHubModesGameplay = UCrc32::Constant("Gameplay");
constexpr uint32_t kHubModesVehicleCache = UCrc32::Constant("VehicleCache");

// Gives each test a fresh hub list built from eight collections, one of them with a mode that has
// no hub class. Tests that need other services install their own object and put the fixture's back
// before they end.
class HubModes : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        // The third argument is the value the career hub passes on when it starts its activity; it
        // turns up again in startOverrides. The other hubs are added without one.
        services.AddHub(kHubModesCareerKey, kGameModeCareer, 0x7001);
        // Mode 9 has no hub class. Adding it second puts the null entry in the middle of the list,
        // so whatever searches the hubs has to step over a null.
        services.AddHub(kHubModesUnknownKey, 9);
        services.AddHub(kHubModesSkipKey, kGameModeSkipFE);
        services.AddHub(kHubModesOnlineKey, kGameModeOnline);
        services.AddHub(kHubModesQuickKey, kGameModeQuickRace);
        services.AddHub(kHubModesSplitKey, kGameModeSplitScreen);
        services.AddHub(kHubModesStartKey, kGameModeCareerStart);
        services.AddHub(kHubModesDemoKey, kGameModeDemo);
        // Has to follow the AddHub calls, because the list gets one entry for each collection
        // known at this point.
        CreateHubs();
    }
};

TEST_F(HubModes, CreatesOneHubPerCollectionWithNullForUnknownModes)
{
    // An ASSERT, since the indexing below would read past the end of a shorter list.
    ASSERT_EQ(GHub::Hubs().size(), 8u);
    EXPECT_NE(dynamic_cast<GCareerHub*>(GHub::Hubs()[0]), nullptr);
    // The unknown mode keeps its place as a null, so index i of the list still belongs to the i-th
    // collection added.
    EXPECT_EQ(GHub::Hubs()[1], nullptr);
    EXPECT_NE(dynamic_cast<GSkipFEHub*>(GHub::Hubs()[2]), nullptr);
    EXPECT_NE(dynamic_cast<GOnlineHub*>(GHub::Hubs()[3]), nullptr);
    EXPECT_NE(dynamic_cast<GQuickRaceHub*>(GHub::Hubs()[4]), nullptr);
    EXPECT_NE(dynamic_cast<GSplitScreenHub*>(GHub::Hubs()[5]), nullptr);
    EXPECT_NE(dynamic_cast<GCareerStartHub*>(GHub::Hubs()[6]), nullptr);
    EXPECT_NE(dynamic_cast<GDemoHub*>(GHub::Hubs()[7]), nullptr);
    EXPECT_EQ(GHub::Current(), nullptr);
    // A mode no hub has, and a collection no hub is bound to, change nothing.
    GHub::SwitchToGameMode(9);
    // 0x4444 is not among the keys added in SetUp. Mode 9 is the other case: its collection
    // exists, but the entry in the list is null.
    GHub::SetCurrentByCollection(0x4444);
    EXPECT_EQ(GHub::Current(), nullptr);
}

TEST_F(HubModes, HubsSetTheMessageAdapterMode)
{
    GHub::SwitchToGameMode(kGameModeCareer);
    GHub::SwitchToGameMode(kGameModeOnline);
    GHub::SwitchToGameMode(kGameModeQuickRace);
    // One entry per switch: the career and quick race both set mode 1, the online hub sets 2.
    EXPECT_EQ(services.adapterModes, (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(GHub::GetCurrentGameMode(), kGameModeQuickRace);
}

TEST_F(HubModes, SwitchingToTheCurrentModeRestartsItsActivityDuringGameplay)
{
    // Makes the services report that gameplay is running; the activity then has to start as part
    // of the switch itself.
    services.started = true;
    services.AddActivity(kHubModesCareerKey);
    GHub::SwitchToGameMode(kGameModeCareer);
    EXPECT_EQ(services.startOverrides, (std::vector<uint32_t>{0x7001}));
    // Drops what the first switch logged, so that the comparison below sees the restart alone.
    services.log.clear();
    GHub::SwitchToGameMode(kGameModeCareer);
    // The old run is released before the new one starts. 4096 is the career key 0x1000.
    EXPECT_EQ(services.log, (std::vector<std::string>{"Release 4096", "Start 4096"}));
    // The second switch leads to the same mode and still sets the adapter mode again, hence two
    // entries.
    EXPECT_EQ(services.adapterModes.size(), 2u);
}

TEST_F(HubModes, GameplayStartPicksTheCareerStartOrSkipFrontEndHub)
{
    services.started = true;
    services.AddActivity(kHubModesStartKey);
    services.AddActivity(kHubModesSkipKey);
    // With no current hub the flag decides: false takes the career start hub, true the
    // skip-front-end hub.
    GHub::BeginGameplay(false);
    ASSERT_NE(GHub::Current(), nullptr);
    EXPECT_EQ(GHub::GetCurrentGameMode(), kGameModeCareerStart);
    EXPECT_EQ(services.running.count(kHubModesStartKey), 1u);
    GHub::Current()->SetReady(true);
    // EndGameplay clears the current hub, so the pointer is kept to look at the hub afterwards.
    // The hub object itself stays alive in the list; it just loses its ready flag and its running
    // activity.
    GHub* start = GHub::Current();
    GHub::EndGameplay();
    EXPECT_EQ(GHub::Current(), nullptr);
    EXPECT_FALSE(start->IsReady());
    EXPECT_EQ(services.running.count(kHubModesStartKey), 0u);

    GHub::BeginGameplay(true);
    EXPECT_EQ(GHub::GetCurrentGameMode(), kGameModeSkipFE);
    EXPECT_EQ(services.running.count(kHubModesSkipKey), 1u);
    // With a current hub, gameplay start restarts that hub rather than choosing another.
    GHub::EndGameplay();
    GHub::SetCurrentByCollection(kHubModesCareerKey);
    EXPECT_EQ(GHub::GetCurrentGameMode(), kGameModeCareer);
    GHub::BeginGameplay(true);
    EXPECT_EQ(GHub::GetCurrentGameMode(), kGameModeCareer);
}

TEST_F(HubModes, BaseRaceSetupFollowsTheRaceType)
{
    struct Case {
        int raceType;
        int opponents;
        const char* profile;
    };
    // Types 0 and 1 get seven opponents. Types 4 and 5 are duels with one opponent and an AI
    // profile of their own. The rest, including the out-of-range values 6 and -1, end with no
    // opponents and the default profile.
    const Case cases[] = {{0, 7, "default"}, {1, 7, "default"}, {2, 0, "default"},      {3, 0, "default"},
                          {4, 1, "outrun"},  {5, 1, "highwaybattle"}, {6, 0, "default"}, {-1, 0, "default"}};
    GSplitScreenHub hub(kHubModesSplitKey);
    // The address is a mere key into services.setups. There is no object behind it, so nothing on
    // this path may dereference it.
    auto* parameters = reinterpret_cast<IEventParameters*>(0x10);
    for (const Case& c : cases) {
        GHubEventSetup setup;
        setup.raceType = c.raceType;
        setup.trafficLevel = 40;
        // Three laps are set but looping is not, so the result below has to be 1 and not 3.
        setup.numLaps = 3;
        services.setups[parameters] = setup;
        GRaceSettings settings;
        // Starts as false so that the check below proves FillRaceSetup switched it on.
        settings.enabled = false;
        hub.FillRaceSetup(parameters, &settings);
        EXPECT_TRUE(settings.enabled) << c.raceType;
        EXPECT_EQ(settings.opponentCount, c.opponents) << c.raceType;
        EXPECT_EQ(settings.aiTuningKey, UCrc32::HashString(c.profile)) << c.raceType;
        EXPECT_EQ(settings.trafficLevel, 40);
        EXPECT_EQ(settings.laps, 1) << "a race that does not loop has one lap";
        EXPECT_FALSE(settings.career);
        EXPECT_FALSE(settings.adaptiveBonus) << "only a career race adapts the difficulty";
    }
}

TEST_F(HubModes, RaceSetupDifficultyBandsAndLaps)
{
    // The pairs sit on both sides of each border: 0 to 33 is band 0, 34 to 66 is band 1 and 67 to
    // 100 is band 2.
    const std::pair<int, int> bands[] = {{0, 0}, {33, 0}, {34, 1}, {66, 1}, {67, 2}, {100, 2}};
    GSplitScreenHub hub(kHubModesSplitKey);
    auto* parameters = reinterpret_cast<IEventParameters*>(0x20);
    for (auto [level, band] : bands) {
        GHubEventSetup setup;
        setup.raceType = 0;
        setup.difficultyLevel = level;
        // With looping set the lap count is taken over as it is, so 4 stays 4.
        setup.looping = true;
        setup.numLaps = 4;
        setup.skillFractions[10] = 0.75f;
        services.setups[parameters] = setup;
        GRaceSettings settings;
        hub.FillRaceSetup(parameters, &settings);
        EXPECT_EQ(settings.difficultyLevel, band) << level;
        EXPECT_EQ(settings.laps, 4);
        EXPECT_FLOAT_EQ(settings.skillFractions[10], 0.75f);
    }
}

TEST_F(HubModes, CareerRaceSetupAddsTheCatchUpAndMarksTheRecord)
{
    // Replaces the catch-up curve with a plain factor, so the expected result can be worked out by
    // hand.
    class CatchUpServices : public HubRecordingServices {
    public:
        float CareerCatchUp(float adaptiveValue) override { return adaptiveValue * 0.1f; }
    } catchUp;
    // The adaptive value the career hub reads. The catch-up is then 2.0 * 0.1 = 0.2, which is
    // expected in skillFractions[0], while slot 3 stays at 0.
    catchUp.dataReals[{6000, 0}] = 2.0f;
    GHubServices::Install(&catchUp);
    GCareerHub hub(kHubModesCareerKey);
    GRaceSettings settings;
    // The career hub must cope with null event parameters and still fill in its own marks and the
    // catch-up.
    hub.FillRaceSetup(nullptr, &settings);
    EXPECT_TRUE(settings.career);
    EXPECT_TRUE(settings.adaptiveBonus);
    EXPECT_FLOAT_EQ(settings.skillFractions[0], 0.2f);
    EXPECT_FLOAT_EQ(settings.skillFractions[3], 0.0f);
    // The installed pointer is global and catchUp dies with this test, so the fixture's services
    // have to be back before the scope ends.
    GHubServices::Install(&services);
}

TEST_F(HubModes, CareerListIsTheGatewayEventAloneWhileItIsOpen)
{
    const uint32_t gateway = UCrc32::HashString("E315");
    // The code uses both the run-time and the compile-time hash for event names; a key made by one
    // must match a key made by the other.
    EXPECT_EQ(gateway, UCrc32::Constant("E315"));
    services.available = {0x51, gateway, 0x52};
    GHub* career = HubOfMode(kGameModeCareer);
    ASSERT_NE(career, nullptr);

    // Unlocked and not completed counts as open. The list then holds the gateway alone, although
    // 0x51 and 0x52 are available too.
    services.unlocked = {gateway};
    career->BuildEventList();
    EXPECT_EQ(career->Events(), (std::vector<uint32_t>{gateway}));

    services.completed = {gateway};
    services.available = {0x51, 0x52};
    career->BuildEventList();
    EXPECT_EQ(career->Events(), (std::vector<uint32_t>{0x51, 0x52}));

    // Neither completed nor unlocked: the gateway does not take over the list and the available
    // events are listed as usual.
    services.completed.clear();
    services.unlocked.clear();
    career->BuildEventList();
    EXPECT_EQ(career->Events(), (std::vector<uint32_t>{0x51, 0x52})) << "a locked gateway is not the list";
}

TEST_F(HubModes, StartEventNeedsReadyAndUnpaused)
{
    GHub* career = HubOfMode(kGameModeCareer);
    EXPECT_FALSE(career->StartEvent(2));
    career->SetReady(true);
    services.paused = true;
    EXPECT_FALSE(career->StartEvent(2));
    EXPECT_TRUE(services.posts.empty());
    services.paused = false;
    // StartEvent does not start the event itself. It posts a message to the front end port with
    // the event index, here 2, as its first word.
    EXPECT_TRUE(career->StartEvent(2));
    ASSERT_EQ(services.posts.size(), 1u);
    EXPECT_EQ(services.posts[0].type, HubMsg::MHubEventStart::kType);
    EXPECT_EQ(services.posts[0].port, kHubModesFrontend);
    EXPECT_EQ(services.posts[0].Word(0), 2u);
    // The quick-race hub sends always.
    GHub* quick = HubOfMode(kGameModeQuickRace);
    services.paused = true;
    // This hub was never made ready and the game is paused, the two conditions that made the
    // career hub refuse.
    EXPECT_TRUE(quick->StartEvent(5));
    EXPECT_EQ(services.posts.size(), 2u);
}

TEST_F(HubModes, PreparedEventStartsOnTheFirstTickAfterTheGameStatus)
{
    GHub* career = HubOfMode(kGameModeCareer);
    // The first two values are the career key and the event key. The third chooses the
    // preparation: 0 prepares the root activity and gives kind 1, while 1, used further down,
    // prepares the event's own activity and gives kind 2.
    services.events[0x300] = GHubEventInfo{0xCA11, 0x300, 0, 0, 0, nullptr};
    services.rootActivity = 0x301;
    services.AddActivity(0x301);
    GRuntimeInstance* activity = career->PrepareEvent(0x300);
    ASSERT_NE(activity, nullptr);
    // The prepared activity is the root 0x301, not the event key 0x300.
    EXPECT_EQ(activity->GetKey(), 0x301u);
    EXPECT_EQ(career->GetEventKind(), 1);
    EXPECT_EQ(career->GetEventCareerKey(), 0xCA11u);
    EXPECT_EQ(career->GetPreparedActivity(), 0x301u);

    // Tells the services the career key at once but leaves the activity alone; EventStarted()
    // stays true until a tick has started the activity.
    career->StartCurrentEvent();
    EXPECT_EQ(services.startedEvents, (std::vector<uint32_t>{0xCA11}));
    EXPECT_TRUE(career->EventStarted());
    // While the game status is busy a tick must change nothing, or the activity would start too
    // early. The pending start is kept for a later tick.
    services.busy = true;
    career->Tick();
    EXPECT_TRUE(career->EventStarted());
    EXPECT_EQ(services.running.count(0x301), 0u);
    services.busy = false;
    // The first tick that finds the game status free starts the activity, clears the pending flag
    // and posts the start message once.
    career->Tick();
    EXPECT_FALSE(career->EventStarted());
    EXPECT_EQ(services.running.count(0x301), 1u);
    ASSERT_EQ(services.PostsOfType(HubMsg::MHubEventStarted::kType).size(), 1u);
    EXPECT_EQ(services.PostsOfType(HubMsg::MHubEventStarted::kType)[0].port, kHubModesGameplay);

    // An event with its own preparation, started the same way, announces an open-world activity.
    services.events[0x400] = GHubEventInfo{0xCA12, 0x400, 1, 0, 0, nullptr};
    services.AddActivity(0x400);
    career->PrepareEvent(0x400);
    EXPECT_EQ(career->GetEventKind(), 2);
    career->StartCurrentEvent();
    career->Tick();
    EXPECT_EQ(services.PostsOfType(HubMsg::MOpenWorldActivityStarted::kType).size(), 1u);
}

TEST_F(HubModes, UnknownEventKeyPreparesNothing)
{
    GHub* career = HubOfMode(kGameModeCareer);
    EXPECT_EQ(career->PrepareEvent(0x999), nullptr);
    EXPECT_EQ(career->GetPreparedActivity(), 0u);
    // Without a prepared event this does nothing: no career key reaches the services and no start
    // is left pending for the next tick.
    career->StartCurrentEvent();
    EXPECT_TRUE(services.startedEvents.empty());
    EXPECT_FALSE(career->EventStarted());
}

TEST_F(HubModes, EventIndexOutsideTheListIsSkipped)
{
    GHub* career = HubOfMode(kGameModeCareer);
    services.events[0x300] = GHubEventInfo{0xCA11, 0x300, 0, 0, 0, nullptr};
    services.AddActivity(0x300);
    career->AddEvent(0xCA11);
    // The list holds career keys, and GetEventKeyAt looks the event key up from them: 0xCA11 leads
    // to 0x300.
    EXPECT_EQ(career->GetEventKeyAt(0), 0x300u);
    // One below the list, the first index past its single entry, and one far outside.
    for (int index : {-1, 1, 1000}) {
        EXPECT_EQ(career->GetEventAt(index), 0u);
        EXPECT_EQ(career->GetEventKeyAt(index), 0u);
        career->SelectEventByIndex(index);
        EXPECT_EQ(career->GetEventCareerKey(), 0u);
        // Here -1 arrives as 0xFFFFFFFF, so the range check has to hold for large unsigned values
        // as well.
        career->StartEventFromIndex(uint32_t(index));
        EXPECT_EQ(career->GetPreparedActivity(), 0u);
    }
    career->SelectEventByIndex(0);
    EXPECT_EQ(career->GetEventCareerKey(), 0xCA11u);
    career->StartEventFromIndex(0);
    // No root activity is set in this test, so the event's own key 0x300 is prepared, unlike the
    // 0x301 of the test with a root.
    EXPECT_EQ(career->GetPreparedActivity(), 0x300u);
}

TEST_F(HubModes, CareerStartHubStartsItsFirstEventOrHandsOverToTheCareer)
{
    GHub* start = HubOfMode(kGameModeCareerStart);
    GHub::SetCurrent(start);
    start->OnEnterHubSelect();
    // E002 is not completed yet, so the hub asks for the start of event index 0 and requests no
    // change of mode.
    auto starts = services.PostsOfType(HubMsg::MHubEventStart::kType);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].Word(0), 0u);
    EXPECT_TRUE(services.modeChanges.empty());

    // Once E002 is completed the same call requests the career mode instead and raises the hub
    // loading flag. The services merely record the request, so the test makes the switch itself
    // below.
    services.completed = {UCrc32::HashString("E002")};
    start->OnEnterHubSelect();
    EXPECT_EQ(services.modeChanges, (std::vector<int32_t>{kGameModeCareer}));
    EXPECT_TRUE(GHub::IsHubLoading());
    EXPECT_EQ(services.autoSaves, 0);

    // The career hub shows the hub loading screen until it enters free roam.
    GHub::SwitchToGameMode(kGameModeCareer);
    GHub* career = GHub::Current();
    EXPECT_EQ(career->GetLoadingScreenType(), GHub::kHubLoadingScreen);
    EXPECT_EQ(start->GetLoadingScreenType(), 0u);
    // Entering free roam lowers the loading flag that the career start hub raised, which takes the
    // loading screen away.
    career->OnEnterHubSelect();
    EXPECT_FALSE(GHub::IsHubLoading());
    EXPECT_EQ(career->GetLoadingScreenType(), 0u);
    EXPECT_EQ(services.autoSaves, 1) << "entering free roam in the career posts an auto-save";
}

TEST_F(HubModes, CareerStartHubWaitsWhileTheOnlineStatusIsBusy)
{
    GHub* start = HubOfMode(kGameModeCareerStart);
    services.onlineStatus = true;
    services.onlineValue = 3;
    // Raised by hand to show that the hub lowers it even when it holds back its first event.
    GHub::SetHubLoading(true);
    start->OnEnterHubSelect();
    EXPECT_FALSE(GHub::IsHubLoading());
    EXPECT_TRUE(services.PostsOfType(HubMsg::MHubEventStart::kType).empty());
}

TEST_F(HubModes, SkipFrontEndAnnouncesFreeRoamWithAnEmptyList)
{
    auto* skip = dynamic_cast<GSkipFEHub*>(HubOfMode(kGameModeSkipFE));
    skip->OnEnterHubSelect();
    auto roams = services.PostsOfType(HubMsg::MEnterFreeRoam::kType);
    // The same message goes to two ports, and the order is checked too: the free roam announcement
    // first, the vehicle cache second.
    ASSERT_EQ(roams.size(), 2u);
    EXPECT_EQ(roams[0].port, UCrc32::Constant("EnteredFreeRoam"));
    EXPECT_EQ(roams[1].port, kHubModesVehicleCache);
    EXPECT_TRUE(skip->Started());
    EXPECT_TRUE(skip->InFreeRoam());
}

TEST_F(HubModes, SplitScreenFreeRoamPostsNoAutoSave)
{
    GHub* split = HubOfMode(kGameModeSplitScreen);
    GHub::SetCurrent(split);
    // Together with inEvent this stands for an event that is still running when the hub is
    // entered. The hub has to end it, clear its parameters and reset the systems, in that order.
    services.raceStatus = true;
    services.inEvent = true;
    split->OnEnterHubSelect();
    EXPECT_EQ(services.autoSaves, 0);
    EXPECT_TRUE(split->IsReady());
    EXPECT_FALSE(split->InFreeRoam());
    EXPECT_EQ(services.log, (std::vector<std::string>{"EndEvent", "ClearEventParameters", "ResetSystems"}));
    EXPECT_EQ(services.PostsOfType(HubMsg::MEnterFreeRoam::kType).size(), 1u) << "an ended event frees the cars";
    split->OnExitHubSelect(true);
    EXPECT_FALSE(split->IsReady());
}

TEST_F(HubModes, WorldMapOpensOnlyWhenReadyIdleAndNoEventRuns)
{
    GHub* career = HubOfMode(kGameModeCareer);
    EXPECT_FALSE(career->CanOpenWorldMap());
    career->SetReady(true);
    EXPECT_TRUE(career->CanOpenWorldMap());
    services.memcardBusy = true;
    EXPECT_FALSE(career->CanOpenWorldMap());
    services.memcardBusy = false;
    services.inEvent = true;
    EXPECT_FALSE(career->CanOpenWorldMap());
    // inEvent is still true here. It counts only while there is a game status, so the map can open
    // again.
    services.gameStatus = false;
    EXPECT_TRUE(career->CanOpenWorldMap());
}

TEST_F(HubModes, UpdateCarsPlacesEveryPlayersCarAndSkipsWhileAnEventIsPending)
{
    GHub* career = HubOfMode(kGameModeCareer);
    services.players = 2;
    services.dataInts[{6003, 0}] = 11;
    services.dataInts[{6003, 1}] = 12;
    // Heat is looked up by car number, not by player index: the entry belongs to car 11, the car
    // of player 0.
    services.dataReals[{7014, 11}] = 0.5f;
    services.eventPending = true;
    career->UpdateCars();
    EXPECT_TRUE(services.created.empty());
    EXPECT_TRUE(services.posts.empty());
    services.eventPending = false;
    career->UpdateCars();
    ASSERT_EQ(services.created.size(), 2u);
    EXPECT_EQ(services.created[0].car, 11);
    EXPECT_EQ(services.created[1].car, 12);
    // Two cars are made but one heat is handed over, the 0.5 stored for car 11.
    ASSERT_EQ(services.heats.size(), 1u);
    EXPECT_FLOAT_EQ(services.heats[0].second, 0.5f);
    auto changes = services.PostsOfType(HubMsg::MHubCarChanged::kType);
    ASSERT_EQ(changes.size(), 2u);
    // The message carries the car in word 0 and the player index in word 1.
    EXPECT_EQ(changes[1].Word(0), 12u);
    EXPECT_EQ(changes[1].Word(1), 1u);
    // Again with the same cars: nothing new is made, the front end is told again.
    career->UpdateCars();
    EXPECT_EQ(services.created.size(), 2u);
    EXPECT_EQ(services.PostsOfType(HubMsg::MHubCarChanged::kType).size(), 4u);
}

TEST_F(HubModes, PlayerIndexOfThirtyOrMoreIsRefused)
{
    GHub* career = HubOfMode(kGameModeCareer);
    // Valid player indexes run from 0 to 29, so 30 is the first one refused. A refused call
    // neither makes a car nor writes to the data layer.
    career->SetupPlayerCar(5, 30);
    career->SetupPlayerCar(5, -1);
    EXPECT_TRUE(services.created.empty());
    EXPECT_TRUE(services.dataInts.empty());
    // More registered players than slots: only the 30 slots are placed.
    services.players = 40;
    career->UpdateCars();
    EXPECT_EQ(services.created.size(), 30u);
    // -1 reads the player's car from the data layer and writes it back.
    services.dataInts[{6003, 3}] = 77;
    career->SetupPlayerCar(-1, 3);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(services.dataInts[(std::pair<uint32_t, int>{6003, 3})], 77);
}

TEST_F(HubModes, OnlineRoomTypeBuildsTheListOnce)
{
    auto* online = dynamic_cast<GOnlineHub*>(HubOfMode(kGameModeOnline));
    // The fourth value is matched against the room type and the fifth is a set of flags, of which
    // 0x10 must be present. For room type 1 that keeps 0xA1 and 0xA4 (0x11 contains 0x10), drops
    // 0xA2 for its flags and 0xA3 for its type.
    services.events[1] = GHubEventInfo{0xA1, 1, 0, 1, 0x10, nullptr};
    services.events[2] = GHubEventInfo{0xA2, 2, 0, 1, 0x00, nullptr};
    services.events[3] = GHubEventInfo{0xA3, 3, 0, 3, 0x10, nullptr};
    services.events[4] = GHubEventInfo{0xA4, 4, 0, 1, 0x11, nullptr};
    EXPECT_EQ(online->GetRoomType(), -1);
    online->SetRoomType(1);
    EXPECT_EQ(online->Events(), (std::vector<uint32_t>{0xA1, 0xA4}));
    // A marker that a rebuild would wipe out. The list still having three entries afterwards shows
    // that it was left as it was.
    online->AddEvent(0xFF);
    online->SetRoomType(1);
    EXPECT_EQ(online->Events().size(), 3u) << "the same room type does not rebuild";
    online->DoSetup(1, 0, 0);
    EXPECT_EQ(online->Candidates(), (std::vector<int>{3}));
    EXPECT_EQ(online->GetSessionKind(), 4);
    // Picks a room type from the candidates and sets it, which rebuilds the list. With 3 as the
    // sole candidate the outcome is fixed: the list holds 0xA3 alone, so the index is 0.
    const int index = online->PickEventIndex();
    EXPECT_EQ(online->GetRoomType(), 3);
    EXPECT_EQ(index, 0);
    online->DoSetup(2, 0, 0);
    EXPECT_EQ(online->Candidates(), (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(online->GetSessionKind(), 2);
    online->DoEventOver();
    EXPECT_EQ(online->GetRoomType(), -1);
    EXPECT_TRUE(online->Events().empty());
    EXPECT_TRUE(online->Candidates().empty());
    online->EnterFreeRoam();
    auto flush = services.PostsOfType(UCrc32::Constant("MFlushVehicles"));
    ASSERT_EQ(flush.size(), 1u);
    EXPECT_TRUE(flush[0].immediate);
    EXPECT_EQ(flush[0].Word(0), 73u);
    EXPECT_EQ(services.flows, (std::vector<uint32_t>{19}));
}

TEST_F(HubModes, OnlineSetupAsksTheRoomAndItsPeers)
{
    auto* online = dynamic_cast<GOnlineHub*>(HubOfMode(kGameModeOnline));
    services.room = true;
    services.roomCount = 4;
    online->DoSetup(0, 9, 77);
    EXPECT_EQ(online->Candidates(), (std::vector<int>{1, 0}));
    online->RequestSetupData();
    EXPECT_TRUE(services.PostsOfType(HubMsg::MHubLoadRoom::kType).empty());
    services.adapterBits = 4; // disconnected: the room loads at once
    online->RequestSetupData();
    EXPECT_EQ(services.PostsOfType(HubMsg::MHubLoadRoom::kType).size(), 1u);
    online->DoEventOver();
    services.dataInts[{7003, 0}] = 44; // 7003 for the player index: not the car asked for
    // The right answer for car 12. The 44 above is a decoy under player index 0; "LocalCar 55" in
    // the log proves that the lookup went by car.
    services.dataIntsFor[{7003, 12}] = 55;
    online->SetupPlayerCar(12, 0);
    // Index 30 is out of range here too, so no second LocalCar entry may appear in the log.
    online->SetupPlayerCar(12, 30);
    EXPECT_EQ(services.online, (std::vector<std::string>{"SetupOpponent 77", "RoomUpdateSettings",
                                                          "ReadyForGameRoomInit 3", "RoomResetRaceChoice", "LocalCar 55"}));
    EXPECT_TRUE(services.created.empty()) << "the online hub places no car itself";
}

TEST_F(HubModes, OnlineSessionEndPutsTheCarBackWhereGameplayBegan)
{
    auto* online = dynamic_cast<GOnlineHub*>(HubOfMode(kGameModeOnline));
    bool created = false;
    GHubSimHelper::Get()->PlaceCar(0, 4, 0, &created);
    const uint32_t car = GHubSimHelper::Get()->GetVehicle(0);
    services.poses[car] = {bVector3{12.0f, 0.0f, 3.0f}, bVector3{1.0f, 0.0f, 0.0f}};
    // Remembers the pose the car has now, at x = 12. The car is then moved to x = -40, so the
    // checks can tell the remembered pose from the current one.
    online->EnterGameplay();
    EXPECT_EQ(services.cancelAutoSaves, 1);
    services.poses[car] = {bVector3{-40.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f}};

    // With the showroom up: the car is put on the ground there and the scene follows.
    services.showroom = true;
    online->Deactivate();
    // 12 and 1 are the x values of the remembered position and direction; the car's current pose
    // would have given -40 and 0.
    EXPECT_EQ(services.online, (std::vector<std::string>{"Phase 7", "PlaceOnGround " + std::to_string(car) + " 12 1",
                                                          "ShowroomAt 12", "ResetScenery", "ReleaseOpponents"}));
    // Without it: the front-end car is placed and the player warped back with speed 0.
    services.online.clear();
    services.showroom = false;
    services.dataInts[{6003, 0}] = 4;
    // The second call still finds the remembered pose, so the first Deactivate did not use it up.
    online->Deactivate();
    ASSERT_FALSE(services.warps.empty());
    EXPECT_FLOAT_EQ(services.warps.back().position.x, 12.0f);
    EXPECT_FLOAT_EQ(services.warps.back().speed, 0.0f);
    EXPECT_EQ(services.PostsOfType(HubMsg::MHubCarChanged::kType).size(), 1u);
    EXPECT_EQ(services.online, (std::vector<std::string>{"Phase 7", "ResetScenery", "ReleaseOpponents"}));
}

TEST_F(HubModes, EventSettingsComeFromTheListedEvent)
{
    auto* online = dynamic_cast<GOnlineHub*>(HubOfMode(kGameModeOnline));
    auto* parameters = reinterpret_cast<IEventParameters*>(0x50);
    services.events[7] = GHubEventInfo{0xB7, 7, 0, 3, 0x10, parameters};
    GHubEventSetup setup;
    setup.numLaps = 4;
    setup.timeLimit = 185.0f;
    setup.roundCount = 2;
    setup.parameterValue = 3;
    setup.parameterFlag = true;
    services.setups[parameters] = setup;
    // Fills the list with the one event of type 3; eventIndex 0 below refers to this list.
    online->SetRoomType(3);
    OLMSG_EventSettings settings;
    settings.eventIndex = 0;
    ASSERT_TRUE(online->FillEventSettings(&settings));
    EXPECT_EQ(settings.raceType, 3);
    // One field serves laps or minutes. This event yields minutes, 185 / 60 = 3.08 cut to 3,
    // although numLaps is 4.
    EXPECT_EQ(settings.lapsOrMinutes, 3) << "185 s truncated to minutes";
    EXPECT_EQ(settings.roundCount, 2);
    EXPECT_EQ(settings.parameterValue, 3);
    EXPECT_TRUE(settings.parameterFlag);
    EXPECT_EQ(settings.sessionSetting, 2);
    OLMSG_EventSettings outside;
    outside.eventIndex = 1;
    outside.raceType = 99;
    EXPECT_FALSE(online->FillEventSettings(&outside));
    EXPECT_EQ(outside.raceType, 99) << "nothing filled";
}

TEST_F(HubModes, DemoSpecialEventsJoinAfterEveryDemoEventIsWon)
{
    const uint32_t settings = UCrc32::HashString("demos/nakora_demo_settings_2");
    services.arrays[{settings, GDemoHub::kDemoEventsKey}] = {0xD1, 0xD2};
    services.arrays[{settings, GDemoHub::kSpecialEventsKey}] = {0xE1};
    // Makes the demo hub current. Argument 1 selects the settings whose name ends in _2, the
    // record filled above.
    GDemoHub::StartDemo(1);
    auto* demo = dynamic_cast<GDemoHub*>(GHub::Current());
    ASSERT_NE(demo, nullptr);
    demo->EnterGameplay();
    EXPECT_EQ(demo->Events(), (std::vector<uint32_t>{0xD1, 0xD2}));
    demo->MarkEventWon(0xD1);
    EXPECT_TRUE(GHub::IsDemoEventWon(0xD1));
    EXPECT_FALSE(GHub::IsDemoEventWon(0xD2));
    // One of two events is won, so a rebuild must still leave the special event out.
    demo->BuildEventList();
    EXPECT_EQ(demo->Events().size(), 2u);
    demo->MarkEventWon(0xD2);
    demo->BuildEventList();
    EXPECT_EQ(demo->Events(), (std::vector<uint32_t>{0xD1, 0xD2, 0xE1}));
    demo->Deactivate();
    EXPECT_TRUE(demo->DemoEvents().empty());
    EXPECT_EQ(GDemoHub::GetDemoSettings(), 0u);
}

TEST_F(HubModes, DemoRaceSetupUsesTheEventsOpponents)
{
    GDemoHub demo(kHubModesDemoKey);
    auto* parameters = reinterpret_cast<IEventParameters*>(0x30);
    GHubEventSetup setup;
    setup.raceType = 0;
    // Race type 0 gives seven opponents in the base set-up; the demo hub takes the event's own
    // number instead.
    setup.opponents = 3;
    // The base set-up would turn 90 into band 2, while the demo hub is expected to give 1.
    setup.difficultyLevel = 90;
    services.setups[parameters] = setup;
    GRaceSettings settings;
    // Set to a value other than 0 to show that the set-up clears the field.
    settings.spare = 9;
    demo.FillRaceSetup(parameters, &settings);
    EXPECT_EQ(settings.opponentCount, 3);
    EXPECT_EQ(settings.difficultyLevel, 1);
    EXPECT_EQ(settings.spare, 0);
}

TEST_F(HubModes, QuickRaceKeepsOneOpponentForOutRunAndUsesItsOptions)
{
    GQuickRaceHub quick(kHubModesQuickKey);
    services.quickOptions.opponents = 5;
    services.quickOptions.laps = 6;
    services.quickOptions.difficultyBand = 2;
    auto* parameters = reinterpret_cast<IEventParameters*>(0x40);
    // Type 0 takes the five opponents from the options, while the duel types 4 and 5 stay at one.
    // Laps and difficulty come from the options for all three, without looping being set.
    const std::pair<int, int> cases[] = {{0, 5}, {4, 1}, {5, 1}};
    for (auto [type, opponents] : cases) {
        GHubEventSetup setup;
        setup.raceType = type;
        services.setups[parameters] = setup;
        GRaceSettings settings;
        quick.FillRaceSetup(parameters, &settings);
        EXPECT_EQ(settings.opponentCount, opponents) << type;
        EXPECT_EQ(settings.laps, 6);
        EXPECT_EQ(settings.difficultyLevel, 2);
    }
}

TEST_F(HubModes, QuickRaceFreeRoamOpensTheWorldMap)
{
    GHub* quick = HubOfMode(kGameModeQuickRace);
    services.quickRaces = {0x61, 0x62};
    services.onlineStatus = true;
    quick->OnEnterHubSelect();
    EXPECT_EQ(quick->Events(), (std::vector<uint32_t>{0x61, 0x62}));
    EXPECT_EQ(services.log, (std::vector<std::string>{"OpenWorldMap 4"}));
    EXPECT_FALSE(quick->AcceptsPresentations());
}

TEST_F(HubModes, HubsAreLoadingRequestsOfTheHubScreen)
{
    GHub* career = HubOfMode(kGameModeCareer);
    bool listed = false;
    for (uint32_t i = 0; i < LoadingMonitor::RequestCount(); ++i)
        listed = listed || LoadingMonitor::RequestAt(i) == static_cast<LoadingMonitor::IRequest*>(career);
    // The base class pointer can differ from the GHub pointer, which is why the loop compares
    // after a cast to IRequest.
    EXPECT_TRUE(listed);
    EXPECT_STREQ(static_cast<LoadingMonitor::IRequest*>(career)->GetName(), "GHub");
    EXPECT_STREQ(career->GetDebugName(), "");
    GHub::SetHubLoading(true);
    EXPECT_EQ(career->IsLoading(), 0u) << "only the current hub loads";
    GHub::SetCurrent(career);
    // Two conditions have to hold for a non-zero result: the shared loading flag is up and this
    // hub is the current one.
    EXPECT_EQ(career->IsLoading(), 0xE469857Cu);
    GHub::SetHubLoading(false);
    EXPECT_EQ(career->IsLoading(), 0u);
}

TEST_F(HubModes, StartRaceNeedsARaceOfThePreparedActivity)
{
    // Records the race keys it is asked for and returns null, so the test sees which race was
    // chosen without having to build one.
    class CustomRaceServices : public HubRecordingServices {
    public:
        GRaceCustom* MakeCustomRace(uint32_t key) override
        {
            asked.push_back(key);
            return nullptr;
        }
        std::vector<uint32_t> asked;
    } custom;
    custom.events[0x300] = GHubEventInfo{0xCA11, 0x300, 1, 0, 0, nullptr};
    custom.AddActivity(0x300);
    // The races belong to the prepared activity 0x300, so the list can be reached only after
    // PrepareEvent.
    custom.arrays[{0x300, GHub::kRacesKey}] = {0x901, 0x902};
    GHubServices::Install(&custom);
    GCareerHub hub(kHubModesCareerKey);
    hub.StartRace(0); // nothing prepared yet
    EXPECT_TRUE(custom.asked.empty());
    hub.PrepareEvent(0x300);
    // The list has two races, so 2 is the first index outside it. Index 1 below selects the second
    // entry, 0x902.
    hub.StartRace(2);
    EXPECT_TRUE(custom.asked.empty()) << "outside the races list";
    hub.StartRace(1);
    EXPECT_EQ(custom.asked, (std::vector<uint32_t>{0x902}));
    EXPECT_TRUE(custom.created.empty()) << "no custom race: no cars placed";
    // Has to come before custom goes out of scope, or the global pointer would be left dangling.
    GHubServices::Install(&services);
}

TEST_F(HubModes, ResetEmptiesTheListWithoutRebuilding)
{
    GHub* career = HubOfMode(kGameModeCareer);
    // These stay available during Reset, so the empty list below shows that Reset did not build it
    // again.
    services.available = {1, 2};
    career->BuildEventList();
    career->Reset();
    EXPECT_TRUE(career->Events().empty());
    EXPECT_EQ(career->GetEventCount(), 0);
}

} // namespace
