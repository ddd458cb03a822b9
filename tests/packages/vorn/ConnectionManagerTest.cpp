// The connection manager and the system and account services against our loopback account
// server: the states of going online, the hello and what its reply sets, the server's ping and
// goodbye, disconnecting, the server time, and the components once the login is done.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/services/AccountService.h"
#include "packages/vorn/services/SystemService.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "vorn/VornAccountServer.h"

using vorntest::PumpUntil;

namespace {

vornserver::Answer CmHelloWithoutTimeout(const vornserver::Frame& request)
{
    vornserver::Answer a;
    if (request.Field("TXN") == "Hello")
        a.frames.push_back(vornserver::ReplyTo(request, "TXN=Hello\ncurTime=\"Jan-01-2027 12:00:00\"\n"));
    return a;
}

vornserver::Answer CmHelloFails(const vornserver::Frame& request)
{
    vornserver::Answer a;
    if (request.Field("TXN") == "Hello")
        a.frames.push_back(vornserver::ReplyTo(request, "TXN=Hello\nerrorCode=-17\n"));
    return a;
}

// These tests look at the connection manager alone: a login state that waits for nothing stands in
// for the login module.
class CmQuietLogin : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
};

struct CmFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> server;
    vorntest::RecordingConnectionListener listener;
    std::vector<int> states;
    size_t blocksBefore = 0;

    void SetUp() override { blocksBefore = runtime.LiveBlocks(); }
    void Boot(vornserver::Script script = vornserver::DefaultAnswer)
    {
        server = std::make_unique<vornserver::AccountServer>(std::move(script));
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        ASSERT_EQ(0, Vorn::Init(tp));
        Vorn::GetConnMgr()->InstallState(Vorn::ConnMgr::kLogin,
                                         Vorn::VornNew<CmQuietLogin>(Vorn::GetConnMgr(), int(Vorn::ConnMgr::kLogin)));
        Vorn::GetConnMgr()->AddListener(&listener);
        Vorn::GetConnMgr()->SetStateObserver([](void* u, int i) { static_cast<std::vector<int>*>(u)->push_back(i); },
                                             &states);
    }
    bool IdleUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        return PumpUntil([] { Vorn::Idle(); }, done, limitMs);
    }
    bool ConnectToLogin()
    {
        Vorn::LoginInfo info;
        Vorn::GetConnMgr()->Connect(info);
        return IdleUntil([] { return Vorn::GetConnMgr()->CurrentIndex() == Vorn::ConnMgr::kLogin; });
    }
    bool Heard(const std::string& call) const
    {
        for (const auto& c : listener.calls)
            if (c == call)
                return true;
        return false;
    }
    void TearDown() override
    {
        Vorn::Shutdown();
        server.reset();
        EXPECT_EQ(blocksBefore, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

TEST_F(CmFixture, ConnectWhileOfflineRunsStates1Then3Then6)
{
    Boot();
    ASSERT_TRUE(ConnectToLogin());
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ((std::vector<int>{1, 3, 6, 7}), states);
    EXPECT_EQ(Vorn::ConnMgr::kAccount, Vorn::GetConnectionStatus());
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    EXPECT_EQ(Vorn::ConnectionState::kReady, hub->AccountTransactor()->State().Get());
    EXPECT_TRUE(Vorn::GetConnMgr()->AccountReadyFlag());
    // The hello as sent.
    const std::vector<vornserver::Frame> got = server->Received();
    ASSERT_FALSE(got.empty());
    const vornserver::Frame& hello = got[0];
    EXPECT_EQ(vornserver::Kind("fsys"), hello.kind);
    EXPECT_EQ(0xC0000001u, hello.code);
    EXPECT_EQ("Hello", hello.Field("TXN"));
    EXPECT_EQ("nightrun-pc", hello.Field("clientString"));
    EXPECT_EQ("NR-SKU", hello.Field("sku"));
    EXPECT_EQ("en_US", hello.Field("locale"));
    EXPECT_EQ("PC", hello.Field("clientPlatform"));
    EXPECT_EQ("4.3.4.0.0", hello.Field("SDKVersion"));
    EXPECT_EQ("2.0", hello.Field("protocolVersion"));
    EXPECT_EQ("8096", hello.Field("fragmentSize"));
    EXPECT_TRUE(hello.HasField("clientType")) << "every hello carries the client type, empty or not";
    // What the default reply set.
    EXPECT_EQ(300000u, hub->AccountConnection()->IdleTimeout());
    EXPECT_STREQ("127.0.0.1", hub->Resolver()->LobbyHost());
    EXPECT_EQ(14300, hub->Resolver()->LobbyPort());
    EXPECT_STREQ("nightrun", hub->GetDomainPartition()->Domain());
    EXPECT_STREQ("pc", hub->GetDomainPartition()->SubDomain());
    EXPECT_NE(std::string::npos, runtime.log.text.find("Current Time: Jan-01-2027 12:00:00"));
    EXPECT_NE(std::string::npos, runtime.log.text.find("Time Difference (Seconds): "));
}

TEST_F(CmFixture, HelloReplyWithoutActivityTimeoutSets200000Ms)
{
    Boot(&CmHelloWithoutTimeout);
    ASSERT_TRUE(ConnectToLogin());
    EXPECT_EQ(200000u, Vorn::GetServiceHub()->AccountConnection()->IdleTimeout());
    EXPECT_TRUE(Vorn::GetServiceHub()->AccountConnection()->IdleTimeoutEnabled());
    EXPECT_STREQ("", Vorn::GetServiceHub()->Resolver()->LobbyHost());
    EXPECT_EQ(0, Vorn::GetServiceHub()->Resolver()->LobbyPort());
}

TEST(ConnectionManagerTimeouts, ActivityTimeoutIsClampedNeverWrapped)
{
    EXPECT_EQ(200000u, Vorn::SystemService::ActivityTimeoutMs(200));
    EXPECT_EQ(uint32_t(INT32_MAX), Vorn::SystemService::ActivityTimeoutMs(2147484));
    EXPECT_EQ(uint32_t(INT32_MAX), Vorn::SystemService::ActivityTimeoutMs(INT32_MAX));
    EXPECT_EQ(0u, Vorn::SystemService::ActivityTimeoutMs(-5));
}

TEST_F(CmFixture, FailedHelloReportsConnectFailed)
{
    Boot(&CmHelloFails);
    Vorn::LoginInfo info;
    Vorn::GetConnMgr()->Connect(info);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnConnectFailed(-17)"}), listener.calls);
    EXPECT_EQ(Vorn::ConnMgr::kDisconnecting, Vorn::GetConnMgr()->CurrentIndex());
    EXPECT_EQ(0, Vorn::GetConnectionStatus());
    // The goodbye is refused while the connection is not ready: the server saw only the hello.
    for (const auto& f : server->Received())
        EXPECT_NE("Goodbye", f.Field("TXN"));
}

TEST_F(CmFixture, ServerGoodbyeWithReason4Reports207)
{
    Boot();
    ASSERT_TRUE(ConnectToLogin());
    server->Send(vornserver::Push("fsys", "TXN=Goodbye\nreason=4\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnConnectionLost(-207)"}), listener.calls);
    ASSERT_TRUE(server->WaitReceived(2));
    const vornserver::Frame bye = server->Received()[1];
    EXPECT_EQ("Goodbye", bye.Field("TXN"));
    EXPECT_EQ("GOODBYE_CLIENT_NORMAL", bye.Field("reason"));
    EXPECT_EQ("Goodbye received - code 4, err -207", bye.Field("message"));
}

TEST_F(CmFixture, ServerGoodbyeWithoutReasonReportsZero)
{
    Boot();
    ASSERT_TRUE(ConnectToLogin());
    server->Send(vornserver::Push("fsys", "TXN=Goodbye\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnConnectionLost(0)"}), listener.calls);
}

