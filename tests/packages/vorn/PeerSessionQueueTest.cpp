// The system-message queue: arrival order, the header test, unknown senders, empty slots, handlers
// that stop at a reader error, and messages that arrive while handlers run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmDeadline.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmSystemQueue.h"

namespace {

using Vorn::GmSystemQueue;

// The three vectors grow together, one entry per value that was read without error, so the same
// index in each belongs to one message. While queue stays null the handler sends no reply.
struct PsqSeen {
    std::vector<int> ids;
    std::vector<int32_t> senders;
    std::vector<int32_t> values;
    GmSystemQueue* queue = nullptr;
};

// Follows the pattern of a message handler: read the fields, then test the reader's error once,
// and use the values after that. A message that fails the test leaves no entry in the record.
void PsqHandler(void* context, int id, int32_t sender, Vorn::GmStreamReader& reader)
{
    auto* seen = static_cast<PsqSeen*>(context);
    int32_t value;
    reader.ReadInt32(value);
    // A failed read still fills value with a decoding of zero, so the error has to be tested
    // before the value is recorded.
    if (reader.Error() != 0) {
        Vorn::GmLogPacketError(reader.Error());
        return;
    }
    seen->ids.push_back(id);
    seen->senders.push_back(sender);
    seen->values.push_back(value);
    // The reply carries 100 rather than 99, so handling it does not cause another reply.
    if (value == 99 && seen->queue != nullptr) {
        // A reply that arrives while the queue is being processed.
        Vorn::GmMessage again(Vorn::GmMsgGameEnd, 100);
        seen->queue->Push(sender, again.Bytes(), again.Length());
    }
}

// Pids 1 to 4 count as being in the game, which makes sender 9 below an unknown one.
bool PsqIsPlayer(void*, int32_t pid)
{
    return pid >= 1 && pid <= 4;
}

// Members are destroyed in reverse order, so the runtime declared first outlives the queue and any
// messages still stored in it.
struct PsqFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    GmSystemQueue queue;
    PsqSeen seen;
    // A failing ASSERT in this helper returns from the helper alone; the test body carries on.
    void PushMessage(int32_t sender, int id, int32_t value)
    {
        Vorn::GmMessage m(id, value);
        ASSERT_TRUE(queue.Push(sender, m.Bytes(), m.Length()));
    }
    // Goes around GmMessage so that a test can choose the header byte and cut the body short.
    void PushRaw(int32_t sender, std::vector<uint8_t> bytes)
    {
        ASSERT_TRUE(queue.Push(sender, bytes.data(), uint32_t(bytes.size())));
    }
};

TEST_F(PsqFixture, MessagesReachTheirHandlersInArrivalOrderAndBadOnesAreLogged)
{
    const size_t before = runtime.LiveBlocks();
    queue.SetHandler(Vorn::GmMsgMatchSetup, &PsqHandler, &seen);
    queue.SetHandler(Vorn::GmMsgLeave, &PsqHandler, &seen);
    queue.SetHandler(Vorn::GmMsgHello, &PsqHandler, &seen);
    // One past 28, the highest id the queue accepts.
    queue.SetHandler(29, &PsqHandler, &seen); // ignored
    EXPECT_FALSE(queue.HasHandler(29));

    PushMessage(GmSystemQueue::kFromHost, Vorn::GmMsgLeave, 7);
    // 0x9C - 0x80 = 28, and the body 0x80000001 decodes to 1 once the signed offset is taken off.
    PushRaw(2, {0x9C, 0x80, 0, 0, 1});             // id 28 passes the header test
    PushRaw(2, {0x9D, 0x80, 0, 0, 2});             // id 29 does not
    PushMessage(9, Vorn::GmMsgHello, 3);           // sender not in the game
    PushMessage(3, Vorn::GmMsgGameStart, 4);       // no handler for 18
    // Header 0x80 is id 0, which has a handler, but one byte is left where ReadInt32 needs four.
    PushRaw(1, {0x80, 0x80});                      // short: the handler stops
    PushMessage(4, Vorn::GmMsgHello, 5);
    EXPECT_EQ(7u, queue.Pending());

    // Seven messages are taken out and four count as processed. The short one counts because its
    // handler was called; id 29, sender 9 and the message without a handler do not.
    EXPECT_EQ(4, queue.Process(&PsqIsPlayer, nullptr));
    EXPECT_EQ(0u, queue.Pending());
    // The 0 is the Hello of sender 4; the short Hello of sender 1 returned before it was recorded.
    EXPECT_EQ((std::vector<int>{10, 28, 0}), seen.ids);
    EXPECT_EQ((std::vector<int32_t>{GmSystemQueue::kFromHost, 2, 4}), seen.senders);
    EXPECT_EQ((std::vector<int32_t>{7, 1, 5}), seen.values);

    const std::string& log = runtime.log.text;
    EXPECT_NE(std::string::npos, log.find("GM: Dropped packet because of invalid packet type.  Possible fatal error!\n"));
    EXPECT_NE(std::string::npos, log.find("GM: ProcessIncomingSystemPackets: Packet not processed. player = 0x"));
    EXPECT_NE(std::string::npos, log.find("pkt plyr ref =9\n"));
    EXPECT_NE(std::string::npos, log.find("Packet not processed. Something deleted the class handling this object\n"));
    EXPECT_NE(std::string::npos, log.find("Packet encoding error! errorCode: -1004\n"));
    EXPECT_EQ(before, runtime.LiveBlocks()) << "every processed message is freed";
}

