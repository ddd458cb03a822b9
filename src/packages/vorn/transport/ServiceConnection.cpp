// Service connection over the framed-packet connection.
#include "packages/vorn/transport/ServiceConnection.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "packages/net/ProtoFrame.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/PlatformServices.h"

namespace Vorn {
namespace {

// Turns a polled framed-packet connection into listener events and adds the connect limit, the
// idle limit and the requested close. Update and Send go through an installed sender when there is
// one, otherwise straight to UpdateServer and SendToServer. UpdateServer handles at most one held
// packet per call, then checks the three reasons to close, each of which reports an error before
// it disconnects. The certificate name is shared by all connections and is read when Connect runs,
// so it has to be set before that.
char gCertificateName[65] = "accounts.nightrun.test";

} // namespace

void ServiceConnection::SetCertificateName(const char* name)
{
    // The zero fill supplies the terminator: strncpy adds none when it cuts a name at 64
    // characters. The argument must not point into this buffer, which is cleared before the copy.
    std::memset(gCertificateName, 0, sizeof(gCertificateName));
    if (name != nullptr)
        std::strncpy(gCertificateName, name, sizeof(gCertificateName) - 1);
}

const char* ServiceConnection::CertificateName() { return gCertificateName; }

ServiceConnection* ServiceConnection::Create(uint32_t bufferSize)
{
    // Recorded before allocating so that Destroy releases the block the same way, even if an
    // allocator is installed or removed in between.
    const bool heap = Allocator::Get() == nullptr;
    void* block = Allocator::Alloc(sizeof(ServiceConnection));
    if (block == nullptr)
        return nullptr;
    ServiceConnection* c = new (block) ServiceConnection();
    c->m_onHeap = heap ? 1 : 0;
    c->m_frame = ProtoFrameCreate(int(bufferSize + 128));
    return c;
}

void ServiceConnection::Destroy(ServiceConnection* connection)
{
    if (connection == nullptr)
        return;
    // Read before the destructor runs, because the member may not be touched afterwards.
    const bool heap = connection->m_onHeap != 0;
    connection->~ServiceConnection();
    if (heap)
        std::free(connection);
    else
        Allocator::Free(connection);
}

ServiceConnection::~ServiceConnection()
{
    if (m_frame != nullptr)
        ProtoFrameDestroy(m_frame);
    m_frame = nullptr;
    m_listener = nullptr;
}

int ServiceConnection::Update(uint32_t now)
{
    if (m_sender != nullptr)
        return m_sender->OnConnectionUpdate(now);
    return UpdateServer(now);
}

int ServiceConnection::UpdateServer(uint32_t now)
{
    if (m_frame == nullptr)
        return kErrorNoFrame;
    ProtoFrameUpdate(m_frame);
    uint32_t kind = 0, code = 0;
    const char* body = nullptr;
    // A negative length means no packet is held; 0 is a packet with an empty body and is handled
    // like the others.
    const int length = ProtoFramePeek(m_frame, &kind, &code, &body);
    if (length >= 0) {
        // Any packet, synthetic or real, ends the connect limit.
        m_connectPending = 0;
        if (kind == kFrameSynthetic) {
            if (code == kFrameConnected) {
                if (m_connected == 0) {
                    m_connected = 1;
                    if (m_listener != nullptr)
                        m_listener->OnConnected();
                }
            } else if (code == kFrameDisconnected) {
                if (m_connected != 0) {
                    if (m_listener != nullptr)
                        m_listener->OnDisconnected();
                    m_connected = 0;
                }
            }
        } else if (m_connected != 0 && m_listener != nullptr) {
            RawPacket p;
            p.kind = kind;
            p.code = code;
            p.body = body;
            p.length = uint32_t(length);
            m_listener->OnPacket(p);
        }
        // The listener may have disconnected (and so dropped the held packet) meanwhile.
        if (m_frame != nullptr)
            ProtoFrameRecv(m_frame, nullptr, nullptr, nullptr, 0);
        // The connected event also sets this, so the idle limit counts from the moment of
        // connection.
        m_lastReceived = now;
    }
    // The signed difference survives a tick wrap: started at 0xFFFFF000 and now 0x3000 gives
    // 0x4000, 16384 ms, which is over the limit of 16000.
    if (m_connectPending != 0 && int32_t(now - m_connectStarted) > int32_t(kConnectLimitMs)) {
        if (m_listener != nullptr)
            m_listener->OnConnectError(kErrorConnectTimeout);
        Disconnect();
    }
    // Compared in 64 bits so that a limit above 0x7FFFFFFF does not turn negative.
    if (m_connected != 0 && m_idleTimeoutEnabled != 0 && m_idleTimeout > 0 &&
        int64_t(int32_t(now - m_lastReceived)) > int64_t(m_idleTimeout)) {
        if (m_listener != nullptr)
            m_listener->OnConnectError(kErrorIdle);
        Disconnect();
    }
    if (m_closeRequested != 0) {
        // Cleared first, so one request closes once.
        m_closeRequested = 0;
        if (m_listener != nullptr)
            m_listener->OnConnectError(kErrorIdle);
        Disconnect();
    }
    return 0;
}

int ServiceConnection::Send(const RawPacket& packet)
{
    if (m_sender != nullptr)
        return m_sender->OnConnectionSend(packet);
    return SendToServer(packet);
}

int ServiceConnection::SendToServer(const RawPacket& packet)
{
    if (m_connected == 0 || m_frame == nullptr)
        return kErrorNotConnected;
    return ProtoFrameSend(m_frame, packet.kind, packet.code, packet.body, int(packet.length));
}

int ServiceConnection::Connect(const IpAddress& address, bool secure)
{
    if (m_frame == nullptr)
        return kErrorNoFrame;
    m_connectStarted = GetTimer()->Now();
    m_connectPending = 1;
    const int r = ProtoFrameConnect(m_frame, gCertificateName, address.Address(), address.Port());
    if (secure)
        ProtoFrameSetSecure(m_frame, 1);
    return r;
}

void ServiceConnection::Disconnect()
{
    m_connectPending = 0;
    m_connectStarted = 0;
    m_lastReceived = 0;
    if (m_connected != 0) {
        // Cleared before the listener is told, so a Disconnect made from OnDisconnected does not
        // report a second time.
        m_connected = 0;
        if (m_listener != nullptr)
            m_listener->OnDisconnected();
    }
    // Runs even when not connected, which also ends an attempt still in progress.
    if (m_frame != nullptr)
        ProtoFrameDisconnect(m_frame);
}

void ServiceConnection::SetIdleTimeout(uint32_t milliseconds)
{
    m_idleTimeoutEnabled = 1;
    m_idleTimeout = milliseconds != 0 ? milliseconds : kDefaultIdleTimeoutMs;
}

} // namespace Vorn
