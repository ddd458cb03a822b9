/*
 * Turns queued input words into clip events, listener calls, button state changes and drag
 * movement for one animation target. MoxProcessQueuedInputs moves the dragged clip, then hands the
 * words in order to MoxProcessInput, which stores the pointer position, dispatches to the input
 * set, notifies listeners and last drives button focus. The steps share the target's fields:
 * pMouseTargetClip, pRollOverClip and pPressedClip carry the clip state from word to word,
 * pFocusButton and bButtonDown the button state. MoxButtonTransition puts a button's actions and
 * handlers in the action pool, and an input mask keeps instances outside it from being hit or
 * chosen.
 */
#include "packages/mox/player/MoxInputDispatch.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxButtonNavigation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

namespace {

// Values of the state field, bits 10 to 16 of an input word; SyntheticWord builds words with the
// same layout that MoxDecodeInputWord reads.
constexpr uint32_t kStatePressed = 0;
constexpr uint32_t kStateReleased = 1;
constexpr uint32_t kStateWheelUp = 3;
constexpr uint32_t kStateWheelDown = 4;
constexpr uint32_t kStateMove = 5;
constexpr uint32_t kPointerController = 1;
constexpr uint32_t kCodePointerMove = 200;
constexpr uint32_t kStickLeft = 501;
constexpr uint32_t kStickRight = 502;
constexpr uint32_t kButtonActionKind = 0x400000;

// Button states.
constexpr uint32_t kUp = 1;
// While bButtonDown is set, a focus button in this state is one that was pressed and then left by
// the pointer; HandleButtonInput relies on that to tell a release outside from a release.
constexpr uint32_t kOver = 2;
constexpr uint32_t kDown = 4;

// Clip events.
constexpr uint32_t kMouseMove = 0x8, kMouseDown = 0x10, kMouseUp = 0x20, kKeyDown = 0x40, kKeyUp = 0x80;
constexpr uint32_t kPress = 0x400, kRelease = 0x800, kReleaseOutside = 0x1000, kRollOver = 0x2000,
                   kRollOut = 0x4000, kDragOver = 0x8000, kDragOut = 0x10000, kMouseWheel = 0x80000;

struct EventName {
    uint32_t flag;
    const char* name;
};
// Listener events, in the order one notification tries them.
constexpr EventName kListenerEvents[] = {
    {kKeyUp, "onKeyUp"},     {kKeyDown, "onKeyDown"},     {kMouseDown, "onMouseDown"},
    {kMouseUp, "onMouseUp"}, {kMouseMove, "onMouseMove"}, {kMouseWheel, "onMouseWheel"},
};
// Button handlers, in the order one transition queues them.
constexpr EventName kButtonEvents[] = {
    {kRelease, "onRelease"}, {kPress, "onPress"},       {kReleaseOutside, "onReleaseOutside"},
    {kRollOver, "onRollOver"}, {kRollOut, "onRollOut"}, {kDragOver, "onDragOver"},
    {kDragOut, "onDragOut"},
};

// Null, values that are no instance handle and the shared empty handle all come back as null, so
// callers need one test before they use the handle.
MoxCIH* AsHandle(MoxValue* v) { return v && v->isCIH(true) && v != MoxGetEmptyCIH() ? static_cast<MoxCIH*>(v) : nullptr; }

bool Defined(const MoxValue* v) { return v && v->IsValid() && !v->isNone(); }

MoxButtonInst* ButtonOf(MoxValue* v)
{
    MoxCIH* h = AsHandle(v);
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->IsButtonInst() ? static_cast<MoxButtonInst*>(inst) : nullptr;
}

// Gives 0 for anything that is not a button. No button state has that value, so comparisons with
// kOver or kDown simply fail for a missing or replaced focus.
uint32_t StateOf(MoxValue* button)
{
    MoxButtonInst* b = ButtonOf(button);
    return b ? b->GetState() : 0;
}

void SetState(MoxValue* button, uint32_t state)
{
    if (MoxCIH* h = AsHandle(button))
        h->SetButtonState(state);
}

// The synthetic input word a transition's handler runs with: controller 1, code 0, released for
// release, release outside and the rolls, pressed for press and the drags.
uint32_t SyntheticWord(uint32_t event)
{
    // Released words come out as (1 << 10) | (1 << 2) | 1 = 1029, pressed ones as 5. Decoding 1029
    // gives code 0, state 1, controller 1.
    const bool released = event == kRelease || event == kReleaseOutside || event == kRollOver || event == kRollOut;
    return ((released ? kStateReleased : kStatePressed) << 10) | (kPointerController << 2) | 1u;
}

// Maps transition bits to clip event flags. The bits are tested one by one, so a mask with several
// bits gives several events: 4 gives kPress alone, 0x10 | 0x40 gives kDragOut and kReleaseOutside.
uint32_t TransitionEvents(uint32_t t)
{
    uint32_t e = 0;
    if (t & 8)
        e |= kRelease;
    if (t & 4)
        e |= kPress;
    if (t & 0x40)
        e |= kReleaseOutside;
    if (t & 1)
        e |= kRollOver;
    if (t & 2)
        e |= kRollOut;
    if (t & 0x20)
        e |= kDragOver;
    if (t & 0x10)
        e |= kDragOut;
    return e;
}

int32_t ParamCount(MoxValue* fn) { return fn->isScriptFunction() ? static_cast<MoxScriptFunction*>(fn)->GetParamCount() : 0; }

// Events a listener or clip handles: a clip's clip actions, and the event masks of its property
// hash and of the hashes along its __proto__ chain.
bool HandlesEvents(MoxValue* v, uint32_t flags)
{
    if (MoxCIH* h = AsHandle(v)) {
        MoxCharacterInst* inst = h->GetCharacterInst();
        if (inst && inst->IsSpriteInstBase() && (static_cast<MoxSpriteInstBase*>(inst)->mnFlags & flags & 0xFFFFFFu))
            return true;
    }
    MoxNativeHash* hash = v->GetNativeHash();
    // The depth limit ends the walk on a __proto__ chain that loops back on itself. A prototype
    // without a native hash ends it as well.
    for (int depth = 0; hash && depth < 64; ++depth) {
        if (hash->GetEventMask() & flags)
            return true;
        MoxValue* proto = hash->GetProto();
        hash = proto && proto->ContainsNativeHashVirtual() ? proto->GetNativeHash() : nullptr;
    }
    return false;
}

// The handler function of `name` on `owner`, bound to it: a function owned by another object is
// copied for it.
MoxValue* BoundHandler(MoxValue* owner, const char* name)
{
    // Looks the name up with the owner as scope. A value that is neither a script nor a native
    // function gives null, so a plain property that happens to be named onKeyDown is passed over.
    // When Clone yields nothing, the unbound function itself is used.
    MoxValue* fn = MoxValue::ResolveName(owner, QvString(name), owner);
    if (!fn || !fn->IsValid())
        return nullptr;
    if (fn->isScriptFunction()) {
        MoxScriptFunction* f = static_cast<MoxScriptFunction*>(fn);
        if (f->GetContext() != owner)
            if (MoxScriptFunction* copy = f->Clone(owner))
                return copy;
        return fn;
    }
    return fn->isNativeFunction() ? fn : nullptr;
}

void NotifyListener(MoxAnimationTarget& t, MoxValue* listener, uint32_t events, uint32_t word)
{
    if (!listener || !listener->ContainsNativeHashVirtual()) {
        MoxReportAssert("pValue->ContainsNativeHashVirtual()", __FILE__, __LINE__);
        return;
    }
    // The event masks are checked before the names are resolved, so a listener without a handler
    // for these events costs no name lookups. What is found goes to the action pool with the
    // listener as its object and is not called here.
    if (!HandlesEvents(listener, events))
        return;
    for (const EventName& e : kListenerEvents) {
        if (!(e.flag & events))
            continue;
        if (MoxValue* fn = BoundHandler(listener, e.name))
            t.actionPool.AppendFunction(listener, fn, ParamCount(fn), e.flag, word);
    }
}

template <typename F>
void ForEachMember(const MoxSet& set, F f)
{
    // The walk ends at the first null member and cannot be stopped by the callback. A callback
    // that wants only one match has to ignore the later members itself, as MoxResetFocus does.
    for (int32_t i = 0;; ++i) {
        MoxValue* m = set.GetMember(i);
        if (!m)
            break;
        f(m);
    }
}

bool PointInside(MoxValue* clip, int32_t x, int32_t y)
{
    MoxCIH* h = AsHandle(clip);
    if (!h || !h->GetCharacterInst())
        return false;
    // Tests the clip's global bounding box, not its drawn shape, with all four edges counted as
    // inside.
    MoxBounds b;
    h->GetGlobalBounds(b);
    return float(x) >= b.xMin && float(x) <= b.xMax && float(y) >= b.yMin && float(y) <= b.yMax;
}

bool Fire(MoxValue* clip, uint32_t event, uint32_t word)
{
    MoxCIH* h = AsHandle(clip);
    return h && h->GetCharacterInst() && h->FireClipEvent(event, word, true);
}

// ---- movie-clip buttons ----

void UpdateClipButtons(MoxAnimationTarget& t, bool pressed, bool released, uint32_t word)
{
    // A word has one state, so at most one of pressed and released is set; neither is set when no
    // usable member of the input set was reached. The release case comes first and forgets the
    // pressed clip in any event, so the next word starts from plain hovering.
    const int32_t x = t.nMouseX, y = t.nMouseY;
    if (released) {
        if (Defined(t.pPressedClip)) {
            // During a drag the clip under the pointer is no guide, so the release counts for the
            // pressed clip only if that clip is the one dragged. Without a drag the pointer must
            // be inside its bounds and it must still be the mouse target; otherwise it gets
            // kReleaseOutside.
            bool release;
            if (Defined(t.pDragClip))
                release = t.pDragClip == t.pPressedClip;
            else
                release = PointInside(t.pPressedClip, x, y) && t.pMouseTargetClip == t.pPressedClip;
            Fire(t.pPressedClip, release ? kRelease : kReleaseOutside, word);
        }
        MoxAssignCounted(t.pPressedClip, nullptr);
        return;
    }
    if (pressed) {
        if (Defined(t.pMouseTargetClip)) {
            Fire(t.pMouseTargetClip, kPress, word);
            MoxAssignCounted(t.pPressedClip, t.pMouseTargetClip);
        }
        return;
    }
    // While a clip is held, other clips get no roll events. pRollOverClip then serves as the mark
    // for "the pointer is inside the pressed clip": it is emptied on drag out and set again on
    // drag over, so each crossing of the bounds fires once.
    if (Defined(t.pPressedClip)) {
        const bool inside = PointInside(t.pPressedClip, x, y);
        if (Defined(t.pRollOverClip) && !inside) {
            Fire(t.pPressedClip, kDragOut, word);
            MoxAssignCounted(t.pRollOverClip, nullptr);
        } else if (!Defined(t.pRollOverClip) && inside) {
            Fire(t.pPressedClip, kDragOver, word);
            MoxAssignCounted(t.pRollOverClip, t.pPressedClip);
        }
        return;
    }
    // The old clip rolls out before the new one rolls over. When there is no new target, the old
    // clip keeps its hover until the pointer has also left its bounds.
    if (Defined(t.pMouseTargetClip) && t.pMouseTargetClip != t.pRollOverClip) {
        if (Defined(t.pRollOverClip))
            Fire(t.pRollOverClip, kRollOut, word);
        MoxAssignCounted(t.pRollOverClip, t.pMouseTargetClip);
        Fire(t.pRollOverClip, kRollOver, word);
    } else if (Defined(t.pRollOverClip) && t.pRollOverClip != t.pMouseTargetClip &&
               !PointInside(t.pRollOverClip, x, y)) {
        Fire(t.pRollOverClip, kRollOut, word);
        MoxAssignCounted(t.pRollOverClip, nullptr);
    }
}

// ---- buttons ----

void MoveFocus(MoxAnimationTarget& t, MoxValue* button) { MoxAssignCounted(t.pFocusButton, button); }

// Lets the focus button follow the pointer. With the button up, focus moves to whatever is hit, or
// to nothing. With it held, focus stays put and only switches between kDown and kOver as the
// pointer leaves (0x10) and returns (0x20), which HandleButtonInput reads on release.
void UpdateButtonHover(MoxAnimationTarget& t)
{
    MoxValue* b = MoxHitTestButtons(float(t.nMouseX), float(t.nMouseY));
    // Only the button the hit test returned is checked against the mask. If it is masked the
    // pointer counts as over nothing, even when an unmasked button lies beneath it.
    if (b && MoxIsMasked(t, b))
        b = nullptr;
    MoxValue* focus = t.pFocusButton;
    if (t.bButtonDown) {
        if (focus && Defined(focus)) {
            if (b != focus && StateOf(focus) == kDown) {
                SetState(focus, kOver);
                MoxButtonTransition(AsHandle(focus), 0x10);
            } else if (b == focus && StateOf(focus) == kOver) {
                SetState(focus, kDown);
                MoxButtonTransition(AsHandle(focus), 0x20);
            }
        } else if (b && Defined(b)) {
            MoxButtonTransition(AsHandle(b), 0x20);
        }
        return;
    }
    if (b == focus)
        return;
    if (focus && Defined(focus)) {
        SetState(focus, kUp);
        MoxButtonTransition(AsHandle(focus), 2);
    }
    MoveFocus(t, b);
    if (b && Defined(b)) {
        SetState(b, kOver);
        MoxButtonTransition(AsHandle(b), 1);
    }
}

bool InsideMask(MoxValue* candidate)
{
    // MoxFindNearestButton takes a plain function without a context argument, so the target comes
    // from the current one instead of a parameter. Without a current target each candidate is
    // accepted.
    MoxAnimationTarget* t = MoxGetCurrentAnimationTarget();
    return !t || !MoxIsMasked(*t, candidate);
}

bool IsSpriteBase(MoxValue* v)
{
    MoxCIH* h = AsHandle(v);
    return h && h->GetCharacterInst() && h->GetCharacterInst()->IsSpriteInstBase();
}

// Code 0 presses or releases the focus button; the four arrow codes move the focus, on press and
// only while the button is up. Every other code is ignored. A candidate from FindNavigationTarget
// takes the place of the nearest-button search.
void HandleButtonInput(MoxAnimationTarget& t, MoxValue* candidate, uint32_t code, uint32_t state)
{
    if (code == 0) {
        MoxValue* focus = t.pFocusButton;
        if (!focus) {
            // The button is tracked even with nothing focused, so that UpdateButtonHover knows it
            // is held when the pointer later comes over a button.
            t.bButtonDown = state != kStateReleased;
            return;
        }
        if (state == kStatePressed && !t.bButtonDown) {
            t.bButtonDown = true;
            SetState(focus, kDown);
            MoxButtonTransition(AsHandle(focus), 4);
        } else if (state == kStateReleased && t.bButtonDown) {
            t.bButtonDown = false;
            // kOver with the button held means that the pointer was dragged off. The button gets
            // release outside (0x40), then goes back to kOver with roll over (1), or with release
            // (8) when its parent is the clip being dragged. A button still in kDown gets a plain
            // release.
            if (StateOf(focus) == kOver) {
                SetState(focus, kUp);
                MoxButtonTransition(AsHandle(focus), 0x40);
                if (t.pFocusButton) {
                    SetState(t.pFocusButton, kOver);
                    MoxCIH* h = AsHandle(t.pFocusButton);
                    const bool dragged = h && Defined(t.pDragClip) && h->GetDisplayListParent() == t.pDragClip;
                    MoxButtonTransition(h, dragged ? 8 : 1);
                }
            } else {
                SetState(focus, kOver);
                MoxButtonTransition(AsHandle(focus), 8);
            }
        }
        return;
    }
    if (code != kMoxNavLeft && code != kMoxNavRight && code != kMoxNavUp && code != kMoxNavDown)
        return;
    if (state != kStatePressed || t.bButtonDown)
        return;
    // Arrows start from a button with a grid name, so the focus is first put on one if it is not
    // there already. If no such button exists, nothing is focused and the arrow does nothing.
    MoxResetFocus(t);
    MoxValue* focus = t.pFocusButton;
    if (!focus)
        return;
    MoxValue* next = candidate;
    if (!next) {
        MoxCIH* f = AsHandle(focus);
        next = MoxFindNearestButton(code, f ? f->GetDisplayListParent() : nullptr, focus, &InsideMask);
    }
    // A clip can be a candidate but cannot hold the focus, so it is replaced by a button searched
    // for within it. If none is found, the focus stays where it was.
    if (next && IsSpriteBase(next))
        next = MoxFindNearestButton(code, next, nullptr, &InsideMask);
    if (!next || next == focus)
        return;
    // The local focus pointer takes no reference of its own, so the focus field is replaced last,
    // after the old button has had its state change and its roll out.
    SetState(focus, kUp);
    SetState(next, kOver);
    MoxButtonTransition(AsHandle(focus), 2);
    MoxButtonTransition(AsHandle(next), 1);
    MoveFocus(t, next);
}

// The focus button's parent may name where an arrow goes: a target path, a function, a clip.
bool FindNavigationTarget(MoxAnimationTarget& t, uint32_t code, uint32_t state, MoxValue** candidate)
{
    *candidate = nullptr;
    // Returns true only when a script function used up the key press, in which case the caller
    // skips HandleButtonInput. False means that the normal handling goes on, with the candidate if
    // one was set and with the nearest-button search if not.
    MoxCIH* focus = AsHandle(t.pFocusButton);
    if (!focus || state != kStatePressed)
        return false;
    const char* property = code == kMoxNavLeft    ? "_left"
                           : code == kMoxNavRight ? "_right"
                           : code == kMoxNavUp    ? "_up"
                           : code == kMoxNavDown  ? "_down"
                                                  : nullptr;
    MoxCIH* parent = focus->GetDisplayListParent();
    MoxNativeHash* hash = parent ? parent->GetNativeHash() : nullptr;
    if (!property || !hash)
        return false;
    MoxValue* value = hash->Get(QvString(property));
    if (!value)
        return false;
    if (value->isString()) {
        QvString path;
        MoxValue::ToString(value, path);
        MoxPathResult r = MoxResolvePath(parent, nullptr, path.CStr());
        // An empty remaining name means that the whole path led to an object, which is then the
        // value. Otherwise the last part is looked up as a member and, failing that, in the
        // object's own hash. If nothing is found the value stays a string and yields no candidate.
        if (r.target && r.name.GetLength() == 0) {
            value = r.target;
        } else if (r.target) {
            MoxValue* member = r.target->GetMember(r.name);
            if (!member && r.target->ContainsNativeHashVirtual())
                member = r.target->GetNativeHash()->Get(r.name);
            if (member)
                value = member;
        }
    }
    if (value->isScriptFunction() || value->isNativeFunction()) {
        MoxActionInterpreter& in = gMoxActionInterpreter;
        const MoxDebugCallRecord record{property, parent, kButtonActionKind};
        const int32_t token = in.BeginScriptRun(record);
        // The depth is kept so that whatever the call leaves on the stack can be told from what
        // was there before and removed. The function is held during the call, since the call
        // itself may replace the property that refers to it.
        const int32_t before = in.stack.GetSize();
        value->AddRef();
        in.CallValue(parent, value, 0, nullptr, nullptr);
        value->Release();
        MoxValue* result = in.stack.GetSize() > before ? in.stack.Peek(0) : nullptr;
        // The result is counted before the stack is popped, because the stack may hold the last
        // reference to it.
        if (result)
            result->AddRef();
        while (in.stack.GetSize() > before)
            in.stack.Pop();
        in.EndScriptRun(token, record);
        if (!result || !result->isCIH(false)) {
            if (result)
                result->Release();
            return true; // consumed
        }
        value = result;
        result->Release(); // the clip stays referenced by its display list
    }
    MoxCIH* h = AsHandle(value);
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    // A masked target is dropped without consuming the key, so the arrow falls back to the search
    // for the nearest button.
    if (inst && (inst->IsButtonInst() || inst->IsSpriteInstBase()) && !MoxIsMasked(t, h))
        *candidate = h;
    return false;
}

// ---- dispatch ----

void DispatchToInputSet(MoxAnimationTarget& t, const MoxInputWord& in, uint32_t word, bool first)
{
    // Fires the raw mouse and key events on each unmasked member, and on the way finds the clip
    // under the pointer. Then come the key actions of buttons, and last the clip-button and hover
    // updates, which need the results of the walk.
    MoxValue* mouseTarget = nullptr;
    bool pressed = false, released = false, keyHandled = false;
    const bool keyWord = (word & 1u) != 0;
    ForEachMember(t.inputSet, [&](MoxValue* m) {
        MoxCIH* h = AsHandle(m);
        if (!h) {
            MoxReportAssert("mInputSet.maElements[i]->isCIH()", __FILE__, __LINE__);
            return;
        }
        if (MoxIsMasked(t, h) || !h->GetCharacterInst())
            return;
        // Only the first word of a batch looks for a mouse target; the later words work with the
        // one it stored. A member replaces the current choice only when IsAncestor is false for
        // the pair and IsAbove is true, so members of the set may come in any order.
        if (first && h->IsValid() && h->HasMouseEvent() && PointInside(h, t.nMouseX, t.nMouseY)) {
            MoxCIH* current = AsHandle(mouseTarget);
            if (!current || (!current->IsAncestor(h) && h->IsAbove(current)))
                mouseTarget = h;
        }
        if (in.controller == kPointerController) {
            switch (in.state) {
            case kStatePressed:
                Fire(h, kMouseDown, word);
                pressed = true;
                break;
            case kStateReleased:
                Fire(h, kMouseUp, word);
                released = true;
                break;
            case kStateWheelUp:
            case kStateWheelDown: break;
            case kStateMove:
                if (!h->GetCharacterInst()->IsDynamicTextInst())
                    Fire(h, kMouseMove, word);
                break;
            default: MoxReportAssert("NOT_REACHED", __FILE__, __LINE__); break;
            }
        } else if (in.state == kStatePressed && keyWord) {
            Fire(h, kKeyDown, word);
            // These two codes still fire kKeyDown but are kept from the 0x20000 event. The return
            // leaves the lambda only, so the walk goes on with the next member.
            if (in.code == kStickLeft || in.code == kStickRight)
                return;
            // The 0x20000 event is offered until one member reports it handled. That also keeps
            // the button key actions below from being queued for the same press, while kKeyDown
            // still reaches the remaining members.
            if (!keyHandled)
                keyHandled = h->FireClipEvent(0x20000, word, false);
        } else if (in.state == kStateReleased && keyWord) {
            Fire(h, kKeyUp, word);
        } else {
            MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        }
    });
    if (in.state == kStatePressed && t.buttonSet.GetCount() > 0 && !keyHandled) {
        bool queued = false;
        ForEachMember(t.buttonSet, [&](MoxValue* m) {
            MoxButtonInst* b = ButtonOf(m);
            if (!b) {
                MoxReportAssert("pInst->IsButtonInst()", __FILE__, __LINE__);
                return;
            }
            if (MoxIsMasked(t, m))
                return;
            MoxCharacter* c = b->GetCharacter();
            MoxCIH* parent = AsHandle(m)->GetDisplayListParent();
            if (!c || c->eType != MoxCharacterType_Button || !parent)
                return;
            for (uint32_t i = 0; i < c->button.nActions; ++i) {
                const MoxButtonAction& a = c->button.pActions[i];
                // Bits 9 to 15 of the condition hold the key: 0x1A00 >> 9 is 13, so that action
                // answers to code 13. Key 0 means none and must be excluded, since a pointer press
                // has code 0 and would otherwise match every action without a key.
                const uint32_t key = (a.nCondition >> 9) & 0x7Fu;
                const MoxPreparedStream* s = static_cast<const MoxPreparedStream*>(a.stream.pPrepared);
                if (key != 0 && key == in.code && s) {
                    t.actionPool.AppendAction(parent, s, kButtonActionKind, 0, 0);
                    queued = true;
                }
            }
        });
        // A press taken as a button key ends here: the mouse target, the clip buttons and the
        // hover state stay as they were before this word.
        if (queued)
            return;
    }
    if (first)
        MoxAssignCounted(t.pMouseTargetClip, mouseTarget);
    UpdateClipButtons(t, pressed, released, word);
    if (in.controller == kPointerController)
        UpdateButtonHover(t);
}

// Chooses the listener set by kind of word: code 0 presses and releases of the pointer controller,
// and its wheel steps, go to the mouse listeners; other presses and releases go to the key
// listeners, even when they come from the pointer controller with a code other than 0.
void NotifyListeners(MoxAnimationTarget& t, const MoxInputWord& in, uint32_t word)
{
    const uint32_t s = in.state;
    if (s != kStatePressed && s != kStateReleased && s != kStateWheelUp && s != kStateWheelDown && s != kStateMove) {
        MoxReportAssert("eState == MoxInputState_Pressed || eState == MoxInputState_Released || eState == "
                        "MoxInputState_WheelUp || eState == MoxInputState_WheelDown || eState == "
                        "MoxInputState_MouseMove",
                        __FILE__, __LINE__);
        return;
    }
    const bool pointerButton = in.controller == kPointerController && in.code == 0 && s <= kStateReleased;
    const bool wheel = in.controller == kPointerController && (s == kStateWheelUp || s == kStateWheelDown);
    if (pointerButton || wheel) {
        ForEachMember(t.mouseListenerSet, [&](MoxValue* m) {
            if (s == kStatePressed) {
                NotifyListener(t, m, kMouseDown, word);
            } else if (s == kStateReleased) {
                NotifyListener(t, m, kMouseUp, word);
            } else {
                MoxCIH* h = AsHandle(m);
                MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
                // A dynamic text under the pointer is scrolled directly and gets no onMouseWheel.
                // The code holds the number of steps: from scroll 10 with code 3, wheel up stores
                // 13 and wheel down 7. A missing scroll counts as 0, and no limit is applied here.
                if (inst && inst->IsDynamicTextInst() && m == t.pMouseTargetClip) {
                    const int32_t delta = s == kStateWheelUp ? int32_t(in.code) : -int32_t(in.code);
                    MoxValue* scroll = m->GetMember(QvString("scroll"));
                    const int32_t now = scroll ? MoxValue::ToInteger(scroll) : 0;
                    m->SetMember(QvString("scroll"), MoxInteger::Create(now + delta));
                } else {
                    NotifyListener(t, m, kMouseWheel, word);
                }
            }
        });
        return;
    }
    if (s == kStatePressed || s == kStateReleased)
        ForEachMember(t.listenerSet,
                      [&](MoxValue* m) { NotifyListener(t, m, s == kStatePressed ? kKeyDown : kKeyUp, word); });
}

} // namespace

