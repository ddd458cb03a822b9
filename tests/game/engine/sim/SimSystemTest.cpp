// The simulation system: frames into ticks, the 24 phases, states and pause, the clock, input
// blocking, focus points, the random generator.
#include "SimFixture.h"

#include "game/camera/public/ICameras.h"
#include "game/engine/frame/SimFrameEvents.h"
#include "game/ai/public/IAISystem.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/engine/sim/SimModel.h"
#include "game/physics/public/IPhysics.h"
#include "game/world/public/IWorld.h"

#include "../ScopedSeam.h"
#include "../TestAttributeDatabase.h"

#include <bit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace simtest;

namespace {

// One entry per task call. The tick is read during the call, so it names the tick the task ran in.
struct TaskRun {
    uint32_t tick;
    int32_t phase;
    float dt;
};

struct PhaseTask : Sim::ITaskable {
    bool OnTask(int32_t, float dt) override
    {
        runs.push_back(TaskRun{Sim::GetTickCount(), phase, dt});
        return true;
    }
    // A label set by the test and logged as it stands. It must match the phase passed to AddTask
    // for the log to mean anything.
    int32_t phase = 0;
    // Being a reference, it lets copies of a task write to the same log. It also means that the
    // log must outlive the tasks.
    std::vector<TaskRun>& runs;
    explicit PhaseTask(std::vector<TaskRun>& log) : runs(log) {}
};

class SimSystem : public SimFixture {};

// The rows run in order on one simulation and share its accumulator. The first 0.016 is shorter
// than a step and is carried; the second brings 0.032, which pays for one tick and leaves about
// 0.0153. The next frame is chosen to bring the total to 0.2.
TEST_F(SimSystem, FramesTurnIntoWholeTicksOfTheSinglePrecisionStep)
{
    StartSimulation();
    struct Case {
        float frame;
        uint32_t ticks;     // ticks run by this frame
        float dropped;
        float accumulator;  // left afterwards
    } cases[] = {
        {1.0f / 60, 1, 0.0f, 0.0f},
        {0.016f, 0, 0.0f, 0.016f},
        {0.016f, 1, 0.0f, 0.032f - Sim::kTickStep},
        // 11.9999996 steps: 8 run, 3 steps and the remainder are dropped, nothing is carried.
        {0.2f - (0.032f - Sim::kTickStep), 8, 3 * Sim::kTickStep + (0.2f - 11 * Sim::kTickStep), 0.0f},
        {0.0f, 0, 0.0f, 0.0f},
        {-1.0f, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // The tick counter keeps growing over the rows, so each row is judged by the difference.
        const uint32_t before = Sim::GetTickCount();
        // The fixture's Frame returns the seconds thrown away, which is zero unless the frame
        // holds more than eight steps.
        EXPECT_NEAR(Frame(c.frame), c.dropped, 1e-5f);
        EXPECT_EQ(Sim::GetTickCount() - before, c.ticks);
        EXPECT_NEAR(Sim::GetAccumulator(), c.accumulator, 1e-6f);
    }
}

TEST_F(SimSystem, TwoTenthsOfASecondRunEightTicksAndDropAboutTwoThirdsOfATenth)
{
    StartSimulation();
    const float dropped = Frame(0.2f);
    EXPECT_EQ(Sim::GetTickCount(), 8u);
    EXPECT_NEAR(dropped, 0.0667f, 1e-4f);
    // The step is a single-precision value a little above 1/60, so 0.2 holds eleven whole steps
    // and not twelve. Eight run, and the other three are dropped with a remainder just short of a
    // step.
    EXPECT_GT(dropped, 3 * Sim::kTickStep + 0.0166f); // the remainder is nearly a whole step
    // The backlog is thrown away entirely. If it were kept, one slow frame would make the
    // following ones slow as well.
    EXPECT_EQ(Sim::GetAccumulator(), 0.0f);
    EXPECT_NEAR(Sim::GetCounters()->droppedSeconds, dropped, 1e-7f);
}

TEST_F(SimSystem, AllTwentyFourPhasesOfATickRunBeforeTheNextTick)
{
    StartSimulation();
    std::vector<TaskRun> runs;
    // Sized once and not grown later, because AddTask is given the addresses of the elements and a
    // reallocation would leave them dangling.
    std::vector<PhaseTask> tasks(Sim::kTaskPhaseCount, PhaseTask(runs));
    // Added in reverse phase order: the running order is the phases', not the adding order.
    for (int32_t p = Sim::kTaskPhaseCount - 1; p >= 0; --p) {
        tasks[size_t(p)].phase = p;
        ASSERT_NE(Sim::AddTask(p, 1.0f, &tasks[size_t(p)], 0.0f, Sim::TASK_PER_TICK), 0);
    }
    // The extra millisecond keeps rounding from leaving the third tick a hair short. It stays in
    // the accumulator afterwards.
    Frame(3.0f / 60 + 0.001f);
    ASSERT_EQ(runs.size(), 3u * 24u);
    for (size_t i = 0; i < runs.size(); ++i) {
        // Runs 0 to 23 belong to tick 1 and run 24 opens tick 2. The division therefore gives the
        // tick and the remainder gives the phase.
        EXPECT_EQ(runs[i].tick, uint32_t(i / 24 + 1));
        EXPECT_EQ(runs[i].phase, int32_t(i % 24));
        EXPECT_FLOAT_EQ(runs[i].dt, Sim::kTickStep);
    }
    EXPECT_NEAR(Sim::GetTime(), 3 * Sim::kTickStep, 1e-6f);
    // The microsecond clock adds a whole 16666 per tick, so three ticks read 49998 and not 50000.
    EXPECT_EQ(Sim::GetTimeMicroseconds(), 3u * 16666u);
    EXPECT_EQ(Sim::GetCounters()->phases, 72u);
}

TEST_F(SimSystem, PerFrameTasksGetThePreviousFramesSimulatedTimeOnTheFirstTickOnly)
{
    StartSimulation();
    std::vector<TaskRun> runs;
    PhaseTask perFrame(runs);
    perFrame.phase = 17;
    ASSERT_NE(Sim::AddTask(17, 1.0f, &perFrame, 0.0f, Sim::TASK_PER_FRAME), 0);
    Frame(2.0f / 60 + 0.001f); // the first frame: no previous frame time, nothing runs
    EXPECT_TRUE(runs.empty());
    // Runs ticks 3, 4 and 5, but the per-frame task is called once, on tick 3. Its time is the two
    // steps simulated by the frame before.
    Frame(3.0f / 60);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].tick, 3u); // the first tick of the second frame
    EXPECT_NEAR(runs[0].dt, 2 * Sim::kTickStep, 1e-6f);
    Frame(1.0f / 60);
    ASSERT_EQ(runs.size(), 2u);
    // The second frame simulated three steps, and the third frame is the one that hands that time
    // to the task.
    EXPECT_NEAR(runs[1].dt, 3 * Sim::kTickStep, 1e-6f);
}

