// The performance shop: the garage's performance item opens it over the tree menu, the tree rows
// give variant-1 cars only the two upper levels, the tuning sliders return straight to the menu
// when nothing moved and ask first after a move ("no" stays on the sliders), a level without a
// part buys nothing, and opened from the pause menu it asks for one autosave when it leaves after
// a change and none without one.
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEManager.h"
#include "game/input/ActionID.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEPerformanceStateManager.h"
#include "game/frontend/garage/FEPerformanceTuning.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/PerformanceRules.h"
#include "game/render/cars/CarPart.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kPerformanceCar = 733;
int gPerformanceSaves = 0;
void CountPerformanceSave() { ++gPerformanceSaves; }

std::vector<int32_t> PerformanceChildrenOf(int32_t parent)
{
    std::vector<int32_t> out;
    for (const FE::FEPerformanceStateManager::TreeRow& row : FE::FEPerformanceStateManager::TreeRows())
        if (row.parent == parent)
            out.push_back(row.item);
    return out;
}

class GaragePerformanceFlow : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::RegisterGarageScreens();
        env = std::make_unique<garagetest::Environment>();
        env->AddCareerCar(kPerformanceCar, 0xCA733, garagetest::CarInfo{"mako", 2, 5000, 0});
        env->values.ints[GarageScreens::kValueCash] = 5000;
        env->values.ints[GarageScreens::kValueCurrentCar] = kPerformanceCar;
        FECarHeaven::Create();
        env->render.FinishLoads();
        gPerformanceSaves = 0;
        FE::FEPerformanceStateManager::SetAutoSavePoster(&CountPerformanceSave);
    }
    void TearDown() override
    {
        FE::FEPerformanceStateManager::SetAutoSavePoster(nullptr);
        FEManager::Destroy();
        env.reset();
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }
    void ShowroomReady()
    {
        FECarHeaven* scene = FECarHeaven::Get();
        for (int i = 0; i < 3; ++i) {
            env->render.FinishLoads();
            scene->Update(0.0f);
        }
    }
    FE::FEPerformanceStateManager* OpenFromGarage()
    {
        garage = new FECarsStateManager(0);
        Root().PushChildManager(garage, 0);
        Frames(Root(), 8);
        EXPECT_TRUE(garage->IsMenuReady());
        ShowroomReady();
        garage->OnOptionSelected(FECarsStateManager::kItemPerformance, 0, 0);
        Frames(Root(), 4);
        return FE::FEPerformanceStateManager::Get();
    }
    FE::FEPerformanceStateManager* OpenFromPause()
    {
        ShowroomReady();
        Root().PushChildManager(FE::CreatePerformanceStateManager(FE::FEPerformanceStateManager::kPauseMenu), 0);
        Frames(Root(), 10);
        return FE::FEPerformanceStateManager::Get();
    }
    // Sliders up, with the movie answering that slider positions can move.
    void OpenSliders(FE::FEPerformanceStateManager* flow)
    {
        flow->OnOptionSelected(FE::FEPerformanceStateManager::kSlidersItem, 0, 0);
        Frames(Root(), 4);
        ASSERT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateSliders);
        ASSERT_NE(FE::FEPerformanceTuning::Get(), nullptr);
    }

    std::unique_ptr<garagetest::Environment> env;
    FECarsStateManager* garage = nullptr;
};

} // namespace

TEST(GaragePerformanceRows, VariantOneCarsAreOfferedOnlyTheTwoUpperLevels)
{
    EXPECT_EQ(PerformanceChildrenOf(168), (std::vector<int32_t>{170, 171, 174}));
    EXPECT_EQ(PerformanceChildrenOf(169), (std::vector<int32_t>{172, 173, 174}));
    EXPECT_EQ(PerformanceChildrenOf(175), (std::vector<int32_t>{198, 199, 200}));
    EXPECT_EQ(PerformanceChildrenOf(178), (std::vector<int32_t>{199, 200}));
    EXPECT_EQ(PerformanceChildrenOf(171).size(), 7u);
    EXPECT_EQ(PerformanceChildrenOf(190), (std::vector<int32_t>{195, 196, 197}));
    EXPECT_EQ(PerformanceChildrenOf(184), (std::vector<int32_t>{196, 197}));
    EXPECT_TRUE(PerformanceChildrenOf(195).empty()); // a level item opens nothing
}

