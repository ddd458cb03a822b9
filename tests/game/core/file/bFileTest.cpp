// The file layer over the core file system: opens, synchronous and asynchronous reads whose
// callbacks run on the pumping thread, deferred closes, the handle cache, writes and resident files.
#include "game/core/file/bFile.h"

#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using fstest::Memory;
using fstest::Pattern;

// The handle cache and the list of pending reads are shared by the whole process, so each test
// starts from an empty cache and ends with no read outstanding. Without this, counts such as
// bCachedHandleCount() would depend on the tests that ran before.
class FileLayer : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
    }
    void TearDown() override
    {
        // The reads are drained first, because a read still in flight needs its handle. The cache
        // is flushed next, and the base fixture takes down its root only after both.
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
};

// What Record saw on each call. A read holds only a raw pointer to the log, so the log must
// outlive every read queued with it.
struct CallbackLog {
    int calls = 0;
    std::thread::id thread;
    // Null in the tests that only count calls. When set, Record looks into the file from within
    // the callback, which works because a closed file is destroyed only after its last callback.
    bFile* file = nullptr;
    // One entry per call. The read whose callback is running is already taken off the count, so
    // the last of two reads sees 0.
    std::vector<int> pendingSeen;
    std::vector<bool> closeSeen;
};

// Runs on the thread that pumps the reads. It takes no lock, since the tests expect that thread to
// be the test's own, and it stores the thread id so they can check this.
void Record(void* data)
{
    auto* log = static_cast<CallbackLog*>(data);
    ++log->calls;
    log->thread = std::this_thread::get_id();
    if (log->file) {
        log->pendingSeen.push_back(log->file->GetPendingReads());
        log->closeSeen.push_back(log->file->closePending);
    }
}

