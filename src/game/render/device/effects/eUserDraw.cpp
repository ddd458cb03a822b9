/*
 * Draws geometry straight from the caller's memory and sets up the pass such a draw uses. A caller
 * finds a pass by name, applies it with a parameter scope and then issues the draw, which takes
 * its shaders, textures and vertex declaration from the state left on the device. Each draw is
 * counted, optionally logged under the last applied pass's name, and followed by forgetting the
 * cached bindings it disturbed. The counters, log and pass name are plain statics without a lock.
 */
#include "game/render/device/effects/eUserDraw.h"

#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/draw/eDrawScopes.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cStateManager.h"

#include <cstring>

using namespace host::d3d9;

namespace {

// The largest count still drawn; 100,000 primitives are skipped whole, not cut down.
constexpr uint32_t kMaxUserPrimitives = 99999;
constexpr size_t kLogLimit = 64;

eUserDrawStats gStats;
bool gLogging = false;
std::vector<eUserDrawRecord> gLog;
// Stays until the next eApplyPassWithScope, so several draws after one apply are logged under the
// same pass.
std::string gPendingPass;

// If the cache kept the old values, a later draw using the same buffers could be taken as already
// bound and run without them.
void Forget()
{
    // The user-pointer draw leaves stream 0 and the index buffer unset on the device.
    gStateCache.streams[0] = eStreamCacheEntry{kStateUnknown, kStateUnknown, kStateUnknown};
    gStateCache.indexBuffer = kStateUnknown;
}

void Log(const char* label, int32_t type, uint32_t primitives, const void* vertices, uint32_t stride,
         uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    if (!gLogging)
        return;
    // The oldest record goes first, so the log holds the latest 64 draws.
    if (gLog.size() >= kLogLimit)
        gLog.erase(gLog.begin());
    eUserDrawRecord r;
    r.label = label;
    r.type = type;
    r.primitives = primitives;
    r.stride = stride;
    r.vertexCount = vertexCount;
    r.indexed = indices != nullptr;
    // The bytes are copied because the caller may reuse its memory once the draw returns. A stride
    // of 24 with 4 vertices copies 96 bytes, so vertexCount must not exceed what the caller really
    // supplies.
    if (vertices != nullptr) {
        const uint8_t* p = static_cast<const uint8_t*>(vertices);
        r.vertices.assign(p, p + size_t(stride) * vertexCount);
    }
    if (indices != nullptr)
        r.indices.assign(indices, indices + indexCount);
    r.pass = gPendingPass;
    gLog.push_back(std::move(r));
}

} // namespace

// vertexCount serves only the log, as the device works out the vertices from the type and
// primitive count. The result is 0 for a skipped draw and for a missing device too;
// skippedTooLarge tells the first case apart.
int32_t eDrawUserPrimitives(const char* label, int32_t type, uint32_t primitives, const void* vertices, uint32_t stride,
                            uint32_t vertexCount)
{
    if (primitives > kMaxUserPrimitives) {
        ++gStats.skippedTooLarge;
        return 0;
    }
    // Counted and logged before the device test, so both work without a device.
    ++gStats.draws;
    gStats.primitives += primitives;
    Log(label, type, primitives, vertices, stride, vertexCount, nullptr, 0);
    int32_t result = 0;
    if (gD3DDevice != nullptr)
        result = gD3DDevice->DrawPrimitiveUP(D3DPRIMITIVETYPE(type), primitives, vertices, stride);
    Forget();
    return result;
}

int32_t eDrawIndexedUserPrimitives(const char* label, int32_t type, uint32_t vertexCount, uint32_t primitives,
                                   const uint16_t* indices, uint32_t indexCount, const void* vertices, uint32_t stride)
{
    if (primitives > kMaxUserPrimitives) {
        ++gStats.skippedTooLarge;
        return 0;
    }
    ++gStats.draws;
    gStats.primitives += primitives;
    Log(label, type, primitives, vertices, stride, vertexCount, indices, indexCount);
    int32_t result = 0;
    // The 0 is the lowest vertex index, so indices must lie in 0..vertexCount - 1. indexCount goes
    // only to the log.
    if (gD3DDevice != nullptr)
        result = gD3DDevice->DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE(type), 0, vertexCount, primitives, indices,
                                                    D3DFMT_INDEX16, vertices, stride);
    Forget();
    return result;
}

