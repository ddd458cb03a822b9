// HTTP client against our own loopback servers, plain and secure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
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
    // As Body, for bodies of megabytes: updates without sleeping between reads, within a minute.
    std::string LongBody(int size)
    {
        std::vector<char> buf(size_t(size), 0);
        int r = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (((r = ProtoHttpRecvAll(http, buf.data(), size)) == 0 || r == -3) &&
               std::chrono::steady_clock::now() < end) {
            ProtoHttpUpdate(http);
            std::this_thread::yield();
        }
        return r > 0 ? std::string(buf.data(), size_t(r)) : "<" + std::to_string(r) + ">";
    }
    // Updates until the server holds request `index`.
    bool Delivered(HttpServer& server, size_t index)
    {
        return WaitFor([&] { return !server.Request(index).empty(); }, [&] { ProtoHttpUpdate(http); });
    }
};

// A chunked answer: each part its own chunk (lower-case hexadecimal sizes), then the last chunk.
std::string HttpChunkedText(const std::vector<std::string>& parts)
{
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const std::string& part : parts) {
        char size[24];
        std::snprintf(size, sizeof(size), "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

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

TEST_F(HttpFixture, ChunkedAnswerEndsAtItsLastChunkWhenTheServerCloses)
{
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string whole = head + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    // closeMs: -1 keeps the connection open, 0 closes right after the answer (the test then lets
    // the server finish before the client reads anything), else closes that much later.
    struct Case {
        const char* name;
        std::string answer;
        int closeMs;
        const char* body; // "<-2>" for a failed request
    } cases[] = {
        {"closed at once", whole, 0, "hello world"},
        {"closed half a second later", whole, 500, "hello world"},
        {"kept open", whole, -1, "hello world"},
        {"last chunk without the empty line, closed", head + "5\r\nhello\r\n6\r\n world\r\n0\r\n", 0, "hello world"},
        {"upper-case size and an extension, closed", head + "B;name=value\r\nhello world\r\n0\r\n\r\n", 0,
         "hello world"},
        {"a Content-Length beside the chunks does not count, closed",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n"
         "0\r\n\r\n",
         0, "hello world"},
        {"closed inside a chunk", head + "5\r\nhello\r\n6\r\n wo", 0, "<-2>"},
        {"closed before the CR LF after a chunk", head + "5\r\nhello\r\n6\r\n world", 0, "<-2>"},
        {"closed before the last chunk", head + "5\r\nhello\r\n6\r\n world\r\n", 0, "<-2>"},
        {"closed inside the last chunk's size line", head + "5\r\nhello\r\n6\r\n world\r\n0", 0, "<-2>"},
        {"closed right after the header", head, 0, "<-2>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server(1, [&](const std::string&, int) {
            Reply r{{B(c.answer)}, c.closeMs >= 0};
            r.closeDelayMs = c.closeMs > 0 ? c.closeMs : 0;
            return r;
        });
        ProtoHttpGet(http, server.Url("/chunks").c_str(), 0);
        ASSERT_TRUE(Delivered(server, 0));
        if (c.closeMs == 0) {
            ASSERT_TRUE(server.server->WaitSessions(1)) << "the server answered and closed";
        }
        EXPECT_EQ(c.body, Body());
        EXPECT_EQ(c.body[0] == '<' ? -1 : 1, ProtoHttpStatus(http, NetSel("done"), nullptr, 0));
    }
}

TEST_F(HttpFixture, ChunkSizeLineCutByTheEndOfTheFullBufferIsReadOn)
{
    // The whole answer waits on the connection before the first read, so the client's 4096-byte
    // buffer fills completely each time it is emptied. A first chunk of each length in the range
    // puts the next chunk's size line at every place round the buffer's end, cut there for some
    // of them. A client that waits for bytes behind its full buffer never ends the body.
    const std::string tail(5000, 'z');
    for (size_t first = 3990; first <= 4090; ++first) {
        SCOPED_TRACE(first);
        const std::string head(first, 'a');
        const std::string answer = HttpChunkedText({head, "0123456789abcdef", tail});
        HttpServer server(1, [&](const std::string&, int) { return Reply{{B(answer)}, true}; });
        ProtoHttpGet(http, server.Url("/cut").c_str(), 0);
        ASSERT_TRUE(Delivered(server, 0));
        ASSERT_TRUE(server.server->WaitSessions(1)) << "the server answered and closed";
        const std::string want = head + "0123456789abcdef" + tail;
        const std::string got = Body();
        ASSERT_EQ(want.size(), got.size()) << got.substr(0, 8);
        ASSERT_TRUE(want == got);
        ASSERT_EQ(1, ProtoHttpStatus(http, NetSel("done"), nullptr, 0));
    }
}

TEST_F(HttpFixture, ChunkSizeLineAsLongAsTheBufferFails)
{
    // A size line (with an extension) that fills the whole buffer can never be read.
    const std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(9000, 'x') +
                               "\r\nhello\r\n0\r\n\r\n";
    HttpServer server(1, [&](const std::string&, int) { return Reply{{B(answer)}, false}; });
    ProtoHttpGet(http, server.Url("/long").c_str(), 0);
    EXPECT_EQ("<-2>", Body());
    EXPECT_EQ(-1, ProtoHttpStatus(http, NetSel("done"), nullptr, 0));
    EXPECT_EQ(0, ProtoHttpStatus(http, NetSel("time"), nullptr, 0)) << "refused, not timed out";
}

TEST_F(HttpFixture, MegabytesOfChunksReadBackWholeWhenTheServerClosesAtOnce)
{
    // Chunks of sizes around the client's 4096-byte buffer and far above it, in one write that the
    // server follows with its close.
    std::string text;
    std::vector<std::string> parts;
    const size_t sizes[] = {1, 4095, 4096, 4097, 65536, 12345, 300000, 2};
    uint32_t x = 7;
    for (size_t k = 0; text.size() < 3u * 1024 * 1024; ++k) {
        std::string part(sizes[k % std::size(sizes)], ' ');
        for (char& ch : part) {
            x = x * 1103515245u + 12345u;
            ch = char('a' + (x >> 16) % 26);
        }
        text += part;
        parts.push_back(part);
    }
    const std::string answer = HttpChunkedText(parts);
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes ? "closed at once" : "kept open");
        HttpServer server(1, [&](const std::string&, int) { return Reply{{B(answer)}, closes}; });
        ProtoHttpGet(http, server.Url("/big").c_str(), 0);
        const std::string got = LongBody(int(text.size()) + 1);
        EXPECT_EQ(text.size(), got.size());
        EXPECT_TRUE(text == got);
        EXPECT_EQ(1, ProtoHttpStatus(http, NetSel("done"), nullptr, 0));
        // Closed by the client in any case, so a server still writing is not left blocked.
        ProtoHttpControl(http, NetSel("disc"), 0, nullptr, nullptr);
    }
}