// Low bits 00 mark a pointer word: x in bits 17 to 31 and y in bits 2 to 16, both signed, so
// -16384 to 16383. Other words hold a 15-bit code, a 7-bit state and an 8-bit controller. The word
// (13 << 17) | 1 decodes to code 13, pressed, controller 0.
MoxInputWord MoxDecodeInputWord(uint32_t word)
{
    MoxInputWord in{};
    if ((word & 3u) == 0) {
        in.pointer = true;
        in.x = int32_t(word) >> 17;
        // The left shift drops the x bits and puts the sign bit of y on top, so that the signed
        // right shift extends it.
        in.y = int32_t(word << 15) >> 17;
        // The code must not stay 0: HandleButtonInput would take the move for a button word and,
        // with no focus, set bButtonDown, because the move state is not kStateReleased.
        in.code = kCodePointerMove;
        in.state = kStateMove;
        in.controller = kPointerController;
        return in;
    }
    in.code = word >> 17;
    in.state = (word >> 10) & 0x7Fu;
    in.controller = (word >> 2) & 0xFFu;
    return in;
}

// The position is stored first because the bounds and hit tests below read it from the target.
// Hover is updated within the dispatch, so a pointer press normally reaches HandleButtonInput with
// the focus already on the button under the pointer.
void MoxProcessInput(MoxAnimationTarget& t, uint32_t word, bool first)
{
    const MoxInputWord in = MoxDecodeInputWord(word);
    if (in.pointer) {
        t.nMouseX = in.x;
        t.nMouseY = in.y;
    }
    DispatchToInputSet(t, in, word, first);
    NotifyListeners(t, in, word);
    MoxValue* candidate = nullptr;
    if (!FindNavigationTarget(t, in.code, in.state, &candidate))
        HandleButtonInput(t, candidate, in.code, in.state);
}

