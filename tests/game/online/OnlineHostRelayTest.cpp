// The relay a hosting program runs: clock samples answered to their sender alone (the host's own
// on the spot), the room set-up in the order players ask, hub entries stamped with the sender and
// sent to all, the host's start loading the event, the grid and start time once every racer
// loaded, official results by race time once every racer reported, what is passed on and to
// whom, what is refused (relay-only messages, another racer's or player's id, a start from a
// player, bytes that do not read back), a player leaving mid-race, the next event after the
// results (its round constants before its start), and a round of cops and robbers agreed for
// everyone (its notifications back to their sender too, the first ask for a point winning, only
// the carrier ending a carry).
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineHostRelay.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t gOhrTicks = 5000;
uint32_t OhrTicks() { return gOhrTicks; }

constexpr int32_t kOhrHost = 10, kOhrRacer = 20, kOhrThird = 30;

// The host's side of a star game of three players: what went to every player and to one.
struct OhrStar : IOnlinePeerGame {
    struct Datagram {
        int32_t to; // -1: every remote player
        std::vector<uint8_t> bytes;
        bool reliable;
    };
    std::vector<Datagram> sent;
    int32_t players[3] = {kOhrHost, kOhrRacer, kOhrThird};
    int32_t count = 3;
    void SendToAll(const uint8_t* bytes, int32_t n, bool reliable, int32_t) override
    {
        sent.push_back({-1, std::vector<uint8_t>(bytes, bytes + n), reliable});
    }
    void SendToPlayer(int32_t player, const uint8_t* bytes, int32_t n, bool reliable) override
    {
        sent.push_back({player, std::vector<uint8_t>(bytes, bytes + n), reliable});
    }
    int32_t PlayerCount() override { return count; }
    int32_t PlayerAt(int32_t i) override { return i >= 0 && i < count ? players[i] : -1; }
    int32_t LocalPlayer() override { return kOhrHost; }
    const char* PlayerName(int32_t id) override
    {
        return id == kOhrHost ? "Host" : id == kOhrRacer ? "Racer" : id == kOhrThird ? "Third" : nullptr;
    }
    bool IsHost() override { return true; }
    // The type ids that reached `player` (sent to it or to everyone), in order.
    std::vector<uint32_t> TypesTo(int32_t player) const
    {
        std::vector<uint32_t> types;
        for (const Datagram& d : sent)
            if (d.to == player || d.to == -1)
                types.push_back(uint32_t(d.bytes[0]) << 24 | uint32_t(d.bytes[1]) << 16 | uint32_t(d.bytes[2]) << 8 |
                                d.bytes[3]);
        return types;
    }
};

// What the host's own handlers took, read back.
struct OhrHandled {
    uint32_t type;
    int32_t peer;
    std::vector<uint8_t> bytes;
};
std::vector<OhrHandled> gOhrHandled;
void OhrRecord(IOnlineMessage& message, int32_t peer)
{
    PacketBitBuffer b;
    message.Serialize(b);
    gOhrHandled.push_back({message.GetTypeId(), peer, std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize())});
}

template <typename T>
T OhrReadBack(const std::vector<uint8_t>& bytes)
{
    T message;
    PacketBitBuffer b;
    b.SetData(bytes.data(), bytes.size());
    EXPECT_TRUE(message.Deserialize(b));
    return message;
}

class OnlineHostRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnlineMessagePool();
        SetOnlineTickSource(&OhrTicks);
        gOhrTicks = 5000;
        StartOnlineSession();
        ClearAllOnlineMessages();
        SetOnlineMessageHandler(&OhrRecord);
        gOhrHandled.clear();
        baseSlots = OnlineMessageSlotsInUse();
        relay.Attach(&star);
    }
    void TearDown() override
    {
        relay.Attach(nullptr);
        ClearAllOnlineMessages();
        EXPECT_EQ(OnlineMessageSlotsInUse(), baseSlots);
        SetOnlineMessageHandler(nullptr);
        SetOnlineTickSource(nullptr);
    }
    template <typename T>
    std::vector<uint8_t> Bytes(T& message)
    {
        PacketBitBuffer b;
        message.Serialize(b);
        return std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize());
    }
    // A message from a remote player, or (player == host) one the host's transport sends.
    template <typename T>
    void From(int32_t player, T message)
    {
        const std::vector<uint8_t> bytes = Bytes(message);
        if (player == kOhrHost)
            relay.SendToAll(bytes.data(), int32_t(bytes.size()), true, 1);
        else
            relay.FromPlayer(player, bytes.data(), int32_t(bytes.size()));
        ProcessIncomingOnlineMessages();
    }
    std::vector<uint32_t> HandledTypes() const
    {
        std::vector<uint32_t> types;
        for (const OhrHandled& h : gOhrHandled)
            types.push_back(h.type);
        return types;
    }
    const OhrStar::Datagram* Last(uint32_t type) const
    {
        for (auto it = star.sent.rbegin(); it != star.sent.rend(); ++it)
            if (it->bytes[3] == type && it->bytes[0] == 0)
                return &*it;
        return nullptr;
    }
    // Host and Racer admitted and in the hub.
    void Seat2()
    {
        From(kOhrHost, OLMSG_ReadyForGameRoomInit());
        From(kOhrRacer, OLMSG_ReadyForGameRoomInit());
        OLMSG_EnterHub hub;
        hub.racerId = 1;
        From(kOhrHost, hub);
        hub.racerId = 2;
        From(kOhrRacer, hub);
    }
    void RaceTo2()
    {
        Seat2();
        From(kOhrHost, OLMSG_HostStartRaceNow());
        From(kOhrHost, OLMSG_EventReady());
        From(kOhrRacer, OLMSG_EventReady());
        ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
    }
    // The host finishes first (80 s), the racer second (90 s), and both ask for the results.
    void BothFinish()
    {
        From(kOhrHost, Finished(1, 80.0f));
        From(kOhrHost, OLMSG_ReadyForArbitration());
        From(kOhrRacer, Finished(2, 90.0f));
        From(kOhrRacer, OLMSG_ReadyForArbitration());
    }
    OLMSG_RacerFinished Finished(int32_t racer, float time)
    {
        OLMSG_RacerFinished f;
        f.racerKey = racer;
        f.result.flags = 1;
        f.result.totalTime = time;
        return f;
    }
    OhrStar star;
    OnlineHostRelay relay;
    int baseSlots = 0;
};

