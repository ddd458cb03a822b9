#include "game/engine/flow/StageHooks.h"

#include "game/core/chunk/bChunk.h"

namespace GameFlow {
namespace {

constexpr const char* kUpdateOffLabel = "LoadingMonitor::UpdateOff";
constexpr const char* kUpdateOnLabel = "LoadingMonitor::UpdateOn";

bool gHudShown = true;
float gFadeColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};

int AcceptChunk(bChunk* chunk)
{
    return AcceptIgnoredChunk(chunk);
}

// Registered before the program starts, like every chunk loader.
bChunkLoader gIgnoredChunkLoader(kIgnoredChunkId, &AcceptChunk, &AcceptChunk);

} // namespace

int AcceptIgnoredChunk(void* chunk)
{
    (void)chunk;
    return 1;
}

void LoadingScreenSideOn(uint32_t collectionKey)
{
    ILoadingScreenSide& side = LoadingScreenSide::Get();
    side.SetAudioGameStateFlag(side.LoadingAudioFlag(collectionKey), true, kUpdateOnLabel);
    if (side.HasPlayer()) {
        side.ShowFirstPlayerHud(false);
        gHudShown = false;
    }
    gFadeColour[0] = gFadeColour[1] = gFadeColour[2] = 0.0f;
    gFadeColour[3] = 1.0f;
}

void LoadingScreenAudioOff(uint32_t boundCollectionKey)
{
    ILoadingScreenSide& side = LoadingScreenSide::Get();
    side.SetAudioGameStateFlag(side.LoadingAudioFlag(boundCollectionKey), false, kUpdateOffLabel);
}

void LoadingScreenSideRestore()
{
    ILoadingScreenSide& side = LoadingScreenSide::Get();
    if (side.HasPlayer()) {
        side.ShowFirstPlayerHud(true);
        gHudShown = true;
    }
    for (float& c : gFadeColour)
        c = 0.0f;
}

bool IsHudShown()
{
    return gHudShown;
}

const float* LoadingFadeColour()
{
    return gFadeColour;
}

void ResetLoadingScreenSide()
{
    gHudShown = true;
    for (float& c : gFadeColour)
        c = 0.0f;
}

} // namespace GameFlow
