/*
 * Drives the stage lists that bring the car showroom in and take it out again, against fake engine
 * services that log each call. A test sets up the fakes, starts a list and runs frames until it is
 * done, then compares the stages begun and the calls logged with the expected order. Starting only
 * queues the list; the work happens as frames run. The log and the event queue outlive a single
 * run, so tests that run several lists clear them in between.
 */
#include "StageTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/stages/CarHeavenStages.h"

#include <string>
#include <vector>

using namespace stagetest;
using GameFlow::LoadCarHeavenStage;
using GameFlow::UnLoadCarHeavenStage;

namespace {

using Calls = std::vector<std::string>;

class CarHeavenStages : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        // The sizes show up in the streamer space asked for: 3000 + 40 = 3040 with the
        // customization textures, 500 + 40 = 540 with the game room ones.
        engine.existing["FRONTEND\\CUSTOMIZATIONTEXTURES.BUN"] = 3000;
        engine.existing["FRONTEND\\ONLINEGAMEROOMTEXTURES.BUN"] = 500;
        engine.existing["FRONTEND\\LOGOTEXTURES.BUN"] = 40;
        data.values[kValuePlayerCar] = 17;
    }
    void TearDown() override
    {
        StageFixture::TearDown();
        // Checked after the base teardown: no list may survive a test, since a leftover one would
        // make the next Start return null.
        EXPECT_EQ(LoadCarHeavenStage::Get(), nullptr);
        EXPECT_EQ(UnLoadCarHeavenStage::Get(), nullptr);
    }

    // The messages carried by postmen waiting in queue 0.
    static std::vector<Pellian::Message> PostedMessages()
    {
        std::vector<Pellian::Message> messages;
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        // Reads the queue without consuming it. Events lie one after another and differ in size,
        // so each step moves on by the event's own GetSize; a wrong size would make the next cast
        // read from the middle of an event.
        const uint8_t* at = q->read;
        for (int32_t i = 0; i < q->count; ++i) {
            auto* event = reinterpret_cast<const EventSys::Event*>(at);
            // Other kinds of event may wait in the same queue, so only postmen are taken, and
            // those with no message are skipped.
            if (auto* postman = dynamic_cast<const Pellian::EPostman*>(event))
                if (const Pellian::Message* m = postman->GetMessage())
                    messages.push_back(*m);
            at += event->GetSize();
        }
        return messages;
    }
};

const Calls kCarHeavenLoadChildren = {"WaitForLoadingScreenStageCarHeaven", "AllocateVinylMemory",
                                      "LoadCarHeavenFEVault",               "FrameDelayStage",
                                      "LoadCarHeavenFETexturePack",         "LoadCarHeavenCreate",
                                      "FrameDelayStage",                    "LoadCarHeavenTrackStream"};

} // namespace

TEST_F(CarHeavenStages, LoadListBringsTheShowroomInStageByStage)
{
    GameFlowState::SetPhase(GameFlowState::kInGame);
    ASSERT_NE(LoadCarHeavenStage::Start(1), nullptr);
    // RunFrames gives a positive frame count when the stages finish and -1 when the frame limit
    // runs out first, so this also guards against a list that hangs.
    ASSERT_GT(RunFrames(), 0);
    EXPECT_EQ(Begun(), kCarHeavenLoadChildren);
    // The order matters as much as the calls: space is made before the texture files are opened,
    // and camera streaming is switched off only after streaming has restarted at the marker.
    const Calls expected = {
        "garage.LoadFrontEndVault",
        "render.WaitForRenderThread",
        "world.MakeStreamerSpace(3040)",
        "engine.StartResourceFile(FRONTEND\\CUSTOMIZATIONTEXTURES.BUN,2,1,8263,FE)",
        "engine.StartResourceFile(FRONTEND\\LOGOTEXTURES.BUN,2,1,8263,FE)",
        "garage.CreateShowroom",
        "garage.SetShowroomCarPosition(1,2)",
        "render.WaitForRenderThread",
        "gameplay.SetCameraStreaming(1)",
        "cars.SetCarLoaderMode(0,0)",
        "world.FindTrackMarker(TrackMarkerFE)",
        "world.RestartStreamingAt(10,20)",
        "gameplay.SetCameraStreaming(0)",
    };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kFrontEnd);
    EXPECT_FALSE(gameplay.cameraStreaming); // streaming stays at the marker
}

