// Actions that drive timelines (go to frames and labels, play, stop, call a frame's actions) and
// that create and remove clips. A timeline action works on its timeline target: the with (tell
// target) object when that is a clip, else the clip the script runs for.
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxDisplayListState.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxMovieFrames.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionContext.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionTimeline.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxValue.h"

namespace {

// Null, invalid values and other kinds give null, so lookup results can be passed in unchecked.
MoxCIH* AsClip(MoxValue* v)
{
    return v && v->IsValid() && v->getVtblIndex() == MoxVFT_CharacterInstHandle ? dynamic_cast<MoxCIH*>(v) : nullptr;
}

MoxCIH* TimelineTarget(const MoxLocalContext& c)
{
    // A with object that is not a clip is passed over, and the result can still be null.
    if (MoxCIH* with = AsClip(c.pCurWith))
        return with;
    return AsClip(c.pCurrentContext);
}

// Accepts null, so it serves as both the test for a sprite and the cast to one.
MoxSpriteInstBase* SpriteOf(MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst) : nullptr;
}

// A null or invalid value counts as true here, which makes Play and Stop do nothing for it.
bool IsLevelOrUndefined(MoxValue* v)
{
    if (!v || !v->IsValid())
        return true;
    MoxCIH* h = AsClip(v);
    return h && h->GetCharacterInst() && h->GetCharacterInst()->IsLevelInst();
}

void GoAndStop(MoxCIH* h, int32_t frame)
{
    if (!SpriteOf(h))
        return;
    // This reference keeps h usable for the check and the Release below, even if the goto drops
    // others.
    h->AddRef();
    MoxGotoFrame(h, frame);
    // The instance is fetched again because the handle may no longer carry a sprite after the
    // goto.
    if (SpriteOf(h))
        h->SetPlaying(false);
    h->Release();
}

// Moves relative to the running clip's current frame and stops there: from mnFrame 4, NextFrame
// goes to 5.
void Step(MoxLocalContext& c, int32_t by)
{
    MoxCIH* h = AsClip(c.pCurrentContext);
    MOX_ASSERT(h != nullptr, "pCurrentContext->isCIH()");
    if (MoxSpriteInstBase* s = SpriteOf(h))
        GoAndStop(h, s->mnFrame + by);
}

// The frame a string names ("clip:label" or a label of the target's own timeline), -1 when none.
int32_t FrameOfLabel(MoxLocalContext& c, MoxValue* text, MoxCIH* fallback, MoxCIH** owner)
{
    QvString s;
    MoxValue::ToString(text, s);
    // "door:open" gives the clip door and the label "open". If door resolves to nothing, that
    // segment is dropped and "open" is looked up from the with object or the running clip. A plain
    // label gets the same starting point.
    MoxPathResult path = MoxSplitVariablePath(c.pCurrentContext, c.pCurWith, s);
    MoxCIH* clip = AsClip(path.target);
    if (!clip)
        clip = fallback;
    // Written before the label is looked up, so it is set even when the result is -1.
    if (owner)
        *owner = clip;
    MoxMovie* movie = SpriteOf(clip) ? MoxGetTimeline(clip) : nullptr;
    return movie ? movie->labelToFrame(path.name.CStr()) : -1;
}

} // namespace

