#pragma once
// Numeric property access for clip handles over copies of their instance's state. Width and
// height use the instance's bounds in its parent's space, asked through `localBounds`.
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
    // Writes the instance's local bounds as x min, y min, x max, y max; null reads 0, 0, 0, 0.
    void (*localBounds)(const void* instance, float out[4]) = nullptr;
    const void* instance = nullptr;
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
