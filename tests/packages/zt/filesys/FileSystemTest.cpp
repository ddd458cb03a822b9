/*
 * Drives the file system from resolving a path to opening, reading, writing and closing, largely
 * through AsyncRequest objects that a device thread serves while the test waits. Paths pass
 * through the search path, the device prefixes and the content root on disk. Where a test must
 * decide when a read finishes, it uses a memory driver whose gate holds that read. A request's
 * results are looked at after a wait on it has returned. The manager, the clock source and the
 * memory driver are reached through global calls, so a test that changes them has to think of what
 * it leaves behind.
 */
#include "FileSystemFixture.h"

#include "host/Clock.h"
#include "packages/zt/thread/Deadline.h"

#include <atomic>
#include <thread>

using namespace fstest;

namespace {

class FileSystem : public DiskRoot {};

// Filled in by callbacks on the device thread and read by the test thread, hence the lock around
// both uses. It must outlive the requests that carry its address as user data.
struct Completion {
    std::mutex lock;
    std::vector<int> order;
    std::thread::id thread;
};

// Uses the request's priority as its label, so a test that gives its requests different priorities
// can read the order of completion from the list.
void Record(AsyncRequest* r)
{
    auto* c = static_cast<Completion*>(r->GetUserData());
    std::lock_guard<std::mutex> g(c->lock);
    c->order.push_back(r->GetPriority());
    c->thread = std::this_thread::get_id();
}

} // namespace

TEST_F(FileSystem, ReadsThroughTheDiskDeviceAsynchronouslyWithCallbacks)
{
    const auto data = Pattern(10000);
    Write("data/file.bin", data);

    Completion c;
    AsyncRequest open;
    // The open carries priority 0 and the read below carries 7. That is how the list {0, 7} at the
    // end shows both callbacks ran, once each and in this order.
    open.Open("C:/data/file.bin", 0, &Record, &c, 0);
    File* file = open.WaitForHandle();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(open.GetStatus(), 1);
    EXPECT_EQ(file->GetSize(), data.size());
    EXPECT_EQ(file->GetDriver(), &DiskDriver::Instance());

    std::vector<uint8_t> got(4000);
    AsyncRequest read;
    read.Read(file, got.data(), 3000, 4000, &Record, &c, 7);
    EXPECT_EQ(read.WaitForTransfer(), 4000u);
    EXPECT_EQ(read.GetStatus(), 1);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 3000));
    // The position follows the last transfer: offset 3000 plus 4000 bytes.
    EXPECT_EQ(file->GetOuterPosition(), 7000u);

    // A read past the end stops short.
    EXPECT_EQ(ReadAll(file, 9000, 5000).size(), 1000u);
    CloseWait(file);

    std::lock_guard<std::mutex> g(c.lock);
    EXPECT_EQ(c.order, (std::vector<int>{0, 7}));
    EXPECT_NE(c.thread, std::this_thread::get_id()); // callbacks run on the device thread
}

TEST_F(FileSystem, MissingFileFailsWithMinusTwoAndNoHandle)
{
    for (const char* path : {"C:/nothing.bin", "nothing.bin", "nodevice:/x.bin", "C:/data", "null:/x.bin", ""}) {
        // Makes "C:/data" a real folder, so that this path fails for being a folder and not merely
        // for being absent. Repeating the call for each path does no harm.
        std::filesystem::create_directories(mRoot + "/data");
        AsyncRequest r;
        std::atomic<int> calls{0};
        // The callback has to run exactly once for a failed open too; a caller that only listens
        // for callbacks would otherwise never learn of the failure. The lambda captures nothing,
        // so it converts to a plain function pointer and gets the counter through the user data.
        r.Open(path, 0, [](AsyncRequest* q) { ++*static_cast<std::atomic<int>*>(q->GetUserData()); }, &calls, 0);
        EXPECT_EQ(r.WaitForHandle(), nullptr) << path;
        EXPECT_EQ(r.GetStatus(), -2) << path;
        EXPECT_EQ(calls.load(), 1) << path;
    }
}

