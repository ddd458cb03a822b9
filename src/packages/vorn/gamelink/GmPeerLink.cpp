// The link to one remote player: connecting, the secure and unsecure channels, activity checks,
// sending and delivery.
#include "packages/vorn/gamelink/GmPeerLink.h"

#include <cstdio>
#include <cstring>

#include "packages/net/CommUdp.h"
#include "packages/net/GameLink.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoTunnel.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/gamelink/GmAddressDemangler.h"
#include "packages/vorn/gamelink/GmLinkHost.h"

namespace Vorn {
namespace {

constexpr int kRecordHead = int(sizeof(GameLinkRecord));
// Room for a record's head and the largest payload of one datagram, used as the receive buffer in
// OnReceive.
constexpr int kRecordRoom = kRecordHead + kCommUdpMaxDatagram;

} // namespace

GmPeerLink::GmPeerLink(GmLinkHost* host, const char* name, uint16_t localPort, uint16_t remotePort,
                       uint16_t connectPort, void* ownerData, const char* key, bool unsafeAllowed)
    : m_host(host), m_localPort(localPort), m_demanglerPort(connectPort), m_ownerData(ownerData),
      m_unsafeAllowed(unsafeAllowed)
{
    // Both sides use the local port as the remote one.
    (void)remotePort;
    std::snprintf(m_name, sizeof(m_name), "%s", name != nullptr ? name : "");
    // The link needs its own copy of the key, because Update inverts its bytes in place for the
    // second address of a pair.
    std::snprintf(m_key, kKeySize, "%s", key != nullptr && key[0] != 0 ? key : GmLinkHost::DefaultTunnelKey());
    const GmLinkHost::Settings& s = host->GetSettings();
    // One setting gives all three limits. With 10000 ms, connecting may take 10000, silence over
    // 5000 brings a warning and silence over 10000 closes the link. A negative setting counts as
    // 0.
    m_connectTimeoutMs = uint32_t(s.networkTimeoutMs > 0 ? s.networkTimeoutMs : 0);
    m_inactivityLimitMs = m_connectTimeoutMs;
    m_inactivityWarnMs = m_connectTimeoutMs >> 1;
    m_unsecureEnabled = s.unsecureChannel;
}

GmPeerLink::~GmPeerLink()
{
    // Close cancels a waiting address request first; only then is the listener slot, which holds
    // this pointer, cleared. Both need the host to be alive still.
    Close();
    if (GmAddressDemangler* demangler = m_host->Demangler(); demangler != nullptr && m_demanglerSlot >= 0)
        demangler->RemoveListener(m_demanglerSlot);
}

uint32_t GmPeerLink::TargetAddress() const
{
    // Behind a tunnel the connections are addressed by tunnel id instead of a real IP address, so
    // this is right only after ProtoTunnelAlloc has set m_tunnelId.
    if (m_host->Tunnel() != nullptr)
        return uint32_t(m_tunnelId);
    return m_peerAddress != nullptr ? m_peerAddress->CurrentAddress().Address() : 0;
}

int GmPeerLink::Connect(bool asListener, const PeerAddress* address, int64_t remoteUserId)
{
    m_asListener = asListener;
    m_remoteUid = remoteUserId;
    // A request from an earlier Connect is cancelled before the address it was made for is
    // replaced; otherwise its answer could be written into the new address.
    StopDemangling();
    PeerAddress::Destroy(m_peerAddress);
    m_peerAddress = address != nullptr ? address->Clone() : nullptr;
    GmAddressDemangler* demangler = m_host->Demangler();
    if (m_peerAddress != nullptr && m_demanglerPort != 0 && demangler != nullptr) {
        // The demangler chooses which of the peer's addresses to connect to.
        if (m_demanglerSlot < 0)
            m_demanglerSlot = demangler->AddListener(&GmPeerLink::OnDemangled, this);
        m_demangleId = demangler->Request(*m_peerAddress, m_demanglerPort, m_ownerData);
        // Valid ids start at 1. When the demangler could not copy the address it returns -1, and
        // the link connects to the address as given.
        if (m_demangleId > 0) {
            m_state = kDemangling;
            return 0;
        }
        m_demangleId = -1;
    }
    m_state = kConnecting;
    return ConnectNow();
}

void GmPeerLink::OnDemangled(void* self, int result, const char*, int32_t requestId, const IpAddress* address, void*)
{
    auto* link = static_cast<GmPeerLink*>(self);
    // The demangler tells every listener about every request, so a link picks out its own by id.
    if (requestId != link->m_demangleId)
        return;
    link->m_demangleId = -1;
    if (result == GmAddressDemangler::kCancelled)
        return; // the link itself stopped it
    // Finish only stores the result here; the closed callback comes with the next Update.
    if (result != 0 || address == nullptr || link->m_peerAddress == nullptr) {
        link->Finish(1);
        return;
    }
    link->m_peerAddress->SetCurrentAddress(*address);
    link->m_state = kConnecting;
    link->ConnectNow();
}

void GmPeerLink::StopDemangling()
{
    GmAddressDemangler* demangler = m_host->Demangler();
    if (m_demangleId > 0 && demangler != nullptr) {
        const int32_t id = m_demangleId;
        // Cancel calls OnDemangled before it returns. With the id cleared first, that call no
        // longer matches and is ignored, so stopping a request never reaches the owner as a
        // failure.
        m_demangleId = -1;
        demangler->Cancel(id);
    }
    m_demangleId = -1;
}

void GmPeerLink::ReleaseTunnel()
{
    // The ids 0 and -1 both count as no tunnel. Setting the id to 0 afterwards makes a second
    // release harmless.
    if (m_tunnelId != 0 && m_tunnelId != -1 && m_host->Tunnel() != nullptr)
        ProtoTunnelFree(m_host->Tunnel(), uint32_t(m_tunnelId), m_key);
    m_tunnelId = 0;
}

void GmPeerLink::CloseChannel(Channel& c)
{
    if (c.link != nullptr) {
        // The callback is removed before the destroy, so that no data call arrives for a channel
        // being taken down. The game link owns the connection in first, which is therefore cleared
        // here and not destroyed again below.
        GameLinkSetCallback(c.link, nullptr, nullptr);
        GameLinkDestroy(c.link); // owns its connection
        c.link = nullptr;
        c.first = nullptr;
    }
    if (c.first != nullptr)
        CommUdpDestroy(c.first);
    if (c.second != nullptr)
        CommUdpDestroy(c.second);
    c.first = c.second = nullptr;
    c.undelivered = false;
    c.warned = false;
}

int GmPeerLink::ConnectNow()
{
    ReleaseTunnel();
    CloseChannel(m_secure);
    // The connect time starts anew with every attempt, and waiting for the demangler is not
    // counted. With a 10000 ms timeout a pair gets 5000 ms on its first address and then a full
    // 10000 ms on the other, 15000 ms in all.
    m_connectStartMs = GetTimer()->Now();
    const uint32_t address = m_peerAddress != nullptr ? m_peerAddress->CurrentAddress().Address() : 0;
    const uint16_t port = m_peerAddress != nullptr ? m_peerAddress->CurrentAddress().Port() : 0;
    if (ProtoTunnelRef* tunnel = m_host->Tunnel()) {
        ProtoTunnelInfo info{};
        info.remoteClientId = uint32_t(GmClientId(m_remoteUid));
        info.remoteAddress = address;
        info.remotePort = port;
        const uint16_t ports[4] = {6000, 6001, 6002, 6003};
        const uint8_t flags[4] = {0, 1, 1, 0};
        for (int k = 0; k < 4; ++k) {
            info.ports[k] = ports[k];
            info.portFlags[k] = flags[k];
        }
        m_tunnelId = ProtoTunnelAlloc(tunnel, &info, m_key);
    }
    // Read after the tunnel is allocated, since with a tunnel the target is the id just received.
    const uint32_t target = TargetAddress();
    const GmLinkHost::Settings& s = m_host->GetSettings();
    m_secure.first = CommUdpCreate(GmLinkHost::kLinkWidth, s.incomingQueue, s.outgoingQueue);
    m_secure.second = CommUdpCreate(GmLinkHost::kLinkWidth, s.incomingQueue, s.outgoingQueue);
    // The state is already a connecting one, so even after this failure Update goes on to close
    // the link and report it. OnDemangled relies on that, as it ignores the return value.
    if (m_secure.first == nullptr || m_secure.second == nullptr)
        return -1;
    char listen[96], connect[96];
    std::snprintf(listen, sizeof(listen), "0.0.0.0:%i:0#%s", int(m_localPort), m_name);
    std::snprintf(connect, sizeof(connect), "%u.%u.%u.%u:%i:%i#%s", unsigned(target >> 24), unsigned((target >> 16) & 255),
                  unsigned((target >> 8) & 255), unsigned(target & 255), int(m_localPort), int(m_localPort), m_name);
    const bool known = m_peerAddress != nullptr && target != 0;
    int r;
    // Each side both listens and connects, so the link can come up in either direction. The roles
    // are mirrored: the listener's first connection listens while the other side's first one
    // connects. Each side's first therefore belongs to the same connection, and Update's
    // preference for first leads both sides to the same choice when both directions are up.
    if (m_asListener) {
        r = CommUdpListen(m_secure.first, listen);
        // A listener that has no address for its peer, or no target, only waits to be called.
        if (known)
            r = CommUdpConnect(m_secure.second, connect);
    } else {
        r = CommUdpListen(m_secure.second, listen);
        r = CommUdpConnect(m_secure.first, connect);
    }
    return r;
}

void GmPeerLink::ConnectUnsecure(uint32_t address)
{
    CloseChannel(m_unsecure);
    // The connect time is restarted, so the unsecure channel gets the full timeout to itself,
    // whatever the secure one used up.
    m_connectStartMs = GetTimer()->Now();
    const GmLinkHost::Settings& s = m_host->GetSettings();
    m_unsecure.first = CommUdpCreate(GmLinkHost::kLinkWidth, s.incomingQueue, s.outgoingQueue);
    // No error is returned: Update treats the missing connection as idle and closes the link.
    if (m_unsecure.first == nullptr)
        return;
    char connect[96];
    std::snprintf(connect, sizeof(connect), "%u.%u.%u.%u:%i:%i#%s", unsigned(address >> 24),
                  unsigned((address >> 16) & 255), unsigned((address >> 8) & 255), unsigned(address & 255), 6003,
                  6003, m_name);
    CommUdpConnect(m_unsecure.first, connect);
}

void GmPeerLink::Close()
{
    // The connections run through the tunnel, so they are destroyed before it is released. Close
    // stores no result, so a plain Close brings no closed callback; Finish adds that.
    StopDemangling();
    CloseChannel(m_secure);
    CloseChannel(m_unsecure);
    ReleaseTunnel();
    PeerAddress::Destroy(m_peerAddress);
    m_peerAddress = nullptr;
    m_state = kIdle;
}

void GmPeerLink::Finish(int result)
{
    Close();
    // Only stored here, because the callers may be deep inside Update's checks. The callback runs
    // as Update's last step, when the link is already closed.
    m_pendingResult = result;
}

// Delivers what was held back, then judges how long the peer has been silent. True means that
// Finish has closed the whole link, so the caller must not touch either channel afterwards.
bool GmPeerLink::CheckActivity(Channel& c, uint32_t now)
{
    (void)now;
    if (c.undelivered) {
        // Cleared first: a pass that still cannot deliver marks the channel again.
        c.undelivered = false;
        const GameLinkRecord* first = nullptr;
        if (GameLinkPeek(c.link, &first) > 0 && first != nullptr)
            OnReceive(c);
    }
    const GameLinkStats* st = GameLinkStatus(c.link);
    // A connection that has gone away ends with result 0, whereas one that fell silent for too
    // long ends with 1 below.
    if (st == nullptr || st->connectingOrConnected == 0) {
        Finish(0);
        return true;
    }
    // Both times come from the link's own statistics, so they share one clock, and the unsigned
    // difference stays right when that clock wraps.
    const uint32_t idle = st->statusTime - st->lastReceive;
    // One warning is given for each silence: the receive time it was given for is remembered, and
    // newer data allows another. The warning returns before the limit is tested, so with limits of
    // 5000 and 10000 ms a first check at 12000 ms only warns, and the next one closes the link.
    if (idle > m_inactivityWarnMs && (!c.warned || c.warnedReceipt != st->lastReceive)) {
        c.warned = true;
        c.warnedReceipt = st->lastReceive;
        if (m_callbacks.inactivity != nullptr)
            m_callbacks.inactivity(m_callbacks.user);
        return false;
    }
    if (idle > m_inactivityLimitMs) {
        Finish(1);
        return true;
    }
    return false;
}

void GmPeerLink::Update(uint32_t now)
{
    if (m_state == kConnecting || m_state == kConnectingOther) {
        const uint32_t elapsed = now - m_connectStartMs;
        if (m_state == kConnecting && m_peerAddress != nullptr &&
            m_peerAddress->GetKind() == PeerAddress::kAddressPair && elapsed > (m_connectTimeoutMs >> 1)) {
            // The second attempt runs under the key with each byte inverted, so 'M' (0x4D) becomes
            // 0xB2. The state changes to kConnectingOther below, so this branch is taken once for
            // each Connect and the key is not turned back midway.
            for (int k = 0; k < kKeySize && m_key[k] != 0; ++k)
                m_key[k] = char(~uint8_t(m_key[k]));
            auto* pair = static_cast<AddressPairPeer*>(m_peerAddress);
            const IpAddress other = pair->Other();
            // The other address has to be current before ConnectNow, which reads both the tunnel's
            // remote address and the connect string from it.
            pair->SetCurrentAddress(other);
            m_state = kConnectingOther;
            ConnectNow();
        } else if (elapsed > m_connectTimeoutMs) {
            Finish(1);
        } else {
            const int a = m_secure.first != nullptr ? CommUdpState(m_secure.first) : kCommStatusIdle;
            const int b = m_secure.second != nullptr ? CommUdpState(m_secure.second) : kCommStatusIdle;
            CommRef* kept = nullptr;
            // One direction failing is not the end, since the other may still connect, so both
            // must be idle or both in state 4. A mix of the two waits for the timeout.
            if (a == kCommStatusIdle && b == kCommStatusIdle) {
                Finish(0);
            } else if (a == 4 && b == 4) {
                Finish(1);
            } else if (a == kCommStatusConnected) {
                kept = m_secure.first;
                CommUdpDestroy(m_secure.second);
            } else if (b == kCommStatusConnected) {
                kept = m_secure.second;
                CommUdpDestroy(m_secure.first);
            }
            if (kept != nullptr) {
                // The survivor is moved to first and the destroyed one cleared before the game
                // link is created. If that creation fails, Finish runs CloseChannel, which would
                // otherwise destroy the same connection twice.
                m_secure.first = kept;
                m_secure.second = nullptr;
                m_secure.link = GameLinkCreate(kept, true, 0);
                if (m_secure.link == nullptr) {
                    Finish(1);
                } else {
                    GameLinkSetCallback(m_secure.link, this, &GmPeerLink::OnSecureData);
                    GameLinkStatus(m_secure.link);
                    // With the unsecure channel enabled, the connected callback is held back until
                    // that channel is up too.
                    if (m_unsecureEnabled) {
                        m_state = kUnsecureConnecting;
                        ConnectUnsecure(m_host->Tunnel() != nullptr
                                            ? uint32_t(m_tunnelId)
                                            : (m_peerAddress != nullptr ? m_peerAddress->CurrentAddress().Address() : 0));
                    } else {
                        m_state = kConnected;
                        if (m_callbacks.connected != nullptr)
                            m_callbacks.connected(m_callbacks.user, 0);
                    }
                }
            }
        }
    } else if (m_state == kUnsecureConnecting || m_state == kConnected) {
        // Checked first, because a closed link has lost both channels and the unsecure steps below
        // must then be skipped.
        const bool closed = m_secure.link != nullptr && CheckActivity(m_secure, now);
        if (!closed && m_unsecureEnabled && m_secure.link != nullptr) {
            if (m_state == kUnsecureConnecting) {
                const int u = m_unsecure.first != nullptr ? CommUdpState(m_unsecure.first) : kCommStatusIdle;
                if (now - m_connectStartMs > m_connectTimeoutMs || u == 4) {
                    Finish(1);
                } else if (u == kCommStatusIdle) {
                    Finish(0);
                } else if (u == kCommStatusConnected) {
                    m_unsecure.link = GameLinkCreate(m_unsecure.first, true, 0);
                    if (m_unsecure.link == nullptr) {
                        Finish(1);
                    } else {
                        GameLinkSetCallback(m_unsecure.link, this, &GmPeerLink::OnUnsecureData);
                        m_state = kConnected;
                        if (m_callbacks.connected != nullptr)
                            m_callbacks.connected(m_callbacks.user, 0);
                    }
                }
            } else if (m_unsecure.link != nullptr) {
                // The result is not needed: this is the last use of the channels, and a closed
                // link is reported just below.
                CheckActivity(m_unsecure, now);
            }
        }
    }
    // Reached in every state, so it also reports a Finish made by OnDemangled between updates. The
    // result is cleared before the callback, so each one is reported once and the callback may
    // start a new Connect.
    if (m_pendingResult >= 0) {
        const int result = m_pendingResult;
        m_pendingResult = -1;
        if (m_callbacks.closed != nullptr)
            m_callbacks.closed(m_callbacks.user, result);
    }
}

const GameLinkStats* GmPeerLink::GetStatistics() const
{
    return m_secure.link != nullptr ? GameLinkStatus(m_secure.link) : nullptr;
}

int GmPeerLink::SendData(const void* data, int length, bool system, bool reliable, bool encrypted)
{
    if (length > kMaxData || length < 0) {
        Logf("SendData: Error: dataSize too large! (system=%d, reliable=%d, encrypted=%d, dataSize=%d, "
                "packetSize=%d)\n",
                system ? 1 : 0, reliable ? 1 : 0, encrypted ? 1 : 0, length, kMaxData);
        return -1;
    }
    if (m_secure.link == nullptr)
        return -1;
    GameLinkRef* link = m_secure.link;
    if (!encrypted) {
        if (m_unsecureEnabled) {
            // This is null until the unsecure channel has connected; such a send fails below and
            // does not fall back to the secure link.
            link = m_unsecure.link;
        } else {
            Logf("SendData: Warning: Trying to send unsecure data with unsecure channel disabled! Sending as "
                    "secure.\n");
        }
    }
    if (link == nullptr) {
        Logf("SendData: Error: netGameLink is NULL! Data not sent! (encrypted=%d)\n", encrypted ? 1 : 0);
        return -1;
    }
    // Room for the head, one flag byte, the data and up to three bytes of padding. It is zeroed so
    // that no stack contents are sent as padding.
    alignas(4) uint8_t record[kRecordHead + 1 + kMaxData + 3] = {};
    GameLinkRecord head{};
    // The size is rounded up to a multiple of four, while length counts the flag byte but no
    // padding. With 10 data bytes and a head that is itself a multiple of four, length is 11 and
    // size is the head plus 12.
    head.size = int32_t((kRecordHead + 1 + length + 3) & ~3);
    head.length = uint16_t(1 + length);
    // OnReceive relies on these kinds: a record of kind 7 may be dropped while the game is not
    // ready, one of kind 6 is kept.
    head.kind = reliable ? 6 : 7;
    std::memcpy(record, &head, sizeof(head));
    record[kRecordHead] = system ? 1 : 0;
    if (length > 0)
        std::memcpy(record + kRecordHead + 1, data, size_t(length));
    // A result of 0 from the link counts as not sent, and nothing is queued here, so the caller
    // has to send again.
    return GameLinkSend(link, record, head.size) > 0 ? 0 : -1;
}

void GmPeerLink::OnSecureData(void* self, int) { static_cast<GmPeerLink*>(self)->OnReceive(static_cast<GmPeerLink*>(self)->m_secure); }
void GmPeerLink::OnUnsecureData(void* self, int) { static_cast<GmPeerLink*>(self)->OnReceive(static_cast<GmPeerLink*>(self)->m_unsecure); }

// Runs from the link's data callback and again from CheckActivity for what was left behind.
// Records are looked at before they are taken, so one that cannot be delivered now stays queued in
// its place.
void GmPeerLink::OnReceive(Channel& c)
{
    if (c.link == nullptr)
        return;
    alignas(4) uint8_t buffer[kRecordRoom];
    auto deliver = [&](bool unsafe) {
        const auto* head = reinterpret_cast<const GameLinkRecord*>(buffer);
        const uint8_t* payload = buffer + kRecordHead;
        if (m_callbacks.received != nullptr && head->length >= 1) {
            // The payload points into this call's stack buffer, so the receiver has to copy
            // whatever it wants to keep. The flag byte is split off and not counted in the length.
            const GmReceived r{payload[0] == 1, payload + 1, int(head->length) - 1, unsafe, m_ownerData};
            m_callbacks.received(m_callbacks.user, r);
        }
    };
    // Takes the first queued record into the buffer; false when none is left.
    auto take = [&]() { return GameLinkRecv(c.link, buffer, 1) > 0; };
    auto peek = [&](const GameLinkRecord** first) { return GameLinkPeek(c.link, first) > 0 && *first != nullptr; };
    const bool locked = GetTimer()->TryLock();
    // Bounded: at most what the link can hold is read in one pass.
    constexpr int kPass = 4096;
    if (!locked) {
        // With the lock held elsewhere, delivery goes ahead only if the owner allowed unsafe
        // deliveries. Otherwise the channel is marked and the next CheckActivity tries again.
        if (!m_unsafeAllowed) {
            c.undelivered = true;
            Logf("GM: Message delayed because of Tessar idle call.  You may wish to enable unsafe deliveries.\n");
            return;
        }
        if (!m_readyForData) {
            c.undelivered = true;
            Logf("GM: Unsafe allowed, but not ready for data.\n");
            return;
        }
        const GameLinkRecord* first = nullptr;
        for (int n = 0; n < kPass && peek(&first); ++n) {
            const uint8_t* payload = reinterpret_cast<const uint8_t*>(first) + kRecordHead;
            // Without the lock only game data is handed out. The pass stops at the first system
            // packet, so game data queued behind it waits too and the order is kept.
            const bool gameData = (first->kind == 6 || first->kind == 7) && first->length >= 1 && payload[0] != 1;
            if (!gameData) {
                c.undelivered = true;
                Logf("GM: Unsafe allowed, but this is a system packet.\n");
                return;
            }
            if (!take())
                return;
            deliver(true);
        }
        return;
    }
    const GameLinkRecord* first = nullptr;
    for (int n = 0; n < kPass && peek(&first); ++n) {
        const bool dataKind = first->kind == 6 || first->kind == 7;
        const uint8_t* payload = reinterpret_cast<const uint8_t*>(first) + kRecordHead;
        const bool system = first->length >= 1 && payload[0] == 1;
        if (m_readyForData) {
            if (!take())
                break;
            // Records of other kinds are taken and dropped silently; left in place, they would
            // block the queue.
            if (dataKind)
                deliver(false);
            continue;
        }
        // System packets are delivered even before the game is ready for data.
        if (system) {
            if (!take())
                break;
            if (dataKind)
                deliver(false);
            continue;
        }
        if (first->kind == 7) {
            take();
            Logf("OnReceive() - Not ready for game data. Dropped unreliable packet\n");
            continue;
        }
        // Reliable game data must not be lost, so it stays at the head of the queue and holds back
        // everything behind it, system packets included, until m_readyForData is set.
        c.undelivered = true;
        break;
    }
    // The locked loop leaves by break and never by return, so that this unlock is always reached.
    GetTimer()->Unlock();
}

} // namespace Vorn
