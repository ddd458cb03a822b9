// The LAN broadcast transport between two machines on 127.0.0.2 and 127.0.0.3 (the broadcast
// address fanned out to both by the stand-in; in one process, and as two processes): fragments, the size limit, repetitions and their
// suppression, addressees, sessions, reassembly order and the checks on what arrives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LanTestSupport.h"
#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/lan/GmLanTransport.h"

namespace {

// The addresses are in host byte order, so the raw socket code below passes them through htonl.
// Their low three bytes give the machine ids the tests expect: 0x7F000002 gives 2, 0x7F000003
// gives 3.
constexpr uint32_t kLanA = 0x7F000002;
constexpr uint32_t kLanB = 0x7F000003;
constexpr uint32_t kLanForger = 0x7F000004;

struct LanMessage {
    uint32_t sender;
    uint32_t address;
    std::vector<uint8_t> bytes;
    bool broadcast;
};

// Copies each message's bytes, so a test can compare them long after the callback has returned.
// The list is not cleared between steps; tests count messages from the start of the test.
struct LanRecordingReceiver : Vorn::GmLanReceiver {
    std::vector<LanMessage> messages;
    void OnLanMessage(uint32_t sender, uint32_t address, const uint8_t* data, int length, bool broadcast) override
    {
        messages.push_back(LanMessage{sender, address, std::vector<uint8_t>(data, data + length), broadcast});
    }
};

// Bytes run 3, 10, 17 and so on, modulo 256: index 36 gives 255 and index 37 wraps to 6. A shorter
// pattern is therefore a prefix of a longer one.
std::vector<uint8_t> LanPattern(int n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        b[size_t(k)] = uint8_t(k * 7 + 3);
    return b;
}

// The manual clock moves only when a test moves it, so repetitions and expiry happen at exact
// ticks. heardA and heardB are declared after the transports and so are destroyed before them,
// which is why TearDown stops both transports while the receivers still exist.
struct LanFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    vorntest::ManualTicks clock{5000};
    uint16_t port = 0;
    std::unique_ptr<vorntest::LanBroadcastFanOut> fanOut;
    Vorn::GmLanTransport a, b;
    LanRecordingReceiver heardA, heardB;

    void SetUp() override
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        // Datagram() writes the first eight characters of "nightrun-pc" as its title field, so
        // changing this name means changing the title there too.
        Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        // Installed before either transport starts, so that no broadcast can go out without
        // passing the hook.
        fanOut = std::make_unique<vorntest::LanBroadcastFanOut>(std::vector<uint32_t>{kLanA, kLanB});
        port = vorntest::FreeLanPort(kLanA, kLanB);
        ASSERT_NE(0, port);
        ASSERT_TRUE(a.GmLanStart(port, &heardA, kLanA));
        ASSERT_TRUE(b.GmLanStart(port, &heardB, kLanB));
    }
    void TearDown() override
    {
        // Stop the senders first, then remove the hook, then shut the socket layer down: the hook
        // holds a raw pointer to the fan-out object, and its destructor still calls into the
        // socket layer.
        a.GmLanStop();
        b.GmLanStop();
        fanOut.reset();
        NetSocketShutdown(0);
    }
    // Idles B (in real time, the clock standing still) until it heard `count` messages.
    bool BHears(size_t count, int limitMs = 30000)
    {
        // `count` is the total since the test began, not the number of new messages. Only B is
        // idled here, so A repeats nothing while this waits.
        return vorntest::PumpUntil([&] { b.GmLanIdle(vorntest::ManualTicks::Now()); },
                                   [&] { return heardB.messages.size() >= count; }, limitMs);
    }
    // Gives B a little real time to show that nothing more arrives.
    void BSettles()
    {
        // The end condition is never true, so the pump runs out its 150 ms. Without this wait, a
        // check for an exact message count could pass before an unwanted extra message had been
        // read.
        vorntest::PumpUntil([&] { b.GmLanIdle(vorntest::ManualTicks::Now()); }, [] { return false; }, 150);
    }
    // Sends a hand-built datagram to B from a socket bound to `from`.
    void Forge(uint32_t from, const std::vector<uint8_t>& datagram)
    {
        // Uses a plain socket, so the datagram goes straight to B, bypasses the broadcast hook and
        // does not show up in Lengths(). The source port stays 0 in the bind, which lets the
        // kernel choose one; only the source address matters here.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_addr.s_addr = htonl(from);
        ::bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof(s));
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_addr.s_addr = htonl(kLanB);
        d.sin_port = htons(port);
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&d), sizeof(d));
        ::close(fd);
    }
    // Addressee 0 means everyone. The upper half of `id` is the session tag and the lower half a
    // counter that rises by one per fragment, so a set is tied together by id minus index:
    // 0x20000010 with index 0 and 0x20000011 with index 1 belong to the same message.
    std::vector<uint8_t> Datagram(uint32_t sender, uint32_t addressee, uint32_t id, int index, int count,
                                  const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> d(Vorn::GmLanTransport::kHeaderSize);
        uint8_t title[8] = {'n', 'i', 'g', 'h', 't', 'r', 'u', 'n'};
        Vorn::GmLanTransport::WriteHeader(d.data(), title, sender, addressee, id, uint8_t(index), uint8_t(count));
        d.insert(d.end(), payload.begin(), payload.end());
        return d;
    }
};

