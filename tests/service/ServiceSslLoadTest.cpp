// Our service under many users over SSL 3.0 as the game's client speaks it: each user's account
// connection is the client's own framed stream (its SSL 3.0 handshake, the service's certificate
// checked against the service's authority, its framing), logs in, and chats with another user
// while the lobby's listing is read; every message arrives and the request latencies are printed.
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoFrame.h"
#include "packages/net/ProtoSslCert.h"
#include "service/NightrunService.h"
#include "service/ServiceRawClient.h"
#include "vorn/VornAccountServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The directory name differs from the one the other load test uses, so the two never share a
// database. As there, the leftovers of SQLite's log files are removed with the database, and the
// path is returned for a file that doesn't exist yet.
std::string SslLoadDb()
{
    namespace fs = std::filesystem;
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    const fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                         ("service-ssl-load-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "load.db").string();
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(db + suffix);
    return db;
}

// One user's account connection: the client's framed stream over SSL 3.0, requests matched to
// their replies by transaction id, pushes kept apart.
class SslUser {
public:
    // Nothing is waited for here: the connection and its handshake make progress while Pump is
    // called. If the stream can't be created, m_frame stays null, and then Send returns 0 and Pump
    // false, so the failure shows at the first request.
    explicit SslUser(uint16_t port) : m_frame(ProtoFrameCreate(65536))
    {
        if (m_frame == nullptr)
            return;
        ProtoFrameConnect(m_frame, "accounts.nightrun.test", 0x7F000001u, port);
        ProtoFrameSetSecure(m_frame, 1);
    }
    ~SslUser()
    {
        if (m_frame != nullptr)
            ProtoFrameDestroy(m_frame);
    }
    // The destructor destroys the stream, so a copy would destroy it a second time. This is also
    // why the test holds its users by pointer.
    SslUser(const SslUser&) = delete;
    SslUser& operator=(const SslUser&) = delete;

    // Ids start at 1, which leaves 0 free for two uses: the return value of a failed send and the
    // mark of a push. The first request goes out with code 0x40000001.
    uint32_t Send(const char (&kind)[5], const std::string& body)
    {
        const uint32_t tid = ++m_tid;
        if (m_frame == nullptr ||
            ProtoFrameSend(m_frame, vornserver::Kind(kind), 0x40000000u | tid, body.c_str(), -1) != 0)
            return 0;
        return tid;
    }
    // A reply has the top bit set and repeats the request's id in its low 24 bits: 0x80000001
    // answers id 1. Frames that don't match stay in m_frames, so a push arriving in between is
    // kept for AwaitPush. The id must stay below 2^24 for the comparison to hold.
    bool Await(uint32_t tid, vornserver::Frame& reply, int ms = 20000)
    {
        return Wait(
            [&] {
                for (size_t i = 0; i < m_frames.size(); ++i)
                    if ((m_frames[i].code & 0x00FFFFFFu) == tid && (m_frames[i].code & 0x80000000u) != 0) {
                        reply = m_frames[i];
                        m_frames.erase(m_frames.begin() + long(i));
                        return true;
                    }
                return false;
            },
            ms);
    }
    bool Request(const char (&kind)[5], const std::string& body, vornserver::Frame& reply, int ms = 20000)
    {
        const uint32_t tid = Send(kind, body);
        return tid != 0 && Await(tid, reply, ms);
    }
    // A push answers no request, so its low 24 bits are zero, and it is told apart by its TXN
    // field. The oldest match is taken and erased, so several pushes of the same name are handed
    // out one by one in order of arrival.
    bool AwaitPush(const std::string& txn, vornserver::Frame& push, int ms = 20000)
    {
        return Wait(
            [&] {
                for (size_t i = 0; i < m_frames.size(); ++i)
                    if ((m_frames[i].code & 0x00FFFFFFu) == 0 && m_frames[i].Field("TXN") == txn) {
                        push = m_frames[i];
                        m_frames.erase(m_frames.begin() + long(i));
                        return true;
                    }
                return false;
            },
            ms);
    }
    // Takes what has arrived; false once the stream is down.
    bool Pump()
    {
        if (m_frame == nullptr)
            return false;
        uint32_t kind = 0, code = 0;
        const char* body = nullptr;
        int n;
        // Peek shows the next frame without removing it, and a negative result means that none is
        // waiting. The body is copied into f before ProtoFrameRecv takes the frame off the stream.
        while ((n = ProtoFramePeek(m_frame, &kind, &code, &body)) >= 0) {
            // Synthetic frames are reports from the stream itself, not messages from the service.
            // They are never queued; only the disconnect is noted, and m_down is not cleared
            // again.
            if (kind == kFrameSynthetic) {
                if (code == kFrameDisconnected)
                    m_down = true;
            } else {
                vornserver::Frame f;
                f.kind = kind;
                f.code = code;
                f.body.assign(body, size_t(n));
                // Terminators at the end of the body are cut off, so that only the text of the
                // fields remains.
                while (!f.body.empty() && f.body.back() == '\0')
                    f.body.pop_back();
                m_frames.push_back(std::move(f));
            }
            // The frame's contents are already in hand, so no output is asked for. This call is
            // still what moves the stream on: without it Peek would show the same frame again and
            // the loop would not end.
            ProtoFrameRecv(m_frame, nullptr, nullptr, nullptr, 0);
        }
        return !m_down;
    }
    bool Secure() const { return m_frame != nullptr && ProtoFrameStatus(m_frame, NetSel("secu"), nullptr, 0) == 1; }

private:
    template <typename Done>
    bool Wait(Done done, int ms)
    {
        // Each turn takes in what has arrived, then tries the condition, and only then looks at
        // the clock, so the condition is tried at least once even with a time limit of 0. The
        // short sleep keeps the wait from using a whole processor.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (!Pump())
                return false;
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    ProtoFrameRef* m_frame = nullptr;
    uint32_t m_tid = 0;
    bool m_down = false;
    std::vector<vornserver::Frame> m_frames;
};

// The steps are joined by &&, so the first failure ends the login, and every errorCode check looks
// at the reply just before it, since r is reused. The order matters: the account has to exist
// before its login and the persona before its own. The id and the lobby key come from the last
// reply.
bool SslLogIn(SslUser& c, const std::string& nuid, const std::string& persona, int64_t* id, std::string* key)
{
    vornserver::Frame r;
    return c.Request("fsys", "TXN=Hello\n", r) &&
           c.Request("acct", "TXN=NuAddAccount\nnuid=" + nuid + "\npassword=secret-pw\n", r) &&
           !r.HasField("errorCode") &&
           c.Request("acct", "TXN=NuLogin\nreturnEncryptedInfo=0\nnuid=" + nuid + "\npassword=secret-pw\n", r) &&
           !r.HasField("errorCode") && c.Request("acct", "TXN=NuAddPersona\nname=" + persona + "\n", r) &&
           !r.HasField("errorCode") && c.Request("acct", "TXN=NuLoginPersona\nname=" + persona + "\n", r) &&
           !r.HasField("errorCode") && (*id = std::atoll(r.Field("userId").c_str())) != 0 &&
           !(*key = r.Field("lkey")).empty();
}

// Follows the same rounds as the load test without SSL, but every account connection does a full
// handshake with its certificate check. The lobby connections use the plain test client.
TEST(NightrunServiceLoad, ManyUsersOverSsl30LogInChatAndMatchmakeWithNoMessageLost)
{
    // NR_SERVICE_LOAD_SECONDS lengthens the chatting phase (a minute for a real load run).
    const char* secondsText = std::getenv("NR_SERVICE_LOAD_SECONDS");
    const double seconds = secondsText != nullptr ? std::atof(secondsText) : 2.0;
    constexpr int kUsers = 200;
    ASSERT_EQ(0, NetSocketStartup(0));
    nrservice::ServiceOptions options;
    options.databasePath = SslLoadDb();
    options.secure = true;
    options.accountPort = options.lobbyPort = options.filePort = 0;
    options.passwordIterations = 1000;
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    // The service's own authority is the only one accepted. It has to be in place before the first
    // SslUser is created, because the handshakes check the service's certificate against it.
    ProtoSslAuthority table[kProtoSslMaxAuthorities];
    ASSERT_EQ(1, ProtoSslAuthoritiesFromText(service.AuthorityText().c_str(), table, kProtoSslMaxAuthorities));
    ProtoSslSetAuthorities(table, 1);

    std::vector<std::unique_ptr<SslUser>> users;
    std::vector<std::unique_ptr<servicetest::RawClient>> lobbies;
    std::vector<int64_t> ids(kUsers);
    std::vector<double> latencies;
    for (int i = 0; i < kUsers; ++i) {
        users.push_back(std::make_unique<SslUser>(service.AccountPort()));
        std::string key;
        ASSERT_TRUE(SslLogIn(*users.back(), "ssl" + std::to_string(i) + "@example.org", "Secure" + std::to_string(i),
                             &ids[size_t(i)], &key))
            << i;
        // Asked after the login, when the handshake must be complete, to make sure the requests
        // really went over SSL.
        ASSERT_TRUE(users.back()->Secure()) << i;
        lobbies.push_back(std::make_unique<servicetest::RawClient>());
        ASSERT_TRUE(lobbies.back()->Dial(service.LobbyPort(), true));
        vornserver::Frame r;
        ASSERT_TRUE(lobbies.back()->Request("USER", "LKEY=" + key + "\n", r));
        ASSERT_EQ(0u, r.code);
    }
    // At least one secure session per user must have been counted.
    EXPECT_GE(service.Counters().secureSessions, uint64_t(kUsers));
    for (int i = 0; i < kUsers; i += 10) {
        vornserver::Frame r;
        ASSERT_TRUE(lobbies[size_t(i)]->Request("CGAM", "LID=1\nNAME=\"Secure " + std::to_string(i) + "\"\nPORT=" +
                                                             std::to_string(5000 + i) + "\nMAX-PLAYERS=8\n",
                                                r));
        ASSERT_EQ(0u, r.code);
    }
    uint64_t sent = 0, received = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    int round = 0;
    // The first round runs whatever the time setting says, so even with 0 seconds there are
    // latencies to sort and print.
    while (round == 0 || std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < kUsers; ++i) {
            const int to = (i + 1 + round) % kUsers;
            vornserver::Frame r;
            const auto t0 = std::chrono::steady_clock::now();
            ASSERT_TRUE(users[size_t(i)]->Request(
                "xmsg", "TXN=SendMessage\nmessageType=chat\nto.[]=1\nto.0=" + std::to_string(ids[size_t(to)]) +
                            "\nattachments.[]=1\nattachments.0.key=text\nattachments.0.value=s" +
                            std::to_string(round) + "\n",
                r))
                << "user " << i << " round " << round;
            latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            EXPECT_FALSE(r.HasField("errorCode"));
            ++sent;
            if (i % 10 == 5) {
                ASSERT_TRUE(lobbies[size_t(i)]->Request("GLST", "LID=1\n", r));
                EXPECT_EQ(std::to_string(kUsers / 10), r.Field("NUM-GAMES"));
            }
        }
        // While one user waits for a reply only that user's stream is pumped. Messages for the
        // others wait until their turn in this loop, and one that came in during a user's own
        // request is already in its m_frames.
        for (int i = 0; i < kUsers; ++i) {
            vornserver::Frame push;
            ASSERT_TRUE(users[size_t(i)]->AwaitPush("AsyncMessageEvent", push)) << "user " << i << " round " << round;
            EXPECT_EQ("s" + std::to_string(round), push.Field("attachments.0.value"));
            ++received;
        }
        ++round;
    }
    EXPECT_EQ(sent, received) << "no message lost";
    EXPECT_EQ(0u, service.Counters().refused);
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[size_t(q * double(latencies.size() - 1))]; };
    std::printf("service load over SSL 3.0: %d users, %llu messages in %d rounds; request latency p50 %.3f ms, "
                "p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                kUsers, (unsigned long long)sent, round, at(0.5), at(0.9), at(0.99), latencies.back());
    // The order of taking down matters: the users' streams are destroyed while the network layer
    // still runs, then the service stops, then the authority table is withdrawn before the local
    // array goes out of scope, and the network layer is shut down last.
    users.clear();
    lobbies.clear();
    service.Stop();
    ProtoSslSetAuthorities(nullptr, 0);
    NetSocketShutdown(0);
}

} // namespace
