#pragma once
// Directional navigation between buttons laid out as a grid by their member names: a name that
// ends in "<x>_<y>" (both decimal, y growing downwards) places the button at (x, y). The arrow
// keys move the focus to the nearest grid member on that side, searching the focus button's
// clip first and then its ancestors, and entering a sprite that is found.
#include <cstdint>

class MoxValue;

// Navigation codes.
constexpr uint32_t kMoxNavLeft = 1;
constexpr uint32_t kMoxNavRight = 2;
constexpr uint32_t kMoxNavUp = 14;
constexpr uint32_t kMoxNavDown = 15;

// The grid position of a member name ("btn12_3" is (12, 3); "btn_3" and "btn3" are not grid
// names). False for any other name.
bool MoxParseGridName(const char* name, int32_t* x, int32_t* y);

// How far a candidate lies from the origin in the direction of `code`: along the direction plus
// ten times across it; -1 for a candidate on the wrong side (never chosen).
int32_t MoxNavigationDistance(uint32_t code, int32_t ox, int32_t oy, int32_t x, int32_t y);

// The nearest grid member of `clip` (a sprite or loaded movie) from `origin` in the direction of
// `code`, searching upwards through the parents when the clip has none; with no origin, the
// clip's first grid member. `insideMask` (null: everything) tells whether a candidate may take
// the focus under the current input mask.
MoxValue* MoxFindNearestButton(uint32_t code, MoxValue* clip, MoxValue* origin, bool (*insideMask)(MoxValue* candidate));
