// The data layer's event, career, race and result questions answered by the gameplay layer's own
// objects: a race database over a small gameplay vault, the career game object and its tables.
#include "RewardTestSupport.h"

#include "game/data/commands/DALRacerWorld.h"
#include "game/data/commands/ResultWorld.h"
#include "game/data/dal/DALEvent.h"
#include "game/gameplay/datalink/DataLinkGameplay.h"
#include "game/gameplay/datalink/DataLinkLiveWorld.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class DataLinkEventWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataLinkGameplay::Install(&gameplay);
        rewardtest::RewardEvent race;
        race.name = "dl_race";
        race.eventId = "dl.1.1";
        race.cash = 1500.0f;
        events = {race};
        ASSERT_TRUE(world.Load(rewardtest::EventRecords(events)));
        world.Start(events, {});
        key = GRaceDatabase::EventKeyOf("dl.1.1");
    }
    void TearDown() override { DataLinkGameplay::Install(nullptr); }

    DataLinkGameplay gameplay;
    rewardtest::RewardWorld world;
    std::vector<rewardtest::RewardEvent> events;
    uint32_t key = 0;
};

} // namespace

TEST_F(DataLinkEventWorld, EventValuesComeFromTheRaceDatabase)
{
    IDALGameplay& seam = Seam<IDALGameplay>::Get();
    ASSERT_EQ(&seam, static_cast<IDALGameplay*>(&gameplay));
    EXPECT_TRUE(seam.HasRaceDatabase());
    DALEventInfo info;
    ASSERT_TRUE(seam.GetEvent(int32_t(key), true, &info));
    EXPECT_FALSE(info.isMission);
    EXPECT_STREQ(info.name, "dl.1.1");
    EXPECT_EQ(uint32_t(info.value8), key);
    EXPECT_GE(info.raceType, 0);
    EXPECT_EQ(info.numLaps, 1);
    // The data layer's own value: the event type code of the race type.
    int32_t code = -1;
    EXPECT_EQ(DALEvent::EventTypeCode(int32_t(key), &code), DALEvent::RaceTypeCode(info.raceType) != 0);
    // An unknown key, and no event being played (no race status).
    EXPECT_FALSE(seam.GetEvent(0x0BADBEEF, false, &info));
    EXPECT_FALSE(seam.GetEvent(-1, false, &info));
}

TEST_F(DataLinkEventWorld, EventRecordFlagsAreTheRaceDatabaseStates)
{
    IDALGameplay& seam = Seam<IDALGameplay>::Get();
    uint32_t flags = 0;
    GRaceDatabase* database = GRaceDatabase::Get();
    ASSERT_NE(database, nullptr);
    const uint32_t before = database->GetEventStateCount();
    // Asking about an event without a state claims no entry.
    EXPECT_FALSE(seam.GetEventRecordFlags(int32_t(0x7777), &flags));
    seam.ClearEventRecordFlags(int32_t(0x7777), GEventState::kChanged);
    EXPECT_EQ(database->GetEventStateCount(), before);
    EXPECT_EQ(database->TestEventState(0x7777, ~0u), false);

    GEventState* state = database->GetEventState(key);
    ASSERT_NE(state, nullptr);
    state->bits = GEventState::kCompletedCareer | GEventState::kChanged | GEventState::kTargetUnlocked;
    ASSERT_TRUE(seam.GetEventRecordFlags(int32_t(key), &flags));
    EXPECT_EQ(flags, state->bits);
    seam.ClearEventRecordFlags(int32_t(key), GEventState::kChanged);
    ASSERT_TRUE(seam.GetEventRecordFlags(int32_t(key), &flags));
    EXPECT_EQ(flags, GEventState::kCompletedCareer | GEventState::kTargetUnlocked);
}

TEST_F(DataLinkEventWorld, CareerModelAnswersAndSkillsAreBounded)
{
    IDALGameplay& seam = Seam<IDALGameplay>::Get();
    EXPECT_TRUE(seam.HasCareer());
    EXPECT_FALSE(seam.IsShowroomUnlocked(0x5151));
    seam.SetDriverSkill(3, 0.75f);
    EXPECT_FLOAT_EQ(seam.DriverSkill(3), 0.75f);
    seam.SetDriverSkill(IDALGameplay::kDriverSkills, 1.0f);
    seam.SetDriverSkill(-1, 1.0f);
    EXPECT_FLOAT_EQ(seam.DriverSkill(IDALGameplay::kDriverSkills), 0.0f);
    EXPECT_FLOAT_EQ(seam.DriverSkill(-1), 0.0f);
}

TEST(DataLinkLiveWorldTest, WithoutARaceEveryViewIsAbsent)
{
    DataLinkLiveWorld live;
    DataLinkResultWorld result;
    DataLinkLiveWorld::Install(&live);
    DataLinkResultWorld::Install(&result);
    EXPECT_EQ(Seam<IDALLiveWorld>::Get().RaceStatus(), nullptr);
    EXPECT_EQ(Seam<IDALLiveWorld>::Get().PlayerVehicle(-1), nullptr);
    EXPECT_EQ(Seam<IDALLiveWorld>::Get().PlayerVehicle(DataLinkLiveWorld::kMaxVehicles), nullptr);
    EXPECT_EQ(Seam<IDALLiveWorld>::Get().VehicleListCount(99), 0);
    DALResultEvent event;
    EXPECT_FALSE(Seam<IDALResultWorld>::Get().EventParameters(&event));
    EXPECT_EQ(Seam<IDALResultWorld>::Get().RaceType(), -1);
    DataLinkResultWorld::Install(nullptr);
    DataLinkLiveWorld::Install(nullptr);
}
