// Firewall detection against a small fake router on loopback (SSDP answered from the test's loop,
// descriptions and the port-mapping calls from an HTTP server), with the clock in the test's hand:
// the states at the deadlines, the mapping found in the fore- and background, the router's name
// logged once, restarts, and the telemetry texts.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SslTestServer.h"
#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetworkState.h"
#include "packages/net/UpnpClient.h"
#include "packages/vorn/firewall/UpnpFirewallDetector.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace {

using FwReply = nettest::SslServerOptions::Reply;

FwReply FwHttp(const std::string& body)
{
    const std::string text = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return FwReply{{nettest::Bytes(text.begin(), text.end())}, false};
}

std::string FwEnvelope(const std::string& inner)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>";
}

struct FwRouter {
    int ssdp = -1;
    uint16_t ssdpPort = 0;
    std::unique_ptr<nettest::SslTestServer> http;

    FwRouter()
    {
        ssdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(ssdp, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        ::getsockname(ssdp, reinterpret_cast<sockaddr*>(&a), &len);
        ssdpPort = ntohs(a.sin_port);
        nettest::SslServerOptions o;
        o.secure = false;
        o.connections = 64;
        o.respond = [](std::string& pending) {
            const size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos)
                return FwReply{};
            size_t body = 0;
            const size_t cl = pending.find("Content-Length: ");
            if (cl != std::string::npos && cl < end)
                body = std::stoul(pending.substr(cl + 16));
            if (pending.size() < end + 4 + body)
                return FwReply{};
            const std::string request = pending.substr(0, end + 4 + body);
            pending.erase(0, end + 4 + body);
            if (request.rfind("GET /desc.xml", 0) == 0)
                return FwHttp(
                    "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                    "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
                    "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
                    "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
                    "<manufacturer>Nightrun</manufacturer><modelName>Gate</modelName><modelNumber>2</modelNumber>"
                    "<UDN>uuid:gate</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:"
                    "WANIPConnection:1</serviceType><serviceId>x</serviceId><SCPDURL>/scpd.xml</SCPDURL>"
                    "<controlURL>/ctl</controlURL></service></serviceList></device></deviceList></device>"
                    "</deviceList></device></root>");
            if (request.rfind("GET ", 0) == 0)
                return FwHttp("<scpd/>");
            const size_t hash = request.find('#');
            const std::string action = request.substr(hash + 1, request.find('"', hash) - hash - 1);
            if (action == "GetSpecificPortMappingEntry") {
                const std::string text = FwEnvelope("<s:Fault><detail><UPnPError><errorCode>714</errorCode>"
                                                    "</UPnPError></detail></s:Fault>");
                const std::string all = "HTTP/1.1 500 X\r\nContent-Length: " + std::to_string(text.size()) +
                                        "\r\n\r\n" + text;
                return FwReply{{nettest::Bytes(all.begin(), all.end())}, false};
            }
            if (action == "GetExternalIPAddress")
                return FwHttp(FwEnvelope("<u:GetExternalIPAddressResponse xmlns:u=\"x\"><NewExternalIPAddress>"
                                         "10.1.2.3</NewExternalIPAddress></u:GetExternalIPAddressResponse>"));
            return FwHttp(FwEnvelope("<u:" + action + "Response xmlns:u=\"x\"/>"));
        };
        http = std::make_unique<nettest::SslTestServer>(o);
    }
    ~FwRouter() { ::close(ssdp); }
    // Answers every waiting search.
    void AnswerSearches()
    {
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        while (::recvfrom(ssdp, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len) > 0) {
            const std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
                                      "ST: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\nLocation: http://127.0.0.1:" +
                                      std::to_string(http->Port()) + "/desc.xml\r\n\r\n";
            ::sendto(ssdp, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
            len = sizeof(from);
        }
    }
};

struct FwFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    vorntest::ManualTicks clock{100000};
    FwRouter router;
    NetAddressMapEntry map{};
    UpnpClient* upnp = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(0, NetworkStartup(nullptr));
        map = NetAddressMapEntry{kUpnpSsdpAddress, 0xFFFFFFFF, 0x7F000001, 0, kUpnpSsdpPort, router.ssdpPort};
        ASSERT_EQ(0, NetSocketControl(nullptr, NetSel("+xam"), 0, &map, nullptr));
        NetSocketControl(nullptr, NetSel("ladr"), int(0x7F000002), nullptr, nullptr);
        upnp = NetworkUpnpClient();
        ASSERT_NE(nullptr, upnp);
        // What going online starts: the client's own discovery, during which it refuses the
        // mapping request.
        ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("macr"), int(NetSel("dscg")), nullptr, nullptr));
    }
    void TearDown() override
    {
        UpnpClientControl(upnp, NetSel("abrt"), 0, nullptr, nullptr);
        NetworkShutdown(nullptr);
    }
    // Steps the port-mapping client (the router answering) until its command sequence is done.
    bool RouterFinishes()
    {
        return vorntest::PumpUntil(
            [&] {
                router.AnswerSearches();
                UpnpClientUpdate(upnp);
            },
            [&] {
                return UpnpClientStatus(upnp, NetSel("idle"), nullptr, 0) == 1 &&
                       UpnpClientStatus(upnp, NetSel("macr"), nullptr, 0) == 0;
            });
    }
};

