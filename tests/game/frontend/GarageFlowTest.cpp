// The garage flows on the front-end framework: the garage menu, the car dealership, the owned
// cars and the quick-race car selection, over a player car database built in the test and
// recording stand-ins for the data values, the online layer and the render side.
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/db/SqlQuery.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/stages/CarHeavenStages.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include "game/frontend/framework/FELocalizer.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

// Drives the garage's state managers the way a player does, by menu options, pad buttons, car
// choices and dialog answers, and checks the resulting cash, cars, telemetry and movie calls. The
// fixture sets up an environment and a showroom; a test pushes a manager onto the root and calls
// Run so that transitions finish before the next input. OpenGarage, OpenCarLot and Answer chain
// into the usual path of a purchase. The two globals here are filled by hooks that SetUp installs
// and TearDown removes, and both are reset for each test.
int gGarageAutoSaves = 0;
// A logo's key with true for a hold and false for a release, in the order of the calls.
std::vector<std::pair<uint32_t, bool>> gGarageLogoHolds;

class GarageFlow : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        env = std::make_unique<Environment>();
        gGarageAutoSaves = 0;
        // The hooks capture nothing, so they report through the globals above.
        FECarsStateManager::SetAutoSavePoster([] { ++gGarageAutoSaves; });
        gGarageLogoHolds.clear();
        FECarSelectStateManager::SetLogoHold([](uint32_t key, bool hold) { gGarageLogoHolds.push_back({key, hold}); });
        // Tests that set no cash of their own start from this amount, hence sums such as 10000 -
        // 2500.
        env->values.ints[GarageScreens::kValueCash] = 10000;
        FECarHeaven::Create();
    }
    void TearDown() override
    {
        FECarsStateManager::SetAutoSavePoster(nullptr);
        FECarSelectStateManager::SetLogoHold(nullptr);
        // This entry lives in a static cache outside the environment, so a test that sets it would
        // pass it on to the next one.
        SqlQuery::integerCache["UserData"].erase(bStringHash("PINK_SLIP_CAR_1"));
        // The managers go while the environment they work on still exists; env is released after
        // them.
        FEManager::Destroy();
        env.reset();
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }
    void Run(int n = 4) { Frames(Root(), n); }

    // The garage with its panel and menu up.
    FECarsStateManager* OpenGarage(int32_t type)
    {
        auto* garage = new FECarsStateManager(type);
        // Nothing here deletes the garage: it belongs to the manager tree from now on, and the
        // returned pointer is good only until the flow closes.
        Root().PushChildManager(garage, 0);
        Run(); // the panel goes up and enters, then the menu
        EXPECT_TRUE(garage->IsMenuReady());
        EXPECT_NE(GarageScreens::Tree(), nullptr);
        return garage;
    }
    // The dealership opened from the garage, its first tier list open.
    FECarLotStateManager* OpenCarLot(FECarsStateManager* garage, int32_t item = FECarLotStateManager::kItemTier1)
    {
        // The option opens the dealership as a flow of its own, which is then picked up through
        // Get(). If it did not open, the helper reports that and returns null.
        garage->OnOptionSelected(FECarsStateManager::kItemCarLot, 0, 0);
        FECarLotStateManager* lot = FECarLotStateManager::Get();
        EXPECT_NE(lot, nullptr);
        if (lot != nullptr)
            lot->OnOptionSelected(item, 0, 0);
        return lot;
    }
    // Answers the dialog on screen with `button` and lets the transitions run.
    void Answer(FEStateManager*, int32_t button)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The manager
        // argument is unused: the answer goes to whichever dialog is on screen.
        ASSERT_NE(FEDialogScreenActive(), nullptr);
        EXPECT_TRUE(FEDialogAnswer(button));
        Run(6);
    }
    void AddCareerCars(int count, int32_t firstHandle = 1000)
    {
        // With the default handle, a count of 4 makes handles 1000 to 1003 with keys 0x10000 to
        // 0x10003. The keys do not depend on firstHandle, so a second call would repeat them.
        for (int i = 0; i < count; ++i)
            env->AddCareerCar(firstHandle + i, 0x10000u + static_cast<uint32_t>(i), CarInfo{"owned", 1, 1000, 0});
    }

    std::unique_ptr<Environment> env;
};

TEST_F(GarageFlow, LeavingAfterBuyingPostsOneAutoSaveAndWithoutChangesNone)
{
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 2500, 0});
    FECarsStateManager* garage = OpenGarage(0);
    // The first visit leaves at once and must save nothing; the second one buys a car.
    garage->OnPadBack();
    Run(6);
    EXPECT_EQ(Root().GetChild(), nullptr);
    EXPECT_EQ(gGarageAutoSaves, 0);

    garage = OpenGarage(0);
    FECarLotStateManager* lot = OpenCarLot(garage);
    lot->OnCarChosen(0);
    EXPECT_EQ(lot->GetState(), FECarLotStateManager::kStateConfirmPurchase);
    Answer(lot, 1);
    EXPECT_EQ(FECarLotStateManager::Get(), nullptr);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000 - 2500);
    // The bought car has a record of its own, and the purchase makes it the current car, so its
    // handle is read from that value.
    const int32_t bought = env->values.Int(GarageScreens::kValueCurrentCar);
    ASSERT_NE(env->db->GetCarRecord(bought), nullptr);
    EXPECT_NE(env->db->GetCarRecord(bought)->flags & FECarRecord::kFlagCustomizable, 0u);
    ASSERT_EQ(env->online.telemetry.size(), 1u);
    // The vehicle key appears as eight hexadecimal digits: 0x700 becomes 00000700.
    EXPECT_EQ(env->online.telemetry[0], "7/11 00000700~0~0");
    EXPECT_TRUE(garage->IsCarChanged());
    // The purchase only marks the garage as changed; the save is posted when the garage is left.
    EXPECT_EQ(gGarageAutoSaves, 0);
    garage->OnPadBack();
    Run(6);
    EXPECT_EQ(Root().GetChild(), nullptr);
    EXPECT_EQ(gGarageAutoSaves, 1);
}

