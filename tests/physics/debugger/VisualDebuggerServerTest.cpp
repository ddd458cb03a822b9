/*
 * Checks the visual debugger from single packet bytes up to whole client sessions. The wire tests
 * write packets into memory and compare their sizes and fields; the router tests feed command
 * bytes made by hand and look at where the stream stands afterwards. In the server tests, client
 * and server mostly share one thread: the client queues its commands and the end byte 0xF0, step()
 * runs, and then the client reads up to a step packet. A step waits for that end byte until the
 * read time-out, so it is sent before the step unless the stall itself is tested. The process
 * factory, debug display and system clock are reached through global instances, so tags are asked
 * for, not fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "physics/base/math/hkVector4.h"
#include "physics/base/monitor/hkSystemClock.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkCommandRouter.h"
#include "physics/debugger/hkDebugDisplayProcess.h"
#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcess.h"
#include "physics/debugger/hkProcessContext.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/utilities/display/hkDebugDisplay.h"

namespace {

using debugger_test::Packet;
using debugger_test::VdbTestClient;

// Copies the written chars as unsigned bytes, so that values such as 0x80 compare equal to the
// expected ones even where char is signed.
std::vector<uint8_t> vsBytes(const hkArray<char>& a)
{
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(a.begin()),
                                reinterpret_cast<const uint8_t*>(a.end()));
}

// Packets written by a display handler over a fresh stream.
template <class F>
std::vector<uint8_t> vsWritten(F f)
{
    // The array is declared outside the block: handler and stream are gone before its bytes are
    // copied, and it outlives the stream that writes to it.
    hkArray<char> out;
    {
        hkDisplaySerializeOStream os(out);
        hkServerDebugDisplayHandler handler(&os);
        EXPECT_EQ(f(handler), HK_SUCCESS);
    }
    return vsBytes(out);
}

TEST(VisualDebuggerWire, StepAndLinePacketsHaveTheirPublishedBytes)
{
    collide_test::ThreadMemoryScope tm;
    // The length counts the command byte but not itself: 1 + 4 = 5. Then come command 0x00 and the
    // float 16.0 (0x41800000) with its lowest byte first.
    EXPECT_EQ(vsWritten([](hkServerDebugDisplayHandler& h) { return h.step(16.0f); }),
              (std::vector<uint8_t>{0x05, 0, 0, 0, 0x00, 0x00, 0x00, 0x80, 0x41}));
    const std::vector<uint8_t> b = vsWritten([](hkServerDebugDisplayHandler& h) {
        return h.displayLine(hkVector4(1, 2, 3), hkVector4(4, 5, 6), 0xFFFF0000u, 9);
    });
    // A line packet is 4 bytes of length, 1 of command, 24 for two points of three floats, 4 of
    // colour and 4 of tag: 37 in all, of which the length field counts 33.
    ASSERT_EQ(b.size(), 37u);
    EXPECT_EQ(b[0], 33);
    const std::vector<Packet> packets = debugger_test::splitPackets(b);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].command, 0x08);
    // Payload offsets start after the command byte: the end point begins at 12, so its z is at 20,
    // the colour at 24 and the tag at 28.
    EXPECT_FLOAT_EQ(packets[0].f32(20), 6.0f);
    EXPECT_EQ(uint32_t(packets[0].i32(24)), 0xFFFF0000u);
    EXPECT_EQ(packets[0].i32(28), 9);
    // A triangle is three lines.
    EXPECT_EQ(vsWritten([](hkServerDebugDisplayHandler& h) {
                  return h.displayTriangle(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), 1, 2);
              }).size(),
              3u * 37u);
    // Text packets clamp their text, and the length field follows.
    const std::string longText(70000, 't');
    const std::vector<uint8_t> text =
        vsWritten([&](hkServerDebugDisplayHandler& h) { return h.displayText(longText.c_str(), 1, 2); });
    // 70000 characters do not fit a 16-bit length, so 65535 are kept. The other 15 bytes are the 4
    // of the packet length and 11 for the command and the fixed fields.
    ASSERT_EQ(text.size(), 4u + 11u + 65535u);
    // The splitter stops at a packet that claims more bytes than there are, so one packet comes
    // out only if the length field was made from the clamped text.
    EXPECT_EQ(debugger_test::splitPackets(text).size(), 1u);
}

TEST(VisualDebuggerWire, IdsTravelAsWhole64BitValues)
{
    collide_test::ThreadMemoryScope tm;
    hkArray<char> out;
    hkDisplaySerializeOStream os(out);
    hkServerDebugDisplayHandler handler(&os);
    // The upper half is not zero, so an id cut to 32 bits on its way would not compare equal
    // below.
    const uintptr_t id = uintptr_t(0xFFFF8000DEADBEEFull);
    handler.removeGeometry(id, 3, 0);
    const std::vector<Packet> packets = debugger_test::splitPackets(vsBytes(out));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].command, 0x04);
    // 8 bytes of id and 4 of tag.
    EXPECT_EQ(packets[0].payload.size(), 12u);
    EXPECT_EQ(packets[0].u64(0), 0xFFFF8000DEADBEEFull);
}

// A handler with a null stream can be made and called; its calls return failure instead of
// writing.
TEST(VisualDebuggerWire, HandlerWithoutStreamFails)
{
    hkServerDebugDisplayHandler handler(nullptr);
    EXPECT_EQ(handler.displayPoint(hkVector4(0, 0, 0), 1, 1), HK_FAILURE);
    EXPECT_EQ(handler.holdImmediate(), HK_FAILURE);
}

TEST(ProcessFactory, RegistrationIsByNameAndTagsAreIndices)
{
    collide_test::ThreadMemoryScope tm;
    hkProcessFactory& f = hkProcessFactory::get();
    // The factory may already hold other processes, so the tag is remembered and compared, not
    // expected to be a given number.
    const int first = f.registerProcess("Statistics (test)", nullptr);
    EXPECT_EQ(f.registerProcess("Statistics (test)", nullptr), first);
    EXPECT_EQ(f.getProcessId("Statistics (test)"), first);
    EXPECT_STREQ(f.getProcessName(first), "Statistics (test)");
    EXPECT_EQ(f.getProcessId("never registered"), -1);
    hkArray<hkProcessContext*> none;
    EXPECT_EQ(f.createProcess(-1, none), nullptr);
    // Tags run from 0 to getNumProcesses() - 1, so the count itself is the first tag out of range;
    // -1 is what a failed name lookup gives.
    EXPECT_EQ(f.createProcess(f.getNumProcesses(), none), nullptr);
    EXPECT_EQ(f.getProcessName(f.getNumProcesses()), nullptr);
}

// A process consuming one command byte with a 4-byte payload; counts what it saw.
class VsCountingProcess : public hkReferencedObject, public hkProcess {
public:
    VsCountingProcess() : hkProcess(true) {}
    int getProcessTag() override { return 77; }
    void getConsumableCommands(const uint8_t*& commands, int& n) override
    {
        // Static, because the caller keeps only a pointer to the array and reads it after this
        // call has returned.
        static const uint8_t mine[1] = {0x44};
        commands = mine;
        n = 1;
    }
    void consumeCommand(uint8_t) override
    {
        // The router has already taken the command byte. Exactly the 4 payload bytes must be read
        // here, or the router would take the next command from the wrong place.
        values.push_back(m_inStream->read32());
    }
    std::vector<int> values;
};

TEST(CommandRouter, UnconsumedPickPayloadIsSkippedAndTheNextCommandRead)
{
    collide_test::ThreadMemoryScope tm;
    std::vector<uint8_t> in = {0xB0};
    // No registered process consumes 0xB0 or 0xB1, so the router itself has to know their payload
    // sizes, 20 and 12 bytes, to find the command behind them.
    in.insert(in.end(), 20, 0xAB);
    in.push_back(0xB1);
    in.insert(in.end(), 12, 0xCD);
    in.push_back(0x44);
    const int32_t v = 1234;
    in.insert(in.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
    in.push_back(0xF0);
    in.push_back(0x44); // after the end byte: not read
    hkMemoryStreamReader reader(in.data(), int(in.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkDisplaySerializeIStream is(&reader);
    VsCountingProcess p;
    // The process reads its payload from the same stream the router reads commands from, so the
    // pointer must be set before processCommands.
    p.m_inStream = &is;
    hkCommandRouter router;
    router.registerProcess(&p);
    router.processCommands(&is);
    // 1234 comes out only if both payloads were skipped to the byte; one byte more or less would
    // shift the value or lose the command.
    EXPECT_EQ(p.values, std::vector<int>{1234});
    // The end byte was consumed and nothing after it, so the next read gives the 0x44 that
    // follows.
    EXPECT_EQ(is.read8u(), 0x44);
    router.unregisterProcess(&p);
    EXPECT_EQ(router.findProcess(0x44), nullptr);
}

TEST(CommandRouter, InspectionPayloadsAreSkippedAndNonCommandsMarkTheStreamBad)
{
    collide_test::ThreadMemoryScope tm;
    std::vector<uint8_t> ok = {0x23};
    // 0x23 has a fixed payload of 17 bytes. 0x25 varies: 16 bytes, a 16-bit count of member
    // indices, the indices, a 32-bit byte count and then that many bytes.
    ok.insert(ok.end(), 17, 0x44);
    ok.push_back(0x25);
    ok.insert(ok.end(), 16, 0x44);
    ok.insert(ok.end(), {2, 0, 1, 0, 2, 0}); // two member indices
    // The byte count 3 with its three data bytes.
    ok.insert(ok.end(), {3, 0, 0, 0, 0x44, 0x44, 0x44});
    // Four commands without payload, the end byte, and one byte that must still be unread
    // afterwards.
    ok.insert(ok.end(), {0x21, 0x22, 0x24, 0xB2, 0xF0, 0x99});
    {
        hkMemoryStreamReader reader(ok.data(), int(ok.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkDisplaySerializeIStream is(&reader);
        hkCommandRouter router;
        router.processCommands(&is);
        EXPECT_TRUE(is.isOk());
        EXPECT_EQ(is.read8u(), 0x99);
    }
    std::vector<uint8_t> hugeWrite = {0x25};
    hugeWrite.insert(hugeWrite.end(), 16, 0);
    // No member indices, then a byte count of 0x7FFFFFFF with a single byte behind it: the skip
    // runs past the end of the input, which must leave the stream bad.
    hugeWrite.insert(hugeWrite.end(), {0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xF0});
    // 0x77 is not a command and its payload size is unknown, so the router cannot find the next
    // command and marks the stream bad.
    const std::vector<uint8_t> notACommand = {0x77, 0xF0};
    const std::vector<uint8_t>* bads[] = {&hugeWrite, &notACommand};
    for (const std::vector<uint8_t>* bad : bads) {
        hkMemoryStreamReader reader(bad->data(), int(bad->size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkDisplaySerializeIStream is(&reader);
        hkCommandRouter router;
        router.processCommands(&is);
        EXPECT_FALSE(is.isOk());
    }
}

TEST(CommandRouter, EndByteAloneStopsAfterOneByte)
{
    collide_test::ThreadMemoryScope tm;
    const uint8_t in[] = {0xF0, 0x99};
    hkMemoryStreamReader reader(in, 2, hkMemoryStreamReader::BUFFER_BORROW);
    hkDisplaySerializeIStream is(&reader);
    hkCommandRouter router;
    router.processCommands(&is);
    EXPECT_EQ(is.read8u(), 0x99);
}

// A served debugger without contexts. The memory scope is the first member, so it is destroyed
// last, after the destructor body has given up the debugger.
struct VsServerFixture {
    collide_test::ThreadMemoryScope tm;
    hkArray<hkProcessContext*> contexts;
    hkVisualDebugger* vdb;
    int port = -1;
    VsServerFixture()
    {
        vdb = hkCreateObject<hkVisualDebugger>(contexts);
        // Port 0 lets the system pick a free port, so the number has to be asked for afterwards.
        vdb->serve(0);
        port = vdb->getListeningPort();
    }
    ~VsServerFixture() { vdb->removeReference(); }
};

// What a freshly connected client must read first.
void vsExpectGreeting(const std::vector<Packet>& frame)
{
    // Expected order: one version packet, one 0xC0 packet per registered process in tag order, one
    // 0xC1 packet per registered default process, and a step packet of time 0. A failed ASSERT
    // here leaves only this function; the calling test goes on.
    hkProcessFactory& f = hkProcessFactory::get();
    const int n = f.getNumProcesses();
    ASSERT_GE(frame.size(), size_t(1 + n + 1));
    EXPECT_EQ(frame[0].command, 0x90);
    EXPECT_EQ(frame[0].i32(0), 4510);
    EXPECT_EQ(frame[0].i32(4), 2300);
    // The text starts at 10: two 32-bit numbers take 8 bytes, and the 2 bytes before the text are
    // not compared.
    EXPECT_EQ(std::string(frame[0].payload.begin() + 10, frame[0].payload.end()), "PC_64");
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(frame[1 + i].command, 0xC0);
        EXPECT_EQ(frame[1 + i].i32(0), i);
        EXPECT_EQ(std::string(frame[1 + i].payload.begin() + 6, frame[1 + i].payload.end()), f.getProcessName(i));
    }
    size_t at = size_t(1 + n);
    for (const char* name : {"Debug Display", "Shapes"}) {
        const int tag = f.getProcessId(name);
        // A default process whose viewer was not registered in this program has tag -1 and gets no
        // packet, so the place of the step packet depends on what is registered.
        if (tag >= 0) {
            ASSERT_LT(at, frame.size());
            EXPECT_EQ(frame[at].command, 0xC1);
            EXPECT_EQ(frame[at].i32(0), tag);
            ++at;
        }
    }
    ASSERT_LT(at, frame.size());
    EXPECT_EQ(frame[at].command, 0x00);
    EXPECT_FLOAT_EQ(frame[at].f32(0), 0.0f);
}

TEST(VisualDebuggerServer, NewClientIsGreetedThenSteppedWithItsProcesses)
{
    VsServerFixture s;
    ASSERT_GT(s.port, 0);
    // The connection succeeds before the server accepts it, because the system completes it in the
    // listening queue; the server takes it up in its next step.
    VdbTestClient client(s.port);
    ASSERT_TRUE(client.ok());
    // The viewer's answer for the first frame is already waiting when the server accepts.
    client.sendCreate(hkDebugDisplayProcess::m_tag);
    client.sendEnd();
    s.vdb->step(20.0f);
    ASSERT_EQ(s.vdb->getClients().getSize(), 1);
    vsExpectGreeting(client.readFrame());
    // This frame's step packet.
    Packet step = client.read();
    // The first step sends two step packets: the one of time 0 that closes the greeting, where
    // readFrame() stopped, and this one with the frame time given.
    EXPECT_EQ(step.command, 0x00);
    EXPECT_FLOAT_EQ(step.f32(0), 20.0f);
    hkArray<hkProcess*> processes;
    s.vdb->getCurrentProcesses(processes);
    ASSERT_EQ(processes.getSize(), 1);
    EXPECT_EQ(processes[0]->getProcessTag(), hkDebugDisplayProcess::m_tag);

    // Drawing through the global debug display now reaches the client with the process's tag.
    hkDebugDisplay::get().displayLine(hkVector4(0, 0, 0), hkVector4(1, 1, 1), 0xFF00FF00u, 12345);
    client.sendEnd();
    s.vdb->step(16.0f);
    std::vector<Packet> frame = client.readFrame();
    // The line was sent when it was drawn, between the two steps, so it comes before the step
    // packet. Its own tag 12345 is replaced by that of the process.
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].command, 0x08);
    EXPECT_EQ(frame[0].i32(28), hkDebugDisplayProcess::m_tag);
    EXPECT_EQ(frame[1].command, 0x00);

    // Deleting the process stops the routing.
    client.sendDelete(hkDebugDisplayProcess::m_tag);
    client.sendEnd();
    s.vdb->step(16.0f);
    client.readFrame();
    // Deleting the process must also take its handler out of the global debug display, which would
    // otherwise go on drawing into it.
    EXPECT_EQ(hkDebugDisplay::get().getNumHandlers(), 0);
}

TEST(VisualDebuggerServer, PickWithoutPickingProcessKeepsTheStreamAligned)
{
    VsServerFixture s;
    VdbTestClient client(s.port);
    ASSERT_TRUE(client.ok());
    std::vector<uint8_t> pick = {0xB0};
    pick.insert(pick.end(), 20, 0xC2); // payload bytes that look like commands
    client.send(pick);
    client.sendCreate(hkDebugDisplayProcess::m_tag);
    client.sendEnd();
    s.vdb->step(16.0f);
    hkArray<hkProcess*> processes;
    s.vdb->getCurrentProcesses(processes);
    ASSERT_EQ(processes.getSize(), 1);
    // The process exists only if the create command behind the 20 payload bytes was read as a
    // command.
    EXPECT_EQ(processes[0]->getProcessTag(), hkDebugDisplayProcess::m_tag);
}

TEST(VisualDebuggerServer, ClientWhoseStreamFailsIsDroppedOthersGoOn)
{
    VsServerFixture s;
    VdbTestClient a(s.port);
    VdbTestClient b(s.port);
    ASSERT_TRUE(a.ok() && b.ok());
    a.sendEnd();
    b.sendEnd();
    s.vdb->step(16.0f);
    // acceptPending takes one client per frame.
    if (s.vdb->getClients().getSize() < 2) {
        a.sendEnd();
        b.sendEnd();
        s.vdb->step(16.0f);
    }
    ASSERT_EQ(s.vdb->getClients().getSize(), 2);
    a.close();
    b.sendEnd();
    // A write to a socket whose other end has closed can still succeed at first, so the server
    // gets up to three steps to notice. The other client gets a new end byte for each step.
    for (int i = 0; i < 3 && s.vdb->getClients().getSize() > 1; ++i) {
        s.vdb->step(16.0f);
        b.sendEnd();
    }
    EXPECT_EQ(s.vdb->getClients().getSize(), 1);
    // The distance from the found report to the end is above 0 exactly when the report is in the
    // list; other reports may have come after it.
    EXPECT_EQ(s.tm.errors.reports.end() -
                  std::find(s.tm.errors.reports.begin(), s.tm.errors.reports.end(),
                            "Client has died, cleaning up (host name not available at present)") > 0,
              true);
    std::vector<Packet> frame;
    do {
        // The greeting has several packets and an idle frame only its step packet, so the loop
        // ends at the first idle frame or when no packet comes.
        frame = b.readFrame();
    } while (!frame.empty() && frame.back().command == 0x00 && frame.size() > 1);
    EXPECT_FALSE(frame.empty());
}

TEST(VisualDebuggerServer, BadCommandEndsOnlyThatClient)
{
    VsServerFixture s;
    VdbTestClient a(s.port);
    VdbTestClient b(s.port);
    ASSERT_TRUE(a.ok() && b.ok());
    for (int i = 0; i < 3 && s.vdb->getClients().getSize() < 2; ++i) {
        a.sendEnd();
        b.sendEnd();
        s.vdb->step(16.0f);
    }
    ASSERT_EQ(s.vdb->getClients().getSize(), 2);
    // The first client connected first and is accepted first, so it has used up its end bytes in
    // the loop above, and the next step reads these two bytes.
    a.send({0x77, 0xF0});
    b.sendEnd();
    s.vdb->step(16.0f);
    EXPECT_EQ(s.vdb->getClients().getSize(), 1);
    // One more step shows that the client left over still works after the other was removed.
    b.sendEnd();
    s.vdb->step(16.0f);
    EXPECT_EQ(s.vdb->getClients().getSize(), 1);
}

TEST(VisualDebuggerServer, TwoClientsWithDebugDisplayEachGetTheLine)
{
    VsServerFixture s;
    VdbTestClient a(s.port);
    VdbTestClient b(s.port);
    ASSERT_TRUE(a.ok() && b.ok());
    // Sent once, before either client is accepted: the command waits in the socket and is read in
    // the step that accepts the client.
    a.sendCreate(hkDebugDisplayProcess::m_tag);
    b.sendCreate(hkDebugDisplayProcess::m_tag);
    for (int i = 0; i < 3 && s.vdb->getClients().getSize() < 2; ++i) {
        a.sendEnd();
        b.sendEnd();
        s.vdb->step(16.0f);
    }
    ASSERT_EQ(s.vdb->getClients().getSize(), 2);
    // Drawn only after both clients are accepted and their processes created; a line drawn earlier
    // would miss a client without a process.
    hkDebugDisplay::get().displayLine(hkVector4(0, 0, 0), hkVector4(0, 1, 0), 0xFF0000FFu, 4242);
    a.sendEnd();
    b.sendEnd();
    s.vdb->step(16.0f);
    // Every frame the clients were sent is in their sockets now: read until the line's frame.
    for (VdbTestClient* c : {&a, &b}) {
        int lines = 0;
        // At most five frames were sent: the greeting, up to three steps of the loop and the last
        // step. Reading stops after the frame with the line, so the client does not run into its
        // receive time-out.
        for (int frame = 0; frame < 8 && lines == 0; ++frame) {
            for (const Packet& p : c->readFrame()) {
                if (p.command == 0x08) {
                    ++lines;
                    EXPECT_EQ(p.i32(28), hkDebugDisplayProcess::m_tag);
                }
            }
        }
        EXPECT_EQ(lines, 1);
    }
}

TEST(VisualDebuggerServer, StalledClientIsDroppedAfterTheReadTimeout)
{
    VsServerFixture s;
    s.vdb->setClientReadTimeout(50);
    VdbTestClient silent(s.port);
    ASSERT_TRUE(silent.ok());
    s.vdb->step(16.0f); // waits 50 ms for the commands that never come
    EXPECT_EQ(s.vdb->getClients().getSize(), 0);
}

// A client that keeps sending its end of commands but never reads: once the socket buffers are
// full a send cannot complete, and after the send time-out the client is dropped; the step
// returns and the server goes on with its other clients.
TEST(VisualDebuggerServer, ClientThatNeverReadsIsDroppedAfterTheSendTimeout)
{
    VsServerFixture s;
    s.vdb->setClientSendTimeout(100);
    // The small receive buffer fills after a few kB, so the stall comes sooner.
    VdbTestClient deaf(s.port, 4096);
    ASSERT_TRUE(deaf.ok());
    deaf.sendCreate(hkDebugDisplayProcess::m_tag);
    int frames = 0;
    // each frame carries some 100 kB of lines; loopback buffers hold a few MB at most
    for (; frames < 2000; ++frames) {
        deaf.sendEnd();
        for (int i = 0; i < 2000; ++i) {
            hkDebugDisplay::get().displayLine(hkVector4(0, 0, 0), hkVector4(0, float(i), 0), 0xFF00FF00u, 1);
        }
        s.vdb->step(16.0f);
        if (s.vdb->getClients().getSize() == 0) {
            break;
        }
    }
    EXPECT_EQ(s.vdb->getClients().getSize(), 0);
    EXPECT_LT(frames, 2000);
    // A new client is still accepted and served after the stalled one was dropped.
    VdbTestClient late(s.port);
    ASSERT_TRUE(late.ok());
    late.sendEnd();
    s.vdb->step(16.0f);
    EXPECT_EQ(s.vdb->getClients().getSize(), 1);
}

// A thread drawing through the debug display while the server steps: every packet the drawing
// thread writes and every step packet and flush of the server go through the one stream lock, so
// the client reads whole packets, all the lines among them (ThreadSanitizer reports a race).
TEST(VisualDebuggerServer, DrawingFromAnotherThreadWhileTheServerStepsKeepsPacketsWhole)
{
    VsServerFixture s;
    VdbTestClient viewer(s.port);
    ASSERT_TRUE(viewer.ok());
    viewer.sendCreate(hkDebugDisplayProcess::m_tag);
    viewer.sendEnd();
    s.vdb->step(16.0f);
    ASSERT_EQ(s.vdb->getClients().getSize(), 1);
    constexpr int kLines = 400;
    std::atomic<bool> started{false};
    std::thread drawer([&] {
        // The drawing thread opens a memory scope of its own, beside the one the fixture holds for
        // the test's thread.
        collide_test::ThreadMemoryScope drawerMemory;
        started = true;
        for (int i = 0; i < kLines; ++i) {
            hkDebugDisplay::get().displayLine(hkVector4(0, 0, 0), hkVector4(float(i), 1, 0), 0xFF00FFFFu, 7);
        }
    });
    // Waits until the thread runs, so that the steps below can overlap with its drawing.
    while (!started) {
        std::this_thread::yield();
    }
    // Counts the step already made above; with the 20 of the loop and the last one it ends at 22.
    int steps = 1;
    for (int i = 0; i < 20; ++i, ++steps) {
        viewer.sendEnd();
        s.vdb->step(16.0f);
    }
    // All lines are written before the last step, so its step packet comes after them and the
    // client can read up to it without missing any.
    drawer.join();
    viewer.sendEnd();
    s.vdb->step(16.0f);
    ++steps;
    ASSERT_EQ(s.vdb->getClients().getSize(), 1);
    int lines = 0, stepPackets = 0;
    // the greeting frame, then one frame per step
    for (int frame = 0; frame <= steps; ++frame) {
        for (const Packet& p : viewer.readFrame()) {
            // The client's read gives 0xFF when a packet does not arrive whole or its length makes
            // no sense, which is how mixed writes of two threads would show.
            ASSERT_NE(p.command, 0xFF) << "a packet was cut at frame " << frame;
            if (p.command == 0x08 && p.i32(28) == hkDebugDisplayProcess::m_tag) {
                ++lines;
            }
            stepPackets += p.command == 0x00 ? 1 : 0;
        }
    }
    EXPECT_EQ(lines, kLines);
    // 22 steps and the step packet that ends the greeting make 23.
    EXPECT_EQ(stepPackets, steps + 1);
}

// A clock the test moves by hand: 1000 ticks a second.
class VsManualClock : public hkSystemClock {
public:
    uint64_t ticks = 0;
    uint64_t readTicks() override { return ticks; }
    // One tick is one millisecond, so tick differences can be compared directly with frame times.
    uint64_t ticksPerSecond() override { return 1000; }
};

TEST(VisualDebuggerServer, FrameTimeIsSixteenThenMeasuredUnlessGiven)
{
    VsServerFixture s;
    VsManualClock* clock = new VsManualClock();
    hkSystemClock* previous = hkSystemClock::s_instance;
    hkSystemClock::s_instance = clock;
    s.vdb->step(0.0f);
    // The first step has no earlier one to measure from, so a time of 0 becomes 16 ms.
    EXPECT_FLOAT_EQ(s.vdb->getLastFrameTime(), 16.0f);
    clock->ticks += 40;
    s.vdb->step(33.3f);
    // 40 ms have passed on the clock, but a time above 0 is taken as given.
    EXPECT_FLOAT_EQ(s.vdb->getLastFrameTime(), 33.3f);
    clock->ticks += 5;
    s.vdb->step(0.0f);
    // Measured from the step before, not from the last measured one: 5 ms, where 45 would mean
    // that the step with a given time had not moved the starting point.
    EXPECT_FLOAT_EQ(s.vdb->getLastFrameTime(), 5.0f);
    // The global pointer is put back before the clock is deleted, so it does not point to freed
    // memory when the fixture is destroyed.
    hkSystemClock::s_instance = previous;
    delete clock;
}

TEST(VisualDebuggerServer, SecondServeIsRefusedAndReported)
{
    VsServerFixture s;
    const int port = s.port;
    s.vdb->serve(0);
    // The refused call leaves the first server and its port as they were.
    EXPECT_EQ(s.vdb->getListeningPort(), port);
    EXPECT_EQ(s.tm.errors.reports.back(),
              "Server has already been created, only one server allowed per visual debugger instance");
}

TEST(VisualDebuggerServer, UnknownDefaultProcessRemovalIsReported)
{
    VsServerFixture s;
    s.vdb->removeDefaultProcess("Nope");
    EXPECT_EQ(s.tm.errors.reports.back(),
              "The default Process'Nope', cannot not be removed from the default process list as it cannot be "
              "found!");
    s.vdb->removeDefaultProcess("Shapes");
    // The list starts with two names, so one is left; the unknown name above removed nothing.
    EXPECT_EQ(s.vdb->getDefaultProcesses().getSize(), 1);
}

// Global because the callback is a plain function without captures; the test clears it before use.
std::vector<std::string> s_vsTrackLog;
void vsTrack(void* object, const hkClass*, bool added, void*)
{
    s_vsTrackLog.push_back((added ? "+" : "-") + std::to_string(reinterpret_cast<uintptr_t>(object)));
}

TEST(VisualDebuggerServer, TrackedObjectsNotifyTheirCallbacks)
{
    VsServerFixture s;
    s_vsTrackLog.clear();
    s.vdb->addTrackedObjectCallback(vsTrack, nullptr);
    int a = 0;
    s.vdb->addTrackedObject(&a, hkClassClass, "A");
    // Serves only as an address that was never added.
    s.vdb->removeTrackedObject(&s_vsTrackLog); // never added: no call
    s.vdb->removeTrackedObject(&a);
    s.vdb->removeTrackedObjectCallback(vsTrack);
    s.vdb->addTrackedObject(&a, hkClassClass, "A");
    // One entry for the add and one for the remove. The last add comes after the callback was
    // taken out and leaves no entry.
    ASSERT_EQ(s_vsTrackLog.size(), 2u);
    EXPECT_EQ(s_vsTrackLog[0][0], '+');
    EXPECT_EQ(s_vsTrackLog[1][0], '-');
}

TEST(VisualDebuggerServer, CaptureWritesTheStreamWithDefaultProcessesCreated)
{
    collide_test::ThreadMemoryScope tm;
    const std::string path = ::testing::TempDir() + "vdb_capture_test.hkm";
    hkArray<hkProcessContext*> contexts;
    hkVisualDebugger* vdb = hkCreateObject<hkVisualDebugger>(contexts);
    // The capture counts as a client, but a file sends no create commands, so the default
    // processes are created without being asked for.
    vdb->capture(path.c_str());
    ASSERT_EQ(vdb->getClients().getSize(), 1);
    // The debug display process exists since capture(), so this point is written at once, after
    // the greeting and before the packet of the step below.
    hkDebugDisplay::get().displayPoint(hkVector4(1, 2, 3), 0xFFFFFFFFu, 0);
    vdb->step(16.0f);
    vdb->endCapture();
    EXPECT_EQ(vdb->getClients().getSize(), 0);
    vdb->removeReference();

    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, not a char: EOF must stay different from the byte 0xFF, which the colour of the
        // point contains.
        int c;
        while ((c = std::fgetc(f)) != EOF) {
            bytes.push_back(uint8_t(c));
        }
        std::fclose(f);
    }
    std::remove(path.c_str());
    const std::vector<Packet> packets = debugger_test::splitPackets(bytes);
    // If the file could not be opened there are no packets, and the size check in here reports it.
    vsExpectGreeting(packets);
    // The point drawn in the frame, tagged by the debug display process, then the frame's step.
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[packets.size() - 2].command, 0x07);
    // The point takes 12 bytes and the colour 4, so the tag is at 16.
    EXPECT_EQ(packets[packets.size() - 2].i32(16), hkDebugDisplayProcess::m_tag);
    EXPECT_EQ(packets.back().command, 0x00);
    for (const Packet& p : packets) {
        // 0xC2 is the create command a client sends; in the server's stream the default processes
        // are named with 0xC1.
        EXPECT_NE(p.command, 0xC2);
    }
}

} // namespace
