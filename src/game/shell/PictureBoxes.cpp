/*
 * Turns a body's box into eight world-space corners, then projects stored corners through the
 * camera and words the screen rectangle around them. The two steps are separate so that the
 * corners can be kept in one frame and described in a later one.
 */
#include "game/shell/PictureBoxes.h"

#include "game/camera/public/ICameras.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <algorithm>
#include <cstdio>

namespace PictureBoxes {

void KeepCorners(IRigidBody& body, bVector3 (&corners)[8])
{
    bVector3 half{0.0f, 0.0f, 0.0f};
    body.GetDimensions(&half); // half extents along the body's axes
    for (int k = 0; k < 8; ++k) {
        // Bits 0, 1 and 2 of k pick the sign on x, y and z: k = 5 gives (+x, -y, +z).
        bVector3 corner{(k & 1) != 0 ? half.x : -half.x, (k & 2) != 0 ? half.y : -half.y,
                        (k & 4) != 0 ? half.z : -half.z};
        body.LocalToWorld(&corner, true);
        corners[k] = corner;
    }
}

std::string Describe(const bVector3 (&corners)[8], const bVector3& point, const char* pointName)
{
    ICameras& cameras = Seam<ICameras>::Get();
    // The bounds start inverted so that the first projected corner replaces all four.
    float left = 1.0e9f, top = 1.0e9f, right = -1.0e9f, bottom = -1.0e9f;
    bool behind = false;
    for (const bVector3& corner : corners) {
        float across = 0.0f, down = 0.0f;
        if (!cameras.ProjectOnScreen(1, corner, &across, &down)) {
            // One corner that fails to project makes the rectangle meaningless, so the whole box
            // is given up.
            behind = true;
            break;
        }
        left = std::min(left, across);
        right = std::max(right, across);
        top = std::min(top, down);
        bottom = std::max(bottom, down);
    }
    float pointAcross = 0.0f, pointDown = 0.0f;
    behind = behind || !cameras.ProjectOnScreen(1, point, &pointAcross, &pointDown);
    if (behind)
        return "lies partly behind the camera";
    // Tested before clamping, which would otherwise turn a box from 1.2 to 1.5 into one at the
    // edge, 1.0 to 1.0. The point is printed unclamped and may lie outside 0 to 1.
    if (right < 0.0f || left > 1.0f || bottom < 0.0f || top > 1.0f)
        return "lies off the screen";
    char where[240];
    std::snprintf(where, sizeof where,
                  "covers the screen from (%.4f, %.4f) to (%.4f, %.4f) of its width and height, %s at (%.4f, %.4f)",
                  double(std::clamp(left, 0.0f, 1.0f)), double(std::clamp(top, 0.0f, 1.0f)),
                  double(std::clamp(right, 0.0f, 1.0f)), double(std::clamp(bottom, 0.0f, 1.0f)), pointName,
                  double(pointAcross), double(pointDown));
    return where;
}

} // namespace PictureBoxes
