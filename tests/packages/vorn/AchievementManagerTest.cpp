// The achievement manager online, against our loopback account server: the login chain as a
// component of the connection manager, the lists it builds, awards and unsets, owner requests,
// the server's status changes, progress objects, logout and the next login's synchronisation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "VornScriptedLogin.h"
#include "VornTestSupport.h"
#include "packages/vorn/achievements/AchievementManager.h"
#include "packages/vorn/telemetry/TelemetryManager.h"

namespace {

// What the scripted server does with the achievement requests.
struct AchiServerScript {
    // Atomic so that a test may flip it whichever thread the server answers on. It is global, so
    // the fixture's SetUp puts it back to false before each test.
    std::atomic<bool> silentGroupDefinitions{false};
};
AchiServerScript gAchiScript;

// Plays the account server for achievement requests. Each known TXN appends its fields to a body
// that echoes the TXN, and the reply is made from the request it answers. Requests it does not
// know, such as the rest of the login and SynchAchievements, go to DefaultAnswer.
vornserver::Answer AchiManagerAnswer(const vornserver::Frame& request)
{
    const std::string txn = request.Field("TXN");
    vornserver::Answer a;
    std::string body = "TXN=" + txn + "\n";
    if (txn == "GetAchievementGroupDefinitions") {
        // An Answer without frames sends nothing back, so the client keeps waiting until its
        // request times out.
        if (gAchiScript.silentGroupDefinitions)
            return a;
        body += "achiGrpDefs.0.name=Race\nachiGrpDefs.0.attribs.{display_name}=Racing\n"
                "achiGrpDefs.1.name=Career\n";
    } else if (txn == "GetAchievementDefinitionsByGroup") {
        // Only the Career definitions carry pos, from 0 to 2. The tests then see Career as a
        // progression of three steps and Race as a plain group; dropping a pos here would change
        // what both lists contain.
        body += "achiDefs.0.name=a\nachiDefs.0.groupName=Race\nachiDefs.0.attribs.{points}=10\n"
                "achiDefs.1.name=b\nachiDefs.1.groupName=Race\n"
                "achiDefs.2.name=c\nachiDefs.2.groupName=Race\n"
                "achiDefs.3.name=c0\nachiDefs.3.groupName=Career\nachiDefs.3.pos=0\n"
                "achiDefs.4.name=c1\nachiDefs.4.groupName=Career\nachiDefs.4.pos=1\n"
                "achiDefs.5.name=c2\nachiDefs.5.groupName=Career\nachiDefs.5.pos=2\n";
    } else if (txn == "GetOwnerAchievementsByGroup") {
        // User 100 holds a, c and the first Career step, plus "ghost", which has no definition and
        // must be ignored. Any other owner is answered as 555, with c1 listed before c0, so a
        // client that took the last step read instead of the highest would report position 0 and
        // not 1.
        if (request.Field("ownerIds.0") == "100")
            body += "achievements.0.ownerId=100\nachievements.0.name=a\nachievements.0.groupName=Race\n"
                    "achievements.0.count=1\nachievements.0.date=\"MAY-01-2008 00:00:00\"\n"
                    "achievements.1.ownerId=100\nachievements.1.name=c\nachievements.1.groupName=Race\n"
                    "achievements.1.count=1\nachievements.1.date=\"MAY-01-2007 00:00:00\"\n"
                    "achievements.2.ownerId=100\nachievements.2.name=c0\nachievements.2.groupName=Career\n"
                    "achievements.2.count=1\n"
                    "achievements.3.ownerId=100\nachievements.3.name=ghost\nachievements.3.groupName=Race\n";
        else
            body += "achievements.0.ownerId=555\nachievements.0.name=c1\nachievements.0.groupName=Career\n"
                    "achievements.1.ownerId=555\nachievements.1.name=c0\nachievements.1.groupName=Career\n";
    } else if (txn == "SetAchievements") {
        // An award whose first name is c is refused inside an otherwise normal reply. Otherwise
        // names.0 alone is confirmed, however many names were sent; the batch test depends on the
        // remaining names getting no entry.
        if (request.Field("names.0") == "c")
            body += "errorCode=19020\n";
        else
            body += "achievements.0.ownerId=100\nachievements.0.name=" + request.Field("names.0") +
                    "\nachievements.0.count=1\nachievements.0.date=\"JUN-01-2027 12:00:00\"\n";
    } else if (txn == "GetAchievementHistories") {
        // The second entry leaves out group and owner, so the client has to accept a history that
        // carries little more than a name, a type and a date.
        body += "histories.0.name=a\nhistories.0.groupName=Race\nhistories.0.typeId=1\nhistories.0.ownerId=100\n"
                "histories.0.ownerType=1\nhistories.0.date=\"MAY-01-2008 00:00:00\"\n"
                "histories.1.name=a\nhistories.1.typeId=3\nhistories.1.date=\"MAY-02-2008 00:00:00\"\n";
    } else if (txn == "UnsetAchievements") {
        body += "achievements.0.ownerId=100\nachievements.0.name=" + request.Field("names.0") +
                "\nachievements.0.count=0\n";
    } else if (txn == "GetOwnerAchievements") {
        // A user with no achievements.
    } else {
        return vornserver::DefaultAnswer(request);
    }
    a.frames.push_back(vornserver::ReplyTo(request, body));
    return a;
}

// Writes each callback as one string, "what name error", so a test can compare both the content
// and the order of notifications. The batch callbacks name the first element of their list and
// push its length to listSizes; the single ones leave listSizes alone, so its indexes do not match
// those of calls.
struct AchiRecorder : Vorn::AchievementManagerListener {
    std::vector<std::string> calls;
    std::vector<int> listSizes;
    void OnGroupAdvanced(Vorn::AchievementGroupProgress* p, int32_t e) override { Add("advanced", p->GetName(), e); }
    void OnGroupRegressed(Vorn::AchievementGroupProgress* p, int32_t e) override { Add("regressed", p->GetName(), e); }
    void OnGroupProgressHistoriesLoaded(Vorn::AchievementGroupProgress* p, int32_t e) override
    {
        Add("progressHistories", p->GetName(), e);
    }
    void OnAchievementHistoriesLoaded(Vorn::Achievement* a, int32_t e) override { Add("histories", a->GetName(), e); }
    void OnAchievementAwarded(Vorn::Achievement* a, int32_t e) override { Add("awarded", a->GetName(), e); }
    void OnAchievementUnset(Vorn::Achievement* a, int32_t e) override { Add("unset", a->GetName(), e); }
    void OnGroupHistoriesLoaded(Vorn::AchievementGroup* g, int32_t e) override { Add("groupHistories", g->GetName(), e); }
    void OnOwnerAchievementsLoaded(int32_t e) override { Add("ownerAchievements", "", e); }
    void OnOwnerGroupProgressLoaded(int32_t e) override { Add("ownerProgress", "", e); }
    void OnAchievementsAwarded(Vorn::AchievementList* l, int32_t e, Vorn::AchievementErrorMap*) override
    {
        listSizes.push_back(l->Count());
        Add("batchAwarded", l->Count() > 0 ? l->GetAt(0)->GetName() : "", e);
    }
    void OnAchievementsUnset(Vorn::AchievementList* l, int32_t e, Vorn::AchievementErrorMap*) override
    {
        listSizes.push_back(l->Count());
        Add("batchUnset", l->Count() > 0 ? l->GetAt(0)->GetName() : "", e);
    }
    void OnGroupsAdvanced(Vorn::AchievementGroupProgressList* l, int32_t e, Vorn::AchievementErrorMap*) override
    {
        listSizes.push_back(l->Count());
        Add("groupsAdvanced", l->Count() > 0 ? l->GetAt(0)->GetName() : "", e);
    }
    void OnGroupsRegressed(Vorn::AchievementGroupProgressList* l, int32_t e, Vorn::AchievementErrorMap*) override
    {
        listSizes.push_back(l->Count());
        Add("groupsRegressed", l->Count() > 0 ? l->GetAt(0)->GetName() : "", e);
    }
    void Add(const char* what, const char* name, int32_t e)
    {
        // Add("awarded", "b", 0) gives "awarded b 0". With an empty name the extra space is
        // dropped, so Add("ownerAchievements", "", 0) gives "ownerAchievements 0". An empty batch
        // list is written the same way.
        calls.push_back(std::string(what) + (name[0] ? " " : "") + name + " " + std::to_string(e));
    }
};

// Collects telemetry records as "KIND/EVENT" strings. The observer is global and holds this
// object's address, so the object must stay where it was built, and the destructor clears the
// observer before the address goes stale.
struct AchiTelemetryRecorder {
    std::vector<std::string> events;
    AchiTelemetryRecorder()
    {
        Vorn::TelemetryManager::SetRecordObserver(
            [](void* u, uint32_t kind, uint32_t event, const char*) {
                // Kind and event are four characters packed into 32 bits with the first in the
                // high byte: 0x41434849 unpacks to "ACHI".
                auto text = [](uint32_t c) {
                    return std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
                };
                static_cast<AchiTelemetryRecorder*>(u)->events.push_back(text(kind) + "/" + text(event));
            },
            this);
    }
    ~AchiTelemetryRecorder() { Vorn::TelemetryManager::SetRecordObserver(nullptr, nullptr); }
    bool Has(const std::string& e) const
    {
        for (const auto& x : events)
            if (x == e)
                return true;
        return false;
    }
};

Vorn::OfflineAward AchiOfflineEntry(const char* id, const char* group)
{
    Vorn::OfflineAward a{};
    a.SetId(id);
    a.SetGroup(group);
    // With -1 the award has no platform id.
    a.xbox360Id = -1;
    return a;
}

// Runs the manager inside a full client against the scripted server. The order of the members
// matters: runtime comes first, so the library's allocator exists before everything else here and
// goes last, and the offline table is built before the client whose title parameters point to it.
struct AchievementOnlineFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    // Read before the client starts, as the baseline for the leak check in TearDown.
    size_t blocksAtStart = runtime.LiveBlocks();
    Vorn::OfflineAward offline[1] = {AchiOfflineEntry("Win", "Offline")};
    AchiTelemetryRecorder telemetry;
    vorntest::ScriptedClient client;
    Vorn::AchievementManagerImpl* manager = nullptr;
    AchiRecorder recorder;

