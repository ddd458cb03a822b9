/*
 * Builds, searches and frees a table over a name-number array that ends at an entry with a null
 * name. Build keeps the source pointer and, from kSortedCopyThreshold entries on, adds sorted
 * copies. NameOf uses a binary search when those exist and otherwise scans the source. Names are
 * held as pointers, so their text must outlive the table.
 */
#include "game/core/util/bNameNumberTable.h"

#include "game/core/memory/FastMem.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char* kTableLabel = "bNameNumberTable";
constexpr const char* kCopiesLabel = "StringToNumber";

bool NameLess(const bNameNumberEntry& a, const bNameNumberEntry& b)
{
    // strcmp compares as unsigned bytes, and a prefix sorts first.
    return std::strcmp(a.name, b.name) < 0;
}

bool NumberLess(const bNameNumberEntry& a, const bNameNumberEntry& b)
{
    return a.number < b.number;
}

} // namespace

bNameNumberTable* bNameNumberTable::Build(const bNameNumberEntry* source, FastMem* fastMem)
{
    FastMem& mem = fastMem ? *fastMem : gFastMem;
    void* block = mem.Alloc(sizeof(bNameNumberTable), kTableLabel);
    auto* table = new (block) bNameNumberTable();
    table->mFastMem = &mem;
    table->mSource = source;
    int32_t count = 0;
    // A null source counts as an empty table.
    while (source && source[count].name != nullptr) {
        ++count;
    }
    table->mCount = count;
    if (count >= kSortedCopyThreshold) {
        // One block holds both orders: the first count entries sorted by name, the next count by
        // number. Destroy therefore frees it once, through mByName.
        auto* copies = static_cast<bNameNumberEntry*>(mem.Alloc(sizeof(bNameNumberEntry) * size_t(count) * 2, kCopiesLabel));
        std::copy(source, source + count, copies);
        std::copy(source, source + count, copies + count);
        std::sort(copies, copies + count, NameLess);
        std::sort(copies + count, copies + 2 * count, NumberLess);
        table->mByName = copies;
        table->mByNumber = copies + count;
    }
    return table;
}

void bNameNumberTable::Destroy(bNameNumberTable* table)
{
    if (table == nullptr) {
        return;
    }
    // Fetched before the destructor runs, since the table's own block goes back to the same
    // allocator. Sizes and labels repeat those given to Alloc, so mCount must not change after
    // Build.
    FastMem* mem = table->mFastMem;
    if (table->mByName) {
        mem->Free(table->mByName, sizeof(bNameNumberEntry) * size_t(table->mCount) * 2, kCopiesLabel);
    }
    table->~bNameNumberTable();
    mem->Free(table, sizeof(bNameNumberTable), kTableLabel);
}

const char* bNameNumberTable::NameOf(int32_t number) const
{
    // With duplicate numbers this search returns whichever entry it lands on, while the scan below
    // returns the first in source order.
    if (mByNumber != nullptr) {
        int32_t lo = 0;
        int32_t hi = mCount;
        // The candidates are the half-open range lo to hi. Looking for 4 in 1, 4, 9, 12: mid 2
        // holds 9, so hi becomes 2, and mid 1 then matches.
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t n = mByNumber[mid].number;
            if (n == number) {
                return mByNumber[mid].name;
            }
            if (n < number) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return nullptr;
    }
    for (int32_t i = 0; i < mCount; ++i) {
        if (mSource[i].number == number) {
            return mSource[i].name;
        }
    }
    return nullptr;
}
