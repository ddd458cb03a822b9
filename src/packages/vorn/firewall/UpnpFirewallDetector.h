#pragma once
// Firewall detection: asks the router, through the network library's port-mapping client, to map
// the game's listening port; a confirmed mapping means other players can reach us ("open").
// Detection runs in the hub's idle table while the lobby login goes on: a foreground deadline
// after which the lobby stops waiting (state 2), and a background deadline after which the
// client's command is aborted (state 3). The client refuses commands while its discovery still
// runs, so the mapping request is repeated on the idles until the client takes it or the
// foreground deadline passes. Deadlines are signed 32-bit tick differences (the wrap is harmless).
#include <cstdint>

#include "packages/vorn/transport/TransactorImpl.h"

struct UpnpClient;

namespace Vorn {

class ServiceHubImpl;

class UpnpFirewallDetector final : public IdleClient {
public:
    enum State : int32_t { kIdle = 0, kDetecting = 1, kForegroundTimeout = 2, kGivenUp = 3, kPortMapped = 4 };
    // Firewall types the lobby reports.
    enum Type : int32_t { kUnknown = 0, kOpen = 1, kSimple = 2, kStrict = 3 };

    explicit UpnpFirewallDetector(ServiceHubImpl* hub);
    ~UpnpFirewallDetector() override;
    UpnpFirewallDetector(const UpnpFirewallDetector&) = delete;
    UpnpFirewallDetector& operator=(const UpnpFirewallDetector&) = delete;

    void Start(uint16_t port, uint32_t detectTimeoutMs, uint32_t backgroundTimeoutMs);
    void Abort();
    void Idle(uint32_t now) override;

    int32_t GetState() const { return m_state; }
    // 1 once the router confirmed the mapping, else 0.
    int32_t GetFirewallType() const { return m_portOpened; }
    bool HasClient() const { return m_upnp != nullptr; }
    // What the lobby waits for: states 2-4, or no port-mapping client at all (nothing to wait on).
    bool Finished() const { return m_upnp == nullptr || m_state >= kForegroundTimeout; }

    // The telemetry "NNAT" text of a firewall type.
    static const char* TypeName(int32_t type);
    // Sends "HDWR" "NNAT" with the type's name and "HDWR" "UPNP" "yes"/"no".
    static void ReportToTelemetry(int32_t type);

private:
    ServiceHubImpl* m_hub;
    UpnpClient* m_upnp = nullptr;
    uint32_t m_detectDeadline = 0;
    uint32_t m_backgroundDeadline = 0;
    int32_t m_state = kIdle;
    int32_t m_portOpened = 0;
    uint8_t m_deviceLogged = 0;
    uint8_t m_mappingAccepted = 0;
};

} // namespace Vorn