TEST_F(LanFixture, LanIdIsTheLowThreeBytesAndTheHeaderIsLaidOutAsOnTheWire)
{
    EXPECT_EQ(2u, a.LanId());
    EXPECT_EQ(3u, b.LanId());
    uint8_t title[8] = {'n', 'i', 'g', 'h', 't', 'r', 'u', 'n'};
    uint8_t h[24];
    Vorn::GmLanTransport::WriteHeader(h, title, 0x030201, 0, 0xABCD0007, 1, 2);
    // The byte orders differ: sender 0x030201 is written lowest byte first (1, 2, 3), while id
    // 0xABCD0007 is written highest byte first. Byte 20 is the version, and bytes 22 and 23 are
    // the fragment's index and count.
    const uint8_t expected[24] = {'n', 'i', 'g', 'h', 't', 'r', 'u', 'n', 1, 2, 3, 0, 0, 0, 0, 0,
                                  0xAB, 0xCD, 0x00, 0x07, 1, 0, 1, 2};
    EXPECT_EQ(0, std::memcmp(expected, h, 24));
}

TEST_F(LanFixture, MessagesAreCutInto512ByteFragmentsAndJoinedAgain)
{
    // Each datagram is a 24-byte header plus up to 512 bytes: 513 gives 512 + 24 = 536 and 1 + 24
    // = 25. An exact multiple such as 1024 gets no empty fragment at the end, and 16384 is the
    // largest size, 32 full fragments.
    struct Case {
        int length;
        std::vector<int> datagrams;
    } cases[] = {{512, {536}}, {513, {536, 25}}, {1024, {536, 536}}, {16384, std::vector<int>(32, 536)}};
    size_t heard = 0;
    for (const Case& c : cases) {
        fanOut->Clear();
        const std::vector<uint8_t> m = LanPattern(c.length);
        // The first copy goes out inside this call, so the lengths can be checked at once, one
        // entry per broadcast however many targets it is fanned out to. A is never idled, so its
        // pending fragments pile up; the last case pushes out older ones, which costs only their
        // repetitions.
        ASSERT_EQ(0, a.GmLanSend(0, m.data(), int(m.size()), 100, 10));
        EXPECT_EQ(c.datagrams, fanOut->Lengths()) << c.length;
        ASSERT_TRUE(BHears(++heard)) << c.length;
        EXPECT_EQ(m, heardB.messages.back().bytes);
        EXPECT_EQ(2u, heardB.messages.back().sender);
        EXPECT_EQ(kLanA, heardB.messages.back().address);
        EXPECT_TRUE(heardB.messages.back().broadcast);
    }
    EXPECT_EQ(0, b.ReassemblyCount());
}

