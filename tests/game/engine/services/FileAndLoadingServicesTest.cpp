#include "formats/ChunkWriter.h"
#include "formats/CompressedBlockWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/util/ThreadIndex.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/MainEventActions.h"
#include "game/engine/services/EngineChunkHandlers.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/services/KinetMotion.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/services/QueuedFile.h"
#include "game/engine/services/RenderGlobals.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/public/IWorld.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- a pool arena: pools 0 and 9 served from one static block, recording each allocation ----

struct ArenaPool {
    // Static because the pool callbacks are static functions. The block is shared by all arenas,
    // so two of them must not be in use at the same time.
    alignas(16) static inline uint8_t memory[1 << 16];
    static inline size_t used = 0;
    static inline std::vector<std::pair<int, uint32_t>> allocations; // pool, flags
    static inline int freed = 0;
    // The largest free block reported for pool 9. A test lowers it to make that pool seem too full
    // for a request, while pool 0 keeps reporting 65,536 bytes.
    static inline int largest9 = 1 << 16;

    static void* Allocate(void* user, size_t size, const char*, int, uint32_t flags)
    {
        // Rounds up to a multiple of 16: after a first block of 200 bytes the next one starts at
        // 208.
        size_t at = (used + 15) & ~size_t(15);
        if (at + size > sizeof memory)
            return nullptr;
        used = at + size;
        // Reached just on success, so a request the arena could not serve does not appear in the
        // list.
        allocations.push_back({int(reinterpret_cast<intptr_t>(user)), flags});
        return memory + at;
    }
    // Counts the call and gives nothing back, so an address is not handed out twice during one
    // arena's life.
    static void Free(void*, void*) { ++freed; }
    static int Largest(void* user) { return reinterpret_cast<intptr_t>(user) == 9 ? largest9 : 1 << 16; }

    // The pool table is given the addresses of these records, so they live as long as the arena
    // and the destructor resets the table before they go.
    bPoolOverride records[2];
    ArenaPool()
    {
        // The counters are static and still hold the values of the previous arena, so a new one
        // starts by clearing them; this also makes the whole block available again.
        used = 0;
        freed = 0;
        allocations.clear();
        largest9 = 1 << 16;
        int pools[2] = {0, 9};
        for (int i = 0; i < 2; ++i) {
            bPoolOverride& r = records[i];
            r.name = "arena";
            // The user pointer carries the pool number itself, which lets one set of callbacks
            // serve both pools and tell them apart.
            r.user = reinterpret_cast<void*>(intptr_t(pools[i]));
            r.rangeStart = reinterpret_cast<uintptr_t>(memory);
            r.rangeSize = i == 0 ? sizeof memory : 0; // frees go through pool 0's record
            r.allocate = &Allocate;
            r.free = &Free;
            r.largestFree = &Largest;
            r.totalFree = &Largest;
            bSetPoolOverride(pools[i], &r);
        }
    }
    ~ArenaPool() { bResetPoolTable(); }
};

// Loads and unloads of the test chunk id, in order.
constexpr uint32_t kTestChunk = 0x00034A01;
std::vector<std::string>& ChunkLog()
{
    static std::vector<std::string> log;
    return log;
}
// A global object, so the loader exists before any test runs. It logs the chunk size, which is how
// the tests tell the two chunks of the stream apart.
bChunkLoader gTestLoader(
    kTestChunk,
    [](bChunk* c) {
        ChunkLog().push_back("load " + std::to_string(c->GetSize()));
        return 1;
    },
    [](bChunk* c) {
        ChunkLog().push_back("unload " + std::to_string(c->GetSize()));
        return 1;
    });

// Two chunks of the same id with sizes 8 and 24, so the log reveals the order in which they were
// handled.
std::vector<uint8_t> TestStream()
{
    nrtools::ChunkWriter w;
    w.Chunk(kTestChunk, std::vector<uint8_t>(8, 0x5A));
    w.Chunk(kTestChunk, std::vector<uint8_t>(24, 0x5B));
    return w.Take();
}

