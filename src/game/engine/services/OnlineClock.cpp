#include "game/engine/services/OnlineService.h"

#include "game/engine/services/GamePause.h"
#include "game/engine/sim/SimSystem.h"

namespace {
OnlineClock gOnlineClock;
}

OnlineClock& GetOnlineClock()
{
    return gOnlineClock;
}

float GetOnlineFrameDelta()
{
    return Engine::Online::Get().GetFrameDelta();
}

bool IsOnlineClockSynced()
{
    return Engine::Online::Get().IsClockSynced();
}

void UpdateOnlineClockStats()
{
    Engine::Online::Get().UpdateClockStats();
}

bool IsOnlineClockRunning()
{
    return Engine::Online::Get().IsClockRunning();
}

float SumOnlineStep(float delta, float carry)
{
    return delta + carry;
}

void SetOnlineTimeCarry(float seconds)
{
    gOnlineClock.carry = seconds < kOnlineCarryCeiling ? seconds : kOnlineCarryCeiling;
}

void AdvanceOnlineRaceTimer()
{
    if (IsOnlineClockRunning() && GamePause::IsPausedForStreaming())
        gOnlineClock.lag += Sim::GetLastTickTime();
}

void ApplyOnlineCatchUp(uint64_t microseconds, bool burst)
{
    Engine::Online::Get().ApplyCatchUp(microseconds, burst);
}

void OnlineUpdate()
{
    Engine::Online::Get().UpdateOnline();
}
