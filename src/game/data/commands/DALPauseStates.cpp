/*
 * Keeps one process-wide pause state that the photo-mode screen switches while GamePause counts a
 * pause.
 */
#include "game/data/commands/DALPauseStates.h"

#include "game/engine/services/GamePause.h"

namespace {

int32_t gPauseState = DALPauseStates::kStateNormal;

bool PauseCounted() { return GamePause::GetState().counter > 0; }

} // namespace

int32_t DALPauseStates::GetPauseState() { return gPauseState; }

void DALPauseStates::PhotoModeOpened()
{
    if (PauseCounted())
        gPauseState = kStatePhotoMode;
}

void DALPauseStates::PhotoModeClosed()
{
    // Closing must come before the pause counter drops to 0, or the state stays at photo mode.
    if (PauseCounted())
        gPauseState = kStateNormal;
}

bool DALPauseStates::ShowsPauseOverlay() { return GamePause::IsPaused() && gPauseState != kStatePhotoMode; }

void DALPauseStates::ResetPauseState() { gPauseState = kStateNormal; }
