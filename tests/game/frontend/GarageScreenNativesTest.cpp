// The car-list screens' natives, called the way their movies call them: without their flow they
// answer undefined and do nothing; with it they read its lists and pass the movie's choices on,
// indexes outside the list changing nothing.
#include "FrameworkHostSupport.h"

#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/FEPerformanceStateManager.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/garage/GarageScreens.h"
#include "tests/game/frontend/GarageTestSupport.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

// Leaves env null unless a test makes one, so a test can run the natives with no car records or
// data values behind them. Members shared by the tests are just this pointer and the Call helper;
// host, screens and flows are locals of each test.
class GarageScreenNatives : public FrameworkHostRoot {
protected:
    void TearDown() override
    {
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        env.reset();
        FrameworkHostRoot::TearDown();
    }
    // Joins object and function with a dot, as in "object.GetCarList", and has the host run that
    // path at _level0, so a call takes the movie's route to a native. Arguments travel as text,
    // numbers included. The host writes its answer as text too, which is why an answer of no value
    // is compared with the word "undefined" and an object with "[object Object]".
    static std::string Call(const char* object, const char* function, std::vector<const char*> args = {})
    {
        // Zeroed, so a call that writes no answer gives an empty string, not stray bytes.
        char out[256] = {};
        const std::string name = std::string(object) + "." + function;
        MoxManager::Get()->CallFunction("_level0", name.c_str(), out, sizeof out, int32_t(args.size()),
                                        args.empty() ? nullptr : args.data());
        return out;
    }
    std::unique_ptr<Environment> env;
};

constexpr const char* kSelect = FE::FECarSelectScreen::kCommandName;
constexpr const char* kMyCars = FE::FEMyCars::kCommandName;
constexpr const char* kLot = FE::FECarLot::kCommandName;

} // namespace

TEST_F(GarageScreenNatives, TheScreensRegisterTheirNativesOnceAndTheTableMakesThem)
{
    FE::RegisterGarageScreens(); // what the garage's installer does at start-up
    for (int32_t id : {FE::FECarSelectScreen::kScreenId, FE::FEMyCars::kScreenId, FE::FECarLot::kScreenId}) {
        // The lookup and the factory are asserted, not just expected, since the lines after them
        // go through both pointers.
        const FEScreenRow* row = FEScreenTable::Find(id);
        ASSERT_NE(row, nullptr) << id;
        ASSERT_NE(row->factory, nullptr) << id;
        FE::MoxMenuScreen* leaving = row->factory(id, row->movie);
        ASSERT_NE(leaving, nullptr) << id;
        EXPECT_EQ(leaving->GetId(), id);
        // A screen pushed while the last one still leaves is made as well and stays current.
        FE::MoxMenuScreen* next = row->factory(id, row->movie);
        ASSERT_NE(next, nullptr) << id;
        // Deletes the older screen while the newer one lives: its destructor must leave the
        // current-screen pointer alone, because that pointer already names the other object. The
        // next check fails if the destructor clears it regardless.
        delete leaving;
        EXPECT_TRUE(FE::FECarSelectScreen::Get() == next || FE::FEMyCars::Get() == next || FE::FECarLot::Get() == next)
            << id;
        delete next;
    }
    // With both screens of each kind deleted, the last destructor must have cleared its own
    // pointer, or later natives would reach a dead screen.
    EXPECT_EQ(FE::FECarSelectScreen::Get(), nullptr);
    EXPECT_EQ(FE::FEMyCars::Get(), nullptr);
    EXPECT_EQ(FE::FECarLot::Get(), nullptr);
    // The other tests push these screens as plain screens.
    FEScreenTable::Register(FE::FECarSelectScreen::kScreenId, FE::FECarSelectScreen::kMovie, nullptr);
    FEScreenTable::Register(FE::FEMyCars::kScreenId, FE::FEMyCars::kMovie, nullptr);
    FEScreenTable::Register(FE::FECarLot::kScreenId, FE::FECarLot::kMovie, nullptr);
}

