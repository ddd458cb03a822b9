/*
 * Keeps a table of clip methods, one slot per method index, and implements the callbacks that move
 * or query a clip's timeline. A lookup fills the table with defaults on first use, then pairs the
 * slot's callback with its cached function value. When a script calls that value, the callback
 * turns `self` into a clip handle, and a `self` that is not a handle simply yields undefined.
 * Frame changes go through MoxGotoFrame and play state through SetPlaying, which ignores handles
 * without a sprite instance. Shutdown releases the cached values but leaves the callbacks in the
 * table.
 */
#include "packages/mox/player/MoxCIHMethods.h"

#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCIHEditMethods.h"
#include "packages/mox/player/MoxCIHTextField.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxDisplayListState.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

namespace {

using Callback = MoxValue* (*)(MoxValue*, int32_t);

// Both ends are included: 127 - 100 + 1 gives 28 slots, with index 100 in slot 0 and 127 in slot
// 27.
constexpr int32_t kMethodCount = kMoxClipMethodLast - kMoxClipMethodFirst + 1;
// Subtracted from a display list depth to get the depth a script sees.
constexpr int32_t kScriptDepthBase = 16384;

struct Method {
    Callback callback;
    MoxNativeFunction* value;
};

Method saMethods[kMethodCount] = {};
// Stays true after MoxReleaseClipMethods, so replaced callbacks survive a runtime restart.
bool sbDefaultsInstalled = false;

void InstallDefaults()
{
    if (sbDefaultsInstalled)
        return;
    sbDefaultsInstalled = true;
    const struct {
        int32_t index;
        Callback callback;
    } defaults[] = {
        {103, &MoxClipMethods::GotoAndPlay}, {104, &MoxClipMethods::GotoAndStop}, {107, &MoxClipMethods::Play},
        {108, &MoxClipMethods::PrevFrame},   {110, &MoxClipMethods::Stop},        {113, &MoxClipMethods::NextFrame},
        {115, &MoxClipMethods::GetDepth},
        {100, &MoxClipEditMethods::AttachMovie},      {101, &MoxClipEditMethods::DuplicateMovieClip},
        {106, &MoxClipEditMethods::LoadVariables},    {109, &MoxClipEditMethods::RemoveMovieClip},
        {111, &MoxClipEditMethods::GetBytesLoaded},   {112, &MoxClipEditMethods::GetBytesTotal},
        {114, &MoxClipEditMethods::CreateTextField},  {116, &MoxClipEditMethods::CreateEmptyMovieClip},
        {119, &MoxClipEditMethods::RemoveMovieClip},  {120, &MoxClipEditMethods::SwapDepths},
        {122, &MoxClipEditMethods::SetMask},          {126, &MoxClipEditMethods::StartDrag},
        {123, &MoxClipTextMethods::GetNewTextFormat}, {124, &MoxClipTextMethods::GetTextFormat},
        {125, &MoxClipTextMethods::SetTextFormat},
        {117, &MoxClipEditMethods::GetBounds},        {118, &MoxClipEditMethods::HitTest},
        {127, &MoxClipEditMethods::LocalToGlobal},     {105, &MoxClipEditMethods::LoadMovie},
        {121, &MoxClipEditMethods::UnloadMovie},
    };
    // Index 102 has no default, so its slot stays empty and a lookup gives null until a callback
    // is set.
    for (const auto& d : defaults)
        if (!saMethods[d.index - kMoxClipMethodFirst].callback)
            saMethods[d.index - kMoxClipMethodFirst].callback = d.callback;
}

MoxCIH* Handle(MoxValue* self)
{
    return self && self->isCIH(false) ? static_cast<MoxCIH*>(self) : nullptr;
}

MoxSpriteInstBase* SpriteOf(MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst) : nullptr;
}

// The playing bit, through the handle so a clip set playing is marked (with its parents) as
// having per-frame work again.
void SetPlaying(MoxCIH* h, bool on)
{
    if (SpriteOf(h))
        h->SetPlaying(on);
}

