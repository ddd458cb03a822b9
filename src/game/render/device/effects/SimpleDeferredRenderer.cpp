/*
 * Collects quads into vertex and index pools that rotate per frame, and turns each closed batch
 * into a draw record listed under a layer. A caller goes through Begin, SetTexture, AddPoly as
 * often as needed, then SubmitBatch; BeginFrame comes between frames and picks both the pools
 * filled and the frame DrawLayer reads. Vertices are written straight to the free end of a pool
 * and only SubmitBatch advances the used counts, so an unsubmitted batch is overwritten by the
 * next one. mLast remembers the newest record so that a following batch of equal state can extend
 * it in place.
 */
#include "game/render/device/effects/SimpleDeferredRenderer.h"

#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/effects/eRenderSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace {

// Indices are 16-bit: a record never spans more vertices than they can name.
constexpr uint32_t kMaxRecordVertices = 65535;

// Truncation toward zero by the SSE conversion: out-of-range and NaN values give INT32_MIN
// (defined, unlike a C++ conversion).
int32_t Truncate(float v)
{
    return _mm_cvtt_ss2si(_mm_set_ss(v));
}

// byte / 255 for every byte, the same values as the division.
struct ByteFractions {
    float v[256];
    ByteFractions()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = float(i) / 255.0f;
    }
};
// Built during static initialisation, so AddVertex turns a colour byte into a float by a lookup:
// byte 51 gives 0.2.
const ByteFractions kByteFractions;

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

SimpleDeferredRenderer::SimpleDeferredRenderer()
{
    std::memset(&mProjection, 0, sizeof mProjection);
    // Leaves a usable 960-wide matrix, then the flag is cleared so that the first BeginFrame
    // builds it again for the actual screen mode.
    RebuildProjection(false);
    mProjectionBuilt = false;
}

SimpleDeferredRenderer::~SimpleDeferredRenderer()
{
    ReleaseFrameStorage();
}

// Resets everything that points into the pools as well as the pools: the batch pointers,
// mLast.record and the layer lists would dangle otherwise. With null pools and a record limit of
// 0, Begin leaves mEnabled false, so quads added before the next InitPools go nowhere.
void SimpleDeferredRenderer::ReleaseFrameStorage()
{
    mOpen = false;
    mEnabled = false;
    mBatchBase = nullptr;
    mIndexWrite = nullptr;
    mVertexCount = mIndexCount = mSavedVertexCount = mSavedIndexCount = 0;
    mLast = LastKey{};
    for (FrameStore& f : mFrames) {
        f.vertices.reset();
        f.indices.reset();
        f.records.reset();
        f.vertexCapacity = f.vertexUsed = 0;
        f.indexCapacity = f.indexUsed = 0;
        f.recordCount = 0;
        for (auto& list : f.layers) {
            list.clear();
            list.shrink_to_fit();
        }
    }
    mRecordLimit = 0;
}

void SimpleDeferredRenderer::InitPools(uint32_t quadBudget, uint32_t indexBudget, bool large)
{
    ReleaseFrameStorage();
    mRecordLimit = large ? kRecordsLarge : kRecordsSmall;
    for (FrameStore& f : mFrames) {
        // Ten floats are one textured vertex. With budgets of 24000 and 24000, unclipped textured
        // quads of four vertices and six indices use up the indices first: 4000 quads take 160000
        // of the 240000 floats.
        f.vertexCapacity = quadBudget * 10u;
        f.vertices = std::make_unique<float[]>(f.vertexCapacity);
        f.records = std::make_unique<cSimpleDraw::DrawParameters[]>(mRecordLimit);
        f.indexCapacity = indexBudget;
        f.indices = std::make_unique<uint16_t[]>(f.indexCapacity);
        // Each layer can list every record of the frame and never grows during play.
        for (auto& list : f.layers)
            list.reserve(mRecordLimit);
    }
    // All three indices start at 0; the first BeginFrame then fills frame 1 while the still empty
    // frame 0 is drawn.
    mFrame = mPreviousFrame = mDrawingFrame = 0;
    mUVNumerator[0] = mUVNumerator[1] = 0.5f;
}

// Maps pixels with a top-left origin to clip space: x becomes 2x / width - 1 and y becomes 1 - 2y
// / 720. At width 960, x = 480 gives 0 and y = 720 gives -1. The translation sits in v3, the same
// row layout AddVertex multiplies by.
void SimpleDeferredRenderer::RebuildProjection(bool widescreen)
{
    const float width = widescreen ? 1280.0f : 960.0f;
    std::memset(&mProjection, 0, sizeof mProjection);
    mProjection.v0.x = 2.0f / width;
    mProjection.v1.y = -2.0f / 720.0f;
    mProjection.v2.z = 1.0f;
    mProjection.v3 = bVector4{-1.0f, 1.0f, 0.0f, 1.0f};
    mWidescreen = widescreen;
    mProjectionBuilt = true;
}

