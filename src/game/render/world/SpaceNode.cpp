/*
 * Keeps a tree of transform nodes in a fixed slot pool, with counted references and world matrices
 * refreshed on demand. A child holds a reference on its parent, while the parent's child list adds
 * none to the child. A node whose count reaches 0 is queued as garbage and keeps its slot until
 * FreeReleased destroys it. Dirty flags spread down the tree, and GetWorldMatrix refreshes dirty
 * ancestors before the node itself. CreatePool has to run before Create can return a node.
 */
#include "game/render/world/SpaceNode.h"

#include "game/core/memory/SlotPool.h"

#include <cstddef>
#include <new>

namespace {

SlotPool* gSpaceNodePool = nullptr;
int gSpaceNodesLive = 0;

// The released nodes, by their garbage links.
bList& SpaceNodeGarbage()
{
    static bList list;
    return list;
}

} // namespace

// The cast is valid only for a link that is an OwnedLink, which is what SetParent puts into the
// child lists.
SpaceNode* SpaceNode::FromSiblingNode(bNode* node)
{
    return static_cast<OwnedLink*>(node)->owner;
}

void SpaceNode::CreatePool()
{
    if (gSpaceNodePool == nullptr)
        gSpaceNodePool = bNewSlotPool(int((sizeof(SpaceNode) + 15) & ~size_t(15)), kPoolSlots, "SpaceNodeSlotPool", 0, 0);
    // Without the grow flag the pool stays at kPoolSlots, and Create returns null once it is full.
    if (gSpaceNodePool != nullptr)
        gSpaceNodePool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
}

bool SpaceNode::DeletePool()
{
    // Queued nodes still occupy slots, so they go first; otherwise they would count as in use
    // below.
    FreeReleased();
    if (gSpaceNodePool == nullptr)
        return true;
    if (gSpaceNodePool->inUse != 0)
        return false;
    bDeleteSlotPool(gSpaceNodePool);
    gSpaceNodePool = nullptr;
    return true;
}

SpaceNode* SpaceNode::Create(SpaceNode* parent)
{
    if (gSpaceNodePool == nullptr || gSpaceNodePool->IsFull())
        return nullptr;
    void* slot = gSpaceNodePool->Malloc();
    if (slot == nullptr)
        return nullptr;
    ++gSpaceNodesLive;
    SpaceNode* node = new (slot) SpaceNode(parent);
    node->mRefCount = 1;
    return node;
}

SpaceNode::SpaceNode(SpaceNode* parent)
{
    bIdentityMatrix(&mLocal);
    bIdentityMatrix(&mWorld);
    bIdentityMatrix(&mAttachment);
    mSibling.next = mSibling.prev = &mSibling;
    mGarbage.next = mGarbage.prev = &mGarbage;
    mSibling.owner = mGarbage.owner = this;
    SetParent(parent);
}

int SpaceNode::FreeReleased()
{
    int freed = 0;
    bList& garbage = SpaceNodeGarbage();
    while (bNode* link = garbage.RemoveHead()) {
        SpaceNode* node = static_cast<OwnedLink*>(link)->owner;
        node->~SpaceNode();
        if (gSpaceNodePool != nullptr)
            gSpaceNodePool->Free(node);
        // The count falls here and not in Release, so LiveCount includes the nodes still waiting
        // as garbage.
        --gSpaceNodesLive;
        ++freed;
    }
    return freed;
}

int SpaceNode::ReleasedCount() { return SpaceNodeGarbage().CountElements(); }
int SpaceNode::LiveCount() { return gSpaceNodesLive; }

void SpaceNode::LeaveParent()
{
    SpaceNode* parent = mParent;
    if (parent == nullptr)
        return;
    mSibling.Remove();
    mSibling.next = mSibling.prev = &mSibling;
    mParent = nullptr;
    parent->Release();
}

