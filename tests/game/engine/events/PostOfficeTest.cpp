#include "EventTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/MessageTypeRegistry.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace eventtest;
using Pellian::Handler;
using Pellian::Message;
using Pellian::PortMessage;
using Pellian::System;

namespace {

const uint32_t kPort = Pellian::HashedName("Gameplay").GetKey();
const uint32_t kOtherPort = Pellian::HashedName("Traffic").GetKey();
const uint32_t kType = UCrc32::Constant("MTestPing");
const uint32_t kOtherType = UCrc32::Constant("MTestPong");

struct Delivery {
    int receiver;
    uint32_t type;
    uint32_t port;
    uint32_t filter;
    uint32_t payload;
    bool operator==(const Delivery&) const = default;
};

std::vector<Delivery>& Log()
{
    static std::vector<Delivery> log;
    return log;
}

// A 20-byte test message: header, filter, one payload word.
struct MTestPing : Message {
    MTestPing(uint32_t type, uint32_t filterWord, uint32_t payloadWord)
        : Message{type, 0, sizeof(MTestPing), filterWord}, payload(payloadWord)
    {
    }
    uint32_t payload;
};
static_assert(sizeof(MTestPing) == 20);

struct Receiver {
    int tag;
    void OnMessage(const Message& m)
    {
        uint32_t payload = m.size >= 20 ? static_cast<const MTestPing&>(m).payload : 0;
        Log().push_back(Delivery{tag, m.type, m.port, m.FilterWord(), payload});
        if (then != nullptr)
            then(*this, m);
    }
    void (*then)(Receiver& self, const Message& m) = nullptr;
    uint32_t id = 0;
};

uint32_t Listen(Receiver& r, uint32_t port, uint32_t type, uint32_t filter = 0, bool acceptAll = false)
{
    r.id = Handler::Register(Handler::ForMember(&r, &Receiver::OnMessage, type, filter, acceptAll), port);
    return r.id;
}

std::vector<int> Receivers()
{
    std::vector<int> tags;
    for (const Delivery& d : Log())
        tags.push_back(d.receiver);
    return tags;
}

class PostOffice : public EventSysFixture {
protected:
    void SetUp() override
    {
        EventSysFixture::SetUp();
        Log().clear();
    }
};

} // namespace

TEST_F(PostOffice, FilterValuesAndAcceptAllChooseTheReceivers)
{
    Receiver five{1}, seven{2}, all{3};
    Listen(five, kPort, kType, 5);
    Listen(seven, kPort, kType, 7);
    Listen(all, kPort, kType, 0, true);
    struct Case {
        uint32_t filter;
        std::vector<int> receivers;
    };
    const Case cases[] = {{7, {2, 3}}, {5, {1, 3}}, {9, {3}}, {0, {3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Log().clear();
        MTestPing ping(kType, c.filter, 42);
        PortMessage::SendNow(&ping, kPort);
        EXPECT_EQ(Receivers(), c.receivers);
    }
    EXPECT_EQ(System::HandlerCount(), 3u);
}

TEST_F(PostOffice, ATwelveByteMessageHasFilterWordZero)
{
    Receiver zero{1}, one{2};
    Listen(zero, kPort, kType, 0);
    Listen(one, kPort, kType, 1);
    // Only the header's first three words exist; whatever follows them in memory is not a filter.
    struct {
        Message m;
    } shortMessage{{kType, 0, 12, 1}};
    PortMessage::SendNow(&shortMessage.m, kPort);
    EXPECT_EQ(Receivers(), std::vector<int>{1});
    Log().clear();
    ASSERT_NE(PortMessage::Send(&shortMessage.m, kPort, 0), nullptr);
    Drain();
    EXPECT_EQ(Receivers(), std::vector<int>{1});
}

TEST_F(PostOffice, SendNowWritesThePortAndReachesOnlyThatPair)
{
    Receiver right{1}, otherType{2}, otherPort{3};
    Listen(right, kPort, kType, 0, true);
    Listen(otherType, kPort, kOtherType, 0, true);
    Listen(otherPort, kOtherPort, kType, 0, true);
    MTestPing ping(kType, 0, 7);
    PortMessage::SendNow(&ping, kPort);
    EXPECT_EQ(ping.port, kPort);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], (Delivery{1, kType, kPort, 0, 7}));
    // Nothing was queued.
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->count, 0);
    // Sends to pairs without handlers, to the key 0 and of no message do nothing.
    Log().clear();
    MTestPing nobody(UCrc32::Constant("MTestNobody"), 0, 0);
    PortMessage::SendNow(&nobody, kPort);
    MTestPing zero(0, 0, 0);
    PortMessage::SendNow(&zero, 0);
    PortMessage::SendNow(nullptr, kPort);
    EXPECT_TRUE(Log().empty());
}

