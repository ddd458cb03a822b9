/*
 * Replaces the game's global service interfaces with recording versions, so that a test can read
 * what an event did as an ordered list of text lines. Actions write a line to one shared log
 * through Log, while lookups answer from fields and maps that the test fills beforehand. World
 * clears the log, resets the services, installs them through Seam and registers the catalogue
 * before each test; the test then creates events and Drain fires them. Messages() adds sent
 * messages to the same log, and CreateAndFire runs one record from creation to firing. TearDown
 * fires what is left while the services are still installed, then removes them.
 */
#pragma once
// Recording global services and the fixture that installs them around each test.
#include "RecordingTargets.h"

#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/EventAttributes.h"
#include "game/engine/events/catalogue/EventCatalogue.h"
#include "game/engine/sim/SimSystem.h"
#include "../SimTestGameState.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/records/EventCreation.h"
#include "game/engine/events/records/EventRecordBuilder.h"

#include <gtest/gtest.h>

namespace rec {

// Each call is logged, repeated ones too, but only the first posts EVehicleDestroyed. It is inline
// because the body stands in a header.
inline void RecDamageable::Destroy()
{
    Log("IDamageable::Destroy");
    if (destroyed)
        return;
    // Set before the post, so that a further call finds the flag and cannot post a second event.
    destroyed = true;
    EventSys::Post<EVehicleDestroyed>(0, handle);
}

// The vehicle AI: encounters, cops, traffic and route guidance.
struct RecAI : IAISystem {
    bool SpawnEncounter(const char* name, uint32_t goal, uint32_t driver, uint32_t car, const bVector3& p,
                        const bVector3& d, ISimable* t, bool now) override
    {
        // The strings made by V3 are temporaries that live until the end of this statement, so
        // their c_str() pointers hold during the call. A missing target is logged as handle 0.
        Log("IEncounterMgr::Spawn(%s,%08X,%u,%08X,%s,%s,%u,%d)", Str(name), goal, driver, car, V3(p).c_str(),
            V3(d).c_str(), t ? t->GetHandle() : 0, now ? 1 : 0);
        // Reports success for every spawn; the failure path of a caller cannot be reached through
        // this service.
        return true;
    }
    void SetRacerGoal(uint32_t o, uint32_t g) override { Log("IEncounterMgr::SetRacerGoal(%08X,%08X)", o, g); }
    void SetTargetMarker(uint32_t o, const bVector3& p) override
    {
        Log("IEncounterMgr::SetTargetMarker(%08X,%s)", o, V3(p).c_str());
    }
    void DespawnRacer(uint32_t o, int f) override { Log("IEncounterMgr::DespawnRacer(%08X,%d)", o, f); }
    IVehicle* FindRacer(uint32_t o) override
    {
        // Uses find instead of operator[], which would add a null racer for each unknown key.
        // Lookups like this are not logged, so expected lists hold actions only.
        auto it = racers.find(o);
        return it != racers.end() ? it->second : nullptr;
    }
    void ClearWaypoints(uint32_t o) override { Log("IEncounterMgr::ClearWaypoints(%08X)", o); }
    void AddWaypoint(uint32_t o, const bVector3& p) override
    {
        Log("IEncounterMgr::AddWaypoint(%08X,%s)", o, V3(p).c_str());
    }
    void SetTargetVehicle(uint32_t e, ISimable* t) override
    {
        Log("IEncounterMgr::SetTargetVehicle(%08X,%u)", e, t ? t->GetHandle() : 0);
    }
    void SetTargetEncounter(uint32_t e, uint32_t t) override { Log("IEncounterMgr::SetTargetEncounter(%08X,%08X)", e, t); }
    // Logs the address itself, which changes from run to run. An expected line has to be built
    // from the same pointer.
    void ReleasePursuit(IPursuit* p) override { Log("ICopMgr::ReleasePursuit(%p)", static_cast<void*>(p)); }
    void SpawnCop(uint32_t key, uint32_t flags, const bVector3& p, const bVector3& d, const bVector3& z, uint32_t v,
                  bool f, float n) override
    {
        // The key is padded to eight digits and the flags are not: key 0x1A with flags 0x1A prints
        // as 0000001A,1A.
        Log("ICopMgr::SpawnCop(%08X,%X,%s,%s,%s,%u,%d,%g)", key, flags, V3(p).c_str(), V3(d).c_str(), V3(z).c_str(),
            v, f ? 1 : 0, n);
    }
    bool IsScriptedSpawnOnly() override { return scriptedOnly; }
    void LockoutNonScriptedCops(bool l) override { Log("ICopMgr::LockoutNonScriptedCops(%d)", l ? 1 : 0); }
    void ForcePursuitEnd() override { Log("ICopMgr::ForcePursuitEnd"); }
    void CancelBusts() override { Log("ICopMgr::CancelBusts"); }
    void RequestRoadblock(ISimable* t, uint32_t key, bool pb) override
    {
        Log("ICopMgr::RequestRoadblock(%u,%08X,%d)", t ? t->GetHandle() : 0, key, pb ? 1 : 0);
    }
    void SetTrafficPattern(uint32_t k) override { Log("ITrafficMgr::SetPattern(%08X)", k); }
    void SetHighwayCount(uint32_t c) override { Log("ITrafficMgr::SetHighwayCount(%u)", c); }
    // Gives a non-null pointer that stands for a route but is none. It may be compared and passed
    // on, as RecHudSystem::ShowRoute does, but never read through.
    const GpsRoute* GetRoute() override { return reinterpret_cast<const GpsRoute*>(this); }
    // Holds plain pointers: the test owns the vehicles and must keep them alive while events can
    // look them up.
    std::map<uint32_t, IVehicle*> racers;
    bool scriptedOnly = false;
};

struct RecRacer : IRacerInfo {
    void NotifyDestroyed() override { Log("GRacerInfo::NotifyDestroyed"); }
    void NotifyEngineBlown() override { Log("GRacerInfo::NotifyEngineBlown"); }
    // True only if all the asked bits are set: with flags 6, asking for 2 succeeds and asking for
    // 3 fails, as bit 0 is missing. Asking for 0 always succeeds.
    bool HasFlags(uint32_t f) const override { return (flags & f) == f; }
    uint32_t flags = 0;
};

struct RecRace : IRaceStatus {
    // Looks racers up by the address of their simable. One that was not entered gives null, the
    // answer for a car outside the race.
    IRacerInfo* GetRacerInfo(ISimable* s) override
    {
        auto it = racers.find(s);
        return it != racers.end() ? it->second : nullptr;
    }
    int NotifyRaceBonus(int m, ISimable* t) override
    {
        Log("IRaceStatus::NotifyRaceBonus(%d,%u)", m, t ? t->GetHandle() : 0);
        // The result is fixed at 0, whatever bonus was notified.
        return 0;
    }
    void Abandon() override { Log("IRaceStatus::Abandon"); }
    int GetRaceType() const override { return raceType; }
    int GetRaceState() const override { return 0; }
    std::map<ISimable*, IRacerInfo*> racers;
    int raceType = 0;
};

struct RecMission : IMissionStatus {
    uint32_t FindChildKey(const char* name, int kind) override
    {
        // Name and kind are joined into one map key: name "start" with kind 2 is looked up as
        // "start/2", so the test must enter it in that form.
        auto it = objects.find(std::string(Str(name)) + "/" + std::to_string(kind));
        // 0 means not found, so an object stored with key 0 looks like a missing one.
        return it != objects.end() ? it->second : 0;
    }
    // No parameters exist until SetCurrent gives an id. A null id hides the key too, even if one
    // was set.
    IEventParameters* GetEventParameters() override { return current.id != nullptr ? &current : nullptr; }
    void SetDifficulty(const char* n, const GMissionDifficulty* record) override
    {
        // The record is read without a null check, so callers have to pass one; the name goes
        // through Str instead.
        const GMissionDifficulty& d = *record;
        Log("IMissionStatus::SetDifficulty(%s,%08X,%g,%08X,%d,%g,%08X,%d,%g,%g,%g)", Str(n), d.key1, d.value1, d.key2,
            d.flag1 ? 1 : 0, d.value2, d.key3, d.flag2 ? 1 : 0, d.value3[0], d.value3[1], d.value3[2]);
    }
    void SetMissionLeg(const char* n) override { Log("IMissionStatus::SetMissionLeg(%s)", Str(n)); }
    void SetConstraintActive(const char* n, bool on) override
    {
        Log("IMissionStatus::SetConstraintActive(%s,%d)", Str(n), on ? 1 : 0);
    }
    void EngageGpsToInstance(const char* t) override { Log("IMissionStatus::EngageGpsToInstance(%s)", Str(t)); }
    void EngageGpsToObject(ISimable* v) override { Log("IMissionStatus::EngageGpsToObject(%u)", v ? v->GetHandle() : 0); }
    void DisengageGps() override { Log("IMissionStatus::DisengageGps"); }
    void SetMinimapTarget(const char* t) override { Log("IMissionStatus::SetMinimapTarget(%s)", Str(t)); }
    void ClearMinimapTarget() override { Log("IMissionStatus::ClearMinimapTarget"); }
    // The mission's parameters as the events read them: the event id (null: no mission) and key.
    struct Parameters : GRaceParameters {
        const char* GetEventID() override { return id; }
        uint32_t GetEventKey() override { return key; }
        const char* id = nullptr;
        uint32_t key = 0;
    };
    // Only the pointer to the id is stored. The text has to outlive the events that read it, which
    // a string literal does.
    void SetCurrent(const char* id, uint32_t key)
    {
        current.id = id;
        current.key = key;
    }
    std::map<std::string, uint32_t> objects; // "name/kind" -> key
    Parameters current;
};

// A runtime instance with fixed data. The test owns it and enters its address in one of the maps
// of RecGameplay, which decides how it can be found.
struct RecInstance : GRuntimeInstance {
    RecInstance(uint32_t key, bVector3 position = {0, 0, 0}, bVector3 direction = {0, 0, 0})
        : key(key), position(position), direction(direction)
    {
    }
    uint32_t GetKey() const override { return key; }
    void GetPosition(bVector3* out) const override { *out = position; }
    void GetDirection(bVector3* out) const override { *out = direction; }
    // Logs the two keys, its own and that of the new state, without changing anything. A null
    // state appears as 00000000.
    void SetState(GRuntimeInstance* s) override { Log("GRuntimeInstance::SetState(%08X,%08X)", key, s ? s->GetKey() : 0); }
    void OnTrigger(ISimable* a, int kind) override
    {
        Log("GRuntimeInstance::OnTrigger(%08X,%u,%d)", key, a ? a->GetHandle() : 0, kind);
    }
    bool GetCharacterSpawn(GCharacterSpawn* out) const override
    {
        // An instance that is no character answers false and leaves the output untouched, so
        // callers must not read it then.
        if (!isCharacter)
            return false;
        *out = character;
        return true;
    }
    uint32_t key;
    bVector3 position;
    bVector3 direction;
    bool isCharacter = false;
    GCharacterSpawn character{};
};

// Keeps no state at all, which is why ResetServices need not reset it.
struct RecGameStatus : IGameStatus {
    void EndActivity() override { Log("IGameStatus::EndActivity"); }
    void BeginActivity() override { Log("IGameStatus::BeginActivity"); }
    void SetRestarting(int r) override { Log("IGameStatus::SetRestarting(%d)", r); }
    // Stays false even after SetRestarting(1), which is only logged.
    bool IsRestarting() const override { return false; }
    void OnMissionLoaded() override { Log("IGameStatus::OnMissionLoaded"); }
    void SetTrafficDensity(uint32_t d) override { Log("IGameStatus::SetTrafficDensity(%u)", d); }
    void SetMissionTrafficPattern(uint32_t k) override { Log("IGameStatus::SetMissionTrafficPattern(%08X)", k); }
    void ClearMissionTrafficPattern() override { Log("IGameStatus::ClearMissionTrafficPattern"); }
    // Fixed non-zero answers: if an event passes the pattern or count on, the logged line shows
    // 17171717 or 18 and cannot be confused with a default of 0.
    uint32_t GetHighwayPattern() const override { return 0x17171717; }
    uint32_t GetHighwayCount() const override { return 18; }
    void SetHighwayPattern(uint32_t k) override { Log("IGameStatus::SetHighwayPattern(%08X)", k); }
    void SetHighwayCount(uint32_t c) override { Log("IGameStatus::SetHighwayCount(%u)", c); }
    void ClearHighwayPattern() override { Log("IGameStatus::ClearHighwayPattern"); }
    void ClearHighwayCount() override { Log("IGameStatus::ClearHighwayCount"); }
};

// Gameplay: the gameplay manager, the system manager, the game's services, the career, and the
// race, mission and game status while a test sets them.
struct RecGameplay : IGameplay {
    // Null until the test points it at a race status, so by default events run as if no race
    // existed.
    IRaceStatus* RaceStatus() override { return race; }
    IMissionStatus* MissionStatus() override { return mission; }
    IGameStatus* GameStatus() override { return gameStatus; }

