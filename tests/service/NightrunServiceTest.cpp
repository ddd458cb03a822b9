// Our own online service: its SQLite store (salted hashes, bound parameters, a restart keeps
// everything), the real client creating an account and a persona and logging in again after the
// service restarted, a wrong password refused, malformed frames refused and logged while other
// clients go on being served.
#include "game/engine/Seam.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineNews.h"
#include "game/online/OnlineVornClient.h"
#include "net/DemoAuthorities.h"
#include "packages/net/ProtoSslCert.h"
#include "packages/vorn/VornOnlineSupport.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/presence/PresenceManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "service/NightrunService.h"
#include "service/ServiceRawClient.h"
#include "service/ServiceStore.h"
#include "vorn/VornAccountServer.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder for one test's database.
std::string SvcTempDb(const std::string& name)
{
    // The process id in the folder name keeps two test processes running at once apart, while
    // NIGHTRUN_TEST_TMP replaces just the parent folder. Tests in one process share the folder, so
    // each database needs its own name.
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                   ("service-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path db = dir / (name + ".db");
    // SQLite keeps a write-ahead log and its index beside the database. They go together with it,
    // because a leftover log could be replayed into a new database of the same name. Removing a
    // file that does not exist is no error here.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(db.string() + suffix);
    return db.string();
}

// Joins the file's bytes with those of its write-ahead log. A committed row can sit in the log
// before SQLite moves it into the main file, so a search of the main file alone could miss text
// that is already on disk. A file that cannot be opened adds nothing, which lets the authority
// test read a plain text file with the same function.
std::string SvcFileBytes(const std::string& path)
{
    std::string all;
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(path + suffix, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

// Port 0 leaves the choice of a free port to the system, so tests ask the started service for its
// ports instead of assuming them. The restart test puts the earlier account and lobby ports back
// in by hand.
nrservice::ServiceOptions SvcOptions(const std::string& db, bool secure)
{
    nrservice::ServiceOptions o;
    o.databasePath = db;
    o.secure = secure;
    o.accountPort = 0;
    o.lobbyPort = 0;
    o.filePort = 0;
    o.passwordIterations = 1000; // fast in tests; the hash's form is the same
    // The variable's presence is enough to turn this on; its value is not looked at.
    if (std::getenv("NR_SERVICE_LOG") != nullptr)
        o.log = [](const std::string& line) { std::fprintf(stderr, "service: %s\n", line.c_str()); };
    return o;
}

TEST(ServiceStore, PasswordsAreKeptOnlyAsSaltedHashesAndSurviveAReopen)
{
    const std::string db = SvcTempDb("store");
    int64_t first = 0;
    {
        // This store lives in the inner block, so its destructor has run before the file is
        // searched and opened again. What the second store finds must therefore have come from
        // disk.
        nrservice::ServiceStore store(1000);
        ASSERT_TRUE(store.Open(db)) << store.Error();
        first = store.AddAccount("driver@example.org", "hunter2-password", "US");
        EXPECT_GT(first, 0);
        // Zero is the refusal and a positive number the id, here and in the AddPersona,
        // CheckPassword and AccountOfToken checks below.
        EXPECT_EQ(0, store.AddAccount("DRIVER@example.org", "other", "US")) << "names are unique, any case";
        // Texts that would change a pasted statement are only data.
        const int64_t odd = store.AddAccount("x'); DROP TABLE accounts; --", "same-password", "");
        EXPECT_GT(odd, 0);
        EXPECT_GT(store.AddAccount("second@example.org", "hunter2-password", "GB"), 0);
        EXPECT_GT(store.AddPersona(first, "Blaze"), 0);
        EXPECT_EQ(0, store.AddPersona(odd, "blaze")) << "persona names are unique, any case";
    }
    const std::string bytes = SvcFileBytes(db);
    EXPECT_EQ(std::string::npos, bytes.find("hunter2-password")) << "no password in the clear";
    EXPECT_EQ(std::string::npos, bytes.find("same-password"));

    nrservice::ServiceStore store(1000);
    ASSERT_TRUE(store.Open(db)) << store.Error();
    EXPECT_EQ(first, store.CheckPassword("driver@example.org", "hunter2-password"));
    // Just the case of the last letter differs: passwords are compared with case, unlike account
    // and persona names.
    EXPECT_EQ(0, store.CheckPassword("driver@example.org", "hunter2-passworD"));
    EXPECT_EQ(0, store.CheckPassword("nobody@example.org", "hunter2-password"));
    // Finding the account by this name shows that the quote and the statement text were stored as
    // written and that the accounts table still exists.
    EXPECT_GT(store.CheckPassword("x'); DROP TABLE accounts; --", "same-password"), 0);
    ASSERT_EQ(1u, store.Personas(first).size());
    EXPECT_EQ("Blaze", store.Personas(first)[0].name);
    const std::string token = store.IssueToken(first);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(first, store.AccountOfToken(token));
    // One character too many must make the token unknown, so a match on its beginning is not
    // enough.
    EXPECT_EQ(0, store.AccountOfToken(token + "0"));
    // The store is still open here, so the new token's row may so far be in the write-ahead log
    // alone; SvcFileBytes reads that as well.
    EXPECT_EQ(std::string::npos, SvcFileBytes(db).find(token)) << "tokens are kept as hashes";
}

// ---- the real client against the service ----

struct SvcListener : vorntest::RecordingConnectionListener {
    // Searches everything recorded since the listener was made. Nothing in these tests empties the
    // record, so a call heard earlier satisfies a later wait at once, and each step has to wait
    // for a text of its own.
    bool Heard(const std::string& call) const
    {
        for (const auto& c : calls)
            if (c == call)
                return true;
        return false;
    }
    // For calls whose recorded arguments the test does not want to fix, such as the country list.
    // A recorded call shorter than the prefix simply does not match.
    bool HeardPrefix(const std::string& prefix) const
    {
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

// Plays the part of the game's main loop: the client moves on only while UpdateOnline is called,
// so each wait for it has to go through here. The condition is tested after an update and before
// the clock, so one that comes true in the last pass still counts. A slow `done` also slows the
// client, because both run on this thread.
bool SvcFrames(const std::function<bool()>& done, int limitMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        Seam<IOnline>::Get().UpdateOnline();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The game's client started against the service and connected as far as the login.
// The client trusts the service's own authority (installed from its settings text) when the
// service is secure, and speaks plain frames otherwise.
bool SvcConnect(const nrservice::NightrunService& service, SvcListener& listener, uint16_t gamePort = 0)
{
    // An empty authority text stands for a service started without `secure`, so this one value
    // decides both the authority table and the client's framing below.
    const bool secure = !service.AuthorityText().empty();
    if (secure) {
        ProtoSslAuthority table[kProtoSslMaxAuthorities];
        const int n = ProtoSslAuthoritiesFromText(service.AuthorityText().c_str(), table, kProtoSslMaxAuthorities);
        // The service has exactly one authority. Any other count means its text was not read as
        // intended, and the attempt ends before the client's settings are touched.
        if (n != 1)
            return false;
        ProtoSslSetAuthorities(table, n);
    }
    OnlineClientSettings settings;
    std::strcpy(settings.accountHost, "127.0.0.1");
    settings.accountPort = service.AccountPort();
    std::strcpy(settings.lobbyHost, "127.0.0.1");
    settings.lobbyPort = service.LobbyPort();
    // Both ends must agree: a client speaking plain frames to a secure account port is turned
    // away, as the last test shows with raw bytes.
    settings.secureStreamDisabled = !secure;
    settings.skipNetworkProbes = true;
    settings.gameListenPort = gamePort;
    if (std::getenv("NR_ONLINE_CLIENT_LOG") != nullptr)
        settings.debugOutput = [](const char* text) { std::fputs(text, stderr); };
    // The settings go in before the client is started, so that it starts with the ports this
    // service was given.
    SetOnlineClientSettings(settings);
    Seam<IOnline>::Get().InitOnline();
    if (!StartOnlineConnection())
        return false;
    // The listener is added before Connect, so that no callback of the connection attempt can be
    // lost. The connection manager is asked for after StartOnlineConnection has succeeded.
    Vorn::GetConnMgr()->AddListener(&listener);
    ConnectionSys::Get()->Connect();
    return SvcFrames([&] { return listener.Heard("OnLoginRequired"); });
}

// Takes the client down in the reverse order of SvcConnect. The listener goes first because it is
// a local of the calling test and must not be called once that test has moved on.
void SvcDisconnect(SvcListener& listener)
{
    if (Vorn::GetConnMgr() != nullptr)
        Vorn::GetConnMgr()->RemoveListener(&listener);
    if (IsOnlineLoggedIn()) {
        LogoutIfConnected();
        // The null test has to come first, since GetState needs an object; a ConnectionSys that is
        // already gone counts as logged out. The result is ignored: after five seconds the
        // connection is stopped either way.
        SvcFrames([] { return ConnectionSys::Get() == nullptr ||
                              ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; },
                  5000);
    }
    StopOnlineConnection();
    // The settings and the authority table belong to the whole process, so they are put back for
    // the next test, which may run its service the other way, plain instead of secure.
    SetOnlineClientSettings(OnlineClientSettings());
    ProtoSslSetAuthorities(nullptr, 0);
}

// Creates the account (country, terms, details) and the persona through the client; true once
// the client is online with it.
bool SvcCreateAndLogIn(SvcListener& listener, const char* nuid, const char* password, const char* persona)
{
    // Each step below waits for the callback that asks for the next one, since the client answers
    // over several updates. The first wait that runs out returns false, and the caller prints the
    // recorded calls to show how far it got.
    Vorn::ConnMgr* cm = Vorn::GetConnMgr();
    cm->StartAccountCreation();
    if (!SvcFrames([&] { return listener.HeardPrefix("OnCountryList"); }))
        return false;
    cm->SelectCountry("US");
    if (!SvcFrames([&] { return listener.HeardPrefix("OnTermsOfService"); }))
        return false;
    cm->AcceptTos(true);
    if (!SvcFrames([&] { return listener.Heard("OnAccountInfoRequired"); }))
        return false;
    Vorn::AccountInfo account;
    std::strcpy(account.name, nuid);
    std::strcpy(account.password, password);
    std::strcpy(account.country, "US");
    account.dateOfBirth.Set(5, 4, 1990);
    cm->CreateAccount(&account, 0);
    // A new account has no persona yet, so the list arrives empty. The exact text keeps this wait
    // apart from the one after AddPersona.
    if (!SvcFrames([&] { return listener.Heard("OnPersonaList()"); }))
        return false;
    Vorn::PersonaRecord record;
    std::strcpy(record.name, persona);
    cm->AddPersona(&record);
    // For the persona "Blaze" this waits for "OnPersonaList(Blaze)": the list has to hold that
    // name and no other.
    if (!SvcFrames([&] { return listener.Heard(std::string("OnPersonaList(") + persona + ")"); }))
        return false;
    cm->LoginPersona(persona);
    // The last step is read from the client's own state rather than from a recorded callback.
    return SvcFrames([] { return IsOnlineLoggedIn(); });
}

TEST(NightrunService, TheClientCreatesAnAccountOverSsl30AndLogsInAgainAfterARestartAWrongPasswordIsRefused)
{
    const std::string db = SvcTempDb("login");
    // These outlive the first service, so the second can be started on the same ports and its
    // authority compared with the first.
    uint16_t accountPort = 0, lobbyPort = 0;
    std::string authority;
    {
        // The inner block ends this service before the second one starts, which frees both ports
        // and the database file for it.
        nrservice::NightrunService service(SvcOptions(db, true));
        ASSERT_TRUE(service.Start());
        accountPort = service.AccountPort();
        lobbyPort = service.LobbyPort();
        authority = service.AuthorityText();
        ASSERT_FALSE(authority.empty());
        SvcListener listener;
        ASSERT_TRUE(SvcConnect(service, listener));
        ASSERT_TRUE(SvcCreateAndLogIn(listener, "driver@example.org", "hunter2-pw", "Blaze"))
            << ::testing::PrintToString(listener.calls);
        EXPECT_STREQ(Seam<IOnline>::Get().LocalUserName(), "Blaze");
        EXPECT_GE(Seam<IOnline>::Get().LocalUserId(), 100000u) << "the persona's id";
        // Logging out first puts the whole session into the log before it is searched for the
        // password.
        SvcDisconnect(listener);
        for (const std::string& line : service.LogLines())
            EXPECT_EQ(std::string::npos, line.find("hunter2-pw")) << line;
        // Creating the account, adding the persona and entering with it count as one login
        // together.
        EXPECT_EQ(1u, service.Counters().logins);
        EXPECT_EQ(1u, service.Counters().secureSessions) << "the account service was reached over SSL 3.0";
    }

    // The same ports and file after a restart: the account and its persona are still there.
    nrservice::ServiceOptions options = SvcOptions(db, true);
    options.accountPort = accountPort;
    options.lobbyPort = lobbyPort;
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    // A client that installed the authority text before the restart can go on using it, so the key
    // must outlast the service object.
    EXPECT_EQ(authority, service.AuthorityText()) << "the same authority after a restart";
    {
        SvcListener listener;
        ASSERT_TRUE(SvcConnect(service, listener));
        // The wrong and the right password are tried over one connection: a refusal must leave it
        // usable. The 122 is also the errorCode of the refused NuLogin in the malformed-frames
        // test.
        Vorn::GetConnMgr()->Login("driver@example.org", "wrong-pw", 0);
        EXPECT_TRUE(SvcFrames([&] { return listener.Heard("OnLoginFailed(122)"); }))
            << ::testing::PrintToString(listener.calls);
        EXPECT_FALSE(IsOnlineLoggedIn());
        Vorn::GetConnMgr()->Login("driver@example.org", "hunter2-pw", 0);
        // No persona is added in this run, so the name can come from nowhere but the database.
        ASSERT_TRUE(SvcFrames([&] { return listener.Heard("OnPersonaList(Blaze)"); }))
            << ::testing::PrintToString(listener.calls);
        Vorn::GetConnMgr()->LoginPersona("Blaze");
        EXPECT_TRUE(SvcFrames([] { return IsOnlineLoggedIn(); }));
        EXPECT_STREQ(Seam<IOnline>::Get().LocalUserName(), "Blaze");
        SvcDisconnect(listener);
    }
    bool refusedLogged = false;
    for (const std::string& line : service.LogLines())
        refusedLogged = refusedLogged || line.find("login refused") != std::string::npos;
    EXPECT_TRUE(refusedLogged);
}

// ---- malformed frames ----

int SvcDial(uint16_t port)
{
    // Returns a connected loopback descriptor that the caller closes, or -1. Success means the
    // system completed the connection, not that the service has taken it up yet; the test of the
    // connection limit therefore waits for the counter before it dials once more.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What arrives within `ms`; `closed` tells whether the peer closed the connection.
std::string SvcReceive(int fd, int ms, bool* closed)
{
    std::string got;
    *closed = false;
    // Data arriving does not end the wait; the peer closing or the time running out does. Callers
    // that must react quickly therefore pass a short slice and loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Ten milliseconds at a time, so that a quiet connection still lets the loop notice its
        // deadline.
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        // Zero is an orderly close and a negative result is, for instance, a reset, which TCP
        // sends when a socket is closed with unread bytes. Both count as closed, because a service
        // refusing a frame may end the connection either way.
        if (n <= 0) {
            *closed = true;
            break;
        }
        got.append(buffer, size_t(n));
    }
    return got;
}

// Makes a header without a body whose length field says whatever the test wants. EncodeFrame fills
// in the true length first, and the loop then overwrites it.
std::string SvcHeader(const char (&kind)[5], uint32_t code, uint32_t total)
{
    vornserver::Frame f;
    f.kind = vornserver::Kind(kind);
    f.code = code;
    std::string bytes = vornserver::EncodeFrame(f);
    // Bytes 8 to 11 hold the total, highest byte first. A total of 5 becomes 00 00 00 05, and 1u
    // << 30 becomes 40 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[size_t(8 + i)] = char(total >> (24 - 8 * i));
    return bytes;
}

TEST(NightrunService, MalformedFramesAreRefusedAndLoggedAndOtherClientsAreStillServed)
{
    // The service runs plain here, so the forged bytes reach the frame reader and not the SSL
    // handshake.
    nrservice::NightrunService service(SvcOptions(SvcTempDb("malformed"), false));
    ASSERT_TRUE(service.Start());
    // Two cases for each port. Just the header is sent, so the service has to refuse on the
    // announced total alone, without waiting for a body.
    struct Case {
        const char* name;
        bool lobby;
        std::string bytes;
    } cases[] = {
        {"a total below the header", false, SvcHeader("fsys", 1, 5)},
        {"a total above the limit", false, SvcHeader("acct", 1, 0x7FFFFFFF)},
        {"a lobby frame of length zero", true, SvcHeader("CONN", 0x40000000, 0)},
        {"a lobby frame far too long", true, SvcHeader("USER", 0x40000000, 1u << 30)},
    };
    for (const Case& c : cases) {
        const int fd = SvcDial(c.lobby ? service.LobbyPort() : service.AccountPort());
        ASSERT_GE(fd, 0);
        // MSG_NOSIGNAL turns a write to a connection the service has already closed into an error;
        // otherwise SIGPIPE would end the whole test process.
        ASSERT_EQ(ssize_t(c.bytes.size()), ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL));
        bool closed = false;
        SvcReceive(fd, 2000, &closed);
        EXPECT_TRUE(closed) << c.name;
        ::close(fd);
    }
    // Read before the forged requests below, so the count stands for the four cases alone.
    EXPECT_EQ(4u, service.Counters().refused);
    int logged = 0;
    for (const std::string& line : service.LogLines())
        logged += line.find("refused a malformed") != std::string::npos ? 1 : 0;
    EXPECT_EQ(4, logged);

    // Forged contents inside well-formed frames get error replies, never a crash: requests before
    // a login, huge list counts, an unknown kind, a lobby request without a login key.
    const int fd = SvcDial(service.AccountPort());
    ASSERT_GE(fd, 0);
    // All four requests are joined and sent at once, so the service has to split the stream
    // itself. The replies are checked by position and must come back in the order of the requests.
    std::string requests;
    // In order: a request that needs a login, a list that claims 99999999999 entries (more than 32
    // bits hold) but brings one, and a login whose name has a broken percent escape.
    for (const char* body : {"TXN=NuGetPersonas\n", "TXN=SendMessage\nto.[]=99999999999\nto.0=1\n",
                             "TXN=NuLogin\nnuid=\"%zz%\nencryptedInfo=\n"}) {
        vornserver::Frame f;
        f.kind = vornserver::Kind(std::strstr(body, "Send") != nullptr ? "xmsg" : "acct");
        f.code = 0x40000001u;
        f.body = body;
        requests += vornserver::EncodeFrame(f);
    }
    vornserver::Frame hello;
    hello.kind = vornserver::Kind("fsys");
    hello.code = 0x40000002u;
    // Hello comes last, so its ordinary reply shows that the connection outlived the three errors
    // before it.
    hello.body = "TXN=Hello\n";
    requests += vornserver::EncodeFrame(hello);
    ASSERT_EQ(ssize_t(requests.size()), ::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL));
    std::string got;
    std::vector<vornserver::Frame> replies;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // `got` and `replies` are carried over from pass to pass, so a reply cut in two by the network
    // is completed by a later receive. The time limit ends the loop when fewer than four arrive.
    while (replies.size() < 4 && std::chrono::steady_clock::now() < end) {
        bool closed = false;
        got += SvcReceive(fd, 50, &closed);
        ASSERT_FALSE(closed);
        ASSERT_TRUE(vornserver::DecodeFrames(got, replies));
    }
    ::close(fd);
    ASSERT_EQ(4u, replies.size());
    EXPECT_EQ("100", replies[0].Field("errorCode")) << "not logged in";
    EXPECT_EQ("100", replies[1].Field("errorCode"));
    EXPECT_EQ("122", replies[2].Field("errorCode"));
    EXPECT_EQ("Hello", replies[3].Field("TXN"));
    // The options asked for port 0, so the reply must name the port really in use; this is how a
    // client learns where the lobby is.
    EXPECT_EQ(std::to_string(service.LobbyPort()), replies[3].Field("corvelPort"));
}

TEST(NightrunService, TheClientsPublishedPresenceReachesAUserWatchingIt)
{
    nrservice::NightrunService service(SvcOptions(SvcTempDb("presence"), false));
    ASSERT_TRUE(service.Start());
    SvcListener listener;
    ASSERT_TRUE(SvcConnect(service, listener));
    ASSERT_TRUE(SvcCreateAndLogIn(listener, "ann@example.org", "ann-password", "Annie"));
    const uint64_t annie = Seam<IOnline>::Get().LocalUserId();

    // The game's client exists once per process, so the second user is a raw client speaking
    // frames directly.
    servicetest::RawClient bob;
    ASSERT_TRUE(bob.Dial(service.AccountPort(), false));
    int64_t bobId = 0;
    std::string key;
    ASSERT_TRUE(servicetest::RawLogIn(bob, "bob@example.org", "Bobby", &bobId, &key));
    vornserver::Frame r, push;
    ASSERT_TRUE(bob.Request("pres", "TXN=PresenceSubscribe\nrequests.[]=1\nrequests.0.userId=" +
                                        std::to_string(annie) + "\n",
                            r));
    // Subscribing alone brings a first push, marked as initial, before Annie's client has
    // published anything.
    ASSERT_TRUE(bob.AwaitPush("AsyncPresenceStatusEvent", push));
    EXPECT_EQ("1", push.Field("initial"));
    EXPECT_EQ("Annie", push.Field("owner.name"));

    auto* presence = static_cast<Vorn::PresenceManager*>(
        Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kPresenceManager));
    ASSERT_NE(presence, nullptr);
    Vorn::LocalPresence* local = presence->GetLocalPresence();
    local->SetShow(Vorn::kPresenceGame);
    local->SetStatusText("Racing the docks");
    local->SetJoinable(true);
    // The setters are followed by a single Publish, and the one push awaited next must carry all
    // three values: show, status text and the joinable attribute.
    local->Publish();
    // The limit of 1 keeps each wait for Bob short. UpdateOnline has to go on running on this same
    // thread between the waits, or the client's own message might not get out.
    EXPECT_TRUE(SvcFrames([&] { return bob.AwaitPush("AsyncPresenceStatusEvent", push, 1); }));
    EXPECT_EQ(std::to_string(annie), push.Field("owner.id"));
    EXPECT_EQ("game", push.Field("status.show"));
    EXPECT_EQ("Racing the docks", push.Field("status.status"));
    EXPECT_EQ("true", push.Field("status.attributes.{joinable}"));
    SvcDisconnect(listener);
    // The client is stopped by now and needs no more updates, so this can wait on Bob alone. The
    // service itself has to announce that Annie is gone.
    EXPECT_TRUE(bob.AwaitPush("AsyncPresenceStatusEvent", push));
    EXPECT_EQ("disc", push.Field("status.show")) << "gone with the client";
}

TEST(NightrunService, TheClientFetchesItsNewsFromTheFileServiceAfterLoggingIn)
{
    nrservice::NightrunService service(SvcOptions(SvcTempDb("news"), false));
    ASSERT_TRUE(service.Start());
    const std::string base = "http://127.0.0.1:" + std::to_string(service.FilePort()) + "/news/";
    // Set before the client connects, because the fetch follows the login without a further call
    // from the test.
    OnlineNews::SetBaseAddress(base.c_str());
    char address[256];
    OnlineNews::FormatAddress(address);
    ASSERT_EQ(0, std::strncmp(address, base.c_str(), base.size())) << address;
    const std::string text = "Tonight: the docks sprint is open to all drivers.";
    // The file's path on the service: the address after "http://host:port".
    const std::string path = std::string(address).substr(base.size() - std::strlen("/news/"));
    // With port 8080 the base has 27 characters and "/news/" has 6, so the path starts at
    // character 21, the slash after the port. Taking the name from FormatAddress publishes the
    // text exactly where the client will look.
    ASSERT_TRUE(service.Publish(path, text)) << path;
    EXPECT_FALSE(service.Publish("/news/../secret", "x")) << "no way out of the published tree";
    // A path has to start with a slash.
    EXPECT_FALSE(service.Publish("news.txt", "x"));

    SvcListener listener;
    ASSERT_TRUE(SvcConnect(service, listener));
    ASSERT_TRUE(SvcCreateAndLogIn(listener, "reader@example.org", "reader-pw", "Reader"));
    // The object may not exist during the first updates, so null counts as not ready yet.
    EXPECT_TRUE(SvcFrames([] { return OnlineNews::Get() != nullptr && OnlineNews::Get()->IsReady(); }));
    // The expectation above does not end the test when it fails, so the pointer is checked again
    // before use.
    if (OnlineNews::Get() != nullptr) {
        EXPECT_STREQ(text.c_str(), OnlineNews::Get()->Text());
    }
    SvcDisconnect(listener);
    // The address names this service's port and is held for the whole process, so it is withdrawn
    // before the next test.
    OnlineNews::SetBaseAddress(nullptr);

    // Over a bare connection: a missing file, a method other than GET, a request line that is
    // not HTTP.
    const struct {
        // A std::string, because the last request is put together at run time: 4 + 9000 + 2 = 9006
        // bytes and no empty line. The service has to refuse it for its size instead of waiting
        // for the headers to end.
        std::string request;
        const char* status;
    } cases[] = {
        {"GET /news/none.txt HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
        {"PUT /news/a.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 405"},
        {"HELLO\r\n\r\n", "HTTP/1.1 400"},
        {"GET /../../etc/passwd HTTP/1.0\r\n\r\n", "HTTP/1.1 404"},
        {"GET " + std::string(9000, 'a') + "\r\n", "HTTP/1.1 431"},
    };
    for (const auto& c : cases) {
        const int fd = SvcDial(service.FilePort());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ssize_t(c.request.size()), ::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL));
        bool closed = false;
        const std::string got = SvcReceive(fd, 2000, &closed);
        // Finding the status at position 0 means the reply begins with it. The service must also
        // close after answering, which is checked next.
        EXPECT_EQ(0u, got.find(c.status)) << got.substr(0, 40);
        EXPECT_TRUE(closed);
        ::close(fd);
    }
}

TEST(NightrunService, SurplusAndSilentConnectionsAreClosedAndLogged)
{
    nrservice::ServiceOptions options = SvcOptions(SvcTempDb("limits"), false);
    // The limit covers both ports together: one connection to each uses it up, and the third is
    // surplus although its port has just one other.
    options.maxConnections = 2;
    options.idleTimeoutMs = 300;
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    const int first = SvcDial(service.AccountPort());
    const int second = SvcDial(service.LobbyPort());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Both are served before the third arrives.
    while (service.Counters().connections < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int third = SvcDial(service.AccountPort());
    ASSERT_GE(third, 0);
    bool closed = false;
    // The 300 ms idle time-out could close this connection as well, so the close alone proves
    // little. The log counts at the end tell the two reasons apart: one refusal and two silent
    // connections.
    SvcReceive(third, 1000, &closed);
    EXPECT_TRUE(closed) << "one connection too many";
    const auto t0 = std::chrono::steady_clock::now();
    SvcReceive(first, 3000, &closed);
    EXPECT_TRUE(closed) << "silent too long";
    // The clock starts after the third connection was closed, when part of the first one's 300 ms
    // has already passed, so just half of it is demanded.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    SvcReceive(second, 3000, &closed);
    EXPECT_TRUE(closed);
    for (int fd : {first, second, third})
        ::close(fd);
    int refused = 0, silent = 0;
    for (const std::string& line : service.LogLines()) {
        refused += line.find("refused a connection") != std::string::npos ? 1 : 0;
        silent += line.find("silent too long") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1, refused);
    EXPECT_EQ(2, silent);
}

// The clients drop a connection they have heard nothing on for the activity time-out and only
// answer pings, so the service pings a greeted connection it has sent nothing for a while. An
// answered ping keeps the connection open past the service's own idle time-out and is not
// answered again; a greeted connection that never answers is still closed as silent.
TEST(NightrunService, GreetedConnectionsArePingedAndTheirAnswersKeepThemOpen)
{
    nrservice::ServiceOptions options = SvcOptions(SvcTempDb("pings"), false);
    // The interval is well below the idle time-out, so several pings fall due before a connection
    // could be closed as silent.
    options.pingIntervalMs = 150;
    options.idleTimeoutMs = 700;
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    struct Side {
        bool lobby;
        char greeting[5]; // the kind of the greeting request
        const char* body;
        uint32_t pingKind;
        uint32_t answerCode; // what the real client's answer to a ping carries
    };
    const Side sides[] = {
        {false, "fsys", "TXN=Hello\n", vornserver::Kind("fsys"), 0x80000000u},
        {true, "CONN", "TID=1\n", vornserver::Kind("PING"), 0u},
    };
    for (const Side& side : sides) {
        SCOPED_TRACE(side.lobby ? "lobby" : "account service");
        const uint16_t port = side.lobby ? service.LobbyPort() : service.AccountPort();
        // Two connections to the same port get the same greeting and differ in one thing: this one
        // answers its pings and the other does not.
        const int answering = SvcDial(port);
        const int mute = SvcDial(port);
        ASSERT_GE(answering, 0);
        ASSERT_GE(mute, 0);
        vornserver::Frame greeting;
        greeting.kind = vornserver::Kind(side.greeting);
        greeting.code = 0x40000000u | (side.lobby ? 0u : 1u);
        greeting.body = side.body;
        const std::string hello = vornserver::EncodeFrame(greeting);
        for (int fd : {answering, mute})
            ASSERT_EQ(ssize_t(hello.size()), ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL));

        // For twice the idle time-out the answering side answers each ping as the client does.
        std::string got;
        std::vector<vornserver::Frame> frames;
        // Counts the frames already dealt with. `frames` keeps growing, so each pass handles just
        // the new ones, and index 0 is the reply to the greeting.
        size_t seen = 0;
        int pings = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2 * options.idleTimeoutMs)) {
            bool closed = false;
            // A slice of 20 ms is short beside the 150 ms ping interval, so answers go out soon
            // after their ping.
            got += SvcReceive(answering, 20, &closed);
            ASSERT_FALSE(closed) << "an answered connection stays open";
            ASSERT_TRUE(vornserver::DecodeFrames(got, frames));
            for (; seen < frames.size(); ++seen) {
                if (seen == 0)
                    continue; // the greeting's reply
                const vornserver::Frame& f = frames[seen];
                ASSERT_EQ(side.pingKind, f.kind) << "only pings follow the greeting";
                // An account ping is told from other "fsys" frames by its TXN field; a lobby ping
                // has a kind of its own.
                if (!side.lobby) {
                    EXPECT_EQ("Ping", f.Field("TXN"));
                }
                ++pings;
                vornserver::Frame answer;
                answer.kind = f.kind;
                answer.code = side.answerCode;
                answer.body = side.lobby ? "" : "TXN=Ping\n";
                const std::string bytes = vornserver::EncodeFrame(answer);
                ASSERT_EQ(ssize_t(bytes.size()), ::send(answering, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            }
        }
        // About one ping per interval: an answer is never answered back (that would ping-pong).
        EXPECT_GE(pings, 4);
        // With 700 and 150 this is 1400 / 150 + 1 = 9 + 1 = 10 in whole numbers. The lower bound
        // of 4 leaves room for a slow machine.
        EXPECT_LE(pings, 2 * options.idleTimeoutMs / options.pingIntervalMs + 1);

        // The mute side was pinged too, and closed once it had been silent too long.
        bool closed = false;
        // Nothing was read from this connection during the loop above, so its bytes are still
        // waiting in the socket. They are collected first, and the close shows after them.
        std::string muted;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!closed && std::chrono::steady_clock::now() < deadline)
            muted += SvcReceive(mute, 50, &closed);
        EXPECT_TRUE(closed);
        std::vector<vornserver::Frame> mutedFrames;
        ASSERT_TRUE(vornserver::DecodeFrames(muted, mutedFrames));
        EXPECT_GE(mutedFrames.size(), 2u) << "the greeting's reply and a ping";
        ::close(answering);
        ::close(mute);
    }
}

TEST(NightrunService, TheFirstDemoAuthorityCanIssueTheCertificateTheClientChecks)
{
    // An authority key of the first demo form (1024 bits, exponent 3), as make_net_authorities
    // writes it.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    BIGNUM* e = BN_new();
    BN_set_word(e, 3);
    // The order matters: the context must exist and be initialised before the key size and
    // exponent are set, and && stops at the first step that fails.
    ASSERT_TRUE(ctx != nullptr && EVP_PKEY_keygen_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 1024) > 0 &&
                EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) > 0 && EVP_PKEY_keygen(ctx, &key) > 0);
    // The set1 call leaves `e` with the caller, so it is freed here.
    BN_free(e);
    EVP_PKEY_CTX_free(ctx);
    const std::string db = SvcTempDb("authority");
    const std::string pem = db + ".pem";
    std::FILE* f = std::fopen(pem.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(1, PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr));
    // Closing writes out what stdio still buffers; the service reads the file by name when it
    // starts.
    std::fclose(f);
    EVP_PKEY_free(key);

    nrservice::ServiceOptions options = SvcOptions(db, true);
    options.authorityKeyFile = pem;
    options.authorityName = netfmt::DemoAuthorityForms()[0].name;
    options.authorityFile = db + ".authorities.txt";
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    EXPECT_NE(std::string::npos, service.AuthorityText().find("Nightrun Online CA"));
    // The exponent is written as eight hexadecimal digits, so the 3 chosen above appears as
    // $00000003.
    EXPECT_NE(std::string::npos, service.AuthorityText().find("exponent=$00000003"));
    // No write-ahead log lies beside this text file, so SvcFileBytes gives the file's own bytes.
    EXPECT_EQ(service.AuthorityText(), SvcFileBytes(options.authorityFile)) << "written for the client";
    SvcListener listener;
    // SvcConnect installs this authority text in the client, so reaching the login means the
    // client accepted a certificate issued with the key made above.
    ASSERT_TRUE(SvcConnect(service, listener)) << ::testing::PrintToString(listener.calls);
    EXPECT_EQ(1u, service.Counters().secureSessions);
    SvcDisconnect(listener);
}

