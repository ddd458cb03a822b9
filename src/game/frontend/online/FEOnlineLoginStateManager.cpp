#include "game/frontend/online/FEOnlineLoginStateManager.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/DALManager.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/frontend/online/FEOnlineTOS.h"
#include "game/frontend/online/PCOnlineLoginScreens.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/services/AccountService.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

FEPCOnlineLoginStateManager* gPCLogin = nullptr;

constexpr uint32_t kConnectingKey = 0xB920C156;

// Copies at most size - 1 bytes and terminates.
void CopyCut(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

// Clears a buffer that held a secret so the compiler cannot drop the stores.
void Wipe(char* p, size_t n)
{
    volatile char* v = p;
    for (size_t i = 0; i < n; ++i)
        v[i] = 0;
}

void MessageOnly(uint32_t key)
{
    FE::FEDialogConfig::CreateMessageOnly(FEDialogText(key));
    FEDialogShow(0);
}

int32_t DataInt(int32_t id)
{
    int32_t v = 0;
    DALManager::Get().GetInt(id, &v);
    return v;
}

void DataString(int32_t id, char* out, int32_t size)
{
    out[0] = '\0';
    DALManager::Get().GetString(id, out, size);
    out[size - 1] = '\0';
}

// The main-menu tree screen (39, else 40) told `name`.
void TellMenuTree(const char* name)
{
    FEScreenManager& screens = FEScreenManager::Get();
    FE::MoxMenuScreen* tree = screens.FindScreen(39);
    if (tree == nullptr)
        tree = screens.FindScreen(40);
    if (tree != nullptr)
        tree->CallScreenFunction(name, nullptr, 0, 0);
}

bool IsLoginScreen(int32_t id)
{
    return id == 16 || id == 19 || id == 26 || id == 27 || id == 28 || id == 29 || id == 31;
}

uint32_t Hash(const char* s) { return bStringHash(s); }

} // namespace

// ---- the shared flow ----

FEOnlineLoginStateManager::FEOnlineLoginStateManager(int32_t type) : FEStateManager(type) {}

FEOnlineLoginStateManager::~FEOnlineLoginStateManager()
{
    ConnectionSys::ClearLoginListener(this);
    // The online manager takes the role back.
    if (FEOnlineManager* online = FEOnlineManager::Get())
        if (!ConnectionSys::SetLoginListener(online))
            ConnectionSys::ReplaceLoginListener(online);
    if (!mTerms.empty())
        Wipe(mTerms.data(), mTerms.size());
}

void FEOnlineLoginStateManager::CancelLogin()
{
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->Logout();
    ConnectionSys::ClearLoginListener(this);
    ExitDeferred();
}

void FEOnlineLoginStateManager::Restart()
{
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->Connect();
    SetStateAndEnterDeferred(0);
}

bool FEOnlineLoginStateManager::CloseMessageDialog() { return FEOnlineCloseMessageDialog(); }

void FEOnlineLoginStateManager::ReplaceScreen(int32_t screen, int32_t state, int32_t frameDelay, int32_t code)
{
    FEScreenManager& screens = FEScreenManager::Get();
    if (screens.Building() != 0 || !screens.IsIdle()) {
        // The framework leaves the current screen and brings the new one once the stack settles.
        SwitchScreen(screen, state, frameDelay, code);
        return;
    }
    // The new screen takes the place of what this flow shows: its waiting message and its
    // current screen leave first.
    int32_t below = screens.Depth() - 1;
    bool left = false;
    if (CloseMessageDialog()) {
        --below;
        left = true;
    }
    FE::MoxMenuScreen* current = below >= 0 ? screens.At(below) : nullptr;
    if (current != nullptr && current->GetId() == GetCurrentScreen())
        left = screens.LeaveScreen(code) || left;
    if (!left) {
        PushScreenWithState(screen, state, -1);
        return;
    }
    // It comes once they have gone: pushed while one of them is still on the stack it would take
    // a screen level that the one going frees as it pops, and its movie would go with it.
    mPendingPush = PendingPush{screen, state};
}

