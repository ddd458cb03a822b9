#include "game/render/device/draw/eDrawScopes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Where one parameter of a schema goes in one shader: its slot, kind, first register and count.
struct Destination {
    uint16_t slot;
    uint8_t kind;
    uint32_t reg;
    uint32_t count;
};

// The destinations of a schema's parameters in a shader program, learnt once from the program's
// constant table and forgotten when any program lets its shader go (one cache per thread that
// binds).
struct MapKey {
    const cScopeSchema* schema;
    const cShaderProgram* program;
    bool operator==(const MapKey& o) const { return schema == o.schema && program == o.program; }
};
struct MapKeyHash {
    size_t operator()(const MapKey& k) const
    {
        return std::hash<const void*>()(k.schema) * 31u + std::hash<const void*>()(k.program);
    }
};
thread_local std::unordered_map<MapKey, std::vector<Destination>, MapKeyHash> gMaps;
thread_local uint32_t gMapsGeneration = 0;

const std::vector<Destination>& DestinationsOf(const cScopeSchema* schema, const cShaderProgram& program)
{
    if (gMapsGeneration != cShaderProgram::Generation()) {
        gMaps.clear();
        gMapsGeneration = cShaderProgram::Generation();
    }
    const MapKey key{schema, &program};
    auto found = gMaps.find(key);
    if (found != gMaps.end())
        return found->second;
    std::vector<Destination> out;
    const std::vector<cScopeSchema::Entry>& entries = schema->Entries();
    for (size_t i = 0; i < entries.size() && i < 0xFFFF; ++i) {
        const cScopeSchema::Entry& e = entries[i];
        if (e.kind != kScopeVector && e.kind != kScopeFloat)
            continue;
        const int32_t binding = program.FindConstantRegisters(Attrib::StringToKey(e.name.c_str()), e.kind);
        if (binding == kNoConstantRegisters)
            continue;
        // Never more registers than the parameter's value holds.
        const uint32_t tableCount = uint32_t(binding) & 0xFFu;
        const uint32_t count = std::min<uint32_t>(tableCount, e.kind == kScopeVector ? e.registers : 1u);
        if (count == 0)
            continue;
        out.push_back(Destination{uint16_t(i), e.kind, uint32_t(binding) >> 8, count});
    }
    return gMaps.emplace(key, std::move(out)).first->second;
}

void SendScope(uint8_t stage, const cParameterScope& scope, const cShaderProgram& program, IScopeConstantSink& sink)
{
    for (const Destination& d : DestinationsOf(scope.schema, program)) {
        if (d.slot >= scope.slots.size())
            continue;
        const float* values = static_cast<const float*>(scope.slots[d.slot]);
        if (values == nullptr)
            continue;
        if (d.kind == kScopeVector)
            sink.SetVectors(stage, d.reg, values, d.count, nullptr);
        else
            sink.SetFloats(stage, d.reg, values, d.count, nullptr);
    }
}

} // namespace

void eBindParameterScopes(const cParameterScope* const* scopes, size_t count, const cVertexShader* vertex,
                          const cPixelShader* pixel)
{
    IScopeConstantSink* sink = eGetScopeConstantSink();
    if (sink == nullptr || scopes == nullptr)
        return;
    const cShaderProgram* programs[2] = {
        vertex != nullptr && vertex->program.ConstantTable() != nullptr ? &vertex->program : nullptr,
        pixel != nullptr && pixel->program.ConstantTable() != nullptr ? &pixel->program : nullptr};
    for (uint8_t stage = 0; stage < 2; ++stage) {
        if (programs[stage] == nullptr)
            continue;
        for (size_t i = 0; i < count; ++i)
            if (scopes[i] != nullptr && scopes[i]->schema != nullptr)
                SendScope(stage, *scopes[i], *programs[stage], *sink);
        sink->Flush(stage);
    }
}

namespace {

const cParameterScope* FrameGlobalScope()
{
    cGlobalScope* global = eGetGlobalScope();
    return global != nullptr ? global->Scope(global->FrameSlot()) : nullptr;
}

} // namespace

void eBindDrawScopes(const eMaterialContext* context, const cEffectPass* pass)
{
    if (context == nullptr || pass == nullptr || gD3DDevice == nullptr)
        return;
    const cParameterScope* global = FrameGlobalScope();
    eBindParameterScopes(&global, 1, pass->vertexShader, pass->pixelShader);
    if (context->staticBlock != nullptr)
        eSendScopeConstants(context->staticBlock, ScopeShaderOf(pass->vertexShader), ScopeShaderOf(pass->pixelShader));
    const cParameterScope* scopes[4] = {context->scopes[3], context->scopes[2], context->scopes[1], context->scopes[0]};
    eBindParameterScopes(scopes, 4, pass->vertexShader, pass->pixelShader);
}

void eBindPassScope(const cParameterScope* scope, const cEffectPass* pass)
{
    if (pass == nullptr || gD3DDevice == nullptr)
        return;
    const cParameterScope* scopes[2] = {FrameGlobalScope(), scope};
    eBindParameterScopes(scopes, 2, pass->vertexShader, pass->pixelShader);
}
