// The showcase shot's side test over the race status's racers.
#include "game/camera/spine/CDAction.h"

#include <cmath>

namespace CameraAI {

bool CDActionShowcase::SideTest()
{
    constexpr int kShowcaseRacerCapacity = 32;
    IServices::Racer racers[kShowcaseRacerCapacity];
    const int count = Services().GetRacers(racers, kShowcaseRacerCapacity);
    if (count <= 0)
        return false;
    int playerSide = 0, rivalSide = 0;
    bVector3 playerDirection{0.0f, 0.0f, 0.0f}, playerPlace{0.0f, 0.0f, 0.0f}, rivalPlace{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count && i < kShowcaseRacerCapacity; ++i) {
        const IServices::Racer& r = racers[i];
        bVector3 direction{r.matrix.At(0, 0), r.matrix.At(0, 1), r.matrix.At(0, 2)};
        const float speedSquared = bDot(r.velocity, r.velocity);
        // Above about 0.32 m/s the direction of travel replaces the matrix's first row, so a
        // sliding car is judged by its motion. Slower cars keep the matrix axis, which also avoids
        // dividing by a speed near zero.
        if (speedSquared > 0.1f)
            direction = r.velocity * (1.0f / std::sqrt(speedSquared));
        const bVector3 place{r.matrix.At(3, 0), r.matrix.At(3, 1), r.matrix.At(3, 2)};
        if (r.isPlayer) {
            playerSide = r.side;
            playerDirection = direction;
            playerPlace = place;
        } else {
            rivalSide = r.side;
            rivalPlace = place;
        }
    }
    // A side still at 0 here means that no such racer was listed or that it carries no side value.
    if (playerSide == 0 || rivalSide == 0)
        return false;
    // Simulation space: y is up, the ground plane is x-z.
    float dx = rivalPlace.x - playerPlace.x, dz = rivalPlace.z - playerPlace.z;
    const float lengthSquared = dx * dx + dz * dz;
    if (lengthSquared > 36.0f || lengthSquared <= 0.0f)
        return false;
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    dx *= inverse;
    dz *= inverse;
    // For a player heading along +x, a rival 3 m away towards -z normalises to dz = -1 and gives s
    // = 1, which is true for side 1; towards +z it gives -1, which is true for side 2.
    const float s = playerDirection.z * dx - playerDirection.x * dz;
    return (playerSide == 1 && s > 0.0f) || (playerSide == 2 && s < 0.0f);
}

} // namespace CameraAI
