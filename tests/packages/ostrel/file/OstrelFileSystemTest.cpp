// The platform core's file system: devices, search paths, queued requests on per-device workers,
// synchronous and locked operations.
#include "packages/ostrel/file/OstrelFileSystem.h"

#include "packages/ostrel/file/OstrelBigDirectory.h"

#include "support/TestSupport.h"
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Files in memory; a read of the gated file waits at the gate while it is closed.
class MemoryDevice final : public OstrelFileDevice {
public:
    // Keeps the pointer and not a copy, so the name must outlive the device; both devices below
    // pass string literals.
    explicit MemoryDevice(const char* name) : mName(name) {}
    // One per Open. It holds the file's name instead of its data, so each read looks the bytes up
    // again, and two handles on one file keep separate positions.
    struct H {
        std::string name;
        uint64_t position = 0;
    };
    // Replaces any earlier contents under that name. Handles already open find the new bytes at
    // their next read, because they refer to the file by name.
    void Put(const std::string& name, std::vector<uint8_t> data)
    {
        std::lock_guard<std::mutex> g(mLock);
        mFiles[name] = std::move(data);
    }
    // The gate is used in a fixed order: close it, queue a read of that file, wait until the read
    // is held, queue whatever must stay pending, then open it.
    void CloseGate(const std::string& name) { mGate.Close(name); }
    void WaitAtGate() { mGate.WaitUntilHeld(); }
    void OpenGate() { mGate.Open(); }
    std::vector<uint32_t> ReadSizes()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mReadSizes;
    }
    void ClearReads()
    {
        std::lock_guard<std::mutex> g(mLock);
        mReadSizes.clear();
    }

    // Cuts the name down to the key used by Put: everything up to the first ':' goes, then all
    // leading slashes, so "m2:/both.txt" and "m2:both.txt" both give "both.txt". An unknown name
    // gives -1.
    intptr_t Open(const char* path, uint32_t, void**) override
    {
        std::string n = path;
        if (n.find(':') != std::string::npos)
            n = n.substr(n.find(':') + 1);
        while (!n.empty() && (n[0] == '/' || n[0] == '\\'))
            n = n.substr(1);
        std::lock_guard<std::mutex> g(mLock);
        if (!mFiles.count(n))
            return -1;
        // The handle is the address of this heap object. Close deletes it, so each successful Open
        // needs exactly one Close.
        return reinterpret_cast<intptr_t>(new H{n, 0});
    }
    void Close(intptr_t h) override { delete reinterpret_cast<H*>(h); }
    uint32_t Read(intptr_t h, void* buffer, uint32_t count) override
    {
        auto* handle = reinterpret_cast<H*>(h);
        // A unique_lock, where the other methods use lock_guard, because the gate is handed the
        // lock object itself.
        std::unique_lock<std::mutex> g(mLock);
        mGate.HoldIfGated(g, handle->name);
        // Notes the size asked for, not the size delivered, and does so even at the end of the
        // file. Tests use this to see how a request was split into device reads.
        mReadSizes.push_back(count);
        const auto& data = mFiles[handle->name];
        if (handle->position >= data.size())
            return 0;
        // The minimum is taken in 64 bits and narrowed afterwards. With 30000 bytes, position
        // 25000 and a count of 20000, n is 5000.
        const uint32_t n = uint32_t(std::min<uint64_t>(count, data.size() - handle->position));
        std::memcpy(buffer, data.data() + handle->position, n);
        handle->position += n;
        return n;
    }
    uint32_t Write(intptr_t, const void*, uint32_t) override { return 0; }
    uint64_t Seek(intptr_t h, int64_t offset, int origin) override
    {
        auto* handle = reinterpret_cast<H*>(h);
        // Origin 1 moves from the current position and any other value counts from the start. The
        // result isn't limited to the file's size; a read from beyond the end returns 0.
        handle->position = uint64_t((origin == 1 ? int64_t(handle->position) : 0) + offset);
        return handle->position;
    }
    uint64_t Size(intptr_t h) override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mFiles[reinterpret_cast<H*>(h)->name].size();
    }
    const char* Name() override { return mName; }

