#include "game/online/ConnectionSys.h"

#include "game/camera/public/ICameras.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/online/CheatingCounterMeasures.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineServerVariables.h"
#include "game/online/OnlineVornClient.h"
#include "packages/vorn/login/LoginRecords.h"

#include <cstring>

namespace {
ConnectionSys* gConnectionSys = nullptr;
ConnectionSysLoginEventListener* gLoginListener = nullptr;
ConnectionSysDisconnectEventListener* gDisconnectListener = nullptr;
OnlineFrameHook gActiveGameUpdate = nullptr;
OnlineFrameHook gRaceFlowUpdate = nullptr;
uint32_t gLastIdleMs = 0;

bool CsIsLinkFailure(int32_t error) { return error == 193 || error == -260 || error == -262; }
} // namespace

bool ConnectionSys::Create(IOnlineConnectionClient* client)
{
    if (gConnectionSys != nullptr || client == nullptr)
        return false;
    gConnectionSys = new ConnectionSys(client);
    gConnectionSys->mState = kStarted;
    return true;
}

void ConnectionSys::Destroy()
{
    delete gConnectionSys;
    gConnectionSys = nullptr;
}

ConnectionSys* ConnectionSys::Get() { return gConnectionSys; }

bool ConnectionSys::SetLoginListener(ConnectionSysLoginEventListener* listener)
{
    if (gLoginListener != nullptr)
        return false;
    gLoginListener = listener;
    return true;
}
bool ConnectionSys::ReplaceLoginListener(ConnectionSysLoginEventListener* listener)
{
    if (gLoginListener == nullptr)
        return false;
    gLoginListener = listener;
    return true;
}
bool ConnectionSys::ClearLoginListener(ConnectionSysLoginEventListener* listener)
{
    if (gLoginListener != listener || listener == nullptr)
        return false;
    gLoginListener = nullptr;
    return true;
}
bool ConnectionSys::SetDisconnectListener(ConnectionSysDisconnectEventListener* listener)
{
    if (gDisconnectListener != nullptr)
        return false;
    gDisconnectListener = listener;
    return true;
}
bool ConnectionSys::ClearDisconnectListener(ConnectionSysDisconnectEventListener* listener)
{
    if (gDisconnectListener != listener || listener == nullptr)
        return false;
    gDisconnectListener = nullptr;
    return true;
}

void ConnectionSys::SetCallbacks(Callback loggedIn, Callback disconnected)
{
    mLoggedIn = loggedIn;
    mDisconnected = disconnected;
}

void ConnectionSys::Connect()
{
    mReason = 0;
    mTermsShown = false;
    mClient->Connect(2, "", "");
    mState = kConnecting;
}

void ConnectionSys::ConnectWithStoredLogin()
{
    mReason = 0;
    const char* login = gLoginListener != nullptr ? gLoginListener->GetStoredLoginText() : "";
    const char* shortText = gLoginListener != nullptr ? gLoginListener->GetStoredShortText() : "";
    mClient->Connect(0, login, shortText);
    mState = kConnecting;
}

void ConnectionSys::Continue()
{
    mReason = 0;
    mClient->Continue();
}

void ConnectionSys::Logout()
{
    if (mState == kLoggedIn && mDisconnected != nullptr)
        mDisconnected();
    if (mClient->HasConnectionManager() && mClient->ConnectionManagerState() != 0) {
        mState = kLoggingOut;
        mClient->Disconnect(5, "");
    }
}

void ConnectionSys::SubmitAccountRecord(const Vorn::AccountInfo& record)
{
    mReason = 0;
    Vorn::AccountInfo request = record;
    mClient->SubmitAccount(request);
    // The password goes no further than the request.
    std::memset(request.password, 0, sizeof(request.password));
}

