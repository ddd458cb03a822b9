// What the renderer registers before the game's main code runs beside its texture-pack, particle
// and light-pack loaders: the handler of its renderer data chunk, accepted without action at load
// (its nested records are the light packs').
#include "game/core/chunk/bChunk.h"

#include <cstdint>

namespace {

constexpr uint32_t kRendererDataChunk = 0x135200;

int AcceptRendererData(bChunk* chunk)
{
    return chunk != nullptr && chunk->GetID() == kRendererDataChunk ? 1 : 0;
}

bChunkLoader gRendererDataLoader(kRendererDataChunk, &AcceptRendererData, &AcceptRendererData);

} // namespace
