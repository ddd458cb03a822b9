#pragma once
// The sprite manager: camera-facing sprites (particles, glows, light flares) drawn in two passes,
// additive then alpha-blended, from two dynamic vertex buffers that stay locked while the game
// thread fills them. A sprite is four 52-byte vertices; consecutive sprites of one material index
// form a draw record, and each record becomes one indexed draw with the "AdditivePass" or
// "BlendPass" pass of its technique of the particle effect. The render globals own one manager
// (eGetSpriteManager); the display configuration creates and releases its buffers, the frame kick
// begins its frame.
//
// A full buffer drops further sprites of its pass for the rest of the frame; the other pass still
// takes sprites.
#include "game/core/math/bVector.h"
#include "game/render/device/ScopeHandle.h"

#include <cstdint>
#include <vector>

namespace host::d3d9 {
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DBaseTexture9;
} // namespace host::d3d9
class cEffect;
class cScopeSchema;
struct cEffectTechnique;
struct eViewSnapshot;

constexpr uint32_t kSpriteVertexStride = 52;
constexpr uint32_t kSpriteCapacity = 1024;   // sprites per buffer in this game
constexpr uint32_t kSpriteLockFlags = 0x2800; // D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK
constexpr uint32_t kSpriteBufferUsage = 0x208; // write-only | dynamic

// One sprite vertex (13 four-byte words).
struct eSpriteVertex {
    float x, y, z;         // corner position
    float vx, vy, vz;      // the caller's vector (the same on all four vertices)
    uint32_t word;         // the caller's raw word
    float s, t;            // texture coordinates
    float cornerX, cornerY; // corner offset (0 when the corners were computed from the axes)
    float angle;           // radians
    float size;
};
static_assert(sizeof(eSpriteVertex) == kSpriteVertexStride);

// One draw record: sprites [first, first + count) of a pass drawn with one material's technique.
struct eSpriteDrawRecord {
    uint32_t material;
    uint32_t first;
    uint32_t count;
};
static_assert(sizeof(eSpriteDrawRecord) == 12);

// A sort entry, one per sprite, filled as sprites are added (the draw keeps insertion order).
struct eSpriteDistanceEntry {
    float distance;
    uint16_t sprite;
    uint16_t unused;
};
static_assert(sizeof(eSpriteDistanceEntry) == 8);

// What AddSprite reads of the caller's particle record: the position, four texture values
// (each / 65535) and a 16-bit angle (x 2 pi / 65536).
struct eSpriteDescription {
    bVector3 position{};
    uint16_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    uint16_t angle = 0;
};

class eSpriteManagerPC {
public:
    static constexpr int kTechniqueNames = 2;
    static const char* const kTechniqueNameTable[kTechniqueNames];
    enum : int { kAdditive = 0, kBlended = 1 };
    enum ParameterHandle : int {
        kWorldViewProj,
        kWorldMat,
        kWorldView,
        kDiffuseSampler,
        kDepthBufferSampler,
        kNormalMapSampler,
        kLocalEyePos,
        kAmbientColour,
        kLightPosition,
        kHandleCount
    };
    static const char* const kHandleNames[kHandleCount];

    struct Slot {
        eSpriteVertex* vertices = nullptr; // four vertices
        eSpriteDistanceEntry* entry = nullptr;
    };

    eSpriteManagerPC() = default;
    ~eSpriteManagerPC();
    eSpriteManagerPC(const eSpriteManagerPC&) = delete;
    eSpriteManagerPC& operator=(const eSpriteManagerPC&) = delete;

    // The two vertex buffers (capacity x 4 x 52 bytes, usage 0x208, the FVF, default pool) and
    // the two INDEX16 index buffers (capacity x 6 indices), filled; the distance indexes; both
    // vertex buffers locked whole with 0x2800. False (nothing kept) when the device refuses.
    bool CreateBuffers(host::d3d9::IDirect3DDevice9* device, uint32_t fvf, uint32_t capacity);
    void ReleaseBuffers();
    // Quad i (b = 4i): b, b+3, b+1, b+1, b+2, b+3.
    static bool FillQuadIndices(host::d3d9::IDirect3DIndexBuffer9* indices, uint32_t count);

    // A sprite's four vertices and sort entry, or nulls when the buffer holds `capacity` sprites.
    Slot AllocAdditive() { return Alloc(kAdditive); }
    Slot AllocBlended() { return Alloc(kBlended); }

