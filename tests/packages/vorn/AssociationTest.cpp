// The association service's packets, list types, and the association manager's lists against our
// loopback account server: loading, duplicate and pending lists, members, errors and notices.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/associations/AssociationManager.h"
#include "packages/vorn/associations/AssociationService.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "vorn/VornAccountServer.h"

namespace {

// Flatten gets one byte less than the buffer holds, and the string is built from Length() rather
// than from a terminator. A null result becomes an empty string, so a packet that can't be
// flattened shows up as a mismatch in the whole-text comparisons.
std::string AssociationText(const Vorn::FieldPacket& p)
{
    char buffer[4096] = {};
    return p.Flatten(buffer, sizeof(buffer) - 1) != nullptr ? std::string(buffer, p.Length()) : std::string();
}

// Size is the sizeof of a char array, so it counts the terminator, and one is taken off for the
// body length. The callers pass named local arrays that live at least as long as the packet made
// from them.
Vorn::FieldPacket AssociationReceived(char* text, size_t size)
{
    Vorn::FieldPacket p;
    p.SetReceivedBody(text, uint32_t(size - 1));
    return p;
}

TEST(AssociationServicePackets, RequestsAndPartitions)
{
    vorntest::VornRuntime runtime;
    Vorn::AssociationService service(nullptr);
    Vorn::FieldPacket p;
    // The member id is 2^32 + 1, so it prints as 4294967297. An encoder that narrowed ids to 32
    // bits would write 1 here.
    const Vorn::AssociationRequest r{Vorn::Owner(10, 1), Vorn::Owner(0x100000001LL, 1), true};
    // The same packet serves every encode in this test, and the expected texts are complete, so
    // each encode has to discard what the packet held before it.
    service.EncodeAddAssociations(p, "Rivals", &r, 1, 1, nullptr);
    EXPECT_EQ("TXN=AddAssociations\ntype=Rivals\nlistFullBehavior=RollLeastRecentlyModified\naddRequests.[]=1\n"
              "addRequests.0.owner.id=10\naddRequests.0.owner.type=1\naddRequests.0.member.id=4294967297\n"
              "addRequests.0.member.type=1\naddRequests.0.mutual=1\n",
              AssociationText(p));
    // Of the values tried, 1 alone selects the rolling behaviour; 0, 2 and -1 all end as
    // ReturnError. A null request array with a count of 0 is accepted and still writes the count
    // field.
    for (int behavior : {0, 2, -1}) {
        service.EncodeAddAssociations(p, "Rivals", nullptr, 0, behavior, nullptr);
        EXPECT_EQ("TXN=AddAssociations\ntype=Rivals\nlistFullBehavior=ReturnError\naddRequests.[]=0\n",
                  AssociationText(p));
    }
    // A partition with just a domain still writes all three partition fields, two of them empty,
    // and they come before the type. The calls above pass a null partition and write none of them.
    Vorn::DomainPartition partition;
    partition.Parse("/nightrun");
    service.EncodeGetAssociations(p, "Rivals", Vorn::Owner(7, 1), &partition);
    EXPECT_EQ("TXN=GetAssociations\ndomainPartition.domain=nightrun\ndomainPartition.subDomain=\n"
              "domainPartition.key=\ntype=Rivals\nowner.id=7\nowner.type=1\n",
              AssociationText(p));
    // A delete uses the same request struct as an add but other field names, and it carries no
    // list-full behaviour.
    service.EncodeDeleteAssociations(p, "Rivals", &r, 1, nullptr);
    EXPECT_NE(std::string::npos, AssociationText(p).find("deleteRequests.0.member.id=4294967297\n"));
    EXPECT_EQ(std::string::npos, AssociationText(p).find("listFullBehavior"));
    p.ReleaseChunks();
}

TEST(AssociationServicePackets, RepliesAndNoticesReadDefensively)
{
    vorntest::VornRuntime runtime;
    char none[] = "TXN=AddAssociations\nresult.[]=0\n";
    const Vorn::AssociationResultList empty(AssociationReceived(none, sizeof(none)));
    EXPECT_EQ(0, empty.Count());
    EXPECT_FALSE(empty.HasErrors());
    char negative[] = "TXN=AddAssociations\nresult.[]=-9\n";
    EXPECT_EQ(0, Vorn::AssociationResultList(AssociationReceived(negative, sizeof(negative))).Count());
    // The body announces 100000 results but has fields for entry 0 alone. The count has to come
    // out between 1 and 11, so what the packet holds limits the list, not the number the server
    // sent.
    char rolled[] = "TXN=AddAssociations\ntype=Rivals\nresult.[]=100000\nresult.0.outcome=23007\n"
                    "result.0.member.id=5\nresult.0.member.name=Ash\nresult.0.member.modified=\"MAR-04-2027\"\n";
    const Vorn::AssociationResultList one(AssociationReceived(rolled, sizeof(rolled)));
    EXPECT_LT(one.Count(), 12) << "the count is capped by the packet";
    // This one is fatal, because At(0) below needs at least one entry.
    ASSERT_GT(one.Count(), 0);
    EXPECT_TRUE(one.HasErrors());
    EXPECT_STREQ("Rivals", one.Type());
    EXPECT_STREQ("Ash", one.At(0).member.user.name);
    EXPECT_EQ(3, one.At(0).member.modified.Month());
    // The default of VornDateTime isn't spelled out here: a fresh object supplies it, so the test
    // holds whatever that default is.
    const Vorn::VornDateTime fresh;
    EXPECT_EQ(fresh.ToSeconds(), one.At(0).member.created.ToSeconds()) << "an absent date keeps the default";
    // Entry 1 has no fields in the body, and its list size reads as -1, which can't be mistaken
    // for an empty list of size 0.
    EXPECT_EQ(-1, one.At(1).listSize);

    // Operation names match exactly: lower-case add gives 0 and del gives 1. Another case, a
    // longer word or an empty value gives -1 rather than falling back to one of the two.
    struct Case {
        const char* op;
        int32_t expected;
    } ops[] = {{"add", 0}, {"del", 1}, {"ADD", -1}, {"", -1}, {"delete", -1}};
    for (const Case& c : ops) {
        std::string text = std::string("TXN=NotifyAssociationUpdate\noperation=") + c.op + "\n";
        // SetReceivedBody takes writable characters, so the text is copied into a vector with its
        // own terminator. The size passed on leaves that terminator out.
        std::vector<char> body(text.begin(), text.end());
        body.push_back(0);
        Vorn::FieldPacket notice;
        notice.SetReceivedBody(body.data(), uint32_t(text.size()));
        EXPECT_EQ(c.expected, Vorn::AssociationUpdate(notice).operation) << c.op;
    }
}

TEST(AssociationListTypes, NamesAreValidated)
{
    vorntest::VornRuntime runtime;
    // The first argument is false here and true in the last check. With false the reserved name is
    // refused although its case differs; with true, TessarFriends is accepted.
    const Vorn::AssociationListTypeImpl friends(false, "tessarFRIENDS", 0, nullptr, 0, nullptr);
    EXPECT_EQ(-1014, friends.GetLastError());
    EXPECT_NE(std::string::npos, runtime.log.text.find("name reserved by tessar")) << runtime.log.text;
    // The two lengths sit on either side of the limit: 64 characters pass and 65 give -1003, the
    // code an empty name gets too.
    EXPECT_EQ(-1003, Vorn::AssociationListTypeImpl(false, std::string(65, 'a').c_str(), 0, nullptr, 0, nullptr)
                         .GetLastError());
    EXPECT_EQ(0, Vorn::AssociationListTypeImpl(false, std::string(64, 'a').c_str(), 0, nullptr, 0, nullptr)
                     .GetLastError());
    EXPECT_EQ(-1003, Vorn::AssociationListTypeImpl(false, "", 0, nullptr, 0, nullptr).GetLastError());
    // The fifth argument is 1 while the pointers beside it are null, which gives -1016. The check
    // after it also has 1 as its third argument but 0 as its fifth, and passes, so the third is
    // not the cause.
    EXPECT_EQ(-1016, Vorn::AssociationListTypeImpl(false, "Pals", 1, nullptr, 1, nullptr).GetLastError());
    EXPECT_EQ(0, Vorn::AssociationListTypeImpl(true, "TessarFriends", 1, nullptr, 0, nullptr).GetLastError());
}

// ---- the manager online ----

class AssociationLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    // Entering the login state completes it at once: the local user is set as id 100 and the
    // connection moves on, with no login request to the server. The user has to be set before
    // ChangeState, since the states that follow run with it. The tests rely on id 100 as the owner
    // of the lists.
    void OnEnter(const Vorn::StateArgument*) override
    {
        auto* users = static_cast<Vorn::UserManager*>(
            m_owner->Hub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
        users->SetLocalUser("me", 100);
        m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr);
    }
};