TEST_F(CarHeavenStages, CustomizationFlagChoosesTheScreenTextures)
{
    struct Case {
        int32_t customization;
        const char* screen;
        const char* space;
    };
    // Any non-zero flag picks the customization textures, as the case with 5 shows; the logo
    // textures are loaded either way.
    const Case cases[] = {
        {0, "FRONTEND\\ONLINEGAMEROOMTEXTURES.BUN", "world.MakeStreamerSpace(540)"},
        {1, "FRONTEND\\CUSTOMIZATIONTEXTURES.BUN", "world.MakeStreamerSpace(3040)"},
        {5, "FRONTEND\\CUSTOMIZATIONTEXTURES.BUN", "world.MakeStreamerSpace(3040)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customization);
        // Without this, calls from the previous case would be matched against this one.
        Log().clear();
        ASSERT_NE(LoadCarHeavenStage::Start(c.customization), nullptr);
        ASSERT_GT(RunFrames(), 0);
        EXPECT_EQ(Only({"engine.StartResourceFile", "world.MakeStreamerSpace"}),
                  (Calls{c.space, std::string("engine.StartResourceFile(") + c.screen + ",2,1,8263,FE)",
                         "engine.StartResourceFile(FRONTEND\\LOGOTEXTURES.BUN,2,1,8263,FE)"}));
    }
}

TEST_F(CarHeavenStages, StartMakesOneListAtATime)
{
    LoadCarHeavenStage* first = LoadCarHeavenStage::Start(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadCarHeavenStage::Get(), first);
    EXPECT_EQ(LoadCarHeavenStage::Start(1), nullptr);
    EXPECT_EQ(LoadCarHeavenStage::Start(0), nullptr);
    // The two refused starts must not leave anything behind in the sequencer.
    EXPECT_EQ(GameFlow::GetGlobalSequencer()->Count(), 1u);
    ASSERT_GT(RunFrames(), 0);
    // Once the list has run and been destroyed, a new one may be started.
    EXPECT_EQ(LoadCarHeavenStage::Get(), nullptr); // the destructor cleared it
    EXPECT_NE(LoadCarHeavenStage::Start(1), nullptr);
    ASSERT_GT(RunFrames(), 0);

    UnLoadCarHeavenStage* unload = UnLoadCarHeavenStage::Start(true);
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ(UnLoadCarHeavenStage::Start(true), nullptr);
    // Front-end state flag 10 is set by every call, also one that makes no list.
    EXPECT_EQ(CountOf("fe.SetStateFlag(10,1)"), 2);
    ASSERT_GT(RunFrames(), 0);
    EXPECT_NE(UnLoadCarHeavenStage::Start(true), nullptr);
    ASSERT_GT(RunFrames(), 0);
}

TEST_F(CarHeavenStages, LoadWaitsForTheScreenTexturesAndTheShowroom)
{
    // The texture files stay pending until CompleteAll, so the list can't get past the texture
    // stage, whatever the showroom reports.
    engine.completeAtOnce = false;
    garage.readyPolls = 2;
    online.active = true;
    online.carPolls = 2;
    ASSERT_NE(LoadCarHeavenStage::Start(1), nullptr);
    // Ten frames aren't enough because the wait has no time limit of its own here; the list is
    // still in the texture stage.
    EXPECT_EQ(RunFrames(10), -1);
    EXPECT_EQ(Begun().back(), "LoadCarHeavenFETexturePack");
    engine.CompleteAll();
    // Two frames for the scene, two for the online car, then the frame delay.
    EXPECT_EQ(RunFrames(4), -1);
    EXPECT_EQ(Begun().back(), "LoadCarHeavenCreate");
    ASSERT_GT(RunFrames(), 0);
}

TEST_F(CarHeavenStages, NoPlayerLeavesTheShowroomCarPositionAlone)
{
    engine.hasPlayer = false;
    garage.exists = true; // an existing scene is kept, not created again
    ASSERT_NE(LoadCarHeavenStage::Start(1), nullptr);
    ASSERT_GT(RunFrames(), 0);
    // With a scene already there and no player, neither CreateShowroom nor SetShowroomCarPosition
    // is called; loading the vault is all that remains.
    EXPECT_EQ(Only({"garage."}), Calls{"garage.LoadFrontEndVault"});
}

TEST_F(CarHeavenStages, NoMarkerLeavesStreamingWithTheCameras)
{
    world.hasMarker = false;
    // A poll counter that runs down to 0 while the streamer is asked whether it is still loading.
    StreamerPolls() = 3;
    ASSERT_NE(LoadCarHeavenStage::Start(1), nullptr);
    const int frames = RunFrames();
    ASSERT_GT(frames, 0);
    EXPECT_EQ(CountOf("world.RestartStreamingAt(10,20)"), 0);
    // The step that turns camera streaming off belongs to the marker case, so here it stays on and
    // the streamer keeps following the cameras.
    EXPECT_TRUE(gameplay.cameraStreaming);
    EXPECT_EQ(StreamerPolls(), 0); // waited until the streamer had nothing loading
}

TEST_F(CarHeavenStages, UnloadListTakesTheShowroomOutStageByStage)
{
    // An existing scene gives the unload something to destroy; the phase is set to front end so
    // that the change back to in-game can be seen.
    garage.exists = true;
    GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    ASSERT_NE(UnLoadCarHeavenStage::Start(true), nullptr);
    ASSERT_GT(RunFrames(), 0);
    EXPECT_EQ(Begun(), (Calls{"WaitForLoadingScreenStageCarHeaven", "UnloadingWaitForFECarToCompleteLoad",
                              "UnloadingCarHeavenWaitForCarLoader", "FrameDelayStage", "UnloadingCarHeavenFinal",
                              "FrameDelayStage", "UnloadingCarHeavenFETextures", "FrameDelayStage",
                              "UnloadingCarHeavenTrackStreamer", "FrameDelayStage", "FinalCleanUp", "FrameDelayStage"}));
    // The showroom position is read before DestroyShowroom and used several stages later to
    // restart streaming. The car loader mode is set before the player's car, 17, is loaded.
    const Calls expected = {
        "fe.SetStateFlag(10,1)",
        "garage.ClearCarLoaderPending",
        "render.WaitForRenderThread",
        "gameplay.SetCameraStreaming(0)",
        "cars.SetCarLoaderMode(2,0)",
        "garage.LoadShowroomCar(17)",
        "online.ClearGameRoomFlag",
        "garage.GetShowroomPosition",
        "garage.DestroyShowroom",
        "garage.UnloadFrontEndVault",
        "render.WaitForRenderThread",
        "gameplay.SetCameraStreaming(1)",
        "world.RestartStreamingAt(7,-9)", // the saved position, second coordinate negated
        "gameplay.SetCameraStreaming(1)",
    };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kInGame);
    // An offline unload posts no message; the online case is covered further down.
    EXPECT_TRUE(PostedMessages().empty());
}

