// Lobby requests field by field, the id lists and their limit, the two error mappings, the records
// read from replies and pushes, and peer addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Service.h"

namespace {

using Vorn::LobbyService;

std::string LobbyText(const Vorn::FieldPacket& p)
{
    return p.Text() != nullptr ? std::string(p.Text(), p.Length()) : std::string();
}

// A received packet over a copy of `body`.
struct LobbyReceived {
    std::string storage;
    Vorn::FieldPacket packet;
    explicit LobbyReceived(const std::string& body) : storage(body + std::string(1, '\0'))
    {
        packet.SetReceivedBody(storage.data(), uint32_t(body.size()));
    }
};

struct LobbyPacketFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    Vorn::FieldPacket p;
};

TEST_F(LobbyPacketFixture, ReserveIdsAreIdAndPositionPairs)
{
    const int64_t ids[] = {11, 22};
    char text[LobbyService::kIdListCapacity];
    LobbyService::JoinReserveIds(ids, 2, text);
    EXPECT_STREQ("11-1;22-2", text);
}

TEST_F(LobbyPacketFixture, IdListsStopBeforeTheItemThatWouldReach256Characters)
{
    int64_t ids[40];
    for (int64_t& id : ids)
        id = -1234567890123456789; // twenty characters
    char text[LobbyService::kIdListCapacity];
    const int n = LobbyService::JoinIds(ids, 40, text);
    // 12 items take 12 * 20 + 11 = 251; a 13th would make 272.
    EXPECT_EQ(251, n);
    EXPECT_EQ(251u, std::strlen(text));
    ASSERT_EQ(0, LobbyService::EncodeReserve(p, 3, 4, ids, 40, 1, 30));
    EXPECT_EQ("LID=3\nGID=4\nUIDS=" + std::string(text) + "\nTIMO=30\nACTION=REL\n", LobbyText(p));
    EXPECT_EQ(-1, LobbyService::EncodeReserve(p, 3, 4, ids, 1, 3, 30));
    EXPECT_EQ(std::string::npos, LobbyText(p).find("ACTION"));
}

TEST_F(LobbyPacketFixture, RequestsCarryTheirFieldsInOrder)
{
    LobbyService::EncodeConnect(p, "nightrun-pc", "1.0", "", "en_US", LobbyService::kSdkVersion);
    EXPECT_EQ("PROT=2\nPROD=nightrun-pc\nVERS=1.0\nLOCALE=en_US\nSDKVERSION=4.3.4.0.0\n", LobbyText(p));
    EXPECT_EQ(Vorn::PacketKind("CONN"), p.Kind());
    EXPECT_EQ(0x434F4E4Eu, p.Kind());
    EXPECT_EQ(3, p.RequiredState());
    LobbyService::EncodeUser(p, "", "$0011aabbccdd", "NR-SKU", "key", "");
    EXPECT_EQ("CID=\nMAC=$0011aabbccdd\nSKU=NR-SKU\nLKEY=key\nNAME=\n", LobbyText(p));
    LobbyService::EncodeGameList(p, 7, 2, true, false, false, true, 2, nullptr, "", "", 0, 25, "", "");
    EXPECT_EQ("LID=7\nFILTER-FAV-ONLY=1\nFILTER-NOT-FULL=0\nFILTER-NOT-PRIVATE=0\nFILTER-NOT-CLOSED=1\n"
              "FILTER-MIN-SIZE=2\nFAV-PLAYER=\nFAV-GAME=\nCOUNT=25\nFAV-PLAYER-UID=\nFAV-GAME-UID=\n",
              LobbyText(p));
    LobbyService::EncodeGameList(p, 7, 1, false, false, false, false, 0, nullptr, "", "", 9, 25, "", "");
    EXPECT_NE(std::string::npos, LobbyText(p).find("LID=7\nTYPE=P\n"));
    EXPECT_NE(std::string::npos, LobbyText(p).find("GID=9\nCOUNT=25\n"));
    LobbyService::EncodeAbuse(p, 1, 2, 0, 3, "");
    EXPECT_EQ("LID=1\nGID=2\nTYPE=Cheating\n", LobbyText(p));
    LobbyService::EncodeAbuse(p, 1, 2, 5, 7, "spam");
    EXPECT_EQ("LID=1\nGID=2\nPID=5\nREASON=spam\n", LobbyText(p));
    LobbyService::EncodeEnterResponse(p, 1, 2, true, 8, 4);
    EXPECT_EQ("LID=1\nGID=2\nALLOWED=1\nPID=8\n", LobbyText(p));
}

