// Connections and packets: peers made by connection class, the service cycle, one-shot handlers.
#include "game/engine/sim/SimObject.h"

#include "game/core/UCrc32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A packet of any connection class.
class TestPacket final : public Sim::Packet {
public:
    // The key is the hash of the class name, so a packet made with "TestConn" selects the create
    // function registered under that name, and one made with an unregistered name finds none.
    explicit TestPacket(const char* className) : key(UCrc32::HashString(className)) {}
    void ConnectionClass(uint32_t* out) const override { *out = key; }
    uint32_t PacketType() const override { return UCrc32::Constant("TestPacket"); }
    uint32_t Size() const override { return uint32_t(sizeof(TestPacket)); }
    uint32_t key;
    int filled = 0;
};

// The peers of "TestConn": they note how many live and what they were made with.
struct TestPeer : Sim::Connection {
    // Keeps the open packet's address, not a copy; the peer doesn't own it, so whoever opened the
    // connection must keep the packet alive for as long as `open` is read.
    explicit TestPeer(const Sim::ConnectionData& d) : Sim::Connection(d), domain(d.domain), open(d.openPacket)
    {
        ++sLive;
    }
    // The lowered count is how the tests tell a peer that was really deleted from one that was
    // merely marked closed.
    ~TestPeer() override { --sLive; }
    bool IsReady() override { return ready; }
    static inline int sLive = 0;
    uint32_t domain;
    Sim::Packet* open;
    bool ready = false;
};
Sim::Connection* CreatePeer(const Sim::ConnectionData& d)
{
    return new TestPeer(d);
}
const Sim::ConnectionRegistration gPeer("TestConn", &CreatePeer);
// A class whose create operation fails.
const Sim::ConnectionRegistration gRefusing("RefusingConn", [](const Sim::ConnectionData&) -> Sim::Connection* {
    return nullptr;
});

// An object that answers service packets only over the connection it regards as its own.
struct Serviced : Sim::Object {
    Serviced() : Sim::Object(0) {}
    // Reached through Send on a connection this object opened, and the value returned here becomes
    // Send's result. The comparison with own comes before the cast, so a refused packet stays
    // untouched. The cast is unchecked: send nothing but a TestPacket to this object.
    bool OnService(Sim::Connection* connection, Sim::Packet* packet) override
    {
        if (connection != own)
            return false;
        static_cast<TestPacket*>(packet)->filled += 1;
        return true;
    }
    Sim::Connection* own = nullptr;
};

TEST(SimConnection, TwoOpenPacketsOfOneClassMakeTwoPeersAndClosingDeletesEach)
{
    Serviced a, b;
    TestPacket open("TestConn");
    a.own = a.OpenService(Sim::kDomainRender, &open);
    b.own = b.OpenService(Sim::kDomainWorld, &open);
    ASSERT_NE(a.own, nullptr);
    ASSERT_NE(b.own, nullptr);
    EXPECT_NE(a.own, b.own);
    EXPECT_EQ(TestPeer::sLive, 2);
    EXPECT_EQ(static_cast<TestPeer*>(a.own)->domain, Sim::kDomainRender);
    EXPECT_EQ(static_cast<TestPeer*>(b.own)->open, &open);
    EXPECT_EQ(a.ServiceCount(), 1);

    // The peer pulls: its service packet is filled by its own opener only.
    TestPacket service("TestConn");
    EXPECT_TRUE(a.own->Send(&service));
    EXPECT_EQ(service.filled, 1);
    Sim::Connection* aPeer = a.own;
    a.own = nullptr; // a no longer regards the connection as its own
    EXPECT_FALSE(aPeer->Send(&service));
    EXPECT_EQ(service.filled, 1);

    // Status is 0 for an open peer that isn't ready, 1 once IsReady answers true, and -1 for a
    // null or closed connection.
    EXPECT_EQ(Sim::ServiceStatus(aPeer), 0);
    static_cast<TestPeer*>(aPeer)->ready = true;
    EXPECT_EQ(Sim::ServiceStatus(aPeer), 1);
    a.CloseService(aPeer);
    EXPECT_EQ(a.ServiceCount(), 0);
    EXPECT_EQ(TestPeer::sLive, 1);
    b.CloseService(b.own);
    EXPECT_EQ(TestPeer::sLive, 0);
    EXPECT_EQ(Sim::ServiceStatus(nullptr), -1);
}

