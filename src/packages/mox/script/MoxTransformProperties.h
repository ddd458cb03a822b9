#pragma once
// The numeric properties of a placed instance: position, scale, size, rotation, alpha, colour
// add terms, visibility, z and the two 3D rotations, read from and written into the instance's
// matrix and colour transform in single precision; and the rectangle tests of the geometry
// methods. The movie-clip handle hands its instance's state over as a MoxInstanceState.
#include "packages/mox/script/MoxMath.h"

#include <cstdint>

// Property codes of the instance interface.
enum MoxPropertyCode : int32_t {
    kMoxPropX = 0, kMoxPropY, kMoxPropXScale, kMoxPropYScale, kMoxPropWidth, kMoxPropHeight, kMoxPropRotation,
    kMoxPropAlpha, kMoxPropRedAdd, kMoxPropGreenAdd, kMoxPropBlueAdd, kMoxPropVisible, kMoxPropZ,
    kMoxPropYRotation, kMoxPropXRotation,
};

// What the properties read and write: views of one instance's state.
struct MoxInstanceState {
    MoxMatrix2x3* matrix;
    MoxColourTransform* colour;
    bool* visible;
    float* z;
    float* yRotation;
    float* xRotation;
    // The handle's rotation cell: the last written rotation, read back as written.
    bool* hasRotation;
    float* rotation;
    bool* scriptControlled;
    // The instance's bounds in its parent's space (0, 0, 0, 0 for an instance that draws nothing).
    MoxRect (*localBounds)(void* instance);
    void* instance;
};

// The value of property `code`, -1 for a code out of range.
float MoxGetInstanceProperty(const MoxInstanceState& s, int32_t code);
// Writes property `code`. Every code but visibility writes the script-controlled flag with
// `scriptControl` (set or cleared). Codes out of range do nothing.
void MoxSetInstanceProperty(MoxInstanceState& s, int32_t code, float value, bool scriptControl);

// A rotation written to `_rotation` as it is stored: values beyond +-180 are reduced by the
// remainder of 360 (keeping their sign), then a value above 180 loses 360.
float MoxNormaliseRotation(float degrees);

// hitTest's rectangle rules: two rectangles overlap edges included; a point on an edge is inside.
bool MoxRectsOverlap(const MoxRect& a, const MoxRect& b);
bool MoxRectContains(const MoxRect& r, float x, float y);