TEST_F(LobbyPacketFixture, EnterWithAnUnknownParticipantTypeWritesNoTypeAndReturnsIt)
{
    const int64_t group[] = {5, 6};
    EXPECT_EQ(2, LobbyService::EncodeEnterBase(p, 10000, 6001, nullptr, group, 2, 2, 0));
    EXPECT_EQ(std::string::npos, LobbyText(p).find("PTYPE"));
    EXPECT_NE(std::string::npos, LobbyText(p).find("GROUP.[]=2\nGROUP.0=5\nGROUP.1=6\n"));
    EXPECT_EQ(0, LobbyService::EncodeEnterBase(p, 10000, 6001, nullptr, nullptr, 0, 1, 77));
    EXPECT_NE(std::string::npos, LobbyText(p).find("R-GROUPID=77\nPTYPE=O\n"));
}

TEST_F(LobbyPacketFixture, UpdatesEntersAndQueuesCarryTheirFields)
{
    LobbyService::EncodeUpdateGameSize(p, 1, 2, 1, 8, 2, 1);
    EXPECT_EQ("LID=1\nGID=2\nJOIN=W\nMAX-PLAYERS=8\nB-maxObservers=2\nB-numObservers=1\n", LobbyText(p));
    LobbyService::EncodeUpdateGame(p, 1, 2, "room", nullptr, 5, nullptr);
    EXPECT_EQ("LID=1\nGID=2\nNAME=room\n", LobbyText(p)) << "no JOIN for an unknown mode, no RT";
    EXPECT_EQ(0, LobbyService::EncodeEnterByUid(p, -9, 2, 10000, 6001, nullptr, nullptr, 0, 0, 0));
    EXPECT_NE(std::string::npos, LobbyText(p).find("PTYPE=P\nUID=-9\nR-UID=-9\n"));
    EXPECT_EQ(std::string::npos, LobbyText(p).find("TYPE=G")) << "game type 2 writes no TYPE";
    LobbyService::EncodeEnterAny(p, 0, 10000, 6001, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(-112, p.Error());
    const std::string longKey(70, 'k');
    const LobbyService::NamedValue pairs[] = {{"car", "coupe"}, {longKey.c_str(), "v"}};
    LobbyService::EncodePlayerEntered(p, 1, 2, 3, pairs, 1);
    EXPECT_EQ("LID=1\nGID=2\nPID=3\nP-car=coupe\n", LobbyText(p));
    const int32_t order[] = {4, -2, 7};
    LobbyService::EncodeQueueOrder(p, 1, 2, order, 3);
    EXPECT_EQ("LID=1\nGID=2\nQUEUE=\"4,-2,7\"\n", LobbyText(p));
    LobbyService::EncodeQueueOrder(p, 1, 2, order, 0);
    EXPECT_EQ("LID=1\nGID=2\n", LobbyText(p));
    std::vector<int32_t> many(200, -1000000);
    LobbyService::EncodeQueueOrder(p, 1, 2, many.data(), int(many.size()));
    char queue[600] = {};
    p.GetString("QUEUE", queue, int(sizeof(queue)));
    EXPECT_LE(std::strlen(queue), 511u);
    EXPECT_EQ(std::strlen(queue) % 9, 8u) << "only whole values";
    LobbyService::EncodeRemoveGameByType(p, 1);
    EXPECT_EQ("TYPE=P\n", LobbyText(p));
}

TEST_F(LobbyPacketFixture, TheAnyVariantCarriesNotSupported)
{
    LobbyService::EncodeGameDataAny(p);
    EXPECT_EQ(-112, p.Error());
    EXPECT_EQ(Vorn::PacketKind("GDAT"), p.Kind());
}

TEST_F(LobbyPacketFixture, KindsAreFoundInTheirTable)
{
    ASSERT_NE(nullptr, LobbyService::Descriptor(Vorn::PacketKind("UQUE")));
    EXPECT_EQ(LobbyService::DescriptorAt(50), LobbyService::Descriptor(Vorn::PacketKind("UQUE")));
    EXPECT_EQ(LobbyService::DescriptorAt(5), LobbyService::Descriptor(Vorn::PacketKind("LDAT")));
    EXPECT_EQ(nullptr, LobbyService::Descriptor(Vorn::PacketKind("ZZZZ")));
    EXPECT_EQ(nullptr, LobbyService::Descriptor(0xFFFFFFFFu));
}

TEST(LobbyErrors, TheBrowserAndTheGameManagerMapDifferently)
{
    struct Case {
        int32_t raw, browser, gameManager;
    } cases[] = {
        {Vorn::LobbyErrorCode("ngam"), -303, -603}, {Vorn::LobbyErrorCode("ntfn"), -303, -603},
        {Vorn::LobbyErrorCode("misc"), -601, -601}, {Vorn::LobbyErrorCode("auth"), -602, -616},
        {Vorn::LobbyErrorCode("band"), -208, -208}, {Vorn::LobbyErrorCode("jden"), Vorn::LobbyErrorCode("jden"), -605},
        {-103, -602, -602},                         {-604, -604, -604},
        {Vorn::LobbyErrorCode("lbfl"), Vorn::LobbyErrorCode("lbfl"), -601}, {-102, -102, -102},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.browser, Vorn::MapBrowserError(c.raw)) << c.raw;
        EXPECT_EQ(c.gameManager, Vorn::MapGameManagerError(c.raw)) << c.raw;
    }
    EXPECT_EQ(0x6E67616D, Vorn::LobbyErrorCode("ngam"));
}