TEST_F(LanFixture, AMessageOf33FragmentsIsRefused)
{
    runtime.log.Clear();
    // 16385 is 32 * 512 + 1, one byte more than 32 fragments hold. The refusal has to come before
    // the first fragment is sent, hence the check that no datagram went out.
    const std::vector<uint8_t> m = LanPattern(16385);
    EXPECT_EQ(-1, a.GmLanSend(0, m.data(), int(m.size()), 100, 10));
    EXPECT_TRUE(fanOut->Lengths().empty());
    EXPECT_NE(std::string::npos, runtime.log.text.find("Packet is too large to send."));
}

TEST_F(LanFixture, ElevenCopiesOverASecondAreDeliveredOnce)
{
    const std::vector<uint8_t> m = LanPattern(40);
    ASSERT_EQ(0, a.GmLanSend(0, m.data(), int(m.size()), 100, 10));
    // Each step passes the 100 ms interval, so each idle call can send one repetition. Ten steps
    // use up the repetitions; the last two show that sending has stopped.
    for (int k = 0; k < 12; ++k) {
        vorntest::ManualTicks::Advance(101);
        a.GmLanIdle(vorntest::ManualTicks::Now());
    }
    EXPECT_EQ(11u, fanOut->Lengths().size()) << "sent once, then repeated ten times";
    EXPECT_EQ(0, a.PendingCount());
    ASSERT_TRUE(BHears(1));
    // The first copy already satisfied BHears; the others may still be waiting in B's socket and
    // must be read before the count means anything.
    BSettles();
    EXPECT_EQ(1u, heardB.messages.size());
}

TEST_F(LanFixture, AThirtyThirdPendingFragmentDropsTheOldest)
{
    runtime.log.Clear();
    const std::vector<uint8_t> m = LanPattern(16384);
    // Fills the pending list exactly, as 16384 / 512 is 32. The 10-byte message that follows is
    // one more fragment, so the count stays at 32 by giving up the oldest.
    ASSERT_EQ(0, a.GmLanSend(0, m.data(), int(m.size()), 100, 10));
    EXPECT_EQ(32, a.PendingCount());
    ASSERT_EQ(0, a.GmLanSend(0, m.data(), 10, 100, 10));
    EXPECT_EQ(32, a.PendingCount());
    EXPECT_NE(std::string::npos, runtime.log.text.find("GMLAN: Dropping oldest message"));
}

TEST_F(LanFixture, AddresseesOtherTitlesAndForgedSendersAreIgnored)
{
    // Every datagram here has its own id, so none can be dropped merely as a duplicate of another.
    // The one acceptable datagram is sent last, after all those that must be ignored.
    const std::vector<uint8_t> p = LanPattern(30);
    Forge(kLanA, Datagram(2, 9, 0x11110001, 0, 1, p));  // to another machine
    std::vector<uint8_t> other = Datagram(2, 0, 0x11110002, 0, 1, p);
    other[0] = 'X';                                     // another title
    Forge(kLanA, other);
    Forge(kLanForger, Datagram(2, 0, 0x11110003, 0, 1, p)); // claims lanId 2 from 127.0.0.4
    Forge(kLanA, Datagram(2, 0, 0x11110004, 0, 1, {}));     // header only
    std::vector<uint8_t> version = Datagram(2, 0, 0x11110005, 0, 1, p);
    version[20] = 2;
    Forge(kLanA, version);
    Forge(kLanA, Datagram(2, 3, 0x11110006, 0, 1, p));  // to B itself: delivered, not broadcast
    ASSERT_TRUE(BHears(1));
    BSettles();
    ASSERT_EQ(1u, heardB.messages.size());
    EXPECT_FALSE(heardB.messages[0].broadcast);
    EXPECT_EQ(p, heardB.messages[0].bytes);
}

