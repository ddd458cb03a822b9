// The car states of OLMSG_CarState: a state packed after the racer id comes back field for field
// within one quantiser step (clamped at the ranges' ends), a body cut short or carrying a time that
// is not a number is refused without touching the car, the delivery delay follows both players'
// latencies, a state reaches only a spawned remote racer once the remote cars are ready, the next
// event's preparation stops the last race's states both ways, and the
// per-frame sender packs one message per local racer still racing, on the car-state interval, and
// sends none for one whose race is over once the room's official results came back with the
// result block this player reported.
#include "../engine/SimTestGameState.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GRaceEventServices.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineCarStates.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineRunSession.h"
#include "game/online/OnlineTransport.h"
#include "game/online/public/IOnline.h"
#include "game/engine/sim/SimSystem.h"
#include "game/render/cars/ExtrapolatedCar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Checks car states along two routes. The codec tests call OnlinePackCarState and
// OnlineUnpackCarState on cars of their own, with the clock passed in as a number. The others go
// through the message layer: received bytes are processed and reach the car registered for their
// racer id, and OnlineSendCarStates queues messages that PumpOutgoingOnlineMessages hands to the
// fake peers. The raceRunning and remoteCarsReady flags in the shared active-game state gate
// sending and receiving, so the fixture resets that state before and after each test. No real
// vehicle exists: an integer's address serves as one.
int gCsFakeVehicle = 0;

// Opponents whose vehicles are stand-ins: spawning hands out one fake object and touches nothing.
struct CsServices : GOpponentServices {
    bool IsOnlineMode() override { return true; }
    bool IsInOnlineGame(int32_t) override { return true; }
    bool FindOnlineUserId(const char*, int32_t*) override { return false; }
    HSIMABLE GetHandle(ISimable* object) override
    {
        // Uses the low 16 bits of the address as the handle, so 0x12345678 gives 0x5678. A null
        // object gives 0.
        return object != nullptr ? HSIMABLE(reinterpret_cast<uintptr_t>(object) & 0xFFFFu) : 0;
    }
    ISimable* CreateVehicle(const GOpponentVehicleRequest&) override
    {
        // Only the address may be used. There is no ISimable behind it, so calling a method
        // through this pointer would be undefined.
        return reinterpret_cast<ISimable*>(&gCsFakeVehicle);
    }
    Sim::IEntity* CreateEntity(const char*) override { return nullptr; }
    void SetModeWord(ISimable*, int) override {}
    void SetCollides(ISimable*, bool) override {}
};

// Keeps what the transport sends.
struct CsPeers : IOnlinePeerGame {
    std::vector<std::vector<uint8_t>> sent;
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override
    {
        // Copies the bytes, so a test can read them, or feed them back in, after the sender's
        // buffer is gone.
        sent.emplace_back(bytes, bytes + count);
    }
    int32_t LocalPlayer() override { return 1; }
    // Only players 1 (local) and 2 have a name; any other id gives null.
    const char* PlayerName(int32_t playerId) override { return playerId == 1 || playerId == 2 ? "p" : nullptr; }
};

// A state with every field of the message body set.
// The online clock the receiving side compares a state's time with.
float CsOnlineNow()
{
    // Tests that go through the message layer take their state times from here, since an arbitrary
    // time could be refused as too far ahead.
    return GetOnlineClockSync().ClockSeconds(Sim::GetTimeMicroseconds());
}

// Derives a whole state from a few numbers. Position differs by axis, so swapped components show
// up: p = 1234.56 gives (1234.56, 308.64, -1234.56). Velocity, acceleration and angular velocity
// are the same on all three axes, and angular acceleration is set on y alone.
CarState CsState(float p, float v, float a, float w, float control, float steering, int gear)
{
    CarState s;
    s.position[0] = p;
    s.position[1] = p / 4.0f;
    s.position[2] = -p;
    for (int i = 0; i < 3; ++i) {
        s.velocity[i] = v;
        s.acceleration[i] = a;
        s.angularVelocity[i] = w;
    }
    s.angularAcceleration[1] = a;
    // A quarter turn about y.
    s.orientation[0] = 0.0f;
    // A quaternion holds the sine and cosine of half the angle. For 90 degrees both are sqrt(0.5),
    // here in y and w, which keeps the length at 1.
    s.orientation[1] = std::sqrt(0.5f);
    s.orientation[2] = 0.0f;
    s.orientation[3] = std::sqrt(0.5f);
    s.control1 = control;
    s.control2 = control;
    s.control3 = control;
    s.steering = steering;
    s.gear = uint8_t(gear);
    s.powerRequest = 1;
    s.airborne = 0;
    s.upright = 1;
    // Tests that use this time unchanged unpack with a clock of 10.05 or 11, so it is never ahead
    // of the receiver.
    s.time = 10.0f;
    return s;
}