TEST_F(OnlineHostRelayTest, AClockSampleIsAnsweredToItsSenderAloneWithTheRelayClock)
{
    gOhrTicks += 2500; // the relay's clock reads 2.5 s
    OLMSG_ClockSync sample;
    sample.sendTime = 1234;
    From(kOhrRacer, sample);
    ASSERT_EQ(star.sent.size(), 1u);
    EXPECT_EQ(star.sent[0].to, kOhrRacer);
    EXPECT_FALSE(star.sent[0].reliable);
    const auto answer = OhrReadBack<OLMSG_ClockSync>(star.sent[0].bytes);
    EXPECT_EQ(answer.sendTime, 1234u);
    EXPECT_FLOAT_EQ(answer.clockValue, 2.5f);
    // The host took nothing: a player's sample is not an answer for it.
    EXPECT_TRUE(gOhrHandled.empty());

    // The host's own sample never reaches a player: it is answered here.
    sample.sendTime = 777;
    From(kOhrHost, sample);
    EXPECT_EQ(star.sent.size(), 1u);
    ASSERT_EQ(gOhrHandled.size(), 1u);
    EXPECT_EQ(gOhrHandled[0].type, uint32_t(OLMSGType_ClockSync));
    EXPECT_EQ(gOhrHandled[0].peer, -1);
    const auto own = OhrReadBack<OLMSG_ClockSync>(gOhrHandled[0].bytes);
    EXPECT_EQ(own.sendTime, 777u);
    EXPECT_FLOAT_EQ(own.clockValue, 2.5f);
    EXPECT_EQ(relay.Answered(), 2u);
}

TEST_F(OnlineHostRelayTest, PlayersTakeRacersInTheOrderTheyAskAndLearnTheRoom)
{
    From(kOhrHost, OLMSG_ReadyForGameRoomInit());
    const std::vector<uint32_t> setUp = {OLMSGType_GameRoomInitInfo, OLMSGType_GameRoomData,
                                         OLMSGType_RoomStateChanged, OLMSGType_LeaderChanged};
    EXPECT_EQ(HandledTypes(), setUp);
    EXPECT_TRUE(star.sent.empty());
    const auto hostInit = OhrReadBack<OLMSG_GameRoomInitInfo>(gOhrHandled[0].bytes);
    EXPECT_EQ(hostInit.racerId, 1u);
    EXPECT_EQ(hostInit.gridSlot, 0u);
    EXPECT_EQ(hostInit.fingerprint, GetOnlineBuildFingerprint());
    EXPECT_FLOAT_EQ(hostInit.carStateInterval, OnlineHostRelay::kCarStateInterval);
    EXPECT_STREQ(OhrReadBack<OLMSG_LeaderChanged>(gOhrHandled[3].bytes).name, "Host");

    OLMSG_EnterHub hub;
    hub.racerId = 1;
    From(kOhrHost, hub);
    // To every player and back to the host, stamped with the host's player id.
    ASSERT_NE(Last(OLMSGType_EnterHub), nullptr);
    EXPECT_EQ(Last(OLMSGType_EnterHub)->to, -1);
    EXPECT_EQ(OhrReadBack<OLMSG_EnterHub>(Last(OLMSGType_EnterHub)->bytes).playerId, uint32_t(kOhrHost));
    EXPECT_EQ(gOhrHandled.back().type, uint32_t(OLMSGType_EnterHub));

    star.sent.clear();
    From(kOhrRacer, OLMSG_ReadyForGameRoomInit());
    // The set-up and the racers already in the hub, to the newcomer alone.
    const std::vector<uint32_t> toRacer = {OLMSGType_GameRoomInitInfo, OLMSGType_GameRoomData,
                                           OLMSGType_RoomStateChanged, OLMSGType_LeaderChanged, OLMSGType_EnterHub};
    EXPECT_EQ(star.TypesTo(kOhrRacer), toRacer);
    EXPECT_TRUE(star.TypesTo(kOhrThird).empty());
    const auto racerInit = OhrReadBack<OLMSG_GameRoomInitInfo>(star.sent[0].bytes);
    EXPECT_EQ(racerInit.racerId, 2u);
    EXPECT_EQ(racerInit.gridSlot, 1u);
    EXPECT_EQ(OhrReadBack<OLMSG_EnterHub>(star.sent[4].bytes).racerId, 1u);
    // Asking again gives the same racer.
    star.sent.clear();
    From(kOhrRacer, OLMSG_ReadyForGameRoomInit());
    EXPECT_EQ(OhrReadBack<OLMSG_GameRoomInitInfo>(star.sent[0].bytes).racerId, 2u);
    EXPECT_EQ(relay.Seated(), 2);
    EXPECT_EQ(relay.InHub(), 1);
}

