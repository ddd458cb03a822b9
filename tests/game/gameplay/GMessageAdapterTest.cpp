// The message adapters: which adapter listens in each mode, the offline answers, the online
// adapter's peer messages and its awaited notification when the connection is lost, and the
// requests it must ignore.
#include "GMessageAdapterTestSupport.h"

#include "game/engine/events/PellianSystem.h"

#include <gtest/gtest.h>

using namespace AdapterTest;

namespace {

// Adds nothing to AdapterFixture. The tests steer the fake services through its `peers` member and
// read back from there what the adapters posted or sent to the peers.
class MessageAdapterTest : public AdapterFixture {};

// The types in order of arrival, without ports or payloads. Comparing the whole list also catches
// an extra notification, which a count of one type would miss.
std::vector<uint32_t> AdapterTypesHeard(const AdapterListener& l)
{
    std::vector<uint32_t> out;
    for (const auto& h : l.heard)
        out.push_back(h.type);
    return out;
}

} // namespace

TEST_F(MessageAdapterTest, ModeActivatesExactlyOneAdapter)
{
    // Before the first SetMode the mode is 0, the offline adapter is inactive and no handler is
    // registered. The totals further down are absolute, so they rely on this empty start.
    EXPECT_EQ(GIMessageAdapter::GetMode(), 0u);
    EXPECT_FALSE(GIMessageAdapter::Offline()->IsActive());
    EXPECT_EQ(Pellian::System::HandlerCount(), 0u);

    struct ModeCase {
        uint32_t mode;
        bool offline, online, disconnect, isOnline, isDisconnected;
    };
    // The modes are bits: 1 offline, 2 online, 4 disconnected. Mode 4 also counts as an online
    // mode, so code that needs live peers can't rely on IsOnlineMode alone. The last row goes back
    // to 1 to show that the disconnect adapter is switched off again.
    const ModeCase cases[] = {
        {1, true, false, false, false, false},
        {2, false, true, false, true, false},
        {4, false, false, true, true, true},
        {1, true, false, false, false, false},
    };
    for (const ModeCase& c : cases) {
        GIMessageAdapter::SetMode(c.mode);
        EXPECT_EQ(GIMessageAdapter::Offline()->IsActive(), c.offline) << c.mode;
        EXPECT_EQ(GIMessageAdapter::Online()->IsActive(), c.online) << c.mode;
        EXPECT_EQ(GIMessageAdapter::Disconnect()->IsActive(), c.disconnect) << c.mode;
        EXPECT_EQ(GIMessageAdapter::IsOnlineMode(), c.isOnline) << c.mode;
        EXPECT_EQ(GIMessageAdapter::IsDisconnectedMode(), c.isDisconnected) << c.mode;
    }
    // Base 9 + offline 15 handlers; activating again registers nothing twice.
    EXPECT_EQ(Pellian::System::HandlerCount(), 24u);
    // Both ways of activating twice are tried: setting the same mode again and calling Activate
    // directly. A second registration would make each request be answered twice.
    GIMessageAdapter::SetMode(1);
    GIMessageAdapter::Offline()->Activate();
    EXPECT_EQ(Pellian::System::HandlerCount(), 24u);
    GIMessageAdapter::SetMode(2);
    // 31 in all: the base's 9 plus 22 of the online adapter. Had the offline adapter's 15 stayed
    // registered, the total would be higher, so the sum also proves that the switch removed them.
    EXPECT_EQ(Pellian::System::HandlerCount(), 9u + 17u + 5u);
    GIMessageAdapter::SetMode(4);
    EXPECT_EQ(Pellian::System::HandlerCount(), 9u + 2u);
    // A value without bit 0, 1 or 2 stores the mode and changes no adapter.
    GIMessageAdapter::SetMode(8);
    // After such a value GetMode no longer tells which adapter is listening; only IsActive does.
    EXPECT_TRUE(GIMessageAdapter::Disconnect()->IsActive());
    EXPECT_EQ(GIMessageAdapter::GetMode(), 8u);
}