TEST(NightrunService, ASecureAccountPortRefusesWhatIsNotAnSsl30Handshake)
{
    nrservice::NightrunService service(SvcOptions(SvcTempDb("secure"), true));
    ASSERT_TRUE(service.Start());
    struct Case {
        const char* name;
        // The raw cases give their length explicitly (5, 13 and 7) because they contain zero
        // bytes, at which a std::string made from the bare literal would end.
        std::string bytes;
        // Each case ends in a closed connection, so this log text is what shows which check
        // refused the bytes.
        const char* logged;
    } cases[] = {
        {"a plain frame", SvcHeader("fsys", 0x40000001u, 12), "not an SSL 3.0 record"},
        {"a record announcing 60000 bytes", std::string("\x16\x03\x00\xEA\x60", 5), "record too long"},
        {"a ClientHello cut short", std::string("\x16\x03\x00\x00\x08\x01\x00\x00\x04\x03\x00\x01\x02", 13),
         "no ClientHello"},
        {"application data first", std::string("\x17\x03\x00\x00\x02hi", 7), "application data before"},
    };
    for (const Case& c : cases) {
        const int fd = SvcDial(service.AccountPort());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ssize_t(c.bytes.size()), ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL));
        bool closed = false;
        SvcReceive(fd, 2000, &closed);
        EXPECT_TRUE(closed) << c.name;
        ::close(fd);
        // The log is searched as soon as the close has been seen, so the service has to write its
        // line before it closes the connection.
        bool logged = false;
        for (const std::string& line : service.LogLines())
            logged = logged || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(logged) << c.name;
    }
}

} // namespace