TEST_F(GarageFlow, APriceEqualToTheCashCanBeBoughtAndOneUnitMoreCannot)
{
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 4000, 0});
    struct Case {
        int32_t cash;
        int32_t state;
    };
    for (const Case& c : {Case{4000, FECarLotStateManager::kStateConfirmPurchase},
                          Case{3999, FECarLotStateManager::kStateNoCash}}) {
        // The cash is set before the garage opens, so each round runs entirely with its own
        // amount.
        env->values.ints[GarageScreens::kValueCash] = c.cash;
        garagetest::MoneyTexts texts;
        FECarsStateManager* garage = OpenGarage(0);
        FECarLotStateManager* lot = OpenCarLot(garage);
        lot->OnOptionHighlighted(0, 0);
        // 4000 - 4000 leaves 0, which is still affordable; 3999 is one short, so the balance text
        // turns into the refusal.
        EXPECT_STREQ(lot->GetBalanceText(), c.cash == 4000 ? "^$0" : "^NOT ENOUGH");
        lot->OnCarChosen(0);
        EXPECT_EQ(lot->GetState(), c.state) << c.cash;
        EXPECT_NE(FEDialogScreenActive(), nullptr);
        // The dialog is still up, so the managers and the screens are cleared to let the next
        // round start from an empty root.
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
}

TEST_F(GarageFlow, ThirtyCareerCarsShowTheLimitDialogForEveryChoice)
{
    AddCareerCars(30);
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 100, 0});
    env->AddStockCar(701, 0x701, CarInfo{"pink", 1, 100, 1});
    // The pink slip list gets its one car from this entry, whose value is the handle of stock car
    // 701.
    SqlQuery::integerCache["UserData"][bStringHash("PINK_SLIP_CAR_1")] = 701;
    for (int32_t item : {FECarLotStateManager::kItemTier1, FECarLotStateManager::kItemPinkSlips}) {
        FECarsStateManager* garage = OpenGarage(0);
        FECarLotStateManager* lot = OpenCarLot(garage, item);
        ASSERT_EQ(lot->GetCurrentList()->size(), 1u) << item;
        // The price of 100 is far below the cash, so the limit is the only reason to refuse the
        // choice.
        lot->OnCarChosen(0);
        EXPECT_EQ(lot->GetState(), FECarLotStateManager::kStateCareerLimit) << item;
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000);
}

TEST_F(GarageFlow, FifthCarAchievementComesWithTheSixthCareerCar)
{
    AddCareerCars(4);
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 100, 0});
    FECarsStateManager* garage = OpenGarage(0);
    for (int purchase = 1; purchase <= 2; ++purchase) {
        // A purchase closes the dealership, so it is opened again for each round.
        FECarLotStateManager* lot = OpenCarLot(garage);
        lot->OnCarChosen(0);
        Answer(lot, 1);
        // Four owned cars and the first purchase make five, which awards nothing yet; the second
        // purchase makes six and brings the award.
        EXPECT_EQ(env->online.achievements.size(), purchase == 1 ? 0u : 1u) << purchase;
    }
    EXPECT_EQ(env->online.achievements, (std::vector<std::string>{"ACH_FIFTH_CAR"}));
    EXPECT_EQ(env->online.syncs, 1);
}

TEST_F(GarageFlow, ACarThatCannotBeMadeChargesAndChangesNothing)
{
    // 29 career and 31 collection cars: below the career limit, but the database holds no more.
    AddCareerCars(29);
    for (int i = 0; i < 31; ++i)
        env->AddCareerCar(2000 + i, 0x20000u + static_cast<uint32_t>(i), CarInfo{"kept", 1, 0, 0},
                          CarGarage::kSecondGroupBit);
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 900, 0});
    // A known current car, so that a purchase that fails halfway would show as a changed value.
    env->values.ints[GarageScreens::kValueCurrentCar] = 1000;
    FECarsStateManager* garage = OpenGarage(0);
    FECarLotStateManager* lot = OpenCarLot(garage);
    lot->OnCarChosen(0);
    ASSERT_EQ(lot->GetState(), FECarLotStateManager::kStateConfirmPurchase);
    // The button is passed straight to the dealership, so the state is read before any frame has
    // run. The lack of room shows only now, after the confirmation, and must be found before the
    // cash is taken.
    lot->OnDialogButton(1);
    EXPECT_EQ(lot->GetState(), FECarLotStateManager::kStateCareerLimit);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCurrentCar), 1000);
    EXPECT_TRUE(env->online.achievements.empty());
    EXPECT_TRUE(env->online.telemetry.empty());
    EXPECT_FALSE(garage->IsCarChanged());
}

