#pragma once
// The demo effects' shader programs, as shader assembly the tools assemble when the demo content
// is written: per effect, pass entry and shader model (3: vs_3_0 / ps_3_0, 2: vs_2_0 / ps_2_0) the
// text of the program, with the constant table naming the parameters the renderer binds for it.
//
// "rk3_particles" (emitter sprites, spark streaks, light flares; the 52-byte sprite vertex:
// position, the caller's vector, colour, texture coordinates, corner offset, angle, size):
//   vertex: position = the vertex position plus its corner offset, turned by the angle, along the
//     camera's right and up axes (the columns 0 and 1 of cmWorldView), through cmWorldViewProj
//     (model 2 leaves the corner unturned); colour and texture coordinates passed on.
//   pixel: the colour times DIFFUSE_SAMPLER at the texture coordinates; in shader model 3 its alpha
//     fades where the scene in DEPTHBUFFER_SAMPLER (the depth views' z / w of each pixel) lies less
//     than 0.5 m behind the sprite, to 0 where the sprite meets it (no fade where the stage reads 0).
// "rk3_worlddecal" (skid marks; the 24-byte vertex: position, colour, texture coordinates):
//   vertex: the position through cmWorldViewProj, colour and texture coordinates passed on.
//   pixel: the colour times DIFFUSE_SAMPLER (the particles' pixel program).
// "world" (world geometry; the mesh vertex): vertex: the position through cmWorldViewProj, the sun's
//   diffuse term and the fog, and the point's place in the first shadow cascade (the position
//   through cmWorldMat and the first matrix of cmCSMShadowMapWVP, its x and y mapped into the
//   cascade's square of the shadow map by cvShadowParams.z; no shadow when that is 0).
//   pixel: DIFFUSE_SAMPLER lit by the sun (its term dimmed where SHADOWMAP_SAMPLER holds a caster
//   nearer the sun than the point) and the ambient colour, fogged towards cvFogColour.
// "car" (the car body; its packed vertex): "vs_main" / "ps_main" the lit paint; "vs_shadow" /
//   "ps_shadow" its shape in a shadow cascade: the position through cmWorldViewProj (the cascade's
//   matrix times the car's), its depth from the sun written as the colour.
// "world", "car" and "skin" also "vs_depth" / "ps_depth", their depth views' pass: the position (the
//   car's packed, the skin's skinned) through cmWorldViewProj, and the pixel's depth z / w as the
//   colour (the depth texture's value).
// "visualtreatment" (the frame's last pass, a full-screen quad of clip-space positions and texture
// coordinates):
//   vertex "vs_screen": the quad as given.
//   pixel "ps_copy": VISUALTREATMENT_DIFFUSE_SAMPLER (the scene's picture), opaque.
//   pixel "ps_fade": the same moved towards cvVisualEffectFadeColour by cvVisualTreatmentParams2.y.
//   pixel "ps_full": the picture plus BLOOM_SAMPLER (the blurred bright parts) times
//     cvVisualTreatmentParams.x, clamped to 1, then faded as "ps_fade" does.
// "screeneffect" (the screen effect's passes, the treatment's quad and vertex program "vs_screen"):
//   pixel "ps_downscale_bloom": the 2 x 2 block of TEXTURE1_SAMPLER at the box offsets of
//     cavSampleOffsetWeights averaged, less cvBlurParams.x (never below 0), times cvBlurParams.y.
//   pixel "ps_blur13": the 13 taps of cavSampleOffsetWeights over TEXTURE1_SAMPLER, weighted.
//   pixel "ps_downscale_2x2": the 2 x 2 block averaged (the motion blur's down-scales).
//   pixel "ps_composite_blur": DIFFUSE_SAMPLER (the picture) moved towards MOTIONBLUR_SAMPLER (the
//     smeared picture) by cvBlurParams.x x cvBlurParams.y, opaque.
// "motionblur" (the motion blur's smear; the 32-byte vertex: clip-space position, texture
// coordinates, the blur vector in texture units):
//   vertex: all three passed on.
//   pixel: MOTIONBLUR_SAMPLER averaged over eight even steps from the coordinates to the
//     coordinates plus the blur vector.
// "rk3_smokegeo" (the smoke balls' template copies; the 36-byte mesh vertex, the copy number in
// its colour's fourth byte):
//   vertex "vs_main": the copy's instance record from cvInstanceArray (60 records), "vs_instanced":
//     the record from the second stream (TEXCOORD4..7); the position through the record's rows and
//     cmInstanceVP, the record's fourth column as the colour, lit towards cvInstanceWorldSunColour
//     by cfSmokeLightInfluence.
//   pixel: the colour.
#include "formats/ShaderLibraryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The assembly of a program ("" when the demo has none for it).
std::string DemoShaderSource(const std::string& effect, const std::string& entry, bool pixel, int model);

// The assembled blob of the program, or empty when there is no source; a source that does not
// assemble is a fault of this code and stops the tool with its message.
std::vector<uint8_t> DemoShaderProgram(const std::string& effect, const std::string& entry, bool pixel, int model);

// The sampler constants the demo's pixel programs read, with the sampler state of each.
std::vector<std::pair<std::string, std::string>> DemoShaderSamplers(const std::string& effect);

} // namespace nrtools