// Each ready message ends one round. In round 0 it brings a load of round 1, in round 1 a load of
// round 2, and in round 2, the last, the exit. The round index stays at 2 after the exit.
TEST_F(MessageAdapterTest, OfflineThreeRoundEventLoadsRoundsThenExits)
{
    GIMessageAdapter::SetMode(1);
    AdapterListener flow;
    flow.Listen(Msg::MNotifyLoadRound::kType, kGameplayPort);
    flow.Listen(Msg::MNotifyExitEvent::kType, kGameplayPort);
    for (int i = 0; i < 3; ++i) {
        Msg::MNotifyEventReady ready;
        ready.fVehicleDestroyed = 0;
        Deliver(ready, kGameplayPort);
    }
    ASSERT_EQ(flow.heard.size(), 3u);
    EXPECT_EQ(flow.heard[0].type, Msg::MNotifyLoadRound::kType);
    EXPECT_EQ(reinterpret_cast<const Msg::MNotifyLoadRound*>(flow.heard[0].bytes.data())->fRoundIndex, 1u);
    EXPECT_EQ(reinterpret_cast<const Msg::MNotifyLoadRound*>(flow.heard[0].bytes.data())->fHandicap, 0.0f);
    EXPECT_EQ(flow.heard[1].type, Msg::MNotifyLoadRound::kType);
    EXPECT_EQ(reinterpret_cast<const Msg::MNotifyLoadRound*>(flow.heard[1].bytes.data())->fRoundIndex, 2u);
    EXPECT_EQ(flow.heard[2].type, Msg::MNotifyExitEvent::kType);
    EXPECT_EQ(peers.round, 2);
}

// With fVehicleDestroyed set the event ends at once, although rounds remain: round 0 gives the
// exit and no load. The round index still moves from 0 to 1, so it can't be used to tell whether
// another round was loaded.
TEST_F(MessageAdapterTest, OfflineEndOfEventInRoundZeroExitsAndStillAdvances)
{
    GIMessageAdapter::SetMode(1);
    AdapterListener flow;
    flow.Listen(Msg::MNotifyLoadRound::kType, kGameplayPort);
    flow.Listen(Msg::MNotifyExitEvent::kType, kGameplayPort);
    Msg::MNotifyEventReady ready;
    ready.fVehicleDestroyed = 1;
    Deliver(ready, kGameplayPort);
    EXPECT_EQ(AdapterTypesHeard(flow), std::vector<uint32_t>{Msg::MNotifyExitEvent::kType});
    EXPECT_EQ(peers.round, 1);

    // Without a current hub nothing happens.
    peers.hasHub = false;
    // The listener keeps what it heard before, so a size still at 1 means that this second
    // delivery added nothing.
    Deliver(ready, kGameplayPort);
    EXPECT_EQ(flow.heard.size(), 1u);
}

// Online, the request is not answered on "Gameplay" directly. It goes to the peers, and the
// adapter remembers which notification the flow is waiting for, so that a lost connection can't
// leave the flow waiting forever.
TEST_F(MessageAdapterTest, OnlineLoadingCompleteWaitsForPeersAndIsPostedOnceOnDisconnect)
{
    GIMessageAdapter::SetMode(2);
    AdapterListener flow;
    flow.Listen(Msg::MLoadingComplete::kType, kGameplayPort);
    Msg::MLoadingComplete done;
    Deliver(done, kAdapterPort);
    EXPECT_EQ(peers.PeerCount(GAdapterPeerMessage::kRoundLoaded), 1);
    EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 0);
    EXPECT_EQ(GIMessageAdapter::Online()->GetPending(), GOnlineMessageAdapter::kPendingLoadingComplete);

    // The connection is lost before the peers answer.
    GIMessageAdapter::SetMode(4);
    // What the switch posts is queued, so the queue must be pumped before the listener is counted.
    PumpAll();
    EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 1);
    // Counted a second time at the services: the one notification heard was posted by an adapter
    // and did not come from the fake peers.
    EXPECT_EQ(peers.Of(Msg::MLoadingComplete::kType, kGameplayPort).size(), 1u);
    EXPECT_EQ(GIMessageAdapter::Online()->GetPending(), GOnlineMessageAdapter::kPendingNone);
    // The unanswered peer message is gone too. Left in the queue, it could still be answered later
    // and bring the notification a second time.
    EXPECT_TRUE(peers.peerQueue.empty());
    // Entering mode 4 again finds no pending step, so it posts nothing more.
    GIMessageAdapter::SetMode(4);
    PumpAll();
    EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 1);
}

