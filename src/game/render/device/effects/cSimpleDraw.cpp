/*
 * Draws small batches of coloured or textured geometry through five effect layouts, and builds the
 * letterbox bars and the rear-view mirror quad. A filled parameter record picks layout 2, 3 or 4
 * from its textures and its pass from its flags, while the indexed form uses layout 0 or 1 and a
 * pass given by number. Both forms multiply a world matrix by the shared camera matrix, bind the
 * result in a transient scope and submit the vertices with a user-primitive call. The effects and
 * handles live in one shared object that the first draw initialises and Reset makes the next draw
 * look up again. The mirror bypasses these layouts and binds to its own object's scope.
 */
#include "game/render/device/effects/cSimpleDraw.h"

#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/effects/eRenderSupport.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cEffectPass.h"

#include <atomic>
#include <cstring>

using namespace host::d3d9;

// Running count that carries over from one draw to the next: ChoosePass raises it for an add draw,
// lowers it for a subtract draw and tests it for the rest.
int32_t gSimpleStencilDepth = 0;
// Height of each bar in clip-space units, where the whole screen is 2 high; 0.25 covers an eighth
// of the screen at the top and another at the bottom.
float gLetterboxAmount = 0.0f;

namespace {

bMatrix4 MakeIdentity()
{
    bMatrix4 m;
    std::memset(&m, 0, sizeof m);
    m.v0.x = m.v1.y = m.v2.z = m.v3.w = 1.0f;
    return m;
}

// The global default block a parameter record copies at construction.
const uint8_t kDefaultBlock[16] = {};
// Shared by both Draw forms. It stays identity until SetCameraMatrix is called, so vertices
// already in clip space then pass through unchanged.
bMatrix4 gCamera = MakeIdentity();

struct LayoutSpec {
    const char* effect;
    const char* schema;
};
// The index is the layout number used throughout: 0 and 1 serve the indexed draw, 2 to 4 the
// parameter record. The order must match the tests in Init and Layout().
const LayoutSpec kLayoutSpecs[cSimpleDraw::kLayouts] = {
    {"SimpleDraw_P", "SimpleDraw_P Schema"},
    {"SimpleDraw_P_UV", "SimpleDraw_P_UV Schema"},
    {"SimpleDraw_P_C", "SimpleDraw_P_C Schema"},
    {"SimpleDraw_P_C_UV", "SimpleDraw_P_C_UV Schema"},
    {"SimpleDraw_P_C_UVMask", "SimpleDraw_P_C_UVMask Schema"},
};

const char* kDrawLabel = "cSimpleDraw::DrawParameters::Draw()";

// Optional callback read by MakeMirrorQuad; while it is null the value 1 is used.
std::atomic<float (*)()> gMirrorValueSource{nullptr};

// A null texture hashes to 0, so clearing a slot also clears its remembered hash.
uint32_t HashOf(const eTextureInfo* t)
{
    return t != nullptr ? t->nameHash : 0u;
}

} // namespace

const bMatrix4 kSimpleIdentity = MakeIdentity();

// ---- parameters ----

cSimpleDraw::DrawParameters::DrawParameters()
{
    Clear();
}

// Leaves the record with no vertices, so a Draw before it is filled submits nothing. The primitive
// type is a placeholder for which PrimitiveCount returns 0.
void cSimpleDraw::DrawParameters::Clear()
{
    primitiveType = -9999;
    vertexCount = 0;
    std::memcpy(defaults, kDefaultBlock, sizeof defaults);
    world = kSimpleIdentity;
    second = kSimpleIdentity;
    texture1 = texture2 = nullptr;
    vertices = nullptr;
    vertexStride = 0;
    flags = 0;
    texture1Hash = texture2Hash = 0;
    indices = nullptr;
    indexCount = 0;
    frameId = 0;
}

// Stores the name hash beside the pointer so that Draw can tell whether the object still holds the
// same texture. Setting texture1 directly would leave the hash stale and make Draw skip the
// record.
void cSimpleDraw::DrawParameters::SetTexture1(eTextureInfo* texture)
{
    texture1 = texture;
    texture1Hash = HashOf(texture);
}

void cSimpleDraw::DrawParameters::SetTexture2(eTextureInfo* texture)
{
    texture2 = texture;
    texture2Hash = HashOf(texture);
}

