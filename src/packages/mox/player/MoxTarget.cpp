/*
 * Keeps the list of targets, each with its own animation state, render tree and, except for the
 * root, file list and load queue. One pointer names the target that updates, input and file calls
 * work on, another the one that is rendered. The runtime's selected file list and load queue have
 * to follow the first pointer, so code that moves it calls SyncFiles afterwards. Most per-target
 * calls switch to their target for one scope, run the plain runtime call and switch back.
 * MoxInstallTargets connects all this to the wrappers, the garbage collector and saved-input
 * playback.
 */
#include "packages/mox/player/MoxTarget.h"

#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxDiagnostics.h"
#include "packages/mox/player/MoxFrameLoop.h"
#include "packages/mox/player/MoxInputDispatch.h"
#include "packages/mox/player/MoxLoader.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxSavedInput.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxValue.h"

#include <cstdarg>
#include <cstring>

namespace {

// Creation order, except that the root is moved to the front when it is made.
MoxTarget* spHead = nullptr;
// Decides which input queue, timers, levels and files the plain calls reach. Null when no target
// is selected.
MoxTarget* spCurrent = nullptr;
// Usually moves together with spCurrent; MoxSetUpdateTarget, MoxSetRenderTarget and
// MoxTargetRender move just one of the two.
MoxTarget* spRender = nullptr;
// Counts the host's targets only. Making and destroying the root adjusts the number so that the
// root never shows in it, and shutdown expects 0.
int32_t snTargetsCreated = 0;
MoxTarget* spRoot = nullptr;

// A counted clip field of the target, where null stands for undefined: reported with its slot,
// so a redirect can rewrite it; a field redirected to the undefined value becomes null again.
void VisitClip(const char* name, MoxValue*& slot)
{
    MoxVisitReferenceSlot(nullptr, name, slot, 0);
    if (slot && slot == MoxValue::GetUndefined()) {
        MoxValue* undefined = slot;
        // The slot is cleared before the release, so nothing that runs during the release can find
        // the old pointer in it.
        slot = nullptr;
        undefined->Release();
    }
}

// MakeContent runs before spRoot is assigned, so while the root is first being made this flag is
// what identifies it. On a later rebuild the comparison with spRoot does.
bool sbMakingRoot = false;

// The runtime's current file list follows the current target.
void SyncFiles()
{
    MoxSelectFileList(spCurrent ? spCurrent->pFiles : nullptr);
    MoxSelectLoadQueue(spCurrent ? spCurrent->pLoadQueue : nullptr);
}

// The root's pFiles and pLoadQueue stay null, and SyncFiles passes that null on, which selects the
// runtime's own list and queue.
void MakeContent(MoxTarget* t)
{
    t->pAnimationTarget = new MoxAnimationTarget(t->sizes);
    if (t != spRoot && !sbMakingRoot) {
        t->pFiles = MoxFileList::Create();
        t->pLoadQueue = MoxCreateLoadQueue();
    }
    t->pRenderTree = new MoxBCRenderTree();
}

// Frees everything a target owns while that target is current, because the release code works on
// the current target and its selected files. The order matters: queue entries, levels and delayed
// releases let go of their movies before the file list is destroyed. The MoxTarget itself and its
// place in the list are left to the caller.
void TearDownContent(MoxTarget* t)
{
    MoxLock();
    const MoxTarget* savedCurrent = spCurrent;
    spCurrent = spRender = t;
    SyncFiles();
    // The old value is put back at the end instead of 0, so a teardown inside a larger one does
    // not end the outer state early.
    const uint8_t tearing = gMoxTearingDown;
    gMoxTearingDown = 1;
    // The load queue's entries hold clips and files: they go before the levels.
    MoxClearLoadQueue(t->pLoadQueue);
    if (t->pAnimationTarget) {
        // Emptied here but deleted only near the end: the steps between can still reach it through
        // MoxGetCurrentAnimationTarget.
        t->pAnimationTarget->ReleaseContent();
        // The removed levels wait in the delayed-release list; they let go of their movies now,
        // before the file list does.
        MoxProcessDelayedReleaseList();
    }
    MoxReleaseZombiesLocked(true);
    delete t->pRenderTree;
    t->pRenderTree = nullptr;
    // The list lets go of the target's files; one whose destruction still waits for a render
    // list keeps the list's memory until it goes.
    MoxFileList* files = t->pFiles;
    // The field is cleared before the list is destroyed, so code run by the destruction finds no
    // half-destroyed list on the target. The queue below is handled the same way.
    t->pFiles = nullptr;
    MoxFileList::Destroy(files);
    MoxLoadQueue* queue = t->pLoadQueue;
    t->pLoadQueue = nullptr;
    MoxDestroyLoadQueue(queue);
    // The destructor runs ReleaseContent again and finds everything already empty.
    delete t->pAnimationTarget;
    t->pAnimationTarget = nullptr;
    gMoxTearingDown = tearing;
    spCurrent = spRender = const_cast<MoxTarget*>(savedCurrent);
    SyncFiles();
    MoxUnlock();
}

// Makes the target current for one call and puts the previous current target back (as both).
class CurrentFor {
public:
    explicit CurrentFor(MoxTarget* t) : mSaved(spCurrent)
    {
        spCurrent = t;
        spRender = t;
        // Without this, file calls inside the scope would still work on the previous target's list
        // and queue. The destructor needs it for the way back.
        SyncFiles();
    }
    ~CurrentFor()
    {
        spCurrent = mSaved;
        spRender = mSaved;
        SyncFiles();
    }
    CurrentFor(const CurrentFor&) = delete;
    CurrentFor& operator=(const CurrentFor&) = delete;

private:
    MoxTarget* mSaved;
};

// Installed as the collector's root walk. It marks each listed target, not just the current one,
// so clips held only by an inactive target survive a collection.
void TargetsRootWalk()
{
    for (MoxTarget* t = spHead; t; t = t->next)
        if (t->pAnimationTarget)
            t->pAnimationTarget->MarkReferences();
    MoxMarkAnimationStatics();
}

// Null without a current target, or with one whose content is gone; callers then drop the input.
MoxInputQueue* CurrentInput()
{
    MoxAnimationTarget* a = MoxGetCurrentAnimationTarget();
    return a ? &a->input : nullptr;
}

// ---- the forms the wrappers drive targets with ----

MoxTarget* FormCreate(const Qv::moxaux::runtime::AnimationTargetSizes& s)
{
    // The sizes arrive as a plain array, so the index order is the contract: timers, queued
    // inputs, listeners, input set, buttons, actions.
    MoxTargetParms p;
    p.iMaxIntervalTimers = s.a[0];
    p.iMaxQueuedInputs = s.a[1];
    p.iListenerSetSize = s.a[2];
    p.iInputSetSize = s.a[3];
    p.iButtonSetSize = s.a[4];
    p.iActionQueueSize = s.a[5];
    return MoxTargetCreate(&p);
}
void FormDestroy(MoxTarget* t)
{
    // The wrappers may pass null to destroy and to the update-target form; nothing happens then.
    if (t)
        MoxTargetDestroy(t);
}
void FormSetUpdateTarget(MoxTarget* t)
{
    if (t)
        MoxSetUpdateTarget(t);
}
void FormUpdate(MoxTarget* t, uint32_t ms, uint32_t mask) { MoxTargetUpdate(t, ms, mask); }
// The wrapper's middle argument is dropped and 0 goes on in its place.
void FormRender(MoxTarget* t, uint32_t, uint32_t mask) { MoxTargetRender(t, 0, mask); }
void FormAddInput(MoxTarget* t, uint32_t code, uint32_t state, uint32_t controller)
{
    MoxTargetAddInput(t, code, state, controller);
}
void FormSetMousePosition(MoxTarget* t, uint32_t x, uint32_t y) { MoxTargetSetMousePosition(t, x, y); }
void FormLoadMovie(MoxTarget* t, const char* fileName, const char* path) { MoxTargetLoadMovie(t, fileName, path); }
void FormGetMovieSize(MoxTarget* t, int32_t* width, int32_t* height) { MoxTargetGetMovieSize(t, width, height); }
void FormAddInputEvent(MoxTarget* t, const MoxInputEvent& e)
{
    // The coordinates travel as raw 4-byte patterns. MoxAddInputEvent copies them back the same
    // way, so no numeric conversion touches them on the way.
    uint32_t x, y;
    std::memcpy(&x, &e.x, 4);
    std::memcpy(&y, &e.y, 4);
    MoxTargetAddInputEvent(t, x, y, e.controller, e.code);
}

} // namespace

