// The login states against our loopback account server: automatic logins, the terms of service,
// field errors, personas and their suggestions, account creation, the age checks of the country
// list, and that a failed connection attempt is told exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "vorn/VornAccountServer.h"

namespace {

using LoginCalls = std::vector<std::string>;

struct LoginFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> server;
    vorntest::RecordingConnectionListener listener;
    std::vector<int> states;
    bool failHello = false;    // the hello is answered with an error
    bool closeAtLogin = false; // the server closes the connection on the login request

    // `answer` gives the body of the reply to a request (empty: the default answer).
    void Boot(std::function<std::string(const vornserver::Frame&)> answer)
    {
        const bool helloFails = failHello, closeOnLogin = closeAtLogin;
        server = std::make_unique<vornserver::AccountServer>([=](const vornserver::Frame& request) {
            const bool hello = request.Field("TXN") == "Hello";
            if (hello && helloFails) {
                vornserver::Answer a;
                a.frames.push_back(vornserver::ReplyTo(request, "TXN=Hello\nerrorCode=-17\n"));
                return a;
            }
            if (request.Field("TXN") == "NuLogin" && closeOnLogin) {
                vornserver::Answer a;
                a.close = true;
                return a;
            }
            const std::string body = hello ? std::string() : answer(request);
            if (body.empty())
                return vornserver::DefaultAnswer(request);
            vornserver::Answer a;
            a.frames.push_back(vornserver::ReplyTo(request, "TXN=" + request.Field("TXN") + "\n" + body));
            return a;
        });
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        ASSERT_EQ(0, Vorn::Init(tp));
        Vorn::GetConnMgr()->AddListener(&listener);
        Vorn::GetConnMgr()->SetStateObserver(
            [](void* u, int i) { static_cast<std::vector<int>*>(u)->push_back(i); }, &states);
    }
    bool IdleUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, done, limitMs);
    }
    bool Heard(const std::string& call) const
    {
        for (const auto& c : listener.calls)
            if (c == call)
                return true;
        return false;
    }
    std::vector<vornserver::Frame> Requests(const std::string& txn)
    {
        std::vector<vornserver::Frame> out;
        for (const auto& f : server->Received())
            if (f.Field("TXN") == txn)
                out.push_back(f);
        return out;
    }
    Vorn::ConnMgr* Cm() const { return Vorn::GetConnMgr(); }
    size_t blocksAtStart = runtime.LiveBlocks();
    void TearDown() override
    {
        Vorn::Shutdown();
        server.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

std::string LoginNoReply(const vornserver::Frame&) { return std::string(); }

TEST_F(LoginFixture, TypeZeroWithoutATokenSendsNoLoginAndFailsWith220)
{
    Boot(&LoginNoReply);
    Vorn::LoginInfo info;
    info.loginType = 0;
    Cm()->Connect(info);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnConnectFailed(-220)"); }));
    ASSERT_TRUE(IdleUntil([&] { return Cm()->GetStatus() == Vorn::ConnMgr::kOffline; }));
    EXPECT_EQ(1u, Requests("Hello").size()) << "the connection and the hello are made";
    EXPECT_TRUE(Requests("NuLogin").empty());
    EXPECT_EQ((LoginCalls{"OnConnectFailed(-220)"}), listener.calls);
}

TEST_F(LoginFixture, TypeOneWithoutATokenStaysConnectedButLoggedOut)
{
    Boot(&LoginNoReply);
    Vorn::LoginInfo info;
    info.loginType = 1;
    Cm()->Connect(info);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnOffline"); }));
    EXPECT_EQ(Vorn::ConnMgr::kLoggedOut, Cm()->GetStatus());
    EXPECT_TRUE(Requests("NuLogin").empty());
}

TEST_F(LoginFixture, TermsMustBeAcceptedAndTheLoginRepeatsWithTheirVersion)
{
    Boot([](const vornserver::Frame& r) -> std::string {
        const std::string txn = r.Field("TXN");
        if (txn == "NuLogin")
            return r.Field("tosVersion") == "v7" ? "lkey=LKEY-SECRET\nuserId=4242\nnuid=driver@example.org\n"
                                                     "encryptedLoginInfo=ENC-INFO\n"
                                                   : "errorCode=260\n";
        if (txn == "NuGetTos")
            return "version=v7\ntos=\"Drive fair.\"\n";
        if (txn == "NuGetPersonas")
            return "personas.[]=2\npersonas.0=Blaze\npersonas.1=Comet\n";
        if (txn == "NuLoginPersona")
            return "lkey=PERSONA-SECRET\nuserId=5151\n";
        return std::string();
    });
    Cm()->Login("driver@example.org", "hunter2-password", 1);
    EXPECT_TRUE(listener.calls.empty()) << "Login outside the login state does nothing";
    Cm()->Connect(Vorn::LoginInfo());
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnLoginRequired"); }));
    Cm()->Login("driver@example.org", "hunter2-password", 1);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnTermsOfService(Drive fair.)"); }));
    EXPECT_EQ(Vorn::ConnMgr::kTermsOfService, Cm()->CurrentIndex());
    Cm()->AcceptTos(true);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnPersonaList(Blaze,Comet)"); }));
    const auto logins = Requests("NuLogin");
    ASSERT_EQ(2u, logins.size());
    EXPECT_FALSE(logins[0].HasField("tosVersion"));
    EXPECT_EQ("v7", logins[1].Field("tosVersion"));
    EXPECT_EQ("driver@example.org", logins[1].Field("nuid"));
    EXPECT_EQ("hunter2-password", logins[1].Field("password"));
    EXPECT_STREQ("LKEY-SECRET", Cm()->GetLoginKey());
    EXPECT_STREQ("ENC-INFO", Cm()->EncryptedLoginInfo());
    auto* users =
        static_cast<Vorn::UserManager*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
    ASSERT_NE(nullptr, users);
    EXPECT_STREQ("driver@example.org", users->GetLocalName());
    EXPECT_EQ(4242, users->GetLocalUserId());

    Cm()->LoginPersona("Comet");
    Cm()->LoginPersona("Comet"); // the first is still in progress: ignored
    ASSERT_TRUE(IdleUntil([&] { return Cm()->GetStatus() == Vorn::ConnMgr::kOnline; }));
    EXPECT_EQ(1u, Requests("NuLoginPersona").size());
    EXPECT_STREQ("PERSONA-SECRET", Cm()->GetPersonaKey());
    EXPECT_STREQ("Comet", users->GetLocalName());
    EXPECT_EQ(5151, users->GetLocalUserId());
    EXPECT_EQ("OnLoggedIn(info)", listener.calls.back());
    for (const char* secret : {"hunter2-password", "LKEY-SECRET", "PERSONA-SECRET", "ENC-INFO"})
        EXPECT_EQ(std::string::npos, runtime.log.text.find(secret)) << secret << " reached the log";
}

TEST_F(LoginFixture, ATokenAndAPersonaLogInWithoutAskingTheGame)
{
    Boot([](const vornserver::Frame& r) -> std::string {
        if (r.Field("TXN") == "NuLogin")
            return "lkey=L\nuserId=1\nnuid=n\nencryptedLoginInfo=E\n";
        if (r.Field("TXN") == "NuLoginPersona")
            return "lkey=P\nuserId=2\n";
        return std::string();
    });
    Vorn::LoginInfo info;
    std::strcpy(info.token, "SAVED-TOKEN");
    std::strcpy(info.personaName, "Blaze");
    Cm()->Connect(info);
    ASSERT_TRUE(IdleUntil([&] { return Cm()->GetStatus() == Vorn::ConnMgr::kOnline; }));
    const auto logins = Requests("NuLogin");
    ASSERT_EQ(1u, logins.size());
    EXPECT_EQ("SAVED-TOKEN", logins[0].Field("encryptedInfo"));
    EXPECT_EQ("1", logins[0].Field("returnEncryptedInfo"));
    EXPECT_FALSE(logins[0].HasField("password"));
    ASSERT_EQ(1u, Requests("NuLoginPersona").size());
    EXPECT_EQ("Blaze", Requests("NuLoginPersona")[0].Field("name"));
    EXPECT_EQ((LoginCalls{"OnLoggedIn(info)"}), listener.calls);
    EXPECT_EQ((std::vector<int>{1, 3, 6, 7, 12, 14, 15, 17}), states);
    EXPECT_EQ(std::string::npos, runtime.log.text.find("SAVED-TOKEN"));
}

TEST_F(LoginFixture, FieldErrorsReachTheGameWithTheirNames)
{
    Boot([](const vornserver::Frame& r) -> std::string {
        if (r.Field("TXN") == "NuLogin")
            return "errorCode=21\nerrorContainer.0.fieldName=nuid\nerrorContainer.0.fieldError=3\n"
                   "errorContainer.1.fieldName=password\nerrorContainer.1.fieldError=4\n"
                   "errorContainer.2.fieldName=tosVersion\nerrorContainer.2.fieldError=9\n";
        return std::string();
    });
    Cm()->Connect(Vorn::LoginInfo());
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnLoginRequired"); }));
    Cm()->Login("a", "b", 0);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnLoginFailed(21)"); }));
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"nuid", 3}, {"password", 4}, {"tosVersion", 9}}),
              listener.fields);
    EXPECT_EQ(Vorn::ConnMgr::kLogin, Cm()->CurrentIndex()) << "the player may try again";
    Cm()->Refresh();
    EXPECT_EQ("OnLoginRequired", listener.calls.back());
}

