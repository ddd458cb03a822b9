/*
 * A draw record or an instance batch is turned into Direct3D 9 calls here. Render checks the
 * record, passes instanced ones to the instance queue, and for the others computes the index
 * range, lets the material fill its parameters and submit the pass, then sets the indices and
 * draws. InstanceRender takes a queued batch through similar steps with its own vertex
 * declaration. While a pass is applied, BindPixelStage finds the texture for each sampler through
 * the draw's context. The last override and the sampler bindings are remembered between draws, so
 * eInvalidateDrawCaches has to follow any change to that state made elsewhere.
 */
#include "game/render/device/draw/eDataRender.h"

#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"
#include "host/d3d9/D3D9.h"

#include <atomic>
#include <cstring>

using namespace host::d3d9;

namespace {

eInstanceRenderQueue gDefaultInstanceQueue;
// Never null: it starts at the default queue and the setter swaps null for it, so the getter can
// dereference without a test.
std::atomic<eInstanceRenderQueue*> gInstanceQueue{&gDefaultInstanceQueue};
std::atomic<ePaintScopeSource> gPaintScopeSource{nullptr};
eDrawSwitches gSwitches;
eDrawStats gStats;

// The override value the last draw set (render thread).
int32_t gLastOverride = 0;

// What the pixel stage last bound to each sampler: the texture record and the sampler state.
struct SamplerBinding {
    const void* record;
    const void* state;
    // Tells a sampler that was bound to nothing from one whose state is unknown; both have null
    // pointers.
    bool known;
};
SamplerBinding gSamplerBindings[kStateSamplers] = {};

const cParameterScope* PaintScope(uint32_t key)
{
    ePaintScopeSource source = gPaintScopeSource.load(std::memory_order_acquire);
    // Without a source the result is null, and the draw goes on with no instance scope.
    return source != nullptr ? source(key) : nullptr;
}

// The override of the draw goes to the state manager; a change forces the rasterizer state out
// again, since the same state then culls differently.
void SetDrawOverride(int32_t value, cStateManager* state)
{
    // Must be worked out before the store below, after which the two values would be equal.
    const bool changed = value != gLastOverride;
    gLastOverride = value;
    if (state == nullptr)
        return;
    state->SetCullOverride(value);
    if (changed)
        state->ForceRasterizer();
}

IDirect3DIndexBuffer9* IndexBufferOf(int32_t handle)
{
    eD3DBufferManager* manager = eGetBufferManager();
    return manager != nullptr ? manager->IndexBuffer(handle) : nullptr;
}

// The texture record a sampler of a pixel shader reads: with a parameter handle, from the first of
// the context's scopes that has the parameter's schema; without one, from the first scope whose
// schema has a sampler of the sampler's name (the draw scope, then slots 0 to 3).
const void* SamplerRecord(const eMaterialContext* context, const cPixelShaderSampler& sampler)
{
    if (context == nullptr)
        return nullptr;
    const ScopeHandle& parameter = sampler.parameter;
    // The draw's scopes, then the frame's global scope (the samplers every effect may read: the
    // shadow map, the environment maps).
    cGlobalScope* global = eGetGlobalScope();
    // The order is the priority: the first scope that matches wins, so the draw's own parameters
    // hide a global sampler of the same name.
    const cParameterScope* scopes[6] = {context->drawParameters, context->scopes[0], context->scopes[1],
                                        context->scopes[2], context->scopes[3],
                                        global != nullptr ? global->Scope(global->FrameSlot()) : nullptr};
    // Schemas are compared by address. When a handle is set but no scope uses its schema, the
    // search ends with null and the name is not tried.
    if (parameter.IsSet()) {
        for (const cParameterScope* scope : scopes)
            if (scope != nullptr && scope->schema == parameter.schema)
                return scope->Slot(parameter);
        return nullptr;
    }
    if (sampler.name[0] == 0)
        return nullptr;
    // The extra zero byte terminates a name that fills all kNameSize characters.
    char name[cPixelShaderSampler::kNameSize + 1] = {};
    std::memcpy(name, sampler.name, cPixelShaderSampler::kNameSize);
    for (const cParameterScope* scope : scopes) {
        if (scope == nullptr || scope->schema == nullptr)
            continue;
        const ScopeHandle h = scope->schema->Find(name, kScopeSampler);
        // The first schema that knows the name decides, even if its slot is empty; later scopes
        // and the mesh entry are then not asked.
        if (h.IsSet())
            return scope->Slot(h);
    }
    // The mesh entry's own texture of that sampler name.
    const eMeshEntry* entry = context->entry;
    const eDrawSolid* solid = context->solid;
    if (entry == nullptr || solid == nullptr)
        return nullptr;
    // The entry stores hashes of sampler names, so the name is hashed once and compared as a
    // number.
    const uint32_t key = eScopeParamHash(name);
    const uint32_t slots = entry->textureSlotCount < uint32_t(eMeshEntry::kMaxTextureSlots)
                               ? entry->textureSlotCount
                               : uint32_t(eMeshEntry::kMaxTextureSlots);
    // A texture slot is an index into the solid's texture list, and one beyond the list's end is
    // passed over.
    for (uint32_t i = 0; i < slots; ++i)
        if (entry->samplerKeys[i] == key && entry->textureSlots[i] < solid->textures.size())
            return solid->textures[entry->textureSlots[i]];
    return nullptr;
}

} // namespace