TEST_F(CmFixture, ServerPingIsAnswered)
{
    Boot();
    ASSERT_TRUE(ConnectToLogin());
    server->Send(vornserver::Push("fsys", "TXN=Ping\n"));
    ASSERT_TRUE(IdleUntil([&] { return server->Received().size() >= 2; }));
    const vornserver::Frame ping = server->Received()[1];
    EXPECT_EQ("Ping", ping.Field("TXN"));
    EXPECT_EQ(0x80000000u, ping.code) << "a reply that keeps the server's tid 0";
}

TEST_F(CmFixture, DisconnectSendsOneGoodbyeAndNotifiesDisconnected)
{
    Boot();
    ASSERT_TRUE(ConnectToLogin());
    Vorn::GetConnMgr()->Disconnect(5, "");
    // A second error while the first is being reported is ignored.
    Vorn::GetConnMgr()->ReportError(-3, 4, 5, "");
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnDisconnected"}), listener.calls);
    ASSERT_TRUE(server->WaitReceived(2));
    const std::vector<vornserver::Frame> got = server->Received();
    int goodbyes = 0;
    for (const auto& f : got)
        goodbyes += f.Field("TXN") == "Goodbye" ? 1 : 0;
    EXPECT_EQ(1, goodbyes);
    EXPECT_EQ("ErrType=0 ErrCode=0", got.back().Field("message"));
    EXPECT_EQ(nullptr, Vorn::GetServiceHub()->AccountTransactor()) << "the connect-time services are gone";
    Vorn::Idle();
    EXPECT_EQ(1u, listener.calls.size());
    // State 18 takes Connect as state 0 does.
    states.clear();
    Vorn::GetConnMgr()->Connect(Vorn::LoginInfo());
    ASSERT_TRUE(IdleUntil([] { return Vorn::GetConnMgr()->CurrentIndex() == Vorn::ConnMgr::kLogin; }));
    EXPECT_EQ((std::vector<int>{1, 3, 6, 7}), states);
}