TEST_F(PsqFixture, AClearedSlotNoLongerHandlesAndRepliesWaitForTheNextRound)
{
    seen.queue = &queue;
    queue.SetHandler(Vorn::GmMsgGameEnd, &PsqHandler, &seen);
    PushMessage(1, Vorn::GmMsgGameEnd, 99);
    // One message is counted although the handler pushed a second one during the call, so a round
    // ends with the messages that were there when it began.
    EXPECT_EQ(1, queue.Process(&PsqIsPlayer, nullptr));
    EXPECT_EQ(1u, queue.Pending()) << "the reply waits";
    EXPECT_EQ(1, queue.Process(&PsqIsPlayer, nullptr));
    EXPECT_EQ((std::vector<int32_t>{99, 100}), seen.values);

    queue.ClearHandler(Vorn::GmMsgGameEnd);
    PushMessage(1, Vorn::GmMsgGameEnd, 5);
    // With the slot empty the message is counted as not processed, and the record keeps its two
    // earlier values.
    EXPECT_EQ(0, queue.Process(&PsqIsPlayer, nullptr));
    EXPECT_EQ(2u, seen.values.size());
}

TEST_F(PsqFixture, EmptyOverlongAndUnstorableMessagesAreRefused)
{
    // One byte more than a message may hold; the same array serves the length tests below.
    const std::vector<uint8_t> big(Vorn::kGmMessageBytes + 1, 0x80);
    EXPECT_FALSE(queue.Push(1, big.data(), uint32_t(big.size())));
    EXPECT_FALSE(queue.Push(1, big.data(), 0));
    // Makes the next allocation fail. Ten bytes is an acceptable length, so the refusal comes from
    // storage, and the later push succeeds because the failure is used up.
    vorntest::Recorder().failAllocations = 1;
    EXPECT_FALSE(queue.Push(1, big.data(), 10));
    EXPECT_EQ(0u, queue.Pending());
    const size_t before = runtime.LiveBlocks();
    EXPECT_TRUE(queue.Push(1, big.data(), uint32_t(Vorn::kGmMessageBytes)));
    queue.Clear();
    EXPECT_EQ(before, runtime.LiveBlocks()) << "cleared messages are freed";
}

TEST_F(PsqFixture, MessagesWithAnEncodingErrorAreNotSent)
{
    Vorn::GmMessage ok(Vorn::GmMsgGameStart);
    EXPECT_TRUE(Vorn::GmMessageSendable(ok, "BroadcastInternal"));
    // Header and argument take 5 bytes, so 1300 more cannot fit and the message carries the
    // overflow error -1003 into the send test.
    Vorn::GmMessage full(Vorn::GmMsgRelayedData, 1);
    const std::vector<uint8_t> data(1300, 7);
    full.WriteBytes(data.data(), uint32_t(data.size()));
    EXPECT_FALSE(Vorn::GmMessageSendable(full, "SendToInternal"));
    EXPECT_NE(std::string::npos, runtime.log.text.find("SendToInternal: buf encoding error -1003\n"));
    EXPECT_EQ(std::string::npos, runtime.log.text.find("BroadcastInternal:"));
}

TEST(PsqDeadline, AWaitArmedBeforeTheWrapEndsAfterIt)
{
    Vorn::GmDeadline hostLost;
    EXPECT_FALSE(hostLost.Reached(0)) << "unarmed";
    // 1500 is 0x5DC and the wrap is 0x100 ticks away, so the deadline lands on 0x5DC - 0x100 =
    // 0x4DC.
    hostLost.Arm(0xFFFFFF00u, 1500);
    EXPECT_EQ(0x000004DCu, hostLost.At());
    // A plain now >= At() would already hold at 0xFFFFFF00, so the test must allow for the wrap.
    // 0x4DB and 0x4DC are the last tick before the deadline and the deadline itself.
    const struct {
        uint32_t now;
        bool reached;
    } cases[] = {{0xFFFFFF00u, false}, {0xFFFFFFFFu, false}, {0x00000000u, false}, {0x000004DBu, false},
                 {0x000004DCu, true},  {0x00010000u, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.reached, hostLost.Reached(c.now)) << std::hex << c.now;
    hostLost.Disarm();
    EXPECT_FALSE(hostLost.Reached(0x000004DCu));

    // A deadline that falls on tick 0 is a deadline like any other.
    Vorn::GmDeadline rejoin;
    // 0xFFFFD8F0 is 10000 below the wrap, so the sum is exactly 0. Being armed therefore cannot be
    // read from a tick value other than zero.
    rejoin.Arm(0xFFFFD8F0u, 10000);
    EXPECT_EQ(0u, rejoin.At());
    EXPECT_TRUE(rejoin.Armed());
    EXPECT_FALSE(rejoin.Reached(0xFFFFFFFFu));
    EXPECT_TRUE(rejoin.Reached(0u));
}

} // namespace