struct QueuedFiles : ::testing::Test {
    void SetUp() override { ChunkLog().clear(); }
    // Empties the global file list for the next test. The loop ends because each pass removes the
    // current head.
    void TearDown() override
    {
        while (QueuedFile* f = FirstQueuedFile())
            UnlinkQueuedFile(f);
    }
    // A record whose read has completed into an arena buffer holding `bytes`.
    void Fill(QueuedFile& file, const std::vector<uint8_t>& bytes)
    {
        // The size comes first because AllocateBuffer works from it. A failed ASSERT here leaves
        // Fill alone, not the calling test.
        file.size = bytes.size();
        ASSERT_TRUE(file.AllocateBuffer(false));
        std::memcpy(file.buffer, bytes.data(), bytes.size());
    }
    ArenaPool arena;
};

} // namespace

// The low bits of the flags name the pool and bit 6 asks for a temporary buffer: pool 9 with the
// temporary option gives 9 + 0x40 = 0x49. Forcing a temporary buffer drops the pool number and
// keeps the rest, so 0x109 becomes 0x140.
TEST_F(QueuedFiles, ABufferComesFromThePoolUnlessItCannotSupplyTheSize)
{
    struct Case {
        uint32_t poolFlags;
        uint32_t options;
        bool forceTemporary;
        int largest9;
        int pool;        // pool that served the buffer
        uint32_t flags;  // flags it was asked with
    } cases[] = {
        {9, 0, false, 1 << 16, 9, 9},
        {9, 0, false, 100, 0, 0},                     // pool 9 cannot supply 200 bytes: pool 0
        {9, QueuedFile::kTemporaryBuffer, false, 1 << 16, 9, 0x49},
        {9 | 0x100, 0, true, 1 << 16, 0, 0x140},      // forced temporary: pool 0, bit 6, other bits kept
        {0, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poolFlags);
        ArenaPool::allocations.clear();
        ArenaPool::largest9 = c.largest9;
        QueuedFile file;
        file.poolFlags = c.poolFlags;
        file.options = c.options;
        // Larger than the 100 bytes pool 9 offers in the second case and far below the 65,536 of
        // the others, so that case alone has to fall back to pool 0.
        file.size = 200;
        ASSERT_TRUE(file.AllocateBuffer(c.forceTemporary));
        ASSERT_EQ(ArenaPool::allocations.size(), 1u);
        EXPECT_EQ(ArenaPool::allocations[0].first, c.pool);
        EXPECT_EQ(ArenaPool::allocations[0].second, c.flags);
        EXPECT_TRUE(file.ownsBuffer);
        file.Release();
    }
    // A size of zero counts as success without a buffer, so callers cannot take a null buffer as a
    // sign of failure.
    QueuedFile empty;
    EXPECT_TRUE(empty.AllocateBuffer(false));
    EXPECT_EQ(empty.buffer, nullptr);
}

TEST_F(QueuedFiles, FinishLoadsTheChunksOnceAndReleaseUnloadsThemInReverse)
{
    QueuedFile file;
    file.SetFileName("TRACKS\\STREAM.BUN");
    Fill(file, TestStream());
    file.readsInFlight = 1;
    // Finish may be called early: with a read outstanding it returns without marking the file
    // done, and a later call does the work.
    file.Finish(); // a read still in flight: nothing happens
    EXPECT_FALSE(file.done);
    EXPECT_TRUE(ChunkLog().empty());
    file.readsInFlight = 0;
    file.Finish();
    // The second call must add nothing to the log, since loading the same chunks twice would
    // register their contents twice.
    file.Finish();
    EXPECT_TRUE(file.done);
    EXPECT_TRUE(file.finished);
    EXPECT_EQ(ChunkLog(), (std::vector<std::string>{"load 8", "load 24"}));
    // Unloads the last chunk first, so a chunk that builds on an earlier one goes before it. The
    // buffer can be dropped just after that, because the unloaders still read their chunks from
    // it.
    file.Release();
    EXPECT_EQ(ChunkLog(), (std::vector<std::string>{"load 8", "load 24", "unload 24", "unload 8"}));
    EXPECT_EQ(file.buffer, nullptr);
    EXPECT_EQ(file.fileName, nullptr);
}