TEST_F(CmFixture, ConnectionClosedByTheServerIsLostWith205)
{
    Boot();
    ASSERT_TRUE(ConnectToLogin());
    server->CloseClient();
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnConnectionLost(-205)"}), listener.calls);
    EXPECT_NE(std::string::npos, runtime.log.text.find("VornConn broken"));
}

TEST_F(CmFixture, HostThatDoesNotResolveFailsWith203)
{
    Boot();
    Vorn::TitleParameters::Instance()->GetServerInfo().SetVornHostOverride("10.0.0.300", server->Port());
    Vorn::GetConnMgr()->Connect(Vorn::LoginInfo());
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnConnectFailed(-203)"}), listener.calls);
}

vornserver::Answer CmGoodbyeDuringBlock(const vornserver::Frame& request)
{
    vornserver::Answer a = vornserver::DefaultAnswer(request);
    if (request.Field("TXN") == "NuGetAccount") {
        a.frames.clear();
        a.frames.push_back(vornserver::Push("fsys", "TXN=Goodbye\nreason=4\n"));
    }
    return a;
}

TEST_F(CmFixture, BlockEndedByAServerGoodbyeReports104AndTheEngineOutlivesTheWait)
{
    Boot(&CmGoodbyeDuringBlock);
    ASSERT_TRUE(ConnectToLogin());
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    Vorn::FieldPacket request, reply;
    hub->GetAccountService()->NuGetAccount(request);
    hub->AccountTransactor()->Block(request, reply, 60000);
    EXPECT_EQ(-104, reply.Error());
    EXPECT_EQ(0, Vorn::GetConnectionStatus());
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnConnectionLost(-207)"}), listener.calls);
    EXPECT_EQ(nullptr, hub->AccountTransactor());
    request.ReleaseChunks();
    reply.ReleaseChunks();
}

uint16_t gCmLobbyPort = 0;

vornserver::Answer CmHelloWithLobby(const vornserver::Frame& request)
{
    vornserver::Answer a;
    if (request.Field("TXN") == "Hello")
        a.frames.push_back(vornserver::ReplyTo(
            request, "TXN=Hello\ncorvelIp=127.0.0.1\ncorvelPort=" + std::to_string(gCmLobbyPort) + "\n"));
    return a;
}

TEST_F(CmFixture, LobbyConnectsToTheAddressOfTheHelloReply)
{
    vornserver::AccountServer lobby([](const vornserver::Frame&) { return vornserver::Answer{}; });
    gCmLobbyPort = lobby.Port();
    Boot(&CmHelloWithLobby);
    ASSERT_TRUE(ConnectToLogin());
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    hub->ConnectLobby();
    ASSERT_NE(nullptr, hub->LobbyTransactor());
    ASSERT_TRUE(IdleUntil([&] { return hub->LobbyTransactor()->State().Get() == Vorn::ConnectionState::kConnected; }));
    EXPECT_EQ(gCmLobbyPort, hub->LobbyAddress().Port());
    EXPECT_EQ(0x7F000001u, hub->LobbyAddress().Address());
    EXPECT_TRUE(PumpUntil([] {}, [&] { return lobby.Connections() == 1; }));
    Vorn::Shutdown();
    EXPECT_EQ(nullptr, Vorn::GetServiceHub());
}