TEST_F(FileLayer, SynchronousReadThroughTheDiskDevice)
{
    const auto data = Pattern(20000, 3);
    Write("data/plain.bin", data);
    bFile* f = bOpen("data/plain.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(bFileGetSize(f), 20000);
    EXPECT_EQ(f->GetHandle(), nullptr) << "opening for reading costs no I/O";
    std::vector<uint8_t> out(20000);
    // This first read is what opens the handle: GetHandle() was still null after the size query,
    // and the handle is in the cache afterwards.
    EXPECT_EQ(bRead(f, out.data(), 20000), 20000);
    EXPECT_EQ(out, data);
    EXPECT_EQ(f->GetPosition(), 20000);
    EXPECT_TRUE(f->IsHandleCached());
    bClose(f);
}

TEST_F(FileLayer, MissingFilesGiveNullAndMinusOne)
{
    EXPECT_EQ(bOpen("nothing/here.bin", BFILE_READ), nullptr);
    EXPECT_EQ(bFileSize("nothing/here.bin"), -1);
    EXPECT_FALSE(bFileExists("nothing/here.bin"));
    // Starting at 7 tells a size that was set to 0 apart from one that was never written.
    int size = 7;
    EXPECT_EQ(bGetFile("nothing/here.bin", &size, 0), nullptr);
    EXPECT_EQ(size, 0);
    // A null file has size 0 and may be closed, whereas a name that is not found gives -1 from
    // bFileSize.
    EXPECT_EQ(bFileGetSize(nullptr), 0);
    bClose(nullptr);
}

TEST_F(FileLayer, MixedCasePathFindsTheUpperCaseFile)
{
    const auto data = Pattern(3000, 9);
    Write("GLOBAL/INGAMEA.BUN", data);
    int size = 0;
    // The request differs from the stored name in both case and separator, so on a case-sensitive
    // disk it is found only when the layer maps both. The returned block belongs to the caller,
    // who gives it back with bFree.
    void* block = bGetFile("Global\\InGameA.bun", &size, 0);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(size, 3000);
    EXPECT_EQ(std::memcmp(block, data.data(), 3000), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u) << "without alignment bits the block is 128-aligned";
    bFree(block);
    EXPECT_EQ(bFileSize("Global\\InGameA.bun"), 3000);
}

TEST_F(FileLayer, AsynchronousReadCompletesOnlyWhenPumpedOnThePumpingThread)
{
    Memory().Put("async.bin", Pattern(1000, 5));
    bFile* f = bOpen("mem:async.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(bFileGetSize(f), 1000);
    std::vector<uint8_t> out(600, 0);
    CallbackLog log;

    // The gate is closed before the read is queued, so the device thread cannot finish it early.
    // The checks up to OpenGate() then see a read that is certainly in flight.
    Memory().CloseGate("async.bin");
    EXPECT_EQ(f->ReadAsync(out.data(), 600, &Record, &log), 600);
    EXPECT_EQ(f->GetPosition(), 600) << "the position advances before the data arrives";
    // Waits until the device thread has really reached the gate. Otherwise the service below might
    // run before the read had started, and zero calls would prove little.
    Memory().WaitUntilHeldAtGate();
    bServiceReads();
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(f->GetPendingReads(), 1);
    EXPECT_EQ(bReadsPending(), 1);
    Memory().OpenGate();

    // The device thread finishes the read; nothing runs the callback until this thread pumps.
    ASSERT_TRUE(fstest::WaitUntil([&] {
        // The condition has to pump by itself: the callback runs only inside a service on this
        // thread, so merely waiting would never see the call.
        bServiceReads();
        return log.calls == 1;
    }));
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    EXPECT_EQ(bReadsPending(), 0);
    const auto expected = Pattern(1000, 5);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
    bClose(f);
}

// Awaited reads: the service after a read was queued runs its callback, however long the device
// thread takes with it; a read its callback queues waits for the next service.
struct AwaitedChain {
    // Must be set before the first read is queued, because AwaitedFirstLanded uses it to queue the
    // second one.
    bFile* file = nullptr;
    std::vector<uint8_t> second = std::vector<uint8_t>(100, 0);
    CallbackLog secondLog;
    int firstCalls = 0;
};

// Queues the next read from inside a service. The position already moved to 600 when the first
// read was queued, so this one takes bytes 600 to 699 without a seek.
void AwaitedFirstLanded(void* data)
{
    auto* chain = static_cast<AwaitedChain*>(data);
    ++chain->firstCalls;
    chain->file->ReadAsync(chain->second.data(), 100, &Record, &chain->secondLog);
}

TEST_F(FileLayer, AwaitedReadsCompleteAtTheFirstServiceAfterTheyWereQueued)
{
    // The awaited mode is a global switch. The destructor turns it off even when a failed ASSERT
    // leaves the test early, so later tests do not inherit it.
    struct Awaited {
        Awaited() { bSetReadsAwaited(true); }
        ~Awaited() { bSetReadsAwaited(false); }
    } awaited;
    Memory().Put("awaited.bin", Pattern(1000, 7));
    AwaitedChain chain;
    chain.file = bOpen("mem:awaited.bin", BFILE_READ);
    ASSERT_NE(chain.file, nullptr);
    std::vector<uint8_t> out(600, 0);
    Memory().CloseGate("awaited.bin");
    chain.file->ReadAsync(out.data(), 600, &AwaitedFirstLanded, &chain);
    Memory().WaitUntilHeldAtGate();
    // The device thread is held: the service waits for it (here until the gate opens).
    std::thread opener([] {
        // The delay gives bServiceReads() time to start while the device is still held. A service
        // that did not wait would return with firstCalls at 0, and nothing after it would run the
        // callback before the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Memory().OpenGate();
    });
    bServiceReads();
    // Joined before any check, since destroying a std::thread that is still joinable ends the
    // program.
    opener.join();
    EXPECT_EQ(chain.firstCalls, 1) << "the service ran before the read had landed";
    const auto expected = Pattern(1000, 7);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
    // The read the callback queued lands by the next service, not within the first.
    EXPECT_EQ(chain.secondLog.calls, 0);
    // The read left over is the one queued by the callback. Were it served within the same call, a
    // callback that keeps queuing reads could hold the service forever.
    EXPECT_EQ(bReadsPending(), 1);
    bServiceReads();
    EXPECT_EQ(chain.secondLog.calls, 1);
    EXPECT_TRUE(std::equal(chain.second.begin(), chain.second.end(), expected.begin() + 600));
    // Servicing reads does not switch the mode off; it lasts until it is set to false.
    EXPECT_TRUE(bReadsAwaited());
    bClose(chain.file);
}

TEST_F(FileLayer, BlockingWaitRunsTheCallbacks)
{
    Memory().Put("wait.bin", Pattern(5000, 6));
    bFile* f = bOpen("mem:wait.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> a(2000), b(3000);
    CallbackLog log;
    // Both reads are queued back to back and share one log. The position advances at queuing, so
    // the first takes bytes 0 to 1999 and the second 2000 to 4999.
    f->ReadAsync(a.data(), 2000, &Record, &log);
    f->ReadAsync(b.data(), 3000, &Record, &log);
    // Waiting does the pumping too: both callbacks have run on this thread when it returns, with
    // no separate bServiceReads().
    bWaitForReads(f);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    const auto expected = Pattern(5000, 6);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), expected.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected.begin() + 2000));
    // Counts the bytes of all finished reads of this file: 2000 + 3000.
    EXPECT_EQ(f->GetBytesArrived(), 5000);
    bClose(f);
}

