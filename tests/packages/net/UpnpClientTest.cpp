// The port mapper against a fake router on loopback: SSDP goes to 239.255.255.250:1900, which the
// socket layer's address map sends to the router's UDP socket; descriptions and SOAP go to the
// router's HTTP server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetTestSupport.h"
#include "SslTestServer.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetworkState.h"
#include "packages/net/UpnpClient.h"

using namespace nettest;

namespace {

using Reply = SslServerOptions::Reply;

std::string Service(const std::string& type, const std::string& control)
{
    return "<service><serviceType>" + type + "</serviceType><serviceId>x</serviceId><SCPDURL>/scpd.xml</SCPDURL>"
           "<controlURL>" + control + "</controlURL></service>";
}

std::string Description(int services)
{
    std::string list;
    for (int k = 0; k < services; ++k)
        list += Service("urn:schemas-upnp-org:service:WANIPConnection:1", "/ctl" + std::to_string(k));
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
           "<manufacturer>Nightrun</manufacturer><modelName>Router</modelName><modelNumber>7</modelNumber>"
           "<UDN>uuid:fake-router</UDN><serviceList>" +
           Service("urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1", "/common") + list +
           "</serviceList></device></deviceList></device></deviceList></device></root>";
}

std::string Envelope(const std::string& inner)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>";
}

Reply Http(int code, const std::string& body)
{
    const std::string text = "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    return Reply{{Bytes(text.begin(), text.end())}, false};
}

Reply Fault(int code)
{
    return Http(500, Envelope("<s:Fault><faultcode>s:Client</faultcode><detail><UPnPError><errorCode>" +
                              std::to_string(code) + "</errorCode></UPnPError></detail></s:Fault>"));
}

// The fake router: SSDP socket (answered from the test's own loop) and an HTTP server whose SOAP
// answers come from `soap` (action name, request) or default to success.
struct Router {
    int ssdp = -1;
    uint16_t ssdpPort = 0;
    std::vector<std::string> requests; // every HTTP request, in order
    std::mutex lock;
    std::function<Reply(const std::string& action, const std::string& request)> soap;
    int services = 1;
    std::unique_ptr<SslTestServer> http;