TEST_F(LanFixture, ANewSessionIsAcceptedWithALowerCounter)
{
    const std::vector<uint8_t> p = LanPattern(20);
    // Tag 0x1234 with counter 0x50, later followed by tag 0x5678 with counter 1. A receiver that
    // compared counters without the tag would take the second for an old message.
    Forge(kLanA, Datagram(2, 0, 0x12340050, 0, 1, p));
    ASSERT_TRUE(BHears(1));
    Forge(kLanA, Datagram(2, 0, 0x12340050, 0, 1, p)); // the same copy again
    Forge(kLanA, Datagram(2, 0, 0x56780001, 0, 1, p)); // restarted: new tag, counter 1
    ASSERT_TRUE(BHears(2));
    BSettles();
    EXPECT_EQ(2u, heardB.messages.size());
}

TEST_F(LanFixture, FragmentsOutOfOrderAndInconsistentOnesAreHandledSafely)
{
    // 700 bytes split into a full 512-byte fragment and a last one of 188.
    const std::vector<uint8_t> m = LanPattern(700);
    const std::vector<uint8_t> first(m.begin(), m.begin() + 512), second(m.begin() + 512, m.end());
    // Fragment 1 first, then a forged third fragment of the same set claiming three fragments, and
    // an index beyond its count: only the consistent pair makes a message.
    Forge(kLanA, Datagram(2, 0, 0x20000011, 1, 2, second));
    // Index 2 with id 0x20000012 leads back to the same set as the real pair, 0x20000010, but its
    // count of 3 contradicts their 2.
    Forge(kLanA, Datagram(2, 0, 0x20000012, 2, 3, second));
    Forge(kLanA, Datagram(2, 0, 0x20000030, 5, 2, second));
    Forge(kLanA, Datagram(2, 0, 0x20000010, 0, 2, first));
    ASSERT_TRUE(BHears(1));
    BSettles();
    ASSERT_EQ(1u, heardB.messages.size());
    EXPECT_EQ(m, heardB.messages[0].bytes);
    // The rejected fragments must not leave a half-filled set behind either.
    EXPECT_EQ(0, b.ReassemblyCount());
}

TEST_F(LanFixture, AFragmentSeenTwiceAcrossASessionChangeCountsOnce)
{
    const std::vector<uint8_t> m = LanPattern(700);
    const std::vector<uint8_t> first(m.begin(), m.begin() + 512), second(m.begin() + 512, m.end());
    // The first of two fragments; a message of a new session in between resets the duplicate
    // window, so the same first fragment is let in again: it must not stand in for the second.
    Forge(kLanA, Datagram(2, 0, 0x40000010, 0, 2, first));
    Forge(kLanA, Datagram(2, 0, 0x50000001, 0, 1, LanPattern(20)));
    ASSERT_TRUE(BHears(1));
    Forge(kLanA, Datagram(2, 0, 0x40000010, 0, 2, first));
    // Gives B time to read the repeated fragment. The set must then still hold one of its two
    // parts, and the only message heard is the 20-byte one.
    BSettles();
    ASSERT_EQ(1u, heardB.messages.size()) << "half a message was delivered as a whole";
    EXPECT_EQ(1, b.ReassemblyCount());
    // The real second fragment completes it, byte for byte.
    Forge(kLanA, Datagram(2, 0, 0x40000011, 1, 2, second));
    ASSERT_TRUE(BHears(2));
    EXPECT_EQ(m, heardB.messages[1].bytes);
    EXPECT_EQ(0, b.ReassemblyCount());
}

