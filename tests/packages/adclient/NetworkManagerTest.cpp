/*
 * Exercises the network manager, which carries queued requests over one connection at a time,
 * against loopback servers with scripted replies. A test points a server index at such a server,
 * submits a request and pumps ticks; the outcome reaches the recording owner through its
 * callbacks. NetFixture holds the managers, the session key and the owner, which share
 * process-wide state and so are set up and taken down around each test. The checks cover
 * connection reuse, send budgets, body framing, size limits, signatures and ticks that must not
 * block.
 */
#include "AdTestSupport.h"

#include "packages/adclient/NetworkManager.h"
#include "packages/adclient/Requests.h"
#include "packages/adclient/XVastaAdClient.h"

#include "ads/AdLoopbackServer.h"

#include "host/Thread.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <functional>

using namespace VastaAdClient3;
using adserver::Body;

namespace {

// The pair is generated on the first call and then shared, which spares a key generation for each
// server.
const adserver::KeyPair& NetKeys()
{
    static adserver::KeyPair keys = adserver::MakeKeyPair(1024);
    return keys;
}

// The loopback address as a number with the first octet in the top byte: 0x7F is 127.
constexpr uint32_t kLoopback = 0x7F000001u;

class NetFixture : public ::testing::Test {
protected:
    // The request queue is created before the network manager that takes requests from it;
    // TearDown goes the opposite way.
    void SetUp() override
    {
        CRequestManager::Create();
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_EQ(CNetworkManager::Initialize(VastaNetworkInit{}), 0u);
        // This must be the same text that PointAt gives the server, or neither side would accept
        // the other's signature.
        std::snprintf(Process().sessionKey, sizeof Process().sessionKey, "%s", "net-test-key");
        Process().sessionId = 9;
    }
    void TearDown() override
    {
        // The owner goes while both managers still exist, since it may hold requests that they
        // know.
        owner.reset();
        CNetworkManager::Cleanup();
        CRequestManager::Destroy();
        Process().sessionKey[0] = '\0';
        Process().sessionId = 0;
        // Some tests lower the response limit; putting 16 MiB back keeps that from reaching the
        // next test.
        Process().responseLimit = 16u << 20;
    }
    CNetworkManager& Net() { return *CNetworkManager::Instance(); }
    // Servers listen on a port known only at run time, so address, host name and port are entered
    // for the index here. Pointing an index at a second server replaces the first.
    void PointAt(uint32_t index, adserver::AdServer& server)
    {
        server.SetSessionKey("net-test-key");
        Net().SetServerAddress(index, kLoopback, "localhost");
        Net().SetServerPort(index, server.Port());
    }
    // Ticks until the condition holds or 30 s pass (far above an exchange with a loopback server,
    // even on a loaded machine); the longest single tick in ms.
    double Pump(const std::function<bool()>& done, int maxMs = 30000)
    {
        double longest = 0;
        auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(maxMs)) {
            auto t0 = std::chrono::steady_clock::now();
            Net().Tick();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            longest = ms > longest ? ms : longest;
            // The sleep lies outside the measured span, so the returned maximum counts time spent
            // in Tick alone.
            host::SleepMs(1);
        }
        return longest;
    }
    CRequestHeartbeat* Heartbeat()
    {
        CRequestHeartbeat* r = nullptr;
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_EQ(CRequestHeartbeat::Build(&r, owner.get()), 0u);
        EXPECT_EQ(r->Submit(), 0u);
        return r;
    }
    // The hash and size describe the media the caller expects, whatever the server really sends. A
    // test can thus ask for one body and be served another.
    CRequestDownloadBinary* Download(const std::string& media, const char* url)
    {
        uint8_t hash[20];
        unsigned int n = 0;
        EVP_Digest(media.data(), media.size(), hash, &n, EVP_sha1(), nullptr);
        CRequestDownloadBinary* r = nullptr;
        EXPECT_EQ(CRequestDownloadBinary::Build(&r, owner.get(), url, hash, uint32_t(media.size())), 0u);
        EXPECT_EQ(r->Submit(), 0u);
        return r;
    }
    // True from the first callback of either kind and from then on, so a test with a second
    // request counts the callbacks instead.
    bool Finished() const { return !owner->completed.empty() || !owner->failed.empty(); }
    // Held by pointer so that the table tests can start each case with a fresh owner and empty
    // records.
    std::unique_ptr<adtest::RecordingOwner> owner = std::make_unique<adtest::RecordingOwner>();
};

} // namespace