namespace MoxActionHandlers {

void NextFrame(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction&) { Step(c, 1); }

void PreviousFrame(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction&) { Step(c, -1); }

void Play(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction&)
{
    // The guard tests the running context, not the with object, so code running on a level starts
    // nothing.
    if (IsLevelOrUndefined(c.pCurrentContext))
        return;
    MoxCIH* h = TimelineTarget(c);
    if (SpriteOf(h))
        h->SetPlaying(true);
}

void Stop(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (IsLevelOrUndefined(c.pCurrentContext))
        return;
    MoxCIH* h = AsClip(c.pCurrentContext);
    if (SpriteOf(h))
        h->SetPlaying(false);
}

void GotoFrame(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    if (MoxCIH* h = TimelineTarget(c))
        GoAndStop(h, a.nValue);
    // Deferred releases are flushed only when the value stack is empty, as SetMember does after
    // its pops.
    if (in.stack.GetSize() == 0 && gpMoxReleaseAtEnd && gpMoxReleaseAtEnd->GetNumValues() > 0)
        MoxReleaseAtEndFlush();
}

void GoToLabel(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction& a)
{
    MoxCIH* h = TimelineTarget(c);
    MoxMovie* movie = SpriteOf(h) ? MoxGetTimeline(h) : nullptr;
    // The label is passed on whole: unlike GotoFrame2, no "clip:" prefix is split off. A target
    // without a timeline gives -1, the same as an unknown label.
    const int32_t frame = movie ? movie->labelToFrame(a.pString) : -1;
    if (frame >= 0)
        GoAndStop(h, frame);
}

void GotoFrame2(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    // Peek only borrows the value, so it stays on the stack until the final Pop. A value that is
    // neither string nor integer leaves frame at -1: nothing moves, but the operand is still
    // popped.
    MoxValue* b = in.stack.Peek(0);
    MoxCIH* h = TimelineTarget(c);
    int32_t frame = -1;
    if (b && b->isString())
        frame = FrameOfLabel(c, b, nullptr, nullptr);
    else if (b && b->isInteger())
        frame = MoxValue::ToInteger(b);
    if (h && frame >= 0 && SpriteOf(h)) {
        h->AddRef();
        MoxGotoFrame(h, frame);
        // A non-zero operand plays on from the new frame and zero stops there.
        if (SpriteOf(h))
            h->SetPlaying(a.nValue != 0);
        h->Release();
    }
    in.stack.Pop();
}

void Call(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    MoxValue* b = in.stack.Peek(0);
    int32_t frame = -1;
    if (b && b->isString())
        frame = FrameOfLabel(c, b, nullptr, nullptr);
    else if (b && b->isInteger())
        frame = MoxValue::ToInteger(b);
    else
        MOX_ASSERT(false, "NOT_REACHED");
    // The frame number is already extracted and b is not read again, so the operand can go before
    // the frame's actions run.
    in.stack.Pop();
    MoxCIH* h = AsClip(c.pCurrentContext);
    MoxMovie* movie = SpriteOf(h) ? MoxGetTimeline(h) : nullptr;
    // Frames count from 0: with nFrames 10, frame 9 runs and 10 is ignored. The sign is tested
    // before the unsigned cast.
    if (movie && frame >= 0 && uint32_t(frame) < movie->nFrames) {
        h->AddRef();
        MoxRunFrameActions(*movie, h, frame, nullptr);
        h->Release();
    }
}

void CloneSprite(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    // The operands were pushed as source, name, depth, so depth is on top. They are borrowed from
    // the stack and must stay there until the duplicate is made.
    MoxValue* depth = in.stack.Peek(0);
    MoxValue* name = in.stack.Peek(1);
    MoxValue* source = in.stack.Peek(2);
    MoxValue* made = MoxDuplicateClip(c.pCurrentContext, c.pCurWith, source, name, MoxValue::ToInteger(depth), nullptr);
    (void)made;
    in.stack.PopN(3);
}

void RemoveSprite(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    MoxValue* b = in.stack.Peek(0);
    if (b && b->IsValid() && !b->isNone()) {
        MoxCIH* h = AsClip(MoxTargetFromValue(c.pCurrentContext, c.pCurWith, b));
        MoxCIH* parent = h ? h->GetDisplayListParent() : nullptr;
        // A clip without a display list parent is left alone, since removal goes through the
        // parent's list.
        if (MoxDisplayList* list = parent ? parent->GetOwnDisplayList() : nullptr) {
            // Holds the clip while the list gives it up, so h stays valid until the Release.
            h->AddRef();
            list->RemoveAtDepthOf(h);
            h->Release();
        }
    }
    in.stack.Pop();
}

void StartDrag(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    MoxValue* b = in.stack.Peek(0);
    MoxValue* lock = in.stack.Peek(1);
    MoxValue* constrain = in.stack.Peek(2);
    // From the top, the operands are target, lock and constrain, then four limits: 3 + 4 = 7. With
    // fewer values on the stack the limits are not read and only three are popped.
    const bool limits = constrain && constrain->isInteger() && in.stack.GetSize() >= 7;
    MoxValue* clipValue = b;
    if (b && b->isString()) {
        QvString text;
        MoxValue::ToString(b, text);
        MoxPathResult path = MoxSplitVariablePath(c.pCurrentContext, c.pCurWith, text);
        clipValue = path.target ? MoxLookupVariable(path.target, c.pCurWith, path.name, true, true, false) : nullptr;
    }
    MoxCIH* clip = AsClip(clipValue);
    MOX_ASSERT(clip != nullptr, "pTarget->isCIH()");
    MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
    if (clip && target) {
        // The new clip is referenced before the old one is released; when both are the same clip,
        // the reverse order could free it.
        clip->AddRef();
        if (target->pDragClip)
            target->pDragClip->Release();
        target->pDragClip = clip;
        target->afDragOffset[0] = target->afDragOffset[1] = 0.0f;
        // Resetting all four keeps an earlier drag's limits from carrying over.
        for (float& limit : target->afDragLimits)
            limit = -9999.0f;
        if (!(lock && lock->isInteger()))
            if (MoxCharacterInst* inst = clip->GetCharacterInst(); inst && inst->GetRenderItem()) {
                // Keeps the distance between mouse and clip origin: mouse 120 and tx 100 give an
                // offset of 20. A locked drag, or a clip without a render item, keeps offset 0.
                target->afDragOffset[0] = float(target->nMouseX) - inst->GetMatrix()->tx;
                target->afDragOffset[1] = float(target->nMouseY) - inst->GetMatrix()->ty;
            }
        // Limit 0 is the deepest operand, at Peek(6), and limit 3 is at Peek(3), so the array
        // follows the order of pushing.
        if (limits)
            for (int32_t i = 0; i < 4; ++i)
                target->afDragLimits[i] = MoxValue::ToNumber(in.stack.Peek(6 - i));
    }
    // Runs even when no drag began, so the stack stays balanced.
    in.stack.PopN(limits ? 7 : 3);
}

void EndDrag(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&)
{
    MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
    if (target && target->pDragClip) {
        MoxValue* clip = target->pDragClip;
        // Cleared before the release, so nothing that the release triggers can find the old clip
        // here.
        target->pDragClip = nullptr;
        clip->Release();
    }
}

} // namespace MoxActionHandlers

