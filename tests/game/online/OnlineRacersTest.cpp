// The world's racers as the online messages reach them: the room set-up registers the local human
// racer under its racer id and grid slot, a peer entering the hub gets a remote racer named after
// it, the starting grid sets racer indexes, and a peer's finished racer reaches gameplay only while
// the race flow is racing and only for racers that are not local.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineTransport.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/core/UCrc32.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/engine/Seam.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opponents without a vehicle world: a simulation object's handle is its address's low bits.
struct OrServices : GOpponentServices {
    bool IsOnlineMode() override { return true; }
    bool IsInOnlineGame(int32_t) override { return true; }
    bool FindOnlineUserId(const char*, int32_t*) override { return false; }
    HSIMABLE GetHandle(ISimable* object) override
    {
        // Keeps the low 16 bits: an object at an address ending in 0x5678 gets the handle 0x5678.
        // Null gives 0, the handle for no object.
        return object != nullptr ? HSIMABLE(reinterpret_cast<uintptr_t>(object) & 0xFFFFu) : 0;
    }
};

// Knows a single player, id 7, called "rival". The null name for any other id is how the tests
// present a player the peer game does not hold. Sends are dropped.
struct OrPeers : IOnlinePeerGame {
    void SendToAll(const uint8_t*, int32_t, bool, int32_t) override {}
    const char* PlayerName(int32_t playerId) override { return playerId == 7 ? "rival" : nullptr; }
};

// Writes a finish as "racer/reason", so one string comparison covers both fields.
struct OrHeard {
    std::vector<std::string> finished;
    void OnMessage(const Pellian::Message& message)
    {
        const auto& m = reinterpret_cast<const GameCore::Lua::Messages::MNotifyRacerFinished&>(message);
        finished.push_back(std::to_string(m.fRacer) + "/" + std::to_string(m.fReason));
    }
};

class OnlineRacersFixture : public ::testing::Test {
protected:
    // The event system comes first since the later steps rely on it, and the opponent services are
    // in place before the manager is created.
    void SetUp() override
    {
        config.allocator = &allocator;
        config.queueSize[0] = 0x1000;
        config.queueSize[1] = 256;
        config.queueSize[2] = 256;
        config.queueSize[3] = 256;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        GOpponentServices::Install(&services);
        // Drops a manager left from an earlier test, so counts and lookups start from an empty
        // world.
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        InitOnlineMessagePool();
        InstallOnlineMessageHandlers();
        handler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(&heard, &OrHeard::OnMessage,
                                        GameCore::Lua::Messages::MNotifyRacerFinished::kType, 0, true),
            0x20D60DBFu);
        // The race flow is one shared object; resetting it here keeps a test independent of the
        // state another one ended in.
        OnlineRaceState::Get().Init();
    }
    void TearDown() override
    {
        // The registration points at heard, a member of the fixture, so it must be gone before the
        // fixture is destroyed.
        Pellian::Handler::Unregister(&handler);
        // Queued messages are discarded while the event system is still up, so none of them is
        // left for the next test to process.
        ClearAllOnlineMessages();
        SetOnlineMessageHandler(nullptr);
        OnlineRaceState::Get().Init();
        // The manager goes while the services are still installed, and only then is the pointer to
        // the fixture's services cleared.
        GOpponentManager::DestroyForTests();
        GOpponentServices::Install(nullptr);
        EventSys::Shutdown();
    }
    // Takes a message the whole way: serialise, receive, process, then pump until nothing is
    // pending. When it returns, the notices the message caused have been delivered too, so a test
    // can check results on its next line.
    template <typename T>
    void Receive(T& message)
    {
        PacketBitBuffer b;
        message.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
        while (EventSys::Pump(0)) {
        }
    }
    // The result's flags word is what gameplay receives as the finish reason, so a test can pick a
    // number here and look for it in heard.finished.
    void Finished(int32_t racerId, uint32_t firstWord)
    {
        OLMSG_RacerFinished m;
        m.racerKey = racerId;
        m.result.flags = firstWord;
        Receive(m);
    }
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    OrServices services;
    GOpponentManager* manager = nullptr;
    OrHeard heard;
    uint32_t handler = 0;
};