    void SetUp() override
    {
        gAchiScript.silentGroupDefinitions = false;
        // The lambda registers the services and sets the offline table through the title
        // parameters. The manager is created from the registrar entry, so it can be fetched from
        // the hub only after Start has returned.
        ASSERT_TRUE(client.Start(&AchiManagerAnswer, [this](Vorn::TitleParameters* tp) {
            tp->GetServiceRegistrar().RegisterTelemetryManager();
            tp->GetServiceRegistrar().RegisterAchievementManager();
            tp->GetAchievementManagerParameters().SetOfflineAwards(offline, 1);
        }));
        manager = static_cast<Vorn::AchievementManagerImpl*>(
            Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kAchievementManager));
        ASSERT_NE(nullptr, manager) << "the registrar entry creates the manager";
        manager->AddListener(&recorder);
    }
    void TearDown() override
    {
        // The client has to stop before the count, because blocks it still holds would look like
        // leaks. Achievement objects made on a test's stack are already gone by now.
        client.Stop();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
    bool Pump(const std::function<bool()>& done) { return client.Pump(done); }
    // A few idles with nothing expected.
    void Settle()
    {
        // Thirty idles with a sleep of at least 1 ms each give the loopback connection some 30 ms
        // to deliver something unwanted. There is no result; the caller looks at the recorder
        // afterwards.
        for (int i = 0; i < 30; ++i) {
            Vorn::Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Lists the TXN of the requests of kind "achi" in the order the server received them, so the
    // other packets of the login do not disturb the comparison.
    std::vector<std::string> AchiRequests()
    {
        std::vector<std::string> out;
        for (const auto& f : client.server->Received())
            if (f.kind == vornserver::Kind("achi"))
                out.push_back(f.Field("TXN"));
        return out;
    }
};

TEST_F(AchievementOnlineFixture, TheLoginLoadsDefinitionsGroupsAndProgress)
{
    EXPECT_EQ(Vorn::AchievementManagerImpl::kOfflineLoaded, manager->LoadState()) << "offline ids read at start";
    ASSERT_TRUE(client.ConnectAndWait());
    EXPECT_EQ(Vorn::AchievementManagerImpl::kReady, manager->LoadState());
    const std::vector<std::string> chain = AchiRequests();
    ASSERT_EQ(3u, chain.size());
    EXPECT_EQ("GetAchievementGroupDefinitions", chain[0]) << "no offline award to synchronise";
    EXPECT_EQ("GetAchievementDefinitionsByGroup", chain[1]);
    EXPECT_EQ("GetOwnerAchievementsByGroup", chain[2]);
    // In these requests names.[] carries the number of elements and names.0 onward the elements
    // themselves.
    const auto defs = client.Sent("GetAchievementDefinitionsByGroup");
    // Every group in key order: no group is a progression before its definitions come.
    EXPECT_EQ("3", defs[0].Field("names.[]"));
    EXPECT_EQ("Career", defs[0].Field("names.0"));
    EXPECT_EQ("Offline", defs[0].Field("names.1"));
    EXPECT_EQ("Race", defs[0].Field("names.2"));
    const auto owned = client.Sent("GetOwnerAchievementsByGroup");
    EXPECT_EQ("Offline", owned[0].Field("names.0")) << "the plain groups, then the progressions";
    EXPECT_EQ("Race", owned[0].Field("names.1"));
    EXPECT_EQ("Career", owned[0].Field("names.2"));

    Vorn::AchievementGroupList* groups = manager->GetGroups();
    // Three groups are defined, but Career turned out to be a progression and is kept in the
    // progress list instead, which leaves Offline and Race.
    ASSERT_EQ(2, groups->Count());
    EXPECT_STREQ("Offline", groups->GetAt(0)->GetName());
    EXPECT_STREQ("Racing", manager->FindGroupDefinition("Race")->displayName);
    Vorn::AchievementGroup* race = manager->FindGroup("Race");
    ASSERT_NE(nullptr, race);
    // The achievements are a, b and c; the "ghost" entry in the owner's reply did not add a
    // fourth.
    EXPECT_EQ(3, race->GetAchievementCount());
    char points[8];
    Vorn::Achievement* a = manager->FindAchievement("a");
    ASSERT_NE(nullptr, a);
    ASSERT_TRUE(a->GetAttribute("points", points, sizeof(points)));
    EXPECT_STREQ("10", points);
    EXPECT_EQ(vorntest::kScriptedUserId, a->GetOwner()->id);
    ASSERT_NE(nullptr, a->GetDate());
    EXPECT_EQ(2008, a->GetDate()->Year());

    // The default order: earned ones by date, then unearned ones by name.
    Vorn::AchievementList* list = race->GetAchievements();
    ASSERT_EQ(3, list->Count());
    // c was earned in 2007 and a in 2008, so c comes first although its name is later; b has no
    // award and goes last.
    list->Sort(nullptr);
    EXPECT_STREQ("c", list->GetAt(0)->GetName());
    EXPECT_STREQ("a", list->GetAt(1)->GetName());
    EXPECT_STREQ("b", list->GetAt(2)->GetName());

    Vorn::AchievementGroupProgressList* progress = manager->GetGroupProgressList();
    ASSERT_NE(nullptr, progress);
    ASSERT_EQ(1, progress->Count());
    EXPECT_STREQ("Career", progress->GetAt(0)->GetName());
    // Positions count from 0. The user holds c0 alone, so the position is 0 out of three steps,
    // not "nothing reached", which is -1.
    EXPECT_EQ(0, progress->GetAt(0)->GetPosition());
    EXPECT_EQ(3, progress->GetAt(0)->GetStepCount());
}

TEST_F(AchievementOnlineFixture, ATimedOutGroupRequestFailsTheLogin)
{
    // The library's time now moves by Advance alone, so the timeout is reached without a real wait
    // and does not depend on the speed of the machine.
    vorntest::ManualTicks ticks(5000);
    gAchiScript.silentGroupDefinitions = true;
    client.Connect();
    // The request has to be on its way before the ticks move; advanced earlier, they would leave
    // nothing pending to expire.
    ASSERT_TRUE(Pump([&] { return !client.Sent("GetAchievementGroupDefinitions").empty(); }));
    EXPECT_EQ(Vorn::AchievementManagerImpl::kOfflineLoaded, manager->LoadState())
        << "the login waits " << manager->LoadError();
    EXPECT_NE(Vorn::ConnMgr::kOnline, Vorn::GetConnectionStatus());
    vorntest::ManualTicks::Advance(10001);
    ASSERT_TRUE(Pump([&] {
        for (const auto& c : client.connection.calls)
            if (c == "OnConnectFailed(-102)")
                return true;
        return false;
    })) << ::testing::PrintToString(client.connection.calls);
    // The failed login took the connection down again: the manager is back to its offline ids.
    EXPECT_EQ(Vorn::AchievementManagerImpl::kOfflineLoaded, manager->GetOnlineStatus());
    // The state went back but both error codes stay, so the reason for the failed login can still
    // be read afterwards.
    EXPECT_EQ(-102, manager->GetOnlineError());
    EXPECT_EQ(-102, manager->GetLastServerError());
}

TEST_F(AchievementOnlineFixture, AwardsReachTheServerAndTheStore)
{
    ASSERT_TRUE(client.ConnectAndWait());
    Vorn::Achievement* b = manager->FindAchievement("b");
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(b->IsEarned());
    // Online, Award only starts a request. The listener hears the result from a later idle, and
    // the count and the date, JUN-01-2027, come from the server's reply.
    b->Award();
    EXPECT_TRUE(recorder.calls.empty()) << "never from inside the call";
    ASSERT_TRUE(Pump([&] { return !recorder.calls.empty(); }));
    EXPECT_EQ("awarded b 0", recorder.calls[0]);
    EXPECT_EQ(1, b->GetCount());
    EXPECT_EQ(2027, b->GetDate()->Year());
    EXPECT_TRUE(telemetry.Has("ACHI/EVNG")) << ::testing::PrintToString(telemetry.events);
    const auto set = client.Sent("SetAchievements");
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("gclient", set[0].Field("sourceType"));
    EXPECT_EQ("100", set[0].Field("ownerId"));

    // c is already earned since the login, yet the award is sent and it is the server that
    // refuses: errorCode 19020 reaches the listener as -710. Compare the second award of Win
    // below, which is turned down locally with -712.
    manager->FindAchievement("c")->Award();
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ("awarded c -710", recorder.calls[1]) << "a refused award";
    EXPECT_EQ(-710, manager->GetLastServerError());

    // An unearned achievement cannot be unset; the failure comes at the next idle.
    Vorn::Achievement* ghost = manager->FindAchievement("c1");
    EXPECT_EQ(nullptr, ghost) << "steps of a progression are not plain achievements";

    // An offline-awardable achievement awarded online is marked locally, then sent.
    Vorn::Achievement* win = manager->FindAchievement("Win");
    ASSERT_NE(nullptr, win);
    win->Award();
    // Checked before any idle: the offline mark is set inside Award and does not wait for the
    // server.
    EXPECT_EQ(1, manager->FindDefinitionByName("Win")->count);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 3; }));
    EXPECT_EQ("awarded Win 0", recorder.calls[2]);
    EXPECT_EQ(1, manager->FindDefinitionByName("Win")->count) << "counted once";
    win->Award();
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 4; }));
    EXPECT_EQ("awarded Win -712", recorder.calls[3]);
    // Three requests arrived, for b, c and the first award of Win, so the size less one is 2.
    EXPECT_EQ(2u, client.Sent("SetAchievements").size() - 1u) << "the refused one is not sent";

    // The server answers this request with no achievements, which is a success with an empty list
    // and not an error.
    manager->RequestOwnerAchievements(nullptr, 0, nullptr, 0);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 5; }));
    EXPECT_EQ("ownerAchievements 0", recorder.calls[4]);
    EXPECT_TRUE(telemetry.Has("ACHI/EVNZ"));
    EXPECT_EQ(0, manager->GetOwnerAchievements()->Count());
}

