/*
 * Plays camera shakes from a file-level array of channels. Start and AddImpact fill a channel,
 * Advance moves its position along the curve, and Apply and Magnitude read the strength back
 * through Amplitude. A null curve marks a channel as idle, so a shake ends when Advance clears
 * that pointer. Apply and Magnitude address channels by kind, which reaches channels 0 and 1 only.
 */
#include "game/engine/services/CameraShake.h"

#include "game/engine/sim/SimSystem.h"

#include <cmath>

namespace Engine {
namespace {

const PiecewiseLinearCurve::Point kDefaultPoints[] = {{0.0f, 1.0f}, {0.1f, 0.7f}, {0.3f, 0.5f}, {0.5f, 0.4f},
                                                      {1.0f, 0.0f}};
const PiecewiseLinearCurve kDefaultCurve = {5, kDefaultPoints};

CameraShake::Channel MakeIdle()
{
    return CameraShake::Channel{{0, 0, 0}, 0, nullptr, 0.0f, 1.0f, CameraShake::kFrequency};
}

CameraShake::Channel gChannels[CameraShake::kChannelCount] = {MakeIdle(), MakeIdle(), MakeIdle(), MakeIdle()};

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < CameraShake::kChannelCount;
}

int ChannelOfKind(int kind)
{
    if (kind == 1 || kind == 3)
        return 0;
    if (kind == 2)
        return 1;
    return -1;
}

float Length(const bVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

float PiecewiseLinearCurve::Value(float x) const
{
    if (count == 0 || points == nullptr || x < points[0].x || x >= points[count - 1].x)
        return 0.0f;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const Point& a = points[i];
        const Point& b = points[i + 1];
        if (x >= a.x && x < b.x) {
            float span = b.x - a.x;
            // With the default curve, x = 0.2 falls between (0.1, 0.7) and (0.3, 0.5) and gives
            // 0.7 - 0.2 * 0.1 / 0.2 = 0.6.
            return span > 0.0f ? a.y + (b.y - a.y) * (x - a.x) / span : a.y;
        }
    }
    return 0.0f;
}

const PiecewiseLinearCurve& DefaultShakeCurve()
{
    return kDefaultCurve;
}

void CameraShake::Start(int channel, const bVector3& direction)
{
    if (!ValidChannel(channel))
        return;
    Channel& c = gChannels[channel];
    c.direction = {-direction.x, -direction.y, -direction.z};
    c.position = 0.0f;
    c.duration = kStartDuration;
    c.frequency = kFrequency;
    c.curve = &kDefaultCurve;
}

void CameraShake::AddImpact(int channel, const bVector3& impulse)
{
    if (!ValidChannel(channel))
        return;
    bVector3 scaled = {impulse.x * 0.7f, impulse.y * 0.7f, impulse.z * 1.0f};
    float m = Length(scaled);
    if (m < kMinImpact)
        return;
    // A scaled length of 350 gives f = 0.5, so the strength g is 0.25 and the duration 0.5 s;
    // lengths above 600 count as 600, which caps them at 0.4 and 0.7 s.
    float f = ((m < 600.0f ? m : 600.0f) - 100.0f) / 500.0f;
    float g = 0.3f * f + 0.1f;
    Channel& c = gChannels[channel];
    // The curve is read directly and not through Amplitude, whose odd pulses return 0 and would
    // let a weaker impact replace a running shake.
    float current = c.curve != nullptr ? c.curve->Value(c.position) : 0.0f;
    if (current >= g)
        return;
    // One factor both normalises the scaled impulse and gives it length g.
    float s = g / m;
    c.direction = {-scaled.x * s, -scaled.y * s, -scaled.z * s};
    c.position = 0.0f;
    c.duration = 0.4f * f + 0.3f;
    c.curve = &kDefaultCurve;
    c.frequency = kFrequency;
}

void CameraShake::Advance(float seconds)
{
    for (Channel& c : gChannels) {
        if (c.curve == nullptr)
            continue;
        // Position is a fraction of the duration: 0.03 s of a 0.6 s shake adds 0.05. A duration of
        // zero or less steps by 1, which ends the default curve at once.
        c.position += c.duration > 0.0f ? seconds / c.duration : 1.0f;
        const PiecewiseLinearCurve& curve = *c.curve;
        if (curve.count == 0 || c.position < curve.points[0].x || c.position >= curve.points[curve.count - 1].x)
            c.curve = nullptr;
    }
}

void CameraShake::Reset()
{
    for (Channel& c : gChannels)
        c = MakeIdle();
}

float CameraShake::Amplitude(int channel)
{
    if (!ValidChannel(channel))
        return 0.0f;
    const Channel& c = gChannels[channel];
    if (c.curve == nullptr)
        return 0.0f;
    // Pulses follow the position, not seconds: 11.74 * 0.1 truncates to 1 and gives no shake,
    // 11.74 * 0.2 truncates to 2 and gives the curve's value.
    if (int64_t(c.frequency * c.position) % 2 != 0)
        return 0.0f; // the shake pulses
    return c.curve->Value(c.position);
}

void CameraShake::Apply(int kind, bMatrix4* camera)
{
    int channel = ChannelOfKind(kind);
    if (camera == nullptr || channel < 0 || Sim::GetTimeScale() < 1.0f)
        return;
    float a = Amplitude(channel);
    const Channel& c = gChannels[channel];
    bVector3 shake = {c.direction.x * a, c.direction.y * a, c.direction.z * a};
    bVector3 v;
    bRotateVector(&shake, camera, &v);
    bMatrix4 r;
    bIdentityMatrix(&r);
    bRotateMatrixXAngle(&r, &r, int(std::lround((v.y + v.z) * sFactorX)));
    bRotateMatrixYAngle(&r, &r, int(std::lround(v.x * sFactorY)));
    bRotateMatrixZAngle(&r, &r, int(std::lround((v.x + v.y) * sFactorZ)));
    bMatrix4 out;
    bMulMatrix4(camera, &r, &out);
    *camera = out;
}

float CameraShake::Magnitude(int kind)
{
    int channel = ChannelOfKind(kind);
    if (channel < 0)
        return 0.0f;
    float a = Amplitude(channel);
    return Length(gChannels[channel].direction) * a;
}

const CameraShake::Channel& CameraShake::GetChannel(int channel)
{
    return gChannels[ValidChannel(channel) ? channel : 0];
}

} // namespace Engine
