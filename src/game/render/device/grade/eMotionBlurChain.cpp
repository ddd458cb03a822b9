/*
 * Packs the blur object's last results into the chain's input, so it belongs after
 * UpdateMotionBlur has returned 1. The surfaces are filled in later, when the chain is drawn.
 */
#include "game/render/device/grade/eMotionBlurChain.h"

#include "game/render/device/materials/eFixedEffectSchemas.h"

cScreenEffect::BlurChainInput eMotionBlurChainInput(const MotionBlur& blur)
{
    cScreenEffect::BlurChainInput in;
    in.cameraKind = int32_t(blur.lastCameraKind);
    in.p0 = blur.further[0];
    in.p1 = blur.further[1];
    in.opacity = blur.opacity;
    for (int i = 0; i < 4; ++i)
        in.corners[i] = blur.cornerOffsets[i];
    if (eFixedEffectObjects* objects = eGetFixedEffectObjects())
        in.material = &objects->motionBlur;
    return in;
}