eInstanceRenderQueue* eSetInstanceRenderQueue(eInstanceRenderQueue* queue)
{
    // The previous queue is returned so that a caller can put it back afterwards.
    return gInstanceQueue.exchange(queue != nullptr ? queue : &gDefaultInstanceQueue);
}

eInstanceRenderQueue& eGetInstanceRenderQueue()
{
    return *gInstanceQueue.load(std::memory_order_acquire);
}

void eSetPaintScopeSource(ePaintScopeSource source)
{
    // The release pairs with the acquire in PaintScope, so a thread that sees the new source also
    // sees what was written before it was installed.
    gPaintScopeSource.store(source, std::memory_order_release);
}

eDrawSwitches& eGetDrawSwitches()
{
    return gSwitches;
}

eDrawStats eGetDrawStats()
{
    return gStats;
}

void eResetDrawStats()
{
    gStats = eDrawStats{};
}

void eInvalidateDrawCaches()
{
    // Clearing the known mark makes the next bind of each sampler go out, even if its texture and
    // state are the same as before.
    for (SamplerBinding& b : gSamplerBindings)
        b = SamplerBinding{};
    gLastOverride = 0;
}

void eInstallDrawPath()
{
    eSetPixelStageBinder(&BindPixelStage);
}

int32_t eDrawIndexedNamed(const char* /*label*/, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                          uint32_t startIndex, uint32_t primitiveCount)
{
    // A refused draw returns 0, which is also the Direct3D success code, so the tooLarge counter
    // is what tells the two apart.
    if (primitiveCount > kMaxDrawPrimitives) {
        ++gStats.tooLarge;
        return 0;
    }
    if (gD3DDevice == nullptr)
        return 0;
    // Counted before the call, so a draw that the device itself rejects is included.
    ++gStats.drawn;
    return gD3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, minIndex, vertexCount, startIndex,
                                            primitiveCount);
}

bool eComputeDrawRange(const eMeshEntry& entry, const eDrawSolid& solid, int32_t indexHandle, uint32_t firstIndex,
                       uint32_t indexByteBase, eDrawRange* out)
{
    const uint32_t stride = entry.stream.Stride();
    // The stride test has to precede the division below. A handle of -1 means there is no buffer.
    if (stride == 0 || indexHandle == -1 || entry.stream.vertexHandle == -1)
        return false;
    const uint32_t vertexCount = entry.stream.vertexBytes / stride;
    uint32_t byteOffset = entry.indexByteOffset;
    uint32_t count = entry.indexCount;
    // The switch affects just the meshes that have an alternate list; others keep their normal
    // one.
    if (gSwitches.alternateIndexList && entry.altIndexCount != 0) {
        byteOffset = entry.altIndexByteOffset;
        count = entry.altIndexCount;
    }
    // Leftover indices are dropped: 100 indices make 33 triangles.
    const uint32_t primitives = count / 3;
    // An offset below the base gives a start below the block's first index (arithmetic shift).
    const int64_t start = ((int64_t(byteOffset) - int64_t(indexByteBase)) >> 1) + int64_t(firstIndex);
    // Indices are two bytes each. With a byte offset of 1600, a base of 1000 and a first index of
    // 200, the start is 600 / 2 + 200 = 500. If the solid has 900 indices its block ends at 1100,
    // so a 300-index mesh ending at 800 fits.
    const int64_t blockEnd = int64_t(firstIndex) + int64_t(solid.indexCount);
    // The sums are 64-bit, so a huge offset or count fails the comparison instead of wrapping into
    // range. The base vertex must fit the signed parameter of the draw call.
    if (vertexCount == 0 || primitives == 0 || start < int64_t(firstIndex) ||
        start + int64_t(primitives) * 3 > blockEnd || entry.stream.baseVertex > uint32_t(INT32_MAX))
        return false;
    // The output is written on success alone; after a false return the caller's range is unset.
    out->baseVertex = int32_t(entry.stream.baseVertex);
    out->vertexCount = vertexCount;
    out->startIndex = uint32_t(start);
    out->primitiveCount = primitives;
    return true;
}

