// The driving camera's vibration profile: the amplitudes and frequencies of the camera's four
// shake layers (engine, surface, speed, slipstream) from the car's speed, engine, surface,
// nitrous, braking and slipstream, then the camera's shake at an intensity that fades in from 5 mph.
#include "game/camera/driving/CameraBehaviour.h"
#include "game/camera/driving/DrivingCameraMover.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraServices.h"
#include "game/core/math/Curve.h"

#include <algorithm>

namespace {

// Class key under which the anchor's surface key is looked up for that surface's two vibration
// factors.
constexpr uint32_t kVibrationSurfaceClass = 0xFB111FEFu;

float VibClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// VibKeys fills this by position and every member has the same type, so a new or moved member
// needs the same change in the initialiser; a mismatch would still compile and read the wrong
// attribute.
struct VibrationKeys {
    uint32_t surfaceAmplitude, surfaceFrequency, engineAmplitude, engineFrequency, slipAmplitude, slipLevel,
        slipFrequency, slipResponse, speedAmplitude, speedFrequency, levelKicks, amplitudeScale, redlineBoost,
        redlineFactor, nitrousAmplitude, nitrousFrequency, enabled, brakingAmplitude, brakingFrequency,
        accelAmplitude, accelFrequency, roughAmplitude, roughFrequency, vibration, surfaceVibration;
};

const VibrationKeys& VibKeys()
{
    using DriveCamKeys::Key;
    // Built on the first call and kept, so the names are not turned into keys again each frame.
    static const VibrationKeys k = {
        Key("SurfaceAmplitude"), Key("SurfaceFrequency"), Key("EngineAmplitude"), Key("EngineFrequency"),
        Key("SlipstreamAmplitude"), Key("SlipstreamLevel"), Key("SlipstreamFrequency"), Key("SlipstreamResponse"),
        Key("SpeedAmplitude"), Key("SpeedFrequency"), Key("LevelKicks"), Key("AmplitudeScale"),
        Key("RedlineBoost"), Key("RedlineFrequencyFactor"), Key("NitrousAmplitude"), Key("NitrousFrequency"),
        Key("Enabled"), Key("BrakingAmplitude"), Key("BrakingFrequency"), Key("AccelerationAmplitude"),
        Key("AccelerationFrequency"), Key("RoughAmplitude"), Key("RoughFrequency"), Key("Vibration"),
        Key("CameraVibration")};
    return k;
}

// A missing curve counts as 0, which silences whatever amplitude is multiplied by it. `clamped`
// selects the curve's clamped lookup.
float VibCurve(const Attrib::Instance& i, uint32_t key, float x, bool clamped)
{
    const Curve* c = DriveCamAttrib::CurveAt(i, key);
    if (c == nullptr)
        return 0.0f;
    return clamped ? c->GetValueClamped(x) : c->GetValue(x);
}

void VibWrite(CameraShakeLayer* layer, const bVector3& frequency, const bVector3& amplitude)
{
    layer->frequency = frequency;
    layer->amplitude = amplitude;
}

} // namespace

