/*
 * Checks the memory reader, the buffered reader and writer, and the array writer. Reader tests put
 * a buffered reader over a memory reader and watch how refills move marked bytes inside the
 * buffer; one places a recording reader between them to see the sizes requested. Writer tests look
 * at what reaches the inner writer, fixed buffer or array, and what stays behind. A randomized
 * test compares several readers built over the same data. Inner streams are reference counted, so
 * tests drop their own reference once a wrapper holds the stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkBufferedStreamReader.h"
#include "physics/base/stream/hkBufferedStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "StreamTestSupport.h"

using namespace physics_test;

namespace {

// The aliases below give several suite names to one fixture class, so every test gets its own
// thread memory.
struct StreamFixture : ::testing::Test {
    ScopedThreadMemory mem;
};

using MemoryReader = StreamFixture;
using BufferedReader = StreamFixture;
using BufferedWriter = StreamFixture;
using ArrayWriter = StreamFixture;

TEST_F(MemoryReader, EndOfDataIsAStateThatSeekLeaves)
{
    const char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    hkMemoryStreamReader r(data, 10, hkMemoryStreamReader::BUFFER_BORROW);
    char out[16];
    EXPECT_EQ(r.read(out, 16), 10);
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(r.read(out, 0), 0);
    EXPECT_TRUE(r.isOk()) << "asking for nothing at the end is not the end of the data";
    EXPECT_EQ(r.read(out, 1), 0);
    EXPECT_FALSE(r.isOk());
    // The failed read leaves the position one past the 10 bytes, which marks the end-of-data
    // state; a short read that stops exactly at the end does not.
    EXPECT_EQ(r.tell(), 11);
    EXPECT_EQ(r.seek(0, SEEK_FROM_START), HK_SUCCESS);
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(r.readChar(), 0);
}

TEST_F(MemoryReader, SeekClampsAndReports)
{
    const char data[10] = {};
    hkMemoryStreamReader r(data, 10, hkMemoryStreamReader::BUFFER_BORROW);
    // The cases share one reader and run in order, so the last gives 4 + 2 = 6. An offset from the
    // end counts backwards: 10 - 3 = 7. Out-of-range targets fail but still move to the nearest
    // end, and an unknown origin fails and goes to 0.
    struct Case {
        int offset;
        int origin;
        int result;
        int position;
    } cases[] = {
        {3, SEEK_FROM_END, HK_SUCCESS, 7},  {11, SEEK_FROM_START, HK_FAILURE, 10},
        {0, 7, HK_FAILURE, 0},              {-1, SEEK_FROM_START, HK_FAILURE, 0},
        {4, SEEK_FROM_START, HK_SUCCESS, 4}, {2, SEEK_FROM_CURRENT, HK_SUCCESS, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.seek(c.offset, SeekOrigin(c.origin)), c.result) << c.offset << "," << c.origin;
        EXPECT_EQ(r.tell(), c.position) << c.offset << "," << c.origin;
    }
}

TEST_F(MemoryReader, CopiedBlockOutlivesTheCallersBuffer)
{
    std::string text = "hello";
    hkMemoryStreamReader* r = hkCreateObject<hkMemoryStreamReader>(text.data(), 5, hkMemoryStreamReader::BUFFER_COPY);
    // Changing the source after construction shows that the reader works on its own copy.
    text = "xxxxx";
    char out[5];
    ASSERT_EQ(r->read(out, 5), 5);
    EXPECT_EQ(std::string(out, 5), "hello");
    r->removeReference();
}

TEST_F(BufferedReader, RefillKeepsMarkedBytesEndingOnA512Boundary)
{
    std::vector<char> data(3000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = char(i * 7);
    }
    hkMemoryStreamReader* inner =
        hkCreateObject<hkMemoryStreamReader>(data.data(), 3000, hkMemoryStreamReader::BUFFER_BORROW);
    RecordingReader* rec = hkCreateObject<RecordingReader>(inner);
    inner->removeReference();
    {
        hkBufferedStreamReader r(rec, 1000);
        std::vector<char> out(700);
        ASSERT_EQ(r.read(out.data(), 700), 700);
        ASSERT_EQ(rec->requests, (std::vector<int>{1000}));
        ASSERT_EQ(r.placeMark(400), HK_SUCCESS);
        EXPECT_EQ(r.getMarkIndex(), 700);
        ASSERT_EQ(r.skip(300), 300);
        EXPECT_EQ(r.getCurrent(), 1000);
        EXPECT_EQ(r.readChar(), char(1000 * 7));
        // The 300 marked bytes, 700 to 999, are moved so that they end at index 512, which puts
        // the mark at 512 - 300 = 212. The refill then asks for the remaining 1000 - 512 = 488
        // bytes, and reading one of them leaves the current index at 513.
        EXPECT_EQ(r.getMarkIndex(), 212);
        EXPECT_EQ(r.getCurrent(), 513);
        ASSERT_EQ(rec->requests, (std::vector<int>{1000, 488})) << "continues reading at index 512";
        ASSERT_EQ(r.returnToMark(), HK_SUCCESS);
        std::vector<char> again(301);
        ASSERT_EQ(r.read(again.data(), 301), 301);
        EXPECT_EQ(0, std::memcmp(again.data(), data.data() + 700, 301));
        EXPECT_EQ(r.tell(), 1001);
    }
    rec->removeReference();
}

TEST_F(BufferedReader, MarkFallingBehindItsLimitIsDropped)
{
    std::vector<char> data(5000, 'x');
    hkMemoryStreamReader* inner =
        hkCreateObject<hkMemoryStreamReader>(data.data(), 5000, hkMemoryStreamReader::BUFFER_BORROW);
    hkBufferedStreamReader r(inner, 1024);
    inner->removeReference();
    // The mark is set in spite of the failure, so returning works as long as no refill has pushed
    // it out.
    EXPECT_EQ(r.placeMark(2000), HK_FAILURE) << "a limit above the capacity is refused but set";
    EXPECT_EQ(r.returnToMark(), HK_SUCCESS);
    std::vector<char> out(900);
    ASSERT_EQ(r.read(out.data(), 900), 900);
    ASSERT_EQ(r.placeMark(200), HK_SUCCESS);
    ASSERT_EQ(r.read(out.data(), 200), 200);
    // 124 of the 200 bytes were still buffered. The refill keeps them in front of index 512, so
    // the mark lands at 512 - 124 = 388.
    EXPECT_EQ(r.getMarkIndex(), 388);
    EXPECT_EQ(r.returnToMark(), HK_SUCCESS) << "a refill keeps a mark within its limit";
    EXPECT_EQ(r.tell(), 900);
    ASSERT_EQ(r.read(out.data(), 400), 400);
    // Reading resumed at 388, so the first 400 bytes end at 788 and these run past 1024. At that
    // refill the position is 1024 - 388 = 636 bytes beyond the mark, more than its limit of 200,
    // so the mark is dropped.
    ASSERT_EQ(r.read(out.data(), 400), 400);
    EXPECT_EQ(r.returnToMark(), HK_FAILURE) << "the refill left the mark behind its limit";
}

TEST_F(BufferedReader, PaddedRunReachingTheEndMovesToTheStart)
{
    std::vector<char> data(3000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = char(i);
    }
    hkMemoryStreamReader* inner =
        hkCreateObject<hkMemoryStreamReader>(data.data(), 3000, hkMemoryStreamReader::BUFFER_BORROW);
    hkBufferedStreamReader r(inner, 512);
    inner->removeReference();
    std::vector<char> out(512);
    ASSERT_EQ(r.read(out.data(), 400), 400);
    ASSERT_EQ(r.placeMark(300), HK_SUCCESS);
    ASSERT_EQ(r.read(out.data(), 200), 200);
    // The 112 marked bytes would end at 512, which is the whole capacity, and leave no room to
    // read into. They go to index 0 instead.
    EXPECT_EQ(r.getMarkIndex(), 0);
    ASSERT_EQ(r.returnToMark(), HK_SUCCESS);
    ASSERT_EQ(r.read(out.data(), 200), 200);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 400, 200));
}

TEST_F(BufferedReader, MarkFillingTheWholeBufferNeverStallsReading)
{
    std::vector<char> data(3000, 'y');
    hkMemoryStreamReader* inner =
        hkCreateObject<hkMemoryStreamReader>(data.data(), 3000, hkMemoryStreamReader::BUFFER_BORROW);
    hkBufferedStreamReader r(inner, 700);
    inner->removeReference();
    // The limit equals the capacity, so after 700 bytes the marked run fills the buffer. The long
    // read can finish only if the mark then gives way.
    ASSERT_EQ(r.placeMark(700), HK_SUCCESS);
    std::vector<char> out(3000);
    EXPECT_EQ(r.read(out.data(), 3000), 3000);
    EXPECT_EQ(r.read(out.data(), 1), 0);
}

TEST_F(BufferedReader, TellCountsOnlyConsumedBytes)
{
    std::vector<char> data(10000, 'z');
    hkMemoryStreamReader* inner =
        hkCreateObject<hkMemoryStreamReader>(data.data(), 10000, hkMemoryStreamReader::BUFFER_BORROW);
    hkBufferedStreamReader r(inner, 4096);
    inner->removeReference();
    char out[3];
    ASSERT_EQ(r.read(out, 3), 3);
    // The inner reader is further ahead because the buffer was filled from it; tell must not show
    // that.
    EXPECT_EQ(r.tell(), 3);
    EXPECT_EQ(r.seek(9000, SEEK_FROM_START), HK_SUCCESS);
    EXPECT_EQ(r.tell(), 9000);
    EXPECT_EQ(r.skip(2000), 1000);
}

// Random reads, skips, marks, returns and seeks give the same bytes and counts through every
// reader built over the same data.
TEST_F(BufferedReader, RandomRunsMatchTheMemoryReader)
{
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    for (int run = 0; run < 200; ++run) {
        const int size = int(rng() % 6000);
        // The extra byte keeps the vector non-empty when size is 0; the readers are still given
        // size.
        std::vector<char> data(size_t(size) + 1);
        for (char& c : data) {
            c = char(rng());
        }
        const int capacity = 1 + int(rng() % 2100);
        ReaderSet set;
        addMemoryReaders(set, data.data(), size, capacity);
        runRandomOps(set, rng, size, capacity, 60);
    }
}

TEST_F(BufferedWriter, FixedStringBufferTruncatesAndStaysTerminated)
{
    char buffer[8];
    std::memset(buffer, 'q', sizeof(buffer));
    hkBufferedStreamWriter w(buffer, 8, 1);
    EXPECT_TRUE(w.isOk());
    // The last argument makes this a string buffer, which reserves one of the 8 bytes for the
    // terminator, so 7 characters fit. The fill with 'q' above would expose a missing terminator.
    EXPECT_EQ(w.write("0123456789", 10), 7);
    EXPECT_EQ(std::string(buffer), "0123456");
    EXPECT_FALSE(w.isOk());
    EXPECT_EQ(w.seek(2, SEEK_FROM_START), HK_SUCCESS);
    EXPECT_EQ(w.seek(9, SEEK_FROM_START), HK_FAILURE);
    // The seek to 9 failed but still moved the position from 2 to the last usable one, 7.
    EXPECT_EQ(w.tell(), 7);
}

TEST_F(BufferedWriter, HandsWholeBuffersOnAndKeepsWhatTheInnerRefuses)
{
    RecordingWriter* inner = hkCreateObject<RecordingWriter>();
    {
        hkBufferedStreamWriter w(inner, 16);
        std::string text(40, 'a');
        for (int i = 0; i < 40; ++i) {
            text[size_t(i)] = char('a' + i % 26);
        }
        EXPECT_EQ(w.write(text.data(), 40), 40);
        // 40 bytes make two full blocks of 16, and 8 stay buffered until a flush.
        EXPECT_EQ(inner->blocks, (std::vector<int>{16, 16}));
        EXPECT_EQ(w.tell(), 40);
        inner->acceptLimit = 3; // accepts 3 bytes and then nothing
        w.flush();
        EXPECT_EQ(inner->data, text.substr(0, 35));
        // Of the 8 pending bytes the inner writer took 3, which gives 32 + 3 = 35 passed on and 5
        // kept for the next flush.
        EXPECT_EQ(w.getUsed(), 5);
        inner->acceptLimit = -1;
        w.flush();
        EXPECT_EQ(inner->data, text) << "the bytes kept after a refusal follow in order";
    }
    // The buffered writer has gone out of scope and released its reference, so the test's own is
    // the last.
    EXPECT_EQ(inner->getReferenceCount(), 1);
    inner->removeReference();
}

TEST_F(ArrayWriter, KeepsATerminatorAndExtendsWithZeros)
{
    hkArray<char> a;
    {
        hkArrayStreamWriter w(&a, 1);
        EXPECT_EQ(w.write("ab", 2), 2);
        ASSERT_EQ(a.getSize(), 2);
        EXPECT_STREQ(a.begin(), "ab");
        EXPECT_EQ(w.seek(5, SEEK_FROM_START), HK_SUCCESS);
        ASSERT_EQ(a.getSize(), 5);
        // Indexes 2 to 4 are the zeros added by the seek; index 5 is the terminator, which lies
        // beyond the size and is not counted in it.
        for (int i = 2; i <= 5; ++i) {
            EXPECT_EQ(a[i], 0) << i;
        }
        // Unlike in the memory reader, an unknown origin succeeds here and leaves the position at
        // 5.
        EXPECT_EQ(w.seek(1, SeekOrigin(9)), HK_SUCCESS);
        EXPECT_EQ(w.tell(), 5);
        EXPECT_EQ(w.seek(-1, SEEK_FROM_START), HK_FAILURE);
        EXPECT_EQ(w.seek(1, SEEK_FROM_START), HK_SUCCESS);
        EXPECT_EQ(w.write("XY", 2), 2);
        EXPECT_EQ(a.getSize(), 5) << "an overwrite inside the data keeps the size";
        // The explicit length is needed because the expected text contains zeros.
        EXPECT_EQ(std::string(a.begin(), 5), std::string("aXY\0\0", 5));
        w.clear();
        EXPECT_EQ(a.getSize(), 0);
        EXPECT_EQ(a[0], 0);
    }
}

} // namespace
