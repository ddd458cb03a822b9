// Login, terms of service, account creation and personas.
#include "packages/vorn/login/LoginStates.h"

#include <cstdint>
#include <cstring>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/connmgr/ConnectionListener.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/services/AccountService.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {
namespace {

constexpr int32_t kErrorFieldErrors = 21;
constexpr int32_t kErrorNameTaken = 160;
constexpr int32_t kErrorAccount163 = 163;
constexpr int32_t kErrorTosRequired = 260;
constexpr int32_t kErrorTooYoung = -165;
constexpr int32_t kErrorAutomaticLogin = -220;
constexpr uint32_t kLoginTimeoutMs = 20000;
constexpr uint32_t kTosTimeoutMs = 30000;
constexpr uint32_t kRequestTimeoutMs = 10000;
constexpr int kMaxFieldErrors = 32;
constexpr int kMaxSuggestions = 4;

template <size_t N>
void CopyText(char (&out)[N], const char* text)
{
    std::memset(out, 0, N);
    if (text != nullptr)
        std::memcpy(out, text, strnlen(text, N - 1));
}

// Wipes a buffer that held a secret.
template <size_t N>
void Wipe(char (&buffer)[N])
{
    volatile char* p = buffer;
    for (size_t i = 0; i < N; ++i)
        p[i] = 0;
}

// The credentials a login is made with (tag 2).
struct LoginArgument : StateArgument {
    char name[128] = {};
    char password[32] = {};
    char token[1024] = {};
    int32_t flag = 0;
    LoginArgument() { tag = 2; }
    ~LoginArgument()
    {
        Wipe(password);
        Wipe(token);
    }
};

// The terms of service in account-creation mode (tag 3).
struct TosArgument : StateArgument {
    TosArgument() { tag = 3; }
};

// Account creation (tag 5): send the stored record at once, with this flag.
struct AccountArgument : StateArgument {
    bool sendNow = false;
    int32_t flag = 0;
    AccountArgument() { tag = 5; }
};

// Personas (tag 6): 0 list, 1 add the persona, 2 log in the name.
struct PersonaArgument : StateArgument {
    int32_t action = 0;
    PersonaRecord persona;
    char name[32] = {};
    PersonaArgument() { tag = 6; }
};

// Name suggestions for a persona (tag 7).
struct SuggestArgument : StateArgument {
    PersonaRecord persona;
    SuggestArgument() { tag = 7; }
};

// The login record the six states share: counted by the states that hold it.
struct LoginRecord {
    AccountInfo account;
    CountryList countries;
    NameList personas;
    NameList suggestions;
    char* tosText = nullptr;
    int holders = 0;

    void FreeTos()
    {
        if (tosText != nullptr)
            Allocator::FreeKind(tosText, kAllocTempText);
        tosText = nullptr;
    }
    void ReleaseLists()
    {
        countries.Clear();
        personas.Clear();
        suggestions.Clear();
        FreeTos();
    }
    ~LoginRecord() { FreeTos(); }
};

// The field errors of a reply 21: at most 32 pairs, the names kept for the notification.
struct FieldErrorList {
    char names[kMaxFieldErrors][64] = {};
    FieldError pairs[kMaxFieldErrors] = {};
    int count = 0;
};

class LoginStep : public ConnMgrState {
public:
    LoginStep(ConnMgr* owner, int index, LoginRecord* record) : ConnMgrState(owner, index), m_record(record)
    {
        ++m_record->holders;
    }
    ~LoginStep() override
    {
        if (--m_record->holders == 0)
            VornDelete(m_record);
    }
    void OnExit(int next) override
    {
        m_pendingKind = 0;
        if (TransactorImpl* t = Engine())
            t->CancelForObject(this);
        // Whenever the connection manager reports an error, the lists go.
        if (next == ConnMgr::kDisconnecting)
            m_record->ReleaseLists();
        Leave();
    }

protected:
    virtual void OnReply(int kind, FieldPacket& reply) = 0;
    virtual void Leave() {}