TEST_F(QueuedFiles, ACompressedFileIsUnpackedAndOneWithoutAHeaderIsLoadedUnchanged)
{
    // Remembers the last buffer handed to the streamer, so the test can tell whether the packed or
    // the unpacked one was registered.
    struct StreamerLog : IRenderWorld {
        void RegisterStreamerBuffer(void* b, std::size_t s) override
        {
            buffer = b;
            size = s;
        }
        void* buffer = nullptr;
        std::size_t size = 0;
    } streamer;
    Seam<IRenderWorld>::Install(&streamer);
    const std::vector<uint8_t> stream = TestStream();
    {
        QueuedFile file;
        file.options = QueuedFile::kCompressedBlock | QueuedFile::kRegisterWithStreamer;
        Fill(file, nrtools::WriteRawwBlock(stream));
        // Kept to compare addresses later. The arena does not reuse freed memory, so a different
        // address proves that a new buffer was allocated.
        uint8_t* packed = file.buffer;
        file.Finish();
        EXPECT_NE(file.buffer, packed);
        EXPECT_EQ(file.size, stream.size());
        EXPECT_EQ(std::memcmp(file.buffer, stream.data(), stream.size()), 0);
        EXPECT_EQ(ArenaPool::freed, 1); // the packed buffer
        EXPECT_EQ(streamer.buffer, file.buffer);
        EXPECT_EQ(streamer.size, stream.size());
        file.Release();
    }
    // The first block left two loads and their unloads in the log; without this the comparison in
    // the next block would see them too.
    ChunkLog().clear();
    {
        QueuedFile file;
        file.options = QueuedFile::kCompressedBlock;
        Fill(file, stream);
        uint8_t* original = file.buffer;
        file.Finish();
        // The compressed option permits unpacking but does not demand it: with no header the bytes
        // stay in their first buffer and load as plain chunks.
        EXPECT_EQ(file.buffer, original);
        EXPECT_EQ(file.size, stream.size());
        EXPECT_EQ(ChunkLog(), (std::vector<std::string>{"load 8", "load 24"}));
        file.Release();
    }
    ChunkLog().clear();
    {
        // A block whose data cannot be unpacked is not loaded as chunks.
        std::vector<uint8_t> bad = nrtools::WriteRawwBlock(stream);
        bad[8] = 0xFF; // an unpacked size the data cannot give
        QueuedFile file;
        file.options = QueuedFile::kCompressedBlock;
        Fill(file, bad);
        file.Finish();
        // A failed unpack still ends the file, so a loader waiting for `done` does not wait for
        // ever; the empty log shows that no chunk was taken from the bad data.
        EXPECT_TRUE(file.done);
        EXPECT_TRUE(ChunkLog().empty());
        file.Release();
    }
    Seam<IRenderWorld>::Install(nullptr);
}

TEST_F(QueuedFiles, FreeAfterLoadingDropsTheBufferOnce)
{
    QueuedFile file;
    file.options = QueuedFile::kFreeAfterLoading;
    Fill(file, TestStream());
    // The chunks are loaded first and the buffer is then given up, so a loader used with this
    // option must not keep pointers into it.
    file.Finish();
    EXPECT_EQ(file.buffer, nullptr);
    EXPECT_EQ(file.size, 0u);
    EXPECT_EQ(ArenaPool::freed, 1);
    file.Finish();
    // The count stays at 1, so the second call neither frees again nor touches the buffer that is
    // gone.
    EXPECT_EQ(ArenaPool::freed, 1);
    file.Release();
}

