/*
 * Draws the screen-space passes: smoke preparation and compositing, blurs, bloom, video colour
 * conversion and face pixelation, along with the fog vectors the smoke composite needs. Most
 * effects take one path: BeginDraw makes a parameter scope, inputs are bound through the handles
 * Init looked up, ApplyNamedPass selects the pass, and a quad is drawn only if that succeeded.
 * Vectors and vertices are first placed in eFrameMalloc blocks. Bloom and the motion blur chain
 * use the top level of the mA and mB targets as scratch space, so CreateTargets must have run
 * before them. The fog object and sun state are file-level and shared by all callers.
 */
#include "game/render/device/effects/cScreenEffect.h"

#include "game/core/math/bAngle.h"
#include "game/core/math/bVector.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/effects/eRenderSupport.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/views/eRenderViews.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace host::d3d9;

namespace {

// Indexed by parameter number, so the order must match the enumeration; Init stores each handle
// under the same index.
const char* const kParamNames[cScreenEffect::kParamCount] = {
    "TEXTURE1_SAMPLER", "TEXTURE2_SAMPLER", "TEXTURE3_SAMPLER", "DIFFUSE_SAMPLER", "MOTIONBLUR_SAMPLER",
    "cavSampleOffsetWeights", "cvBlurParams", "cvPixelizationScale", "DEPTHBUFFER_SAMPLER", "cvFogValue",
    "cvFogColour", "cvFogColourFar", "cvSunHazeColour", "cvFrustumVector", "cvLocalLightVec", "cvSunHazeFogParams",
};

// Init uses this for both the declaration and the lookup, so the two cannot disagree. It relies on
// the samplers being numbered up to kMotionBlur, with kDepthBuffer the one exception.
bool IsSampler(int p)
{
    return p <= cScreenEffect::kMotionBlur || p == cScreenEffect::kDepthBuffer;
}

const char* kQuadLabel = "cScreenEffect::DrawScreenQuad()";

eSunFogState gSunFog;
std::unique_ptr<eFog> gFog;

// Compresses values from 0 upwards into 0 to just under 1: 1 gives 0.5 and 3 gives 0.75. An input
// of -1 would divide by zero.
float Tone(float v)
{
    return v / (v + 1.0f);
}

void Bind(cParameterScope* scope, const ScopeHandle& h, IDirect3DTexture9* texture)
{
    eScopeFactory::BindSlot(scope, h, static_cast<IDirect3DBaseTexture9*>(texture));
}

// The R32F smoke passes with anti-aliasing off or with anti-aliased R32F targets.
bool UseR32FSmoke()
{
    const eDisplayFacts f = eGetDisplayFacts();
    return f.antiAlias == 0 || f.r32fAntiAlias;
}

// Nulling the pointer makes a repeated release do nothing and lets callers test whether a target
// exists.
template <class T>
void ScreenRelease(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

} // namespace

// ---- fog ----

eFog::eFog() = default;

// Fills the seven vectors in the fixed order CompositeSmoke binds them. It also updates frustum.w,
// so the call changes the object.
void eFog::ComputeShaderVectors(bVector4 out[7], const bMatrix4* eyeMatrix)
{
    const eSunFogState& sun = eGetSunFogState();
    // These are the depth terms of a perspective projection. Near 1 and far 101 give 1.01 and
    // -1.01, so (1.01z - 1.01) / z is 0 at the near plane and 1 at the far plane. The two
    // distances must differ.
    const float e = farDistance / (farDistance - nearDistance);
    // A zero or negative fogStart is raised to 0.00001, so the shader is never handed zero.
    out[0] = bVector4{sun.fogStart > 0.00001f ? sun.fogStart : 0.00001f, sun.fogScale, e, -e * nearDistance};
    // Only the three colour channels are compressed; w passes through as it is.
    out[1] = bVector4{Tone(sun.fogColour.x), Tone(sun.fogColour.y), Tone(sun.fogColour.z), sun.fogColour.w};
    out[2] = bVector4{Tone(sun.farFogColour.x), Tone(sun.farFogColour.y), Tone(sun.farFogColour.z),
                      sun.farFogColour.w};
    out[3] = bVector4{Tone(sun.hazeColour.x), Tone(sun.hazeColour.y), Tone(sun.hazeColour.z), sun.hazeWeight};
    frustum.w = factor1 * factor2;
    out[4] = bVector4{frustum.x, frustum.y, frustum.z, frustum.w};
    // Without an eye matrix the sun vector stays in its own space. w is zeroed before normalising
    // so that it adds nothing to the length.
    bVector4 light = sun.sunVector;
    if (eyeMatrix != nullptr)
        eTransformVector4(&light, eyeMatrix, &light);
    light.w = 0.0f;
    bNormalize4(&out[5], &light);
    out[5].w = 0.0f;
    out[6] = bVector4{sun.hazeA, sun.hazeB, sun.hazeC, sun.hazeD};
}

// Stores the direction to a corner of the view at distance view1Far, and the depth range
// ComputeShaderVectors uses. It must run for a view before the vectors are computed for it.
void eFog::UpdateForView(uint16_t fovWidth, uint16_t fovHeight, float view1Far, float viewFar, float viewNear)
{
    // Half the angle gives half the extent at distance 1. With both fields at a right angle and
    // view1Far at 100, the vector is (100, 100, 100) before normalising. A zero cosine yields 0
    // instead of a division by zero.
    auto halfTan = [](uint16_t angle) {
        float s, c;
        bSinCos(angle / 2, &s, &c);
        return c != 0.0f ? s / c : 0.0f;
    };
    const bVector4 v{halfTan(fovWidth) * view1Far, halfTan(fovHeight) * view1Far, view1Far, frustum.w};
    // w holds a separate factor, not part of the direction, so it is saved and put back after
    // normalising.
    const float w = frustum.w;
    bNormalize4(&frustum, &v);
    frustum.w = w;
    farDistance = viewFar;
    nearDistance = viewNear;
}

// Null until eCreateFog has run.
eFog* eGetFog()
{
    return gFog.get();
}

// Keeps an existing object, so the hook and CompositeSmoke may both call it.
void eCreateFog()
{
    if (!gFog)
        gFog = std::make_unique<eFog>();
}

const eSunFogState& eGetSunFogState()
{
    return gSunFog;
}

void eSetSunFogState(const eSunFogState& state)
{
    gSunFog = state;
}

// ---- tap tables ----

void eDiamondGaussian(eTapTable out, float width, float height, float sigma)
{
    // The 5 x 5 grid limited to |i| + |j| <= 2 has 13 taps; the rows not written stay zero and
    // carry no weight.
    std::memset(out, 0, sizeof(eTapTable));
    const float s2 = sigma * sigma;
    const float norm = 1.0f / std::sqrt(2.0f * 3.14159265358979f * s2);
    int n = 0;
    float sum = 0.0f;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            if (std::abs(i) + std::abs(j) > 2)
                continue;
            const float w = std::exp(-float(i * i + j * j) / (2.0f * s2)) * norm;
            // Offsets are whole texels as a fraction of the size: one step at width 200 is 0.005.
            // The weight travels in w.
            out[n] = bVector4{float(i) / width, float(j) / height, 0.0f, w};
            sum += w;
            ++n;
        }
    // Dividing by the sum makes the weights add up to 1, so the blur keeps the brightness although
    // the outer part of the curve is cut off.
    for (int k = 0; k < n; ++k)
        out[k].w = out[k].w / sum * 1.0f;
}

