// Title parameters: set-up, the groups' fields and the configuration dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"

using vorntest::VornRuntime;

namespace {

Vorn::TitleParameters* VornTitleSetUp(int environment)
{
    return Vorn::TitleParameters::Create("NR-SKU-01", "1.2.3", "nightrun-pc", 11000, environment);
}

} // namespace

TEST(VornTitleParameters, SetUpGivesTheDefaults)
{
    VornRuntime rt;
    Vorn::TitleParameters* t = VornTitleSetUp(3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Vorn::TitleParameters::Instance(), t);
    EXPECT_EQ(t->GetTitleInfo().GetSKU(), "NR-SKU-01");
    EXPECT_EQ(t->GetTitleInfo().GetClientVersion(), "1.2.3");
    EXPECT_EQ(t->GetServerInfo().GetClientString(), "nightrun-pc");
    EXPECT_EQ(t->GetServerInfo().GetVornPort(), 11000);
    EXPECT_EQ(t->GetServerInfo().Get360VornServiceId(), 0x51760002u);
    EXPECT_EQ(t->GetFrameworkParameters().GetPacketFragmentationSize(), 8096u);
    EXPECT_EQ(t->GetFrameworkParameters().GetDefaultMaxSimultaneousTransactionCount(), 128);
    EXPECT_EQ(t->GetFrameworkParameters().GetMaxJoinedPacketSize(), 16u << 20);
    EXPECT_EQ(t->GetGameManagerParameters().GetGameListenPort(), 10000);
    EXPECT_EQ(t->GetGameManagerParameters().GetLanBroadcastPort(), 9999);
    EXPECT_EQ(t->GetAssociationManagerParameters().FirstWord(), 4u);
    EXPECT_EQ(t->GetAssociationManagerParameters().SecondWord(), 15u);
    EXPECT_EQ(t->GetServiceRegistrar().Count(Vorn::ServiceRegistrar::kConnectTime), 1);
    EXPECT_EQ(t->GetServiceRegistrar().Count(Vorn::ServiceRegistrar::kInitTime), 0);
    // Set-up again puts everything back.
    t->GetServerInfo().SetCorvelHostOverride("lobby.example", 14300);
    t->GetGameManagerParameters().SetMaxGamePlayers(4);
    VornTitleSetUp(3);
    EXPECT_EQ(t->GetServerInfo().GetCorvelHostOverride(), "");
    EXPECT_EQ(t->GetServerInfo().GetCorvelPortOverride(), 0);
    EXPECT_EQ(t->GetGameManagerParameters().GetMaxGamePlayers(), 32);
}

TEST(VornTitleParameters, EnvironmentsGiveNamesAndServiceIds)
{
    struct Case {
        int environment;
        const char* name;
        uint32_t id;
    };
    const Case cases[] = {{0, "stest", 0x51760004}, {1, "", 0x51760004},    {2, "vorn-dev", 0x51760001},
                          {3, "vorn-alpha", 0x51760002}, {4, "alpha", 0}, {5, "beta", 0},
                          {6, "scert", 0x51760004}, {9, "", 0},          {-1, "", 0}};
    VornRuntime rt;
    Vorn::TitleParameters* t = VornTitleSetUp(0);
    for (const Case& c : cases) {
        t->GetServerInfo().SetEnvironment(c.environment);
        EXPECT_EQ(t->GetServerInfo().GetEnvironment(), c.environment);
        EXPECT_EQ(t->GetServerInfo().Get360VornServiceId(), c.id) << c.environment;
        EXPECT_STREQ(Vorn::ServerInfo::EnvironmentName(c.environment), c.name);
        rt.log.Clear();
        t->Dump("x");
        EXPECT_NE(rt.log.text.find("\tenvironment: \"" + std::string(c.name) + "\"\n"), std::string::npos);
    }
    t->GetServerInfo().SetEnvironment(3);
    rt.log.Clear();
    t->Dump("x");
    EXPECT_NE(rt.log.text.find("\t360VornServiceId: 1366687746 (0x51760002)\n"), std::string::npos);
}

TEST(VornTitleParameters, TextFieldsAreCutWithoutATerminator)
{
    VornRuntime rt;
    const std::string forty(40, 'c');
    Vorn::TitleParameters* t = Vorn::TitleParameters::Create("sku", "v", forty.c_str(), 1, 0);
    const std::string_view s = t->GetServerInfo().GetClientString();
    EXPECT_EQ(s.size(), 32u) << "reads stay bounded by the field";
    EXPECT_EQ(s, forty.substr(0, 32));
    t->Dump("cut");
    EXPECT_NE(rt.log.text.find("\tclientString: \"" + forty.substr(0, 32) + "\"\n"), std::string::npos);
    t->GetTitleInfo().SetClientVersion("0123456789abcdefXYZ");
    EXPECT_EQ(t->GetTitleInfo().GetClientVersion(), "0123456789abcdef");
    t->GetTitleInfo().SetPS3SPID(nullptr);
    EXPECT_EQ(t->GetTitleInfo().GetPS3SPID(), "");
}

