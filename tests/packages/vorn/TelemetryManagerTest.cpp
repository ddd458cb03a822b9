// The telemetry manager: the operating-system text, the number texts, the hardware report, and
// the token, the country decision and the connection records against our loopback account server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "host/OsVersion.h"
#include "packages/net/NetUtil.h"
#include "packages/net/Telemetry.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "vorn/VornAccountServer.h"

namespace {

struct TmRecord {
    uint32_t kind;
    uint32_t event;
    std::string text;
};

// Records every record handed to the module for one scope.
struct TmRecorder {
    std::vector<TmRecord> records;
    TmRecorder()
    {
        Vorn::TelemetryManager::SetRecordObserver(
            [](void* u, uint32_t k, uint32_t e, const char* t) {
                static_cast<TmRecorder*>(u)->records.push_back({k, e, t});
            },
            this);
    }
    ~TmRecorder() { Vorn::TelemetryManager::SetRecordObserver(nullptr, nullptr); }
    const TmRecord* Find(const char (&event)[5]) const
    {
        for (const TmRecord& r : records)
            if (r.event == Vorn::TelemetryCode(event))
                return &r;
        return nullptr;
    }
};

host::OsVersionInfo gTmVersion;
bool gTmVersionReads = true;

TEST(TelemetryManagerText, OperatingSystemTextFromTheVersionRecord)
{
    using V = host::OsVersionInfo;
    struct Case {
        bool reads;
        int32_t platform, major, minor;
        uint32_t suite;
        int32_t product;
        const char* text;
    } cases[] = {
        {true, V::kPlatformWindowsNt, 5, 1, 0x200, 1, "xp_home"},
        {true, V::kPlatformWindowsNt, 5, 1, 0, 1, "xp_pro"},
        {true, V::kPlatformWindowsNt, 5, 2, 0, 3, "unknown"},
        {true, V::kPlatformWindowsNt, 5, 0, 0x200, 1, "unknown"},
        {true, V::kPlatformWindowsNt, 6, 0, 0, 1, "vista"},
        {true, V::kPlatformWindowsNt, 10, 0, 0, 1, "unknown"},
        {true, V::kPlatformLinux, 6, 1, 0, 0, "unknown"},
        {false, V::kPlatformWindowsNt, 6, 0, 0, 1, "unknown"},
    };
    for (const Case& c : cases) {
        gTmVersionReads = c.reads;
        gTmVersion = V();
        gTmVersion.platform = c.platform;
        gTmVersion.majorVersion = c.major;
        gTmVersion.minorVersion = c.minor;
        gTmVersion.suiteMask = c.suite;
        gTmVersion.productType = c.product;
        host::SetOsVersionQuery([](V* v) {
            if (gTmVersionReads)
                *v = gTmVersion;
            return gTmVersionReads;
        });
        EXPECT_STREQ(c.text, Vorn::TelemetryOsText()) << c.major << "." << c.minor;
    }
    host::SetOsVersionQuery(nullptr);
    host::OsVersionInfo real;
    ASSERT_TRUE(host::QueryOsVersion(&real));
    EXPECT_EQ(V::kPlatformLinux, real.platform);
    EXPECT_STREQ("unknown", Vorn::TelemetryOsText()) << "this system is not of the Windows family";
}

TEST(TelemetryManagerText, NumberTextsFitSixteenBytes)
{
    struct Case {
        double value;
        const char* text;
    } floats[] = {
        {12.5, "12.500000"}, {0.0, "0.000000"}, {99999999.0, "99999999.000000"},
        {100000000.0, "100000000.00000"}, {-10000000.0, "-10000000.00000"}, {1e300, "100000000000000"},
    };
    for (const Case& c : floats) {
        char text[Vorn::TelemetryManager::kTextBufferSize];
        Vorn::FormatTelemetryFloat(text, c.value);
        EXPECT_STREQ(c.text, text);
    }
    char text[Vorn::TelemetryManager::kTextBufferSize];
    Vorn::FormatTelemetryNumber(text, -5);
    EXPECT_STREQ("-5", text);
    EXPECT_EQ(0x48445752u, Vorn::TelemetryCode("HDWR"));
    EXPECT_EQ(-1, Vorn::SendTelemetry(Vorn::TelemetryCode("HDWR"), Vorn::TelemetryCode("TEST"), "x"))
        << "no manager without the library";
    EXPECT_EQ(-1, Vorn::SendTelemetryNumbers(Vorn::TelemetryCode("HDWR"), Vorn::TelemetryCode("TEST"), 1));
}

TEST(TelemetryManagerReport, HardwareReportSendsTheSystemAndTheFreeSpace)
{
    vorntest::VornRuntime runtime;
    TmRecorder recorder;
    Vorn::TelemetryManager::SetFreeSpaceQuery([](const char*, uint64_t* bytes) {
        *bytes = 12ull * 1073741824ull + 536870912ull;
        return true;
    });
    {
        Vorn::TelemetryManager t(nullptr);
        EXPECT_EQ(Vorn::TelemetryManager::kConstructed, t.GetState());
        EXPECT_EQ(Vorn::TelemetryManager::kErrorHalted, t.Send(Vorn::TelemetryCode("HDWR"), Vorn::TelemetryCode("X000"), ""))
            << "the module starts halted";
        t.OnInit();
        EXPECT_EQ(Vorn::TelemetryManager::kOffline, t.GetState());
        t.SendHardwareReport();
        ASSERT_EQ(2u, recorder.records.size());
        EXPECT_EQ(Vorn::TelemetryCode("HDWR"), recorder.records[0].kind);
        EXPECT_EQ(Vorn::TelemetryCode("OPSY"), recorder.records[0].event);
        EXPECT_EQ("unknown", recorder.records[0].text);
        EXPECT_EQ(Vorn::TelemetryCode("HDSP"), recorder.records[1].event);
        EXPECT_EQ("12.500000", recorder.records[1].text);
        EXPECT_EQ(2, TelemetryStatus(t.Module(), NetSel("nume"), nullptr, 0));

        Vorn::TelemetryManager::SetFreeSpaceQuery([](const char*, uint64_t*) { return false; });
        t.SendHardwareReport();
        EXPECT_EQ("0.000000", recorder.records.back().text) << "unreadable free space is 0";
    }
    Vorn::TelemetryManager::SetFreeSpaceQuery(nullptr);
}

// ---- token and country against the loopback account server ----

std::string gTmTokenBody;

vornserver::Answer TmTokenAnswer(const vornserver::Frame& request)
{
    if (request.Field("TXN") != "GetTelemetryToken")
        return vornserver::DefaultAnswer(request);
    vornserver::Answer a;
    a.frames.push_back(vornserver::ReplyTo(request, "TXN=GetTelemetryToken\n" + gTmTokenBody));
    return a;
}

class TmLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override { m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr); }
};