private:
    const char* mName;
    std::mutex mLock;
    // Initialised from mLock, so it must stay declared after it: members are constructed in
    // declaration order.
    testsupport::ReadGate mGate{mLock};
    std::map<std::string, std::vector<uint8_t>> mFiles;
    std::vector<uint32_t> mReadSizes;
};

// These two live for the whole process while the file system restarts around them. Files put by
// one test are still there in the next, since TearDown only opens the gates.
MemoryDevice gM2("m2:");
MemoryDevice gM3("m3:");

using testsupport::PatternBytes;
// Tests call this a second time with the same arguments to get the expected bytes, so equal
// arguments must give equal data.
std::vector<uint8_t> DevicePattern(size_t n, uint32_t seed) { return PatternBytes(n, seed); }

// Starts the file system afresh for each test, so request sequences begin at 1 and the device
// records have known numbers. Tests that check exact handle values depend on both.
class OstrelFs : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::MakeTestFolder("ostrelfs");
        ASSERT_FALSE(mRoot.empty());
        // Configuration and drive root are set before the start. Only the number of file records
        // is changed, to a pool small enough for a test to fill; the other fields keep their
        // defaults.
        OstrelFsConfig config;
        config.fileRecords = 64;
        ostrel_fs_set_config(&config);
        ASSERT_TRUE(ostrel_fs_set_drive_root(mRoot.c_str()));
        ASSERT_TRUE(ostrel_fs_start(nullptr, 0));
        // The order of these two calls fixes the record numbers. Record 0 is the null device and
        // record 1 the C: drive, and the record number is the low byte of every handle the tests
        // compute.
        ASSERT_TRUE(ostrel_fs_add_device(&gM2)); // record 2
        ASSERT_TRUE(ostrel_fs_add_device(&gM3)); // record 3
    }
    void TearDown() override
    {
        // A test that leaves at a failed ASSERT may still have a read held at a gate. Both gates
        // open before the shutdown so that no worker is stuck in Read at that point.
        gM2.OpenGate();
        gM3.OpenGate();
        ostrel_fs_shutdown();
        // Puts the default configuration back, so that the 64 file records don't carry over to
        // code that runs later in the process.
        OstrelFsConfig defaults;
        ostrel_fs_set_config(&defaults);
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    // Creates a file on the real disk under mRoot, which the file system sees as C:. The stream
    // closes on return, so the data is complete before a test opens the file through the file
    // system.
    void Write(const std::string& relative, const std::vector<uint8_t>& data)
    {
        std::filesystem::path p = std::filesystem::path(mRoot) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    std::string mRoot;
};

TEST_F(OstrelFs, ConfigurationAndMemory)
{
    OstrelFsConfig c;
    ostrel_fs_get_config(&c);
    EXPECT_EQ(c.fileRecords, 64);
    EXPECT_EQ(c.requests, 128);
    EXPECT_EQ(c.searchPaths, 2);
    EXPECT_EQ(c.pathText, 1024);
    EXPECT_EQ(c.devices, 28);
    EXPECT_EQ(c.chunkSize, 8192);
    EXPECT_EQ(c.alignment, 128);
    EXPECT_GT(ostrel_fs_memory_size(), 0u);
    EXPECT_FALSE(ostrel_fs_start(nullptr, 0)) << "already started";
    // No test code has set search paths here, so C: alone is the default. The second of the two
    // slots is empty and reads as null.
    EXPECT_STREQ(ostrel_fs_search_path(0), "C:");
    EXPECT_EQ(ostrel_fs_search_path(1), nullptr);
}

// A handle is the device record plus 256 times the request's sequence number: the open gives 3 + 1
// * 256 = 259 and the close after it 3 + 2 * 256 = 515.
TEST_F(OstrelFs, TheFirstRequestOnDeviceRecord3HasHandle259)
{
    gM3.Put("x", {1, 2, 3});
    const int32_t h = ostrel_fs_open("m3:x", kOstrelOpenReadOnly, 10, nullptr);
    EXPECT_EQ(h, 3 + 256);
    EXPECT_EQ(ostrel_fs_request_wait(h), kOstrelFsDone);
    // The result of an open request is the file record's address carried as an integer. It can be
    // collected once only, so it has to be kept here.
    auto* f = reinterpret_cast<OstrelFileRecord*>(intptr_t(ostrel_fs_request_result(h)));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ostrel_fs_file_device(f), 3);
    EXPECT_EQ(ostrel_fs_file_size(f), 3u);
    EXPECT_EQ(ostrel_fs_request_status(h), kOstrelFsNotFound) << "collecting the result frees the request";
    const int32_t c = ostrel_fs_close(f, 10, nullptr);
    EXPECT_EQ(c, 3 + 2 * 256);
    EXPECT_EQ(ostrel_fs_request_wait(c), kOstrelFsDone);
    EXPECT_EQ(ostrel_fs_request_result(c), 1);
    // 0 is also what a refused request returns, so waiting on it must come back at once with a
    // status of its own.
    EXPECT_EQ(ostrel_fs_request_wait(0), kOstrelFsNoWorker);
}

