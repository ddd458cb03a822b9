// Packet codes, routing, and the cutting and joining of long packets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/net/NetUtil.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/packet/Fragments.h"

using vorntest::Recorder;
using vorntest::VornRuntime;

namespace {

// A piece as the outgoing queue keeps it: header members and a copy of its text.
struct CodesPiece {
    uint32_t kind, code, tid;
    int32_t requiredState;
    std::string text;
};

// Callback for SplitIntoPieces, with the vector passed as the user pointer. The text is copied, so
// the vector does not depend on the piece once the call returns.
void CollectCodesPiece(const Vorn::FieldPacket& piece, void* user)
{
    auto* out = static_cast<std::vector<CodesPiece>*>(user);
    out->push_back(CodesPiece{piece.Kind(), piece.Code(), piece.Tid(), piece.RequiredState(),
                              std::string(piece.Text(), piece.Length())});
}

// Joins the pieces as received packets; the joined text, or "<refused>".
std::string JoinCodesPieces(std::vector<CodesPiece>& pieces, int32_t decodedSize, uint32_t* code = nullptr)
{
    Vorn::FragmentJoin join;
    for (size_t k = 0; k < pieces.size(); ++k) {
        std::string body = pieces[k].text;
        // Only the first piece announces the decoded size. A negative argument leaves the line out
        // altogether, so -1 tests a missing field and not a negative one.
        if (k == 0 && decodedSize >= 0)
            body = "decodedSize=" + std::to_string(decodedSize) + "\n" + body;
        // Packet and body end with each round of the loop, so the join has to keep what it needs
        // from a piece during Add.
        Vorn::FieldPacket in;
        in.SetReceivedBody(body.data(), uint32_t(body.size()));
        in.SetKind(pieces[k].kind);
        in.SetCode(pieces[k].code);
        const auto r = join.Add(in, Vorn::AccountPolicy::Instance());
        if (r == Vorn::FragmentJoin::kRefused)
            return "<refused>";
        // Returns as soon as the join is complete, and pieces after that are not fed in. This is
        // why a size of 0 yields an empty string from the first piece.
        if (r == Vorn::FragmentJoin::kComplete) {
            Vorn::FieldPacket out;
            EXPECT_TRUE(join.Deliver(&out));
            if (code != nullptr)
                *code = out.Code();
            return std::string(out.Text(), out.Length());
        }
    }
    return "<incomplete>";
}

} // namespace

TEST(VornPacketCodes, AccountCodesAndRouting)
{
    const Vorn::AccountPolicy& a = Vorn::AccountPolicy::Instance();
    Vorn::FieldPacket p;
    a.SetTid(p, 0x123456);
    // The tid fills the low 24 bits. The first flag turns the top byte from 0x80 into 0xC0, and
    // the second adds 0x30, which marks a piece.
    EXPECT_EQ(a.MakeCode(p, true, false), 0xC0123456u);
    EXPECT_EQ(a.MakeCode(p, false, false), 0x80123456u);
    EXPECT_EQ(a.MakeCode(p, true, true), 0xF0123456u);
    EXPECT_EQ(a.MakeCode(p, false, true), 0xB0123456u);
    a.SetTid(p, 5);
    EXPECT_EQ(a.MakeCode(p, true, false), 0xC0000005u);
    p.SetCode(0xF0123456u);
    EXPECT_EQ(a.GetTid(p), 0x123456u);
    EXPECT_TRUE(a.IsFragment(p));
    p.SetCode(0xC0123456u);
    EXPECT_FALSE(a.IsFragment(p));
    p.SetCode(0xA0000000u);
    EXPECT_TRUE(a.IsFragment(p)) << "an incoming piece by bit 29 alone";
    EXPECT_FALSE(a.IsServerRequest(p));

    struct Route {
        const char* kind;
        Vorn::ServiceSlot slot;
    };
    const Route routes[] = {{"acct", Vorn::ServiceSlot::kAccount}, {"fsys", Vorn::ServiceSlot::kSystem},
                            {"xmsg", Vorn::ServiceSlot::kExtensibleMessage}, {"pnow", Vorn::ServiceSlot::kPlayNow},
                            {"club", Vorn::ServiceSlot::kClub}, {"zzzz", Vorn::ServiceSlot::kNone},
                            {"ACCT", Vorn::ServiceSlot::kNone}};
    for (const Route& r : routes) {
        char k[5];
        std::memcpy(k, r.kind, 5);
        // The first letter goes into the top byte, so fsys becomes 0x66737973. Letter case counts:
        // ACCT finds no slot.
        p.SetKind((uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) | (uint32_t(uint8_t(k[2])) << 8) |
                  uint8_t(k[3]));
        EXPECT_EQ(a.ServiceSlotForKind(p), r.slot) << r.kind;
    }
    EXPECT_EQ(Vorn::PacketKind("fsys"), 0x66737973u);
}

