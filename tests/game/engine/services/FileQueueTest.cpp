/*
 * Exercises the global file read queue with gtest, first against an in-memory device whose reads
 * land when a test says so, then over the real file layer with a gated memory device. A request
 * passes from QueueFileRead to the pending list, a service starts it on the device, the test lands
 * it, and a later service collects it and runs its completion, which Completions logs by tag.
 * Arena stands in for pools 0 and 11, showing which pool served a buffer and whether it was freed.
 * Queue, pool table, log and arena counters outlive a test, so the fixtures reset them.
 */
#include "formats/ChunkWriter.h"
#include "game/core/file/bFile.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/joylog/Joylog.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/services/ResourceFilePool.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic filler: the same size and seed give the same bytes, so a test can rebuild the
// expected content instead of keeping a copy. A shorter result is a prefix of a longer one with
// the same seed.
Bytes Pattern(std::size_t size, uint32_t seed)
{
    Bytes v(size);
    uint32_t x = seed * 2654435761u + 1u;
    for (uint8_t& b : v) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the lowest bits of a linear congruential generator modulo
        // 2^32 repeat after very short periods.
        b = uint8_t(x >> 16);
    }
    return v;
}

// A file device held in memory whose reads land only when the test lets them: started reads wait
// in a list; Land moves them to the landed list, whose completions the queue's collection runs.
class GatedDevice final : public IFileQueueDevice {
public:
    // One ReadAsync call as the device received it. The destination is a raw pointer written only
    // in RunCompletions, so the buffer behind it must stay alive until then.
    struct Read {
        std::string name;
        uint32_t position;
        uint32_t count;
        void* destination;
        void (*done)(void*, bool);
        void* context;
    };

    std::map<std::string, Bytes> files;
    std::vector<Read> started;  // every read started, in order
    // Indexes rather than pointers, because `started` grows with new reads and may move its
    // elements.
    std::vector<size_t> waiting; // indexes into `started` not landed yet
    std::vector<size_t> landed;  // landed, completion not run yet
    int opens = 0;
    int closes = 0;
    bool landOnSleep = false;
    uint32_t sleeps = 0;
    // A simulated clock that only Sleep advances, so long waits cost no real time and give the
    // same result on any machine.
    double now = 0.0;

    void* Open(const char* name) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return nullptr;
        ++opens;
        // The handle is the address of the map element. Map elements stay put when others are
        // inserted, so a handle remains usable while tests add files.
        return &*it;
    }
    int64_t Size(void* file) override { return int64_t(static_cast<std::pair<const std::string, Bytes>*>(file)->second.size()); }
    bool ReadAsync(void* file, uint32_t position, void* destination, uint32_t count, void (*done)(void*, bool),
                   void* context) override
    {
        auto* entry = static_cast<std::pair<const std::string, Bytes>*>(file);
        started.push_back({entry->first, position, count, destination, done, context});
        waiting.push_back(started.size() - 1);
        // Starting a read succeeds here even when the region runs past the end of the file; that
        // failure is reported later through `done` with false.
        return true;
    }
    void Close(void*) override { ++closes; }
    void RunCompletions() override
    {
        std::vector<size_t> ready;
        // The list is emptied before any completion runs, so a read landed from inside a
        // completion waits for the next call and the loop's own list does not change.
        ready.swap(landed);
        for (size_t i : ready) {
            Read& r = started[i];
            const Bytes& data = files[r.name];
            // The sum is taken in 64 bits so that a position near the 32-bit limit cannot wrap
            // round and look as if it were in range.
            bool ok = uint64_t(r.position) + r.count <= data.size();
            if (ok)
                std::memcpy(r.destination, data.data() + r.position, r.count);
            // A completion may start another read, which can reallocate `started` and leave `r`
            // dangling, so `r` must not be used after this call.
            r.done(r.context, ok);
        }
    }
    void Sleep(uint32_t) override
    {
        ++sleeps;
        // Simulated time moves 8 ms per call whatever duration was asked for.
        now += 0.008;
        if (landOnSleep)
            LandAll();
    }
    double NowSeconds() override { return now; }

    // Lets the waiting reads whose positions in `waiting` pass the filter land.
    template <class Filter>
    void LandIf(Filter filter)
    {
        std::vector<size_t> keep;
        // `waiting` is in starting order and both lists are appended to, so that order is kept
        // within one call. Landing only marks a read; its bytes are copied later, in
        // RunCompletions.
        for (size_t i : waiting)
            (filter(started[i]) ? landed : keep).push_back(i);
        waiting.swap(keep);
    }
    void LandAll()
    {
        LandIf([](const Read&) { return true; });
    }
};

// Pools 0 and 11 served from one arena whose largest free block the test sets.
struct Arena {
    // The state is static because the pool table calls plain functions that receive only a `user`
    // pointer. Two arenas alive at once would therefore share memory and counters.
    alignas(4096) static inline uint8_t memory[4 << 20];
    static inline size_t used = 0;
    static inline int live = 0;
    static inline int largest[2] = {0, 0};
    static inline std::vector<std::pair<int, uint32_t>> allocations; // pool, flags

    static void* Allocate(void* user, size_t size, const char*, int, uint32_t flags)
    {
        // At least 64-byte alignment, more when the flags ask for it.
        const size_t asked = (flags >> 6) & 0x1FFC;
        // The alignment asked for is decoded from the flag bits: flags of 0x2000 shifted right by
        // 6 give 0x80, that is 128 bytes. Flags without those bits give 0 and fall back to 64.
        const size_t alignment = asked > 64 ? asked : 64;
        // Rounds up to the next multiple of the alignment: with `used` at 100 and alignment 64,
        // (100 + 63) / 64 * 64 gives 128.
        size_t at = (used + alignment - 1) / alignment * alignment;
        // A request that does not fit leaves the counters and the allocation log untouched. The
        // `largest` values are not consulted here; they are only what the pool reports.
        if (at + size > sizeof memory)
            return nullptr;
        used = at + size;
        ++live;
        // `user` carries the pool number itself, not an address, which is how a test can tell
        // which override was called.
        allocations.push_back({int(reinterpret_cast<intptr_t>(user)), flags});
        return memory + at;
    }
    static void Free(void*, void*)
    {
        // Space is reclaimed only when the last live block goes. Until then a freed block's
        // address is not handed out again, so two allocations with another block alive between
        // them never coincide.
        if (--live == 0)
            used = 0;
    }
    static int Largest(void* user) { return largest[reinterpret_cast<intptr_t>(user) == 0 ? 0 : 1]; }

