/*
 * Places models in the world and submits them to views. A WorldModel owns a few model slots and
 * may hang on a SpaceNode or draw a hierarchy of parts; its constructors fill the slots, then Init
 * takes the node reference, measures the radius and links the object into one global list, which
 * the destructor undoes. RenderWorldModels walks that list, and Render filters by pass, picks a
 * slot by pixel size, builds the world matrix and culls. SubmitModel and SubmitHierarchy then hand
 * frame-allocated matrices to the view. Size limits, the frame count and the draw counters are
 * shared by all models.
 */
#include "game/render/world/WorldModel.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/draw/eSolidDraw.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/world/SpaceNode.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Null until CreatePool; until then WorldModels come from the heap.
SlotPool* gWorldModelPool = nullptr;
int gWorldModelsLive = 0;

// Built on first use, so a WorldModel made during static initialisation still finds a list.
bTList<WorldModel>& WorldModelList()
{
    static bTList<WorldModel> list;
    return list;
}

struct WorldModelSettings {
    int fullDetailSize = 18;
    int minimumSize[EVIEW_COUNT];
    uint32_t frameCount = 0;
    WorldModelDrawStats stats;
    WorldModelSettings() { std::fill(std::begin(minimumSize), std::end(minimumSize), 4); }
};
WorldModelSettings& WorldModelGlobals()
{
    static WorldModelSettings settings;
    return settings;
}

// The views that always draw the reduced model: the rear-view mirror, the second player's
// reflection and the environment-map views.
bool WorldModelReducedView(int id)
{
    return id == EVIEW_PLAYER1_RVM || id == EVIEW_PLAYER2_REFLECTION ||
           (id >= EVIEW_ENVMAP_PARABOLOID0_FRONT && id <= EVIEW_ENVMAP_PLANE0_FRONT) ||
           (id >= EVIEW_ENVMAP0F && id <= EVIEW_ENVMAP0D);
}

bMatrix4 WorldModelIdentity()
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    return m;
}

} // namespace

// ---- the pool ----

void* WorldModel::operator new(std::size_t size) noexcept
{
    // Objects larger than a slot, or made before the pool exists, come from the heap. A full pool
    // gives null instead, and as this operator is noexcept, the new expression then skips the
    // constructor and yields null, which callers must check.
    if (gWorldModelPool != nullptr && size <= size_t(gWorldModelPool->slotSize)) {
        if (gWorldModelPool->IsFull())
            return nullptr;
        return gWorldModelPool->Malloc();
    }
    return ::operator new(size, std::nothrow);
}

void WorldModel::operator delete(void* slot)
{
    if (slot == nullptr)
        return;
    // The slot number tells where the memory came from, so an object made on the heap before
    // CreatePool still goes back to the heap.
    if (gWorldModelPool != nullptr && gWorldModelPool->GetSlotNumber(slot) >= 0) {
        gWorldModelPool->Free(slot);
        return;
    }
    ::operator delete(slot);
}

void WorldModel::CreatePool()
{
    if (gWorldModelPool != nullptr)
        return;
    // The slot size is rounded up to a multiple of 16: 200 bytes would take 208.
    gWorldModelPool = bNewSlotPool(int((sizeof(WorldModel) + 15) & ~size_t(15)), kPoolSlots, "WorldModelSlotPool", 0, 0);
    if (gWorldModelPool != nullptr)
        gWorldModelPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
}

bool WorldModel::DeletePool()
{
    if (gWorldModelPool == nullptr)
        return true;
    // Refuses while slots are taken, since live objects would lose their memory; the caller can
    // delete them and try again.
    if (gWorldModelPool->inUse != 0)
        return false;
    bDeleteSlotPool(gWorldModelPool);
    gWorldModelPool = nullptr;
    return true;
}

int WorldModel::LiveCount() { return gWorldModelsLive; }

// ---- construction ----

eModel* WorldModel::NewModel(uint32_t solidKey)
{
    // A zero key or a solid that is not found leaves the slot empty. The WorldModel is still
    // built, with a model count of 0 if no slot is filled.
    if (solidKey == 0 || eFindSolid(solidKey) == nullptr)
        return nullptr;
    return eNewModel(solidKey);
}