    Router()
    {
        ssdp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(ssdp, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(ssdp, reinterpret_cast<sockaddr*>(&a), &len);
        ssdpPort = ntohs(a.sin_port);
        SslServerOptions o;
        o.secure = false;
        o.connections = 64;
        o.respond = [this](std::string& pending) {
            const size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos)
                return Reply{};
            size_t body = 0;
            const size_t cl = pending.find("Content-Length: ");
            if (cl != std::string::npos && cl < end)
                body = std::stoul(pending.substr(cl + 16));
            if (pending.size() < end + 4 + body)
                return Reply{};
            const std::string request = pending.substr(0, end + 4 + body);
            pending.erase(0, end + 4 + body);
            {
                std::lock_guard<std::mutex> g(lock);
                requests.push_back(request);
            }
            if (request.rfind("GET /desc.xml", 0) == 0)
                return Http(200, Description(services));
            if (request.rfind("GET ", 0) == 0)
                return Http(200, "<scpd/>");
            const size_t hash = request.find('#');
            const std::string action = request.substr(hash + 1, request.find('"', hash) - hash - 1);
            if (soap)
                return soap(action, request);
            if (action == "GetExternalIPAddress")
                return Http(200, Envelope("<u:GetExternalIPAddressResponse xmlns:u=\"x\"><NewExternalIPAddress>"
                                          "10.1.2.3</NewExternalIPAddress></u:GetExternalIPAddressResponse>"));
            if (action == "GetSpecificPortMappingEntry")
                return Fault(714);
            return Http(200, Envelope("<u:" + action + "Response xmlns:u=\"x\"/>"));
        };
        http = std::make_unique<SslTestServer>(o);
    }
    ~Router() { close(ssdp); }
    // Reads one search request; its size, or 0 when none waits.
    int TakeSearch(sockaddr_in* from, std::string* text = nullptr)
    {
        char buf[2048];
        socklen_t len = sizeof(*from);
        const ssize_t n = recvfrom(ssdp, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(from), &len);
        if (n > 0 && text != nullptr)
            *text = std::string(buf, size_t(n));
        return n > 0 ? int(n) : 0;
    }
    void Answer(const sockaddr_in& to)
    {
        const std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
                                  "ST: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\nLocation: http://127.0.0.1:" +
                                  std::to_string(http->Port()) + "/desc.xml\r\n\r\n";
        sendto(ssdp, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> g(lock);
        return requests;
    }
    int Count(const std::string& action)
    {
        int n = 0;
        for (const std::string& r : Requests())
            if (r.find("#" + action + "\"") != std::string::npos)
                ++n;
        return n;
    }
};

struct UpnpFixture : ::testing::Test {
    RecordingAllocator alloc;
    ManualTick tick{100000};
    Router router;
    UpnpClient* upnp = nullptr;
    NetAddressMapEntry map{};
    void SetUp() override
    {
        ASSERT_EQ(0, NetworkStartup(nullptr));
        map = NetAddressMapEntry{kUpnpSsdpAddress, 0xFFFFFFFF, kLoopback, 0, kUpnpSsdpPort, router.ssdpPort};
        ASSERT_EQ(0, NetSocketControl(nullptr, NetSel("+xam"), 0, &map, nullptr));
        NetSocketControl(nullptr, NetSel("ladr"), int(0x7F000002), nullptr, nullptr);
        upnp = NetworkUpnpClient();
        ASSERT_NE(nullptr, upnp);
    }
    void TearDown() override
    {
        UpnpClientControl(upnp, NetSel("abrt"), 0, nullptr, nullptr);
        NetworkShutdown(nullptr);
        EXPECT_TRUE(alloc.Live().empty());
    }
    // Steps the client (answering searches) until it is idle with no macro left.
    bool Settle()
    {
        return WaitFor(
            [&] {
                return UpnpClientStatus(upnp, NetSel("idle"), nullptr, 0) == 1 &&
                       UpnpClientStatus(upnp, NetSel("macr"), nullptr, 0) == 0;
            },
            [&] {
                sockaddr_in from{};
                if (router.TakeSearch(&from) > 0)
                    router.Answer(from);
                UpnpClientUpdate(upnp);
            });
    }
    void Discover()
    {
        ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("macr"), int(NetSel("dscg")), nullptr, nullptr));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(kUpnpDiscovered | kUpnpDescribed | kUpnpHaveAddress, UpnpClientStatus(upnp, NetSel("stat"), nullptr, 0));
    }
};

} // namespace

TEST_F(UpnpFixture, DiscoverDescribeAndReadTheExternalAddress)
{
    Discover();
    EXPECT_EQ(int(0x0A010203), UpnpClientStatus(upnp, NetSel("extn"), nullptr, 0));
    char text[128];
    UpnpClientStatus(upnp, NetSel("dnam"), text, sizeof(text));
    EXPECT_STREQ("Nightrun Router 7", text);
    UpnpClientStatus(upnp, NetSel("durn"), text, sizeof(text));
    EXPECT_STREQ("uuid:fake-router", text);
    const auto requests = router.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0u, requests[0].find("GET /desc.xml HTTP/1.1\r\n"));
    EXPECT_EQ(0u, requests[1].find("POST /ctl0 HTTP/1.1\r\n")) << "the common-interface service is no connection";
    EXPECT_NE(std::string::npos,
              requests[1].find("SOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#GetExternalIPAddress\""));
    EXPECT_NE(std::string::npos, requests[1].find("  <u:GetExternalIPAddress xmlns:u=\"urn:schemas-upnp-org:"
                                                  "service:WANIPConnection:1\">\r\n  </u:GetExternalIPAddress>\r\n"));
}

