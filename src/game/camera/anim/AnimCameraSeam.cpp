// The animation system's share of the camera subsystem's seam: boot creates its registries, a
// track's gameplay load starts its simulation task and the track's unload stops it. The other
// camera operations keep their do-nothing answers until the cameras themselves are built.
#include "game/camera/ICameras.h"
#include "game/camera/anim/AnimSys.h"

namespace {

class AnimationCameras : public ICameras {
public:
    void CreateAnimationSingletons() override { AnimSys::Get()->CreateRegistries(); }
    void StartAnimation() override { AnimSys::Get()->Start(); }
    void ResetAnimation() override { AnimSys::Get()->Stop(); }
};

AnimationCameras gAnimationCameras;
[[maybe_unused]] const bool gAnimationCamerasInstalled = (Seam<ICameras>::Install(&gAnimationCameras), true);

} // namespace
