// The opponent manager: its pool of 24 slots, the key map, key changes, removal, and the event's
// participants made by GEvent::Prepare.
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using optest::OpponentFixture;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
// GoogleTest builds a new fixture object and runs SetUp and TearDown for each test.
class GOpponentManagerTest : public OpponentFixture {};

TEST_F(GOpponentManagerTest, FillsSlotsInOrderAndReusesAFreedSlotFromZero)
{
    // Fills the pool completely with keys 100 to 123, so key and slot index differ by 100: slot 5
    // holds key 105.
    for (int i = 0; i < GOpponentManager::kPoolSize; ++i) {
        GIOpponent* opponent = manager->CreateRemoteHuman("peer", 100 + i);
        ASSERT_NE(opponent, nullptr);
        EXPECT_EQ(opponent->GetPoolIndex(), i);
    }
    GIOpponent* fifth = manager->GetSlotOpponent(5);
    ASSERT_NE(fifth, nullptr);
    // These values differ from the defaults checked further down, so anything left behind in the
    // slot would show up in its next occupant.
    fifth->SetTeam(2);
    fifth->SetValue1(3.5f);
    fifth->SetGhost(true);
    // Going gone is only a mark. The slot keeps its contents until RemoveGone frees it, clears it
    // and drops the key from the map.
    fifth->SetStateGone();
    EXPECT_FALSE(manager->IsSlotCleared(5));
    manager->RemoveGone();
    EXPECT_EQ(manager->GetSlotKind(5), kOpponentKindFree);
    EXPECT_EQ(manager->FindByKey(105), nullptr);
    // The freed slot keeps nothing of the opponent that was there: its bytes are all cleared.
    EXPECT_TRUE(manager->IsSlotCleared(5));
    // One past the last slot: an index out of range answers false.
    EXPECT_FALSE(manager->IsSlotCleared(GOpponentManager::kPoolSize));

    // The other 23 slots are still taken, so slot 5 is the only place this one can go, even though
    // it is of another class than the previous occupant.
    GIOpponent* fresh = manager->CreateLocalArtifical(0x1234u, 500, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetPoolIndex(), 5);
    EXPECT_EQ(manager->GetSlotKind(5), kOpponentKindLocalArtifical);
    EXPECT_EQ(fresh->GetTeam(), 0);
    EXPECT_EQ(fresh->GetValue1(), 0.0f);
    EXPECT_EQ(fresh->GetValue2(), 0.0f);
    EXPECT_EQ(fresh->GetValue3(), 0.0f);
    EXPECT_FALSE(fresh->IsGhost());
    EXPECT_EQ(fresh->GetRacerIndex(), -1);
    EXPECT_EQ(fresh->GetSimableHandle(), 0u);
    EXPECT_EQ(fresh->GetState(), kOpponentCreated);
}

TEST_F(GOpponentManagerTest, TwentyFifthOpponentIsNullAndLeavesTheMapAlone)
{
    // Uses keys 0 to 23, so key 0 has to work like any other key.
    for (int i = 0; i < GOpponentManager::kPoolSize; ++i)
        ASSERT_NE(manager->CreateRemoteHuman("peer", i), nullptr);
    // With the pool full, creation returns null for either kind, and the failed key must not stay
    // in the map pointing at nothing.
    EXPECT_EQ(manager->CreateRemoteHuman("late", 99), nullptr);
    EXPECT_EQ(manager->CreateLocalArtifical(7u, 98, 0), nullptr);
    EXPECT_EQ(manager->GetCount(), size_t(GOpponentManager::kPoolSize));
    EXPECT_EQ(manager->FindByKey(99), nullptr);
}

TEST_F(GOpponentManagerTest, CreatingAnExistingKeyReturnsTheExistingOpponent)
{
    GIOpponent* human = manager->CreateRemoteHuman("peer", 7);
    // The key decides before the requested class does: asking for a local AI under key 7 hands
    // back the remote human already there, so callers can't assume the class they asked for.
    EXPECT_EQ(manager->CreateLocalArtifical(1u, 7, 0), human);
    EXPECT_EQ(manager->GetCount(), 1u);
    // Slot 0 holds the human; a free slot 1 shows that the second call did not use up a slot.
    EXPECT_EQ(manager->GetSlotKind(1), kOpponentKindFree);
    EXPECT_NE(OpponentInterface<GIRemoteHumanOpponent>(human), nullptr);
}

