// The scripted-scene activity over a stand-in cinematic system: its states, movies, actors, the
// frame cap while it plays and the scene it publishes.
#include "game/gameplay/LocalPlayer.h"
#include "game/gameplay/NISActivity.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/OnlinePlayers.h"

#include "../engine/ScopedSeam.h"
#include "../engine/events/EventTestSupport.h"

#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/debug/bTicker.h"
#include "game/data/public/IData.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/MusicMovieEvents.h"
#include "game/engine/events/catalogue/ScenePresentationEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/sim/GameState.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/world/RenderWorld.h"
#include "game/speech/public/ISpeech.h"
#include "game/vehicle/public/INISCarControl.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Cinematics : ICameras {
    bool FindScene(uint32_t key, NISSceneRecord* out) override
    {
        if (!known)
            return false;
        lastKey = key;
        *out = record;
        return true;
    }
    int SetUpCars(uint32_t, NISSceneCar* out, int capacity) override
    {
        int n = 0;
        for (const NISSceneCar& c : cars)
            if (n < capacity)
                out[n++] = c;
        return n;
    }
    float GetSceneDuration(uint32_t key, int variant) override
    {
        durationAsked.push_back(std::to_string(key == lastKey) + "," + std::to_string(variant));
        return duration;
    }
    bool IsStreamerLoading() override { return streamerLoading; }
    bool LoadAnimationData(uint32_t) override { return animationLoads; }
    bool IsAnimationPresent(uint32_t) override { return animationPresent; }
    bool IsReadyToBegin(uint32_t) override { return ready; }
    void PlayAnimation(uint32_t) override { ++plays; }
    bool AdvanceAnimation(float) override { return animationFinished; }
    bool HasCameraHandedOver() override { return handedOver; }
    int GetSceneCarChannelCount(uint32_t, ISimable* car) override
    {
        auto it = channels.find(car);
        return it == channels.end() ? 0 : it->second;
    }
    void SetSceneCarMatrix(uint32_t, ISimable* car, const bMatrix4& m, bool apply) override
    {
        positions[car] = bVector3{m.v3.x, m.v3.y, m.v3.z};
        placed.push_back(std::to_string(m.v3.x) + (apply ? " applied" : " stored"));
    }
    bVector3 GetSceneCarPosition(uint32_t, ISimable* car) override { return positions[car]; }
    bool GetSceneCarAudioChannels(uint32_t key, ISimable* car, float out[5]) override
    {
        audioAsked.push_back(car);
        for (int i = 0; i < 5; ++i)
            out[i] = float(i + 1) * 0.1f;
        return key == lastKey;
    }
    bool IsSceneAnimating(uint32_t key, int32_t from, int32_t to) override
    {
        return key == lastKey && from <= animatingMark && animatingMark < to;
    }
    void ReleaseCurrentScene() override
    {
        released.push_back("ReleaseCurrentScene");
        lifecycle.push_back("ReleaseCurrentScene");
    }
    void ResetSceneAnimation() override { lifecycle.push_back("ResetSceneAnimation"); }
    void LoadSceneStream(uint32_t key) override { lifecycle.push_back(Keyed("LoadSceneStream", key)); }
    void SetUpCarsForPlayback(uint32_t key, NISSceneCar*, int count, bool online) override
    {
        lifecycle.push_back(Keyed("SetUpCarsForPlayback", key) + "," + std::to_string(count) + "," +
                            std::to_string(online));
    }
    void StartCarAnimationReplay() override { lifecycle.push_back("StartCarAnimationReplay"); }
    void CreateSceneAudio(uint32_t key, int variant) override
    {
        lifecycle.push_back(Keyed("CreateSceneAudio", key) + "," + std::to_string(variant));
    }
    void ReleaseSceneAudio(uint32_t key) override { lifecycle.push_back(Keyed("ReleaseSceneAudio", key)); }
    void UnloadSceneStream(uint32_t key) override { lifecycle.push_back(Keyed("UnloadSceneStream", key)); }
    void ResetCinematicGlobals() override { lifecycle.push_back("ResetCinematicGlobals"); }
    std::string Keyed(const char* what, uint32_t key) const
    {
        return std::string(what) + "(" + (key == lastKey ? "scene" : "other") + ")";
    }
    void ReleaseCars(uint32_t key, NISSceneCar* given, int count) override
    {
        released.push_back("ReleaseCars(" + std::to_string(key == lastKey) + "," + std::to_string(count) + "," +
                           std::to_string(count > 1 ? given[1].driverClass : -1) + ")");
    }

    int SetUpObjects(uint32_t, NISSceneObjectEntry* out, int capacity) override
    {
        int n = 0;
        for (const NISSceneObjectEntry& o : objects)
            if (n < capacity)
                out[n++] = o;
        return n;
    }
    void ReleaseObjects(uint32_t key, NISSceneObjectEntry*, int count) override
    {
        objectsReleased.push_back("ReleaseObjects(" + std::to_string(key == lastKey) + "," + std::to_string(count) +
                                  ")");
    }
    const NISTrack* FindSceneTrack(uint32_t sceneKey, uint32_t trackKey) override
    {
        tracksAsked.push_back(trackKey);
        return sceneKey == lastKey && trackKey == kKnownTrack ? track : nullptr;
    }
    NISEventSequence* GetSceneEventSequence(uint32_t key) override { return key == lastKey ? sequence : nullptr; }
    void ReadSceneSettings(NISCameraSettings* out) override { *out = settings; }
    void WriteSceneSettings(const NISCameraSettings& given) override { settings = given; }

    static constexpr uint32_t kKnownTrack = 0x51u;
    std::vector<NISSceneObjectEntry> objects;
    std::vector<std::string> objectsReleased;
    const NISTrack* track = nullptr;
    std::vector<uint32_t> tracksAsked;
    NISEventSequence* sequence = nullptr;
    NISCameraSettings settings;
    bool known = true;
    NISSceneRecord record;
    float duration = 0.0f; // of a scene without animation
    std::vector<std::string> durationAsked;
    std::vector<NISSceneCar> cars;
    bool streamerLoading = false;
    bool animationLoads = true;
    bool animationPresent = true;
    bool ready = true;
    bool animationFinished = false;
    bool handedOver = false;
    int32_t animatingMark = 5;
    std::map<const ISimable*, int> channels;
    std::map<const ISimable*, bVector3> positions;
    std::vector<const ISimable*> audioAsked;
    std::vector<std::string> placed;
    int plays = 0;
    uint32_t lastKey = 0;
    std::vector<std::string> released;
    std::vector<std::string> lifecycle;
};

struct Options : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != NISActivity::kScenesHeldOption)
            return false;
        *value = scenesHeld;
        return true;
    }
    int32_t scenesHeld = 0;
};

struct Online : IOnline {
    bool IsGameActive() override { return active; }
    bool IsClockSynced() override { return synced; }
    void ResyncRaceClock() override { ++resyncs; }
    bool active = false;
    bool synced = false;
    int resyncs = 0;
};

// The file queue as the scene uses it for its overlay textures.
struct Files : FlowHooks::IEngineCore {
    QueuedFile* AddQueuedFile(const char* name, int32_t kind, uint32_t, const char* category, ResourceFileCallback,
                              void*) override
    {
        requests.push_back(std::string(name) + "," + std::to_string(kind) + "," + category);
        return refuse ? nullptr : &file;
    }
    bool IsResourceFileLoaded(QueuedFile* f) override { return f == &file && loaded; }
    void WaitForQueuedFile(QueuedFile* f) override { released.push_back(f == &file); }
    QueuedFile file;
    bool refuse = false;
    bool loaded = true;
    std::vector<std::string> requests;
    std::vector<bool> released;
};

