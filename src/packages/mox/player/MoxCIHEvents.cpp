// The timeline side of a clip handle: the playing and needs-update bits, button states, clip
// events fired to the clip actions of a placement and to handler functions, binding a placed
// instance to the class registered for its export, and the small tree queries of picking.
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxDisplayListState.h"
#include "packages/mox/player/MoxMovieFrames.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxScriptFunction.h"

namespace {

// Links one event bit to the handler name scripts use for it. FireClipEvent stops at the first row
// that shares a bit with the event, so a value holding both 0x1 and 0x2 picks onEnterFrame, not
// onLoad. Moving rows therefore changes behaviour.
struct EventHandler {
    uint32_t flag;
    const char* name;
};

// The order in which an event picks its handler name.
constexpr EventHandler kEventTable[] = {
    {0x2, "onEnterFrame"},   {0x400, "onPress"},     {0x800, "onRelease"},    {0x1000, "onReleaseOutside"},
    {0x10, "onMouseDown"},   {0x20, "onMouseUp"},    {0x8, "onMouseMove"},    {0x80, "onKeyUp"},
    {0x40, "onKeyDown"},     {0x1, "onLoad"},        {0x4, "onUnload"},       {0x100, "onData"},
    {0x2000, "onRollOver"},  {0x4000, "onRollOut"},  {0x8000, "onDragOver"},  {0x10000, "onDragOut"},
    {0x80000, "onMouseWheel"},
};

// These match the onRollOver and onRollOut rows above. Handlers for the two events are put at the
// front of the action queue.
constexpr uint32_t kRollOver = 0x2000;
constexpr uint32_t kRollOut = 0x4000;

// __proto__ chains are walked at most this far, so a chain that loops ends.
constexpr int32_t kMaxProtoChain = 256;

// Covers plain sprites and loaded movies alike, since both have a timeline and a child list.
// Buttons, shapes and text give null.
MoxSpriteInstBase* SpriteOf(const MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst) : nullptr;
}

// A handler mask on the hash of the handle or of an object on its __proto__ chain meets `flags`.
bool ChainHasEvent(MoxCIH* h, uint32_t flags)
{
    // Reads masks alone and looks up no names, so a handler counts once its bit has been set on a
    // hash; RegisterHandlerEvents does that for handlers inherited from a class.
    MoxNativeHash* hash = h->GetNativeHash();
    for (int32_t i = 0; hash && i < kMaxProtoChain; ++i) {
        if (hash->GetEventMask() & flags)
            return true;
        MoxValue* proto = hash->GetProto();
        hash = proto && proto->IsValid() ? proto->GetNativeHash() : nullptr;
    }
    return false;
}

// The handle a value is, when it is a real clip handle.
MoxCIH* AsRootHandle(MoxValue* v)
{
    // Compares the type index first and then lets dynamic_cast confirm the class, so a value of
    // another kind becomes null and not a bad pointer.
    return v && v->getVtblIndex() == MoxVFT_CharacterInstHandle ? dynamic_cast<MoxCIH*>(v) : nullptr;
}

// Both paths stamp the action with the current input word. The result says whether the pool
// accepted it.
bool Queue(MoxActionPool& pool, bool front, MoxCIH* clip, const MoxPreparedStream* stream, int32_t frameTag)
{
    return front ? pool.PrependAction(clip, stream, 0, gnMoxCurrentInputWord, frameTag)
                 : pool.AppendAction(clip, stream, 0, gnMoxCurrentInputWord, frameTag);
}

} // namespace