void FEOnlineLoginStateManager::Perform(int32_t kind, int32_t screen, int32_t state, int32_t arg, int32_t code)
{
    // A waiting message (a dialog without buttons) is this flow's to close: every transition
    // away from it takes it down first, so no message is left under the next screen.
    switch (kind) {
    case 1: PushScreenWithState(screen, state, arg); break;
    case 2:
        CloseMessageDialog();
        LeaveScreenToState(state, code);
        break;
    case 3: ReplaceScreen(screen, state, arg, code); break;
    case 4: SetStateAndEnter(state); break;
    case 5:
        CloseMessageDialog();
        LeaveScreenAndReenter(state, code);
        break;
    case 6:
        CloseMessageDialog();
        Exit();
        break;
    default: break;
    }
}

void FEOnlineLoginStateManager::Request(int32_t kind, int32_t screen, int32_t state, int32_t arg, int32_t code)
{
    if (mBusy) {
        mDeferred = Deferred{kind, screen, state, arg, code};
        return;
    }
    mBusy = true;
    Perform(kind, screen, state, arg, code);
}

void FEOnlineLoginStateManager::PushScreenWithStateDeferred(int32_t screen, int32_t state, int32_t fade)
{
    Request(1, screen, state, fade, 0);
}
void FEOnlineLoginStateManager::LeaveScreenToStateDeferred(int32_t state, int32_t code) { Request(2, -1, state, 0, code); }
void FEOnlineLoginStateManager::SwitchScreenDeferred(int32_t screen, int32_t state, int32_t delay, int32_t code)
{
    Request(3, screen, state, delay, code);
}
void FEOnlineLoginStateManager::SetStateAndEnterDeferred(int32_t state) { Request(4, -1, state, 0, 0); }
void FEOnlineLoginStateManager::LeaveScreenAndReenterDeferred(int32_t state, int32_t code)
{
    Request(5, -1, state, 0, code);
}
void FEOnlineLoginStateManager::ExitDeferred() { Request(6, -1, 0, 0, 0); }

void FEOnlineLoginStateManager::OnEnterComplete()
{
    mBusy = false;
    if (mDeferred.kind != 0) {
        const Deferred d = mDeferred;
        mDeferred = Deferred{};
        Request(d.kind, d.screen, d.state, d.arg, d.code);
        return;
    }
    if (GetState() == 1)
        if (ConnectionSys* cs = ConnectionSys::Get())
            cs->AcceptTerms();
}

void FEOnlineLoginStateManager::Update()
{
    // A transition that pushed no screen hears no enter-complete event: the busy time ends once
    // the stack has nothing queued or entering and no transition of this flow waits.
    FEScreenManager& screens = FEScreenManager::Get();
    if (mPendingPush.screen >= 0 && screens.IsIdle() && GetStatus() == kStatusNone) {
        const PendingPush push = mPendingPush;
        mPendingPush = PendingPush{};
        PushScreenWithState(push.screen, push.state, -1);
    }
    if (mBusy && mPendingPush.screen < 0 && screens.IsIdle() && screens.Entering() == 0 && !HasPendingState() &&
        GetStatus() == kStatusNone && GetChild() == nullptr)
        OnEnterComplete();
    // The screens' per-frame work of this flow (the live keyboard text, the wait for a
    // connection).
    OnScreenTick();
}

// ---- the PC flow ----

FEPCOnlineLoginStateManager::FEPCOnlineLoginStateManager(int32_t type) : FEOnlineLoginStateManager(type)
{
    gPCLogin = this;
    FE::RegisterPCOnlineLoginScreens();
    FE::RegisterOnlineTextScreens();
}

FEPCOnlineLoginStateManager::~FEPCOnlineLoginStateManager()
{
    Wipe(mPassword, sizeof mPassword);
    Wipe(mConfirm, sizeof mConfirm);
    Wipe(mEmail, sizeof mEmail);
    if (mKeyboardListening)
        FE::FEKeyboard::Get().SetListener(nullptr);
    mKeyboardListening = false;
    if (mKeyboardOpen)
        FE::FEKeyboard::Get().Cancel();
    FEScreenManager::Get().inputFlag = true;
    if (!(GetType() == kTypeFromFlow && IsOnlineLoggedIn()))
        TellMenuTree("FadeFront");
    if (gPCLogin == this)
        gPCLogin = nullptr;
}