class NISActivityTest : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        Sim::FreeAllTasks();
        MaxFramesPerTick = kDefaultMaxFramesPerTick;
        // Real time moves only when a test says so.
        sCounter = 0;
        bResetTicker();
        bSetTickerCounter([] { return sCounter; }, kCounterFrequency);
        bInitTicker(60000.0f);
    }
    void TearDown() override
    {
        if (scene != nullptr)
            delete scene;
        scene = nullptr;
        EventSys::ResetQueue(-1);
        Sim::FreeAllTasks();
        bSetTickerCounter(nullptr, 0);
        bResetTicker();
        eventtest::EventSysFixture::TearDown();
    }
    static constexpr uint64_t kCounterFrequency = 1000000;
    static inline uint64_t sCounter = 0;
    static void AdvanceRealTime(float seconds) { sCounter += uint64_t(double(seconds) * kCounterFrequency + 0.5); }
    NISActivity* Create()
    {
        Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString("NISActivity"), Sim::Param{});
        scene = dynamic_cast<NISActivity*>(activity);
        return scene;
    }
    // What the scene posted since the last call: movies, overlays and its notices to gameplay.
    static std::vector<std::string> Posted()
    {
        std::vector<std::string> out;
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        const uint8_t* at = q->read;
        for (int i = 0; i < q->count; ++i) {
            const auto* event = reinterpret_cast<const EventSys::Event*>(at);
            if (const auto* movie = dynamic_cast<const EPlayRaceMovie*>(event))
                out.push_back(std::string("EPlayRaceMovie(") + movie->fName + ")");
            else if (dynamic_cast<const ENISOverlayOn*>(event))
                out.push_back("ENISOverlayOn");
            else if (dynamic_cast<const ENISOverlayOff*>(event))
                out.push_back("ENISOverlayOff");
            else if (const auto* ai = dynamic_cast<const EBecomeAiCar*>(event))
                out.push_back("EBecomeAiCar(" + std::to_string(ai->fDisableObjectCollisions) + ")");
            else if (const auto* postman = dynamic_cast<const Pellian::EPostman*>(event)) {
                const Pellian::Message* m = postman->GetMessage();
                if (m->type == MNISLoaded::kType)
                    out.push_back("MNISLoaded");
                else if (m->type == MNISStarted::kType)
                    out.push_back("MNISStarted");
                else if (m->type == MNISFailed::kType && m->size == sizeof(MNISFailed))
                    out.push_back("MNISFailed");
            }
            at += EventSys::RoundUp16(event->GetSize());
        }
        EventSys::ResetQueue(0);
        return out;
    }
    static void MovieFinished()
    {
        Pellian::Message message{kMNotifyMovieFinished, 0, 16, 0};
        Pellian::PortMessage::SendNow(&message, kNISGameplayPort);
    }
    // One tick of `dt` that also lasts `dt` of real time.
    void Tick(float dt = 1.0f / 60.0f)
    {
        AdvanceRealTime(dt);
        ASSERT_TRUE(scene->OnTask(scene->GetTaskHandle(), dt));
    }

    Cinematics cinematics;
    ScopedSeam<ICameras> cinematicsSeam{&cinematics};
    Options options;
    ScopedSeam<IData> optionsSeam{&options};
    Online online;
    ScopedSeam<IOnline> onlineSeam{&online};
    Files files;
    ScopedSeam<FlowHooks::IEngineCore> filesSeam{&files};
    NISActivity* scene = nullptr;
};

using V = std::vector<std::string>;

TEST_F(NISActivityTest, CreatedByNameItPublishesItselfWithItsPhaseTwoTask)
{
    struct Labels : FlowHooks::IEngineCore {
        void LogLabel(const char* label) override { written.push_back(label); }
        std::vector<std::string> written;
    } labels;
    ScopedSeam<FlowHooks::IEngineCore> labelsSeam{&labels};
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(labels.written, (V{"NIS_BEGIN"}));
    EXPECT_EQ(Seam<ICameras>::Get().PlayingScene(), static_cast<INIS*>(scene));
    const Sim::TaskNode* task = Sim::FindTask(scene->GetTaskHandle());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->phase, 2);
    EXPECT_EQ(scene->GetState(), NISActivity::kCreated);
    delete scene;
    scene = nullptr;
    EXPECT_EQ(Seam<ICameras>::Get().PlayingScene(), nullptr);
    EXPECT_EQ(labels.written, (V{"NIS_BEGIN", "NIS_END"})) << "the allocation log marks the scene";
}

// "null" means no start movie: an animated scene goes 1 -> 2 -> 5, plays with frames of up to 15
// periods, moves to 6 at the camera hand-over and ends when the animation is done.
TEST_F(NISActivityTest, AnAnimatedSceneWithoutMoviesLoadsPlaysAndEnds)
{
    Create();
    scene->SetPreMovie("null");
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->GetStartMovie(), std::string());
    EXPECT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    EXPECT_EQ(scene->GetStartedLevel(), 2);
    EXPECT_EQ(MaxFramesPerTick, 15.0f);
    EXPECT_EQ(cinematics.plays, 1);
    EXPECT_EQ(Posted(), (V{"MNISLoaded", "ENISOverlayOn", "MNISStarted"}));
    EXPECT_FALSE(scene->IsPlayerInputAllowed());

    Tick();
    EXPECT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    cinematics.handedOver = true;
    Tick();
    EXPECT_EQ(scene->GetState(), NISActivity::kPlaying);
    cinematics.animationFinished = true;
    Tick();
    EXPECT_EQ(scene->GetState(), NISActivity::kFinished);
    EXPECT_TRUE(scene->IsFinished());

    delete scene;
    scene = nullptr;
    EXPECT_EQ(MaxFramesPerTick, kDefaultMaxFramesPerTick);
    EXPECT_EQ(Posted(), (V{"ENISOverlayOff"}));
}

// A scene started by a script is let go by the frame's cinematic update once it has finished: its
// activity goes and the scene's audio, stream and globals are released; a scene still playing stays.
TEST_F(NISActivityTest, TheFramesCinematicUpdateReleasesAFinishedScene)
{
    cinematics.record.always = true;
    Create();
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    cinematics.lifecycle.clear();
    EventSys::Post<EICEUpdate>(0, 1.0f / 60.0f);
    while (EventSys::Pump(3)) {
    }
    ASSERT_EQ(Seam<ICameras>::Get().PlayingScene(), static_cast<INIS*>(scene)) << "a playing scene stays";
    EXPECT_TRUE(cinematics.lifecycle.empty());
    cinematics.animationFinished = true;
    Tick();
    ASSERT_TRUE(scene->IsFinished());
    EventSys::Post<EICEUpdate>(0, 1.0f / 60.0f);
    while (EventSys::Pump(3)) {
    }
    EXPECT_EQ(Seam<ICameras>::Get().PlayingScene(), nullptr);
    scene = nullptr; // the update deleted it
    EXPECT_EQ(cinematics.lifecycle,
              (V{"ReleaseCurrentScene", "ReleaseSceneAudio(scene)", "UnloadSceneStream(scene)", "ResetCinematicGlobals"}));
    EXPECT_EQ(MaxFramesPerTick, kDefaultMaxFramesPerTick);
}

TEST_F(NISActivityTest, StartAndEndMoviesFrameThePlayback)
{
    Create();
    scene->SetPreMovie("pre_fmv");
    scene->SetPostMovie("post_fmv");
    cinematics.record.animated = false;
    cinematics.duration = 0.05f;
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->GetState(), NISActivity::kStartMovie);
    EXPECT_EQ(Posted(), (V{"EPlayRaceMovie(pre_fmv)"}));
    MovieFinished();
    EXPECT_EQ(scene->GetState(), NISActivity::kAfterStartMovie);
    EXPECT_EQ(scene->GetStartMovie(), std::string());
    scene->Update();
    EXPECT_EQ(scene->GetState(), NISActivity::kPlaying); // no animation: straight to 6
    EXPECT_EQ(Posted(), (V{"MNISLoaded", "ENISOverlayOn", "MNISStarted"}));
    Tick(0.03f);
    EXPECT_EQ(scene->GetState(), NISActivity::kPlaying);
    Tick(0.03f);
    EXPECT_EQ(scene->GetState(), NISActivity::kEndMovie);
    EXPECT_EQ(Posted(), (V{"EPlayRaceMovie(post_fmv)"}));
    MovieFinished();
    EXPECT_EQ(scene->GetState(), NISActivity::kFinished);
}

TEST_F(NISActivityTest, AMovieAfterLoadWaitsForTheSceneToBeReady)
{
    Create();
    scene->SetPreMovie("pre_fmv");
    cinematics.record.movieAfterLoad = true;
    cinematics.ready = false;
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->GetState(), NISActivity::kLoaded);
    EXPECT_TRUE(Posted().empty());
    cinematics.ready = true;
    scene->Update();
    EXPECT_EQ(scene->GetState(), NISActivity::kStartMovie);
    EXPECT_EQ(Posted(), (V{"EPlayRaceMovie(pre_fmv)"}));
}

TEST_F(NISActivityTest, AMovieFinishedWhilePlayingEndsTheScene)
{
    Create();
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    MovieFinished();
    EXPECT_EQ(scene->GetState(), NISActivity::kFinished);
}

TEST_F(NISActivityTest, LoadingWaitsForTheStreamerAndTheResources)
{
    Create();
    cinematics.streamerLoading = true;
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->GetState(), NISActivity::kStarted);
    scene->Update();
    EXPECT_EQ(scene->GetState(), NISActivity::kStarted);
    cinematics.streamerLoading = false;
    cinematics.ready = false;
    scene->Update();
    EXPECT_EQ(scene->GetState(), NISActivity::kLoaded);
    scene->Update();
    EXPECT_EQ(scene->GetState(), NISActivity::kLoaded);
    cinematics.ready = true;
    scene->Update();
    EXPECT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
}

