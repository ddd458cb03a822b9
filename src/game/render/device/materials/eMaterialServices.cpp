/*
 * Holds the state that materials read while drawing and the calculations that several of them run.
 * The setters store the sun, the cascade and the switches in globals, and materials read them back
 * through the getters. Effects sit in a locked list of plain pointers, while the two shared
 * textures are found on demand and then published through atomics. eFillMatrixBlock builds on
 * eLocalVectors, and the distance fade and the fast-path test consult the same switches.
 */
#include "game/render/device/materials/eMaterialServices.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eTextures.h"
#include "host/d3d9/D3D9.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

eSunInfo gSun;
// Entry 1 for the main thread, entry 0 for every other thread.
std::atomic<int32_t> gCascade[2] = {0, 0};
eMaterialSwitches gSwitches;

std::mutex gEffectsLock;
// Nothing here deletes an effect, so one must be unregistered before it is freed, or FindEffect
// would read the name of a dead object.
std::vector<const cEffect*> gEffects;

std::mutex gTexturesLock;
std::atomic<eTextureInfo*> gScratch{nullptr};
std::atomic<const eNoiseTextureWrapper*> gNoise{nullptr};
eNoiseTextureWrapper gNoiseWrapper;
eTextureInfo gNoiseInfo;

} // namespace

const eSunInfo& GetSunInfo()
{
    return gSun;
}

void eSetSunInfo(const eSunInfo& sun)
{
    gSun = sun;
}

void eSetCurrentCascade(int32_t cascade)
{
    // Relaxed order is enough because the number stands alone: no other data is published with it.
    gCascade[eIsMainThread() ? 1 : 0].store(cascade, std::memory_order_relaxed);
}

int32_t eCurrentCascade()
{
    return gCascade[eIsMainThread() ? 1 : 0].load(std::memory_order_relaxed);
}

eMaterialSwitches& eGetMaterialSwitches()
{
    return gSwitches;
}

void eRegisterEffect(const cEffect* effect)
{
    if (effect == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gEffectsLock);
    // Only the same pointer is turned away. Two effects may share a name, and the one registered
    // first answers until it is unregistered.
    if (std::find(gEffects.begin(), gEffects.end(), effect) == gEffects.end())
        gEffects.push_back(effect);
}

void eUnregisterEffect(const cEffect* effect)
{
    std::lock_guard<std::mutex> lock(gEffectsLock);
    gEffects.erase(std::remove(gEffects.begin(), gEffects.end(), effect), gEffects.end());
}

const cEffect* FindEffect(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(gEffectsLock);
    for (const cEffect* e : gEffects)
        if (e->name == name)
            return e;
    return nullptr;
}

const cEffect* FindMaterialEffect(uint32_t collectionKey)
{
    static const uint32_t classKey = Attrib::StringToKey("render_materials");
    static const uint32_t attributeKey = Attrib::StringToKey("fx_filename");
    static const uint32_t textType = Attrib::StringToKey("Qv::Reflection::Text");
    Attrib::Collection* c = Attrib::FindCollection(classKey, collectionKey);
    if (c == nullptr)
        return nullptr;
    const Attrib::Instance instance(c, nullptr);
    const Attrib::Attribute a = instance.Get(attributeKey);
    const char* name = nullptr;
    const void* p = a.GetElementOfSize(0, sizeof name);
    // The element is used as a string pointer only when its type is text; bytes of another type
    // would give a wild address.
    if (p == nullptr || a.GetType() != textType)
        return nullptr;
    std::memcpy(&name, p, sizeof name);
    return name != nullptr ? FindEffect(name) : nullptr;
}

const cEffectTechnique* FindTechnique(const cEffect* effect, const char* name)
{
    if (effect == nullptr)
        return nullptr;
    const int i = effect->FindTechniqueIndex(name);
    // The sign is tested before the cast, as -1 would turn into index 4294967295.
    return i < 0 ? nullptr : effect->Technique(uint32_t(i));
}

eTextureInfo* eFindTextureByName(const char* name)
{
    return name != nullptr ? eFindTextureInfo(bStringHash(name)) : nullptr;
}

eTextureInfo* eScratchTexture()
{
    return gScratch.load(std::memory_order_acquire);
}

eTextureInfo* eResolveScratchTexture()
{
    if (eTextureInfo* t = gScratch.load(std::memory_order_acquire))
        return t;
    std::lock_guard<std::mutex> lock(gTexturesLock);
    // Another thread may have stored the texture between the first check and the lock, so the
    // pointer is read again.
    eTextureInfo* t = gScratch.load(std::memory_order_relaxed);
    if (t == nullptr) {
        t = eFindTextureByName("CAR_SCRATCH");
        // A failed lookup stores null again, so the next call repeats the search.
        gScratch.store(t, std::memory_order_release);
    }
    return t;
}