FEPCOnlineLoginStateManager* FEPCOnlineLoginStateManager::Get() { return gPCLogin; }

FEStateManager* CreatePCOnlineLoginStateManager(int32_t type) { return new FEPCOnlineLoginStateManager(type); }

bool FEPCOnlineLoginStateManager::IsKeyboardActive() const { return mKeyboardOpen && FE::FEKeyboard::Get().IsActive(); }

size_t FEPCOnlineLoginStateManager::PasswordLength() const { return strnlen(mPassword, sizeof mPassword); }

void FEPCOnlineLoginStateManager::StoreCredentials(const char* email, const char* password)
{
    // The data layer keeps these two for the run only.
    DALManager::Get().SetString(kDataEmail, email);
    DALManager::Get().SetString(kDataPassword, password);
}

void FEPCOnlineLoginStateManager::LoginWithStoredCredentials()
{
    char email[kEmailBytes], password[kPasswordBytes + 1];
    DataString(kDataEmail, email, sizeof email);
    DataString(kDataPassword, password, sizeof password);
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->Login(email, password);
    Wipe(password, sizeof password);
}

void FEPCOnlineLoginStateManager::Start()
{
    if (!ConnectionSys::ReplaceLoginListener(this))
        ConnectionSys::SetLoginListener(this);
    TellMenuTree("FadeBack");
    FEScreenManager::Get().inputFlag = false;
    if (IsOnlineLoggedIn()) {
        if (GetType() == kTypeRelogin) {
            if (ConnectionSys* cs = ConnectionSys::Get())
                cs->Logout();
            SetStateAndEnterDeferred(3);
        } else {
            ExitDeferred();
        }
        return;
    }
    if (GetType() != kTypeInvitation) {
        if (IsOnlineConnecting()) {
            mWaitForConnection = true;
            SetStateAndEnterDeferred(14);
        } else {
            Restart();
        }
        return;
    }
    mLoginStarted = true;
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->ConnectWithStoredLogin();
}

void FEPCOnlineLoginStateManager::OnStateChanged()
{
    const int32_t state = GetState();
    if (state == 39 || state == 41) {
        ExitDeferred();
        return;
    }
    if (state == 19) {
        // The country screen reads the lists this flow keeps.
        PushScreenWithState(31, 20, -1);
    }
}

void FEPCOnlineLoginStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (GetState() == 40)
        ExitDeferred();
}

void FEPCOnlineLoginStateManager::OnScreenConstructed(int32_t screenId)
{
    if (screenId == FE::FEOnlineTOS::kScreenId && !mTerms.empty())
        FE::SetTOSText(mTerms.data());
}

void FEPCOnlineLoginStateManager::OnScreenDestructed(int32_t screenId)
{
    (void)screenId;
    if (GetState() == mFadeBackState)
        if (FE::MoxMenuScreen* top = FEScreenManager::Get().Top(); top != nullptr && IsLoginScreen(top->GetId()))
            top->CallScreenFunction("MyFadeFront", nullptr, 0, 0);
    if ((GetState() == 0 || GetState() == 41) && mTermsConsumed && !mTerms.empty()) {
        Wipe(mTerms.data(), mTerms.size());
        std::vector<char>().swap(mTerms);
    }
}

void FEPCOnlineLoginStateManager::EnterState()
{
    FEScreenManager& screens = FEScreenManager::Get();
    FE::MoxMenuScreen* top = screens.Top();
    if (top != nullptr && IsLoginScreen(top->GetId())) {
        top->CallScreenFunction("MyFadeBack", nullptr, 0, 0);
        mFadeBackState = GetState();
    } else {
        mFadeBackState = -1;
    }
    ShowStateDialog();
}

