/*
 * Carries out timeline jumps by working out the end result first and touching live instances once.
 * MoxGotoFrame either runs the next frame's controls directly or creates a temporary state, calls
 * AccumulateFrame for each frame in ascending order, then calls Rebuild and deletes the state. The
 * state is a doubly linked list sorted by depth behind a sentinel, with at most one item per
 * depth, so a later control at a depth overrides or amends the earlier one. Rebuild walks that
 * list and the owner's display list side by side. Items point into the movie's control records, so
 * the movie must outlive the state.
 */
#include "packages/mox/player/MoxDisplayListState.h"

#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxMovieFrames.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/string/QvString.h"

#include <climits>
#include <new>

namespace {

// Timeline depths lie below this; script-created instances at and above it.
constexpr int32_t kScriptDepthBase = 16384;

// Null for a null clip, a clip without an instance, or an instance of another kind; the kind test
// is what makes the downcast valid.
MoxSpriteInstBase* SpriteOf(MoxCIH* clip)
{
    MoxCharacterInst* inst = clip ? clip->GetCharacterInst() : nullptr;
    return inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst) : nullptr;
}

MoxAnimation* ImageOf(MoxCIH* clip)
{
    MoxCharacterInst* inst = clip ? clip->GetCharacterInst() : nullptr;
    MoxCharacter* c = inst ? inst->GetCharacter() : nullptr;
    return c ? c->pImage : nullptr;
}

bool IsPlace(const MoxDisplayListState::DisplayListItem* p)
{
    return p->pControl && p->pControl->eType == MoxControlType_PlaceObject2;
}

// The name counts only when the record's flag says it has one. A folded move leaves pControl on
// the original placement, so the name is still found after later moves.
const char* NameOf(const MoxDisplayListState::DisplayListItem* p)
{
    const MoxPlaceObject2* r = p->pControl ? p->pControl->pPlace : nullptr;
    return r && (r->nFlags & kMoxPlaceHasName) ? r->pName : nullptr;
}

// A sprite made by createEmptyMovieClip carries no timeline of its own: jumps leave it alone.
bool IsCreatedEmpty(MoxCIH* clip)
{
    MoxCharacterInst* inst = clip->GetCharacterInst();
    return inst && inst->IsSpriteInst() && inst->IsMadeByScript();
}

// Rebuild keeps such an instance even when its character or placement frame differs from the
// state, so content loaded into a clip survives a jump.
bool IsLoadedMovie(MoxCIH* clip)
{
    MoxCharacterInst* inst = clip->GetCharacterInst();
    return inst && inst->IsAnimationInst();
}