TEST_F(GaragePerformanceFlow, TheGaragesPerformanceItemOpensTheShopAndBackReturns)
{
    FE::FEPerformanceStateManager* flow = OpenFromGarage();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(garage->GetState(), FECarsStateManager::kStatePerformance);
    EXPECT_EQ(flow->Kind(), FE::FEPerformanceStateManager::kGarage);
    EXPECT_TRUE(CustomizationSession::Get().IsActive());
    // The checkout leaves the charging to the shop while it runs.
    EXPECT_TRUE(Seam<ICheckoutServices>::Get().PerformanceFlowRunning());

    // A level item: the panel shows its cost; a level without a part is locked and buys nothing.
    flow->OnOptionSelected(190, 0, 0); // suspension
    EXPECT_EQ(flow->Category(), 4);
    flow->OnOptionHighlighted(196, 0);
    EXPECT_EQ(flow->Level(), 2);
    EXPECT_TRUE(flow->Locked());
    EXPECT_FALSE(flow->AtRoot());
    flow->OnOptionSelected(196, 0, 0);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateMenu);
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 5000);

    flow->OnOptionHighlighted(170, 0);
    EXPECT_TRUE(flow->AtRoot());
    flow->OnPadBack();
    Frames(Root(), 6);
    EXPECT_EQ(FE::FEPerformanceStateManager::Get(), nullptr);
    EXPECT_FALSE(Seam<ICheckoutServices>::Get().PerformanceFlowRunning());
    EXPECT_EQ(gPerformanceSaves, 0); // the garage saves for itself
}

TEST_F(GaragePerformanceFlow, SlidersReturnStraightWhenUnmovedAndAskAfterAMove)
{
    // In a fresh process: needs the process's first performance tuning and dialog state.
    if (!testsupport::InFreshProcess())
        return;
    FE::FEPerformanceStateManager* flow = OpenFromGarage();
    ASSERT_NE(flow, nullptr);
    // A right pressed in the shop's menu before the sliders open (on a purchase question, say) does
    // not move a slider once they are up: Back leaves them straight. (The reader kept the press and
    // the sliders' first frame slid by it, so Back asked to discard a change.)
    Frames(Root(), 2);
    FEAnalogInput::Feed(0, FRONTENDACTION_RIGHT, 1.0f);
    Frames(Root(), 2);
    OpenSliders(flow);
    for (const std::string& call : movie.calls)
        EXPECT_EQ(call.find(".SlideRight("), std::string::npos) << call;
    EXPECT_FALSE(FE::FEPerformanceTuning::Get()->Changed());
    flow->OnPadBack();
    Frames(Root(), 6);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateMenu);
    EXPECT_EQ(FE::FEPerformanceTuning::Get(), nullptr);
    EXPECT_EQ(FEDialogScreenActive(), nullptr);

    OpenSliders(flow);
    // The stick moves the current slider by 100 x value x frame time; the stick's action reaches
    // the flow the way the front end's pad input hands every action on.
    GarageScreens::SetFrameSeconds(0.05f);
    FEAnalogInput::Feed(0, FRONTENDACTION_RIGHT, 0.5f);
    flow->Update();
    GarageScreens::SetFrameSeconds(1.0f / 60.0f);
    bool slid = false;
    for (const std::string& call : movie.calls)
        slid = slid || call.find("SlideRight(2.500000)") != std::string::npos;
    EXPECT_TRUE(slid);
    EXPECT_TRUE(FE::FEPerformanceTuning::Get()->Changed());
    flow->OnPadBack();
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateDiscardSliders);
    ASSERT_TRUE(FEDialogAnswer(0)); // no: stay on the sliders
    Frames(Root(), 4);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateSliders);
    EXPECT_NE(FE::FEPerformanceTuning::Get(), nullptr);
    flow->OnPadBack();
    ASSERT_TRUE(FEDialogAnswer(1)); // yes: leave them
    Frames(Root(), 6);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateMenu);
    EXPECT_FALSE(flow->ChangesMade());
}