TEST_F(LanFixture, AShortMiddleFragmentIsRefusedAndAnIncompleteSetExpires)
{
    // Any fragment but the last must carry the full 512 bytes, so this one opens no set and only
    // the next one is held.
    Forge(kLanA, Datagram(2, 0, 0x30000010, 0, 2, LanPattern(100))); // not the last, yet short
    Forge(kLanA, Datagram(2, 0, 0x30000020, 0, 2, LanPattern(512)));
    ASSERT_TRUE(vorntest::PumpUntil([&] { b.GmLanIdle(vorntest::ManualTicks::Now()); },
                                    [&] { return b.ReassemblyCount() == 1; }));
    // The pumping above took no clock time, so the set's age is exactly the limit here and it is
    // kept; one more millisecond drops it.
    vorntest::ManualTicks::Advance(Vorn::GmLanTransport::kReassemblyLimitMs);
    b.GmLanIdle(vorntest::ManualTicks::Now());
    EXPECT_EQ(1, b.ReassemblyCount()) << "not yet past the limit";
    vorntest::ManualTicks::Advance(1);
    b.GmLanIdle(vorntest::ManualTicks::Now());
    EXPECT_EQ(0, b.ReassemblyCount());
    EXPECT_TRUE(heardB.messages.empty());
}

TEST_F(LanFixture, RepetitionsSurviveTheClockWrap)
{
    // This is 64 ms before the 32-bit clock wraps, so a repetition due in 100 ms falls at tick 36.
    // A plain "now >= due" would fire at once, which the first idle call checks; advancing by 101
    // then lands on tick 37, just past it.
    vorntest::ManualTicks::SetTo(0xFFFFFFC0u);
    const std::vector<uint8_t> m = LanPattern(8);
    ASSERT_EQ(0, a.GmLanSend(0, m.data(), int(m.size()), 100, 10));
    a.GmLanIdle(vorntest::ManualTicks::Now());
    EXPECT_EQ(1u, fanOut->Lengths().size()) << "the first repetition is not due before 100 ms";
    vorntest::ManualTicks::Advance(101);
    a.GmLanIdle(vorntest::ManualTicks::Now());
    EXPECT_EQ(2u, fanOut->Lengths().size());
}

TEST(LanTransportStart, ATakenPortIsReportedAndNothingIsSent)
{
    vorntest::VornRuntime runtime;
    ASSERT_EQ(0, NetSocketStartup(0));
    const uint16_t port = vorntest::FreeLanPort(kLanA, kLanB);
    Vorn::GmLanTransport first, second;
    ASSERT_TRUE(first.GmLanStart(port, nullptr, kLanA));
    // Same address and port as `first`, which still holds them, so the bind must fail. The later
    // send on this unstarted transport returns -1.
    EXPECT_FALSE(second.GmLanStart(port, nullptr, kLanA));
    EXPECT_NE(std::string::npos, runtime.log.text.find("GMLAN: Cannot bind to broadcast port " + std::to_string(port)));
    EXPECT_EQ(-1, second.GmLanSend(0, "x", 1, 100, 10));
    first.GmLanStop();
    NetSocketShutdown(0);
}

} // namespace