TEST(VornPacketCodes, AccountErrorsAndLobbyTids)
{
    VornRuntime rt;
    std::string body = "errorCode=-205\nlocalizedMessage=\"Try again\"\ndecodedSize=40\n";
    Vorn::FieldPacket in;
    in.SetReceivedBody(body.data(), uint32_t(body.size()));
    const Vorn::AccountPolicy& a = Vorn::AccountPolicy::Instance();
    EXPECT_EQ(a.GetErrorCode(in), -205);
    char text[32];
    EXPECT_TRUE(a.GetErrorText(in, text, sizeof(text)));
    EXPECT_STREQ(text, "Try again");
    EXPECT_EQ(a.GetDecodedSize(in), 40);

    const Vorn::LobbyPolicy& l = Vorn::LobbyPolicy::Instance();
    std::string reply = "TID=7\n";
    Vorn::FieldPacket r;
    r.SetReceivedBody(reply.data(), uint32_t(reply.size()));
    r.SetCode(0);
    EXPECT_EQ(l.GetTid(r), 7u);
    EXPECT_EQ(l.GetErrorCode(r), 0);
    // The lobby's error is the packet code itself read as a signed number, where the account
    // policy reads an errorCode field.
    r.SetCode(uint32_t(-601));
    EXPECT_EQ(l.GetErrorCode(r), -601);
    std::string noTid = "X=1\n";
    Vorn::FieldPacket s;
    s.SetReceivedBody(noTid.data(), uint32_t(noTid.size()));
    EXPECT_EQ(l.GetTid(s), 0u) << "server-initiated";
    EXPECT_EQ(l.ServiceSlotForKind(s), Vorn::ServiceSlot::kLobby);
    Vorn::FieldPacket q;
    l.SetTid(q, 12);
    EXPECT_EQ(q.GetInt("TID", 0), 12);
    // The lobby code has no room for the tid, which travels as the TID field, and the piece flag
    // changes nothing.
    EXPECT_EQ(l.MakeCode(q, true, false), 0x40000000u);
    EXPECT_EQ(l.MakeCode(q, false, true), 0u);
    EXPECT_FALSE(l.GetErrorText(q, text, sizeof(text)));
    EXPECT_FALSE(l.NeedsFragmenting(q));
}

TEST(VornPacketCodes, FragmentThresholdIsStrictlyAboveTheFragmentSize)
{
    VornRuntime rt;
    Vorn::TitleParameters::Create("s", "v", "c", 1, 0);
    // The largest length that still goes out whole, and one byte more.
    for (uint32_t length : {8096u, 8097u}) {
        Vorn::FieldPacket p;
        p.SetString("x", std::string(length - 3, 'a').c_str()); // "x=" + value + "\n"
        ASSERT_EQ(p.Length(), length);
        EXPECT_EQ(Vorn::AccountPolicy::Instance().NeedsFragmenting(p), length == 8097u) << length;
    }
}

TEST(VornPacketCodes, LongRequestIsCutIntoBase64PiecesAndJoinedBack)
{
    VornRuntime rt;
    Vorn::TitleParameters::Create("s", "v", "c", 1, 0);
    Vorn::FieldPacket p;
    p.SetKind(Vorn::PacketKind("acct"));
    p.SetTid(0x42);
    p.SetRequiredState(3);
    std::string value;
    // A running alphabet instead of one letter, so pieces joined in the wrong order would not
    // compare equal.
    for (int k = 0; value.size() < 19975; ++k)
        value += char('a' + k % 26);
    value.resize(19975);
    p.SetString("payload", value.c_str());
    p.SetString("tail", "0123456789");
    ASSERT_EQ(p.Length(), 20000u);
    std::vector<CodesPiece> pieces;
    ASSERT_TRUE(Vorn::SplitIntoPieces(p, Vorn::AccountPolicy::Instance(), &CollectCodesPiece, &pieces));
    ASSERT_EQ(pieces.size(), 4u);
    // 20000 bytes need 6667 base64 groups, or 26668 characters. Three full runs of 8064 take 24192
    // and leave 2476. A full run is whole groups, so it decodes by itself to 6048 bytes.
    const size_t runs[4] = {8064, 8064, 8064, 2476};
    std::string b64;
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(pieces[k].code, 0xF0000042u);
        EXPECT_EQ(pieces[k].kind, Vorn::PacketKind("acct"));
        EXPECT_EQ(pieces[k].requiredState, 3);
        std::string body = pieces[k].text;
        Vorn::FieldPacket in;
        in.SetReceivedBody(body.data(), uint32_t(body.size()));
        // The size field is the base64 length of the whole request, repeated in each piece, and
        // not the length of the piece's own run.
        EXPECT_EQ(in.GetInt("size", 0), 26668);
        char run[8100];
        ASSERT_TRUE(in.GetString("data", run, sizeof(run)));
        EXPECT_EQ(std::strlen(run), runs[k]) << k;
        b64 += run;
    }
    EXPECT_NE(pieces[3].text.find("%3d"), std::string::npos) << "padding is written escaped";
    // This gives 20001 bytes, one more than the request, because the last group carries one
    // padding character. The comparison below therefore stops at the flat text's length.
    std::vector<uint8_t> decoded(b64.size() / 4 * 3);
    ASSERT_EQ(NetBase64Decode(int(b64.size()), b64.c_str(), decoded.data()), 1);
    std::string flat(p.Length(), '\0');
    p.Flatten(flat.data(), uint32_t(flat.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.data()), flat.size()), flat);

    uint32_t code = 0;
    EXPECT_EQ(JoinCodesPieces(pieces, 20000, &code), flat);
    EXPECT_EQ(code, 0xD0000042u) << "bit 29 cleared";
    // One buffer serves the whole join, sized from the announced 20000 bytes plus 4, and does not
    // grow piece by piece.
    EXPECT_EQ(Recorder().CountKind(Vorn::kAllocJoinBuffer), 1);
    ASSERT_EQ(Recorder().OfKind(Vorn::kAllocJoinBuffer)[0].size, 20004u);
}

