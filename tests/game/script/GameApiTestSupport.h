#pragma once
// Recording stand-ins for the script game functions: gameplay singletons (game status, race
// status, racer records, race parameters, the race database), runtime instances and players, all
// writing one shared log; and a runtime in which scripts call the functions.
#include "ScriptTestSupport.h"

#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/data/public/IData.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/online/public/IOnline.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/catalogue/NisEvents.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/frontend/public/IHud.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/LuaMarshal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gameapitest {

using namespace GameCore::Lua;
using namespace scripttest;

// Called like printf, adding one line per call. The arguments pass through a C variadic call, so
// strings must be given as const char*, which is why callers use c_str().
struct Log {
    std::vector<std::string> lines;
    void operator()(const char* format, ...)
    {
        // A line longer than 255 characters is cut there by vsnprintf and still ends in a
        // terminator.
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.emplace_back(line);
    }
};

// The %g format drops trailing zeros, so 1.5, 8, -2 becomes (1.5,8,-2), the form expected lines
// must use. Each number takes at most about 12 characters, so the three fit easily in the buffer.
inline std::string V3(const bVector3& v)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%g,%g,%g)", v.x, v.y, v.z);
    return text;
}

// Race parameters read from fields and two maps keyed by attribute. Only the two Prepare calls are
// logged, and only when a test has set log.
struct RecParameters : GRaceParameters {
    int GetLapCount() override { return laps; }
    uint32_t GetCollectionKey() override { return collection; }
    uint32_t GetEventKey() override { return eventKey; }
    bool SuppressesNewlyUnlocked() override { return quiet; }
    // A key the test did not fill in reads as 0, without being added to the map.
    int32_t GetIntAttribute(uint32_t key) override
    {
        auto it = ints.find(key);
        return it != ints.end() ? it->second : 0;
    }
    // A missing key gives an empty string, not null. The pointer returned for a found key points
    // into the map's own string, so it holds only until that entry is changed or removed.
    const char* GetTextAttribute(uint32_t key) override
    {
        auto it = texts.find(key);
        return it != texts.end() ? it->second.c_str() : "";
    }
    // Booleans share the integer map: setting ints[key] to 1 makes the attribute true, and a
    // missing key is false.
    bool GetBoolAttribute(uint32_t key) override { return GetIntAttribute(key) != 0; }
    const char* GetEventName() override { return eventName.c_str(); }
    int GetEventKind() override { return kind; }
    float GetMinimumStartSpeed() override { return minimumStartSpeed; }
    GRuntimeInstance* GetActivity() override { return activity; }
    void PrepareOnline() override
    {
        if (log != nullptr)
            (*log)("parameters.PrepareOnline");
    }
    void PrepareForStart() override
    {
        if (log != nullptr)
            (*log)("parameters.PrepareForStart");
    }
    // Not owned, and null by default, in which case the Prepare calls are silent.
    Log* log = nullptr;
    GRuntimeInstance* activity = nullptr;
    int laps = 0;
    uint32_t collection = 0;
    uint32_t eventKey = 0;
    bool quiet = false;
    std::map<uint32_t, int32_t> ints;
    std::map<uint32_t, std::string> texts;
    std::string eventName;
    int kind = 1;
    float minimumStartSpeed = 0.0f;
};

// Answers from its fields and logs nothing, so a test sees its effect only through what the script
// functions do next.
struct RecEvent : GEvent {
    int GetSlotValue() override { return slot; }
    int slot = 0;
    int GetActivityCount() override { return activities; }
    bool WantsOutro() override { return outro; }
    int activities = 0;
    bool outro = false;
};

// One racer's record. The index in its log lines counts from 0, so the first record added writes
// racer0. Values the test sets are returned as they are; nothing is computed from the race.
struct RecRacer : NeutralRacerInfo {
    RecRacer(Log& log, int index) : log(log), index(index) {}
    void SetStartPosition(const bVector3& p, const bVector3& d) override
    {
        log("racer%d.SetStartPosition(%s,%s)", index, V3(p).c_str(), V3(d).c_str());
    }
    int GetIndex() override { return index; }
    ISimable* GetSimable() override { return simable; }
    GRuntimeInstance* GetCharacter() override { return character; }
    float GetPctComplete() override { return pct; }
    float GetLeadingDistance() override { return leading; }
    float GetWrongWayTime() override { return wrongWay; }
    void SetCameraDetached(bool d) override { log("racer%d.SetCameraDetached(%d)", index, d ? 1 : 0); }
    // A racer without a car reports handle 0, the value RaceWorld::Car prints as "0".
    uint32_t GetSimableHandle() override { return simable != nullptr ? simable->GetHandle() : 0; }
    int GetCurrentLap() override { return lap; }
    float GetSplitTime() override { return split; }
    float GetLapTime() override { return lapTime; }
    void RecordCheckpoint(int c) override { log("racer%d.RecordCheckpoint(%d)", index, c); }
    // The lap is always logged, but GetCurrentLap() changes only for a live record. Otherwise it
    // keeps returning the lap the test set.
    void StartLap(int l) override
    {
        log("racer%d.StartLap(%d)", index, l);
        if (live)
            lap = l;
    }
    // The state is stored whether or not the record is live, so GetStartState() returns the last
    // one set.
    void SetStartState(const GRacerStartState& s) override
    {
        start = s;
        log("racer%d.SetStartState(%s,%s,%g,%g)", index, V3(s.position).c_str(), V3(s.direction).c_str(), s.speed,
            s.heat);
    }
    GRacerStartState GetStartState() override { return start; }
    void ClearRaceState() override { log("racer%d.ClearRaceState", index); }
    // On a live record the reason is added as bits and earlier ones stay: finishing with 2 and
    // then 8 leaves flags at 10.
    void FinishRace(int reason) override
    {
        log("racer%d.FinishRace(%d)", index, reason);
        if (live)
            flags |= uint32_t(reason);
    }
    // A live record keeps its lap and finish flags as the race status would.
    bool live = false;
    void StopTimers() override { log("racer%d.StopTimers", index); }
    const char* GetName() override { return name.c_str(); }
    bool HasOpponent() override { return opponent != 0; }
    bool IsHumanOpponent() override { return opponent == 2; }
    bool IsLocalOpponent() override { return localOpponent; }
    int opponent = 0; // 0 none, 1 an AI opponent, 2 a human one
    bool localOpponent = false;
    std::string name;
    float GetPoints() override { return points; }
    // Stored without a log line; a test reads points to see the change.
    void SetPoints(float p) override { points = p; }
    int GetRanking() override { return ranking; }
    // Every bit of the mask must be set. With flags 138 (128 + 8 + 2), mask 10 matches but mask 12
    // does not, since bit 4 is clear. A mask of 0 matches any flags.
    bool HasFlags(uint32_t mask) const override { return (flags & mask) == mask; }
    GRacerStartState start;
    float points = 0.0f;
    int ranking = 0;
    uint32_t flags = 0;
    int lap = 0;
    float split = 0.0f, lapTime = 0.0f;
    Log& log;
    int index;
    // Not owned. The fixture points it at a car, and it must match the entry in the race's
    // racerSimables list.
    ISimable* simable = nullptr;
    GRuntimeInstance* character = nullptr;
    float pct = 0.0f, leading = 0.0f, wrongWay = 0.0f;
};

