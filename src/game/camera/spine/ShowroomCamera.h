#pragma once
// What the front end's camera action needs of the car showroom while it exists: its car's
// position, its orbit camera mover and the showroom's hand-back (a fresh orbit mover, made when
// the camera system hands the view back to the showroom). The showroom registers itself here
// while it lives (null when it goes); without one the front-end action hands the view to nothing
// and asks the director for the driving camera.
#include "game/core/math/bVector.h"

class SelectCarCameraMover;

struct ShowroomCamera {
    bVector3 carPosition{0.0f, 0.0f, 0.0f};
    SelectCarCameraMover* mover = nullptr;
    // Null: the view goes back to `mover` as it is.
    SelectCarCameraMover* (*handBack)(void* owner) = nullptr;
    void* owner = nullptr;
};

void SetShowroomCamera(const ShowroomCamera* showroom);
const ShowroomCamera* GetShowroomCamera();