TEST_F(CmFixture, CancelDuringLoginWithLoginType1GoesOffline)
{
    Boot();
    Vorn::LoginInfo info;
    info.loginType = 1;
    Vorn::GetConnMgr()->Connect(info);
    ASSERT_TRUE(IdleUntil([] { return Vorn::GetConnMgr()->CurrentIndex() == Vorn::ConnMgr::kLogin; }));
    Vorn::GetConnMgr()->Cancel();
    EXPECT_EQ(Vorn::ConnMgr::kOfflineState, Vorn::GetConnMgr()->CurrentIndex());
    Vorn::Idle();
    EXPECT_EQ(Vorn::ConnMgr::kLoggedOut, Vorn::GetConnectionStatus());
    EXPECT_EQ((std::vector<std::string>{"OnOffline"}), listener.calls);
    Vorn::Idle();
    EXPECT_EQ(1u, listener.calls.size()) << "told once";
}

vornserver::Answer CmShortActivity(const vornserver::Frame& request)
{
    vornserver::Answer a;
    if (request.Field("TXN") == "Hello")
        a.frames.push_back(vornserver::ReplyTo(request, "TXN=Hello\nactivityTimeoutSecs=1\n"));
    return a;
}

TEST_F(CmFixture, SilentServerPastTheActivityTimeoutIsLostWith206AcrossTheWrap)
{
    vorntest::ManualTicks clock(0xFFFFFC00u);
    Boot(&CmShortActivity);
    ASSERT_TRUE(ConnectToLogin());
    EXPECT_EQ(1000u, Vorn::GetServiceHub()->AccountConnection()->IdleTimeout());
    vorntest::ManualTicks::Advance(900);
    Vorn::Idle();
    EXPECT_TRUE(listener.calls.empty());
    vorntest::ManualTicks::Advance(200);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"OnConnectionLost(-206)"}), listener.calls);
}

int64_t CmWallClock() { return 1800000000; }

TEST_F(CmFixture, ServerTime90SecondsAheadGivesOffset90)
{
    Boot();
    Vorn::ConnMgr::SetWallClock(&CmWallClock);
    Vorn::VornDateTime server;
    server.FromSeconds(CmWallClock() + 90);
    Vorn::GetConnMgr()->SetServerTime(server);
    EXPECT_EQ(90, Vorn::GetConnMgr()->GetServerTimeOffset());
    EXPECT_EQ(CmWallClock() + 90, Vorn::GetConnMgr()->GetServerDate().ToSeconds());
    Vorn::GetConnMgr()->SetServerTime(2027, 1, 15, 8, 0, 0);
    Vorn::VornDateTime expect;
    expect.Set(1, 15, 2027, 8, 0, 0);
    EXPECT_EQ(expect.ToSeconds() - CmWallClock(), Vorn::GetConnMgr()->GetServerTimeOffset());
    Vorn::ConnMgr::SetWallClock(nullptr);
}

// The login states stand in for their module: this one records its entry and goes on to the lobby.
class CmLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    int entered = 0;
    void OnEnter(const Vorn::StateArgument*) override
    {
        ++entered;
        m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr);
    }
};

class CmComponent : public Vorn::ConnMgrComponent {
public:
    std::vector<std::string> calls;
    int updatesBeforeReady = 2;
    void OnInit() override { calls.push_back("OnInit"); }
    void OnContextChanged(void*) override { calls.push_back("OnContextChanged"); }
    void OnOnline() override { calls.push_back("OnOnline"); }
    void OnLocalStart() override { calls.push_back("OnLocalStart"); }
    void OnDisconnected() override { calls.push_back("OnDisconnected"); }
    void OnShutdown() override { calls.push_back("OnShutdown"); }
    void Update(uint32_t) override
    {
        calls.push_back("Update");
        --updatesBeforeReady;
    }
    int32_t GetOnlineStatus() override { return updatesBeforeReady > 0 ? 1 : 3; }
    int32_t GetLocalStatus() override { return 0; }
    int32_t GetOnlineError() override { return 0; }
    int32_t GetLocalError() override { return 0; }
};

