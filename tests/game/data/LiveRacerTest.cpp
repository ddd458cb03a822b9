/*
 * Checks the racer values in the 1000 range, plus the tachometer and position commands, against
 * eight scripted racers. The fixture ties each racer to a vehicle, hands the vehicles' owner
 * records to the race status, and makes vehicle 0 the player. Reads go through the manager with a
 * selector that picks the racer and, for some ids, an index that picks a split or a second racer.
 * Event settings come from a separate scripted interface, so a test can switch race type or online
 * mode between two reads. Failed reads are checked for keeping the caller's value.
 */
#include "DalTestSupport.h"
#include "game/data/commands/DALRacer.h"
#include "game/data/commands/DALRacerScripted.h"
#include "game/data/commands/RacerCommands.h"

#include <string>

namespace {

constexpr uint32_t kLiveRacerUnitsKey = 526515601u;

class LiveRacerTest : public DalWorld {
protected:
    void SetUp() override
    {
        DalWorld::SetUp();
        // The fixture keeps this pointer so that tests can change event values after the manager
        // has been given the interface.
        events = new DALScriptedValues(kDALEvent);
        Manager().SetInterface(kDALEvent, events);
        // Eight racers; record i finishes in place 8 - i; the player drives record 0.
        for (int i = 0; i < 8; ++i) {
            racers[i].simable = &vehicles[i];
            racers[i].position = 8 - i;
            racers[i].opponentKey = 0x70u + static_cast<uint32_t>(i);
            racers[i].name = "racer" + std::to_string(i);
            vehicles[i].id = i;
            status.racers.push_back(&racers[i]);
        }
        world.players = {&vehicles[0]};
        world.status = &status;
        world.gameStatus = true;
    }
    void TearDown() override
    {
        DalWorld::TearDown();
    }
    // Selector 0 is the player, so most calls name just the id; index -1 stands for no index.
    float Float(int32_t id, int32_t selector = 0, int32_t index = -1)
    {
        float value = -99.0f;
        EXPECT_TRUE(Manager().GetFloat(id, &value, selector, index)) << id;
        return value;
    }
    int32_t Int(int32_t id, int32_t selector = 0, int32_t index = -1)
    {
        int32_t value = -99;
        EXPECT_TRUE(Manager().GetInt(id, &value, selector, index)) << id;
        return value;
    }

    DALScriptedValues* events = nullptr;
    DALScriptedVehicle vehicles[8];
    DALScriptedRacer racers[8];
    DALScriptedRaceStatus status;
    DalScriptedLiveWorld& world = seams;
};

} // namespace

TEST_F(LiveRacerTest, SelectorsNameThePlayerRecordOneAndPlaces)
{
    struct LiveSelectorCase {
        int32_t selector;
        const char* name;    // null: nobody
    };
    // Selector 0 is the player and 1 is record 1. From 2 to 9 the selector means place selector -
    // 1: 2 asks for place 1, held by record 7 because 8 - 7 = 1, and 9 asks for place 8, which is
    // the player's own record.
    const LiveSelectorCase cases[] = {
        {0, "racer0"}, {1, "racer1"}, {2, "racer7"}, {3, "racer6"}, {9, "racer0"}, {10, nullptr}, {-1, nullptr},
    };
    for (const LiveSelectorCase& c : cases) {
        // The prefilled text shows that a failed lookup leaves the buffer alone, without even an
        // empty string.
        char name[32] = "unchanged";
        const bool named = Manager().GetString(1056, name, sizeof(name), c.selector);
        EXPECT_EQ(named, c.name != nullptr) << c.selector;
        EXPECT_EQ(std::string(name), c.name != nullptr ? c.name : "unchanged") << c.selector;
        EXPECT_EQ(Manager().IsAvailable(1032, c.selector), c.name != nullptr) << c.selector;
    }
    EXPECT_EQ(Int(1032, 2), 1);
    EXPECT_EQ(Int(1032, 9), 8);
}