TEST_F(PostOffice, AQueuedSendCarriesACopyBehindItsEvent)
{
    Receiver r{1};
    Listen(r, UCrc32::Constant("CameraMessagePort"), MJumpCut::kType, 0, true);
    MJumpCut cut(1234);
    EventSys::Event* event = PortMessage::Send(&cut, UCrc32::Constant("CameraMessagePort"), 0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetSize(), 48u); // 16 for the event, 32 for the 20-byte copy
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->count, 1);
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->write - EventSys::Internal::GetQueue(0)->read, 48);
    EXPECT_STREQ(event->GetName(), "MJumpCut");
    // The sender's storage is its own again at once.
    cut.fWorldID = 999;
    cut.type = 0;
    EXPECT_TRUE(Log().empty());
    Drain();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].type, MJumpCut::kType);
    EXPECT_EQ(Log()[0].port, UCrc32::Constant("CameraMessagePort"));
    EXPECT_TRUE(IsEmptyAtStart(0));

    MTestPing unnamed(kType, 0, 0);
    EventSys::Event* postman = PortMessage::Send(&unnamed, kPort, 0);
    EXPECT_STREQ(postman->GetName(), "Pellan::EPostman");
}

TEST_F(PostOffice, QueuedSendsDeliverInQueueOrderWhenPumped)
{
    Receiver r{1};
    Listen(r, kPort, kType, 0, true);
    for (uint32_t i = 1; i <= 3; ++i) {
        MTestPing ping(kType, 0, i);
        ASSERT_NE(PortMessage::Post(&ping, kPort), nullptr);
    }
    MTestPing late(kType, 0, 4);
    ASSERT_NE(PortMessage::Send(&late, kPort, 1), nullptr); // queue 1 fires after queue 0
    Drain();
    std::vector<uint32_t> payloads;
    for (const Delivery& d : Log())
        payloads.push_back(d.payload);
    EXPECT_EQ(payloads, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(PostOffice, QueuedSendRefusalsDeliverNothing)
{
    DiagnosticCapture diagnostics;
    Receiver r{1};
    Listen(r, kPort, kType, 0, true);
    struct Case {
        const char* what;
        uint32_t size;
        int queue;
    };
    const Case cases[] = {
        {"size below 12", 11, 0},
        {"size 0", 0, 0},
        {"larger than the queue", 100000, 0},
        {"missing queue", 20, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MTestPing ping(kType, 0, 1);
        ping.size = c.size;
        EXPECT_EQ(PortMessage::Send(&ping, kPort, c.queue), nullptr);
    }
    EXPECT_EQ(PortMessage::Send(nullptr, kPort, 0), nullptr);
    Drain();
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(diagnostics.Contains("cannot be queued"));
    EXPECT_TRUE(diagnostics.Contains("is full"));
}

TEST_F(PostOffice, DeferredRemovalDuringItsOwnDelivery)
{
    Receiver r{1};
    r.then = [](Receiver& self, const Message&) { System::RemoveHandler(self.id, 0); };
    Listen(r, kPort, kType, 0, true);
    ASSERT_EQ(System::HandlerCount(), 1u);
    MTestPing ping(kType, 0, 1);
    PortMessage::SendNow(&ping, kPort);
    EXPECT_EQ(Log().size(), 1u);
    // Disabled at once, still registered until the removal event fires.
    PortMessage::SendNow(&ping, kPort);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_TRUE(System::Get()->HasHandler(r.id));
    EXPECT_EQ(System::HandlerCount(), 1u);
    const EventSys::Internal::Queue* q0 = EventSys::Internal::GetQueue(0);
    ASSERT_EQ(q0->count, 1);
    EXPECT_STREQ(reinterpret_cast<EventSys::Event*>(q0->read)->GetName(), "Pellan::EUnregisterHandler");
    Drain();
    EXPECT_FALSE(System::Get()->HasHandler(r.id));
    EXPECT_EQ(System::HandlerCount(), 0u);
    EXPECT_EQ(System::Get()->FindPort(kPort, kType), nullptr);
    EXPECT_EQ(allocator.LiveBytes("Pellian::PortMessage"), 0u);
}

TEST_F(PostOffice, RemovingTheLastHandlerFreesThePortRecord)
{
    Receiver a{1}, b{2};
    Listen(a, kPort, kType);
    Listen(b, kPort, kType);
    PortMessage* first = System::Get()->FindPort(kPort, kType);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(allocator.LiveBytes("Pellian::PortMessage"), 0u);
    Handler::Unregister(&a.id);
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(System::Get()->FindPort(kPort, kType), first);
    Handler::Unregister(&b.id);
    EXPECT_EQ(System::Get()->FindPort(kPort, kType), nullptr);
    EXPECT_EQ(allocator.LiveBytes("Pellian::PortMessage"), 0u);
    EXPECT_EQ(System::Get()->Table().Count(), 0u);
    EXPECT_EQ(System::HandlerCount(), 0u);
    // A new registration makes a fresh record that works.
    Listen(a, kPort, kType);
    ASSERT_NE(System::Get()->FindPort(kPort, kType), nullptr);
    MTestPing ping(kType, 0, 3);
    PortMessage::SendNow(&ping, kPort);
    EXPECT_EQ(Receivers(), std::vector<int>{1});
    // Unregistering an id of 0 or an unknown id does nothing.
    uint32_t none = 0;
    Handler::Unregister(&none);
    Handler::Unregister(nullptr);
    System::RemoveHandler(123456789, -1);
    System::RemoveHandler(123456789, 0);
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->count, 0);
    EXPECT_EQ(System::HandlerCount(), 1u);
}

TEST_F(PostOffice, RegistrationRefusals)
{
    DiagnosticCapture diagnostics;
    Receiver r{1};
    Handler noId = Handler::ForMember(&r, &Receiver::OnMessage, kType);
    noId.id = 0;
    EXPECT_EQ(Handler::Register(noId, kPort), 0u);
    Handler keyZero = Handler::ForMember(&r, &Receiver::OnMessage, 0);
    EXPECT_EQ(Handler::Register(keyZero, 0), 0u);
    EXPECT_EQ(System::HandlerCount(), 0u);
    EXPECT_EQ(System::Get()->Table().Count(), 0u);
    // A live id registers once: a second registration (same or other pair) is refused, so removing
    // the id always removes everything registered under it.
    Handler once = Handler::ForMember(&r, &Receiver::OnMessage, kType);
    ASSERT_EQ(Handler::Register(once, kPort), once.id);
    EXPECT_EQ(Handler::Register(once, kPort), 0u);
    EXPECT_EQ(Handler::Register(once, kOtherPort), 0u);
    EXPECT_TRUE(diagnostics.Contains("already registered"));
    EXPECT_EQ(System::Get()->FindPort(kOtherPort, kType), nullptr);
    uint32_t held = once.id;
    Handler::Unregister(&held);
    EXPECT_EQ(System::HandlerCount(), 0u);
    EXPECT_EQ(System::Get()->Table().Count(), 0u);
    // After removal the id may be registered again.
    ASSERT_EQ(Handler::Register(once, kPort), once.id);
    held = once.id;
    Handler::Unregister(&held);
    // Port 0 with a real type, or a real port with type 0, are ordinary keys.
    EXPECT_NE(Handler::Register(Handler::ForMember(&r, &Receiver::OnMessage, kType), 0), 0u);
    EXPECT_NE(Handler::Register(Handler::ForMember(&r, &Receiver::OnMessage, 0), kPort), 0u);
    EXPECT_EQ(System::HandlerCount(), 2u);
}

TEST_F(PostOffice, WithoutAPostOfficeNothingRegisters)
{
    EventSys::Shutdown();
    Start(4096, 1024, 512, 512, false);
    DiagnosticCapture diagnostics;
    EXPECT_EQ(System::Get(), nullptr);
    Receiver r{1};
    EXPECT_EQ(Listen(r, kPort, kType), 0u);
    MTestPing ping(kType, 0, 1);
    PortMessage::SendNow(&ping, kPort);
    System::RemoveHandler(1, -1);
    System::SetAcceptAll(1, false);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(diagnostics.Contains("without a post office"));
}

TEST_F(PostOffice, HandlersRunInRegistrationOrderAsTheArrayGrows)
{
    std::vector<Receiver> receivers(20);
    for (int i = 0; i < 20; ++i) {
        receivers[i].tag = i;
        Listen(receivers[i], kPort, kType, 0, true);
    }
    Handler::Unregister(&receivers[3].id);
    Handler::Unregister(&receivers[12].id);
    MTestPing ping(kType, 0, 0);
    PortMessage::SendNow(&ping, kPort);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        if (i != 3 && i != 12)
            expected.push_back(i);
    EXPECT_EQ(Receivers(), expected);
    EXPECT_EQ(System::HandlerCount(), 18u);
}

TEST_F(PostOffice, AHandlerRemovingItselfAtOnceDuringDeliveryIsSafe)
{
    struct Case {
        const char* what;
        int receivers;
        int removing; // which receiver removes itself with queue -1
    };
    const Case cases[] = {{"first of three", 3, 0}, {"middle of three", 3, 1}, {"the only one", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        std::vector<Receiver> receivers(c.receivers);
        for (int i = 0; i < c.receivers; ++i) {
            receivers[i].tag = i;
            if (i == c.removing)
                receivers[i].then = [](Receiver& self, const Message&) { Handler::Unregister(&self.id); };
            Listen(receivers[i], kPort, kType, 0, true);
        }
        MTestPing ping(kType, 0, 0);
        PortMessage::SendNow(&ping, kPort);
        std::vector<int> all;
        for (int i = 0; i < c.receivers; ++i)
            all.push_back(i);
        EXPECT_EQ(Receivers(), all); // nobody skipped
        EXPECT_EQ(System::HandlerCount(), uint32_t(c.receivers - 1));
        Log().clear();
        PortMessage::SendNow(&ping, kPort);
        std::vector<int> rest = all;
        rest.erase(rest.begin() + c.removing);
        EXPECT_EQ(Receivers(), rest);
        if (c.receivers == 1) {
            EXPECT_EQ(System::Get()->FindPort(kPort, kType), nullptr);
        }
        for (Receiver& r : receivers)
            Handler::Unregister(&r.id);
        EXPECT_EQ(allocator.LiveBytes("Pellian::PortMessage"), 0u);
    }
}

TEST_F(PostOffice, RegisteringForThePairBeingDeliveredIsSafe)
{
    // Eight handlers fill the first array; the first registers a ninth during the delivery, which
    // moves the array while the walk is on it.
    static Receiver late{99};
    std::vector<Receiver> receivers(8);
    for (int i = 0; i < 8; ++i) {
        receivers[i].tag = i;
        Listen(receivers[i], kPort, kType, 0, true);
    }
    receivers[0].then = [](Receiver&, const Message&) { Listen(late, kPort, kType, 0, true); };
    MTestPing ping(kType, 0, 0);
    PortMessage::SendNow(&ping, kPort);
    EXPECT_EQ(Receivers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 99}));
    EXPECT_EQ(System::HandlerCount(), 9u);
    Handler::Unregister(&late.id);
}

TEST_F(PostOffice, SetAcceptAllSwitchesFiltering)
{
    Receiver r{1};
    Listen(r, kPort, kType, 5);
    MTestPing other(kType, 9, 0);
    PortMessage::SendNow(&other, kPort);
    EXPECT_TRUE(Log().empty());
    System::SetAcceptAll(r.id, false);
    PortMessage::SendNow(&other, kPort);
    EXPECT_EQ(Log().size(), 1u);
    System::SetAcceptAll(r.id, true);
    PortMessage::SendNow(&other, kPort);
    EXPECT_EQ(Log().size(), 1u);
    System::SetAcceptAll(987654321, false); // unknown: nothing happens
}

TEST_F(PostOffice, HandlersMaySendFurtherMessagesWhileDelivering)
{
    Receiver first{1}, immediate{2}, queued{3};
    first.then = [](Receiver&, const Message&) {
        MTestPing now(kOtherType, 0, 20);
        PortMessage::SendNow(&now, kPort);
        MTestPing later(kType, 0, 30);
        PortMessage::Post(&later, kOtherPort);
    };
    Listen(first, kPort, kType, 0, true);
    Listen(immediate, kPort, kOtherType, 0, true);
    Listen(queued, kOtherPort, kType, 0, true);
    MTestPing ping(kType, 0, 10);
    PortMessage::Post(&ping, kPort);
    Drain();
    EXPECT_EQ(Receivers(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(IsEmptyAtStart(0));
}

TEST_F(PostOffice, ThousandsOfPairsAllDeliver)
{
    std::vector<Receiver> receivers(3000);
    for (int i = 0; i < 3000; ++i) {
        receivers[i].tag = i;
        std::string port = "Port" + std::to_string(i % 1500);
        ASSERT_NE(Listen(receivers[i], UCrc32::HashString(port.c_str()), i < 1500 ? kType : kOtherType), 0u);
    }
    const Pellian::PortTable& table = System::Get()->Table();
    EXPECT_EQ(table.Count(), 3000u);
    EXPECT_GT(table.Capacity(), 3000u);
    EXPECT_LE(table.LongestProbe(), 65u);
    EXPECT_TRUE(table.CheckConsistency());
    for (int i = 0; i < 3000; i += 7) {
        Log().clear();
        std::string port = "Port" + std::to_string(i % 1500);
        MTestPing ping(i < 1500 ? kType : kOtherType, 0, 0);
        PortMessage::SendNow(&ping, UCrc32::HashString(port.c_str()));
        ASSERT_EQ(Receivers(), std::vector<int>{i});
    }
    for (int i = 0; i < 3000; i += 2)
        Handler::Unregister(&receivers[i].id);
    EXPECT_EQ(table.Count(), 1500u);
    EXPECT_TRUE(table.CheckConsistency());
    // The rest stay registered: shutting down must free them all (checked by the fixture).
}

TEST_F(PostOffice, SendFromRecordUsesTheMessageTypeRecordFunction)
{
    static const MessageTypeDescriptor kRecordType[] = {
        {UCrc32::Constant("MTestFromRecord"), "MTestFromRecord", [](const void* record, void* argument) {
             uint32_t words[2];
             std::memcpy(words, record, sizeof words);
             MTestPing ping(words[0], 0, words[1]);
             PortMessage::SendNow(&ping, *static_cast<uint32_t*>(argument));
         }}};
    ASSERT_TRUE(RegisterMessageTypes(kRecordType, 1));
    Receiver r{1};
    Listen(r, kPort, UCrc32::Constant("MTestFromRecord"), 0, true);
    uint32_t port = kPort;
    const uint32_t record[2] = {UCrc32::Constant("MTestFromRecord"), 77};
    EXPECT_TRUE(Pellian::SendFromRecord(record, &port));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].payload, 77u);
    const uint32_t unknown[2] = {UCrc32::Constant("MTestUnknownRecord"), 1};
    EXPECT_FALSE(Pellian::SendFromRecord(unknown, &port));
    const uint32_t noRecordForm[2] = {MJumpCut::kType, 1};
    EXPECT_FALSE(Pellian::SendFromRecord(noRecordForm, &port));
    EXPECT_FALSE(Pellian::SendFromRecord(nullptr, &port));
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(PostOffice, MessageTypeRegistryKnowsTheBuiltInMessages)
{
    DiagnosticCapture diagnostics;
    struct Case {
        uint32_t key;
        const char* name;
    };
    const Case cases[] = {{0xC83ED6AB, "MAudioNotifyCollision"},
                          {0x3D181622, "MJumpCut"},
                          {0x24624AED, "MNotifySpeechStatus"},
                          {0xE0094BE3, "MVehicleDamaged"}};
    for (const Case& c : cases) {
        const MessageTypeDescriptor* type = FindMessageType(c.key);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_STREQ(type->name, c.name);
    }
    EXPECT_EQ(FindMessageType(0), nullptr);
    static const MessageTypeDescriptor kBad[] = {{0x1234, "MTestWrongKey", nullptr},
                                                 {0xE0094BE3, "MVehicleDamaged", nullptr}};
    EXPECT_FALSE(RegisterMessageTypes(&kBad[0], 1));
    EXPECT_FALSE(RegisterMessageTypes(&kBad[1], 1));
}

TEST_F(PostOffice, TheFourMessagesCarryTheirFields)
{
    Receiver r{1};
    static std::vector<std::vector<uint32_t>> words;
    words.clear();
    r.then = [](Receiver&, const Message& m) {
        std::vector<uint32_t> w(m.size / 4);
        std::memcpy(w.data(), &m, m.size);
        words.push_back(w);
    };
    const uint32_t port = UCrc32::Constant("Traffic");
    for (uint32_t type : {MAudioNotifyCollision::kType, MJumpCut::kType, MNotifySpeechStatus::kType,
                          MVehicleDamaged::kType})
        Handler::Register(Handler::ForMember(&r, &Receiver::OnMessage, type, 0), port);

    MAudioNotifyCollision collision(0x51, 0.5f);
    MJumpCut cut(0x77);
    int speechEvent = 0;
    MNotifySpeechStatus speech(&speechEvent);
    MVehicleDamaged damaged(0x10, 0, 0.25f, 0.75f, 2.0f);
    for (Message* m : std::initializer_list<Message*>{&collision, &cut, &speech, &damaged}) {
        EXPECT_EQ(m->port, 0u);
        EXPECT_EQ(m->filter, 0u);
        PortMessage::Post(m, port);
    }
    Drain();
    ASSERT_EQ(words.size(), 4u);
    auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    EXPECT_EQ(words[0], (std::vector<uint32_t>{0xC83ED6AB, port, 24, 0, 0x51, f(0.5f)}));
    EXPECT_EQ(words[1], (std::vector<uint32_t>{0x3D181622, port, 20, 0, 0x77}));
    EXPECT_EQ(words[3], (std::vector<uint32_t>{0xE0094BE3, port, 36, 0, 0x10, 0, f(0.25f), f(0.75f), f(2.0f)}));
    ASSERT_EQ(words[2].size(), sizeof(MNotifySpeechStatus) / 4);
    EXPECT_EQ(words[2][0], 0x24624AEDu);
    void* carried;
    std::memcpy(&carried, &words[2][4], sizeof carried);
    EXPECT_EQ(carried, &speechEvent);
}

TEST(HashedName, HoldsTheNameKey)
{
    EXPECT_EQ(Pellian::HashedName("Gameplay").GetKey(), 0x20D60DBFu);
    EXPECT_EQ(Pellian::HashedName(nullptr).GetKey(), 0u);
    EXPECT_EQ(Pellian::HashedName("").GetKey(), 0u);
    EXPECT_EQ(Pellian::HashedName("car"), Pellian::HashedName::FromKey(0xA13753EB));
}

TEST(PortKey, InterleavesPortAndTypeBits)
{
    struct Case {
        uint32_t port;
        uint32_t type;
        uint64_t key;
    };
    const Case cases[] = {
        {0x0000FFFF, 0x0000FFFF, 0x00000000FFFFFFFFull},
        {1, 0, 1},
        {0, 1, 2},
        {0, 0, 0},
        {0xFFFFFFFF, 0, 0x5555555555555555ull},
        {0, 0xFFFFFFFF, 0xAAAAAAAAAAAAAAAAull},
        {0x80000000, 0x80000000, 0xC000000000000000ull},
        {0x00010000, 0, 0x0000000100000000ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pellian::PortKey(c.port, c.type), c.key) << std::hex << c.port << " " << c.type;
}