TEST_F(LoginFixture, ATakenPersonaNameBringsAtMostFourSuggestions)
{
    Boot([](const vornserver::Frame& r) -> std::string {
        const std::string txn = r.Field("TXN");
        if (txn == "NuLogin")
            return "lkey=L\nuserId=1\nnuid=n\n";
        if (txn == "NuGetPersonas")
            return "personas.[]=-4\n"; // a negative count is none
        if (txn == "NuAddPersona")
            return "errorCode=160\n";
        if (txn == "NuSuggestPersonas")
            return "names.[]=6\nnames.0=Nova1\nnames.1=Nova2\nnames.2=Nova3\nnames.3=Nova4\nnames.4=Nova5\n"
                   "names.5=Nova6\n";
        return std::string();
    });
    Cm()->Connect(Vorn::LoginInfo());
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnLoginRequired"); }));
    Cm()->Login("a", "b", 0);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnPersonaList()"); }));
    Vorn::PersonaRecord persona;
    std::strcpy(persona.name, "Nova");
    std::strcpy(persona.attributes[0], "fast");
    persona.wantsSuggestions = 1;
    Cm()->AddPersona(&persona);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnPersonaSuggestions(Nova:Nova1,Nova2,Nova3,Nova4)"); }));
    const auto asked = Requests("NuSuggestPersonas");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("4", asked[0].Field("maxSuggestions"));
    EXPECT_EQ(Vorn::ConnMgr::kPersonaSuggestions, Cm()->CurrentIndex());
    Cm()->Back();
    EXPECT_EQ(Vorn::ConnMgr::kPersonas, Cm()->CurrentIndex());

    persona.wantsSuggestions = 0;
    ASSERT_TRUE(IdleUntil([&] { return Requests("NuGetPersonas").size() == 2; }));
    ASSERT_TRUE(IdleUntil([&] { return listener.calls.back() == "OnPersonaList()"; }));
    Cm()->AddPersona(&persona);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnAddPersonaFailed(160)"); }));
}

