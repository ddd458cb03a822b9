#pragma once
// What the hubs and the hub vehicles ask of the rest of the game: the hub collections and their
// attributes, typed messages and events, the game and race status, the race database, the
// activities, the career tables, the front end's data layer, the player car database, the
// vehicles, the showroom scene and the online game room. The defaults reach the game's own
// objects where they exist and answer neutrally (0, false, nothing) where they do not yet; tests
// install recording services.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <list>
#include <vector>

namespace Pellian {
struct Message;
}
class GRuntimeInstance;
class IEventParameters;
class GRaceCustom;

// What the hubs need to know of an event of the race database.
struct GHubEventInfo {
    uint32_t careerKey = 0;     // the event's career key (lookup2 of its EventID)
    uint32_t collectionKey = 0; // the event's collection key
    int32_t kind = 0;           // 0 set up through GEvent, 1 an event with its own preparation
    int32_t raceType = -1;
    uint32_t databaseFlags = 0; // the race database entry's flags (0x10: online)
    IEventParameters* parameters = nullptr;
};

// What the race set-up reads of an event's race parameters.
struct GHubEventSetup {
    int32_t raceType = -1;
    int32_t trafficLevel = 0;
    int32_t difficultyLevel = 0; // 0..100
    int32_t numLaps = 1;
    bool looping = false;
    int32_t opponents = 0;       // entries of Opponents
    bool aiEvent = true;         // the event races AI opponents
    float skillFractions[11] = {};
    float catchUp = 0.0f;
    float timeLimit = 0.0f;      // seconds
    int32_t roundCount = 0;
    int32_t parameterValue = 0;  // the car tier
    bool parameterFlag = false;
};

// The quick-race options the player chose in the front end.
struct GQuickRaceOptions {
    bool aiRacing = true;
    int32_t opponents = 3;
    int32_t maxOpponents = 7;
    int32_t trafficLevel = 0;
    int32_t difficultyBand = 1;
    int32_t laps = 2;
    float skillFractions[11] = {};
};

// A collection's place: its Position attribute (vault axes) and Rotation (degrees).
struct GHubLocation {
    bVector3 position{0.0f, 0.0f, 0.0f};
    float rotation = 0.0f;
};

class GHubServices {
public:
    virtual ~GHubServices() = default;
    static GHubServices& Get();
    // Installs `services` (null: the defaults again).
    static void Install(GHubServices* services);

    // ---- collections ----
    // The gameplay collections whose direct parent is "hub", in the class's collection order.
    virtual std::vector<uint32_t> HubCollections();
    virtual bool ReadInt(uint32_t collection, uint32_t attribute, int32_t* value);
    virtual uint32_t ReadKey(uint32_t collection, uint32_t attribute);
    virtual const char* ReadText(uint32_t collection, uint32_t attribute);
    // Every entry of a key-array attribute (races, DemoEvents, SpecialEvents).
    virtual std::vector<uint32_t> ReadKeyArray(uint32_t collection, uint32_t attribute);
    virtual bool CollectionExists(uint32_t collection);
    // The collection's Position and Rotation; false when the collection does not exist.
    virtual bool ReadLocation(uint32_t collection, GHubLocation* out);

    // ---- messages and events ----
    // Sends a typed message to the port (a name-hash key); `immediate` delivers it at once.
    virtual void Post(Pellian::Message* message, uint32_t port, bool immediate);
    virtual void SetAdapterMode(uint32_t mode);
    virtual uint32_t GetAdapterModeBits();
    virtual void PostAutoSave();
    virtual void PostCancelAutoSave();
    virtual void PostChangeGameMode(int32_t mode);
    virtual void PostQueueFEFlow(uint32_t flow);

    // ---- program state ----
    virtual bool IsPaused();
    virtual bool IsMemoryCardBusy();
    virtual bool GameplayStarted();
    virtual int CountPlayers();
    virtual void ClearMissionSelectionShown();
    virtual bool IsWorldMapUp();
    virtual void OpenWorldMap(int mode);
    // The online status record: whether it exists and its status value.
    virtual bool HasOnlineStatus();
    virtual int OnlineStatus();

    // ---- the game status and the race status ----
    virtual bool HasGameStatus();
    virtual bool GameStatusBusy();
    virtual bool GameStatusEventPending();
    virtual bool GameStatusInEvent();
    virtual void GameStatusEndEvent();
    virtual void GameStatusStartEvent(uint32_t careerKey);
    virtual bool HasRaceStatus();
    virtual void RaceStatusClearEventParameters();
    virtual void RefreshRaceNow();
    virtual void ResetGameplaySystems();
    virtual void SetStartOverride(uint32_t locationKey);

