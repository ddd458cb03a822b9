#pragma once
// The simulation system: turns the frame time the main loop hands it into whole ticks of 1/60 s
// (at most 8 a frame, the excess dropped) and runs the 24 task phases of every tick.
//
// It exists between Sim::Start and Sim::Stop, while a track is loaded. The game state (an activity
// created by class key at the start) decides, at the start of every tick, the time scale, the state
// (0 none, 1 loading, 3 running, 4 paused) and whether player input is blocked; only state 3
// advances time and runs tasks. The work of a frame is driven by the simulation frame events: this
// system decides the ticks and posts the events, the events call back into it (ScheduleFrame,
// BeginFrame, Tick, RunPhase, EndFrame). Without a system every query answers 0 or false.
// Main thread only.
#include "game/core/math/bVector.h"
#include "game/core/util/SimRandom.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimFrameRecord.h"
#include "game/engine/sim/SimTask.h"

#include <cstdint>
#include <string>

namespace Sim {

constexpr float kTickStep = 1.0f / 60.0f; // 0.016666668 as a 32-bit float
constexpr int32_t kMaxTicksPerFrame = 8;
constexpr float kMinTickTime = 1e-6f;
constexpr int32_t kMaxPauseListeners = 20;

enum : int32_t {
    kStateNone = 0,
    kStateLoading = 1,
    kStateRunning = 3,
    kStatePaused = 4,
};

// What a game state may carry to steer the simulation's clock.
class ITimeManager : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "ITimeManager"; }
    explicit ITimeManager(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<ITimeManager>()) {}
    // The new time scale, from the frame step (1/60) and the current scale.
    virtual float UpdateTimeScale(float step, float current) = 0;
};

// What a game state may carry to decide the simulation state and the input block.
class IStateManager : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IStateManager"; }
    explicit IStateManager(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IStateManager>()) {}
    virtual int32_t UpdateState(int32_t current) = 0;
    virtual bool IsInputBlocked() = 0;
};

// An object told when the simulation enters and leaves the paused state. Listens from construction
// to destruction; at most 20 listen at a time (one more is not listed, and says so).
class IPauseable {
public:
    IPauseable();
    virtual ~IPauseable();
    IPauseable(const IPauseable&) = delete;
    IPauseable& operator=(const IPauseable&) = delete;
    virtual void OnPause() {}
    virtual void OnUnPause() {}
    bool IsListening() const { return mListening; }
    static int32_t Count();

private:
    bool mListening = false;
};

// What the simulation asks of the input layer while player input is blocked or unblocked. The
// input layer installs it; the default does nothing.
class IInputBlocking {
public:
    static constexpr const char* kSubsystem = "input blocking";
    virtual ~IInputBlocking() = default;
    // Stops the force feedback and rumble of the player's controller.
    virtual void ResetFeedback(IPlayer* player) { (void)player; }
    // Disables the action queues that allow automatic switching while blocked; enables them after.
    virtual void SetActionQueuesBlocked(bool blocked) { (void)blocked; }
    // Clears the driver's controls and queued input of a local player's car.
    virtual void ClearDriverInput(ISimable* car) { (void)car; }
};

// A camera's place, in simulation coordinates, and the weight applied to distances from it.
struct FocusPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// Counts of the running system, for reports.
struct Counters {
    uint32_t frames = 0;     // frames that ran ticks
    uint32_t ticks = 0;      // ticks begun (any state)
    uint32_t phases = 0;     // task phases run
    float droppedSeconds = 0.0f;
};

class SimSystem final : public ITaskable, public UCOM::Object {
public:
    SimSystem();
    ~SimSystem() override;
    SimSystem(const SimSystem&) = delete;
    SimSystem& operator=(const SimSystem&) = delete;

    // Creates the game state through the activity factory; null when no class has the key.
    void CreateGameState(uint32_t startKey);
    // The start of every tick: flushes the garbage, asks the game state for the time scale, state
    // and input block; answers the tick length to simulate, 0 unless running.
    float BeginTick();
    void SetInputBlocked(bool blocked);
    void UpdateFocus();
    bool OnTask(int32_t task, float dt) override;

    float tickLength = kTickStep;
    float timeScale = 1.0f;
    int32_t state = kStateNone;
    IActivity* gameState = nullptr;
    bool inputBlocked = false;
    int32_t worldTask = 0;
    int32_t physicsTask = 0;
    int32_t sequencerTask = 0;
    int32_t modelTask = 0;
    FocusPoint focus1;
    FocusPoint focus2;
    HSIMABLE focusObject1 = 0;
    HSIMABLE focusObject2 = 0;
    Counters counters;
};