TEST_F(QueuedFiles, FindingByNameIgnoresCaseAndServicingFinishesOneFileAtATime)
{
    QueuedFile a, b, c;
    a.SetFileName("GLOBAL\\GLOBALA.BUN");
    b.SetFileName("Tracks\\L2RA.bun");
    c.SetFileName("tracks\\l2ra.BUN");
    for (QueuedFile* f : {&a, &b, &c})
        LinkQueuedFile(f);
    // b and c have the same name apart from case, and the one linked first wins. Once b is
    // unlinked the same search finds c.
    EXPECT_EQ(FindResourceFile("TRACKS\\L2RA.BUN"), &b);
    EXPECT_EQ(FindResourceFile("global\\globala.bun"), &a);
    // The whole name has to match; leaving out the extension is not enough.
    EXPECT_EQ(FindResourceFile("TRACKS\\L2RA"), nullptr);
    EXPECT_EQ(FindResourceFile(nullptr), nullptr);
    UnlinkQueuedFile(&b);
    EXPECT_EQ(FindResourceFile("TRACKS\\L2RA.BUN"), &c);

    // Files finish in list order, one per service: c waits while a still has a read in flight.
    a.readsInFlight = 1;
    ServiceQueuedFiles();
    EXPECT_FALSE(a.finished);
    EXPECT_FALSE(c.finished);
    a.readsInFlight = 0;
    ServiceQueuedFiles();
    EXPECT_TRUE(a.finished);
    EXPECT_FALSE(c.finished);
    ServiceQueuedFiles();
    EXPECT_TRUE(c.finished);
    // b was unlinked before the first service, so servicing passes it by even though nothing was
    // in flight for it.
    EXPECT_FALSE(b.finished);
    for (QueuedFile* f : {&a, &b, &c})
        f->Release();
}

namespace {

struct PartLog {
    std::vector<std::string> calls;
};

} // namespace

TEST(BatchedRead, EachPartGetsItsBytesAndItsCallbackInOrder)
{
    // Static because the callback is a lambda without captures and has no other way to reach the
    // log.
    static PartLog log;
    log.calls.clear();
    auto* batch = new BatchedRead;
    // The batch covers file positions 1000 to 1063, and the byte at position 1000 + i holds i, so
    // a copied value tells which position it came from.
    batch->startPosition = 1000;
    batch->bufferSize = 64;
    batch->buffer = static_cast<uint8_t*>(bMalloc(64, 0, 0));
    for (int i = 0; i < 64; ++i)
        batch->buffer[i] = uint8_t(i);
    uint8_t first[8] = {}, second[4] = {}, outside[8] = {};
    batch->partCount = 3;
    batch->parts = new BatchedReadPart[3];
    auto callback = [](void* user, int32_t status, uint32_t third) {
        log.calls.push_back(std::string(static_cast<const char*>(user)) + " " + std::to_string(status) + " " +
                            std::to_string(third));
    };
    batch->parts[0] = {1000, 8, first, callback, (void*)"first", false, 0, new char[4]{"abc"}};
    // Starts at offset 60 and takes the last four bytes, ending exactly at the edge of the batch,
    // which is still valid. Its 99 arrives as the callback's third argument.
    batch->parts[1] = {1060, 4, second, callback, (void*)"second", true, 99, nullptr};
    // Needs bytes up to position 1067, four more than the batch holds. Nothing is copied, not even
    // the part that exists, and the callback still runs, with status -1.
    batch->parts[2] = {1060, 8, outside, callback, (void*)"outside", false, 0, nullptr}; // past the batch
    // The batch, its parts, its buffer and the first part's string were all made on the heap, and
    // the test does not touch them after this call.
    BatchedReadDone(batch, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first 0 0", "second 0 99", "outside -1 0"}));
    EXPECT_EQ(first[7], 7);
    EXPECT_EQ(second[0], 60);
    EXPECT_EQ(outside[0], 0);
}

TEST(FileHandleCache, AfterAServiceMainEventNoIdleHandleSurvives)
{
    bFlushHandleCache(); // starts the file layer and its file system; no unused handle is left
    // Handles still open elsewhere in the process may remain after the flush, so the checks count
    // from this number and not from zero.
    const int before = bCachedHandleCount();
    std::vector<bFile*> files;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "svc" + std::to_string(i);
        fstest::Memory().Put(name, fstest::Pattern(8, uint32_t(i)));
        bFile* f = bOpen(("mem:" + name).c_str(), BFILE_READ);
        ASSERT_NE(f, nullptr);
        uint8_t byte;
        bRead(f, &byte, 1);
        files.push_back(f);
    }
    bClose(files[0]);
    bClose(files[2]);
    // Closing a file leaves its handle cached but idle, so all three are still counted until the
    // service runs.
    ASSERT_EQ(bCachedHandleCount(), before + 3);
    RunMainService();
    // The two closed files are dropped and files[1], still open, keeps its handle. That one goes
    // at the next service, after its own close.
    EXPECT_EQ(bCachedHandleCount(), before + 1);
    for (int i = 0; i < bCachedHandleCount(); ++i)
        EXPECT_GT(bCachedHandleUseCount(bCachedHandleNameAt(i)), 0) << bCachedHandleNameAt(i);
    bClose(files[1]);
    RunMainService();
    EXPECT_EQ(bCachedHandleCount(), before);
    bFlushHandleCache();
}