    ServiceHubImpl* Hub() const { return m_owner->Hub(); }
    TransactorImpl* Engine() const { return Hub() != nullptr ? Hub()->AccountTransactor() : nullptr; }
    AccountService* Account() const { return Hub() != nullptr ? Hub()->GetAccountService() : nullptr; }
    ListenerList& Listeners() const { return m_owner->Listeners(); }
    bool Busy() const { return m_pendingKind != 0; }
    int32_t LoginType() const { return m_owner->GetLoginInfo().loginType; }
    bool Automatic() const { return LoginType() == 0 || LoginType() == 1; }

    // Sends the request through the account engine; the reply comes to OnReply with the kind.
    void Send(FieldPacket& request, int kind, uint32_t timeoutMs)
    {
        TransactorImpl* t = Engine();
        if (t == nullptr || Account() == nullptr) {
            request.ReleaseChunks();
            FieldPacket failed(64);
            failed.SetError(TransactorImpl::kErrorWrongState);
            OnReply(kind, failed);
            failed.ReleaseChunks();
            return;
        }
        m_pendingKind = kind;
        t->Nonblock(request, TxnFunctor::Bind<LoginStep, &LoginStep::OnTxn>(this), this, timeoutMs);
        request.ReleaseChunks();
    }

    // Type 1 stays connected but logged out; type 0 disconnects with -220 on channel 2.
    void FailAutomaticLogin()
    {
        if (LoginType() == 1)
            m_owner->ChangeState(ConnMgr::kOfflineState, nullptr);
        else
            m_owner->ReportError(kErrorAutomaticLogin, 2, 5, "");
    }

    // The terms-of-service version a request carries: on entering the login, the version of the
    // last terms reply when there is one, else the login info's; null when empty.
    const char* TosVersion(bool lastReplyFirst)
    {
        const char* last = m_owner->TosVersionBuffer();
        const char* v = lastReplyFirst && last[0] != 0 ? last : m_owner->GetLoginInfo().tosVersion;
        return v[0] != 0 ? v : nullptr;
    }

    static void ReadFieldErrors(const FieldPacket& reply, FieldErrorList* out)
    {
        FieldErrorReader reader(reply);
        out->count = 0;
        while (out->count < kMaxFieldErrors) {
            int32_t code = 0;
            if (!reader.Next(out->names[out->count], sizeof(out->names[0]), &code))
                break;
            out->pairs[out->count] = FieldError{out->names[out->count], code};
            ++out->count;
        }
    }

    void SetLocalUser(const char* name, int64_t userId)
    {
        ServiceHubImpl* hub = Hub();
        if (auto* users = hub != nullptr ? static_cast<UserManager*>(hub->GetManager(ServiceHubImpl::kUserManager))
                                         : nullptr)
            users->SetLocalUser(name, userId);
    }

    LoginRecord* m_record;

private:
    void OnTxn(FieldPacket* reply, void*, int)
    {
        if (reply == nullptr || m_pendingKind == 0)
            return;
        const int kind = m_pendingKind;
        m_pendingKind = 0;
        const int32_t e = reply->Error();
        if (e == kErrorNameTaken || e == kErrorAccount163)
            SendTelemetryNumbers(TelemetryCode("ACCT"), TelemetryCode("ERRR"), e);
        OnReply(kind, *reply);
    }

    int m_pendingKind = 0;
};

// ---- 7 ----

class LoginState final : public LoginStep {
public:
    using LoginStep::LoginStep;
    ~LoginState() override { ForgetCredentials(); }

