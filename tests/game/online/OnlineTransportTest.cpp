// The race messages end to end: the factory and its pool, the fingerprint, every type through the
// pump and the receive path of an in-process peer game with seeded delay and loss, fragmenting and
// reassembly with their checks, and the message handlers' clamps.
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Stands in for the tick counter, and time moves only when a test adds to it. SetUp puts it back
// to 1000 before the session starts, so session time is gOtTicks - 1000.
uint32_t gOtTicks = 1000;
uint32_t OtTicks() { return gOtTicks; }

// Captures what the transport sends.
struct OtCapture : IOnlinePeerGame {
    struct Datagram {
        std::vector<uint8_t> bytes;
        bool reliable;
    };
    std::vector<Datagram> sent;
    // Copies the bytes, because the tests read them after the pump has returned. Nothing goes any
    // further until a test hands the datagrams to ReceiveOnlineMessage.
    void SendToAll(const uint8_t* bytes, int32_t count, bool reliable, int32_t channel) override
    {
        EXPECT_EQ(channel, 1);
        sent.push_back({std::vector<uint8_t>(bytes, bytes + count), reliable});
    }
};

// Every handled message, re-serialised so it can be compared with what was sent.
struct OtHandled {
    uint32_t typeId;
    int32_t peer;
    std::vector<uint8_t> bytes;
};
std::vector<OtHandled> gOtHandled;
// Installed as the message handler by SetUp. It keeps the serialised bytes and not the message, so
// the tests never hold on to a pool slot.
void OtRecord(IOnlineMessage& message, int32_t peer)
{
    PacketBitBuffer b;
    message.Serialize(b);
    gOtHandled.push_back({message.GetTypeId(), peer, std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize())});
}

// A message of a chosen serialised size: the type id, a 16-bit length and n bytes.
class OtSized : public IOnlineMessage {
public:
    // Borrows the hub chat id, as a type id is needed to write the message. The size on the wire
    // is 4 bytes of id, 2 of length and n of data, so n = 478 gives 484 bytes. n may be at most
    // 2560, the size of data.
    OtSized() : IOnlineMessage(OLMSGType_HubChatMessage) {}
    // Reads nothing, because this class is only ever sent here. What arrives is read as an
    // OLMSG_BigMessage instead.
    bool DeserializeFields(PacketBitBuffer&) override { return true; }
    void SerializeFields(PacketBitBuffer& buffer) const override { buffer.WriteBytes(data, uint16_t(n)); }
    int n = 0;
    uint8_t data[2560] = {};
};

// The 8192-byte array makes the class too big for a slot. The request must give null and also
// leave the count of used slots as it was, so a refusal does not use up a slot. This test runs
// without the fixture and has to set up the pool itself.
TEST(OnlineMessageSlots, AClassLargerThanASlotIsNotBuilt)
{
    struct OtTooLarge : OLMSG_TypeOnly {
        OtTooLarge() : OLMSG_TypeOnly(OLMSGType_ExitRace) {}
        uint8_t bytes[8192] = {};
    };
    InitOnlineMessagePool();
    const int before = OnlineMessageSlotsInUse();
    EXPECT_EQ(NewOnlineMessage<OtTooLarge>(), nullptr);
    EXPECT_EQ(OnlineMessageSlotsInUse(), before);
}