// Counts from the indices when there are any, otherwise from the vertices. Only lists are handled:
// 6 vertices give 2 triangles, 7 still give 2, and other types give 0.
uint32_t cSimpleDraw::DrawParameters::PrimitiveCount() const
{
    const uint32_t n = indices != nullptr ? indexCount : vertexCount;
    if (primitiveType == kPrimLineList)
        return n / 2;
    if (primitiveType == kPrimTriangleList)
        return n / 3;
    return 0;
}

// A second texture counts only together with a first: texture2 alone still gives the untextured
// layout 2.
int cSimpleDraw::DrawParameters::Layout() const
{
    if (texture1 != nullptr && texture2 != nullptr)
        return 4;
    return texture1 != nullptr ? 3 : 2;
}

// Changes the shared stencil count as well as returning a name, so it must run once per draw. From
// a count of 0, an add draw raises it to 1, plain draws then use "FEStencilTest", and a subtract
// draw brings it back to 0 so that "FEDefault" returns. The count moves even when a later rule
// replaces the stencil pass name.
const char* cSimpleDraw::DrawParameters::ChoosePass()
{
    // Each later rule overrides the earlier ones.
    const char* pass = "FEDefault";
    if (flags & kSimpleStencilAdd) {
        pass = "FEStencilAdd";
        ++gSimpleStencilDepth;
    } else if (flags & kSimpleStencilSub) {
        pass = "FEStencilSub";
        --gSimpleStencilDepth;
    } else if (gSimpleStencilDepth != 0) {
        pass = "FEStencilTest";
    }
    if (texture1 != nullptr && texture1->blendMode == 2)
        pass = "FEAdditive";
    if (flags & kSimpleAdditive)
        pass = "Additive";
    if (flags & kSimpleAddAlphaBlended)
        pass = "AddAlphaBlended";
    if (flags & kSimpleAddAlphaBlendedWrite)
        pass = "AddAlphaBlendedWrite";
    if (flags & kSimpleParticleBlend)
        pass = "ParticleBlend";
    if (flags & kSimpleSunFlare)
        pass = "SunFlare";
    return pass;
}

// A null matrix means the record's own world matrix is used; a given one replaces it rather than
// being combined with it.
void cSimpleDraw::DrawParameters::Draw(const bMatrix4* matrix)
{
    const uint32_t primitives = PrimitiveCount();
    const int layout = Layout();
    // A texture object reused for another texture since the record was filled.
    if (texture1 != nullptr && texture1->nameHash != texture1Hash)
        return;
    if (texture2 != nullptr && texture2->nameHash != texture2Hash)
        return;
    cSimpleDraw& simple = eGetSimpleDraw();
    if (!simple.Initialised())
        simple.Init();
    cParameterScope* scope = eScopeFactory::CreateTransientScope(simple.Schema(layout));
    if (eFrameMalloc(16) == nullptr)
        return;
    const char* passName = ChoosePass();
    bMatrix4* wvp = eFrameMallocMatrices(1);
    if (wvp == nullptr)
        return;
    eMulMatrix(wvp, matrix != nullptr ? matrix : &world, &cSimpleDraw::CameraMatrix());
    const cEffect* effect = simple.Effect(layout);
    // A missing effect gives a null technique here, so the lookup is still made without
    // dereferencing the effect.
    const cEffectPass* pass = eFindPassByName(effect != nullptr ? effect->Technique(0) : nullptr, passName);
    eScopeFactory::BindSlot(scope, simple.matrix[layout], wvp);
    if (layout >= 3)
        eScopeFactory::BindSlot(scope, simple.diffuse[layout], texture1);
    if (layout == 4)
        eScopeFactory::BindSlot(scope, simple.opacity[layout], texture2);
    eApplyPassWithScope(pass, effect, scope, false);
    // Tested only after the pass is applied, so a record without vertices still sets the pass and
    // moves the stencil count.
    if (vertices == nullptr)
        return;
    if (indices != nullptr)
        eDrawIndexedUserPrimitives(kDrawLabel, primitiveType, vertexCount, primitives, indices, indexCount, vertices,
                                   vertexStride);
    else
        eDrawUserPrimitives(kDrawLabel, primitiveType, primitives, vertices, vertexStride, vertexCount);
}

