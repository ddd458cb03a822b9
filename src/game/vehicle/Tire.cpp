#include "game/vehicle/Tire.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/math/bMath.h"

#include <bit>
#include <cmath>

namespace Tire {
namespace {

constexpr float kMphToMs = 0.44703f;

float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// Moves c toward target by the fraction f.
float Toward(float c, float target, float f) { return c + (target - c) * f; }

// std::fmin and std::fmax against a bound that is a number other than zero, inline: a value
// that is not a number gives the bound, as those do, and no tie of zeros of two signs can arise.
inline float AtMost(float x, float bound) { return x < bound ? x : bound; }
inline float AtLeast(float x, float bound) { return x > bound ? x : bound; }

} // namespace

namespace {

// What the force function takes of a parameter block apart from its slip ratio: the contact
// patch, the stiffnesses, the friction and the slip angle's trigonometry. A wheel's two
// evaluations in a step differ only in the slip ratio (and rarely the slip angle), so the second
// takes the first's.
// Filled by PrepareForces alone: without a load only `loaded` and `slipAngle` are read.
struct ForceSetup {
    bool loaded; // a positive reference load; without one every force is 0
    float slipAngle;
    float a, o, cAlpha, cKappa, d;
    float tanAlpha, cosA, sinA;
};

inline ForceSetup PrepareForces(const TireModelParams& p)
{
    ForceSetup f;
    const float a = p.referenceLoad;
    float b = p.previousAligning;
    f.slipAngle = p.slipAngle;
    f.loaded = a > 0.0f;
    if (!f.loaded)
        return f;
    if (b < 0.0f || b > 5.0f * a)
        b = 0.0f;
    if (b > 2.0f * a)
        b = 2.0f * a;

    // Contact patch: its length, shortened by the carried aligning load.
    const float m = a * 0.0768f / ((p.pressure + 5.0f) * p.width);
    if (b > 1.2f * a)
        b = 0.8f * a;
    f.a = a;
    f.o = (1.0f - p.deflection * b / a) * m;

    const float r = 2.0f / (m * m);
    const float s = p.lateralStiffness;
    f.cAlpha = (s * a + p.lateralStiffnessBase - s / p.lateralStiffnessDivisor * a * a) * r;
    f.cKappa = r * a * p.longitudinalStiffness;
    f.d = p.mu * p.surfaceGrip;
    f.tanAlpha = std::tan(p.slipAngle);
    f.cosA = std::cos(p.slipAngle);
    f.sinA = std::sin(p.slipAngle);
    return f;
}

inline TireForces EvaluateForces(const TireModelParams& p, const ForceSetup& setup)
{
    TireForces out;
    if (!setup.loaded)
        return out;
    const float a = setup.a, o = setup.o, cAlpha = setup.cAlpha, cKappa = setup.cKappa, d = setup.d;
    const float tanAlpha = setup.tanAlpha, cosA = setup.cosA, sinA = setup.sinA;
    const float kappa = AtMost(std::fabs(p.slipRatio), kMaxSlipRatio);

    const float sigma = kappa / AtLeast(1.0f - kappa, 1e-20f);
    float phi = 0.0f;
    if (d != 0.0f) {
        const float cs = cKappa * sigma;
        const float ct = cAlpha * tanAlpha;
        phi = std::sqrt(cs * cs + ct * ct) * bPi * o * o / (8.0f * d * a);
    }

    const float h = std::sqrt(kappa * kappa * cosA * cosA + sinA * sinA);
    const float c = cKappa + (cAlpha - cKappa) * h;
    const float lat = cAlpha * tanAlpha;
    const float f = std::sqrt(lat * lat + (c * kappa) * (c * kappa));

    const float phi2 = phi * phi;
    const float phi3 = phi2 * phi;
    const float j = (p.saturationShape * phi2 + p.cubicWeight * phi3 + (4.0f / bPi) * phi) /
                    (p.denominatorA * phi2 + p.cubicWeight * phi3 + p.denominatorB * phi + 1.0f);

    const float k = f != 0.0f ? c * j * kappa / f : 0.0f;
    const float n = (f == 0.0f || (p.slipAngle == 0.0f && p.camber == 0.0f)) ? 0.0f : -j * cAlpha * tanAlpha / f;
    const float dFalloff = (1.0f - p.frictionFalloff * h) * d;
    const float pl = kappa == 0.0f ? 0.0f : Sign(p.slipRatio) * (0.2f * kappa * sinA + k) * dFalloff;

    out.aligning = pl * a;
    out.fx = p.load * pl;
    out.fy = p.load * (n - 0.2f * p.camber) * dFalloff;

    // At low lateral speed no more than the force that stops the wheel's quarter of the car
    // sideways within one tick.
    if (std::fabs(p.lateralVelocity) < 0.5f && p.timeStep != 0.0f) {
        const float limit = std::fabs(p.lateralVelocity / p.timeStep * p.vehicleMass * 0.25f);
        out.fy = bClamp(out.fy, -limit, limit);
    }
    return out;
}

// The second evaluation of a step: the first's setup serves while the slip angle is the same
// number (bit for bit: a zero's sign reaches the tangent and sine).
inline TireForces EvaluateAgain(const TireModelParams& p, const ForceSetup& first)
{
    if (std::bit_cast<uint32_t>(p.slipAngle) == std::bit_cast<uint32_t>(first.slipAngle))
        return EvaluateForces(p, first);
    return EvaluateForces(p, PrepareForces(p));
}

} // namespace

TireForces ComputeTireForces(const TireModelParams& p) { return EvaluateForces(p, PrepareForces(p)); }

float TractionCurve(float x, float shape)
{
    constexpr float base = 0.15f;
    const float ax = std::fabs(x);
    float kappa;
    if (ax < 1.0f) {
        const float h = (0.5f - shape) * 0.5f;
        kappa = (base - h) * ax + h * ax * ax;
    } else {
        const float e = ax - 1.0f;
        kappa = base + (1.0f - std::exp(-1.1111112f * e * e)) * (1.0f - base);
    }
    kappa = AtMost(kappa, kMaxSlipRatio);
    kappa = AtLeast(kappa, -kMaxSlipRatio);
    return x < 0.0f ? -kappa : kappa;
}

bool ApplyAntiLockLimit(int assistLevel, float speed, float tractionTorque, float engineDrag, float* brakeTorque)
{
    static constexpr float kThreshold[3] = {0.98f, 0.84f, 0.68f};
    static constexpr float kRelease[3] = {1.02f, 0.88f, 0.72f};
    if (assistLevel < 1 || assistLevel > 3 || !(tractionTorque > 0.0f))
        return false;
    const float t = kThreshold[assistLevel - 1];
    const float u = kRelease[assistLevel - 1];
    if (*brakeTorque / tractionTorque < -t && speed > 0.2f) {
        const float cut = std::fmax((t + u) * 0.5f * tractionTorque - std::fabs(engineDrag), 0.0f);
        *brakeTorque = Sign(*brakeTorque) * cut;
        return true;
    }
    return false;
}

namespace {

// What a tyre step carries from one of its phases to the next. The step runs in four phases: the
// contact's speeds and the reference evaluation's inputs, the reference evaluation, the brakes,
// torque ratio and target wheel speed, and the final evaluation with the outputs.
struct StepProgress {
    bool free = false;
    float radius = 0.0f;
    float vLong = 0.0f, vLat = 0.0f, alpha = 0.0f;
    float fxRef = 0.0f;
    float target = 0.0f;
};

// The contact's speeds and slip angle, and the reference evaluation's inputs. A free wheel (no
// load) gets its whole output here.
void BeginStep(const WheelTireState& st, TireModelParams& params, const WheelTireForces& previous,
               WheelTireForces& out, StepProgress& at)
{
    const float dt = st.timeStep;
    const float omega = st.angularVelocity;
    at.radius = AtLeast(st.radius, 1e-3f);

    // A free wheel carries no force; brakes act on its running brake sum, drive spins it up.
    if (st.load < 0.0f) {
        at.free = true;
        if (&out != &previous) // the output may be written over the last one in place
            out = previous;
        out.fx = out.fy = 0.0f;
        out.slipAngle = 0.0f;
        out.brakeTorqueSum = previous.brakeTorqueSum -
                             Sign(omega) * (st.brakeTorque * st.brakeInput + st.handbrakeTorque * st.handbrakeInput);
        out.angularVelocity = omega + st.driveTorque / 10.0f * dt;
        return;
    }

    const float vLong = bDot(&st.contactVelocity, &st.heading);
    const float vLat = bDot(&st.contactVelocity, &st.lateralAxis);
    float alpha = 0.0f;
    if (std::sqrt(vLong * vLong + vLat * vLat) > 1e-6f) {
        alpha = std::atan2(vLat, std::fabs(vLong));
        if (st.speed < 0.5f)
            alpha = bClamp(alpha, -0.1f, 0.1f);
    }
    at.vLong = vLong;
    at.vLat = vLat;
    at.alpha = alpha;

    params.slipAngle = alpha;
    params.camber = st.camber;
    params.load = st.load;
    params.lateralVelocity = vLat;
    params.timeStep = dt;
    params.vehicleMass = st.vehicleMass;
    params.speed = st.speed;
    params.surfaceGrip = st.surfaceGrip;
    params.mu = st.mu;
    params.previousAligning = st.previousAligning;
    // The first evaluation is at the reference slip 0.15: the effective friction and the traction
    // torque.
    params.slipRatio = 0.15f;
}

// From the reference evaluation: the traction torque, the brakes, the torque ratio, the slip ratio
// the tyre settles at and the target wheel speed; the final evaluation's inputs.
void MiddleStep(const WheelTireState& st, TireModelParams& params, WheelTireForces& out, StepProgress& at)
{
    const float omega = st.angularVelocity;
    const float radius = at.radius;
    const float vLong = at.vLong;
    const float fxRef = at.fxRef;
    float muEff = st.mu;
    if (st.load > 0.0f) {
        const float g = fxRef / st.load;
        if (g > 1e-6f && g < st.mu)
            muEff = g;
    }
    const float traction = AtLeast(st.load * muEff * radius, 1e-6f);

    // Brakes.
    float drive = st.driveTorque;
    float engineDrag = st.engineDragTorque;
    float b = st.brakeTorque * st.brakeInput;
    float hb = st.handbrakeTorque * st.handbrakeInput;
    if (std::fabs(vLong) < 1.0f && std::fabs(b + hb) > std::fabs(drive - engineDrag)) {
        // Held near standstill: the brakes take out what speed is left.
        b = -st.brakeInput * vLong * st.load / radius;
        hb = -st.handbrakeInput * vLong * st.load / radius;
        drive = 0.0f;
        engineDrag = 0.0f;
    } else {
        const float against = omega > 0.0f ? -1.0f : (omega < 0.0f ? 1.0f : -1.0f);
        b = against * std::fabs(b);
        hb = against * std::fabs(hb);
    }

    // A part-pressed pedal brakes in proportion to its travel.
    if (b / traction < -0.1f && st.brakePedal > 1e-6f && st.brakePedal < 0.95f) {
        const float w = bClamp((st.brakePedal - 0.1f) / 0.85f, 0.0f, 1.0f);
        const float ratio = std::fmax(b / traction, -(0.1f + 0.3f * w));
        b = std::fmax(traction - std::fabs(engineDrag), 0.0f) * ratio;
    }

    out.locked = ApplyAntiLockLimit(st.assistLevel, st.speed, traction, engineDrag, &b) ? 1 : 0;

    const float rolling = -Sign(omega) * st.surfaceDrag * st.load * 0.003f * bClamp(std::fabs(omega) - 30.0f, 0.0f, 90.0f);
    const float brakeSum = b + hb + rolling;

    float x = bClamp((brakeSum + drive) / traction, -kMaxTorqueRatio, kMaxTorqueRatio);

    // Gas cap.
    bool gasCapInForce = false;
    float gasCap = st.gasTractionCap;
    if (st.gas > 1e-6f) {
        if (st.physicsMode == 2) {
            if (st.gas > 0.9f)
                gasCap = Toward(gasCap, std::fabs(x), 1.0f - bRamp(st.speed, 9.0f, 15.0f));
            if (st.launchAmount > 0.0f && std::fabs(x) > gasCap)
                gasCap = Toward(gasCap, std::fabs(x), st.launchAmount);
            const float limitDeg = 7.0f + 8.0f * bClamp(st.speed / 40.0f, 0.0f, 1.0f);
            gasCapInForce = std::fabs(st.bodySlipAngle) < limitDeg * bPi / 180.0f;
        } else {
            gasCapInForce = true;
        }
        if (gasCapInForce)
            x = AtLeast(std::fmin(x, gasCap), -kMaxTorqueRatio);
    }
    if (st.tractionCap > 0.0f)
        x = std::fmin(x, st.tractionCap);

    float kappa = TractionCurve(x, st.curveShape);
    if (std::fabs(brakeSum) + std::fabs(drive - fxRef) < 1e-6f)
        kappa = bClamp(kappa, -0.05f, 0.05f);

    // Target wheel speed.
    const float driveExcess = std::fabs(drive - fxRef);
    const float brakeExcess = std::fabs(brakeSum + fxRef);
    float target;
    bool launchSpin = false;
    if (driveExcess > 0.1f && st.gas >= 0.7f && (st.gear == 2 || st.gear == 0) && vLong > -10.0f * kMphToMs &&
        brakeExcess < driveExcess) {
        launchSpin = true;
        float n = bRamp(vLong, 0.0f, 5.0f);
        if (vLong * (drive - fxRef) < 0.0f)
            n = 0.0f;
        target = ((1.0f - n) * x * 15.0f + n * vLong) / ((1.0f - kappa) * radius);
    } else if (brakeExcess > driveExcess || x * vLong < 0.0f) {
        // Braking: the wheel turns slower than the road. A net torque against the direction of
        // travel (engine braking, or brakes the anti-lock limit has cut back) brakes the wheel too;
        // spinning it faster would let the gearbox limit below turn the braking into drive.
        target = (1.0f - std::fabs(kappa)) * vLong / radius;
    } else {
        target = vLong / ((1.0f - std::fabs(kappa)) * radius);
    }

    // The gearbox's limit on the wheel speed.
    if (st.clutchEngaged && st.gear != 1) {
        const float m = st.wheelSpeedLimit;
        bool limited = false;
        if ((m > 1e-6f && target > m) || (m < -1e-6f && target < m)) {
            target = m;
            limited = true;
        }
        if (limited || launchSpin) {
            const float r = target * radius;
            // Slip of a wheel surface speed r over the ground speed; 0 where neither moves.
            auto slipOf = [](float over, float under) { return std::fabs(under) > 1e-6f ? over / under : 0.0f; };
            if (m > 1e-6f) {
                kappa = bClamp(vLong > r ? slipOf(r, vLong) - 1.0f : 1.0f - slipOf(vLong, r), -1.0f, 0.99f);
            } else if (m < -1e-6f) {
                kappa = Sign(x) * bClamp(vLong < r ? slipOf(r, vLong) - 1.0f : 1.0f - slipOf(vLong, r), -1.0f, 0.99f);
            }
            if (gasCapInForce)
                kappa = std::fmin(kappa, TractionCurve(gasCap, st.curveShape));
            kappa = AtLeast(kappa, -kMaxSlipRatio);
        }
    }
    at.target = target;

    out.torqueRatio = x;
    out.tractionTorque = traction;
    out.brakeTorqueSum = brakeSum;
    out.slipRatio = kappa;

    // The final evaluation: the forces of this tick.
    params.slipRatio = kappa;
    params.slipAngle = bClamp(at.alpha, -1.57077f, 1.57077f);
}

// The final evaluation's forces, the new wheel speed and the slips.
void FinishStep(const WheelTireState& st, const TireForces& forces, WheelTireForces& out, const StepProgress& at)
{
    const float dt = st.timeStep;
    const float omega = st.angularVelocity;
    const float vLong = at.vLong;
    float accel = dt > 0.0f ? (at.target - omega) / dt : 0.0f;
    if (!st.simplePhysics)
        accel = bClamp(accel, kMinWheelAcceleration, kMaxWheelAcceleration);
    const float omegaNew = omega + accel * dt;

    out.angularVelocity = omegaNew;
    out.fx = forces.fx;
    out.fy = forces.fy;
    out.slipSpeed = at.radius * omegaNew - vLong;
    if ((std::fabs(omegaNew) < 0.7f && std::fabs(vLong) < 0.3f) || std::fabs(vLong) <= 1e-6f)
        out.groundSlip = 0.0f;
    else
        out.groundSlip = bClamp(out.slipSpeed / vLong, -kMaxGroundSlip, kMaxGroundSlip);
    out.slipAngle = at.alpha;
    out.vLong = vLong;
    out.vLat = at.vLat;
    out.aligning = forces.aligning;
}

} // namespace

// One wheel's step is the batch of one: a loaded wheel's phases set every output field, a free
// wheel's first phase turns its last output into the new one.
WheelTireForces TireStep(const WheelTireState& st, TireModelParams& params, const WheelTireForces& previous)
{
    WheelTireForces out = previous;
    TireSteps(&st, &params, &out, 1);
    return out;
}

void TireSteps(const WheelTireState* states, TireModelParams* params, WheelTireForces* forces, int count)
{
    constexpr int kGroup = 4;
    for (int first = 0; first < count; first += kGroup) {
        const int n = count - first < kGroup ? count - first : kGroup;
        const WheelTireState* st = states + first;
        TireModelParams* p = params + first;
        // A wheel's last output is read only by the first phase, and only for a free wheel, which
        // it turns into the new output whole; a loaded wheel's phases set every output field. So
        // the new output is written over the last in place.
        WheelTireForces* out = forces + first;
        StepProgress at[kGroup];
        ForceSetup setup[kGroup];
        // Each phase runs for every wheel of the group before the next: the wheels' long chains
        // of dependent divisions and roots then overlap.
        for (int i = 0; i < n; ++i)
            BeginStep(st[i], p[i], out[i], out[i], at[i]);
        for (int i = 0; i < n; ++i)
            if (!at[i].free) {
                setup[i] = PrepareForces(p[i]);
                at[i].fxRef = EvaluateForces(p[i], setup[i]).fx;
            }
        for (int i = 0; i < n; ++i)
            if (!at[i].free)
                MiddleStep(st[i], p[i], out[i], at[i]);
        for (int i = 0; i < n; ++i)
            if (!at[i].free)
                FinishStep(st[i], EvaluateAgain(p[i], setup[i]), out[i], at[i]);
    }
}

void ApplyGripModifiers(const GripModifierInput& in, WheelTireState* st, TireModelParams* p)
{
    const bool front = in.wheel < 2;
    if (in.flat) {
        st->mu *= 0.4f;
        st->surfaceGrip = 0.5f;
        st->surfaceDrag = 2.5f;
    }
    if (in.brakePedal > 0.95f && in.assistLevel == 0) {
        st->brakeTorque *= 5.0f;
        st->mu *= 0.8f;
    }
    if (in.boost)
        st->mu *= 1.0f + in.boostGripGain;
    if (in.groundHoldLevel > 0.0f) {
        const float lift = in.groundHoldLevel * std::fabs(in.steering);
        st->mu *= 1.0f + (front ? lift : lift * 0.5f);
        p->frictionFalloff = 0.01f;
    }
    if (in.launching && !front)
        st->mu *= in.launchFactor * 5.0f;
    if (in.steerHoldTime > 0.2f && !in.noBrakes)
        st->mu *= 1.0f + (1.0f - in.gas) * in.steerGripGain;
    if (in.drifting && in.driftTime < 1.5f && in.speedMph > 40.0f) {
        if (in.gearEngaged)
            p->frictionFalloff *= in.driftFalloffScale;
        if (!front && in.handbrake > 0.0f && std::fabs(in.steering) > 0.25f)
            st->mu *= in.driftRearGrip;
    }
}

SurfaceValues ReadSurfaceValues(const Attrib::Collection* surface)
{
    SurfaceValues v;
    if (surface == nullptr)
        return v;
    static const uint32_t kGrip = Attrib::StringToKey("grip"), kDrag = Attrib::StringToKey("drag"),
                          kBumpAmplitude = Attrib::StringToKey("bump_amplitude"),
                          kBumpFrequency = Attrib::StringToKey("bump_frequency");
    auto read = [surface](uint32_t key, float fallback) {
        const float value = surface->ValueOr<float>(key, fallback);
        return std::isfinite(value) ? value : fallback;
    };
    v.grip = read(kGrip, 1.0f);
    v.drag = read(kDrag, 0.0f);
    v.bumpAmplitude = read(kBumpAmplitude, 0.0f);
    v.bumpFrequency = read(kBumpFrequency, 0.0f);
    return v;
}

bool IsDriftSurface(uint32_t key)
{
    static constexpr uint32_t kKeys[12] = {0x19db2f1e, 0x6d30229b, 0x35187254, 0x5121e703, 0x6ca26f9b, 0x7cbf9ddd,
                                           0x3830babb, 0x33daeb6e, 0xa23ad1ec, 0xa0885033, 0x6ad7f00f, 0x64ed295d};
    for (uint32_t k : kKeys)
        if (k == key)
            return true;
    return false;
}

int CountWheelsOnDriftSurfaces(const uint32_t surfaceKeys[4], const bool onGround[4])
{
    int n = 0;
    for (int i = 0; i < 4; ++i)
        n += onGround[i] && IsDriftSurface(surfaceKeys[i]) ? 1 : 0;
    return n;
}

void DifferentialShares(float c, float k, const DifferentialSide& a, const DifferentialSide& b, float* shareA,
                        float* shareB)
{
    float s0 = c;
    float s1 = 1.0f - c;
    if (a.grounded && b.grounded && k > 0.0f) {
        const float d = b.weight * c;
        const float e = (1.0f - c) * a.weight;
        if (std::fabs(d + e) > 1e-6f) {
            s0 = k * std::fabs(d) / std::fabs(d + e) + (1.0f - k) * c;
            s1 = (1.0f - k) * (1.0f - c) + k * std::fabs(e) / std::fabs(d + e);
        }
        const float u0 = a.utilisation;
        const float u1 = b.utilisation;
        if (u0 * u1 >= 0.0f && std::fabs(u0) > 0.001f && std::fabs(u1) > 0.001f) {
            const float t = u0 + Sign(u0) * 0.001f;
            const float u = u1 + Sign(u1) * 0.001f;
            const float v = std::sqrt(t * t + u * u);
            const float w0 = k * std::fabs(u) / v + (1.0f - k) * c;
            const float w1 = k * std::fabs(t) / v + (1.0f - k) * (1.0f - c);
            const float sum = w0 + w1;
            if (sum > 1e-6f) {
                s0 = w0 / sum;
                s1 = w1 / sum;
            }
        }
    }
    *shareA = bClamp(s0, 0.0f, 1.0f);
    *shareB = bClamp(s1, 0.0f, 1.0f);
}

DriveSplitOutput DistributeDriveTorque(const DriveSplitInput& in)
{
    DriveSplitOutput out;
    const float q = in.driveTorque;
    const float f = in.frontShare;
    const DriveSplitWheel* w = in.wheels;

    auto utilisation = [&](float torque, float traction) {
        return std::fabs(traction) > 1e-6f ? TractionCurve(torque / traction, in.curveShape) : 0.0f;
    };

    // Centre split.
    float axleShare[2] = {f, 1.0f - f};
    const float frontTraction = w[0].tractionTorque + w[1].tractionTorque;
    const float rearTraction = w[2].tractionTorque + w[3].tractionTorque;
    if (in.locking[2] > 0.0f && frontTraction != 0.0f && rearTraction != 0.0f) {
        DifferentialSide sides[2];
        for (int axle = 0; axle < 2; ++axle) {
            const DriveSplitWheel& l = w[2 * axle];
            const DriveSplitWheel& r = w[2 * axle + 1];
            sides[axle].weight = l.tractionTorque + r.tractionTorque;
            sides[axle].utilisation =
                0.5f * (utilisation(q / 4.0f, l.tractionTorque) + utilisation(q / 4.0f, r.tractionTorque));
            sides[axle].vLong = 0.5f * (l.vLong + r.vLong);
            sides[axle].grounded = l.onGround || r.onGround;
        }
        DifferentialShares(f, in.locking[2], sides[0], sides[1], &axleShare[0], &axleShare[1]);
    }

    // A drag launch whose front wheels spin moves drive to the rear axle.
    if (in.physicsMode == 1 && in.launching) {
        const float frontSlip = 0.5f * (w[0].groundSlip + w[1].groundSlip);
        if (frontSlip > 1.5f) {
            const float moved = axleShare[0] * 0.2f * bClamp((frontSlip - 1.5f) * 2.0f, 0.0f, 1.0f);
            axleShare[0] -= moved;
            axleShare[1] += moved;
        }
    }

    // Axle differentials.
    for (int axle = 0; axle < 2; ++axle) {
        const float a = axleShare[axle] * q;
        float shares[2] = {0.5f, 0.5f};
        if (std::fabs(a) > 1e-6f) {
            DifferentialSide sides[2];
            for (int s = 0; s < 2; ++s) {
                const DriveSplitWheel& wheel = w[2 * axle + s];
                sides[s].weight = wheel.tractionTorque;
                sides[s].utilisation = utilisation(a / 2.0f, wheel.tractionTorque);
                sides[s].vLong = wheel.vLong;
                sides[s].grounded = wheel.onGround;
            }
            DifferentialShares(0.5f, in.locking[axle], sides[0], sides[1], &shares[0], &shares[1]);
        }
        if (in.overrideShares[0] > 0.0f && in.overrideShares[1] > 0.0f) {
            shares[0] = in.overrideShares[0];
            shares[1] = in.overrideShares[1];
        }
        for (int s = 0; s < 2; ++s) {
            out.driveTorque[2 * axle + s] = shares[s] * a;
            out.engineDrag[2 * axle + s] = shares[s] * axleShare[axle] * in.engineDrag;
        }
    }
    return out;
}

} // namespace Tire
