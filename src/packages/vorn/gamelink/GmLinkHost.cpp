// The game port: tunnel or listening link, raw datagrams, client ids and the tunnel key setting.
#include "packages/vorn/gamelink/GmLinkHost.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "packages/net/CommUdp.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoTunnel.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamelink/GmPeerLink.h"

namespace Vorn {
namespace {

// Shared by the whole process. A peer link copies it when constructed, so a change reaches only
// links created later.
char gTunnelKey[GmPeerLink::kKeySize + 1] = "M_YYJ";

} // namespace

int32_t GmClientId(int64_t userId)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRId64, userId);
    int32_t h = 0;
    // The left shift is done unsigned because shifting a signed value into overflow is not
    // portable. For user id 12: '1' gives 49, then (49 << 5) ^ 0 ^ 50 = 1568 ^ 50 = 1554.
    for (const char* c = text; *c != 0; ++c)
        h = int32_t(uint32_t(h) << 5) ^ (h >> 27) ^ int32_t(*c);
    return h;
}

void GmLinkHost::SetDefaultTunnelKey(const char* key)
{
    // A null or empty key restores the built-in one, and a longer text is cut to the buffer.
    std::snprintf(gTunnelKey, sizeof(gTunnelKey), "%s", key != nullptr && key[0] != 0 ? key : "M_YYJ");
}

const char* GmLinkHost::DefaultTunnelKey() { return gTunnelKey; }

GmLinkHost::Settings GmLinkHost::FromTitleParameters(int64_t localUserId)
{
    Settings s;
    s.localUserId = localUserId;
    if (!TitleParameters::Exists())
        return s;
    const GameManagerParameters& g = TitleParameters::Instance()->GetGameManagerParameters();
    s.tunnelingDisabled = g.GetTunnelingDisabled();
    s.maxGamePlayers = g.GetMaxGamePlayers();
    s.dedicatedServerType = g.Get360DedicatedServerType();
    s.incomingQueue = g.GetNetworkQueueIncomingLength();
    s.outgoingQueue = g.GetNetworkQueueOutgoingLength();
    s.networkTimeoutMs = g.GetGameNetworkTimeoutMS();
    s.unsecureChannel = g.GetUnsecureChannel();
    return s;
}

GmLinkHost::GmLinkHost(const Settings& settings) : m_settings(settings)
{
    if (!m_settings.tunnelingDisabled) {
        // The virtual ports are registered before Open creates the tunnel. The flag records it, so
        // the destructor removes them only if they were added here.
        for (uint16_t p : kVirtualPorts)
            NetSocketControl(nullptr, NetSel("vadd"), p, nullptr, nullptr);
        m_virtualPortsAdded = true;
    }
}

GmLinkHost::~GmLinkHost()
{
    // The raw listener goes first, since taking it off still uses the socket and the tunnel that
    // are destroyed next.
    RemoveRawListener();
    if (m_link != nullptr)
        CommUdpDestroy(m_link);
    m_link = nullptr;
    if (m_tunnel != nullptr)
        ProtoTunnelDestroy(m_tunnel);
    m_tunnel = nullptr;
    if (m_virtualPortsAdded)
        for (uint16_t p : kVirtualPorts)
            NetSocketControl(nullptr, NetSel("vdel"), p, nullptr, nullptr);
}

bool GmLinkHost::Open(uint16_t port)
{
    // The socket belongs to the tunnel or the link, so the old pointer is dropped before its owner
    // is destroyed. If opening fails early, SendRaw then finds null and returns -1.
    m_socket = nullptr;
    m_port = 0;
    if (!m_settings.tunnelingDisabled) {
        if (m_tunnel != nullptr)
            ProtoTunnelDestroy(m_tunnel);
        m_tunnel = ProtoTunnelCreate(m_settings.maxGamePlayers, port);
        if (m_tunnel == nullptr) {
            // Port 0 asks for any free port, so a taken port costs only the number that was asked
            // for.
            Logf("Failed to create default listening port %d.  Attempting random port allocation", int(port));
            m_tunnel = ProtoTunnelCreate(m_settings.maxGamePlayers, 0);
        }
        if (m_tunnel == nullptr) {
            Logf("Failed to create tunnel!");
            return false;
        }
        // A remote peer names this side by the same hash in ConnectNow's remoteClientId, so both
        // must come from GmClientId of the same user id.
        ProtoTunnelControl(m_tunnel, NetSel("clid"), GmClientId(m_settings.localUserId), nullptr, nullptr);
        if (m_settings.dedicatedServerType != 0)
            ProtoTunnelControl(m_tunnel, NetSel("mode"), 2, nullptr, nullptr);
        ProtoTunnelControl(m_tunnel, NetSel("virt"), 1, nullptr, nullptr);
        ProtoTunnelControl(m_tunnel, NetSel("spam"), 1, nullptr, nullptr);
        // Read back rather than taken from the argument, because the second attempt above leaves
        // the choice of port open.
        m_port = uint16_t(ProtoTunnelStatus(m_tunnel, NetSel("lprt"), 0, nullptr, 0));
        // This socket is borrowed from the tunnel: it is used for raw datagrams and never closed
        // here.
        ProtoTunnelStatus(m_tunnel, NetSel("sock"), 0, &m_socket, int(sizeof(m_socket)));
    } else {
        if (m_link != nullptr)
            CommUdpDestroy(m_link);
        m_link = CommUdpCreate(kLinkWidth, m_settings.incomingQueue, m_settings.outgoingQueue);
        char address[64];
        std::snprintf(address, sizeof(address), "0.0.0.0:%i:0#DEFAULTPORT", int(port));
        if (m_link == nullptr || CommUdpListen(m_link, address) != 0) {
            // The link whose listen failed is destroyed, and the second attempt starts on a fresh
            // one with port 0. If that fails too, m_link stays set, and the next Open or the
            // destructor frees it.
            if (m_link != nullptr)
                CommUdpDestroy(m_link);
            m_link = CommUdpCreate(kLinkWidth, m_settings.incomingQueue, m_settings.outgoingQueue);
            if (m_link == nullptr || CommUdpListen(m_link, "0.0.0.0:0:0#DEFAULTPORT") != 0)
                return false;
        }
        // The port is the one the listening socket is bound to: the connection binds another
        // when the asked one is taken. Its socket carries the raw datagrams of the game port.
        m_socket = CommUdpSocket(m_link);
        NetSockAddr bound{};
        if (m_socket == nullptr || NetSocketInfo(m_socket, NetSel("bind"), 0, &bound, int(sizeof(bound))) != 0)
            return false;
        m_port = NetAddrGetPort(bound);
    }
    Logf("GM: GameManager listening on port %d\n", int(m_port));
    return true;
}

