#pragma once
// One persistent connection to an online server (the account service or the lobby server) over
// the network library's framed-packet connection: its polling turns into events for one listener
// (connected, disconnected, error, packet), plus a connect time-out, an idle time-out and a close
// on request. Everything runs on the thread that calls the library's idle.
#include <cstdint>

#include "packages/vorn/base/IpAddress.h"

struct ProtoFrameRef;

namespace Vorn {

// The unit passed to Send and to the listener. Sending: the body is the packet text and the length
// counts its terminator. Receiving: the body is followed by a zero byte, flag and address are 0.
struct RawPacket {
    uint32_t kind = 0;
    uint32_t code = 0;
    const char* body = nullptr;
    uint32_t length = 0;
    uint8_t flag = 0;
    IpAddress address;
};

class ServiceConnectionListener {
public:
    virtual ~ServiceConnectionListener() = default;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnConnectError(int32_t code) = 0;
    virtual void OnPacket(const RawPacket& packet) = 0;
};

// Takes over a connection's sends and updates while installed (the LAN lobby): the connection's
// Send and Update go to it, and it reaches the server through SendToServer and UpdateServer.
class ServiceConnectionSender {
public:
    virtual ~ServiceConnectionSender() = default;
    virtual int OnConnectionSend(const RawPacket& packet) = 0;
    virtual int OnConnectionUpdate(uint32_t now) = 0;
};

class ServiceConnection {
public:
    static constexpr int32_t kErrorConnectTimeout = -201;
    static constexpr int32_t kErrorNoFrame = -202;
    static constexpr int32_t kErrorNotConnected = -205;
    static constexpr int32_t kErrorIdle = -206;
    static constexpr uint32_t kConnectLimitMs = 16000;
    static constexpr uint32_t kDefaultIdleTimeoutMs = 240000;

    // From the SDK allocator (the process heap after its warning when none is installed); null
    // when the allocation fails. The framed connection gets buffers of bufferSize + 128 bytes.
    static ServiceConnection* Create(uint32_t bufferSize);
    // Destroys and returns the memory (nothing for null).
    static void Destroy(ServiceConnection* connection);

    // The name the secure stream checks the server's certificate against (both servers). A
    // setting: the default is our account service's name.
    static void SetCertificateName(const char* name);
    static const char* CertificateName();

    virtual ~ServiceConnection();
    virtual void SetListener(ServiceConnectionListener* listener) { m_listener = listener; }
    ServiceConnectionListener* Listener() const { return m_listener; }
    // Installs (null: removes) the object that takes over sends and updates.
    void SetSender(ServiceConnectionSender* sender) { m_sender = sender; }
    ServiceConnectionSender* Sender() const { return m_sender; }
    // The sender's update when one is installed, else UpdateServer.
    virtual int Update(uint32_t now);
    // The sender's result when one is installed, else SendToServer.
    virtual int Send(const RawPacket& packet);
    // 0, or -202 without a framed connection. One incoming packet per call.
    int UpdateServer(uint32_t now);
    // The framed send's result, or -205 when not connected.
    int SendToServer(const RawPacket& packet);
    // The framed connect's result (negative when a stream exists), or -202.
    virtual int Connect(const IpAddress& address, bool secure);
    virtual void Disconnect();
    // Enables the idle check; 0 keeps 240000 ms.
    virtual void SetIdleTimeout(uint32_t milliseconds);
    virtual void RequestClose() { m_closeRequested = 1; }

    bool IsConnected() const { return m_connected != 0; }
    uint32_t IdleTimeout() const { return m_idleTimeout; }
    bool IdleTimeoutEnabled() const { return m_idleTimeoutEnabled != 0; }
    bool ConnectPending() const { return m_connectPending != 0; }
    ProtoFrameRef* Frame() const { return m_frame; }

private:
    ServiceConnection() = default;

    ServiceConnectionListener* m_listener = nullptr;
    ServiceConnectionSender* m_sender = nullptr;
    ProtoFrameRef* m_frame = nullptr;
    // The connect time is kept with its own flag: every tick value is a valid time.
    uint32_t m_connectStarted = 0;
    uint32_t m_idleTimeout = kDefaultIdleTimeoutMs;
    uint32_t m_lastReceived = 0;
    uint8_t m_connected = 0;
    uint8_t m_idleTimeoutEnabled = 0;
    uint8_t m_closeRequested = 0;
    uint8_t m_connectPending = 0;
    uint8_t m_onHeap = 0;
};

} // namespace Vorn
