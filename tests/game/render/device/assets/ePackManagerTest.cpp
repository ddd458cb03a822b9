/*
 * Drives the streaming pack manager through loading, requests, releases, block moves and
 * unloading, with file access replaced by a script. The scripted files hold reads back until a
 * test completes them, so a test can act while a read is in flight and choose the order of
 * arrival. Packs are written in memory, and hooks compare the loaded bytes with the originals and
 * count loads against unloads. The environment class sets up a 1 MB pool, the files and the hooks,
 * and puts the global manager back afterwards. A random run compares the manager with a simple
 * model after every step, and the last test uses the real queued file service.
 */
#include "game/render/device/assets/ePackManager.h"

#include "game/render/device/assets/TSMemoryPool.h"

#include "formats/StreamingPackWriter.h"
#include "game/core/file/bFile.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/services/QueuedFile.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Scripted pack files: reads wait until the test completes them (in order, or in a seeded random
// order); deferred calls run at the next Service.
class PackScriptedFiles final : public IStreamingPackFiles {
public:
    struct PendingRead {
        std::string name;
        uint32_t offset, size;
        void* destination;
        ReadDone done;
        void* context;
    };
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<PendingRead> reads;
    // Unlike reads, this list keeps its entries after completion, so tests can check order,
    // offsets and counts later.
    std::vector<PendingRead> issued; // every read in the order it was started
    std::vector<std::pair<Deferred, void*>> deferred;
    std::vector<std::pair<Deferred, void*>> residents;
    std::mt19937* randomOrder = nullptr; // Service completes reads in this order when set
    int residentsFreed = 0;

    // A missing file is reported as -1, which differs from an empty file with size 0.
    int64_t FileSize(const char* name) override
    {
        auto it = files.find(name);
        return it == files.end() ? -1 : int64_t(it->second.size());
    }
    // Only records the read. The destination stays untouched until Complete copies the bytes, so
    // the buffer must remain valid until then.
    void Read(const char* name, uint32_t offset, uint32_t size, void* destination, ReadDone done,
              void* context) override
    {
        PendingRead r{name, offset, size, destination, done, context};
        reads.push_back(r);
        issued.push_back(r);
    }
    bool Defer(Deferred fn, void* argument) override
    {
        deferred.emplace_back(fn, argument);
        return true;
    }
    // The returned handle only has to be non-null. The completion callback runs at the next
    // Service, never inside this call.
    void* StartResident(const char*, uint32_t, uint32_t, int, Deferred done, void* context) override
    {
        residents.emplace_back(done, context);
        return this;
    }
    void FreeResident(void*) override { ++residentsFreed; }
    void Sleep(uint32_t) override {}
    void Service() override
    {
        // The queue is taken out before its calls run, because a call may defer another. The new
        // one then waits for the next Service instead of changing the vector under the loop.
        auto calls = std::move(deferred);
        deferred.clear();
        for (auto& c : calls)
            c.first(c.second);
        auto res = std::move(residents);
        residents.clear();
        for (auto& r : res)
            r.first(r.second);
        // Counted after the deferred and resident calls, so reads they start are included. Reads
        // started by the completions below are not counted, which keeps one Service from running
        // on without end.
        size_t n = reads.size();
        while (n-- > 0 && !reads.empty())
            Complete(randomOrder ? (*randomOrder)() % reads.size() : 0, true);
    }
    void Complete(size_t index, bool ok)
    {
        // The read is copied and removed before its callback runs, since the callback may start
        // new reads and reallocate the vector.
        PendingRead r = reads[index];
        reads.erase(reads.begin() + ptrdiff_t(index));
        // A read that runs past the end of the file copies only the bytes that exist: 32 KB asked
        // at offset 0 of a 2 KB file copies 2 KB.
        const std::vector<uint8_t>& bytes = files[r.name];
        if (ok && r.offset <= bytes.size())
            std::memcpy(r.destination, bytes.data() + r.offset, std::min<size_t>(r.size, bytes.size() - r.offset));
        r.done(r.context, ok);
    }
    void CompleteAll()
    {
        // Loops until nothing is left, so reads that a completion starts are finished too, such as
        // the second read of a header.
        while (!reads.empty())
            Complete(0, true);
    }
};

// Hook counts by hash; the hooks check that the data they see is the resource's.
struct PackHookLog {
    // Loads and unloads are counted separately by hash. Their difference is the number of copies
    // held now, which must be 0 or 1.
    std::map<uint32_t, int> loaded, unloading;
    std::map<uint32_t, std::vector<uint8_t>> expected;
    int wrongData = 0, unpaired = 0, packsUnloading = 0;
};
PackHookLog* gPackHookLog = nullptr;