TEST(NetworkBudget, SendLimitTwoKilobytesSixteenMillisecondsIsThirtyTwoBytes)
{
    // Arguments are elapsed ms, limit in KB per second and a cap in bytes: 2 * 1024 * 16 / 1000 is
    // 32.768, cut down to 32.
    EXPECT_EQ(CNetworkManager::BudgetFor(16, 2, 8192), 32u);
    EXPECT_EQ(CNetworkManager::BudgetFor(1000, 1, 8192), 1024u);
    // A limit of 0 means unlimited, which leaves just the cap of 4096.
    EXPECT_EQ(CNetworkManager::BudgetFor(16, 0, 4096), 4096u);
    // No time has passed, so nothing may be sent yet, whatever the limit.
    EXPECT_EQ(CNetworkManager::BudgetFor(0, 8, 8192), 0u);
}

TEST_F(NetFixture, BudgetOutsideSendingAndReceivingIsAnError)
{
    // Nothing has been submitted, so the manager is neither sending nor receiving; it grants 0
    // bytes and records error 807.
    EXPECT_EQ(Net().Budget(true), 0u);
    EXPECT_EQ(Net().GetLastError(), 807u);
}

TEST_F(NetFixture, SignedExchangeCompletesAndTheConnectionIsReused)
{
    adserver::AdServer server(NetKeys());
    PointAt(ServerIndex::kImpression, server);
    Heartbeat();
    Pump([&] { return Finished(); });
    ASSERT_EQ(owner->completed.size(), 1u);
    Heartbeat();
    // Completions and failures are added up so that a failed second request ends the wait at once.
    Pump([&] { return owner->completed.size() + owner->failed.size() == 2; });
    EXPECT_EQ(owner->completed.size(), 2u);
    auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/impsrv/5/heartbeat");
    EXPECT_EQ(received[0].headers["Host"], "localhost:" + std::to_string(server.Port()));
    EXPECT_EQ(received[0].headers["User-Agent"], "Adclient Vasta Inc./3.5.1.32");
    EXPECT_EQ(received[0].headers["Content-Type"], "application/vasta");
    EXPECT_TRUE(received[0].signatureValid);
    // Both ends are asked: the server accepted one connection and the client connected once, for
    // two exchanges.
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(Net().ConnectCount(), 1u);
    // State 2 is the open, idle connection after an exchange; a closed one reads 0.
    EXPECT_EQ(Net().ConnectionState(), 2u);
}

TEST_F(NetFixture, ARequestToAnotherServerClosesTheConnectionFirst)
{
    adserver::AdServer a(NetKeys()), b(NetKeys());
    PointAt(ServerIndex::kImpression, a);
    PointAt(ServerIndex::kZone, b);
    Heartbeat();
    Pump([&] { return Finished(); });
    CRequestCloseSession* r = nullptr;
    ASSERT_EQ(CRequestCloseSession::Build(&r, owner.get()), 0u);
    // The close-session request goes to the zone server (index 3).
    ASSERT_EQ(r->ServerIndex(), 3u);
    ASSERT_EQ(r->Submit(), 0u);
    Pump([&] { return owner->completed.size() == 2; });
    EXPECT_EQ(owner->completed.size(), 2u);
    EXPECT_EQ(a.ConnectionCount(), 1u);
    EXPECT_EQ(b.ConnectionCount(), 1u);
    // There is one connection per server and no third: the change of server costs exactly one new
    // connect.
    EXPECT_EQ(Net().ConnectCount(), 2u);
}

TEST_F(NetFixture, ChunkedBodiesComplete)
{
    const std::string media = "ABCDEFGH";
    adserver::AdServer server(NetKeys(), [&](adserver::AdServer&, const adserver::HttpRequest&) {
        adserver::Reply r;
        r.body = media;
        // The chunks carry 5 and 3 bytes, together the 8 of the media; the chunk of size 0 ends
        // the body.
        r.chunks = {5, 3, 0};
        return r;
    });
    PointAt(ServerIndex::kMedia, server);
    // Without this the owner would release the request inside its callback, before the body can be
    // looked at.
    owner->keepCompleted = true;
    Download(media, "/media/one.dds");
    Pump([&] { return Finished(); });
    ASSERT_EQ(owner->completed.size(), 1u);
    ASSERT_EQ(owner->kept.size(), 1u);
    // Exactly 8 bytes: the chunk size lines and line ends must not end up in the data.
    EXPECT_EQ(owner->kept[0]->Length(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(owner->kept[0]->Data()), 8), media);
    EXPECT_EQ(server.Received()[0].method, "GET");
    EXPECT_EQ(server.Received()[0].path, "/media/one.dds");
}

