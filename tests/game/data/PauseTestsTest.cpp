/*
 * Checks when the game may be paused, how the camera view cycles, and how photo mode changes the
 * pause state. Scripted world and front-end objects are installed through Seam, so a test sets a
 * plain field and sees the answer change. The current view travels through option 5040 and its
 * database row. The camera set cache, the pause counter and the pause state outlive a single test,
 * so the fixture resets them.
 */
#include "ResultTestSupport.h"
#include "game/data/commands/DALPauseStates.h"
#include "game/data/commands/PauseTests.h"
#include "game/data/dal/DataLayer.h"
#include "game/engine/services/GamePause.h"
#include "game/frontend/public/IFrontEnd.h"

#include <set>

namespace {

constexpr uint32_t kPauseCameraViewKey = 1410533288u;   // option 5040

// The defaults refuse nothing, so a test sets only the condition it is about.
class PauseScriptedWorld : public IDALPauseWorld {
public:
    bool sceneBlocks = false, fading = false;
    float effect3 = 0.0f, effect5 = 0.0f;
    bool renderGlobals = true;
    std::set<int32_t> allowed = {-1, 0, 1, 2, 3, 4, 5};   // collections whose allowed byte is set
    uint32_t ref = 0x77;
    int32_t keyLookups = 0;
    bool SceneBlocksPause() override { return sceneBlocks; }
    bool PlayerFading() override { return fading; }
    // Entry 3 answers with effect3 and any other entry with effect5. The amount is written even
    // when renderGlobals makes the call fail.
    bool ScreenEffectAmount(int32_t entry, float* amount) override
    {
        *amount = entry == 3 ? effect3 : effect5;
        return renderGlobals;
    }
    bool PlayerCameraSetRef(uint32_t* out) override
    {
        *out = ref;
        return true;
    }
    // Counting the calls lets a test tell a cached key from one derived again.
    uint32_t CameraSetKey(uint32_t r) override
    {
        ++keyLookups;
        return r + 1;
    }
    bool CollectionAllowed(uint32_t, int32_t collection) override { return allowed.count(collection) != 0; }
};

// The front end's answer to the save system's busy test.
class PauseScriptedFrontEnd : public IFrontEnd {
public:
    bool memcard = false;
    bool IsMemcardBusy() override { return memcard; }
};

class PauseTestsTest : public ResultWorldTest {
protected:
    void SetUp() override
    {
        ResultWorldTest::SetUp();
        Seam<IDALPauseWorld>::Install(&pause);
        // The front end that was installed before is kept, so that TearDown can put it back.
        previousFrontEnd = Seam<IFrontEnd>::Install(&frontEnd);
        // Without this, a key cached for reference 0x77 by an earlier test could be reused, and
        // the lookup count of 1 expected below would depend on test order.
        PauseTests::ResetCameraSetCache();
        PauseTests::SetCameraViewChanged(false);
        GamePause::Reset();
        GameFlowState::SetPhase(6);
        vehicles[0].held = false;
        world.status = nullptr;
        // Tests start from view 3 unless they write the row themselves.
        Row(kPauseCameraViewKey, "3");
    }
    void TearDown() override
    {
        // Both scripted objects are members of the fixture, so the seams must let go of them
        // before it is destroyed.
        Seam<IDALPauseWorld>::Install(nullptr);
        Seam<IFrontEnd>::Install(previousFrontEnd);
        GamePause::Reset();
        DALPauseStates::ResetPauseState();
        ResultWorldTest::TearDown();
    }
    // Reads the view through the option, which shows that cycling stored its result as well as
    // returning it.
    int32_t View()
    {
        int32_t view = -1;
        EXPECT_TRUE(Manager().GetInt(5040, &view));
        return view;
    }
    PauseScriptedWorld pause;
    PauseScriptedFrontEnd frontEnd;
    IFrontEnd* previousFrontEnd = nullptr;
};

} // namespace