TEST_F(NISActivityTest, FailuresFinishTheSceneAndTellGameplay)
{
    struct Case {
        const char* name;
        void (*apply)(Cinematics&);
        bool notice;
    };
    const Case cases[] = {
        {"unknown scene", [](Cinematics& c) { c.known = false; }, true},
        {"animation data", [](Cinematics& c) { c.animationLoads = false; }, true},
        {"animation missing", [](Cinematics& c) { c.animationPresent = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cinematics = Cinematics{};
        c.apply(cinematics);
        Create();
        scene->Start("Intro", 0, 0, -1);
        EXPECT_EQ(scene->GetState(), NISActivity::kFinished);
        EXPECT_TRUE(scene->HasFailed());
        EXPECT_EQ(Posted(), c.notice ? V{"MNISFailed"} : V{});
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
    }
}

TEST_F(NISActivityTest, ASceneRunsOnlyWhereItsFlagsAllowIt)
{
    struct Case {
        const char* name;
        bool enabled, always, online;
        int32_t held;
        bool runs;
    };
    const Case cases[] = {
        {"enabled", true, false, false, 0, true},
        {"disabled", false, true, false, 0, false},
        {"online", true, false, true, 0, false},
        {"online, always", true, true, true, 0, true},
        {"held by 3016", true, false, false, 1, false},
        {"held by 3016, always", true, true, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cinematics.record.enabled = c.enabled;
        cinematics.record.always = c.always;
        online.active = c.online;
        options.scenesHeld = c.held;
        Create();
        scene->Start("Intro", 0, 0, -1);
        EXPECT_EQ(scene->GetState() != NISActivity::kFinished, c.runs);
        EXPECT_TRUE(Posted() == V{} || c.runs); // a scene that may not run sends nothing
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
    }
}

TEST_F(NISActivityTest, ActorsAreNamedByIndexOverTheSceneCars)
{
    Create();
    EXPECT_STREQ(scene->GetActorName(0), "PLAYER");
    EXPECT_STREQ(scene->GetActorName(1), "RIVAL");
    EXPECT_STREQ(scene->GetActorName(2), "POLE");
    EXPECT_STREQ(scene->GetActorName(3), "CAR1");
    EXPECT_STREQ(scene->GetActorName(4), "CAR2");
    EXPECT_STREQ(scene->GetActorName(-1), "");
    EXPECT_EQ(scene->GetActorCount(), 3);
    cinematics.cars = {NISSceneCar{nullptr, 0}, NISSceneCar{nullptr, 5}};
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->GetActorCount(), 5);
    EXPECT_EQ(scene->GetActorCar(5), nullptr); // past the table
}

// The real game state runs the simulation only while the scene allows it and plays no movie: paused
// in states 1 to 4 and 7, running in 5, 6 and 10.
TEST_F(NISActivityTest, TheSimulationPausesWhileTheSceneLoadsOrPlaysAMovie)
{
    QuickGame game;
    Create();
    auto runs = [&game] { return game.UpdateState(Sim::kStateRunning) == Sim::kStateRunning; };
    ASSERT_TRUE(runs()) << "a scene that has not started holds nothing";
    scene->SetPreMovie("pre_fmv");
    scene->SetPostMovie("post_fmv");
    cinematics.record.movieAfterLoad = true;
    cinematics.streamerLoading = true;
    cinematics.ready = false;
    scene->Start("Intro", 0, 0, -1); // 1
    std::vector<std::pair<int, bool>> seen{{scene->GetState(), runs()}};
    cinematics.streamerLoading = false;
    scene->Update(); // 2
    seen.emplace_back(scene->GetState(), runs());
    cinematics.ready = true;
    scene->Update(); // 3: the movie plays once the scene has loaded
    seen.emplace_back(scene->GetState(), runs());
    cinematics.ready = false;
    MovieFinished(); // 4
    seen.emplace_back(scene->GetState(), runs());
    cinematics.ready = true;
    scene->Update(); // 5
    seen.emplace_back(scene->GetState(), runs());
    cinematics.handedOver = true;
    Tick(); // 6
    seen.emplace_back(scene->GetState(), runs());
    scene->End(); // 7
    seen.emplace_back(scene->GetState(), runs());
    MovieFinished(); // 10
    seen.emplace_back(scene->GetState(), runs());
    using P = std::pair<int, bool>;
    EXPECT_EQ(seen, (std::vector<P>{P{1, false}, P{2, false}, P{3, false}, P{4, false}, P{5, true}, P{6, true},
                                    P{7, false}, P{10, true}}));
}

// The loading screen the scene holds in each state.
TEST_F(NISActivityTest, TheLoadingScreenIsHeldWhileTheSceneLoads)
{
    constexpr uint32_t kOwn = 0x1234u;
    constexpr uint32_t kMovie = NISActivity::kMovieLoadingScreen;
    using P = std::pair<int, uint32_t>;
    auto at = [this] { return P{scene->GetState(), scene->IsLoading()}; };
    cinematics.record.loadingScreen = kOwn;

    // No movies: its own screen in 2 and 5, none in 6.
    Create();
    cinematics.ready = false;
    scene->Start("Intro", 0, 0, -1);
    std::vector<P> seen{at()};
    cinematics.ready = true;
    scene->Update();
    seen.push_back(at());
    cinematics.handedOver = true;
    Tick();
    seen.push_back(at());
    EXPECT_EQ(seen, (std::vector<P>{P{2, kOwn}, P{5, kOwn}, P{6, 0}}));
    delete scene;

    // A start movie waiting: the movie screen in 1, none while it plays, its own in 4.
    cinematics = Cinematics{};
    cinematics.record.loadingScreen = kOwn;
    Create();
    scene->SetPreMovie("pre_fmv");
    cinematics.streamerLoading = true;
    scene->Start("Intro", 0, 0, -1);
    seen = {at()};
    cinematics.streamerLoading = false;
    scene->Update();
    seen.push_back(at());
    cinematics.ready = false;
    MovieFinished();
    seen.push_back(at());
    EXPECT_EQ(seen, (std::vector<P>{P{1, kMovie}, P{3, 0}, P{4, kOwn}}));
    delete scene;

    // The movie after loading: only state 4 holds the screen.
    cinematics = Cinematics{};
    cinematics.record.loadingScreen = kOwn;
    cinematics.record.movieAfterLoad = true;
    Create();
    scene->SetPreMovie("pre_fmv");
    cinematics.ready = false;
    scene->Start("Intro", 0, 0, -1);
    seen = {at()};
    cinematics.ready = true;
    scene->Update();
    seen.push_back(at());
    cinematics.ready = false;
    MovieFinished();
    seen.push_back(at());
    cinematics.ready = true;
    scene->Update();
    seen.push_back(at());
    EXPECT_EQ(seen, (std::vector<P>{P{2, 0}, P{3, 0}, P{4, kOwn}, P{5, 0}}));
}

struct TwoPorts : IPlayerDevices {
    int PortCount() override { return 2; }
    IFeedback* GetFeedback(int) override { return nullptr; }
    SteeringWheelDevice* GetSteeringWheel(int) override { return nullptr; }
};

// While the scene lives the first local player's controls go to the scene's queue and are dropped.
TEST_F(NISActivityTest, ThePlayersControlsAreHeldAndDroppedEachTick)
{
    TwoPorts ports;
    ScopedSeam<IPlayerDevices> portsSeam{&ports};
    auto* player = dynamic_cast<LocalPlayer*>(Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{}));
    ASSERT_NE(player, nullptr);
    player->SetControllerPort(1, false);
    Create();
    Tick();
    EXPECT_EQ(scene->InputQueue().Port(), 1);
    EXPECT_TRUE(scene->InputQueue().IsEnabled());
    QueuedAction action;
    action.action = static_cast<ActionID>(1);
    action.port = 1;
    action.value = 1.0f;
    ASSERT_TRUE(const_cast<ActionQueue&>(scene->InputQueue()).QueueAction(action));
    ASSERT_FALSE(scene->InputQueue().IsEmpty());
    Tick();
    EXPECT_TRUE(scene->InputQueue().IsEmpty());
    player->Release();
    Sim::Entity::Garbage().Flush();
}

// A car of the scene: an object with ISimable only.
struct SceneCar : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 0; }
        uint32_t GetWorldID() const override { return worldID; }
        uint32_t worldID = 0;
    };
    SceneCar() : UCOM::Object(2), simable(this) {}
    Simable simable;
};

// Scripts find a scene car's actor slot by its world key, and ask the animation only once the
// animated scene has begun (its animation instance exists).
TEST_F(NISActivityTest, CarsAreFoundByKeyAndTheAnimationIsAskedOnceItExists)
{
    SceneCar first, second;
    first.simable.worldID = 0x111;
    second.simable.worldID = 0x222;
    cinematics.cars = {NISSceneCar{&first.simable, 5}, NISSceneCar{&second.simable, 0}};
    cinematics.ready = false;
    Create();
    EXPECT_EQ(scene->FindCarByKey(0x111), -1); // no cars before the start
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->FindCarByKey(0x111), 3); // CAR1
    EXPECT_EQ(scene->FindCarByKey(0x222), 4); // CAR2
    EXPECT_EQ(scene->FindCarByKey(0x333), -1);
    EXPECT_FALSE(scene->IsAnimating(0, 10)); // still loading: no animation instance yet
    cinematics.ready = true;
    scene->Update();
    ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    EXPECT_TRUE(scene->IsAnimating(0, 10));
    EXPECT_FALSE(scene->IsAnimating(6, 10));
    delete scene;
    scene = nullptr;
}

