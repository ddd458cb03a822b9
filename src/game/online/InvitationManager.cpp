/*
 * Turns an accepted game invitation into a join of the inviter's game, waiting out whatever stands
 * in the way. An invitation that cannot be acted on yet, or that first requires leaving the
 * current game, is parked as the inviter's user id; a later retry looks that user up in the
 * messenger again. A join pauses the game and registers the manager as a game-manager listener
 * until the result arrives; a failed result undoes the pause and the join flags. Game state is
 * reached through a replaceable host object, with a built-in one used when none is given.
 */
#include "game/online/InvitationManager.h"

#include "game/engine/Seam.h"
#include "game/engine/services/GamePause.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/QvMessenger.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace {

// The gameplay port's "the player escaped" message, value 2: left for an invitation.
constexpr uint32_t kGameplayPort = 0x20D60DBFu;
constexpr uint32_t kNotifyEscaped = 0x72E0831Bu;
constexpr int32_t kNotifyEscapedSize = 20;
constexpr int32_t kFrontEndMode = 5;
constexpr int32_t kErrorInvitation = 4;

InvitationHost gDefaultInvitationHost;
PCInvitationManager* gInvitationManager = nullptr;

} // namespace

// ---- the default host ----

bool InvitationHost::ConnectionReady()
{
    // Both layers must agree: the client's connection at index 5, and the game's own state at 7
    // (kLoggedIn) or 9.
    Vorn::ConnMgr* connections = Vorn::GetConnMgr();
    ConnectionSys* system = ConnectionSys::Get();
    if (connections == nullptr || connections->CurrentIndex() != 5 || system == nullptr)
        return false;
    const int32_t state = system->GetState();
    return state == 7 || state == 9;
}

bool InvitationHost::LoggedIn() { return IsOnlineLoggedIn(); }
bool InvitationHost::MemcardBusy() { return Seam<IFrontEnd>::Get().IsMemcardBusy(); }
void InvitationHost::RequestPause() { GamePause::Request(true); }
void InvitationHost::ReleasePause() { GamePause::Release(); }
void InvitationHost::SwitchToFrontEndMode() { Seam<IGameplay>::Get().SwitchToGameMode(kFrontEndMode); }
void InvitationHost::NotifyEscaped()
{
    Seam<IOnline>::Get().PostMessage(kGameplayPort, kNotifyEscaped, kNotifyEscapedSize, 0, 2);
}

Vorn::GameManager* InvitationHost::GameManager()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::GameManager*>(hub->GetManager(Vorn::ServiceHubImpl::kGameManager))
                          : nullptr;
}

QvMessenger* InvitationHost::Messenger() { return GetQvMessenger(); }

// ---- the manager ----

InvitationManager::InvitationManager(InvitationHost* host) : mHost(host != nullptr ? host : &gDefaultInvitationHost)
{
}

// Unregistering goes through the host, so a host passed in must outlive the manager.
InvitationManager::~InvitationManager() { Listen(false); }

void InvitationManager::SetHost(InvitationHost* host)
{
    // Unregisters through the old host first; after the swap its game manager could no longer be
    // reached from here.
    Listen(false);
    mHost = host != nullptr ? host : &gDefaultInvitationHost;
}

// Repeated calls with the same value do nothing, so the listener is never registered twice.
// Without a game manager the flag stays as it was.
void InvitationManager::Listen(bool on)
{
    Vorn::GameManager* games = mHost->GameManager();
    if (games == nullptr || on == mListening)
        return;
    if (on)
        games->AddListener(this);
    else
        games->RemoveListener(this);
    mListening = on;
}

// More than a query: it can mark the connection as interrupted and can post the end of a running
// race. A caller that gets false is expected to ask again later.
bool InvitationManager::CanJoinNow()
{
    InvitationHost& host = Host();
    // A missing connection does not refuse the join by itself; it is only remembered for
    // NeedsReconnect.
    if (!host.ConnectionReady())
        mInterrupted = true;
    if (host.MemcardBusy() || mBusy || host.BlockingManagerPresent())
        return false;
    if (host.OnlineManagerBlocking() || !host.GameStatusReady())
        return false;
    if (host.HasGameStatus() && host.CannotBeInterrupted())
        return false;
    if (!host.WorldRunning() || host.CinematicPlaying())
        return false;
    if (!host.HasGameStatus() || host.OnlineMode())
        return true;
    // An offline race is ended first; the invitation waits for it.
    const int32_t race = host.RaceStatus();
    // Status 1 posts the mission end and status 0 abandons the race, both answering false for now;
    // any other status lets the join proceed.
    if (race == 1) {
        host.PostEndMission();
        return false;
    }
    if (race == 0) {
        host.PostAbandonRace();
        return false;
    }
    return true;
}

bool InvitationManager::NeedsReconnect()
{
    return mInterrupted && !Host().LoggedIn() && !Host().BlockingManagerPresent();
}

bool InvitationManager::IsInGame()
{
    Vorn::GameManager* games = Host().GameManager();
    return games != nullptr && games->GetCurrentGame() != nullptr;
}

// False only when the user's id already belongs to a player of the current game; with no game or
// no user the answer is true.
bool InvitationManager::CanInviteUser(const QvMessengerUser* user)
{
    Vorn::GameManager* games = Host().GameManager();
    Vorn::GameManagerHostedGame* game = games != nullptr ? games->GetCurrentGame() : nullptr;
    if (game == nullptr || user == nullptr)
        return true;
    for (int i = 0; i < game->GetPlayerCount(); ++i) {
        Vorn::GameManagerPlayer* player = game->GetPlayer(i);
        if (player != nullptr && player->GetUserId() == user->GetId())
            return false;
    }
    return true;
}

