// The connection system: the reason tables, the deferred report of a loss while logged in, the
// persona list bound, the listener rules and the online update's idle pacing.
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineClockSync.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/login/LoginRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the ConnectionSys singleton by calling its static reason functions and feeding it
// connection callbacks by hand, with a client and listeners that only record what they are told.
// The fixture creates the system and registers both listeners before a test, then undoes this
// before those recorders are destroyed. OnlineLayerUpdate acts as one frame: it delivers a
// deferred loss and paces Idle against gCsTicks, which moves only when a test changes it. The last
// test works without the fixture, using its own client to record the order of the login answers.
uint32_t gCsTicks = 0;
uint32_t CsTicks() { return gCsTicks; }
void* CsAlloc(size_t size, const char*, int) { return std::malloc(size); }
void CsFree(void* block, int) { std::free(block); }

// Overrides only the calls these tests count or must supply. Login and the other answers need
// bodies in the interface itself, otherwise this struct would be abstract and the fixture could
// not hold one.
struct CsClient : IOnlineConnectionClient {
    int idles = 0;
    int continues = 0;
    int disconnects = 0;
    int32_t managerState = 5;
    void Idle() override { ++idles; }
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return managerState; }
    void Connect(int32_t, const char*, const char*) override {}
    void Disconnect(int32_t, const char*) override { ++disconnects; }
    void Continue() override { ++continues; }
};

struct CsLogin : ConnectionSysLoginEventListener {
    std::vector<int32_t> ended;
    std::vector<std::string> names;
    int loggedIn = 0;
    void OnLoginEnded(int32_t reason) override { ended.push_back(reason); }
    void OnLoggedIn() override { ++loggedIn; }
    void OnNoticeWithValues(const char* const* list, int count) override
    {
        // Copies each name into a std::string, so later checks do not depend on how long the
        // caller keeps its list.
        for (int i = 0; i < count; ++i)
            names.emplace_back(list[i]);
    }
};

struct CsDisconnect : ConnectionSysDisconnectEventListener {
    // Holds one entry per report, so a test can check both the flag and that a loss was not
    // reported twice.
    std::vector<bool> heard;
    void OnDisconnected(bool hadActiveGame) override { heard.push_back(hadActiveGame); }
};

class ConnectionSysFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first so the allocator is ready before the session and the connection system are
        // set up.
        Vorn::Allocator::Init(&CsAlloc, &CsFree);
        SetOnlineTickSource(&CsTicks);
        // Set before the session starts; the pacing test counts on from this 100.
        gCsTicks = 100;
        StartOnlineSession();
        // A failed ASSERT in SetUp makes gtest skip the test body, so Cs() is not dereferenced
        // when Create has failed.
        ASSERT_TRUE(ConnectionSys::Create(&client));
        ASSERT_TRUE(ConnectionSys::SetLoginListener(&login));
        ASSERT_TRUE(ConnectionSys::SetDisconnectListener(&disconnect));
    }
    void TearDown() override
    {
        // The system holds plain pointers to fixture members, so both listeners are taken out
        // while they still exist.
        ConnectionSys::ClearLoginListener(&login);
        ConnectionSys::ClearDisconnectListener(&disconnect);
        ConnectionSys::Destroy();
        SetOnlineTickSource(nullptr);
        // The state is global and reached by reference. The loss test sets exists to true, which
        // would otherwise leak into the next test.
        GetOnlineActiveGameState() = OnlineActiveGameState();
        // Shut down after Destroy, so that blocks released there still have their allocator.
        Vorn::Allocator::Shutdown();
    }
    // Valid only between Create and Destroy, as it dereferences the singleton without a check.
    ConnectionSys& Cs() { return *ConnectionSys::Get(); }
    // Plays the client's part of a login: Connect, the logged-in callback, then the completion.
    // Passing false completes it normally; the logout test passes true and gets kReasonBarred
    // instead.
    void LogIn()
    {
        Cs().Connect();
        Cs().OnLoggedIn(nullptr);
        Cs().CompleteLogin(false);
    }
    CsClient client;
    CsLogin login;
    CsDisconnect disconnect;
};

