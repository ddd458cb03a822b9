// The particle effect's schema and binds, spark streak quads and light-flare quads.
#include "game/render/device/particles/ParticleSprites.h"

#include "game/render/device/assets/eTextureInfo.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/eView.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/particles/ParticleSpark.h"
#include "game/render/device/sprites/SpriteManager.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <cstring>

namespace {

// One named shader parameter. `registers` is 4 for a matrix and 1 for a single vector; for a
// sampler it is not read.
struct ParticleSchemaParameter {
    const char* name;
    bool sampler;
    uint16_t registers;
};
// The schema's parameters in build order.
constexpr ParticleSchemaParameter kParticleSchemaParameters[] = {
    {"cvLightPosition", false, 1}, {"cmWorldMat", false, 4},     {"cvAmbientColour", false, 1},
    {"cmWorldViewProj", false, 4}, {"cmWorldView", false, 4},    {"cvLocalEyePos", false, 1},
    {"DIFFUSE_SAMPLER", true, 1},  {"NORMALMAP_SAMPLER", true, 1}, {"DEPTHBUFFER_SAMPLER", true, 1},
};
// The holder's slot order.
constexpr ParticleSchemaParameter kParticleSlotParameters[ParticleEffectSchema::kSlotCount] = {
    {"cmWorldViewProj", false, 4},   {"cmWorldMat", false, 4},        {"cmWorldView", false, 4},
    {"DIFFUSE_SAMPLER", true, 1},    {"DEPTHBUFFER_SAMPLER", true, 1}, {"NORMALMAP_SAMPLER", true, 1},
    {"cvLocalEyePos", false, 1},     {"cvAmbientColour", false, 1},   {"cvLightPosition", false, 1},
};

// Read at each build, so a new rectangle applies from the next set of streaks on.
SpriteTextureRect gSparkRect;
// The list set by SetList, not owned; null stands for the global flare list.
XSpriteList* gFlareList = nullptr;

// Fits the spark pool's builder signature and fills in what the pool does not know: the target
// list and the texture rectangle.
void ParticleSparkStreaksToList(const SparkRecord* sparks, int count)
{
    BuildSparkStreaks(eGetSparkList(), sparks, count, gSparkRect);
}

} // namespace

ParticleEffectSchema& ParticleEffectSchema::Get()
{
    static ParticleEffectSchema schema;
    return schema;
}

const ::cScopeSchema* ParticleEffectSchema::Schema() const
{
    return mSchema.Get();
}

// Can be called repeatedly. The schema and its handles are made once, while each effect or
// technique pointer still null is looked up again, so a call made before the effect is available
// does no lasting harm.
bool ParticleEffectSchema::Build()
{
    if (mSchema.Get() == nullptr) {
        eScopeFactory::cParameterDescription d(std::size(kParticleSchemaParameters));
        for (const ParticleSchemaParameter& p : kParticleSchemaParameters) {
            if (p.sampler)
                d.AddSampler(p.name);
            else
                d.AddVector(p.name, p.registers);
        }
        eScopeFactory::BuildNamedSchema("Particle Effect Schema", d, &mSchema);
        // Handles are found by name because the two tables differ in order: cmWorldViewProj is
        // fourth in the schema but slot 0 here. Bind indexes by slot, so the slot table must stay
        // in step with the Slot enum.
        if (const eScopeFactory::cScopeSchema* schema = mSchema.Get())
            for (int s = 0; s < kSlotCount; ++s) {
                const ParticleSchemaParameter& p = kParticleSlotParameters[s];
                mHandles[s] = p.sampler ? schema->FindSampler(p.name) : schema->FindVector(p.name);
            }
    }
    if (mEffect == nullptr)
        mEffect = FindEffect("rk3_particles");
    if (mEffect != nullptr) {
        if (mDefault == nullptr)
            mDefault = FindTechnique(mEffect, "EmitterShaderTechnique_DEFAULT");
        if (mSparks == nullptr)
            mSparks = FindTechnique(mEffect, "sparks");
        if (mFlares == nullptr)
            mFlares = FindTechnique(mEffect, "flares");
    }
    // Passed on at every call, even when null, so the sprite manager picks up whatever a later
    // lookup has found.
    eSpriteManagerPC& sprites = eGetSpriteManager();
    sprites.SetSchema(mSchema.Get());
    sprites.SetEffect(mEffect);
    sprites.sparksTechnique = mSparks;
    sprites.flaresTechnique = mFlares;
    // Reports on the schema alone; the effect or its techniques may still be null, in which case
    // Bind declines.
    return mSchema.Get() != nullptr;
}