TEST_F(GarageScreenNatives, WithoutTheirFlowsTheNativesAnswerUndefined)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    // The baseline is taken before the commands are registered, so a report caused by registering
    // twice counts as a failure just like one caused by a native.
    const uint32_t reportsBefore = host->AssertionCount();
    FE::FECarSelectScreen select(FE::FECarSelectScreen::kScreenId, FE::FECarSelectScreen::kMovie);
    FE::FEMyCars myCars(FE::FEMyCars::kScreenId, FE::FEMyCars::kMovie);
    FE::FECarLot lot(FE::FECarLot::kScreenId, FE::FECarLot::kMovie);
    for (FE::MoxMenuScreen* screen : {static_cast<FE::MoxMenuScreen*>(&select), static_cast<FE::MoxMenuScreen*>(&myCars),
                                      static_cast<FE::MoxMenuScreen*>(&lot)}) {
        screen->RegisterScreenCommands();
        screen->RegisterScreenCommands(); // once per host
    }
    for (const char* object : {kSelect, kMyCars, kLot})
        EXPECT_EQ(Call(object, "GetCarList"), "undefined") << object;
    EXPECT_EQ(Call(kSelect, "GetCarGroups"), "undefined");
    // The exception among these answers: without a flow the event name is a fixed text, not
    // undefined.
    EXPECT_EQ(Call(kSelect, "GetEventName"), "Some Race");
    EXPECT_EQ(Call(kMyCars, "GetCurrentToggle"), "undefined");
    EXPECT_EQ(Call(kLot, "GetRegions"), "undefined");
    // These three pass a choice on and have no answer to compare; the unchanged report count at
    // the end is what shows they were taken quietly.
    Call(kSelect, "CarSelected", {"0"});
    Call(kMyCars, "CarHighlighted", {"0"});
    Call(kLot, "UpdateRegion", {"131072"});
    EXPECT_EQ(host->AssertionCount(), reportsBefore);
}

TEST_F(GarageScreenNatives, TheMovieReadsTheListsAndPassesItsChoicesOn)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    // Made before the flows below, because the select flow fills its lists from the career cars
    // added here.
    env = std::make_unique<Environment>();
    env->AddCareerCar(811, 0x811, CarInfo{"aaa", 1, 100, 0});
    env->AddCareerCar(812, 0x812, CarInfo{"bbb", 2, 100, 0});
    FE::FECarSelectScreen select(FE::FECarSelectScreen::kScreenId, FE::FECarSelectScreen::kMovie);
    FE::FEMyCars myCars(FE::FEMyCars::kScreenId, FE::FEMyCars::kMovie);
    FE::FECarLot lotScreen(FE::FECarLot::kScreenId, FE::FECarLot::kMovie);
    select.RegisterScreenCommands();
    myCars.RegisterScreenCommands();
    lotScreen.RegisterScreenCommands();

    {
        // Lives in its own block: the natives are given no flow and find the living one
        // themselves, so it has to be gone before the test goes on to the next kind of screen.
        FECarSelectStateManager flow;
        flow.BuildLists();
        ASSERT_EQ(flow.GetGroup(FECarSelectStateManager::kCareer).size(), 2u);
        EXPECT_EQ(Call(kSelect, "GetCarGroups"), "[object Object]");
        EXPECT_EQ(Call(kSelect, "GetCarList"), "[object Object]");
        Call(kSelect, "UpdateCarGroup", {"2"});
        // Compares addresses, so an equal but different list would not pass. After the call with 9
        // the same address shows that the refused index left the current group as it was.
        EXPECT_EQ(flow.GetCurrentGroup(), &flow.GetGroup(2));
        Call(kSelect, "UpdateCarGroup", {"9"}); // no such group
        EXPECT_EQ(flow.GetCurrentGroup(), &flow.GetGroup(2));
        // Goes back to group 0, because the accepted choice below is compared with that group's
        // second entry.
        Call(kSelect, "UpdateCarGroup", {"0"});
        Call(kSelect, "CarHighlighted", {"1"});
        EXPECT_EQ(flow.GetHighlighted(), 1);
        // "CarSelected" with -1 (or past the group) neither writes value 7000 nor exits.
        Call(kSelect, "CarSelected", {"-1"});
        Call(kSelect, "CarSelected", {"2"});
        // The refused choices have to come before the accepted one; once the value is written,
        // Written could no longer tell whether -1 or 2 had written it.
        EXPECT_FALSE(env->values.Written(GarageScreens::kValueQuickRaceCar));
        Call(kSelect, "CarSelected", {"1"});
        EXPECT_EQ(env->values.Int(GarageScreens::kValueQuickRaceCar), flow.GetGroup(0)[1].handle);
    }

    {
        // Type 1 answers the toggle query with an object, while the type 3 flow in the next block
        // answers undefined. Each is closed by its block before another is made.
        FEMyCarsStateManager online(1, 1);
        EXPECT_EQ(Call(kMyCars, "GetCurrentToggle"), "[object Object]");
        EXPECT_EQ(Call(kMyCars, "GetCarList"), "[object Object]");
        Call(kMyCars, "CarHighlighted", {"5"}); // outside the (empty) list
        EXPECT_EQ(online.GetHighlighted(), 0);
    }
    {
        FEMyCarsStateManager collection(3, 1);
        EXPECT_EQ(Call(kMyCars, "GetCurrentToggle"), "undefined"); // no toggles for other types
    }

    // The movie's number selects a tier by its class, not by its position: 131072 is 0x20000 and
    // leads to list 1, whereas 7 matches no class and leaves list 1 current.
    FECarLotStateManager lot(0);
    EXPECT_EQ(Call(kLot, "GetRegions"), "[object Object]");
    EXPECT_EQ(Call(kLot, "GetCarList"), "[object Object]");
    Call(kLot, "UpdateRegion", {"131072"}); // 0x20000: the second tier's list
    EXPECT_EQ(lot.GetCurrentList(), &lot.GetList(1));
    Call(kLot, "UpdateRegion", {"7"}); // no tier class
    EXPECT_EQ(lot.GetCurrentList(), &lot.GetList(1));
    Call(kLot, "CarHighlighted", {"3"}); // outside the (empty) list
    EXPECT_EQ(lot.GetHighlighted(), 0);
}

