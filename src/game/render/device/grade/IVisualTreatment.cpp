/*
 * Draws the frame's closing colour treatment as one textured screen quad and works out which
 * colour cubes the looks call for. The constructor builds the parameter schema and looks up the
 * handles; a draw then makes a transient scope from that schema, binds textures and values to it
 * through the handles, applies the first pass of a technique and draws the quad. The blend list
 * goes to the cube filter separately, and the full path picks up whatever cube texture the filter
 * currently selects. Parameter vectors and quad vertices come from the frame's memory, so nothing
 * here frees them.
 */
#include "game/render/device/grade/IVisualTreatment.h"

#include "game/core/attrib/Database.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/grade/ColourCubeFilter.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>

using namespace host::d3d9;

namespace {

constexpr const char* kSchemaName = "Visual Treatment Schema";

// A look collection's float or integer attribute (0 when it lacks it).
template <class T>
T LookValue(const Attrib::Collection* look, uint32_t key)
{
    return look != nullptr ? look->ValueOr<T>(key, T{}) : T{};
}

// The treatment's screen quad: clip-space corners with texture coordinates.
struct TreatmentVertex {
    // With w at 1 the x and y are final clip positions from -1 to 1. Clip y points up while v
    // points down, so the corner (-1, 1) samples (0, 0).
    float x, y, z, w, u, v;
};

// Draws the screen quad in this frame's memory; false when the frame has no room for it.
bool DrawScreenQuad(const char* caller)
{
    auto* quad = static_cast<TreatmentVertex*>(eFrameMalloc(sizeof(TreatmentVertex) * 4));
    if (quad == nullptr)
        return false;
    // The order is top left, top right, bottom left, bottom right, so the strip's two triangles
    // share a diagonal and cover the screen.
    quad[0] = {-1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    quad[1] = {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    quad[2] = {-1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    quad[3] = {1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    eDrawUserPrimitives(caller, kPrimTriangleStrip, 2, quad, sizeof(TreatmentVertex), 4);
    return true;
}

} // namespace

IVisualTreatment::IVisualTreatment()
{
    eScopeFactory::cParameterDescription d(20);
    d.AddVector("cvVignetteColour");
    d.AddVector("cvVisualEffectFadeColour");
    d.AddVector("cvVisualTreatmentParams");
    d.AddVector("cvVisualTreatmentParams2");
    d.AddVector("cvVisualTreatmentParams3");
    d.AddVector("cvDepthOfFieldParams");
    d.AddFloat("cfDrawDepthOfField");
    d.AddSampler("VISUALTREATMENT_DIFFUSE_SAMPLER");
    d.AddSampler("MISCMAP2_SAMPLER");
    d.AddSampler("MISCMAP6_SAMPLER");
    d.AddSampler("BLOOM_SAMPLER");
    d.AddSampler("DEPTHBUFFER_SAMPLER");
    d.AddSampler("PAUSEMENUCUBE_SAMPLER");
    d.AddSampler("BLENDEDCUBE_SAMPLER");
    d.AddVector("cvGradientParams");
    d.AddVector("cvGradientColour");
    d.AddVector("cvGradientColourE");
    d.AddVector("cvScreenRez");
    // Gives back the schema object and fills the handle that this treatment holds. The lookups
    // below go by name, so a parameter renamed or added above needs the same change here.
    schemaObject = eScopeFactory::BuildNamedSchema(kSchemaName, d, &schema);
    if (const eScopeFactory::cScopeSchema* s = schemaObject) {
        hVignetteColour = s->FindVector("cvVignetteColour");
        hFadeColour = s->FindVector("cvVisualEffectFadeColour");
        hParams = s->FindVector("cvVisualTreatmentParams");
        hParams2 = s->FindVector("cvVisualTreatmentParams2");
        hParams3 = s->FindVector("cvVisualTreatmentParams3");
        hDepthOfFieldParams = s->FindVector("cvDepthOfFieldParams");
        hDrawDepthOfField = s->FindFloat("cfDrawDepthOfField");
        hDiffuseSampler = s->FindSampler("VISUALTREATMENT_DIFFUSE_SAMPLER");
        hMiscMap2Sampler = s->FindSampler("MISCMAP2_SAMPLER");
        hMiscMap6Sampler = s->FindSampler("MISCMAP6_SAMPLER");
        hBloomSampler = s->FindSampler("BLOOM_SAMPLER");
        hDepthSampler = s->FindSampler("DEPTHBUFFER_SAMPLER");
        hPauseCubeSampler = s->FindSampler("PAUSEMENUCUBE_SAMPLER");
        hBlendedCubeSampler = s->FindSampler("BLENDEDCUBE_SAMPLER");
        hGradientParams = s->FindVector("cvGradientParams");
        hGradientColour = s->FindVector("cvGradientColour");
        hGradientColourE = s->FindVector("cvGradientColourE");
        hScreenRez = s->FindVector("cvScreenRez");
    }
}

IVisualTreatment::~IVisualTreatment() = default;

// Collects the layers that count, then the base look and, when it has a share, the second look.
// The base entry is added unconditionally, so the list is never empty; with twelve layers it can
// reach fourteen entries, more than one blend takes.
std::vector<ColourCubeBlendEntry> IVisualTreatment::BuildCubeBlendList() const
{
    std::vector<ColourCubeBlendEntry> list;
    for (const LookLayer& layer : layers) {
        if (layer.look == nullptr)
            continue;
        // A layer's share is its intensity times the look's own weight, for example 0.5 x 0.8 =
        // 0.4. A look without the weight attribute reads 0 and drops out below, and so does one
        // that names slot 9, the pause cube.
        const float weight = layer.intensity * LookValue<float>(layer.look, kLookCubeWeightKey);
        const int32_t slot = LookValue<int32_t>(layer.look, kLookCubeSlotKey);
        if (weight > 0.0f && slot <= 8 && slot >= 0)
            list.push_back({slot, weight});
    }
    const float x = lookBlendFactor;
    // The two looks split a weight of 1: a factor of 0.25 gives the base 0.75 and the second look
    // 0.25. Layer weights come on top, so the list is not normalised here; with the layer of 0.4
    // it sums to 1.4. A null look reads as slot 0.
    list.push_back({LookValue<int32_t>(baseLook, kLookCubeSlotKey), x == 0.0f ? 1.0f : 1.0f - x});
    if (x > 0.0f)
        list.push_back({LookValue<int32_t>(secondLook, kLookCubeSlotKey), x});
    // Heaviest first, so the blend's limit of five keeps the heaviest entries. Equal weights keep
    // their order here (the order among equals is not significant to the blend).
    std::stable_sort(list.begin(), list.end(),
                     [](const ColourCubeBlendEntry& a, const ColourCubeBlendEntry& b) { return a.weight > b.weight; });
    return list;
}

void IVisualTreatment::UpdateColourCubes(ColourCubeFilterPC& filter) const
{
    filter.Blend(BuildCubeBlendList());
}

// Stores the plain pointers without taking references, so the textures in the last record are only
// usable while their owners keep them.
void IVisualTreatment::DrawFull(const FullDrawArguments& arguments)
{
    ++mFullDraws;
    mLastFullDraw = arguments;
}

cVisualTreatmentPC::~cVisualTreatmentPC()
{
    // The schema stays in the schema store under its name (shared by both treatments); the handle
    // this treatment held goes with it.
    schema = eScopeFactory::cSchemaHandle();
    schemaObject = nullptr;
}

// The pause fade outranks the enhancement: with a fade of 0.2 and an enhancement of 1 the
// pause-menu technique is chosen. DrawSimple tests the same values in the same order to bind what
// the technique goes with, so the two must change together.
const char* cVisualTreatmentPC::SimpleTechniqueName() const
{
    if (pauseMenuFade > 0.0f)
        return "visualtreatment_simple_pausemenu";
    if (enhancement > 0.0f)
        return "visualtreatment_simple_enhanced";
    return "visualtreatment_simple";
}

// The target argument is only recorded; the quad goes to the first render target record.
void cVisualTreatmentPC::Draw(const eView* view, IDirect3DTexture9* source, IDirect3DSurface9* target,
                              IDirect3DTexture9* extra, IDirect3DTexture9* bloom)
{
    // The back buffer's record, without clearing (a record the device has not filled is left alone).
    if (gRenderTargets[0].surface != nullptr)
        SetRenderTarget(&gRenderTargets[0], false, 0);
    ColourCubeFilterPC& filter = eGetColourCubeFilter();
    FullDrawArguments a;
    a.view = view;
    a.source = source;
    a.target = target;
    a.depthOfField = extra;
    a.pauseCube = filter.PauseCubeTexture();
    a.currentCube = filter.CurrentCubeTexture();
    a.bloom = bloom;
    // Recorded before the steps that can give up, so FullDraws may run ahead of FullQuadsDrawn.
    DrawFull(a);

    cParameterScope* scope = eScopeFactory::CreateTransientScope(schemaObject, eScopeFactory::eScopeSamplers::DeviceTextures);
    if (scope == nullptr)
        return;
    eScopeFactory::BindSlot(scope, hDiffuseSampler, static_cast<IDirect3DBaseTexture9*>(source));
    eScopeFactory::BindSlot(scope, hPauseCubeSampler, a.pauseCube);
    eScopeFactory::BindSlot(scope, hBlendedCubeSampler, a.currentCube);
    eScopeFactory::BindSlot(scope, hDepthSampler, static_cast<IDirect3DBaseTexture9*>(extra));
    // Without a bloom texture the bloom adds nothing (its amount is 0, whatever the sampler holds).
    eScopeFactory::BindSlot(scope, hBloomSampler, static_cast<IDirect3DBaseTexture9*>(bloom));
    auto* params = static_cast<bVector4*>(eFrameMalloc(2 * sizeof(bVector4)));
    if (params == nullptr)
        return;
    // The first vector carries the bloom amount in x, the second the pause fade in y, where a
    // negative fade becomes 0.
    params[0] = bVector4{bloom != nullptr ? bloomIntensity : 0.0f, 0.0f, 0.0f, 0.0f};
    params[1] = bVector4{0.0f, pauseMenuFade > 0.0f ? pauseMenuFade : 0.0f, 0.0f, 0.0f};
    eScopeFactory::BindSlot(scope, hParams, &params[0]);
    eScopeFactory::BindSlot(scope, hParams2, &params[1]);
    eScopeFactory::BindSlot(scope, hFadeColour, &fadeColour);
    // An effect set on the treatment takes precedence over the lookup by name.
    const cEffect* e = effect != nullptr ? effect : FindEffect("visualtreatment");
    const cEffectTechnique* t = FindTechnique(e, "VisualTreatment");
    if (t == nullptr || t->passes.empty())
        return;
    eApplyPassWithScope(t->passes[0], e, scope, true);
    if (!DrawScreenQuad("cVisualTreatmentPC::Draw(...)"))
        return;
    // Counted only once the quad has found room in the frame's memory, and a bloomed draw is
    // always one of these.
    ++mFullQuads;
    if (bloom != nullptr)
        ++mBloomedDraws;
}

void cVisualTreatmentPC::DrawSimple(const eView* view, IDirect3DTexture9* source, IDirect3DSurface9* target,
                                    IDirect3DTexture9* extra)
{
    (void)view, (void)target, (void)extra;
    cParameterScope* scope = eScopeFactory::CreateTransientScope(schemaObject, eScopeFactory::eScopeSamplers::DeviceTextures);
    // The back buffer's record, without clearing (a record the device has not filled is left alone).
    if (gRenderTargets[0].surface != nullptr)
        SetRenderTarget(&gRenderTargets[0], false, 0);
    ColourCubeFilterPC& filter = eGetColourCubeFilter();
    eScopeFactory::BindSlot(scope, hPauseCubeSampler, static_cast<IDirect3DBaseTexture9*>(filter.PauseCubeTexture()));
    const char* technique = SimpleTechniqueName();
    // The pause technique gets its fade amount and the fade colour, the enhanced one the fade
    // colour alone, and the plain one neither.
    if (pauseMenuFade > 0.0f) {
        auto* params = static_cast<bVector4*>(eFrameMalloc(sizeof(bVector4)));
        if (params) {
            *params = bVector4{0.0f, pauseMenuFade, 0.0f, 0.0f};
            eScopeFactory::BindSlot(scope, hParams2, params);
        }
        eScopeFactory::BindSlot(scope, hFadeColour, &fadeColour);
    } else if (enhancement > 0.0f) {
        eScopeFactory::BindSlot(scope, hFadeColour, &fadeColour);
    }
    eScopeFactory::BindSlot(scope, hDiffuseSampler, static_cast<IDirect3DBaseTexture9*>(source));
    mLastSimpleTechnique = technique;
    // Counts the call even when the technique turns out to be missing and nothing is drawn.
    ++mSimpleDraws;
    const cEffect* e = effect != nullptr ? effect : FindEffect("visualtreatment");
    const cEffectTechnique* t = FindTechnique(e, technique);
    if (t == nullptr || t->passes.empty())
        return;
    eApplyPassWithScope(t->passes[0], e, scope, true);
    DrawScreenQuad("cVisualTreatmentPC::DrawSimple(...)");
}

cVisualTreatmentPC* GetVisualTreatment(int n)
{
    // Both treatments are made on the first call and not deleted here, so the returned pointers
    // stay valid. Numbers other than 1 and 2 give null.
    static cVisualTreatmentPC* treatments = new cVisualTreatmentPC[2];
    return n >= 1 && n <= 2 ? &treatments[n - 1] : nullptr;
}

void eRunVisualTreatmentPass(IDirect3DTexture9* scene, IDirect3DSurface9* target, IDirect3DTexture9* extra,
                             bool fullPath, IDirect3DTexture9* bloom)
{
    cVisualTreatmentPC* treatment = GetVisualTreatment(1);
    const eView* view = eGetView(1);
    // The bloom texture reaches only the full path; the simple path has no parameter for it.
    if (fullPath)
        treatment->Draw(view, scene, target, extra, bloom);
    else
        treatment->DrawSimple(view, scene, target, extra);
}
