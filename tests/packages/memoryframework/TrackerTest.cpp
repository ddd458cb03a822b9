/*
 * Checks allocation tracking from the outside: each test feeds a text configuration to the
 * framework, allocates and frees through named categories, then compares records, guard bytes,
 * dumps, logs and statistics with expected values. Paths that end the process run inside
 * EXPECT_EXIT, in a child process, so the parent's blocks stay live and unchanged afterwards,
 * while report files written by the child remain for the parent to read. The Framework fixture
 * resets the framework and drops the heaps around each test, so a configuration has to be run
 * before anything is allocated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestHeaps.h"

namespace MemoryFrameworkTest {
namespace {

// A tracked category "Cat" on its own heap, the tracker in "Dbg".
const char* const kTracked = "AddAllocator Heap PPMallocMutex [ size = 1M ]\n"
                             "AddAllocator Other PPMallocMutex [ size = 1M ]\n"
                             "AddAllocator DebugHeap PPMallocMutex [ size = 1M ]\n"
                             "AddCategory Cat [ budget = 100k ]\n"
                             "AddCategoryAllocator Cat Heap [ tracking = 1 ]\n"
                             "AddCategory Oth [ ]\n"
                             "AddCategoryAllocator Oth Other [ tracking = 1 ]\n"
                             "AddCategory Dbg [ ]\n"
                             "AddCategoryAllocator Dbg DebugHeap [ ]\n";

// Supplies the common configuration. Cat is added first and so has category index 0, which several
// tests rely on.
class Tracking : public Framework {
protected:
    // The extra lines go before SetDebugCategory, so that command still comes last. They must end
    // with a newline, or it would run into the final one.
    void Start(const std::string& extra = "") { Run(std::string(kTracked) + extra + "SetDebugCategory Dbg\n"); }
};

TEST_F(Tracking, RecordsCompactAndExtendedForms)
{
    // The record length shows which form was chosen. The extended form takes 10 bytes plus the
    // name with its terminator: "Texture" needs 10 + 8 and "A" needs 10 + 2. The compact form is
    // 12 bytes and has no room for a name, so it serves null and empty names alike.
    Start();
    struct Case {
        const char* name;
        size_t size;
        size_t alignment;
        size_t recordLength;
    } cases[] = {
        {nullptr, 100, 16, 12},
        {"", 100, 8, 12},
        {"", 100, 4096, 12},
        {nullptr, 100, 32, 10 + 8},          // "Unnamed" spelled out: alignment 32 has no compact code
        {nullptr, 3000, 16, 10 + 8},         // too large for the compact form
        {"Texture", 100, 16, 10 + 8},
        {"A", 100, 16, 10 + 2},
    };
    for (const Case& c : cases) {
        void* p = GetCategory("Cat")->Allocate(c.size, c.name, kAllocPermanent, c.alignment, 0);
        ASSERT_NE(p, nullptr);
        TrackedInfo info;
        ASSERT_TRUE(GetTrackedInfo(p, info));
        EXPECT_EQ(info.recordLength, c.recordLength) << (c.name ? c.name : "null") << " " << c.size;
        // Null and empty names cannot be told apart afterwards; both read back as "Unnamed".
        EXPECT_STREQ(info.name, c.name && *c.name ? c.name : "Unnamed");
        EXPECT_STREQ(info.categoryName, "Cat");
        EXPECT_EQ(info.requestedSize, c.size);
        EXPECT_EQ(info.allocatedSize, FindAllocator("Heap")->GetBlockSize(p));
        EXPECT_EQ(info.alignment, c.alignment);
        EXPECT_FALSE(info.temporary);
        EXPECT_EQ(info.categoryIndex, 0);
        // After the free, p serves just as a lookup key and is not dereferenced.
        FreeInCategory("Cat", p);
        EXPECT_FALSE(GetTrackedInfo(p, info));
    }
    char category[16], name[16];
    // Both start at 1 so that the zero check below proves a failed lookup clears its outputs. The
    // address looked up is a local variable's, which has no record.
    size_t requested = 1, allocated = 1;
    EXPECT_FALSE(GetTrackedInfo(&requested, category, sizeof category, name, sizeof name, &requested, &allocated));
    EXPECT_STREQ(category, "Unknown");
    EXPECT_STREQ(name, "Unknown");
    EXPECT_EQ(requested + allocated, 0u);
}

TEST_F(Tracking, SnapshotTailTakesTheNextSequenceNumber)
{
    Run(std::string(kTracked) + "AddCategory Snap [ ]\nAddCategoryAllocator Snap Other [ tracking = 1, "
                                "trackingsnapshot = 1 ]\nSetDebugCategory Dbg\n");
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(AllocateInCategory(100, "Snap", nullptr, kAllocPermanent));
    // The five blocks took numbers 0 to 4, so the counter holds the number the next allocation
    // will get.
    EXPECT_EQ(GetSequenceNumber(), 5u);
    void* p = AllocateInCategory(100, "Snap", nullptr, kAllocPermanent);
    TrackedInfo info;
    ASSERT_TRUE(GetTrackedInfo(p, info));
    EXPECT_EQ(info.sequenceNumber, 5u);
    EXPECT_EQ(info.recordLength, 12u + 4); // one tail word: 0x80000005
    EXPECT_EQ(GetSequenceNumber(), 6u);
    // Iteration limited to sequence numbers [2, 5).
    BeginTrackedIteration(2, 5);
    std::vector<uint64_t> seen;
    while (NextTrackedAllocation(info))
        if (info.categoryIndex == GetCategoryIndex("Snap"))
            seen.push_back(info.sequenceNumber);
    EndTrackedIteration();
    // Iteration runs in address order, which need not be allocation order, so the numbers are
    // sorted first. The upper bound is exclusive: blocks 0, 1 and 5 are left out.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<uint64_t>{2, 3, 4}));
}

TEST_F(Tracking, BoundaryGuardCarriesSlackAndRisingPattern)
{
    Start("AddCategory Grd [ ]\nAddCategoryAllocator Grd Other [ tracking = 1, boundary = 5 ]\n");
    auto* p = static_cast<unsigned char*>(AllocateInCategory(100, "Grd", "Guarded", kAllocPermanent));
    ASSERT_NE(p, nullptr);
    // The guard fills everything from the requested size to the end of the block: pattern bytes
    // first, then a 4-byte slack word. If m is 112, the pattern covers offsets 100 to 107, the
    // word sits at 108 and holds 12. A boundary of 5 means at least 105 bytes.
    size_t m = FindAllocator("Other")->GetBlockSize(p);
    ASSERT_GE(m, 105u);
    uint32_t slack;
    std::memcpy(&slack, p + m - 4, 4);
    EXPECT_EQ(slack, m - 100);
    // The pattern starts at the low byte of the block's end address divided by 16 and rises by one
    // per byte, wrapping after 0xFF. A block ending at 0x10070 gives 0x1007, so its first guard
    // byte is 0x07.
    auto expected = static_cast<unsigned char>((reinterpret_cast<uintptr_t>(p) + m) / 16);
    for (size_t i = 100; i < m - 4; ++i, ++expected)
        ASSERT_EQ(p[i], expected) << i;
    EXPECT_TRUE(CheckBoundary(p, m));
    // The requested size comes back from the block and its length alone, as the length less the
    // slack.
    EXPECT_EQ(GuardedRequestedSize(p, m), 100);
    p[99] = 0; // inside the block: fine
    EXPECT_GT(FreeInCategory("Grd", p), 0u);
}

TEST_F(Tracking, OneByteOverrunIsReportedOnFree)
{
    Start("AddCategory Grd [ ]\nAddCategoryAllocator Grd Other [ tracking = 1, boundary = 5 ]\n");
    // A dump left by an earlier run would satisfy the checks below, so it is removed first.
    std::remove(ReportFile("MemoryCorruption.log").c_str());
    auto* p = static_cast<unsigned char*>(AllocateInCategory(100, "Grd", "Victim", kAllocPermanent));
    // Flipping all bits guarantees a change whatever the pattern byte was. Offset 100 is the first
    // byte past the request, hence "0 bytes after block" in the message.
    p[100] ^= 0xFF;
    size_t m = FindAllocator("Other")->GetBlockSize(p);
    EXPECT_FALSE(CheckBoundary(p, m));
    // The free happens in the child, so p is still allocated and still damaged here. The expected
    // text is matched literally, spelling included.
    EXPECT_EXIT(FreeInCategory("Grd", p), ::testing::ExitedWithCode(kFatalExitCode),
                "Boundary check has shown corruption 0 bytes after block 0x[0-9a-f]+, size 100 \\(allocated [0-9]+\\)\n"
                "Block name 'Victim' - category 'Grd', requested size 100, allocated size [0-9]+\n"
                "Allocator Other\n"
                "Dunping tracked pointers to 'MemoryCorruption.log'\n"
                "(.|\n)*Stopping..");
    std::string dump = ReadFile(ReportFile("MemoryCorruption.log"));
    EXPECT_NE(dump.find("<MetricsHeapDump>"), std::string::npos);
    EXPECT_NE(dump.find("Grd::Victim,100,"), std::string::npos);
    // A damaged slack word is a damaged guard header.
    std::memset(p + m - 4, 0xFF, 4);
    // A slack of 0xFFFFFFFF is larger than the block itself, so no requested size can be worked
    // out and the header message appears instead of an offset. The block is not freed in the
    // parent, where that would end the test run; TearDown drops its heap.
    EXPECT_EXIT(FreeInCategory("Grd", p), ::testing::ExitedWithCode(kFatalExitCode),
                "Boundary check has shown corruption in boundary header after block");
}

TEST_F(Tracking, InvalidFreeWritesItsDumpAndStops)
{
    Start();
    std::remove(ReportFile("InvalidFree.log").c_str());
    // A live block gives the dump a line to show.
    void* kept = AllocateInCategory(64, "Cat", "Kept", kAllocPermanent);
    int local = 0;
    // A stack address belongs to no heap and has no record.
    EXPECT_EXIT(FreeInCategory("Cat", &local), ::testing::ExitedWithCode(kFatalExitCode),
                "Fatal error: free attempt on invalid block, block address was 0x[0-9a-f]+, category freeing was "
                "'Cat', Dumping tracked allocations to InvalidFree.log\n");
    std::string dump = ReadFile(ReportFile("InvalidFree.log"));
    EXPECT_NE(dump.find("Cat::Kept,64,"), std::string::npos);
    FreeInCategory("Cat", kept);
}

TEST_F(Tracking, FreeThroughTheWrongCategoryStops)
{
    // Two and Cat share one heap, so finding the address in the heap is not enough to accept the
    // free; the record's category must decide.
    Run(std::string(kTracked) + "AddCategory Two [ ]\nAddCategoryAllocator Two Heap [ tracking = 1 ]\n"
                                "SetDebugCategory Dbg\n");
    void* p = AllocateInCategory(64, "Cat", "Mine", kAllocPermanent);
    EXPECT_EXIT(FreeInCategory("Two", p), ::testing::ExitedWithCode(kFatalExitCode),
                "Freeing invalid block!, this did not come from this category!, it came from Cat");
    // The failed attempt took place in the child, so the block can still be returned through its
    // own category.
    FreeInCategory("Cat", p);
}

TEST_F(Tracking, ExhaustedCategoryReportsAndStopsUnlessNullIsAccepted)
{
    Start();
    std::remove(ReportFile("MemoryExhausted.log").c_str());
    void* kept = AllocateInCategory(1000, "Cat", "Kept", kAllocPermanent);
    // 4 MB can never fit the 1 MB heap. With kAllocMayFail the caller gets null and the process
    // carries on; the same request without it stops.
    EXPECT_EQ(AllocateInCategory(4u << 20, "Cat", "Big", kAllocPermanent | kAllocMayFail), nullptr);
    EXPECT_EXIT(AllocateInCategory(4u << 20, "Cat", "Big", kAllocPermanent), ::testing::ExitedWithCode(kFatalExitCode),
                "\n\nOut of memory, allocating 4194304 bytes under name 'Big' from category 'Cat'\n"
                "Dumping all tracked categories to MemoryExhausted.log\n"
                "Stopping..\n\n\n");
    std::string dump = ReadFile(ReportFile("MemoryExhausted.log"));
    EXPECT_NE(dump.find("Cat::Kept,1000,"), std::string::npos);
    // The closing tags show that the dump was completed before the process exited.
    EXPECT_NE(dump.find("]]>\n\t</Data>\n</MetricsHeapDump>\n"), std::string::npos);
    // The default-path allocation reports too.
    EXPECT_EXIT(GetCategoryCoreAllocator(0)->Alloc(4u << 20, "Default", 1), ::testing::ExitedWithCode(kFatalExitCode),
                "Out of memory, allocating 4194304 bytes under name 'Default' from category 'Cat'");
    FreeInCategory("Cat", kept);
}

std::vector<std::string> DataLines(const std::string& dump)
{
    // Returns the lines between the CDATA markers, or nothing if either marker is absent. The
    // offset of 10 is the length of the opening marker with its newline. A newline just before the
    // closing marker adds no empty last entry.
    std::vector<std::string> lines;
    size_t start = dump.find("<![CDATA[\n");
    size_t end = dump.find("]]>");
    if (start == std::string::npos || end == std::string::npos)
        return lines;
    std::istringstream in(dump.substr(start + 10, end - start - 10));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST_F(Tracking, DumpListsBlocksInAddressOrderWithCleanNames)
{
    Start();
    SetDumpDescription("Title", "Config", "Now", "Desc");
    std::vector<void*> blocks;
    for (int i = 0; i < 60; ++i)
        blocks.push_back(AllocateInCategory(16 + (i * 37) % 500, "Cat", i % 2 ? "a,b" : "tab\there\x01", kAllocPermanent));
    // This block is in another category, so the count of 60 below also proves that the dump is
    // filtered by category.
    void* other = AllocateInCategory(10, "Oth", "Elsewhere", kAllocPermanent);
    std::string path = ReportFile("dump.xml");
    ASSERT_TRUE(DumpTrackedAllocations(path.c_str(), "Cat"));
    std::string dump = ReadFile(path);
    // rfind with position 0 matches only at the very start, which makes this a prefix comparison.
    EXPECT_EQ(dump.rfind("<MetricsHeapDump>\n\t<Header>\n\t\t<Title>Title</Title>\n\t\t<Version>1.0</Version>\n"
                         "\t\t<Heap>MemoryFramework</Heap>\n\t\t<Description>Desc</Description>\n"
                         "\t\t<Platform>PC</Platform>\n\t\t<Configuration>Config</Configuration>\n"
                         "\t\t<Timestamp>Now</Timestamp>\n\t</Header>\n\t<DataFields>\n"
                         "\t\t<Field> <Name>Address</Name> <Type>int</Type> </Field>\n",
                         0),
              0u);
    EXPECT_NE(dump.find("\t\t<Heap><Name>Heap</Name><Start>0x"), std::string::npos);
    EXPECT_EQ(dump.find("StackTrace"), std::string::npos);
    std::vector<std::string> lines = DataLines(dump);
    ASSERT_EQ(lines.size(), 60u);
    unsigned long long previous = 0;
    for (const std::string& line : lines) {
        // Each line starts with "0x" and the address, so "0x1f40,..." yields the digits "1f40".
        // Requiring a strict increase also rules out a block listed twice.
        unsigned long long address = std::stoull(line.substr(2, line.find(',') - 2), nullptr, 16);
        EXPECT_GT(address, previous);
        previous = address;
        // Commas separate the fields, so one inside a name is written as a semicolon. The control
        // character becomes a question mark, while the tab is kept.
        EXPECT_TRUE(line.find(",Cat::a;b,") != std::string::npos || line.find(",Cat::tab\there?,") != std::string::npos)
            << line;
    }
    for (void* p : blocks)
        FreeInCategory("Cat", p);
    FreeInCategory("Oth", other);
    // The description is not tied to a category or heap, so it is cleared for the tests that
    // follow.
    SetDumpDescription(nullptr, nullptr, nullptr, nullptr);
}

// Tracked blocks of a category on an 8 MB heap, the tracker's records in a debug heap of the
// given size.
std::string ManyBlocksConfiguration(const char* debugHeapSize)
{
    // The debug heap's size decides whether the record table can grow, which is the difference
    // between the two tests using this.
    return std::string("AddAllocator Big PPMallocMutex [ size = 8M ]\n"
                       "AddAllocator DebugHeap PPMallocMutex [ size = ") +
           debugHeapSize +
           " ]\n"
           "AddCategory Cat [ ]\nAddCategoryAllocator Cat Big [ tracking = 1 ]\n"
           "AddCategory Dbg [ ]\nAddCategoryAllocator Dbg DebugHeap [ ]\nSetDebugCategory Dbg\n";
}

// Every block is found with its own record, iterations list them all in ascending address order,
// and after removing every other one exactly the rest remain.
void CheckManyBlocks(size_t count)
{
    // The ASSERT macros return from this function only, so a caller goes on after a failure here.
    // The caller must have run a configuration with no other tracked blocks.
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) {
        // Sizes repeat every 7 blocks and names every 3, so neighbours differ and a record
        // returned for the wrong block shows up. Block 9 has 40 bytes and the name "Named"; block
        // 10 has 48 bytes and no name.
        void* p = AllocateInCategory(24 + (i % 7) * 8, "Cat", i % 3 ? nullptr : "Named", kAllocPermanent);
        ASSERT_NE(p, nullptr) << i;
        blocks.push_back(p);
    }
    TrackedInfo info;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(GetTrackedInfo(blocks[i], info)) << i;
        EXPECT_EQ(info.requestedSize, 24 + (i % 7) * 8) << i;
        EXPECT_STREQ(info.name, i % 3 ? "Unnamed" : "Named") << i;
    }
    // Collects addresses in the order the iteration gives them, left unsorted so that the
    // comparisons test the order too. It covers all categories; Dbg is not tracked, so its blocks
    // do not appear.
    auto listed = [] {
        std::vector<void*> seen;
        TrackedInfo item;
        BeginTrackedIteration();
        while (NextTrackedAllocation(item))
            seen.push_back(item.address);
        EndTrackedIteration();
        return seen;
    };
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed(), sorted);
    // The records are back in their places after the iteration.
    for (size_t i = 0; i < count; i += 2)
        ASSERT_EQ(FreeInCategory("Cat", blocks[i]) > 0, true) << i;
    std::vector<void*> rest;
    for (size_t i = 1; i < count; i += 2) {
        ASSERT_TRUE(GetTrackedInfo(blocks[i], info)) << i;
        rest.push_back(blocks[i]);
    }
    // Nothing has been allocated since these were freed, so none of the addresses can have been
    // given out again.
    for (size_t i = 0; i < count; i += 2)
        EXPECT_FALSE(GetTrackedInfo(blocks[i], info)) << i;
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(listed(), rest);
    for (size_t i = 1; i < count; i += 2)
        FreeInCategory("Cat", blocks[i]);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(GetCategory("Cat")->GetEntry(0).count, 0u);
}

TEST_F(Tracking, ManyLiveBlocksStayFindableAndListedInAddressOrder)
{
    Run(ManyBlocksConfiguration("4M"));
    // The requests average 48 bytes, about 1.9 MB in all, which leaves ample space in the 8 MB
    // heap.
    CheckManyBlocks(40000); // the record table grows several times on the way
}

TEST_F(Tracking, RecordsStayFindableWhenTheTableCannotGrow)
{
    Run(ManyBlocksConfiguration("1M"));
    // Leave the debug heap room for the records of 9,000 blocks but not for a larger table as well.
    size_t largest = 0;
    ASSERT_TRUE(FindAllocator("DebugHeap")->GetLargestFree(largest));
    // The filler leaves about 400,000 bytes. At the record lengths tested above, 3,000 named
    // records of 16 bytes and 6,000 compact ones of 12 need 120,000 bytes before heap overhead.
    // The largest free size must be measured first, since the filler is cut from that block.
    void* filler = AllocateInCategory(largest - 400000, "Dbg", "Filler", kAllocPermanent);
    ASSERT_NE(filler, nullptr);
    CheckManyBlocks(9000);
    FreeInCategory("Dbg", filler);
}

TEST_F(Tracking, AllocationLogWritesAllocFreeAndLabelLines)
{
    Start();
    std::string path = ReportFile("alloc.log");
    // The category argument limits logging to Cat, so the block from Oth must leave no line.
    SetLogging(path.c_str(), "Cat", 0, nullptr);
    void* p = AllocateInCategory(100, "Cat", "x,y", kAllocPermanent);
    size_t allocated = FindAllocator("Heap")->GetBlockSize(p);
    void* q = AllocateInCategory(100, "Oth", "Unlogged", kAllocPermanent);
    LogLabel("Phase");
    FreeInCategory("Cat", p);
    FreeInCategory("Oth", q);
    // Lines may still be held in memory until the log is flushed, so this has to come before the
    // file is read.
    FlushLog();
    std::string log = ReadFile(path);
    EXPECT_EQ(log.rfind("<MetricsMemoryLog>\n", 0), 0u);
    char alloc[128];
    // Only the beginning and the last two characters of the line are compared; what lies between
    // is not fixed by the test.
    std::snprintf(alloc, sizeof alloc, "ALLOC,0x%llx,Cat::x;y,100,%zu,0,16,",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)), allocated);
    size_t at = log.find(alloc);
    ASSERT_NE(at, std::string::npos) << log;
    size_t lineEnd = log.find('\n', at);
    EXPECT_EQ(log.substr(lineEnd - 2, 2), ",1");
    EXPECT_NE(log.find("LABEL,Phase\n"), std::string::npos);
    char freed[64];
    std::snprintf(freed, sizeof freed, "FREE,0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    EXPECT_NE(log.find(freed), std::string::npos);
    EXPECT_EQ(log.find("Unlogged"), std::string::npos);
}

TEST_F(Tracking, StatisticsTableAndReport)
{
    Start();
    void* a = AllocateInCategory(100, "Cat", "A", kAllocPermanent);
    void* b = AllocateInCategory(200, "Cat", "B", kAllocPermanent);
    FreeInCategory("Cat", a);
    CategoryStats stats;
    // Passing true clears the history counters after they are copied out: this call reports 2
    // allocations and 1 free, and the next one reports 0. The live count and high-water marks are
    // not affected.
    ASSERT_TRUE(GetCategoryStats("Cat", true, stats));
    // The configured 100k means 100 * 1024 bytes.
    EXPECT_EQ(stats.budget, 102400u);
    EXPECT_EQ(stats.flags, uint32_t(kFlagsTracking));
    EXPECT_EQ(stats.count, 1u);
    EXPECT_EQ(stats.countHighWater, 2u);
    EXPECT_EQ(stats.allocationHistory, 2u);
    EXPECT_EQ(stats.freeHistory, 1u);
    ASSERT_TRUE(GetCategoryStats("Cat", false, stats));
    EXPECT_EQ(stats.allocationHistory, 0u);
    CategoryStats none;
    EXPECT_FALSE(GetCategoryStats("Nope", false, none));

    char table[4096] = {};
    FormatCategoryTable(table, sizeof table);
    EXPECT_EQ(std::string(table).rfind("Memory Categories (HW=High Water)\n", 0), 0u);
    char row[128];
    std::snprintf(row, sizeof row, "%20s\t%10d\t%10d\t%10d\t%10d\n", "Cat", 1, 2, static_cast<int>(stats.size),
                  static_cast<int>(stats.sizeHighWater));
    EXPECT_NE(std::string(table).find(row), std::string::npos);
    char tiny[40] = {};
    // The result is the number of characters stored, so a 40-byte buffer gives 39 plus the
    // terminator.
    EXPECT_EQ(FormatCategoryTable(tiny, sizeof tiny), sizeof tiny - 1);

    // The budget limits the available figure; the heap total is the heap's range.
    EXPECT_EQ(GetCategoryHeapTotal(0), 1u << 20);
    // The budget of 102400 is below the 1 MB heap, so it is the figure from which the used size is
    // subtracted.
    EXPECT_EQ(GetCategoryAvailableMemory(0), 102400 - static_cast<int64_t>(stats.size));

    // The sink is in place just for the report, which keeps other debug output from mixing with
    // the captured text.
    SetDebugSink(CaptureSink);
    ReportCategoryMemory(0);
    SetDebugSink(nullptr);
    const std::string& report = Captured();
    EXPECT_NE(report.find("Category:\t\t\"Cat\"\t\t(0)\n"), std::string::npos);
    EXPECT_NE(report.find("Budget:\t\t\t102400\n"), std::string::npos);
    EXPECT_NE(report.find("Count:\t\t\t1\n"), std::string::npos);
    char line[128];
    std::snprintf(line, sizeof line, "0x%08llx\t%7d\t\t\t\t%7d\t\t\t\t%s\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(b)), 200,
                  static_cast<int>(FindAllocator("Heap")->GetBlockSize(b)), "B");
    EXPECT_NE(report.find(line), std::string::npos) << report;
    FreeInCategory("Cat", b);
}

TEST_F(Tracking, AutoValidateChecksGuardsEveryFrequencyPlusOneAllocations)
{
    Start("AddCategory Grd [ ]\nAddCategoryAllocator Grd Other [ tracking = 1, boundary = 5 ]\n"
          "SetAutoValidate Grd [ frequency = 2, boundary = 1, allocatorvalidation = 1 ]\n");
    Category* g = GetCategory("Grd");
    EXPECT_EQ(g->autoValidateFrequency, 2u);
    // Both checks from the configuration are on, one bit each.
    EXPECT_EQ(g->autoValidateMode, 3u);
    auto* p = static_cast<unsigned char*>(AllocateInCategory(50, "Grd", "First", kAllocPermanent)); // counter 1
    // Offset 52 is 2 bytes past the 50 requested, which is the distance the message must give. The
    // damage goes unnoticed by the second allocation, because with a frequency of 2 the check
    // first runs on the third.
    p[52] ^= 0x55;
    void* q = AllocateInCategory(50, "Grd", "Second", kAllocPermanent); // counter 2
    EXPECT_NE(q, nullptr);
    EXPECT_EXIT(AllocateInCategory(50, "Grd", "Third", kAllocPermanent), ::testing::ExitedWithCode(kFatalExitCode),
                "Boundary check has shown corruption 2 bytes after block");
}

TEST_F(Tracking, ThreadsAllocateAndFreeInParallel)
{
    // Even threads work in Cat and odd ones in Par, so each heap has two threads while all four
    // share the tracker and its debug heap.
    Start("AddCategory Par [ ]\nAddCategoryAllocator Par Other [ tracking = 1, boundary = 6, clearfree = 0x11 ]\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t] {
            std::vector<void*> mine;
            uint32_t seed = 77u + static_cast<uint32_t>(t);
            for (int i = 0; i < 3000; ++i) {
                // Unsigned overflow wraps, so each thread repeats the same sequence on every run.
                // Values 0 to 9 of the top four bits allocate, 10 cases in 16; the rest free the
                // newest block.
                seed = seed * 1664525u + 1013904223u;
                if (mine.size() < 40 && (seed >> 28) < 10) {
                    // Sizes run from 8 to 407 bytes. With at most 40 blocks per thread, two
                    // threads hold no more than 32,560 requested bytes, well within Cat's budget
                    // and either heap.
                    void* p = AllocateInCategory(8 + (seed >> 20) % 400, t % 2 ? "Par" : "Cat", "Worker", kAllocPermanent);
                    if (p)
                        mine.push_back(p);
                } else if (!mine.empty()) {
                    FreeInCategory(t % 2 ? "Par" : "Cat", mine.back());
                    mine.pop_back();
                }
            }
            for (void* p : mine)
                FreeInCategory(t % 2 ? "Par" : "Cat", p);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Every thread frees what it still holds before it ends, so once all are joined a remaining
    // record or nonzero count would mean a lost update.
    TrackedInfo info;
    BeginTrackedIteration();
    bool any = NextTrackedAllocation(info);
    EndTrackedIteration();
    EXPECT_FALSE(any);
    EXPECT_EQ(GetCategory("Par")->GetEntry(0).count, 0u);
    EXPECT_EQ(GetCategory("Cat")->GetEntry(0).count, 0u);
    EXPECT_TRUE(FindAllocator("Other")->Validate());
    EXPECT_TRUE(FindAllocator("DebugHeap")->Validate());
}

} // namespace
} // namespace MemoryFrameworkTest
