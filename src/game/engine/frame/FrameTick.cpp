#include "game/engine/frame/FrameTick.h"

#include "game/audio/public/IAudio.h"
#include "game/core/debug/bTicker.h"
#include "game/core/util/ThreadIndex.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/public/IData.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/frame/MainEventActions.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/services/QueuedFile.h"
#include "game/engine/sim/SimSystem.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/input/public/IInput.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "host/Clock.h"
#include "host/Thread.h"


int32_t FrameTickCount = 0;
float FrameSeconds = 0.0f;
float FrameTimeCarry = 0.0f;
uint8_t gSlowMotionFrames = 0;
int32_t FrameRateIs60Hz = 1;
float MaxFramesPerTick = kDefaultMaxFramesPerTick;

namespace {

uint64_t gQuantisedTicks = 0; // every frame's FrameTickCount since the start

// The float constants the tick arithmetic uses; intermediate results are doubles rounded back to
// float at each step so the counts match on every machine.
constexpr float kSecondsPerTick = 1.0f / 3600.0f;      // 0.00027777778
constexpr float kSecondsPerGameTick = 1.0f / 4000.0f;  // 0.00025000001
constexpr float kSlowMotionFrame = 1.0f / 15.0f;

// The ticker at the last blocking frame: 0 at start, so the first blocking frame measures from the
// ticker's origin (and the quantiser caps it), as the main loop's first frame does.
uint32_t gBlockingFrameTicker = 0;
int32_t gBlockingFrameNesting = 0;
constexpr float kBlockingFrameSpacingMs = 8.0f;

bool OnlineRaceRunning()
{
    return DataInt(kValueEventInProgress) != 0;
}

} // namespace

float FrameTime()
{
    return FrameSeconds;
}

uint32_t FrameCounter()
{
    return GetFrameCounters().frames;
}

void ResetFrameTimeState()
{
    FrameTickCount = 0;
    FrameSeconds = 0.0f;
    FrameTimeCarry = 0.0f;
    gSlowMotionFrames = 0;
    FrameRateIs60Hz = 1;
    MaxFramesPerTick = kDefaultMaxFramesPerTick;
    gBlockingFrameTicker = 0;
    gBlockingFrameNesting = 0;
    gQuantisedTicks = 0;
}

void QuantiseFrameTime(float seconds)
{
    const float step = gSlowMotionFrames ? kSlowMotionFrame : seconds;
    bool replayed = false;
    if (Joylog::IsReplaying()) {
        // The capturing run's tick count; the carry is left alone. Once the replay has ended the
        // frames measure real time again.
        const uint32_t ticks = Joylog::FrameTicks(0, FrameCounter(), &replayed);
        if (replayed)
            FrameTickCount = int32_t(ticks & 0xFFFF);
    }
    if (!replayed) {
        float d = float(double(FrameTimeCarry) + double(step));
        if (!OnlineRaceRunning()) {
            const float periods = FrameRateIs60Hz != 0 ? 60.0f : 50.0f;
            const float cap = float(double(MaxFramesPerTick) / double(periods));
            if (!(d < cap))
                d = cap;
        }
        const float scaled = float(double(d) * 3600.0);
        FrameTickCount = int32_t(float(double(scaled) + 0.5));
        const float ticksSeconds = float(double(FrameTickCount) * double(kSecondsPerTick));
        const float gameTicks = float(double(float(double(ticksSeconds) * 4000.0)) + 0.5);
        const float r = float(double(int32_t(gameTicks)) * double(kSecondsPerGameTick));
        FrameTimeCarry = float(double(d) - double(r));
    }
    if (Joylog::IsCapturing())
        Joylog::FrameTicks(uint32_t(FrameTickCount), FrameCounter(), nullptr);
    FrameSeconds = float(double(FrameTickCount) * double(kSecondsPerTick));
    gQuantisedTicks += uint64_t(FrameTickCount > 0 ? FrameTickCount : 0);
}

uint64_t QuantisedTickTotal()
{
    return gQuantisedTicks;
}

uint32_t ElapsedMs16_16(uint64_t nanoseconds)
{
    // Rounded to the nearest 1/65536 ms, so a frame of exactly 1/60 s is not read as a hair less.
    uint64_t value = (nanoseconds * 65536u + 500'000u) / 1'000'000u;
    if (nanoseconds > UINT64_MAX / 65536u || value > UINT32_MAX)
        return UINT32_MAX;
    return uint32_t(value);
}

uint32_t FrameTick(uint32_t elapsedMs16_16)
{
    QuantiseFrameTime(float(double(elapsedMs16_16) * (1.0 / 65536.0) / 1000.0));
    EndFrameHook(); // registers the calling thread in the thread index table
    uint32_t fired = RunFrameEvents();
    AdvanceWorldFrameClock();
    AdvanceFrameCounters(FrameSeconds);
    return fired;
}

void ServiceBlockingFrame()
{
    ++gBlockingFrameNesting;
    uint32_t now = bGetTicker();
    float elapsedMs = bGetTickerDifference(gBlockingFrameTicker, now);
    while (elapsedMs < kBlockingFrameSpacingMs) {
        host::SleepMs(1);
        const uint32_t later = bGetTicker();
        if (later == now) {
            // A manual clock does not move while we sleep: count the frame as the shortest one.
            elapsedMs = kBlockingFrameSpacingMs;
            break;
        }
        now = later;
        elapsedMs = bGetTickerDifference(gBlockingFrameTicker, now);
    }
    gBlockingFrameTicker = now;
    // With a fixed frame time every frame, a blocking one too, simulates that much game time: the
    // measured wait would otherwise shift the quantiser's carry, and with it the frame on which the
    // simulation ticks, by however long the machine took.
    if (const float fixedMs = GetMainLoopFixedFrameMs(); fixedMs > 0.0f)
        elapsedMs = fixedMs;
    QuantiseFrameTime(float(double(elapsedMs) / 1000.0));
    // Player input stays away from the simulation while it loads; the next tick decides again.
    Sim::SuspendInput();
    ServiceQueuedFiles();
    Seam<ICarRender>::Get().ServicePendingRenderInfos();
    RunInputStep();
    IFrontEnd& fe = Seam<IFrontEnd>::Get();
    if (fe.HasUIHost())
        fe.UpdateUIHost();
    if (fe.HasManager())
        fe.UpdateManager();
    for (int i = 0; i < HudList::Count(HUD_ALL); ++i)
        HudList::At(HUD_ALL, i)->Update(FrameSeconds);
    Seam<IRenderWorld>::Get().ServiceTrackStreamer();
    if (Seam<IAudio>::Get().SoundSystemExists())
        Seam<IAudio>::Get().UpdateSound(FrameSeconds);
    LoadingMonitor::Update();
    LoadingMonitor::UpdateOffIfIdle();
    Seam<IRenderer>::Get().RenderFrame();
    AdvanceFrameCounters(FrameSeconds);
    --gBlockingFrameNesting;
}

int32_t BlockingFrameNesting()
{
    return gBlockingFrameNesting;
}

void EndFrameHook()
{
    (void)GetThreadIndex();
}
