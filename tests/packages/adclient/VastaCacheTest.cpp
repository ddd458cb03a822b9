/*
 * Tests the media cache, a single file of 8192-byte blocks with an index at its start, through
 * saving, loading, eviction, damage and reopening. CacheFolder supplies a temporary directory and
 * CacheSystemScope opens the one cache system on it, so ending a scope and starting another on the
 * same folder plays a restart of the program. Some tests change the file between two scopes to
 * imitate damage or a crash. An index that breaks its rules must lead to an empty cache, while an
 * unfinished save costs only its own entry.
 */
#include "packages/adclient/VastaCache.h"
#include "packages/adclient/VastaProcess.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace VastaAdClient3;

namespace {

// Has to be declared before any CacheSystemScope using it, so that the cache is closed before the
// directory is deleted.
struct CacheFolder {
    std::string path;
    CacheFolder()
    {
        char tmpl[] = "/tmp/adcache-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~CacheFolder() { std::filesystem::remove_all(path); }
    std::string File() const { return path + "/cacheAssets.dat"; }
};

// The generator's sequence is fixed by the C++ standard, so the same size and seed give the same
// bytes in each run.
std::vector<uint8_t> CacheBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

struct CacheSystemScope {
    explicit CacheSystemScope(const CacheFolder& folder, uint64_t minimumFree = 0)
    {
        // Set before Create, since the cache chooses between read-write and read-only when it is
        // opened. The default of 0 makes sure a nearly full disk does not turn it read-only.
        CVastaCacheSystem::SetMinimumFreeSpace(minimumFree);
        EXPECT_EQ(CVastaCacheSystem::Create(folder.path.c_str()), 0u);
    }
    ~CacheSystemScope()
    {
        CVastaCacheSystem::Destroy();
        CVastaCacheSystem::SetMinimumFreeSpace(0x40000000ull);
    }
    CVastaCache& Cache() { return CVastaCacheSystem::Instance()->Cache(); }
};

} // namespace

TEST(VastaCache, HeaderAreaAndBlocksOfAnEntry)
{
    // The results fit 44 fixed bytes plus the three lengths, rounded up to 512: 13 + 4 + 44 = 61
    // gives 512, and with 456 more it is 517, which gives 1024.
    EXPECT_EQ(BlockCache::HeaderArea(13, 4, 0), 512u);
    EXPECT_EQ(BlockCache::HeaderArea(13, 4, 456), 1024u);
    // 8148 + 44 is exactly one block of 8192. One byte more no longer fits a block, and 0 reports
    // that.
    EXPECT_EQ(BlockCache::HeaderArea(8148, 0, 0), 8192u);
    EXPECT_EQ(BlockCache::HeaderArea(8149, 0, 0), 0u);
    CacheFolder folder;
    CacheSystemScope sys(folder);
    ASSERT_EQ(sys.Cache().CacheState(), CVastaCache::kReadWrite);
    // "vasta-media" (11) and "1234" (4): the same 512-byte header area; 10000 bytes take 2 blocks.
    auto media = CacheBytes(10000, 1);
    ASSERT_TRUE(sys.Cache().Save(1234, 10000, 999999, media.data()));
    // An empty cache has 4094 blocks; 10000 + 512 = 10512 bytes need two of them.
    EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 4094u - 2u);
    // 7680 bytes still fit one block with the header area; 7681 take two.
    ASSERT_TRUE(sys.Cache().Save(1, 7680, 999999, media.data()));
    EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 4094u - 3u);
    ASSERT_TRUE(sys.Cache().Save(2, 7681, 999999, media.data()));
    // The blocks add up over the three entries: 2 + 1 + 2.
    EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 4094u - 5u);
}