void SimpleDeferredRenderer::BeginFrame()
{
    // With mFrame at 2, frame 2 becomes the one drawn and frame 0 the one filled.
    mPreviousFrame = mFrame;
    mDrawingFrame = mFrame;
    mFrame = (mFrame + 1) % kFrames;
    FrameStore& f = mFrames[mFrame];
    // Clearing keeps the capacity reserved by InitPools, so refilling a list allocates nothing.
    for (auto& list : f.layers)
        list.clear();
    // Only records used in this frame's previous turn are cleared, which is why recordCount is
    // reset after the loop.
    for (uint32_t i = 0; i < f.recordCount && i < mRecordLimit; ++i)
        f.records[i].Clear();
    f.vertexUsed = f.indexUsed = f.recordCount = 0;
    mTotals[0] = mTotals[1] = mTotals[2] = 0;
    const bool widescreen = eIsWidescreen();
    if (!mProjectionBuilt || widescreen != mWidescreen)
        RebuildProjection(widescreen);
    // Zero is skipped when the counter wraps, since an empty LastKey carries it as its frame id.
    ++mFrameSerial;
    if (mFrameSerial == 0)
        mFrameSerial = 1;
    // The last record now belongs to the frame being drawn and must not be extended any more. A
    // batch still open is abandoned for the same reason.
    mLast = LastKey{};
    mOpen = false;
    mEnabled = false;
}

// Starts a batch at the free end of the current pools without reserving anything. Calling it while
// a batch is open discards that batch's quads.
void SimpleDeferredRenderer::Begin(int32_t mode, uint32_t flags, int32_t layer)
{
    FrameStore& f = mFrames[mFrame];
    mMode = mode;
    mFlags = flags;
    mLayer = layer;
    mWorldBatch = false;
    mStride = 0;
    mTexture = mSecondTexture = nullptr;
    mVertexCount = mSavedVertexCount = mIndexCount = mSavedIndexCount = 0;
    mStateWord = 0;
    // No vertex index reaches this value, so the keys of the previous batch cannot match in the
    // new one.
    for (RecentKey& r : mRecent)
        r.index = UINT32_MAX;
    mOpen = true;
    mBatchBase = f.vertices ? f.vertices.get() + f.vertexUsed : nullptr;
    mIndexWrite = f.indices ? f.indices.get() + f.indexUsed : nullptr;
    mEnabled = mBatchBase != nullptr && mIndexWrite != nullptr && f.recordCount < mRecordLimit;
    if (!mEnabled)
        ++mDropped;
}

// A null texture keeps the batch's current one. The scale is computed here, so SetUVNumerators
// must come first to have an effect: numerator 0.5 and width 256 give 1/512. Vertices already
// written keep their old scale.
void SimpleDeferredRenderer::SetTexture(eTextureInfo* texture)
{
    if (!mEnabled || texture == nullptr)
        return;
    mTexture = texture;
    mUVScale[0] = texture->width != 0 ? mUVNumerator[0] / float(texture->width) : 0.0f;
    mUVScale[1] = texture->height != 0 ? mUVNumerator[1] / float(texture->height) : 0.0f;
}

// Null is accepted here, unlike in SetTexture, and removes the second texture.
void SimpleDeferredRenderer::SetSecondTexture(eTextureInfo* texture)
{
    if (mEnabled)
        mSecondTexture = texture;
}

void SimpleDeferredRenderer::SetViewProjection(const bMatrix4& viewProjection)
{
    mWorldBatch = true;
    mWorldMatrix = viewProjection;
}

void SimpleDeferredRenderer::SetClipRect(float left, float top, float right, float bottom)
{
    mClip[0] = left, mClip[1] = top, mClip[2] = right, mClip[3] = bottom;
}