TEST_F(LiveRacerTest, NobodyWithoutPlayerVehicleOrRaceStatus)
{
    // Selector 0 needs a player vehicle, while selector 1 goes straight to the race status and
    // still answers.
    world.players.clear();
    int32_t value = 5;
    EXPECT_FALSE(Manager().GetInt(1032, &value, 0));
    EXPECT_TRUE(Manager().IsAvailable(1032, 1));
    // Record 1's simulation object gone: selector 1 names nobody.
    racers[1].simable = nullptr;
    EXPECT_FALSE(Manager().GetInt(1032, &value, 1));
    world.status = nullptr;
    EXPECT_FALSE(Manager().GetInt(1032, &value, 2));
    EXPECT_EQ(value, 5);
    // The race status is back, so the failure that follows can come just from the missing game
    // status.
    world.status = &status;
    world.gameStatus = false;
    EXPECT_FALSE(Manager().IsAvailable(1032, 2));
}

TEST_F(LiveRacerTest, LapShownNeverPassesTheLapCount)
{
    events->ints[3006] = 3;
    events->ints[3010] = 3;
    struct LiveLapCase {
        int32_t completed;
        int32_t type;
        int32_t shown;
    };
    // For type 3 the shown lap is the completed count plus one, capped at the 3 laps of value
    // 3006: 0 shows 1, and 3 shows 3 instead of 4. Types 4 and 5 show the completed count itself.
    const LiveLapCase cases[] = {
        {0, 3, 1}, {2, 3, 3}, {3, 3, 3}, {4, 3, 3}, {2, 4, 2}, {2, 5, 2},
    };
    for (const LiveLapCase& c : cases) {
        racers[0].completedLaps = c.completed;
        events->ints[3010] = c.type;
        EXPECT_EQ(Int(1033), c.completed);
        EXPECT_EQ(Int(1034), c.shown) << c.completed << " type " << c.type;
    }
    // A checkpoint race counts checkpoints, one more once finished.
    status.raceType = 2;
    // Four checkpoints plus one for having finished gives the 5 expected from 1033.
    racers[0].checkpoints = 4;
    racers[0].finished = true;
    EXPECT_EQ(Int(1033), 5);
    EXPECT_EQ(Int(1049), 3);
}

TEST_F(LiveRacerTest, SpeedsUseTheRacerUnitConstants)
{
    racers[0].topSpeed = 10.0f;
    // The comparison is exact, so the expected value has to be multiplied in double and narrowed
    // to float at the end, as the read does.
    const float mph = static_cast<float>(10.0 * 2.236989974975586);
    EXPECT_EQ(Float(1000), mph);
    Row(kLiveRacerUnitsKey, "1");
    // The metric speed is derived from the mph value after it was rounded to float. Converting
    // directly from 10.0 could differ in the last bits and fail the exact comparison.
    EXPECT_EQ(Float(1000), static_cast<float>(static_cast<double>(mph) * 1.6093100309371948));
    // 1018 gives the stored speed without conversion, even while the units row is set to metric.
    EXPECT_EQ(Float(1018), 10.0f);
    // Average speed: distance over time, or the online speed in online-timed races.
    Row(kLiveRacerUnitsKey, "0");
    // 1000 over 100 seconds is 10, so the result matches the top speed read above.
    racers[0].travelled = 1000.0f;
    racers[0].raceSeconds = 100.0f;
    EXPECT_EQ(Float(1001), mph);
    // A race time of zero gives an average of 0 and a successful read, so the division by time
    // must not take place.
    racers[0].raceSeconds = 0.0f;
    EXPECT_EQ(Float(1001), 0.0f);
    status.onlineTimed = true;
    // The race time is still 0, which would give 0; the mph value therefore has to come from the
    // online speed.
    racers[0].onlineSpeed = 10.0f;
    EXPECT_EQ(Float(1001), mph);
}

