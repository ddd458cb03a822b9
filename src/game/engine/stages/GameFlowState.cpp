/*
 * Switches the game between front end and track by queuing stage lists, and owns the record those
 * stages share.
 */
#include "game/engine/stages/GameFlowState.h"

#include "game/engine/services/GameFlowMode.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/engine/stages/RegionStages.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/render/public/IRenderer.h"

namespace GameFlowState {
namespace {
Globals gGlobals;
}

int32_t GetPhase()
{
    return GetGameFlowMode();
}

void SetPhase(int32_t phase)
{
    SetGameFlowMode(phase);
}

void UnloadFrontend()
{
    // In any other phase the call queues nothing, so a request made once the phase has moved on is
    // dropped.
    if (GetPhase() != kFrontEnd)
        return;
    LoadTrack();
    Seam<IRenderer>::Get().ResetVisualTreatment(-1);
    FlowHooks::EngineCore::Get().LogLabel("UnloadFrontend");
}

Globals& Get()
{
    return gGlobals;
}

void Reset()
{
    gGlobals = Globals{};
    SetPhase(0);
}

} // namespace GameFlowState

void LoadTrack()
{
    FlowHooks::EngineCore::Get().LogLabel("LoadTrack");
    new GameFlow::LoadRegionAndTrackStage();
}

void ReloadTrack()
{
    FlowHooks::EngineCore::Get().LogLabel("ReloadTrack");
    // The unload is created first so that it is queued ahead of the load.
    new GameFlow::UnLoadRegionAndTrackStage();
    new GameFlow::LoadRegionAndTrackStage();
}

void LoadFrontend()
{
    FlowHooks::EngineCore::Get().LogLabel("LoadFrontend");
    // This must precede UnloadFrontend below, which returns at once unless the phase is kFrontEnd.
    GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    // Without a front end nothing would ever choose a race: the track loads at once.
    if (!Seam<IFrontEnd>::Installed()) {
        GameFlowState::UnloadFrontend();
        return;
    }
    Seam<IFrontEnd>::Get().StartFrontEnd();
}
