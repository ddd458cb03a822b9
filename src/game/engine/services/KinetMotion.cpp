/*
 * Keeps a seat's paused flag and its output in step, calling StartOutput or StopOutput only when
 * the running state has to change.
 */
#include "game/engine/services/KinetMotion.h"

namespace KinetMotion {

void ResetOutput(Seat* seat)
{
    if (seat == nullptr)
        return;
    seat->mPaused = false;
    if (seat->IsOutputRunning())
        seat->StopOutput();
}

void SetPaused(Seat* seat, bool paused)
{
    if (seat == nullptr)
        return;
    seat->mPaused = paused;
    if (paused && seat->IsOutputRunning())
        seat->StopOutput();
    else if (!paused && !seat->IsOutputRunning())
        seat->StartOutput();
}

} // namespace KinetMotion
