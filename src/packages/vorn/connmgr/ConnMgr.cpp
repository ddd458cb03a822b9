// Connection manager: the facade, its state machine and the error reporting.
#include "packages/vorn/connmgr/ConnMgr.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "packages/net/NetSocket.h"
#include "packages/net/NetworkState.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnectionListener.h"
#include "packages/vorn/login/LoginStates.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/services/SystemService.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace Vorn {
namespace {

ConnMgr* gConnMgr = nullptr;
ConnMgr::WallClock gWallClock = nullptr;

int64_t WallNow() { return gWallClock != nullptr ? gWallClock() : int64_t(std::time(nullptr)); }

void LogText(const char* text)
{
    if (Debug* d = Debug::Instance())
        d->Printf(int(std::strlen(text)), "%s", text);
}

void ForComponents(ConnMgr* cm, void (ConnMgrComponent::*op)())
{
    cm->Components().ForEach<ConnMgrComponent>(op);
}

// ---- states ----

class IdleState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void Connect() override { m_owner->ChangeState(ConnMgr::kStartOnline, nullptr); }
    void ConnectLocal() override { m_owner->ChangeState(ConnMgr::kStartLocal, nullptr); }
};

class StartState : public ConnMgrState {
public:
    StartState(ConnMgr* owner, int index, int next) : ConnMgrState(owner, index), m_next(next) {}
    void OnEnter(const StateArgument*) override
    {
        if (TitleParameters::Exists())
            TitleParameters::Instance()->GetServiceRegistrar().CreateAll(ServiceRegistrar::kConnectTime);
        m_owner->ChangeState(m_next, nullptr);
    }

private:
    int m_next;
};

class NetworkUpState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument*) override
    {
        m_reported = false;
        m_owner->SetStatus(ConnMgr::kNetworkUp);
        if (NetworkConnect(0, 0, 0) < 0) {
            m_reported = true;
            m_owner->ReportError(ConnMgr::kErrorNetwork, 2, 5, "");
        }
    }
    void Update() override
    {
        if (m_owner->CurrentState() != this)
            return;
        char status[4] = {};
        const int s = NetworkStatus(NetSel("conn"), 0, nullptr, 0);
        status[0] = char(uint32_t(s) >> 24);
        if (uint32_t(s) == NetSel("+onl")) {
            m_owner->ChangeState(ConnMgr::kAccountConnect, nullptr);
        } else if (status[0] == '-' && !m_reported) {
            m_reported = true;
            m_owner->ReportError(ConnMgr::kErrorNetwork, 2, 5, "");
        }
    }

private:
    bool m_reported = false;
};

class LocalNetworkState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument*) override
    {
        if (m_owner->GetStatus() != ConnMgr::kOnline)
            NetworkConnect(0, 0, 0);
        m_owner->ChangeState(ConnMgr::kLocalReady, nullptr);
    }
};

class LocalReadyState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument*) override
    {
        m_owner->SetLocalPhase(1);
        ForComponents(m_owner, &ConnMgrComponent::OnLocalStart);
        ListenerList& list = m_owner->Components();
        bool ready = true;
        for (int i = 0; i < list.Size(); ++i) {
            auto* c = static_cast<ConnMgrComponent*>(list.At(i));
            if (c == nullptr)
                continue;
            const int32_t s = c->GetLocalStatus();
            if (s == 5) {
                m_owner->ReportError(c->GetLocalError(), 3, 5, "");
                return;
            }
            ready = ready && (s == 0 || s == 3);
        }
        if (!ready)
            return;
        m_owner->SetLocalPhase(2);
        m_owner->Listeners().ForEach<ConnectionListener>(&ConnectionListener::OnLocalConnected);
        m_owner->ChangeState(ConnMgr::kConnected, nullptr);
    }
};

