// The game states: the ten start steps, run or pause, the speed-breaker slow motion, the input
// block, the vehicle cache and the gameplay activities.
#include "SimFixture.h"

#include "game/camera/public/ICameras.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/sim/GameState.h"
#include "game/engine/sim/SimServices.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/public/IRenderWorld.h"
#include "game/engine/sim/SimConnection.h"

#include "../ScopedSeam.h"
#include "../events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// The activity names in the order of their creation, shared by all the recording makers. The
// fixture clears the list around every test, since it lives as long as the program.
std::vector<std::string>& Made()
{
    static std::vector<std::string> made;
    return made;
}

// Recording classes under the gameplay activities' factory names.
template <int N>
Sim::IActivity* MakeRecorded(Sim::Param p)
{
    struct Recorded : Sim::Activity {
        Recorded() : Sim::Activity(0) {}
    };
    // The name is noted when the activity is made, so the list gives the real order of creation.
    // The check after it confirms that the parameter carries the hash of the same name.
    Made().push_back(QuickGame::kGameplayActivities[N]);
    EXPECT_EQ(p.typeKey, UCrc32::HashString(QuickGame::kGameplayActivities[N]));
    return new Recorded;
}
// Ties the name at index N to its own maker. N must be a plain number because it is pasted into
// the variable's name: 3 gives gRecorded3.
#define NIGHTRUN_RECORDED_ACTIVITY(N) \
    const Sim::ActivityFactory::Prototype gRecorded##N(QuickGame::kGameplayActivities[N], &MakeRecorded<N>)
NIGHTRUN_RECORDED_ACTIVITY(0);
NIGHTRUN_RECORDED_ACTIVITY(1);
NIGHTRUN_RECORDED_ACTIVITY(2);
NIGHTRUN_RECORDED_ACTIVITY(3);
NIGHTRUN_RECORDED_ACTIVITY(4);
NIGHTRUN_RECORDED_ACTIVITY(5);
NIGHTRUN_RECORDED_ACTIVITY(6);
NIGHTRUN_RECORDED_ACTIVITY(7);
NIGHTRUN_RECORDED_ACTIVITY(8);
NIGHTRUN_RECORDED_ACTIVITY(9);
NIGHTRUN_RECORDED_ACTIVITY(10);
#undef NIGHTRUN_RECORDED_ACTIVITY

// The local player the first start step creates, recorded.
class LocalPlayer final : public Sim::Entity {
public:
    // Keeps what the start step sets, so that a test can read it back. Index and port begin at -1,
    // a value that stays visible when the setters are not called.
    struct Player : simtest::QuietPlayer {
        using simtest::QuietPlayer::QuietPlayer;
        ISimable* GetSimable() override { return car; }
        int GetPlayerIndex() const override { return index; }
        bool IsSpeedBreakerOn() const override { return speedBreaker; }
        bool ToggleSpeedBreaker() override
        {
            speedBreaker = !speedBreaker;
            return true;
        }
        int GetPlayerNumber() const override { return number; }
        void SetControllerPort(int p, bool) override { port = p; }
        void SetPlayerIndex(int i) override { index = i; }
        void SetPlayerNumber(int n) override { number = n; }
        void SetHudType(int t) override { hud = t; }
        ISimable* car = nullptr;
        bool speedBreaker = false;
        int index = -1, number = 0, port = -1, hud = 0;
    };
    // The player joins the list of all players and that of the local ones, and the destructor
    // takes it out of every list before the member is gone.
    LocalPlayer() : player(this)
    {
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
        sLast = this;
    }
    ~LocalPlayer() override
    {
        PlayerList::RemoveEverywhere(&player);
        // Cleared only if it still points here, so that the end of an older player does not lose a
        // newer one.
        if (sLast == this)
            sLast = nullptr;
    }
    Player player;
    static inline LocalPlayer* sLast = nullptr;
};
const Sim::EntityFactory::Prototype gLocalPlayer("OnlineLocalPlayer", [](Sim::Param) -> Sim::IEntity* {
    return new LocalPlayer;
});

