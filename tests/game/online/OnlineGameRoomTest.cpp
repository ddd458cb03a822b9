// The game room: chat history, veto and vote predicates over the room states, the leader, the
// listener rule, the timer and the room messages' effects.
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/online/OnlineClockSync.h"
#include "game/engine/Seam.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int GrRacerByName(const char* name)
{
    const std::string n(name);
    if (n == "me")
        return 1;
    if (n == "them")
        return 0;
    return -1;
}

struct GrListener : OnlineGameRoomListener {
    int leaders = 0;
    int settings = 0;
    std::vector<int32_t> vetoes;
    void OnLeaderChanged() override { ++leaders; }
    void OnEventSettingsChanged() override { ++settings; }
    void OnVetoCountChanged(int32_t count) override { vetoes.push_back(count); }
};

struct GrCapture : IOnlinePeerGame {
    std::vector<std::vector<uint8_t>> sent;
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override
    {
        sent.emplace_back(bytes, bytes + count);
    }
};

class GameRoomFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnlineMessagePool();
        InstallOnlineMessageHandlers();
        SetOnlineRacerByName(&GrRacerByName);
        SetOnlinePeerGame(&capture);
        room = OnlineGameRoom::Create();
        ASSERT_TRUE(room->SetListener(&listener));
    }
    void TearDown() override
    {
        ClearAllOnlineMessages();
        OnlineGameRoom::Destroy();
        SetOnlineRacerByName(nullptr);
        SetOnlinePeerGame(nullptr);
        SetOnlineMessageHandler(nullptr);
        GetOnlineActiveGameState() = OnlineActiveGameState();
    }
    template <typename T>
    void Receive(T& message)
    {
        PacketBitBuffer b;
        message.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
    }
    void RoomState(int32_t state)
    {
        OLMSG_RoomStateChanged m;
        m.value = state;
        Receive(m);
    }
    OnlineGameRoom* room = nullptr;
    GrListener listener;
    GrCapture capture;
};

TEST_F(GameRoomFixture, SixteenthChatLinePushesOutTheFirst)
{
    for (int i = 0; i < 16; ++i)
        room->AddChatLine(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(room->chatCount, 15);
    EXPECT_STREQ(room->GetChatLine(0), "line 1");
    EXPECT_STREQ(room->GetChatLine(14), "line 15");
    EXPECT_EQ(room->GetChatLine(15), nullptr);
    const std::string whole(255, 'x');
    room->AddChatLine(whole.c_str());
    EXPECT_EQ(std::string(room->GetChatLine(14)), whole);
}

// The online layer's answer to the front end's "the connection went": the room's join flag is
// lowered, and nothing else of the room changes.
TEST_F(GameRoomFixture, TheOnlineLayerLowersTheRoomsJoinFlag)
{
    room->joinFlag = true;
    room->AddChatLine("kept");
    Seam<IOnline>::Get().ClearGameRoomFlag();
    EXPECT_FALSE(room->joinFlag);
    EXPECT_EQ(room->chatCount, 1);
    OnlineGameRoom::Destroy();
    Seam<IOnline>::Get().ClearGameRoomFlag(); // without a room: nothing to lower
    room = OnlineGameRoom::Create();
}

TEST_F(GameRoomFixture, VetoIsAllowedOnceUntilTheRoomReturnsToStateOne)
{
    RoomState(2);
    EXPECT_TRUE(room->CanVeto());
    room->Veto();
    EXPECT_FALSE(room->CanVeto());
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 1u);
    RoomState(7); // not a room state: nothing changes
    RoomState(0);
    EXPECT_EQ(room->stateManager.GetState(), 2);
    RoomState(1);
    RoomState(2);
    EXPECT_TRUE(room->CanVeto());
    RoomState(3);
    EXPECT_TRUE(room->CanVoteRaceNow());
    room->publicRoom = false;
    EXPECT_FALSE(room->CanVoteRaceNow());
}

