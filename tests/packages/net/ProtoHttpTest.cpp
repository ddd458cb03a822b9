// HTTP client against our own loopback servers, plain and secure.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "NetTestKeys.h"
#include "NetTestSupport.h"
#include "SslTestServer.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetSocket.h"
#include "packages/net/ProtoHttp.h"

using namespace nettest;

namespace {

const char* kHttpHost = "accounts.nightrun.test";
using Reply = SslServerOptions::Reply;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A responder that takes whole requests (header and Content-Length body) and hands each to
// `handle`; every request text is recorded.
struct HttpServer {
    std::function<Reply(const std::string& request, int index)> handle;
    std::vector<std::string> requests;
    std::mutex lock;
    std::unique_ptr<SslTestServer> server;

    HttpServer(int connections, std::function<Reply(const std::string&, int)> h, bool secure = false)
        : handle(std::move(h))
    {
        SslServerOptions o;
        o.secure = secure;
        if (secure) {
            o.key = Key(1024, 65537, 1);
            const DemoAuthority& ca = DemoAuthorities()[0];
            o.chain = {Issue({"US", "", "", "Nightrun Test", "", kHttpHost}, *o.key, ca.name, *ca.key)};
        }
        o.connections = connections;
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
            int index;
            {
                std::lock_guard<std::mutex> g(lock);
                requests.push_back(request);
                index = int(requests.size()) - 1;
            }
            Reply r = handle(request, index);
            if (r.pieces.empty() && !r.close)
                r.pieces.push_back({}); // answered with nothing: keep serving
            return r;
        };
        server = std::make_unique<SslTestServer>(o);
    }
    uint16_t Port() const { return server->Port(); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(Port()) + path; }
    std::string Request(size_t k)
    {
        std::lock_guard<std::mutex> g(lock);
        return k < requests.size() ? requests[k] : std::string();
    }
};