// Gameplay layer with switches for the answers the tests vary: held, waiting for an event, manager
// paused. It accepts every binding and remembers the player; the other calls do nothing or give
// fixed answers.
struct Gameplay : IGameplay {
    struct Status : IGameStatus {
        void EndActivity() override {}
        void BeginActivity() override {}
        void SetRestarting(int) override {}
        bool IsRestarting() const override { return false; }
        void OnMissionLoaded() override {}
        void SetTrafficDensity(uint32_t) override {}
        void SetMissionTrafficPattern(uint32_t) override {}
        void ClearMissionTrafficPattern() override {}
        uint32_t GetHighwayPattern() const override { return 0; }
        uint32_t GetHighwayCount() const override { return 0; }
        void SetHighwayPattern(uint32_t) override {}
        void SetHighwayCount(uint32_t) override {}
        void ClearHighwayPattern() override {}
        void ClearHighwayCount() override {}
        bool IsSimulationHeld() const override { return held; }
        bool IsWaitingForEvent() const override { return waitingForEvent; }
        bool IsWaitingForView() const override { return false; }
        bool held = false;
        bool waitingForEvent = false;
    };
    IGameStatus* GameStatus() override { return &status; }
    bool BindLocalHumanOpponent(IPlayer* p) override
    {
        bound = p;
        return true;
    }
    bool IsManagerPaused() override { return paused; }
    Status status;
    IPlayer* bound = nullptr;
    bool paused = false;
};

// At a factor of 1.0 the camera leaves the time scale to the speed breaker; the tests lower it to
// take over.
struct Cameras : ICameras {
    float GetCameraTimeFactor() override { return factor; }
    bool IsCopCamShotActive() override { return copCam; }
    float factor = 1.0f;
    bool copCam = false;
};

struct FrontEnd : IFrontEnd {
    // Player 0 gets port 2, which differs from both the -1 a player starts with and its index 0,
    // so a test can tell that the port came from here.
    int GetControllerPort(int player) override { return player == 0 ? 2 : -1; }
    bool IsFullScreenMoviePlaying() override { return movie; }
    bool movie = false;
};

struct Streamer : IRenderWorld {
    // Answers true for as many calls as waits says, then false. With 1 the first call waits and
    // the second does not; the counter going below zero changes nothing.
    bool WaitForStreamerLoading() override { return waits-- > 0; }
    int waits = 0;
};

class GameState : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        Made().clear();
        // Pause requests are static state, so they are cleared both before and after a test.
        GamePause::Reset();
    }
    void TearDown() override
    {
        SimFixture::TearDown();
        GamePause::Reset();
        Made().clear();
    }
    // ASSERT_TRUE needs a void function. A failure leaves only this helper, not the calling test.
    static void StartGame(const char* name) { ASSERT_TRUE(Sim::Start(UCrc32::HashString(name), 0)); }
    // Null when there is no game state, as after a stop, or when it is not a QuickGame. A
    // CareerGame also passes the cast.
    static QuickGame* Game() { return dynamic_cast<QuickGame*>(IGameState::Get()); }
    // One tick's state query, as the start of every tick makes it.
    static int32_t Tick()
    {
        // The order matters: the state is read after the tick has begun, so the result is that of
        // the new tick.
        Sim::GetSystem()->BeginTick();
        return Sim::GetState();
    }

public:
    Gameplay gameplay;
    Cameras cameras;
    FrontEnd frontEnd;
    Streamer streamer;
    ScopedSeam<IGameplay> g{&gameplay};
    ScopedSeam<ICameras> c{&cameras};
    ScopedSeam<IFrontEnd> f{&frontEnd};
    ScopedSeam<IRenderWorld> r{&streamer};
};