    GRuntimeInstance* FindRuntimeInstance(uint32_t k) override { return Find(instances, k); }
    GRuntimeInstance* FindRuntimeInstanceOfKind(uint32_t k, int kind) override
    {
        // Only kind 3 has a table. For any other kind the answer is null, even if the key is
        // present among the characters.
        return kind == 3 ? Find(characters, k) : nullptr;
    }
    GRuntimeInstance* FindMarker(uint32_t k) override { return Find(markers, k); }
    void DisableNearbySpawners(const bVector3& p, float r) override
    {
        Log("GManager::DisableNearbySpawners(%s,%g)", V3(p).c_str(), r);
    }
    void AbandonRunningRace() override { Log("GManager::AbandonRunningRace"); }
    void SetQuitting(bool q) override { Log("GManager::SetQuitting(%d)", q ? 1 : 0); }
    // Writes the start value only when the key is found; on false the caller's variable keeps what
    // it had.
    bool FindMissionParameters(uint32_t k, uint32_t* start) override
    {
        auto it = missionStarts.find(k);
        if (it == missionStarts.end())
            return false;
        *start = it->second;
        return true;
    }
    void SetMissionStartValue(uint32_t v) override { Log("GManager::SetMissionStartValue(%u)", v); }
    void SetMissionSelectionFlag(uint32_t on) override { Log("GManager::SetMissionSelectionFlag(%u)", on); }
    // An unknown key counts as a list without waypoints, so a loop up to this count does not run.
    uint32_t GetWaypointCount(uint32_t k) override
    {
        auto it = waypoints.find(k);
        return it != waypoints.end() ? uint32_t(it->second.size()) : 0;
    }
    // at() throws for an unknown key or an index past the end. With two waypoints, index 2 fails
    // the test instead of reading beyond the list.
    uint32_t GetWaypoint(uint32_t k, uint32_t i) override { return waypoints.at(k).at(i); }

