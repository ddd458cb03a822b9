/*
 * Tests two families of values: live vehicle readings in the 2000 range, looked up by vehicle id,
 * and front-end car values in the 7000 range, looked up by car handle in the player's car
 * database. Live readings come from scripted vehicles whose interfaces can be removed one by one.
 * Car facts combine a database record with price, tier and name data from a scripted source keyed
 * by the record's keys. Writes through the manager change the database, the cash row or the car
 * name, and later reads confirm the effect.
 */
#include "DalTestSupport.h"
#include "game/data/commands/CarDataScripted.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/commands/DALRacerScripted.h"

#include <string>

namespace {

constexpr uint32_t kLiveVehicleUnitsKey = 526515601u;
constexpr uint32_t kLiveVehicleCashKey = 1076877135u;

class LiveVehicleTest : public DalWorld {
protected:
    void SetUp() override
    {
        DalWorld::SetUp();
        events = new DALScriptedValues(kDALEvent);
        Manager().SetInterface(kDALEvent, events);
        car.id = 5;
        car.speed = 10.0f;
        // The car under test stands second, with id 5, so a lookup by list position would return
        // the wrong vehicle.
        world.players = {&other, &car};
        other.id = 4;
        Seam<IDALCarData>::Install(&cars);
    }
    void TearDown() override
    {
        // The scripted car data is a member of the fixture, so the seam has to let go of its
        // pointer before the fixture is destroyed.
        Seam<IDALCarData>::Install(nullptr);
        DalWorld::TearDown();
    }
    float Float(int32_t id, int32_t vehicle = 5)
    {
        float value = -99.0f;
        EXPECT_TRUE(Manager().GetFloat(id, &value, vehicle)) << id;
        return value;
    }
    int32_t Int(int32_t id, int32_t vehicle = 5)
    {
        int32_t value = -99;
        EXPECT_TRUE(Manager().GetInt(id, &value, vehicle)) << id;
        return value;
    }
    // Fills one table slot and the matching price and tier. Keys follow the slot and not the
    // handle: slot 3 gets 0x103 and 0x903 whatever its handle is. Price and tier are stored under
    // the front-end key, so two cars in different slots never share them. The returned reference
    // lets a test add a preset key or a tuning link.
    FECarRecord& AddCar(int index, int32_t handle, uint32_t flags, int32_t price = 1000, int32_t tier = 1)
    {
        FECarRecord& record = carDb->cars[index];
        record.handle = handle;
        record.frontEndKey = 0x100u + static_cast<uint32_t>(index);
        record.vehicleKey = 0x900u + static_cast<uint32_t>(index);
        record.flags = flags;
        cars.cars[record.frontEndKey].price = price;
        cars.cars[record.frontEndKey].tier = tier;
        return record;
    }

    DALScriptedValues* events = nullptr;
    DALScriptedVehicle car;
    DALScriptedVehicle other;
    DalScriptedLiveWorld& world = seams;
    DALScriptedCarData cars;
};

} // namespace

TEST_F(LiveVehicleTest, SpeedInThePlayersUnit)
{
    Row(kLiveVehicleUnitsKey, "1");
    EXPECT_FLOAT_EQ(Float(2000), 36.0f);
    Row(kLiveVehicleUnitsKey, "0");
    EXPECT_FLOAT_EQ(Float(2000), 22.3699f);
    EXPECT_FLOAT_EQ(Float(2001), 10.0f);
    EXPECT_EQ(Float(2016), 100.0f);
}

TEST_F(LiveVehicleTest, SpeedGaugeFractionCapsAtAHundredMph)
{
    struct LiveGaugeCase {
        float mph;
        float fraction;
    };
    for (const LiveGaugeCase& c : {LiveGaugeCase{150.0f, 1.0f}, LiveGaugeCase{50.0f, 0.5f}, LiveGaugeCase{0.0f, 0.0f}}) {
        // The mph value is turned back into the vehicle's own unit, and the read converts it
        // again; the two roundings are why the check allows a small tolerance. 50 mph gives 50 /
        // 100 = 0.5, and 150 is capped at 1.0.
        car.speed = c.mph / 2.23699f;
        EXPECT_NEAR(Float(2017), c.fraction, 1e-6f) << c.mph;
    }
}

