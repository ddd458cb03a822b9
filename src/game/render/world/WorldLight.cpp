/*
 * Holds the world's sun record, the sway clock, the view focus point and the ocean reflection
 * texture, and does the arithmetic for scenery sway, screen projection and packed points. For
 * sway, AdvanceScenerySwayClock moves the shared clock, ScenerySwayAmplitude turns clock and phase
 * into an angle, and ComputeScenerySway turns that angle into a matrix. The projection and
 * decoding functions work from their arguments alone.
 */
#include "game/render/world/WorldLight.h"

#include "game/render/device/assets/eTexturePack.h"

#include <cmath>

namespace {

SunInfo gWorldSun;
float gSwayClock = 0.0f;
bVector4 gViewFocusPoint{0.0f, 0.0f, 0.0f, 1.0f};
TextureInfo* gOceanReflection = nullptr;

constexpr float kSwayClockRate = 10.0f;  // degrees per second
constexpr float kSwayDefaultSpeed = 5.0f;
constexpr float kSwayDefaultSize = 3.0f;
// About 65536 / 360: 16-bit angle steps per degree.
constexpr float kDegreesToAngle = 182.044f;
constexpr float kAngleToRadians = 6.28318530717958647692f / 65536.0f;

float SwayAngleRadians(float degrees)
{
    // The rotation goes through a 16-bit angle, as every angle of the world renderer does.
    const int angle = int(degrees * kDegreesToAngle);
    // The cast wraps to -32768..32767, so 270 degrees becomes 49151, then -16385, about -1.571
    // radians. Fractions of a step are dropped.
    return float(int16_t(uint16_t(angle))) * kAngleToRadians;
}

// Rotation about a unit axis by `radians`, in the row-vector convention (v' = v * R).
void SwayAxisRotation(bMatrix4* out, const bVector3& a, float radians)
{
    // `a` must have length 1, or the matrix also scales. A positive angle about Z turns +x toward
    // +y.
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    bIdentityMatrix(out);
    out->At(0, 0) = t * a.x * a.x + c;
    out->At(0, 1) = t * a.x * a.y + s * a.z;
    out->At(0, 2) = t * a.x * a.z - s * a.y;
    out->At(1, 0) = t * a.x * a.y - s * a.z;
    out->At(1, 1) = t * a.y * a.y + c;
    out->At(1, 2) = t * a.y * a.z + s * a.x;
    out->At(2, 0) = t * a.x * a.z + s * a.y;
    out->At(2, 1) = t * a.y * a.z - s * a.x;
    out->At(2, 2) = t * a.z * a.z + c;
}

} // namespace

void SunInfo::SetOverride(float angle1Degrees, float value, float angle2Degrees)
{
    overrideAngle1 = angle1Degrees;
    overrideValue = value;
    overrideAngle2 = angle2Degrees;
    overrideOn = true;
}

void SunInfo::SetEventValue(int32_t value)
{
    eventValue = value;
    eventValueOn = true;
}

SunInfo& GetWorldSunInfo() { return gWorldSun; }

// Stays below 360: 16384 gives 90 and 65535 about 359.995.
float AngleToDegrees(uint16_t angle) { return float(angle) * 360.0f / 65536.0f; }

void SetOceanReflectionTexture(TextureInfo* texture) { gOceanReflection = texture; }
// The default is looked up on each call and not stored, so setting null later brings it back.
TextureInfo* GetOceanReflectionTexture() { return gOceanReflection != nullptr ? gOceanReflection : eGetDefaultTexture(); }

float ScenerySwayClock() { return gSwayClock; }
void SetScenerySwayClock(float degrees) { gSwayClock = degrees; }

void AdvanceScenerySwayClock(float frameSeconds)
{
    const float dt = frameSeconds == 0.0f ? 0.001f : frameSeconds;
    // Ten degrees a second make a cycle of about 36 seconds. The excess over 360 is dropped, not
    // carried over; with a whole-number speed, speed * 360 is a whole number of turns, so the sway
    // hardly jumps.
    gSwayClock += kSwayClockRate * dt;
    if (gSwayClock > 360.0f)
        gSwayClock = 0.0f;
}