TEST_F(GarageFlow, SellingCreditsTheResaleValueCutTowardZero)
{
    env->AddCareerCar(801, 0x801, CarInfo{"aaa", 1, 4115, 0}); // resale 4115 x 0.3 = 1234.5
    env->AddCareerCar(802, 0x802, CarInfo{"bbb", 1, 0, 0});    // resale 0
    env->AddCareerCar(803, 0x803, CarInfo{"ccc", 1, 500, 0});
    FECarsStateManager* garage = OpenGarage(0);
    garage->OnOptionSelected(FECarsStateManager::kItemMyCars, 0, 0);
    FEMyCarsStateManager* cars = FEMyCarsStateManager::Get();
    ASSERT_NE(cars, nullptr);
    ASSERT_EQ(cars->GetList().size(), 3u);
    cars->HighlightCar(0);
    // Button 4 asks to sell or remove the highlighted car; the state shows which of the two is
    // offered.
    cars->OnPadButton4();
    ASSERT_EQ(cars->GetState(), FEMyCarsStateManager::kStateSell);
    EXPECT_EQ(cars->GetResaleValue(), 1234);
    Answer(cars, 1);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000 + 1234);
    // The record itself is gone from the database, not just its row in the list.
    EXPECT_EQ(env->db->GetCarRecord(801), nullptr);
    ASSERT_EQ(env->online.telemetry.size(), 1u);
    EXPECT_EQ(env->online.telemetry[0], "12/11 00000801~");
    // The highlight moved to the next remaining car, which became the current car.
    EXPECT_EQ(cars->GetHighlighted(), 1);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCurrentCar), 802);
    EXPECT_TRUE(garage->IsCarChanged());

    cars->OnPadButton4();
    ASSERT_EQ(cars->GetState(), FEMyCarsStateManager::kStateSell);
    EXPECT_EQ(cars->GetResaleValue(), 0);
    Answer(cars, 1);
    EXPECT_EQ(env->online.telemetry.size(), 1u); // a resale of 0 sends nothing
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000 + 1234);
    // Positions in the list do not close up after a sale: with the cars at 0 and 1 sold, the one
    // left is still at 2.
    EXPECT_EQ(cars->GetHighlighted(), 2);
    // One car left: selling and removing are no longer offered.
    EXPECT_TRUE(cars->IsOnlyOneCar());
    cars->OnPadButton4();
    EXPECT_EQ(cars->GetState(), FEMyCarsStateManager::kStateList);
}

TEST_F(GarageFlow, PinkSlipAndSpecialCarsAreRemovedNeverSold)
{
    FECarRecord& pink = env->AddCareerCar(811, 0x811, CarInfo{"aaa", 1, 3000, 0});
    // The flag byte marks this car as a pink slip car; the next one is made special by the last
    // field of its CarInfo.
    pink.flagByte = 1;
    env->AddCareerCar(812, 0x812, CarInfo{"bbb", 1, 3000, 0, true});
    // The third car keeps the list from coming down to a single car, for which button 4 would
    // offer nothing.
    env->AddCareerCar(813, 0x813, CarInfo{"ccc", 1, 3000, 0});
    FECarsStateManager* garage = OpenGarage(0);
    garage->OnOptionSelected(FECarsStateManager::kItemMyCars, 0, 0);
    FEMyCarsStateManager* cars = FEMyCarsStateManager::Get();
    ASSERT_NE(cars, nullptr);
    for (int32_t index : {0, 1}) {
        cars->HighlightCar(index);
        EXPECT_FALSE(cars->IsSellable()) << index;
        cars->OnPadButton4();
        EXPECT_EQ(cars->GetState(), FEMyCarsStateManager::kStateRemove) << index;
        // Declining returns to the list with both cars kept, so the next index can be tried.
        Answer(cars, 0);
        EXPECT_EQ(cars->GetState(), FEMyCarsStateManager::kStateList);
    }
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000);
}

TEST_F(GarageFlow, CarSelectionGroupsChoicesAndLogos)
{
    env->AddCareerCar(901, 0x901, CarInfo{"zeta", 2, 0, 0});
    env->AddStockCar(911, 0x911, CarInfo{"beta", 1, 100, 0});
    env->AddStockCar(912, 0x912, CarInfo{"alpha", 1, 100, 0});
    env->AddStockCar(913, 0x913, CarInfo{"gamma", 3, 100, 2});
    env->AddStockCar(914, 0x914, CarInfo{"omega", 4, 100, 3}); // class 0x80000: no group
    auto* select = static_cast<FECarSelectStateManager*>(CreateCarSelectStateManager());
    Root().PushChildManager(select, 0);
    // The lists are built by hand because no frame has run since the push.
    select->BuildLists();
    EXPECT_EQ(select->GetGroup(FECarSelectStateManager::kCareer).size(), 1u);
    ASSERT_EQ(select->GetGroup(FECarSelectStateManager::kTier1).size(), 2u);
    // Cars in a tier are sorted by name: alpha (912) comes before beta (911), although it was
    // added later.
    EXPECT_EQ(select->GetGroup(FECarSelectStateManager::kTier1)[0].handle, 912);
    EXPECT_EQ(select->GetGroup(FECarSelectStateManager::kTier3).size(), 1u);
    size_t total = 0;
    for (int g = 0; g < FECarSelectStateManager::kGroups; ++g)
        total += select->GetGroup(g).size();
    // One career car, two of tier 1 and one of tier 3; the omega car is counted nowhere.
    EXPECT_EQ(total, 4u);

    select->SelectGroup(FECarSelectStateManager::kTier1);
    select->HighlightCar(1);
    // Neither number names a group, so both the group and the highlight must stay as they were.
    for (int32_t group : {6, -1}) {
        select->SelectGroup(group);
        EXPECT_EQ(select->GetCurrentGroup(), &select->GetGroup(FECarSelectStateManager::kTier1));
        EXPECT_EQ(select->GetHighlighted(), 1);
    }
    select->HighlightCar(0);
    ASSERT_EQ(gGarageLogoHolds.size(), 3u); // hold, then release before the next hold
    EXPECT_TRUE(gGarageLogoHolds[0].second);
    // The release carries the key of the first hold, so a logo does not stay held when the
    // highlight moves on.
    EXPECT_EQ(gGarageLogoHolds[1], std::make_pair(gGarageLogoHolds[0].first, false));
    EXPECT_TRUE(gGarageLogoHolds[2].second);

    // An index outside the group writes no car and leaves the flow running.
    select->ChooseCar(-1);
    EXPECT_FALSE(env->values.Written(GarageScreens::kValueQuickRaceCar));
    EXPECT_EQ(select->GetStatus(), FEStateManager::kStatusNone);
    select->SelectGroup(FECarSelectStateManager::kTier3);
    EXPECT_EQ(select->GetHighlighted(), 0);
    select->ChooseCar(0);
    // The stored value is the car's handle, not its index in the group.
    EXPECT_EQ(env->values.Int(GarageScreens::kValueQuickRaceCar), 913);
    EXPECT_EQ(select->GetExitCode(), 0);
    Run();
    EXPECT_EQ(Root().GetChild(), nullptr);
}

