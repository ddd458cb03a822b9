// Loopback lobby server for tests: lobby replies and pushes over the account server's framing, and
// the UDP ECHO answerer.
#include "vorn/VornLobbyServer.h"

#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornserver {
namespace {

// A missing or empty TID gives an empty string, so LobbyReply puts nothing in front of the body; a
// TID of 7 gives the line "TID=7".
std::string TidField(const Frame& request)
{
    const std::string tid = request.Field("TID");
    return tid.empty() ? std::string() : "TID=" + tid + "\n";
}

// Reads big-endian. Each byte is widened before its shift because uint8_t promotes to int, where a
// first byte of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

Frame LobbyReply(const Frame& request, const std::string& body, uint32_t error)
{
    Frame f;
    f.kind = request.kind;
    f.code = error;
    f.body = TidField(request) + body;
    return f;
}

Frame LobbyPush(const char (&kind)[5], const std::string& body, uint32_t tid)
{
    Frame f;
    f.kind = Kind(kind);
    f.code = 0;
    f.body = (tid > 0 ? "TID=" + std::to_string(tid) + "\n" : std::string()) + body;
    return f;
}

Answer DefaultLobbyAnswer(const Frame& request)
{
    Answer a;
    if (request.kind == Kind("CONN"))
        a.frames.push_back(LobbyReply(request, "activityTimeoutSecs=300\n"));
    else if (request.kind == Kind("PCNT"))
        a.frames.push_back(LobbyReply(request, "LID=" + request.Field("LID") + "\nCOUNT=0\n"));
    else if (request.kind == Kind("LLST"))
        a.frames.push_back(LobbyReply(request, "NUM-LOBBIES=0\n"));
    else if (request.kind == Kind("GLST"))
        a.frames.push_back(LobbyReply(request, "LID=" + request.Field("LID") + "\nNUM-GAMES=0\n"));
    else
        a.frames.push_back(LobbyReply(request, ""));
    return a;
}

LobbyServer::LobbyServer(Script script)
{
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The client sends ECHO to the lobby's own address: the UDP answerer takes the TCP port's
    // number. That number may be taken for UDP (by another test's socket or another program), and
    // an echo sent there would go unanswered, so the lobby is made again on another port until
    // both are free; after many tries the answerer takes any port.
    for (int tries = 0;; ++tries) {
        // The new server is built before the assignment destroys the old one, so both exist for a
        // moment. The script is copied, not moved, because a later try needs it again.
        m_tcp = std::make_unique<AccountServer>(script);
        a.sin_port = htons(m_tcp->Port());
        if (::bind(m_udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
            break;
        // The 51st failed bind ends the search: the last TCP server is kept and port 0 lets the
        // system choose the UDP port.
        if (tries == 50) {
            a.sin_port = 0;
            ::bind(m_udp, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            break;
        }
    }
    // After a bind to port 0 only the socket knows its number, so the port is read back for both
    // cases.
    socklen_t len = sizeof(a);
    ::getsockname(m_udp, reinterpret_cast<sockaddr*>(&a), &len);
    m_echoPort = ntohs(a.sin_port);
    // Started last, since RunEcho uses the bound socket at once.
    m_thread = std::thread([this] { RunEcho(); });
}

LobbyServer::~LobbyServer()
{
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // socket closed. Closing it earlier would leave the thread polling a descriptor that may
    // already belong to something else.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_udp);
}

std::vector<std::string> LobbyServer::EchoRequests()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_echoes;
}

void LobbyServer::RunEcho()
{
    // The 20 ms poll timeout bounds how long an idle loop takes to notice m_stop.
    while (!m_stop) {
        pollfd p{m_udp, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        uint8_t in[2048];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = ::recvfrom(m_udp, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // The size test comes first so that Get32 reads only received bytes; it also drops a
        // failed receive (n = -1). The total at offset 8 must match the datagram: 20 bytes must
        // say 20.
        if (n < 12 || Get32(in) != Kind("ECHO") || Get32(in + 8) != uint32_t(n))
            continue;
        Frame request;
        request.kind = Kind("ECHO");
        request.body.assign(reinterpret_cast<const char*>(in + 12), size_t(n - 12));
        // Trailing zero bytes are cut, so EchoRequests returns plain text and Field sees no
        // terminator.
        while (!request.body.empty() && request.body.back() == '\0')
            request.body.pop_back();
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_echoes.push_back(request.body);
        }
        if (m_echoSilent)
            continue;
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
        std::string seenIp = ip;
        uint16_t seenPort = ntohs(from.sin_port);
        {
            // IP and port are read under one lock, so an answer cannot mix two SetEchoMapping
            // calls.
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_mappedIp.empty()) {
                seenIp = m_mappedIp;
                seenPort = m_mappedPort;
            }
        }
        Frame reply =
            LobbyReply(request, "TYPE=1\nIP=" + seenIp + "\nPORT=" + std::to_string(seenPort) + "\n");
        // Added before encoding, so the terminator is part of the frame's body.
        reply.body.push_back('\0');
        const std::string bytes = EncodeFrame(reply);
        ::sendto(m_udp, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }
}

} // namespace vornserver
