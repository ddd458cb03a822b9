#include "game/frontend/online/FEOnlineManager.h"

#include "game/data/dal/DALManager.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FEChyron.h"
#include "game/frontend/online/FEMessengerChat.h"
#include "game/online/CheatingCounterMeasures.h"
#include "game/online/public/IOnline.h"
#include "game/online/InvitationManager.h"

namespace {

FEOnlineManager* gOnlineManager = nullptr;

void PostToBanner(const char* text, int32_t kind, bool buttonHelp) { FE::PostChyronMessage(text, kind, buttonHelp); }
FEOnlineManager::ChyronSink gChyronSink = &PostToBanner;

bool DefaultGameStatusReady()
{
    IOnline& online = Seam<IOnline>::Get();
    return !online.IsGameActive() || !online.HasStatusRecord() || online.StatusByteIfIdle() != 0;
}
FEOnlineManager::ReadyQuery gReadyQuery = &DefaultGameStatusReady;

bool OnlineRaceFromData()
{
    int32_t value = 0;
    return DALManager::Get().GetInt(FEOnlineManager::kDataOnlineRace, &value) && value == 1;
}

// The error screens take a new screen: none is queued and every allowable object agrees.
bool ErrorScreensAllowNew()
{
    if (FE::ErrorMessageManager::Get().IsQueued())
        return false;
    for (int32_t i = 0; i < IErrorMessageAllowable::Count(); ++i)
        if (IErrorMessageAllowable* a = IErrorMessageAllowable::At(i); a != nullptr && !a->AllowsErrorMessage())
            return false;
    return true;
}

} // namespace

FEManager* FEOnlineManager::Create() { return new FEOnlineManager(); }

FEOnlineManager* FEOnlineManager::Get() { return gOnlineManager; }

FEOnlineManager::FEOnlineManager()
{
    gOnlineManager = this;
    FEManagerTableEntry(FEManagerKind::kOnline) = this;
    // An earlier holder keeps each role; the login events come here whenever no login flow
    // holds them.
    ConnectionSys::SetDisconnectListener(this);
    ConnectionSys::SetLoginListener(this);
    SetOnlineConnectionListener(this);
    ListenToInvitations();
    // The messenger (made at the first login) takes this as its system listener.
    QvMessenger::SetFrontEndSystemListener(this);
}

FEOnlineManager::~FEOnlineManager()
{
    if (FEManagerTableEntry(FEManagerKind::kOnline) == this)
        FEManagerTableEntry(FEManagerKind::kOnline) = nullptr;
    ConnectionSys::ClearDisconnectListener(this);
    ConnectionSys::ClearLoginListener(this);
    QvMessenger::ClearFrontEndSystemListener(this);
    ClearOnlineConnectionListener(this);
    if (InvitationManager* invitations = GetInvitationManager(); invitations != nullptr && invitations->ActiveGameListener() == this)
        invitations->SetActiveGameListener(nullptr);
    if (OnlineActiveGameManager* games = OnlineActiveGameManager::Get(); games != nullptr && games->EventListener() == this)
        games->SetEventListener(nullptr);
    if (gOnlineManager == this)
        gOnlineManager = nullptr;
}

void FEOnlineManager::SetChyronSink(ChyronSink sink) { gChyronSink = sink != nullptr ? sink : &PostToBanner; }

void FEOnlineManager::SetGameStatusReadyQuery(ReadyQuery query)
{
    gReadyQuery = query != nullptr ? query : &DefaultGameStatusReady;
}

void FEOnlineManager::PostKeyChyron(uint32_t key, int32_t kind) { gChyronSink(FELocalizer::GetString(key), kind, false); }