TEST_F(FileSystem, PathsResolveWithoutRegardToCaseAndSeparators)
{
    Write("GLOBAL/INGAMEA.BUN", {1, 2, 3});
    Write("Audio/Speech/Bank.big", {4, 5});
    // The two files have different sizes, 3 and 2 bytes, so the size also proves that a spelling
    // led to the right file.
    const struct {
        const char* path;
        size_t size;
    } cases[] = {
        {"Global\\InGameA.bun", 3},   // search path, backslashes
        {"c:/global/ingamea.bun", 3}, // lower-case prefix
        {"C:\\GLOBAL\\INGAMEA.BUN", 3},
        {"./global/InGameA.BUN", 3},  // leading "./" dropped
        {".\\AUDIO\\speech\\bank.BIG", 2},
        {"/audio//speech/bank.big", 2}, // leading separator: tried as C: + path
        {"C:audio/speech/bank.big", 2},
    };
    for (const auto& c : cases) {
        int status = 0;
        File* f = OpenWait(c.path, 0, &status);
        ASSERT_NE(f, nullptr) << c.path;
        EXPECT_EQ(f->GetSize(), c.size) << c.path;
        CloseWait(f);
        EXPECT_TRUE(FileExists(c.path)) << c.path;
        EXPECT_EQ(GetFileSize(c.path), c.size) << c.path;
    }
    // A name that is only the beginning of an existing one must not match: "ingamea.bu" against
    // "INGAMEA.BUN".
    EXPECT_FALSE(FileExists("global/ingamea.bu"));
    // A missing file has size 0, so the size alone cannot tell it from an empty file.
    EXPECT_EQ(GetFileSize("global/missing"), 0u);
}

TEST_F(FileSystem, PathsStayInsideTheRoot)
{
    Write("inside.txt", {1});
    // The folder lies beside the root and its name begins with the root's whole name. Comparing
    // the two paths as plain text, without a separator at the end of the root, would take it for a
    // folder inside.
    const std::string outside = mRoot + "-outside";
    std::filesystem::create_directories(outside);
    { std::ofstream(outside + "/secret.txt") << "x"; }
    std::filesystem::create_symlink(outside, mRoot + "/escape");
    std::filesystem::create_symlink(mRoot + "/inside.txt", mRoot + "/alias.txt");

    // Refusal does not depend on where a path would end up: "C:\sub\..\inside.txt" would name an
    // existing file if the ".." were folded away, and it still has to fail. The "escape" entries
    // contain no ".." and get out through the link alone, once in another case.
    const char* refused[] = {
        "../vfs-outside/secret.txt", "C:/../secret.txt", "C:\\sub\\..\\inside.txt",
        "escape/secret.txt", "C:/ESCAPE/SECRET.TXT", "\\\\server\\share\\inside.txt",
        "/etc/passwd", "D:/inside.txt",
    };
    for (const char* path : refused) {
        int status = 0;
        EXPECT_EQ(OpenWait(path, 0, &status), nullptr) << path;
        EXPECT_EQ(status, -2) << path;
    }
    // Creating through a link that leads outside is refused as well.
    EXPECT_EQ(OpenWait("escape/new.txt", kOpenWrite | kOpenCreateAlways), nullptr);
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
    // A link that stays inside is followed.
    File* f = OpenWait("alias.txt");
    ASSERT_NE(f, nullptr);
    CloseWait(f);
    // This folder is not under mRoot, so removing the root would leave it behind.
    std::filesystem::remove_all(outside);
}

