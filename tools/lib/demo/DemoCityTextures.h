#pragma once
// The city's surface textures, resident in the demo's global texture pack: each 128 x 128 texels
// of 32-bit colour (bytes blue, green, red, alpha) with its whole chain of levels down to 1 x 1
// (each level at a 16-byte boundary),
// repeating, near white so the vertex colour of the surface they cover tints them.
//   "DEMO_ASPHALT": the roads' fine grain with darker patches, laid every kDemoAsphaltTile metres;
//   "DEMO_PAVING":  pavements and open ground in square slabs with dark joints, kDemoPavingTile;
//   "DEMO_FACADE":  building walls in panels: a band at each floor line, a joint between panels,
//                   kDemoFacadeTileAlong across by kDemoFacadeTileUp up (one storey).
#include "formats/TextureChunkWriter.h"

#include <vector>

namespace nrtools {

constexpr const char* kDemoAsphaltTexture = "DEMO_ASPHALT";
constexpr const char* kDemoPavingTexture = "DEMO_PAVING";
constexpr const char* kDemoFacadeTexture = "DEMO_FACADE";
constexpr float kDemoAsphaltTile = 6.0f;
constexpr float kDemoPavingTile = 4.0f;
constexpr float kDemoFacadeTileAlong = 6.4f, kDemoFacadeTileUp = 3.5f;
constexpr int kDemoCityTextureSize = 128;

// The three textures above, in that order.
std::vector<TexturePackTexture> DemoCityTextures();

} // namespace nrtools