TEST_F(SimSystem, TheTimeScaleSetsTheTickLengthAndRate)
{
    StartSimulation(0.5f);
    Frame(1.0f / 60);
    // Half speed halves the tick length from 1/60 to 1/120 of a second and so doubles the rate to
    // 120.
    EXPECT_FLOAT_EQ(Sim::GetTickLength(), 1.0f / 120);
    EXPECT_FLOAT_EQ(Sim::GetTickRate(), 120.0f);
    EXPECT_FLOAT_EQ(Sim::GetTime(), 1.0f / 120);
    // Scale 0 stops time, while the ticks still ask the game state.
    ClockState::scale = 0.0f;
    Frame(1.0f / 60);
    // The tick count moves only with time, whereas the counter below also includes ticks that ran
    // at scale 0.
    EXPECT_EQ(Sim::GetTickCount(), 1u);
    EXPECT_EQ(Sim::GetCounters()->ticks, 2u); // both frames ticked; only the first moved time
    // The rate is the inverse of the length, so a length of zero needs its own answer of 0 instead
    // of a division.
    EXPECT_EQ(Sim::GetTickRate(), 0.0f);
}

// Listens for pauses and notes each.
struct PauseListener : Sim::IPauseable {
    void OnPause() override { ++paused; }
    void OnUnPause() override { ++unpaused; }
    int paused = 0;
    int unpaused = 0;
};