// A car's engine sound is asked of the scene's animation only while the animated scene plays and
// only for the scene's own cars.
TEST_F(NISActivityTest, TheEngineSoundOfASceneCarIsAskedOfThePlayingAnimation)
{
    SceneCar driven, other;
    cinematics.cars = {NISSceneCar{&driven.simable, 5}};
    cinematics.ready = false;
    Create();
    float out[5] = {};
    EXPECT_FALSE(scene->GetCarAudioChannels(&driven.simable, out)) << "not started";
    scene->Start("Intro", 0, 0, -1);
    EXPECT_FALSE(scene->GetCarAudioChannels(&driven.simable, out)) << "still loading";
    EXPECT_TRUE(cinematics.audioAsked.empty());
    cinematics.ready = true;
    scene->Update();
    ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    ASSERT_TRUE(scene->GetCarAudioChannels(&driven.simable, out));
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[4], 0.5f);
    EXPECT_FALSE(scene->GetCarAudioChannels(&other.simable, out)) << "not a car of the scene";
    EXPECT_FALSE(scene->GetCarAudioChannels(nullptr, out));
    EXPECT_EQ(cinematics.audioAsked, (std::vector<const ISimable*>{&driven.simable}));
    cinematics.animationFinished = true;
    Tick();
    EXPECT_FALSE(scene->GetCarAudioChannels(&driven.simable, out)) << "the scene ended";
    delete scene;
    scene = nullptr;
}

// The scene spotlight event's mode is kept by the render world and read back as the scene's
// spotlight mode (0, automatic, until an event gave one).
TEST_F(NISActivityTest, TheSpotlightModeIsTheOneTheSpotlightEventLastGave)
{
    RenderWorld world;
    ScopedSeam<IRenderWorld> worldSeam{&world};
    Create();
    EXPECT_EQ(scene->GetSpotlightMode(), 0);
    for (const int32_t mode : {1, 2, 7}) {
        // The event record: its header word, then the value and the mode.
        uint8_t record[12] = {};
        const float value = 0.5f;
        std::memcpy(record + 4, &value, 4);
        std::memcpy(record + 8, &mode, 4);
        ASSERT_NE(ENISSpotLight::Create(record, nullptr), nullptr);
        EXPECT_EQ(scene->GetSpotlightMode(), mode);
        float kept = 0.0f;
        int32_t keptMode = 0;
        ASSERT_TRUE(world.GetSceneSpotLight(&kept, &keptMode));
        EXPECT_EQ(kept, 0.5f);
        EXPECT_EQ(keptMode, mode);
    }
    EventSys::ResetQueue(-1);
    delete scene;
    scene = nullptr;
}

// Actor placement reaches the animation only for cars it animates on more than one channel.
TEST_F(NISActivityTest, ActorPlacementOnlyForCarsWithSeveralAnimationChannels)
{
    SceneCar single, multi;
    cinematics.cars = {NISSceneCar{&single.simable, 5}, NISSceneCar{&multi.simable, 0}};
    cinematics.channels = {{&single.simable, 1}, {&multi.simable, 2}};
    Create();
    scene->Start("Intro", 0, 0, -1);
    bMatrix4 m{};
    m.v3 = bVector4{7.0f, 8.0f, 9.0f, 1.0f};
    EXPECT_FALSE(scene->SetActorMatrix(3, m, true)); // CAR1: one channel
    EXPECT_FALSE(scene->SetActorMatrix(9, m, true)); // no such actor
    EXPECT_FALSE(scene->SetActorMatrix(-1, m, true));
    EXPECT_TRUE(scene->SetActorMatrix(0, m, false)); // PLAYER is the second car: two channels
    EXPECT_TRUE(scene->SetActorMatrix(4, m, true));
    EXPECT_EQ(cinematics.placed, (std::vector<std::string>{"7.000000 stored", "7.000000 applied"}));
    bVector3 at{-1.0f, -1.0f, -1.0f};
    EXPECT_FALSE(scene->GetActorPosition(3, &at));
    EXPECT_EQ(at.x, -1.0f); // untouched
    ASSERT_TRUE(scene->GetActorPosition(4, &at));
    EXPECT_EQ(at.x, 7.0f);
    EXPECT_EQ(at.y, 8.0f);
    EXPECT_EQ(at.z, 9.0f);
    delete scene;
    scene = nullptr;
}

// A car of the scene with a vehicle that keeps its simplified-physics switch.
struct SceneVehicleCar : UCOM::Object {
    struct Vehicle : simtest::QuietVehicle {
        using simtest::QuietVehicle::QuietVehicle;
        bool IsSimplePhysics() const override { return simple; }
        void SetSimplePhysics(bool on) override
        {
            simple = on;
            switches.push_back(on);
        }
        bool simple = false;
        std::vector<bool> switches;
    };
    SceneVehicleCar() : UCOM::Object(2), simable(this), vehicle(this, &simable) {}
    SceneCar::Simable simable;
    Vehicle vehicle;
};

// Every car of the scene, the one it made and the player's it borrowed, drives on simplified
// physics from the scene's start while it plays, and is back on full physics once the scene goes.
TEST_F(NISActivityTest, TheScenesCarsAreSimplifiedWhileItPlaysAndFullPhysicsAfter)
{
    SceneVehicleCar made, player, traffic;
    cinematics.cars = {NISSceneCar{&made.simable, 5}, NISSceneCar{&player.simable, 0}};
    cinematics.ready = false;
    Create();
    EXPECT_FALSE(player.vehicle.IsSimplified()) << "not started";
    scene->Start("Intro", 0, 0, -1);
    EXPECT_TRUE(made.vehicle.IsSimplified()) << "while loading";
    EXPECT_TRUE(player.vehicle.IsSimplified()) << "while loading";
    cinematics.ready = true;
    scene->Update();
    ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_TRUE(made.vehicle.IsSimplified()) << "while playing";
    EXPECT_TRUE(player.vehicle.IsSimplified()) << "while playing";
    cinematics.animationFinished = true;
    Tick();
    delete scene;
    scene = nullptr;
    EXPECT_FALSE(made.vehicle.IsSimplified());
    EXPECT_FALSE(player.vehicle.IsSimplified());
    EXPECT_EQ(player.vehicle.switches, (std::vector<bool>{true, false})) << "one switch each way";
    EXPECT_TRUE(traffic.vehicle.switches.empty()) << "not a car of the scene";
}

// A car of the scene whose lights, damage and cinematic control show what the scene did to it.
struct SceneLitCar : UCOM::Object {
    struct Vehicle : simtest::QuietVehicle {
        using simtest::QuietVehicle::QuietVehicle;
        bool IsSimplePhysics() const override { return simple; }
        void SetSimplePhysics(bool on) override { simple = on; }
        uint32_t GetCarType() const override { return carType; }
        bool TestLightFlags(uint32_t mask) const override { return (lights & mask) != 0; }
        void SetLightFlags(uint32_t mask) override { lights |= mask; }
        void ClearLightFlags(uint32_t mask) override { lights &= ~mask; }
        bool simple = false;
        uint32_t carType = 0, lights = 0;
    };
    struct Damage : IDamageable {
        explicit Damage(UCOM::Object* owner) : IDamageable(owner) {}
        void Repair() override { health = 1.0f; }
        float GetHealth() const override { return health; }
        void Destroy() override { health = 0.0f; }
        float health = 1.0f;
    };
    struct Control : INISCarControl {
        explicit Control(UCOM::Object* owner) : INISCarControl(owner) {}
        float GetDriveSpeed() const override { return speed; }
        void SetDriveSpeed(float s) override { speed = s; }
        void SetWheelLocks(bool f, bool r) override { front = f, rear = r; }
        float speed = 0.0f;
        bool front = false, rear = false;
    };
    explicit SceneLitCar(uint32_t type)
        : UCOM::Object(4), simable(this), vehicle(this, &simable), damage(this), control(this)
    {
        vehicle.carType = type;
    }
    SceneCar::Simable simable;
    Vehicle vehicle;
    Damage damage;
    Control control;
};