// ---- loading monitor ----

namespace {

// Logs the key of each screen asked for, even when `accept` is false and the screen is refused,
// and counts dismissals.
struct ShowingFrontEnd : IFrontEnd {
    bool ShowLoadingScreen(uint32_t key, int32_t, int32_t) override
    {
        shown.push_back(key);
        return accept;
    }
    void DismissLoadingScreen(int32_t) override { ++hidden; }
    std::vector<uint32_t> shown;
    int hidden = 0;
    bool accept = true;
};

// Creating a request puts it on the monitor's list and destroying it takes it off, so its lifetime
// decides what the monitor sees. A key of 0 means nothing is loading.
struct Request : LoadingMonitor::IRequest {
    explicit Request(uint32_t k) : key(k) {}
    uint32_t IsLoading() override { return key; }
    void SetValue(int32_t v) override { value = v; }
    uint32_t key;
    int32_t value = 0;
};

} // namespace

TEST(LoadingMonitorTest, TurnsOffOnlyWhenNoRequestIsLoading)
{
    ShowingFrontEnd fe;
    Seam<IFrontEnd>::Install(&fe);
    LoadingMonitor::UpdateOffIfIdle(); // off: nothing
    EXPECT_EQ(fe.hidden, 0);
    ASSERT_TRUE(LoadingMonitor::UpdateOn(0x6810F431, "screen", 1, 2));
    EXPECT_EQ(LoadingMonitor::CurrentScreen(), 0x6810F431u);
    {
        // Built inside a block so that both requests leave the list at its end. One busy request
        // is enough to keep the screen up, whatever the idle one reports.
        Request idle(0), loading(0xABCD);
        EXPECT_EQ(LoadingMonitor::RequestCount(), 2u);
        LoadingMonitor::UpdateOffIfIdle();
        EXPECT_TRUE(LoadingMonitor::IsOn());
        // The value goes to the request whose key matches; an unknown key such as 0x1111 returns
        // false.
        EXPECT_TRUE(LoadingMonitor::NotifyLoadingRequest(0xABCD, 42));
        EXPECT_EQ(loading.value, 42);
        EXPECT_FALSE(LoadingMonitor::NotifyLoadingRequest(0x1111, 1));
        loading.key = 0;
        LoadingMonitor::UpdateOffIfIdle();
        EXPECT_FALSE(LoadingMonitor::IsOn());
        EXPECT_EQ(fe.hidden, 1);
    }
    EXPECT_EQ(LoadingMonitor::RequestCount(), 0u);
    // Switching screens hides the shown one first; a refused screen leaves the monitor off.
    ASSERT_TRUE(LoadingMonitor::UpdateOn(1, "a", 0, 0));
    fe.accept = false;
    EXPECT_FALSE(LoadingMonitor::UpdateOn(2, "b", 0, 0));
    // One dismissal from the first screen above and one from screen 1, which was taken down before
    // the front end refused screen 2. A failed switch therefore leaves no screen, not the old one.
    EXPECT_EQ(fe.hidden, 2);
    EXPECT_FALSE(LoadingMonitor::IsOn());
    EXPECT_FALSE(LoadingMonitor::NotifyLoadingRequest(2, 1));
    Seam<IFrontEnd>::Install(nullptr);
}

