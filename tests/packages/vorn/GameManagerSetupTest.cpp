// Game setups: defaults, text limits, capacity indices, reserved ids and copies; the checks and
// consistency rules a hosted game's setup passes before creation; and the CGAM request built
// from a setup.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace {

using Vorn::GameSetup;
using Vorn::HostedGameSetup;

// GoogleTest builds a new fixture for each TEST_F, so every one of those tests gets its own
// runtime and its own block count. The join mode test at the end is a plain TEST and works without
// a runtime.
struct GmsFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
};

// The packet's text without the INT-PORT and INT-IP lines, which depend on the machine's address.
std::string GmsTextWithoutLocal(const Vorn::FieldPacket& p)
{
    // A packet with null text is treated as empty. Otherwise the packet's length sets the end of
    // the string, not a terminator.
    const std::string text = p.Text() != nullptr ? std::string(p.Text(), p.Length()) : std::string();
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The end is moved past the newline so that kept lines keep theirs. A last line without a
        // newline runs to the end of the text, which also ends the loop.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        // rfind with position 0 can match only at the start of the line, so it is a prefix test. A
        // value that merely contains one of these keys is kept.
        if (line.rfind("INT-PORT=", 0) != 0 && line.rfind("INT-IP=", 0) != 0)
            out += line;
        at = end;
    }
    return out;
}

TEST_F(GmsFixture, SetupsStartWithTheirDefaults)
{
    GameSetup g;
    EXPECT_EQ(-1, g.GetLobbyId());
    EXPECT_FALSE(g.GetReserveHost());
    EXPECT_TRUE(g.GetMigratable());
    EXPECT_EQ(0, g.GetTotalCapacity());
    ASSERT_NE(nullptr, g.GetAttributes());
    EXPECT_EQ(128, g.GetAttributes()->MaxCount());
    HostedGameSetup h;
    EXPECT_TRUE(h.GetReserveHost()) << "a hosted game's host plays in it by default";
    EXPECT_EQ(1, h.admissionMode);
    EXPECT_TRUE(h.joinInProgress);
    EXPECT_TRUE(h.presenceJoinable);
    EXPECT_TRUE(h.voiceForParticipants);
    EXPECT_FALSE(h.voiceForObservers);
}

TEST_F(GmsFixture, TextsAreCutToTheirFieldsAndCapacitiesTakeOnlyTwoIndices)
{
    GameSetup g;
    g.SetSid(std::string(40, 's').c_str());
    EXPECT_EQ(std::string(32, 's'), g.GetSid());
    g.SetName(std::string(200, 'n').c_str());
    EXPECT_EQ(128u, std::string(g.GetName()).size());
    // Null clears the name. The 128 characters set before must not survive.
    g.SetName(nullptr);
    EXPECT_STREQ("", g.GetName());
    g.SetCapacity(0, 6);
    g.SetCapacity(1, 2);
    // Index 2 is ignored without an error: it reads back as 0 and the total stays 6 + 2 = 8.
    g.SetCapacity(2, 50);
    EXPECT_EQ(0, g.GetCapacity(2));
    EXPECT_EQ(8, g.GetTotalCapacity());
}

