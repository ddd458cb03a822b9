#pragma once
// The ECHO exchange that tells the game manager the public address of its game port: a small
// datagram packet (12-byte big-endian {kind, code, total} header and key=value body, under 512
// bytes) sent from the game port to the lobby's address, answered with the address the lobby saw.
// Tries 1-4 repeat the request 100 ms apart, tries 5-8 only wait, try 9 gives up. Only datagrams
// from the lobby's address that carry the outstanding counter count as answers. Driven from the
// hub's idle table; deadlines are signed 32-bit tick differences.
#include <cstdint>

#include "packages/vorn/base/IpAddress.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace Vorn {

class FieldPacket;
class ServiceHubImpl;

class GmEcho final : public GmRawListener, public IdleClient {
public:
    static constexpr int kMaxDatagram = 512;
    static constexpr uint32_t kRetryMs = 100;
    static constexpr int kSecretSize = 129;
    // (user, 0 or -1, the public address or null, the echo's counter).
    using Completion = void (*)(void* user, int32_t result, const IpAddress* address, uint32_t counter);

    GmEcho(ServiceHubImpl* hub, GmLinkHost* host);
    ~GmEcho() override;
    GmEcho(const GmEcho&) = delete;
    GmEcho& operator=(const GmEcho&) = delete;

    void SetCompletion(Completion completion, void* user)
    {
        m_completion = completion;
        m_user = user;
    }
    // Starts an echo to the lobby's address (nothing while one runs; false then or when the
    // request cannot be sent). UGID and SECRET go along when given.
    bool Start(const IpAddress& lobby, int64_t userId, const char* ugid, const char* secret);
    void Idle(uint32_t now) override;
    void OnRawDatagram(const uint8_t* data, int length, uint32_t address, uint16_t port) override;

    bool InProgress() const { return m_running; }
    bool Known() const { return m_known; }
    const IpAddress& PublicAddress() const { return m_public; }
    uint32_t Counter() const { return m_counter; }
    int Tries() const { return m_tries; }
    // The request datagram of the current echo (tests); its length, or -1 when it would reach
    // 512 bytes.
    int BuildRequest(uint8_t (&out)[kMaxDatagram]) const;

private:
    void SendRequest();
    void End(int32_t result);

    ServiceHubImpl* m_hub;
    GmLinkHost* m_host;
    Completion m_completion = nullptr;
    void* m_user = nullptr;
    IpAddress m_lobby;
    int64_t m_userId = 0;
    char m_ugid[65] = {};
    char m_secret[kSecretSize] = {};
    uint32_t m_counter = 0;
    uint32_t m_outstanding = 0;
    uint32_t m_deadline = 0;
    int m_tries = 0;
    bool m_running = false;
    bool m_known = false;
    bool m_answered = false;
    IpAddress m_public;
};

} // namespace Vorn
