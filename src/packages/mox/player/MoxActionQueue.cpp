/*
 * Holds script work until it may run, in three tables on the host's heap: a ring of clip actions
 * and function calls, a set of interval timers, and a list of freshly placed instances. Producers
 * add entries, which take references. RunQueuedActions then plays the ring in order and empties
 * it, Tick counts the timers down and calls the due ones, and Process starts the listed instances.
 * Scripts run on the one global interpreter, so each run is bracketed by BeginScriptRun and
 * EndScriptRun and must leave the value stack as it found it. Questions about clips go out through
 * the replaceable sQueries callbacks, which tie the ring to the instance list and to delayed
 * releases. Create has to succeed before a table accepts entries, and Destroy gives back the
 * references still held.
 */
#include "packages/mox/player/MoxActionQueue.h"

#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstring>

// Run sets this before every entry, even one it then skips, and leaves it set afterwards, so
// between runs it still shows the word of the last entry.
uint32_t gnMoxCurrentInputWord = 0;

namespace {

// Callbacks may be unset one by one; each use tests its own pointer and falls back to a default or
// to doing nothing.
MoxActionQueueQueries sQueries{};
// Shared by all timer tables, so ids do not repeat between them. The counter is raised before use:
// the first id is 1, which leaves 0 free as Add's failure result.
int32_t snIntervalId = 0;

constexpr uint32_t kTimerCallKind = 0x80000;

// Without a host callback, a defined clip with a non-negative tag counts as runnable.
bool ClipRunnable(MoxValue* clip, int32_t tag)
{
    if (sQueries.clipRunnable)
        return sQueries.clipRunnable(clip, tag);
    return clip && clip->IsValid() && tag >= 0;
}

void ProcessNewInstances()
{
    if (sQueries.processNewInstances)
        sQueries.processNewInstances();
}

void ProcessDelayedRelease()
{
    if (sQueries.processDelayedRelease)
        sQueries.processDelayedRelease();
}

// Reports the value only, not the slot that holds it, so a visitor cannot redirect the pointer
// through this call as it can through MoxVisitReferenceSlot.
void Visit(const char* name, MoxValue* v)
{
    if (gpfnMoxReferenceVisitor && v)
        gpfnMoxReferenceVisitor(nullptr, name, v, 0);
}

void* HostAlloc(size_t bytes)
{
    MOX_ASSERT(gMoxFuncs.pfnMemAlloc != nullptr, "gMoxFuncs.pfnMemAlloc");
    return gMoxFuncs.pfnMemAlloc ? gMoxFuncs.pfnMemAlloc(uint32_t(bytes)) : nullptr;
}

void HostFree(void* block)
{
    if (block && gMoxFuncs.pfnMemFree)
        gMoxFuncs.pfnMemFree(block);
}

// Leaves the interpreter stack empty after an entry, popping its result.
// A run leaves at most its result above `base`: the stack the pass found (empty, except for a
// pass started from inside a running script, whose values stay).
void DropResult(int32_t base)
{
    MoxActionInterpreter& in = gMoxActionInterpreter;
    if (in.stack.GetSize() > base)
        in.stack.Pop();
    // The assertion reports a run that left more than one value; the loop still clears the surplus
    // so that the next entry starts at the same depth.
    MOX_ASSERT(in.stack.GetSize() == base, "gMoxActionInterpreter.stack.GetSize() == 0");
    while (in.stack.GetSize() > base)
        in.stack.Pop();
}

} // namespace

// The record is copied, so the caller's need not outlive the call. Null restores the defaults.
void MoxSetActionQueueQueries(const MoxActionQueueQueries* queries) { sQueries = queries ? *queries : MoxActionQueueQueries{}; }

// ---- the action pool ----