// The race status as a set of fields plus logged calls. Racers are found in two ways, through each
// record's simable and through the separate racerSimables list, and a test has to fill both.
struct RecRaceStatus : NeutralRaceStatus {
    explicit RecRaceStatus(Log& log) : log(log) {}
    GRaceParameters* GetRaceParameters() override { return parameters; }
    int GetRacerCount() override { return int(racers.size()); }
    // Indices outside the list give null: with two racers, 0 and 1 are found while -1 and 2 are
    // not.
    IRacerInfo* GetRacer(int i) override
    {
        return i >= 0 && i < int(racers.size()) ? racers[size_t(i)].get() : nullptr;
    }
    // Searches the records' own simable fields. A null argument matches nothing, even though a
    // record without a car also holds null.
    IRacerInfo* GetRacerInfo(ISimable* s) override
    {
        for (auto& r : racers)
            if (s != nullptr && r->simable == s)
                return r.get();
        return nullptr;
    }
    // Searches racerSimables instead of the records and returns -1 when nothing matches. The null
    // test keeps the empty entries AddRacers creates from being found.
    int FindRacerIndex(ISimable* s) override
    {
        for (size_t i = 0; i < racerSimables.size(); ++i)
            if (s != nullptr && racerSimables[i] == s)
                return int(i);
        return -1;
    }
    bool HasSequenceEngine() override { return sequenceEngine; }
    void SetLapTime(int lap, int racer, float t) override { log("race.SetLapTime(%d,%d,%g)", lap, racer, t); }
    void SetSplitTime(int lap, int c, int racer, float t) override
    {
        log("race.SetSplitTime(%d,%d,%d,%g)", lap, c, racer, t);
    }
    void CalculateRankings() override { log("race.CalculateRankings"); }
    bool LocalPlayerWon() override { return won; }
    bool won = false;
    int GetPlayMode() const override { return gameMode; }
    bool GetPostRaceFlag() override { return postRaceFlag; }
    void StopMasterTimer() override { log("race.StopMasterTimer"); }
    void StartMasterTimer() override { log("race.StartMasterTimer"); }
    void Prepare() override { log("race.Prepare"); }
    // A null marker is logged as key 00000000, here and in the other calls that print an
    // instance's key, so it reads the same as an instance whose key is 0.
    void PlaceGrid(GRuntimeInstance* m) override { log("race.PlaceGrid(%08X)", m != nullptr ? m->GetKey() : 0u); }
    void DoCountDown(GRuntimeInstance* a, GRuntimeInstance* b, bool on) override
    {
        log("race.DoCountDown(%08X,%08X,%d)", a != nullptr ? a->GetKey() : 0u, b != nullptr ? b->GetKey() : 0u,
            on ? 1 : 0);
    }
    void SetNextCheckpointPos(GRuntimeInstance* c) override
    {
        log("race.SetNextCheckpointPos(%08X)", c != nullptr ? c->GetKey() : 0u);
    }
    void ClearCheckpoints() override { log("race.ClearCheckpoints"); }
    void SetAllowPursuitCooldown(bool on) override { log("race.SetAllowPursuitCooldown(%d)", on ? 1 : 0); }
    int gameMode = 0;
    bool postRaceFlag = false;
    void ResetSequenceEngine(float now) override { log("race.ResetSequenceEngine(%g)", now); }
    GRuntimeInstance* GetRaceTargetInstance() override { return target; }
    // Kept but not logged; check it through target or GetRaceTargetInstance().
    void SetRaceTargetInstance(GRuntimeInstance* instance) override { target = instance; }
    GRuntimeInstance* target = nullptr;
    void EnableBarriers() override { log("race.EnableBarriers"); }
    void BuildRoute() override { log("race.BuildRoute"); }
    void CreateRaceTypeHandler() override { log("race.CreateRaceTypeHandler"); }
    bool HasCops() override { return cops; }
    int GetEventType() override { return eventType; }
    bool GetOnlineFlag() override { return onlineFlag; }
    int eventType = -1;
    bool onlineFlag = false;
    bool cops = false;
    // Stored as well as logged, so a later GetHasBeenWon() in the same script sees the new value.
    void SetHasBeenWon(bool w) override
    {
        hasBeenWon = w;
        log("race.SetHasBeenWon(%d)", w ? 1 : 0);
    }
    bool GetHasBeenWon() override { return hasBeenWon; }
    bool hasBeenWon = false;
    // Only the kind is written; the simable passed along does not show in the log.
    void NotifyRaceTypeHandler(int kind, ISimable*) override { log("race.NotifyRaceTypeHandler(%d)", kind); }
    void ResetKnockoutTable() override { log("race.ResetKnockoutTable"); }
    void ProcessStimulus(uint32_t key, int kind) override { log("race.ProcessStimulus(%08X,%d)", key, kind); }
    // Appends to both lists together so their lengths stay equal. Numbering continues from the
    // current size: AddRacers(2) followed by AddRacers(1) creates racer0, racer1 and then racer2.
    void AddRacers(int n)
    {
        for (int i = 0; i < n; ++i) {
            racers.push_back(std::make_unique<RecRacer>(log, int(racers.size())));
            racerSimables.push_back(nullptr);
        }
    }
    Log& log;
    // Not owned. It is replaced by the gameplay's nextParameters when a race event starts.
    GRaceParameters* parameters = nullptr;
    // Records are held by pointer so that the raw pointers GetRacer() hands out stay valid when
    // the list grows.
    std::vector<std::unique_ptr<RecRacer>> racers;
    std::vector<ISimable*> racerSimables;
    bool sequenceEngine = true;
};

// The game status, mostly logged calls. Some lines use a different name from the method:
// SetPendingTeleport writes game.SetRoamingWarpMarker and BeginRace writes game.PrepareEventStart,
// so expected lines must follow the logged text.
struct RecGameStatus : NeutralGameStatus {
    explicit RecGameStatus(Log& log) : log(log) {}
    // Defined after RecGameplay, along with StartMissionEvent, because both change fields of that
    // type and need its full definition.
    void StartRaceEvent(GRuntimeInstance* a) override;
    void StartMissionEvent(GRuntimeInstance* a) override;
    void SetPendingTeleport(uint32_t key) override { log("game.SetRoamingWarpMarker(%08X)", key); }
    void BeginRace() override { log("game.PrepareEventStart"); }
    int GetEventMode() override { return eventMode; }
    void SetTrafficDensity(uint32_t d) override { log("game.SetTrafficDensity(%u)", d); }
    void SetTrafficOverrideKey(uint32_t k) override { log("game.SetTrafficOverrideKey(%08X)", k); }
    void ClearTrafficOverrideKey() override { log("game.ClearTrafficOverrideKey"); }
    void SetTrafficPatternKey(uint32_t k) override { log("game.SetTrafficPatternKey(%08X)", k); }
    void ClearTrafficPatternKey() override { log("game.ClearTrafficPatternKey"); }
    void SetTrafficPatternNumber(int n) override { log("game.SetTrafficPatternNumber(%d)", n); }
    void ClearTrafficPatternNumber() override { log("game.ClearTrafficPatternNumber"); }
    int eventMode = 1;
    Log& log;
    // Set by RecGameplay's constructor. StartRaceEvent and StartMissionEvent use it without a null
    // check, so it has to be set before either is called.
    struct RecGameplay* gameplay = nullptr;
};