// The performance menu's placeholder: the screen table makes it (no flow pushes it), it keeps the
// current car it was made with and a pointer to itself while it exists, and its one native, as the
// movie calls it, answers an object whose member "LALALALA" is "1".
TEST_F(GarageScreenNatives, ThePerformanceMenuPlaceholderKeepsItsCarAndItsNativeAnswersItsObject)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    env = std::make_unique<Environment>();
    // Has to be set before the factory runs, because the screen takes its car when it is made; the
    // handle it reports later is this 12.
    env->values.ints[6003] = 12;
    FE::RegisterGarageScreens();
    const FEScreenRow* row = FEScreenTable::Find(FE::FEPerformance::kScreenId);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->factory, nullptr);
    EXPECT_STREQ(row->movie, "PerformanceMenu");
    // The factory hands over a new object, and the pointer's reset further down is what ends the
    // screen and clears its Get.
    std::unique_ptr<FE::MoxMenuScreen> screen(row->factory(row->id, row->movie));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(FE::FEPerformance::Get(), screen.get());
    EXPECT_EQ(FE::FEPerformance::Get()->GetCarHandle(), 12);
    screen->RegisterScreenCommands();
    // Called directly, since the text answer of Call would show just "[object Object]" and hide
    // the member. The value is held with AddRef while it is read and given back with Release.
    MoxValue* answer = FE::FEPerformance::SomeFunction(nullptr, 0);
    ASSERT_NE(answer, nullptr);
    answer->AddRef();
    char member[8] = {};
    EXPECT_TRUE(MoxValueHelper::GetMemberString(answer, "LALALALA", member, sizeof member));
    EXPECT_STREQ(member, "1");
    answer->Release();
    // The movie reaches it under the screen's command name.
    const uint32_t reportsBefore = host->AssertionCount();
    // The answer is dropped here because its content was checked above; this call is about the
    // registered name, and a report from the host would raise the count.
    Call(FE::FEPerformance::kCommandName, "SomeFunction");
    EXPECT_EQ(host->AssertionCount(), reportsBefore);
    screen.reset();
    EXPECT_EQ(FE::FEPerformance::Get(), nullptr);
    // Takes the factories out again while each row keeps its movie name. The table is shared with
    // the other tests, which would otherwise get these real screens where they expect plain ones.
    for (int32_t id : {FE::FECarSelectScreen::kScreenId, FE::FEMyCars::kScreenId, FE::FECarLot::kScreenId,
                       FE::FEPerformance::kScreenId, FE::FECars::kScreenId})
        FEScreenTable::Register(id, FEScreenTable::Find(id)->movie, nullptr);
}

