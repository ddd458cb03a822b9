/*
 * Collects sprites into two vertex buffers, one additive and one blended, and draws them in runs
 * of equal material. The buffers stay locked while sprites are added, so AddSprite writes straight
 * into them; Draw unlocks them, issues the runs and locks them again. A frame goes through
 * BeginFrame, then the sprites, then Draw. CreateBuffers must have succeeded first, otherwise each
 * sprite is dropped and counted.
 */
#include "game/render/device/sprites/SpriteManager.h"

#include "game/render/device/eRenderTargets.h"

#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "game/render/device/views/eRenderViews.h"
#include "host/d3d9/D3D9.h"

#include <cstring>

using namespace host::d3d9;

// The index is the material number of a draw record; Draw uses entry 0 for numbers past the table.
const char* const eSpriteManagerPC::kTechniqueNameTable[kTechniqueNames] = {"EmitterShaderTechnique_DEFAULT",
                                                                            "EmitterShaderTechnique_WATERSPLASH"};
// The order must match the handle numbers, since SetSchema stores the handle of name h in
// mHandles[h].
const char* const eSpriteManagerPC::kHandleNames[kHandleCount] = {
    "cmWorldViewProj",   "cmWorldMat",    "cmWorldView",     "DIFFUSE_SAMPLER", "DEPTHBUFFER_SAMPLER",
    "NORMALMAP_SAMPLER", "cvLocalEyePos", "cvAmbientColour", "cvLightPosition"};

namespace {

IDirect3DBaseTexture9* gSpriteTexture = nullptr;

// Maps a 16-bit texture coordinate to 0 to 1, with 65535 giving 1.
constexpr float kSpriteTexelScale = 1.0f / 65535.0f;
// An angle of 16384 is a quarter turn, about 1.5708.
constexpr float kSpriteAngleScale = 0.0000958738f; // 2 pi / 65536

// Matrices are looked up as vectors too; the three samplers are the exception.
uint8_t SpriteHandleKind(int h)
{
    switch (h) {
    case eSpriteManagerPC::kDiffuseSampler:
    case eSpriteManagerPC::kDepthBufferSampler:
    case eSpriteManagerPC::kNormalMapSampler:
        return kScopeSampler;
    default:
        return kScopeVector;
    }
}

} // namespace

eSpriteManagerPC::~eSpriteManagerPC() { ReleaseBuffers(); }

// Writes the index data once for all sprites, six indices over four vertices each. Sprite 2 starts
// at vertex 8 and gets 8, 11, 9 and 9, 10, 11: two triangles sharing the edge from 9 to 11. They
// wind in opposite directions, so a quad appears whole only with face culling off.
bool eSpriteManagerPC::FillQuadIndices(IDirect3DIndexBuffer9* indices, uint32_t count)
{
    if (indices == nullptr)
        return false;
    void* data = nullptr;
    if (FAILED(indices->Lock(0, 0, &data, kSpriteLockFlags)) || data == nullptr)
        return false;
    uint16_t* out = static_cast<uint16_t*>(data);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t b = uint16_t(4 * i);
        out[0] = b;
        out[1] = uint16_t(b + 3);
        out[2] = uint16_t(b + 1);
        out[3] = uint16_t(b + 1);
        out[4] = uint16_t(b + 2);
        out[5] = uint16_t(b + 3);
        out += 6;
    }
    indices->Unlock();
    return true;
}

// Either everything is created and locked or nothing is kept. The highest capacity, 16384, makes
// the last index 4 x 16383 + 3 = 65535, the largest 16-bit value. A capacity of 1,024 needs 4,096
// vertices and 6,144 indices per pass.
bool eSpriteManagerPC::CreateBuffers(IDirect3DDevice9* device, uint32_t fvf, uint32_t capacity)
{
    // Runs before the arguments are checked, so a refused call also gives up the old buffers.
    ReleaseBuffers();
    // Sprite numbers are 16-bit (index values 4 x number + 3 must fit too).
    if (device == nullptr || capacity == 0 || capacity > 16384)
        return false;
    mDevice = device;
    mCapacity = capacity;
    mVertexStride = kSpriteVertexStride;
    mLocked[0] = mLocked[1] = 0;
    bool ok = true;
    for (int p = 0; p < 2 && ok; ++p) {
        ok = SUCCEEDED(device->CreateVertexBuffer(capacity * 4 * kSpriteVertexStride, kSpriteBufferUsage, fvf,
                                                  D3DPOOL_DEFAULT, &mVertexBuffers[p])) &&
             mVertexBuffers[p] != nullptr;
        ok = ok && SUCCEEDED(device->CreateIndexBuffer(capacity * 6 * 2, kSpriteBufferUsage, D3DFMT_INDEX16,
                                                       D3DPOOL_DEFAULT, &mIndexBuffers[p])) &&
             mIndexBuffers[p] != nullptr;
        ok = ok && FillQuadIndices(mIndexBuffers[p], capacity);
    }
    // The loop stops at the first failure, and the release copes with whatever part was already
    // made.
    if (!ok) {
        ReleaseBuffers();
        return false;
    }
    mDistanceIndexBlended = new eSpriteDistanceEntry[capacity]();  // "SpriteManager::mpDistanceIndexBlended"
    mDistanceIndexAdditive = new eSpriteDistanceEntry[capacity](); // "SpriteManager::mpDistanceIndexAdditive"
    // Locked at once, so sprites can be added before the first Draw.
    LockBuffers();
    if (mAdditiveVertices == nullptr || mBlendedVertices == nullptr) {
        ReleaseBuffers();
        return false;
    }
    return true;
}

