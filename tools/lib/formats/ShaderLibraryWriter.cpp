/*
 * Serialises texture types, shader code and a table of canonical shader names into byte vectors,
 * each a record count followed by the records back to back. MakeDemoShaderLibraries walks effects,
 * techniques and passes, gathers the records in memory and hands them to the three writers at the
 * end. Program code comes from the caller's callback when that yields bytes, and from
 * DemoShaderBlob otherwise.
 */
#include "formats/ShaderLibraryWriter.h"

#include "host/d3d9/D3DX9.h"

#include <cstring>
#include <set>

namespace nrtools {

std::vector<uint8_t> WriteTextureTypesLibrary(const std::vector<TextureTypeSpec>& types)
{
    std::vector<uint8_t> out;
    PutLibraryU32(out, uint32_t(types.size()));
    for (const TextureTypeSpec& t : types) {
        PutLibraryString(out, t.name);
        PutLibraryU32(out, uint32_t(t.entries.size()));
        for (const auto& [constant, state] : t.entries) {
            PutLibraryString(out, constant);
            PutLibraryString(out, state);
        }
    }
    return out;
}

std::vector<uint8_t> WriteShadersLibrary(const std::vector<ShaderSpec>& shaders)
{
    std::vector<uint8_t> out;
    PutLibraryU32(out, uint32_t(shaders.size()));
    for (const ShaderSpec& s : shaders) {
        PutLibraryString(out, s.name);
        // The code is raw bytes with no end marker, so its length goes first; a reader needs it to
        // find the next record.
        PutLibraryU32(out, uint32_t(s.code.size()));
        out.insert(out.end(), s.code.begin(), s.code.end());
    }
    return out;
}

std::vector<uint8_t> WriteShaderDeDupMapping(const std::vector<std::pair<std::string, std::string>>& mapping)
{
    std::vector<uint8_t> out;
    PutLibraryU32(out, uint32_t(mapping.size()));
    for (const auto& [name, canonical] : mapping) {
        PutLibraryString(out, name);
        PutLibraryString(out, canonical);
    }
    return out;
}

std::vector<uint8_t> DemoShaderBlob(bool pixel, int model, const std::vector<std::string>& samplers)
{
    using namespace host::d3d9;
    ShaderBlob blob;
    blob.version = pixel ? D3DPS_VERSION(uint32_t(model), 0) : D3DVS_VERSION(uint32_t(model), 0);
    // Despite its name this holds a one-register vector for a pixel shader; only the vertex case
    // is a four-row matrix in four registers.
    ShaderConstant matrix;
    matrix.name = pixel ? "DiffuseColour" : "WorldViewProj";
    matrix.registerCount = pixel ? 1 : 4;
    matrix.parameterClass = pixel ? D3DXPC_VECTOR : D3DXPC_MATRIX_ROWS;
    matrix.rows = pixel ? 1 : 4;
    blob.constants.push_back(matrix);
    // Samplers have a register set of their own in Direct3D 9, so numbering starts at 0 whatever
    // the float constant above occupies.
    uint16_t reg = 0;
    for (const std::string& name : samplers) {
        ShaderConstant s;
        s.name = name;
        s.registerSet = D3DXRS_SAMPLER;
        s.parameterClass = D3DXPC_OBJECT;
        s.type = D3DXPT_SAMPLER2D;
        s.rows = s.columns = 1;
        s.registerIndex = reg++;
        blob.constants.push_back(s);
    }
    blob.code = {0x0000FFFFu};
    const std::vector<DWORD> words = WriteShaderBlob(blob);
    std::vector<uint8_t> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

DemoShaderLibraries MakeDemoShaderLibraries(const std::vector<EffectSpec>& effects, int model,
                                            const DemoProgramSource& programs, const DemoSamplerSource& samplers)
{
    std::vector<TextureTypeSpec> types;
    std::vector<ShaderSpec> shaders;
    std::vector<std::pair<std::string, std::string>> mapping;
    // One set serves both stages: the ".v" or ".p" before the model digit keeps an entry name used
    // for both apart.
    std::set<std::string> seen;
    const std::string digit = std::to_string(model);
    auto code = [&](const std::string& effect, const std::string& entry, bool pixel,
                    const std::vector<std::string>& placeholderSamplers) {
        // Calling an empty std::function throws, so the callback is tested first; no callback and
        // an empty result both end in the placeholder.
        std::vector<uint8_t> program = programs ? programs(effect, entry, pixel, model) : std::vector<uint8_t>{};
        return program.empty() ? DemoShaderBlob(pixel, model, placeholderSamplers) : program;
    };
    for (const EffectSpec& e : effects) {
        std::vector<std::pair<std::string, std::string>> entries = samplers ? samplers(e.name)
                                                                            : std::vector<std::pair<std::string, std::string>>{};
        if (entries.empty())
            entries = {{"DiffuseMap", "linear_wrap"}};
        types.push_back(TextureTypeSpec{e.name + ".hvfx", entries});
        for (const EffectTechniqueSpec& t : e.techniques)
            for (const EffectPassSpec& p : t.passes) {
                const std::string vertex = e.name + "." + p.vertexEntry + ".v" + digit;
                // insert reports true only for a new name. Two passes of effect "Car" sharing
                // vertex entry "vs" at model 3 give one "Car.vs.v3", and its code is requested
                // once.
                if (seen.insert(vertex).second) {
                    shaders.push_back(ShaderSpec{vertex, code(e.name, p.vertexEntry, false, {})});
                    // Growing the mapping together with the shader list keeps both at the same
                    // count and order.
                    mapping.emplace_back(vertex, vertex);
                }
                // A pass without a pixel entry contributes just its vertex shader.
                if (p.pixelEntry.empty())
                    continue;
                const std::string pixel = e.name + "." + p.pixelEntry + ".p" + digit;
                if (seen.insert(pixel).second) {
                    shaders.push_back(ShaderSpec{pixel, code(e.name, p.pixelEntry, true, {"DiffuseMap"})});
                    mapping.emplace_back(pixel, pixel);
                }
            }
    }
    return DemoShaderLibraries{WriteTextureTypesLibrary(types), WriteShadersLibrary(shaders),
                               WriteShaderDeDupMapping(mapping)};
}

} // namespace nrtools