struct SelfClosing {
    bFile* file = nullptr;
    int calls = 0;
};

// After this call the file pointer is good for nothing more, since the file goes away once the
// callback has returned. The test therefore looks only at the call count and the data.
void CloseOwnFile(void* data)
{
    auto* c = static_cast<SelfClosing*>(data);
    ++c->calls;
    bClose(c->file);
}

// A read's callback may close the file it read from: the close is carried out once the callback
// has returned (the sanitizer build catches a use of the freed file here).
TEST_F(FileLayer, ACallbackMayCloseItsOwnFile)
{
    Memory().Put("self.bin", Pattern(400, 9));
    SelfClosing closing;
    closing.file = bOpen("mem:self.bin", BFILE_READ);
    ASSERT_NE(closing.file, nullptr);
    std::vector<uint8_t> out(400);
    closing.file->ReadAsync(out.data(), 400, &CloseOwnFile, &closing);
    // Null waits for the reads of all files. Naming the file would hand in a pointer that its own
    // callback closes during the wait.
    bWaitForReads(nullptr);
    EXPECT_EQ(closing.calls, 1);
    const auto expected = Pattern(400, 9);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
}

TEST_F(FileLayer, ReadsAreClampedAndAReadAtTheEndStillCallsBack)
{
    Memory().Put("clamp.bin", Pattern(300, 8));
    bFile* f = bOpen("mem:clamp.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    // The 0xEE fill marks the bytes that no read has touched.
    std::vector<uint8_t> out(500, 0xEE);
    bSeek(f, 100, 0);
    CallbackLog log;
    // From position 100 of 300 only 200 bytes are left, so the request for 500 is cut to 200 and
    // that count is returned.
    EXPECT_EQ(f->ReadAsync(out.data(), 500, &Record, &log), 200);
    bWaitForReads(f);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(out[200], 0xEE) << "nothing is written past the bytes left";

    bSeek(f, 0, 1);
    EXPECT_EQ(f->GetPosition(), 300) << "origin 1 with offset 0 moves to the end";
    // Nothing is left to read, yet the callback still comes. A caller that waits for its callback
    // needs no special case for the end of the file.
    EXPECT_EQ(f->ReadAsync(out.data(), 10, &Record, &log), 0);
    bWaitForReads(f);
    EXPECT_EQ(log.calls, 2);
    bSeek(f, -50, 2);
    EXPECT_EQ(f->GetPosition(), 250);
    bClose(f);
}

TEST_F(FileLayer, CloseWithTwoReadsPendingDestroysAfterTheSecond)
{
    Memory().Put("deferred.bin", Pattern(400, 2));
    // The count covers the whole process, so the test compares against its value before the open
    // instead of a fixed number.
    const int openBefore = bOpenFileCount();
    bFile* f = bOpen("mem:deferred.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> out(400);
    CallbackLog log;
    // Set before the reads are queued, so that both callbacks record the state of the file.
    log.file = f;
    Memory().CloseGate("deferred.bin");
    f->ReadAsync(out.data(), 200, &Record, &log);
    f->ReadAsync(out.data() + 200, 200, &Record, &log);
    Memory().WaitUntilHeldAtGate();
    // With two reads outstanding the close is only noted in closePending. The buffers and the log
    // must stay alive until the reads are done, although the caller has already let go of the
    // file.
    bClose(f);
    EXPECT_EQ(bOpenFileCount(), openBefore + 1) << "the file lives while its reads are pending";
    Memory().OpenGate();
    bWaitForReads(nullptr);
    ASSERT_EQ(log.calls, 2);
    // The first callback sees one read still to come, the second sees none. Both find the file
    // alive with its close noted, so it is destroyed only after the last callback.
    EXPECT_EQ(log.pendingSeen, (std::vector<int>{1, 0}));
    EXPECT_EQ(log.closeSeen, (std::vector<bool>{true, true}));
    EXPECT_EQ(bOpenFileCount(), openBefore);
}

TEST_F(FileLayer, ReopeningUsesTheCachedHandleWithoutOpeningAgain)
{
    Memory().Put("cached.bin", Pattern(64, 4));
    std::vector<uint8_t> out(64);
    bFile* f = bOpen("mem:cached.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    bRead(f, out.data(), 64);
    bClose(f);
    // Taken after the first open, read and close, so any further open of the device would show as
    // a difference.
    const int opens = Memory().Opens();
    f = bOpen("mem:cached.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    // A name already in the cache gets its handle within bOpen. An uncached file has a null handle
    // until its first read.
    EXPECT_NE(f->GetHandle(), nullptr);
    EXPECT_EQ(bRead(f, out.data(), 64), 64);
    EXPECT_EQ(Memory().Opens(), opens) << "neither the size nor the read needed an open";
    bClose(f);
}

// Opens, reads and closes the file, leaving its handle in the cache unused.
void ReadAndClose(const std::string& path)
{
    // The single-byte read matters, because bOpen alone opens no handle and would leave nothing in
    // the cache. A failed ASSERT returns from this helper only; the calling test goes on.
    bFile* f = bOpen(path.c_str(), BFILE_READ);
    ASSERT_NE(f, nullptr) << path;
    uint8_t byte;
    bRead(f, &byte, 1);
    bClose(f);
}

std::string CacheName(int i) { return "mem:cache" + std::to_string(i); }

TEST_F(FileLayer, The129thCachedHandleEvictsTheLeastRecentlyUsedUnusedOne)
{
    for (int i = 0; i < 131; ++i)
        Memory().Put("cache" + std::to_string(i), {uint8_t(i)});
    // The counts and the order of eviction below hold only when the cache starts empty, which
    // SetUp provides.
    ASSERT_EQ(bCachedHandleCount(), 0);
    for (int i = 0; i < 128; ++i)
        ReadAndClose(CacheName(i));
    ASSERT_EQ(bCachedHandleCount(), 128);

    // File 0 becomes the most recently used; file 1 stays open (in use).
    ReadAndClose(CacheName(0));
    // The name is cached, so opening it takes the handle at once, without a read. From here handle
    // 1 counts as in use until bClose(held).
    bFile* held = bOpen(CacheName(1).c_str(), BFILE_READ);
    ASSERT_NE(held, nullptr);
    const int closes = bCompletedCloses();

    // The cache is full, so one handle has to go. From least to most recent, the unused ones are
    // now 2, 3, up to 127, then 0; handle 1 is in use and passed over, which makes 2 the victim.
    ReadAndClose(CacheName(128));
    EXPECT_EQ(bCachedHandleCount(), 128);
    EXPECT_FALSE(bIsHandleCached(CacheName(2).c_str())) << "least recently used unused handle";
    EXPECT_TRUE(bIsHandleCached(CacheName(0).c_str()));
    EXPECT_TRUE(bIsHandleCached(CacheName(1).c_str())) << "a handle in use is not evicted";
    EXPECT_TRUE(bIsHandleCached(CacheName(128).c_str()));

    // One more name takes the next in line: 3 is now the oldest unused handle.
    ReadAndClose(CacheName(129));
    EXPECT_FALSE(bIsHandleCached(CacheName(3).c_str()));
    bClose(held);
    // Evicted handles are closed asynchronously, and the flush waits for those closes. It also
    // closes what is still cached, so the check asks for at least the two evictions and not
    // exactly two.
    bFlushHandleCache();
    EXPECT_GE(bCompletedCloses(), closes + 2);
}

TEST_F(FileLayer, CacheGrowsBeyondTheLimitWhenEveryHandleIsInUse)
{
    // All 129 files stay open, so no handle is free to be evicted. The limit of 128 then gives way
    // and the open does not fail.
    std::vector<bFile*> open;
    for (int i = 0; i < 129; ++i) {
        Memory().Put("busy" + std::to_string(i), {1, 2});
        bFile* f = bOpen(("mem:busy" + std::to_string(i)).c_str(), BFILE_READ);
        ASSERT_NE(f, nullptr);
        uint8_t b;
        bRead(f, &b, 1);
        open.push_back(f);
    }
    EXPECT_EQ(bCachedHandleCount(), 129);
    for (bFile* f : open)
        bClose(f);
}

TEST_F(FileLayer, WritesAreBufferedAndLargeWritesGoStraightThrough)
{
    bFile* f = bOpen("written.bin", BFILE_WRITE);
    ASSERT_NE(f, nullptr);
    const auto big = Pattern(10000, 11);
    const auto small = Pattern(100, 12);
    // The return value is the position after the write, not the number of bytes written: 100 here,
    // 100 + 10000 = 10100 next, and 50 + 10 = 60 after the seek.
    EXPECT_EQ(bWrite(f, small.data(), 100), 100);
    EXPECT_EQ(bWrite(f, big.data(), 10000), 10100);
    // The size counts all bytes written so far, while the file is still open and some of them may
    // still be in the buffer.
    EXPECT_EQ(bFileGetSize(f), 10100);
    // Going back overwrites bytes 50 to 59 in place, so the file keeps its length of 10100.
    bSeek(f, 50, 0);
    EXPECT_EQ(bWrite(f, small.data(), 10), 60);
    // The file is read back only after the close, by which time buffered bytes must have reached
    // the disk.
    bClose(f);
    std::vector<uint8_t> expected = small;
    expected.insert(expected.end(), big.begin(), big.end());
    std::copy(small.begin(), small.begin() + 10, expected.begin() + 50);
    EXPECT_EQ(ReadBack("written.bin"), expected);

    // Append mode starts at the end.
    ASSERT_TRUE(bWriteFile("written.bin", small.data(), 100));
    // bWriteFile adds to a file that exists, giving 10100 + 100 = 10200 bytes. For a name that
    // does not exist, as below, it creates the file.
    expected.insert(expected.end(), small.begin(), small.end());
    EXPECT_EQ(ReadBack("written.bin"), expected);
    ASSERT_TRUE(bWriteFile("new.bin", small.data(), 100));
    EXPECT_EQ(ReadBack("new.bin"), small);
}

TEST_F(FileLayer, PrintfWritesFormattedText)
{
    bFile* f = bOpen("log.txt", BFILE_WRITE);
    ASSERT_NE(f, nullptr);
    bFPrintf(f, "%s=%d\n", "laps", 3);
    bFPrintf(f, "%05d", 42);
    bClose(f);
    const auto text = ReadBack("log.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), "laps=3\n00042");
    // With a null file the text is meant for the debug output. Nothing is compared here; the call
    // only has to return.
    bFPrintf(nullptr, "to the debug output %d\n", 1);
}

TEST_F(FileLayer, OpeningForWritingDropsTheCachedReadHandle)
{
    Write("swap.bin", {1, 2, 3, 4});
    ReadAndClose("swap.bin");
    ASSERT_TRUE(bIsHandleCached("swap.bin"));
    // Opening for writing must drop the cached handle, since it belongs to the old contents. The
    // reader below has to see the new 6 bytes, not the former 4.
    bFile* w = bOpen("swap.bin", BFILE_WRITE);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(bIsHandleCached("swap.bin"));
    const uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
    bWrite(w, bytes, 6);
    bClose(w);
    std::vector<uint8_t> out(6);
    bFile* r = bOpen("swap.bin", BFILE_READ);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(bFileGetSize(r), 6);
    EXPECT_EQ(bRead(r, out.data(), 6), 6);
    EXPECT_EQ(out, std::vector<uint8_t>(bytes, bytes + 6));
    bClose(r);
}

TEST_F(FileLayer, AHandleInUseOutlivesItsDroppedCacheNode)
{
    const auto first = Pattern(100, 13);
    Write("inuse.bin", first);
    bFile* reader = bOpen("inuse.bin", BFILE_READ);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> out(50);
    // The read makes the reader a holder of the cached handle, which is what the append open then
    // collides with.
    ASSERT_EQ(bRead(reader, out.data(), 50), 50);
    ASSERT_TRUE(bIsHandleCached("inuse.bin"));
    // The name leaves the cache at once even though the reader still holds the handle. Later opens
    // cannot pick up the old handle, while the reader goes on with its own.
    bFile* writer = bOpen("inuse.bin", BFILE_APPEND);
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(bIsHandleCached("inuse.bin"));
    EXPECT_EQ(writer->GetPosition(), 100) << "append mode starts at the end";
    bClose(writer);
    // The reader's handle stays usable until the reader lets go of it.
    EXPECT_EQ(bRead(reader, out.data(), 50), 50);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), first.begin() + 50));
    // Counted before the reader closes, because the dropped handle is closed only when its last
    // holder lets go. The flush then waits for that close.
    const int closes = bCompletedCloses();
    bClose(reader);
    bFlushHandleCache();
    EXPECT_GT(bCompletedCloses(), closes);
}

TEST_F(FileLayer, OpenNowOpensTheHandleAtOnce)
{
    Write("eager.bin", Pattern(10, 1));
    bFile* f = bOpen("eager.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    // Does without a read what the first read would do: the handle is opened and entered in the
    // cache.
    bOpenNow(f);
    EXPECT_NE(f->GetHandle(), nullptr);
    EXPECT_TRUE(bIsHandleCached("eager.bin"));
    bClose(f);
}

// ---- resident groups ----

void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    // Writes the least significant byte first, whatever the byte order of the machine: 0x12345678
    // becomes 78 56 34 12. Four bytes must exist from the given offset on.
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

// Describes a file of which a group holds the beginning. The present bytes may be fewer than
// fileSize; the rest then has to come from elsewhere.
struct ResidentFile {
    const char* keyPath; // as the key is formed: upper case, backslashes
    uint32_t fileSize;
    std::vector<uint8_t> present;
};

// A group image: header, 20-byte entries, then each file's present bytes.
std::vector<uint8_t> MakeGroup(const std::vector<ResidentFile>& files)
{
    // The data starts after the 16-byte header and the 20-byte entries. Two files with 10 and 4
    // present bytes start their data at 16 + 40 = 56 and give a group of 70 bytes.
    size_t at = 16 + 20 * files.size();
    size_t total = at;
    for (const ResidentFile& f : files)
        total += f.present.size();
    std::vector<uint8_t> g(total, 0);
    PutU32(g, 12, uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        // An entry holds the hash of the path, the data's offset from the start of the group, the
        // full file size and the number of present bytes. Its last four bytes stay 0.
        const size_t e = 16 + 20 * i;
        // The path is hashed as written, so the test must spell it in the form the layer makes of
        // a requested name; any other spelling would never be found.
        PutU32(g, e, bStringHash(files[i].keyPath));
        PutU32(g, e + 4, uint32_t(at));
        PutU32(g, e + 8, files[i].fileSize);
        PutU32(g, e + 12, uint32_t(files[i].present.size()));
        std::copy(files[i].present.begin(), files[i].present.end(), g.begin() + long(at));
        at += files[i].present.size();
    }
    return g;
}

TEST_F(FileLayer, ResidentReadCopiesTheResidentPartAndFillsWhatNoFileHolds)
{
    const auto resident = Pattern(100, 21);
    auto group = MakeGroup({{"RES\\ONLYMEMORY.BIN", 200, resident}});
    ASSERT_TRUE(bAddResidentGroup(group.data(), group.size()));
    bFile* f = bOpen("res/OnlyMemory.bin", BFILE_READ);
    ASSERT_NE(f, nullptr) << "a resident file opens without existing anywhere else";
    EXPECT_EQ(bFileGetSize(f), 200);
    bSeek(f, 60, 0);
    std::vector<uint8_t> out(100, 0);
    CallbackLog log;
    // The read covers bytes 60 to 159 of 200. The group holds 60 to 99, which gives the first 40
    // bytes; no file has the other 60, so they are filled with '!' and the full count is still
    // returned.
    EXPECT_EQ(f->ReadAsync(out.data(), 100, &Record, &log), 100);
    bWaitForReads(f);
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 40, resident.begin() + 60));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 40, out.end()), std::vector<uint8_t>(60, '!'));

    // Wholly resident reads complete at once, without any request.
    std::vector<uint8_t> head(50);
    bSeek(f, 0, 0);
    CallbackLog now;
    // The callback runs before ReadAsync returns, since no device is involved. Whatever a callback
    // uses must therefore be ready before the read is queued.
    f->ReadAsync(head.data(), 50, &Record, &now);
    EXPECT_EQ(now.calls, 1);
    EXPECT_EQ(bReadsPending(), 0);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), resident.begin()));
    bClose(f);
    // The group is known by the address it was added with. Once it is removed the name exists
    // nowhere, so the open fails.
    bRemoveResidentGroup(group.data());
    EXPECT_EQ(bOpen("res/OnlyMemory.bin", BFILE_READ), nullptr);
}

