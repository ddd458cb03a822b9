#pragma once
// The animation system's share of the camera subsystem's seam: boot creates its registries, a
// track's gameplay load starts its simulation task and the track's unload stops it. The camera
// seam's installed object forwards these hooks here.
#include "game/core/math/bMatrix.h"

#include <cstdint>

namespace AnimCameraSeam {
void CreateAnimationSingletons();
void StartAnimation();
void ResetAnimation();
// The rig instances of articulated props (world-category entities of one skeleton part).
bool CreateRigInstance(uint32_t worldId, uint32_t rigHash);
bool SetRigAnimation(uint32_t worldId, uint32_t animation);
void ReleaseRigInstance(uint32_t worldId);
const bMatrix4* RigSkinningMatrices(uint32_t worldId, int* count);
} // namespace AnimCameraSeam