const eNoiseTextureWrapper* eNoiseTexture()
{
    if (const eNoiseTextureWrapper* w = gNoise.load(std::memory_order_acquire))
        return w;
    host::d3d9::IDirect3DVolumeTexture9* volume = gNoiseVolumeTexture;
    if (volume == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(gTexturesLock);
    if (const eNoiseTextureWrapper* w = gNoise.load(std::memory_order_relaxed))
        return w;
    host::d3d9::D3DVOLUME_DESC desc{};
    volume->GetLevelDesc(0, &desc);
    gNoiseInfo = eTextureInfo{};
    gNoiseInfo.name = "3D Noise texture";
    // Sizes are capped at 32767 because the result is a signed 16-bit value: a width of 40000
    // would otherwise turn negative.
    gNoiseInfo.width = int16_t(std::min<uint32_t>(desc.Width, 0x7FFF));
    gNoiseInfo.height = int16_t(std::min<uint32_t>(desc.Height, 0x7FFF));
    gNoiseInfo.formatCode = kTextureFormat32Bit;
    gNoiseWrapper.info = &gNoiseInfo;
    gNoiseWrapper.volume = volume;
    // Stored last and with release order, so a thread that sees the pointer also sees the filled
    // info and wrapper.
    gNoise.store(&gNoiseWrapper, std::memory_order_release);
    return &gNoiseWrapper;
}

void eResetSharedTexturesForTests()
{
    std::lock_guard<std::mutex> lock(gTexturesLock);
    gScratch.store(nullptr);
    gNoise.store(nullptr);
    // The wrapper is cleared in place, so a pointer handed out earlier now shows null members.
    gNoiseWrapper = eNoiseTextureWrapper{};
}

bool UsesFastPath(int viewId)
{
    return gSwitches.simpleShadowPath && (IsDepthTextureView(viewId) || IsCascadeView(viewId));
}

void eLocalVectors(const bMatrix4* world, const bVector3& eye, const bVector4* sunDirection, bVector4* localEye,
                   bVector4* localLight)
{
    bMatrix4 inverse;
    if (world != nullptr)
        bInvertMatrix(&inverse, world);
    else
        bIdentityMatrix(&inverse);
    if (localEye != nullptr)
        bTransformVector3(localEye, &eye, &inverse);
    if (localLight != nullptr) {
        bVector4 light{0.0f, 0.0f, 0.0f, 0.0f};
        if (sunDirection != nullptr)
            bTransformVector4(&light, sunDirection, &inverse);
        bVector4 normalised = light;
        bNormalize4(&normalised, &light);
        *localLight = normalised;
    }
}

void eFillMatrixBlock(const bMatrix4* world, const bMatrix4& view, const bMatrix4& viewProjection, const bVector3& eye,
                      const bVector4* sunDirection, const bVector3& cameraVelocity, eMatrixBlock* out)
{
    bMatrix4 w;
    if (world != nullptr)
        w = *world;
    else
        bIdentityMatrix(&w);
    out->world = w;
    bMulMatrix4(&w, &view, &out->worldView);
    bMulMatrix4(&w, &viewProjection, &out->worldViewProjection);
    bMatrix4 scaled = w;
    const float d = bMatrixDeterminant3(&w);
    // A pure rotation has d = 1 and is left alone, and a nearly flat matrix is skipped to avoid
    // dividing by almost zero. With a uniform scale of 2, d is 8 and each axis goes from length 2
    // to 0.25; a mirror with d = -1 has its axes negated. Row 3, the translation, is not divided.
    if (std::fabs(1.0f - d) > 0.001f && std::fabs(d) > 0.001f) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                scaled.At(row, column) /= d;
    }
    bTransposeMatrix(&out->normal, &scaled);
    eLocalVectors(&scaled, eye, sunDirection, &out->localEye, &out->localLight);
    out->cameraVelocity = bVector4{cameraVelocity.x, cameraVelocity.y, cameraVelocity.z, 0.0f};
}

float eDistanceFade(const bMatrix4* world, const bVector3& eye, float nearDistance, float farDistance)
{
    if (gSwitches.cinematicPlaying)
        return 1.0f;
    const bVector3 at = world != nullptr ? bVector3{world->v3.x, world->v3.y, world->v3.z} : bVector3{0, 0, 0};
    const float d = bDistance(&at, &eye);
    // With near 10 and far 50, a distance of 30 gives 1 - 20 / 40 = 0.5. Equal limits make the
    // numerator 0, and the divisor of at least 1 then gives a fade of 1 at every distance.
    const float clamped = std::min(std::max(d, nearDistance), farDistance);
    const float fade = 1.0f - (clamped - nearDistance) / std::max(farDistance - nearDistance, 1.0f);
    return std::min(std::max(fade, 0.0f), 1.0f);
}

uint32_t eCopySkinPalette(bMatrix4* out, const bMatrix4* palette, const eMeshEntry* mesh, uint32_t flags,
                          uint32_t boneCount)
{
    if (palette == nullptr || mesh == nullptr || !(mesh->flags & kMeshSkinned))
        return 0;
    uint32_t n = std::min(boneCount, kMaxPaletteBones);
    const uint8_t* list = mesh->boneIndices;
    const uint32_t listCount = list != nullptr ? mesh->boneIndexCount : 0;
    // With a list, the mesh has only the bones the list names.
    if (list != nullptr)
        n = std::min(n, listCount);
    // With the flag set, a list of 3, 7, 255, 9 stops at n = 2, so out[0] is palette[3] and out[1]
    // is palette[7]. Without the flag, 255 is an index like the others.
    if ((flags & kFlagBoneListEnds255) && list != nullptr) {
        for (uint32_t i = 0; i < n && i < listCount; ++i) {
            if (list[i] == 255) {
                n = i;
                break;
            }
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        // The index is checked against the full bone count, not the capped n: entry 30 is valid
        // for a solid of 40 bones although at most 16 matrices are copied.
        const uint32_t index = list != nullptr ? list[i] : i;
        // An index past the solid's bones reads nothing: that bone stays the identity.
        if (index < boneCount)
            out[i] = palette[index];
        else
            bIdentityMatrix(&out[i]);
    }
    return n;
}