// Gives each test a fresh session, empty queues and zeroed counters, and checks afterwards that
// the pool slots came back. The transport, clock and game state are global, so whatever a test
// changes there has to be undone in TearDown.
class OnlineTransportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnlineMessagePool();
        // Must come before StartOnlineSession, so that the session begins at fake tick 1000 and
        // its milliseconds count from 0.
        SetOnlineTickSource(&OtTicks);
        gOtTicks = 1000;
        StartOnlineSession();
        ClearAllOnlineMessages();
        // Tests compare the counters with absolute numbers, so they have to start from zero.
        GetOnlineTransportCounters() = OnlineTransportCounters();
        SetOnlinePeerGame(&capture);
        SetOnlineMessageHandler(&OtRecord);
        gOtHandled.clear();
        // Taken last, after the queues are cleared, so that TearDown compares against a pool with
        // no message of this test in it.
        baseSlots = OnlineMessageSlotsInUse();
    }
    void TearDown() override
    {
        // Queued messages still hold slots, so they are cleared before the count is compared. A
        // difference after that means a message was taken from the pool and not given back.
        ClearAllOnlineMessages();
        EXPECT_EQ(OnlineMessageSlotsInUse(), baseSlots);
        // The capture is a member of the fixture and dies with it, so the transport must not keep
        // its address.
        SetOnlinePeerGame(nullptr);
        SetOnlineMessageHandler(nullptr);
        SetOnlineRaceMessageListener(nullptr);
        SetOnlineTickSource(nullptr);
        GetOnlineActiveGameState() = OnlineActiveGameState();
        GetOnlineClockSync().Reset();
    }
    // Plays the captured datagrams back as if the given peer had sent them, then drains the
    // incoming queue. The capture is emptied before the drain, so a later pump starts from an
    // empty list.
    void Deliver(int32_t peer)
    {
        for (const OtCapture::Datagram& d : capture.sent)
            ReceiveOnlineMessage(peer, d.bytes.data(), int32_t(d.bytes.size()));
        capture.sent.clear();
        ProcessIncomingOnlineMessages();
    }
    // Once queued, the message belongs to the transport, and the caller must not use or delete it.
    OtSized* Sized(int n)
    {
        OtSized* m = NewOnlineMessage<OtSized>();
        m->n = n;
        for (int i = 0; i < n; ++i)
            m->data[i] = uint8_t(i * 7 + 3);
        return m;
    }
    // Parses a whole datagram, type id included, since Deserialize reads the id before the fields.
    static OLMSG_BigMessage ReadFragment(const std::vector<uint8_t>& bytes)
    {
        PacketBitBuffer b;
        b.SetData(bytes.data(), bytes.size());
        OLMSG_BigMessage f;
        EXPECT_TRUE(f.Deserialize(b));
        return f;
    }
    OtCapture capture;
    int baseSlots = 0;
};

TEST_F(OnlineTransportFixture, FactoryYieldsNothingForUnusedIdsAndLeavesThePoolUntouched)
{
    // 42 to 44 are gaps inside the id range, 48 is the first id past its end and 1000 is far
    // outside.
    for (uint32_t id : {42u, 43u, 44u, 48u, 1000u}) {
        // Starts out true so that the check below proves the factory writes false even when it
        // builds nothing.
        bool atOnce = true;
        EXPECT_EQ(CreateOnlineMessage(id, 1, nullptr, 0, &atOnce), nullptr) << id;
        EXPECT_FALSE(atOnce);
        EXPECT_EQ(OnlineMessageSlotsInUse(), baseSlots);
    }
    int made = 0;
    for (uint32_t id = 0; id < 48; ++id) {
        bool atOnce = false;
        OnlineMessage* m = CreateOnlineMessage(id, 3, nullptr, 0, &atOnce);
        if (id >= 42 && id <= 44) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr) << id;
        ++made;
        EXPECT_EQ(m->message->GetTypeId(), id);
        EXPECT_EQ(m->sourcePeer, 3);
        EXPECT_FALSE(m->message->needsSerialising);
        // Types 1 and 28 are the two that are handled on arrival, and they are also the two sent
        // unreliably.
        EXPECT_EQ(atOnce, id == 1 || id == 28) << id;
        EXPECT_EQ(m->message->reliable, !(id == 1 || id == 28)) << id;
        // Gives the slot back at once, so the loop needs one slot at a time and the leak check in
        // TearDown holds.
        DeleteOnlineMessage(m);
    }
    // 48 ids less the 3 gaps leaves 45, which must match the length of the type table.
    EXPECT_EQ(made, kOnlineMessageTypes);
}

TEST_F(OnlineTransportFixture, FingerprintIsStableWithThreeInItsTopBits)
{
    const uint32_t first = GetOnlineBuildFingerprint();
    EXPECT_EQ(first >> 28, 0x3u);
    // Rebuilds the expected value from the type table, so a changed message size changes the
    // fingerprint. The comparison below works only while the sum stays under 2^28, clear of the
    // top four bits.
    uint32_t sum = 14;
    for (int i = 0; i < kOnlineMessageTypes; ++i)
        sum += OnlineMessageTypes()[i].size;
    EXPECT_EQ(first, 0x30000000u | sum);
    EXPECT_EQ(GetOnlineBuildFingerprint(), first);
    EXPECT_TRUE(CheckOnlineBuildFingerprint(first));
    // One flipped bit is enough for a refusal; there is no tolerance.
    EXPECT_FALSE(CheckOnlineBuildFingerprint(first ^ 1u));
}

