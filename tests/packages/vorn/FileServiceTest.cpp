// The feedback and chunk services' packets.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/files/FeedbackService.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace {

std::string FileServiceText(const Vorn::FieldPacket& p)
{
    char buffer[4096] = {};
    return p.Flatten(buffer, sizeof(buffer) - 1) != nullptr ? std::string(buffer, p.Length()) : std::string();
}

TEST(FileServiceFeedback, TargetIdsAreWrittenAsTheirLow32Bits)
{
    vorntest::VornRuntime runtime;
    Vorn::FeedbackService service(nullptr);
    Vorn::FieldPacket p;
    const int64_t ids[] = {42, 0x100000007LL};
    const Vorn::FeedbackChatEntry chat[] = {{0x200000001LL, "gg"}};
    service.SendFeedback(p, 1, ids, 2, 0x300000000LL, "rude driver", 3, chat, 1, "lap 2");
    EXPECT_EQ(Vorn::PacketKind("fdbk"), p.Kind());
    EXPECT_EQ("TXN=SendFeedback\ntargetIds.0=42\ntargetIds.1=7\ntargetIds.[]=2\ntargetType=1\n"
              "originatorUserId=12884901888\nmessage=\"rude driver\"\nfeedbackType=3\nchatLog.0.userId=8589934593\n"
              "chatLog.0.chat=gg\nchatLog.[]=1\nextraFeedbackDetail=\"lap 2\"\n",
              FileServiceText(p));
    const char* const names[] = {"Ash"};
    service.SendFeedback(p, 0, names, 1, 5, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ("TXN=SendFeedback\ntargetNames.0=Ash\ntargetNames.[]=1\ntargetType=0\noriginatorUserId=5\nmessage=\n"
              "feedbackType=0\nchatLog.[]=0\nextraFeedbackDetail=\n",
              FileServiceText(p));
    p.ReleaseChunks();
}

TEST(FileServiceChunks, RequestsCarryOnlyTheirName)
{
    vorntest::VornRuntime runtime;
    Vorn::ChunkService service(nullptr);
    Vorn::FieldPacket p;
    service.EncodeGetNextChunk(p);
    EXPECT_EQ("TXN=GetNextChunk\n", FileServiceText(p));
    EXPECT_EQ(Vorn::PacketKind("chnk"), p.Kind());
    EXPECT_EQ(&Vorn::ChunkService::kTxns[0], service.FindTransaction(p));
    service.EncodeExpireAllChunks(p);
    EXPECT_EQ("TXN=ExpireAllChunks\n", FileServiceText(p));
    EXPECT_EQ(&Vorn::ChunkService::kTxns[1], service.FindTransaction(p));
    p.ReleaseChunks();
}

} // namespace