TEST(LoadingMonitorTest, TheRequestListHoldsTwentyAndKeepsItsOrder)
{
    std::vector<std::unique_ptr<Request>> requests;
    for (uint32_t i = 0; i < 21; ++i)
        requests.push_back(std::make_unique<Request>(i + 1));
    // The twenty-first request finds the list full and stays unlisted, but it is still a valid
    // object and can be destroyed like the others.
    EXPECT_EQ(LoadingMonitor::RequestCount(), 20u);
    EXPECT_FALSE(requests[20]->IsListed());
    requests.erase(requests.begin() + 5);
    EXPECT_EQ(LoadingMonitor::RequestCount(), 19u);
    // Keys run from 1 to 21, so index 5 held key 6. With it gone, key 7 moves into its place and
    // the order is kept. The freed place is not given to the request that was turned away.
    EXPECT_EQ(LoadingMonitor::RequestAt(5)->IsLoading(), 7u);
    requests.clear();
    EXPECT_EQ(LoadingMonitor::RequestCount(), 0u);
}

TEST(KinetMotionTest, ResetsAndPausesTheSeatOutput)
{
    struct Case {
        bool running;
        bool pausedBefore;
        int action; // 0 reset, 1 pause, 2 unpause
        bool runningAfter;
        bool pausedAfter;
    } cases[] = {{true, true, 0, false, false},  {false, false, 0, false, false}, {true, false, 1, false, true},
                 {false, false, 1, false, true}, {false, true, 2, true, false},   {true, true, 2, true, false}};
    for (const Case& c : cases) {
        KinetMotion::Seat seat;
        // The pause is set before the output starts because pausing stops the output; the other
        // way round, a seat that is both running and paused could not be set up.
        if (c.pausedBefore)
            KinetMotion::SetPaused(&seat, true);
        if (c.running)
            seat.StartOutput();
        if (c.action == 0)
            KinetMotion::ResetOutput(&seat);
        else
            KinetMotion::SetPaused(&seat, c.action == 1);
        EXPECT_EQ(seat.IsOutputRunning(), c.runningAfter);
        EXPECT_EQ(seat.IsPaused(), c.pausedAfter);
    }
    KinetMotion::ResetOutput(nullptr);
}

TEST(RenderGlobalsTest, IsCreatedOnceInPoolZeroAndConstructedByTheRenderer)
{
    // Has to exist before the globals are created, so that their allocation goes through the arena
    // and is recorded.
    ArenaPool arena;
    struct Constructs : IRenderer {
        void ConstructRenderGlobals(void* storage) override { std::memset(storage, 0xC3, kRenderGlobalsSize); }
    } renderer;
    Seam<IRenderer>::Install(&renderer);
    void* globals = CreateRenderGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(CreateRenderGlobals(), globals);
    EXPECT_EQ(GetRenderGlobals(), globals);
    EXPECT_EQ(static_cast<uint8_t*>(globals)[223], 0xC3);
    // One allocation after two calls: the second returned the kept pointer. This relies on no
    // earlier code in the process having created the globals.
    ASSERT_EQ(ArenaPool::allocations.size(), 1u);
    EXPECT_EQ(ArenaPool::allocations[0].first, 0);
    Seam<IRenderer>::Install(nullptr);
}

TEST(EndFrameHookTest, GivesTheCallingThreadItsIndex)
{
    EndFrameHook();
    int32_t index = GetThreadIndex();
    EXPECT_GE(index, 0);
    // A second call on the same thread must keep the index it already has and not hand out a new
    // one.
    EndFrameHook();
    EXPECT_EQ(GetThreadIndex(), index);
}

// ---- joylog ----

TEST(JoylogTest, PacksEachValueAsChannelCountAndLittleEndianBytes)
{
    // A record starts with one byte holding the byte count in its high half and the channel in its
    // low half, then the value, lowest byte first. Nine bits need two bytes, so 0x1FF on channel
    // 14 becomes 2E FF 01.
    struct Case {
        uint32_t value;
        int bits;
        int channel;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0x1FF, 9, 15, {}}, // channels 0 and 15 are no channels: nothing is logged
        {5, 1, 0, {}},
        {0x1234, 16, 4, {0x24, 0x34, 0x12}},
        {0x12345678, 32, 10, {0x4A, 0x78, 0x56, 0x34, 0x12}},
        {0x1FF, 9, 14, {0x2E, 0xFF, 0x01}},
        {0xFFFFFFFF, 8, 2, {0x12, 0xFF}},
    };
    for (const Case& c : cases) {
        Joylog::StartCapture();
        Joylog::WriteValue(c.value, c.bits, c.channel);
        EXPECT_EQ(Joylog::CaptureBytes(), c.bytes) << c.value;
    }
    Joylog::Stop();
    Joylog::WriteValue(1, 8, 1); // not capturing: nothing
    // The two bytes of the last case are still there: Stop ends the capture but keeps what it
    // gathered, and StartCapture is what clears it.
    EXPECT_EQ(Joylog::CaptureBytes().size(), 2u);
}