// A car the scene takes shows its head lights while the scene plays, a police car type its cop
// lights as well; when the scene goes the car is given back with its wheels no longer held or
// spun by the scene, and as damaged as it was (a wreck the finish scene showed is still the
// totalled car the results name). A car outside the scene keeps its lights.
TEST_F(NISActivityTest, TheScenesCarsShowTheirLightsAndComeBackReleasedAsDamagedAsTheyWere)
{
    struct Case {
        uint32_t carType;
        uint32_t lights; // while the scene plays
    };
    const Case cases[] = {{0, 0x7}, {1, 0x7}, {2, 0xF007}, {3, 0x7}, {5, 0x7}, {6, 0xF007}, {7, 0x7}, {8, 0xF007}, {9, 0x7}};
    for (const Case& c : cases) {
        SceneLitCar car(c.carType), outside(2);
        cinematics.cars = {NISSceneCar{&car.simable, 0}};
        cinematics.ready = true;
        Create();
        scene->Start("Intro", 0, 0, -1);
        ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated) << c.carType;
        EXPECT_EQ(car.vehicle.lights, c.lights) << c.carType;
        EXPECT_TRUE(car.vehicle.IsSimplePhysics()) << c.carType;
        // The car is a wreck; the scene's animation spins its wheels and locks them.
        car.damage.Destroy();
        car.control.SetDriveSpeed(60.0f);
        car.control.SetWheelLocks(true, true);
        Tick();
        cinematics.animationFinished = true;
        Tick();
        delete scene;
        scene = nullptr;
        EXPECT_FALSE(car.vehicle.IsSimplePhysics()) << c.carType;
        EXPECT_EQ(car.damage.GetHealth(), 0.0f) << c.carType;
        EXPECT_EQ(car.control.GetDriveSpeed(), 0.0f) << c.carType;
        EXPECT_FALSE(car.control.front || car.control.rear) << c.carType;
        EXPECT_EQ(outside.vehicle.lights, 0u) << "not a car of the scene";
    }
}

TEST_F(NISActivityTest, TheVehicleCacheKeepsTheScenesCarsAndActorsFindThem)
{
    SceneCar rival, player, traffic;
    cinematics.cars = {NISSceneCar{&rival.simable, 5}, NISSceneCar{&player.simable, 0}};
    Create();
    EXPECT_STREQ(scene->GetName(), "NISActivity");
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->CanReleaseVehicle(&rival.simable), 0);
    EXPECT_EQ(scene->CanReleaseVehicle(&player.simable), 0);
    EXPECT_EQ(scene->CanReleaseVehicle(&traffic.simable), 1);
    EXPECT_EQ(scene->GetActorCar(0), &player.simable); // PLAYER: driver class 0
    EXPECT_EQ(scene->GetActorCar(1), &rival.simable);  // RIVAL: first other driver
    EXPECT_EQ(scene->GetActorCar(2), &rival.simable);  // POLE: first entry
    EXPECT_EQ(scene->GetActorCar(4), &player.simable); // CAR2
    delete scene;
    scene = nullptr;
}

} // namespace

// What scripts ask of a playing scene, the become-AI mode its cars take at playback, and the
// scene's resources and cars handed back to the cinematic system when it goes (only once loaded).
TEST_F(NISActivityTest, ScriptQueriesPlaybackSetUpAndTeardown)
{
    Create();
    scene->Start(nullptr, 0, 0, -1); // no scene: nothing was loaded, nothing is handed back
    delete scene;
    scene = nullptr;
    EXPECT_TRUE(cinematics.released.empty());
    EventSys::ResetQueue(0);

    Create();
    cinematics.cars = {NISSceneCar{nullptr, 0}, NISSceneCar{nullptr, 5}};
    cinematics.record.kind = 4;
    cinematics.record.becomeAI = 1;
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    EXPECT_FALSE(scene->HasFailed());
    EXPECT_TRUE(scene->IsKindFour());
    EXPECT_EQ(scene->GetCarCount(), 2);
    EXPECT_EQ(scene->GetCar(2), nullptr);
    EXPECT_EQ(scene->GetCar(-1), nullptr);
    EXPECT_EQ(Posted(), (V{"MNISLoaded", "EBecomeAiCar(1)", "ENISOverlayOn", "MNISStarted"}));

    INIS* nis = scene;
    nis->SetHold();
    EXPECT_TRUE(scene->IsHeld());
    nis->ClearHold();
    EXPECT_FALSE(scene->IsHeld());
    nis->SetSkipValue(3);
    EXPECT_EQ(nis->GetSkipValue(), 3);
    nis->AddTimeOffset(0.5f);
    nis->AddTimeOffset(0.25f);
    EXPECT_EQ(scene->GetTimeOffset(), 0.75f);

    delete scene;
    scene = nullptr;
    EXPECT_EQ(cinematics.released, (V{"ReleaseCurrentScene", "ReleaseCars(1,2,5)"}));
}

// Starting an animated scene tells the vehicle caches at once to get ready: 169 for a scene of kind
// 3, else 41; a scene without animation tells them nothing.
TEST_F(NISActivityTest, AnAnimatedSceneTellsTheVehicleCachesToPrepare)
{
    std::vector<uint32_t> orders;
    uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                static_cast<std::vector<uint32_t>*>(user)->push_back(static_cast<const MFlushVehicles&>(m).fFlags);
            },
            &orders, MFlushVehicles::kType, 0, true),
        Pellian::HashedName("VehicleCache").key);
    ASSERT_NE(handler, 0u);
    struct Case {
        bool animated;
        int kind;
        std::vector<uint32_t> orders;
    };
    const Case cases[] = {{true, 0, {41}}, {true, 3, {169}}, {true, 4, {41}}, {false, 3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        orders.clear();
        cinematics.record.animated = c.animated;
        cinematics.record.kind = c.kind;
        Create();
        scene->Start("Intro", 0, 0, -1);
        EXPECT_EQ(orders, c.orders);
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
    }
    Pellian::Handler::Unregister(&handler);
}

// A scene plays in real time times the camera's time factor, whatever step the tick brings; a real
// step of a second or more is not taken, the tick's step is.
TEST_F(NISActivityTest, PlaybackFollowsRealTimeTimesTheCameraTimeFactor)
{
    struct SlowCamera : Cinematics {
        float GetCameraTimeFactor() override { return 0.5f; }
    };
    SlowCamera slow;
    slow.record.animated = false;
    slow.duration = 100.0f;
    ScopedSeam<ICameras> installed{&slow};
    Create();
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(scene->GetState(), NISActivity::kPlaying);
    struct Step {
        float real, dt, sceneTime;
    };
    const Step steps[] = {{0.1f, 0.025f, 0.05f}, {0.0f, 0.025f, 0.05f}, {0.5f, 0.0f, 0.3f}, {2.0f, 0.2f, 0.4f}};
    for (const Step& s : steps) {
        AdvanceRealTime(s.real);
        ASSERT_TRUE(scene->OnTask(scene->GetTaskHandle(), s.dt));
        EXPECT_NEAR(scene->GetSceneTime(), s.sceneTime, 1e-5f) << s.real;
    }
}

// A run with a fixed frame time (a reproducible run) plays the scene by the frames that passed,
// each lasting that time, whatever the wall clock measured: the scene ends on the same frame
// every run.
TEST_F(NISActivityTest, WithAFixedFrameTimeTheSceneAdvancesByFramesNotTheWallClock)
{
    Cinematics still;
    still.record.animated = false;
    still.duration = 100.0f;
    ScopedSeam<ICameras> installed{&still};
    SetMainLoopFixedFrameMs(1000.0f / 60.0f);
    Create();
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(scene->GetState(), NISActivity::kPlaying);
    struct Step {
        float wall;      // seconds the wall clock moves
        int frames;      // frames the engine counts meanwhile
        float sceneTime; // the scene's time after the task
    };
    const Step steps[] = {{0.5f, 1, 1.0f / 60.0f}, {0.0f, 2, 3.0f / 60.0f}, {0.001f, 0, 3.0f / 60.0f}};
    for (const Step& s : steps) {
        AdvanceRealTime(s.wall);
        for (int i = 0; i < s.frames; ++i)
            AdvanceFrameCounters(1.0f / 60.0f);
        ASSERT_TRUE(scene->OnTask(scene->GetTaskHandle(), 1.0f / 60.0f));
        EXPECT_NEAR(scene->GetSceneTime(), s.sceneTime, 1e-5f) << s.wall << " " << s.frames;
    }
    SetMainLoopFixedFrameMs(0.0f);
}

namespace {

struct Markers : IRenderWorld {
    bool FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out) override
    {
        ++lookups;
        if (nameHash != key || n < 0 || n >= static_cast<int>(places.size()))
            return false;
        *out = places[n];
        return true;
    }
    uint32_t key = 0x1234u;
    std::vector<TrackMarkerPlace> places;
    int lookups = 0;
};

