// Our service against guessing, clients that never log in and hosts that flood the lobby: wrong
// passwords lock the account name and then the address out, password hashes run off the serving
// thread so another client is answered meanwhile (a flood of wrong passwords too), frames sent
// behind a login wait for its answer, before the login a request in fragments is held to a small
// size and so are frames (200 connections holding unfinished requests take little memory), a
// connection that does not greet is closed soon and one that does not log in after a while, a
// host has one game of a type and a few in all, and a persona's friend list takes another only
// after their request.
#include "service/NightrunService.h"
#include "service/ServiceRawClient.h"
#include "vorn/VornAccountServer.h"
#include "vorn/VornLobbyServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NR_LIMITS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NR_LIMITS_UNDER_ASAN 1
#endif
#ifdef NR_LIMITS_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string LimitDb(const std::string& name)
{
    namespace fs = std::filesystem;
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    const fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                         ("service-limits-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / (name + ".db")).string();
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(db + suffix);
    return db;
}

nrservice::ServiceOptions LimitOptions(const std::string& db, int iterations)
{
    nrservice::ServiceOptions o;
    o.databasePath = db;
    o.secure = false;
    o.accountPort = 0;
    o.lobbyPort = 0;
    o.filePort = 0;
    o.passwordIterations = iterations;
    // Long lock-outs: no lock runs out while the test runs, however slow the machine.
    o.loginLockMs = 10 * 60 * 1000;
    return o;
}

bool LimitAddAccount(servicetest::RawClient& c, const std::string& nuid, const std::string& password)
{
    vornserver::Frame r;
    return c.Request("fsys", "TXN=Hello\n", r) &&
           c.Request("acct", "TXN=NuAddAccount\nnuid=" + nuid + "\npassword=" + password + "\n", r, 120000) &&
           !r.HasField("errorCode");
}

// The login's error code, 0 when it logged in.
int LimitLogIn(servicetest::RawClient& c, const std::string& nuid, const std::string& password)
{
    vornserver::Frame r;
    if (!c.Request("acct", "TXN=NuLogin\nreturnEncryptedInfo=0\nnuid=" + nuid + "\npassword=" + password + "\n", r,
                   120000))
        return -1;
    return r.HasField("errorCode") ? std::atoi(r.Field("errorCode").c_str()) : 0;
}

bool LimitLogged(const nrservice::NightrunService& service, const std::string& part)
{
    auto lines = const_cast<nrservice::NightrunService&>(service).LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

} // namespace

TEST(NightrunServiceLimits, WrongPasswordsLockTheAccountThenTheAddressOut)
{
    nrservice::NightrunService service(LimitOptions(LimitDb("lockout"), 1000));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient guesser, owner;
    ASSERT_TRUE(guesser.Dial(service.AccountPort(), false) && owner.Dial(service.AccountPort(), false));
    ASSERT_TRUE(LimitAddAccount(owner, "ann@example.org", "right-pw"));
    ASSERT_TRUE(LimitAddAccount(owner, "bob@example.org", "bobs-pw"));
    vornserver::Frame r;
    ASSERT_TRUE(guesser.Request("fsys", "TXN=Hello\n", r));

    // Five wrong guesses are answered as wrong; from then on the name is locked, the right
    // password included.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(LimitLogIn(guesser, "ann@example.org", "guess-" + std::to_string(i)), nrservice::kErrorBadCredentials)
            << i;
    EXPECT_EQ(LimitLogIn(guesser, "ann@example.org", "guess-5"), nrservice::kErrorBadCredentials);
    EXPECT_TRUE(LimitLogged(service, "locked out for"));
    EXPECT_EQ(LimitLogIn(owner, "ann@example.org", "right-pw"), nrservice::kErrorBadCredentials)
        << "the locked name is refused whoever asks";
    // Another account from the same address is not locked by those.
    EXPECT_EQ(LimitLogIn(owner, "bob@example.org", "bobs-pw"), 0);

    // Failures from one address under any names lock the address.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(LimitLogIn(guesser, "nobody" + std::to_string(i) + "@example.org", "x"),
                  nrservice::kErrorBadCredentials);
    servicetest::RawClient late;
    ASSERT_TRUE(late.Dial(service.AccountPort(), false));
    ASSERT_TRUE(late.Request("fsys", "TXN=Hello\n", r));
    EXPECT_EQ(LimitLogIn(late, "bob@example.org", "bobs-pw"), nrservice::kErrorBadCredentials);
    EXPECT_TRUE(LimitLogged(service, "logins from 127.0.0.1 locked out for"));
    service.Stop();
}