void PackTestLoaded(void* data, eStreamingPackEntry* entry, eStreamingPack*)
{
    PackHookLog& log = *gPackHookLog;
    // Before a load the two counts must be equal. A difference means that the entry was loaded
    // twice without an unload between.
    if (log.loaded[entry->hash] != log.unloading[entry->hash])
        ++log.unpaired;
    ++log.loaded[entry->hash];
    const std::vector<uint8_t>& want = log.expected[entry->hash];
    // Resources must start on a 128-byte boundary and match the bytes the pack was written from,
    // also when they were stored compressed.
    if (reinterpret_cast<uintptr_t>(data) % 128 != 0 || std::memcmp(data, want.data(), want.size()) != 0)
        ++log.wrongData;
}
void PackTestUnloading(void*, eStreamingPackEntry* entry, eStreamingPack*)
{
    PackHookLog& log = *gPackHookLog;
    ++log.unloading[entry->hash];
    // After an unload the counts must be equal again, or the unload had no matching load.
    if (log.loaded[entry->hash] != log.unloading[entry->hash])
        ++log.unpaired;
}
void PackTestPackUnloading(eStreamingPack*) { ++gPackHookLog->packsUnloading; }

// The bytes depend only on the hash and the size, so a test can make the expected content again,
// and two resources get different content.
std::vector<uint8_t> PackTestBytes(uint32_t hash, size_t size)
{
    std::vector<uint8_t> v(size);
    uint32_t x = hash * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs of repeats so that compressed resources compress.
        v[i] = uint8_t((x >> 24) & (i % 64 < 32 ? 0x03 : 0xFF));
    }
    return v;
}

// A track-streaming pool of 1 MB as pool 7, scripted files, and the solid manager's hooks set to
// the log; everything is put back afterwards.
class PackTestEnv {
public:
    PackTestEnv()
        : area(static_cast<uint8_t*>(std::aligned_alloc(128, kAreaSize))), pool(area, kAreaSize)
    {
        // The pool must be registered before any request names it, and the request calls in these
        // tests pass its number, 7.
        pool.Register();
        eSetStreamingPackFiles(&files);
        gPackHookLog = &log;
        eStreamingPackManager& m = eSolidPackManager();
        // The manager as it is made, whatever an earlier test installed in it (the solid loader's
        // hooks, which the renderer's start and the solid-pack tests install, read other headers).
        saved = {m.locateHeader, m.parseHeader, m.nameOfHash};
        // These two functions find and read the header of a plain solid pack, the kind that the
        // pack writer here produces.
        m.locateHeader = eLocatePackHeader;
        m.parseHeader = eParseSolidPackIndex;
        m.nameOfHash = nullptr;
        eSetStreamingBlockMovedHook(nullptr);
        m.onEntryLoaded = PackTestLoaded;
        m.onEntryUnloading = PackTestUnloading;
        m.onPackUnloading = PackTestPackUnloading;
    }
    ~PackTestEnv()
    {
        eStreamingPackManager& m = eSolidPackManager();
        // UnloadPack drops one reference at a time, so a pack loaded twice takes two rounds before
        // it leaves the list.
        while (m.packs)
            m.UnloadPack(m.packs->name);
        // Lets outstanding deferred calls run while the hooks, the log and the pool still exist.
        files.Service();
        m.onEntryLoaded = nullptr;
        m.onEntryUnloading = nullptr;
        m.onPackUnloading = nullptr;
        m.locateHeader = saved.locateHeader;
        m.parseHeader = saved.parseHeader;
        m.nameOfHash = saved.nameOfHash;
        gPackHookLog = nullptr;
        // The file object is a member that is about to go, so the manager is put back on its
        // default file access.
        eSetStreamingPackFiles(nullptr);
        // The pool must leave the registry before its memory is freed.
        pool.Unregister();
        std::free(area);
    }
    // Writes a pack of resources (hash, size, compressed) laid out in the order given.
    nrtools::StreamingPackFile AddPack(const std::string& name,
                                       const std::vector<std::tuple<uint32_t, size_t, bool>>& resources,
                                       uint32_t headerGap = 0)
    {
        nrtools::StreamingPackDesc desc;
        desc.headerGap = headerGap;
        for (const auto& [hash, size, compressed] : resources) {
            nrtools::StreamingPackResource r;
            r.hash = hash;
            r.bytes = PackTestBytes(hash, size);
            r.compressed = compressed;
            // Remembered before the pack can load, because the load hook compares the arriving
            // data with this copy.
            log.expected[hash] = r.bytes;
            desc.resources.push_back(r);
        }
        nrtools::StreamingPackFile file = nrtools::WriteStreamingPack(desc);
        files.files[name] = file.bytes;
        return file;
    }
    eStreamingPack* Load(const char* name)
    {
        eStreamingPack* pack = eSolidPackManager().LoadPack(name, nullptr, nullptr, 0, 0);
        // The first Service completes the header read. The second is for a header that lies beyond
        // it and needs another read.
        files.Service();
        files.Service();
        return pack;
    }
    // Both values are needed: the free bytes show that nothing is missing, and the block count
    // shows that no block is left behind.
    bool AllMemoryBack() const { return pool.GetFreeBytes() == kAreaSize && pool.GetBlocksInUse() == 0; }

    static constexpr size_t kAreaSize = 1 << 20;
    // Declared before the pool, so it is allocated by the time the pool is built on it. The size
    // is a multiple of the 128-byte alignment, as aligned_alloc asks for.
    uint8_t* area;
    TSMemoryPool pool;
    PackScriptedFiles files;
    PackHookLog log;
    struct {
        bool (*locateHeader)(eStreamingPackLocateInfo&);
        bool (*parseHeader)(eStreamingPackHeaderInfo&);
        const char* (*nameOfHash)(uint32_t);
    } saved{};
};