void MoxProcessQueuedInputs(MoxAnimationTarget& t)
{
    // The drag uses the position left by the previous batch, as this batch's pointer words are not
    // decoded yet. Without queued words, the drag is all that happens.
    if (Defined(t.pDragClip))
        MoxUpdateDrag(t);
    const int32_t n = t.input.GetCount();
    for (int32_t i = 0; i < n; ++i)
        MoxProcessInput(t, t.input.GetWord(i), i == 0);
    t.input.Clear();
}

// Carries out one transition: timeline actions whose condition contains the bit, then the button's
// own handler, then its sound. Bit 4, for example, selects actions with condition bit 4, the
// onPress handler and sound slot 2. The button state is not touched; callers set it beforehand.
void MoxButtonTransition(MoxCIH* button, uint32_t transition)
{
    MOX_ASSERT(button != nullptr, "pInst");
    MoxCharacterInst* inst = button ? button->GetCharacterInst() : nullptr;
    if (!inst || !inst->IsButtonInst()) {
        MoxReportAssert("pInst->IsButtonInst()", __FILE__, __LINE__);
        return;
    }
    MoxAnimationTarget* t = MoxGetCurrentAnimationTarget();
    MoxCharacter* c = inst->GetCharacter();
    if (!t || !c || c->eType != MoxCharacterType_Button)
        return;
    MoxCIH* parent = button->GetDisplayListParent();
    MOX_ASSERT(parent != nullptr, "pInst->GetDisplayListParent()");
    for (uint32_t i = 0; parent && i < c->button.nActions; ++i) {
        const MoxButtonAction& a = c->button.pActions[i];
        const MoxPreparedStream* s = static_cast<const MoxPreparedStream*>(a.stream.pPrepared);
        // The mask keeps the low nine bits, the transition conditions. The key stored above them
        // is matched in DispatchToInputSet instead.
        if ((a.nCondition & transition & 0x1FFu) && s)
            t->actionPool.AppendAction(parent, s, kButtonActionKind, 0, 0);
    }
    const uint32_t events = TransitionEvents(transition);
    MoxNativeHash* hash = button->GetNativeHash();
    if (hash && (hash->GetEventMask() & events)) {
        for (const EventName& e : kButtonEvents) {
            if (!(events & e.flag))
                continue;
            MoxValue* fn = hash->Get(QvString(e.name));
            if (fn && (fn->isScriptFunction() || fn->isNativeFunction()))
                t->actionPool.PrependFunction(button, fn, 0, e.flag, SyntheticWord(e.flag));
        }
    }
    // Just four transitions have a sound: roll out, roll over, press and release use slots 0 to 3.
    // The drags and release outside leave the slot at -1 and stay silent.
    int32_t slot = -1;
    switch (transition) {
    case 2: slot = 0; break;
    case 1: slot = 1; break;
    case 4: slot = 2; break;
    case 8: slot = 3; break;
    default: break;
    }
    if (slot >= 0 && c->button.bHasSounds) {
        MoxCharacter* sound = c->button.apSounds[slot];
        if (sound && sound->eType == MoxCharacterType_Sound && gMoxFuncs.pfnStartSound)
            gMoxFuncs.pfnStartSound(sound->sound.zID, nullptr);
    }
}

