/*
 * Turns calls on the global services into lines of text in the shared log, so that a test can
 * compare them in order. Queries answer from fixed values or from public fields that the test sets
 * beforehand, and many of them leave no line in the log. The services point to one another and to
 * the playing scene through raw pointers that are null by default and own nothing, so the test
 * keeps the targets alive. Bodies that need a type declared later, or that unpack a raw record,
 * stand outside their class.
 */
#pragma once
// Recording global services and the fixture of the scene and world event tests.
#include "SceneWorldTestSupport.h"

#include "game/engine/events/catalogue/MusicMovieEvents.h"

namespace sw {

// The cast is unchecked, so each non-null vehicle that reaches a recorder must be a RecVehicle.
// Null is allowed and prints as "null".
inline const char* CarName(const IVehicle* v) { return v != nullptr ? static_cast<const RecVehicle*>(v)->name : "null"; }

struct RecScene;

// Cameras, directors, the cinematic moment, the ICE player and the scene services.
struct RecCameras : ICameras {
    // The result is null whatever the input, so a test sees only the log line here, while
    // TryCopCamOn can be made to succeed through `answer`.
    IVehicle* TryCopCam(IVehicle* v) override
    {
        Log("CameraAI::TryCopCam(%s)", CarName(v));
        return nullptr;
    }
    bool TryCopCamOn(IVehicle* v, IVehicle* t) override
    {
        Log("CameraAI::TryCopCamOn(%s,%s)", CarName(v), CarName(t));
        return answer;
    }
    void TrackCar(IVehicle* v, IVehicle* t, float s) override { Log("CameraAI::TrackCar(%s,%s,%g)", CarName(v), CarName(t), s); }
    void SetDirectorAction(int view, const char* a) override { Log("CameraAI::SetDirectorAction(%d,%s)", view, Str(a)); }
    void SetCinematicMoment(const char* n, int32_t t, int32_t k) override
    {
        Log("CinematicMoment::Set(\"%s\",%d,%d)", Str(n), t, k);
    }
    void SetICEPaused(bool p) override { Log("ICEPlayer::SetPaused(%d)", p ? 1 : 0); }
    // The player is dereferenced without a null test, so the caller must pass a real one.
    void StartCrashCamera(IPlayer* p, float s) override { Log("CameraAI::StartCrashCamera(%d,%g)", p->GetPlayerIndex(), s); }
    // This query and PlayingScene write nothing to the log, so expected call lists must leave them
    // out. CanPlayAsActivity does write a line.
    bool IsCopCamEnabled() override { return copCam; }
    INIS* PlayingScene() override { return scene; }
    bool CanPlayAsActivity(const char* s) override
    {
        Log("NIS::CanPlayAsActivity(%s)", Str(s));
        return canPlay;
    }
    INIS* CreateSceneActivity() override;
    void PlaySceneMoment(uint32_t k, int32_t t) override { Log("NIS::PlaySceneMoment(%s,%d)", Hex(k).c_str(), t); }
    bool answer = false;
    bool copCam = true;
    bool canPlay = true;
    INIS* scene = nullptr;     // the playing scene
    RecScene* created = nullptr; // what CreateSceneActivity returns
};

// The renderer's visual treatments, logged as VT<index>.
struct RecRenderer : IRenderer {
    // The index becomes part of the name, ahead of the other arguments: index 1 with t 0.5 fading
    // in logs "VT1::BlendCopFilter(0.5,1)".
    void BlendCopFilter(int i, float t, bool in) override { Log("VT%d::BlendCopFilter(%g,%d)", i, t, in ? 1 : 0); }
    void BlendOverlay(int i, float t, int m, float d) override { Log("VT%d::BlendOverlay(%g,%d,%g)", i, t, m, d); }
    void BlendEffect(int i, int e, float t, bool in) override { Log("VT%d::BlendEffect(%d,%g,%d)", i, e, t, in ? 1 : 0); }
    void StartFlash(int i, float s) override { Log("VT%d::StartFlash(%g)", i, s); }
};

struct RecRenderWorld : IRenderWorld {
    void SetRainOverride(float v) override { Log("SetRainOverride(%g)", v); }
    void SetSceneDetail(int l) override { Log("SetSceneDetail(%d)", l); }
    // An array parameter is only a pointer in C++, so the 6 is not enforced; the caller must
    // supply six readable floats.
    void SetLightRigRow(int t, int r, bool on, const float v[6]) override
    {
        Log("SetLightRigRow(%d,%d,%d,%g,%g,%g,%g,%g,%g)", t, r, on ? 1 : 0, v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    void SetSceneSpotLight(float v, int32_t m) override { Log("SetSceneSpotLight(%g,%d)", v, m); }
    void KillCarSmoke() override { Log("RenderEffects::KillCarSmoke"); }
    void StopAllEffects() override { Log("RenderEffects::StopAll"); }
    void EnableSceneryGroup(uint32_t h, int f) override { Log("SceneryGroup::Enable(%s,%d)", Hex(h).c_str(), f); }
    void DisableSceneryGroup(uint32_t h) override { Log("SceneryGroup::Disable(%s)", Hex(h).c_str()); }
};

struct RecRenderConn : VehicleRenderConn {
    bool IsReady() const override { return ready; }
    void OnDriveEvent(int) override {}
    bool ready = true;
};
struct RecCarRender : ICarRender {
    // One world id at a time has a connection. With connectedWorldId set to 7, id 7 gets the
    // address of `conn` and id 8 gets null; with the default of 0, id 0 matches.
    VehicleRenderConn* FindVehicleRenderConn(uint32_t worldId) override { return worldId == connectedWorldId ? &conn : nullptr; }
    // The name is compared by content and case. "HOOD" is the one known slot and gives 12; other
    // names give -1, which lets a test take the path for a missing slot.
    int FindCarSlotByName(const char* n) override { return std::string(Str(n)) == "HOOD" ? 12 : -1; }
    // The connection is left out of the text, here and in SetSmokeOverride, so the log cannot show
    // which one was passed.
    void SetPartState(VehicleRenderConn*, int s, int st) override { Log("CarRenderConn::SetPartState(%d,%d)", s, st); }
    void SetSmokeOverride(VehicleRenderConn*, float l, float c) override { Log("VehicleRenderConn::SetSmokeOverride(%g,%g)", l, c); }
    RecRenderConn conn;
    uint32_t connectedWorldId = 0;
};

struct RecHudSystem : IHudSystem {
    void ShowSceneOverlay(const char* t) override { Log("NISOverlay::Show(%s)", Str(t)); }
    void HideSceneOverlay() override { Log("NISOverlay::Hide"); }
    MissionHudState* GetMissionHudState() override { return state; }
    MissionHudState* state = nullptr;
};

struct RecCarList : NISCarList {
    // Cars appear here by handle, not by name, and null prints as 0. Expected text has to be built
    // from Car::Handle().
    void Reattach(ISimable* c) override { Log("NISCarList::Reattach(%u)", c ? c->GetHandle() : 0); }
    void Release(ISimable* c) override { Log("NISCarList::Release(%u)", c ? c->GetHandle() : 0); }
};
struct RecCharacterModel : NISCharacterModel {
    void SetHidden(bool h) override { Log("NISCharacterModel::SetHidden(%d)", h ? 1 : 0); }
};
struct RecSceneObject : NISSceneObject {
    NISCharacterModel* FindCharacterModel(const char* n) override
    {
        // Only "cop1" is found. The result points into this object, so it is valid no longer than
        // the scene that holds it.
        return std::string(Str(n)) == "cop1" ? &character : nullptr;
    }
    void ClearCameraRunning() override { Log("NISSceneObject::ClearCameraRunning"); }
    RecCharacterModel character;
};
struct RecScene : INIS {
    // The scene refuses to end, and End leaves no trace in the log.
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
        // The identity must come first, because it fills the whole matrix and would wipe the
        // translation set next. With v3 as the translation, the scene origin lies at (100,0,0), so
        // local (1,2,3) lands at (101,2,3).
        bIdentityMatrix(out);
        out->v3 = bVector4{100, 0, 0, 1};
    }
    bool IsCameraTakeRunning() const override { return takeRunning; }
    NISSceneObject* GetSceneObject() override { return &object; }
    RecCarList cars;
    RecSceneObject object;
    bool takeRunning = true;
};
// Defined after RecScene because converting a RecScene pointer to INIS needs the complete type.
// The call is logged even when `created` is null, so a failed creation still shows in the log.
inline INIS* RecCameras::CreateSceneActivity()
{
    Log("Sim::CreateActivity(NISActivity)");
    return created;
}

struct RecAI : IAISystem {
    IVehicle* FindRacer(uint32_t key) override
    {
        // find is used instead of the index operator so that looking up an unknown racer does not
        // insert a null entry.
        auto it = racers.find(key);
        return it != racers.end() ? it->second : nullptr;
    }
    std::map<uint32_t, IVehicle*> racers;
};
// Only the race state can be set by a test; the other queries give null or 0 and log nothing.
struct RecRaceStatus : IRaceStatus {
    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return raceState; }
    int raceState = 2;
};
struct RecGameStatus : IGameStatus {
    void EndActivity() override {}
    void BeginActivity() override {}
    // This logs the request but leaves `restarting` alone, so IsRestarting keeps giving the value
    // that the test chose.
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
    uint32_t FindChildKey(const char* name, int kind) override
    {
        // The map key joins name and kind: name "gate" with kind 3 looks up "gate/3". The same
        // name can thus hold a different key for each kind, and a miss gives 0.
        auto it = objects.find(std::string(Str(name)) + "/" + std::to_string(kind));
        return it != objects.end() ? it->second : 0;
    }
    // The marker "marker" (key 0x10C), also when triggers are asked for.
    GRuntimeInstance* FindInstance(const char* n, bool alsoTriggers) override
    {
        // Both conditions must hold: the name "marker" with alsoTriggers false gives null.
        return (std::string(Str(n)) == "marker" && alsoTriggers) ? &location : nullptr;
    }
    const char* GetCharacterDisplayName(uint32_t c) override { return c == 0xC4A ? "BOSS_NAME" : nullptr; }
    std::map<std::string, uint32_t> objects;
    struct Location : GRuntimeInstance {
        uint32_t GetKey() const override { return 0x10C; }
    } location;
};
// The three pointers start as null, so a test has to set those its event reaches. Fetching a
// status is not logged.
struct RecGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IMissionStatus* MissionStatus() override { return mission; }
    IGameStatus* GameStatus() override { return gameStatus; }
    void QueueCareerMovie(const char* n, int v, int k) override { Log("Career::QueueMovie(%s,%d,%d)", Str(n), v, k); }
    IRaceStatus* race = nullptr;
    IMissionStatus* mission = nullptr;
    IGameStatus* gameStatus = nullptr;
};
struct RecSound : IAudio {
    void SetGameStateFlag(int32_t f, bool raised, const char*) override
    {
        // The flag's state picks the format string: flag 3 raised logs
        // "QvXSound::SetGameStateFlag(3)", and lowered it logs "QvXSound::ClearGameStateFlag(3)".
        // The unnamed text argument is dropped.
        Log(raised ? "QvXSound::SetGameStateFlag(%d)" : "QvXSound::ClearGameStateFlag(%d)", f);
    }
    void SetPhotoFinish() override { Log("QvXSound::SetPhotoFinish"); }
    uint32_t QueueWorldSound(uint32_t k) override
    {
        Log("Sound::QueueWorldSound(%s)", Hex(k).c_str());
        // A fixed result lets a test recognise this value wherever the caller passes it on.
        return 0x3D;
    }
    void QueueMomentEvent(uint32_t k, const bVector4& p) override
    {
        Log("CSTATEMGR_Moment::QueueEvent(%s,%s)", Hex(k).c_str(), V4(p).c_str());
    }
    void TriggerMomentAtPosition(const bVector4& p) override { Log("CSTATEMGR_Moment::TriggerAtPosition(%s)", V4(p).c_str()); }
};
struct RecSpeech : ISpeech {
    void PlayMoment(uint32_t k, uint32_t l, bool f) override { Log("Speech::PlayMoment(%s,%u,%d)", Hex(k).c_str(), l, f ? 1 : 0); }
    void OnNisStart() override { Log("SoundAI::OnNisStart"); }
};
struct RecFrontEnd : IFrontEnd {
    const char* GetString(uint32_t k) override
    {
        auto it = strings.find(k);
        // The pointer refers to the text stored in the map, so it lasts only until that entry is
        // changed or erased. An unknown key gives null.
        return it != strings.end() ? it->second.c_str() : nullptr;
    }
    void OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* m) override;
    void ShowSceneMessage(const char* m, uint32_t k) override { Log("FEDisplay::ShowMessage(%s,%s)", Str(m), Hex(k).c_str()); }
    int GetControllerKind() override { return 2; }
    uint32_t GlyphFor(int32_t v, uint32_t a, int k) override
    {
        Log("FEButtonGlyphFor(%d,%s,%d)", v, Hex(a).c_str(), k);
        return 0x61;
    }
    std::map<uint32_t, std::string> strings;
};
struct RecData : IData {
    bool GetInt(int32_t q, int32_t* v) override
    {
        // Only query 5037 succeeds, and only while `answers` is true. On failure `*v` is not
        // written, so the caller keeps the value it had there.
        if (q != 5037 || !answers)
            return false;
        *v = 4;
        return true;
    }
    bool answers = true;
};
struct RecPhysics : IPhysics {
    void SpawnEffect(const Attrib::Collection* e, const bVector3& p, const bVector4& c, const bVector3& d, uint32_t w,
                     uint32_t o, const Attrib::Collection* a, uint32_t f) override
    {
        // NameOf returns a string by value. That temporary lives until the end of this statement,
        // so its c_str() may be used inside the call but must not be stored.
        Log("Sim::SpawnEffect(%s,%s,%s,%s,%u,%s,%s,%u)", NameOf(e).c_str(), V3(p).c_str(), V4(c).c_str(),
            V3(d).c_str(), w, Hex(o).c_str(), NameOf(a).c_str(), f);
    }
    void DispatchCollision(const Sim::Collision::Info& c) override
    {
        Log("Sim::Collision::Dispatch(%u,%u,%u)", c.Kind(), c.body1, c.body2);
    }
    void NukeSmackablesInSphere(const bVector3& p, float r) override { Log("Smackables::NukeInSphere(%s,%g)", V3(p).c_str(), r); }
    void KillJointsOf(IDynamicsEntity* e) override { Log("KillJointsOf(%s)", e ? "entity" : "null"); }
    // The two entities are not logged; only the joint kind and the last argument can be checked.
    void CreateJoint(int k, IDynamicsEntity*, IDynamicsEntity*, uint32_t j) override
    {
        Log("CreateJoint(%d,%s)", k, Hex(j).c_str());
    }
    ISimable* CreatePhysicsObject(uint32_t classKey, const void* params) override;
    ISimable* next = nullptr; // what the factory returns
    const void* smackableSource = nullptr; // the last "Smackable" record's source model
};
struct RecWorld : IWorld {
    void AddTriggerFlags(const WTrigger*, uint32_t b) override { Log("WTrigger::AddFlags(0x%X)", b); }
};