// Holds the race and game status by value and hands them out as interfaces. The race database is a
// handful of maps a test fills, with keys mapped to instances and parameters it does not own.
struct RecGameplay : RecordingGameplay {
    // The link back to this object lets starting an event switch the race status on or off.
    explicit RecGameplay(Log& log) : log(log), race(log), game(log) { game.gameplay = this; }
    // Clearing raceExists makes scripts see no race while the object, its racers and its settings
    // remain, so a test can switch it back on unchanged.
    IRaceStatus* RaceStatus() override { return raceExists ? &race : nullptr; }
    IGameStatus* GameStatus() override { return gameExists ? &game : nullptr; }
    GRaceParameters* PendingEventParameters() override { return pending; }
    // After this call PendingEventParameters() returns null; the parameters themselves belong to
    // the test and are not destroyed.
    void DropPendingEvent() override
    {
        log("raceDatabase.DropPendingEvent");
        pending = nullptr;
    }
    GEvent* CurrentHubEvent() override { return event; }
    void ReleaseEventScopedLists() override { log("manager.ReleaseEventScopedLists"); }
    void FinalizeObserverScores() override { log("observers.FinalizeScores"); }
    void EndObserverRace() override { log("observers.EndRace"); }
    void NotifyWin(float delay, int kind, int value) override { log("system.NotifyWin(%g,%d,%d)", delay, kind, value); }
    void RequestOutro(int kind, uint32_t key) override { log("system.RequestOutro(%d,%08X)", kind, key); }
    GEvent* event = nullptr;
    // The race database.
    GRaceParameters* FindEventParameters(uint32_t key) override
    {
        auto it = eventsByInstance.find(key);
        return it != eventsByInstance.end() ? it->second : nullptr;
    }
    // Indexing the map adds an entry of 0 for an unknown key, so the answer is 0 and entries grows
    // by one.
    uint32_t RaceEntryBits(uint32_t key) override { return entries[key]; }
    // Only the added bits are logged, in hexadecimal, not the total. Adding 1 and then 4 logs 1
    // and 4 and leaves the entry at 5.
    void AddRaceEntryBits(uint32_t key, uint32_t bits) override
    {
        log("raceDatabase.AddBits(%08X,%X)", key, bits);
        entries[key] |= bits;
    }
    GRaceParameters* GetRaceParameters(uint32_t key) override
    {
        auto it = raceParameters.find(key);
        return it != raceParameters.end() ? it->second : nullptr;
    }
    // The request is logged even when it fails. It returns 1 if raceParameters holds the key and 0
    // if it does not; starting does not touch the race status here.
    int StartEventFromInGame(uint32_t key) override
    {
        log("gameplay.StartEventFromInGame(%08X)", key);
        return raceParameters.count(key) != 0 ? 1 : 0;
    }
    // Key and kind must both match, so an instance stored under another kind is not found.
    GRuntimeInstance* FindRuntimeInstanceOfKind(uint32_t key, int kind) override
    {
        auto it = instancesOfKind.find({key, kind});
        return it != instancesOfKind.end() ? it->second : nullptr;
    }
    uint32_t MessageAdapterMode() override { return adapterMode; }
    uint32_t adapterMode = 0;
    std::map<std::pair<uint32_t, int>, GRuntimeInstance*> instancesOfKind;
    bool SkipCareerIntroFlag() override { return skipIntro; }
    bool AllowEngageEvents() override { return allowEvents; }
    bool AllowMenuGates() override { return allowGates; }
    bool AllowEngageSafehouse() override { return allowSafehouse; }
    void SetFreeRoamStartMarker(uint32_t key) override { log("manager.SetFreeRoamStartMarker(%08X)", key); }
    void ResetMilestoneTracking() override { log("manager.ResetMilestoneTracking"); }
    void DespawnPendingCharacters() override { log("manager.DespawnPendingCharacters"); }
    void OnEventStart() override { log("system.OnEventStart"); }
    void SetSceneRequested() override { log("manager.SetSceneRequested"); }
    void SetChosenZoneEvent(const char* n) override { log("manager.SetChosenZoneEvent(%s)", n); }
    void SetSelectedEngagableEvent(const char* n) override { log("manager.SetSelectedEngagableEvent(%s)", n); }
    // Compares addresses, not contents: the record must be the very one activeGate points to. Null
    // is never active, even while activeGate is null.
    bool IsActiveGateRecord(const uint8_t* r) override { return r != nullptr && r == activeGate; }
    void RefreshWorldIcons() override { log("manager.RefreshWorldIcons"); }
    void RefreshWorldModels(uint32_t mask) override { log("manager.RefreshWorldModels(%X)", mask); }
    int LocalHumanOpponentSlot() override { return humanSlot; }
    GRuntimeInstance* FindMarker(uint32_t key) override
    {
        auto it = markers.find(key);
        return it != markers.end() ? it->second : nullptr;
    }
    // Start positions depend on the player number alone: player 1 gets (11,0,0), facing (0,0,1).
    // The instance is ignored.
    void GetSplitScreenStart(GRuntimeInstance*, int player, bVector3* p, bVector3* d) override
    {
        *p = bVector3{float(10 + player), 0, 0};
        *d = bVector3{0, 0, 1};
    }
    const uint8_t* activeGate = nullptr;
    int humanSlot = -1;
    std::map<uint32_t, GRuntimeInstance*> markers;
    void RefreshRuntimeInstances() override { log("manager.RefreshRuntimeInstances"); }
    // A null record is logged as racer-1, so a missing racer still leaves a line.
    void RecordRaceResults(uint32_t key, IRacerInfo* r) override
    {
        log("raceDatabase.RecordRaceResults(%08X,racer%d)", key, r != nullptr ? r->GetIndex() : -1);
    }
    void ReportStat(const char* name, float value) override { log("manager.ReportStat(%s,%g)", name, value); }
    void RecordSpeedTrap(uint32_t key, float mps) override { log("manager.RecordSpeedTrap(%08X,%g)", key, mps); }
    // True while the key is in activeTraps; RecordSpeedTrap does not add or remove one.
    bool HasActiveSpeedTrap(uint32_t key) override { return activeTraps.count(key) != 0; }
    std::set<uint32_t> activeTraps;
    bool allowEvents = false, allowGates = false, allowSafehouse = false;
    std::map<uint32_t, GRaceParameters*> eventsByInstance;
    std::map<uint32_t, uint32_t> entries;
    std::map<uint32_t, GRaceParameters*> raceParameters; // the race database's races by event key
    bool skipIntro = false;
    Log& log;
    RecRaceStatus race;
    RecGameStatus game;
    // Both statuses exist by default; a test clears a flag to see how script functions cope with a
    // null one.
    bool raceExists = true;
    bool gameExists = true;
    GRaceParameters* pending = nullptr;
    // The parameters a new race status takes.
    GRaceParameters* nextParameters = nullptr;
};

// Makes the race status appear with nextParameters, which is null unless the test or fixture set
// it. Racers and other fields of the race keep their values.
inline void RecGameStatus::StartRaceEvent(GRuntimeInstance* a)
{
    log("game.BeginRaceEvent(%08X)", a != nullptr ? a->GetKey() : 0u);
    gameplay->raceExists = true;
    gameplay->race.parameters = gameplay->nextParameters;
}
// A mission runs without a race status, so RaceStatus() returns null from here until a race event
// starts.
inline void RecGameStatus::StartMissionEvent(GRuntimeInstance* a)
{
    log("game.BeginMissionEvent(%08X)", a != nullptr ? a->GetKey() : 0u);
    gameplay->raceExists = false;
}

