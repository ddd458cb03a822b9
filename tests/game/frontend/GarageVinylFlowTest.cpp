// The vinyl editor's menu opened from the garage: the layer limit of a car, the main menu's rows
// and leaving back to the garage.
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEVinylStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Runs the garage manager and the vinyl manager it opens, frame by frame, inside a test
// environment that supplies the car, the cash and the showroom's loads. A test first calls
// OpenVinyls, which pushes the garage under the root manager, waits for its menu and chooses the
// vinyl row. It then sends option choices or a back press to the vinyl manager and reads back its
// state, the dialog and the recorded look modes. SetLayers edits the customization session
// directly, so it has to come after OpenVinyls.
constexpr int32_t kVinylFlowCar = 812;
constexpr int32_t kVinylCatalogueScreen = 68;

class GarageVinylFlow : public FrameworkFixture {
protected:
    void SetUp() override
    {
        // The environment and its values go in before the showroom is created, and FinishLoads
        // comes last so that loads pending after Create are completed.
        FrameworkFixture::SetUp();
        env = std::make_unique<garagetest::Environment>();
        env->AddCareerCar(kVinylFlowCar, 0xCA812, garagetest::CarInfo{"mako", 2, 5000, 0});
        env->values.ints[GarageScreens::kValueCash] = 5000;
        env->values.ints[GarageScreens::kValueCurrentCar] = kVinylFlowCar;
        FECarHeaven::Create();
        env->render.FinishLoads();
    }
    void TearDown() override
    {
        // Takes things down in the reverse order: the managers are destroyed while the environment
        // still exists, and the base fixture goes last.
        FEManager::Destroy();
        env.reset();
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }

    // The garage with its menu up and the vinyl menu opened from it.
    FEVinylStateManager* OpenVinyls()
    {
        // The fixture keeps this pointer only to look at the manager. It never deletes it, so the
        // pointer must not be used after the root is destroyed.
        garage = new FECarsStateManager(0);
        Root().PushChildManager(garage, 0);
        Frames(Root(), 4); // the panel goes up and enters, then the menu
        // A fatal assertion cannot be used in a function that returns a value. A failure is only
        // recorded here and the steps go on, which is why the tests check the returned pointer.
        EXPECT_TRUE(garage->IsMenuReady());
        ReadyShowroom();
        garage->OnOptionSelected(FECarsStateManager::kItemVinyls, 0, 0);
        Frames(Root(), 2);
        return FEVinylStateManager::Get();
    }
    // The showroom has loaded the car it shows.
    void ReadyShowroom()
    {
        FECarHeaven* scene = FECarHeaven::Get();
        ASSERT_NE(scene, nullptr);
        env->render.FinishLoads();
        // Both updates pass zero seconds, so the scene has to become ready from the finished loads
        // and not from elapsed time.
        scene->Update(0.0f);
        scene->Update(0.0f);
        ASSERT_TRUE(scene->IsReady());
    }
    void SetLayers(int count)
    {
        FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
        ASSERT_NE(record, nullptr);
        // Only the count changes. The layer entries keep what they held, which is enough for a
        // test of the limit.
        record->data.vinylCount = count;
    }

    std::unique_ptr<garagetest::Environment> env;
    FECarsStateManager* garage = nullptr;
};

} // namespace

TEST_F(GarageVinylFlow, TheGarageOpensTheVinylMenuOnTheCurrentCar)
{
    FEVinylStateManager* vinyls = OpenVinyls();
    ASSERT_NE(vinyls, nullptr);
    EXPECT_EQ(garage->GetState(), FECarsStateManager::kStateVinyls);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
    EXPECT_EQ(CustomizationSession::Get().GetCarHandle(), kVinylFlowCar);
    // No catalogue entry has been visited in a menu just opened, and -1 stands for that in both
    // the group and the item.
    EXPECT_EQ(vinyls->LastCatalogueGroup(), -1);
    EXPECT_EQ(vinyls->LastCatalogueItem(), -1);

    ASSERT_FALSE(CustomizationSession::Get().IsBusy());
    vinyls->OnPadBack();
    Frames(Root(), 4);
    EXPECT_EQ(FEVinylStateManager::Get(), nullptr);
}

// The vinyl menu shows the car in the customisation look, and leaving it puts the normal look
// back.
TEST_F(GarageVinylFlow, TheVinylMenuShowsTheCarInTheCustomisationLookUntilItGoes)
{
    FEVinylStateManager* vinyls = OpenVinyls();
    ASSERT_NE(vinyls, nullptr);
    // The list keeps the modes in the order they were set, so comparing all of it also fails on a
    // repeated switch.
    EXPECT_EQ(env->look.modes, (std::vector<int32_t>{1}));
    vinyls->OnPadBack();
    Frames(Root(), 4);
    ASSERT_EQ(FEVinylStateManager::Get(), nullptr);
    EXPECT_EQ(env->look.modes, (std::vector<int32_t>{1, 0}));
}

TEST_F(GarageVinylFlow, WithTwentyLayersAddLayerShowsTheLimitMessageAndNoCatalogue)
{
    FEVinylStateManager* vinyls = OpenVinyls();
    ASSERT_NE(vinyls, nullptr);
    SetLayers(FEVinylStateManager::kMaxLayers);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
    // No frame runs between the choice and this check, so the limit must be decided inside
    // OnOptionSelected itself.
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateLayerLimit);
    FE::FEDialogScreen* dialog = FEDialogScreenActive();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GarageScreens::Find(kVinylCatalogueScreen), nullptr);
    EXPECT_EQ(vinyls->GetChild(), nullptr);

    // Answering closes the message and returns to the main menu. The catalogue is looked for once
    // more after the frames, since it could also have opened late.
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 6);
    EXPECT_EQ(vinyls->GetState(), FEVinylStateManager::kStateMain);
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    EXPECT_EQ(GarageScreens::Find(kVinylCatalogueScreen), nullptr);
}

TEST_F(GarageVinylFlow, BelowTheLimitNoLimitMessageIsShown)
{
    FEVinylStateManager* vinyls = OpenVinyls();
    ASSERT_NE(vinyls, nullptr);
    // One layer below the limit is the highest count that may still take another, so this pins the
    // boundary from the other side.
    SetLayers(FEVinylStateManager::kMaxLayers - 1);
    vinyls->OnOptionSelected(FEVinylStateManager::kItemAddLayer, 0, 0);
    EXPECT_NE(vinyls->GetState(), FEVinylStateManager::kStateLayerLimit);
    // The catalogue opens, or first the online-vinyl warning that leads to it.
    EXPECT_TRUE(vinyls->GetState() == FEVinylStateManager::kStateCatalogue ||
                vinyls->GetState() == FEVinylStateManager::kStateOnlineWarning);
}