TEST_F(OnlineHostRelayTest, TheHostsStartLoadsTheEventThenTheGridStartAndResultsFollow)
{
    Seat2();
    star.sent.clear();
    gOhrHandled.clear();
    From(kOhrHost, OLMSG_HostStartRaceNow());
    ASSERT_NE(Last(OLMSGType_LoadEvent), nullptr);
    const auto load = OhrReadBack<OLMSG_LoadEvent>(Last(OLMSGType_LoadEvent)->bytes);
    ASSERT_EQ(load.count, 2u);
    EXPECT_EQ(load.entries[0].racerId, 1u);
    EXPECT_EQ(load.entries[1].racerId, 2u);
    EXPECT_EQ(load.entries[0].value, 0u) << "a race has no teams";
    EXPECT_EQ(load.entries[1].value, 0u);
    EXPECT_EQ(relay.GetPhase(), OnlineHostRelay::kLoading);

    From(kOhrHost, OLMSG_EventReady());
    EXPECT_EQ(Last(OLMSGType_StartRace), nullptr); // the racer has not loaded yet
    gOhrTicks += 1000;
    From(kOhrRacer, OLMSG_EventReady());
    ASSERT_NE(Last(OLMSGType_StartingGrid), nullptr);
    ASSERT_NE(Last(OLMSGType_StartRace), nullptr);
    const auto grid = OhrReadBack<OLMSG_StartingGrid>(Last(OLMSGType_StartingGrid)->bytes);
    ASSERT_EQ(grid.count, 2u);
    EXPECT_EQ(grid.entries[1].racerId, 2u);
    EXPECT_EQ(grid.entries[1].value, 1u);
    EXPECT_FLOAT_EQ(OhrReadBack<OLMSG_StartRace>(Last(OLMSGType_StartRace)->bytes).startTime,
                    1.0f + OnlineHostRelay::kStartDelaySeconds);

    // The host finishes later than the racer: the results go by race time.
    From(kOhrHost, Finished(1, 97.5f));
    From(kOhrHost, OLMSG_ReadyForArbitration());
    From(kOhrRacer, Finished(2, 95.25f));
    EXPECT_EQ(Last(OLMSGType_OfficialResults), nullptr);
    From(kOhrRacer, OLMSG_ReadyForArbitration());
    ASSERT_NE(Last(OLMSGType_OfficialResults), nullptr);
    EXPECT_EQ(Last(OLMSGType_OfficialResults)->to, -1);
    const auto results = OhrReadBack<OLMSG_OfficialResults>(Last(OLMSGType_OfficialResults)->bytes);
    ASSERT_EQ(results.count, 2u);
    EXPECT_EQ(results.entries[0].racerId, 2u);
    EXPECT_FLOAT_EQ(results.entries[0].result.totalTime, 95.25f);
    EXPECT_EQ(results.entries[1].racerId, 1u);
    EXPECT_EQ(gOhrHandled.back().type, uint32_t(OLMSGType_OfficialResults));
    EXPECT_TRUE(relay.ResultsSent());
}

TEST_F(OnlineHostRelayTest, AStatePassesOnToTheOthersAndTheHostButNotBackToItsSender)
{
    Seat2();
    star.sent.clear();
    gOhrHandled.clear();
    OLMSG_CarState state;
    state.racerId = 2;
    From(kOhrRacer, state);
    ASSERT_EQ(star.sent.size(), 1u);
    EXPECT_EQ(star.sent[0].to, kOhrThird);
    EXPECT_FALSE(star.sent[0].reliable);
    ASSERT_EQ(gOhrHandled.size(), 1u);
    EXPECT_EQ(gOhrHandled[0].peer, kOhrRacer);
    // The host's own state goes to every player.
    state.racerId = 1;
    star.sent.clear();
    From(kOhrHost, state);
    ASSERT_EQ(star.sent.size(), 2u);
    EXPECT_EQ(star.sent[0].to, kOhrRacer);
    EXPECT_EQ(star.sent[1].to, kOhrThird);
    EXPECT_EQ(relay.Relayed(), 2u);
}

// A player's latency report reaches everyone, its sender too (whose own record keeps it); one
// naming another player is refused.
TEST_F(OnlineHostRelayTest, ALatencyReportGoesToEveryoneTheSenderTooAndAForgedOneNowhere)
{
    Seat2();
    star.sent.clear();
    gOhrHandled.clear();
    OLMSG_LatencyInfo info;
    info.playerId = uint32_t(kOhrRacer);
    info.latency = 42.0f;
    From(kOhrRacer, info);
    std::vector<int32_t> to;
    for (const auto& sent : star.sent)
        to.push_back(sent.to);
    std::sort(to.begin(), to.end());
    std::vector<int32_t> everyone = {kOhrRacer, kOhrThird};
    std::sort(everyone.begin(), everyone.end());
    EXPECT_EQ(to, everyone);
    for (const auto& sent : star.sent)
        EXPECT_TRUE(sent.reliable);
    ASSERT_EQ(gOhrHandled.size(), 1u) << "and the host's own handlers";
    EXPECT_EQ(gOhrHandled[0].type, uint32_t(OLMSGType_LatencyInfo));

    const uint32_t refused = relay.Refused();
    star.sent.clear();
    gOhrHandled.clear();
    info.playerId = uint32_t(kOhrHost);
    From(kOhrRacer, info);
    EXPECT_TRUE(star.sent.empty());
    EXPECT_TRUE(gOhrHandled.empty());
    EXPECT_EQ(relay.Refused(), refused + 1);
}

TEST_F(OnlineHostRelayTest, ForgedAndMalformedMessagesAreRefusedAndGoNowhere)
{
    Seat2();
    From(kOhrHost, OLMSG_HostStartRaceNow());
    From(kOhrHost, OLMSG_EventReady());
    star.sent.clear();
    gOhrHandled.clear();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    OLMSG_StartRace start;
    start.startTime = 1.0f;
    OLMSG_EnterHub otherHub;
    otherHub.racerId = 1;
    OLMSG_CarState otherState;
    otherState.racerId = 1;
    OLMSG_LatencyInfo otherLatency;
    otherLatency.playerId = kOhrHost;
    OLMSG_RacerFinished otherFinish = Finished(1, 1.0f);
    OLMSG_OfficialResults results;
    results.count = 1;
    OLMSG_HostStartRaceNow startNow;
    std::vector<uint8_t> cut = Bytes(otherHub);
    cut.resize(6);
    const std::vector<Case> cases = {
        {"a start time", Bytes(start)},
        {"official results", Bytes(results)},
        {"another racer's hub entry", Bytes(otherHub)},
        {"another racer's car state", Bytes(otherState)},
        {"another player's latency", Bytes(otherLatency)},
        {"another racer's finish", Bytes(otherFinish)},
        {"a start request from a player", Bytes(startNow)},
        {"a cut hub entry", cut},
        {"an unknown type", {0, 0, 0, 99, 1, 2, 3, 4}},
        {"two bytes", {0, 1}},
    };
    uint32_t refused = relay.Refused();
    for (const Case& c : cases) {
        relay.FromPlayer(kOhrRacer, c.bytes.data(), int32_t(c.bytes.size()));
        ProcessIncomingOnlineMessages();
        EXPECT_EQ(relay.Refused(), ++refused) << c.what;
        EXPECT_TRUE(star.sent.empty()) << c.what;
        EXPECT_TRUE(gOhrHandled.empty()) << c.what;
    }
    // The room goes on: the racer's own load still starts the race.
    From(kOhrRacer, OLMSG_EventReady());
    EXPECT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
}

