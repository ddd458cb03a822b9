/*
 * Turns the current element values of a playing take into settings for the render camera and for
 * the targets behind ICETargets(). The handlers read elements from the take in UpdateCamera or
 * UpdateSim and write at once; Reset and OnStop, where a handler has them, put a neutral or saved
 * state back. Camera writes look the camera up again on every call and are dropped when there is
 * none. Events, overlays and smoke also carry state from one update to the next, so their results
 * depend on the calls that came before. The two focus handlers write the same four camera values,
 * so their relative order matters.
 */
#include "game/camera/cinematic/ICEUserChannels.h"

#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEInterfaces.h"
#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/camera/spine/Camera.h"
#include "game/core/math/bAngle.h"

#include <cmath>

namespace {

// Null until ICESetAnchorFreezeHook is called, and again if null is passed there, so callers test
// it first.
ICEAnchorFreezeHook gAnchorFreezeHook = nullptr;

// A NaN passes through unchanged, because both comparisons are false for it.
float ICEUcClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// While CameraFrozen is set nothing is written, not even the zeros of a Reset, so a frozen camera
// keeps the depth of field it has.
void ICEWriteDepthOfField(const float values[4])
{
    Camera* camera = ICEUserCamera();
    if (camera == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        if (!CameraFrozen)
            camera->current.depthOfField[i] = values[i];
}

ICEUserTargets& ICETargets()
{
    return Seam<ICEUserTargets>::Get();
}

} // namespace

// Null when there is no mover or the mover has no camera, so the result must be tested before use.
Camera* ICEUserCamera()
{
    ICECameraMover* mover = ICEManager::GetMover();
    ICECamera* camera = mover != nullptr ? mover->GetCamera() : nullptr;
    return camera != nullptr ? camera->GetRenderCamera() : nullptr;
}

void ICESetAnchorFreezeHook(ICEAnchorFreezeHook hook)
{
    gAnchorFreezeHook = hook;
}

// ---- lens, fade, letterbox ----

void ICEUserChannelLens::UpdateCamera(ICETake* take, float)
{
    Camera* camera = ICEUserCamera();
    if (camera == nullptr)
        return;
    // The override element picks which of two lens lengths counts. The clamp comes before the
    // conversion, so the angle is computed from a length between 10 and 500.
    const float f = ICEUcClamp(take->GetFloat(take->GetInt(ICE::kLensOverride) != 0 ? ICE::kLensLengthAux : ICE::kLensLength),
                               10.0f, 500.0f);
    if (!CameraFrozen)
        camera->current.fieldOfView = uint16_t(bFocalLengthToFov(f));
}

void ICEUserChannelFade::Clear()
{
    // Unlike the lens and depth of field, the fade is written even while CameraFrozen is set.
    if (Camera* camera = ICEUserCamera())
        for (float& v : camera->current.fadeColour)
            v = 0.0f;
}

void ICEUserChannelFade::UpdateCamera(ICETake* take, float)
{
    Camera* camera = ICEUserCamera();
    if (camera == nullptr)
        return;
    // Black, white, red, green and blue, indexed by the colour element. Any other index returns
    // below and leaves the previous fade in place.
    static const float kColours[5][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int colour = take->GetInt(ICE::kFadeToColor);
    if (colour < 0 || colour > 4)
        return;
    // The element is a percentage: 50 becomes 0.5, and 120 is held at 1.
    const float a = ICEUcClamp(take->GetFloat(ICE::kFade) * 0.01f, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
        camera->current.fadeColour[i] = kColours[colour][i];
    camera->current.fadeColour[3] = a;
}

void ICEUserChannelLetterBox::Clear()
{
    if (Camera* camera = ICEUserCamera())
        camera->current.lensA = 0.0f;
}

void ICEUserChannelLetterBox::UpdateCamera(ICETake* take, float)
{
    // A percentage of size: with the default size, 100 gives 0.2435 and 50 gives 0.12175.
    if (Camera* camera = ICEUserCamera())
        camera->current.lensA = size * ICEUcClamp(take->GetFloat(ICE::kLetterbox) * 0.01f, 0.0f, 1.0f);
}

// ---- event tags ----

void ICEUserChannelEvents::Fire(const ICETake& take, int from, int to)
{
    // Walks every segment in the range, so tags that a long step jumped over are still delivered.
    // A tag equal to the one before it is not sent again: 5, 5 fires once, while 5, 0, 5 fires
    // twice because the 0 is remembered too. This also lets the current segment be passed in on
    // every update without repeating its tag.
    for (int i = from; i <= to; ++i) {
        const int32_t tag = take.GetKeyValueInt(ICE::kEventTag, i);
        if (tag != 0 && tag != lastTag && ICETargets().HasSceneService())
            ICETargets().HandleEventTag(tag);
        lastTag = tag;
    }
}

void ICEUserChannelEvents::UpdateSim(ICETake* take, float)
{
    // At the start of the take the history is dropped, so the first tag fires even if it equals
    // the last one of the previous run.
    if (take->GetTime() <= 0.0f) {
        lastSegment = -1;
        lastTag = 0;
    }
    const int s = take->CurrentSegment(ICE::kChTag);
    // 0xFFFF is the initial value of ChannelState::current and means that no segment has been
    // chosen.
    if (s == 0xFFFF)
        return;
    if (lastSegment == -1)
        lastSegment = int16_t(s);
    // After a jump back, say from segment 4 to 2, nothing fires in this update; the next one
    // starts again from segment 2.
    if (s >= lastSegment)
        Fire(*take, lastSegment, s);
    lastSegment = int16_t(s);
}

void ICEUserChannelEvents::OnStop()
{
    if (ICETake* take = ICEManager::GetActiveTake()) {
        const int a = take->Channel(ICE::kChTag).segmentCount;
        // A take stopped early still delivers its remaining tags: with 5 segments and a stop in
        // segment 2, segments 2 to 4 go through Fire. Setting lastSegment to the count makes a
        // second stop fire nothing. A negative lastSegment means no segment was reached since the
        // start or restart, and then no tags are sent.
        if (a > 0 && lastSegment >= 0) {
            Fire(*take, lastSegment, a - 1);
            lastSegment = int16_t(a);
        }
    }
    ICETargets().ClearEffectOverride();
}

// ---- overlays ----

const char* ICEUserChannelOverlays::PackageName(int id)
{
    static const char* const kNames[6] = {"<NONE>", "FLASHERS.fng", "DOTS.fng", "DUX.fng", "WINGS.fng",
                                          "Transition_01.fng"};
    return id >= 0 && id < 6 ? kNames[id] : kNames[0];
}

void ICEUserChannelOverlays::Show(int id)
{
    // Hide has to run first: an id held without the pending bit makes this return before anything
    // is pushed.
    if ((shown & kIdMask) != 0 && (shown & kPending) == 0)
        return;
    shown = uint8_t(id);
    ICETargets().PushPackage(PackageName(id), 103);
}

void ICEUserChannelOverlays::Hide()
{
    const int id = shown & kIdMask;
    if (id == 0)
        return;
    // A package that has not finished loading cannot be popped yet, so its id is kept with the
    // pending bit set, for example 3 becomes 131. The next Hide masks the bit off, finds 3 again
    // and retries.
    if (ICETargets().IsPackageLoaded(PackageName(id))) {
        ICETargets().PopPackage(PackageName(id));
        shown = 0;
    } else {
        shown = uint8_t(shown | kPending);
    }
}

void ICEUserChannelOverlays::UpdateCamera(ICETake* take, float)
{
    // Forgetting the last overlay at the start lets a replayed take show the same overlay again.
    if (take->GetTime() <= 0.0f)
        lastOverlay = 0;
    const int o = take->GetInt(ICE::kOverlay);
    if (o > 0 && o != lastOverlay) {
        Hide();
        Show(o);
    } else if (o == 0) {
        // Runs on every update while the element is 0, which is what completes a hide left
        // pending.
        Hide();
    }
    lastOverlay = o;
}

// ---- depth of field ----

void ICEUserChannelFocus::Reset()
{
    const float zero[4] = {};
    ICEWriteDepthOfField(zero);
}

void ICEUserChannelFocus::UpdateCamera(ICETake* take, float)
{
    const float a = take->GetFloat(ICE::kAperture);
    const float l = take->GetFloat(ICE::kLensLength);
    const float s0 = take->GetFloat(ICE::kFocalDistance);
    float out[4] = {};
    // An aperture outside 0 to 37 leaves all four values at zero. Inside, it is rounded to a step
    // k and the f-number is 2^(k/6): step 6 gives 2, step 12 gives 4. The cap of 36 is needed
    // because 36.5 rounds up to 37.
    if (a >= 0.0f && a < 37.0f) {
        const int k = ICE::SaturateToInt(std::floor(a + 0.5f));
        const float n = k < 1 ? 1.0f : std::pow(2.0f, float(k < 36 ? k : 36) / 6.0f);
        // The hyperfocal distance in millimetres, with a circle of confusion of 0.03. A 50 mm lens
        // at f-number 2 gives about 41717.
        const float h = l * l / (n * 0.03f) + l;
        // Keeping the subject at least 1 mm beyond the lens length keeps the divisor s - l below
        // from reaching zero.
        const float s = std::fmax(l + 1.0f, s0 * 1000.0f);
        const float nearD = (h - l) * s / (h + s - 2.0f * l);
        // From the hyperfocal distance on, the far limit is infinite, and 1e8 stands for that.
        // With the lens above focused at 5 m, near is about 4469 and far about 5674, so the centre
        // is 5.07 and the depth 1.205 after the division by 1000.
        float farD = h - s > 1e-8f ? (h - l) * s / (h - s) : 1e8f;
        if (farD < nearD)
            farD = nearD + 1.0f;
        out[0] = std::fmax((farD + nearD) / 2.0f / 1000.0f, 0.0f);
        out[1] = std::fmax((farD - nearD) / 1000.0f, 0.0f);
        out[2] = (l / (s - l)) * (l / n) + 1.0f;
        out[3] = 3.0f;
    }
    ICEWriteDepthOfField(out);
}

void ICEUserChannelRawFocus::Reset()
{
    const float zero[4] = {};
    ICEWriteDepthOfField(zero);
}

void ICEUserChannelRawFocus::UpdateCamera(ICETake* take, float)
{
    // Without the override nothing is written, so whatever ICEUserChannelFocus put there stays.
    if (take->GetInt(ICE::kRawFocusOverride) == 0)
        return;
    const float a = take->GetFloat(ICE::kNearFocus), b = take->GetFloat(ICE::kFarFocus);
    // The two distances may be given in either order.
    const float n = std::fmin(a, b), f = std::fmax(a, b);
    float out[4] = {std::fmax((f + n) / 2.0f, 0.0f), std::fmax(f - n, 0.0f), 2.0f * take->GetFloat(ICE::kBlurFalloff),
                    3.0f * take->GetFloat(ICE::kBlurIntensity)};
    // Holds for a blur intensity below 1. The sharp range is widened in proportion: at intensity
    // 0.5 a range of 4 becomes 8. If near and far coincide, the centre distance is widened
    // instead. Close to zero, all values are cleared, which also avoids dividing by zero.
    if (out[3] < 3.0f) {
        if (out[3] <= 0.001f)
            out[0] = out[1] = out[2] = out[3] = 0.0f;
        else
            out[1] = 3.0f / out[3] * (out[1] > 0.001f ? out[1] : out[0]);
    }
    ICEWriteDepthOfField(out);
}

// ---- freeze ----

void ICEUserChannelFreezeBomb::OnTakeStart()
{
    target = ICETargets().GetFreezeTarget();
}

void ICEUserChannelFreezeBomb::OnTakeRestart()
{
    // Applies the freeze state at once instead of waiting for the next update.
    if (ICETake* take = ICEManager::GetActiveTake())
        UpdateSim(take, 0.0f);
}

void ICEUserChannelFreezeBomb::UpdateSim(ICETake* take, float)
{
    target = ICETargets().GetFreezeTarget();
    lastTake = take;
    if (target == nullptr)
        return;
    if (take->GetInt(ICE::kFreezeActive) == 0) {
        target->flag = 0;
        target->frame = 0;
        ICETargets().FreezeWorldProps(false);
        return;
    }
    int frame = take->GetInt(ICE::kFreezeFrame);
    // Frame 0 means the key has no frame yet. It is derived from the start of the segment, not
    // from the current time, so the frame stays the same throughout the segment: length 10 with a
    // start at 0.25 gives 75. The result is stored in the key for later evaluations.
    if (frame == 0) {
        const int s = take->CurrentSegment(ICE::kChFreeze);
        frame = ICE::SaturateToInt(take->GetLength() * take->GetCurrentSegmentStart(ICE::kChFreeze) * 30.0f);
        if (s != 0xFFFF)
            take->SetKeyValue(ICE::kFreezeFrame, s, uint32_t(frame));
    }
    target->flag = 1;
    target->frame = frame;
    ICETargets().FreezeWorldProps(true);
}

void ICEUserChannelFreezeBomb::OnStop()
{
    // Asked of the service again: the scene the target was fetched from may have gone since.
    target = ICETargets().GetFreezeTarget();
    if (target != nullptr) {
        target->flag = 0;
        target->frame = 0;
    }
    target = nullptr;
    // Done even without a target, so the props are released when the scene has already gone.
    ICETargets().FreezeWorldProps(false);
}

// ---- lens flare, colour, gradient ----

void ICEUserChannelLensFlare::Off()
{
    ICETargets().SetFlare(1.0f, 1.0f);
    ICETargets().SetSunOverride(false, 0.0f, 0.0f, 0.0f);
}

void ICEUserChannelLensFlare::UpdateCamera(ICETake* take, float)
{
    if (take->GetInt(ICE::kLensFlareOverride) == 0) {
        Off();
        return;
    }
    ICETargets().SetFlare(take->GetFloat(ICE::kLensFlareBlend), take->GetFloat(ICE::kLensFlareScale));
    const int g = ICETargets().HasSceneService() ? ICETargets().GetSceneHeading() : 0;
    // Converts degrees to a 16-bit angle, subtracts the scene heading and converts back. The mask
    // wraps negative results: 90 degrees with a heading of 32768 comes out as about 270.
    const auto rebase = [g](float degrees) {
        const int a = (ICE::SaturateToInt(degrees * 182.04445f) - g) & 0xFFFF;
        return float(a) * 360.0f / 65536.0f;
    };
    ICETargets().SetSunOverride(true, rebase(take->GetFloat(ICE::kLensFlareLat)), take->GetFloat(ICE::kLensFlareSunV),
                                rebase(take->GetFloat(ICE::kLensFlareFlareV)));
}

void ICEUserChannelColour::UpdateCamera(ICETake* take, float)
{
    // With the override off, read keeps the values of the last update that had it on.
    if (take->GetInt(ICE::kColourOverride) == 0)
        return;
    read[0] = take->GetFloat(ICE::kColourTintCX);
    read[1] = take->GetFloat(ICE::kColourTintCY);
    read[2] = take->GetFloat(ICE::kColourTintCZ);
    read[3] = take->GetFloat(ICE::kColourSaturation);
}

void ICEUserChannelGradFilter::HsvToRgb(float h, float s, float v, float rgb[3])
{
    // Subtracting the floor wraps any hue into one turn, so -0.25 acts as 0.75. Rounding can still
    // give exactly 6 for a tiny negative hue, and the modulo brings that back to sector 0. Hue 0.5
    // at full saturation and value lands in sector 3 and gives 0, 1, 1.
    h = (h - std::floor(h)) * 6.0f;
    const int sector = int(h) % 6;
    const float f = h - std::floor(h);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int i = 0; i < 3; ++i)
        rgb[i] = table[sector][i];
}

void ICEUserChannelGradFilter::Off()
{
    const float zero[11] = {};
    ICETargets().SetGradientFilter(zero);
}

void ICEUserChannelGradFilter::UpdateCamera(ICETake* take, float)
{
    if (take->GetInt(ICE::kGradOverride) == 0) {
        Off();
        return;
    }
    // The five listed values fill the front; the loop below puts the start colour at 5 to 7 and
    // the end colour at 8 to 10.
    float v[11] = {take->GetFloat(ICE::kGradRadiusX), take->GetFloat(ICE::kGradRadiusY),
                   take->GetFloat(ICE::kGradIntensity), take->GetFloat(ICE::kGradPosX), take->GetFloat(ICE::kGradPosY)};
    const int first[2] = {ICE::kGradStartCX, ICE::kGradEndCX};
    for (int c = 0; c < 2; ++c) {
        // Relies on the three element ids of a colour being consecutive. The colour is stored as a
        // vector: the angle of x and y is the hue, their length the saturation and z the value, so
        // 0.3 and 0.4 give a saturation of 0.5.
        const float x = take->GetFloat(first[c]), y = take->GetFloat(first[c] + 1), z = take->GetFloat(first[c] + 2);
        const float hue = float(bATan2(y, x)) / 65536.0f;
        const float sat = std::fmin(std::sqrt(x * x + y * y), 1.0f);
        HsvToRgb(hue, sat, z, v + 5 + 3 * c);
    }
    ICETargets().SetGradientFilter(v);
}

// ---- anchor freeze, smoke, motion blur ----

ICEUserChannelAnchorFreeze::~ICEUserChannelAnchorFreeze()
{
    // Lifts the freeze also when the handler is destroyed without a stop.
    if (gAnchorFreezeHook != nullptr)
        gAnchorFreezeHook(0.0f);
}

void ICEUserChannelAnchorFreeze::OnStop()
{
    if (gAnchorFreezeHook != nullptr)
        gAnchorFreezeHook(0.0f);
}

void ICEUserChannelAnchorFreeze::UpdateSim(ICETake* take, float)
{
    if (gAnchorFreezeHook != nullptr)
        gAnchorFreezeHook(take->GetInt(ICE::kAnchorFreezeActive) != 0 ? 1.0f : 0.0f);
}

void ICEUserChannelSmoke::Reset()
{
    // These settings come back on stop and whenever the smoke element is inactive. Reset must run
    // before the take's own settings are applied, or those would be saved instead.
    saved = ICETargets().GetSmokeSettings();
}

void ICEUserChannelSmoke::OnStop()
{
    ICETargets().SetSmokeSettings(saved);
}

void ICEUserChannelSmoke::UpdateSim(ICETake* take, float)
{
    if (take->GetInt(ICE::kSmokeActive) == 0) {
        ICETargets().SetSmokeSettings(saved);
        return;
    }
    ICESmokeSettings s;
    const bool emit = take->GetInt(ICE::kSmokeEmitter) != 0;
    // The third switch is the heat haze's; the other three are the emitters'.
    for (int i = 0; i < 4; ++i)
        s.switches[i] = uint8_t(emit ? 1 : 0);
    // Heat haze needs the emitter switch as well: emitter on with heat off gives 1, 1, 0, 1, and
    // emitter off gives four zeros.
    s.switches[ICESmokeSettings::kHeatSwitch] = uint8_t(emit ? (take->GetInt(ICE::kSmokeHeat) != 0) : 0);
    s.limit = take->GetFloat(ICE::kSmokeLimit);
    ICETargets().SetSmokeSettings(s);
    if (take->GetInt(ICE::kSmokeKill) != 0)
        ICETargets().KillSmokeEmitters();
}

void ICEUserChannelMotionBlur::Reset()
{
    ICETargets().MotionBlurDefaults();
}

void ICEUserChannelMotionBlur::UpdateCamera(ICETake* take, float)
{
    if (take->GetInt(ICE::kMotionBlurOverride) == 0) {
        ICETargets().MotionBlurDefaults();
        return;
    }
    const float v[5] = {take->GetFloat(ICE::kMotionBlurScaleWorld), take->GetFloat(ICE::kMotionBlurScaleCar),
                        take->GetFloat(ICE::kMotionBlurScaleRotating), take->GetFloat(ICE::kMotionBlurNear),
                        take->GetFloat(ICE::kMotionBlurFar)};
    ICETargets().SetMotionBlurOverride(v);
    static const int kTypes[5] = {1, 2, 3, 4, 7};
    const int type = take->GetInt(ICE::kMotionBlurType);
    // An index outside the table leaves the blur type as it was.
    if (type >= 0 && type < 5)
        ICETargets().SetMotionBlurType(kTypes[type]);
    const int avatar = take->GetInt(ICE::kAvatarMBlur);
    // The avatar element counts from 1, so 1 asks for avatar 0. Without a scene manager the
    // velocity is left alone; there is no fall back to the anchor, which serves values below 1.
    if (avatar >= 1) {
        if (ICESceneManager* scenes = ICEManager::GetSceneManager()) {
            const bVector3 vel = scenes->GetAvatarVelocity(avatar - 1);
            ICETargets().SetMotionBlurVelocity(vel.x, vel.y, vel.z);
        }
    } else if (ICECameraMover* mover = ICEManager::GetMover()) {
        if (ICECameraAnchor* anchor = mover->GetAnchor())
            if (const bVector3* vel = anchor->GetVelocity())
                ICETargets().SetMotionBlurVelocity(vel->x, vel->y, vel->z);
    }
}

void ICEAddUserChannels(ICEChannelManager* manager)
{
    // Focus is added before raw focus, and both write the camera's depth of field; a manager that
    // runs handlers in the order added lets raw focus have the last word.
    manager->Add(new ICEUserChannelLens);
    manager->Add(new ICEUserChannelFade);
    manager->Add(new ICEUserChannelLetterBox);
    manager->Add(new ICEUserChannelEvents);
    manager->Add(new ICEUserChannelOverlays);
    manager->Add(new ICEUserChannelFocus);
    manager->Add(new ICEUserChannelRawFocus);
    manager->Add(new ICEUserChannelFreezeBomb);
    manager->Add(new ICEUserChannelLensFlare);
    manager->Add(new ICEUserChannelColour);
    manager->Add(new ICEUserChannelGradFilter);
    manager->Add(new ICEUserChannelAnchorFreeze);
    manager->Add(new ICEUserChannelSmoke);
    manager->Add(new ICEUserChannelMotionBlur);
}