TEST(JoylogTest, ReplayReadsTheRecordsInLogOrder)
{
    Joylog::StartCapture();
    // While capturing, Channel logs the live value and also returns it, so game code can make the
    // same call in capture and in replay.
    EXPECT_EQ(Joylog::Channel(11, 8, 1), 11u);
    Joylog::WriteValue(0xBEEF, 16, 2);
    Joylog::WriteValue(22, 8, 1);
    Joylog::WriteValue(0xCAFE, 16, 2);
    // A copy, so the bytes stay put while the log is switched between modes and can be replayed
    // twice.
    std::vector<uint8_t> log = Joylog::CaptureBytes();
    Joylog::StartReplay(log.data(), log.size());
    EXPECT_TRUE(Joylog::IsReplaying());
    EXPECT_EQ(Joylog::Channel(99, 8, 1), 11u); // the logged value, not the live one
    EXPECT_EQ(Joylog::ReadValue(16, 2), 0xBEEFu);
    EXPECT_EQ(Joylog::ReadValue(8, 1), 22u);
    EXPECT_EQ(Joylog::ReadValue(16, 2), 0xCAFEu);
    // Reading the last record ends the replay at once, without waiting for a read that fails.
    // After that ReadValue returns 0, while Channel goes back to the live value.
    EXPECT_FALSE(Joylog::IsReplaying()); // the log has ended
    EXPECT_EQ(Joylog::ReadValue(8, 1), 0u);

    Joylog::StartReplay(log.data(), log.size());
    // Records are not searched by channel: the next one must belong to the channel asked for. A
    // mismatch ends the replay, since everything after it would be out of step.
    EXPECT_EQ(Joylog::ReadValue(16, 2), 0u); // the log holds channel 1 first: the replay ends
    EXPECT_FALSE(Joylog::IsReplaying());
    EXPECT_EQ(Joylog::Channel(99, 8, 1), 99u);

    // The high half of 0x51 is the count of 5 and the low half is channel 1. The length is checked
    // against what is left, so the read returns 0 and ends the replay.
    const uint8_t corrupt[] = {0x51, 1, 2}; // five bytes announced, two present
    Joylog::StartReplay(corrupt, sizeof corrupt);
    EXPECT_EQ(Joylog::ReadValue(8, 1), 0u);
    EXPECT_FALSE(Joylog::IsReplaying());
    Joylog::Stop();
}

TEST(JoylogTest, FrameConsistencyIsCapturedAndComparedOnReplay)
{
    // Static so that the lambda can return it without a capture and picks up the change made
    // further down.
    static Joylog::Consistency live{0xA1B2C3D4, 7, 3};
    Joylog::SetConsistencySource([] { return live; });
    Joylog::StartCapture();
    Joylog::CheckFrame();
    std::vector<uint8_t> log = Joylog::CaptureBytes();
    // One 32-bit record takes 1 + 4 bytes and four 16-bit records take 1 + 2 each: 17 bytes for a
    // frame.
    ASSERT_EQ(log.size(), 5u + 4 * 3u);
    EXPECT_EQ(log[0], 0x4A);
    EXPECT_EQ(log[5], 0x24); // channel 4, two bytes
    EXPECT_EQ(log[6], 7);
    Joylog::StartReplay(log.data(), log.size());
    Joylog::CheckFrame();
    EXPECT_EQ(Joylog::MismatchCount(), 0u);
    Joylog::StartReplay(log.data(), log.size());
    // Changed after the capture, so the log holds the old value and the live one now differs in a
    // single field, which counts as one mismatch.
    live.vehicleSum = 8;
    Joylog::CheckFrame();
    EXPECT_EQ(Joylog::MismatchCount(), 1u);
    Joylog::Stop();
    Joylog::SetConsistencySource(nullptr);
}

