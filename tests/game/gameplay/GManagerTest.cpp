#include "game/core/attrib/AttribKey.h"
#include "game/engine/Seam.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/observers/GRaceObserverRegistry.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class GManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<GManager>("GLOBAL\\NONE.BIN");
        manager->Initialise();
    }
    std::unique_ptr<GManager> manager;
};

TEST_F(GManagerTest, TimerOfHalfSecondFiresOnceInOneSecondTickAndKeepsHalfElapsed)
{
    ASSERT_TRUE(manager->SetTimer("lap", 0.5f));
    // The tick spans two whole periods but fires once: one period is taken off, 1.0 - 0.5, and the
    // other half second stays on the timer for the next tick.
    EXPECT_EQ(manager->UpdateTimers(1.0f), 1);
    EXPECT_FLOAT_EQ(manager->GetTimer(0).elapsed, 0.5f);
    // The next tick fires it again and keeps the remainder.
    EXPECT_EQ(manager->UpdateTimers(0.25f), 1);
    // 0.5 kept plus 0.25 makes 0.75, past the period, so it fires and 0.25 remains; the 0.1 after
    // it only reaches 0.35 and nothing fires.
    EXPECT_FLOAT_EQ(manager->GetTimer(0).elapsed, 0.25f);
    EXPECT_EQ(manager->UpdateTimers(0.1f), 0);
}

TEST_F(GManagerTest, SetTimerRestartsByNameAndRefusesANinth)
{
    ASSERT_TRUE(manager->SetTimer("t0", 1.0f));
    manager->UpdateTimers(0.5f);
    ASSERT_TRUE(manager->SetTimer("t0", 2.0f));
    // Setting a known name again reuses its entry: the 0.5 s already run is dropped and the new
    // period takes over. Entry 1 staying inactive shows that no second timer was made.
    EXPECT_EQ(manager->GetTimer(0).elapsed, 0.0f);
    EXPECT_EQ(manager->GetTimer(0).period, 2.0f);
    EXPECT_FALSE(manager->GetTimer(1).active);
    for (int i = 1; i < 8; ++i)
        ASSERT_TRUE(manager->SetTimer(("t" + std::to_string(i)).c_str(), 1.0f)) << i;
    const GScriptTimer before = manager->GetTimer(7);
    EXPECT_FALSE(manager->SetTimer("ninth", 1.0f));
    EXPECT_STREQ(manager->GetTimer(7).name, before.name);
    // A killed timer frees its entry for the next name.
    manager->KillTimer("t3");
    EXPECT_FALSE(manager->GetTimer(3).active);
    // Killing clears the period as well as the active flag. Entry 3 is then the only free one,
    // which is why the name refused before lands there.
    EXPECT_EQ(manager->GetTimer(3).period, 0.0f);
    EXPECT_TRUE(manager->SetTimer("ninth", 1.0f));
    EXPECT_STREQ(manager->GetTimer(3).name, "ninth");
}

TEST_F(GManagerTest, TimerNamesAreCutTo18Characters)
{
    ASSERT_TRUE(manager->SetTimer("abcdefghijklmnopqrstuvwxyz", 1.0f));
    EXPECT_STREQ(manager->GetTimer(0).name, "abcdefghijklmnopqr");
    // The same long name finds the same timer (its key is that of the cut name).
    ASSERT_TRUE(manager->SetTimer("abcdefghijklmnopqrstuvwxyz", 3.0f));
    // Entry 1 would be active had the second call missed the first timer. It follows that two
    // names alike in their first 18 characters share one timer, and the cut form is enough to kill
    // it.
    EXPECT_FALSE(manager->GetTimer(1).active);
    manager->KillTimer("abcdefghijklmnopqr");
    EXPECT_FALSE(manager->GetTimer(0).active);
}