// The counterpart of the interrupted step: here the peers answer first. Hearing their answer on
// "Gameplay" clears the pending step, and the later switch to mode 4 has nothing left to complete.
TEST_F(MessageAdapterTest, OnlineAnsweredStepIsNotPostedAgainOnDisconnect)
{
    GIMessageAdapter::SetMode(2);
    AdapterListener flow;
    flow.Listen(Msg::MLoadingComplete::kType, kGameplayPort);
    Msg::MLoadingComplete done;
    Deliver(done, kAdapterPort);
    peers.AnswerAll();
    PumpAll();
    EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 1);
    EXPECT_EQ(GIMessageAdapter::Online()->GetPending(), GOnlineMessageAdapter::kPendingNone);
    GIMessageAdapter::SetMode(4);
    PumpAll();
    EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 1);
}

// The peers' answer would normally end the pre-race wait. If the connection goes first, the switch
// has to do that work itself as well as post the notification; with the notification alone the
// game would stay in its pre-race wait.
TEST_F(MessageAdapterTest, OnlinePreRaceSynchInterruptedCompletesLocally)
{
    GIMessageAdapter::SetMode(2);
    peers.activeGame = true;
    peers.localRacerKey = 77;
    peers.phase = 5;
    peers.preRaceWait = true;
    AdapterListener flow;
    flow.Listen(Msg::MPreRaceSynch::kType, kGameplayPort);
    Msg::MPreRaceSynch synch;
    Deliver(synch, kAdapterPort);
    ASSERT_EQ(peers.PeerCount(GAdapterPeerMessage::kRacerReady), 1);
    // The peer message carries the local racer's key, 77, so that the peers know who is ready.
    EXPECT_EQ(peers.peerSent.back().a, 77);
    EXPECT_EQ(peers.peerRaceState, 8);
    // Sending the ready message does not end the wait; until an answer or a disconnect it stays
    // set and nothing is heard on "Gameplay".
    EXPECT_TRUE(peers.preRaceWait);
    EXPECT_EQ(flow.Count(Msg::MPreRaceSynch::kType), 0);

    GIMessageAdapter::SetMode(4);
    PumpAll();
    EXPECT_FALSE(peers.preRaceWait);
    EXPECT_EQ(flow.Count(Msg::MPreRaceSynch::kType), 1);
    // The switch also moves the phase from 5 to 6, which the online layer would otherwise have
    // done.
    EXPECT_EQ(peers.phase, 6);
}

TEST_F(MessageAdapterTest, OnlineEventReadyPendingFollowsThePhaseAndTheLastRound)
{
    struct ReadyCase {
        int phase, round;
        int32_t pending;
        uint32_t postedOnDisconnect; // 0: nothing
    };
    // In phase 3 a load is awaited whatever the round. In another phase the round decides: index
    // 2, the last, awaits the exit, while index 1 awaits nothing and so has nothing to complete on
    // disconnect.
    const ReadyCase cases[] = {
        {3, 0, GOnlineMessageAdapter::kPendingLoadRound, Msg::MNotifyLoadRound::kType},
        {5, 2, GOnlineMessageAdapter::kPendingExitEvent, Msg::MNotifyExitEvent::kType},
        {5, 1, GOnlineMessageAdapter::kPendingNone, 0},
    };
    for (const ReadyCase& c : cases) {
        // The previous case's disconnect may have posted, and the checks below look at the whole
        // list, so it is emptied for each case.
        peers.posts.clear();
        peers.phase = c.phase;
        peers.round = c.round;
        GIMessageAdapter::SetMode(2);
        Msg::MNotifyEventReady ready;
        Deliver(ready, kGameplayPort);
        EXPECT_EQ(GIMessageAdapter::Online()->GetPending(), c.pending) << c.phase << " " << c.round;
        peers.phase = 0; // the disconnect adapter then reloads nothing itself
        GIMessageAdapter::SetMode(4);
        PumpAll();
        if (c.postedOnDisconnect == 0) {
            EXPECT_TRUE(peers.posts.empty());
        } else {
            ASSERT_EQ(peers.posts.size(), 1u);
            EXPECT_EQ(peers.posts[0].type, c.postedOnDisconnect);
            if (c.postedOnDisconnect == Msg::MNotifyLoadRound::kType) {
                // The index posted is the event's current round, 0 here, not the one after it. In
                // phase 3 the event already stands at the round to be loaded, so adding one would
                // skip a round.
                EXPECT_EQ(peers.posts[0].As<Msg::MNotifyLoadRound>().fRoundIndex, uint32_t(c.round));
            }
        }
    }
}