// ---- the animation target ----

MoxAnimationTarget::MoxAnimationTarget(const MoxTargetParms& s)
{
    // One size serves both listener sets; the parameters have no separate one for the mouse set.
    listenerSet.Create(s.iListenerSetSize);
    mouseListenerSet.Create(s.iListenerSetSize);
    inputSet.Create(s.iInputSetSize);
    buttonSet.Create(s.iButtonSetSize);
    actionPool.Create(s.iActionQueueSize);
    timers.Create(s.iMaxIntervalTimers);
    input.Create(s.iMaxQueuedInputs);
}

MoxAnimationTarget::~MoxAnimationTarget() { ReleaseContent(); }

// Must stand being run twice, since TearDownContent calls it and the destructor calls it again.
// That is why each pointer is left null and each set empty.
void MoxAnimationTarget::ReleaseContent()
{
    levels.RemoveAll(false);
    buttonSet.RemoveAll();
    listenerSet.RemoveAll();
    mouseListenerSet.RemoveAll();
    inputSet.RemoveAll();
    timers.Destroy();
    actionPool.Clear();
    input.Clear();
    MoxAssignCounted(pInputMask, nullptr);
    MoxAssignCounted(pFocusButton, nullptr);
    MoxAssignCounted(pPressedClip, nullptr);
    MoxAssignCounted(pRollOverClip, nullptr);
    MoxAssignCounted(pMouseTargetClip, nullptr);
    MoxAssignCounted(pDragClip, nullptr);
    bButtonDown = false;
}

