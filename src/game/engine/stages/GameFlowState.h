#pragma once
// The game flow's global record: the phase the game is in, and what the region, track and showroom
// stages keep between them. The phase is the game-flow mode the engine loop reads.
#include <cstdint>

struct QueuedFile;

namespace GameFlowState {

enum Phase : int32_t {
    kFrontEnd = 3,
    kLoadingRegion = 4,
    kLoadingTrack = 5,
    kInGame = 6,
    kUnloadingTrack = 7,
    kUnloadingRegion = 8,
};

int32_t GetPhase();
void SetPhase(int32_t phase);

// Starts a track load, only in the front end: LoadTrack, resets the first visual treatment and
// writes the label "UnloadFrontend".
void UnloadFrontend();

// What the stages keep.
struct Globals {
    QueuedFile* regionBundle = nullptr;   // "TRACKS\<region>.BUN"
    QueuedFile* inGameB = nullptr;        // "GLOBAL\INGAMEB.BUN"
    QueuedFile* inGameA = nullptr;        // "Global\InGameA.bun"
    void* inGameMemoryFile = nullptr;     // "Global\InGameMemoryFile.bin"
    const char* region = nullptr;         // the current region record's name
    // The position the showroom unload restarts track streaming around.
    float showroomX = 0.0f;
    float showroomY = 0.0f;
    bool showroomSaved = false;
    bool launched = false;                // the boot list has launched the game
};
Globals& Get();
// Forgets everything kept (the record as at start-up); the phase goes back to 0.
void Reset();

} // namespace GameFlowState

// Writes the label "LoadTrack" to the allocation log and queues a region-and-track load.
void LoadTrack();
// Writes the label "ReloadTrack" and queues an unload followed by a load.
void ReloadTrack();
// Writes the label "LoadFrontend", sets the phase to the front end and starts the front end.
void LoadFrontend();
