// What happens to a clip handle when its instance leaves a display list: the unload and kill,
// loaded movies kept as zombies while other movies hold their functions, the count of those
// references, and one clip masking another through two hidden members.
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxDiagnostics.h"
#include "packages/mox/player/MoxInputSets.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxScriptFunction.h"

namespace {

// Null until a list with a positive capacity is created. Without a list, Kill cannot keep a
// referenced movie and removes it.
MoxValueVector* spZombies = nullptr;

// Made per use: pooled strings do not outlive the runtime.
QvString MaskMaster() { return QvString("#!MASKMASTER!#"); }
// The two members point in opposite directions: this one sits on the mask and holds the masked
// clip, while the master member sits on the masked clip and holds its mask. Both must be set and
// removed together.
QvString MaskSlave() { return QvString("#!MASKSLAVE!#"); }

MoxCIH* AsHandle(MoxValue* v)
{
    return v && v->getVtblIndex() == MoxVFT_CharacterInstHandle ? dynamic_cast<MoxCIH*>(v) : nullptr;
}

void RemoveMember(MoxCIH* h, const QvString& name)
{
    if (MoxNativeHash* hash = h ? h->GetNativeHash() : nullptr)
        hash->Remove(name);
}

// The handle stored under a hidden member, or null.
MoxCIH* Member(MoxCIH* h, const QvString& name)
{
    MoxNativeHash* hash = h ? h->GetNativeHash() : nullptr;
    return hash ? AsHandle(hash->Get(name)) : nullptr;
}

// Reads the role from the instance, not from the hidden members, so callers that end a mask have
// to clear both.
bool IsMaskInst(MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->HasMaskMatrix();
}

bool IsMaskedInst(MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->HasMask();
}

// Resets only the instance's side; the caller removes the hidden member.
void ClearMaskRole(MoxCIH* mask)
{
    if (MoxCharacterInst* inst = mask ? mask->GetCharacterInst() : nullptr)
        inst->SetMaskMatrix(false, nullptr);
}

void ClearMaskedRole(MoxCIH* masked)
{
    if (MoxCharacterInst* inst = masked ? masked->GetCharacterInst() : nullptr)
        inst->SetHasMask(false, nullptr);
}

// The clip a mask masks, checked as the mask bookkeeping expects it.
MoxCIH* MaskedBy(MoxCIH* mask)
{
    MoxNativeHash* hash = mask->GetNativeHash();
    MoxValue* v = hash ? hash->Get(MaskSlave()) : nullptr;
    MOX_ASSERT(v != nullptr, "pMaskedItem != NULL");
    MoxCIH* masked = AsHandle(v);
    MOX_ASSERT(v == nullptr || masked != nullptr, "pMaskedItem->isCIH()");
    MOX_ASSERT(masked == nullptr || IsMaskedInst(masked), "pMaskedItem->c_cih()->HasMask()");
    return masked;
}

// The file name of a movie root without its extension, and the image's size.
void MovieFacts(MoxCIH* h, QvString& fileName, int32_t& size)
{
    // Set before the early returns, so a handle without a movie file reports size 0 and leaves the
    // name untouched.
    size = 0;
    MoxCharacterInst* inst = h->GetCharacterInst();
    if (!inst || !inst->IsAnimationInst())
        return;
    MoxFile* file = static_cast<MoxAnimationInst*>(inst)->GetFile();
    if (!file)
        return;
    fileName = file->GetName();
    if (MoxAnimation* image = file->GetAnimation())
        size = int32_t(image->GetImageSize());
}

// The verdict is printed straight after the word REFERENCES, so it must bring its own punctuation
// and needs no line break.
void ReportReferences(MoxCIH* h, const char* verdict)
{
    QvString fileName;
    int32_t size = 0;
    MovieFacts(h, fileName, size);
    MoxDebugPrintf(3, "WARNING :: ANIMATION[name = %s  file = %s.swf  size = %d bytes] HAS %d EXTERNAL FUNCTION REFERENCES%s\n",
                   h->GetName().CStr(), fileName.CStr(), size, h->GetExternalReferenceCount(), verdict);
    MoxDebugPrintf(3, "WARNING :: See the documentation on external function references; evaluate the movie files "
                      "that hold functions of this movie.\n");
}

// Kill passes 0 for `kept` when the movie becomes a zombie and 1 when it is removed despite its
// references. Does nothing if the host installed no callback.
void NotifyHost(MoxCIH* h, uint32_t kept)
{
    if (!gMoxFuncs.pfnExternalReferenceNotify)
        return;
    QvString fileName;
    int32_t size = 0;
    MovieFacts(h, fileName, size);
    gMoxFuncs.pfnExternalReferenceNotify(kept, 0, h->GetName().CStr(), fileName.CStr());
}

// True for the parentless handle at depth 0 of the root level list. Kill uses this to exclude that
// movie from the zombie handling.
bool IsLevelZero(MoxCIH* h)
{
    MoxDisplayList* levels = MoxGetRootLevelList();
    return !h->GetDisplayListParent() && levels && levels->GetState() &&
           levels->GetState()->GetItemAtDepth(0, nullptr) == h;
}

} // namespace