TEST_F(GmsFixture, CopiesOwnTheirReservedIdsAndAttributes)
{
    // Counted before the inner scope opens, so both setups are destroyed before the second count
    // and whatever they allocated must have been given back.
    const size_t before = runtime.LiveBlocks();
    {
        HostedGameSetup a;
        const int64_t ids[] = {5, -1, 7};
        ASSERT_TRUE(a.SetReservedIds(ids, 3));
        ASSERT_EQ(0, a.GetAttributes()->SetString("track", "harbour"));
        a.SetName("Sprint");
        a.meshMode = 2;
        // The copy is made before a changes, so b must keep three ids and "harbour" while a is cut
        // down, cleared and edited below.
        HostedGameSetup b = a;
        // The source here is the setup's own array, so the setter must not release or overwrite
        // the old ids before it has read them.
        ASSERT_TRUE(a.SetReservedIds(a.GetReservedIds(), 2)) << "a setup may be given its own ids";
        EXPECT_EQ(2, a.GetReservedCount());
        ASSERT_TRUE(a.SetReservedIds(nullptr, 0));
        EXPECT_EQ(nullptr, a.GetReservedIds());
        a.GetAttributes()->SetString("track", "canyon");
        ASSERT_EQ(3, b.GetReservedCount());
        EXPECT_EQ(-1, b.GetReservedIds()[1]);
        EXPECT_STREQ("harbour", b.GetAttributes()->GetValue("track"));
        EXPECT_STREQ("Sprint", b.GetName());
        EXPECT_EQ(2, b.meshMode);
    }
    EXPECT_EQ(before, runtime.LiveBlocks()) << "ids and maps are returned";
}

TEST_F(GmsFixture, HostedSetupsAreCheckedForNameAndCapacity)
{
    // The limit passed below is 32, counted over both kinds: 28 + 4 passes and 30 + 4 does not.
    // Negative participants give the same result as zero, and negative observers count as over
    // capacity although 4 - 1 would fit. The last row would wrap to -2 if added in 32 bits, so the
    // sum must not be trusted in that width.
    const struct {
        const char* name;
        int32_t participants;
        int32_t observers;
        int32_t result;
    } cases[] = {
        {"Sprint", 0, 4, Vorn::kGmSetupParticipantsZero},
        {"Sprint", 30, 4, Vorn::kGmSetupOverCapacity},
        {"Sprint", 28, 4, 0},
        {"", 8, 0, Vorn::kGmSetupEmptyName},
        {"Sprint", -3, 0, Vorn::kGmSetupParticipantsZero},
        {"Sprint", 4, -1, Vorn::kGmSetupOverCapacity},
        {"Sprint", 0x7FFFFFFF, 0x7FFFFFFF, Vorn::kGmSetupOverCapacity},
    };
    for (const auto& c : cases) {
        HostedGameSetup s;
        s.SetName(c.name);
        s.SetCapacity(0, c.participants);
        s.SetCapacity(1, c.observers);
        EXPECT_EQ(c.result, Vorn::PrepareHostedGameSetup(s, 32)) << c.participants << "+" << c.observers;
    }
}

TEST_F(GmsFixture, HostedSettingsAreMadeConsistent)
{
    // Inputs come first, then the voice mode and migratable flag expected afterwards. Rows two and
    // three start with migratable off, so they show that voice modes 1 and 2 survive when a mesh
    // is set and no host is reserved.
    const struct {
        bool reserveHost;
        int32_t mesh;
        int32_t voice;
        bool migratable;
        bool disableAutoDequeue;
        int32_t voiceAfter;
        bool migratableAfter;
    } cases[] = {
        {false, 0, 1, true, false, 0, false}, // link voice needs a mesh; migration needs a reserved host
        {false, 1, 1, false, false, 1, false},
        {false, 2, 2, false, false, 2, false},
        {true, 1, 1, true, false, 0, true},   // a reserved host turns voice off
        {true, 1, 0, true, true, 0, false},   // migration needs automatic dequeueing
    };
    for (const auto& c : cases) {
        HostedGameSetup s;
        // A name and two participants get the setup past the checks, so only the adjustments are
        // under test.
        s.SetName("g");
        s.SetCapacity(0, 2);
        s.SetReserveHost(c.reserveHost);
        s.meshMode = c.mesh;
        s.voiceMode = c.voice;
        s.SetMigratable(c.migratable);
        s.SetDisableAutoDequeue(c.disableAutoDequeue);
        // The call changes the setup in place, and the two checks below read the adjusted fields.
        ASSERT_EQ(0, Vorn::PrepareHostedGameSetup(s, 32));
        EXPECT_EQ(c.voiceAfter, s.voiceMode) << c.mesh << "/" << c.voice;
        EXPECT_EQ(c.migratableAfter, s.GetMigratable()) << c.mesh << "/" << c.voice;
    }
}

