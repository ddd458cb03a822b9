#pragma once
// The game's side of the online-service connection: one state word the online layer reads to know
// whether the player is logged in, the reason code of the last failure (the client's error codes
// mapped to the game's), the login conversation carried from the client's connection manager to
// the login screens, and the deferred report of a connection lost while logged in. Also the
// per-frame online update that drives the client.
#include "packages/vorn/connmgr/ConnectionListener.h"

#include <cstdint>

// What the login screens are told.
class ConnectionSysLoginEventListener {
public:
    virtual ~ConnectionSysLoginEventListener() = default;
    virtual const char* GetStoredLoginText() { return ""; }
    virtual const char* GetStoredShortText() { return ""; }
    // The login text and the short text that follows it 1024 bytes later.
    virtual void StoreLoginTexts(const char* loginText, const char* shortText) { (void)loginText, (void)shortText; }
    virtual void OnCredentialsRequired() {}
    virtual void OnCountryChoiceRequired(const Vorn::CountryList& list) { (void)list; }
    virtual void OnTermsOfService(const char* text) { (void)text; }
    virtual void OnTermsOfServiceAgain(const char* text) { (void)text; }
    virtual void OnAccountFieldsRequired(Vorn::AccountInfo* record) { (void)record; }
    virtual void OnNoticeRestart() {}
    virtual void OnPersonaChoiceRequired(const Vorn::NameList& list) { (void)list; }
    virtual void OnNoticeWithValues(const char* const* names, int count) { (void)names, (void)count; }
    virtual void OnLoginEnded(int32_t reason) { (void)reason; }
    virtual void OnLoggedIn() {}
    virtual void OnLoggedOut() {}
};

// What the online front end is told of a disconnection.
class ConnectionSysDisconnectEventListener {
public:
    virtual ~ConnectionSysDisconnectEventListener() = default;
    virtual void OnDisconnected(bool hadActiveGame) = 0;
};

// The client's connection manager as ConnectionSys drives it.
class IOnlineConnectionClient {
public:
    virtual ~IOnlineConnectionClient() = default;
    // The client does all its work here and calls the listeners from inside it.
    virtual void Idle() = 0;
    virtual bool HasConnectionManager() = 0;
    // 0: idle, 5: connected.
    virtual int32_t ConnectionManagerState() = 0;
    virtual void Connect(int32_t loginKind, const char* loginText, const char* shortText) = 0;
    virtual void Disconnect(int32_t reason, const char* text) = 0;
    virtual void Continue() = 0;
    // The login conversation's answers; a client without them ignores them.
    virtual void Login(const char* email, const char* password) { (void)email, (void)password; }
    // As Login, asking the service for a saved login as well (what a later reconnect logs in with).
    virtual void LoginKeepingSavedLogin(const char* email, const char* password) { Login(email, password); }
    virtual void SubmitAccount(const Vorn::AccountInfo& account) { (void)account; }
    virtual void BeginAccountCreation() {}
    virtual void CancelAccountCreation() {}
    virtual void Retry() {}
    virtual void AcceptTerms() {}
    virtual void AnswerTextRequest(const char* text) { (void)text; }
    virtual void SelectCountry(const char* code) { (void)code; }
    virtual void AddPersona(const Vorn::PersonaRecord& persona) { (void)persona; }
    virtual void SelectPersona(const char* name) { (void)name; }
    virtual void DisablePersona(const char* name) { (void)name; }
};

class ConnectionSys : public Vorn::ConnectionListener {
public:
    enum State : int32_t {
        kBuilt = 0,
        kStarted = 1,
        kConnecting = 2,
        kLoggingOut = 3,
        kCreatingAccount = 6,
        kLoggedIn = 7,
        kFailed = 8,
        kLostWhileLoggedIn = 10,
        kReportingLoss = 11,
        kLoggedOut = 12,
    };
    static constexpr int kPersonaNames = 10;
    static constexpr int kPersonaNameBytes = 32;
    static constexpr int32_t kReasonBarred = 25;

    // The single instance over `client` (state 1, listening); false when one exists.
    static bool Create(IOnlineConnectionClient* client);
    static void Destroy();
    static ConnectionSys* Get();

    static bool SetLoginListener(ConnectionSysLoginEventListener* listener);
    static bool ReplaceLoginListener(ConnectionSysLoginEventListener* listener);
    static bool ClearLoginListener(ConnectionSysLoginEventListener* listener);
    static bool SetDisconnectListener(ConnectionSysDisconnectEventListener* listener);
    static bool ClearDisconnectListener(ConnectionSysDisconnectEventListener* listener);

    using Callback = void (*)();
    void SetCallbacks(Callback loggedIn, Callback disconnected);

