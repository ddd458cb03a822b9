#pragma once
// The online login flow: takes the player from not logged in to logged in with a persona. It
// drives the connection (ConnectionSys), answers every question the login conversation asks
// (terms, e-mail and password, a new account with its birth date, country and persona), and
// shows the waiting and error dialogs. Online flows that need a login push it as a child.
//
// While a state or screen change of this flow is being carried out (until the screen it pushed
// reports its enter transition complete) every further transition is stored instead, a later one
// replacing an earlier one, and performed on the enter-complete event. A transition that shows
// no screen ends that time once the screen stack is idle again.
//
// Secrets: the typed e-mail and password are handed to the data layer's in-memory login values
// (never a saved row) and wiped from this flow when it goes; automatic login across runs uses the
// service's own stored login texts.
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/online/ConnectionSys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FEOnlineLoginStateManager : public FEStateManager, public ConnectionSysLoginEventListener {
public:
    // Entry variants (the creation type).
    enum Type : int32_t { kTypePlain = 0, kTypeInvitation = 2, kTypeRelogin = 3, kTypeFromFlow = 4 };
    // Data values.
    static constexpr int32_t kDataAutoLogin = 11000;
    static constexpr int32_t kDataEmail = 11014;
    static constexpr int32_t kDataPassword = 11015;
    static constexpr int32_t kDataStoredLogin = 11016;
    static constexpr int32_t kDataStoredShort = 11017;
    static constexpr size_t kTermsBytes = 0x40000;

    explicit FEOnlineLoginStateManager(int32_t type);
    ~FEOnlineLoginStateManager() override;

    virtual void CancelLogin();
    virtual void ShowStoredLoginNotice() { LeaveScreenAndReenterDeferred(37, 1); }
    virtual void Restart();

    // The flow's transitions, stored while busy.
    void PushScreenWithStateDeferred(int32_t screen, int32_t state, int32_t fade);
    void LeaveScreenToStateDeferred(int32_t state, int32_t code);
    void SwitchScreenDeferred(int32_t screen, int32_t state, int32_t delay, int32_t code);
    void SetStateAndEnterDeferred(int32_t state);
    void LeaveScreenAndReenterDeferred(int32_t state, int32_t code);
    void ExitDeferred();

    void OnEnterComplete() override;
    void Update() override;

    bool IsBusy() const { return mBusy; }
    // The stored transition kind (0 none, 1 push, 2 leave, 3 switch, 4 set state, 5 leave and
    // re-enter, 6 exit) and its state argument.
    int32_t DeferredKind() const { return mDeferred.kind; }
    int32_t DeferredState() const { return mDeferred.state; }
    int32_t LastLoginReason() const { return mLastReason; }
    const char* TermsText() const { return mTerms.empty() ? nullptr : mTerms.data(); }

protected:
    void Perform(int32_t kind, int32_t screen, int32_t state, int32_t arg, int32_t code);
    // Takes down this flow's message without buttons when it is on top; true when it went.
    bool CloseMessageDialog();
    // A screen switch that replaces the flow's message and current screen.
    void ReplaceScreen(int32_t screen, int32_t state, int32_t frameDelay, int32_t code);
    void Request(int32_t kind, int32_t screen, int32_t state, int32_t arg, int32_t code);

    struct Deferred {
        int32_t kind = 0;
        int32_t screen = -1;
        int32_t state = 0;
        int32_t arg = 0;
        int32_t code = 0;
    };
    // A screen that replaces the ones this flow left: pushed once they have gone.
    struct PendingPush {
        int32_t screen = -1;
        int32_t state = 0;
    };
    PendingPush mPendingPush;
    int32_t mLastReason = 0;
    int32_t mFadeBackState = -1;
    bool mRestartAfterBoot = false;
    bool mLoginStarted = false;
    bool mBusy = false;
    bool mTermsConsumed = false;
    bool mWaitForConnection = false;
    std::vector<char> mTerms;
    Deferred mDeferred;
};

class FEPCOnlineLoginStateManager final : public FEOnlineLoginStateManager, public FE::IKeyboardListener {
public:
    static constexpr size_t kEmailBytes = 128;
    static constexpr size_t kPasswordBytes = 32;
    static constexpr size_t kPersonaBytes = 16;
    static constexpr size_t kCountryCodeBytes = 4;
    static constexpr int32_t kDefaultBirthYear = 1980;

    explicit FEPCOnlineLoginStateManager(int32_t type);
    ~FEPCOnlineLoginStateManager() override;
    // The live PC flow, or null.
    static FEPCOnlineLoginStateManager* Get();

