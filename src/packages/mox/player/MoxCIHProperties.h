#pragma once
// Numeric property access for clip handles over copies of their instance's state. The
// instance's bounds are not collected here yet: width and height see an empty box.
#include "packages/mox/script/MoxMath.h"

#include <cstdint>

struct MoxHandlePropertyState {
    MoxMatrix2x3* matrix;
    MoxColourTransform* colour;
    bool* visible;
    float* z;
    float* yRotation;
    float* xRotation;
    bool* hasRotation;
    float* rotation;
    bool* scriptControlled;
};

// Property codes, as the property rules number them.
enum : int32_t {
    kMoxHandlePropX = 0,
    kMoxHandlePropY = 1,
    kMoxHandlePropXScale = 2,
    kMoxHandlePropYScale = 3,
    kMoxHandlePropWidth = 4,
    kMoxHandlePropHeight = 5,
    kMoxHandlePropRotation = 6,
    kMoxHandlePropAlpha = 7,
    kMoxHandlePropRedAdd = 8,
    kMoxHandlePropGreenAdd = 9,
    kMoxHandlePropBlueAdd = 10,
    kMoxHandlePropVisible = 11,
    kMoxHandlePropZ = 12,
    kMoxHandlePropYRotation = 13,
    kMoxHandlePropXRotation = 14,
};

float MoxHandleGetProperty(MoxHandlePropertyState& state, int32_t code);
void MoxHandleSetProperty(MoxHandlePropertyState& state, int32_t code, float value, bool scriptControl);
