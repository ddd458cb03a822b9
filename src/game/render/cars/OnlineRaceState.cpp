/*
 * Steps a race through loading or a timed start into racing, and shuts the game down once its tick
 * count passes a deadline. Update tests the timeout first, against the ticks counted up to the
 * previous update, then adds how far the session clock moved, then acts on the state. RestartTimer
 * moves the count and the deadline together, so the limit runs from that moment.
 */
#include "game/render/cars/OnlineRaceState.h"

#include <cmath>

namespace {

// Seconds as whole ticks, rounded, held inside the 32-bit range (a forged or broken clock can not
// overflow the count).
int32_t ToTicks(double seconds)
{
    const double ticks = seconds * 4000.0 + 0.5;
    // The negated test also catches NaN, which would slip past a plain ticks <= 0 test and reach
    // the cast.
    if (!(ticks > 0.0))
        return 0;
    if (ticks >= 2147483647.0)
        return 2147483647;
    return int32_t(ticks);
}

} // namespace

OnlineRaceState& OnlineRaceState::Get()
{
    static OnlineRaceState raceState;
    return raceState;
}

void OnlineRaceState::Init()
{
    state = kIdle;
    startTime = 0.0f;
    startTimeSet = 0;
    timeLeftAtStart = 0.0f;
    roundLoadedSent = 0;
    roundValue = 0;
    elapsedTicks = 0;
    lastSessionTime = 0.0f;
    deadline = float(elapsedTicks) * kTickSeconds + kRaceLimitSeconds;
}

void OnlineRaceState::RestartTimer(const IOnlineCarWorld& world)
{
    deadline = 0.0f;
    const float session = world.OnlineSessionSeconds();
    elapsedTicks = ToTicks(double(session));
    lastSessionTime = session;
    // A session clock of 100 s gives 400000 ticks and a deadline of about 1900 s.
    deadline = float(elapsedTicks) * kTickSeconds + kRaceLimitSeconds;
}

void OnlineRaceState::CheckTimeout(IOnlineCarWorld& world)
{
    if (!world.HasActiveGame())
        return;
    // A deadline of 0 means disarmed; clearing it below keeps later updates from repeating the
    // shutdown.
    if (deadline > 0.0f && float(elapsedTicks) * kTickSeconds > deadline) {
        if (state == kRacing)
            state = kOver;
        world.ShutdownGame();
        world.NotifyMonitor(-1);
        deadline = 0.0f;
    }
}

void OnlineRaceState::Update(IOnlineCarWorld& world)
{
    if (world.HasActiveGame()) {
        CheckTimeout(world);
        const float session = world.OnlineSessionSeconds();
        elapsedTicks = ToTicks(double(elapsedTicks) * kTickSeconds + double(session - lastSessionTime));
        lastSessionTime = session;
    }
    switch (state) {
    case kIdle:
    case kOver:
        roundLoadedSent = 0;
        break;
    case kLoading:
        if (!roundLoadedSent) {
            world.QueueRoundLoaded();
            roundLoadedSent = 1;
        }
        if (world.RoundLoaded())
            state = kRacing;
        break;
    case kWaitingForStart: {
        const float left = startTime - world.OnlineClockSeconds();
        if (left <= 0.0f) {
            // Zero or negative: how far past the start time this update came.
            timeLeftAtStart = left;
            world.PostRaceMessage("MPreRaceSynch");
            state = kRacing;
            RestartTimer(world);
        }
        break;
    }
    default:
        break;
    }
}