TEST_F(OnlineRacersFixture, GridSlotsGoToTheRacersNamedAndUnknownIdsAreSkipped)
{
    GIOpponent* a = manager->CreateRemoteHuman("a", 101);
    GIOpponent* b = manager->CreateRemoteHuman("b", 102);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    OLMSG_StartingGrid grid;
    // The slots run against the order of creation: b, made second, gets slot 0 and a gets slot 1.
    // The unknown id lies between them, so the entry after it must still be applied.
    grid.count = 3;
    grid.entries[0] = {102, 0};
    grid.entries[1] = {999, 4}; // no such racer
    grid.entries[2] = {101, 1};
    Receive(grid);
    EXPECT_EQ(a->GetRacerIndex(), 1);
    EXPECT_EQ(b->GetRacerIndex(), 0);
}

TEST_F(OnlineRacersFixture, TheLocalHumanRacerTakesTheRoomsRacerIdAndSlot)
{
    // The racer starts under a generated key, so finding it under 42 later proves that the
    // registration gave it the room's id.
    GIOpponent* me = manager->CreateLocalHuman("me", GOpponentManager::NextKey());
    GIOpponent* ai = manager->CreateRemoteHuman("ai", 300);
    ASSERT_TRUE(me != nullptr && ai != nullptr);
    // The result is 1 when the local racer was registered and 0 when it was refused, as the second
    // call further down shows.
    EXPECT_EQ(OnlineRegisterLocalRacers(42, 3, 0x1234567890LL), 1);
    EXPECT_EQ(FindOnlineRacer(42), me);
    EXPECT_EQ(me->GetRacerIndex(), 3);
    EXPECT_EQ(OpponentInterface<GIHumanOpponent>(me)->GetOnlineUserId(), 0x1234567890LL) << "the local user's id";
    // The remote racer keeps -1, having no user id: the local user's id must not spread to the
    // other racers.
    EXPECT_EQ(OpponentInterface<GIHumanOpponent>(ai)->GetOnlineUserId(), -1);
    EXPECT_EQ(FindOnlineRacer(300), ai); // other racers keep their ids
    // An id another racer holds is not taken from it.
    EXPECT_EQ(OnlineRegisterLocalRacers(300, 1), 0);
    // A refused registration changes nothing: the holder of 300 is still found there, and the
    // local racer stays under 42.
    EXPECT_EQ(FindOnlineRacer(300), ai);
    EXPECT_EQ(FindOnlineRacer(42), me);
}

TEST_F(OnlineRacersFixture, APeerEnteringTheHubGetsARemoteRacerOnce)
{
    OrPeers peers;
    GIOpponent* rival = OnlineEnsureRemoteRacer(&peers, 7, 55);
    ASSERT_NE(rival, nullptr);
    EXPECT_STREQ(rival->GetName(), "rival");
    EXPECT_NE(OpponentInterface<GIRemoteOpponent>(rival), nullptr);
    // The second call finds racer 55 already present and returns the same object. The count of 1
    // that follows confirms that no twin was made.
    EXPECT_EQ(OnlineEnsureRemoteRacer(&peers, 7, 55), rival);
    EXPECT_EQ(manager->GetCount(), 1u);
    // Racer ids 56 and 57 are new, so neither null can come from an existing racer: the first is
    // due to the missing name, the second to the missing peer game.
    EXPECT_EQ(OnlineEnsureRemoteRacer(&peers, 8, 56), nullptr) << "no such player in the peer game";
    EXPECT_EQ(OnlineEnsureRemoteRacer(nullptr, 7, 57), nullptr);
}

