/*
 * Turns frame seconds into running tick and time totals in one file-local record, then mirrors two
 * of them into gFrameCounter; the render-skip count is separate but shares the reset.
 */
#include "game/engine/services/FrameCounters.h"

#include "game/core/util/WorldFrameClock.h"
#include "host/Clock.h"

#include <cmath>

namespace {
FrameCounters gCounters;
int32_t gRenderSkip = 0;
} // namespace

const FrameCounters& GetFrameCounters()
{
    return gCounters;
}

void ResetFrameCounters()
{
    gCounters = FrameCounters{};
    gRenderSkip = 0;
}

void AdvanceFrameCounters(float t)
{
    float r = gCounters.remainder + t;
    // Truncation leaves the fraction in the remainder: 0.02 s gives 1.2, so one tick, and about
    // 0.0033 s carries over.
    int32_t n = int32_t(r * 60.0f);
    gCounters.remainder = r - float(n) / 60.0f;
    // Every frame counts at least one 60 Hz tick; the forced tick is not taken from the remainder.
    if (n == 0)
        n = 1;
    gCounters.totalTicks += n;
    gCounters.totalTicksCopy = gCounters.totalTicks;
    gCounters.frameTicks = n;
    // Rounded per frame with no carry: 0.0166 s adds 66.
    gCounters.gameTime4000 += int32_t(std::lround(double(t) * 4000.0));
    gCounters.frameSeconds += t;
    uint32_t now = host::TickCountMs();
    // The first call after a reset only records the ticker.
    if (gCounters.tickerSet)
        gCounters.realTime += float(now - gCounters.lastTicker) / 1000.0f;
    gCounters.lastTicker = now;
    gCounters.tickerSet = true;
    ++gCounters.frames;
    gFrameCounter.frameCount60 = gCounters.totalTicks;
    gFrameCounter.gameTimeTicks = gCounters.gameTime4000;
}

void StampGameTime(int32_t* timer)
{
    // A stamp taken while the total is 0 still counts as unset.
    if (timer != nullptr && (*timer == 0 || *timer == 0x7FFFFFFF))
        *timer = gCounters.gameTime4000;
}

void RaiseHighWater(int32_t frames)
{
    // Requests don't add up: 3 then 2 leaves 3.
    if (frames > gRenderSkip)
        gRenderSkip = frames;
}

int32_t RenderSkipCount()
{
    return gRenderSkip;
}

bool ConsumeRenderSkip()
{
    if (gRenderSkip <= 0)
        return false;
    --gRenderSkip;
    return true;
}
