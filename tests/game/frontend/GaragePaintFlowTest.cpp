// The paint shop opened from the garage: the paint screen over the showroom car, a colour
// accepted from the movie's wheel and selector written into the stored car at once, the price of
// 2 % of the car's price, buying it, and leaving without buying restoring the paints.
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEVisualPaint.h"
#include "game/frontend/garage/GarageScreens.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPaintFlowCar = 823;
// At 2 % this gives a paint price of 99, the number that the cash amounts in the tests are built
// around.
constexpr int32_t kPaintFlowCarPrice = 5000;

class GaragePaintFlow : public FrameworkFixture {
protected:
    // The career car, the cash and the current car are in place before the showroom is created,
    // and its pending loads are then finished by hand.
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::RegisterPaintScreen();
        env = std::make_unique<garagetest::Environment>();
        env->AddCareerCar(kPaintFlowCar, 0xCA823, garagetest::CarInfo{"mako", 2, kPaintFlowCarPrice, 0});
        env->values.ints[GarageScreens::kValueCash] = 5000;
        env->values.ints[GarageScreens::kValueCurrentCar] = kPaintFlowCar;
        FECarHeaven::Create();
        env->render.FinishLoads();
    }
    // The manager goes first, while the environment that its screens work with still exists. The
    // environment goes before the base fixture.
    void TearDown() override
    {
        FEManager::Destroy();
        env.reset();
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }

    // Takes the player's route: the garage menu, a loaded showroom car, then the paint item.
    // Returns null if the shop did not open, so each test checks the result first. The manager
    // takes over the garage, and the pointer kept here must not be used after FEManager::Destroy.
    FE::FEPaintStateManager* OpenPaint()
    {
        garage = new FECarsStateManager(0);
        Root().PushChildManager(garage, 0);
        // The framework enters the garage's screens once their pushes have run.
        Frames(Root(), 8);
        EXPECT_TRUE(garage->IsMenuReady());
        FECarHeaven* scene = FECarHeaven::Get();
        // Loads finish only when told to, and the scene notices them in Update. The car is
        // therefore brought in before the paint item is chosen.
        env->render.FinishLoads();
        scene->Update(0.0f);
        scene->Update(0.0f);
        garage->OnOptionSelected(FECarsStateManager::kItemPaint, 0, 0);
        Frames(Root(), 4);
        FE::FEPaintStateManager* paint = FE::FEPaintStateManager::Get();
        // Stands in for the movie's signal that its opening animation has ended. Without it the
        // shop could stay in its entering state and not reach colour picking.
        if (paint != nullptr && paint->GetState() == FE::FEPaintStateManager::kStateEntering)
            paint->OnEnterComplete();
        return paint;
    }
    // The object path the paint screen's functions are called on.
    std::string PaintPath() const
    {
        // The path is what stands before the function name in a recorded call:
        // "a.b.TogglePicker(1)" gives "a.b.". It is empty until the shop has made such a call.
        for (const std::string& call : movie.calls) {
            const size_t at = call.find("TogglePicker(");
            if (at != std::string::npos)
                return call.substr(0, at);
        }
        return "";
    }
    // Plants the answers that the movie gives when the shop asks for the wheel and selector
    // positions. Call it after OpenPaint, because the path comes from the recorded calls, and
    // before Accept, which reads the answers.
    void MovieColour(const char* angle, const char* saturation, const char* brightness)
    {
        const std::string at = PaintPath();
        movie.results[at + "GetCurrentHue"] = angle;
        movie.results[at + "GetCurrentSaturation"] = saturation;
        movie.results[at + "GetCurrentBrightness"] = brightness;
    }
    FECustomizationRecord* Record() { return CustomizationSession::Get().GetCustomization(); }

    // Held by pointer so that it can be built after the base set-up and destroyed at a chosen
    // point in TearDown.
    std::unique_ptr<garagetest::Environment> env;
    FECarsStateManager* garage = nullptr;
};

} // namespace

TEST_F(GaragePaintFlow, TheGarageOpensThePaintScreenWithItsPrice)
{
    FE::FEPaintStateManager* paint = OpenPaint();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(garage->GetState(), FECarsStateManager::kStatePaint);
    ASSERT_NE(FE::FEVisualPaint::Get(), nullptr);
    EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStatePicking);
    // 2 % in single precision falls just short of 100.
    EXPECT_EQ(paint->Price(), 99);
    EXPECT_EQ(FE::FEPaintStateManager::PriceOf(kPaintFlowCarPrice), 99);
    EXPECT_EQ(FE::FEVisualPaint::Get()->Model().Table().count, 8);
    EXPECT_FALSE(PaintPath().empty());
}