// The local car's next state, packed after the racer id.
void CsPack(ExtrapolatedCar& car, const CarState& state, OLMSG_CarState& message, uint32_t racerId)
{
    // Packing takes the state from the ring slot at writeIndex, so it must be placed there first.
    // Reading the index on every call lets one car pack many states in a row.
    car.ring[car.writeIndex] = state;
    message.racerId = racerId;
    OnlinePackCarState(message, car);
}

// The first `count` bytes as a stream of their own.
PacketBitBuffer CsBytes(const uint8_t* bytes, int32_t count)
{
    PacketBitBuffer out;
    // A count below the full size gives a cut message, and 0 gives an empty stream.
    for (int32_t i = 0; i < count; ++i)
        out.WriteBits(bytes[i], 8);
    return out;
}

// Through the wire bytes: serialised and read back by a fresh message.
bool CsWire(OLMSG_CarState& sent, OLMSG_CarState* received)
{
    PacketBitBuffer b;
    sent.Serialize(b);
    // The reader gets a stream rebuilt from the bytes alone, so no read position or other state
    // carries over from the sender's buffer.
    PacketBitBuffer in = CsBytes(b.Data(), b.ByteSize());
    return received->Deserialize(in);
}

// Brings up events, simulation, opponents and messages in that order for each test and takes them
// down again. A game is created only by tests that call Join.
class OnlineCarStatesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The event system is given a pointer to a fixture member, which stays valid because
        // EventSys::Shutdown runs in TearDown, before the members are destroyed.
        config.allocator = &allocator;
        config.queueSize[0] = 0x1000;
        config.queueSize[1] = 256;
        config.queueSize[2] = 256;
        config.queueSize[3] = 256;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        simtest::StartSimulation();
        GOpponentServices::Install(&services);
        // Drops any manager left behind, so Create starts without opponents from another test.
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        InitOnlineMessagePool();
        InstallOnlineMessageHandlers();
        OnlineClearRacerCars();
        // Back to defaults, with both start flags down; a test has to raise the ones it needs.
        GetOnlineActiveGameState() = OnlineActiveGameState{};
    }
    void TearDown() override
    {
        OnlineClearRacerCars();
        // Null for tests that never joined a game, so leaving and destroying are skipped there.
        if (OnlineActiveGameManager::Get() != nullptr) {
            OnlineActiveGameManager::Get()->OnGameLeft();
            OnlineActiveGameManager::Destroy();
        }
        ClearAllOnlineMessages();
        SetOnlinePeerGame(nullptr);
        SetOnlineMessageHandler(nullptr);
        GetOnlineActiveGameState() = OnlineActiveGameState{};
        GOpponentManager::DestroyForTests();
        // The installed services object is a fixture member, so it is uninstalled before it is
        // destroyed.
        GOpponentServices::Install(nullptr);
        simtest::StopSimulation();
        EventSys::Shutdown();
    }
    // Creates the manager and joins with error 0, which makes the active game. The same fake peers
    // are also set as the transport's peer game, so pumped messages end up in peers.sent. Returns
    // null if the manager cannot be created.
    ActiveGame* Join()
    {
        if (!OnlineActiveGameManager::Create())
            return nullptr;
        OnlineActiveGameManager::Get()->OnGameJoined(&peers, 0);
        SetOnlinePeerGame(&peers);
        return GetActiveGame();
    }
    // Sends the message in as bytes from the given peer and processes it at once, so the
    // registered car can be checked on return.
    void Deliver(OLMSG_CarState& message, int32_t peer)
    {
        PacketBitBuffer b;
        message.Serialize(b);
        ReceiveOnlineMessage(peer, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
    }
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    CsServices services;
    CsPeers peers;
    GOpponentManager* manager = nullptr;
};