TEST_F(AchievementOnlineFixture, UnsetsBatchesAndHistories)
{
    ASSERT_TRUE(client.ConnectAndWait());
    // Refused by the client from its own count. The failure still arrives through an idle, like a
    // server's answer would, and no request is sent.
    manager->FindAchievement("b")->Unset();
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ("unset b -717", recorder.calls[0]) << "an unearned achievement is not unset";
    EXPECT_TRUE(client.Sent("UnsetAchievements").empty());

    Vorn::Achievement* a = manager->FindAchievement("a");
    a->Unset();
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ("unset a 0", recorder.calls[1]);
    EXPECT_EQ(0, manager->FindDefinition("Race", "a")->count);
    EXPECT_TRUE(telemetry.Has("ACHI/EVNR"));

    // A name without a definition is sent, left out of the list, and its reply entry skipped.
    const Vorn::Owner me(vorntest::kScriptedUserId, 1);
    // The server confirms names.0 alone, which is "nobody". b is therefore in the list with a
    // batch error of 0, yet its count stays 0: the batch error speaks for the request and does not
    // prove that every listed achievement was counted.
    const char* names[] = {"nobody", "b"};
    manager->AwardAchievements(&me, names, 2);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 3; }));
    EXPECT_EQ("batchAwarded b 0", recorder.calls[2]);
    EXPECT_EQ(1, recorder.listSizes.back());
    const auto set = client.Sent("SetAchievements");
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("2", set[0].Field("names.[]"));
    EXPECT_EQ("nobody", set[0].Field("names.0"));
    EXPECT_EQ(0, manager->FindDefinition("Race", "b")->count) << "the reply named only the unknown name";

    Vorn::Achievement* again = manager->FindAchievement("a");
    // The loaded histories are kept on the achievement they were requested for, so they are read
    // from the same object after the callback.
    again->RequestHistories(nullptr);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 4; }));
    EXPECT_EQ("histories a 0", recorder.calls[3]);
    Vorn::AchievementHistoryList* histories = again->GetHistories();
    ASSERT_EQ(2, histories->Count());
    EXPECT_EQ(3, histories->GetAt(1)->typeId);
    EXPECT_EQ(vorntest::kScriptedUserId, histories->GetAt(0)->owner.id);
}