// The game state is asked during a frame, so a change made to ClockState takes effect with the
// next Frame call. Both listeners must hear one pause and one unpause, however many frames or
// ticks pass in each state.
TEST_F(SimSystem, APausedSimulationFlushesGarbageAndRunsNothingAndEachSwitchTellsEveryListenerOnce)
{
    StartSimulation();
    std::vector<TaskRun> runs;
    PhaseTask task(runs);
    ASSERT_NE(Sim::AddTask(0, 1.0f, &task, 0.0f, Sim::TASK_PER_TICK), 0);
    PauseListener a, b;
    ClockState::state = Sim::kStatePaused;
    Frame(2.0f / 60 + 0.001f);
    EXPECT_EQ(a.paused, 1);
    EXPECT_EQ(b.paused, 1);
    EXPECT_EQ(a.unpaused, 0);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(Sim::GetTime(), 0.0f);
    EXPECT_EQ(Sim::GetTickCount(), 0u);

    // Garbage is still flushed while paused.
    struct Gone : Sim::Activity {
        Gone() : Sim::Activity(0) {}
        ~Gone() override { Deleted().push_back("gone"); }
    };
    (new Gone)->Release();
    // The release before this frame only queued the object. The paused frame's flush is what runs
    // its destructor.
    Frame(1.0f / 60);
    EXPECT_EQ(Deleted(), std::vector<std::string>{"gone"});

    ClockState::state = Sim::kStateRunning;
    Frame(2.0f / 60 + 0.001f);
    EXPECT_EQ(a.unpaused, 1);
    EXPECT_EQ(b.unpaused, 1);
    EXPECT_EQ(a.paused, 1);
    // Two runs for the two ticks of this frame. Time that passed while paused is not made up for.
    EXPECT_EQ(runs.size(), 2u);
    // Moves between states other than 4 tell nothing.
    ClockState::state = Sim::kStateLoading;
    Frame(1.0f / 60);
    ClockState::state = Sim::kStateRunning;
    Frame(1.0f / 60);
    EXPECT_EQ(a.paused + a.unpaused, 2);
}

TEST_F(SimSystem, TwentyPauseListenersAtMost)
{
    std::vector<std::unique_ptr<PauseListener>> listeners;
    // Creating a listener is enough to register it, so this loop asks for one place more than
    // there is.
    for (int i = 0; i < Sim::kMaxPauseListeners + 1; ++i)
        listeners.push_back(std::make_unique<PauseListener>());
    EXPECT_EQ(Sim::IPauseable::Count(), Sim::kMaxPauseListeners);
    // The refused listener is still a valid object; it just is not told anything.
    EXPECT_FALSE(listeners.back()->IsListening());
    // Starting directly in the paused state already tells the listeners, without a frame being
    // run.
    StartSimulation(1.0f, Sim::kStatePaused);
    EXPECT_EQ(listeners[19]->paused, 1);
    EXPECT_EQ(listeners[20]->paused, 0);
    // Destruction takes listeners off the list. The refused one was not on it, and the count must
    // still end at exactly 0.
    listeners.clear();
    EXPECT_EQ(Sim::IPauseable::Count(), 0);
}

TEST_F(SimSystem, WithoutAGameStateOrASystemNothingAdvances)
{
    EXPECT_EQ(Sim::ScheduleFrame(1.0f), 0.0f);
    EXPECT_FALSE(Sim::Exists());
    EXPECT_EQ(Sim::GetState(), 0);
    EXPECT_EQ(Sim::GetTickLength(), 0.0f);
    EXPECT_EQ(Sim::GetTimeScale(), 0.0f);
    EXPECT_FALSE(Sim::CanTakeInput());
    EXPECT_EQ(Sim::DistanceToFocus(bVector3{1.0f, 2.0f, 3.0f}), 0.0f);
    // An unknown game state does not stop the start. The system then exists without one, and
    // frames run without advancing the tick count.
    ASSERT_TRUE(Sim::Start(UCrc32::HashString("NoSuchGameState"), 0));
    EXPECT_FALSE(Sim::Start(ClockStateKey(), 0)); // one runs already
    Frame(2.0f / 60 + 0.001f);
    EXPECT_EQ(Sim::GetState(), Sim::kStateNone);
    // With a system but no game state the scale falls back to 1, unlike the 0 answered above when
    // there is no system.
    EXPECT_EQ(Sim::GetTimeScale(), 1.0f);
    EXPECT_EQ(Sim::GetTickCount(), 0u);
}

TEST_F(SimSystem, StoppingDeletesTheGameStateAndEveryObjectStillAlive)
{
    StartSimulation();
    struct Kept : Sim::Activity {
        Kept() : Sim::Activity(0) {}
        ~Kept() override { Deleted().push_back("kept"); }
    };
    // The pointer is not kept, because stopping the simulation deletes whatever is still alive.
    new Kept;
    EXPECT_EQ(Sim::Activity::Garbage().Count(), 2); // the game state and the kept one
    Sim::Stop();
    EXPECT_EQ(Deleted(), std::vector<std::string>{"kept"});
    EXPECT_EQ(Sim::Activity::Garbage().Count(), 0);
    EXPECT_EQ(Sim::LiveTaskCount(), 0);
    EXPECT_FALSE(Sim::Exists());
}