Reply Ok(const std::string& body, bool close = false)
{
    return Reply{{B("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)}, close};
}

struct HttpFixture : ::testing::Test {
    RecordingAllocator alloc;
    ProtoHttpRef* http = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        InstallDemoAuthorities();
        http = ProtoHttpCreate(0);
        ASSERT_NE(nullptr, http);
    }
    void TearDown() override
    {
        ProtoHttpDestroy(http);
        ProtoSslSetAuthorities(nullptr, 0);
        NetSocketShutdown(0);
        EXPECT_TRUE(alloc.Live().empty()) << "blocks leaked";
    }
    // Updates until the request is done or failed; 'done'.
    int Finish()
    {
        WaitFor([&] { return ProtoHttpStatus(http, NetSel("done"), nullptr, 0) != 0; },
                [&] { ProtoHttpUpdate(http); });
        return ProtoHttpStatus(http, NetSel("done"), nullptr, 0);
    }
    // Reads the whole body; its text, or "<n>" for a negative result.
    std::string Body(int size = 65536)
    {
        std::vector<char> buf(size_t(size), 0);
        int r = 0;
        // 0 while incomplete, -3 while the header is still on its way.
        WaitFor([&] { return (r = ProtoHttpRecvAll(http, buf.data(), size)) != 0 && r != -3; },
                [&] { ProtoHttpUpdate(http); });
        return r > 0 ? std::string(buf.data(), size_t(r)) : "<" + std::to_string(r) + ">";
    }
};

} // namespace

TEST_F(HttpFixture, GetWritesTheRequestLinesAndReadsTheBody)
{
    HttpServer server(1, [](const std::string&, int) { return Ok("hello body"); });
    EXPECT_EQ(-2, ProtoHttpStatus(http, NetSel("body"), nullptr, 0)) << "before any header";
    ProtoHttpGet(http, server.Url("/path?q=1").c_str(), 0);
    EXPECT_EQ("hello body", Body());
    EXPECT_EQ(1, ProtoHttpStatus(http, NetSel("done"), nullptr, 0));
    EXPECT_EQ(200, ProtoHttpStatus(http, NetSel("code"), nullptr, 0));
    EXPECT_EQ(10, ProtoHttpStatus(http, NetSel("body"), nullptr, 0));
    const std::string expected = "GET /path?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                 "\r\nContent-Length: 0\r\nConnection: Close\r\n"
                                 "User-Agent: ProtoHttp 1.2/TW 6.3.6.0\r\nAccept: */*\r\n\r\n";
    EXPECT_EQ(expected, server.Request(0));
    char text[1024];
    EXPECT_EQ(0, ProtoHttpStatus(http, NetSel("rtxt"), text, sizeof(text)));
    EXPECT_EQ(expected, text);
    EXPECT_EQ(0, ProtoHttpStatus(http, NetSel("htxt"), text, sizeof(text)));
    EXPECT_EQ(0, std::strncmp(text, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", 37));
    EXPECT_EQ(-1, ProtoHttpRecv(http, text, 1, 10)) << "the body has ended";
}

TEST_F(HttpFixture, ChunkedBodyInPiecesReadsBackWhole)
{
    HttpServer server(1, [](const std::string&, int) {
        return Reply{{B("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"), B("lo\r\n1"),
                      B("0\r\n, chunked world!\r\n"), B("0\r\n\r\n")},
                     false};
    });
    ProtoHttpGet(http, server.Url("/c").c_str(), 0);
    EXPECT_EQ("hello, chunked world!", Body());
    EXPECT_EQ(1, ProtoHttpStatus(http, NetSel("done"), nullptr, 0)) << "the size-0 chunk ends the body";
}

TEST_F(HttpFixture, LargeChunkedBodyThroughASmallBuffer)
{
    std::string big;
    for (int k = 0; big.size() < 40000; ++k)
        big += std::to_string(k) + ",";
    HttpServer server(1, [&](const std::string&, int) {
        Reply r{{B("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")}, false};
        for (size_t at = 0; at < big.size(); at += 6000) {
            const std::string part = big.substr(at, 6000);
            char size[16];
            std::snprintf(size, sizeof(size), "%zx\r\n", part.size());
            r.pieces.push_back(B(size + part + "\r\n"));
        }
        r.pieces.push_back(B("0\r\n\r\n"));
        return r;
    });
    ProtoHttpGet(http, server.Url("/big").c_str(), 0);
    const std::string got = Body(int(big.size()) + 1);
    EXPECT_EQ(big.size(), got.size());
    EXPECT_TRUE(big == got);
}

TEST_F(HttpFixture, BodyWithoutLengthEndsWhenTheServerCloses)
{
    HttpServer server(1, [](const std::string&, int) {
        return Reply{{B("HTTP/1.0 200 OK\r\n\r\nfirst "), B("and last")}, true};
    });
    ProtoHttpGet(http, server.Url("/").c_str(), 0);
    EXPECT_EQ("first and last", Body());
    EXPECT_EQ(14, ProtoHttpStatus(http, NetSel("body"), nullptr, 0));
}

TEST_F(HttpFixture, ShortBodyFails)
{
    HttpServer server(1, [](const std::string&, int) {
        return Reply{{B("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this")}, true};
    });
    ProtoHttpGet(http, server.Url("/").c_str(), 0);
    EXPECT_EQ(-1, Finish());
    char buf[16];
    EXPECT_EQ(-2, ProtoHttpRecv(http, buf, 1, sizeof(buf)));
}

TEST_F(HttpFixture, KeepAliveReusesTheConnection)
{
    HttpServer server(1, [](const std::string&, int index) { return Ok("reply" + std::to_string(index)); });
    ProtoHttpControl(http, NetSel("keep"), 1, nullptr, nullptr);
    ProtoHttpGet(http, server.Url("/a").c_str(), 0);
    EXPECT_EQ("reply0", Body());
    ProtoHttpGet(http, server.Url("/b").c_str(), 0);
    EXPECT_EQ("reply1", Body()) << "the only connection the server accepts served both";
    EXPECT_EQ(std::string::npos, server.Request(0).find("Connection: Close"));
    EXPECT_EQ(std::string::npos, server.Request(1).find("Connection: Close"));
}

TEST_F(HttpFixture, WithoutKeepAliveEveryRequestClosesItsConnection)
{
    HttpServer server(2, [](const std::string&, int index) { return Ok("r" + std::to_string(index)); });
    for (int k = 0; k < 2; ++k) {
        ProtoHttpGet(http, server.Url("/").c_str(), 0);
        EXPECT_EQ("r" + std::to_string(k), Body());
        EXPECT_NE(std::string::npos, server.Request(size_t(k)).find("Connection: Close\r\n"));
    }
    EXPECT_TRUE(server.server->WaitSessions(2));
}

TEST_F(HttpFixture, RedirectsAreFollowedUpToTheMaximum)
{
    HttpServer target(1, [](const std::string&, int) { return Ok("moved here"); });
    const std::string to = target.Url("/new");
    HttpServer first(1, [&](const std::string&, int) {
        return Reply{{B("HTTP/1.1 301 Moved\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n")}, false};
    });
    ProtoHttpGet(http, first.Url("/old").c_str(), 0);
    EXPECT_EQ("moved here", Body());
    EXPECT_EQ(0, target.Request(0).find("GET /new HTTP/1.1\r\n"));

    // A server that redirects to itself: three redirects are followed, the fourth fails.
    HttpServer loop(4, [](const std::string&, int index) {
        return Reply{{B("HTTP/1.1 302 Found\r\nLocation: /hop" + std::to_string(index) +
                        "\r\nContent-Length: 0\r\n\r\n")},
                     false};
    });
    ProtoHttpGet(http, loop.Url("/start").c_str(), 0);
    EXPECT_EQ(-1, Finish());
    EXPECT_EQ(0, loop.Request(3).find("GET /hop2 HTTP/1.1\r\n"));
    EXPECT_EQ("", loop.Request(4));
}

TEST_F(HttpFixture, NoProgressTimesOut)
{
    HttpServer silent(1, [](const std::string&, int) { return Reply{{}, false}; });
    ProtoHttpControl(http, NetSel("time"), 150, nullptr, nullptr);
    ProtoHttpGet(http, silent.Url("/").c_str(), 0);
    EXPECT_EQ(-1, Finish());
    EXPECT_EQ(1, ProtoHttpStatus(http, NetSel("time"), nullptr, 0));
}

TEST_F(HttpFixture, HttpsGoesSecurelyToPort443)
{
    HttpServer server(1, [](const std::string&, int) { return Ok("secret page"); }, true);
    NetHostLookupSetResolver([](const char* name, uint32_t* address) {
        *address = kLoopback;
        return std::strcmp(name, kHttpHost) == 0;
    });
    NetAddressMapEntry map{kLoopback, 0xFFFFFFFF, kLoopback, 0, 443, server.Port()};
    ASSERT_EQ(0, NetSocketControl(nullptr, NetSel("+xam"), 0, &map, nullptr));
    ProtoHttpGet(http, ("https://" + std::string(kHttpHost) + "/secure").c_str(), 0);
    EXPECT_EQ("secret page", Body());
    char host[64];
    ProtoHttpStatus(http, NetSel("host"), host, sizeof(host));
    EXPECT_STREQ(kHttpHost, host);
    EXPECT_EQ(0, server.Request(0).find("GET /secure HTTP/1.1\r\nHost: accounts.nightrun.test:443\r\n"));
    NetSocketControl(nullptr, NetSel("-xam"), 0, &map, nullptr);
    NetHostLookupSetResolver(nullptr);
}

TEST_F(HttpFixture, PostHeadInformationalAndRefusedHeaders)
{
    HttpServer server(4, [](const std::string& request, int index) {
        if (index == 0) // POST: echo the body after an informational header
            return Reply{{B("HTTP/1.1 100 Continue\r\n\r\n"),
                          B("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n" + request.substr(request.size() - 3))},
                         false};
        if (index == 1)
            return Ok("not for HEAD");
        return Reply{{B("XYZ 200 OK\r\n\r\n")}, false};
    });
    ProtoHttpControl(http, NetSel("apnd"), 0, nullptr, (void*)"User-Agent: Other\r\nX-Test: 1\r\n");
    EXPECT_EQ(3, ProtoHttpPost(http, server.Url("/p").c_str(), "abc", 0, 0));
    EXPECT_EQ("abc", Body());
    char info[256];
    EXPECT_EQ(100, ProtoHttpStatus(http, NetSel("info"), info, sizeof(info)));
    EXPECT_EQ(0, ProtoHttpStatus(http, NetSel("info"), info, sizeof(info)));
    EXPECT_EQ(0, server.Request(0).find("POST /p HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, server.Request(0).find("Content-Length: 3\r\n"));
    EXPECT_EQ(std::string::npos, server.Request(0).find("ProtoHttp")) << "the caller's User-Agent wins";
    EXPECT_NE(std::string::npos, server.Request(0).find("X-Test: 1\r\n\r\nabc"));

    ProtoHttpGet(http, server.Url("/h").c_str(), 1);
    EXPECT_EQ(1, Finish());
    char buf[8];
    EXPECT_EQ(-4, ProtoHttpRecv(http, buf, 1, sizeof(buf)));
    EXPECT_EQ(0, server.Request(1).find("HEAD /h HTTP/1.1\r\n"));

    ProtoHttpGet(http, server.Url("/bad").c_str(), 0);
    EXPECT_EQ(-1, Finish()) << "a response must start with HTTP";
}

TEST(ProtoHttpUrl, Parts)
{
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"  http://example.test:8080/a/b?c", "http", "example.test", 8080, "/a/b?c"},
        {"https://secure.test/x", "https", "secure.test", 0, "/x"},
        {"plain.test", "", "plain.test", 0, "/"},
        {"http://h.test?q", "http", "h.test", 0, "?q"},
    };
    for (const Case& c : cases) {
        ProtoHttpUrl u;
        ProtoHttpParseUrl(c.url, &u);
        EXPECT_STREQ(c.scheme, u.scheme) << c.url;
        EXPECT_STREQ(c.host, u.host) << c.url;
        EXPECT_EQ(c.port, u.port) << c.url;
        EXPECT_STREQ(c.path, u.path) << c.url;
    }
}
