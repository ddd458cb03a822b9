// Custom races (copies whose settings change at run time), their slots, Commit's opponent list,
// and the results the database records for a finished event.
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GRaceTestSupport.h"

#include <vector>

using gracetest::GRaceDbFixture;

namespace {

struct GRaceCtRacer : IRacerInfo {
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
    int GetIndex() override { return index; }
    float GetTopSpeed() override { return topSpeed; }
    float GetDistanceDriven() override { return distance; }
    float GetRaceTimerSeconds() override { return seconds; }
    int index = 2;
    float topSpeed = 0.0f, distance = 0.0f, seconds = 0.0f;
};

struct GRaceCtStatus : IRaceStatus {
    IRacerInfo* GetWinner() override { return winner; }
    float GetBestLapTime(int racerIndex) override
    {
        askedLapOf.push_back(racerIndex);
        return bestLap;
    }
    int GetPlayMode() const override { return mode; }
    GRaceParameters* GetRaceParameters() override { return parameters; }
    IRacerInfo* winner = nullptr;
    GRaceParameters* parameters = nullptr;
    float bestLap = 0.0f;
    int mode = 3;
    std::vector<int> askedLapOf;
};

struct GRaceCtGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IRaceStatus* race = nullptr;
};

std::vector<uint32_t> GRaceCtOpponents(GRaceParametersImpl* race)
{
    std::vector<uint32_t> keys;
    for (int i = 0; i < race->GetNumOpponents(); ++i)
        keys.push_back(GRaceRead::CollectionRef(*race->GetAttributes(), GRaceKeys::kOpponents, uint32_t(i)));
    return keys;
}

} // namespace

TEST_F(GRaceDbFixture, CommitRepeatsExistingOpponentsCyclically)
{
    GRaceCustom* custom = mRaces->CreateCustomRace(Race("sprint"));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetWantedOpponents(), 2);
    const uint32_t a = Key("gpcore/characters/a"), b = Key("gpcore/characters/b");
    custom->SetWantedOpponents(5);
    custom->Commit();
    EXPECT_EQ(GRaceCtOpponents(custom), (std::vector<uint32_t>{a, b, a, b, a}));
    // The source keeps its own list.
    EXPECT_EQ(GRaceCtOpponents(Race("sprint")), (std::vector<uint32_t>{a, b}));

    custom->SetWantedOpponents(10);
    custom->Commit();
    EXPECT_EQ(custom->GetWantedOpponents(), 8);
    EXPECT_EQ(GRaceCtOpponents(custom), (std::vector<uint32_t>{a, b, a, b, a, a, b, a}));
}

TEST_F(GRaceDbFixture, BossRaceOutsideCareerGetsOnlyDefaultOpponents)
{
    GRaceCtStatus status;
    GRaceCtGameplay gameplay;
    gameplay.race = &status;
    ScopedSeam<IGameplay> seam(&gameplay);
    GRaceCustom* custom = mRaces->CreateCustomRace(Race("boss"));
    ASSERT_NE(custom, nullptr);
    ASSERT_TRUE(custom->IsBossRace());

    status.mode = 3; // career: the wanted count equals the list, nothing changes
    custom->Commit();
    EXPECT_EQ(GRaceCtOpponents(custom), std::vector<uint32_t>{Key("gpcore/characters/a")});

    status.mode = 1;
    custom->SetWantedOpponents(3);
    custom->Commit();
    const uint32_t d = GRaceParametersImpl::kDefaultOpponentKey;
    EXPECT_EQ(GRaceCtOpponents(custom), (std::vector<uint32_t>{d, d, d}));
}

