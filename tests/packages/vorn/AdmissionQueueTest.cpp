// The host's lobby queue: arrival order or the comparator's, places renumbered on every change,
// and the dequeue and kick replies turned into their results (a full or started game keeps the
// entry first in the queue).
#include <gtest/gtest.h>

#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmLobbyQueue.h"
#include "packages/vorn/lobby/LobbyService.h"

namespace {

using Vorn::GmLobbyQueue;
using Vorn::GmQueueEntry;
using Vorn::LobbyErrorCode;

struct AdqFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
};

GmQueueEntry AdqEntry(int32_t pid, int64_t groupId = 0, uint32_t created = 0)
{
    GmQueueEntry e;
    e.pid = pid;
    e.userId = 1000 + pid;
    e.groupId = groupId;
    e.createdMs = created;
    return e;
}

std::vector<int32_t> AdqOrder(const GmLobbyQueue& q)
{
    std::vector<int32_t> pids(size_t(q.Count()) + 1, -1);
    pids.resize(size_t(q.Order(pids.data(), int(pids.size()))));
    for (int k = 0; k < q.Count(); ++k)
        EXPECT_EQ(k, q.At(k)->index) << "place " << k;
    return pids;
}

// Players of a group go first; otherwise arrival order.
bool AdqGroupsFirst(const GmQueueEntry& a, const GmQueueEntry& b)
{
    return a.groupId != 0 && b.groupId == 0;
}

TEST_F(AdqFixture, EntriesKeepArrivalOrderOrTheComparatorsAndArePlacedFromZero)
{
    GmLobbyQueue plain;
    for (int32_t pid : {5, 3, 9})
        EXPECT_TRUE(plain.Enter(AdqEntry(pid)));
    EXPECT_FALSE(plain.Enter(AdqEntry(3))) << "a queued pid enters once";
    EXPECT_EQ((std::vector<int32_t>{5, 3, 9}), AdqOrder(plain));

    GmLobbyQueue grouped(&AdqGroupsFirst);
    grouped.Enter(AdqEntry(1));
    grouped.Enter(AdqEntry(2));
    grouped.Enter(AdqEntry(3, 77));
    grouped.Enter(AdqEntry(4, 78));
    EXPECT_EQ((std::vector<int32_t>{3, 4, 1, 2}), AdqOrder(grouped)) << "moves forward only past those it goes before";

    GmQueueEntry left;
    EXPECT_TRUE(grouped.Leave(4, left));
    EXPECT_EQ(1004, left.userId);
    EXPECT_FALSE(grouped.Leave(4, left));
    EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), AdqOrder(grouped));

    plain.Sort(&AdqGroupsFirst); // no groups: the order stands
    EXPECT_EQ((std::vector<int32_t>{5, 3, 9}), AdqOrder(plain));
    plain.Enter(AdqEntry(8, 5));
    EXPECT_EQ((std::vector<int32_t>{8, 5, 3, 9}), AdqOrder(plain)) << "a given comparator is kept";
    EXPECT_EQ(2u, AdqEntry(1, 0, 0xFFFFFFFFu).TimeInQueue(1)) << "time in the queue across the clock's wrap";
}

TEST_F(AdqFixture, ADequeueAnsweredGmstLeavesTheEntryFirstAndReportsMinus619)
{
    GmLobbyQueue q;
    GmQueueEntry taken;
    EXPECT_FALSE(q.TakeForDequeue(taken)) << "an empty queue sends no request";
    for (int32_t pid : {5, 3, 9})
        q.Enter(AdqEntry(pid));

    ASSERT_TRUE(q.TakeForDequeue(taken));
    EXPECT_EQ(5, taken.pid);
    EXPECT_EQ((std::vector<int32_t>{3, 9}), AdqOrder(q));
    EXPECT_EQ(1, q.AwaitingReply());

    GmQueueEntry entry;
    int32_t result = 1;
    EXPECT_FALSE(q.DequeueReply(3, 0, entry, result)) << "no dequeue of pid 3 awaits a reply";
    ASSERT_TRUE(q.DequeueReply(5, LobbyErrorCode("gmst"), entry, result));
    EXPECT_EQ(Vorn::kGmQueueGameBusy, result);
    EXPECT_EQ(5, entry.pid);
    EXPECT_EQ(0, entry.index);
    EXPECT_EQ((std::vector<int32_t>{5, 3, 9}), AdqOrder(q));
    EXPECT_EQ(0, q.AwaitingReply());
    EXPECT_FALSE(q.DequeueReply(5, 0, entry, result)) << "a reply counts once";

    struct {
        int32_t error;
        int32_t result;
        int32_t pid;
    } const replies[] = {
        {LobbyErrorCode("gmfl"), Vorn::kGmQueueGameBusy, 5},
        {LobbyErrorCode("ntfn"), Vorn::kGmQueueNotFound, 5},
        {LobbyErrorCode("misc"), Vorn::kGmQueueFailed, 3},
        {0, 0, 9},
    };
    for (const auto& r : replies) {
        ASSERT_TRUE(q.TakeForDequeue(taken));
        ASSERT_TRUE(q.DequeueReply(taken.pid, r.error, entry, result));
        EXPECT_EQ(r.result, result) << "error " << r.error;
        EXPECT_EQ(r.pid, entry.pid) << "error " << r.error;
    }
    EXPECT_EQ(0, q.Count());
}

TEST_F(AdqFixture, AKickedEntryLeavesTheQueueWhateverTheReply)
{
    GmLobbyQueue q;
    for (int32_t pid : {1, 2, 3, 4})
        q.Enter(AdqEntry(pid));
    GmQueueEntry taken;
    EXPECT_FALSE(q.TakeForKick(8, taken));
    ASSERT_TRUE(q.TakeForKick(2, taken));
    ASSERT_TRUE(q.TakeForKick(3, taken));
    EXPECT_EQ((std::vector<int32_t>{1, 4}), AdqOrder(q));
    EXPECT_FALSE(q.Enter(AdqEntry(2))) << "a pid awaiting its reply is not queued twice";

    GmQueueEntry entry;
    int32_t result = 1;
    EXPECT_FALSE(q.DequeueReply(2, 0, entry, result)) << "a kick is not answered as a dequeue";
    ASSERT_TRUE(q.KickReply(2, LobbyErrorCode("ntfn"), entry, result));
    EXPECT_EQ(Vorn::kGmQueueNotFound, result);
    ASSERT_TRUE(q.KickReply(3, 0, entry, result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(3, entry.pid);
    EXPECT_EQ((std::vector<int32_t>{1, 4}), AdqOrder(q));
    EXPECT_EQ(0, q.AwaitingReply());
    int32_t two[1];
    EXPECT_EQ(1, q.Order(two, 1)) << "the order is cut to the room";
}

} // namespace