// A trigger or marker with a key, a position and a direction.
struct RecInstance : GRuntimeInstance {
    // Position and direction default to zero, so an instance needed only for its key can be made
    // from the key alone.
    RecInstance(uint32_t key, bVector3 position = {}, bVector3 direction = {})
        : key(key), position(position), direction(direction)
    {
    }
    uint32_t GetKey() const override { return key; }
    void GetPosition(bVector3* out) const override { *out = position; }
    void GetDirection(bVector3* out) const override { *out = direction; }
    // State changes and triggers leave no trace, and GetCharacterSpawn below reports failure
    // without writing to its output.
    void SetState(GRuntimeInstance*) override {}
    void OnTrigger(ISimable*, int) override {}
    bool GetCharacterSpawn(GCharacterSpawn*) const override { return false; }
    int32_t GetIntAttribute(uint32_t k) const override
    {
        auto it = ints.find(k);
        return it != ints.end() ? it->second : 0;
    }
    int GetType() const override { return type; }
    ISimable* GetCharacterVehicle() override { return vehicle; }
    const char* GetTextAttribute(uint32_t k) const override
    {
        auto it = texts.find(k);
        return it != texts.end() ? it->second.c_str() : "";
    }
    // Gives 0 both for an unknown key and for an index past the end of its list. A list of two
    // elements answers for 0 and 1 and returns 0 at 2, which is how a caller can find the end.
    uint32_t GetKeyListElement(uint32_t k, uint32_t i) const override
    {
        auto it = keyLists.find(k);
        return it != keyLists.end() && i < it->second.size() ? it->second[i] : 0u;
    }
    uint32_t GetTriggerFlags() const override { return triggerFlags; }
    // Null unless hasIcon is set. Otherwise the caller gets the instance's own two bytes and may
    // write to them, so a test can read icon afterwards.
    uint8_t* GetWorldIconRecord() override { return hasIcon ? icon : nullptr; }
    void ResetActivation() override { Note("ResetActivation"); }
    void SetTriggerEnabled(bool on) override { Note(on ? "SetTriggerEnabled(1)" : "SetTriggerEnabled(0)"); }
    // The speed is written with two decimals, unlike the %g used elsewhere: 20 appears as 20.00.
    void SpawnCharacter(const bVector3& p, const bVector3& d, float speed, const bVector3& t, const bVector3& td) override
    {
        if (log != nullptr)
            (*log)("%08X.SpawnCharacter(%s,%s,%.2f,%s,%s)", key, V3(p).c_str(), V3(d).c_str(), speed, V3(t).c_str(),
                   V3(td).c_str());
    }
    void UnspawnCharacter() override { Note("UnspawnCharacter"); }
    std::map<uint32_t, std::string> texts;
    std::map<uint32_t, std::vector<uint32_t>> keyLists;
    uint32_t triggerFlags = 0;
    uint8_t icon[2] = {0, 0};
    bool hasIcon = false;
    // Instances are of type 5 unless changed; the cop tests set 3 to make a character.
    int type = 5;
    // Null stands for a character without a car, a case the traffic functions have to accept.
    ISimable* vehicle = nullptr;
    void StopActivity() override { Note("StopActivity"); }
    void ResetScriptTable() override { Note("ResetScriptTable"); }
    void StartActivity(float now) override
    {
        if (log != nullptr)
            (*log)("%08X.StartActivity(%g)", key, now);
    }
    // Puts the key before the text in eight hexadecimal digits, so key 0x3A writes
    // 0000003A.StopActivity. Without a log it does nothing.
    void Note(const char* what)
    {
        if (log != nullptr)
            (*log)("%08X.%s", key, what);
    }
    uint32_t key;
    bVector3 position;
    bVector3 direction;
    std::map<uint32_t, int32_t> ints;
    // Null by default, so instances stay silent unless a test points them at the fixture's log.
    Log* log = nullptr;
};

// A rigid body with a position, a velocity and a forward vector.
struct RecBody : IRigidBody {
    explicit RecBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 1000.0f; }
    // Returns the address of the member, so a caller holding the pointer sees later SetPosition
    // calls, and may keep it no longer than the body lives.
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    // Rotation, impulses and forces are dropped: the body moves only through SetPosition, and its
    // velocity changes only through SetLinearVelocity.
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    // Leaves the vector as it was, so local and world coordinates are the same here.
    void LocalToWorld(bVector3*, bool) const override {}
    void GetForwardVector(bVector3* out) const override { *out = forward; }
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 forward{1, 0, 0};
};

// A simulation object with a handle the handle table finds.
struct RecSimable : simtest::RegisteredSimable {
    explicit RecSimable(UCOM::Object* owner) : simtest::RegisteredSimable(owner) {}
    IRigidBody* GetRigidBody() override { return body; }
    IPlayer* GetPlayer() override { return player; }
    // Follows the player pointer, so linking a player is enough to make the car a player's car and
    // clearing it undoes that.
    bool IsPlayer() const override { return player != nullptr; }
    IPlayer* player = nullptr;
    IRigidBody* body = nullptr;
};

// A car: a simulation object with a rigid body.
struct Car {
    // Declared first because the simable and the body are constructed with its address.
    UCOM::Object object{4};
    RecSimable simable{&object};
    RecBody body{&object};
    // The simable points at this object's own body, so a Car must stay where it was built; a copy
    // would still refer to the first one's body.
    explicit Car(bVector3 position = {}) { simable.body = &body, body.position = position; }
};

// A player with a car and HUD chosen by the test. Both are null until set, and neither is owned.
struct RecPlayer : simtest::QuietPlayer {
    explicit RecPlayer(UCOM::Object* owner) : simtest::QuietPlayer(owner) {}
    ISimable* GetSimable() override { return simable; }
    UCOM::Object* GetHud() override { return hud; }
    UCOM::Object* hud = nullptr;
    ISimable* simable = nullptr;
};

// A local player driving its own car.
struct LocalPlayer {
    UCOM::Object carObject{2};
    RecSimable car{&carObject};
    UCOM::Object playerObject{2};
    RecPlayer player{&playerObject};
    // Links player and car in both directions, since code may start from either, then puts the
    // player in the lists where game code looks for players.
    LocalPlayer()
    {
        player.simable = &car;
        car.player = &player;
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
    }
    // Taken out of the lists before the members are destroyed, so no list keeps a pointer to a
    // dead player.
    ~LocalPlayer() { PlayerList::RemoveEverywhere(&player); }
};