TEST_F(LoginFixture, AccountCreationTooYoungFailsWith165)
{
    Boot([](const vornserver::Frame& r) -> std::string {
        const std::string txn = r.Field("TXN");
        if (txn == "GetCountryList")
            return "countryList.[]=2\ncountryList.0.description=Canada\ncountryList.0.ISOCode=CA\n"
                   "countryList.1.description=Germany\ncountryList.1.ISOCode=DE\n"
                   "countryList.1.allowEmailsDefaultValue=1\ncountryList.1.registrationAgeLimit=16\n";
        if (txn == "NuGetTos")
            return r.Field("countryCode") == "DE" ? "version=de3\ntos=Regeln\n" : "errorCode=5\n";
        if (txn == "NuAddAccount")
            return "errorCode=21\nerrorContainer.0.fieldName=zipCode\nerrorContainer.0.fieldError=2\n"
                   "errorContainer.1.fieldName=dob\nerrorContainer.1.fieldError=16\n";
        return std::string();
    });
    Cm()->Connect(Vorn::LoginInfo());
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnLoginRequired"); }));
    Cm()->StartAccountCreation();
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnCountryList(2)"); }));
    Cm()->SelectCountry("DE");
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnTermsOfService(Regeln)"); }));
    Cm()->AcceptTos(true);
    EXPECT_EQ("OnAccountInfoRequired", listener.calls.back());
    Vorn::AccountInfo account;
    std::strcpy(account.name, "kid@example.org");
    std::strcpy(account.password, "pw");
    std::strcpy(account.country, "DE");
    account.dateOfBirth.Set(5, 4, 2020);
    Cm()->CreateAccount(&account, 0);
    ASSERT_TRUE(IdleUntil([&] { return Heard("OnCreateAccountFailed(-165)"); }));
    EXPECT_TRUE(listener.fields.empty());
    const auto created = Requests("NuAddAccount");
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ("de3", created[0].Field("tosVersion"));
    EXPECT_EQ("kid@example.org", created[0].Field("nuid"));
}

// ---- the age checks, on a pinned clock and zone ----