WorldModel::WorldModel() { Init(nullptr, nullptr, 0); }

WorldModel::WorldModel(uint32_t solidKey, const bMatrix4* matrix, uint8_t value, uint8_t kind)
{
    mNameKey = solidKey;
    mKind = kind;
    // Slots must be filled before Init, which counts and tags them and measures the radius from
    // the current one.
    mModels[0] = NewModel(solidKey);
    Init(nullptr, matrix, value);
}

WorldModel::WorldModel(SpaceNode* space, uint32_t solidKey, uint8_t value, uint8_t kind)
{
    mNameKey = solidKey;
    mKind = kind;
    mModels[0] = NewModel(solidKey);
    Init(space, nullptr, value);
}

WorldModel::WorldModel(SpaceNode* space, const uint32_t solidKeys[4], uint8_t value, uint8_t kind)
{
    mKind = kind;
    mCurrent = -1;
    for (int i = 0; i < kModelSlots; ++i) {
        mModels[i] = NewModel(solidKeys[i]);
        // The first filled slot becomes current, and -1 stays when none is. If only slots 1 and 2
        // load, slot 1 is current.
        if (mModels[i] != nullptr && mCurrent < 0)
            mCurrent = i;
    }
    // The name is the first key when it is set, even if its solid was not found; otherwise it is
    // the current slot's key.
    mNameKey = solidKeys[0] != 0 ? solidKeys[0] : solidKeys[std::max(mCurrent, 0)];
    Init(space, nullptr, value);
}

bool WorldModel::SetCurrent(int i)
{
    // Refusing an empty slot keeps the previous choice, so a failed call changes nothing.
    if (i < 0 || i >= kModelSlots || mModels[i] == nullptr)
        return false;
    mCurrent = i;
    return true;
}

WorldModel::WorldModel(uint32_t nameKey, uint32_t animationKey, uint32_t solidKey, const bMatrix4* matrix)
{
    // The name is given separately from the solid, so Find matches nameKey here and not solidKey.
    mNameKey = nameKey;
    mAnimationKey = animationKey;
    mKind = 0;
    mModels[0] = NewModel(solidKey);
    Init(nullptr, matrix, 1);
}

void WorldModel::Init(SpaceNode* space, const bMatrix4* matrix, uint8_t value)
{
    mLastDrawnFrame = mSeenFrame = 0;
    mVisible = 1;
    mSplitScreen = 1;
    mCullable = 0;
    mMatrix = WorldModelIdentity();
    mSpace = space;
    // The matching Release is in the destructor. The node is set before the matrix because
    // SetMatrix writes to the node when there is one.
    if (mSpace != nullptr)
        mSpace->AddRef();
    // A null matrix is skipped here because SetMatrix(nullptr) would hide the new model.
    if (matrix != nullptr)
        SetMatrix(matrix);
    mModelCount = 0;
    for (eModel* m : mModels)
        mModelCount += m != nullptr ? 1 : 0;
    // The bounding radius: half the placed box diagonal of the current model; 0.001 without one.
    mRadius = 0.001f;
    if (mModelCount > 0) {
        const eModel* model = GetCurrentModel();
        bVector4 min{}, max{};
        if (model != nullptr && model->GetBounds4(&min, &max)) {
            const bMatrix4& m = GetMatrix();
            const bVector4 d{max.x - min.x, max.y - min.y, max.z - min.z, max.w - min.w};
            bVector4 placed{};
            // Only the diagonal is transformed, so scale in the matrix counts but position does
            // not. A 2 x 4 x 4 box with equal w values and no scale has a diagonal of 6 and a
            // radius of 3. SetMatrix and SetModel do not measure it again.
            bRotateVectorKeepW(&d, &m, &placed);
            const float len = std::sqrt(placed.x * placed.x + placed.y * placed.y + placed.z * placed.z +
                                        placed.w * placed.w);
            mRadius = len > 0.0f ? len * 0.5f : 0.001f;
        }
    }
    // Added at the head, so walks meet the newest model first.
    WorldModelList().AddHead(this);
    mLinked = true;
    ++gWorldModelsLive;
    mValue = value;
    for (int i = 0; i < kModelSlots; ++i)
        if (mModels[i] != nullptr)
            mModels[i]->tag = int16_t(i);
}

