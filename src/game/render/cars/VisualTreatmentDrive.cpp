/*
 * Computes two speed-driven noise intensities and an accent colour, and keeps one shared instance
 * of each behind an accessor. Update runs once a frame: it advances the on/off phase, then gives
 * both channels a value or zeroes them. The noise is built in layers, from a hash on integer
 * lattice points through smooth interpolation to a sum of two octaves. The accent path is
 * separate: SetAccentFromPlayerCar reads the paint, AccentColourOf converts it, and the result
 * stays in the shared accent until the next successful call.
 */
#include "game/render/cars/VisualTreatmentDrive.h"

#include "game/core/math/bRandom.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>
#include <cmath>

namespace {

float LatticeValue(int32_t x, int32_t y)
{
    // Unsigned arithmetic lets negative coordinates wrap without overflow. The low 16 bits, 0 to
    // 65535, map onto -1 to 1, and the same point gives the same value on each call.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    h ^= h >> 16;
    return float(h & 0xFFFFu) / 32767.5f - 1.0f;
}

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

} // namespace

VisualTreatmentIntensities::VisualTreatmentIntensities()
{
    // The seed selects the noise row, so different seeds keep the two channels from moving
    // together.
    Channels[0].seed = 0.0f;
    Channels[1].seed = 100.0f;
}

float VisualTreatmentIntensities::ValueNoise(float x, float y)
{
    // Far outside the lattice's integer range (or not a number): flat.
    if (!(std::fabs(x) < 1.0e8f) || !(std::fabs(y) < 1.0e8f))
        return 0.0f;
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    const float a = LatticeValue(ix, iy), b = LatticeValue(ix + 1, iy);
    const float c = LatticeValue(ix, iy + 1), d = LatticeValue(ix + 1, iy + 1);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float VisualTreatmentIntensities::Noise2(float f, float t, float s)
{
    // The negated test also rejects NaN, and it keeps the division by f below from meeting zero.
    // Update then gets n = 0, which leaves a channel at half of the speed factor.
    if (!(f > 0.0f))
        return 0.0f;
    float n = 0.0f;
    for (int octave = 0; octave < 2; ++octave, f *= 2.0f)
        n += ValueNoise(f * t, f * s) / f;
    return n;
}

void VisualTreatmentIntensities::Update(float dt, const VisualTreatmentIntensityParams& p,
                                        const VisualTreatmentIntensityInput& in)
{
    // The countdown runs even while the game is paused or in a cinematic. At most one phase change
    // happens per call, and time overshot below zero is dropped. With base 4, spread 2 and a draw
    // of 0.25, the new phase lasts 4 + 0.25 - 1 = 3.25 seconds.
    PhaseTimer -= dt;
    if (PhaseTimer < 0.0f) {
        PhaseOn = !PhaseOn;
        const float base = PhaseOn ? p.onBase : p.offBase;
        const float spread = PhaseOn ? p.onSpread : p.offSpread;
        const float half = spread * 0.5f;
        const float random = half > 0.0f ? bRandomFloat(half) : 0.0f;
        PhaseTimer = std::max(0.0f, base + random - half);
    }
    if (PhaseOn && in.treatmentEnabled && in.playerVehicle && !in.cinematic && !in.paused) {
        const float span = p.maxSpeed - p.minSpeed;
        // With speeds 20 and 60, a car at 40 gives 0.5. An empty or reversed range gives 0 instead
        // of a division by zero.
        const float e = span > 0.0f ? std::clamp((in.playerSpeed - p.minSpeed) / span, 0.0f, 1.0f) : 0.0f;
        const float time = in.gameTime * 0.00025f;
        for (Channel& c : Channels) {
            const float n = Noise2(p.amplitude, time, c.seed);
            c.value = std::clamp(e * (n * p.amplitude + 0.5f), 0.0f, 1.0f);
        }
        return;
    }
    for (Channel& c : Channels)
        c.value = 0.0f;
}

VisualTreatmentIntensities& GetVisualTreatmentIntensities()
{
    static VisualTreatmentIntensities intensities;
    return intensities;
}

// Pure red with k = 0.25 has hue 0 and saturation 1; half way round is sector 3, giving (0, 1, 1),
// which clamps to (0.25, 0.75, 0.75). Grey has no saturation, so its three components end at 0.5 +
// k. k must not be negative, because std::clamp needs lo <= hi.
bVector4 AccentColourOf(const float rgb[3], float k)
{
    // To hue, saturation and value.
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float delta = mx - mn;
    float hue = 0.0f;
    if (delta > 0.0f) {
        if (mx == r)
            hue = (g - b) / delta / 6.0f;
        else if (mx == g)
            hue = ((b - r) / delta + 2.0f) / 6.0f;
        else
            hue = ((r - g) / delta + 4.0f) / 6.0f;
        if (hue < 0.0f)
            hue += 1.0f;
    }
    const float saturation = mx > 0.0f ? delta / mx : 0.0f;
    // Half way round, back at full value.
    hue += 0.5f;
    if (hue >= 1.0f)
        hue -= 1.0f;
    const float h6 = hue * 6.0f;
    const int sector = std::min(int(h6), 5);
    const float frac = h6 - float(sector);
    const float v = 1.0f, p = v * (1.0f - saturation), q = v * (1.0f - saturation * frac),
                t = v * (1.0f - saturation * (1.0f - frac));
    float out[3];
    switch (sector) {
    case 0: out[0] = v, out[1] = t, out[2] = p; break;
    case 1: out[0] = q, out[1] = v, out[2] = p; break;
    case 2: out[0] = p, out[1] = v, out[2] = t; break;
    case 3: out[0] = p, out[1] = q, out[2] = v; break;
    case 4: out[0] = t, out[1] = p, out[2] = v; break;
    default: out[0] = v, out[1] = p, out[2] = q; break;
    }
    const float lo = 0.5f - k, hi = 0.5f + k;
    return bVector4{std::clamp(out[0], lo, hi), std::clamp(out[1], lo, hi), std::clamp(out[2], lo, hi), 0.0f};
}

CarAccent& GetCarAccent()
{
    static CarAccent accent;
    return accent;
}

bool SetAccentFromPlayerCar(float range)
{
    // Any missing link in this chain returns false before the accent is touched, so an earlier
    // colour stays in force.
    IVehicle* player = PlayerVehicle();
    ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
    const VehicleRenderConnection* c = simable != nullptr ? VehicleRenderConnection::Find(simable->GetWorldID()) : nullptr;
    float colour[4];
    if (c == nullptr || c->Ride == nullptr || !c->Ride->GetBodyColour(colour))
        return false;
    GetCarAccent().colour = AccentColourOf(colour, range);
    GetCarAccent().set = true;
    return true;
}