// Can be called repeatedly or after a partly failed creation. A locked buffer is unlocked before
// it is released, and the zero counts make a later Draw return before it touches the missing
// buffers.
void eSpriteManagerPC::ReleaseBuffers()
{
    delete[] mDistanceIndexBlended;
    delete[] mDistanceIndexAdditive;
    mDistanceIndexBlended = mDistanceIndexAdditive = nullptr;
    mAdditiveVertices = mBlendedVertices = nullptr;
    for (int p = 0; p < 2; ++p) {
        if (mVertexBuffers[p] != nullptr && mLocked[p])
            mVertexBuffers[p]->Unlock();
        mLocked[p] = 0;
        SafeRelease(mVertexBuffers[p]);
        SafeRelease(mIndexBuffers[p]);
    }
    mAdditiveCount = mBlendedCount = 0;
    mCapacity = 0;
    mDevice = nullptr;
}

// Skips buffers that are already locked. A failed lock leaves that pass's vertex pointer null,
// which makes Alloc drop its sprites while the other pass goes on.
void eSpriteManagerPC::LockBuffers()
{
    for (int p = 0; p < 2; ++p) {
        if (mLocked[p] || mVertexBuffers[p] == nullptr)
            continue;
        void* data = nullptr;
        if (FAILED(mVertexBuffers[p]->Lock(0, 0, &data, kSpriteLockFlags)) || data == nullptr)
            continue;
        mLocked[p] = 1;
        (p == kAdditive ? mAdditiveVertices : mBlendedVertices) = static_cast<eSpriteVertex*>(data);
    }
}

void eSpriteManagerPC::UnlockBuffers()
{
    // Cleared first, since these addresses are invalid once the buffers are unlocked; Alloc
    // refuses while they are null.
    mAdditiveVertices = mBlendedVertices = nullptr;
    for (int p = 0; p < 2; ++p) {
        if (mVertexBuffers[p] != nullptr && mLocked[p])
            mVertexBuffers[p]->Unlock();
        mLocked[p] = 0;
    }
}

// Takes the next free sprite of a pass: one distance entry and four vertices. An empty slot means
// the pass is full or its buffer is not locked.
eSpriteManagerPC::Slot eSpriteManagerPC::Alloc(int pass)
{
    uint32_t& count = pass == kAdditive ? mAdditiveCount : mBlendedCount;
    eSpriteVertex* vertices = pass == kAdditive ? mAdditiveVertices : mBlendedVertices;
    eSpriteDistanceEntry* index = pass == kAdditive ? mDistanceIndexAdditive : mDistanceIndexBlended;
    if (vertices == nullptr || index == nullptr || count >= mCapacity) {
        ++mDropped[pass];
        return Slot{};
    }
    std::vector<eSpriteDrawRecord>& list = mFrames[mFrame].lists[pass];
    // A record covers consecutive sprites of one material. Five sprites of material 0 and then
    // three of material 1 give a run from 0 with 5 and a run from 5 with 3; going back to material
    // 0 opens a third run.
    if (list.empty() || list.back().material != mMaterial)
        list.push_back(eSpriteDrawRecord{mMaterial, count, 0});
    Slot slot;
    slot.entry = &index[count];
    slot.entry->sprite = uint16_t(count);
    slot.vertices = vertices + 4 * count;
    ++count;
    ++list.back().count;
    return slot;
}