TEST(NightrunServiceLimits, APasswordHashNeverHoldsUpAnotherClientsRequest)
{
    // Rounds enough that one hash takes the better part of a second or more.
    nrservice::NightrunService service(LimitOptions(LimitDb("workers"), 3000000));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient slow, other;
    ASSERT_TRUE(slow.Dial(service.AccountPort(), false) && other.Dial(service.AccountPort(), false));
    ASSERT_TRUE(LimitAddAccount(slow, "cat@example.org", "cats-pw"));
    vornserver::Frame r;
    ASSERT_TRUE(other.Request("fsys", "TXN=Hello\n", r));

    // The login and, behind it without waiting, a request that needs the login.
    const uint32_t login = slow.Send("acct", "TXN=NuLogin\nreturnEncryptedInfo=0\nnuid=cat@example.org\npassword=cats-pw\n");
    const uint32_t personas = slow.Send("acct", "TXN=NuGetPersonas\n");
    ASSERT_NE(login, 0u);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(other.Request("acct", "TXN=GetCountryList\n", r, 120000));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(r.Field("countryList.[]"), "3");
    // The other client was answered while the login's hash still ran.
    EXPECT_FALSE(slow.Await(login, r, 0)) << "the login was answered before the other client";
    std::printf("another client's request answered in %.1f ms while a login's hash ran\n",
                std::chrono::duration<double, std::milli>(answered - start).count());
    ASSERT_TRUE(slow.Await(login, r, 120000));
    EXPECT_FALSE(r.HasField("errorCode")) << r.body;
    // The request sent behind the login was served after it, as a logged-in request.
    ASSERT_TRUE(slow.Await(personas, r, 120000));
    EXPECT_FALSE(r.HasField("errorCode")) << r.body;
    EXPECT_EQ(r.Field("personas.[]"), "0");
    service.Stop();
}

// One connection floods the service with wrong passwords, sent without waiting for answers:
// every guess is answered as wrong, the name is locked out after a few (so only those few cost a
// hash), and another client's requests are answered meanwhile, before the flood has its answers.
TEST(NightrunServiceLimits, AFloodOfWrongPasswordsNeitherGetsInNorHoldsUpAnotherClient)
{
    // Rounds enough that each hash takes a while.
    nrservice::NightrunService service(LimitOptions(LimitDb("flood"), 400000));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient guesser, other;
    ASSERT_TRUE(guesser.Dial(service.AccountPort(), false) && other.Dial(service.AccountPort(), false));
    ASSERT_TRUE(LimitAddAccount(guesser, "fay@example.org", "fays-pw"));
    vornserver::Frame r;
    ASSERT_TRUE(other.Request("fsys", "TXN=Hello\n", r));

    constexpr int kGuesses = 300;
    std::vector<uint32_t> guesses;
    for (int i = 0; i < kGuesses; ++i)
        guesses.push_back(guesser.Send(
            "acct", "TXN=NuLogin\nreturnEncryptedInfo=0\nnuid=fay@example.org\npassword=guess-" + std::to_string(i) + "\n"));
    ASSERT_EQ(std::count(guesses.begin(), guesses.end(), 0u), 0);
    // The other client's requests, one after another, while the guesses are checked.
    double worstMs = 0.0;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(other.Request("acct", "TXN=GetCountryList\n", r, 120000));
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(r.Field("countryList.[]"), "3");
    }
    EXPECT_FALSE(guesser.Await(guesses.back(), r, 0)) << "the flood had all its answers before the other client";
    std::printf("another client's requests answered within %.1f ms while %d wrong passwords were checked\n", worstMs,
                kGuesses);
    int wrong = 0;
    for (uint32_t tid : guesses) {
        ASSERT_TRUE(guesser.Await(tid, r, 120000));
        wrong += r.HasField("errorCode") && std::atoi(r.Field("errorCode").c_str()) == nrservice::kErrorBadCredentials;
    }
    EXPECT_EQ(wrong, kGuesses) << "no guess got in";
    EXPECT_TRUE(LimitLogged(service, "locked out for"));
    service.Stop();
}

