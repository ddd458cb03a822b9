/*
 * Puts numeric ids to the data manager and compares the answers with a small made-up game world.
 * The fixture fills that world with one race and one mission, and each test then changes a setting
 * row, a seam or the game phase and asks again, so the answers must follow the current state.
 * Several queries report failure and still write their output, which is why many checks look at
 * the return value and the output separately. The last tests check that the manager hands out the
 * expected interface objects.
 */
#include "ResultTestSupport.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarDataScripted.h"
#include "game/data/commands/DALChallenge.h"
#include "game/data/commands/DALWorldMap.h"
#include "game/data/commands/PauseTests.h"
#include "game/engine/services/GamePause.h"
#include "game/gameplay/public/IGameplay.h"

namespace {

// Rows written under this key choose the units: "1" gives the metric results below and "0" the
// imperial ones.
constexpr uint32_t kSmallUnitsKey = 526515601u;   // option 5048

class SmallInterfaceTest : public ResultWorldTest {
protected:
    // The base set-up runs first because the rows and seams filled here belong to it. Key 0x100
    // becomes a race and 0x200 a mission; 0x300 and 0x999 are left out on purpose, so the tests
    // can use them as unknown events.
    void SetUp() override
    {
        ResultWorldTest::SetUp();
        world.status = nullptr;
        Row(kSmallUnitsKey, "0");
        DALEventInfo race;
        race.raceType = 1;
        race.eventKind = 2;
        // This number comes back as the three-digit suffix in ChallengeValues: 7 leads to the key
        // of "CHALLENGE_SERIES_DESC_007".
        race.value28 = 7;
        race.numLaps = 3;
        race.totalLength = 4200.0f;
        std::snprintf(race.name, sizeof(race.name), "%s", "harbour");
        gameplay.events[0x100] = race;
        DALEventInfo mission;
        mission.isMission = true;
        gameplay.events[0x200] = mission;
    }
    void TearDown() override
    {
        // The pause state is static and would outlive the fixture, so it is put back here for the
        // next test.
        GamePause::Reset();
        ResultWorldTest::TearDown();
    }
    int32_t Int(int32_t id, int32_t arg = -1)
    {
        // The odd starting value makes an unanswered query visible: if GetInt leaves the output
        // alone, the caller sees -99, which no test expects. A failed read is reported but does
        // not stop the test.
        int32_t value = -99;
        EXPECT_TRUE(Manager().GetInt(id, &value, arg)) << id;
        return value;
    }
    // Both references name the same seams object, each through one of its interfaces, so a change
    // made here is what the queried code sees.
    SmallWorldMapData& map = seams;
    SmallChallengeData& challenge = seams;
};

} // namespace

TEST_F(SmallInterfaceTest, LanguageUnitsAndConversions)
{
    struct Case {
        const char* units;
        // Inputs are 10 for the speed and 100 for the distance. Metric: 10 m/s * 3.6 = 36 km/h,
        // and 100 m stays 100. Imperial: 10 m/s is 22.37 mph and 100 m is 328.08 ft, which come
        // back as 22 and 328 without the fraction.
        int32_t speed, distance;
        uint32_t key4000;
    } cases[] = {{"1", 36, 100, 0x6127965Bu}, {"0", 22, 328, 0x61279EDDu}};
    for (const Case& c : cases) {
        Row(kSmallUnitsKey, c.units);
        EXPECT_EQ(Int(4008, 10), c.speed) << c.units;
        EXPECT_EQ(Int(4007, 100), c.distance) << c.units;
        EXPECT_EQ(static_cast<uint32_t>(Int(4000)), c.key4000);
    }
    Manager().SetInterface(kDALOptions, nullptr);
    EXPECT_EQ(Int(4008, 10), 22);   // no options interface: imperial
    int32_t value = 0;
    // A false result does not mean an untouched output: argument 5 writes a key and still fails,
    // while argument 7 succeeds.
    EXPECT_FALSE(Manager().GetInt(4004, &value, 5));
    EXPECT_EQ(static_cast<uint32_t>(value), 0x881F8EFAu);
    EXPECT_EQ(static_cast<uint32_t>(Int(4004, 7)), 0xDC78A524u);
    EXPECT_EQ(Int(4009), 0);
    // This is the key id 4000 gives for imperial units, so the string query must go through that
    // key to the front end's text.
    frontEnd.texts[0x61279EDDu] = "MPH";
    char text[8] = "x";
    EXPECT_TRUE(Manager().GetString(4000, text, sizeof(text)));
    EXPECT_STREQ(text, "MPH");
    EXPECT_FALSE(Manager().GetInt(4006, &value));
}