// A right key held on the sliders slides the current slider on every frame it stays down, by
// 100 x frame time each, and stops when it is let go. (The reader gave only the press: a held key
// slid for one frame, and crossing a slider took a tap a frame.)
TEST_F(GaragePerformanceFlow, AHeldRightKeySlidesTheSliderOnEveryFrameUntilLetGo)
{
    // In a fresh process: needs the process's first performance tuning and dialog state.
    if (!testsupport::InFreshProcess())
        return;
    FE::FEPerformanceStateManager* flow = OpenFromGarage();
    ASSERT_NE(flow, nullptr);
    OpenSliders(flow);
    GarageScreens::SetFrameSeconds(0.05f);
    movie.calls.clear();
    constexpr int kHeldFrames = 30;
    // The key goes down (its press) and stays down for kHeldFrames frames, then is let go.
    FEAnalogInput::Feed(0, FRONTENDACTION_RIGHT, 1.0f);
    for (int frame = 0; frame < kHeldFrames; ++frame) {
        FEAnalogInput::Hold(0, FRONTENDACTION_RIGHT, 1.0f);
        flow->Update();
    }
    FEAnalogInput::Hold(0, FRONTENDACTION_RIGHT, 0.0f);
    for (int frame = 0; frame < 10; ++frame)
        flow->Update();
    GarageScreens::SetFrameSeconds(1.0f / 60.0f);
    int slidRight = 0;
    int otherSlides = 0;
    for (const std::string& call : movie.calls) {
        if (call.find(".SlideRight(5.000000)") != std::string::npos)
            ++slidRight;
        else if (call.find(".SlideRight(") != std::string::npos || call.find(".SlideLeft(") != std::string::npos)
            ++otherSlides;
    }
    EXPECT_EQ(slidRight, kHeldFrames) << "one slide of 100 x 0.05 per frame held";
    EXPECT_EQ(otherSlides, 0) << "nothing once the key was let go";
    EXPECT_TRUE(FE::FEPerformanceTuning::Get()->Changed());
}

TEST_F(GaragePerformanceFlow, FromThePauseMenuAChangePostsOneAutosaveAndNoChangeNone)
{
    FE::FEPerformanceStateManager* flow = OpenFromPause();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateMenu);
    flow->OnPadBack();
    Frames(Root(), 6);
    EXPECT_EQ(FE::FEPerformanceStateManager::Get(), nullptr);
    EXPECT_EQ(gPerformanceSaves, 0);

    flow = OpenFromPause();
    ASSERT_NE(flow, nullptr);
    OpenSliders(flow);
    flow->OnPadAccept(); // commit the sliders
    Frames(Root(), 6);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateMenu);
    EXPECT_TRUE(flow->ChangesMade());
    flow->OnPadBack();
    Frames(Root(), 6);
    EXPECT_EQ(FE::FEPerformanceStateManager::Get(), nullptr);
    EXPECT_EQ(gPerformanceSaves, 1);
}

namespace {

// The car as built from its record wears the level-2 suspension part.
class Level2Suspension : public garagetest::Render {
public:
    bool BuildCarRide(int32_t carHandle, RideInfo* out) override
    {
        if (!garagetest::Render::BuildCarRide(carHandle, out))
            return false;
        CarPart& part = out->Parts[110];
        part.valid = 1;
        part.upgradeLevel = 2;
        return true;
    }
};

} // namespace

TEST_F(GaragePerformanceFlow, ALevelBelowTheInstalledOneShowsTheDowngradeMessageAndBuysNothing)
{
    static_assert(PerformanceRules::kDowngradeKey == 0xEAEC0050u);
    FE::FEPerformanceStateManager* flow = OpenFromGarage();
    ASSERT_NE(flow, nullptr);
    flow->OnOptionSelected(190, 0, 0); // suspension
    flow->OnOptionHighlighted(195, 0);
    ASSERT_EQ(flow->Level(), 1);
    Level2Suspension fitted;
    IShowroomRender* previous = SetShowroomRender(&fitted);
    EXPECT_EQ(flow->InstalledLevel(), 2);
    flow->OnOptionSelected(195, 0, 0);
    SetShowroomRender(previous);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateDowngrade);
    EXPECT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 5000);
    EXPECT_TRUE(ShoppingCart::Get().Items().empty());
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 4);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateMenu);
    // Level 3 is above it: no refusal (nothing to buy here, so nothing happens).
    flow->OnOptionHighlighted(197, 0);
    SetShowroomRender(&fitted);
    flow->OnOptionSelected(197, 0, 0);
    SetShowroomRender(previous);
    EXPECT_EQ(flow->GetState(), FE::FEPerformanceStateManager::kStateMenu);
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
}
