// The prefetch cache: its index file, the prefetch list, copies into the cache folder.
#include "packages/ostrel/file/OstrelCacheIndex.h"
#include "packages/ostrel/file/OstrelChecksum.h"
#include "packages/ostrel/file/OstrelFileCache.h"
#include "packages/ostrel/file/OstrelFileSystem.h"

#include "support/TestSupport.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

uint32_t U32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

OstrelCacheIndex SampleIndex()
{
    OstrelCacheIndex index;
    for (const char* name : {"tracks/road2.bin", "Audio/Engine.big", "tracks/Road1.bin", "zz.dat"})
        index.FindOrAdd(name);
    index.FindOrAdd("zz.dat")->present = true;
    index.totalBytes = 0x123456789ull;
    index.interruptedName = "tracks/road2.bin";
    index.interruptedSize = 4096;
    index.interruptedCrc = 0xBEEF;
    return index;
}

TEST(OstrelCacheIndex, EntriesSortWithoutCaseAndTheFileRoundTrips)
{
    const OstrelCacheIndex index = SampleIndex();
    ASSERT_EQ(index.entries.size(), 4u);
    EXPECT_EQ(index.entries[0].name, "Audio/Engine.big");
    EXPECT_EQ(index.entries[1].name, "tracks/Road1.bin");
    EXPECT_EQ(index.entries[2].name, "tracks/road2.bin");
    EXPECT_EQ(index.Find("TRACKS/ROAD1.BIN"), 1);
    EXPECT_EQ(index.Find("tracks/road3.bin"), -1);

    const std::vector<uint8_t> bytes = index.Write();
    ASSERT_EQ(bytes.size(), 296u + 4 * 261u);
    EXPECT_EQ(U32(bytes, 0), 296u);
    EXPECT_EQ(U32(bytes, 4), 1u);
    EXPECT_EQ(U32(bytes, 8), ostrel_crc32(bytes.data() + 296, 4 * 261));
    EXPECT_EQ(U32(bytes, 12), 4u);
    EXPECT_EQ(U32(bytes, 16), 0x23456789u);
    EXPECT_EQ(U32(bytes, 20), 0x1u);
    EXPECT_EQ(U32(bytes, 24), 4096u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 28), "tracks/road2.bin");
    EXPECT_EQ(bytes[288] | bytes[289] << 8, 0xBEEF);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 296 + 3 * 261), "zz.dat");
    EXPECT_EQ(bytes[296 + 3 * 261 + 260], 1);

    OstrelCacheIndex back;
    ASSERT_EQ(back.Parse(bytes.data(), bytes.size()), OstrelCacheIndex::kOk);
    EXPECT_EQ(back.Write(), bytes);
    EXPECT_EQ(OstrelCacheIndex().Write().size(), 296u);
    EXPECT_EQ(back.FindOrAdd(std::string(260, 'n').c_str()), nullptr) << "names hold at most 259 characters";
}

TEST(OstrelCacheIndex, AnIndexThatDoesNotHoldTogetherIsRefused)
{
    const std::vector<uint8_t> good = SampleIndex().Write();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        OstrelCacheIndex::Error error;
    };
    auto with = [&](auto change) {
        auto v = good;
        change(v);
        return v;
    };
    const Case cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 295), OstrelCacheIndex::kShort},
        {"header size", with([](auto& v) { Set32(v, 0, 295); }), OstrelCacheIndex::kBadHeaderSize},
        {"version", with([](auto& v) { Set32(v, 4, 2); }), OstrelCacheIndex::kVersionMismatch},
        {"checksum", with([](auto& v) { v[296 + 5] ^= 1; }), OstrelCacheIndex::kChecksum},
        {"count too large", with([](auto& v) { Set32(v, 12, 5); }), OstrelCacheIndex::kCountMismatch},
        {"count near 2^32", with([](auto& v) { Set32(v, 12, 0xFFFFFFFFu); }), OstrelCacheIndex::kCountMismatch},
        {"trailing byte", with([](auto& v) { v.push_back(0); }), OstrelCacheIndex::kCountMismatch},
        {"truncated entry", std::vector<uint8_t>(good.begin(), good.end() - 1), OstrelCacheIndex::kCountMismatch},
        {"unterminated name", with([](auto& v) {
             std::memset(v.data() + 296, 'a', 260);
             Set32(v, 8, ostrel_crc32(v.data() + 296, 4 * 261));
         }),
         OstrelCacheIndex::kBadName},
        {"unterminated interrupted name", with([](auto& v) { std::memset(v.data() + 28, 'a', 260); }),
         OstrelCacheIndex::kBadName},
        {"out of order", with([](auto& v) {
             std::swap_ranges(v.begin() + 296, v.begin() + 296 + 261, v.begin() + 296 + 261);
             Set32(v, 8, ostrel_crc32(v.data() + 296, 4 * 261));
         }),
         OstrelCacheIndex::kUnsorted},
    };
    for (const Case& c : cases) {
        OstrelCacheIndex index = SampleIndex();
        EXPECT_EQ(index.Parse(c.bytes.data(), c.bytes.size()), c.error) << c.what;
        EXPECT_TRUE(index.entries.empty()) << c.what;
    }
}