TEST_F(GManagerTest, FadeRisesAtOnePerSecondAndStaysAtOne)
{
    EXPECT_EQ(manager->GetFade(), 0.0f);
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(manager->GetFade(), 0.25f);
    manager->Update(0.25f);
    EXPECT_FLOAT_EQ(manager->GetFade(), 0.5f);
    // 0.5 + 0.5 lands exactly on 1.0; the five further ticks of 0.1 would bring an uncapped fade
    // to 1.5.
    manager->Update(0.5f);
    EXPECT_EQ(manager->GetFade(), 1.0f);
    for (int i = 0; i < 5; ++i)
        manager->Update(0.1f);
    EXPECT_EQ(manager->GetFade(), 1.0f);
}

TEST_F(GManagerTest, SpeechHoldOnlyForItsSentences)
{
    for (int id : {307, 314, 1, 394}) {
        manager->OnSpeechStatus(id, true);
        EXPECT_FALSE(manager->IsSpeechHeld()) << id;
    }
    manager->OnSpeechStatus(393, true);
    EXPECT_TRUE(manager->IsSpeechHeld());
    EXPECT_EQ(manager->GetSpeechHoldTimer(), 22.0f);
    // 22.0 - 21.5 leaves 0.5 s, so the hold stands; the next 1.0 s would take it to -0.5, but the
    // hold ends and the timer reads exactly 0.
    manager->Update(21.5f);
    EXPECT_TRUE(manager->IsSpeechHeld());
    manager->Update(1.0f);
    EXPECT_FALSE(manager->IsSpeechHeld());
    EXPECT_EQ(manager->GetSpeechHoldTimer(), 0.0f);
    manager->OnSpeechStatus(310, true);
    // The end of a sentence that holds nothing must not release the hold another one took; here
    // the hold lasts until 310 itself is reported as ended.
    manager->OnSpeechStatus(307, false);
    EXPECT_TRUE(manager->IsSpeechHeld());
    manager->OnSpeechStatus(310, false);
    EXPECT_FALSE(manager->IsSpeechHeld());
}

TEST_F(GManagerTest, StartLocationFallsBackToCareerStartAndRemembersIt)
{
    manager->SetStartKeys(0x1234u, 0x5678u);
    manager->SetStartOverride(0x9999u);
    // Two start keys and an override are set, yet none of them is the answer: with no marker
    // registered here, the result is the key of "career_start_" joined to the given name, and that
    // key becomes the default.
    const uint32_t key = manager->GetStartLocationKey("city");
    EXPECT_EQ(key, Attrib::StringToKey("career_start_city"));
    EXPECT_EQ(manager->GetDefaultStartKey(), key);
    manager->Reset();
    EXPECT_EQ(manager->GetDefaultStartKey(), 0u);
    EXPECT_EQ(manager->GetStartOverride(), 0u);
}

struct GManagerFlagCase {
    bool event;
    bool pursuit;
    bool evading;
    bool engage;
    bool safehouse;
};

class GManagerFlagWorld : public GManagerWorld {
public:
    GManagerFlagCase c{};
    std::vector<bool> treatmentEvading; // what the visual treatment was told, tick by tick
    bool IsEventRunning() override { return c.event; }
    void SetVisualTreatmentEvading(bool evading) override { treatmentEvading.push_back(evading); }
    GPursuitSample GetPursuit() override
    {
        GPursuitSample p;
        p.hasPursuit = c.pursuit;
        // The state is 2 while evading and 1 otherwise. It is filled in without a pursuit too, so
        // hasPursuit has to be read along with it.
        p.state = c.evading ? 2 : 1;
        return p;
    }
};

