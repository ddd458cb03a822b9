/*
 * Turns the render-state descriptions of an effect pass into Direct3D 9 calls and leaves out
 * values that match those last sent. ApplyPass forwards to ApplyPassWithOverrides, which restores
 * defaults where needed, hands the pass's states to the Apply methods and then binds the shaders.
 * An Apply method compares its state with the current description, lets a Send method emit the
 * differences and then makes the new description current. Those current pointers refer into assets
 * owned by the stores, so release listeners clear them when an asset goes away, and an edited
 * asset sets a dirty flag because its address no longer tells whether it was sent. The constructor
 * publishes the stores, CreateDefaultStates must follow before passes have defaults to fall back
 * on, and eSetStateManager registers the manager separately.
 */
#include "game/render/device/states/cStateManager.h"

#include "game/core/attrib/Database.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/states/cShaderProgram.h"
#include "host/d3d9/D3D9.h"

#include <cstring>

using namespace host::d3d9;

namespace {

// The four store pointers are set by the cStateManager constructor and cleared by its destructor;
// gStateManager changes through eSetStateManager and is otherwise just cleared when the registered
// manager dies.
cStateManager* gStateManager = nullptr;
cDepthStencilStateStore* gDepthStencilStore = nullptr;
cBlendStateStore* gBlendStore = nullptr;
cRasterizerStateStore* gRasterizerStore = nullptr;
cSamplerStateStore* gSamplerStore = nullptr;

// Binds the pixel shader alone: the scope argument is ignored, and textures and sampler states
// stay as they are.
void DefaultPixelStage(const cEffectPass* pass, const void*)
{
    if (gD3DDevice != nullptr && pass->pixelShader != nullptr)
        SetPixelShaderCached(gD3DDevice, pass->pixelShader->program.PixelShader());
}
// Never null, since eSetPixelStageBinder swaps null for the default, so ApplyPassWithOverrides
// calls it without a test.
ePixelStageBinder gPixelStageBinder = &DefaultPixelStage;

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Sends one render state when there is no previous value or it differs.
void SendState(uint32_t state, uint32_t value, const uint32_t* previous)
{
    // A null previous means that the last value is unknown or must not be relied on, so the state
    // goes on to the device cache.
    if (previous != nullptr && *previous == value)
        return;
    if (gD3DDevice != nullptr)
        SetRenderStateCached(gD3DDevice, state, value);
}

// The depth-stencil states in the order they are sent, with their values of a description.
struct DepthStencilValues {
    // Entry i belongs to the state number at index i of kDepthStencilStates. Both lists must be
    // reordered or extended together, along with the loop bound 16 in SendDepthStencil.
    uint32_t v[16];
    explicit DepthStencilValues(const eDepthStencilDesc& d)
        : v{d.twoSidedStencil, d.depthTest, d.depthWrite, d.stencilTest, d.depthCompare, d.stencilCompare,
            d.ccwStencilCompare, d.stencilRef, d.readMask, d.writeMask, d.ops[0], d.ops[1], d.ops[2], d.ops[3],
            d.ops[4], d.ops[5]}
    {
    }
};
constexpr uint32_t kDepthStencilStates[16] = {185, 7, 14, 52, 23, 56, 189, 57, 58, 59, 53, 186, 54, 187, 55, 188};

// The blend states (render target 0's entries only).
struct BlendValues {
    // Paired by index with kBlendStates in the same way, with 12 entries. Entries 1 to 7 take
    // element 0 of their arrays, so a difference in the other render targets is neither noticed
    // nor sent.
    uint32_t v[12];
    explicit BlendValues(const eBlendDesc& d)
        : v{d.blendEnable, d.srcColour[0], d.colourOp[0], d.dstColour[0], d.srcAlpha[0], d.alphaOp[0],
            d.dstAlpha[0], d.writeMask[0], d.alphaTest, d.alphaRef, d.alphaCompare, d.blendFactor}
    {
    }
};
constexpr uint32_t kBlendStates[12] = {27, 19, 171, 20, 207, 209, 208, 168, 15, 24, 25, 193};

} // namespace