// Each notification becomes one line of text, so a test can compare kind, subject and error
// together. The lists vector grows on loads alone, so lists[k] belongs to calls[k] just as long as
// nothing but loads has been recorded.
struct AssociationRecorder : Vorn::AssociationManagerListener {
    std::vector<std::string> calls;
    std::vector<Vorn::AssociationList*> lists;
    void OnListLoaded(Vorn::AssociationList* list, int32_t error) override
    {
        // A create that is refused reports a null list, which is written as the word null.
        calls.push_back(std::string("loaded ") + (list ? list->GetListType().GetName() : "null") + " " +
                        std::to_string(error));
        lists.push_back(list);
    }
    void OnMembersAdded(Vorn::AssociationList*, const Vorn::AssociationListUpdate* u, int32_t error) override
    {
        calls.push_back("added " + std::to_string(u->GetCount()) + " " + std::to_string(error));
    }
    void OnMembersRemoved(Vorn::AssociationList*, const Vorn::AssociationListUpdate* u, int32_t error) override
    {
        calls.push_back("removed " + std::to_string(u->GetCount()) + " " + std::to_string(error));
    }
};

// Scripts the server for both tests. List loads echo the requested type with a maximum of 50,
// additions fail with an error code, and everything else, connecting included, goes to the default
// answer.
vornserver::Answer AssociationAnswer(const vornserver::Frame& request)
{
    const std::string txn = request.Field("TXN");
    vornserver::Answer a;
    if (txn == "GetAssociations") {
        std::string body = "TXN=GetAssociations\ntype=" + request.Field("type") + "\nmaxListSize=50\n";
        // Users 201 and 202 share one modified date, so their names have to decide the order.
        // Entry 900 of type 2 stands between them, so skipping it must not end the read or leave a
        // gap in the list.
        if (request.Field("type") == "TessarFriends")
            body += "members.[]=3\nmembers.0.id=201\nmembers.0.type=1\nmembers.0.name=Ash\n"
                    "members.0.modified=\"JAN-02-2027\"\nmembers.1.id=900\nmembers.1.type=2\nmembers.1.name=Club\n"
                    "members.2.id=202\nmembers.2.type=1\nmembers.2.name=birch\nmembers.2.modified=\"JAN-02-2027\"\n";
        // The delay keeps this list pending long enough for a second create to meet the load still
        // running.
        if (request.Field("type") == "RaceRivals")
            a.delayMs = 150;
        a.frames.push_back(vornserver::ReplyTo(request, body));
        return a;
    }
    if (txn == "AddAssociations") {
        a.frames.push_back(vornserver::ReplyTo(request, "TXN=AddAssociations\nerrorCode=-104\n"));
        return a;
    }
    return vornserver::DefaultAnswer(request);
}

