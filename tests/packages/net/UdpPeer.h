#pragma once
// A plain UDP socket on loopback that plays a reliable-UDP peer with its own encoder, and small
// helpers of the reliable-UDP tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "packages/net/CommUdp.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline void PutBe32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

inline Bytes Datagram(uint32_t sequence, uint32_t ack, const Bytes& payload = {})
{
    Bytes d;
    PutBe32(d, sequence);
    PutBe32(d, ack);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The peer: a system UDP socket on loopback.
struct Peer {
    int fd = -1;
    uint16_t port = 0;
    sockaddr_in last{};
    Peer()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Peer() { close(fd); }
    Bytes Recv(int ms = 30000)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return {};
        Bytes b(65536);
        socklen_t len = sizeof(last);
        const ssize_t n = recvfrom(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&last), &len);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }
    // The next datagram that is not a bare acknowledgement (8 bytes with a reliable sequence).
    Bytes RecvData(int ms = 30000)
    {
        for (;;) {
            Bytes b = Recv(ms);
            if (b.size() != 8 || Be32(b.data()) < 256)
                return b;
        }
    }
    // Answers to wherever the last datagram came from, or to `port`.
    void Send(const Bytes& b, uint16_t port = 0)
    {
        sockaddr_in a = last;
        if (port != 0) {
            a = sockaddr_in{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
        }
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
};

inline std::string ConnectText(uint16_t peerPort, const char* key, uint16_t local = 0)
{
    return "127.0.0.1:" + std::to_string(local) + ":" + std::to_string(peerPort) + "#" + key;
}

// Runs a processing pass on the calling thread, as the socket callback does.
inline void Pump() { CommUdpSocketCallback(nullptr, 0, nullptr); }

} // namespace nettest