class AccountConnectState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument*) override
    {
        m_owner->SetStatus(ConnMgr::kAccount);
        ServiceHubImpl* hub = m_owner->Hub();
        if (hub == nullptr)
            return;
        if (TransactorImpl* t = hub->AccountTransactor())
            if (!t->State().HasListener(m_owner))
                t->State().AddListener(m_owner, t);
        hub->ConnectAccount();
    }
    void AccountReady() override { m_owner->ChangeState(ConnMgr::kLogin, nullptr); }
};

class LobbyConnectState : public ConnMgrState, public ConnectionStateListener {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument*) override
    {
        m_done = false;
        m_owner->SetStatus(ConnMgr::kLobby);
        ServiceHubImpl* hub = m_owner->Hub();
        if (hub == nullptr || hub->GetManager(ServiceHubImpl::kGameBrowser) == nullptr) {
            m_done = true;
            return;
        }
        hub->CreateLobbyService();
        if (TransactorImpl* t = hub->LobbyTransactor())
            t->State().AddListener(this, t);
        hub->ConnectLobby();
    }
    void OnExit(int) override { Detach(); }
    void Update() override
    {
        if (m_done && m_owner->CurrentState() == this)
            m_owner->ChangeState(ConnMgr::kOnlineReady, nullptr);
    }
    void OnConnectionStateChanged(int32_t state, void* context, const int32_t* error) override
    {
        auto* t = static_cast<TransactorImpl*>(context);
        if (state == ConnectionState::kDisconnected) {
            Detach();
            m_owner->ReportError(error != nullptr ? *error : ConnMgr::kErrorNetwork, 2, 5, "");
        } else if (state == ConnectionState::kConnected) {
            m_done = true;
            Detach();
            if (t != nullptr)
                t->State().AddListener(m_owner, t);
        }
    }

private:
    void Detach()
    {
        ServiceHubImpl* hub = m_owner->Hub();
        if (hub != nullptr && hub->LobbyTransactor() != nullptr)
            hub->LobbyTransactor()->State().RemoveListener(this);
    }
    bool m_done = false;
};

class OnlineReadyState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument*) override { ForComponents(m_owner, &ConnMgrComponent::OnOnline); }
    void Update() override
    {
        ListenerList& list = m_owner->Components();
        for (int i = 0; i < list.Size(); ++i) {
            auto* c = static_cast<ConnMgrComponent*>(list.At(i));
            if (c == nullptr)
                continue;
            const int32_t s = c->GetOnlineStatus();
            if (s == 3 || s == 4)
                continue;
            if (s == 5) {
                m_owner->ReportError(c->GetOnlineError(), 2, 5, "");
                return;
            }
            c->Update(GetTimer()->Now());
            return;
        }
        m_owner->SetStatus(ConnMgr::kOnline);
        m_owner->ChangeState(ConnMgr::kConnected, nullptr);
        static char keep[1024 + 32];
        const char* info = nullptr;
        if (m_owner->EncryptedLoginInfo()[0] != 0) {
            std::memset(keep, 0, sizeof(keep));
            std::memcpy(keep, m_owner->EncryptedLoginInfo(), 1024);
            std::memcpy(keep + 1024, m_owner->LastPersonaName(), 32);
            info = keep;
        }
        m_owner->Listeners().ForEachWithArg<ConnectionListener>(&ConnectionListener::OnLoggedIn, info);
    }
};

class OfflineState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument*) override
    {
        m_owner->SetStatus(ConnMgr::kLoggedOut);
        m_notify = true;
    }
    void Update() override
    {
        if (!m_notify)
            return;
        m_notify = false;
        m_owner->Listeners().ForEach<ConnectionListener>(&ConnectionListener::OnOffline);
    }
    void Relogin() override
    {
        m_owner->SetReloginRequested(true);
        m_owner->ChangeState(ConnMgr::kLogin, nullptr);
    }

private:
    bool m_notify = false;
};

class ConnectedState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void ConnectLocal() override { m_owner->ChangeState(ConnMgr::kLocalNetwork, nullptr); }
    void Back() override {}
    void Cancel() override {}
};

