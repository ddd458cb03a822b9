// The memory file layer under SQLite: slot taking and release, the bounds of reads and writes,
// handles without a slot, its random generator and the rounding of SQLite's allocations.
#include "game/data/db/MemoryFileVfs.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Slots are shared static state, so they are cleared both before and after each test. Tests drive
// the sqlite3_vfs and sqlite3_io_methods pointers directly, without opening a database.
class DbVfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This runs before each test, so installing again in the same process must also return
        // true.
        ASSERT_TRUE(MemoryFileVfs::InstallSqliteHooks());
        MemoryFileVfs::ClearSlots();
        vfs = MemoryFileVfs::GetVfs();
    }
    void TearDown() override
    {
        // Each handle is closed through its own method table, so xOpen must fill in pMethods even
        // for a handle that got no slot.
        for (auto& f : files)
            f->pMethods->xClose(f.get());
        MemoryFileVfs::ClearSlots();
    }
    sqlite3_file* Open(const char* name)
    {
        // The caller supplies the storage for a handle, and the layer needs szOsFile bytes, more
        // than sqlite3_file itself. The memory is raw, hence the matching operator delete. The
        // returned pointer stays valid when the vector grows, since only the owning pointers move.
        files.emplace_back(static_cast<sqlite3_file*>(::operator new(static_cast<size_t>(vfs->szOsFile))),
                           [](sqlite3_file* f) { ::operator delete(f); });
        int outFlags = 0;
        // Opening succeeds even when no slot is left; the shortage shows up later, on reads and
        // writes.
        EXPECT_EQ(vfs->xOpen(vfs, name, files.back().get(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &outFlags),
                  SQLITE_OK);
        EXPECT_EQ(outFlags, SQLITE_OPEN_READWRITE);
        return files.back().get();
    }
    static sqlite3_int64 Size(sqlite3_file* f)
    {
        // Starting at -1 keeps an xFileSize call that stores nothing from looking like an empty
        // file.
        sqlite3_int64 size = -1;
        f->pMethods->xFileSize(f, &size);
        return size;
    }
    sqlite3_vfs* vfs = nullptr;
    std::vector<std::unique_ptr<sqlite3_file, void (*)(sqlite3_file*)>> files;
};

TEST_F(DbVfs, IsTheDefaultFileSystem)
{
    EXPECT_EQ(sqlite3_vfs_find(nullptr), vfs);
    EXPECT_STREQ(vfs->zName, "win32");
    EXPECT_EQ(vfs->mxPathname, 260);
    // A handle has room for at least one pointer beyond the SQLite base struct.
    EXPECT_GE(vfs->szOsFile, static_cast<int>(sizeof(sqlite3_file) + sizeof(void*)));
}

TEST_F(DbVfs, WriteEndingAtTheCapacitySucceedsOneByteMoreIsFull)
{
    sqlite3_file* f = Open("probe");
    const int amount = 64;
    std::vector<uint8_t> a(amount, 0xA1), b(amount + 1, 0xB2), back(amount);
    // A 64-byte write at this offset ends exactly at the capacity, the last position that fits.
    const sqlite3_int64 last = MemoryFileVfs::kSlotCapacity - amount;
    ASSERT_EQ(f->pMethods->xWrite(f, a.data(), amount, last), SQLITE_OK);
    EXPECT_EQ(Size(f), MemoryFileVfs::kSlotCapacity);
    EXPECT_EQ(f->pMethods->xWrite(f, b.data(), amount + 1, last), SQLITE_FULL);
    EXPECT_EQ(f->pMethods->xWrite(f, b.data(), 1, MemoryFileVfs::kSlotCapacity), SQLITE_FULL);
    // The offset works out to last + 64, which is the capacity itself, so the whole write lies
    // outside the slot.
    EXPECT_EQ(f->pMethods->xWrite(f, b.data(), amount, last - 1 + amount + 1), SQLITE_FULL);
    // Refused writes must leave no partial data: the 0xA1 bytes and the size are as they were
    // before the three failures.
    ASSERT_EQ(f->pMethods->xRead(f, back.data(), amount, last), SQLITE_OK);
    EXPECT_EQ(back, a);
    EXPECT_EQ(Size(f), MemoryFileVfs::kSlotCapacity);
}