TEST_F(OstrelFs, SequenceNumbersWrapFrom65535To1)
{
    gM2.Put("s", {1});
    OstrelFileRecord* f = ostrel_fs_open_sync("m2:s", kOstrelOpenReadOnly); // sequence 1
    ASSERT_NE(f, nullptr);
    int32_t last = 0;
    // The open took sequence 1, so this loop uses 2 to 65535. Each result is collected in the same
    // pass; otherwise the pool of 128 requests would be used up long before the wrap.
    for (int i = 2; i <= 65535; ++i) {
        last = ostrel_fs_size(f, 10, nullptr);
        ASSERT_NE(last, 0);
        ostrel_fs_request_wait(last);
        ostrel_fs_request_result(last);
    }
    EXPECT_EQ(last, 2 + 65535 * 256);
    const int32_t next = ostrel_fs_size(f, 10, nullptr);
    // Sequence 0 is skipped at the wrap, so the handle is 2 + 256 = 258 again, the value the open
    // had. A handle is therefore unique only among requests not yet collected.
    EXPECT_EQ(next, 2 + 1 * 256);
    ostrel_fs_request_wait(next);
    EXPECT_EQ(ostrel_fs_request_result(next), 1);
    EXPECT_TRUE(ostrel_fs_close_sync(f));
}

// Filled by callbacks on other threads while the test thread polls it, so both sides take the
// lock.
struct Order {
    std::mutex lock;
    std::vector<int> ids;
};

// Appends the request's number, negated when it ended in any state but done: a cancelled request 4
// is noted as -4. The pair behind the user pointer must stay alive until the callback has run.
void Note(int32_t, uint8_t status, void* user)
{
    auto* p = static_cast<std::pair<Order*, int>*>(user);
    std::lock_guard<std::mutex> g(p->first->lock);
    p->first->ids.push_back(status == kOstrelFsDone ? p->second : -p->second);
}

