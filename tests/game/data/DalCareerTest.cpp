#include "DalTestSupport.h"
#include "game/data/dal/DALCareer.h"

#include <string>

namespace {

constexpr uint32_t kDalCareerCarKey = 813535782u;
constexpr uint32_t kDalCareerCashKey = 1076877135u;

// Answers the front end's default car (7006).
class DalCareerFeVehicle final : public DALInterface {
public:
    DalCareerFeVehicle() : DALInterface(7) {}
    bool GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t) override
    {
        if (id != 7006)
            return false;
        *out = 42;
        return true;
    }
};

class DalCareerTest : public DalWorld {
protected:
    // A current career car with handle 5 and a career record.
    FECareerRecord* MakeCurrentCar()
    {
        FECarRecord* car = carDb->GetCarByIndex(0);
        car->handle = 5;
        FECareerRecord* record = carDb->AllocateCareerRecord();
        car->careerIndex = record->ownIndex;
        Row(kDalCareerCarKey, "5");
        Row(kDalCareerCashKey, "1000");
        return record;
    }
};

} // namespace

TEST_F(DalCareerTest, PayingNoFineStillAddsAStrike)
{
    FECareerRecord* record = MakeCurrentCar();
    int32_t fine = -1;
    ASSERT_TRUE(Manager().GetInt(6020, &fine));
    EXPECT_EQ(fine, 0);
    EXPECT_TRUE(Manager().SetInt(6021, 0));
    EXPECT_EQ(record->strikesUsed, 1);
    EXPECT_EQ(Raw(kDalCareerCashKey), "1000");
    int32_t left = 0;
    ASSERT_TRUE(Manager().GetInt(6016, &left));
    EXPECT_EQ(left, 2);
}

TEST_F(DalCareerTest, FineIsCountsTimesCostsAndPayingClearsTheCounters)
{
    FECareerRecord* record = MakeCurrentCar();
    record->infractions[0] = 2; // speeding
    record->infractions[4] = 1; // hit and run
    record->infractions[7] = 3; // off road: no cost collection
    gameplay.costs["infraction_speeding"] = 100;
    gameplay.costs["infraction_hit_and_run"] = 250;
    int32_t value = 0;
    ASSERT_TRUE(Manager().GetInt(6019, &value));
    EXPECT_EQ(value, 6);
    ASSERT_TRUE(Manager().GetInt(6020, &value));
    EXPECT_EQ(value, 450);
    record->strikesUsed = 3; // at the limit: no further strike
    EXPECT_TRUE(Manager().SetInt(6021, 0));
    EXPECT_EQ(Raw(kDalCareerCashKey), "550");
    EXPECT_EQ(record->strikesUsed, 3);
    EXPECT_EQ(record->infractions[0], 0);
    EXPECT_EQ(record->lifetimeInfractions[0], 2);
    EXPECT_EQ(record->lifetimeInfractions[7], 3);
    ASSERT_TRUE(Manager().GetInt(6020, &value));
    EXPECT_EQ(value, 0);
}

TEST_F(DalCareerTest, PayWithOtherValueChangesNothingAndNoCarFails)
{
    FECareerRecord* record = MakeCurrentCar();
    record->infractions[1] = 1;
    gameplay.costs["infraction_racing"] = 10;
    EXPECT_TRUE(Manager().SetInt(6021, 1));
    EXPECT_EQ(record->strikesUsed, 0);
    EXPECT_EQ(record->infractions[1], 1);
    EXPECT_EQ(Raw(kDalCareerCashKey), "1000");
    // A handle that names no car.
    Row(kDalCareerCarKey, "77");
    int32_t value = -3;
    EXPECT_FALSE(Manager().SetInt(6021, 0));
    EXPECT_FALSE(Manager().GetInt(6020, &value));
    EXPECT_FALSE(Manager().GetInt(6016, &value));
    EXPECT_EQ(value, -3);
}