    void OnEnter(const StateArgument* a) override
    {
        const LoginInfo& info = m_owner->GetLoginInfo();
        if (!m_owner->ReloginRequested()) {
            if (info.token[0] != 0) {
                StartLogin(nullptr, nullptr, info.token, 1, true);
                return;
            }
            if (Automatic()) {
                FailAutomaticLogin();
                return;
            }
        }
        if (a != nullptr && a->tag == 2) {
            const auto* c = static_cast<const LoginArgument*>(a);
            StartLogin(c->name, c->password, c->token, c->flag, true);
            return;
        }
        Listeners().ForEach<ConnectionListener>(&ConnectionListener::OnLoginRequired);
    }
    void Login(const char* name, const char* password, const char* token, int flag) override
    {
        if (!Busy())
            StartLogin(name, password, token, flag, false);
    }
    void Refresh() override { Listeners().ForEach<ConnectionListener>(&ConnectionListener::OnLoginRequired); }
    void StartAccountCreation() override { m_owner->ChangeState(ConnMgr::kCountryList, nullptr); }

private:
    enum { kLogin = 1 };

    void StartLogin(const char* name, const char* password, const char* token, int flag, bool entering)
    {
        // Kept to log in again after the terms are accepted (the sources may be this object).
        LoginArgument kept;
        CopyText(kept.name, name);
        CopyText(kept.password, password);
        CopyText(kept.token, token);
        kept.flag = flag;
        m_kept = kept;
        FieldPacket request;
        if (AccountService* account = Account())
            account->NuLogin(request, m_kept.name, m_kept.password, flag != 0, m_kept.token, TosVersion(entering));
        Send(request, kLogin, kLoginTimeoutMs);
    }
    void ForgetCredentials()
    {
        Wipe(m_kept.password);
        Wipe(m_kept.token);
    }
    void OnReply(int, FieldPacket& reply) override
    {
        const int32_t e = reply.Error();
        if (e == 0) {
            NuLoginReply r;
            r.Read(reply);
            std::memcpy(m_owner->EncryptedLoginInfo(), r.encryptedLoginInfo, sizeof(r.encryptedLoginInfo));
            m_owner->EncryptedLoginInfo()[sizeof(r.encryptedLoginInfo) - 1] = 0;
            SetLocalUser(r.nuid, r.userId);
            std::memcpy(m_owner->LoginKeyBuffer(), r.lkey, sizeof(r.lkey));
            Wipe(r.lkey);
            Wipe(r.encryptedLoginInfo);
            ForgetCredentials();
            const LoginInfo& info = m_owner->GetLoginInfo();
            if (m_owner->ReloginRequested()) {
                m_owner->ChangeState(ConnMgr::kPersonas, nullptr);
            } else if (info.personaName[0] != 0) {
                PersonaArgument p;
                p.action = 2;
                CopyText(p.name, info.personaName);
                m_owner->ChangeState(ConnMgr::kPersonas, &p);
            } else if (Automatic()) {
                FailAutomaticLogin();
            } else {
                m_owner->ChangeState(ConnMgr::kPersonas, nullptr);
            }
            return;
        }
        if (e == kErrorTosRequired) {
            const LoginArgument kept = m_kept;
            m_owner->ChangeState(ConnMgr::kTermsOfService, &kept);
            return;
        }
        if (Automatic() && !m_owner->ReloginRequested()) {
            FailAutomaticLogin();
            return;
        }
        FieldErrorList list;
        if (e == kErrorFieldErrors)
            ReadFieldErrors(reply, &list);
        const FieldError* pairs = list.count > 0 ? list.pairs : nullptr;
        Listeners().ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnLoginFailed, e, list.count, pairs);
    }

    LoginArgument m_kept;
};

// ---- 9 ----