TEST_F(OnlineRacersFixture, APeersFinishedRacerReachesGameplayOnlyWhileRacing)
{
    // Only the address of this int matters. It is passed as a simulation object so that the
    // services can derive a handle from it, and it is not read as one.
    int car = 0;
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    ASSERT_TRUE(rival != nullptr && me != nullptr);
    rival->SetSimable(reinterpret_cast<ISimable*>(&car));
    // Computed at run time through the same service, because the address, and with it the handle,
    // differs between runs.
    const std::string handle = std::to_string(services.GetHandle(reinterpret_cast<ISimable*>(&car)));
    Finished(55, 0x2A); // the flow is not racing yet: dropped
    EXPECT_TRUE(heard.finished.empty());
    OnlineRaceState::Get().SetState(OnlineRaceState::kRacing);
    Finished(42, 1);   // a local racer: gameplay decides its finish itself
    Finished(999, 1);  // unknown
    Finished(55, 0x2A);
    // One entry means that the early finish, the local racer's and the unknown racer's were all
    // dropped. The first part is the handle of the rival's car, not its racer id 55; 42 is 0x2A in
    // decimal and has nothing to do with the local racer's id.
    EXPECT_EQ(heard.finished, std::vector<std::string>{handle + "/42"});
}

TEST_F(OnlineRacersFixture, APeersCarDataGoesToItsRemoteRacerOnly)
{
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    ASSERT_TRUE(rival != nullptr && me != nullptr);
    // Taken before any message is sent, to compare with afterwards.
    const uint32_t myCar = me->GetVehicleKey();
    // The same car data goes out under three ids: a remote racer, the local one and one that does
    // not exist. Only the first may take it.
    for (int32_t racer : {55, 42, 999}) {
        OLMSG_PlayerCarData car;
        car.onlineValue = int32_t(GetOnlineBuildFingerprint());
        car.racerKey = racer;
        car.carKey = 0xC0FFEEu;
        // Gives neighbouring bytes different values, wrapped to 8 bits: byte 0 is 1, byte 1 is 8,
        // and byte 2539 is 17774 modulo 256, which is 110. A shifted or shortened copy would
        // therefore show.
        for (size_t i = 0; i < sizeof(car.customization.bytes); ++i)
            car.customization.bytes[i] = uint8_t(i * 7 + 1);
        Receive(car);
    }
    EXPECT_EQ(rival->GetVehicleKey(), 0xC0FFEEu);
    const GOpponentCustomization* taken = OpponentInterface<GIHumanOpponent>(rival)->GetCustomization();
    EXPECT_EQ(taken->bytes[0], 1);
    EXPECT_EQ(taken->bytes[2539], uint8_t(2539 * 7 + 1));
    EXPECT_EQ(me->GetVehicleKey(), myCar) << "the local racer keeps its own car";
}

TEST_F(OnlineRacersFixture, EnterHubMakesThePeersRacerAndRecordAndRestartsTheFlowForOurOwn)
{
    ASSERT_TRUE(OnlineActiveGameManager::Create());
    OrPeers peers;
    // Joining is what makes an active game available; it keeps the player records checked below.
    OnlineActiveGameManager::Get()->OnGameJoined(&peers, 0);
    ActiveGame* game = GetActiveGame();
    ASSERT_NE(game, nullptr);
    // The id by which a hub message is recognised as our own further down.
    game->localRacerId = 42;
    OLMSG_EnterHub hub;
    hub.racerId = 55;
    hub.playerId = 7;
    hub.skill = 1200;
    Receive(hub);
    GIOpponent* rival = FindOnlineRacer(55);
    ASSERT_NE(rival, nullptr);
    EXPECT_STREQ(rival->GetName(), "rival");
    // One hub message has two results: a racer in the world, found by racer id, and a record in
    // the game, found by player id.
    OnlineGamePlayer* record = game->FindPlayerById(7);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->racerId, 55);
    EXPECT_EQ(record->skill, 1200);
    EXPECT_EQ(rival->GetState(), kOpponentInHub) << "the peer's racer waits in the hub";
    // Moves the racer out of the hub by hand, so that the next hub message has a state to bring
    // back.
    rival->SetStateInEvent(); // an event loaded and ended
    Receive(hub); // again: the same racer and record, back in the hub
    EXPECT_EQ(manager->GetCount(), 1u);
    EXPECT_EQ(game->PlayerCount(), 1);
    EXPECT_EQ(rival->GetState(), kOpponentInHub) << "back in the hub for the room's next event";
    rival->SetStateQuitInEvent();
    Receive(hub);
    // The return to the hub applies to a racer that is still in an event, but quitting is kept
    // even when the same message comes again.
    EXPECT_EQ(rival->GetState(), kOpponentQuitInEvent) << "a racer that quit does not come back by itself";
    // Put into racing first, so that the return to state 1 below is a visible change.
    OnlineRaceState::Get().SetState(OnlineRaceState::kRacing);
    hub.racerId = 42; // our own racer: the flow starts over
    // Player 3 has no name in the peer game, which is why the message restarts the flow but adds
    // no record.
    hub.playerId = 3;
    Receive(hub);
    EXPECT_EQ(OnlineRaceState::Get().state, 1);
    EXPECT_EQ(game->FindPlayerById(3), nullptr) << "no record for a player the peer game does not hold";
    // The game was given the address of peers, a local, so the manager must go before this test
    // returns.
    OnlineActiveGameManager::Destroy();
}