void cSimpleDraw::DrawParameters::Draw(const Indexed& g, int technique, int column)
{
    // The texture coordinates decide the layout, not the texture: without them g.texture is never
    // bound.
    const int layout = g.texcoords != nullptr ? 1 : 0;
    uint32_t primitives = 0;
    switch (g.primitiveType) {
    case kPrimLineList: primitives = g.count / 2; break;
    // Strips share vertices, so n points give n - 1 lines or n - 2 triangles. The guards keep the
    // unsigned subtraction from wrapping for counts too small to form a primitive.
    case kPrimLineStrip: primitives = g.count >= 1 ? g.count - 1 : 0; break;
    case kPrimTriangleList: primitives = g.count / 3; break;
    case kPrimTriangleStrip: primitives = g.count >= 2 ? g.count - 2 : 0; break;
    default: break;
    }
    cSimpleDraw& simple = eGetSimpleDraw();
    if (!simple.Initialised())
        simple.Init();
    cParameterScope* scope = eScopeFactory::CreateTransientScope(simple.Schema(layout), eScopeFactory::eScopeSamplers::DeviceTextures);
    if (eFrameMalloc(16) == nullptr)
        return;
    bMatrix4* wvp = eFrameMallocMatrices(1);
    bVector4* colour = static_cast<bVector4*>(eFrameMalloc(16));
    if (wvp == nullptr || colour == nullptr)
        return;
    eMulMatrix(wvp, &g.world, &cSimpleDraw::CameraMatrix());
    *colour = g.colour;
    const cEffect* effect = simple.Effect(layout);
    // A negative index, such as the -1 that eInitLetterbox stores for a missing technique, gives a
    // null pass instead of being cast to a huge unsigned number.
    const cEffectPass* pass =
        effect != nullptr && technique >= 0 && column >= 0 ? effect->Pass(uint32_t(technique), uint32_t(column)) : nullptr;
    eScopeFactory::BindSlot(scope, simple.matrix[layout], wvp);
    eScopeFactory::BindSlot(scope, simple.colour[layout], colour);
    if (layout == 1)
        eScopeFactory::BindSlot(scope, simple.diffuse[layout], static_cast<const void*>(g.texture));
    eApplyPassWithScope(pass, effect, scope, true);
    if (g.positions == nullptr || g.count == 0)
        return;
    // Interleaves the separate arrays into frame memory: x, y, z, w and then u, v when textured,
    // so the stride is 24 bytes with coordinates and 16 without.
    const uint32_t floats = layout == 1 ? 6 : 4;
    float* copy = static_cast<float*>(eFrameMalloc(g.count * floats * 4));
    if (copy == nullptr)
        return;
    for (uint32_t i = 0; i < g.count; ++i) {
        std::memcpy(copy + i * floats, g.positions + i * 4, 16);
        if (layout == 1)
            std::memcpy(copy + i * floats + 4, g.texcoords + i * 2, 8);
    }
    eDrawUserPrimitives(kDrawLabel, g.primitiveType, primitives, copy, floats * 4, g.count);
}

// Turns a quad in screen units into six clip-space vertices held in frame memory. Call SetTexture1
// first, because the texture decides whether a vertex has 8 or 10 floats and Layout() must agree
// at draw time. Existing flags are replaced by the additive one. If the allocation fails, the quad
// is left unconverted and Draw submits nothing.
void cSimpleDraw::DrawParameters::SetFromPoly(ePoly* quad)
{
    const uint32_t n = texture1 != nullptr ? 10 : 8;
    float* block = static_cast<float*>(eFrameMalloc(6 * n * 4));
    if (block == nullptr) {
        vertices = nullptr;
        return;
    }
    primitiveType = kPrimTriangleList;
    vertexCount = 6;
    flags = kSimpleAdditive;
    // The virtual screen is 720 high and 1280 or 960 wide. On the 960 screen, x = 480 maps to 0
    // and x = 960 to 1; y = 0 maps to 1 and y = 720 to -1, since clip space points up. Passing the
    // same quad again would convert it twice.
    const float width = eIsWidescreen() ? 1280.0f : 960.0f;
    // The caller's quad is converted in place.
    for (int c = 0; c < 4; ++c) {
        quad->corners[c][0] = (quad->corners[c][0] / width - 0.5f) * 2.0f;
        quad->corners[c][1] = (quad->corners[c][1] / 720.0f - 0.5f) * -2.0f;
    }
    // Splits the quad along the diagonal from corner 0 to corner 2, so the corners must run around
    // its edge.
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        float* v = block + i * n;
        v[0] = quad->corners[c][0];
        v[1] = quad->corners[c][1];
        v[2] = quad->corners[c][2];
        v[3] = 1.0f;
        for (int k = 0; k < 4; ++k)
            v[4 + k] = float(quad->colours[c][k]) / 255.0f;
        if (n == 10) {
            v[8] = quad->uv[c][0];
            v[9] = quad->uv[c][1];
        }
    }
    vertices = block;
    vertexStride = n * 4;
}

