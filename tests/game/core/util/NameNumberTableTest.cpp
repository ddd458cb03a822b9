/*
 * Checks a lookup table from numbers to names, built from an array that ends at a null name. Up to
 * 30 entries it scans the source order, and from 31 on it searches copies sorted by number and by
 * name. Each table made by Build is given back through Destroy, even an empty one.
 */
#include "game/core/util/bNameNumberTable.h"

#include "game/core/memory/FastMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds an unsorted source array. Entries point into the strings of names, so a Source must
// outlive the lookups made through its table.
struct Source {
    std::vector<std::string> names;
    std::vector<bNameNumberEntry> entries;
    explicit Source(int count, int firstNumber = 0)
    {
        names.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            names.push_back("ACTION_" + std::to_string(count - i));
        }
        // A second loop, because pointers from c_str would dangle if names still grew. Stepping by
        // 7 gives each number from firstNumber to firstNumber + count - 1 once, as long as count
        // is not a multiple of 7; with 31 entries, i = 5 gives 35 % 31 = 4.
        for (int i = 0; i < count; ++i) {
            entries.push_back({firstNumber + (i * 7) % count, names[size_t(i)].c_str()});
        }
        entries.push_back({0, nullptr});
    }
};

TEST(bNameNumberTable, SmallTablesScanLargeOnesSearchSortedCopies)
{
    // 30 and 31 lie on either side of the switch to sorted copies.
    for (int count : {1, 30, 31, 200}) {
        Source source(count, -50);
        bNameNumberTable* table = bNameNumberTable::Build(source.entries.data());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Count(), count);
        EXPECT_EQ(table->HasSortedCopies(), count >= 31) << count;
        for (int i = 0; i < count; ++i) {
            const bNameNumberEntry& e = source.entries[size_t(i)];
            EXPECT_STREQ(table->NameOf(e.number), e.name) << count << " entries, number " << e.number;
        }
        // The numbers just below and just above the range must miss.
        EXPECT_EQ(table->NameOf(-51), nullptr);
        EXPECT_EQ(table->NameOf(-50 + count), nullptr);
        if (table->HasSortedCopies()) {
            for (int i = 1; i < count; ++i) {
                EXPECT_LT(table->ByNumber()[i - 1].number, table->ByNumber()[i].number);
                EXPECT_LT(std::strcmp(table->ByName()[i - 1].name, table->ByName()[i].name), 0);
            }
        }
        bNameNumberTable::Destroy(table);
    }
}

TEST(bNameNumberTable, NamesSortAsUnsignedBytesWithPrefixesFirst)
{
    std::vector<std::string> names = {"\xE9t\xE9", "zed", "ab", "a", "abc"};
    std::vector<bNameNumberEntry> entries;
    // These 31 names bring the total to 36, enough for sorted copies.
    for (int i = 0; i < 31; ++i) {
        names.push_back("m" + std::to_string(100 + i));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        entries.push_back({int32_t(i), names[i].c_str()});
    }
    entries.push_back({0, nullptr});
    bNameNumberTable* table = bNameNumberTable::Build(entries.data());
    ASSERT_TRUE(table->HasSortedCopies());
    EXPECT_STREQ(table->ByName()[0].name, "a");
    EXPECT_STREQ(table->ByName()[1].name, "ab");
    EXPECT_STREQ(table->ByName()[2].name, "abc");
    EXPECT_STREQ(table->ByName()[table->Count() - 1].name, "\xE9t\xE9"); // byte 0xE9 after 'z'
    bNameNumberTable::Destroy(table);
}

TEST(bNameNumberTable, SharedNumbers)
{
    // A scan meets the entries in source order, so the first of two equal numbers wins.
    const bNameNumberEntry small[] = {{5, "first"}, {5, "second"}, {6, "other"}, {0, nullptr}};
    bNameNumberTable* table = bNameNumberTable::Build(small);
    EXPECT_STREQ(table->NameOf(5), "first");
    bNameNumberTable::Destroy(table);

    Source source(40);
    // With 40 entries the lookup searches the sorted copy, where either holder of a shared number
    // may be found.
    source.entries[3].number = source.entries[9].number;
    table = bNameNumberTable::Build(source.entries.data());
    const char* name = table->NameOf(source.entries[9].number);
    // Comparing pointers works because the table returns the caller's own string, not a copy.
    EXPECT_TRUE(name == source.entries[3].name || name == source.entries[9].name);
    bNameNumberTable::Destroy(table);

    // A null source gives a valid empty table, not a null pointer.
    table = bNameNumberTable::Build(nullptr);
    EXPECT_EQ(table->Count(), 0);
    EXPECT_EQ(table->NameOf(0), nullptr);
    bNameNumberTable::Destroy(table);
}

} // namespace