TEST_F(OnlineRacersFixture, TheLeaderIsAnnouncedWhenTheWorldsRacerOfThatNameIsLocal)
{
    ASSERT_NE(manager->CreateLocalHuman("me", 42), nullptr);
    ASSERT_NE(manager->CreateRemoteHuman("rival", 55), nullptr);
    // Three answers are told apart: 1 for a local racer, 0 for one that exists but is not local,
    // and -1 when no racer has the name.
    EXPECT_EQ(OnlineRacerByNameInWorld("me"), 1);
    EXPECT_EQ(OnlineRacerByNameInWorld("rival"), 0);
    EXPECT_EQ(OnlineRacerByNameInWorld("nobody"), -1);
    OnlineGameRoom* room = OnlineGameRoom::Create();
    SetOnlineRacerByName(nullptr); // the world's racers answer
    // The remote name comes first, so the flag is seen false with a leader set and then turning
    // true for the local one.
    room->SetLeader("rival");
    EXPECT_FALSE(room->localIsLeader);
    room->SetLeader("me");
    EXPECT_TRUE(room->localIsLeader);
    OnlineGameRoom::Destroy();
}

// The race flow's frame step over its world: the round-loaded notice goes to the peers once, the
// loaded round starts the racing, and a start time already reached posts MPreRaceSynch to the
// race-flow port.
struct OrCapture : IOnlinePeerGame {
    // Stores a copy of the bytes of a send, one element per call, so the size of the list is the
    // number of messages sent.
    std::vector<std::vector<uint8_t>> sent;
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override { sent.emplace_back(bytes, bytes + count); }
};

// The message's arrival is all that matters, so it is counted and its contents are ignored.
struct OrSynchHeard {
    int count = 0;
    void OnMessage(const Pellian::Message&) { ++count; }
};

// Logged in through the front end's online manager, outside any online game: the game counts as
// online, so the race scripts hold the race for a room's start time that never comes; the race
// start sends the word itself. In an online game the room's race flow sends it at the start time,
// and offline nothing holds the race.
struct OrLoggedInFrontEnd : IFrontEnd {
    bool IsOnlineManagerOnline() override { return online; }
    bool online = true;
};