// The pending step is always a loading-complete here, yet each of the four notification types
// clears it. The adapter does not compare the type with the step it remembers: the flow has moved
// on, and a disconnect must not post an old notification.
TEST_F(MessageAdapterTest, OnlineAnyAwaitedNotificationClearsThePendingStep)
{
    const uint32_t types[] = {Msg::MNotifyLoadRound::kType, Msg::MLoadingComplete::kType, Msg::MPreRaceSynch::kType,
                              Msg::MNotifyExitEvent::kType};
    GIMessageAdapter::SetMode(2);
    for (uint32_t type : types) {
        Msg::MLoadingComplete done;
        Deliver(done, kAdapterPort);
        ASSERT_EQ(GIMessageAdapter::Online()->GetPending(), GOnlineMessageAdapter::kPendingLoadingComplete);
        // Only the type varies, so the message is built by hand. Its size must be that of the real
        // record, 24 bytes for the load and 16 for the others, and the zeroed storage supplies the
        // load's payload.
        Pellian::Message m{type, 0, type == Msg::MNotifyLoadRound::kType ? 24u : 16u, 0};
        alignas(8) uint8_t storage[24] = {};
        std::memcpy(storage, &m, sizeof m);
        DeliverMessage(*reinterpret_cast<Pellian::Message*>(storage), kGameplayPort);
        EXPECT_EQ(GIMessageAdapter::Online()->GetPending(), GOnlineMessageAdapter::kPendingNone) << type;
    }
}

TEST_F(MessageAdapterTest, HubEventStartOutsideTheListIsIgnored)
{
    GIMessageAdapter::SetMode(1);
    struct StartCase {
        uint32_t index;
        bool hub, canOpen;
        bool started;
    };
    // The fake hub accepts indices 0 to 2, so 3 is the first one refused. 0xFFFFFFFF would be -1
    // as a signed int and would slip past a check that only compares with the count. The last two
    // rows hold a valid index but lack the hub or the right to open the world map.
    const StartCase cases[] = {
        {0, true, true, true},        {2, true, true, true},         {3, true, true, false},
        {0xFFFFFFFF, true, true, false}, {1000000, true, true, false}, {1, false, true, false},
        {1, true, false, false},
    };
    for (const StartCase& c : cases) {
        peers.posts.clear();
        peers.events.clear();
        // -1 stands for no selection, so a refused request that selected an event all the same
        // would show.
        peers.selectedEvent = -1;
        peers.preRaceWait = false;
        peers.hasHub = c.hub;
        peers.canOpenWorldMap = c.canOpen;
        Msg::MHubEventStart start;
        start.fEventIndex = c.index;
        Deliver(start, kFrontendPort);
        const auto posted = peers.Of(Msg::MHubEventStart::kType, kGameplayPort);
        if (c.started) {
            ASSERT_EQ(posted.size(), 1u) << c.index;
            EXPECT_EQ(posted[0].As<Msg::MHubEventStart>().fEventIndex, c.index);
            EXPECT_EQ(peers.selectedEvent, int(c.index));
            EXPECT_TRUE(peers.preRaceWait);
            EXPECT_EQ(peers.events, std::vector<int>{1});
        } else {
            // A refused request must leave no trace: no post, no selection, no pre-race wait and
            // no logged event. Setting the wait without starting an event would leave the game
            // waiting for nothing.
            EXPECT_TRUE(posted.empty()) << c.index;
            EXPECT_EQ(peers.selectedEvent, -1);
            EXPECT_FALSE(peers.preRaceWait);
            EXPECT_TRUE(peers.events.empty());
        }
    }
}