// The car choice of one tier (the online game room's): only that tier's cars, the choice handed
// to the asking flow (which may refuse a car), and the lists built again for a new tier.
struct TierChoice {
    // Static because Hook receives only a tier and a car and has no object to write to. Both
    // fields outlive a test, so the test sets them before use.
    static inline std::vector<std::pair<int32_t, int32_t>> asked;
    static inline bool accept = true;
    static bool Hook(int32_t tier, int32_t car)
    {
        asked.push_back({tier, car});
        return accept;
    }
};

TEST_F(GarageFlow, ATiersCarChoiceListsThatTiersCarsAndHandsTheChoiceOn)
{
    env->AddCareerCar(901, 0x901, CarInfo{"zeta", 2, 0, 0});
    env->AddCareerCar(902, 0x902, CarInfo{"eta", 1, 0, 0});
    env->AddStockCar(911, 0x911, CarInfo{"beta", 1, 100, 0});
    env->AddStockCar(913, 0x913, CarInfo{"gamma", 2, 100, 1});
    TierChoice::asked.clear();
    // The first choice is to be refused, which shows that the hook's answer decides whether the
    // flow ends.
    TierChoice::accept = false;
    auto* select = static_cast<FECarSelectStateManager*>(CreateTierCarSelectStateManager(2, &TierChoice::Hook));
    Root().PushChildManager(select, 0);
    Run();
    ASSERT_NE(FEScreenManager::Get().FindScreen(GarageScreens::kCarSelectScreen), nullptr);
    EXPECT_EQ(select->GetTier(), 2);
    const auto handles = [&] {
        std::vector<int32_t> all;
        // Handles are gathered group by group, so the career cars come before the stock cars in
        // the result.
        for (int g = 0; g < FECarSelectStateManager::kGroups; ++g)
            for (const FECarListEntry& e : select->GetGroup(g))
                all.push_back(e.handle);
        return all;
    };
    EXPECT_EQ(handles(), (std::vector<int32_t>{901, 913})) << "only the tier's cars";

    // A car the asking flow refuses keeps the choice open; one it takes ends it with code 2, and
    // the quick race's car is left alone.
    select->SelectGroup(FECarSelectStateManager::kCareer);
    select->ChooseCar(0);
    // The hook receives the tier and the car's handle: index 0 of the career group is 901, the
    // only owned car of tier 2.
    ASSERT_EQ(TierChoice::asked, (std::vector<std::pair<int32_t, int32_t>>{{2, 901}}));
    EXPECT_EQ(select->GetStatus(), FEStateManager::kStatusNone);

    // The tier changes while the choice is open: the tier's cars, shown again by the screen.
    const std::string path = FEScreenManager::Get().FindScreen(GarageScreens::kCarSelectScreen)->GetScreenPath();
    // Cleared so that the Load call found below can only come from the refresh.
    movie.calls.clear();
    select->RefreshCarList(1);
    EXPECT_EQ(handles(), (std::vector<int32_t>{902, 911}));
    EXPECT_EQ(select->GetCurrentGroup(), &select->GetGroup(FECarSelectStateManager::kCareer)) << "the group stays";
    EXPECT_TRUE(movie.Called(path + ".Load()"));
    TierChoice::accept = true;
    // The same index now means another car: the rebuilt career group holds 902 instead of 901.
    select->ChooseCar(0);
    EXPECT_EQ(TierChoice::asked.back(), std::make_pair(1, 902));
    EXPECT_EQ(select->GetExitCode(), 2);
    EXPECT_FALSE(env->values.Written(GarageScreens::kValueQuickRaceCar));
    Run();
    EXPECT_EQ(Root().GetChild(), nullptr);
}

TEST_F(GarageFlow, CollectionGarageBlocksItsEntriesUntilACollectionCarExists)
{
    // Type 1 opens the collection garage and type 0 the career garage.
    FECarsStateManager* garage = OpenGarage(1);
    garage->OnOptionSelected(FECarsStateManager::kItemMyCars, 0, 0);
    EXPECT_EQ(garage->GetState(), FECarsStateManager::kStateNoCollectionCar);
    // The notice has to be answered before the menu takes another option.
    Answer(garage, 0);
    EXPECT_EQ(garage->GetState(), FECarsStateManager::kStateMenu);
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 100, 0});
    FECarLotStateManager* lot = OpenCarLot(garage);
    lot->OnCarChosen(0);
    EXPECT_EQ(lot->GetState(), FECarLotStateManager::kStateConfirmCollection);
    Answer(lot, 1);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000); // added free of charge
    // One car now belongs to the collection, so the option refused at the start opens the list.
    EXPECT_FALSE(garage->CountNoCollectionCars());
    garage->OnOptionSelected(FECarsStateManager::kItemMyCars, 0, 0);
    EXPECT_EQ(garage->GetState(), FECarsStateManager::kStateMyCars);
}

// The calls a screen's movie received, by function name, with their arguments.
std::vector<std::string> GaragePanelCalls(const FrameworkMovieRecorder& movie, const std::string& name)
{
    std::vector<std::string> out;
    for (const std::string& call : movie.calls) {
        // The dot and the bracket are part of the search, so a longer function name that only
        // begins with this one does not match. The result starts after the dot: "path.Name(1)"
        // gives "Name(1)".
        const size_t at = call.find("." + name + "(");
        if (at != std::string::npos)
            out.push_back(call.substr(at + 1));
    }
    return out;
}