cDepthStencilStateStore* GetDepthStencilStateStore() { return gDepthStencilStore; }
cBlendStateStore* GetBlendStateStore() { return gBlendStore; }
cRasterizerStateStore* GetRasterizerStateStore() { return gRasterizerStore; }
cSamplerStateStore* GetSamplerStateStore() { return gSamplerStore; }

cStateManager* eGetStateManager() { return gStateManager; }
void eSetStateManager(cStateManager* manager) { gStateManager = manager; }
void eSetPixelStageBinder(ePixelStageBinder binder) { gPixelStageBinder = binder ? binder : &DefaultPixelStage; }

// The stores are made before the default handles that will refer to their assets. The handles
// start empty; CreateDefaultStates fills them.
cStateManager::cStateManager()
    : mDepthStencilStore(new cDepthStencilStateStore("cDepthStencilStateFactory")),
      mBlendStore(new cBlendStateStore("cBlendStateFactory")),
      mRasterizerStore(new cRasterizerStateStore("cRasterizerStateFactory")),
      mSamplerStore(new cSamplerStateStore("cSamplerStateFactory")),
      mDefaultDepthStencil(new cDepthStencilStateHandle),
      mDefaultBlend(new cBlendStateHandle),
      mDefaultRasterizer(new cRasterizerStateHandle),
      mDefaultSampler(new cSamplerStateHandle)
{
    gDepthStencilStore = mDepthStencilStore;
    gBlendStore = mBlendStore;
    gRasterizerStore = mRasterizerStore;
    gSamplerStore = mSamplerStore;
    // A state deleted while it is the current one must not be read as the previous state later:
    // the manager forgets it, so the next state of its kind is sent in full.
    mDepthStencilStore->SetReleaseListener(
        [](void* self, const cDepthStencilStateAsset* a) {
            // The lambda captures nothing, so the manager comes back as `self`, the `this` given
            // as the last argument. The comparison is by address, which is how the Apply methods
            // recognise the current state too.
            auto* m = static_cast<cStateManager*>(self);
            if (m->mCurrentDepthStencil == &a->desc)
                m->mCurrentDepthStencil = nullptr;
        },
        this);
    mBlendStore->SetReleaseListener(
        [](void* self, const cBlendStateAsset* a) {
            auto* m = static_cast<cStateManager*>(self);
            if (m->mCurrentBlend == &a->desc)
                m->mCurrentBlend = nullptr;
        },
        this);
    mRasterizerStore->SetReleaseListener(
        [](void* self, const cRasterizerStateAsset* a) {
            auto* m = static_cast<cStateManager*>(self);
            if (m->mCurrentRasterizer == &a->desc)
                m->mCurrentRasterizer = nullptr;
        },
        this);
    mSamplerStore->SetReleaseListener(
        [](void* self, const cSamplerStateAsset* a) {
            auto* m = static_cast<cStateManager*>(self);
            // One asset can be current on several samplers at once, so the loop goes through all
            // of them and does not stop at the first match.
            for (const eSamplerDesc*& s : m->mCurrentSamplers)
                if (s == &a->desc)
                    s = nullptr;
        },
        this);
    std::memset(mSamplerValues, 0, sizeof mSamplerValues);
    ResetBindingCache();
}

