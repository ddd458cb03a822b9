#pragma once
// The immediate quad renderer: the game thread's textured quads of a frame collected into
// triangle batches (one per texture state), each closed batch a draw record in one of 24 layers
// of the frame; the render thread draws the layers later, layer by layer. Three frames rotate:
// while the render thread draws frame N the game thread fills frame N + 1 and N + 2 is free.
//
// Within a batch duplicate vertices among the six most recent ones are shared, triangles wholly
// outside the clip rectangle are taken back, and a batch that continues the frame's last record
// (same primitive mode, textures, flags and layer) is merged into it. All storage is allocated up
// front (InitPools); what does not fit is dropped and counted, never written past the pools.
#include "game/core/math/bMatrix.h"
#include "game/render/device/effects/cSimpleDraw.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ePoly;
struct eTextureInfo;

class SimpleDeferredRenderer {
public:
    static constexpr int kFrames = 3;
    static constexpr int kLayers = 24;
    // The front end's screens: the layer the composed frame draws last, over the rear-view
    // mirror and the letterbox.
    static constexpr int kFrontEndLayer = 23;
    // Record counts per frame with the large-pool setting on / off, and the quad budgets.
    static constexpr uint32_t kRecordsLarge = 2048;
    static constexpr uint32_t kRecordsSmall = 500;
    static constexpr uint32_t kQuadBudgetLarge = 24000;
    static constexpr uint32_t kQuadBudgetSmall = 13000;
    static constexpr uint32_t kIndexBudget = 24000;

    SimpleDeferredRenderer();
    ~SimpleDeferredRenderer();
    SimpleDeferredRenderer(const SimpleDeferredRenderer&) = delete;
    SimpleDeferredRenderer& operator=(const SimpleDeferredRenderer&) = delete;

    // Frees the previous pools and allocates, per frame, `quadBudget` x 10 vertex floats, the
    // records (N = 2048 when `large`, else 500), `indexBudget` 16-bit indices and 24 layer lists of
    // capacity N; then resets the frame state and sets the two UV numerators to 0.5.
    void InitPools(uint32_t quadBudget, uint32_t indexBudget, bool large);
    void ReleaseFrameStorage();

    // Game thread, once per frame: the next frame becomes the one filled (its lists, records and
    // counts emptied); the frame filled so far becomes the one drawn.
    void BeginFrame();

