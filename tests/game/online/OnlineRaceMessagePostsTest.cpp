// The race messages that become typed messages for gameplay and the race flow: the exits, the
// load notices, the pick-up points and the end of arbitration, each on its port.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/observers/CopsAndRobbersObserver.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The event system with the online message pool and handlers, for one test; the handlers go and
// the event system shuts down with it.
struct OnlinePostsEvents {
    // GoogleTest's fatal assertions cannot be used in a constructor, so the outcome of Init is
    // left in started, and a test asserts on it before it uses anything else.
    OnlinePostsEvents()
    {
        EventSys::Config config;
        // The allocator is a member because the event system needs it from Init until Shutdown,
        // while the config is a local that ends with this constructor.
        config.allocator = &allocator;
        config.queueSize[0] = 0x1000;
        config.queueSize[1] = 256;
        config.queueSize[2] = 256;
        config.queueSize[3] = 256;
        config.postOffice = 1;
        started = EventSys::Init(config);
        if (!started)
            return;
        // The pool and the handlers come only after a successful Init, because the handlers post
        // into the event system. After a failed start neither is set up, which is why the
        // destructor has nothing to undo then.
        InitOnlineMessagePool();
        InstallOnlineMessageHandlers();
    }
    ~OnlinePostsEvents()
    {
        if (!started)
            return;
        // Taken down in the reverse order of the set-up: with the handler gone first, no online
        // message can be turned into a post once the event system is shut down.
        SetOnlineMessageHandler(nullptr);
        EventSys::Shutdown();
    }
    // A copy would run the shutdown a second time and carry an allocator the event system was
    // never given.
    OnlinePostsEvents(const OnlinePostsEvents&) = delete;
    OnlinePostsEvents& operator=(const OnlinePostsEvents&) = delete;
    // Members are destroyed after the destructor's body has run, so the allocator is still alive
    // while Shutdown works.
    EventSys::EventAllocator allocator;
    bool started = false;
};

// Keeps the message types in the order they arrive, so a single comparison shows a missing,
// doubled or misplaced notice.
struct PostsHeard {
    std::vector<uint32_t> types;
    int32_t point = 0;
    void OnMessage(const Pellian::Message& message)
    {
        types.push_back(message.type);
        // One callback serves several message types, and fPointIndex exists only in this one, so
        // the cast is valid only behind the type check.
        if (message.type == GameCore::Lua::Messages::MNotifyPickUpPoint::kType)
            point = reinterpret_cast<const GameCore::Lua::Messages::MNotifyPickUpPoint&>(message).fPointIndex;
    }
};

// Sends the six messages through their wire form and listens on the ports where their typed
// counterparts are due.
TEST(OnlineRaceMessagePosts, ExitsLoadsPointsAndArbitrationReachTheirPorts)
{
    namespace M = GameCore::Lua::Messages;
    OnlinePostsEvents events;
    ASSERT_TRUE(events.started);
    PostsHeard heard;
    std::vector<uint32_t> ids;
    // Pairs a message type with the port it must arrive on. The end of arbitration is the one
    // entry on a different port from the rest; a notice posted elsewhere would be absent from
    // heard.types.
    const struct {
        uint32_t type;
        uint32_t port;
    } wanted[] = {
        {M::MNotifyExitEvent::kType, 0x20D60DBFu},       {M::MNotifyExitRound::kType, 0x20D60DBFu},
        {M::MNotifyRaceFinished::kType, 0x20D60DBFu},    {M::MOnlineLoadEventReceived::kType, 0x20D60DBFu},
        {M::MNotifyPickUpPoint::kType, 0x20D60DBFu},     {M::MNotifyExitArbitration::kType, 0x353D9A44u},
    };
    for (const auto& w : wanted)
        ids.push_back(Pellian::Handler::Register(
            Pellian::Handler::ForMember(&heard, &PostsHeard::OnMessage, w.type, 0, true), w.port));

    // Passes only the serialised bytes on, so the receiving side has to rebuild the message from
    // them and cannot lean on the sender's object.
    auto receive = [](IOnlineMessage& message) {
        PacketBitBuffer b;
        message.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
    };
    OLMSG_ExitEvent exitEvent;
    OLMSG_ExitRound exitRound;
    OLMSG_ExitRace exitRace;
    OLMSG_LoadEvent load; // count 0 still announces the load
    OLMSG_NotifyPickUpPoint point;
    // A value other than PostsHeard's initial 0, so the later check cannot pass on a point that
    // was never delivered.
    point.value = 6;
    OLMSG_OfficialResults results;
    for (IOnlineMessage* m : std::vector<IOnlineMessage*>{&exitEvent, &exitRound, &exitRace, &load, &point, &results})
        receive(*m);
    // One call deals with all six received messages, so the comparison below also covers that they
    // keep their order of arrival.
    ProcessIncomingOnlineMessages();
    // The handlers only post the notices; pumping delivers them. The loop runs until Pump reports
    // nothing more to do.
    while (EventSys::Pump(0)) {
    }
    EXPECT_EQ(heard.types, (std::vector<uint32_t>{M::MNotifyExitEvent::kType, M::MNotifyExitRound::kType,
                                                  M::MNotifyRaceFinished::kType, M::MOnlineLoadEventReceived::kType,
                                                  M::MNotifyPickUpPoint::kType, M::MNotifyExitArbitration::kType}));
    EXPECT_EQ(heard.point, 6);
    // The registrations point at heard, a local of this test, so they have to end before it does.
    // The loop takes references because Unregister wants the address of the id.
    for (uint32_t& id : ids)
        Pellian::Handler::Unregister(&id);
}

} // namespace