// Moves the clip on by one update and returns whether it needs another. The order is timeline
// step, frame actions, enterFrame and load events, then children. Any of these can change the
// clip's instance, so mpCharacterInst is compared with `s` again before each later stage uses it.
bool MoxCIH::Advance()
{
    MoxCharacterInst* inst = mpCharacterInst;
    if (!inst)
        return NeedsUpdate();
    if (inst->IsButtonInst()) {
        // A button has no timeline of its own, so its children alone decide the needs-update bit.
        const bool children = MoxAdvanceChildren(&static_cast<MoxButtonInst*>(inst)->GetDisplayList(), 0, false);
        mnState = children ? (mnState | kNeedsUpdate) : (mnState & ~kNeedsUpdate);
        return children;
    }
    if (!inst->IsSpriteInstBase())
        return NeedsUpdate();
    MoxSpriteInstBase* s = static_cast<MoxSpriteInstBase*>(inst);
    AddRef(); // frame scripts may remove the clip
    s->mnActionFrame = 0;
    const bool playing = (s->mnFlags & MoxSpriteInstBase::kPlaying) != 0;
    const bool pending = (s->mnFlags & MoxSpriteInstBase::kFirstFramePending) != 0;
    MoxMovie* movie = MoxGetTimeline(this);
    // A stopped clip normally keeps its frame. When new clip frames are deferred, one whose first
    // frame is pending still goes through here, because this is where that frame gets run.
    if (movie && (playing || (pending && MoxGetInitParms().bDeferNewClipFrames))) {
        const bool createdEmpty = inst->IsSpriteInst() && inst->IsMadeByScript();
        // A clip made by script has no frames to step through, so its next frame is fixed at 0.
        const int32_t next = createdEmpty ? 0 : s->mnFrame + 1;
        // Leaving this case empty keeps a one-frame clip from running its frame script again on
        // every update.
        if (movie->nFrames == 1 && s->mnFrame == 0) {
            // A one-frame timeline stays where it is.
        } else if (next >= int32_t(movie->nFrames)) {
            // Wraps to the start: with 3 frames, frame 2 makes next = 3, which is past the end, so
            // playback returns to frame 0.
            MoxGotoFrame(this, 0);
        } else {
            s->mnFrame = next;
            // The frame's display list changes come before its actions are queued, so those
            // scripts find the clips the frame has placed.
            MoxDoFrameControls(*movie, s->GetDisplayList(), this, next);
            if (mpCharacterInst == s) {
                // The action frame is negative while this frame's actions are queued and positive
                // afterwards: entering frame 4 gives -4, then 4. FireClipEvent passes the value on
                // as the frame tag of the clip actions it queues.
                s->mnActionFrame = -next;
                MoxQueueFrameActions(*movie, this, next);
                s->mnActionFrame = next;
            }
        }
    }
    bool needs = NeedsUpdate();
    if (mpCharacterInst == s) {
        const uint32_t key = gnMoxCurrentInputWord;
        const bool isMovie = inst->IsAnimationInst();
        // A sprite still waiting for its first frame gets no enterFrame event in this update, just
        // load below. A loaded movie gets both.
        if ((!(s->mnFlags & MoxSpriteInstBase::kFirstFramePending) || isMovie) && HasClipEvent(kEventEnterFrame))
            FireClipEvent(kEventEnterFrame, key, true);
        if (mpCharacterInst == s && (s->mnFlags & MoxSpriteInstBase::kFirstFramePending)) {
            if (HasClipEvent(kEventLoad))
                FireClipEvent(kEventLoad, key, true);
            // Cleared whether or not anything handles load, so load is fired from here once for
            // each time the flag is set.
            s->mnFlags &= ~MoxSpriteInstBase::kFirstFramePending;
        }
    }
    if (mpCharacterInst == s) {
        const bool children = MoxAdvanceChildren(&s->GetDisplayList(), 0, false);
        // An enterFrame handler keeps the clip updating for good, and a playing clip with several
        // frames keeps whatever the bit holds now. Otherwise the children decide: a stopped clip
        // with idle children loses the bit.
        if (HasClipEvent(kEventEnterFrame))
            needs = true;
        else if ((s->mnFlags & MoxSpriteInstBase::kPlaying) && movie && movie->nFrames > 1)
            needs = NeedsUpdate();
        else
            needs = children;
        mnState = needs ? (mnState | kNeedsUpdate) : (mnState & ~kNeedsUpdate);
    }
    // This may free the clip, so no member is touched after it; the result is already in a local.
    Release();
    return needs;
}

