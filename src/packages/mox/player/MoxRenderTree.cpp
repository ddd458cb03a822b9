/*
 * Walks the display tree in depth order, asking each render item to draw itself, and keeps a
 * target's root items alive. MoxRenderPass resets the transform stack and context, then
 * RenderDisplayList recurses through containers and brackets masked content with a +1 and a -1
 * mask draw. Masks go through DrawWhole, which makes no visibility or mask tests. The walk and
 * MoxBCRenderTree both read the tree through the sTree table, whose stubs answer null until
 * MoxSetRenderTreeQueries replaces them, so entries are called without being tested.
 */
#include "packages/mox/player/MoxRenderTree.h"

#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxRenderingContext.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"

namespace {

MoxCIH* NoHandle(const MoxCIH*) { return nullptr; }
MoxRenderItem* NoItem(const MoxCIH*) { return nullptr; }
MoxCIH* NoRoot() { return nullptr; }

const MoxRenderTreeQueries kNoTree = {NoHandle, NoHandle, NoHandle, NoHandle, NoItem, NoHandle, NoRoot};
MoxRenderTreeQueries sTree = kNoTree;

// A custom control counts as a leaf even when it has children, and so does an instance without
// children; a leaf gets Draw without the BeginChildren and EndChildren bracket.
bool IsContainer(const MoxCIH* handle, const MoxRenderItem* item)
{
    return item->GetKind() != kMoxItemCustomControl && sTree.firstChild(handle) != nullptr;
}

// Draws one instance with its whole subtree: no visibility test, level filter or masks.
void DrawWhole(MoxCIH* handle, MoxRenderingContext& context, int32_t pass, int32_t level)
{
    MoxRenderItem* item = sTree.item(handle);
    if (!item)
        return;
    if (!IsContainer(handle, item)) {
        item->Draw(context, pass, level, handle);
        return;
    }
    item->BeginChildren(context, pass, level);
    for (MoxCIH* child = sTree.firstChild(handle); child; child = sTree.next(child))
        DrawWhole(child, context, pass, level);
    item->EndChildren(context, pass, level);
}

// Draws a script mask clip around the content it masks.
void DrawScriptMask(MoxCIH* mask, MoxRenderingContext& context, int32_t pass, int32_t level)
{
    MoxRenderItem* item = sTree.item(mask);
    if (!item)
        return;
    // BeginMask opens the bracket that the EndChildren below closes; a mask that is a container
    // also opens and closes its own inner bracket within RenderSubtree.
    item->BeginMask(context);
    RenderSubtree(mask, context, pass, level);
    item->EndChildren(context, pass, level);
}

} // namespace

void MoxSetRenderTreeQueries(const MoxRenderTreeQueries* queries)
{
    // Starting from the stubs drops members of an earlier installation. With only firstChild
    // supplied, next answers null and a sibling walk ends after one instance.
    sTree = kNoTree;
    if (!queries)
        return;
    if (queries->firstChild)
        sTree.firstChild = queries->firstChild;
    if (queries->next)
        sTree.next = queries->next;
    if (queries->previous)
        sTree.previous = queries->previous;
    if (queries->parent)
        sTree.parent = queries->parent;
    if (queries->item)
        sTree.item = queries->item;
    if (queries->maskClip)
        sTree.maskClip = queries->maskClip;
    if (queries->renderRoot)
        sTree.renderRoot = queries->renderRoot;
}

void MoxRenderPass(uint32_t levelMask)
{
    MoxSetCurrentRenderLevel(0);
    MoxCIH* root = sTree.renderRoot();
    if (!root)
        return;
    MoxTransformStack::ResetTop();
    MoxRenderingContext& context = MoxGetRenderingContext();
    context.Reset();
    RenderDisplayList(root, context, 0, 0, levelMask, true);
    MOX_ASSERT(MoxTransformStack::IsEmpty(), "MoxMath::ClipStackIsEmpty()");
}

const MoxRenderTreeQueries& MoxGetRenderTreeQueries() { return sTree; }

void RenderSubtree(MoxCIH* handle, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel)
{
    if (handle)
        DrawWhole(handle, context, maskPass, maskLevel);
}

void RenderRange(MoxCIH* first, MoxCIH* last, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel)
{
    for (MoxCIH* h = first; h; h = sTree.next(h)) {
        DrawWhole(h, context, maskPass, maskLevel);
        if (h == last)
            break;
    }
}

MoxCIH* RenderMaskGroup(MoxCIH* mask, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel)
{
    // A mask whose next sibling already lies beyond its clip depth masks nothing: the group is
    // the mask alone, and its closing draws exactly that again.
    DrawWhole(mask, context, maskPass, maskLevel);
    return mask;
}

