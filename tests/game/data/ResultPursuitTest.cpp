/*
 * Checks what happens after a pursuit and after a cops and robbers match: which statistics are
 * reported, in what order and with what text, and which achievements are marked. WantedCommand
 * reads the shared pursuit record and deletes it, so a test has to fill the record before every
 * run. CopsAndRobbersCommand adds one leg at a time to a shared store, and
 * CopsAndRobbersMatchCommand reports from that store and then deletes it. Legs must therefore run
 * before the match command.
 */
#include "ResultTestSupport.h"
#include "game/data/FEPlayerPostPursuit.h"
#include "game/data/commands/ResultPursuitCommands.h"

#include <algorithm>

namespace {

class ResultPursuitTest : public ResultWorldTest {
protected:
    void SetUp() override
    {
        ResultWorldTest::SetUp();
        ScriptEvents()->ints[3025] = 1;
    }
    void TearDown() override
    {
        // Some tests never run the command that would delete these shared objects, so both are
        // dropped here before the next test.
        FE::FEPlayerPostPursuit::Delete();
        FE::CopsAndRobbersStore::Delete();
        ResultWorldTest::TearDown();
    }
    // The returned reference is good only until a WantedCommand runs, because Execute deletes the
    // record.
    FE::FEPlayerPostPursuit& Record(float length)
    {
        FE::FEPlayerPostPursuit& record = FE::FEPlayerPostPursuit::GetOrCreate();
        record.outcome = 3;
        record.pursuitLength = length;
        record.copsDeployed = 12;
        record.copsDestroyed = 11;
        record.roadblocks = 5;
        record.spikeStrips = 1;
        record.infractions = 3;
        record.criminalsBusted = 2;
        return record;
    }
    // Keeps the order of sending, so comparing the result checks the sequence as well as the set.
    std::vector<int32_t> Statistics() const
    {
        std::vector<int32_t> out;
        for (const ResReport& report : online.reports)
            out.push_back(report.statistic);
        return out;
    }
    bool Earned(int32_t index) const
    {
        return std::find(online.earned.begin(), online.earned.end(), index) != online.earned.end();
    }
};

} // namespace

TEST_F(ResultPursuitTest, LongPursuitSendsEventScoreAndPursuitStatistics)
{
    world.status = nullptr;   // a free-roam pursuit
    Record(10.0f);
    results.cost = 150000.0f;
    FE::WantedCommand command;
    // A key of 0 keeps statistic 22, the event score, out of the list below.
    command.eventKey = 0;
    command.Execute();
    EXPECT_STREQ(command.playerName, "PlaceHolderName");
    EXPECT_STREQ(command.goalText, "Disabled Goal");
    EXPECT_EQ(command.eventWon, 1);
    EXPECT_EQ(command.copsDestroyed, 11);
    EXPECT_EQ(FE::FEPlayerPostPursuit::Get(), nullptr);
    // No event key: no event score; fine 0 sends nothing for 26.
    EXPECT_EQ(Statistics(), (std::vector<int32_t>{23, 24, 25, 27, 28, 29, 30}));
    const ResReport& first = online.reports[0];
    EXPECT_EQ(first.kind, 1);
    // The sum is 150000.1, worked out in double and then cut to float. At this size floats lie
    // 1/64 apart, so the length's share of 0.1 only survives roughly.
    EXPECT_FLOAT_EQ(first.value, static_cast<float>(1.0 / 10.0 + 150000.0));
    char expected[96];
    // The length of 10 goes out as 40000, and pdis is the 11 destroyed cops in hex.
    std::snprintf(expected, sizeof(expected), "pl:\t0x%X\npdis:\t0xB\ncm:\t0x%X\n", 40000u, command.carNameKey);
    EXPECT_EQ(first.text, expected);
    EXPECT_TRUE(Earned(42));
    EXPECT_TRUE(Earned(32));
    EXPECT_TRUE(Earned(33));
    EXPECT_TRUE(Earned(43));
    EXPECT_EQ(online.syncs, 1);
}

TEST_F(ResultPursuitTest, PursuitOfOneSecondOrLessSendsNoPursuitStatistics)
{
    results.won = true;
    results.event.key = 0x77;
    results.cost = 150000.0f;
    // Exactly 1 is the edge: the length has to be greater than 1 for statistics 23 to 30.
    Record(1.0f);
    FE::WantedCommand command;
    command.Execute();
    ASSERT_EQ(Statistics(), (std::vector<int32_t>{22}));
    EXPECT_EQ(online.reports[0].key, 0x77u);
    EXPECT_FLOAT_EQ(online.reports[0].value, 1.0f);
    // The same record with a length of 10 earned 42 and 32 in the test above, while 33 and 43 do
    // not depend on a long pursuit.
    EXPECT_FALSE(Earned(42));
    EXPECT_FALSE(Earned(32));
    EXPECT_TRUE(Earned(33));
    EXPECT_TRUE(Earned(43));
}