// Advances the sprites and buttons of a list and reports whether any of them needs another update.
// Other kinds of child are passed over.
bool MoxAdvanceChildren(MoxDisplayList* list, uint32_t levelMask, bool useMask)
{
    bool any = false;
    MoxCIH* child = list ? list->GetHead() : nullptr;
    if (child)
        child->AddRef();
    while (child) {
        // The next one is held before this one runs: a script may remove either.
        MoxCIH* next = child->GetDisplayListNext();
        if (next)
            next->AddRef();
        MoxCharacterInst* inst = child->GetCharacterInst();
        // With a mask, depth modulo 32 selects the bit: mask 0x5 picks depths 0 and 2, and also 32
        // and 34. Without one, every child is chosen except those still awaiting a movie.
        const bool chosen = useMask ? ((levelMask >> (child->GetDepth() & 31)) & 1) != 0
                                    : child->GetCIHState() != MoxCIH::MoxCIHState_AwaitingMovie;
        // Validity is tested here because the script of an earlier sibling may have removed this
        // child while it was held. The |= still calls Advance when `any` is already true, so no
        // child is skipped.
        if (chosen && child->IsValid() && inst && (inst->IsSpriteInstBase() || inst->IsButtonInst()))
            any |= child->Advance();
        child->Release();
        child = next;
    }
    return any;
}

void MoxCIH::SetNeedsUpdate(bool on, bool propagate)
{
    MoxCharacterInst* inst = mpCharacterInst;
    // Shapes, text and the none handle have nothing to advance, so even a request to set the bit
    // clears it for them.
    const bool never = getVtblIndex() == MoxVFT_CIHNone ||
                       (inst && (inst->IsShapeInst() || inst->IsDynamicTextInst() || inst->IsStaticTextInst()));
    if (!on || never) {
        mnState &= ~kNeedsUpdate;
        return;
    }
    // Setting can reach the ancestors through MarkNeedsUpdateUpwards; clearing touches this handle
    // alone, since a parent may have other children that still need updates.
    if (propagate)
        MarkNeedsUpdateUpwards();
    else
        mnState |= kNeedsUpdate;
}

void MoxCIH::SetPlaying(bool on)
{
    MoxSpriteInstBase* s = SpriteOf(this);
    MOX_ASSERT(s != nullptr, "IsSpriteInstBase()");
    if (!s)
        return;
    s->mnFlags = on ? (s->mnFlags | MoxSpriteInstBase::kPlaying) : (s->mnFlags & ~MoxSpriteInstBase::kPlaying);
    // Starting also marks the chain above. Stopping leaves the needs-update bit as it is, and the
    // next Advance settles it from handlers and children.
    if (on)
        SetNeedsUpdate(true, true);
}

bool MoxCIH::IsPlaying() const
{
    const MoxSpriteInstBase* s = SpriteOf(this);
    return s && (s->mnFlags & MoxSpriteInstBase::kPlaying) != 0;
}

void MoxCIH::SetButtonState(uint32_t mask)
{
    MoxCharacterInst* inst = mpCharacterInst;
    if (!inst || !inst->IsButtonInst())
        return;
    MoxButtonInst* button = static_cast<MoxButtonInst*>(inst);
    // Returning early on an unchanged state keeps the present children; going on would remove them
    // and place new ones.
    if (button->GetState() == mask)
        return;
    button->SetState(mask);
    MoxDisplayList& list = button->GetDisplayList();
    list.RemoveAll(false);
    MoxCharacter* c = button->GetCharacter();
    if (!c || c->eType != MoxCharacterType_Button)
        return;
    for (uint32_t i = 0; i < c->button.nRecords; ++i) {
        const MoxButtonRecord& r = c->button.pRecords[i];
        // A record is shown when it shares any bit with the mask, so one with flags 0x3 appears
        // for both 0x1 and 0x2.
        if (!(r.nStateFlags & mask) || !r.pCharacter)
            continue;
        const MoxColourTransform colour(r.colourTransform);
        // The record index serves as the depth, so later records are drawn over earlier ones and
        // skipped records leave gaps: matches at 0 and 2 sit at depths 0 and 2.
        list.Place(nullptr, int32_t(i), r.pCharacter, nullptr, this, false, -1, &colour, &r.matrix, nullptr, 0.0f);
    }
}