TEST_F(GarageFlow, PanelInterleavesBarsAndPricesAgainstTheCash)
{
    env->AddCareerCar(950, 0x950, CarInfo{"mako", 3, 0, 0});
    OpenGarage(0);
    Run();
    ASSERT_TRUE(FE::FECars::Exists());
    movie.calls.clear();
    // With no car shown there is nothing to describe, so the panel must not send the call.
    FE::FECars::UpdateCarInfoWithCost(500, "caption"); // no car in the showroom yet
    EXPECT_TRUE(GaragePanelCalls(movie, "UpdateCarInfo").empty());

    // The first three values and the last three are paired up for the movie: 1 with 0.25, 2 with
    // 0.5 and 3 with 0.75.
    FE::FECars::UpdatePerformanceBars(1.0f, 2.0f, 3.0f, 0.25f, 0.5f, 0.75f);
    EXPECT_EQ(GaragePanelCalls(movie, "UpdatePerformanceBars"),
              (std::vector<std::string>{
                  "UpdatePerformanceBars(1.000000,0.250000,2.000000,0.500000,3.000000,0.750000)"}));
    ASSERT_TRUE(FECarHeaven::Get()->ShowCar(950));
    garagetest::MoneyTexts texts;
    ASSERT_TRUE(texts.loaded);
    env->values.ints[GarageScreens::kValueCash] = 500;
    struct Case {
        int32_t cost;
        const char* balanceAndRest;
    };
    // With 500 in cash, a cost of 500 leaves $0 and passes true; 501 gives the refusal text and
    // false.
    for (const Case& c : {Case{500, ",^$0,caption,true)"}, Case{501, ",^NOT ENOUGH,caption,false)"}}) {
        movie.calls.clear();
        FE::FECars::UpdateCarInfoWithCost(c.cost, "caption");
        const std::vector<std::string> calls = GaragePanelCalls(movie, "UpdateCarInfo");
        ASSERT_EQ(calls.size(), 1u) << c.cost;
        const std::string tail = c.balanceAndRest;
        const std::string costAndCash = ",^3,^$" + std::to_string(c.cost) + ",^$500,";
        // Only the middle and the end of the call are compared; what comes before the tier is left
        // open.
        EXPECT_NE(calls[0].find(costAndCash), std::string::npos) << calls[0]; // tier, cost, cash
        EXPECT_EQ(calls[0].substr(calls[0].size() - tail.size()), tail) << calls[0];
    }
}

TEST_F(GarageFlow, RemovingTheLastCollectionCarClosesTheFlowAndHidesTheCar)
{
    // The group bit puts the car into the collection instead of the career.
    env->AddCareerCar(960, 0x960, CarInfo{"mako", 1, 0, 0}, CarGarage::kSecondGroupBit);
    FECarsStateManager* garage = OpenGarage(1);
    garage->OnOptionSelected(FECarsStateManager::kItemMyCars, 0, 0);
    FEMyCarsStateManager* cars = FEMyCarsStateManager::Get();
    ASSERT_NE(cars, nullptr);
    ASSERT_EQ(cars->GetList().size(), 1u);
    cars->HighlightCar(0);
    // Here the last car can be removed, while in the career garage button 4 does nothing once a
    // single car is left.
    cars->OnPadButton4();
    ASSERT_EQ(cars->GetState(), FEMyCarsStateManager::kStateRemoveFromCollection);
    Answer(cars, 1);
    // The flow has closed itself, so cars must not be used from here on.
    EXPECT_EQ(FEMyCarsStateManager::Get(), nullptr);
    EXPECT_EQ(env->db->GetCarRecord(960), nullptr);
    EXPECT_EQ(FECarHeaven::Get()->GetChosenCarHandle(), -1);
    EXPECT_FALSE(FECarHeaven::Get()->IsCarVisible());
    EXPECT_TRUE(garage->IsCarChanged());
    ASSERT_NE(GarageScreens::Tree(), nullptr);
    // The menu tree is back to a single level.
    EXPECT_EQ(GarageScreens::Tree()->Depth(), 1);
}

TEST_F(GarageFlow, MovieIndexesOutsideTheListsAreIgnored)
{
    env->AddCareerCar(970, 0x970, CarInfo{"mako", 1, 100, 0});
    env->AddCareerCar(971, 0x971, CarInfo{"zeta", 1, 100, 0});
    env->AddStockCar(972, 0x972, CarInfo{"alpha", 1, 100, 0});
    FECarsStateManager* garage = OpenGarage(0);
    FECarLotStateManager* lot = OpenCarLot(garage);
    // The list holds one car, so 0 is the only valid index and 1 is already past the end.
    for (int32_t index : {-1, 1, 203, 100000}) {
        lot->OnCarChosen(index);
        EXPECT_EQ(lot->GetState(), FECarLotStateManager::kStateMenu) << index;
    }
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    lot->OnPadBack(); // nothing highlighted in the car list: back returns to the tiers
    Run(6);
    ASSERT_EQ(FECarLotStateManager::Get(), lot);
    lot->OnPadBack(); // at the tiers: the dealership closes
    Run(6);
    EXPECT_EQ(FECarLotStateManager::Get(), nullptr);
    garage->OnOptionSelected(FECarsStateManager::kItemMyCars, 0, 0);
    FEMyCarsStateManager* cars = FEMyCarsStateManager::Get();
    ASSERT_NE(cars, nullptr);
    // A valid highlight comes first; an ignored index must leave it at 1 and not move it back to
    // 0.
    cars->HighlightCar(1);
    for (int32_t index : {-3, 2, 5000}) {
        cars->HighlightCar(index);
        EXPECT_EQ(cars->GetHighlighted(), 1) << index;
    }
    // Taken before the option so that the test sees a write made by it, and not merely a value
    // that was right already.
    const size_t writes = env->values.writes.size();
    cars->OnOptionSelected(FEMyCarsStateManager::kItemMakeCurrent, 0, 0);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCurrentCar), 971);
    EXPECT_GT(env->values.writes.size(), writes);
}