// Bit 0 of the flags selects the additive pass. Given both axes, the corners are worked out here;
// otherwise all four vertices share the sprite's position and carry the offset as corner values of
// plus or minus that amount.
bool eSpriteManagerPC::AddSprite(const eSpriteDescription& sprite, uint32_t flags, const bVector3* axisA,
                                 const bVector3* axisB, float offset, uint32_t word, float size, float sortDistance,
                                 const bVector3& vector)
{
    const Slot slot = (flags & 1u) ? AllocAdditive() : AllocBlended();
    if (slot.vertices == nullptr)
        return false;
    bVector3 corners[4] = {sprite.position, sprite.position, sprite.position, sprite.position};
    float d = offset;
    if (axisA != nullptr && axisB != nullptr) {
        // The billboard corners, in the order of the texture corners below: (+a +b), (+a -b),
        // (-a -b), (-a +b).
        const bVector3 a = *axisA, b = *axisB;
        corners[0] = sprite.position + a + b;
        corners[1] = sprite.position + a - b;
        corners[2] = sprite.position - a - b;
        corners[3] = sprite.position - a + b;
        // The corners are already spread, so the corner values must be zero or the offset would be
        // applied on top.
        d = 0.0f;
    }
    slot.entry->distance = sortDistance;
    const float t0 = float(sprite.t0) * kSpriteTexelScale, t1 = float(sprite.t1) * kSpriteTexelScale;
    const float t2 = float(sprite.t2) * kSpriteTexelScale, t3 = float(sprite.t3) * kSpriteTexelScale;
    // The s values come from t1 and t3, the t values from t0 and t2, so corner 0 gets (t3, t0) and
    // corner 2 gets (t1, t2).
    const float s[4] = {t3, t3, t1, t1};
    const float t[4] = {t0, t2, t2, t0};
    const float cx[4] = {d, d, -d, -d};
    const float cy[4] = {d, -d, -d, d};
    const float angle = float(sprite.angle) * kSpriteAngleScale;
    for (int i = 0; i < 4; ++i) {
        eSpriteVertex v;
        v.x = corners[i].x;
        v.y = corners[i].y;
        v.z = corners[i].z;
        v.vx = vector.x;
        v.vy = vector.y;
        v.vz = vector.z;
        v.word = word;
        v.s = s[i];
        v.t = t[i];
        v.cornerX = cx[i];
        v.cornerY = cy[i];
        v.angle = angle;
        v.size = size;
        // The target is locked buffer memory, so the vertex is built locally and written in one
        // go, without reading the target.
        std::memcpy(&slot.vertices[i], &v, sizeof v);
    }
    return true;
}

void eSpriteManagerPC::SetColours(const bVector4& colourA, const bVector4& colourB)
{
    // The two vectors lie side by side, and Draw binds the array's address as cvLightPosition.
    mColours[0] = colourA;
    mColours[1] = colourB;
}

// The owner is ignored. Either texture may be null, in which case Draw leaves its sampler unbound.
bool eSpriteManagerPC::SetTextures(const void* /*owner*/, IDirect3DBaseTexture9* textureA,
                                   IDirect3DBaseTexture9* textureB)
{
    mTextureB = textureB;
    mCustomTextures = 1;
    gSpriteTexture = textureA;
    mTextureA = textureA;
    return true;
}

void eSpriteManagerPC::ClearTextures()
{
    mCustomTextures = 0;
    gSpriteTexture = nullptr;
}

// Must come before the frame's first sprite: it empties the counts and the run lists together, as
// the runs' start numbers refer to those counts. The buffers stay locked.
void eSpriteManagerPC::BeginFrame()
{
    mAdditiveCount = mBlendedCount = 0;
    mDrawing = 0;
    mMaterial = 0;
    mFrames[mFrame].lists[0].clear();
    mFrames[mFrame].lists[1].clear();
}

void eSpriteManagerPC::SetEffect(const cEffect* effect)
{
    mEffect = effect;
    mTechnique = FindTechnique(effect, kTechniqueNameTable[0]);
}

// A null schema resets every handle to an empty one, so none from an earlier schema is left.
void eSpriteManagerPC::SetSchema(const cScopeSchema* schema)
{
    mScopeSchema = schema;
    for (int h = 0; h < kHandleCount; ++h)
        mHandles[h] = schema != nullptr ? schema->Find(kHandleNames[h], SpriteHandleKind(h)) : ScopeHandle{};
}

