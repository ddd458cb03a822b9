#include "game/render/device/draw/eDrawScopes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"

#include <algorithm>
#include <atomic>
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
    // What goes out here is not in the layout binder's cache.
    eInvalidateScopeBindings();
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

// Draws whose scopes went as a set through the binder, and by name.
std::atomic<uint64_t> gSetBinds{0};
std::atomic<uint64_t> gNameBinds{0};
// Name scopes laid out as copies for a set (their owners wrote no layout scope of that layout).
std::atomic<uint64_t> gCopiedScopes{0};

// The draw's scopes sent by name (the way out when the binder cannot take a draw), the textures of
// every sampler by name too.
void BindDrawScopesByName(const eMaterialContext* context, const cEffectPass* pass)
{
    gNameBinds.fetch_add(1, std::memory_order_relaxed);
    const cParameterScope* global = FrameGlobalScope();
    eBindParameterScopes(&global, 1, pass->vertexShader, pass->pixelShader);
    if (context->staticBlock != nullptr)
        eSendScopeConstants(context->staticBlock, ScopeShaderOf(pass->vertexShader), ScopeShaderOf(pass->pixelShader));
    const cParameterScope* scopes[4] = {context->scopes[3], context->scopes[2], context->scopes[1], context->scopes[0]};
    eBindParameterScopes(scopes, 4, pass->vertexShader, pass->pixelShader);
    eBindSamplerFallbacks(pass, context, 0);
}

// The layout scope of a name scope: the one its owner wrote with its values, else a transient
// copy in its schema's binding layout (the same value pointers, for a scope made without one);
// null when the layout or the frame buffer gives none.
cScope* LaidOut(const cParameterScope* named, bool withSamplers)
{
    if (named == nullptr || named->schema == nullptr)
        return nullptr;
    if (cScope* own = named->LaidFor(withSamplers))
        return own;
    gCopiedScopes.fetch_add(1, std::memory_order_relaxed);
    const cScopeSchema::BindingLayout* layout = named->schema->Layout(withSamplers);
    if (layout == nullptr)
        return nullptr;
    cScope* scope = cScope::CreateTransient(&layout->layout);
    if (scope == nullptr)
        return nullptr;
    const size_t n = std::min(layout->paramIndex.size(), named->slots.size());
    for (size_t i = 0; i < n; ++i)
        if (layout->paramIndex[i] >= 0)
            scope->params[layout->paramIndex[i]] = const_cast<void*>(named->slots[i]);
    return scope;
}

// Whether two layouts have a parameter of the same kind and name (kept per pair of layouts).
thread_local std::unordered_map<uint64_t, bool> gSharing;

bool ShareAName(const cScopeSchemaLayout& a, const cScopeSchemaLayout& b)
{
    const uint64_t key = (uint64_t(a.Serial()) << 32) | b.Serial();
    auto found = gSharing.find(key);
    if (found != gSharing.end())
        return found->second;
    bool shared = false;
    for (uint8_t kind = 0; kind < 3 && !shared; ++kind)
        for (uint16_t i = 0; i < a.KindCount(kind) && !shared; ++i)
            shared = b.FindByHash(kind, a.KindFirst(kind)[i].nameHash).IsSet();
    gSharing.emplace(key, shared);
    return shared;
}

// A scope the cache may skip (one not made for this draw) keeps its registers only while no other
// scope bound around it writes them: with two scopes of a set sharing a name, the later one's
// value is in that register, and the skipped one would not put its own back in the next draw.
bool SetSharesANameWithAKeptScope(const cScopeSet& set)
{
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const cScope* a = set.scopes[i];
            const cScope* b = set.scopes[j];
            if (a == nullptr || b == nullptr || (a->transient && b->transient))
                continue;
            if (ShareAName(*a->schema, *b->schema))
                return true;
        }
    return false;
}

thread_local bool gLastSetShared = false;
thread_local uint32_t gBoundGeneration = ~0u;

bool Bindable(const cScopeShader& s)
{
    return s.shader != nullptr && s.slot >= 0 && s.slot < cScopeSchemaLayout::kShaderSlots;
}

// Whether the binder can take a pass's shaders: each one present has a layout slot.
bool PassBindable(const cEffectPass* pass, const cScopeShader& vertex, const cScopeShader& pixel)
{
    return !(pass->vertexShader != nullptr && !Bindable(vertex)) && !(pass->pixelShader != nullptr && !Bindable(pixel));
}

