// The backup of reliable system messages that could not be sent: packed into 1200-byte pages,
// retried in order each frame, cut out of their page once sent or once their target is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmBackup.h"

namespace {

// Drives the backup through a fake peer set: Keep fills the pages, and Retry hands each stored
// message back to the callbacks in PsbPeers, which decide from two lists whether a target is gone
// or a send fails. The tests change those lists between Retry calls and compare the recorded
// sends, the message and page counts and the bytes used per page. The fixture's runtime collects
// the log text that two of the tests search.
struct PsbFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
};

struct PsbPeers {
    std::vector<int32_t> failing;   // targets whose sends fail
    std::vector<int32_t> gone;      // targets no longer in the game
    std::vector<std::string> sent;  // "target:bytes" in send order

    // Static, so its address is an ordinary function pointer; the peer set comes back through
    // context. A refused send is not recorded, so sent holds only what went out.
    static bool Send(void* context, int32_t target, const uint8_t* bytes, uint32_t length)
    {
        auto* self = static_cast<PsbPeers*>(context);
        for (int32_t f : self->failing)
            if (f == target)
                return false;
        self->sent.push_back(std::to_string(target) + ":" + std::string(reinterpret_cast<const char*>(bytes), length));
        return true;
    }
    static bool Reachable(void* context, int32_t target)
    {
        for (int32_t g : static_cast<PsbPeers*>(context)->gone)
            if (g == target)
                return false;
        return true;
    }
};

bool PsbKeep(Vorn::GmBackup& b, int32_t target, const std::string& text)
{
    return b.Keep(target, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

TEST_F(PsbFixture, MessagesArePackedIntoTheFirstPageWithRoomAndRetriedInOrder)
{
    Vorn::GmBackup backup;
    ASSERT_TRUE(PsbKeep(backup, 2, std::string(700, 'a')));
    // 700 + 600 is 1300, over the 1200 of a page, so this opens page 1. The two four-byte messages
    // then go back to page 0: 700 + 4 + 4 = 708.
    ASSERT_TRUE(PsbKeep(backup, 3, std::string(600, 'b'))) << "a second page";
    ASSERT_TRUE(PsbKeep(backup, Vorn::kGmBackupToHost, "host"));
    ASSERT_TRUE(PsbKeep(backup, 4, "four"));
    EXPECT_EQ(2, backup.Pages());
    EXPECT_EQ(708u, backup.PageUsed(0)) << "the small ones fill the first page's room";
    EXPECT_EQ(600u, backup.PageUsed(1));
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: System message failed to send. Backing up.\n"));

    PsbPeers peers;
    peers.failing = {2};
    peers.gone = {3};
    // The result counts messages that left the backup, not sends: two sent plus one dropped for
    // the gone target 3. The failure for target 2 does not stop the later messages.
    EXPECT_EQ(3, backup.Retry(&PsbPeers::Send, &PsbPeers::Reachable, &peers));
    EXPECT_EQ((std::vector<std::string>{"-1:host", "4:four"}), peers.sent) << "the gone target's message is dropped";
    EXPECT_EQ(1, backup.Count());
    EXPECT_EQ(1, backup.Pages()) << "an emptied page is freed";
    EXPECT_EQ(700u, backup.PageUsed(0));

    peers.failing.clear();
    peers.sent.clear();
    EXPECT_EQ(1, backup.Retry(&PsbPeers::Send, &PsbPeers::Reachable, &peers));
    ASSERT_EQ(1u, peers.sent.size());
    EXPECT_EQ("2:" + std::string(700, 'a'), peers.sent[0]);
    EXPECT_EQ(0, backup.Count());
    EXPECT_EQ(0, backup.Pages());
}

TEST_F(PsbFixture, CuttingAMessageKeepsTheOthersOfItsPageIntact)
{
    Vorn::GmBackup backup;
    for (const char* text : {"first", "second", "third", "fourth"})
        ASSERT_TRUE(PsbKeep(backup, text[0] == 's' ? 9 : 1, text));
    PsbPeers peers;
    peers.failing = {1};
    EXPECT_EQ(1, backup.Retry(&PsbPeers::Send, &PsbPeers::Reachable, &peers)) << "only the message to 9 goes";
    // 22 bytes were kept, and cutting the six of "second" out of the middle leaves 5 + 5 + 6 = 16.
    EXPECT_EQ(uint32_t(std::string("firstthirdfourth").size()), backup.PageUsed(0));
    peers.failing.clear();
    peers.sent.clear();
    backup.Retry(&PsbPeers::Send, &PsbPeers::Reachable, &peers);
    EXPECT_EQ((std::vector<std::string>{"1:first", "1:third", "1:fourth"}), peers.sent);
}

TEST_F(PsbFixture, TheBackupIsBoundedAndRefusesWhatCannotBeAPage)
{
    Vorn::GmBackup backup;
    EXPECT_FALSE(PsbKeep(backup, 1, ""));
    EXPECT_FALSE(PsbKeep(backup, 1, std::string(1201, 'x')));
    EXPECT_TRUE(PsbKeep(backup, 1, std::string(1200, 'x')));
    // Starts at 1 because the 1200-byte message already fills a page. Each 1000-byte message
    // leaves only 200 free, so the next one needs a page of its own.
    for (int k = 1; k < Vorn::kGmBackupMaxPages; ++k)
        ASSERT_TRUE(PsbKeep(backup, 1, std::string(1000, 'y'))) << k;
    EXPECT_EQ(Vorn::kGmBackupMaxPages, backup.Pages());
    EXPECT_TRUE(PsbKeep(backup, 1, std::string(200, 'z'))) << "room left in a page is still used";
    // No page has more than 200 bytes free and no further page may be opened, so 300 bytes are
    // refused.
    EXPECT_FALSE(PsbKeep(backup, 1, std::string(300, 'z')));
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: System message backup is full; message dropped.\n"));
    backup.Clear();
    EXPECT_EQ(0, backup.Pages());
    EXPECT_EQ(0, backup.Count());
}

} // namespace