// The physics side of the stop, noted in the same log as the objects' destructors.
struct StopOrderPhysics : IPhysics {
    void DestroyPhysicsObjects() override { Deleted().push_back("physical objects"); }
};

struct StopOrderModel : Sim::Model {
    StopOrderModel() : Sim::Model(nullptr, nullptr, 0, 0) {}
    ~StopOrderModel() override { Deleted().push_back("model"); }
};

struct StopOrderEntity : Sim::Entity {
    ~StopOrderEntity() override { Deleted().push_back("entity"); }
};

struct StopOrderActivity : Sim::Activity {
    StopOrderActivity() : Sim::Activity(0) {}
    ~StopOrderActivity() override { Deleted().push_back("activity"); }
};

// The objects are created as model, entity, activity, the reverse of the expected order, so the
// log cannot match by following creation order. All four kinds write to the same log, which makes
// their order comparable.
TEST_F(SimSystem, StoppingDestroysActivitiesEntitiesPhysicalObjectsAndModelsInThatOrder)
{
    StopOrderPhysics physics;
    ScopedSeam<IPhysics> installed(&physics);
    StartSimulation();
    new StopOrderModel;
    new StopOrderEntity;
    new StopOrderActivity;
    Sim::Stop();
    EXPECT_EQ(Deleted(), (std::vector<std::string>{"activity", "entity", "physical objects", "model"}));
    EXPECT_EQ(Sim::Model::Garbage().Count(), 0);
    EXPECT_EQ(Sim::Entity::Garbage().Count(), 0);
}

// The input layer's side of input blocking, noted.
struct InputBlocking : Sim::IInputBlocking {
    void SetActionQueuesBlocked(bool blocked) override { calls.push_back(blocked ? "block" : "unblock"); }
    std::vector<std::string> calls;
};

TEST_F(SimSystem, TheGameStateDecidesTheInputBlockAndOnlyChangesReachTheInputLayer)
{
    InputBlocking input;
    ScopedSeam<Sim::IInputBlocking> installed(&input);
    StartSimulation();
    EXPECT_TRUE(Sim::CanTakeInput());
    // Read by the next tick, not at once. The frame below runs two ticks with the block set, yet
    // the input layer gets a single call.
    ClockState::inputBlocked = true;
    Frame(2.0f / 60 + 0.001f);
    EXPECT_FALSE(Sim::CanTakeInput());
    ClockState::inputBlocked = false;
    Frame(1.0f / 60);
    EXPECT_TRUE(Sim::CanTakeInput());
    Sim::SuspendInput(); // the blocking loading frame: blocked until the next tick asks again
    EXPECT_FALSE(Sim::CanTakeInput());
    Frame(1.0f / 60);
    EXPECT_TRUE(Sim::CanTakeInput());
    // The start adds no entry, since input was already open. The second pair comes from
    // SuspendInput and from the tick that lifts it.
    EXPECT_EQ(input.calls, (std::vector<std::string>{"block", "unblock", "block", "unblock"}));
}

// Camera movers at fixed world positions.
struct Movers : ICameras {
    bool GetCameraMover(int view, bVector3* position, uint32_t* target) override
    {
        // Views from count upward have no camera. The outputs are left untouched then, so the
        // caller has to go by the result.
        if (view >= count)
            return false;
        *position = view == 0 ? bVector3{10.0f, 0.0f, 0.0f} : bVector3{0.0f, 20.0f, 0.0f};
        *target = view == 0 ? 7u : 9u;
        return true;
    }
    int count = 2;
};