// The sampler stages the set's scopes bound: those of the scopes the pixel side holds for this set.
uint32_t BoundStages(const cScopeSet& set, const cScopeShader& pixel, const cBindingCache* cache)
{
    uint32_t bound = 0;
    if (Bindable(pixel))
        for (int i = 0; i < 4; ++i)
            if (set.scopes[i] != nullptr && cache->pixelScopes[i] == set.scopes[i]->identity)
                bound |= set.scopes[i]->samplerMask;
    return bound;
}

// Shader slots freed since the last bind may hold other shaders now: what was mapped and cached
// for them goes.
void ForgetMappingsOfFreedShaders()
{
    if (gBoundGeneration == cShaderProgram::Generation())
        return;
    gBoundGeneration = cShaderProgram::Generation();
    cScopeSchemaLayout::ForgetAllMappings();
    eInvalidateScopeBindings();
    gSharing.clear();
}

} // namespace

void eBindDrawScopes(const eMaterialContext* context, const cEffectPass* pass)
{
    if (context == nullptr || pass == nullptr || gD3DDevice == nullptr)
        return;
    ForgetMappingsOfFreedShaders();
    const cScopeShader vertex = ScopeShaderOf(pass->vertexShader);
    const cScopeShader pixel = ScopeShaderOf(pass->pixelShader);
    if (!PassBindable(pass, vertex, pixel)) {
        BindDrawScopesByName(context, pass);
        return;
    }
    // The scopes in the order they are sent, later values winning: the frame's global scope (its
    // constants; its samplers are not the draw's), the material's parameter block, then the
    // context's slots 3, 2, 1 and 0, so the draw's own values win over the material's and the
    // material's over the frame's. A scope met twice is sent in its later place.
    struct Source {
        const cParameterScope* named;
        cScope* laid;
        bool samplers;
    };
    Source order[6] = {{FrameGlobalScope(), nullptr, false}, {nullptr, context->staticBlock, true},
                       {context->scopes[3], nullptr, true},  {context->scopes[2], nullptr, true},
                       {context->scopes[1], nullptr, true},  {context->scopes[0], nullptr, true}};
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6 && order[i].named != nullptr; ++j)
            if (order[j].named == order[i].named)
                order[i].named = nullptr;
    cScopeSet set;
    int used = 0;
    for (const Source& s : order) {
        if (s.named == nullptr && s.laid == nullptr)
            continue;
        cScope* scope = s.laid != nullptr ? s.laid : LaidOut(s.named, s.samplers);
        // More than four scopes, or one that could not be laid out: the draw goes by name.
        if (scope == nullptr || used == 4) {
            BindDrawScopesByName(context, pass);
            return;
        }
        set.scopes[used++] = scope;
    }
    const bool shared = SetSharesANameWithAKeptScope(set);
    if (shared || gLastSetShared)
        eInvalidateScopeBindings();
    gLastSetShared = shared;
    gSetBinds.fetch_add(1, std::memory_order_relaxed);
    cBindingCache* cache = eDrawBindingCache();
    cScopeSet::Bind(&set, vertex, pixel, cache);
    eBindSamplerFallbacks(pass, context, BoundStages(set, pixel, cache));
}

bool eBindPassScope(const cParameterScope* scope, const cEffectPass* pass, bool samplers, uint32_t* stages)
{
    if (stages != nullptr)
        *stages = 0;
    if (pass == nullptr || gD3DDevice == nullptr)
        return false;
    ForgetMappingsOfFreedShaders();
    const cParameterScope* global = FrameGlobalScope();
    const cScopeShader vertex = ScopeShaderOf(pass->vertexShader);
    const cScopeShader pixel = ScopeShaderOf(pass->pixelShader);
    cScopeSet set;
    bool laid = PassBindable(pass, vertex, pixel);
    int used = 0;
    if (laid && global != nullptr && global != scope)
        laid = (set.scopes[used++] = LaidOut(global, false)) != nullptr;
    if (laid && scope != nullptr)
        laid = (set.scopes[used++] = LaidOut(scope, samplers)) != nullptr;
    if (!laid) {
        const cParameterScope* scopes[2] = {global, scope};
        eBindParameterScopes(scopes, 2, pass->vertexShader, pass->pixelShader);
        gNameBinds.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    gSetBinds.fetch_add(1, std::memory_order_relaxed);
    cBindingCache* cache = eDrawBindingCache();
    cScopeSet::Bind(&set, vertex, pixel, cache);
    if (stages != nullptr)
        *stages = BoundStages(set, pixel, cache);
    return true;
}

eScopeBindStats eGetScopeBindStats()
{
    eScopeBindStats s;
    s.sets = gSetBinds.load(std::memory_order_relaxed);
    s.byName = gNameBinds.load(std::memory_order_relaxed);
    s.copiedScopes = gCopiedScopes.load(std::memory_order_relaxed);
    return s;
}
