#pragma once
// Recording stand-ins for the script game functions: gameplay singletons (game status, race
// status, racer records, race parameters, the race database), runtime instances and players, all
// writing one shared log; and a runtime in which scripts call the functions.
#include "ScriptTestSupport.h"

#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/IGameplay.h"
#include "game/script/LuaMarshal.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gameapitest {

using namespace GameCore::Lua;
using namespace scripttest;

struct Log {
    std::vector<std::string> lines;
    void operator()(const char* format, ...)
    {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.emplace_back(line);
    }
};

inline std::string V3(const bVector3& v)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%g,%g,%g)", v.x, v.y, v.z);
    return text;
}

struct RecParameters : GRaceParameters {
    int GetLapCount() override { return laps; }
    uint32_t GetCollectionKey() override { return collection; }
    uint32_t GetEventKey() override { return eventKey; }
    bool SuppressesNewlyUnlocked() override { return quiet; }
    int laps = 0;
    uint32_t collection = 0;
    uint32_t eventKey = 0;
    bool quiet = false;
};

struct RecEvent : GEvent {
    int GetActivityCount() override { return activities; }
    bool WantsOutro() override { return outro; }
    int activities = 0;
    bool outro = false;
};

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
    uint32_t GetSimableHandle() override { return simable != nullptr ? simable->GetHandle() : 0; }
    bool HasFlags(uint32_t mask) const override { return (flags & mask) == mask; }
    int GetCurrentLap() override { return lap; }
    float GetSplitTime() override { return split; }
    float GetLapTime() override { return lapTime; }
    void RecordCheckpoint(int c) override { log("racer%d.RecordCheckpoint(%d)", index, c); }
    void StartLap(int l) override { log("racer%d.StartLap(%d)", index, l); }
    void StopRacing() override { log("racer%d.StopRacing", index); }
    uint32_t flags = 0;
    int lap = 0;
    float split = 0.0f, lapTime = 0.0f;
    Log& log;
    int index;
    ISimable* simable = nullptr;
    GRuntimeInstance* character = nullptr;
    float pct = 0.0f, leading = 0.0f, wrongWay = 0.0f;
};

struct RecRaceStatus : NeutralRaceStatus {
    explicit RecRaceStatus(Log& log) : log(log) {}
    GRaceParameters* GetRaceParameters() override { return parameters; }
    int GetRacerCount() override { return int(racers.size()); }
    GRacerInfo* GetRacer(int i) override
    {
        return i >= 0 && i < int(racers.size()) ? racers[size_t(i)].get() : nullptr;
    }
    GRacerInfo* GetRacerInfo(ISimable* s) override
    {
        for (auto& r : racers)
            if (s != nullptr && r->simable == s)
                return r.get();
        return nullptr;
    }
    int FindRacerIndex(ISimable* s) override
    {
        for (size_t i = 0; i < racerSimables.size(); ++i)
            if (s != nullptr && racerSimables[i] == s)
                return int(i);
        return -1;
    }
    bool HasSequenceEngine() override { return sequenceEngine; }
    void SetLapTime(int lap, int racer, float t) override { log("race.SetLapTime(%d,%d,%g)", lap, racer, t); }
    void SetCheckpointTime(int lap, int c, int racer, float t) override
    {
        log("race.SetCheckpointTime(%d,%d,%d,%g)", lap, c, racer, t);
    }
    void CalculateRankings() override { log("race.CalculateRankings"); }
    bool LocalPlayerWon() override { return won; }
    bool won = false;
    int GetGameMode() override { return gameMode; }
    bool GetPostRaceFlag() override { return postRaceFlag; }
    void StopMasterTimer() override { log("race.StopMasterTimer"); }
    void SetNextCheckpointPos(GRuntimeInstance* c) override
    {
        log("race.SetNextCheckpointPos(%08X)", c != nullptr ? c->GetKey() : 0u);
    }
    void ClearCheckpoints() override { log("race.ClearCheckpoints"); }
    void SetAllowPursuitCooldown(bool on) override { log("race.SetAllowPursuitCooldown(%d)", on ? 1 : 0); }
    int gameMode = 0;
    bool postRaceFlag = false;
    void ResetSequenceEngine(float now) override { log("race.ResetSequenceEngine(%g)", now); }
    void ProcessStimulus(uint32_t key, int kind) override { log("race.ProcessStimulus(%08X,%d)", key, kind); }
    void AddRacers(int n)
    {
        for (int i = 0; i < n; ++i) {
            racers.push_back(std::make_unique<RecRacer>(log, int(racers.size())));
            racerSimables.push_back(nullptr);
        }
    }
    Log& log;
    GRaceParameters* parameters = nullptr;
    std::vector<std::unique_ptr<RecRacer>> racers;
    std::vector<ISimable*> racerSimables;
    bool sequenceEngine = true;
};