TEST_F(FileLayer, ResidentReadReadsTheRestFromTheFile)
{
    const auto onDisk = Pattern(200, 31);
    Write("RES/PARTLY.BIN", onDisk);
    const auto resident = Pattern(100, 32); // differs from the disk copy, to tell the sources apart
    auto group = MakeGroup({{"RES\\PARTLY.BIN", 200, resident}});
    ASSERT_TRUE(bAddResidentGroup(group.data(), group.size()));
    bFile* f = bOpen("Res\\Partly.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    bSeek(f, 60, 0);
    std::vector<uint8_t> out(100, 0);
    // Bytes 60 to 99 come from the group and 100 to 159 from the disk. The disk part is read at
    // its position in the whole file, so out[40] is onDisk[100].
    EXPECT_EQ(bRead(f, out.data(), 100), 100);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 40, resident.begin() + 60));
    EXPECT_TRUE(std::equal(out.begin() + 40, out.end(), onDisk.begin() + 100));
    bClose(f);
    bRemoveResidentGroup(group.data());
}

TEST_F(FileLayer, CorruptResidentGroupsAreRefused)
{
    // The entries lie at 16 and 36, the data at 56 and 66, and the group ends at 70. The offsets
    // in the cases follow from this: 36 + 12, for example, is the present count of the second
    // file.
    const auto good = MakeGroup({{"A", 10, std::vector<uint8_t>(10, 1)}, {"B", 8, std::vector<uint8_t>(4, 2)}});
    struct Case {
        const char* what;
        // 0 means that nothing is overwritten; such a case only hands over fewer bytes.
        size_t field; // byte to overwrite
        uint32_t value;
        size_t size;  // bytes handed over
    } cases[] = {
        {"shorter than its header", 0, 0, 12},
        {"more entries than bytes", 12, 3, good.size()},
        {"entry count near 2^32", 12, 0xFFFFFFFFu, good.size()},
        {"data offset beyond the group", 16 + 4, uint32_t(good.size() + 1), good.size()},
        {"present bytes run past the end", 16 + 12, 11, good.size() - 5},
        {"more present than the file size", 36 + 12, 9, good.size()},
        {"offset plus present wraps", 16 + 4, 0xFFFFFFF0u, good.size()},
        {"truncated inside the data", 0, 0, good.size() - 1},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so a refusal comes from that one change alone.
        auto g = good;
        if (c.field)
            PutU32(g, c.field, c.value);
        EXPECT_FALSE(bAddResidentGroup(g.data(), c.size)) << c.what;
    }
    auto g = good;
    // The undamaged group is accepted, and the lower-case "b" finds the entry keyed "B". The
    // results show the full size of 8 next to the 4 bytes present.
    EXPECT_TRUE(bAddResidentGroup(g.data(), g.size()));
    int size = 0, present = 0;
    EXPECT_TRUE(bFindResidentFile("b", &size, &present));
    EXPECT_EQ(size, 8);
    EXPECT_EQ(present, 4);
    bRemoveResidentGroup(g.data());
    // Both result pointers may be null when only the existence matters.
    EXPECT_FALSE(bFindResidentFile("b", nullptr, nullptr));
}