TEST_F(SmallInterfaceTest, ChallengeValues)
{
    int32_t value = -1;
    EXPECT_EQ(Int(10011, 0x999), 1);   // any key, even one that names no event
    EXPECT_EQ(Int(10002, 0x100), 1);
    EXPECT_EQ(Int(10008, 0x100), 1);
    EXPECT_EQ(Int(10007, 0x100), 0);
    EXPECT_EQ(static_cast<uint32_t>(Int(10006, 0x100)), bStringHash("CHALLENGE_SERIES_DESC_007"));
    EXPECT_FALSE(Manager().GetInt(10002, &value, 0x999));
    EXPECT_FALSE(Manager().GetInt(10002, &value, 0x200));   // a mission is not a race
    value = -1;
    EXPECT_FALSE(Manager().GetInt(10010, &value, 0x100));
    EXPECT_EQ(value, 1);                                    // written, yet false
    // With these flags and the unlock set, 10010 still fails but no longer writes. The value is
    // set back to -1 first, since the 1 from the earlier call would hide the difference.
    gameplay.recordFlags[0x100] = 0x11;
    challenge.unlock = true;
    value = -1;
    EXPECT_FALSE(Manager().GetInt(10010, &value, 0x100));
    EXPECT_EQ(value, -1);
    EXPECT_EQ(Int(10005, 0x100), 1);
    DALChallengeEvent event;
    event.targetName = "";
    challenge.events[0x100] = event;
    // An event with an empty target name answers 0; once it has a name, the answer is the hash of
    // that name.
    EXPECT_EQ(Int(10009, 0x100), 0);
    challenge.events[0x100].targetName = "target";
    EXPECT_EQ(static_cast<uint32_t>(Int(10009, 0x100)), bStringHash("target"));
    // These are the bits of the float 3.14159, not a count. The float query must reinterpret them;
    // a numeric conversion would give about 1.08e9.
    challenge.records[0x100] = 0x40490FDBu;
    float f = 0.0f;
    EXPECT_TRUE(Manager().GetFloat(10020, &f, 0x100));
    EXPECT_NEAR(f, 3.14159f, 1e-5f);
    EXPECT_TRUE(Manager().SetFloat(10018, 1.0f));
    char text[4] = "x";
    // The query fails but still ends the text, so the "x" put in beforehand must be gone.
    EXPECT_FALSE(Manager().GetString(10024, text, sizeof(text)));
    EXPECT_STREQ(text, "");
}

TEST_F(SmallInterfaceTest, WorldMapAvailabilityAndOperations)
{
    GameFlowState::SetPhase(6);
    EXPECT_EQ(Int(14000), 1);
    map.refuse = true;
    EXPECT_EQ(Int(14000), 0);
    // The veto is lifted before the phase changes, so the next 0 can only come from the phase.
    map.refuse = false;
    GameFlowState::SetPhase(3);   // the pause test refuses
    EXPECT_EQ(Int(14000), 0);
    DALWorldMap* worldMap = DALWorldMap::Get();
    ASSERT_NE(worldMap, nullptr);
    EXPECT_EQ(worldMap->EventIconKind(0x100), 1);
    EXPECT_EQ(worldMap->EventIconKind(0x200), 10);
    EXPECT_EQ(worldMap->EventIconKind(0x300), -1);
    EXPECT_EQ(worldMap->EventTitle(0x300), "NO EVENT ID");
    EXPECT_EQ(worldMap->RaceTypeTitle(6), "UNRECOGNIZED TYPE");
    EXPECT_EQ(worldMap->EventLaps(0x100), 3);
    EXPECT_EQ(worldMap->EventLaps(0x200), 0);
    EXPECT_TRUE(DALWorldMap::RowShown(5));
    EXPECT_FALSE(DALWorldMap::RowShown(3));
    EXPECT_FALSE(DALWorldMap::RowShown(6));
    EXPECT_EQ(DALWorldMap::MapState(0), 3);
    EXPECT_EQ(DALWorldMap::MapState(3), 2);
    EXPECT_EQ(DALWorldMap::MapState(2), 0);
    EXPECT_STREQ(DALWorldMap::IconClipName(), "icon_states_mc");
    worldMap->SwitchToFrontEndMode();
    // Comparing the whole list also proves that the switch was requested exactly once.
    EXPECT_EQ(map.switches, std::vector<int32_t>{3});
    frontEnd.texts[0x803874AAu] = "hard";
    DALWorldMapEvent event;
    event.value32 = 3;
    map.events[0x100] = event;
    EXPECT_EQ(worldMap->Value32Text(0x100), "hard");
    // Only the text for value 3 was supplied, so 5 gives an empty string instead of a leftover
    // "hard".
    map.events[0x100].value32 = 5;
    EXPECT_EQ(worldMap->Value32Text(0x100), "");
}

TEST_F(SmallInterfaceTest, TemplateAnswersOnlyFloatZero)
{
    // Starts away from zero so that the 0 read back proves a write.
    float value = 5.0f;
    EXPECT_TRUE(Manager().GetFloat(0, &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(Manager().GetFloat(1, &value));
    int32_t i = 0;
    EXPECT_FALSE(Manager().GetInt(0, &i));
}

TEST_F(SmallInterfaceTest, ManagerCreatesTheBuiltInterfaces)
{
    struct Case {
        int32_t index;
        const char* name;
    } cases[] = {{kDALTemplate, "DALTemplate"}, {kDALLangHash, "DALLangHash"}, {kDALPauseStates, "DALPauseStates"},
                 {kDALChallenge, "DALChallenge"}, {kDALOnline, "DALOnline"},     {kDALWorldMap, "DALWorldMap"}};
    for (const Case& c : cases) {
        DALInterface* object = Manager().GetInterface(c.index);
        // Stops the test here, because the next line uses the pointer.
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_STREQ(object->GetName(), c.name);
    }
    // The static accessor and the manager's slot must lead to one object; a second instance would
    // split the state.
    EXPECT_EQ(static_cast<DALInterface*>(DALWorldMap::Get()), Manager().GetInterface(kDALWorldMap));
    EXPECT_NE(dynamic_cast<DALChallenge*>(Manager().GetInterface(kDALChallenge)), nullptr);
}