TEST_F(GManagerTest, FreeRoamFlagsFollowEventAndPursuit)
{
    // An event withdraws everything, a pursuit withdraws the engage and safe house permissions,
    // and evading gives back only the safe house: the fourth row, pursuit with evading, expects
    // engage false and safehouse true.
    const GManagerFlagCase cases[] = {
        {false, false, false, true, true},
        {true, false, false, false, false},
        {false, true, false, false, false},
        {false, true, true, false, true},
        {true, true, true, false, false},
    };
    GManagerFlagWorld world;
    manager->SetWorld(&world);
    for (const GManagerFlagCase& c : cases) {
        world.c = c;
        manager->Update(0.0f);
        EXPECT_EQ(manager->AllowEngageEvents(), c.engage);
        EXPECT_EQ(manager->AllowMenuGates(), c.engage);
        EXPECT_EQ(manager->AllowEngageSafehouse(), c.safehouse);
        EXPECT_EQ(manager->IsChased(), !c.event && c.pursuit && !c.evading);
        EXPECT_EQ(manager->IsEvading(), !c.event && c.pursuit && c.evading);
        // The visual treatment hears of the evading every tick, in an event too.
        ASSERT_FALSE(world.treatmentEvading.empty());
        // Unlike IsEvading, this ignores the event: in the last row, with all three inputs set,
        // IsEvading is false but the treatment is told true.
        EXPECT_EQ(world.treatmentEvading.back(), c.pursuit && c.evading);
        // Emptied so that the second tick is counted alone: one call a tick, even though the value
        // has not changed.
        world.treatmentEvading.clear();
        manager->Update(0.0f);
        EXPECT_EQ(world.treatmentEvading.size(), 1u);
    }
    manager->SetWorld(nullptr);
}

class GManagerPresentationWorld : public GManagerWorld {
public:
    int flow = 6;
    int mode = 0;
    bool cinematic = false;
    bool free = true;
    bool preparing = false;
    bool waited = false;
    // Filled by position: the two true values are exists and hasAI, so reordering the fields of
    // PlayerVehicle would silently change what is set here.
    PlayerVehicle vehicle{true, false, false, false, true, false};
    int GameStatusMode() override { return mode; }
    int GameFlowState() override { return flow; }
    bool InGameCinematicExists() override { return cinematic; }
    bool IsPlayerFree() override { return free; }
    bool GameStatusPreparing() override { return preparing; }
    bool StreamerHadToWait() override { return waited; }
    PlayerVehicle GetPlayerVehicle() override { return vehicle; }
};

TEST_F(GManagerTest, PresentationNeedsEverythingToAllowIt)
{
    EXPECT_FALSE(manager->IsPresentationAllowed()); // nothing of the world exists
    GManagerPresentationWorld world;
    manager->SetWorld(&world);
    EXPECT_TRUE(manager->IsPresentationAllowed());
    struct Blocker {
        const char* what;
        void (*apply)(GManagerPresentationWorld&);
    };
    const Blocker blockers[] = {
        {"flow state", [](GManagerPresentationWorld& w) { w.flow = 5; }},
        {"cinematic", [](GManagerPresentationWorld& w) { w.cinematic = true; }},
        {"player not free", [](GManagerPresentationWorld& w) { w.free = false; }},
        {"no game status", [](GManagerPresentationWorld& w) { w.mode = -1; }},
        {"in an event", [](GManagerPresentationWorld& w) { w.mode = 1; }},
        {"preparing", [](GManagerPresentationWorld& w) { w.preparing = true; }},
        {"streamer waited", [](GManagerPresentationWorld& w) { w.waited = true; }},
        {"no vehicle", [](GManagerPresentationWorld& w) { w.vehicle.exists = false; }},
        {"animating", [](GManagerPresentationWorld& w) { w.vehicle.animating = true; }},
        {"held", [](GManagerPresentationWorld& w) { w.vehicle.held = true; }},
        {"loading", [](GManagerPresentationWorld& w) { w.vehicle.loading = true; }},
        {"no AI", [](GManagerPresentationWorld& w) { w.vehicle.hasAI = false; }},
        {"AI in a pursuit", [](GManagerPresentationWorld& w) { w.vehicle.aiInPursuit = true; }},
    };
    for (const Blocker& b : blockers) {
        // A fresh world for each row keeps the blockers apart. The manager holds the address of
        // this local until the next SetWorld, so no manager call that uses the world may come
        // between two passes.
        GManagerPresentationWorld blocked;
        b.apply(blocked);
        manager->SetWorld(&blocked);
        EXPECT_FALSE(manager->IsPresentationAllowed()) << b.what;
    }
    // With the allowing world back in place, the speech hold from sentence 393 is the sole reason
    // for the refusal that follows.
    manager->SetWorld(&world);
    manager->OnSpeechStatus(393, true);
    EXPECT_FALSE(manager->IsPresentationAllowed());
    manager->SetWorld(nullptr);
}

