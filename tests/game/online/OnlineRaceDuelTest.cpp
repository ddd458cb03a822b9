// Two game instances race over our scripted rebroadcaster: clock syncs, the room set-up, the
// timer and room states, the event load, the grid, the start, car states and car data relayed
// between them (the car data in fragments), and the official results. Each instance runs in a
// process of its own (the online layer is one per program) over a datagram socket pair to the
// relay, which delays every datagram by a seeded number of steps and loses some unreliable ones.
// Both must agree on the room, the grid, the start and the results.
#include "game/core/util/WorldFrameClock.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"
#include "online/OnlineRebroadcaster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The relay's player id. It must differ from the instances' own ids, which are 10 and 11.
constexpr int32_t kDuelRelayId = 100;
// Each process counts this from its own start, so a stalled race ends in every one of them without
// a signal from the others.
constexpr auto kDuelDeadline = std::chrono::seconds(60);

// The game as one instance's online layer sees it: two players, the relay and itself. The other
// instance is not listed, so whatever is known of it has come through the relay.
struct DuelPeerGame : IOnlinePeerGame {
    int fd = -1;
    int32_t local = 0;
    // The two unnamed arguments are ignored. Each call becomes one packet on the socket, whose
    // boundaries the receiver relies on.
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override
    {
        (void)::send(fd, bytes, size_t(count), 0);
    }
    int32_t PlayerCount() override { return 2; }
    int32_t PlayerAt(int32_t i) override { return i == 0 ? kDuelRelayId : i == 1 ? local : -1; }
    int32_t LocalPlayer() override { return local; }
};

// What one instance saw, as one comparable text.
struct DuelRecord {
    int32_t racerId = -1;
    std::string states;
    std::string grid;
    // Negative until the race starts. The instance's loop tests this to know when to send car
    // states.
    float start = -1.0f;
    std::string results;
    int otherCars = 0;
    int carStates = 0;
    bool exited = false;
};
// Global because the listener is a plain function with no context argument. After the fork each
// instance fills its own copy, and the parent's stays untouched.
DuelRecord gDuel;

// Lets the receiver check car data without having seen the original. Racer 2 at index 40 gives 62
// + 280 = 342, stored as 86. Two neighbouring racers differ by 31 at every index, and as 7 is odd,
// bytes moved by anything but a multiple of 256 show up.
uint8_t DuelPattern(int32_t racer, size_t i) { return uint8_t(racer * 31 + int(i) * 7); }

// Plays the driver: it records what arrives and answers at once with the messages the next phase
// waits for. The racer id from the room's init info is used in the later answers, so that message
// has to come first.
void DuelListener(IOnlineMessage& message, int32_t)
{
    switch (message.GetTypeId()) {
    case OLMSGType_GameRoomInitInfo:
        gDuel.racerId = int32_t(static_cast<OLMSG_GameRoomInitInfo&>(message).racerId);
        break;
    case OLMSGType_RoomStateChanged:
        // Read from the room, not from the message, so the room must have taken on the new state
        // before the listener is called.
        gDuel.states += std::to_string(OnlineGameRoom::Get()->stateManager.GetState()) + ",";
        break;
    case OLMSGType_LoadEvent: {
        QueueOutgoingOnlineMessage(NewOnlineMessage<OLMSG_EventReady>());
        OLMSG_PlayerCarData* car = NewOnlineMessage<OLMSG_PlayerCarData>();
        car->onlineValue = int32_t(GetOnlineBuildFingerprint());
        car->racerKey = gDuel.racerId;
        car->SetName("duel");
        for (size_t i = 0; i < sizeof(car->customization.bytes); ++i)
            car->customization.bytes[i] = DuelPattern(gDuel.racerId, i);
        QueueOutgoingOnlineMessage(car);
        break;
    }
    case OLMSGType_StartingGrid: {
        auto& grid = static_cast<OLMSG_StartingGrid&>(message);
        for (uint32_t i = 0; i < grid.count; ++i)
            gDuel.grid += std::to_string(grid.entries[i].racerId) + ":" + std::to_string(grid.entries[i].value) + ",";
        break;
    }
    case OLMSGType_StartRace: {
        gDuel.start = static_cast<OLMSG_StartRace&>(message).startTime;
        OLMSG_RacerFinished* finished = NewOnlineMessage<OLMSG_RacerFinished>();
        finished->racerKey = gDuel.racerId;
        // Racer 1 reports 100 and racer 2 reports 200, which is what the official results must
        // hand back.
        finished->result.score = gDuel.racerId * 100;
        QueueOutgoingOnlineMessage(finished);
        break;
    }
    case OLMSGType_PlayerCarData: {
        auto& car = static_cast<OLMSG_PlayerCarData&>(message);
        // An instance's own data starts as false, so the loop is skipped and it does not count.
        // Data from the other racer counts only if every byte fits its pattern.
        bool same = car.racerKey != gDuel.racerId;
        for (size_t i = 0; same && i < sizeof(car.customization.bytes); ++i)
            same = car.customization.bytes[i] == DuelPattern(car.racerKey, i);
        gDuel.otherCars += same ? 1 : 0;
        break;
    }
    case OLMSGType_CarState:
        ++gDuel.carStates;
        break;
    case OLMSGType_OfficialResults: {
        auto& results = static_cast<OLMSG_OfficialResults&>(message);
        for (uint32_t i = 0; i < results.count; ++i)
            gDuel.results += std::to_string(results.entries[i].racerId) + ":" +
                             std::to_string(int(results.entries[i].result.score)) + ",";
        break;
    }
    case OLMSGType_ExitEvent:
        gDuel.exited = true;
        break;
    default:
        break;
    }
}

