#pragma once
// The demo's resident texture pack (in the global bundle): "DEFAULTALPHA", the texture every
// lookup that allows the default falls back to, and the colour grade's ten colour cubes
// ("FILTER0" ... "PAUSETREATMENT"), each a 32 x 32 x 32 cube laid out as a 1024 x 32 texture of
// 32-bit colour, the identity grade (a texel's colour is its place in the cube); the car skins'
// textures, the skid marks' "SKID_COMBINED" and "SCRAPE_COMBINED", each car type's paint atlas
// (DemoCarShapes.h), the city's surfaces (DemoCityTextures.h), the particle sprites' pages
// (DemoParticleTextures.h), each car type's ground shadows "<car type>_SHADOWIG" (the race's) and
// "<car type>_SHADOWFE" (the showroom's), and the ad zone's blank surfaces (DemoAdSurfaces.h).
#include "formats/ChunkWriter.h"
#include "formats/TextureChunkWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nrtools {

constexpr const char* kDemoTexturePackName = "DEMO_GLOBAL_TEXTURES";
// The names of the colour cube textures, in the grade's slot order.
const std::vector<const char*>& DemoColourCubeNames();
// The identity cube: 32768 texels of B, G, R, A bytes (blue the slowest axis), 255 alpha.
std::vector<uint8_t> DemoIdentityCube();
// "RVM_MASK", the rear-view mirror's outline: 64 x 16 texels, white, opaque but for the corners
// outside a quarter circle of radius 4, which are transparent.
TexturePackTexture DemoMirrorMaskTexture();
// A car's ground shadow texture: B, G, R, A texels, black, opaque to kDemoCarShadowOpacity over the
// middle and fading smoothly to nothing over the outer twentieth towards each edge.
constexpr int kDemoCarShadowTextureSize = 32;
constexpr uint8_t kDemoCarShadowOpacity = 170;
std::vector<uint8_t> DemoCarShadowTexels();
// Appends the pack (a texture pack bundle chunk, 0xb3300000) to the stream at a 128-byte
// boundary, padding before it with an empty chunk as needed; `streamOffset` is where the writer's
// bytes will start in the stream they join.
void WriteDemoTexturePack(ChunkWriter& bundle, size_t streamOffset = 0);
// Appends a texture pack bundle chunk as above.
void AppendTexturePack(ChunkWriter& bundle, const TexturePackDesc& pack, size_t streamOffset = 0);

// The front end's global bundle, read by the boot before its global textures and resident from
// then on: the front end's art (DemoFrontEndArt.h) in a texture pack of its own, and the front
// end's cinematic camera takes (DemoCinematics.h).
constexpr const char* kDemoFrontEndTexturePackName = "DEMO_FRONTEND_TEXTURES";
constexpr const char* kDemoFrontEndBundlePath = "GLOBAL\\GLOBAL_MOX_FONT_HD.BUN";
std::vector<uint8_t> WriteDemoFrontEndBundle();

} // namespace nrtools