// Writes one corner and its index, or only an index when a recent vertex matches. AddPoly has
// already checked the room, so nothing is checked here. The layout in floats is position 0 to 3
// with w at 1, colour 4 to 7, first coordinates 8 and 9, second coordinates 10 and 11.
void SimpleDeferredRenderer::AddVertex(const float* position, const uint8_t* colour, const float* uv, const float* uv2,
                                       const bMatrix4* matrix)
{
    float p[3] = {position[0], position[1], position[2]};
    if (matrix != nullptr) {
        const bMatrix4& m = *matrix;
        // Copied first because each output needs all three inputs while p is being overwritten.
        const float x = p[0], y = p[1], z = p[2];
        p[0] = x * m.v0.x + y * m.v1.x + z * m.v2.x + m.v3.x;
        p[1] = x * m.v0.y + y * m.v1.y + z * m.v2.y + m.v3.y;
        p[2] = x * m.v0.z + y * m.v1.z + z * m.v2.z + m.v3.z;
    }
    float s = 0.0f, t = 0.0f;
    if (mStride > 9) {
        s = Clamp01(uv[0]) * mUVScale[0];
        t = Clamp01(uv[1]) * mUVScale[1];
    }
    // Share a vertex among the six most recently written ones with the same position (and
    // coordinates), compared at a fixed precision, and the same colour: a quad drawn over another
    // of the same corners in another colour keeps its own colour (it took the other's and did not
    // show).
    const bool textured = mStride > 8;
    // Positions are compared in hundredths: x of 10.001 and 10.004 both give -1000 and may share,
    // while 10.025 gives -1002 and may not.
    const int32_t key[6] = {Truncate(p[0] * -100.0f), Truncate(p[1] * -100.0f), Truncate(p[2] * -100.0f),
                            textured ? Truncate(s * 1000.0f) : 0, textured ? Truncate(t * 1000.0f) : 0,
                            int32_t(uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 |
                                    uint32_t(colour[3]) << 24)};
    const uint32_t searched = mVertexCount < 6 ? mVertexCount : 6;
    for (uint32_t k = 1; k <= searched; ++k) {
        const uint32_t index = mVertexCount - k;
        // Vertex 6 takes slot 0 from vertex 0. If a clip then takes vertex 6 back, the count is 6
        // again and the search reaches index 0, whose slot still says 6.
        RecentKey& recent = mRecent[index % 6];
        if (recent.index != index) {
            // The slot was taken by a vertex that a clip took back: the key from the vertex itself.
            const float* v = mBatchBase + size_t(index) * mStride;
            // Rounding undoes the division by 255; truncation could turn a stored byte 51 into 50.
            uint32_t bytes = 0;
            for (int c = 0; c < 4; ++c)
                bytes |= uint32_t(std::lround(std::clamp(v[4 + c], 0.0f, 1.0f) * 255.0f)) << (8 * c);
            recent = RecentKey{{Truncate(v[0] * -100.0f), Truncate(v[1] * -100.0f), Truncate(v[2] * -100.0f),
                                textured ? Truncate(v[8] * 1000.0f) : 0, textured ? Truncate(v[9] * 1000.0f) : 0,
                                int32_t(bytes)},
                               index};
        }
        // Field by field: the keys were just stored as 32-bit words.
        if (recent.k[0] != key[0] || recent.k[1] != key[1] || recent.k[2] != key[2] || recent.k[3] != key[3] ||
            recent.k[4] != key[4] || recent.k[5] != key[5])
            continue;
        // Indices count from the batch's first vertex; SubmitBatch shifts them when it merges.
        mIndexWrite[mIndexCount++] = uint16_t(index);
        return;
    }
    mRecent[mVertexCount % 6] = RecentKey{{key[0], key[1], key[2], key[3], key[4], key[5]}, mVertexCount};
    float* v = mBatchBase + size_t(mVertexCount) * mStride;
    v[0] = p[0], v[1] = p[1], v[2] = p[2], v[3] = 1.0f;
    for (int c = 0; c < 4; ++c)
        v[4 + c] = kByteFractions.v[colour[c]];
    if (mStride > 9) {
        v[8] = s;
        v[9] = t;
    }
    if (mStride == 12) {
        v[10] = uv2[0];
        v[11] = uv2[1];
    }
    mIndexWrite[mIndexCount++] = uint16_t(mVertexCount);
    ++mVertexCount;
}