bool MoxActionPool::Create(int32_t size)
{
    MOX_ASSERT(size != 0, "nSize != 0");
    // A second Create first releases what the old ring held, so queued entries do not carry over.
    Destroy();
    if (size < 2)
        size = 2; // a ring of one entry could never hold anything
    mpEntries = static_cast<MoxAnimationPoolData*>(HostAlloc(sizeof(MoxAnimationPoolData) * size_t(size)));
    if (!mpEntries)
        return false;
    // Zeroed memory makes every slot an empty one: eActionType 0 is what Clear tests before it
    // drops a slot.
    std::memset(mpEntries, 0, sizeof(MoxAnimationPoolData) * size_t(size));
    mnSize = size;
    mnHead = mnTail = 0;
    // -1 means that no pass is running; any other value is the slot being run.
    mnRunning = -1;
    return true;
}

void MoxActionPool::Destroy()
{
    if (!mpEntries)
        return;
    // Must come before the memory is freed, since the slots hold references.
    Clear();
    HostFree(mpEntries);
    mpEntries = nullptr;
    mnSize = 0;
}

// Adding mnSize keeps the difference positive after the tail has wrapped: size 8, head 6, tail 2
// gives (2 - 6 + 8) % 8 = 4. A pass does not advance mnHead, so entries it has already run are
// counted until the closing Clear.
int32_t MoxActionPool::GetPendingCount() const
{
    return mnSize ? (mnTail - mnHead + mnSize) % mnSize : 0;
}

// Tells whether slot i lies in the half-open range from head to tail. With size 8, head 6 and tail
// 2 the range has wrapped, so 7 and 1 are inside while 2 and 5 are not. An empty ring (head ==
// tail) contains no slot.
bool MoxActionPool::Between(int32_t i) const
{
    if (mnHead <= mnTail)
        return i >= mnHead && i < mnTail;
    return i >= mnHead || i < mnTail;
}

MoxAnimationPoolData* MoxActionPool::Append()
{
    if (!mpEntries)
        return nullptr;
    const int32_t next = Next(mnTail);
    // One slot always stays unused, because head == tail already means empty. A ring of 256
    // therefore takes 255 entries, and a full ring refuses the new one instead of overwriting the
    // oldest.
    if (next == mnHead) {
        MoxDebugPrintf(0, "!!!!!!!!!!!!! MoxAnimationPoolData:  Dequeue is full !!!!!!!!\n");
        return nullptr;
    }
    MoxAnimationPoolData* e = &mpEntries[mnTail];
    mnTail = next;
    return e;
}

MoxAnimationPoolData* MoxActionPool::Prepend()
{
    if (!mpEntries)
        return nullptr;
    // Mirror of Append: the head steps back one slot, and the ring is full when that slot is the
    // unused one at the tail.
    const int32_t previous = Previous(mnHead);
    if (previous == mnTail) {
        MoxDebugPrintf(0, "!!!!!!!!!!!!! MoxAnimationPoolData:  Dequeue is full !!!!!!!!\n");
        return nullptr;
    }
    mnHead = previous;
    return &mpEntries[mnHead];
}

namespace {

// The slot is overwritten without releasing anything, so it must be an empty one from Append or
// Prepend. The clip reference taken here is given back by Drop; the stream is kept as a bare
// pointer.
void FillAction(MoxAnimationPoolData* e, MoxValue* clip, const MoxPreparedStream* stream, uint32_t kind,
                uint32_t inputWord, int32_t frameTag)
{
    *e = MoxAnimationPoolData{};
    e->eActionType = 1;
    e->nKind = kind;
    e->nInputWord = inputWord;
    e->nFrameTag = frameTag;
    e->pStream = stream;
    e->pCIH = clip;
    clip->AddRef();
}

void FillFunction(MoxAnimationPoolData* e, MoxValue* context, MoxValue* function, int32_t argc, uint32_t kind,
                  uint32_t inputWord)
{
    *e = MoxAnimationPoolData{};
    e->eActionType = 2;
    e->nKind = kind;
    e->nInputWord = inputWord;
    e->pContext = context;
    e->pFuncDef = function;
    e->nArgs = argc;
    context->AddRef();
    // The function may be null, the context may not: the queueing methods reject an undefined
    // context before they get here.
    if (function)
        function->AddRef();
}

bool Defined(MoxValue* v) { return v && v->IsValid(); }

} // namespace