TEST_F(ConnectionSysFixture, ReasonTables)
{
    // Each row is one error code followed by the reason each table gives for it. For example, -263
    // is 7 for a connect failure, 2 for a login failure with false and 40 with true. With true the
    // answer is 40 except for 193, -260, -250 and -204, which keep their value from the false
    // column. The -1 for 107 means no reason at all, as the persona failure test shows.
    const struct {
        int32_t error, connect, loginOut, loginIn, update, persona;
    } rows[] = {
        {193, 7, 7, 7, 2, 7},    {-260, 7, 7, 7, 2, 7},  {-263, 7, 2, 40, 2, 2}, {-250, 6, 6, 6, 2, 2},
        {-252, 6, 2, 40, 2, 2},  {-221, 23, 23, 40, 2, 2}, {-220, 9, 2, 40, 2, 2}, {-208, 2, 3, 40, 2, 2},
        {-204, 2, 5, 5, 2, 2},   {21, 2, 2, 40, 15, 24}, {160, 2, 2, 40, 21, 2}, {107, 2, 2, 40, 2, -1},
        {181, 2, 2, 40, 2, 37},  {999, 2, 2, 40, 2, 2},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ConnectionSys::ConnectFailedReason(r.error), r.connect) << r.error;
        EXPECT_EQ(ConnectionSys::LoginFailedReason(r.error, false), r.loginOut) << r.error;
        EXPECT_EQ(ConnectionSys::LoginFailedReason(r.error, true), r.loginIn) << r.error;
        EXPECT_EQ(ConnectionSys::AccountUpdateFailedReason(r.error), r.update) << r.error;
        EXPECT_EQ(ConnectionSys::PersonaRequestFailedReason(r.error), r.persona) << r.error;
    }
}

TEST_F(ConnectionSysFixture, AccountFieldsMapByTheirFirstField)
{
    const Vorn::FieldError email12[] = {{"email", 12}};
    const Vorn::FieldError email3[] = {{"email", 3}};
    const Vorn::FieldError other[] = {{"Account.Nickname", 1}};
    // Two fields are at fault here, and the expected 19 comes from the birth date. Were the second
    // entry used, the result would be 11, as for email12.
    const Vorn::FieldError birth[] = {{"Account.BirthDate", 1}, {"email", 12}};
    EXPECT_EQ(ConnectionSys::AccountRequestFailedReason(21, 1, email12, 4), 11);
    EXPECT_EQ(ConnectionSys::AccountRequestFailedReason(21, 1, email3, 4), 17);
    // An unlisted field gives back the last argument, 4, and so does an empty list passed as null.
    EXPECT_EQ(ConnectionSys::AccountRequestFailedReason(21, 1, other, 4), 4);
    EXPECT_EQ(ConnectionSys::AccountRequestFailedReason(21, 0, nullptr, 4), 4);
    EXPECT_EQ(ConnectionSys::AccountRequestFailedReason(21, 2, birth, 4), 19);
    EXPECT_EQ(ConnectionSys::AccountRequestFailedReason(-165, 0, nullptr, 4), 22);
    // The range of field reasons includes both ends: 10 and 22 belong to it, 23 does not.
    EXPECT_TRUE(IsAccountFieldReason(10));
    EXPECT_TRUE(IsAccountFieldReason(22));
    EXPECT_FALSE(IsAccountFieldReason(23));
}

TEST_F(ConnectionSysFixture, LoginFailureWhileConnectingEndsAtOnce)
{
    Cs().Connect();
    Cs().OnConnectionLost(-204);
    EXPECT_EQ(Cs().GetState(), ConnectionSys::kFailed);
    // The 5 shows that the login table was used, since ConnectFailedReason would turn -204 into 2.
    EXPECT_EQ(login.ended, std::vector<int32_t>{5});
    EXPECT_TRUE(disconnect.heard.empty());
}

TEST_F(ConnectionSysFixture, LoginFailureWhileLoggedInIsReportedOneFrameLater)
{
    LogIn();
    EXPECT_EQ(login.loggedIn, 1);
    EXPECT_TRUE(IsOnlineLoggedIn());
    // Makes the later report carry true, the hadActiveGame value the listener records.
    GetOnlineActiveGameState().exists = true;
    Cs().OnConnectionLost(-204);
    EXPECT_EQ(Cs().GetState(), ConnectionSys::kLostWhileLoggedIn);
    // The reason is stored at once, although neither listener has heard anything yet.
    EXPECT_EQ(Cs().GetReason(), 5);
    EXPECT_TRUE(login.ended.empty());
    EXPECT_TRUE(disconnect.heard.empty());
    OnlineLayerUpdate();
    EXPECT_EQ(Cs().GetState(), ConnectionSys::kReportingLoss);
    EXPECT_EQ(disconnect.heard, std::vector<bool>{true});
    // A second frame must not repeat the report, so the count stays at one.
    OnlineLayerUpdate();
    EXPECT_EQ(disconnect.heard.size(), 1u);
}

