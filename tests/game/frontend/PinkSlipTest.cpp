// The pink-slip reward: the names of the career's text (every one kept), the candidates, the
// screen's lines, the showroom's rested highlight, and taking the car (the copy, the fifth-car
// award, the current car, the counter and the first empty slot); a copy that cannot be made and a
// list without cars end the flow without giving anything.
#include "FrameworkTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/worldmap/FEPinkSlip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The tests drive a pink-slip flow against a fake game that answers from plain fields and appends
// many of the requests it gets to one text log, so both the content and the order of the flow's
// actions can be compared. The fixture installs the fake as the flow's services, pushes the flow
// under a counting parent, completes the showroom load by hand and runs a few frames. Each flow
// test sets the fake's fields before that start, because the flow reads its names and candidates
// on the way up, and clears the log afterwards to look only at what follows.
class PinkSlipRecordingGame : public FE::IPinkSlipServices {
public:
    std::string PinkSlipText() override { return text; }
    int32_t FindCandidate(const char* name) override
    {
        // An unknown or empty name gives -1, which is how the flow tells a name without a car from
        // a candidate.
        auto it = cars.find(name);
        return it != cars.end() ? it->second : -1;
    }
    std::string CarDisplayName(int32_t handle) override { return "Car " + std::to_string(handle); }
    int32_t CarTier(int32_t handle) override { return handle % 3 + 1; }
    void SliderStats(int32_t, float bars[3]) override
    {
        // These fractions are exact in binary, so the text the movie receives can be matched digit
        // for digit.
        bars[0] = 0.5f;
        bars[1] = 0.25f;
        bars[2] = 0.75f;
    }
    int32_t CreatePinkSlipCar(int32_t handle) override
    {
        log.push_back("create " + std::to_string(handle));
        return created;
    }
    int32_t NumCareerCars() override { return careerCars; }
    void AwardFifthCar() override { log.push_back("ACH_FIFTH_CAR"); }
    void SetCurrentCar(int32_t handle) override { currentCar = handle; }
    uint32_t VehicleKey(int32_t) override { return 0xABCD1234u; }
    void SendTelemetry(const char* t) override { log.push_back(std::string("telemetry ") + t); }
    void CountPinkSlipCar() override { log.push_back("TOTAL_PINK_SLIP_CARS +1"); }
    int32_t UserDataInt(uint32_t key) override
    {
        // A key never written reads 0, not the -1 that marks an empty slot here, so the fixture
        // has to seed all six slots.
        auto it = userData.find(key);
        return it != userData.end() ? it->second : 0;
    }
    void SetUserDataInt(uint32_t key, int32_t value) override { userData[key] = value; }
    void SetPlayerHeat(float heat) override { log.push_back("heat " + std::to_string(int(heat))); }
    bool ShowroomExists() override { return showroom; }
    bool ShowroomReady() override { return ready; }
    void ShowroomSelectDefaultCamera() override { log.push_back("default camera"); }
    void ShowroomShowCar(int32_t handle) override { log.push_back("show " + std::to_string(handle)); }
    void LoadShowroom(void (*callback)()) override
    {
        log.push_back("load showroom");
        // The load never finishes by itself: the callback is only kept, and Begin calls it to play
        // the end of loading.
        loaded = callback;
    }
    void PostAutoSave() override { log.push_back("EAutoSave"); }

    // The user data is keyed by the hash of the slot's name, for example PINK_SLIP_CAR_2 for n =
    // 2; slots count from 1.
    static uint32_t Slot(int n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "PINK_SLIP_CAR_%d", n);
        return bStringHash(name);
    }

    std::string text;
    std::map<std::string, int32_t> cars;
    int32_t created = 77;
    int32_t careerCars = 2;
    int32_t currentCar = 5;
    std::map<uint32_t, int32_t> userData;
    bool showroom = false;
    bool ready = true;
    void (*loaded)() = nullptr;
    std::vector<std::string> log;
};

// Sits above the flow so that its end can be seen from outside, as one more exit, without touching
// the flow itself.
class PinkSlipParent final : public FEStateManager {
public:
    void OnChildExited(int32_t) override { ++exits; }
    int exits = 0;
};

class PinkSlipFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::FEPinkSlip::RegisterScreen();
        FE::SetPinkSlipServices(&game);
        game.cars = {{"carA", 10}, {"carB", 11}, {"carC", 12}};
        for (int n = 1; n <= 6; ++n)
            game.userData[PinkSlipRecordingGame::Slot(n)] = -1;
    }
    void TearDown() override
    {
        FrameworkFixture::TearDown();
        // The services point at a member of this fixture, so they are cleared before it is
        // destroyed, but only after the base teardown has run with them still in place.
        FE::SetPinkSlipServices(nullptr);
    }
    // Starts the flow under a parent and lets the showroom load and the screen enter.
    FE::FEPinkSlipStateManager* Begin(bool enter = true)
    {
        FEManager& root = FEManager::GetOrCreate();
        // A new parent for each start, so the exit count begins at zero even when a test loops
        // over several cases.
        parent = new PinkSlipParent();
        EXPECT_TRUE(root.PushChildManager(parent, 0));
        auto* flow = new FE::FEPinkSlipStateManager();
        EXPECT_TRUE(parent->PushChildManager(flow, 0));
        EXPECT_NE(game.loaded, nullptr);
        if (game.loaded != nullptr)
            game.loaded();
        // Unless asked to enter, the screen waits for its movie to report the end of its entry.
        FEScreenManager::Get().moviesReportEnter = !enter;
        Frames(root, 3);
        return flow;
    }
    PinkSlipRecordingGame game;
    PinkSlipParent* parent = nullptr;
};

} // namespace

TEST(PinkSlipNames, EveryPieceBetweenCommasIsAName)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(FE::SplitPinkSlipNames("carA,carB,carC"), (V{"carA", "carB", "carC"}));
    EXPECT_EQ(FE::SplitPinkSlipNames("carA"), (V{"carA"}));
    // A trailing comma leaves an empty last name, and it counts as a name too.
    EXPECT_EQ(FE::SplitPinkSlipNames("carA,carB,"), (V{"carA", "carB", ""}));
    const std::string longLast(90, 'x');
    EXPECT_EQ(FE::SplitPinkSlipNames("a," + longLast).back(), longLast);
    // More than seven names are all kept.
    EXPECT_EQ(FE::SplitPinkSlipNames("1,2,3,4,5,6,7,8,9").size(), 9u);
}

TEST_F(PinkSlipFixture, CandidatesAreTheNamesWithACarAndTheScreenListsThem)
{
    game.text = "carA,nothing,carB,,carC,x,y,z,carA"; // nine names
    FE::FEPinkSlipStateManager* flow = Begin(false);
    EXPECT_EQ(flow->Names().size(), 9u);
    // The empty name and the unknown ones drop out while order and repeats stay: carA stands first
    // and last in the text, so 10 appears twice.
    EXPECT_EQ(flow->Candidates(), (std::vector<int32_t>{10, 11, 12, 10}));
    EXPECT_EQ(flow->GetState(), FE::FEPinkSlipStateManager::kScreenUp);
    ASSERT_NE(FEScreenManager::Get().FindScreen(FE::FEPinkSlip::kScreenId), nullptr);
    flow->OnPadAccept(); // before the lines are listed: nothing
    EXPECT_EQ(game.currentCar, 5);
    // Calls made before the entry ended are dropped, so the lines counted below come from
    // EnterComplete alone.
    movie.calls.clear();
    EXPECT_TRUE(FEScreenManager::Get().EnterComplete());
    EXPECT_TRUE(flow->CandidatesShown());
    int lines = 0;
    for (const std::string& c : movie.calls)
        lines += c.find(".SetCarText(^Car ") != std::string::npos;
    // One line per candidate, the repeated car included; the highlight call comes after all of
    // them.
    EXPECT_EQ(lines, 4);
    EXPECT_TRUE(movie.calls.back().find(".HighlightCurrentItem()") != std::string::npos);
}

TEST_F(PinkSlipFixture, TheShowroomShowsTheHighlightOnlyAfterItRestedASecondWhileReady)
{
    game.text = "carA,carB";
    FE::FEPinkSlipStateManager* flow = Begin();
    game.log.clear();
    movie.calls.clear();
    flow->HighlightCandidate(1);
    bool bars = false;
    for (const std::string& c : movie.calls)
        bars |= c.find(".UpdatePerformanceBars(0.500000,0.250000,0.750000)") != std::string::npos;
    EXPECT_TRUE(bars);
    flow->AdvanceLoadTimer(1.0f);
    EXPECT_TRUE(game.log.empty()); // exactly one second is not yet enough
    game.ready = false;
    flow->AdvanceLoadTimer(0.1f);
    EXPECT_TRUE(game.log.empty()); // the showroom is busy: it waits
    game.ready = true;
    // The rest time is kept while the showroom is busy: 1.0 + 0.1 has already passed the second,
    // so the smallest step shows the car once it is ready.
    flow->AdvanceLoadTimer(0.01f);
    EXPECT_EQ(game.log, (std::vector<std::string>{"show 11"}));
    flow->AdvanceLoadTimer(5.0f);
    EXPECT_EQ(game.log.size(), 1u); // once per rest
    flow->HighlightCandidate(9); // outside the list: the highlight stays
    EXPECT_EQ(flow->Highlighted(), 1);
}

