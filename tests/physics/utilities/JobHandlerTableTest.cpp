/*
 * Runs queued jobs through hkJobHandlerTable and checks which handler gets each. The recording
 * handler logs the job and passes it on to the default handler, which finishes it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/collide/CollideTestSupport.h"
#include "physics/utilities/jobs/hkJobHandlerTable.h"

namespace {

// Bytes 0-1 hold the type that picks the handler, and bytes 2-3 an id by which the test recognises
// the job; the rest is zero.
hkJob typedJob(uint16_t type, uint16_t id)
{
    hkJob j{};
    std::memcpy(j.data, &type, 2);
    std::memcpy(j.data + 2, &id, 2);
    return j;
}

uint16_t jobId(const hkJob& j)
{
    uint16_t id;
    std::memcpy(&id, j.data + 2, 2);
    return id;
}

struct HandledJobs {
    // Shared by the tests, so each clears it before processing.
    static inline std::vector<int> ids;
    static int record(int threadType, void* user, hkJobThreadQueue& queue, hkJob& job)
    {
        // Encodes the user pointer with the id: user 2 and job 3 give 2003.
        ids.push_back(jobId(job) + 1000 * (user ? *static_cast<int*>(user) : 0));
        return hkJobHandlerTable::defaultJobHandler(threadType, user, queue, job);
    }
};

TEST(JobHandlerTable, AnEmptyQueueCallsNoHandler)
{
    collide_test::ThreadMemoryScope tm(1 << 20);
    hkJobThreadQueue queue(nullptr, nullptr, nullptr);
    hkJobHandlerTable table(&HandledJobs::record);
    HandledJobs::ids.clear();
    EXPECT_EQ(table.processJobs(0, nullptr, queue), 1);
    EXPECT_TRUE(HandledJobs::ids.empty());
}

TEST(JobHandlerTable, JobsGoToTheirTypesHandlerAndSlotlessTypesAreFinishedUnhandled)
{
    collide_test::ThreadMemoryScope tm(1 << 20);
    hkJobThreadQueue queue(nullptr, nullptr, nullptr);
    hkJobHandlerTable table;
    table.setHandler(7, &HandledJobs::record);
    table.setHandler(100, &HandledJobs::record); // no such slot: ignored
    EXPECT_EQ(table.getHandler(100), nullptr);
    // Type 7 handled, 3 finished by the default, 100 and 65535 finished without a handler.
    const uint16_t types[] = {7, 3, 100, 7, 65535, 7};
    for (uint16_t i = 0; i < 6; ++i) {
        ASSERT_EQ(queue.addJob(typedJob(types[i], i), true, 0), HK_SUCCESS);
    }
    HandledJobs::ids.clear();
    int user = 2;
    EXPECT_NE(table.processJobs(0, &user, queue), 0);
    EXPECT_EQ(HandledJobs::ids, (std::vector<int>{2000, 2003, 2005}));
    hkJob left;
    EXPECT_NE(queue.getNextJob(0, left, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::GOT_NEXT_JOB);
    // Zero active jobs shows that types without a slot were finished too, not merely taken off the
    // queue.
    EXPECT_EQ(queue.getData().numActiveJobs, 0);
}

} // namespace