namespace {

// Whether the point lies in triangle a, b, c by the crossing rule over the edges (c, a), (a, b),
// (b, c).
bool InTriangle(const float p[3][2], float x, float y)
{
    int crossings = 0;
    for (int e = 0; e < 3; ++e) {
        const float* P = p[(e + 2) % 3];
        const float* Q = p[e];
        const float lo = P[1] < Q[1] ? P[1] : Q[1];
        const float hi = P[1] < Q[1] ? Q[1] : P[1];
        // The half-open range counts a vertex shared by two edges once and skips horizontal edges,
        // whose height of 0 would be the divisor. For (0,0), (10,0), (0,10) and the point (2,2),
        // only the slanted edge counts, as 2 < 10 - 10 * 2 / 10 = 8: one crossing, so inside.
        // Winding order does not matter.
        if (y >= lo && y < hi && x < P[0] + (Q[0] - P[0]) * (y - P[1]) / (Q[1] - P[1]))
            ++crossings;
    }
    return (crossings & 1) != 0;
}

void Apply(const float m[6], float x, float y, float* ox, float* oy)
{
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}

// a then b: the record's matrix followed by the button's world matrix.
void Combine(const float world[6], const MoxMatrix2x3& r, float out[6])
{
    out[0] = world[0] * r.a + world[2] * r.b;
    out[1] = world[1] * r.a + world[3] * r.b;
    out[2] = world[0] * r.c + world[2] * r.d;
    out[3] = world[1] * r.c + world[3] * r.d;
    // The record's offset passes through the world matrix before the world offset is added: with a
    // world scale of 2 and offset 10, a record offset of 5 ends at 20. Swapping the operands would
    // give another position.
    out[4] = world[0] * r.tx + world[2] * r.ty + world[4];
    out[5] = world[1] * r.tx + world[3] * r.ty + world[5];
}

} // namespace