    void Connect();
    void ConnectWithStoredLogin();
    void Continue();
    void Logout();
    // The login screens' answers, each forwarded to the client's connection manager.
    void Login(const char* email, const char* password) { mClient->Login(email, password); }
    void LoginKeepingSavedLogin(const char* email, const char* password)
    {
        mClient->LoginKeepingSavedLogin(email, password);
    }
    // The account record as the account-fields notification gave it, filled in by the player.
    void SubmitAccountRecord(const Vorn::AccountInfo& record);
    // A new account from its values (the third text is not used); the birth date as month, day,
    // year.
    void CreateAccount(const char* screenName, const char* password, const char* third, int32_t birthYear,
                       int32_t birthMonth, int32_t birthDay, const char* countryCode, const char* parentalEmail);
    void BeginAccountCreation()
    {
        mState = kCreatingAccount;
        mClient->BeginAccountCreation();
    }
    void CancelAccountCreation() { mClient->CancelAccountCreation(); }
    void Retry() { mClient->Retry(); }
    void AcceptTerms() { mClient->AcceptTerms(); }
    void AnswerTextRequest(const char* text) { mClient->AnswerTextRequest(text); }
    void SelectCountry(const char* code) { mClient->SelectCountry(code); }
    void CreatePersona(const char* name);
    void SelectPersona(const char* name) { mClient->SelectPersona(name); }
    void DisablePersona(const char* name) { mClient->DisablePersona(name); }
    // Once the account's restrictions are known (at once when nothing reads them): barred
    // accounts are logged out (reason 25).
    void CompleteLogin(bool barred);
    // The terms text from the client: the first time as the terms, later as the terms again.
    void OnTermsText(const char* text, int32_t version);
    void OnAccountFailedWithoutFields(int32_t error) { OnCreateAccountFailed(error, 0, nullptr); }
    // The deferred report of the current state.
    void ReportState();

    int32_t GetState() const { return mState; }
    int32_t GetReason() const { return mReason; }
    bool HadActiveGame() const { return mHadActiveGame; }
    const char* PersonaName(int i) const { return mPersonaNames[i]; }
    IOnlineConnectionClient* Client() const { return mClient; }
    // The online update takes up a loss deferred from the client's notification (state 10 → 11).
    void SetStateForReport() { mState = kReportingLoss; }

    // ---- the connection manager's notifications ----
    void Reserved0(int32_t, int32_t) override {}
    void OnLoggedIn(const char* loginInfo) override;
    void OnLocalConnected() override {}
    void OnOffline() override {}
    void OnDisconnected() override;
    void OnConnectFailed(int32_t code) override;
    void OnLocalStartFailed(int32_t) override {}
    void OnConnectionLost(int32_t code) override;
    void OnRequestFailed(int32_t) override {}
    void OnCreateAccountFailed(int32_t code, int count, const Vorn::FieldError* fields) override;
    void OnAddPersonaFailed(int32_t code) override;
    void OnLoginFailed(int32_t code, int count, const Vorn::FieldError* fields) override;
    void OnLoginPersonaFailed(int32_t) override {}
    void OnDisablePersonaFailed(int32_t) override {}
    void OnLoginRequired() override;
    void Reserved15() override {}
    void OnCountryList(const Vorn::CountryList& countries) override;
    void OnTermsOfService(const char* text) override;
    void OnAccountInfoRequired(Vorn::AccountInfo* account) override;
    void OnParentalEmailRequired(Vorn::AccountInfo*) override {}
    void Reserved21(int32_t) override {}
    void OnPersonaList(const Vorn::NameList& personas) override;
    void OnPersonaSuggestions(const Vorn::NameList& suggestions, const Vorn::PersonaRecord* persona) override;
    void Reserved24(int32_t, int32_t, int32_t) override {}
    void Reserved25(int32_t, int32_t, int32_t, int32_t) override {}

    // The reason tables.
    static int32_t ConnectFailedReason(int32_t error);
    static int32_t LoginFailedReason(int32_t error, bool loggedIn);
    // `current` when the fields name none of the mapped fields.
    static int32_t AccountRequestFailedReason(int32_t error, int count, const Vorn::FieldError* fields, int32_t current);
    static int32_t AccountUpdateFailedReason(int32_t error);
    // -1 for 107: no reason, the connection manager continues.
    static int32_t PersonaRequestFailedReason(int32_t error);

private:
    explicit ConnectionSys(IOnlineConnectionClient* client) : mClient(client) {}
    void SetError();

    IOnlineConnectionClient* mClient;
    int32_t mState = kBuilt;
    int32_t mReason = 0;
    char mPersonaNames[kPersonaNames][kPersonaNameBytes] = {};
    const char* mPersonaPointers[kPersonaNames] = {};
    int32_t mTermsVersion = 0;
    bool mTermsShown = false;
    bool mHadActiveGame = false;
    Callback mLoggedIn = nullptr;
    Callback mDisconnected = nullptr;
};

// True for reasons 10 to 22 (a field of the account form).
bool IsAccountFieldReason(int32_t reason);
bool IsOnlineLoggedIn();
bool IsOnlineNotLoggedIn();
bool IsOnlineConnecting();
// Logs out when ConnectionSys exists.
void LogoutIfConnected();
int32_t GetConnectionReason();

// The per-frame online update: the active game's and the race flow's updates (when installed),
// the client's idle when more than 14 ms have passed since the last one, and the deferred report
// of a connection lost while logged in, then the network availability poll. The millisecond ticks
// come from the online tick source.
using OnlineFrameHook = void (*)();
void SetOnlineFrameHooks(OnlineFrameHook activeGameUpdate, OnlineFrameHook raceFlowUpdate);
void OnlineLayerUpdate();