void RenderDisplayList(MoxCIH* first, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel,
                       uint32_t levelMask, bool levelList)
{
    int32_t k = maskLevel;
    MoxCIH* groupMask = nullptr; // M
    MoxCIH* groupEnd = nullptr;  // L
    for (MoxCIH* p = first; p; p = sTree.next(p)) {
        MoxRenderItem* item = sTree.item(p);
        if (!item)
            continue;
        const int32_t depth = item->GetDepth();
        if (levelList) {
            // Levels 32 apart share a bit: depth 33 tests bit 1, as depth 1 does. The unsigned
            // cast maps depth -1 to bit 31.
            if (!(levelMask & (1u << (uint32_t(depth) & 31u))))
                continue;
            MoxSetCurrentRenderLevel(depth);
        }
        // The first sibling above the clip depth closes the group before it is drawn. A mask at
        // depth 2 with clip depth 5 is drawn with pass +1 at level 0 and a sibling at depth 3 at
        // level 1; a sibling at depth 6 first causes the mask's -1 draw at level 0, then is drawn
        // at level 0 itself.
        if (groupMask && sTree.item(groupMask)->GetClipDepth() < depth) {
            --k;
            RenderRange(groupMask, groupEnd, context, -1, k);
            groupMask = groupEnd = nullptr;
        }
        // This comes before the visibility test, so an invisible mask still masks. While a group
        // is open, another item with a clip depth is handled as ordinary content.
        if (!groupMask && item->GetClipDepth() >= 0) {
            groupMask = p;
            groupEnd = RenderMaskGroup(p, context, +1, k);
            ++k;
            p = groupEnd;
            continue;
        }
        if (!item->IsVisible())
            continue;
        MoxCIH* scriptMask = item->HasMask() ? sTree.maskClip(p) : nullptr;
        if (scriptMask) {
            DrawScriptMask(scriptMask, context, +1, k);
            ++k;
        }
        // An item with a mask matrix draws nothing at its own place in the list, though its script
        // mask is still drawn before and after.
        if (!item->HasMaskMatrix()) {
            if (IsContainer(p, item)) {
                item->BeginChildren(context, maskPass, k);
                item->Draw(context, maskPass, k, p);
                // Depths in nested lists are not levels, so the level filter is off here and the
                // current level stays that of the root ancestor.
                RenderDisplayList(sTree.firstChild(p), context, maskPass, k, levelMask, false);
                item->EndChildren(context, maskPass, k);
            } else {
                item->Draw(context, maskPass, k, p);
            }
        }
        if (scriptMask) {
            --k;
            DrawScriptMask(scriptMask, context, -1, k);
        }
    }
    if (groupMask) {
        --k;
        RenderRange(groupMask, groupEnd, context, -1, k);
    }
}

// ---- render tree ----

void* MoxBCRenderTree::operator new(decltype(sizeof 0) size) noexcept
{
    // Because the operator is noexcept, a null result makes the new expression yield null without
    // running the constructor.
    return gpMoxGeneralPool ? gpMoxGeneralPool->Alloc(uint32_t(size)) : nullptr;
}

void MoxBCRenderTree::operator delete(void* block, decltype(sizeof 0) size)
{
    if (block && gpMoxGeneralPool)
        gpMoxGeneralPool->Free(block, uint32_t(size));
}

MoxBCRenderTree::~MoxBCRenderTree()
{
    // Each node holds one reference to its item, taken in Manager_SetRoot and given back here.
    while (mpRoots) {
        Node* node = mpRoots;
        mpRoots = node->next;
        if (node->item)
            node->item->Release();
        if (gpMoxGeneralPool)
            gpMoxGeneralPool->Free(node, uint32_t(sizeof(Node)));
    }
}

MoxRenderItem* MoxBCRenderTree::Manager_CreateItem(MoxCharacter* character, uint32_t tick)
{
    return MoxRenderItem::Make(character, tick);
}

void MoxBCRenderTree::Manager_MarkDeleted(MoxRenderItem* item)
{
    if (item)
        item->SetDeletionMark(true);
}

void MoxBCRenderTree::Manager_Revive(MoxCIH* handle)
{
    if (MoxRenderItem* item = handle ? sTree.item(handle) : nullptr)
        item->SetDeletionMark(false);
    Manager_Attach(handle);
}

// Returns what the instance hangs from: its previous sibling, else its parent. With neither, it
// becomes a root and the result is null, as it is for a handle without an item.
MoxCIH* MoxBCRenderTree::Manager_Attach(MoxCIH* handle)
{
    if (!handle || !sTree.item(handle))
        return nullptr;
    if (MoxCIH* previous = sTree.previous(handle))
        return previous;
    if (MoxCIH* parent = sTree.parent(handle))
        return parent;
    Manager_SetRoot(handle);
    return nullptr;
}

void MoxBCRenderTree::Manager_SetRoot(MoxCIH* handle)
{
    MoxRenderItem* item = handle ? sTree.item(handle) : nullptr;
    if (!item)
        return;
    if (mpRoots && mpRoots->item == item)
        return;
    if (!gpMoxGeneralPool)
        return;
    auto* node = static_cast<Node*>(gpMoxGeneralPool->Alloc(uint32_t(sizeof(Node))));
    if (!node)
        return;
    node->item = item;
    node->next = nullptr;
    item->AddRef();
    if (!mpRoots) {
        mpRoots = node;
        return;
    }
    Node* last = mpRoots;
    while (last->next)
        last = last->next;
    last->next = node;
}

int32_t MoxBCRenderTree::GetRootItemCount() const
{
    int32_t n = 0;
    for (Node* node = mpRoots; node; node = node->next)
        ++n;
    return n;
}

// Counts i down along the list, so 2 yields the third node; a negative or too large index yields
// null. The caller gets no reference of its own.
MoxRenderItem* MoxBCRenderTree::GetRootItem(int32_t i) const
{
    for (Node* node = mpRoots; node; node = node->next, --i)
        if (i == 0)
            return node->item;
    return nullptr;
}
