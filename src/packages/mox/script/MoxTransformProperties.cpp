/*
 * Reads and writes an instance's numeric properties through the pointers in MoxInstanceState, so a
 * write takes effect directly in the instance's matrix, colour transform or cells. Scale and
 * rotation live in the 2x2 part of the matrix: (a, b) is the x axis and (c, d) the y axis, and
 * each scale is the length of its axis. Sizes are not stored; they come from the localBounds
 * callback, and a size write is turned into a scale change. The rectangle helpers at the end work
 * on plain bounds and touch no instance.
 */
#include "packages/mox/script/MoxTransformProperties.h"

#include "packages/mox/player/MoxFuncs.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kAxisEpsilon = 0.0001f;
constexpr float kSmallestScale = 0.0001f;
// The smallest x or y scale, in percent, that a width or height write leaves.
constexpr float kSmallestSizeScale = 1.1322573f;

// An axis-aligned matrix holds its signed scales in a and d. Other matrices are measured by axis
// length, which is never negative, so the sign is readable only in the aligned case.
bool AxisAligned(const MoxMatrix2x3& m) { return std::fabs(m.b) < kAxisEpsilon && std::fabs(m.c) < kAxisEpsilon; }
float Length(float x, float y) { return float(std::sqrt(double(x * x + y * y))); }

void CheckNaN(const MoxMatrix2x3& m)
{
    MOX_ASSERT(!std::isnan(m.a), "!_isnan((((matrix)->a))) && \"MoxCIH: NAN result\"");
    MOX_ASSERT(!std::isnan(m.b), "!_isnan((((matrix)->b))) && \"MoxCIH: NAN result\"");
    MOX_ASSERT(!std::isnan(m.c), "!_isnan((((matrix)->c))) && \"MoxCIH: NAN result\"");
    MOX_ASSERT(!std::isnan(m.d), "!_isnan((((matrix)->d))) && \"MoxCIH: NAN result\"");
}

MoxRect Bounds(const MoxInstanceState& s)
{
    return s.localBounds ? s.localBounds(s.instance) : MoxRect{0, 0, 0, 0};
}

// Truncation toward zero that saturates instead of leaving the integer range (the channels
// clamp anyway).
int32_t Truncate(float v)
{
    // Casting NaN or an out-of-range float to an integer is undefined in C++, so these cases
    // return first. 2147483520 is the largest float below 2^31.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

void SetScale(MoxMatrix2x3& m, bool xAxis, float percent)
{
    float s = percent / 100.0f;
    // An axis of length 0 has no direction left, and a later write on a rotated matrix divides by
    // that length.
    if (s == 0.0f)
        s = kSmallestScale;
    if (AxisAligned(m)) {
        (xAxis ? m.a : m.d) = s;
        return;
    }
    // On a rotated matrix the axis keeps its direction and takes the new length: (0, 2) written
    // with 50 percent has n = 2 and becomes (0, 0.5).
    if (xAxis) {
        const float n = Length(m.a, m.b);
        m.a = s * (m.a / n);
        m.b = s * (m.b / n);
    } else {
        const float n = Length(m.c, m.d);
        m.d = s * (m.d / n);
        m.c = s * (m.c / n);
    }
}

void SetSize(MoxInstanceState& s, bool width, float v)
{
    if (v < 0.0f)
        return;
    if (v == 0.0f)
        v = kSmallestScale;
    MoxMatrix2x3& m = *s.matrix;
    const MoxRect r = Bounds(s);
    const float extent = width ? r.xMax - r.xMin : r.yMax - r.yMin;
    // An instance that draws nothing has no extent to scale from, so its matrix stays as it is.
    if (extent == 0.0f)
        return;
    if (AxisAligned(m)) {
        const float ratio = std::max(v / extent, kSmallestScale);
        // The bounds already include the present scale, so the ratio multiplies it: with a = 2 and
        // an extent of 100, a width of 50 gives ratio 0.5 and 100 percent.
        float t = (width ? m.a : m.d) * ratio * 100.0f;
        // Written as a negated comparison so that a NaN also ends up at the minimum.
        if (!(t >= kSmallestSizeScale))
            t = kSmallestSizeScale;
        MoxSetInstanceProperty(s, width ? kMoxPropXScale : kMoxPropYScale, t, true);
        return;
    }
    const float current = MoxGetInstanceProperty(s, width ? kMoxPropWidth : kMoxPropHeight);
    if (current == 0.0f)
        return;
    const float ratio = std::max(v / current, kSmallestScale);
    if (width) {
        m.a *= ratio;
        m.b *= ratio;
    } else {
        m.c *= ratio;
        m.d *= ratio;
    }
}

} // namespace

// Grows this rectangle to cover the four transformed corners of r; all four are needed because
// rotation can make any of them the extreme one. The rectangle's previous contents count too, so
// the caller chooses the starting value.
void MoxRect::AddTransformed(const MoxRect& r, const MoxMatrix2x3& m)
{
    const float xs[2] = {r.xMin, r.xMax}, ys[2] = {r.yMin, r.yMax};
    for (float x : xs) {
        for (float y : ys) {
            const float px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
            xMin = std::min(xMin, px);
            xMax = std::max(xMax, px);
            yMin = std::min(yMin, py);
            yMax = std::max(yMax, py);
        }
    }
}