bool MoxActionPool::AppendAction(MoxValue* clip, const MoxPreparedStream* stream, uint32_t kind, uint32_t inputWord,
                                 int32_t frameTag)
{
    MOX_ASSERT(Defined(clip), "pCIH->getIsDefined()");
    // Checked before a slot is claimed, because Append and Prepend move the ring's ends at once
    // and an unfilled slot would be left inside the range.
    if (!Defined(clip))
        return false;
    MoxAnimationPoolData* e = Append();
    if (e)
        FillAction(e, clip, stream, kind, inputWord, frameTag);
    return e != nullptr;
}

bool MoxActionPool::PrependAction(MoxValue* clip, const MoxPreparedStream* stream, uint32_t kind, uint32_t inputWord,
                                  int32_t frameTag)
{
    MOX_ASSERT(Defined(clip), "pCIH->getIsDefined()");
    if (!Defined(clip))
        return false;
    MoxAnimationPoolData* e = Prepend();
    if (e)
        FillAction(e, clip, stream, kind, inputWord, frameTag);
    return e != nullptr;
}

bool MoxActionPool::AppendFunction(MoxValue* context, MoxValue* function, int32_t argc, uint32_t kind,
                                   uint32_t inputWord)
{
    MOX_ASSERT(Defined(context), "pContext->getIsDefined()");
    if (!Defined(context))
        return false;
    MoxAnimationPoolData* e = Append();
    if (e)
        FillFunction(e, context, function, argc, kind, inputWord);
    return e != nullptr;
}

bool MoxActionPool::PrependFunction(MoxValue* context, MoxValue* function, int32_t argc, uint32_t kind,
                                    uint32_t inputWord)
{
    MOX_ASSERT(Defined(context), "pContext->getIsDefined()");
    if (!Defined(context))
        return false;
    MoxAnimationPoolData* e = Prepend();
    if (e)
        FillFunction(e, context, function, argc, kind, inputWord);
    return e != nullptr;
}

// Empties the slot before releasing. A release can destroy an object and lead back into the pool,
// which then finds an empty slot and not pointers about to be released a second time.
void MoxActionPool::Drop(MoxAnimationPoolData& e)
{
    MoxValue* a = e.pCIH;
    MoxValue* b = e.pContext;
    MoxValue* c = e.pFuncDef;
    e = MoxAnimationPoolData{};
    if (a)
        a->Release();
    if (b)
        b->Release();
    if (c)
        c->Release();
}

// Takes out the first pending action of the clip and returns, so one call removes at most one
// entry. Function entries are passed over even when their context is the clip.
void MoxActionPool::RemoveQueuedActions(MoxValue* clip)
{
    if (!mpEntries || !clip)
        return;
    // During a pass only entries after the running one are still pending; the gap then closes
    // from the tail, so no entry the pass has reached moves.
    const bool running = mnRunning >= 0;
    for (int32_t i = running ? Next(mnRunning) : mnHead; i != mnTail; i = Next(i)) {
        MoxAnimationPoolData& e = mpEntries[i];
        if (e.eActionType != 1 || e.pCIH != clip)
            continue;
        Drop(e);
        const int32_t fromHead = (i - mnHead + mnSize) % mnSize;
        const int32_t toTail = (mnTail - i + mnSize) % mnSize;
        // Outside a pass the shorter side is shifted. With size 8, head 6, tail 3 and a match at
        // 7, fromHead is 1 and toTail is 4: entry 6 moves to slot 7, slot 6 is blanked and the
        // head becomes 7.
        if (!running && fromHead < toTail) {
            for (int32_t j = i; j != mnHead; j = Previous(j))
                mpEntries[j] = mpEntries[Previous(j)];
            // The shift copied pointers without taking references, so the vacated end slot is
            // overwritten, not dropped. Left as it was, Clear would release the same references
            // twice, since it visits every slot.
            mpEntries[mnHead] = MoxAnimationPoolData{};
            mnHead = Next(mnHead);
        } else {
            for (int32_t j = i; Next(j) != mnTail; j = Next(j))
                mpEntries[j] = mpEntries[Next(j)];
            mnTail = Previous(mnTail);
            mpEntries[mnTail] = MoxAnimationPoolData{};
        }
        return;
    }
}