void FEPCOnlineLoginStateManager::ShowStateDialog()
{
    switch (GetState()) {
    case 0:
    case 1:
    case 14: MessageOnly(kConnectingKey); break;
    case 3: MessageOnly(0xA73FC705); break;
    case 4: FEDialogTwoButtons(0x4A25CBF0, 0); break;
    case 5: FEDialogOneButton(0xF74A0817, 0, 0); break;
    case 7: FEDialogMessageOnlyWithValue(0x1B513681, 0); break;
    case 9: FEDialogOneButton(0xEA98F7B3, 0, 0); break;
    case 12:
    case 17:
    case 18: FEDialogTwoButtons(0xDD6DCFB8, 0); break;
    case 13: FEDialogMessageOnlyWithValue(0x74A611F2, 0); break;
    case 15: FEDialogOneButton(0x6829DFE7, 0, 0); break;
    case 16: FEDialogOneButton(0x795E61D0, 0, 0); break;
    case 24: FEDialogOneButton(0xA09BBCED, 0, 0); break;
    case 25: FEDialogOneButton(0xEB89551B, 0, 0); break;
    case 26: FEDialogOneButton(0x371B340F, 0, 0); break;
    case 27: FEDialogOneButton(0xB178A6F6, 0, 0); break;
    case 30: FEDialogMessageOnlyWithValue(0x0DA31A9E, 0); break;
    case 31: FEDialogOneButton(0x46716429, 0, 0); break;
    case 33: FEDialogMessageOnlyWithValue(0x27812991, 0); break;
    case 34: FEDialogOneButton(0xBE9CB61C, 0, 0); break;
    case 36: FEDialogMessageOnlyWithValue(0xDE4F184B, 0); break;
    case 37: FEDialogOneButton(0x21CBEBF6, 0, 0); break;
    case 42: FEDialogOneButton(FE::PCLoginReasonTextKey(mLastReason), 0, 0); break;
    default: break;
    }
}

void FEPCOnlineLoginStateManager::OnDialogButton(int32_t button) { Answer(uint32_t(button)); }

void FEPCOnlineLoginStateManager::OnOptionSelected(int32_t a, int32_t b, int32_t c)
{
    (void)b, (void)c;
    if (GetState() == 20) {
        SelectCountry(a);
        return;
    }
    Answer(uint32_t(a));
}

void FEPCOnlineLoginStateManager::SelectCountry(int32_t index)
{
    if (mCountrySent || index < 0 || size_t(index) >= mCountryCodes.size())
        return;
    CopyCut(mCountryCode, sizeof mCountryCode, mCountryCodes[size_t(index)].c_str());
    mCountrySent = true;
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->SelectCountry(mCountryCode);
}

void FEPCOnlineLoginStateManager::SelectPersona(const char* name)
{
    LeaveScreenAndReenterDeferred(0, 1);
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->SelectPersona(name);
}

void FEPCOnlineLoginStateManager::StartPersonaName()
{
    if (FE::PCOnlinePersona* persona = FE::PCOnlinePersona::Get())
        persona->StartEnteringName();
    OpenKeyboard(0, 0, 5, int32_t(kPersonaBytes));
    // The name ends with the keyboard's Enter (the state's answer) or Esc (back).
    FE::FEKeyboard::Get().SetListener(this);
    mKeyboardListening = true;
    SetState(23);
}

void FEPCOnlineLoginStateManager::OnKeyboardDone(bool accepted, const char16_t* text)
{
    (void)text;
    if (GetState() != 23)
        return;
    if (accepted)
        Answer(0);
    else
        OnPadBack();
}

void FEPCOnlineLoginStateManager::AskDisablePersona(const char* name)
{
    CopyCut(mPersonaToDisable, sizeof mPersonaToDisable, name);
    LeaveScreenAndReenterDeferred(38, 1);
}