// ---- the simple draw ----

cSimpleDraw::cSimpleDraw() = default;

// Can be called repeatedly: schemas already built are kept, handles are fetched again and only
// effects still null are searched for. The flag is set even if an effect was not found, so draws
// do not retry the search until Reset.
void cSimpleDraw::Init()
{
    using eScopeFactory::cParameterDescription;
    for (int l = 0; l < kLayouts; ++l) {
        if (mSchemas[l].Get() == nullptr) {
            // The number of parameters added below: 2, 3, 1, 2 and 3 for layouts 0 to 4. It must
            // change along with the Add calls.
            cParameterDescription d(l == 4 ? 3 : (l == 0 || l == 3) ? 2 : (l == 1 ? 3 : 1));
            if (l <= 1) {
                d.AddVector("viewProj", 4);
                d.AddVector("colour", 1);
                if (l == 1)
                    d.AddSampler("DIFFUSE_SAMPLER");
            } else {
                d.AddVector("cmWorldViewProj", 4);
                if (l >= 3)
                    d.AddSampler("SIMPLE_DIFFUSE_SAMPLER");
                if (l == 4)
                    d.AddSampler("OPACITY_SAMPLER");
            }
            eScopeFactory::BuildNamedSchema(kLayoutSpecs[l].schema, d, &mSchemas[l]);
        }
        const eScopeFactory::cScopeSchema* schema = mSchemas[l].Get();
        if (schema != nullptr) {
            if (l <= 1) {
                matrix[l] = schema->FindVector("viewProj");
                colour[l] = schema->FindVector("colour");
                if (l == 1)
                    diffuse[l] = schema->FindSampler("DIFFUSE_SAMPLER");
            } else {
                matrix[l] = schema->FindVector("cmWorldViewProj");
                if (l >= 3)
                    diffuse[l] = schema->FindSampler("SIMPLE_DIFFUSE_SAMPLER");
                if (l == 4)
                    opacity[l] = schema->FindSampler("OPACITY_SAMPLER");
            }
        }
        if (mEffects[l] == nullptr)
            mEffects[l] = FindEffect(kLayoutSpecs[l].effect);
    }
    mInitialised = true;
}

// Drops the effect pointers and handles but keeps the schemas, from which the next Init takes the
// handles again.
void cSimpleDraw::Reset()
{
    mInitialised = false;
    for (int l = 0; l < kLayouts; ++l) {
        mEffects[l] = nullptr;
        matrix[l] = colour[l] = diffuse[l] = opacity[l] = ScopeHandle{};
    }
}

const ::cScopeSchema* cSimpleDraw::Schema(int layout) const
{
    return layout >= 0 && layout < kLayouts ? mSchemas[layout].Get() : nullptr;
}

// The texture is set before the quad is converted because SetFromPoly sizes its vertices by it.
// The caller's quad is left in clip space.
void cSimpleDraw::DrawPolyNow(ePoly* quad, eTextureInfo* texture)
{
    DrawParameters p;
    if (texture != nullptr)
        p.SetTexture1(texture);
    p.SetFromPoly(quad);
    p.Draw(nullptr);
}

void cSimpleDraw::SetCameraMatrix(const bMatrix4& viewProjection)
{
    gCamera = viewProjection;
}

const bMatrix4& cSimpleDraw::CameraMatrix()
{
    return gCamera;
}

cSimpleDraw& eGetSimpleDraw()
{
    static cSimpleDraw draw;
    return draw;
}

// ---- letterbox ----

eLetterbox& eGetLetterbox()
{
    static eLetterbox letterbox;
    return letterbox;
}

void eInitLetterbox()
{
    const cEffect* effect = FindEffect("SimpleDraw_P");
    eGetLetterbox().technique = effect != nullptr ? effect->FindTechniqueIndex("LetterBoxPass") : -1;
}