// The item's colour transform and matrix, where it carries them (script-controlled instances
// keep their own).
void TakeTransform(MoxCIH* q, const MoxControlInfo& info, bool identityWithoutColour)
{
    if (q->IsScriptControlled())
        return;
    MoxCharacterInst* inst = q->GetCharacterInst();
    if (!inst)
        return;
    // A null pColour has two meanings. For a move it means "colour not mentioned" and the current
    // one stays; for a placement that is matched again it means the instance started without a
    // colour, so a tint from a later frame must be reset. A missing matrix leaves the current
    // matrix in both cases.
    if (info.pColour) {
        if (MoxColourTransform* c = inst->GetColourTransformForWrite())
            *c = MoxColourTransform(info.pColour->nMultiplyColour, info.pColour->nAddColour);
    } else if (identityWithoutColour) {
        if (MoxColourTransform* c = inst->GetColourTransformForWrite())
            *c = MoxColourTransform::Identity();
    }
    if (info.pMatrix)
        if (MoxMatrix2x3* m = inst->GetMatrixForWrite())
            *m = *info.pMatrix;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Items

void* MoxDisplayListState::DisplayListItem::operator new(size_t size) noexcept
{
    // Because this operator is noexcept, a null return makes the whole new expression yield null
    // without running the constructor. That is why callers test the result of new.
    return MoxNonGCAllocSized(uint32_t(size));
}

void MoxDisplayListState::DisplayListItem::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

MoxDisplayListState::DisplayListItem::~DisplayListItem()
{
    // The info was built by placement new in a block from the non-GC allocator, so it needs an
    // explicit destructor call and then a free through the same allocator; a plain delete would
    // not match.
    if (pControlInfo) {
        pControlInfo->~MoxControlInfo();
        MoxNonGCFreeSized(pControlInfo);
        pControlInfo = nullptr;
    }
}

void* MoxDisplayListState::operator new(size_t size) noexcept { return MoxNonGCAllocSized(uint32_t(size)); }

void MoxDisplayListState::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

MoxDisplayListState::MoxDisplayListState(MoxCIH* owner) : mpSentinel(new DisplayListItem()), mpOwner(owner) {}

MoxDisplayListState::~MoxDisplayListState()
{
    if (!mpSentinel)
        return;
    // The next pointer is read before the delete, as the item is gone afterwards. The sentinel is
    // freed last, since the chain hangs from it.
    for (DisplayListItem* p = mpSentinel->next; p;) {
        DisplayListItem* next = p->next;
        delete p;
        p = next;
    }
    delete mpSentinel;
    mpSentinel = nullptr;
}

void MoxDisplayListState::FindStateItem(int32_t depth, DisplayListItem** previous, DisplayListItem** item) const
{
    DisplayListItem* prev = mpSentinel;
    // Stops at the last item shallower than depth. With items at 1, 4 and 9, a search for 4 gives
    // previous 1 and item 4; a search for 5 gives previous 4 and a null item, which is where a new
    // item belongs.
    while (prev && prev->next && prev->next->nDepth < depth)
        prev = prev->next;
    *previous = prev;
    *item = prev && prev->next && prev->next->nDepth == depth ? prev->next : nullptr;
}

void MoxDisplayListState::InsertStateItem(DisplayListItem* previous, DisplayListItem* item)
{
    // The new item's own links are set before the neighbours change, because previous->next is
    // still needed to find the follower. The caller must pass the position found by FindStateItem,
    // as the order by depth is not checked here.
    item->previous = previous;
    item->next = previous->next;
    if (previous->next)
        previous->next->previous = item;
    previous->next = item;
}

void MoxDisplayListState::RemoveStateItem(DisplayListItem* item)
{
    // The sentinel is never unlinked, so every real item has a previous one and insertion needs no
    // special case for the head.
    if (!item || item == mpSentinel)
        return;
    MOX_ASSERT(item->previous && item->previous->next == item, "pItem->pPrev->pNext == pItem");
    MOX_ASSERT(!item->next || item->next->previous == item, "pItem->pNext->pPrev == pItem");
    if (item->previous)
        item->previous->next = item->next;
    if (item->next)
        item->next->previous = item->previous;
    // Also destroys the item's control info, so pointers to either are dead after this call.
    delete item;
}

void MoxDisplayListState::AddItem(DisplayListItem* item)
{
    DisplayListItem* prev = nullptr;
    DisplayListItem* old = nullptr;
    FindStateItem(item->nDepth, &prev, &old);
    if (old)
        RemoveStateItem(old); // prev stays: it lies before the old item
    InsertStateItem(prev, item);
}

// ---------------------------------------------------------------------------------------------
// Folding

void MoxDisplayListState::AccumulateFrame(int32_t frame)
{
    // The timeline is looked up on each call; a negative frame or an owner without a timeline
    // folds nothing.
    MoxMovie* movie = MoxGetTimeline(mpOwner);
    if (frame < 0 || !movie)
        return;
    const bool inRange = uint32_t(frame) < movie->nFrames && movie->pFrames;
    MOX_ASSERT(inRange, "nFrame >= 0 && nFrame < (int)nFrames");
    if (!inRange)
        return;
    MoxSpriteInstBase* sprite = SpriteOf(mpOwner);
    MOX_ASSERT(sprite && sprite->mnFrame == frame, "nFrame == pSprInst->GetSpriteInstBase()->mnFrame");
    MoxAnimation* image = ImageOf(mpOwner);
    const MoxFrame& f = movie->pFrames[frame];
    for (uint32_t i = 0; i < f.nControls; ++i) {
        const MoxControl& c = f.pControls[i];
        if (c.eType == MoxControlType_PlaceObject2 && c.pPlace) {
            const MoxPlaceObject2& r = *c.pPlace;
            const int32_t depth = int32_t(r.nDepth);
            DisplayListItem* prev = nullptr;
            DisplayListItem* at = nullptr;
            FindStateItem(depth, &prev, &at);
            // A record with character ID -1 names no character: it alters what already stands at
            // the depth. Any other ID is a fresh placement and replaces the folded item there.
            const bool namesCharacter = r.nCharacterID != -1;
            if (at && !namesCharacter && at->pControlInfo && IsPlace(at)) {
                // A move: the latest transform, actions and ratio the controls carry.
                MoxControlInfo& info = *at->pControlInfo;
                // Only the parts the record flags are overwritten. A placement with a matrix
                // followed by a move with only a colour ends up with the first record's matrix and
                // the second one's colour.
                if (r.nFlags & kMoxPlaceHasMatrix)
                    info.pMatrix = &r.matrix;
                if (r.nFlags & kMoxPlaceHasColourTransform)
                    info.pColour = &r;
                if (r.nFlags & kMoxPlaceHasClipActions)
                    info.pClipActions = &r;
                if (r.nFlags & kMoxPlaceHasRatio)
                    info.fRatio = r.fRatio;
                // pCharacter, nFrame and pControl deliberately stay those of the placement.
                // Rebuild compares nFrame with the instance's placement frame, so taking the
                // move's frame here would make it replace an instance that was merely moved.
                info.nFlags |= r.nFlags;
                continue;
            }
            if (at && !namesCharacter)
                MOX_ASSERT(at->pControlInfo != nullptr && IsPlace(at),
                           "pItem->pControlInfo != NULL && pItem->pControl->eType == MoxControlType_PlaceObject2");
            // Reached for a fresh placement, and for a move at a depth with no folded placement to
            // amend. On a forward jump the latter adjusts an instance placed before the folded
            // range began.
            DisplayListItem* item = new DisplayListItem();
            void* infoBlock = MoxNonGCAllocSized(uint32_t(sizeof(MoxControlInfo)));
            if (!item || !infoBlock) {
                // Either allocation may have failed alone, so each is released separately;
                // deleting a null item does nothing. The control is skipped and folding goes on.
                delete item;
                if (infoBlock)
                    MoxNonGCFreeSized(infoBlock);
                continue;
            }
            MoxControlInfo* info = new (infoBlock) MoxControlInfo();
            info->pCharacter = namesCharacter && image ? image->GetCharacter(r.nCharacterID) : nullptr;
            info->pMatrix = (r.nFlags & kMoxPlaceHasMatrix) ? &r.matrix : nullptr;
            info->pColour = (r.nFlags & kMoxPlaceHasColourTransform) ? &r : nullptr;
            info->pClipActions = (r.nFlags & kMoxPlaceHasClipActions) ? &r : nullptr;
            info->fRatio = (r.nFlags & kMoxPlaceHasRatio) ? r.fRatio : 0.0f;
            info->nFlags = r.nFlags;
            // PlaceFromState stamps this value on the new instance and Rebuild compares against it
            // later, so both sides see the same 16-bit form: frame 65537 is kept as 1.
            info->nFrame = frame & 0xFFFF;
            // The cast brings the sign back: a stored 0xFFFF becomes -1, the value MoxControlInfo
            // also uses as its default.
            info->nClipDepth = int16_t(r.nClipDepth & 0xFFFF);
            item->pControl = &c;
            item->pControlInfo = info;
            item->nDepth = depth;
            AddItem(item);
        } else if (c.eType == MoxControlType_RemoveObject2) {
            // A removal is kept as an item of its own instead of just dropping the placement. On a
            // forward jump unlisted instances stay, so without this item an instance placed before
            // the jump would never be taken down.
            DisplayListItem* item = new DisplayListItem();
            if (!item)
                continue;
            item->pControl = &c;
            item->nDepth = int32_t(c.nWord);
            AddItem(item);
        } else if (c.eType == MoxControlType_StartSound && frame == 0) {
            // Sounds are not part of the state: they start at once while frame 0 is folded, and
            // sound controls of later frames are passed over.
            MoxCharacter* sound = image ? image->GetCharacter(int32_t(c.nWord)) : nullptr;
            if (sound && sound->eType == MoxCharacterType_Sound && gMoxFuncs.pfnStartSound)
                gMoxFuncs.pfnStartSound(sound->sound.zID, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rebuilding

MoxCIH* MoxDisplayListState::PlaceFromState(MoxNativeHash* hash, DisplayListItem* p)
{
    MoxControlInfo* info = p->pControlInfo;
    MoxSpriteInstBase* sprite = SpriteOf(mpOwner);
    // A folded move for a depth where nothing stands names no character: nothing to place.
    if (!info || !info->pCharacter || !sprite || !IsPlace(p))
        return nullptr;
    // Has to come before Place, so that the character already knows its owning file when its
    // instance is made.
    MoxFillCharacterFile(mpOwner, info->pCharacter, p->pControl->pPlace->nCharacterID);
    const MoxColourTransform colour =
        info->pColour ? MoxColourTransform(info->pColour->nMultiplyColour, info->pColour->nAddColour)
                      : MoxColourTransform();
    MoxCIH* placed = sprite->GetDisplayList().Place(nullptr, p->nDepth, info->pCharacter, NameOf(p), mpOwner, true,
                                                    info->nClipDepth, info->pColour ? &colour : nullptr,
                                                    info->pMatrix, info->pClipActions, info->fRatio);
    if (!placed)
        return nullptr;
    // Marks which control made the instance. The next jump relies on this mark to tell an
    // unchanged instance from one that must be replaced.
    placed->SetPlacementFrame(info->nFrame);
    // The placement itself entered sprites, movies and buttons in the new-instance list; other
    // kinds have nothing to start, so none is listed twice.
    const char* name = NameOf(p);
    // Lets the owner's hash resolve the name to the new instance; after a replacement it
    // overwrites the entry that named the old one. A null hash or an empty name is skipped.
    if (hash && name && *name)
        hash->Set(QvString(name), placed);
    return placed;
}

void MoxDisplayListState::ReplaceFromState(MoxNativeHash* hash, MoxCIH* q, DisplayListItem* p)
{
    MOX_ASSERT(p->nDepth == q->GetDepth(), "pNewItem->nDepth == pOriginalItem->GetDepth()");
    // Without a character there is nothing to build a replacement from, so the existing instance
    // stays and only takes the transform.
    if (!p->pControlInfo || !p->pControlInfo->pCharacter) {
        if (p->pControlInfo)
            TakeTransform(q, *p->pControlInfo, false);
        return;
    }
    // The old instance leaves before the new one arrives at the same depth. The caller must have
    // fetched the next link of q beforehand, as Rebuild does.
    if (MoxSpriteInstBase* sprite = SpriteOf(mpOwner))
        sprite->GetDisplayList().RemoveItem(q);
    PlaceFromState(hash, p);
}

MoxDisplayListState::DisplayListItem* MoxDisplayListState::PlaceShallower(MoxNativeHash* hash, DisplayListItem* from,
                                                                          int32_t depth)
{
    DisplayListItem* p = from;
    // Removal items are passed over: nothing live stands at their depth, so there is nothing to
    // take down.
    for (; p && p->nDepth < depth; p = p->next)
        if (IsPlace(p))
            PlaceFromState(hash, p);
    return p;
}

void MoxDisplayListState::Rebuild(MoxNativeHash* hash, bool keepUnlisted)
{
    MoxSpriteInstBase* sprite = SpriteOf(mpOwner);
    if (!sprite || !mpSentinel)
        return;
    MoxDisplayList& list = sprite->GetDisplayList();
    DisplayListItem* p = mpSentinel->next;
    MoxCIH* q = list.GetHead();
    // A merge of two lists sorted by depth. With state depths 2 and 5 against live depths 3 and 5,
    // the first turn places 2 and keeps q at 3; the second finds 3 unlisted and drops or keeps it;
    // the third matches 5 with 5 and advances both.
    while (q) {
        // Read before anything else, since the branches below may remove q from the list.
        MoxCIH* qNext = q->GetDisplayListNext();
        const int32_t qDepth = q->GetDepth();
        if (qDepth >= kScriptDepthBase) {
            // From here on the live list holds script depths only, so the remaining timeline items
            // go in before this instance and the walk ends.
            p = PlaceShallower(hash, p, qDepth);
            MOX_ASSERT(p == nullptr, "pNewControl == NULL");
            break;
        }
        if (p && p->nDepth == qDepth) {
            MoxControlInfo* info = p->pControlInfo;
            // The state item is still consumed below, so neither a placement nor a removal at this
            // depth affects the clip.
            if (IsCreatedEmpty(q)) {
                // left alone
            } else if (!IsPlace(p)) {
                list.RemoveItem(q);
            } else if (!info) {
                ReplaceFromState(hash, q, p);
            } else if (q->GetPlacementFrame() != info->nFrame && !IsLoadedMovie(q)) {
                // A different placement frame means another control put the instance there, even
                // if it shows the same character. A loaded movie goes on to the branches below,
                // where it only takes the transform.
                ReplaceFromState(hash, q, p);
            } else if (!info->pCharacter) {
                TakeTransform(q, *info, false);
            } else {
                MoxCharacterInst* inst = q->GetCharacterInst();
                // The instance came from this very placement, so it keeps its identity and running
                // state and only returns to the folded transform.
                const bool same = inst && inst->GetType() == int32_t(info->pCharacter->eType) &&
                                  inst->GetCharacter() == info->pCharacter &&
                                  q->GetPlacementFrame() == info->nFrame;
                if (same || IsLoadedMovie(q))
                    TakeTransform(q, *info, true);
                else
                    ReplaceFromState(hash, q, p);
            }
            p = p->next;
            q = qNext;
        } else if (!p || p->nDepth > qDepth) {
            // A forward jump folds only from the current frame, so silence about a depth means no
            // change. A backward jump folds from frame 0, so an unlisted instance does not belong
            // to the target frame.
            if (!keepUnlisted)
                list.RemoveItem(q);
            q = qNext;
        } else {
            // q is not advanced: after the shallower items are placed, it is compared again with
            // the new p.
            p = PlaceShallower(hash, p, qDepth);
        }
    }
    // Places what lies deeper than the last live instance, or the whole state when the display
    // list was empty.
    PlaceShallower(hash, p, INT32_MAX);
}

// ---------------------------------------------------------------------------------------------
// The go-to

MoxMovie* MoxGetTimeline(MoxCIH* clip)
{
    MoxCharacterInst* inst = clip ? clip->GetCharacterInst() : nullptr;
    if (!inst || !inst->IsSpriteInstBase())
        return nullptr;
    MoxCharacter* c = inst->GetCharacter();
    return c ? c->GetMovie() : nullptr;
}

void MoxFillCharacterFile(MoxCIH* owner, MoxCharacter* character, int32_t characterId)
{
    // An owning file that is already set is never overwritten, so repeated placements of one
    // character are harmless.
    if (!character || character->eType == MoxCharacterType_Animation || character->m_pAnimFile)
        return;
    MoxCharacterInst* inst = owner ? owner->GetCharacterInst() : nullptr;
    MoxCharacter* own = inst ? inst->GetCharacter() : nullptr;
    MoxAnimation* image = own ? own->pImage : nullptr;
    if (!image)
        return;
    // The result is an index into aImports; a negative one means the ID belongs to the owner's own
    // movie.
    const int32_t import = image->FindImport(characterId);
    if (import >= 0) {
        MOX_ASSERT(image->aImports[import].nID == uint32_t(characterId),
                   "pTmpAnim->aImports[nImpID].nID == pNewControl->pControl->placeObject2.nCharacterID");
        character->SetAnimFile(image->aImports[import].pFile);
        return;
    }
    MOX_ASSERT(character->pParentAnim == own->pParentAnim || character->pParentAnim == own,
               "pCharacter->pParentAnim == pInst->GetCharacterInst()->GetCharacterConst()->pParentAnim");
    character->SetAnimFile(own->m_pAnimFile);
}

void MoxGotoFrame(MoxCIH* clip, int32_t frame)
{
    if (!clip || clip == MoxGetEmptyCIH())
        return;
    MoxSpriteInstBase* sprite = SpriteOf(clip);
    MoxMovie* movie = MoxGetTimeline(clip);
    if (!sprite || !movie)
        return;
    const int32_t current = sprite->mnFrame;
    if (frame < 0 || uint32_t(frame) >= movie->nFrames || frame == current)
        return;
    // A single step forward needs no folding: the controls of that one frame act directly on the
    // live list.
    if (frame == current + 1) {
        sprite->mnFrame = frame;
        MoxDoFrameControls(*movie, sprite->GetDisplayList(), clip, frame);
    } else {
        MoxDisplayListState* state = new MoxDisplayListState(clip);
        if (!state)
            return;
        const bool pending = (sprite->mnFlags & MoxSpriteInstBase::kFirstFramePending) != 0;
        // A forward jump from 3 to 7 folds frames 3 to 7: frame 3's placements are met again,
        // match their instances by placement frame and stay. A jump from 7 to 3 folds 0 to 3,
        // because earlier states cannot be derived by undoing controls. A pending first frame has
        // not run its controls yet, so it also needs the fold from 0.
        const int32_t start = pending || frame <= current ? 0 : current;
        for (int32_t f = start; f <= frame; ++f) {
            // AccumulateFrame asserts that the sprite stands on the frame being folded.
            sprite->mnFrame = f;
            state->AccumulateFrame(f);
        }
        sprite->mnFrame = frame;
        state->Rebuild(clip->GetNativeHash(), current < frame);
        delete state;
    }
    // Both paths end here, after the display list is up to date, so the queued actions belong to
    // the target frame's instances.
    sprite->mnActionFrame = frame;
    MoxQueueFrameActions(*movie, clip, frame);
}
