#pragma once
// The visual treatment: the final full-screen colour grade of the frame. IVisualTreatment is the
// platform-independent treatment (its numbered screen effects, the pause-menu fade, the
// enhancement, the fade colour, the motion-blur values a view reads, the look layers and the cube
// blend list it builds); cVisualTreatmentPC is the PC treatment over it, which owns the treatment's
// parameter schema ("Visual Treatment Schema") and draws the full and the simple path. The render
// globals hold two treatments; the frame's treatment pass draws with the first.
//
// The platform-independent treatment here is the renderer's own stand-in for the vehicle-render
// side's treatment: it keeps the values the PC code reads and builds the cube blend list from its
// look layers; the fades, flashes and gradients of that side are not modelled.
#include "game/core/math/bVector.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "host/d3d9/D3D9.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Attrib {
class Collection;
}
class cEffect;
class eView;
class ColourCubeFilterPC;
struct ColourCubeBlendEntry;

// A look collection's attributes the cube blend list reads: the cube weight (float) and the cube
// slot (int).
constexpr uint32_t kLookCubeWeightKey = 0x3366e254u;
constexpr uint32_t kLookCubeSlotKey = 0xd10f4742u;

class IVisualTreatment {
public:
    static constexpr int kEffectCount = 8;
    static constexpr int kLookLayerCount = 12;

    struct EffectEntry {
        const void* effect = nullptr;
        float amount = 0.0f;
    };
    struct LookLayer {
        const Attrib::Collection* look = nullptr;
        float intensity = 0.0f;
    };

    // Builds the "Visual Treatment Schema" and keeps its handles.
    IVisualTreatment();
    virtual ~IVisualTreatment();
    IVisualTreatment(const IVisualTreatment&) = delete;
    IVisualTreatment& operator=(const IVisualTreatment&) = delete;

    // The blend list of the look layers, the base look and the second look (sorted by weight,
    // largest first), as the cube filter takes it.
    std::vector<ColourCubeBlendEntry> BuildCubeBlendList() const;
    // Builds the list and hands it to the filter's blend.
    void UpdateColourCubes(ColourCubeFilterPC& filter) const;

    // The full draw: records what it was given (the full path's shaders are the vehicle-render
    // side's); the count and the last textures are kept for the run's report and tests.
    struct FullDrawArguments {
        const eView* view = nullptr;
        host::d3d9::IDirect3DTexture9* source = nullptr;
        host::d3d9::IDirect3DSurface9* target = nullptr;
        host::d3d9::IDirect3DBaseTexture9* depthOfField = nullptr;
        host::d3d9::IDirect3DBaseTexture9* pauseCube = nullptr;
        host::d3d9::IDirect3DBaseTexture9* currentCube = nullptr;
        // The blurred bright parts of the frame (null: the frame has no bloom).
        host::d3d9::IDirect3DTexture9* bloom = nullptr;
    };
    virtual void DrawFull(const FullDrawArguments& arguments);
    uint32_t FullDraws() const { return mFullDraws; }
    const FullDrawArguments& LastFullDraw() const { return mLastFullDraw; }

    EffectEntry effects[kEffectCount];
    float pauseMenuFade = 0.0f;
    float enhancement = 0.0f;
    bVector4 fadeColour{0.0f, 0.0f, 0.0f, 0.0f};
    // What the motion blur of a view reads.
    float minimumMotionBlur = 0.0f;
    float motionBlurStrength = 0.0f;
    // The bloom: the frame's picture is taken down to half size keeping what lies above the
    // threshold (times the scale), blurred by a Gaussian of the given sigma (in half-size texels),
    // and added back over the picture at the intensity. A scale or an intensity of 0: no bloom.
    float bloomThreshold = 0.65f;
    float bloomScale = 1.0f;
    float bloomSigma = 2.0f;
    float bloomIntensity = 0.6f;
    bool HasBloom() const { return bloomScale > 0.0f && bloomIntensity > 0.0f; }
    // The look layers and the base and second looks of the cube blend.
    LookLayer layers[kLookLayerCount];
    const Attrib::Collection* baseLook = nullptr;
    const Attrib::Collection* secondLook = nullptr;
    float lookBlendFactor = 0.0f;

    // The schema and its handles, in the order the schema lists them.
    eScopeFactory::cSchemaHandle schema;
    const eScopeFactory::cScopeSchema* schemaObject = nullptr;
    const cEffect* effect = nullptr;
    ScopeHandle hVignetteColour, hFadeColour, hParams, hParams2, hParams3, hDepthOfFieldParams, hDrawDepthOfField,
        hDiffuseSampler, hMiscMap2Sampler, hMiscMap6Sampler, hBloomSampler, hDepthSampler, hPauseCubeSampler,
        hBlendedCubeSampler, hGradientParams, hGradientColour, hGradientColourE, hScreenRez;

private:
    uint32_t mFullDraws = 0;
    FullDrawArguments mLastFullDraw;
};

class cVisualTreatmentPC final : public IVisualTreatment {
public:
    cVisualTreatmentPC() = default;
    // Destroys and frees the schema before the base goes.
    ~cVisualTreatmentPC() override;

    // The full path (video option 9 set): back buffer as target, then the base's full draw with
    // the depth-of-field texture, the pause cube and the current cube of the filter; the picture
    // is drawn with the technique "VisualTreatment", the bloom texture (when given) added over it.
    void Draw(const eView* view, host::d3d9::IDirect3DTexture9* source, host::d3d9::IDirect3DSurface9* target,
              host::d3d9::IDirect3DTexture9* extra, host::d3d9::IDirect3DTexture9* bloom = nullptr);
    // The simple path: one technique of the treatment's effect over a screen quad.
    void DrawSimple(const eView* view, host::d3d9::IDirect3DTexture9* source, host::d3d9::IDirect3DSurface9* target,
                    host::d3d9::IDirect3DTexture9* extra);

    // The technique the simple path uses for the current values.
    const char* SimpleTechniqueName() const;
    uint32_t SimpleDraws() const { return mSimpleDraws; }
    const char* LastSimpleTechnique() const { return mLastSimpleTechnique; }
    // Full-path draws that reached the device, and those of them that added a bloom texture.
    uint32_t FullQuadsDrawn() const { return mFullQuads; }
    uint32_t BloomedDraws() const { return mBloomedDraws; }

private:
    uint32_t mFullQuads = 0;
    uint32_t mBloomedDraws = 0;
    uint32_t mSimpleDraws = 0;
    const char* mLastSimpleTechnique = "";
};

// The render globals' treatment n, 1-based (1 or 2).
cVisualTreatmentPC* GetVisualTreatment(int n);
// The frame's treatment pass (render thread): the first treatment draws the full path when video
// option 9 is set, else the simple path, for view 1.
// The bloom texture, when given, is what the full path adds over the picture.
void eRunVisualTreatmentPass(host::d3d9::IDirect3DTexture9* scene, host::d3d9::IDirect3DSurface9* target,
                             host::d3d9::IDirect3DTexture9* extra, bool fullPath,
                             host::d3d9::IDirect3DTexture9* bloom = nullptr);
