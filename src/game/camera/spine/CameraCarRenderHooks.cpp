// The cameras' answers to the car render side: which car a view's mover follows and whether its
// camera sits inside that car. Registered before the program's main function runs.
#include "game/camera/spine/CameraMover.h"
#include "game/render/cars/CarRenderConn.h"

namespace {

const CameraMover* AsCameraMover(const eCameraMover* mover) { return dynamic_cast<const CameraMover*>(mover); }

uint32_t CameraTargetOf(const eCameraMover* mover)
{
    const CameraMover* m = AsCameraMover(mover);
    return m != nullptr ? m->GetAnchorWorldID() : 0u;
}

bool CameraIsFirstPerson(const eCameraMover* mover)
{
    const CameraMover* m = AsCameraMover(mover);
    return m != nullptr && m->IsFirstPersonView();
}

[[maybe_unused]] const bool gCarRenderCameraHooksInstalled = [] {
    CarRenderCameraHooks hooks;
    hooks.targetOf = &CameraTargetOf;
    hooks.firstPerson = &CameraIsFirstPerson;
    SetCarRenderCameraHooks(hooks);
    return true;
}();

} // namespace