TEST_F(AchievementOnlineFixture, ProgressObjectsRefuseImpossibleSteps)
{
    ASSERT_TRUE(client.ConnectAndWait());
    const Vorn::Owner other(555, 1);
    // Career has steps 0 to 2, so these stand before the first step, on the first and on the last;
    // the fourth names a group without a definition. They have to outlive the Pump below, since
    // the queued refusals are reported with a pointer to them.
    Vorn::AchievementGroupProgress none(manager, "Career", other, -1);
    Vorn::AchievementGroupProgress first(manager, "Career", other, 0);
    Vorn::AchievementGroupProgress last(manager, "Career", other, 2);
    Vorn::AchievementGroupProgress unknown(manager, "Nowhere", other, -1);
    // Four impossible steps, four codes: -717 when nothing is reached yet, -713 for going back
    // from the first step, -712 for going on from the last, -714 for an unknown group. They are
    // delivered in the order of the calls.
    none.Regress();
    first.Regress();
    last.Advance();
    unknown.Advance();
    EXPECT_TRUE(recorder.calls.empty()) << "refusals come at the next idle";
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 4; }));
    EXPECT_EQ("regressed Career -717", recorder.calls[0]);
    EXPECT_EQ("regressed Career -713", recorder.calls[1]);
    EXPECT_EQ("advanced Career -712", recorder.calls[2]);
    EXPECT_EQ("advanced Nowhere -714", recorder.calls[3]);

    // An object destroyed before its refusal is delivered hears it at once, as a cancellation.
    {
        // Leaving the scope destroys the object with its refusal still queued. The destructor has
        // to settle it there with -702, or a later idle would call the listener with a dead
        // object.
        Vorn::AchievementGroupProgress brief(manager, "Career", other, -1);
        brief.Regress();
    }
    ASSERT_EQ(5u, recorder.calls.size());
    EXPECT_EQ("regressed Career -702", recorder.calls[4]);
    Settle();
    ASSERT_EQ(5u, recorder.calls.size()) << "and never again";
    // Removes the cancellation so that the counts below continue from 4.
    recorder.calls.pop_back();

    // The user's own progress advances through the server and the store follows.
    Vorn::AchievementGroupProgress* mine = manager->FindGroupProgress("Career");
    ASSERT_NE(nullptr, mine);
    // From position 0 the next step is c1, and that is the name sent to the server. Position and
    // definition count change once the reply is in.
    mine->Advance();
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 5; }));
    EXPECT_EQ("advanced Career 0", recorder.calls[4]);
    EXPECT_EQ(1, mine->GetPosition());
    EXPECT_EQ(1, manager->FindDefinition("Career", "c1")->count);
    EXPECT_EQ("c1", client.Sent("SetAchievements").back().Field("names.0"));

    // Another owner's progress, read from the server.
    const Vorn::Owner others[] = {other};
    const char* careers[] = {"Career"};
    // The reply lists c1 and then c0 for owner 555, so a position of 1 shows that the order of the
    // entries does not matter. The result goes to a list separate from the user's own progress.
    manager->RequestOwnerGroupProgress(others, 1, careers, 1);
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 6; }));
    EXPECT_EQ("ownerProgress 0", recorder.calls[5]);
    ASSERT_EQ(1, manager->GetOwnerGroupProgress()->Count());
    EXPECT_EQ(1, manager->GetOwnerGroupProgress()->FindByNameAndOwner("Career", 555)->GetPosition())
        << "the highest step the owner holds";
}