TEST_F(NetFixture, HttpFailuresFailTheRequestWithCodeSix)
{
    // Each case pairs a scripted reply with the response limit in force for it.
    struct Case {
        const char* what;
        std::function<adserver::Reply()> reply;
        uint32_t limit;
    } cases[] = {
        {"404",
         [] {
             adserver::Reply r;
             r.status = 404;
             r.reason = "Not Found";
             return r;
         },
         16u << 20},
        {"closed before the announced length",
         [] {
             adserver::Reply r;
             r.body = std::string(100, 'x');
             r.closeAfter = 90; // the header and a few body bytes
             return r;
         },
         16u << 20},
        {"length beyond the limit",
         [] {
             adserver::Reply r;
             r.body = std::string(300, 'x');
             return r;
         },
         200},
        {"chunks beyond the limit",
         [] {
             adserver::Reply r;
             r.body = std::string(300, 'x');
             // Each chunk stays below the limit of 200 but their sum of 300 does not, so the limit
             // has to be applied to the running total.
             r.chunks = {150, 150, 0};
             return r;
         },
         200},
        {"a header that never ends",
         [] {
             adserver::Reply r;
             r.status = 200;
             // The reason text alone is 400 characters and the server closes after 380 bytes, so
             // the blank line that ends a header never arrives.
             r.reason = std::string(400, 'A');
             r.closeAfter = 380;
             return r;
         },
         200},
    };
    for (const Case& c : cases) {
        owner = std::make_unique<adtest::RecordingOwner>();
        XVastaAdClient::SetMaxResponseBytes(c.limit);
        adserver::AdServer server(NetKeys(), [&](adserver::AdServer&, const adserver::HttpRequest&) { return c.reply(); });
        PointAt(ServerIndex::kMedia, server);
        // The "x" bodies are meant to be turned down by the transfer itself; a wrong size or hash
        // of a complete body would give code 5 instead.
        Download(std::string(100, 'x'), "/m");
        Pump([&] { return Finished(); });
        ASSERT_EQ(owner->failed.size(), 1u) << c.what;
        EXPECT_EQ(owner->failed[0], 6u) << c.what;
        // Lets the connection close or fall idle before the server of this round is destroyed; the
        // wait is cut off after 200 ms.
        Pump([&] { return Net().ConnectionState() == 0 || Net().ConnectionState() == 2; }, 200);
    }
}

TEST_F(NetFixture, AServerWithoutAnAddressFailsTheRequestWithCodeTwo)
{
    Net().SetServerAddress(ServerIndex::kImpression, 0, nullptr);
    Heartbeat();
    // One tick is enough, because the missing address is noticed before any connection is tried.
    Net().Tick();
    ASSERT_EQ(owner->failed.size(), 1u);
    EXPECT_EQ(owner->failed[0], 2u);
    EXPECT_EQ(Net().GetLastError(), 801u);
}

TEST_F(NetFixture, NameLookupResolvesLocalhost)
{
    adserver::AdServer server(NetKeys());
    server.SetSessionKey("net-test-key");
    CAddressIndexPair pair{ServerIndex::kImpression, const_cast<char*>("localhost")};
    // The lookup is only started here. The heartbeat is submitted without waiting for it, and the
    // ticks in Pump carry both to their end.
    ASSERT_TRUE(Net().StartNameLookup(&pair, 1));
    Net().SetServerPort(ServerIndex::kImpression, server.Port());
    Heartbeat();
    Pump([&] { return Finished(); });
    ASSERT_EQ(owner->completed.size(), 1u);
    EXPECT_EQ(Net().ServerAddress(ServerIndex::kImpression), int64_t(kLoopback));
    char hostName[260];
    EXPECT_TRUE(Net().ServerHost(ServerIndex::kImpression, hostName));
    EXPECT_STREQ(hostName, "localhost");
}

TEST_F(NetFixture, SilentAndTricklingServersNeverHoldTheTick)
{
    adserver::AdServer silent(NetKeys(), [](adserver::AdServer&, const adserver::HttpRequest&) {
        adserver::Reply r;
        r.silence = true;
        return r;
    });
    PointAt(ServerIndex::kImpression, silent);
    Heartbeat();
    // A tick that waited for the answer would hold for the whole pass (the server never answers):
    // every tick ends far sooner, however loaded the machine.
    double longest = Pump([] { return false; }, 1000);
    EXPECT_LT(longest, 500.0);
    EXPECT_FALSE(Finished());
    // State 4 is the connection waiting for a reply.
    EXPECT_EQ(Net().ConnectionState(), 4u);
    // Dropped at shutdown: cancelled without callbacks, the connection closed.
    Net().DropCurrentRequest();
    EXPECT_EQ(Net().ConnectionState(), 0u);
    EXPECT_FALSE(Finished());

    adserver::AdServer trickle(NetKeys(), [](adserver::AdServer& s, const adserver::HttpRequest& q) {
        adserver::Reply r = adserver::DefaultReply(s, q);
        r.trickleBytes = 3;
        r.trickleDelayMs = 20;
        return r;
    });
    PointAt(ServerIndex::kImpression, trickle);
    Heartbeat();
    // The reply takes over 1 s to trickle in (3 bytes each 20 ms); no tick waits for it.
    longest = Pump([&] { return Finished(); });
    EXPECT_LT(longest, 500.0);
    EXPECT_EQ(owner->completed.size(), 1u);
}