cStateManager::~cStateManager()
{
    // The default handles let go of their assets while the stores and the manager's current
    // pointers still exist; the stores are deleted further down.
    mDefaultDepthStencil->Reset();
    mDefaultBlend->Reset();
    mDefaultRasterizer->Reset();
    mDefaultSampler->Reset();
    delete mDefaultDepthStencil;
    delete mDefaultBlend;
    delete mDefaultRasterizer;
    delete mDefaultSampler;
    // The constructor sets the four globals together, so testing one of them is enough to tell
    // whether they still belong to this manager. If a later manager has replaced them, they are
    // left alone.
    if (gDepthStencilStore == mDepthStencilStore) {
        gDepthStencilStore = nullptr;
        gBlendStore = nullptr;
        gRasterizerStore = nullptr;
        gSamplerStore = nullptr;
    }
    delete mDepthStencilStore;
    delete mBlendStore;
    delete mRasterizerStore;
    delete mSamplerStore;
    if (gStateManager == this)
        gStateManager = nullptr;
}

// The binding cache has no initialisers of its own, so the constructor relies on this call to give
// it its first contents.
void cStateManager::ResetBindingCache()
{
    for (cBindingCacheRecord* r : {&mBindingCache.vertex, &mBindingCache.pixel}) {
        for (uint64_t& w : r->words)
            w = 0;
        r->flags = 257;
    }
    for (int i = 0; i < 4; ++i)
        mBindingCache.vertexScopes[i] = mBindingCache.pixelScopes[i] = nullptr;
}

void cStateManager::CreateDefaultStates()
{
    {
        // The local handle is what the store fills; the result is copied into the member, and the
        // block ends the local one's life before the next kind is handled.
        cDepthStencilStateHandle h;
        *mDefaultDepthStencil = mDepthStencilStore->AcquireByName(h, "default");
    }
    {
        cBlendStateHandle h;
        *mDefaultBlend = mBlendStore->AcquireByName(h, "default");
    }
    {
        cRasterizerStateHandle h;
        *mDefaultRasterizer = mRasterizerStore->AcquireByName(h, "default");
    }
    {
        cSamplerStateHandle h;
        *mDefaultSampler = mSamplerStore->AcquireByName(h, "default");
    }
    // Nothing has reached the device at this point. The pointers merely name the defaults, and the
    // dirty flags set below make the next ApplyPass send them in full; without the flags a pass
    // using a default state would be skipped as already current.
    mCurrentDepthStencil = &mDefaultDepthStencil->Get()->desc;
    mCurrentBlend = &mDefaultBlend->Get()->desc;
    mCurrentRasterizer = &mDefaultRasterizer->Get()->desc;
    for (const eSamplerDesc*& s : mCurrentSamplers)
        s = &mDefaultSampler->Get()->desc;
    for (uint8_t& d : mDirty)
        d = 1;
}

namespace {

// The asset is found by the key of the edited collection and decoded again. Its description keeps
// its address while its contents change, which is why the caller also has to set a dirty flag.
template <class Store>
void RefreshState(Store* store, eRenderStateKind kind, const Attrib::Collection* changed)
{
    typename Store::cAssetHandle h;
    store->AcquireBySearchKey(h, uint64_t(changed->GetKey()));
    if (h)
        h->Refresh(RenderStateRecordOf(kind, changed));
}

} // namespace

void cStateManager::OnAttributesChanged(const Attrib::Collection* changed)
{
    if (changed == nullptr)
        return;
    // No description may be read by the render thread while it is rewritten.
    eWaitForRenderThread();
    // A collection without a class gets key 0, so the comparisons below can run without a null
    // test.
    const uint32_t classKey = changed->GetClass() ? changed->GetClass()->GetKey() : 0;
    if (classKey == RenderStateClassKey(eRenderStateKind::DepthStencil)) {
        RefreshState(mDepthStencilStore, eRenderStateKind::DepthStencil, changed);
        // If the rewritten description is the current one, ApplyDepthStencil would see the same
        // address and send nothing. The flag makes the next pass send the default in full first,
        // which gives the comparison a known starting point again. The other kinds work alike.
        mDirty[kDirtyDepthStencil] = 1;
    } else if (classKey == RenderStateClassKey(eRenderStateKind::Blend)) {
        RefreshState(mBlendStore, eRenderStateKind::Blend, changed);
        mDirty[kDirtyBlend] = 1;
    } else if (classKey == RenderStateClassKey(eRenderStateKind::Rasterizer)) {
        RefreshState(mRasterizerStore, eRenderStateKind::Rasterizer, changed);
        mDirty[kDirtyRasterizer] = 1;
    } else if (classKey == RenderStateClassKey(eRenderStateKind::Sampler)) {
        RefreshState(mSamplerStore, eRenderStateKind::Sampler, changed);
        mDirty[kDirtySampler] = 1;
    }
}

