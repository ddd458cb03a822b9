/*
 * Works out a marker's world position and heading once, in the constructor, from the record's
 * authored values through two static helpers.
 */
#include "game/gameplay/instances/GMarker.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bMatrix.h"

uint32_t GMarker::PositionKey() { return UCrc32::HashString("Position"); }
uint32_t GMarker::RotationKey() { return UCrc32::HashString("Rotation"); }

// Authored (10, 20, 5) becomes (-20, 5, 10).
bVector3 GMarker::WorldPosition(const float authored[3]) { return bVector3{-authored[1], authored[2], authored[0]}; }

bVector3 GMarker::DirectionFromRotation(float degrees)
{
    bMatrix4 rotation;
    // The angle goes in as a fraction of a turn: 90 degrees is passed as -0.25.
    bMakeRotationY(&rotation, -degrees / 360.0f);
    const bVector3 forward{0.0f, 0.0f, 1.0f};
    bVector3 out;
    bRotateVector(&forward, &rotation, &out);
    return out;
}

GMarker::GMarker(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode)
{
    float authored[3];
    GetRecord().GetVector3(PositionKey(), authored);
    mPosition = WorldPosition(authored);
    mDirection = DirectionFromRotation(GetRecord().GetFloat(RotationKey()));
}