// Scripts count frames from 1 and MoxGotoFrame from 0, so an argument of 5 goes to frame 4. A
// result below 1 changes neither the frame nor the play state. Level instances are left alone.
MoxValue* GotoAndPlayOrStop(MoxValue* self, int32_t argc, bool play)
{
    MoxCIH* h = Handle(self);
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    if (argc <= 0 || !inst || inst->IsLevelInst())
        return MoxValue::GetUndefined();
    MoxValue* arg = gMoxActionInterpreter.Arg(0, argc);
    int32_t frame = 0;
    if (arg && arg->isString()) {
        // A label names its frame; one the movie does not have gives 0, which goes nowhere.
        QvString label;
        MoxValue::ToString(arg, label);
        MoxMovie* movie = MoxGetTimeline(h);
        frame = (movie ? movie->labelToFrame(label.CStr()) : -1) + 1;
    } else {
        frame = MoxValue::ToInteger(arg);
    }
    if (frame >= 1) {
        MoxGotoFrame(h, frame - 1);
        SetPlaying(h, play);
    }
    return MoxValue::GetUndefined();
}

// Moves relative to the current frame and leaves the clip stopped: with mnFrame at 4, a delta of 1
// asks for frame 5 and -1 for frame 3.
MoxValue* StepFrame(MoxValue* self, int32_t delta)
{
    MoxCIH* h = Handle(self);
    MoxSpriteInstBase* sprite = SpriteOf(h);
    MOX_ASSERT(!h || sprite != nullptr, "IsSpriteInstBase()");
    if (sprite) {
        MoxGotoFrame(h, sprite->mnFrame + delta);
        SetPlaying(h, false);
    }
    return MoxValue::GetUndefined();
}

} // namespace

MoxValue* MoxGetClipMethod(int32_t index)
{
    if (index < kMoxClipMethodFirst || index > kMoxClipMethodLast)
        return nullptr;
    InstallDefaults();
    Method& m = saMethods[index - kMoxClipMethodFirst];
    if (!m.callback)
        return nullptr;
    return MoxCachedMethod(m.value, m.callback);
}

void MoxSetClipMethodCallback(int32_t index, Callback callback)
{
    if (index < kMoxClipMethodFirst || index > kMoxClipMethodLast)
        return;
    // Defaults go in first so that a null callback given here sticks; a later default pass would
    // otherwise refill the empty slot.
    InstallDefaults();
    saMethods[index - kMoxClipMethodFirst].callback = callback;
}

void MoxReleaseClipMethods()
{
    for (Method& m : saMethods)
        MoxReleaseCachedMethod(m.value);
}

namespace MoxClipMethods {

MoxValue* GotoAndPlay(MoxValue* self, int32_t argc) { return GotoAndPlayOrStop(self, argc, true); }

MoxValue* GotoAndStop(MoxValue* self, int32_t argc) { return GotoAndPlayOrStop(self, argc, false); }

MoxValue* Play(MoxValue* self, int32_t)
{
    SetPlaying(Handle(self), true);
    return MoxValue::GetUndefined();
}

MoxValue* Stop(MoxValue* self, int32_t)
{
    SetPlaying(Handle(self), false);
    return MoxValue::GetUndefined();
}

MoxValue* NextFrame(MoxValue* self, int32_t) { return StepFrame(self, 1); }

MoxValue* PrevFrame(MoxValue* self, int32_t) { return StepFrame(self, -1); }

MoxValue* GetDepth(MoxValue* self, int32_t)
{
    MoxCIH* h = Handle(self);
    if (!h || !h->GetCharacterInst())
        return MoxValue::GetUndefined();
    // The cast comes before the subtraction so that low depths turn negative: 16385 gives 1, 16384
    // gives 0 and 16383 gives -1.
    return MoxInteger::Create(int32_t(h->GetDepth()) - kScriptDepthBase);
}

} // namespace MoxClipMethods
