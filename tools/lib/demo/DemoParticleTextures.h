#pragma once
// The particle sprites' texture pages, resident in the demo's global texture pack. Every emitter of
// the demo draws its quads over the whole page (its frame is the page's full rectangle), so the
// page is one sprite: each texel 32-bit colour (bytes blue, green, red, alpha), with its whole chain
// of levels down to 1 x 1 (each level at a 16-byte boundary).
//   "EMITTER_SYSTEM_TEXTURE_PAGE": a soft round puff, white (the particle's colour tints it), its
//       opacity 1 at the centre and falling smoothly to 0 at kDemoParticlePuffRadius of the half
//       width, and 0 beyond, so a quad shows no square edge;
//   "EMITTER_SYSTEM_NORMAL_TEXTURE_PAGE": the puff's normals, a hemisphere over the same disc
//       (x and y in red and green, z in blue, each n x 127.5 + 127.5), straight up outside it.
#include "formats/TextureChunkWriter.h"

#include <vector>

namespace nrtools {

constexpr const char* kDemoParticlePage = "EMITTER_SYSTEM_TEXTURE_PAGE";
constexpr const char* kDemoParticleNormalPage = "EMITTER_SYSTEM_NORMAL_TEXTURE_PAGE";
constexpr int kDemoParticlePageSize = 64;
constexpr float kDemoParticlePuffRadius = 0.94f;

// The puff's opacity (0..1) at a distance r from the centre, in half widths.
float DemoParticlePuffOpacity(float r);
// The two pages above, in that order.
std::vector<TexturePackTexture> DemoParticleTextures();

} // namespace nrtools
