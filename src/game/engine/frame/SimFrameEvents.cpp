/*
 * Runs the simulation part of a frame as a chain of events that do their work in their
 * destructors, each posting the next. ESyncSimTime posts ESimLoop, which has the simulation
 * schedule the frame; ESimTick then reposts itself with an updated record until its ticks are used
 * up and ESimFrameEnd follows. That last event sends the elapsed times to the world, sound, render
 * and camera updates. Each handler checks Sim::Exists again, because the simulation may have gone
 * between posting and running.
 */
#include "game/engine/frame/SimFrameEvents.h"

#include "game/camera/public/ICameras.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/frontend/public/IFrontEnd.h"

namespace {

constexpr float kCatchUpThreshold = 0.2f;
constexpr float kCatchUpShare = 0.25f;
constexpr int32_t kPauseKindRealTimeAnimation = 11;

} // namespace

ESyncSimTime::~ESyncSimTime()
{
    if (Sim::Exists())
        EventSys::Post<ESimLoop>(1, timeStep, simulated);
}

ESimLoop::~ESimLoop()
{
    // Written as a negated comparison so that a NaN step is rejected along with zero and negative
    // ones.
    if (!Sim::Exists() || !(timeStep > 0.0f))
        return;
    float dropped = Sim::ScheduleFrame(timeStep);
    if (Seam<ICameras>::Get().CinematicExists())
        Seam<ICameras>::Get().CinematicAddDroppedTime(dropped);
    if (Sim::GetState() != Sim::kStateRunning || !IsOnlineClockRunning())
        return;
    OnlineClock& clock = GetOnlineClock();
    // Only the time really scheduled counts as simulated: a step of 0.1 with 0.02 dropped adds
    // 0.08 here and 0.02 to the carry.
    simulated += timeStep - dropped;
    // Dropped time is not lost online: it is carried and simulated on later frames.
    SetOnlineTimeCarry(clock.carry + dropped);
    if (clock.lag > 0.0f) {
        float amount;
        bool burst;
        // A lag above 0.2 s is paid back whole as a burst; a smaller one is spread out at no more
        // than a quarter of the simulated time. A lag of 0.5 is cleared at once, while a lag of
        // 0.1 with 0.04 simulated pays back 0.01 and leaves 0.09.
        if (clock.lag > kCatchUpThreshold) {
            amount = clock.lag;
            burst = true;
        } else {
            amount = clock.lag < simulated * kCatchUpShare ? clock.lag : simulated * kCatchUpShare;
            burst = false;
        }
        uint64_t microseconds = amount > 0.0f ? uint64_t(double(amount) * 1e6) : 0;
        clock.catchUpTotal += microseconds;
        clock.lag -= amount;
        ApplyOnlineCatchUp(microseconds, burst);
    }
}

ESimFrameBegin::~ESimFrameBegin()
{
    if (!Sim::Exists())
        return;
    // Cinematic cameras take up the state of the new frame.
    Seam<ICameras>::Get().UpdateICEManager(0.0f);
    Seam<ICameras>::Get().UpdateICEPlayer(0.0f);
    // Animation runs one simulated frame behind, except in the pause kind that keeps it in real time.
    if (Seam<IFrontEnd>::Get().GetPauseKind() == kPauseKindRealTimeAnimation)
        EventSys::Post<EAnimUpdate>(0, FrameTime());
    else if (record.lastSimTime > 0.0f)
        EventSys::Post<EAnimUpdate>(0, record.lastSimTime);
    Sim::BeginFrame(record);
}

ESimTick::~ESimTick()
{
    if (!Sim::Exists()) {
        // The chain still ends with a frame end event, whose handler returns early if the
        // simulation is gone.
        EventSys::Post<ESimFrameEnd>(1, record);
        return;
    }
    SimFrameRecord next = record;
    float dt = Sim::Tick(next);
    // Simulated time grows by what Sim::Tick returns, real time by the fixed step, so the two can
    // differ.
    next.simTime += dt;
    next.realTime += Sim::kTickStep;
    if (Sim::GetState() != Sim::kStateRunning)
        AdvanceOnlineRaceTimer();
    next.tick += 1;
    // With a tickCount of 3 and a tick starting at 0, the event reposts itself at 1 and 2 and ends
    // the frame at 3.
    if (next.tick < next.tickCount)
        EventSys::Post<ESimTick>(1, next);
    else
        EventSys::Post<ESimFrameEnd>(1, next);
}

ESimTask::~ESimTask()
{
    if (Sim::Exists() && Sim::GetState() == Sim::kStateRunning)
        Sim::RunPhase(phase, dt, lastSimTime);
}

ESimFrameEnd::~ESimFrameEnd()
{
    if (!Sim::Exists())
        return;
    if (record.realTime > 0.0f)
        EventSys::Post<EICEUpdate>(0, record.realTime);
    // When no simulated time passed, world and sound get no update; only front-end mode keeps
    // rendering, on real time.
    if (record.simTime > 0.0f) {
        EventSys::Post<EWorldUpdate>(0, record.simTime);
        EventSys::Post<ESoundUpdate>(0, record.simTime);
        EventSys::Post<ERenderUpdate>(0, record.simTime);
    } else if (GetGameFlowMode() == kGameFlowModeFrontEnd && record.realTime > 0.0f) {
        EventSys::Post<ERenderUpdate>(0, record.realTime);
    }
    if (record.realTime > 0.0f) {
        EventSys::Post<ECameraUpdate>(0, record.realTime);
        EventSys::Post<ECrowdUpdate>(0, record.realTime);
    }
    Sim::EndFrame(record);
}
