#pragma once
// A UDP port for tests whose programs must all be told one number before they bind it (a LAN
// lobby's broadcast port on several loopback addresses). Such a port is chosen below the kernel's
// range of ports it hands out by itself (to a socket bound to port 0, or one sending unbound): a
// number taken from that range and released could be given to any other program's socket between
// the choice and the binds, and that socket would then take datagrams meant for the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace testsupport {

// A UDP port free on every one of `addresses` (IPv4, host order) when asked, outside the kernel's
// range of unasked ports; 0 when none is found. The search starts at a place of this process's own,
// so two tests choosing at once look in different places.
inline uint16_t FreeUdpPortOutsideEphemeralRange(std::initializer_list<uint32_t> addresses)
{
    unsigned low = 32768;
    if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        unsigned first = 0, last = 0;
        if (std::fscanf(range, "%u %u", &first, &last) == 2 && first > 0)
            low = first;
        std::fclose(range);
    }
    // Ports from 10000 (clear of the well-known and registered services a machine runs) up to the
    // range's start; a range starting lower leaves the search the ports above 1024.
    const unsigned from = low > 11024 ? 10000 : 1025;
    if (low <= from + 1)
        low = 65536; // no room below the range: look anywhere above `from`
    const unsigned span = low - from;
    const unsigned start = unsigned(::getpid()) * 7919u % span;
    for (unsigned tried = 0; tried < span && tried < 2000; ++tried) {
        const uint16_t port = uint16_t(from + (start + tried) % span);
        int sockets[8];
        size_t made = 0;
        bool free = true;
        for (uint32_t address : addresses) {
            if (made == sizeof(sockets) / sizeof(sockets[0])) {
                free = false;
                break;
            }
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (s < 0) {
                free = false;
                break;
            }
            sockets[made++] = s;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(address);
            if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
                free = false;
                break;
            }
        }
        for (size_t i = 0; i < made; ++i)
            ::close(sockets[i]);
        if (free)
            return port;
    }
    return 0;
}

} // namespace testsupport