TEST_F(MessageAdapterTest, HubLoadRoomRecordIsTwentyEightZeroedBytes)
{
    Msg::MHubLoadRoom room;
    // The header takes 16 of the 28 bytes, leaving 12 for the fields. The size is also stored in
    // the header, so a change to the record has to keep both in step.
    ASSERT_EQ(sizeof(room), 28u);
    EXPECT_EQ(room.header.type, UCrc32::Constant("MHubLoadRoom"));
    EXPECT_EQ(room.header.size, 28u);
    EXPECT_EQ(room.fGameRoomIndex, 0);
    EXPECT_EQ(room.fRaceType, 0);
    EXPECT_EQ(room.fServerCarId, 0);
    // The online adapter hears it and does nothing with it.
    GIMessageAdapter::SetMode(2);
    Deliver(room, kGameplayPort);
    EXPECT_TRUE(peers.posts.empty());
    EXPECT_TRUE(peers.peerSent.empty());
}

TEST_F(MessageAdapterTest, RacerFinishedPostsHurryUpBeforeTheRaceFinishedCheck)
{
    peers.hasRaceStatus = true;
    // The two racers differ in their first flag, and only the one that has it set can start the
    // hurry-up timer. Neither has the second flag, which decides whether a result goes to the
    // peers.
    peers.racers[0x101] = GAdapterRacer{true, false, 5, nullptr};
    peers.racers[0x102] = GAdapterRacer{false, false, 6, nullptr};
    struct FinishCase {
        uint32_t mode;
        int players;
        uint32_t vehicle;
        int reason;
        bool blocked;
        std::vector<uint32_t> posted;
    };
    const uint32_t hurry = Msg::MStartHurryUpTimer::kType, done = Msg::MNotifyRaceFinished::kType;
    // The hurry-up timer needs reason 6, the racer's first flag, and either online mode or more
    // than one player: offline with one player gives only the finish, with two players both.
    // Reason 0 gives nothing at all, while reason 1 gives the finish without the timer.
    const FinishCase cases[] = {
        {1, 1, 0x101, 0, false, {}},
        {2, 1, 0x101, 6, false, {hurry, done}},
        {1, 2, 0x101, 6, false, {hurry, done}},
        {1, 1, 0x101, 6, false, {done}},
        {2, 1, 0x102, 6, false, {done}},
        {2, 1, 0x101, 1, false, {done}},
        {2, 1, 0x101, 6, true, {hurry}},
        {4, 1, 0x101, 6, false, {}}, // the disconnect adapter does not listen
        {2, 1, 0x999, 6, false, {}}, // not a racer of the running race
    };
    for (const FinishCase& c : cases) {
        peers.posts.clear();
        peers.players = c.players;
        // Blocking holds back only the race-finished notification. The timer is posted before that
        // check, so the blocked case still expects it.
        peers.finishBlocked = c.blocked;
        GIMessageAdapter::SetMode(c.mode);
        Msg::MNotifyRacerFinished finished;
        finished.fRacer = c.vehicle;
        finished.fReason = c.reason;
        Deliver(finished, kAdapterPort);
        std::vector<uint32_t> types;
        for (const AdapterPost& p : peers.posts)
            types.push_back(p.type);
        // The lists are compared in order, so the timer has to come before the finish and not
        // merely be present.
        EXPECT_EQ(types, c.posted) << c.mode << " " << c.vehicle << " " << c.reason;
        for (const AdapterPost& p : peers.posts) {
            EXPECT_EQ(p.port, kGameplayPort);
            if (p.type == hurry) {
                EXPECT_EQ(p.As<Msg::MStartHurryUpTimer>().fCountdownTime, 30.0f);
                EXPECT_EQ(p.As<Msg::MStartHurryUpTimer>().fIsFinishTimer, 1);
            } else {
                // The finish type is 0 for each case, whether the reason was 1 or 6: the racer's
                // reason is not passed on.
                EXPECT_EQ(p.As<Msg::MNotifyRaceFinished>().fFinishType, 0);
            }
        }
    }
}

