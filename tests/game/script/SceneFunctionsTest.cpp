// Scene, camera and route-guidance functions called from scripts: in-game scenes, the default
// camera override, the crash treatment, the players' HUDs and the GPS.
#include "GameApiTestSupport.h"

#include "game/frontend/public/IHud.h"

namespace {

using namespace gameapitest;

class Scenes : public RaceWorld {
protected:
    void SetUp() override
    {
        RaceWorld::SetUp();
        SetInstance("marker", &marker);
    }
    // The key appears in events as eight hex digits, 000003A7, and the first vector is the point
    // the GPS is sent to, (7,8,9).
    RecInstance marker{0x3A7, {7, 8, 9}, {0, 0, 1}};
};

TEST_F(Scenes, NISPlayAsksTheChooserAndPostsTheScene)
{
    Run("NIS.Play(marker, 'Busted', 'BustedCam', 2, 'Pre', 'Post')");
    // The chooser gets the camera before the scene, the reverse of the script's order, and its
    // answer, Chosen, takes the place of Busted in the event.
    EXPECT_EQ(Take(), (Lines{"manager.SetSceneRequested", "cameras.ChooseScene(BustedCam,Busted)",
                             "event:EPlayNIS(000003A7,Chosen,BustedCam,0,2,Pre,Post)"}));
}

TEST_F(Scenes, NISPlayWithoutANameReportsTheSceneComplete)
{
    // An empty and a nil name both skip the chooser and the event. The two completion messages
    // come after the manager lines of both calls, not between them.
    Run("NIS.Play(marker, '', 'X', 0, 'A', 'B') NIS.Play(nil, nil, nil, 0, nil, nil)");
    EXPECT_EQ(Take(), (Lines{"manager.SetSceneRequested", "manager.RefreshRuntimeInstances",
                             "manager.SetSceneRequested", "manager.RefreshRuntimeInstances",
                             "port:MNISComplete@Gameplay()", "port:MNISComplete@Gameplay()"}));
}

TEST_F(Scenes, StoryScenesAndTheCareerIntroChooseTheirText)
{
    neighbours.frontEnd.story = true;
    parameters.eventName = "E081";
    struct Case {
        const char* call;
        const char* event;
    } cases[] = {
        {"NIS.Play(nil, 'Intro', 'S', 1, 'A', 'B')", "event:EPlayNIS(00000000,Chosen,S,0,1,Storey_02,B)"},
        {"NIS.Play(nil, 'Other', 'S', 1, 'Storey_02', 'B')", "event:EPlayNIS(00000000,Chosen,S,0,1,null,B)"},
        {"NIS.Play(nil, 'Other', 'S', 1, 'A', 'B')", "event:EPlayNIS(00000000,Chosen,S,0,1,A,B)"},
    };
    for (const Case& c : cases) {
        Run(c.call);
        const Lines lines = Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.event) << c.call;
    }
    // Only the story flag changes and the event stays E081, so the text A that became Storey_02
    // above now passes through.
    neighbours.frontEnd.story = false;
    Run("NIS.Play(nil, 'Intro', 'S', 1, 'A', 'B')");
    EXPECT_EQ(Take().back(), "event:EPlayNIS(00000000,Chosen,S,0,1,A,B)") << "no story: the text as it is";
}

TEST_F(Scenes, CameraOverrideSavesTheViewAndPutsItBack)
{
    neighbours.data.values[5040] = 2;
    neighbours.data.views = {0, 3};
    // The stored view 2 gives way to 3, which is in the list {0, 3}; deactivating writes the 2
    // back.
    Run("Game.ActivateDefaultCameraOverride('POV_OUTSIDE_FAR')");
    EXPECT_EQ(Take(), (Lines{"data.SetCameraRestoreBlocked(0)", "data.SetInt(5040,3)"}));
    Run("Game.DeactivateDefaultCameraOverride()");
    EXPECT_EQ(Take(), (Lines{"data.SetInt(5040,2)"}));

    Run("Game.ActivateDefaultCameraOverride('POV_HOOD')"); // not offered by the car
    Run("Game.ActivateDefaultCameraOverride('POV_SKY') Game.ActivateDefaultCameraOverride(nil)");
    // None of the three names leads to a view being written, yet each call still clears the flag.
    EXPECT_EQ(Take(), (Lines{"data.SetCameraRestoreBlocked(0)", "data.SetCameraRestoreBlocked(0)",
                             "data.SetCameraRestoreBlocked(0)"}));
    neighbours.data.restoreBlocked = true; // the player stepped to another view meanwhile
    Run("Game.DeactivateDefaultCameraOverride()");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(Scenes, CrashTreatmentAndRouteGuidance)
{
    Run("Render.EnableCrashVisualTreatment(true) Render.EnableCrashVisualTreatment(false)");
    EXPECT_EQ(Take(), (Lines{"VT1.EnableCrashTreatment(1)", "VT1.EnableCrashTreatment(0)"}));
    Run("Game.ShowGPS(true) Game.ShowGPS(false)");
    EXPECT_EQ(Take(), (Lines{"gps.TurnOff"}));
    // Four calls give two lines: 0.05 goes out as 150 while 40 stays 40, and a false last argument
    // or a nil target engages nothing.
    Run("Game.NavigatePlayerTo(marker, nil, 0.05, true) Game.NavigatePlayerTo(marker, marker, 40, true)"
        " Game.NavigatePlayerTo(marker, nil, 40, false) Game.NavigatePlayerTo(nil, nil, 40, true)");
    EXPECT_EQ(Take(), (Lines{"gps.EngageToPoint((7,8,9),150,retry 0,persistent 1)",
                             "gps.EngageToPoint((7,8,9),40,retry 0,persistent 1)"}));
    Run("Game.NavigatePlayerToRacer(rival, 25) Game.NavigatePlayerToRacer(nil, 25)");
    EXPECT_EQ(Take(), (Lines{"gps.EngageToPoint((4,5,6),25,retry 0,persistent 1)"}));
    neighbours.ai.gps = false;
    Run("Game.ShowGPS(false) Game.NavigatePlayerTo(marker, nil, 40, true) Game.NavigatePlayerToRacer(rival, 25)");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(Scenes, PlayerHudExistWhenEveryLocalHudIsReady)
{
    struct Hud : IHud {
        explicit Hud(UCOM::Object* o) : IHud(o) {}
        void EnableInputQueue() override {}
        void Update(float) override {}
        void Show(bool) override {}
        bool IsShowing() const override { return true; }
        void SetSpeedBreakerDisplay(bool) override {}
        void Refresh(IPlayer*) override {}
        void FadeOff() override {}
        bool IsReady() const override { return ready; }
        bool ready = false;
    };
    EXPECT_FALSE(Bool("Game.PlayerHudExist()")) << "no HUD";
    // Declared before the HUD built on it, so that it is destroyed after the HUD.
    UCOM::Object hudObject{2};
    Hud hud(&hudObject);
    local.player.hud = &hudObject;
    EXPECT_FALSE(Bool("Game.PlayerHudExist()")) << "not ready";
    hud.ready = true;
    EXPECT_TRUE(Bool("Game.PlayerHudExist()"));
    PlayerList::RemoveEverywhere(&local.player);
    // With the HUD unready again, the true answer below can come only from the empty player list.
    hud.ready = false;
    EXPECT_TRUE(Bool("Game.PlayerHudExist()")) << "no local players";
}

} // namespace
