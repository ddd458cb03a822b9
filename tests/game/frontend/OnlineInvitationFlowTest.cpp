// The online manager's invitation step: an invitation the player accepted while it could not be
// joined is remembered by the invitation manager; the online manager then queues the invitation
// flow (flow 23), which starts the remembered join; once the front end has come back with the
// invitation remembered, it tries the invitation again itself.
#include "FrameworkTestSupport.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/online/ConnectionSys.h"
#include "game/online/InvitationManager.h"
#include "game/online/QvMessenger.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/users/UserManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls Vorn::Allocator::Init from its constructor, so that holding one as a member makes Init run
// at that point of the owner's construction.
struct OifAllocator {
    OifAllocator() { Vorn::Allocator::Init(nullptr, nullptr); }
};

// What the invitation manager asks of the game: the memory card is busy until the test says not.
struct OifHost final : InvitationHost {
    // Stays the first member: members are constructed in declaration order, so Init runs before
    // the user manager and the messenger below are built.
    OifAllocator allocator;
    Vorn::UserManager client{nullptr};
    // Built with the address of client, so client has to be declared above it; destruction runs in
    // reverse, and the messenger goes before the user manager it was given.
    QvMessenger messenger{&client};
    bool memcard = true;
    // A balance and not a count of requests: RequestPause adds one and ReleasePause takes one off,
    // so 1 means a pause that is still held.
    int pauses = 0;
    bool ConnectionReady() override { return true; }
    bool LoggedIn() override { return true; }
    bool MemcardBusy() override { return memcard; }
    void RequestPause() override { ++pauses; }
    void ReleasePause() override { --pauses; }
    void SwitchToFrontEndMode() override {}
    void NotifyEscaped() override {}
    Vorn::GameManager* GameManager() override { return nullptr; }
    QvMessenger* Messenger() override { return &messenger; }
};

// The connection as logged in (the client's manager connected).
class OifClient final : public IOnlineConnectionClient {
public:
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return state; }
    void Connect(int32_t, const char*, const char*) override {}
    void Disconnect(int32_t, const char*) override {}
    void Continue() override {}
    void Login(const char*, const char*) override {}
    void SubmitAccount(const Vorn::AccountInfo&) override {}
    void SelectCountry(const char*) override {}
    void AcceptTerms() override {}
    void SelectPersona(const char*) override {}
    void AddPersona(const Vorn::PersonaRecord&) override {}
    // Reported through ConnectionManagerState. It stays 0 until LogIn stores 5, the value with
    // which IsOnlineLoggedIn is expected to hold.
    int32_t state = 0;
};

// The key of every flow asked for through the createKeyedFlow hook, in order. The hook's lambda
// captures nothing, so the record lives at namespace scope; it outlasts a single test, and SetUp
// empties it.
std::vector<uint32_t> gOifFlows;
bool OifReady() { return true; }
void OifChyron(const char*, int32_t, bool) {}
FEStateManager* OifCurrent()
{
    // Looked up on each call instead of being kept, so the answer becomes null when there is no
    // online manager.
    FEOnlineManager* om = FEOnlineManager::Get();
    return om != nullptr ? om->Deepest() : nullptr;
}

class OnlineInvitationFlow : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        gOifFlows.clear();
        FEGetFlowHooks().createKeyedFlow = [](uint32_t key) -> FEStateManager* {
            gOifFlows.push_back(key);
            return key == FEOnlineManager::kInvitationFlow ? FEOnlineManager::CreateInvitationFlow()
                                                           : FECreateStandInFlow("other flow");
        };
        FEOnlineManager::SetChyronSink(&OifChyron);
        FEOnlineManager::SetGameStatusReadyQuery(&OifReady);
        FE::ErrorMessageManager::Get().OnErrorScreenGone();
        om = static_cast<FEOnlineManager*>(FEOnlineManager::Create());
        FEScreenManager::Get().SetCurrentManager(&OifCurrent);
        invitations = CreateInvitationManager();
        invitations->SetHost(&host);
        // The id 7 given here is what PendingUserId has to report once ann's invitation is
        // remembered.
        inviter = host.messenger.Users().Acquire("ann", 7, kQvOwnerPendingGames);
        ASSERT_NE(inviter, nullptr);
    }
    void TearDown() override
    {
        // The host is detached before the invitation manager is destroyed, and the online manager
        // is cleaned up before it is deleted. The sink and the query are set back to null further
        // down because they are static settings that would otherwise carry over into the next
        // test.
        invitations->SetHost(nullptr);
        DestroyInvitationManager();
        om->Cleanup();
        delete om;
        FEScreenManager::Get().Clear();
        FE::ErrorMessageManager::Get().OnErrorScreenGone();
        ConnectionSys::Destroy();
        FEOnlineManager::SetChyronSink(nullptr);
        FEOnlineManager::SetGameStatusReadyQuery(nullptr);
        FrameworkFixture::TearDown();
    }
    // Steps n frames, each one Update followed by UpdateActiveState, on the online manager alone.
    void Run(int n)
    {
        for (int i = 0; i < n; ++i) {
            om->Update();
            om->UpdateActiveState();
        }
    }
    void LogIn()
    {
        // Connect comes before CompleteLogin, and the client's state is raised last; the assertion
        // then confirms that the three together count as logged in.
        ConnectionSys::Get()->Connect();
        ConnectionSys::Get()->CompleteLogin(false);
        client.state = 5;
        ASSERT_TRUE(IsOnlineLoggedIn());
    }
    // The player accepts ann's invitation while the memory card is busy: it is remembered.
    void AcceptWhileBusy()
    {
        // Relies on host.memcard still being true, its starting value. The busy card is what makes
        // the manager remember the user and not start the join.
        invitations->AcceptInvitation(inviter);
        ASSERT_TRUE(invitations->Accepted());
        ASSERT_EQ(invitations->PendingUserId(), 7);
        ASSERT_FALSE(invitations->JoinStarted());
        // The card is freed only after the checks, so the updates that follow in a test find
        // nothing on the host's side holding the join back.
        host.memcard = false;
    }
    OifClient client;
    OifHost host;
    FEOnlineManager* om = nullptr;
    PCInvitationManager* invitations = nullptr;
    QvMessengerUser* inviter = nullptr;
};