TEST_F(GameRoomFixture, OnlyALocalLeaderIsAnnounced)
{
    OLMSG_LeaderChanged m;
    m.SetName("them");
    Receive(m);
    EXPECT_STREQ(room->leaderName, "them");
    EXPECT_FALSE(room->localIsLeader);
    EXPECT_EQ(listener.leaders, 0);
    m.SetName("me");
    Receive(m);
    EXPECT_TRUE(room->localIsLeader);
    EXPECT_EQ(listener.leaders, 1);
}

TEST_F(GameRoomFixture, SecondListenerIsIgnored)
{
    GrListener other;
    EXPECT_FALSE(room->SetListener(&other));
    EXPECT_EQ(room->Listener(), &listener);
    EXPECT_FALSE(room->ClearListener(&other));
    EXPECT_TRUE(room->ClearListener(&listener));
}

TEST_F(GameRoomFixture, EventSettingsReachTheRoomWithTheirTierClamped)
{
    GetOnlineActiveGameState().exists = true;
    GetOnlineActiveGameState().raceState = 7;
    OLMSG_EventSettings m;
    m.eventIndex = 4;
    m.parameterValue = 9;
    m.flag1 = false;
    Receive(m);
    EXPECT_EQ(room->eventIndex, 4);
    EXPECT_EQ(room->carTier, 4);
    EXPECT_FALSE(room->publicRoom);
    EXPECT_TRUE(room->settingsReceived);
    EXPECT_EQ(listener.settings, 1);
}

TEST_F(GameRoomFixture, VetoCountsAndChatArriveFromTheRelay)
{
    OLMSG_RoomVetoCount count;
    count.value = 3;
    count.flag = true;
    Receive(count);
    EXPECT_EQ(room->vetoCount, 3);
    EXPECT_EQ(room->vetoed, 1);
    EXPECT_EQ(listener.vetoes, std::vector<int32_t>{3});
    std::strcpy(room->localPlayerName, "me");
    room->SendChatLine("hello");
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 1u);
    ReceiveOnlineMessage(2, capture.sent[0].data(), int32_t(capture.sent[0].size()));
    ProcessIncomingOnlineMessages();
    EXPECT_STREQ(room->GetChatLine(0), "<me>hello");
}

TEST_F(GameRoomFixture, TimeLeftFollowsTheTimerAndThePublicRule)
{
    room->OnTimer(true, 0.0f, 30.0f); // unsynced: now is 0
    RoomState(3);
    EXPECT_FLOAT_EQ(room->GetTimeLeft(), 30.0f);
    RoomState(2);
    EXPECT_FLOAT_EQ(room->GetTimeLeft(), 0.0f);
    EXPECT_FLOAT_EQ(room->GetVetoTimeLeft(), 30.0f);
    room->publicRoom = false;
    RoomState(5);
    EXPECT_FLOAT_EQ(room->GetTimeLeft(), 30.0f);
    RoomState(3);
    EXPECT_FLOAT_EQ(room->GetTimeLeft(), 0.0f);
}

uint32_t gGrTicks = 0;
uint32_t GrTicks() { return gGrTicks; }

// The room's timer read on this machine after its clock was set from a sample that waited out a
// stall here (the parameter's milliseconds: a loading's long frame) before it was taken. The
// relay's clock reads the session's seconds + 20, and it answers 10 ms after a sample is sent.
class GameRoomStallTest : public GameRoomFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        GameRoomFixture::SetUp();
        SetOnlineTickSource(&GrTicks);
        gGrTicks = 5000;
        StartOnlineSession();
        GetOnlineClockSync().Reset();
        GetOnlineActiveGameState().exists = true;
        GetOnlineActiveGameState().raceState = 7; // in the room
    }
    void TearDown() override
    {
        GetOnlineClockSync().Reset();
        SetOnlineTickSource(nullptr);
        GameRoomFixture::TearDown();
    }
    static float Relay(uint32_t sessionMs) { return float(sessionMs) / 1000.0f + 20.0f; }
    // A sample sent at `sentAt` session milliseconds, answered 10 ms later, taken `takenAfter`
    // milliseconds after it was sent (the session then stands there).
    void AnswerSample(uint32_t sentAt, uint32_t takenAfter)
    {
        gGrTicks = 5000 + sentAt + takenAfter;
        OLMSG_ClockSync answer;
        answer.sendTime = sentAt;
        answer.clockValue = Relay(sentAt + 10);
        Receive(answer);
    }
};