struct LoginAgeClock {
    static int64_t now;
    std::string oldTz;
    bool hadTz = false;
    LoginAgeClock()
    {
        if (const char* tz = std::getenv("TZ")) {
            oldTz = tz;
            hadTz = true;
        }
        setenv("TZ", "UTC", 1);
        tzset();
        Vorn::ConnMgr::SetWallClock([] { return now; });
    }
    ~LoginAgeClock()
    {
        Vorn::ConnMgr::SetWallClock(nullptr);
        if (hadTz)
            setenv("TZ", oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};
int64_t LoginAgeClock::now = 0;

TEST(LoginCountryList, RegistrationAgeCountsTheBirthdayOfThisYear)
{
    vorntest::VornRuntime runtime;
    LoginAgeClock clock;
    Vorn::VornDateTime today;
    today.Set(6, 15, 2027, 12, 0, 0);
    LoginAgeClock::now = today.ToSeconds();
    Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
    ASSERT_EQ(0, Vorn::Init(tp));
    Vorn::CountryList list;
    Vorn::Country us;
    std::strcpy(us.isoCode, "US");
    us.registrationAgeLimit = 13;
    us.parentalControlAgeLimit = 18;
    list.Add(us);
    struct Case {
        int day, month, year;
        bool registration, parental;
    } cases[] = {
        {16, 6, 2014, false, false}, // 13 years ago tomorrow
        {15, 6, 2014, true, false},  // 13 years ago today
        {1, 7, 2014, false, false},  // a later month
        {1, 5, 2014, true, false},   // an earlier month
        {15, 6, 2009, true, true},   // 18 today
        {16, 6, 2009, true, false},
        {1, 1, 2015, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.registration, list.IsOfRegistrationAge("US", c.day, c.month, c.year)) << c.day << "." << c.month;
        EXPECT_EQ(c.parental, list.IsOfParentalControlAge("US", c.day, c.month, c.year)) << c.day << "." << c.month;
    }
    EXPECT_FALSE(list.IsOfRegistrationAge("XX", 1, 1, 1900)) << "an unknown code";
    Vorn::Shutdown();
}

TEST(LoginCountryList, MoveToIndexReinsertsTheEntry)
{
    vorntest::VornRuntime runtime;
    Vorn::CountryList list;
    for (const char* code : {"CA", "DE", "FR", "US"}) {
        Vorn::Country c;
        std::strcpy(c.isoCode, code);
        list.Add(c);
    }
    list.MoveToIndex("US", 0);
    list.MoveToIndex("CA", 99);
    list.MoveToIndex("ZZ", 1);
    std::string order;
    for (int i = 0; i < list.Count(); ++i)
        order += list.Entry(i)->isoCode;
    EXPECT_EQ("USDEFRCA", order);
    EXPECT_EQ(nullptr, list.Entry(4));
}

// ---- exactly one failure notice ----

TEST_F(LoginFixture, AFailedConnectionAttemptIsToldExactlyOnce)
{
    struct Case {
        const char* name;
        int loginType;
        bool failHello, closeAtLogin;
        const char* expected;
    } cases[] = {
        {"automatic login without a token", 0, false, false, "OnConnectFailed(-220)"},
        {"failed hello", 2, true, false, "OnConnectFailed"},
        {"server gone during the login", 2, false, true, "OnConnectionLost"},
    };
    for (const Case& c : cases) {
        failHello = c.failHello;
        closeAtLogin = c.closeAtLogin;
        Boot(&LoginNoReply);
        Vorn::LoginInfo info;
        info.loginType = c.loginType;
        Cm()->Connect(info);
        if (c.closeAtLogin) {
            ASSERT_TRUE(IdleUntil([&] { return Heard("OnLoginRequired"); }));
            Cm()->Login("a", "b", 0);
        }
        ASSERT_TRUE(IdleUntil([&] {
            return Cm()->GetStatus() == Vorn::ConnMgr::kOffline && Cm()->CurrentIndex() == Vorn::ConnMgr::kDisconnecting &&
                   listener.calls.size() > (c.closeAtLogin ? 1u : 0u);
        })) << c.name;
        for (int i = 0; i < 20; ++i)
            Vorn::Idle();
        int failures = 0;
        for (const std::string& call : listener.calls)
            failures += call.rfind("OnConnectFailed", 0) == 0 || call.rfind("OnLocalStartFailed", 0) == 0 ||
                        call.rfind("OnConnectionLost", 0) == 0;
        EXPECT_EQ(1, failures) << c.name;
        ASSERT_FALSE(listener.calls.empty());
        EXPECT_EQ(0u, listener.calls.back().rfind(c.expected, 0)) << c.name << ": " << listener.calls.back();
        TearDown();
        listener.calls.clear();
        states.clear();
    }
}

} // namespace
