#pragma once
// Our own lobby server on loopback for the online-service client's tests: the lobby's framed
// key=value protocol (12-byte big-endian {kind, code, total} and a text body; requests carry the
// code 0x40000000, replies carry 0 or their error and the request's "TID" in the body), scripted
// replies to every kind, packets pushed by the server, and the UDP ECHO that tells a client its
// public game address (on the lobby's own port number). Reached through the client's Corvel host
// override.
#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vorn/VornAccountServer.h"

namespace vornserver {

// A reply to a lobby request: the same kind, the error (0, a negative number or a four-letter
// code) as the code, the request's TID first in the body.
Frame LobbyReply(const Frame& request, const std::string& body, uint32_t error = 0);
// A packet the lobby starts (code 0); `tid` > 0 puts a TID field first (pushes that follow a
// request carry its TID).
Frame LobbyPush(const char (&kind)[5], const std::string& body, uint32_t tid = 0);
// The four-letter error code of a lobby reply ('ngam').
constexpr uint32_t LobbyCode(const char (&s)[5]) { return Kind(s); }

// The default script: CONN gets a reply with activityTimeoutSecs=300, USER, PING, PCNT (COUNT=0),
// LLST (NUM-LOBBIES=0) and GLST (NUM-GAMES=0) empty replies, every other kind an empty reply.
Answer DefaultLobbyAnswer(const Frame& request);

class LobbyServer {
public:
    explicit LobbyServer(Script script = DefaultLobbyAnswer);
    ~LobbyServer();
    LobbyServer(const LobbyServer&) = delete;
    LobbyServer& operator=(const LobbyServer&) = delete;

    uint16_t Port() const { return m_tcp->Port(); }
    // The UDP port answering ECHO datagrams: the TCP port's number (a lobby is made again on
    // another port while that number is taken for UDP), or another after many tries.
    uint16_t EchoPort() const { return m_echoPort; }
    void Send(const Frame& frame) { m_tcp->Send(frame); }
    void CloseClient() { m_tcp->CloseClient(); }
    std::vector<Frame> Received() { return m_tcp->Received(); }
    bool WaitReceived(size_t count, int timeoutMs = 5000) { return m_tcp->WaitReceived(count, timeoutMs); }
    int Connections() const { return m_tcp->Connections(); }
    // ECHO requests received (their bodies), in order.
    std::vector<std::string> EchoRequests();
    // While set, ECHO requests are recorded but not answered.
    void SetEchoSilent(bool silent) { m_echoSilent = silent; }
    // While set (a non-empty IP), answers carry this address in place of the sender's, as a lobby
    // behind a NAT would see the client.
    void SetEchoMapping(const std::string& ip, uint16_t port)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_mappedIp = ip;
        m_mappedPort = port;
    }

private:
    void RunEcho();

    std::unique_ptr<AccountServer> m_tcp;
    int m_udp = -1;
    uint16_t m_echoPort = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_echoSilent{false};
    std::mutex m_lock;
    std::vector<std::string> m_echoes;
    std::string m_mappedIp;
    uint16_t m_mappedPort = 0;
};

} // namespace vornserver