// The runtime is declared first, so it is built before the members that depend on it and destroyed
// after them. The recorder is also still alive when TearDown shuts the library down.
struct AssociationFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> server;
    Vorn::AssociationManager* associations = nullptr;
    Vorn::UserManager* users = nullptr;
    AssociationRecorder recorder;

    void SetUp() override
    {
        // The server has to be listening before the parameters are filled in, because its port
        // goes into the host override.
        server = std::make_unique<vornserver::AccountServer>(&AssociationAnswer);
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        // The managers are registered on the parameters before Init, which receives them.
        tp->GetServiceRegistrar().RegisterPresenceManager();
        tp->GetServiceRegistrar().RegisterAssociationManager();
        ASSERT_EQ(0, Vorn::Init(tp));
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->InstallState(Vorn::ConnMgr::kLogin,
                         Vorn::VornNew<AssociationLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
        cm->Connect(Vorn::LoginInfo());
        ASSERT_TRUE(Pump([cm] { return cm->GetStatus() == Vorn::ConnMgr::kOnline; }));
        associations = static_cast<Vorn::AssociationManager*>(
            Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kAssociationManager));
        users = static_cast<Vorn::UserManager*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
        ASSERT_NE(nullptr, associations);
        associations->AddListener(&recorder);
        // Four reserved lists load without being asked for. Waiting for them gives each test a
        // settled start and a known number of load requests.
        ASSERT_TRUE(Pump([&] { return associations->LoadedCount() == 4; })) << "the reserved lists load at login";
        // The login notifications are kept apart and the recorder is emptied, so the indexes used
        // in the tests count from the test's own first event.
        loginCalls = recorder.calls;
        recorder.calls.clear();
        recorder.lists.clear();
    }
    std::vector<std::string> loginCalls;
    // Runs the library's Idle until the condition holds. Callbacks are delivered from there, so a
    // test that doesn't pump doesn't see its results.
    bool Pump(const std::function<bool()>& done)
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, done);
    }
    // Counts requests that have reached the server, not calls made on the client. A refused call
    // therefore leaves the number unchanged.
    size_t Sent(const std::string& txn)
    {
        size_t n = 0;
        for (const auto& f : server->Received())
            n += f.Field("TXN") == txn;
        return n;
    }
    // Initialised right after the runtime and before SetUp, so it counts the blocks that exist
    // before Init.
    size_t blocksAtStart = runtime.LiveBlocks();
    void TearDown() override
    {
        // The library goes first, while its server still exists, and the block count is compared
        // once both are gone.
        Vorn::Shutdown();
        server.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

TEST_F(AssociationFixture, TheFriendsListHoldsItsUsersAndSkipsOtherTypes)
{
    EXPECT_EQ(Vorn::AssociationManager::kReady, associations->GetState());
    Vorn::AssociationList* friends = associations->GetFriendsList();
    ASSERT_NE(nullptr, friends);
    // Three entries were sent and two are held; the later GetMember calls rely on this count.
    ASSERT_EQ(2, friends->GetMemberCount());
    EXPECT_EQ(50, friends->GetMaxListSize());
    EXPECT_STREQ("Ash", friends->GetMember(0)->GetUser()->GetName()) << "equal times order by name, any case";
    EXPECT_STREQ("birch", friends->GetMember(1)->GetUser()->GetName());
    EXPECT_NE(std::string::npos, runtime.log.text.find("skips member 900 of type 2")) << runtime.log.text;
    // The list holds its users through references under its own key. That is why user 202 can't be
    // found any more once the notice further down removes that member.
    const Vorn::IdPair key = friends->ReferenceKey();
    EXPECT_TRUE(users->HasReference(&key, users->FindUserById(201)));
    EXPECT_TRUE(friends->IsPresenceTracking()) << "the friends list follows presence by default";
    // The login does not wait for the reserved lists: their loads complete as ordinary lists.
    // (the recorder joins once the client is online, so the first loads may have passed it already)
    ASSERT_FALSE(loginCalls.empty());
    // Just the last load is certain to have been recorded, so it is the one named; the others are
    // checked by their prefix.
    EXPECT_EQ("loaded TessarRecentPlayers 0", loginCalls.back());
    for (const std::string& call : loginCalls)
        EXPECT_EQ(0u, call.rfind("loaded Tessar", 0)) << call;

    // Adding the list's own owner is refused before anything is sent.
    struct Result {
        // Starts at 1, a value none of the expected results has, so a callback that never ran
        // can't pass for success.
        int32_t error = 1;
        int calls = 0;
    } result;
    // The callback is a plain function with a context pointer, so the lambda captures nothing and
    // reaches the result through its first argument. The result must outlive every pump that may
    // deliver to it.
    const Vorn::AssociationCallback done(
        [](void* o, Vorn::AssociationList*, const Vorn::AssociationListUpdate*, int32_t e) {
            static_cast<Result*>(o)->error = e;
            ++static_cast<Result*>(o)->calls;
        },
        &result);
    const Vorn::Owner me(100, 1);
    friends->AddMembers(&me, 1, done);
    EXPECT_EQ(0, result.calls) << "never from inside the call";
    ASSERT_TRUE(Pump([&] { return result.calls == 1; }));
    EXPECT_EQ(-1013, result.error);
    EXPECT_EQ(0u, Sent("AddAssociations"));

    // A reply error -104 reaches the callback as -1008.
    const Vorn::Owner rival(300, 1);
    friends->AddMembers(&rival, 1, done);
    ASSERT_TRUE(Pump([&] { return result.calls == 2; }));
    EXPECT_EQ(-1008, result.error);
    // The manager keeps the server's own code, while the callback gets the library's translation
    // of it.
    EXPECT_EQ(-104, associations->GetLastError());

    // A server notice removes a member.
    server->Send(vornserver::Push("asso", "TXN=NotifyAssociationUpdate\ntype=TessarFriends\noperation=del\n"
                                          "domainPartition.domain=nightrun\ndomainPartition.subDomain=pc\n"
                                          "owner.id=100\nowner.type=1\nmember.id=202\nmember.type=1\n"
                                          "member.name=birch\nlistSize=1\n"));
    ASSERT_TRUE(Pump([&] { return friends->GetMemberCount() == 1; }));
    EXPECT_EQ("removed 1 0", recorder.calls.back());
    EXPECT_EQ(nullptr, users->FindUserById(202)) << "its user reference is released";

    associations->DropList(friends);
    EXPECT_EQ(friends, associations->GetFriendsList()) << "reserved lists are not dropped";
}

TEST_F(AssociationFixture, ASecondCreateWhileLoadingReportsThePendingList)
{
    const Vorn::AssociationListTypeImpl rivals(false, "RaceRivals", 4, nullptr, 0, nullptr);
    // Both calls are made before any Idle, so the second finds the first still loading. It adds no
    // pending list and starts no request; it reports -1012 with the list that is already on its
    // way.
    associations->CreateList(&rivals);
    associations->CreateList(&rivals);
    EXPECT_EQ(1, associations->PendingCount());
    ASSERT_TRUE(Pump([&] { return !recorder.calls.empty(); }));
    EXPECT_EQ("loaded RaceRivals -1012", recorder.calls[0]);
    ASSERT_NE(nullptr, recorder.lists[0]);
    Vorn::AssociationList* pending = recorder.lists[0];
    // The delayed load then completes as the second event, with the same list pointer.
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ("loaded RaceRivals 0", recorder.calls[1]);
    EXPECT_EQ(pending, recorder.lists[1]);
    // Once the list is loaded, another create gives -1001 and again hands out the existing list.
    associations->CreateList(&rivals);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 3; }));
    EXPECT_EQ("loaded RaceRivals -1001", recorder.calls[2]);
    EXPECT_EQ(pending, recorder.lists[2]);
    // Four of the requests came from the reserved lists at login, so a total of five leaves one
    // for this list.
    EXPECT_EQ(1u, Sent("GetAssociations") - 4u) << "one load for the three calls";

    // Creates refused for their arguments report a null list: an invalid type passes on its own
    // error -1003, and a null type gives -1009.
    const Vorn::AssociationListTypeImpl bad(false, "", 0, nullptr, 0, nullptr);
    associations->CreateList(&bad);
    associations->CreateList(nullptr);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 5; }));
    EXPECT_EQ("loaded null -1003", recorder.calls[3]);
    EXPECT_EQ("loaded null -1009", recorder.calls[4]);
    const Vorn::Owner me(100, 1);
    // The same type with an explicit owner, here the local user, gives -1010 and a null list,
    // where the call without an owner returned the loaded list.
    associations->CreateList(&rivals, &me);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 6; }));
    EXPECT_EQ("loaded null -1010", recorder.calls[5]);

    pending->RemoveAllMembers(Vorn::AssociationCallback());
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 7; }));
    EXPECT_EQ("removed 0 0", recorder.calls[6]) << "an empty list notifies at the next idle";
    // RaceRivals goes and the four reserved lists stay, so the pending pointer must not be used
    // from here on.
    associations->DropAllLists();
    EXPECT_EQ(4, associations->LoadedCount());
}

} // namespace