namespace {

// Each port's notices, in order, with what they carry as text.
struct PursuitPostsHeard {
    std::vector<std::string> seen;
    std::string port;
    void OnMessage(const Pellian::Message& message)
    {
        namespace M = GameCore::Lua::Messages;
        // Stays empty for a type outside the four below, which would leave a bare port prefix in
        // seen and make the comparison fail.
        std::string text;
        if (message.type == MNotifyPursuitData::kType) {
            const auto& data = reinterpret_cast<const MNotifyPursuitData&>(message);
            // std::to_string writes a float with six decimals, so a fraction of 0.75 reads
            // "pursuit 0.750000".
            text = "pursuit " + std::to_string(data.fraction);
            // All entries are written, used or not, so the text also shows the position an entry
            // was delivered in. The cast to a signed type makes the key of an unused entry read
            // -1.
            for (int i = 0; i < MNotifyPursuitData::kEntries; ++i)
                text += " " + std::to_string(int32_t(data.keys[i])) + ":" + std::to_string(data.contributions[i]);
        } else if (message.type == MNotifyPlayerBusted::kType) {
            const auto& busted = reinterpret_cast<const MNotifyPlayerBusted&>(message);
            text = "busted " + std::to_string(busted.fRacerKey) + " " + std::to_string(int(busted.fBusted));
        } else if (message.type == M::MNotifyPickUp::kType) {
            text = "pick-up " + std::to_string(reinterpret_cast<const M::MNotifyPickUp&>(message).fOpponentId);
        } else if (message.type == M::MNotifyDropOff::kType) {
            text = "drop-off " + std::to_string(reinterpret_cast<const M::MNotifyDropOff&>(message).fOpponentId);
        }
        seen.push_back(port + ": " + text);
    }
};

// The two ports are recorded apart, and both recorders must end up with the same four texts in the
// same order.
TEST(OnlineRaceMessagePosts, PursuitBustsPickUpsAndDropOffsReachTheGameplayAndThenTheHud)
{
    namespace M = GameCore::Lua::Messages;
    OnlinePostsEvents events;
    ASSERT_TRUE(events.started);
    // One recorder per port.
    PursuitPostsHeard gameplay, hud;
    gameplay.port = "gameplay";
    hud.port = "hud";
    std::vector<uint32_t> ids;
    const uint32_t types[] = {MNotifyPursuitData::kType, MNotifyPlayerBusted::kType, M::MNotifyPickUp::kType,
                              M::MNotifyDropOff::kType};
    // Four types on two ports give eight registrations. A recorder hears its own port only, so a
    // notice posted twice on one port and not on the other would show in both lists.
    for (uint32_t type : types) {
        ids.push_back(Pellian::Handler::Register(
            Pellian::Handler::ForMember(&gameplay, &PursuitPostsHeard::OnMessage, type, 0, true), 0x20D60DBFu));
        ids.push_back(Pellian::Handler::Register(
            Pellian::Handler::ForMember(&hud, &PursuitPostsHeard::OnMessage, type, 0, true), 0x4B505784u));
    }

    auto receive = [](IOnlineMessage& message) {
        PacketBitBuffer b;
        message.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
    };
    // Only entries 0 and 3 are filled. The gap shows that an entry keeps its index on the way:
    // packing the used ones together would put key 7 at index 1. The total, 0.75, is what arrives
    // as the fraction.
    OLMSG_UpdatePursuit pursuit;
    pursuit.entries[0] = {4, 0.25f};
    pursuit.entries[3] = {7, 0.5f};
    pursuit.total = 0.75f;
    OLMSG_NotifyPlayerBusted busted;
    busted.value = 9;
    busted.flag = true;
    OLMSG_NotifyPickUp pickUp;
    pickUp.value = 3;
    OLMSG_NotifyDropOff dropOff;
    dropOff.value = 5;
    for (IOnlineMessage* m : std::vector<IOnlineMessage*>{&pursuit, &busted, &pickUp, &dropOff})
        receive(*m);
    ProcessIncomingOnlineMessages();
    while (EventSys::Pump(0)) {
    }
    // Built with the same std::to_string calls as the recorder, so the float formatting agrees. It
    // lists eight key and contribution pairs, with -1 and zero wherever the message left an entry
    // unfilled.
    const std::string pursuitText = "pursuit " + std::to_string(0.75f) + " 4:" + std::to_string(0.25f) + " -1:" +
                                    std::to_string(0.0f) + " -1:" + std::to_string(0.0f) + " 7:" +
                                    std::to_string(0.5f) + " -1:" + std::to_string(0.0f) + " -1:" +
                                    std::to_string(0.0f) + " -1:" + std::to_string(0.0f) + " -1:" +
                                    std::to_string(0.0f);
    const std::vector<std::string> expected = {pursuitText, "busted 9 1", "pick-up 3", "drop-off 5"};
    std::vector<std::string> gameplayTexts, hudTexts;
    // Cuts the port prefix off so both lists can be compared with one expectation: "gameplay:
    // busted 9 1" becomes "busted 9 1".
    for (const std::string& t : gameplay.seen)
        gameplayTexts.push_back(t.substr(std::string("gameplay: ").size()));
    for (const std::string& t : hud.seen)
        hudTexts.push_back(t.substr(std::string("hud: ").size()));
    EXPECT_EQ(gameplayTexts, expected);
    EXPECT_EQ(hudTexts, expected);
    for (uint32_t& id : ids)
        Pellian::Handler::Unregister(&id);
}

} // namespace

