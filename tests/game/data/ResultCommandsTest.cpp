/*
 * Runs the race result commands on a scripted world and checks the fields they fill and the
 * reports they send. A test first changes racers, results or rows, then builds a command, calls
 * Execute and reads the command's public fields or the reports kept by the scripted online layer.
 * PostRaceInitCommand settles level, strikes and impound state, and CreatePostRaceCommand turns
 * its race type into the command to run next. The installed interfaces and the pursuit record
 * outlive a command, so TearDown clears them, and tests that loop over cases reset what an earlier
 * case left behind.
 */
#include "ResultTestSupport.h"
#include "game/data/FEPlayerPostPursuit.h"
#include "game/data/commands/CarDataScripted.h"
#include "game/data/commands/ResultCommands.h"
#include "game/data/commands/ResultPursuitCommands.h"
#include "game/data/commands/ResultReport.h"

#include <memory>

namespace {

constexpr uint32_t kResultUnitsKey = 526515601u;   // option 5048
constexpr uint32_t kResultCareerCarKey = 813535782u;
constexpr uint32_t kResultCashKey = 1076877135u;

class ResultCommandsTest : public ResultWorldTest {
protected:
    void SetUp() override
    {
        ResultWorldTest::SetUp();
        Seam<IDALCarData>::Install(&carData);
    }
    void TearDown() override
    {
        // carData is a member of this fixture and dies with it, so the seam must let go of its
        // address before the next test runs.
        Seam<IDALCarData>::Install(nullptr);
        // The pursuit record is shared by the whole process; one left behind would be picked up by
        // the next test that runs a result command.
        FE::FEPlayerPostPursuit::Delete();
        ResultWorldTest::TearDown();
    }
    // A career car (handle 10 + index, front-end key 0x500 + index, tier 1, price `price`).
    FECarRecord* AddCareerCar(int index, int32_t price)
    {
        FECarRecord* car = carDb->GetCarByIndex(index);
        car->handle = 10 + index;
        car->frontEndKey = 0x500u + static_cast<uint32_t>(index);
        // The mask keeps 0x10000 and those bits of kFlagCustomizable that lie inside 0xF0002.
        car->flags = 0xF0002u & (0x10000u | FECarRecord::kFlagCustomizable);
        FECareerRecord* record = carDb->AllocateCareerRecord();
        // Links the car to its own career record, which the impound tests then reach through
        // GetCarCareerRecord to set and read strikesUsed.
        car->careerIndex = record->ownIndex;
        DALScriptedCarData::Car data;
        data.price = price;
        data.tier = 1;
        // Price and tier are filed under the front-end key, so the key has to be assigned before
        // this line.
        carData.cars[car->frontEndKey] = data;
        return car;
    }

    DALScriptedCarData carData;
};

} // namespace

TEST_F(ResultCommandsTest, StandingsFollowFinishingPositionsAndSkipPositionsOutsideOneToEight)
{
    // An entry's index is the finishing place minus one: racer 0 in place 3 lands in standings[2],
    // and racer 2 in place 1 lands in standings[0]. The other racers keep the places SetUp gave
    // them, so racer 1 stays second.
    racers[0].position = 3;
    racers[2].position = 1;
    racers[5].position = 0;    // no place: left out
    racers[6].position = 9;    // beyond the table: left out
    FE::RaceCommand command;
    command.Execute();
    // The count covers the racers taking part, including the two that get no entry in the table.
    EXPECT_EQ(command.racerCount, 8);
    EXPECT_EQ(command.standings[2].position, 3);
    EXPECT_STREQ(command.standings[2].name, "racer0");
    EXPECT_EQ(command.standings[2].isPlayer, 1);
    EXPECT_STREQ(command.standings[0].name, "racer2");
    EXPECT_EQ(command.standings[0].isPlayer, 0);
    EXPECT_EQ(command.standings[0].out, 0);
    // Nobody took place 6 or 7: those entries keep their defaults.
    EXPECT_EQ(command.standings[5].position, 0);
    // An unfilled entry reads as out with position 0, so a reader can tell it from a racer who
    // finished.
    EXPECT_EQ(command.standings[5].out, 1);
    EXPECT_EQ(command.standings[6].position, 0);
    // Valid indexes run from 0 to 7; one past the end and a negative index both answer 0.
    EXPECT_EQ(command.GetStandingPosition(8), 0);
    EXPECT_EQ(command.GetStandingPosition(-1), 0);
    EXPECT_EQ(command.playerPosition, 3);
    EXPECT_EQ(command.won, 0);
    EXPECT_STREQ(command.playerName, "racer0");
}