void MoxActionPool::Run(MoxAnimationPoolData& e)
{
    MoxActionInterpreter& in = gMoxActionInterpreter;
    gnMoxCurrentInputWord = e.nInputWord;
    if (e.eActionType == 1) {
        // Tested when the entry runs and not only when it was queued, because earlier entries can
        // have changed the clip since. A skipped entry pushes nothing, which DropResult accepts.
        if (!e.pStream || !ClipRunnable(e.pCIH, e.nFrameTag))
            return;
        const MoxDebugCallRecord record{"MoxRun-Actions", e.pCIH, e.nKind};
        const int32_t token = in.BeginScriptRun(record);
        in.Execute(e.pStream, 0, e.pCIH, -1, nullptr);
        in.EndScriptRun(token, record);
        // Instances placed by this script are started before the next entry runs. After a function
        // entry they wait for the next action entry that runs, or for the end of the pass.
        ProcessNewInstances();
    } else if (e.eActionType == 2) {
        // A failed push ends the entry here, before anything was begun; from this point on the Pop
        // at the end of the branch must be reached.
        if (!in.thisStack.Push(e.pContext))
            return;
        const MoxDebugCallRecord record{"MoxRun-Functions", e.pContext, e.nKind};
        const int32_t token = in.BeginScriptRun(record);
        // A wheel or release handler gets the input code (negated for wheel down) and, asked for
        // a second argument, the clip under the pointer.
        const uint32_t w = e.nInputWord;
        // The word is unpacked as bit 0, controller in bits 2 to 9, state in bits 10 to 16 and
        // code from bit 17 up. For example 397317 = 1 + (1 << 2) + (4 << 10) + (3 << 17) gives
        // controller 1, state 4 and code 3, so the handler receives -3.
        const uint32_t controller = (w >> 2) & 0xFF;
        const uint32_t state = (w >> 10) & 0x7F;
        // The call gets the values actually pushed: a handler declared with more parameters
        // than the event supplies reads the rest as undefined instead of taking stack entries
        // that are not its own.
        int32_t pushed = 0;
        if ((w & 1) && controller == 1 && (state & 7) != 0 && e.nArgs >= 1) {
            // Arguments go on in reverse order, the second one first, so that the code ends on top
            // as the first argument. Without a target, undefined is pushed to keep the second
            // position filled.
            if (e.nArgs >= 2) {
                MoxValue* target = sQueries.mouseTarget ? sQueries.mouseTarget() : nullptr;
                pushed += in.PushChecked(target ? target : MoxValue::GetUndefined()) ? 1 : 0;
            }
            const int32_t code = int32_t(w >> 17);
            pushed += in.PushChecked(MoxInteger::Create(state == 4 ? -code : code)) ? 1 : 0;
        }
        in.CallValue(e.pContext, e.pFuncDef, pushed, nullptr, nullptr);
        in.EndScriptRun(token, record);
        in.thisStack.Pop();
    } else {
        MOX_ASSERT(false, "0");
    }
}

void MoxActionPool::RunQueuedActions()
{
    // A pass asked for from inside a running entry (a class constructor or an onUnload function
    // the entry's script set off) runs only what is queued after that entry and takes it out of
    // the ring; the running entry keeps its references and the outer pass then ends there.
    // Removed clips are left to the outer pass, since the running script may still use them.
    const int32_t outer = mnRunning;
    const bool nested = outer >= 0;
    // Only an outermost pass does this, before its first script runs.
    if (!nested)
        ProcessDelayedRelease();
    // A nested pass must keep the values of the script that started it, so it cleans the stack
    // down to the present depth and not to zero.
    const int32_t base = nested ? gMoxActionInterpreter.stack.GetSize() : 0;
    for (int32_t i = nested ? Next(outer) : mnHead; mpEntries && i != mnTail;) {
        mnRunning = i;
        MoxAnimationPoolData e = mpEntries[i]; // the entry may move while it runs
        // The copy takes no references of its own. The ring slot still holds them, which is why
        // finished entries are dropped at the end of the pass and not one by one.
        Run(e);
        DropResult(base);
        mnRunning = -1;
        // The script may have cleared or destroyed the ring. Both set head and tail to 0, so no
        // slot is inside the range any more and the pass stops before it steps on from a stale
        // index.
        if (!Between(i))
            break;
        i = Next(i);
    }
    ProcessNewInstances();
    if (nested) {
        // The loop above left mnRunning at -1, so the outer entry is marked as running again.
        // Otherwise a later nested call or RemoveQueuedActions would take the pass for finished.
        mnRunning = outer;
        if (mpEntries && Between(outer)) {
            for (int32_t i = Next(outer); i != mnTail; i = Next(i))
                if (mpEntries[i].eActionType)
                    Drop(mpEntries[i]);
            // Cutting the tail right behind the outer entry makes the outer loop find i == mnTail
            // at its next step, so nothing runs twice.
            mnTail = Next(outer);
        }
        return;
    }
    Clear();
    // Repeated after Clear, when the ring no longer holds references to clips that the scripts
    // removed.
    ProcessDelayedRelease();
}