// Sixteen taps along one axis, the other offset being 0. Sigma and size must not be zero, as both
// are divided by.
void eLineGaussian(eTapTable out, float size, float sigma, bool horizontal)
{
    std::memset(out, 0, sizeof(eTapTable));
    const float s2 = sigma * sigma;
    const float norm = 1.0f / std::sqrt(2.0f * 3.14159265358979f * s2);
    float sum = 0.0f;
    for (int k = 0; k < 16; ++k) {
        // The offsets run from -7 to 8: an even count has no middle tap, so the peak sits at k = 7
        // and the positive side has one tap more.
        const int t = k - 7;
        const float w = std::exp(-float(t * t) / (2.0f * s2)) * norm;
        out[k] = horizontal ? bVector4{float(t) / size, 0.0f, 0.0f, w} : bVector4{0.0f, float(t) / size, 0.0f, w};
        sum += w;
    }
    for (int k = 0; k < 16; ++k)
        out[k].w /= sum;
}

// Packs the four half-texel offsets of a 2 x 2 box into two rows, two xy pairs each, so w is an
// offset here and not a weight. At 1280 x 720, row 0 holds x of -0.00039 and 0.00039 with y at
// -0.00069, and row 1 the same x with y at 0.00069.
void eBoxOffsets(eTapTable out, float width, float height)
{
    std::memset(out, 0, sizeof(eTapTable));
    for (int k = 0; k < 2; ++k) {
        const float y = (float(k) - 0.5f) / height;
        out[k] = bVector4{-0.5f / width, y, 0.5f / width, y};
    }
}