TEST_F(HttpFixture, RedirectAfterACloseGoesOnANewConnection)
{
    // The first answer is a redirect to the same server on a connection that is to close (the client
    // asked for the close, or the server announced it); the server closes it a little later without
    // reading more. With keep-alive and no close announced, the connection serves the redirect too.
    struct Case {
        const char* name;
        int keep;
        const char* connectionField;
        int connections;
    } cases[] = {
        {"the client asked for the close", 0, "", 2},
        {"the server announced its close", 1, "Connection: close\r\n", 2},
        {"kept alive", 1, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtoHttpControl(http, NetSel("keep"), c.keep, nullptr, nullptr);
        const bool closes = c.connections == 2;
        HttpServer server(c.connections, [&](const std::string& request, int) {
            if (request.find("GET /old ") == 0) {
                Reply r{{B("HTTP/1.1 301 Moved\r\nLocation: /new\r\n" + std::string(c.connectionField) +
                           "Content-Length: 0\r\n\r\n")},
                        closes};
                r.closeDelayMs = closes ? 300 : 0;
                return r;
            }
            return Ok("moved here");
        });
        ProtoHttpGet(http, server.Url("/old").c_str(), 0);
        EXPECT_EQ("moved here", Body());
        EXPECT_EQ(0, server.Request(1).find("GET /new HTTP/1.1\r\n"));
        ProtoHttpControl(http, NetSel("disc"), 0, nullptr, nullptr);
        EXPECT_TRUE(server.server->WaitSessions(c.connections));
    }
}

TEST_F(HttpFixture, BodyIsExactlyTheAnnouncedLength)
{
    std::string bytes;
    for (int k = 0; bytes.size() < 20000; ++k)
        bytes += char('A' + k % 23);
    struct Case {
        const char* name;
        std::string answer;
        bool close;
        std::string body;
        int length; // 'body' once done
    } cases[] = {
        {"300 bytes for 100", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + bytes.substr(0, 300), false,
         bytes.substr(0, 100), 100},
        {"300 bytes for 100, closed", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + bytes.substr(0, 300), true,
         bytes.substr(0, 100), 100},
        {"past the buffer", "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + bytes.substr(0, 10300), false,
         bytes.substr(0, 10000), 10000},
        {"HTTP/1.0 with length 0 and a body reads to the close", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc",
         true, "abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server(1, [&](const std::string&, int) { return Reply{{B(c.answer)}, c.close}; });
        ProtoHttpGet(http, server.Url("/length").c_str(), 0);
        const std::string got = Body();
        EXPECT_EQ(c.body.size(), got.size());
        EXPECT_TRUE(c.body == got);
        EXPECT_EQ(c.length, ProtoHttpStatus(http, NetSel("body"), nullptr, 0));
        EXPECT_EQ(1, ProtoHttpStatus(http, NetSel("done"), nullptr, 0));
    }

    // Announced as empty: the bytes after the header are no body.
    HttpServer empty(1, [&](const std::string&, int) {
        return Reply{{B("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" + bytes.substr(0, 50))}, false};
    });
    ProtoHttpGet(http, empty.Url("/empty").c_str(), 0);
    EXPECT_EQ(1, Finish());
    char none[64];
    EXPECT_EQ(-1, ProtoHttpRecv(http, none, 1, sizeof(none)));
    EXPECT_EQ(0, ProtoHttpStatus(http, NetSel("body"), nullptr, 0));

    // With keep-alive, the bytes past the body are not taken for the next answer.
    ProtoHttpControl(http, NetSel("keep"), 1, nullptr, nullptr);
    HttpServer kept(2, [&](const std::string&, int index) {
        return index == 0 ? Reply{{B("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirstHTTP/1.1 200 OK\r\n")}, false}
                          : Ok("second");
    });
    ProtoHttpGet(http, kept.Url("/1").c_str(), 0);
    EXPECT_EQ("first", Body());
    ProtoHttpGet(http, kept.Url("/2").c_str(), 0);
    EXPECT_EQ("second", Body());
}

TEST_F(HttpFixture, RecvAllIsZeroUntilTheBodyStarts)
{
    char buf[64];
    EXPECT_EQ(0, ProtoHttpRecvAll(http, buf, sizeof(buf))) << "no request yet";
    std::atomic<bool> answer{false};
    HttpServer server(1, [&](const std::string&, int) {
        WaitFor([&] { return answer.load(); });
        return Ok("late body");
    });
    ProtoHttpGet(http, server.Url("/").c_str(), 0);
    EXPECT_EQ(0, ProtoHttpRecvAll(http, buf, sizeof(buf))) << "the request has just started";
    ASSERT_TRUE(Delivered(server, 0));
    EXPECT_EQ(0, ProtoHttpRecvAll(http, buf, sizeof(buf))) << "waiting for the answer";
    EXPECT_EQ(-3, ProtoHttpRecv(http, buf, 1, sizeof(buf))) << "ProtoHttpRecv says: before the body";
    answer = true;
    int r = 0;
    EXPECT_TRUE(WaitFor([&] { return (r = ProtoHttpRecvAll(http, buf, sizeof(buf))) != 0; },
                        [&] { ProtoHttpUpdate(http); }));
    EXPECT_EQ(9, r);
    EXPECT_STREQ("late body", buf);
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