TEST_F(GaragePaintFlow, AnAcceptedColourIsStoredAtOnceAndBuyingChargesThePrice)
{
    FE::FEPaintStateManager* paint = OpenPaint();
    ASSERT_NE(paint, nullptr);
    FE::FEVisualPaint* screen = FE::FEVisualPaint::Get();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(Record(), nullptr);
    // Slots and paint indexes are numbered differently: slot 1 lands in paint index 0.
    screen->SelectSlot(1); // the body
    MovieColour("180", "0.25", "0.75");
    paint->Accept();
    EXPECT_TRUE(paint->ColourApplied());
    EXPECT_TRUE(movie.Called(PaintPath() + "ShowPurchaseOption()"));
    EXPECT_EQ(Record()->data.paintSet[0], 1);
    // The angle 180 selects swatch 34. Saturation and brightness differ on purpose: brightness
    // 0.75 goes to shadeA and saturation 0.25 to shadeB, so swapping them would fail.
    EXPECT_EQ(Record()->data.paintEntries[0].swatch, 34);
    EXPECT_FLOAT_EQ(Record()->data.paintEntries[0].shadeA, 0.75f);
    EXPECT_FLOAT_EQ(Record()->data.paintEntries[0].shadeB, 0.25f);
    EXPECT_EQ(Record()->data.paintEntries[0].paintKey, PaintPicker::BodyGroupKey(0));

    // With a colour applied the button only opens the question. The cash is taken after answer 1,
    // and the frames let the shop be removed.
    paint->OnPadButton4();
    EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStatePurchase);
    ASSERT_TRUE(FEDialogAnswer(1));
    Frames(Root(), 6);
    EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 5000 - 99);
    EXPECT_EQ(FE::FEPaintStateManager::Get(), nullptr);
}

// The paint costs 99: with exactly that much cash it is bought; with one less the shop says there is
// not enough cash (its message, key 0x95DF3EF1), takes nothing and stays on the paint screen with
// the colour kept for a later purchase.
TEST_F(GaragePaintFlow, APaintTheCashDoesNotCoverIsRefusedAndNothingIsTaken)
{
    struct Case {
        int32_t cash;
        bool bought;
    };
    // The two amounts lie on either side of the limit: 98 is one short and 99 is just enough,
    // leaving 0. Each case opens its own shop.
    for (const Case c : {Case{98, false}, Case{99, true}}) {
        SCOPED_TRACE(c.cash);
        env->values.ints[GarageScreens::kValueCash] = c.cash;
        FE::FEPaintStateManager* paint = OpenPaint();
        ASSERT_NE(paint, nullptr);
        ASSERT_EQ(paint->Price(), 99);
        FE::FEVisualPaint* screen = FE::FEVisualPaint::Get();
        ASSERT_NE(screen, nullptr);
        screen->SelectSlot(1);
        MovieColour("180", "0.25", "0.75");
        paint->Accept();
        // Starts just before the button because the refusal is printed at that moment. Each branch
        // must end the capture, as a second one cannot start while the first is open.
        testing::internal::CaptureStdout();
        paint->OnPadButton4();
        if (c.bought) {
            EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStatePurchase);
            ASSERT_TRUE(FEDialogAnswer(1));
            Frames(Root(), 6);
            EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 0);
            EXPECT_EQ(FE::FEPaintStateManager::Get(), nullptr);
            const std::string said = testing::internal::GetCapturedStdout();
            EXPECT_NE(said.find("garage: paint bought for 99 (cash 99 -> 0)"), std::string::npos) << said;
            // The bought case is the last one, so its garage is left for TearDown to destroy.
            continue;
        }
        EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStateNoCash);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("garage: not enough cash for the paint: it costs 99, the cash is 98; nothing bought"),
                  std::string::npos)
            << said;
        // Answer 0 closes the message. The shop returns to picking with the colour still applied,
        // so it could be bought later without choosing again.
        ASSERT_TRUE(FEDialogAnswer(0));
        Frames(Root(), 6);
        EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStatePicking);
        EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 98);
        EXPECT_TRUE(paint->ColourApplied());
        // Removes the garage and the open shop, so the next case starts from a new manager.
        FEManager::Destroy();
    }
}

TEST_F(GaragePaintFlow, LeavingWithoutBuyingRestoresThePaints)
{
    FE::FEPaintStateManager* paint = OpenPaint();
    ASSERT_NE(paint, nullptr);
    FE::FEVisualPaint* screen = FE::FEVisualPaint::Get();
    ASSERT_NE(screen, nullptr);
    FECustomizationRecord* record = Record();
    ASSERT_NE(record, nullptr);
    // Slot 0 writes several paint indexes at once. Index 7 stands for the painted ones here, and
    // index 1 must stay unset.
    screen->SelectSlot(0); // all body regions
    MovieColour("90", "0", "0");
    paint->Accept();
    ASSERT_EQ(record->data.paintSet[7], 1);
    EXPECT_EQ(record->data.paintEntries[7].swatch, 51);
    EXPECT_EQ(record->data.paintSet[1], 0); // never the wheels

    // With a colour applied, back asks first; answer 1 confirms leaving and puts the paints back.
    paint->OnPadBack();
    EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStateDiscard);
    ASSERT_TRUE(FEDialogAnswer(1));
    Frames(Root(), 6);
    EXPECT_EQ(FE::FEPaintStateManager::Get(), nullptr);
    // Slot 0 touched more than one index, so all of them are compared with the unpainted state the
    // car had on entry.
    for (int i = 0; i < PaintPicker::kPaintIndexes; ++i)
        EXPECT_EQ(record->data.paintSet[i], 0) << i;
    EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 5000);
}

