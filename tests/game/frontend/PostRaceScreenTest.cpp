// The result screen: which rows, titles and sounds the movie is told for races, missions and
// pursuits, the bust fee never leaving a debt, the XP icon frame and the mission message keys.
#include "FrameworkTestSupport.h"

#include "game/data/public/IData.h"
#include "game/data/commands/ResultCommands.h"
#include "game/data/commands/ResultPursuitCommands.h"
#include "game/frontend/worldmap/FEPostRaceScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

// Collects what the screen writes back, keyed by id. A second write to the same id replaces the
// first, so the map shows final values and not how often they were written.
class PostRaceScreenData : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { written[id] = value; }
    std::map<int32_t, int32_t> written;
};

class PostRaceScreenFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        Seam<IData>::Install(&data);
        FE::PostRace::RegisterScreen();
        // The screen object exists after the update has handled the push, so Get() is asked for it
        // only then. The calls made while opening are cleared, and each test starts with an empty
        // list.
        FEScreenManager::Get().PushScreen(4);
        FEScreenManager::Get().Update();
        screen = FE::PostRace::Get();
        ASSERT_NE(screen, nullptr);
        movie.calls.clear();
    }
    void TearDown() override
    {
        Seam<IData>::Install(nullptr);
        FrameworkFixture::TearDown();
        // Checked after the base has torn down, to show that the screen went with it and no
        // pointer is left for the next test.
        EXPECT_EQ(FE::PostRace::Get(), nullptr);
    }
    // The movie calls without the screen's path, "Name(args)".
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : movie.calls) {
            // Looks for the last dot before the bracket, so a dot inside the arguments does no
            // harm: "a.b.SetX(1.5)" becomes "SetX(1.5)". Without a dot, npos + 1 wraps to 0 and
            // the whole call is kept.
            const size_t dot = c.rfind('.', c.find('('));
            out.push_back(c.substr(dot + 1));
        }
        return out;
    }
    // Compares the start of the call, so a test can leave later arguments open, as with
    // "AddDataPair(0,~WM_DOMINATION,".
    bool Has(const std::string& prefix) const
    {
        for (const std::string& c : Calls())
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
    PostRaceScreenData data;
    FE::PostRace* screen = nullptr;
};

} // namespace