void WorldModel::ClearModels()
{
    for (eModel*& m : mModels) {
        // Deletes whatever the slots hold, including models handed over through SetModel, so the
        // caller must not delete those as well.
        if (m != nullptr)
            eDeleteModel(m);
        m = nullptr;
    }
    mModelCount = 0;
}

WorldModel::~WorldModel()
{
    ClearModels();
    if (mSpace != nullptr)
        mSpace->Release();
    mSpace = nullptr;
    // The flag keeps the list and the live count in step, as Init sets it when it changes both.
    if (mLinked) {
        bTList<WorldModel>::Remove(this);
        mLinked = false;
        --gWorldModelsLive;
    }
}

void WorldModel::SetModel(int i, eModel* model)
{
    if (i < 0 || i >= kModelSlots)
        return;
    // Adds one for a filled slot and takes one off for an emptied one; replacing a model with
    // another changes nothing. The old model is not deleted here, so the caller must still hold
    // it.
    mModelCount += (model != nullptr ? 1 : 0) - (mModels[i] != nullptr ? 1 : 0);
    mModels[i] = model;
    if (mCurrent < 0 && model != nullptr)
        mCurrent = i;
}

void WorldModel::SetMatrix(const bMatrix4& matrix) { SetMatrix(&matrix); }

void WorldModel::SetMatrix(const bMatrix4* matrix)
{
    // Null is the way to hide a model; the next real matrix shows it again.
    if (matrix == nullptr) {
        mVisible = 0;
        return;
    }
    mVisible = 1;
    // On a node the matrix is local to it, so GetMatrix, which returns the node's world matrix,
    // may give something else.
    if (mSpace != nullptr)
        mSpace->SetLocalMatrix(*matrix);
    else
        mMatrix = *matrix;
}

void WorldModel::SetHierarchy(const WorldModelHierarchy* hierarchy, int32_t root, int32_t mask)
{
    // Only the pointer is kept, so the hierarchy must outlive its use by this model.
    mHierarchy = hierarchy;
    mHierarchyRoot = root;
    mHierarchyMask = mask;
}

void WorldModel::SetBoneOffset(const bVector3* offset)
{
    mHasBoneOffset = offset != nullptr;
    if (offset != nullptr)
        mBoneOffset = *offset;
}

void WorldModel::SetReplacementTable(eTextureReplacementTable* table)
{
    for (int i = 0; i < std::min(mModelCount, kModelSlots); ++i)
        if (mModels[i] != nullptr)
            mModels[i]->SetReplacementTable(table);
    if (mModels[3] != nullptr)
        mModels[3]->SetReplacementTable(table);
}

// ---- queries ----

const bMatrix4& WorldModel::GetMatrix() const
{
    if (mSpace != nullptr)
        return mSpace->GetWorldMatrix();
    return mMatrix;
}

bVector3 WorldModel::GetPosition() const
{
    const bMatrix4& m = GetMatrix();
    return bVector3{m.v3.x, m.v3.y, m.v3.z};
}

bool WorldModel::IsNodeHidden() const { return mSpace != nullptr && mSpace->Flags() != 0; }

eModel* WorldModel::GetCurrentModel() const
{
    if (mCurrent < 0 || mCurrent >= kModelSlots)
        return nullptr;
    return mModels[mCurrent];
}

float WorldModel::GetModelInfo() const
{
    const eModel* model = GetCurrentModel();
    return model != nullptr && model->GetSolid() != nullptr ? model->GetSolid()->detailSize : 0.0f;
}

uint32_t WorldModel::GetModelFlags() const
{
    const eModel* model = GetCurrentModel();
    return model != nullptr && model->GetSolid() != nullptr ? model->GetSolid()->flags : 0;
}