// Returns the number of bars drawn. The corners are written in clip space but still go through the
// camera matrix, so they land at the screen edges only while that is identity.
int DrawLetterbox(const eLetterbox& letterbox)
{
    const float a = gLetterboxAmount;
    // Written as a negated test so that a NaN amount also draws nothing.
    if (!(a > 0.0f))
        return 0;
    // Strip order: upper left, upper right, lower left, lower right. With a = 0.25 the top bar
    // spans y from 1 to 0.75 and the bottom one from -0.75 to -1.
    const float top[16] = {-1, 1, 1, 1, 1, 1, 1, 1, -1, 1 - a, 1, 1, 1, 1 - a, 1, 1};
    const float bottom[16] = {-1, a - 1, 1, 1, 1, a - 1, 1, 1, -1, -1, 1, 1, 1, -1, 1, 1};
    for (const float* bar : {top, bottom}) {
        cSimpleDraw::DrawParameters::Indexed g;
        g.positions = bar;
        g.count = 4;
        g.colour = letterbox.colour;
        g.world = kSimpleIdentity;
        g.primitiveType = kPrimTriangleStrip;
        cSimpleDraw::DrawParameters::Draw(g, 0, letterbox.technique);
    }
    return 2;
}

// ---- the rear-view mirror ----

void eSetMirrorPlayerValueSource(float (*source)())
{
    gMirrorValueSource.store(source);
}

// Takes a rectangle in 0..1 screen fractions with y upwards and writes four corners in order
// around the edge, as the triangle fan needs. v is 1 at y and 0 at y + h.
void MakeMirrorQuad(eMirrorVertex* out, float x, float y, float w, float h)
{
    float (*source)() = gMirrorValueSource.load();
    const float f = source != nullptr ? source() : 1.0f;
    // Truncates, then negates into an unsigned value: 1.0 gives 0xFFFFFFFF, while 0.5 gives 0.
    const uint32_t k = uint32_t(-int32_t(f));
    const float x0 = 2.0f * x - 1.0f, y0 = 2.0f * y - 1.0f;
    const float x1 = x0 + 2.0f * w, y1 = y0 + 2.0f * h;
    out[0] = eMirrorVertex{x0, y0, 1.0f, k, 0.0f, 1.0f};
    out[1] = eMirrorVertex{x0, y1, 1.0f, k, 0.0f, 0.0f};
    out[2] = eMirrorVertex{x1, y1, 1.0f, k, 1.0f, 0.0f};
    out[3] = eMirrorVertex{x1, y0, 1.0f, k, 1.0f, 1.0f};
}

// The negative width makes x the right edge, so u runs from right to left and the image is flipped
// as in a mirror. Widescreen: x0 = 2 * 0.682 - 1 = 0.364 and x1 = 0.364 - 0.728 = -0.364, centred
// on the screen.
void eMirrorRectangle(bool widescreen, float* x, float* y, float* w, float* h)
{
    if (widescreen) {
        *x = 0.682f, *y = 0.782f, *w = -0.364f, *h = 0.131f;
    } else {
        *x = 0.638f, *y = 0.785f, *w = -0.275f, *h = 0.128f;
    }
}

// Gives null when the mask texture is not found or has no node.
IDirect3DBaseTexture9* eRearViewMirrorMask()
{
    eTextureInfo* mask = eFindTextureByName("RVM_MASK");
    return mask != nullptr && mask->node != nullptr ? mask->node->texture : nullptr;
}

// Returns false, with nothing bound or drawn, when the mirror or pass is null or frame memory runs
// out. The textures are bound into the mirror's own scope, so each call overwrites the previous
// bindings.
bool eRenderFrontEndRVM(eRearViewMirrorObject* mirror, const cEffectPass* pass, IDirect3DTexture9* mirrorTexture,
                        IDirect3DBaseTexture9* maskTexture)
{
    if (mirror == nullptr || pass == nullptr)
        return false;
    float x, y, w, h;
    eMirrorRectangle(eIsWidescreen(), &x, &y, &w, &h);
    eMirrorVertex* quad = static_cast<eMirrorVertex*>(eFrameMalloc(sizeof(eMirrorVertex) * 4));
    if (quad == nullptr)
        return false;
    MakeMirrorQuad(quad, x, y, w, h);
    eScopeFactory::BindSlot(mirror->scope, mirror->miscMap1, static_cast<IDirect3DBaseTexture9*>(mirrorTexture));
    eScopeFactory::BindSlot(mirror->scope, mirror->opacity, maskTexture);
    eApplyPassWithScope(pass, mirror->effect, mirror->scope, true);
    eDrawUserPrimitives("eRenderFrontEndRVM(...)", kPrimTriangleFan, 2, quad, sizeof(eMirrorVertex), 4);
    return true;
}
