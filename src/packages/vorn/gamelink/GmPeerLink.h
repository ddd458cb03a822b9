#pragma once
// The link to one remote player: two reliable-UDP connections (one listens, one connects) over the
// tunnel or the game port, the first to come up carrying the secure game link; optionally an
// unsecure channel on virtual port 6003. A link to an address pair that has not connected after
// half of the time-out tries the pair's other address (with the key text complemented) and gets a
// full time-out again. Connected links warn once per receipt time after half of the inactivity
// limit and close after all of it. Deadlines are signed 32-bit tick differences.
//
// Received packets are handed over under the library's global lock, taken without waiting from
// the network library's receive thread; without it only ready peers' game data may go out
// ("unsafe" delivery), everything else waits for the next update.
#include <atomic>
#include <cstdint>

#include "packages/vorn/lobby/PeerAddress.h"

struct CommRef;
struct GameLinkRef;
struct GameLinkStats;

namespace Vorn {

class GmLinkHost;

struct GmReceived {
    bool isSystem;
    const uint8_t* data;
    int length;
    bool unsafe;
    void* peer;
};

class GmPeerLink {
public:
    enum State : int32_t { kIdle = 0, kDemangling = 1, kConnecting = 2, kConnectingOther = 3, kUnsecureConnecting = 4,
                           kConnected = 5 };
    static constexpr int kMaxData = 1199;
    static constexpr int kNameSize = 32;
    static constexpr int kKeySize = 17;

    struct Callbacks {
        void (*connected)(void* user, int result) = nullptr;
        void (*closed)(void* user, int result) = nullptr;
        void (*inactivity)(void* user) = nullptr;
        void (*received)(void* user, const GmReceived& packet) = nullptr;
        void* user = nullptr;
    };

    GmPeerLink(GmLinkHost* host, const char* name, uint16_t localPort, uint16_t remotePort, uint16_t connectPort,
               void* ownerData, const char* key, bool unsafeAllowed);
    ~GmPeerLink();
    GmPeerLink(const GmPeerLink&) = delete;
    GmPeerLink& operator=(const GmPeerLink&) = delete;

    void SetCallbacks(const Callbacks& callbacks) { m_callbacks = callbacks; }
    // Connects to the peer's address (a copy is kept; null connects without an address, which
    // only listens). A link made with a demangler port whose host has a demangler first asks it
    // which of the peer's addresses to use (state kDemangling) and connects once it answers (a
    // failed answer closes the link with 1). The result of the last connection operation (0
    // while demangling).
    int Connect(bool asListener, const PeerAddress* address, int64_t remoteUserId);
    void Close();
    // 0 when the game link took the packet, else -1 (see the limits above).
    int SendData(const void* data, int length, bool system, bool reliable, bool encrypted);
    const PeerAddress* GetPeerAddress() const { return m_peerAddress; }
    // The secure game link's statistics (latency included); null while it has none.
    const GameLinkStats* GetStatistics() const;
    void Update(uint32_t now);
    bool IsReadyForData() const { return m_readyForData; }
    void SetReadyForData(bool ready) { m_readyForData = ready; }

    int32_t GetState() const { return m_state; }
    const char* Key() const { return m_key; }
    uint32_t ConnectStartMs() const { return m_connectStartMs; }
    int32_t TunnelId() const { return m_tunnelId; }

private:
    struct Channel {
        GameLinkRef* link = nullptr;
        CommRef* first = nullptr;
        CommRef* second = nullptr;
        std::atomic<bool> undelivered{false}; // set on the network library's thread
        uint32_t warnedReceipt = 0;
        bool warned = false;
    };

    int ConnectNow();
    void CloseChannel(Channel& c);
    void ReleaseTunnel();
    void ConnectUnsecure(uint32_t address);
    // True when the channel's activity check closed the link.
    bool CheckActivity(Channel& c, uint32_t now);
    void Finish(int result);
    void OnReceive(Channel& c);
    static void OnSecureData(void* self, int event);
    static void OnUnsecureData(void* self, int event);
    uint32_t TargetAddress() const;
    // The demangler's answer to this link's request.
    static void OnDemangled(void* self, int result, const char* text, int32_t requestId, const IpAddress* address,
                            void* ownerData);
    void StopDemangling();

    GmLinkHost* m_host;
    int32_t m_state = kIdle;
    char m_name[kNameSize] = {};
    char m_key[kKeySize + 1] = {};
    uint16_t m_localPort;
    uint16_t m_demanglerPort; // 0: addresses are connected to as given
    int32_t m_demangleId = -1;
    int m_demanglerSlot = -1;
    void* m_ownerData;
    int64_t m_remoteUid = 0;
    uint32_t m_connectTimeoutMs;
    uint32_t m_inactivityLimitMs;
    uint32_t m_inactivityWarnMs;
    bool m_unsecureEnabled;
    bool m_unsafeAllowed;
    bool m_readyForData = false;
    bool m_asListener = false;
    Channel m_secure;
    Channel m_unsecure;
    int32_t m_tunnelId = 0;
    PeerAddress* m_peerAddress = nullptr;
    uint32_t m_connectStartMs = 0;
    int32_t m_pendingResult = -1;
    Callbacks m_callbacks;
};

} // namespace Vorn
