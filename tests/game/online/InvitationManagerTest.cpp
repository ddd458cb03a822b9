// The invitation manager: when an accepted invitation joins at once, when it waits (an offline race
// ends first), and how a failed join is reported.
#include "game/online/InvitationManager.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/QvMessenger.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/users/UserManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs PCInvitationManager over a host whose answers are plain fields and whose requests are
// recorded. An accepted invitation either starts its join at once, taking a pause and leaving
// nothing pending, or is remembered by the inviter's id until RetryPendingInvitation or
// StartPendingJoin is called. Tests set the host's fields, accept, and compare the recorded calls,
// the pause balance and the pending id. The allocator is set up by a constructor so that, as the
// host's first member, it is ready before the user manager and messenger are built.
struct ImAllocator {
    ImAllocator() { Vorn::Allocator::Init(nullptr, nullptr); }
};

struct ImHost final : InvitationHost {
    ImAllocator allocator;
    // Member order matters: C++ builds members as declared, and the messenger takes the address of
    // this client.
    Vorn::UserManager client{nullptr};
    QvMessenger messenger{&client};
    bool ready = true;
    bool memcard = false;
    bool gameStatus = true;
    bool onlineMode = false;
    // With 2 an invitation joins at once; 0 and 1 stand for a race that must end first.
    int32_t race = 2;
    // A balance, not a count: requests add one and releases take one away, so 0 means no pause is
    // held.
    int pauses = 0;
    std::vector<std::string> calls;

    // The same field answers LoggedIn, so these tests cannot tell a ready connection from a login.
    bool ConnectionReady() override { return ready; }
    bool LoggedIn() override { return ready; }
    bool MemcardBusy() override { return memcard; }
    bool HasGameStatus() override { return gameStatus; }
    bool OnlineMode() override { return onlineMode; }
    bool HasRaceStatus() override { return true; }
    int32_t RaceStatus() override { return race; }
    void PostEndMission() override { calls.emplace_back("EEndMission"); }
    void PostAbandonRace() override { calls.emplace_back("EAbandonRace"); }
    void RequestPause() override { ++pauses; }
    void ReleasePause() override { --pauses; }
    void SwitchToFrontEndMode() override { calls.emplace_back("front end"); }
    Vorn::GameManager* GameManager() override { return nullptr; }
    QvMessenger* Messenger() override { return &messenger; }
};

struct ImFailures final : OnlineActiveGameEventListener {
    std::vector<std::pair<int32_t, int32_t>> failures;
    void OnJoinFailed(int32_t kind, int32_t code) override { failures.emplace_back(kind, code); }
};

TEST(InvitationManager, JoinFailuresMapToKindAndCode)
{
    // Only three results have their own kind, and their code is the result with its sign turned:
    // -612 gives 5 and 612. Anything else gives 8 and 601, including the positive 612, so the sign
    // counts.
    const struct {
        int32_t result, kind, code;
    } cases[] = {{-612, 5, 612}, {-605, 7, 605}, {-603, 2, 603}, {-604, 8, 601}, {5, 8, 601}, {612, 8, 601}};
    for (const auto& c : cases) {
        int32_t kind = 0, code = 0;
        InvitationManager::JoinFailure(c.result, &kind, &code);
        EXPECT_EQ(kind, c.kind) << c.result;
        EXPECT_EQ(code, c.code) << c.result;
    }
}

TEST(InvitationManager, AFailedJoinIsReportedOnceAndReturnsToTheFrontEnd)
{
    ImHost host;
    ImFailures listener;
    PCInvitationManager invitations(&host);
    invitations.SetActiveGameListener(&listener);
    // The user is acquired under an owner tag and must be released under the same one at the end.
    QvMessengerUser* inviter = host.messenger.Users().Acquire("ann", 7, kQvOwnerPendingGames);
    ASSERT_NE(inviter, nullptr);

    invitations.AcceptInvitation(inviter);
    EXPECT_TRUE(invitations.Busy());
    EXPECT_TRUE(invitations.JoinStarted());
    EXPECT_TRUE(invitations.JoinRunning());
    EXPECT_EQ(invitations.IsLoading(), InvitationManager::kLoadingScreen);
    EXPECT_STREQ(invitations.GetName(), "Invitation Manager");
    EXPECT_EQ(host.pauses, 1);
    // The join has begun, so nothing is left waiting and a retry would have no inviter to use.
    EXPECT_EQ(invitations.PendingUserId(), InvitationManager::kNoPending);

    // Delivers the join's answer by hand; until then the manager stays busy and holds its pause.
    invitations.OnJoinResult(nullptr, -612, 0, nullptr);
    EXPECT_EQ(listener.failures, (std::vector<std::pair<int32_t, int32_t>>{{5, 612}}));
    // The failure must give back the pause taken on acceptance, or the game would stay paused in
    // the front end.
    EXPECT_EQ(host.pauses, 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"front end"}));
    EXPECT_FALSE(invitations.Busy());
    EXPECT_FALSE(invitations.Accepted());
    EXPECT_FALSE(invitations.JoinStarted());
    EXPECT_FALSE(invitations.JoinRunning());
    EXPECT_EQ(invitations.IsLoading(), 0u);
    host.messenger.Users().Release(inviter, kQvOwnerPendingGames);
}

