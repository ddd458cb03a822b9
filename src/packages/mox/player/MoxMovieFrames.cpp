/*
 * Carries out the controls stored in a movie's frames. MoxDoFrameControls runs a frame's init
 * actions and then applies its display list, background colour and sound controls. Ordinary frame
 * actions are left out there: MoxQueueFrameActions appends them to the current target's action
 * pool for later, while MoxRunFrameActions executes them on the spot. Every function that takes a
 * frame number checks it first and does nothing when it is out of range.
 */
#include "packages/mox/player/MoxMovieFrames.h"

#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxDisplayListState.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

namespace {

// Script runs of frame actions carry this kind in their debug record.
constexpr uint32_t kFrameActionsRun = 0x200000;
// Script runs of init actions.
constexpr uint32_t kInitActionsRun = 0x100000;

// One flag serves all movies: after the first background colour was handled, later ones are
// ignored until MoxLoadMovie clears it.
bool sbBackgroundColourSent = false;

// With 10 frames, 0 to 9 pass while -1 and 10 fail. A movie without a frame table fails too.
// Callers must return on false, as they index the table next.
bool InRange(const MoxMovie& movie, int32_t frame)
{
    const bool inRange = frame >= 0 && uint32_t(frame) < movie.nFrames && movie.pFrames;
    MOX_ASSERT(inRange, "nFrame >= 0 && nFrame < (int)nFrames");
    return inRange;
}

// Null stands for a control without a stream as well as for a stream that has no prepared form;
// callers skip both.
const MoxPreparedStream* Prepared(const MoxActionStream* s)
{
    return s ? static_cast<const MoxPreparedStream*>(s->pPrepared) : nullptr;
}

} // namespace

// Returns -1 when the label table does not exist yet, the label is null or the label is unknown,
// so callers must test for it before using the result as a frame.
int32_t MoxMovie::labelToFrame(const char* label) const
{
    if (!phLabels) {
        MoxDebugPrintf(0, "WARNING: MoxMovie::labelToFrame: movie not yet loaded\n");
        return -1;
    }
    if (!label)
        return -1;
    MoxValue* frame = phLabels->Get(QvString(label));
    return frame ? MoxValue::ToInteger(frame) : -1;
}

// Runs the scripts in control order before returning. A valid frame of a movie without a frame
// table returns quietly, where InRange would assert.
void MoxRunFrameActions(const MoxMovie& movie, MoxValue* target, int32_t frame, MoxValue* owner)
{
    const bool inRange = frame >= 0 && uint32_t(frame) < movie.nFrames;
    MOX_ASSERT(inRange, "nFrame >= 0 && nFrame < (int)nFrames");
    if (!inRange || !movie.pFrames)
        return;
    const MoxFrame& f = movie.pFrames[frame];
    for (uint32_t i = 0; i < f.nControls; ++i) {
        const MoxControl& c = f.pControls[i];
        if (c.eType != MoxControlType_DoAction || !c.pStream || !c.pStream->pPrepared)
            continue;
        // The same record and the token from BeginScriptRun must reach EndScriptRun, so nothing
        // may leave the loop between the two.
        const MoxDebugCallRecord record{"MoxFrameActions", target, kFrameActionsRun};
        const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
        gMoxActionInterpreter.Execute(static_cast<const MoxPreparedStream*>(c.pStream->pPrepared), 0, target, -1,
                                      owner);
        gMoxActionInterpreter.EndScriptRun(token, record);
    }
}

void MoxClearBackgroundColourSent() { sbBackgroundColourSent = false; }

// The search begins at the clip itself and stops at the nearest animation or level instance, so a
// clip in a nested movie gets that movie and not the outermost one. If none is found the clip
// itself comes back, which is null for null.
MoxCIH* MoxGetRootMovieOf(MoxCIH* clip)
{
    for (MoxCIH* c = clip; c; c = c->GetDisplayListParent()) {
        MoxCharacterInst* inst = c->GetCharacterInst();
        if (inst && (inst->IsAnimationInst() || inst->IsLevelInst()))
            return c;
    }
    return clip;
}