struct RecGameStatus : NeutralGameStatus {
    explicit RecGameStatus(Log& log) : log(log) {}
    void BeginRaceEvent(GRuntimeInstance* a) override;
    void BeginMissionEvent(GRuntimeInstance* a) override;
    void SetRoamingWarpMarker(uint32_t key) override { log("game.SetRoamingWarpMarker(%08X)", key); }
    Log& log;
    struct RecGameplay* gameplay = nullptr;
};

struct RecGameplay : RecordingGameplay {
    explicit RecGameplay(Log& log) : log(log), race(log), game(log) { game.gameplay = this; }
    IRaceStatus* RaceStatus() override { return raceExists ? &race : nullptr; }
    IGameStatus* GameStatus() override { return gameExists ? &game : nullptr; }
    GRaceParameters* PendingEventParameters() override { return pending; }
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
    uint32_t RaceEntryBits(uint32_t key) override { return entries[key]; }
    void AddRaceEntryBits(uint32_t key, uint32_t bits) override
    {
        log("raceDatabase.AddBits(%08X,%X)", key, bits);
        entries[key] |= bits;
    }
    bool HasRaceParameters(uint32_t key) override { return raceKeys.count(key) != 0; }
    bool SkipCareerIntroFlag() override { return skipIntro; }
    bool AllowEngageEvents() override { return allowEvents; }
    bool AllowMenuGates() override { return allowGates; }
    bool AllowEngageSafehouse() override { return allowSafehouse; }
    void SetFreeRoamStartMarker(uint32_t key) override { log("manager.SetFreeRoamStartMarker(%08X)", key); }
    void ResetMilestoneTracking() override { log("manager.ResetMilestoneTracking"); }
    bool allowEvents = false, allowGates = false, allowSafehouse = false;
    std::map<uint32_t, GRaceParameters*> eventsByInstance;
    std::map<uint32_t, uint32_t> entries;
    std::set<uint32_t> raceKeys;
    bool skipIntro = false;
    Log& log;
    RecRaceStatus race;
    RecGameStatus game;
    bool raceExists = true;
    bool gameExists = true;
    GRaceParameters* pending = nullptr;
    // The parameters a new race status takes.
    GRaceParameters* nextParameters = nullptr;
};

inline void RecGameStatus::BeginRaceEvent(GRuntimeInstance* a)
{
    log("game.BeginRaceEvent(%08X)", a != nullptr ? a->GetKey() : 0u);
    gameplay->raceExists = true;
    gameplay->race.parameters = gameplay->nextParameters;
}
inline void RecGameStatus::BeginMissionEvent(GRuntimeInstance* a)
{
    log("game.BeginMissionEvent(%08X)", a != nullptr ? a->GetKey() : 0u);
    gameplay->raceExists = false;
}

// A trigger or marker with a key, a position and a direction.
struct RecInstance : GRuntimeInstance {
    RecInstance(uint32_t key, bVector3 position = {}, bVector3 direction = {})
        : key(key), position(position), direction(direction)
    {
    }
    uint32_t GetKey() const override { return key; }
    void GetPosition(bVector3* out) const override { *out = position; }
    void GetDirection(bVector3* out) const override { *out = direction; }
    void SetState(GRuntimeInstance*) override {}
    void OnTrigger(ISimable*, int) override {}
    bool GetCharacterSpawn(GCharacterSpawn*) const override { return false; }
    uint32_t key;
    bVector3 position;
    bVector3 direction;
};

