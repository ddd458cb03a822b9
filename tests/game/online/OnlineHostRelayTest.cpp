// The relay a hosting program runs: clock samples answered to their sender alone (the host's own
// on the spot), the room set-up in the order players ask, hub entries stamped with the sender and
// sent to all, the host's start loading the event, the grid and start time once every racer
// loaded, official results by race time once every racer reported, what is passed on and to
// whom, what is refused (relay-only messages, another racer's or player's id, a start from a
// player, bytes that do not read back) and a player leaving mid-race.
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineHostRelay.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"

#include <gtest/gtest.h>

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

} // namespace