    // A batch: mode 4 triangles (2 lines), the flags of its records, the target layer.
    void Begin(int32_t mode = kPrimTriangleList, uint32_t flags = 0, int32_t layer = 0);
    void BeginBatch(int32_t mode, uint32_t flags) { Begin(mode, flags); }
    void SetLayer(int32_t layer) { mLayer = layer; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    uint32_t Flags() const { return mFlags; }
    void SetTexture(eTextureInfo* texture);
    void SetSecondTexture(eTextureInfo* texture);
    void SetUVNumerators(float u, float v) { mUVNumerator[0] = u, mUVNumerator[1] = v; }
    float UVNumeratorU() const { return mUVNumerator[0]; }
    float UVNumeratorV() const { return mUVNumerator[1]; }
    void SetClipRect(float left, float top, float right, float bottom);
    // Makes the open batch one of world-space quads: its record draws through `viewProjection` (a
    // view's camera) instead of the 2-D screen's projection, and merges only with a record drawn
    // through the same matrix. Begin makes the next batch a screen batch again.
    void SetViewProjection(const bMatrix4& viewProjection);
    bool WorldBatch() const { return mWorldBatch; }
    void SetClipping(bool on) { mClipping = on; }
    // Adds the quad's two triangles to the batch (positions through `matrix` when given).
    void AddPoly(const ePoly& poly, const bMatrix4* matrix = nullptr);
    // Closes the batch into a record of the frame (merged into the last record when it continues
    // it); returns the vertices the batch added.
    uint32_t SubmitBatch();
    // The name the submission calls close their primitive by.
    void EndPrimitive() { SubmitBatch(); }

    void DrawPoly(const ePoly& poly, eTextureInfo* texture);
    void DrawPoly2(const ePoly& poly, eTextureInfo* texture, eTextureInfo* second);
    uint32_t DrawPolyNow(const ePoly& poly, eTextureInfo* texture, const bMatrix4* matrix);

    // Render thread: draws the records of layer `layer` of the frame being drawn, in order; layer
    // -1 draws nothing. Initialises the simple draw first when needed; the stencil depth is 0
    // afterwards.
    void DrawLayer(void* context, int32_t layer);
    void DrawLayerDefault(void* object, int32_t layer);

    // ---- state (tests and the run's report) ----
    int Frame() const { return mFrame; }
    int PreviousFrame() const { return mPreviousFrame; }
    int DrawingFrame() const { return mDrawingFrame; }
    bool Enabled() const { return mEnabled; }
    bool Widescreen() const { return mWidescreen; }
    const bMatrix4& Projection2D() const { return mProjection; }
    float UVScaleU() const { return mUVScale[0]; }
    float UVScaleV() const { return mUVScale[1]; }
    uint32_t RecordLimit() const { return mRecordLimit; }
    uint32_t RecordCount(int frame) const;
    uint32_t VertexFloats(int frame) const;  // vertex floats used
    uint32_t IndexCount(int frame) const;
    const std::vector<cSimpleDraw::DrawParameters*>& Layer(int frame, int layer) const;
    const float* VertexBase(int frame) const;
    // Quads or records dropped since construction (the global budget counter of the frame).
    uint32_t Dropped() const { return mDropped; }
    uint64_t QuadsAdded() const { return mQuadsAdded; }
    uint32_t BatchVertices() const { return mVertexCount; }

private:
    struct FrameStore {
        std::unique_ptr<float[]> vertices;
        uint32_t vertexCapacity = 0; // floats
        uint32_t vertexUsed = 0;
        std::unique_ptr<uint16_t[]> indices;
        uint32_t indexCapacity = 0;
        uint32_t indexUsed = 0;
        std::unique_ptr<cSimpleDraw::DrawParameters[]> records;
        uint32_t recordCount = 0;
        std::vector<cSimpleDraw::DrawParameters*> layers[kLayers];
    };
    struct LastKey {
        int32_t mode = -1;
        const eTextureInfo* diffuse = nullptr;
        const eTextureInfo* mask = nullptr;
        uint32_t flags = 0;
        int32_t layer = -1;
        bool world = false;
        uint32_t frameId = 0;
        cSimpleDraw::DrawParameters* record = nullptr;
    };

    void AddVertex(const float* position, const uint8_t* colour, const float* uv, const float* uv2,
                   const bMatrix4* matrix);
    void ClipLastTriangle();
    void RebuildProjection(bool widescreen);

    FrameStore mFrames[kFrames];
    uint32_t mRecordLimit = 0;
    int mFrame = 0;
    int mPreviousFrame = 0;
    int mDrawingFrame = 0;
    uint32_t mFrameSerial = 1;  // frame id stamped into records (never 0)

    // the open batch
    bool mOpen = false;
    bool mEnabled = false;
    int32_t mMode = kPrimTriangleList;
    uint32_t mFlags = 0;
    int32_t mLayer = 0;
    uint32_t mStride = 0;        // floats; 0 until the first quad
    float* mBatchBase = nullptr; // first vertex of the batch in the frame's storage
    uint32_t mVertexCount = 0;
    uint32_t mSavedVertexCount = 0;
    uint32_t mIndexCount = 0;
    uint32_t mSavedIndexCount = 0;
    uint16_t* mIndexWrite = nullptr; // the batch's first index
    eTextureInfo* mTexture = nullptr;
    eTextureInfo* mSecondTexture = nullptr;
    uint32_t mStateWord = 0;
    LastKey mLast;
    // The compare keys of the latest vertices, by vertex index modulo 6.
    struct RecentKey {
        int32_t k[6]; // position (3), texture coordinates (2), colour bytes
        uint32_t index;
    };
    RecentKey mRecent[6] = {};
    uint32_t mRunningBase = 0; // vertices of the last record (its indices are based on them)

    float mUVScale[2] = {1.0f, 1.0f};
    float mUVNumerator[2] = {0.5f, 0.5f};
    float mClip[4] = {0.0f, 0.0f, 1280.0f, 720.0f};
    bool mClipping = false;
    bool mWorldBatch = false;
    bMatrix4 mWorldMatrix;
    bool mWidescreen = false;
    bool mProjectionBuilt = false;
    bMatrix4 mProjection;
    uint32_t mDropped = 0;
    uint64_t mQuadsAdded = 0;
    uint64_t mTotals[3] = {};
};

// The render globals' quad renderer (its pools made at the first use with the large setting).
SimpleDeferredRenderer& eGetSimpleDeferredRenderer();