void MoxActionPool::Clear()
{
    if (!mpEntries)
        return;
    // Goes over all slots, not just head to tail, and relies on unused slots having eActionType 0.
    for (int32_t i = 0; i < mnSize; ++i)
        if (mpEntries[i].eActionType)
            Drop(mpEntries[i]);
    mnHead = mnTail = 0;
}

void MoxActionPool::MarkReferences()
{
    if (!mpEntries)
        return;
    for (int32_t i = mnHead; i != mnTail; i = Next(i)) {
        // Reported with their slots, so a redirected clip's queued runs follow it.
        MoxAnimationPoolData& e = mpEntries[i];
        if (e.eActionType == 1) {
            MoxVisitReferenceSlot(nullptr, "action.pCIH", e.pCIH, 0);
        } else if (e.eActionType == 2) {
            MoxVisitReferenceSlot(nullptr, "function.pContext", e.pContext, 0);
            MoxVisitReferenceSlot(nullptr, "function.pFuncDef", e.pFuncDef, 0);
        } else {
            MOX_ASSERT(false, "NOT_REACHED && \"Encountered invalid pActionPool->eActionType\"");
        }
    }
}

// ---- interval timers ----

int32_t MoxIntervalTimers::NextIntervalId() { return ++snIntervalId; }

// A count of zero or less leaves no table: the old one is gone and Add then finds no slot and
// returns 0.
bool MoxIntervalTimers::Create(int32_t count)
{
    Destroy();
    if (count <= 0)
        return false;
    mpTimers = static_cast<Timer*>(HostAlloc(sizeof(Timer) * size_t(count)));
    MOX_ASSERT(mpTimers != nullptr, "maIntervalTimers != 0");
    if (!mpTimers)
        return false;
    std::memset(mpTimers, 0, sizeof(Timer) * size_t(count));
    mnCount = count;
    return true;
}

void MoxIntervalTimers::Destroy()
{
    if (!mpTimers)
        return;
    for (int32_t i = 0; i < mnCount; ++i)
        if (mpTimers[i].inUse)
            Free(mpTimers[i]);
    HostFree(mpTimers);
    mpTimers = nullptr;
    mnCount = 0;
}

// Copies the pointers out and marks the slot free before the first release, so code reached by a
// release can search the table, or reuse this slot, without meeting a half-freed timer.
void MoxIntervalTimers::Free(Timer& t)
{
    MoxValue* fn = t.pCBFunction;
    MoxValue* context = t.pContext;
    MoxValue* params[kMaxParams];
    const int32_t n = t.nParams;
    std::memcpy(params, t.apParams, sizeof params);
    t = Timer{};
    if (fn)
        fn->Release();
    if (context)
        context->Release();
    for (int32_t i = 0; i < n; ++i)
        if (params[i])
            params[i]->Release();
}