TEST_F(FileLayer, AGroupFileLoadsAndServesItsFiles)
{
    const auto present = Pattern(32, 41);
    Write("GLOBAL/MEMFILE.BIN", MakeGroup({{"GLOBAL\\SMALL.BIN", 32, present}}));
    void* group = bLoadResidentGroupFile("Global\\MemFile.bin", 0);
    ASSERT_NE(group, nullptr);
    std::vector<uint8_t> out(32);
    bFile* f = bOpen("global/small.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(bRead(f, out.data(), 32), 32);
    EXPECT_EQ(out, present);
    bClose(f);
    // Removes the group and frees the memory that the load allocated. Groups held in a test's own
    // vector use bRemoveResidentGroup instead, because the vector owns those bytes.
    bRemoveAndFreeResidentGroup(group);
    EXPECT_FALSE(bFindResidentFile("global/small.bin", nullptr, nullptr));
    Write("GLOBAL/NOTAGROUP.BIN", {1, 2, 3});
    // Three bytes cannot hold the 16-byte header, so the load gives null.
    EXPECT_EQ(bLoadResidentGroupFile("global/notagroup.bin", 0), nullptr);
}

TEST_F(FileLayer, ResourceFilesTakeTheirSizeFromTheFile)
{
    Write("res/big.bun", Pattern(64, 1));
    Write("res/tiny.bun", Pattern(7, 1));
    struct Case {
        const char* name;
        int sizeOverride;
        int size;
    } cases[] = {
        {"res/big.bun", 0, 64},
        {"res/big.bun", 4096, 4096},
        {"res/tiny.bun", 0, 0},     // fewer than 8 bytes counts as missing
        {"res/tiny.bun", 4096, 0},
        {"res/missing.bun", 4096, 0},
    };
    for (const Case& c : cases) {
        // A file that is missing or too small still gives an object, with size 0, so callers have
        // to look at the size and not only at the pointer. The override replaces the size only
        // when the file counts as present.
        ResourceFile* r = CreateResourceFile(c.name, 3, 0, 0, c.sizeOverride);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->size, c.size) << c.name << " " << c.sizeOverride;
        EXPECT_EQ(r->readChunk, 8192);
        EXPECT_EQ(r->active, 1u);
        DeleteResourceFile(r);
    }
}

} // namespace