// A player whose program was ready before the host's asks first: racer 1 (grid slot 0, team 1 of
// a round) stays the host's, and the teams follow the racers, not who asked first.
TEST_F(OnlineHostRelayTest, RacerOneIsTheHostsEvenWhenAnotherPlayerAsksFirst)
{
    From(kOhrRacer, OLMSG_ReadyForGameRoomInit());
    ASSERT_FALSE(star.sent.empty());
    const auto racerInit = OhrReadBack<OLMSG_GameRoomInitInfo>(star.sent[0].bytes);
    EXPECT_EQ(racerInit.racerId, 2u);
    EXPECT_EQ(racerInit.gridSlot, 1u);
    From(kOhrHost, OLMSG_ReadyForGameRoomInit());
    ASSERT_FALSE(gOhrHandled.empty());
    const auto hostInit = OhrReadBack<OLMSG_GameRoomInitInfo>(gOhrHandled[0].bytes);
    EXPECT_EQ(hostInit.racerId, 1u);
    EXPECT_EQ(hostInit.gridSlot, 0u);
    // A third player comes after both.
    star.sent.clear();
    From(kOhrThird, OLMSG_ReadyForGameRoomInit());
    ASSERT_FALSE(star.sent.empty());
    EXPECT_EQ(OhrReadBack<OLMSG_GameRoomInitInfo>(star.sent[0].bytes).racerId, 3u);

    OLMSG_EnterHub hub;
    hub.racerId = 2;
    From(kOhrRacer, hub);
    hub.racerId = 1;
    From(kOhrHost, hub);
    From(kOhrHost, OLMSG_HostStartRaceNow());
    From(kOhrHost, OLMSG_EventReady());
    From(kOhrRacer, OLMSG_EventReady());
    ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
    BothFinish();
    OnlineHostRelay::RoundSetup round;
    ASSERT_TRUE(relay.NextEvent(&round));
    const auto load = OhrReadBack<OLMSG_LoadEvent>(Last(OLMSGType_LoadEvent)->bytes);
    ASSERT_EQ(load.count, 2u);
    EXPECT_EQ(load.entries[0].racerId, 1u);
    EXPECT_EQ(load.entries[0].value, 1u) << "the host's racer on team 1";
    EXPECT_EQ(load.entries[1].racerId, 2u);
    EXPECT_EQ(load.entries[1].value, 2u);
}

TEST_F(OnlineHostRelayTest, TheHostsProgramMayRunTheRoomItselfAndUnseatedPlayersAreCheckedAgainstTheSeats)
{
    // The host's own room message goes to the players as it is; the host keeps its own room.
    OLMSG_StartRace start;
    start.startTime = 12.5f;
    From(kOhrHost, start);
    ASSERT_EQ(star.TypesTo(kOhrRacer), std::vector<uint32_t>{OLMSGType_StartRace});
    EXPECT_FLOAT_EQ(OhrReadBack<OLMSG_StartRace>(star.sent[0].bytes).startTime, 12.5f);
    EXPECT_TRUE(gOhrHandled.empty());
    EXPECT_EQ(relay.Refused(), 0u);

    // Only the host is seated (racer 1): a player without a seat may send for a racer nobody
    // holds, never for the host's.
    From(kOhrHost, OLMSG_ReadyForGameRoomInit());
    star.sent.clear();
    OLMSG_CarState state;
    state.racerId = 7;
    From(kOhrRacer, state);
    EXPECT_EQ(star.TypesTo(kOhrThird), std::vector<uint32_t>{OLMSGType_CarState});
    state.racerId = 1;
    From(kOhrRacer, state);
    EXPECT_EQ(relay.Refused(), 1u);
    EXPECT_EQ(star.TypesTo(kOhrThird).size(), 1u);
}

TEST_F(OnlineHostRelayTest, APlayerWhoLeavesIsNotWaitedFor)
{
    // While the event loads: the start goes out once the host has loaded.
    Seat2();
    From(kOhrHost, OLMSG_HostStartRaceNow());
    From(kOhrHost, OLMSG_EventReady());
    relay.OnPlayerLeft(kOhrRacer);
    ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
    EXPECT_EQ(OhrReadBack<OLMSG_StartingGrid>(Last(OLMSGType_StartingGrid)->bytes).count, 1u);
    From(kOhrHost, Finished(1, 90.0f));
    From(kOhrHost, OLMSG_ReadyForArbitration());
    EXPECT_EQ(OhrReadBack<OLMSG_OfficialResults>(Last(OLMSGType_OfficialResults)->bytes).count, 1u);
}

TEST_F(OnlineHostRelayTest, AFinishedRacerWhoLeavesKeepsItsResult)
{
    RaceTo2();
    From(kOhrRacer, Finished(2, 80.0f));
    From(kOhrRacer, OLMSG_ReadyForArbitration());
    relay.OnPlayerLeft(kOhrRacer);
    EXPECT_EQ(Last(OLMSGType_OfficialResults), nullptr); // the host still races
    From(kOhrHost, Finished(1, 85.0f));
    From(kOhrHost, OLMSG_ReadyForArbitration());
    ASSERT_NE(Last(OLMSGType_OfficialResults), nullptr);
    const auto results = OhrReadBack<OLMSG_OfficialResults>(Last(OLMSGType_OfficialResults)->bytes);
    ASSERT_EQ(results.count, 2u);
    EXPECT_EQ(results.entries[0].racerId, 2u);
    EXPECT_EQ(results.entries[1].racerId, 1u);
}