// Takes the first free slot and returns the new id, or 0 when the table is full. Function, context
// and parameters are each referenced until Free.
int32_t MoxIntervalTimers::Add(MoxValue* function, float intervalMs, MoxValue* context, int32_t paramCount,
                               MoxValue* const* params)
{
    for (int32_t i = 0; i < mnCount; ++i) {
        Timer& t = mpTimers[i];
        if (t.inUse)
            continue;
        t = Timer{};
        t.inUse = 1;
        t.pCBFunction = function;
        if (function)
            function->AddRef();
        t.interval = intervalMs;
        t.remaining = intervalMs;
        // Undefined stands for "no context given"; Tick replaces it with the script function's own
        // context when there is one.
        t.pContext = context ? context : MoxValue::GetUndefined();
        t.pContext->AddRef();
        // Clamped to 0..kMaxParams, the size of apParams; surplus parameters are left out, and
        // missing ones become undefined.
        t.nParams = paramCount < 0 ? 0 : paramCount > kMaxParams ? kMaxParams : paramCount;
        for (int32_t p = 0; p < t.nParams; ++p) {
            t.apParams[p] = params && params[p] ? params[p] : MoxValue::GetUndefined();
            t.apParams[p]->AddRef();
        }
        t.id = NextIntervalId();
        return t.id;
    }
    return 0;
}

bool MoxIntervalTimers::Clear(int32_t id)
{
    for (int32_t i = 0; i < mnCount; ++i)
        if (mpTimers[i].inUse && mpTimers[i].id == id) {
            Free(mpTimers[i]);
            return true;
        }
    return false;
}

int32_t MoxIntervalTimers::GetActiveCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < mnCount; ++i)
        n += mpTimers[i].inUse ? 1 : 0;
    return n;
}

// An unknown id also gives 0, so the result alone does not tell whether the timer exists.
float MoxIntervalTimers::GetRemaining(int32_t id) const
{
    for (int32_t i = 0; i < mnCount; ++i)
        if (mpTimers[i].inUse && mpTimers[i].id == id)
            return mpTimers[i].remaining;
    return 0.0f;
}

// Calls a timer at most once per Tick, however much time has passed.
void MoxIntervalTimers::Tick(float milliseconds)
{
    MoxActionInterpreter& in = gMoxActionInterpreter;
    for (int32_t i = 0; i < mnCount; ++i) {
        Timer& t = mpTimers[i];
        if (!t.inUse)
            continue;
        t.remaining -= milliseconds;
        // Due only below zero, not at it. An interval of 100 with ticks of 33 goes 67, 34, 1, -32
        // and fires on the fourth tick.
        if (!(t.remaining < 0.0f))
            continue;
        MoxValue* fn = t.pCBFunction;
        MoxValue* owner = fn && fn->isScriptFunction() ? static_cast<MoxScriptFunction*>(fn)->GetContext() : nullptr;
        const bool script = fn && fn->isScriptFunction();
        // A script function whose context is no longer defined can't be called, so its timer ends
        // here. Functions of other kinds have no owner to test and stay.
        if (!fn || (script && !Defined(owner))) {
            Free(t);
            continue;
        }
        MoxValue* context = t.pContext == MoxValue::GetUndefined() && owner ? owner : t.pContext;
        // Context and function get an extra reference for the length of the call, because the
        // callback may clear its own timer and so release the table's references.
        context->AddRef();
        const MoxDebugCallRecord record{"MoxTimerFunc", context, kTimerCallKind};
        const int32_t token = in.BeginScriptRun(record);
        // The first extra argument of setInterval is the callback's first argument.
        for (int32_t p = t.nParams - 1; p >= 0; --p)
            in.PushChecked(t.apParams[p]);
        // Rearmed before the call, since afterwards the slot may be free or belong to another
        // timer; nothing below the call reads t. Adding the interval keeps the overshoot: -32 +
        // 100 leaves 68, not 100.
        t.remaining += t.interval;
        fn->AddRef();
        in.CallValue(context, fn, t.nParams, nullptr, nullptr);
        fn->Release();
        in.EndScriptRun(token, record);
        MOX_ASSERT(in.stack.GetSize() == 1, "gMoxActionInterpreter.stack.GetSize() == 1");
        while (in.stack.GetSize() > 0)
            in.stack.Pop();
        context->Release();
    }
}