TEST(PostRaceScreenValues, XpIconFrameIsTheFlooredProgressPlusOne)
{
    struct Case {
        float progress;
        int32_t frame;
    };
    // 19.6 is floored to 19 and gives frame 20. The result is held between 1 and 21, so -3 gives 1
    // and a huge value gives 21.
    const Case cases[] = {{19.6f, 20}, {0.0f, 1}, {0.99f, 1}, {1.0f, 2}, {19.99f, 20}, {20.0f, 21}, {-3.0f, 1},
                          {1.0e9f, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(FE::XpIconFrame(c.progress), c.frame) << c.progress;
    // Not a number falls back to the first frame.
    EXPECT_EQ(FE::XpIconFrame(std::nanf("")), 1);
}

TEST(PostRaceScreenValues, MissionMessageKeys)
{
    struct Case {
        const char* id;
        bool won;
        const char* key;
    };
    // The letter may be in either case. E003 is well formed but has no message number, so its key
    // stops after the prefix. A fourth digit, another letter, a non-digit or an empty id gives an
    // empty key.
    const Case cases[] = {
        {"E002", true, "~MISSION_MSG_WIN_M01"}, {"e495", false, "~MISSION_MSG_LOSE_M41"},
        {"E120", true, "~MISSION_MSG_WIN_M10"}, {"E003", true, "~MISSION_MSG_WIN_"},
        {"E0021", true, ""},                    {"X002", true, ""},
        {"E0a2", false, ""},                    {"", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FE::MissionMessageKey(c.id, c.won), c.key) << c.id;
    EXPECT_EQ(FE::MissionMessageKey(nullptr, true), "");
}

TEST_F(PostRaceScreenFixture, ABustWithMoreFeeThanCashLeavesNoCashNeverADebt)
{
    struct Case {
        float cash, fee;
        int32_t left;
    };
    // 100 less 250 would be -150 and is held at 0. 300.7 less 100 is 200.7 and is cut to 200.
    const Case cases[] = {{100.0f, 250.0f, 0}, {300.7f, 100.0f, 200}, {50.0f, 50.0f, 0}};
    for (const Case& c : cases) {
        FE::PostRaceOutcome o;
        o.raceType = FE::kRaceNone;
        o.pursuitEnded = true;
        o.busted = true;
        o.strikes = 2;
        FE::WantedCommand wanted;
        wanted.cash = c.cash;
        wanted.fine = c.fee;
        data.written.clear();
        movie.calls.clear();
        screen->PopulateFrom(o, &wanted);
        // Comparing the whole map also shows that no other id was written.
        EXPECT_EQ(data.written, (std::map<int32_t, int32_t>{{6006, c.left}})) << c.cash << " " << c.fee;
        EXPECT_EQ(screen->GetPresentation(), 2);
        EXPECT_TRUE(Has("PostTitle(0,~POSTRACE_YOURE_BUSTED)"));
        EXPECT_TRUE(Has("SetStrikes(2,0)"));
        EXPECT_TRUE(Has("SubtractLines(0,3,1)"));
        EXPECT_TRUE(Has("SetFlowState(3)"));
    }
}

TEST_F(PostRaceScreenFixture, ImpoundAndGameOverViewsByReasonAndNoFeeCharged)
{
    struct Case {
        int32_t reason;
        const char* title;
        const char* message;
    };
    // Reasons 1 to 4 share a title but have their own messages, while 5 and 6 share both.
    const Case cases[] = {
        {1, "~POSTRACE_IMPOUNDED", "~POSTRACE_IMPOUND_MESSAGE_THREE_STRIKES"},
        {2, "~POSTRACE_IMPOUNDED", "~POSTRACE_IMPOUND_MESSAGE_GARAGE_FLOW"},
        {3, "~POSTRACE_IMPOUNDED", "~POSTRACE_IMPOUND_MESSAGE_NO_CARS"},
        {4, "~POSTRACE_IMPOUNDED", "~POSTRACE_IMPOUND_MESSAGE_SHOP_FLOW"},
        {5, "~POSTRACE_GAME_OVER", "~POSTRACE_IMPOUND_MESSAGE_GAME_OVER"},
        {6, "~POSTRACE_GAME_OVER", "~POSTRACE_IMPOUND_MESSAGE_GAME_OVER"},
    };
    for (const Case& c : cases) {
        FE::PostRaceOutcome o;
        o.raceType = FE::kRaceNone;
        o.pursuitEnded = true;
        o.busted = true;
        o.impounded = true;
        o.impoundReason = c.reason;
        o.strikes = 3;
        FE::WantedCommand wanted;
        movie.calls.clear();
        data.written.clear();
        screen->PopulateFrom(o, &wanted);
        EXPECT_TRUE(Has(std::string("PostTitle(0,") + c.title + ")")) << c.reason;
        EXPECT_TRUE(Has(std::string("AddMessage(0,") + c.message + ")")) << c.reason;
        // The second argument is 1 for an impound, where the plain bust above sends 0.
        EXPECT_TRUE(Has("SetStrikes(3,1)")) << c.reason;
        EXPECT_TRUE(data.written.empty()) << c.reason;
        EXPECT_TRUE(screen->IsImpounded());
    }
}

TEST_F(PostRaceScreenFixture, PositionRowOnlyForALostNonCheckpointRaceAndNoDominationTimeForE230)
{
    struct Case {
        int32_t type;
        bool won;
        const char* id;
        bool position, domination;
    };
    // The position row needs a loss and a type other than checkpoint. The domination row depends
    // on the event id alone: it is missing for E230 whether the race was won or lost.
    const Case cases[] = {
        {FE::kRaceCircuit, false, "E100", true, true},  {FE::kRaceCheckpoint, false, "E100", false, true},
        {FE::kRaceP2P, true, "E100", false, true},      {FE::kRaceP2P, false, "E230", true, false},
        {FE::kRaceHighwayBattle, true, "E230", false, false},
    };
    for (const Case& c : cases) {
        FE::PostRaceOutcome o;
        o.raceType = c.type;
        o.won = c.won;
        o.eventId = c.id;
        o.level = 3;
        o.levelProgress = 19.6f;
        FE::CircuitCommand race;
        race.playerPosition = 4;
        race.racerCount = 2;
        // One finished rival and a player who is out cover both forms of a standing: a time for
        // the first, the did-not-finish text for the second.
        race.standings[0].position = 1;
        std::snprintf(race.standings[0].name, sizeof race.standings[0].name, "%s", "Rival");
        race.standings[0].out = 0;
        race.standings[0].raceTime = 61.25f;
        race.standings[1].position = 2;
        race.standings[1].isPlayer = 1;
        race.standings[1].out = 1;
        movie.calls.clear();
        screen->PopulateFrom(o, &race);
        EXPECT_EQ(Has("AddDataPair(0,~POSTRACE_LBL_POSITION,^4,16763904)"), c.position) << c.type << c.id;
        EXPECT_EQ(Has("AddDataPair(0,~WM_DOMINATION,"), c.domination) << c.type << c.id;
        // The icon appears for a win only, with level 3 and frame 20 from a progress of 19.6.
        EXPECT_EQ(Has("SetXpIcon(0,3,20)"), c.won) << c.type;
        EXPECT_EQ(Calls().front(), std::string("SetWon(") + (c.won ? "1" : "0") + ")");
        // The expected text stops before the time, so its format is not fixed by this test.
        EXPECT_TRUE(Has("AddStanding(1,1,^Rival,^"));
        EXPECT_TRUE(Has("AddStanding(1,2,^,~ON_COMMON_DNF,16763904)"));
        EXPECT_EQ(Calls().back(), "FinishingAdding()");
    }
}

TEST_F(PostRaceScreenFixture, ABustedCopTakeoutPlaysFailedTheOtherChallengesBusted)
{
    struct Case {
        int32_t type;
        const char* sound;
    };
    // All three types show the busted title and bar and differ in the sound alone.
    const Case cases[] = {{FE::kRaceChallengeCopTakeout, "EVENT_SPLASH_FAILED"},
                          {FE::kRaceChallengeBounty, "EVENT_SPLASH_BUSTED"},
                          {FE::kRaceChallengeEscape, "EVENT_SPLASH_BUSTED"}};
    for (const Case& c : cases) {
        FE::PostRaceOutcome o;
        o.raceType = c.type;
        o.busted = true;
        o.rewardsWithheld = true; // the challenge's own view, not the bust
        FE::WantedCommand wanted;
        movie.calls.clear();
        screen->PopulateFrom(o, &wanted);
        EXPECT_TRUE(Has("PostTitle(0,~POSTRACE_YOURE_BUSTED)")) << c.type;
        EXPECT_TRUE(Has(std::string("SetAppearSFX(") + c.sound + ")")) << c.type;
        EXPECT_TRUE(Has("AddBustedBar(0)")) << c.type;
        EXPECT_TRUE(Has("SetFlowState(0)")) << c.type;
    }
}

TEST_F(PostRaceScreenFixture, MissionE002LostShowsTheSpecialLoss)
{
    FE::PostRaceOutcome o;
    o.raceType = FE::kRaceMission;
    o.eventId = "E002";
    FE::MissionCommand mission;
    screen->PopulateFrom(o, &mission);
    // The whole list is compared, so an extra or reordered call fails too. E002 is told apart by
    // the busted sound under a mission failed title, where E100 in the next test plays the failed
    // one.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetWon(0)", "SetPresentation(0)", "SetSummary()",
                                                 "PostTitle(0,~POSTRACE_MISSION_FAILED)",
                                                 "SetAppearSFX(EVENT_SPLASH_BUSTED)",
                                                 "AddMessage(0,~MISSION_MSG_LOSE_M01)", "SetFlowState(6)",
                                                 "FinishingAdding()"}));
}