TEST_F(NetFixture, ABadSignatureFailsTheRequestWithCodeFive)
{
    adserver::AdServer server(NetKeys(), [](adserver::AdServer&, const adserver::HttpRequest&) {
        adserver::Reply r;
        std::string wrong = "another-key";
        // The message is signed with a key other than the session's. The HTTP exchange itself
        // succeeds, so the failure is 5 and not the 6 of a broken transfer.
        r.body = Body().Message(215, &wrong);
        return r;
    });
    PointAt(ServerIndex::kImpression, server);
    Heartbeat();
    Pump([&] { return Finished(); });
    ASSERT_EQ(owner->failed.size(), 1u);
    EXPECT_EQ(owner->failed[0], 5u);
}

TEST_F(NetFixture, HeaderNamesMatchWhateverTheirCaseAndTheBlankAfterTheColon)
{
    const std::string media = "ABCDEFGH";
    // One set of header lines per case, with the chunk sizes when the body is chunked and the
    // failure code to expect.
    struct Case {
        const char* headers;
        std::vector<size_t> chunks;
        uint32_t failure; // 0: the download completes with the media
    } cases[] = {
        {"Content-Length: 8\r\n", {}, 0},
        {"content-length: 8\r\n", {}, 0},
        {"CONTENT-LENGTH:8\r\n", {}, 0},
        {"Content-length:\t8  \r\nContent-Type: application/vasta\r\n", {}, 0},
        {"transfer-encoding: Chunked\r\n", {5, 3, 0}, 0},
        {"Transfer-Encoding:chunked\r\n", {8, 0}, 0},
        // A header that only contains the name elsewhere is no length.
        {"X-Content-Length: 8\r\nContent-Length: 8\r\n", {}, 0},
        {"Content-Length: 8x\r\n", {}, 6},
        {"Content-Length: -8\r\n", {}, 6},
        {"Content-Length:\r\n", {}, 6},
        // A length beyond the response limit fails at once, whatever the server sends after it.
        {"Content-Length: 99999999999999999999\r\n", {}, 6},
    };
    for (const Case& c : cases) {
        owner = std::make_unique<adtest::RecordingOwner>();
        owner->keepCompleted = true;
        adserver::AdServer server(NetKeys(), [&](adserver::AdServer&, const adserver::HttpRequest&) {
            adserver::Reply r;
            // The body is right in every case, so a failure can only come from the header lines.
            r.body = media;
            r.chunks = c.chunks;
            r.headerLines = c.headers;
            return r;
        });
        PointAt(ServerIndex::kMedia, server);
        Download(media, "/media/one.dds");
        Pump([&] { return Finished(); });
        if (c.failure == 0) {
            ASSERT_EQ(owner->kept.size(), 1u) << c.headers;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(owner->kept[0]->Data()), owner->kept[0]->Length()), media)
                << c.headers;
        } else {
            ASSERT_EQ(owner->failed.size(), 1u) << c.headers;
            EXPECT_EQ(owner->failed[0], c.failure) << c.headers;
        }
        Pump([&] { return Net().ConnectionState() == 0 || Net().ConnectionState() == 2; }, 200);
    }
}

TEST_F(NetFixture, AHugeAnnouncedBodyFromAStallingServerFailsAtTheHeader)
{
    // The server announces far more than the limit and then sends nothing more: the header alone
    // fails the request, long before any time-out.
    XVastaAdClient::SetMaxResponseBytes(1000);
    adserver::AdServer server(NetKeys(), [](adserver::AdServer&, const adserver::HttpRequest&) {
        adserver::Reply r;
        r.headerLines = "Content-Length: 500000000\r\n";
        r.body = std::string(10, 'x');
        r.stallAfter = 50; // the 46-byte header and a few body bytes; the connection stays open
        return r;
    });
    PointAt(ServerIndex::kMedia, server);
    Download(std::string(10, 'x'), "/m");
    // Two seconds instead of the usual thirty: a client that waited for the rest of the body would
    // have no result by then, and the next check would fail.
    Pump([&] { return Finished(); }, 2000);
    ASSERT_EQ(owner->failed.size(), 1u);
    EXPECT_EQ(owner->failed[0], 6u);
}
