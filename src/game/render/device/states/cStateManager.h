#pragma once
// The render-state manager: owns the four render-state stores, holds the "default" state of each
// kind, points at the compiled states last sent to the device (so a pass sends only what
// differs), carries a dirty flag per kind (set when a state is re-decoded after an attribute
// edit), the cull-mode override and the rasterizer force flag, a per-sampler cache of the sampler
// states last sent, and the shader-parameter binding cache of the scope binder.
//
// ApplyPass applies a pass's states and shaders through these caches. Device calls use gD3DDevice
// and run on the render thread; the stores and handles belong to the game thread (or to the
// render thread while the game thread waits for it).
#include "game/core/attrib/IAttributeable.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cRenderStateAssets.h"

#include <cstdint>

namespace Attrib {
class Collection;
}
namespace host::d3d9 {
class IDirect3DBaseTexture9;
}

constexpr int kStateSamplers = 16;
constexpr int kCachedSamplerValues = 13;  // sampler states 1..13

// The binding cache of the scope binder: per shader stage the arguments of the last binding and
// the four scopes last bound. Reset value: words 0, each 32-bit word 257, pointers null.
struct cBindingCacheRecord {
    uint64_t words[4];
    uint32_t flags;
};
struct cBindingCache {
    cBindingCacheRecord vertex;
    cBindingCacheRecord pixel;
    const void* vertexScopes[4];
    const void* pixelScopes[4];
};

class cStateManager : public IAttributeable {
public:
    cStateManager();
    ~cStateManager() override;
    cStateManager(const cStateManager&) = delete;
    cStateManager& operator=(const cStateManager&) = delete;

    // Acquires the state named "default" of each kind (depth-stencil, blend, rasterizer, sampler)
    // and points the current states at them (all 16 samplers at the default sampler).
    void CreateDefaultStates();
    // A collection was edited while the program runs: a render-state collection is re-decoded into
    // its asset (made for the purpose when nobody holds it) and its kind's dirty flag set. Waits for
    // the render thread's frame first. Other classes change nothing.
    void OnAttributesChanged(const Attrib::Collection* changed);
    // IAttributeable: a general re-read has nothing to do (edits arrive through OnAttributesChanged).
    void ReloadAttributes() override {}
    void ResetBindingCache();

    cDepthStencilStateStore* DepthStencilStore() const { return mDepthStencilStore; }
    cBlendStateStore* BlendStore() const { return mBlendStore; }
    cRasterizerStateStore* RasterizerStore() const { return mRasterizerStore; }
    cSamplerStateStore* SamplerStore() const { return mSamplerStore; }
    const cDepthStencilStateAsset* DefaultDepthStencil() const { return mDefaultDepthStencil->Get(); }
    const cBlendStateAsset* DefaultBlend() const { return mDefaultBlend->Get(); }
    const cRasterizerStateAsset* DefaultRasterizer() const { return mDefaultRasterizer->Get(); }
    const cSamplerStateAsset* DefaultSampler() const { return mDefaultSampler->Get(); }

    // ---- application (render thread) ----
    // All four defaults in the order depth-stencil, blend, rasterizer (forced), samplers (all 16,
    // forced): at start-up and after every device reset. Also forgets the sampler value cache and
    // clears the dirty flags (their work is done).
    void ApplyAllDefaults();
    void ApplyFullDepthStencil();
    void ApplyFullBlend();
    void ApplyFullSamplers();
    // The default rasterizer made current and sent with force.
    void ApplyDefaultRasterizer();
    // Sends the fields of `state` that differ from the current one; nothing when it is current.
    void ApplyDepthStencil(const cDepthStencilStateAsset* state);
    void ApplyBlend(const cBlendStateAsset* state);
    // Sent when it is not the current one or the force flag is set; the flag is then cleared.
    void ApplyRasterizer(const cRasterizerStateAsset* state);
    // The sampler's states, each skipped when equal to the value last sent to that sampler
    // (unless forced); the description becomes that sampler's current one.
    void ApplySampler(uint32_t sampler, const cSamplerStateAsset* state, bool force = false);
    // SetTexture through the device state cache (skipped when the sampler holds it already).
    void SetSamplerTexture(uint32_t sampler, host::d3d9::IDirect3DBaseTexture9* texture);

