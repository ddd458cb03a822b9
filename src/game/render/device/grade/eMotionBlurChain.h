#pragma once
// What the screen effect's motion blur chain reads of the render globals' motion blur object: the
// camera kind of the last update, the two further values, the opacity, the four corner offsets and
// the blur material of the start-up schemas. The surfaces of the chain are the caller's.
#include "game/render/device/effects/cScreenEffect.h"
#include "game/render/device/grade/MotionBlur.h"

cScreenEffect::BlurChainInput eMotionBlurChainInput(const MotionBlur& blur);