namespace {

TEST(OnlineRaceMessagePosts, OfficialResultsGoIntoTheRaceStatusRecordsOfKnownRacers)
{
    OnlinePostsEvents events;
    ASSERT_TRUE(events.started);
    {
        // The status is never passed to the message code, so its existence is what lets the
        // results handler find it. The inner scope ends it before the event system shuts down.
        GRaceStatus status;
        status.AddRacer(1u);
        status.AddRacer(2u);
        // Record 0 gets key 10 and record 1 gets key 11, while the message names 11 first and 10
        // last. A copy by position would give record 0 the score 500; a lookup by key gives it
        // 300.
        status.GetRacerInfoByIndex(0)->SetOpponentKey(10);
        status.GetRacerInfoByIndex(1)->SetOpponentKey(11);
        OLMSG_OfficialResults results;
        // The unknown racer sits between the two known ones, so the test also shows that skipping
        // it does not stop the entries after it.
        results.count = 3;
        results.entries[0].racerId = 11;
        results.entries[0].result.score = 500;
        results.entries[0].result.totalTime = 61.5f;
        results.entries[1].racerId = 99; // not in this race: skipped
        results.entries[1].result.score = 7;
        results.entries[2].racerId = 10;
        results.entries[2].result.score = 300;
        PacketBitBuffer b;
        results.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
        while (EventSys::Pump(0)) {
        }
        EXPECT_EQ(status.GetRacerInfoByIndex(0)->GetResults()->score, 300);
        EXPECT_EQ(status.GetRacerInfoByIndex(1)->GetResults()->score, 500);
        // Exact comparison is fine here, since 61.5 has an exact binary form and is carried as a
        // float throughout.
        EXPECT_EQ(status.GetRacerInfoByIndex(1)->GetResults()->totalTime, 61.5f);
    }
}

} // namespace