// ---- sending ----

void cStateManager::SendDepthStencil(const eDepthStencilDesc& d, const eDepthStencilDesc* previous)
{
    // Flattening both descriptions into arrays lets one loop compare them. If only depthWrite
    // changed, entry 2 differs and state 14 is the only one sent.
    const DepthStencilValues now(d);
    if (previous == nullptr) {
        for (int i = 0; i < 16; ++i)
            SendState(kDepthStencilStates[i], now.v[i], nullptr);
        return;
    }
    const DepthStencilValues before(*previous);
    for (int i = 0; i < 16; ++i)
        SendState(kDepthStencilStates[i], now.v[i], &before.v[i]);
}

void cStateManager::SendBlend(const eBlendDesc& d, const eBlendDesc* previous)
{
    // The same scheme as SendDepthStencil: without a previous description all 12 values go out,
    // otherwise those that differ.
    const BlendValues now(d);
    if (previous == nullptr) {
        for (int i = 0; i < 12; ++i)
            SendState(kBlendStates[i], now.v[i], nullptr);
        return;
    }
    const BlendValues before(*previous);
    for (int i = 0; i < 12; ++i)
        SendState(kBlendStates[i], now.v[i], &before.v[i]);
}

void cStateManager::SendRasterizer(const eRasterizerDesc& d, const eRasterizerDesc* previous, bool force)
{
    // Forcing drops the previous description, so the cull mode, the six states below and the
    // scissor rectangle are all sent.
    const eRasterizerDesc* p = force ? nullptr : previous;
    // Maps a cull mode through the override. With override 1, mode 2 becomes 3 and 3 becomes 2
    // while other modes pass unchanged; with override 2 the result is 1 whatever the mode.
    auto cull = [this](uint32_t mode) {
        if (mCullOverride == 2)
            return uint32_t(1);
        if (mCullOverride == 1)
            return mode == 2 ? 3u : mode == 3 ? 2u : mode;
        return mode;
    };
    const uint32_t cullNow = cull(d.cullMode);
    // The old mode goes through the present override as well, so a change of the override alone
    // does not show up as a difference here. ForceRasterizer makes the next ApplyRasterizer send
    // it.
    const uint32_t cullBefore = p ? cull(p->cullMode) : 0;
    SendState(22, cullNow, p ? &cullBefore : nullptr);
    const uint32_t now[6] = {d.fillMode, FloatBits(d.depthBias), FloatBits(d.slopeScaledDepthBias), d.scissorTest,
                             d.multisampleAntialias, d.multisampleMask};
    constexpr uint32_t kStates[6] = {8, 195, 175, 174, 161, 162};
    if (p != nullptr) {
        const uint32_t before[6] = {p->fillMode, FloatBits(p->depthBias), FloatBits(p->slopeScaledDepthBias),
                                    p->scissorTest, p->multisampleAntialias, p->multisampleMask};
        for (int i = 0; i < 6; ++i)
            SendState(kStates[i], now[i], &before[i]);
    } else {
        for (int i = 0; i < 6; ++i)
            SendState(kStates[i], now[i], nullptr);
    }
    // SetScissorRect takes the rectangle as a whole, so one changed edge sends all four. This does
    // not depend on whether scissorTest is on.
    const bool rectSame = p != nullptr && p->scissor.left == d.scissor.left && p->scissor.top == d.scissor.top &&
                          p->scissor.right == d.scissor.right && p->scissor.bottom == d.scissor.bottom;
    if (!rectSame && gD3DDevice != nullptr) {
        const RECT rect{d.scissor.left, d.scissor.top, d.scissor.right, d.scissor.bottom};
        gD3DDevice->SetScissorRect(&rect);
    }
}