void eSpriteManagerPC::Draw(const eViewSnapshot* view)
{
    mDrawing = 1;
    // Returns with the buffers still locked, ready for the next frame's sprites.
    if (mAdditiveCount == 0 && mBlendedCount == 0)
        return;
    // Direct3D 9 cannot draw from a vertex buffer that is still locked.
    UnlockBuffers();
    IDirect3DDevice9* device = mDevice;
    // The frame's scope: the sprite values; the global scope of the frame slot is bound beside it.
    cParameterScope* scope = eScopeFactory::CreateTransientScope(mScopeSchema, eScopeFactory::eScopeSamplers::DeviceTextures);
    const cParameterScope** pair = static_cast<const cParameterScope**>(eFrameMalloc(16));
    if (pair != nullptr) {
        cGlobalScope* global = eGetGlobalScope();
        pair[0] = global != nullptr ? global->Scope(global->FrameSlot()) : nullptr;
        pair[1] = scope;
    }
    if (scope != nullptr) {
        using eScopeFactory::BindSlot;
        // The value goes into frame memory and not onto the stack, because the scope is given its
        // address. When the allocation fails, the slot is left unbound.
        bVector4* ambient = static_cast<bVector4*>(eFrameMalloc(sizeof(bVector4)));
        if (ambient != nullptr) {
            *ambient = GetSunInfo().oppositeColour;
            BindSlot(scope, mHandles[kAmbientColour], ambient);
        }
        if (mTextureA != nullptr)
            BindSlot(scope, mHandles[kDiffuseSampler], mTextureA);
        if (mTextureB != nullptr)
            BindSlot(scope, mHandles[kNormalMapSampler], mTextureB);
        if (view != nullptr) {
            bVector4* eye = static_cast<bVector4*>(eFrameMalloc(sizeof(bVector4)));
            if (eye != nullptr) {
                *eye = bVector4{view->position.x, view->position.y, view->position.z, 1.0f};
                BindSlot(scope, mHandles[kLocalEyePos], eye);
            }
            // Sprite positions are already in world space, so the world matrix is the identity.
            // That is why the view-projection serves as the world-view-projection, and the plain
            // view matrix as the world-view.
            BindSlot(scope, mHandles[kWorldViewProj], &view->matrices.viewProjection);
            bMatrix4* worldView = static_cast<bMatrix4*>(eFrameMalloc(sizeof(bMatrix4)));
            if (worldView != nullptr) {
                *worldView = view->matrices.view;
                BindSlot(scope, mHandles[kWorldView], worldView);
            }
        }
        BindSlot(scope, mHandles[kWorldMat], gIdentityConstants);
        BindSlot(scope, mHandles[kLightPosition], mColours);
        // The depth views' picture of this frame's scene, when they drew one: the sprites fade where
        // they meet it. Without it the stage is left empty, and the sprites are drawn whole.
        if (IDirect3DTexture9* depth = eDepthTextureOfFrame())
            BindSlot(scope, mHandles[kDepthBufferSampler], static_cast<IDirect3DBaseTexture9*>(depth));
    }
    static const char* const kPassNames[2] = {"AdditivePass", "BlendPass"};
    // Additive sprites are drawn first, then blended ones, and within a pass the runs keep the
    // order in which they were added.
    for (int p = 0; p < 2; ++p) {
        for (const eSpriteDrawRecord& r : mFrames[mFrame].lists[p]) {
            if (r.count == 0)
                continue;
            const char* techniqueName =
                r.material < uint32_t(kTechniqueNames) ? kTechniqueNameTable[r.material] : kTechniqueNameTable[0];
            // Looked up per record, because each material number names its own technique.
            mTechnique = FindTechnique(mEffect, techniqueName);
            const cEffectPass* pass = eFindPassByName(mTechnique, kPassNames[p]);
            // Without the particle effect's pass there is nothing to draw the record with.
            if (pass == nullptr || device == nullptr) {
                ++mRecordsWithoutPass;
                continue;
            }
            SetIndicesCached(device, mIndexBuffers[p]);
            eApplyPassWithScope(pass, mEffect, scope, true);
            SetStreamSourceCached(device, 0, mVertexBuffers[p], 0, kSpriteVertexStride);
            // "eSpriteManagerPC::Draw(...)"
            const uint32_t primitives = 2 * r.count;
            // Not reached at the allowed capacity: 16384 sprites make 32768 triangles.
            if (primitives > 99999)
                continue;
            // A run from sprite 5 with 3 sprites uses vertices 20 to 31 and starts at index 30,
            // drawing 6 triangles. The base vertex is 0 because the index data already holds
            // absolute vertex numbers.
            if (SUCCEEDED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * r.first, 4 * r.count, 6 * r.first,
                                                       primitives)))
                ++mDrawsIssued;
        }
    }
    // Gives AddSprite its vertex pointers back; without this, every later sprite would be dropped.
    LockBuffers();
}

// The object is made on first use and never deleted, so its destructor does not run at exit; the
// buffers have to be given back through ReleaseBuffers.
eSpriteManagerPC& eGetSpriteManager()
{
    static eSpriteManagerPC* manager = new eSpriteManagerPC();
    return *manager;
}

IDirect3DBaseTexture9* eGlobalSpriteTexture() { return gSpriteTexture; }