TEST_F(OnlineRacersFixture, ARaceStartedWhileOnlyLoggedInIsNotHeldForARoom)
{
    OrLoggedInFrontEnd frontEnd;
    // Install returns the front end that was there before; it is kept so the end of the test can
    // put it back.
    IFrontEnd* before = Seam<IFrontEnd>::Install(&frontEnd);
    OrSynchHeard synch;
    uint32_t synchId = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&synch, &OrSynchHeard::OnMessage, GameCore::Lua::Messages::MPreRaceSynch::kType, 0,
                                    true),
        0x353D9A44u);
    // Announces a race start on the gameplay port and pumps until idle, so any message sent in
    // answer has been delivered and counted on return.
    const auto raceStarts = [] {
        GameCore::Lua::Messages::MNotifyRaceStarted started;
        Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
        while (EventSys::Pump(0)) {
        }
    };
    // Confirms the starting point: the scripts already see an online game through the login alone,
    // although no game has been joined yet.
    ASSERT_TRUE(GameCore::Lua::Natives::IsOnlineGame());
    raceStarts();
    EXPECT_EQ(synch.count, 1) << "logged in, no online game: the race goes at once";

    frontEnd.online = false;
    raceStarts();
    // The count is never reset, so a value still at 1 means that this start added nothing.
    EXPECT_EQ(synch.count, 1) << "offline: nothing holds the race, nothing is sent";

    // Online again, but now with a game joined. The only difference from the first start is the
    // active game, so that is what keeps the message back.
    frontEnd.online = true;
    ASSERT_TRUE(OnlineActiveGameManager::Create());
    OrPeers peers;
    OnlineActiveGameManager::Get()->OnGameJoined(&peers, 0);
    ASSERT_NE(GetActiveGame(), nullptr);
    raceStarts();
    EXPECT_EQ(synch.count, 1) << "in an online game the room's start time releases the race";
    OnlineActiveGameManager::Destroy();

    // The handler and the front end are both locals of this test, so their registrations are
    // undone before it returns.
    Pellian::Handler::Unregister(&synchId);
    Seam<IFrontEnd>::Install(before);
}

TEST_F(OnlineRacersFixture, TheRaceFlowStepsOverItsWorld)
{
    OrCapture capture;
    // Puts the capture where outgoing messages go, so a notice to the peers can be counted.
    SetOnlinePeerGame(&capture);
    OnlineGameRoom* room = OnlineGameRoom::Create();
    ASSERT_NE(room, nullptr);
    OrSynchHeard synch;
    uint32_t synchId = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&synch, &OrSynchHeard::OnMessage, GameCore::Lua::Messages::MPreRaceSynch::kType, 0,
                                    true),
        0x353D9A44u);
    // The message type is the hash of the message's name, so something that knows only the name
    // arrives at the same type.
    EXPECT_EQ(UCrc32::HashString("MPreRaceSynch"), GameCore::Lua::Messages::MPreRaceSynch::kType);

    OnlineRaceState& flow = OnlineRaceState::Get();
    flow.SetState(OnlineRaceState::kLoading);
    // While this flag is set, the flow stays in loading. Two steps are run on purpose: a notice
    // sent on each step would give two captured sends.
    room->roundLoading = true;
    UpdateOnlineRaceFlow();
    UpdateOnlineRaceFlow();
    // The update only queues the notice; this call hands it to the peer game, so the capture would
    // still be empty before it.
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 1u) << "the round-loaded notice goes once";
    EXPECT_EQ(flow.state, OnlineRaceState::kLoading);
    // Clearing the flag stands for the end of the round's loading, and the next step then moves
    // the flow to racing.
    room->roundLoading = false;
    UpdateOnlineRaceFlow();
    EXPECT_EQ(flow.state, OnlineRaceState::kRacing);

    // A negative start time counts as already reached, so a single step is enough and the test
    // does not have to wait on a clock.
    flow.SetStartTime(-1.0f);
    flow.SetState(OnlineRaceState::kWaitingForStart);
    UpdateOnlineRaceFlow();
    // The message is posted and not delivered directly, so it has to be pumped before the count
    // can change.
    while (EventSys::Pump(0)) {
    }
    EXPECT_EQ(flow.state, OnlineRaceState::kRacing);
    EXPECT_EQ(synch.count, 1);

    Pellian::Handler::Unregister(&synchId);
    OnlineGameRoom::Destroy();
    SetOnlinePeerGame(nullptr);
}

// What the local player sees of a player who leaves: the HUD notice (the localised text and the
// racer's name, the notice icon and the racer's car), the racer's record out of the running, and
// the racer either quitting the event it is in or leaving the world with its car.
struct OrNoticeHud : IHudSystem {
    std::vector<std::string> notices; // text|icon|kind|car icon|flags
    bool ShowHudNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags) override
    {
        // Joins the five arguments with bars, so one string comparison covers the whole notice.
        notices.push_back(std::string(text) + "|" + std::to_string(icon) + "|" + std::to_string(kind) + "|" +
                          std::to_string(carIcon) + "|" + std::to_string(flags));
        return true;
    }
};