// Replaces any earlier list. A capacity of 0 or less leaves no list at all, which turns zombie
// keeping off.
void MoxCreateZombieList(int32_t capacity)
{
    MoxDestroyZombieList();
    if (capacity > 0)
        spZombies = new MoxValueVector(capacity);
}

void MoxDestroyZombieList()
{
    delete spZombies;
    spZombies = nullptr;
}

MoxValueVector* MoxGetZombieList() { return spZombies; }

void MoxCIH::AddExternalReference() { SetExternalReferenceCount(GetExternalReferenceCount() + 1); }

// Only the step from 1 to 0 starts a sweep: going from 2 to 1 just lowers the count. The new count
// is stored first, so the sweep already finds this handle at 0.
void MoxCIH::ReleaseExternalReference()
{
    const int32_t count = GetExternalReferenceCount();
    // A count that never went up stays at 0 instead of wrapping.
    if (count > 0)
        SetExternalReferenceCount(count - 1);
    // The last outside holder let go: zombies nobody refers to any more can go now.
    if (count == 1)
        MoxReleaseZombiesLocked(false);
}

void MoxCIH::Unload(bool replace) { UnloadCore(replace, false); }

// Differs from Unload only in skipping the check that the handle is already unlinked from its
// display list.
void MoxCIH::UnloadInPlace() { UnloadCore(false, true); }

// Uses up one reference of the caller's. The AddRef keeps the handle alive while the focus slot,
// the queue and Kill let go of it, and the first Release after Kill undoes it. With one outside
// holder the count runs 2, 3, 2, then 1 after the last Release, and that holder is left with an
// invalid handle. With no other holder the last Release drops the count to 0.
void MoxCIH::UnloadCore(bool replace, bool staysListed)
{
    AddRef();
    MoxRemoveLoadEntry(this);
    if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget()) {
        if (target->pFocusButton == this) {
            // The focus slot owns a reference, so clearing it has to be paired with a Release.
            target->pFocusButton = nullptr;
            Release();
        }
        // Done before Kill, because Kill may run the action queue and would otherwise run older
        // actions of this clip too.
        target->actionPool.RemoveQueuedActions(this);
    }
    Kill(replace);
    Release();
    if (getRefCount() > 1) {
        // A handle taken off its list is unlinked before it unloads; the loader's target
        // stays where it is.
        if (!staysListed)
            MOX_ASSERT(!mpPrev && !mpNext, "This should already be done!");
        // Zombies and movies removed with references have left the Normal state and are not marked
        // invalid here.
        if (GetCIHState() == MoxCIHState_Normal)
            SetValid(false);
    }
    Release();
}

// Set while a kill runs scripts (Unload actions, onUnload and what they queued): a script that
// removes the same clip again then finds it already going and leaves the rest to this kill.
constexpr uint32_t kBeingKilled = 1u << 7;

