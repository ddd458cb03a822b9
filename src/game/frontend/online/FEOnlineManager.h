#pragma once
// FEOnlineManager: the root front-end manager while the online front end is in use. Besides the
// root's per-frame work it listens to everything that can end or disturb an online session (the
// connection's login and disconnect events, an interrupted connection, the messenger's invitations,
// messages and alerts) and turns those events into chyron notifications and, once per frame, into one of seven pending online errors that it
// resolves by leaving the current flow and showing the generic error screen.
//
// The first error wins: kinds 1 and 2 are raised only when nothing is pending, and a pending
// kind 3 is never overwritten by a logout or disconnection. The error step waits while the error
// screens refuse a new one, so a pending kind survives until it can be shown.
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEManager.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineVornClient.h"
#include "game/online/QvMessenger.h"

#include <cstdint>

class FEOnlineManager final : public ConnectionSysLoginEventListener,
                              public ConnectionSysDisconnectEventListener,
                              public OnlineActiveGameEventListener,
                              public IOnlineConnectionListener,
                              public IErrorMessageAllowable,
                              public QvMessengerSystemListener,
                              public FEManager {
public:
    enum PendingError : int32_t {
        kErrorNone = 0,
        kErrorDisconnected = 1,
        kErrorInterrupted = 2,
        kErrorKicked = 3,
        kErrorInvitation = 4,
        kErrorRaceLost = 5,
        kErrorRaceAbandoned = 6,
        kErrorServiceDown = 7,
    };
    static constexpr int32_t kGenericErrorPriority = 900;
    static constexpr int32_t kErrorLevel = 4;
    // Data values read here: whether the session that broke was an online race, and the value
    // the service-down error waits on.
    static constexpr int32_t kDataOnlineRace = 3023;
    static constexpr int32_t kDataServiceBusy = 12013;

    // Makes the manager; it stays reachable through Get and the manager table until deleted.
    static FEManager* Create();
    static FEOnlineManager* Get();
    FEOnlineManager();
    ~FEOnlineManager() override;

    // ---- login events (the default receiver while no login flow holds the role) ----
    void OnLoggedIn() override;
    void OnLoginEnded(int32_t reason) override;
    void OnLoggedOut() override;
    void Reconnect();
    // ---- disconnection ----
    void OnDisconnected(bool inGame) override;
    void OnConnectionInterrupted() override;
    // ---- an active game could not be joined (the invitation manager's and the active game's) ----
    void OnGameJoinFailed(int32_t kind, int32_t code);
    void OnJoinFailed(int32_t kind, int32_t error) override { OnGameJoinFailed(kind, error); }
    // The active-game manager (when it exists) tells this manager of failed joins.
    void RegisterActiveGameListener();
    // The invitation manager, once it exists, tells this manager of failed joins (unless another
    // listener holds that role).
    void ListenToInvitations();

    // ---- the messenger system: each notice a banner ----
    // Nothing for a missing user or one on the block list; a chat from the user whose chat is open
    // shows nothing either.
    void OnMessengerError(int32_t type) override;
    void OnFriendInvitation(QvMessengerUser* from) override;
    void OnTextMessage(QvMessengerUser* from) override;
    void OnChat(QvMessengerUser* from) override;
    void OnGameInvitation(QvMessengerUser* from) override;
    void OnAlert(QvMessengerUser* from, const char* text) override;
    static constexpr int32_t kUserNoticeTextChars = 255; // after the leading "^"

    // True unless the loading monitor is on.
    bool AllowsErrorMessage() override;

    // ---- the root's work ----
    void Reenter() override;
    void Cleanup() override;
    void FrameUpdate() override;

    // Shows the generic error screen with message `index` (at the error level when asked), once:
    // nothing while one is already shown or queued.
    void ShowOnlineError(int32_t index, bool useErrorLevel);
    // Raises a pending error when none is pending (the other online code's entry).
    void RaisePendingError(int32_t kind);
    // Clears the online-race flag; when the game's status allows it, a remembered invitation is
    // tried again (the invitation manager joins it when it can now).
    void ResumeInvitation();

    // The front-end flow the invitation step queues for a remembered invitation, and the flow
    // itself: it starts the remembered join and ends.
    static constexpr uint32_t kInvitationFlow = 23;
    static FEStateManager* CreateInvitationFlow();
    // The front end has come back with an invitation remembered: the next invitation step tries
    // it again itself rather than queue the invitation flow.
    bool InvitationReady() const { return mInvitationReady; }

    int32_t PendingErrorKind() const { return mPendingError; }
    bool OnlineRaceFlag() const { return mOnlineRace; }
    bool ErrorShown() const { return mErrorShown; }

    // The localised reason text of a login that ended (the login flow's table shares most rows).
    static uint32_t LoginEndedTextKey(int32_t reason);

    // Where chyrons go (the front end's banner by default; tests record them).
    using ChyronSink = void (*)(const char* text, int32_t kind, bool buttonHelp);
    static void SetChyronSink(ChyronSink sink);
    // Whether the online game's status allows the error screen now (by default: no active online
    // game, or its status record is idle).
    using ReadyQuery = bool (*)();
    static void SetGameStatusReadyQuery(ReadyQuery query);
    // The chyron of `key`'s localised text.
    static void PostKeyChyron(uint32_t key, int32_t kind);

private:
    void ExitDeepest();
    // "^" and the localised text of `key` with the user's name, unless the user is missing or
    // blocked.
    void PostUserNotice(const QvMessengerUser* user, uint32_t key, bool buttonHelp);
    void ErrorStep();
    // Follows a remembered invitation: queues the invitation flow, or tries the invitation again
    // once the front end has come back.
    void InvitationStep();

    int32_t mPendingError = kErrorNone;
    bool mOnlineRace = false;
    bool mErrorShown = false;
    bool mInvitationReady = false;
};

// Takes down the message without buttons (a waiting message its flow closes) when it is on top of
// the screen stack; true when it went. The online flows close theirs before showing what follows.
bool FEOnlineCloseMessageDialog();