TEST_F(CmFixture, ComponentsBringTheConnectionOnline)
{
    Boot();
    CmComponent component;
    Vorn::ConnMgr* cm = Vorn::GetConnMgr();
    cm->AddComponent(&component);
    auto* login = new (Vorn::Allocator::Alloc(sizeof(CmLoginStandIn))) CmLoginStandIn(cm, Vorn::ConnMgr::kLogin);
    cm->InstallState(Vorn::ConnMgr::kLogin, login);
    Vorn::LoginInfo info;
    cm->Connect(info);
    ASSERT_TRUE(IdleUntil([&] { return cm->GetStatus() == Vorn::ConnMgr::kOnline; }));
    EXPECT_EQ(1, login->entered);
    EXPECT_EQ((std::vector<int>{1, 3, 6, 7, 14, 15, 17}), states);
    EXPECT_EQ((std::vector<std::string>{"OnOnline", "Update", "Update"}), component.calls);
    EXPECT_EQ((std::vector<std::string>{"OnLoggedIn(null)"}), listener.calls);
    EXPECT_TRUE(Vorn::IsOnline());
    cm->Cancel(); // nothing in state 17
    EXPECT_EQ(Vorn::ConnMgr::kConnected, cm->CurrentIndex());
    Vorn::Shutdown();
    EXPECT_EQ("OnShutdown", component.calls.back());
    EXPECT_EQ("OnDisconnected", component.calls[component.calls.size() - 2]);
    EXPECT_EQ("OnDisconnected", listener.calls.back());
}

TEST_F(CmFixture, LocalStartReachesConnected)
{
    Boot();
    Vorn::GetConnMgr()->ConnectLocal("lan racer");
    EXPECT_EQ((std::vector<int>{2, 4, 5, 17}), states);
    EXPECT_EQ((std::vector<std::string>{"OnLocalConnected"}), listener.calls);
    EXPECT_EQ(2, Vorn::GetConnMgr()->GetLocalPhase());
}

TEST(AccountServiceEncoding, NuLoginSendsTokenOrCredentials)
{
    vorntest::VornRuntime runtime;
    Vorn::AccountService service(nullptr);
    Vorn::FieldPacket p;
    service.NuLogin(p, "racer@example.com", "pw", true, "", "1.2");
    EXPECT_EQ(Vorn::PacketKind("acct"), p.Kind());
    EXPECT_NE(nullptr, p.FindField("nuid"));
    EXPECT_NE(nullptr, p.FindField("password"));
    EXPECT_EQ(nullptr, p.FindField("encryptedInfo"));
    EXPECT_NE(nullptr, p.FindField("macAddr")) << "sent even when empty";
    service.NuLogin(p, "racer@example.com", "pw", false, "TOKEN123", nullptr);
    EXPECT_NE(nullptr, p.FindField("encryptedInfo"));
    EXPECT_EQ(nullptr, p.FindField("nuid"));
    EXPECT_EQ(nullptr, p.FindField("password"));
    EXPECT_EQ(nullptr, p.FindField("tosVersion"));
    EXPECT_EQ(4, p.RequiredState());

    const char* keywords[] = {"fast", "red", "car"};
    service.NuSuggestPersonas(p, "racer", keywords, 3, 5);
    const std::string text(p.Text());
    EXPECT_LT(text.find("keywords.2="), text.find("keywords.[]=3"));
    service.NuSearchOwners(p, "rac", 1, true, 0);
    EXPECT_EQ(nullptr, p.FindField("chunkSize"));
    const int64_t ids[2] = {1, 2};
    const int64_t xuids[1] = {3};
    service.NuLookupUserInfo(p, ids, 2, nullptr, 0, xuids, 1);
    EXPECT_EQ(21, p.Error());
    Vorn::AccountProfile profile;
    profile.nuid = "a@b.c";
    profile.gender = 1;
    service.NuAddAccount(p, profile);
    EXPECT_EQ(nullptr, p.FindField("gender"));
    EXPECT_NE(nullptr, p.FindField("DOBYear"));
    p.ReleaseChunks();
}