TEST_F(LiveRacerTest, ClockAndEventTypeReads)
{
    racers[0].raceSeconds = 61.5f;
    EXPECT_EQ(Float(1007), 61.5f);
    float value = 3.0f;
    EXPECT_FALSE(Manager().GetFloat(1012, &value, 0));
    // With a time limit 1007 changes from the elapsed 61.5 to the remaining 12, and 1012 begins to
    // answer.
    status.timeLimit = true;
    status.remaining = 12.0f;
    EXPECT_EQ(Float(1007), 12.0f);
    EXPECT_EQ(Float(1012), 12.0f);
    events->ints[3010] = 1;
    EXPECT_EQ(Float(1020), 12.0f);
    // Type 4: the game status's record by index.
    DALScriptedRacer recorded;
    recorded.raceSeconds = 44.0f;
    world.gameStatusRacers = {&recorded};
    // 44 differs from both the player's 61.5 and the remaining 12, so it proves that the record
    // came from the game status list.
    events->ints[3010] = 4;
    EXPECT_EQ(Float(1020, 0), 44.0f);
    // Type 5 asks a value nobody answers: it fails and keeps the caller's value.
    events->ints[3010] = 5;
    value = 3.0f;
    EXPECT_FALSE(Manager().GetFloat(1020, &value, 0));
    EXPECT_EQ(value, 3.0f);
    events->ints[3010] = 9;
    EXPECT_FALSE(Manager().GetFloat(1020, &value, 0));
}

TEST_F(LiveRacerTest, SplitsAgainstTheLeader)
{
    // Records 7 and 6 hold places 1 and 2. The player's gap is 35 - 30 = 5. The leader would get 0
    // against itself, so it is measured against second place: 30 - 31 = -1.
    racers[7].splits[0] = 30.0f;    // the leader
    racers[6].splits[0] = 31.0f;
    racers[0].splits[0] = 35.0f;
    EXPECT_EQ(Float(1014, 0, 0), 5.0f);
    EXPECT_EQ(Float(1014, 2, 0), -1.0f);  // the leader against the second-placed racer
    float value = 8.0f;
    EXPECT_FALSE(Manager().GetFloat(1014, &value, 0, 1));
    EXPECT_EQ(Float(1015, 0, 0), 35.0f);
    racers[0].raceSeconds = 90.0f;
    // Index 4 is no stored split: 1015 answers with the race time there, and 1047 below with the
    // current place.
    EXPECT_EQ(Float(1015, 0, 4), 90.0f);
    EXPECT_FALSE(Manager().GetFloat(1015, &value, 0, 1));
    // Split 0 still holds 35, so the failure comes from the online-timed race together with these
    // flags. 1047 fails under the same state and answers again once onlineTimed is off.
    status.onlineTimed = true;
    racers[0].flags = 0x0A;
    EXPECT_FALSE(Manager().GetFloat(1015, &value, 0, 0));
    EXPECT_EQ(value, 8.0f);
    racers[0].splitPositions[2] = 4;
    int32_t position = 0;
    EXPECT_FALSE(Manager().GetInt(1047, &position, 0, 2));
    status.onlineTimed = false;
    EXPECT_EQ(Int(1047, 0, 2), 4);
    EXPECT_EQ(Int(1047, 0, 4), 8);
}

TEST_F(LiveRacerTest, StateFlagsAndCarValues)
{
    racers[0].flags = 0x8A;
    EXPECT_EQ(Int(1036), 1);
    EXPECT_EQ(Int(1042), 1);
    EXPECT_EQ(Int(1037), 0);
    EXPECT_EQ(Int(1041), 0);
    racers[0].human = true;
    EXPECT_EQ(Int(1043), 0);
    // Compared with 0x8A, bit 0x80 is gone and bit 0x200 is set, which moves 1043 from 0 to 1.
    racers[0].flags = 0x20A;
    EXPECT_EQ(Int(1043), 1);
    // Without an opponent record 1043 fails, which a caller can tell apart from a plain 0.
    racers[0].opponentRecord = false;
    int32_t value = 0;
    EXPECT_FALSE(Manager().GetInt(1043, &value, 0));
    racers[0].finished = true;
    EXPECT_EQ(Int(1038), 1);
    // Online: the online interface does not answer; the caller's value stays and the read succeeds.
    events->ints[3023] = 1;
    value = 42;
    EXPECT_TRUE(Manager().GetInt(1038, &value, 0));
    EXPECT_EQ(value, 42);
    // The current car: front-end car outside career races.
    carDb->cars[0].handle = 12;
    ASSERT_TRUE(Manager().SetInt(7000, 12));
    EXPECT_EQ(Int(1035), 12);
    racers[0].pending = 0;
    EXPECT_EQ(Int(1055), 1);
    EXPECT_EQ(Int(1054), 0);
}

