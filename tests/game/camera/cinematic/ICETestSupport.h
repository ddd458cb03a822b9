/*
 * Lets tests drive the camera code without a running game: each double answers from public fields
 * that a test can set, and notes the calls it receives in other fields. IceFixture installs the
 * user targets by itself, while a test passes in the other doubles where it needs them. Takes go
 * from a spec through the writer into bytes, and from there into the loader. The fixture keeps
 * those bytes until they are unloaded, and resets the shared manager, context lists and cameras
 * around each test.
 */
#pragma once
// Doubles of what the cinematic camera system reaches: a scripted scene, a recording render
// camera, a fixed anchor, recording world and scene managers, and recording user-channel targets
// (screen effects, front-end packages and the cut-scene service). IceFixture loads take chunks
// written by the content tools and puts everything back after each test.
#include "formats/CinematicTakeWriter.h"
#include "game/camera/public/ICEScene.h"
#include "game/camera/cinematic/ICEContext.h"
#include "game/camera/cinematic/ICEInterfaces.h"
#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cinematic/ICEUserTargets.h"
#include "game/camera/spine/Camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace icetest {

// A scene whose clock stands still: time changes when SetTime is called or a test writes the
// field. The activity, pause and freeze flags are independent, so an inactive scene that is not
// paused still reports that it is playing.
class ScriptedScene : public ICEScene {
public:
    uint32_t GetSceneKey() const override { return key; }
    int GetTakeIndex() const override { return takeIndex; }
    void Finish() override { ++finishes; }
    bool IsActive() const override { return active; }
    bool UsesSceneHeight() const override { return sceneHeight; }
    bool UsesSceneUpAxis() const override { return sceneUp; }
    float GetLength() const override { return length; }
    float GetTime() const override { return time; }
    void SetTime(float t) override
    {
        time = t;
        // Keeps every requested time in call order, so a test can see repeated seeks that the
        // final time would hide.
        seeks.push_back(t);
    }
    // Assigns and returns in one step, so pausing succeeds every time, even when already paused.
    bool Pause() override { return paused = true; }
    bool Play() override
    {
        paused = false;
        return true;
    }
    bool IsPlaying() const override { return !paused; }
    bool IsPaused() const override { return paused; }
    bool IsCameraFrozen() const override { return frozen; }
    // Hands out the address of the member, so later changes to the field are seen through a
    // pointer fetched earlier. The pointer is good for as long as the scene lives. The same holds
    // for the position.
    const bMatrix4* GetOrientation() const override { return &orientation; }
    const float* GetPosition() const override { return position; }

    uint32_t key = 0;
    int takeIndex = 0;
    int finishes = 0;
    bool active = true, sceneHeight = false, sceneUp = false, paused = false, frozen = false;
    float length = 10.0f, time = 0.0f;
    std::vector<float> seeks;
    bMatrix4 orientation{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float position[3] = {0, 0, 0};
};

// Remembers the last matrix, field of view, time scale and focal distance it was given, and
// answers its getters from them. Nothing is rendered.
class RecordingCamera : public ICECamera {
public:
    void Begin() override { ++begins; }
    void SetTimeScale(float s) override { timeScale = s; }
    void SetFov(uint16_t f) override { fov = f; }
    uint16_t GetFov() override { return fov; }
    void SetMatrix(const bMatrix4& m, float dt) override
    {
        matrix = m;
        // Gets one entry per SetMatrix call, so its size also tells how many times the matrix was
        // set.
        dts.push_back(dt);
    }
    // Position is row 3 of the last matrix and direction is row 0. Before the first SetMatrix the
    // matrix is all zero, and so are both results.
    bVector3 GetPosition() override { return bVector3{matrix.At(3, 0), matrix.At(3, 1), matrix.At(3, 2)}; }
    bVector3 GetDirection() override { return bVector3{matrix.At(0, 0), matrix.At(0, 1), matrix.At(0, 2)}; }
    void SetFocalDistance(float d) override { focal = d; }
    Camera* GetRenderCamera() override { return render; }