TEST_F(OstrelFs, SmallerPrioritiesRunFirstAndEqualOnesInQueueOrder)
{
    gM2.Put("block", {1});
    gM2.Put("data", DevicePattern(64, 1));
    OstrelFileRecord* block = ostrel_fs_open_sync("m2:block", kOstrelOpenReadOnly);
    OstrelFileRecord* data = ostrel_fs_open_sync("m2:data", kOstrelOpenReadOnly);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(data, nullptr);
    gM2.CloseGate("block");
    uint8_t one;
    // Once WaitAtGate returns, the worker of m2 is held inside this read. The four requests below
    // then stay pending together, and their order is decided by priority and not by when each was
    // queued.
    const int32_t busy = ostrel_fs_read(block, 0, &one, 1, 0, nullptr);
    gM2.WaitAtGate();

    Order order;
    std::pair<Order*, int> a{&order, 1}, b{&order, 2}, c{&order, 3}, d{&order, 4};
    uint8_t buf[4][8];
    const int32_t ra = ostrel_fs_read(data, 0, buf[0], 8, 50, &a);
    const int32_t rb = ostrel_fs_read(data, 8, buf[1], 8, 50, &b);
    const int32_t rc = ostrel_fs_read(data, 16, buf[2], 8, 40, &c);
    const int32_t rd = ostrel_fs_read(data, 24, buf[3], 8, 60, &d);
    // Setting callbacks after queueing works here because the worker is held; otherwise a request
    // could finish before its callback was in place.
    for (auto [h, p] : {std::pair{ra, &a}, std::pair{rb, &b}, std::pair{rc, &c}, std::pair{rd, &d}})
        ostrel_fs_request_set_callback(h, &Note, p);
    ostrel_fs_request_cancel(rd); // still pending: ends at once with 255
    EXPECT_EQ(ostrel_fs_request_status(rd), kOstrelFsCancelled);
    gM2.OpenGate();
    for (int32_t h : {busy, ra, rb, rc}) {
        EXPECT_EQ(ostrel_fs_request_wait(h), kOstrelFsDone);
        EXPECT_EQ(ostrel_fs_request_result(h), h == busy ? 1 : 8);
    }
    // A cancelled request also keeps its place in the pool until its result is collected.
    ostrel_fs_request_result(rd);
    // A wait ends once the request's status is final; its callback runs after that on the
    // worker, so the order is read once every callback has noted itself.
    std::vector<int> ids;
    // Polls at one-millisecond steps for up to 5000 rounds, copying the list under the lock. If a
    // callback never comes, the loop ends and the comparison below fails instead of hanging.
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard<std::mutex> g(order.lock);
            ids = order.ids;
        }
        if (ids.size() >= 4)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Request 4 was cancelled while the gate was still closed, so -4 comes first. Then priority 40
    // runs before the two at 50, which keep their queue order: 3, 1, 2.
    EXPECT_EQ(ids, (std::vector<int>{-4, 3, 1, 2}));
    const auto expected = DevicePattern(64, 1);
    EXPECT_EQ(std::memcmp(buf[2], expected.data() + 16, 8), 0);
    ostrel_fs_close_sync(block);
    ostrel_fs_close_sync(data);
}

TEST_F(OstrelFs, PathsFindTheirDevices)
{
    // The list is split at ';' and a slash or backslash at the end of an entry is dropped, so
    // "m2:/" is stored as "m2:".
    ASSERT_TRUE(ostrel_fs_set_search_paths("m2:/;C:\\"));
    EXPECT_STREQ(ostrel_fs_search_path(0), "m2:");
    EXPECT_STREQ(ostrel_fs_search_path(1), "C:");
    EXPECT_EQ(ostrel_fs_find_device("C:\\x"), 1);
    EXPECT_EQ(ostrel_fs_find_device("c:/x"), 1);
    EXPECT_EQ(ostrel_fs_find_device("\\x"), 2) << "the first search path's device";
    EXPECT_EQ(ostrel_fs_find_device("x"), 0) << "the null device stands for the search paths";
    EXPECT_EQ(ostrel_fs_find_device("q:x"), -1);
    EXPECT_EQ(ostrel_fs_open("q:x", 1, 10, nullptr), 0) << "a prefix that names no device makes no request";

    // A bare name is tried on each search path in turn.
    Write("onlydisk.txt", {'d'});
    gM2.Put("both.txt", {'m'});
    Write("both.txt", {'c'});
    // m2 is tried first and lacks this file, so C: serves it. The record then carries the device
    // that opened it, 1, and not the null device 0 that a bare name maps to.
    OstrelFileRecord* f = ostrel_fs_open_sync("onlydisk.txt", kOstrelOpenReadOnly);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ostrel_fs_file_device(f), 1);
    ostrel_fs_close_sync(f);
    // Both devices have this name; the earlier search path wins, hence device 2.
    f = ostrel_fs_open_sync("both.txt", kOstrelOpenReadOnly);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ostrel_fs_file_device(f), 2);
    ostrel_fs_close_sync(f);
    EXPECT_EQ(ostrel_fs_open_sync("nowhere.txt", kOstrelOpenReadOnly), nullptr);
    EXPECT_TRUE(ostrel_fs_exists_sync("onlydisk.txt"));
    EXPECT_FALSE(ostrel_fs_exists_sync("nowhere.txt"));

    // Adding and removing entries.
    EXPECT_FALSE(ostrel_fs_add_search_path("m3:", true)) << "two slots only";
    // Removing the first entry moves C: up to slot 0, which leaves the second slot for m3:. With
    // false, the new entry goes behind the existing one.
    EXPECT_TRUE(ostrel_fs_remove_search_path("m2:"));
    EXPECT_TRUE(ostrel_fs_add_search_path("m3:", false));
    EXPECT_STREQ(ostrel_fs_search_path(0), "C:");
    EXPECT_STREQ(ostrel_fs_search_path(1), "m3:");
    // 2000 characters exceed the 1024 of path text. A refused list must leave the current one as
    // it was, which the next line checks.
    EXPECT_FALSE(ostrel_fs_set_search_paths(std::string(2000, 'a').c_str())) << "longer than the path text";
    EXPECT_STREQ(ostrel_fs_search_path(0), "C:");
}