// Fills a short-lived parameter scope and applies the technique's pass with it. Each missing piece
// ends the call with false before anything is applied, and the bind counter rises only on full
// success.
bool ParticleEffectSchema::Bind(const eViewSnapshot* view, host::d3d9::IDirect3DBaseTexture9* texture,
                                const cEffectTechnique* technique, bool withView)
{
    if (view == nullptr || technique == nullptr || mSchema.Get() == nullptr)
        return false;
    cParameterScope* scope = eScopeFactory::CreateTransientScope(mSchema.Get(), eScopeFactory::eScopeSamplers::DeviceTextures);
    if (scope == nullptr || eFrameMalloc(16) == nullptr)
        return false;
    // The matrices are copied into frame memory because the slots are given their addresses, which
    // have to outlast this function's locals.
    bMatrix4* matrices = eFrameMallocMatrices(withView ? 2 : 1);
    if (matrices == nullptr)
        return false;
    matrices[0] = view->matrices.viewProjection;
    eScopeFactory::BindSlot(scope, mHandles[kWorldViewProj], &matrices[0]);
    // Without the view matrix only one matrix is allocated, so the second element exists just for
    // this branch.
    if (withView) {
        matrices[1] = view->matrices.view;
        eScopeFactory::BindSlot(scope, mHandles[kWorldView], &matrices[1]);
    }
    eScopeFactory::BindSlot(scope, mHandles[kDiffuseSampler], texture);
    const cEffectPass* pass = eFindPassByName(technique, "P0");
    if (pass == nullptr)
        return false;
    eApplyPassWithScope(pass, mEffect, scope, true);
    ++mBinds;
    return true;
}

void ParticleEffectSchema::BindSparks(const eViewSnapshot* view, host::d3d9::IDirect3DBaseTexture9* texture)
{
    ParticleEffectSchema& s = Get();
    // A streak list bound without a texture samples the texture system's default (white) one: the
    // streaks then show their own colours (no texture at all would sample black, and an additive
    // streak of black adds nothing to the picture).
    if (texture == nullptr)
        if (const TextureInfo* fallback = eGetDefaultTexture(); fallback != nullptr && fallback->node != nullptr)
            texture = fallback->node->texture;
    s.Bind(view, texture, s.mSparks, false);
}

void ParticleEffectSchema::BindFlares(const eViewSnapshot* view, host::d3d9::IDirect3DBaseTexture9* texture)
{
    ParticleEffectSchema& s = Get();
    // Flares also get the view matrix, which spark streaks do without.
    s.Bind(view, texture, s.mFlares, true);
}

// The schema and its handles are kept, so the next Build only has to look up the effect and
// techniques again.
void ParticleEffectSchema::ResetForTests()
{
    mEffect = nullptr;
    mDefault = mSparks = mFlares = nullptr;
    mBinds = 0;
}

