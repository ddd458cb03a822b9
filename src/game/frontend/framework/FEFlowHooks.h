#pragma once
// Where the front end's neighbours (the post-race and post-mission screens, the movie flows, the
// world map, the showroom, photo mode, the messenger and matchmaking) hand the framework their
// flows and per-frame hooks. Each registers at start-up; until one has, a recording stand-in
// answers: it remembers each request, and the flow it makes exits as soon as it starts.
#include <cstdint>
#include <string>
#include <vector>

class FEManager;
class FEStateManager;
namespace FE {
struct FEPostMissionFlowMessage;
struct FEPlayMovieMessage;
}

struct FEFlowHooks {
    // The front end's root manager (a plain FEManager when none is registered).
    FEManager* (*createRoot)() = nullptr;
    // The post-race manager of a kind (0 results, 1 milestones, 20 the third kind).
    FEStateManager* (*createPostRace)(int32_t kind) = nullptr;
    // The post-mission flow; it takes the message (may be null).
    FEStateManager* (*createPostMission)(FE::FEPostMissionFlowMessage* message) = nullptr;
    // The movie manager; it takes the message (may be null).
    FEStateManager* (*createMovieFlow)(FE::FEPlayMovieMessage* message) = nullptr;
    // The world-map flow in a mode (the hubs use 4, the pause flow 3).
    FEStateManager* (*createWorldMap)(int32_t mode) = nullptr;
    // The messenger flow of a kind.
    FEStateManager* (*createMessenger)(int32_t kind) = nullptr;
    // The private-match flow the pause menu starts.
    FEStateManager* (*createMatchmaking)() = nullptr;
    // The online options the main menu's online row starts (they add their rows to its tree).
    FEStateManager* (*createOnlineOptions)() = nullptr;
    // The online leaderboard flow of a kind for an event (the world map uses kind 6).
    FEStateManager* (*createLeaderboard)(int32_t kind, uint32_t eventKey) = nullptr;
    // The driver-skills flow (kind 0) and the performance flow (kind 2).
    FEStateManager* (*createDriverSkills)(int32_t kind) = nullptr;
    // A flow queued by key (EQueueFEFlow).
    FEStateManager* (*createKeyedFlow)(uint32_t key) = nullptr;
    // The world map's career-start mark and quit confirmation, true when a world map took it.
    bool (*worldMapCareerStart)() = nullptr;
    bool (*worldMapQuitConfirmed)() = nullptr;
    // The garage of a type (0 the career garage): the root opens it when its world map exits
    // with a shop chosen.
    FEStateManager* (*createGarage)(int32_t type) = nullptr;
    // The showroom: its per-frame update and its flag (true when a showroom took it).
    void (*showroomUpdate)() = nullptr;
    bool (*showroomSetFlag)() = nullptr;
    // Photo mode's per-frame update while it exists.
    void (*photoModeUpdate)() = nullptr;
    // Photo mode of a kind (the pause menu uses kind 0) for a car handle (-1: it finds the car).
    FEStateManager* (*createPhotoMode)(int32_t kind, int32_t carHandle) = nullptr;
    // The options screen's row of an option kind (-1: the current item has none): the options flow
    // begins it when an item is highlighted, hands on the flow's own changes of its value, and on
    // accept applies it (true when anything was written).
    void (*optionRowBegin)(int32_t kind) = nullptr;
    void (*optionRowChanged)(int32_t value) = nullptr;
    bool (*optionRowApply)() = nullptr;
};

// The registered hooks (every member may be null); a neighbour sets its own members.
FEFlowHooks& FEGetFlowHooks();

// What the stand-ins were asked, in order ("post-race 0", "world map 4", ...).
struct FEFlowStandInLog {
    std::vector<std::string> requests;
};
FEFlowStandInLog& FEGetFlowStandInLog();

// A stand-in flow: records `what` when it starts and exits with `exitCode` at once; while it
// exists it answers the pause-kind query `pauseAnswer` (0: none).
FEStateManager* FECreateStandInFlow(const char* what, int32_t exitCode = 0, int32_t pauseAnswer = 0);
