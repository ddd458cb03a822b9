// The live values' and result commands' view of a running race: the race status and its racer
// records as the gameplay layer keeps them.
#include "game/data/commands/DALRacerWorld.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/datalink/DataLinkGameplay.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

namespace {

class DataLinkRaceView : public rstest::RaceStatusFixture {
protected:
    void SetUp() override
    {
        rstest::RaceStatusFixture::SetUp();
        Seam<IGameplay>::Install(&live);
    }
    void TearDown() override
    {
        Seam<IGameplay>::Install(nullptr);
        rstest::RaceStatusFixture::TearDown();
    }
    GameplayDataLink live;
};

// The simulation clock the statistics listener reads.
class DataLinkStatClock : public GPlayerStatServices {
public:
    float time = 0.0f;
    float SimTime() override { return time; }
};

} // namespace

TEST(DataLinkLiveWorldTest, TachometerSpeedReachesTheStatisticsListener)
{
    GameplayDataLink live;
    Seam<IGameplay>::Install(&live);
    live.ReportSpeed(30.0f); // without a listener: nothing to tell
    DataLinkStatClock clock;
    GPlayerStatServices::Install(&clock);
    {
        GStatsListener listener;
        clock.time = 1.0f;
        Seam<IGameplay>::Get().ReportSpeed(10.0f);
        clock.time = 2.5f;
        Seam<IGameplay>::Get().ReportSpeed(20.0f);
        // 10 m/s over the first second of the clock, then 20 m/s over 1.5 s.
        EXPECT_FLOAT_EQ(listener.GetTravelDistance(), 40.0f);
        EXPECT_FLOAT_EQ(listener.GetTopSpeed(), 20.0f);
    }
    GPlayerStatServices::Install(nullptr);
    Seam<IGameplay>::Install(nullptr);
}

TEST_F(DataLinkRaceView, RacerRecordsAndRaceFactsComeFromTheRaceStatus)
{
    rstest::TestRacerObject player(true), rival;
    race->SetEventValues(Event(kRaceTypeOutRun, 30.0f));
    GRacerInfo* first = race->AddRacerFromOpponent(&player);
    GRacerInfo* second = race->AddRacerFromOpponent(&rival);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->SetName("Razor");
    first->SetOpponentKey(77);
    first->AddFlags(kRacerFinished);

    const DALRaceStatusView* status = Seam<IGameplay>::Get().LiveRaceStatus();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->RacerCount(), 2);
    EXPECT_EQ(status->RaceType(), kRaceTypeOutRun);
    EXPECT_EQ(status->HasTimeLimit(), race->HasTimeLimit());
    const DALRacerView* razor = status->Racer(0);
    ASSERT_NE(razor, nullptr);
    EXPECT_STREQ(razor->Name(), first->GetName());
    EXPECT_EQ(razor->OpponentKey(), 77u);
    EXPECT_TRUE(razor->Finished());
    EXPECT_TRUE(razor->HasFlags(kRacerFinished));
    const DALRacerView* other = status->Racer(1);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->Finished());
    // Outside the racers: nothing, never a read past the records.
    EXPECT_EQ(status->Racer(2), nullptr);
    EXPECT_EQ(status->Racer(-1), nullptr);
    EXPECT_EQ(status->Racer(DataLinkRaceStatus::kMaxRacers), nullptr);
    EXPECT_EQ(status->RacerOf(nullptr), nullptr);
    EXPECT_FALSE(status->IsAnimating(5));

    EXPECT_EQ(Seam<IGameplay>::Get().RaceType(), kRaceTypeOutRun);
    EXPECT_TRUE(Seam<IGameplay>::Get().IsOutRunOrBattle());
    // The race has event values but no parameters object.
    DALResultEvent event;
    EXPECT_FALSE(Seam<IGameplay>::Get().EventParameters(&event));
}