TEST(NightrunServiceLimits, BeforeItsLoginAConnectionMayJoinOnlyASmallRequest)
{
    nrservice::NightrunService service(LimitOptions(LimitDb("prelogin"), 1000));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient c;
    ASSERT_TRUE(c.Dial(service.AccountPort(), false));
    vornserver::Frame r;
    ASSERT_TRUE(c.Request("fsys", "TXN=Hello\n", r));
    const std::string big = "TXN=NuGetTos\npad=" + std::string(40000, 'a') + "\n";
    uint32_t tid = c.SendInPieces("acct", big, 4000);
    ASSERT_TRUE(c.Await(tid, r));
    EXPECT_TRUE(r.HasField("errorCode")) << "40 kB before the login is refused";
    EXPECT_TRUE(LimitLogged(service, "refused a fragmented request"));
    // A small one is joined and served.
    tid = c.SendInPieces("acct", "TXN=NuGetTos\npad=" + std::string(3000, 'b') + "\n", 1000);
    ASSERT_TRUE(c.Await(tid, r));
    EXPECT_FALSE(r.HasField("errorCode")) << r.body;
    EXPECT_EQ(r.Field("version"), "1");
    // Logged in, the large one goes through.
    ASSERT_TRUE(LimitAddAccount(c, "dan@example.org", "dans-pw"));
    ASSERT_EQ(LimitLogIn(c, "dan@example.org", "dans-pw"), 0);
    tid = c.SendInPieces("acct", big, 4000);
    ASSERT_TRUE(c.Await(tid, r));
    EXPECT_FALSE(r.HasField("errorCode")) << r.body;
    service.Stop();
}

// The service's resident memory, bytes. Under the address sanitizer the blocks freed lately stay
// resident in its quarantine (up to 256 MB, however little is live), so they are released first.
size_t LimitResidentBytes()
{
#ifdef NR_LIMITS_UNDER_ASAN
    __sanitizer_purge_allocator();
#endif
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? size_t(resident) * size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// Connections that never log in, each holding an unfinished request in pieces as large as the
// service lets it be, hold little of the service's memory (each one held up to a megabyte).
TEST(NightrunServiceLimits, ConnectionsThatNeverLogInHoldLittleMemory)
{
    nrservice::NightrunService service(LimitOptions(LimitDb("prelogin-memory"), 1000));
    ASSERT_TRUE(service.Start());
    constexpr int kConnections = 200;
    // Each sends nearly all of a request of 680 kB in pieces (all but its last piece): joined
    // before the login, each such request would stay in the service's memory.
    const std::string request = "TXN=NuGetTos\npad=" + std::string(680000, 'm') + "\n";
    std::vector<std::unique_ptr<servicetest::RawClient>> clients;
    vornserver::Frame r;
    {
        // One connection first, so the service's own buffers are counted in the base.
        servicetest::RawClient warm;
        ASSERT_TRUE(warm.Dial(service.AccountPort(), false));
        ASSERT_TRUE(warm.Request("fsys", "TXN=Hello\n", r));
    }
    const size_t before = LimitResidentBytes();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < kConnections; ++i) {
        auto c = std::make_unique<servicetest::RawClient>();
        ASSERT_TRUE(c->Dial(service.AccountPort(), false)) << i;
        ASSERT_NE(c->SendInPieces("acct", request, 12000, 75), 0u) << i;
        // A request behind the pieces is answered: the service has read them.
        ASSERT_TRUE(c->Request("fsys", "TXN=Hello\n", r)) << i;
        clients.push_back(std::move(c));
    }
    const size_t after = LimitResidentBytes();
    const double grown = double(after > before ? after - before : 0) / (1024.0 * 1024.0);
    std::printf("%d connections that never logged in, each holding an unfinished request: the service grew by "
                "%.1f MB\n",
                kConnections, grown);
    // A few tens of kilobytes each at most (joined, the 200 requests alone are 180 MB). The
    // address sanitizer's own bookkeeping beside each live block lets the process grow by more
    // without the service holding more.
#ifdef NR_LIMITS_UNDER_ASAN
    constexpr double kGrowthBound = 100.0;
#else
    constexpr double kGrowthBound = 40.0;
#endif
    EXPECT_LT(grown, kGrowthBound);
    EXPECT_TRUE(LimitLogged(service, "refused a fragmented request"));
    service.Stop();
}

