/*
 * Drives the inspection process of the visual debugger without a network connection: commands are
 * built as raw bytes, fed through a memory stream, and the replies are split back into packets.
 * The fixture owns one tracked object with a hand-made class record, and both are named on the
 * wire by their addresses. Init has to run first, since it announces the objects that later
 * inspect and write commands may refer to. The tests then check which commands are obeyed, and
 * that member writes change the addressed member and no memory around it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassMember.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkInspectProcess.h"
#include "physics/debugger/hkProcessContext.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/dynamics/DynamicsTestSupport.h"

namespace {

using debugger_test::Packet;

struct IpHolder {
    int32_t m_a;
    hkArray<int32_t> m_values;
    float m_f;
};

// Builds a member without a usable offset; computeMemberOffsetsInplace must run on the owning
// class before the member can locate data.
hkClassMember ipMember(const char* name, int type, int subtype = 0)
{
    return hkClassMember{name, nullptr, nullptr, uint8_t(type), uint8_t(subtype), 0, 0, 0xFFFF, nullptr};
}

// Describes IpHolder by order and type, so a change to one struct must be mirrored in the other or
// writes will land at wrong offsets. klass points at members inside the same object, and its
// address serves as the class id, so a record must not be copied or moved once in use.
struct IpHolderRecord {
    hkClassMember members[3] = {ipMember("a", hkClassMember::TYPE_INT32),
                                ipMember("values", hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_INT32),
                                ipMember("f", hkClassMember::TYPE_REAL)};
    hkClass klass{"IpHolder", nullptr, 0, nullptr, 0, nullptr, 0, members, 3, nullptr};
    IpHolderRecord()
    {
        hkStructureLayout::LayoutDoneMap done;
        hkStructureLayout().computeMemberOffsetsInplace(klass, done);
    }
};

class IpContext : public hkProcessContext {
public:
    const char* getType() override { return "Inspection test"; }
};

// A server with one tracked holder and an inspection process writing into memory; commands are
// fed through a memory stream.
struct IpFixture {
    // Declared first, so it exists before the arrays below are built and is destroyed after them.
    // In the same way out must stay ahead of os, which writes into it.
    collide_test::ThreadMemoryScope tm;
    IpHolderRecord record;
    IpHolder holder;
    IpContext context;
    hkArray<hkProcessContext*> contexts;
    hkVisualDebugger* vdb;
    hkArray<char> out;
    hkDisplaySerializeOStream os{out};
    hkInspectProcess* process;
    std::vector<uint8_t> commands;
    hkMemoryStreamReader* reader = nullptr;
    hkDisplaySerializeIStream* in = nullptr;

    IpFixture()
    {
        holder.m_a = 1;
        holder.m_f = 0.5f;
        for (int v : {10, 20, 30}) {
            holder.m_values.pushBack(v);
        }
        contexts.pushBack(&context);
        vdb = hkCreateObject<hkVisualDebugger>(contexts);
        // Tracked before the process is created, so init finds the holder and announces it.
        vdb->addTrackedObject(&holder, record.klass, "Holder");
        process = new hkInspectProcess(contexts);
        process->m_outStream = &os;
    }
    ~IpFixture()
    {
        // The process goes first because it points at in and os; in goes before the reader it
        // reads from, and the server is released last.
        delete process;
        delete in;
        delete reader;
        vdb->removeReference();
    }
    std::vector<Packet> packets()
    {
        // The output is never cleared, so each call returns every packet since the fixture was
        // built. Tests therefore compare counts before and after a command, or look at the last
        // packet.
        os.flush();
        return debugger_test::splitPackets(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(out.begin()),
                                                                reinterpret_cast<const uint8_t*>(out.end())));
    }
    template <class T>
    void put(const T& v)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        commands.insert(commands.end(), b, b + sizeof(T));
    }
    // Feeds the queued command bytes (after the command byte itself) to the process.
    void consume(uint8_t command)
    {
        // Each command gets a fresh reader because commands may have moved its storage while
        // growing. The old pair is deleted here and not after use, so a test can still ask in
        // whether the last command left the stream intact.
        delete in;
        delete reader;
        reader = new hkMemoryStreamReader(commands.data(), int(commands.size()), hkMemoryStreamReader::BUFFER_BORROW);
        in = new hkDisplaySerializeIStream(reader);
        process->m_inStream = in;
        process->consumeCommand(command);
        commands.clear();
    }
    void inspect(uint64_t object, uint64_t klass, uint8_t flags)
    {
        put(object);
        put(klass);
        put(flags);
        consume(0x23);
    }
    void writeMember(uint64_t object, uint64_t klass, std::vector<uint16_t> path, std::vector<uint8_t> bytes)
    {
        // Wire order: object id, class id, path length, path indices, byte count, bytes. Path {1,
        // 2} with four bytes takes 8 + 8 + 2 + 4 + 4 + 4 = 30 bytes and means element 2 of member
        // 1.
        put(object);
        put(klass);
        put(uint16_t(path.size()));
        for (uint16_t i : path) {
            put(i);
        }
        put(int32_t(bytes.size()));
        commands.insert(commands.end(), bytes.begin(), bytes.end());
        consume(0x25);
    }
    uint64_t holderId() const { return reinterpret_cast<uintptr_t>(&holder); }
    uint64_t classId() const { return reinterpret_cast<uintptr_t>(&record.klass); }
};

TEST(InspectProcess, InitSendsTheLayoutThenEveryTrackedObject)
{
    IpFixture f;
    f.process->init();
    const std::vector<Packet> p = f.packets();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].command, 0x20);
    EXPECT_EQ(p[0].u64(0), uint64_t(reinterpret_cast<uintptr_t>(&hkClassClass)));
    EXPECT_EQ(std::vector<uint8_t>(p[0].payload.begin() + 8, p[0].payload.end()),
              (std::vector<uint8_t>{8, 1, 0, 1}));
    EXPECT_EQ(p[1].command, 0x21);
    EXPECT_EQ(p[1].u64(0), f.holderId());
    EXPECT_EQ(p[1].u64(8), f.classId());
}

TEST(InspectProcess, InspectActsOnlyOnAnnouncedObjectsWithTheirClass)
{
    IpFixture f;
    f.process->init();
    const size_t before = f.packets().size();
    f.inspect(f.holderId() + 8, f.classId(), 0);                                       // never announced
    f.inspect(f.holderId(), uint64_t(reinterpret_cast<uintptr_t>(&hkClassClass)), 0);  // wrong class
    // Ids must match in all 64 bits; agreement in the low bits is not enough.
    f.inspect(f.holderId() | (uint64_t(1) << 63), f.classId(), 0);                     // high bits differ
    EXPECT_EQ(f.packets().size(), before);
    f.inspect(f.holderId(), f.classId(), 1); // keep updating
    std::vector<Packet> p = f.packets();
    ASSERT_EQ(p.size(), before + 1);
    EXPECT_EQ(p.back().command, 0x24);
    EXPECT_EQ(p.back().u64(0), f.holderId());
    EXPECT_EQ(f.process->m_autoUpdateList.getSize(), 1);
    // The request itself was answered at once, and the step sends one more: the count goes from 2
    // to 3 to 4.
    f.process->step(16.0f);
    EXPECT_EQ(f.packets().size(), before + 2);
    // Flags 0 stops the updates; a removed object is no longer inspected at all.
    f.inspect(f.holderId(), f.classId(), 0);
    EXPECT_EQ(f.process->m_autoUpdateList.getSize(), 0);
    f.vdb->removeTrackedObject(&f.holder);
    p = f.packets();
    EXPECT_EQ(p.back().command, 0x22);
    const size_t afterRemoval = p.size();
    f.inspect(f.holderId(), f.classId(), 0);
    EXPECT_EQ(f.packets().size(), afterRemoval);
}

TEST(InspectProcess, MemberWritesStayInsideTheResolvedMember)
{
    IpFixture f;
    f.process->init();
    // Eight bytes sent for a 32-bit member: only four land, the array after it is untouched.
    f.writeMember(f.holderId(), f.classId(), {0}, {0x2A, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(f.holder.m_a, 42);
    EXPECT_EQ(f.holder.m_values.getSize(), 3);
    EXPECT_EQ(f.holder.m_values[0], 10);
    // An array element by index; an index past the end writes nothing.
    f.writeMember(f.holderId(), f.classId(), {1, 2}, {7, 0, 0, 0});
    EXPECT_EQ(f.holder.m_values[2], 7);
    f.writeMember(f.holderId(), f.classId(), {1, 3}, {9, 0, 0, 0});
    // Writing here would overwrite the array's own pointer and size instead of an element.
    f.writeMember(f.holderId(), f.classId(), {1}, {9, 0, 0, 0}); // path ends at the array
    f.writeMember(f.holderId(), f.classId(), {5}, {9, 0, 0, 0}); // no such member
    EXPECT_EQ(f.holder.m_values[2], 7);
    EXPECT_EQ(f.holder.m_values.getSize(), 3);
    // Not announced, or announced with another class: nothing.
    f.writeMember(f.holderId(), uint64_t(reinterpret_cast<uintptr_t>(&hkClassClass)), {0}, {1, 0, 0, 0});
    EXPECT_EQ(f.holder.m_a, 42);
    // An empty path writes nothing.
    f.writeMember(f.holderId(), f.classId(), {}, {1, 0, 0, 0});
    EXPECT_EQ(f.holder.m_a, 42);
    // The stream is replaced for each command, so this speaks for the empty-path write alone: it
    // was ignored without ending the stream.
    EXPECT_TRUE(f.in->isOk());
    // A write longer than any member is refused and ends the client's stream.
    f.put(f.holderId());
    f.put(f.classId());
    f.put(uint16_t(1));
    f.put(uint16_t(0));
    // Queued by hand because writeMember takes the count from its vector. The count claims
    // 2147483647 bytes and none follow.
    f.put(int32_t(0x7FFFFFFF));
    f.consume(0x25);
    EXPECT_FALSE(f.in->isOk());
    EXPECT_EQ(f.holder.m_a, 42);
}

// Tight bounds: a write longer than its member leaves the padding after it alone, and one element
// past an array's end leaves the array's spare capacity alone.
TEST(InspectProcess, MemberWritesLeavePaddingAndSpareCapacityAlone)
{
    IpFixture f;
    f.process->init();
    auto* bytes = reinterpret_cast<unsigned char*>(&f.holder);
    // With 8-byte pointers the array starts at offset 8, which leaves 8 - 4 = 4 padding bytes
    // after m_a. The assertion below stops the test where there is no padding to check.
    const size_t gap = offsetof(IpHolder, m_values) - sizeof(int32_t);
    ASSERT_GT(gap, 0u);
    std::memset(bytes + sizeof(int32_t), 0xCD, gap);
    f.writeMember(f.holderId(), f.classId(), {0}, {0x2A, 0, 0, 0, 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(f.holder.m_a, 42);
    for (size_t i = 0; i < gap; ++i) {
        EXPECT_EQ(bytes[sizeof(int32_t) + i], 0xCD) << "padding byte " << i;
    }
    f.holder.m_values.reserve(8);
    ASSERT_GE(f.holder.m_values.getCapacity(), 4);
    // Taken after reserve, which may move the elements. The capacity check keeps storage[3] inside
    // the allocation.
    int32_t* storage = f.holder.m_values.begin();
    storage[3] = 0x5A5A5A5A; // spare capacity, one past the end
    f.writeMember(f.holderId(), f.classId(), {1, 3}, {9, 0, 0, 0});
    EXPECT_EQ(storage[3], 0x5A5A5A5A);
    EXPECT_EQ(f.holder.m_values.getSize(), 3);
    // The last valid index still works, so the refusal above came from the bound and not from a
    // path that always fails.
    f.writeMember(f.holderId(), f.classId(), {1, 2}, {8, 0, 0, 0});
    EXPECT_EQ(f.holder.m_values[2], 8);
}

// A reference-counted object: its header (memory size and count) is the engine's bookkeeping and
// refused with a report; its own members are written.
class IpCounted : public hkReferencedObject {
public:
    uint64_t m_userData = 1; // 8-byte aligned: after the whole 16-byte header, as the record lays it out
};

TEST(InspectProcess, MemberWritesToTheReferenceCountedHeaderAreRefused)
{
    IpFixture f;
    dynamics_test::IdErrors errors;
    hkError* previous = hkError::s_instance;
    // Collects reports in a local object, so the previous handler must be put back before errors
    // goes out of scope.
    hkError::s_instance = &errors;
    // Only the class's own member is declared. Inherited members are numbered first:
    // memSizeAndFlags is 0, referenceCount is 1 and userData is 2.
    hkClassMember members[1] = {ipMember("userData", hkClassMember::TYPE_UINT64)};
    hkClass klass{"IpCounted", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, members, 1, nullptr};
    hkStructureLayout::LayoutDoneMap done;
    hkStructureLayout().computeMemberOffsetsInplace(klass, done);
    IpCounted* counted = hkCreateObject<IpCounted>();
    const uint16_t size = counted->memSizeAndFlags;
    f.vdb->addTrackedObject(counted, klass, "Counted");
    f.process->init();
    const uint64_t id = reinterpret_cast<uintptr_t>(counted);
    const uint64_t classId = reinterpret_cast<uintptr_t>(&klass);
    ASSERT_EQ(klass.getMemberIndexByName("referenceCount"), 1);
    f.writeMember(id, classId, {1}, {0, 0});
    f.writeMember(id, classId, {0}, {0, 0});
    EXPECT_EQ(counted->getReferenceCount(), 1);
    EXPECT_EQ(counted->memSizeAndFlags, size);
    ASSERT_EQ(errors.reports.size(), 2u);
    EXPECT_NE(errors.reports[0].text.find("referenceCount"), std::string::npos);
    EXPECT_NE(errors.reports[1].text.find("memSizeAndFlags"), std::string::npos);
    // Compares the computed offset with the real one, since a mismatch would send the next write
    // to the wrong place.
    ASSERT_EQ(klass.getMember(2).getOffset(), int(reinterpret_cast<char*>(&counted->m_userData) - reinterpret_cast<char*>(counted)));
    f.writeMember(id, classId, {2}, {2, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(counted->m_userData, 2u);
    // The fixture outlives klass and counted, so the server must forget them before they go.
    f.vdb->removeTrackedObject(counted);
    counted->removeReference();
    hkError::s_instance = previous;
}

} // namespace