TEST_F(GRaceDbFixture, CustomRaceWritesItsOwnSettingsAndReadsTheRestThroughTheSource)
{
    GRaceParametersImpl* sprint = Race("sprint");
    GRaceCustom* custom = mRaces->CreateCustomRace(sprint);
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(custom->GetAttributes(), nullptr);
    EXPECT_TRUE(custom->GetAttributes()->IsDynamic());
    EXPECT_EQ(custom->GetAttributes()->GetParentKey(), Key("gpcore/races/sprint"));
    EXPECT_NE(custom->GetCollectionKey(), sprint->GetCollectionKey());
    EXPECT_EQ(custom->GetEventKey(), sprint->GetEventKey());
    EXPECT_FLOAT_EQ(custom->GetCashValue(), 12300.0f);
    EXPECT_EQ(custom->GetTrafficLevel(), 40); // read through

    EXPECT_TRUE(custom->SetAttribute(GRaceKeys::kTrafficLevel, int32_t(80)));
    EXPECT_TRUE(custom->SetAttribute(GRaceKeys::kCatchUp, true));
    EXPECT_TRUE(custom->SetAttribute(GRaceKeys::kNumLaps, int32_t(4)));
    EXPECT_EQ(custom->GetTrafficLevel(), 80);
    EXPECT_TRUE(custom->CatchUp());
    EXPECT_EQ(custom->GetIntAttribute(GRaceKeys::kNumLaps), 4);
    EXPECT_EQ(custom->GetNumLaps(), 1); // the record is not changed by it
    EXPECT_EQ(sprint->GetTrafficLevel(), 40);
    EXPECT_FALSE(sprint->CatchUp());
    // An attribute the class does not define is refused.
    EXPECT_FALSE(custom->SetAttribute(0x12345678u, int32_t(1)));

    const struct {
        int level;
        int32_t written;
        int difficulty;
    } levels[] = {{0, 33, 0}, {1, 66, 1}, {2, 100, 2}, {3, 0, 0}, {-1, 0, 0}};
    for (const auto& l : levels) {
        custom->SetDifficulty(l.level);
        EXPECT_EQ(custom->GetIntAttribute(GRaceKeys::kDifficultyLevel), l.written) << l.level;
        EXPECT_EQ(custom->GetDifficulty(), l.difficulty) << l.level;
    }

    custom->Commit();
    GRuntimeInstance* activity = custom->GetActivity();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->GetType(), GRuntimeInstance::kActivity);
    EXPECT_EQ(activity->GetKey(), custom->GetCollectionKey());
    EXPECT_EQ(activity->GetConnectionCount(), 0);
}

TEST_F(GRaceDbFixture, CustomRaceSlotsHoldFourRaces)
{
    IEventParameters* sprint = Race("sprint");
    GRaceCustom* made[4] = {};
    for (GRaceCustom*& c : made) {
        c = mRaces->CreateCustomRace(sprint);
        ASSERT_NE(c, nullptr);
    }
    EXPECT_EQ(mRaces->GetCustomRaceCount(), 4);
    // A fifth has no slot; nothing is written past the four.
    EXPECT_EQ(mRaces->CreateCustomRace(sprint), nullptr);
    EXPECT_EQ(mRaces->CreateCustomRace(nullptr), nullptr);
    EXPECT_EQ(mRaces->GetCustomRaceCount(), 4);
    EXPECT_EQ(mRaces->GetEventByIndex(14), made[0]);
    EXPECT_EQ(mRaces->FindCustomRace(Key("sprint")), made[0]);
    EXPECT_EQ(mRaces->GetEventParameters(Key("sprint")), sprint); // the event map first
    EXPECT_EQ(mRaces->FindByCollectionKey(made[2]->GetCollectionKey()), made[2]);

    // Releasing moves the last slot's race into the gap.
    mRaces->ReleaseCustomRace(made[1]);
    EXPECT_EQ(mRaces->GetCustomRaceCount(), 3);
    EXPECT_EQ(mRaces->GetCustomRace(1), made[3]);
    mRaces->ReleaseCustomRace(nullptr);

    // Purging keeps only the kept (current) race.
    mRaces->SetCurrentCustomRace(made[2]);
    EXPECT_EQ(mRaces->GetCurrentCustomRaceState(), GRaceDatabase::kCurrentRaceActive);
    mRaces->PurgeTemporaryCustomRaces();
    ASSERT_EQ(mRaces->GetCustomRaceCount(), 1);
    EXPECT_EQ(mRaces->GetCustomRace(0), made[2]);
    mRaces->ClearCurrentCustomRace();
    EXPECT_EQ(mRaces->GetCustomRaceCount(), 0);
    EXPECT_EQ(mRaces->GetCurrentCustomRace(), nullptr);
    EXPECT_NE(mRaces->CreateCustomRace(sprint), nullptr);
}