TEST_F(LiveVehicleTest, UnknownVehicleOrMissingInterfaceLeavesTheOutput)
{
    float value = 7.0f;
    EXPECT_FALSE(Manager().GetFloat(2000, &value, 99));
    EXPECT_EQ(value, 7.0f);
    car.interfaces = DALScriptedVehicle::kAll & ~DALLiveVehicle::kIEngine;
    EXPECT_FALSE(Manager().GetFloat(2002, &value, 5));
    EXPECT_EQ(value, 7.0f);
    int32_t gear = 3;
    // Starting again from kAll restores the engine, so each failure has exactly one missing
    // interface behind it.
    car.interfaces = DALScriptedVehicle::kAll & ~DALLiveVehicle::kITransmission;
    EXPECT_FALSE(Manager().GetInt(2018, &gear, 5));
    EXPECT_EQ(gear, 3);
    // The id picks the vehicle, not the list position.
    car.interfaces = DALScriptedVehicle::kAll;
    other.speed = 4.0f;
    EXPECT_EQ(Float(2001, 4), 4.0f);
}

TEST_F(LiveVehicleTest, NitrousFollowsTheEventType)
{
    car.hasNitrous = true;
    car.nitrous = 0.75f;
    car.nitrousEngageable = 1;
    events->ints[3010] = 1;
    EXPECT_EQ(Float(2007), 0.75f);
    EXPECT_EQ(Int(2008), 1);
    // For these types a read has side effects: 2007 reports failure but still writes 0, and
    // nitrous that was on has been switched off afterwards. The flag is set again in each round so
    // that every type has to clear it.
    for (int32_t type : {2, 6, 7}) {
        events->ints[3010] = type;
        car.nitrousOn = true;
        float value = 9.0f;
        EXPECT_FALSE(Manager().GetFloat(2007, &value, 5)) << type;
        EXPECT_EQ(value, 0.0f);
        EXPECT_FALSE(car.nitrousOn) << type;
        int32_t engage = 9;
        EXPECT_FALSE(Manager().GetInt(2008, &engage, 5));
        EXPECT_EQ(Int(2033), 0);
    }
    events->ints[3010] = 3;
    // For type 3 the room setting decides: 2033 follows roomNitrous while the car's own nitrous
    // stays the same.
    world.roomNitrous = false;
    EXPECT_EQ(Int(2033), 0);
    world.roomNitrous = true;
    EXPECT_EQ(Int(2033), 1);
    car.hasNitrous = false;
    float value = 9.0f;
    EXPECT_FALSE(Manager().GetFloat(2007, &value, 5));
}

TEST_F(LiveVehicleTest, SpeedBreakerOnlyOffline)
{
    car.speedBreaker = 0.3f;
    EXPECT_EQ(Int(2034), 1);
    EXPECT_EQ(Float(2009), 0.3f);
    // Value 3023 marks an online game. 2034 then answers 0, while 2009 fails and leaves the output
    // alone.
    events->ints[3023] = 1;
    EXPECT_EQ(Int(2034), 0);
    float value = 5.0f;
    EXPECT_FALSE(Manager().GetFloat(2009, &value, 5));
    EXPECT_EQ(value, 5.0f);
}

TEST_F(LiveVehicleTest, GearsAndLaunchWindowWhileHeld)
{
    car.gear = 2;
    car.shownGear = 3;
    car.transmissionSlot13 = 4;
    // The window is 4500 to 5500. 5000 lights it while held, 5600 lies past its end, and a width
    // of 0 keeps it dark.
    car.engineSpeed = 5000.0f;
    car.windowStart = 4500.0f;
    car.windowWidth = 1000.0f;
    EXPECT_EQ(Int(2018), 2);
    EXPECT_EQ(Int(2019), 3);
    EXPECT_EQ(Int(2020), 4);
    EXPECT_EQ(Int(2023), 0);     // not held: never lit
    car.held = true;
    // While held, both shown-gear values read 0, whatever the transmission reports.
    EXPECT_EQ(Int(2019), 0);
    EXPECT_EQ(Int(2020), 0);
    EXPECT_EQ(Int(2022), 1);
    EXPECT_EQ(Int(2023), 1);
    car.engineSpeed = 5600.0f;
    EXPECT_EQ(Int(2023), 0);
    car.engineSpeed = 5000.0f;
    car.windowWidth = 0.0f;
    EXPECT_EQ(Int(2023), 0);
}