TEST_F(GameState, TheRunningStateComesOnTheTickAfterTheTenthStepNeverOnTheSameTick)
{
    StartGame("QuickGame");
    ASSERT_NE(Game(), nullptr);
    EXPECT_EQ(Sim::GetState(), Sim::kStateNone); // until the first tick asks
    EXPECT_EQ(Game()->IsLoading(), QuickGame::kLoadingScreenKey);
    // Tick n completes step n and still reports loading, the tenth included.
    for (int tick = 1; tick <= 10; ++tick) {
        EXPECT_EQ(Tick(), Sim::kStateLoading) << tick;
        EXPECT_EQ(Game()->StartStep(), tick);
        EXPECT_FALSE(Sim::CanTakeInput());
    }
    // The request for the loading screen ends with the tenth step, one tick before the state turns
    // to running.
    EXPECT_EQ(Game()->IsLoading(), 0u);
    EXPECT_EQ(Tick(), Sim::kStateRunning);
    EXPECT_TRUE(Sim::CanTakeInput());
}

TEST_F(GameState, TheStartStepsCreateThePlayerAndTheElevenGameplayActivitiesInOrder)
{
    StartGame("QuickGame");
    Tick();
    ASSERT_NE(LocalPlayer::sLast, nullptr);
    LocalPlayer::Player& p = LocalPlayer::sLast->player;
    EXPECT_EQ(gameplay.bound, &p);
    EXPECT_EQ(p.port, 2);
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.number, 1);
    EXPECT_EQ(p.hud, 1);
    EXPECT_EQ(Sim::CountLocalPlayers(), 1);
    // Steps two and three must not create an activity; all eleven come in step four.
    Tick();
    Tick();
    EXPECT_TRUE(Made().empty());
    Tick(); // the fourth step
    EXPECT_EQ(Made(), std::vector<std::string>(std::begin(QuickGame::kGameplayActivities),
                                               std::end(QuickGame::kGameplayActivities)));
}

// The player's settings with and without the gameplay layer that binds it to its opponent: an
// installed layer that refuses the binding leaves the player without a controller port; without
// any layer the player still drives with the front end's port.
TEST_F(GameState, WithoutAGameplayLayerThePlayerStillGetsItsControllerPort)
{
    struct Refusing : IGameplay {
        bool BindLocalHumanOpponent(IPlayer*) override { return false; }
    };
    struct Case {
        const char* what;
        bool installed;
        bool refuses;
        int port, index;
    };
    const Case cases[] = {
        {"no gameplay layer", false, false, 2, 0},
        {"a layer that refuses the binding", true, true, -1, -1},
        {"a layer that binds", true, false, 2, 0},
    };
    for (const Case& c : cases) {
        Refusing refusing;
        // The cast gives both branches a common type, since pointers to the two layer classes do
        // not convert to each other.
        IGameplay* layer = !c.installed ? nullptr : c.refuses ? static_cast<IGameplay*>(&refusing) : &gameplay;
        ScopedSeam<IGameplay> installed(layer);
        StartGame("QuickGame");
        Tick();
        ASSERT_NE(LocalPlayer::sLast, nullptr) << c.what;
        const LocalPlayer::Player& p = LocalPlayer::sLast->player;
        // A refused binding leaves port and index at their starting -1, while a missing layer
        // gives the same result as one that binds.
        EXPECT_EQ(p.port, c.port) << c.what;
        EXPECT_EQ(p.index, c.index) << c.what;
        // Each case ends its run, so the next one goes through the first start step again with its
        // own layer.
        Sim::Stop();
    }
}

// The names of the events waiting in queue 0.
std::vector<std::string> QueuedEvents()
{
    std::vector<std::string> names;
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    // The events lie one behind the other in the queue's memory. The walk starts at the read
    // position and is bounded by the count; it takes nothing out of the queue.
    auto* e = reinterpret_cast<EventSys::Event*>(q->read);
    for (int i = 0; i < q->count; ++i, e = e->Next())
        names.push_back(e->GetName());
    return names;
}