class DisconnectingState : public ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const StateArgument* a) override
    {
        m_channel = a != nullptr && a->tag == 0 ? a->channel : 0;
        m_code = a != nullptr && a->tag == 0 ? a->code : 0;
        m_pending = true;
        m_finishPending = false;
    }
    void Update() override
    {
        ServiceHubImpl* hub = m_owner->Hub();
        if (m_pending) {
            m_pending = false;
            ForComponents(m_owner, &ConnMgrComponent::OnDisconnected);
            if (m_owner->GetStatus() != 0 || m_owner->GetLocalPhase() != 0) {
                if (hub != nullptr)
                    hub->DisconnectAll();
                m_owner->SetStatus(ConnMgr::kOffline);
                m_owner->SetLocalPhase(0);
            }
            m_finishPending = true;
        }
        if (!m_finishPending)
            return;
        // A Block that waits on an engine runs this idle from inside that engine: the engines are
        // destroyed once the wait has seen the connection go offline.
        if (hub != nullptr && ((hub->AccountTransactor() != nullptr && hub->AccountTransactor()->BlockWaiting()) ||
                               (hub->LobbyTransactor() != nullptr && hub->LobbyTransactor()->BlockWaiting())))
            return;
        m_finishPending = false;
        NetworkDisconnect();
        if (TitleParameters::Exists())
            TitleParameters::Instance()->GetServiceRegistrar().DestroyAll(ServiceRegistrar::kConnectTime);
        m_owner->NotifyChannel(m_channel, m_code);
        m_owner->ClearTosVersion();
        m_owner->ClearReporting();
    }
    void Connect() override { m_owner->ChangeState(ConnMgr::kStartOnline, nullptr); }
    void ConnectLocal() override { m_owner->ChangeState(ConnMgr::kStartLocal, nullptr); }

private:
    int32_t m_channel = 0;
    int32_t m_code = 0;
    bool m_pending = false;
    bool m_finishPending = false;
};

} // namespace

void ConnMgrState::Back() { Cancel(); }

void ConnMgrState::Cancel()
{
    const int i = m_index;
    if (i >= ConnMgr::kLogin && i <= ConnMgr::kOnlineReady) {
        if (m_owner->GetLoginInfo().loginType == 1)
            m_owner->ChangeState(ConnMgr::kOfflineState, nullptr);
        else
            m_owner->ChangeState(ConnMgr::kDisconnecting, nullptr);
    }
}

// ---- facade ----

ConnMgr* ConnMgr::Get() { return gConnMgr; }
void ConnMgr::SetWallClock(WallClock clock) { gWallClock = clock; }

ConnMgr::ConnMgr(ServiceHubImpl* hub, uint32_t options) : m_hub(hub), m_options(options)
{
    m_listeners.SetExtra(GetDebugHooks()->GetExtraConnectionListener());
}

ConnMgr::~ConnMgr()
{
    for (ConnMgrState*& s : m_states) {
        VornDelete(s);
        s = nullptr;
    }
}

void ConnMgr::BuildStates()
{
    m_states[kIdle] = VornNew<IdleState>(this, kIdle);
    m_states[kStartOnline] = VornNew<StartState>(this, kStartOnline, kNetworkUpState);
    m_states[kStartLocal] = VornNew<StartState>(this, kStartLocal, kLocalNetwork);
    m_states[kNetworkUpState] = VornNew<NetworkUpState>(this, kNetworkUpState);
    m_states[kLocalNetwork] = VornNew<LocalNetworkState>(this, kLocalNetwork);
    m_states[kLocalReady] = VornNew<LocalReadyState>(this, kLocalReady);
    m_states[kAccountConnect] = VornNew<AccountConnectState>(this, kAccountConnect);
    InstallLoginStates(this);
    m_states[kLobbyConnect] = VornNew<LobbyConnectState>(this, kLobbyConnect);
    m_states[kOnlineReady] = VornNew<OnlineReadyState>(this, kOnlineReady);
    m_states[kOfflineState] = VornNew<OfflineState>(this, kOfflineState);
    m_states[kConnected] = VornNew<ConnectedState>(this, kConnected);
    m_states[kDisconnecting] = VornNew<DisconnectingState>(this, kDisconnecting);
}