// Finds a clip's timers through the context of their script function, not through the pContext
// passed to Add. Clips are compared by character instance; a clip without one removes nothing.
void MoxIntervalTimers::RemoveTimersOf(MoxValue* clip)
{
    MoxCharacterInst* inst = clip && clip->isCIH(true) ? static_cast<MoxCIH*>(clip)->GetCharacterInst() : nullptr;
    if (!inst)
        return;
    for (int32_t i = 0; i < mnCount; ++i) {
        Timer& t = mpTimers[i];
        if (!t.inUse || !t.pCBFunction || !t.pCBFunction->isScriptFunction())
            continue;
        MoxValue* owner = static_cast<MoxScriptFunction*>(t.pCBFunction)->GetContext();
        MoxCharacterInst* ownerInst =
            owner && owner->isCIH(true) ? static_cast<MoxCIH*>(owner)->GetCharacterInst() : nullptr;
        // Timers whose function context is no clip, or a clip without a character instance, are
        // freed as well, whichever clip was passed in. Timers of non-script functions were skipped
        // above.
        if (!ownerInst || ownerInst == inst)
            Free(t);
    }
}

void MoxIntervalTimers::MarkReferences()
{
    for (int32_t i = 0; i < mnCount; ++i) {
        Timer& t = mpTimers[i];
        if (!t.inUse)
            continue;
        // Passed as slots, so a visitor can redirect the stored pointers in place.
        MoxVisitReferenceSlot(nullptr, "pCBFunction", t.pCBFunction, 0);
        MoxVisitReferenceSlot(nullptr, "pContext", t.pContext, 0);
        for (int32_t p = 0; p < t.nParams; ++p)
            MoxVisitReferenceSlot(nullptr, "pParams", t.apParams[p], 0);
    }
}

// ---- new instances ----

bool MoxNewInstanceList::Create(int32_t capacity)
{
    MOX_ASSERT(capacity != 0, "siMaxNewMovieClips != 0");
    Destroy();
    if (capacity <= 0)
        return false;
    mpInstances = static_cast<MoxValue**>(HostAlloc(sizeof(MoxValue*) * size_t(capacity)));
    if (!mpInstances)
        return false;
    std::memset(mpInstances, 0, sizeof(MoxValue*) * size_t(capacity));
    mnCapacity = capacity;
    mnCount = 0;
    return true;
}

void MoxNewInstanceList::Destroy()
{
    // A null start function only releases the waiting instances; none is started.
    Process(nullptr);
    HostFree(mpInstances);
    mpInstances = nullptr;
    mnCapacity = 0;
}

// Returns false, without taking a reference, when the list is full, not created, or the instance
// is null. Duplicates are not filtered: an instance added twice is started twice.
bool MoxNewInstanceList::Add(MoxValue* instance)
{
    const bool room = mpInstances && mnCount < mnCapacity;
    MOX_ASSERT(room, "GetNewInstSize() < GetMaxNewMovieClips()");
    if (!room || !instance)
        return false;
    instance->AddRef();
    mpInstances[mnCount++] = instance;
    return true;
}

void MoxNewInstanceList::Drop(MoxValue* instance)
{
    for (int32_t i = 0; i < mnCount; ++i)
        if (instance && mpInstances[i] == instance) {
            // The slot is blanked, not closed up, so indices stay valid if Process is going over
            // the list at that moment; Process skips null slots. The loop goes on to catch
            // duplicates.
            mpInstances[i] = nullptr;
            instance->Release();
        }
}

void MoxNewInstanceList::Process(void (*start)(MoxValue*))
{
    // Starting an instance may place more: those are started in the same pass.
    for (int32_t i = 0; i < mnCount; ++i) {
        MoxValue* v = mpInstances[i];
        if (start && v)
            start(v);
    }
    // References are given back only after every start has run, so an instance started early lives
    // through the starts of the later ones.
    const int32_t n = mnCount;
    // Reset before the releases: a Drop reached from one of them then sees an empty list and can't
    // release an entry a second time.
    mnCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        MoxValue* v = mpInstances[i];
        mpInstances[i] = nullptr;
        if (v)
            v->Release();
    }
}

void MoxNewInstanceList::MarkReferences() const
{
    for (int32_t i = 0; i < mnCount; ++i)
        Visit("mapNewInsts", mpInstances[i]);
}
