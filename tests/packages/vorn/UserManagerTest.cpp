// The user cache: reference keys, reserved keys, destruction with the last key, listeners, the
// pool, and look-ups at our loopback account server.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "vorn/VornAccountServer.h"

namespace {

struct UmRecordingListener : Vorn::UserManagerListener {
    std::vector<std::string> calls;
    void OnUserReferenced(const Vorn::IdPair& key, Vorn::User* const* users, int count) override
    {
        calls.push_back("ref " + std::to_string(key.Primary()) + " " + users[0]->GetName() + " " +
                        std::to_string(count));
    }
    void OnUserReleased(const Vorn::IdPair& key, Vorn::User* const* users, int count) override
    {
        calls.push_back("rel " + std::to_string(key.Primary()) + " " + users[0]->GetName() + " " +
                        std::to_string(count));
    }
};

struct UmFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<Vorn::UserManager> users;
    UmRecordingListener listener;
    void SetUp() override
    {
        users = std::make_unique<Vorn::UserManager>(nullptr);
        users->AddListener(&listener);
    }
    void TearDown() override { users.reset(); }
};

TEST_F(UmFixture, ReservedKeysAreRefusedByThePublicOperations)
{
    struct Case {
        int64_t primary;
        bool adds;
    } cases[] = {{0, false}, {7, false}, {0xFFFF, false}, {0x10000, true}, {0x7FFFFFFF00000000LL, true}};
    for (const Case& c : cases) {
        const Vorn::IdPair key(c.primary, 1);
        Vorn::User* u = users->AddUser(&key, 100, "racer");
        EXPECT_EQ(c.adds, u != nullptr) << c.primary;
        if (u != nullptr)
            users->ReleaseUser(&key, u);
    }
    EXPECT_EQ(nullptr, users->AddUser(nullptr, 100, "racer"));
    EXPECT_EQ(0, users->CachedCount());
    // A reserved key on release does nothing, even for the key the user holds.
    const Vorn::IdPair local(0, 0);
    Vorn::User* me = users->AddUserRef(&local, 5, "me");
    ASSERT_NE(nullptr, me);
    EXPECT_EQ(me, users->GetLocalUser());
    users->ReleaseUser(&local, me);
    EXPECT_TRUE(users->HasReference(&local, me));
}

TEST_F(UmFixture, OneEntryHoldsEveryKeyAndTheLastReleaseDestroysIt)
{
    const Vorn::IdPair a(0x10000, 1), b(0x20000, 2), c(0x30000, 3);
    Vorn::User* first = users->AddUser(&a, 42, "alpha");
    Vorn::User* second = users->AddUser(&b, 42, "other");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_STREQ("alpha", first->GetName()) << "the name is set once";
    EXPECT_EQ(first, users->AddUser(&a, 42, "alpha")) << "a key held already changes nothing";
    EXPECT_EQ(1, users->CachedCount());
    EXPECT_EQ((std::vector<std::string>{"ref 65536 alpha 1", "ref 131072 alpha 1"}), listener.calls);

    users->ReleaseUser(&c, first); // not held: still reported
    users->ReleaseUser(&a, first);
    EXPECT_EQ(first, users->FindUserById(42));
    EXPECT_TRUE(users->HasReference(&b, first));
    EXPECT_FALSE(users->HasReference(&a, first));
    users->ReleaseUser(&b, first);
    EXPECT_EQ(nullptr, users->FindUserById(42));
    EXPECT_EQ(0, users->CachedCount());
    EXPECT_FALSE(users->HasReference(&b, first)) << "a user not in the cache holds nothing";
    EXPECT_EQ((std::vector<std::string>{"ref 65536 alpha 1", "ref 131072 alpha 1", "rel 196608 alpha 1",
                                        "rel 65536 alpha 1", "rel 131072 alpha 1"}),
              listener.calls);
}