void SpaceNode::Release()
{
    if (mReleased || mRefCount == 0)
        return;
    if (--mRefCount != 0)
        return;
    // Set before the links are let go, so a nested Release on this node returns at once and
    // ReleaseChildren does not queue it a second time.
    mReleased = true;
    mSkin = nullptr;
    mSkinCount = 0;
    LeaveParent();
    ReleaseChildren();
    SpaceNodeGarbage().AddTail(&mGarbage);
}

void SpaceNode::SetParent(SpaceNode* parent)
{
    if (parent == mParent || parent == this)
        return;
    // Leaving can release the old parent and, in turn, its ancestors. If the new parent is one
    // that only the old parent held, it is released here, so its flag is tested afterwards and the
    // node ends up without a parent.
    LeaveParent();
    if (parent != nullptr && !parent->mReleased) {
        parent->mChildren.AddTail(&mSibling);
        mParent = parent;
        parent->AddRef();
        MarkDirty();
    }
}

// A node with two children whose creator has let go has count 2; the loop takes it to 0 and the
// node queues itself. With the creator's reference still held it ends at 1 and stays.
void SpaceNode::ReleaseChildren()
{
    while (bNode* link = mChildren.RemoveHead()) {
        SpaceNode* child = FromSiblingNode(link);
        child->mSibling.next = child->mSibling.prev = &child->mSibling;
        // Cleared before the child's Release, whose LeaveParent would otherwise drop this node's
        // count a second time.
        child->mParent = nullptr;
        // The child's reference on this node goes with the link.
        if (mRefCount > 0)
            --mRefCount;
        child->Release();
    }
    // Only the children held the node: it goes as a released node would.
    if (mRefCount == 0 && !mReleased) {
        mReleased = true;
        LeaveParent();
        SpaceNodeGarbage().AddTail(&mGarbage);
    }
}

void SpaceNode::SetLocalMatrix(const bMatrix4& matrix)
{
    mLocal = matrix;
    if (mParent != nullptr) {
        if (mParent->mDirty)
            mParent->UpdateWorld();
        bMulMatrix4(&mLocal, &mParent->mWorld, &mWorld);
    } else {
        mWorld = mLocal;
    }
    // Nodes below a dirty node are dirty too, because UpdateWorld cleans the parent before the
    // child. An already dirty node therefore has nothing to mark.
    if (!mDirty)
        for (bNode* n = mChildren.GetHead(); n != mChildren.EndNode(); n = n->next)
            FromSiblingNode(n)->MarkDirty();
}

void SpaceNode::MarkDirty()
{
    mDirty = 1;
    for (bNode* n = mChildren.GetHead(); n != mChildren.EndNode(); n = n->next) {
        SpaceNode* child = FromSiblingNode(n);
        if (!child->mDirty)
            child->MarkDirty();
    }
}

void SpaceNode::UpdateWorld()
{
    if (mParent != nullptr) {
        if (mParent->mDirty)
            mParent->UpdateWorld();
        bMulMatrix4(&mLocal, &mParent->mWorld, &mWorld);
        // The position is kept apart from the matrix: with an unrotated parent at (10, 0, 0), a
        // local position of (1, 0, 0) gives (11, 0, 0).
        bVector3 rotated{};
        bRotateVector(&localPosition, &mParent->mWorld, &rotated);
        worldPosition = bVector3{mParent->worldPosition.x + rotated.x, mParent->worldPosition.y + rotated.y,
                                 mParent->worldPosition.z + rotated.z};
    } else {
        mWorld = mLocal;
        worldPosition = localPosition;
    }
    mDirty = 0;
}

const bMatrix4& SpaceNode::GetWorldMatrix()
{
    if (mDirty)
        UpdateWorld();
    return mWorld;
}

void SpaceNode::SetAttachment(const bMatrix4* matrix)
{
    mHasAttachment = matrix != nullptr;
    if (matrix != nullptr)
        mAttachment = *matrix;
}