// Before its login a connection sends only small frames: a large one closes it; logged in, the
// same frame is served.
TEST(NightrunServiceLimits, BeforeItsLoginAConnectionSendsOnlySmallFrames)
{
    nrservice::NightrunService service(LimitOptions(LimitDb("prelogin-frames"), 1000));
    ASSERT_TRUE(service.Start());
    const std::string big = "TXN=NuGetTos\npad=" + std::string(30000, 'f') + "\n";
    vornserver::Frame r;
    servicetest::RawClient anonymous;
    ASSERT_TRUE(anonymous.Dial(service.AccountPort(), false));
    ASSERT_TRUE(anonymous.Request("fsys", "TXN=Hello\n", r));
    const uint32_t tid = anonymous.Send("acct", big);
    ASSERT_NE(tid, 0u);
    EXPECT_FALSE(anonymous.Await(tid, r, 5000)) << "no answer to a 30 kB frame before the login";
    EXPECT_TRUE(LimitLogged(service, "refused a malformed account frame"));
    servicetest::RawClient member;
    ASSERT_TRUE(member.Dial(service.AccountPort(), false));
    ASSERT_TRUE(LimitAddAccount(member, "eve@example.org", "eves-pw"));
    ASSERT_EQ(LimitLogIn(member, "eve@example.org", "eves-pw"), 0);
    ASSERT_TRUE(member.Request("acct", big, r));
    EXPECT_FALSE(r.HasField("errorCode")) << r.body;
    service.Stop();
}

TEST(NightrunServiceLimits, AHostHasOneGameOfATypeAndAFewInAll)
{
    nrservice::NightrunService service(LimitOptions(LimitDb("hosting"), 1000));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient host, other, hostLobby, otherLobby;
    ASSERT_TRUE(host.Dial(service.AccountPort(), false) && other.Dial(service.AccountPort(), false));
    int64_t hostId = 0, otherId = 0;
    std::string hostKey, otherKey;
    ASSERT_TRUE(servicetest::RawLogIn(host, "flood@example.org", "Flood", &hostId, &hostKey));
    ASSERT_TRUE(servicetest::RawLogIn(other, "fair@example.org", "Fair", &otherId, &otherKey));
    ASSERT_TRUE(hostLobby.Dial(service.LobbyPort(), true) && otherLobby.Dial(service.LobbyPort(), true));
    vornserver::Frame r;
    ASSERT_TRUE(hostLobby.Request("USER", "LKEY=" + hostKey + "\n", r));
    ASSERT_TRUE(otherLobby.Request("USER", "LKEY=" + otherKey + "\n", r));
    auto hostGame = [&](servicetest::RawClient& lobby, const std::string& type) {
        vornserver::Frame reply;
        EXPECT_TRUE(lobby.Request("CGAM", "LID=1\nNAME=\"Race\"\nPORT=3658\nTYPE=" + type + "\nMAX-PLAYERS=4\n", reply));
        return reply.code;
    };
    EXPECT_EQ(hostGame(hostLobby, "sprint"), 0u);
    EXPECT_EQ(hostGame(hostLobby, "sprint"), vornserver::LobbyCode("ingm")) << "one game of a type";
    // The client's answer to that: remove its game of the type, then host again.
    ASSERT_TRUE(hostLobby.Request("RGAM", "TYPE=sprint\n", r));
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(hostGame(hostLobby, "sprint"), 0u);
    // A flood of games of made-up types stops at the host's few.
    int hosted = 1;
    for (int i = 0; i < 200; ++i)
        hosted += hostGame(hostLobby, "t" + std::to_string(i)) == 0u ? 1 : 0;
    EXPECT_EQ(hosted, 4);
    // Another user still hosts, and the listing shows both users' games.
    EXPECT_EQ(hostGame(otherLobby, "sprint"), 0u);
    ASSERT_TRUE(otherLobby.Request("GLST", "LID=1\n", r));
    EXPECT_EQ(r.Field("NUM-GAMES"), "5");
    EXPECT_TRUE(LimitLogged(service, "Flood refused a game"));
    service.Stop();
}

