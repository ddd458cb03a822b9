#pragma once
// A hub: the game mode that decides what happens between events (the career, the career's
// beginning, quick races, the demo, online play, split-screen play, play that skips the front
// end). Exactly one hub is current. The current hub places the players' cars at its start
// location, keeps the list of events the player may start, asks the front end to start one,
// prepares and starts the chosen event's activity, fills the race set-up record of an event and
// reacts when the player enters or leaves free roam. The hub classes differ only in these
// decisions (the virtual operations below); the mission scripts reach the current hub through the
// Lua table "GHub". What a hub asks of the rest of the game goes through GHubServices.
#include "game/engine/services/LoadingMonitor.h"

#include <cstdint>
#include <vector>

class GRuntimeInstance;
class IEventParameters;
struct GRaceSettings;
class GRaceCustom;
class OLMSG_EventSettings;

// Game::GameMode: the value of a hub's GameMode attribute, which selects its class.
enum GHubGameMode : int32_t {
    kGameModeCareer = 0,
    kGameModeSkipFE = 1,
    kGameModeOnline = 2,
    kGameModeQuickRace = 3,
    kGameModeSplitScreen = 4,
    kGameModeCareerStart = 5,
    kGameModeDemo = 6,
};

// A hub is also a loading request named "GHub": it shows the hub loading screen while it is the
// current hub and the program-wide hub-loading flag is set.
class GHub : public LoadingMonitor::IRequest {
public:
    // Attribute keys of a hub collection and of the start location it names.
    static constexpr uint32_t kHubParentKey = 0xD8DF001Au;      // the collection "hub"
    static constexpr uint32_t kGameModeKey = 0x8E3162A7u;       // GameMode
    static constexpr uint32_t kStartLocationKey = 0x2241F4CDu;  // StartLocation
    static constexpr uint32_t kDebugNameKey = 0x6ADABCFAu;      // DebugName
    static constexpr uint32_t kRacesKey = 0x50FF45C2u;          // races of an activity
    static constexpr uint32_t kHubLoadingScreen = 0xE469857Cu;  // the loading screen "warp"

    // A hub bound to the collection `collectionKey` (0 for a hub without data: the stand-ins the
    // tests and the scripts' proxies make).
    explicit GHub(uint32_t collectionKey = 0);
    ~GHub() override;
    GHub(const GHub&) = delete;
    GHub& operator=(const GHub&) = delete;