// ---- services ----

class GManagerRecordingService : public IGameplayService {
public:
    GManagerRecordingService(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
    // Logs tenths of a second cut to a whole number, so 0.5 is written as 5 and 0.1 as 1.
    void Update(float dt) override { mLog->push_back(mName + " update " + std::to_string(int(dt * 10))); }
    void Reset() override { mLog->push_back(mName + " reset"); }

private:
    std::vector<std::string>* mLog;
    std::string mName;
};

TEST_F(GManagerTest, ServicesRunInKeyOrderAndCanBeRemoved)
{
    std::vector<std::string> log;
    // The higher key is registered first, so a coming before b in the log shows ordering by key
    // and not by registration.
    manager->RegisterService(20, std::make_unique<GManagerRecordingService>(&log, "b"));
    manager->RegisterService(10, std::make_unique<GManagerRecordingService>(&log, "a"));
    manager->Update(0.5f);
    manager->ResetServices();
    EXPECT_TRUE(manager->RemoveService(10));
    EXPECT_FALSE(manager->RemoveService(10));
    manager->Update(0.1f);
    const std::vector<std::string> expected = {"a update 5", "b update 5", "a reset", "b reset", "b update 1"};
    EXPECT_EQ(log, expected);
}

// ---- the warp ----

class GManagerWarpWorld : public GManagerWorld {
public:
    int mode = 0;
    bool streaming = false;
    bool pursuitStarted = false;
    std::vector<std::string> log;
    int GameStatusMode() override { return mode; }
    bool StreamerStillLoading() override { return streaming; }
    void ClearStreamerMemoryBorrower() override { log.push_back("clear borrower"); }
    // Only x goes into the log, cut to a whole number; the marker's x is 42, so an entry ending in
    // 42 shows that the marker's position was used.
    void SetStream(const bVector3& p) override { log.push_back("stream " + std::to_string(int(p.x))); }
    bool PlacePlayerVehicle(const bVector3& p, const bVector3&) override
    {
        log.push_back("place " + std::to_string(int(p.x)));
        return true;
    }
    void ActivatePlayerVehicle() override { log.push_back("activate"); }
    void DeactivatePlayerVehicle() override { log.push_back("deactivate"); }
    void ResetWorldState() override { log.push_back("reset world"); }
    void DisengageGps() override { log.push_back("gps off"); }
    void FlushVehicles() override { log.push_back("flush"); }
    void ForcePursuitStart() override { log.push_back("force pursuit"); }
    bool PursuitStarted() override { return pursuitStarted; }
};

// A marker bound to a record of the resident pack that no pack builds an instance of (the
// "marker" template), registered in the manager's table like any instance.
class GManagerWarpMarker : public GRuntimeInstance {
public:
    explicit GManagerWarpMarker(const uint32_t& key) : GRuntimeInstance(key, kMarker) {}
    void GetPosition(bVector3* out) const override { *out = bVector3{42.0f, 1.0f, 2.0f}; }
    void GetDirection(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 1.0f}; }
};