// A racing car: a simulation object with a rigid body and the vehicle, racer, perpetrator and
// vehicle-AI interfaces, each writing to the log under the car's name.
struct RaceCar {
    struct Vehicle : IVehicle {
        explicit Vehicle(RaceCar& car) : IVehicle(&car.object), car(car) {}
        ISimable* GetSimable() override { return &car.simable; }
        bool IsLoading() const override { return false; }
        void SetStopFlags(uint32_t) override {}
        void ClearStopFlags(uint32_t) override {}
        // Clearing hasAI makes the vehicle report no AI although the ai object still exists, so a
        // test can drop the AI partway through.
        IVehicleAI* GetVehicleAI() override { return car.hasAI ? &car.ai : nullptr; }
        void OverrideBehavior(uint32_t, uint32_t) override {}
        void RemoveBehaviorOverride(uint32_t) override {}
        void CommitBehaviors() override {}
        float GetSpeed() const override { return car.speed; }
        // Only logged. GetSpeed() keeps returning the speed the test set, so a script that sets a
        // speed and reads it back gets the old value.
        void SetSpeed(float v) override { car.log("%s.SetSpeed(%g)", car.name, v); }
        // Reports success for any place and leaves the body's position alone; the log line is the
        // sole sign of the move.
        bool PlaceOnGround(const bVector3& p, const bVector3& d, bool f) override
        {
            car.log("%s.PlaceOnGround(%s,%s,%d)", car.name, V3(p).c_str(), V3(d).c_str(), f ? 1 : 0);
            return true;
        }
        void SetDriverSubclass(uint32_t) override {}
        uint32_t GetVehicleClass() const override { return 0; }
        void SetLightBits(uint32_t) override {}
        void ClearLightBits(uint32_t) override {}
        void SetNISControlled(bool) override {}
        void SetFlashPattern(const Attrib::Collection*) override {}
        void Wake() override {}
        const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
        void SetStaging(bool on) override { car.log("%s.SetStaging(%d)", car.name, on ? 1 : 0); }
        void CheckLaunch() override { car.log("%s.CheckLaunch", car.name); }
        // Adds bits to those already set, while the log shows only the argument. Setting 1 and
        // then 4 leaves 5, and ClearForceStop(1) then leaves 4.
        void SetForceStop(uint32_t f) override
        {
            car.forceStop |= f;
            car.log("%s.SetForceStop(%u)", car.name, f);
        }
        uint32_t GetForceStop() const override { return car.forceStop; }
        void ClearForceStop(uint32_t f) override
        {
            car.forceStop &= ~f;
            car.log("%s.ClearForceStop(%u)", car.name, f);
        }
        int GetDriverClass() const override { return car.driverClass; }
        void ResetVehicleList() override { car.log("%s.ResetVehicleList", car.name); }
        RaceCar& car;
    };
    struct Racer : IRacer {
        explicit Racer(RaceCar& car) : IRacer(&car.object), car(car) {}
        void StartRace(int mode) override { car.log("%s.StartRace(%d)", car.name, mode); }
        // Writes the whole reset record in field order; the car's speed, heat and position do not
        // change.
        void PlaceRacer(const RacerResetRecord& r) override
        {
            car.log("%s.PlaceRacer(%s,%s,%g,%g,%d)", car.name, V3(r.position).c_str(), V3(r.direction).c_str(),
                    r.speed, r.heat, r.flags);
        }
        void QuitRace() override { car.log("%s.QuitRace", car.name); }
        RaceCar& car;
    };
    struct Perpetrator : IPerpetrator {
        explicit Perpetrator(RaceCar& car) : IPerpetrator(&car.object), car(car) {}
        float GetHeat() const override { return car.heat; }
        // Stored as well as logged, so GetHeat() returns the new value at once. LockHeat below has
        // no effect on this.
        void SetHeat(float h) override
        {
            car.heat = h;
            car.log("%s.SetHeat(%g)", car.name, h);
        }
        void LockHeat(bool) override {}
        RaceCar& car;
    };
    // The AI's target records what the scripts ask of it.
    struct Target : AITarget {
        // The base target is built with null; the car it belongs to is known only through the
        // reference kept here.
        explicit Target(RaceCar& car) : AITarget(nullptr), car(car) {}
        // The last argument is not logged, so a test cannot see which value was passed for it.
        void SetTargetPoint(const bVector3& p, const bVector3& d, bool) override
        {
            car.log("%s.ai.target.SetTargetPoint(%s,%s)", car.name, V3(p).c_str(), V3(d).c_str());
        }
        void Clear() override { car.log("%s.ai.target.Clear", car.name); }
        // Tells its own car from any other, but does not name the other: every foreign car is
        // logged as "other".
        void SetTarget(ISimable* t) override
        {
            car.log("%s.ai.target.SetTarget(%s)", car.name, t == nullptr ? "null" : t == &car.simable ? "self" : "other");
        }
        RaceCar& car;
    };
    struct AI : IVehicleAI {
        // Each AI owns its target, so the pointer GetTarget() returns is valid as long as the car
        // is.
        explicit AI(RaceCar& car) : IVehicleAI(&car.object), car(car), target(car) {}
        bool IsInZone() const override { return car.onHighway; }
        void SetGoal(uint32_t key) override { car.log("%s.ai.SetGoal(%08X)", car.name, key); }
        AITarget* GetTarget() override { return &target; }
        void CancelPathSearch() override { car.log("%s.ai.CancelPathSearch", car.name); }
        // Null unless inPursuit is set. The pursuit object itself always reports active, and
        // ending it does not clear inPursuit.
        IPursuit* GetPursuit() override { return car.inPursuit ? &car.pursuit : nullptr; }
        // Hands out the car's own field, so script functions write the offset straight into it and
        // no line is logged. Tests read pursuitOffset instead.
        bVector3* GetTargetOffset() override { return &car.pursuitOffset; }
        RaceCar& car;
        Target target;
    };
    struct Pursuit : IPursuit {
        bool IsActive() const override { return true; }
        void EndPursuit() override {}
    };
    struct InputPlayer : IInputPlayer {
        explicit InputPlayer(RaceCar& car) : IInputPlayer(&car.object), car(car) {}
        void BlockInput(bool b) override { car.log("%s.BlockInput(%d)", car.name, b ? 1 : 0); }
        RaceCar& car;
    };
    struct HumanAI : IHumanAI {
        explicit HumanAI(RaceCar& car) : IHumanAI(&car.object), car(car) {}
        bool IsAIDriving() const override { return car.aiControlled; }
        // The driving state is kept, so IsAIDriving() answers with the last value set; asTraffic
        // appears only in the log.
        void SetAIDriving(bool on, bool asTraffic) override
        {
            car.aiControlled = on;
            car.log("%s.SetAIDriving(%d,%d)", car.name, on ? 1 : 0, asTraffic ? 1 : 0);
        }
        RaceCar& car;
    };
    // Records control values as they are passed, without clamping or storing them, so a test sees
    // exactly what the script function sent.
    struct Input : IVehicleInput {
        explicit Input(RaceCar& car) : IVehicleInput(&car.object), car(car) {}
        void SetControlSteering(float v) override { car.log("%s.SetControlSteering(%g)", car.name, v); }
        void SetControlGas(float v) override { car.log("%s.SetControlGas(%g)", car.name, v); }
        void SetControlBrake(float v) override { car.log("%s.SetControlBrake(%g)", car.name, v); }
        void SetControlHandBrake(float v) override { car.log("%s.SetControlHandBrake(%g)", car.name, v); }
        void SetControlNOS(bool on) override { car.log("%s.SetControlNOS(%d)", car.name, on ? 1 : 0); }
        RaceCar& car;
    };
    struct Engine : IEngineDamage {
        explicit Engine(RaceCar& car) : IEngineDamage(&car.object), car(car) {}
        // Reports that the engine blew each time, even on repeated calls, since no damage state is
        // kept.
        bool Blow() override
        {
            car.log("%s.BlowEngine", car.name);
            return true;
        }
        RaceCar& car;
    };
    struct Damage : IDamageable {
        explicit Damage(RaceCar& car) : IDamageable(&car.object), car(car) {}
        // Logged, whereas Destroy leaves no line.
        void Repair() override { car.log("%s.Repair", car.name); }
        void Destroy() override {}
        RaceCar& car;
    };