namespace {

// Two machines as two processes: the one on 127.0.0.3 waits for a 513-byte message from the one
// on 127.0.0.2 and answers with a 20-byte one. The message goes out a fixed number of times, so the
// one on 127.0.0.2 sends it only once the other has said (through a pipe) that it listens.
TEST(LanTransportProcesses, AMessageCrossesBetweenTwoProcesses)
{
    vorntest::VornRuntime runtime;
    Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
    // Chosen before the fork, so that both processes use the same port.
    const uint16_t port = vorntest::FreeLanPort(kLanA, kLanB);
    ASSERT_NE(0, port);
    int listening[2] = {-1, -1};
    ASSERT_EQ(0, ::pipe(listening));
    ::fflush(nullptr);
    // Output buffers are flushed just before, since the child gets a copy of anything unwritten
    // and it could appear twice. Each side then closes the pipe end it does not use; if the parent
    // kept the write end open, it would never see the end of the pipe when the child gives up.
    const pid_t child = ::fork(); // before any thread starts
    ASSERT_GE(child, 0);
    const bool isB = child == 0;
    ::close(isB ? listening[0] : listening[1]);
    int code = 0;
    if (NetSocketStartup(0) != 0) {
        code = 1;
    } else {
        // The hook belongs to one process, so each installs its own. It also sends a broadcast
        // back to its sender, so the exchange relies on the transport not delivering a machine's
        // own messages: the asking side checks the first message it hears.
        vorntest::LanBroadcastFanOut fan({kLanA, kLanB});
        Vorn::GmLanTransport t;
        LanRecordingReceiver heard;
        if (!t.GmLanStart(port, &heard, isB ? kLanB : kLanA)) {
            code = 2;
        } else {
            const std::vector<uint8_t> question = LanPattern(513), answer = LanPattern(20);
            // Bounds far above the second the exchange takes on a quiet machine.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            uint32_t now = Vorn::GetTimer()->Now();
            if (isB) {
                const char byte = 1;
                if (::write(listening[1], &byte, 1) != 1)
                    code = 7;
            } else {
                // A byte when the other machine listens; the end of the pipe when it gave up first.
                pollfd pf{listening[0], POLLIN, 0};
                char byte = 0;
                // poll also returns when the other end is closed, and read then gives 0 instead of
                // 1, so an early exit of the child ends up as code 8 without waiting out the
                // minute.
                if (::poll(&pf, 1, 60000) <= 0 || ::read(listening[0], &byte, 1) != 1)
                    code = 8;
                else
                    t.GmLanSend(0, question.data(), int(question.size()), 100, 10);
            }
            bool answered = false, timedOut = false;
            auto answeredAt = end;
            while (code == 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    timedOut = true;
                    break;
                }
                // Transport time moves one tick per round and each round sleeps at least 1 ms, so
                // 100 ms between repetitions means 100 rounds.
                t.GmLanIdle(now += 1);
                if (isB && !answered && !heard.messages.empty()) {
                    // A wrong question sets code 3 but the answer is still sent once; the loop
                    // then ends on its own condition.
                    code = heard.messages[0].bytes == question && heard.messages[0].sender == 2 ? 0 : 3;
                    t.GmLanSend(0, answer.data(), int(answer.size()), 100, 10);
                    answered = true;
                    answeredAt = std::chrono::steady_clock::now();
                }
                if (!isB && !heard.messages.empty()) {
                    code = heard.messages[0].bytes == answer && heard.messages[0].sender == 3 ? 0 : 4;
                    break;
                }
                // Nothing tells this side that its answer was heard, so it keeps idling for a
                // second to let repetitions go out.
                if (isB && answered && std::chrono::steady_clock::now() > answeredAt + std::chrono::seconds(1))
                    break; // repeated for a while, then done
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A timeout leaves the loop with code still 0, so it has to be turned into a failure
            // here.
            if (timedOut)
                code = isB ? 5 : 6;
            t.GmLanStop();
        }
        NetSocketShutdown(0);
    }
    ::close(isB ? listening[1] : listening[0]);
    // The child leaves with _exit so that it neither returns into the test runner and carries on
    // with its tests nor runs the parent's exit handlers.
    if (isB)
        ::_exit(code);
    int status = 0;
    pid_t done = 0;
    const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Polls instead of blocking, so a stuck child fails the test rather than hanging it. The 120
    // seconds leave room beyond the child's own limit of 60; a child still running then is killed
    // and reaped before the failure is reported.
    while (done == 0 && std::chrono::steady_clock::now() < waitEnd) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the other machine did not finish";
    }
    EXPECT_EQ(0, code) << "this machine's step";
    // The exit status has a meaning only if the child exited normally, so a child ended by a
    // signal stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the other machine's step";
}

} // namespace