void ConnMgr::InstallState(int index, ConnMgrState* state)
{
    if (index < 0 || index >= kStateCount || index == 8)
        return;
    if (m_states[index] != nullptr && m_states[index] != m_current)
        VornDelete(m_states[index]);
    m_states[index] = state;
}

int ConnMgr::Start()
{
    if (TitleParameters::Exists())
        TitleParameters::Instance()->GetServiceRegistrar().CreateAll(ServiceRegistrar::kInitTime);
    ForComponents(this, &ConnMgrComponent::OnInit);
    for (int i = 0; i < m_components.Size(); ++i) {
        auto* c = static_cast<ConnMgrComponent*>(m_components.At(i));
        if (c != nullptr && c->GetOnlineStatus() == 5)
            return c->GetOnlineError() != 0 ? c->GetOnlineError() : kErrorStartFailed;
    }
    ChangeState(kIdle, nullptr);
    return 0;
}

int ConnMgr::Init(ServiceHubImpl* hub, uint32_t options)
{
    if (gConnMgr != nullptr)
        return 0;
    void* block = Allocator::Alloc(sizeof(ConnMgr));
    ConnMgr* cm = block != nullptr ? new (block) ConnMgr(hub, options) : nullptr;
    if (cm == nullptr)
        return kErrorStartFailed;
    gConnMgr = cm;
    cm->BuildStates();
    int result = cm->Start();
    if (result != 0) {
        Shutdown();
    } else if (cm->StartNetwork() < 0) {
        Shutdown();
        result = kErrorStartFailed;
    } else {
        if (TitleParameters::Exists()) {
            const TitleParameters* tp = TitleParameters::Instance();
            const uint32_t local = tp->GetFrameworkParameters().GetLocalAddress().Address();
            if (local != 0)
                NetSocketControl(nullptr, NetSel("ladr"), int(local), nullptr, nullptr);
            tp->Dump("Logging TitleParameters.");
        }
        if (TelemetryManager* telemetry = TelemetryManager::Get())
            telemetry->SendHardwareReport();
    }
    GetDebugHooks()->OnConnMgrInit(result);
    return result;
}

void ConnMgr::Shutdown()
{
    ConnMgr* cm = gConnMgr;
    if (cm == nullptr)
        return;
    if (cm->m_current != nullptr && (cm->m_status != 0 || cm->m_localPhase != 0)) {
        cm->ReportError(0, 0, 5, "");
        if (cm->m_current != nullptr)
            cm->m_current->Update();
    }
    ForComponents(cm, &ConnMgrComponent::OnShutdown);
    if (TitleParameters::Exists())
        TitleParameters::Instance()->GetServiceRegistrar().DestroyAll(ServiceRegistrar::kInitTime);
    cm->StopNetwork();
    gConnMgr = nullptr;
    cm->m_current = nullptr;
    VornDelete(cm);
    GetDebugHooks()->OnConnMgrShutdown();
}

void ConnMgr::ChangeState(int index, const StateArgument* argument)
{
    if (m_current != nullptr) {
        m_previousIndex = m_current->Index();
        m_current->OnExit(index);
    }
    m_current = index >= 0 && index < kStateCount ? m_states[index] : nullptr;
    if (m_observer != nullptr && m_current != nullptr)
        m_observer(m_observerUser, index);
    if (m_current != nullptr)
        m_current->OnEnter(argument);
}

void ConnMgr::AddListener(ConnectionListener* listener)
{
    if (listener != nullptr)
        m_listeners.Add(listener);
}