    RaceCar(Log& log, const char* name, bVector3 position = {}) : log(log), name(name)
    {
        simable.body = &body;
        body.position = position;
    }
    Log& log;
    // The pointer is kept, not the text, so the name must outlive the car; the fixtures pass
    // string literals. It starts the log lines of this car.
    const char* name;
    // Comes before the interfaces below, whose base classes are constructed with its address.
    UCOM::Object object{16};
    RecSimable simable{&object};
    RecBody body{&object};
    // The interfaces receive this car while it is still being built. Their constructors may only
    // keep the reference, because fields further down, such as speed and hasAI, have no value yet.
    Vehicle vehicle{*this};
    Racer racer{*this};
    Perpetrator perpetrator{*this};
    AI ai{*this};
    HumanAI humanAI{*this};
    Input input{*this};
    Engine engine{*this};
    Damage damage{*this};
    InputPlayer inputPlayer{*this};
    Pursuit pursuit;
    bVector3 pursuitOffset{0.0f, 0.0f, 0.0f};
    bool inPursuit = false;
    bool aiControlled = false;
    float speed = 0.0f;
    float heat = 0.0f;
    uint32_t forceStop = 0;
    int driverClass = 1;
    // Cars have an AI by default but are not in a pursuit, so pursuit tests must set inPursuit
    // themselves.
    bool hasAI = true;
    bool onHighway = false;
};

// A local player driving a racing car, which is also the human player's vehicle.
struct RacePlayer {
    // Besides linking player and car, this enters the car in the vehicle lists. The rival has no
    // such wrapper and so is in neither list unless a test adds it.
    explicit RacePlayer(RaceCar& car) : car(car)
    {
        player.simable = &car.simable;
        car.simable.player = &player;
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
        VehicleList::Add(VEHICLE_ALL, &car.vehicle);
        VehicleList::Add(VEHICLE_PLAYERS, &car.vehicle);
    }
    // Undoes each step of the constructor. The car belongs to the caller and outlives this object,
    // so its player pointer must be cleared too or it would point to a destroyed player.
    ~RacePlayer()
    {
        PlayerList::RemoveEverywhere(&player);
        VehicleList::RemoveEverywhere(&car.vehicle);
        car.simable.player = nullptr;
    }
    RaceCar& car;
    UCOM::Object playerObject{2};
    RecPlayer player{&playerObject};
};

// Recording stand-ins for the neighbours a race reaches besides gameplay: the vehicle AI's
// managers (traffic, route guidance, cops), game audio, the world renderer's streamer, the data
// layer's values, the online game and the front end; installed while the object lives.
struct RaceNeighbours {
    struct AI : IAISystem {
        explicit AI(Log& log) : log(log) {}
        bool HasCopManager() override { return copManager; }
        void SetTrafficPattern(uint32_t k) override { log("traffic.SetTrafficPattern(%08X)", k); }
        void SetTrafficPatternNumber(int n) override { log("traffic.SetTrafficPatternNumber(%d)", n); }
        // Any car that is not null is logged as "player"; the line does not prove which car was
        // passed.
        void PlaceTrafficAhead(ISimable* around, int count, float nearest, float farthest) override
        {
            log("traffic.PlaceTrafficAhead(%s,%d,%g,%g)", around != nullptr ? "player" : "null", count, nearest,
                farthest);
        }
        // The key and flags are in hexadecimal and the rest in decimal, so flags of 0x100 read
        // 100. After the key, a full line ends like 100,(1,2,3),(0,0,1),(0,0,0),0,0,-1).
        void SpawnCop(uint32_t key, uint32_t flags, const bVector3& p, const bVector3& d, const bVector3& zero,
                      uint32_t value, bool flag, float number) override
        {
            log("cops.SpawnCop(%08X,%X,%s,%s,%s,%u,%d,%g)", key, flags, V3(p).c_str(), V3(d).c_str(), V3(zero).c_str(),
                value, flag ? 1 : 0, number);
        }
        void ResetPursuitValues() override { log("cops.ResetPursuitValues"); }
        bool HasGps() override { return gps; }
        void TurnOffGps() override { log("gps.TurnOff"); }
        void NavigateGpsTo(const bVector3& p, float radius) override
        {
            log("gps.NavigateTo(%s,%g)", V3(p).c_str(), radius);
        }
        bool EngageGpsToPoint(const bVector3& p, float radius, bool isRetry, bool persistent) override
        {
            log("gps.EngageToPoint(%s,%g,retry %d,persistent %d)", V3(p).c_str(), radius, isRetry ? 1 : 0,
                persistent ? 1 : 0);
            return true;
        }
        Log& log;
        bool copManager = true;
        bool gps = true;
    };
    struct Audio : IAudio {
        explicit Audio(Log& log) : log(log) {}
        void ForwardToController(int cue) override { log("audio.ForwardToController(%d)", cue); }
        void OnScreenShown(const char* screen) override { log("audio.OnScreenShown(%s)", screen); }
        Log& log;
    };
    struct RenderWorld : IRenderWorld {
        explicit RenderWorld(Log& log) : log(log) {}
        void RunDemonstrationSetup() override { log("streamer.RunDemonstrationSetup"); }
        void ClearStreamerMemoryBorrower() override { log("streamer.ClearMemoryBorrower"); }
        // Says loading for as many calls as loadingFrames was set to: 2 gives true, true, then
        // false. The counter keeps falling below zero, so set it afresh instead of adding to it.
        // loadingAsked counts the questions.
        bool IsStreamerLoading() override
        {
            ++loadingAsked;
            return loadingFrames-- > 0;
        }
        int loadingFrames = 0;
        int loadingAsked = 0;
        void ResetWorldState() override {}
        Log& log;
    };
    // Integer values in memory. GetInt reads what SetInt stored, while the indexed values are a
    // separate map that a test fills directly.
    struct Data : IData {
        // For an unknown id it returns false and leaves the output untouched, so the caller's
        // default survives.
        bool GetInt(int32_t id, int32_t* value) override
        {
            auto it = values.find(id);
            if (it == values.end())
                return false;
            *value = it->second;
            return true;
        }
        // Stored before it is logged, so a script can read back what it wrote; an existing value
        // is replaced.
        void SetInt(int32_t id, int32_t value) override
        {
            values[id] = value;
            log("data.SetInt(%d,%d)", id, value);
        }
        bool CameraViewAvailable(int32_t view) override { return views.count(view) != 0; }
        bool CameraRestoreBlocked() override { return restoreBlocked; }
        void SetCameraRestoreBlocked(bool b) override
        {
            restoreBlocked = b;
            log("data.SetCameraRestoreBlocked(%d)", b ? 1 : 0);
        }
        explicit Data(Log& log) : log(log) {}
        Log& log;
        std::set<int32_t> views;
        bool restoreBlocked = false;
        // Looks up the pair of id and index, and fails like GetInt when the pair is missing.
        // SetInt has no effect here.
        bool GetIntAt(int32_t id, int32_t index, int32_t* value) override
        {
            auto it = indexed.find({id, index});
            if (it == indexed.end())
                return false;
            *value = it->second;
            return true;
        }
        std::map<int32_t, int32_t> values;
        std::map<std::pair<int32_t, int32_t>, int32_t> indexed;
    };
    // No online game is active until a test says so, and asking is not logged.
    struct Online : IOnline {
        bool IsGameActive() override { return active; }
        bool active = false;
    };
    struct FrontEnd : IFrontEnd {
        bool IsOnlineManagerOnline() override { return online; }
        bool IsStoryFlagSet() override { return story; }
        bool story = false;
        // An unknown key gives null, unlike the attribute texts above, which give an empty string.
        // A found text stays valid until its entry changes.
        const char* GetString(uint32_t key) override
        {
            auto it = strings.find(key);
            return it != strings.end() ? it->second.c_str() : nullptr;
        }
        bool online = false;
        std::map<uint32_t, std::string> strings;
    };
    struct Renderer : IRenderer {
        explicit Renderer(Log& log) : log(log) {}
        // The treatment number becomes part of the name: treatment 3 for half a second writes
        // VT3.StartFlash(0.5).
        void StartFlash(int treatment, float seconds) override { log("VT%d.StartFlash(%g)", treatment, seconds); }
        void SetEnvironmentSetting(int index, float value) override
        {
            log("render.SetEnvironmentSetting(%d,%g)", index, value);
        }
        void EnableCrashTreatment(int treatment, bool on) override
        {
            log("VT%d.EnableCrashTreatment(%d)", treatment, on ? 1 : 0);
        }
        Log& log;
    };
    struct Cameras : ICameras {
        explicit Cameras(Log& log) : log(log) {}
        // Returns chosen whatever scene or name was asked for; a test changes that field to steer
        // the result.
        const char* ChooseScene(const char* scene, const char* name) override
        {
            log("cameras.ChooseScene(%s,%s)", scene != nullptr ? scene : "null", name != nullptr ? name : "null");
            return chosen;
        }
        Log& log;
        const char* chosen = "Chosen";
    };
    // Online and FrontEnd are absent from this list because they only answer questions and need no
    // log.
    explicit RaceNeighbours(Log& log)
        : ai(log), audio(log), renderWorld(log), data(log), renderer(log), cameras(log)
    {
    }
    AI ai;
    Audio audio;
    RenderWorld renderWorld;
    Data data;
    Online online;
    FrontEnd frontEnd;
    Renderer renderer;
    Cameras cameras;
    Installed<IRenderer> rendererInstalled{&renderer};
    Installed<ICameras> camerasInstalled{&cameras};
    Installed<IAISystem> aiInstalled{&ai};
    Installed<IAudio> audioInstalled{&audio};
    Installed<IRenderWorld> renderInstalled{&renderWorld};
    Installed<IData> dataInstalled{&data};
    Installed<IOnline> onlineInstalled{&online};
    Installed<IFrontEnd> frontEndInstalled{&frontEnd};
};