TEST_F(GameState, StepsTwoThreeSixAndSevenCommitTheAudioAndRenderAssets)
{
    StartGame("QuickGame");
    std::vector<std::string> posted;
    for (int i = 0; i < 10; ++i) {
        // The queue is emptied before each tick, so what is found afterwards was posted in that
        // tick. It is labelled with the step just done, as in "2 ECommitAudioAssets".
        EventSys::ResetQueue(0);
        Tick();
        for (const std::string& name : QueuedEvents())
            posted.push_back(std::to_string(Game()->StartStep()) + " " + name);
    }
    EventSys::ResetQueue(0);
    EXPECT_EQ(posted, (std::vector<std::string>{"2 ECommitAudioAssets", "3 ECommitRenderAssets",
                                                "6 ECommitAudioAssets", "7 ECommitRenderAssets"}));
}

TEST_F(GameState, AFailingCheckHoldsTheLoadingStateAndTheLaterStepsWait)
{
    gameplay.status.waitingForEvent = true;
    // The failed check costs a whole tick: the step is still 0 after the first one.
    streamer.waits = 1; // the first check fails once while the streamer is waited for
    StartGame("QuickGame");
    EXPECT_EQ(Tick(), Sim::kStateLoading);
    EXPECT_EQ(Game()->StartStep(), 0);
    // Six of these ticks complete steps one to six. The remaining ones find the seventh held by
    // the awaited event and change nothing.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(Tick(), Sim::kStateLoading);
    EXPECT_EQ(Game()->StartStep(), 6);
    EXPECT_EQ(Game()->IsLoading(), QuickGame::kLoadingScreenKey);
    gameplay.status.waitingForEvent = false;
    // Steps seven to ten take these four ticks, and the running state follows on the next.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Tick(), Sim::kStateLoading);
    EXPECT_EQ(Tick(), Sim::kStateRunning);
}

TEST_F(GameState, EachReasonToHoldTheSimulationPausesIt)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing and get the fixture as an
        // argument.
        void (*set)(GameState&, bool);
    } cases[] = {
        {"cop camera", [](GameState& t, bool on) { t.cameras.copCam = on; }},
        {"full-screen movie", [](GameState& t, bool on) { t.frontEnd.movie = on; }},
        {"game status hold", [](GameState& t, bool on) { t.gameplay.status.held = on; }},
        {"gameplay manager pause", [](GameState& t, bool on) { t.gameplay.paused = on; }},
        {"pause request", [](GameState&, bool on) { on ? (void)GamePause::Request(true) : GamePause::Reset(); }},
    };
    StartGame("QuickGame");
    // Ten ticks for the start steps and one more for the running state.
    for (int i = 0; i < 11; ++i)
        Tick();
    ASSERT_EQ(Sim::GetState(), Sim::kStateRunning);
    for (const Case& c : cases) {
        // One reason at a time is switched on and off again. The return to running shows that the
        // pause had no other cause and readies the next case.
        c.set(*this, true);
        EXPECT_EQ(Tick(), Sim::kStatePaused) << c.what;
        EXPECT_FALSE(Sim::CanTakeInput()) << c.what;
        c.set(*this, false);
        EXPECT_EQ(Tick(), Sim::kStateRunning) << c.what;
    }
}

