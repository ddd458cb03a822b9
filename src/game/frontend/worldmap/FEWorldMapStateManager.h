#pragma once
// FEWorldMapStateManager: the front-end flow of one visit to the world map. Its type sets the
// mode: career mode (choosing an event starts it through the hub) or quick-race mode (opened from
// the pause menu's map entry), and in-event mode when a race or mission runs. It pushes the
// district view, routes the player's input while the map is browsed and exits to its parent with
// 0 (back to the game), 4 (an event was chosen) or 6 (a shop was chosen).
//
// Before the district view is pushed, a visit borrows the track streamer's memory and loads, in
// order, the textures bundle, the featured character's textures, the district-view background
// pack, its nine chops and, when the ninth chop is in, the route data; leaving unloads them.
// While the map is browsed it also runs the save prompt, the pause menu, the messenger overlay and
// the leaderboard as child flows.
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/worldmap/FEWorldMapFeatured.h"
#include "game/frontend/worldmap/WorldMapServices.h"

namespace FE {
class FEWMDistrictViewScreen;
class FEWMScreen;
}

class FEWorldMapStateManager : public FEStateManager {
public:
    enum MapState : int32_t {
        kEntering = 0, kWorldViewEntering = 1, kSavePrompt = 2, kBrowsing = 3, kEventChosen = 4, kWorldView = 5, kQuickRaceSetup = 6,
        kLeaderboard = 7, kMessenger = 8, kExiting = 9, kExitingWithLeave = 10, kExitingAll = 11, kPaused = 12
    };
    static constexpr int32_t kExitBack = 0, kExitEvent = 4, kExitShop = 6;
    // The leave code of the clear-stack exit's screen when screens were still being built.
    static constexpr int32_t kClearStackLeaveCode = int32_t(0x93E8A57Cu);
    // The root's pause request the all-exit asks for when the player quit a quick-race event.
    static constexpr uint32_t kQuitEventRequest = 24;
    static constexpr float kSelectDelay = 0.5f;
    static constexpr float kInputCooldown = 0.5f;
    static constexpr int32_t kChopCount = 9;
    static constexpr const char* kTexturesBundle = "FRONTEND\\WORLDMAPTEXTURES.BUN";
    static constexpr const char* kRoutesBundle = "FRONTEND\\RACESPLINEINFO.BUN";
    static constexpr const char* kDistrictPack = "TRACKS\\L8R_RK3\\WorldMapDistrictView.bin";
    static constexpr uint32_t kExtraBudget = 0x490000u;
    static constexpr int32_t kBundlePriority = 8199;
    static constexpr int32_t kChopPriority = 7;
    enum ChopState : int32_t { kChopIdle = 0, kChopRequested = 1, kChopLoaded = 2 };
    struct Chop {
        uint32_t key = 0; // bStringHashUpper of "WorldMapDistrictView_Chop<i>"
        int32_t state = kChopIdle;
        bool loaded = false;
    };

    // Types: 0 career, 1 career (in-event while an event runs), 2 in-event, 3 quick race,
    // 4 quick race keeping the district view.
    explicit FEWorldMapStateManager(int32_t type, bool eventRunning = false, int32_t runningRaceType = -1);
    ~FEWorldMapStateManager() override;
    static FEWorldMapStateManager* Create(int32_t type);
    static FEWorldMapStateManager* Current();

    // Who receives the hub's event start; by default the typed message is sent to the port
    // "Frontend" (queue 0). Null puts the default back.
    using HubEventSender = void (*)(const FE::MHubEventStart& message);
    static void SetHubEventSender(HubEventSender sender);

    // Queues the start-up stages (or returns to the parent at once when an exit already began).
    void Start() override;
    // The start-up configuration run by the first stage: the chop table, the load budget and the
    // streamer's memory.
    void StartInit();
    // Chooses the featured row and asks the streamer for the visit's memory; the load chain
    // follows from its completion.
    void MakeSpaceTSPool();
    // The load chain's steps: 0 textures bundle read, 1 pack load, 4 pack header in, 5 route data
    // read (the district view is pushed).
    void OnLoadStep(int32_t code);
    // The visit's memory is free: the textures bundle is read.
    void OnSpaceReady();
    // A chop has loaded (-1: a request's end report, which changes nothing).
    void OnChopLoaded(int32_t index);
    // Releases what the visit loaded (once per visit).
    void Unload();
    // Begins an exit with `code`: later Starts return at once; the map's data is unloaded, the
    // streamer refreshed, and the final step hands the code to the parent.
    void ExitWithCode(int32_t code);
    // The exit's final stage: the quick-race choice goes to the data interface; the parent gets
    // the code on the next update.
    void MyExitFinal();
    // The map's two other exits, for whoever closes the map from outside: with its screen leaving
    // (state 10: the game may return to free roaming) and the whole map (state 11: also ends a
    // quick-race event the player quit, or starts career play asked for while the map was up).
    // Each unloads, refreshes the streamer and returns to the parent after its final stage; a
    // second exit while one runs is ignored.
    void ExitWithLeave();
    void ExitMap();
    void ClearStackFinal();
    void ExitAllFinal();
    // Career play was asked to start while the map is up: it starts once the map has exited.
    void SetCareerStartPending() { careerStartPending = true; }
    // The screen of the exit has gone (or another screen went while an exit waited for it).
    void OnScreenDestructed(int32_t screenId) override;
    void OnEnterComplete() override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadButton3() override;
    void OnPadButton4() override;
    // In browsing, when the world view may open: it opens.
    void OnPadButton5() override;
    // The shoulder presses change the district view's filter page.
    void OnPadLTrigger() override { ChangeFilterPage(-1); }
    void OnPadRTrigger() override { ChangeFilterPage(1); }
    void OnPadStart() override;
    // The front end asks the deepest flow to leave (an online error, a lost session): the map
    // leaves with its screen (the exit with leave).
    void OnExitRequest() override { ExitWithLeave(); }
    void OnCommand(int32_t code) override;
    bool HandleMessage(int32_t message) override { return message == 12; }
    // The movies get their input back once the map has gone.
    void OnExited() override;
    void Update() override;
    void UpdateWithFrameTime(float frameSeconds);