TEST_F(ResultCommandsTest, OutRunLosersAreOutEvenWhenTheyFinished)
{
    results.outRun = true;
    // These flags put racer 3 out by themselves. With outRun set that is hidden, since everyone
    // behind first place is out; the second run below, without outRun, shows it at standings[3].
    racers[3].flags = 0x0A;
    FE::RaceCommand command;
    command.Execute();
    EXPECT_EQ(command.standings[0].out, 0);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(command.standings[i].out, 1) << i;
    results.outRun = false;
    // A fresh command is used because the first one still holds the out marks of its own run.
    FE::RaceCommand plain;
    plain.Execute();
    EXPECT_EQ(plain.standings[1].out, 0);
    EXPECT_EQ(plain.standings[3].out, 1);
    EXPECT_EQ(plain.won, 1);
}

TEST_F(ResultCommandsTest, GathersEventCareerAndSpeeds)
{
    results.event.key = 0xABCD;
    results.event.dominationTime = 42.0f;
    // Slots 1, 2 and 5 end up in cashEarned, extraCash and bountyAwarded, in that order.
    results.careerFloats[1] = 500.0f;
    results.careerFloats[2] = 50.0f;
    results.careerFloats[5] = 900.0f;
    results.style = 12.0f;
    results.cost = 3000.0f;
    status.bestLap = 31.5f;
    racers[0].topSpeed = 50.0f;
    FE::CircuitCommand command;
    // Set after the command is built but before Execute, which is early enough. The lap times and
    // circuitRaceTime then come from racer 4 (100 + 4 = 104 seconds), while raceTime stays the
    // player's own 100.
    results.humanOpponent = &racers[4];
    racers[4].splits[0] = 1.0f;
    racers[4].splits[3] = 4.0f;
    command.Execute();
    EXPECT_STREQ(command.eventName, "Harbour Sprint");
    EXPECT_EQ(command.eventKey, 0xABCDu);
    EXPECT_FLOAT_EQ(command.dominationTime, 42.0f);
    EXPECT_FLOAT_EQ(command.cashEarned, 500.0f);
    EXPECT_FLOAT_EQ(command.extraCash, 50.0f);
    EXPECT_FLOAT_EQ(command.bountyAwarded, 900.0f);
    EXPECT_FLOAT_EQ(command.costToState, 3000.0f);
    EXPECT_FLOAT_EQ(command.stylePoints, 12.0f);
    EXPECT_FLOAT_EQ(command.bestLap, 31.5f);
    EXPECT_FLOAT_EQ(command.raceTime, 100.0f);
    EXPECT_FLOAT_EQ(command.playerRacerValue, 7.5f);
    EXPECT_GT(command.topSpeed, 0.0f);   // value 1000 of the player's selector
    EXPECT_FLOAT_EQ(command.lapTimes[0], 1.0f);
    EXPECT_FLOAT_EQ(command.lapTimes[3], 4.0f);
    EXPECT_FLOAT_EQ(command.circuitRaceTime, 104.0f);
    EXPECT_FLOAT_EQ(command.circuitValue, 3.25f);
}

TEST_F(ResultCommandsTest, WithoutRaceStatusEveryFieldKeepsItsDefault)
{
    // The eight racers still exist in the fixture, but without the status pointer the command does
    // not count them.
    world.status = nullptr;
    FE::CheckpointCommand command;
    command.Execute();
    EXPECT_EQ(command.racerCount, 0);
    EXPECT_EQ(command.playerPosition, 0);
    EXPECT_STREQ(command.eventName, "");
    EXPECT_EQ(command.checkpointCount, 4);
}