class CountryListState final : public LoginStep {
public:
    using LoginStep::LoginStep;
    void OnEnter(const StateArgument*) override
    {
        m_record->account = AccountInfo();
        Request();
    }
    void SelectCountry(const char* code) override
    {
        CopyText(m_record->account.country, code);
        if (const Country* c = m_record->countries.Find(m_record->account.country))
            m_record->account.globalOptin = c->allowEmailsDefaultValue ? 1 : 0;
        const TosArgument creation;
        m_owner->ChangeState(ConnMgr::kTermsOfService, &creation);
    }
    void Refresh() override { Request(); }
    void Back() override { m_owner->ChangeState(ConnMgr::kLogin, nullptr); }

private:
    void Request()
    {
        if (Busy())
            return;
        FieldPacket request;
        if (AccountService* account = Account())
            account->GetCountryList(request);
        Send(request, 1, kRequestTimeoutMs);
    }
    void OnReply(int, FieldPacket& reply) override
    {
        if (reply.Error() != 0) {
            Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnRequestFailed, reply.Error());
            return;
        }
        m_record->countries.Clear();
        CountryListReader reader(reply); // the count is capped by the packet
        Country c;
        while (reader.Next(&c))
            m_record->countries.Add(c);
        const CountryList& list = m_record->countries;
        Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnCountryList, list);
    }
    void Leave() override { m_record->countries.Clear(); }
};

// ---- 10 ----

class TermsOfServiceState final : public LoginStep {
public:
    using LoginStep::LoginStep;
    ~TermsOfServiceState() override
    {
        Wipe(m_kept.password);
        Wipe(m_kept.token);
    }
    void OnEnter(const StateArgument* a) override
    {
        m_creation = a != nullptr && a->tag == 3;
        m_kept = LoginArgument();
        if (a != nullptr && a->tag == 2)
            m_kept = *static_cast<const LoginArgument*>(a);
        Request();
    }
    void AcceptTos(bool accepted) override
    {
        if (!accepted) {
            Back();
        } else if (m_creation) {
            const AccountArgument account;
            m_owner->ChangeState(ConnMgr::kCreateAccount, &account);
        } else {
            const LoginArgument kept = m_kept;
            m_owner->ChangeState(ConnMgr::kLogin, &kept);
        }
    }
    void Refresh() override { Request(); }
    void Back() override { m_owner->ChangeState(ConnMgr::kLogin, nullptr); }

private:
    void Request()
    {
        if (Busy())
            return;
        FieldPacket request;
        const char* country = m_creation && m_record->account.country[0] != 0 ? m_record->account.country : nullptr;
        if (AccountService* account = Account())
            account->NuGetTos(request, country);
        Send(request, 1, kTosTimeoutMs);
    }
    void OnReply(int, FieldPacket& reply) override
    {
        const int32_t e = reply.Error();
        if (e != 0) {
            if (m_creation) {
                Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnRequestFailed, e);
            } else {
                const int none = 0;
                const FieldError* pairs = nullptr;
                Listeners().ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnLoginFailed, e, none, pairs);
            }
            return;
        }
        NuGetTosReply r;
        r.Read(reply);
        CopyText(*reinterpret_cast<char(*)[32]>(m_owner->TosVersionBuffer()), r.version);
        m_record->FreeTos();
        const int length = NuGetTosReply::TosLength(reply);
        if (length > 0) {
            m_record->tosText =
                static_cast<char*>(Allocator::AllocKind(size_t(length) + 1, "ConnMgr::TermsOfService", kAllocTempText));
            if (m_record->tosText != nullptr && !NuGetTosReply::ReadTos(reply, m_record->tosText, length + 1))
                m_record->tosText[0] = 0;
        }
        const char* text = m_record->tosText != nullptr ? m_record->tosText : "";
        Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnTermsOfService, text);
    }
    void Leave() override { m_record->FreeTos(); }

    bool m_creation = false;
    LoginArgument m_kept;
};

// ---- 11 ----