TEST_F(PostRaceScreenFixture, ALostRaceOrMissionWithTheCarWreckedIsTitledTotalled)
{
    struct Case {
        int32_t type;
        bool won, dominated, totalled;
        const char* title;
        const char* sound;
    };
    // A wreck changes the title of a lost race or mission but not its sound. After a win the flag
    // has no effect.
    const Case cases[] = {
        {FE::kRaceP2P, false, false, true, "~MISSION_FAIL_TOTALLED", "EVENT_SPLASH_FAILED"},
        {FE::kRaceP2P, false, false, false, "~POSTRACE_YOU_LOST", "EVENT_SPLASH_FAILED"},
        {FE::kRaceCircuit, true, false, true, "~POSTRACE_YOU_WON", "EVENT_SPLASH_SUCCESS"}, // won before the wreck
        {FE::kRaceCircuit, true, true, false, "~POSTRACE_YOU_DOMINATED", "EVENT_SPLASH_DOMINATED"},
        {FE::kRaceMission, false, false, true, "~MISSION_FAIL_TOTALLED", "EVENT_SPLASH_FAILED"},
        {FE::kRaceMission, false, false, false, "~POSTRACE_MISSION_FAILED", "EVENT_SPLASH_FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FE::PostRaceOutcome o;
        o.raceType = c.type;
        o.won = c.won;
        o.dominated = c.dominated;
        o.totalled = c.totalled;
        o.eventId = "E100";
        FE::CircuitCommand race;
        FE::MissionCommand mission;
        // The cast gives both branches the common base type, which the conditional needs because
        // the two commands are different classes.
        DLCommandObject* command = c.type == FE::kRaceMission ? static_cast<DLCommandObject*>(&mission) : &race;
        movie.calls.clear();
        screen->PopulateFrom(o, command);
        EXPECT_TRUE(Has(std::string("PostTitle(0,") + c.title + ")"));
        EXPECT_TRUE(Has(std::string("SetAppearSFX(") + c.sound + ")"));
        // The title the result panel shows is what the post-race flow reports.
        EXPECT_EQ(screen->GetTitle(), c.title);
    }
}
