// Firewall detection through the router's port mapping.
#include "packages/vorn/firewall/UpnpFirewallDetector.h"


#include "packages/net/NetUtil.h"
#include "packages/net/UpnpClient.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Asks the router to map the game's port and turns the answer into a firewall type of 0 or 1.
// Start sends the port and the mapping command to the network library's client and enters the
// hub's idle table; from then on Idle repeats a refused command, reads the client's status and
// moves m_state on at the two deadlines. m_mappingAccepted guards the status reading, so a mapping
// is looked for only after the client took the command. One client serves the detector from
// constructor to destructor.
constexpr uint32_t Selector(const char (&s)[5]) { return NetSel(s); }

} // namespace

UpnpFirewallDetector::UpnpFirewallDetector(ServiceHubImpl* hub) : m_hub(hub) { m_upnp = UpnpClientCreate(); }

UpnpFirewallDetector::~UpnpFirewallDetector()
{
    if (m_state == kDetecting || m_state == kForegroundTimeout)
        Abort();
    // A confirmed mapping leaves the detector in the idle table, and Abort does nothing in that
    // state, so this removal is what keeps the hub from calling a destroyed object.
    if (m_hub != nullptr)
        m_hub->RemoveService(this);
    if (m_upnp != nullptr)
        UpnpClientRelease(m_upnp);
    m_upnp = nullptr;
}

void UpnpFirewallDetector::Start(uint16_t port, uint32_t detectTimeoutMs, uint32_t backgroundTimeoutMs)
{
    if (m_upnp == nullptr)
        return;
    if (m_state == kDetecting || m_state == kForegroundTimeout)
        Abort();
    m_portOpened = 0;
    const uint32_t now = GetTimer()->Now();
    // Both deadlines count from the same tick: with 4000 and 30000 at tick 1000 they fall at 5000
    // and 31000.
    m_detectDeadline = now + detectTimeoutMs;
    m_backgroundDeadline = now + backgroundTimeoutMs;
    Logf("UpnpFirewallDetector: Trying to open port %d...\n", int(port));
    UpnpClientControl(m_upnp, Selector("extp"), int(port), nullptr, nullptr);
    m_mappingAccepted = UpnpClientControl(m_upnp, Selector("macr"), int(Selector("addp")), nullptr, nullptr) == 0;
    m_state = kDetecting;
    if (m_hub != nullptr)
        m_hub->AddService(this);
    Logf("UpnpFirewallDetector: Starting UPnP firewall detection.\n");
}

void UpnpFirewallDetector::Abort()
{
    if (m_state != kDetecting && m_state != kForegroundTimeout)
        return;
    if (m_upnp != nullptr)
        UpnpClientControl(m_upnp, Selector("abrt"), 0, nullptr, nullptr);
    if (m_hub != nullptr)
        m_hub->RemoveService(this);
    m_state = kIdle;
}

void UpnpFirewallDetector::Idle(uint32_t now)
{
    if (m_upnp == nullptr)
        return;
    // A client still busy with its own discovery refused the mapping: ask again until it takes it.
    if (m_mappingAccepted == 0 && m_state == kDetecting && !TickReached(now, m_detectDeadline))
        m_mappingAccepted = UpnpClientControl(m_upnp, Selector("macr"), int(Selector("addp")), nullptr, nullptr) == 0;
    if ((m_state == kDetecting || m_state == kForegroundTimeout) && m_mappingAccepted != 0 &&
        UpnpClientStatus(m_upnp, Selector("idle"), nullptr, 0) != 0) {
        const int flags = UpnpClientStatus(m_upnp, Selector("stat"), nullptr, 0);
        if (m_deviceLogged == 0 && (flags & kUpnpDescribed) != 0) {
            char name[128] = {};
            UpnpClientStatus(m_upnp, Selector("dnam"), name, int(sizeof(name)));
            Logf("UpnpFirewallDetector: Discovered uPnP Device: %s\n", name);
            m_deviceLogged = 1;
        }
        if ((flags & kUpnpMapped) != 0) {
            Logf("UpnpFirewallDetector: opened port successfully at time %lu MS)\n", static_cast<unsigned long>(now));
            m_portOpened = 1;
            m_state = kPortMapped;
            return;
        }
    }
    // Past the first deadline only the waiting ends: the client's command goes on, and a mapping
    // confirmed before the background deadline still turns state 2 into 4. If one idle finds both
    // deadlines passed, it sets state 2 and the next idle sets state 3.
    if (TickReached(now, m_detectDeadline) && m_state < kForegroundTimeout) {
        Logf("UpnpFirewallDetector: Timeout firewall detection.\n");
        m_state = kForegroundTimeout;
    } else if (TickReached(now, m_backgroundDeadline) && m_state < kGivenUp) {
        UpnpClientControl(m_upnp, Selector("abrt"), 0, nullptr, nullptr);
        if (m_hub != nullptr)
            m_hub->RemoveService(this);
        Logf("UpnpFirewallDetector: Timeout background firewall detection.\n");
        m_state = kGivenUp;
    }
}

const char* UpnpFirewallDetector::TypeName(int32_t type)
{
    switch (type) {
    case kOpen: return "open";
    case kSimple: return "simple";
    case kStrict: return "strict";
    default: return "unknown";
    }
}

void UpnpFirewallDetector::ReportToTelemetry(int32_t type)
{
    // With the 0 or 1 of GetFirewallType this sends "unknown" and "no", or "open" and "yes".
    SendTelemetry(PacketKind("HDWR"), PacketKind("NNAT"), TypeName(type));
    SendTelemetry(PacketKind("HDWR"), PacketKind("UPNP"), type == kOpen ? "yes" : "no");
}

} // namespace Vorn