// Detaches the handle from input, masks and instance lists, runs its unload scripts, then deletes
// the instance or keeps the whole movie as a zombie. The handle itself survives; its references
// are the business of UnloadCore. With `replace`, a fresh instance takes over the old one's state.
// Calling it again on a zombie, or from a script that this kill is running, returns at once.
void MoxCIH::Kill(bool replace)
{
    if (GetCIHState() == MoxCIHState_Zombie || isUndefined() || (mnState & kBeingKilled))
        return;
    mnState &= ~kNeedsUpdate;
    if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget()) {
        for (MoxSet* set : {&target->buttonSet, &target->inputSet, &target->listenerSet, &target->mouseListenerSet})
            if (set->Contains(this))
                set->Remove(this);
        // Each of these slots owns a reference. The slot is emptied before the Release so that it
        // never holds a reference already given up.
        for (MoxValue** slot : {&target->pPressedClip, &target->pRollOverClip})
            if (*slot == this) {
                *slot = nullptr;
                Release();
            }
    }
    if (MoxButtonInstanceList* buttons = MoxGetButtonInstanceList())
        buttons->Remove(this);
    if (MoxNewInstanceList* placed = MoxGetNewInstanceList())
        placed->Drop(this);

    // Masks: a masked clip frees its mask; a mask frees the clip it masks.
    if (IsMaskedInst(this)) {
        // Must be read before the master member is removed below, since GetMask looks it up there.
        MoxCIH* mask = GetMask();
        MOX_ASSERT(mask != nullptr, "pMyMask != NULL");
        if (mask) {
            ClearMaskRole(mask);
            RemoveMember(mask, MaskSlave());
        }
        RemoveMember(this, MaskMaster());
        ClearMaskedRole(this);
    }
    // Not an else branch: a clip can be masked and be a mask for another clip at once, and then
    // both links have to be undone.
    if (IsMaskInst(this)) {
        if (MoxCIH* masked = MaskedBy(this)) {
            ClearMaskedRole(masked);
            RemoveMember(masked, MaskMaster());
        }
        ClearMaskRole(this);
        RemoveMember(this, MaskSlave());
    }

    if (MoxCharacterInst* inst = mpCharacterInst) {
        // Unload scripts, the onUnload handler included, run only for sprite instances for which
        // HasClipEvent reports the unload event, and not during teardown.
        if (!gMoxTearingDown && inst->IsSpriteInst() && HasClipEvent(kEventUnload)) {
            // Holds the handle while scripts run, since they may drop other references to it.
            AddRef();
            mnState |= kBeingKilled;
            FireClipEvent(kEventUnload, 0, false);
            MoxValue* handler = MoxValue::ResolveName(this, QvString("onUnload"), nullptr);
            if (handler && handler->IsValid() && handler->isScriptFunction()) {
                MoxActionInterpreter& in = gMoxActionInterpreter;
                const MoxDebugCallRecord record{"onUnload", this, kEventUnload};
                const int32_t token = in.BeginScriptRun(record);
                // Remembers the stack height so that whatever the call leaves behind is popped:
                // with a base of 3 and a height of 4 afterwards, one value goes.
                const int32_t base = in.stack.GetSize();
                if (in.thisStack.Push(this)) {
                    in.CallValue(this, handler, 0, this, nullptr);
                    in.thisStack.Pop();
                }
                while (in.stack.GetSize() > base)
                    in.stack.Pop();
                in.EndScriptRun(token, record);
                // What the handler queued runs now, while the clip is still there.
                if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget())
                    target->actionPool.RunQueuedActions();
            }
            // Cleared only after the queued actions have run, so a removal asked for by one of
            // them still returns early at the top of Kill.
            mnState &= ~kBeingKilled;
            Release();
        }
        if (MoxNativeHash* hash = GetNativeHash())
            hash->DestroyGCPointers();

        // Loaded movies whose functions are still held elsewhere may not simply vanish. The normal
        // deletion follows for sprites that are not movies, for movies without outside references,
        // for level zero and for teardown.
        if (!gMoxTearingDown && inst->IsAnimationInst() && GetExternalReferenceCount() > 0 && !IsLevelZero(this)) {
            // With no room the movie is only reported and marked; control then falls through to
            // the deletion below.
            if (!spZombies || spZombies->IsFull()) {
                ReportReferences(this, ".  THERE IS NO SPACE IS LEFT TO KEEP TRACK THEREFOR IT WILL BE REMOVED FROM MEMORY");
                SetCIHState(MoxCIHState_RemovedWithReferences);
                NotifyHost(this, 1);
            } else {
                // A zombie keeps its instance for its functions but not its children, so the
                // display list is emptied first.
                static_cast<MoxSpriteInstBase*>(inst)->GetDisplayList().RemoveAll(true);
                if (MoxNativeHash* hash = GetNativeHash())
                    hash->DestroyGCPointers();
                if (gpMoxReleaseAtEnd && gpMoxReleaseAtEnd->GetNumValues() > 0)
                    MoxReleaseAtEndFlush();
                // Counted again because the cleanup above can release functions that were held. If
                // the count has reached 0, no zombie is needed and the movie is deleted normally.
                if (GetExternalReferenceCount() > 0) {
                    // Cleared here as well as at the end, because the zombie path returns before
                    // reaching that line.
                    mnState &= ~(kScriptControlled | kExtendedClass);
                    ReportReferences(this, ", THEREFORE IT WILL NOT BE REMOVED FROM MEMORY UNTIL THEY ARE REMOVED");
                    SetReleaseAtEnd(true);
                    spZombies->Push(this);
                    // From here on Kill returns at once for this handle, and UnloadCore does not
                    // invalidate it.
                    SetCIHState(MoxCIHState_Zombie);
                    if (MoxFile* file = static_cast<MoxAnimationInst*>(inst)->GetFile())
                        file->SetState(MoxFile::Zombie);
                    NotifyHost(this, 0);
                    MoxRequestGarbageCollection();
                    return;
                }
            }
        }
        SetGCRoot(0);
        // The handle is pointed at its new instance, or at null, before the old one is destroyed,
        // so it never refers to a deleted instance. The state has to be taken over while the old
        // instance still exists.
        if (replace) {
            MoxCharacterInst* level = MakeCharacterInst(nullptr);
            MOX_ASSERT(level != nullptr, "pData != NULL");
            if (level) {
                level->TakeStateFrom(*inst);
                mpCharacterInst = level;
            } else {
                mpCharacterInst = nullptr;
            }
        } else {
            mpCharacterInst = nullptr;
        }
        inst->ReleaseRenderItemAndHash();
        delete inst;
    }
    mnState &= ~(kScriptControlled | kExtendedClass);
}

