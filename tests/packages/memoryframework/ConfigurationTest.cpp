/*
 * Checks the memory configuration code from its smallest pieces upwards. Number parsing, key lists
 * and category codes are tested as plain functions, then whole configuration texts are loaded and
 * the resulting heaps and categories are inspected and allocated from. One test loads the built-in
 * text; the others append their own lines to kTwoHeaps and hand the result to Run, so heaps and
 * categories must be declared before the lines that refer to them. Heaps, categories and settings
 * are shared through free functions such as GetCategory and FindAllocator rather than an object.
 * The last group expects a bad line to end the process, so each case runs as a death test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestHeaps.h"

namespace MemoryFrameworkTest {
namespace {

// Suffixes multiply by 1024 or 1024 * 1024 and the fraction is cut only at the end: 1.6M is 1.6 *
// 1048576 = 1677721.6, giving 1677721. A 0x prefix wins over the base passed in, so "0x10k" with
// base 10 is 16 * 1024 = 16384. Empty and non-numeric text gives 0, so a caller can't tell those
// from a real zero by the result.
TEST(ParseNumber, ReadsDecimalHexAndSuffixes)
{
    struct Case {
        const char* text;
        int base;
        int64_t value;
    } cases[] = {
        {"1.6M", 10, 1677721}, {"7M", 10, 7340032}, {"569M", 10, 596639744}, {"256k", 10, 262144},
        {"64K", 10, 65536},    {"1m", 10, 1048576}, {"0xAA", 10, 170},       {"0xFF", 10, 255},
        {"0x10k", 10, 16384},  {"  42  ", 10, 42},  {"1.5e3", 10, 1500},     {"2.9", 10, 2},
        {"-3", 10, -3},        {"ff", 16, 255},     {"12 M", 10, 12582912},  {"", 10, 0},
        {"junk", 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumber(c.text, c.base), c.value) << c.text;
}

TEST(ParameterList, ParsesPairsAndReportsErrors)
{
    ParameterList list;
    // Uneven spacing around keys, equals signs and commas is deliberate: the lookups below succeed
    // only if names and values are trimmed.
    ASSERT_TRUE(list.Parse("  size = 6M, pagesize=1M ,permanent =0"));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_STREQ(list.Find("size"), "6M");
    EXPECT_STREQ(list.Find("pagesize"), "1M");
    // The fallback is 1, so a result of 0 proves that the stored value was read and not the
    // default.
    EXPECT_EQ(list.GetNumber("permanent", 10, 1), 0);
    EXPECT_EQ(list.GetNumber("missing", 10, 77), 77);
    // Keys are case sensitive.
    EXPECT_EQ(list.Find("Size"), nullptr);

    // The same list is parsed again, which replaces its earlier contents. An empty value still
    // counts as a present key and yields "", not null.
    ASSERT_TRUE(list.Parse("a=,b=2"));
    EXPECT_STREQ(list.Find("a"), "");
    EXPECT_STREQ(list.Find("b"), "2");

    // Blank input is a success with no entries, unlike a key without a value.
    ASSERT_TRUE(list.Parse(" "));
    EXPECT_EQ(list.Count(), 0u);

    // One bad pair fails the whole parse: the valid "a = 1" in front of it is dropped too, leaving
    // a count of zero.
    EXPECT_FALSE(list.Parse("a = 1, lonely"));
    EXPECT_EQ(list.Count(), 0u);
    // The message right-aligns the key in a field of 32 characters. "lonely" has 6, so 26 spaces
    // come before it.
    EXPECT_EQ(std::string(list.Error()), std::string("Unexpected end of string found in key ") +
                                             std::string(32 - 6, ' ') + "lonely");

    // The hundred pairs add up to 1680 characters (10 of 15 and 90 of 17), more than the list can
    // store. Overflow must be reported and leave the list empty, not cut short.
    std::string big;
    for (int i = 0; i < 100; ++i)
        big += "key" + std::to_string(i) + " = value" + std::to_string(i) + ", ";
    EXPECT_FALSE(list.Parse(big.c_str()));
    EXPECT_STREQ(list.Error(), "Ran out of supplied buffer size!");
    EXPECT_EQ(list.Count(), 0u);
}

TEST(CategoryCode, UsesTheFirstThreeBytes)
{
    // The first byte lands in bits 16 to 23, the next in 8 to 15, the third in 0 to 7. "FE"
    // therefore gives 0x464500, its missing third letter counting as zero.
    EXPECT_EQ(CategoryCode("FE"), (uint32_t('F') << 16) | (uint32_t('E') << 8));
    EXPECT_EQ(CategoryCode("Rendering"), (uint32_t('R') << 16) | (uint32_t('e') << 8) | 'n');
    // Names that share three leading letters share a code, so they can't be told apart as
    // categories. "Rendering" and "ResourcesGlobal" differ only at the third letter, which is just
    // enough.
    EXPECT_EQ(CategoryCode("Global"), CategoryCode("Globetrotter"));
    EXPECT_NE(CategoryCode("Rendering"), CategoryCode("ResourcesGlobal"));
    EXPECT_EQ(CategoryCode("A"), uint32_t('A') << 16);
}

using BuiltIn = Framework;

// BuiltIn is an alias of the Framework fixture, so the suite gets its own name without a new
// class. The tables below mirror the built-in text entry by entry and must be changed together
// with it.
TEST_F(BuiltIn, BuildsEveryHeapAndCategoryInOrder)
{
    const char* text = GetBuiltInConfiguration();
    ASSERT_EQ(std::strncmp(text, "# MemoryConfiguration file", 26), 0);
    ASSERT_TRUE(ParseConfiguration(text, std::strlen(text)));

    const char* allocators[] = {"SKD_SBA", "SKD_PP", "SKDAudio_PP", "SQL_SBA",
                                "SQL_PP",  "SKDDamageMain_PP", "SKDVodoAudio_PP", "SKD_SBA_DEBUG"};
    // Asserted rather than expected, because the loop after it indexes by position and relies on
    // the count.
    ASSERT_EQ(GetAllocatorInstanceCount(), 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_STREQ(GetAllocatorInstanceName(i), allocators[i]);
    uintptr_t first, end;
    FindAllocator("SKD_PP")->GetRange(first, end);
    EXPECT_EQ(end - first, 569u << 20);

    // Row order is significant: row i is compared with the category at index i, and entries[j]
    // with that category's j-th allocator.
    struct Expected {
        const char* name;
        uint32_t budget;
        std::vector<std::pair<const char*, uint32_t>> entries; // allocator, alignment
    } expected[] = {
        {"Global", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"Rendering", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"FE", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"ResourcesGlobal", 0, {{"SKD_PP", 16}}},
        {"Rudar", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"SQL", 0, {{"SQL_SBA", 4}, {"SQL_PP", 4}}},
        {"Transient", 0, {{"SKD_PP", 4}}},
        {"Audio", 0, {{"SKD_SBA", 4}, {"SKDAudio_PP", 16}}},
        {"VodoAudio", 0, {{"SKDVodoAudio_PP", 16}}},
        {"GamePlay", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"Cars", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"World", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"Animation", 0, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"Online", 1677721, {{"SKD_SBA", 4}, {"SKD_PP", 16}}},
        {"MainDamage", 7340032, {{"SKD_SBA", 4}, {"SKDDamageMain_PP", 16}, {"SKD_PP", 16}}},
        {"Debug", 0, {{"SKD_SBA_DEBUG", 16}, {"SKD_PP", 16}}},
    };
    ASSERT_EQ(GetCategoryCount(), 16u);
    for (unsigned i = 0; i < 16; ++i) {
        const Expected& e = expected[i];
        Category* c = GetCategoryByIndex(static_cast<int>(i));
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(c->GetName(), e.name);
        EXPECT_EQ(GetCategoryIndex(e.name), static_cast<int>(i));
        EXPECT_EQ(c->GetBudget(), e.budget);
        ASSERT_EQ(c->GetAllocatorCount(), e.entries.size());
        // Debug is the exception in this table: its entries carry no flags at all, so the clear
        // bytes are not compared for it either.
        bool debug = std::strcmp(e.name, "Debug") == 0;
        for (unsigned j = 0; j < e.entries.size(); ++j) {
            const CategoryAllocatorEntry& entry = c->GetEntry(j);
            EXPECT_EQ(c->GetAllocator(j), FindAllocator(e.entries[j].first));
            EXPECT_EQ(entry.defaultAlignment, e.entries[j].second);
            // The mask is the alignment less one, for example 15 for 16, which works as a bit mask
            // because the alignments here are powers of two.
            EXPECT_EQ(entry.alignmentMask, e.entries[j].second - 1);
            EXPECT_EQ(entry.permanent, 1u);
            bool sba = std::strstr(e.entries[j].first, "_SBA") != nullptr;
            // Small-block heaps are recognised by "_SBA" in their name. They go untracked except
            // in Cars, where both entries are tracked.
            bool tracked = !debug && (!sba || std::strcmp(e.name, "Cars") == 0);
            uint32_t flags = debug ? 0u : uint32_t(kFlagsClearAlloc | kFlagsClearFree | (tracked ? uint32_t(kFlagsTracking) : 0u));
            EXPECT_EQ(entry.flags, flags) << e.entries[j].first;
        }
        if (!debug) {
            EXPECT_EQ(c->clearAllocByte, 0xAA);
            EXPECT_EQ(c->clearFreeByte, 0xFF);
        }
    }
    EXPECT_EQ(GetDebugCategory(), GetCategory("Debug"));
    EXPECT_TRUE(IsTrackingEnabled());

    // Lookups go by the first three letters.
    EXPECT_EQ(GetCategoryIndex("Globetrotter"), GetCategoryIndex("Global"));
    EXPECT_NE(GetCategoryIndex("Rendering"), GetCategoryIndex("ResourcesGlobal"));
    EXPECT_EQ(GetCategoryIndex("FE"), 2);
    // Codes compare bytes exactly, so neither a change of case nor a shorter prefix finds FE.
    // FindCategoryIndex answers a miss with -1.
    EXPECT_EQ(FindCategoryIndex("Fe"), -1);
    EXPECT_EQ(FindCategoryIndex("F"), -1);

    // New blocks are cleared to 0xAA, freed ones to 0xFF; general heaps are tracked.
    auto* block = static_cast<unsigned char*>(AllocateInCategory(300, "ResourcesGlobal", "Texture", kAllocPermanent));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(block[i], 0xAA);
    size_t requested = 0, allocated = 0;
    char categoryName[32], blockName[32];
    EXPECT_TRUE(GetTrackedInfo(block, categoryName, sizeof categoryName, blockName, sizeof blockName, &requested,
                               &allocated));
    EXPECT_STREQ(categoryName, "ResourcesGlobal");
    EXPECT_STREQ(blockName, "Texture");
    EXPECT_EQ(requested, 300u);
    // The block may be larger than requested, so only a lower bound is checked.
    EXPECT_GE(allocated, 300u);
    EXPECT_GT(FreeInCategory("ResourcesGlobal", block), 0u);
    // Freeing must also remove the tracking record for that address.
    EXPECT_FALSE(IsTracked(block));
    for (int i = 8; i < 300; ++i) // the first bytes hold the heap's free-list links
        ASSERT_EQ(block[i], 0xFF);
    // Small-block heaps of ordinary categories are not tracked.
    void* small = AllocateInCategory(40, "Global", "Small", kAllocPermanent);
    EXPECT_FALSE(IsTracked(small));
    FreeInCategory("Global", small);
}

// Small configurations of the tests' own.
const char* const kTwoHeaps = "AddAllocator Small PPMallocMutex [ size = 64k ]\n"
                              "AddAllocator Large PPMallocMutex [ size = 1M ]\n"
                              "AddAllocator DebugHeap PPMallocMutex [ size = 1M ]\n"
                              "AddCategory Dbg [ ]\n"
                              "AddCategoryAllocator Dbg DebugHeap [ ]\n";

using Config = Framework;

TEST_F(Config, CategoryKeysAreTheirFirstThreeLetters)
{
    // kTwoHeaps already declares Dbg, which takes index 0, so the categories added here start at
    // 1.
    Run(std::string(kTwoHeaps) + "AddCategory Rendering [ ]\nAddCategory ResourcesGlobal [ ]\nAddCategory FE [ ]\n");
    EXPECT_EQ(GetCategoryIndex("Rendering"), 1);
    EXPECT_EQ(GetCategoryIndex("ResourcesGlobal"), 2);
    EXPECT_EQ(GetCategoryIndex("Renderer"), 1);
    EXPECT_EQ(GetCategoryIndex("FE"), 3);
    // "FE" has zero as its third byte and "FEx" has 'x', so the longer name does not match,
    // whereas "Renderer" above matches Rendering on "Ren".
    EXPECT_EQ(FindCategoryIndex("FEx"), -1);
    EXPECT_EQ(FindCategoryIndex("Ren"), 1);
}

TEST_F(Config, AllocatorLineKeysSetFlagsAndBytes)
{
    Run(std::string(kTwoHeaps) +
        "AddCategory Cat [ budget = 1.6M ]\n"
        "AddCategoryAllocator Cat Small [ clearalloc = 0, defaultalignment = 8 ]\n"
        "AddCategoryAllocator Cat Large [ boundary = 3, tracking = 1, trackingsnapshot = 2, trackingcallstack = 1,"
        " allowfail = 1, temporaryalloc = 1, clearfree = 0x12 ]\n");
    Category* c = GetCategory("Cat");
    EXPECT_EQ(c->GetBudget(), 1677721u);
    // clearalloc = 0 still sets the flag: here 0 is the byte to fill with, not a switch for
    // turning clearing off.
    EXPECT_EQ(c->GetEntry(0).flags, uint32_t(kFlagsClearAlloc));
    EXPECT_EQ(c->GetEntry(0).defaultAlignment, 8u);
    // Clear bytes belong to the category, not the entry. The second line has no clearalloc key, so
    // the 0 from the first line stays.
    EXPECT_EQ(c->clearAllocByte, 0);
    EXPECT_EQ(c->GetEntry(1).flags, uint32_t(kFlagsBoundary | kFlagsTracking | kFlagsTrackingSnapshot |
                                             kFlagsTrackingCallstack | kFlagsAllowFail | kFlagsClearFree));
    // The line asked for 3 but the category holds 5, while the 9 requested further down is kept as
    // given.
    EXPECT_EQ(c->boundarySize, 5u);
    EXPECT_EQ(c->clearFreeByte, 0x12);
    // temporaryalloc = 1 shows up as a cleared permanent field and adds no flag to the set
    // compared above.
    EXPECT_EQ(c->GetEntry(1).permanent, 0u);
    EXPECT_EQ(c->GetEntry(1).defaultAlignment, 16u);

    // A second Run adds to the loaded configuration: Large was registered by the first one and is
    // still found.
    Run("AddCategory Big [ ]\nAddCategoryAllocator Big Large [ boundary = 9, tracking = 1 ]\n");
    EXPECT_EQ(GetCategory("Big")->boundarySize, 9u);
}

TEST_F(Config, CommandSplittingFollowsTokensGroupsAndComments)
{
    Run(std::string(kTwoHeaps) +
        // Other platforms' lines change nothing, whatever follows them.
        "AddAllocator.xenon Nope PPMallocMutex [ size = 1M ]\n"
        "AddAllocator.ps3 [ unbalanced\n"
        // Text after a group's ']' is a new command.
        "AddCategory One [ budget = 5 ] AddCategory Two [ budget = 6 ]\n"
        // A seventh token starts a new command.
        "AddAllocator.xenon a b c d e SetDebugCategory Dbg\n"
        // Comments: a whole line, after a group, inside an ordinary token; '#' in a group is text.
        "   # AddCategory Nothing [ ]\n"
        "AddCategory Three [ budget = 7 ] # trailing words\n"
        "AddAllocator.xenon foo#bar AddCategory Four [ ]\n"
        "AddCategory Five [ note = a#b ]\n"
        "\r\n\t\n");
    // Only the heaps of kTwoHeaps exist. The unclosed '[' on the .ps3 line must end with its line,
    // or it would swallow the categories that follow.
    EXPECT_EQ(GetAllocatorInstanceCount(), 3u);
    EXPECT_EQ(FindAllocator("Nope"), nullptr);
    EXPECT_EQ(GetCategory("One")->GetBudget(), 5u);
    EXPECT_EQ(GetCategory("Two")->GetBudget(), 6u);
    EXPECT_EQ(GetCategory("Three")->GetBudget(), 7u);
    // AddAllocator.xenon and a to e make six tokens, so SetDebugCategory is the seventh and runs
    // as its own command even though the line began with another platform's.
    EXPECT_EQ(GetDebugCategory(), GetCategory("Dbg"));
    EXPECT_EQ(FindCategoryIndex("Nothing"), -1);
    // The '#' inside foo#bar hides the rest of the line, including a well-formed AddCategory.
    EXPECT_EQ(FindCategoryIndex("Four"), -1);
    EXPECT_NE(FindCategoryIndex("Five"), -1);
    // Dbg, One, Two, Three and Five.
    EXPECT_EQ(GetCategoryCount(), 5u);
}

TEST_F(Config, AllowFailEndsTheSearch)
{
    Run(std::string(kTwoHeaps) +
        "AddCategory Strict [ ]\n"
        "AddCategoryAllocator Strict Small [ allowfail = 1 ]\n"
        "AddCategoryAllocator Strict Large [ ]\n"
        "AddCategory Loose [ ]\n"
        "AddCategoryAllocator Loose Small [ ]\n"
        "AddCategoryAllocator Loose Large [ ]\n");
    // 200000 bytes can't fit in the 64k Small heap. With allowfail on that entry the search stops
    // there and returns null, although Large has room and the caller did not pass kAllocMayFail.
    // Loose lacks the key and moves on to Large.
    EXPECT_EQ(AllocateInCategory(200000, "Strict", "Big", kAllocPermanent), nullptr);
    void* p = AllocateInCategory(200000, "Loose", "Big", kAllocPermanent);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(FindAllocator("Large")->Contains(p));
    // A small request is served by the first heap either way.
    void* q = AllocateInCategory(100, "Strict", "Small", kAllocPermanent);
    EXPECT_TRUE(FindAllocator("Small")->Contains(q));
    FreeInCategory("Loose", p);
    FreeInCategory("Strict", q);
}

TEST_F(Config, CallerThatAcceptsNullGetsNull)
{
    Run(std::string(kTwoHeaps) + "AddCategory Cat [ ]\nAddCategoryAllocator Cat Small [ ]\n");
    // The only heap of Cat holds 64k, so 1M must fail. kAllocMayFail lets the caller receive null
    // without allowfail on the entry.
    EXPECT_EQ(AllocateInCategory(1u << 20, "Cat", "Big", kAllocPermanent | kAllocMayFail), nullptr);
    // The largest possible size guards against wraparound: adding any overhead to SIZE_MAX would
    // overflow to a small number and could appear to fit.
    EXPECT_EQ(AllocateInCategoryIndex(SIZE_MAX, GetCategoryIndex("Cat"), "Huge", kAllocMayFail, 0, 0), nullptr);
}

TEST_F(Config, CoreAllocatorRoutesToItsCategory)
{
    Run(std::string(kTwoHeaps) + "AddCategory Cat [ ]\nAddCategoryAllocator Cat Large [ defaultalignment = 64 ]\n");
    Qv::Allocator::ICoreAllocator* a = GetCategoryCoreAllocator(GetCategoryIndex("Cat"));
    ASSERT_NE(a, nullptr);
    void* p = a->Alloc(100, "x", 1);
    // No alignment was passed, so the 64 comes from the category's entry.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    void* q = a->Alloc(100, "y", 0, 256, 16);
    // The last argument is an offset: it is the address 16 bytes into the block that must be a
    // multiple of 256, not the block's start.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(q) + 16) % 256, 0u);
    EXPECT_TRUE(FindAllocator("Large")->Contains(q));
    EXPECT_EQ(GetCategory("Cat")->GetEntry(0).count, 2u);
    a->Free(p, 100);
    a->Free(q, 100);
    // count follows live blocks and returns to zero, while the two history fields keep running
    // totals.
    EXPECT_EQ(GetCategory("Cat")->GetEntry(0).count, 0u);
    EXPECT_EQ(GetCategory("Cat")->GetEntry(0).allocationHistory, 2u);
    EXPECT_EQ(GetCategory("Cat")->GetEntry(0).freeHistory, 2u);
}

TEST_F(Config, TemporaryEntriesTakeTheHighEndOfATwoEndedHeap)
{
    Run(std::string(kTwoHeaps) +
        "AddAllocator Both PPMallocMutex [ size = 1M, permanent = 1 ]\n"
        "AddCategory Tmp [ ]\nAddCategoryAllocator Tmp Both [ temporaryalloc = 1 ]\n"
        "AddCategory Prm [ ]\nAddCategoryAllocator Prm Both [ ]\n");
    uintptr_t first, end;
    FindAllocator("Both")->GetRange(first, end);
    // With only a few 100-byte blocks in a 1M heap, comparing with the midpoint is enough to tell
    // which end served a request.
    uintptr_t middle = first + (end - first) / 2;
    auto at = [](void* p) { return reinterpret_cast<uintptr_t>(p); };
    void* temporary = AllocateInCategory(100, "Tmp", "T", kAllocPermanent);
    void* permanent = AllocateInCategory(100, "Prm", "P", kAllocPermanent);
    void* asked = AllocateInCategory(100, "Prm", "A", 0); // the caller asks for a temporary block
    void* viaDefault = GetCategoryCoreAllocator(GetCategoryIndex("Tmp"))->Alloc(100, "D", 1);
    // A temporary entry wins over a caller that passes kAllocPermanent, and a caller without that
    // flag gets the high end even from an ordinary entry. Only when both are permanent does the
    // block come from the low end.
    EXPECT_GT(at(temporary), middle);
    EXPECT_LT(at(permanent), middle);
    EXPECT_GT(at(asked), middle);
    EXPECT_GT(at(viaDefault), middle);
    EXPECT_EQ(at(viaDefault) % 16, 0u);
    FreeInCategory("Tmp", temporary);
    FreeInCategory("Prm", permanent);
    FreeInCategory("Prm", asked);
    FreeInCategory("Tmp", viaDefault);
}

TEST_F(Config, LoggingAndAutoValidateLines)
{
    std::string log = ReportFile("config.log");
    Run(std::string(kTwoHeaps) + "AddCategory One [ ]\nAddCategoryAllocator One Small [ ]\n"
                                 "AddCategory Two [ ]\nAddCategoryAllocator Two Large [ ]\n"
                                 "SetAutoValidate [ frequency = 9, allocatorvalidation = 1 ]\n"
                                 "SetAutoValidate Two,, [ frequency = 4, boundary = 1 ]\n"
                                 "SetLogging " + log + " Two [ buffering = 0 ]\n");
    // A SetAutoValidate line without names reaches both categories. The later line for Two
    // replaces its values instead of merging: its mode is 1, with nothing left of the earlier 2.
    // The stray commas after the name are ignored.
    EXPECT_EQ(GetCategory("One")->autoValidateFrequency, 9u);
    EXPECT_EQ(GetCategory("One")->autoValidateMode, 2u);
    EXPECT_EQ(GetCategory("Two")->autoValidateFrequency, 4u);
    EXPECT_EQ(GetCategory("Two")->autoValidateMode, 1u);
    void* a = AllocateInCategory(10, "One", "NotLogged", kAllocPermanent);
    void* b = AllocateInCategory(10, "Two", "Logged", kAllocPermanent);
    // Read before either block is freed, so the record has to reach the file at the allocation
    // itself.
    std::string text = ReadFile(log);
    EXPECT_EQ(text.find("NotLogged"), std::string::npos);
    EXPECT_NE(text.find(",Two::Logged,10,"), std::string::npos); // unbuffered: already in the file
    FreeInCategory("One", a);
    FreeInCategory("Two", b);
    SetLogging(nullptr, nullptr, 0, nullptr);
}

// Configuration errors stop the program with their message.
struct StopCase {
    // Appended to kTwoHeaps, so a case may use Small, Large, DebugHeap and Dbg without declaring
    // them.
    const char* text;
    // A regular expression, not plain text: brackets and question marks that should match
    // literally need escaping, and "key +size" accepts any number of padding spaces.
    const char* message;
};

// Framework already is a test fixture, so only the parameter interface is mixed in; TestWithParam
// would bring in a second Test base.
class ConfigStops : public Framework, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ConfigStops, PrintsItsMessageAndStops)
{
    const StopCase& c = GetParam();
    std::string text = std::string(kTwoHeaps) + c.text;
    // The statement runs in a child process, which must exit with this code and print a matching
    // message. Nothing it configures reaches the parent.
    EXPECT_EXIT(Run(text), ::testing::ExitedWithCode(kFatalExitCode), c.message);
}

// Cases cover unknown keywords, missing or surplus arguments, unparsable flags, unknown names and
// conflicting settings. The last one lists a valid category before the unknown one, so each name
// in a comma-separated list has to be looked up, not just the first.
INSTANTIATE_TEST_SUITE_P(
    Messages, ConfigStops,
    ::testing::Values(
        StopCase{"Bogus words\n", "Error: I don't recognise the Bogus keyword!"},
        StopCase{"AddCategory Foo [ ] junk\n", "Error: I don't recognise the junk keyword!"},
        StopCase{"AddCategory Foo\n", "Error: AddCategory categoryName"},
        StopCase{"AddAllocator X PPMallocMutex\n", "Error: AddAllocator allocatorName allocatorType \\[allocatorFlags\\]"},
        StopCase{"AddAllocator X PPMallocMutex [ size ]\n",
                 "Error: AddAllocator - issue with parsing flags 'Unexpected end of string found in key +size'"},
        StopCase{"AddAllocator X Bogus [ ]\n", "Failed to CreateAllocator of type Bogus, name X"},
        StopCase{"AddCategory Foo [ ]\nAddCategoryAllocator Foo Missing [ ]\n",
                 "AddAllocator\\(\\), category Foo, could not find registered allocator of name Missing"},
        StopCase{"AddCategoryAllocator Nope Small [ ]\n", "Don't recognise category named 'Nope' did you mispell\\?"},
        StopCase{"AddCategory Foo [ ]\nAddCategoryAllocator Foo Small [ boundary = 8 ]\n",
                 "kFlagsTracking has to be enabled for kFlagsBoundary too work!"},
        StopCase{"AddCategory Foo [ ]\nAddCategoryAllocator Foo Small [ tracking = 1 ]\nSetDebugCategory Foo\n",
                 "SetDebugCategory can not be called on a category with kFlagsTracking on it"},
        StopCase{"SetDebugCategory\n", "Error: SetDebugCategory categoryName"},
        StopCase{"SetAutoValidate a b c [ ]\n", "Error: SetAutoValidate comma_delimited_categories"},
        StopCase{"SetLogging f.log Dbg,Nope [ ]\n", "Don't recognise category named 'Nope'"}));

} // namespace
} // namespace MemoryFrameworkTest