TEST_F(OnlineHostRelayTest, TheNextEventLoadsAfterTheResultsAndItsRoundConstantsPrecedeItsStart)
{
    RaceTo2();
    OnlineHostRelay::RoundSetup round;
    for (int i = 0; i < 12; ++i)
        round.constants[i] = 1.5f * float(i + 1);
    round.valueA = 100;
    round.valueB = 250;
    EXPECT_FALSE(relay.NextEvent(&round)); // the first event has no results yet
    BothFinish();
    ASSERT_TRUE(relay.ResultsSent());
    EXPECT_EQ(relay.Events(), 1);

    star.sent.clear();
    ASSERT_TRUE(relay.NextEvent(&round));
    EXPECT_EQ(relay.Events(), 2);
    EXPECT_EQ(relay.GetPhase(), OnlineHostRelay::kLoading);
    // The grid goes ahead of the load (each machine sets the event's racers up from it as the event
    // loads): the room's two racers in their seats' slots, no one else.
    EXPECT_EQ(star.TypesTo(kOhrRacer),
              (std::vector<uint32_t>{OLMSGType_StartingGrid, OLMSGType_RoomStateChanged, OLMSGType_LoadEvent}));
    {
        const auto grid = OhrReadBack<OLMSG_StartingGrid>(Last(OLMSGType_StartingGrid)->bytes);
        ASSERT_EQ(grid.count, 2u);
        EXPECT_EQ(grid.entries[0].racerId, 1u);
        EXPECT_EQ(grid.entries[0].value, 0u);
        EXPECT_EQ(grid.entries[1].racerId, 2u);
        EXPECT_EQ(grid.entries[1].value, 1u);
    }
    {
        // A round's racers are in two teams, alternating in racer order: racer 1 (the host's) on
        // team 1, the cops of the first round.
        const auto load = OhrReadBack<OLMSG_LoadEvent>(Last(OLMSGType_LoadEvent)->bytes);
        ASSERT_EQ(load.count, 2u);
        EXPECT_EQ(load.entries[0].racerId, 1u);
        EXPECT_EQ(load.entries[0].value, 1u);
        EXPECT_EQ(load.entries[1].racerId, 2u);
        EXPECT_EQ(load.entries[1].value, 2u);
    }
    EXPECT_FALSE(relay.NextEvent(&round)); // it is loading

    From(kOhrHost, OLMSG_EventReady());
    EXPECT_EQ(Last(OLMSGType_LoadRound), nullptr); // the racer has not loaded the new event yet
    star.sent.clear();
    gOhrHandled.clear();
    From(kOhrRacer, OLMSG_EventReady());
    // Both loaded the event: its first round loads on every machine (each moves its event from
    // no round to round 0), and the start waits for both to have loaded it.
    EXPECT_EQ(star.TypesTo(kOhrRacer), (std::vector<uint32_t>{OLMSGType_LoadRound}));
    EXPECT_EQ(OhrReadBack<OLMSG_LoadRound>(Last(OLMSGType_LoadRound)->bytes).roundValue, 0u);
    EXPECT_EQ(relay.RoundIndex(), 0u);
    star.sent.clear();
    From(kOhrHost, OLMSG_RoundLoaded());
    EXPECT_EQ(Last(OLMSGType_StartRace), nullptr); // the racer has not loaded the round yet
    gOhrHandled.clear();
    From(kOhrRacer, OLMSG_RoundLoaded());
    EXPECT_EQ(star.TypesTo(kOhrRacer), (std::vector<uint32_t>{OLMSGType_RoundLoaded, OLMSGType_StartingGrid,
                                                               OLMSGType_StartRound, OLMSGType_StartRace}));
    // The host's machine hears the racer's word too, passed on after the start it completed.
    EXPECT_EQ(HandledTypes(), (std::vector<uint32_t>{OLMSGType_StartingGrid, OLMSGType_StartRound,
                                                     OLMSGType_StartRace, OLMSGType_RoundLoaded}));
    const auto constants = OhrReadBack<OLMSG_StartRound>(Last(OLMSGType_StartRound)->bytes);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(constants.constants[i], 1.5f * float(i + 1)) << i;
    EXPECT_EQ(constants.roundValueA, 100u);
    EXPECT_EQ(constants.roundValueB, 250u);

    // The second event's results come from its own finishes: the racer wins this one.
    From(kOhrRacer, Finished(2, 40.0f));
    From(kOhrRacer, OLMSG_ReadyForArbitration());
    star.sent.clear();
    From(kOhrHost, Finished(1, 45.0f));
    EXPECT_EQ(Last(OLMSGType_OfficialResults), nullptr); // the host has not reported yet
    From(kOhrHost, OLMSG_ReadyForArbitration());
    ASSERT_NE(Last(OLMSGType_OfficialResults), nullptr);
    const auto results = OhrReadBack<OLMSG_OfficialResults>(Last(OLMSGType_OfficialResults)->bytes);
    ASSERT_EQ(results.count, 2u);
    EXPECT_EQ(results.entries[0].racerId, 2u);
    EXPECT_FLOAT_EQ(results.entries[0].result.totalTime, 40.0f);
    EXPECT_EQ(results.entries[1].racerId, 1u);

    // An event without a round sends no constants.
    ASSERT_TRUE(relay.NextEvent(nullptr));
    From(kOhrHost, OLMSG_EventReady());
    star.sent.clear();
    From(kOhrRacer, OLMSG_EventReady());
    EXPECT_EQ(star.TypesTo(kOhrRacer), (std::vector<uint32_t>{OLMSGType_StartingGrid, OLMSGType_StartRace}));
}