    bPoolOverride records[2];
    // With `pool0` false only pool 11 is overridden, so the file layer's own allocations (pool 0)
    // stay with the memory framework.
    explicit Arena(bool pool0 = true)
    {
        // These statics still hold what the previous arena left, so a new one starts them afresh:
        // pool 0 reports 4 MB free and pool 11 reports none until a test says otherwise.
        used = 0;
        live = 0;
        largest[0] = 1 << 22;
        largest[1] = 0;
        allocations.clear();
        const int pools[2] = {0, kMergeOverflowPool};
        for (int i = pool0 ? 0 : 1; i < 2; ++i) {
            bPoolOverride& r = records[i];
            r.name = "arena";
            r.user = reinterpret_cast<void*>(intptr_t(pools[i]));
            r.rangeStart = reinterpret_cast<uintptr_t>(memory);
            // Frees go through the first record, whose range covers the arena.
            r.rangeSize = i == (pool0 ? 0 : 1) ? sizeof memory : 0;
            r.allocate = &Allocate;
            r.free = &Free;
            r.largestFree = &Largest;
            // Total free space is answered by the same function as the largest block, so the arena
            // never looks fragmented.
            r.totalFree = &Largest;
            bSetPoolOverride(pools[i], &r);
        }
    }
    // The table was given the addresses of `records`, so it is reset before those members go away.
    ~Arena() { bResetPoolTable(); }
};

// Completions in the order they ran: (tag, status).
struct Completions {
    static inline std::vector<std::pair<int, int32_t>> log;
    // Matches the queue's completion signature and turns the argument back into the number that
    // Tag packed into it. Nothing is allocated, and the pointer must never be dereferenced.
    static void Record(void* argument, int32_t status)
    {
        log.push_back({int(reinterpret_cast<intptr_t>(argument)), status});
    }
    static void* Tag(int tag) { return reinterpret_cast<void*>(intptr_t(tag)); }
};

// Fixture for tests on the in-memory device. Members are built in declaration order, so the
// resource pool exists before the arena overrides pool 0, and the device is destroyed first, after
// TearDown has detached it from the queue.
struct FileQueue : ::testing::Test {
    void SetUp() override
    {
        ResetFileQueue();
        ClearDeferredCallbacks();
        SetFileQueueDevice(&device);
        Completions::log.clear();
    }
    void TearDown() override
    {
        // The queue lets go of its requests before the device is detached, since a test may end
        // with reads still pending or in flight.
        ResetFileQueue();
        ClearDeferredCallbacks();
        SetFileQueueDevice(nullptr);
        Joylog::Stop();
        // Resource files that a test left listed are taken off the global list so the next test
        // starts with an empty one. Each pass asks for the head again because unlinking changes
        // it.
        while (QueuedFile* f = FirstQueuedFile())
            UnlinkQueuedFile(f);
    }
    // Services until the queue is idle, landing every read as it starts.
    void Drain()
    {
        // The limit of 1000 rounds turns a queue that never becomes idle into a failed check
        // instead of a hang.
        for (int i = 0; i < 1000 && (PendingReadCount() != 0 || InFlightReadCount() != 0); ++i) {
            device.LandAll();
            ServiceQueuedFiles();
        }
        // A fatal check inside a helper returns from the helper only, so the calling test goes on
        // after a failure here.
        ASSERT_EQ(PendingReadCount() + InFlightReadCount(), 0u);
    }

    // Made before the arena takes pool 0 over: the pool lives for the whole run.
    SlotPool* resourcePool = CreateResourceFileSlotPool();
    Arena arena;
    GatedDevice device;
};

// What a test asks of the queue; DeviceRead below is what the device should then see. Merging
// makes the two lists differ in length and in positions.
struct QueuedRead {
    const char* file;
    uint32_t offset;
    uint32_t size;
    int32_t ringFlag;
};
struct DeviceRead {
    const char* file;
    uint32_t position;
    uint32_t count;
};

} // namespace