TEST_F(GRaceDbFixture, RecordEventResultStoresTheBestOfEachRaceType)
{
    GRaceCtRacer winner;
    GRaceCtStatus status;
    status.winner = &winner;

    // A circuit stores the winner's best lap, not its race time.
    GRaceParametersImpl* circuit = Race("circuit");
    status.parameters = circuit;
    winner.seconds = 180.0f;
    winner.distance = 3000.0f;
    winner.topSpeed = 55.5f;
    status.bestLap = 58.25f;
    mRaces->RecordEventResult(&status, true);
    const GEventState* e = mRaces->GetEventState(Key("circuit"));
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->best, 58.25f);
    EXPECT_EQ(status.askedLapOf, std::vector<int>{2});
    EXPECT_EQ(e->bestTopSpeed, 5550);
    EXPECT_EQ(e->bestAverageSpeed, 1666); // 3000 m in 180 s
    EXPECT_EQ(e->bits & 0x23u, GEventState::kCompletedCareer | GEventState::kChanged);
    // A slower lap keeps the best; the changed bit is not set again once cleared.
    mRaces->ClearEventChanged(Key("circuit"));
    status.bestLap = 60.0f;
    winner.topSpeed = 40.0f;
    mRaces->RecordEventResult(&status, true);
    EXPECT_FLOAT_EQ(e->best, 58.25f);
    EXPECT_EQ(e->bestTopSpeed, 5550);
    EXPECT_EQ(e->bits & GEventState::kChanged, 0u);
    // Outside career play the other completion bit is set.
    status.mode = 1;
    mRaces->RecordEventResult(&status, true);
    EXPECT_EQ(e->bits & 0x23u, GEventState::kCompletedCareer | GEventState::kCompletedOther | GEventState::kChanged);

    // A sprint stores the race time, lowered only by a faster one.
    GRaceParametersImpl* sprint = Race("sprint");
    status.parameters = sprint;
    winner.seconds = 95.0f;
    mRaces->RecordEventResult(&status, false);
    const GEventState* s = mRaces->GetEventState(Key("sprint"));
    EXPECT_FLOAT_EQ(s->best, 95.0f); // no completion bit yet: the first time is stored
    winner.seconds = 97.0f;
    mRaces->RecordEventResult(&status, true);
    EXPECT_FLOAT_EQ(s->best, 97.0f); // still no completion bit before this call
    winner.seconds = 99.0f;
    mRaces->RecordEventResult(&status, true);
    EXPECT_FLOAT_EQ(s->best, 97.0f);

    // An outrun stores only speeds and bits.
    status.parameters = Race("outrun");
    winner.seconds = 30.0f;
    winner.topSpeed = 70.0f;
    mRaces->RecordEventResult(&status, true);
    const GEventState* o = mRaces->GetEventState(Key("outrun"));
    EXPECT_FLOAT_EQ(o->best, 0.0f);
    EXPECT_EQ(o->bestTopSpeed, 7000);
    EXPECT_NE(o->bits & GEventState::kCompletedOther, 0u);

    // Without a winner or an event nothing is recorded.
    status.winner = nullptr;
    mRaces->RecordEventResult(&status, true);
    mRaces->RecordEventResult(nullptr, true);
}

// The gameplay layer answers the rest of the game from the database.
TEST_F(GRaceDbFixture, GameplayReachesTheDatabase)
{
    ASSERT_EQ(GRaceDatabase::Get(), mRaces.get());
    Gameplay gameplay;
    EXPECT_EQ(gameplay.GetRaceParameters(Key("sprint")), Race("sprint"));
    EXPECT_EQ(gameplay.GetRaceParameters(Key("mission_one")), nullptr);
    EXPECT_EQ(gameplay.FindEventParameters(Key("gpcore/races/circuit")), Race("circuit"));
    EXPECT_EQ(gameplay.RaceEntryBits(Key("sprint")), GEventState::kListed | GEventState::kUnlocked);
    gameplay.AddRaceEntryBits(Key("sprint"), 0x02u);
    EXPECT_TRUE(mRaces->TestEventState(Key("sprint"), 0x02u));
    EXPECT_FALSE(gameplay.HasCurrentEvent());
    GRaceParameters* parameters = gameplay.GetRaceParameters(Key("sprint"));
    EXPECT_EQ(parameters->GetLapCount(), 1);
    EXPECT_STREQ(parameters->GetEventName(), "sprint");
    EXPECT_TRUE(parameters->SuppressesNewlyUnlocked() == Race("sprint")->StartsLocked());
}

// A custom race of an event whose home pack unloads gives up its collection; the current one is
// released, another keeps answering from its record.
TEST_F(GRaceDbFixture, CustomRacesGoWithTheirHomePack)
{
    GRaceParametersImpl* away = Race("away");
    away->MakeDataResident();
    GVaultPack* pack = away->GetHomePack();
    ASSERT_TRUE(pack != nullptr && pack->IsLoaded());
    GRaceCustom* current = mRaces->CreateCustomRace(away);
    GRaceCustom* other = mRaces->CreateCustomRace(away);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(other, nullptr);
    mRaces->SetCurrentCustomRace(current);
    other->Commit();
    ASSERT_NE(other->GetCustomActivity(), nullptr);

    mPacks->UnloadPack(pack);
    EXPECT_EQ(mRaces->GetCurrentCustomRace(), nullptr);
    ASSERT_EQ(mRaces->GetCustomRaceCount(), 1);
    EXPECT_EQ(mRaces->GetCustomRace(0), other);
    EXPECT_EQ(other->GetAttributes(), nullptr);
    EXPECT_EQ(other->GetCustomActivity(), nullptr);
    EXPECT_FLOAT_EQ(other->GetCashValue(), 2000.0f);
    EXPECT_STREQ(other->GetEventID(), "away");
}
