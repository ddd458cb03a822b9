/*
 * Holds the single OnlineClock record and forwards the engine loop's online queries and steps to
 * the IOnline seam. Only the carry and the lag are changed here; other code reaches the record
 * through GetOnlineClock.
 */
#include "game/engine/services/OnlineClock.h"

#include "game/engine/services/GamePause.h"
#include "game/engine/sim/SimSystem.h"
#include "game/online/public/IOnline.h"

namespace {
OnlineClock gOnlineClock;
}

OnlineClock& GetOnlineClock()
{
    return gOnlineClock;
}

float GetOnlineFrameDelta()
{
    return Seam<IOnline>::Get().GetFrameDelta();
}

bool IsOnlineClockSynced()
{
    return Seam<IOnline>::Get().IsClockSynced();
}

void UpdateOnlineClockStats()
{
    Seam<IOnline>::Get().UpdateClockStats();
}

bool IsOnlineClockRunning()
{
    return Seam<IOnline>::Get().IsClockRunning();
}

float SumOnlineStep(float delta, float carry)
{
    return delta + carry;
}

void SetOnlineTimeCarry(float seconds)
{
    // 10000.5 is stored as 10000, and so is a NaN, because it compares false. Negative values pass
    // unchanged.
    gOnlineClock.carry = seconds < kOnlineCarryCeiling ? seconds : kOnlineCarryCeiling;
}

void AdvanceOnlineRaceTimer()
{
    // Each call during a streaming hold adds one tick: ten calls at 0.02 seconds add 0.2.
    if (IsOnlineClockRunning() && GamePause::IsPausedForStreaming())
        gOnlineClock.lag += Sim::GetTickLength();
}

void ApplyOnlineCatchUp(uint64_t microseconds, bool burst)
{
    Seam<IOnline>::Get().ApplyCatchUp(microseconds, burst);
}

void OnlineUpdate()
{
    Seam<IOnline>::Get().UpdateOnline();
}