TEST_F(CarHeavenStages, UnloadFreesTheScreenTexturesThatAreOpen)
{
    // Loading with flag 0 opens the game room textures, so the unload has to wait for that file
    // and not for the customization one.
    ASSERT_NE(LoadCarHeavenStage::Start(0), nullptr);
    ASSERT_GT(RunFrames(), 0);
    Log().clear();
    ASSERT_NE(UnLoadCarHeavenStage::Start(true), nullptr);
    ASSERT_GT(RunFrames(), 0);
    // The files are released in the reverse of the order they were opened: logo first, then the
    // screen textures.
    EXPECT_EQ(Only({"engine.WaitForQueuedFile"}), (Calls{"engine.WaitForQueuedFile(FRONTEND\\LOGOTEXTURES.BUN)",
                                                          "engine.WaitForQueuedFile(FRONTEND\\ONLINEGAMEROOMTEXTURES.BUN)"}));
}

TEST_F(CarHeavenStages, NewGameRequestAddsTheCareerStart)
{
    gameplay.newGame = true;
    data.values[kValueCareerSource] = 42;
    ASSERT_NE(UnLoadCarHeavenStage::Start(true), nullptr);
    ASSERT_GT(RunFrames(), 0);
    // Only the first five stages are compared, as the rest match the plain unload. The two
    // iterators come from separate calls, so Begun must return a reference to one and the same
    // vector.
    EXPECT_EQ(Calls(Begun().begin(), Begun().begin() + 5),
              (Calls{"WaitForLoadingScreenStageCarHeaven", "UnloadingWaitForFECarToCompleteLoad", "MaybeStartNewGame",
                     "FrameDelayStage", "UnloadingCarHeavenWaitForCarLoader"}));
    // The request is cleared before the career is entered. The 42 stored as the career source
    // comes out again as the value written to 5048.
    EXPECT_EQ(Only({"gameplay.ClearNewGameRequest", "gameplay.EnterCareerFromFrontEnd", "data.SetValue"}),
              (Calls{"gameplay.ClearNewGameRequest", "gameplay.EnterCareerFromFrontEnd", "data.SetValue(6007,1)",
                     "data.SetValue(5048,42)"}));
}