TEST(VornPacketCodes, JoinRefusesBadSizesAndOverlongPieces)
{
    VornRuntime rt;
    Vorn::TitleParameters* t = Vorn::TitleParameters::Create("s", "v", "c", 1, 0);
    Vorn::FieldPacket p;
    // The packet is 9003 bytes long, so its pieces decode to 6048 and 2955 bytes.
    p.SetString("v", std::string(9000, 'z').c_str());
    std::vector<CodesPiece> pieces;
    ASSERT_TRUE(Vorn::SplitIntoPieces(p, Vorn::AccountPolicy::Instance(), &CollectCodesPiece, &pieces));
    ASSERT_EQ(pieces.size(), 2u);
    const int32_t length = int32_t(p.Length());
    EXPECT_EQ(JoinCodesPieces(pieces, -1), "") << "no decodedSize: the first piece completes an empty body";
    {
        // A negative size in the field itself.
        std::string body = "decodedSize=-5\n" + pieces[0].text;
        Vorn::FieldPacket in;
        in.SetReceivedBody(body.data(), uint32_t(body.size()));
        Vorn::FragmentJoin join;
        EXPECT_EQ(join.Add(in, Vorn::AccountPolicy::Instance()), Vorn::FragmentJoin::kRefused);
        // The same join is tried again: a refusal must not leave it in a state that accepts the
        // next piece.
        EXPECT_EQ(join.Add(in, Vorn::AccountPolicy::Instance()), Vorn::FragmentJoin::kRefused);
    }
    EXPECT_EQ(JoinCodesPieces(pieces, (16 << 20) + 1), "<refused>") << "above the limit";
    t->GetFrameworkParameters().SetMaxJoinedPacketSize(1000);
    EXPECT_EQ(JoinCodesPieces(pieces, length), "<refused>") << "above a lowered limit";
    // The limit is put back, or the cases below would be refused for the limit and not for their
    // own reason.
    t->GetFrameworkParameters().SetMaxJoinedPacketSize(16u << 20);
    // 8903 bytes are announced. The first piece's 6048 fit, but the second's 2955 bring the total
    // to 9003.
    EXPECT_EQ(JoinCodesPieces(pieces, length - 100), "<refused>") << "pieces carry more than announced";
    EXPECT_EQ(JoinCodesPieces(pieces, length).size(), size_t(length));
    // The pieces run out at 9003 of 14003 announced bytes, so the join keeps waiting and reports
    // no error.
    EXPECT_EQ(JoinCodesPieces(pieces, length + 5000), "<incomplete>");
    EXPECT_EQ(JoinCodesPieces(pieces, 0), "") << "size 0: the first piece completes an empty body";
    // Malformed data: a run that is not whole groups, and characters outside the alphabet.
    for (const char* bad : {"data=abc\n", "data=ab*d\n"}) {
        // The announced size of 30 is acceptable, so the refusal comes from the data alone.
        std::string body = std::string("decodedSize=30\n") + bad;
        Vorn::FieldPacket in;
        in.SetReceivedBody(body.data(), uint32_t(body.size()));
        Vorn::FragmentJoin join;
        EXPECT_EQ(join.Add(in, Vorn::AccountPolicy::Instance()), Vorn::FragmentJoin::kRefused) << bad;
    }
    EXPECT_EQ(Recorder().kindMismatches, 0);
}
