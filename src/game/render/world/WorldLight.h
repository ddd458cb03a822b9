#pragma once
// The world light record and the small services of the world renderer that sit beside it.
//
// SunInfo is the one record the world's materials read the sun and lighting values from; the
// lighting code writes its vectors and floats, the cinematic lens-flare channel sets its light
// override and the race start its event value. Beside it: the sway clock of swaying scenery, the
// view focus point the per-view pass builder reads, and the decoder of packed triangle points
// (nine signed 16-bit values: three x, three y, three z; x and y in quarter metres, z in
// sixteenths of a metre).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class SunInfo {
public:
    // The lighting code's values, in the record's order.
    bVector4 V1{}, V2{}, V3{};
    float F = 0.0f, G = 0.0f;
    float H = 0.001f; // below 0.00001 the ocean and world materials treat it as none
    // Cinematic light override.
    bool overrideOn = false;
    float overrideAngle1 = 0.0f, overrideValue = 0.0f, overrideAngle2 = 0.0f;
    // Race event value.
    bool eventValueOn = false;
    int32_t eventValue = 0;
    int32_t I = 0;
    float J = 0.0f, K = 0.0f, L = 0.0f;
    bVector4 V4{}, V5{};
    int32_t lightSetup = 16; // compared by the renderer to notice a change of the light set-up
    float M = 0.0f, N = 0.0f;
    float lightBlendRate = 0.5f; // how fast the frame moves the world light value to its target

    void SetOverride(float angle1Degrees, float value, float angle2Degrees);
    // Clears the flag; the stored values stay until the next SetOverride.
    void ClearOverride() { overrideOn = false; }
    void SetEventValue(int32_t value);
    void ClearEventValue() { eventValueOn = false; }

    // Back to the start values.
    void Reset() { *this = SunInfo(); }
};

// The world's one SunInfo (the renderer's own sun state stand-in is eSunInfo, GetSunInfo).
SunInfo& GetWorldSunInfo();

// A 16-bit angle of the lens-flare channel (relative to the scene heading) in degrees 0..360.
float AngleToDegrees(uint16_t angle);

// ---- ocean reflection ----
struct TextureInfo;
// The reflection texture the world render holds (null: none), and the one the ocean draws with:
// the held one, else the texture system's default ("DEFAULTALPHA").
void SetOceanReflectionTexture(TextureInfo* texture);
TextureInfo* GetOceanReflectionTexture();

// ---- scenery sway ----
// The sway clock in degrees: + 10 x frame time per frame (a frame time of 0 counts as 0.001);
// above 360 it restarts at 0.
float ScenerySwayClock();
void SetScenerySwayClock(float degrees);
void AdvanceScenerySwayClock(float frameSeconds);
// The sway amplitude in degrees of an object at `phaseDegrees` (int(x * 60) mod 360 for scenery):
// size * 0.25 * sin(phase + speed * clock), a size of 0 meaning 3 and a speed of 0 meaning 5.
float ScenerySwayAmplitude(float phaseDegrees, float size, float speed);
// The phase the scenery renderer passes for an object at world x.
float ScenerySwayPhase(float objectX);
// The sway matrix (row vectors): the rotation about `axis` by the amplitude, then about Z by it.
// `axis` is the wind direction in object space; a zero axis means (1, 0, 0).
void ComputeScenerySway(bMatrix4* out, float phaseDegrees, const bVector3& axis, float size, float speed);

// ---- view focus point ----
void SetViewFocusPoint(float x, float y, float z);
const bVector4& ViewFocusPoint();

// ---- screen projection ----
// Two points 0.2 m off `point` along the view's right and up axes (the view matrix's first two
// columns), p1 = point - 0.2 right + 0.2 up and p2 = point + 0.2 right - 0.2 up, through the
// view-projection matrix: (x, y) = p1 after the divide, (width, height) = p2 - p1. False (outputs
// untouched) when a point projects with w = 0.
bool ProjectOffsetPoints(const bMatrix4& view, const bMatrix4& viewProjection, const bVector3& point, float* x,
                         float* y, float* width, float* height);

// ---- packed points ----
// Point i (0..2) of nine packed values: (x[i] / 4, y[i] / 4, z[i] / 16). An i outside 0..2
// leaves the point untouched.
void DecodePackedPoint(const int16_t packed[9], bVector3* out, int i);
// Points 0, 1 and 2 into rows 0, 1 and 2 of a 3 x 4 block (the fourth column untouched).
void DecodePackedPoints(const int16_t packed[9], float out[3][4]);