void cStateManager::SendSampler(uint32_t sampler, const eSamplerDesc& d, bool force)
{
    if (sampler >= uint32_t(kStateSamplers))
        return;
    // Paired by index with the values below. The cache column is the state number minus one:
    // maxAnisotropy, state 10, is kept in column 9.
    const uint32_t states[8] = {1, 2, 3, 5, 6, 7, 9, 10};
    const uint32_t values[8] = {d.addressU, d.addressV, d.addressW, d.magFilter,
                                d.minFilter, d.mipFilter, d.maxMipLevel, d.maxAnisotropy};
    // Until a sampler has been sent once, its cached zeros say nothing about the device, so the
    // comparison is bypassed. The flag is set after the loop, when the eight columns are filled.
    const bool known = mSamplerValuesKnown[sampler];
    for (int i = 0; i < 8; ++i) {
        uint32_t& cached = mSamplerValues[sampler][states[i] - 1];
        if (!force && known && cached == values[i])
            continue;
        cached = values[i];
        if (gD3DDevice != nullptr)
            gD3DDevice->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(states[i]), values[i]);
    }
    mSamplerValuesKnown[sampler] = true;
}

// ---- application ----

void cStateManager::ApplyAllDefaults()
{
    // After a device reset the remembered sampler values no longer describe the device.
    for (bool& k : mSamplerValuesKnown)
        k = false;
    // Everything a dirty flag would restore is restored here.
    for (uint8_t& d : mDirty)
        d = 0;
    ApplyFullDepthStencil();
    ApplyFullBlend();
    ApplyDefaultRasterizer();
    ApplyFullSamplers();
}

void cStateManager::ApplyFullDepthStencil()
{
    if (const cDepthStencilStateAsset* a = mDefaultDepthStencil->Get()) {
        mCurrentDepthStencil = &a->desc;
        SendDepthStencil(a->desc, nullptr);
    }
}

void cStateManager::ApplyFullBlend()
{
    // The default becomes current together with being sent, so the next ApplyBlend compares
    // against what was just sent.
    if (const cBlendStateAsset* a = mDefaultBlend->Get()) {
        mCurrentBlend = &a->desc;
        SendBlend(a->desc, nullptr);
    }
}

void cStateManager::ApplyFullSamplers()
{
    const cSamplerStateAsset* a = mDefaultSampler->Get();
    if (a == nullptr)
        return;
    for (uint32_t s = 0; s < uint32_t(kStateSamplers); ++s) {
        mCurrentSamplers[s] = &a->desc;
        SendSampler(s, a->desc, true);
    }
}

void cStateManager::ApplyDefaultRasterizer()
{
    if (const cRasterizerStateAsset* a = mDefaultRasterizer->Get()) {
        // The force argument is true, so the previous description passed here is not compared.
        SendRasterizer(a->desc, mCurrentRasterizer, true);
        mCurrentRasterizer = &a->desc;
    }
}

void cStateManager::ApplyDepthStencil(const cDepthStencilStateAsset* state)
{
    // A null state leaves the current one in place; it does not select the default.
    if (state == nullptr || &state->desc == mCurrentDepthStencil)
        return;
    SendDepthStencil(state->desc, mCurrentDepthStencil);
    mCurrentDepthStencil = &state->desc;
}

void cStateManager::ApplyBlend(const cBlendStateAsset* state)
{
    if (state == nullptr || &state->desc == mCurrentBlend)
        return;
    SendBlend(state->desc, mCurrentBlend);
    mCurrentBlend = &state->desc;
}