    // ---- the virtual operations, in slot order ----
    // The DebugName attribute of the hub's collection ("" when absent).
    virtual const char* GetDebugName();
    // Message-adapter mode 1 (offline); the online hub sets mode 2.
    virtual void Activate();
    virtual void EnterGameplay();
    virtual void RequestSetupData();
    virtual void DoSetup(int roomMode, uint32_t secondMode, int opponentKey);
    virtual void DoEventSelect() {}
    virtual void DoRacing() {}
    virtual void DoEventOver() {}
    virtual void Deactivate();
    virtual bool AnnouncesFreeRoam() { return false; }
    virtual void UpdateCars();
    virtual void ApplyStartLocation();
    // Sends MHubEventStart with the index when the hub is ready and the game is not paused.
    virtual bool StartEvent(int index);
    // Runs before an event's world is prepared (the quick-race and demo hubs place the cars).
    virtual void OnEventPrepare() {}
    virtual bool AcceptsPresentations() { return true; }
    virtual bool AllowEventMovies() { return false; }
    // Places `car` (a front-end car record; -1: the player's car of the data layer) for player
    // `player` at the StartLocation (GetStartLocation).
    virtual void SetupPlayerCar(int car, int player);
    virtual void BuildEventList();
    virtual void SetRoomType(int raceType) { (void)raceType; }
    virtual int GetRoomType() { return -1; }
    virtual int PickEventIndex();
    // Fills the race status's set-up record of an event (see GHub.cpp for the rules).
    virtual void FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings);
    virtual void OnCareerLoaded();
    virtual bool InFreeRoam() { return false; }
    virtual int GetSessionKind() { return 2; }
    virtual bool IsReady() { return mReady; }
    virtual bool CanPresent() { return false; }
    virtual bool IsReadyUnpaused();
    virtual bool IsReadyIdle();
    virtual bool CanOpenWorldMap();
    virtual void EnterFreeRoam();
    virtual void LeaveFreeRoam() {}
    virtual void ApplyRaceSettings(GRaceCustom* race) { (void)race; }

    // ---- the Lua table "GHub" (the scripts call these on the current hub) ----
    // Prepares the event named by the instance's key (PrepareEvent) for the scripts.
    virtual void StartEventFromKey(GRuntimeInstance* event);
    virtual void StartEventFromIndex(uint32_t index);
    virtual void StartCurrentEvent();
    virtual void Reset();
    virtual void SetSelectedEventIndex(uint32_t index) { mSelectedIndex = int32_t(index); }
    virtual void OnEnterHubSelect();
    virtual void OnExitHubSelect(bool accepted);
    virtual void StartRace(uint32_t index);

    // ---- the other operations ----
    // Starting an event by key: finds the event, sets up GEvent or runs the event's preparation,
    // and returns the activity instance it prepared (null when none).
    GRuntimeInstance* PrepareEvent(uint32_t eventKey);
    // The n-th career key of the event list (0 outside the list).
    uint32_t GetEventAt(int index) const;
    // Event career key = the n-th entry (an index outside the list is ignored).
    void SelectEventByIndex(int index);
    // The collection key of the n-th entry's event (0 when the database holds none).
    uint32_t GetEventKeyAt(int index);
    void AddEvent(uint32_t careerKey) { mEvents.push_back(careerKey); }
    // The event fields of an event-settings peer message from the event at its event index;
    // false (nothing filled) when that entry has no race parameters.
    bool FillEventSettings(OLMSG_EventSettings* settings);
    // Once per simulation tick: starts a started event's activity after the game status's start.
    void Tick();
    virtual int GetEventCount() { return int(mEvents.size()); }
    virtual int GetSelectedEventIndex() { return mSelectedIndex; }
    virtual uint32_t GetCollectionKey() { return mCollectionKey; }
    const std::vector<uint32_t>& Events() const { return mEvents; }
    int32_t GetGameMode();
    uint32_t GetStartLocation();
    uint32_t GetPreparedActivity() const { return mPreparedActivity; }
    uint32_t GetEventCareerKey() const { return mEventCareerKey; }
    uint32_t GetEventKey() const { return mEventKey; }
    int GetEventKind() const { return mEventKind; }
    bool EventStarted() const { return mEventStarted; }
    void SetReady(bool ready) { mReady = ready; }
    // The loading screen this hub wants shown (the hub screen while it is current and loading).
    uint32_t GetLoadingScreenType();
    uint32_t IsLoading() override { return GetLoadingScreenType(); }
    const char* GetName() const override { return "GHub"; }

    // ---- the hub list and the current hub ----
    static void CreateHubs();
    static void DestroyHubs();
    static void SetCurrent(GHub* hub);
    // Gameplay starts: the current hub enters gameplay, hands over its start location and starts
    // its activity; without one, the skip-front-end hub (mode 1) or the career start hub (mode 5)
    // becomes current.
    static void BeginGameplay(bool skipFrontEnd);
    // Gameplay ends: the current hub's activity is released, the hub deactivated, none current.
    static void EndGameplay();
    static void SwitchToGameMode(int32_t mode);
    static void SetCurrentByCollection(uint32_t collectionKey);
    static int32_t GetCurrentGameMode();
    static GHub* Current() { return sCurrent; }
    static const std::vector<GHub*>& Hubs() { return sHubs; }
    // Demo support for the world map.
    static bool IsDemoEventWon(uint32_t careerKey);
    static void StartDemoEvent(int index);
    // The program-wide hub-loading flag.
    static void SetHubLoading(bool on) { sHubLoading = on; }
    static bool IsHubLoading() { return sHubLoading; }

    // The class registered for a game mode (null when none).
    using Creator = GHub* (*)(uint32_t collectionKey);
    static GHub* CreateForMode(int32_t mode, uint32_t collectionKey);

protected:
    // The hub's own activity (bound to its collection): start it unless it runs; release it if it runs.
    void StartOwnActivity();
    void ReleaseOwnActivity();
    // The common free-roam step: ends a running event and clears the race's event parameters.
    void CommonFreeRoamStep();
    // Places every player's car read from data-layer value `carValueId` (quick race: 7000).
    void PlaceFrontEndCars(int carValueId, bool checkEventPending, bool applyHeat);

    std::vector<uint32_t> mEvents;
    uint32_t mPreparedActivity = 0;
    uint32_t mEventCareerKey = 0;
    uint32_t mEventKey = 0;
    int32_t mSelectedIndex = 0;
    int32_t mEventKind = 0;
    bool mEventStarted = false;
    bool mReady = false;

private:
    uint32_t mCollectionKey;
    static inline std::vector<GHub*> sHubs;
    static inline GHub* sCurrent = nullptr;
    static inline bool sHubLoading = false;
};