TEST(NightrunServiceLimits, APersonaReadsOnlyItsOwnFriendList)
{
    nrservice::NightrunService service(LimitOptions(LimitDb("friends"), 1000));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient ann, eve;
    ASSERT_TRUE(ann.Dial(service.AccountPort(), false) && eve.Dial(service.AccountPort(), false));
    int64_t annId = 0, eveId = 0;
    std::string key;
    ASSERT_TRUE(servicetest::RawLogIn(ann, "ann@example.org", "Annie", &annId, &key));
    ASSERT_TRUE(servicetest::RawLogIn(eve, "eve@example.org", "Evey", &eveId, &key));
    vornserver::Frame r;
    ASSERT_TRUE(ann.Request("asso", "TXN=GetAssociations\ntype=friends\nowner.id=" + std::to_string(annId) + "\n", r));
    EXPECT_FALSE(r.HasField("errorCode"));
    ASSERT_TRUE(eve.Request("asso", "TXN=GetAssociations\ntype=friends\nowner.id=" + std::to_string(annId) + "\n", r));
    EXPECT_EQ(r.Field("errorCode"), std::to_string(nrservice::kErrorBadCredentials));
    EXPECT_FALSE(r.HasField("members.[]"));
    ASSERT_TRUE(eve.Request("asso", "TXN=GetAssociationCount\ntype=friends\nowner.id=" + std::to_string(annId) + "\n", r));
    EXPECT_TRUE(r.HasField("errorCode"));
    service.Stop();
}

namespace {

std::string LimitAssociate(const char* txn, const std::string& type, int64_t owner, int64_t member)
{
    const std::string list = std::string(txn) == "AddAssociations" ? "addRequests" : "deleteRequests";
    return "TXN=" + std::string(txn) + "\ntype=" + type + "\n" + list + ".[]=1\n" + list +
           ".0.owner.id=" + std::to_string(owner) + "\n" + list + ".0.member.id=" + std::to_string(member) + "\n" +
           list + ".0.mutual=1\n";
}

// The ids on the persona's list of that type.
std::vector<std::string> LimitListed(servicetest::RawClient& c, const std::string& type, int64_t owner)
{
    vornserver::Frame r;
    std::vector<std::string> ids;
    if (!c.Request("asso", "TXN=GetAssociations\ntype=" + type + "\nowner.id=" + std::to_string(owner) + "\n", r))
        return {"no answer"};
    const int n = std::atoi(r.Field("members.[]").c_str());
    for (int i = 0; i < n && i < 100; ++i)
        ids.push_back(r.Field("members." + std::to_string(i) + ".id"));
    return ids;
}

} // namespace

