/*
 * Routes chunks by id to the world data, the spline container or a plain acceptance, with one
 * function serving both loading and unloading. The public handlers take a void pointer, and two
 * small adapters give them the bChunk signature they are installed with in the chunk layer.
 */
#include "game/engine/services/EngineChunkHandlers.h"

#include "game/core/chunk/bChunk.h"
#include "game/engine/services/SplineChunks.h"
#include "game/world/public/IWorld.h"

namespace {

constexpr int kFallbackSlots = 21;

int Handle(void* chunk, bool load)
{
    if (chunk == nullptr)
        return 0;
    uint32_t id = static_cast<bChunk*>(chunk)->GetID();
    if (id == kChunkAcceptedA || id == kChunkAcceptedB)
        return 1;
    if (id == kSplineContainerId)
        return load ? LoadSplineContainer(static_cast<bChunk*>(chunk)) : UnloadSplineContainer(static_cast<bChunk*>(chunk));
    if (id == kChunkWorldData) {
        IWorld& world = Seam<IWorld>::Get();
        return (load ? world.LoadWorldDataChunk(chunk) : world.UnloadWorldDataChunk(chunk)) ? 1 : 0;
    }
    // Zero tells the caller that the chunk was not taken here; a null chunk gives the same answer.
    return 0;
}

int LoadFallback(bChunk* chunk)
{
    return LoadEngineChunk(chunk);
}

int UnloadFallback(bChunk* chunk)
{
    return UnloadEngineChunk(chunk);
}

} // namespace

int LoadEngineChunk(void* chunk)
{
    return Handle(chunk, true);
}

int UnloadEngineChunk(void* chunk)
{
    return Handle(chunk, false);
}

bool InstallEngineChunkFallbacks(int slot)
{
    if (slot < 0 || slot >= kFallbackSlots)
        return false;
    bSetChunkFallback(slot, &LoadFallback, &UnloadFallback);
    return true;
}