// A rigid body with a position, a velocity and a forward vector.
struct RecBody : IRigidBody {
    explicit RecBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 1000.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetForwardVector(bVector3* out) const override { *out = forward; }
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 forward{1, 0, 0};
};

// A simulation object with a handle the handle table finds.
struct RecSimable : ISimable {
    explicit RecSimable(UCOM::Object* owner) : ISimable(owner), handle(UCOM::RegisterSimable(this)) {}
    ~RecSimable() override { UCOM::UnregisterSimable(handle); }
    HSIMABLE GetHandle() const override { return handle; }
    IRigidBody* GetRigidBody() override { return body; }
    UCOM::Object* GetEntity() override { return nullptr; }
    IPlayer* GetPlayer() override { return player; }
    bool IsPlayer() const override { return player != nullptr; }
    uint32_t GetWorldID() const override { return 0; }
    HCAUSE GetCause() const override { return 0; }
    int GetAttachments(ISimable**, int) override { return 0; }
    void ProcessStimulus(uint32_t) override {}
    int GetSimableType() const override { return 1; }
    const uint32_t* GetAttributeRef() const override { return nullptr; }
    void Kill() override {}
    IPlayer* player = nullptr;
    IRigidBody* body = nullptr;
    HSIMABLE handle;
};

// A car: a simulation object with a rigid body.
struct Car {
    UCOM::Object object{4};
    RecSimable simable{&object};
    RecBody body{&object};
    explicit Car(bVector3 position = {}) { simable.body = &body, body.position = position; }
};

struct RecPlayer : IPlayer {
    explicit RecPlayer(UCOM::Object* owner) : IPlayer(owner) {}
    ISimable* GetSimable() override { return simable; }
    bool IsLocal() const override { return true; }
    int GetPlayerIndex() const override { return 0; }
    UCOM::Object* GetHud() override { return hud; }
    UCOM::Object* hud = nullptr;
    void ReleaseHud() override {}
    bool IsSpeedBreakerOn() const override { return false; }
    bool ToggleSpeedBreaker() override { return false; }
    void SetNosRechargeModifier(float) override {}
    void SetNosTorqueModifier(float) override {}
    void SetNosThirdModifier(float) override {}
    void SetNoBrakes(uint8_t) override {}
    ISimable* simable = nullptr;
};

// A local player driving its own car.
struct LocalPlayer {
    UCOM::Object carObject{2};
    RecSimable car{&carObject};
    UCOM::Object playerObject{2};
    RecPlayer player{&playerObject};
    LocalPlayer()
    {
        player.simable = &car;
        car.player = &player;
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
    }
    ~LocalPlayer() { PlayerList::RemoveEverywhere(&player); }
};

// A runtime with the script functions installed, the recording gameplay and its log.
class GameApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        runtime = std::make_unique<Runtime>(policy);
        L = runtime->GetState();
    }
    void TearDown() override { runtime.reset(); }
    // Runs a chunk; fails the test on a script error.
    void Run(const std::string& chunk) { ASSERT_EQ(runtime->DoString(chunk.c_str()), 0) << chunk; }
    // Stores a runtime instance as a script global.
    void SetInstance(const char* name, GRuntimeInstance* instance)
    {
        PushRuntimeInstance(L, instance);
        lua_setglobal(L, name);
    }
    void SetSimable(const char* name, ISimable* simable)
    {
        PushSimable(L, simable);
        lua_setglobal(L, name);
    }

    EventSystem events;
    Log log;
    RecGameplay gameplay{log};
    Installed<IGameplay> installed{&gameplay};
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    std::unique_ptr<Runtime> runtime;
    lua_State* L = nullptr;
};

} // namespace gameapitest