    // ---- the race database and the activities ----
    // The event with the collection key (race parameters, then missions); false when none.
    virtual bool FindEvent(uint32_t collectionKey, GHubEventInfo* out);
    // The event with the career key (the fixed and on-demand events, then the custom races).
    virtual bool FindEventByCareerKey(uint32_t careerKey, GHubEventInfo* out);
    // Every event of the database: fixed entries, then on-demand ones.
    virtual std::vector<GHubEventInfo> AllEvents();
    virtual void ReleaseUnheldEventParameters();
    // The race database drops its temporary custom races and makes one from the event of the
    // collection key (null when it cannot); committing it (when not yet) makes its activity and
    // the gameplay manager relinks the connections and restarts the event's activity.
    virtual GRaceCustom* MakeCustomRace(uint32_t eventCollectionKey);
    virtual void CommitCustomRace(GRaceCustom* race);
    // The set-up values of an event's parameters (false: none can be read).
    virtual bool ReadEventSetup(IEventParameters* parameters, GHubEventSetup* out);
    virtual GQuickRaceOptions QuickRaceOptions();
    // The quick-race options as chosen (the front end's quick-race screen, or the program's
    // --race switch); the defaults until something chooses.
    static void SetQuickRaceOptions(const GQuickRaceOptions& options);
    // The front end's quick-race options screen, asked for an event the program starts by itself
    // (race type, the race's laps, traffic level and opponents): it answers the options the
    // screen would take with its defaults, the race's own field of opponents kept. Null until the
    // front end registers it; `options` is then left as it is.
    using QuickRaceOptionsChooser = void (*)(int32_t raceType, int32_t laps, int32_t trafficLevel,
                                             int32_t opponents, GQuickRaceOptions* options);
    static void SetQuickRaceOptionsChooser(QuickRaceOptionsChooser chooser);
    static QuickRaceOptionsChooser GetQuickRaceOptionsChooser();
    // Sets GEvent up for the event; returns the key of its root activity (0: keep the event key).
    virtual uint32_t SetupHubEvent(uint32_t collectionKey);
    virtual void PrepareEvent(const GHubEventInfo& event);
    virtual GRuntimeInstance* FindActivity(uint32_t key);
    virtual bool ActivityRuns(uint32_t key);
    virtual void StartActivity(uint32_t key);
    virtual void ReleaseActivity(uint32_t key);

    // ---- the career tables ----
    virtual bool IsCareerEventUnlocked(uint32_t careerKey);
    virtual bool IsCareerEventCompleted(uint32_t careerKey);
    virtual void GetAvailableCareerEvents(std::list<uint32_t>& out);
    virtual void GetAvailableQuickRaces(std::list<uint32_t>& out);

    // ---- the front end's data layer ----
    virtual int32_t DataInt(uint32_t id, int index);
    // The integer value `id` asked for `argument` (a car handle for 7003); 0 when the layer has none.
    virtual int32_t DataIntFor(uint32_t id, int32_t argument);
    virtual void SetDataInt(uint32_t id, int index, int32_t value);
    virtual bool DataReal(uint32_t id, int index, float* value);
    // Gives player 0's vehicle (by handle) the heat its car keeps between drives; nothing for a
    // vehicle that is gone or is not a perpetrator.
    virtual void SetPlayerCarHeat(uint32_t vehicle, float heat);
    // Player 0's current vehicle (0 none).
    virtual uint32_t CurrentPlayerVehicle();
    // Resets the damage of the first vehicle of vehicle list 1 (false when there is none).
    virtual bool ResetFirstVehicleDamage();
    // The career catch-up curve of the adaptive difficulty (the third curve of its class data) at
    // the adaptive value, clamped; added to the skill fractions of career races (0 without the curve).
    virtual float CareerCatchUp(float adaptiveValue);

    // ---- vehicles ----
    virtual bool VehicleExists(uint32_t handle);
    // True when the front end's player car database holds the car record (-1: no car).
    virtual bool CarRecordExists(int32_t carRecord);
    virtual bool VehiclePose(uint32_t handle, bVector3* position, bVector3* forward);
    // Builds the car of the front-end car record (player car database) and creates a "PVehicle"
    // with the creation flags; the handle, or 0 when nothing was created.
    virtual uint32_t CreateVehicle(int32_t carRecord, const bVector3& position, const bVector3& facing,
                                   uint32_t flags);
    // Releases the player, sets driver class 4, deactivates and kills the vehicle.
    virtual void KillVehicle(uint32_t handle);
    virtual void FlushDeadObjects();
    virtual void GiveVehicleToPlayer(int player, uint32_t handle);
    virtual void PostWaitForVehicleLoad(uint32_t handle, uint32_t screenType);
    virtual void WarpVehicle(uint32_t handle, const bVector3& position, const bVector3& forward, float speed);
    // The gameplay manager's start position (false leaves position and facing unchanged).
    virtual bool StartPosition(bVector3* position, bVector3* facing);
    // The career's pending start speed, taken and reset to 0.
    virtual float TakeCareerStartSpeed();
    // The online game room: its place-car request flag (cleared with its companion when set).
    virtual void ClearRoomPlaceCarRequest();

    // ---- the showroom scene ----
    virtual bool HasShowroom();
    virtual void SetShowroomPosition(const bVector3& position);
    // Puts the vehicle on the ground at the position, facing the forward direction.
    virtual void PlaceOnGround(uint32_t vehicle, const bVector3& position, const bVector3& forward);

    // ---- the online game layer ----
    // Whether the online game room exists; its lap mode, its laps-or-minutes value, its ranked flag.
    virtual bool HasGameRoom();
    virtual bool RoomLapMode();
    virtual int32_t RoomValue();
    virtual bool RoomRanked();
    virtual void RoomUpdateSettings();
    virtual void RoomResetRaceChoice();
    // The online game phase (its pending flag cleared).
    virtual void SetOnlinePhase(int phase);
    // The number of Children of "online_game_rooms", and the peer message asking the room to
    // initialise with the chosen index (queued on the outgoing list).
    virtual int OnlineGameRoomCount();
    virtual void QueueReadyForGameRoomInit(int index);
    // The opponent of the key gets its set-up call; the local player's opponent takes a car.
    virtual void SetupOnlineOpponent(int opponentKey);
    virtual void SetLocalOpponentCar(int32_t car);
    // Ending an online session: remote humans gone, the local human back offline, every opponent's
    // vehicle released, the gone ones removed.
    virtual void ReleaseOnlineOpponents();
    virtual void ResetSceneryGroups();
    virtual int DrawRandom(int range);
};
