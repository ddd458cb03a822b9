#pragma once
// The invitation manager: an accepted game invitation becomes a join of the inviter's online
// game. It decides whether the join can start now (an offline race in progress is ended first and
// the invitation waits), remembers the inviter while it must wait, joins through the client's game
// manager, asks for the loading screen while the join runs and reports a failed join.
//
// What it asks of the front end and the running game goes through an InvitationHost; the front
// end installs its own. The default one knows only what the online layer sees itself (the
// connection, the memory card, the pause counter, the game mode) and reports the rest as idle:
// no blocking screen, no race status, the world running.
#include "game/engine/services/LoadingMonitor.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"

#include <cstdint>

namespace Vorn {
class GameManager;
}
class OnlineActiveGameEventListener;
class QvMessengerUser;
class QvMessenger;

class InvitationHost {
public:
    virtual ~InvitationHost() = default;
    // The client's connection manager is in state 5 and the connection system in 7 or 9.
    virtual bool ConnectionReady();
    virtual bool LoggedIn();
    virtual bool MemcardBusy();
    // The front end's blocking manager entry exists.
    virtual bool BlockingManagerPresent() { return false; }
    // The front-end online manager exists and is in its blocking state.
    virtual bool OnlineManagerBlocking() { return false; }
    // The front-end online manager's pending online error (0 none); the setter only when none.
    virtual int32_t PendingOnlineError() { return 0; }
    virtual void SetPendingOnlineError(int32_t kind) { (void)kind; }
    virtual bool GameStatusReady() { return true; }
    virtual bool HasGameStatus() { return false; }
    virtual bool CannotBeInterrupted() { return false; }
    virtual bool WorldRunning() { return true; }
    virtual bool CinematicPlaying() { return false; }
    virtual bool OnlineMode() { return false; }
    // The race status (0 racing, 1 in a mission); HasRaceStatus false without one.
    virtual bool HasRaceStatus() { return false; }
    virtual int32_t RaceStatus() { return 2; }
    virtual void PostEndMission() {}
    virtual void PostAbandonRace() {}
    virtual void RequestPause();
    virtual void ReleasePause();
    // Back to front-end mode (game mode 5).
    virtual void SwitchToFrontEndMode();
    // The player escaped the game being left (the gameplay port's message).
    virtual void NotifyEscaped();
    // The game manager (the service hub's when null).
    virtual Vorn::GameManager* GameManager();
    // The messenger (the game's, null when there is none).
    virtual QvMessenger* Messenger();
};

class InvitationManager : public Vorn::GameManagerListener, public LoadingMonitor::IRequest {
public:
    // The loading screen of an invitation join.
    static constexpr uint32_t kLoadingScreen = 0x170E6EBFu;
    static constexpr int64_t kNoPending = -1;

    explicit InvitationManager(InvitationHost* host = nullptr);
    ~InvitationManager() override;

    // The client's game-manager notifications.
    void OnJoinResult(Vorn::GameManagerHostedGame* game, int32_t code, int32_t detail,
                      Vorn::GmStreamReader* data) override;
    void OnLeft() override;

    uint32_t IsLoading() override { return mJoinStarted ? kLoadingScreen : 0; }
    const char* GetName() const override { return "Invitation Manager"; }

    bool CanJoinNow();
    bool NeedsReconnect();
    bool IsInGame();
    bool CanInviteUser(const QvMessengerUser* user);
    bool OnlineStatusByteIfIdle() const { return !mJoinAllowed && mAccepted; }
    void JoinUserGame(QvMessengerUser* user);
    void LeaveCurrentGame();
    // The online connection failed while logged in and an accepted invitation has no join in
    // flight: in a current game only the join-running byte is cleared; otherwise the join's pause
    // is released and the invitation is forgotten (accepted, join started, pending). Either way the
    // game goes back to front-end mode.
    void AbandonAcceptedInvitation();
    // The failure (kind, code) of a join's result code.
    static void JoinFailure(int32_t result, int32_t* kind, int32_t* code);

    void SetActiveGameListener(OnlineActiveGameEventListener* listener) { mActiveGameListener = listener; }
    OnlineActiveGameEventListener* ActiveGameListener() const { return mActiveGameListener; }
    void SetHost(InvitationHost* host);
    // The front-end online manager's flags around its own flows.
    void SetJoinAllowed(bool allowed) { mJoinAllowed = allowed; }
    void ClearAccepted() { mAccepted = false; }
    void ClearJoinStarted() { mJoinStarted = false; }
    // The online game ended for a reason of the server's (a positive reason): no join of this
    // manager is in flight or accepted any more.
    void ForgetJoin()
    {
        mBusy = false;
        mAccepted = false;
        mJoinStarted = false;
    }

    bool Busy() const { return mBusy; }
    bool Accepted() const { return mAccepted; }
    bool Interrupted() const { return mInterrupted; }
    bool JoinStarted() const { return mJoinStarted; }
    bool JoinAllowed() const { return mJoinAllowed; }
    bool JoinRunning() const { return mJoinRunning; }

protected:
    InvitationHost& Host() const { return *mHost; }
    void Listen(bool on);
    // Forgets the inviter remembered while the invitation waits.
    virtual void ForgetPendingInvitation() {}

    bool mBusy = false;
    OnlineActiveGameEventListener* mActiveGameListener = nullptr;
    bool mAccepted = false;
    bool mInterrupted = false;
    bool mJoinStarted = false;
    bool mJoinAllowed = true;
    bool mReserved = false;
    bool mJoinRunning = false;

private:
    InvitationHost* mHost;
    bool mListening = false;
};

class PCInvitationManager final : public InvitationManager {
public:
    explicit PCInvitationManager(InvitationHost* host = nullptr) : InvitationManager(host) {}

    void AcceptInvitation(QvMessengerUser* user);
    void RetryPendingInvitation();
    void StartPendingJoin();
    int64_t PendingUserId() const { return mPendingUserId; }

private:
    void ForgetPendingInvitation() override { mPendingUserId = kNoPending; }
    void StartJoin(QvMessengerUser* user);
    int64_t mPendingUserId = kNoPending;
};

// The one invitation manager, made at start-up; null before.
PCInvitationManager* CreateInvitationManager();
void DestroyInvitationManager();
PCInvitationManager* GetInvitationManager();