// ---- the object ----

cScreenEffect::cScreenEffect() = default;

cScreenEffect::~cScreenEffect()
{
    ReleaseTargets();
}

// Runs at every BeginDraw, but each part works only while its result is missing. An effect that
// was not found is therefore looked up again at the next draw.
void cScreenEffect::Init()
{
    if (mSchema.Get() == nullptr) {
        eScopeFactory::cParameterDescription d(kParamCount);
        for (int p = 0; p < kParamCount; ++p) {
            if (IsSampler(p))
                d.AddSampler(kParamNames[p]);
            else
                d.AddVector(kParamNames[p], p == kSampleOffsetWeights ? 16 : 1);
        }
        eScopeFactory::BuildNamedSchema("Screen Effect Schema", d, &mSchema);
        if (const eScopeFactory::cScopeSchema* schema = mSchema.Get())
            for (int p = 0; p < kParamCount; ++p)
                mHandles[p] = IsSampler(p) ? schema->FindSampler(kParamNames[p]) : schema->FindVector(kParamNames[p]);
    }
    if (mEffect == nullptr)
        mEffect = FindEffect("screeneffect");
    if (mTechnique == nullptr && mEffect != nullptr)
        mTechnique = FindTechnique(mEffect, "ScreenEffect");
}

const ::cScopeSchema* cScreenEffect::Schema() const
{
    return mSchema.Get();
}

void cScreenEffect::CreateTargets()
{
    IDirect3DDevice9* device = gD3DDevice;
    if (device == nullptr)
        return;
    // Releasing first keeps a repeated call from leaking the earlier targets.
    ReleaseTargets();
    // Each level halves the one before: a 1280 x 720 display gives 640 x 360, then 320 x 180.
    uint32_t w = eGetDisplayWidth() / 2, h = eGetDisplayHeight() / 2;
    for (int i = 0; i < kLevels; ++i) {
        // Halving a size of 1 gives 0, which Direct3D does not accept as a texture size.
        if (w == 0)
            w = 1;
        if (h == 0)
            h = 1;
        // On failure the texture and surface stay null, and the remaining levels are still tried.
        if (SUCCEEDED(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &mA[i])))
            mA[i]->GetSurfaceLevel(0, &mSA[i]);
        if (SUCCEEDED(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &mB[i])))
            mB[i]->GetSurfaceLevel(0, &mSB[i]);
        w /= 2;
        h /= 2;
    }
}

// Default-pool resources must be gone before a device reset, so this has to run ahead of one.
// Calling it with nothing created is allowed.
void cScreenEffect::ReleaseTargets()
{
    for (int i = 0; i < kLevels; ++i) {
        ScreenRelease(mB[i]);
        ScreenRelease(mSA[i]);
        ScreenRelease(mA[i]);
        ScreenRelease(mSB[i]);
    }
}

// Returns null when no scope can be made or the frame memory is used up; callers then leave
// without drawing. The 16-byte block is only a probe and is not used.
cParameterScope* cScreenEffect::BeginDraw()
{
    Init();
    cParameterScope* scope = eScopeFactory::CreateTransientScope(Schema(), eScopeFactory::eScopeSamplers::DeviceTextures);
    if (scope == nullptr || eFrameMalloc(16) == nullptr)
        return nullptr;
    return scope;
}

// Returns false for a missing pass, so that the caller skips its quad instead of drawing it with
// whatever state was set before. The scope and name are recorded even then.
bool cScreenEffect::ApplyNamedPass(const char* pass, cParameterScope* scope)
{
    mLastScope = scope;
    mLastPass = pass;
    const cEffectPass* found = eFindPassByName(mTechnique, pass);
    if (found == nullptr) {
        ++mPassesMissing;
        return false;
    }
    eApplyPassWithScope(found, mEffect, scope, true);
    return true;
}