void SimpleDeferredRenderer::ClipLastTriangle()
{
    // The clip rectangle is the 2-D screen's: world-space quads are not tested against it.
    if (!mClipping || mWorldBatch || mStateWord == 1 || mStateWord == 2 || mIndexCount < 3)
        return;
    // Each corner gets one bit per side it lies beyond: 1 left, 2 right, 4 below, 8 above. A bit
    // common to all three means the triangle cannot touch the rectangle. With x limits 0 and 1280
    // and y inside, x of -5, -3, -1 gives 1, 1, 1 and is removed; -5, 640, 1300 gives 1, 0, 2 and
    // stays.
    uint32_t codes[3];
    for (int i = 0; i < 3; ++i) {
        const float* v = mBatchBase + size_t(mIndexWrite[mIndexCount - 3 + uint32_t(i)]) * mStride;
        uint32_t c = 0;
        if (v[0] < mClip[0])
            c |= 1;
        if (v[0] > mClip[2])
            c |= 2;
        if (v[1] > mClip[3])
            c |= 4;
        if (v[1] < mClip[1])
            c |= 8;
        codes[i] = c;
    }
    if ((codes[0] & codes[1] & codes[2]) != 0) {
        // Vertices shared with earlier triangles lie below the saved count and survive.
        mVertexCount = mSavedVertexCount;
        mIndexCount = mSavedIndexCount;
    }
}

void SimpleDeferredRenderer::AddPoly(const ePoly& poly, const bMatrix4* matrix)
{
    if (!mEnabled)
        return;
    // The first quad fixes the layout for the whole batch, so textures must be set before it.
    if (mStride == 0)
        mStride = mSecondTexture != nullptr ? 12 : (mTexture != nullptr ? 10 : 8);
    const FrameStore& f = mFrames[mFrame];
    // The used counts leave out the open batch, so the test below adds the batch's own counts.
    const size_t freeFloats = f.vertexCapacity - f.vertexUsed;
    const size_t freeIndices = f.indexCapacity - f.indexUsed;
    // Room for the quad's six vertices and indices, and indices that still fit 16 bits.
    if ((size_t(mVertexCount) + 6) * mStride > freeFloats || size_t(mIndexCount) + 6 > freeIndices ||
        mVertexCount + 6 > kMaxRecordVertices) {
        // The whole batch is lost, quads already in it included: SubmitBatch returns 0 while
        // mEnabled is false, and the next Begin starts at the same pool position.
        ++mDropped;
        mEnabled = false;
        return;
    }
    ++mQuadsAdded;
    // Both triangles use the diagonal 0-2, which the vertex search finds again: four distinct
    // corners give 4 vertices and 6 indices.
    static const int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& tri : kTriangles) {
        mSavedVertexCount = mVertexCount;
        mSavedIndexCount = mIndexCount;
        for (int c : tri)
            AddVertex(poly.corners[c], poly.colours[c], poly.uv[c], poly.uv2[c], matrix);
        ClipLastTriangle();
    }
    mStateWord = 0;
}

uint32_t SimpleDeferredRenderer::SubmitBatch()
{
    if (!mOpen)
        return 0;
    mOpen = false;
    const uint32_t added = mVertexCount;
    if (!mEnabled || mVertexCount == 0)
        return 0;
    FrameStore& f = mFrames[mFrame];
    // The layer is tested here rather than in Begin because SetLayer may change it until now.
    if (f.recordCount >= mRecordLimit || mLayer < 0 || mLayer >= kLayers) {
        ++mDropped;
        return 0;
    }
    // Merging needs equal state and also adjoining memory, since one draw reads its vertices and
    // indices as single arrays. The totals must fit 16 bits too: 65000 indices plus 600 exceed
    // 65535 and open a new record.
    cSimpleDraw::DrawParameters* last = mLast.record;
    const bool continues =
        last != nullptr && mLast.frameId == mFrameSerial && mLast.mode == mMode && mLast.diffuse == mTexture &&
        mLast.mask == mSecondTexture && mLast.flags == mFlags && mLast.layer == mLayer && mLast.world == mWorldBatch &&
        (!mWorldBatch || std::memcmp(&last->world, &mWorldMatrix, sizeof mWorldMatrix) == 0) &&
        last->vertexStride == mStride * 4 &&
        static_cast<const float*>(last->vertices) + size_t(last->vertexCount) * mStride == mBatchBase &&
        last->indices + last->indexCount == mIndexWrite && mRunningBase + mVertexCount <= kMaxRecordVertices &&
        uint32_t(last->indexCount) + mIndexCount <= 0xFFFFu;
    if (continues) {
        // After a record of 8 vertices, batch indices 0, 1, 2 become 8, 9, 10.
        for (uint32_t i = 0; i < mIndexCount; ++i)
            mIndexWrite[i] = uint16_t(mIndexWrite[i] + mRunningBase);
        last->indexCount = uint16_t(last->indexCount + mIndexCount);
        last->vertexCount += mVertexCount;
        mRunningBase += mVertexCount;
    } else {
        cSimpleDraw::DrawParameters& r = f.records[f.recordCount];
        r.Clear();
        r.primitiveType = mMode == kPrimLineList ? kPrimLineList : kPrimTriangleList;
        r.frameId = mFrameSerial;
        if (mTexture != nullptr)
            r.SetTexture1(mTexture);
        if (mSecondTexture != nullptr)
            r.SetTexture2(mSecondTexture);
        r.indices = mIndexWrite;
        r.indexCount = uint16_t(mIndexCount);
        r.vertices = mBatchBase;
        r.vertexStride = mStride * 4;
        r.vertexCount = mVertexCount;
        r.flags = mFlags;
        r.world = mWorldBatch ? mWorldMatrix : mProjection;
        // The list and mLast can hold the address because the records are a fixed array that does
        // not move while the frame is filled.
        f.layers[mLayer].push_back(&r);
        mRunningBase = mVertexCount;
        mLast = LastKey{mMode, mTexture, mSecondTexture, mFlags, mLayer, mWorldBatch, mFrameSerial, &r};
        ++f.recordCount;
    }
    // Indices advance by elements but vertices by floats: 4 vertices of stride 10 add 40.
    f.indexUsed += mIndexCount;
    f.vertexUsed += mVertexCount * mStride;
    mTotals[0] += mVertexCount;
    mTotals[1] += mIndexCount;
    mTotals[2] += 1;
    // The write pointers stay where they were, so Begin must run before another quad is added.
    mVertexCount = mIndexCount = 0;
    return added;
}

