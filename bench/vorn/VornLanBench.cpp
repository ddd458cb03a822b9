// The LAN broadcast transport: 16 KB messages (32 fragments) from one loopback machine to another
// through the transport (header, fragments, repeat suppression and reassembly), against plain
// sendto/recvfrom of the same 32 datagrams between two loopback sockets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/lan/GmLanTransport.h"

namespace {

constexpr uint32_t kBenchA = 0x7F000002;
constexpr uint32_t kBenchB = 0x7F000003;
// Over 32 fragments this comes to 512 message bytes in each.
constexpr int kMessage = 16384;

// Sends the broadcast datagrams to machine B instead, from the sending socket.
int ToMachineB(NetSocket* socket, int, const uint8_t* data, int length, const NetSockAddr* to, void*)
{
    if (to == nullptr || NetAddrGetAddr(*to) != 0xFFFFFFFFu)
        return 0;
    // Only the address changes and the port is kept, so both transports must be started on the
    // same port.
    const NetSockAddr b = NetMakeAddr(kBenchB, NetAddrGetPort(*to));
    NetSocketSend(socket, data, length, 0, &b, int(sizeof(b)));
    return length;
}

struct CountingReceiver : Vorn::GmLanReceiver {
    int messages = 0;
    int64_t bytes = 0;
    void OnLanMessage(uint32_t, uint32_t, const uint8_t*, int length, bool) override
    {
        ++messages;
        bytes += length;
    }
};

// Binds to port 0 so that the system picks a free port, reads the number back and closes the
// socket, leaving the port for the caller to bind. The result is in host byte order.
uint16_t BenchPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kBenchB);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void BM_VornLanMessage16KB(benchmark::State& state)
{
    Vorn::Allocator::Init(nullptr, nullptr);
    Vorn::TitleParameters::Create("bench", "1", "nightrun-pc", 0, 1);
    NetSocketStartup(0);
    NetSocketControl(nullptr, NetSel("sdcb"), 0, reinterpret_cast<void*>(&ToMachineB), nullptr);
    const uint16_t port = BenchPort();
    Vorn::GmLanTransport a, b;
    CountingReceiver heard;
    if (!a.GmLanStart(port, nullptr, kBenchA) || !b.GmLanStart(port, &heard, kBenchB)) {
        state.SkipWithError("loopback LAN sockets could not be bound");
        return;
    }
    std::vector<uint8_t> message(kMessage, 0x5A);
    uint32_t now = 1;
    for (auto _ : state) {
        // Taken before the send, so that any increase afterwards means this round's message was
        // heard.
        const int before = heard.messages;
        a.GmLanSend(0, message.data(), kMessage, 100, 0);
        // Lost datagrams would stall the loop: resend until the message is heard.
        for (int spins = 0; heard.messages == before; ++spins) {
            b.GmLanIdle(now);
            // Without the spins > 0 test the message would be sent twice at once, since 0 % 20000
            // is 0. Resends happen at spins 20000, 40000 and so on.
            if (spins > 0 && spins % 20000 == 0)
                a.GmLanSend(0, message.data(), kMessage, 100, 0);
        }
        // The clock is simulated: it stands still while b is polled and moves on by 200 once per
        // round, from 1 to 201 after the first.
        a.GmLanIdle(now += 200);
    }
    state.SetBytesProcessed(heard.bytes);
    a.GmLanStop();
    b.GmLanStop();
    NetSocketControl(nullptr, NetSel("sdcb"), 0, nullptr, nullptr);
    NetSocketShutdown(0);
    Vorn::TitleParameters::Destroy();
    Vorn::Allocator::Shutdown();
}
BENCHMARK(BM_VornLanMessage16KB)->Unit(benchmark::kMicrosecond);

void BM_PlainSendtoRecvfrom16KB(benchmark::State& state)
{
    const uint16_t port = BenchPort();
    const int sa = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int sb = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{}, b{};
    a.sin_family = b.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kBenchA);
    b.sin_addr.s_addr = htonl(kBenchB);
    a.sin_port = b.sin_port = htons(port);
    // Asks for 1 MB of receive buffer, because a whole round of datagrams is queued before the
    // first one is read.
    const int rcv = 1 << 20;
    ::setsockopt(sb, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv));
    if (::bind(sa, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::bind(sb, reinterpret_cast<sockaddr*>(&b), sizeof(b)) != 0) {
        state.SkipWithError("loopback sockets could not be bound");
        return;
    }
    uint8_t datagram[Vorn::GmLanTransport::kMaxDatagram];
    std::memset(datagram, 0x5A, sizeof(datagram));
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int k = 0; k < Vorn::GmLanTransport::kMaxFragments; ++k)
            ::sendto(sa, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&b), sizeof(b));
        int received = 0;
        // Bounded: a datagram lost on loopback ends the round short instead of stalling it.
        for (int spins = 0; received < Vorn::GmLanTransport::kMaxFragments && spins < 1000000; ++spins) {
            uint8_t in[Vorn::GmLanTransport::kMaxDatagram];
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            // The socket is nonblocking, so an empty queue gives -1 and merely uses up one spin.
            const ssize_t n = ::recvfrom(sb, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                ++received;
                // The header is left out so that the rate counts message bytes, as the transport
                // benchmark does.
                bytes += n - Vorn::GmLanTransport::kHeaderSize;
            }
        }
    }
    state.SetBytesProcessed(bytes);
    ::close(sa);
    ::close(sb);
}
BENCHMARK(BM_PlainSendtoRecvfrom16KB)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
