/*
 * Routes the driving camera's world queries to the installed object, or to the game's own answers
 * while none is installed.
 */
#include "game/camera/driving/DriveCamWorld.h"

namespace {

DriveCamWorld* gDriveCamInstalled = nullptr;

} // namespace

DriveCamWorld* DriveCamGameWorld();

DriveCamWorld& DriveCam()
{
    return gDriveCamInstalled != nullptr ? *gDriveCamInstalled : *DriveCamGameWorld();
}

DriveCamWorld* InstallDriveCamWorld(DriveCamWorld* world)
{
    DriveCamWorld* previous = gDriveCamInstalled;
    gDriveCamInstalled = world;
    return previous;
}