    void ProcessResults(uint32_t r, uint32_t k) override { Log("IGameplaySystemMgr::ProcessResults(%u,%08X)", r, k); }
    void AwardStylePoints(float p, uint32_t a, uint32_t b) override
    {
        Log("IGameplaySystemMgr::AwardStylePoints(%g,%u,%u)", p, a, b);
    }

    void SwitchToGameMode(uint32_t m) override { Log("GActivity::SwitchToGameMode(%u)", m); }
    void RestartQuickGame() override { Log("QuickGame::Restart"); }
    void PrepareMission(const char* n) override { Log("MissionStarter::Prepare(%s)", Str(n)); }
    void StartMission() override { Log("MissionStarter::Start"); }
    bool ServiceTeleports() override
    {
        Log("GRK3Game::ServiceTeleports");
        return true;
    }
    // This and the two other save queries return fields, so a test picks the branch an event takes
    // by setting them. By default the two permissions are off and the front end owner exists.
    bool CareerSaveAllowed() override { return careerSave; }
    void RequestSaveRecord(bool on) override { Log("Game::RequestSaveRecord(%d)", on ? 1 : 0); }
    bool PlayerStateAllowsDeferredSave() override { return deferredSave; }
    void SetDeferredSave(bool on) override { Log("Game::SetDeferredSave(%d)", on ? 1 : 0); }
    bool FrontEndSaveOwnerExists() override { return frontEndOwner; }
    void SetFrontEndSave(bool on) override { Log("FE::SetSave(%d)", on ? 1 : 0); }
    void QueueCareerMovie(const char* n, int v, int k) override { Log("Career::QueueMovie(%s,%d,%d)", Str(n), v, k); }