TEST(VastaCache, EntriesSurviveReopeningAndSavingAgainReplaces)
{
    CacheFolder folder;
    auto a = CacheBytes(20000, 2), b = CacheBytes(300, 3);
    uint8_t hashB[20];
    unsigned int n = 0;
    EVP_Digest(b.data(), b.size(), hashB, &n, EVP_sha1(), nullptr);
    {
        CacheSystemScope sys(folder);
        ASSERT_TRUE(sys.Cache().Save(77, uint32_t(a.size()), 5000000, a.data()));
        ASSERT_TRUE(sys.Cache().Save(77, uint32_t(b.size()), 5000000, b.data()));
        EXPECT_EQ(sys.Cache().Blocks().EntryCount(), 1u);
        // The first version took three blocks (20000 + 512 bytes) and the second takes one. 4093
        // free blocks show that the old three were given back.
        EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 4093u);
    }
    CacheSystemScope sys(folder);
    EXPECT_FALSE(sys.Cache().Blocks().WasReset());
    EXPECT_TRUE(sys.Cache().Contains(77));
    uint8_t* loaded = sys.Cache().Load(77, uint32_t(b.size()), hashB);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::memcmp(loaded, b.data(), b.size()), 0);
    // Load returns a buffer that belongs to the caller, to be released with VastaFree.
    VastaFree(loaded);
    EXPECT_EQ(sys.Cache().Hits(), 1u);
    // A wrong size or hash removes the entry and counts a failure.
    EXPECT_EQ(sys.Cache().Load(77, uint32_t(b.size()) + 1, nullptr), nullptr);
    EXPECT_FALSE(sys.Cache().Contains(77));
    EXPECT_EQ(sys.Cache().Failures(), 1u);
    ASSERT_TRUE(sys.Cache().Save(78, uint32_t(b.size()), 5000000, b.data()));
    uint8_t wrong[20] = {};
    // The size is right this time, so it is the hash that decides.
    EXPECT_EQ(sys.Cache().Load(78, uint32_t(b.size()), wrong), nullptr);
    EXPECT_FALSE(sys.Cache().Contains(78));
    EXPECT_EQ(sys.Cache().Failures(), 2u);
    EXPECT_TRUE(sys.Cache().Changed());
}

TEST(VastaCache, EvictsLeastRecentlyUsedEntriesToMakeRoom)
{
    CacheFolder folder;
    CacheSystemScope sys(folder);
    // The header area of 512 bytes fills up the last block, so an entry takes 1000 blocks and not
    // 1001.
    const uint32_t size = 1000 * 8192 - 512; // exactly 1000 blocks each
    auto media = CacheBytes(size, 4);
    for (uint32_t id = 1; id <= 4; ++id)
        ASSERT_TRUE(sys.Cache().Save(id, size, 9999999, media.data()));
    // Four entries use 4000 of the 4094 blocks.
    EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 94u);
    // Using entry 1 makes entry 2 the least recently used.
    uint8_t* one = sys.Cache().Load(1, size, nullptr);
    ASSERT_NE(one, nullptr);
    VastaFree(one);
    // This needs 200 blocks and 94 are free, so one entry has to go. Without the load above that
    // would be entry 1.
    ASSERT_TRUE(sys.Cache().Save(5, 200 * 8192 - 512, 9999999, media.data()));
    EXPECT_TRUE(sys.Cache().Contains(1));
    EXPECT_FALSE(sys.Cache().Contains(2));
    EXPECT_TRUE(sys.Cache().Contains(3));
    EXPECT_TRUE(sys.Cache().Contains(5));
    EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 94u + 1000u - 200u);
    // Larger than the whole cache: refused.
    BlockCacheInfo info;
    // The data alone would fill all 4094 blocks, so with its header area the entry cannot fit even
    // into an empty cache.
    info.size = 4094u * 8192u;
    const uint8_t k1[] = "vasta-media";
    // The same two-part key that Save forms: the fixed name of 11 characters and the id as text.
    BlockCacheKey key{k1, 11, reinterpret_cast<const uint8_t*>("9"), 1, 80};
    EXPECT_EQ(sys.Cache().Blocks().Create(key, info), BlockCacheCode::kTooLarge);
}

TEST(VastaCache, AChainLinkToALowerBlockResetsTheCacheOnOpen)
{
    CacheFolder folder;
    // 30000 + 512 bytes need four blocks, so the two entries take blocks 0-3 and 4-7.
    auto media = CacheBytes(30000, 5);
    {
        CacheSystemScope sys(folder);
        ASSERT_TRUE(sys.Cache().Save(10, 30000, 9999999, media.data()));
        ASSERT_TRUE(sys.Cache().Save(11, 30000, 9999999, media.data()));
    }
    // The second entry's chain starts at block 4 (blocks 0-3 hold the first); link 5 back to 2.
    int fd = ::open(folder.File().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint16_t link = 2;
    // The file begins with the 16-bit links, one per block, so the link of block 5 lies at byte
    // 10.
    ASSERT_EQ(::pwrite(fd, &link, 2, 5 * 2), 2);
    ::close(fd);
    CacheSystemScope sys(folder);
    // The damage is in the second entry only, but the whole cache is emptied and entry 10 goes
    // with it.
    EXPECT_TRUE(sys.Cache().Blocks().WasReset());
    EXPECT_EQ(sys.Cache().Blocks().EntryCount(), 0u);
    EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 4094u);
    EXPECT_FALSE(sys.Cache().Contains(10));
}