void BindMeshStreams(IDirect3DVertexDeclaration9* declaration, const eMeshEntry* entry)
{
    IDirect3DDevice9* device = gD3DDevice;
    if (device == nullptr)
        return;
    // A null declaration keeps the one already set, and a null entry likewise leaves stream 0
    // alone.
    if (declaration != nullptr)
        SetVertexDeclarationCached(device, declaration);
    if (entry == nullptr)
        return;
    // The entry's one stream descriptor goes to stream 0.
    eD3DBufferManager* manager = eGetBufferManager();
    // An unavailable buffer manager gives a null buffer, which clears stream 0 rather than leaving
    // the last mesh's vertices there.
    IDirect3DVertexBuffer9* buffer = manager != nullptr ? manager->VertexBuffer(entry->stream.vertexHandle) : nullptr;
    SetStreamSourceCached(device, 0, buffer, 0, entry->stream.Stride());
}

void BindPixelStage(const cEffectPass* pass, const void* scope)
{
    IDirect3DDevice9* device = gD3DDevice;
    if (pass == nullptr || device == nullptr)
        return;
    const cPixelShader* shader = pass->pixelShader;
    if (shader == nullptr) {
        // A pass without a pixel stage unsets the one the device holds (nothing when none is set).
        if (gStateCache.pixelShader != nullptr)
            SetPixelShaderCached(device, nullptr);
        return;
    }
    SetPixelShaderCached(device, shader->program.PixelShader());
    // The pointer is cast without a check, so callers must pass an eMaterialContext or null.
    const eMaterialContext* context = static_cast<const eMaterialContext*>(scope);
    cStateManager* state = eGetStateManager();
    const uint32_t count = shader->samplerCount < uint32_t(cPixelShader::kMaxSamplers) ? shader->samplerCount
                                                                                       : uint32_t(cPixelShader::kMaxSamplers);
    if (context != nullptr && context->scopeBinding) {
        // The textures come with the draw's scopes; the sampler states are the pass's.
        if (state != nullptr)
            for (uint32_t i = 0; i < count; ++i)
                if (shader->samplers[i].samplerIndex < uint32_t(kStateSamplers) && shader->samplers[i].state.Get() != nullptr)
                    state->ApplySampler(shader->samplers[i].samplerIndex, shader->samplers[i].state.Get());
        return;
    }
    // These textures are set without the layout binder.
    eInvalidateScopeBindings();
    for (uint32_t i = 0; i < count; ++i) {
        const cPixelShaderSampler& s = shader->samplers[i];
        // The index also addresses gSamplerBindings below, so one outside the array has to be
        // skipped.
        if (s.samplerIndex >= uint32_t(kStateSamplers))
            continue;
        const void* record = SamplerRecord(context, s);
        const void* samplerState = s.state.Get();
        SamplerBinding& cached = gSamplerBindings[s.samplerIndex];
        // The sampler state is part of the binding: two passes may sample one texture differently.
        if (cached.known && cached.record == record && cached.state == samplerState)
            continue;
        // The cache compares record addresses, not the textures behind them. If a record gets
        // another texture, its sampler is not bound again until this entry is cleared or replaced.
        cached = SamplerBinding{record, samplerState, true};
        const eTextureInfo* info = static_cast<const eTextureInfo*>(record);
        IDirect3DBaseTexture9* texture = info != nullptr && info->node != nullptr ? info->node->texture : nullptr;
        if (state != nullptr) {
            if (s.state.Get() != nullptr)
                state->ApplySampler(s.samplerIndex, s.state.Get());
            state->SetSamplerTexture(s.samplerIndex, texture);
        } else {
            // With no state manager the texture is still set, but the sampler state is not
            // applied.
            SetTextureCached(device, s.samplerIndex, texture);
        }
    }
}