    // One lookup for the three instance tables. It returns null for an unknown key without adding
    // an entry to the table.
    static GRuntimeInstance* Find(std::map<uint32_t, RecInstance*>& m, uint32_t k)
    {
        auto it = m.find(k);
        return it != m.end() ? it->second : nullptr;
    }
    IRaceStatus* race = nullptr;
    IMissionStatus* mission = nullptr;
    IGameStatus* gameStatus = nullptr;
    // The three tables keep plain pointers, so an entered instance must live until the last event
    // that may look it up has fired.
    std::map<uint32_t, RecInstance*> instances;
    std::map<uint32_t, RecInstance*> characters;
    std::map<uint32_t, RecInstance*> markers;
    std::map<uint32_t, uint32_t> missionStarts;
    std::map<uint32_t, std::vector<uint32_t>> waypoints;
    bool careerSave = false;
    bool deferredSave = false;
    bool frontEndOwner = true;
};

// The front end: the manager's requests (it owns the messages it gets), the black curtain, the
// world map, the language and the string table.
struct RecFrontEnd : IFrontEnd {
    void OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* m) override
    {
        // Takes ownership before anything else, so the message is freed on both paths. A caller
        // must not use or delete it after the call.
        std::unique_ptr<FE::FEMessage> owned(m);
        // The kind of message is told by its size alone, after the null check. Another message
        // type of the same size would be taken for a post-mission message, so a new type needs a
        // look at this test.
        if (m != nullptr && m->size == sizeof(FE::FEPostMissionFlowMessage)) {
            const auto* pm = static_cast<const FE::FEPostMissionFlowMessage*>(m);
            // Copies the whole array, including the bytes behind the terminator. The string
            // therefore has the length of the array, and a comparison with a plain text has to go
            // through c_str().
            lastText.assign(pm->text, sizeof pm->text);
            // At most 40 characters of the text are logged, which keeps the line short; the
            // complete text is checked through lastText.
            Log("FEManager::OnPauseRequest(%u,%u,%u,post-mission %u:%.40s)", kind, flag, value, pm->kind, pm->text);
        } else {
            Log("FEManager::OnPauseRequest(%u,%u,%u,%s)", kind, flag, value, m ? "message" : "none");
        }
    }
    void QueueFlow(uint32_t k, uint32_t a, uint32_t b, uint32_t c) override
    {
        Log("FEManager::QueueFlow(%08X,%u,%u,%u)", k, a, b, c);
    }
    void ShowWorldMap(int m) override { Log("FEManager::ShowWorldMap(%d)", m); }
    int32_t GetCurrentLanguage() override { return language; }
    bool StartBlackCurtain() override
    {
        Log("FETimer::Start(0,0)");
        // Always reports that the curtain was started.
        return true;
    }
    void StopBlackCurtain() override { Log("FETimer::Stop"); }
    void RequestWorldMapOpen() override { Log("FEWorldMapStateManager::OpenRequest"); }
    // The pointer belongs to the stored string and goes stale when that entry is changed or the
    // service is reset. An unknown key gives null.
    const char* GetString(uint32_t k) override
    {
        auto it = texts.find(k);
        return it != texts.end() ? it->second.c_str() : nullptr;
    }
    std::string lastText; // the 512 text bytes of the last post-mission message
    int language = 0;
    std::map<uint32_t, std::string> texts;
};

struct RecGarage : IGarage {
    void CloseGarage() override { Log("GarageFE::Close"); }
};

struct RecData : IData {
    // Gives false for a query the test did not enter and leaves the output alone, so a stored 0
    // and a missing value stay distinct.
    bool GetInt(int32_t q, int32_t* v) override
    {
        auto it = ints.find(q);
        if (it == ints.end())
            return false;
        *v = it->second;
        return true;
    }
    std::map<int32_t, int32_t> ints;
};

struct RecHudSystem : IHudSystem {
    bool HasMinimap() override { return minimap; }
    // Looks only at whether there is a route and never reads it, which the pointer from
    // RecAI::GetRoute requires.
    void ShowRoute(const GpsRoute* r) override { Log("Minimap::ShowRoute(%s)", r ? "route" : "null"); }
    void RemoveRoute() override { Log("Minimap::RemoveRoute"); }
    void LoadMinimapResources() override { Log("HudResourceManager::LoadMinimapResources"); }
    // Uses the real hash, so names given to the HUD match keys computed with UCrc32 elsewhere in
    // the tests.
    uint32_t HashName(const char* t) override { return UCrc32::HashString(t); }
    MissionHudState* GetMissionHudState() override { return state; }
    bool minimap = true;
    // ResetServices points this at World::missionHud, where a test can read what events changed. A
    // test may set it to null to run without the state.
    MissionHudState* state = nullptr;
};

struct RecSound : IAudio {
    struct CarSound : ICarSound {
        void SetEmptyNitrous() override { Log("CarSound::SetEmptyNitrous"); }
    };
    void SetGameStateFlag(int32_t f, bool raised, const char*) override
    {
        // The flag's direction picks the function name in the log, so raising and clearing give
        // different lines. The unnamed last argument is not recorded.
        Log(raised ? "QvXSound::SetGameStateFlag(%d)" : "QvXSound::ClearGameStateFlag(%d)", f);
    }
    void SetPhotoFinish() override { Log("QvXSound::SetPhotoFinish"); }
    void ResetVehicleSoundFlags() override { Log("QvXSound::ResetVehicleSoundFlags"); }
    int GetMixMode() override { return mixMode; }
    void SetMixMode(int m) override
    {
        // Stored as well as logged, so that an event which reads the mode later gets the one set
        // last. It starts at 1.
        mixMode = m;
        Log("QvXSound::SetMixMode(%d)", m);
    }
    void SetPreviousMixMode(int m) override { Log("QvXSound::SetPreviousMixMode(%d)", m); }
    // Knows a single car sound, found under carId. As carId starts at 0, id 0 finds it until the
    // test sets another.
    ICarSound* FindCarSound(uint32_t id) override { return id == carId ? &carSound : nullptr; }
    int mixMode = 1;
    uint32_t carId = 0;
    CarSound carSound;
};