TEST_F(LiveVehicleTest, MapMarkerAndSmallFlags)
{
    float value = 0.0f;
    EXPECT_FALSE(Manager().GetFloat(2011, &value, 5));
    car.hasMarker = true;
    // Position 0 maps to the middle, 0.5, and 240 maps to the edge, 0.0.
    car.markerX = 0.0f;
    car.markerY = 240.0f;
    // An integer on the vehicle, read back through the float interface as 12.0.
    car.markerValue1 = 12;
    EXPECT_FLOAT_EQ(Float(2011), 0.5f);
    EXPECT_FLOAT_EQ(Float(2012), 0.0f);
    EXPECT_EQ(Float(2013), 12.0f);
    // 2025 is no plain test for non-zero: 16 reads 0 while 3 reads 1.
    car.slot40 = 16;
    EXPECT_EQ(Int(2025), 0);
    car.slot40 = 3;
    EXPECT_EQ(Int(2025), 1);
    car.firstSlotState = 1;
    EXPECT_EQ(Int(2026), 1);
    car.inductionOn = false;
    EXPECT_FALSE(Manager().GetFloat(2005, &value, 5));
    car.inductionOn = true;
    car.inductionValue = 0.4f;
    EXPECT_EQ(Float(2005), 0.4f);
}

// The front end's chosen car (7006) in a garage as the build leaves it: the dealer's selectable
// stock at the table's end, the preset ride (the player's ride) at its start. The ride is chosen,
// not the dealer's first car; a customisable career car comes before both.
TEST_F(LiveVehicleTest, TheChosenCarIsTheCareersCarElseThePresetRideElseASelectableCar)
{
    AddCar(329, 329, 0xF0011); // the dealer's stock, selectable
    // Added after slot 329 but placed before it, so the result shows table order and not the order
    // of insertion.
    AddCar(328, 328, 0xF0011);
    EXPECT_EQ(Int(7006, -1), 328); // the first in the table
    AddCar(0, 0, 0xF0010).presetKey = 0x901u; // the preset ride
    // 0 is a real handle here, that of the ride in slot 0, and not a sign of a missing car.
    EXPECT_EQ(Int(7006, -1), 0);
    // The career car sits behind the preset ride in the table and still wins, so the flags count
    // before the position.
    AddCar(1, 1, 0xF0002); // a customisable career car
    EXPECT_EQ(Int(7006, -1), 1);
}

TEST_F(LiveVehicleTest, FrontEndCurrentCarAndRemovalMovesToTheDefault)
{
    AddCar(0, 20, 0xF0002);
    AddCar(1, 21, 0xF0002);
    EXPECT_EQ(Int(7006, -1), 20);
    EXPECT_TRUE(Manager().SetInt(7000, 21));
    EXPECT_EQ(Int(7000, -1), 21);
    // Removing the current car makes the default car current first.
    EXPECT_TRUE(Manager().SetInt(7004, 21));
    // The record is gone and car 20, the first of the two equal candidates, has taken over as
    // current car.
    EXPECT_EQ(carDb->GetCarRecord(21), nullptr);
    EXPECT_EQ(Int(7000, -1), 20);
    // -1 is accepted as a request that removes nothing, while an unknown handle such as 77 is
    // refused.
    EXPECT_TRUE(Manager().SetInt(7004, -1));
    EXPECT_FALSE(Manager().SetInt(7004, 77));
    // 7001 copies a car and makes the copy current.
    AddCar(2, 30, 0x10001);
    EXPECT_TRUE(Manager().SetInt(7001, 30));
    // The copy gets a handle of its own that the test cannot know beforehand. It is read back and
    // recognised by the vehicle key of slot 2, 0x902.
    const int32_t current = Int(7000, -1);
    EXPECT_NE(current, 30);
    ASSERT_NE(carDb->GetCarRecord(current), nullptr);
    EXPECT_EQ(carDb->GetCarRecord(current)->vehicleKey, 0x902u);
    EXPECT_FALSE(Manager().SetInt(7001, 404));
}