inline void RecFrontEnd::OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* m)
{
    // This takes ownership of the message and deletes it on return. The caller must therefore pass
    // one made with new and must not touch it afterwards.
    std::unique_ptr<FE::FEMessage> owned(m);
    const auto* movie = static_cast<const FE::FEPlayMovieMessage*>(m);
    // The scan stops at the end of the array, so a name with no terminator gives a length equal to
    // the array size. It is then logged as "UNTERMINATED" instead of being read past its end. The
    // name "intro" logs as name[5]=intro; longer text is cut at 40 characters, but the length is
    // still given in full.
    const size_t length = strnlen(movie->movieName, sizeof movie->movieName);
    Log("FEManager::OnPauseRequest(%u,%u,%u,kind=%u,name[%zu]=%.40s,flag=%u)", kind, flag, value, movie->kind, length,
        length < sizeof movie->movieName ? movie->movieName : "UNTERMINATED", movie->flag);
}
inline ISimable* RecPhysics::CreatePhysicsObject(uint32_t classKey, const void* params)
{
    // The class key is the only clue to what `params` points to, so each cast must match its key.
    // For other keys the record is not touched.
    if (classKey == UCrc32::Constant("Explosion")) {
        const auto* e = static_cast<const Sim::ExplosionParams*>(params);
        // self prints 1 only when the record points to itself, so a record copied without updating
        // that pointer shows 0. The position is dereferenced and must not be null, while the model
        // is reduced to present or absent.
        Log("Create Explosion(key=%s,self=%d,pos=%s,speed=%g,radius=%g,start=%g,model=%s,effect=%u,damage=%u,kinds=%u)",
            Hex(e->typeKey).c_str(), e->self == e ? 1 : 0, V3(*e->position).c_str(), e->speed, e->radius,
            e->startRadius, e->model != 0 ? "model" : "0", e->effectThis, e->doesDamage, e->affectedKinds);
    } else if (classKey == UCrc32::Constant("Smackable")) {
        const auto* s = static_cast<const Sim::SmackableParams*>(params);
        // The source model is not part of the log text; it is kept here so that a test can compare
        // the pointer itself.
        smackableSource = s->source;
        Log("Create Smackable(key=%s,self=%d,t=%s,values=%u,%u,flags=%u,%u,%u,%u)", Hex(s->typeKey).c_str(),
            s->self == s ? 1 : 0, V4(s->matrix.v3).c_str(), s->value1, s->value2, s->flags[0], s->flags[1],
            s->flags[2], s->flags[3]);
    } else {
        Log("Create ?");
    }
    // The same object is returned for every class key, unknown ones included. It is null until a
    // test sets it, so creation fails by default.
    return next;
}

} // namespace sw