TEST_F(SimSystem, FocusPointsFollowTheCameraMoversInSimulationCoordinates)
{
    Movers movers;
    ScopedSeam<ICameras> installed(&movers);
    StartSimulation();
    Frame(1.0f / 60);
    // Kept as a reference, so the checks further down read the focus points as updated by the
    // later frames.
    const Sim::SimSystem& s = *Sim::GetSystem();
    // World (X, Y, Z) is simulation (-Y, Z, X).
    EXPECT_EQ(s.focus1.x, 0.0f);
    EXPECT_EQ(s.focus1.z, 10.0f);
    EXPECT_EQ(s.focus1.w, 1.0f);
    // World (0, 20, 0) becomes (-20, 0, 0), as the second view's y turns into a negative x.
    EXPECT_EQ(s.focus2.x, -20.0f);
    EXPECT_TRUE(Sim::IsFocusObject(7));
    EXPECT_TRUE(Sim::IsFocusObject(9));
    EXPECT_FALSE(Sim::IsFocusObject(0));
    EXPECT_FLOAT_EQ(Sim::DistanceToFocus(bVector3{0.0f, 0.0f, 13.0f}), 3.0f);
    // The nearer focus point counts: this position is 1 from the second point and about 22 from
    // the first.
    EXPECT_FLOAT_EQ(Sim::DistanceToFocus(bVector3{-20.0f, 0.0f, 1.0f}), 1.0f);

    movers.count = 1; // no mover in the second view: both points are the first camera's
    Frame(1.0f / 60);
    EXPECT_EQ(s.focus2.x, s.focus1.x);
    EXPECT_EQ(s.focus2.z, 10.0f);
    EXPECT_FALSE(Sim::IsFocusObject(9));

    movers.count = 0; // no camera at all: weight 0 and every distance reads 0
    Frame(1.0f / 60);
    EXPECT_EQ(s.focus1.w, 0.0f);
    EXPECT_EQ(Sim::DistanceToFocus(bVector3{100.0f, 0.0f, 0.0f}), 0.0f);
}

TEST_F(SimSystem, EveryStartResetsTheRandomGeneratorThroughThirtyNineSteps)
{
    StartSimulation();
    SimRandom& r = Sim::GetRandom();
    EXPECT_EQ(r.multiplier, 123456789u);
    EXPECT_EQ(r.calls, 39u);
    // Replays the generator by hand. Each product wraps at 32 bits and its low 16 bits become the
    // next state, so the full starting value matters for the first step alone.
    uint32_t state = 0xF874AF01u, product = 0;
    for (int i = 0; i < 39; ++i) {
        product = 123456789u * state;
        state = product & 0xFFFFu;
    }
    EXPECT_EQ(r.seed, state);
    EXPECT_EQ(r.product, product);
    const uint32_t first = r.Next16();
    // The result is taken from bits 8 to 23 of the new product, not from the low bits that are
    // kept as the seed.
    EXPECT_EQ(first, ((123456789u * state) >> 8) & 0xFFFFu);
    StopSimulation();
    StartSimulation();
    EXPECT_EQ(Sim::GetRandom().Next16(), first);
}

TEST_F(SimSystem, TheStartModeAndTheClockAreKeptUntilTheNextStart)
{
    StartSimulation(1.0f, Sim::kStateRunning, 1);
    EXPECT_EQ(Sim::GetStartMode(), 1);
    Frame(2.0f / 60 + 0.001f);
    Sim::Stop();
    // Stopping clears the time but not the tick count, so the count can still be read after the
    // simulation has ended.
    EXPECT_EQ(Sim::GetTime(), 0.0f);
    EXPECT_EQ(Sim::GetTimeMicroseconds(), 0u);
    EXPECT_EQ(Sim::GetTickCount(), 2u); // kept until the next start
    StartSimulation();
    EXPECT_EQ(Sim::GetTickCount(), 0u);
}

// The neighbours the system's own tasks call, noted in order.
struct Neighbours : IWorld, IPhysics, IAISystem {
    void UpdateTriggers(float dt) override { Note("World.UpdateTriggers", dt); }
    void StepPhysics(float dt) override { Note("Physics.Step", dt); }
    void RefreshTargets() override { Note("AI.RefreshTargets", 0.0f); }
    void UpdateChassisList(float dt) override { Note("Physics.UpdateChassisList", dt); }
    // Both lists grow together, so an index into calls finds the matching time in dts. Calls
    // without a time note 0.
    void Note(const char* what, float dt)
    {
        calls.push_back(what);
        dts.push_back(dt);
    }
    std::vector<std::string> calls;
    std::vector<float> dts;
};

// A listed input player that notes its input step among the neighbours' calls.
struct NeighbourInputPlayer : IInputPlayer {
    explicit NeighbourInputPlayer(Neighbours& n, const char* name) : IInputPlayer(nullptr), n(n), name(name)
    {
        // Joins the list of input players on construction and leaves it in the destructor.
        // Otherwise the list would keep a pointer to a dead object.
        InputPlayers::Add(this);
    }
    ~NeighbourInputPlayer() override { InputPlayers::Remove(this); }
    void BlockInput(bool) override {}
    void ProcessInput() override { n.Note(name, 0.0f); }
    Neighbours& n;
    const char* name;
};