void eBindSamplerFallbacks(const cEffectPass* pass, const eMaterialContext* context, uint32_t boundStages)
{
    // Textures set by the layout binder or by the loop below are not noted in this table, so its
    // old entries would wrongly suppress later binds.
    for (SamplerBinding& b : gSamplerBindings)
        b = SamplerBinding{};
    IDirect3DDevice9* device = gD3DDevice;
    const cPixelShader* shader = pass != nullptr ? pass->pixelShader : nullptr;
    if (shader == nullptr || device == nullptr)
        return;
    cStateManager* state = eGetStateManager();
    const uint32_t count = shader->samplerCount < uint32_t(cPixelShader::kMaxSamplers) ? shader->samplerCount
                                                                                       : uint32_t(cPixelShader::kMaxSamplers);
    for (uint32_t i = 0; i < count; ++i) {
        const cPixelShaderSampler& s = shader->samplers[i];
        // Each bit of boundStages stands for a sampler already served: with 0x5, samplers 0 and 2
        // are skipped and 1 is looked up. The test against 32 comes first because a shift that
        // wide is undefined.
        if (s.samplerIndex >= uint32_t(kStateSamplers) || (s.samplerIndex < 32 && (boundStages & (1u << s.samplerIndex))))
            continue;
        const eTextureInfo* info = static_cast<const eTextureInfo*>(SamplerRecord(context, s));
        IDirect3DBaseTexture9* texture = info != nullptr && info->node != nullptr ? info->node->texture : nullptr;
        // A sampler with no record gets a null texture, so it can't keep the one left by an
        // earlier draw.
        if (state != nullptr)
            state->SetSamplerTexture(s.samplerIndex, texture);
        else
            SetTextureCached(device, s.samplerIndex, texture);
    }
}

void eDataRender::Render(const eDrawView* view, const uint32_t* item)
{
    // Set before the checks, so it shows that a draw was attempted, not that one reached the
    // device.
    gSwitches.meshDrawn = true;
    if (entry == nullptr || solid == nullptr || entry->effect == nullptr) {
        ++gStats.noEffect;
        return;
    }
    cHVFXMaterial* material = solid->MaterialOf(*entry);
    if (material == nullptr) {
        ++gStats.noEffect;
        return;
    }
    if (flags & kDrawInstanced) {
        // The batch takes a copy of the context, while the matrix and light go to the queue
        // separately. Range check and parameters are left to InstanceRender.
        eInstanceBatch batch;
        batch.entry = entry;
        batch.solid = solid;
        batch.view = view;
        batch.technique = technique;
        batch.pass = pass;
        batch.flags = flags;
        batch.hasLocalLight = localLight != nullptr;
        batch.override = override;
        batch.context = context;
        ++gStats.instancedQueued;
        eGetInstanceRenderQueue().Queue(batch, world, localLight);
        return;
    }
    // The range is checked before anything is bound: a record that cannot be drawn sets nothing.
    eDrawRange range;
    // The index location comes from the copy AddDraw took, not from the solid as it is now.
    if (!eComputeDrawRange(*entry, *solid, indexBlockHandle, firstIndex, indexByteBase, &range)) {
        ++gStats.badRange;
        return;
    }
    const cParameterScope* instanceScope = nullptr;
    if (entry->scopeByte != eMeshEntry::kNoScope) {
        // A scope array given with the draw takes precedence over the paint scopes. With 4 scopes,
        // scope byte 4 yields null and the paint source is not asked instead.
        if (instanceScopes != nullptr) {
            if (entry->scopeByte < instanceScopeCount)
                instanceScope = instanceScopes[entry->scopeByte];
        } else if (!solid->scopeKeys.empty() && (flags & kDrawPaintScopes) && entry->scopeByte < solid->scopeKeys.size()) {
            instanceScope = PaintScope(solid->scopeKeys[entry->scopeByte]);
        }
    }
    if (!material->SetDrawParameters(context.drawParameters, view, world, localLight, entry, bonePalette, flags,
                                     solid->boneCount)) {
        ++gStats.noValues;
        return;
    }
    if (const cEffect* effect = material->Effect()) {
        // If the pass doesn't exist, the context keeps its programs and Submit is left to report
        // the failure.
        if (const cEffectPass* p = effect->Pass(technique, pass)) {
            context.vertexProgram = p->vertexShader;
            context.pixelProgram = p->pixelShader;
        }
    }
    // SamplerRecord falls back on the entry's textures through these two pointers, so they must be
    // set before Submit applies the pass.
    context.entry = entry;
    context.solid = solid;
    cStateManager* state = eGetStateManager();
    // Goes ahead of Submit so that the pass's rasterizer state is applied under this draw's
    // override.
    SetDrawOverride(override, state);
    if (!material->Submit(&context, instanceScope, drawScope, technique, pass, entry, item, state)) {
        ++gStats.noPass;
        return;
    }
    if (gD3DDevice == nullptr)
        return;
    SetIndicesCached(gD3DDevice, IndexBufferOf(indexBlockHandle));
    eDrawIndexedNamed("eDataRender::Render(...)", range.baseVertex, 0, range.vertexCount, range.startIndex,
                      range.primitiveCount);
}