TEST_F(OstrelFs, AChunkedReadOf20000BytesTakesThreeSteps)
{
    gM3.Put("big", DevicePattern(30000, 7));
    OstrelFileRecord* f = ostrel_fs_open_sync("m3:big", kOstrelOpenReadOnly);
    ASSERT_NE(f, nullptr);
    // Drops sizes noted earlier, so that the list compared below holds only this request's reads.
    gM3.ClearReads();
    std::vector<uint8_t> out(20000);
    const int32_t h = ostrel_fs_read_chunked(f, 5000, out.data(), 20000, 10, nullptr);
    EXPECT_EQ(ostrel_fs_request_wait(h), kOstrelFsDone);
    // The step count must be read before the result, because collecting the result frees the
    // request. With chunks of 8192, 20000 bytes split into 8192 + 8192 + 3616.
    EXPECT_EQ(ostrel_fs_request_steps(h), 3);
    EXPECT_EQ(ostrel_fs_request_result(h), 20000);
    EXPECT_EQ(gM3.ReadSizes(), (std::vector<uint32_t>{8192, 8192, 3616}));
    const auto expected = DevicePattern(30000, 7);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin() + 5000));

    // A plain read moves everything in one step; a read past the end stops short.
    gM3.ClearReads();
    // The lambda waits for the read and then passes its handle on to be collected. From offset
    // 25000 only 5000 of the 30000 bytes remain, yet the device is asked for all 20000 in one
    // call.
    EXPECT_EQ(ostrel_fs_request_result([&] {
                  const int32_t r = ostrel_fs_read(f, 25000, out.data(), 20000, 10, nullptr);
                  ostrel_fs_request_wait(r);
                  return r;
              }()),
              5000);
    EXPECT_EQ(gM3.ReadSizes(), (std::vector<uint32_t>{20000}));
    ostrel_fs_close_sync(f);
}

TEST_F(OstrelFs, PoolsThatRunOutRefuseInsteadOfOverrunning)
{
    gM2.Put("f", {1, 2});
    std::vector<OstrelFileRecord*> open;
    // Opens the same file 64 times, which takes every record SetUp configured; the next open must
    // give null.
    for (int i = 0; i < 64; ++i) {
        OstrelFileRecord* f = ostrel_fs_open_sync("m2:f", kOstrelOpenReadOnly);
        ASSERT_NE(f, nullptr) << i;
        open.push_back(f);
    }
    EXPECT_EQ(ostrel_fs_open_sync("m2:f", kOstrelOpenReadOnly), nullptr) << "64 file records";

    gM2.CloseGate("f");
    uint8_t b;
    std::vector<int32_t> requests;
    // This read holds the worker, so the 127 size requests queued behind it can't finish. Together
    // they fill the pool of 128, and one more request returns 0.
    requests.push_back(ostrel_fs_read(open[0], 0, &b, 1, 10, nullptr));
    gM2.WaitAtGate();
    for (int i = 1; i < 128; ++i)
        requests.push_back(ostrel_fs_size(open[0], 10, nullptr));
    for (int32_t h : requests)
        ASSERT_NE(h, 0);
    EXPECT_EQ(ostrel_fs_size(open[0], 10, nullptr), 0) << "128 requests";
    gM2.OpenGate();
    // Opening the gate lets the queue drain. Each request is collected before the files are
    // closed, which returns its slot to the pool.
    for (int32_t h : requests) {
        ostrel_fs_request_wait(h);
        ostrel_fs_request_result(h);
    }
    for (OstrelFileRecord* f : open)
        EXPECT_TRUE(ostrel_fs_close_sync(f));
    EXPECT_EQ(ostrel_fs_read(open[0], 0, &b, 1, 10, nullptr), 0) << "a closed record takes no request";
}