// Reports the references the target holds to the collector. A counted field added to the class
// needs a visit here and a release in ReleaseContent.
void MoxAnimationTarget::MarkReferences()
{
    VisitClip("mpFocusButton", pFocusButton);
    levels.MarkDisplayList(nullptr);
    VisitClip("mpInputMask", pInputMask);
    VisitClip("mpPressedClip", pPressedClip);
    VisitClip("mpRollOverClip", pRollOverClip);
    VisitClip("mpMouseTargetClip", pMouseTargetClip);
    VisitClip("mpDragClip", pDragClip);
    buttonSet.MarkReferences("mButtonSet");
    listenerSet.MarkReferences("mListenerSet");
    mouseListenerSet.MarkReferences("mMouseListenerSet");
    inputSet.MarkReferences("inputSet");
    actionPool.MarkReferences();
    timers.MarkReferences();
}

// ---- lifetime ----

MoxTarget* MoxTargetCreate(const MoxTargetParms* sizes)
{
    // Counted before anything else; MoxTargetDestroy takes it off again.
    ++snTargetsCreated;
    MoxTarget* t = new MoxTarget();
    // Without sizes the target keeps the defaults of MoxTarget. The sizes are stored because
    // MoxTargetRebuild makes new content from them.
    if (sizes)
        t->sizes = *sizes;
    MakeContent(t);
    if (!spHead) {
        spHead = t;
    } else {
        // Added at the tail and not made current: after A, creating B gives A, B with the current
        // target unchanged. The caller selects it.
        MoxTarget* last = spHead;
        while (last->next)
            last = last->next;
        last->next = t;
        t->previous = last;
    }
    return t;
}

void MoxTargetDestroy(MoxTarget* t)
{
    if (!t)
        return;
    --snTargetsCreated;
    // Both pointers must leave t before the teardown, which saves spCurrent and puts it back;
    // otherwise a deleted target would become current again. With A, B, C and B current, C takes
    // over. Destroying a current C leaves null, with no return to A.
    if (spCurrent == t)
        spCurrent = t->next;
    if (spRender == t)
        spRender = t->next;
    if (spHead == t)
        spHead = t->next;
    if (t->previous)
        t->previous->next = t->next;
    if (t->next)
        t->next->previous = t->previous;
    t->next = t->previous = nullptr;
    TearDownContent(t);
    SyncFiles();
    delete t;
}

