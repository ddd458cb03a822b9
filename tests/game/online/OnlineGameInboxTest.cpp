// The inbox that holds the peers' game data between the network's receive thread and the game
// thread: a game thread that falls behind loses car states and clock samples, not the room's
// messages, and what comes out is in the order it came.
#include "game/online/OnlineGameInbox.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A datagram as a peer sends it: the room's start of the race at `n` s, or racer n's car state, or
// a clock sample sent at n ms.
std::vector<uint8_t> OgiDatagram(char kind, int n)
{
    PacketBitBuffer bits;
    if (kind == 's') {
        OLMSG_StartRace start;
        start.startTime = float(n);
        start.Serialize(bits);
    } else if (kind == 'k') {
        OLMSG_ClockSync sample;
        sample.sendTime = uint32_t(n);
        sample.Serialize(bits);
    } else {
        OLMSG_CarState car;
        car.racerId = uint32_t(n);
        car.Serialize(bits);
    }
    return std::vector<uint8_t>(bits.Data(), bits.Data() + bits.ByteSize());
}

// What a datagram taken out says: its kind and number, read back as the game thread reads it.
std::string OgiRead(const OnlineGameInbox::Datagram& d)
{
    const uint32_t type = uint32_t(d.bytes[0]) << 24 | uint32_t(d.bytes[1]) << 16 | uint32_t(d.bytes[2]) << 8 | d.bytes[3];
    OnlineMessage* slot = CreateOnlineMessage(type, d.sender, d.bytes, int32_t(d.length), nullptr);
    if (slot == nullptr)
        return "unreadable";
    std::string said = "unreadable";
    if (slot->message->Deserialize(slot->bits)) {
        if (type == OLMSGType_StartRace)
            said = "start " + std::to_string(int(static_cast<OLMSG_StartRace*>(slot->message)->startTime));
        else if (type == OLMSGType_ClockSync)
            said = "clock " + std::to_string(static_cast<OLMSG_ClockSync*>(slot->message)->sendTime);
        else if (type == OLMSGType_CarState)
            said = "car " + std::to_string(static_cast<OLMSG_CarState*>(slot->message)->racerId);
    }
    DeleteOnlineMessage(slot);
    return said;
}

std::string OgiSaid(char kind, int n)
{
    return std::string(kind == 's' ? "start " : kind == 'k' ? "clock " : "car ") + std::to_string(n);
}

std::string OgiRepeat(char kind, int count) { return std::string(size_t(count), kind); }

} // namespace

// Each case puts datagrams in ('s' the room's start, 'c' a car state, 'k' a clock sample, each
// numbered by its place in the script) and takes one out at each 't'; the rest is taken at the
// end. What comes out is every datagram put in, in order, but the ones lost.
TEST(OnlineGameInbox, AFullInboxGivesTheOldestCarStateOrClockSampleUpForTheRoomsMessages)
{
    InitOnlineMessagePool();
    constexpr int kFull = OnlineGameInbox::kSlots;
    struct Case {
        const char* what;
        std::string script;
        std::set<int> lost; // places in the script
        bool refused; // the lost were refused as they came (no car state or clock sample to give way)
    } cases[] = {
        {"the start after a full inbox of car states", OgiRepeat('c', kFull) + "s", {0}, false},
        {"the start after the start and car states", "s" + OgiRepeat('c', kFull - 1) + "s", {1}, false},
        {"the start after clock samples and car states", "sk" + OgiRepeat('c', kFull - 2) + "s", {1}, false},
        {"a car state after a full inbox of car states", OgiRepeat('c', kFull) + "c", {0}, false},
        {"two starts after starts and car states", OgiRepeat('s', 3) + OgiRepeat('c', kFull - 3) + "ss", {3, 4}, false},
        {"the start after the inbox went round its slots",
         OgiRepeat('c', 100) + OgiRepeat('t', 100) + OgiRepeat('s', 10) + OgiRepeat('c', kFull - 10) + "s", {210}, false},
        {"the start and a car state after a full inbox of the room's messages", OgiRepeat('s', kFull) + "sc",
         {kFull, kFull + 1}, true},
        {"no more than fits", OgiRepeat('s', kFull - 1) + "c", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto inbox = std::make_unique<OnlineGameInbox>();
        std::vector<std::string> expected, taken;
        auto keep = std::make_unique<OnlineGameInbox::Datagram>();
        for (int at = 0; at < int(c.script.size()); ++at) {
            const char kind = c.script[size_t(at)];
            if (kind == 't') {
                ASSERT_TRUE(inbox->Take(keep.get()));
                taken.push_back(OgiRead(*keep));
                EXPECT_EQ(keep->sender, int32_t(std::stoi(taken.back().substr(taken.back().find(' ') + 1))));
                continue;
            }
            const std::vector<uint8_t> bytes = OgiDatagram(kind, at);
            const bool kept = inbox->Put(at, bytes.data(), uint32_t(bytes.size()));
            EXPECT_EQ(kept, !(c.refused && c.lost.count(at) != 0)) << "place " << at;
            if (c.lost.count(at) == 0)
                expected.push_back(OgiSaid(kind, at));
        }
        while (inbox->Take(keep.get())) {
            taken.push_back(OgiRead(*keep));
            EXPECT_EQ(keep->sender, int32_t(std::stoi(taken.back().substr(taken.back().find(' ') + 1))));
        }
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(inbox->Dropped(), uint32_t(c.lost.size()));
        EXPECT_EQ(inbox->Count(), 0);
    }
}

TEST(OnlineGameInbox, EmptyAndOverlongDatagramsAreNotKept)
{
    InitOnlineMessagePool();
    auto inbox = std::make_unique<OnlineGameInbox>();
    const std::vector<uint8_t> start = OgiDatagram('s', 7);
    std::vector<uint8_t> overlong(OnlineGameInbox::kDatagramBytes + 1, 0);
    overlong.assign(start.begin(), start.end());
    overlong.resize(OnlineGameInbox::kDatagramBytes + 1, 0);
    EXPECT_FALSE(inbox->Put(1, nullptr, 4));
    EXPECT_FALSE(inbox->Put(1, start.data(), 0));
    EXPECT_FALSE(inbox->Put(1, overlong.data(), uint32_t(overlong.size())));
    EXPECT_EQ(inbox->Count(), 0);
    EXPECT_EQ(inbox->Dropped(), 0u);
    // The largest datagram is kept whole.
    std::vector<uint8_t> largest(OnlineGameInbox::kDatagramBytes, 0xA5);
    ASSERT_TRUE(inbox->Put(2, largest.data(), uint32_t(largest.size())));
    auto out = std::make_unique<OnlineGameInbox::Datagram>();
    ASSERT_TRUE(inbox->Take(out.get()));
    EXPECT_EQ(out->sender, 2);
    ASSERT_EQ(out->length, OnlineGameInbox::kDatagramBytes);
    EXPECT_EQ(std::vector<uint8_t>(out->bytes, out->bytes + out->length), largest);
    EXPECT_FALSE(inbox->Take(out.get()));
    // Cleared, it holds nothing.
    ASSERT_TRUE(inbox->Put(3, start.data(), uint32_t(start.size())));
    inbox->Clear();
    EXPECT_FALSE(inbox->Take(out.get()));
}