TEST_F(OstrelFs, WholeFilesLoadAndWriteUnderTheLock)
{
    const auto data = DevicePattern(50000, 3);
    ASSERT_TRUE(ostrel_fs_write_file("saved/one.bin", data.data(), data.size()) == false)
        << "folders are not created";
    std::filesystem::create_directories(std::filesystem::path(mRoot) / "saved");
    ASSERT_TRUE(ostrel_fs_write_file("saved/one.bin", data.data(), data.size()));
    // The path differs from the written one in case and in its separator, and must still find the
    // same file.
    EXPECT_EQ(ostrel_fs_locked_file_size("SAVED\\ONE.BIN"), 50000);
    size_t size = 0;
    void* block = ostrel_fs_load_file("saved/one.bin", &size, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 50000u);
    // 128 is the default alignment, which the fixture's configuration leaves unchanged.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    EXPECT_EQ(std::memcmp(block, data.data(), size), 0);
    // The block is handed back with its size, so a caller has to keep the size that the load
    // reported.
    ostrel_fs_free(block, size);
    std::vector<uint8_t> into(50000);
    EXPECT_TRUE(ostrel_fs_read_file("saved/one.bin", into.data(), into.size()));
    EXPECT_EQ(into, data);
    EXPECT_FALSE(ostrel_fs_read_file("saved/one.bin", into.data(), 60000)) << "shorter than asked";
    EXPECT_EQ(ostrel_fs_load_file("saved/none.bin", &size, 0), nullptr);
    EXPECT_EQ(ostrel_fs_locked_file_size("saved/none.bin"), -1);

    uint64_t infoSize = 0, time = 0;
    ASSERT_TRUE(ostrel_fs_file_info("saved/one.bin", 0, &infoSize, &time));
    EXPECT_EQ(infoSize, 50000u);
    EXPECT_GT(time, 116444736000000000ull) << "after 1970";
    EXPECT_TRUE(ostrel_fs_delete_sync("saved/one.bin"));
    EXPECT_FALSE(ostrel_fs_exists_sync("saved/one.bin"));
    EXPECT_FALSE(ostrel_fs_delete_sync("saved/one.bin"));
}

// Writes the highest byte first: 10 becomes 00 00 00 0A. The vector must already hold four bytes
// at that position.
void StoreBE(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (24 - 8 * i));
}

// A "BIGF" archive of n entries with long names, so that its directory passes 2,048 bytes.
std::vector<uint8_t> Archive(int n)
{
    // Header of 16 bytes: the magic at 0, the entry count at 8 and the directory size at 12. The
    // last two are filled in once the entries are written.
    std::vector<uint8_t> dir(16, 0);
    std::memcpy(dir.data(), "BIGF", 4);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("folder/with/a/long/name/number_" + std::to_string(i) + ".bin");
    // The directory's full size is needed before the first entry is written, because every entry
    // stores an offset counted from the start of the archive. An entry takes 8 bytes plus its name
    // and a terminating zero.
    size_t dirSize = 16;
    for (const auto& name : names)
        dirSize += 8 + name.size() + 1;
    for (int i = 0; i < n; ++i) {
        const size_t at = dir.size();
        dir.resize(at + 8);
        // Each file is 10 bytes long and they follow the directory without gaps, so entry 59
        // starts at dirSize + 590.
        StoreBE(dir, at, uint32_t(dirSize + size_t(i) * 10));
        StoreBE(dir, at + 4, 10);
        dir.insert(dir.end(), names[size_t(i)].begin(), names[size_t(i)].end());
        dir.push_back(0);
    }
    StoreBE(dir, 8, uint32_t(n));
    StoreBE(dir, 12, uint32_t(dir.size()));
    dir.resize(dir.size() + size_t(n) * 10, 0xEE);
    return dir;
}

