#pragma once
// The animation system's share of the camera subsystem's seam: boot creates its registries, a
// track's gameplay load starts its simulation task and the track's unload stops it. The camera
// seam's installed object forwards these hooks here.
namespace AnimCameraSeam {
void CreateAnimationSingletons();
void StartAnimation();
void ResetAnimation();
} // namespace AnimCameraSeam