TEST_F(FwFixture, ARouterConfirmingAfterTwoSecondsOpensTheFirewall)
{
    Vorn::ServiceHubImpl hub;
    Vorn::UpnpFirewallDetector detector(&hub);
    const uint32_t start = vorntest::ManualTicks::Now();
    detector.Start(10000, 4000, 30000);
    EXPECT_TRUE(hub.HasIdleClient(&detector));
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kDetecting, detector.GetState());
    vorntest::ManualTicks::SetTo(start + 1999);
    detector.Idle(vorntest::ManualTicks::Now());
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kDetecting, detector.GetState());
    vorntest::ManualTicks::SetTo(start + 2000);
    ASSERT_TRUE(RouterFinishes()) << "discovery";
    detector.Idle(vorntest::ManualTicks::Now());
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kDetecting, detector.GetState()) << "the mapping request is taken now";
    ASSERT_TRUE(RouterFinishes()) << "mapping";
    EXPECT_NE(0, UpnpClientStatus(upnp, NetSel("stat"), nullptr, 0) & kUpnpMapped);
    detector.Idle(vorntest::ManualTicks::Now() + 1);
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kPortMapped, detector.GetState());
    EXPECT_EQ(1, detector.GetFirewallType());
    EXPECT_TRUE(detector.Finished());
    EXPECT_NE(std::string::npos, runtime.log.text.find("UpnpFirewallDetector: Discovered uPnP Device: "));
    EXPECT_NE(std::string::npos, runtime.log.text.find("UpnpFirewallDetector: opened port successfully at time"));
    EXPECT_STREQ("open", Vorn::UpnpFirewallDetector::TypeName(detector.GetFirewallType()));
    // Later idles change nothing and the router's name is not logged again.
    const std::string before = runtime.log.text;
    detector.Idle(start + 40000);
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kPortMapped, detector.GetState());
    EXPECT_EQ(before, runtime.log.text);
}

TEST_F(FwFixture, WithoutARouterTheDeadlinesGiveStates2Then3)
{
    // Deadlines across the wrap of the 32-bit tick.
    vorntest::ManualTicks::SetTo(0xFFFFF000u);
    Vorn::ServiceHubImpl hub;
    Vorn::UpnpFirewallDetector detector(&hub);
    const uint32_t start = vorntest::ManualTicks::Now();
    detector.Start(10000, 4000, 30000);
    struct Step {
        uint32_t at;
        int32_t state;
    } steps[] = {{1, 1}, {3999, 1}, {4000, 2}, {29999, 2}, {30000, 3}, {31000, 3}};
    for (const Step& s : steps) {
        detector.Idle(start + s.at);
        EXPECT_EQ(s.state, detector.GetState()) << s.at;
    }
    EXPECT_FALSE(hub.HasIdleClient(&detector)) << "given up: out of the idle table";
    EXPECT_EQ(0, detector.GetFirewallType());
    EXPECT_STREQ("unknown", Vorn::UpnpFirewallDetector::TypeName(detector.GetFirewallType()));
}

TEST_F(FwFixture, AMappingConfirmedInTheBackgroundStillOpens)
{
    Vorn::ServiceHubImpl hub;
    Vorn::UpnpFirewallDetector detector(&hub);
    const uint32_t start = vorntest::ManualTicks::Now();
    detector.Start(10000, 4000, 30000);
    vorntest::ManualTicks::SetTo(start + 1000);
    ASSERT_TRUE(RouterFinishes()) << "discovery";
    detector.Idle(start + 1000); // the mapping request is taken; the router is slow to answer it
    detector.Idle(start + 4000);
    ASSERT_EQ(Vorn::UpnpFirewallDetector::kForegroundTimeout, detector.GetState());
    vorntest::ManualTicks::SetTo(start + 10000);
    ASSERT_TRUE(RouterFinishes()) << "mapping";
    detector.Idle(start + 10000);
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kPortMapped, detector.GetState());
    EXPECT_EQ(1, detector.GetFirewallType());
}

TEST_F(FwFixture, StartWhileRunningRestartsBothDeadlines)
{
    Vorn::ServiceHubImpl hub;
    Vorn::UpnpFirewallDetector detector(&hub);
    const uint32_t start = vorntest::ManualTicks::Now();
    detector.Start(10000, 4000, 30000);
    vorntest::ManualTicks::SetTo(start + 3000);
    detector.Start(10000, 4000, 30000);
    detector.Idle(start + 6999);
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kDetecting, detector.GetState());
    detector.Idle(start + 7000);
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kForegroundTimeout, detector.GetState());
    detector.Abort();
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kIdle, detector.GetState());
    EXPECT_FALSE(hub.HasIdleClient(&detector));
}

TEST(FirewallTelemetry, NamesOfTheTypes)
{
    const char* expected[] = {"unknown", "open", "simple", "strict", "unknown"};
    for (int t = 0; t < 5; ++t)
        EXPECT_STREQ(expected[t], Vorn::UpnpFirewallDetector::TypeName(t)) << t;
    EXPECT_STREQ("unknown", Vorn::UpnpFirewallDetector::TypeName(-1));
}

} // namespace

namespace {

TEST(FirewallWithoutClient, ADetectorWithoutAPortMapperCountsAsFinished)
{
    vorntest::VornRuntime runtime;
    Vorn::ServiceHubImpl hub;
    vorntest::Recorder().failAllocations = 1; // the port-mapping client cannot be made
    Vorn::UpnpFirewallDetector detector(&hub);
    vorntest::Recorder().failAllocations = 0;
    ASSERT_FALSE(detector.HasClient());
    detector.Start(10000, 4000, 30000);
    EXPECT_EQ(Vorn::UpnpFirewallDetector::kIdle, detector.GetState());
    EXPECT_FALSE(hub.HasIdleClient(&detector));
    EXPECT_TRUE(detector.Finished()) << "nothing to wait for";
    EXPECT_EQ(0, detector.GetFirewallType());
}

} // namespace