TEST_F(UpnpFixture, LateRouterReceivesASecondRequestAt15Seconds)
{
    ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("disc"), 0, nullptr, nullptr));
    EXPECT_EQ(-1, UpnpClientControl(upnp, NetSel("gadr"), 0, nullptr, nullptr)) << "busy";
    sockaddr_in from{};
    std::string search;
    ASSERT_TRUE(WaitFor([&] { return router.TakeSearch(&from, &search) > 0; }, [&] { UpnpClientUpdate(upnp); }));
    ASSERT_EQ(132u, search.size()) << "the text and its NUL";
    EXPECT_EQ(0u, search.find("M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\n"));
    tick.Advance(14999);
    for (int k = 0; k < 50; ++k) {
        UpnpClientUpdate(upnp);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(0, router.TakeSearch(&from)) << "nothing before 15 s";
    tick.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return router.TakeSearch(&from) > 0; }, [&] { UpnpClientUpdate(upnp); }));
    router.Answer(from);
    ASSERT_TRUE(WaitFor([&] { return UpnpClientStatus(upnp, NetSel("disc"), nullptr, 0) == 1; },
                        [&] { UpnpClientUpdate(upnp); }));
    EXPECT_EQ(kUpnpDiscovered, UpnpClientStatus(upnp, NetSel("stat"), nullptr, 0));
}

TEST_F(UpnpFixture, CommandsNeedDiscoveryAndServices)
{
    EXPECT_EQ(-1, UpnpClientControl(upnp, NetSel("desc"), 0, nullptr, nullptr));
    EXPECT_EQ(-1, UpnpClientControl(upnp, NetSel("aprt"), 0, nullptr, nullptr));
    EXPECT_EQ(-1, UpnpClientControl(upnp, NetSel("zzzz"), 0, nullptr, nullptr));
    EXPECT_EQ(0, UpnpClientControl(upnp, NetSel("extp"), 4000, nullptr, nullptr)) << "settings are always taken";
    router.services = 5;
    Discover();
    // Five connection services: four are kept; the description's common interface is not one.
    const UpnpMacroRecord probe[] = {{NetSel("sdsc"), 0, nullptr, nullptr}, {0, 0, nullptr, nullptr}};
    ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("macr"), 0, nullptr, (void*)probe));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(0u, router.Requests().back().find("GET /scpd.xml HTTP/1.1\r\n"));
}

TEST_F(UpnpFixture, AddPortMappingRetriesWithLeaseZeroThenRemoteHostZero)
{
    Discover();
    router.soap = [](const std::string& action, const std::string&) {
        return action == "AddPortMapping" ? Fault(402) : Fault(714);
    };
    UpnpClientControl(upnp, NetSel("host"), int(0x0A000009), nullptr, nullptr);
    ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("macr"), int(NetSel("addp")), nullptr, nullptr));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(3, router.Count("AddPortMapping"));
    std::vector<std::string> adds;
    for (const std::string& r : router.Requests())
        if (r.find("#AddPortMapping\"") != std::string::npos)
            adds.push_back(r);
    ASSERT_EQ(3u, adds.size());
    EXPECT_NE(std::string::npos, adds[0].find("<NewLeaseDuration>14400</NewLeaseDuration>"));
    EXPECT_NE(std::string::npos, adds[0].find("<NewRemoteHost>10.0.0.9</NewRemoteHost>"));
    EXPECT_NE(std::string::npos, adds[1].find("<NewLeaseDuration>0</NewLeaseDuration>"));
    EXPECT_NE(std::string::npos, adds[1].find("<NewRemoteHost>10.0.0.9</NewRemoteHost>"));
    EXPECT_NE(std::string::npos, adds[2].find("<NewRemoteHost></NewRemoteHost>"));
    EXPECT_NE(std::string::npos, adds[2].find("<NewInternalClient>127.0.0.2</NewInternalClient>"));
    EXPECT_NE(std::string::npos, adds[2].find("<NewPortMappingDescription>Qv Tunnel</NewPortMappingDescription>"));
    EXPECT_EQ(402, UpnpClientStatus(upnp, NetSel("eror"), nullptr, 0));
    EXPECT_EQ(0, UpnpClientStatus(upnp, NetSel("stat"), nullptr, 0) & kUpnpMapped);
}