void cScreenEffect::DrawQuadVertices(const eScreenVertex* vertices)
{
    ++mQuadsDrawn;
    // Two triangles fanned from the first vertex, so the four corners must go round the edge of
    // the quad in order.
    eDrawUserPrimitives(kQuadLabel, D3DPT_TRIANGLEFAN, 2, vertices, sizeof(eScreenVertex), 4);
}

// The callers build their tables on the stack; this copy outlives their return. Null when the
// frame memory is used up.
const bVector4* cScreenEffect::TapsToRing(const eTapTable taps)
{
    void* block = eFrameMalloc(sizeof(eTapTable));
    if (block != nullptr)
        std::memcpy(block, taps, sizeof(eTapTable));
    return static_cast<const bVector4*>(block);
}

const bVector4* cScreenEffect::VectorToRing(const bVector4& v)
{
    bVector4* block = static_cast<bVector4*>(eFrameMalloc(sizeof(bVector4)));
    if (block != nullptr)
        *block = v;
    return block;
}

void cScreenEffect::DrawScreenQuad()
{
    // Uses the size of the current render target when there is a valid one, else the display's.
    float width = 0.0f, height = 0.0f;
    if (gCurrentRenderTarget != nullptr && gCurrentRenderTarget->width > 0 && gCurrentRenderTarget->height > 0) {
        width = float(gCurrentRenderTarget->width);
        height = float(gCurrentRenderTarget->height);
    } else {
        width = float(eGetDisplayWidth());
        height = float(eGetDisplayHeight());
    }
    // At width 1280 the shift is 0.000195. A size of zero gives no shift rather than a division by
    // zero.
    const float du = width > 0.0f ? 0.25f / width : 0.0f;
    const float dv = height > 0.0f ? 0.25f / height : 0.0f;
    eScreenVertex* v = static_cast<eScreenVertex*>(eFrameMalloc(sizeof(eScreenVertex) * 4));
    if (v == nullptr)
        return;
    // A quarter-texel shift.
    v[0] = eScreenVertex{-1, -1, 1, 1, -du, 1 - dv};
    // Positions are already in clip space. Texture v grows downwards, so the bottom edge at y = -1
    // takes the v near 1.
    v[1] = eScreenVertex{1, -1, 1, 1, 1 - du, 1 - dv};
    v[2] = eScreenVertex{1, 1, 1, 1, 1 - du, -dv};
    v[3] = eScreenVertex{-1, 1, 1, 1, -du, -dv};
    DrawQuadVertices(v);
}

void cScreenEffect::DrawScreenQuad(bool fixedHeight, float x, float y, float w, float h, float s0, float t1, float s1,
                                   float t0)
{
    // Overrides the caller's y and h with the middle 1.5 of the 2 clip units, three quarters of
    // the height: a 16:9 picture on a 4:3 screen.
    if (fixedHeight) {
        y = -0.75f;
        h = 1.5f;
    }
    eScreenVertex* v = static_cast<eScreenVertex*>(eFrameMalloc(sizeof(eScreenVertex) * 4));
    if (v == nullptr)
        return;
    // t1 goes with the edge at y and t0 with the edge at y + h.
    v[0] = eScreenVertex{x, y, 1, 1, s0, t1};
    v[1] = eScreenVertex{x + w, y, 1, 1, s1, t1};
    v[2] = eScreenVertex{x + w, y + h, 1, 1, s1, t0};
    v[3] = eScreenVertex{x, y + h, 1, 1, s0, t0};
    DrawQuadVertices(v);
}

namespace {

// Depth is unbound because Direct3D 9 wants a depth surface at least as large as the target. The
// earlier target and depth surface are not put back, so a caller that still needs them must bind
// them again.
void SetTargetAndClear(IDirect3DSurface9* target)
{
    IDirect3DDevice9* device = gD3DDevice;
    if (device == nullptr)
        return;
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
}

// The size sets the tap spacing of the blurs; a null texture or a failed query falls back to the
// display's size.
void SourceSize(IDirect3DTexture9* texture, float* width, float* height)
{
    D3DSURFACE_DESC desc{};
    if (texture != nullptr && SUCCEEDED(texture->GetLevelDesc(0, &desc))) {
        *width = float(desc.Width);
        *height = float(desc.Height);
    } else {
        *width = float(eGetDisplayWidth());
        *height = float(eGetDisplayHeight());
    }
}

} // namespace