// Goes through the instance list from its end, so of overlapping buttons the one listed last wins.
// Only records with state flag 8 take part. Null means that no button was hit; the input mask is
// left to the caller.
MoxCIH* MoxHitTestButtons(float x, float y)
{
    MoxButtonInstanceList* list = MoxGetButtonInstanceList();
    if (!list)
        return nullptr;
    for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
        const MoxButtonInstanceList::Entry& entry = list->Get(i);
        MoxCIH* h = AsHandle(entry.pCIH);
        if (!h || !h->IsValid())
            continue;
        MoxCharacterInst* inst = h->GetCharacterInst();
        MoxCharacter* c = inst ? inst->GetCharacter() : nullptr;
        if (!c || c->eType != MoxCharacterType_Button) {
            MoxReportAssert("saButtonInstanceList[i].pCIH->GetCharacterInst()->GetCharacterConst()->eType == "
                            "MoxCharacterType_Button",
                            __FILE__, __LINE__);
            continue;
        }
        const MoxCharacter::Button& b = c->button;
        for (uint32_t r = 0; r < b.nRecords; ++r) {
            const MoxButtonRecord& rec = b.pRecords[r];
            if (!(rec.nStateFlags & 8u) || !rec.pCharacter)
                continue;
            float m[6];
            Combine(entry.matrix, rec.matrix, m);
            if (rec.pCharacter->eType == MoxCharacterType_Shape) {
                // The triangles belong to the button, not to the record, so each shape record
                // tests the whole set under its own matrix. A triangle with a vertex index out of
                // range is skipped and the others still count.
                for (uint32_t tri = 0; tri < b.nHitTriangles; ++tri) {
                    float p[3][2];
                    bool ok = true;
                    for (int k = 0; k < 3; ++k) {
                        const int32_t v = b.pHitTriangles[tri * 3 + uint32_t(k)];
                        if (v < 0 || uint32_t(v) >= b.nHitVertices) {
                            ok = false;
                            break;
                        }
                        Apply(m, b.pHitVertices[v * 2], b.pHitVertices[v * 2 + 1], &p[k][0], &p[k][1]);
                    }
                    if (ok && InTriangle(p, x, y))
                        return h;
                }
            } else if (rec.pCharacter->eType == MoxCharacterType_DynamicText) {
                const MoxBounds& bb = rec.pCharacter->text.bounds;
                float x0, y0, x1, y1;
                Apply(m, bb.xMin, bb.yMin, &x0, &y0);
                Apply(m, bb.xMax, bb.yMax, &x1, &y1);
                // The two transformed corners are used as an upright box and, unlike in
                // PointInside, points exactly on an edge are outside.
                if (x > x0 && x < x1 && y > y0 && y < y1)
                    return h;
            } else {
                MoxDebugPrintf(0, "not hit testing: unhandled type\n");
            }
        }
    }
    return nullptr;
}

