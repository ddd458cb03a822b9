// The hello of a joining player: its bytes, the host's check of version, approval and ticket,
// and the link's connection id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmHello.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"

namespace {

using Vorn::GmHelloVerdict;

// Writes a hello into a message, reads it back through a stream as the host would, and compares
// both the verdict and the exact log text. Check builds the hello field by field, so a test can
// choose a version that GmWriteHello would not write, while player 5 and the expected "ticket-5"
// stay fixed. Since the log is compared whole, a test clears it between checks.
struct PshFixture : ::testing::Test {
    vorntest::VornRuntime runtime;

    // A hello as a player sends it, checked by the host after the header byte.
    GmHelloVerdict Check(int16_t version, const char* ticket, int32_t joinState, bool migrating)
    {
        Vorn::GmMessage hello(Vorn::GmMsgHello);
        hello.WriteInt16(version);
        hello.WriteString(ticket);
        Vorn::GmStreamBuffer in(hello.Bytes() + 1, hello.Length() - 1);
        Vorn::GmStreamReader r(in);
        return Vorn::GmCheckHello(r, 5, "ticket-5", joinState, migrating);
    }
};

TEST_F(PshFixture, TheHelloCarriesVersion20AndTheTicket)
{
    Vorn::GmMessage hello(Vorn::GmMsgHello);
    Vorn::GmWriteHello(hello, "ab");
    const std::vector<uint8_t> bytes(hello.Bytes(), hello.Bytes() + hello.Length());
    // Signed integers travel high byte first with the top bit flipped: version 20 becomes 0x80
    // 0x14, and the ticket's four-byte length 2 becomes 0x80 0 0 2. The text follows without a
    // terminator.
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0x80, 0x14, 0x80, 0, 0, 2, 'a', 'b'}), bytes);
}

TEST_F(PshFixture, AHelloWithVersion19AndTheRightTicketIsLoggedAndStillLeadsToState2)
{
    EXPECT_EQ(GmHelloVerdict::kConfirmWithLobby, Check(19, "ticket-5", 1, false));
    EXPECT_EQ("GM: Received hello for player 5.\nGM: GameManager Protocol Version for player 5 does not match!\n",
              runtime.log.text);
    runtime.log.Clear();
    EXPECT_EQ(GmHelloVerdict::kConfirmWithLobby, Check(20, "ticket-5", 1, false));
    EXPECT_EQ("GM: Received hello for player 5.\n", runtime.log.text);
}

TEST_F(PshFixture, AWrongTicketOrAnUnapprovedPlayerIsDroppedUnlessTheGameMigrates)
{
    // "ticket-5x" shows that a matching prefix is not enough, and states 0 and 2 lie on either
    // side of the accepted 1. In the migrating row neither the empty ticket nor state 3 matters,
    // and no second line is logged.
    struct {
        const char* ticket;
        int32_t state;
        bool migrating;
        GmHelloVerdict verdict;
        const char* line;
    } const cases[] = {
        {"ticket-6", 1, false, GmHelloVerdict::kDropTicketMismatch, "GM: Player 5 dropped, ticket mismatch!.\n"},
        {"ticket-5x", 1, false, GmHelloVerdict::kDropTicketMismatch, "GM: Player 5 dropped, ticket mismatch!.\n"},
        {"", 1, false, GmHelloVerdict::kDropTicketMismatch, "GM: Player 5 dropped, ticket mismatch!.\n"},
        {"ticket-5", 0, false, GmHelloVerdict::kDropNotApproved, "GM: Player 5 dropped, not approved!.\n"},
        {"ticket-5", 2, false, GmHelloVerdict::kDropNotApproved, "GM: Player 5 dropped, not approved!.\n"},
        {"", 3, true, GmHelloVerdict::kSendRoster, ""},
    };
    for (const auto& c : cases) {
        runtime.log.Clear();
        EXPECT_EQ(c.verdict, Check(20, c.ticket, c.state, c.migrating)) << c.ticket << " " << c.state;
        EXPECT_EQ(std::string("GM: Received hello for player 5.\n") + c.line, runtime.log.text) << c.ticket;
    }
}

TEST_F(PshFixture, ATruncatedHelloIsAnEncodingError)
{
    Vorn::GmMessage hello(Vorn::GmMsgHello);
    Vorn::GmWriteHello(hello, "ticket-5");
    // The payload is 2 + 4 + 8 = 14 bytes, so cut runs from 1 to 13 and ends in turn inside the
    // version, the length and the text. The whole payload is left out, as it would be accepted.
    for (uint32_t cut = 1; cut + 1 < hello.Length(); ++cut) {
        runtime.log.Clear();
        Vorn::GmStreamBuffer in(hello.Bytes() + 1, cut);
        Vorn::GmStreamReader r(in);
        EXPECT_EQ(GmHelloVerdict::kBadMessage, Vorn::GmCheckHello(r, 5, "ticket-5", 1, false)) << cut;
        EXPECT_NE(std::string::npos, runtime.log.text.find("Packet encoding error! errorCode: -1004\n")) << cut;
    }
}

TEST_F(PshFixture, TheConnectionIdIsTheThreeIdsInHexadecimal)
{
    char id[Vorn::kGmConnIdRoom];
    Vorn::GmMakeConnId(0x1A, 0x2B, 7, id);
    EXPECT_STREQ("1a2b7", id);
    EXPECT_EQ("\nMakeConnId created connident: 0x1a2b7\n", runtime.log.text);
    // Each id is printed as an unsigned 32-bit value without padding, so three negative ids give
    // the longest text: 24 digits plus the terminator.
    Vorn::GmMakeConnId(-2, -1, INT32_MIN, id);
    EXPECT_STREQ("fffffffeffffffff80000000", id) << "a LAN game's lobby id -2 fills the room exactly";
}

} // namespace