void InvitationManager::JoinUserGame(QvMessengerUser* user)
{
    mBusy = true;
    Vorn::GameManager* games = Host().GameManager();
    if (user == nullptr || games == nullptr)
        return;
    Listen(true);
    games->JoinGameOfUid(user->GetId(), 0, 0, nullptr);
}

void InvitationManager::LeaveCurrentGame()
{
    Vorn::GameManager* games = Host().GameManager();
    if (games == nullptr)
        return;
    // Cleared before Leave so that an OnLeft arriving from inside that call is not overwritten.
    // Listening must also start first, or the notification would be missed.
    mJoinAllowed = false;
    Listen(true);
    if (Vorn::GameManagerHostedGame* game = games->GetCurrentGame())
        game->Leave();
    Host().NotifyEscaped();
}

void InvitationManager::AbandonAcceptedInvitation()
{
    // Still in a game, only the running join is dropped; the pause, the acceptance and the
    // remembered inviter stay.
    if (IsInGame()) {
        mJoinRunning = false;
    } else {
        Host().ReleasePause();
        mJoinRunning = false;
        mAccepted = false;
        mJoinStarted = false;
        ForgetPendingInvitation();
    }
    Host().SwitchToFrontEndMode();
}

// Maps a join result to an error kind and a positive code: -605 gives 7 and 605, while an unlisted
// value such as -700 gives 8 and 601. Either output may be null.
void InvitationManager::JoinFailure(int32_t result, int32_t* kind, int32_t* code)
{
    int32_t k = 8, c = 601;
    switch (result) {
    case -612: k = 5, c = 612; break;
    case -605: k = 7, c = 605; break;
    case -603: k = 2, c = 603; break;
    default: break;
    }
    if (kind != nullptr)
        *kind = k;
    if (code != nullptr)
        *code = c;
}

void InvitationManager::OnJoinResult(Vorn::GameManagerHostedGame*, int32_t code, int32_t, Vorn::GmStreamReader*)
{
    Listen(false);
    mBusy = false;
    // On success the pause and the join flags set by StartJoin are left in place.
    if (code == 0)
        return; // the active-game layer takes the joined game over
    Host().ReleasePause();
    mJoinRunning = false;
    int32_t kind = 0, reported = 0;
    JoinFailure(code, &kind, &reported);
    // The listener runs while mAccepted and mJoinStarted are still set; they are cleared only
    // afterwards.
    if (mActiveGameListener != nullptr)
        mActiveGameListener->OnJoinFailed(kind, reported);
    mAccepted = false;
    Host().SwitchToFrontEndMode();
    mJoinStarted = false;
}

void InvitationManager::OnLeft()
{
    Listen(false);
    // A remembered invitation can be retried now.
    mJoinAllowed = true;
}

// ---- the PC manager ----

void PCInvitationManager::StartJoin(QvMessengerUser* user)
{
    mJoinStarted = true;
    Host().RequestPause();
    // Set before the join request, since a failure reported from inside it clears this flag again.
    mJoinRunning = true;
    JoinUserGame(user);
    if (QvMessenger* messenger = Host().Messenger())
        messenger->AcceptGameInvitation(user);
}

void PCInvitationManager::AcceptInvitation(QvMessengerUser* user)
{
    if (user == nullptr)
        return;
    // Set even if the join has to wait, because RetryPendingInvitation ignores a remembered id
    // without it.
    mAccepted = true;
    const int64_t id = user->GetId();
    if (!CanJoinNow()) {
        mPendingUserId = id;
        return;
    }
    bool left = false;
    if (IsInGame()) {
        // An online error that is already pending is kept.
        if (Host().HasRaceStatus() && Host().PendingOnlineError() == 0)
            Host().SetPendingOnlineError(kErrorInvitation);
        LeaveCurrentGame();
        left = true;
    }
    // `left` parks the invitation even if OnLeft has already run inside LeaveCurrentGame and
    // allowed joining again.
    if (!mJoinAllowed || left) {
        mPendingUserId = id;
        return;
    }
    mPendingUserId = kNoPending;
    StartJoin(user);
}

void PCInvitationManager::RetryPendingInvitation()
{
    if (!mAccepted || IsInGame() || mPendingUserId == kNoPending)
        return;
    QvMessenger* messenger = Host().Messenger();
    QvMessengerUser* user = messenger != nullptr ? messenger->Users().FindById(mPendingUserId) : nullptr;
    if (user == nullptr) {
        // The inviter is gone from the messenger: nothing is left to join.
        mPendingUserId = kNoPending;
        return;
    }
    // Goes through all the checks again, so the invitation may simply be parked once more under
    // the same id.
    AcceptInvitation(user);
}

// Unlike RetryPendingInvitation, this joins without asking CanJoinNow or IsInGame, so the caller
// must know that the moment is right.
void PCInvitationManager::StartPendingJoin()
{
    if (mPendingUserId == kNoPending)
        return;
    QvMessenger* messenger = Host().Messenger();
    QvMessengerUser* user = messenger != nullptr ? messenger->Users().FindById(mPendingUserId) : nullptr;
    // Forgotten before the user is checked: the id gets one attempt, even when the inviter is no
    // longer found.
    mPendingUserId = kNoPending;
    if (user == nullptr)
        return;
    StartJoin(user);
}

// Later calls return the existing instance; GetInvitationManager gives null before the first call
// and after destruction.
PCInvitationManager* CreateInvitationManager()
{
    if (gInvitationManager == nullptr)
        gInvitationManager = new PCInvitationManager();
    return gInvitationManager;
}

void DestroyInvitationManager()
{
    delete gInvitationManager;
    gInvitationManager = nullptr;
}

PCInvitationManager* GetInvitationManager() { return gInvitationManager; }