TEST_F(OnlineHostRelayTest, TheEventsNextRoundsLoadThroughTheRoomWhichNamesEachRoundForEveryone)
{
    RaceTo2();
    BothFinish();
    EXPECT_FALSE(relay.NextRound(1)) << "the race is no round of cops and robbers";
    OnlineHostRelay::RoundSetup round;
    round.valueA = 100;
    ASSERT_TRUE(relay.NextEvent(&round));
    EXPECT_FALSE(relay.NextRound(1)) << "the event's first round is loading";
    From(kOhrHost, OLMSG_EventReady());
    From(kOhrRacer, OLMSG_EventReady());
    ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kLoading) << "the first round loads";
    EXPECT_FALSE(relay.NextRound(1)) << "the event's first round is loading";
    // A machine that has the round loaded asks for its pick-up point before the others said they
    // loaded it: the ask waits for the round's start, which follows every machine's load.
    const uint32_t refused = relay.Refused();
    OLMSG_NotifyPickUpPoint point;
    point.value = 1;
    From(kOhrHost, point);
    EXPECT_EQ(relay.Refused(), refused);
    EXPECT_EQ(relay.HeldRoundMessages(), 1);
    EXPECT_EQ(relay.RoundPoint(), -1);
    From(kOhrHost, OLMSG_RoundLoaded());
    EXPECT_EQ(relay.RoundPoint(), -1) << "the racer's machine is still loading the round";
    From(kOhrRacer, OLMSG_RoundLoaded());
    ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
    EXPECT_EQ(relay.HeldRoundMessages(), 0);
    EXPECT_EQ(relay.RoundPoint(), 1);
    EXPECT_FALSE(relay.NextRound(1)) << "the first round has no results yet";

    for (uint32_t next = 1; next <= 2; ++next) {
        SCOPED_TRACE(next);
        From(kOhrHost, Finished(1, 60.0f));
        From(kOhrHost, OLMSG_ReadyForArbitration());
        From(kOhrRacer, Finished(2, 50.0f));
        From(kOhrRacer, OLMSG_ReadyForArbitration());
        ASSERT_TRUE(relay.ResultsSent());
        star.sent.clear();
        gOhrHandled.clear();
        ASSERT_TRUE(relay.NextRound(next));
        ProcessIncomingOnlineMessages();
        EXPECT_EQ(relay.RoundIndex(), next);
        EXPECT_EQ(relay.Events(), 2) << "a round is no new event";
        // Every machine, the host's too, hears the round named; no team is handed out again.
        EXPECT_EQ(star.TypesTo(kOhrRacer), (std::vector<uint32_t>{OLMSGType_LoadRound}));
        EXPECT_EQ(HandledTypes(), (std::vector<uint32_t>{OLMSGType_LoadRound}));
        EXPECT_EQ(OhrReadBack<OLMSG_LoadRound>(Last(OLMSGType_LoadRound)->bytes).roundValue, next);

        // Each machine that loaded the round says so; the start waits for both. The host's
        // machine, loaded first, asks for the round's pick-up point: that waits for the start
        // too (a point given while the racer's machine still loads the round would be cleared
        // there as its round starts).
        star.sent.clear();
        From(kOhrHost, OLMSG_RoundLoaded());
        point.value = int32_t(next % 2);
        From(kOhrHost, point);
        EXPECT_EQ(Last(OLMSGType_StartRace), nullptr);
        EXPECT_EQ(Last(OLMSGType_NotifyPickUpPoint), nullptr);
        EXPECT_EQ(relay.RoundPoint(), -1);
        From(kOhrRacer, OLMSG_RoundLoaded());
        EXPECT_EQ(star.TypesTo(kOhrRacer),
                  (std::vector<uint32_t>{OLMSGType_RoundLoaded, OLMSGType_StartingGrid, OLMSGType_StartRound,
                                         OLMSGType_StartRace, OLMSGType_NotifyPickUpPoint}));
        EXPECT_EQ(relay.RoundPoint(), int32_t(next % 2));
        EXPECT_EQ(relay.Refused(), refused);
        EXPECT_EQ(OhrReadBack<OLMSG_StartRound>(Last(OLMSGType_StartRound)->bytes).roundValueA, 100u);
        ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
    }
    // Outside a round's load, a round-loaded word loads nothing.
    From(kOhrHost, OLMSG_RoundLoaded());
    EXPECT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
}

// A machine that loaded a round's event runs the round's observer, which may ask for its pick-up
// point before the room loads the event's round: the ask waits for the round's load and is then
// taken as if it came just then (the first ask still wins); a player who leaves takes its asks
// with it, and only a few asks are held.
TEST_F(OnlineHostRelayTest, ARoundAskWhileTheRoundsEventLoadsWaitsForTheRound)
{
    RaceTo2();
    BothFinish();
    OnlineHostRelay::RoundSetup round;
    ASSERT_TRUE(relay.NextEvent(&round));
    From(kOhrRacer, OLMSG_EventReady());

    const uint32_t refused = relay.Refused();
    OLMSG_NotifyPickUpPoint racerPoint;
    racerPoint.value = 0;
    OLMSG_NotifyPickUpPoint hostPoint;
    hostPoint.value = 1;
    star.sent.clear();
    gOhrHandled.clear();
    From(kOhrRacer, racerPoint);
    EXPECT_EQ(relay.Refused(), refused) << "the ask is held, not refused";
    EXPECT_EQ(relay.HeldRoundMessages(), 1);
    EXPECT_TRUE(star.sent.empty()) << "nothing goes out before the round loads";
    EXPECT_TRUE(gOhrHandled.empty());
    EXPECT_EQ(relay.RoundPoint(), -1);

    // The host's machine loads the event last: the round loads; the held ask still waits, for the
    // round's start. The host's ask as the round loads comes after the racer's.
    From(kOhrHost, OLMSG_EventReady());
    EXPECT_EQ(star.TypesTo(kOhrRacer), (std::vector<uint32_t>{OLMSGType_LoadRound}));
    EXPECT_EQ(relay.HeldRoundMessages(), 1);
    EXPECT_EQ(relay.RoundPoint(), -1);
    From(kOhrHost, hostPoint);
    EXPECT_EQ(relay.HeldRoundMessages(), 2);
    From(kOhrHost, OLMSG_RoundLoaded());
    const uint32_t passed = relay.PassedOver();
    star.sent.clear();
    gOhrHandled.clear();
    From(kOhrRacer, OLMSG_RoundLoaded());
    ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
    EXPECT_EQ(relay.HeldRoundMessages(), 0);
    // The first ask wins; the host's later one is passed over: one point for everyone.
    EXPECT_EQ(relay.RoundPoint(), 0);
    EXPECT_EQ(relay.PassedOver(), passed + 1);
    for (const int32_t to : {kOhrRacer, kOhrThird}) {
        const std::vector<uint32_t> types = star.TypesTo(to);
        const auto start = std::find(types.begin(), types.end(), OLMSGType_StartRace);
        const auto given = std::find(types.begin(), types.end(), OLMSGType_NotifyPickUpPoint);
        ASSERT_NE(given, types.end());
        EXPECT_LT(start, given) << "the point goes out after the round's start";
        EXPECT_EQ(std::count(types.begin(), types.end(), OLMSGType_NotifyPickUpPoint), 1);
    }
    EXPECT_EQ(OhrReadBack<OLMSG_NotifyPickUpPoint>(Last(OLMSGType_NotifyPickUpPoint)->bytes).value, 0);
    const std::vector<uint32_t> handled = HandledTypes();
    ASSERT_NE(std::find(handled.begin(), handled.end(), OLMSGType_NotifyPickUpPoint), handled.end());
    EXPECT_LT(std::find(handled.begin(), handled.end(), OLMSGType_StartRace),
              std::find(handled.begin(), handled.end(), OLMSGType_NotifyPickUpPoint))
        << "the host's machine hears the point after the start as well";
    EXPECT_EQ(relay.Refused(), refused);

    // The next event: a leaver's held asks go with it; beyond the bound asks are refused.
    BothFinish();
    ASSERT_TRUE(relay.NextEvent(&round));
    From(kOhrHost, OLMSG_EventReady());
    for (int i = 0; i < OnlineHostRelay::kHeldRoundMessages; ++i)
        From(kOhrRacer, racerPoint);
    EXPECT_EQ(relay.HeldRoundMessages(), OnlineHostRelay::kHeldRoundMessages);
    EXPECT_EQ(relay.Refused(), refused);
    From(kOhrRacer, racerPoint);
    EXPECT_EQ(relay.Refused(), refused + 1);
    EXPECT_EQ(relay.HeldRoundMessages(), OnlineHostRelay::kHeldRoundMessages);
    star.sent.clear();
    relay.OnPlayerLeft(kOhrRacer);
    // The racer who left is not waited for: the round loads with nothing held to take.
    EXPECT_EQ(relay.HeldRoundMessages(), 0);
    EXPECT_EQ(star.TypesTo(kOhrThird), (std::vector<uint32_t>{OLMSGType_LoadRound}));
    EXPECT_EQ(relay.RoundPoint(), -1);
}

