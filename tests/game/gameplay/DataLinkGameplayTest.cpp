// The data layer's event, career, race and result questions answered by the gameplay layer's own
// objects: a race database over a small gameplay vault, the career game object and its tables.
#include "RewardTestSupport.h"

#include "game/data/commands/DALRacerWorld.h"
#include "game/data/dal/DALEvent.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/datalink/DataLinkGameplay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class DataLinkEventWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Seam<IGameplay>::Install(&gameplay);
        rewardtest::RewardEvent race;
        race.name = "dl_race";
        race.eventId = "dl.1.1";
        race.cash = 1500.0f;
        events = {race};
        ASSERT_TRUE(world.Load(rewardtest::EventRecords(events)));
        world.Start(events, {});
        key = GRaceDatabase::EventKeyOf("dl.1.1");
    }
    void TearDown() override { Seam<IGameplay>::Install(nullptr); }

    GameplayDataLink gameplay;
    rewardtest::RewardWorld world;
    std::vector<rewardtest::RewardEvent> events;
    uint32_t key = 0;
};

} // namespace

TEST_F(DataLinkEventWorld, EventValuesComeFromTheRaceDatabase)
{
    IGameplay& seam = Seam<IGameplay>::Get();
    ASSERT_EQ(&seam, static_cast<IGameplay*>(&gameplay));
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
    IGameplay& seam = Seam<IGameplay>::Get();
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
    IGameplay& seam = Seam<IGameplay>::Get();
    EXPECT_TRUE(seam.HasCareer());
    EXPECT_FALSE(seam.IsShowroomUnlocked(0x5151));
    seam.SetDriverSkill(3, 0.75f);
    EXPECT_FLOAT_EQ(seam.DriverSkill(3), 0.75f);
    seam.SetDriverSkill(IGameplay::kDriverSkills, 1.0f);
    seam.SetDriverSkill(-1, 1.0f);
    EXPECT_FLOAT_EQ(seam.DriverSkill(IGameplay::kDriverSkills), 0.0f);
    EXPECT_FLOAT_EQ(seam.DriverSkill(-1), 0.0f);
}

TEST(DataLinkLiveWorldTest, WithoutARaceEveryViewIsAbsent)
{
    GameplayDataLink live;
    Seam<IGameplay>::Install(&live);
    EXPECT_EQ(Seam<IGameplay>::Get().LiveRaceStatus(), nullptr);
    EXPECT_EQ(Seam<IGameplay>::Get().PlayerVehicle(-1), nullptr);
    EXPECT_EQ(Seam<IGameplay>::Get().PlayerVehicle(GameplayDataLink::kMaxVehicles), nullptr);
    EXPECT_EQ(Seam<IGameplay>::Get().VehicleListCount(99), 0);
    DALResultEvent event;
    EXPECT_FALSE(Seam<IGameplay>::Get().EventParameters(&event));
    EXPECT_EQ(Seam<IGameplay>::Get().RaceType(), -1);
    Seam<IGameplay>::Install(nullptr);
}

// The gameplay layer the program installs answers the data layer's questions itself: the event,
// career and race answers are part of the one gameplay seam.
TEST(DataLinkGameplaySeam, TheProgramsGameplayAnswersTheDataLayer)
{
    Gameplay gameplay;
    IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
    IGameplay& seam = Seam<IGameplay>::Get();
    seam.SetDriverSkill(4, 0.25f);
    EXPECT_FLOAT_EQ(seam.DriverSkill(4), 0.25f);
    EXPECT_EQ(seam.HasRaceDatabase(), GRaceDatabase::Get() != nullptr);
    EXPECT_EQ(seam.LiveRaceStatus(), nullptr);
    DALEventInfo info;
    EXPECT_FALSE(seam.GetEvent(-1, false, &info));
    Seam<IGameplay>::Install(previous);
}

namespace {

// The program's gameplay seam with a race database and a game status in play, so that the data
// layer's event value depends on the messaging mode alone.
class GameplayWithStatus : public Gameplay {
public:
    bool HasRaceDatabase() override { return true; }
    bool HasGameStatus() override { return true; }
};

} // namespace

// The messaging mode is a set of flags: every mode with the online or the disconnected flag is an
// online session, for the adapter's own queries, the data-link seam and the data layer's "event in
// progress" value (3023), which a person sees as the online race's uncapped frame steps.
TEST(DataLinkGameplaySeam, EveryModeWithAnOnlineFlagIsOnline)
{
    GameplayWithStatus gameplay;
    IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
    const uint32_t modeBefore = GIMessageAdapter::GetMode();
    DALEvent events;
    const struct {
        uint32_t mode;
        bool online, disconnected;
    } cases[] = {
        {0, false, false}, {1, false, false}, {2, true, false}, {3, true, false},
        {4, true, true},   {5, true, true},   {6, true, true},  {8, false, false},
        {7, true, true},   {1, false, false},
    };
    for (const auto& c : cases) {
        GIMessageAdapter::SetMode(c.mode);
        EXPECT_EQ(GIMessageAdapter::IsOnlineMode(), c.online) << c.mode;
        EXPECT_EQ(GIMessageAdapter::IsDisconnectedMode(), c.disconnected) << c.mode;
        EXPECT_EQ(Seam<IGameplay>::Get().IsOnlineMode(), c.online) << c.mode;
        int32_t active = -1;
        ASSERT_TRUE(events.GetInt(3023, &active)) << c.mode;
        EXPECT_EQ(active, c.online ? 1 : 0) << c.mode;
    }
    GIMessageAdapter::SetMode(modeBefore);
    Seam<IGameplay>::Install(previous);
}