TEST_F(UmFixture, NameFirstThenIdAndTheFinders)
{
    const Vorn::IdPair a(0x10000, 0), b(0x10001, 0);
    Vorn::User* byName = users->AddUser(&a, 0, "Nova");
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(0, byName->GetUserId());
    EXPECT_EQ(byName, users->AddUser(&b, 9001, "Nova"));
    EXPECT_EQ(9001, byName->GetUserId());
    EXPECT_STREQ("Nova", byName->GetName());
    EXPECT_EQ(byName, users->FindUserById(9001));
    EXPECT_EQ(byName, users->FindUserByName("Nova"));
    EXPECT_EQ(nullptr, users->FindUserByName("nova")) << "names compare case-sensitively";
    EXPECT_EQ(nullptr, users->FindUserByName(""));
    EXPECT_EQ(nullptr, users->FindUserById(0));
    EXPECT_EQ(nullptr, users->FindUserById(-1));
    EXPECT_EQ(nullptr, users->FindUserByXuid(0));
    EXPECT_EQ(byName, users->FindUserBySerial(byName->GetSerial()));
    int64_t xuid = 77;
    EXPECT_FALSE(byName->GetXuid(&xuid));
    EXPECT_EQ(77, xuid);
    EXPECT_EQ(nullptr, users->AddUserRef(&a, -4, "negative"));

    std::set<Vorn::User*> holders;
    users->CollectUsersWithReference(&b, &holders);
    EXPECT_EQ((std::set<Vorn::User*>{byName}), holders);

    users->SetLocalUser(std::string(200, 'n').c_str(), 31);
    EXPECT_EQ(127u, std::strlen(users->GetLocalName()));
    EXPECT_EQ(31, users->GetLocalUserId());
    users->SetLocalUser(nullptr, 0);
    EXPECT_STREQ("", users->GetLocalName());
}

TEST_F(UmFixture, TheEleventhUserGrowsThePoolByTen)
{
    EXPECT_EQ(10, users->UserPoolCapacity());
    EXPECT_EQ(5, users->LookupPoolCapacity());
    const Vorn::IdPair key(0x10000, 0);
    std::set<uint32_t> serials;
    for (int i = 1; i <= 11; ++i) {
        Vorn::User* u = users->AddUser(&key, i, ("u" + std::to_string(i)).c_str());
        ASSERT_NE(nullptr, u);
        serials.insert(u->GetSerial());
        EXPECT_EQ(i <= 10 ? 10 : 20, users->UserPoolCapacity()) << i;
    }
    EXPECT_EQ(11u, serials.size()) << "every record has its own serial";
}

TEST_F(UmFixture, ALookupWithoutAnAccountConnectionFailsAtOnce)
{
    struct Result {
        int32_t error = 1;
        int count = -1;
        int calls = 0;
    } result;
    const Vorn::UserLookupCompletion done(
        [](void* o, int32_t e, Vorn::User**, int n) {
            auto* r = static_cast<Result*>(o);
            r->error = e;
            r->count = n;
            ++r->calls;
        },
        &result);
    const int64_t ids[] = {1, 2};
    EXPECT_NE(0, users->LookupUsersById(ids, 2, done));
    EXPECT_EQ(1, result.calls);
    EXPECT_NE(0, result.error);
    EXPECT_EQ(0, result.count);
    EXPECT_EQ(0, users->PendingLookups());
}

// ---- look-ups against the loopback account server ----

vornserver::Answer UmLookupAnswer(const vornserver::Frame& request)
{
    if (request.Field("TXN") != "NuLookupUserInfo")
        return vornserver::DefaultAnswer(request);
    vornserver::Answer a;
    std::string body = "TXN=NuLookupUserInfo\n";
    if (request.Field("userInfo.0.userId") == "-1") {
        body += "userInfo.[]=-3\n";
    } else if (request.Field("userInfo.0.userId") == "-2") {
        body += "userInfo.[]=2000000000\nuserInfo.0.userName=Only\nuserInfo.0.userId=900\n";
    } else {
        body += "userInfo.[]=2\n"
                "userInfo.0.userName=Cached\nuserInfo.0.userId=500\n"
                "userInfo.1.userName=Fresh\nuserInfo.1.userId=501\nuserInfo.1.masterUserId=77\n";
    }
    a.frames.push_back(vornserver::ReplyTo(request, body));
    return a;
}

class UmLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override { m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr); }
};

struct UmLookupFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> server;
    struct Result {
        int32_t error = 1;
        std::vector<Vorn::User*> users;
        int calls = 0;
    } result;
    Vorn::UserLookupCompletion done{[](void* o, int32_t e, Vorn::User** u, int n) {
                                        auto* r = static_cast<Result*>(o);
                                        r->error = e;
                                        r->users.assign(u, u + n);
                                        ++r->calls;
                                    },
                                    &result};

    Vorn::UserManager* Boot()
    {
        server = std::make_unique<vornserver::AccountServer>(&UmLookupAnswer);
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        if (Vorn::Init(tp) != 0)
            return nullptr;
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<UmLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
        cm->Connect(Vorn::LoginInfo());
        if (!vorntest::PumpUntil([] { Vorn::Idle(); }, [cm] { return cm->GetStatus() == Vorn::ConnMgr::kOnline; }))
            return nullptr;
        return static_cast<Vorn::UserManager*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
    }
    bool WaitDone()
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, [this] { return result.calls > 0; });
    }
    size_t blocksAtStart = runtime.LiveBlocks();
    void TearDown() override
    {
        Vorn::Shutdown();
        server.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

TEST_F(UmLookupFixture, ALookupGivesBackTheCachedUserAndAddsTheNewOneWithKey7)
{
    Vorn::UserManager* users = Boot();
    ASSERT_NE(nullptr, users);
    const Vorn::IdPair list(0x10000, 3);
    Vorn::User* cached = users->AddUser(&list, 500, "Cached");
    const int64_t ids[] = {500, 501};
    ASSERT_EQ(0, users->LookupUsersById(ids, 2, done));
    EXPECT_EQ(1, users->PendingLookups());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(0, result.error);
    ASSERT_EQ(2u, result.users.size());
    EXPECT_EQ(cached, result.users[0]);
    EXPECT_STREQ("Fresh", result.users[1]->GetName());
    EXPECT_EQ(77, static_cast<Vorn::UserRecord*>(result.users[1])->GetMasterUserId());
    const Vorn::IdPair lookupKey(7, 0);
    EXPECT_FALSE(users->HasReference(&lookupKey, cached)) << "a cached user gets no key";
    EXPECT_TRUE(users->HasReference(&lookupKey, result.users[1]));
    EXPECT_EQ(0, users->PendingLookups());

    users->ReleaseLookupUsers(result.users.data(), int(result.users.size()));
    EXPECT_TRUE(users->HasReference(&list, cached)) << "its other keys stay";
    EXPECT_EQ(nullptr, users->FindUserById(501));
    EXPECT_EQ(cached, users->FindUserById(500));
    users->ReleaseUser(&list, cached);
}

TEST_F(UmLookupFixture, ServerCountsAreNeverTrusted)
{
    Vorn::UserManager* users = Boot();
    ASSERT_NE(nullptr, users);
    const int64_t negative[] = {-1};
    ASSERT_EQ(0, users->LookupUsersById(negative, 1, done));
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(0, result.error);
    EXPECT_TRUE(result.users.empty()) << "a negative count reads as none";

    result = Result();
    const int64_t huge[] = {-2};
    ASSERT_EQ(0, users->LookupUsersById(huge, 1, done));
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(1u, result.users.size()) << "a count past the packet reads only what is there";
    EXPECT_STREQ("Only", result.users[0]->GetName());
    users->ReleaseLookupUsers(result.users.data(), 1);
    EXPECT_EQ(0, users->CachedCount());
}

} // namespace
