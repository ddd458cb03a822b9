#pragma once
// The gameplay objects the rest of the game reaches while they exist: the race status and its
// racers, the mission status, the game status, the runtime instances of the gameplay data and the
// pursuit milestones.
#include "game/core/math/bVector.h"

#include <cstdint>

class ISimable;

// A racer's record in the race status.
class GRacerInfo {
public:
    virtual ~GRacerInfo() = default;
    // Unless the racer already finished, posts MNotifyRacerFinished (reason 42) to "Gameplay".
    virtual void FinishDestroyed() = 0;
    virtual void FinishEngineBlown() = 0;
    // True when the racer's flags contain every bit of `flags`.
    virtual bool HasFlags(uint32_t flags) const = 0;
};

// The status of the running race.
class IRaceStatus {
public:
    virtual ~IRaceStatus() = default;
    virtual GRacerInfo* GetRacerInfo(ISimable* racer) = 0;
    virtual void NotifyRaceMode(int mode, ISimable* target) = 0;
    virtual void Abandon() = 0;
    virtual int GetRaceType() const = 0;
    // 2 while the race finishes.
    virtual int GetRaceState() const = 0;
};

// The difficulty record handed to IMissionStatus::SetDifficulty.
struct GMissionDifficulty {
    uint32_t key1;
    float value1;
    uint32_t key2;
    bool flag1;
    float value2;
    uint32_t key3;
    bool flag2;
    float value3[3];
};

// The mission being played.
struct GMissionInfo {
    const char* name;
    uint32_t key;
};

// The status of the running mission.
class IMissionStatus {
public:
    virtual ~IMissionStatus() = default;
    // The instance name key of the mission object called `name` of kind `kind` (3 character,
    // 5 marker, -1 any), or 0.
    virtual uint32_t FindMissionObject(const char* name, int kind) = 0;
    // The current mission, or null.
    virtual const GMissionInfo* GetCurrentMission() const = 0;
    virtual void SetDifficulty(const char* name, const GMissionDifficulty& difficulty) = 0;
    virtual void SetLeg(const char* name) = 0;
    virtual void SetConstraint(const char* name, bool on) = 0;
    virtual void EngageGpsToTarget(const char* target) = 0;
    virtual void EngageGpsToVehicle(ISimable* vehicle) = 0;
    virtual void DisengageGps() = 0;
    virtual void ShowMinimapTarget(const char* target) = 0;
    virtual void HideMinimapTarget() = 0;
    // The key of the mission location `name` of `kind`, or 0.
    virtual uint32_t FindLocation(const char* name, int kind) = 0;
    // The display-name attribute of the character whose instance key is `characterKey` when its
    // runtime instance (kind 3) exists; null otherwise.
    virtual const char* GetCharacterDisplayName(uint32_t characterKey) = 0;
};

// The status of the running game.
class IGameStatus {
public:
    virtual ~IGameStatus() = default;
    virtual void EndActivity() = 0;
    virtual void BeginActivity() = 0;
    virtual void SetRestarting(int restarting) = 0;
    virtual bool IsRestarting() const = 0;
    virtual void OnMissionLoaded() = 0;
    virtual void SetTrafficDensity(uint32_t density) = 0;
    virtual void SetMissionTrafficPattern(uint32_t patternKey) = 0;
    virtual void ClearMissionTrafficPattern() = 0;
    // The highway traffic settings of the mission.
    virtual uint32_t GetHighwayPattern() const = 0;    // operation 17
    virtual uint32_t GetHighwayCount() const = 0;      // operation 18
    virtual void SetHighwayPattern(uint32_t key) = 0;  // operation 20
    virtual void SetHighwayCount(uint32_t count) = 0;  // operation 21
    virtual void ClearHighwayPattern() = 0;            // operation 23
    virtual void ClearHighwayCount() = 0;              // operation 24
    // True while the game status holds the simulation, waits for its event, or waits for the view
    // (the event or the first local player's car not render-ready).
    virtual bool IsSimulationHeld() const { return false; }
    virtual bool IsWaitingForEvent() const { return false; }
    virtual bool IsWaitingForView() const { return false; }
};

// What the character record of a scripted opponent names (attributes of the character instance).
struct GCharacterSpawn {
    const char* overrideCarName; // null when unset
    const char* defaultCarName;  // null when unset
    uint32_t spawnMarker;        // runtime-instance key of the spawn marker, or 0
    int32_t goalIndex;           // index into the AI goal table, as the data holds it
    uint32_t driver;
};

// A runtime instance of the gameplay data (characters, markers, logic nodes, missions).
class GRuntimeInstance {
public:
    virtual ~GRuntimeInstance() = default;
    virtual uint32_t GetKey() const = 0;
    virtual void GetPosition(bVector3* out) const = 0;
    virtual void GetDirection(bVector3* out) const = 0;
    // Leaves the old state, enters `state` and raises the owner's "STATEENTER_%s" sequence.
    virtual void SetState(GRuntimeInstance* state) = 0;
    // kind 1 enter, 2 leave
    virtual void OnTrigger(ISimable* activator, int kind) = 0;
    // The character attributes; false when the instance is not a character.
    virtual bool GetCharacterSpawn(GCharacterSpawn* out) const = 0;
};

// A pursuit milestone record of the gameplay code.
class GMilestone {
public:
    virtual ~GMilestone() = default;
    // The milestone's number (it selects the text "PURSUIT_MILESTONE_%02d_HUD").
    virtual int GetNumber() const = 0;
};
