/*
 * Drives the BSD socket class over real loopback connections. A listener is started on port 0, its
 * actual port is read back, a client connects to it and the accepted server end is checked against
 * the client end. Waiting is done with a bounded poll before an accept or receive, so the tests do
 * not depend on how fast the peer's data arrives. Some tests also change process-wide settings and
 * put the old values back at the end.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "physics/base/socket/hkBsdSocket.h"

using namespace physics_test;

namespace {

// The error handler is declared after the memory, so it is destroyed first.
struct Sockets : ::testing::Test {
    ScopedThreadMemory mem;
    ScopedErrorHandler errors;
};

// Waits (bounded) until the socket has something to read or its peer closed.
void waitReadable(const hkBsdSocket& s)
{
    pollfd p{};
    p.fd = s.getHandle();
    p.events = POLLIN;
    ::poll(&p, 1, 5000);
}

// acceptPending does not wait and gives null when no client is there, hence the poll first. The
// caller gets a reference and must drop it with removeReference.
hkSocket* acceptWithin(hkBsdSocket& listener)
{
    waitReadable(listener);
    return listener.acceptPending();
}

TEST_F(Sockets, ListenAcceptAndExchangeOnLoopback)
{
    hkBsdSocket listener;
    ASSERT_EQ(listener.startListening(0), HK_SUCCESS);
    const int port = listener.getLocalPort();
    ASSERT_GT(port, 0);
    ASSERT_FALSE(errors.handler.reports.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // text varies.
    EXPECT_EQ(errors.handler.reports.back().text.rfind("Listening on host[", 0), 0u);
    EXPECT_EQ(errors.handler.reports.back().kind, hkError::MESSAGE_REPORT);
    EXPECT_EQ(errors.handler.reports.back().id, -1);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(listener.acceptPending(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10)) << "no client: null at once";

    hkBsdSocket client;
    ASSERT_EQ(client.connectTo("127.0.0.1", port), HK_SUCCESS);
    hkSocket* server = acceptWithin(listener);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(errors.handler.reports.back().text.rfind("Socket got connection from [127.0.0.1:", 0), 0u)
        << errors.handler.reports.back().text;
    EXPECT_TRUE(server->isOpen());

    EXPECT_EQ(client.getWriter().write("ping", 4), 4);
    char buf[8] = {};
    EXPECT_EQ(server->getReader().read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(server->getWriter().write("pong!", 5), 5);
    EXPECT_EQ(client.getReader().read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "pong!");
    server->removeReference();
}

TEST_F(Sockets, ShortDeliveryOnANonBlockingSocketKeepsItOpen)
{
    hkBsdSocket listener;
    ASSERT_EQ(listener.startListening(0), HK_SUCCESS);
    hkBsdSocket client;
    ASSERT_EQ(client.connectTo("127.0.0.1", listener.getLocalPort()), HK_SUCCESS);
    auto* server = static_cast<hkBsdSocket*>(acceptWithin(listener));
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->setBlocking(0), HK_SUCCESS);

    char nothing[4];
    // A result of 0 has two meanings: no data yet, as here, or a closed peer, as at the end of
    // this test. isOpen tells them apart.
    EXPECT_EQ(server->receive(nothing, 4), 0);
    EXPECT_TRUE(server->isOpen()) << "would block is not a close";

    const std::string sixty(60, 's');
    ASSERT_EQ(client.getWriter().write(sixty.data(), 60), 60);
    waitReadable(*server);
    char buf[100];
    EXPECT_EQ(server->getReader().read(buf, 100), 60);
    EXPECT_TRUE(server->isOpen());
    EXPECT_TRUE(server->getReader().isOk());

    client.closeSocket();
    // poll also reports a peer's close as readable, so the receive below sees the close instead of
    // an empty queue.
    waitReadable(*server);
    EXPECT_EQ(server->receive(buf, 10), 0);
    EXPECT_FALSE(server->isOpen()) << "a peer close closes the socket";
    EXPECT_FALSE(server->getWriter().isOk());
    EXPECT_EQ(server->getWriter().write("x", 1), 0);
    server->removeReference();
}

TEST_F(Sockets, FailedConnectsCloseTheSocket)
{
    // Listening and closing again yields a port number that was free a moment ago, so the connect
    // should be refused.
    hkBsdSocket probe;
    ASSERT_EQ(probe.startListening(0), HK_SUCCESS);
    const int port = probe.getLocalPort();
    probe.closeSocket(); // nothing listens on this port now

    hkBsdSocket s;
    EXPECT_EQ(s.connectTo("127.0.0.1", port), HK_FAILURE);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.connectTo("999.1.2.3", port), HK_FAILURE) << "a text starting with a digit is never looked up by name";
    EXPECT_EQ(s.receive(nullptr, 4), 0);
}

TEST_F(Sockets, EventSelectionIsNotSupported)
{
    hkBsdSocket s;
    EXPECT_EQ(s.selectEvents(nullptr, 0x400, 15), HK_FAILURE);
}

int g_startups = 0;
void countStartup()
{
    ++g_startups;
}

TEST_F(Sockets, StartUpHookRunsOnceForTheFirstSocket)
{
    void (*savedHook)() = socketStartupHook;
    const hkBool savedStarted = socketsStarted;
    socketStartupHook = countStartup;
    // Earlier sockets may have set the flag already; clearing it makes the next constructor count
    // as the first. The hook itself does not touch the flag, so the check below shows that the
    // socket code sets it.
    socketsStarted = 0;
    g_startups = 0;
    {
        hkBsdSocket a;
        hkBsdSocket b;
    }
    EXPECT_EQ(g_startups, 1);
    EXPECT_TRUE(socketsStarted);
    socketStartupHook = savedHook;
    socketsStarted = savedStarted;
}

TEST_F(Sockets, ListeningBindsToLoopbackUnlessTheProgramSetsAnAddress)
{
    hkBsdSocket s;
    ASSERT_EQ(s.startListening(0), HK_SUCCESS);
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::getsockname(s.getHandle(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // s_addr is in network byte order while INADDR_LOOPBACK is in host order, so one side must be
    // converted.
    EXPECT_EQ(ntohl(addr.sin_addr.s_addr), INADDR_LOOPBACK);
    const char* saved = hkSocketListenAddress;
    hkSocketListenAddress = "not an address";
    // The socket was already listening, so this also shows that a failed restart leaves it closed.
    EXPECT_EQ(s.startListening(0), HK_FAILURE);
    EXPECT_FALSE(s.isOpen());
    hkSocketListenAddress = saved;
}

} // namespace