void ConnectionSys::CreateAccount(const char* screenName, const char* password, const char*, int32_t birthYear,
                                  int32_t birthMonth, int32_t birthDay, const char* countryCode,
                                  const char* parentalEmail)
{
    Vorn::AccountInfo request;
    const auto copy = [](char* out, size_t size, const char* text) {
        if (text != nullptr)
            std::strncpy(out, text, size - 1);
    };
    copy(request.name, sizeof(request.name), screenName);
    copy(request.password, sizeof(request.password), password);
    copy(request.country, sizeof(request.country), countryCode);
    copy(request.parentalEmail, sizeof(request.parentalEmail), parentalEmail);
    request.dateOfBirth.Set(birthMonth, birthDay, birthYear);
    mClient->SubmitAccount(request);
    std::memset(request.password, 0, sizeof(request.password));
}

void ConnectionSys::CreatePersona(const char* name)
{
    Vorn::PersonaRecord persona;
    if (name != nullptr)
        std::strncpy(persona.name, name, sizeof(persona.name) - 1);
    persona.wantsSuggestions = 1; // a taken name brings suggestions (the persona-name notice)
    mClient->AddPersona(persona);
}

void ConnectionSys::CompleteLogin(bool barred)
{
    if (barred) {
        Logout();
        mReason = kReasonBarred;
        if (gLoginListener != nullptr)
            gLoginListener->OnLoginEnded(kReasonBarred);
        return;
    }
    if (mState == kConnecting) {
        mState = kLoggedIn;
        ReportState();
        // Logging in online is itself an achievement; the server's view of them is brought up to date.
        MarkAchievementEarned(0);
        if (AchievementManager* achievements = GetAchievementManager())
            achievements->RequestSync();
    }
}

void ConnectionSys::OnTermsText(const char* text, int32_t version)
{
    mTermsVersion = version;
    if (gLoginListener == nullptr)
        return;
    if (!mTermsShown) {
        mTermsShown = true;
        gLoginListener->OnTermsOfService(text);
    } else {
        gLoginListener->OnTermsOfServiceAgain(text);
    }
}

void ConnectionSys::ReportState()
{
    switch (mState) {
    case kLoggedIn:
        if (mReason != 0)
            return;
        if (mLoggedIn != nullptr)
            mLoggedIn();
        if (gLoginListener != nullptr)
            gLoginListener->OnLoggedIn();
        return;
    case kReportingLoss:
        if (gDisconnectListener != nullptr)
            gDisconnectListener->OnDisconnected(mHadActiveGame);
        if (mDisconnected != nullptr)
            mDisconnected();
        return;
    case kLoggedOut:
        if (gLoginListener != nullptr)
            gLoginListener->OnLoggedOut();
        return;
    default:
        return;
    }
}

void ConnectionSys::SetError()
{
    if (mState == kLoggedIn) {
        mHadActiveGame = GetOnlineActiveGameState().exists;
        mState = kLostWhileLoggedIn;
        return;
    }
    mState = kFailed;
    if (gLoginListener != nullptr)
        gLoginListener->OnLoginEnded(mReason);
}

// ---- notifications ----

void ConnectionSys::OnLoggedIn(const char* loginInfo)
{
    mState = kConnecting;
    if (loginInfo != nullptr && gLoginListener != nullptr) {
        // 1024 bytes of login text, then the short text.
        char login[1025] = {};
        std::memcpy(login, loginInfo, strnlen(loginInfo, 1024));
        // The short text sits 1024 bytes in, whatever the login text's length.
        char shortText[33] = {};
        std::memcpy(shortText, loginInfo + 1024, strnlen(loginInfo + 1024, 32));
        gLoginListener->StoreLoginTexts(login, shortText);
    }
    // The server's values for this player are read again, and the login completes once the
    // account's restrictions are known (at once when nothing reads them).
    CheatingCounterMeasures* restrictions = CheatingCounterMeasures::Get();
    if (restrictions != nullptr)
        restrictions->ResetAnswers();
    if (OnlineServerVariables* variables = OnlineServerVariables::Get())
        variables->Refresh(true);
    if (restrictions != nullptr)
        restrictions->Refresh(true);
    else
        CompleteLogin(false);
}

void ConnectionSys::OnDisconnected()
{
    if (mState != kLoggingOut)
        return;
    mState = kLoggedOut;
    ReportState();
}

