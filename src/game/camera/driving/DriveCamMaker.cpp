// The driving mover's maker, installed before the program's main function runs so that every
// action that asks for mover kind 1 gets the driving camera.
#include "game/camera/driving/DrivingCameraMover.h"
#include "game/camera/spine/CameraMoverFactory.h"

namespace {

CameraMover* MakeDrivingCameraMover(const CameraMoverRequest& r)
{
    return new DrivingCameraMover(r.view, r.anchor, r.cameraSet, r.pov >= 0 ? r.pov : 2, r.blendIn);
}

[[maybe_unused]] const bool gDrivingMoverInstalled = [] {
    SetCameraMoverMaker(CameraMover::kDriving, MakeDrivingCameraMover);
    return true;
}();

} // namespace

void InstallDrivingCameraMover()
{
    SetCameraMoverMaker(CameraMover::kDriving, MakeDrivingCameraMover);
}