TEST_F(OnlineTransportFixture, FragmentOverheadIsTwentyFourBytes)
{
    OLMSG_BigMessage probe;
    probe.length = 2;
    probe.payloadLength = 2;
    PacketBitBuffer b;
    // Type id 4, four 32-bit fields 16, payload length 2 and the 2 payload bytes set above make
    // 24. The fields alone therefore take 22 bytes, and a full fragment is 22 + 462 = 484 bytes.
    probe.Serialize(b);
    EXPECT_EQ(b.ByteSize(), kOnlineFragmentOverhead);
    EXPECT_EQ(kOnlineFragmentPayload, 462);
}

TEST_F(OnlineTransportFixture, A484ByteMessageGoesWholeAnd485AsTwoFragments)
{
    // The 6 bytes taken off are the type id and the length that go in front of the data. 484 is
    // the largest size sent whole.
    QueueOutgoingOnlineMessage(Sized(484 - 6));
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 1u);
    EXPECT_EQ(capture.sent[0].bytes.size(), 484u);
    capture.sent.clear();

    gOtTicks = 1000 + 0x12345; // the time key is the low 16 bits of the session milliseconds
    QueueOutgoingOnlineMessage(Sized(485 - 6));
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 2u);
    const OLMSG_BigMessage a = ReadFragment(capture.sent[0].bytes);
    const OLMSG_BigMessage b = ReadFragment(capture.sent[1].bytes);
    EXPECT_EQ(a.offset, 0);
    // 485 bytes split into 462 and 23. The offsets and lengths count bytes of the original
    // serialised message, its type id included.
    EXPECT_EQ(a.length, 462);
    EXPECT_EQ(b.offset, 462);
    EXPECT_EQ(b.length, 23);
    EXPECT_EQ(a.totalSize, 485);
    // Both parts must carry the same key, because the receiver uses it to put them in the same
    // pile.
    EXPECT_EQ(a.timeKey, b.timeKey);
    // The session began at tick 1000, so 0x12345 ms have passed, and dropping the bits above the
    // low 16 leaves 0x2345.
    EXPECT_EQ(a.timeKey, int16_t(0x2345));
    EXPECT_EQ(capture.sent[0].bytes.size(), 484u);
    EXPECT_TRUE(capture.sent[0].reliable);
}

TEST_F(OnlineTransportFixture, CapacityMessageSplitsIntoSixAndReassemblesEqual)
{
    // A player car with the longest name that is sent fills the bit stream exactly.
    OLMSG_PlayerCarData* car = NewOnlineMessage<OLMSG_PlayerCarData>();
    car->SetName("abcdefghijklmnopqrstuvwxyz");
    for (size_t i = 0; i < sizeof(car->customization.bytes); ++i)
        car->customization.bytes[i] = uint8_t(i * 13 + 1);
    PacketBitBuffer whole;
    car->Serialize(whole);
    // The message has just been serialised by hand for the comparison, so the flag is set again
    // before it is queued.
    car->needsSerialising = true;
    ASSERT_EQ(whole.ByteSize(), 2592);
    QueueOutgoingOnlineMessage(car);
    PumpOutgoingOnlineMessages();
    // Five full fragments carry 5 * 462 = 2310 bytes and the sixth the remaining 282.
    ASSERT_EQ(capture.sent.size(), 6u);
    Deliver(5);
    ASSERT_EQ(gOtHandled.size(), 1u);
    EXPECT_EQ(gOtHandled[0].peer, 5);
    EXPECT_EQ(gOtHandled[0].bytes, std::vector<uint8_t>(whole.Data(), whole.Data() + 2592));
    // A completed pile is removed at once and does not wait for its lifetime to run out.
    EXPECT_EQ(OnlineFragmentPileCount(), 0);
    EXPECT_EQ(GetOnlineTransportCounters().reassembled, 1u);
}