// Runs a table of request pairs and checks four things for each: the reads that reached the
// device, the bytes delivered, the completions, and the pool that supplied the merged buffer.
TEST_F(FileQueue, NeighbouringReadsOfOneFileMergeIntoOneRead)
{
    // In the first case the merged read starts at 8,192, below the 10,000 asked for, and ends
    // exactly at 20,000 + 4,096 = 24,096, hence 15,904 bytes. The limits are tested from both
    // sides: a gap of 32,768 bytes merges and 32,769 does not, and a span of 0x40001 is one byte
    // over 256 KB. Pool 0 counts as short with 64 KB free although the merged read needs 8 KB. The
    // lower-case `cars\` path shows that letter case does not matter.
    struct Case {
        const char* what;
        std::vector<QueuedRead> requests;
        bool merging;
        int largest0;
        int largest11;
        std::vector<DeviceRead> reads;
        int pool; // pool of the merged buffer, -1 when nothing merged
    } cases[] = {
        {"two 4,096-byte reads at 10,000 and 20,000",
         {{"TRACKS\\L2RA.BUN", 10000, 4096, 0}, {"TRACKS\\L2RA.BUN", 20000, 4096, 0}}, true, 1 << 22, 0,
         {{"TRACKS\\L2RA.BUN", 8192, 15904}}, 0},
        {"merging switched off",
         {{"TRACKS\\L2RA.BUN", 10000, 4096, 0}, {"TRACKS\\L2RA.BUN", 20000, 4096, 0}}, false, 1 << 22, 0,
         {{"TRACKS\\L2RA.BUN", 10000, 4096}, {"TRACKS\\L2RA.BUN", 20000, 4096}}, -1},
        {"more than 32 KB of unwanted bytes",
         {{"TRACKS\\L2RA.BUN", 0, 4096, 0}, {"TRACKS\\L2RA.BUN", 4096 + 0x8000 + 1, 100, 0}}, true, 1 << 22, 0,
         {{"TRACKS\\L2RA.BUN", 0, 4096}, {"TRACKS\\L2RA.BUN", 4096 + 0x8000 + 1, 100}}, -1},
        {"exactly 32 KB of unwanted bytes",
         {{"TRACKS\\L2RA.BUN", 0, 4096, 0}, {"TRACKS\\L2RA.BUN", 4096 + 0x8000, 100, 0}}, true, 1 << 22, 0,
         {{"TRACKS\\L2RA.BUN", 0, 4096 + 0x8000 + 100}}, 0},
        {"a span over 256 KB",
         {{"TRACKS\\L2RA.BUN", 0, 0x30000, 0}, {"TRACKS\\L2RA.BUN", 0x30000, 0x10001, 0}}, true, 1 << 22, 0,
         {{"TRACKS\\L2RA.BUN", 0, 0x30000}, {"TRACKS\\L2RA.BUN", 0x30000, 0x10001}}, -1},
        {"a ring-flag read is never merged",
         {{"TRACKS\\L2RA.BUN", 0, 4096, 1}, {"TRACKS\\L2RA.BUN", 4096, 4096, 0}}, true, 1 << 22, 0,
         {{"TRACKS\\L2RA.BUN", 0, 4096}, {"TRACKS\\L2RA.BUN", 4096, 4096}}, -1},
        {"pool 0 short: pool 11",
         {{"TRACKS\\L2RA.BUN", 0, 4096, 0}, {"TRACKS\\L2RA.BUN", 4096, 4096, 0}}, true, 0x10000, 1 << 20,
         {{"TRACKS\\L2RA.BUN", 0, 8192}}, kMergeOverflowPool},
        {"pool 0 short: never pool 11 for CARS\\ files",
         {{"cars\\car1\\geometry.bin", 0, 4096, 0}, {"cars\\car1\\geometry.bin", 4096, 4096, 0}}, true, 0x10000,
         1 << 20,
         {{"cars\\car1\\geometry.bin", 0, 4096}, {"cars\\car1\\geometry.bin", 4096, 4096}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so queue, device lists, arena log and completion log are
        // cleared here; otherwise the counts checked below would include earlier cases.
        ResetFileQueue();
        device.started.clear();
        device.waiting.clear();
        Arena::largest[0] = c.largest0;
        Arena::largest[1] = c.largest11;
        Arena::allocations.clear();
        Completions::log.clear();
        SetQueuedFileMerging(c.merging);
        std::vector<Bytes> buffers;
        for (const QueuedRead& r : c.requests) {
            // 0x50000 bytes cover the furthest region in the table, which ends at 0x40001, so no
            // case fails for lack of data.
            device.files[r.file] = Pattern(0x50000, 7);
            // Filled with 0xEE so that bytes the queue never wrote do not pass for zeros read from
            // a file.
            buffers.emplace_back(r.size, 0xEE);
        }
        for (size_t i = 0; i < c.requests.size(); ++i) {
            const QueuedRead& r = c.requests[i];
            // `params` lives for one iteration and is gone before the queue is serviced, so the
            // test depends on QueueFileRead taking what it needs during the call.
            QueuedFileParams params;
            params.ringFlag = r.ringFlag;
            ASSERT_NE(QueueFileRead(buffers[i].data(), r.file, r.offset, r.size, &Completions::Record,
                                    Completions::Tag(int(i)), &params),
                      nullptr);
        }
        Drain();
        // Fatal, because the loop below indexes `started` by the expected count.
        ASSERT_EQ(device.started.size(), c.reads.size());
        for (size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(device.started[i].name, c.reads[i].file);
            EXPECT_EQ(device.started[i].position, c.reads[i].position);
            EXPECT_EQ(device.started[i].count, c.reads[i].count);
        }
        // Each request gets its own bytes and its completion, in order.
        for (size_t i = 0; i < c.requests.size(); ++i) {
            const QueuedRead& r = c.requests[i];
            const Bytes& file = device.files[r.file];
            EXPECT_TRUE(std::equal(buffers[i].begin(), buffers[i].end(), file.begin() + r.offset)) << i;
        }
        // One completion per request is expected even when a single device read served both, with
        // status 0 and in queueing order.
        std::vector<std::pair<int, int32_t>> expected;
        for (size_t i = 0; i < c.requests.size(); ++i)
            expected.push_back({int(i), 0});
        EXPECT_EQ(Completions::log, expected);
        // Without merging no block may be taken from pools 0 or 11: the data goes straight into
        // the callers' buffers.
        if (c.pool < 0) {
            EXPECT_TRUE(Arena::allocations.empty());
        } else {
            ASSERT_EQ(Arena::allocations.size(), 1u);
            EXPECT_EQ(Arena::allocations[0].first, c.pool);
            // The pool number also sits in the low five bits of the flags, so it is checked both
            // in the override that was called and in the flags passed to it.
            EXPECT_EQ(Arena::allocations[0].second & 0x1F, uint32_t(c.pool));
            EXPECT_EQ(Arena::allocations[0].second & kMergeAllocationFlags, kMergeAllocationFlags);
        }
        EXPECT_EQ(Arena::live, 0) << "the merged buffer is freed";
        EXPECT_EQ(QueuedFileSlotsInUse(), 0u);
    }
}

TEST_F(FileQueue, AtMostTenReadsAreOutstanding)
{
    // With merging on, these neighbouring 64-byte regions would be joined into fewer device reads
    // and the limit would not be reached.
    SetQueuedFileMerging(false);
    device.files["A.BIN"] = Pattern(100 * 64, 1);
    Bytes buffer(100 * 64);
    for (int i = 0; i < 25; ++i)
        QueueFileRead(buffer.data() + i * 64, "A.BIN", uint32_t(i * 64), 64, &Completions::Record,
                      Completions::Tag(i));
    // One service starts ten of the 25 requests and leaves 15 pending.
    ServiceQueuedFiles();
    EXPECT_EQ(InFlightReadCount(), kMaxReadsInFlight);
    EXPECT_EQ(PendingReadCount(), 15u);
    ServiceQueuedFiles(); // nothing landed: nothing more starts
    EXPECT_EQ(device.started.size(), 10u);

    // Positions 0, 64 and 128 pass the filter. Collecting those three frees three places, which
    // the same service refills, so 13 reads have been started in total.
    device.LandIf([](const GatedDevice::Read& r) { return r.position < 3 * 64; });
    ServiceQueuedFiles();
    EXPECT_EQ(Completions::log.size(), 3u);
    EXPECT_EQ(InFlightReadCount(), kMaxReadsInFlight);
    EXPECT_EQ(device.started.size(), 13u);
    Drain();
    EXPECT_EQ(Completions::log.size(), 25u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 25 * 64, device.files["A.BIN"].begin()));
}

TEST_F(FileQueue, CompletionsRunInTheOrderTheReadsStarted)
{
    SetQueuedFileMerging(false);
    device.files["A.BIN"] = Pattern(4096, 1);
    Bytes buffer(4096);
    for (int i = 0; i < 4; ++i)
        QueueFileRead(buffer.data() + i * 1024, "A.BIN", uint32_t(i * 1024), 1024, &Completions::Record,
                      Completions::Tag(i));
    ServiceQueuedFiles();
    // Reads 1 to 3 are ready before read 0. The queue collects from the oldest read onwards, so
    // one slow read holds back the completions of those behind it.
    device.LandIf([](const GatedDevice::Read& r) { return r.position != 0; }); // all but the first
    ServiceQueuedFiles();
    EXPECT_TRUE(Completions::log.empty()) << "the head still reads";
    device.LandAll();
    ServiceQueuedFiles();
    EXPECT_EQ(Completions::log, (std::vector<std::pair<int, int32_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(FileQueue, LandedRingReadsStopCountingAgainstTheOutstandingReads)
{
    SetQueuedFileMerging(false);
    device.files["TRACKS\\STREAML2RA.BUN"] = Pattern(64 * 1024, 3);
    Bytes buffer(64 * 1024);
    QueuedFileParams ring;
    ring.ringFlag = 1;
    // Tags 1 to 9 carry the ring flag; tag 0 and tags 10 to 14 do not. The first service fills the
    // ten places with tags 0 to 9, so the head is an ordinary read with nine ring reads behind it.
    for (int i = 0; i < 15; ++i)
        QueueFileRead(buffer.data() + i * 1024, "TRACKS\\STREAML2RA.BUN", uint32_t(i * 1024), 1024,
                      &Completions::Record, Completions::Tag(i), i >= 1 && i <= 9 ? &ring : nullptr);
    ServiceQueuedFiles();
    EXPECT_EQ(InFlightReadCount(), 10u);
    // The nine read-aheads land while the head still reads: they wait for collection in order, but
    // no longer hold back new reads.
    device.LandIf([](const GatedDevice::Read& r) { return r.position >= 1024 && r.position < 10 * 1024; });
    ServiceQueuedFiles();
    EXPECT_TRUE(Completions::log.empty());
    // The nine landed ring reads are listed by offset, 1,024 to 9,216. Only the head still counts
    // against the limit, so the remaining five start, while InFlightReadCount still includes the
    // uncollected nine and reaches 15.
    EXPECT_EQ(QueuedFileRingCount(), 9u);
    EXPECT_EQ(QueuedFileRingEntryAt(0).offset, 1024u);
    EXPECT_EQ(QueuedFileRingEntryAt(8).offset, 9u * 1024);
    EXPECT_EQ(InFlightReadCount(), 15u);
    EXPECT_EQ(PendingReadCount(), 0u);
    Drain();
    ASSERT_EQ(Completions::log.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(Completions::log[size_t(i)].first, i);
    EXPECT_EQ(QueuedFileSlotsInUse(), 0u);
}

TEST_F(FileQueue, ARequestForAnotherFileWaitsUntilTheFileInFlightIsDone)
{
    SetQueuedFileMerging(false);
    device.files["A.BIN"] = Pattern(8192, 1);
    device.files["B.BIN"] = Pattern(8192, 2);
    Bytes a(8192), b(4096);
    QueueFileRead(a.data(), "A.BIN", 0, 4096, &Completions::Record, Completions::Tag(1));
    QueueFileRead(b.data(), "B.BIN", 0, 4096, &Completions::Record, Completions::Tag(2));
    // This request is for the file already being read, yet it does not overtake B: only one read
    // starts, and the final order is A, B, A.
    QueueFileRead(a.data() + 4096, "A.BIN", 4096, 4096, &Completions::Record, Completions::Tag(3));
    ServiceQueuedFiles();
    ASSERT_EQ(device.started.size(), 1u);
    EXPECT_STREQ(LastStartedFileName(), "A.BIN");
    ServiceQueuedFiles();
    EXPECT_EQ(device.started.size(), 1u) << "B waits while A reads";
    device.LandAll();
    ServiceQueuedFiles();
    ASSERT_EQ(device.started.size(), 2u);
    EXPECT_EQ(device.started[1].name, "B.BIN");
    Drain();
    EXPECT_EQ(device.started[2].name, "A.BIN");
}

// Status 0 means success and 1 failure. The completion must run exactly once in each case,
// including the cases where no device read takes place.
TEST_F(FileQueue, ReadsCompleteWithSuccessOrError)
{
    device.files["SHORT.BIN"] = Pattern(100, 1);
    // `opens` counts successful opens only, since the device returns null for an unknown name
    // before counting. The short file holds 100 bytes: 50 + 51 passes its end and fails, while 50
    // + 50 ends exactly there. The last two cases each expect an open, so the file is not kept
    // open from one to the next.
    struct Case {
        const char* what;
        const char* file;
        uint32_t offset;
        uint32_t size;
        int32_t status;
        int opens;
    } cases[] = {
        {"a size-0 read never opens the file", "MISSING.BIN", 0, 0, 0, 0},
        {"a missing file", "MISSING.BIN", 0, 10, 1, 0},
        {"a file shorter than the region", "SHORT.BIN", 50, 51, 1, 1},
        {"the region up to the end", "SHORT.BIN", 50, 50, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Completions::log.clear();
        device.opens = 0;
        Bytes buffer(128);
        QueueFileRead(buffer.data(), c.file, c.offset, c.size, &Completions::Record, Completions::Tag(5));
        Drain();
        EXPECT_EQ(Completions::log, (std::vector<std::pair<int, int32_t>>{{5, c.status}}));
        EXPECT_EQ(device.opens, c.opens);
    }
}

TEST_F(FileQueue, AReadLargerThanItsChunkLimitIsReadPieceByPiece)
{
    device.files["BIG.BIN"] = Pattern(20000, 4);
    Bytes buffer(10000);
    QueuedFileParams params;
    // A limit of 4,096 splits the 10,000 bytes into reads at 5,000, 9,096 and 13,192, the last of
    // 1,808 bytes. The caller still gets a single completion, after the last piece.
    params.chunkLimit = 4096;
    QueueFileRead(buffer.data(), "BIG.BIN", 5000, 10000, &Completions::Record, Completions::Tag(1), &params);
    Drain();
    ASSERT_EQ(device.started.size(), 3u);
    EXPECT_EQ(device.started[0].position, 5000u);
    EXPECT_EQ(device.started[1].position, 9096u);
    EXPECT_EQ(device.started[2].count, 10000u - 2 * 4096);
    EXPECT_EQ(Completions::log.size(), 1u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), device.files["BIG.BIN"].begin() + 5000));
}

TEST_F(FileQueue, HigherPrioritiesStartFirst)
{
    SetQueuedFileMerging(false);
    device.files["A.BIN"] = Pattern(4096, 1);
    Bytes buffer(4096);
    // Tags 1 and 3 share the highest priority and keep their queueing order, followed by tag 2
    // with priority 3 and tag 0 with priority 1.
    const int32_t priorities[] = {1, 5, 3, 5};
    for (int i = 0; i < 4; ++i) {
        QueuedFileParams params;
        params.priority = priorities[i];
        QueueFileRead(buffer.data() + i * 16, "A.BIN", uint32_t(i * 16), 16, &Completions::Record,
                      Completions::Tag(i), &params);
    }
    Drain();
    EXPECT_EQ(Completions::log, (std::vector<std::pair<int, int32_t>>{{1, 0}, {3, 0}, {2, 0}, {0, 0}}));
}

TEST_F(FileQueue, RequestsBelowTheThresholdWaitAndTheThresholdDropsAtTheTwelfthWait)
{
    SetQueuedFileMerging(false);
    device.files["A.BIN"] = Pattern(4096, 1);
    Bytes buffer(4096);
    // The high request, at 200, is above the threshold and the low one, at 50, is below it, so
    // only the first may start while the threshold stands.
    SetQueuedFilePriorityThreshold(100);
    QueuedFileParams high, low;
    high.priority = 200;
    low.priority = 50;
    QueueFileRead(buffer.data(), "A.BIN", 0, 16, &Completions::Record, Completions::Tag(1), &high);
    QueueFileRead(buffer.data() + 16, "A.BIN", 16, 16, &Completions::Record, Completions::Tag(2), &low);
    ServiceQueuedFiles();
    EXPECT_EQ(device.started.size(), 1u);
    for (int i = 0; i < 20; ++i)
        ServiceQueuedFiles(); // the high one still reads: the low one waits without counting
    EXPECT_EQ(device.started.size(), 1u);
    EXPECT_EQ(GetQueuedFilePriorityThreshold(), 100);
    device.LandAll();
    int services = 0;
    // The cap of 50 ends the loop if the low read never starts, and the count check below then
    // fails.
    while (device.started.size() == 1 && services < 50) {
        ServiceQueuedFiles();
        ++services;
    }
    // The first service collects the high read and waits (1); the 12th wait drops the threshold;
    // the next service starts the low read.
    EXPECT_EQ(services, 13);
    EXPECT_EQ(GetQueuedFilePriorityThreshold(), 0);
    Drain();
}

TEST_F(FileQueue, TheSlotPoolIsBoundedAndAFullPoolFailsTheRequestAtOnce)
{
    device.files["A.BIN"] = Pattern(16, 1);
    // A single byte can serve as the destination for every request because the queue is never
    // serviced here and no read starts.
    uint8_t byte = 0;
    int accepted = 0;
    for (int i = 0; i < int(kFileQueueSlots) + 5; ++i)
        accepted += QueueFileRead(&byte, "A.BIN", 0, 1, &Completions::Record, Completions::Tag(i)) != nullptr;
    EXPECT_EQ(accepted, int(kFileQueueSlots));
    // The five refused requests have already completed with status 1, from inside QueueFileRead
    // and without any service. Tags start at 0, so the first refused tag equals the number of
    // slots.
    ASSERT_EQ(Completions::log.size(), 5u);
    EXPECT_EQ(Completions::log[0], (std::pair<int, int32_t>{int(kFileQueueSlots), 1}));
}

TEST_F(FileQueue, SpeechBanksBypassTheQueue)
{
    device.files["SOUND\\SPEECH\\PASPEECH_EN.BIG"] = Pattern(64, 1);
    // Matching ignores letter case, `*` stands for any run of characters and `?` for one. The
    // whole name must match, so a trailing `2` after the extension is enough to fail.
    EXPECT_TRUE(QueuedFileNameMatches("Sound\\Speech\\paspeech*.big", "SOUND\\SPEECH\\PASPEECH_EN.BIG"));
    EXPECT_FALSE(QueuedFileNameMatches("Sound\\Speech\\paspeech*.big", "SOUND\\SPEECH\\PASPEECH_EN.BIG2"));
    EXPECT_TRUE(QueuedFileNameMatches("a?c*", "ABCdef"));
    Bytes buffer(32);
    // Null here does not mean failure: no queue slot is used, and the read has already gone to the
    // device.
    EXPECT_EQ(QueueFileRead(buffer.data(), "SOUND\\SPEECH\\PASPEECH_EN.BIG", 8, 32, &Completions::Record,
                            Completions::Tag(1)),
              nullptr);
    EXPECT_EQ(device.started.size(), 1u) << "started at once";
    EXPECT_EQ(PendingReadCount(), 0u);
    device.LandAll();
    // The device's completions are run directly, without a service, to show that the callback
    // comes straight from the device read.
    device.RunCompletions();
    EXPECT_EQ(Completions::log, (std::vector<std::pair<int, int32_t>>{{1, 0}}));
}

TEST_F(FileQueue, TheExtendedFormPassesItsUserData)
{
    device.files["A.BIN"] = Pattern(16, 1);
    // Static because the callback is a captureless lambda turned into a plain function pointer and
    // so cannot reach locals of the test.
    static void* seen = nullptr;
    uint8_t buffer[4];
    int marker = 0;
    QueueFileReadEx(buffer, "A.BIN", 0, 4, [](void*, int32_t, void* user) { seen = user; }, nullptr, &marker);
    Drain();
    EXPECT_EQ(seen, &marker);
}

TEST_F(FileQueue, AReplayedQueueCompletesItsReadsInTheSameServicesAsTheCapture)
{
    SetQueuedFileMerging(true);
    device.files["A.BIN"] = Pattern(64 * 1024, 1);
    Bytes buffer(64 * 1024);
    // Capture: the reads land at the 3rd service.
    auto session = [&](const std::vector<int>& landAt) {
        Completions::log.clear();
        std::vector<int> completedAt;
        for (int i = 0; i < 4; ++i)
            QueueFileRead(buffer.data() + i * 8192, "A.BIN", uint32_t(i * 40000 % 60000), 4096,
                          [](void* tag, int32_t status) { Completions::Record(tag, status); }, Completions::Tag(i));
        for (int service = 1; service <= 10; ++service) {
            if (std::find(landAt.begin(), landAt.end(), service) != landAt.end())
                device.LandAll();
            size_t before = Completions::log.size();
            ServiceQueuedFiles();
            for (size_t k = before; k < Completions::log.size(); ++k)
                completedAt.push_back(service);
        }
        return completedAt;
    };
    Joylog::StartCapture();
    // The landing before service 3 already covers every read, so the one before service 6 finds
    // nothing left to land.
    const std::vector<int> captured = session({3, 6});
    ASSERT_EQ(captured, (std::vector<int>{3, 3, 3, 3})); // one single read and one merged read of three
    // Taken before Stop and kept in a local, since the replay below is given a pointer into these
    // bytes and they must outlive it.
    const Bytes log = Joylog::CaptureBytes();
    Joylog::Stop();
    // The replay has to start from the same empty queue as the capture, or its requests and
    // services would not line up with the log.
    ResetFileQueue();
    device.started.clear();
    device.waiting.clear();

    // Replay on a faster device: every read lands at once, yet completions follow the log.
    Joylog::StartReplay(log.data(), log.size());
    device.landOnSleep = true;
    // Reads started in service 1 land before service 2, one service earlier than in the capture,
    // yet they must still complete in service 3.
    const std::vector<int> replayed = session({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(replayed, captured);
    EXPECT_EQ(Joylog::MismatchCount(), 0u);
}

TEST_F(FileQueue, AWholeFileIsReadIntoItsImageAndHandedToTheRegistrar)
{
    device.files["GLOBAL\\GLOBALMEMORYFILE.BIN"] = Pattern(3000, 8);
    // Static for the captureless registrar, and cleared because a static keeps its content if the
    // test is repeated in one process.
    static std::vector<std::string> registered;
    registered.clear();
    SetMemoryFileImageRegistrar([](void* image, uint32_t size, const char* name, int32_t status) {
        const Bytes& expected = Pattern(3000, 8);
        bool same = size == 3000 && std::memcmp(image, expected.data(), size) == 0;
        registered.push_back(std::string(name) + " " + std::to_string(status) + (same ? " same" : " differs"));
        // The registrar owns the image it is handed and must free it; the check that no arena
        // block is live depends on this.
        bFree(image);
    });
    // A missing file gives null at once, and the registrar is not called for it.
    EXPECT_EQ(ReadWholeFile("GLOBAL\\MISSING.BIN", 0), nullptr);
    // The pointer is returned before any byte has been read into it. The content is valid only
    // from completion on, when the registrar gets the image.
    void* image = ReadWholeFile("GLOBAL\\GLOBALMEMORYFILE.BIN", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(registered.empty()) << "only at completion";
    Drain();
    EXPECT_EQ(registered, (std::vector<std::string>{"GLOBAL\\GLOBALMEMORYFILE.BIN 0 same"}));
    EXPECT_EQ(Arena::live, 0);
    // The registrar is global, so it is removed before other tests can read whole files through
    // it.
    SetMemoryFileImageRegistrar(nullptr);
}

// ---- deferred callbacks ----

TEST_F(FileQueue, DeferredCallbacksRunAtTheNextServiceAndTheirListsAreBounded)
{
    // Results go to statics because the callbacks capture nothing and are given a null argument.
    static std::vector<std::string> ran;
    ran.clear();
    AddDeferredCallback(
        [](void*) {
            ran.push_back("first");
            // The last argument picks the list: true defers to the next service, false appends to
            // the list being run, so that callback still runs in the current service.
            AddDeferredCallback([](void*) { ran.push_back("next service"); }, nullptr, true);
            AddDeferredCallback([](void*) { ran.push_back("same service"); }, nullptr, false);
        },
        nullptr, false);
    ServiceQueuedFiles();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "same service"}));
    ServiceQueuedFiles();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "same service", "next service"}));

    // The current list holds 96.
    static int count = 0;
    count = 0;
    // Fills the current list to its capacity; one more is refused with false, and the later count
    // shows that the refused callback never runs.
    for (uint32_t i = 0; i < kDeferredCurrentCapacity; ++i)
        ASSERT_TRUE(AddDeferredCallback([](void*) { ++count; }, nullptr, false));
    EXPECT_FALSE(AddDeferredCallback([](void*) { ++count; }, nullptr, false));
    EXPECT_EQ(DeferredCurrentCount(), kDeferredCurrentCapacity);
    ServiceQueuedFiles();
    EXPECT_EQ(count, int(kDeferredCurrentCapacity));

    // The next list holds 75, filled from a running callback.
    static int refused = 0;
    refused = 0;
    count = 0;
    AddDeferredCallback(
        [](void*) {
            // Tries three more than the list holds, so three are refused. After the service, the
            // 75 accepted ones have become the current list and run in the following service.
            for (uint32_t i = 0; i < kDeferredNextCapacity + 3; ++i)
                if (!AddDeferredCallback([](void*) { ++count; }, nullptr, true))
                    ++refused;
        },
        nullptr, false);
    ServiceQueuedFiles();
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(DeferredCurrentCount(), kDeferredNextCapacity);
    ServiceQueuedFiles();
    EXPECT_EQ(count, int(kDeferredNextCapacity));
    EXPECT_TRUE(NoQueuedWorkPending());
}

// ---- resource files ----

namespace {
constexpr uint32_t kQueueTestChunk = 0x00034A07;
int gChunkLoads = 0;
// A loader at namespace scope, so it exists before the tests run. The comma expression counts the
// chunk and then returns 1; tests zero the counter themselves.
bChunkLoader gQueueTestLoader(
    kQueueTestChunk, [](bChunk*) { return ++gChunkLoads, 1; }, [](bChunk*) { return 1; });
} // namespace

// Follows one resource file from request to release, checking the state after each service so that
// a step done too early or twice shows up.
TEST_F(FileQueue, AResourceFileLoadsThroughTheQueueAndFinishesOnce)
{
    nrtools::ChunkWriter w;
    w.Chunk(kQueueTestChunk, Bytes(40, 1));
    w.Chunk(kQueueTestChunk, Bytes(8, 2));
    device.files["GLOBAL\\TEST.BUN"] = w.Take();
    gChunkLoads = 0;
    static int finished = 0;
    finished = 0;
    // The last argument is the number of bytes to read. With 0 the size is taken from the file, as
    // the check on `size` confirms.
    QueuedFile* file = LoadResourceFile("GLOBAL\\TEST.BUN", 1, QueuedFile::kFreeAfterLoading, 0,
                                        [](QueuedFile*, void*) { ++finished; }, nullptr, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, device.files["GLOBAL\\TEST.BUN"].size());
    EXPECT_EQ(PendingResourceFileCount(), 1);
    EXPECT_EQ(ServiceQueuedFiles(), 1); // the read has started, not landed
    EXPECT_EQ(file->readsInFlight, 1);
    device.LandAll();
    // One service does the rest: it collects the read, passes both chunks to the loader, calls the
    // completion and frees the buffer. The return value drops from 1 to 0 because no resource file
    // is pending any more.
    EXPECT_EQ(ServiceQueuedFiles(), 0);
    EXPECT_TRUE(file->finished);
    EXPECT_EQ(gChunkLoads, 2);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(file->buffer, nullptr) << "freed once finished";
    // A further service must not finish the file a second time.
    ServiceQueuedFiles();
    EXPECT_EQ(finished, 1);
    // Also releases the record, so `file` must not be used after this call.
    WaitForResourceFile(file);
    EXPECT_EQ(FirstQueuedFile(), nullptr);
    EXPECT_EQ(Arena::live, 0);
}

TEST_F(FileQueue, AResourceFileWhoseReadFailsIsNotHandedToTheChunkLoaders)
{
    nrtools::ChunkWriter w;
    w.Chunk(kQueueTestChunk, Bytes(40, 1));
    device.files["GLOBAL\\TEST.BUN"] = w.Take();
    gChunkLoads = 0;
    // Asked for more than the file holds: the read fails.
    QueuedFile* file = LoadResourceFile("GLOBAL\\TEST.BUN", 1, 0, 0, nullptr, nullptr, 0, 4096);
    ASSERT_NE(file, nullptr);
    // The wait services the queue itself and sleeps through the device. Unless sleeping lands the
    // read, nothing here would.
    device.landOnSleep = true;
    WaitForResourceFile(file);
    EXPECT_EQ(gChunkLoads, 0);
    // A failed load must still leave the pending count, or code waiting for that count to reach
    // zero would wait for ever.
    EXPECT_EQ(PendingResourceFileCount(), 0);
}

TEST_F(FileQueue, ABundleWithLoadPaddingIsCompactedIntoANewBlockOfItsAllocationFlags)
{
    nrtools::ChunkWriter w; // 264 bytes of padding between two chunks: the second moves down by 256
    w.Chunk(kQueueTestChunk, Bytes(8, 1));
    w.Chunk(0, Bytes(256, 0));
    w.Chunk(kQueueTestChunk, Bytes(8, 2));
    device.files["GLOBAL\\PADDED.BUN"] = w.Take();
    gChunkLoads = 0;
    QueuedFile* file = LoadResourceFile("GLOBAL\\PADDED.BUN", 1, 0, 0, nullptr, nullptr, 0, 0);
    ASSERT_NE(file, nullptr);
    // Kept only for comparing addresses; the block behind it is freed during compaction and must
    // not be read through this pointer afterwards.
    const uint8_t* const readInto = file->buffer;
    // Chunk headers take 8 bytes, so the three chunks are 16 + 264 + 16 = 296 bytes. Compaction
    // moves the second data chunk from offset 280 to 24, which leaves 24 + 16 = 40 bytes. Both
    // offsets leave 24 when divided by 128, so the chunk keeps its place relative to a 128-byte
    // boundary.
    ASSERT_EQ(file->size, 296u);
    device.landOnSleep = true;
    for (int i = 0; i < 100 && !file->finished; ++i) {
        device.LandAll();
        ServiceQueuedFiles();
    }
    ASSERT_TRUE(file->finished);
    EXPECT_EQ(gChunkLoads, 2);
    // The comparison is reliable because the arena does not reuse a freed address while another
    // block is live.
    EXPECT_NE(file->buffer, readInto);
    EXPECT_EQ(file->size, 40u);
    EXPECT_TRUE(file->ownsBuffer);
    EXPECT_TRUE(bChunkStreamIsValid(file->buffer, file->size));
    EXPECT_EQ(Arena::live, 1) << "the read block was freed, the compacted one is kept";
    ASSERT_FALSE(Arena::allocations.empty());
    EXPECT_EQ(Arena::allocations.back().second & 0x7FFC0u, 0x2000u) << "128-byte alignment of the file's flags";
    WaitForResourceFile(file);
    EXPECT_EQ(Arena::live, 0);
}

TEST_F(FileQueue, ResourceFilesTakeTheirRecordsFromTheirPoolAndAFullPoolRefusesTheLoad)
{
    ASSERT_NE(resourcePool, nullptr);
    device.files["GLOBAL\\A.BUN"] = Bytes(64, 0);
    const int freeBefore = resourcePool->NumFree();
    std::vector<void*> taken;
    // Taking slots until Malloc returns null empties the pool whatever its capacity, so the next
    // load finds no room for its record.
    while (void* slot = resourcePool->Malloc())
        taken.push_back(slot);
    // A refused load must leave nothing behind: no listed file, no pending count and no queued
    // read.
    EXPECT_EQ(LoadResourceFile("GLOBAL\\A.BUN", 1, 0, 0, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(FirstQueuedFile(), nullptr);
    EXPECT_EQ(PendingResourceFileCount(), 0);
    EXPECT_EQ(PendingReadCount(), 0u);
    void* const freed = taken.back();
    taken.pop_back();
    // Handing back exactly one slot makes the outcome certain: the next record can only be placed
    // there.
    resourcePool->Free(freed);
    QueuedFile* file = LoadResourceFile("GLOBAL\\A.BUN", 1, QueuedFile::kFreeAfterLoading, 0, nullptr, nullptr, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(static_cast<void*>(file), freed) << "the record is the pool's one free slot";
    EXPECT_EQ(resourcePool->NumFree(), 0);
    device.landOnSleep = true;
    WaitForResourceFile(file);
    EXPECT_EQ(resourcePool->NumFree(), 1) << "the slot is returned";
    // The pool outlives this test, so slots not returned here would be missing from every later
    // load in the run.
    for (void* slot : taken)
        resourcePool->Free(slot);
    EXPECT_EQ(resourcePool->NumFree(), freeBefore);
}

namespace {
// A chunk id of its own keeps these load and unload counts apart from those of the other test
// loader.
constexpr uint32_t kExitTestChunk = 0x00034A08;
int gExitLoads = 0;
int gExitUnloads = 0;
bChunkLoader gExitTestLoader(
    kExitTestChunk, [](bChunk*) { return ++gExitLoads, 1; }, [](bChunk*) { return ++gExitUnloads, 1; });
} // namespace

// Sets up three kinds of leftovers, a finished file, a landed but uncollected merged read and a
// file whose read has not started, then checks that one clean-up call accounts for all of them.
TEST_F(FileQueue, TheExitCleanUpsEmptyEveryListAndReturnEverySlotWithoutCallingCompletions)
{
    nrtools::ChunkWriter w;
    w.Chunk(kExitTestChunk, Bytes(8, 1));
    w.Chunk(kExitTestChunk, Bytes(8, 2));
    device.files["GLOBAL\\KEEP.BUN"] = w.Take();
    device.files["GLOBAL\\LATE.BUN"] = device.files["GLOBAL\\KEEP.BUN"];
    device.files["DATA\\X.BIN"] = Pattern(4096, 3);
    gExitLoads = gExitUnloads = 0;
    const int slotsFree = resourcePool->NumFree();

    // A finished resource file whose data (and loaded chunks) are kept.
    QueuedFile* kept = LoadResourceFile("GLOBAL\\KEEP.BUN", 1, 0, 0, nullptr, nullptr, 0, 0);
    ASSERT_NE(kept, nullptr);
    device.landOnSleep = true;
    for (int i = 0; i < 100 && !kept->finished; ++i) {
        device.LandAll();
        ServiceQueuedFiles();
    }
    ASSERT_TRUE(kept->finished);
    ASSERT_EQ(gExitLoads, 2);
    // Three neighbouring reads merged into one whose data has landed but not been collected.
    Bytes buffers(3 * 256);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(QueueFileRead(buffers.data() + i * 256, "DATA\\X.BIN", uint32_t(i * 256), 256, &Completions::Record,
                                reinterpret_cast<void*>(intptr_t(i))),
                  nullptr);
    // Starts the merged read: three requests become one read in flight. The merged read takes a
    // slot of its own beside the three it serves.
    CollectAndIssueQueuedFiles();
    ASSERT_EQ(InFlightReadCount(), 1u);
    device.LandAll();
    // Running the device's completions directly delivers the data without letting the queue
    // collect it, which is the state the clean-up has to cope with.
    device.RunCompletions();
    // A resource file whose read waits behind the file in flight.
    QueuedFile* late = LoadResourceFile("GLOBAL\\LATE.BUN", 1, 0, 0, nullptr, nullptr, 0, 0);
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(PendingReadCount(), 1u);
    // The file's counter already includes its read while that read is still pending, not only once
    // the device has started it.
    ASSERT_EQ(late->readsInFlight, 1);

    const QueuedFileExitCounts counts = ReleaseQueuedFileLists();
    EXPECT_EQ(counts.requestsFreed, 5u) << "the merged read, its three requests and the late file's read";
    EXPECT_EQ(counts.requestsStillReading, 0u);
    EXPECT_EQ(counts.resourceFilesFreed, 2u);
    EXPECT_EQ(counts.resourceFilesKept, 0u);
    EXPECT_EQ(PendingReadCount() + InFlightReadCount(), 0u);
    EXPECT_EQ(QueuedFileSlotsInUse(), 0u);
    EXPECT_EQ(FirstQueuedFile(), nullptr);
    EXPECT_EQ(PendingResourceFileCount(), 0);
    EXPECT_EQ(resourcePool->NumFree(), slotsFree);
    // Only the finished file had loaded its two chunks, so two unloads are expected and none for
    // the late file.
    EXPECT_EQ(gExitUnloads, 2) << "the kept file's chunks are unloaded";
    EXPECT_EQ(Arena::live, 0) << "every buffer and the merged read's block are freed";
    EXPECT_TRUE(Completions::log.empty());
}

// The device still holds a pointer into the file's buffer, so the clean-up must leave the request,
// the record and the buffer alone and only report them as kept.
TEST_F(FileQueue, AtExitAReadStillLandingKeepsItsRequestAndItsResourceFile)
{
    device.files["GLOBAL\\SLOW.BUN"] = Bytes(64, 0);
    QueuedFile* slow = LoadResourceFile("GLOBAL\\SLOW.BUN", 1, 0, 0, nullptr, nullptr, 0, 0);
    ASSERT_NE(slow, nullptr);
    CollectAndIssueQueuedFiles();
    ASSERT_EQ(InFlightReadCount(), 1u);
    const QueuedFileExitCounts counts = ReleaseQueuedFileLists();
    EXPECT_EQ(counts.requestsFreed, 0u);
    EXPECT_EQ(counts.requestsStillReading, 1u);
    EXPECT_EQ(counts.resourceFilesKept, 1u);
    EXPECT_EQ(FirstQueuedFile(), nullptr) << "unlinked all the same";
    EXPECT_EQ(Arena::live, 1) << "the buffer the read lands in stays";
    // The read lands into live memory; then the test returns what the clean-up left.
    device.LandAll();
    // The request that was kept can still be collected after the clean-up, which brings both
    // in-flight counters down to zero.
    CollectAndIssueQueuedFiles();
    EXPECT_EQ(slow->readsInFlight, 0);
    EXPECT_EQ(InFlightReadCount(), 0u);
    // The buffer is released through the record, so this comes before the record itself goes back
    // to its pool.
    slow->Release();
    FreeResourceFileRecord(slow);
    EXPECT_EQ(Arena::live, 0);
}

// ---- over the file layer ----

namespace {

// Fixture for running the queue over the real file layer. A null device selects that layer, and
// the arena overrides pool 11 only.
class FileQueueOverFileLayer : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        ResetFileQueue();
        SetFileQueueDevice(nullptr);
        Completions::log.clear();
        Arena::largest[1] = 1 << 20;
    }
    void TearDown() override
    {
        // The gate is opened before waiting, because a read still held there would keep
        // bWaitForReads from returning. The queue is reset only once no read can land any more.
        fstest::Memory().OpenGate();
        bWaitForReads(nullptr);
        ResetFileQueue();
        DiskRoot::TearDown();
    }
    Arena arena{false};
};

} // namespace

TEST_F(FileQueueOverFileLayer, AHeldDeviceReadCompletesOnlyAfterItLandsAndMergedBytesReachEachRequest)
{
    const Bytes data = fstest::Pattern(64 * 1024, 9);
    fstest::Memory().Put("queue.bin", data);
    fstest::Memory().ClearReads();
    // Closed before the requests are queued, so the read cannot slip through before the test
    // looks.
    fstest::Memory().CloseGate("queue.bin");
    Bytes first(4096, 0), second(4096, 0);
    QueueFileRead(first.data(), "mem:queue.bin", 10000, 4096, &Completions::Record, Completions::Tag(1));
    QueueFileRead(second.data(), "mem:queue.bin", 20000, 4096, &Completions::Record, Completions::Tag(2));
    ServiceQueuedFiles();
    EXPECT_EQ(InFlightReadCount(), 1u) << "one merged read";
    // Makes sure the read has reached the gate, so the three services that follow really run
    // against a read that is under way.
    fstest::Memory().WaitUntilHeldAtGate();
    for (int i = 0; i < 3; ++i)
        ServiceQueuedFiles();
    EXPECT_TRUE(Completions::log.empty());
    fstest::Memory().OpenGate();
    // Landing now depends on the file layer's own timing, so the test services the queue
    // repeatedly until both completions have run.
    ASSERT_TRUE(fstest::WaitUntil([] {
        ServiceQueuedFiles();
        return Completions::log.size() == 2;
    }));
    EXPECT_EQ(Completions::log, (std::vector<std::pair<int, int32_t>>{{1, 0}, {2, 0}}));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin() + 10000));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), data.begin() + 20000));
    const auto reads = fstest::Memory().Reads();
    ASSERT_EQ(reads.size(), 1u);
    // The same regions as in the first case of the merging table, and the same merged read: 24,096
    // - 8,192 = 15,904 bytes.
    EXPECT_EQ(reads[0].offset, 8192u);
    EXPECT_EQ(reads[0].count, 15904u);
}