uint32_t FEOnlineManager::LoginEndedTextKey(int32_t reason)
{
    switch (reason) {
    case 1: return 0xEFE3756A;
    case 2: return 0x8D824D60;
    case 3: return 0x947498D5;
    case 4: return 0x820BC02E;
    case 5: return 0x4ECC049C;
    case 6: return 0x8FD67777;
    case 7:
    case 23: return 0x49B4E6E5;
    case 8: return 0x9F326334;
    case 24: return 0x101897AA;
    case 25: {
        // A barred account shows the notice of its login restriction when it has one.
        CheatingCounterMeasures* restrictions = CheatingCounterMeasures::Get();
        return restrictions != nullptr && restrictions->LoginLevel() != 0
                   ? restrictions->GetNoticeText(CheatingCounterMeasures::kLogin)
                   : 0x2AB38DA0u;
    }
    case 26: return 0xEB0C5F30;
    case 27: return 0x8B96D10D;
    case 28: return 0x61AEBBC5;
    case 29: return 0x860068F3;
    case 30: return 0x29F6A69D;
    case 31: return 0x3077E9D3;
    case 32: return 0xE64C5A36;
    default: return 0x5934A42C;
    }
}

// ---- login events ----

void FEOnlineManager::OnLoggedIn()
{
    PostKeyChyron(0xEA98F7B3, 1);
    if (InvitationManager* invitations = GetInvitationManager()) {
        invitations->ClearAccepted();
        invitations->ClearJoinStarted();
    }
    ConnectionSys::ClearLoginListener(this);
    RegisterActiveGameListener();
}

void FEOnlineManager::ListenToInvitations()
{
    // The invitation manager starts with the online services, which may come after the front end.
    if (InvitationManager* invitations = GetInvitationManager(); invitations != nullptr && invitations->ActiveGameListener() == nullptr)
        invitations->SetActiveGameListener(this);
}

void FEOnlineManager::RegisterActiveGameListener()
{
    if (OnlineActiveGameManager* games = OnlineActiveGameManager::Get()) {
        games->SetEventListener(nullptr);
        games->SetEventListener(this);
    }
}

void FEOnlineManager::OnLoginEnded(int32_t reason)
{
    PostKeyChyron(LoginEndedTextKey(reason), 2);
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->Logout();
    ConnectionSys::ClearLoginListener(this);
}

void FEOnlineManager::OnLoggedOut()
{
    Seam<IOnline>::Get().ClearGameRoomFlag();
    // A notification arriving while another error is pending is dropped whole (the first one's
    // online-race flag stays with its kind).
    if (mPendingError != kErrorNone)
        return;
    mOnlineRace = OnlineRaceFromData();
    mPendingError = kErrorDisconnected;
}

void FEOnlineManager::Reconnect()
{
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->Connect();
    PostKeyChyron(0xB920C156, 1);
}

void FEOnlineManager::OnDisconnected(bool inGame)
{
    Seam<IOnline>::Get().ClearGameRoomFlag();
    if (mPendingError != kErrorNone)
        return;
    mOnlineRace = inGame;
    mPendingError = kErrorDisconnected;
}

void FEOnlineManager::OnConnectionInterrupted()
{
    Seam<IOnline>::Get().ClearGameRoomFlag();
    if (mPendingError != kErrorNone)
        return;
    mOnlineRace = true;
    mPendingError = kErrorInterrupted;
}

void FEOnlineManager::OnGameJoinFailed(int32_t kind, int32_t code)
{
    (void)code;
    const uint32_t key = kind == 2 ? 0x66F64559u : kind == 5 ? 0x66F6457Au : kind == 7 ? 0xBF05727Au : 0x66F6457Eu;
    PostKeyChyron(key, 2);
}

// ---- the messenger system ----

void FEOnlineManager::PostUserNotice(const QvMessengerUser* user, uint32_t key, bool buttonHelp)
{
    if (user == nullptr)
        return;
    if (const QvMessenger* messenger = GetQvMessenger(); messenger != nullptr && messenger->IsBlocked(user))
        return;
    // The name is only an argument of the localised "{0}" pattern, never a format.
    char text[1 + kUserNoticeTextChars + 1] = {'^'};
    const char* name = user->GetName();
    const FEFormatArg args[1] = {FEFormatArg(name != nullptr ? name : "")};
    FEFormatStringV(text + 1, sizeof(text) - 1, FELocalizer::GetString(key), args, 1);
    gChyronSink(text, 4, buttonHelp);
}