struct PlayerCar : UCOM::Object {
    struct Vehicle : IVehicle {
        using IVehicle::IVehicle;
        ISimable* GetSimable() override { return nullptr; }
        bVector3 GetPosition() const override { return static_cast<const PlayerCar*>(GetOwner())->position; }
        bool IsLoading() const override { return false; }
        void SetStopFlags(uint32_t) override {}
        void ClearStopFlags(uint32_t) override {}
        IVehicleAI* GetVehicleAI() override { return nullptr; }
        void OverrideBehavior(uint32_t, uint32_t) override {}
        void RemoveBehaviorOverride(uint32_t) override {}
        void CommitBehaviors() override {}
        float GetSpeed() const override { return 0.0f; }
        void SetSpeed(float) override {}
        void SetDriverSubclass(uint32_t) override {}
        uint32_t GetVehicleClass() const override { return 0; }
        void SetLightBits(uint32_t) override {}
        void ClearLightBits(uint32_t) override {}
        void SetNISControlled(bool) override {}
        void SetFlashPattern(const Attrib::Collection*) override {}
        void Wake() override {}
        const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
        bool IsSimplified() const override { return false; }
        bool IsDisabled() const override { return false; }
    };
    struct Body : IRigidBody {
        using IRigidBody::IRigidBody;
        float GetMass() const override { return 1400.0f; }
        const bVector3* GetPosition() const override { return &static_cast<const PlayerCar*>(GetOwner())->position; }
        void SetPosition(const bVector3&) override {}
        const bVector3* GetLinearVelocity() const override { return &still; }
        void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.7f, 2.3f}; }
        void SetLinearVelocity(const bVector3&) override {}
        void SetAngularVelocity(const bVector3&) override {}
        void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
        void AddForce(const bVector3&) override {}
        void LocalToWorld(bVector3*, bool) const override {}
        void GetForwardVector(bVector3* out) const override { *out = static_cast<const PlayerCar*>(GetOwner())->forward; }
        bVector3 still{0.0f, 0.0f, 0.0f};
    };
    explicit PlayerCar(const bVector3& simPosition, const bVector3& simForward = {0.0f, 0.0f, 1.0f})
        : UCOM::Object(2), vehicle(this), body(this), position(simPosition), forward(simForward)
    {
        VehicleList::Add(VEHICLE_PLAYERS, &vehicle);
    }
    ~PlayerCar() { VehicleList::RemoveEverywhere(&vehicle); }
    Vehicle vehicle;
    Body body;
    bVector3 position;
    bVector3 forward;
};

} // namespace

// The scene stands at the named marker turned by its heading: the nearest to the player's car (in
// world axes) when no index is given, else the marker of that index; with no such marker (the
// finish camera names none) it stands where the player's car is, turned to the car's heading, and
// only without a car at the world's origin; a placement from the cinematic database wins over
// the marker.
TEST_F(NISActivityTest, TheSceneIsPlacedAtTheNamedMarker)
{
    Markers world;
    world.places = {{{100.0f, 0.0f, 0.0f}, 0}, {{0.0f, 50.0f, 0.0f}, 0x4000}, {{-30.0f, -30.0f, 5.0f}, 0x8000}};
    ScopedSeam<IRenderWorld> worldSeam{&world};
    struct Case {
        const char* what;
        uint32_t key;
        int32_t index;
        bool withCar;
        bVector3 row0, position;
        uint16_t heading;
    };
    // The car stands at simulation (-48, 0, 0): world (0, 48, 0), next to the second marker.
    const Case cases[] = {
        {"nearest to the car", 0x1234u, -1, true, {0, 1, 0}, {0, 50, 0}, 0x4000},
        {"first without a car", 0x1234u, -1, false, {1, 0, 0}, {100, 0, 0}, 0},
        {"by index", 0x1234u, 2, true, {-1, 0, 0}, {-30, -30, 5}, 0x8000},
        // The car faces simulation -x: world +y, a quarter turn from the world's x axis.
        {"index past the markers: at the car", 0x1234u, 3, true, {0, 1, 0}, {0, 48, 0}, 0x4000},
        {"no marker of that name: at the car", 0x9999u, -1, true, {0, 1, 0}, {0, 48, 0}, 0x4000},
        {"no marker and no car", 0x9999u, -1, false, {1, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PlayerCar> car;
        if (c.withCar)
            car = std::make_unique<PlayerCar>(bVector3{-48.0f, 0.0f, 0.0f}, bVector3{-1.0f, 0.0f, 0.0f});
        Create();
        scene->Start("Intro", 0, c.key, c.index);
        bMatrix4 m;
        INIS::Published()->GetSceneMatrix(&m);
        EXPECT_NEAR(m.v0.x, c.row0.x, 1e-4f) << c.what;
        EXPECT_NEAR(m.v0.y, c.row0.y, 1e-4f) << c.what;
        EXPECT_NEAR(m.v1.x, -c.row0.y, 1e-4f) << c.what;
        EXPECT_NEAR(m.v1.y, c.row0.x, 1e-4f) << c.what;
        EXPECT_EQ(m.v2.z, 1.0f) << c.what;
        EXPECT_EQ(m.v3.x, c.position.x) << c.what;
        EXPECT_EQ(m.v3.y, c.position.y) << c.what;
        EXPECT_EQ(m.v3.z, c.position.z) << c.what;
        EXPECT_EQ(m.v3.w, 1.0f) << c.what;
        EXPECT_EQ(INIS::Published()->GetSceneHeading(), c.heading) << c.what;
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
    }

    struct Placed : Cinematics {
        bool GetScenePlacement(uint32_t, bMatrix4* out) override
        {
            // Turned half a turn about the up axis.
            bIdentityMatrix(out);
            out->v0 = bVector4{-1.0f, 0.0f, 0.0f, 0.0f};
            out->v1 = bVector4{0.0f, -1.0f, 0.0f, 0.0f};
            out->v3 = bVector4{7.0f, 8.0f, 9.0f, 1.0f};
            return true;
        }
    } placed;
    ScopedSeam<ICameras> installed{&placed};
    Create();
    scene->Start("Intro", 0, 0x1234u, 1);
    bMatrix4 m;
    scene->GetSceneMatrix(&m);
    EXPECT_EQ(m.v3.x, 7.0f);
    EXPECT_EQ(m.v0.x, -1.0f) << "the database's placement replaces the marker's";
    EXPECT_EQ(scene->GetSceneHeading(), 0x8000) << "and its heading the marker's";
}

// A scene without animation is played as its own cinematic scene: the database's length for the
// scene and its variant, the scene's placement, fixed play-state answers; a stop from the camera
// side ends it before its length.
TEST_F(NISActivityTest, ASceneWithoutAnimationPlaysItsOwnCinematicScene)
{
    Markers world;
    world.places = {{{10.0f, 20.0f, 30.0f}, 0}};
    ScopedSeam<IRenderWorld> worldSeam{&world};
    cinematics.record.animated = false;
    cinematics.record.variant = 2;
    cinematics.duration = 1.0f;
    Create();
    EXPECT_EQ(scene->GetCurrentScene(), nullptr);
    scene->Start("Intro", 0, 0x1234u, 0);
    ASSERT_EQ(scene->GetState(), NISActivity::kPlaying);
    EXPECT_EQ(scene->GetVariant(), 2);
    EXPECT_EQ(cinematics.durationAsked, (V{"1,2"})) << "asked once, for this scene and its variant";
    ICEScene* played = INIS::Published()->GetCurrentScene();
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->GetSceneKey(), scene->GetSceneKey());
    EXPECT_EQ(played->GetTakeIndex(), 2);
    EXPECT_EQ(played->GetLength(), 1.0f);
    EXPECT_EQ(played->GetOrientation()->v3.y, 20.0f);
    const float* position = played->GetPosition();
    EXPECT_EQ((V{std::to_string(position[0]), std::to_string(position[1]), std::to_string(position[2])}),
              (V{std::to_string(10.0f), std::to_string(20.0f), std::to_string(30.0f)}));
    EXPECT_TRUE(played->IsActive() && played->IsPlaying() && played->Play() && played->Pause());
    EXPECT_FALSE(played->IsPaused() || played->IsCameraFrozen() || played->UsesSceneHeight() ||
                 played->UsesSceneUpAxis());

    Tick(0.25f);
    EXPECT_NEAR(played->GetTime(), 0.25f, 1e-5f);
    played->SetTime(0.5f);
    EXPECT_TRUE(played->IsPlaying()) << "moving the time keeps the play state";
    Tick(0.25f);
    EXPECT_NEAR(scene->GetSceneTime(), 0.75f, 1e-5f);
    EXPECT_EQ(scene->GetState(), NISActivity::kPlaying);
    played->Finish();
    Tick(0.0f);
    EXPECT_EQ(scene->GetState(), NISActivity::kFinished) << "a stopped scene ends before its length";
}

TEST_F(NISActivityTest, AnAnimatedSceneHasNoSceneOfItsOwnAndTakesVariantZeroWithoutAFixedOne)
{
    Create();
    scene->Start("Intro", 3, 0, -1);
    EXPECT_EQ(scene->GetCurrentScene(), nullptr);
    EXPECT_EQ(scene->GetVariant(), 0);
    EXPECT_TRUE(scene->IsVariantRequested());
    EXPECT_TRUE(cinematics.durationAsked.empty());
}

// The game status hears of a scene's start movie as it is posted: at once when the movie plays
// before loading, once the scene has loaded when it plays after; never without a movie.
TEST_F(NISActivityTest, TheGameStatusIsToldWhenTheStartMovieBegins)
{
    struct Status : IGameStatus {
        void EndActivity() override {}
        void BeginActivity() override {}
        void SetRestarting(int) override {}
        bool IsRestarting() const override { return false; }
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
        void NotifySceneMovieStarting() override { ++movies; }
        int movies = 0;
    };
    struct Gameplay : IGameplay {
        IGameStatus* GameStatus() override { return &status; }
        Status status;
    } gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    struct Case {
        const char* movie;
        bool afterLoad;
        bool streamerLoading; // at the start
        int toldAtStart;
        int toldOnceLoaded;
    };
    const Case cases[] = {
        {"pre_fmv", false, true, 0, 1},
        {"pre_fmv", false, false, 1, 1},
        {"pre_fmv", true, false, 1, 1},
        {"pre_fmv", true, true, 0, 1},
        {"null", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        gameplay.status.movies = 0;
        cinematics.record.movieAfterLoad = c.afterLoad;
        cinematics.streamerLoading = c.streamerLoading;
        Create();
        scene->SetPreMovie(c.movie);
        scene->Start("Intro", 0, 0, -1);
        EXPECT_EQ(gameplay.status.movies, c.toldAtStart) << c.afterLoad << c.streamerLoading;
        cinematics.streamerLoading = false;
        scene->Update();
        EXPECT_EQ(gameplay.status.movies, c.toldOnceLoaded) << c.afterLoad << c.streamerLoading;
        EXPECT_EQ(scene->GetState(), c.toldOnceLoaded ? NISActivity::kStartMovie : NISActivity::kPlayingAnimated);
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
    }
}

// Online with a synchronised clock, playback resynchronises the race clock and records the local
// car's state for the peers once; otherwise neither happens.
TEST_F(NISActivityTest, OnlinePlaybackResynchronisesTheRaceClockAndRecordsTheLocalCar)
{
    struct Racer : OnlineRacer {
        void RecordState(ISimable*, double) override { ++records; }
        void ApplyState(ISimable*, double, float) override {}
        void StoreState(ISimable*, double) override {}
        int records = 0;
    } racer;
    Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString("OnlineLocalPlayer"), Sim::Param{});
    auto* local = dynamic_cast<OnlineLocalPlayer*>(entity);
    ASSERT_NE(local, nullptr);
    local->SetOnlineRacer(&racer);
    cinematics.record.always = true; // runs online too
    struct Case {
        bool active, synced;
        int resyncs, records;
    };
    const Case cases[] = {{true, true, 1, 1}, {true, false, 0, 0}, {false, true, 0, 0}};
    for (const Case& c : cases) {
        online = Online{};
        online.active = c.active;
        online.synced = c.synced;
        racer.records = 0;
        Create();
        scene->Start("Intro", 0, 0, -1);
        ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
        EXPECT_EQ(online.resyncs, c.resyncs) << c.active << c.synced;
        EXPECT_EQ(racer.records, c.records) << c.active << c.synced;
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
    }
    local->SetOnlineRacer(nullptr); // the test's own racer
    entity->Release();
    Sim::Entity::Garbage().Flush();
}

// An animated scene waits for the overlay textures file, asked for once when the scene is first
// ready to begin (again only while no request could be made), and unloads it when it goes; a scene
// without animation never asks for it.
TEST_F(NISActivityTest, AnAnimatedSceneWaitsForTheOverlayTexturesAndUnloadsThem)
{
    const std::string request = "GLOBAL\\NISOverlayTextures.BIN,3,ResourcesGlobal";
    files.loaded = false;
    files.refuse = true;
    Create();
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->GetState(), NISActivity::kLoaded);
    EXPECT_EQ(files.requests, (V{request}));
    scene->Update();
    EXPECT_EQ(files.requests, (V{request, request})) << "a refused request is made again";
    files.refuse = false;
    scene->Update();
    scene->Update();
    EXPECT_EQ(files.requests.size(), 3u) << "one request once it was taken";
    EXPECT_EQ(scene->GetState(), NISActivity::kLoaded) << "waits while the file loads";
    files.loaded = true;
    scene->Update();
    EXPECT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    delete scene;
    scene = nullptr;
    EXPECT_EQ(files.released, (std::vector<bool>{true}));

    files.requests.clear();
    files.released.clear();
    cinematics.record.animated = false;
    Create();
    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(scene->GetState(), NISActivity::kPlaying);
    delete scene;
    scene = nullptr;
    EXPECT_TRUE(files.requests.empty() && files.released.empty());
}

