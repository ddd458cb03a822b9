// The "discu:" device: files served from archive files through the disc directory.
#include "game/core/file/DisculatorDriver.h"

#include "formats/DiscWriter.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using fstest::Pattern;
using nrtools::DiscEntry;
using nrtools::DiscFile;
using nrtools::DiscImage;
using zt::core::filesys::File;

// Builds a small disc on the test's disk root and reads it back through DisculatorDriver. Most
// tests follow one path: WriteDisc puts the files in place, LoadDirectory reads the directory and
// opens the archives, and Open yields a handle together with the archive file that moves the data.
class DiscDevice : public fstest::DiskRoot {
protected:
    void TearDown() override
    {
        // Outstanding reads are waited for and cached handles dropped first, before the base class
        // tears down the disk root that the files live in.
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }

    // Writes the directory, the archive list and the archives under folder (with its separator).
    void WriteDisc(const DiscImage& image, const std::string& folder = "SKD/")
    {
        Write(folder + "ZDIR.BIN", image.directory);
        Write(folder + "NAMES.HOO", std::vector<uint8_t>(image.names.begin(), image.names.end()));
        // An archive without a name gets no file. StandardDisc uses this for archive 3, so that
        // lost.bin has a directory entry but no archive to read from.
        for (const nrtools::DiscArchive& a : image.archives)
            if (!a.name.empty())
                Write(folder + a.name, a.bytes);
    }

    // Reads the whole entry through the driver, the archive file moving the data.
    static std::vector<uint8_t> ReadEntry(DisculatorDriver& d, const char* path)
    {
        // Open returns the driver's own handle and, through outer, the archive's File. The driver
        // only works out positions; Read needs the driver and handle of that File to fetch the
        // bytes.
        File* outer = nullptr;
        void* h = d.Open(path, 0, &outer);
        if (!h || !outer)
            return {};
        std::vector<uint8_t> out(d.GetSize(h));
        const uint32_t got = d.Read(h, out.data(), uint32_t(out.size()), outer->GetDriver(), outer->GetHandle());
        // Cutting the buffer to the count delivered makes a short read show up as unequal vectors
        // in the caller.
        out.resize(got);
        d.Close(h);
        return out;
    }

    const std::vector<uint8_t> mInGame = Pattern(5000, 1);
    const std::vector<uint8_t> mRoad = Pattern(70000, 2);
    // The two copies of dup.bin have the same length but different bytes, so the content alone
    // tells which copy was read.
    const std::vector<uint8_t> mNear = Pattern(300, 3);
    const std::vector<uint8_t> mFar = Pattern(300, 4);

    DiscImage StandardDisc()
    {
        // The number after each content is the index of its archive in the name list below. The
        // name dup.bin is stored twice, in archives 0 and 2, to give the driver a choice by
        // distance.
        return nrtools::WriteDisc({{"Global\\InGameA.bun", mInGame, 0},
                                   {"tracks/Road1.bin", mRoad, 1},
                                   {"dup.bin", mNear, 0},
                                   {"dup.bin", mFar, 2},
                                   {"lost.bin", Pattern(10, 5), 3}},
                                  {"ZZDATA0.BIN", "ZZDATA1.BIN", "ZZDATA2.BIN", ""}, 1000);
    }
};

