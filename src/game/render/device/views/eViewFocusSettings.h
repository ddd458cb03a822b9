#pragma once
// The render views' focus settings: per view the four consecutive focus values of the depth
// effect (focus distance, focus range, blur floor, blur scale) that the front end's showroom and
// photo mode write, and a process-wide lock that forbids changing them (a capture or a cinematic
// that owns the look sets it). Game thread.
#include "game/render/device/effects/eRenderServices.h"

#include <cstdint>

constexpr int32_t kViewFocusViewCount = 47; // the render views' ids 0..46

// The focus settings of a view, null outside 0..46.
eViewFocus* eGetViewFocusSettings(int32_t view);
// Writes the four values of a view in order (distance, range, blur floor, blur scale); false, with
// nothing written, while the settings are locked or for a view that does not exist.
bool eSetViewFocusValues(int32_t view, const float values[4]);
void eSetViewFocusLocked(bool locked);
bool eIsViewFocusLocked();
// Every view back to its start values and the lock off (tests, shutdown).
void eResetViewFocusSettings();