// Replaces the content only: t keeps its address, its sizes and its place in the list, so pointers
// to it stay good. Pointers into its old levels or files do not.
void MoxTargetRebuild(MoxTarget* t)
{
    if (!t)
        return;
    MoxTarget* saved = spCurrent;
    spCurrent = spRender = t;
    // Since t was made current just above, the teardown saves and restores t itself, and the new
    // content is made with t still current.
    TearDownContent(t);
    MakeContent(t);
    spCurrent = spRender = saved;
    // Needed even when t was current before and the pointer has not changed, because its file list
    // and load queue are new objects.
    SyncFiles();
}

MoxTarget* MoxTargetSelectRoot()
{
    // The head is the root once MoxCreateRootTarget has run. Before that it is the oldest target,
    // or null for an empty list.
    spCurrent = spRender = spHead;
    SyncFiles();
    return spHead;
}

int32_t MoxGetTargetsCreated() { return snTargetsCreated; }
void MoxTargetLoadMovie(MoxTarget* t, const char* fileName, const char* targetPath)
{
    CurrentFor current(t);
    MoxLoadMovie(fileName, targetPath);
}

// Follows level 0 to its animation instance, that to its movie character, and takes the stage size
// from the character's image. Any missing link leaves 0 by 0. Both pointers must be valid, as they
// are written first.
void MoxGetMovieSize(int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    MoxLock();
    if (MoxAnimationTarget* at = MoxGetCurrentAnimationTarget()) {
        MoxCIH* level0 = at->levels.GetState() ? at->levels.GetState()->GetItemAtDepth(0, nullptr) : nullptr;
        MoxCharacterInst* inst = level0 ? level0->GetCharacterInst() : nullptr;
        if (inst && inst->IsAnimationInst()) {
            MoxCharacter* c = static_cast<MoxAnimationInst*>(inst)->GetMovieCharacter();
            if (c && c->pImage) {
                *width = int32_t(c->pImage->nStageWidth);
                *height = int32_t(c->pImage->nStageHeight);
            }
        }
    }
    MoxUnlock();
}

void MoxTargetGetMovieSize(MoxTarget* t, int32_t* width, int32_t* height)
{
    CurrentFor current(t);
    MoxGetMovieSize(width, height);
}

namespace {

void RefreshTextFields(MoxDisplayList* list, int depth)
{
    // Bounds the recursion: lists at depth 0 to 256 are walked, deeper ones are left as they are.
    if (!list || depth > 256)
        return;
    for (MoxCIH* it = list->GetHead(); it; it = it->GetDisplayListNext()) {
        MoxCharacterInst* inst = it->GetCharacterInst();
        if (!inst)
            continue;
        if (inst->IsDynamicTextInst()) {
            const QvString* variable = inst->GetVariableName();
            // Only fields bound to a script variable are refreshed; other dynamic texts keep their
            // state.
            if (variable && variable->GetLength() > 0) {
                inst->ClearLayoutFlags(1);
                inst->SetLayoutFlags(4);
                // A field without a render item gets just the flag change.
                if (MoxRenderItemDynamicText* item = inst->GetDynamicTextItem(false))
                    item->SetTextRenderable(nullptr);
            }
        }
        RefreshTextFields(it->GetOwnDisplayList(), depth + 1);
    }
}

} // namespace

void MoxRefreshTextFields()
{
    if (MoxAnimationTarget* at = MoxGetCurrentAnimationTarget())
        RefreshTextFields(&at->levels, 0);
}

namespace {

MoxSpriteInstBase* LevelSprite(int32_t number)
{
    MoxCIH* level = MoxGetLevelHandle(number);
    MoxCharacterInst* inst = level ? level->GetCharacterInst() : nullptr;
    // The cast is valid only after this test. An empty level and one holding something other than
    // a sprite both give null.
    return inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst) : nullptr;
}