void MoxDoFrameControls(MoxMovie& movie, MoxDisplayList& list, MoxCIH* target, int32_t frame)
{
    if (!InRange(movie, frame))
        return;
    const MoxFrame& f = movie.pFrames[frame];
    MoxCIH* owner = MoxGetRootMovieOf(target);
    // Init actions first, each once until the movie is placed again.
    for (uint32_t i = 0; i < f.nControls; ++i) {
        MoxControl& c = f.pControls[i];
        if (c.eType != MoxControlType_DoInitAction || c.nSpriteID < 0)
            continue;
        const MoxPreparedStream* stream = Prepared(c.pStream);
        // The sign is the "already ran" mark: 7 becomes -7 and the test above skips it from then
        // on. It is set before the script runs, so a script that leads back to this frame does not
        // start it again.
        c.nSpriteID = -c.nSpriteID;
        if (!stream)
            continue;
        const MoxDebugCallRecord record{"MoxDoFrameControls", target, kInitActionsRun};
        const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
        // An init script must leave the interpreter's stack at the height it found.
        const int32_t before = gMoxActionInterpreter.stack.GetSize();
        gMoxActionInterpreter.Execute(stream, 0, target, -1, owner);
        MOX_ASSERT(before == gMoxActionInterpreter.stack.GetSize(), "nStackSizePre == nStackSizePost");
        gMoxActionInterpreter.EndScriptRun(token, record);
    }
    // The image is looked up after the init scripts ran, so it belongs to the instance the target
    // has by then. It stays null if any link is missing, and character lookups are then skipped.
    MoxCharacterInst* targetInst = target ? target->GetCharacterInst() : nullptr;
    MoxCharacter* own = targetInst ? targetInst->GetCharacter() : nullptr;
    MoxAnimation* image = own ? own->pImage : nullptr;
    for (uint32_t i = 0; i < f.nControls; ++i) {
        const MoxControl& c = f.pControls[i];
        switch (c.eType) {
        case MoxControlType_DoAction:
        case MoxControlType_FrameLabel:
        case MoxControlType_DoInitAction: break;
        case MoxControlType_PlaceObject2:
            if (!c.pPlace)
                break;
            // An ID of -1 names no character, so there is nothing to look up. The placement itself
            // goes ahead either way.
            if (c.pPlace->nCharacterID != -1 && image)
                if (MoxCharacter* placed = image->GetCharacter(c.pPlace->nCharacterID))
                    MoxFillCharacterFile(target, placed, c.pPlace->nCharacterID);
            list.PlaceObject2(*c.pPlace, target);
            break;
        // The meaning of nWord depends on the control type: a depth here, a colour for the
        // background, a character ID for a sound.
        case MoxControlType_RemoveObject2: list.RemoveObjectAtDepth(int32_t(c.nWord)); break;
        case MoxControlType_BackgroundColour:
            if (!sbBackgroundColourSent) {
                // The flag is set even when the host gave no callback.
                sbBackgroundColourSent = true;
                if (gMoxFuncs.pfnSetBackgroundColour)
                    gMoxFuncs.pfnSetBackgroundColour(c.nWord);
            }
            break;
        case MoxControlType_StartSound: {
            MoxCharacter* sound = image ? image->GetCharacter(int32_t(c.nWord)) : nullptr;
            // The type is tested before the sound member is read, as the ID may name another kind
            // of character.
            if (sound && sound->eType == MoxCharacterType_Sound && gMoxFuncs.pfnStartSound)
                gMoxFuncs.pfnStartSound(sound->sound.zID, nullptr);
            break;
        }
        case MoxControlType_StartSoundStream: MoxDebugPrintf(0, "warning: soundstream level is always 0\n"); break;
        default: MoxReportAssert("NOT_REACHED", __FILE__, __LINE__); break;
        }
    }
}

// Nothing executes here; the scripts wait in the pool, in control order, until its queued actions
// are run. Without a current animation target or a clip they are not queued at all.
void MoxQueueFrameActions(const MoxMovie& movie, MoxCIH* target, int32_t frame)
{
    if (!InRange(movie, frame))
        return;
    MoxAnimationTarget* at = MoxGetCurrentAnimationTarget();
    if (!at || !target)
        return;
    MoxCharacterInst* inst = target->GetCharacterInst();
    // The cast is valid only for sprite instances; other clips queue their actions with tag 0.
    const int32_t tag = inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst)->mnActionFrame : 0;
    const MoxFrame& f = movie.pFrames[frame];
    for (uint32_t i = 0; i < f.nControls; ++i) {
        const MoxControl& c = f.pControls[i];
        if (c.eType != MoxControlType_DoAction)
            continue;
        if (const MoxPreparedStream* stream = Prepared(c.pStream))
            at->actionPool.AppendAction(target, stream, kFrameActionsRun, 0, tag);
    }
}