class CreateAccountState final : public LoginStep {
public:
    using LoginStep::LoginStep;
    void OnEnter(const StateArgument* a) override
    {
        m_askParental = false;
        const auto* c = a != nullptr && a->tag == 5 ? static_cast<const AccountArgument*>(a) : nullptr;
        if (c != nullptr && c->sendNow)
            SendAccount(c->flag);
        else
            Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnAccountInfoRequired, &m_record->account);
    }
    void CreateAccount(const void* account, int flag) override
    {
        if (Busy() || account == nullptr)
            return;
        m_record->account = *static_cast<const AccountInfo*>(account);
        SendAccount(flag);
    }
    void Refresh() override
    {
        AccountInfo* a = &m_record->account;
        if (m_askParental)
            Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnParentalEmailRequired, a);
        else
            Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnAccountInfoRequired, a);
    }
    void Back() override
    {
        if (!m_askParental) {
            m_owner->ChangeState(ConnMgr::kLogin, nullptr);
            return;
        }
        m_record->account.parentalEmail[0] = 0;
        m_askParental = false;
        Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnAccountInfoRequired, &m_record->account);
    }

private:
    void SendAccount(int flag)
    {
        m_flag = flag;
        // Every text of the form is kept terminated before it is sent.
        AccountInfo& a = m_record->account;
        a.name[sizeof(a.name) - 1] = a.password[sizeof(a.password) - 1] = 0;
        a.parentalEmail[sizeof(a.parentalEmail) - 1] = a.country[sizeof(a.country) - 1] = 0;
        a.language[sizeof(a.language) - 1] = a.zipCode[sizeof(a.zipCode) - 1] = 0;
        AccountProfile p;
        p.nuid = a.name;
        p.password = a.password;
        p.globalOptin = a.globalOptin != 0;
        p.thirdPartyOptin = a.thirdPartyOptin != 0;
        p.parentalEmail = a.parentalEmail[0] != 0 ? a.parentalEmail : nullptr;
        p.dateOfBirth = &a.dateOfBirth;
        p.zipCode = a.zipCode;
        p.country = a.country;
        p.language = a.language;
        p.tosVersion = TosVersion(true);
        FieldPacket request;
        if (AccountService* account = Account())
            account->NuAddAccount(request, p);
        Send(request, 1, kLoginTimeoutMs);
    }
    void OnReply(int, FieldPacket& reply) override
    {
        const int32_t e = reply.Error();
        if (e == 0) {
            LoginArgument login;
            CopyText(login.name, m_record->account.name);
            CopyText(login.password, m_record->account.password);
            login.flag = m_flag;
            m_owner->ChangeState(ConnMgr::kLogin, &login);
            return;
        }
        const FieldError* none = nullptr;
        const int zero = 0;
        if (e != kErrorFieldErrors) {
            Listeners().ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnCreateAccountFailed, e, zero,
                                                                 none);
            return;
        }
        FieldErrorList list;
        FieldErrorReader reader(reply);
        bool parental = false, endedEarly = false;
        int32_t result = kErrorFieldErrors;
        while (list.count < kMaxFieldErrors) {
            int32_t code = 0;
            char* name = list.names[list.count];
            if (!reader.Next(name, sizeof(list.names[0]), &code))
                break;
            if (std::strcmp(name, "dob") == 0 && code == 15) {
                parental = true;
                endedEarly = true;
                break;
            }
            if (std::strcmp(name, "dob") == 0 && code == 16) {
                result = kErrorTooYoung;
                endedEarly = true;
                break;
            }
            if (std::strcmp(name, "parentalEmail") == 0)
                parental = true;
            list.pairs[list.count] = FieldError{name, code};
            ++list.count;
        }
        if (parental) {
            m_askParental = true;
            Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnParentalEmailRequired,
                                                           &m_record->account);
        }
        if (!endedEarly) {
            const FieldError* pairs = list.count > 0 ? list.pairs : nullptr;
            Listeners().ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnCreateAccountFailed, result,
                                                                 list.count, pairs);
        } else if (result == kErrorTooYoung) {
            Listeners().ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnCreateAccountFailed, result,
                                                                 zero, none);
        }
    }

    bool m_askParental = false;
    int32_t m_flag = 0;
};

// ---- 12 ----

