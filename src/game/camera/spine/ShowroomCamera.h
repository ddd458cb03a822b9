#pragma once
// What the front end's camera action needs of the car showroom while it exists: its car's
// position and its orbit camera mover. The showroom registers itself here while it lives (null
// when it goes); without one the front-end action hands the view to nothing.
#include "game/core/math/bVector.h"

class SelectCarCameraMover;

struct ShowroomCamera {
    bVector3 carPosition{0.0f, 0.0f, 0.0f};
    SelectCarCameraMover* mover = nullptr;
};

void SetShowroomCamera(const ShowroomCamera* showroom);
const ShowroomCamera* GetShowroomCamera();