// Binds no target of its own: the quad goes to whatever is bound at the call.
void cScreenEffect::PrepSmokeBuffers(IDirect3DTexture9* colour, IDirect3DTexture9* depth)
{
    cParameterScope* scope = BeginDraw();
    if (scope == nullptr)
        return;
    Bind(scope, mHandles[kDiffuse], colour);
    Bind(scope, mHandles[kDepthBuffer], depth);
    if (ApplyNamedPass(UseR32FSmoke() ? "PrepSmokeBuffersR32F" : "PrepSmokeBuffersRGBADepth", scope))
        DrawScreenQuad();
}

void cScreenEffect::Blur(IDirect3DTexture9* source, IDirect3DTexture9* target, uint32_t level, const char* pass,
                         float sigma)
{
    IDirect3DSurface9* surface = nullptr;
    if (target == nullptr || FAILED(target->GetSurfaceLevel(level, &surface)) || surface == nullptr)
        return;
    // The scope comes before the target change, so a failure here leaves the device's bindings as
    // they were.
    cParameterScope* scope = BeginDraw();
    if (scope != nullptr) {
        SetTargetAndClear(surface);
        float w, h;
        SourceSize(source, &w, &h);
        eTapTable taps;
        // Taps are spaced by the source's texels, not the target's, since the source is what gets
        // sampled.
        eDiamondGaussian(taps, w, h, sigma);
        eScopeFactory::BindSlot(scope, mHandles[kSampleOffsetWeights], TapsToRing(taps));
        Bind(scope, mHandles[kTexture1], source);
        if (ApplyNamedPass(pass, scope))
            DrawScreenQuad();
    }
    // GetSurfaceLevel added a reference, which is given back whether or not the quad was drawn.
    surface->Release();
}

// Blurs along one axis per call; a blur in both directions takes two calls with a target between
// them.
void cScreenEffect::TwoPassBlur(IDirect3DTexture9* source, bool horizontal, IDirect3DSurface9* target, float sigma,
                                int /*unused*/, const bVector4* blurParams)
{
    cParameterScope* scope = BeginDraw();
    if (scope == nullptr)
        return;
    SetTargetAndClear(target);
    float w, h;
    SourceSize(source, &w, &h);
    eTapTable taps;
    // The size must be that of the blurred axis, as the offsets are fractions of it.
    eLineGaussian(taps, horizontal ? w : h, sigma, horizontal);
    eScopeFactory::BindSlot(scope, mHandles[kSampleOffsetWeights], TapsToRing(taps));
    // Without parameters a zero vector, never what an earlier draw left.
    eScopeFactory::BindSlot(scope, mHandles[kBlurParams],
                            VectorToRing(blurParams != nullptr ? *blurParams : bVector4{0, 0, 0, 0}));
    Bind(scope, mHandles[kTexture1], source);
    if (ApplyNamedPass("TwoPassBlur", scope))
        DrawScreenQuad();
}

void cScreenEffect::DownScale(IDirect3DTexture9* source, const bVector4* blurParams, IDirect3DTexture9* second,
                              IDirect3DSurface9* target, const char* pass)
{
    cParameterScope* scope = BeginDraw();
    if (scope == nullptr)
        return;
    // The screen's size, whatever the source's.
    eTapTable taps;
    eBoxOffsets(taps, float(eGetDisplayWidth()), float(eGetDisplayHeight()));
    eScopeFactory::BindSlot(scope, mHandles[kSampleOffsetWeights], TapsToRing(taps));
    // The target is cleared before the source is read, so it must not be a surface of the source.
    SetTargetAndClear(target);
    if (blurParams != nullptr)
        eScopeFactory::BindSlot(scope, mHandles[kBlurParams], VectorToRing(*blurParams));
    Bind(scope, mHandles[kTexture1], source);
    if (second != nullptr)
        Bind(scope, mHandles[kTexture2], second);
    if (ApplyNamedPass(pass, scope))
        DrawScreenQuad();
}