// Starts a simulation with the game state of `startKey` (a class name key of the activity
// factory); false (and nothing changes) when one runs already.
bool Start(uint32_t startKey, int32_t startMode);
// Ends it: the system and every simulation object still alive are deleted.
void Stop();
SimSystem* GetSystem();

int32_t GetState();
float GetTickLength();
float GetTimeScale();
uint64_t GetTimeMicroseconds();
uint32_t GetTickCount();
bool CanTakeInput();
void SuspendInput();
bool IsFocusObject(HSIMABLE handle);
float DistanceToFocus(const bVector3& point);
SimRandom& GetRandom();
const Counters* GetCounters();

// The frame's steps, called by the simulation frame events.
// Adds the frame time to the accumulator; when it holds a tick, posts ESimFrameBegin (queue 1)
// with the whole ticks (at most 8); answers the time dropped beyond 8 ticks.
float ScheduleFrame(float frameTime);
// Posts the first ESimTick.
void BeginFrame(const SimFrameRecord& record);
// Begins a tick; when it runs, advances the clock and posts the 24 ESimTask events. Answers the
// tick length run (0 when nothing ran).
float Tick(const SimFrameRecord& record);
// Runs one phase's tasks (only while the state is running).
void RunPhase(int32_t phase, float dt, float frameTime);
// Keeps the frame's simulated time for the next frame's per-frame tasks.
void EndFrame(const SimFrameRecord& record);

// Where the first player vehicle went while the simulation ran, sampled after every physics step:
// its first and last positions, the path it covered (the sum of the steps' displacements), its
// lowest height and its top speed. Kept until the next start.
struct DriveRecord {
    uint32_t samples = 0;
    bVector3 first{0.0f, 0.0f, 0.0f};
    bVector3 last{0.0f, 0.0f, 0.0f};
    float path = 0.0f;
    float lowest = 0.0f;
    float topSpeed = 0.0f;
    float lastSpeed = 0.0f;
    float mass = 0.0f;         // the body's mass at the last sample
    uint32_t parkedSamples = 0; // samples that found its collision body parked (frozen at rest)
    int32_t wheelsOnGround = -1; // its chassis's wheels on the ground at the last sample (-1: no chassis)
    // What its driver did, from its vehicle input: samples with the steering beyond 0.1 either way,
    // samples with the brake beyond 0.1 while it moved (faster than 0.5 m/s) and the speed those
    // samples lost; how far its heading turned from the first sample's (degrees, over the ground),
    // the most and at the end.
    uint32_t steeringSamples = 0;
    uint32_t brakingSamples = 0;
    float brakingSpeedLoss = 0.0f;
    float maxHeadingTurn = 0.0f;
    float headingTurn = 0.0f;
    bVector3 firstForward{0.0f, 0.0f, 0.0f};
};
const DriveRecord& GetDriveRecord();
// Samples the first player vehicle's body (nothing without one).
void SampleDrive();
// Counters of the run's summary, noted by the physics and the vehicles: a contact point the
// physics made between two bodies, a car put back on the road by its reset behaviour.
void NoteContactPoint();
void NoteVehicleReset();
uint32_t ContactPointCount();
uint32_t VehicleResetCount();
// The run's summary: ticks, task runs, physics steps (`physicsSteps`, from the physics), the
// contact points made, the collision records handed to listeners, the cars reset, and the
// distance the player's car drove.
std::string DescribeRunSummary(uint32_t physicsSteps);

// What the simulation did in this process, for the run report: starts, the game state's class and
// state, ticks run, task runs and frames.
std::string DescribeRun();

// The frame accumulator and the previous frame time (tests and reports).
float GetAccumulator();
float GetPreviousFrameTime();

// The simulation systems (world, road network, camera AI, vehicle and rigid-body systems,
// scenery) that the simulation starts and stops in the order the "system" settings list them.
class SystemRegistration {
public:
    using StartFn = void (*)();
    using StopFn = void (*)(uint32_t key);
    SystemRegistration(const char* name, StartFn start, StopFn stop);
    ~SystemRegistration();
    SystemRegistration(const SystemRegistration&) = delete;
    SystemRegistration& operator=(const SystemRegistration&) = delete;

    StartFn start;
    StopFn stop;
    SystemRegistration* next;
    uint32_t key;
    const char* name;
};

} // namespace Sim
