/*
 * Follows the camera from zone to zone and passes a from look, a to look and a blend factor to the
 * applyLook hook. Update does nothing until Init has set the manager active, and hooks set before
 * Init also receive its first look. Looks travel as hashed name keys, which
 * ApplyVisualLookToTreatments resolves to collections for the renderer.
 */
#include "game/render/cars/VisualLookManager.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/grade/IVisualTreatment.h"

#include <algorithm>
#include <cmath>

namespace {
VisualLookZoneFn gZoneSource = nullptr;
} // namespace

void SetVisualLookZoneSource(VisualLookZoneFn zoneAt) { gZoneSource = zoneAt; }
VisualLookZoneFn GetVisualLookZoneSource() { return gZoneSource; }

void ApplyVisualLookToTreatments(uint32_t fromLook, uint32_t toLook, float blend)
{
    const Attrib::Collection* from = Attrib::FindCollection(kVisualLookZoneClassKey, fromLook);
    const Attrib::Collection* to = Attrib::FindCollection(kVisualLookZoneClassKey, toLook);
    for (int n = 1; n <= 2; ++n)
        if (cVisualTreatmentPC* treatment = GetVisualTreatment(n)) {
            treatment->baseLook = from;
            treatment->secondLook = to;
            treatment->lookBlendFactor = std::clamp(blend, 0.0f, 1.0f);
        }
}

uint32_t VisualLookManager::KeyOf(const char* lookName) { return Attrib::StringToKey(lookName); }

void VisualLookManager::Init()
{
    // With all three keys equal, the blend factor makes no difference until a zone changes.
    mCurrent = mTarget = mBlendFrom = KeyOf("default");
    mPosition = 1.0f;
    mRunning = false;
    mActive = true;
    mHavePosition = false;
    Apply(0.0f);
}

uint32_t VisualLookManager::LookHere(const bVector3& camera, float* duration) const
{
    // Without a zone hook the caller's duration stays as it was, 1 second in Update.
    const char* name = mHooks.zoneAt != nullptr ? mHooks.zoneAt(camera.x, camera.y, duration) : nullptr;
    return KeyOf(name != nullptr ? name : "default");
}

void VisualLookManager::Apply(float blend)
{
    if (mHooks.applyLook != nullptr)
        mHooks.applyLook(mBlendFrom, mTarget, blend);
}

void VisualLookManager::Update(bool force)
{
    if (!mActive)
        return;
    bVector3 camera{};
    if (mHooks.cameraPosition == nullptr || !mHooks.cameraPosition(&camera))
        return;
    const bVector3 d = camera - mLastCamera;
    // The first update after Init counts as no movement, since there is no earlier position to
    // measure from.
    const float moved = mHavePosition ? std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) : 0.0f;
    mLastCamera = camera;
    mHavePosition = true;
    const float now = mHooks.gameTime != nullptr ? mHooks.gameTime() : 0.0f;
    float duration = 1.0f;
    if (force || moved > 10.0f) {
        const uint32_t here = LookHere(camera, &duration);
        mChanges += here != mCurrent ? 1u : 0u;
        mTarget = mCurrent = mBlendFrom = here;
        mPosition = 1.0f;
        mRunning = false;
        Apply(1.0f);
        return;
    }
    // The zone is looked up only between blends, so a zone entered during one is noticed after it
    // ends.
    if (!mRunning) {
        const uint32_t here = LookHere(camera, &duration);
        if (here != mCurrent) {
            ++mChanges;
            mBlendFrom = mCurrent;
            mTarget = here;
            mPosition = 0.0f;
            // A duration of zero or less completes the blend on the next update.
            mDuration = duration > 0.0f ? duration : 0.0f;
            mRunning = true;
            mLastTime = now;
        }
        Apply(0.0f);
        return;
    }
    // The running blend advances with the player car's speed.
    float speed = 0.0f;
    if (mHooks.playerSpeed == nullptr || !mHooks.playerSpeed(&speed))
        speed = 0.0f;
    const float rate = std::clamp(speed / 30.0f, 0.0f, 1.0f);
    const float elapsed = std::max(now - mLastTime, 0.0f);
    mLastTime = now;
    // At 15 m/s the rate is 0.5, so 0.1 s of a 2 s blend adds 0.025; a standing car holds the
    // position.
    mPosition = mDuration > 0.0f ? std::min(mPosition + elapsed * rate / mDuration, 1.0f) : 1.0f;
    if (mPosition >= 1.0f) {
        mRunning = false;
        mCurrent = mTarget;
    }
    Apply(mPosition);
}
