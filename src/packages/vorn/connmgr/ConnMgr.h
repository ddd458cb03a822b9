#pragma once
// The connection manager: the one object through which the game goes online and offline and
// learns how that goes. A facade over a state machine whose states are objects (every operation
// is forwarded to the current state; a state changes the machine by naming the next one). It owns
// the connection status the library reads, starts and stops the network, has the hub create the
// connect-time services and connect the account and lobby connections, watches both connections'
// states, turns failures into error notifications, and tells the game's listeners and the
// library's own components what happens.
#include <cstdint>

#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/transport/ConnectionState.h"

namespace Vorn {

class ConnMgr;
class ConnectionListener;
class ServiceHubImpl;
class TransactorImpl;

// What the game passes to Connect.
struct LoginInfo {
    int32_t loginType = 2;
    int32_t option = 0;
    char token[1024] = {};
    char personaName[32] = {};
    uint8_t skipPingSites = 0;
    uint8_t skipFirewallDetection = 0;
    char locale[17] = "en_US";
    char tosVersion[32] = {};
};

// The library's own components (managers, telemetry) as the connection manager sees them.
class ConnMgrComponent {
public:
    virtual ~ConnMgrComponent() = default;
    virtual void OnInit() = 0;
    virtual void OnContextChanged(void* context) = 0;
    virtual void Reserved3() {}
    virtual void OnOnline() = 0;
    virtual void OnLocalStart() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnShutdown() = 0;
    virtual void Update(uint32_t tick) = 0;
    // 3 or 4 ready, 5 failed, other values not yet.
    virtual int32_t GetOnlineStatus() = 0;
    // 0 or 3 ready, 5 failed.
    virtual int32_t GetLocalStatus() = 0;
    virtual int32_t GetOnlineError() = 0;
    virtual int32_t GetLocalError() = 0;
};

// The record a state's OnEnter receives: a type tag, then the state's own values.
struct StateArgument {
    int32_t tag = 0;
    int32_t channel = 0;
    int32_t code = 0;
};

// One state of the machine. Every operation does nothing unless the state defines it; Back and
// Cancel default to the machine's Cancel.
class ConnMgrState {
public:
    ConnMgrState(ConnMgr* owner, int index) : m_owner(owner), m_index(index) {}
    virtual ~ConnMgrState() = default;
    virtual void OnEnter(const StateArgument*) {}
    virtual void OnExit(int) {}
    virtual void Update() {}
    virtual void StartAccountCreation() {}
    virtual void Connect() {}
    virtual void ConnectLocal() {}
    virtual void Relogin() {}
    virtual void AccountReady() {}
    virtual void SelectCountry(const char*) {}
    virtual void AcceptTos(bool) {}
    virtual void CreateAccount(const void*, int) {}
    virtual void Login(const char*, const char*, const char*, int) {}
    virtual void LoginPersona(const char*) {}
    virtual void AddPersona(const void*) {}
    virtual void DisablePersona(const char*) {}
    virtual void Refresh() {}
    virtual void Back();
    virtual void Cancel();

    int Index() const { return m_index; }
    ConnMgr* Owner() const { return m_owner; }

protected:
    ConnMgr* m_owner;
    int m_index;
};

class ConnMgr final : public ConnectionStateListener {
public:
    enum Status : int32_t { kOffline = 0, kNetworkUp = 1, kAccount = 2, kLoggedOut = 3, kLobby = 4, kOnline = 5 };
    enum StateIndex : int {
        kIdle = 0, kStartOnline = 1, kStartLocal = 2, kNetworkUpState = 3, kLocalNetwork = 4, kLocalReady = 5,
        kAccountConnect = 6, kLogin = 7, kCountryList = 9, kTermsOfService = 10, kCreateAccount = 11, kPersonas = 12,
        kPersonaSuggestions = 13, kLobbyConnect = 14, kOnlineReady = 15, kOfflineState = 16, kConnected = 17,
        kDisconnecting = 18, kStateCount = 19
    };
    static constexpr int32_t kErrorStartFailed = -115;
    static constexpr int32_t kErrorNetwork = -201;
    static constexpr int32_t kErrorSelfDisconnect = -205;

    // 0 when one exists or it started; otherwise the error (everything torn down again).
    static int Init(ServiceHubImpl* hub, uint32_t options);
    static void Shutdown();
    // The process-wide connection manager, or null.
    static ConnMgr* Get();