void FEOnlineManager::OnMessengerError(int32_t type)
{
    uint32_t key = 0x13E956F4u;
    switch (type) {
    case 9: key = 0x10E0B712u; break;
    case 10:
    case 13: key = 0x4E2A7471u; break;
    case 11: key = 0xE8C141C9u; break;
    case 14: key = 0x99456E32u; break;
    case 15: key = 0xDAFC4A0Au; break;
    case 16: key = 0x5D130BE8u; break;
    default: break;
    }
    PostKeyChyron(key, 9);
}

void FEOnlineManager::OnFriendInvitation(QvMessengerUser* from) { PostUserNotice(from, 0x66F3088Fu, true); }

void FEOnlineManager::OnTextMessage(QvMessengerUser* from) { PostUserNotice(from, 0xE0B13672u, true); }

void FEOnlineManager::OnChat(QvMessengerUser* from)
{
    // The open chat already shows what this user writes.
    if (const FE::FEMessengerChatStateManager* chat = FE::FEMessengerChatStateManager::Active();
        chat != nullptr && from != nullptr && chat->UserId() == from->GetId())
        return;
    PostUserNotice(from, 0xE0B13672u, true);
}

void FEOnlineManager::OnGameInvitation(QvMessengerUser* from) { PostUserNotice(from, 0x72635891u, true); }

void FEOnlineManager::OnAlert(QvMessengerUser* from, const char* text)
{
    (void)from;
    if (text != nullptr)
        gChyronSink(text, 7, false);
}

void FEOnlineManager::RaisePendingError(int32_t kind)
{
    if (mPendingError == kErrorNone && kind > kErrorNone && kind <= kErrorServiceDown)
        mPendingError = kind;
}

bool FEOnlineManager::AllowsErrorMessage() { return !LoadingMonitor::IsOn(); }

// ---- the root ----

void FEOnlineManager::Reenter()
{
    FEManager::Reenter();
    mErrorShown = false;
    if (const PCInvitationManager* invitations = GetInvitationManager();
        invitations != nullptr && invitations->PendingUserId() != InvitationManager::kNoPending)
        mInvitationReady = true;
}

void FEOnlineManager::ResumeInvitation()
{
    mOnlineRace = false;
    if (PCInvitationManager* invitations = GetInvitationManager(); invitations != nullptr && gReadyQuery())
        invitations->RetryPendingInvitation();
}

void FEOnlineManager::InvitationStep()
{
    PCInvitationManager* invitations = GetInvitationManager();
    if (invitations != nullptr && invitations->PendingUserId() == InvitationManager::kNoPending)
        mInvitationReady = false;
    // An invitation the player accepted, no join in flight, no online game being left, nothing on
    // the front end that holds invitations back, and room for a new screen.
    if (invitations == nullptr || !invitations->Accepted() || invitations->Busy() || invitations->IsInGame() ||
        DispatchMessage(14) || !ErrorScreensAllowNew())
        return;
    if (invitations->PendingUserId() != InvitationManager::kNoPending && !mInvitationReady && gReadyQuery()) {
        invitations->ClearAccepted();
        invitations->ClearJoinStarted();
        // The invitation flow starts the join once the event fires (ending an offline race first).
        if (!EventSys::IsInitialized() || EventSys::Post<EQueueFEFlow>(0, kInvitationFlow) == nullptr)
            QueueFlow(kInvitationFlow, 1, 1, 0);
        return;
    }
    if (IsOnlineLoggedIn())
        ResumeInvitation();
}

namespace {

// Started for a remembered invitation: the invitation manager joins the inviter's game (its
// loading request shows the loading screen) and the flow is done.
class FEInvitationStateManager final : public FEStateManager {
public:
    void Start() override
    {
        if (PCInvitationManager* invitations = GetInvitationManager())
            invitations->StartPendingJoin();
        Exit(0);
    }
};

} // namespace