float MoxNormaliseRotation(float v)
{
    // For example 270 becomes -90 and 540 becomes 180, while -270 stays -270.
    if (v > 180.0f || v < -180.0f)
        v = float(std::fmod(double(v), 360.0));
    if (v > 180.0f)
        v -= 360.0f;
    return v;
}

float MoxGetInstanceProperty(const MoxInstanceState& s, int32_t code)
{
    const MoxMatrix2x3& m = *s.matrix;
    switch (code) {
    case kMoxPropX: return m.tx;
    case kMoxPropY: return m.ty;
    case kMoxPropXScale:
        CheckNaN(m);
        return AxisAligned(m) ? m.a * 100.0f : Length(m.a, m.b) * 100.0f;
    case kMoxPropYScale:
        CheckNaN(m);
        return AxisAligned(m) ? m.d * 100.0f : Length(m.c, m.d) * 100.0f;
    case kMoxPropWidth: {
        const MoxRect r = Bounds(s);
        return std::max(r.xMax - r.xMin, 0.0f);
    }
    case kMoxPropHeight: {
        const MoxRect r = Bounds(s);
        return std::max(r.yMax - r.yMin, 0.0f);
    }
    case kMoxPropRotation: {
        CheckNaN(m);
        // A stored rotation wins over the matrix, which cannot tell -270 from 90.
        if (s.hasRotation && *s.hasRotation)
            return *s.rotation;
        if (AxisAligned(m))
            return 0.0f;
        // The arc cosine covers only 0 to 180 degrees, so the sign of b supplies the direction.
        const float degrees = float(std::acos(double(m.a / Length(m.a, m.b)))) * 57.29578f;
        return m.b < 0.0f ? -degrees : degrees;
    }
    case kMoxPropAlpha: return float(s.colour->mMultiply.GetChannel(0) * 100) / 255.0f;
    case kMoxPropRedAdd:
    case kMoxPropGreenAdd:
    // The subtraction maps the red, green and blue codes to channels 1, 2 and 3; channel 0 is
    // alpha.
    case kMoxPropBlueAdd: return float(s.colour->mAdd.GetChannel(code - kMoxPropAlpha));
    case kMoxPropVisible: return *s.visible ? 1.0f : 0.0f;
    case kMoxPropZ: return *s.z;
    case kMoxPropYRotation: return *s.yRotation;
    case kMoxPropXRotation: return *s.xRotation;
    default: return -1.0f;
    }
}

void MoxSetInstanceProperty(MoxInstanceState& s, int32_t code, float v, bool scriptControl)
{
    if (code < kMoxPropX || code > kMoxPropXRotation)
        return;
    if (code != kMoxPropVisible && s.scriptControlled)
        *s.scriptControlled = scriptControl;
    MoxMatrix2x3& m = *s.matrix;
    switch (code) {
    case kMoxPropX: m.tx = v; break;
    case kMoxPropY: m.ty = v; break;
    case kMoxPropXScale:
    case kMoxPropYScale:
        SetScale(m, code == kMoxPropXScale, v);
        CheckNaN(m);
        break;
    case kMoxPropWidth:
    case kMoxPropHeight: SetSize(s, code == kMoxPropWidth, v); break;
    case kMoxPropRotation: {
        v = MoxNormaliseRotation(v);
        if (s.hasRotation && s.rotation) {
            *s.hasRotation = true;
            *s.rotation = v;
        }
        // Both lengths must be taken before a to d are overwritten. They carry the scales over,
        // and the new axes are perpendicular.
        const float sx = Length(m.a, m.b), sy = Length(m.c, m.d);
        const float r = v * 0.01745329f;
        const float cr = CosF(r), sr = SinF(r);
        m.a = sx * cr;
        m.b = sx * sr;
        m.c = -sr * sy;
        m.d = sy * cr;
        CheckNaN(m);
        break;
    }
    case kMoxPropAlpha:
        // The channel is a whole number, so reading back can differ: 50 percent is 127.5, stored
        // as 127, and reads as about 49.8.
        s.colour->mMultiply.SetChannel(0, v < 0.0f ? 0 : Truncate(v / 100.0f * 255.0f));
        break;
    case kMoxPropRedAdd:
    case kMoxPropGreenAdd:
    case kMoxPropBlueAdd: s.colour->mAdd.SetChannel(code - kMoxPropAlpha, Truncate(v)); break;
    case kMoxPropVisible: *s.visible = v > 0.5f; break;
    case kMoxPropZ: *s.z = v; break;
    case kMoxPropYRotation: *s.yRotation = v; break;
    case kMoxPropXRotation: *s.xRotation = v; break;
    default: break;
    }
}

bool MoxRectsOverlap(const MoxRect& a, const MoxRect& b)
{
    return a.xMax >= b.xMin && a.xMin <= b.xMax && a.yMin <= b.yMax && a.yMax >= b.yMin;
}

bool MoxRectContains(const MoxRect& r, float x, float y)
{
    return r.xMin <= x && x <= r.xMax && r.yMin <= y && y <= r.yMax;
}