void eDataRender::RenderInMode(const eDrawView* view, const uint32_t* item)
{
    // Any mode other than 1 or 2 draws nothing, and neither does a solid without materials.
    const int32_t mode = gSwitches.drawMode;
    if ((mode == 1 || mode == 2) && solid != nullptr && !solid->materials.empty())
        Render(view, item);
}

void eDataRender::InstanceRender(const eInstanceBatch& batch, eMaterialContext* scope, uint32_t /*instanceCount*/)
{
    const eMeshEntry* entry = batch.entry;
    const eDrawSolid* solid = batch.solid;
    if (entry == nullptr || solid == nullptr || scope == nullptr)
        return;
    cHVFXMaterial* material = solid->MaterialOf(*entry);
    if (material == nullptr || entry->effect == nullptr) {
        ++gStats.noEffect;
        return;
    }
    eDrawRange range;
    // A batch has no index location of its own, so the solid's current one is used.
    if (!eComputeDrawRange(*entry, *solid, solid->indexHandle, solid->firstIndex, solid->indexByteBase, &range)) {
        ++gStats.badRange;
        return;
    }
    const cParameterScope* instanceScope = nullptr;
    if (entry->scopeByte != eMeshEntry::kNoScope && !solid->scopeKeys.empty() && (batch.flags & kDrawPaintScopes) &&
        entry->scopeByte < solid->scopeKeys.size())
        instanceScope = PaintScope(solid->scopeKeys[entry->scopeByte]);
    // Instances bring their own world matrices, so the material binds the parameters that need
    // none.
    if (!material->BindStaticParameters(scope->drawParameters, batch.view, entry, batch.flags)) {
        ++gStats.noValues;
        return;
    }
    cStateManager* state = eGetStateManager();
    SetDrawOverride(batch.override, state);
    // The first context slot serves as the draw scope. The sort item is null here, so a material's
    // Submit must not depend on having one.
    if (!material->Submit(scope, instanceScope, scope->scopes[0], batch.technique, batch.pass, entry, nullptr, state)) {
        ++gStats.noPass;
        return;
    }
    IDirect3DDevice9* device = gD3DDevice;
    if (device == nullptr)
        return;
    const cEffect* effect = entry->effect;
    if (effect->usage != nullptr) {
        // This has to follow Submit, which binds the mesh streams with the usage's declaration and
        // would replace the instanced one. Entry 2 is for batches with large instances, entry 1
        // for the others; if it is null, Submit's declaration stays.
        IDirect3DVertexDeclaration9* declaration = effect->usage->declarations[batch.largeInstances ? 2 : 1];
        if (declaration != nullptr)
            SetVertexDeclarationCached(device, declaration);
    }
    SetIndicesCached(device, IndexBufferOf(solid->indexHandle));
    eDrawIndexedNamed("eDataRender::InstanceRender(...)", range.baseVertex, 0, range.vertexCount, range.startIndex,
                      range.primitiveCount);
}
