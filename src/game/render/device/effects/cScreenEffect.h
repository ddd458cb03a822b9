#pragma once
// The full-screen pass object of the render globals: one effect ("screeneffect") with one
// technique ("ScreenEffect") whose passes do the image-space work of the renderer (blurs,
// downscales, smoke preparation and compositing, the movie's YUV conversion, face pixelation, the
// motion blur composite). Every operation runs on the render thread: it fills a transient
// parameter scope from the frame ring, binds a pass found by exact name and draws one quad.
//
// Also the fog object (eFog) whose shader vectors the smoke composite binds, and the two pass
// chains built from the operations: the motion blur chain and the environment-map blur.
#include "game/core/math/bMatrix.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <cstdint>

class cEffect;
struct cEffectTechnique;
struct cEffectPass;
struct eMotionBlurObject;
namespace host::d3d9 {
class IDirect3DTexture9;
class IDirect3DSurface9;
} // namespace host::d3d9

// ---- the fog object ----
class eFog {
public:
    eFog();
    bVector4 frustum{0.0f, 0.0f, 0.0f, 0.0f};
    float one = 1.0f;
    float farDistance = 10000.0f;
    float nearDistance = 0.5f;
    float factor1 = 0.0f;
    float factor2 = 1.0f;

    // The seven shader vectors of the smoke composite, in the order "cvFogValue", "cvFogColour",
    // "cvFogColourFar", "cvSunHazeColour", "cvFrustumVector", "cvLocalLightVec",
    // "cvSunHazeFogParams". `eyeMatrix` is the player-1 view's eye matrix (identity when null).
    void ComputeShaderVectors(bVector4 out[7], const bMatrix4* eyeMatrix);
    // Per view and frame: the frustum vector from the view's two 16-bit field-of-view angles
    // (width, then height) and view 1's far value f, (tan(a / 2) f, tan(b / 2) f, f) normalised
    // with its w kept; the far and near distances are the view's camera values.
    void UpdateForView(uint16_t fovWidth, uint16_t fovHeight, float view1Far, float viewFar, float viewNear);
};
// The render globals' fog object (made by the display set-up; null before).
eFog* eGetFog();
void eCreateFog();

// The fog and haze values of the sun state the fog vectors read.
struct eSunFogState {
    float fogStart = 0.0f;
    float fogScale = 1.0f;
    bVector4 fogColour{0.0f, 0.0f, 0.0f, 1.0f};
    bVector4 farFogColour{0.0f, 0.0f, 0.0f, 1.0f};
    bVector4 hazeColour{0.0f, 0.0f, 0.0f, 0.0f};
    float hazeWeight = 0.0f;
    bVector4 sunVector{0.0f, 0.0f, 1.0f, 0.0f};
    float hazeA = 0.0f, hazeB = 0.0f, hazeC = 0.0f, hazeD = 0.0f;
};
// The sun state's fog values (stand-in until the world render keeps them; tests set their own).
const eSunFogState& eGetSunFogState();
void eSetSunFogState(const eSunFogState& state);

// One vertex of the screen quads: clip-space position and texture coordinates (24 bytes).
struct eScreenVertex {
    float x, y, z, w, u, v;
};
static_assert(sizeof(eScreenVertex) == 24, "screen vertex is 24 bytes");

// A tap of "cavSampleOffsetWeights": {x offset, y offset, 0, weight}.
using eTapTable = bVector4[16];
// 13 taps (i, j in -2..2, |i| + |j| <= 2, i outer), weights normalised to sum 1; the rest zero.
void eDiamondGaussian(eTapTable out, float width, float height, float sigma);
// 16 taps t = -7..8 along x (horizontal) or y, offsets t / size, weights normalised to sum 1.
void eLineGaussian(eTapTable out, float size, float sigma, bool horizontal);
// The corners of a 2 x 2 texel block in two entries of two taps each (the rest zero).
void eBoxOffsets(eTapTable out, float width, float height);

class cScreenEffect {
public:
    static constexpr int kLevels = 3;
    // The schema's parameters in their order.
    enum Param : int {
        kTexture1, kTexture2, kTexture3, kDiffuse, kMotionBlur, kSampleOffsetWeights, kBlurParams,
        kPixelizationScale, kDepthBuffer, kFogValue, kFogColour, kFogColourFar, kSunHazeColour,
        kFrustumVector, kLocalLightVec, kSunHazeFogParams, kParamCount
    };

    cScreenEffect();
    ~cScreenEffect();
    cScreenEffect(const cScreenEffect&) = delete;
    cScreenEffect& operator=(const cScreenEffect&) = delete;

    // The schema ("Screen Effect Schema") and its handles; the effect and technique by name (again
    // at a later call while either is missing).
    void Init();
    // Device creation and after each reset: A[i], SA[i], B[i], SB[i] per level; level 0 half the
    // screen. Released before a reset in the order B, SA, A, SB per level.
    void CreateTargets();
    void ReleaseTargets();