TEST_F(PauseTestsTest, OfflinePauseRefusalsInOrder)
{
    EXPECT_TRUE(PauseTests::IsPauseAllowedOffline());
    EXPECT_TRUE(DataLayer::Get().IsPauseAllowed());
    // Each case sets up one obstacle and then takes it away. The second check shows that the
    // refusal came from that obstacle alone and that nothing leaks into the next case.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<void()> clear;
    } cases[] = {
        {"front end", [] { GameFlowState::SetPhase(3); }, [] { GameFlowState::SetPhase(6); }},
        {"scene", [this] { pause.sceneBlocks = true; }, [this] { pause.sceneBlocks = false; }},
        {"fade", [this] { pause.fading = true; }, [this] { pause.fading = false; }},
        {"memcard", [this] { frontEnd.memcard = true; }, [this] { frontEnd.memcard = false; }},
        {"held", [this] { vehicles[0].held = true; }, [this] { vehicles[0].held = false; }},
        {"cop camera", [this] { pause.effect3 = 0.5f; }, [this] { pause.effect3 = 0.0f; }},
        {"effect 5", [this] { pause.effect5 = 0.1f; }, [this] { pause.effect5 = 0.0f; }},
        {"online race",
         [this] {
             online.activeGame = true;
             world.status = &status;
         },
         [this] {
             online.activeGame = false;
             world.status = nullptr;
         }},
        {"already paused", [] { GamePause::GetState().counter = 1; }, [] { GamePause::GetState().counter = 0; }},
    };
    for (Case& c : cases) {
        c.set();
        EXPECT_FALSE(PauseTests::IsPauseAllowedOffline()) << c.what;
        c.clear();
        EXPECT_TRUE(PauseTests::IsPauseAllowedOffline()) << c.what;
    }
}

TEST_F(PauseTestsTest, OnlinePauseRefusedOnlyWhileHeld)
{
    EXPECT_TRUE(PauseTests::IsPauseAllowedOnline());
    vehicles[0].held = true;
    EXPECT_FALSE(PauseTests::IsPauseAllowedOnline());
    // With no players left, the vehicle that is still held no longer matters.
    world.players.clear();
    EXPECT_TRUE(PauseTests::IsPauseAllowedOnline());
}

TEST_F(PauseTestsTest, CyclingForwardFromThreeSkipsFourAndLandsOnZero)
{
    // View 4 is refused even though the scripted set holds every number from -1 to 5. A step
    // forward from 3 therefore passes over 4 and wraps to 0.
    EXPECT_FALSE(PauseTests::CameraViewAllowed(4));
    EXPECT_EQ(PauseTests::CycleCameraView(1), 0);
    EXPECT_EQ(View(), 0);
    EXPECT_TRUE(PauseTests::CameraViewChanged());
    EXPECT_TRUE(DataLayer::Get().CameraRestoreBlocked());
    // Backwards from 0 the search meets 4 first, refuses it and settles on 3. A step of 2 then
    // leaves the view where it is.
    EXPECT_EQ(PauseTests::CycleCameraView(-1), 3);
    EXPECT_EQ(PauseTests::CycleCameraView(2), 3);
    // The camera set key is derived once for an unchanged reference.
    EXPECT_EQ(pause.keyLookups, 1);
}

TEST_F(PauseTestsTest, EventFlagSkipsViewOne)
{
    DALScriptedValues* events = ScriptEvents();
    Row(kPauseCameraViewKey, "0");
    EXPECT_EQ(PauseTests::CycleCameraView(1), 1);
    events->ints[3016] = 1;
    // The first cycle moved the row to 1, so it goes back to 0 for the same step to be tried with
    // the event set.
    Row(kPauseCameraViewKey, "0");
    EXPECT_EQ(PauseTests::CycleCameraView(1), 2);
    EXPECT_FALSE(DataLayer::Get().CameraViewAvailable(1));
}

TEST_F(PauseTestsTest, NoAllowedViewStopsAfterOneTurn)
{
    pause.allowed.clear();
    // With nothing allowed the search must still end, and it answers the view it started from in
    // both directions.
    EXPECT_EQ(PauseTests::CycleCameraView(1), 3);
    EXPECT_EQ(PauseTests::CycleCameraView(-1), 3);
    EXPECT_EQ(View(), 3);
}

TEST_F(PauseTestsTest, PhotoModeStateChangesOnlyWhilePaused)
{
    // The pause counter is still 0 here, so the call is ignored and the state stays at 8000.
    DALPauseStates::PhotoModeOpened();
    EXPECT_EQ(DALPauseStates::GetPauseState(), 8000);
    GamePause::GetState().counter = 1;
    DALPauseStates::PhotoModeOpened();
    EXPECT_TRUE(DALPauseStates::IsPhotoModeState());
    EXPECT_FALSE(DALPauseStates::ShowsPauseOverlay());
    DALPauseStates::PhotoModeClosed();
    EXPECT_EQ(DALPauseStates::GetPauseState(), 8000);
    EXPECT_TRUE(DALPauseStates::ShowsPauseOverlay());
    int32_t value = 0;
    EXPECT_FALSE(Manager().GetInt(8000, &value));
    EXPECT_FALSE(Manager().SetInt(8001, 1));
}