class PersonasState final : public LoginStep {
public:
    using LoginStep::LoginStep;
    void OnEnter(const StateArgument* a) override
    {
        const auto* p = a != nullptr && a->tag == 6 ? static_cast<const PersonaArgument*>(a) : nullptr;
        if (p != nullptr && p->action == 1)
            AddPersona(&p->persona);
        else if (p != nullptr && p->action == 2)
            LoginPersona(p->name);
        else
            RequestList();
    }
    void AddPersona(const void* persona) override
    {
        if (Busy() || persona == nullptr)
            return;
        m_persona = *static_cast<const PersonaRecord*>(persona);
        m_persona.name[sizeof(m_persona.name) - 1] = 0;
        FieldPacket request;
        if (AccountService* account = Account())
            account->NuAddPersona(request, m_persona.name);
        Send(request, kAdd, kRequestTimeoutMs);
    }
    void LoginPersona(const char* name) override
    {
        if (Busy())
            return;
        CopyText(m_name, name);
        FieldPacket request;
        if (AccountService* account = Account())
            account->NuLoginPersona(request, m_name);
        Send(request, kLoginPersona, kRequestTimeoutMs);
    }
    void DisablePersona(const char* name) override
    {
        if (Busy())
            return;
        char kept[32];
        CopyText(kept, name);
        FieldPacket request;
        if (AccountService* account = Account())
            account->NuDisablePersona(request, kept);
        Send(request, kDisable, kRequestTimeoutMs);
    }
    void Refresh() override { NotifyList(); }
    void Back() override { m_owner->ChangeState(ConnMgr::kLogin, nullptr); }

private:
    enum { kList = 1, kAdd = 2, kLoginPersona = 3, kDisable = 4 };

    void RequestList()
    {
        if (Busy())
            return;
        FieldPacket request;
        if (AccountService* account = Account())
            account->NuGetPersonas(request, nullptr);
        Send(request, kList, kRequestTimeoutMs);
    }
    void NotifyList()
    {
        const NameList& list = m_record->personas;
        Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnPersonaList, list);
    }
    void OnReply(int kind, FieldPacket& reply) override
    {
        const int32_t e = reply.Error();
        switch (kind) {
        case kList:
            m_record->personas.Clear();
            if (e != 0) {
                if (Debug* d = Debug::Instance(); d != nullptr && d->IsOutputSet())
                    d->Printf(64, "ConnMgr: Error enumerating Personas (%d)\n", e);
            } else {
                TextListReader reader(reply, "personas"); // the count is capped by the packet
                char name[NameList::kNameSize];
                while (reader.Next(name, sizeof(name)))
                    m_record->personas.Add(name);
            }
            NotifyList();
            break;
        case kAdd:
            if (e == 0) {
                m_owner->ChangeState(ConnMgr::kPersonas, nullptr);
            } else if (e == kErrorNameTaken && m_persona.wantsSuggestions != 0) {
                SuggestArgument s;
                s.persona = m_persona;
                m_owner->ChangeState(ConnMgr::kPersonaSuggestions, &s);
            } else {
                Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnAddPersonaFailed, e);
            }
            break;
        case kLoginPersona:
            if (e == 0) {
                NuLoginPersonaReply r;
                r.Read(reply);
                CopyText(*reinterpret_cast<char(*)[32]>(m_owner->LastPersonaName()), m_name);
                std::memcpy(m_owner->PersonaKeyBuffer(), r.lkey, sizeof(r.lkey));
                Wipe(r.lkey);
                SetLocalUser(m_name, r.userId);
                m_owner->ChangeState(ConnMgr::kLobbyConnect, nullptr);
            } else if (Automatic()) {
                FailAutomaticLogin();
            } else {
                Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnLoginPersonaFailed, e);
            }
            break;
        case kDisable:
            if (e == 0)
                m_owner->ChangeState(ConnMgr::kPersonas, nullptr);
            else
                Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnDisablePersonaFailed, e);
            break;
        default: break;
        }
    }
    void Leave() override
    {
        m_persona = PersonaRecord();
        m_record->personas.Clear();
    }

    PersonaRecord m_persona;
    char m_name[32] = {};
};