struct PackCallbackLog {
    // Counts successes and failures together, so the number of successes is calls - failures.
    int calls = 0;
    int failures = 0;
};
void PackTestRequestDone(void* argument, bool ok)
{
    auto* c = static_cast<PackCallbackLog*>(argument);
    ++c->calls;
    if (!ok)
        ++c->failures;
}
void PackTestHeaderReady(void* argument) { ++*static_cast<int*>(argument); }

} // namespace

TEST(ePackManager, LoadPackTwiceReturnsTheSamePackAndNeedsTwoUnloads)
{
    PackTestEnv env;
    env.AddPack("CARS.BIN", {{0x100, 500, false}, {0x200, 300, false}});
    int ready = 0;
    eStreamingPackManager& m = eSolidPackManager();
    eStreamingPack* a = m.LoadPack("CARS.BIN", PackTestHeaderReady, &ready, 0, 0);
    ASSERT_NE(a, nullptr);
    // LoadPack returns before the header is read. The pack exists and can be found, but it has no
    // index yet.
    EXPECT_TRUE(m.IsLoading("CARS.BIN"));
    // Pack names are compared without regard to case. The second load adds a reference and makes
    // no new pack.
    EXPECT_EQ(m.LoadPack("cars.bin", nullptr, nullptr, 0, 0), a);
    m.WaitUntilLoaded(nullptr);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(m.IsPackLoaded("CARS.BIN"));
    EXPECT_EQ(a->entryCount, 2);
    // The header lies within the first 32 KB: one read only.
    EXPECT_EQ(env.files.issued.size(), 1u);
    // The first unload only drops the second reference, so the pack must still be there
    // afterwards.
    EXPECT_EQ(m.UnloadPack("CARS.BIN"), 1);
    EXPECT_EQ(m.FindPack("CARS.BIN"), a);
    EXPECT_EQ(m.UnloadPack("CARS.BIN"), 1);
    EXPECT_EQ(m.FindPack("CARS.BIN"), nullptr);
    // Unloading a pack that isn't loaded reports 0 and changes nothing.
    EXPECT_EQ(m.UnloadPack("CARS.BIN"), 0);
    EXPECT_EQ(env.log.packsUnloading, 1);
    EXPECT_EQ(m.packCount, 0);
    // Missing and too small files give no pack.
    env.files.files["TINY.BIN"] = std::vector<uint8_t>(64, 0);
    // Neither load leaves a pack behind: one file doesn't exist, and the other, with 64 bytes, is
    // too short to hold a header.
    EXPECT_EQ(m.LoadPack("MISSING.BIN", nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(m.LoadPack("TINY.BIN", nullptr, nullptr, 0, 0), nullptr);
}

TEST(ePackManager, HeaderBeyondTheFirstReadIsReadSecond)
{
    PackTestEnv env;
    // The header chunk starts 64 bytes before the end of the first read and runs past it.
    nrtools::StreamingPackFile file = env.AddPack("FAR.BIN", {{0x10, 200, false}}, 0x8000 - 84);
    // The writer puts 20 bytes in front of the gap, so a gap of 0x8000 - 84 places the header at
    // 0x8000 - 64.
    ASSERT_EQ(file.headerOffset, 0x8000u - 64);
    eStreamingPack* pack = env.Load("FAR.BIN");
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(pack->headerReady);
    EXPECT_FALSE(pack->headerFailed);
    ASSERT_EQ(env.files.issued.size(), 2u);
    EXPECT_EQ(env.files.issued[0].size, 0x8000u);
    // The second read starts again at the header itself, not at 0x8000, so the whole header
    // arrives in one piece.
    EXPECT_EQ(env.files.issued[1].offset, file.headerOffset);
    EXPECT_EQ(pack->entryCount, 1);
}

// A solid pack whose list record names a resident block is ready only once that block is in;
// unloading the pack frees it.
TEST(ePackManager, ResidentBlockFinishesThePackHeader)
{
    PackTestEnv env;
    nrtools::StreamingPackDesc desc;
    desc.resources.push_back({0x10, PackTestBytes(0x10, 256), false});
    desc.resident = PackTestBytes(7, 1000);
    nrtools::StreamingPackFile file = nrtools::WriteStreamingPack(desc);
    ASSERT_NE(file.residentOffset, 0u);
    env.files.files["RES.BIN"] = file.bytes;
    int ready = 0;
    eStreamingPack* pack = eSolidPackManager().LoadPack("RES.BIN", PackTestHeaderReady, &ready, 0, 0);
    // Finishes the header read alone. The resident block is completed by Service, so the pack must
    // not report itself ready yet.
    env.files.CompleteAll();
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(eSolidPackManager().IsLoading("RES.BIN"));
    env.files.Service();
    EXPECT_EQ(ready, 1);
    EXPECT_NE(pack->residentFile, nullptr);
    EXPECT_EQ(eSolidPackManager().UnloadPack("RES.BIN"), 1);
    EXPECT_EQ(env.files.residentsFreed, 1);
}

TEST(ePackManager, RequestsAreIssuedInFileOffsetOrderPerPack)
{
    PackTestEnv env;
    // Laid out so that file order is unlike hash order.
    env.AddPack("A.BIN", {{0x500, 300, false}, {0x100, 200, false}, {0x300, 100, false}, {0x200, 150, false}});
    env.AddPack("B.BIN", {{0x900, 100, false}, {0x700, 100, false}});
    env.Load("A.BIN");
    env.Load("B.BIN");
    // Drops the header reads, so that only the reads of the resources are checked below.
    env.files.issued.clear();
    // The hashes mix the two packs and follow neither the hash order nor the file order, so the
    // sorting must come from the manager.
    const uint32_t hashes[] = {0x700, 0x100, 0x200, 0x900, 0x500, 0x300};
    PackCallbackLog done;
    eSolidPackManager().RequestResources(hashes, 6, PackTestRequestDone, &done, 7, -1, 0);
    ASSERT_EQ(env.files.issued.size(), 6u);
    // Grouped by pack, ascending offsets within each group.
    for (size_t i = 1; i < env.files.issued.size(); ++i)
        if (env.files.issued[i].name == env.files.issued[i - 1].name) {
            EXPECT_LT(env.files.issued[i - 1].offset, env.files.issued[i].offset) << i;
        }
    // Counts the changes from one pack to the other. Two groups mean that the reads of one pack
    // are finished before those of the other begin.
    int groups = 1;
    for (size_t i = 1; i < env.files.issued.size(); ++i)
        groups += env.files.issued[i].name != env.files.issued[i - 1].name;
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(done.calls, 0);
    env.files.CompleteAll();
    // Six resources were asked for in one request, and the callback comes once, after the last of
    // them.
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.failures, 0);
    EXPECT_EQ(env.log.wrongData, 0);
    EXPECT_EQ(eSolidPackManager().loadedCount, 6);
    eSolidPackManager().ReleaseResources(hashes, 6);
    EXPECT_EQ(eSolidPackManager().loadedCount, 0);
    EXPECT_EQ(env.log.unloading[0x300], 1);
    // Both packs are still loaded here, so their indexes take nothing from this pool.
    EXPECT_TRUE(env.AllMemoryBack());
}

TEST(ePackManager, LoadedEntryCompletesWithoutReadOneServiceLater)
{
    PackTestEnv env;
    env.AddPack("A.BIN", {{0x10, 300, false}, {0x20, 5000, true}});
    env.Load("A.BIN");
    const uint32_t hashes[] = {0x10, 0x20, 0xDEAD}; // an unknown hash is skipped
    PackCallbackLog first;
    eSolidPackManager().RequestResources(hashes, 3, PackTestRequestDone, &first, 7, -1, 0);
    env.files.Service();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(env.log.wrongData, 0); // the compressed entry arrives unpacked
    const size_t readsBefore = env.files.issued.size();
    PackCallbackLog second;
    eSolidPackManager().RequestResources(hashes, 2, PackTestRequestDone, &second, 7, -1, 0);
    // The entries are already in memory, so the request only adds references.
    EXPECT_EQ(env.files.issued.size(), readsBefore);
    // Calling back from inside RequestResources would surprise a caller that is still setting up
    // its state, so even a request that is already satisfied waits for the next Service.
    EXPECT_EQ(second.calls, 0); // not inside the call
    env.files.Service();
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(eSolidPackManager().FindEntry(0x10)->refCount, 2u);
    // Drops the first of two references. The data stays, and the unload hook must not run until
    // the second release.
    eSolidPackManager().ReleaseResources(hashes, 3);
    EXPECT_EQ(env.log.unloading[0x10], 0);
    eSolidPackManager().ReleaseResources(hashes, 3);
    EXPECT_EQ(env.log.unloading[0x10], 1);
    EXPECT_EQ(env.log.unloading[0x20], 1);
    EXPECT_TRUE(env.AllMemoryBack());
}

TEST(ePackManager, ReleasingWhileTheReadIsInFlightFreesOnArrivalWithoutHooks)
{
    PackTestEnv env;
    env.AddPack("A.BIN", {{0x10, 3000, false}, {0x20, 3000, false}});
    env.Load("A.BIN");
    const uint32_t h[] = {0x10, 0x20};
    PackCallbackLog done;
    eSolidPackManager().RequestResources(h, 2, PackTestRequestDone, &done, 7, -1, 0);
    // The buffers are taken from the pool when the read starts, before any data has arrived.
    EXPECT_EQ(env.pool.GetBlocksInUse(), 2);
    // The read buffers carry the loading mark.
    EXPECT_TRUE(env.pool.HasPendingForeignLoads());
    // The read still owns its buffer and can't be called back, so the memory can be freed only
    // when the data arrives.
    eSolidPackManager().ReleaseResource(0x10, nullptr);
    // Released and asked again while reading: kept after all.
    eSolidPackManager().ReleaseResource(0x20, nullptr);
    PackCallbackLog again;
    eSolidPackManager().RequestResources(h + 1, 1, PackTestRequestDone, &again, 7, -1, 0);
    env.files.CompleteAll();
    // The first request still gets its one callback, although one of its entries was released on
    // the way.
    EXPECT_EQ(done.calls, 1);
    // The entry was never shown to the hooks as loaded, so it must not be shown as unloading
    // either.
    EXPECT_EQ(env.log.loaded[0x10], 0);
    EXPECT_EQ(env.log.unloading[0x10], 0);
    EXPECT_EQ(eSolidPackManager().FindEntry(0x10)->data, nullptr);
    EXPECT_EQ(env.log.loaded[0x20], 1);
    EXPECT_EQ(env.pool.GetBlocksInUse(), 1);
    EXPECT_FALSE(env.pool.HasPendingForeignLoads());
    env.files.Service();
    EXPECT_EQ(again.calls, 1);
    eSolidPackManager().ReleaseResource(0x20, nullptr);
    EXPECT_TRUE(env.AllMemoryBack());
}

// With all 64 request records waiting on reads, the 65th request calls back with failure (one
// service later) instead of being dropped.
TEST(ePackManager, SixtyFifthPendingRequestCallsBackWithFailure)
{
    PackTestEnv env;
    std::vector<std::tuple<uint32_t, size_t, bool>> resources;
    for (uint32_t i = 0; i < 65; ++i)
        resources.emplace_back(0x1000 + i, 128, false);
    env.AddPack("MANY.BIN", resources);
    env.Load("MANY.BIN");
    // Sized in advance, because the manager keeps pointers to these logs until the callbacks come.
    std::vector<PackCallbackLog> logs(65);
    std::vector<uint32_t> hashes(65);
    for (uint32_t i = 0; i < 65; ++i) {
        hashes[i] = 0x1000 + i;
        eSolidPackManager().RequestResources(&hashes[i], 1, PackTestRequestDone, &logs[i], 7, -1, 0);
    }
    EXPECT_EQ(eStreamingRequestsInUse(), 64);
    EXPECT_EQ(logs[64].calls, 0);
    // A refused request must take no reference, or its entry could never be freed by the caller.
    EXPECT_EQ(eSolidPackManager().FindEntry(hashes[64])->refCount, 0u);
    env.files.Service();
    // Calls minus failures is 1 only when the request succeeded once and was not called again.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(logs[i].calls - logs[i].failures, 1) << i;
    EXPECT_EQ(logs[64].calls, 1);
    EXPECT_EQ(logs[64].failures, 1);
    EXPECT_EQ(eStreamingRequestsInUse(), 0);
    eSolidPackManager().ReleaseResources(hashes.data(), 65);
    EXPECT_TRUE(env.AllMemoryBack());
}

// Making the streaming pools again (the render pools' creation) keeps a request whose reads are
// in flight: its callback still comes, once, when the reads end.
TEST(ePackManager, MakingTheStreamingPoolsKeepsARequestInFlight)
{
    PackTestEnv env;
    env.AddPack("FLIGHT.BIN", {{0x2001, 128, false}, {0x2002, 128, false}});
    env.Load("FLIGHT.BIN");
    PackCallbackLog log;
    uint32_t hashes[2] = {0x2001, 0x2002};
    eSolidPackManager().RequestResources(hashes, 2, PackTestRequestDone, &log, 7, -1, 0);
    // Both resources share one request record, as records are counted by request and not by entry.
    ASSERT_EQ(eStreamingRequestsInUse(), 1);
    // Clearing the records here would leave the two pending reads with a context that no longer
    // stands for their request.
    eCreateStreamingPools();
    EXPECT_EQ(eStreamingRequestsInUse(), 1);
    env.files.Service();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.failures, 0);
    EXPECT_EQ(eStreamingRequestsInUse(), 0);
    eSolidPackManager().ReleaseResources(hashes, 2);
    EXPECT_TRUE(env.AllMemoryBack());
}