    // The material index of the sprites added from now on (a change opens a new draw record in
    // each pass the next sprite goes to). 0 at every frame's start.
    void SetMaterial(uint32_t material) { mMaterial = material; }
    // flags bit 0: additive buffer, else blended. With both axes the four corners are
    // position +- axisA +- axisB and the corner offset is 0; otherwise every corner is the
    // position and the offset is `offset`. False when the sprite was dropped (buffer full).
    bool AddSprite(const eSpriteDescription& sprite, uint32_t flags, const bVector3* axisA, const bVector3* axisB,
                   float offset, uint32_t word, float size, float sortDistance, const bVector3& vector);

    void SetColours(const bVector4& colourA, const bVector4& colourB);
    bool SetTextures(const void* owner, host::d3d9::IDirect3DBaseTexture9* textureA,
                     host::d3d9::IDirect3DBaseTexture9* textureB);
    void ClearTextures();

    // Both counts to 0, the current frame's record lists emptied, the material back to 0.
    void BeginFrame();
    // Render thread: unlocks both buffers, draws every record of the additive then the blended
    // list, locks both buffers again (discarding). Nothing when no sprite was added.
    void Draw(const eViewSnapshot* view);

    // The particle effect and its parameter schema (the particle sprite set-up provides them):
    // the handles of the schema's nine parameters are looked up, missing ones stay not found.
    void SetEffect(const cEffect* effect);
    void SetSchema(const cScopeSchema* schema);

    // ---- inspection ----
    uint32_t Count(int pass) const { return pass == kAdditive ? mAdditiveCount : mBlendedCount; }
    uint32_t Capacity() const { return mCapacity; }
    const std::vector<eSpriteDrawRecord>& Records(int pass) const { return mFrames[mFrame].lists[pass]; }
    const eSpriteVertex* Vertices(int pass) const { return pass == kAdditive ? mAdditiveVertices : mBlendedVertices; }
    const eSpriteDistanceEntry* DistanceIndex(int pass) const
    {
        return pass == kAdditive ? mDistanceIndexAdditive : mDistanceIndexBlended;
    }
    bool Locked(int pass) const { return mLocked[pass] != 0; }
    host::d3d9::IDirect3DVertexBuffer9* VertexBuffer(int pass) const { return mVertexBuffers[pass]; }
    host::d3d9::IDirect3DIndexBuffer9* IndexBuffer(int pass) const { return mIndexBuffers[pass]; }
    const ScopeHandle& Handle(int h) const { return mHandles[h]; }
    uint32_t Dropped(int pass) const { return mDropped[pass]; }
    uint32_t DrawsIssued() const { return mDrawsIssued; }
    // Records not drawn because the particle effect or its pass was missing.
    uint32_t RecordsWithoutPass() const { return mRecordsWithoutPass; }
    bool Drawing() const { return mDrawing != 0; }

    // The technique pointers the particle and flare sprites use.
    const cEffectTechnique* sparksTechnique = nullptr;
    const cEffectTechnique* flaresTechnique = nullptr;

private:
    struct Frame {
        std::vector<eSpriteDrawRecord> lists[2];
    };
    Slot Alloc(int pass);
    void LockBuffers();
    void UnlockBuffers();

    const cScopeSchema* mScopeSchema = nullptr;
    const cEffect* mEffect = nullptr;
    const cEffectTechnique* mTechnique = nullptr;
    ScopeHandle mHandles[kHandleCount];
    int mFrame = 0;
    Frame mFrames[1];
    host::d3d9::IDirect3DDevice9* mDevice = nullptr;
    host::d3d9::IDirect3DVertexBuffer9* mVertexBuffers[2] = {};
    host::d3d9::IDirect3DIndexBuffer9* mIndexBuffers[2] = {};
    uint32_t mBlendedCount = 0;
    uint32_t mAdditiveCount = 0;
    uint32_t mVertexStride = kSpriteVertexStride;
    uint8_t mLocked[2] = {};
    eSpriteVertex* mAdditiveVertices = nullptr;
    eSpriteVertex* mBlendedVertices = nullptr;
    eSpriteDistanceEntry* mDistanceIndexBlended = nullptr;
    eSpriteDistanceEntry* mDistanceIndexAdditive = nullptr;
    host::d3d9::IDirect3DBaseTexture9* mTextureA = nullptr;
    host::d3d9::IDirect3DBaseTexture9* mTextureB = nullptr;
    uint8_t mCustomTextures = 0;
    bVector4 mColours[2] = {};
    uint32_t mCapacity = 0;
    uint8_t mDrawing = 0;
    uint32_t mMaterial = 0;
    uint32_t mDropped[2] = {};
    uint32_t mDrawsIssued = 0;
    uint32_t mRecordsWithoutPass = 0;
};

// The render globals' sprite manager.
eSpriteManagerPC& eGetSpriteManager();
// The global sprite texture SetTextures sets (null when cleared).
host::d3d9::IDirect3DBaseTexture9* eGlobalSpriteTexture();