bool MoxCIH::HasClipEvent(uint32_t flags)
{
    if (!mpCharacterInst)
        return false;
    // mnFlags holds state bits such as kPlaying beside the event bits, so kEventMask keeps a state
    // bit from passing for an event.
    if (const MoxSpriteInstBase* s = SpriteOf(this))
        if (s->mnFlags & MoxSpriteInstBase::kEventMask & flags)
            return true;
    return ChainHasEvent(this, flags);
}

// Returns true when something was run or queued. Clip actions from the placement come first; with
// `fallback` set, a handler function found on the clip or its prototype chain follows.
bool MoxCIH::FireClipEvent(uint32_t event, uint32_t key, bool fallback)
{
    if (!mpCharacterInst || mpCharacterInst->IsDynamicTextInst() || !HasClipEvent(event))
        return false;
    MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
    bool ran = false;

    MoxSpriteInstBase* s = SpriteOf(this);
    const MoxPlaceObject2* place = s ? s->mpClipActions : nullptr;
    for (uint32_t i = 0; place && i < place->nClipActions; ++i) {
        const MoxClipAction& a = place->pClipActions[i];
        if (!(a.nEventFlags & event))
            continue;
        const MoxPreparedStream* stream = static_cast<const MoxPreparedStream*>(a.stream.pPrepared);
        if (!stream)
            continue;
        if (event & (kEventInitialize | kEventUnload | kEventConstruct)) {
            // These run now, as a call of a block over the action stream owned by the clip.
            MoxScriptFunction* f = MoxScriptFunction::CreateBlock(
                this, stream, 0, -1, (event & kEventInitialize) ? "onLoad" : "onUnload", 0, nullptr);
            if (!f)
                return false;
            // This is the one reference the method holds. The assertion after the call expects a
            // count of 1, meaning the run has kept no other reference to the block.
            f->AddRef();
            MoxActionInterpreter& in = gMoxActionInterpreter;
            const MoxDebugCallRecord record{"MoxClipEvents", this, event};
            const int32_t token = in.BeginScriptRun(record);
            // The stack height is noted before the call and restored after it, so a result left
            // behind by the block cannot upset a script that is already running.
            const int32_t base = in.stack.GetSize();
            if (in.thisStack.Push(this)) {
                in.CallValue(this, f, 0, nullptr, nullptr);
                in.thisStack.Pop();
            }
            while (in.stack.GetSize() > base)
                in.stack.Pop();
            in.EndScriptRun(token, record);
            MOX_ASSERT(f->getRefCount() == 1, "pFuncValue->getRefCount() == 1");
            f->Release();
            // The first matching block ends the method: further clip actions and handler functions
            // are not considered for these events.
            return true;
        }
        // Queued actions need the pool of the current target; without a target nothing can be
        // queued.
        if (!target)
            continue;
        // Events go to the front of the queue by default, while enterFrame and key presses join
        // the end and so keep their order of arrival.
        bool front = true;
        if (event & kEventEnterFrame)
            front = false;
        else if (event & kEventKeyPress) {
            // The key code sits above the low 17 bits: a key word of 0x1A0000 shifted right by 17
            // gives 13, which must equal the action's own code.
            if (a.nKeyCode != (key >> 17))
                continue;
            front = false;
        }
        ran |= Queue(target->actionPool, front, this, stream, s->mnActionFrame);
    }
    if (!fallback)
        return ran;

    // The test at the top may have passed on clip actions alone, so the handler chain is checked
    // again before the slower lookup by name.
    if (!ChainHasEvent(this, event))
        return ran;
    const EventHandler* row = nullptr;
    for (const EventHandler& e : kEventTable)
        if (e.flag & event) {
            row = &e;
            break;
        }
    if (!row || !target)
        return ran;
    const QvString name(row->name);
    const bool front = (event & (kRollOver | kRollOut)) != 0;
    MoxNativeHash* own = GetNativeHash();
    // A handler stored on the clip itself already belongs to it, so it is queued as it stands with
    // no copy made.
    if (MoxValue* handler = own ? own->Get(name) : nullptr) {
        return (front ? target->actionPool.PrependFunction(this, handler, 0, event, key)
                      : target->actionPool.AppendFunction(this, handler, 0, event, key)) ||
               ran;
    }
    // Nothing on the clip itself, so the name is resolved more widely, which can find a class
    // method. Anything but a script function is ignored.
    MoxValue* found = MoxValue::ResolveName(this, name, nullptr);
    if (!found || !found->IsValid() || !(found->isScriptFunction()))
        return ran;
    MoxScriptFunction* f = static_cast<MoxScriptFunction*>(found);
    MoxValue* handler = f;
    if (f->GetContext() != this) {
        // A handler inherited from another clip is copied for this one; when it comes from
        // another movie, that movie's count of functions held elsewhere moves to this one.
        MoxScriptFunction* copy = f->Clone(this);
        if (!copy)
            return ran;
        MoxCIH* from = AsRootHandle(f->GetParentAnim());
        MoxCIH* to = GetRootMovie();
        // For a handler from movie A used on a clip in movie B, A gives up one external reference
        // and B gains one. Within one movie the counts stay as they are, and a side that has no
        // root movie is skipped.
        if (from != to) {
            if (from)
                from->ReleaseExternalReference();
            if (to)
                to->AddExternalReference();
        }
        copy->SetGCRoot(1);
        handler = copy;
    }
    // Differs from the clip's own handlers above: an inherited onLoad also goes to the front,
    // ahead of actions already waiting.
    const bool frontCall = (event & (kRollOver | kRollOut | kEventLoad)) != 0;
    return (frontCall ? target->actionPool.PrependFunction(this, handler, 0, event, key)
                      : target->actionPool.AppendFunction(this, handler, 0, event, key)) ||
           ran;
}