// The cinematic side hears of the scene's life in order: at the start the animation reset, the
// stream, the cars' playback set-up (online or not), the car-animation replay for kind 8 and the
// audio; when it goes the audio and the stream once loaded, the cinematic globals once played.
TEST_F(NISActivityTest, TheCinematicSideFollowsTheScenesLife)
{
    SceneCar first, second;
    cinematics.cars = {{&first.simable, 0}, {&second.simable, 3}};
    struct Case {
        int kind;
        bool online;
        bool ready;
        V atStart;
        V atEnd;
    };
    const V start = {"ResetSceneAnimation", "LoadSceneStream(scene)", "SetUpCarsForPlayback(scene),2,0"};
    const V end = {"ReleaseCurrentScene", "ReleaseSceneAudio(scene)", "UnloadSceneStream(scene)"};
    const Case cases[] = {
        {0, false, true, {start[0], start[1], start[2], "CreateSceneAudio(scene),0"},
         {end[0], end[1], end[2], "ResetCinematicGlobals"}},
        {8, false, false, {start[0], start[1], start[2], "StartCarAnimationReplay", "CreateSceneAudio(scene),0"},
         end},
        {0, true, true, {start[0], start[1], "SetUpCarsForPlayback(scene),2,1", "CreateSceneAudio(scene),0"},
         {end[0], end[1], end[2], "ResetCinematicGlobals"}},
    };
    for (const Case& c : cases) {
        cinematics.lifecycle.clear();
        cinematics.record.kind = c.kind;
        cinematics.record.always = true;
        cinematics.ready = c.ready;
        online.active = c.online;
        Create();
        scene->Start("Intro", 0, 0, -1);
        EXPECT_EQ(scene->GetState(), c.ready ? NISActivity::kPlayingAnimated : NISActivity::kLoaded);
        EXPECT_EQ(cinematics.lifecycle, c.atStart) << c.kind << c.online;
        cinematics.lifecycle.clear();
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
        EXPECT_EQ(cinematics.lifecycle, c.atEnd) << c.kind << c.online;
    }

    cinematics.lifecycle.clear();
    cinematics.record.enabled = false;
    Create();
    scene->Start("Intro", 0, 0, -1);
    delete scene;
    scene = nullptr;
    EXPECT_TRUE(cinematics.lifecycle.empty()) << "a scene that may not run leaves the cinematic side alone";
}

// A scene that hides the HUD is counted while it plays: from the start of playback until it goes;
// one that never played, or does not hide the HUD, leaves the count alone.
TEST_F(NISActivityTest, AHudHidingSceneIsCountedFromPlaybackUntilItGoes)
{
    struct Hud : IHudSystem {
        void AddHudHidingScene() override { ++count; }
        void RemoveHudHidingScene() override { --count; }
        int count = 0;
    } hud;
    ScopedSeam<IHudSystem> hudSeam{&hud};
    struct Case {
        bool hides, ready;
        int whilePlaying;
    };
    const Case cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        cinematics.record.hidesHud = c.hides;
        cinematics.ready = c.ready;
        Create();
        scene->Start("Intro", 0, 0, -1);
        EXPECT_EQ(hud.count, c.whilePlaying) << c.hides << c.ready;
        if (c.ready) {
            cinematics.animationFinished = true;
            Tick();
            EXPECT_EQ(scene->GetState(), NISActivity::kFinished);
            EXPECT_EQ(hud.count, c.whilePlaying) << "counted until the activity goes";
            cinematics.animationFinished = false;
        }
        delete scene;
        scene = nullptr;
        EventSys::ResetQueue(0);
        EXPECT_EQ(hud.count, 0) << c.hides << c.ready;
    }
}

// A scene's camera and render settings and its frame cap go back, when the activity goes, to what
// they were when it was made, whatever happened to them while it lived.
TEST_F(NISActivityTest, TheFiveSettingsTakenAtCreationArePutBackWhenTheActivityGoes)
{
    cinematics.settings = NISCameraSettings{{1.0f, 2.0f, 3.0f, 4.0f}};
    MaxFramesPerTick = 3.0f;
    Create();
    EXPECT_EQ(scene->GetSavedCameraSettings().values[3], 4.0f);
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(MaxFramesPerTick, 15.0f);
    cinematics.settings = NISCameraSettings{{9.0f, 8.0f, 7.0f, 6.0f}}; // changed by the scene's cameras
    delete scene;
    scene = nullptr;
    EXPECT_EQ(MaxFramesPerTick, 3.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cinematics.settings.values[i], float(i + 1)) << i;
    MaxFramesPerTick = kDefaultMaxFramesPerTick;
}

