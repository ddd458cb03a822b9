#pragma once
// WorldModel: a model drawn at a place in the world that is not track geometry (props, detached
// car parts, markers, scene characters). It holds up to four models of solids (levels of detail:
// entry 2 the reduced model, entry 3 the pass-specific one), a SpaceNode or its own matrix that
// places it, render flags that decide the passes it takes part in, and visibility switches. Every
// live world model is in one global list (new ones at the head) that the world renderer walks once
// per view. Objects come from "WorldModelSlotPool" (256 slots). Game thread only.
#include "game/core/list/bList.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>

class eView;
class eModel;
class eTextureReplacementTable;
class SpaceNode;

// One entry of a part hierarchy: its model, its transform relative to its parent's, its parent
// index (-1 for the root) and whether it is hidden.
struct WorldModelPart {
    eModel* model = nullptr;
    bMatrix4 transform{};
    int32_t parent = -1;
    bool hidden = false;
};
struct WorldModelHierarchy {
    const WorldModelPart* parts = nullptr;
    int32_t count = 0;
};

// What the draws of world models did (the light contexts are a stand-in: they are counted).
struct WorldModelDrawStats {
    uint32_t submitted = 0;       // draws handed to a view
    uint32_t lightContexts = 0;   // light contexts asked for lit models
    uint32_t matrixOverflows = 0; // draws dropped: no frame memory for their matrix or palette
    uint32_t skinned = 0;         // draws handed with their space node's skinning matrices
};

class WorldModel : public bTNode<WorldModel> {
public:
    static constexpr int kPoolSlots = 256;
    static constexpr int kModelSlots = 4;
    // Pass flags.
    static constexpr uint32_t kPassSpecificModel = 0x1000;
    static constexpr uint32_t kPassAlwaysDrawOnly = 0x200000;
    static constexpr uint32_t kPassKindOne = 0xC000000;

    // Objects come from the pool while it exists (null when it is full); without the pool, and for
    // larger derived objects, from the heap. Delete gives each back where it came from.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* slot);
    static void CreatePool();
    static bool DeletePool();
    static int LiveCount();

    // The constructors of the owners (each ends with Init):
    // a model of one solid placed by a matrix;
    WorldModel(uint32_t solidKey, const bMatrix4* matrix, uint8_t value, uint8_t kind);
    // a model of one solid placed by a space node;
    WorldModel(SpaceNode* space, uint32_t solidKey, uint8_t value, uint8_t kind);
    // a model per non-zero key (levels of detail) placed by a space node; Current is the first
    // index that got a model (-1 when none did).
    WorldModel(SpaceNode* space, const uint32_t solidKeys[4], uint8_t value, uint8_t kind);
    // an animated model of one solid (the animation is looked up by key; none is built here).
    WorldModel(uint32_t nameKey, uint32_t animationKey, uint32_t solidKey, const bMatrix4* matrix);
    // Releases the models to the model pool, the space node and the animation; leaves the list.
    virtual ~WorldModel();
    WorldModel(const WorldModel&) = delete;
    WorldModel& operator=(const WorldModel&) = delete;

    // ---- virtual operations, in slot order ----
    virtual bool IsCullable() const { return mCullable != 0; }
    // The space node's world matrix, else the own matrix.
    virtual const bMatrix4& GetMatrix() const;
    // The fourth row of that matrix.
    virtual bVector3 GetPosition() const;
    virtual bool IsVisible() const { return mVisible != 0; }
    virtual bool IsKindOne() const { return mKind == 1; }
    // The space node's hidden flag word; false without a node.
    virtual bool IsNodeHidden() const;
    virtual void SetVisible(bool visible) { mVisible = visible ? 1 : 0; }
    virtual void SetRenderFlags(uint32_t flags) { mRenderFlags = flags; }
    virtual bool IsShownInSplitScreen() const { return mSplitScreen != 0; }
    virtual void SetShownInSplitScreen(bool shown) { mSplitScreen = shown ? 1 : 0; }
    // The current model's solid detail size (0 without a model).
    virtual float GetModelInfo() const;
    // The level of detail for the view (algorithm in WorldModel.cpp).
    virtual eModel* SelectModel(const eView& view) const;
    virtual eModel* GetCurrentModel() const;
    virtual void Render(eView& view, uint32_t passFlags);
    // The current model's solid flags, 0 without one.
    virtual uint32_t GetModelFlags() const;
    // Places the model by a matrix (rows: rotation, then the position): see SetMatrix(pointer).
    virtual void SetMatrix(const bMatrix4& matrix);