// Writes "port:Name@Port(...)" for every message of the named types that reaches the named ports;
// a formatter adds the fields.
class PortRecorder {
public:
    using Format = std::string (*)(const Pellian::Message& m);
    explicit PortRecorder(Log& log) : log(log) {}
    // The registered handlers hold pointers to the entries. They are removed here, in the
    // destructor's body, which runs before the entries are destroyed.
    ~PortRecorder()
    {
        for (uint32_t& id : ids)
            Pellian::Handler::Unregister(&id);
    }
    // Both names are kept as pointers and read at each delivery, so they must live as long as the
    // recorder; string literals do. Without a formatter the line ends after the port name.
    void Listen(const char* message, const char* port, Format format = nullptr)
    {
        // Each entry is allocated on its own, so the pointer given to the handler stays valid when
        // later calls make the list grow.
        entries.push_back(std::make_unique<Entry>(Entry{this, message, port, format}));
        Entry* e = entries.back().get();
        // The lambda captures nothing, so it can be passed as a plain function; what it needs
        // arrives through the user pointer, which is the entry.
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                auto* entry = static_cast<Entry*>(user);
                std::string fields = entry->format != nullptr ? entry->format(m) : std::string();
                // A jackknife message for the rival, for example, becomes
                // port:MJackKnife@AIAction(rival).
                entry->owner->log("port:%s@%s%s", entry->message, entry->port, fields.c_str());
            },
            e, UCrc32::HashString(message), 0, true);
        // The port is matched by the hash of its name, so a misspelled name registers without
        // complaint and simply never records anything.
        ids.push_back(Pellian::Handler::Register(h, Pellian::HashedName(port).key));
    }
    // A 32-bit field of a message record.
    template <typename T>
    static T Field(const Pellian::Message& m, size_t offset)
    {
        T v{};
        // Copies sizeof(T) bytes, counting the offset from the start of the message including its
        // header. Nothing checks the record's length, so offset and type must match the message's
        // layout. Copying avoids reading through a pointer of the wrong type.
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&m) + offset, sizeof v);
        return v;
    }

private:
    struct Entry {
        PortRecorder* owner;
        const char* message;
        const char* port;
        Format format;
    };
    Log& log;
    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<uint32_t> ids;
};

// Fires the waiting events one by one, as the frame's pump does, writing "event:Name" (with the
// fields of flashers and scenes) just before each event fires; queued port messages are postman
// events, which the port recorders log as they deliver. The log thus keeps the true order.
inline void FlushEvents(Log& log)
{
    // Each turn describes the event at the head of the queue and then lets the pump fire it. The
    // loop ends when Pump returns false, not when the queue looks empty.
    for (;;) {
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        if (q != nullptr && q->count > 0) {
            // The event must be described before the pump runs, because its fields are read from
            // the queue's own memory. Events whose names start with M or with Pellan:: get no
            // event line; without that test, a delivered message would appear twice.
            auto* e = reinterpret_cast<EventSys::Event*>(q->read);
            if (auto* f = dynamic_cast<EFlasherGeneric*>(e))
                log("event:EFlasherGeneric(%d,%s,%08X,%08X,%u,%u,%u)", f->fPlayerIndex, f->fText, f->fStyle, f->fIcon,
                    f->fMode, f->fList, f->fPriority);
            else if (auto* n = dynamic_cast<EPlayNIS*>(e))
                log("event:EPlayNIS(%08X,%s,%s,%d,%d,%s,%s)", n->fStartMarker, n->fSceneName ? n->fSceneName : "null",
                    n->fSceneType ? n->fSceneType : "null", n->fPlayerIdx, n->fCameraTrack,
                    n->fPreMovie ? n->fPreMovie : "null", n->fPostMovie ? n->fPostMovie : "null");
            else if (auto* x = dynamic_cast<EFlasherGenericExtended*>(e))
                log("event:EFlasherGenericExtended(%d,%s,%s,%08X)", x->fPlayerIndex, x->fFormatKey,
                    x->fArgument != nullptr ? x->fArgument : "null", x->fStyle);
            else if (e->GetName()[0] != 'M' && std::strncmp(e->GetName(), "Pellan::", 8) != 0)
                log("event:%s", e->GetName());
        }
        if (!EventSys::Pump(3))
            break;
    }
}

// A runtime with the script functions installed, the recording gameplay and its log.
class GameApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        runtime = std::make_unique<Runtime>(policy);
        L = runtime->GetState();
    }
    // The runtime goes while the gameplay, log and event system still exist, so anything it
    // releases can still reach them. L is not valid after this.
    void TearDown() override { runtime.reset(); }
    // Runs a chunk; fails the test on a script error.
    void Run(const std::string& chunk) { ASSERT_EQ(runtime->DoString(chunk.c_str()), 0) << chunk; }
    // Stores a runtime instance as a script global.
    void SetInstance(const char* name, GRuntimeInstance* instance)
    {
        PushRuntimeInstance(L, instance);
        // Setting the global also pops the pushed value, so the script stack is left as it was.
        lua_setglobal(L, name);
    }
    void SetSimable(const char* name, ISimable* simable)
    {
        PushSimable(L, simable);
        lua_setglobal(L, name);
    }

    // Declaration order matters from here on: the event system is built first and destroyed last,
    // the log precedes the gameplay that writes to it, and the policy precedes the runtime created
    // from it.
    EventSystem events;
    Log log;
    RecGameplay gameplay{log};
    Installed<IGameplay> installed{&gameplay};
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    std::unique_ptr<Runtime> runtime;
    // Borrowed from the runtime and null until SetUp has run.
    lua_State* L = nullptr;
};

