#pragma once
// SpaceNode: a reference-counted node of a transform hierarchy. World models and other nodes hang
// from it and it lives while referenced: the creator holds one reference, every child and every
// world model placed by it one more. A node whose count reaches 0 leaves its parent (which is
// released in turn) and goes to the garbage list; FreeReleased returns the garbage to the pool.
// A node with a parent has world = local x parent world (row vectors); one without uses its local
// matrix as world. Game thread only.
#include "game/core/list/bList.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class SpaceNode {
public:
    // The pool ("SpaceNodeSlotPool") size.
    static constexpr int kPoolSlots = 512;

    // Creates the pool once (a repeated call does nothing).
    static void CreatePool();
    // Frees the garbage, then the pool (nodes still referenced are leaked to the caller's care:
    // the pool is only deleted when every slot is free; returns false otherwise).
    static bool DeletePool();
    // A node from the pool with one reference (the creator's), hung from `parent` (which gets a
    // reference); null when the pool is missing or full.
    static SpaceNode* Create(SpaceNode* parent);
    // Returns every node of the garbage list to the pool; the count freed.
    static int FreeReleased();
    // Nodes waiting on the garbage list, and nodes taken from the pool.
    static int ReleasedCount();
    static int LiveCount();

    // A counted reference.
    void AddRef() { ++mRefCount; }
    // Count - 1; at 0 the node leaves its parent (the parent is released) and its children, and
    // goes to the garbage list.
    void Release();
    // Nothing when unchanged; else leaves the old parent (released) and, for a non-null parent,
    // joins its child list with a reference on it.
    void SetParent(SpaceNode* parent);
    // Leaves the parent (released) and clears it.
    void Detach() { SetParent(nullptr); }
    // For every child in turn: unlink it, clear its parent and release it.
    void ReleaseChildren();
    // world = local x parent world (a dirty parent is refreshed first), or the local matrix without
    // a parent; the children are marked dirty unless this node already was.
    void SetLocalMatrix(const bMatrix4& matrix);
    // Sets the dirty flag and marks every child that is not dirty yet, recursively.
    void MarkDirty();
    // Refreshes the world matrix and position from the parent (refreshed first when dirty) and
    // clears the dirty flag.
    void UpdateWorld();
    // The world matrix, refreshed first while dirty.
    const bMatrix4& GetWorldMatrix();

    int32_t RefCount() const { return int32_t(mRefCount); }
    SpaceNode* Parent() const { return mParent; }
    bool Dirty() const { return mDirty != 0; }
    bool Released() const { return mReleased; }
    int ChildCount() const { return mChildren.CountElements(); }
    const bMatrix4& LocalMatrix() const { return mLocal; }
    const bMatrix4& WorldMatrix() const { return mWorld; }
    // The hidden flag word (world models placed by a hidden node draw their full model only).
    uint32_t Flags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    // The optional attachment matrix (a node that carries one widens the box of its world models).
    const bMatrix4* Attachment() const { return mHasAttachment ? &mAttachment : nullptr; }
    void SetAttachment(const bMatrix4* matrix);

    // The skinning matrices the world models it places draw their skinned entries with (one per
    // bone of the owner's rig, in rig order); the owner keeps them alive while it has them set and
    // clears them (null, 0) before it frees them. Null without a skeleton.
    void SetSkinningMatrices(const bMatrix4* matrices, int count)
    {
        mSkin = count > 0 ? matrices : nullptr;
        mSkinCount = mSkin != nullptr ? count : 0;
    }
    const bMatrix4* SkinningMatrices() const { return mSkin; }
    int SkinningCount() const { return mSkinCount; }

    // The three vectors the users set: local position, world position and a free one.
    bVector3 localPosition{};
    bVector3 worldPosition{};
    bVector3 extra{};

private:
    explicit SpaceNode(SpaceNode* parent);
    ~SpaceNode() = default;
    // Unlinks from the parent's child list and releases the parent.
    void LeaveParent();
    static SpaceNode* FromSiblingNode(bNode* node);

    // A list link that knows the node it belongs to.
    struct OwnedLink : bNode {
        SpaceNode* owner = nullptr;
    };
    OwnedLink mSibling{}; // link in the parent's child list
    bList mChildren;      // the child nodes (their mSibling links)
    OwnedLink mGarbage{}; // link in the garbage list
    bMatrix4 mLocal{};
    bMatrix4 mWorld{};
    bMatrix4 mAttachment{};
    uint32_t mRefCount = 0;
    SpaceNode* mParent = nullptr;
    uint8_t mDirty = 1;
    bool mReleased = false;
    bool mHasAttachment = false;
    uint32_t mFlags = 0;
    const bMatrix4* mSkin = nullptr;
    int mSkinCount = 0;
};