void cScreenEffect::ConvertYUVToRGB(IDirect3DSurface9* target, IDirect3DTexture9* y, IDirect3DTexture9* u,
                                    IDirect3DTexture9* v)
{
    cParameterScope* scope = BeginDraw();
    if (scope == nullptr)
        return;
    if (IDirect3DDevice9* device = gD3DDevice) {
        // The target bound at the call goes black first: a 4:3 picture leaves bands.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetRenderTarget(0, target);
    }
    Bind(scope, mHandles[kTexture1], y);
    Bind(scope, mHandles[kTexture2], u);
    Bind(scope, mHandles[kTexture3], v);
    if (!ApplyNamedPass("ConvertYUVToRGB", scope))
        return;
    // On a narrow screen the picture spans y from -0.75 to 0.75, which leaves an eighth of the
    // height black above and below it.
    if (eIsWidescreen())
        DrawScreenQuad();
    else
        DrawScreenQuad(false, -1.0f, -0.75f, 2.0f, 1.5f, 0.0f, 1.0f, 1.0f, 0.0f);
}

void cScreenEffect::FacePixelate(FaceLocator locator, const void* owner, IDirect3DTexture9* source)
{
    float rect[4] = {0, 0, 0, 0};
    // The locator fills x, y, width and height in clip units; when it reports false nothing is
    // drawn.
    if (locator == nullptr || !locator(owner, rect))
        return;
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // Written as negated comparisons so that a NaN size is rejected along with zero and negative
    // ones.
    if (!(w > 0.0f) || !(h > 0.0f))
        return;
    cParameterScope* scope = BeginDraw();
    if (scope == nullptr)
        return;
    eScopeFactory::BindSlot(scope, mHandles[kPixelizationScale], VectorToRing(bVector4{x, y, w, h}));
    eTapTable taps;
    // The taps sit on a fixed grid of 1/150 of the texture, whatever the source's resolution.
    eDiamondGaussian(taps, 150.0f, 150.0f, 1.5f);
    eScopeFactory::BindSlot(scope, mHandles[kSampleOffsetWeights], TapsToRing(taps));
    Bind(scope, mHandles[kTexture1], source);
    if (!ApplyNamedPass("FacePixelate", scope))
        return;
    const float s0 = (x + 1.0f) / 2.0f, t0 = (1.0f - y) / 2.0f;
    const float s1 = s0 + w / 2.0f, t1 = t0 - h / 2.0f;
    DrawScreenQuad(false, x, y, w, h, s0, t1, s1, t0);
}

// Neither binds nor clears a target; RenderBlurChain sets up the view's surface before calling it.
void cScreenEffect::CompositeBlur(IDirect3DTexture9* source, IDirect3DTexture9* motionBlur, const bVector4* blurParams,
                                  bool alternate)
{
    cParameterScope* scope = BeginDraw();
    if (scope == nullptr)
        return;
    if (blurParams != nullptr)
        eScopeFactory::BindSlot(scope, mHandles[kBlurParams], VectorToRing(*blurParams));
    Bind(scope, mHandles[kDiffuse], source);
    Bind(scope, mHandles[kMotionBlur], motionBlur);
    if (ApplyNamedPass(alternate ? "composite_blur_r" : "composite_blur", scope))
        DrawScreenQuad();
}

void cScreenEffect::CompositeSmoke(IDirect3DTexture9* colour, IDirect3DTexture9* depth, IDirect3DTexture9* third)
{
    cParameterScope* scope = BeginDraw();
    if (scope == nullptr)
        return;
    // Makes sure eGetFog does not return null below, even if the hook has not run.
    eCreateFog();
    bVector4* fog = static_cast<bVector4*>(eFrameMalloc(sizeof(bVector4) * 7));
    if (fog == nullptr)
        return;
    // The eye matrix is that of the first player's view, so the sun vector ends up in that view's
    // space.
    const bMatrix4 eye = RenderViews::SnapshotOf(kViewPlayer1).eye;
    eGetFog()->ComputeShaderVectors(fog, &eye);
    // Must follow the order of out[0] to out[6] in ComputeShaderVectors; swapping two entries
    // would feed a vector to the wrong parameter.
    static const Param kFogOrder[7] = {kFogValue, kFogColour, kFogColourFar, kSunHazeColour,
                                       kFrustumVector, kLocalLightVec, kSunHazeFogParams};
    for (int i = 0; i < 7; ++i)
        eScopeFactory::BindSlot(scope, mHandles[kFogOrder[i]], &fog[i]);
    Bind(scope, mHandles[kDiffuse], colour);
    Bind(scope, mHandles[kDepthBuffer], depth);
    Bind(scope, mHandles[kTexture1], third);
    if (ApplyNamedPass(UseR32FSmoke() ? "CompositeSmokeR32FDepth" : "CompositeSmokeRGBADepth", scope))
        DrawScreenQuad();
}

