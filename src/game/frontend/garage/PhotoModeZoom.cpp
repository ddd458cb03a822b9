/*
 * Signals a stop only on the step from inside to outside the limits; coming back inside re-arms
 * it.
 */
#include "game/frontend/garage/PhotoModeZoom.h"

namespace PhotoModeZoom {

Limits LimitsOf(int kind) { return kind == 1 ? Limits{5.0f, 10.0f} : Limits{2.0f, 20.0f}; }

bool Zoom::Upkeep(float distance)
{
    const bool outside = distance < mLimits.minimum || distance > mLimits.maximum;
    const bool stop = outside && !mOutside;
    mOutside = outside;
    return stop;
}

} // namespace PhotoModeZoom
