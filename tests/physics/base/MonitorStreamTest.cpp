/*
 * Checks the per-thread stream of timing and value markers, and how memory chunks and categories
 * are reported to a statistics collector. A thread first creates its stream record, then gives it
 * a buffer; markers are appended at the write position until the space runs out or the stream is
 * reset. The tests read the recorded bytes back by walking from the start to the write position,
 * taking each record's size from the first letter of its string. A buffer supplied by the caller
 * is detached before the thread's record is dropped, because the stream only borrows it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "host/Clock.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

using namespace physics_test;

namespace {

// One flat form for all record kinds; fields a kind lacks stay 0 or null. The name is copied,
// while sub keeps the recorded pointer so a test can compare addresses.
struct Record {
    std::string string;
    uint32_t time0;
    const char* sub;
    float value;
};

// Decodes a stream by the command character of each record.
std::vector<Record> decode(const hkMonitorStream& s)
{
    std::vector<Record> out;
    const char* p = s.start;
    while (p < s.pos) {
        hkMonitorStream::Command c;
        // Every record begins with its string pointer, so this common head can be read before the
        // kind is known.
        std::memcpy(&c, p, sizeof(c));
        Record r{c.string, 0, nullptr, 0.0f};
        // The letter fixes the record size, and case matters: 'L' carries a second string (24
        // bytes with 8-byte pointers) but 'l' is a plain timer (16). A wrong size here would throw
        // off every record after it. Directory markers hold only the string and take the default.
        switch (c.string[0]) {
        case 'T': case 'E': case 'S': case 'l': {
            hkMonitorStream::TimerCommand t;
            std::memcpy(&t, p, sizeof(t));
            r.time0 = t.time0;
            p += sizeof(t);
            break;
        }
        case 'L': {
            hkMonitorStream::TimerListCommand t;
            std::memcpy(&t, p, sizeof(t));
            r.time0 = t.time0;
            r.sub = t.subString;
            p += sizeof(t);
            break;
        }
        case 'M': {
            hkMonitorStream::ValueCommand v;
            std::memcpy(&v, p, sizeof(v));
            r.value = v.value;
            p += sizeof(v);
            break;
        }
        default:
            p += sizeof(c);
        }
        out.push_back(r);
    }
    return out;
}

// Starts above 2^32 so that the cut to 32 bits shows: the first recorded time is 1000. The
// destructor resets the clock source even when a failed ASSERT leaves the test early.
struct ManualClock {
    ManualClock() { host::UseManualClock(0x100000000ull + 1000); }
    ~ManualClock() { host::SetClockSource(nullptr); }
};

} // namespace

TEST(MonitorStream, ThreadWithoutBufferRecordsNothing)
{
    // Drops a record that may already exist on this thread, so the next marker truly runs without
    // one.
    hkMonitorStream::quitThread();
    hkMonitorStream::timerBegin("TtNoRecord"); // no record at all
    hkMonitorStream::initThread();
    hkMonitorStream* s = hkMonitorStream::getInstancePtr();
    ASSERT_NE(s, nullptr);
    // initThread creates the record but no buffer; markers must then do nothing, and pos stays
    // null.
    EXPECT_EQ(s->start, nullptr);
    hkMonitorStream::timerBegin("TtNoBuffer");
    hkMonitorStream::addValue("MiValue", 1.0f);
    EXPECT_EQ(s->pos, nullptr);
    hkMonitorStream::quitThread();
}

TEST(MonitorStream, RecordsEveryMarkerKindWithWholePointers)
{
    ManualClock clock;
    hkMonitorStream::initThread();
    hkMonitorStream* s = hkMonitorStream::getInstancePtr();
    alignas(16) static char buffer[512];
    s->setStaticBuffer(buffer, sizeof(buffer));
    static const char begin[] = "TtrcBox";
    static const char list[] = "LtCreateConvex";
    static const char sub[] = "StHull";
    hkMonitorStream::timerBegin(begin);
    // Moves the time on between two markers so that their stamps differ, 1000 and 1025.
    host::AdvanceManualClock(25);
    hkMonitorStream::timerListBegin(list, sub);
    hkMonitorStream::addValue("MiCount", 3.0f);
    hkMonitorStream::timerListEnd("lt");
    hkMonitorStream::pushDir("PtGroup");
    hkMonitorStream::popDir("pt");
    hkMonitorStream::timerEnd("Et");
    const std::vector<Record> r = decode(*s);
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].string, "TtrcBox");
    EXPECT_EQ(r[0].time0, 1000u); // the low 32 bits of the counter
    EXPECT_EQ(r[1].string, "LtCreateConvex");
    EXPECT_EQ(r[1].time0, 1025u);
    // Both sides are char pointers, so this compares addresses, not text.
    EXPECT_EQ(r[1].sub, sub);
    EXPECT_EQ(r[2].value, 3.0f);
    EXPECT_EQ(r[6].string, "Et");
    // The seven records in order: timer, list timer with its extra pointer, value, timer, two bare
    // directory markers, timer; 104 bytes in all.
    EXPECT_EQ(s->pos - s->start, 16 + 24 + 16 + 16 + 8 + 8 + 16);
    // the records hold the string pointers themselves, not a truncated copy
    hkMonitorStream::Command c;
    std::memcpy(&c, buffer, sizeof(c));
    EXPECT_EQ(c.string, begin);
    // Only rewinds the write position; the buffer stays attached.
    s->reset();
    EXPECT_EQ(s->pos, s->start);
    s->setStaticBuffer(nullptr, 0);
    hkMonitorStream::quitThread();
}

TEST(MonitorStream, FullBufferDropsMarkersUntilReset)
{
    hkMonitorStream::initThread();
    hkMonitorStream* s = hkMonitorStream::getInstancePtr();
    alignas(16) static char buffer[64];
    s->setStaticBuffer(buffer, 64);
    // A record may start only below this mark. The 32 bytes kept behind it are more than the
    // largest record, 24 bytes, so one comparison before writing is enough.
    EXPECT_EQ(s->capacityMinus32, buffer + 32);
    for (int i = 0; i < 10; ++i) {
        hkMonitorStream::timerBegin("TtA");
    }
    EXPECT_EQ(s->pos, buffer + 32); // two 16-byte records, then the limit is reached
    EXPECT_TRUE(s->isFull());
    s->reset();
    hkMonitorStream::timerBegin("TtA");
    EXPECT_EQ(s->pos, buffer + 16);
    s->setStaticBuffer(nullptr, 0);
    hkMonitorStream::quitThread();
}

TEST(MonitorStream, ResizeKeepsOrDropsHeapBuffer)
{
    ScopedThreadMemory tm(0);
    hkMonitorStream::initThread();
    hkMonitorStream* s = hkMonitorStream::getInstancePtr();
    s->resize(256);
    ASSERT_NE(s->start, nullptr);
    EXPECT_TRUE(s->isBufferAllocatedOnTheHeap);
    EXPECT_EQ(tm.main.calls.back().op, "allocateChunk");
    hkMonitorStream::timerBegin("TtKeep");
    char* pos = s->pos;
    // Asking for the current size again must keep the buffer and what was recorded in it.
    s->resize(256);
    EXPECT_EQ(s->pos, pos);
    const int live = tm.main.liveBlocks;
    // a static buffer replaces the heap buffer, which is freed first; the caller's is never freed
    alignas(16) static char buffer[128];
    s->setStaticBuffer(buffer, 128);
    EXPECT_EQ(tm.main.liveBlocks, live - 1);
    EXPECT_FALSE(s->isBufferAllocatedOnTheHeap);
    // Size 0 detaches the buffer. This one belongs to the caller, so the count of live blocks must
    // not change.
    s->resize(0);
    EXPECT_EQ(s->start, nullptr);
    EXPECT_EQ(s->end, nullptr);
    EXPECT_EQ(tm.main.liveBlocks, live - 1);
    // Now the stream owns the buffer again, so shrinking to 0 has to free it and bring the count
    // back.
    s->resize(512);
    s->resize(0);
    EXPECT_EQ(tm.main.liveBlocks, live - 1);
    EXPECT_EQ(hkMonitorStream::getInstancePtr(), s); // the record stays the thread's record
    hkMonitorStream::quitThread();
}

TEST(MonitorStream, EachThreadHasItsOwnStream)
{
    // Runs a full life cycle on its own thread: create the record, attach a buffer, write, count,
    // detach, quit. Twenty pairs need 640 bytes, well inside 4096, so nothing is dropped.
    auto work = [](const char* name, int count, int* recorded) {
        hkMonitorStream::initThread();
        hkMonitorStream* s = hkMonitorStream::getInstancePtr();
        std::vector<char> buffer(4096);
        s->setStaticBuffer(buffer.data(), int(buffer.size()));
        for (int i = 0; i < count; ++i) {
            hkMonitorStream::timerBegin(name);
            hkMonitorStream::timerEnd("Et");
        }
        int n = 0;
        for (const Record& r : decode(*s)) {
            n += (r.string == name || r.string == "Et") ? 1 : 0;
        }
        *recorded = n;
        // The vector dies when the lambda returns, so the stream must let go of it first.
        s->setStaticBuffer(nullptr, 0);
        hkMonitorStream::quitThread();
    };
    int a = 0, b = 0;
    std::thread ta(work, "TtA", 10, &a);
    std::thread tb(work, "TtB", 20, &b);
    // The counts are plain ints written by the workers; joining first is what makes reading them
    // valid.
    ta.join();
    tb.join();
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 40);
}

namespace {
// Keeps just the last chunk reported. The counters start at -1, which no check expects, so a
// missing call is noticed.
struct ChunkRecorder : hkStatisticsCollector {
    const void* address = nullptr;
    int used = -1, allocated = -1;
    void beginObject(const char*, uint32_t, const hkReferencedObject*) override {}
    void addChunk(const char*, uint32_t, const void* a, int u, int al) override
    {
        address = a;
        used = u;
        allocated = al;
    }
    void addChildObject(const char*, uint32_t, const hkReferencedObject*) override {}
    void pushDir(const char*) override {}
    void popDir() override {}
    void endObject() override {}
};
} // namespace

TEST(StatisticsCollector, SizedChunkIncludesHeader)
{
    ScopedThreadMemory tm;
    void* p = tm.memory.allocateSized(100, 5);
    ChunkRecorder c;
    c.addSizedChunk("buf", hkStatisticsCollector::MEMORY_INSTANCE, p);
    // A sized block has a 16-byte header in front of the pointer handed out. The chunk is reported
    // from the header on, so 100 bytes count as 116.
    EXPECT_EQ(c.address, static_cast<char*>(p) - 16);
    EXPECT_EQ(c.used, 116);
    EXPECT_EQ(c.allocated, 0);
    tm.memory.deallocateSized(p);
}

TEST(StatisticsCollector, CategoryNames)
{
    // Only single bits and 15 have names. 15 is 1 + 2 + 4 + 8 and leaves out 16, so 31 is unknown,
    // as is a partial mix such as 3.
    const std::pair<uint32_t, const char*> cases[] = {{1, "Shared"},      {2, "Instance"}, {4, "Engine"},
                                                      {8, "Runtime"},     {16, "Application"}, {15, "All"},
                                                      {3, "Unknown"},     {0, "Unknown"},  {31, "Unknown"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(hkStatisticsCollector::getCategoryName(c.first), c.second);
    }
}