TEST_F(SimSystem, ItsOwnTasksTickTheWorldPhysicsAIAndInputInTheirPhases)
{
    Neighbours n;
    ScopedSeam<IWorld> w(&n);
    ScopedSeam<IPhysics> p(&n);
    ScopedSeam<IAISystem> a(&n);
    NeighbourInputPlayer first(n, "Input.First"), second(n, "Input.Second");
    StartSimulation(0.5f);
    Frame(1.0f / 60);
    // Every listed input player's step, in the order they joined, after the physics.
    EXPECT_EQ(n.calls, (std::vector<std::string>{"World.UpdateTriggers", "Physics.Step", "AI.RefreshTargets",
                                                 "Physics.UpdateChassisList", "Input.First", "Input.Second"}));
    // Indexes 0 and 1 are the trigger update and the physics step. Both get the scaled tick
    // length, 1/60 * 0.5, and not the frame time.
    EXPECT_FLOAT_EQ(n.dts[0], 1.0f / 120);
    EXPECT_FLOAT_EQ(n.dts[1], 1.0f / 120);
    EXPECT_NEAR(EventSequencer::GetClock(), 1.0f / 120, 1e-7f); // the sequencer clock follows
}

// A static log reached through a function, because the registered callbacks capture nothing and
// cannot see a test's local variables. It lives on between starts, so the test clears it itself.
std::vector<std::string>& SystemCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

TEST_F(SimSystem, TheSystemSettingsListWhichSystemsStartInOrderAndStopInReverse)
{
    const Sim::SystemRegistration world("World", [] { SystemCalls().push_back("start World"); },
                                        [](uint32_t key) {
                                            // The stop callback is handed the hash of the name it
                                            // was registered under, so one function could serve
                                            // several systems.
                                            EXPECT_EQ(key, UCrc32::HashString("World"));
                                            SystemCalls().push_back("stop World");
                                        });
    const Sim::SystemRegistration camera("CameraAI", [] { SystemCalls().push_back("start CameraAI"); },
                                         [](uint32_t) { SystemCalls().push_back("stop CameraAI"); });
    const Sim::SystemRegistration vehicles("VehicleSystem", [] { SystemCalls().push_back("start VehicleSystem"); },
                                           [](uint32_t) { SystemCalls().push_back("stop VehicleSystem"); });
    // A system may have no start function. It is then passed over without a call at the start but
    // still told to stop.
    const Sim::SystemRegistration noStart("RigidBodySystem", nullptr,
                                          [](uint32_t) { SystemCalls().push_back("stop RigidBodySystem"); });
    SystemCalls().clear();
    {
        TestAttributeDatabase attributes;
        attributes.AddClass(0x4E8DCE05, {{0x0DFC2418, 0, 8}});
        Attrib::Collection* settings = attributes.AddCollection(0x4E8DCE05, 0xEEC2271A);
        ASSERT_NE(settings, nullptr);
        // The order of this list decides the start order, not the order of registration. The
        // unregistered name must be skipped without ending the walk.
        const uint32_t keys[] = {UCrc32::HashString("CameraAI"), UCrc32::HashString("NotRegistered"),
                                 UCrc32::HashString("RigidBodySystem"), UCrc32::HashString("World")};
        std::vector<float> words;
        // The array helper takes floats, so the hash bits are carried over unchanged with
        // bit_cast. A numeric conversion would round them and no name would match.
        for (uint32_t k : keys)
            words.push_back(std::bit_cast<float>(k));
        TestAttributeDatabase::SetArray(settings, 0, words);
        StartSimulation();
        // VehicleSystem is registered but not listed, so it does not start. CameraAI comes before
        // World as in the settings.
        EXPECT_EQ(SystemCalls(), (std::vector<std::string>{"start CameraAI", "start World"}));
        SystemCalls().clear();
        Sim::Stop();
        EXPECT_EQ(SystemCalls(), (std::vector<std::string>{"stop World", "stop RigidBodySystem", "stop CameraAI"}));
    }
    SystemCalls().clear();
    StartSimulation(); // without the settings no system starts
    Sim::Stop();
    EXPECT_TRUE(SystemCalls().empty());
}

} // namespace
