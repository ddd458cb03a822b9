/*
 * Reads and writes ids from 3000 to 3046 through the manager and compares the answers with what
 * the scripted gameplay holds. A test fills gameplay.events, or switches such as seams.gameStatus,
 * and then passes the event's key as the argument after the output; a call without a key can be
 * answered from the event being played. Outputs are seeded with a value such as -1 beforehand,
 * because some refused reads leave the output alone while others overwrite it, and the tests fix
 * which id does which. DalWorld rebuilds the world for each test, so keys like 100 can be reused
 * freely.
 */
#include "DalTestSupport.h"
#include "game/core/string/bStringHash.h"
#include "game/data/dal/DALEvent.h"

namespace {

class DalEventTest : public DalWorld {};

// Only the race type varies; laps, event kind and the mission flag keep the defaults of
// DALEventInfo, and tests that need them set them afterwards. The fixed name matters to the name
// test, which hashes keys built from it.
DALEventInfo DalEventRace(int32_t raceType)
{
    DALEventInfo info;
    info.raceType = raceType;
    info.totalLength = 1000.0f;
    std::strcpy(info.name, "harbour_sprint");
    return info;
}

} // namespace

TEST_F(DalEventTest, NoRaceRunning)
{
    int32_t value = -1;
    ASSERT_TRUE(Manager().GetInt(3035, &value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(Manager().GetInt(3033, &value));
    EXPECT_EQ(value, 1);
    // The earlier reads left 1 here, so the sentinel is put back to show that the refused 3008
    // writes nothing.
    value = -1;
    EXPECT_FALSE(Manager().GetInt(3008, &value));
    EXPECT_EQ(value, -1);
    // With a race running 3035 is 0 and 3008 counts the racers.
    seams.gameStatus = true;
    gameplay.racers = 6;
    ASSERT_TRUE(Manager().GetInt(3035, &value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(Manager().GetInt(3008, &value));
    EXPECT_EQ(value, 6);
}

TEST_F(DalEventTest, NothingAnswersWithoutTheRaceDatabase)
{
    // The same ids answer in the test above, so the missing race database alone causes the
    // refusals, and the one attempted set is turned down as well.
    gameplay.raceDatabase = false;
    int32_t value = -1;
    EXPECT_FALSE(Manager().GetInt(3033, &value));
    EXPECT_FALSE(Manager().GetInt(3035, &value));
    EXPECT_FALSE(Manager().SetInt(3016, 1));
    EXPECT_EQ(value, -1);
}

TEST_F(DalEventTest, TypeCodes)
{
    // Code 0 stands for a race type without a code. The read then returns false but still writes
    // the 0: type 6 turns the seeded -1 into 0, while type 4 returns true with 11.
    const struct {
        int32_t raceType;
        int32_t code;
    } cases[] = {{0, 3}, {1, 1}, {2, 4}, {3, 2}, {4, 11}, {5, 10}, {6, 0}, {7, 9}, {8, 9}, {9, 9}, {10, 0}, {11, 0}};
    for (const auto& c : cases) {
        gameplay.events[100] = DalEventRace(c.raceType);
        int32_t code = -1;
        EXPECT_EQ(Manager().GetInt(3010, &code, 100), c.code != 0) << c.raceType;
        EXPECT_EQ(code, c.code) << c.raceType;
    }
    DALEventInfo mission;
    mission.isMission = true;
    gameplay.events[200] = mission;
    int32_t code = 0;
    ASSERT_TRUE(Manager().GetInt(3010, &code, 200));
    EXPECT_EQ(code, 13);
    // This key has no entry in gameplay.events; the answer comes from IsShowroomKey, so 14 needs
    // no stored event.
    ASSERT_TRUE(Manager().GetInt(3010, &code, gameplay.showroomKey));
    EXPECT_EQ(code, 14);
    // An unknown key behaves like a type without a code: false is returned and the -1 is replaced
    // by 0.
    code = -1;
    EXPECT_FALSE(Manager().GetInt(3010, &code, 999));
    EXPECT_EQ(code, 0);
}

TEST_F(DalEventTest, CodeKindsOf3024)
{
    // The range takes in the codes the type table yields, the mission code 13 and one value below
    // zero. Measured against that table, race types 0, 1, 2, 4 and 5 count as the kind, while type
    // 3 (code 2) and types 7 to 9 (code 9) do not.
    for (int32_t code = -1; code <= 13; ++code) {
        int32_t value = -1;
        ASSERT_TRUE(Manager().GetInt(3024, &value, code)) << code;
        const bool kind = code == 1 || code == 3 || code == 4 || code == 10 || code == 11;
        EXPECT_EQ(value, kind ? 1 : 0) << code;
    }
}

TEST_F(DalEventTest, RecordFlagOf3028)
{
    // 0x21 is 0x20 plus 0x01. Setting 0 clears just the 0x20 bit, which leaves 0x01, and the read
    // then gives 0 although a bit is still set; setting 1 is refused and changes nothing.
    gameplay.recordFlags[300] = 0x21;
    int32_t value = 0;
    ASSERT_TRUE(Manager().GetInt(3028, &value, 300));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(Manager().SetInt(3028, 1, 300));
    EXPECT_EQ(gameplay.recordFlags[300], 0x21u);
    EXPECT_TRUE(Manager().SetInt(3028, 0, 300));
    EXPECT_EQ(gameplay.recordFlags[300], 0x01u);
    ASSERT_TRUE(Manager().GetInt(3028, &value, 300));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(Manager().GetInt(3028, &value, 301));
}

TEST_F(DalEventTest, LengthInThePlayersUnit)
{
    gameplay.events[100] = DalEventRace(0);
    // Option 5048 lives in the same row. With 1 the length stays 1000, with 0 it becomes 1000 x
    // 3.2808 = 3280.8. Prime is not called here, and the second read has to see the rewritten row.
    Row(526515601u, "1");
    float length = 0.0f;
    ASSERT_TRUE(Manager().GetFloat(3000, &length, 100));
    EXPECT_FLOAT_EQ(length, 1000.0f);
    Row(526515601u, "0");
    ASSERT_TRUE(Manager().GetFloat(3000, &length, 100));
    EXPECT_FLOAT_EQ(length, 3280.8f);
    // The units row still holds 0, yet 3001 gives the stored length without conversion.
    ASSERT_TRUE(Manager().GetFloat(3001, &length, 100));
    EXPECT_FLOAT_EQ(length, 1000.0f);
    EXPECT_FALSE(Manager().GetFloat(3003, &length, 100));
    EXPECT_FALSE(Manager().GetFloat(3001, &length, 101));
}

TEST_F(DalEventTest, NamesAndTheirKeys)
{
    gameplay.events[100] = DalEventRace(1);
    frontEnd.texts[bStringHash("Event_Name_harbour_sprint")] = "Harbour Sprint";
    int32_t key = 0;
    ASSERT_TRUE(Manager().GetInt(3037, &key, 100));
    EXPECT_EQ(static_cast<uint32_t>(key), bStringHash("Event_Name_harbour_sprint"));
    ASSERT_TRUE(Manager().GetInt(3039, &key, 100));
    EXPECT_EQ(static_cast<uint32_t>(key), bStringHash("EVENT_DESC_harbour_sprint"));
    // Eight bytes hold seven characters and the terminator, so "Harbour Sprint" is cut to
    // "Harbour" and the call still succeeds.
    char text[8] = {};
    ASSERT_TRUE(Manager().GetString(3044, text, sizeof(text), 100));
    EXPECT_STREQ(text, "Harbour");
    char name[64] = {};
    ASSERT_TRUE(Manager().GetString(3041, name, sizeof(name), 100));
    EXPECT_STREQ(name, "harbour_sprint");
    EXPECT_FALSE(Manager().GetString(3042, name, sizeof(name), 100));
    // A mission hashes its name behind another prefix, so the same id 3037 gives a different kind
    // of key here.
    DALEventInfo mission;
    mission.isMission = true;
    std::strcpy(mission.name, "docks");
    gameplay.events[200] = mission;
    ASSERT_TRUE(Manager().GetInt(3037, &key, 200));
    EXPECT_EQ(static_cast<uint32_t>(key), bStringHash("Mission_Location_docks"));
}

TEST_F(DalEventTest, FlagAndFixedValues)
{
    int32_t value = -1;
    // The stored value is reduced to a flag: 2 reads back as 1, and -1 reads back as 0, so
    // negative input counts as off.
    EXPECT_TRUE(Manager().SetInt(3016, 2));
    ASSERT_TRUE(Manager().GetInt(3016, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Manager().SetInt(3016, -1));
    ASSERT_TRUE(Manager().GetInt(3016, &value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(Manager().GetInt(3007, &value));
    EXPECT_EQ(value, 5);
    for (int32_t id : {3019, 3026, 3030, 3036, 3046})
        EXPECT_FALSE(Manager().GetInt(id, &value)) << id;
}

TEST_F(DalEventTest, LapsRaceKindsAndTheOfferedEvent)
{
    int32_t value = -1;
    gameplay.events[100] = DalEventRace(8);
    gameplay.events[100].numLaps = 3;
    EXPECT_FALSE(Manager().GetInt(3006, &value, 100)); // no gameplay status
    seams.gameStatus = true;
    ASSERT_TRUE(Manager().GetInt(3006, &value, 100));
    EXPECT_EQ(value, 3);
    // In mode 2 the laps come from the running status (5) and no longer from the event (3).
    gameplay.statusMode = 2;
    gameplay.statusLaps = 5;
    ASSERT_TRUE(Manager().GetInt(3006, &value, 100));
    EXPECT_EQ(value, 5);
    ASSERT_TRUE(Manager().GetInt(3011, &value, 100));
    EXPECT_EQ(value, 3);
    gameplay.events[100].raceType = 1;
    EXPECT_FALSE(Manager().GetInt(3011, &value, 100));
    EXPECT_EQ(value, 0);
    // Nothing offered by the race-now manager.
    EXPECT_FALSE(Manager().GetInt(3012, &value));
    // The output was 0 after 3011, so this -1 was written by the refused 3012; the refused 3013
    // then writes 0. Each of the two has its own value for nothing offered.
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(Manager().GetInt(3013, &value));
    EXPECT_EQ(value, 0);
    // A challenge being played.
    gameplay.played = true;
    gameplay.playedEvent = DalEventRace(1);
    gameplay.playedEvent.eventKind = 2;
    value = 0;
    ASSERT_TRUE(Manager().GetInt(3017, &value));
    EXPECT_EQ(value, 1);
}

TEST_F(DalEventTest, PlayabilityOf3031And3032)
{
    int32_t value = -1;
    ASSERT_TRUE(Manager().GetInt(3031, &value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(Manager().GetInt(3032, &value));
    EXPECT_EQ(value, 1);
    // With nothing played both ids said 1. Now GetEvent finds an event under key -1, and its type
    // 6 has no code, so both refuse and leave the output; type 0, which has code 3, is accepted
    // again.
    gameplay.played = true;
    gameplay.playedEvent = DalEventRace(6); // a race type without a code
    value = -1;
    EXPECT_FALSE(Manager().GetInt(3031, &value));
    EXPECT_FALSE(Manager().GetInt(3032, &value));
    EXPECT_EQ(value, -1);
    gameplay.playedEvent = DalEventRace(0);
    ASSERT_TRUE(Manager().GetInt(3031, &value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(Manager().GetInt(3032, &value));
    EXPECT_EQ(value, 1);
}