TEST_F(GarageFlow, ImpoundDealershipCannotBeLeftAndEndsAfterThePurchase)
{
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 800, 0});
    // The dealership is put straight onto the root, with no garage around it.
    auto* lot = static_cast<FECarLotStateManager*>(CreateCarLotStateManager(1));
    Root().PushChildManager(lot, 0);
    Run(); // the panel goes up and enters, then the menu
    ASSERT_EQ(lot->GetState(), FECarLotStateManager::kStateMenu);
    lot->OnOptionSelected(FECarLotStateManager::kItemTier1, 0, 0);
    lot->OnPadBack();
    Run(6);
    EXPECT_EQ(FECarLotStateManager::Get(), lot); // back at the tier level stays
    // The car list was left by the back button, so the tier is chosen again before a car can be
    // picked.
    lot->OnOptionSelected(FECarLotStateManager::kItemTier1, 0, 0);
    lot->OnOptionHighlighted(0, 0);
    lot->OnCarChosen(0);
    ASSERT_EQ(lot->GetState(), FECarLotStateManager::kStateConfirmPurchase);
    Answer(lot, 1);
    EXPECT_EQ(FECarLotStateManager::Get(), nullptr);
    EXPECT_EQ(Root().GetChild(), nullptr);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000 - 800);
    // No garage remains that could post the save on leaving, so the purchase has to post it.
    EXPECT_EQ(gGarageAutoSaves, 1); // the replacement is saved at once
}

TEST_F(GarageFlow, CollectionDealershipPricesNothingAndOffersToAdd)
{
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 800, 0});
    garagetest::MoneyTexts texts;
    FECarsStateManager* garage = OpenGarage(1);
    FECarLotStateManager* lot = OpenCarLot(garage);
    // Only the calls made by the highlight are to be looked at.
    movie.calls.clear();
    lot->OnOptionHighlighted(0, 0);
    EXPECT_FALSE(GaragePanelCalls(movie, "HideCashCost").empty());
    EXPECT_TRUE(GaragePanelCalls(movie, "ShowCashCost").empty());
    const std::vector<std::string> buttons = GaragePanelCalls(movie, "SetButtonText");
    ASSERT_FALSE(buttons.empty());
    // The label may be set more than once; the last call is the one that counts on screen.
    EXPECT_EQ(buttons.back(), "SetButtonText(A,~CUST_MYCARS_ADD)");
    // The price of 800 is not taken off the 10000.
    EXPECT_STREQ(lot->GetBalanceText(), "^$10000"); // nothing to pay: the balance is the cash
}

TEST_F(GarageFlow, PauseMenuOpensFromTheGarageButNotInsideACarList)
{
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 800, 0});
    FECarsStateManager* garage = OpenGarage(0);
    FECarLotStateManager* lot = OpenCarLot(garage); // a car list is open: no pause menu
    lot->OnPadStart();
    EXPECT_FALSE(FEIsPauseFlowUp());
    lot->OnPadBack(); // back to the tiers
    Run(6);
    ASSERT_EQ(FECarLotStateManager::Get(), lot);
    lot->OnPadBack(); // the dealership closes
    Run(6);
    ASSERT_EQ(FECarLotStateManager::Get(), nullptr);
    // This time the request reaches the garage as a command instead of the pad's start button.
    garage->OnCommand(FEStateManager::kCommandEsc);
    EXPECT_TRUE(FEIsPauseFlowUp());
    EXPECT_NE(garage->GetChild(), nullptr);
}

} // namespace

// The engine core with no texture packs to read: every resource file it is asked for is at once
// done.
struct GarageNoTexturePacks : FlowHooks::IEngineCore {
    // Null means that no file was queued, and the callback is not called.
    QueuedFile* StartResourceFile(const char*, int32_t, uint32_t, int32_t, const char*, ResourceFileCallback,
                                  void*) override
    {
        return nullptr;
    }
};

TEST_F(GarageFlow, WithoutAShowroomTheGarageLoadsItAndPutsThePanelUpAfterwards)
{
    GarageNoTexturePacks core;
    // core is a local, so the previous one is kept and put back before the test returns.
    FlowHooks::IEngineCore* previousCore = FlowHooks::EngineCore::Install(&core);
    // SetUp has already made a showroom; without this the garage would find it and load nothing.
    FECarHeaven::Destroy();
    // The showroom's load runs as stages of this sequencer, so it must exist before the garage
    // starts.
    GameFlow::CreateGlobalSequencer();
    auto* garage = new FECarsStateManager(0);
    Root().PushChildManager(garage, 0);
    Run();
    // The showroom's load runs; the panel waits for it.
    ASSERT_NE(GameFlow::LoadCarHeavenStage::Get(), nullptr);
    EXPECT_NE(garage->GetState(), FECarsStateManager::kStatePanel);
    // A second start while the load runs starts no second load.
    EXPECT_EQ(GameFlow::LoadCarHeavenStage::Start(1), nullptr);
    bool emptied = false;
    // The bound turns a load that never ends into a failed check instead of a hang. Frames run
    // alongside the stages because the garage has to notice that the showroom is there.
    for (int i = 0; i < 2000 && !emptied; ++i) {
        emptied = GameFlow::RunStages();
        Run(1);
    }
    EXPECT_TRUE(emptied);
    EXPECT_EQ(GameFlow::LoadCarHeavenStage::Get(), nullptr);
    Run(); // the panel has entered: the menu goes up and enters
    EXPECT_TRUE(garage->IsMenuReady());
    // The sequencer goes first, while the core its stages worked with is still installed.
    GameFlow::DestroyGlobalSequencer();
    FlowHooks::EngineCore::Install(previousCore);
}