TEST_F(DbVfs, ReadsStayInsideTheSlot)
{
    sqlite3_file* f = Open("probe");
    std::vector<uint8_t> data(100, 7), back(100, 0);
    ASSERT_EQ(f->pMethods->xWrite(f, data.data(), 100, 0), SQLITE_OK);
    EXPECT_EQ(Size(f), 100);
    // Past the file's size but inside the slot: the data area (zero after start-up).
    ASSERT_EQ(f->pMethods->xRead(f, back.data(), 100, 1000), SQLITE_OK);
    EXPECT_EQ(back, std::vector<uint8_t>(100, 0));
    // The limit is offset + amount <= capacity. Starting at capacity - 99, 100 bytes end one past
    // it and fail; starting at capacity - 100 they end exactly on it and succeed.
    EXPECT_EQ(f->pMethods->xRead(f, back.data(), 100, MemoryFileVfs::kSlotCapacity), SQLITE_IOERR);
    EXPECT_EQ(f->pMethods->xRead(f, back.data(), 100, MemoryFileVfs::kSlotCapacity - 99), SQLITE_IOERR);
    EXPECT_EQ(f->pMethods->xRead(f, back.data(), 100, MemoryFileVfs::kSlotCapacity - 100), SQLITE_OK);
    // Truncation keeps the size (the layer has no use for shrinking).
    EXPECT_EQ(f->pMethods->xTruncate(f, 10), SQLITE_OK);
    EXPECT_EQ(Size(f), 100);
}

TEST_F(DbVfs, ThirdNameHasNoSlotAndFailsItsReadsAndWrites)
{
    // The two names use up the slots, so the next open gets a handle without one.
    Open("one");
    Open("two");
    sqlite3_file* third = Open("three");
    uint8_t byte = 1;
    EXPECT_EQ(third->pMethods->xRead(third, &byte, 1, 0), SQLITE_IOERR);
    EXPECT_EQ(third->pMethods->xWrite(third, &byte, 1, 0), SQLITE_FULL);
    EXPECT_EQ(Size(third), 0);
    int exists = -1;
    // An existence check reports whether the name holds a slot, so "three" is absent although its
    // handle is open.
    vfs->xAccess(vfs, "three", SQLITE_ACCESS_EXISTS, &exists);
    EXPECT_EQ(exists, 0);
    vfs->xAccess(vfs, "two", SQLITE_ACCESS_READ, &exists);
    EXPECT_EQ(exists, 1);
    // A read-write check answers 1 even for a name without a slot, unlike the existence check
    // above.
    vfs->xAccess(vfs, "three", SQLITE_ACCESS_READWRITE, &exists);
    EXPECT_EQ(exists, 1);
    // A null name (a temporary file) has no slot either.
    sqlite3_file* temp = Open(nullptr);
    EXPECT_EQ(temp->pMethods->xWrite(temp, &byte, 1, 0), SQLITE_FULL);
}