// Null when this clip has no mask, since the link is kept solely in the hidden member.
MoxCIH* MoxCIH::GetMask()
{
    return Member(this, MaskMaster());
}

// Null removes the current mask. A value that is not a valid handle with an instance only prints a
// warning and leaves the existing mask in place. Otherwise old links on both sides are cut before
// new ones are made, so a mask serves one clip at a time.
void MoxCIH::SetMask(MoxValue* value)
{
    MoxCIH* mask = AsHandle(value);
    if (value && (!mask || !mask->IsValid() || !mask->GetCharacterInst())) {
        MoxDebugPrintf(0, "Mox Warning: Attempting to set an invalid object as a mask to a movieclip.\n");
        return;
    }
    if (!mpCharacterInst)
        return;
    // The old mask lets go of this clip.
    if (MoxCIH* old = GetMask()) {
        ClearMaskRole(old);
        RemoveMember(old, MaskSlave());
    }
    // Removed even when no old mask was found, as the member may hold something that is no longer
    // a handle.
    RemoveMember(this, MaskMaster());
    if (!mask) {
        ClearMaskedRole(this);
        return;
    }
    // A mask that already masks another clip frees it.
    if (IsMaskInst(mask)) {
        // If M masks A and is now set on B, A loses its masked role and its link to M before M is
        // tied to B.
        if (MoxCIH* other = MaskedBy(mask)) {
            ClearMaskedRole(other);
            RemoveMember(other, MaskMaster());
        }
        RemoveMember(mask, MaskSlave());
        ClearMaskRole(mask);
    }
    // Starts from identity and multiplies in the matrix of each ancestor of the masked clip, from
    // its parent up to the root. Neither this clip's own matrix nor that of the mask is included,
    // and ancestors without a render item are skipped.
    MoxMatrix2x3 m = *MoxIdentityMatrix();
    for (MoxCIH* up = mpParent; up; up = up->mpParent)
        if (MoxCharacterInst* inst = up->GetCharacterInst(); inst && inst->GetRenderItem())
            MultiplyMatrix2x3(&m, inst->GetMatrix(), &m);
    mask->GetCharacterInst()->SetMaskMatrix(true, &m);
    // Stores the two opposite links that GetMask, MaskedBy and Kill rely on to undo the masking
    // from either side.
    if (MoxNativeHash* hash = mask->GetNativeHash())
        hash->Set(MaskSlave(), this);
    if (MoxNativeHash* hash = GetNativeHash())
        hash->Set(MaskMaster(), mask);
    mpCharacterInst->SetHasMask(true, mask->GetCharacterInst()->GetRenderItem());
}

void MoxCIH::DropPropertyHash()
{
    MoxCharacterInst* inst = mpCharacterInst;
    MoxNativeHash* hash = inst ? inst->GetNativeHash() : nullptr;
    if (!hash)
        return;
    // Detached first, so the instance no longer points at the hash while its contents are being
    // released and it is deleted.
    inst->SetNativeHash(nullptr);
    hash->DestroyGCPointers();
    delete hash;
}

// Puts the new child in the old one's place in this clip's display list, under the old name and
// with the old instance's state: a list A, old, B becomes A, new, B. Does nothing if either child
// is null or has no instance.
void MoxCIH::ReplaceChild(MoxCIH* newChild, MoxCIH* oldChild)
{
    MoxDisplayList* list = GetOwnDisplayList();
    if (!list || !list->GetState()) {
        MOX_ASSERT(false, "Attempting to operate on Display list of object with none!");
        return;
    }
    if (!newChild || !oldChild || !newChild->GetCharacterInst() || !oldChild->GetCharacterInst())
        return;
    newChild->SetName(oldChild->GetName());
    newChild->GetCharacterInst()->TakeStateFrom(*oldChild->GetCharacterInst());
    // Read before the old child is unlinked, because its neighbour marks where the new child goes.
    MoxCIH* previous = oldChild->GetDisplayListPrevious();
    // Keeps the new child alive until the list has taken it in; the Release at the end gives this
    // temporary reference back.
    newChild->AddRef();
    list->GetState()->RemoveFromList(oldChild, false);
    newChild->SetDisplayListParent(this);
    list->GetState()->InsertAfter(previous, newChild);
    newChild->Release();
}