TEST(NightrunServiceLimits, AFriendIsAddedOnlyAfterTheirRequest)
{
    nrservice::NightrunService service(LimitOptions(LimitDb("consent"), 1000));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient ann, bob, eve;
    ASSERT_TRUE(ann.Dial(service.AccountPort(), false) && bob.Dial(service.AccountPort(), false) &&
                eve.Dial(service.AccountPort(), false));
    int64_t annId = 0, bobId = 0, eveId = 0;
    std::string key;
    ASSERT_TRUE(servicetest::RawLogIn(ann, "ann@example.org", "Annie", &annId, &key));
    ASSERT_TRUE(servicetest::RawLogIn(bob, "bob@example.org", "Bobby", &bobId, &key));
    ASSERT_TRUE(servicetest::RawLogIn(eve, "eve@example.org", "Evey", &eveId, &key));
    const std::string annText = std::to_string(annId), bobText = std::to_string(bobId);
    vornserver::Frame r, push;

    // Eve puts Bob on her friend list unasked: refused, and neither list holds the other.
    ASSERT_TRUE(eve.Request("asso", LimitAssociate("AddAssociations", "TessarFriends", eveId, bobId), r));
    EXPECT_NE(r.Field("result.0.outcome"), "0");
    EXPECT_TRUE(LimitListed(eve, "TessarFriends", eveId).empty());
    EXPECT_TRUE(LimitListed(bob, "TessarFriends", bobId).empty());
    EXPECT_TRUE(LimitLogged(service, "without a request from them; refused"));
    // Blocking needs nobody's consent, is not told to the one blocked, and is not friendship.
    ASSERT_TRUE(eve.Request("asso", LimitAssociate("AddAssociations", "TessarBlock", eveId, annId), r));
    EXPECT_EQ(r.Field("result.0.outcome"), "0");
    EXPECT_EQ(LimitListed(eve, "TessarBlock", eveId), std::vector<std::string>{annText});
    EXPECT_TRUE(LimitListed(eve, "TessarFriends", eveId).empty());

    // Bob asks Ann. Eve cannot take Bob's request to Ann for one to her, nor Bob add Ann before she
    // accepts; Ann accepts and both lists hold the other.
    ASSERT_TRUE(bob.Request("xmsg", "TXN=SendMessage\nmessageType=invite/friend\nto.[]=1\nto.0=" + annText + "\n", r));
    ASSERT_TRUE(ann.AwaitPush("AsyncMessageEvent", push));
    const std::string requestId = push.Field("messageId");
    ASSERT_TRUE(eve.Request("asso", LimitAssociate("AddAssociations", "TessarFriends", eveId, bobId), r));
    EXPECT_NE(r.Field("result.0.outcome"), "0");
    ASSERT_TRUE(bob.Request("asso", LimitAssociate("AddAssociations", "TessarFriends", bobId, annId), r));
    EXPECT_NE(r.Field("result.0.outcome"), "0");
    EXPECT_TRUE(LimitListed(ann, "TessarFriends", annId).empty());
    ASSERT_TRUE(ann.Request("asso", LimitAssociate("AddAssociations", "TessarFriends", annId, bobId), r));
    EXPECT_EQ(r.Field("result.0.outcome"), "0");
    ASSERT_TRUE(bob.AwaitPush("NotifyAssociationUpdate", push));
    EXPECT_EQ(push.Field("owner.id"), bobText);
    EXPECT_EQ(push.Field("member.id"), annText);
    EXPECT_EQ(push.Field("operation"), "add");
    EXPECT_EQ(LimitListed(ann, "TessarFriends", annId), std::vector<std::string>{bobText});
    EXPECT_EQ(LimitListed(bob, "TessarFriends", bobId), std::vector<std::string>{annText});
    // Ann's client removes the request it accepted; friends stay friends.
    ASSERT_TRUE(ann.Request("xmsg", "TXN=DeleteMessages\nmessageIds.[]=1\nmessageIds.0=" + requestId + "\n", r));
    EXPECT_EQ(LimitListed(bob, "TessarFriends", bobId), std::vector<std::string>{annText});

    // Bob ends the friendship: both lists lose it and Ann is told; adding her again needs a new request.
    ASSERT_TRUE(bob.Request("asso", LimitAssociate("DeleteAssociations", "TessarFriends", bobId, annId), r));
    EXPECT_EQ(r.Field("result.0.outcome"), "0");
    ASSERT_TRUE(ann.AwaitPush("NotifyAssociationUpdate", push));
    EXPECT_EQ(push.Field("member.id"), bobText);
    EXPECT_EQ(push.Field("operation"), "del");
    EXPECT_TRUE(LimitListed(ann, "TessarFriends", annId).empty());
    EXPECT_TRUE(LimitListed(bob, "TessarFriends", bobId).empty());
    ASSERT_TRUE(ann.Request("asso", LimitAssociate("AddAssociations", "TessarFriends", annId, bobId), r));
    EXPECT_NE(r.Field("result.0.outcome"), "0");

    // Bob asks again and takes it back: Ann is told, the request leaves her inbox and accepting it
    // no longer works. Eve cannot take back a request of Bob's.
    ASSERT_TRUE(bob.Request("xmsg", "TXN=SendMessage\nmessageType=invite/friend\nto.[]=1\nto.0=" + annText + "\n", r));
    const std::string again = r.Field("messageId");
    ASSERT_TRUE(ann.AwaitPush("AsyncMessageEvent", push));
    ASSERT_TRUE(eve.Request("xmsg", "TXN=PurgeMessages\nmessageIds.[]=1\nmessageIds.0=" + again + "\n", r));
    ASSERT_TRUE(ann.Request("xmsg", "TXN=GetMessages\nchunkSize=10\n", r));
    EXPECT_EQ(r.Field("messages.[]"), "1");
    ASSERT_TRUE(bob.Request("xmsg", "TXN=PurgeMessages\nmessageIds.[]=1\nmessageIds.0=" + again + "\n", r));
    ASSERT_TRUE(ann.AwaitPush("AsyncPurgedEvent", push));
    EXPECT_EQ(push.Field("messageIds.0"), again);
    ASSERT_TRUE(ann.Request("xmsg", "TXN=GetMessages\nchunkSize=10\n", r));
    EXPECT_EQ(r.Field("messages.[]"), "0");
    ASSERT_TRUE(ann.Request("asso", LimitAssociate("AddAssociations", "TessarFriends", annId, bobId), r));
    EXPECT_NE(r.Field("result.0.outcome"), "0") << "a request taken back is no consent";
    service.Stop();
}