TEST_F(GaragePaintFlow, BuyingBeforeAColourDoesNothingAndBackLeaves)
{
    FE::FEPaintStateManager* paint = OpenPaint();
    ASSERT_NE(paint, nullptr);
    paint->OnPadButton4(); // nothing applied yet: nothing to buy
    EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStatePicking);
    // With no colour applied there is nothing to lose, so back leaves without a question and no
    // dialog is answered here.
    paint->OnPadBack();
    Frames(Root(), 6);
    EXPECT_EQ(FE::FEPaintStateManager::Get(), nullptr);
    EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 5000);
}

// The renderer shows the car in the customisation look from the paint shop's start and in the
// normal look again once the shop has gone.
TEST_F(GaragePaintFlow, ThePaintShopShowsTheCarInTheCustomisationLookUntilItGoes)
{
    FE::FEPaintStateManager* paint = OpenPaint();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(env->look.modes, (std::vector<int32_t>{1}));
    paint->OnPadBack();
    Frames(Root(), 6);
    ASSERT_EQ(FE::FEPaintStateManager::Get(), nullptr);
    // The whole list is compared, so a repeated or extra switch of the look would fail as well.
    EXPECT_EQ(env->look.modes, (std::vector<int32_t>{1, 0}));
}

TEST_F(GaragePaintFlow, FreeModeBuysAtOnceWithoutChargingAndBackAsksToKeep)
{
    // The garage and its showroom car as the first paint visit leaves them.
    FE::FEPaintStateManager* first = OpenPaint();
    ASSERT_NE(first, nullptr);
    first->OnPadBack();
    Frames(Root(), 6);
    ASSERT_EQ(FE::FEPaintStateManager::Get(), nullptr);
    // Round 0 buys the paint and round 1 drops it, both in the same garage.
    for (int round = 0; round < 2; ++round) {
        FECarHeaven* scene = FECarHeaven::Get();
        // The showroom may be without a car after a visit to the shop. It is shown again and
        // loaded over a few updates, since the shop is opened only on a ready scene.
        if (scene->GetShownRide() == nullptr)
            scene->ShowCar(kPaintFlowCar);
        for (int i = 0; i < 3; ++i) {
            env->render.FinishLoads();
            scene->Update(0.0f);
        }
        ASSERT_TRUE(scene->IsReady());
        // Pushed directly with 1 to get free mode, because the garage's paint item used by
        // OpenPaint leads to the shop that charges.
        garage->PushChildManager(FE::CreatePaintStateManager(1), FECarsStateManager::kStatePaint);
        Frames(Root(), 4);
        FE::FEPaintStateManager* paint = FE::FEPaintStateManager::Get();
        ASSERT_NE(paint, nullptr);
        if (paint->GetState() == FE::FEPaintStateManager::kStateEntering)
            paint->OnEnterComplete();
        FE::FEVisualPaint* screen = FE::FEVisualPaint::Get();
        ASSERT_NE(screen, nullptr);
        screen->SelectSlot(1);
        MovieColour("180", "0.5", "0.5");
        paint->Accept();
        ASSERT_TRUE(paint->ColourApplied());
        FECustomizationRecord* record = Record();
        ASSERT_NE(record, nullptr);
        if (round == 0) {
            paint->OnPadButton4(); // free mode: leaves at once
        } else {
            paint->OnPadBack();
            EXPECT_EQ(paint->GetState(), FE::FEPaintStateManager::kStateKeep);
            ASSERT_TRUE(FEDialogAnswer(1)); // drop the new paint
        }
        Frames(Root(), 6);
        EXPECT_EQ(FE::FEPaintStateManager::Get(), nullptr);
        // The bought paint stays set after round 0, while round 1 must return to the unset state
        // it started from. The cash is 5000 after both.
        EXPECT_EQ(record->data.paintSet[0], round == 0 ? 1 : 0) << round;
        EXPECT_EQ(env->values.ints[GarageScreens::kValueCash], 5000);
        // Clears the paint kept by round 0. Otherwise round 1 would start with it set, and
        // restoring would give 1 instead of the expected 0.
        if (round == 0)
            record->data.paintSet[0] = 0;
    }
}