TEST_F(GOpponentManagerTest, InterfacesTellTheClasses)
{
    services.AddCharacter(0x51u, 0);
    struct Expect {
        GIOpponent* opponent;
        bool human, ai, local, remote;
    } cases[] = {
        {manager->CreateLocalHuman("me", 1), true, false, true, false},
        {manager->CreateRemoteHuman("you", 2), true, false, false, true},
        {manager->CreateLocalArtifical(0x51u, 3, 0), false, true, true, false},
        {manager->CreateRemoteArtifical(0x51u, 4), false, true, false, true},
    };
    for (const Expect& e : cases) {
        ASSERT_NE(e.opponent, nullptr);
        EXPECT_EQ(OpponentInterface<GIHumanOpponent>(e.opponent) != nullptr, e.human);
        EXPECT_EQ(OpponentInterface<GIArtificalOpponent>(e.opponent) != nullptr, e.ai);
        EXPECT_EQ(OpponentInterface<GILocalOpponent>(e.opponent) != nullptr, e.local);
        EXPECT_EQ(OpponentInterface<GIRemoteOpponent>(e.opponent) != nullptr, e.remote);
        // The combined interfaces answer only when both halves hold, so a remote human or a local
        // AI gets null here.
        EXPECT_EQ(OpponentInterface<GILocalHumanOpponent>(e.opponent) != nullptr, e.local && e.human);
        EXPECT_EQ(OpponentInterface<GILocalArtificalOpponent>(e.opponent) != nullptr, e.local && e.ai);
    }
    EXPECT_STREQ(cases[0].opponent->GetName(), "me");
    EXPECT_EQ(OpponentInterface<GIHumanOpponent>(cases[0].opponent)->GetOnlineUserId(), -1);
    EXPECT_STREQ(cases[2].opponent->GetName(), "Racer");
}

TEST_F(GOpponentManagerTest, ChangeKeyMovesTheOpponent)
{
    GIOpponent* opponent = manager->CreateRemoteHuman("peer", 10);
    // Changing a key to itself must keep the entry; moving it by inserting the new key and then
    // erasing the old one would lose the opponent.
    manager->ChangeKey(10, 10);
    EXPECT_EQ(manager->FindByKey(10), opponent);
    manager->ChangeKey(10, 20);
    EXPECT_EQ(manager->FindByKey(10), nullptr);
    EXPECT_EQ(manager->FindByKey(20), opponent);
    // The opponent stores its key as well, and that copy has to change together with the map.
    EXPECT_EQ(opponent->GetKey(), 20);
    manager->ChangeKey(55, 56); // unknown key: nothing
    EXPECT_EQ(manager->GetCount(), 1u);
}

TEST_F(GOpponentManagerTest, KeyOrderIsUnsigned)
{
    manager->CreateRemoteHuman("minus", -1);
    manager->CreateRemoteHuman("one", 1);
    GIOpponent* list[4] = {};
    ASSERT_EQ(manager->GetOpponents(list, 4), 2);
    // As an unsigned number -1 is 0xFFFFFFFF, so it sorts after 1; a signed comparison would swap
    // the two.
    EXPECT_EQ(list[0]->GetKey(), 1);
    EXPECT_EQ(list[1]->GetKey(), -1);
}

TEST_F(GOpponentManagerTest, UnknownVehicleHandlesFindNobody)
{
    manager->CreateRemoteHuman("peer", 1); // no vehicle: handle 0
    // Handle 0 means no vehicle. It must not match the opponent above, which has none either.
    EXPECT_EQ(manager->FindByVehicleHandle(0), nullptr);
    EXPECT_EQ(manager->FindByVehicleHandle(0xBADu), nullptr);
    EXPECT_EQ(manager->FindByVehicle(nullptr), nullptr);
}

TEST_F(GOpponentManagerTest, DestroyingClearsOnlyTheFirstRecordWithItsKey)
{
    GRaceStatus race;
    manager->CreateRemoteHuman("peer", 4);
    for (int i = 0; i < 2; ++i) {
        // Made without an opponent, so the key is written by hand; that allows two records to
        // carry the same key 4.
        GRacerInfo* record = race.AddRacerFromOpponent(nullptr);
        ASSERT_NE(record, nullptr);
        record->SetOpponentKey(4);
    }
    manager->RemoveAll();
    // The cleared key is 0xFFFFFFFF, not 0, since 0 is a usable key.
    EXPECT_EQ(race.GetRacerInfoByIndex(0)->GetOpponentKey(), 0xFFFFFFFFu);
    EXPECT_EQ(race.GetRacerInfoByIndex(1)->GetOpponentKey(), 4u);
}