// A fragment built by hand, serialised as a peer would send it.
std::vector<uint8_t> OtFragment(int16_t key, int16_t total, int16_t offset, int16_t length, int payloadBytes,
                                const uint8_t* payload)
{
    // The fields go out in the order ReadFragment's type reads them. The length field and the real
    // payload size are separate arguments, so that a test can make them disagree.
    PacketBitBuffer b;
    b.WriteBits(OLMSGType_BigMessage, 32);
    // Widening through int32_t keeps the sign, so -1 is written as 0xFFFFFFFF and reads back as
    // -1, not as 65535.
    b.WriteBits(uint32_t(int32_t(key)), 32);
    b.WriteBits(uint32_t(int32_t(total)), 32);
    b.WriteBits(uint32_t(int32_t(offset)), 32);
    b.WriteBits(uint32_t(int32_t(length)), 32);
    b.WriteBytes(payload, uint16_t(payloadBytes));
    return std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize());
}

TEST_F(OnlineTransportFixture, FragmentsOutsideTheirMessageAreRefused)
{
    uint8_t payload[600] = {};
    struct Case {
        int16_t total, offset, length;
        int payloadBytes;
    };
    // Each row breaks one rule, with the other values plausible, so a row that gets through points
    // to the check concerned. In the third row 495 + 10 = 505 runs past 500.
    const Case cases[] = {
        {500, -1, 10, 10},  // negative offset
        {500, 0, -5, 0},    // negative length
        {500, 495, 10, 10}, // past the total
        {3000, 0, 10, 10},  // a total no message can have
        {-8, 0, 10, 10},    // negative total
        {500, 0, 10, 12},   // payload longer than its length
        {500, 0, 12, 10},   // payload shorter than its length
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> d = OtFragment(7, c.total, c.offset, c.length, c.payloadBytes, payload);
        ReceiveOnlineMessage(2, d.data(), int32_t(d.size()));
    }
    // Drained before checking, so that a fragment accepted by mistake would show up as a pile or a
    // handled message.
    ProcessIncomingOnlineMessages();
    EXPECT_EQ(OnlineFragmentPileCount(), 0);
    EXPECT_EQ(GetOnlineTransportCounters().dropped, uint32_t(std::size(cases)));
    EXPECT_TRUE(gOtHandled.empty());
}

TEST_F(OnlineTransportFixture, RepeatedFragmentCountsItsBytesOnce)
{
    OLMSG_OfficialResults* results = NewOnlineMessage<OLMSG_OfficialResults>();
    // 890 bytes travel as 462 + 428. Counting the first fragment twice would give 924, enough to
    // look complete although the second half never came.
    results->count = 7; // 890 bytes
    QueueOutgoingOnlineMessage(results);
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 2u);
    const auto first = capture.sent[0];
    ReceiveOnlineMessage(4, first.bytes.data(), int32_t(first.bytes.size()));
    ReceiveOnlineMessage(4, first.bytes.data(), int32_t(first.bytes.size()));
    ProcessIncomingOnlineMessages();
    EXPECT_TRUE(gOtHandled.empty());
    EXPECT_EQ(OnlineFragmentPileCount(), 1);
    // The same time key from another peer is another pile.
    ReceiveOnlineMessage(6, first.bytes.data(), int32_t(first.bytes.size()));
    ProcessIncomingOnlineMessages();
    EXPECT_EQ(OnlineFragmentPileCount(), 2);
    ReceiveOnlineMessage(4, capture.sent[1].bytes.data(), int32_t(capture.sent[1].bytes.size()));
    ProcessIncomingOnlineMessages();
    ASSERT_EQ(gOtHandled.size(), 1u);
    EXPECT_EQ(gOtHandled[0].peer, 4);
    // Peer 4's pile is finished and gone; peer 6 still has only the first half, so its pile stays.
    EXPECT_EQ(OnlineFragmentPileCount(), 1);
}

TEST_F(OnlineTransportFixture, PilesAreCappedPerPeerAndExpire)
{
    uint8_t payload[10] = {};
    // Ten keys from one peer ask for ten piles. Each holds 10 of 600 bytes, so none can complete,
    // and only the cap limits their number.
    for (int16_t key = 0; key < 10; ++key) {
        const std::vector<uint8_t> d = OtFragment(key, 600, 0, 10, 10, payload);
        ReceiveOnlineMessage(9, d.data(), int32_t(d.size()));
    }
    ProcessIncomingOnlineMessages();
    EXPECT_EQ(OnlineFragmentPileCount(), kPilesPerPeer);
    // All piles began at the same tick. One millisecond short of the lifetime they must still be
    // there, and at exactly the lifetime they must be gone.
    gOtTicks += kPileLifetimeMs - 1;
    ProcessIncomingOnlineMessages();
    EXPECT_EQ(OnlineFragmentPileCount(), kPilesPerPeer);
    gOtTicks += 1;
    ProcessIncomingOnlineMessages();
    EXPECT_EQ(OnlineFragmentPileCount(), 0);
}

