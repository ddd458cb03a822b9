#pragma once
// What the world map asks of the running game: the player's car and pursuit, the career level,
// the mouse, the game-mode hub's event list with each event's parameters, the career's new and
// attempted events, and the world-map sounds. The game installs its answers at start-up; until
// then the default answers as an empty world (no car, no hub, no events, no mouse).
//
// FEWMFlowState is the part of the world-map flow the screens read (its mode flags, the filter
// and the statistics mark); while no world-map flow exists a static one stands in.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class FatLineMesh;

namespace FE {

// One entry of the hub's event list with the parameters the map reads (`present` false: the race
// database has no parameters for the key).
struct FEWMEvent {
    bool present = true;
    uint32_t key = 0;
    char id[16] = {};      // the parameters' name ("E123")
    int32_t kind = 0;      // 10 for a mission, else the race type
    float level = 0.0f;    // the event's level value
    bool hasMapPoint = true;
    float mapX = 0.0f, mapY = 0.0f; // map pixels
    int32_t districtCode = 0;
    bool story = false;
    bool master = false;
    bool hiddenInQuickRace = false;
    int32_t missionValue = 0;
};

class IWorldMapServices {
public:
    virtual ~IWorldMapServices() = default;
    // The local player's car: simulation position and forward direction (x, z); false without one.
    virtual bool PlayerCar(float position[3], float direction[2]) { (void)position, (void)direction; return false; }
    virtual bool PlayerInPursuit() { return false; }
    // A race or mission runs: true with the running race's type (10 for a mission alone).
    virtual bool RunningEvent(int32_t& raceType) { raceType = -1; return false; }
    virtual float CareerLevel() { return 0.0f; }
    virtual bool MouseIsPointer() { return false; }
    virtual void MouseMovement(int32_t& dx, int32_t& dy) { dx = dy = 0; }
    // A game-mode hub and the career object are current.
    virtual bool HasHub() { return false; }
    virtual void HubEvents(std::vector<FEWMEvent>& out) { out.clear(); }
    virtual void NewEvents(bool careerMode, std::vector<uint32_t>& out) { (void)careerMode; out.clear(); }
    // The attempted-events rows: {event key, attempt value}.
    virtual void AttemptedEvents(std::vector<std::pair<uint32_t, int32_t>>& out) { out.clear(); }
    // The world-map data interface is present.
    virtual bool HasMapData() { return false; }
    // The world-map data interface's game modes: the quick-race map switches the game to mode 3
    // unless it is in it; leaving it with an event chosen has the current hub start the event at
    // that list position (in mode 3); leaving without one returns the game to mode 0 when another
    // mode is active.
    virtual void EnterQuickRaceMode() {}
    virtual void StartChosenEvent(int32_t listIndex) { (void)listIndex; }
    virtual void ReturnToFreeRoamMode() {}
    // The game's current mode (3 while a quick-race event runs) and whether an online game is on.
    virtual int32_t CurrentGameMode();
    virtual bool OnlineGameActive() { return false; }
    // Starts career play from the front end (the new-career mark set, the career's units value
    // carried over), as asked while the map was up.
    virtual void StartCareerPlay();
    // The name of district 0-3 from the world-map data interface (empty without it).
    virtual void DistrictName(int32_t district, char* out, size_t size)
    {
        (void)district;
        if (size > 0)
            out[0] = '\0';
    }
    virtual void PlaySound(const char* name) { (void)name; }
    // The save system has a save pending (the map then opens a save prompt first).
    virtual bool SavePending();
    // The race database's start position of an event (x, y, z in the world); false without one.
    virtual bool EventStartPosition(uint32_t key, float position[3]) { (void)key, (void)position; return false; }
    // The running mission's current objective in the world; false without one.
    virtual bool MissionObjective(float position[3]) { (void)position; return false; }
    // The event's id ("E123") in the race database, null without parameters.
    virtual const char* EventId(uint32_t key) { (void)key; return nullptr; }
    // The figure behind a numeric data-sheet row from the event's parameters: 2 the best time, 3
    // the second time, 4 the cash reward, 6, 8 and 9 the count value, 7 the time limit (times in
    // seconds); false (the row shows 0) without the world-map data interface or parameters.
    virtual bool SheetNumber(uint32_t key, int32_t code, float& value)
    {
        (void)key, (void)code;
        value = 0.0f;
        return false;
    }
    // The factor a completed or dominated event's cash reward is shown multiplied by.
    virtual float RepeatCashFactor() { return 1.0f; }
    // The running event's key in the race database (the mission's while one runs, else the
    // race's); 0 without one.
    virtual uint32_t RunningEventKey() { return 0; }
    // The objects of one kind the map shows while an event or a pursuit runs (world positions and
    // directions); the default has none.
    enum class MapObjectKind : int32_t {
        kRacer, kMissionRacer, kPursuitCop, kRoadBlock, kHidingSpot, kPursuitBreaker, kTollbooth
    };
    struct MapObject {
        float position[3] = {};
        float direction[2] = {1.0f, 0.0f};
        // Racers of a mission: 1 ally, 2 thug, 3 boss, else a racer. Pursuit cops: 1 a helicopter.
        // Road blocks: 1 with spike strips.
        int32_t role = 0;
    };
    virtual void MapObjects(MapObjectKind kind, std::vector<MapObject>& out) { (void)kind; out.clear(); }
    // The career's unlocked shops: each shop's attribute collection key and its map point (map
    // pixels).
    struct MapShop {
        uint32_t key = 0;
        float mapX = 0.0f, mapY = 0.0f;
    };
    virtual void Shops(std::vector<MapShop>& out) { out.clear(); }
    // The player's pursuit meter stands at -1 or below: escaped, cooling down.
    virtual bool PursuitCoolingDown() { return false; }
    // One step of the navigation route as a cubic curve on the map's ground plane (the world
    // point (x, y, z) lies at (z, -x)): start, start control point, end control point, end.
    struct RouteCurve {
        float points[8] = {};
    };
    // The navigation route's steps in order; none while the navigation holds no route.
    virtual void ActiveRoute(std::vector<RouteCurve>& out) { out.clear(); }
    // The value text of a data-sheet row (codes 0-11) from the event's parameters; false (an empty
    // value) without the world-map data interface.
    virtual bool SheetValue(uint32_t key, int32_t code, char* out, size_t size)
    {
        (void)key, (void)code, (void)out, (void)size;
        return false;
    }
};

void SetWorldMapServices(IWorldMapServices* services); // null: the empty world
IWorldMapServices& WorldMapServices();

// Adds one cubic curve (tolerance 0.2) per step of a route to a mesh (null: only counts); the
// number of curves.
int32_t FEWMAddRouteCurves(const std::vector<IWorldMapServices::RouteCurve>& route, FatLineMesh* mesh);

// What one visit to the map loads, and from whom: the track streamer's memory, the two bundle
// reads ("FRONTEND\WORLDMAPTEXTURES.BUN", "FRONTEND\RACESPLINEINFO.BUN"), the featured
// character's textures, the district-view background pack and its nine chops. Every load
// reports through `done` on the main thread, possibly frames later; a request the loader cannot
// take reports at once. The default asks the render world for the streaming memory and reads
// the two bundles as queued files (a missing file completes at once), then the route table from
// its file; it has no pack (its load reports a failure) and so no chops.
class IWorldMapContent {
public:
    using Done = void (*)(uintptr_t context, int32_t code);
    virtual ~IWorldMapContent() = default;
    // The size of a file in bytes (0 when it does not exist).
    virtual uint32_t FileSize(const char* name);
    // Marks the streamer's memory borrowed by `borrower` and restarts streaming.
    virtual void BorrowStreamer(const char* borrower) { (void)borrower; }
    // Frees `bytes` of streaming memory; `done` (code 0) when they are free.
    virtual void MakeSpace(uint32_t bytes, Done done, uintptr_t context);
    // Reads a bundle as a resource file at `priority`; `done` (code 0) when it has been read.
    virtual void ReadBundle(const char* name, int32_t priority, Done done, uintptr_t context);
    // Whether the read of a bundle is still open; WaitForBundle blocks until it is not.
    virtual bool BundleOpen(const char* name);
    virtual void WaitForBundle(const char* name);
    // Textures by name key from the streaming pack manager (no completion), and their release.
    virtual void RequestTextures(const uint32_t* keys, int32_t count) { (void)keys, (void)count; }
    virtual void ReleaseTextures(const uint32_t* keys, int32_t count) { (void)keys, (void)count; }
    // Starts loading a pack; `done` when its header has loaded (code 0) or the load failed
    // (another code; PackKnown then answers false).
    virtual void LoadPack(const char* name, Done done, uintptr_t context) { (void)name; done(context, -1); }
    virtual bool PackKnown(const char* name) { (void)name; return false; }
    virtual void WaitUntilPackLoaded(const char* name) { (void)name; }
    virtual void UnloadPack(const char* name) { (void)name; }
    // Blocks until the streamer is idle / the render thread has finished its frame.
    virtual void WaitUntilStreamerIdle() {}
    virtual void WaitForRenderThread() {}
    // Requests one resource of a pack at `priority`; `done` with the index when it has loaded.
    virtual void RequestResource(uint32_t key, int32_t priority, Done done, uintptr_t context, int32_t index)
    {
        (void)key, (void)priority;
        done(context, index);
    }
    virtual void ReleaseResource(uint32_t key) { (void)key; }
};

void SetWorldMapContent(IWorldMapContent* content); // null: the default
IWorldMapContent& WorldMapContent();

struct FEWMFlowState {
    bool careerMode = true;
    bool inEvent = false;
    int32_t currentRaceType = -1;
    int32_t filter = 0;
    bool statsCounted = false;
    bool filterHintShown = false;
    bool statsHintShown = false; // the statistics popup's page hint has played
    bool summaryHintShown = false; // the summary popup's page hint has played
    // The featured-character row of this visit (-1: none, no featured clips shown).
    int32_t featuredRow = -1;
    // The world point the world view's cursor starts on when it opens, while `restoreValid`.
    float restorePoint[2] = {};
    bool restoreValid = false;
    // The story event whose place the world view shows in its mission view.
    uint32_t worldViewRequest = 0;
    // Opens the world view's mission view on a story event's place (set by the world-map flow).
    void (*openWorldViewAt)(uint32_t eventKey) = nullptr;
    float inputCooldown = 0.0f;
    // The map screens' sounds play: off while a visit loads and enters, on once it is browsed.
    bool soundsEnabled = true;
    // Event counts by district (0-3), race type (10 for story events) and counter (0-5).
    int32_t stats[4][11][6] = {};
};

// The live world-map flow's state, or null.
FEWMFlowState* FEWMCurrentFlow();
void FEWMSetCurrentFlow(FEWMFlowState* flow);
// The live flow's state, else the static stand-in.
FEWMFlowState& FEWMFlowOrStatic();
// Plays a world-map sound cue while the map's sounds are on (they are off while a visit loads
// and enters).
void FEWMPlaySound(const char* name);

} // namespace FE