// Something drawable: a shape, a text, a button, or a sprite holding one.
bool HasDrawable(MoxDisplayList* list, int depth)
{
    if (!list || depth > 256)
        return false;
    for (MoxCIH* it = list->GetHead(); it; it = it->GetDisplayListNext()) {
        MoxCharacterInst* inst = it->GetCharacterInst();
        if (!inst)
            continue;
        if (inst->IsShapeInst() || inst->IsStaticTextInst() || inst->IsDynamicTextInst() || inst->IsButtonInst())
            return true;
        // A sprite does not count by itself: a sprite in a sprite holding a shape gives true,
        // nested sprites with nothing in them give false. The walk stops at the first hit.
        if (HasDrawable(it->GetOwnDisplayList(), depth + 1))
            return true;
    }
    return false;
}

} // namespace

MoxCIH* MoxGetLevelLocked(int32_t number)
{
    // The lock covers the lookup alone, and no reference is added for the caller.
    MoxLock();
    MoxCIH* h = MoxGetLevelHandle(number);
    MoxUnlock();
    return h;
}

int32_t MoxGetLevelCurrentFrame(int32_t number)
{
    MoxLock();
    MoxSpriteInstBase* s = LevelSprite(number);
    // -1 stands for a level without a sprite, so it can't be mistaken for a frame number.
    // MoxGetLevelFrameCount gives 0 in that case.
    const int32_t frame = s ? s->mnFrame : -1;
    MoxUnlock();
    return frame;
}

int32_t MoxGetLevelFrameCount(int32_t number)
{
    MoxLock();
    MoxSpriteInstBase* s = LevelSprite(number);
    MoxCharacter* c = s ? s->GetCharacter() : nullptr;
    const MoxMovie* movie = c ? c->GetMovie() : nullptr;
    const int32_t count = movie ? int32_t(movie->nFrames) : 0;
    MoxUnlock();
    return count;
}

int32_t MoxIsLevelPlaying(int32_t number)
{
    MoxLock();
    MoxSpriteInstBase* s = LevelSprite(number);
    // Three answers: 1 playing, 0 stopped, -1 no sprite at that level. Compare with 1, because -1
    // also counts as true in a plain test.
    const int32_t playing = s ? ((s->mnFlags & MoxSpriteInstBase::kPlaying) ? 1 : 0) : -1;
    MoxUnlock();
    return playing;
}

void MoxResetFocus()
{
    MoxLock();
    if (MoxAnimationTarget* at = MoxGetCurrentAnimationTarget())
        MoxResetFocus(*at);
    MoxUnlock();
}

bool MoxHasRenderableContent()
{
    MoxLock();
    MoxAnimationTarget* at = MoxGetCurrentAnimationTarget();
    const bool any = at && HasDrawable(&at->levels, 0);
    MoxUnlock();
    return any;
}

// Empties the levels and load queues of all listed targets but keeps the targets, their sets and
// their file lists.
void MoxReleaseTargetLevels()
{
    for (MoxTarget* t = spHead; t; t = t->next) {
        MoxClearLoadQueue(t->pLoadQueue); // its entries hold levels and files
        if (t->pAnimationTarget)
            t->pAnimationTarget->levels.RemoveAll(false);
    }
}

MoxTarget* MoxGetTargetListHead() { return spHead; }

void MoxSetTarget(MoxTarget* t)
{
    MOX_ASSERT(t != nullptr, "(MoxTarget *)Target != NULL");
    spCurrent = spRender = t;
    SyncFiles();
}

void MoxSetUpdateTarget(MoxTarget* t)
{
    MOX_ASSERT(t != nullptr, "(MoxTarget *)Target != NULL");
    spCurrent = t;
    // Files follow the update target. MoxSetRenderTarget has no such call because the render
    // target does not affect the file selection.
    SyncFiles();
}

void MoxSetRenderTarget(MoxTarget* t)
{
    MOX_ASSERT(t != nullptr, "(MoxTarget *)Target != NULL");
    spRender = t;
}