TEST(VastaCache, AChainThatRunsDownwardsResetsTheCacheEvenWhenEveryBlockIsUsedOnce)
{
    CacheFolder folder;
    auto media = CacheBytes(30000, 5);
    {
        CacheSystemScope sys(folder);
        ASSERT_TRUE(sys.Cache().Save(10, 30000, 9999999, media.data()));
        ASSERT_TRUE(sys.Cache().Save(11, 30000, 9999999, media.data()));
    }
    // The second entry's chain 4 -> 5 -> 6 -> 7 becomes 4 -> 7 -> 6 -> 5: every block still in one
    // chain once, no block lost, only the links run down.
    int fd = ::open(folder.File().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Pairs of a block and its new successor; 0xfffe ends the chain. A check for shared or lost
    // blocks alone would accept this, so the rule that links run upwards has to catch it.
    const uint16_t links[4][2] = {{4, 7}, {7, 6}, {6, 5}, {5, 0xfffe}};
    for (const auto& l : links)
        ASSERT_EQ(::pwrite(fd, &l[1], 2, off_t(l[0]) * 2), 2);
    ::close(fd);
    CacheSystemScope sys(folder);
    EXPECT_TRUE(sys.Cache().Blocks().WasReset());
    EXPECT_FALSE(sys.Cache().Contains(11));
}

TEST(VastaCache, CorruptIndexesAreResetNeverTrusted)
{
    CacheFolder folder;
    // 9000 + 512 bytes take two blocks, so the five entries occupy blocks 0-9. Block 100, used by
    // one patch below, is therefore free.
    auto media = CacheBytes(9000, 6);
    {
        CacheSystemScope sys(folder);
        for (uint32_t id = 1; id <= 5; ++id)
            ASSERT_TRUE(sys.Cache().Save(id, 9000, 9999999, media.data()));
    }
    // The index is the first 16384 bytes of the file, and all patches fall inside it.
    std::vector<uint8_t> original(16384);
    {
        int fd = ::open(folder.File().c_str(), O_RDONLY);
        ASSERT_EQ(::pread(fd, original.data(), original.size(), 0), 16384);
        ::close(fd);
    }
    // One 16-bit value written at a byte offset of the index, enough to break a single rule.
    struct Patch {
        const char* what;
        size_t offset;
        uint16_t value;
    } patches[] = {
        {"a link past the last block", 0 * 2, 4094},
        {"a recency link naming itself", 0x3800 + 0 * 2, 0},
        {"two rows naming the same row", 0x3800 + 0 * 2, 0xffff},
        {"a first block that is free", 0x3000 + 2 * 2, 100},
        {"descending key CRCs", 0x2000 + 2, 0xffff},
    };
    // The round before left a reset cache behind, so each one writes the full good index back with
    // just its own value changed.
    for (const Patch& p : patches) {
        std::vector<uint8_t> image = original;
        std::memcpy(image.data() + p.offset, &p.value, 2);
        int fd = ::open(folder.File().c_str(), O_RDWR);
        ASSERT_EQ(::pwrite(fd, image.data(), image.size(), 0), 16384);
        ::close(fd);
        CacheSystemScope sys(folder);
        EXPECT_TRUE(sys.Cache().Blocks().WasReset()) << p.what;
        EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 4094u) << p.what;
    }
}

TEST(VastaCache, AnInterruptedSaveIsGoneAfterTheNextOpen)
{
    CacheFolder folder;
    auto media = CacheBytes(50000, 7);
    std::vector<uint8_t> crashed;
    {
        CacheSystemScope sys(folder);
        ASSERT_TRUE(sys.Cache().Save(1, 9000, 9999999, media.data()));
        // Works on the block cache directly, because Save would also finish the entry. Here 50000
        // bytes are announced and only 20000 written.
        BlockCache& blocks = sys.Cache().Blocks();
        BlockCacheInfo info;
        info.size = 50000;
        const uint8_t k1[] = "vasta-media";
        BlockCacheKey key{k1, 11, reinterpret_cast<const uint8_t*>("2"), 1, 80};
        ASSERT_EQ(blocks.Create(key, info), 0u);
        ASSERT_EQ(blocks.Write(media.data(), 20000), 0u);
        // The process ends here: the file as it stands is what the next run finds.
        int fd = ::open(folder.File().c_str(), O_RDONLY);
        // The copy is taken while the cache is still open, since closing it may change the file.
        crashed.resize(size_t(::lseek(fd, 0, SEEK_END)));
        ASSERT_EQ(::pread(fd, crashed.data(), crashed.size(), 0), ssize_t(crashed.size()));
        ::close(fd);
    }
    // Truncating first discards whatever the orderly close wrote, so that exactly the copied state
    // remains.
    int fd = ::open(folder.File().c_str(), O_RDWR | O_TRUNC);
    ASSERT_EQ(::pwrite(fd, crashed.data(), crashed.size(), 0), ssize_t(crashed.size()));
    ::close(fd);
    CacheSystemScope sys(folder);
    // An unfinished entry is no damage: it alone is dropped and its blocks are freed, while entry
    // 1 keeps its two.
    EXPECT_FALSE(sys.Cache().Blocks().WasReset());
    EXPECT_EQ(sys.Cache().Blocks().EntryCount(), 1u);
    EXPECT_EQ(sys.Cache().Blocks().FreeBlocks(), 4094u - 2u);
    EXPECT_TRUE(sys.Cache().Contains(1));
    EXPECT_FALSE(sys.Cache().Contains(2));
}