TEST(JoylogTest, ARequestedSaveWritesTheCaptureAndItsReplayCopy)
{
    const char* tmp = std::getenv("NIGHTRUN_TEST_TMP");
    std::string folder = tmp != nullptr ? tmp : "/tmp";
    std::string mk = "mkdir -p '" + folder + "'";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    Joylog::SetFolder(folder.c_str());
    Joylog::StartCapture();
    // Each 16-bit value takes three bytes, 9,000 in total, so the save has to write two full
    // pieces and a shorter last one.
    for (uint32_t i = 0; i < 3000; ++i) // more than one 4,096-byte piece
        Joylog::WriteValue(i, 16, 3);
    // Saving is a two-step affair: a request is noted first and carried out by a later call, so
    // this call does nothing although a capture is there.
    EXPECT_FALSE(Joylog::SaveCaptureIfRequested()); // not requested
    Joylog::RequestSave();
    EXPECT_TRUE(Joylog::SaveCaptureIfRequested());
    for (const char* name : {"/CaptureJoylog.jlg", "/ReplayJoylog.jlg"}) {
        std::ifstream in(folder + name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, Joylog::CaptureBytes()) << name;
    }
    // Never during a replay.
    Joylog::StartReplay(nullptr, 0);
    Joylog::RequestSave();
    EXPECT_FALSE(Joylog::SaveCaptureIfRequested());
    Joylog::Stop();
    Joylog::SetFolder(nullptr);
}

TEST(EngineChunkFallbacks, AcceptTheirIdsAndHandTheWorldDataToTheWorld)
{
    // Receives the chunk with its header, as GetSize shows, and logs the size of the data alone:
    // 12 for the world chunk below.
    struct WorldData : IWorld {
        bool LoadWorldDataChunk(void* c) override
        {
            log.push_back("load " + std::to_string(static_cast<bChunk*>(c)->GetSize()));
            return true;
        }
        bool UnloadWorldDataChunk(void* c) override
        {
            log.push_back("unload " + std::to_string(static_cast<bChunk*>(c)->GetSize()));
            return true;
        }
        std::vector<std::string> log;
    } world;
    // Fallback places run from 0 to 20; 21 and -1 lie just outside and are refused, and the test
    // then uses the last valid one.
    EXPECT_FALSE(InstallEngineChunkFallbacks(21));
    EXPECT_FALSE(InstallEngineChunkFallbacks(-1));
    ASSERT_TRUE(InstallEngineChunkFallbacks(20));
    nrtools::ChunkWriter w;
    w.Chunk(kChunkAcceptedA, std::vector<uint8_t>(4));
    w.Chunk(kChunkWorldData, std::vector<uint8_t>(12));
    w.Chunk(kChunkAcceptedB, std::vector<uint8_t>(0));
    std::vector<uint8_t> stream = w.Take();
    // Without a world, the world's chunk is not taken.
    EXPECT_EQ(LoadEngineChunk(stream.data() + 12), 0);
    Seam<IWorld>::Install(&world);
    bLoadChunks(stream.data(), stream.size(), "test");
    bUnloadChunks(stream.data(), stream.size(), "test", false);
    // The two accepted chunks pass through without reaching the world, so its log holds one load
    // and one unload.
    EXPECT_EQ(world.log, (std::vector<std::string>{"load 12", "unload 12"}));
    nrtools::ChunkWriter other;
    other.Chunk(0x00012399, std::vector<uint8_t>(4));
    // An id outside the fallback's set is turned down with 0. The temporary vector from Take lives
    // until the end of this full expression, so its data stays valid for the call.
    EXPECT_EQ(LoadEngineChunk(other.Take().data()), 0);
    Seam<IWorld>::Install(nullptr);
    // The fallback table is global, so the place taken above is cleared for the tests that follow.
    bSetChunkFallback(20, nullptr, nullptr);
}