// Failure returns the undefined value rather than null. CloneSprite passes no init object.
MoxValue* MoxDuplicateClip(MoxValue* context, MoxValue* with, MoxValue* sourceValue, MoxValue* nameValue,
                           int32_t depth, MoxValue* initObject)
{
    MoxCIH* source = AsClip(MoxTargetFromValue(context, with, sourceValue));
    if (!source)
        return MoxValue::GetUndefined();
    QvString name;
    MoxValue::ToString(nameValue, name);
    MoxCIH* parent = source->GetDisplayListParent();
    MoxDisplayList* list = parent ? parent->GetOwnDisplayList() : nullptr;
    MoxCharacterInst* from = source->GetCharacterInst();
    if (!list || !from)
        return MoxValue::GetUndefined();
    MoxSpriteInstBase* sprite = SpriteOf(source);
    // Clip actions are handed over only when the source is a sprite; other instances pass null.
    MoxCIH* made = list->Place(nullptr, depth, from->GetCharacter(), name.CStr(), parent, false, -1, nullptr, nullptr,
                               sprite ? sprite->mpClipActions : nullptr, 0.0f, initObject);
    if (!made || !made->GetCharacterInst())
        return MoxValue::GetUndefined();
    // Comes after Place because the new instance exists only then.
    made->GetCharacterInst()->CopyRenderState(*from);
    if (initObject && made->ContainsNativeHashVirtual())
        if (MoxNativeHash* hash = initObject->GetNativeHash())
            for (MoxNativeHash::HashItem* it = hash->First(); it; it = hash->Next(it)) {
                // Copying these would replace the new clip's own prototype links with the init
                // object's.
                if (it->key == QvString("__proto__") || it->key == QvString("prototype"))
                    continue;
                // Goes through the general assignment so that the clip's SetMember can claim a
                // name before it lands in the hash.
                MoxAssignVariable(made, nullptr, it->key, it->mValue, true, true, false);
            }
    return made;
}