MoxTarget* MoxGetCurrentTarget() { return spCurrent; }
MoxTarget* MoxGetCurrentRenderTarget() { return spRender; }
MoxAnimationTarget* MoxGetCurrentAnimationTarget() { return spCurrent ? spCurrent->pAnimationTarget : nullptr; }

// ---- input entries ----

void MoxSetMousePosition(uint32_t x, uint32_t y)
{
    if (!gbUpdateInitialized) {
        MoxDebugPrintf(0, "WARNING: trying to set mouse position when Mox not initalized\n");
        return;
    }
    // Live input is dropped during playback. Recorded input still gets in because the hooks set in
    // MoxInstallTargets write to the queue directly and do not pass through here.
    if (MoxIsSavedInputPlaying())
        return;
    MoxLock();
    if (MoxInputQueue* q = CurrentInput())
        q->QueuePointerInput(x, y);
    MoxUnlock();
}

void MoxAddInput(uint32_t code, uint32_t value, uint32_t controller)
{
    if (!gbUpdateInitialized) {
        MoxDebugPrintf(0, "WARNING: trying to add input when Mox not initalized\n");
        return;
    }
    if (MoxIsSavedInputPlaying())
        return;
    MoxLock();
    if (MoxInputQueue* q = CurrentInput())
        q->QueueKeyInput(code, value, controller);
    MoxUnlock();
}

void MoxAddInputEvent(uint32_t x, uint32_t y, uint32_t controller, uint32_t code)
{
    if (!gbUpdateInitialized) {
        MoxDebugPrintf(0, "WARNING: trying to add input when Mox not initalized\n");
        return;
    }
    if (MoxIsSavedInputPlaying())
        return;
    MoxInputEvent e{};
    std::memcpy(&e.x, &x, 4);
    std::memcpy(&e.y, &y, 4);
    // Only the low 8 bits are kept, so controller 0x102 arrives as 2.
    e.controller = controller & 0xFF;
    e.code = code;
    MoxLock();
    if (MoxInputQueue* q = CurrentInput())
        q->AddInputEvent(e);
    MoxUnlock();
}

void MoxClearInputQueue()
{
    MOX_ASSERT(gbUpdateInitialized, "gbUpdateInitialized");
    // Clearing during playback would throw away recorded entries already queued, and the run would
    // no longer match the recording.
    if (MoxIsSavedInputPlaying())
        return;
    if (MoxInputQueue* q = CurrentInput())
        q->Clear();
}

bool MoxHasFocus()
{
    MoxAnimationTarget* a = MoxGetCurrentAnimationTarget();
    return a && a->pFocusButton;
}

void MoxGetFocusText(char* out, uint32_t size)
{
    if (!out || size == 0)
        return;
    // Set first, so having no focus, or no target, reads as an empty text.
    out[0] = '\0';
    MoxAnimationTarget* a = MoxGetCurrentAnimationTarget();
    if (a && a->pFocusButton)
        MoxValue::ToCString(a->pFocusButton, out, size);
}

bool MoxSetInputMask(const char* clipPath)
{
    MoxLock();
    bool done = false;
    if (MoxAnimationTarget* a = MoxGetCurrentAnimationTarget()) {
        // A null path removes the mask and counts as success.
        if (!clipPath) {
            MoxAssignCounted(a->pInputMask, nullptr);
            done = true;
        } else if (MoxValue* level0 = MoxGetLevel(0)) {
            MoxValue* v = MoxLookupVariable(level0, nullptr, clipPath, true, true, false);
            // Only a sprite clip can be the mask. When the path leads to anything else, the old
            // mask stays and the result is false.
            if (v && v->IsValid() && MoxIsSpriteInstBaseType(MoxGetInstanceType(v))) {
                MoxAssignCounted(a->pInputMask, v);
                done = true;
            }
        }
    }
    MoxUnlock();
    return done;
}

// ---- per-target forms ----

void MoxTargetUpdate(MoxTarget* t, uint32_t deltaMs, uint32_t levelMask)
{
    MOX_ASSERT(deltaMs < 0x10000, "nDeltaTimeMS < 0x10000");
    CurrentFor current(t);
    MOX_ASSERT(deltaMs < 0x10000, "nDeltaTimeMS < 0x10000");
    // MoxUpdate gets 16 bits. If the assert lets a larger step through, the high part is cut:
    // 70000 ms would advance the target by 4464 ms.
    MoxUpdate(deltaMs & 0xFFFF, levelMask);
}

