#pragma once
// The cut-scenes' view of the running game: the scenes' `nis` attribute collections and the race
// state the chooser asks about, the bundle files read through the game's file layer and loaded as
// chunks, and the playing scene activity's placement and cars. Installed before the program's main
// function runs, so the program-wide chooser, bundle loader and player always serve the real game.
#include <cstdint>

struct NISAttributes;
class NISChooserServices;
class CAnimSceneServices;
class NISCarVehicle;
class ISimable;

namespace CutSceneGame {
// Reads the `nis` collection of the lower-case attribute key; false when it does not exist.
bool ReadAttributes(uint32_t collectionKey, NISAttributes* out);
// Hands the bundle reads that finished to the loader (the streamer's completion step); true while
// a read is still outstanding.
bool ServiceReads();
// Bundle files read and loaded since start.
int FilesLoaded();
// Cars lent to scenes since start, and the lent cars that had an animation in their scene's bank.
int CarsLent();
int CarsAnimated();
// The lent car the scenes drive for this simulation object; null when no scene was lent it.
NISCarVehicle* LentCarOf(const ISimable* car);
// The game's services as installed at start-up (tests put them back after their own).
NISChooserServices& ChooserServices();
CAnimSceneServices& SceneServices();
} // namespace CutSceneGame