void WorldModel::GetBounds(bVector3* min, bVector3* max) const
{
    *min = bVector3{0.0f, 0.0f, 0.0f};
    *max = bVector3{0.0f, 0.0f, 0.0f};
    // The box is in the model's own space; callers apply GetMatrix themselves. Without a current
    // model it stays a point at the origin.
    if (const eModel* model = GetCurrentModel())
        model->GetBounds(min, max);
}

eModel* WorldModel::SelectModel(const eView& view) const
{
    // With no slots filled, the hierarchy's root model stands in, so that Render has a box to cull
    // with.
    if (mModelCount == 0) {
        if (mHierarchy == nullptr || mHierarchyRoot < 0 || mHierarchyRoot >= mHierarchy->count)
            return nullptr;
        return mHierarchy->parts[mHierarchyRoot].model;
    }
    // A single model is returned whatever its size; Render's own pixel test still applies to it.
    if (mModelCount == 1 || IsNodeHidden())
        return GetCurrentModel();
    const int id = view.GetId();
    // Slot 2 is the reduced model. If it is empty the result is null and Render draws nothing in
    // these views.
    if (WorldModelReducedView(id))
        return mModels[2];
    const int size = view.GetPixelSize(GetPosition(), mRadius + 6.0f);
    if (mModelCount == 0)
        return nullptr;
    // With the starting limits of 4 and 18, a size of 20 gives the current model, sizes 2 to 17
    // give slot 2, and 1 or less gives nothing.
    if (size >= MinimumPixelSize(id))
        return size >= FullDetailSize() ? GetCurrentModel() : mModels[2];
    return size > 1 ? mModels[2] : nullptr;
}

// ---- drawing ----