TEST_F(LiveRacerTest, TachometerShowsGearZeroAndTheLaunchWindowOnlyWhileHeld)
{
    DALScriptedVehicle& car = vehicles[0];
    car.gear = 2;
    car.transmissionSlot2 = 6;
    car.engineFullScale = 8000.0f;
    car.engineSlot3 = 900.0f;
    // The command holds the inverse of this input state: false here becomes inputDisabled = 1.
    car.inputSlot20 = false;
    Row(kLiveRacerUnitsKey, "0");
    DALRacerCommands::TachCmd tach;
    tach.Setup(&car);
    EXPECT_EQ(tach.speedUnits, 0);
    EXPECT_EQ(tach.inputDisabled, 1);
    EXPECT_EQ(tach.transmissionValue, 6);
    EXPECT_EQ(tach.maxRpm, 8000.0f);
    EXPECT_EQ(tach.engineValue, 900.0f);

    car.held = true;
    car.shownGear = 1;
    // The window runs from 4000 to 4000 + 2000 = 6000, so 5000 lies inside it and the held state
    // alone decides whether it shows.
    car.engineSpeed = 5000.0f;
    car.windowStart = 4000.0f;
    car.windowWidth = 2000.0f;
    // Reversing gives a negative speed; both the shown and the reported speed use its absolute
    // value.
    car.speed = -10.0f;
    tach.Execute();
    EXPECT_EQ(tach.shownGear, 0);
    EXPECT_EQ(tach.launchWindow, 1);
    EXPECT_EQ(tach.speed, static_cast<float>(10.0 * 2.236989974975586));
    EXPECT_EQ(world.reportedSpeed, 10.0f);
    EXPECT_EQ(tach.rpm, 5000.0f);
    car.held = false;
    tach.Execute();
    EXPECT_EQ(tach.shownGear, 1);
    EXPECT_EQ(tach.launchWindow, 0);
    // The units row still says 0, so Execute must work from the unit that the command keeps.
    // Metric is a direct factor of 3.6 here, without the detour over mph that value 1000 takes.
    tach.speedUnits = 1;
    tach.Execute();
    EXPECT_EQ(tach.speed, static_cast<float>(10.0 * 3.5999999046325684));
    // A missing interface leaves the fields alone.
    car.interfaces &= ~DALLiveVehicle::kIChassis;
    // A new speed makes the skipped update visible: had Execute written the field, it would no
    // longer match the earlier result.
    car.speed = 50.0f;
    tach.Execute();
    EXPECT_EQ(tach.speed, static_cast<float>(10.0 * 3.5999999046325684));
}

TEST_F(LiveRacerTest, PositionCommandMeasuresTheRival)
{
    status.eventParameters = true;
    status.eventDistance = 5000.0f;
    racers[0].observerDistance = 1250.0f;
    // The offsets 3 and 4 on axes 0 and 2 give a distance of sqrt(9 + 16) = 5. Setup with 12
    // measures it, while Setup with 3 leaves the distance at 0.
    vehicles[1].position[0] = 3.0f;
    vehicles[1].position[2] = 4.0f;
    DALRacerCommands::PositionCmd position;
    position.Setup(&vehicles[0], 12);
    EXPECT_EQ(position.eventValue, 5000.0f);
    position.Execute();
    EXPECT_EQ(position.racerValue, 1250.0f);
    EXPECT_EQ(position.distance, 5.0f);
    DALRacerCommands::PositionCmd other;
    other.Setup(&vehicles[0], 3);
    other.Execute();
    EXPECT_EQ(other.distance, 0.0f);
    // observerDistance is still 1250, yet racerValue stays 0: without event parameters neither
    // value is taken.
    status.eventParameters = false;
    DALRacerCommands::PositionCmd none;
    none.Setup(&vehicles[0], 12);
    none.Execute();
    EXPECT_EQ(none.eventValue, 0.0f);
    EXPECT_EQ(none.racerValue, 0.0f);
}