TEST(AccountServiceEncoding, TransactionNamesMatchExactly)
{
    vorntest::VornRuntime runtime;
    Vorn::SystemService system(nullptr);
    char buffer[64];
    Vorn::FieldPacket p(buffer, sizeof(buffer));
    p.SetString("TXN", "hello");
    EXPECT_EQ(nullptr, system.FindTransaction(p));
    p.SetString("TXN", "Hello");
    EXPECT_EQ(&Vorn::SystemService::kHello, system.FindTransaction(p));
    Vorn::FieldPacket g;
    system.EncodeGoodbye(g, 3, "bye");
    char reason[8] = {1};
    EXPECT_TRUE(g.GetString("reason", reason, sizeof(reason)));
    EXPECT_STREQ("", reason);
    system.EncodeHello(g, "c", "s", "en_US", "1", "4.3.4.0.0", "PC", nullptr);
    EXPECT_EQ(nullptr, g.FindField("clientType"));
    EXPECT_EQ(3, g.RequiredState());
    g.ReleaseChunks();
}

struct AccountReplyText {
    char buffer[2048];
    Vorn::FieldPacket packet;
    explicit AccountReplyText(const std::string& text) : packet(buffer, sizeof(buffer))
    {
        packet.AppendRaw(text.data(), uint32_t(text.size()));
    }
};

TEST(AccountServiceReplies, CountryListDefaultsAndItsEnd)
{
    vorntest::VornRuntime runtime;
    AccountReplyText full("countryList.[]=2\ncountryList.0.description=\"United Kingdom\"\ncountryList.0.ISOCode=GB\n"
                          "countryList.1.description=France\ncountryList.1.parentalControlAgeLimit=15\n"
                          "countryList.1.allowEmailsDefaultValue=1\n");
    Vorn::CountryListReader r(full.packet);
    Vorn::Country c;
    ASSERT_TRUE(r.Next(&c));
    EXPECT_STREQ("United Kingdom", c.description);
    EXPECT_STREQ("GB", c.isoCode);
    EXPECT_EQ(18, c.parentalControlAgeLimit);
    EXPECT_EQ(13, c.registrationAgeLimit);
    EXPECT_FALSE(c.allowEmailsDefaultValue);
    ASSERT_TRUE(r.Next(&c));
    EXPECT_EQ(15, c.parentalControlAgeLimit);
    EXPECT_TRUE(c.allowEmailsDefaultValue);
    EXPECT_FALSE(r.Next(&c));
    AccountReplyText headless("countryList.[]=3\ncountryList.0.ISOCode=GB\ncountryList.1.description=France\n");
    Vorn::CountryListReader empty(headless.packet);
    EXPECT_FALSE(empty.Next(&c)) << "a missing first description ends the list";
}

TEST(AccountServiceReplies, UserInfoReadsOnlyBelowTheCount)
{
    vorntest::VornRuntime runtime;
    AccountReplyText t("userInfo.[]=2\nuserInfo.0.userName=a\nuserInfo.0.userId=11\nuserInfo.1.userName=b\n"
                       "userInfo.1.xuid=9000000000\nuserInfo.2.userName=c\nuserInfo.2.userId=33\n");
    Vorn::UserInfoReader r(t.packet);
    Vorn::UserInfo u;
    ASSERT_TRUE(r.Next(&u));
    EXPECT_STREQ("a", u.userName);
    EXPECT_EQ(11, u.userId);
    ASSERT_TRUE(r.Next(&u));
    EXPECT_EQ(9000000000LL, u.xuid);
    EXPECT_EQ(0, u.userId);
    EXPECT_FALSE(r.Next(&u));
    AccountReplyText huge("userInfo.[]=2000000000\nuserInfo.0.userName=a\n");
    EXPECT_LT(Vorn::UserInfoReader(huge.packet).Count(), 10) << "a server count is capped by the packet";
    AccountReplyText negative("userInfo.[]=-4\n");
    EXPECT_EQ(0, Vorn::UserInfoReader(negative.packet).Count());
}

