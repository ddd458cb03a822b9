#pragma once
// The game port of the game manager: the listening endpoint opened at initialisation (the
// network library's tunnel module on the port, or with tunnelling disabled a reliable-UDP link
// listening on it), the raw datagram path of the port with its listener, and the factory of the
// per-peer links. Peers are told apart by client ids, the hash of their user ids.
#include <cstdint>

struct CommRef;
struct NetSocket;
struct ProtoTunnelRef;

namespace Vorn {

class GmPeerLink;

// Receives the raw datagrams of the game port (IPv4 source and port in host order).
class GmRawListener {
public:
    virtual ~GmRawListener() = default;
    virtual void OnRawDatagram(const uint8_t* data, int length, uint32_t address, uint16_t port) = 0;
};

// The client id of a user: h = (h << 5) ^ (h >> 27, arithmetic) ^ ch over the signed decimal text
// of the id, in 32-bit signed arithmetic.
int32_t GmClientId(int64_t userId);

class GmAddressDemangler;

class GmLinkHost {
public:
    static constexpr uint16_t kVirtualPorts[4] = {6000, 6001, 6002, 6003};
    static constexpr int kLinkWidth = 1256;

    struct Settings {
        bool tunnelingDisabled = false;
        int32_t maxGamePlayers = 32;
        int32_t dedicatedServerType = 0;
        int32_t incomingQueue = 32;
        int32_t outgoingQueue = 32;
        int32_t networkTimeoutMs = 10000;
        bool unsecureChannel = false;
        int64_t localUserId = 0;
    };
    // Settings from the title parameters' game manager group (defaults without them).
    static Settings FromTitleParameters(int64_t localUserId);

    explicit GmLinkHost(const Settings& settings);
    ~GmLinkHost();
    GmLinkHost(const GmLinkHost&) = delete;
    GmLinkHost& operator=(const GmLinkHost&) = delete;

    // Opens the game port (another free port when it is taken); false when none opens.
    bool Open(uint16_t port);
    uint16_t GetPort() const { return m_port; }
    // One UDP datagram from the game socket; the bytes sent or a negative error.
    int SendRaw(uint32_t address, uint16_t port, const void* data, int length);
    // A new link to one remote player (null when memory runs out). The key is the game's
    // encryption key text; an empty one uses the tunnel key setting.
    GmPeerLink* CreatePeerLink(const char* name, uint16_t localPort, uint16_t remotePort, uint16_t connectPort,
                               void* ownerData, const char* key, bool unsafeAllowed);
    // The game manager's address demangler, which the links use (null: none, addresses are used
    // as given).
    void SetDemangler(GmAddressDemangler* demangler) { m_demangler = demangler; }
    GmAddressDemangler* Demangler() const { return m_demangler; }
    void Update();
    // While a raw listener is installed it receives every datagram of the game port (read on the
    // network library's thread under the library's lock, taken without waiting; when the lock is
    // busy the datagrams stay queued). Removing it gives the port back to the tunnel.
    void SetRawListener(GmRawListener* listener);
    void RemoveRawListener();
    GmRawListener* RawListener() const { return m_rawListener; }

    const Settings& GetSettings() const { return m_settings; }
    ProtoTunnelRef* Tunnel() const { return m_tunnel; }
    NetSocket* Socket() const { return m_socket; }

    // The tunnel key used when a game gives none (a setting, "M_YYJ" by default).
    static void SetDefaultTunnelKey(const char* key);
    static const char* DefaultTunnelKey();

private:
    static int OnRawReceive(NetSocket* socket, int zero, void* user);

    Settings m_settings;
    uint16_t m_port = 0;
    GmAddressDemangler* m_demangler = nullptr;
    NetSocket* m_socket = nullptr;
    ProtoTunnelRef* m_tunnel = nullptr;
    CommRef* m_link = nullptr;
    GmRawListener* m_rawListener = nullptr;
    bool m_virtualPortsAdded = false;
};

} // namespace Vorn