// ---- 13 ----

class PersonaSuggestionsState final : public LoginStep {
public:
    using LoginStep::LoginStep;
    void OnEnter(const StateArgument* a) override
    {
        m_persona = a != nullptr && a->tag == 7 ? static_cast<const SuggestArgument*>(a)->persona : PersonaRecord();
        m_persona.name[sizeof(m_persona.name) - 1] = 0;
        const char* keywords[PersonaRecord::kAttributes];
        int count = 0;
        for (auto& attribute : m_persona.attributes) {
            attribute[sizeof(attribute) - 1] = 0;
            if (attribute[0] != 0)
                keywords[count++] = attribute;
        }
        FieldPacket request;
        if (AccountService* account = Account())
            account->NuSuggestPersonas(request, m_persona.name, keywords, count, kMaxSuggestions);
        Send(request, 1, kRequestTimeoutMs);
    }
    void AddPersona(const void* persona) override
    {
        if (persona == nullptr)
            return;
        PersonaArgument p;
        p.action = 1;
        p.persona = *static_cast<const PersonaRecord*>(persona);
        m_owner->ChangeState(ConnMgr::kPersonas, &p);
    }
    void Refresh() override { Notify(); }
    void Back() override { m_owner->ChangeState(ConnMgr::kPersonas, nullptr); }

private:
    void Notify()
    {
        const NameList& list = m_record->suggestions;
        const PersonaRecord* persona = &m_persona;
        Listeners().ForEachWithTwoArgs<ConnectionListener>(&ConnectionListener::OnPersonaSuggestions, list, persona);
    }
    void OnReply(int, FieldPacket& reply) override
    {
        const int32_t e = reply.Error();
        if (e != 0) {
            const int zero = 0;
            const FieldError* none = nullptr;
            Listeners().ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnCreateAccountFailed, e, zero,
                                                                 none);
            return;
        }
        m_record->suggestions.Clear();
        TextListReader reader(reply, "names"); // the count is capped by the packet
        char name[NameList::kNameSize];
        while (m_record->suggestions.Count() < kMaxSuggestions && reader.Next(name, sizeof(name)))
            m_record->suggestions.Add(name);
        Notify();
    }
    void Leave() override
    {
        m_persona = PersonaRecord();
        m_record->suggestions.Clear();
    }

    PersonaRecord m_persona;
};

} // namespace

void InstallLoginStates(ConnMgr* cm)
{
    if (cm == nullptr)
        return;
    auto* record = VornNew<LoginRecord>();
    if (record == nullptr)
        return;
    // The states count the record; the first holder keeps it until the last one goes.
    ++record->holders;
    cm->InstallState(ConnMgr::kLogin, VornNew<LoginState>(cm, int(ConnMgr::kLogin), record));
    cm->InstallState(ConnMgr::kCountryList, VornNew<CountryListState>(cm, int(ConnMgr::kCountryList), record));
    cm->InstallState(ConnMgr::kTermsOfService,
                     VornNew<TermsOfServiceState>(cm, int(ConnMgr::kTermsOfService), record));
    cm->InstallState(ConnMgr::kCreateAccount, VornNew<CreateAccountState>(cm, int(ConnMgr::kCreateAccount), record));
    cm->InstallState(ConnMgr::kPersonas, VornNew<PersonasState>(cm, int(ConnMgr::kPersonas), record));
    cm->InstallState(ConnMgr::kPersonaSuggestions,
                     VornNew<PersonaSuggestionsState>(cm, int(ConnMgr::kPersonaSuggestions), record));
    if (--record->holders == 0)
        VornDelete(record);
}

} // namespace Vorn