TEST_F(FileSystem, OpenFlagsCreateTruncateAndWrite)
{
    const auto data = Pattern(3000, 5);
    File* f = OpenWait("C:/out/new.bin", kOpenWrite | kOpenCreateNew);
    EXPECT_EQ(f, nullptr); // the folder does not exist
    // Created in upper case while the opens say "out". The new file must land in this folder,
    // which reading back "OUT/new.bin" confirms.
    std::filesystem::create_directories(mRoot + "/OUT");
    f = OpenWait("C:/out/new.bin", kOpenWrite | kOpenCreateNew);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 0u);
    // One request object serves all the writes of this test. It is used again only after the wait
    // on its previous transfer has returned.
    AsyncRequest w;
    w.Write(f, data.data(), 0, data.size(), nullptr, nullptr, 0);
    EXPECT_EQ(w.WaitForTransfer(), data.size());
    EXPECT_EQ(f->GetSize(), data.size()); // refreshed after the write
    CloseWait(f);
    EXPECT_EQ(ReadBack("OUT/new.bin"), data);

    // Create-new fails on an existing file; read-only opens cannot write.
    EXPECT_EQ(OpenWait("C:/out/new.bin", kOpenWrite | kOpenCreateNew), nullptr);
    f = OpenWait("C:/out/new.bin");
    ASSERT_NE(f, nullptr);
    w.Write(f, data.data(), 0, 10, nullptr, nullptr, 0);
    EXPECT_EQ(w.WaitForTransfer(), 0u);
    CloseWait(f);

    // Truncating needs write access; create-always overwrites.
    EXPECT_EQ(OpenWait("C:/out/new.bin", kOpenTruncateExisting), nullptr);
    f = OpenWait("C:/out/new.bin", kOpenWrite | kOpenTruncateExisting);
    ASSERT_NE(f, nullptr);
    // The file held 3000 bytes before this open, so 0 shows that the truncation happened during
    // the open itself.
    EXPECT_EQ(f->GetSize(), 0u);
    CloseWait(f);
    EXPECT_EQ(OpenWait("C:/out/missing.bin", kOpenWrite | kOpenTruncateExisting), nullptr);
    f = OpenWait("C:/out/always.bin", kOpenWrite | kOpenCreateAlways);
    ASSERT_NE(f, nullptr);
    // The 100 is a position in the file, not in the source: data[0] to data[49] land at 100 to
    // 149. The file was empty, so its size becomes 100 + 50 = 150.
    w.Write(f, data.data(), 100, 50, nullptr, nullptr, 0);
    EXPECT_EQ(w.WaitForTransfer(), 50u);
    EXPECT_EQ(f->GetSize(), 150u);
    CloseWait(f);
}

