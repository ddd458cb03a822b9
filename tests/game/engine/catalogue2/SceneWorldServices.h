/*
 * Stands in for the engine's global services, so that an event's effect can be read as text. An
 * override either logs its arguments as one line, answers from a public field or fixed value that
 * a test can arrange, or does nothing. Tests compare the lines as exact strings, so the wording
 * and number format of each Log call are part of the expected results. Several lines carry another
 * name than the struct that writes them. The recorders keep no state from the calls they log: a
 * setter leaves the matching getter's answer alone. Most pointers they hand out are to their own
 * members or to objects the test owns.
 */
#pragma once
// Recording global services and the fixture of the scene and world event tests.
#include "SceneWorldTestSupport.h"

#include "game/engine/events/catalogue2/MusicMovieEvents.h"

namespace sw {

// The downcast is unchecked, so vehicles that reach the recorders must be RecVehicle objects. Null
// is allowed and prints "null".
inline const char* CarName(const IVehicle* v) { return v != nullptr ? static_cast<const RecVehicle*>(v)->name : "null"; }

struct RecCameraAI : CameraAI {
    IVehicle* TryCopCam(IVehicle* v) override
    {
        Log("CameraAI::TryCopCam(%s)", CarName(v));
        // No car is ever found, so callers take their path for a failed attempt; the log still
        // shows that they asked.
        return nullptr;
    }
    bool TryCopCamOn(IVehicle* v, IVehicle* t) override
    {
        Log("CameraAI::TryCopCamOn(%s,%s)", CarName(v), CarName(t));
        return answer;
    }
    void TrackCar(IVehicle* v, IVehicle* t, float s) override { Log("CameraAI::TrackCar(%s,%s,%g)", CarName(v), CarName(t), s); }
    void SetDirectorAction(int view, const char* a) override { Log("CameraAI::SetDirectorAction(%d,%s)", view, Str(a)); }
    // What TryCopCamOn returns. ResetScene replaces the whole object, so a row that sets this to
    // true affects only itself.
    bool answer = false;
};
struct RecCinematicMoment : CinematicMoment {
    void Set(const char* n, int32_t t, int32_t k) override { Log("CinematicMoment::Set(\"%s\",%d,%d)", Str(n), t, k); }
};
struct RecCameraShake : CameraShake {
    void Start(int c, const bVector3& d) override { Log("CameraShake::Start(%d,%s)", c, V3(d).c_str()); }
};
struct RecICE : ICEPlayer {
    void SetPaused(bool p) override { Log("ICEPlayer::SetPaused(%d)", p ? 1 : 0); }
};
// Only the crash camera leaves a trace here; a call to one of the empty overrides can't be seen by
// a test. The copCam field is a fixed answer that SetCopCamEnabled doesn't change.
struct RecCameraServices : ICameraServices {
    void ReleaseCurrentScene() override {}
    void SetMoverValue(IVehicle*, float) override {}
    void TryJumpCamera(ISimable*) override {}
    // Logged under the CameraAI name, which is what expected lines must use. The player is
    // dereferenced and must not be null.
    void StartCrashCamera(IPlayer* p, float s) override { Log("CameraAI::StartCrashCamera(%d,%g)", p->GetPlayerIndex(), s); }
    void SetCopCamEnabled(bool) override {}
    bool IsCopCamEnabled() const override { return copCam; }
    bool copCam = true;
};

// The index goes into the prefix, so the same call on the two treatments reads
// "VT0::StartFlash(1)" and "VT1::StartFlash(1)".
struct RecTreatment : cVisualTreatmentPC {
    explicit RecTreatment(int index) : index(index) {}
    void BlendCopFilter(float t, bool i) override { Log("VT%d::BlendCopFilter(%g,%d)", index, t, i ? 1 : 0); }
    void BlendOverlay(float t, int m, float d) override { Log("VT%d::BlendOverlay(%g,%d,%g)", index, t, m, d); }
    void BlendEffect(int e, float t, bool i) override { Log("VT%d::BlendEffect(%d,%g,%d)", index, e, t, i ? 1 : 0); }
    void StartFlash(int l) override { Log("VT%d::StartFlash(%d)", index, l); }
    int index;
};
struct RecRenderGlobals : cRenderGlobals {
    // Indices 0 and 1 have a treatment and all others give null, so a test sees how a caller copes
    // with a missing one.
    cVisualTreatmentPC* GetVisualTreatment(int i) override { return i == 0 ? &first : i == 1 ? &second : nullptr; }
    RecTreatment first{0};
    RecTreatment second{1};
};
struct RecWorldRender : WorldRenderSettings {
    void SetRainOverride(float v) override { Log("SetRainOverride(%g)", v); }
    void SetSceneDetail(int l) override { Log("SetSceneDetail(%d)", l); }
    // The array parameter is really a pointer, and six floats are read through it whatever the
    // caller passed.
    void SetLightRigRow(int t, int r, bool on, const float v[6]) override
    {
        Log("SetLightRigRow(%d,%d,%d,%g,%g,%g,%g,%g,%g)", t, r, on ? 1 : 0, v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    void SetSceneSpotLight(float v, int32_t m) override { Log("SetSceneSpotLight(%g,%d)", v, m); }
};
struct RecRenderEffects : RenderEffects {
    void KillCarSmoke() override { Log("RenderEffects::KillCarSmoke"); }
    void StopAll() override { Log("RenderEffects::StopAll"); }
};
struct RecRenderConn : VehicleRenderConn {
    // Lets a row have a connection that exists but isn't ready, which is a different case from
    // FindVehicleRenderConn returning null.
    bool IsReady() const override { return ready; }
    void OnDriveEvent(int) override {}
    bool ready = true;
};
struct RecRenderServices : IRenderServices {
    // There is a single connection, given out for one world id. ResetScene sets that id to 0xCA1,
    // so 0xCA1 gets &conn and 0x07E gets null. Before that the id is 0, and a lookup of 0 would
    // match.
    VehicleRenderConn* FindVehicleRenderConn(uint32_t worldId) override { return worldId == connectedWorldId ? &conn : nullptr; }
    void EnableSceneryGroup(uint32_t h, int f) override { Log("SceneryGroup::Enable(%s,%d)", Hex(h).c_str(), f); }
    void DisableSceneryGroup(uint32_t h) override { Log("SceneryGroup::Disable(%s)", Hex(h).c_str()); }
    void SetDynamicRegionZones(float, float, bool) override {}
    void CommitPendingCarRenderAssets() override {}
    void ResetWorldState() override {}
    RecRenderConn conn;
    uint32_t connectedWorldId = 0;
};
struct RecCarRenderParts : ICarRenderParts {
    // "HOOD" is the one known part, in slot 12; any other name gives -1, the not-found case. The
    // comparison is exact, case included.
    int FindCarSlotByName(const char* n) override { return std::string(Str(n)) == "HOOD" ? 12 : -1; }
    // The connection is left out of the line, so a test can't tell from it which car was changed.
    void SetPartState(VehicleRenderConn*, int s, int st) override { Log("CarRenderConn::SetPartState(%d,%d)", s, st); }
    void SetSmokeOverride(VehicleRenderConn*, float l, float c) override { Log("VehicleRenderConn::SetSmokeOverride(%g,%g)", l, c); }
};
struct RecOverlay : NISOverlay {
    void Show(const char* t) override { Log("NISOverlay::Show(%s)", Str(t)); }
    void Hide() override { Log("NISOverlay::Hide"); }
};
struct RecFEDisplay : FEDisplay {
    void ShowMessage(const char* m, uint32_t k) override { Log("FEDisplay::ShowMessage(%s,%s)", Str(m), Hex(k).c_str()); }
};
struct RecCarList : NISCarList {
    // A null car logs as 0, so a scene car that wasn't found shows in the text instead of crashing
    // the recorder.
    void Reattach(ISimable* c) override { Log("NISCarList::Reattach(%u)", c ? c->GetHandle() : 0); }
    void Release(ISimable* c) override { Log("NISCarList::Release(%u)", c ? c->GetHandle() : 0); }
};
struct RecCharacterModel : NISCharacterModel {
    void SetHidden(bool h) override { Log("NISCharacterModel::SetHidden(%d)", h ? 1 : 0); }
};
struct RecSceneObject : NISSceneObject {
    NISCharacterModel* FindCharacterModel(const char* n) override
    {
        // Any name but "cop1" gives null, which covers the character that isn't in the scene.
        return std::string(Str(n)) == "cop1" ? &character : nullptr;
    }
    void ClearCameraRunning() override { Log("NISSceneObject::ClearCameraRunning"); }
    RecCharacterModel character;
};
// Used twice: as the fixture's `scene`, which a row installs as the running one, and as `created`
// in RecNISServices, which stands for a newly made one. Both log the same text, so the lines alone
// don't say which object was called.
struct RecScene : INIS {
    bool MayEnd() const override { return false; }
    void End() override {}
    void SetPreMovie(const char* n) override { Log("INIS::SetPreMovie(%s)", Str(n)); }
    void SetPostMovie(const char* n) override { Log("INIS::SetPostMovie(%s)", Str(n)); }
    void Start(const char* s, int32_t t, uint32_t m, int32_t v) override
    {
        Log("INIS::Start(%s,%d,%s,%d)", Str(s), t, Hex(m).c_str(), v);
    }
    NISCarList* GetCarList() override { return &cars; }
    void SetPixelation(int m) override { Log("INIS::SetPixelation(%d)", m); }
    void ShowHud(bool s) override { Log("INIS::ShowHud(%d)", s ? 1 : 0); }
    void GetSceneMatrix(bMatrix4* out) const override
    {
        // The identity must come first, since it fills the whole matrix and would wipe the row set
        // next. With 100 in the last row, a position taken through the matrix moves by 100 along
        // x, so the logged position shows whether the scene matrix was applied.
        bIdentityMatrix(out);
        out->v3 = bVector4{100, 0, 0, 1};
    }
    // Answers from the field alone; ClearCameraRunning on the scene object logs but doesn't change
    // it.
    bool IsCameraTakeRunning() const override { return takeRunning; }
    NISSceneObject* GetSceneObject() override { return &object; }
    RecCarList cars;
    RecSceneObject object;
    bool takeRunning = true;
};
struct RecNISServices : NISServices {
    bool CanPlayAsActivity(const char* s) override
    {
        Log("NIS::CanPlayAsActivity(%s)", Str(s));
        // The question is logged whatever the answer, so a refused scene leaves this one line and
        // no creation line if the caller stops there.
        return canPlay;
    }
    INIS* CreateSceneActivity() override
    {
        Log("Sim::CreateActivity(NISActivity)");
        // The scene is a member, so the caller gets a borrowed pointer and each call returns the
        // same object. It isn't installed as the current INIS here.
        return &created;
    }
    void PlaySceneMoment(uint32_t k, int32_t t) override { Log("NIS::PlaySceneMoment(%s,%d)", Hex(k).c_str(), t); }
    bool canPlay = true;
    RecScene created;
};

// Nothing in here logs. Its use is FindRacer, which a row feeds through `racers`; an unknown key
// gives null.
struct RecEncounters : IEncounterMgr {
    bool Spawn(const char*, uint32_t, uint32_t, uint32_t, const bVector3&, const bVector3&, ISimable*, bool) override
    {
        return false;
    }
    void SetRacerGoal(uint32_t, uint32_t) override {}
    void SetTargetMarker(uint32_t, const bVector3&) override {}
    void DespawnRacer(uint32_t, int) override {}
    IVehicle* FindRacer(uint32_t key) override
    {
        auto it = racers.find(key);
        return it != racers.end() ? it->second : nullptr;
    }
    void ClearWaypoints(uint32_t) override {}
    void AddWaypoint(uint32_t, const bVector3&) override {}
    void SetTargetVehicle(uint32_t, ISimable*) override {}
    void SetTargetEncounter(uint32_t, uint32_t) override {}
    // Borrowed pointers, so an entry must not outlive its car; ResetScene empties the map on each
    // pass.
    std::map<uint32_t, IVehicle*> racers;
};
struct RecRaceStatus : IRaceStatus {
    GRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    void NotifyRaceMode(int, ISimable*) override {}
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return raceState; }
    // Matters only after a row has installed the recorder, because ResetScene leaves IRaceStatus
    // null.
    int raceState = 2;
};
struct RecCareer : Career {
    void QueueMovie(const char* n, int v, int k) override { Log("Career::QueueMovie(%s,%d,%d)", Str(n), v, k); }
};
struct RecGameStatus : IGameStatus {
    void EndActivity() override {}
    void BeginActivity() override {}
    // Logs the request without touching `restarting`, so IsRestarting keeps the answer the row
    // arranged even after the event has asked for a restart.
    void SetRestarting(int r) override { Log("IGameStatus::SetRestarting(%d)", r); }
    bool IsRestarting() const override { return restarting; }
    void OnMissionLoaded() override {}
    void SetTrafficDensity(uint32_t) override {}
    void SetMissionTrafficPattern(uint32_t) override {}
    void ClearMissionTrafficPattern() override {}
    uint32_t GetHighwayPattern() const override { return 0; }
    uint32_t GetHighwayCount() const override { return 0; }
    void SetHighwayPattern(uint32_t) override {}
    void SetHighwayCount(uint32_t) override {}
    void ClearHighwayPattern() override {}
    void ClearHighwayCount() override {}
    bool restarting = false;
};
struct RecMission : IMissionStatus {
    uint32_t FindMissionObject(const char* name, int kind) override
    {
        // Name and kind form one key: an object "gate" of kind 2 is stored as "gate/2". Asking for
        // "gate" with another kind misses and returns 0, so a test also catches a wrong kind.
        auto it = objects.find(std::string(Str(name)) + "/" + std::to_string(kind));
        return it != objects.end() ? it->second : 0;
    }
    const GMissionInfo* GetCurrentMission() const override { return nullptr; }
    void SetDifficulty(const char*, const GMissionDifficulty&) override {}
    void SetLeg(const char*) override {}
    void SetConstraint(const char*, bool) override {}
    void EngageGpsToTarget(const char*) override {}
    void EngageGpsToVehicle(ISimable*) override {}
    void DisengageGps() override {}
    void ShowMinimapTarget(const char*) override {}
    void HideMinimapTarget() override {}
    // Both parts must match: "marker" with kind 1 gives 0x10C, while "marker" with kind 2 gives 0,
    // the not-found value.
    uint32_t FindLocation(const char* n, int k) override { return (std::string(Str(n)) == "marker" && k == 1) ? 0x10C : 0; }
    // One character has a name, and the rest give null. The name itself is a fixed text, not
    // looked up in RecLocalizer.
    const char* GetCharacterDisplayName(uint32_t c) override { return c == 0xC4A ? "BOSS_NAME" : nullptr; }
    std::map<std::string, uint32_t> objects;
};
struct RecSound : QvXSound {
    // Setting and clearing are only logged and no flags are kept, so the order of the lines is
    // what shows a flag set and then cleared.
    void SetGameStateFlag(int f) override { Log("QvXSound::SetGameStateFlag(%d)", f); }
    void ClearGameStateFlag(int f) override { Log("QvXSound::ClearGameStateFlag(%d)", f); }
    void SetPhotoFinish() override { Log("QvXSound::SetPhotoFinish"); }
    void ResetVehicleSoundFlags() override {}
    int GetMixMode() const override { return 0; }
    void SetMixMode(int) override {}
    void SetPreviousMixMode(int) override {}
    ICarSound* FindCarByKey(uint32_t) override { return nullptr; }
};
struct RecSoundAI : SoundAI {
    void SetRequestedFlow(int) override {}
};
// Gathers calls for several audio systems, and each line carries the system's name: Speech,
// SoundAI, Sound or CSTATEMGR_Moment. Expected lines must use those names, not IAudioMoments.
struct RecAudio : IAudioMoments {
    void PlayMoment(uint32_t k, uint32_t l, bool f) override { Log("Speech::PlayMoment(%s,%u,%d)", Hex(k).c_str(), l, f ? 1 : 0); }
    void OnNisStart() override { Log("SoundAI::OnNisStart"); }
    uint32_t QueueWorldSound(uint32_t k) override
    {
        Log("Sound::QueueWorldSound(%s)", Hex(k).c_str());
        // A fixed nonzero result, so a test can recognise it wherever the caller stores or passes
        // it on.
        return 0x3D;
    }
    void QueueMomentEvent(uint32_t k, const bVector4& p) override
    {
        Log("CSTATEMGR_Moment::QueueEvent(%s,%s)", Hex(k).c_str(), V4(p).c_str());
    }
    void TriggerMomentAtPosition(const bVector4& p) override { Log("CSTATEMGR_Moment::TriggerAtPosition(%s)", V4(p).c_str()); }
    // Succeeds for every collection and always writes the output: 33 for the one named
    // "music:drive", 0 for others. A 0 therefore means another collection was passed, not that the
    // call failed.
    bool GetCustomMusicValue(const Attrib::Collection* c, uint32_t* v) override
    {
        *v = NameOf(c) == "music:drive" ? 33 : 0;
        return true;
    }
};
struct RecLocalizer : FELocalizer {
    bool HasString(uint32_t k) const override { return strings.count(k) != 0; }
    const char* GetString(uint32_t k) const override
    {
        auto it = strings.find(k);
        // The pointer is into the map's own string and lasts until that entry is changed or
        // removed, as ResetScene does between rows. A missing key gives null, in step with
        // HasString.
        return it != strings.end() ? it->second.c_str() : nullptr;
    }
    std::map<uint32_t, std::string> strings;
};
struct RecFrontEnd : IFrontEndServices {
    int GetCurrentLanguage() const override { return 0; }
    bool StartBlackCurtain() override { return false; }
    void StopBlackCurtain() override {}
    void RequestWorldMapOpen() override {}
    void CloseGarage() override {}
};
struct RecFEManager : FEManager {
    void OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, const FE::FEMessage* m) override;
    void QueueFlow(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void ShowWorldMap(int) override {}
};
struct RecDAL : DALManager {
    bool GetInt(uint32_t q, int32_t* v) override
    {
        // Only query 5037 has an answer, and only while `answers` is true. On failure *v is left
        // as it was, so a caller that ignores the result keeps its own initial value.
        if (q != 5037 || !answers)
            return false;
        *v = 4;
        return true;
    }
    bool answers = true;
};
struct RecGlyphs : FEButtonGlyphs {
    int GetControllerKind() const override { return 2; }
    // Logs even though it only looks something up, so the call itself appears in the expected
    // lines. The result is the same for all arguments; the line is what shows which were passed.
    uint32_t GlyphFor(int32_t v, uint32_t a, int k) const override
    {
        Log("FEButtonGlyphFor(%d,%s,%d)", v, Hex(a).c_str(), k);
        return 0x61;
    }
};
struct RecAttributes : IEventAttributes {
    bool GetHeatLevels(HeatLevels*) override { return false; }
    const Attrib::Collection* FindCollection(uint32_t classKey, uint32_t key) override
    {
        // The class key comes first in the pair. Swapping the two when filling the map makes the
        // lookup miss and return null.
        auto it = collections.find({classKey, key});
        return it != collections.end() ? it->second : nullptr;
    }
    // Gives the key back unchanged, so a test stores the collection under the same key that the
    // record carries.
    uint32_t SurfaceEffectCollectionKey(uint32_t k) override { return k; }
    std::map<std::pair<uint32_t, uint32_t>, const Attrib::Collection*> collections;
};
struct RecCollections : IAttributeCollections {
    // Must agree with CollectionAt below: a count of 1 for this class means that slot 0 exists
    // there, and any other class is empty.
    uint32_t CollectionCount(uint32_t c) override { return c == 0x05079AA6 ? 1 : 0; }
    const Attrib::Collection* CollectionAt(uint32_t c, uint32_t s) override
    {
        return (c == 0x05079AA6 && s == 0) ? FakeCollection("flash:0") : nullptr;
    }
};
struct RecWorld : Sim::IWorldEffects {
    float GetTickStep() const override { return tickStep; }
    void SpawnEffect(const Attrib::Collection* e, const bVector3& p, const bVector4& c, const bVector3& d, uint32_t w,
                     uint32_t o, const Attrib::Collection* a, uint32_t f) override
    {
        // Owner and collections are logged as text, through Hex and NameOf, because addresses
        // would differ from run to run. The order of the fields is the order of the parameters.
        Log("Sim::SpawnEffect(%s,%s,%s,%s,%u,%s,%s,%u)", NameOf(e).c_str(), V3(p).c_str(), V4(c).c_str(),
            V3(d).c_str(), w, Hex(o).c_str(), NameOf(a).c_str(), f);
    }
    void DispatchCollision(const Sim::Collision::Info& c) override
    {
        Log("Sim::Collision::Dispatch(%u,%u,%u)", c.Kind(), c.body1, c.body2);
    }
    void NukeSmackablesInSphere(const bVector3& p, float r) override { Log("Smackables::NukeInSphere(%s,%g)", V3(p).c_str(), r); }
    // Tells only whether an entity was passed, not which one.
    void KillJointsOf(IDynamicsEntity* e) override { Log("KillJointsOf(%s)", e ? "entity" : "null"); }
    // The two entities are not logged, so a test sees the kind and the joint key but not what was
    // joined.
    void CreateJoint(int k, IDynamicsEntity*, IDynamicsEntity*, uint32_t j) override
    {
        Log("CreateJoint(%d,%s)", k, Hex(j).c_str());
    }
    ISimable* CreatePhysicsObject(uint32_t classKey, const void* params) override;
    float tickStep = 1.0f / 60.0f;
    // Borrowed from the test and not used up: each creation returns the same pointer until it is
    // changed. ResetScene sets it to null, so by default the factory seems to fail although the
    // request is logged.
    ISimable* next = nullptr; // what the factory returns
};
struct RecTriggerFlags : ITriggerFlags {
    // The bits are printed in upper-case hex, so 26 reads "0x1A". Which trigger got them isn't
    // logged.
    void AddFlags(const WTrigger*, uint32_t b) override { Log("WTrigger::AddFlags(0x%X)", b); }
};

inline void RecFEManager::OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, const FE::FEMessage* m)
{
    // The cast is unchecked, so this recorder may only be given play-movie messages, and m must
    // not be null.
    const auto* movie = static_cast<const FE::FEPlayMovieMessage*>(m);
    // The search stops at the end of the array, so a length equal to the array size means there is
    // no terminator. In that case the fixed word is printed in place of the name, which keeps %s
    // from reading past the field. For "intro" the line holds "name[5]=intro"; a name over 40
    // characters is cut in the text, but the number still gives its full length.
    const size_t length = strnlen(movie->movieName, sizeof movie->movieName);
    Log("FEManager::OnPauseRequest(%u,%u,%u,kind=%u,name[%zu]=%.40s,flag=%u)", kind, flag, value, movie->kind, length,
        length < sizeof movie->movieName ? movie->movieName : "UNTERMINATED", movie->flag);
}

inline ISimable* RecWorld::CreatePhysicsObject(uint32_t classKey, const void* params)
{
    // The class key alone says which struct params points to, so a branch must cast to the type
    // that belongs to its key.
    if (classKey == UCrc32::Constant("Explosion")) {
        const auto* e = static_cast<const Sim::ExplosionParams*>(params);
        // The self field should hold the address of the block it sits in. If the block is copied
        // without updating it, it still points at the old one and the line reads self=0. The
        // position is dereferenced and must not be null, and the model is reduced to "model" or
        // "0", so no handle value gets into the text.
        Log("Create Explosion(key=%s,self=%d,pos=%s,speed=%g,radius=%g,start=%g,model=%s,effect=%u,damage=%u,kinds=%u)",
            Hex(e->typeKey).c_str(), e->self == e ? 1 : 0, V3(*e->position).c_str(), e->speed, e->radius,
            e->startRadius, e->model != 0 ? "model" : "0", e->effectThis, e->doesDamage, e->affectedKinds);
    } else if (classKey == UCrc32::Constant("Smackable")) {
        const auto* s = static_cast<const Sim::SmackableParams*>(params);
        // Of the matrix only the row v3 is logged, so a wrong rotation would not show here.
        Log("Create Smackable(key=%s,self=%d,t=%s,values=%u,%u,flags=%u,%u,%u,%u)", Hex(s->typeKey).c_str(),
            s->self == s ? 1 : 0, V4(s->matrix.v3).c_str(), s->value1, s->value2, s->flags[0], s->flags[1],
            s->flags[2], s->flags[3]);
    } else {
        // An unknown class still leaves a line, so an unexpected creation makes the comparison
        // fail.
        Log("Create ?");
    }
    // Returned for every class, the unknown one included, so the result doesn't tell a caller
    // whether its key was recognised.
    return next;
}

} // namespace sw