TEST_F(GameState, TheSpeedBreakerRampsTheScaleDownToAQuarterAndBackToExactlyOne)
{
    StartGame("QuickGame");
    Tick(); // creates the local player
    LocalPlayer::Player& p = LocalPlayer::sLast->player;
    QuickGame& game = *Game();
    p.speedBreaker = true;
    float scale = 1.0f;
    std::vector<float> scales;
    // Each result is fed back as the current scale. The limit of 40 ends the loop if the scale
    // never lands exactly on 0.25.
    for (int i = 0; i < 40 && scale != 0.25f; ++i) {
        scale = game.UpdateTimeScale(Sim::kTickStep, scale);
        scales.push_back(scale);
    }
    EXPECT_NEAR(scales[0], 0.9667f, 1e-4f);
    EXPECT_NEAR(scales[1], 0.9333f, 1e-4f);
    EXPECT_EQ(scales.back(), 0.25f);
    // After 22 steps the scale is about 0.267. Another full step would give 0.233, so the 23rd is
    // cut short at 0.25.
    EXPECT_EQ(scales.size(), 23u); // 0.75 / (2/60) = 22.5 steps
    EXPECT_TRUE(game.IsSlowMotionActive());
    // With the speed breaker still on, the scale stays at the quarter.
    EXPECT_EQ(game.UpdateTimeScale(Sim::kTickStep, scale), 0.25f);

    p.speedBreaker = false;
    int steps = 0;
    while (scale != 1.0f && steps < 200) {
        const float next = game.UpdateTimeScale(Sim::kTickStep, scale);
        // The last step is left out of the check because it is shortened. After 128 steps the
        // scale is about 0.997, and a full step of 0.0058 would pass 1.0.
        if (next != 1.0f) {
            EXPECT_NEAR(next - scale, 0.35f / 60, 1e-6f);
        }
        scale = next;
        ++steps;
        // The slow motion counts as active all the way up, although the speed breaker is already
        // off.
        if (scale != 1.0f) {
            EXPECT_TRUE(game.IsSlowMotionActive());
        }
    }
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(steps, 129); // 0.75 / (0.35/60) = 128.6 steps
    EXPECT_TRUE(game.IsSlowMotionActive()); // cleared only on the next call at 1.0
    EXPECT_EQ(game.UpdateTimeScale(Sim::kTickStep, 1.0f), 1.0f);
    EXPECT_FALSE(game.IsSlowMotionActive());
}

TEST_F(GameState, ACameraTimeFactorBelowOneWinsAtOnce)
{
    StartGame("QuickGame");
    Tick();
    LocalPlayer::sLast->player.speedBreaker = true;
    QuickGame& game = *Game();
    cameras.factor = 0.005f;
    // A factor of 0.005 is raised to the floor of 0.01.
    EXPECT_EQ(game.UpdateTimeScale(Sim::kTickStep, 1.0f), 0.01f);
    cameras.factor = 0.5f;
    // The camera's value is taken without a ramp, although the speed breaker is on; its first step
    // would have given 0.9667. The slow-motion flag stays off as well.
    EXPECT_EQ(game.UpdateTimeScale(Sim::kTickStep, 1.0f), 0.5f);
    EXPECT_FALSE(game.IsSlowMotionActive());
    // ResetSlowMotion turns the speed breaker off and clears the flag.
    cameras.factor = 1.0f;
    // With the factor back at 1.0 the speed breaker acts again, which sets the flag that the reset
    // has to clear.
    game.UpdateTimeScale(Sim::kTickStep, 1.0f);
    EXPECT_TRUE(game.IsSlowMotionActive());
    game.ResetSlowMotion();
    EXPECT_FALSE(LocalPlayer::sLast->player.speedBreaker);
    EXPECT_FALSE(game.IsSlowMotionActive());
}

TEST_F(GameState, ACareerGameAnswersQuickGameToBothNameQueries)
{
    StartGame("CareerGame");
    QuickGame* game = Game();
    ASSERT_NE(game, nullptr);
    EXPECT_NE(dynamic_cast<CareerGame*>(game), nullptr);
    EXPECT_STREQ(game->GetName(), "QuickGame");
    // The cast asks through the loading request's interface, the other of the two ways to the
    // name.
    EXPECT_STREQ(static_cast<LoadingMonitor::IRequest*>(game)->GetName(), "QuickGame");
    EXPECT_EQ(IVehicleCache::Count(), 1);
}

TEST_F(GameState, TheVehicleCacheKeepsThePlayersCar)
{
    StartGame("QuickGame");
    Tick();
    Car mine(1), other(2);
    LocalPlayer::sLast->player.car = &mine.simable;
    // 0 keeps the vehicle and 1 lets it go. The player's own car is recognised through the simable
    // that the player returns.
    EXPECT_EQ(Game()->CanReleaseVehicle(static_cast<IAttachable*>(&mine)), 0);
    EXPECT_EQ(Game()->CanReleaseVehicle(static_cast<IAttachable*>(&other)), 1);
    // The cars are local to the test, while the player lives on until the simulation is torn down,
    // so its pointer is cleared first.
    LocalPlayer::sLast->player.car = nullptr;
}