// Scales the source down into mB[0], then blurs that into mA[0], both half the display's size. The
// returned texture still belongs to this object, with no reference added, and the next bloom or
// motion blur overwrites it. Null means the source or a target is missing.
IDirect3DTexture9* cScreenEffect::RenderBloom(IDirect3DTexture9* source, float threshold, float scale, float sigma)
{
    if (source == nullptr || mA[0] == nullptr || mB[0] == nullptr || mSB[0] == nullptr)
        return nullptr;
    const bVector4 params{threshold, scale, 0.0f, 0.0f};
    DownScale(source, &params, nullptr, mSB[0], "DownScaleForBloom");
    Blur(mB[0], mA[0], 0, "GaussBlur5x5", sigma);
    return mA[0];
}

// Kinds other than 2 and 4, 8 among them, use the motion blur pass.
const char* cScreenEffect::DownScalePassForKind(int32_t kind)
{
    if (kind == 2)
        return "DownScale2x2ForCarBlur";
    if (kind == 4)
        return "DownScale2x2ForRotationBlur";
    return "DownScale2x2ForMotionBlur";
}

namespace {

void DrawMotionBlurQuad(const float corners[4], uint32_t viewTargetHeight, float k)
{
    // Four vertices of eight floats make 128 bytes: position, plain texture coordinates, then the
    // corner values scaled by k.
    float* v = static_cast<float*>(eFrameMalloc(128));
    if (v == nullptr)
        return;
    const float screenHeight = float(eGetDisplayHeight());
    // The height covered in clip units, measured down from the top edge. A target 360 high on a
    // 720 display gives 1, so the quad spans y from 0 to 1; equal heights give 2 and the full
    // screen.
    const float g = screenHeight > 0.0f ? 2.0f * float(viewTargetHeight) / screenHeight : 2.0f;
    const float y0 = 1.0f - g;
    const float c0 = corners[0] * k, c1 = corners[1] * k, c2 = corners[2] * k, c3 = corners[3] * k;
    // Strip order: bottom left, bottom right, top left, top right. corners[2] and corners[0] go to
    // the left and right sides, corners[1] and corners[3] to the bottom and top.
    const float data[32] = {-1, y0, 1, 1, 0, 1, c2, c1, 1, y0, 1, 1, 1, 1, c0, c1,
                            -1, 1,  1, 1, 0, 0, c2, c3, 1, 1,  1, 1, 1, 0, c0, c3};
    std::memcpy(v, data, sizeof data);
    eDrawUserPrimitives("MotionBlur::DrawMotionBlurQuad(...)", D3DPT_TRIANGLESTRIP, 2, v, 32, 4);
}

} // namespace