TEST_F(OnlineTransportFixture, CarStateIsHandledBeforeOlderRoomMessages)
{
    QueueOutgoingOnlineMessage(NewOnlineMessage<OLMSG_RoomStateChanged>());
    OLMSG_CarState* car = NewOnlineMessage<OLMSG_CarState>();
    car->racerId = 3;
    QueueOutgoingOnlineMessage(car);
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 2u);
    EXPECT_FALSE(capture.sent[1].reliable);
    for (const OtCapture::Datagram& d : capture.sent)
        ReceiveOnlineMessage(1, d.bytes.data(), int32_t(d.bytes.size()));
    // No drain has run yet: the car state was handled inside ReceiveOnlineMessage, while the room
    // message, though sent first, waits in the queue.
    ASSERT_EQ(gOtHandled.size(), 1u);
    EXPECT_EQ(gOtHandled[0].typeId, uint32_t(OLMSGType_CarState));
    ProcessIncomingOnlineMessages();
    ASSERT_EQ(gOtHandled.size(), 2u);
    EXPECT_EQ(gOtHandled[1].typeId, uint32_t(OLMSGType_RoomStateChanged));
}

TEST_F(OnlineTransportFixture, ClearingEmptyListsDoesNothing)
{
    ClearAllOnlineMessages();
    EXPECT_EQ(OnlineIncomingCount(), 0);
    EXPECT_EQ(OnlineOutgoingCount(), 0);
    QueueOutgoingOnlineMessage(NewOnlineMessage<OLMSG_ExitRace>());
    EXPECT_EQ(OnlineOutgoingCount(), 1);
    // Clears a message that was queued but never pumped. TearDown then checks that its slot was
    // returned.
    ClearAllOnlineMessages();
    EXPECT_EQ(OnlineOutgoingCount(), 0);
}

// Every one of the 45 types, with non-default fields, over a lossy peer link: unreliable datagrams
// may be lost, reliable ones arrive once, in order, after a seeded delay; each handled message
// reads back to the bytes that were sent.
TEST_F(OnlineTransportFixture, EveryTypeReadsBackEqualOverALossyLink)
{
    // Indexed by type id, which runs to 47, hence 48 entries for 45 types.
    std::vector<std::vector<uint8_t>> expected(48);
    std::vector<int> reliableSent(48, 0);
    for (int i = 0; i < kOnlineMessageTypes; ++i) {
        const OnlineMessageType& row = OnlineMessageTypes()[i];
        if (row.typeId == OLMSGType_BigMessage)
            continue; // fragments are the transport's own, covered above
        OnlineMessage* slot = CreateOnlineMessage(row.typeId, -1, nullptr, 0, nullptr);
        ASSERT_NE(slot, nullptr);
        // Fill the fields with a pattern by reading them from patterned bits, then write them.
        PacketBitBuffer pattern;
        pattern.WriteBits(row.typeId, 32);
        // The word right after the type id is 2, small enough to serve as a count in the types
        // that begin with one. The others differ from each other, for example 0x01000001 and
        // 0x04000004, so swapped fields would show.
        for (int w = 0; w < 40; ++w)
            pattern.WriteBits(w % 3 == 0 ? 2u : 0x01000001u * uint32_t(w), 32);
        PacketBitBuffer readable;
        readable.SetData(pattern.Data(), size_t(pattern.ByteSize()));
        (void)slot->message->Deserialize(readable);
        // It does not matter whether the read above succeeded. Whatever the fields hold now is
        // written out, and those bytes are what the far side must reproduce.
        slot->message->needsSerialising = true;
        PacketBitBuffer written;
        slot->message->Serialize(written);
        slot->message->needsSerialising = true;
        expected[row.typeId].assign(written.Data(), written.Data() + written.ByteSize());
        reliableSent[row.typeId] = slot->message->reliable ? 1 : 0;
        QueueOutgoingOnlineMessage(slot->message);
    }
    PumpOutgoingOnlineMessages();
    // A fixed seed makes the losses and bursts the same on every run.
    std::mt19937 rng(145);
    // An unreliable datagram is lost when the draw is a multiple of 4, about one in four. Reliable
    // ones skip the draw and keep their order.
    std::vector<OtCapture::Datagram> link;
    for (OtCapture::Datagram& d : capture.sent)
        if (d.reliable || rng() % 4 != 0)
            link.push_back(d);
    capture.sent.clear();
    // Delay: deliver in bursts of random size, one drain per burst.
    size_t at = 0;
    while (at < link.size()) {
        // Bursts hold 1 to 5 datagrams, so the fragments of one message can fall into different
        // drains, and their pile has to last in between.
        const size_t burst = 1 + rng() % 5;
        for (size_t k = 0; k < burst && at < link.size(); ++k, ++at)
            ReceiveOnlineMessage(8, link[at].bytes.data(), int32_t(link[at].bytes.size()));
        ProcessIncomingOnlineMessages();
    }
    std::vector<int> seen(48, 0);
    for (const OtHandled& h : gOtHandled) {
        ++seen[h.typeId];
        EXPECT_EQ(h.bytes, expected[h.typeId]) << h.typeId;
    }
    for (uint32_t id = 0; id < 48; ++id) {
        // A reliable type must arrive exactly once. An unreliable one may be missing, but if it
        // was handled, its bytes have been compared above.
        if (reliableSent[id] == 1) {
            EXPECT_EQ(seen[id], 1) << id;
        }
    }
}