void WorldModel::Render(eView& view, uint32_t passFlags)
{
    const int id = view.GetId();
    if (id >= EVIEW_SHADOWMAP10 && id <= EVIEW_SHADOWMAP12 && !mAlwaysDraw)
        return;
    // Stamped before the filters and culling, so it records that a view considered the model;
    // mLastDrawnFrame is set only after submission.
    mSeenFrame = FrameCount();

    // Pass filter: bits 0, 1, 2, 4 and 5 of a pass skip models that have them; bits 6, 7 and 27
    // skip models that lack them; 0x80 and 0x8000000 imply each other.
    uint32_t e = mRenderFlags;
    if ((e & 0x8000080u) != 0)
        e |= 0x8000080u;
    // The constant flips bits 6, 7 and 27 and leaves bits 0, 1, 2, 4 and 5 as they are. For a pass
    // of 0x40, a model without that bit gives 0x40 and is skipped, while one with it gives 0 and
    // goes on. For a pass of 1, a model with bit 0 is skipped.
    if (((e ^ 0xFFFFFFC8u) & passFlags & 0x80000F7u) != 0)
        return;

    // This pass takes slot 3 with no choice by size; a model with that slot empty is left out.
    eModel* model = (passFlags & kPassSpecificModel) != 0 ? mModels[3] : SelectModel(view);
    if (model == nullptr || model->GetSolid() == nullptr)
        return;
    if ((passFlags & kPassAlwaysDrawOnly) != 0 && !mAlwaysDraw)
        return;

    bMatrix4 world = GetMatrix();
    const bMatrix4* attachment = mSpace != nullptr ? mSpace->Attachment() : nullptr;
    if (attachment != nullptr) {
        // The product is written to `world`, so its old value is copied first to be read as an
        // operand.
        const bMatrix4 placed = world;
        bMulMatrix4(attachment, &placed, &world);
    }
    if (mHasBoneOffset) {
        bVector3 rotated{};
        // The offset is in model space: it is turned by the world matrix, then added to the
        // position.
        bRotateVector(&mBoneOffset, &world, &rotated);
        world.v3.x += rotated.x;
        world.v3.y += rotated.y;
        world.v3.z += rotated.z;
    }

    const int minimum = MinimumPixelSize(id);
    // Uses a fixed radius of 35 rather than mRadius, so this works as a distance limit that is the
    // same for large and small models.
    if (view.GetPixelSize(bVector3{world.v3.x, world.v3.y, world.v3.z}, 35.0f) < minimum)
        return;
    bVector3 min{}, max{};
    model->GetBounds(&min, &max);
    bVector3 centre{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    bVector3 half{(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    // The centre stays and the box grows to 2.2 times its size, so an attached model is culled
    // later than its own bounds would allow.
    if (attachment != nullptr)
        half = bVector3{half.x * 2.2f, half.y * 2.2f, half.z * 2.2f};
    if (view.BoxVisible(centre, half, &world) == EVISIBLE_OUTSIDE)
        return;

    // A mask of -1 means no part selection: the chosen model is drawn alone and the hierarchy is
    // not walked.
    if (mHierarchy != nullptr && mHierarchyMask != -1)
        SubmitHierarchy(mHierarchyRoot, view, passFlags, world);
    else
        SubmitModel(model, view, passFlags, 0.0f, world);

    if (id >= EVIEW_FLAILER && id <= EVIEW_PLAYER1_RVM)
        mLastDrawnFrame = FrameCount();
}

void WorldModel::SubmitModel(eModel* model, eView& view, uint32_t passFlags, float boundsOffset, const bMatrix4& matrix)
{
    if (model == nullptr)
        return;
    (void)boundsOffset; // the box is read from the solid; the view takes the model as it is
    // The view gets a pointer, and `matrix` may be a local of Render or SubmitHierarchy, so a copy
    // in frame memory is passed instead.
    bMatrix4* placed = eFrameMallocMatrices(1);
    if (placed == nullptr) {
        ++Stats().matrixOverflows;
        return;
    }
    *placed = matrix;
    // Changed on the copy only, so child parts still build on the unchanged matrix.
    if ((passFlags & kPassSpecificModel) != 0)
        placed->v2.z = -placed->v2.z;
    if (mLit)
        ++Stats().lightContexts;
    // Counted before the palette is allocated, so a model that fails there is in both `submitted`
    // and `matrixOverflows`.
    ++Stats().submitted;
    const bMatrix4* skin = mSpace != nullptr ? mSpace->SkinningMatrices() : nullptr;
    if (skin == nullptr) {
        view.Render(model, placed);
        return;
    }
    // A model on a node with a skeleton draws its skinned entries with a frame copy of the node's
    // matrices.
    bMatrix4* palette = eFrameSkinPalette(*model, skin, mSpace->SkinningCount());
    // Without a palette the model is dropped for this view rather than drawn unskinned.
    if (palette == nullptr) {
        ++Stats().matrixOverflows;
        return;
    }
    ++Stats().skinned;
    view.RenderSkinned(model, placed, palette);
}

void WorldModel::SubmitHierarchy(int index, eView& view, uint32_t passFlags, const bMatrix4& matrix, int depth)
{
    // A chain of distinct parts adds at most count - 1 levels, so the depth test only stops
    // parents that form a loop.
    if (mHierarchy == nullptr || index < 0 || index >= mHierarchy->count || depth > mHierarchy->count)
        return;
    const WorldModelPart& part = mHierarchy->parts[index];
    bMatrix4 placed{};
    // Part transforms are relative to the parent: `placed` is passed down and so builds up along
    // the chain.
    bMulMatrix4(&part.transform, &matrix, &placed);
    // A mask of 5 enables parts 0 and 2 but not 1; parts from 32 up have no bit and are always on.
    // A disabled starting part is not drawn, yet its children are still visited.
    const bool enabled = index >= 32 || (uint32_t(mHierarchyMask) >> index & 1u) != 0;
    if (enabled && part.model != nullptr && part.model->GetSolid() != nullptr)
        SubmitModel(part.model, view, passFlags, 0.0f, placed);
    for (int child = 0; child < mHierarchy->count; ++child) {
        const WorldModelPart& c = mHierarchy->parts[child];
        if (c.parent != index || child == index || c.hidden)
            continue;
        // Skipping a child here, or a hidden one above, drops its whole subtree.
        if (child < 32 && (uint32_t(mHierarchyMask) >> child & 1u) == 0)
            continue;
        SubmitHierarchy(child, view, passFlags, placed, depth + 1);
    }
}

// ---- the list ----

WorldModel* WorldModel::First()
{
    bTList<WorldModel>& list = WorldModelList();
    return list.IsEmpty() ? nullptr : list.GetHead();
}

WorldModel* WorldModel::Next() const
{
    const bNode* next = static_cast<const bTNode<WorldModel>*>(this)->next;
    // The list is circular, so reaching its own head node marks the end. The model must still be
    // linked.
    return next == &WorldModelList().head ? nullptr : bTNode<WorldModel>::ObjectOf(const_cast<bNode*>(next));
}

int WorldModel::Count() { return WorldModelList().CountElements(); }

void WorldModel::DestroyAll()
{
    // Starts again from the first model each time, as the destructor unlinks it. Linked models
    // must therefore have been made with new.
    while (WorldModel* model = First())
        delete model;
}

WorldModel* WorldModel::Find(uint32_t key)
{
    // When several models share a key, the newest one is found.
    for (WorldModel* m = First(); m != nullptr; m = m->Next())
        if (m->mNameKey == key)
            return m;
    return nullptr;
}

int& WorldModel::FullDetailSize() { return WorldModelGlobals().fullDetailSize; }

int WorldModel::MinimumPixelSize(int viewId)
{
    // An id outside the table gets 4, the same value the table starts with.
    return viewId >= 0 && viewId < EVIEW_COUNT ? WorldModelGlobals().minimumSize[viewId] : 4;
}

void WorldModel::SetMinimumPixelSize(int viewId, int size)
{
    if (viewId >= 0 && viewId < EVIEW_COUNT)
        WorldModelGlobals().minimumSize[viewId] = size;
}

uint32_t& WorldModel::FrameCount() { return WorldModelGlobals().frameCount; }
WorldModelDrawStats& WorldModel::Stats() { return WorldModelGlobals().stats; }

void RenderWorldModels(eView& view, uint32_t passFlags, bool drawKindOne, bool drawOthers)
{
    const bool split = RenderViews::CurrentMode() == 3;
    for (WorldModel* m = WorldModel::First(); m != nullptr;) {
        // Read before Render, so the walk does not need m's links afterwards.
        WorldModel* next = m->Next();
        const bool kindOne = m->IsKindOne();
        if (m->IsVisible() && (!split || m->IsShownInSplitScreen()) &&
            ((drawKindOne && kindOne) || (drawOthers && !kindOne))) {
            bool outside = false;
            // An early test with the plain box and matrix; attachment and bone offset are only
            // taken into account by the later test in Render.
            if (m->IsCullable()) {
                bVector3 min{}, max{};
                m->GetBounds(&min, &max);
                const bVector3 centre{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
                const bVector3 half{(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
                outside = view.BoxVisible(centre, half, &m->GetMatrix()) == EVISIBLE_OUTSIDE;
            }
            if (!outside)
                m->Render(view, passFlags);
        }
        m = next;
    }
}

void RenderAllWorldModels(eView& view, uint32_t passFlags) { RenderWorldModels(view, passFlags, true, true); }
void DestroyAllWorldModels() { WorldModel::DestroyAll(); }
WorldModel* FindWorldModel(uint32_t key) { return WorldModel::Find(key); }

void BuildMatrixFromQuaternion(bMatrix4* out, const bVector3& p, const bVector4& q)
{
    // `q` must have length 1, as nothing normalises it here. The axes are also remapped: output x,
    // y and z are input z, -x and y, so p = (1, 2, 3) lands at (3, -1, 2), and q = (0, 0, 0, 1)
    // gives an identity rotation.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out->v0 = bVector4{1 - 2 * x * x - 2 * y * y, -2 * w * y - 2 * x * z, 2 * y * z - 2 * w * x, 0};
    out->v1 = bVector4{2 * w * y - 2 * x * z, 1 - 2 * y * y - 2 * z * z, -2 * w * z - 2 * x * y, 0};
    out->v2 = bVector4{2 * w * x + 2 * y * z, 2 * w * z - 2 * x * y, 1 - 2 * x * x - 2 * z * z, 0};
    out->v3 = bVector4{p.z, -p.x, p.y, 1};
}