TEST(InvitationManager, AnOfflineRaceEndsFirstAndTheInvitationWaits)
{
    // Each value gets a fresh host, so the recorded calls hold one entry: EAbandonRace for 0,
    // EEndMission for 1.
    for (int32_t race : {0, 1}) {
        ImHost host;
        host.race = race;
        PCInvitationManager invitations(&host);
        QvMessengerUser* inviter = host.messenger.Users().Acquire("bob", 8, kQvOwnerPendingGames);

        invitations.AcceptInvitation(inviter);
        EXPECT_EQ(host.calls, (std::vector<std::string>{race == 0 ? "EAbandonRace" : "EEndMission"}));
        // The pending id is the 8 given to Acquire, not the user's name or pointer.
        EXPECT_EQ(invitations.PendingUserId(), 8);
        EXPECT_FALSE(invitations.JoinStarted());
        // No pause yet: the race still has to run to its end, and the pause is taken only when the
        // join starts.
        EXPECT_EQ(host.pauses, 0);

        // After the race the front end retries and the join starts.
        host.race = 2;
        invitations.RetryPendingInvitation();
        EXPECT_TRUE(invitations.JoinStarted()) << race;
        EXPECT_EQ(invitations.PendingUserId(), InvitationManager::kNoPending);
        EXPECT_EQ(host.pauses, 1);
        host.messenger.Users().Release(inviter, kQvOwnerPendingGames);
    }
}

TEST(InvitationManager, WaitingStatesRememberTheInviter)
{
    ImHost host;
    PCInvitationManager invitations(&host);
    QvMessengerUser* inviter = host.messenger.Users().Acquire("cat", 9, kQvOwnerPendingGames);

    invitations.StartPendingJoin();
    EXPECT_FALSE(invitations.JoinStarted()) << "nothing pending starts nothing";

    host.memcard = true;
    invitations.AcceptInvitation(inviter);
    // A busy memory card delays the join just as a race does, but posts nothing to end.
    EXPECT_EQ(invitations.PendingUserId(), 9);
    EXPECT_FALSE(invitations.JoinStarted());
    host.memcard = false;

    invitations.SetJoinAllowed(false);
    invitations.AcceptInvitation(inviter);
    EXPECT_EQ(invitations.PendingUserId(), 9) << "while joins are not allowed the invitation is only remembered";
    EXPECT_TRUE(invitations.OnlineStatusByteIfIdle());
    // Leaving turns joins back on. The remembered inviter survives it, so StartPendingJoin below
    // has an id to work with.
    invitations.OnLeft();
    EXPECT_TRUE(invitations.JoinAllowed());

    invitations.StartPendingJoin();
    EXPECT_TRUE(invitations.JoinStarted());
    EXPECT_EQ(invitations.PendingUserId(), InvitationManager::kNoPending);

    // A connection that is not ready marks the wish to join as interrupted.
    ImHost offline;
    offline.ready = false;
    PCInvitationManager other(&offline);
    // True even without a connection: the call also records the interruption, so it must come
    // before the two checks below.
    EXPECT_TRUE(other.CanJoinNow());
    EXPECT_TRUE(other.Interrupted());
    EXPECT_TRUE(other.NeedsReconnect());

    // An online game's own status never ends a race first.
    ImHost online;
    // Offline, this value would post EAbandonRace and make the invitation wait.
    online.race = 0;
    online.onlineMode = true;
    PCInvitationManager third(&online);
    EXPECT_TRUE(third.CanJoinNow());
    EXPECT_TRUE(online.calls.empty());
    host.messenger.Users().Release(inviter, kQvOwnerPendingGames);
}

} // namespace