// The manager booted from the small written gameplay data ("gpcore" resident), in gameplay, with
// a marker to warp to.
class GManagerWarpTest : public gptest::GameplayDataFixture {
protected:
    // The order counts: the data file is written before Create reads it, the world is installed
    // after EnterGameplay so that nothing entering may ask of it gets into the log, and the marker
    // comes last because it registers with an existing manager.
    void SetUp() override
    {
        GameplayDataFixture::SetUp();
        WriteImage(mData.image);
        manager = GManager::Create(kFileName);
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->IsDataLoaded());
        manager->AllocateLoadingBuffers();
        manager->EnterGameplay();
        manager->SetWorld(&world);
        kKey = gptest::RecordKey("marker");
        marker = std::make_unique<GManagerWarpMarker>(kKey);
        ASSERT_EQ(manager->FindInstance(kKey), marker.get());
    }
    void TearDown() override
    {
        // The marker leaves the manager's table while there still is a manager.
        marker.reset();
        GManager::Destroy();
        GameplayDataFixture::TearDown();
    }
    GManager* manager = nullptr;
    GManagerWarpWorld world;
    uint32_t kKey = 0;
    std::unique_ptr<GManagerWarpMarker> marker;
};

TEST_F(GManagerWarpTest, RefusedOutsideRoamingWhileWarpingAndForUnknownKeys)
{
    // 1 is a running event and -1 no game status at all; the empty log below shows that a refusal
    // gives the world no order.
    for (int mode : {1, -1}) {
        world.mode = mode;
        EXPECT_FALSE(manager->RequestWarp(kKey, false)) << mode;
    }
    world.mode = 0;
    EXPECT_FALSE(manager->RequestWarp(0xABCDu, false));
    EXPECT_TRUE(world.log.empty());
    ASSERT_TRUE(manager->RequestWarp(kKey, false));
    EXPECT_EQ(manager->IsLoading(), GManager::kWarpLoadingScreen);
    // A second request during a warp is turned down even with the other pursuit flag, and the
    // unchanged log length shows that it gave no order.
    const size_t steps = world.log.size();
    EXPECT_FALSE(manager->RequestWarp(kKey, true));
    EXPECT_EQ(world.log.size(), steps);
}

TEST_F(GManagerWarpTest, WarpEndsOnFirstFrameTheStreamerHasNothingToLoad)
{
    ASSERT_TRUE(manager->RequestWarp(kKey, false));
    // The car is put at the target and switched off at once, and stays off until the streamer is
    // done.
    const std::vector<std::string> request = {"clear borrower", "stream 42", "place 42", "deactivate"};
    EXPECT_EQ(world.log, request);
    world.log.clear();
    world.streaming = true;
    manager->UpdateWarp();
    EXPECT_TRUE(manager->IsWarpInProgress());
    EXPECT_TRUE(world.log.empty());
    world.streaming = false;
    manager->UpdateWarp();
    EXPECT_FALSE(manager->IsWarpInProgress());
    EXPECT_EQ(manager->IsLoading(), 0u);
    // The target is looked up again when the wait ends, and the car is placed there a second time
    // before it is switched on.
    const std::vector<std::string> done = {"place 42", "activate"};
    EXPECT_EQ(world.log, done);
}

TEST_F(GManagerWarpTest, PursueAfterWaitsUntilThePursuitStarts)
{
    ASSERT_TRUE(manager->RequestWarp(kKey, true));
    world.log.clear();
    // With the streamer idle the whole landing happens in this one call. The log holds the pursuit
    // order twice, and the warp is still in progress because the pursuit has not started yet.
    manager->UpdateWarp();
    const std::vector<std::string> first = {"place 42", "activate", "reset world", "gps off", "flush",
                                            "force pursuit", "force pursuit"};
    EXPECT_EQ(world.log, first);
    EXPECT_TRUE(manager->IsWarpInProgress());
    world.log.clear();
    world.pursuitStarted = true;
    manager->UpdateWarp();
    EXPECT_TRUE(world.log.empty());
    EXPECT_FALSE(manager->IsWarpInProgress());
}