TEST_F(ResultPursuitTest, SecondWantedCommandFindsNoRecord)
{
    Record(5.0f);
    FE::WantedCommand first;
    first.Execute();
    // The first Execute has already deleted the record, so this command is left with its defaults.
    FE::WantedCommand second;
    second.Execute();
    EXPECT_EQ(second.copsDeployed, 0);
    EXPECT_EQ(second.copsDestroyed, 0);
    EXPECT_FLOAT_EQ(second.pursuitLength, 0.0f);
    EXPECT_EQ(second.eventWon, 0);
}

TEST_F(ResultPursuitTest, TwoLegsAddIntoOneStoreAndTheMatchReportsTheLargerTopSpeed)
{
    results.event.key = 0x5151;
    results.hasLocalRacer = true;
    results.localRacer = {3, 4, 20.0f};   // 44 mph
    FE::CopsAndRobbersCommand leg1;
    leg1.Execute();
    results.localRacer = {2, 1, 30.0f};   // 67 mph
    FE::CopsAndRobbersCommand leg2;
    leg2.Execute();
    FE::CopsAndRobbersStore* store = FE::CopsAndRobbersStore::Get();
    ASSERT_NE(store, nullptr);
    // Counts add up over the legs, 3 + 2 and 4 + 1, but the speed keeps the larger value: 30 x
    // 2.237 = 67.11, stored as 67.
    EXPECT_EQ(store->nobTotal, 5);
    EXPECT_EQ(store->nodTotal, 5);
    EXPECT_EQ(store->bestSpeed, 67);
    EXPECT_EQ(store->eventKey, 0x5151);

    results.opponentManager = true;
    DALResultOpponent local;
    local.name = "me";
    local.team = 2;
    local.localHuman = true;
    local.legScore[0] = 4.0f;
    local.legScore[1] = 9.0f;
    local.hasCarName = true;
    local.carNameKey = 0xC0FFEE;
    DALResultOpponent other;
    other.name = "them";
    other.team = 1;
    other.legScore[0] = 20.0f;
    // The local player is placed second, so the command has to find it by its localHuman mark and
    // not by its place in the list.
    results.opponents = {other, local};
    FE::CopsAndRobbersMatchCommand match;
    match.Execute();
    EXPECT_EQ(match.eventKey, 0x5151);
    ASSERT_EQ(match.standings.size(), 2u);
    EXPECT_STREQ(match.standings[0].name, "them");
    EXPECT_FLOAT_EQ(match.standings[1].localFlag, 1.0f);
    ASSERT_EQ(Statistics(), (std::vector<int32_t>{31, 32, 33}));
    // Team 2: its own score is leg index 1, the other leg index 0.
    EXPECT_FLOAT_EQ(online.reports[0].value, 9.0f);
    EXPECT_FLOAT_EQ(online.reports[1].value, 4.0f);
    EXPECT_FLOAT_EQ(online.reports[2].value, 13.0f);
    // The counts and the speed come from the store, 67 being 0x43, while the car name key comes
    // from the local opponent.
    EXPECT_EQ(online.reports[0].text, "nob:\t0x5\nts:\t0x43\ncm:\t0xC0FFEE\n");
    EXPECT_EQ(online.reports[2].text, "nob:\t0x5\nnod:\t0x5\ncm:\t0xC0FFEE\n");
    EXPECT_EQ(FE::CopsAndRobbersStore::Get(), nullptr);
}

TEST_F(ResultPursuitTest, ZeroScoreSendsNothingButTheStoreIsStillDeleted)
{
    // No leg runs in this test, so the store is made by hand to give the match command something
    // to delete.
    FE::CopsAndRobbersStore::GetOrCreate();
    results.opponentManager = true;
    DALResultOpponent local;
    local.team = 1;
    local.localHuman = true;
    local.hasCarName = true;
    results.opponents = {local};
    FE::CopsAndRobbersMatchCommand match;
    match.Execute();
    EXPECT_TRUE(online.reports.empty());
    EXPECT_EQ(FE::CopsAndRobbersStore::Get(), nullptr);
}

TEST_F(ResultPursuitTest, LegSplitsTeamsAndSortsByScore)
{
    results.cnrActive = true;
    results.legCount = 0;
    // Team 1 fills teamA with 1 + 3 = 4 points and team 2 fills teamB with 5 + 2 = 7. The higher
    // score comes first inside a team, which puts c ahead of a.
    results.legRacers = {{"a", 1.0f, 1, false}, {"b", 5.0f, 2, false}, {"c", 3.0f, 1, true}, {"d", 2.0f, 2, false}};
    FE::CopsAndRobbersCommand leg;
    leg.Execute();
    ASSERT_EQ(leg.teamA.size(), 2u);
    EXPECT_STREQ(leg.teamA[0].name, "c");
    EXPECT_FLOAT_EQ(leg.teamATotal, 4.0f);
    EXPECT_FLOAT_EQ(leg.teamBTotal, 7.0f);
    EXPECT_EQ(leg.won, 0);
}