// Sizes are measured in 64 bits: a file larger than the layer counts (an int) is refused by name
// instead of being cut to 32 bits (5 GiB read as 1 GiB and a huge allocation, 3 GiB as missing).
// The files are sparse: they take no room on the disk.
TEST_F(FileLayer, FilesLargerThanAGameFileMayBeAreRefusedByName)
{
    struct Case {
        const char* name;
        uint64_t size;
        bool opens;
    } cases[] = {
        {"SKD/LARGEST.BIN", uint64_t(bMaxFileSize), true},
        {"SKD/TWOGIB.BIN", uint64_t(bMaxFileSize) + 1, false},
        {"SKD/THREEGIB.BIN", 3ull << 30, false},
        {"SKD/ZDIR.BIN", 5ull << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // resize_file needs an existing file, so an empty one is written first and then extended.
        Write(c.name, {});
        std::filesystem::resize_file(mRoot + "/" + c.name, c.size);
        testing::internal::CaptureStderr();
        EXPECT_EQ(bFileSize(c.name), c.opens ? int(c.size) : -1);
        int size = 7;
        // Only the refused sizes go through bGetFile and the append open. The largest allowed file
        // would need a block of 2 GiB.
        void* block = c.opens ? nullptr : bGetFile(c.name, &size, 0);
        bFile* appended = c.opens ? nullptr : bOpen(c.name, BFILE_APPEND);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(appended, nullptr);
        if (c.opens) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(size, 0);
            // Three calls were refused, yet the text is expected once: the same name is not
            // reported again.
            EXPECT_EQ(printed, "nightrun: " + std::string(c.name) + ": " + std::to_string(c.size) +
                                   " bytes, more than the 2147483647 bytes a game file may have; refused\n");
        }
        std::filesystem::remove(mRoot + "/" + c.name);
    }
}