TEST_F(GOpponentManagerTest, IsCopFollowsTeamAndRound)
{
    GIOpponent* one = manager->CreateRemoteHuman("a", 1);
    GIOpponent* two = manager->CreateRemoteHuman("b", 2);
    one->SetTeam(1);
    two->SetTeam(2);
    EXPECT_FALSE(one->IsCop()); // no race
    GRaceStatus race;
    GRaceEventValues values;
    values.hasParameters = true;
    values.raceType = 3;
    race.SetEventValues(values);
    GEvent* event = GEvent::Create();
    ASSERT_NE(event, nullptr);
    // Slot value -1 means the event has not been moved to any round yet.
    ASSERT_EQ(event->GetSlotValue(), -1);
    // A round played before the event was moved to any round is its first: team 1 are the cops,
    // as the round's observer has them.
    EXPECT_TRUE(one->IsCop());
    EXPECT_FALSE(two->IsCop());
    GEvent::Destroy();
    // Without an event the round is the first too; outside cops and robbers nobody is a cop.
    EXPECT_TRUE(one->IsCop());
    values.raceType = 0;
    // The changed race type is handed over again before IsCop is asked; with type 0 team 1 no
    // longer counts as cops.
    race.SetEventValues(values);
    EXPECT_FALSE(one->IsCop());
    EXPECT_FALSE(two->IsCop());
}

// ---- GEvent::Prepare ----

class GOpponentEventTest : public OpponentFixture {
protected:
    void SetUp() override
    {
        OpponentFixture::SetUp();
        event = GEvent::Create();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the event goes first, while the base
        // fixture is still up.
        GEvent::Destroy();
        OpponentFixture::TearDown();
    }
    GEvent* event = nullptr;
};

TEST_F(GOpponentEventTest, OfflinePrepareAddsOneAIPerNonZeroPick)
{
    ASSERT_NE(event, nullptr);
    services.AddCharacter(0x11u, 0);
    services.AddCharacter(0x33u, 0);
    services.picks = {0x11u, 0u, 0x33u};
    GIOpponent* me = manager->CreateLocalHuman("me", GOpponentManager::NextKey());
    GIOpponent* quit = manager->CreateRemoteHuman("quit", GOpponentManager::NextKey());
    // Set before Prepare, which moves the other human to the in-event state but must leave this
    // one as having quit.
    quit->SetStateQuitInEvent();

    event->Prepare();

    EXPECT_EQ(me->GetState(), kOpponentInEvent);
    EXPECT_EQ(quit->GetState(), kOpponentQuitInEvent);
    ASSERT_EQ(manager->GetCount(), 4u);
    ASSERT_EQ(event->Participants().size(), 4u);
    // Two blocking frames for two AIs added; the online test below adds none and expects zero.
    EXPECT_EQ(services.blockingFrames, 2);
    // The picks at index 0 and 2 joined with ordinals n + i (n = 2); the zero entry was skipped.
    std::vector<int32_t> ordinals;
    // The two opponents that existed before Prepare come first in the participants, so the AIs
    // start at index 2.
    for (size_t i = 2; i < 4; ++i) {
        GIOpponent* ai = manager->FindByKey(int32_t(event->Participants()[i]));
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->GetState(), kOpponentInEvent);
        // The casts are unchecked and rely on these entries being local AIs made from the picks.
        ordinals.push_back(static_cast<GLocalArtificalOpponent*>(static_cast<GOpponent*>(ai))->GetOrdinal());
    }
    // The ordinal follows the index in the pick list, not the number of AIs added: 2 + 0 = 2 and 2
    // + 2 = 4, so the skipped entry leaves 3 unused.
    EXPECT_EQ(ordinals, (std::vector<int32_t>{2, 4}));

    // The event's cleanup sets the AI gone and removes it; the humans stay.
    event->Cleanup();
    // Four opponents become one: besides the two AIs, the one that had quit is no longer there
    // either.
    EXPECT_EQ(manager->GetCount(), 1u);
    EXPECT_EQ(manager->FindByKey(me->GetKey()), me);
}

TEST_F(GOpponentEventTest, OnlinePrepareAddsNoAI)
{
    services.AddCharacter(0x11u, 0);
    services.picks = {0x11u};
    services.online = true;
    manager->CreateLocalHuman("me", 900);
    // Picks are supplied here as well as in the services, so the empty list and the single
    // participant below don't come from having nothing to pick.
    manager->GetOfflinePicker().List() = {0x11u};
    event->Prepare();
    EXPECT_TRUE(manager->GetPickList().empty());
    EXPECT_EQ(manager->GetCount(), 1u);
    EXPECT_EQ(event->Participants().size(), 1u);
    EXPECT_EQ(services.blockingFrames, 0);
}

} // namespace