// Only online and from the front end together take the other ending: one message and a vehicle
// mode reset, with no car load and no streaming restart. Either condition alone gives the same
// calls as offline. A player car of -1 means none, so just the car load drops out.
TEST_F(CarHeavenStages, OnlineAndFrontEndFlagDecideTheUnloadsEnd)
{
    struct Case {
        const char* what;
        bool online;
        bool fromFrontEnd;
        int32_t playerCar;
        size_t messages;
        Calls calls; // car, streaming and vehicle calls, in order
    };
    const Case cases[] = {
        {"offline from the front end", false, true, 17, 0,
         {"gameplay.SetCameraStreaming(0)", "garage.LoadShowroomCar(17)", "gameplay.SetCameraStreaming(1)",
          "world.RestartStreamingAt(7,-9)", "gameplay.SetCameraStreaming(1)"}},
        {"offline, no player car", false, true, -1, 0,
         {"gameplay.SetCameraStreaming(0)", "gameplay.SetCameraStreaming(1)", "world.RestartStreamingAt(7,-9)",
          "gameplay.SetCameraStreaming(1)"}},
        {"online from the front end", true, true, 17, 1,
         {"gameplay.SetCameraStreaming(0)", "physics.ResetFirstPlayerVehicleMode"}},
        {"online, not from the front end", true, false, 17, 0,
         {"gameplay.SetCameraStreaming(0)", "garage.LoadShowroomCar(17)", "gameplay.SetCameraStreaming(1)",
          "world.RestartStreamingAt(7,-9)", "gameplay.SetCameraStreaming(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        // A message left by the online case would otherwise be counted in the case after it.
        EventSys::ResetQueue(0);
        online.active = c.online;
        data.values[kValuePlayerCar] = c.playerCar;
        // Earlier cases end with the flag on, so it is reset to give every case the same start.
        gameplay.cameraStreaming = false;
        ASSERT_NE(UnLoadCarHeavenStage::Start(c.fromFrontEnd), nullptr);
        // Run until FinalCleanUp has begun, then look at queue 0 before anything pumps it.
        ASSERT_GT(RunFrames(), 0);
        EXPECT_EQ(Only({"gameplay.SetCameraStreaming", "garage.LoadShowroomCar", "world.RestartStreamingAt",
                        "physics.ResetFirstPlayerVehicleMode"}),
                  c.calls);
        const std::vector<Pellian::Message> messages = PostedMessages();
        ASSERT_EQ(messages.size(), c.messages);
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].type, 0x62F5829Du);
            EXPECT_EQ(messages[0].port, 0x20D60DBFu);
            EXPECT_EQ(messages[0].size, 16u);
            EXPECT_EQ(messages[0].filter, 0u);
            // The camera-streaming flag is left as the unload's car-loader step put it.
            EXPECT_FALSE(gameplay.cameraStreaming);
        }
    }
}

TEST_F(CarHeavenStages, MessageTypeIsTheNameKeyOfItsClass)
{
    // Ties the constant to the class name's hash, so changing one without the other fails here.
    EXPECT_EQ(UCrc32::HashString("MCarHeavenUnloaded"), GameFlow::kMCarHeavenUnloadedType);
}

TEST_F(CarHeavenStages, ListsAskForTheShowroomScreenWhileCurrent)
{
    // One poll of waiting for the loading screen keeps the list alive past the first RunStages
    // call, so it can be asked while current.
    frontEnd.screenPolls = 1;
    LoadCarHeavenStage* list = LoadCarHeavenStage::Start(1);
    ASSERT_NE(list, nullptr);
    // A list that is queued but not yet running reports 0; after one RunStages call it is current
    // and returns the screen's key.
    EXPECT_EQ(list->IsLoading(), 0u);
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_EQ(list->IsLoading(), 0x170E6EBFu);
    ASSERT_GT(RunFrames(), 0);
}