TEST(VastaCache, ReadOnlyCachesLoadButNeverSave)
{
    CacheFolder folder;
    auto media = CacheBytes(100, 8);
    {
        CacheSystemScope sys(folder);
        ASSERT_TRUE(sys.Cache().Save(5, 100, 9999999, media.data()));
    }
    CacheSystemScope sys(folder, ~0ull); // no volume has that much room: read only
    ASSERT_EQ(sys.Cache().CacheState(), CVastaCache::kReadOnly);
    EXPECT_FALSE(sys.Cache().Save(6, 100, 9999999, media.data()));
    uint8_t* loaded = sys.Cache().Load(5, 100, nullptr);
    ASSERT_NE(loaded, nullptr);
    VastaFree(loaded);
    // The cache system is already open in this scope, so a second Create is refused with 1201.
    EXPECT_EQ(CVastaCacheSystem::Create(folder.path.c_str()), 1201u);
}

TEST(VastaCache, CleanupRemovesExpiredEntries)
{
    CacheFolder folder;
    CacheSystemScope sys(folder);
    // Sets the clock to 1000000, past the expiry times 10 and 20 but before 99999999.
    VastaClockSetBase(1000000);
    auto media = CacheBytes(100, 9);
    ASSERT_TRUE(sys.Cache().Save(1, 100, 10, media.data()));       // long expired
    ASSERT_TRUE(sys.Cache().Save(2, 100, 99999999, media.data())); // still valid
    ASSERT_TRUE(sys.Cache().Save(3, 100, 20, media.data()));
    EXPECT_EQ(sys.Cache().Cleanup(false), 2u);
    EXPECT_FALSE(sys.Cache().Contains(1));
    EXPECT_TRUE(sys.Cache().Contains(2));
    EXPECT_FALSE(sys.Cache().Contains(3));
    // With true, entries go whether expired or not, which takes the one still valid.
    EXPECT_EQ(sys.Cache().Cleanup(true), 1u);
    EXPECT_EQ(sys.Cache().Blocks().EntryCount(), 0u);
    // The clock base outlives the test, so it is put back.
    VastaClockSetBase(0);
}

// Applies random operations to the cache and to a plain map and demands the same answers from
// both. An entry takes at most 8 blocks (60000 + 512 bytes), so 40 ids need no more than 320 of
// 4094; nothing is evicted, and the map needs no rule for it.
TEST(VastaCache, RandomSavesLoadsAndRemovesAgreeWithAModel)
{
    CacheFolder folder;
    std::map<uint32_t, std::vector<uint8_t>> model;
    std::mt19937 rng(36106);
    for (int session = 0; session < 4; ++session) {
        CacheSystemScope sys(folder);
        // The first open finds no file and starts an empty cache, which counts as a reset. Later
        // sessions must find the entries of the one before.
        ASSERT_EQ(sys.Cache().Blocks().WasReset(), session == 0) << session;
        for (int step = 0; step < 150; ++step) {
            uint32_t id = 1 + rng() % 40;
            switch (rng() % 3) {
            case 0: {
                auto bytes = CacheBytes(1 + rng() % 60000, rng());
                ASSERT_TRUE(sys.Cache().Save(id, uint32_t(bytes.size()), 9999999, bytes.data()));
                model[id] = bytes;
                break;
            }
            case 1: {
                auto it = model.find(id);
                // The true size has to be passed, because a wrong one would remove the entry. For
                // an id the map lacks, any size will do: the load must return null.
                uint32_t size = it != model.end() ? uint32_t(it->second.size()) : 10;
                uint8_t* got = sys.Cache().Load(id, size, nullptr);
                ASSERT_EQ(got != nullptr, it != model.end()) << id;
                if (got != nullptr) {
                    EXPECT_EQ(std::memcmp(got, it->second.data(), size), 0);
                    VastaFree(got);
                }
                break;
            }
            default:
                // Remove has to report true exactly when the map held the id; the comparison also
                // erases it from the map.
                EXPECT_EQ(sys.Cache().Remove(id), model.erase(id) == 1);
                break;
            }
        }
        EXPECT_EQ(sys.Cache().Blocks().EntryCount(), model.size());
    }
}