struct RecSpeech : ISpeech {
    void SetRequestedFlow(int f) override { Log("SoundAI::SetRequestedFlow(%d)", f); }
};

struct RecCamera : ICameras {
    void ReleaseCurrentScene() override { Log("CAnimPlayer::ReleaseCurrentScene"); }
    void SetMoverValue(IVehicle* v, float x) override
    {
        // Both the vehicle and its simable may be null; either case is logged as handle 0.
        Log("CameraAI::SetMoverValue(%u,%g)", v && v->GetSimable() ? v->GetSimable()->GetHandle() : 0, x);
    }
    void TryJumpCamera(ISimable* s) override { Log("CameraAI::TryJumpCamera(%u)", s ? s->GetHandle() : 0); }
    void StartCrashCamera(IPlayer* p, float s) override
    {
        // A missing player is logged as -9 and not as 0, because 0 is the index of a real player.
        Log("CameraAI::StartCrashCamera(%d,%g)", p ? p->GetPlayerIndex() : -9, s);
    }
    void SetCopCamEnabled(bool on) override { Log("Camera::SetCopCamEnabled(%d)", on ? 1 : 0); }
    INIS* PlayingScene() override { return scene; }
    INIS* scene = nullptr; // the playing scene, or null
};

// Has no seam of its own: events reach it through RecCamera::PlayingScene, so a test has to set
// camera.scene to it. By default no scene is playing.
struct RecNis : INIS {
    // Only answers the question. End() logs whether or not ending is allowed, so a line from it
    // shows that the caller went on.
    bool MayEnd() const override { return mayEnd; }
    void End() override { Log("INIS::End"); }
    void SetPreMovie(const char* n) override { Log("INIS::SetPreMovie(%s)", Str(n)); }
    void SetPostMovie(const char* n) override { Log("INIS::SetPostMovie(%s)", Str(n)); }
    void Start(const char* s, int32_t t, uint32_t m, int32_t v) override { Log("INIS::Start(%s,%d,%08X,%d)", Str(s), t, m, v); }
    NISCarList* GetCarList() override { return nullptr; }
    void SetPixelation(int m) override { Log("INIS::SetPixelation(%d)", m); }
    void ShowHud(bool s) override { Log("INIS::ShowHud(%d)", s ? 1 : 0); }
    // The scene's frame is the identity, so positions taken through it come out unchanged.
    void GetSceneMatrix(bMatrix4* out) const override { bIdentityMatrix(out); }
    bool IsCameraTakeRunning() const override { return false; }
    NISSceneObject* GetSceneObject() override { return nullptr; }
    bool mayEnd = true;
};

struct RecRenderConn : VehicleRenderConn {
    bool IsReady() const override { return ready; }
    void OnDriveEvent(int e) override { Log("VehicleRenderConn::OnDriveEvent(%d)", e); }
    bool ready = true;
};

struct RecCarRender : ICarRender {
    // Returns null for a vehicle without an entry. Setting ready to false on an entered connection
    // gives the other case, one that exists but is not ready.
    VehicleRenderConn* FindVehicleRenderConn(uint32_t id) override
    {
        auto it = conns.find(id);
        return it != conns.end() ? it->second : nullptr;
    }
    void CommitPendingCarRenderAssets() override { Log("CarRenderInfo::CommitPending"); }
    std::map<uint32_t, RecRenderConn*> conns;
};

struct RecRenderWorld : IRenderWorld {
    void EnableSceneryGroup(uint32_t h, int f) override { Log("SceneryGroup::Enable(%08X,%d)", h, f); }
    void DisableSceneryGroup(uint32_t h) override { Log("SceneryGroup::Disable(%08X)", h); }
    void SetDynamicRegionZones(float x, float y, bool e) override
    {
        Log("WorldZoneManager::SetZones(%g,%g,%d)", x, y, e ? 1 : 0);
    }
    void ResetWorldState() override { Log("ResetWorldState"); }
};

struct RecWorld : IWorld {
    void RefreshRoadNetwork() override { Log("WRoadNetwork::Refresh"); }
    // Answers from a script, one entry per cast. With hits {5, -1} the first cast hits at distance
    // 5, the second misses, and any later one misses because the list is empty. Each cast is
    // logged, misses included.
    bool CastSegment(int kind, const bVector3& from, const bVector3& to, SegmentHit* hit) override
    {
        Log("WWorldRay::CastSegment(%d,%s,%s)", kind, V3(from).c_str(), V3(to).c_str());
        if (hits.empty())
            return false;
        float h = hits.front();
        // Removed before the sign is looked at, so that a scripted miss uses up its entry too.
        // Otherwise a -1 would block the entries behind it.
        hits.erase(hits.begin());
        if (h < 0)
            return false;
        // Only the distance is filled in; the other parts of the hit keep what the caller had
        // there.
        hit->distance = h;
        return true;
    }
    // Gives the same ground for every position and logs nothing. With groundFound off, the two
    // outputs stay untouched.
    bool FindGround(const bVector3& p, float* height, bVector3* normal) override
    {
        if (!groundFound)
            return false;
        *height = groundHeight;
        *normal = groundNormal;
        (void)p;
        return true;
    }
    void AddPuddle(const bVector3& p, const bVector3& n, const Attrib::Collection* a) override
    {
        Log("WorldEffects::AddPuddle(%s,%s,%s)", V3(p).c_str(), V3(n).c_str(), a ? "attributes" : "null");
    }
    std::vector<float> hits; // per cast: a distance, or -1 for no hit
    bool groundFound = true;
    float groundHeight = 0.0f;
    bVector3 groundNormal{0, 1, 0};
};