TEST_F(OnlineHostRelayTest, APlayerWhoLeftAfterTheResultsIsNotInTheNextEvent)
{
    RaceTo2();
    From(kOhrRacer, Finished(2, 80.0f));
    From(kOhrRacer, OLMSG_ReadyForArbitration());
    relay.OnPlayerLeft(kOhrRacer);
    From(kOhrHost, Finished(1, 85.0f));
    From(kOhrHost, OLMSG_ReadyForArbitration());
    ASSERT_TRUE(relay.ResultsSent());
    ASSERT_TRUE(relay.NextEvent(nullptr));
    EXPECT_EQ(OhrReadBack<OLMSG_LoadEvent>(Last(OLMSGType_LoadEvent)->bytes).count, 1u);
    From(kOhrHost, OLMSG_EventReady());
    ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);
    From(kOhrHost, Finished(1, 30.0f));
    From(kOhrHost, OLMSG_ReadyForArbitration());
    EXPECT_EQ(OhrReadBack<OLMSG_OfficialResults>(Last(OLMSGType_OfficialResults)->bytes).count, 1u);
    // With nobody in the room there is no next event.
    relay.Attach(&star);
    EXPECT_FALSE(relay.NextEvent(nullptr));
}

TEST_F(OnlineHostRelayTest, TheRoundsNotificationsReachEveryoneTheSenderTooAndNameTheSendersRacer)
{
    Seat2();
    OLMSG_NotifyPickUpPoint point;
    point.value = 1;
    // Before a race is run no round is played.
    uint32_t refused = relay.Refused();
    star.sent.clear();
    From(kOhrHost, point);
    EXPECT_EQ(relay.Refused(), ++refused);
    EXPECT_TRUE(star.sent.empty());

    From(kOhrHost, OLMSG_HostStartRaceNow());
    From(kOhrHost, OLMSG_EventReady());
    From(kOhrRacer, OLMSG_EventReady());
    ASSERT_EQ(relay.GetPhase(), OnlineHostRelay::kRacing);

    // Sent to each player and taken by the host's handlers as they are, the sender included.
    struct Case {
        const char* what;
        int32_t from;
        std::vector<uint8_t> bytes;
        bool passes;
        bool backToSender;
    };
    OLMSG_NotifyPickUp ownPickUp;
    ownPickUp.value = 2;
    OLMSG_NotifyPickUp otherPickUp;
    otherPickUp.value = 1;
    OLMSG_NotifyDropOff ownDropOff;
    ownDropOff.value = 2;
    OLMSG_NotifyDropOff noRacer; // a new one names racer -1
    noRacer.value = -1;
    OLMSG_NotifyDropOffPoint dropPoint;
    dropPoint.value = 1;
    OLMSG_NotifyPlayerBusted ownBust;
    ownBust.value = 2;
    ownBust.flag = true;
    OLMSG_NotifyPlayerBusted presentOthersBust;
    presentOthersBust.value = 1;
    OLMSG_UpdatePursuit pursuit;
    pursuit.entries[0].racerKey = 1;
    pursuit.entries[0].value = 3.0f;
    pursuit.total = 0.25f;
    const std::vector<Case> cases = {
        {"the host's point", kOhrHost, Bytes(point), true, true},
        {"a pick-up of another racer", kOhrRacer, Bytes(otherPickUp), false, false},
        {"a pick-up of the sender's racer", kOhrRacer, Bytes(ownPickUp), true, true},
        {"a drop-off point", kOhrRacer, Bytes(dropPoint), true, true},
        {"the carrier's pursuit data", kOhrRacer, Bytes(pursuit), true, false},
        {"a bust of a racer who is still in", kOhrRacer, Bytes(presentOthersBust), false, false},
        {"a bust of the sender's racer", kOhrRacer, Bytes(ownBust), true, true},
        {"the next point", kOhrRacer, Bytes(point), true, true},
        {"the next pick-up", kOhrRacer, Bytes(ownPickUp), true, true},
        {"a drop-off of no racer", kOhrRacer, Bytes(noRacer), false, false},
        {"a drop-off of the sender's racer", kOhrRacer, Bytes(ownDropOff), true, true},
    };
    for (const Case& c : cases) {
        star.sent.clear();
        gOhrHandled.clear();
        const uint32_t type = uint32_t(c.bytes[3]);
        if (c.from == kOhrHost)
            relay.SendToAll(c.bytes.data(), int32_t(c.bytes.size()), true, 1);
        else
            relay.FromPlayer(c.from, c.bytes.data(), int32_t(c.bytes.size()));
        ProcessIncomingOnlineMessages();
        if (!c.passes) {
            EXPECT_EQ(relay.Refused(), ++refused) << c.what;
            EXPECT_TRUE(star.sent.empty()) << c.what;
            EXPECT_TRUE(gOhrHandled.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(relay.Refused(), refused) << c.what;
        for (int32_t player : {kOhrRacer, kOhrThird}) {
            const bool expected = player != c.from || c.backToSender;
            EXPECT_EQ(star.TypesTo(player), expected ? std::vector<uint32_t>{type} : std::vector<uint32_t>{})
                << c.what << " to " << player;
        }
        for (const OhrStar::Datagram& d : star.sent) {
            EXPECT_EQ(d.bytes, c.bytes) << c.what;
            EXPECT_TRUE(d.reliable) << c.what;
        }
        ASSERT_EQ(HandledTypes(), std::vector<uint32_t>{type}) << c.what;
        EXPECT_EQ(gOhrHandled[0].peer, c.from == kOhrHost ? -1 : c.from) << c.what;
    }

    // The carrier who left is told of by the host, who stays.
    From(kOhrHost, point);
    From(kOhrRacer, ownPickUp);
    ASSERT_EQ(relay.RoundCarrier(), 2);
    relay.OnPlayerLeft(kOhrRacer);
    OLMSG_NotifyPlayerBusted leftBust;
    leftBust.value = 2;
    leftBust.flag = true;
    star.sent.clear();
    From(kOhrHost, leftBust);
    EXPECT_EQ(relay.Refused(), refused);
    EXPECT_EQ(star.TypesTo(kOhrThird), std::vector<uint32_t>{OLMSGType_NotifyPlayerBusted});
}

TEST_F(OnlineHostRelayTest, TheRoundIsAgreedForEveryoneTheFirstAskWinsAndOnlyTheCarrierEndsACarry)
{
    RaceTo2();
    const auto send = [&](int32_t from, const std::vector<uint8_t>& bytes) {
        star.sent.clear();
        if (from == kOhrHost)
            relay.SendToAll(bytes.data(), int32_t(bytes.size()), true, 1);
        else
            relay.FromPlayer(from, bytes.data(), int32_t(bytes.size()));
        ProcessIncomingOnlineMessages();
        return !star.sent.empty();
    };
    OLMSG_NotifyPickUpPoint point0;
    point0.value = 0;
    OLMSG_NotifyPickUpPoint point1;
    point1.value = 1;
    OLMSG_NotifyPickUp hostPickUp;
    hostPickUp.value = 1;
    OLMSG_NotifyPickUp racerPickUp;
    racerPickUp.value = 2;
    OLMSG_NotifyDropOff hostDropOff;
    hostDropOff.value = 1;
    OLMSG_NotifyDropOff racerDropOff;
    racerDropOff.value = 2;
    OLMSG_NotifyPlayerBusted hostBust;
    hostBust.value = 1;
    OLMSG_UpdatePursuit pursuit;
    pursuit.total = 0.5f;

    // No money waits before a point is chosen.
    EXPECT_FALSE(send(kOhrRacer, Bytes(racerPickUp)));
    EXPECT_EQ(relay.PassedOver(), 1u);
    // Both machines ask for a point when the wait is over: the first ask wins.
    EXPECT_TRUE(send(kOhrRacer, Bytes(point1)));
    EXPECT_FALSE(send(kOhrHost, Bytes(point0)));
    EXPECT_EQ(relay.RoundPoint(), 1);
    EXPECT_EQ(relay.PassedOver(), 2u);
    // Nobody carries: a pursuit broadcast is refused.
    const uint32_t refused = relay.Refused();
    EXPECT_FALSE(send(kOhrRacer, Bytes(pursuit)));
    EXPECT_EQ(relay.Refused(), refused + 1);
    // Two robbers reach the money: it is picked up once.
    EXPECT_TRUE(send(kOhrHost, Bytes(hostPickUp)));
    EXPECT_FALSE(send(kOhrRacer, Bytes(racerPickUp)));
    EXPECT_EQ(relay.RoundCarrier(), 1);
    // The carrier's pursuit data reaches the others; another's is refused.
    EXPECT_FALSE(send(kOhrRacer, Bytes(pursuit)));
    EXPECT_EQ(relay.Refused(), refused + 2);
    EXPECT_TRUE(send(kOhrHost, Bytes(pursuit)));
    // Only the carrier drops the money off, and then the next point may be chosen.
    EXPECT_FALSE(send(kOhrRacer, Bytes(racerDropOff)));
    EXPECT_FALSE(send(kOhrRacer, Bytes(point0)));
    EXPECT_TRUE(send(kOhrHost, Bytes(hostDropOff)));
    EXPECT_EQ(relay.RoundCarrier(), -1);
    EXPECT_EQ(relay.RoundPoint(), -1);
    // A bust once the carry ended is passed over.
    EXPECT_FALSE(send(kOhrHost, Bytes(hostBust)));
    EXPECT_TRUE(send(kOhrRacer, Bytes(point0)));
    EXPECT_EQ(relay.RoundPoint(), 0);
    EXPECT_EQ(relay.PassedOver(), 6u);

    // The next event starts with no point and no carrier.
    EXPECT_TRUE(send(kOhrHost, Bytes(hostPickUp)));
    BothFinish();
    ASSERT_TRUE(relay.NextEvent(nullptr));
    EXPECT_EQ(relay.RoundPoint(), -1);
    EXPECT_EQ(relay.RoundCarrier(), -1);
}

} // namespace
