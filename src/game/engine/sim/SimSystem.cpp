#include "game/engine/sim/SimSystem.h"

#include "game/core/util/WorldFrameClock.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/frame/SimFrameEvents.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "host/Clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Sim {
namespace {

SimSystem* gSystem = nullptr;
ITimeManager* gTimeManager = nullptr;
std::vector<ITaskable*> gTasks[kTaskPhaseCount];
PhaseFollowUp gFollowUps[kTaskPhaseCount] = {};

float SimulationTime()
{
    return gSystem != nullptr ? gSystem->GetTime() : 0.0f;
}

} // namespace

SimSystem::SimSystem(uint32_t key, int32_t startMode) : gameStateKey(key), mStartMode(startMode) {}

SimSystem::~SimSystem() = default;

float SimSystem::GetTickTime()
{
    timeScale = gTimeManager != nullptr ? gTimeManager->GetTimeScale() : 1.0f;
    lastTickTime = timeScale * kTickStep;
    if (state != kStateRunning || !(lastTickTime > kMinTickTime))
        return 0.0f;
    return lastTickTime;
}

bool Start(uint32_t gameStateKey, int32_t startMode)
{
    if (gSystem != nullptr)
        return false;
    gSystem = new SimSystem(gameStateKey, startMode);
    SetSimulationTimeSource(&SimulationTime);
    EventSequencer::SetClock(0.0f);
    return true;
}

void Shutdown()
{
    if (gSystem == nullptr)
        return;
    delete gSystem;
    gSystem = nullptr;
}

SimSystem* GetSystem()
{
    return gSystem;
}

bool Exists()
{
    return gSystem != nullptr;
}

int GetStartMode()
{
    return gSystem != nullptr ? gSystem->GetStartMode() : 0;
}

float GetTime()
{
    return gSystem != nullptr ? gSystem->GetTime() : 0.0f;
}

int32_t GetState()
{
    return gSystem != nullptr ? gSystem->state : kStateNone;
}

void SetState(int32_t state)
{
    if (gSystem != nullptr)
        gSystem->state = state;
}

float GetTimeScale()
{
    return gSystem != nullptr ? gSystem->timeScale : 0.0f;
}

void SetTimeManager(ITimeManager* manager)
{
    gTimeManager = manager;
}

float ScheduleFrame(float step)
{
    if (gSystem == nullptr || !(step > 0.0f))
        return 0.0f;
    SimSystem& sim = *gSystem;
    sim.accumulator += step;
    if (sim.accumulator < kTickStep)
        return 0.0f;
    // Counted in double so that a huge step (a long stall) cannot overflow the tick count.
    double whole = std::floor(double(sim.accumulator / kTickStep));
    if (whole < 1.0)
        whole = 1.0;
    sim.accumulator = std::max(0.0f, float(double(sim.accumulator) - whole * double(kTickStep)));
    int32_t ticks;
    float dropped = 0.0f;
    if (whole > double(kMaxTicksPerFrame)) {
        dropped = float((whole - kMaxTicksPerFrame) * double(kTickStep)) + sim.accumulator;
        sim.accumulator = 0.0f;
        ticks = kMaxTicksPerFrame;
    } else {
        ticks = int32_t(whole);
    }
    SimFrameRecord record;
    record.tick = 0;
    record.tickCount = ticks;
    record.lastSimTime = sim.lastSimTime;
    EventSys::Post<ESimFrameBegin>(1, record);
    return dropped;
}

void BeginFrame(const SimFrameRecord& record)
{
    if (gSystem != nullptr) {
        gSystem->counters.frameTicks = 0;
        ++gSystem->counters.frames;
        gSystem->frameStart = host::NowNanoseconds();
    }
    EventSys::Post<ESimTick>(1, record);
}

float Tick(const SimFrameRecord& record)
{
    if (gSystem == nullptr)
        return 0.0f;
    SimSystem& sim = *gSystem;
    float dt = sim.GetTickTime();
    if (!(dt > 0.0f))
        return 0.0f;
    sim.mTime += dt;
    sim.counters.totalSeconds += dt;
    sim.counters.totalMicroseconds += uint64_t(double(dt) * 1e6);
    ++sim.counters.ticks;
    ++sim.counters.frameTicks;
    // The event sequencer's clock follows simulated time, one step per tick.
    EventSequencer::AdvanceClock(dt);
    float last = record.tick == 0 ? record.lastSimTime : 0.0f;
    for (int32_t phase = 0; phase < kTaskPhaseCount; ++phase)
        EventSys::Post<ESimTask>(1, phase, dt, last);
    return dt;
}

void RunTaskPhase(int32_t phase, float dt, float lastSimTime)
{
    (void)lastSimTime;
    if (phase < 0 || phase >= kTaskPhaseCount)
        return;
    if (gSystem != nullptr)
        ++gSystem->counters.phaseRuns;
    // A task may remove itself (or another) while it runs: walk a copy of the list.
    std::vector<ITaskable*> tasks = gTasks[phase];
    for (ITaskable* task : tasks)
        if (std::find(gTasks[phase].begin(), gTasks[phase].end(), task) != gTasks[phase].end())
            task->OnTask(dt);
    if (gFollowUps[phase] != nullptr)
        gFollowUps[phase](phase, dt);
}

void EndFrame(const SimFrameRecord& record)
{
    if (gSystem == nullptr)
        return;
    gSystem->counters.lastFrameNanoseconds = host::NowNanoseconds() - gSystem->frameStart;
    gSystem->lastSimTime = record.simTime;
}

float GetLastTickTime()
{
    return gSystem != nullptr ? gSystem->lastTickTime : 0.0f;
}

float GetTickStep()
{
    return gSystem != nullptr ? kTickStep : 0.0f;
}

float GetTickRate()
{
    return gSystem != nullptr ? 1.0f / kTickStep : 0.0f;
}

const Counters* GetCounters()
{
    return gSystem != nullptr ? &gSystem->counters : nullptr;
}

bool AddTask(int32_t phase, ITaskable* task)
{
    if (phase < 0 || phase >= kTaskPhaseCount || task == nullptr)
        return false;
    std::vector<ITaskable*>& list = gTasks[phase];
    if (std::find(list.begin(), list.end(), task) != list.end())
        return false;
    list.push_back(task);
    return true;
}

void RemoveTask(int32_t phase, ITaskable* task)
{
    if (phase < 0 || phase >= kTaskPhaseCount)
        return;
    std::erase(gTasks[phase], task);
}

void SetPhaseFollowUp(int32_t phase, PhaseFollowUp followUp)
{
    if (phase >= 0 && phase < kTaskPhaseCount)
        gFollowUps[phase] = followUp;
}

} // namespace Sim