    // null: hidden, placement unchanged; else shown, the matrix to the space node or the own one.
    void SetMatrix(const bMatrix4* matrix);
    // Submits one model at a matrix (the box widened by `boundsOffset` meanwhile).
    void SubmitModel(eModel* model, eView& view, uint32_t passFlags, float boundsOffset, const bMatrix4& matrix);
    // Draws part `index` (the root only while its own bit is enabled) and its enabled children.
    void SubmitHierarchy(int index, eView& view, uint32_t passFlags, const bMatrix4& matrix, int depth = 0);
    // The current model's box; zeros without a model.
    void GetBounds(bVector3* min, bVector3* max) const;
    // A model of the pool for the key when a solid of that key is loaded; null otherwise.
    static eModel* NewModel(uint32_t solidKey);
    // Binds a texture replacement table to models 0 .. model count - 1 and to model 3.
    void SetReplacementTable(eTextureReplacementTable* table);

    // ---- state ----
    int32_t Current() const { return mCurrent; }
    int32_t ModelCount() const { return mModelCount; }
    eModel* Model(int i) const { return (i >= 0 && i < kModelSlots) ? mModels[i] : nullptr; }
    void SetModel(int i, eModel* model);
    // Model i (0-3) becomes current when it exists; false (nothing changed) otherwise.
    bool SetCurrent(int i);
    // A word its owner keeps with the model (an animated prop node's value).
    uint32_t OwnerValue() const { return mOwnerValue; }
    void SetOwnerValue(uint32_t value) { mOwnerValue = value; }
    SpaceNode* Space() const { return mSpace; }
    uint32_t RenderFlags() const { return mRenderFlags; }
    uint32_t NameKey() const { return mNameKey; }
    float BoundingRadius() const { return mRadius; }
    void SetBoundingRadius(float radius) { mRadius = radius; }
    uint32_t LastDrawnFrame() const { return mLastDrawnFrame; }
    uint32_t SeenFrame() const { return mSeenFrame; }
    uint8_t Value() const { return mValue; }
    uint8_t Kind() const { return mKind; }
    void SetCullable(bool on) { mCullable = on ? 1 : 0; }
    void SetLit(bool on) { mLit = on ? 1 : 0; }
    void SetAlwaysDraw(bool on) { mAlwaysDraw = on ? 1 : 0; }
    bool AlwaysDraw() const { return mAlwaysDraw != 0; }
    void SetHierarchy(const WorldModelHierarchy* hierarchy, int32_t root, int32_t mask);
    void SetBoneOffset(const bVector3* offset);

    // ---- the global list ----
    static WorldModel* First();
    WorldModel* Next() const;
    static int Count();
    // Deletes every world model in the list.
    static void DestroyAll();
    // The first world model whose name key matches, or null.
    static WorldModel* Find(uint32_t key);

    // ---- settings and records ----
    // The projected size at or above which the full model is drawn (18).
    static int& FullDetailSize();
    // A view's minimum projected size (4 unless set).
    static int MinimumPixelSize(int viewId);
    static void SetMinimumPixelSize(int viewId, int size);
    // The frame count world models record as seen / last drawn.
    static uint32_t& FrameCount();
    static WorldModelDrawStats& Stats();

protected:
    // An empty world model (no models, own identity matrix), for owners that derive their own.
    WorldModel();

private:
    void Init(SpaceNode* space, const bMatrix4* matrix, uint8_t value);
    void ClearModels();

    int32_t mCurrent = 0;
    eModel* mModels[kModelSlots] = {};
    bool mHasBoneOffset = false;
    bVector3 mBoneOffset{};
    const WorldModelHierarchy* mHierarchy = nullptr;
    int32_t mHierarchyRoot = 0;
    int32_t mHierarchyMask = -1;
    uint32_t mLastDrawnFrame = 0;
    uint32_t mSeenFrame = 0;
    float mRadius = 0.0f;
    SpaceNode* mSpace = nullptr;
    bMatrix4 mMatrix{};
    uint32_t mRenderFlags = 0;
    int32_t mModelCount = 0;
    uint32_t mNameKey = 0;
    uint32_t mAnimationKey = 0;
    uint8_t mVisible = 1;
    uint8_t mSplitScreen = 1;
    uint8_t mCullable = 0;
    uint8_t mLit = 0;
    uint8_t mAlwaysDraw = 0;
    uint8_t mKind = 0;
    uint8_t mValue = 0;
    uint32_t mOwnerValue = 0;
    bool mLinked = false;
};

// The render frame's walk (draw kind-one and / or the others) and its two-kind form.
void RenderWorldModels(eView& view, uint32_t passFlags, bool drawKindOne, bool drawOthers);
void RenderAllWorldModels(eView& view, uint32_t passFlags);
void DestroyAllWorldModels();
WorldModel* FindWorldModel(uint32_t key);
// The world matrix of an animation transform at p with quaternion (x, y, z, w).
void BuildMatrixFromQuaternion(bMatrix4* out, const bVector3& p, const bVector4& q);