int GmLinkHost::SendRaw(uint32_t address, uint16_t port, const void* data, int length)
{
    // There is no socket until Open has got one, and callers see that as an ordinary send error.
    if (m_socket == nullptr)
        return -1;
    const NetSockAddr to = NetMakeAddr(address, port);
    return NetSocketSend(m_socket, data, length, 0, &to, int(sizeof(to)));
}

GmPeerLink* GmLinkHost::CreatePeerLink(const char* name, uint16_t localPort, uint16_t remotePort, uint16_t connectPort,
                                       void* ownerData, const char* key, bool unsafeAllowed)
{
    void* block = Allocator::Alloc(sizeof(GmPeerLink));
    if (block == nullptr)
        return nullptr;
    // The link keeps this host's pointer and uses it even in its destructor, so links have to be
    // destroyed before the host.
    return new (block) GmPeerLink(this, name, localPort, remotePort, connectPort, ownerData, key, unsafeAllowed);
}

void GmLinkHost::SetRawListener(GmRawListener* listener)
{
    // Without an open socket nothing is installed and RawListener stays as it was, so Open has to
    // come first.
    if (m_socket == nullptr || listener == nullptr)
        return;
    // The receive thread hands datagrams to the listener under the library's lock, so a listener
    // changes only under it too.
    PlatformServices* lock = GetTimer();
    lock->Lock();
    m_rawListener = listener;
    // This replaces the socket's receive callback, so the tunnel gets no datagrams from it until
    // RemoveRawListener puts the tunnel's own callback back.
    NetSocketSetCallback(m_socket, kNetCallbackOnReceive, 100, this, &GmLinkHost::OnRawReceive);
    lock->Unlock();
}

void GmLinkHost::RemoveRawListener()
{
    // Under the library's lock: once this returns, no datagram is being handed to the listener
    // that goes (the receive thread may otherwise have read it just before it was cleared).
    PlatformServices* lock = GetTimer();
    lock->Lock();
    // A second removal finds null and changes nothing, so the destructor can call this whether or
    // not a listener is installed.
    if (m_rawListener != nullptr) {
        m_rawListener = nullptr;
        if (m_socket != nullptr && m_tunnel != nullptr)
            NetSocketSetCallback(m_socket, kNetCallbackOnReceive, 100, m_tunnel, &ProtoTunnelRecvCallback);
    }
    lock->Unlock();
}

int GmLinkHost::OnRawReceive(NetSocket* socket, int, void* user)
{
    auto* self = static_cast<GmLinkHost*>(user);
    PlatformServices* lock = GetTimer();
    if (!lock->TryLock())
        return 0;
    uint8_t datagram[2048];
    // The limit bounds how long one callback holds the lock: after 256 datagrams it is released
    // even if more are waiting.
    for (int n = 0; n < 256; ++n) {
        // Read once a datagram: a listener's datagram may end it (and take it off).
        GmRawListener* listener = self->m_rawListener;
        if (listener == nullptr)
            break;
        NetSockAddr from{};
        int fromLength = int(sizeof(from));
        const int length = NetSocketRecv(socket, datagram, int(sizeof(datagram)), 0, &from, &fromLength);
        // Zero and negative results both end the pass; an error is not told apart from an empty
        // socket.
        if (length <= 0)
            break;
        listener->OnRawDatagram(datagram, length, NetAddrGetAddr(from), NetAddrGetPort(from));
    }
    lock->Unlock();
    return 0;
}

void GmLinkHost::Update()
{
    // Only the tunnel is driven from here. With tunnelling disabled this does nothing.
    if (m_tunnel != nullptr)
        ProtoTunnelUpdate(m_tunnel);
}

} // namespace Vorn