FEStateManager* FEOnlineManager::CreateInvitationFlow() { return new FEInvitationStateManager(); }

void FEOnlineManager::Cleanup()
{
    FEManager::Cleanup();
    mErrorShown = false;
}

void FEOnlineManager::FrameUpdate()
{
    FEManager::FrameUpdate();
    // The generic error screen has closed: a later error may show again.
    if (mErrorShown && !FE::ErrorMessageManager::Get().IsQueued())
        mErrorShown = false;
    ListenToInvitations();
    InvitationStep();
    ErrorStep();
}

void FEOnlineManager::ExitDeepest()
{
    FEStateManager* deepest = Deepest();
    if (deepest != nullptr && deepest != this)
        deepest->OnExitRequest();
}

void FEOnlineManager::ErrorStep()
{
    if (!ErrorScreensAllowNew())
        return;
    const bool ready = gReadyQuery();
    switch (mPendingError) {
    case kErrorDisconnected:
        ExitDeepest();
        if (mOnlineRace) {
            if (ready)
                ShowOnlineError(0, false);
            return;
        }
        {
            const int32_t reason = GetConnectionReason();
            PostKeyChyron(reason == 5 ? 0x4ECC049Cu : (reason == 6 || reason == 7) ? 0xA47A6CAFu : 0xC29CA9A4u, 2);
        }
        mPendingError = kErrorNone;
        return;
    case kErrorInterrupted:
        ExitDeepest();
        if (mOnlineRace) {
            if (ready)
                ShowOnlineError(1, false);
            return;
        }
        PostKeyChyron(0x66F64555, 2);
        mPendingError = kErrorNone;
        return;
    case kErrorKicked:
        ExitDeepest();
        if (mOnlineRace) {
            if (ready)
                ShowOnlineError(7, false);
            return;
        }
        PostKeyChyron(0x0B5ABD3D, 2);
        mPendingError = kErrorNone;
        return;
    case kErrorInvitation:
        if (mOnlineRace)
            ShowOnlineError(3, false);
        return;
    case kErrorRaceLost:
        ShowOnlineError(4, true);
        return;
    case kErrorRaceAbandoned:
        ShowOnlineError(5, true);
        return;
    case kErrorServiceDown: {
        int32_t busy = 0;
        DALManager::Get().GetInt(kDataServiceBusy, &busy);
        if (busy == 0 && !IsOnlineConnecting())
            ShowOnlineError(6, false);
        return;
    }
    default:
        return;
    }
}

void FEOnlineManager::ShowOnlineError(int32_t index, bool useErrorLevel)
{
    if (mErrorShown)
        return;
    FE::ErrorMessageManager& errors = FE::ErrorMessageManager::Get();
    // An error screen already queued stays the one shown.
    if (errors.IsQueued())
        return;
    mErrorShown = true;
    mOnlineRace = false;
    mPendingError = kErrorNone;
    if (errors.ShowErrorScreen(FEScreenIds::kGenericError, useErrorLevel ? kErrorLevel : 0, kGenericErrorPriority))
        errors.messageIndex = index;
}

bool FEOnlineCloseMessageDialog()
{
    // The message last taken down is never left twice while its leave is still queued (once the
    // stack has run its queue that message is gone).
    static const FE::FEDialogScreen* sClosed = nullptr;
    FEScreenManager& screens = FEScreenManager::Get();
    const FE::FEDialogScreen* dialog = FEDialogScreenActive();
    if (dialog == nullptr || dialog->Config().buttonCount != 0 || (dialog == sClosed && !screens.IsIdle()))
        return false;
    // On top of the stack, or still queued to be pushed (its leave then runs after its push);
    // a message with another screen above it is not this flow's to take down.
    bool onStack = false;
    for (int32_t i = 0; i < screens.Depth() && !onStack; ++i)
        onStack = screens.At(i) == dialog;
    if (onStack && screens.Top() != dialog)
        return false;
    if (!screens.LeaveScreen(0))
        return false;
    sClosed = dialog;
    return true;
}