TEST_F(GmsFixture, CreateGameCarriesTheSetupInOrder)
{
    HostedGameSetup s;
    s.SetLobbyId(4);
    s.SetName("Harbour run");
    s.SetGameType(0);
    s.SetQueueCapacity(3);
    // This port must not reach the packet: PORT carries the 10500 passed to the encoder.
    s.SetGamePort(10000);
    s.SetCapacity(0, 6);
    s.SetCapacity(1, 2);
    s.SetHasPassword(1);
    s.SetUgid("ug");
    s.SetSecret("sec");
    s.SetVersion("1.2");
    s.SetJoinMode(0);
    // An empty reset tag is still sent, as a bare RT= line at the end.
    s.SetResetTag("");
    ASSERT_EQ(0, s.GetAttributes()->SetString("laps", "3"));
    // Each id is written with its position counted from 1, joined by semicolons. The negative id
    // keeps its sign, so -7 in second place becomes -7-2.
    const int64_t ids[] = {1001, -7};
    ASSERT_TRUE(s.SetReservedIds(ids, 2));
    s.SetReserveTimeout(30);
    Vorn::FieldPacket p;
    Vorn::LobbyService::EncodeCreateGame(p, s, 10500);
    EXPECT_EQ(Vorn::PacketKind("CGAM"), p.Kind());
    // The whole text is compared, so a field that is added, dropped or moved fails here. The name,
    // which holds a space, is quoted; the attribute laps gets the B-U- prefix, while the version
    // goes out as B-version.
    EXPECT_EQ("LID=4\nRESERVE-HOST=1\nNAME=\"Harbour run\"\nPORT=10500\nHTTYPE=A\nTYPE=G\nQLEN=3\n"
              "DISABLE-AUTO-DEQUEUE=0\nHXFR=1\nMAX-PLAYERS=6\nB-maxObservers=2\nB-numObservers=0\nPASSWORD=1\n"
              "UGID=ug\nSECRET=sec\nB-U-laps=3\nB-version=1.2\nRESERVE-IDS=1001-1;-7-2\nRESERVE-TIMEOUT=30\n"
              "JOIN=O\nRT=\n",
              GmsTextWithoutLocal(p));

    HostedGameSetup plain;
    plain.SetName("x");
    plain.SetGameType(5);
    plain.SetHostType(1);
    plain.SetJoinMode(7);
    // The same packet is used again, so the absence checks below also require that nothing from
    // the first request is left in it.
    Vorn::LobbyService::EncodeCreateGame(p, plain, 1);
    const std::string text = GmsTextWithoutLocal(p);
    // HTTYPE directly followed by QLEN shows that no TYPE line was written between them.
    EXPECT_NE(std::string::npos, text.find("HTTYPE=D\nQLEN=0\n")) << "no TYPE for game type 5";
    EXPECT_EQ(std::string::npos, text.find("RESERVE-IDS"));
    EXPECT_EQ(std::string::npos, text.find("PASSWORD"));
    EXPECT_EQ(std::string::npos, text.find("JOIN="));
}

TEST(GmsJoinMode, ClosedBeatsWaitingBeatsOpen)
{
    // Admission 0 gives 2 even for a started, migrating game. Admission 1 gives 1 once the game
    // has started without join in progress, but 0 if progress is allowed or the game has not
    // started.
    const struct {
        int32_t admission;
        bool started, progress, migrating;
        int32_t mode;
    } cases[] = {
        {0, false, true, false, 2}, {0, true, false, true, 2}, {2, false, true, false, 1},
        {1, true, false, false, 1}, {1, true, true, false, 0},  {1, false, false, false, 0},
        {3, false, true, true, 1},  {4, false, true, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mode, Vorn::GmGameJoinMode(c.admission, c.started, c.progress, c.migrating))
            << c.admission << c.started << c.progress << c.migrating;
}

} // namespace