    FE::FEWMDistrictViewScreen* District() const;
    FE::FEWMScreen* WorldViewScreen() const;
    // Hides the district view and runs the world view (type 0) as the child, its cursor starting
    // where the district view's is.
    void OpenWorldView();
    // Runs the world view's mission view (type 1) on a story event's place.
    void OpenWorldViewAt(uint32_t eventKey);
    // The world view may open: not in an event, no pursuit, no event selected.
    bool WorldViewAllowed() const;
    void OnWorldViewExited(int32_t exitCode);
    // A game-mode hub is current and may start an event now.
    bool CanStartEvent() const { return FE::WorldMapServices().HasHub(); }

    FE::FEWMFlowState mapState;
    bool keepDistrictView = false;
    int32_t selectedEvent = -1;
    float selectDelay = 0.0f;
    int32_t featuredRow = 0;
    int32_t hubEventsSent = 0;
    // The world view's cursor as a world point, stored by the world-view flow when it exits.
    float savedCursorPoint[2] = {};
    Chop chops[kChopCount];
    uint32_t loadBudget = 0;
    bool routesRequested = false;
    bool unloaded = false;
    bool exitRequested = false;
    bool myExitDone = false;
    bool clearStackDone = false;
    bool exitAllDone = false;
    bool careerStartPending = false;
    // The player confirmed quitting the running event in the pause menu while the map existed.
    bool quitConfirmed = false;
    uint32_t Visit() const { return mVisit; }
    // The map's state word, as the save unit's world-map getter hands it out.
    int32_t* StateWord() { return &mState; }

private:
    void FeaturedTextureKeys(uint32_t keys[2]) const;
    void ReadRoutes();
    void ChangeFilterPage(int32_t direction);
    // Browsing begins: the entry sound, then the save prompt when a save is pending.
    void EnterBrowsing();
    // Both screens fade back (the district view's markers hidden) before a child flow.
    void FadeBackScreens();
    // Both screens fade in again (the district view's markers shown).
    void FadeFrontScreens();
    // After a child: the save prompt when the save system is busy, else the screens fade in.
    void CommonEnding();
    void PushWorldView(int32_t type);
    // Starts the exit of the current exit state (9, 10 or 11) once no screen is being built.
    void RunExit();
    // Returns to the parent with the code; both map screens go (the transition leaves the current
    // one, the other one under it is left after it).
    void LeaveToParent(int32_t code, int32_t leaveCode = 0);
    // The game returns to free roaming from the clear-stack and all exits, when allowed.
    void ReturnToFreeRoamIfAllowed();

    bool mTexturesRequested = false;
    bool mPackRequested = false;
    bool mExitRun = false;     // the exit's unload and stages have been queued
    bool mExitWaiting = false; // the exit waits for its screen to go
    uint32_t mVisit = 0; // tells this visit's late completions from a later visit's
};

// The online leaderboard flow of a kind for an event (the map uses kind 6); a recording stand-in
// until the online front end registers its flow.
FEStateManager* CreateOnlineLeaderboardStateManager(int32_t kind, uint32_t eventKey);

namespace FE {
namespace WorldMap {
// The world map's loading-screen request ("WorldMap", loading-screen key 0xFBC08338): on while a
// visit loads or leaves, off while the map is browsed. Made on first use and kept.
class LoadingScreenRequestor final : public FELoadingRequest {
public:
    static constexpr uint32_t kLoadingScreenKey = 0xFBC08338u;
    static LoadingScreenRequestor& Get();

private:
    LoadingScreenRequestor() : FELoadingRequest(kLoadingScreenKey, "WorldMap") { SetLoading(false); }
};
} // namespace WorldMap

// Hands the front end's flow hooks the world map (the root manager's and the pause menu's map).
void InstallWorldMapFlow();
} // namespace FE
