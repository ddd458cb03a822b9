#pragma once
// Particle and light-flare sprites: the shader-parameter schema of the particle effect
// "rk3_particles" with its techniques ("EmitterShaderTechnique_DEFAULT" for emitter sprites,
// "sparks" for spark streaks, "flares" for light flares), the streak quads of the spark pool and
// the flare quads, both written into the 52-byte sprite lists.
#include "game/core/math/bVector.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <cstdint>

namespace host::d3d9 {
class IDirect3DBaseTexture9;
}
class cEffect;
class XSpriteList;
class eView;
struct cEffectTechnique;
struct eViewSnapshot;
struct SparkRecord;

// A texture rectangle of a sprite page: (u0, u1, v0, v1).
struct SpriteTextureRect {
    float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
};

class ParticleEffectSchema {
public:
    // The nine slots, in the holder's order.
    enum Slot : int {
        kWorldViewProj,
        kWorldMat,
        kWorldView,
        kDiffuseSampler,
        kDepthBufferSampler,
        kNormalMapSampler,
        kLocalEyePos,
        kAmbientColour,
        kLightPosition,
        kSlotCount
    };
    static ParticleEffectSchema& Get();

    // Builds the schema ("Particle Effect Schema"; once) and looks up the effect and its three
    // techniques (again on later calls while the effect is missing); hands the effect and the
    // schema to the sprite manager. True when the schema exists.
    bool Build();
    // Bind the "sparks" or "flares" technique for one view before a sprite list is drawn: the
    // view-projection matrix (and for flares the view matrix) copied into the frame ring, the
    // texture as the diffuse sampler, pass "P0" applied. Nothing without a view, the technique or
    // frame-ring room. (The signature of XSpriteList's bind function.)
    static void BindSparks(const eViewSnapshot* view, host::d3d9::IDirect3DBaseTexture9* texture);
    static void BindFlares(const eViewSnapshot* view, host::d3d9::IDirect3DBaseTexture9* texture);

    const ::cScopeSchema* Schema() const;
    const cEffect* Effect() const { return mEffect; }
    const cEffectTechnique* DefaultTechnique() const { return mDefault; }
    const cEffectTechnique* SparksTechnique() const { return mSparks; }
    const cEffectTechnique* FlaresTechnique() const { return mFlares; }
    const ScopeHandle& Handle(int slot) const { return mHandles[slot]; }
    uint32_t Binds() const { return mBinds; }
    void ResetForTests();

private:
    bool Bind(const eViewSnapshot* view, host::d3d9::IDirect3DBaseTexture9* texture, const cEffectTechnique* technique,
              bool withView);
    eScopeFactory::cSchemaHandle mSchema;
    const cEffect* mEffect = nullptr;
    const cEffectTechnique* mDefault = nullptr;
    const cEffectTechnique* mSparks = nullptr;
    const cEffectTechnique* mFlares = nullptr;
    ScopeHandle mHandles[kSlotCount];
    uint32_t mBinds = 0;
};

// One streak quad per spark into the list's current slot: pos(t), pos(t) + (0, 0, h),
// pos(t2) + (0, 0, h), pos(t2) with t the spark's age, h = height byte / 2048,
// t2 = t + length byte / 2048 and pos(t) = start + velocity t + (0, 0, gravity t^2). Sparks past
// the slot's room are dropped; returns the quads written.
int BuildSparkStreaks(XSpriteList& list, const SparkRecord* sparks, int count, const SpriteTextureRect& rect);
// The spark texture's rectangle (default the whole page) and the spark pool's streak builder,
// which writes into the global spark list.
void eSetSparkTextureRect(const SpriteTextureRect& rect);
void eInstallSparkStreakBuilder();

// The 52-byte flare vertex as the flare quads fill it.
struct FlareVertex {
    float x, y, z;
    uint32_t unused[3];
    uint32_t colour;
    float u, v;
    float cornerX, cornerY;
    float rotation; // radians
    float weight;   // 1.0 or 0.0
};
static_assert(sizeof(FlareVertex) == 52);

namespace FlareSprites {
// Appends one flare quad to the flare list's current slot (nothing when the slot is full):
// corners (-w, h), (w, h), (w, -h), (-w, -h); rotation in radians; corner weight 1.0 for type 13
// and types above 16. False when dropped.
bool Add(const eView& view, const SpriteTextureRect& texture, int type, uint32_t colour, float sizeX, float sizeY,
         float rotationDegrees, const bVector3& position);
// The list flares go to (default: the global flare list); null puts the default back.
void SetList(XSpriteList* list);
XSpriteList& List();
} // namespace FlareSprites