TEST_F(AchievementOnlineFixture, StatusChangesUpdateTheStoreAndNotify)
{
    ASSERT_TRUE(client.ConnectAndWait());
    client.server->Send(vornserver::Push("achi", "TXN=AchievementStatusChange\nchanges.0.name=b\nchanges.0.typeId=2\n"));
    Settle();
    ASSERT_TRUE(Pump([&] { return client.server->Received().size() > 0; }));
    Settle();
    EXPECT_TRUE(recorder.calls.empty()) << "typeId 2 changes nothing";
    EXPECT_EQ(0, manager->FindDefinition("Race", "b")->count);

    // c1 is a step of a progression, so typeId 1 is reported as a group advancing and not as an
    // awarded achievement. The pushed date is stored with the definition, hence month 7.
    client.server->Send(vornserver::Push("achi", "TXN=AchievementStatusChange\nchanges.0.name=c1\nchanges.0.typeId=1\n"
                                                 "changes.0.date=\"JUL-04-2027 10:00:00\"\n"));
    ASSERT_TRUE(Pump([&] { return !recorder.calls.empty(); }));
    ASSERT_EQ(1u, recorder.calls.size());
    EXPECT_EQ("groupsAdvanced Career 0", recorder.calls[0]);
    EXPECT_EQ(1, recorder.listSizes[0]);
    EXPECT_TRUE(telemetry.Has("ACHI/EVNP"));
    EXPECT_EQ(1, manager->FindDefinition("Career", "c1")->count);
    EXPECT_EQ(7, manager->FindDefinition("Career", "c1")->date.Month());

    // One push with three changes becomes two callbacks, awards before unsets: b with typeId 1 is
    // awarded and a with typeId 4 is unset. zz has no definition and is passed over without
    // spoiling the other two.
    client.server->Send(vornserver::Push("achi", "TXN=AchievementStatusChange\nchanges.0.name=b\nchanges.0.typeId=1\n"
                                                 "changes.1.name=a\nchanges.1.typeId=4\nchanges.2.name=zz\n"
                                                 "changes.2.typeId=1\n"));
    ASSERT_TRUE(Pump([&] { return recorder.calls.size() == 3; }));
    EXPECT_EQ("batchAwarded b 0", recorder.calls[1]);
    EXPECT_EQ("batchUnset a 0", recorder.calls[2]);
    EXPECT_EQ(1, manager->FindDefinition("Race", "b")->count);
    EXPECT_EQ(0, manager->FindDefinition("Race", "a")->count);
}

