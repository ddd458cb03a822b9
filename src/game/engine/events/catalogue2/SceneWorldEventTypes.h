#pragma once
// Registers the event classes of this folder: camera, HUD message and toggle, in-game scene and
// presentation, music and movie, damage and collision, and world-object events.
namespace EventSys {
// Registers every descriptor table of this folder; true when all were registered.
bool RegisterSceneWorldEventTypes();
} // namespace EventSys