// Damaged headers give a pack without an index (its callback still comes); nothing is read
// outside the file.
TEST(ePackManager, DamagedHeadersAreRefused)
{
    // The damage function gets the file bytes and the position of the first entry, from which the
    // other header fields are reached by fixed distances.
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>& bytes, uint32_t entriesAt);
    };
    // Writes a 32-bit value with the low byte first, one byte at a time, so the position needs no
    // alignment.
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // The lambdas in the table become plain function pointers and so can't capture anything. A
    // static copy can be used in them without a capture.
    static decltype(put) sPut = put;
    // The entries are 24 bytes apart. Writing 0x900 over the first hash puts it above the second,
    // 0x200. The size 0xFFFFFF00 wraps round when added to a 32-bit offset, so a check on the
    // plain sum could take it for a small value.
    const Case cases[] = {
        {"unsorted hashes", [](std::vector<uint8_t>& b, uint32_t e) { sPut(b, e, 0x900); }},
        {"offset past the end", [](std::vector<uint8_t>& b, uint32_t e) { sPut(b, e + 24 + 4, 0x7FFFFFF0); }},
        {"size past the end", [](std::vector<uint8_t>& b, uint32_t e) { sPut(b, e + 8, 0xFFFFFF00); }},
        {"count above the entries", [](std::vector<uint8_t>& b, uint32_t e) { sPut(b, e - 8 - 144 + 12, 50); }},
        {"header chunk past the file", [](std::vector<uint8_t>& b, uint32_t e) { sPut(b, e - 168 + 4, 0x7FFFFFFF); }},
        {"alignment step of zero", [](std::vector<uint8_t>& b, uint32_t) { sPut(b, 16, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackTestEnv env;
        nrtools::StreamingPackFile file = env.AddPack("BAD.BIN", {{0x100, 200, false}, {0x200, 200, false}});
        // Changes the stored copy after the pack is written and before it is loaded. The 168 bytes
        // lead from the header to the first entry.
        c.damage(env.files.files["BAD.BIN"], file.headerOffset + 168);
        int ready = 0;
        eStreamingPack* pack = eSolidPackManager().LoadPack("BAD.BIN", PackTestHeaderReady, &ready, 0, 0);
        ASSERT_NE(pack, nullptr);
        eSolidPackManager().WaitUntilLoaded("BAD.BIN");
        // A caller waiting for the header must hear back even when it was refused, or it would
        // wait forever.
        EXPECT_EQ(ready, 1);
        EXPECT_TRUE(pack->headerFailed);
        EXPECT_FALSE(eSolidPackManager().IsPackLoaded("BAD.BIN"));
        const uint32_t h[] = {0x100, 0x200};
        PackCallbackLog done;
        eSolidPackManager().RequestResources(h, 2, PackTestRequestDone, &done, 7, -1, 0);
        env.files.Service();
        // The pack has no index, so neither hash is found. The request still finishes with its
        // callback, without starting a load.
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(env.log.loaded.size(), 0u);
    }
}

TEST(ePackManager, ShortfallCountsWhatThePoolsCannotHold)
{
    PackTestEnv env;
    env.AddPack("A.BIN", {{0x10, 600 * 1024, false}, {0x20, 300 * 1024, false}, {0x30, 300 * 1024, false}});
    env.Load("A.BIN");
    const uint32_t one[] = {0x10};
    EXPECT_EQ(eSolidPackManager().MeasureShortfall(one, 1, 7, -1), 0);
    // The hash 0x20 appears twice but needs memory only once. Counted twice, it would add another
    // 300 KB to the shortfall.
    const uint32_t all[] = {0x10, 0x20, 0x30, 0x20};
    // 600 KB + 128 and 300 KB + 128 fit the 1 MB pool; the second 300 KB does not.
    EXPECT_EQ(eSolidPackManager().MeasureShortfall(all, 4, 7, -1), 300 * 1024 + 128);
    // Measuring must leave the pool as it was, whatever it does to find out what fits. After
    // 921856 bytes for the first two, 126720 are left for a third that needs 307328.
    EXPECT_TRUE(env.AllMemoryBack());
}

TEST(ePackManager, MovedBlockTakesItsEntryAlong)
{
    PackTestEnv env;
    env.AddPack("A.BIN", {{0x10, 1000, false}});
    env.Load("A.BIN");
    const uint32_t h[] = {0x10};
    // A request without a callback is allowed.
    eSolidPackManager().RequestResources(h, 1, nullptr, nullptr, 7, -1, 0);
    env.files.Service();
    eStreamingPackEntry* entry = eSolidPackManager().FindEntry(0x10);
    void* old = entry->data;
    TSMemoryBlock* block = env.pool.FindBlock(old);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->moveCallback, &eOnStreamingBlockMoved);
    // rfind with position 0 can match only at the start, so this checks that the block's name
    // begins with the prefix.
    EXPECT_EQ(std::string(block->name).rfind("[UD]", 0), 0u);
    // The move protocol: reserve the new place, call the block's callback, then free the old.
    void* fresh = env.pool.Allocate(block->size, nullptr, "moved", true, false);
    ASSERT_NE(fresh, nullptr);
    // The callback must move the contents as well as the pointer: the load hook runs again and
    // compares the bytes at the new address.
    block->moveCallback(fresh, old, block->size);
    EXPECT_EQ(entry->data, fresh);
    // To the hooks a move looks like an unload followed by a load, so anything that kept the old
    // address can let go of it and take the new one.
    EXPECT_EQ(env.log.unloading[0x10], 1);
    EXPECT_EQ(env.log.loaded[0x10], 2);
    EXPECT_EQ(env.log.wrongData, 0);
    env.pool.Free(old);
    eSolidPackManager().ReleaseResource(0x10, nullptr);
    EXPECT_TRUE(env.AllMemoryBack());
}

// The decisive run: seeded random pack loads and unloads, requests and releases, and reads that
// complete in random order, checked after every step against a plain model of reference counts,
// hook pairs and callbacks; at the end all memory is back.
TEST(ePackManager, RandomRunMatchesThePlainModel)
{
    // Fixed seeds make a run repeatable, and the trace names the seed of a failure.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        PackTestEnv env;
        std::mt19937 rng(seed);
        // Service draws from the same generator as the steps, so one seed settles the whole course
        // of the run.
        env.files.randomOrder = &rng;
        constexpr int kPacks = 3, kPerPack = 8;
        const char* names[kPacks] = {"P0.BIN", "P1.BIN", "P2.BIN"};
        for (int p = 0; p < kPacks; ++p) {
            std::vector<std::tuple<uint32_t, size_t, bool>> res;
            // The hashes run downwards in the file, from 0x108 to 0x101 for the first pack, so the
            // file order is the reverse of the hash order.
            for (int i = 0; i < kPerPack; ++i)
                res.emplace_back(uint32_t((p + 1) << 8 | (kPerPack - i)), 100 + rng() % 6000, rng() % 3 == 0);
            env.AddPack(names[p], res);
        }
        // The pack number is in the bits above the low byte: 0x203 gives 2 - 1 = 1, the second
        // pack.
        auto packOf = [](uint32_t h) { return int(h >> 8) - 1; };
        // The model.
        int packRef[kPacks] = {};
        // Set by the header callback through a pointer, so the model learns of a ready header only
        // when the manager reports it.
        bool headerReady[kPacks] = {};
        std::map<uint32_t, uint32_t> ref;
        std::vector<PackCallbackLog> callbacks;
        // The manager holds pointers to the elements, so the vector must never grow. At most one
        // is added in each of 600 steps, well below 4000.
        callbacks.reserve(4000);
        int releasedInFlight = 0;
        eStreamingPackManager& m = eSolidPackManager();

        // Compares every loaded pack and entry with the model. A fatal assertion leaves only this
        // lambda, so the loop below tests for it after the call.
        auto check = [&]() {
            int loaded = 0;
            for (int p = 0; p < kPacks; ++p) {
                eStreamingPack* pack = nullptr;
                for (eStreamingPack* q = m.packs; q; q = q->next)
                    if (std::string(q->name) == names[p])
                        pack = q;
                ASSERT_EQ(pack != nullptr, packRef[p] > 0) << p;
                if (!pack)
                    continue;
                ASSERT_EQ(pack->refCount, packRef[p]);
                ASSERT_EQ(pack->headerReady != 0, headerReady[p]);
                for (int i = 0; i < pack->entryCount; ++i) {
                    const eStreamingPackEntry& e = pack->entries[i];
                    ASSERT_EQ(e.refCount, ref[e.hash]) << std::hex << e.hash;
                    // Loads minus unloads seen by the hooks must agree with the entry's own loaded
                    // flag.
                    const int held = env.log.loaded[e.hash] - env.log.unloading[e.hash];
                    ASSERT_EQ(held, e.loaded ? 1 : 0);
                    if (e.loaded) {
                        ASSERT_NE(e.data, nullptr);
                        ASSERT_FALSE(e.flags & eStreamingPackEntry::kReadInFlight);
                    }
                    // An entry without references may still have a buffer while its read is in
                    // flight. Once the read has ended, the data pointer must be null.
                    if (e.refCount == 0 && !(e.flags & eStreamingPackEntry::kReadInFlight)) {
                        ASSERT_EQ(e.data, nullptr);
                    }
                    loaded += e.loaded;
                }
            }
            ASSERT_EQ(m.loadedCount, loaded);
            ASSERT_EQ(env.log.unpaired, 0);
            ASSERT_EQ(env.log.wrongData, 0);
        };

        for (int step = 0; step < 600; ++step) {
            // Out of 100 steps, about 10 load a pack, 5 unload one, 35 request, 25 release, 20
            // complete some reads and 5 run Service.
            const int op = int(rng() % 100);
            const int p = int(rng() % kPacks);
            if (op < 10) {
                m.LoadPack(names[p], [](void* r) { *static_cast<bool*>(r) = true; }, &headerReady[p], 0, 0);
                ++packRef[p];
            } else if (op < 15) {
                if (packRef[p] > 0) {
                    m.UnloadPack(names[p]);
                    // The last unload waits for the pack's header and reads, then frees it.
                    if (--packRef[p] == 0) {
                        // Unloading the pack takes its entries with it, whatever references were
                        // still held on them.
                        for (int i = 1; i <= kPerPack; ++i)
                            ref[uint32_t((p + 1) << 8 | i)] = 0;
                        // Must come after UnloadPack, which waits for the header: the ready
                        // callback can set the flag to true during that call.
                        headerReady[p] = false;
                    }
                }
            } else if (op < 50) {
                // A hash may be drawn twice for one request, and the model then counts a reference
                // for each occurrence.
                std::vector<uint32_t> hashes;
                const int n = 1 + int(rng() % 4);
                for (int k = 0; k < n; ++k)
                    hashes.push_back(uint32_t((rng() % kPacks + 1) << 8 | (1 + rng() % kPerPack)));
                // Read before the call, because the request itself takes a record. With none left,
                // it is refused as a whole and adds no references.
                const bool refused = eStreamingRequestsInUse() == eStreamingPackManager::kRequestRecords;
                if (!refused)
                    for (uint32_t h : hashes)
                        if (packRef[packOf(h)] > 0 && headerReady[packOf(h)])
                            ++ref[h];
                callbacks.emplace_back();
                m.RequestResources(hashes.data(), int(hashes.size()), PackTestRequestDone, &callbacks.back(), 7, -1,
                                   0);
                ASSERT_EQ(callbacks.back().calls, 0) << "called inside the request";
            } else if (op < 75) {
                const uint32_t h = uint32_t((p + 1) << 8 | (1 + rng() % kPerPack));
                // The release below is made in any case. With the pack absent, the header pending
                // or no reference held, it must change nothing, so the model stays as it is.
                if (packRef[p] > 0 && headerReady[p] && ref[h] > 0) {
                    const eStreamingPackEntry* e = m.FindEntry(h);
                    // Looked up before the release, while the entry still has its last reference,
                    // to count how often a read loses its only owner.
                    if (ref[h] == 1 && e && (e->flags & eStreamingPackEntry::kReadInFlight))
                        ++releasedInFlight;
                    --ref[h];
                }
                m.ReleaseResource(h, nullptr);
            } else if (op < 95) {
                // Completes up to three reads from random places, so that data arrives in another
                // order than it was asked for.
                const int k = int(rng() % 4);
                for (int i = 0; i < k && !env.files.reads.empty(); ++i)
                    env.files.Complete(rng() % env.files.reads.size(), true);
            } else {
                env.files.Service();
            }
            check();
            if (HasFatalFailure())
                return;
        }
        // Everything released and unloaded: each callback once, every hook paired, all memory back.
        for (int p = 0; p < kPacks; ++p)
            while (packRef[p] > 0) {
                --packRef[p];
                m.UnloadPack(names[p]);
            }
        // By now the packs are gone, and these two rounds let the last deferred callbacks run.
        env.files.Service();
        env.files.Service();
        // Holds for each request alike: refused ones, ones that found no entry and ones whose
        // entries were released early are all called back exactly once.
        for (size_t i = 0; i < callbacks.size(); ++i)
            ASSERT_EQ(callbacks[i].calls, 1) << i;
        for (const auto& [hash, count] : env.log.loaded)
            EXPECT_EQ(count, env.log.unloading[hash]) << std::hex << hash;
        // The run went through the interesting states.
        int loadedHooks = 0;
        for (const auto& [hash, count] : env.log.loaded)
            loadedHooks += count;
        // Guards the test itself. If the steps stopped loading or never released an entry in
        // flight, the checks above would pass without showing much.
        EXPECT_GT(loadedHooks, 20);
        EXPECT_GT(releasedInFlight, 0);
        EXPECT_EQ(m.loadedCount, 0);
        EXPECT_EQ(m.packCount, 0);
        EXPECT_EQ(eStreamingRequestsInUse(), 0);
        EXPECT_TRUE(env.AllMemoryBack());
    }
}