TEST_F(MessageAdapterTest, OnlineRacerFinishedSendsTheLocalOpponentsResult)
{
    // Both racers share this block and differ in key and second flag, so the single message sent
    // below shows that having results is not enough: the racer must also be marked as local.
    uint8_t results[120];
    for (int i = 0; i < 120; ++i)
        results[i] = uint8_t(i);
    peers.hasRaceStatus = true;
    peers.racers[0x201] = GAdapterRacer{false, true, 41, results};
    peers.racers[0x202] = GAdapterRacer{false, false, 42, results};
    GIMessageAdapter::SetMode(2);
    for (uint32_t vehicle : {0x201u, 0x202u}) {
        Msg::MNotifyRacerFinished finished;
        finished.fRacer = vehicle;
        finished.fReason = 1;
        Deliver(finished, kAdapterPort);
    }
    ASSERT_EQ(peers.PeerCount(GAdapterPeerMessage::kRacerFinished), 1);
    EXPECT_EQ(peers.peerSent[0].a, 41);
    EXPECT_EQ(peers.peerSent[0].blockSize, 120u);
    // This compares addresses, not contents. The peer message points at the racer's own block,
    // which therefore has to stay alive as long as the message is in use.
    EXPECT_EQ(peers.peerSent[0].block, results);
}

TEST_F(MessageAdapterTest, OfflinePickUpsDropOffsAndBusts)
{
    peers.opponents[0x301] = GAdapterOpponent{11, 1, true, true};
    peers.opponents[0x302] = GAdapterOpponent{12, 2, false, true};
    GIMessageAdapter::SetMode(1);
    struct RequestCase {
        uint32_t request, vehicle, notify;
        bool notified;
    };
    // 0x301 is a known opponent that may be picked up and dropped off. 0x302 is known too but is
    // refused, and 0x999 is no opponent at all; both must end without a post.
    const RequestCase cases[] = {
        {Msg::MRequestPickUp::kType, 0x301, Msg::MNotifyPickUp::kType, true},
        {Msg::MRequestDropOff::kType, 0x301, Msg::MNotifyDropOff::kType, true},
        {Msg::MRequestPickUp::kType, 0x302, Msg::MNotifyPickUp::kType, false},
        {Msg::MRequestDropOff::kType, 0x999, Msg::MNotifyDropOff::kType, false},
    };
    for (const RequestCase& c : cases) {
        peers.posts.clear();
        // One record type serves both requests, with its type overwritten below. This relies on
        // the pick-up and drop-off requests having the same layout.
        Msg::MRequestPickUp request;
        request.header.type = c.request;
        request.fElement = c.vehicle;
        Deliver(request, kAdapterPort);
        if (!c.notified) {
            EXPECT_TRUE(peers.posts.empty()) << c.vehicle;
            continue;
        }
        ASSERT_EQ(peers.posts.size(), 2u);
        // One accepted request is announced twice, to "Gameplay" first and then to "Frontend".
        EXPECT_EQ(peers.posts[0].port, kGameplayPort);
        EXPECT_EQ(peers.posts[1].port, kFrontendPort);
        for (const AdapterPost& p : peers.posts) {
            EXPECT_EQ(p.type, c.notify);
            // The notification names the opponent by its id, 11, and not by the vehicle handle
            // 0x301 that came with the request.
            EXPECT_EQ(p.As<Msg::MNotifyPickUp>().fOpponentId, 11u);
        }
    }
    peers.posts.clear();
    Msg::MRequestDropOffPoint point;
    point.fPointIndex = 4;
    Deliver(point, kAdapterPort);
    ASSERT_EQ(peers.posts.size(), 1u);
    EXPECT_EQ(peers.posts[0].type, Msg::MNotifyDropOffPoint::kType);
    EXPECT_EQ(peers.posts[0].As<Msg::MNotifyDropOffPoint>().fPointIndex, 4);

    peers.posts.clear();
    // Built with key 11 and true; the answer keeps the key but comes back with fBusted 0.
    MNotifyPlayerBusted busted(11, true);
    DeliverMessage(busted, kAdapterPort);
    ASSERT_EQ(peers.posts.size(), 1u);
    EXPECT_EQ(peers.posts[0].port, kGameplayPort);
    EXPECT_EQ(peers.posts[0].As<MNotifyPlayerBusted>().fRacerKey, 11u);
    EXPECT_EQ(peers.posts[0].As<MNotifyPlayerBusted>().fBusted, 0);
}