TEST_F(DalCareerTest, StoredValuesAndCash)
{
    Row(kDalCareerCashKey, "10");
    EXPECT_TRUE(Manager().AddInt(6006, 15));
    int32_t value = 0;
    ASSERT_TRUE(Manager().GetInt(6006, &value));
    EXPECT_EQ(value, 25);
    EXPECT_FALSE(Manager().AddInt(6007, 1));
    // 6012 answers only through its result.
    Row(1776857043u, "0");
    value = 9;
    EXPECT_FALSE(Manager().GetInt(6012, &value));
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(Manager().SetInt(6012, 4));
    EXPECT_TRUE(Manager().GetInt(6012, &value));
    EXPECT_EQ(value, 9);
    // 6013 is read only; 6031 reports false even though it writes.
    EXPECT_FALSE(Manager().SetInt(6013, 1));
    EXPECT_TRUE(Manager().SetInt(6031, 5));
    value = 0;
    EXPECT_FALSE(Manager().GetInt(6031, &value));
    EXPECT_EQ(value, 1);
    // 6004 answers without writing; unknown ids fail.
    value = 8;
    EXPECT_TRUE(Manager().GetInt(6004, &value));
    EXPECT_EQ(value, 8);
    EXPECT_FALSE(Manager().GetInt(6010, &value));
    EXPECT_FALSE(Manager().SetInt(6999, 1));
    // 6000 is a real.
    Row(3837109759u, "2.5");
    float real = 0.0f;
    ASSERT_TRUE(Manager().GetFloat(6000, &real));
    EXPECT_FLOAT_EQ(real, 2.5f);
}

TEST_F(DalCareerTest, CurrentCarDefaultsToTheFrontEndCar)
{
    Row(kDalCareerCarKey, "-1");
    int32_t handle = 0;
    // The stand-in front-end vehicle interface gives no default car: the handle stays -1.
    ASSERT_TRUE(Manager().GetInt(6003, &handle));
    EXPECT_EQ(handle, -1);
    Manager().SetInterface(7, new DalCareerFeVehicle());
    ASSERT_TRUE(Manager().GetInt(6003, &handle));
    EXPECT_EQ(handle, 42);
    EXPECT_EQ(Raw(kDalCareerCarKey), "42");
}

