#include "packages/memoryframework/PageFill.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

using MemoryFramework::FillBlock;

// A private anonymous region, as the general heap's arenas are.
class Region {
public:
    explicit Region(size_t size) : mSize(size)
    {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        mBase = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~Region()
    {
        if (mBase)
            munmap(mBase, mSize);
    }
    unsigned char* Base() const { return mBase; }

private:
    unsigned char* mBase;
    size_t mSize;
};

// Resident pages of the process (private anonymous ones are what a fill would add).
size_t ResidentAnonymousBytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    size_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %zu kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb * 1024;
}

// The first offset in [from, to) whose byte differs from `byte`, or `to`.
size_t FirstDifferent(const unsigned char* base, size_t from, size_t to, unsigned char byte)
{
    for (size_t i = from; i < to; ++i)
        if (base[i] != byte)
            return i;
    return to;
}

TEST(PageFill, FillsExactlyTheRangeWhateverWasThere)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        size_t offset;
        size_t count;
        unsigned char byte;
        size_t touchedPages; // pages written before the fill, every third from the region start
    } cases[] = {
        {0, 100, 0xAA, 0},                        // small: written
        {3, (1u << 20) + 5, 0xAA, 0},             // large, unaligned ends, nothing resident
        {page, 8u << 20, 0xCD, 0},                // large, aligned
        {17, (4u << 20) + 1000, 0xAA, 2000},      // resident and untouched runs mixed
        {5, 6u << 20, 0, 0},                      // zero: fresh memory
        {5, 6u << 20, 0, 1000},
        {page - 1, 64u << 10, 0xEE, 0},           // at the threshold, one page short of whole pages
    };
    for (const Case& c : cases) {
        const size_t size = c.offset + c.count + 2 * page;
        Region region(size);
        unsigned char* base = region.Base();
        ASSERT_NE(base, nullptr);
        for (size_t p = 0; p < c.touchedPages && p * page < size; ++p)
            std::memset(base + 3 * p * page % size, 0x5A, 1);
        // Bytes just outside the range hold a mark that the fill must keep.
        if (c.offset)
            base[c.offset - 1] = 0x11;
        base[c.offset + c.count] = 0x22;
        FillBlock(base + c.offset, c.byte, c.count);
        EXPECT_EQ(FirstDifferent(base, c.offset, c.offset + c.count, c.byte), c.offset + c.count)
            << c.offset << " " << c.count;
        if (c.offset) {
            EXPECT_EQ(base[c.offset - 1], 0x11);
        }
        EXPECT_EQ(base[c.offset + c.count], 0x22);
    }
}

TEST(PageFill, LargeFillOfUntouchedMemoryTakesNoMemoryUntilWritten)
{
    constexpr size_t kSize = size_t(48) << 20;
    Region a(kSize), b(kSize);
    ASSERT_TRUE(a.Base() && b.Base());
    const size_t before = ResidentAnonymousBytes();
    FillBlock(a.Base(), 0xAA, kSize);
    FillBlock(b.Base(), 0xAA, kSize);
    EXPECT_LT(ResidentAnonymousBytes(), before + (8u << 20));
    // Both read as filled; a write changes only the block written.
    EXPECT_EQ(FirstDifferent(a.Base(), 0, kSize, 0xAA), kSize);
    a.Base()[12345] = 1;
    a.Base()[kSize - 1] = 2;
    EXPECT_EQ(FirstDifferent(b.Base(), 0, kSize, 0xAA), kSize);
    EXPECT_EQ(a.Base()[12345], 1);
    EXPECT_EQ(a.Base()[kSize - 1], 2);
    // Filling again, with another byte, covers the pages read or written since.
    FillBlock(a.Base(), 0x33, kSize);
    EXPECT_EQ(FirstDifferent(a.Base(), 0, kSize, 0x33), kSize);
    Region c(kSize);
    FillBlock(c.Base(), 0xAA, kSize);
    EXPECT_EQ(FirstDifferent(c.Base(), 0, kSize, 0xAA), kSize);
}

} // namespace