struct OrLeftText : IFrontEnd {
    // Answers for one text key only. A notice that asked for a different text would get null and
    // could not produce the expected string.
    const char* GetString(uint32_t key) override { return key == 0xE3DC2B39u ? "LEFT THE RACE" : nullptr; }
};

// Cars known by handle; a killed car is gone from the world.
struct OrCarServices : OrServices {
    std::map<HSIMABLE, ISimable*> cars;
    std::vector<HSIMABLE> killed;
    // A handle that is no longer in the map gives null, which is how a killed car appears to the
    // code that looks it up.
    ISimable* Resolve(HSIMABLE handle) override
    {
        const auto found = cars.find(handle);
        return found != cars.end() ? found->second : nullptr;
    }
    Sim::IEntity* GetDrivingEntity(ISimable*) override { return nullptr; }
    void Kill(ISimable* object) override
    {
        // Notes the handle and removes the car, so a test can see both that the kill happened and
        // how many times.
        killed.push_back(GetHandle(object));
        cars.erase(GetHandle(object));
    }
};

// Runs the same departure through a table of situations. The expected columns are checked against
// the HUD, the race records, the opponent and the killed cars.
TEST_F(OnlineRacersFixture, APlayerWhoLeavesIsToldOnTheHudAndTheirRacerLeavesTheRaceAndTheWorld)
{
    struct Case {
        const char* what;
        int32_t flow;           // the online race flow's state
        GOpponentState rival;   // the leaver's racer
        bool race;              // a race status holds both racers
        int localState;         // the local player's racer record
        bool notice;            // the HUD tells who left
        bool finished;          // the leaver's record is finished (MNotifyRacerFinished 522)
        GOpponentState after;   // the leaver's racer afterwards (kOpponentDestroyed: gone)
    };
    // The notice appears only in the first row, where the flow is racing and the local record is
    // in state 5; changing either one removes it. The leaver's record is finished in the three
    // rows that have a race. The last row has no race, so the racer is removed at once.
    const Case cases[] = {
        {"a race in progress", OnlineRaceState::kRacing, kOpponentInEvent, true, 5, true, true, kOpponentQuitInEvent},
        {"the local racer not in the race", OnlineRaceState::kRacing, kOpponentInEvent, true, 11, false, true,
         kOpponentQuitInEvent},
        {"waiting for the start", OnlineRaceState::kWaitingForStart, kOpponentInEvent, true, 5, false, true,
         kOpponentQuitInEvent},
        {"in the hub", OnlineRaceState::kIdle, kOpponentInHub, false, 0, false, false, kOpponentDestroyed},
    };
    OrNoticeHud hud;
    ScopedSeam<IHudSystem> hudSeam(&hud);
    OrLeftText text;
    ScopedSeam<IFrontEnd> textSeam(&text);
    OrCarServices cars;
    // Replaces the fixture's services for the length of this test, so that cars can be resolved
    // and killed by handle.
    GOpponentServices::Install(&cars);
    int car = 0;
    const HSIMABLE carHandle = cars.GetHandle(reinterpret_cast<ISimable*>(&car));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh manager per case: the racers of the previous case, quit or removed, would
        // otherwise still occupy ids 42 and 55.
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        hud.notices.clear();
        heard.finished.clear();
        cars.killed.clear();
        // Put back for each case, because a case in which the racer leaves the world takes the car
        // out of this map.
        cars.cars[carHandle] = reinterpret_cast<ISimable*>(&car);
        ASSERT_TRUE(OnlineActiveGameManager::Create());
        OrPeers peers;
        OnlineActiveGameManager::Get()->OnGameJoined(&peers, 0);
        ActiveGame* game = GetActiveGame();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(manager->CreateLocalHuman("me", 42), nullptr);
        OLMSG_EnterHub hub;
        hub.racerId = 55;
        hub.playerId = 7;
        // The leaver comes in through the hub message and not through the manager, since this
        // gives it the player record that the departure has to remove.
        Receive(hub);
        GIOpponent* rival = FindOnlineRacer(55);
        ASSERT_NE(rival, nullptr);
        rival->SetSimable(reinterpret_cast<ISimable*>(&car));
        // The key turns up again as the car icon of the notice: 0xCA5 is written there as 3237.
        OpponentInterface<GIRemoteHumanOpponent>(rival)->SetVehicleKey(0xCA5u);
        // The hub message left the racer in the hub, so only the cases that take place in an event
        // need to move it on.
        if (c.rival == kOpponentInEvent)
            rival->SetStateInEvent();
        {
            // Null when the case has no race. Otherwise the status has to live until the notices
            // are pumped, and the scope ends it before the remaining checks on the racer.
            std::unique_ptr<GRaceStatus> race = c.race ? std::make_unique<GRaceStatus>() : nullptr;
            if (race != nullptr) {
                race->AddRacer(1u);
                race->AddRacer(2u);
                // Record 0 belongs to the local racer and record 1 to the leaver; the opponent
                // keys are what ties them to racers 42 and 55.
                race->GetRacerInfoByIndex(0)->SetOpponentKey(42);
                race->GetRacerInfoByIndex(1)->SetOpponentKey(55);
                race->GetRacerInfoByIndex(0)->SetState(c.localState);
                race->GetRacerInfoByIndex(1)->SetState(5);
                // Both racers count as still racing at first, also when the local record is in
                // state 11, so the drop to 1 later is caused by the departure.
                ASSERT_EQ(race->GetNumRacersStillRacing(), 2);
            }
            OnlineRaceState::Get().SetState(c.flow);
            // The id is the one from the hub message. It leads to the record and, through that, to
            // racer 55.
            OnlineActiveGameManager::Get()->OnPlayerLeft(7, "rival");
            while (EventSys::Pump(0)) {
            }
            // The localised text and the name are separated by a line break inside the first
            // field; the kind is 4 and the flags are 0.
            if (c.notice)
                EXPECT_EQ(hud.notices, std::vector<std::string>{"LEFT THE RACE\nrival|" + std::to_string(0x026DED57u) +
                                                                "|4|" + std::to_string(0xCA5u) + "|0"});
            else
                EXPECT_TRUE(hud.notices.empty());
            // The racer is named here by its index in the race status, 1, and not by a car handle
            // as for a finish sent by a peer. The local record must be left without a finish
            // reason.
            if (c.finished) {
                ASSERT_NE(race, nullptr);
                EXPECT_EQ(heard.finished, std::vector<std::string>{"1/522"}) << "the record's index and the reason";
                EXPECT_TRUE(race->GetRacerInfoByIndex(1)->HasFinishReason());
                EXPECT_FALSE(race->GetRacerInfoByIndex(0)->HasFinishReason());
                EXPECT_EQ(race->GetNumRacersStillRacing(), 1);
            } else {
                EXPECT_TRUE(heard.finished.empty());
            }
        }
        EXPECT_EQ(game->FindPlayerById(7), nullptr) << "the player's record goes";
        // The racer no longer exists in this case, so it is only looked up by id and the old
        // pointer is not used. The exact list shows that one car was killed, once.
        if (c.after == kOpponentDestroyed) {
            EXPECT_EQ(FindOnlineRacer(55), nullptr) << "the racer leaves the world";
            EXPECT_EQ(cars.killed, std::vector<HSIMABLE>{carHandle}) << "and its car with it";
        } else {
            // A fatal check, because the lines after it use the pointer and may do so only if the
            // racer is still the same object. The car stays as well, since the event is not over.
            ASSERT_EQ(FindOnlineRacer(55), rival) << "the racer stays until the event is cleaned up";
            EXPECT_EQ(rival->GetState(), c.after);
            EXPECT_FALSE(rival->IsInOnlineGame());
            EXPECT_TRUE(cars.killed.empty());
        }
        EXPECT_NE(FindOnlineRacer(42), nullptr) << "the local racer stays";
        // Done within each pass, because the game holds the address of peers, which ends with the
        // loop body.
        OnlineActiveGameManager::Destroy();
    }
    // The fixture's services return before cars goes out of scope, since TearDown still destroys
    // the opponent manager with the installed services in place.
    GOpponentServices::Install(&services);
}

} // namespace
