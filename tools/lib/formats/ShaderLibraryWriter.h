#pragma once
// Writers of the renderer's three shader-side libraries beside the usages and effects:
//   "TextureTypesLibrary.bin": u32 N, then N records {name; u32 E; E x {sampler constant name;
//     sampler state name}};
//   "shaders/ShadersLibrary.bin": u32 N, then N records {shader name; u32 code size; the code};
//   "shaders/ShaderDeDupMapping.bin": u32 N, then N records {shader name; canonical shader name}.
// Integers 32-bit little-endian; a string is a u32 length and that many bytes, no terminator.
// Written as given (no limits checked), so tests can make files the readers must refuse.
#include "formats/UsagesLibraryWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct TextureTypeSpec {
    std::string name;                                        // "<effect>.hvfx"
    std::vector<std::pair<std::string, std::string>> entries; // {sampler constant, sampler state}
};
std::vector<uint8_t> WriteTextureTypesLibrary(const std::vector<TextureTypeSpec>& types);

struct ShaderSpec {
    std::string name; // "<effect>.<entry>.v3", "<effect>.<entry>.p2", ...
    std::vector<uint8_t> code;
};
std::vector<uint8_t> WriteShadersLibrary(const std::vector<ShaderSpec>& shaders);
std::vector<uint8_t> WriteShaderDeDupMapping(const std::vector<std::pair<std::string, std::string>>& mapping);

// The shader blob of a vertex or pixel shader of model `model` (2 or 3) with a few float constants
// and, for a pixel shader, the sampler constants named (registers 0, 1, ...).
std::vector<uint8_t> DemoShaderBlob(bool pixel, int model, const std::vector<std::string>& samplers = {});

// The demo's three libraries for one shader model: the texture types of the demo effects and one
// vertex and one pixel shader per distinct entry of their passes (each its own canonical shader).
// `programs` gives the code of a program (effect, entry, pixel, model; empty: a placeholder blob
// that draws nothing) and `samplers` an effect's sampler constants with their states (empty: the
// one "DiffuseMap" entry).
struct DemoShaderLibraries {
    std::vector<uint8_t> textureTypes, shaders, deDup;
};
using DemoProgramSource =
    std::function<std::vector<uint8_t>(const std::string& effect, const std::string& entry, bool pixel, int model)>;
using DemoSamplerSource = std::function<std::vector<std::pair<std::string, std::string>>(const std::string& effect)>;
DemoShaderLibraries MakeDemoShaderLibraries(const std::vector<EffectSpec>& effects, int model,
                                            const DemoProgramSource& programs = {},
                                            const DemoSamplerSource& samplers = {});

} // namespace nrtools