struct TmOnlineFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> server;
    std::unique_ptr<TmRecorder> recorder;

    Vorn::TelemetryManager* GoOnline(const std::string& tokenBody, int loginType = 2)
    {
        gTmTokenBody = tokenBody;
        server = std::make_unique<vornserver::AccountServer>(&TmTokenAnswer);
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        tp->GetServiceRegistrar().RegisterTelemetryManager();
        recorder = std::make_unique<TmRecorder>();
        if (Vorn::Init(tp) != 0)
            return nullptr;
        Vorn::TelemetryManager* t = Vorn::TelemetryManager::Get();
        if (t == nullptr || t->GetState() != Vorn::TelemetryManager::kOffline)
            return nullptr;
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<TmLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
        Vorn::LoginInfo info;
        info.loginType = loginType;
        std::strcpy(info.token, loginType == 0 ? "" : "x");
        cm->Connect(info);
        if (!vorntest::PumpUntil([] { Vorn::Idle(); }, [cm] { return cm->GetStatus() == Vorn::ConnMgr::kOnline; }))
            return nullptr;
        return t;
    }
    size_t blocksAtStart = runtime.LiveBlocks();
    void TearDown() override
    {
        Vorn::Shutdown();
        recorder.reset();
        server.reset();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

// "127.0.0.1,9,enUS,abcd", "...deDE...", "...frFR..." in base64: the country is the two characters
// after the first two of the locale part.
constexpr const char* kTmTokenUs = "telemetryToken=MTI3LjAuMC4xLDksZW5VUyxhYmNk\n";
constexpr const char* kTmTokenDe = "telemetryToken=MTI3LjAuMC4xLDksZGVERSxhYmNk\n";
constexpr const char* kTmTokenFr = "telemetryToken=MTI3LjAuMC4xLDksZnJGUixhYmNk\n";

TEST_F(TmOnlineFixture, ACountryInTheDisabledListHaltsTelemetry)
{
    Vorn::TelemetryManager* t = GoOnline(std::string(kTmTokenUs) + "enabled=DE\ndisabled=\"CA,US\"\n");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(Vorn::TelemetryManager::kRunning, t->GetState());
    EXPECT_EQ(Vorn::TelemetryManager::kCountryDisabled, t->GetCountryMode());
    EXPECT_EQ(1, TelemetryStatus(t->Module(), NetSel("halt"), nullptr, 0));
    EXPECT_EQ(Vorn::TelemetryManager::kErrorHalted, Vorn::SendTelemetry(Vorn::TelemetryCode("GAME"),
                                                                        Vorn::TelemetryCode("LAP1"), "x"));
    t->SetEnabled(true);
    EXPECT_EQ(1, TelemetryStatus(t->Module(), NetSel("halt"), nullptr, 0)) << "mode 0 ignores the game";
    EXPECT_EQ(nullptr, recorder->Find("CNTR")) << "halted: the country record is dropped";
    // The hardware report went out at start-up.
    EXPECT_NE(nullptr, recorder->Find("OPSY"));
    EXPECT_NE(nullptr, recorder->Find("HDSP"));
    EXPECT_EQ(std::string::npos, runtime.log.text.find("MTI3LjAuMC4x")) << "the token never reaches the log";
    EXPECT_EQ(std::string::npos, runtime.log.text.find("abcd")) << "the token never reaches the log";
}

TEST_F(TmOnlineFixture, ACountryInTheEnabledListRuns)
{
    Vorn::TelemetryManager* t = GoOnline(std::string(kTmTokenDe) + "enabled=\"FR,DE\"\ndisabled=US\n");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(Vorn::TelemetryManager::kCountryEnabled, t->GetCountryMode());
    t->SetEnabled(false);
    EXPECT_EQ(0, TelemetryStatus(t->Module(), NetSel("halt"), nullptr, 0)) << "mode 1 ignores the game";
    ASSERT_NE(nullptr, recorder->Find("CNTR"));
    EXPECT_EQ("DE", recorder->Find("CNTR")->text);
    ASSERT_NE(nullptr, recorder->Find("LOCL"));
    EXPECT_EQ("en_US", recorder->Find("LOCL")->text);
    EXPECT_EQ(nullptr, recorder->Find("EVNS")) << "login type 2 sends no connection record";
    EXPECT_EQ(0, Vorn::SendTelemetryNumbers(Vorn::TelemetryCode("GAME"), Vorn::TelemetryCode("LAPS"), -5));
    EXPECT_EQ("-5", recorder->records.back().text);
}

TEST_F(TmOnlineFixture, ACountryInNeitherListFollowsTheGame)
{
    Vorn::TelemetryManager* t = GoOnline(std::string(kTmTokenFr) + "enabled=DE\ndisabled=US\n", 1);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(Vorn::TelemetryManager::kCountryUnlisted, t->GetCountryMode());
    ASSERT_NE(nullptr, recorder->Find("EVNS")) << "login type 1 sends the connection record";
    t->SetEnabled(false);
    EXPECT_EQ(1, TelemetryStatus(t->Module(), NetSel("halt"), nullptr, 0));
    EXPECT_EQ(Vorn::TelemetryManager::kErrorHalted,
              Vorn::SendTelemetryFloat(Vorn::TelemetryCode("GAME"), Vorn::TelemetryCode("TIME"), 1.5));
    t->SetEnabled(true);
    EXPECT_EQ(0, TelemetryStatus(t->Module(), NetSel("halt"), nullptr, 0));
    EXPECT_EQ(0, Vorn::SendTelemetryFloat(Vorn::TelemetryCode("GAME"), Vorn::TelemetryCode("TIME"), 1.5));
    EXPECT_EQ("1.500000", recorder->records.back().text);
}

TEST_F(TmOnlineFixture, FailedOrRefusedTokensNeverHoldUpTheConnection)
{
    struct Case {
        const char* body;
        int32_t error;
    } cases[] = {
        {"errorCode=-17\n", -17},
        {"telemetryToken=bm9jb21tYXMtYXQtYWxsLWhlcmUh\n", Vorn::TelemetryManager::kErrorRefused},
    };
    for (const Case& c : cases) {
        Vorn::TelemetryManager* t = GoOnline(c.body);
        ASSERT_NE(nullptr, t) << c.body;
        EXPECT_EQ(Vorn::TelemetryManager::kNotRunning, t->GetState());
        EXPECT_EQ(c.error, t->GetError());
        EXPECT_EQ(c.error, t->GetOnlineError());
        EXPECT_EQ(nullptr, recorder->Find("CNTR"));
        Vorn::GetConnMgr()->Disconnect(0, "");
        vorntest::PumpUntil([] { Vorn::Idle(); }, [] { return Vorn::GetConnMgr()->GetStatus() == 0; });
        EXPECT_EQ(Vorn::TelemetryManager::kOffline, t->GetState());
        TearDown();
    }
}

} // namespace
