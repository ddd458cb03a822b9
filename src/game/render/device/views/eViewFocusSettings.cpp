/*
 * Keeps one focus record per view in a static array that the setter and the reset change in place,
 * so a pointer from the getter stays valid and sees later writes.
 */
#include "game/render/device/views/eViewFocusSettings.h"

namespace {

eViewFocus gFocus[kViewFocusViewCount];
bool gLocked = false;

} // namespace

eViewFocus* eGetViewFocusSettings(int32_t view)
{
    return view >= 0 && view < kViewFocusViewCount ? &gFocus[view] : nullptr;
}

bool eSetViewFocusValues(int32_t view, const float values[4])
{
    eViewFocus* focus = eGetViewFocusSettings(view);
    // Null `values` are refused too; every test comes before the first write.
    if (focus == nullptr || values == nullptr || gLocked)
        return false;
    focus->focusDistance = values[0];
    focus->focusRange = values[1];
    focus->blurFloor = values[2];
    focus->blurScale = values[3];
    return true;
}

void eSetViewFocusLocked(bool locked)
{
    gLocked = locked;
}

bool eIsViewFocusLocked()
{
    return gLocked;
}

void eResetViewFocusSettings()
{
    // Writes the entries directly, so the reset also works while the lock is on.
    for (eViewFocus& focus : gFocus)
        focus = eViewFocus{};
    gLocked = false;
}
