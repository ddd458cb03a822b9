/*
 * Checks the request queue and the request objects without a network. Requests are built for an
 * owner and submitted to the manager, which hands them out in order unless they are held,
 * suspended or cancelled for shutdown. Where a response is needed, the test puts the bytes into
 * the request and completes it by hand. The manager's scope is declared before the owners, so the
 * owners are destroyed while it still exists.
 */
#include "AdTestSupport.h"

#include "packages/adclient/Requests.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace VastaAdClient3;

TEST(RequestManager, SubmittingTwiceIsRefused)
{
    adtest::RequestManagerScope rm;
    adtest::RecordingOwner owner;
    CRequestHeartbeat* r = nullptr;
    ASSERT_EQ(CRequestHeartbeat::Build(&r, &owner), 0u);
    EXPECT_EQ(r->Status(), RequestStatus::kReady);
    EXPECT_EQ(r->Submit(), 0u);
    EXPECT_EQ(r->Status(), RequestStatus::kQueued);
    // A request already queued is turned down with 1102 and keeps its place; the count below shows
    // that it was not entered twice.
    EXPECT_EQ(r->Submit(), 1102u);
    EXPECT_EQ(CRequestManager::Instance()->QueuedCount(), 1u);
}

TEST(RequestManager, HeldRequestsArePassedOverUntilReleased)
{
    adtest::RequestManagerScope rm;
    adtest::RecordingOwner held, other;
    CRequestHeartbeat* a = nullptr;
    CRequestCloseSession* b = nullptr;
    ASSERT_EQ(CRequestHeartbeat::Build(&a, &held), 0u);
    ASSERT_EQ(CRequestCloseSession::Build(&b, &other), 0u);
    ASSERT_EQ(a->Submit(), 0u);
    ASSERT_EQ(b->Submit(), 0u);
    // Holding works per owner: it stops the requests of "held" and leaves those of "other" alone.
    EXPECT_EQ(held.HoldRequests(), 0u);
    EXPECT_EQ(a->Status(), RequestStatus::kHeld);
    // a was submitted first, yet b comes out, because a held request is skipped and does not block
    // the queue.
    EXPECT_EQ(CRequestManager::Instance()->GetNextRequest(), b);
    EXPECT_EQ(b->Status(), RequestStatus::kTaken);
    EXPECT_EQ(CRequestManager::Instance()->GetNextRequest(), nullptr);
    EXPECT_EQ(held.ReleaseHeldRequests(), 0u);
    // While the manager is suspended nothing comes out.
    CRequestManager::Instance()->SuspendAll();
    EXPECT_EQ(CRequestManager::Instance()->GetNextRequest(), nullptr);
    CRequestManager::Instance()->ResumeAll();
    // a stayed in the queue through hold and suspension, so it is handed out without a second
    // Submit.
    EXPECT_EQ(CRequestManager::Instance()->GetNextRequest(), a);
    adtest::RecordingOwner empty;
    // An owner that has no requests gets 1002 for the attempt.
    EXPECT_EQ(empty.HoldRequests(), 1002u);
}

TEST(RequestManager, ShutdownKeepsImpressionsAndCloseSessionOnly)
{
    adtest::RequestManagerScope rm;
    adtest::RecordingOwner owner;
    CRequestImpressionUpdate* imp = nullptr;
    CRequestCloseSession* close = nullptr;
    CRequestEnterZone* enter = nullptr;
    ASSERT_EQ(CRequestImpressionUpdate::Build(&imp, &owner), 0u);
    // The impression update is closed before it is submitted.
    ASSERT_EQ(imp->Close(), 0u);
    ASSERT_EQ(CRequestCloseSession::Build(&close, &owner), 0u);
    ASSERT_EQ(CRequestEnterZone::Build(&enter, &owner, "RK3", 0, 0, 0), 0u);
    ASSERT_EQ(imp->Submit(), 0u);
    ASSERT_EQ(close->Submit(), 0u);
    ASSERT_EQ(enter->Submit(), 0u);
    EXPECT_EQ(CRequestManager::Instance()->PrepareForShutdown(), 0u);
    // Of three requests the zone entry is cancelled, which leaves the impression update and the
    // session close.
    EXPECT_EQ(CRequestManager::Instance()->QueuedCount(), 2u);
    EXPECT_EQ(enter->Status(), RequestStatus::kCancelled);
    EXPECT_TRUE(owner.completed.empty());
    EXPECT_TRUE(owner.failed.empty()); // cancelled without callback
    CRequestHeartbeat* late = nullptr;
    // Building still works after the shutdown call; it is Submit that refuses, with 1103 for the
    // caller and 701 as the manager's last error.
    ASSERT_EQ(CRequestHeartbeat::Build(&late, &owner), 0u);
    EXPECT_EQ(late->Submit(), 1103u);
    EXPECT_EQ(CRequestManager::Instance()->GetLastError(), 701u);
}