TEST_F(LobbyPacketFixture, GameRecordsReadTheirKeys)
{
    LobbyReceived r("LID=3\nGID=9\nN=\"Night race\"\nTYPE=P\nI=10.0.0.5\nP=10000\nPW=1\nMP=8\nAP=-4\n"
                    "HU=-17\nPL=XBOX\nJ=Closed\nUGID=0123456789012345678901234567890123456789\n");
    Vorn::LobbyGameInfo g;
    g.Read(r.packet);
    EXPECT_EQ(3, g.header.lid);
    EXPECT_EQ(9, g.header.gid);
    EXPECT_STREQ("Night race", g.name);
    EXPECT_TRUE(g.typeP);
    EXPECT_TRUE(g.hasPassword);
    EXPECT_EQ(0, g.activePlayers) << "a negative count reads as 0";
    EXPECT_EQ(-17, g.hostUid);
    EXPECT_STREQ("10.0.0.5", g.xboxAddress) << "PL is exactly XBOX";
    EXPECT_EQ(2, g.joinMode);
    Vorn::GameDetailsRecord d;
    d.Read(r.packet);
    EXPECT_EQ(36u, std::strlen(d.ugid));
    LobbyReceived lower("PL=xbox\nI=10.0.0.5\nAP=100000\n");
    g.Read(lower.packet);
    EXPECT_STREQ("", g.xboxAddress);
    EXPECT_EQ(Vorn::kMaxPlayerCount, g.activePlayers);
}

TEST_F(LobbyPacketFixture, ReasonLettersDependOnTheRecord)
{
    LobbyReceived w("REASON=w\n");
    Vorn::QueueStatusRecord q;
    q.Read(w.packet);
    EXPECT_EQ(3, q.reason);
    EXPECT_EQ(0, Vorn::ReadGrantReason(w.packet));
    LobbyReceived n("REASON=17\n");
    q.Read(n.packet);
    EXPECT_EQ(17, q.reason);
    EXPECT_EQ(17, Vorn::ReadGrantReason(n.packet));
    EXPECT_EQ(10, Vorn::LobbyReason("host", false));
}

TEST_F(LobbyPacketFixture, SeparatedListsAreReadSafely)
{
    LobbyReceived r("GROUP=5,-1\nRESERVE-IDS=\n");
    Vorn::QueueEntryRecord q;
    q.Read(r.packet);
    ASSERT_EQ(2, q.groupMembers.Count());
    EXPECT_EQ(5, q.groupMembers.At(0));
    EXPECT_EQ(-1, q.groupMembers.At(1));
    Vorn::ReservationRecord res;
    res.Read(r.packet);
    EXPECT_EQ(0, res.reservedIds.Count());
    LobbyReceived gaps("GROUP=,,7,\n");
    q.Read(gaps.packet);
    ASSERT_EQ(4, q.groupMembers.Count());
    EXPECT_EQ(7, q.groupMembers.At(0)) << "values fill the places in order";
    EXPECT_EQ(0, q.groupMembers.At(3));
    EXPECT_EQ(0, q.groupMembers.At(4));
}

