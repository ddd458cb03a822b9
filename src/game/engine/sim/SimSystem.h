#pragma once
// The simulation system: a fixed 1/60-second tick of scaled time. Each frame the scheduler turns
// the frame's time step into whole ticks (at most 8, the excess dropped), and each tick runs 24
// task phases in order; a phase runs the task nodes listed for it. The work of a frame is driven
// by events (the simulation frame chain): this system decides the ticks and posts the events, the
// events call back into it.
//
// The system exists between Sim::Start and Sim::Shutdown; without it every query answers 0.
// Main thread only.
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimFrameRecord.h"

#include <cstdint>

namespace Sim {

constexpr float kTickStep = 1.0f / 60.0f; // 0.016666668 as a 32-bit float
constexpr int32_t kMaxTicksPerFrame = 8;
constexpr int32_t kTaskPhaseCount = 24;
constexpr float kMinTickTime = 1e-6f;

// The simulation's states (0 without a system).
enum : int32_t {
    kStateNone = 0,
    kStateRunning = 3,
    kStatePaused = 4,
};

// A node of a task phase's list: OnTask runs once per tick with the tick's scaled time step.
class ITaskable {
public:
    virtual ~ITaskable() = default;
    virtual void OnTask(float dt) = 0;
};

// Where the time scale comes from (slow motion, pauses of the simulation clock). Default scale 1.
class ITimeManager {
public:
    virtual ~ITimeManager() = default;
    virtual float GetTimeScale() = 0;
};

// Runs after a phase's task list.
using PhaseFollowUp = void (*)(int32_t phase, float dt);

// Counters of the running system.
struct Counters {
    uint32_t ticks = 0;            // ticks that ran (tick time above 0)
    uint32_t frameTicks = 0;       // ticks of the current frame
    uint32_t phaseRuns = 0;        // task phases run
    uint32_t frames = 0;           // simulated frames begun
    double totalSeconds = 0.0;     // sum of the tick times
    uint64_t totalMicroseconds = 0;
    uint64_t lastFrameNanoseconds = 0; // duration of the last simulated frame (BeginFrame to EndFrame)
};

class SimSystem final {
public:
    SimSystem(uint32_t gameStateKey, int32_t startMode);
    ~SimSystem();

    int GetStartMode() const { return mStartMode; }
    float GetTime() const { return mTime; }

    // Updates the time scale from the time manager, stores scale x 1/60 s as the last tick time
    // and returns it; returns 0 unless the state is running and the value is above 1e-6.
    float GetTickTime();

    int32_t state = kStateRunning;
    uint32_t gameStateKey;
    float timeScale = 1.0f;
    float lastTickTime = kTickStep;
    float accumulator = 0.0f;  // the scheduler's time not yet turned into ticks
    float lastSimTime = 0.0f;  // the previous simulated frame's total scaled time
    uint64_t frameStart = 0;   // BeginFrame's timestamp (nanoseconds)
    Counters counters;

private:
    int32_t mStartMode;
    float mTime = 0.0f; // total simulated seconds
    friend float Tick(const SimFrameRecord& record);
};

// Creates the system in the running state (the game state created from `gameStateKey`); false when
// one exists.
bool Start(uint32_t gameStateKey, int32_t startMode);
// Destroys the system (the task lists stay).
void Shutdown();
SimSystem* GetSystem();

int32_t GetState();
void SetState(int32_t state);
float GetTimeScale();
void SetTimeManager(ITimeManager* manager);

// The scheduler: adds `step` to the accumulator; below one tick it keeps it and posts nothing;
// otherwise posts ESimFrameBegin (queue 1) with the tick count and returns the dropped time.
float ScheduleFrame(float step);
// Clears the frame's tick counters, takes the start timestamp, posts the first ESimTick.
void BeginFrame(const SimFrameRecord& record);
// Runs one tick: posts the 24 ESimTask events when the tick time is positive; returns it (0 when
// nothing was posted).
float Tick(const SimFrameRecord& record);
// Runs the task list of `phase`, then its follow-up.
void RunTaskPhase(int32_t phase, float dt, float lastSimTime);
// Stores the frame's duration and keeps its simTime as the next frame's lastSimTime.
void EndFrame(const SimFrameRecord& record);

float GetLastTickTime();
float GetTickStep();
float GetTickRate();
const Counters* GetCounters();

// Task lists: a node is listed once per phase; false for a bad phase, a null node or a node
// already listed there.
bool AddTask(int32_t phase, ITaskable* task);
void RemoveTask(int32_t phase, ITaskable* task);
void SetPhaseFollowUp(int32_t phase, PhaseFollowUp followUp);

} // namespace Sim
