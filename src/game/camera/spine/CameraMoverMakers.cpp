// The makers of the fixed-rig, roadside and cop-cut movers, installed before the program's main
// function runs so that every action that asks for these kinds gets the real mover.
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/camera/spine/RaceStartCameraMover.h"
#include "game/camera/spine/RearViewMirrorCameraMover.h"
#include "game/camera/spine/ShowcaseCameraMover.h"
#include "game/camera/spine/TrackCarCameraMover.h"
#include "game/camera/spine/TrackCopCameraMover.h"

namespace {

CameraMover* MakeRearViewMirrorMover(const CameraMoverRequest& r)
{
    return new RearViewMirrorCameraMover(r.view, r.anchor);
}

CameraMover* MakeTrackCarMover(const CameraMoverRequest& r)
{
    return new TrackCarCameraMover(r.view, r.anchor, false);
}

// The request's subject is not passed on; the mover receives the director instead.
CameraMover* MakeTrackCopMover(const CameraMoverRequest& r)
{
    return new TrackCopCameraMover(r.view, r.anchor, r.director, false);
}

// Of the makers here, only this one reads the request's flip.
CameraMover* MakeShowcaseMover(const CameraMoverRequest& r)
{
    return new ShowcaseCameraMover(r.view, r.anchor, r.flip);
}

// Position and heading are read from the director when the mover is made, so they must be set
// before the request. Without a director the mover gets the origin and heading 0.
CameraMover* MakeRaceStartMover(const CameraMoverRequest& r)
{
    const bVector3 position = r.director != nullptr ? r.director->mRaceStartPosition : bVector3{0.0f, 0.0f, 0.0f};
    const uint16_t heading = r.director != nullptr ? r.director->mRaceStartHeading : uint16_t(0);
    return new RaceStartCameraMover(r.view, position, heading);
}

} // namespace

// Overwrites whatever maker these five kinds had and leaves the other slots alone. Calling it
// again stores the same pointers, so repeated calls do no harm.
void InstallSpineCameraMovers()
{
    SetCameraMoverMaker(CameraMover::kRearViewMirror, MakeRearViewMirrorMover);
    SetCameraMoverMaker(CameraMover::kTrackCar, MakeTrackCarMover);
    SetCameraMoverMaker(CameraMover::kTrackCop, MakeTrackCopMover);
    SetCameraMoverMaker(CameraMover::kShowcase, MakeShowcaseMover);
    SetCameraMoverMaker(CameraMover::kRaceStart, MakeRaceStartMover);
}

namespace {
// The lambda runs for its side effect during static initialization; the flag only gives it a place
// to run.
[[maybe_unused]] const bool gSpineMoversInstalled = [] {
    InstallSpineCameraMovers();
    return true;
}();
} // namespace