TEST_F(GameState, StoppingTheSimulationEndsTheGameStateAndItsTask)
{
    StartGame("QuickGame");
    // The handle is copied before the stop, because there is no game left to ask afterwards.
    const int32_t task = Game()->TaskHandle();
    EXPECT_NE(task, 0);
    EXPECT_NE(Sim::FindTask(task), nullptr);
    Sim::Stop();
    EXPECT_EQ(IGameState::Get(), nullptr);
    EXPECT_EQ(IVehicleCache::Count(), 0);
    // The game state is itself a loading request, so its end must also take it off the monitor's
    // list.
    EXPECT_EQ(LoadingMonitor::RequestCount(), 0u);
    EXPECT_EQ(Sim::LiveTaskCount(), 0);
}

} // namespace

namespace {

// A player's car whose render peer is not ready.
struct UndrawnCar {
    struct Renderable : IRenderable {
        using IRenderable::IRenderable;
        bool IsRenderReady() const override { return ready; }
        bool ready = false;
    };
    // The vehicle and the renderable are both built on the object, so it has to be declared first.
    // The car goes into the players' list, where it counts as one the start has to wait for.
    UndrawnCar() : object(3), vehicle(&object, nullptr), renderable(&object)
    {
        VehicleList::Add(VEHICLE_PLAYERS, &vehicle);
    }
    ~UndrawnCar() { VehicleList::RemoveEverywhere(&vehicle); }
    UCOM::Object object;
    simtest::QuietVehicle vehicle;
    Renderable renderable;
};

// Gives no connection. The test needs only the registration of the class, which makes the start
// wait.
Sim::Connection* OpenUndrawnCarPeer(const Sim::ConnectionData&) { return nullptr; }

} // namespace

// The fourth step waits for the players' cars to be drawn only while a car render connection can
// be opened at all; without one the wait ends at once and the run says what it skipped.
TEST_F(GameState, TheRenderReadyWaitEndsAtOnceWhenNoCarRenderConnectionIsInstalled)
{
    UndrawnCar car;
    {
        // With a car render connection class registered the start holds at step 3.
        const Sim::ConnectionRegistration renderer(RenderConn::CarConnectionClass(), &OpenUndrawnCarPeer);
        EXPECT_TRUE(Sim::IsConnectionClassRegistered(RenderConn::CarConnectionClass()));
        StartGame("QuickGame");
        // Three ticks complete steps one to three; the others are held by the car that is not
        // ready.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(Tick(), Sim::kStateLoading);
        EXPECT_EQ(Game()->StartStep(), 3);
        car.renderable.ready = true;
        // Steps four to ten use seven of these ticks and the eighth is already running, so the
        // next one must be too.
        for (int i = 0; i < 8; ++i)
            Tick();
        EXPECT_EQ(Tick(), Sim::kStateRunning);
        Sim::Stop();
    }
    EXPECT_FALSE(Sim::IsConnectionClassRegistered(RenderConn::CarConnectionClass()));
    // The car is made unready again, so the second run can pass the fourth step only because no
    // connection class is registered.
    car.renderable.ready = false;
    StartGame("QuickGame");
    // Exactly ten loading ticks: the skipped wait does not cost even one.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Tick(), Sim::kStateLoading);
    EXPECT_EQ(Tick(), Sim::kStateRunning);
    // The skipped wait has to be named with its reason, so that a run which did not wait can be
    // told from one whose cars were ready.
    EXPECT_NE(Sim::DescribeSkippedStartWaits().find("the cars to be render-ready (no car render connection is "
                                                    "installed)"),
              std::string::npos);
    EXPECT_NE(Sim::DescribeRun().find("the start did not wait for "), std::string::npos);
}