TEST_F(ConnectionSysFixture, PersonaListsOfOneToTenNamesAreTaken)
{
    Vorn::NameList eleven;
    for (int i = 0; i < 11; ++i)
        eleven.Add(("name" + std::to_string(i)).c_str());
    // Eleven names are refused as a whole, not cut down to ten.
    Cs().OnPersonaSuggestions(eleven, nullptr);
    EXPECT_TRUE(login.names.empty());
    Vorn::NameList none;
    Cs().OnPersonaSuggestions(none, nullptr);
    EXPECT_TRUE(login.names.empty());
    Vorn::NameList ten;
    for (int i = 0; i < 9; ++i)
        ten.Add(("name" + std::to_string(i)).c_str());
    // Name ten has 48 characters and arrives as its first 31, ending in "thir".
    ten.Add("a-persona-name-well-beyond-thirty-one-characters");
    Cs().OnPersonaSuggestions(ten, nullptr);
    ASSERT_EQ(login.names.size(), 10u);
    EXPECT_EQ(login.names[0], "name0");
    EXPECT_EQ(login.names[9], std::string("a-persona-name-well-beyond-thirty-one-characters").substr(0, 31));
}

TEST_F(ConnectionSysFixture, PersonaFailure107ContinuesWithoutAReason)
{
    Cs().Connect();
    // PersonaRequestFailedReason gives -1 for 107, so the system tells the client to continue and
    // stays connecting, with its reason still 0.
    Cs().OnLoginFailed(107, 0, nullptr);
    EXPECT_EQ(client.continues, 1);
    EXPECT_EQ(Cs().GetReason(), 0);
    EXPECT_EQ(Cs().GetState(), ConnectionSys::kConnecting);
}

TEST_F(ConnectionSysFixture, ListenerRules)
{
    CsLogin other;
    // The fixture's listener holds the single slot, so a second Set fails, and Clear refuses a
    // listener that is not the registered one.
    EXPECT_FALSE(ConnectionSys::SetLoginListener(&other));
    EXPECT_FALSE(ConnectionSys::ClearLoginListener(&other));
    EXPECT_TRUE(ConnectionSys::ReplaceLoginListener(&other));
    // Also needed because other is a local and must not stay registered past the end of the test.
    EXPECT_TRUE(ConnectionSys::ClearLoginListener(&other));
    // Replace needs a listener to replace. On the empty slot it fails and registers nothing, which
    // is why the Set that follows succeeds.
    EXPECT_FALSE(ConnectionSys::ReplaceLoginListener(&login));
    EXPECT_TRUE(ConnectionSys::SetLoginListener(&login));
    EXPECT_FALSE(ConnectionSys::Create(&client));
}

TEST_F(ConnectionSysFixture, IdleRunsOnlyAfterMoreThanFourteenMilliseconds)
{
    // Idle runs at tick 115, is skipped at 129 because only 14 have passed, and runs at 130.
    gCsTicks += 15;
    OnlineLayerUpdate();
    EXPECT_EQ(client.idles, 1);
    gCsTicks += 14;
    OnlineLayerUpdate();
    EXPECT_EQ(client.idles, 1);
    // The gap is measured from the last Idle, not from the last update; otherwise this step of 1
    // would not be enough.
    gCsTicks += 1;
    OnlineLayerUpdate();
    EXPECT_EQ(client.idles, 2);
    for (int frame = 0; frame < 100; ++frame) {
        gCsTicks += 1;
        OnlineLayerUpdate();
    }
    // In 100 frames of one tick, Idle runs on every fifteenth: 100 / 15 gives 6 more, 8 in total,
    // with 10 ticks left over.
    EXPECT_EQ(client.idles, 2 + 100 / 15);
}