void ConnectionSys::OnConnectFailed(int32_t code)
{
    mReason = ConnectFailedReason(code);
    SetError();
}

void ConnectionSys::OnConnectionLost(int32_t code)
{
    const bool loggedIn = mState == kLoggedIn;
    mReason = LoginFailedReason(code, loggedIn);
    // A logged-in connection lost in an online game hands the flow to the disconnect adapter,
    // after ending an in-game scene that plays (what the scene's end posts is queued, so the
    // disconnect adapter is the one that hears it). The disconnected mode alone: the adapter of the
    // mode's lowest flag is the one that listens, so online plus disconnected would keep the online
    // adapter waiting for peers that are gone.
    if (loggedIn && GIMessageAdapter::IsOnlineMode() && !GIMessageAdapter::IsDisconnectedMode()) {
        EndPlayingCinematic();
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeDisconnected);
    }
    // An accepted invitation whose join is not in flight cannot be joined without the connection.
    if (loggedIn) {
        InvitationManager* invitations = GetInvitationManager();
        if (invitations != nullptr && invitations->Accepted() && !invitations->Busy())
            invitations->AbandonAcceptedInvitation();
    }
    SetError();
}

void ConnectionSys::OnCreateAccountFailed(int32_t code, int count, const Vorn::FieldError* fields)
{
    mReason = AccountRequestFailedReason(code, count, fields, mReason);
    SetError();
}

void ConnectionSys::OnAddPersonaFailed(int32_t code)
{
    mReason = AccountUpdateFailedReason(code);
    SetError();
}

void ConnectionSys::OnLoginFailed(int32_t code, int, const Vorn::FieldError*)
{
    const int32_t reason = PersonaRequestFailedReason(code);
    if (reason < 0) {
        mClient->Continue();
        return;
    }
    mReason = reason;
    SetError();
}

void ConnectionSys::OnLoginRequired()
{
    if (gLoginListener != nullptr)
        gLoginListener->OnCredentialsRequired();
}

void ConnectionSys::OnCountryList(const Vorn::CountryList& countries)
{
    if (gLoginListener != nullptr)
        gLoginListener->OnCountryChoiceRequired(countries);
}

void ConnectionSys::OnTermsOfService(const char* text)
{
    if (gLoginListener != nullptr)
        gLoginListener->OnTermsOfService(text);
}

void ConnectionSys::OnAccountInfoRequired(Vorn::AccountInfo* account)
{
    if (gLoginListener != nullptr)
        gLoginListener->OnAccountFieldsRequired(account);
}

void ConnectionSys::OnPersonaList(const Vorn::NameList& personas)
{
    if (gLoginListener != nullptr)
        gLoginListener->OnPersonaChoiceRequired(personas);
}

void ConnectionSys::OnPersonaSuggestions(const Vorn::NameList& suggestions, const Vorn::PersonaRecord*)
{
    const int count = suggestions.Count();
    if (count < 1 || count > kPersonaNames)
        return;
    for (int i = 0; i < count; ++i) {
        std::memset(mPersonaNames[i], 0, kPersonaNameBytes);
        const char* name = suggestions.Name(i);
        if (name != nullptr)
            std::strncpy(mPersonaNames[i], name, kPersonaNameBytes - 1);
        mPersonaPointers[i] = mPersonaNames[i];
    }
    if (gLoginListener != nullptr)
        gLoginListener->OnNoticeWithValues(mPersonaPointers, count);
}

// ---- reason tables ----

int32_t ConnectionSys::ConnectFailedReason(int32_t error)
{
    if (error == 193 || error == -260 || error == -262 || error == -263)
        return 7;
    if (error == -250 || error == -252)
        return 6;
    if (error == -221)
        return 23;
    if (error == -220)
        return 9;
    return 2;
}

int32_t ConnectionSys::LoginFailedReason(int32_t error, bool loggedIn)
{
    if (loggedIn) {
        if (error == -250)
            return 6;
        if (CsIsLinkFailure(error))
            return 7;
        if (error == -204)
            return 5;
        return 40;
    }
    if (CsIsLinkFailure(error))
        return 7;
    switch (error) {
    case -250: return 6;
    case -221: return 23;
    case -208: return 3;
    case -204: return 5;
    default: return 2;
    }
}

