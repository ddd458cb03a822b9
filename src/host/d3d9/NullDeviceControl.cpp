// The null device's script and inspection side.
#include <algorithm>

#include "host/d3d9/NullObjects.h"

namespace host::d3d9::null {

// ---- control ----

void Device::LoseDevice(uint32_t lostTests) {
    // The flag and the countdown change under one lock, so a call that also takes the lock never
    // sees the new loss with the old test count.
    std::lock_guard guard(mLock);
    mLost = true;
    mLostTestsLeft = lostTests;
}
bool Device::IsLost() const {
    std::lock_guard guard(mLock);
    return mLost;
}
// Stores a plan only; mLost is untouched here. The planned test count has its own field, so
// planning during a loss leaves that loss's countdown (mLostTestsLeft) alone.
void Device::LoseDeviceAtPresent(uint32_t presents, uint32_t lostTests) {
    std::lock_guard guard(mLock);
    mPresentsBeforeLoss = presents;
    mPlannedLostTests = lostTests;
}
void Device::ScriptResetResults(std::vector<HRESULT> results) {
    std::lock_guard guard(mLock);
    // Replaces the queue instead of adding to it: unused answers of an earlier script are dropped,
    // and an empty list clears it.
    mResetResults.assign(results.begin(), results.end());
}
void Device::SetCreateFilter(std::function<HRESULT(const NullCreateRequest&)> filter) {
    std::lock_guard guard(mLock);
    mCreateFilter = std::move(filter);
}
void Device::SetQueryLatency(uint32_t answersNotReady) {
    std::lock_guard guard(mLock);
    mQueryLatency = answersNotReady;
}
void Device::SetOcclusionAnswer(std::function<uint32_t(uint64_t)> answer) {
    std::lock_guard guard(mLock);
    mOcclusionAnswer = std::move(answer);
}
void Device::SetOcclusionQueryScript(NullQueryData script) {
    std::lock_guard guard(mLock);
    mQueryScript = std::move(script);
}
void Device::SetAcceptInstancingSwitch(bool accept) {
    std::lock_guard guard(mLock);
    mAcceptInstancing = accept;
}
// Returns a copy made under the lock, so two snapshots can be subtracted to measure the work
// between them.
NullDeviceStats Device::Stats() const {
    std::lock_guard guard(mLock);
    return mStats;
}
// Clears the counters only. The validation error count and last message stay, so compare
// ValidationErrors() before and after a step.
void Device::ResetStats() {
    std::lock_guard guard(mLock);
    mStats = NullDeviceStats{};
}
uint64_t Device::ValidationErrors() const {
    std::lock_guard guard(mLock);
    return mErrors;
}
std::string Device::LastValidationMessage() const {
    std::lock_guard guard(mLock);
    return mLastError;
}

namespace {
D3DRESOURCETYPE TypeOf(Kind kind) {
    switch (kind) {
    case Kind::Surface: return D3DRTYPE_SURFACE;
    case Kind::Texture: return D3DRTYPE_TEXTURE;
    case Kind::CubeTexture: return D3DRTYPE_CUBETEXTURE;
    case Kind::VolumeTexture: return D3DRTYPE_VOLUMETEXTURE;
    case Kind::VertexBuffer: return D3DRTYPE_VERTEXBUFFER;
    case Kind::IndexBuffer: return D3DRTYPE_INDEXBUFFER;
    // Shaders and declarations land here; 0 matches no real resource type, so they never enter a
    // typed count.
    default: return D3DRESOURCETYPE(0);
    }
}
} // namespace

size_t Device::LiveResources(D3DRESOURCETYPE type) const {
    std::lock_guard guard(mLock);
    size_t n = 0;
    // Released objects stay in the list, so its size is no live count: three textures with one
    // released must give 2.
    for (const auto& object : mObjects)
        if (TypeOf(object->kind) == type && object->refs.load() > 0 && !object->released) ++n;
    return n;
}
// Counts shaders and declarations too, so the total can exceed the sum of the typed counts.
size_t Device::LiveResources() const {
    std::lock_guard guard(mLock);
    size_t n = 0;
    for (const auto& object : mObjects)
        if (object->refs.load() > 0 && !object->released) ++n;
    return n;
}
size_t Device::LiveDefaultPoolResources() const {
    std::lock_guard guard(mLock);
    size_t n = 0;
    for (const auto& object : mObjects) {
        // Shaders and declarations belong to no pool. D3DPOOL_DEFAULT is 0, so a zero pool field
        // in one would otherwise count as default pool.
        bool resourceLike = object->kind != Kind::VertexShader && object->kind != Kind::PixelShader &&
                            object->kind != Kind::Declaration;
        if (resourceLike && object->pool == D3DPOOL_DEFAULT && object->refs.load() > 0 && !object->released) ++n;
    }
    return n;
}
uint64_t Device::ResidentBytes() const {
    std::lock_guard guard(mLock);
    uint64_t n = 0;
    // Unlike the counts, this does not test for release; it relies on Bytes() reflecting the
    // memory an object has dropped.
    for (const auto& object : mObjects) n += object->Bytes();
    return n;
}
DWORD Device::CurrentRenderState(uint32_t state) const {
    std::lock_guard guard(mLock);
    // kMaxRenderState itself is a valid index. Beyond it the answer is 0, which looks the same as
    // a state set to 0.
    return state <= kMaxRenderState ? mRenderStates[state] : 0;
}
IDirect3DBaseTexture9* Device::BoundTexture(DWORD sampler) const {
    std::lock_guard guard(mLock);
    // Direct3D numbers vertex samplers from 257, so a sampler number cannot index mTextures
    // directly; a negative slot means there is none. The pointer is returned without AddRef, so
    // the caller must not release it.
    int slot = SamplerSlot(sampler);
    return slot < 0 ? nullptr : mTextures[slot];
}
IDirect3DVertexBuffer9* Device::BoundStream(UINT stream, UINT* offset, UINT* stride) const {
    std::lock_guard guard(mLock);
    // Returns before writing offset and stride, so the caller's variables keep their old values.
    if (stream >= 16) return nullptr;
    if (offset) *offset = mStreams[stream].offset;
    if (stride) *stride = mStreams[stream].stride;
    return mStreams[stream].buffer;
}
IDirect3DIndexBuffer9* Device::BoundIndices() const {
    std::lock_guard guard(mLock);
    return mIndices;
}
IDirect3DSurface9* Device::BoundRenderTarget(DWORD index) const {
    std::lock_guard guard(mLock);
    return index < 4 ? mRenderTargets[index] : nullptr;
}
D3DVIEWPORT9 Device::CurrentViewport() const {
    std::lock_guard guard(mLock);
    return mViewport;
}
D3DPRESENT_PARAMETERS Device::Presentation() const {
    std::lock_guard guard(mLock);
    return mPresent;
}
D3DGAMMARAMP Device::CurrentGammaRamp() const {
    std::lock_guard guard(mLock);
    return mGamma;
}
bool Device::InScene() const {
    std::lock_guard guard(mLock);
    return mInScene;
}
DWORD Device::BehaviourFlags() const { return mBehaviour; }
UINT Device::Adapter() const { return mAdapterIndex; }
D3DDEVTYPE Device::DeviceType() const { return mType; }
const float* Device::VertexConstants(UINT reg) const {
    // Widening before the multiplication keeps a huge register from wrapping to a small index in
    // 32 bits. With 1024 floats, register 255 starts at 1020 and passes, while 256 gives 1024 and
    // returns null. The pointer leads into the device's own array, so later uploads show through
    // it.
    return size_t(reg) * 4 < mVsConstants.size() ? &mVsConstants[size_t(reg) * 4] : nullptr;
}
const float* Device::PixelConstants(UINT reg) const {
    return size_t(reg) * 4 < mPsConstants.size() ? &mPsConstants[size_t(reg) * 4] : nullptr;
}
std::string Device::VertexProfile() const {
    // A profile named in the adapter script wins; otherwise it is derived from the capabilities on
    // each call, with true selecting the vertex side.
    return mAdapter.vertexProfile.empty() ? ProfileFromCaps(mAdapter.caps, true) : mAdapter.vertexProfile;
}
std::string Device::PixelProfile() const {
    return mAdapter.pixelProfile.empty() ? ProfileFromCaps(mAdapter.caps, false) : mAdapter.pixelProfile;
}

} // namespace host::d3d9::null