TEST(AccountServiceReplies, ListsLoginAndFieldErrors)
{
    vorntest::VornRuntime runtime;
    AccountReplyText t("personas.[]=2\npersonas.0=Racer\npersonas.1=Drifter\nlkey=KEY\nuserId=77\n"
                       "errorContainer.0.fieldName=nuid\nerrorContainer.0.fieldError=3\n"
                       "errorContainer.1.fieldName=password\n");
    Vorn::TextListReader personas(t.packet, "personas");
    char name[32];
    ASSERT_TRUE(personas.Next(name, sizeof(name)));
    EXPECT_STREQ("Racer", name);
    ASSERT_TRUE(personas.Next(name, sizeof(name)));
    EXPECT_STREQ("Drifter", name);
    EXPECT_FALSE(personas.Next(name, sizeof(name)));
    Vorn::NuLoginReply login;
    login.Read(t.packet);
    EXPECT_STREQ("KEY", login.lkey);
    EXPECT_EQ(77, login.userId);
    EXPECT_STREQ("", login.encryptedLoginInfo);
    Vorn::FieldErrorReader errors(t.packet);
    int32_t code = 0;
    ASSERT_TRUE(errors.Next(name, sizeof(name), &code));
    EXPECT_STREQ("nuid", name);
    EXPECT_EQ(3, code);
    ASSERT_TRUE(errors.Next(name, sizeof(name), &code));
    EXPECT_EQ(-1, code);
    EXPECT_FALSE(errors.Next(name, sizeof(name), &code));
    ASSERT_TRUE(errors.Next(name, sizeof(name), &code)) << "rewound to the first entry";
    EXPECT_STREQ("nuid", name);
}

TEST(AccountServiceEncoding, ConsoleRequestsAndNamespacedLookups)
{
    vorntest::VornRuntime runtime;
    Vorn::AccountService service(nullptr);
    Vorn::FieldPacket p;
    const uint8_t ticket[3] = {0x01, 0xAB, 0xFF};
    service.NuPS3Login(p, ticket, 3, nullptr, "$001122334455");
    char text[32];
    ASSERT_TRUE(p.GetString("ticket", text, sizeof(text)));
    EXPECT_STREQ("$01abff", text);
    ASSERT_TRUE(p.GetString("consoleId", text, sizeof(text)));
    EXPECT_STREQ("012345678", text);
    const Vorn::NamespacedUser ids[1] = {{"pc", 42, nullptr}};
    const Vorn::NamespacedUser names[1] = {{"pc", 0, "racer"}};
    service.NuLookupUserInfoByNamespace(p, ids, 1, nullptr, 0);
    ASSERT_TRUE(p.GetString("userInfo.0.userId", text, sizeof(text)));
    EXPECT_STREQ("42", text);
    ASSERT_TRUE(p.GetString("userInfo.0.namespace", text, sizeof(text)));
    EXPECT_STREQ("pc", text);
    service.NuLookupUserInfoByNamespace(p, ids, 1, names, 1);
    EXPECT_EQ(21, p.Error());
    const Vorn::TokenAttribute attributes[2] = {{"a", "1"}, {"b", "2"}};
    service.NuCreateEncryptedToken(p, 3600, attributes, 2);
    EXPECT_EQ(2, p.GetInt("attributes.[]", 0));
    ASSERT_TRUE(p.GetString("attributes.1.value", text, sizeof(text)));
    EXPECT_STREQ("2", text);
    p.ReleaseChunks();
}

TEST(SystemServiceReplies, PingSitesEndAtTheFirstIncompleteSite)
{
    vorntest::VornRuntime runtime;
    AccountReplyText t("minPingSitesToPing=2\npingSite.[]=3\npingSite.0.name=east\npingSite.0.addr=10.0.0.1\n"
                       "pingSite.0.type=1\npingSite.1.name=west\npingSite.1.addr=west.example\n"
                       "pingSite.2.name=north\n");
    Vorn::PingSiteList sites(t.packet);
    EXPECT_EQ(2, sites.MinPingSitesToPing());
    EXPECT_EQ(3, sites.Count());
    char name[64], addr[64];
    int32_t type = 0;
    ASSERT_TRUE(sites.Next(name, addr, &type));
    EXPECT_STREQ("east", name);
    EXPECT_STREQ("10.0.0.1", addr);
    EXPECT_EQ(1, type);
    ASSERT_TRUE(sites.Next(name, addr, &type));
    EXPECT_EQ(-1, type);
    EXPECT_FALSE(sites.Next(name, addr, &type)) << "the third site has no address";
    EXPECT_STREQ("", name);
}

} // namespace
