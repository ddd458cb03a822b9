/*
 * Turns elapsed time into whole movie frames for the current animation target. MoxPlayFrames adds
 * the time to what level 0's movie still holds, plays a frame for each full duration and stores
 * the remainder back in that movie. Level 0 is looked up again after each frame, since the work of
 * a frame can remove or change it.
 */
#include "packages/mox/player/MoxFrameLoop.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxInputDispatch.h"
#include "packages/mox/player/MoxInputSets.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxSavedInput.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/player/MoxTreeVisitor.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxGlobalFunctions.h"

namespace {

// Null without a target, without level state, with an empty or undefined level 0, or when the
// instance there is not a loaded movie.
MoxAnimationInst* LevelZeroMovie()
{
    MoxAnimationTarget* at = MoxGetCurrentAnimationTarget();
    if (!at || !at->levels.GetState())
        return nullptr;
    MoxCIH* level0 = at->levels.GetState()->GetItemAtDepth(0, nullptr);
    MoxCharacterInst* inst = level0 && !level0->isUndefined() ? level0->GetCharacterInst() : nullptr;
    return inst && inst->IsAnimationInst() ? static_cast<MoxAnimationInst*>(inst) : nullptr;
}

// Zero stands for "no duration known"; the caller must not loop on it.
uint32_t FrameDuration(MoxAnimationInst* movie)
{
    MoxCharacter* c = movie->GetMovieCharacter();
    return c && c->pImage ? c->pImage->nMsPerFrame : 0;
}

} // namespace

bool MoxLevelZeroHoldsSprite() { return LevelZeroMovie() != nullptr; }

bool MoxPlayFrames(uint32_t elapsedMs, uint32_t levelMask)
{
    MoxAnimationTarget* at = MoxGetCurrentAnimationTarget();
    MoxAnimationInst* root = LevelZeroMovie();
    if (!at || !root)
        return false;
    const uint32_t d = FrameDuration(root);
    if (d == 0)
        return false; // the fix-up refuses such movies; nothing would ever end the loop
    MoxSetCurrentIntervalTimers(&at->timers);
    // With a duration of 40, 100 ms elapsed and 10 left over, this is 110: two frames play and 30
    // is kept for the next call.
    uint32_t a = elapsedMs + root->mnTimeAccumulator;
    MOX_ASSERT(a < 0x10000, "nTotalTime < 0x10000");
    bool played = false;
    while (a >= d) {
        MoxActionInterpreter& in = gMoxActionInterpreter;
        MOX_ASSERT(in.stack.GetSize() == 0, "gMoxActionInterpreter.stack.GetSize() == 0");
        at->timers.Tick(float(d));
        MoxAdvanceChildren(&at->levels, levelMask, true);
        at->actionPool.RunQueuedActions();
        MoxProcessQueuedInputs(*at);
        MoxUpdateLoader();
        MOX_ASSERT(in.stack.GetSize() == 0, "gMoxActionInterpreter.stack.GetSize() == 0");
        a -= d;
        MoxSetFrameClock(MoxGetFrameClock() + d);
        played = true;
        // The old pointer may be stale after scripts and the loader have run. The duration d stays
        // that of the movie the call began with.
        root = LevelZeroMovie();
        if (!root)
            return true; // level 0 went: its accumulator goes with it
        // Leaving early keeps the unplayed time: in the 110 example one frame plays and 70 goes
        // back to the accumulator, to be played by later calls.
        if (MoxIsSavedInputRecording())
            break;
    }
    root->mnTimeAccumulator = a;
    // Done even when no frame was due, so the list is emptied on each call that gets this far.
    if (MoxButtonInstanceList* buttons = MoxGetButtonInstanceList())
        buttons->Clear();
    // Masks and button matrices follow the frames just played.
    MoxVisitAfterUpdate(&at->levels, levelMask);
    return played;
}