// Records events whose handlers are found by name but not yet in the mask, so that ChainHasEvent
// will see them. Returns true when at least one of the newly recorded events is an input event.
bool MoxCIH::RegisterHandlerEvents()
{
    MoxNativeHash* hash = GetNativeHash();
    if (!hash)
        return false;
    bool input = false;
    for (const EventHandler& e : kEventTable) {
        // Bits already recorded are skipped and so do not affect the result, even when they are
        // input events.
        if ((hash->GetEventMask() & e.flag) || !(e.flag & kHandlerEvents))
            continue;
        const QvString name(e.name);
        MoxValue* v = MoxValue::ResolveName(this, name, nullptr);
        if (!v || v->IsInvalid() || v->isNone())
            continue;
        hash->UpdateEventFlags(nullptr, name, false);
        if (e.flag & kInputEventMask)
            input = true;
    }
    return input;
}

void MoxCIH::BindRegisteredClass()
{
    MoxCharacterInst* inst = mpCharacterInst;
    // Clips made by script come from a shared template and not from an export, so there is no
    // class to look up.
    if (!inst || !inst->IsSpriteInstBase() || (inst->IsSpriteInst() && inst->IsMadeByScript()))
        return;
    MoxNativeHash* hash = GetNativeHash();
    if (!hash)
        return;
    if (MoxPrototype* fresh = new MoxPrototype())
        hash->SetPrototype(fresh);
    // The default parent for every clip. It stays in place when no class is registered and is
    // replaced below when one is.
    if (gpMovieClipPrototype)
        hash->SetProto(gpMovieClipPrototype);
    MoxCharacter* character = inst->GetCharacter();
    MoxAnimation* image = character ? character->pImage : nullptr;
    if (!image || !gpRegisteredClasses)
        return;
    const char* exportName = nullptr;
    // Finds the export by comparing characters, with negative ids taken by absolute value. If a
    // character has several exports, the first supplies the name used for the class lookup.
    for (uint32_t i = 0; i < image->nExports; ++i)
        if (image->GetCharacter(image->aExports[i].nID < 0 ? -image->aExports[i].nID : image->aExports[i].nID) ==
            character) {
            exportName = image->aExports[i].pName;
            break;
        }
    if (!exportName)
        return;
    MoxValue* cls = gpRegisteredClasses->Get(QvString(exportName));
    if (!cls || !cls->IsValid())
        return;
    // The first frame, the constructor and the queued actions all run scripts that could drop the
    // clip, so it is held until the end.
    AddRef();
    // The class prototype is attached before the first frame runs, so code in that frame can
    // already call the class's methods.
    if (MoxNativeHash* classHash = cls->GetNativeHash())
        if (MoxValue* proto = classHash->Get(QvString("prototype")); proto && proto->IsValid())
            hash->SetProto(proto);
    // The first frame runs before the constructor unless new clips wait for the next update.
    if (!MoxGetInitParms().bDeferNewClipFrames)
        Advance();
    SetExtendedClass(true);
    MoxActionInterpreter& in = gMoxActionInterpreter;
    const MoxDebugCallRecord record{exportName, this, 0x2000000};
    const int32_t token = in.BeginScriptRun(record);
    const int32_t base = in.stack.GetSize();
    // The constructor is called with the clip on both the with stack and the this stack. Each push
    // may fail, so each is popped only if it succeeded, in reverse order.
    const bool with = in.withStack.Push(this);
    const bool self = in.thisStack.Push(this);
    if (with && self) {
        // The bit covers the constructor call alone, so other code can tell that construction is
        // under way.
        mnState |= kInConstructor;
        in.CallValue(this, cls, 0, this, nullptr);
        mnState &= ~kInConstructor;
    }
    if (self)
        in.thisStack.Pop();
    if (with)
        in.withStack.Pop();
    while (in.stack.GetSize() > base)
        in.stack.Pop();
    in.EndScriptRun(token, record);
    // What the first frame and the constructor queued runs now, before the clip is used.
    if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget())
        target->actionPool.RunQueuedActions();
    // Done after the constructor and the queued actions, so handlers they assign are counted too.
    // A clip with a new input handler then joins the target's input set once.
    const bool input = RegisterHandlerEvents();
    if (input)
        if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget())
            if (!target->inputSet.Contains(this))
                target->inputSet.Add(this);
    Release();
}