TEST_F(MessageAdapterTest, OfflineHubAndArbitrationAnswers)
{
    GIMessageAdapter::SetMode(1);
    Msg::MHubEventChanged changed;
    changed.fEventIndex = 2;
    changed.fMinPlayers = 3;
    changed.fPublic = 1;
    // One delivery sets off a chain, because the adapter hears its own re-posted message. The
    // posts are therefore checked as one ordered list, once the delivery is over.
    Deliver(changed, kFrontendPort);
    // The acknowledgement, the re-posted change, and (hearing that on "Gameplay") the load.
    ASSERT_EQ(peers.posts.size(), 3u);
    EXPECT_EQ(peers.posts[0].type, Msg::MHubEventChangedAcknowledge::kType);
    EXPECT_EQ(peers.posts[1].type, Msg::MHubEventChanged::kType);
    // The re-posted change must carry the request's values, 3 and 1. A newly made record with
    // default fields would pass the type check but lose them.
    EXPECT_EQ(peers.posts[1].As<Msg::MHubEventChanged>().fMinPlayers, 3);
    EXPECT_EQ(peers.posts[1].As<Msg::MHubEventChanged>().fPublic, 1);
    EXPECT_EQ(peers.posts[2].type, Msg::MHubEventLoad::kType);

    peers.posts.clear();
    Msg::MNotifyArbitrationEntered arbitration;
    Deliver(arbitration, kGameplayPort);
    ASSERT_EQ(peers.posts.size(), 1u);
    EXPECT_EQ(peers.posts[0].type, Msg::MNotifyExitArbitration::kType);
    EXPECT_EQ(peers.posts[0].port, kGameplayPort);

    // Disconnected: through "Adapter", where the base forwards it to "Gameplay".
    GIMessageAdapter::SetMode(4);
    // Cleared after the switch, so that only the answer to the arbitration message is counted.
    peers.posts.clear();
    Deliver(arbitration, kGameplayPort);
    ASSERT_EQ(peers.posts.size(), 2u);
    EXPECT_EQ(peers.posts[0].port, kAdapterPort);
    EXPECT_EQ(peers.posts[1].port, kGameplayPort);
    EXPECT_EQ(peers.posts[1].type, Msg::MNotifyExitArbitration::kType);
}

TEST_F(MessageAdapterTest, EscapeFlagsRequestsAndSafeToLeave)
{
    GIMessageAdapter::SetMode(1);
    EXPECT_FALSE(GIMessageAdapter::IsSafeToLeave());
    peers.playState = 1;
    peers.playerFree = true;
    EXPECT_TRUE(GIMessageAdapter::IsSafeToLeave());
    // Back to 0, so that the result below rests on the message's flag and not on the play state
    // that allowed leaving just before.
    peers.playState = 0;
    Msg::MNotifyEscapeSafe safe;
    safe.fIsSafe = 1;
    Deliver(safe, kGameplayPort);
    EXPECT_TRUE(GIMessageAdapter::IsSafeToLeave());

    struct EscapeCase {
        uint32_t mode;
        int32_t flags;
        bool changed;
    };
    // Offline, a request without flags is ignored and one with flag 8 is carried out. Online and
    // disconnected carry it out even with flags 0.
    const EscapeCase cases[] = {{1, 0, false}, {1, 8, true}, {2, 0, true}, {4, 0, true}};
    for (const EscapeCase& c : cases) {
        peers.events.clear();
        peers.room = true;
        // Starts as true because a request that is carried out clears it; starting from false, the
        // clearing could not be seen.
        peers.roomLeaving = true;
        GIMessageAdapter::SetMode(c.mode);
        Msg::MNotifyEscaped request;
        request.fReason = c.flags;
        Deliver(request, kAdapterPort);
        EXPECT_EQ(peers.events, c.changed ? std::vector<int>{105} : std::vector<int>{}) << c.mode << " " << c.flags;
        EXPECT_EQ(peers.roomLeaving, !c.changed);
    }
    // Escaped on "Gameplay": the room's leaving flag in an online mode, the peer game shut down.
    peers.roomLeaving = false;
    // The same message type as in the loop, but the port changes its meaning: on "Adapter" it is a
    // request that clears the leaving flag, on "Gameplay" it sets the flag. Mode 4, left from the
    // last case, counts as an online mode.
    Msg::MNotifyEscaped escaped;
    Deliver(escaped, kGameplayPort);
    EXPECT_TRUE(peers.roomLeaving);
    // The count covers the whole test, so it also shows that none of the four requests on
    // "Adapter" shut the peer game down.
    EXPECT_EQ(peers.shutdowns, 1);
}