TEST(RequestManager, BuffersGrowToTheNeedPlusSixtyFour)
{
    adtest::RecordingOwner owner;
    CRequestObject* r = VastaNew<CRequestObject>("Raw", 133u);
    ASSERT_EQ(r->Init(&owner, 256, 256), 0u);
    uint8_t ten[10] = {}, six[600] = {};
    ASSERT_TRUE(r->Append(ten, 10));
    EXPECT_EQ(r->Capacity(), 256u);
    ASSERT_TRUE(r->Append(six, 600));
    // 10 bytes fit into the first 256; with 600 more the need is 610, and 610 + 64 gives 674.
    EXPECT_EQ(r->Capacity(), 674u);
    EXPECT_EQ(r->Length(), 610u);
    // 600 + 20 is 620, past the 610 bytes held; the call changes nothing and the length stays as
    // it was.
    EXPECT_FALSE(r->RemoveData(600, 20)); // would overrun
    EXPECT_TRUE(r->RemoveData(0, 10));
    EXPECT_EQ(r->Length(), 600u);
    EXPECT_FALSE(r->Append(nullptr, 5));
    EXPECT_EQ(owner.ReleaseRequest(r), 0u);
    adtest::RecordingOwner other;
    EXPECT_EQ(other.ReleaseRequest(r), 1001u);
}

TEST(RequestManager, DownloadsCheckSizeAndHash)
{
    const std::string media = "pretend DDS texture bytes";
    uint8_t hash[20];
    unsigned int n = 0;
    EVP_Digest(media.data(), media.size(), hash, &n, EVP_sha1(), nullptr);
    struct {
        std::string body;
        bool ok;
    } cases[] = {{media, true}, {media.substr(0, media.size() - 1), false}, {media + "x", false},
                 {"Pretend DDS texture bytes", false}};
    // The cases are the right body, one byte short, one byte long, and the right length with a
    // capital first letter, which only the hash can tell apart.
    for (auto& c : cases) {
        adtest::RecordingOwner owner;
        CRequestDownloadBinary* r = nullptr;
        ASSERT_EQ(CRequestDownloadBinary::Build(&r, &owner, "/media/a.dds", hash, uint32_t(media.size())), 0u);
        EXPECT_STREQ(r->GetPath(), "/media/a.dds");
        adtest::Receive(*r, c.body);
        // Complete does the checking and then calls the owner back with success or with code 5.
        r->Complete();
        if (c.ok) {
            EXPECT_EQ(owner.completed.size(), 1u);
        } else {
            ASSERT_EQ(owner.failed.size(), 1u);
            EXPECT_EQ(owner.failed[0], 5u);
        }
        // The owner releases the request in either callback, so none is left on it.
        EXPECT_EQ(owner.RequestCount(), 0u);
    }
    adtest::RecordingOwner owner;
    CRequestDownloadBinary* r = nullptr;
    EXPECT_EQ(CRequestDownloadBinary::Build(&r, &owner, "", hash, 4), 100u);
    EXPECT_EQ(CRequestDownloadBinary::Build(&r, &owner, "/x", nullptr, 4), 100u);
}

TEST(RequestManager, BuildersRefuseMissingArguments)
{
    adtest::RecordingOwner owner;
    CRequestLocateService* l = nullptr;
    EXPECT_EQ(CRequestLocateService::Build(&l, nullptr, "a", "b"), 1100u);
    EXPECT_EQ(CRequestLocateService::Build(&l, &owner, "", "b"), 1100u);
    CRequestEnterZone* e = nullptr;
    EXPECT_EQ(CRequestEnterZone::Build(&e, &owner, nullptr, 0, 0, 0), 1100u);
    // A refused build must not leave a half-made request registered with the owner.
    EXPECT_EQ(owner.RequestCount(), 0u);
}