void ConnMgr::RemoveListener(ConnectionListener* listener) { m_listeners.Remove(listener); }

void ConnMgr::SetContext(void* context)
{
    if (m_status == kOnline || context == m_context)
        return;
    m_context = context;
    m_components.ForEachWithArg<ConnMgrComponent>(&ConnMgrComponent::OnContextChanged, context);
}

void ConnMgr::Connect(const LoginInfo& info)
{
    m_login = info;
    m_login.locale[sizeof(m_login.locale) - 1] = 0;
    if (m_current != nullptr)
        m_current->Connect();
}

void ConnMgr::ConnectLocal(const char* name)
{
    std::memset(m_localName, 0, sizeof(m_localName));
    if (name != nullptr)
        std::strncpy(m_localName, name, sizeof(m_localName) - 1);
    if (m_current != nullptr)
        m_current->ConnectLocal();
}

#define VORN_FORWARD(call)                                                                                           \
    if (m_current != nullptr)                                                                                        \
    m_current->call
void ConnMgr::Relogin() { VORN_FORWARD(Relogin()); }
void ConnMgr::Refresh() { VORN_FORWARD(Refresh()); }
void ConnMgr::Back() { VORN_FORWARD(Back()); }
void ConnMgr::Cancel() { VORN_FORWARD(Cancel()); }
void ConnMgr::CreateAccount(const void* account, int flag) { VORN_FORWARD(CreateAccount(account, flag)); }
void ConnMgr::StartAccountCreation() { VORN_FORWARD(StartAccountCreation()); }
void ConnMgr::SelectCountry(const char* code) { VORN_FORWARD(SelectCountry(code)); }
void ConnMgr::AcceptTos(bool accepted) { VORN_FORWARD(AcceptTos(accepted)); }
void ConnMgr::LoginWithToken(const char* token) { VORN_FORWARD(Login(nullptr, nullptr, token, 0)); }
void ConnMgr::Login(const char* name, const char* password, int flag) { VORN_FORWARD(Login(name, password, nullptr, flag)); }
void ConnMgr::AddPersona(const void* persona) { VORN_FORWARD(AddPersona(persona)); }
void ConnMgr::LoginPersona(const char* name) { VORN_FORWARD(LoginPersona(name)); }
void ConnMgr::DisablePersona(const char* name) { VORN_FORWARD(DisablePersona(name)); }
#undef VORN_FORWARD

const VornDateTime& ConnMgr::GetServerDate()
{
    m_serverDate.FromSeconds(WallNow() + m_serverTimeOffset);
    return m_serverDate;
}

const VornDateTime& ConnMgr::GetServerDateLocal()
{
    const std::time_t t = std::time_t(WallNow() + m_serverTimeOffset);
    std::tm local{};
    localtime_r(&t, &local);
    m_serverDateLocal.Set(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                          local.tm_sec);
    return m_serverDateLocal;
}

void ConnMgr::SetServerTime(int year, int month, int day, int hour, int minute, int second)
{
    VornDateTime t;
    if (t.Set(month, day, year, hour, minute, second) == 0)
        SetServerTime(t);
}

void ConnMgr::SetServerTime(const VornDateTime& serverTime) { m_serverTimeOffset = serverTime.ToSeconds() - WallNow(); }

int ConnMgr::StartNetwork()
{
    if ((m_options & FrameworkParameters::kOptionNoAutoInit) != 0)
        return 0;
    if (NetworkStatus(NetSel("open"), 0, nullptr, 0) == 1)
        return 0;
    return NetworkStartup(nullptr);
}

void ConnMgr::StopNetwork()
{
    if ((m_options & FrameworkParameters::kOptionNoAutoInit) != 0)
        return;
    if (NetworkStatus(NetSel("open"), 0, nullptr, 0) == 1)
        NetworkShutdown(nullptr);
}

void ConnMgr::AddComponent(ConnMgrComponent* component)
{
    if (component != nullptr)
        m_components.Add(component);
}