// Whether the player drives the career's car (6002): the quick race asks the front end, the race
// started without the front end never does, and otherwise what runs decides: the game status in
// career play (3), else the race database's current event in career play; with neither (the
// career's start, before a game status or an event exists) the player drives the career's car.
TEST_F(DalCareerTest, ThePlayerDrivesTheCareersCarInCareerPlayAndAtTheCareersStart)
{
    struct Case {
        const char* what;
        int32_t phase;
        bool status;
        int32_t statusState;
        bool event;
        int32_t eventState;
        int32_t frontEnd;
        int32_t expected;
    } cases[] = {
        {"the career's start: no game status, no current event", 5, false, 0, false, 0, 0, 1},
        {"the career's start, the database's state left at 0", 0, false, 0, false, 0, 0, 1},
        {"a current event in career play", 5, false, 0, true, 3, 0, 1},
        {"a current event of another kind", 5, false, 0, true, 2, 0, 0},
        {"the game status in career play", 0, true, 3, true, 2, 0, 1},
        {"the game status roaming", 0, true, 0, false, 0, 0, 0},
        {"the quick race: the front end says no", 3, false, 0, false, 0, 0, 0},
        {"the quick race: the front end says yes", 3, true, 0, false, 0, 1, 1},
        {"started without the front end", 1, false, 0, false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFlowState::SetPhase(c.phase);
        seams.gameStatus = c.status;
        gameplay.statusState = c.statusState;
        gameplay.raceDatabaseEvent = c.event;
        gameplay.raceDatabaseState = c.eventState;
        frontEnd.messageAnswer = c.frontEnd;
        int32_t value = -1;
        ASSERT_TRUE(Manager().GetInt(6002, &value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(DalCareerTest, CareerTextHoldsAtMost63Characters)
{
    GameFlowState::SetPhase(6);
    const std::string first(63, 'a');
    EXPECT_TRUE(Manager().SetString(6028, first.c_str()));
    for (size_t length : {64u, 65u, 200u}) {
        const std::string longer(length, 'b');
        EXPECT_FALSE(Manager().SetString(6028, longer.c_str())) << length;
    }
    char out[64] = {};
    ASSERT_TRUE(Manager().GetString(6028, out, sizeof(out)));
    EXPECT_EQ(std::string(out), first);
    // A smaller buffer, or another game mode, is refused.
    char small[63] = "x";
    EXPECT_FALSE(Manager().GetString(6028, small, sizeof(small)));
    EXPECT_STREQ(small, "x");
    GameFlowState::SetPhase(3);
    EXPECT_FALSE(Manager().GetString(6028, out, sizeof(out)));
    // 6026 is cut to the capacity.
    char cut[5] = {};
    ASSERT_TRUE(Manager().GetString(6026, cut, sizeof(cut)));
    EXPECT_STREQ(cut, "MINI");
}

TEST_F(DalCareerTest, CustomizableCarLimit)
{
    int32_t value = -1;
    ASSERT_TRUE(Manager().GetInt(6005, &value));
    EXPECT_EQ(value, 1);
    for (int i = 0; i < FEPlayerCarDB::kMaxCustomizableCars; ++i) {
        carDb->cars[i].handle = i;
        carDb->cars[i].flags = 0x10000 | FECarRecord::kFlagCustomizable;
    }
    ASSERT_TRUE(Manager().GetInt(6005, &value));
    EXPECT_EQ(value, 0);
    carDb->cars[0].flags |= FECarRecord::kFlagNotCounted;
    ASSERT_TRUE(Manager().GetInt(6005, &value));
    EXPECT_EQ(value, 1);
}

TEST_F(DalCareerTest, RewardNamesAndPerformanceBoost)
{
    struct DalCareerSkills final : DalScriptedGameplay {
        float skills[13] = {};
        void SetDriverSkill(int index, float value) override { skills[index] = value; }
    } skills;
    Seam<IGameplay>::Install(&skills);
    EXPECT_EQ(DALCareer::RewardSkillIndex("nos_boost"), 5);
    EXPECT_EQ(DALCareer::RewardSkillIndex("performance_boost"), 12);
    EXPECT_EQ(DALCareer::RewardSkillIndex("unknown"), 13);
    DALCareer::ApplyReward("performance_boost", 50.0f, true);
    for (int index : {6, 8, 3, 5, 7, 9, 4})
        EXPECT_FLOAT_EQ(skills.skills[index], 0.5f) << index;
    EXPECT_FLOAT_EQ(skills.skills[0], 0.0f);
    DALCareer::ApplyReward("earnings_boost", 20.0f, false);
    EXPECT_FLOAT_EQ(skills.skills[0], 0.0f);
    DALCareer::ApplyReward("zone_multiplier", 3.0f, true, 1.5f);
    EXPECT_FLOAT_EQ(skills.skills[2], 4.5f);
    Seam<IGameplay>::Install(&gameplay);
}

// Storing a career value needs its row: without one nothing is stored and the write says so (it
// answered true while the update changed nothing); with one the value is read back.
TEST_F(DalCareerTest, ACareerValueWithoutItsRowIsNotStoredAndSaysSo)
{
    EXPECT_FALSE(Manager().SetInt(6003, 1)) << "no current-car row";
    EXPECT_FALSE(Manager().SetInt(6006, 500)) << "no cash row";
    Row(kDalCareerCarKey, "0");
    EXPECT_TRUE(Manager().SetInt(6003, 1));
    EXPECT_EQ(Raw(kDalCareerCarKey), "1");
}