// Draws each spark as an upright ribbon between where it is now and where it will be a moment
// later, so the streak lengthens with speed.
int BuildSparkStreaks(XSpriteList& list, const SparkRecord* sparks, int count, const SpriteTextureRect& rect)
{
    // Vertices are copied as raw bytes, so a list with another vertex size would be filled out of
    // step.
    if (sparks == nullptr || count <= 0 || list.VertexSize() != XSpriteList::kVertexSize52)
        return 0;
    int written = 0;
    // Runs round the quad in the same order as `corners` below; the two must change together.
    const float uv[4][2] = {{rect.u0, rect.v0}, {rect.u1, rect.v0}, {rect.u1, rect.v1}, {rect.u0, rect.v1}};
    for (int i = 0; i < count; ++i) {
        uint8_t* out = list.AddSprite();
        // No slot is left, so the remaining sparks go undrawn this time; they stay in the pool.
        if (out == nullptr)
            break;
        const SparkRecord& s = sparks[i];
        const float t = s.age;
        const float h = float(s.height) / 2048.0f;
        // The length byte is a time, not a distance: 128 is 0.0625 s, which at a speed of 10 draws
        // a streak 0.625 long.
        const float t2 = t + float(s.length) / 2048.0f;
        auto at = [&s](float time) {
            // The same path formula as in SparkPool::Bounce. Gravity carries no half, so -4.9 here
            // acts as an acceleration of -9.8.
            return bVector3{s.start[0] + s.velocity[0] * time, s.start[1] + s.velocity[1] * time,
                            s.start[2] + s.velocity[2] * time + s.gravity * time * time};
        };
        const bVector3 a = at(t), b = at(t2);
        // The height is added along world z rather than towards the viewer.
        const bVector3 corners[4] = {a, {a.x, a.y, a.z + h}, {b.x, b.y, b.z + h}, b};
        for (int c = 0; c < 4; ++c) {
            // Zeroed first, so vertex fields that are not set below hold 0 rather than stack
            // contents.
            eSpriteListVertex52 v{};
            v.x = corners[c].x, v.y = corners[c].y, v.z = corners[c].z;
            v.colour = s.colour;
            v.u = uv[c][0], v.v = uv[c][1];
            std::memcpy(out + size_t(c) * sizeof(v), &v, sizeof(v));
        }
        ++written;
    }
    return written;
}

void eSetSparkTextureRect(const SpriteTextureRect& rect)
{
    gSparkRect = rect;
}

// Until this has run, the spark pool still ages and spawns but no streaks are built.
void eInstallSparkStreakBuilder()
{
    SparkPool::Get().SetStreakBuilder(&ParticleSparkStreaksToList);
}

namespace FlareSprites {

// Only the pointer is kept, so the list must outlive its use here or be replaced with null first.
void SetList(XSpriteList* list)
{
    gFlareList = list;
}

// The choice is made at each call, so a change of list takes effect with the next flare.
XSpriteList& List()
{
    return gFlareList != nullptr ? *gFlareList : eGetFlareList();
}

// Writes four vertices that share the flare's centre and carry their corner offset and rotation
// separately; the quad is not expanded or turned here.
bool Add(const eView& /*view*/, const SpriteTextureRect& texture, int type, uint32_t colour, float sizeX, float sizeY,
         float rotationDegrees, const bVector3& position)
{
    XSpriteList& list = List();
    if (list.VertexSize() != XSpriteList::kVertexSize52)
        return false;
    uint8_t* out = list.AddSprite();
    if (out == nullptr)
        return false;
    const float rotation = rotationDegrees * 0.017453292f;
    // Types 14 to 16 lie between the two conditions and get 0, while 13 and 17 get 1.
    const float weight = (type == 13 || type > 16) ? 1.0f : 0.0f;
    // The sizes are half extents: sizeX = 2 spans 4 units from edge to edge.
    const float corners[4][2] = {{-sizeX, sizeY}, {sizeX, sizeY}, {sizeX, -sizeY}, {-sizeX, -sizeY}};
    const float uv[4][2] = {{texture.u0, texture.v0}, {texture.u1, texture.v0}, {texture.u1, texture.v1},
                            {texture.u0, texture.v1}};
    for (int c = 0; c < 4; ++c) {
        FlareVertex v{};
        v.x = position.x, v.y = position.y, v.z = position.z;
        v.colour = colour;
        v.u = uv[c][0], v.v = uv[c][1];
        v.cornerX = corners[c][0], v.cornerY = corners[c][1];
        v.rotation = rotation;
        v.weight = weight;
        // The slot is plain bytes, so the vertices are copied in at offsets 0, 52, 104 and 156.
        std::memcpy(out + size_t(c) * sizeof(v), &v, sizeof(v));
    }
    return true;
}

} // namespace FlareSprites