void DrivingCameraMover::ApplyVibration(bMatrix4* m)
{
    const VibrationKeys& k = VibKeys();
    const Attrib::Instance& vibration = DCTuning(DCBehaviorClasses::Vibration(), true, mSettings.Reference(k.vibration));
    // Leaves both the matrix and the camera's shake layers as they were.
    if (!DriveCamAttrib::Bool(vibration, k.enabled) || mCamera == nullptr)
        return;
    const CameraAnchor& a = *mAnchor;
    const float v = a.mSpeed * 2.2369363f;
    // Intensity rises over a single mph: 5 mph gives 0, 5.5 gives 0.5, and 6 or more gives 1.
    float d = VibClamp(v - 5.0f, 0.0f, 1.0f);
    // For this view the engine speed counts too. A standing car (d = 0) starts to shake above 1200
    // and is at full strength at 1300; a moving one (d = 1) has no shake at 1100 or below.
    if (mPov == 5)
        d = VibClamp(a.mEngineSpeed * 0.01f - 12.0f + d, 0.0f, 1.0f);
    if (d > 0.0f) {
        const float e = VibCurve(vibration, k.engineAmplitude, v, true);
        const float f = VibCurve(vibration, k.engineFrequency, v, true);
        const float sa = VibCurve(vibration, k.surfaceAmplitude, v, true);
        const float sf = VibCurve(vibration, k.surfaceFrequency, v, true);
        const float sl = VibCurve(vibration, k.slipLevel, v, true);
        const float sfq = VibCurve(vibration, k.slipFrequency, v, true);
        const Attrib::Instance& surface = DCTuning(kVibrationSurfaceClass, true, a.mSurfaceKey);
        const float r0 = DriveCamAttrib::Float(surface, k.surfaceVibration, 0);
        const float r1 = DriveCamAttrib::Float(surface, k.surfaceVibration, 1);
        const bVector3 forward{a.mOrientation[0].x, a.mOrientation[0].y, a.mOrientation[0].z};
        // Only acceleration along the car's forward axis counts; slowing down gives a negative
        // product and becomes 0.
        const float accel = std::max(bDot(a.mAcceleration, forward), 0.0f);
        const float y = std::min(accel, 20.0f) / 20.0f;
        const float scale = DriveCamAttrib::Float(vibration, k.amplitudeScale);
        // Z gathers the engine layer's amplitude and F its frequency; the blocks below add to
        // them, scale them or replace them.
        float Z = DriveCamAttrib::Float(vibration, k.accelAmplitude) * y +
                  VibCurve(vibration, k.slipResponse, a.mSlipstream, false) * e;
        // Blends from the speed curve's frequency to the tuned acceleration frequency: with f =
        // 10, a tuned 30 and an acceleration of 10 (y = 0.5), F is 20.
        float F = (DriveCamAttrib::Float(vibration, k.accelFrequency) - f) * y + f;
        const float boost = DriveCamAttrib::Float(vibration, k.redlineBoost);
        // The frequency factor depends on the boost as well: with a boost of 0 the red line
        // changes neither value.
        if (a.mNearRedLine && boost > 0.0f) {
            Z += boost;
            F *= DriveCamAttrib::Float(vibration, k.redlineFactor);
        }
        const float g = VibClamp(a.mChassisValue, 0.0f, 1.0f);
        const float rough = DriveCamAttrib::Float(vibration, k.roughAmplitude);
        if (g > 0.0f && rough > 0.0f) {
            Z += rough * g;
            // The roughness itself is part of the factor, so with g = 0.1 and a tuned 2 the
            // frequency drops to a fifth.
            F *= g * DriveCamAttrib::Float(vibration, k.roughFrequency);
        }
        // Level 1 reads levelKicks entry 0, and level 2 or higher reads entry 1.
        const uint32_t kick = a.mAttachmentValue > 2u ? 2u : a.mAttachmentValue;
        if (kick > 0)
            Z += VibCurve(vibration, k.engineAmplitude, v, false) * DriveCamAttrib::Float(vibration, k.levelKicks, kick - 1);
        // Nitrous, then braking, replace Z and F outright, dropping all that was gathered above.
        // Braking comes last and so wins when both apply.
        if (a.mNitrous) {
            Z = DriveCamAttrib::Float(vibration, k.nitrousAmplitude);
            F = DriveCamAttrib::Float(vibration, k.nitrousFrequency);
        }
        if (a.mBraking || a.mHandbrake) {
            Z = DriveCamAttrib::Float(vibration, k.brakingAmplitude);
            F = DriveCamAttrib::Float(vibration, k.brakingFrequency);
        }
        // mShakeBoost reaches only this engine layer. The speed layer takes mShakeScale alone, and
        // the surface and slipstream layers take neither.
        const float A = scale * Z * (mShakeScale + mShakeBoost);
        const float Sf = r1 * sf;
        const float Sa = r0 * sa * scale;
        const float Wf = sfq;
        const float Wa = mSlipstreamAmount > 0.0f ? VibCurve(vibration, k.slipAmplitude, mSlipstreamAmount, false) * sl : 0.0f;
        const float Vf = VibCurve(vibration, k.speedFrequency, v, false);
        const float Va = scale * VibCurve(vibration, k.speedAmplitude, v, false) * mShakeScale;
        CameraParams& c = mCamera->current;
        // Layers 0 to 3 are engine, surface, speed and slipstream. Except in the speed layer the
        // third axis has amplitude 0. Engine and slipstream share the same coefficients, so a
        // change to one pair breaks their match.
        VibWrite(&c.positionShake[0], {1.8f * F, 2.0f * F, 1.0f}, {0.03f * A, 0.075f * A, 0.0f});
        VibWrite(&c.rotationShake[0], {2.125f * F, 2.0f * F, 1.0f}, {0.8f * A, 0.4f * A, 0.0f});
        VibWrite(&c.positionShake[1], {3.0f * Sf, 5.0f * Sf, 1.0f}, {0.014f * Sa, 0.02f * Sa, 0.0f});
        VibWrite(&c.rotationShake[1], {7.0f * Sf, 5.5f * Sf, 1.0f}, {0.6f * Sa, 0.8f * Sa, 0.0f});
        VibWrite(&c.positionShake[2], {3.1f * Vf, 3.5f * Vf, 3.3f * Vf}, {0.1f * Va, 0.1f * Va, 0.1f * Va});
        VibWrite(&c.rotationShake[2], {2.11f * Vf, 3.13f * Vf, 3.7f * Vf}, {1.0f * Va, 1.0f * Va, 1.0f * Va});
        VibWrite(&c.positionShake[3], {1.8f * Wf, 2.0f * Wf, 1.0f}, {0.03f * Wa, 0.075f * Wa, 0.0f});
        VibWrite(&c.rotationShake[3], {2.125f * Wf, 2.0f * Wf, 1.0f}, {0.8f * Wa, 0.4f * Wa, 0.0f});
    }
    // Runs even at intensity 0, when the layers still hold the values of an earlier frame. A clock
    // reading of 4000 becomes a time of 1.
    mCamera->ApplyShake(m, float(CameraAI::Services().GameClock()) * 0.00025f, d);
}