// The garage's car panel asks the front end, through its screen's natives as its movie calls them,
// which flow it stands beside: the dealership, the performance and parts shops, the impound's way
// in (a dealership of type 1, owned cars of type 2), whether the car on show is still loading, and
// the buttons it offers (no right trigger beside the in-game performance flow or the impound's
// owned cars).
TEST_F(GarageScreenNatives, TheCarPanelTellsItsMovieWhichFlowItStandsBeside)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    env = std::make_unique<Environment>();
    env->AddCareerCar(813, 0x813, CarInfo{"ccc", 1, 100, 0});
    // Names car 813 as the current one before the panel and, later, the showroom are made.
    env->values.ints[GarageScreens::kValueCurrentCar] = 813;
    FE::RegisterGarageScreens();
    const FEScreenRow* row = FEScreenTable::Find(FE::FECars::kScreenId);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->factory, nullptr);
    EXPECT_STREQ(row->movie, "CarsMenu");
    std::unique_ptr<FE::MoxMenuScreen> panel(row->factory(row->id, row->movie));
    ASSERT_EQ(FE::FECars::Get(), panel.get());
    panel->RegisterScreenCommands();
    constexpr const char* kPanel = FE::FECars::kCommandName;
    const uint32_t reportsBefore = host->AssertionCount();
    // Reads the button object and returns its "RT" member, checking on the way that "A" and "B"
    // are "true", which holds beside every flow tried here. It uses EXPECT because ASSERT cannot
    // be used in a function that returns a value; on a null answer it returns an empty string,
    // which matches neither "true" nor "false", so the caller fails as well.
    auto rightTrigger = [] {
        MoxValue* info = FE::FECars::GetButtonInfo(nullptr, 0);
        EXPECT_NE(info, nullptr);
        if (info == nullptr)
            return std::string();
        info->AddRef();
        char a[8] = {}, b[8] = {}, rt[8] = {};
        EXPECT_TRUE(MoxValueHelper::GetMemberString(info, "A", a, sizeof a));
        EXPECT_TRUE(MoxValueHelper::GetMemberString(info, "B", b, sizeof b));
        EXPECT_TRUE(MoxValueHelper::GetMemberString(info, "RT", rt, sizeof rt));
        info->Release();
        EXPECT_STREQ(a, "true");
        EXPECT_STREQ(b, "true");
        return std::string(rt);
    };

    // Beside no flow.
    for (const char* native : {"InCarLot", "InPerformance", "InAftermarket", "EnteredFromImpound"})
        EXPECT_EQ(Call(kPanel, native), "false") << native;
    // Beside no flow the trigger is offered, so it is withheld by particular flows and not granted
    // by them.
    EXPECT_EQ(rightTrigger(), "true");
    EXPECT_EQ(Call(kPanel, "GetButtonInfo"), "[object Object]");

    // Holds a maker and not a flow, so that building the table creates no flow; each one comes
    // into being when its turn comes. The texts are the expected answers in the order the natives
    // are asked.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<FEStateManager>()> make;
        const char* carLot;
        const char* performance;
        const char* aftermarket;
        const char* impound;
        const char* rt;
    };
    // Entering from the impound does not by itself remove the right trigger: the dealership of
    // type 1 answers "true" for both, while owned cars of type 2 answer "true" for the impound and
    // "false" for the trigger.
    const Case cases[] = {
        {"dealership", [] { return std::make_unique<FECarLotStateManager>(0); }, "true", "false", "false", "false", "true"},
        {"impound's dealership", [] { return std::make_unique<FECarLotStateManager>(1); }, "true", "false", "false", "true", "true"},
        {"owned cars", [] { return std::make_unique<FEMyCarsStateManager>(1, 1); }, "false", "false", "false", "false", "true"},
        {"impound's owned cars", [] { return std::make_unique<FEMyCarsStateManager>(2, 1); }, "false", "false", "false", "true", "false"},
        {"garage's performance", [] { return std::make_unique<FE::FEPerformanceStateManager>(1); }, "false", "true", "false", "false", "true"},
        {"in-game performance", [] { return std::make_unique<FE::FEPerformanceStateManager>(2); }, "false", "true", "false", "false", "false"},
        {"parts", [] { return std::make_unique<FEAftermarketStateManager>(0); }, "false", "false", "true", "false", "true"},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, through all its checks, and ends before the next flow is
        // made, so two never stand beside the panel together.
        std::unique_ptr<FEStateManager> flow = c.make();
        EXPECT_EQ(Call(kPanel, "InCarLot"), c.carLot) << c.name;
        EXPECT_EQ(Call(kPanel, "InPerformance"), c.performance) << c.name;
        EXPECT_EQ(Call(kPanel, "InAftermarket"), c.aftermarket) << c.name;
        EXPECT_EQ(Call(kPanel, "EnteredFromImpound"), c.impound) << c.name;
        EXPECT_EQ(rightTrigger(), c.rt) << c.name;
    }

    // The showroom's car: loading until the showroom has it on show.
    FECarHeaven::Create();
    EXPECT_EQ(Call(kPanel, "IsCarLoading"), "true");
    // Completing the load is not enough by itself; the showroom takes it up in its updates. They
    // pass zero seconds, so readiness depends on finished loads and frames, not on elapsed time.
    env->render.FinishLoads();
    FECarHeaven::Get()->Update(0.0f);
    FECarHeaven::Get()->Update(0.0f);
    ASSERT_TRUE(FECarHeaven::Get()->IsReady());
    EXPECT_EQ(Call(kPanel, "IsCarLoading"), "false");
    EXPECT_EQ(host->AssertionCount(), reportsBefore);

    panel.reset();
    EXPECT_EQ(FE::FECars::Get(), nullptr);
    for (int32_t id : {FE::FECarSelectScreen::kScreenId, FE::FEMyCars::kScreenId, FE::FECarLot::kScreenId,
                       FE::FEPerformance::kScreenId, FE::FECars::kScreenId})
        FEScreenTable::Register(id, FEScreenTable::Find(id)->movie, nullptr);
}