TEST_F(DbVfs, DeleteFreesTheSlotButKeepsItsData)
{
    sqlite3_file* f = Open("journal");
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(f->pMethods->xWrite(f, data, 4, 0), SQLITE_OK);
    ASSERT_EQ(vfs->xDelete(vfs, "journal", 0), SQLITE_OK);
    EXPECT_EQ(MemoryFileVfs::FindSlot("journal"), nullptr);
    // Taking a slot under a new name hands back the one just freed. Its size restarts at 0 but the
    // old four bytes are still there, so a new owner must go by the size and not expect zeroed
    // data.
    MemoryFileVfs::Slot* slot = MemoryFileVfs::TakeSlot("next");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->size, 0u);
    EXPECT_EQ(0, std::memcmp(slot->data, data, 4));
    // Names are case-sensitive and at most 259 characters.
    EXPECT_EQ(MemoryFileVfs::FindSlot("NEXT"), nullptr);
    // Frees the slots first, so that the null result below comes from the name's length and not
    // from a lack of room. 259 characters plus the terminator fill the 260 of mxPathname.
    MemoryFileVfs::ClearSlots();
    EXPECT_EQ(MemoryFileVfs::TakeSlot(std::string(260, 'n').c_str()), nullptr);
    EXPECT_NE(MemoryFileVfs::TakeSlot(std::string(259, 'n').c_str()), nullptr);
}

TEST_F(DbVfs, RandomnessStartsFromTheLayerSeed)
{
    MemoryFileVfs::ResetRandomness();
    uint8_t bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Zero and negative counts write nothing and do not advance the generator: the 4-byte request
    // after them still gets the first value.
    MemoryFileVfs::Randomness(0, bytes);
    MemoryFileVfs::Randomness(-3, bytes);
    EXPECT_EQ(bytes[0], 0xEE);
    MemoryFileVfs::Randomness(4, bytes);
    // 0x12345678 mod 0x7FFFFFFF, low byte first.
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[1], 0x56);
    EXPECT_EQ(bytes[2], 0x34);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(bytes[4], 0xEE);
    // The next step: s ^= 0x1D872B41; s = (((s >> 5) ^ s) << 27) ^ (s >> 5).
    uint32_t s = 0x12345678u ^ 0x1D872B41u;
    s = (((s >> 5) ^ s) << 27) ^ (s >> 5);
    const uint32_t v = s % 0x7FFFFFFFu;
    // The second call yields the stepped value, and a 2-byte request takes just its two low bytes.
    MemoryFileVfs::Randomness(2, bytes);
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(v));
    EXPECT_EQ(bytes[1], static_cast<uint8_t>(v >> 8));
    // The generator state is static, so it is put back to the seed for whatever runs next.
    MemoryFileVfs::ResetRandomness();
}

// Sizes up to 2048 rise to the next power of two, such as 100 to 128 and 1025 to 2048. From 2049
// on they pass through unchanged.
TEST(DbVfsMemory, SmallRequestsRiseToPowersOfTwo)
{
    const struct {
        size_t in, out;
    } cases[] = {{1, 1}, {3, 4}, {5, 8}, {100, 128}, {1024, 1024}, {1025, 2048}, {2047, 2048}, {2048, 2048},
                 {2049, 2049}, {3000, 3000}};
    for (const auto& c : cases)
        EXPECT_EQ(MemoryFileVfs::RoundAllocationSize(c.in), c.out) << c.in;
}

TEST(DbVfsMemory, SqliteMemoryComesFromTheHooks)
{
    ASSERT_TRUE(MemoryFileVfs::InstallSqliteHooks());
    ASSERT_TRUE(MemoryFileVfs::MemoryHooksInstalled());
    void* block = sqlite3_malloc(100);
    ASSERT_NE(block, nullptr);
    // The 100 bytes asked for were rounded to 128, and SQLite sees the rounded size.
    EXPECT_EQ(sqlite3_msize(block), 128u);
    std::memset(block, 0x33, 100);
    // Growing within the block keeps it; beyond it moves and keeps the bytes.
    EXPECT_EQ(sqlite3_realloc(block, 120), block);
    // 5000 bytes do not fit in the 128-byte block. From here on block is stale and only moved may
    // be used; byte 99, the last one filled, shows that the whole content was copied.
    void* moved = sqlite3_realloc(block, 5000);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(moved)[99], 0x33);
    // Reallocating to 0 frees the memory and returns null, so no sqlite3_free follows.
    EXPECT_EQ(sqlite3_realloc(moved, 0), nullptr);
}

} // namespace
