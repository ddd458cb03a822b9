/*
 * Keeps one replaceable queue pointer; while it is null the built-in queue answers, so callers of
 * the getter need no null check.
 */
#include "game/audio/objects/SndAssetQueue.h"

namespace {
SndAssetQueue gStandInQueue;
SndAssetQueue* gInstalledQueue = nullptr;
} // namespace

SndAssetQueue& GetSndAssetQueue() { return gInstalledQueue != nullptr ? *gInstalledQueue : gStandInQueue; }

SndAssetQueue* SetSndAssetQueue(SndAssetQueue* queue)
{
    SndAssetQueue* previous = gInstalledQueue;
    gInstalledQueue = queue;
    return previous;
}