// ---------------------------------------------------------------------------------------------
// Tree queries

bool MoxCIH::IsVisibleInChain()
{
    MOX_ASSERT(!isUndefined(), "!this->isUndefined()");
    // One clip whose property 11 is zero hides everything beneath it. Handles without an instance
    // are passed over and hide nothing.
    for (MoxCIH* h = this; h; h = h->mpParent)
        if (h->mpCharacterInst && h->GetProperty(11) == 0.0f)
            return false;
    return true;
}

// The walk starts at the parent, so a clip is not its own ancestor, and a null argument gives
// false.
bool MoxCIH::IsAncestor(const MoxCIH* handle) const
{
    MOX_ASSERT(!isUndefined(), "!this->isUndefined()");
    for (const MoxCIH* p = mpParent; p; p = p->mpParent)
        if (p == handle)
            return true;
    return false;
}

// Gives the nearest loaded movie or level, counting the clip itself, so content inside a loaded
// movie belongs to that movie and not to the level below. The none handle answers with level zero;
// a chain without either gives null.
MoxCIH* MoxCIH::GetRootMovie()
{
    if (getVtblIndex() == MoxVFT_CIHNone) {
        MoxDisplayList* levels = MoxGetRootLevelList();
        MoxCIH* level0 = levels && levels->GetState() ? levels->GetState()->GetItemAtDepth(0, nullptr) : nullptr;
        return level0;
    }
    for (MoxCIH* h = this; h; h = h->mpParent) {
        MoxCharacterInst* inst = h->mpCharacterInst;
        if (inst && (inst->IsAnimationInst() || inst->IsLevelInst()))
            return h;
    }
    return nullptr;
}

// Counts parents, so a clip without one is at level 0 and its direct children are at level 1.
int32_t MoxCIH::NestingLevel() const
{
    int32_t n = 0;
    for (const MoxCIH* p = mpParent; p; p = p->mpParent)
        ++n;
    return n;
}

// Depth of this clip's ancestor at a given nesting level. A clip at level 3 asked about level 1
// climbs two parents. The answer is -1 when the clip is nested less deeply than asked, or when
// that ancestor has no instance.
int32_t MoxCIH::DepthAtLevel(int32_t level) const
{
    MOX_ASSERT(level >= 0, "nLvl >= 0");
    const int32_t own = NestingLevel();
    if (level < 0 || own < level)
        return -1;
    const MoxCIH* h = this;
    for (int32_t i = own; i > level; --i)
        h = h->mpParent;
    return h->mpCharacterInst ? h->mpCharacterInst->GetDepth() : -1;
}

