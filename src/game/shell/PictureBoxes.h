#pragma once
// Where a body stands in a picture the run asks for: its box's eight corners kept in the frame
// pictured, told a frame later (once the renderer has built that picture's view matrices) as the
// part of the screen they cover and where a point of interest over the body lies. The pursuit's
// road-block shot and the online round's pictures say this of the vehicles in them.
#include "game/core/math/bVector.h"

#include <string>

class IRigidBody;

namespace PictureBoxes {

// The corners of `body`'s box (its half extents along its axes) in the world.
void KeepCorners(IRigidBody& body, bVector3 (&corners)[8]);

// Through the driving view: "lies partly behind the camera", "lies off the screen", or "covers the
// screen from (l, t) to (r, b) of its width and height, <pointName> at (x, y)" (shares of the
// screen's width and height from its top left corner, the box clamped to the screen).
std::string Describe(const bVector3 (&corners)[8], const bVector3& point, const char* pointName);

} // namespace PictureBoxes