// Three separate switches, all off at the start, so events see an offline game until a test turns
// one on.
struct RecOnline : IOnline {
    bool IsOnlineLoggedIn() override { return loggedIn; }
    bool HasConnectedPeer() override { return peer; }
    int GetStatus() override { return status; }
    void RecordStat(uint32_t e, uint32_t id, uint32_t c, float v, uint32_t l) override
    {
        Log("Stats::Record(%u,%u,%u,%g,%u)", e, id, c, v, l);
    }
    void SubmitStats() override { Log("Stats::Submit"); }
    bool loggedIn = false;
    bool peer = false;
    int status = 0;
};

// The simulation's time scale: one tick of the test's simulation lasts 12.5 s.
constexpr float kTestTimeScale = 750.0f;

// ---- event sequencer ----

struct RecSystem : EventSequencer::ISystem {
    explicit RecSystem(uint32_t key) : key(key) {}
    void Stimulus(uint32_t tag, const EventSequencer::IContext* c) override
    {
        EventSys::DynamicData d{};
        // The context is asked only if there is one. Without it the log shows 0 and activator 0,
        // which come from the zeroed data.
        bool ok = c != nullptr && c->GetDynamicData(&d);
        Log("System(%08X)::Stimulus(%08X,%d,activator %u)", key, tag, ok ? 1 : 0, d.activator);
    }
    void Input(uint32_t s, float t, uint32_t f, int kind) override
    {
        Log("System(%08X)::Input(%08X,%g,%u,%d)", key, s, t, f, kind);
    }
    // A rate other than 1, so that a value passed on from here can be told from a plain default in
    // the logged Reset line.
    float GetRate() const override { return 2.0f; }
    void Reset(float t, float r) override { Log("System(%08X)::Reset(%g,%g)", key, t, r); }
    uint32_t key;
};

// An engine that owns its systems. Its lines start with Engine and the handle, those of a system
// with System and the key, which shows who received an input or stimulus.
struct RecEngineSeq : EventSequencer::IEngine {
    explicit RecEngineSeq(uint32_t handle) : handle(handle) {}
    uint32_t GetHandle() const override { return handle; }
    void Stimulus(uint32_t tag, const EventSequencer::IContext* c) override
    {
        EventSys::DynamicData d{};
        bool ok = c != nullptr && c->GetDynamicData(&d);
        Log("Engine(%u)::Stimulus(%08X,%d,activator %u)", handle, tag, ok ? 1 : 0, d.activator);
    }
    EventSequencer::ISystem* FindSystem(uint32_t key) override
    {
        auto it = systems.find(key);
        return it != systems.end() ? it->second.get() : nullptr;
    }
    void Input(uint32_t s, float t, uint32_t f, int kind) override
    {
        Log("Engine(%u)::Input(%08X,%g,%u,%d)", handle, s, t, f, kind);
    }
    void Reset(float t) override { Log("Engine(%u)::Reset(%g)", handle, t); }
    // A second call with the same key replaces the system and destroys the earlier one, along with
    // any pointer to it that FindSystem gave out.
    void AddSystem(uint32_t key) { systems[key] = std::make_unique<RecSystem>(key); }
    uint32_t handle;
    std::map<uint32_t, std::unique_ptr<RecSystem>> systems;
};

struct RecEngines : EventSequencer::IEngineDirectory {
    EventSequencer::IEngine* FindEngine(uint32_t h) override
    {
        auto it = engines.find(h);
        return it != engines.end() ? it->second : nullptr;
    }
    // Unlike the systems within an engine, the engines are not owned here: the test keeps them,
    // and a reset only forgets the pointers.
    std::map<uint32_t, RecEngineSeq*> engines;
};

// ---- messages ----

// Records every message of the given types delivered to the given ports.
class MessageLog {
public:
    // Adds one listener for one message type on one port. The two names are only for the log; the
    // numbers decide what is received.
    void Listen(const char* portName, uint32_t port, uint32_t type, const char* typeName)
    {
        // Allocated on its own because the handler keeps this address as its user pointer. Entries
        // stored directly in the vector would move when it grows.
        auto* e = new Entry{this, portName, typeName, 0};
        e->id = Pellian::Handler::Register(Pellian::Handler::ForFunction(&OnMessage, e, type, 0, true), port);
        entries.emplace_back(e);
    }
    // Runs before the entries are freed, as members are destroyed after the destructor body. In
    // the other order, a handler could still point at a freed entry.
    ~MessageLog()
    {
        for (auto& e : entries)
            Pellian::Handler::Unregister(&e->id);
    }

private:
    // The names are kept as pointers, so they must outlive the log; the callers here pass string
    // literals.
    struct Entry {
        MessageLog* log;
        const char* port;
        const char* type;
        uint32_t id;
    };
    static void OnMessage(const Pellian::Message& m, void* user)
    {
        const auto* e = static_cast<const Entry*>(user);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&m);
        std::string payload;
        // The payload starts at byte 16 and is read in whole words. A message of 24 bytes gives
        // the words at 16 and 20; one to three bytes left at the end are not printed.
        for (uint32_t at = 16; at + 4 <= m.size; at += 4) {
            uint32_t word;
            std::memcpy(&word, bytes + at, 4);
            // Small words (handles, kinds, flags) print as numbers, others as the float they hold.
            char text[32];
            float f;
            std::memcpy(&f, &word, 4);
            // The words carry no type, so their size decides: 5 prints as 5, while 0x3F800000 is
            // above the border and prints as the float 1. An integer 1 and a float 1.0 therefore
            // look the same, and a word of 0 prints as 0 either way.
            if (word < 0x1000000u)
                std::snprintf(text, sizeof text, "%s%u", payload.empty() ? "" : ",", word);
            else
                std::snprintf(text, sizeof text, "%s%g", payload.empty() ? "" : ",", f);
            payload += text;
        }
        // Gives lines such as MMiscSound@Snd(3), with the words separated by commas. They go into
        // the same log as the service calls, so the order between the two can be checked.
        Log("%s@%s(%s)", e->type, e->port, payload.c_str());
    }
    std::vector<std::unique_ptr<Entry>> entries;
};

