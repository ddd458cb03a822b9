#pragma once
// FEManager: the root front-end manager. It owns the chain of running flows, updates the screen
// stack and the flows once per UI frame, takes the game's pause requests (starting one at once
// when no flow runs, else queueing it), opens the world map, and answers the pause-kind query.
#include "game/frontend/public/FEStateManager.h"

#include <cstdint>
#include <deque>

namespace FE {
struct FEMessage;
}

class FEManager : public FEStateManager {
public:
    // Front-end modes.
    enum Mode : int32_t { kModeNone = 0, kModeQuickRace = 1, kModeCareer = 2, kModeCarShop = 3, kModeCarShop2 = 4, kModeCarLot = 5 };
    // Root states.
    enum RootState : int32_t { kStateIdle = 0, kStateBoot = 1, kStateMainMenu = 2, kStateRaceLoad = 3, kStateInGame = 4, kStateWorldMap = 20, kStateGarage = 26 };
    // The world map's exit code when the player chose a shop.
    static constexpr int32_t kWorldMapShopChosen = 6;

    FEManager();
    ~FEManager() override;

    // The root (null before StartFrontEnd made it or after Cleanup).
    static FEManager* Get();
    static FEManager& GetOrCreate();
    static void Destroy();

    // The loop's per-frame entry: data value 12016 := frame milliseconds, then FrameUpdate.
    void Update() override;
    // The root per-frame work: screens, the flows' transitions, a queued pause request, the
    // neighbours' per-frame hooks.
    virtual void FrameUpdate();
    // The innermost active state's Update.
    void UpdateActiveState();

    // Starts the front end (the boot flow the first time, the main menu after); Reenter starts it
    // again with type 1; Cleanup drops the child manager, the screens and the owned list.
    void StartFrontEnd();
    virtual void Reenter();
    virtual void Cleanup();
    // Leaves the front end for a race: the track load and "LoadingMusic".
    void StartRaceLoad();

    // The pause request entry (kind, 8-bit flag, 32-bit value, message or null; the manager owns
    // the message). Starts at once when no child flow runs, else queues.
    void OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message);
    void QueuePauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message);
    // Starts a request: 10/14/20 post-race (kinds 0/1/20) and 11 post-mission inside a bundle
    // manager for "FRONTEND\POSTRACETEXTURES.BUN", 18 the movie manager, 6 the pause flow, 7 the
    // messenger overlay. False for an unknown kind. While the running child flow is in a
    // transition (HasActiveChild) the request waits in the queue until that flow has gone, so the
    // child finishes its exit (and this manager hears of it) instead of being deleted under it.
    bool HandlePauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message);
    // A child manager runs whose transition status is set (it is leaving a screen or exiting).
    bool HasActiveChild() const;
    // Releases the front end's pause of the game.
    void HandleUnpauseRequest();
    int32_t QueuedPauseRequests() const { return int32_t(mQueued.size()); }

    // The first of the queries 11, 12, 15, 2, 9, 6, 10 some manager handles (2 reported as 11),
    // else 0.
    int32_t GetPauseKind();
    bool IsStateActive(int32_t state);

    // Pauses the game unless forced (nothing when refused), deletes the HUDs, and pushes the
    // world-map flow in the mode. False when refused.
    bool OpenWorldMap(int32_t mode, bool force);
    void ShowWorldMap(int32_t mode) { OpenWorldMap(mode, false); }
    // Queues the keyed flow as a pause request would.
    void QueueFlow(uint32_t key, uint32_t a, uint32_t b, uint32_t c);

    int32_t GetControllerPort(int32_t player) const;
    void SetControllerPort(int32_t player, int32_t port);

    int32_t GetMode() const { return mMode; }
    void SetMode(int32_t mode) { mMode = mode; }
    static const char* ModeName(int32_t mode);

    // The front end holds the game paused.
    bool GamePaused() const { return mGamePaused; }
    // Frames the root has updated.
    uint32_t Frames() const { return mFrames; }

    bool HandleMessage(int32_t message) override;
    void OnChildExited(int32_t exitCode) override;
    // The main menu's rows: quick race and career leave for the race load in their mode, options
    // starts the options flow.
    static constexpr int32_t kItemQuickRace = 10;
    static constexpr int32_t kItemCareer = 11;
    static constexpr int32_t kItemOptions = 12;
    static constexpr int32_t kItemOnline = 13;
    static constexpr int32_t kItemQuit = 14;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnMemcardRequest() override;

private:
    struct Request {
        uint32_t kind;
        uint8_t flag;
        uint32_t value;
        FE::FEMessage* message;
    };
    // Makes the flow of a request (null for an unknown kind).
    FEStateManager* MakeRequestFlow(uint32_t kind, FE::FEMessage* message);
    // Pushes a flow made for a request: switches to it while the front end runs (releasing the
    // game pause first), else makes it the child.
    void StartRequestFlow(FEStateManager* flow);
    void UpdateChainTransitions();

    std::deque<Request> mQueued;
    int32_t mPorts[4] = {0, 1, 2, 3};
    int32_t mMode = kModeNone;
    bool mStarted = false;
    bool mBootRunning = false;
    bool mGamePaused = false;
    uint32_t mFrames = 0;
    int32_t mLastGameTicks = -1; // the game clock at the last Update (-1: none yet)
};

// FEManager::IsStateActive through the root; 0 without one.
int32_t FEGetActiveState();
// Front-end state flag 10 (the showroom unload sets 1) and the story flag.
void FEStateFlag(int32_t index, int32_t value);
int32_t FEGetStateFlag(int32_t index);
bool StoryFlag();
void FESetStoryFlag(bool on);

// The front-end manager table: the live flow of each kind and some screens, set by constructors
// and cleared by destructors.
enum class FEManagerKind : int32_t {
    kRoot,
    kBootFlow,
    kOptions,
    kPause,
    kMemcard,
    kPCSaveSelect,
    kBundle,
    kWorldMap,
    kPostRace,
    kPostMission,
    kMovie,
    kMessenger,
    kOnline,
    kCount
};
FEStateManager*& FEManagerTableEntry(FEManagerKind kind);
