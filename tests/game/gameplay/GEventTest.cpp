// The gameplay event object: its root activity (a private copy of the root event record), rounds
// from the race database's event parameters, round and team values.
#include "tests/game/gameplay/GActivityTestSupport.h"

#include "game/gameplay/public/GEvent.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace gbtest;

namespace {

// Holds the team of each participant for the tests below. It is a function-local static because
// the lookup is handed to the event as a plain function pointer, which cannot carry a map with it.
// The map outlives a test, so SetUp clears it.
std::map<uint32_t, int>& GbEventTeams()
{
    static std::map<uint32_t, int> teams;
    return teams;
}
// Uses find, since operator[] would insert an unknown participant with team 0 and its values could
// then count for that team. An unknown participant gets -1, which matches no team.
int GbEventTeamOf(uint32_t participant)
{
    auto found = GbEventTeams().find(participant);
    return found != GbEventTeams().end() ? found->second : -1;
}

class GEventTest : public GbGameplayFixture {
protected:
    void SetUp() override
    {
        GbGameplayFixture::SetUp();
        GameplayRecord root = Record("0x8FF913DE", "activity", 1);
        // This single link gives the private root its one race entry, and with it the connection
        // capacity of 4 that later caps the number of rounds.
        root.keyLinks.push_back({"races", {"acts/event"}, true});
        // A fatal failure in SetUp keeps the test body from running, so no test works on a root
        // record that did not load.
        ASSERT_TRUE(LoadRecords({root, Record("acts/event", "activity", 1)})) << Attrib::GetLastVaultError();
        GbEventTeams().clear();
    }
    void TearDown() override
    {
        // Destroying the event removes its root from mTable and changes mHost.links, so it happens
        // while the base fixture is still up.
        GEvent::Destroy();
        GbGameplayFixture::TearDown();
    }
    // Reads the list back from the root's record rather than asking the event, so the tests see
    // what SetUp really wrote.
    static std::vector<uint32_t> Races(const GEvent* event)
    {
        std::vector<uint32_t> races;
        const Attrib::Gen::gameplay& record = event->GetRootActivity()->GetRecord();
        for (uint32_t i = 0; i < record.GetLength(GActivityKeys::kRaces); ++i)
            races.push_back(record.GetU32(GActivityKeys::kRaces, i));
        return races;
    }
};

TEST_F(GEventTest, CreateMakesThePrivateRootWithOneRace)
{
    EXPECT_FALSE(GEvent::Exists());
    GEvent* event = GEvent::Create();
    ASSERT_EQ(GEvent::Get(), event);
    GActivity* root = event->GetRootActivity();
    ASSERT_NE(root, nullptr);
    // A key other than the source record's, together with a dynamic record, shows that the root is
    // a copy. SetUp can therefore rewrite its races and leave the loaded record as it was.
    EXPECT_NE(root->GetKey(), GActivityKeys::kRootEventRecord);
    EXPECT_TRUE(root->GetRecord().IsDynamic());
    EXPECT_EQ(mTable.Find(root->GetKey()), root);
    EXPECT_EQ(Races(event), std::vector<uint32_t>{0u});
    EXPECT_TRUE((root->GetFlags() & GRuntimeInstance::kHeapConnections) != 0);
    EXPECT_EQ(root->GetConnectionCapacity(), 4u); // 4 x its one connection
    EXPECT_EQ(event->GetRoundCount(), 0);
    EXPECT_EQ(event->GetCurrentRound(), -1);
    // With no rounds NextRound fails and the round stays at -1, where a plain increment would have
    // moved it to 0.
    EXPECT_FALSE(event->NextRound());
    EXPECT_EQ(event->GetCurrentRound(), -1);
}

TEST_F(GEventTest, SetUpWithThreeRoundsFillsRacesWithTheEventKey)
{
    GEvent* event = GEvent::Create();
    mHost.hasEvent = true;
    mHost.eventRounds = 3;
    const int links = mHost.links;
    const uint32_t eventKey = 0x5EED0003u;
    // SetUp returns the root's key when the host has parameters for the event. Without them it
    // hands back the key it was given, as the next test shows.
    EXPECT_EQ(event->SetUp(eventKey), event->GetRootActivity()->GetKey());
    EXPECT_EQ(mHost.asked, std::vector<uint32_t>{eventKey});
    EXPECT_EQ(mHost.links, links + 1);
    // The list grows from one entry to three, one per round, and each entry holds the same event
    // key.
    EXPECT_EQ(Races(event), std::vector<uint32_t>(3, eventKey));
    EXPECT_EQ(event->GetRoundCount(), 3);
    // SetUp does not enter a round. The first NextRound moves from -1 to 0, so IsFirstRound is
    // false until then.
    EXPECT_EQ(event->GetCurrentRound(), -1);
    EXPECT_TRUE(event->IsMultiRound());
    EXPECT_FALSE(event->IsFirstRound());
    EXPECT_TRUE(event->NextRound());
    EXPECT_TRUE(event->IsFirstRound());
    EXPECT_FALSE(event->IsLastRound());
    EXPECT_TRUE(event->NextRound());
    EXPECT_TRUE(event->NextRound());
    EXPECT_TRUE(event->IsLastRound());
    // Three rounds are numbered 0 to 2, so the fourth call fails and stays on round 2.
    EXPECT_FALSE(event->NextRound());
    EXPECT_EQ(event->GetCurrentRound(), 2);
    // What the other areas read.
    EXPECT_EQ(event->GetActivityCount(), 3);
    EXPECT_EQ(event->GetSlotValue(), 2);
}

TEST_F(GEventTest, SetUpWithoutParametersKeepsTheKeyAndTheRaces)
{
    GEvent* event = GEvent::Create();
    // Set beforehand so that the check below proves SetUp clears it, even when no parameters are
    // found.
    event->SetDecided(true);
    EXPECT_EQ(event->SetUp(0x1234u), 0x1234u);
    EXPECT_EQ(Races(event), std::vector<uint32_t>{0u});
    EXPECT_EQ(event->GetRoundCount(), 1);
    EXPECT_FALSE(event->IsDecided());
    EXPECT_FALSE(event->IsMultiRound());
}

TEST_F(GEventTest, SignedRoundCountIsClampedToTheRootsConnectionCapacity)
{
    GEvent* event = GEvent::Create();
    mHost.hasEvent = true;
    const uint32_t capacity = event->GetRootActivity()->GetConnectionCapacity();
    struct Case {
        int32_t rounds;
        int32_t expected;
    };
    // The count is signed: -1 gives 0 rounds, while read as unsigned it would be huge and end up
    // clamped to 4. At the other end 127 is cut to the capacity of 4. One event serves all cases,
    // so SetUp must also cope with being repeated.
    for (const Case c : {Case{-1, 0}, Case{-128, 0}, Case{0, 0}, Case{2, 2}, Case{4, 4}, Case{127, int32_t(capacity)}}) {
        SCOPED_TRACE(c.rounds);
        mHost.eventRounds = c.rounds;
        event->SetUp(0x77u);
        EXPECT_EQ(event->GetRoundCount(), c.expected);
        EXPECT_EQ(Races(event).size(), size_t(c.expected));
        EXPECT_LE(uint32_t(event->GetRoundCount()), capacity);
    }
}

TEST_F(GEventTest, TallyAndBestowRewardsChangeNothing)
{
    GEvent* event = GEvent::Create();
    mHost.hasEvent = true;
    mHost.eventRounds = 2;
    event->SetUp(0x42u);
    event->NextRound();
    event->Participants() = {7u, 8u};
    event->SetRoundValue(7u, 0, 3.5f);
    event->Tally();
    event->BestowRewards();
    EXPECT_EQ(event->GetRoundCount(), 2);
    EXPECT_EQ(event->GetCurrentRound(), 0);
    EXPECT_EQ(event->Participants().size(), 2u);
    EXPECT_EQ(event->GetRoundValue(7u, 0), 3.5f);
}

TEST_F(GEventTest, RoundAndTeamValues)
{
    GEvent* event = GEvent::Create();
    mHost.hasEvent = true;
    mHost.eventRounds = 3;
    event->SetUp(0x42u);
    event->NextRound();
    event->NextRound(); // round 1
    // A participant's array is made zero-filled on first use.
    EXPECT_EQ(event->GetRoundValue(9u, 2), 0.0f);
    // One entry per round. The at() call throws if the read above did not create the array.
    EXPECT_EQ(event->RoundValues().at(9u).size(), 3u);
    // Rounds outside the array read as 0 instead of failing.
    EXPECT_EQ(event->GetRoundValue(9u, -1), 0.0f);
    EXPECT_EQ(event->GetRoundValue(9u, 99), 0.0f);

    event->Participants() = {1u, 2u, 3u, 4u};
    GbEventTeams() = {{1u, 1}, {2u, 1}, {3u, 2}}; // 4 is not known to the opponent manager
    event->SetRoundValue(1u, 1, 2.0f);
    event->SetRoundValue(2u, 1, 3.0f);
    event->SetRoundValue(3u, 1, 4.0f);
    event->SetRoundValue(4u, 1, 100.0f);
    // Team 1 gets 2 + 3 = 5 and team 2 gets 4. Participant 4 has team -1, so its 100 reaches no
    // total, and team 0 stays at 0.
    event->RecomputeTeamTotals(&GbEventTeamOf);
    EXPECT_EQ(event->GetTeamValue(1, 1), 5.0f);
    EXPECT_EQ(event->GetTeamValue(2, 1), 4.0f);
    EXPECT_EQ(event->GetTeamValue(0, 1), 0.0f);
    // Team values exist for teams and rounds 0..2 only.
    EXPECT_EQ(event->GetTeamValue(3, 1), 0.0f);
    EXPECT_EQ(event->GetTeamValue(1, 3), 0.0f);
    EXPECT_EQ(event->GetTeamValue(-1, 0), 0.0f);

    // Clearing a team's round values leaves the totals until they are recomputed.
    event->ClearTeamRoundValue(1, 1, &GbEventTeamOf);
    EXPECT_EQ(event->GetRoundValue(1u, 1), 0.0f);
    EXPECT_EQ(event->GetRoundValue(3u, 1), 4.0f);
    EXPECT_EQ(event->GetTeamValue(1, 1), 5.0f);
    event->RecomputeTeamTotals(&GbEventTeamOf);
    EXPECT_EQ(event->GetTeamValue(1, 1), 0.0f);

    // Reset empties the round values and the team values of the rounds.
    event->Reset();
    EXPECT_TRUE(event->RoundValues().empty());
    EXPECT_EQ(event->GetTeamValue(2, 1), 0.0f);
    EXPECT_EQ(event->GetCurrentRound(), -1);
}

TEST_F(GEventTest, CleanupEmptiesTheEventAndLetsTheOpponentsGo)
{
    // A lambda without captures can still reach a static. It is zeroed separately because the
    // initialiser runs only once per process, even if the test is repeated.
    static int cleanups = 0;
    cleanups = 0;
    GEvent::sCleanupHook = [](GEvent&) { ++cleanups; };
    GEvent* event = GEvent::Create();
    mHost.hasEvent = true;
    mHost.eventRounds = 2;
    event->SetUp(0x42u);
    event->NextRound();
    event->Participants() = {1u, 2u};
    event->SetRoundValue(1u, 0, 1.0f);
    event->Cleanup();
    // The hook belongs to the class, not to this event, so it would stay in place for later tests.
    GEvent::sCleanupHook = nullptr;
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(event->GetRoundCount(), 0);
    EXPECT_TRUE(event->Participants().empty());
    EXPECT_TRUE(event->RoundValues().empty());
    EXPECT_EQ(event->GetCurrentRound(), -1);
}

TEST_F(GEventTest, DestroyDeletesTheRootAndForgetsTheEvent)
{
    GEvent* event = GEvent::Create();
    // Read before Destroy, because the root is gone afterwards and only its key can still be
    // looked up.
    const uint32_t rootKey = event->GetRootActivity()->GetKey();
    ASSERT_NE(mTable.Find(rootKey), nullptr);
    const int links = mHost.links;
    GEvent::Destroy();
    EXPECT_FALSE(GEvent::Exists());
    EXPECT_EQ(GEvent::Get(), nullptr);
    EXPECT_EQ(mTable.Find(rootKey), nullptr);
    EXPECT_EQ(mHost.links, links + 1);
    // A second Create replaces nothing and works again.
    EXPECT_NE(GEvent::Create(), nullptr);
}

} // namespace
