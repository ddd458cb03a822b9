#pragma once
// How the camera actions make their movers: one maker per mover kind. A kind without a maker gets
// the stand-in follow mover, which frames the anchor's car from behind (or, for the mirror kind,
// looks back from the car) and holds its last view while the anchor follows nothing.
#include "game/camera/spine/CameraMover.h"

class CameraAnchor;
class IVehicle;
namespace CameraAI {
class Director;
}

struct CameraMoverRequest {
    int view = -1;
    int kind = 0;
    CameraAnchor* anchor = nullptr;         // the action's anchor (null for actions without one)
    CameraAI::Director* director = nullptr;
    IVehicle* subject = nullptr;            // the framed car of a cop or opponent shot
    int pov = -1;                           // the point of view asked for (-1: the mover's own)
    bool flip = false;                      // the showcase shot's other side
    uint32_t cameraSet = 0;                 // the driving camera's car_visuals collection key (0: default)
    bool blendIn = false;                   // the driving camera may blend in (a cut-scene exit blend runs)
};

using CameraMoverMaker = CameraMover* (*)(const CameraMoverRequest& request);
// Installs the maker of a kind (null: the stand-in); returns the previous one.
CameraMoverMaker SetCameraMoverMaker(int kind, CameraMoverMaker maker);
CameraMover* MakeCameraMover(const CameraMoverRequest& request);
// Installs the makers of the mirror, track-car, track-cop, showcase and race-start kinds (done
// before main; tests that swap a maker call it to put them back).
void InstallSpineCameraMovers();

// The stand-in mover.
class FollowCameraMover : public CameraMover {
public:
    explicit FollowCameraMover(const CameraMoverRequest& request);
    void Update(float dt) override;
    CameraAnchor* GetAnchor() const override;
    void SetPov(int pov) override { mPov = int16_t(pov); }
    int16_t GetPov() const override { return mPov; }
    void Reset() override;

private:
    CameraAnchor* mAnchor;
    int16_t mPov;
};