void ConnMgr::RemoveComponent(ConnMgrComponent* component) { m_components.Remove(component); }

void ConnMgr::ReportError(int32_t code, int32_t channel, int reason, const char* message)
{
    if (m_reporting != 0)
        return;
    m_reporting = 1;
    if (m_hub != nullptr) {
        SystemService* system = m_hub->GetSystemService();
        TransactorImpl* t = m_hub->AccountTransactor();
        if (system != nullptr && t != nullptr) {
            char text[64];
            if (message == nullptr || message[0] == 0) {
                std::snprintf(text, sizeof(text), "ErrType=%d ErrCode=%d", channel, code);
                message = text;
            }
            FieldPacket goodbye;
            system->EncodeGoodbye(goodbye, reason, message);
            t->Oneway(goodbye);
            goodbye.ReleaseChunks();
        }
    }
    m_personaKey[0] = 0;
    StateArgument a;
    a.tag = 0;
    a.channel = channel;
    a.code = code;
    ChangeState(kDisconnecting, &a);
    m_reloginRequested = 0;
}

void ConnMgr::NotifyChannel(int32_t channel, int32_t code)
{
    switch (channel) {
    case 0: m_listeners.ForEach<ConnectionListener>(&ConnectionListener::OnDisconnected); break;
    case 2: m_listeners.ForEachWithArg<ConnectionListener>(&ConnectionListener::OnConnectFailed, code); break;
    case 3: m_listeners.ForEachWithArg<ConnectionListener>(&ConnectionListener::OnLocalStartFailed, code); break;
    case 4: m_listeners.ForEachWithArg<ConnectionListener>(&ConnectionListener::OnConnectionLost, code); break;
    case 5: m_listeners.ForEachWithArg<ConnectionListener>(&ConnectionListener::OnRequestFailed, code); break;
    case 6: {
        int n = 0;
        const FieldError* none = nullptr;
        m_listeners.ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnCreateAccountFailed, code, n, none);
        break;
    }
    case 7: {
        int n = 0;
        const FieldError* none = nullptr;
        m_listeners.ForEachWithThreeArgs<ConnectionListener>(&ConnectionListener::OnLoginFailed, code, n, none);
        break;
    }
    case 8: m_listeners.ForEachWithArg<ConnectionListener>(&ConnectionListener::OnAddPersonaFailed, code); break;
    case 9: m_listeners.ForEachWithArg<ConnectionListener>(&ConnectionListener::OnLoginPersonaFailed, code); break;
    case 10: m_listeners.ForEachWithArg<ConnectionListener>(&ConnectionListener::OnDisablePersonaFailed, code); break;
    default: break;
    }
}

void ConnMgr::OnConnectionStateChanged(int32_t state, void* context, const int32_t* error)
{
    TransactorImpl* engine = static_cast<TransactorImpl*>(context);
    const bool account = m_hub != nullptr && engine == m_hub->AccountTransactor();
    if (state == ConnectionState::kDisconnected) {
        if (m_reporting != 0)
            return;
        if (error != nullptr) {
            const int32_t code = *error;
            if (code == kErrorSelfDisconnect)
                return;
            const int32_t channel = code == -201 || code == -202 || code == -203 ? 2 : 4;
            LogText(account ? "VornConn broken\n" : "CorvelConn broken\n");
            ReportError(code, channel, 5, "");
        } else {
            LogText(account ? "VornConn broken\n" : "CorvelConn broken\n");
            ReportError(kErrorSelfDisconnect, 4, 5, "");
        }
        return;
    }
    if (state == ConnectionState::kReady && account) {
        m_accountReady = 1;
        if (m_current != nullptr)
            m_current->AccountReady();
    }
}

void ConnMgr::Idle()
{
    if ((m_options & FrameworkParameters::kOptionNoAutoIdle) == 0)
        NetIdleDispatch();
    if (m_current != nullptr)
        m_current->Update();
}

} // namespace Vorn
