#pragma once
// A broadcast stand-in for the LAN tests on loopback: while installed, a datagram the socket layer
// sends to 255.255.255.255 goes instead to each listed loopback address at the same port, from
// the sending socket itself (so receivers see the sender's own address as the source).
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "support/FreeUdpPort.h"

namespace vorntest {

class LanBroadcastFanOut {
public:
    explicit LanBroadcastFanOut(std::vector<uint32_t> targets) : m_targets(std::move(targets))
    {
        NetSocketControl(nullptr, NetSel("sdcb"), 0, reinterpret_cast<void*>(&Hook), this);
    }
    ~LanBroadcastFanOut() { NetSocketControl(nullptr, NetSel("sdcb"), 0, nullptr, nullptr); }
    LanBroadcastFanOut(const LanBroadcastFanOut&) = delete;
    LanBroadcastFanOut& operator=(const LanBroadcastFanOut&) = delete;

    // Lengths of the broadcast datagrams seen, in order.
    std::vector<int> Lengths()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lengths;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lengths.clear();
    }

private:
    static int Hook(NetSocket* socket, int, const uint8_t* data, int length, const NetSockAddr* to, void* user)
    {
        auto* self = static_cast<LanBroadcastFanOut*>(user);
        if (to == nullptr || NetAddrGetAddr(*to) != 0xFFFFFFFFu)
            return 0;
        {
            std::lock_guard<std::mutex> g(self->m_lock);
            self->m_lengths.push_back(length);
        }
        for (uint32_t target : self->m_targets) {
            const NetSockAddr copy = NetMakeAddr(target, NetAddrGetPort(*to));
            NetSocketSend(socket, data, length, 0, &copy, int(sizeof(copy)));
        }
        return length > 0 ? length : 1;
    }

    std::vector<uint32_t> m_targets;
    std::mutex m_lock;
    std::vector<int> m_lengths;
};

// A UDP port free on both loopback addresses, outside the kernel's range of unasked ports (so no
// other program's socket is given it between this choice and the test's binds).
inline uint16_t FreeLanPort(uint32_t a, uint32_t b)
{
    return testsupport::FreeUdpPortOutsideEphemeralRange({a, b});
}

} // namespace vorntest