TEST_F(LiveVehicleTest, RefundAddsHalfThePrice)
{
    Row(kLiveVehicleCashKey, "100");
    // The odd price shows the rounding: 3001 / 2 is 1500 in whole numbers, and 100 + 1500 = 1600.
    AddCar(0, 20, 0xF0002, 3001);
    // The last argument switches the refund on; with 0 the call succeeds and the cash stays at
    // 100.
    EXPECT_TRUE(Manager().SetInt(7005, 20, 0));
    EXPECT_EQ(Raw(kLiveVehicleCashKey), "100");
    EXPECT_TRUE(Manager().SetInt(7005, 20, 1));
    EXPECT_EQ(Raw(kLiveVehicleCashKey), "1600");
    EXPECT_TRUE(Manager().SetInt(7005, -1, 1));
    // The same car and arguments paid out above, so this failure comes from the missing database
    // alone.
    SetPlayerCarDB(nullptr);
    EXPECT_FALSE(Manager().SetInt(7005, 20, 1));
}

TEST_F(LiveVehicleTest, CarFactsByHandle)
{
    FECarRecord& record = AddCar(3, 40, 0xF0002, 25000, 2);
    record.presetKey = 0xBEEF;
    int32_t handle = -5;
    // The flags 0xF0002 do contain bit 0x10000, yet this mask finds nothing. Sharing a bit is
    // therefore not enough for a match; the full value is accepted on the next line.
    EXPECT_FALSE(Manager().GetInt(7002, &handle, 3, 0x10000));
    EXPECT_TRUE(Manager().GetInt(7002, &handle, 3, 0xF0002));
    EXPECT_EQ(handle, 40);
    EXPECT_EQ(Int(7003, 40), static_cast<int32_t>(0x903));   // preset ride unknown: the vehicle key
    // Once the preset is known to the car data, 7003 prefers the preset key over the vehicle key.
    cars.presets[0xBEEF] = DALPresetRide{};
    EXPECT_EQ(Int(7003, 40), static_cast<int32_t>(0xBEEF));
    EXPECT_EQ(Int(7010, 40), 25000);
    EXPECT_EQ(Int(7011, 40), 2);
    // A car without a tuning record reads 0 here; the tuning test gets 1000 from the same id at
    // three different levels.
    EXPECT_EQ(Int(7012, 40), 0);
    int32_t value = 0;
    EXPECT_FALSE(Manager().GetInt(7010, &value, 41));
}

TEST_F(LiveVehicleTest, TuningLevelIsClamped)
{
    FECarRecord& record = AddCar(0, 20, 0xF0002);
    FECareerRecord* tuning = carDb->AllocateCareerRecord();
    // A car reaches its tuning through this index, so allocating a record has no effect on the car
    // until the two are linked.
    record.careerIndex = tuning->ownIndex;
    struct LiveTuningCase {
        float stored;
        float read;
    };
    // The upper end stays just below 6, so 6.0 reads 5.999; 0.5 is raised to 1.0, and 3.25 passes
    // unchanged.
    for (const LiveTuningCase& c : {LiveTuningCase{6.0f, 5.999f}, LiveTuningCase{0.5f, 1.0f}, LiveTuningCase{3.25f, 3.25f}}) {
        tuning->level = c.stored;
        EXPECT_EQ(Float(7014, 20), c.read) << c.stored;
        EXPECT_EQ(Int(7012, 20), 1000);
    }
}