    int begins = 0;
    float timeScale = 1.0f;
    uint16_t fov = 14017;
    bMatrix4 matrix{};
    std::vector<float> dts;
    float focal = 0.0f;
    // Not owned. It stays null until a test supplies a render camera.
    Camera* render = nullptr;
};

// An anchor at the origin that moves only when a test changes its fields. Matrix and position are
// separate, so writing one does not update the other.
class FixedAnchor : public ICECameraAnchor {
public:
    // The matrix has no initialiser of its own, so the constructor must fill it before anyone
    // reads it.
    FixedAnchor() { bIdentityMatrix(&matrix); }
    const bMatrix4* GetMatrix() override { return &matrix; }
    const bVector3* GetPosition() override { return &position; }
    const bVector3* GetVelocity() override { return &velocity; }
    const bVector3* GetAcceleration() override { return &acceleration; }
    bMatrix4 matrix;
    bVector3 position{0, 0, 0}, velocity{0, 0, 0}, acceleration{0, 0, 0};
};

// A world without obstacles unless told otherwise. The avoidance calls are counted, report no
// correction and leave the matrix untouched, so the camera's own result passes through unchanged.
class IceRecordingWorld : public ICEWorldManager {
public:
    void Begin() override {}
    void NotifyCut() override { ++cuts; }
    // Ignores both points: one flag decides every line of sight.
    bool IsBlocked(const bVector3&, const bVector3&) override { return blocked; }
    bool AvoidStatic(bMatrix4*, const bVector3&) override { ++avoidStatic; return false; }
    bool AvoidDynamic(bMatrix4*, const bVector3&, const bVector3&) override { ++avoidDynamic; return false; }
    // Returns the height passed in, so the ground appears to lie exactly at the queried height,
    // wherever that is.
    float GetGroundHeight(float z, const bVector3&) override { return z; }
    int cuts = 0, avoidStatic = 0, avoidDynamic = 0;
    bool blocked = false;
};

// Describes a game with no avatars, scenes or markers. The current scene and the context number
// come from fields, and the scene is not owned, so it must outlive its use here.
class ScriptedSceneManager : public ICESceneManager {
public:
    int GetAvatarCount() override { return 0; }
    const char* GetAvatarName(int) override { return ""; }
    bMatrix4 GetAvatarOrientation(int, bool) override
    {
        bMatrix4 m;
        bIdentityMatrix(&m);
        return m;
    }
    bVector3 GetAvatarPosition(int, bool) override { return bVector3{0, 0, 0}; }
    const char* GetSceneMarkerName(uint32_t) override { return nullptr; }
    int GetSceneMarkerCount(uint32_t) override { return 0; }
    int GetSceneCount() override { return 0; }
    uint32_t GetSceneKey(int) override { return 0; }
    const char* GetSceneName(uint32_t) override { return ""; }
    ICEScene* GetCurrentScene() override { return scene; }
    bool StartScene(uint32_t, bool) override { return false; }
    void ReleaseScene() override {}
    // Gives the same context for every scene key.
    int GetContextNumber(uint32_t) override { return context; }
    // Writes nothing, so the caller's matrix keeps the contents it had. The scene matrix below
    // behaves alike.
    void GetPlayerMatrix(bMatrix4*) override {}
    void GetSceneMatrix(bMatrix4*) override {}
    bVector3 GetAvatarVelocity(int) override { return bVector3{0, 0, 0}; }
    ICEScene* scene = nullptr;
    int context = 0;
};

// Most calls are logged as short text in one list, so a test can check their order across
// different effects as well as their arguments. Gradients, smoke settings and event tags are kept
// in fields of their own.
class RecordingTargets : public ICEUserTargets {
public:
    void SetFlare(float blend, float scale) override { calls.push_back("flare " + F(blend) + " " + F(scale)); }
    // An array parameter is really a pointer, so the size is taken from the member: 11 floats, 44
    // bytes. Only the latest values are kept, and the counter tells how many times they were set.
    void SetGradientFilter(const float v[11]) override { std::memcpy(gradient, v, sizeof gradient); ++gradients; }
    void MotionBlurDefaults() override { calls.push_back("blur defaults"); }
    // Logs only the first of the five values.
    void SetMotionBlurOverride(const float v[5]) override { calls.push_back("blur override " + F(v[0])); }
    void SetMotionBlurType(int type) override { calls.push_back("blur type " + std::to_string(type)); }
    void SetSunOverride(bool on, float lat, float sun, float flare) override
    {
        calls.push_back(std::string("sun ") + (on ? "on " : "off ") + F(lat) + " " + F(sun) + " " + F(flare));
    }
    ICESmokeSettings GetSmokeSettings() override { return smoke; }
    void SetSmokeSettings(const ICESmokeSettings& s) override { smoke = s; }
    void KillSmokeEmitters() override { calls.push_back("kill smoke"); }
    void ClearEffectOverride() override { calls.push_back("clear effect override"); }
    void FreezeWorldProps(bool frozen) override { calls.push_back(frozen ? "props frozen" : "props free"); }
    void PushPackage(const char* name, int flags) override
    {
        calls.push_back("push " + std::string(name) + " " + std::to_string(flags));
    }
    // Every package counts as loaded except the one named in the field, which lets a test hold a
    // single package back and release it later.
    bool IsPackageLoaded(const char* name) override { return std::string(name) != loading; }
    void PopPackage(const char* name) override { calls.push_back("pop " + std::string(name)); }
    bool HasSceneService() override { return service; }
    void HandleEventTag(int32_t tag) override { tags.push_back(tag); }
    // Follows the same flag as HasSceneService, so with the service switched off there is no
    // freeze target either.
    ICEFreezeTarget* GetFreezeTarget() override { return service ? &freeze : nullptr; }
    uint16_t GetSceneHeading() override { return heading; }