float ScenerySwayAmplitude(float phaseDegrees, float size, float speed)
{
    if (speed == 0.0f)
        speed = kSwayDefaultSpeed;
    if (size == 0.0f)
        size = kSwayDefaultSize;
    // With phase 0, the default speed 5 and the clock at 18, this is 90 degrees, the peak: size 3
    // then gives 0.75 degrees.
    const float degrees = phaseDegrees + speed * gSwayClock;
    return size * 0.5f * 0.5f * std::sin(degrees * 3.14159265358979323846f / 180.0f);
}

float ScenerySwayPhase(float objectX)
{
    // x = 10 gives 600 % 360 = 240, and objects 6 units apart share a phase. A negative x gives a
    // negative phase, which the sine accepts.
    return float(int(objectX * 60.0f) % 360);
}

void ComputeScenerySway(bMatrix4* out, float phaseDegrees, const bVector3& axis, float size, float speed)
{
    if (out == nullptr)
        return;
    const float amplitude = ScenerySwayAmplitude(phaseDegrees, size, speed);
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // Normalised here because SwayAxisRotation needs a unit axis; the test also avoids dividing by
    // zero.
    const bVector3 unit = length > 0.0f ? axis * (1.0f / length) : bVector3{1.0f, 0.0f, 0.0f};
    const float radians = SwayAngleRadians(amplitude);
    bMatrix4 aboutAxis, aboutZ;
    SwayAxisRotation(&aboutAxis, unit, radians);
    SwayAxisRotation(&aboutZ, bVector3{0.0f, 0.0f, 1.0f}, radians);
    bMulMatrix4(&aboutAxis, &aboutZ, out);
}

void SetViewFocusPoint(float x, float y, float z) { gViewFocusPoint = bVector4{x, y, z, 1.0f}; }
const bVector4& ViewFocusPoint() { return gViewFocusPoint; }

bool ProjectOffsetPoints(const bMatrix4& view, const bMatrix4& viewProjection, const bVector3& point, float* x,
                         float* y, float* width, float* height)
{
    const bVector3 right{view.At(0, 0), view.At(1, 0), view.At(2, 0)};
    const bVector3 up{view.At(0, 1), view.At(1, 1), view.At(2, 1)};
    // Opposite corners of a small square facing the view, so the differences below measure its
    // projected size.
    const bVector3 p[2] = {point - right * 0.2f + up * 0.2f, point + right * 0.2f - up * 0.2f};
    float sx[2], sy[2];
    for (int i = 0; i < 2; ++i) {
        const bMatrix4& m = viewProjection;
        const float cx = p[i].x * m.At(0, 0) + p[i].y * m.At(1, 0) + p[i].z * m.At(2, 0) + m.At(3, 0);
        const float cy = p[i].x * m.At(0, 1) + p[i].y * m.At(1, 1) + p[i].z * m.At(2, 1) + m.At(3, 1);
        const float cw = p[i].x * m.At(0, 3) + p[i].y * m.At(1, 3) + p[i].z * m.At(2, 3) + m.At(3, 3);
        // Checked for both points before an output is written, so a failure leaves the caller's
        // values as they were.
        if (cw == 0.0f)
            return false;
        sx[i] = cx / cw;
        sy[i] = cy / cw;
    }
    // Each output may be null when the caller does not need it.
    if (x)
        *x = sx[0];
    if (y)
        *y = sy[0];
    if (width)
        *width = sx[1] - sx[0];
    if (height)
        *height = sy[1] - sy[0];
    return true;
}

void DecodePackedPoint(const int16_t packed[9], bVector3* out, int i)
{
    // Values are grouped by component, so point i sits at i, 3 + i and 6 + i. For i = 1, the
    // values 10, -6 and 24 at 1, 4 and 7 decode to (2.5, -1.5, 1.5).
    if (packed == nullptr || out == nullptr || i < 0 || i > 2)
        return;
    *out = bVector3{float(packed[i]) / 4.0f, float(packed[3 + i]) / 4.0f, float(packed[6 + i]) / 16.0f};
}

void DecodePackedPoints(const int16_t packed[9], float out[3][4])
{
    for (int i = 0; i < 3; ++i) {
        // Starts at zero because DecodePackedPoint leaves it alone when `packed` is null; the rows
        // are then zeros.
        bVector3 p{0.0f, 0.0f, 0.0f};
        DecodePackedPoint(packed, &p, i);
        out[i][0] = p.x;
        out[i][1] = p.y;
        out[i][2] = p.z;
    }
}