// The event system, the post office, and every recording service; lists, tables and the call log
// are empty at the start of each test.
class World : public eventtest::EventSysFixture {
public:
    using eventtest::EventSysFixture::Drain;
    void SetUp() override
    {
        // First, because the steps below already post and drain events and need a running event
        // system.
        eventtest::EventSysFixture::SetUp();
        Calls().clear();
        UCOM::ResetHandleTables();
        PlayerList::Clear();
        VehicleList::Clear();
        ModelList::Clear();
        PursuitList::Clear();
        // Also starts the simulation, runs its tick and drains the events of both. At this point
        // the services are not yet installed and the catalogue is not yet registered by this
        // fixture.
        ResetServices();
        // The seams keep the addresses of this fixture's members. ResetServices assigns to those
        // members in place, so the installed pointers stay good when a test resets them halfway.
        Seam<IAISystem>::Install(&ai);
        Seam<IGameplay>::Install(&gameplay);
        Seam<IFrontEnd>::Install(&frontEnd);
        Seam<IGarage>::Install(&garage);
        Seam<IData>::Install(&data);
        Seam<IHudSystem>::Install(&hudSystem);
        Seam<IAudio>::Install(&sound);
        Seam<ISpeech>::Install(&speech);
        Seam<ICameras>::Install(&camera);
        Seam<ICarRender>::Install(&carRender);
        Seam<IRenderWorld>::Install(&renderWorld);
        Seam<IWorld>::Install(&world);
        Seam<IOnline>::Install(&online);
        Seam<EventSequencer::IEngineDirectory>::Install(&engines);
        EventSys::RegisterEventCatalogue();
    }
    // Every recording service back to its initial state; no race or mission status, no scene, a
    // simulation in normal play whose one tick ran (its time 12.5 s).
    void ResetServices()
    {
        ai = RecAI{};
        race = RecRace{};
        mission = RecMission{};
        gameplay = RecGameplay{};
        // The mission status is reachable from the start, but reports no parameters until
        // SetCurrent is called. The race status stays unconnected: a test that needs it sets
        // gameplay.race itself.
        gameplay.mission = &mission;
        gameplay.gameStatus = &gameStatus;
        frontEnd = RecFrontEnd{};
        data = RecData{};
        hudSystem = RecHudSystem{};
        missionHud = MissionHudState{};
        hudSystem.state = &missionHud;
        sound = RecSound{};
        nis = RecNis{};
        camera = RecCamera{};
        carRender = RecCarRender{};
        world = RecWorld{};
        online = RecOnline{};
        engines = RecEngines{};
        // Destroyed before the next one is made. The assignment alone would build the new database
        // while the old one still existed, and Attrib::Database::Get() has room for one current
        // database.
        attributes.reset();
        attributes = std::make_unique<TestAttributeDatabase>();
        StartSimulation(0);
    }
    // The heat class "heat" with its "default" collection, whose per-level bounty array holds
    // `bounty`.
    void SetHeatBounty(const std::vector<float>& bounty)
    {
        // The offsets given here, 0 for the maximum level and 8 for the bounty array, have to
        // match those used for writing below.
        attributes->AddClass(Attrib::StringToKey("heat"),
                             {{EventAttributes::kHeatMaximumLevelKey, 0}, {EventAttributes::kHeatBountyPerLevelKey, 8, 8}});
        Attrib::Collection* heat = attributes->AddCollection(Attrib::StringToKey("heat"), Attrib::kDefaultCollectionKey);
        // The highest level follows from the array: three bounties make the maximum level 3.
        TestAttributeDatabase::SetValue(heat, 0, float(bounty.size()));
        TestAttributeDatabase::SetArray(heat, 8, bounty);
    }
    // A collection of the class (the class is added on first use).
    Attrib::Collection* AddCollection(uint32_t classKey, uint32_t key)
    {
        // The class is looked up first, so several collections can be added to one class without
        // declaring it again.
        if (Attrib::Database::Get()->GetClass(classKey) == nullptr)
            attributes->AddClass(classKey, {{0x00000001, 0}});
        return attributes->AddCollection(classKey, key);
    }
    // A fresh simulation started in `startMode`, one tick run.
    void StartSimulation(int32_t startMode)
    {
        // Stops a running simulation first, so a test can call this again to get another start
        // mode.
        simtest::StopSimulation();
        // Set before the start, so that the first tick already runs with it: 750 times a sixtieth
        // of a second gives the 12.5 s.
        simtest::ClockState::scale = kTestTimeScale;
        Sim::Start(simtest::ClockStateKey(), startMode);
        Sim::Tick(SimFrameRecord{});
        // Fires what the start and the tick posted, so those events do not mix with the ones a
        // test creates.
        Drain();
    }