    // Fixed three-decimal text, so logged calls can be compared as plain strings: 0.5 becomes
    // 0.500.
    static std::string F(float v)
    {
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", double(v));
        return b;
    }
    std::vector<std::string> calls;
    std::vector<int32_t> tags;
    float gradient[11] = {};
    int gradients = 0;
    ICESmokeSettings smoke;
    ICEFreezeTarget freeze;
    bool service = true;
    std::string loading;
    uint16_t heading = 0;
};

// Loads take chunks made by the writer; unloads and resets the system after the test.
class IceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager and the context lists are static and outlive a test, so both are cleared
        // before a fresh start.
        ICEManager::Shutdown();
        ICEContextList::ReleaseAll();
        ICEManager::Init();
        // Install returns the targets that were active before, which TearDown needs to put them
        // back.
        previousTargets = Seam<ICEUserTargets>::Install(&targets);
    }
    void TearDown() override
    {
        // The manager goes first, while the takes it may be playing still exist. The payloads are
        // then unloaded while their bytes are still held, and only after that is the list cleared.
        ICEManager::Shutdown();
        for (auto& p : payloads)
            ICEUnloadTakePayload(p.data(), p.size());
        payloads.clear();
        ICEContextList::ReleaseAll();
        // The recording targets are a member and die with the fixture, so they must not stay
        // installed beyond this point.
        Seam<ICEUserTargets>::Install(previousTargets); // the game's own, installed at start-up
        ResetAllCamerasForTests();
    }
    // Loads one context record of `contextId` holding one group; returns the number of takes linked.
    int Load(uint32_t contextId, uint32_t key, const std::vector<nrtools::TakeSpec>& takes)
    {
        nrtools::TakeContextSpec c;
        c.chunkId = contextId;
        c.groups.push_back(nrtools::TakeGroupSpec{0, key, takes});
        return LoadPayload(nrtools::WriteTakePayload({c}));
    }
    int LoadPayload(std::vector<uint8_t> payload)
    {
        // The payload is stored before loading, because the same bytes are needed again for the
        // unload. A later push may move the inner vectors, but moving a vector keeps its buffer,
        // so addresses already given to the loader stay valid.
        payloads.push_back(std::move(payload));
        return ICELoadTakePayload(payloads.back().data(), payloads.back().size());
    }

    RecordingTargets targets;
    ICEUserTargets* previousTargets = nullptr;
    std::vector<std::vector<uint8_t>> payloads;
};

// A take with `segments` segments and `keys` keys in one channel, defaults elsewhere.
inline nrtools::TakeSpec OneChannelTake(float length, int channel, uint16_t segments, uint16_t keys)
{
    nrtools::TakeSpec t;
    t.length = length;
    // The counts are taken as given, without any check, so that tests can also build takes the
    // loader has to refuse, such as 200 segments.
    t.channels[channel].segmentCount = segments;
    t.channels[channel].keyCount = keys;
    return t;
}

// Takes loaded under this chunk id are found under context number 10.
constexpr uint32_t kCtxGeneric = 0x80000011u;
constexpr uint32_t kCtxShake = 0x80000002u;

} // namespace icetest