// A race of two cars, the local player's (racer 1) and a rival's (racer 2), against recording
// gameplay and neighbours; the messages a race sends are logged as they reach their ports.
class RaceWorld : public GameApiTest {
protected:
    using Lines = std::vector<std::string>;
    void SetUp() override
    {
        GameApiTest::SetUp();
        // The new records get indices 0 and 1, so in the log the local player is racer0 and the
        // rival racer1.
        gameplay.race.AddRacers(2);
        gameplay.race.racers[0]->simable = &player.simable;
        gameplay.race.racers[1]->simable = &rival.simable;
        gameplay.race.racers[1]->name = "Rival";
        // Replaces the two empty entries AddRacers made. The order must match the records, because
        // FindRacerIndex reads this list while GetRacerInfo reads the records.
        gameplay.race.racerSimables = {&player.simable, &rival.simable};
        gameplay.race.parameters = &parameters;
        // Starting a race event installs nextParameters, so giving it the same object keeps the
        // race's parameters unchanged in tests that start one.
        gameplay.nextParameters = &parameters;
        SetInstance("race", &raceInstance);
        SetSimable("player", &player.simable);
        SetSimable("rival", &rival.simable);
        // Prints the filter and then the 32-bit fields at offsets 16 and 20. The formatters are
        // passed as plain functions, so they capture nothing and can use only static members of
        // this class.
        ports.Listen("MForcePursuitStart", "AICopManager", [](const Pellian::Message& m) {
            char t[64];
            std::snprintf(t, sizeof t, "(%u,%d,%d)", m.filter, PortRecorder::Field<int32_t>(m, 16),
                          PortRecorder::Field<int32_t>(m, 20));
            return std::string(t);
        });
        ports.Listen("MAIEngineRev", "AIRev", [](const Pellian::Message& m) {
            char t[64];
            std::snprintf(t, sizeof t, "(%u,%d)", m.filter, PortRecorder::Field<int32_t>(m, 16));
            return std::string(t);
        });
        ports.Listen("MFlushVehicles", "VehicleCache", [](const Pellian::Message& m) {
            return "(" + std::to_string(PortRecorder::Field<uint32_t>(m, 16)) + ")";
        });
        // Inside this class Car means the static function below, which turns a handle into a name,
        // and not the Car struct declared earlier.
        ports.Listen("MNotifyRacerFinished", "Gameplay", [](const Pellian::Message& m) {
            char t[64];
            std::snprintf(t, sizeof t, "(%s,%d)", Car(PortRecorder::Field<uint32_t>(m, 16)),
                          PortRecorder::Field<int32_t>(m, 20));
            return std::string(t);
        });
        ports.Listen("MNotifyKnockedOut", "Gameplay", [](const Pellian::Message& m) {
            return "(" + std::string(Car(PortRecorder::Field<uint32_t>(m, 16))) + ")";
        });
        // The key is at offset 16, the car's handle at 20 and the speed, a float, at 24.
        ports.Listen("MNotifySpeedTrap", "Gameplay", [](const Pellian::Message& m) {
            char t[64];
            std::snprintf(t, sizeof t, "(%08X,%s,%g)", PortRecorder::Field<uint32_t>(m, 16),
                          Car(PortRecorder::Field<uint32_t>(m, 20)), PortRecorder::Field<float>(m, 24));
            return std::string(t);
        });
        // With no formatter, the line is just port:MNotifyChallengePassed@Gameplay; the same holds
        // for the two flow messages below.
        ports.Listen("MNotifyChallengePassed", "Gameplay");
        // Here the car is identified by the message's filter, not by a field of its own.
        ports.Listen("MJackKnife", "AIAction",
                     [](const Pellian::Message& m) { return "(" + std::string(Car(m.filter)) + ")"; });
        ports.Listen("MSetTrafficSpeed", "AIAction", [](const Pellian::Message& m) {
            char t[64];
            std::snprintf(t, sizeof t, "(%s,%g,%g,%u)", Car(m.filter), PortRecorder::Field<float>(m, 16),
                          PortRecorder::Field<float>(m, 20), PortRecorder::Field<uint32_t>(m, 24));
            return std::string(t);
        });
        ports.Listen("MNISComplete", "Gameplay", [](const Pellian::Message& m) {
            // The field is a pointer, not text, so the string it refers to must still exist when
            // the message is delivered.
            const char* name = PortRecorder::Field<const char*>(m, 16);
            return "(" + std::string(name != nullptr ? name : "null") + ")";
        });
        ports.Listen("MEnterPostRaceFlow", "Gameplay");
        ports.Listen("MFlowReadyForOutro", "Gameplay");
        // Stored before the test body runs, so that Car() can name the handles in messages the
        // test causes.
        sPlayerHandle = player.simable.handle;
        sRivalHandle = rival.simable.handle;
    }
    void TearDown() override
    {
        // Remaining messages are delivered while the cars, the port recorder and the script
        // runtime they may use still exist.
        EventSystem::Drain();
        GameApiTest::TearDown();
    }
    // The log so far, after the queued events and messages fired.
    Lines Take()
    {
        // Flushing comes first so that queued messages are part of the result. To check what
        // happened before the pump, read log.lines directly.
        FlushEvents(log);
        Lines lines;
        // The swap leaves the log empty, so the next Take() returns only what happened since this
        // one.
        lines.swap(log.lines);
        return lines;
    }
    // Builds an expected line with a key, in the recorders' format: the prefix game.BeginRaceEvent
    // and key 0x7ACE give game.BeginRaceEvent(00007ACE).
    static std::string Hex(const char* prefix, uint32_t key)
    {
        char t[96];
        std::snprintf(t, sizeof t, "%s(%08X)", prefix, key);
        return t;
    }
    // Handles differ between runs, so tests compare names instead. A handle of 0 gives "0" and one
    // that belongs to neither car gives "?".
    static const char* Car(uint32_t handle)
    {
        return handle == sPlayerHandle ? "player" : handle == sRivalHandle ? "rival" : handle == 0 ? "0" : "?";
    }
    // Evaluates a script expression by way of the global named result, which each call overwrites;
    // scripts under test should not keep anything there.
    double Number(const std::string& expression)
    {
        Run("result = " + expression);
        return GlobalNumber(L, "result");
    }
    bool Bool(const std::string& expression)
    {
        Run("result = " + expression);
        lua_getglobal(L, "result");
        // Follows Lua's rule that only nil and false count as false, so an expression giving 0
        // comes out true.
        const bool v = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return v;
    }

    // Static so that the formatters, which capture nothing, can reach them through Car(). Each
    // SetUp replaces the values left by the previous test.
    static inline uint32_t sPlayerHandle = 0;
    static inline uint32_t sRivalHandle = 0;
    RaceNeighbours neighbours{log};
    // Both cars are declared before local and ports. They are therefore destroyed after them,
    // which RacePlayer's destructor needs because it still changes the player's car.
    RaceCar player{log, "player", {1, 2, 3}};
    RaceCar rival{log, "rival", {4, 5, 6}};
    RacePlayer local{player};
    RecParameters parameters;
    RecInstance raceInstance{0x7ACE};
    // Declared last and so destroyed first: its handlers are unregistered before the cars, the
    // neighbours and the log go away.
    PortRecorder ports{log};
};

} // namespace gameapitest
