#pragma once
// The simple draw: user-pointer geometry (front-end quads and lines, sprites, the letterbox bars,
// the sun glare) drawn with a few fixed effects, the blend pass chosen by the draw's flags. The
// draw parameters are filled by the caller (often on the game thread) and drawn on the render
// thread. Also the front end's rear-view mirror and the letterbox bars.
//
// The five effects, by vertex layout: 0 "SimpleDraw_P" (position), 1 "SimpleDraw_P_UV",
// 2 "SimpleDraw_P_C" (position and colour), 3 "SimpleDraw_P_C_UV", 4 "SimpleDraw_P_C_UVMask".
// Layouts 2..4 draw the parameter records (no texture, one, two); 0 and 1 the technique-indexed
// draw (untextured, textured).
#include "game/core/math/bMatrix.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <cstdint>

class cEffect;
struct cEffectPass;
struct eTextureInfo;
struct ePoly;
struct eRearViewMirrorObject;
namespace host::d3d9 {
class IDirect3DBaseTexture9;
}

// Draw flags of a parameter record.
constexpr uint32_t kSimpleStencilAdd = 0x1;
constexpr uint32_t kSimpleStencilSub = 0x2;
constexpr uint32_t kSimpleAdditive = 0x4;
constexpr uint32_t kSimpleAddAlphaBlended = 0x8;
constexpr uint32_t kSimpleParticleBlend = 0x10;
constexpr uint32_t kSimpleAddAlphaBlendedWrite = 0x20;
constexpr uint32_t kSimpleSunFlare = 0x40;

// Direct3D primitive types the simple draw counts.
constexpr int32_t kPrimLineList = 2;
constexpr int32_t kPrimLineStrip = 3;
constexpr int32_t kPrimTriangleList = 4;
constexpr int32_t kPrimTriangleStrip = 5;
constexpr int32_t kPrimTriangleFan = 6;

// Open stencil masks (stencil-add draws minus stencil-subtract draws); a layer draw ends at 0.
extern int32_t gSimpleStencilDepth;

class cSimpleDraw {
public:
    static constexpr int kLayouts = 5;

    struct DrawParameters {
        int32_t primitiveType = -9999;  // unset
        uint32_t vertexCount = 0;
        uint8_t defaults[16] = {};      // copied from the global default block
        bMatrix4 world;                 // used when the draw is given no matrix
        bMatrix4 second;
        eTextureInfo* texture1 = nullptr;
        const void* vertices = nullptr;
        uint32_t vertexStride = 0;      // bytes
        uint32_t flags = 0;
        uint32_t texture2Hash = 0;
        uint32_t texture1Hash = 0;
        eTextureInfo* texture2 = nullptr;
        const uint16_t* indices = nullptr;
        uint16_t indexCount = 0;
        // The frame of the deferred renderer that filled the record (0 for other callers).
        uint32_t frameId = 0;

        DrawParameters();
        void Clear();
        // Stores the texture with its current name hash (0 for null).
        void SetTexture1(eTextureInfo* texture);
        void SetTexture2(eTextureInfo* texture);
        // Primitives of the record: line list count / 2, triangle list count / 3 (index count
        // with indices, else vertex count); 0 for other types.
        uint32_t PrimitiveCount() const;
        // 4 with both textures, 3 with texture 1, 2 without.
        int Layout() const;
        // The pass name the flags choose (updates the stencil depth for stencil add / subtract).
        const char* ChoosePass();
        // Converts the quad in place to clip space and fills the record from it with frame-ring
        // vertices (none when the ring is exhausted).
        void SetFromPoly(ePoly* quad);
        // Draws the record (render thread); with a null matrix the record's world matrix.
        void Draw(const bMatrix4* matrix);

        // The technique-indexed draw: `count` vertices of four floats, optional coordinate pairs,
        // a colour, a texture (textured layout only), a world matrix and a primitive type.
        struct Indexed {
            const float* positions = nullptr; // four floats per vertex
            const float* texcoords = nullptr; // two floats per vertex, or null
            uint32_t count = 0;
            bVector4 colour{};
            host::d3d9::IDirect3DBaseTexture9* texture = nullptr;
            bMatrix4 world;
            int32_t primitiveType = kPrimTriangleStrip;
        };
        static void Draw(const Indexed& geometry, int technique, int column);
    };

    cSimpleDraw();
    // Builds the five schemas, finds the handles and the effects (again when an effect is
    // missing, at the next call). Sets the initialised flag.
    void Init();
    bool Initialised() const { return mInitialised; }
    // Forgets the effects and handles (tests).
    void Reset();

    const cEffect* Effect(int layout) const { return mEffects[layout]; }
    const ::cScopeSchema* Schema(int layout) const;

    // Draws one quad at once with the additive blend (the quad is converted in place).
    static void DrawPolyNow(ePoly* quad, eTextureInfo* texture);

    // The camera (view-projection) matrix the parameter records draw with (identity by default).
    static void SetCameraMatrix(const bMatrix4& viewProjection);
    static const bMatrix4& CameraMatrix();

    ScopeHandle matrix[kLayouts];
    ScopeHandle colour[kLayouts];
    ScopeHandle diffuse[kLayouts];
    ScopeHandle opacity[kLayouts];

private:
    bool mInitialised = false;
    eScopeFactory::cSchemaHandle mSchemas[kLayouts];
    const cEffect* mEffects[kLayouts] = {};
};

// The render globals' simple draw.
cSimpleDraw& eGetSimpleDraw();

// The renderer-wide identity matrix.
extern const bMatrix4 kSimpleIdentity;

// ---- letterbox ----
struct eLetterbox {
    bVector4 colour{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t technique = -1; // index of "LetterBoxPass" in "SimpleDraw_P"; -1 before the lookup
};
extern float gLetterboxAmount;
eLetterbox& eGetLetterbox();
// Looks "LetterBoxPass" up in "SimpleDraw_P" (render initialisation).
void eInitLetterbox();
// Draws the two bars when the amount is above 0 (render thread, once per frame); the number drawn.
int DrawLetterbox(const eLetterbox& letterbox);

// ---- the front end's rear-view mirror ----
struct eMirrorVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(eMirrorVertex) == 24, "mirror vertex is 24 bytes");
// The value the mirror's colour is made from (the first player's; 1 when there is none).
void eSetMirrorPlayerValueSource(float (*source)());
void MakeMirrorQuad(eMirrorVertex* out, float x, float y, float w, float h);
// The mirror rectangle of the display: (x, y, w, h).
void eMirrorRectangle(bool widescreen, float* x, float* y, float* w, float* h);
// The device texture of "RVM_MASK", the mirror's round-cornered mask; null when it is not loaded.
// It walks the texture packs, so only the main thread asks.
host::d3d9::IDirect3DBaseTexture9* eRearViewMirrorMask();
// Draws the mirror view's target texture through the mask (from eRearViewMirrorMask) with the
// mirror material's pass (render thread); false when nothing was drawn (no material, pass or device).
namespace host::d3d9 {
class IDirect3DTexture9;
}
bool eRenderFrontEndRVM(eRearViewMirrorObject* mirror, const cEffectPass* pass,
                        host::d3d9::IDirect3DTexture9* mirrorTexture, host::d3d9::IDirect3DBaseTexture9* mask);