void MoxTargetRender(MoxTarget* t, uint32_t unused, uint32_t levelMask)
{
    // Switches the render target alone, so the current target and its selected files stay put
    // while another target is drawn.
    MoxTarget* saved = spRender;
    spRender = t;
    MoxRender(unused, levelMask);
    spRender = saved;
}

void MoxTargetSetMousePosition(MoxTarget* t, uint32_t x, uint32_t y)
{
    CurrentFor current(t);
    MoxSetMousePosition(x, y);
}

void MoxTargetAddInput(MoxTarget* t, uint32_t code, uint32_t value, uint32_t controller)
{
    CurrentFor current(t);
    MoxAddInput(code, value, controller);
}

void MoxTargetAddInputEvent(MoxTarget* t, uint32_t x, uint32_t y, uint32_t controller, uint32_t code)
{
    CurrentFor current(t);
    MoxAddInputEvent(x, y, controller, code);
}

void MoxTargetSetVariable(MoxTarget* t, const char* path, const char* text)
{
    CurrentFor current(t);
    MoxSetVariable(path, text);
}

bool MoxTargetGetVariable(MoxTarget* t, const char* path, char* out, uint32_t size)
{
    CurrentFor current(t);
    return MoxGetVariable(path, out, size);
}

bool MoxTargetCallFunctionV(MoxTarget* t, const char* name, char* result, uint32_t size, const char* objectPath,
                            int32_t count, const char* const* texts)
{
    CurrentFor current(t);
    return MoxCallFunctionV(name, result, size, objectPath, count, texts);
}

bool MoxTargetCallFunctionValuesV(MoxTarget* t, const char* name, char* result, uint32_t size,
                                  const char* objectPath, int32_t count, MoxValue* const* values)
{
    CurrentFor current(t);
    return MoxCallFunctionValuesV(name, result, size, objectPath, count, values);
}

bool MoxTargetCallFunction(MoxTarget* t, const char* name, char* result, uint32_t size, const char* objectPath,
                           int32_t count, ...)
{
    const char* texts[kMoxMaxCallArguments] = {};
    va_list args;
    va_start(args, count);
    MoxGatherTextArguments(count, args, texts);
    va_end(args);
    // A count out of range is refused (and reported) by the list form.
    return MoxTargetCallFunctionV(t, name, result, size, objectPath, count, texts);
}

bool MoxTargetCallFunctionValues(MoxTarget* t, const char* name, char* result, uint32_t size,
                                 const char* objectPath, int32_t count, ...)
{
    MoxValue* values[kMoxMaxCallArguments] = {};
    // An out-of-range count reads no arguments but is still passed on unchanged: 40 gathers none,
    // and the list form then refuses 40.
    const int32_t gathered = count >= 0 && count <= kMoxMaxCallArguments ? count : 0;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < gathered; ++i)
        values[i] = va_arg(args, MoxValue*);
    va_end(args);
    return MoxTargetCallFunctionValuesV(t, name, result, size, objectPath, count, values);
}

MoxFile* MoxTargetPreloadFile(MoxTarget* t, const char* name)
{
    // With t current, the runtime call works on t's own file list. The file forms below rely on
    // the same switch, so a file should be used with the target it was loaded for.
    CurrentFor current(t);
    return MoxPreloadFile(name);
}

void MoxTargetUnloadFile(MoxTarget* t, const char* name)
{
    CurrentFor current(t);
    MoxUnloadFile(name);
}

bool MoxTargetIsFileLoaded(MoxTarget* t, MoxFile* file)
{
    CurrentFor current(t);
    return MoxIsFileLoaded(file);
}

bool MoxTargetSetFileData(MoxTarget* t, MoxFile* file, const uint8_t* data, size_t dataSize,
                          const uint8_t* constants, size_t constantsSize, uintptr_t hostData)
{
    CurrentFor current(t);
    return MoxSetFileData(file, data, dataSize, constants, constantsSize, hostData);
}

