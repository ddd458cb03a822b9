// The program's render world: made and installed behind Seam<IRenderWorld> at start-up, and kept
// for the life of the process (its pool and sections go with it).
#include "game/render/world/RenderWorld.h"
#include "game/render/world/WorldEvent.h"
#include "game/engine/flow/StageServices.h"

namespace {

// The stages' streamer services: a restart of the section choice, and whether a load is going on.
void RenderWorldRestartStreaming()
{
    if (RenderWorld* world = RenderWorld::Instance())
        world->Streamer().RestartStreaming();
}

bool RenderWorldStreamerLoading()
{
    RenderWorld* world = RenderWorld::Instance();
    return world != nullptr && !world->Streamer().IsLoadingDone();
}

struct RenderWorldInstaller {
    RenderWorldInstaller()
    {
        CreateEventPools();
        // Never destroyed: the streamer's unload at exit would run after the file queue is gone.
        RenderWorld* world = new RenderWorld();
        world->Install();
        GameFlow::StageServices services = GameFlow::InstalledStageServices();
        services.restartTrackStreaming = RenderWorldRestartStreaming;
        services.trackStreamerLoading = RenderWorldStreamerLoading;
        GameFlow::SetStageServices(services);
    }
};

RenderWorldInstaller gRenderWorldInstaller;

} // namespace
