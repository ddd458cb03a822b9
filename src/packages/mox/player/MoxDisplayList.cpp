/*
 * Keeps timeline children in a doubly linked list sorted by ascending depth and turns placement
 * requests into changes to that list. MoxDisplayListHead does the linking and holds one counted
 * reference for each linked handle; MoxDisplayList sits above it and handles names, character
 * instances, registration and removal. A frame record enters at PlaceObject2, passes through Place
 * and PlaceCharacter, and reaches InsertAfter, which links the handle and revives its render item.
 * Removal runs the other way: the name leaves the parent's hash first, then RemoveFromList unlinks
 * the handle and drops the list's reference. A change to the first root level must also reach the
 * current target's render tree, and new instances go through the shared new-instance list.
 */
#include "packages/mox/player/MoxDisplayList.h"

#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <cstring>

namespace {

// Set from outside and not freed here. While it is null, the capacity test in PlaceCharacter is
// skipped as well as the recording.
MoxNewInstanceList* spNewInstances = nullptr;

constexpr uint32_t kHandlerEvents = 0xBFDFFu;   // every event but Initialize and Construct
constexpr uint32_t kInputEventMask = 0xBFCF8u;  // the mouse, key and button events
// These are the two bits kHandlerEvents leaves out: 0xBFDFF | 0x40200 = 0xFFFFF, with no bit in
// both.
constexpr uint32_t kInitializeAndConstruct = 0x40200u;

// Every property of a valid init object becomes a member of the new instance.
void CopyInitObject(MoxCIH* item, MoxValue* init)
{
    // A missing, invalid or non-object init value is normal and leaves the instance as it was.
    if (!init || !init->IsValid() || !init->ContainsNativeHashVirtual())
        return;
    MoxNativeHash* from = init->GetNativeHash();
    MoxNativeHash* to = item->GetNativeHash();
    if (!from || !to)
        return;
    for (MoxNativeHash::HashItem* e = from->First(); e; e = from->Next(e)) {
        if (!e->mValue)
            continue;
        // SetMember gets the first chance, so a member it handles itself takes effect; the plain
        // hash entry is written only when it returns false.
        if (!item->SetMember(e->key, e->mValue))
            to->Set(e->key, e->mValue);
    }
}

// Sprites, loaded movies and buttons start through the new-instance list.
bool StartsAsNewInstance(const MoxCharacter* c)
{
    return c && (c->eType == MoxCharacterType_Sprite || c->eType == MoxCharacterType_Animation ||
                 c->eType == MoxCharacterType_Button);
}

MoxBCRenderTree* CurrentRenderTree()
{
    // Null without a current target; callers then skip the render update and still change the
    // list.
    MoxTarget* target = MoxGetCurrentTarget();
    return target ? target->pRenderTree : nullptr;
}

// The item's render item is live again (un-marked) and attached to the render tree.
void Revive(MoxCIH* item)
{
    MoxCharacterInst* inst = item->GetCharacterInst();
    // An instance without a render item has nothing to un-mark or attach.
    if (!inst || !inst->GetRenderItem())
        return;
    inst->GetRenderItem()->SetDeletionMark(false);
    if (MoxBCRenderTree* tree = CurrentRenderTree())
        tree->Manager_Attach(item);
}

// The first root level left the list: the one after it roots the render tree.
void FirstRootLevelLeft(MoxCIH* item, MoxCIH* next)
{
    // Reads the item's own previous link, so it must run before that link is cleared. Heads of
    // nested lists have a parent and are ignored here.
    if (item->GetDisplayListPrevious() || item->GetDisplayListParent())
        return;
    if (MoxBCRenderTree* tree = CurrentRenderTree())
        tree->Manager_SetRoot(next);
}

bool NameEquals(const MoxCIH* item, const char* name)
{
    // A null name matches nothing, but an empty one equals the name of an unnamed handle, so
    // callers that need a real name must also test for a first character.
    return name && std::strcmp(item->GetName().CStr(), name) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list

void* MoxDisplayListHead::operator new(size_t size) noexcept { return MoxNonGCAllocSized(uint32_t(size)); }

// Must stay paired with operator new above: the block comes from the sized non-collected allocator
// and has to go back to it.
void MoxDisplayListHead::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

// Does not release handles itself; the owner has to empty the list first, as RemoveAll does before
// each delete.
MoxDisplayListHead::~MoxDisplayListHead() { MOX_ASSERT(pHead == nullptr, "pHead == NULL"); }

// Gives both the match and the insertion point. `previous` is null when the match is the head or
// when the depth belongs at the front, and `item` is null when nothing matches.
void MoxDisplayListHead::FindItem(int32_t depth, const char* name, MoxCIH** previous, MoxCIH** item) const
{
    MOX_ASSERT(previous != nullptr && item != nullptr, "ppPrev != NULL && ppItem != NULL");
    MOX_ASSERT(depth >= 0, "nDepth >= 0");
    MoxCIH* prev = nullptr;
    MoxCIH* found = nullptr;
    // The name search looks only at undefined handles and disregards depth, so a removed clip can
    // be found again even when the new placement is at another depth. `prev` is then that handle's
    // neighbour, not the insertion point for the requested depth.
    if (name) {
        MoxCIH* before = nullptr;
        for (MoxCIH* it = pHead; it; before = it, it = it->GetDisplayListNext()) {
            if (it->isUndefined() && NameEquals(it, name)) {
                found = it;
                prev = before;
                break;
            }
        }
    }
    if (!found) {
        // Stops before the first handle whose depth is not smaller. With depths 1, 3, 5, a search
        // for 3 gives previous 1 and item 3; a search for 4 gives previous 3 and no item.
        for (MoxCIH* it = pHead; it && it->GetDepth() < depth; it = it->GetDisplayListNext())
            prev = it;
        MoxCIH* next = prev ? prev->GetDisplayListNext() : pHead;
        found = next && next->GetDepth() == depth ? next : nullptr;
    }
    if (previous)
        *previous = prev;
    if (item)
        *item = found;
}

MoxCIH* MoxDisplayListHead::GetItemAtDepth(int32_t depth, const char* name) const
{
    MoxCIH* prev = nullptr;
    MoxCIH* item = nullptr;
    FindItem(depth, name, &prev, &item);
    return item;
}

// Only pointer work: the caller takes the reference and picks a `previous` that keeps the depths
// ascending. A null `previous` makes the item the new head.
void MoxDisplayListHead::LinkAfter(MoxCIH* previous, MoxCIH* item)
{
    MoxCIH* next = previous ? previous->GetDisplayListNext() : pHead;
    item->SetDisplayListPrevious(previous);
    item->SetDisplayListNext(next);
    if (next)
        next->SetDisplayListPrevious(item);
    if (previous)
        previous->SetDisplayListNext(item);
    else
        pHead = item;
}

// Walks the whole list, asserting that each next link is matched by a previous link and that the
// given handle is present; null skips the presence test. It changes nothing.
void MoxDisplayListHead::CheckLinks(MoxCIH* mustContain) const
{
    bool found = mustContain == nullptr;
    MOX_ASSERT(!pHead || !pHead->GetDisplayListPrevious(), "pHead->GetDisplayListPrevious() == NULL");
    for (MoxCIH* it = pHead; it; it = it->GetDisplayListNext()) {
        if (it == mustContain)
            found = true;
        if (MoxCIH* n = it->GetDisplayListNext())
            MOX_ASSERT(n->GetDisplayListPrevious() == it, "pNext->GetDisplayListPrevious() == pItem");
    }
    MOX_ASSERT(found, "bMyObjectFound");
}

MoxCIH* MoxDisplayListHead::InsertAfter(MoxCIH* previous, MoxCIH* item)
{
    if (!item) {
        MOX_ASSERT(false, "pNewItem != NULL");
        return nullptr;
    }
    // All handles of one list share a parent, so the item's parent must be set before it is
    // inserted.
    MOX_ASSERT(previous == nullptr || previous->GetDisplayListParent() == item->GetDisplayListParent(),
               "pPrev == NULL || (pNewItem->GetDisplayListParent() == pPrev->GetDisplayListParent())");
    MOX_ASSERT(item->GetCharacterInst() != nullptr, "pNewItem->GetCharacterInst() != NULL");
    LinkAfter(previous, item);
    // This is the list's own reference, the one RemoveFromList later gives up.
    item->AddRef();
    Revive(item);
    CheckLinks(item);
    return item;
}

MoxCIH* MoxDisplayListHead::CreateItemAtDepth(int32_t depth, MoxCharacter* character, MoxCIH* parent)
{
    MoxCIH* item = new MoxCIH(character, parent);
    if (!item)
        return nullptr;
    MoxCIH* prev = nullptr;
    MoxCIH* found = nullptr;
    FindItem(depth, nullptr, &prev, &found);
    // An undefined handle may already sit at this depth. The new one is linked in front of it, so
    // later depth searches meet the new handle first.
    MOX_ASSERT(found == nullptr || found->isUndefined(), "pItem == NULL || pItem->isUndefined()");
    item->SetDepth(int16_t(depth));
    return InsertAfter(prev, item);
}

// For a handle that already exists; it must be out of any list, because its links are overwritten.
MoxCIH* MoxDisplayListHead::InsertAtDepth(int32_t depth, MoxCIH* item)
{
    MoxCIH* prev = nullptr;
    MoxCIH* found = nullptr;
    FindItem(depth, nullptr, &prev, &found);
    MOX_ASSERT(found == nullptr || found->isUndefined(), "pOldItem == NULL || pOldItem->isUndefined()");
    InsertAfter(prev, item);
    item->SetDepth(int16_t(depth));
    return item;
}

// Takes the handle out but leaves the list's reference in place, so the caller has to drop it or
// pass it on.
MoxCIH* MoxDisplayListHead::Unlink(MoxCIH* item)
{
    if (!item)
        return nullptr;
    MoxCIH* prev = item->GetDisplayListPrevious();
    MoxCIH* next = item->GetDisplayListNext();
    if (prev) {
        MOX_ASSERT(prev->GetDisplayListNext() == item, "pPrev->GetDisplayListNext() == pItem");
        prev->SetDisplayListNext(next);
    }
    if (next) {
        MOX_ASSERT(next->GetDisplayListPrevious() == item, "pNext->GetDisplayListPrevious() == pItem");
        next->SetDisplayListPrevious(prev);
    }
    if (pHead == item)
        pHead = next;
    // The neighbours are already joined, but the item's links are still intact, which this test
    // depends on. `next` is null when the last root level leaves.
    FirstRootLevelLeft(item, next);
    item->SetDisplayListPrevious(nullptr);
    item->SetDisplayListNext(nullptr);
    return item;
}

MoxCIH* MoxDisplayListHead::MoveToDepth(int32_t depth, MoxCIH* item)
{
    if (!item)
        return nullptr;
    // Unlink is not used here because it would give the render tree a new root at once, even if
    // the handle ends up first again.
    MoxCIH* oldNext = item->GetDisplayListNext();
    const bool wasFirstRoot = !item->GetDisplayListPrevious() && !item->GetDisplayListParent();
    // Out of the list, keeping the parent and the list's reference.
    MoxCIH* prev = item->GetDisplayListPrevious();
    if (prev)
        prev->SetDisplayListNext(oldNext);
    if (oldNext)
        oldNext->SetDisplayListPrevious(prev);
    if (pHead == item)
        pHead = oldNext;
    item->SetDisplayListPrevious(nullptr);
    item->SetDisplayListNext(nullptr);

    MoxCIH* at = nullptr;
    // The handle is already unlinked, so its old depth cannot affect the search for its new place.
    FindItem(depth, nullptr, &prev, &at);
    MOX_ASSERT(at == nullptr || at->isUndefined(), "pItem == NULL || pItem->isUndefined()");
    LinkAfter(prev, item);
    // The root changes only if the handle was the first root level and no longer is. Moving depth
    // 0 to 5 in a list 0, 3, 8 gives 3, 5, 8, and the handle at 3 becomes root.
    if (wasFirstRoot && pHead != item)
        if (MoxBCRenderTree* tree = CurrentRenderTree())
            tree->Manager_SetRoot(pHead);
    item->SetDepth(int16_t(depth));
    Revive(item);
    CheckLinks(item);
    return item;
}

void MoxDisplayListHead::RemoveFromList(MoxCIH* item, bool unload)
{
    if (!item)
        return;
    // Keeps the handle alive through the steps below, even if the list held the last reference.
    item->AddRef();
    Unlink(item);
    if (unload)
        item->Unload(true); // drops the list's reference
    else
        item->Release(); // the list's reference
    // Still referenced elsewhere: let go of it after the current action pass.
    if (item->getRefCount() > 1)
        MoxAddToDelayedReleaseList(item);
    item->Release(); // the temporary one
}

// Exchanges positions and depths together, so the list stays sorted. Both handles must be in this
// list; reference counts do not change.
void MoxDisplayListHead::SwapItems(MoxCIH* a, MoxCIH* b)
{
    if (!a || !b || a == b)
        return;
    // Take both out and put each where the other was; neighbours are recomputed so that the
    // adjacent and the apart cases are one.
    MoxCIH* aPrev = a->GetDisplayListPrevious();
    MoxCIH* bPrev = b->GetDisplayListPrevious();
    if (aPrev == b) { // b directly before a: swap the names so that a is first
        MoxCIH* t = a;
        a = b;
        b = t;
        aPrev = a->GetDisplayListPrevious();
        bPrev = b->GetDisplayListPrevious();
    }
    MoxCIH* bNext = b->GetDisplayListNext();
    // P, a, b, N becomes P, b, a, N. The general case would make each handle point to itself here,
    // because each is the other's neighbour.
    if (bPrev == a) {
        // a, b adjacent: becomes b, a.
        b->SetDisplayListPrevious(aPrev);
        b->SetDisplayListNext(a);
        a->SetDisplayListPrevious(b);
        a->SetDisplayListNext(bNext);
        if (aPrev)
            aPrev->SetDisplayListNext(b);
        else
            pHead = b;
        if (bNext)
            bNext->SetDisplayListPrevious(a);
    } else {
        // Here at least one handle lies between the two, in either order. If b was the head, bPrev
        // is null and a becomes the head.
        MoxCIH* aNext = a->GetDisplayListNext();
        b->SetDisplayListPrevious(aPrev);
        b->SetDisplayListNext(aNext);
        a->SetDisplayListPrevious(bPrev);
        a->SetDisplayListNext(bNext);
        if (aPrev)
            aPrev->SetDisplayListNext(b);
        else
            pHead = b;
        if (aNext)
            aNext->SetDisplayListPrevious(b);
        if (bPrev)
            bPrev->SetDisplayListNext(a);
        else
            pHead = a;
        if (bNext)
            bNext->SetDisplayListPrevious(a);
    }
    // The handle now standing earlier takes the smaller depth, which restores ascending order.
    const int16_t depthA = a->GetDepth();
    a->SetDepth(b->GetDepth());
    b->SetDepth(depthA);
    CheckLinks(a);
    CheckLinks(b);
    Revive(a);
    Revive(b);
}

int32_t MoxDisplayListHead::Count() const
{
    int32_t n = 0;
    for (MoxCIH* it = pHead; it; it = it->GetDisplayListNext())
        ++n;
    return n;
}

MoxCIH* MoxDisplayListHead::ItemAt(int32_t index) const
{
    MoxCIH* it = pHead;
    for (int32_t i = 0; it && i < index; ++i)
        it = it->GetDisplayListNext();
    // A negative index never enters the loop, so it needs this test to give null instead of the
    // head. An index past the end gives null too.
    return index >= 0 ? it : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Placement and removal

void MoxSetNewInstanceList(MoxNewInstanceList* list) { spNewInstances = list; }
MoxNewInstanceList* MoxGetNewInstanceList() { return spNewInstances; }

MoxDisplayList::MoxDisplayList() : pState(new MoxDisplayListHead()) {}

MoxDisplayList::~MoxDisplayList()
{
    // The head object asserts that it is empty, so the handles go first. After Destroy, pState is
    // null and both steps do nothing.
    RemoveAll(false);
    delete pState;
    pState = nullptr;
}

// Looks up the depth and name once and then picks one of three outcomes: a new handle, a revived
// one, or a change to the defined handle already there. Returns null for a negative depth, a full
// new-instance list or a failed creation.
MoxCIH* MoxDisplayList::PlaceCharacter(int32_t depth, MoxCharacter* character, const char* name, MoxCIH* parent,
                                       bool replace, int32_t clipDepth, bool* created)
{
    MOX_ASSERT(parent != nullptr, "pParent != NULL");
    MOX_ASSERT(pState != nullptr, "pState != NULL");
    if (created)
        *created = false;
    if (!pState || depth < 0)
        return nullptr;
    MoxCIH* prev = nullptr;
    MoxCIH* found = nullptr;
    pState->FindItem(depth, name, &prev, &found);

    MoxCIH* item = nullptr;
    MoxCIH* revived = nullptr;
    bool create = false;
    if (!found) {
        create = true;
    } else if (replace) {
        RemoveItem(found);
        create = true;
    } else if (found->isUndefined()) {
        create = true;
        // An undefined handle found only by its depth is not reused; a new one is created beside
        // it. The test for a non-empty name keeps unnamed handles from being revived by accident.
        if (NameEquals(found, name) && *name)
            revived = found;
    } else {
        item = found; // modify
    }

    // Checked before any handle is made, so the Add further down always finds a free slot.
    if (create && StartsAsNewInstance(character) && spNewInstances &&
        spNewInstances->GetCount() >= spNewInstances->GetCapacity()) {
        MoxReportAssert("GetTargetSim()->GetAnimationTarget()->GetNewInstSize() < "
                        "GetTargetSim()->GetAnimationTarget()->GetMaxNewMovieClips()",
                        __FILE__, __LINE__);
        return nullptr;
    }
    if (create) {
        if (revived) {
            revived->SetValid(true);
            if (revived->GetDepth() != depth) {
                // Leaving the old list drops that list's reference, so this one keeps the handle
                // alive until InsertAtDepth takes the new list's. The old list may belong to
                // another owner.
                revived->AddRef();
                if (MoxDisplayList* from = revived->GetContainingList())
                    from->pState->RemoveFromList(revived, false);
                pState->InsertAtDepth(depth, revived);
                revived->Release();
            }
            // The handle keeps its identity, so script references to it see the new character
            // instance.
            revived->SetCharacterInst(MakeCharacterInst(character), true);
            item = revived;
        } else {
            item = pState->CreateItemAtDepth(depth, character, parent);
        }
        if (!item)
            return nullptr;
        MoxCharacterInst* parentInst = parent ? parent->GetCharacterInst() : nullptr;
        // Records the parent's frame at placement; -1 stands for a parent that has no timeline.
        if (parentInst && parentInst->IsSpriteInstBase())
            item->SetPlacementFrame(static_cast<MoxSpriteInstBase*>(parentInst)->mnFrame);
        else
            item->SetPlacementFrame(-1);
        if (name && *name) {
            item->SetName(QvString(name));
            if (MoxNativeHash* hash = parent ? parent->GetNativeHash() : nullptr) {
                MoxValue* old = hash->Get(QvString(name));
                // If the name already refers to a clip, that clip keeps it; any other value is
                // replaced. RemoveItem relies on this by removing the entry only when it is the
                // handle itself.
                if (!old || !old->isCIH(true))
                    hash->Set(QvString(name), item);
            }
        }
        if (StartsAsNewInstance(character) && spNewInstances)
            spNewInstances->Add(item);
        MoxCharacterInst* inst = item->GetCharacterInst();
        if (inst && inst->IsDynamicTextInst() && character && character->eType == MoxCharacterType_DynamicText) {
            // The field gets its initial text first, then its variable name (empty when the
            // character has none), and is then bound relative to the parent.
            inst->SetText(QvString(inst->GetInitialText()));
            inst->SetVariableName(QvString(character->text.pVariableName ? character->text.pVariableName : ""));
            inst->BindVariable(parent);
        }
        if (created)
            *created = true;
    } else {
        if (parent != item->GetDisplayListParent())
            item->SetDisplayListParent(parent);
        // The instance is rebuilt only when the character differs, so placing the same character
        // again keeps its state. Name, placement frame and the new-instance list are untouched on
        // this path.
        if (character != item->GetCharacterInst()->GetCharacter())
            item->SetCharacterInst(MakeCharacterInst(character), true);
    }
    if (MoxCharacterInst* inst = item->GetCharacterInst()) {
        inst->SetClipDepth(int16_t(clipDepth));
        if (inst->IsButtonInst())
            static_cast<MoxButtonInst*>(inst)->SetState(MoxButtonInst::kUp);
    }
    MOX_ASSERT(item != nullptr, "pCurCIH");
    return item;
}

MoxCIH* MoxDisplayList::Place(MoxCIH* item, int32_t depth, MoxCharacter* character, const char* name, MoxCIH* parent,
                              bool replace, int32_t clipDepth, const MoxColourTransform* colour,
                              const MoxMatrix2x3* matrix, const MoxPlaceObject2* clipActions, float ratio,
                              MoxValue* initObject)
{
    MOX_ASSERT(item != nullptr || character != nullptr, "pCharacter != NULL || pItem != NULL");
    bool created = false;
    // Depth, character, name and parent matter only on this path. An item passed in goes straight
    // to the updates below and is never treated as created.
    if (!item)
        item = PlaceCharacter(depth, character, name, parent, replace, clipDepth, &created);
    if (!item)
        return nullptr;
    MoxCharacterInst* inst = item->GetCharacterInst();
    if (!inst)
        return item;
    // A null colour or matrix means no change; a given one is copied into the instance, so the
    // caller's value may be temporary.
    if (colour)
        if (MoxColourTransform* c = inst->GetColourTransformForWrite())
            *c = *colour;
    if (matrix)
        if (MoxMatrix2x3* m = inst->GetMatrixForWrite())
            *m = *matrix;
    if (clipActions) {
        MOX_ASSERT(inst->IsSpriteInstBase(), "pItem->IsSpriteInstBase()");
        if (inst->IsSpriteInstBase())
            static_cast<MoxSpriteInstBase*>(inst)->mpClipActions = clipActions;
    }
    if (inst->IsMorphInst())
        static_cast<MoxMorphInst*>(inst)->SetRatio(ratio);
    if (created) {
        // Has to follow the clip actions, because registration reads them to build the event mask.
        MoxRegisterNewInstance(item, true);
        // The instance is fetched again because the events just fired may have changed it. Init
        // members are set before the class is bound.
        if (item->GetCharacterInst() && item->GetCharacterInst()->IsSpriteInstBase()) {
            CopyInitObject(item, initObject);
            item->BindRegisteredClass();
        }
    }
    return item;
}

// Does nothing without an instance or a current animation target. The membership tests make a
// second registration harmless: no set gets the same handle twice.
void MoxRegisterNewInstance(MoxCIH* item, bool fire)
{
    MoxCharacterInst* inst = item ? item->GetCharacterInst() : nullptr;
    MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
    if (!inst || !target)
        return;
    if (inst->IsButtonInst()) {
        if (!target->buttonSet.Contains(item))
            target->buttonSet.Add(item);
        return;
    }
    if (inst->IsSpriteInst()) {
        MoxSpriteInstBase* sprite = static_cast<MoxSpriteInstBase*>(inst);
        // Merges the flags of all clip actions. For example, 0x40208 adds only 0x8 to the sprite's
        // mask and, since 0x8 is an input event, joins the input set; 0x40200 alone does neither.
        uint32_t events = 0;
        if (const MoxPlaceObject2* place = sprite->mpClipActions)
            for (uint32_t i = 0; i < place->nClipActions && place->pClipActions; ++i)
                events |= place->pClipActions[i].nEventFlags;
        if (events & kHandlerEvents)
            sprite->mnFlags |= events & kHandlerEvents;
        if ((events & kInputEventMask) && !target->inputSet.Contains(item))
            target->inputSet.Add(item);
        if (fire) {
            // These two bits are on only while the two events fire, and are cleared on whatever
            // instance the handle has afterwards.
            sprite->mnFlags |= kInitializeAndConstruct;
            item->FireClipEvent(MoxCIH::kEventInitialize, 0, false);
            item->FireClipEvent(MoxCIH::kEventConstruct, 0, false);
            if (MoxCharacterInst* now = item->GetCharacterInst())
                if (now->IsSpriteInstBase())
                    static_cast<MoxSpriteInstBase*>(now)->mnFlags &= ~kInitializeAndConstruct;
        }
        return;
    }
    // Unlike sprites, text fields join the input set without any clip actions, and they also
    // listen for the mouse.
    if (inst->IsDynamicTextInst() && gbMoxTextFieldInput) {
        if (!target->inputSet.Contains(item))
            target->inputSet.Add(item);
        if (!target->mouseListenerSet.Contains(item))
            target->mouseListenerSet.Add(item);
    }
}

// With the character flag it places, with only the move flag it updates what is at the depth, and
// with neither it does nothing.
MoxCIH* MoxDisplayList::PlaceObject2(const MoxPlaceObject2& record, MoxCIH* parent)
{
    // IDs index the character table of the movie that the parent's own character belongs to, so a
    // parent without an instance, character or image cannot place anything.
    auto characterOf = [&](int32_t id) -> MoxCharacter* {
        MoxCharacterInst* parentInst = parent ? parent->GetCharacterInst() : nullptr;
        MoxCharacter* own = parentInst ? parentInst->GetCharacter() : nullptr;
        MoxAnimation* image = own ? own->pImage : nullptr;
        if (!image || id < 0 || uint32_t(id) >= image->nCharacters) {
            MOX_ASSERT(false, "nCharacterID < nCharacters");
            return nullptr;
        }
        MoxCharacter* c = image->GetCharacter(id);
        MOX_ASSERT(c != nullptr, "apCharacters[nCharacterID] != NULL");
        return c;
    };
    // Lives on the stack for this call only, which is enough because Place copies it.
    const MoxColourTransform colour(record.nMultiplyColour, record.nAddColour);
    const MoxColourTransform* pColour = (record.nFlags & kMoxPlaceHasColourTransform) ? &colour : nullptr;
    const MoxMatrix2x3* pMatrix = (record.nFlags & kMoxPlaceHasMatrix) ? &record.matrix : nullptr;
    const MoxPlaceObject2* pActions = (record.nFlags & kMoxPlaceHasClipActions) ? &record : nullptr;
    auto placeNew = [&]() -> MoxCIH* {
        MoxCharacter* c = characterOf(record.nCharacterID);
        if (!c)
            return nullptr; // an ID outside the table places nothing
        const char* name = (record.nFlags & kMoxPlaceHasName) ? record.pName : nullptr;
        // `replace` is false, so a defined handle already at this depth is modified and takes the
        // new character instead of being removed.
        return Place(nullptr, int32_t(record.nDepth), c, name, parent, false, int32_t(record.nClipDepth), pColour,
                     pMatrix, pActions, record.fRatio);
    };
    if (record.nFlags & kMoxPlaceHasCharacter)
        return placeNew();
    if (!(record.nFlags & kMoxPlaceMove))
        return nullptr;
    MoxCIH* at = pState ? pState->GetItemAtDepth(int32_t(record.nDepth), nullptr) : nullptr;
    // A move onto an empty depth is handled as a new placement, using the record's character ID.
    if (!at)
        return placeNew();
    // Once a script controls the clip, the timeline no longer moves it.
    if (at->IsScriptControlled())
        return nullptr;
    return Place(at, int32_t(record.nDepth), nullptr, nullptr, parent, false, int32_t(record.nClipDepth), pColour,
                 pMatrix, pActions, record.fRatio);
}

// Undefined handles are ignored, so removing the same handle twice does nothing the second time.
void MoxDisplayList::RemoveItem(MoxCIH* item)
{
    if (!item || item->isUndefined() || !pState)
        return;
    MoxCIH* parent = item->GetDisplayListParent();
    if (parent && item->GetName().GetLength() > 0)
        if (MoxNativeHash* hash = parent->GetNativeHash())
            if (hash->Get(item->GetName()) == item)
                hash->Remove(item->GetName());
    pState->RemoveFromList(item, true);
}

void MoxDisplayList::RemoveObjectAtDepth(int32_t depth)
{
    if (pState)
        RemoveItem(pState->GetItemAtDepth(depth, nullptr));
}

void MoxDisplayList::RemoveAtDepthOf(MoxCIH* item)
{
    // Takes only the depth from the item; what goes is whatever this list holds there.
    if (item)
        RemoveObjectAtDepth(item->GetDepth());
}

void MoxDisplayList::RemoveAll(bool unload)
{
    if (!pState)
        return;
    MoxCIH* it = pState->pHead;
    while (it) {
        // Read before the removal, which clears the item's links.
        MoxCIH* next = it->GetDisplayListNext();
        // Keeps the handle usable for SetGCRoot after the list has let go of it.
        it->AddRef();
        if (it->isUndefined())
            pState->RemoveFromList(it, false); // undefined handles are not removed by name
        else
            RemoveItem(it);
        // `unload` decides only this step: defined handles are unloaded through RemoveItem with
        // either value.
        if (unload)
            it->SetGCRoot(0);
        it->Release();
        it = next;
    }
}

// May be called more than once, and the destructor may follow it, because a null pState ends both
// early.
void MoxDisplayList::Destroy()
{
    if (!pState)
        return;
    RemoveAll(false);
    delete pState;
    pState = nullptr;
}

void MoxDisplayList::MarkDisplayList(MoxCIH* owner) const
{
    // Without a visitor installed there is nobody to report to, so the walk is skipped. The list
    // itself is not changed.
    if (!gpfnMoxReferenceVisitor)
        return;
    for (MoxCIH* it = GetHead(); it;) {
        MoxCIH* next = it->GetDisplayListNext();
        MoxValue* copy = it;
        gpfnMoxReferenceVisitor(owner, "MoxDisplayListState::DisplayListItem", copy, 2);
        it = next;
    }
}