TEST(SimConnection, AConnectionAlreadyMarkedClosedIsNotReleasedByItsOpener)
{
    Serviced a;
    TestPacket open("TestConn");
    Sim::Connection* peer = a.OpenService(0, &open);
    ASSERT_NE(peer, nullptr);
    peer->MarkClosed();
    EXPECT_EQ(Sim::ServiceStatus(peer), -1);
    // Closing takes the service off the opener's count but leaves the marked peer alive. The
    // Release below is therefore needed: without it sLive would stay at 1 and upset the counts of
    // tests that run later in the process.
    a.CloseService(peer);
    EXPECT_EQ(a.ServiceCount(), 0);
    EXPECT_EQ(TestPeer::sLive, 1); // the peer's own business now
    peer->Release();
    EXPECT_EQ(TestPeer::sLive, 0);
    a.CloseService(nullptr); // nothing
    EXPECT_EQ(a.ServiceCount(), 0);
}

TEST(SimConnection, AnUnknownOrRefusingConnectionClassGivesNoPeerAndCountsNoService)
{
    Serviced a;
    for (const char* name : {"NoSuchConn", "RefusingConn"}) {
        TestPacket open(name);
        EXPECT_EQ(a.OpenService(0, &open), nullptr) << name;
    }
    EXPECT_EQ(a.ServiceCount(), 0);
    EXPECT_EQ(Sim::OpenConnection(0, &a, nullptr), nullptr);
}

TEST(SimConnection, ASendWithoutAServiceableIsAnsweredFalse)
{
    TestPeer orphan(Sim::ConnectionData{nullptr, nullptr, 0});
    TestPacket service("TestConn");
    EXPECT_FALSE(orphan.Send(&service));
}

TEST(SimConnection, OneShotPacketsGoToTheNewestHandlerOfTheirClassOrAreDropped)
{
    // Static, so the lambdas can use it without a capture; cleared because it keeps its contents
    // if the test runs again in the same process.
    static std::vector<int> calls;
    calls.clear();
    const uint32_t key = UCrc32::HashString("TestOneShot");
    auto first = [](const Sim::Packet&, void*) -> int32_t {
        calls.push_back(1);
        return 11;
    };
    auto second = [](const Sim::Packet&, void*) -> int32_t {
        calls.push_back(2);
        return 22;
    };
    TestPacket packet("TestOneShot");
    EXPECT_EQ(Sim::SendOneShot(packet), 0);
    ASSERT_TRUE(Sim::RegisterPacketHandler(key, first, nullptr));
    ASSERT_TRUE(Sim::RegisterPacketHandler(key, second, nullptr));
    EXPECT_EQ(Sim::SendOneShot(packet), 22);
    // Removing the newest handler uncovers the earlier one, so the next send gives 11 rather than
    // 0.
    Sim::UnregisterPacketHandler(key, second, nullptr);
    EXPECT_EQ(Sim::SendOneShot(packet), 11);
    Sim::UnregisterPacketHandler(key, first, nullptr);
    EXPECT_EQ(Sim::SendOneShot(packet), 0);
    // Four packets were sent but two calls are logged: the first and last sends found no handler,
    // and the other two reached one handler each.
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
    EXPECT_FALSE(Sim::RegisterPacketHandler(key, nullptr, nullptr));
}

TEST(SimConnection, AnObjectCountsTheTasksItAddsAndRemoves)
{
    Sim::FreeAllTasks();
    Serviced a;
    const int32_t t = a.AddTask(3, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    ASSERT_NE(t, 0);
    EXPECT_EQ(a.AddTask(99, 1.0f, 0.0f, Sim::TASK_PER_TICK), 0); // no task, no count
    EXPECT_EQ(a.TaskCount(), 1);
    // Handle 0 is what a failed AddTask returns, so removing it must leave the count at 1.
    a.RemoveTask(0);
    EXPECT_EQ(a.TaskCount(), 1);
    a.RemoveTask(t);
    EXPECT_EQ(a.TaskCount(), 0);
    // Removal flags the node and doesn't make its handle unknown at once, so FindTask still
    // returns it here.
    EXPECT_NE(Sim::FindTask(t)->flags & Sim::TaskNode::kRemoved, 0);
    Sim::FreeAllTasks();
}

} // namespace