TEST_F(GarageFlow, AGarageGoneBeforeTheShowroomLoadedPutsNothingUp)
{
    GarageNoTexturePacks core;
    FlowHooks::IEngineCore* previousCore = FlowHooks::EngineCore::Install(&core);
    FECarHeaven::Destroy();
    GameFlow::CreateGlobalSequencer();
    auto* garage = new FECarsStateManager(0);
    Root().PushChildManager(garage, 0);
    Run();
    ASSERT_NE(GameFlow::LoadCarHeavenStage::Get(), nullptr);
    // The player backs out while the load is still running.
    garage->OnPadBack();
    Run();
    // The garage is destroyed with its load still queued, so the stages finish with nobody waiting
    // for them.
    FEManager::Destroy();
    EXPECT_EQ(FECarsStateManager::Get(), nullptr);
    bool emptied = false;
    // Only the stages run here: the managers are gone and have no frames to process.
    for (int i = 0; i < 2000 && !emptied; ++i)
        emptied = GameFlow::RunStages();
    EXPECT_TRUE(emptied);
    GameFlow::DestroyGlobalSequencer();
    FlowHooks::EngineCore::Install(previousCore);
}

TEST_F(GarageFlow, ThePurchaseQuestionNamesTheCarAndItsPrice)
{
    FECarRecord& car = env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 2500, 0});
    nrtools::LanguagePack pack;
    // The name is stored under the key derived from this car's record, the one the question looks
    // up.
    pack.texts[CarDisplayNameKey(car)] = "Mako GT";
    // The first argument is filled in as text and the second as a number without decimals, so a
    // price of 2500 reads $2500.
    pack.texts[FECarLotStateManager::kPurchaseQuestionKey] = "Buy {0:s} for ${1:f.0}?";
    const std::vector<uint8_t> bytes = nrtools::WriteLanguagePack(pack);
    FELanguageTableData table;
    ASSERT_EQ(table.Load(bytes.data(), bytes.size()), FELanguageTableData::LoadResult::Ok);
    // Registered before the car is chosen, since the question's text is put together when the
    // dialog opens.
    ASSERT_TRUE(FELocalizer::AddTable(&table));
    FECarsStateManager* garage = OpenGarage(0);
    FECarLotStateManager* lot = OpenCarLot(garage);
    lot->OnCarChosen(0);
    EXPECT_EQ(lot->GetState(), FECarLotStateManager::kStateConfirmPurchase);
    EXPECT_STREQ(FE::FEDialogConfig::Current().message, "Buy Mako GT for $2500?");
    EXPECT_EQ(FE::FEDialogConfig::Current().buttonCount, 2);
    // Declining charges nothing.
    Answer(lot, 0);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 10000);
    // The table is a local; left registered, it would be a dangling pointer in the localizer.
    FELocalizer::RemoveTable(&table);
}

namespace {
// The online room's car choices as they arrive at its port: {car handle, player index}.
void GarageRecordOnlineChoice(const Pellian::Message& message, void* user)
{
    // The vector is the user pointer given when the handler was registered.
    auto* choices = static_cast<std::vector<std::pair<int32_t, int32_t>>*>(user);
    int32_t player = -1;
    // The player index is the 4 bytes at offset 16, so a message needs at least 20 bytes to hold
    // it; for a shorter one the index stays -1.
    if (message.size >= 20)
        std::memcpy(&player, reinterpret_cast<const uint8_t*>(&message) + 16, 4);
    choices->push_back({static_cast<int32_t>(message.filter), player});
}
} // namespace

TEST_F(GarageFlow, AnOnlinePickTellsTheRoomTheHighlightedCarAndLeaves)
{
    env->AddCareerCar(811, 0x811, CarInfo{"aaa", 1, 100, 0});
    env->AddCareerCar(812, 0x812, CarInfo{"bbb", 2, 100, 0});
    // The post office of a started event system (started here when it is not).
    struct HeapBlocks : EventSys::IAllocator {
        void* Allocate(std::size_t size, const char*) override { return ::operator new(size); }
        void Free(void* p, std::size_t, const char*) override { ::operator delete(p); }
    } blocks;
    // Remembered so that the test shuts down only an event system it started itself.
    const bool startedEvents = Pellian::System::Get() == nullptr;
    if (startedEvents) {
        ASSERT_EQ(EventSys::GetAllocator(), nullptr);
        EventSys::Config config;
        // blocks is a local of this test, so the Shutdown at the end has to come before it goes
        // out of scope.
        config.allocator = &blocks;
        for (uint32_t& size : config.queueSize)
            size = 1024;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
    }
    std::vector<std::pair<int32_t, int32_t>> choices;
    uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(&GarageRecordOnlineChoice, &choices, 0xFA01DD65u, 0, true), 0x20D60DBFu);
    // A handler id of 0 would mean that the registration failed.
    ASSERT_NE(handler, 0u);

    auto* cars = new FEMyCarsStateManager(1, 1);
    Root().PushChildManager(cars, 0);
    Run();
    cars->OnOptionSelected(FEMyCarsStateManager::kItemCareer, 0, 0);
    ASSERT_EQ(cars->GetList().size(), 2u);
    // A highlight outside the list moves nothing: the car sent is the one last highlighted.
    cars->HighlightCar(1);
    cars->HighlightCar(7);
    EXPECT_EQ(cars->GetHighlighted(), 1);
    // Moving the highlight alone tells the room nothing.
    EXPECT_TRUE(choices.empty());
    // Read before the choice, since choosing a car sends the flow on its way out.
    const int32_t picked = cars->GetList()[1].handle;
    cars->OnCarChosen(1);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].first, picked);
    // 0 instead of the -1 default shows that the message was long enough to carry a player index.
    EXPECT_EQ(choices[0].second, 0);
    EXPECT_TRUE(cars->IsExiting());
    // The pick leaves the current career car as it was.
    EXPECT_FALSE(env->values.Written(GarageScreens::kValueCurrentCar));

    // The handler holds the address of choices, so it is removed before that vector goes out of
    // scope.
    Pellian::Handler::Unregister(&handler);
    Run(6);
    if (startedEvents)
        EventSys::Shutdown();
}