    void TearDown() override
    {
        // The listeners go first, so messages sent by the last drain are not logged any more.
        messages.reset();
        // Fires the remaining events while the services, attributes and simulation they may use
        // still exist.
        Drain();
        attributes.reset();
        simtest::StopSimulation();
        // The seams are global and the fixture ends after the test. Without these calls they would
        // keep pointing at destroyed services. A service installed in SetUp needs its line here
        // too.
        Seam<IAISystem>::Install(nullptr);
        Seam<IGameplay>::Install(nullptr);
        Seam<IFrontEnd>::Install(nullptr);
        Seam<IGarage>::Install(nullptr);
        Seam<IData>::Install(nullptr);
        Seam<IHudSystem>::Install(nullptr);
        Seam<IAudio>::Install(nullptr);
        Seam<ISpeech>::Install(nullptr);
        Seam<ICameras>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        Seam<IRenderWorld>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
        Seam<IOnline>::Install(nullptr);
        Seam<EventSequencer::IEngineDirectory>::Install(nullptr);
        PlayerList::Clear();
        VehicleList::Clear();
        ModelList::Clear();
        PursuitList::Clear();
        // Last, as the drain above still needs the event system of the base fixture.
        eventtest::EventSysFixture::TearDown();
    }

    // Listens to the messages the catalogue sends, on the ports it sends them to.
    MessageLog& Messages()
    {
        // The listeners are set up on the first call, so a test that never calls this gets no
        // message lines in its log. Further calls return the same log and add no second listener,
        // which would double the lines.
        if (!messages) {
            messages = std::make_unique<MessageLog>();
            struct P {
                const char* port;
                const char* type;
                uint32_t typeKey;
            };
            const P listen[] = {
                {"Gameplay", "MNotifyVehicleDestroyed", MNotifyVehicleDestroyed::kType},
                {"Gameplay", "MNotifyEngineBlown", MNotifyEngineBlown::kType},
                {"Gameplay", "MBountyPointUp", MBountyPointUp::kType},
                {"Gameplay", "MNotifyRaceAbandoned", MNotifyRaceAbandoned::kType},
                {"Gameplay", "MOpenWorldActivityComplete", MOpenWorldActivityComplete::kType},
                {"Gameplay", "MRestartRace", MRestartRace::kType},
                {"Gameplay", "MRestartMission", MRestartMission::kType},
                {"Gameplay", "MNotifySurfaceFX", MNotifySurfaceFX::kType},
                {"Infraction", "MMiscSound", MMiscSound::kType},
                {"Snd", "MMiscSound", MMiscSound::kType},
                {"TimeCheckpoint", "MMiscSound", MMiscSound::kType},
                {"IntroMissionRestart", "MMiscSound", MMiscSound::kType},
                {"AICopManager", "MBreakerStopCops", MBreakerStopCops::kType},
                {"AICopManager", "MForcePursuitStart", MForcePursuitStart::kType},
                {"AICopManager", "MSetCopAutoSpawnMode", MSetCopAutoSpawnMode::kType},
                {"EndMission", "MNotifyMusicFlow", MNotifyMusicFlow::kType},
                {"Triumph", "MNotifyMusicFlow", MNotifyMusicFlow::kType},
            };
            // The port number is the hash of the printed name, so a wrong spelling in the table
            // would listen on another port and log nothing.
            for (const P& p : listen)
                messages->Listen(p.port, UCrc32::HashString(p.port), p.typeKey, p.type);
            // This port is given by its number and not hashed from its name; the text is just the
            // label in the log.
            messages->Listen("GameplayAdapters", 0x4B505784, MBountyPointUp::kType, "MBountyPointUp");
            messages->Listen("GameplayAdapters", 0x4B505784, MLastSpeedBreaker::kType, "MLastSpeedBreaker");
        }
        return *messages;
    }

    // Creates the event of `record` with `context`, checks that exactly one event of that name was
    // added to queue 0 (and none elsewhere), then fires everything.
    void CreateAndFire(const std::vector<uint8_t>& record, const EventSys::DynamicData& context,
                       const char* expectName)
    {
        int before[4];
        // The counts before creation are kept for all four queues, so the checks below also work
        // when events are already waiting.
        for (int q = 0; q < 4; ++q)
            before[q] = EventSys::Internal::GetQueue(q)->count;
        EventSys::Event* e = EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), context);
        // A failed assertion leaves only this function. The calling test goes on with its next
        // step, so a failure here may be followed by others.
        ASSERT_NE(e, nullptr) << expectName;
        EXPECT_STREQ(e->GetName(), expectName);
        const EventSys::Internal::Queue* q0 = EventSys::Internal::GetQueue(0);
        EXPECT_GE(reinterpret_cast<uint8_t*>(e), q0->buffer);
        // The address must lie within the buffer of queue 0, which shows where this very event was
        // placed; the count alone could not.
        EXPECT_LT(reinterpret_cast<uint8_t*>(e), q0->buffer + q0->capacity) << "not in queue 0";
        // Compared with "at least", so events that creation adds to queue 0 besides this one also
        // pass.
        EXPECT_GE(q0->count, before[0] + 1);
        for (int q = 1; q < 4; ++q)
            EXPECT_EQ(EventSys::Internal::GetQueue(q)->count, before[q]);
        // Fires everything queued, including what the fired events post to follow them. The event
        // pointer must not be used after this.
        Drain();
    }

    // The services are members and not globals, so a test can set their fields directly before it
    // fires an event.
    RecAI ai;
    RecRace race;
    RecMission mission;
    RecGameStatus gameStatus;
    RecGameplay gameplay;
    RecFrontEnd frontEnd;
    RecGarage garage;
    RecData data;
    RecHudSystem hudSystem;
    MissionHudState missionHud;
    RecSound sound;
    RecSpeech speech;
    RecCamera camera;
    RecNis nis;
    RecCarRender carRender;
    RecRenderWorld renderWorld;
    RecWorld world;
    RecOnline online;
    RecEngines engines;
    // Replaced by each ResetServices, so collections obtained from it earlier must not be used
    // after a reset.
    std::unique_ptr<TestAttributeDatabase> attributes;
    // Null until Messages() is first called, and released in TearDown before the event system
    // stops.
    std::unique_ptr<MessageLog> messages;
};

using Calls_t = std::vector<std::string>;

} // namespace rec
