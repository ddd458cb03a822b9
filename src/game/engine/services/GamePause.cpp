/*
 * Keeps one shared counter of pause requests and answers from it whether the game is held. Online
 * games ask a different permission than offline ones, and they stay unpaused unless the streaming
 * flag is up. StreamingPauseCheck is itself a requester: it raises its flags and files a request
 * when the streamer blocks, then undoes both when the block ends.
 */
#include "game/engine/services/GamePause.h"

#include "game/data/public/IData.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderWorld.h"

namespace {
// Whether the streaming pause's own request was counted (it may be refused).
bool gStreamingRequestCounted = false;
} // namespace

namespace GamePause {
namespace {

State gState;

bool InOnlineGame()
{
    return Seam<IOnline>::Get().IsGameActive();
}

} // namespace

State& GetState()
{
    return gState;
}

void Reset()
{
    // Outstanding requests are dropped, not released, so a requester that calls Release after this
    // finds the counter at 0 and gets -1.
    gState = State{};
    gStreamingRequestCounted = false;
}

bool Request(bool force)
{
    if (InOnlineGame()) {
        // In an online game `force` has no effect; the online layer alone decides.
        if (!Seam<IOnline>::Get().IsPauseAllowed())
            return false;
    } else if (!force && !Seam<IData>::Get().IsPauseAllowed()) {
        return false;
    }
    ++gState.counter;
    return true;
}

int32_t Release()
{
    int32_t old = gState.counter;
    // A surplus release cannot drive the counter below 0, though the result can be negative: 3
    // becomes 2 and returns 2, while 0 stays 0 and returns -1.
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
    if (DataInt(kValueEventInProgress) != 0)
        return false;
    return Sim::GetState() == Sim::kStatePaused;
}

void StreamingPauseCheck()
{
    GamePause::State& s = GamePause::GetState();
    IRenderWorld& streamer = Seam<IRenderWorld>::Get();
    if (s.streamingPauseActive == 0) {
        // These conditions guard only the start of the hold. Its end depends on the streamer
        // alone, so it still ends if the simulation state or the flow mode has changed since.
        if (Sim::GetState() == Sim::kStateRunning && GetGameFlowMode() != kGameFlowModeFrontEnd &&
            streamer.TrackStreamerMustBlock()) {
            s.streamingPauseActive = 1;
            s.pausedForStreaming = 1;
            // The flags above are set even if the request is refused; this result records whether
            // the counter really moved.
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