const cEffectPass* eFindPassByName(const cEffectTechnique* technique, const char* name)
{
    if (technique == nullptr || name == nullptr)
        return nullptr;
    // The first match wins. The comparison stops at kNameSize characters, so a name filling its
    // whole array without a terminator is not read past its end.
    for (const cEffectPass* pass : technique->passes)
        if (pass != nullptr && std::strncmp(pass->name, name, cEffectPass::kNameSize) == 0)
            return pass;
    return nullptr;
}

// deviceTextures must match what the scope's sampler slots hold: true for device textures, false
// for eTextureInfo pointers. The slots are untyped, and the flag alone decides how they are cast.
void eApplyPassWithScope(const cEffectPass* pass, const cEffect* effect, const cParameterScope* scope,
                         bool deviceTextures)
{
    gPendingPass = pass != nullptr ? pass->name : "";
    if (pass != nullptr) {
        // The pass's pixel stage sets its shader and sampler states; the textures follow the scope.
        eMaterialContext context;
        context.scopeBinding = true;
        cStateManager* state = eGetStateManager();
        ApplyPass(pass, state, &context);
        uint32_t stages = 0;
        // The binder reports the samplers it handled in stages, and the fallbacks leave those
        // alone. The fallbacks must also run before the loop below, or they would wipe the
        // textures it sets.
        const bool bound = eBindPassScope(scope, pass, !deviceTextures, &stages);
        // Every other sampler of the shader samples nothing (the empty context finds no texture).
        eBindSamplerFallbacks(pass, &context, stages);
        const cPixelShader* shader = pass->pixelShader;
        if ((deviceTextures || !bound) && shader != nullptr && scope != nullptr && scope->schema != nullptr &&
            gD3DDevice != nullptr) {
            // Device textures (or texture infos the binder could not take) by the samplers' names.
            const uint32_t count = shader->samplerCount < uint32_t(cPixelShader::kMaxSamplers)
                                       ? shader->samplerCount
                                       : uint32_t(cPixelShader::kMaxSamplers);
            for (uint32_t i = 0; i < count; ++i) {
                const cPixelShaderSampler& s = shader->samplers[i];
                // samplerIndex is the device's sampler number, not the position i in the shader's
                // list, so it gets its own range check.
                if (s.samplerIndex >= uint32_t(kStateSamplers))
                    continue;
                const ScopeHandle h = scope->schema->Find(s.name, kScopeSampler);
                // A sampler the schema does not name keeps its fallback. One that is named but has
                // an empty slot goes on and gets a null texture.
                if (!h.IsSet())
                    continue;
                const void* value = scope->Slot(h);
                IDirect3DBaseTexture9* texture = nullptr;
                if (deviceTextures) {
                    texture = static_cast<IDirect3DBaseTexture9*>(const_cast<void*>(value));
                } else if (value != nullptr) {
                    const eTextureInfo* info = static_cast<const eTextureInfo*>(value);
                    texture = info->node != nullptr ? info->node->texture : nullptr;
                }
                if (state != nullptr)
                    state->SetSamplerTexture(s.samplerIndex, texture);
                else
                    SetTextureCached(gD3DDevice, s.samplerIndex, texture);
            }
            // The material binder's per-sampler memory and the layout binder's cache no longer
            // match the device.
            eInvalidateDrawCaches();
            // Both caches are dropped even when no sampler matched; the cost is some repeated
            // binding later.
            eInvalidateScopeBindings();
        }
    }
    // Done even for a null pass. A user-pointer draw carries only a stride, so the declaration set
    // here tells the device how to read each vertex.
    if (effect != nullptr && effect->usage != nullptr && effect->usage->declarations[0] != nullptr &&
        gD3DDevice != nullptr)
        SetVertexDeclarationCached(gD3DDevice, effect->usage->declarations[0]);
}

eUserDrawStats eGetUserDrawStats()
{
    // Returns a copy, so a caller can measure a span of drawing by subtracting two results.
    return gStats;
}

void eSetUserDrawLogging(bool on)
{
    gLogging = on;
    // Switching off drops the records, so read them first; switching on keeps what is there.
    if (!on)
        gLog.clear();
}

const std::vector<eUserDrawRecord>& eUserDrawLog()
{
    // Refers to the live log: the next logged draw may move or drop records, so copy those needed
    // for longer.
    return gLog;
}

void eClearUserDrawLog()
{
    gLog.clear();
}
