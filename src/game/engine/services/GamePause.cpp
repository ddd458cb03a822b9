#include "game/engine/services/GamePause.h"

#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/GameplayService.h"
#include "game/engine/services/OnlineService.h"
#include "game/engine/services/RenderWorldService.h"
#include "game/engine/sim/SimSystem.h"

namespace {
// Whether the streaming pause's own request was counted (it may be refused).
bool gStreamingRequestCounted = false;
} // namespace

namespace GamePause {
namespace {

State gState;

bool InOnlineGame()
{
    return Engine::Online::Get().IsGameActive();
}

} // namespace

State& GetState()
{
    return gState;
}

void Reset()
{
    gState = State{};
    gStreamingRequestCounted = false;
}

bool Request(bool force)
{
    if (InOnlineGame()) {
        if (!Engine::Online::Get().IsPauseAllowed())
            return false;
    } else if (!force && !Engine::Gameplay::Get().IsPauseAllowed()) {
        return false;
    }
    ++gState.counter;
    return true;
}

int32_t Release()
{
    int32_t old = gState.counter;
    gState.counter = old <= 1 ? 0 : old - 1;
    return old - 1;
}

bool IsPaused()
{
    if (InOnlineGame() && gState.pausedForStreaming == 0)
        return false;
    return gState.counter > 0;
}

bool IsPausedForSim()
{
    return IsPaused();
}

bool IsPausedForStreaming()
{
    return gState.pausedForStreaming != 0;
}

} // namespace GamePause

bool IsGameplayPaused()
{
    if (Engine::Gameplay::Get().IsEventInProgress())
        return false;
    return Sim::GetState() == Sim::kStatePaused;
}

void StreamingPauseCheck()
{
    GamePause::State& s = GamePause::GetState();
    Engine::IRenderWorld& streamer = Engine::RenderWorld::Get();
    if (s.streamingPauseActive == 0) {
        if (Sim::GetState() == Sim::kStateRunning && GetGameFlowMode() != kGameFlowModeFrontEnd &&
            streamer.TrackStreamerMustBlock()) {
            s.streamingPauseActive = 1;
            s.pausedForStreaming = 1;
            gStreamingRequestCounted = GamePause::Request(false);
        }
    } else if (!streamer.TrackStreamerMustBlock()) {
        s.streamingPauseActive = 0;
        s.pausedForStreaming = 0;
        // Only a request that was counted is released: a refused one must not take away
        // another requester's pause.
        if (gStreamingRequestCounted)
            GamePause::Release();
        gStreamingRequestCounted = false;
    }
}