TEST_F(UpnpFixture, FaultCodesDecideTheRetries)
{
    Discover();
    struct Case {
        int first;
        int adds; // AddPortMapping requests until the client stops
        const char* lastLease;
    } cases[] = {{716, 1, "14400"}, {725, 2, "0"}, {726, 2, "14400"}};
    for (const Case& c : cases) {
        UpnpClientControl(upnp, NetSel("ldur"), 14400, nullptr, nullptr);
        UpnpClientControl(upnp, NetSel("host"), -1, nullptr, nullptr);
        int sent = 0;
        router.soap = [&](const std::string& action, const std::string&) {
            if (action != "AddPortMapping")
                return Fault(714);
            return ++sent == 1 ? Fault(c.first) : Http(200, Envelope("<u:AddPortMappingResponse/>"));
        };
        const int before = router.Count("AddPortMapping");
        ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("macr"), int(NetSel("addp")), nullptr, nullptr));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(c.adds, router.Count("AddPortMapping") - before) << c.first;
        EXPECT_NE(std::string::npos, router.Requests().back().find(std::string("<NewLeaseDuration>") + c.lastLease))
            << c.first;
        EXPECT_EQ(c.first != 716, (UpnpClientStatus(upnp, NetSel("stat"), nullptr, 0) & kUpnpMapped) != 0) << c.first;
    }
}

TEST_F(UpnpFixture, ExistingMappingIsDeletedBeforeTheAdd)
{
    Discover();
    router.soap = [](const std::string& action, const std::string&) {
        if (action == "GetSpecificPortMappingEntry")
            return Http(200, Envelope("<u:GetSpecificPortMappingEntryResponse><NewInternalPort>3658</NewInternalPort>"
                                      "<NewInternalClient>192.168.0.7</NewInternalClient><NewEnabled>1</NewEnabled>"
                                      "<NewPortMappingDescription>Qv Tunnel</NewPortMappingDescription>"
                                      "</u:GetSpecificPortMappingEntryResponse>"));
        return Http(200, Envelope("<u:" + action + "Response/>"));
    };
    ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("macr"), int(NetSel("addp")), nullptr, nullptr));
    ASSERT_TRUE(Settle());
    std::vector<std::string> actions;
    for (const std::string& r : router.Requests()) {
        const size_t hash = r.find('#');
        if (hash != std::string::npos)
            actions.push_back(r.substr(hash + 1, r.find('"', hash) - hash - 1));
    }
    ASSERT_GE(actions.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"GetSpecificPortMappingEntry", "DeletePortMapping", "AddPortMapping"}),
              std::vector<std::string>(actions.end() - 3, actions.end()));
    EXPECT_EQ(kUpnpMapped | kUpnpUnmapped,
              UpnpClientStatus(upnp, NetSel("stat"), nullptr, 0) & (kUpnpMapped | kUpnpUnmapped));
}

TEST_F(UpnpFixture, FaultWithoutAnErrorCodeLeavesZero)
{
    Discover();
    router.soap = [](const std::string&, const std::string&) {
        return Http(500, Envelope("<s:Fault><faultcode>s:Client</faultcode></s:Fault>"));
    };
    ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("gprt"), 0, nullptr, nullptr));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(0, UpnpClientStatus(upnp, NetSel("eror"), nullptr, 0));
    router.soap = [](const std::string&, const std::string&) { return Fault(716); };
    ASSERT_EQ(0, UpnpClientControl(upnp, NetSel("dprt"), 0, nullptr, nullptr));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(716, UpnpClientStatus(upnp, NetSel("eror"), nullptr, 0));
}