TEST_F(DiscDevice, LoadsTheDirectoryAndOpensTheNamedArchives)
{
    WriteDisc(StandardDisc());
    DisculatorDriver d;
    ASSERT_TRUE(d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
    // All five entries count, including lost.bin, whose archive cannot be opened. Loading succeeds
    // all the same, and only lookups of that entry fail.
    EXPECT_EQ(d.GetDirectory().Count(), 5u);
    EXPECT_NE(d.GetArchive(0), nullptr);
    EXPECT_NE(d.GetArchive(1), nullptr);
    EXPECT_NE(d.GetArchive(2), nullptr);
    EXPECT_EQ(d.GetArchive(3), nullptr) << "a command other than Outfile: leaves its slot empty";
    EXPECT_EQ(d.GetArchive(4), nullptr);
    EXPECT_EQ(ReadEntry(d, "Global\\InGameA.bun"), mInGame);
    // The entry was written with a forward slash and other letter case, so this lookup also
    // depends on name folding.
    EXPECT_EQ(ReadEntry(d, "tracks\\road1.BIN"), mRoad);
    EXPECT_EQ(d.FindEntry("lost.bin"), nullptr) << "its archive is not open";
    File* outer = nullptr;
    EXPECT_EQ(d.Open("lost.bin", 0, &outer), nullptr);
}

TEST_F(DiscDevice, NamesDifferingInCaseSeparatorsOrPrefixFindOneEntry)
{
    WriteDisc(StandardDisc());
    DisculatorDriver d;
    ASSERT_TRUE(d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
    // The lookups below are compared by address, so each spelling must lead to this very entry and
    // not merely to one with equal content.
    const DiscDirectory::Entry* expected = d.FindEntry("Global\\InGameA.bun");
    ASSERT_NE(expected, nullptr);
    for (const char* path : {"GLOBAL\\INGAMEA.BUN", "global/ingamea.bun", "discu:Global\\InGameA.bun",
                             "discu:/Global/InGameA.bun", "\\Global\\InGameA.bun", "discu:\\\\global/INGAMEA.bun"}) {
        EXPECT_EQ(d.FindEntry(path), expected) << path;
        File* outer = nullptr;
        void* h = d.Open(path, 0, &outer);
        ASSERT_NE(h, nullptr) << path;
        EXPECT_EQ(outer, d.GetArchive(0));
        EXPECT_EQ(d.GetSize(h), mInGame.size());
        d.Close(h);
    }
    // The prefix is only dropped in its exact spelling.
    EXPECT_EQ(d.FindEntry("DISCU:Global\\InGameA.bun"), nullptr);
    // Each handle opened in the loop was closed again, and FindEntry takes none, so the count is
    // back at zero.
    EXPECT_EQ(d.GetOpenHandles(), 0);
}

TEST_F(DiscDevice, TheNearestCopyIsReadAndSeeksAreCounted)
{
    const DiscImage image = StandardDisc();
    WriteDisc(image);
    DisculatorDriver d;
    ASSERT_TRUE(d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
    d.Start();
    EXPECT_EQ(ReadEntry(d, "dup.bin"), mNear) << "from sector 0 the copy in the first archive is nearest";

    // Reading the road (archive 1) moves the head past the middle of the disc; archive 2's copy of
    // dup.bin is then the nearer one.
    const DiscDirectory::Entry* road = d.FindEntry("tracks/Road1.bin");
    ASSERT_NE(road, nullptr);
    const uint64_t before = d.GetSeekDistance();
    // Both values must be taken before the read, because reading moves the head and adds to the
    // distance.
    const uint32_t lastBefore = d.GetLastSector();
    EXPECT_EQ(ReadEntry(d, "tracks/Road1.bin"), mRoad);
    // The read adds the gap between the old head position and the road's first sector. The
    // subtraction is unsigned and relies on the road lying after the head.
    EXPECT_EQ(d.GetSeekDistance(), before + (road->sector - lastBefore));
    // The head ends 34 sectors past the start of the entry, since 70000 / 2048 is 34 in whole
    // numbers.
    EXPECT_EQ(d.GetLastSector(), 70000 / 2048 + road->sector);
    EXPECT_EQ(ReadEntry(d, "dup.bin"), mFar);
}

TEST_F(DiscDevice, SeeksBeyondTheSizeAreRefused)
{
    WriteDisc(StandardDisc());
    DisculatorDriver d;
    ASSERT_TRUE(d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
    File* outer = nullptr;
    void* h = d.Open("Global\\InGameA.bun", 0, &outer);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.Seek(h, 4000, 0, outer->GetDriver(), outer->GetHandle()), 4000u);
    // One byte past the size of 5000 is refused: the position stays at 4000 and is returned,
    // rather than being clamped to the end.
    EXPECT_EQ(d.Seek(h, 5001, 0, outer->GetDriver(), outer->GetHandle()), 4000u);
    EXPECT_EQ(d.GetBaseOffset(h), 4000u);
    std::vector<uint8_t> tail(2000);
    // Only 5000 - 4000 = 1000 bytes are left, so a request for 2000 gets 1000. The read after it
    // starts at the end and returns 0, which is not an error.
    EXPECT_EQ(d.Read(h, tail.data(), 2000, outer->GetDriver(), outer->GetHandle()), 1000u) << "clamped to the size";
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 1000, mInGame.begin() + 4000));
    EXPECT_EQ(d.Read(h, tail.data(), 2000, outer->GetDriver(), outer->GetHandle()), 0u);
    d.Close(h);
    EXPECT_EQ(d.Open("Global\\InGameA.bun", zt::core::filesys::kOpenWrite, &outer), nullptr) << "read-only";
}

TEST_F(DiscDevice, DirectoriesThatDoNotHoldWhatTheyClaimAreRefused)
{
    // The second field is the archive number. 29 is the highest one accepted, and the rows below
    // try 30 and the largest 32-bit value.
    const DiscEntry fine{0x1234, 29, 0, 0, 10, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DiscDirectory::Error error;
    } cases[] = {
        {"archive 29", nrtools::WriteDiscDirectory({fine}), DiscDirectory::kOk},
        {"archive 30", nrtools::WriteDiscDirectory({fine, {0x1235, 30, 0, 0, 10, 0}}), DiscDirectory::kBadArchive},
        {"archive 2^32-1", nrtools::WriteDiscDirectory({{1, 0xFFFFFFFFu, 0, 0, 1, 0}}), DiscDirectory::kBadArchive},
        {"empty", {}, DiscDirectory::kOk},
        {"one byte short", [&] {
             auto v = nrtools::WriteDiscDirectory({fine, fine});
             // Two 24-byte entries less one byte are 47 bytes, which hold one whole entry. The
             // incomplete rest is ignored and is no reason to refuse.
             v.pop_back();
             return v;
         }(),
         DiscDirectory::kOk},
        {"trailing byte", [&] {
             auto v = nrtools::WriteDiscDirectory({fine});
             // 25 bytes also give one entry, with the odd byte left unused.
             v.push_back(0);
             return v;
         }(),
         DiscDirectory::kOk},
    };
    for (const Case& c : cases) {
        DisculatorDriver d;
        EXPECT_EQ(d.SetDirectory(c.bytes.data(), c.bytes.size()), c.error) << c.what;
        if (c.error == DiscDirectory::kOk) {
            EXPECT_EQ(d.GetDirectory().Count(), c.bytes.size() / 24) << c.what; // whole entries only
        }
        if (c.error != DiscDirectory::kOk) {
            // One bad entry empties the whole directory. In the "archive 30" row the first entry
            // is good, yet none is kept.
            EXPECT_EQ(d.GetDirectory().Count(), 0u) << c.what;
        }
    }

    // Through the file: a refused directory makes the load fail.
    Write("BAD/ZDIR.BIN", nrtools::WriteDiscDirectory({{1, 30, 0, 0, 1, 0}}));
    DisculatorDriver d;
    EXPECT_FALSE(d.LoadDirectory("BAD\\ZDIR.BIN", "BAD\\"));
    // A directory file that does not exist fails the load just as a refused one does.
    EXPECT_FALSE(d.LoadDirectory("NONE\\ZDIR.BIN", "NONE\\"));
    // Creation passes the failed load on as null, so a caller never gets a device without a usable
    // directory.
    EXPECT_EQ(CreateDisculatorDriver("BAD\\ZDIR.BIN", "BAD\\"), nullptr);
}

TEST_F(DiscDevice, EntriesBeyondTheirArchiveDoNotOpen)
{
    DiscImage image = StandardDisc();
    WriteDisc(image);
    // An entry that claims bytes past the end of ZZDATA0.BIN, and one placed past it.
    const uint32_t units = uint32_t(image.archives[0].bytes.size() / 2048);
    std::vector<DiscEntry> entries = image.entries;
    // Starts at the beginning and claims one byte more than the archive's whole units hold.
    entries.push_back({nrtools::DiscNameKey("LONG.BIN"), 0, 0, 0, units * 2048 + 1, 0});
    entries.push_back({nrtools::DiscNameKey("PAST.BIN"), 0, units, 0, 1, 0});
    // The start alone is 0xFFFFFFFF * 2048, close to 8 TiB. Computed in 32 bits it would lose its
    // upper part, so the bounds check has to be done in 64 bits.
    entries.push_back({nrtools::DiscNameKey("WRAP.BIN"), 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0});
    // Fills exactly the last unit: (units - 1) * 2048 + 2048 equals units * 2048, the largest end
    // that is allowed.
    entries.push_back({nrtools::DiscNameKey("EDGE.BIN"), 0, units - 1, 0, 2048, 0});
    // Replaces only the directory. The archives keep their size, which is what puts the first
    // three added entries out of bounds.
    Write("SKD/ZDIR.BIN", nrtools::WriteDiscDirectory(entries));
    DisculatorDriver d;
    ASSERT_TRUE(d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
    File* outer = nullptr;
    for (const char* name : {"long.bin", "past.bin", "wrap.bin"})
        EXPECT_EQ(d.Open(name, 0, &outer), nullptr) << name;
    void* h = d.Open("edge.bin", 0, &outer);
    EXPECT_NE(h, nullptr) << "an entry that ends exactly at the archive's end opens";
    d.Close(h);
}

// An outer file that delivers at most `limit` bytes per read.
class StingyDriver final : public zt::core::filesys::DeviceDriver {
public:
    explicit StingyDriver(uint32_t limit) : DeviceDriver("stingy:"), mLimit(limit) {}
    void* Open(const char*, uint32_t, File**) override { return this; }
    void Close(void*) override {}
    uint32_t Read(void*, void* buffer, uint32_t count, DeviceDriver*, void*) override
    {
        // Attempts that deliver nothing are counted too, which lets the test see that a limit of 0
        // still comes to an end.
        ++reads;
        const uint32_t n = count < mLimit ? count : mLimit;
        std::memset(buffer, 0x5A, n);
        return n;
    }
    uint64_t Seek(void*, uint64_t position, int, DeviceDriver*, void*) override
    {
        // Positions are kept in order, so the first is where a read began and the second is where
        // its retry went on.
        seeks.push_back(position);
        return position;
    }
    uint64_t GetSize(void*) override { return 1u << 30; }
    int reads = 0;
    std::vector<uint64_t> seeks;

private:
    uint32_t mLimit;
};

TEST_F(DiscDevice, ShortReadsAreRetriedABoundedNumberOfTimes)
{
    WriteDisc(StandardDisc());
    DisculatorDriver d;
    ASSERT_TRUE(d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
    const DiscDirectory::Entry* road = d.FindEntry("tracks/Road1.bin");
    ASSERT_NE(road, nullptr);
    // Each row asks for 1000 bytes. With a limit of 600 the first attempt brings 600 and the
    // second the remaining 400. With a limit of 100 the attempts run out first, and the driver
    // returns what it has so far.
    struct Case {
        uint32_t limit;
        uint32_t expected;
        int reads;
    } cases[] = {
        {0, 0, DisculatorDriver::kMaxReadAttempts},                 // a read that never completes ends
        {100, 100 * DisculatorDriver::kMaxReadAttempts, DisculatorDriver::kMaxReadAttempts},
        {600, 1000, 2},                                              // the second attempt reads the rest
        {5000, 1000, 1},
    };
    for (const Case& c : cases) {
        File* outer = nullptr;
        // Opened again for each row, so that the position starts at 0 and the first seek falls on
        // the entry's first byte.
        void* h = d.Open("tracks/Road1.bin", 0, &outer);
        ASSERT_NE(h, nullptr);
        StingyDriver stingy(c.limit);
        std::vector<uint8_t> out(1000);
        // The same object serves as driver and as handle. The archive file that Open returned is
        // not used, so no real data is read here.
        EXPECT_EQ(d.Read(h, out.data(), 1000, &stingy, &stingy), c.expected) << c.limit;
        EXPECT_EQ(stingy.reads, c.reads) << c.limit;
        ASSERT_FALSE(stingy.seeks.empty());
        EXPECT_EQ(stingy.seeks[0], road->ByteOffset());
        if (stingy.seeks.size() > 1) {
            // The retry begins after the bytes already received: 600 further on for a limit of
            // 600, and at the same place for a limit of 0.
            EXPECT_EQ(stingy.seeks[1], road->ByteOffset() + std::min(c.limit, 1000u)) << "retries continue";
        }
        // The position moves by the bytes delivered and not by the 1000 requested, so a later read
        // would continue without a gap.
        EXPECT_EQ(d.GetBaseOffset(h), c.expected);
        d.Close(h);
    }
}

// The one device of the process, registered with the core file system: the whole road of a read.
TEST_F(DiscDevice, FilesAreServedFromTheDiscBeforeTheFolder)
{
    DiscImage image = nrtools::WriteDisc({{"Global\\DiscOnly.bun", mInGame, 0},
                                          {"Global\\Both.bin", mNear, 0},
                                          {"tracks/Road9.bin", mRoad, 1}},
                                         {"ZZDATA0.BIN", "ZZDATA1.BIN"});
    WriteDisc(image);
    Write("GLOBAL/BOTH.BIN", mFar); // the folder's copy differs from the disc's
    // The device is made once per process; a repeated run loads the new directory into it.
    DisculatorDriver* d = GetDisculatorDriver();
    // The first run starts the device. A later run in the same process finds it still there, and
    // must load the newly written directory and add the search path itself, because
    // StartDiscDevice is not called again.
    if (!d) {
        d = StartDiscDevice();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(GetDisculatorDriver(), d);
    } else {
        ASSERT_TRUE(d->LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->AddSearchPath("discu:", true));
    }
    EXPECT_EQ(CreateDisculatorDriver("SKD\\ZDIR.BIN", "SKD\\"), nullptr) << "only one device";
    char searchPath[256];
    ASSERT_TRUE(zt::core::filesystem::Manager::Get()->GetSearchPath(searchPath, sizeof searchPath));
    // The order decides which copy wins: "discu:" is asked before "C:", so a name found on both
    // comes from the disc.
    EXPECT_STREQ(searchPath, "discu:;C:");

    // The size comes from the disc directory.
    bFile* f = bOpen("Global\\DiscOnly.bun", BFILE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(bFileGetSize(f), int(mInGame.size()));
    std::vector<uint8_t> out(mInGame.size());
    int calls = 0;
    // The callback counts its calls through the pointer to calls. Both that counter and the output
    // buffer must stay alive until the wait below returns.
    f->ReadAsync(out.data(), int(out.size()), [](void* c) { ++*static_cast<int*>(c); }, &calls);
    // The buffer and the counter may be checked only after this wait, since the read may still be
    // running before it.
    bWaitForReads(f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out, mInGame);
    bClose(f);

    int size = 0;
    // The folder holds mFar under this name, so getting mNear proves that the disc was asked
    // first. The returned block belongs to the caller, who releases it with bFree.
    void* both = bGetFile("Global\\Both.bin", &size, 0);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(both), static_cast<uint8_t*>(both) + size), mNear);
    bFree(both);

    // An explicit prefix, read in two parts on the archive's device thread.
    f = bOpen("discu:tracks\\ROAD9.bin", BFILE_READ);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> road(mRoad.size());
    // The last 30000 bytes are read first and the first 40000 after them. The whole only matches
    // if each read starts at the position set by its seek.
    bSeek(f, 40000, 0);
    EXPECT_EQ(bRead(f, road.data() + 40000, 30000), 30000);
    bSeek(f, 0, 0);
    EXPECT_EQ(bRead(f, road.data(), 40000), 40000);
    EXPECT_EQ(road, mRoad);
    bClose(f);

    // Files the disc does not hold still come from the folder.
    Write("plain.txt", {'o', 'k'});
    // Neither the name nor its size is known to the disc directory, so the 2 bytes are found
    // through the second search path.
    EXPECT_EQ(bFileSize("plain.txt"), 2);
}

} // namespace

// Whatever keeps files of the directory from being read is said on standard error, naming the file,
// and no damage (a FIFO included) blocks the load.
TEST_F(DiscDevice, WhatKeepsTheDirectorysFilesFromBeingReadIsNamed)
{
    // Even the undamaged disc gives this message, because lost.bin lies in archive 3, which has no
    // name in the list. It is expected again where only an archive is missing.
    const std::string lost = "SKD\\ZDIR.BIN: 1 file(s) lie in archive 3, which SKD\\NAMES.HOO does not name: they "
                             "cannot be read";
    struct Case {
        const char* what;
        // Receives the folder's path on the host, ending in a separator, and spoils one file there
        // before the load.
        std::function<void(const std::string& skd)> damage;
        // Pieces of text that must each appear somewhere in the output. The sizes follow from
        // StandardDisc: InGameA.bun alone needs 5000 bytes, so 3000 cut archive 0 short, and five
        // entries of 24 bytes less one make 119 bytes, which is four entries and 23 bytes over.
        std::vector<std::string> said;
    } cases[] = {
        {"intact", [](const std::string&) {}, {lost}},
        {"no archive list", [](const std::string& skd) { std::filesystem::remove(skd + "NAMES.HOO"); },
         {"SKD\\NAMES.HOO: the archive list is missing or refused: no archive is open, so none of the 5 file(s) of "
          "SKD\\ZDIR.BIN can be read"}},
        {"archive list a FIFO",
         [](const std::string& skd) {
             std::filesystem::remove(skd + "NAMES.HOO");
             // Opening a FIFO for reading normally waits until someone opens it for writing.
             // Nobody does here, so a load that did not check the file type first would hang.
             mkfifo((skd + "NAMES.HOO").c_str(), 0600);
         },
         {"NAMES.HOO: a FIFO, not a regular file; refused",
          "SKD\\NAMES.HOO: the archive list is missing or refused"}},
        {"archive missing", [](const std::string& skd) { std::filesystem::remove(skd + "ZZDATA1.BIN"); },
         {"SKD\\ZZDATA1.BIN: missing or refused: the 1 file(s) SKD\\ZDIR.BIN places in it cannot be read", lost}},
        {"archive a folder",
         [](const std::string& skd) {
             std::filesystem::remove(skd + "ZZDATA1.BIN");
             // A folder under the archive's name exists but is no regular file, so a test for
             // existence alone would not be enough.
             std::filesystem::create_directories(skd + "ZZDATA1.BIN");
         },
         {"ZZDATA1.BIN: a directory, not a regular file; refused",
          "SKD\\ZZDATA1.BIN: missing or refused: the 1 file(s)"}},
        {"archive cut short", [](const std::string& skd) { std::filesystem::resize_file(skd + "ZZDATA0.BIN", 3000); },
         {"SKD\\ZZDATA0.BIN: 3000 bytes, shorter than the", "bytes SKD\\ZDIR.BIN places in it; is the file cut "
                                                              "short? 2 file(s) in it cannot be read"}},
        {"directory cut short",
         [](const std::string& skd) { std::filesystem::resize_file(skd + "ZDIR.BIN", 5 * 24 - 1); },
         {"SKD\\ZDIR.BIN: the last 23 byte(s) make no whole entry and are ignored; is the file cut short?"}},
        {"directory empty", [](const std::string& skd) { std::filesystem::resize_file(skd + "ZDIR.BIN", 0); },
         {"SKD\\ZDIR.BIN: the disc directory holds no entries"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous row left its damage behind, so the folder is removed and written anew;
        // otherwise the faults would pile up.
        std::filesystem::remove_all(mRoot + "/SKD");
        WriteDisc(StandardDisc());
        c.damage(mRoot + "/SKD/");
        // Handles cached in the previous row belong to files that have just been deleted, and
        // could serve the old content to this load.
        bFlushHandleCache();
        DisculatorDriver d;
        bool loaded = false;
        testing::internal::CaptureStderr();
        // The load runs under a limit of five seconds, so a blocking open becomes a failed check
        // instead of a stuck test run. The last callback releases the FIFO in the overrun case.
        EXPECT_TRUE(testsupport::FinishesWithin(
            std::chrono::seconds(5), [&] { loaded = d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"); },
            [&] { testsupport::ReleaseFifo(mRoot + "/SKD/NAMES.HOO"); }))
            << "blocked";
        const std::string printed = testing::internal::GetCapturedStderr();
        // Damage is reported but does not fail the load: it returns true even with no archive open
        // or with an empty directory.
        EXPECT_TRUE(loaded);
        for (const std::string& line : c.said)
            EXPECT_NE(printed.find(line), std::string::npos) << "missing: " << line << "\nprinted:\n" << printed;
        // The other rows only look for pieces of text. Here the whole output is compared, so any
        // extra message about a healthy file would fail the test.
        if (std::string(c.what) == "intact") {
            EXPECT_EQ(printed, "nightrun: " + lost + "\n");
        }
    }
}

// The device counts entry sizes and archive offsets in 64 bits: a 3 GiB entry in a larger archive
// opens with its whole size (the file layer above refuses it by name).
TEST_F(DiscDevice, EntriesBeyondFourGigabytesOfArchiveOpenWithTheirWholeSize)
{
    DiscImage image = StandardDisc();
    WriteDisc(image);
    std::vector<DiscEntry> entries = image.entries;
    // One unit beyond the archive's whole units, so the new entry starts clear of the data already
    // stored there.
    const uint32_t units = uint32_t(image.archives[0].bytes.size() / 2048) + 1;
    // 0xC0000000 is 3 GiB, which fits an unsigned 32-bit size but turns negative in a signed one.
    entries.push_back({nrtools::DiscNameKey("HUGE.BIN"), 0, units, 0, 0xC0000000u, 0});
    Write("SKD/ZDIR.BIN", nrtools::WriteDiscDirectory(entries));
    // The archive grows (sparse) to hold it.
    std::filesystem::resize_file(mRoot + "/SKD/ZZDATA0.BIN", uint64_t(units) * 2048 + 0xC0000000ull);
    DisculatorDriver d;
    ASSERT_TRUE(d.LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
    File* outer = nullptr;
    // The archive was grown to units * 2048 + 3 GiB, exactly where this entry ends, so the bounds
    // check passes without a byte to spare.
    void* h = d.Open("huge.bin", 0, &outer);
    ASSERT_NE(h, nullptr) << "the device itself counts in 64 bits";
    EXPECT_EQ(d.GetSize(h), 0xC0000000ull);
    d.Close(h);
    // Removes the archive, whose nominal size is over 3 GiB, as soon as the test is done with it.
    std::filesystem::remove_all(mRoot + "/SKD");
}