// One game instance: runs until the event ends or the deadline passes, then writes its record.
[[noreturn]] void DuelInstance(int fd, int report, int32_t localId)
{
    SetOnlineTickSource(nullptr);
    StartOnlineSession();
    InitOnlineMessagePool();
    ClearAllOnlineMessages();
    GetOnlineClockSync().Reset();
    InstallOnlineMessageHandlers();
    // Set before the game is joined, so that no early message goes unrecorded.
    SetOnlineRaceMessageListener(&DuelListener);
    OnlineGameRoom::Create();
    OnlineActiveGameManager::Destroy();
    OnlineActiveGameManager::Create();
    // A local is enough here: this function never returns, so the object lives until the process
    // ends.
    DuelPeerGame peer;
    peer.fd = fd;
    peer.local = localId;
    OnlineActiveGameManager::Get()->OnGameJoined(&peer, 0);
    const auto deadline = std::chrono::steady_clock::now() + kDuelDeadline;
    uint8_t buffer[4096];
    while (!gDuel.exited && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 2 ms, then takes every packet that is there, so updates go on even when
        // nothing arrives.
        if (::poll(&p, 1, 2) > 0) {
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                if (n <= 0)
                    break;
                OnlineActiveGameManager::Get()->OnGameData(0, buffer, int32_t(n));
            }
        }
        // Car states flow only between the start and the results. One is queued on each pass, so
        // some arrive even though the relay loses a part of them.
        if (gDuel.start >= 0.0f && gDuel.results.empty()) {
            OLMSG_CarState* car = NewOnlineMessage<OLMSG_CarState>();
            car->racerId = uint32_t(gDuel.racerId);
            QueueOutgoingOnlineMessage(car);
        }
        // No game loop runs in this process, so the frame clock has to be moved by hand before
        // each update.
        gFrameCounter.gameTimeTicks += 8;
        OnlineActiveGameManager::Get()->Update();
    }
    // Ten fields with nine separators; the test reads them by position. The number of car states
    // depends on loss and timing, so only whether any came is written.
    const std::string text = std::to_string(gDuel.racerId) + "|" + gDuel.states + "|" + gDuel.grid + "|" +
                             std::to_string(gDuel.start) + "|" + gDuel.results + "|" +
                             std::to_string(gDuel.otherCars) + "|" + std::to_string(gDuel.carStates > 0) + "|" +
                             std::to_string(GetOnlineClockSync().IsSynced()) + "|" +
                             std::to_string(GetOnlineActiveGameState().raceState) + "|" +
                             std::to_string(gDuel.exited);
    (void)::write(report, text.data(), text.size());
    // _exit skips the exit handlers and the test framework's state copied from the parent by the
    // fork. Status 0 means that the exit message was seen.
    _exit(gDuel.exited ? 0 : 1);
}