TEST_F(OnlineTransportFixture, OverlongFieldsAndCountsRefuseTheMessage)
{
    struct Case {
        uint32_t typeId;
        int leadingWords;
        uint32_t countOrLength;
        bool isCount;
    };
    const Case cases[] = {
        {OLMSGType_LoadEvent, 0, 9, true},
        {OLMSGType_StartingGrid, 0, 100, true},
        {OLMSGType_OfficialResults, 0, 9, true},
        {OLMSGType_LeaderChanged, 0, 32, false},
        {OLMSGType_HubChatMessage, 0, 256, false},
    };
    uint8_t filler[300] = {};
    for (const Case& c : cases) {
        PacketBitBuffer b;
        b.WriteBits(c.typeId, 32);
        if (c.isCount) {
            // The count comes first and filler words follow it, so the buffer does not simply end
            // after the count.
            b.WriteBits(c.countOrLength, 32);
            for (int i = 0; i < 40; ++i)
                b.WriteBits(1, 32);
        } else {
            // WriteBytes puts the 16-bit length in front, and that many bytes really follow, so it
            // is the length itself that has to be refused and not a short buffer.
            b.WriteBytes(filler, uint16_t(c.countOrLength));
        }
        ReceiveOnlineMessage(1, b.Data(), b.ByteSize());
    }
    ProcessIncomingOnlineMessages();
    EXPECT_TRUE(gOtHandled.empty());
    EXPECT_EQ(GetOnlineTransportCounters().dropped, uint32_t(std::size(cases)));
}

// ---- the handlers ----

std::vector<int32_t> gOtTiers;
std::vector<uint32_t> gOtPassed;
// Called by HandleOnlineRaceMessage for messages it accepts, so the tier recorded here is the
// value after clamping. The type id is checked before the cast.
void OtListen(IOnlineMessage& message, int32_t)
{
    gOtPassed.push_back(message.GetTypeId());
    if (message.GetTypeId() == OLMSGType_EventSettings)
        gOtTiers.push_back(static_cast<OLMSG_EventSettings&>(message).parameterValue);
}

