// The handle tables and object lists the events resolve their targets through.
#include "RecordingTargets.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rec;

// Handles here are read from live cars, so a failed lookup can be put down to the table and not to
// a destroyed object.
TEST(HandleTable, HandlesIncreaseResolveAndDisappear)
{
    // The table is shared by the tests, so each one that fills it starts and ends with a reset.
    UCOM::ResetHandleTables();
    rec::Car a, b;
    EXPECT_NE(a.Handle(), 0u);
    EXPECT_GT(b.Handle(), a.Handle());
    EXPECT_EQ(UCOM::FindObjectByHandle(a.Handle()), a.simable.get());
    EXPECT_EQ(UCOM::FindObjectByHandle(b.Handle()), b.simable.get());
    EXPECT_EQ(UCOM::FindObjectByHandle(0), nullptr);
    EXPECT_EQ(UCOM::FindObjectByHandle(b.Handle() + 1000), nullptr);
    // Car a stays alive after its handle is withdrawn, which shows that the lookup depends on the
    // entry alone; b's entry must not be disturbed.
    const HSIMABLE gone = a.Handle();
    UCOM::UnregisterSimable(gone);
    EXPECT_EQ(UCOM::FindObjectByHandle(gone), nullptr);
    EXPECT_EQ(UCOM::FindObjectByHandle(b.Handle()), b.simable.get());
    // A null object gets 0, the same value that FindObjectByHandle resolves to null, so 0 can
    // stand for no object.
    EXPECT_EQ(UCOM::RegisterSimable(nullptr), 0u);
    UCOM::ResetHandleTables();
}

TEST(HandleTable, AFullTableGivesNoHandle)
{
    UCOM::ResetHandleTables();
    rec::Car probe;
    std::vector<HSIMABLE> handles;
    for (uint32_t i = 1; i < UCOM::kMaxSimables; ++i) {
        // The same object is registered again and again: the table doesn't merge duplicates, and
        // each call yields a handle of its own.
        HSIMABLE h = UCOM::RegisterSimable(probe.simable.get());
        // ASSERT ends the test at the first refusal, so handles[5] below is not read from a short
        // vector.
        ASSERT_NE(h, 0u) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(UCOM::RegisterSimable(probe.simable.get()), 0u);
    // Every handle still resolves after the refusal; a freed slot can be used again.
    for (HSIMABLE h : handles)
        EXPECT_EQ(UCOM::FindObjectByHandle(h), probe.simable.get());
    UCOM::UnregisterSimable(handles[5]);
    EXPECT_NE(UCOM::RegisterSimable(probe.simable.get()), 0u);
    UCOM::ResetHandleTables();
}

TEST(ListableSet, ListsKeepOrderRefuseDuplicatesAndOverflow)
{
    PlayerList::Clear();
    UCOM::Object o;
    std::vector<std::unique_ptr<rec::RecPlayer>> players;
    // Eight players fill the list and the ninth exists to be refused.
    for (int i = 0; i < 9; ++i) {
        players.push_back(std::make_unique<rec::RecPlayer>(&o));
        players.back()->index = i;
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(PlayerList::Add(PLAYER_LOCAL, players[i].get()));
    EXPECT_FALSE(PlayerList::Add(PLAYER_LOCAL, players[8].get())) << "eight at most";
    EXPECT_FALSE(PlayerList::Add(PLAYER_LOCAL, players[0].get())) << "once per list";
    EXPECT_FALSE(PlayerList::Add(3, players[8].get())) << "three lists";
    EXPECT_EQ(PlayerList::First(PLAYER_LOCAL), players[0].get());
    PlayerList::Remove(PLAYER_LOCAL, players[0].get());
    EXPECT_EQ(PlayerList::First(PLAYER_LOCAL), players[1].get());
    EXPECT_EQ(FindPlayerByIndex(PLAYER_LOCAL, 5), players[5].get());
    // The search goes by the index field and not by position: player 1 now stands first, yet index
    // 0 finds nobody.
    EXPECT_EQ(FindPlayerByIndex(PLAYER_LOCAL, 0), nullptr);
    // PLAYER_ALL is a list of its own; adding to PLAYER_LOCAL doesn't fill it.
    EXPECT_EQ(FindPlayerByIndex(PLAYER_ALL, 5), nullptr);
    EXPECT_EQ(PlayerList::First(PLAYER_REMOTE), nullptr);
    // The list was given raw pointers, so it is emptied while the players still exist.
    PlayerList::Clear();
    EXPECT_EQ(FirstLocalPlayer(), nullptr);
}