    // ---- the flow ----
    void Start() override;
    void EnterState() override;
    void OnDialogButton(int32_t button) override;
    void OnOptionSelected(int32_t a, int32_t b, int32_t c) override;
    void OnPadBack() override;
    void OnCommand(int32_t code) override;
    void OnScreenTick() override;
    void OnStateChanged() override;
    void OnChildExited(int32_t exitCode) override;
    void OnExitRequest() override { ExitDeferred(); }
    void OnScreenDestructed(int32_t screenId) override;
    // The terms screen shows this flow's terms text.
    void OnScreenConstructed(int32_t screenId) override;
    // The terms screen has shown the text (its buffer may go once the flow is back to waiting).
    void MarkTermsConsumed() { mTermsConsumed = true; }

    bool IsKeyboardActive() const;
    // The keyboard of a new persona's name: Enter is the name's answer, Esc goes back.
    void OnKeyboardDone(bool accepted, const char16_t* text) override;
    void StoreCredentials(const char* email, const char* password);
    void LoginWithStoredCredentials();

    // ---- the login conversation ----
    void OnLoggedIn() override;
    void OnTermsOfService(const char* text) override;
    void OnTermsOfServiceAgain(const char* text) override { OnTermsOfService(text); }
    void OnLoginEnded(int32_t reason) override;
    void OnAccountFieldsRequired(Vorn::AccountInfo* record) override;
    void OnLoggedOut() override;
    void OnCredentialsRequired() override;
    void OnNoticeWithValues(const char* const* names, int count) override;
    void OnNoticeRestart() override { LeaveScreenAndReenterDeferred(5, 1); }
    void StoreLoginTexts(const char* loginText, const char* shortText) override;
    const char* GetStoredLoginText() override;
    const char* GetStoredShortText() override;
    void OnCountryChoiceRequired(const Vorn::CountryList& list) override;
    void OnPersonaChoiceRequired(const Vorn::NameList& list) override;

    // The screens' answers (the hashed widget names) in the current state.
    void Answer(uint32_t answer);

    // ---- what the screens read ----
    int32_t BirthYear() const { return mBirthYear; }
    int32_t BirthMonth() const { return mBirthMonth; }
    int32_t BirthDay() const { return mBirthDay; }
    const char* Email() const { return mEmail; }
    size_t PasswordLength() const;
    const char* CountryCode() const { return mCountryCode; }
    const std::vector<std::string>& CountryNames() const { return mCountryNames; }
    const std::vector<std::string>& Personas() const { return mPersonas; }
    const std::vector<std::string>& KeptNames() const { return mKeptNames; }
    bool LoginAttempted() const { return mLoginAttempted; }
    int32_t EditField() const { return mField; }
    // The country of `index` chosen (once; later choices are ignored).
    void SelectCountry(int32_t index);
    // The persona screen's choices: log in as `name`; type a new name (state 23); ask to disable
    // `name` (state 38).
    void SelectPersona(const char* name);
    void StartPersonaName();
    void AskDisablePersona(const char* name);

private:
    void ShowStateDialog();
    void LoginScreenCommand(uint32_t command);
    void CreateAccountCommand(uint32_t command);
    // The keyboard's text as UTF-8, cut to size - 1 bytes (never inside a character).
    void TakeKeyboardText(char* out, size_t size) const;
    void OpenKeyboard(int32_t field, int32_t requestCode, int32_t mode, int32_t length);
    void CloseKeyboard();

    int32_t mBirthYear = kDefaultBirthYear;
    int32_t mBirthMonth = 1;
    int32_t mBirthDay = 1;
    char mEmail[kEmailBytes] = {};
    char mPassword[kPasswordBytes] = {};
    char mConfirm[kPasswordBytes] = {};
    char mCountryCode[kCountryCodeBytes + 1] = {};
    char mParentalEmail[128] = {};
    char mPersonaToDisable[32] = {};
    std::vector<std::string> mCountryCodes;
    std::vector<std::string> mCountryNames;
    std::vector<std::string> mPersonas;
    std::vector<std::string> mKeptNames;
    bool mLoginAttempted = false;
    bool mReasonShownAfterRelogin = false;
    bool mCountrySent = false;
    bool mKeyboardOpen = false;
    bool mKeyboardListening = false;
    int32_t mField = 0;
};

// Makes the PC login flow of a type; the caller pushes it with PushChildManager.
FEStateManager* CreatePCOnlineLoginStateManager(int32_t type);