TEST_F(LobbyPacketFixture, HostAddressesDependOnThePlatform)
{
    LobbyReceived x360("LID=1\nGID=2\nHUID=5\nI=1234567\nPL=XBOX360\nP=3074\nINT-IP=10.0.0.2\nINT-PORT=3\n");
    Vorn::EnterGameGrant g;
    g.Read(x360.packet);
    EXPECT_STREQ("xbox360", g.platform) << "lowered";
    EXPECT_EQ(1234567, g.hostXuid);
    EXPECT_STREQ("", g.internalAddress);
    LobbyReceived pc("I=10.1.2.3\nP=10000\nINT-IP=192.168.0.7\nINT-PORT=6001\nREASON=w\nHKEEP=0\n");
    g.Read(pc.packet);
    ASSERT_NE(nullptr, g.peer);
    EXPECT_EQ(0xC0A80007u, g.peer->Internal().Address());
    EXPECT_EQ(6001, g.peer->Internal().Port());
    EXPECT_EQ(0x0A010203u, g.peer->External().Address());
    EXPECT_EQ(0u, g.peer->CurrentAddress().Address()) << "left unset";
    EXPECT_EQ(0, g.reason);
    Vorn::HostTransferFinish f;
    f.Read(pc.packet);
    EXPECT_FALSE(f.keepHost);
    LobbyReceived plain("NGID=4\n");
    f.Read(plain.packet);
    EXPECT_TRUE(f.keepHost) << "HKEEP defaults to true";
    EXPECT_EQ(4, f.newGid);
}

TEST_F(LobbyPacketFixture, JoinRequestsReadTheirGroupOnDemand)
{
    LobbyReceived r("PID=3\nUID=-4\nIP=10.0.0.1\nPORT=10000\nGROUP.[]=2\nGROUP.0=11\nGROUP.1=-12\nPTYPE=O\n");
    Vorn::JoinRequestRecord j;
    j.Read(r.packet);
    EXPECT_EQ(nullptr, j.peer) << "no internal address: no pair";
    EXPECT_TRUE(j.observer);
    EXPECT_EQ(2, j.groupCount);
    EXPECT_EQ(-12, j.GroupMember(1));
    EXPECT_EQ(0, j.GroupMember(2));
    LobbyReceived withInternal("IP=10.0.0.1\nPORT=10000\nR-INT-IP=192.168.1.9\nR-INT-PORT=6001\nGROUP.[]=-3\n");
    j.Read(withInternal.packet);
    ASSERT_NE(nullptr, j.peer);
    EXPECT_EQ(0xC0A80109u, j.peer->Internal().Address());
    EXPECT_EQ(0, j.groupCount) << "a negative count reads as 0";
    LobbyReceived rsrq("RESERVE=\"1,2,3\"\nCANCEL=7;8\n");
    Vorn::ReserveRequestRecord q;
    q.Read(rsrq.packet);
    EXPECT_EQ(3, q.reserveIds.Count());
    EXPECT_EQ(3, q.reserveIds.At(2));
    EXPECT_EQ(2, q.cancelIds.Count());
    EXPECT_EQ(8, q.cancelIds.At(1));
}

TEST_F(LobbyPacketFixture, IdAddressesHoldAll64Bits)
{
    Vorn::IdPeer* id = Vorn::IdPeer::Create("18446744073709551615", 6001);
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(~uint64_t(0), id->Id());
    EXPECT_EQ(Vorn::PeerAddress::kIdAddress, id->GetKind());
    Vorn::PeerAddress::Destroy(id);
}

TEST_F(LobbyPacketFixture, AClonedPairKeepsItsCurrentAddress)
{
    Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("192.168.1.4", 3658, "10.1.2.3", 10000);
    ASSERT_NE(nullptr, pair);
    pair->SetCurrentAddress(pair->External());
    auto* clone = static_cast<Vorn::AddressPairPeer*>(pair->Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(pair->Internal(), clone->Internal());
    EXPECT_EQ(pair->External(), clone->External());
    EXPECT_EQ(pair->CurrentAddress(), clone->CurrentAddress());
    EXPECT_EQ(pair->Internal(), clone->Other()) << "the other address of the external one";
    EXPECT_EQ(0xC0A80104u, clone->Internal().Address());
    Vorn::PeerAddress::Destroy(clone);
    Vorn::PeerAddress::Destroy(pair);
}

TEST_F(LobbyPacketFixture, ABumpRegionTooSmallGivesNoneAndStaysUnchanged)
{
    alignas(8) uint8_t block[256];
    Vorn::BumpRegion region{block, sizeof(Vorn::AddressPairPeer) - 1, 0};
    EXPECT_EQ(nullptr, Vorn::AddressPairPeer::Create("1.2.3.4", 1, "5.6.7.8", 2, &region));
    EXPECT_EQ(0u, region.used);
    region.size = sizeof(block);
    Vorn::AddressPairPeer* a = Vorn::AddressPairPeer::Create("1.2.3.4", 1, "5.6.7.8", 2, &region);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(static_cast<void*>(block), static_cast<void*>(a));
    const size_t blocks = runtime.LiveBlocks();
    Vorn::PeerAddress::Destroy(a); // placed, not allocated: nothing is freed
    EXPECT_EQ(blocks, runtime.LiveBlocks());
}

} // namespace