TEST_F(ConnectionSysFixture, LogoutReportsLoggedOutWhenTheClientDisconnects)
{
    LogIn();
    Cs().Logout();
    EXPECT_EQ(Cs().GetState(), ConnectionSys::kLoggingOut);
    EXPECT_EQ(client.disconnects, 1);
    // CsClient's Disconnect only counts, so the test itself must deliver the callback that moves
    // the state on to kLoggedOut.
    Cs().OnDisconnected();
    EXPECT_EQ(Cs().GetState(), ConnectionSys::kLoggedOut);
    Cs().CompleteLogin(true);
    EXPECT_EQ(Cs().GetReason(), ConnectionSys::kReasonBarred);
    EXPECT_EQ(login.ended.back(), ConnectionSys::kReasonBarred);
}

} // namespace

namespace {

// Records every answer of the login conversation as one text.
struct CsAnswerClient : IOnlineConnectionClient {
    std::vector<std::string> calls;
    // Copies of the last records passed in, since the references are only known to be good during
    // the call.
    Vorn::AccountInfo account;
    Vorn::PersonaRecord persona;
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return 2; }
    void Connect(int32_t, const char*, const char*) override {}
    void Disconnect(int32_t, const char*) override {}
    void Continue() override { calls.push_back("continue"); }
    void Login(const char* e, const char* p) override { calls.push_back(std::string("login ") + e + " " + p); }
    void SubmitAccount(const Vorn::AccountInfo& a) override
    {
        account = a;
        calls.push_back("account");
    }
    void BeginAccountCreation() override { calls.push_back("begin account"); }
    void CancelAccountCreation() override { calls.push_back("cancel account"); }
    void Retry() override { calls.push_back("retry"); }
    void AcceptTerms() override { calls.push_back("accept terms"); }
    void AnswerTextRequest(const char* t) override { calls.push_back(std::string("text ") + t); }
    void SelectCountry(const char* c) override { calls.push_back(std::string("country ") + c); }
    void AddPersona(const Vorn::PersonaRecord& p) override
    {
        persona = p;
        calls.push_back("add persona");
    }
    void SelectPersona(const char* n) override { calls.push_back(std::string("persona ") + n); }
    void DisablePersona(const char* n) override { calls.push_back(std::string("disable ") + n); }
};

TEST(ConnectionSysAnswers, EveryAnswerOfTheLoginConversationReachesTheConnectionManager)
{
    CsAnswerClient client;
    ASSERT_TRUE(ConnectionSys::Create(&client));
    ConnectionSys* cs = ConnectionSys::Get();
    cs->Login("me@example.org", "pw");
    cs->BeginAccountCreation();
    EXPECT_EQ(cs->GetState(), ConnectionSys::kCreatingAccount);
    // The date is passed as year, month, day. The month is expected back as 7, so it is not
    // shifted to count from zero.
    cs->CreateAccount("racer", "secret", "", 1990, 7, 14, "US", "parent@example.org");
    EXPECT_STREQ(client.account.name, "racer");
    EXPECT_STREQ(client.account.password, "secret");
    EXPECT_STREQ(client.account.country, "US");
    EXPECT_STREQ(client.account.parentalEmail, "parent@example.org");
    EXPECT_EQ(client.account.dateOfBirth.Month(), 7);
    EXPECT_EQ(client.account.dateOfBirth.Day(), 14);
    EXPECT_EQ(client.account.dateOfBirth.Year(), 1990);
    Vorn::AccountInfo record;
    std::strcpy(record.name, "filled");
    // A ready-made record takes the same SubmitAccount path as CreateAccount, hence "account"
    // twice in a row in the expected list.
    cs->SubmitAccountRecord(record);
    EXPECT_STREQ(client.account.name, "filled");
    cs->CancelAccountCreation();
    cs->Retry();
    cs->AcceptTerms();
    cs->AnswerTextRequest("token");
    cs->SelectCountry("FR");
    cs->CreatePersona("nightowl");
    EXPECT_STREQ(client.persona.name, "nightowl");
    // CreatePersona sets this itself; the caller gives only the name.
    EXPECT_EQ(client.persona.wantsSuggestions, 1);
    cs->SelectPersona("nightowl");
    cs->DisablePersona("old");
    cs->Continue();
    const std::vector<std::string> expected = {
        "login me@example.org pw", "begin account", "account", "account", "cancel account", "retry",
        "accept terms", "text token", "country FR", "add persona", "persona nightowl", "disable old", "continue",
    };
    EXPECT_EQ(client.calls, expected);
    // The client is a local, so the singleton must go before it does, and a later Create would
    // fail while one exists.
    ConnectionSys::Destroy();
}

} // namespace