TEST_F(OnlineInvitationFlow, ARememberedInvitationOpensTheInvitationFlowWhichJoins)
{
    AcceptWhileBusy();
    // Three updates but one expected key: comparing the whole vector fails if flow 23 is queued a
    // second time or if another flow is queued as well.
    Run(3);
    EXPECT_EQ(gOifFlows, std::vector<uint32_t>{FEOnlineManager::kInvitationFlow}) << "flow 23, once";
    // The flow started the remembered join: paused, the join in flight, nothing remembered.
    EXPECT_FALSE(invitations->Accepted()) << "the step cleared the accepted flag";
    EXPECT_TRUE(invitations->JoinStarted());
    EXPECT_TRUE(invitations->Busy());
    EXPECT_EQ(invitations->PendingUserId(), InvitationManager::kNoPending);
    // The join asked for its pause once and has not released it, as it is still in flight.
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(invitations->IsLoading(), InvitationManager::kLoadingScreen) << "the join's loading screen";
}

TEST_F(OnlineInvitationFlow, NothingIsQueuedWithoutAnAcceptedInvitationOrWhileAJoinRuns)
{
    Run(2);
    EXPECT_TRUE(gOifFlows.empty()) << "nothing accepted";
    AcceptWhileBusy();
    // Called directly, this makes the manager busy while the accepted flag stays set. The flow is
    // therefore held back by the running join and not by a missing invitation.
    invitations->JoinUserGame(inviter); // a join already in flight (busy)
    Run(2);
    EXPECT_TRUE(gOifFlows.empty()) << "busy";
    EXPECT_TRUE(invitations->Accepted());
}

TEST_F(OnlineInvitationFlow, BackOnTheFrontEndTheInvitationIsTriedAgainWhenLoggedIn)
{
    LogIn();
    AcceptWhileBusy();
    // Stands for the return to the front end. With user 7 still remembered, InvitationReady
    // becomes true before any update has run.
    om->Reenter();
    EXPECT_TRUE(om->InvitationReady());
    Run(1);
    EXPECT_TRUE(gOifFlows.empty()) << "no invitation flow once the front end came back";
    EXPECT_TRUE(invitations->JoinStarted()) << "the retry joined";
    EXPECT_EQ(invitations->PendingUserId(), InvitationManager::kNoPending);
    // Readiness is checked after one more update, by which time the retry has cleared the
    // remembered user.
    Run(1);
    EXPECT_FALSE(om->InvitationReady()) << "nothing remembered any more";
}

TEST_F(OnlineInvitationFlow, BackOnTheFrontEndLoggedOutTheInvitationWaits)
{
    // LogIn is left out on purpose: the client's state is still 0. The host's LoggedIn answers
    // true regardless, so it is the connection's login that the retry waits for.
    AcceptWhileBusy();
    om->Reenter();
    Run(2);
    EXPECT_TRUE(gOifFlows.empty());
    EXPECT_FALSE(invitations->JoinStarted());
    EXPECT_EQ(invitations->PendingUserId(), 7);
    EXPECT_TRUE(om->InvitationReady());
}

TEST_F(OnlineInvitationFlow, ALoginClearsTheAcceptedAndJoinStartedFlags)
{
    AcceptWhileBusy();
    // Called directly, without going through LogIn, so the cleared flag comes from this
    // notification alone. The card is already free, which means the two updates below would queue
    // flow 23 if the flag had survived.
    om->OnLoggedIn();
    EXPECT_FALSE(invitations->Accepted());
    Run(2);
    EXPECT_TRUE(gOifFlows.empty()) << "a login drops the accepted invitation";
}

} // namespace