    // ---- switches ----
    // Incremental mode (default on): off makes every pass restore all defaults first.
    void SetIncrementalMode(bool on) { mIncremental = on; }
    bool IncrementalMode() const { return mIncremental; }
    // 0 none, 1 clockwise and counter-clockwise swapped, 2 no culling.
    void SetCullOverride(int32_t mode) { mCullOverride = mode; }
    int32_t CullOverride() const { return mCullOverride; }
    void ForceRasterizer() { mForceRasterizer = true; }

    enum DirtyFlag : int { kDirtyDepthStencil = 0, kDirtyBlend = 1, kDirtyRasterizer = 2, kDirtySampler = 3 };
    bool Dirty(int flag) const { return mDirty[flag] != 0; }
    void SetDirty(int flag) { mDirty[flag] = 1; }

    const eDepthStencilDesc* CurrentDepthStencil() const { return mCurrentDepthStencil; }
    const eBlendDesc* CurrentBlend() const { return mCurrentBlend; }
    const eRasterizerDesc* CurrentRasterizer() const { return mCurrentRasterizer; }
    const eSamplerDesc* CurrentSampler(int sampler) const { return mCurrentSamplers[sampler]; }
    cBindingCache& BindingCache() { return mBindingCache; }

private:
    friend void ApplyPass(const cEffectPass* pass, cStateManager* state, const void* scope);
    friend void ApplyPassWithOverrides(const cEffectPass* pass, cStateManager* state, const void* scope,
                                       const cBlendStateAsset* blend, const cDepthStencilStateAsset* depthStencil);
    void SendDepthStencil(const eDepthStencilDesc& d, const eDepthStencilDesc* previous);
    void SendBlend(const eBlendDesc& d, const eBlendDesc* previous);
    void SendRasterizer(const eRasterizerDesc& d, const eRasterizerDesc* previous, bool force);
    void SendSampler(uint32_t sampler, const eSamplerDesc& d, bool force);

    cDepthStencilStateStore* mDepthStencilStore;
    cBlendStateStore* mBlendStore;
    cRasterizerStateStore* mRasterizerStore;
    cSamplerStateStore* mSamplerStore;
    cDepthStencilStateHandle* mDefaultDepthStencil;  // "Default Depth Stencil"
    cBlendStateHandle* mDefaultBlend;                // "Default Blend State"
    cRasterizerStateHandle* mDefaultRasterizer;      // "Default Rasterizer State"
    cSamplerStateHandle* mDefaultSampler;            // "Default Sampler State"
    const eDepthStencilDesc* mCurrentDepthStencil = nullptr;
    const eBlendDesc* mCurrentBlend = nullptr;
    const eRasterizerDesc* mCurrentRasterizer = nullptr;
    const eSamplerDesc* mCurrentSamplers[kStateSamplers] = {};
    uint8_t mDirty[4] = {};
    int32_t mCullOverride = 0;
    bool mForceRasterizer = false;
    bool mIncremental = true;
    uint32_t mSamplerValues[kStateSamplers][kCachedSamplerValues];
    bool mSamplerValuesKnown[kStateSamplers] = {};
    cBindingCache mBindingCache;
};

// The state manager of the render globals (null before one is made).
cStateManager* eGetStateManager();
void eSetStateManager(cStateManager* manager);

// Applies a pass: dirty kinds restored in full (samplers, depth-stencil, rasterizer, blend);
// with incremental mode off the defaults first; then the pass's depth-stencil, rasterizer and
// blend states (only what differs), its vertex shader (when it differs from the cached one) and
// its pixel stage (the binder below; without a pixel shader a cached one is unset). `scope` is
// handed to the pixel-stage binder.
void ApplyPass(const cEffectPass* pass, cStateManager* state, const void* scope = nullptr);
// ApplyPass with the blend and depth-stencil states replaced by `blend` and `depthStencil` where
// they are not null (the car materials' overrides).
void ApplyPassWithOverrides(const cEffectPass* pass, cStateManager* state, const void* scope,
                            const cBlendStateAsset* blend, const cDepthStencilStateAsset* depthStencil);

// Sets a pass's pixel shader and its textures. The default sets the pixel shader through the
// device state cache; the draw path installs its own (null restores the default).
using ePixelStageBinder = void (*)(const cEffectPass* pass, const void* scope);
void eSetPixelStageBinder(ePixelStageBinder binder);