// One row holds a state to pack and the values expected back. The expected acceleration also
// serves for the angular acceleration about y.
struct CsCase {
    const char* what;
    CarState in;
    // What the sending car holds; the last field is what the receiver must decode, which differs
    // once the index is clamped.
    uint32_t senderIndex;
    bool trailing;
    // What must come back (time aside).
    float position[3];
    float velocity;
    float acceleration;
    float angularVelocity;
    float control;
    float steering;
    int gear;
    uint32_t sender;
};

TEST_F(OnlineCarStatesFixture, EveryFieldComesBackWithinOneStepAndIsClampedAtItsRangesEnds)
{
    // The "beyond" row shows each clamp: x 9000 becomes 8000, y 9000 / 4 = 2250 becomes 2000,
    // velocity 300 becomes 125, gear 9 becomes 7 and sender index 6 becomes 3. The "below" row
    // shows that the lower ends differ: a control of -1 comes back as 0, while a steering of -1
    // stays -1.
    const CsCase cases[] = {
        {"middle", CsState(1234.56f, 33.3f, 4.4f, 1.25f, 0.6f, -0.37f, 3), 1, true,
         {1234.56f, 308.64f, -1234.56f}, 33.3f, 4.4f, 1.25f, 0.6f, -0.37f, 3, 1},
        {"range ends", CsState(8000.0f, 125.0f, 25.0f, 5.0f, 1.0f, 1.0f, 7), 3, false,
         {8000.0f, 2000.0f, -8000.0f}, 125.0f, 25.0f, 5.0f, 1.0f, 1.0f, 7, 3},
        {"beyond the ranges", CsState(9000.0f, 300.0f, 80.0f, 9.0f, 2.0f, -3.0f, 9), 6, true,
         {8000.0f, 2000.0f, -8000.0f}, 125.0f, 25.0f, 5.0f, 1.0f, -1.0f, 7, 3},
        {"below ranges", CsState(-9000.0f, -300.0f, -80.0f, -9.0f, -1.0f, -1.0f, 0), 0, false,
         {-8000.0f, -2000.0f, 8000.0f}, -125.0f, -25.0f, -5.0f, 0.0f, -1.0f, 0, 0},
        {"under one step is zero", CsState(0.0f, 0.04f, 0.04f, 0.004f, 0.0f, 0.0f, 1), 2, true,
         {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1, 2},
    };
    for (const CsCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExtrapolatedCar local;
        // The sender index and trailing flag come from the car, not from the CarState, so they are
        // set on it before packing.
        local.senderIndex = c.senderIndex;
        local.trailingFlag = c.trailing;
        OLMSG_CarState sent;
        CsPack(local, c.in, sent, 0xABCDEF01u);
        EXPECT_EQ(local.current.time, 10.0f) << "the packed state becomes the car's current one";
        OLMSG_CarState received;
        ASSERT_TRUE(CsWire(sent, &received));
        EXPECT_EQ(received.racerId, 0xABCDEF01u);
        ExtrapolatedCar remote;
        // Fatal on failure, since a refused message would leave remote.current at its defaults and
        // every check below would fail with it. The clock is 0.05 s past the state's time.
        ASSERT_TRUE(OnlineUnpackCarState(received, remote, nullptr, 10.05f, false, 0.0f));
        const CarState& out = remote.current;
        EXPECT_EQ(out.time, 10.0f) << "the time travels raw";
        for (int i = 0; i < 3; ++i) {
            // The tolerances differ because the fields are sent at different precision: 0.01 for
            // position and angular velocity, 0.1 for velocity and acceleration.
            EXPECT_NEAR(out.position[i], c.position[i], 0.01f) << i;
            EXPECT_NEAR(out.velocity[i], c.velocity, 0.1f) << i;
            EXPECT_NEAR(out.acceleration[i], c.acceleration, 0.1f) << i;
            EXPECT_NEAR(out.angularVelocity[i], c.angularVelocity, 0.01f) << i;
        }
        EXPECT_NEAR(out.angularAcceleration[1], c.acceleration, 0.1f);
        EXPECT_NEAR(out.orientation[1], std::sqrt(0.5f), 0.01f);
        EXPECT_NEAR(out.orientation[3], std::sqrt(0.5f), 0.01f);
        // The controls travel far more coarsely than steering: 0.6 may come back anywhere from
        // 0.45 to 0.75.
        EXPECT_NEAR(out.control1, c.control, 0.15f);
        EXPECT_NEAR(out.control2, c.control, 0.15f);
        EXPECT_NEAR(out.control3, c.control, 0.15f);
        EXPECT_NEAR(out.steering, c.steering, 0.01f);
        EXPECT_EQ(int(out.gear), c.gear);
        EXPECT_EQ(out.powerRequest, 1);
        EXPECT_EQ(out.upright, 1);
        EXPECT_EQ(out.airborne, 0);
        EXPECT_EQ(remote.lastDecode, c.sender) << "the sender index is the decode result";
        EXPECT_EQ(remote.trailingFlag, c.trailing);
        // Only the last row expects zero. The 0.1 tolerance above would also accept the original
        // 0.04, so an exact comparison is needed to show it was flattened.
        if (c.velocity == 0.0f) {
            EXPECT_EQ(out.velocity[0], 0.0f) << "exactly zero under one step";
            EXPECT_EQ(out.acceleration[0], 0.0f);
        }
    }
}

TEST_F(OnlineCarStatesFixture, AShortBodyOrATimeThatIsNotANumberIsRefusedAndTheCarKeepsItsState)
{
    ExtrapolatedCar local;
    OLMSG_CarState sent;
    CsPack(local, CsState(10.0f, 5.0f, 1.0f, 0.5f, 0.5f, 0.1f, 2), sent, 7);
    const int32_t full = sent.stateBitCount;
    // Makes sure every cut below, 33 bits included, is really shorter than the whole body.
    ASSERT_GT(full, 33);
    // Covers an empty body, both sides of the 32-bit mark, the middle, and a body that lacks only
    // its last bit.
    for (int32_t cut : {0, 16, 31, 32, 33, full / 2, full - 1}) {
        SCOPED_TRACE(cut);
        // Shortens a copy, because the uncut message is still needed for the accepting check after
        // the loop.
        OLMSG_CarState shortened = sent;
        shortened.stateBitCount = cut;
        ExtrapolatedCar remote;
        EXPECT_FALSE(OnlineUnpackCarState(shortened, remote, nullptr, 11.0f, false, 0.0f));
        EXPECT_EQ(remote.writeIndex, 0) << "nothing entered the ring";
        EXPECT_EQ(remote.current.time, 0.0f);
        EXPECT_FALSE(remote.newData);
    }
    ExtrapolatedCar remote;
    // The same message uncut is accepted with the same clock, so the refusals above come from the
    // missing bits alone.
    EXPECT_TRUE(OnlineUnpackCarState(sent, remote, nullptr, 11.0f, false, 0.0f));
    EXPECT_EQ(remote.writeIndex, 1);

    // A forged time.
    CarState forged = CsState(10.0f, 5.0f, 1.0f, 0.5f, 0.5f, 0.1f, 2);
    // Every ordered comparison with NaN is false, so a plain "is it too late" test would not catch
    // it; this needs a check of its own.
    forged.time = std::numeric_limits<float>::quiet_NaN();
    OLMSG_CarState nan;
    CsPack(local, forged, nan, 7);
    ExtrapolatedCar other;
    EXPECT_FALSE(OnlineUnpackCarState(nan, other, nullptr, 11.0f, false, 0.0f));
    EXPECT_EQ(other.writeIndex, 0);

    // On the wire: a message cut inside its racer id, or with more state than the message holds.
    PacketBitBuffer b;
    sent.Serialize(b);
    {
        PacketBitBuffer whole = CsBytes(b.Data(), b.ByteSize());
        OLMSG_CarState back;
        EXPECT_TRUE(back.Deserialize(whole));
    }
    // None of these prefixes reaches the end of the racer id, and 0 is an empty stream.
    for (int32_t bytes : {0, 2, 5}) {
        PacketBitBuffer in = CsBytes(b.Data(), bytes);
        OLMSG_CarState back;
        EXPECT_FALSE(back.Deserialize(in)) << bytes;
    }
    PacketBitBuffer huge;
    OLMSG_CarState header;
    header.racerId = 7;
    header.Serialize(huge);
    // Appends four bytes more than the message's state buffer holds, so Deserialize has to refuse
    // the stream as too long.
    for (int i = 0; i < OLMSG_CarState::kStateBytes + 4; ++i)
        huge.WriteBits(0xA5u, 8);
    OLMSG_CarState back;
    EXPECT_FALSE(back.Deserialize(huge));
}

// One state stamped far ahead of the online clock is refused; the genuine states after it are
// taken one by one.
TEST_F(OnlineCarStatesFixture, AStateFromFarAheadOfTheClockIsRefusedAndTheGenuineOnesAreTaken)
{
    ExtrapolatedCar local;
    const float now = 20.0f;
    // Covers a huge finite value, infinity, one just past the limit and one a minute ahead.
    // Together with the state accepted at the end, which is 0.8 s ahead, this places the limit
    // between 0.8 and 1.6 s.
    const float forgedTimes[] = {3e38f, std::numeric_limits<float>::infinity(), now + 1.6f, now + 60.0f};
    // One car takes the whole sequence, so a trace left by a refused state, such as a late
    // "newest" time, would block the genuine states that follow.
    ExtrapolatedCar remote;
    for (float forgedTime : forgedTimes) {
        SCOPED_TRACE(forgedTime);
        CarState forged = CsState(10.0f, 5.0f, 1.0f, 0.5f, 0.5f, 0.1f, 2);
        forged.time = forgedTime;
        OLMSG_CarState m;
        CsPack(local, forged, m, 7);
        EXPECT_FALSE(OnlineUnpackCarState(m, remote, nullptr, now, false, 0.0f));
        EXPECT_EQ(remote.writeIndex, 0);
    }
    for (int i = 0; i < 20; ++i) {
        CarState s = CsState(10.0f + float(i), 5.0f, 1.0f, 0.5f, 0.5f, 0.1f, 2);
        // Time and clock advance together by 0.01 s, so each state is 0.1 s old on arrival and
        // newer than the one before: 19.90 at clock 20.00, then 19.91 at 20.01.
        s.time = now - 0.1f + 0.01f * float(i);
        OLMSG_CarState m;
        CsPack(local, s, m, 7);
        EXPECT_TRUE(OnlineUnpackCarState(m, remote, nullptr, now + 0.01f * float(i), false, 0.0f)) << i;
        EXPECT_NEAR(remote.current.position[0], 10.0f + float(i), 0.01f) << i;
    }
    // A little ahead (a clock a moment off) is still taken.
    CarState ahead = CsState(50.0f, 5.0f, 1.0f, 0.5f, 0.5f, 0.1f, 2);
    // Stamped 21.0 and unpacked at clock 20.2, so it is 0.8 s ahead.
    ahead.time = now + 1.0f;
    OLMSG_CarState m;
    CsPack(local, ahead, m, 7);
    EXPECT_TRUE(OnlineUnpackCarState(m, remote, nullptr, now + 0.2f, false, 0.0f));
}

TEST_F(OnlineCarStatesFixture, TheDeliveryDelayFollowsBothPlayersLatencies)
{
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OnlineGamePlayer* me = game->FindLocalPlayer();
    // The join may not have listed the local player, in which case the record is added here; the
    // check below confirms that it is the one found as local.
    if (me == nullptr)
        me = game->AddPlayer(1);
    OnlineGamePlayer* rival = game->AddPlayer(2);
    ASSERT_TRUE(me != nullptr && rival != nullptr);
    ASSERT_EQ(game->FindLocalPlayer(), me);
    // The delay is looked up by racer id, and this links racer 55 to player 2.
    rival->racerId = 55;
    // With both latencies known the delay is their sum, 100 + 30 = 130. With the rival's at 0, the
    // local one counts twice, 2 * 100 = 200. With only the rival's known it is that one, 30.
    struct {
        float mine, theirs, delay;
    } const rows[] = {{100.0f, 30.0f, 130.0f}, {100.0f, 0.0f, 200.0f}, {0.0f, 30.0f, 30.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& r : rows) {
        me->latency = r.mine;
        rival->latency = r.theirs;
        EXPECT_FLOAT_EQ(OnlineCarStateDelayMs(*game, 55), r.delay) << r.mine << " " << r.theirs;
        EXPECT_FLOAT_EQ(OnlineCarStateDelayMs(*game, 56), 0.0f) << "no player record";
    }
}

// Opens the conditions one at a time and sends a state after each step, so every refusal has a
// single cause.
TEST_F(OnlineCarStatesFixture, AStateReachesOnlyASpawnedRemoteRacerOnceTheRemoteCarsAreReady)
{
    ASSERT_NE(Join(), nullptr);
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    ASSERT_TRUE(rival != nullptr && me != nullptr);
    ExtrapolatedCar rivalCar, myCar, sender;
    // The registration keeps a pointer to a car local to this test; TearDown clears the
    // registrations before another test runs.
    ASSERT_TRUE(OnlineSetRacerCar(55, &rivalCar));
    ASSERT_TRUE(OnlineSetRacerCar(42, &myCar));
    float t = CsOnlineNow();
    auto deliver = [&](uint32_t racerId) {
        CarState s = CsState(50.0f, 3.0f, 0.0f, 0.0f, 0.5f, 0.0f, 2);
        // Each state is 0.05 s newer than the last, so none is refused as old. Six deliveries
        // reach at most 0.3 s past the starting clock, well inside what is accepted.
        s.time = (t += 0.05f);
        OLMSG_CarState m;
        CsPack(sender, s, m, racerId);
        Deliver(m, 3);
    };
    deliver(55);
    EXPECT_EQ(rivalCar.writeIndex, 0) << "remote cars not ready";
    GetOnlineActiveGameState().remoteCarsReady = true;
    deliver(55);
    EXPECT_EQ(rivalCar.writeIndex, 0) << "the rival's vehicle is not spawned";
    // Spawning goes through CsServices::CreateVehicle, so the racer counts as spawned without a
    // real vehicle.
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_TRUE(OpponentInterface<GIRemoteOpponent>(rival)->IsVehicleSpawned());
    deliver(55);
    EXPECT_EQ(rivalCar.writeIndex, 1);
    EXPECT_NEAR(rivalCar.current.position[0], 50.0f, 0.01f);
    deliver(42);
    EXPECT_EQ(myCar.writeIndex, 0) << "a local racer's car is never driven from messages";
    // No opponent or car has this id. The message must simply be dropped, and the rival's count
    // checked at the end is still 1.
    deliver(99);
    // Setting null removes the registration; the rival stays spawned, so the missing car is the
    // only reason for the next refusal.
    OnlineSetRacerCar(55, nullptr);
    EXPECT_EQ(OnlineRacerCar(55), nullptr);
    deliver(55);
    EXPECT_EQ(rivalCar.writeIndex, 1) << "a racer without a car state takes nothing";
}

// The next event's preparation (the race's services, as its Prepare step calls them) lowers the
// game's two start flags: a late state of the last race no longer moves a rival placed on the new
// grid, and this machine sends none of its own until that event's race starts.
TEST_F(OnlineCarStatesFixture, TheNextEventsPreparationStopsTheLastRacesCarStates)
{
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    ASSERT_TRUE(rival != nullptr && me != nullptr);
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ExtrapolatedCar rivalCar, myCar, sender;
    // The local car has a state ready, so sending none later on is not for lack of data.
    myCar.ring[0] = CsState(77.0f, 2.0f, 0.0f, 0.0f, 1.0f, 0.5f, 4);
    myCar.ring[0].time = CsOnlineNow() + 0.01f;
    ASSERT_TRUE(OnlineSetRacerCar(55, &rivalCar));
    ASSERT_TRUE(OnlineSetRacerCar(42, &myCar));
    GRaceStatus status;
    status.AddRacer(1u);
    status.AddRacer(2u);
    // Ties the two race records to the opponents by key: index 0 to local racer 42, index 1 to
    // rival 55.
    status.GetRacerInfoByIndex(0)->SetOpponentKey(42);
    status.GetRacerInfoByIndex(1)->SetOpponentKey(55);
    float t = CsOnlineNow();
    auto deliver = [&](float position) {
        CarState s = CsState(position, 3.0f, 0.0f, 0.0f, 0.5f, 0.0f, 2);
        s.time = (t += 0.05f);
        OLMSG_CarState m;
        CsPack(sender, s, m, 55);
        Deliver(m, 3);
    };
    // The last race runs: states go both ways.
    GetOnlineActiveGameState().raceRunning = true;
    GetOnlineActiveGameState().remoteCarsReady = true;
    // Shows that the rival's car does take states under this set-up; without it the refusal later
    // would prove nothing.
    deliver(50.0f);
    ASSERT_EQ(rivalCar.writeIndex, 1);
    EXPECT_NEAR(rivalCar.current.position[0], 50.0f, 0.01f);

    GRaceEventServices::Install(nullptr);
    // With null installed, Get() still returns services that act on the shared online state, and
    // this call lowers both flags there.
    GRaceEventServices::Get().ClearOnlineStartFlags();
    EXPECT_FALSE(Seam<IOnline>::Get().IsSendingStates());
    EXPECT_FALSE(Seam<IOnline>::Get().IsReceivingStates());
    // A position far from 50 makes a wrongly accepted state unmistakable.
    deliver(900.0f);
    EXPECT_EQ(rivalCar.writeIndex, 1) << "a late state of the last race";
    EXPECT_NEAR(rivalCar.current.position[0], 50.0f, 0.01f);
    EXPECT_EQ(OnlineSendCarStates(*game), 0) << "nothing goes out before the next race starts";
    // Pumps before looking, because a queued message would otherwise stay unseen.
    PumpOutgoingOnlineMessages();
    EXPECT_TRUE(peers.sent.empty());
}

TEST_F(OnlineCarStatesFixture, TheSenderPacksOneMessagePerLocalRacerStillRacingOnTheInterval)
{
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    ASSERT_TRUE(me != nullptr && rival != nullptr);
    ExtrapolatedCar myCar, rivalCar;
    myCar.ring[0] = CsState(77.0f, 2.0f, 0.0f, 0.0f, 1.0f, 0.5f, 4);
    myCar.ring[0].time = CsOnlineNow() + 0.01f;
    OnlineSetRacerCar(42, &myCar);
    OnlineSetRacerCar(55, &rivalCar);

    EXPECT_EQ(OnlineSendCarStates(*game), 0) << "the race is not running";
    GetOnlineActiveGameState().raceRunning = true;
    // Neither refused call uses up the interval: the first call with a race status in place sends
    // at once.
    EXPECT_EQ(OnlineSendCarStates(*game), 0) << "no race status";
    {
        // Constructing the status is what makes it the current race status, so it stays alive for
        // the rest of the block.
        GRaceStatus status;
        status.AddRacer(1u);
        status.AddRacer(2u);
        status.GetRacerInfoByIndex(0)->SetOpponentKey(42);
        status.GetRacerInfoByIndex(1)->SetOpponentKey(55);
        EXPECT_EQ(OnlineSendCarStates(*game), 1) << "the local racer only";
        // The first statistic counts the car state just sent.
        EXPECT_EQ(game->raceStats[0], 1u);
        EXPECT_EQ(OnlineSendCarStates(*game), 0) << "not due again before the interval";
        PumpOutgoingOnlineMessages();
        // Fatal on any other count, since the first message is read back below.
        ASSERT_EQ(peers.sent.size(), 1u);

        // What went out reads back as our racer's state.
        GetOnlineActiveGameState().remoteCarsReady = true;
        // Racer 42 was local, and a local racer's car takes nothing from messages. The car is
        // detached and the opponents are rebuilt, so that 42 can come back as a remote racer.
        OnlineSetRacerCar(42, nullptr);
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        GIOpponent* mirror = manager->CreateRemoteHuman("mirror", 42);
        ASSERT_NE(mirror, nullptr);
        // Without a spawned vehicle the state would be dropped before reaching the mirrored car.
        mirror->SpawnVehicle(bVector3{}, bVector3{});
        ExtrapolatedCar mirrored;
        OnlineSetRacerCar(42, &mirrored);
        // Feeds in exactly the bytes that went out, now as coming from peer 2.
        ReceiveOnlineMessage(2, peers.sent[0].data(), int32_t(peers.sent[0].size()));
        ProcessIncomingOnlineMessages();
        EXPECT_EQ(mirrored.writeIndex, 1);
        EXPECT_NEAR(mirrored.current.position[0], 77.0f, 0.01f);
        EXPECT_EQ(int(mirrored.current.gear), 4);
    }
}

// This player's racer finished: the result block it reports to the room comes back to it as its
// official result (the room copies the reported blocks), which goes whole into its record. Its
// race is still over then, so its car states stop, and the block keeps the record's statistics
// with the race's time and score.
TEST_F(OnlineCarStatesFixture, AFinishedRacersStatesStayStoppedOnceItsOfficialResultComesBack)
{
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(manager->CreateLocalHuman("me", 42), nullptr);
    ExtrapolatedCar myCar;
    myCar.ring[0] = CsState(35.6f, 2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 3);
    OnlineSetRacerCar(42, &myCar);
    GetOnlineActiveGameState().raceRunning = true;
    GRaceStatus status;
    status.AddRacer(1u);
    GRacerInfo* record = status.GetRacerInfoByIndex(0);
    record->SetOpponentKey(42);
    // Values the race's own time and score cannot produce, so finding them in the block shows that
    // they were taken from the record.
    record->GetResults()->topSpeed = 51.25f;
    record->GetResults()->lapsCompleted = 2;
    // Due on every call: what stops a state is the racer's finish, never the interval.
    game->carStateInterval = 0.0f;
    // Two sends in a row prove that neither the interval nor the set-up holds states back, which
    // leaves the finish as the only cause of the zeros below.
    ASSERT_EQ(OnlineSendCarStates(*game), 1) << "racing: its state goes out";
    ASSERT_EQ(OnlineSendCarStates(*game), 1) << "and again on the next frame";
    PumpOutgoingOnlineMessages();
    // Pumped first and then cleared: states still queued here would otherwise go out in the last
    // pump and look like states sent after the finish.
    peers.sent.clear();

    struct Case {
        const char* what;
        uint32_t finishReason; // 0: still racing as the block is made
    };
    for (const Case& c : {Case{"crossed the line", uint32_t(kFinishReasonCompleted)},
                          Case{"out of the race", uint32_t(kFinishReasonRetired)}, Case{"race ended round it", 0u}}) {
        SCOPED_TRACE(c.what);
        // Overwrites all flags, including the finished bit that the previous pass's official
        // result put into the record, so each pass starts from its own reason alone.
        record->GetResults()->flags = c.finishReason;
        GRacerResults block;
        // Copies the record's results, adds the finished flag to whatever reason is there, and
        // sets time and score. A reason of 0 thus gives just kRacerFinished.
        OnlineRunSession::FinishedResultBlock(record, 61.5f, 2.0f, &block);
        EXPECT_EQ(block.flags, c.finishReason | kRacerFinished);
        EXPECT_EQ(block.totalTime, 61.5f);
        EXPECT_EQ(block.score, 2.0f);
        EXPECT_EQ(block.topSpeed, 51.25f);
        EXPECT_EQ(block.lapsCompleted, 2);

        OLMSG_OfficialResults results;
        results.count = 1;
        // Matches the opponent key set on the record, which is how the result finds its racer.
        results.entries[0].racerId = 42;
        results.entries[0].result = block;
        PacketBitBuffer b;
        results.Serialize(b);
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
        // Pumps until nothing is left, so that any part of the result's handling that runs through
        // events is done before the record is read.
        while (EventSys::Pump(0)) {
        }
        EXPECT_EQ(record->GetResults()->totalTime, 61.5f) << "the official result reached the record";
        EXPECT_FALSE(record->IsRacing());
        // With an interval of 0 a state would be due on this call, so the zero comes from the
        // finished record.
        EXPECT_EQ(OnlineSendCarStates(*game), 0);
    }
    PumpOutgoingOnlineMessages();
    EXPECT_TRUE(peers.sent.empty());

    GRacerResults empty;
    // Without a record the block starts out empty: the finished flag is the only one set, the
    // statistics are 0 and the score of -3 is raised to 0.
    OnlineRunSession::FinishedResultBlock(nullptr, 10.0f, -3.0f, &empty);
    EXPECT_EQ(empty.flags, uint32_t(kRacerFinished));
    EXPECT_EQ(empty.score, 0.0f) << "a score is never below 0";
    EXPECT_EQ(empty.topSpeed, 0.0f);
}

} // namespace