void cStateManager::ApplyRasterizer(const cRasterizerStateAsset* state)
{
    // Returning here keeps a pending force flag, so it still takes effect with the next state that
    // is not null.
    if (state == nullptr)
        return;
    if (&state->desc != mCurrentRasterizer || mForceRasterizer) {
        SendRasterizer(state->desc, mCurrentRasterizer, mForceRasterizer);
        mCurrentRasterizer = &state->desc;
    }
    mForceRasterizer = false;
}

void cStateManager::ApplySampler(uint32_t sampler, const cSamplerStateAsset* state, bool force)
{
    if (state == nullptr || sampler >= uint32_t(kStateSamplers))
        return;
    // There is no test by address as in the other kinds: SendSampler compares the values
    // themselves, so an unchanged state costs eight comparisons and no device call.
    SendSampler(sampler, state->desc, force);
    mCurrentSamplers[sampler] = &state->desc;
}

void cStateManager::SetSamplerTexture(uint32_t sampler, IDirect3DBaseTexture9* texture)
{
    if (gD3DDevice != nullptr)
        SetTextureCached(gD3DDevice, sampler, texture);
}

void ApplyPass(const cEffectPass* pass, cStateManager* state, const void* scope)
{
    ApplyPassWithOverrides(pass, state, scope, nullptr, nullptr);
}

void ApplyPassWithOverrides(const cEffectPass* pass, cStateManager* state, const void* scope,
                            const cBlendStateAsset* blend, const cDepthStencilStateAsset* depthStencil)
{
    if (pass == nullptr || state == nullptr)
        return;
    cStateManager& s = *state;
    // 1. Kinds whose descriptions were re-decoded are restored in full.
    if (s.mDirty[cStateManager::kDirtySampler]) {
        // The defaults become current here, before the pass's states are compared, so a state
        // edited since its last use is then sent as a difference from the default.
        s.ApplyFullSamplers();
        s.mDirty[cStateManager::kDirtySampler] = 0;
    }
    if (s.mDirty[cStateManager::kDirtyDepthStencil]) {
        s.ApplyFullDepthStencil();
        s.mDirty[cStateManager::kDirtyDepthStencil] = 0;
    }
    if (s.mDirty[cStateManager::kDirtyRasterizer]) {
        s.ApplyDefaultRasterizer();
        s.mDirty[cStateManager::kDirtyRasterizer] = 0;
    }
    if (s.mDirty[cStateManager::kDirtyBlend]) {
        s.ApplyFullBlend();
        s.mDirty[cStateManager::kDirtyBlend] = 0;
    }
    // 2-7. The pass's states (after the defaults when incremental mode is off).
    if (!s.mIncremental) {
        // Samplers get just their defaults in this function; the pass's own sampler states are not
        // applied here.
        s.ApplyFullSamplers();
        s.ApplyFullDepthStencil();
    }
    // An override takes the place of the pass's state before the comparison, so it also becomes
    // the current state and the next pass is compared with it.
    s.ApplyDepthStencil(depthStencil != nullptr ? depthStencil : pass->depthStencil.Get());
    if (!s.mIncremental)
        s.ApplyDefaultRasterizer();
    s.ApplyRasterizer(pass->rasterizer.Get());
    if (!s.mIncremental)
        s.ApplyFullBlend();
    s.ApplyBlend(blend != nullptr ? blend : pass->blend.Get());
    // 8-9. Shaders.
    if (gD3DDevice == nullptr)
        return;
    // A pass without a vertex shader keeps the one already bound, unlike the pixel stage below.
    if (pass->vertexShader != nullptr)
        SetVertexShaderCached(gD3DDevice, pass->vertexShader->program.VertexShader());
    if (pass->pixelShader != nullptr) {
        gPixelStageBinder(pass, scope);
    } else if (gStateCache.pixelShader != nullptr) {
        // The device is called directly here, so the cache entry has to be cleared by hand;
        // otherwise a later bind of the same shader could be taken for already done.
        gD3DDevice->SetPixelShader(nullptr);
        gStateCache.pixelShader = nullptr;
    }
}
