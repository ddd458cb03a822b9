// The animation system's hooks of the camera seam (forwarded by the cameras' installed object).
#include "game/camera/anim/AnimCameraSeam.h"

#include "game/camera/anim/AnimSys.h"

namespace AnimCameraSeam {

void CreateAnimationSingletons()
{
    AnimSys::Get()->CreateRegistries();
}

void StartAnimation()
{
    AnimSys::Get()->Start();
}

void ResetAnimation()
{
    AnimSys::Get()->Stop();
}

} // namespace AnimCameraSeam