TEST(VornTitleParameters, OverridesRegistrarAndClubLists)
{
    VornRuntime rt;
    Vorn::TitleParameters* t = VornTitleSetUp(2);
    t->GetServerInfo().SetVornHostOverride("accounts.example", 18000);
    EXPECT_EQ(t->GetServerInfo().GetVornPort(), 18000);
    Vorn::ServiceRegistrar& r = t->GetServiceRegistrar();
    r.RegisterBlobService();
    r.RegisterBlobService();
    r.RegisterTelemetryManager();
    r.RegisterGameManager();
    EXPECT_EQ(r.Count(Vorn::ServiceRegistrar::kConnectTime), 3);
    std::vector<std::string> names;
    for (const auto* e = r.Head(Vorn::ServiceRegistrar::kConnectTime); e; e = Vorn::ServiceRegistrar::Next(e))
        names.emplace_back(e->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Core Services (Chunk, Account, UserManager)", "BlobService",
                                                "GameManager"}));
    // The walks: create head to tail, destroy tail to head, through the hub's handlers.
    static std::vector<std::string> walked;
    walked.clear();
    Vorn::ServiceRegistrar::SetHandlers([](const char* n) { walked.push_back(std::string("+") + n); },
                                        [](const char* n) { walked.push_back(std::string("-") + n); });
    r.CreateAll(Vorn::ServiceRegistrar::kConnectTime);
    r.DestroyAll(Vorn::ServiceRegistrar::kConnectTime);
    Vorn::ServiceRegistrar::SetHandlers(nullptr, nullptr);
    EXPECT_EQ(walked, (std::vector<std::string>{"+Core Services (Chunk, Account, UserManager)", "+BlobService",
                                                 "+GameManager", "-GameManager", "-BlobService",
                                                 "-Core Services (Chunk, Account, UserManager)"}));

    Vorn::ClubManagerParameters& c = t->GetClubManagerParameters();
    const std::string longName(70, 'n');
    const char* attrs[] = {"colour", longName.c_str()};
    c.SetClubAttributeNames(attrs, 2);
    EXPECT_EQ(c.GetClubAttributeCount(), 2);
    EXPECT_EQ(c.GetClubAttributeName(1).size(), 64u);
    c.SetClubAttributeNames(nullptr, 5);
    EXPECT_EQ(c.GetClubAttributeCount(), 0);
    c.SetClubMemberAttributeNames(attrs, 1);

    Vorn::AssociationManagerParameters& a = t->GetAssociationManagerParameters();
    a.SetFirstFlag(3, true);
    a.SetFirstFlag(40, true); // out of range: nothing
    EXPECT_EQ(a.FirstWord(), 12u);
}