MoxTarget* MoxCreateRootTarget(const MoxTargetParms& sizes)
{
    MoxLock();
    // The root is made once; a later call returns the existing one and ignores `sizes`.
    if (!spRoot) {
        sbMakingRoot = true; // the root keeps the runtime's file list
        spRoot = MoxTargetCreate(&sizes);
        sbMakingRoot = false;
        // Takes back the one MoxTargetCreate added.
        --snTargetsCreated; // the runtime's own
        // The root heads the list and is current.
        if (spHead != spRoot) {
            // MoxTargetCreate appended the root, so its predecessor becomes the new tail: A, B,
            // root turns into root, A, B.
            if (spRoot->previous)
                spRoot->previous->next = nullptr;
            spRoot->previous = nullptr;
            spRoot->next = spHead;
            spHead->previous = spRoot;
            spHead = spRoot;
        }
        spCurrent = spRender = spRoot;
        SyncFiles();
    }
    MoxUnlock();
    return spRoot;
}

void MoxDestroyRootTarget()
{
    if (!spRoot)
        return;
    MoxTarget* root = spRoot;
    // Cleared first, so a new root can be made after this one is gone.
    spRoot = nullptr;
    // Balances the decrement: with no host targets the count goes 0, 1, 0.
    ++snTargetsCreated; // MoxTargetDestroy takes one off
    MoxTargetDestroy(root);
}

// Frees the content of targets the host left behind, while their list entries stay linked. The
// root is skipped; MoxDestroyRootTarget takes care of it.
void MoxReleaseTargetsAtShutdown()
{
    MOX_ASSERT(snTargetsCreated == 0, "nTargetsCreated == 0 && \"Forgot to remove some MoxTargetInstance's\"");
    for (MoxTarget* t = spHead; t; t = t->next)
        if (t != spRoot)
            TearDownContent(t);
}

void MoxInstallTargets(bool on)
{
    // Switching off takes back all three connections, so neither the wrappers, the collector nor
    // playback calls in here afterwards.
    if (!on) {
        MoxSetTargetForms(nullptr);
        MoxGC::SetTargetRootWalk(nullptr);
        MoxSetSavedInputHooks(nullptr);
        return;
    }
    MoxTargetForms f{};
    f.create = FormCreate;
    f.destroy = FormDestroy;
    f.setUpdateTarget = FormSetUpdateTarget;
    f.update = FormUpdate;
    f.render = FormRender;
    f.addInput = FormAddInput;
    f.setMousePosition = FormSetMousePosition;
    f.addInputEvent = FormAddInputEvent;
    f.loadMovie = FormLoadMovie;
    f.getMovieSize = FormGetMovieSize;
    f.callFunctionV = &MoxTargetCallFunctionV;
    f.callFunctionValuesV = &MoxTargetCallFunctionValuesV;
    f.setFileData = [](MoxTarget* t, MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                       size_t constantsSize, uintptr_t hostData) {
        return MoxTargetSetFileData(t, file, data, dataSize, constants, constantsSize, hostData);
    };
    MoxSetTargetForms(&f);
    MoxGC::SetTargetRootWalk(&TargetsRootWalk);
    // Starts with all members null. fileResolved is left that way, which makes playback ask the
    // runtime's file list.
    MoxSavedInputHooks h{};
    h.queueInput = [](uint32_t word) {
        if (MoxInputQueue* q = CurrentInput())
            q->QueueInput(word);
    };
    h.inputEvent = [](const MoxInputEvent& e) {
        if (MoxInputQueue* q = CurrentInput())
            q->AddInputEvent(e);
    };
    h.advanceTimers = [](uint32_t ms) {
        if (MoxAnimationTarget* a = MoxGetCurrentAnimationTarget())
            a->timers.Tick(float(ms));
    };
    h.hasLevelZeroSprite = &MoxLevelZeroHoldsSprite;
    h.playFrames = &MoxPlayFrames;
    h.updateLoader = &MoxUpdateLoader;
    MoxSetSavedInputHooks(&h);
}