TEST(NightrunServiceLimits, AConnectionThatDoesNotLogInInTimeIsClosed)
{
    nrservice::ServiceOptions options = LimitOptions(LimitDb("prelogin"), 1000);
    options.preLoginTimeoutMs = 300;
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    // Ann logs in first; the silent account and lobby connections open after her.
    servicetest::RawClient ann;
    ASSERT_TRUE(ann.Dial(service.AccountPort(), false));
    int64_t annId = 0;
    std::string key;
    ASSERT_TRUE(servicetest::RawLogIn(ann, "ann@example.org", "Annie", &annId, &key));
    servicetest::RawClient silent, talkative, lobby;
    ASSERT_TRUE(silent.Dial(service.AccountPort(), false) && talkative.Dial(service.AccountPort(), false) &&
                lobby.Dial(service.LobbyPort(), true));
    vornserver::Frame r;
    ASSERT_TRUE(talkative.Request("fsys", "TXN=Hello\n", r));
    // Each is closed once the limit is past, the one greeted too.
    const auto closed = [](servicetest::RawClient& c) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
            if (!c.Pump(20))
                return true;
        return false;
    };
    EXPECT_TRUE(closed(silent));
    EXPECT_TRUE(closed(lobby));
    EXPECT_TRUE(closed(talkative));
    EXPECT_TRUE(LimitLogged(service, "that did not log in within 300 ms"));
    // Ann, logged in before any of them opened, is older than the limit and still served.
    ASSERT_TRUE(ann.Request("asso", "TXN=GetAssociationCount\ntype=friends\n", r));
    EXPECT_FALSE(r.HasField("errorCode"));
    service.Stop();
}

// A connection that does not even greet is closed well before one that greeted and is still at
// the login screen: the silent account and lobby connections go after their short limit, while
// the greeted ones (a player typing the credentials) are served on.
TEST(NightrunServiceLimits, AConnectionThatNeverGreetsIsClosedBeforeOneAtTheLoginScreen)
{
    nrservice::ServiceOptions options = LimitOptions(LimitDb("greet"), 1000);
    // Long enough that the greeting connections' first frames are read in time on a busy machine.
    options.greetTimeoutMs = 3000;
    options.preLoginTimeoutMs = 10 * 60 * 1000; // far past the test's end, however slow the machine
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    servicetest::RawClient silentAccount, silentLobby, atLogin, lobbyGreeted;
    ASSERT_TRUE(silentAccount.Dial(service.AccountPort(), false) && silentLobby.Dial(service.LobbyPort(), true) &&
                atLogin.Dial(service.AccountPort(), false) && lobbyGreeted.Dial(service.LobbyPort(), true));
    vornserver::Frame r;
    ASSERT_TRUE(atLogin.Request("fsys", "TXN=Hello\n", r));
    ASSERT_TRUE(lobbyGreeted.Request("CONN", "PROT=2\n", r));
    const auto closed = [](servicetest::RawClient& c) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
            if (!c.Pump(20))
                return true;
        return false;
    };
    EXPECT_TRUE(closed(silentAccount));
    EXPECT_TRUE(closed(silentLobby));
    EXPECT_TRUE(LimitLogged(service, "that did not greet within 3000 ms"));
    // The greeted ones outlived the short limit and are still served; a login goes through.
    ASSERT_TRUE(lobbyGreeted.Request("PING", "", r)) << "the greeted lobby connection is still open";
    ASSERT_TRUE(LimitAddAccount(atLogin, "gus@example.org", "gus-pw"));
    EXPECT_EQ(LimitLogIn(atLogin, "gus@example.org", "gus-pw"), 0);
    EXPECT_FALSE(LimitLogged(service, "that did not log in within"));
    service.Stop();
}

#undef NR_LIMITS_UNDER_ASAN