// However long the sample that set the clock waited here, the room's timer counts down as the
// relay's clock does once a sample taken without a wait has come: the clock reads from the best
// sample kept. A later sample that took longer (a slow frame) does not move it.
TEST_P(GameRoomStallTest, TheRoomsTimeLeftFollowsTheRelaysClockAfterAStallAtTheClocksSetting)
{
    const uint32_t stallMs = GetParam();
    // The sample sent just before the stall is taken after it, and sets the clock.
    AnswerSample(1000, 20 + stallMs);
    ASSERT_TRUE(GetOnlineClockSync().IsSynced());
    const uint32_t after = 1020 + stallMs;
    // The room's timer: 30 s from the relay's clock at that moment.
    room->OnTimer(true, Relay(after), 30.0f);
    RoomState(3);
    // The next sample goes as the frames come again, and is answered and taken at once.
    AnswerSample(after, 20);
    const uint32_t now = after + 20;
    EXPECT_NEAR(room->GetTimeLeft(), Relay(after) + 30.0f - Relay(now), 0.02f)
        << "the room's timer read by the relay's clock";
    // A sample that waited a slow frame here (400 ms) is kept, but the clock stays.
    AnswerSample(now, 400);
    EXPECT_NEAR(room->GetTimeLeft(), Relay(after) + 30.0f - Relay(now + 400), 0.02f);
    EXPECT_EQ(GetOnlineClockSync().SampleCount(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Stalls, GameRoomStallTest, ::testing::Values(0u, 3000u, 10000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "For" + std::to_string(info.param) + "ms";
                         });

} // namespace

namespace {

TEST(OnlineGameRoomLoading, TheRoomIsALoadingRequestForItsLifeAndLoadsWhileARoundLoads)
{
    OnlineGameRoom::Destroy();
    const uint32_t before = LoadingMonitor::RequestCount();
    OnlineGameRoom* room = OnlineGameRoom::Create();
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(LoadingMonitor::RequestCount(), before + 1);
    LoadingMonitor::IRequest* request = LoadingMonitor::RequestAt(before);
    ASSERT_EQ(request, static_cast<LoadingMonitor::IRequest*>(room));
    EXPECT_STREQ(request->GetName(), "OnlineGameRoom");
    EXPECT_EQ(request->IsLoading(), 0u);
    room->roundLoading = true; // as a round-load message sets it
    EXPECT_EQ(request->IsLoading(), 0x170E6EBFu);
    room->roundLoading = false;
    EXPECT_EQ(request->IsLoading(), 0u);
    OnlineGameRoom::Destroy();
    EXPECT_EQ(LoadingMonitor::RequestCount(), before);
}

} // namespace

// ---- the leader's event choice over the online event list ----

namespace {

// Two online events of kind 3 (timed) with their race parameters.
struct ElServices : GHubServices {
    int parameters[2] = {};
    void SetAdapterMode(uint32_t) override {}
    bool GameplayStarted() override { return false; }
    bool FindEventByCareerKey(uint32_t careerKey, GHubEventInfo* out) override
    {
        if (careerKey != 0xA1u && careerKey != 0xB2u)
            return false;
        *out = GHubEventInfo();
        out->careerKey = careerKey;
        out->parameters = reinterpret_cast<IEventParameters*>(&parameters[careerKey == 0xA1u ? 0 : 1]);
        return true;
    }
    bool ReadEventSetup(IEventParameters* p, GHubEventSetup* out) override
    {
        *out = GHubEventSetup();
        const bool first = p == reinterpret_cast<IEventParameters*>(&parameters[0]);
        out->numLaps = first ? 3 : 5;
        out->timeLimit = first ? 300.0f : 150.0f;
        out->roundCount = first ? 2 : 1;
        out->parameterValue = 3;
        out->parameterFlag = true;
        return true;
    }
};

// A hub whose list for a selected kind holds the two events.
struct ElHub : GHub {
    using GHub::GHub;
    int kind = -1;
    void SetRoomType(int raceType) override
    {
        kind = raceType;
        mEvents = {0xA1u, 0xB2u};
    }
    int GetRoomType() override { return kind; }
};

class EventChoiceFixture : public GameRoomFixture {
protected:
    void SetUp() override
    {
        GameRoomFixture::SetUp();
        GHubServices::Install(&services);
        GHub::SetCurrent(&hub);
        hub.SetRoomType(3);
    }
    void TearDown() override
    {
        GHub::SetCurrent(nullptr);
        GHubServices::Install(nullptr);
        GameRoomFixture::TearDown();
    }
    ElServices services;
    ElHub hub;
};

} // namespace

TEST_F(EventChoiceFixture, SelectEventSendsTheListsSettingsWithTheLeadersChoices)
{
    GetOnlineActiveGameState().exists = true;
    GetOnlineActiveGameState().raceState = 7;
    struct Case {
        bool privateRoom;
        int32_t settingD;
    } cases[] = {{false, 1}, {true, 6}};
    for (const Case& c : cases) {
        capture.sent.clear();
        room->privateRoom = c.privateRoom;
        room->SelectEvent(1, 6, 2, false);
        EXPECT_EQ(room->eventIndex, 1);
        EXPECT_EQ(room->eventRecord, 0xB2u);
        PumpOutgoingOnlineMessages();
        ASSERT_EQ(capture.sent.size(), 1u);
        ReceiveOnlineMessage(2, capture.sent[0].data(), int32_t(capture.sent[0].size()));
        ProcessIncomingOnlineMessages();
        EXPECT_EQ(room->eventIndex, 1);
        EXPECT_EQ(room->eventKind, 3);
        EXPECT_EQ(room->lapsOrMinutes, 2); // kind 3: 150 s is 2 minutes
        EXPECT_EQ(room->settingD, c.settingD) << "a private room's leader chooses setting D";
        EXPECT_EQ(room->carTier, 2);
        EXPECT_FALSE(room->settingsFinal);
        EXPECT_FALSE(room->settingH);
        EXPECT_FALSE(room->publicRoom);
    }
    EXPECT_EQ(room->previousCarTier, 2);
}

TEST_F(EventChoiceFixture, TheLeaderResendsTheCurrentEventWhenAsked)
{
    GetOnlineActiveGameState().exists = true;
    GetOnlineActiveGameState().raceState = 7;
    hub.SetSelectedEventIndex(0);
    std::strcpy(room->localPlayerName, "me");
    std::strcpy(room->leaderName, "someone");
    OLMSG_RequestLeaderSetRoom ask;
    Receive(ask);
    PumpOutgoingOnlineMessages();
    EXPECT_TRUE(capture.sent.empty()) << "only the leader answers";
    std::strcpy(room->leaderName, "me");
    Receive(ask);
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 1u);
    ReceiveOnlineMessage(2, capture.sent[0].data(), int32_t(capture.sent[0].size()));
    ProcessIncomingOnlineMessages();
    EXPECT_EQ(room->eventIndex, 0);
    EXPECT_EQ(room->eventRecord, 0xA1u);
    EXPECT_EQ(room->lapsOrMinutes, 5); // 300 s
    EXPECT_EQ(room->carTier, 3);
    EXPECT_TRUE(room->settingsFinal);
    EXPECT_TRUE(room->settingH);
    EXPECT_TRUE(room->publicRoom);
    EXPECT_EQ(room->previousCarTier, -1);
}