namespace {
// Gives the test a fresh file queue on top of the disk fixture, and leaves an empty one behind.
class PackOverQueuedFiles : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        ResetFileQueue();
        SetFileQueueDevice(nullptr);
    }
    void TearDown() override
    {
        // Reads still running must end before the queue is reset, as they write into buffers and
        // call back.
        bWaitForReads(nullptr);
        ResetFileQueue();
        DiskRoot::TearDown();
    }
};
} // namespace

// The default file access: the header and the entries come through the game's queued reads.
TEST_F(PackOverQueuedFiles, PackLoadsThroughTheQueuedFileService)
{
    PackTestEnv env;
    // The scripted copy is not read in this test. AddPack is used for the file bytes and for the
    // expected contents that the hooks compare with.
    nrtools::StreamingPackFile file = env.AddPack("unused", {{0x10, 3000, false}, {0x20, 9000, true}});
    fstest::Memory().Put("solids.bin", file.bytes);
    // Must follow the construction of env, which installs the scripted files. Null selects the
    // default access through the queue, while the pool and the hooks stay in place.
    eSetStreamingPackFiles(nullptr);
    int ready = 0;
    eStreamingPackManager& m = eSolidPackManager();
    ASSERT_NE(m.LoadPack("mem:solids.bin", PackTestHeaderReady, &ready, 0, 0), nullptr);
    m.WaitUntilLoaded(nullptr);
    EXPECT_EQ(ready, 1);
    ASSERT_TRUE(m.IsPackLoaded("mem:solids.bin"));
    const uint32_t h[] = {0x20, 0x10};
    PackCallbackLog done;
    m.RequestResources(h, 2, PackTestRequestDone, &done, 7, -1, 0);
    // The condition itself services the queue, because the request can only finish while queued
    // reads are being handled.
    ASSERT_TRUE(fstest::WaitUntil([&] {
        ServiceQueuedFiles();
        return done.calls == 1;
    }));
    EXPECT_EQ(done.failures, 0);
    EXPECT_EQ(env.log.loaded[0x10], 1);
    EXPECT_EQ(env.log.loaded[0x20], 1);
    EXPECT_EQ(env.log.wrongData, 0);
    m.ReleaseResources(h, 2);
    EXPECT_EQ(m.UnloadPack("mem:solids.bin"), 1);
    EXPECT_TRUE(env.AllMemoryBack());
    EXPECT_EQ(m.LoadPack("mem:absent.bin", nullptr, nullptr, 0, 0), nullptr);
}