TEST_F(FileSystem, ZeroByteReadFinishesAtOnce)
{
    Write("a.bin", {1, 2, 3});
    File* f = OpenWait("a.bin");
    ASSERT_NE(f, nullptr);
    AsyncRequest r;
    uint8_t byte = 0xEE;
    // Asks for 0 bytes at offset 1. The file holds 2 there, so the marker 0xEE would change if
    // anything were copied. The request must still end with status 1, as a success and not as a
    // failure or an endless wait.
    r.Read(f, &byte, 1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(r.WaitForStatus(), 1);
    EXPECT_EQ(r.GetBytesTransferred(), 0u);
    EXPECT_EQ(byte, 0xEE);
    CloseWait(f);
}

TEST_F(FileSystem, SearchPathIsTriedInOrder)
{
    MemoryDriver& mem = Memory();
    mem.Put("both.bin", {9, 9});
    mem.Put("memonly.bin", {7});
    Write("both.bin", {1, 2, 3});
    Write("diskonly.bin", {1});
    Manager* m = Manager::Get();
    // With true the new entry goes in front of the existing "C:"; with false, as in the next test,
    // it goes to the end.
    ASSERT_TRUE(m->AddSearchPath("mem:", true));
    char text[256];
    ASSERT_TRUE(m->GetSearchPath(text, sizeof text));
    EXPECT_STREQ(text, "mem:;C:");

    File* f = OpenWait("both.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetDriver(), &mem); // the first entry wins
    EXPECT_EQ(ReadAll(f), (std::vector<uint8_t>{9, 9}));
    CloseWait(f);
    f = OpenWait("diskonly.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetDriver(), &DiskDriver::Instance());
    CloseWait(f);
    EXPECT_EQ(GetFileSize("memonly.bin"), 1u);
    // An explicit device is not searched.
    EXPECT_EQ(OpenWait("C:/memonly.bin"), nullptr);
    mem.Remove("both.bin");
    mem.Remove("memonly.bin");
}

TEST_F(FileSystem, SearchPathEntriesLoseTrailingSlash)
{
    Write("sub/x.bin", {1, 2});
    Manager* m = Manager::Get();
    // Replaces the whole list, so "C:/sub" becomes entry 0 and no plain "C:" is left until the
    // next call adds it.
    ASSERT_TRUE(m->SetSearchPath("C:/sub/"));
    EXPECT_STREQ(m->GetSearchPathEntry(0), "C:/sub");
    ASSERT_TRUE(m->AddSearchPath("C:\\", false));
    char text[256];
    ASSERT_TRUE(m->GetSearchPath(text, sizeof text));
    EXPECT_STREQ(text, "C:/sub;C:");
    DeviceQueue* device = nullptr;
    EXPECT_STREQ(m->GetSearchPathEntry(1, &device), "C:");
    EXPECT_EQ(device, m->FindDevice("c:"));
    EXPECT_EQ(GetFileSize("x.bin"), 2u);      // through C:/sub
    // The first entry gives C:/sub/sub/x.bin, which does not exist, so the lookup has to go on to
    // the second, which gives C:/sub/x.bin.
    EXPECT_EQ(GetFileSize("sub/x.bin"), 2u);  // through C:
    // Both slots are in use: a third entry is refused and the path stays.
    EXPECT_FALSE(m->AddSearchPath("mem:", true));
    ASSERT_TRUE(m->GetSearchPath(text, sizeof text));
    EXPECT_STREQ(text, "C:/sub;C:");
}

TEST_F(FileSystem, DevicePrefixesMatchInAnyCase)
{
    Manager* m = Manager::Get();
    DeviceQueue* c = m->FindDevice("C:/x");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m->FindDevice("c:\\x"), c);
    EXPECT_EQ(m->FindDevice("NULL:"), m->GetDefaultDevice());
    // A path without a colon belongs to the default device, the same one that "NULL:" names. An
    // unknown prefix gives null instead, so callers can tell the two apart.
    EXPECT_EQ(m->FindDevice("no/colon"), m->GetDefaultDevice());
    EXPECT_EQ(m->FindDevice("zz:/x"), nullptr);
    Memory();
    EXPECT_EQ(m->FindDevice("MeM:x")->GetDriver(), &Memory());
}

TEST_F(FileSystem, EqualPrioritiesKeepOrderAndHigherOvertakes)
{
    MemoryDriver& mem = Memory();
    mem.Put("gate.bin", {1});
    mem.Put("data.bin", Pattern(64));
    File* gate = OpenWait("mem:gate.bin");
    File* data = OpenWait("mem:data.bin");
    ASSERT_TRUE(gate && data);

    mem.CloseGate("gate.bin");
    Completion c;
    uint8_t sink[4][64];
    AsyncRequest blocker, a, b, high;
    // Has the lowest priority of all and still finishes first, because the device has already
    // taken it when the others arrive. Priority orders waiting requests; it does not interrupt a
    // running one.
    blocker.Read(gate, sink[0], 0, 1, &Record, &c, -5);
    // Without this wait the blocker could still be in the queue, and the requests below would
    // overtake it.
    mem.WaitUntilHeldAtGate();
    a.Read(data, sink[1], 0, 64, &Record, &c, 1);
    b.Read(data, sink[2], 0, 64, &Record, &c, 1);
    high.Read(data, sink[3], 0, 64, &Record, &c, 2);
    // Deadline 0 reports the status at once.
    EXPECT_EQ(a.Wait(0), 0);
    EXPECT_EQ(high.Wait(0), 0);
    // Lowering a waiting request's priority moves it behind the others.
    AsyncRequest low;
    uint8_t lowSink[64];
    low.Read(data, lowSink, 0, 64, &Record, &c, 3);
    // Left at 3 it would be served before high. Record reads the priority at completion, so the
    // list shows the new value 0, at the end.
    low.SetPriority(0);
    mem.OpenGate();
    for (AsyncRequest* r : {&blocker, &a, &b, &high, &low})
        EXPECT_EQ(r->WaitForStatus(), 1);
    {
        std::lock_guard<std::mutex> g(c.lock);
        EXPECT_EQ(c.order, (std::vector<int>{-5, 2, 1, 1, 0}));
    }
    CloseWait(gate);
    CloseWait(data);
}

TEST_F(FileSystem, WaitWithPassedDeadlineReturnsPending)
{
    MemoryDriver& mem = Memory();
    mem.Put("gate.bin", {1});
    File* gate = OpenWait("mem:gate.bin");
    ASSERT_NE(gate, nullptr);
    host::UseManualClock(5'000'000'000ull);
    // A destructor puts the real clock back even when a failed ASSERT leaves the test early; later
    // tests would otherwise run on a clock that stands still.
    struct RestoreClock {
        ~RestoreClock() { host::SetClockSource(nullptr); }
    } restore;
    mem.CloseGate("gate.bin");
    AsyncRequest r;
    uint8_t byte = 0;
    r.Read(gate, &byte, 0, 1, nullptr, nullptr, 0);
    mem.WaitUntilHeldAtGate();
    // The manual clock does not move by itself, so this value is still the current tick when Wait
    // compares against it.
    const uint32_t now = zt::core::thread::GetTickCount();
    EXPECT_EQ(r.Wait(now), 0);     // the deadline has been reached
    EXPECT_EQ(r.Wait(now - 1), 0); // and passed
    mem.OpenGate();
    EXPECT_EQ(r.Wait(zt::core::thread::kDeadlineForever), 1);
    EXPECT_EQ(byte, 1);
    AsyncRequest never;
    // A request that was never submitted answers -3, and WaitForStatus returns as well instead of
    // waiting for a completion that cannot come.
    EXPECT_EQ(never.Wait(0), -3);
    EXPECT_EQ(never.WaitForStatus(), -3);
    CloseWait(gate);
}

TEST_F(FileSystem, ReadsLargerThanTheDriverLimitCycleThroughTheQueue)
{
    MemoryDriver& mem = Memory();
    const auto data = Pattern(1000, 3);
    mem.Put("big.bin", data);
    mem.SetMaxTransfer(128);
    File* f = OpenWait("mem:big.bin");
    ASSERT_NE(f, nullptr);
    // The counter runs on across reads, so only the difference belongs to this one.
    const int before = mem.ReadCalls();
    EXPECT_EQ(ReadAll(f, 0, 1000), data);
    EXPECT_EQ(mem.ReadCalls() - before, 8); // 7 x 128 + 104
    // The limit sits on the driver, not on the file, and would go on cutting up the reads of later
    // users.
    mem.SetMaxTransfer(kNoTransferLimit);
    CloseWait(f);
    mem.Remove("big.bin");
}

TEST_F(FileSystem, DiskDirectoryOperations)
{
    Write("Dir/a.TXT", {1, 2, 3});
    Write("Dir/b.txt", {1});
    Write("Dir/c.bin", {1});
    DiskDriver& disk = DiskDriver::Instance();
    FindInfo info;
    void* find = disk.FindFirst("C:/dir/*.txt", &info);
    ASSERT_NE(find, nullptr);
    // FindFirst already delivers the first match, so the list starts with it and FindNext adds the
    // rest.
    std::vector<std::string> names{info.name};
    EXPECT_EQ(info.size, 3u);
    while (disk.FindNext(find, &info))
        names.push_back(info.name);
    EXPECT_TRUE(disk.FindClose(find));
    EXPECT_EQ(names, (std::vector<std::string>{"a.TXT", "b.txt"}));
    // No match gives null, and then there is no search to close.
    EXPECT_EQ(disk.FindFirst("C:/dir/*.wav", &info), nullptr);
    find = disk.FindFirst("C:/*", &info);
    ASSERT_NE(find, nullptr);
    EXPECT_STREQ(info.name, "Dir");
    EXPECT_EQ(info.flags & FindInfo::kDirectory, uint32_t(FindInfo::kDirectory));
    disk.FindClose(find);

    EXPECT_TRUE(disk.MakeDirectory("C:/dir/new"));
    // Moves the file into another folder. The source is found in any case, while the target takes
    // its name as written here.
    EXPECT_TRUE(disk.Rename("C:/DIR/B.TXT", "C:/dir/new/moved.txt"));
    EXPECT_EQ(ReadBack("Dir/new/moved.txt"), (std::vector<uint8_t>{1}));
    EXPECT_FALSE(disk.RemoveDirectory("C:/dir/new")); // not empty
    EXPECT_TRUE(disk.Delete("c:/dir/new/MOVED.txt"));
    EXPECT_TRUE(disk.RemoveDirectory("C:/dir/new"));
    EXPECT_FALSE(disk.Delete("C:/../x"));
    EXPECT_FALSE(disk.MakeDirectory("C:/../x"));
}