TEST_F(OnlineTransportFixture, EventSettingsWaitForTheRoomAndTakeTiersOneToFour)
{
    SetOnlineMessageHandler(&HandleOnlineRaceMessage);
    SetOnlineRaceMessageListener(&OtListen);
    // SetUp clears only gOtHandled, so the listener's lists are emptied by the tests that use
    // them.
    gOtTiers.clear();
    gOtPassed.clear();
    OnlineActiveGameState& game = GetOnlineActiveGameState();
    game.exists = true;
    game.raceState = 6;
    auto send = [&](int32_t tier) {
        OLMSG_EventSettings* m = NewOnlineMessage<OLMSG_EventSettings>();
        m->parameterValue = tier;
        QueueOutgoingOnlineMessage(m);
        PumpOutgoingOnlineMessages();
        Deliver(2);
    };
    // In state 6 the settings must not reach the listener. The final list also shows that this
    // tier 2 is not kept and passed on later.
    send(2);
    EXPECT_TRUE(gOtTiers.empty());
    game.raceState = 7;
    for (int32_t tier : {0, 9, 3})
        send(tier);
    // 0 is raised to 1, 9 is lowered to 4, and 3 is within range and stays.
    EXPECT_EQ(gOtTiers, (std::vector<int32_t>{1, 4, 3}));
}

TEST_F(OnlineTransportFixture, AForeignFingerprintIsNotActedUpon)
{
    SetOnlineMessageHandler(&HandleOnlineRaceMessage);
    SetOnlineRaceMessageListener(&OtListen);
    gOtPassed.clear();
    // The first round carries a foreign value and the second the build's own. Only one set of
    // three may reach the listener; six entries would mean the foreign set was accepted.
    for (uint32_t print : {GetOnlineBuildFingerprint() + 1, GetOnlineBuildFingerprint()}) {
        OLMSG_GameRoomData* data = NewOnlineMessage<OLMSG_GameRoomData>();
        data->fingerprint = print;
        QueueOutgoingOnlineMessage(data);
        OLMSG_PlayerCarData* car = NewOnlineMessage<OLMSG_PlayerCarData>();
        // The car message carries the fingerprint in a signed field; the cast keeps its bits.
        car->onlineValue = int32_t(print);
        QueueOutgoingOnlineMessage(car);
        OLMSG_GameRoomInitInfo* init = NewOnlineMessage<OLMSG_GameRoomInitInfo>();
        init->fingerprint = print;
        QueueOutgoingOnlineMessage(init);
    }
    PumpOutgoingOnlineMessages();
    Deliver(3);
    EXPECT_EQ(gOtPassed, (std::vector<uint32_t>{OLMSGType_GameRoomData, OLMSGType_PlayerCarData,
                                                OLMSGType_GameRoomInitInfo}));
}

TEST_F(OnlineTransportFixture, StartRequestIsAnsweredAndTheAnswerSetsTheClock)
{
    SetOnlineMessageHandler(&HandleOnlineRaceMessage);
    OnlineActiveGameState& game = GetOnlineActiveGameState();
    game.exists = true;
    game.raceState = 1;
    QueueOutgoingOnlineMessage(NewOnlineMessage<OLMSG_StartClockSync>());
    PumpOutgoingOnlineMessages();
    Deliver(0); // the start request arrives; its answer is queued
    gOtTicks += 40;
    PumpOutgoingOnlineMessages();
    ASSERT_EQ(capture.sent.size(), 1u);
    // The rebroadcaster answers with its clock at 12.5 s.
    PacketBitBuffer in;
    in.SetData(capture.sent[0].bytes.data(), capture.sent[0].bytes.size());
    OLMSG_ClockSync answer;
    ASSERT_TRUE(answer.Deserialize(in));
    // Still 0 although the pump ran at 40 ms: the time is stamped when the answer is built, so
    // waiting in the outgoing queue counts towards the round trip.
    EXPECT_EQ(answer.sendTime, 0u);
    answer.clockValue = 12.5f;
    PacketBitBuffer out;
    answer.Serialize(out);
    gOtTicks += 60;
    // No drain follows, because the clock message is handled on arrival. Time spent in the
    // incoming queue would otherwise lengthen the measured round trip.
    ReceiveOnlineMessage(0, out.Data(), out.ByteSize());
    const OnlineClockSync& clock = GetOnlineClockSync();
    EXPECT_TRUE(clock.IsSynced());
    // Built at 0 ms, the answer taken at 100 ms: half the round trip is 50 ms.
    EXPECT_NEAR(clock.SyncedSeconds(), 12.5f + 0.05f, 1e-5f);
    // The sample's key is half the round trip in milliseconds, while SyncedSeconds works in
    // seconds.
    EXPECT_FLOAT_EQ(clock.SampleAt(0).key, 50.0f);
    EXPECT_EQ(clock.SampleCount(), 1u);
}

} // namespace