TEST(OstrelPrefetchList, LinesWithPriorityAboveOneAreUsed)
{
    const std::string text = "a,5,tracks/one.bin\r\n"
                             "b,1,skipped.bin\r\n"
                             "c,0,also/skipped.bin\r\n"
                             "not a line\r\n"
                             "d,3,audio/*.big\r\n"
                             "e, 12,last.dat";
    const auto lines = ostrel_fcache_parse_list(text.data(), text.size());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].name, "tracks/one.bin");
    EXPECT_EQ(lines[0].priority, 5);
    EXPECT_EQ(lines[1].name, "audio/*.big");
    EXPECT_EQ(lines[1].priority, 3);
    EXPECT_EQ(lines[2].name, "last.dat");
    EXPECT_EQ(lines[2].priority, 12);
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) { return testsupport::PatternBytes(n, seed); }

class PrefetchCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::MakeTestFolder("fcache");
        ASSERT_FALSE(mRoot.empty());
        std::filesystem::create_directories(mRoot + "/source");
        Configure(1ull << 30);
        ASSERT_TRUE(ostrel_fs_set_drive_root(mRoot.c_str()));
        ASSERT_TRUE(ostrel_fs_start(nullptr, 0));
    }
    void TearDown() override
    {
        ostrel_fcache_stop();
        ostrel_fs_shutdown();
        OstrelFsConfig defaults;
        ostrel_fs_set_config(&defaults);
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    static void Configure(uint64_t limit)
    {
        OstrelFsConfig config;
        config.cacheFolder = "C:/cache/";
        config.sourceFolder = "C:/source/";
        config.cacheLimit = limit;
        config.chunkSize = 4096;
        ostrel_fs_set_config(&config);
    }
    void Write(const std::string& relative, const std::vector<uint8_t>& data)
    {
        std::filesystem::path p = std::filesystem::path(mRoot) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    std::vector<uint8_t> Read(const std::string& relative)
    {
        std::ifstream in(std::filesystem::path(mRoot) / relative, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& relative) { return std::filesystem::exists(std::filesystem::path(mRoot) / relative); }
    static bool WaitIdle()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ostrel_fcache_queued() != 0 || ostrel_fcache_busy() == 2) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string mRoot;
};

TEST_F(PrefetchCache, ListedFilesAreCopiedAndRecorded)
{
    const auto one = Pattern(10000, 1), two = Pattern(4096, 2), three = Pattern(5, 3);
    Write("source/tracks/one.bin", one);
    Write("source/audio/a.big", two);
    Write("source/audio/b.big", three);
    Write("source/audio/c.txt", {1});
    Write("source/skip.bin", {1});
    const std::string list = "x,5,tracks/one.bin\r\nx,3,audio/*.big\r\nx,1,skip.bin\r\n";
    Write("list.txt", std::vector<uint8_t>(list.begin(), list.end()));

    ASSERT_TRUE(ostrel_fcache_start("list.txt"));
    EXPECT_FALSE(ostrel_fcache_start("list.txt")) << "already active";
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Read("cache/tracks/one.bin"), one);
    EXPECT_EQ(Read("cache/audio/a.big"), two);
    EXPECT_EQ(Read("cache/audio/b.big"), three);
    EXPECT_FALSE(Exists("cache/skip.bin"));
    EXPECT_FALSE(Exists("cache/audio/c.txt"));
    EXPECT_FALSE(Exists("cache/C_TMP00_.DAT"));
    EXPECT_TRUE(ostrel_fcache_lookup("tracks/ONE.bin"));
    EXPECT_TRUE(ostrel_fcache_lookup("./audio/a.big"));
    EXPECT_TRUE(ostrel_fcache_lookup(".\\audio/b.big"));
    EXPECT_FALSE(ostrel_fcache_lookup("/tracks/one.bin"));
    EXPECT_FALSE(ostrel_fcache_lookup("C:tracks/one.bin"));
    EXPECT_FALSE(ostrel_fcache_lookup("skip.bin"));

    ostrel_fcache_stop();
    EXPECT_FALSE(ostrel_fcache_lookup("tracks/one.bin")) << "inactive";
    const auto bytes = Read("cache/cache.dat");
    OstrelCacheIndex index;
    ASSERT_EQ(index.Parse(bytes.data(), bytes.size()), OstrelCacheIndex::kOk);
    ASSERT_EQ(index.entries.size(), 3u);
    for (const auto& e : index.entries)
        EXPECT_TRUE(e.present) << e.name;
    EXPECT_EQ(index.totalBytes, 10000u + 4096u + 5u);

    // Started again, nothing is queued: every listed file is present.
    ASSERT_TRUE(ostrel_fcache_start("list.txt"));
    EXPECT_EQ(ostrel_fcache_queued(), 0);
    EXPECT_TRUE(ostrel_fcache_lookup("audio/b.big"));
}

