/*
 * Turns the motion seen by a view into a blur amount. UpdateMotionBlur asks the installed source
 * for the tracked velocity or point, brings it into view space, maps its scaled length through
 * SpeedTerm and derives the corner offsets and opacity. The setters change the thresholds, scales
 * and reference it reads, so they take effect from the next update. Results stay in one shared
 * object, where the blur chain picks them up.
 */
#include "game/render/device/grade/MotionBlur.h"

#include "game/core/math/bMatrix.h"
#include "game/render/device/eView.h"
#include "game/render/device/grade/IVisualTreatment.h"

#include <algorithm>
#include <cmath>

namespace {

eMotionBlurTracked DefaultTracked(const eView* view)
{
    eMotionBlurTracked t;
    if (view == nullptr)
        return t;
    const eCameraMover* mover = view->GetCameraMover();
    const eCamera* camera = mover ? mover->GetCamera() : nullptr;
    if (camera) {
        t.present = true;
        t.velocity = camera->velocity;
    }
    return t;
}

eMotionBlurTrackedSource gTrackedSource = &DefaultTracked;

} // namespace

void eSetMotionBlurTrackedSource(eMotionBlurTrackedSource source)
{
    // Null brings the default back, so the pointer is never null and UpdateMotionBlur can call it
    // unchecked.
    gTrackedSource = source ? source : &DefaultTracked;
}

MotionBlur::MotionBlur() = default;

void MotionBlur::SetDefaultMotionBlur()
{
    reference = {0.0f, 0.0f, 0.0f};
    cameraKindMask = 8;
    scales[0] = scales[1] = scales[2] = 1.0f;
    further[0] = 8.0f;
    further[1] = 70.0f;
    customSettings = 0;
    lowThresholdMph = 40.0f;
    highThresholdMph = 140.0f;
}

void MotionBlur::SetCustomMotionBlur(float scale18, float scale2, float scale4, float further0, float further1)
{
    // The camera-kind mask and the reference are left as they were; only SetDefaultMotionBlur
    // resets those.
    lowThresholdMph = 10.0f;
    highThresholdMph = 130.0f;
    scales[0] = scale18;
    scales[1] = scale2;
    scales[2] = scale4;
    further[0] = further0;
    further[1] = further1;
    customSettings = 1;
}

void MotionBlur::SetMotionBlurReference(const bVector3& point)
{
    reference = point;
}

float MotionBlur::SpeedTerm(float s) const
{
    const float t0 = lowThresholdMph * kMotionBlurMphToUnits;
    const float t1 = highThresholdMph * kMotionBlurMphToUnits;
    if (s <= t0)
        return 0.0f;
    // The second test keeps equal or swapped thresholds from reaching the division with a zero or
    // negative range.
    if (s >= t1 || !(t1 > t0))
        return 0.5f;
    // The cap is met halfway: with thresholds of 40 and 140 mph, 65 mph gives 0.25 and 90 mph
    // already gives 0.5.
    return std::min((s - t0) / (t1 - t0), 0.5f);
}

int MotionBlur::UpdateMotionBlur(const eView* view, uint32_t kind)
{
    lastView = view;
    lastCameraKind = kind;
    if ((kind & cameraKindMask) == 0)
        return 0;

    const eMotionBlurTracked tracked = gTrackedSource(view);
    bMatrix4 viewMatrix;
    bIdentityMatrix(&viewMatrix);
    if (view)
        viewMatrix = view->Matrices().view;
    const bVector3 velocity = tracked.present ? tracked.velocity : bVector3{0.0f, 0.0f, 0.0f};

    bool known = true;
    bVector3 motion{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    switch (kind) {
    case 1:
    case 8:
        bRotateVector(&velocity, &viewMatrix, &motion);
        scale = scales[0];
        break;
    case 2: {
        const bVector3 relative = reference - velocity;
        bRotateVector(&relative, &viewMatrix, &motion);
        scale = scales[1];
        break;
    }
    case 4: {
        bVector3 p;
        bTransformPoint(&tracked.referencePoint, &viewMatrix, &p);
        // Here the point's distance from the view's origin stands in for a speed, so at scale 1 a
        // low threshold of 40 mph (about 17.9 units) is passed at roughly 0.09 units.
        motion = p * 200.0f;
        scale = scales[2];
        break;
    }
    default:
        known = false;
        break;
    }
    if (known) {
        speed = bLength(motion) * scale;
        bVector3 unit = bUnitOrZero(motion);
        direction = unit * scale;
    } else {
        speed = 0.0f;
        direction = {0.0f, 0.0f, 1.0f};
    }

    const float o = SpeedTerm(speed);
    const cVisualTreatmentPC* treatment = GetVisualTreatment(1);
    const float minimum = treatment ? treatment->minimumMotionBlur : 0.0f;
    const float strength = treatment ? treatment->motionBlurStrength : 0.0f;
    const float m = std::max(o, minimum);
    const float b = (strength * 1.2f + 1.2f) * m * 0.01f;
    // Speed and direction are already new at this point, but opacity and corner offsets still hold
    // an earlier update's values, so callers must check the result before using them.
    if (b <= 0.0f)
        return 0;
    const float x = direction.x, y = direction.y, z = direction.z;
    // x and y shift both corners alike while z pushes them apart: direction (0, 0, 1) gives -b,
    // -b, b, b.
    cornerOffsets[0] = (-x - z) * b;
    cornerOffsets[1] = (-y - z) * b;
    cornerOffsets[2] = (z - x) * b;
    cornerOffsets[3] = (z - y) * b;
    opacity = std::clamp(4.0f * m, 0.0f, 1.0f);
    return 1;
}

MotionBlur& eGetMotionBlur()
{
    static MotionBlur blur;
    return blur;
}