// Leaves the batch open, so the caller still has to submit it.
void SimpleDeferredRenderer::DrawPoly(const ePoly& poly, eTextureInfo* texture)
{
    SetTexture(texture);
    AddPoly(poly);
}

void SimpleDeferredRenderer::DrawPoly2(const ePoly& poly, eTextureInfo* texture, eTextureInfo* second)
{
    SetTexture(texture);
    SetSecondTexture(second);
    AddPoly(poly);
}

// A full batch of one quad with Begin's defaults, replacing any open batch. Consecutive calls with
// the same texture can still end up in one record.
uint32_t SimpleDeferredRenderer::DrawPolyNow(const ePoly& poly, eTextureInfo* texture, const bMatrix4* matrix)
{
    Begin();
    SetTexture(texture);
    AddPoly(poly, matrix);
    return SubmitBatch();
}

void SimpleDeferredRenderer::DrawLayer(void* /*context*/, int32_t layer)
{
    cSimpleDraw& simple = eGetSimpleDraw();
    if (!simple.Initialised())
        simple.Init();
    if (layer == -1 || layer < 0 || layer >= kLayers)
        return;
    // Reads the frame BeginFrame set aside, not the one being filled, in the order the records
    // were submitted.
    for (cSimpleDraw::DrawParameters* record : mFrames[mDrawingFrame].layers[layer])
        record->Draw(nullptr);
    // An unbalanced stencil mask does not carry into the next layer: neither its count nor what it
    // left in the stencil buffer.
    if (gSimpleStencilDepth != 0) {
        gSimpleStencilDepth = 0;
        if (gD3DDevice != nullptr)
            gD3DDevice->Clear(0, nullptr, host::d3d9::D3DCLEAR_STENCIL, 0, 1.0f, 0);
    }
}

void SimpleDeferredRenderer::DrawLayerDefault(void* object, int32_t layer)
{
    DrawLayer(object, layer);
}

uint32_t SimpleDeferredRenderer::RecordCount(int frame) const
{
    return mFrames[frame].recordCount;
}

uint32_t SimpleDeferredRenderer::VertexFloats(int frame) const
{
    return mFrames[frame].vertexUsed;
}

uint32_t SimpleDeferredRenderer::IndexCount(int frame) const
{
    return mFrames[frame].indexUsed;
}

const std::vector<cSimpleDraw::DrawParameters*>& SimpleDeferredRenderer::Layer(int frame, int layer) const
{
    return mFrames[frame].layers[layer];
}

const float* SimpleDeferredRenderer::VertexBase(int frame) const
{
    return mFrames[frame].vertices.get();
}

SimpleDeferredRenderer& eGetSimpleDeferredRenderer()
{
    // Built once on first use and never deleted, so the pools last until the process ends.
    static SimpleDeferredRenderer* renderer = [] {
        auto* r = new SimpleDeferredRenderer();
        r->InitPools(SimpleDeferredRenderer::kQuadBudgetLarge, SimpleDeferredRenderer::kIndexBudget, true);
        return r;
    }();
    return *renderer;
}