// The result commands ask whether the event was won and dominated: the local player first and
// finished, and within the event's domination time.
TEST_F(DataLinkRaceView, TheEventIsWonByAFinishedLocalPlayerAndDominatedWithinItsTime)
{
    rstest::TestRacerObject player(true), rival;
    GRaceEventValues values = Event(0); // a sprint
    values.dominationTime = 30.0f;
    race->SetEventValues(values);
    GRacerInfo* mine = race->AddRacerFromOpponent(&player);
    GRacerInfo* theirs = race->AddRacerFromOpponent(&rival);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    IGameplay& game = Seam<IGameplay>::Get();
    EXPECT_FALSE(game.EventWon()) << "nobody has finished";
    EXPECT_FALSE(game.EventDominated());

    theirs->SetPlace(1);
    theirs->AddFlags(kRacerFinished | kRacerCompleted);
    mine->SetPlace(2);
    EXPECT_FALSE(game.EventWon()) << "the rival won";

    theirs->ResetStats();
    theirs->SetPlace(2);
    mine->SetPlace(1);
    mine->AddFlags(kRacerFinished | kRacerCompleted);
    mine->RaceTimer().StopAt(31.0f);
    EXPECT_TRUE(game.EventWon());
    EXPECT_FALSE(game.EventDominated()) << "31 s is past the 30 s domination time";
    mine->RaceTimer().StopAt(29.5f);
    EXPECT_TRUE(game.EventDominated());

    race.reset();
    EXPECT_FALSE(game.EventWon()) << "no race status";
    EXPECT_FALSE(game.EventDominated());
}

TEST_F(DataLinkRaceView, TheRaceStatusGoesWithItsOwner)
{
    ASSERT_NE(Seam<IGameplay>::Get().LiveRaceStatus(), nullptr);
    race.reset();
    EXPECT_EQ(Seam<IGameplay>::Get().LiveRaceStatus(), nullptr);
    EXPECT_EQ(Seam<IGameplay>::Get().RaceType(), -1);
}

namespace {

// A player's car in the player list, wrecked or not.
struct DataLinkWorldMapCar : UCOM::Object {
    struct Vehicle : IVehicle {
        using IVehicle::IVehicle;
        ISimable* GetSimable() override { return nullptr; }
        bVector3 GetPosition() const override { return {}; }
        bool IsLoading() const override { return false; }
        void SetStopFlags(uint32_t) override {}
        void ClearStopFlags(uint32_t) override {}
        IVehicleAI* GetVehicleAI() override { return nullptr; }
        void OverrideBehavior(uint32_t, uint32_t) override {}
        void RemoveBehaviorOverride(uint32_t) override {}
        void CommitBehaviors() override {}
        float GetSpeed() const override { return 0.0f; }
        void SetSpeed(float) override {}
        void SetDriverSubclass(uint32_t) override {}
        uint32_t GetVehicleClass() const override { return 0; }
        void SetLightBits(uint32_t) override {}
        void ClearLightBits(uint32_t) override {}
        void SetNISControlled(bool) override {}
        void SetFlashPattern(const Attrib::Collection*) override {}
        void Wake() override {}
        const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
        bool IsSimplified() const override { return false; }
        bool IsDisabled() const override { return false; }
        bool IsWrecked() const override { return wrecked; }
        bool wrecked = false;
    };
    DataLinkWorldMapCar() : UCOM::Object(1), vehicle(this) { VehicleList::Add(VEHICLE_PLAYERS, &vehicle); }
    ~DataLinkWorldMapCar() { VehicleList::RemoveEverywhere(&vehicle); }
    Vehicle vehicle;
};

} // namespace

// The world map opens over the first player's car while it is there and not wrecked.
TEST(DataLinkLiveWorldTest, TheWorldMapOpensOverAPlayerCarThatIsThereAndNotWrecked)
{
    GameplayDataLink link;
    EXPECT_FALSE(link.PlayerVehicleAllowsWorldMap()); // no player car
    {
        DataLinkWorldMapCar car;
        EXPECT_TRUE(link.PlayerVehicleAllowsWorldMap());
        car.vehicle.wrecked = true;
        EXPECT_FALSE(link.PlayerVehicleAllowsWorldMap());
    }
    EXPECT_FALSE(link.PlayerVehicleAllowsWorldMap());
}

// The career level value the front end and the results read: the level and its progress as the
// career object holds them, 0 without a career.
TEST(DataLinkLiveWorldTest, TheCareerLevelValueIsTheCareersLevelAndProgress)
{
    GameplayDataLink live;
    ASSERT_EQ(GRK3Game::Get(), nullptr);
    EXPECT_FALSE(live.HasCareerGame());
    EXPECT_EQ(live.AttribFloat4(), 0.0f);
    GRK3Game* game = GRK3Game::Create();
    ASSERT_NE(game, nullptr);
    game->Levels().SetCurrentLevel(3);
    game->Levels().SetProgress(3.25f);
    EXPECT_TRUE(live.HasCareerGame());
    EXPECT_FLOAT_EQ(live.AttribFloat4(), 3.25f);
    GRK3Game::Destroy();
    EXPECT_EQ(live.AttribFloat4(), 0.0f);
}
