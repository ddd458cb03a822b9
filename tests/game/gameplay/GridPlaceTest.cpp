// PlaceGrid: the grid order, not the order of the racer records, gives each car its slot, and the
// game status holds its load request (the loading screen) while the cars are placed.
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/racestatus/GRaceGrid.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The event: a start at (10, 0, 20) facing +z.
struct GridPlaceEvent : GRaceParameters {
    GridPlaceEvent() : attributes(0u) {}
    Attrib::Gen::gameplay* GetAttributes() override { return &attributes; }
    bVector3 GetStartPosition() override { return bVector3{10.0f, 0.0f, 20.0f}; }
    bVector3 GetStartDirection() override { return bVector3{0.0f, 0.0f, 1.0f}; }
    Attrib::Gen::gameplay attributes;
};

struct GridPlaced {
    ISimable* car;
    bVector3 position;
    uint32_t loadingScreen; // the game status's loading screen while the car was placed
};

class GridPlaceServices : public rstest::RecordingRaceServices {
public:
    std::vector<GridPlaced> placed;
    void PlaceOnGround(ISimable* car, const bVector3& position, const bVector3&) override
    {
        const GGameStatus* status = GGameStatus::Get();
        placed.push_back({car, position, status != nullptr ? status->GetLoadingScreen() : 0u});
    }
};

class GridPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&race);
        GGameStatusServices::Install(&statusServices);
        GOpponentServices::Install(&opponentServices);
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        status = std::make_unique<GGameStatus>();
    }
    void TearDown() override
    {
        status.reset();
        GOpponentManager::DestroyForTests();
        GOpponentServices::Install(nullptr);
        GGameStatusServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
    }

    GridPlaceServices race;
    gstest::RecordingGameStatusServices statusServices;
    optest::RecordingOpponentServices opponentServices;
    GOpponentManager* manager = nullptr;
    std::unique_ptr<GGameStatus> status;
};

TEST_F(GridPlaceTest, TheGridOrderGivesTheSlotsAndTheLoadingScreenStaysUpMeanwhile)
{
    GRaceStatus raceStatus;
    GridPlaceEvent event;
    raceStatus.SetEventParameters(&event);
    // Records in the order a, b, c; the grid order is c, a, b.
    rstest::TestRacerObject a, b, c;
    ISimable* cars[] = {&a, &b, &c};
    const int32_t keys[] = {11, 12, 13};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(manager->CreateRemoteHuman("peer", keys[i]), nullptr);
        GRacerInfo* record = raceStatus.AddRacerFromOpponent(cars[i]);
        ASSERT_NE(record, nullptr);
        record->SetOpponentKey(uint32_t(keys[i]));
        race.vehicles.push_back(cars[i]);
    }
    raceStatus.SetGridOrder({13, 11, 12});

    raceStatus.PlaceGrid(nullptr);

    ISimable* expected[] = {&c, &a, &b};
    ASSERT_EQ(race.placed.size(), 3u);
    const bVector3 start{10.0f, 0.0f, 20.0f}, facing{0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(race.placed[size_t(i)].car, expected[i]);
        const GGridSlot slot = GRaceGrid::TwoAbreast(start, facing, i);
        EXPECT_FLOAT_EQ(race.placed[size_t(i)].position.x, slot.position.x);
        EXPECT_FLOAT_EQ(race.placed[size_t(i)].position.z, slot.position.z);
        EXPECT_EQ(race.placed[size_t(i)].loadingScreen, GGameStatus::kLoadingScreenType);
    }
    EXPECT_EQ(status->GetLoadingScreen(), 0u);
}

TEST_F(GridPlaceTest, KeysWithoutOpponentOrRecordLeaveTheirSlotEmpty)
{
    GRaceStatus raceStatus;
    GridPlaceEvent event;
    raceStatus.SetEventParameters(&event);
    rstest::TestRacerObject a, b;
    ASSERT_NE(manager->CreateRemoteHuman("a", 21), nullptr);
    ASSERT_NE(manager->CreateRemoteHuman("no record", 22), nullptr);
    GRacerInfo* record = raceStatus.AddRacerFromOpponent(&a);
    record->SetOpponentKey(21);
    raceStatus.AddRacerFromOpponent(&b)->SetOpponentKey(23);
    race.vehicles = {&a, &b};
    // 99 names no opponent and 22 an opponent without record; the walk covers as many entries as
    // there are racers (two), so 21, third in the order, is not placed either.
    raceStatus.SetGridOrder({99, 22, 21});
    raceStatus.PlaceGrid(nullptr);
    EXPECT_TRUE(race.placed.empty());
    // With a grid as long as the records, a takes slot 1.
    raceStatus.SetGridOrder({22, 21});
    raceStatus.PlaceGrid(nullptr);
    ASSERT_EQ(race.placed.size(), 1u);
    EXPECT_EQ(race.placed[0].car, &a);
    const GGridSlot slot = GRaceGrid::TwoAbreast(bVector3{10.0f, 0.0f, 20.0f}, bVector3{0.0f, 0.0f, 1.0f}, 1);
    EXPECT_FLOAT_EQ(race.placed[0].position.x, slot.position.x);
    EXPECT_EQ(status->GetLoadingScreen(), 0u);
}

} // namespace