void cScreenEffect::RenderBlurChain(const BlurChainInput& in)
{
    IDirect3DDevice9* device = gD3DDevice;
    if (device == nullptr)
        return;
    if (in.sceneColour != nullptr && in.blurSourceSurface != nullptr)
        device->StretchRect(in.sceneColour, nullptr, in.blurSourceSurface, nullptr, D3DTEXF_NONE);
    device->SetDepthStencilSurface(nullptr);
    const bVector4 params{in.p0, in.p1, 0.0f, 0.0f};
    // The scaled-down image lands in mB[0], where both the material passes and the composite pick
    // it up.
    DownScale(in.blurSource, &params, nullptr, mSB[0], DownScalePassForKind(in.cameraKind));
    const eMotionBlurObject* mb = in.material;
    const cEffectPass* pass = in.materialPass;
    // Without an explicit pass the technique's first one is used.
    if (pass == nullptr && mb != nullptr && mb->technique != nullptr && !mb->technique->passes.empty())
        pass = mb->technique->passes[0];
    if (mb != nullptr && pass != nullptr) {
        // The first pass reads mB[0] into mA[0] with factor 0.5, the second reads mA[0] back into
        // mB[0] with 1.4. The result thus ends in mB[0], the same place DownScale left it when
        // there is no material, so CompositeBlur reads mB[0] either way.
        device->SetRenderTarget(0, mSA[0]);
        eScopeFactory::BindSlot(mb->scopes[0], mb->sampler[0], static_cast<IDirect3DBaseTexture9*>(mB[0]));
        eApplyPassWithScope(pass, mb->effect, mb->scopes[0], true);
        DrawMotionBlurQuad(in.corners, in.viewTargetHeight, 0.5f);
        device->SetRenderTarget(0, mSB[0]);
        eScopeFactory::BindSlot(mb->scopes[1], mb->sampler[1], static_cast<IDirect3DBaseTexture9*>(mA[0]));
        eApplyPassWithScope(pass, mb->effect, mb->scopes[1], true);
        DrawMotionBlurQuad(in.corners, in.viewTargetHeight, 1.4f);
    }
    if (in.viewColour != nullptr) {
        device->SetRenderTarget(0, in.viewColour);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    }
    const bool kind8 = in.cameraKind == 8;
    // Opacity goes in x; y is 0.333 for kind 8, which also selects the alternate composite pass,
    // and 1 otherwise.
    const bVector4 composite{in.opacity, kind8 ? 0.333f : 1.0f, 0.0f, 0.0f};
    CompositeBlur(in.blurSource, mB[0], &composite, kind8);
    // Puts back a depth surface for the view, which was unbound for the passes above.
    device->SetDepthStencilSurface(in.viewDepth);
}

float gEnvironmentMapBlend = 0.0f;

void cScreenEffect::BlurEnvironmentMap(int selector, int index)
{
    struct MapConstants {
        bool enabled;
        bool blurLevel0;
        int levels;
        float sigma;
    };
    // Maps 0 and 1 have three levels to blur. Map 2 is enabled with no levels, so it passes the
    // checks and does nothing.
    static const MapConstants kParaboloid[3] = {{true, false, 3, 5.0f}, {true, false, 3, 5.0f}, {true, false, 0, 5.0f}};
    static const MapConstants kPlane = {true, true, 0, 1.0f};
    IDirect3DTexture9* map = nullptr;
    MapConstants c{};
    if (selector == 1) {
        // Set before the index is checked, so even a rejected index changes the blend.
        gEnvironmentMapBlend = 1.0f;
        if (index < 0 || index > 2)
            return;
        c = kParaboloid[index];
        const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
        if (env.engine != nullptr && env.engine->GetParaboloidEnvMap() != nullptr)
            map = env.engine->GetParaboloidEnvMap()->textures[index];
    } else if (selector == 0) {
        if (index != 0)
            return;
        c = kPlane;
        const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
        if (env.engine != nullptr && env.engine->GetPlaneEnvMap() != nullptr)
            map = env.engine->GetPlaneEnvMap()->texture;
    } else {
        return;
    }
    if (!c.enabled || map == nullptr)
        return;
    auto blurInto = [&](uint32_t level, const bVector4* params) {
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(map->GetSurfaceLevel(level, &surface)) || surface == nullptr)
            return;  // a level that cannot be had skips its step
        TwoPassBlur(map, false, surface, c.sigma, int(level), params);
        // Gives back the reference GetSurfaceLevel added.
        surface->Release();
    };
    if (c.blurLevel0)
        blurInto(0, nullptr);
    for (int i = 0; i < c.levels; ++i) {
        // Step i writes level i + 1 and passes i as the first parameter: steps 0, 1 and 2 write
        // levels 1, 2 and 3.
        const bVector4 params{float(i), 0.0f, 0.0f, 0.0f};
        blurInto(uint32_t(i + 1), &params);
    }
}

cScreenEffect& eGetScreenEffect()
{
    // Created at the first call and destroyed at exit, where the destructor releases targets the
    // hook has not already released.
    static cScreenEffect effect;
    return effect;
}

// The lambdas look the object up when they run, so installing the hooks creates neither the effect
// nor the fog.
void eInstallScreenEffects()
{
    eSetRenderHook(eRenderHook::CreateScreenEffectTargets, [] { eGetScreenEffect().CreateTargets(); });
    eSetRenderHook(eRenderHook::ReleaseScreenEffectTargets, [] { eGetScreenEffect().ReleaseTargets(); });
    eSetRenderHook(eRenderHook::CreateFog, [] { eCreateFog(); });
}