TEST_F(ResultCommandsTest, EventScoreReportLinesAndItsConditions)
{
    DALScriptedValues* events = ScriptEvents();
    events->ints[3025] = 1;
    Row(kResultUnitsKey, "0");
    results.event.key = 0x1234;
    // The score is cut to a whole number, not rounded: 77.9 becomes 77, sent as 0x4D.
    results.style = 77.9f;
    racers[0].topSpeed = 10.0f;
    // Only a positive race time with clear flags sends the score; a time of 0 or flags of 0x0A is
    // enough to hold it back.
    struct Case {
        float raceTime;
        uint32_t flags;
        bool sent;
    } cases[] = {{100.0f, 0, true}, {0.0f, 0, false}, {100.0f, 0x0A, false}};
    for (const Case& c : cases) {
        // The scripted online layer gathers reports across the whole loop, so a leftover from the
        // first case would break the zero count expected of the others.
        online.reports.clear();
        racers[0].raceSeconds = c.raceTime;
        racers[0].flags = c.flags;
        FE::OnlineRaceCommand command;
        command.Execute();
        ASSERT_EQ(online.reports.size(), c.sent ? 1u : 0u) << c.raceTime << " " << c.flags;
        if (!c.sent)
            continue;
        const ResReport& report = online.reports[0];
        EXPECT_EQ(report.statistic, 22);
        EXPECT_EQ(report.key, 0x1234u);
        EXPECT_EQ(report.kind, 2);
        EXPECT_FLOAT_EQ(report.value, c.raceTime);
        char expected[96];
        // Only the sp line is a fixed number. The speed goes through ResultReportSpeed, whose own
        // results are checked in the next test.
        std::snprintf(expected, sizeof(expected), "sp:\t0x4D\nts:\t0x%X\ncm:\t0x%X\n",
                      static_cast<unsigned>(ResultReportSpeed(command.topSpeed)), command.carNameKey);
        EXPECT_EQ(report.text, expected);
    }
}

TEST_F(ResultCommandsTest, ReportedTopSpeedConvertsFromMetric)
{
    Row(kResultUnitsKey, "1");
    // 100 km/h: x 0.2777778 x 2.237 + 0.5 -> 62 mph.
    EXPECT_EQ(ResultReportSpeed(100.0f), 62);
    Row(kResultUnitsKey, "0");
    // With units 0 the value is not converted but still rounded to the nearest whole number: 61.6
    // gives 62, where cutting it would give 61.
    EXPECT_EQ(ResultReportSpeed(61.6f), 62);
    ResultReportText text;
    // Each Add appends one line of tag, colon, tab and unpadded upper-case hex, in the order of
    // the calls.
    text.Add("ts", 255);
    text.Add("cm", 0xDEADBEEFu);
    EXPECT_STREQ(text.Text(), "ts:\t0xFF\ncm:\t0xDEADBEEF\n");
}

TEST_F(ResultCommandsTest, LevelProgressIsTheFractionTimesTwenty)
{
    // The lower of the two levels counts, except that a stored level of 0 is ignored. For 5.5
    // against 4.25 the level is 4 and the progress 0.25 x 20 = 5; for 3.5 against 4.75 it is 3 and
    // 0.5 x 20 = 10.
    struct Case {
        float attrib;
        float stored;
        int32_t level;
        float progress;
    } cases[] = {{4.25f, 0.0f, 4, 5.0f}, {4.0f, 0.0f, 4, 0.0f}, {5.5f, 4.25f, 4, 5.0f}, {3.5f, 4.75f, 3, 10.0f}};
    world.status = nullptr;
    for (const Case& c : cases) {
        results.attribFloat4 = c.attrib;
        results.storedLevel = c.stored;
        FE::PostRaceInitCommand init;
        init.Execute();
        EXPECT_EQ(init.level, c.level) << c.attrib << " " << c.stored;
        EXPECT_FLOAT_EQ(init.levelProgress, c.progress) << c.attrib << " " << c.stored;
    }
}

TEST_F(ResultCommandsTest, BustedPlayerWithTwoStrikesOfThreeIsImpoundedWithAnotherCar)
{
    FECarRecord* car = AddCareerCar(0, 20000);
    // A second car in the career is what sets this case apart from the next test, where the player
    // has only one.
    AddCareerCar(1, 30000);
    // Execute adds the third strike itself and writes it back to the career record, so
    // init.strikes and strikesUsed must both read 3.
    carDb->GetCarCareerRecord(*car)->strikesUsed = 2;
    Row(kResultCareerCarKey, std::to_string(car->handle));
    // The purse is far larger than the price of the car, so a lack of cash cannot be the cause of
    // code 1.
    Row(kResultCashKey, "100000");
    results.raceType = FE::kRaceChallengeEscape;
    racers[0].flags = 0x8A;
    gameplay.played = false;
    FE::PostRaceInitCommand init;
    init.Execute();
    EXPECT_EQ(init.busted, 1);
    EXPECT_EQ(init.eventWon, 0);
    EXPECT_EQ(init.strikes, 3);
    EXPECT_EQ(carDb->GetCarCareerRecord(*car)->strikesUsed, 3);
    EXPECT_EQ(init.impoundCode, 1);
    EXPECT_EQ(init.impoundResult, 1);
}