// Starts with one field, so empty parts are kept: "a||b" gives three fields, and an empty text
// gives one empty field.
std::vector<std::string> DuelFields(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '|')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST(OnlineRaceDuel, TwoInstancesAgreeOnRoomGridStartAndResults)
{
    int links[2][2];
    int reports[2][2];
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        // Sequenced packets keep message boundaries and do not drop or reorder, so the delay and
        // loss in this test come from the relay alone. End 0 stays with the parent, end 1 goes to
        // the instance.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, links[i]), 0);
        ASSERT_EQ(::pipe(reports[i]), 0);
    }
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        // The child never comes back from this call. Only the parent goes on to close its copies
        // of the child's ends; a write end left open would keep the report's read from ever seeing
        // its end.
        if (children[i] == 0)
            DuelInstance(links[i][1], reports[i][1], 10 + i);
        ::close(links[i][1]);
        ::close(reports[i][1]);
    }

    OnlineRebroadcaster::Config config;
    config.fingerprint = GetOnlineBuildFingerprint();
    config.peers = 2;
    // A fixed seed repeats the relay's random choices; the timing between the processes still
    // varies from run to run.
    config.seed = 145;
    config.lossPercent = 25;
    OnlineRebroadcaster relay(config, [&](int peer, const std::vector<uint8_t>& bytes) {
        (void)::send(links[peer][0], bytes.data(), bytes.size(), 0);
    });
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = begin + kDuelDeadline;
    uint8_t buffer[4096];
    while (!relay.Finished() && std::chrono::steady_clock::now() < deadline) {
        pollfd p[2] = {{links[0][0], POLLIN, 0}, {links[1][0], POLLIN, 0}};
        (void)::poll(p, 2, 2);
        // Taken once per pass, so the packets of a pass and the step after them share one time.
        const float now = std::chrono::duration<float>(std::chrono::steady_clock::now() - begin).count();
        for (int i = 0; i < 2; ++i) {
            for (;;) {
                const ssize_t n = ::recv(links[i][0], buffer, sizeof(buffer), MSG_DONTWAIT);
                if (n <= 0)
                    break;
                relay.OnDatagram(i, buffer, size_t(n), now);
            }
        }
        // Runs even when no packet came, so that delayed datagrams are still sent on.
        relay.Step(now);
    }
    EXPECT_TRUE(relay.Finished()) << "phase " << relay.Phase();

    std::string seen[2];
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        // Each instance ends on the relay's exit message or at its own deadline.
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        char text[1024];
        ssize_t n = 0;
        // The report is short enough to fit in the pipe, so the child could write it and exit
        // before anyone read it.
        while ((n = ::read(reports[i][0], text, sizeof(text))) > 0)
            seen[i].append(text, size_t(n));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen[i];
        ::close(reports[i][0]);
        ::close(links[i][0]);
    }
    const std::vector<std::string> a = DuelFields(seen[0]);
    const std::vector<std::string> b = DuelFields(seen[1]);
    // Fatal, because the checks below index the fields directly. An instance that died before its
    // report gives one empty field.
    ASSERT_EQ(a.size(), 10u) << seen[0];
    ASSERT_EQ(b.size(), 10u) << seen[1];
    // The racer ids are handed out in the room, and are not the local player ids 10 and 11.
    EXPECT_EQ(a[0], "1");
    EXPECT_EQ(b[0], "2");
    EXPECT_EQ(a[1], "1,3,"); // room states
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], "1:1,2:0,"); // the grid
    EXPECT_EQ(a[2], b[2]);
    EXPECT_EQ(a[3], b[3]); // the start time
    EXPECT_NE(a[3], std::to_string(-1.0f));
    EXPECT_EQ(a[4], "1:100,2:200,"); // the official results
    EXPECT_EQ(a[4], b[4]);
    EXPECT_EQ(a[5], "1"); // the other's car data, whole, exactly once
    EXPECT_EQ(b[5], "1");
    EXPECT_EQ(a[7], "1"); // clock synced
    EXPECT_EQ(b[7], "1");
    EXPECT_EQ(a[8], "7"); // in the room
    EXPECT_EQ(a[9], "1");
    EXPECT_GT(relay.Relayed(), 0u); // car data fragments and car states went through the relay
}

} // namespace