TEST_F(PinkSlipFixture, TakingACarGivesTheCopyCountsItAndFillsTheFirstEmptySlot)
{
    struct Case {
        int32_t careerCars;
        bool award;
    };
    for (const Case c : {Case{4, false}, Case{5, true}}) {
        game.log.clear();
        game.careerCars = c.careerCars;
        game.currentCar = 5;
        game.text = "carB";
        // Slot 2 is -1 and the others hold 41, 43, 44, 45 and 46, so a write to any other slot
        // would replace a value that is not -1.
        for (int n = 1; n <= 6; ++n)
            game.userData[PinkSlipRecordingGame::Slot(n)] = n == 2 ? -1 : 40 + n; // only slot 2 empty
        FE::FEPinkSlipStateManager* flow = Begin();
        game.log.clear();
        flow->OnPadAccept();
        std::vector<std::string> want = {"create 11"};
        // The award depends on the career car count the fake reports: 4 gives none, 5 gives it,
        // between the copy and the telemetry.
        if (c.award)
            want.push_back("ACH_FIFTH_CAR");
        want.insert(want.end(), {"telemetry ABCD1234~0~1", "TOTAL_PINK_SLIP_CARS +1", "heat 1"});
        // Only the leading entries are compared, since more may follow; the min keeps the range
        // inside a log that is too short, which then fails as unequal.
        EXPECT_EQ(std::vector<std::string>(game.log.begin(), game.log.begin() + std::min(game.log.size(), want.size())),
                  want);
        EXPECT_EQ(game.currentCar, 77);
        // The slot keeps the handle of the candidate, 11, while the current car becomes the new
        // copy, 77.
        EXPECT_EQ(game.userData[PinkSlipRecordingGame::Slot(2)], 11);
        EXPECT_EQ(game.userData[PinkSlipRecordingGame::Slot(1)], 41);
        Frames(FEManager::GetOrCreate(), 3);
        // The parent is read before Destroy, and the flow pointer is not used again after these
        // frames.
        EXPECT_EQ(parent->exits, 1);
        EXPECT_EQ(game.log.back(), "EAutoSave");
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
}

TEST_F(PinkSlipFixture, ACopyThatCannotBeMadeOrNoCandidateGivesNothingAndEndsTheFlow)
{
    // The first text has a candidate whose copy fails, as created is 0; the second has names but
    // no car for either.
    for (const char* text : {"carA", "nothing,none"}) {
        game.log.clear();
        game.text = text;
        game.created = 0;
        game.currentCar = 5;
        FE::FEPinkSlipStateManager* flow = Begin();
        game.log.clear();
        flow->OnPadAccept();
        EXPECT_EQ(game.currentCar, 5) << text;
        // Other entries, such as the attempt to create the copy, are allowed; only the counter,
        // the award and the telemetry must be absent.
        for (const std::string& entry : game.log) {
            EXPECT_EQ(entry.find("TOTAL_PINK_SLIP"), std::string::npos) << text;
            EXPECT_EQ(entry.find("ACH_"), std::string::npos) << text;
            EXPECT_EQ(entry.find("telemetry"), std::string::npos) << text;
        }
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(game.userData[PinkSlipRecordingGame::Slot(n)], -1);
        Frames(FEManager::GetOrCreate(), 3);
        EXPECT_EQ(parent->exits, 1) << text;
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
}

TEST_F(PinkSlipFixture, AnExistingShowroomKeepsItsCarsAndTakesTheDefaultCamera)
{
    game.showroom = true;
    game.text = "carA";
    FE::FEPinkSlipStateManager* flow = Begin();
    // The camera request is the very first entry, so it comes ahead of any load or car request.
    EXPECT_EQ(game.log[0], "default camera");
    EXPECT_TRUE(flow->HandleMessage(11));
    EXPECT_FALSE(flow->HandleMessage(9));
}