    // ---- drawing (render thread) ----
    void DrawScreenQuad();
    void DrawScreenQuad(bool fixedHeight, float x, float y, float w, float h, float s0, float t1, float s1, float t0);
    void PrepSmokeBuffers(host::d3d9::IDirect3DTexture9* colour, host::d3d9::IDirect3DTexture9* depth);
    void Blur(host::d3d9::IDirect3DTexture9* source, host::d3d9::IDirect3DTexture9* target, uint32_t level,
              const char* pass, float sigma);
    void TwoPassBlur(host::d3d9::IDirect3DTexture9* source, bool horizontal, host::d3d9::IDirect3DSurface9* target,
                     float sigma, int unused, const bVector4* blurParams);
    void DownScale(host::d3d9::IDirect3DTexture9* source, const bVector4* blurParams,
                   host::d3d9::IDirect3DTexture9* second, host::d3d9::IDirect3DSurface9* target, const char* pass);
    void ConvertYUVToRGB(host::d3d9::IDirect3DSurface9* target, host::d3d9::IDirect3DTexture9* y,
                         host::d3d9::IDirect3DTexture9* u, host::d3d9::IDirect3DTexture9* v);
    // The face rectangle (x, y, w, h) in clip space of the face owner.
    using FaceLocator = bool (*)(const void* owner, float rect[4]);
    void FacePixelate(FaceLocator locator, const void* owner, host::d3d9::IDirect3DTexture9* source);
    void CompositeBlur(host::d3d9::IDirect3DTexture9* source, host::d3d9::IDirect3DTexture9* motionBlur,
                       const bVector4* blurParams, bool alternate);
    void CompositeSmoke(host::d3d9::IDirect3DTexture9* colour, host::d3d9::IDirect3DTexture9* depth,
                        host::d3d9::IDirect3DTexture9* third);

    // The motion blur chain: what it reads of the blur object and the view.
    struct BlurChainInput {
        int32_t cameraKind = 0;
        float p0 = 0.0f, p1 = 0.0f;
        float opacity = 1.0f;
        float corners[4] = {};  // C0..C3
        const eMotionBlurObject* material = nullptr;
        const cEffectPass* materialPass = nullptr;
        host::d3d9::IDirect3DSurface9* sceneColour = nullptr;
        host::d3d9::IDirect3DSurface9* blurSourceSurface = nullptr;
        host::d3d9::IDirect3DTexture9* blurSource = nullptr;
        host::d3d9::IDirect3DSurface9* viewColour = nullptr;
        host::d3d9::IDirect3DSurface9* viewDepth = nullptr;
        uint32_t viewTargetHeight = 0;
    };
    void RenderBlurChain(const BlurChainInput& input);
    // Frame-record executors of the environment-map blur {selector, map index}: 1 paraboloid
    // (index 0..2), 0 the plane map (index 0).
    void BlurEnvironmentMap(int selector, int index);

    // The frame's bloom: "DownScaleForBloom" of the source into B[0] with the blur parameters
    // (threshold, scale, 0, 0), then the blur step ("GaussBlur5x5", the diamond Gaussian of sigma)
    // of B[0] into A[0]. Returns A[0], the bloom texture, or null when the targets do not exist
    // (then nothing is drawn). The depth surface is left unset, as every operation leaves it.
    host::d3d9::IDirect3DTexture9* RenderBloom(host::d3d9::IDirect3DTexture9* source, float threshold, float scale,
                                               float sigma);

    // The pass the motion-blur chain's downscale uses for a camera kind.
    static const char* DownScalePassForKind(int32_t kind);

    host::d3d9::IDirect3DTexture9* TargetA(int i) const { return mA[i]; }
    host::d3d9::IDirect3DTexture9* TargetB(int i) const { return mB[i]; }
    host::d3d9::IDirect3DSurface9* SurfaceA(int i) const { return mSA[i]; }
    host::d3d9::IDirect3DSurface9* SurfaceB(int i) const { return mSB[i]; }
    const ::cScopeSchema* Schema() const;
    const ScopeHandle& Handle(int param) const { return mHandles[param]; }
    const cEffect* Effect() const { return mEffect; }
    // The scope of the last draw (tests read what was bound).
    const cParameterScope* LastScope() const { return mLastScope; }
    const char* LastPass() const { return mLastPass; }
    uint32_t QuadsDrawn() const { return mQuadsDrawn; }
    uint32_t PassesMissing() const { return mPassesMissing; }

private:
    cParameterScope* BeginDraw();
    // Finds the pass, applies it, binds the scope and the declaration; false when the pass is
    // missing (nothing is drawn).
    bool ApplyNamedPass(const char* pass, cParameterScope* scope);
    void DrawQuadVertices(const eScreenVertex* vertices);
    const bVector4* TapsToRing(const eTapTable taps);
    const bVector4* VectorToRing(const bVector4& v);

    eScopeFactory::cSchemaHandle mSchema;
    ScopeHandle mHandles[kParamCount];
    const cEffect* mEffect = nullptr;
    const cEffectTechnique* mTechnique = nullptr;
    host::d3d9::IDirect3DTexture9* mA[kLevels] = {};
    host::d3d9::IDirect3DTexture9* mB[kLevels] = {};
    host::d3d9::IDirect3DSurface9* mSA[kLevels] = {};
    host::d3d9::IDirect3DSurface9* mSB[kLevels] = {};
    const cParameterScope* mLastScope = nullptr;
    const char* mLastPass = "";
    uint32_t mQuadsDrawn = 0;
    uint32_t mPassesMissing = 0;
};

// The environment-map blend value of the render globals (set to 1 by the paraboloid blur).
extern float gEnvironmentMapBlend;

// The render globals' screen effect (made on first use).
cScreenEffect& eGetScreenEffect();
// Fills the display hooks (the targets at creation and reset, the fog object); program start-up.
void eInstallScreenEffects();