TEST_F(PrefetchCache, AnInvalidIndexIsDiscardedAndRebuilt)
{
    Write("cache/cache.dat", std::vector<uint8_t>(296 + 261, 7));
    ASSERT_TRUE(ostrel_fcache_start(nullptr));
    OstrelCacheIndex index;
    ASSERT_TRUE(ostrel_fcache_get_index(&index));
    EXPECT_TRUE(index.entries.empty());
    EXPECT_TRUE(ostrel_fcache_add_entry("later.bin"));
    ostrel_fcache_stop();
    const auto bytes = Read("cache/cache.dat");
    ASSERT_EQ(index.Parse(bytes.data(), bytes.size()), OstrelCacheIndex::kOk);
    ASSERT_EQ(index.entries.size(), 1u);
    EXPECT_FALSE(index.entries[0].present);
}

TEST_F(PrefetchCache, StoresRespectTheCacheLimit)
{
    ostrel_fs_shutdown();
    Configure(1000);
    ASSERT_TRUE(ostrel_fs_start(nullptr, 0));
    ASSERT_TRUE(ostrel_fcache_start(nullptr));
    const auto small = Pattern(600, 4);
    EXPECT_TRUE(ostrel_fcache_store("mem/small.bin", small.data(), small.size(), 10));
    EXPECT_EQ(Read("cache/mem/small.bin"), small);
    EXPECT_TRUE(ostrel_fcache_lookup("mem/small.bin"));
    EXPECT_TRUE(ostrel_fcache_store("mem/small.bin", nullptr, 0, 10)) << "present: succeeds at once";
    EXPECT_FALSE(ostrel_fcache_store("mem/second.bin", small.data(), small.size(), 10)) << "600 + 600 > 1000";
    EXPECT_FALSE(Exists("cache/mem/second.bin"));
    EXPECT_FALSE(ostrel_fcache_lookup("mem/second.bin"));

    Write("source/big.bin", Pattern(2000, 5));
    EXPECT_FALSE(ostrel_fcache_copy_file("big.bin", 10));
    EXPECT_FALSE(Exists("cache/big.bin"));
    EXPECT_FALSE(ostrel_fcache_lookup("big.bin"));
    EXPECT_FALSE(ostrel_fcache_copy_file("missing.bin", 10));
}

TEST_F(PrefetchCache, AnInterruptedCopyResumesWhenTheTemporaryFileMatches)
{
    const auto source = Pattern(12000, 6);
    Write("source/resume.bin", source);
    // The temporary file holds 8192 bytes that differ from the source; the index records them
    // (with their CRC), so the copy keeps them and fetches only the rest.
    const auto kept = Pattern(8192, 7);
    Write("cache/C_TMP00_.DAT", kept);
    OstrelCacheIndex index;
    index.interruptedName = "RESUME.BIN";
    index.interruptedSize = 8192;
    uint16_t crc = 0xFBEA;
    for (size_t at = 0; at < kept.size(); at += 4096)
        crc = ostrel_crc16(kept.data() + at, 4096, crc);
    index.interruptedCrc = crc;
    Write("cache/cache.dat", index.Write());
    ASSERT_TRUE(ostrel_fcache_start(nullptr));
    ASSERT_TRUE(ostrel_fcache_copy_file("resume.bin", 10));
    auto expected = kept;
    expected.insert(expected.end(), source.begin() + 8192, source.end());
    EXPECT_EQ(Read("cache/resume.bin"), expected);

    // A record whose CRC does not match starts the copy over.
    Write("source/again.bin", source);
    Write("cache/C_TMP00_.DAT", kept);
    ostrel_fcache_stop();
    index.interruptedName = "again.bin";
    index.interruptedCrc = uint16_t(crc ^ 1);
    index.entries.clear();
    Write("cache/cache.dat", index.Write());
    ASSERT_TRUE(ostrel_fcache_start(nullptr));
    ASSERT_TRUE(ostrel_fcache_copy_file("again.bin", 10));
    EXPECT_EQ(Read("cache/again.bin"), source);
    OstrelCacheIndex now;
    ASSERT_TRUE(ostrel_fcache_get_index(&now));
    EXPECT_TRUE(now.interruptedName.empty()) << "the record is forgotten";
}

} // namespace