TEST_F(AchievementOnlineFixture, LogoutKeepsOfflineDefinitionsAndTheNextLoginSynchronises)
{
    ASSERT_TRUE(client.ConnectAndWait());
    manager->FindAchievement("Win")->Award();
    ASSERT_TRUE(Pump([&] { return !recorder.calls.empty(); }));
    Vorn::GetConnMgr()->Disconnect(0, "");
    ASSERT_TRUE(Pump([&] { return manager->LoadState() == Vorn::AchievementManagerImpl::kOfflineLoaded; }));
    // The definitions are kept by group, so the size 1 is the group "Offline"; Race and Career
    // came from the server and left with the connection.
    ASSERT_EQ(1u, manager->Definitions().size()) << "groups of server definitions are gone";
    EXPECT_NE(nullptr, manager->FindGroupDefinition("Offline"));
    ASSERT_NE(nullptr, manager->FindDefinitionByName("Win"));
    EXPECT_EQ(1, manager->FindDefinitionByName("Win")->count) << "offline definitions keep their counts";
    EXPECT_EQ(nullptr, manager->FindDefinitionByName("a"));
    EXPECT_EQ(0, manager->GetOwnerAchievements()->Count());

    // The manager may fall back to its offline state before the connection status has left kLobby.
    // Connecting again needs both, so the test waits for the second as well.
    ASSERT_TRUE(Pump([] { return Vorn::GetConnectionStatus() != Vorn::ConnMgr::kLobby; }));
    ASSERT_TRUE(client.ConnectAndWait());
    // The first login had no offline award to synchronise, so the single request belongs to the
    // second. Win was already sent when it was awarded online; its local count of 1 survived the
    // logout and puts it into the synchronisation all the same.
    const auto synch = client.Sent("SynchAchievements");
    ASSERT_EQ(1u, synch.size());
    EXPECT_EQ("1", synch[0].Field("names.[]"));
    EXPECT_EQ("Win", synch[0].Field("names.0"));
    EXPECT_EQ(Vorn::AchievementManagerImpl::kReady, manager->LoadState());
    // The same arguments give 0 on a manager that was never online. Here the state alone refuses
    // them, and the counts are left as they were.
    EXPECT_EQ(-105, manager->LoadOfflineProgress(nullptr, 0)) << "no loading once the login completed";
    EXPECT_EQ(1, manager->FindDefinitionByName("Win")->count);
}

} // namespace
