/*
 * Checks the packets hkStatisticsProcess writes and the memory dumps hkpWorldMemoryViewer sends,
 * using receivers that keep the output in memory. Timer commands are recorded into a monitor
 * stream, listed in a process context by begin and end pointers, written by step() into an
 * StpSink, then split into packets and decoded field by field. Dumps instead reach an
 * StpDumpHandler, and their records are walked to count worlds. The output stream or display
 * handler has to be set before the first step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkSystemClock.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/debugger/DebuggerTestSupport.h"
#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcessContext.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkStatisticsProcess.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpWorldMemoryViewer.h"
#include "physics/dynamics/DynamicsTestSupport.h"

namespace {

class StpContext : public hkProcessContext {
public:
    const char* getType() override { return "StatisticsTest"; }
};

// One object record read back: ids, fixup counts and the data.
struct StpRecord {
    uint64_t object = 0;
    uint64_t klass = 0;
    // Stays empty if the announced length would run past the end given to stpReadRecord.
    std::vector<uint8_t> data;
    // Length of the whole record including ids and fixup tables, for comparison with the length
    // prefix in the packet.
    size_t size = 0;
};

// Walks two 8-byte ids, a count with 8-byte entries, a count with 20-byte entries, then a length
// and the data. With no fixups and 40 data bytes the size is 16 + 4 + 4 + 4 + 40 = 68. The caller
// must pass the start of a complete header, since end limits only the data copy.
StpRecord stpReadRecord(const std::vector<uint8_t>& bytes, size_t at, size_t end)
{
    StpRecord r;
    // Copies the bytes out because a field may sit at an unaligned offset in the packet.
    auto u32 = [&](size_t p) {
        int32_t v = 0;
        std::memcpy(&v, &bytes[p], 4);
        return v;
    };
    const size_t start = at;
    std::memcpy(&r.object, &bytes[at], 8);
    std::memcpy(&r.klass, &bytes[at + 8], 8);
    at += 16;
    at += 4 + 8 * size_t(u32(at));
    at += 4 + 20 * size_t(u32(at));
    const int32_t n = u32(at);
    at += 4;
    if (at + size_t(n) <= end) {
        r.data.assign(bytes.begin() + long(at), bytes.begin() + long(at) + n);
    }
    r.size = at + size_t(n) - start;
    return r;
}

// Matches at any byte offset, so a hit shows that the bytes are present, not where they belong.
bool stpContains(const std::vector<uint8_t>& hay, const void* needle, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(needle);
    return std::search(hay.begin(), hay.end(), p, p + n) != hay.end();
}

struct StpSink {
    // Declared before os, which writes into it: members are constructed in this order and
    // destroyed in reverse.
    hkArray<char> bytes;
    hkDisplaySerializeOStream os{bytes};
    std::vector<debugger_test::Packet> packets() const
    {
        return debugger_test::splitPackets(
            std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(bytes.begin()),
                                 reinterpret_cast<const uint8_t*>(bytes.end())));
    }
};

TEST(StatisticsProcess, NoTimerDataAnywhereSendsNothing)
{
    dynamics_test::Env env;
    hkMonitorStream::initThread();
    std::vector<char> buffer(256);
    hkMonitorStream::getInstancePtr()->setStaticBuffer(buffer.data(), int(buffer.size()));
    StpContext context;
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(&context);
    hkStatisticsProcess process(contexts);
    StpSink sink;
    process.m_outStream = &sink.os;
    process.step(16.0f);
    // Detaches the buffer from the thread's stream before the vector that owns it is destroyed.
    hkMonitorStream::getInstancePtr()->setStaticBuffer(nullptr, 0);
    EXPECT_EQ(sink.bytes.getSize(), 0);
}

TEST(StatisticsProcess, SendsTheContextStreamsWithFrameInfoAndWholeNameIds)
{
    dynamics_test::Env env;
    // Held in one variable because a name's id is its address: the lookup below needs the very
    // pointer that timerBegin received.
    static const char* const kStpName = "TtStatisticsUnderTest";
    hkMonitorStream::initThread();
    hkMonitorStream* stream = hkMonitorStream::getInstancePtr();
    std::vector<char> buffer(1024);
    stream->setStaticBuffer(buffer.data(), int(buffer.size()));
    hkMonitorStream::timerBegin(kStpName);
    hkMonitorStream::timerEnd("Et");
    // A copy, so the sent bytes can still be compared after the stream has let go of its buffer.
    const std::vector<uint8_t> recorded(reinterpret_cast<const uint8_t*>(stream->start),
                                        reinterpret_cast<const uint8_t*>(stream->pos));
    ASSERT_EQ(recorded.size(), 32u);

    // An empty context first: the first one that lists streams is taken.
    StpContext empty;
    StpContext context;
    // Begins and ends are parallel arrays; the same index in both describes one stream.
    context.m_monitorStreamBegins.pushBack(stream->start);
    context.m_monitorStreamEnds.pushBack(stream->pos);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(&empty);
    contexts.pushBack(&context);
    hkStatisticsProcess process(contexts);
    StpSink sink;
    process.m_outStream = &sink.os;
    process.step(16.0f);
    stream->setStaticBuffer(nullptr, 0);

    const std::vector<debugger_test::Packet> packets = sink.packets();
    ASSERT_EQ(packets.size(), 1u);
    const debugger_test::Packet& p = packets[0];
    EXPECT_EQ(p.command, 0x0A);
    const std::vector<uint8_t>& b = p.payload;
    size_t at = 0;
    const int32_t infoSize = p.i32(at);
    at += 4;
    const StpRecord info = stpReadRecord(b, at, at + size_t(infoSize));
    EXPECT_EQ(info.size, size_t(infoSize));
    EXPECT_EQ(info.object, 1u);
    EXPECT_EQ(info.klass, uint64_t(reinterpret_cast<uintptr_t>(&hkMonitorStreamFrameInfoClass)));
    // The running program's layout: heading pointer, then 8 words (the record may pad the end).
    ASSERT_GE(info.data.size(), 40u);
    // The 40 bytes are an 8-byte heading pointer and 8 words of 4 bytes, so the words start at
    // offset 8.
    int32_t words[8];
    std::memcpy(words, info.data.data() + 8, sizeof(words));
    EXPECT_EQ(words[0], 0); // timer index 0
    EXPECT_EQ(words[1], 1); // timer index 1
    EXPECT_EQ(words[2], 0); // absolute time from timer 0
    float factors[2];
    // The factors are words 3 and 4, read as floats: 8 + 3 * 4 = 20.
    std::memcpy(factors, info.data.data() + 20, sizeof(factors));
    const uint64_t perSecond = hkSystemClock::readSystemTicksPerSecond();
    // Milliseconds per tick. A clock of 1e9 ticks per second gives 1000 / 1e9 = 1e-6, the same
    // value used when the frequency reads as 0.
    EXPECT_FLOAT_EQ(factors[0], perSecond ? float(1000.0 / double(perSecond)) : 1.0e-6f);
    EXPECT_EQ(factors[1], 1.0f);
    at += size_t(infoSize);

    const int32_t mapSize = p.i32(at);
    at += 4;
    const StpRecord map = stpReadRecord(b, at, at + size_t(mapSize));
    EXPECT_EQ(map.size, size_t(mapSize));
    EXPECT_EQ(map.object, 1u);
    EXPECT_EQ(map.klass, uint64_t(reinterpret_cast<uintptr_t>(&hkMonitorStreamStringMapClass)));
    // Both names, each with the whole 64-bit address as its id.
    for (const char* name : {kStpName, "Et"}) {
        const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(name));
        EXPECT_TRUE(stpContains(map.data, &id, 8)) << name;
        // The extra byte includes the terminating zero, so a longer name that merely starts the
        // same way doesn't match.
        EXPECT_TRUE(stpContains(map.data, name, std::strlen(name) + 1)) << name;
    }
    at += size_t(mapSize);

    EXPECT_EQ(p.i32(at), 1); // one stream
    at += 4;
    EXPECT_EQ(p.i32(at), 32);
    at += 4;
    // Nothing may follow the stream bytes, and the exact size keeps the comparison below within
    // the payload. In the total after it, 13 is the command byte plus three ints (two record
    // lengths and the stream count), and the 4 is this stream's length.
    ASSERT_EQ(b.size(), at + 32);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), b.begin() + long(at)));
    // L = 13 + frame info + string map + 4k + stream bytes.
    EXPECT_EQ(b.size() + 1, size_t(13 + infoSize + mapSize + 4 + 32));
}

TEST(StatisticsProcess, ServerRegistersItBetweenDebugDisplayAndInspection)
{
    dynamics_test::Env env;
    hkArray<hkProcessContext*> contexts;
    hkVisualDebugger* vdb = hkCreateObject<hkVisualDebugger>(contexts);
    hkProcessFactory& f = hkProcessFactory::get();
    const int tag = f.getProcessId("Statistics");
    ASSERT_GE(tag, 0);
    EXPECT_EQ(tag, hkStatisticsProcess::m_tag);
    hkProcess* created = f.createProcess(tag, contexts);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getProcessTag(), tag);
    EXPECT_TRUE(created->m_selectable);
    // The created process belongs to the test and is deleted directly, whereas the debugger is
    // reference counted.
    delete created;
    vdb->removeReference();
}

class StpDumpHandler : public debugger_test::RecordingHandler {
public:
    std::vector<std::vector<uint8_t>> dumps;
    hkResult sendMemStatsDump(const char* data, int length) override
    {
        // Copies the bytes, so each dump stays comparable whatever happens to the sender's buffer
        // afterwards.
        dumps.emplace_back(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
        return HK_SUCCESS;
    }
};

// The push records named "World" in a collector's record stream.
int stpWorldRecords(const std::vector<uint8_t>& records)
{
    // A record is a type byte, a name length, four more bytes and the name. The strcmp needs the
    // name's terminating zero in the stream; counted in the length, it makes a "World" record 6 +
    // 6 = 12 bytes.
    int worlds = 0;
    size_t at = 0;
    while (at + 6 <= records.size()) {
        const uint8_t type = records[at];
        const size_t nameLength = records[at + 1];
        if (type == 'P' && nameLength && at + 6 + nameLength <= records.size() &&
            std::strcmp(reinterpret_cast<const char*>(&records[at + 6]), "World") == 0) {
            ++worlds;
        }
        // Records of other types are skipped with the same stride, and the loop stops once less
        // than a header is left.
        at += 6 + nameLength;
    }
    return worlds;
}

TEST(WorldMemoryViewer, DumpsEveryWorldOnEveryStepAndNothingWithoutWorlds)
{
    dynamics_test::Env env;
    hkpBoxShape box(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkpWorld* first = new hkpWorld(dynamics_test::discreteInfo());
    hkpWorld* second = new hkpWorld(dynamics_test::discreteInfo());
    dynamics_test::addBodyAt(second, &box, hkVector4(0, 0, 0));
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    StpDumpHandler handler;
    {
        // The inner scope destroys the viewer before its context is released and the worlds are
        // deleted.
        hkpWorldMemoryViewer viewer(contexts);
        viewer.m_displayHandler = &handler;
        viewer.init();
        viewer.step(16.0f);
        // Without worlds no dump is sent at all, not even an empty one.
        EXPECT_TRUE(handler.dumps.empty());
        context->addWorld(first);
        context->addWorld(second);
        viewer.step(16.0f);
        viewer.step(16.0f);
        ASSERT_EQ(handler.dumps.size(), 2u);
        // Nothing is simulated between the two steps, so equal bytes show that a dump starts
        // afresh instead of adding to the previous one.
        EXPECT_EQ(handler.dumps[0], handler.dumps[1]);
        // One dump covers both worlds, including the first, which has no body added.
        EXPECT_EQ(stpWorldRecords(handler.dumps[0]), 2);
        EXPECT_LE(handler.dumps[0].size(), size_t(hkpWorldMemoryViewer::BUFFER_BYTES));
    }
    context->removeReference();
    delete first;
    delete second;
}

} // namespace