TEST_F(LiveRacerTest, DifferencesTotalsAndRaceStatusSlots)
{
    // 1003 scales the progress difference by value 3000: (1.5 - 1.75) * 2000 = -500. 1005
    // subtracts directly: 40 - 100 = -60. A negative result means the first racer is behind the
    // one named by the index.
    events->floats[3000] = 2000.0f;
    racers[0].progress = 1.5f;
    racers[7].progress = 1.75f;
    racers[0].distanceValue = 40.0f;
    racers[7].distanceValue = 100.0f;
    EXPECT_FLOAT_EQ(Float(1003, 0, 2), -500.0f);
    EXPECT_FLOAT_EQ(Float(1005, 0, 2), -60.0f);
    float value = 1.0f;
    EXPECT_FALSE(Manager().GetFloat(1003, &value, 0, 10));
    for (int i = 0; i < 8; ++i)
        racers[i].raceSeconds = 10.0f;
    // The total runs over all eight racers: 8 * 10 = 80.
    EXPECT_EQ(Float(1010), 80.0f);
    // Race-status values that fail when they read 0.
    EXPECT_FALSE(Manager().GetFloat(1013, &value, 0, 1));
    status.lapTime = 33.0f;
    EXPECT_EQ(Float(1013, 0, 1), 33.0f);
    status.splitValue = 4.0f;
    // The split value is already set; 1027 fails until the race type is 2.
    EXPECT_FALSE(Manager().GetFloat(1027, &value, 0, 0));
    status.raceType = 2;
    EXPECT_EQ(Float(1027, 0, 0), 4.0f);
    int32_t position = 7;
    EXPECT_FALSE(Manager().GetInt(1046, &position, 0, 1));
    EXPECT_EQ(position, 7);
    EXPECT_FALSE(Manager().GetFloat(1029, &value, 0));
    // The successful reads used the helper's own local, so this one check covers the failed float
    // reads above together.
    EXPECT_EQ(value, 1.0f);
}

TEST_F(LiveRacerTest, DamageOfTheTargetVehicle)
{
    DALScriptedVehicle first, target;
    first.listKind = 1;
    target.listKind = 3;
    // Argument 0 fails because a vehicle of kind 1 leads list 1. Argument 1 finds the target
    // although it stands second, and argument 0 works once the target leads.
    target.damage = 0.6f;
    world.lists[1] = {&first, &target};
    world.lists[2] = {&first, &target};
    float value = 2.0f;
    // Argument 0: only the first vehicle of the first list counts.
    EXPECT_FALSE(Manager().GetFloat(1008, &value, 0));
    EXPECT_EQ(Float(1008, 1), 0.6f);
    world.lists[1] = {&target};
    EXPECT_EQ(Float(1008, 0), 0.6f);
    target.interfaces &= ~DALLiveVehicle::kIDamageable;
    EXPECT_FALSE(Manager().GetFloat(1008, &value, 1));
}

TEST_F(LiveRacerTest, OnlinePeerState)
{
    events->ints[3025] = 1;
    status.raceType = 0;
    racers[0].flagWord = 1;
    EXPECT_EQ(Int(1053), 0);
    // The flag word alone is not enough; 1053 also needs specialState, and race type 1 turns it
    // back to 0.
    vehicles[0].specialState = true;
    EXPECT_EQ(Int(1053), 1);
    status.raceType = 1;
    EXPECT_EQ(Int(1053), 0);
}