int32_t ConnectionSys::AccountRequestFailedReason(int32_t error, int count, const Vorn::FieldError* fields,
                                                  int32_t current)
{
    if (error == 21) {
        if (count < 1 || fields == nullptr || fields[0].name == nullptr)
            return current;
        const char* name = fields[0].name;
        const struct {
            const char* field;
            int32_t reason;
        } table[] = {
            {"Account.ScreenName", 14},      {"Account.Password", 16},       {"password", 16},
            {"Account.EmailAddress", 17},    {"Account.Address.Country", 18}, {"Account.BirthDate", 19},
            {"Account.ParentalEmailAddress", 20},
        };
        if (std::strcmp(name, "email") == 0)
            return fields[0].code == 12 ? 11 : 17;
        for (const auto& row : table)
            if (std::strcmp(name, row.field) == 0)
                return row.reason;
        return current;
    }
    if (CsIsLinkFailure(error))
        return 7;
    switch (error) {
    case 122: return 16;
    case 160: return 11;
    case 161: return 12;
    case 192: return 13;
    case -165: return 22;
    default: return 2;
    }
}

int32_t ConnectionSys::AccountUpdateFailedReason(int32_t error)
{
    if (error == 21)
        return 15;
    if (error == 160)
        return 21;
    return 2;
}

int32_t ConnectionSys::PersonaRequestFailedReason(int32_t error)
{
    if (CsIsLinkFailure(error))
        return 7;
    switch (error) {
    case 21:
    case 101: return 24;
    case 102: return 25;
    case 103: return 26;
    case 105: return 27;
    case 107: return -1;
    case 120: return 28;
    case 121: return 29;
    case 122: return 30;
    case 123: return 31;
    case 180:
    case 182: return 36;
    case 181: return 37;
    default: return 2;
    }
}

bool IsAccountFieldReason(int32_t reason) { return reason >= 10 && reason <= 22; }

bool IsOnlineLoggedIn()
{
    ConnectionSys* cs = ConnectionSys::Get();
    return cs != nullptr && cs->GetState() == ConnectionSys::kLoggedIn && cs->Client()->HasConnectionManager() &&
           cs->Client()->ConnectionManagerState() == 5;
}

bool IsOnlineNotLoggedIn() { return !IsOnlineLoggedIn(); }

void LogoutIfConnected()
{
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->Logout();
}

bool IsOnlineConnecting()
{
    ConnectionSys* cs = ConnectionSys::Get();
    if (cs == nullptr)
        return false;
    const int32_t manager = cs->Client()->HasConnectionManager() ? cs->Client()->ConnectionManagerState() : 0;
    return (manager != 0 && manager != 5) || (cs->GetState() >= 2 && cs->GetState() <= 6);
}

int32_t GetConnectionReason()
{
    ConnectionSys* cs = ConnectionSys::Get();
    return cs != nullptr ? cs->GetReason() : 0;
}

void SetOnlineFrameHooks(OnlineFrameHook activeGameUpdate, OnlineFrameHook raceFlowUpdate)
{
    gActiveGameUpdate = activeGameUpdate;
    gRaceFlowUpdate = raceFlowUpdate;
}

void OnlineLayerUpdate()
{
    const uint32_t now = OnlineSessionMilliseconds();
    const uint32_t ms = now - gLastIdleMs;
    if (gActiveGameUpdate != nullptr)
        gActiveGameUpdate();
    if (gRaceFlowUpdate != nullptr)
        gRaceFlowUpdate();
    ConnectionSys* cs = ConnectionSys::Get();
    if (ms > 14 && cs != nullptr) {
        cs->Client()->Idle();
        gLastIdleMs = now;
    }
    cs = ConnectionSys::Get(); // the idle may have torn it down
    if (cs != nullptr && cs->GetState() == ConnectionSys::kLostWhileLoggedIn) {
        cs->SetStateForReport();
        cs->ReportState();
    }
    PollNetworkAvailability();
}