void FEPCOnlineLoginStateManager::Answer(uint32_t answer)
{
    ConnectionSys* cs = ConnectionSys::Get();
    switch (GetState()) {
    case 0:
    case 1:
    case 3:
    case 7:
    case 13:
    case 14:
    case 15:
    case 30:
    case 33:
    case 36: CancelLogin(); return;
    case 2:
        if (answer == Hash("Accept"))
            LeaveScreenAndReenterDeferred(1, 1);
        else
            LeaveScreenAndReenterDeferred(4, 1);
        return;
    case 4:
        if (answer == 1) {
            DALManager::Get().SetInt(kDataAutoLogin, 0);
            CancelLogin();
        } else {
            SwitchScreenDeferred(19, 2, 1, 1);
        }
        return;
    case 5:
        if (cs != nullptr)
            cs->Retry();
        LeaveScreenAndReenterDeferred(0, 1);
        return;
    case 6: LoginScreenCommand(answer); return;
    case 8:
        if (answer == Hash("mContent.option_useExistingAccount")) {
            SwitchScreenDeferred(28, 6, 1, 1);
            mLoginAttempted = false;
        } else if (answer == Hash("mContent.option_createNewAccount")) {
            LeaveScreenAndReenterDeferred(7, 1);
            if (cs != nullptr)
                cs->BeginAccountCreation();
        } else if (answer == Hash("mContent.option_cancel")) {
            SetStateAndEnterDeferred(17);
        }
        return;
    case 9: ExitDeferred(); return;
    case 11: CreateAccountCommand(answer); return;
    case 12:
        if (answer == 1)
            CancelLogin();
        else
            SwitchScreenDeferred(16, 11, 1, 1);
        return;
    case 16: LeaveScreenToStateDeferred(6, 1); return;
    case 17:
        if (answer == 1)
            CancelLogin();
        else
            LeaveScreenToStateDeferred(8, 1);
        return;
    case 18:
        if (answer == 1)
            CancelLogin();
        else
            LeaveScreenToStateDeferred(21, 1);
        return;
    case 23: {
        char name[kPersonaBytes + 1];
        TakeKeyboardText(name, sizeof name);
        CloseKeyboard();
        if (cs != nullptr)
            cs->CreatePersona(name);
        return;
    }
    case 24:
    case 25:
    case 26:
    case 27: LeaveScreenToStateDeferred(11, 1); return;
    case 28:
        if (answer != Hash("WIDGET_GROUP_1"))
            LeaveScreenAndReenterDeferred(13, 1);
        return;
    case 29:
        if (answer == Hash("WIDGET_GROUP_2"))
            LeaveScreenAndReenterDeferred(30, 1);
        return;
    case 31:
    case 34:
        SwitchScreenDeferred(28, 6, 1, 1);
        mLoginAttempted = false;
        return;
    case 35:
        if (answer == Hash("WIDGET_GROUP_2"))
            LeaveScreenAndReenterDeferred(36, 1);
        return;
    case 37: LoginWithStoredCredentials(); return;
    case 38:
        if (cs != nullptr) {
            if (answer == 1)
                cs->DisablePersona(mPersonaToDisable);
            else
                cs->Continue();
        }
        return;
    case 42: {
        if (GetType() == kTypeRelogin)
            mReasonShownAfterRelogin = true;
        const int32_t r = mLastReason;
        if (r == 2 || r == 5 || r == 22 || r == 35 || r == 36 || r == 37) {
            CancelLogin();
            return;
        }
        const bool keep = r == 10 || r == 11 || r == 12 || r == 14 || (r >= 16 && r <= 20);
        if (!keep)
            DALManager::Get().SetInt(kDataAutoLogin, 0);
        if (cs != nullptr)
            cs->Continue();
        return;
    }
    default: return;
    }
}

void FEPCOnlineLoginStateManager::OnPadBack()
{
    ConnectionSys* cs = ConnectionSys::Get();
    switch (GetState()) {
    case 0:
    case 1:
    case 3:
    case 13:
    case 14:
    case 15:
    case 20:
    case 30:
    case 33:
    case 35:
    case 36: CancelLogin(); return;
    case 6:
        CloseKeyboard();
        SwitchScreenDeferred(27, 8, 1, 1);
        return;
    case 9: ExitDeferred(); return;
    case 11: LeaveScreenAndReenterDeferred(12, 1); return;
    case 21: SetStateAndEnterDeferred(18); return;
    case 23:
        CloseKeyboard();
        if (FE::PCOnlinePersona* persona = FE::PCOnlinePersona::Get())
            persona->StopEnteringName();
        SetState(21);
        return;
    case 24:
    case 25:
    case 26:
    case 27: LeaveScreenToStateDeferred(11, 1); return;
    case 28:
        LeaveScreenAndReenterDeferred(7, 1);
        DALManager::Get().SetInt(kDataAutoLogin, 0);
        if (cs != nullptr)
            cs->CancelAccountCreation();
        return;
    case 29:
    case 31:
    case 34:
        SwitchScreenDeferred(28, 6, 1, 1);
        mLoginAttempted = false;
        return;
    case 37: LoginWithStoredCredentials(); return;
    default: return;
    }
}

void FEPCOnlineLoginStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc && IsKeyboardActive())
        OnPadBack();
}

void FEPCOnlineLoginStateManager::TakeKeyboardText(char* out, size_t size) const
{
    const std::u16string text = FE::FEKeyboard::Get().GetText();
    size_t n = 0;
    for (char16_t c : text) {
        char bytes[3];
        size_t len;
        if (c < 0x80) {
            bytes[0] = char(c);
            len = 1;
        } else if (c < 0x800) {
            bytes[0] = char(0xC0 | (c >> 6));
            bytes[1] = char(0x80 | (c & 0x3F));
            len = 2;
        } else {
            bytes[0] = char(0xE0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            len = 3;
        }
        if (n + len > size - 1)
            break;
        std::memcpy(out + n, bytes, len);
        n += len;
    }
    out[n] = '\0';
}

void FEPCOnlineLoginStateManager::OpenKeyboard(int32_t field, int32_t requestCode, int32_t mode, int32_t length)
{
    mField = field;
    FE::FEKeyboard::Get().Activate(requestCode, mode, length);
    mKeyboardOpen = true;
}

void FEPCOnlineLoginStateManager::CloseKeyboard()
{
    if (mKeyboardListening)
        FE::FEKeyboard::Get().SetListener(nullptr);
    mKeyboardListening = false;
    if (mKeyboardOpen && FE::FEKeyboard::Get().IsActive())
        FE::FEKeyboard::Get().Cancel();
    mKeyboardOpen = false;
}

void FEPCOnlineLoginStateManager::LoginScreenCommand(uint32_t command)
{
    FE::PCOnlineLogin* screen = FE::PCOnlineLogin::Get();
    if (command == Hash("mContent.option_email") || command == Hash("mContent.option_password")) {
        const bool email = command == Hash("mContent.option_email");
        if (IsKeyboardActive()) {
            if (email)
                TakeKeyboardText(mEmail, sizeof mEmail);
            else
                TakeKeyboardText(mPassword, sizeof mPassword);
            CloseKeyboard();
            if (screen != nullptr) {
                screen->ShowFieldText(email ? 0 : 1, email ? mEmail : mPassword);
                screen->ShowUnderline(email ? 0 : 1, false);
            }
        } else {
            OpenKeyboard(email ? 0 : 1, email ? 25 : 32, 0, 128);
            if (screen != nullptr)
                screen->ShowUnderline(mField, true);
        }
        return;
    }
    if (command == Hash("mContent.option_login")) {
        LeaveScreenAndReenterDeferred(0, 1);
        StoreCredentials(mEmail, mPassword);
        if (ConnectionSys* cs = ConnectionSys::Get())
            cs->Login(mEmail, mPassword);
        mLoginAttempted = true;
    } else if (command == Hash("mContent.option_cancel")) {
        CancelLogin();
    } else if (command == Hash("mContent.option_forgotPassword")) {
        SetStateAndEnterDeferred(16);
    }
}

void FEPCOnlineLoginStateManager::CreateAccountCommand(uint32_t command)
{
    FE::PCCreateAccount* screen = FE::PCCreateAccount::Get();
    struct Field {
        const char* name;
        int32_t field;
        int32_t request;
        int32_t mode;
    };
    static constexpr Field kFields[] = {
        {"mContent.option_email", 0, 25, 0},         {"mContent.option_password", 1, 28, 0},
        {"mContent.option_confirmPassword", 2, 28, 0}, {"mContent.option_day", 3, 0, 6},
        {"mContent.option_month", 4, 0, 6},          {"mContent.option_year", 5, 0, 6},
    };
    for (const Field& f : kFields) {
        if (command != Hash(f.name))
            continue;
        if (!IsKeyboardActive()) {
            OpenKeyboard(f.field, f.request, f.mode, 128);
            if (screen != nullptr)
                screen->ShowUnderline(f.field, true);
            return;
        }
        char text[kEmailBytes];
        switch (f.field) {
        case 0: TakeKeyboardText(mEmail, sizeof mEmail); CopyCut(text, sizeof text, mEmail); break;
        case 1: TakeKeyboardText(mPassword, sizeof mPassword); CopyCut(text, sizeof text, mPassword); break;
        case 2: TakeKeyboardText(mConfirm, sizeof mConfirm); CopyCut(text, sizeof text, mConfirm); break;
        default: {
            TakeKeyboardText(text, 12);
            const int32_t value = int32_t(std::strtol(text, nullptr, 10));
            (f.field == 3 ? mBirthDay : f.field == 4 ? mBirthMonth : mBirthYear) = value;
            break;
        }
        }
        CloseKeyboard();
        if (screen != nullptr) {
            screen->ShowFieldText(f.field, text);
            screen->ShowUnderline(f.field, false);
        }
        Wipe(text, sizeof text);
        return;
    }
    if (command == Hash("mContent.option_submit")) {
        if (std::strncmp(mPassword, mConfirm, sizeof mPassword) != 0) {
            SetStateAndEnterDeferred(24);
            return;
        }
        if (screen != nullptr) {
            // The form's own date fields hold what the player sees; untouched ones keep ours.
            char text[16];
            if (screen->CallScreenFunction("GetBirthDay", text, sizeof text, 0) && text[0] != '\0')
                mBirthDay = int32_t(std::strtol(text, nullptr, 10));
            if (screen->CallScreenFunction("GetBirthMonth", text, sizeof text, 0) && text[0] != '\0')
                mBirthMonth = int32_t(std::strtol(text, nullptr, 10));
            if (screen->CallScreenFunction("GetBirthYear", text, sizeof text, 0) && text[0] != '\0')
                mBirthYear = int32_t(std::strtol(text, nullptr, 10));
        }
        LeaveScreenAndReenterDeferred(13, 1);
        StoreCredentials(mEmail, mPassword);
        if (ConnectionSys* cs = ConnectionSys::Get())
            cs->CreateAccount(mEmail, mPassword, "", mBirthYear, mBirthMonth, mBirthDay, mCountryCode, mParentalEmail);
    } else if (command == Hash("mContent.option_cancel")) {
        LeaveScreenAndReenterDeferred(12, 1);
    }
}

void FEPCOnlineLoginStateManager::OnScreenTick()
{
    if (GetState() == 14 && mWaitForConnection && !IsOnlineConnecting()) {
        mWaitForConnection = false;
        ExitDeferred();
        return;
    }
    if (!IsKeyboardActive())
        return;
    char text[kEmailBytes];
    TakeKeyboardText(text, sizeof text);
    if (GetState() == 6) {
        if (FE::PCOnlineLogin* s = FE::PCOnlineLogin::Get())
            s->ShowFieldText(mField, text);
    } else if (GetState() == 11) {
        if (FE::PCCreateAccount* s = FE::PCCreateAccount::Get())
            s->ShowFieldText(mField, text);
    } else if (GetState() == 23) {
        if (FE::PCOnlinePersona* s = FE::PCOnlinePersona::Get())
            s->ShowName(text);
    }
    Wipe(text, sizeof text);
}

// ---- the login conversation ----

void FEPCOnlineLoginStateManager::OnLoggedIn()
{
    ConnectionSys::ClearLoginListener(this);
    LeaveScreenAndReenterDeferred(9, 1);
}

void FEPCOnlineLoginStateManager::OnTermsOfService(const char* text)
{
    // A terms text is cut at its buffer.
    mTerms.assign(kTermsBytes, '\0');
    CopyCut(mTerms.data(), mTerms.size(), text);
    mTermsConsumed = false;
    SwitchScreenDeferred(19, 2, 1, 1);
}

void FEPCOnlineLoginStateManager::OnLoginEnded(int32_t reason)
{
    mLastReason = reason;
    if (!mLoginStarted) {
        LeaveScreenAndReenterDeferred(42, 1);
        return;
    }
    mLoginStarted = false;
    ConnectionSys::ClearLoginListener(this);
    CancelLogin();
}

void FEPCOnlineLoginStateManager::OnAccountFieldsRequired(Vorn::AccountInfo* record)
{
    (void)record;
    SwitchScreenDeferred(16, 11, 1, 1);
}

void FEPCOnlineLoginStateManager::OnLoggedOut()
{
    if (GetState() != 3)
        return;
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->Connect();
    SetStateAndEnterDeferred(0);
}

void FEPCOnlineLoginStateManager::OnCredentialsRequired()
{
    const int32_t autoLogin = DataInt(kDataAutoLogin);
    char email[kEmailBytes], password[kPasswordBytes + 1];
    DataString(kDataEmail, email, sizeof email);
    DataString(kDataPassword, password, sizeof password);
    const bool stored = email[0] != '\0' && password[0] != '\0';
    Wipe(password, sizeof password);
    if ((autoLogin != 0 || GetType() == kTypeRelogin) && stored && !mReasonShownAfterRelogin) {
        LoginWithStoredCredentials();
        return;
    }
    if (FEDialogScreenActive() != nullptr)
        SwitchScreenDeferred(27, 8, 1, 1);
    else
        PushScreenWithStateDeferred(27, 8, -1);
}

void FEPCOnlineLoginStateManager::OnNoticeWithValues(const char* const* names, int count)
{
    // The names the service suggests instead of a taken persona, shown on a notice answered as
    // state 28.
    mKeptNames.clear();
    for (int i = 0; names != nullptr && i < count && i < ConnectionSys::kPersonaNames; ++i)
        if (names[i] != nullptr)
            mKeptNames.emplace_back(names[i], strnlen(names[i], ConnectionSys::kPersonaNameBytes - 1));
    std::string message = FEDialogText(0x9D7122FE);
    for (size_t i = 0; i < mKeptNames.size(); ++i)
        message += (i == 0 ? "\n" : ", ") + mKeptNames[i];
    SetState(28);
    FE::FEDialogConfig::Create(message.c_str(), FEDialogText(FE::kDialogKeyOk));
    FEDialogShow(0);
}

void FEPCOnlineLoginStateManager::StoreLoginTexts(const char* loginText, const char* shortText)
{
    char login[1025], shortCopy[33];
    CopyCut(login, sizeof login, loginText);
    CopyCut(shortCopy, sizeof shortCopy, shortText);
    DALManager::Get().SetString(kDataStoredLogin, login);
    DALManager::Get().SetString(kDataStoredShort, shortCopy);
    Wipe(login, sizeof login);
}

const char* FEPCOnlineLoginStateManager::GetStoredLoginText()
{
    static char text[1025];
    DataString(kDataStoredLogin, text, sizeof text);
    return text;
}

const char* FEPCOnlineLoginStateManager::GetStoredShortText()
{
    static char text[33];
    DataString(kDataStoredShort, text, sizeof text);
    return text;
}

void FEPCOnlineLoginStateManager::OnCountryChoiceRequired(const Vorn::CountryList& list)
{
    mCountryCodes.clear();
    mCountryNames.clear();
    for (int i = 0; i < list.Count() && i < 1024; ++i) {
        const Vorn::Country* c = list.Entry(i);
        if (c == nullptr)
            break;
        mCountryCodes.emplace_back(c->isoCode, strnlen(c->isoCode, sizeof c->isoCode));
        mCountryNames.emplace_back(c->description, strnlen(c->description, sizeof c->description));
    }
    mCountrySent = false;
    LeaveScreenToStateDeferred(19, 1);
}

void FEPCOnlineLoginStateManager::OnPersonaChoiceRequired(const Vorn::NameList& list)
{
    mPersonas.clear();
    for (int i = 0; i < list.Count() && i < 1024; ++i)
        mPersonas.emplace_back(list.Name(i));
    SwitchScreenDeferred(29, 21, 1, 1);
}