TEST_F(FileQueueOverFileLayer, AMissingFileFailsItsRequest)
{
    uint8_t byte = 0;
    QueueFileRead(&byte, "mem:absent.bin", 0, 1, &Completions::Record, Completions::Tag(4));
    ServiceQueuedFilesUntilIdle();
    EXPECT_EQ(Completions::log, (std::vector<std::pair<int, int32_t>>{{4, 1}}));
}

// Awaited reads complete at the first service after they were issued, however long the device
// takes to land them; a read that never lands is waited for a bounded time and stays in flight.
TEST_F(FileQueue, AwaitedReadsCompleteAtTheFirstServiceAfterTheyStartWhateverTheDevicesPace)
{
    SetQueuedFileMerging(true);
    SetQueuedFileReadsAwaited(true);
    device.files["A.BIN"] = Pattern(64 * 1024, 1);
    Bytes buffer(64 * 1024);
    struct AwaitPaceCase {
        const char* pace;
        bool landBeforeEveryService; // a fast device: everything started has landed by the next service
        bool landOnSleep;            // a slow one: a read lands only while the queue waits for it
    } cases[] = {{"fast device", true, false}, {"slow device", false, true}};
    std::vector<std::vector<int>> results;
    for (const AwaitPaceCase& c : cases) {
        ResetFileQueue();
        // ResetFileQueue turns awaiting off, so it has to be switched on again after the reset in
        // each case.
        SetQueuedFileReadsAwaited(true);
        device.started.clear();
        device.waiting.clear();
        device.landed.clear();
        device.landOnSleep = c.landOnSleep;
        Completions::log.clear();
        for (int i = 0; i < 4; ++i)
            QueueFileRead(buffer.data() + i * 8192, "A.BIN", uint32_t(i * 40000 % 60000), 4096,
                          [](void* tag, int32_t status) { Completions::Record(tag, status); }, Completions::Tag(i));
        std::vector<int> completedAt;
        // Service 1 starts the reads. On the fast device they land before service 2; on the slow
        // one, service 2 sleeps, which lands them, and collects them before it returns. Both paces
        // therefore complete in service 2.
        for (int service = 1; service <= 6; ++service) {
            if (c.landBeforeEveryService)
                device.LandAll();
            const size_t before = Completions::log.size();
            ServiceQueuedFiles();
            for (size_t k = before; k < Completions::log.size(); ++k)
                completedAt.push_back(service);
        }
        EXPECT_EQ(completedAt, (std::vector<int>{2, 2, 2, 2})) << c.pace;
        for (const auto& [tag, status] : Completions::log)
            EXPECT_EQ(status, 0) << c.pace << " read " << tag;
        results.push_back(completedAt);
    }
    EXPECT_EQ(results[0], results[1]);

    // A read that never lands: the wait ends after its limit, the request stays in flight, its
    // completion does not run, and later collections no longer wait.
    ResetFileQueue();
    SetQueuedFileReadsAwaited(true);
    // With this off, neither sleeping nor servicing lands the read, so the queue's wait has to end
    // by its own limit.
    device.landOnSleep = false;
    device.sleeps = 0;
    Completions::log.clear();
    QueueFileRead(buffer.data(), "A.BIN", 0, 4096, [](void* tag, int32_t status) { Completions::Record(tag, status); },
                  Completions::Tag(9));
    ServiceQueuedFiles(); // starts it
    ServiceQueuedFiles(); // waits for it in vain
    // The wait gives up after 60,000 sleeps, 480 seconds on the simulated clock, and switches
    // awaiting off, so the next service adds no sleeps.
    EXPECT_EQ(device.sleeps, 60000u);
    EXPECT_TRUE(Completions::log.empty());
    EXPECT_EQ(InFlightReadCount(), 1u);
    EXPECT_FALSE(GetQueuedFileReadsAwaited());
    ServiceQueuedFiles();
    EXPECT_EQ(device.sleeps, 60000u);
    // Giving up on the wait does not give up the read: once it lands, an ordinary service
    // completes it with status 0.
    device.LandAll();
    ServiceQueuedFiles();
    EXPECT_EQ(Completions::log, (std::vector<std::pair<int, int32_t>>{{9, 0}}));
    // A reset leaves the waiting off, the default.
    SetQueuedFileReadsAwaited(true);
    ResetFileQueue();
    EXPECT_FALSE(GetQueuedFileReadsAwaited());
}
