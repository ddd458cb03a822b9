/*
 * Tests the file streams on real files and the special streams that compute a CRC, count lines or
 * only track a position. File tests write into a shared temporary directory and close the writer
 * before a reader opens the same path. The random test applies one sequence of operations to
 * memory, buffered and file readers over the same bytes. The CRC tests compare the writer with two
 * independent loops over several lengths and splits. Random data comes from fixed seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "TestSupport.h"
#include "physics/base/stream/hkCrc32StreamWriter.h"
#include "physics/base/stream/hkLineNumberStreamReader.h"
#include "physics/base/stream/hkOffsetOnlyStreamWriter.h"
#include "physics/base/stream/hkStdioStreamReader.h"
#include "physics/base/stream/hkStdioStreamWriter.h"

using namespace physics_test;
namespace fs = std::filesystem;

namespace {

fs::path tempDir()
{
    // The environment variable moves the files elsewhere; unset or empty falls back to the
    // system's temporary directory. Files from earlier runs are kept, so tests must overwrite what
    // they use.
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    fs::path dir = (base && base[0] ? fs::path(base) : fs::temp_directory_path() / "nightrun-physics") / "streams";
    fs::create_directories(dir);
    return dir;
}

struct FileStreams : ::testing::Test {
    ScopedThreadMemory mem;
};
using SpecialStreams = FileStreams;

TEST_F(FileStreams, WriterAndReaderRoundTripAFile)
{
    const std::string path = (tempDir() / "roundtrip.bin").string();
    {
        // The writer's scope ends before the reader opens the file, so all 11 bytes have reached
        // it by then.
        hkStdioStreamWriter w(path.c_str());
        ASSERT_TRUE(w.isOk());
        EXPECT_EQ(w.write("hello world", 11), 11);
        EXPECT_EQ(w.tell(), 11);
    }
    hkStdioStreamReader r(path.c_str());
    ASSERT_TRUE(r.isOk());
    char buf[16];
    EXPECT_EQ(r.read(buf, 5), 5);
    EXPECT_EQ(r.placeMark(0), HK_SUCCESS);
    // A short read still leaves the reader ok: 6 of 16 bytes were there. Only the later read that
    // gets nothing makes it not ok, and seeking back doesn't undo that.
    EXPECT_EQ(r.read(buf, 16), 6);
    EXPECT_EQ(std::string(buf, 6), " world");
    EXPECT_EQ(r.returnToMark(), HK_SUCCESS);
    EXPECT_EQ(r.tell(), 5);
    EXPECT_EQ(r.read(buf, 16), 6);
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(r.read(buf, 1), 0);
    EXPECT_FALSE(r.isOk());
    EXPECT_EQ(r.seek(0, SEEK_FROM_START), HK_SUCCESS);
    EXPECT_FALSE(r.isOk()) << "a seek does not make a file reader ok again";
}

TEST_F(FileStreams, MissingFilesAndNullPathsGiveStreamsThatAreNotOk)
{
    hkStdioStreamReader r((tempDir() / "does-not-exist").string().c_str());
    EXPECT_FALSE(r.isOk());
    char c;
    EXPECT_EQ(r.read(&c, 1), 0);
    EXPECT_EQ(r.tell(), -1);
    // Without an open file the calls report failure in their own way: 0 bytes, position -1 and
    // HK_FAILURE.
    EXPECT_EQ(r.seek(0, SEEK_FROM_START), HK_FAILURE);
    hkStdioStreamWriter w(static_cast<const char*>(nullptr));
    EXPECT_FALSE(w.isOk());
    EXPECT_EQ(w.write("x", 1), 0);
    EXPECT_EQ(w.tell(), -1);
}

TEST_F(FileStreams, StandardStreamWritersAreNotClosed)
{
    {
        // 1 and 2 choose standard output and standard error. The destructors must leave both open,
        // or the print and flush after the scope would fail.
        hkStdioStreamWriter out(1);
        EXPECT_TRUE(out.isOk());
        hkStdioStreamWriter err(2);
        EXPECT_TRUE(err.isOk());
    }
    EXPECT_GE(std::fprintf(stdout, "%s", ""), 0);
    EXPECT_EQ(std::fflush(stdout), 0);
}

// The random comparison of every reader with the memory reader, now with file readers and
// buffered readers over files among them.
TEST_F(FileStreams, RandomRunsMatchThroughMemoryBufferedAndFileReaders)
{
    std::mt19937 rng(99);
    const std::string path = (tempDir() / "random.bin").string();
    for (int run = 0; run < 60; ++run) {
        const int size = int(rng() % 7000);
        // One byte more than size, so the vector is never empty and data() is usable for a run of
        // size 0.
        std::vector<char> data(size_t(size) + 1);
        for (char& c : data) {
            c = char(rng());
        }
        {
            // The inner scope closes the file before the readers open it, and trunc drops the
            // bytes of a longer earlier run.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(data.data(), size);
        }
        const int capacity = 1 + int(rng() % 2100);
        ReaderSet set;
        addMemoryReaders(set, data.data(), size, capacity);
        set.add(hkCreateObject<hkStdioStreamReader>(path.c_str()), "file");
        hkStreamReader* file = hkCreateObject<hkStdioStreamReader>(path.c_str());
        set.add(hkCreateObject<hkBufferedStreamReader>(file, capacity), "buffered file");
        // The buffered reader keeps its own reference, so the test gives up the one from creation.
        file->removeReference();
        runRandomOps(set, rng, size, capacity, 60);
    }
}

TEST_F(SpecialStreams, CrcOfTheDigitsWhateverTheSplit)
{
    hkCrc32StreamWriter empty(0);
    EXPECT_EQ(empty.getCrc(), 0u);
    hkCrc32StreamWriter one(0);
    one.write("123456789", 9);
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    EXPECT_EQ(one.getCrc(), 0xCBF43926u);
    hkCrc32StreamWriter nine(0);
    for (int i = 0; i < 9; ++i) {
        const char c = char('1' + i);
        nine.write(&c, 1);
    }
    EXPECT_EQ(nine.getCrc(), 0xCBF43926u);
    hkCrc32StreamWriter first(0);
    first.write("1234", 4);
    // The constructor takes a finished CRC, not the inner state, so a sum can be stored and
    // continued later by another writer.
    hkCrc32StreamWriter rest(first.getCrc());
    rest.write("56789", 5);
    EXPECT_EQ(rest.getCrc(), 0xCBF43926u) << "a previous CRC continues over appended bytes";
    EXPECT_EQ(hkCrc32ByteStep(1), 0x77073096u);
}

// Long writes take the folding path where the processor has carry-less multiplication: every
// length around its 128-byte start and its 64- and 16-byte steps, at odd offsets and split in two
// writes, gives the CRC of the bitwise loop.
TEST_F(SpecialStreams, LongWritesGiveTheBitwiseCrc)
{
    // Large enough for the longest case, 1100 bytes from offset 7.
    std::vector<unsigned char> bytes(1200);
    std::mt19937 rng(11);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    // The reference: all bits set at the start, eight shifts per byte with the reflected
    // polynomial, and the result inverted.
    const auto bitwise = [&](size_t from, size_t count) {
        uint32_t s = 0xFFFFFFFFu;
        for (size_t i = from; i < from + count; ++i) {
            s ^= bytes[i];
            for (int k = 0; k < 8; ++k)
                s = (s & 1) ? (s >> 1) ^ 0xEDB88320u : s >> 1;
        }
        return ~s;
    };
    for (size_t count : {127, 128, 129, 143, 144, 191, 192, 193, 255, 256, 1000, 1100}) {
        for (size_t from : {0, 1, 7}) {
            hkCrc32StreamWriter whole(0);
            whole.write(bytes.data() + from, int(count));
            EXPECT_EQ(whole.getCrc(), bitwise(from, count)) << count << " bytes from " << from;
            hkCrc32StreamWriter head(0);
            // The split gives unequal parts, so the two writes can take different paths: 255 bytes
            // become 85 and 170, one below the 128-byte start and one above.
            head.write(bytes.data() + from, int(count / 3));
            hkCrc32StreamWriter tail(head.getCrc());
            tail.write(bytes.data() + from + count / 3, int(count - count / 3));
            EXPECT_EQ(tail.getCrc(), bitwise(from, count)) << count << " bytes from " << from << ", split";
        }
    }
}

// The bitwise definition, byte by byte, for comparison with the writer on longer data.
uint32_t referenceCrc(const std::vector<unsigned char>& data)
{
    uint32_t s = ~0u;
    for (unsigned char b : data) {
        // One step per byte: the low eight bits of state and data choose the value that is
        // combined with the state shifted by eight. It uses the writer's own hkCrc32ByteStep, so
        // it checks the splitting and chaining, not that function.
        s = hkCrc32ByteStep((s ^ b) & 0xFF) ^ (s >> 8);
    }
    return ~s;
}

TEST_F(SpecialStreams, CrcOfLongDataMatchesTheBitwiseDefinitionInAnySplit)
{
    std::mt19937 rng(5);
    for (int run = 0; run < 40; ++run) {
        std::vector<unsigned char> data(rng() % 300);
        for (auto& b : data) {
            b = static_cast<unsigned char>(rng());
        }
        hkCrc32StreamWriter w(0);
        size_t at = 0;
        while (at < data.size()) {
            // n may be 0, so empty writes are tested too and must not change the CRC. The minimum
            // keeps the last write inside the data.
            const size_t n = std::min<size_t>(data.size() - at, rng() % 40);
            w.write(data.data() + at, int(n));
            at += n;
        }
        EXPECT_EQ(w.getCrc(), referenceCrc(data)) << data.size();
    }
}

TEST_F(SpecialStreams, LineNumbersFollowReadsAndMarks)
{
    const char text[] = "a\nb\nc\nd\n";
    for (int split = 0; split <= 4; ++split) {
        hkMemoryStreamReader* inner = hkCreateObject<hkMemoryStreamReader>(text, 8, hkMemoryStreamReader::BUFFER_BORROW);
        hkLineNumberStreamReader r(inner);
        inner->removeReference();
        char buf[8];
        // Four bytes are read in two parts, "a\nb\n" in total. Whatever the split, including an
        // empty part at 0 and 4, two line feeds have passed and the count, which starts at 0, is
        // 2.
        r.read(buf, split);
        r.read(buf, 4 - split);
        EXPECT_EQ(r.m_lineNumber, 2) << split;
        ASSERT_EQ(r.placeMark(8), HK_SUCCESS);
        EXPECT_EQ(r.skip(2), 2);
        EXPECT_EQ(r.m_lineNumber, 3) << "skipped line feeds count too";
        // The line number is saved with the mark. Otherwise the feed in the skipped "c\n" would be
        // counted again on the next read.
        ASSERT_EQ(r.returnToMark(), HK_SUCCESS);
        EXPECT_EQ(r.m_lineNumber, 2);
    }
}

TEST_F(SpecialStreams, OffsetOnlyWriterTracksPositionAndEnd)
{
    hkOffsetOnlyStreamWriter w;
    char bytes[10] = {};
    EXPECT_EQ(w.write(bytes, 10), 10);
    EXPECT_EQ(w.seek(4, SEEK_FROM_START), HK_SUCCESS);
    // Writing inside the known range moves the position to 6 but leaves the end at 10.
    EXPECT_EQ(w.write(bytes, 2), 2);
    EXPECT_EQ(w.tell(), 6);
    EXPECT_EQ(w.getEnd(), 10);
    // Offsets from the end count backwards: 10 - 3 gives 7. The next seek reaches 27, past the
    // end, and moves the end with it.
    EXPECT_EQ(w.seek(3, SEEK_FROM_END), HK_SUCCESS);
    EXPECT_EQ(w.tell(), 7);
    EXPECT_EQ(w.seek(20, SEEK_FROM_CURRENT), HK_SUCCESS);
    EXPECT_EQ(w.getEnd(), 27);
}

} // namespace