// The scene's speech starts with playback, at the simulation clock, before the animation plays;
// a scene that never begins starts none.
TEST_F(NISActivityTest, TheScenesSpeechStartsWithPlaybackBeforeTheAnimation)
{
    struct Speech : ISpeech {
        explicit Speech(const Cinematics& c) : cinematics(c) {}
        void StartSceneSpeech(uint32_t key, float time) override
        {
            starts.push_back(std::to_string(key == cinematics.lastKey) + "," + std::to_string(time == Sim::GetTime()) +
                             ",plays " + std::to_string(cinematics.plays));
        }
        const Cinematics& cinematics;
        std::vector<std::string> starts;
    } speech{cinematics};
    ScopedSeam<ISpeech> speechSeam{&speech};
    cinematics.ready = false;
    Create();
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(scene->GetState(), NISActivity::kLoaded);
    EXPECT_TRUE(speech.starts.empty()) << "not before playback";
    cinematics.ready = true;
    scene->Update();
    ASSERT_EQ(scene->GetState(), NISActivity::kPlayingAnimated);
    EXPECT_EQ(speech.starts, (V{"1,1,plays 0"}));
    EXPECT_EQ(cinematics.plays, 1);
}

// The scene's objects come from the cinematic side at the start and go back to it with the cars;
// the queries answer null and 0 outside the table. Its tracks are found only once its data has
// loaded.
TEST_F(NISActivityTest, ObjectsAndTracksOfTheScene)
{
    SceneCar prop, character;
    cinematics.objects = {NISSceneObjectEntry{&prop.simable, 0xA1u}, NISSceneObjectEntry{&character.simable, 0xB2u}};
    static const int kTrackStandIn = 0;
    cinematics.track = reinterpret_cast<const NISTrack*>(&kTrackStandIn);
    cinematics.streamerLoading = true;
    Create();
    EXPECT_EQ(scene->FindTrack(Cinematics::kKnownTrack), nullptr) << "no scene yet";
    scene->Start("Intro", 0, 0, -1);
    ASSERT_EQ(scene->GetState(), NISActivity::kStarted);
    INIS* nis = scene;
    EXPECT_EQ(nis->GetObjectCount(), 2);
    EXPECT_EQ(nis->GetObject(0), &prop.simable);
    EXPECT_EQ(nis->GetObject(1), &character.simable);
    EXPECT_EQ(nis->GetObjectKey(1), 0xB2u);
    EXPECT_EQ(nis->GetObject(2), nullptr);
    EXPECT_EQ(nis->GetObject(-1), nullptr);
    EXPECT_EQ(nis->GetObjectKey(2), 0u);
    EXPECT_EQ(nis->GetObjectKey(-1), 0u);

    EXPECT_EQ(nis->FindTrack(Cinematics::kKnownTrack), nullptr) << "the scene's data is still loading";
    EXPECT_TRUE(cinematics.tracksAsked.empty());
    cinematics.streamerLoading = false;
    scene->Update();
    ASSERT_NE(scene->GetState(), NISActivity::kStarted);
    EXPECT_EQ(nis->FindTrack(Cinematics::kKnownTrack), cinematics.track);
    EXPECT_EQ(nis->FindTrack(0x52u), nullptr);
    EXPECT_EQ(cinematics.tracksAsked, (std::vector<uint32_t>{Cinematics::kKnownTrack, 0x52u}));

    delete scene;
    scene = nullptr;
    EXPECT_EQ(cinematics.objectsReleased, (V{"ReleaseObjects(1,2)"}));
}

// An animated scene whose animation data cannot load never finds a track.
TEST_F(NISActivityTest, AFailedLoadFindsNoTrack)
{
    static const int kTrackStandIn = 0;
    cinematics.track = reinterpret_cast<const NISTrack*>(&kTrackStandIn);
    cinematics.animationLoads = false;
    Create();
    scene->Start("Intro", 0, 0, -1);
    ASSERT_TRUE(scene->HasFailed());
    EXPECT_EQ(static_cast<INIS*>(scene)->FindTrack(Cinematics::kKnownTrack), nullptr);
}

// The event sequence's parts are counted together and indexed as one run; restart and the value
// reach the sequence; without a sequence nothing happens and the answers are 0 and null.
TEST_F(NISActivityTest, TheEventSequenceIsCountedAndIndexedOverAllItsParts)
{
    struct Sequence : NISEventSequence {
        void Restart(float time) override
        {
            calls.push_back("Restart(" + std::to_string(time == Sim::GetTime()) + ")");
        }
        void SetValue(int32_t value) override { calls.push_back("SetValue(" + std::to_string(value) + ")"); }
        int GetPartCount() const override { return int(parts.size()); }
        int GetEntryCount(int part) const override { return parts[size_t(part)]; }
        const NISEventEntry* GetEntry(int part, int index) const override
        {
            if (index < 0 || index >= parts[size_t(part)])
                return nullptr;
            return reinterpret_cast<const NISEventEntry*>(&cells[size_t(part * 10 + index)]);
        }
        std::vector<int> parts{2, 0, -1, 3};
        char cells[40] = {};
        std::vector<std::string> calls;
    } sequence;
    Create();
    INIS* nis = scene;
    cinematics.sequence = &sequence;
    nis->RestartEventSequence();
    nis->SetEventSequenceValue(4);
    EXPECT_EQ(nis->GetEventSequenceEntryCount(), 0) << "no scene yet";
    EXPECT_EQ(nis->GetEventSequenceEntry(0), nullptr);
    EXPECT_TRUE(sequence.calls.empty());

    scene->Start("Intro", 0, 0, -1);
    EXPECT_EQ(nis->GetEventSequenceEntryCount(), 5);
    const int expected[][2] = {{0, 0}, {0, 1}, {3, 0}, {3, 1}, {3, 2}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nis->GetEventSequenceEntry(i),
                  reinterpret_cast<const NISEventEntry*>(&sequence.cells[expected[i][0] * 10 + expected[i][1]]))
            << i;
    EXPECT_EQ(nis->GetEventSequenceEntry(5), nullptr);
    EXPECT_EQ(nis->GetEventSequenceEntry(-1), nullptr);
    nis->RestartEventSequence();
    nis->SetEventSequenceValue(-3);
    EXPECT_EQ(sequence.calls, (V{"Restart(1)", "SetValue(-3)"}));

    cinematics.sequence = nullptr;
    EXPECT_EQ(nis->GetEventSequenceEntryCount(), 0);
    EXPECT_EQ(nis->GetEventSequenceEntry(0), nullptr);
}

// The scene's identity and start data as scripts read them, and the two queries that answer false.
TEST_F(NISActivityTest, TheStartDataAccessorsDescribeTheStartedScene)
{
    SceneCar first, player, driven;
    cinematics.cars = {NISSceneCar{&first.simable, 2}, NISSceneCar{&player.simable, 0},
                       NISSceneCar{&driven.simable, 5}, NISSceneCar{nullptr, 5}};
    cinematics.record.kind = 3;
    struct SlowCameras : Cinematics {
        float GetCameraTimeFactor() override { return 0.25f; }
    };
    Create();
    INIS* nis = scene;
    EXPECT_EQ(nis->GetSceneData(), nullptr);
    EXPECT_EQ(nis->GetPlayRate(), 1.0f);
    EXPECT_EQ(nis->GetPlayerCarSlot(), -1);
    nis->SetPreMovie("in_fmv");
    nis->SetPostMovie("out_fmv");
    EXPECT_EQ(std::string(nis->GetStartMovie()), "in_fmv");
    EXPECT_EQ(std::string(nis->GetEndMovie()), "out_fmv");
    nis->SetPreMovie(nullptr);
    EXPECT_EQ(std::string(nis->GetStartMovie()), "");
    {
        SlowCameras slow;
        slow.record = cinematics.record;
        slow.cars = cinematics.cars;
        ScopedSeam<ICameras> slowSeam{&slow};
        nis->Start("Intro", 0, 0, -1);
        ASSERT_TRUE(nis->IsPlaying());
        EXPECT_EQ(nis->GetSceneKey(), slow.lastKey);
        ASSERT_NE(nis->GetSceneData(), nullptr);
        EXPECT_EQ(nis->GetSceneData()->kind, 3);
        EXPECT_EQ(nis->GetKind(), 3);
        EXPECT_EQ(nis->GetPlayRate(), 0.25f);
        ASSERT_EQ(nis->GetCarCount(), 4);
        EXPECT_EQ(nis->GetCarTable()[2].car, &driven.simable);
        EXPECT_EQ(nis->GetSceneDrivenCarCount(), 1) << "an empty entry is no car";
        EXPECT_EQ(nis->GetPlayerCarSlot(), 1);
        EXPECT_FALSE(nis->ReservedQuery1());
        EXPECT_FALSE(nis->ReservedQuery2());
        delete scene;
        scene = nullptr;
    }
}

// INIS::Release deletes the activity at once: it stops publishing itself and marks its end.
TEST_F(NISActivityTest, ReleaseDeletesTheSceneAtOnce)
{
    struct Labels : FlowHooks::IEngineCore {
        void LogLabel(const char* label) override { written.push_back(label); }
        std::vector<std::string> written;
    } labels;
    ScopedSeam<FlowHooks::IEngineCore> labelsSeam{&labels};
    Create();
    INIS* nis = scene;
    scene = nullptr;
    nis->Release();
    EXPECT_EQ(INIS::Published(), nullptr);
    EXPECT_EQ(labels.written, (V{"NIS_BEGIN", "NIS_END"}));
}
