#include "game/online/OnlineClockSync.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/OnlinePlayers.h"
#include "game/online/OnlineMessages.h"
#include "host/Clock.h"

#include <cmath>

namespace {
OnlineTickSource gOlTickSource = nullptr;
uint32_t gOlSessionBase = 0;

uint32_t OlTicks() { return gOlTickSource != nullptr ? gOlTickSource() : host::TickCountMs(); }
} // namespace

OnlineActiveGameState& GetOnlineActiveGameState()
{
    static OnlineActiveGameState state;
    return state;
}

void SetOnlineTickSource(OnlineTickSource source) { gOlTickSource = source; }
void StartOnlineSession() { gOlSessionBase = OlTicks(); }
uint32_t OnlineSessionMilliseconds() { return OlTicks() - gOlSessionBase; }
float OnlineSessionSeconds() { return float(OnlineSessionMilliseconds()) / 1000.0f; }

int32_t OnlineLatencyTier(float latencyMs)
{
    if (latencyMs <= 150.0f)
        return 0;
    if (latencyMs <= 250.0f)
        return 1;
    if (latencyMs <= 350.0f)
        return 2;
    if (latencyMs <= 500.0f)
        return 3;
    return 4;
}

OnlineClockSync& GetOnlineClockSync()
{
    static OnlineClockSync clock;
    return clock;
}

bool OnlineClockSync::IsRunning() const
{
    const OnlineActiveGameState& game = GetOnlineActiveGameState();
    return mSynced && game.exists && game.raceRunning;
}

float OnlineClockSync::SyncedSeconds() const
{
    return mSyncValue + float(OnlineSessionMilliseconds() - mSyncTick) * 0.001f;
}

float OnlineClockSync::ClockSeconds(uint64_t simulationMicroseconds) const
{
    const int64_t us = mOffsetAverage + mCorrection + int64_t(simulationMicroseconds);
    return float(us / 1000) / 1000.0f;
}

void OnlineClockSync::StopRaceFlags()
{
    if (IsRunning()) {
        // The loop's pending catch-up and carried time are owed to the clock: the session's time
        // went on through them while the simulation's did not. They are kept in the standing, so
        // that starting again takes them up with the rest.
        const OnlineClock& loop = GetOnlineClock();
        const double owedSeconds = double(loop.lag > 0.0f ? loop.lag : 0.0f) + double(loop.carry > 0.0f ? loop.carry : 0.0f);
        HoldAgainstSession(Sim::GetTimeMicroseconds(), int64_t(std::llround(owedSeconds * 1e6)));
    }
    OnlineActiveGameState& game = GetOnlineActiveGameState();
    game.raceRunning = false;
    game.remoteCarsReady = false;
}

void OnlineClockSync::ApplySync(float seconds)
{
    StopRaceFlags();
    mSyncValue = seconds;
    mSyncTick = OnlineSessionMilliseconds();
    mSynced = true;
    mSampleCount = 0;
    // The loop's carried and pending time start again from the new clock.
    GetOnlineClock().carry = 0.0f;
    GetOnlineClock().lag = 0.0f;
    UpdateStats();
}

void OnlineClockSync::HoldAgainstSession(uint64_t simulationMicroseconds, int64_t owedMicroseconds)
{
    if (mHeld)
        return;
    mHeld = true;
    mHeldStanding = mCorrection + owedMicroseconds + int64_t(simulationMicroseconds) -
                    int64_t(OnlineSessionMilliseconds()) * 1000;
}

int64_t OnlineClockSync::ResumeAgainstSession(uint64_t simulationMicroseconds)
{
    if (!mHeld)
        return 0;
    mHeld = false;
    const int64_t standing = mCorrection + int64_t(simulationMicroseconds) - int64_t(OnlineSessionMilliseconds()) * 1000;
    const int64_t lost = mHeldStanding - standing;
    mCorrection += lost;
    return lost;
}

void OnlineClockSync::ClearSamples()
{
    for (Sample& s : mSamples)
        s = Sample();
}

void OnlineClockSync::AddSample(int64_t delay, uint64_t local, float key)
{
    const OnlineActiveGameState& game = GetOnlineActiveGameState();
    if (!game.exists || game.raceState < 1 || game.raceState > 7)
        return;
    int at = 0;
    while (at < kSamples && !(mSamples[at].key > key))
        ++at;
    if (at == kSamples) {
        ++mSampleCount;
        return;
    }
    for (int i = kSamples - 1; i > at; --i)
        mSamples[i] = mSamples[i - 1];
    mSamples[at] = Sample{delay - int64_t(local), local, key};
    int64_t sum = 0;
    int64_t n = 0;
    for (const Sample& s : mSamples)
        if (s.key < kEmptyKey) {
            sum += s.offset;
            ++n;
        }
    mOffsetAverage = n > 0 ? sum / n : 0;
    ++mSampleCount;
}

bool OnlineClockSync::TakeAnsweredSample(const OLMSG_ClockSync& sample)
{
    const uint32_t now = OnlineSessionMilliseconds();
    const uint32_t elapsed = now - sample.sendTime;
    const float half = float(elapsed) * 0.5f;
    const float candidate = sample.clockValue + half * 0.001f;
    const int64_t delay = (int64_t(elapsed) + int64_t(std::lround(double(sample.clockValue) * 1000.0))) * 1000;
    const uint64_t local = uint64_t(now) * 1000u;
    if (mSynced && mSamples[0].key < kEmptyKey) {
        // The clock reads from the best sample kept: a sample with a shorter round trip than any
        // kept sets the synced seconds again (the race flags untouched). The sample that set the
        // clock may have waited out a stall here before it was taken, and half its round trip,
        // taken as the way back, would leave the clock behind by half the stall.
        const bool best = half < mSamples[0].key;
        AddSample(delay, local, half);
        if (best && mSamples[0].key == half) {
            mSyncValue = candidate;
            mSyncTick = now;
        }
        return false;
    }
    ClearSamples();
    ApplySync(candidate);
    AddSample(delay, local, half);
    return true;
}

bool OnlineClockSync::UpdateStats()
{
    const uint32_t now = OnlineSessionMilliseconds();
    mFrameSeconds = float(now - mStatsTick) / 1000.0f;
    mStatsTick = now;
    OnlineActiveGameState& game = GetOnlineActiveGameState();
    if (mSampleCount >= 10 && game.exists && game.raceState == 1) {
        game.raceState = 2;
        return true;
    }
    return false;
}

void OnlineClockSync::Reset() { *this = OnlineClockSync(); }

void OnOnlineClockCorrected(uint64_t microseconds, bool jumped)
{
    GetOnlineClockSync().AddCorrection(microseconds);
    if (jumped && GetOnlineActiveGameState().exists)
        if (IOnlinePlayer* player = FindSibling<IOnlinePlayer>(FirstLocalPlayer()))
            player->OnClockJump();
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus(); race != nullptr && race->KeepsOnlineTiming())
        race->ShiftTimers(int64_t(microseconds));
}