// The heat a car keeps goes into its tuning record's level, which the 7014 read gives back
// limited to 1.0..5.999; a handle without a record, or a record without tuning, takes nothing.
TEST_F(LiveVehicleTest, TheCarsHeatIsStoredInItsTuningLevel)
{
    FECarRecord& record = AddCar(0, 20, 0xF0002);
    AddCar(1, 21, 0xF0002);
    EXPECT_FALSE(Manager().SetFloat(7014, 3.0f, 20)) << "no tuning record yet";
    FECareerRecord* tuning = carDb->AllocateCareerRecord();
    record.careerIndex = tuning->ownIndex;
    struct LiveHeatCase {
        float stored;
        float read;
    };
    for (const LiveHeatCase& c : {LiveHeatCase{3.0f, 3.0f}, LiveHeatCase{7.5f, 5.999f}, LiveHeatCase{0.0f, 1.0f}}) {
        EXPECT_TRUE(Manager().SetFloat(7014, c.stored, 20)) << c.stored;
        EXPECT_EQ(Float(7014, 20), c.read) << c.stored;
    }
    EXPECT_FALSE(Manager().SetFloat(7014, 3.0f, 21));
    EXPECT_FALSE(Manager().SetFloat(7014, 3.0f, 99));
    // Car 20 has tuning by now, so this write fails because of the id and not because of the car.
    EXPECT_FALSE(Manager().SetFloat(7015, 3.0f, 20));
}

TEST_F(LiveVehicleTest, RatingValueIsTheBaseForEveryValidRequest)
{
    // This test adds no car with handle 20, yet the reads succeed: the arguments just have to be
    // non-negative. Below, each of the three is made -1 in turn.
    for (int32_t type : {0, 1, 2, 3}) {
        float value = 0.0f;
        EXPECT_TRUE(Manager().GetFloat(7013, &value, type, 20, 0)) << type;
        EXPECT_EQ(value, 0.2f);
    }
    float value = 5.0f;
    EXPECT_FALSE(Manager().GetFloat(7013, &value, -1, 20, 0));
    EXPECT_FALSE(Manager().GetFloat(7013, &value, 0, -1, 0));
    EXPECT_FALSE(Manager().GetFloat(7013, &value, 0, 20, -1));
    EXPECT_EQ(value, 5.0f);
}

TEST_F(LiveVehicleTest, RandomCarOfATierTriesTheMasksInTurn)
{
    // The two cars differ in flags as well as tier, so finding both takes more than one mask. Tier
    // 4 has no car, and the read fails without touching the handle.
    AddCar(0, 20, 0xF0010, 1, 3);
    AddCar(1, 21, 0xF0002, 1, 2);
    EXPECT_EQ(Int(7007, 3), 20);
    EXPECT_EQ(Int(7007, 2), 21);
    int32_t handle = -5;
    EXPECT_FALSE(Manager().GetInt(7007, &handle, 4));
    EXPECT_EQ(handle, -5);
}

TEST_F(LiveVehicleTest, CarNameTextKeepsAtMost63Characters)
{
    // 63 characters and the terminator fill the 64-byte buffer exactly. The rejected 64-character
    // text must not replace the stored one, which the later read confirms.
    const std::string fits(63, 'a');
    const std::string tooLong(64, 'b');
    EXPECT_TRUE(Manager().SetString(7016, fits.c_str()));
    EXPECT_FALSE(Manager().SetString(7016, tooLong.c_str()));
    char buffer[64] = {};
    // Phase 3 refuses the read even with a large enough buffer. In phase 6 the size decides: 63
    // bytes are refused although the caller's array is larger.
    GameFlowState::SetPhase(3);
    EXPECT_FALSE(Manager().GetString(7016, buffer, 64));
    GameFlowState::SetPhase(6);
    EXPECT_FALSE(Manager().GetString(7016, buffer, 63));
    ASSERT_TRUE(Manager().GetString(7016, buffer, 64));
    EXPECT_EQ(std::string(buffer), fits);
    cars.vehicleNames[0x77] = "player_cop";
    ASSERT_TRUE(Manager().GetString(7015, buffer, 64, 0x77));
    EXPECT_EQ(std::string(buffer), "player_cop");
    EXPECT_FALSE(Manager().GetString(7015, buffer, 64, 0x78));
}