// Picking a car for the online room shows the highlighted car in the room's screen: its three
// ratings ("%f") and its tier as the localised tier word and the tier number.
TEST_F(GarageFlow, AnOnlinePickShowsTheHighlightedCarsRatingsAndTierInTheRoom)
{
    env->AddCareerCar(813, 0x813, CarInfo{"ccc", 2, 100, 0});
    nrtools::LanguagePack pack;
    pack.texts[0xEC03702Bu] = "Tier";
    const std::vector<uint8_t> bytes = nrtools::WriteLanguagePack(pack);
    FELanguageTableData table;
    ASSERT_EQ(table.Load(bytes.data(), bytes.size()), FELanguageTableData::LoadResult::Ok);
    ASSERT_TRUE(FELocalizer::AddTable(&table));
    // The room's screen, a plain screen here.
    const FEScreenRow* found = FEScreenTable::Find(17);
    // Kept by value, because registering id 17 again may overwrite the row found points to. If
    // there was no row, a plain one is put back at the end.
    const FEScreenRow kept = found != nullptr ? *found : FEScreenRow{17, "OnlineGameRoom", nullptr};
    ASSERT_TRUE(FEScreenTable::Register(17, "OnlineGameRoom", nullptr));
    FEScreenManager::Get().PushScreen(17);
    auto* cars = new FEMyCarsStateManager(1, 1);
    Root().PushChildManager(cars, 0);
    Run();
    cars->OnOptionSelected(FEMyCarsStateManager::kItemCareer, 0, 0);
    ASSERT_EQ(cars->GetList().size(), 1u);
    // Opening the list may have called the movie already; only what the highlight sends is
    // compared.
    movie.calls.clear();
    cars->HighlightCar(0);
    // If the room's screen is not up, the placeholder matches no call and the comparison fails,
    // instead of the test reading through a null pointer.
    const std::string room = FEScreenManager::Get().FindScreen(17) != nullptr
                                 ? FEScreenManager::Get().FindScreen(17)->GetScreenPath()
                                 : std::string("<no room>");
    std::vector<std::string> said;
    // Keeps the calls that begin with the room's path and cuts the path off; calls to other
    // screens are left out.
    for (const std::string& call : movie.calls)
        if (call.rfind(room + ".", 0) == 0)
            said.push_back(call.substr(room.size() + 1));
    // The expected ratings come from running the stats command for the same car, so the test does
    // not depend on fixed numbers.
    DALVehicleCommands::GetSliderStats stats(813);
    stats.Execute();
    char bars[160];
    std::snprintf(bars, sizeof bars, "UpdatePerformanceBars(%f,%f,%f)", double(stats.bar1), double(stats.bar2),
                  double(stats.bar3));
    // The whole list is compared, so an extra call or another order fails as well.
    EXPECT_EQ(said, (std::vector<std::string>{bars, "SetCarTier(^Tier 2)"}));
    FEManager::Destroy();
    FEScreenManager::Get().Clear();
    // The row is put back after the managers and screens that used it are gone.
    FEScreenTable::Register(kept.id, kept.movie, kept.factory);
    FELocalizer::RemoveTable(&table);
}

// The career garage works on a car the career owns: a current car that is not one of the owned
// customisable cars (the default car a new career starts with) gives way to the first owned car,
// which a showroom showing another car then shows; an owned current car stays, and the collection
// garage changes nothing.
TEST_F(GarageFlow, TheCareerGarageWorksOnAnOwnedCarWhenTheCurrentCarIsNotOne)
{
    struct Case {
        int32_t type;
        int32_t current;
        int32_t expected;
    };
    // 700 is a stock car, so the career garage replaces it with 950, the first owned one; 951 is
    // owned and stays; type 1 keeps even 700.
    const Case cases[] = {{0, 700, 950}, {0, 951, 951}, {1, 700, 700}};
    env->AddStockCar(700, 0x700, CarInfo{"mako", 1, 2500, 0});
    env->AddCareerCar(950, 0x950, CarInfo{"owned", 1, 1000, 0});
    env->AddCareerCar(951, 0x951, CarInfo{"owned", 1, 1000, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        env->values.ints[GarageScreens::kValueCurrentCar] = c.current;
        ASSERT_NE(FECarHeaven::Get(), nullptr);
        // The showroom starts on the current car, so a different car shown afterwards is the
        // garage's doing.
        FECarHeaven::Get()->ShowCar(c.current);
        FECarsStateManager* garage = OpenGarage(c.type);
        EXPECT_EQ(env->values.Int(GarageScreens::kValueCurrentCar), c.expected);
        if (c.type == 0) {
            EXPECT_EQ(FECarHeaven::Get()->GetShownCarHandle(), c.expected);
        }
        // Each round leaves the garage, so that the next one opens on an empty root.
        garage->OnPadBack();
        Run(6);
        EXPECT_EQ(Root().GetChild(), nullptr);
    }
}