TEST_F(ResultCommandsTest, UnpaidFineWithoutAnotherCarGivesCodesFourOrSix)
{
    FECarRecord* car = AddCareerCar(0, 20000);   // fine 2000
    Row(kResultCareerCarKey, std::to_string(car->handle));
    // The fine is a tenth of the price, 20000 / 10 = 2000. A purse of 1000 cannot cover it and
    // gives 6; 5000 can and gives 0.
    struct Case {
        const char* cash;
        int32_t code;
    } cases[] = {{"1000", 6}, {"5000", 0}};
    for (const Case& c : cases) {
        // Each Execute adds a strike to the stored record, so without this reset the second case
        // would end with two instead of one.
        carDb->GetCarCareerRecord(*car)->strikesUsed = 0;
        Row(kResultCashKey, c.cash);
        world.status = nullptr;
        // With no race status the bust has to come from the pursuit record, so it must exist
        // before Execute. It is deleted after each case so that the next starts from a new one.
        FE::FEPlayerPostPursuit::GetOrCreate().outcome = 2;
        FE::PostRaceInitCommand init;
        init.Execute();
        EXPECT_EQ(init.inPursuitFlow, 1);
        EXPECT_EQ(init.raceType, -1);
        EXPECT_EQ(init.busted, 1);
        EXPECT_EQ(init.strikes, 1);
        // No stock car to buy: the cheapest price is out of reach, so a short purse gives 6.
        EXPECT_EQ(init.impoundCode, c.code) << c.cash;
        FE::FEPlayerPostPursuit::Delete();
    }
}

TEST_F(ResultCommandsTest, InitCommandPicksTheResultCommand)
{
    struct Case {
        int32_t raceType;
        bool online, matchEnd, freeRoam;
        bool wanted, none;
    } cases[] = {
        {0, false, false, false, false, false}, {1, true, false, false, false, false},
        {7, false, false, false, true, false},  {12, false, false, true, true, false},
        {-1, false, false, false, false, true}, {11, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        FE::PostRaceInitCommand init;
        init.raceType = c.raceType;
        // The factory returns a bare pointer that the caller owns, and null when no command fits
        // the race type. A dynamic_cast of null gives null, so the wanted check also holds for the
        // empty cases.
        std::unique_ptr<DLCommandObject> command(FE::CreatePostRaceCommand(init, c.online, c.matchEnd, c.freeRoam));
        EXPECT_EQ(command == nullptr, c.none) << c.raceType;
        EXPECT_EQ(dynamic_cast<FE::WantedCommand*>(command.get()) != nullptr, c.wanted) << c.raceType;
    }
    FE::PostRaceInitCommand init;
    init.raceType = 1;
    std::unique_ptr<DLCommandObject> circuit(FE::CreatePostRaceCommand(init, false, false, false));
    EXPECT_NE(dynamic_cast<FE::CircuitCommand*>(circuit.get()), nullptr);
    // The matchEnd argument selects the command for the whole match here.
    init.raceType = 3;
    std::unique_ptr<DLCommandObject> match(FE::CreatePostRaceCommand(init, false, true, false));
    EXPECT_NE(dynamic_cast<FE::CopsAndRobbersMatchCommand*>(match.get()), nullptr);
}

TEST_F(ResultCommandsTest, DriverSkillsCompareAllButSnapshotTwo)
{
    results.skills[2] = 5.0f;        // snapshot 2 is never compared
    // Read as 0, it equals the untouched skill 4, so no change is seen.
    results.snapshot[4] = -3.0f;     // a negative snapshot reads 0
    FE::DriverSkillsCommand same;
    same.Execute();
    EXPECT_EQ(same.changed, 0);
    results.skills[10] = 1.0f;
    FE::DriverSkillsCommand differs;
    differs.Execute();
    EXPECT_EQ(differs.changed, 1);
    results.careerGame = false;
    FE::DriverSkillsCommand none;
    // 7 is a value the comparison does not produce in the runs above, so finding it again shows
    // that Execute leaves the field alone outside a career game.
    none.changed = 7;
    none.Execute();
    EXPECT_EQ(none.changed, 7);
}