    void AddListener(ConnectionListener* listener);
    void RemoveListener(ConnectionListener* listener);
    int32_t GetStatus() const { return m_status; }
    int32_t GetLocalPhase() const { return m_localPhase; }
    void SetContext(void* context);
    void* GetContext() const { return m_context; }
    void Connect(const LoginInfo& info);
    void ConnectLocal(const char* name);
    void Relogin();
    void Refresh();
    void Back();
    void Cancel();
    void CreateAccount(const void* account, int flag);
    void StartAccountCreation();
    void SelectCountry(const char* code);
    void AcceptTos(bool accepted);
    void LoginWithToken(const char* token);
    void Login(const char* name, const char* password, int flag);
    void AddPersona(const void* persona);
    void LoginPersona(const char* name);
    void DisablePersona(const char* name);
    void Disconnect(int reason, const char* message) { ReportError(0, 0, reason, message); }
    const char* GetPersonaKey() const { return m_personaKey; }
    const char* GetLoginKey() const { return m_lkey; }
    const VornDateTime& GetServerDate();
    const VornDateTime& GetServerDateLocal();
    int64_t GetServerTimeOffset() const { return m_serverTimeOffset; }
    const char* GetLocale() const { return m_login.locale; }
    const LoginInfo& GetLoginInfo() const { return m_login; }
    void SetServerTime(int year, int month, int day, int hour, int minute, int second);
    void SetServerTime(const VornDateTime& serverTime);
    int StartNetwork();
    void StopNetwork();

    void AddComponent(ConnMgrComponent* component);
    void RemoveComponent(ConnMgrComponent* component);
    void ReportError(int32_t code, int32_t channel, int reason, const char* message);
    // Both connections' state changes (context: the engine).
    void OnConnectionStateChanged(int32_t state, void* context, const int32_t* error) override;
    // Once per library idle.
    void Idle();

    // The machine.
    void ChangeState(int index, const StateArgument* argument);
    ConnMgrState* CurrentState() const { return m_current; }
    int CurrentIndex() const { return m_current != nullptr ? m_current->Index() : -1; }
    int PreviousIndex() const { return m_previousIndex; }
    // Replaces the state object of an index (the machine owns it; the old one is destroyed unless
    // it runs). The login states are installed this way.
    void InstallState(int index, ConnMgrState* state);
    // Watches every state change (tests and diagnostics); null removes it.
    using StateObserver = void (*)(void* user, int index);
    void SetStateObserver(StateObserver observer, void* user)
    {
        m_observer = observer;
        m_observerUser = user;
    }
    // Local time source of the server-time offset (seconds since 1970); null restores time().
    using WallClock = int64_t (*)();
    static void SetWallClock(WallClock clock);

    // What the states use.
    ServiceHubImpl* Hub() const { return m_hub; }
    void SetStatus(int32_t status) { m_status = status; }
    void SetLocalPhase(int32_t phase) { m_localPhase = phase; }
    uint32_t Options() const { return m_options; }
    ListenerList& Listeners() { return m_listeners; }
    ListenerList& Components() { return m_components; }
    bool AccountReadyFlag() const { return m_accountReady != 0; }
    void SetAccountReady(bool on) { m_accountReady = on ? 1 : 0; }
    bool Reporting() const { return m_reporting != 0; }
    void ClearReporting() { m_reporting = 0; }
    void SetReloginRequested(bool on) { m_reloginRequested = on ? 1 : 0; }
    bool ReloginRequested() const { return m_reloginRequested != 0; }
    char* LoginKeyBuffer() { return m_lkey; }
    char* PersonaKeyBuffer() { return m_personaKey; }
    char* EncryptedLoginInfo() { return m_encryptedLoginInfo; }
    char* LastPersonaName() { return m_lastPersonaName; }
    void ClearTosVersion() { m_tosVersion[0] = 0; }
    // The version of the last terms-of-service reply (32 characters; empty when none).
    char* TosVersionBuffer() { return m_tosVersion; }
    // Tells the game's listeners what a channel means (0: OnDisconnected).
    void NotifyChannel(int32_t channel, int32_t code);

    ~ConnMgr() override;

private:
    ConnMgr(ServiceHubImpl* hub, uint32_t options);
    int Start();
    void BuildStates();

    ServiceHubImpl* m_hub;
    uint32_t m_options;
    ListenerList m_listeners;
    ListenerList m_components;
    VornDateTime m_serverDate;
    VornDateTime m_serverDateLocal;
    int64_t m_serverTimeOffset = 0;
    ConnMgrState* m_states[kStateCount] = {};
    ConnMgrState* m_current = nullptr;
    int m_previousIndex = -1;
    int32_t m_status = kOffline;
    int32_t m_localPhase = 0;
    LoginInfo m_login;
    char m_localName[129] = {};
    char m_personaKey[128] = {};
    char m_tosVersion[32] = {};
    char m_lkey[128] = {};
    char m_encryptedLoginInfo[1024] = {};
    char m_lastPersonaName[32] = {};
    uint8_t m_reporting = 0;
    uint8_t m_reloginRequested = 0;
    uint8_t m_accountReady = 0;
    void* m_context = nullptr;
    StateObserver m_observer = nullptr;
    void* m_observerUser = nullptr;
};

} // namespace Vorn
