#pragma once
// A client brought online against our loopback account server for the tests of the services and
// managers that need a logged-in user: the login itself is a stand-in state that names the local
// user and moves on, so only the server's scripted answers to the service requests matter.
#include <functional>
#include <memory>

#include "VornOnlineSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "vorn/VornAccountServer.h"

namespace vorntest {

constexpr int64_t kScriptedUserId = 100;

class ScriptedLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override
    {
        auto* users = static_cast<Vorn::UserManager*>(m_owner->Hub()->GetManager(Vorn::ServiceHubImpl::kUserManager));
        users->SetLocalUser("me", kScriptedUserId);
        m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr);
    }
};

// Starts the server and the library; Connect goes through the stand-in login.
class ScriptedClient {
public:
    // `configure` adds the registrations (and anything else) to the fresh title parameters.
    bool Start(vornserver::Script script, const std::function<void(Vorn::TitleParameters*)>& configure)
    {
        server = std::make_unique<vornserver::AccountServer>(std::move(script));
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server->Port());
        tp->GetServerInfo().SetSecureStreamDisabled(true);
        if (configure)
            configure(tp);
        initResult = Vorn::Init(tp);
        if (initResult != 0)
            return false;
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<ScriptedLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
        cm->AddListener(&connection);
        started = true;
        return true;
    }
    void Connect() { Vorn::GetConnMgr()->Connect(Vorn::LoginInfo()); }
    bool Pump(const std::function<bool()>& done, int limitMs = 30000)
    {
        return PumpUntil([] { Vorn::Idle(); }, done, limitMs);
    }
    bool ConnectAndWait()
    {
        Connect();
        return Pump([] { return Vorn::GetConnectionStatus() == Vorn::ConnMgr::kOnline; });
    }
    // Frames of that transaction name the server has received.
    std::vector<vornserver::Frame> Sent(const std::string& txn)
    {
        std::vector<vornserver::Frame> out;
        for (const auto& f : server->Received())
            if (f.Field("TXN") == txn)
                out.push_back(f);
        return out;
    }
    void Stop()
    {
        if (started) {
            if (Vorn::GetConnMgr() != nullptr)
                Vorn::GetConnMgr()->RemoveListener(&connection);
            Vorn::Shutdown();
            started = false;
        }
        server.reset();
    }
    ~ScriptedClient() { Stop(); }

    std::unique_ptr<vornserver::AccountServer> server;
    RecordingConnectionListener connection;
    int initResult = 0;
    bool started = false;
};

} // namespace vorntest
