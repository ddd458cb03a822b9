// The presence service's packets and the presence manager's subscriptions by watched keys, its
// events and the local presence, against our loopback account server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/presence/PresenceManager.h"
#include "packages/vorn/presence/PresenceService.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "vorn/VornAccountServer.h"

namespace {

std::string PresenceText(const Vorn::FieldPacket& p)
{
    char buffer[4096] = {};
    return p.Flatten(buffer, sizeof(buffer) - 1) != nullptr ? std::string(buffer, p.Length()) : std::string();
}

TEST(PresenceServicePackets, RequestsAndTheStatusMap)
{
    vorntest::VornRuntime runtime;
    Vorn::PresenceService service(nullptr);
    Vorn::FieldPacket p;
    service.EncodePresenceSubscribe(p, nullptr, 0);
    EXPECT_EQ("TXN=PresenceSubscribe\n", PresenceText(p));
    EXPECT_EQ(Vorn::PacketKind("pres"), p.Kind());
    const int64_t ids[] = {12, 0x100000005LL};
    service.EncodePresenceUnsubscribe(p, ids, 2);
    EXPECT_EQ("TXN=PresenceUnsubscribe\nrequests.[]=2\nrequests.0.userId=12\nrequests.1.userId=4294967301\n",
              PresenceText(p));

    Vorn::PresenceStatus s;
    s.show = 4;
    s.flags = 6;
    service.EncodeSetPresenceStatus(p, s);
    EXPECT_EQ("TXN=SetPresenceStatus\nstatus.show=game\nstatus.attributes.{joinable}=true\n"
              "status.attributes.{passive}=true\n",
              PresenceText(p));
    s.show = 9;
    s.flags = 1;
    std::strcpy(s.statusText, "racing");
    service.EncodeSetPresenceStatus(p, s);
    EXPECT_EQ("TXN=SetPresenceStatus\nstatus.show=unknown\nstatus.status=racing\nstatus.attributes.{voiceenabled}=true\n",
              PresenceText(p));
    p.ReleaseChunks();

    struct Case {
        int32_t show;
        const char* text;
    } shows[] = {{0, "disc"}, {1, "chat"}, {2, "away"}, {3, "xa"}, {4, "game"}, {5, "dnd"}, {6, "unknown"},
                 {-1, "unknown"}, {9, "unknown"}};
    for (const Case& c : shows)
        EXPECT_STREQ(c.text, Vorn::PresenceShowText(c.show)) << c.show;
    EXPECT_EQ(6, Vorn::PresenceShowFromText("Chat"));
    EXPECT_EQ(6, Vorn::PresenceShowFromText("unknown"));
    EXPECT_EQ(3, Vorn::PresenceShowFromText("xa"));
}

TEST(PresenceServicePackets, EventsAndResponsesReadDefensively)
{
    vorntest::VornRuntime runtime;
    char text[] = "TXN=AsyncPresenceStatusEvent\nowner.id=77\nowner.name=Blaze\ninitial=1\nstatus.show=Chat\n"
                  "status.attributes.{joinable}=TRUE\nstatus.attributes.{passive}=true\n";
    Vorn::FieldPacket event;
    event.SetReceivedBody(text, sizeof(text) - 1);
    const Vorn::PresenceEvent e(event);
    EXPECT_EQ(77, e.owner.id);
    EXPECT_STREQ("Blaze", e.owner.name);
    EXPECT_TRUE(e.initial);
    EXPECT_EQ(6, e.status.show);
    EXPECT_EQ(uint32_t(Vorn::kPresencePassive), e.status.flags) << "only an exact \"true\" sets a bit";

    char replyText[] = "TXN=PresenceSubscribe\nresponses.[]=-7\n";
    Vorn::FieldPacket reply;
    reply.SetReceivedBody(replyText, sizeof(replyText) - 1);
    EXPECT_EQ(0, Vorn::PresenceResponseList(reply).Count());
    char hugeText[] = "TXN=PresenceSubscribe\nresponses.[]=999999999\nresponses.0.owner.id=5\n";
    Vorn::FieldPacket huge;
    huge.SetReceivedBody(hugeText, sizeof(hugeText) - 1);
    const Vorn::PresenceResponseList list(huge);
    EXPECT_LT(list.Count(), 8) << "the count is capped by the packet before the allocation";
    ASSERT_GT(list.Count(), 0);
    EXPECT_EQ(5, list.At(0).user.id);

    Vorn::PresenceService service(nullptr);
    char caseText[] = "TXN=presenceSubscribe\n";
    Vorn::FieldPacket other;
    other.SetReceivedBody(caseText, sizeof(caseText) - 1);
    EXPECT_EQ(nullptr, service.FindTransaction(other));
    EXPECT_EQ(&Vorn::PresenceService::kTxns[3], service.FindTransaction(event));
}

// ---- the manager online ----

vornserver::Answer PresenceAnswer(const vornserver::Frame& request)
{
    const std::string txn = request.Field("TXN");
    if (txn != "PresenceSubscribe" && txn != "PresenceUnsubscribe")
        return vornserver::DefaultAnswer(request);
    const int count = std::atoi(request.Field("requests.[]").c_str());
    std::string body = "TXN=" + txn + "\nresponses.[]=" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        const std::string id = request.Field("requests." + std::to_string(i) + ".userId");
        const std::string prefix = "responses." + std::to_string(i) + ".";
        body += prefix + "owner.id=" + id + "\n" + prefix + "outcome=" + (id == "13" ? "5" : "0") + "\n";
    }
    vornserver::Answer a;
    a.frames.push_back(vornserver::ReplyTo(request, body));
    return a;
}

class PresenceLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override { m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr); }
};

struct PresenceRecorder : Vorn::PresenceManagerListener {
    std::vector<std::string> calls;
    void OnPresenceChanged(Vorn::User* user, const Vorn::Presence* presence) override
    {
        calls.push_back(std::string(user->GetName()) + ":" + Vorn::PresenceShowText(presence->GetShow()));
    }
};

struct PresenceFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> server;
    Vorn::PresenceManager* presence = nullptr;
    Vorn::UserManager* users = nullptr;

    void SetUp() override
    {
        server = std::make_unique<vornserver::AccountServer>(&PresenceAnswer);
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        tp->GetServiceRegistrar().RegisterPresenceManager();
        ASSERT_EQ(0, Vorn::Init(tp));
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<PresenceLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
        cm->Connect(Vorn::LoginInfo());
        ASSERT_TRUE(Pump([cm] { return cm->GetStatus() == Vorn::ConnMgr::kOnline; }));
        presence = static_cast<Vorn::PresenceManager*>(
            Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kPresenceManager));
        users = static_cast<Vorn::UserManager*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
        ASSERT_NE(nullptr, presence);
        ASSERT_NE(nullptr, users);
        EXPECT_EQ(Vorn::PresenceManager::kOnline, presence->GetState());
    }
    bool Pump(const std::function<bool()>& done)
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, done);
    }
    std::vector<vornserver::Frame> Sent(const std::string& txn)
    {
        std::vector<vornserver::Frame> out;
        for (const auto& f : server->Received())
            if (f.Field("TXN") == txn)
                out.push_back(f);
        return out;
    }
    void Settle()
    {
        for (int i = 0; i < 30; ++i) {
            Vorn::Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    size_t blocksAtStart = runtime.LiveBlocks();
    void TearDown() override
    {
        Vorn::Shutdown();
        server.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

TEST_F(PresenceFixture, WatchingAKeySubscribesItsHoldersOnce)
{
    const Vorn::IdPair friends(0x10000, 1), lobby(0x20000, 1);
    Vorn::User* a = users->AddUser(&friends, 11, "Ash");
    Vorn::User* b = users->AddUser(&friends, 12, "Birch");
    Vorn::User* c = users->AddUser(&friends, 13, "Cedar");
    presence->WatchKey(&friends);
    ASSERT_TRUE(Pump([&] { return presence->SubscribedCount() == 2; }));
    auto subscribes = Sent("PresenceSubscribe");
    ASSERT_EQ(1u, subscribes.size()) << "one request with every holder";
    EXPECT_EQ("3", subscribes[0].Field("requests.[]"));
    EXPECT_EQ("11", subscribes[0].Field("requests.0.userId"));
    EXPECT_EQ("12", subscribes[0].Field("requests.1.userId"));
    EXPECT_EQ(nullptr, presence->GetPresence(c)) << "outcome 5 creates no record";
    presence->WatchKey(&friends); // watched already: nothing
    users->AddUser(&lobby, 11, "Ash");
    presence->WatchKey(&lobby); // Ash, its only holder, is subscribed already
    Settle();
    EXPECT_EQ(1u, Sent("PresenceSubscribe").size());

    // Releasing one of Ash's two watched keys keeps the subscription; the second drops it.
    users->ReleaseUser(&lobby, a);
    Settle();
    EXPECT_TRUE(Sent("PresenceUnsubscribe").empty());
    users->ReleaseUser(&friends, a);
    ASSERT_TRUE(Pump([&] { return presence->SubscribedCount() == 1; }));
    const auto unsubscribes = Sent("PresenceUnsubscribe");
    ASSERT_EQ(1u, unsubscribes.size());
    EXPECT_EQ("1", unsubscribes[0].Field("requests.[]"));
    EXPECT_EQ("11", unsubscribes[0].Field("requests.0.userId"));
    EXPECT_NE(nullptr, presence->GetPresence(b));
    users->ReleaseUser(&friends, b);
    users->ReleaseUser(&friends, c);
}

TEST_F(PresenceFixture, EventsReachEachListenerOnceAndTheDisconnectForgets)
{
    const Vorn::IdPair friends(0x10000, 1);
    Vorn::User* a = users->AddUser(&friends, 21, "Ash");
    Vorn::User* c = users->AddUser(&friends, 13, "Cedar");
    PresenceRecorder everyone, both, other;
    presence->AddListener(&everyone, nullptr);
    presence->AddListener(&both, nullptr);
    presence->AddListener(&both, &friends);
    const Vorn::IdPair unrelated(0x30000, 0);
    presence->AddListener(&other, &unrelated);
    presence->WatchKey(&friends);
    ASSERT_TRUE(Pump([&] { return presence->SubscribedCount() == 1; }));
    server->Send(vornserver::Push("pres", "TXN=AsyncPresenceStatusEvent\nowner.id=21\nstatus.show=game\n"));
    server->Send(vornserver::Push("pres", "TXN=AsyncPresenceStatusEvent\nowner.id=13\nstatus.show=away\n"));
    server->Send(vornserver::Push("pres", "TXN=AsyncPresenceStatusEvent\nowner.id=999\nstatus.show=away\n"));
    ASSERT_TRUE(Pump([&] { return !everyone.calls.empty(); }));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"Ash:game"}), everyone.calls) << "unsubscribed and unknown users are ignored";
    EXPECT_EQ((std::vector<std::string>{"Ash:game"}), both.calls) << "one call per event";
    EXPECT_TRUE(other.calls.empty());
    ASSERT_NE(nullptr, presence->GetPresence(a));
    EXPECT_EQ(Vorn::kPresenceGame, presence->GetPresence(a)->GetShow());

    // The local presence: published one-way, the local user's record and listeners updated.
    const Vorn::IdPair local(0, 0);
    users->AddUserRef(&local, 21, "Ash");
    Vorn::LocalPresence* mine = presence->GetLocalPresence();
    mine->SetShow(9);
    EXPECT_EQ(6, mine->GetShow());
    mine->SetShow(Vorn::kPresenceDnd);
    mine->SetJoinable(true);
    mine->SetStatusText(std::string(300, 'x').c_str());
    EXPECT_EQ(127u, std::strlen(mine->GetStatusText()));
    mine->SetStatusText("pit stop");
    mine->Publish();
    ASSERT_TRUE(Pump([&] { return !Sent("SetPresenceStatus").empty(); }));
    const auto published = Sent("SetPresenceStatus");
    EXPECT_EQ("dnd", published[0].Field("status.show"));
    EXPECT_EQ("pit stop", published[0].Field("status.status"));
    EXPECT_EQ("true", published[0].Field("status.attributes.{joinable}"));
    EXPECT_EQ("Ash:dnd", everyone.calls.back());

    // Going offline takes the connect-time managers (and the cached users) with it.
    Vorn::GetConnMgr()->Disconnect(0, "");
    ASSERT_TRUE(Pump([] { return Vorn::GetConnMgr()->GetStatus() == 0; }));
    ASSERT_TRUE(Pump([] { return Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kPresenceManager) == nullptr; }));
    EXPECT_EQ(nullptr, Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
    (void)c;
}

TEST_F(PresenceFixture, ADisconnectDropsRecordsKeysAndKeyListeners)
{
    const Vorn::IdPair friends(0x10000, 1);
    Vorn::User* a = users->AddUser(&friends, 31, "Ash");
    presence->WatchKey(&friends);
    ASSERT_TRUE(Pump([&] { return presence->SubscribedCount() == 1; }));
    presence->OnDisconnected();
    EXPECT_EQ(nullptr, presence->GetPresence(a));
    EXPECT_FALSE(presence->IsWatched(friends));
    EXPECT_EQ(Vorn::PresenceManager::kOffline, presence->GetState());
    users->ReleaseUser(&friends, a);
}

} // namespace