TEST_F(OstrelFs, ArchiveDirectoriesLoadCheckedAgainstTheArchive)
{
    const auto archive = Archive(60);
    // Takes off the data of 60 files at 10 bytes each. The directory comes to 2766 bytes and the
    // whole archive to 3366.
    const uint32_t dirSize = uint32_t(archive.size() - 600);
    ASSERT_GT(dirSize, 2048u);
    Write("one.big", archive);
    size_t size = 0;
    void* dir = ostrel_fs_load_big_header("one.big", 0, &size);
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(size, dirSize);
    EXPECT_EQ(std::memcmp(dir, archive.data(), size), 0);
    // The lookup ignores case: the archive stores this name in lower case.
    EXPECT_EQ(ostrel_fs_big_offset(dir, size, "FOLDER/WITH/A/LONG/NAME/NUMBER_59.BIN"), int64_t(dirSize + 590));
    ostrel_fs_free(dir, size);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated data", std::vector<uint8_t>(archive.begin(), archive.end() - 1)},
        {"truncated directory", std::vector<uint8_t>(archive.begin(), archive.begin() + 3000)},
        {"not an archive", std::vector<uint8_t>(4000, 'x')},
        {"directory larger than the file", [&] {
             auto v = archive;
             // Offset 12 holds the directory size; this value claims one byte more than the whole
             // file has.
             StoreBE(v, 12, uint32_t(v.size() + 1));
             return v;
         }()},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case. Opening the stream truncates it, so no bytes
        // of a longer earlier case remain.
        Write("bad.big", c.bytes);
        EXPECT_EQ(ostrel_fs_load_big_header("bad.big", 0, &size), nullptr) << c.what;
    }
}

} // namespace

// A FIFO or a folder where a file should be: every way in (open, whole-file load, size, write) is
// refused at once with a line naming it, never blocking the device's worker.
TEST_F(OstrelFs, SpecialFilesAreRefusedWithTheirNameAndNeverBlock)
{
    // Each way returns true when the call was refused. The lambdas capture nothing, which lets
    // them convert to plain function pointers.
    struct Way {
        const char* what;
        bool (*fails)(const char* path);
    } ways[] = {
        {"open", [](const char* p) { return ostrel_fs_open_sync(p, kOstrelOpenReadOnly) == nullptr; }},
        {"load", [](const char* p) {
             size_t size = 0;
             return ostrel_fs_load_file(p, &size, 0) == nullptr;
         }},
        {"size", [](const char* p) { return ostrel_fs_locked_file_size(p) == -1; }},
        {"write", [](const char* p) { return !ostrel_fs_write_file(p, "x", 1); }},
    };
    std::filesystem::create_directories(std::filesystem::path(mRoot) / "special");
    int n = 0;
    for (const bool fifo : {true, false}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(fifo ? "FIFO " : "folder ") + way.what);
            // The counter gives every combination a path of its own: 0 to 3 are FIFOs, 4 to 7
            // folders.
            const std::string name = "special/file" + std::to_string(n++) + ".bin";
            const std::string onDisk = mRoot + "/" + name;
            if (fifo)
                ASSERT_EQ(mkfifo(onDisk.c_str(), 0600), 0);
            else
                std::filesystem::create_directories(onDisk);
            bool failed = false;
            testing::internal::CaptureStderr();
            // Opening a FIFO that has no writer normally blocks, so the call gets a limit of five
            // seconds, and a release step is supplied for a FIFO that does block.
            EXPECT_TRUE(testsupport::FinishesWithin(
                std::chrono::seconds(5), [&] { failed = way.fails(name.c_str()); },
                [&] { testsupport::ReleaseFifo(onDisk); }))
                << "blocked";
            // The capture ends before the checks, so that their own failure messages aren't
            // swallowed.
            const std::string printed = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(failed);
            // The line must name the full path on disk, not the relative name that was passed in.
            EXPECT_NE(printed.find("nightrun: " + onDisk + ": " + (fifo ? "a FIFO" : "a directory") +
                                   ", not a regular file; refused"),
                      std::string::npos)
                << printed;
        }
    }
}