// Keeps a focus whose name parses as a grid name. Any other focus is rolled out and cleared, and
// the first grid-named member of the button set takes over with a roll over. The parsed
// coordinates are not used, and the focus may end up null.
void MoxResetFocus(MoxAnimationTarget& t)
{
    int32_t gx = 0, gy = 0;
    MoxCIH* focus = AsHandle(t.pFocusButton);
    if (focus && MoxParseGridName(focus->GetName().CStr(), &gx, &gy))
        return;
    if (focus) {
        SetState(focus, kUp);
        MoxButtonTransition(focus, 2);
        MoxAssignCounted(t.pFocusButton, nullptr);
    }
    MoxValue* first = nullptr;
    ForEachMember(t.buttonSet, [&](MoxValue* m) {
        MoxCIH* h = AsHandle(m);
        if (!first && h && h->GetName().GetLength() > 0 && MoxParseGridName(h->GetName().CStr(), &gx, &gy))
            first = m;
    });
    if (first) {
        MoveFocus(t, first);
        SetState(first, kOver);
        MoxButtonTransition(AsHandle(first), 1);
    }
}

// An instance is unmasked when it is the mask itself or lies below it in the display list; without
// a mask everything is. With a mask set, null counts as masked, and so does an instance whose
// parent chain runs past the depth limit.
bool MoxIsMasked(const MoxAnimationTarget& t, const MoxValue* instance)
{
    if (!t.pInputMask)
        return false;
    const MoxValue* v = instance;
    for (int depth = 0; v && depth < 4096; ++depth) {
        if (v == t.pInputMask)
            return false;
        const MoxCIH* h = v->isCIH(true) ? static_cast<const MoxCIH*>(v) : nullptr;
        v = h ? h->GetDisplayListParent() : nullptr;
    }
    return true;
}

void MoxUpdateDrag(MoxAnimationTarget& t)
{
    MoxCIH* h = AsHandle(t.pDragClip);
    if (!h || !h->GetCharacterInst())
        return;
    float x = float(t.nMouseX) - t.afDragOffset[0];
    float y = float(t.nMouseY) - t.afDragOffset[1];
    // The limits are left, top, right, bottom, and -9999 switches off one side by itself. With the
    // pointer at 300, an offset of 20 and a right limit of 250, x goes from 280 to 250. Right and
    // bottom are applied last, so they win if the limits cross.
    const float* l = t.afDragLimits;
    if (l[0] != -9999.0f && x < l[0])
        x = l[0];
    if (l[2] != -9999.0f && x > l[2])
        x = l[2];
    if (l[1] != -9999.0f && y < l[1])
        y = l[1];
    if (l[3] != -9999.0f && y > l[3])
        y = l[3];
    h->SetProperty(0, x, true);
    h->SetProperty(1, y, true);
}