TEST_F(GManagerWarpTest, TargetGoneEndsTheWarpInPlace)
{
    // The request asks for a pursuit as well, so the short log below also shows that losing the
    // target drops the pursuit along with the second placement.
    ASSERT_TRUE(manager->RequestWarp(kKey, true));
    world.log.clear();
    // The marker goes away before the streamer is done.
    marker.reset();
    ASSERT_EQ(manager->FindInstance(kKey), nullptr);
    manager->UpdateWarp();
    // The request switched the car off, so it has to be switched on again even without a target;
    // otherwise the player would be left with an inactive car.
    const std::vector<std::string> inPlace = {"activate"};
    EXPECT_EQ(world.log, inPlace);
    EXPECT_FALSE(manager->IsWarpInProgress());
    // The next request works again once the marker is back.
    marker = std::make_unique<GManagerWarpMarker>(kKey);
    EXPECT_TRUE(manager->RequestWarp(kKey, false));
}

TEST(GManagerBoot, MissingGameplayFileIsSaidOnceAndTheManagerWorks)
{
    GManager* manager = GManager::Create("GLOBAL\\NO_SUCH_GAMEPLAY.BIN");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GManager::Get(), manager);
    EXPECT_FALSE(manager->IsDataLoaded());
    // While a manager exists, Create hands that one back instead of making another.
    EXPECT_EQ(GManager::Create("GLOBAL\\NO_SUCH_GAMEPLAY.BIN"), manager);
    EXPECT_TRUE(manager->SetTimer("boot", 1.0f));
    manager->EnterGameplay();
    EXPECT_TRUE(manager->IsInGameplay());
    manager->Update(1.0f / 60.0f);
    manager->ExitGameplay();
    EXPECT_FALSE(manager->IsInGameplay());
    GManager::Destroy();
    EXPECT_EQ(GManager::Get(), nullptr);
}

TEST(GManagerBoot, GameplaySeamAnswersFromTheManager)
{
    Gameplay gameplay;
    IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
    IGameplay& seam = Seam<IGameplay>::Get();
    // Before the boot stage made the manager the answers are the neutral ones.
    seam.SetTimer("early", 1.0f);
    EXPECT_FALSE(seam.AllowEngageEvents());
    seam.InitGameplay("GLOBAL\\NO_SUCH_GAMEPLAY.BIN");
    GManager* manager = GManager::Get();
    ASSERT_NE(manager, nullptr);
    seam.LoadStreamingVaults();
    seam.StartManager();
    EXPECT_TRUE(manager->IsInGameplay());
    seam.SetTimer("tick", 0.5f);
    seam.UpdateManager(1.0f);
    // Entry 0 holding "tick" shows that the "early" timer was dropped, not queued for the manager
    // made later. The 0.5 s checked next is 1.0 - 0.5, as with a direct UpdateTimers.
    EXPECT_STREQ(manager->GetTimer(0).name, "tick");
    EXPECT_FLOAT_EQ(manager->GetTimer(0).elapsed, 0.5f);
    EXPECT_TRUE(seam.AllowEngageEvents());
    EXPECT_TRUE(seam.AllowEngageSafehouse());
    seam.SetFreeRoamStartMarker(0x1234u);
    EXPECT_EQ(manager->GetStartOverride(), 0x1234u);
    seam.KillTimer("tick");
    EXPECT_FALSE(manager->GetTimer(0).active);
    EXPECT_EQ(seam.FindRuntimeInstance(0x1234u), nullptr);
    seam.ServiceFrame();
    seam.StopManager();
    EXPECT_FALSE(manager->IsInGameplay());
    // What the boot stage made beside the manager goes too, so no later test inherits it.
    GManager::Destroy();
    GRaceObserverRegistry::DestroyForTests();
    GOpponentManager::DestroyForTests();
    GIMessageAdapter::DestroyAll();
    GStatsListener::Destroy();
    // Put back before the local gameplay goes out of scope, as the seam would otherwise keep
    // pointing at it.
    Seam<IGameplay>::Install(previous);
}

} // namespace