namespace {

TEST(OnlineRaceMessagePosts, TheLoadAndTheStartTimeSetTheRaceFlow)
{
    OnlinePostsEvents events;
    ASSERT_TRUE(events.started);
    OnlineRaceState& flow = OnlineRaceState::Get();
    // The flow is a single shared object, so it is reset here and again at the end; otherwise its
    // state would leak between tests.
    flow.Init();
    // Processes at once but does not pump, so the flow is checked straight after the message
    // handler. The state changes below therefore come from the handler itself and not from a
    // delivered notice.
    auto receive = [](IOnlineMessage& message) {
        PacketBitBuffer b;
        message.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
    };
    OLMSG_LoadEvent load;
    receive(load);
    // Loading moves the state but leaves the start time unset; only the start message below
    // supplies it.
    EXPECT_EQ(flow.state, 3);
    EXPECT_EQ(flow.startTimeSet, 0);
    OLMSG_StartRace start;
    start.startTime = 8.5f;
    receive(start);
    EXPECT_EQ(flow.state, OnlineRaceState::kWaitingForStart);
    EXPECT_EQ(flow.startTimeSet, 1);
    EXPECT_EQ(flow.startTime, 8.5f);
    // The load also posted a notice; draining it leaves the queue empty before the event system
    // goes.
    while (EventSys::Pump(0)) {
    }
    flow.Init();
}

} // namespace

namespace {

// A gameplay event of a few rounds, as the message adapters see it.
struct LoadRoundEvent : GAdapterServices {
    // With exists set to false, the round index and the round count both read 0, whatever the
    // fields hold.
    bool HasEvent() override { return exists; }
    int EventRoundIndex() override { return exists ? round : 0; }
    int EventRoundCount() override { return exists ? rounds : 0; }
    void AdvanceEventRound() override
    {
        ++advances;
        // The index stops at rounds - 1. With three rounds, three calls take it from 0 to 1, then
        // to 2, and then leave it at 2.
        if (exists && round < rounds - 1)
            ++round;
    }
    bool exists = true;
    int round = 0, rounds = 3, advances = 0;
};

struct LoadRoundHeard {
    std::vector<uint32_t> rounds;
    std::vector<float> handicaps;
    void OnMessage(const Pellian::Message& message)
    {
        // The cast needs no type check because this callback is registered for MNotifyLoadRound
        // alone.
        const auto& load = reinterpret_cast<const GameCore::Lua::Messages::MNotifyLoadRound&>(message);
        rounds.push_back(load.fRoundIndex);
        handicaps.push_back(load.fHandicap);
    }
};

// Each round the peers load moves the event on by one round, never past its last, and gameplay is
// told to load the round the event then stands at; the room marks its round as loading and the
// race flow keeps the round value. Without an event gameplay is told nothing.
TEST(OnlineRaceMessagePosts, ALoadedRoundMovesTheEventOnAndAsksGameplayToLoadIt)
{
    OnlinePostsEvents events;
    ASSERT_TRUE(events.started);
    LoadRoundEvent event;
    // Installed by address and owned by the test, so the pointer is cleared again at the end,
    // before event goes out of scope.
    GAdapterServices::Install(&event);
    OnlineGameRoom* room = OnlineGameRoom::Create();
    ASSERT_NE(room, nullptr);
    OnlineRaceState::Get().Init();
    LoadRoundHeard heard;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&heard, &LoadRoundHeard::OnMessage,
                                    GameCore::Lua::Messages::MNotifyLoadRound::kType, 0, true),
        0x20D60DBFu);

    auto receive = [](uint32_t roundValue) {
        OLMSG_LoadRound load;
        // A value that none of the checks expect, so it would show if it were taken for the round
        // value.
        load.unusedValue = 77;
        load.roundValue = roundValue;
        PacketBitBuffer b;
        load.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
        while (EventSys::Pump(0)) {
        }
    };
    // The round value is kept as raw bits and does not choose the round: this first load moves the
    // event from 0 to 1 although the value, read as an integer, is 1065353216.
    receive(0x3F800000u); // the float 1.0's bits travel unchanged
    EXPECT_TRUE(room->roundLoading);
    EXPECT_EQ(OnlineRaceState::Get().roundValue, 0x3F800000u);
    receive(2);
    receive(3); // the event already stands at its last round
    // The notice carries the round reached after the advance, so the first is 1 and not 0. The
    // third load finds the event at its last round and asks for round 2 again.
    EXPECT_EQ(heard.rounds, (std::vector<uint32_t>{1, 2, 2}));
    EXPECT_EQ(heard.handicaps, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(event.round, 2);
    EXPECT_EQ(OnlineRaceState::Get().roundValue, 3u);

    event.exists = false;
    // Cleared by hand so the check after the next load proves that the message set it again, even
    // with no event.
    room->roundLoading = false;
    receive(4);
    EXPECT_EQ(heard.rounds.size(), 3u) << "no event, no round to load";
    EXPECT_TRUE(room->roundLoading);

    Pellian::Handler::Unregister(&id);
    OnlineGameRoom::Destroy();
    OnlineRaceState::Get().Init();
    GAdapterServices::Install(nullptr);
}

} // namespace