TEST(VornTitleParameters, DumpMatchesLineByLine)
{
    VornRuntime rt;
    Vorn::TitleParameters* t = VornTitleSetUp(3);
    t->GetServerInfo().SetCorvelHostOverride("lobby.example", 14300);
    t->GetServerInfo().SetSecureStreamDisabled(true);
    t->GetTitleInfo().SetPS3TitleId("NPEB00000");
    t->GetFrameworkParameters().SetOptions(0x13);
    t->GetFrameworkParameters().SetPS3SysutilCallback(false, 3);
    t->GetServiceRegistrar().RegisterAchievementManager();
    t->GetServiceRegistrar().RegisterRankingService();
    static const Vorn::OfflineAward awards[2] = {{"WIN_FIRST", "RACES", 17}, {"DRIFT_KING", "STYLE", -1}};
    t->GetAchievementManagerParameters().SetOfflineAwards(awards, 2);
    t->GetAssociationManagerParameters().SetFirstFlag(3, true);
    const char* clubAttrs[] = {"colour"};
    t->GetClubManagerParameters().SetClubAttributeNames(clubAttrs, 1);
    t->GetGameManagerParameters().SetTunnelingDisabled(true);
    t->GetGameManagerParameters().SetDemanglerType(7);
    rt.log.Clear();
    t->Dump("Logging TitleParameters.");
    const std::vector<std::string> expected = {
        "\nLogging TitleParameters.\n",
        "---------------------------------------\n",
        "  ServerInfo:\n",
        "\tclientString: \"nightrun-pc\"\n",
        "\tvornPort: 11000\n",
        "\tenvironment: \"vorn-alpha\"\n",
        "\t360VornServiceId: 1366687746 (0x51760002)\n",
        "\tVornHostOverride: \"\"\n",
        "\tMessengerHostOverride: \"\"\n",
        "\tMessengerPortOverride: NONE\n",
        "\tCorvelHostOverride: \"lobby.example\"\n",
        "\tCorvelPortOverride: 14300\n",
        "\tSSL: Disabled\n",
        "\n",
        "  TitleInfo:\n",
        "\tclientVersion: \"1.2.3\"\n",
        "\tSKU: \"NR-SKU-01\"\n",
        "\tplatformOverride: \"PC\"  (Actual Platform: \"PC\")\n",
        "\t360TitleId: 0 (0x0)\n",
        "\tPS3TitleId: \"NPEB00000\"\n",
        "\tPS3CommunicationId: \"\"\n",
        "\tPS3SPID: \"\"\n",
        "\tPS3ContentMinimumAge: 0\n",
        "\tXb360MultiSessionsCheck: YES\n",
        "\n",
        "  FrameworkParameters:\n",
        "\tOptions: 19  (0x13):\n",
        "\t\tOPTION_TARNWIRE_NO_AUTO_INIT: YES\n",
        "\t\tOPTION_TARNWIRE_NO_AUTO_IDLE: YES\n",
        "\t\tOPTION_XB360_NETWORK_BYPASS_SECURITY: NO\n",
        "\t\tOPTION_XB360_NETWORK_USE_SYSTEM_LINK: NO\n",
        "\t\tOPTION_TARNWIRE_NO_CAPTURE_DEBUG_OUTPUT: YES\n",
        "\t PS3AutoRegisterSystuilCB: NO\n",
        "\t   PS3SysutilCallbackSlot: 3 (IGNORED)\n",
        "\tPacketFragmentationSize: 8096 bytes\n",
        "\tMaxTelemetryEvents: 1024 events\n",
        "\tMaxDefaultSimultaneousTxnCount: 128\n",
        "\tMaxActiveNpIdLookups: 4\n",
        "\tNpIdLookupThreadPrio: 0\n",
        "\n",
        "  ServiceRegistrar's Registered Services/Managers:\n",
        "\tServices Registered for Init-time:\n",
        "\t\tAchievementManager\n",
        "\tServices Registered for Connect-time:\n",
        "\t\tCore Services (Chunk, Account, UserManager)\n",
        "\t\tRankingService\n",
        "\n",
        "  AchievementManagerParameters:\n",
        "\tOfflineAwardIds: (2 total)\n",
        "\t  Achievement #0  - (Group: RACES)(Id: WIN_FIRST)(Xbox360Id: 17 [0x11])\n",
        "\t  Achievement #1  - (Group: STYLE)(Id: DRIFT_KING)(Xbox360Id: -1 [0xffffffff])\n",
        "\n",
        "  AssociationManagerParameters:\n",
        "\tRECENT_PLAYERS_LIST:\n\t\tPresence: YES\n",
        "\n",
        "  ClubManagerParameters:\n",
        "\tmaxMyClubCount 1\n",
        "\tclubAttributeCount: 1\n",
        "\t\t0) clubAttribute Name: \"colour\"\n",
        "\tclubMemberAttributeCount: 0\n",
        "\n",
        "  GameManagerParameters:\n",
        "\tgameListenPort 10000\n",
        "\tLanBroadcastPort 9999\n",
        "\tGameNetworkTimeoutMS 10000\n",
        "\tGameReservationTimeoutSecs 60\n",
        "\tMaxGamePlayers 32\n",
        "\tTunneling Disabled: YES\n",
        "\tUnsafe GamePacket Delivery Enabled: NO\n",
        "\tUnsecure Channel Enabled: NO\n",
        "\tDemanglerType: SDK ERROR: unknown type\n",
        "\t360DedicatedServerType: XBOX_360_DEDICATED_SERVER_TYPE_NONE\n",
        "\tNetworkQueueIncomingLength 32\n",
        "\tNetworkQueueOutgoingLength 32\n",
        "\tGameBaseAttribs: maxAttribCount: 16,  maxKeyLen: 32,  maxValueLen: 128\n",
        "\tGameDetailedAttribs: maxAttribCount: 8,  maxKeyLen: 32,  maxValueLen: 128\n",
        "\tPlayerAttribs: maxAttribCount: 8,  maxKeyLen: 32,  maxValueLen: 128\n",
        "---------------------------------------\n",
    };
    ASSERT_EQ(rt.log.prints.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(rt.log.prints[k], expected[k]) << "line " << k;
}

TEST(VornTitleParameters, DestroyFreesEverythingItAllocated)
{
    VornRuntime rt;
    const size_t before = rt.LiveBlocks();
    Vorn::TitleParameters* t = VornTitleSetUp(1);
    const char* names[] = {"a", "b", "c"};
    t->GetClubManagerParameters().SetClubAttributeNames(names, 3);
    t->GetServiceRegistrar().RegisterPresenceManager();
    EXPECT_GT(rt.LiveBlocks(), before);
    Vorn::TitleParameters::Destroy();
    EXPECT_FALSE(Vorn::TitleParameters::Exists());
    EXPECT_EQ(rt.LiveBlocks(), before);
}
