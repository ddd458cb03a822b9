// The showroom's cinematic camera takes over the demo's cinematic camera table, written in its
// stored 32-bit form: the default take asked for when the scene opens (its widescreen form with
// that option), a name matched in any case and asked for by its built take name, the repeat once
// the camera system has handed the view back, and what stops a take (a slot camera, photo mode,
// the scene going).
#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoCinematics.h"
#include "formats/VaultWriter.h"
#include "game/camera/driving/SelectCarMover.h"
#include "game/camera/spine/ShowroomCamera.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/GarageScreens.h"
#include "tests/game/frontend/GarageTestSupport.h"
#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The takes asked for and the stops, in order.
class CinematicRender : public garagetest::Render {
public:
    void PostCinematicMoment(const char* take, int32_t context) override
    {
        asked.emplace_back(take);
        contexts.push_back(context);
        playing = true;
    }
    bool CinematicTakePlaying() override { return playing; }
    void StopCinematicTake() override
    {
        ++stops;
        playing = false;
    }
    std::vector<std::string> asked;
    std::vector<int32_t> contexts;
    bool playing = false;
    int stops = 0;
};

std::vector<uint8_t> CinematicTableVaultPack()
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(16, 64, {{"uint8_t", 1}});
    nrtools::AddDemoCinematicCameraTable(w);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class GarageCinematicCamera : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        ASSERT_TRUE(LoadVault(CinematicTableVaultPack())) << Attrib::GetLastVaultError();
        env = std::make_unique<garagetest::Environment>();
        SetShowroomRender(&render);
    }
    void TearDown() override
    {
        FECarHeaven::Destroy();
        env.reset();
        VaultFixture::TearDown();
    }
    // The camera system hands the view back to the showroom (the front-end camera action).
    void HandBack()
    {
        const ShowroomCamera* published = GetShowroomCamera();
        ASSERT_NE(published, nullptr);
        ASSERT_NE(published->handBack, nullptr);
        render.playing = false;
        EXPECT_EQ(published->handBack(published->owner), scene->GetCameraMover());
    }
    std::unique_ptr<garagetest::Environment> env;
    CinematicRender render;
    FECarHeaven* scene = nullptr;
};

} // namespace

TEST_F(GarageCinematicCamera, TheTableNamesTheShowroomsCameras)
{
    EXPECT_EQ(FEICECameraGroups::CinematicTableNames(), (std::vector<std::string>{"CAM1", "CAM1_WS"}));
    struct Case {
        const char* name;
        const char* take;
    };
    for (const Case& c : {Case{"FEICECAM_CAM1", "FEICECAM_CAM1"}, Case{"feicecam_Cam1_ws", "FEICECAM_CAM1_WS"},
                          Case{"CAM1", ""}, Case{"FEICECAM_CAM2", ""}, Case{"", ""}, Case{nullptr, ""}})
        EXPECT_EQ(FECarHeaven::FindCinematicTake(c.name), c.take) << (c.name != nullptr ? c.name : "(null)");
}

TEST_F(GarageCinematicCamera, TheSceneOpensOnItsDefaultTakeRepeated)
{
    scene = FECarHeaven::Create();
    ASSERT_EQ(render.asked, (std::vector<std::string>{"FEICECAM_CAM1"}));
    EXPECT_EQ(render.contexts, (std::vector<int32_t>{FECarHeaven::kFrontEndCinematicContext}));
    EXPECT_TRUE(scene->IsCinematicPlaying());
    EXPECT_TRUE(scene->IsCinematicRepeat());
    EXPECT_EQ(scene->GetCinematicName(), "FEICECAM_CAM1");
    // While it plays, frames ask for nothing more.
    for (int i = 0; i < 10; ++i)
        scene->Update(1.0f / 60.0f);
    EXPECT_EQ(render.asked.size(), 1u);

    // With the widescreen option the default camera is the take's widescreen form.
    env->values.ints[GarageScreens::kValueWidescreen] = 1;
    scene->SelectDefaultCamera();
    EXPECT_EQ(render.asked.back(), "FEICECAM_CAM1_WS");
}

TEST_F(GarageCinematicCamera, ARepeatedTakeStartsAgainOnceTheViewIsHandedBack)
{
    scene = FECarHeaven::Create();
    // The orbit as the scene left it before the take (the allocator may give the new mover the
    // old one's address, so the orbit tells them apart).
    scene->GetCameraMover()->SetOrbit(bVector3{96.0f, 30.0f, 9.0f}, 0.0f, 45.0f, bVector3{0.0f, 0.0f, 0.0f});
    HandBack();
    EXPECT_EQ(scene->GetCameraMover()->GetOrbit().distance, 0.0f) << "a fresh orbit mover";
    EXPECT_FALSE(scene->IsCinematicPlaying());
    scene->Update(1.0f / 60.0f);
    EXPECT_EQ(render.asked, (std::vector<std::string>{"FEICECAM_CAM1", "FEICECAM_CAM1"}));
    EXPECT_TRUE(scene->IsCinematicPlaying());

    // Played without repeat, the take is not asked for again.
    ASSERT_TRUE(scene->PlayCinematicCamera("FEICECAM_CAM1_WS", false));
    HandBack();
    for (int i = 0; i < 10; ++i)
        scene->Update(1.0f / 60.0f);
    EXPECT_EQ(render.asked.size(), 3u);
    EXPECT_FALSE(scene->IsCinematicPlaying());
}

TEST_F(GarageCinematicCamera, ANameTheTableLacksPlaysNothing)
{
    scene = FECarHeaven::Create();
    HandBack();
    scene->SetSlotCamera(nullptr); // the default take's repeat ends
    const size_t asked = render.asked.size();
    EXPECT_FALSE(scene->PlayCinematicCamera("FEICECAM_NOSUCH", true));
    for (int i = 0; i < 10; ++i)
        scene->Update(1.0f / 60.0f);
    EXPECT_EQ(render.asked.size(), asked);
    EXPECT_FALSE(scene->IsCinematicPlaying());
}

TEST_F(GarageCinematicCamera, ASlotCameraPhotoModeAndTheScenesEndStopTheTake)
{
    struct Case {
        const char* what;
        void (*stop)(FECarHeaven*);
    };
    const Case cases[] = {
        {"a slot camera", [](FECarHeaven* s) { s->SetSlotCamera("VINYL"); }},
        {"photo mode", [](FECarHeaven* s) {
             s->SetPhotoModeRunning(true);
             s->Update(1.0f / 60.0f);
         }},
        {"the scene going", [](FECarHeaven*) { FECarHeaven::Destroy(); }},
    };
    for (const Case& c : cases) {
        render = CinematicRender{};
        scene = FECarHeaven::Create();
        ASSERT_TRUE(render.playing) << c.what;
        c.stop(scene);
        EXPECT_EQ(render.stops, 1) << c.what;
        EXPECT_FALSE(render.playing) << c.what;
        if (FECarHeaven::Get() == nullptr)
            continue;
        EXPECT_FALSE(scene->IsCinematicPlaying()) << c.what;
        EXPECT_FALSE(scene->IsCinematicRepeat()) << c.what;
        // Stopped, the take is not asked for again when the view comes back.
        HandBack();
        scene->SetPhotoModeRunning(false);
        for (int i = 0; i < 10; ++i)
            scene->Update(1.0f / 60.0f);
        EXPECT_EQ(render.asked.size(), 1u) << c.what;
        FECarHeaven::Destroy();
    }
}
