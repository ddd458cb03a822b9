/*
 * Checks a queue that copies variable-sized command records into a caller's buffer and later runs
 * them in order. Add places a record together with its handler, Run executes up to a given number
 * of waiting records, and IsDrained holds once the queue is complete and nothing is left to run.
 * The handlers report through globals, so each test that reads them resets them first.
 */
#include "game/core/util/CommandQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Numbered : CommandRecord {
    uint32_t value = 0;
    uint8_t pad[12] = {};
};

std::vector<uint32_t> gRan;

void RecordValue(CommandRecord* record)
{
    gRan.push_back(static_cast<Numbered*>(record)->value);
}

TEST(CommandQueue, RecordsTakeWholeSixteenByteSlots)
{
    // Record slots are multiples of 16 bytes, hence the aligned storage.
    alignas(16) uint8_t buffer[256];
    CommandQueue q;
    EXPECT_TRUE(q.IsComplete());
    q.SetBuffer(buffer, sizeof buffer);
    // Attaching a buffer reopens the queue, which counts as complete while it has none.
    EXPECT_FALSE(q.IsComplete());
    gRan.clear();
    struct Case {
        uint32_t size;
        uint32_t slot;
    };
    const Case cases[] = {{16, 16}, {20, 32}, {32, 32}, {17, 32}};
    uint32_t used = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        Numbered r;
        r.value = i;
        ASSERT_TRUE(q.Add(&r, &RecordValue, cases[i].size));
        used += cases[i].slot;
        EXPECT_EQ(q.BytesUsed(), used);
        // The stored length is the rounded slot, not the size passed in. After the second record,
        // used is 16 + 32 = 48 and its header sits at 48 - 32 = 16.
        EXPECT_EQ(reinterpret_cast<CommandRecord*>(buffer + used - cases[i].slot)->length, cases[i].slot);
    }
    EXPECT_EQ(q.RecordsAdded(), 4u);
    EXPECT_EQ(q.Run(1), 1u);
    EXPECT_EQ(gRan, std::vector<uint32_t>{0});
    EXPECT_EQ(q.Run(10), 3u);
    EXPECT_EQ(gRan, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(q.Run(10), 0u);
    q.SetComplete(true);
    EXPECT_TRUE(q.IsDrained());
}

TEST(CommandQueue, WithoutABufferRecordsRunInsideAdd)
{
    CommandQueue q;
    gRan.clear();
    Numbered r;
    r.value = 42;
    EXPECT_TRUE(q.Add(&r, &RecordValue, sizeof r));
    EXPECT_EQ(gRan, std::vector<uint32_t>{42});
    // A record run on the spot is not counted as added, so nothing waits for Run.
    EXPECT_EQ(q.RecordsAdded(), 0u);
    EXPECT_EQ(q.Run(5), 0u);
}

TEST(CommandQueue, ARecordPastTheEndIsRefusedWithoutWriting)
{
    // The last 16 bytes lie outside the size given to SetBuffer and keep their 0xAB fill unless
    // Add writes too far.
    alignas(16) uint8_t storage[96 + 16];
    std::memset(storage, 0xAB, sizeof storage);
    CommandQueue q;
    q.SetBuffer(storage, 96);
    Numbered r;
    ASSERT_TRUE(q.Add(&r, &RecordValue, 32));
    ASSERT_TRUE(q.Add(&r, &RecordValue, 32));
    EXPECT_FALSE(q.Add(&r, &RecordValue, 33)); // 48 bytes wanted, 32 left
    EXPECT_FALSE(q.Add(&r, &RecordValue, 8));  // smaller than the record header
    // A refusal takes no space, so the 32 bytes left still accept a record that fits.
    EXPECT_TRUE(q.Add(&r, &RecordValue, 32));  // exactly fills the buffer
    EXPECT_FALSE(q.Add(&r, &RecordValue, 16));
    EXPECT_EQ(q.RecordsAdded(), 3u);
    EXPECT_EQ(q.RecordsRefused(), 3u);
    for (size_t i = 96; i < sizeof storage; ++i) {
        EXPECT_EQ(storage[i], 0xAB) << i;
    }
    q.SkipAll(); // a lost device: everything counts as run
    EXPECT_EQ(q.RecordsRun(), 3u);
    q.SetComplete(true);
    EXPECT_TRUE(q.IsDrained());
}

std::atomic<uint32_t> gSum{0};
std::atomic<uint32_t> gOrderBreaks{0};
// Needs no atomic: the test sets it before the consumer starts, and then only the consumer's
// handler touches it.
uint32_t gLastSeen = 0;

void Accumulate(CommandRecord* record)
{
    const uint32_t v = static_cast<Numbered*>(record)->value;
    if (v != gLastSeen + 1) {
        gOrderBreaks.fetch_add(1);
    }
    gLastSeen = v;
    gSum.fetch_add(v);
}

TEST(CommandQueue, OneProducerOneConsumerWithoutALock)
{
    constexpr uint32_t kRecords = 20000;
    // Sizes 20, 24 and 28 each take a 32-byte slot, so all records fit without any space being
    // reused.
    std::vector<uint8_t> buffer(kRecords * 32 + 16);
    CommandQueue q;
    q.SetBuffer(buffer.data(), uint32_t(buffer.size()));
    gSum = 0;
    gOrderBreaks = 0;
    gLastSeen = 0;
    std::thread consumer([&] {
        while (!q.IsDrained()) {
            q.Run(64);
        }
    });
    for (uint32_t i = 1; i <= kRecords; ++i) {
        Numbered r;
        r.value = i;
        ASSERT_TRUE(q.Add(&r, &Accumulate, 20 + (i % 3) * 4));
    }
    // Must follow the last Add, since the consumer loop ends only when the queue is both complete
    // and empty.
    q.SetComplete(true);
    consumer.join();
    EXPECT_EQ(q.RecordsRun(), kRecords);
    EXPECT_EQ(gSum.load(), kRecords * (kRecords + 1) / 2);
    EXPECT_EQ(gOrderBreaks.load(), 0u);
}

} // namespace