namespace {

// Records types only, because the order of constants and completion is what matters; the values
// are read from the observer.
struct RoundStartHeard {
    std::vector<uint32_t> types;
    void OnMessage(const Pellian::Message& message) { types.push_back(message.type); }
};

// The room's round start hands a cops-and-robbers round its constants (the twelve floats and the
// two point values, in wire order) before its loading completes; another race only completes.
TEST(OnlineRaceMessagePosts, ARoundStartGivesACopsAndRobbersRoundItsConstantsBeforeItsLoadingCompletes)
{
    namespace M = GameCore::Lua::Messages;
    OnlinePostsEvents events;
    ASSERT_TRUE(events.started);
    {
        RoundStartHeard heard;
        std::vector<uint32_t> ids;
        for (uint32_t type : {MCopsAndRobbersConstants::kType, M::MLoadingComplete::kType})
            ids.push_back(Pellian::Handler::Register(
                Pellian::Handler::ForMember(&heard, &RoundStartHeard::OnMessage, type, 0, true), 0x20D60DBFu));
        // Race type 3 is the cops-and-robbers race and 1 is another one. The message is filled the
        // same way in both passes, so a difference in outcome comes from the race type alone.
        for (int raceType : {3, 1}) {
            SCOPED_TRACE(raceType);
            // The recorder is shared by both passes, while the status and the observer are made
            // anew in each. Zeros in the second pass are thus not left over from the first.
            heard.types.clear();
            GRaceStatus status;
            GRaceEventValues values;
            values.hasParameters = true;
            values.raceType = raceType;
            status.SetEventValues(values);
            // Has to exist before the pump below, because it is the observer that takes the
            // constants when they are delivered.
            CopsAndRobbersObserver observer;
            OLMSG_StartRound round;
            // Element i holds i + 0.5, so a field's value tells its place on the wire: PickUpDelay
            // at 9.5 comes from index 9, HurryUpTime at 11.5 from index 11.
            for (int i = 0; i < 12; ++i)
                round.constants[i] = 0.5f + float(i);
            round.roundValueA = 30;
            round.roundValueB = 45;
            PacketBitBuffer b;
            round.Serialize(b);
            ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
            ProcessIncomingOnlineMessages();
            while (EventSys::Pump(0)) {
            }
            const CopsAndRobbersConstants& got = observer.GetConstants();
            if (raceType == 3) {
                EXPECT_EQ(heard.types, (std::vector<uint32_t>{MCopsAndRobbersConstants::kType, M::MLoadingComplete::kType}));
                EXPECT_FLOAT_EQ(got.BustThreshold1, 0.5f);
                EXPECT_FLOAT_EQ(got.BustThreshold4, 3.5f);
                EXPECT_FLOAT_EQ(got.PursuitRadius, 4.5f);
                EXPECT_FLOAT_EQ(got.PickUpDelay, 9.5f);
                EXPECT_FLOAT_EQ(got.HurryUpTime, 11.5f);
                EXPECT_EQ(got.BustPoints, 30);
                EXPECT_EQ(got.DropOffPoints, 45);
            } else {
                // The message carried constants here too, yet none are posted and the observer
                // keeps its zeros.
                EXPECT_EQ(heard.types, (std::vector<uint32_t>{M::MLoadingComplete::kType}));
                EXPECT_EQ(got.BustPoints, 0);
                EXPECT_FLOAT_EQ(got.BustThreshold1, 0.0f);
            }
        }
        for (uint32_t& id : ids)
            Pellian::Handler::Unregister(&id);
    }
}

} // namespace