// Compares the two depth paths from the root down; the first difference decides. Path 0, 5, 2 is
// above 0, 3, 9 because 5 beats 3, whatever follows. A clip is also above its own ancestor, whose
// missing level counts as -1. A clip without a parent is never above another.
bool MoxCIH::IsAbove(const MoxCIH* other) const
{
    if (!other || other == this || !mpParent)
        return false;
    const int32_t levels = NestingLevel();
    for (int32_t level = 0; level <= levels; ++level) {
        const int32_t d1 = DepthAtLevel(level);
        const int32_t d2 = other->DepthAtLevel(level);
        if (d2 < d1)
            return true;
        if (d1 < d2)
            return false;
    }
    return false;
}

bool MoxCIH::HasContent()
{
    MoxCharacterInst* inst = mpCharacterInst;
    if (!inst)
        return false;
    // For sprites and movies an empty child list means no content. Shapes, text and buttons count
    // as content by their type alone; the remaining types do not.
    if (inst->IsSpriteInstBase())
        return !static_cast<MoxSpriteInstBase*>(inst)->GetDisplayList().IsEmpty();
    return inst->IsShapeInst() || inst->IsDynamicTextInst() || inst->IsStaticTextInst() || inst->IsButtonInst();
}

// Adds to the eight counters without clearing them, so the caller must zero the array before the
// first call. A null array or a missing instance adds nothing.
void MoxCIH::CountByType(int32_t counts[8], bool recurse)
{
    MOX_ASSERT(counts != nullptr, "pMCInfo");
    MoxCharacterInst* inst = mpCharacterInst;
    if (!counts || !inst)
        return;
    // The position here is the index in the caller's array: movies go to counts[0], sprites to
    // counts[1] and shapes to counts[6].
    static constexpr int32_t kOrder[8] = {MoxCharacterInst::kAnimation,  MoxCharacterInst::kSprite,
                                          MoxCharacterInst::kButton,     MoxCharacterInst::kStaticText,
                                          MoxCharacterInst::kDynamicText, MoxCharacterInst::kMorph,
                                          MoxCharacterInst::kShape,      MoxCharacterInst::kCustomControl};
    for (int32_t i = 0; i < 8; ++i)
        if (kOrder[i] == inst->GetType())
            ++counts[i];
    MoxDisplayList* list = nullptr;
    // A button's children are counted even when `recurse` is false; those of a sprite need it.
    if (inst->IsButtonInst())
        list = &static_cast<MoxButtonInst*>(inst)->GetDisplayList();
    else if (recurse && inst->IsSpriteInstBase())
        list = &static_cast<MoxSpriteInstBase*>(inst)->GetDisplayList();
    for (MoxCIH* child = list ? list->GetHead() : nullptr; child; child = child->GetDisplayListNext())
        child->CountByType(counts, recurse);
}

// Turns negative sprite ids of init actions in the first frame back to positive: -7 becomes 7, and
// an id that is already positive stays. The edit is made in the character's frame data and not in
// the clip, so other instances of that character see it as well.
void MoxCIH::RearmInitActions()
{
    MoxCharacterInst* inst = mpCharacterInst;
    if (!inst || !inst->IsSpriteInstBase())
        return;
    MoxCharacter* c = inst->GetCharacter();
    MoxMovie* movie = c ? c->GetMovie() : nullptr;
    // A loaded movie keeps its timeline in its image, so this one takes the place of whatever
    // GetMovie returned.
    if (c && c->eType == MoxCharacterType_Animation && c->pImage)
        movie = &c->pImage->movie;
    if (!movie || movie->nFrames == 0 || !movie->pFrames)
        return;
    MoxFrame& first = movie->pFrames[0];
    for (uint32_t i = 0; i < first.nControls; ++i) {
        MoxControl& control = first.pControls[i];
        if (control.eType == MoxControlType_DoInitAction && control.nSpriteID < 0)
            control.nSpriteID = -control.nSpriteID;
    }
}
