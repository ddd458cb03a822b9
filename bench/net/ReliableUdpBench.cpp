// Reliable-UDP throughput on loopback through a seeded proxy that loses 5 % of the datagrams in
// each direction, against the same transfer without loss: the ratio is what the loss costs (resend
// requests, repeats and the 100-ms acknowledgement timer that recovers a lost tail).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LossyProxy.h"
#include "packages/net/CommUdp.h"
#include "packages/net/NetSocket.h"

using namespace nettest;

namespace {

constexpr int kPackets = 400;
constexpr int kPacketSize = 500;

// Argument: loss in percent.
void BM_ReliableUdpTransfer(benchmark::State& state)
{
    NetSocketStartup(0);
    LossyProxy::Settings settings;
    settings.drop = double(state.range(0)) / 100.0;
    settings.seed = 5;
    LossyProxy proxy(settings);
    CommRef* a = CommUdpCreate(1200, 64, 64);
    CommRef* b = CommUdpCreate(1200, 64, 64);
    const std::string toA = "127.0.0.1:0:" + std::to_string(proxy.PortA()) + "#bench";
    const std::string toB = "127.0.0.1:0:" + std::to_string(proxy.PortB()) + "#bench";
    CommUdpConnect(a, toA.c_str());
    CommUdpConnect(b, toB.c_str());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((CommUdpState(a) != kCommStatusConnected || CommUdpState(b) != kCommStatusConnected) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (CommUdpState(a) != kCommStatusConnected || CommUdpState(b) != kCommStatusConnected)
        state.SkipWithError("the connections did not connect");
    std::vector<uint8_t> packet(kPacketSize, 0x3C), in(2048);
    for (auto _ : state) {
        int sent = 0, got = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got < kPackets && std::chrono::steady_clock::now() < end) {
            while (sent < kPackets && CommUdpSend(a, packet.data(), kPacketSize, 0) > 0)
                ++sent;
            bool any = false;
            while (CommUdpRecv(b, in.data(), int(in.size()), nullptr) == kPacketSize) {
                ++got;
                any = true;
            }
            if (!any)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (got < kPackets) {
            state.SkipWithError("the transfer did not finish");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPackets * kPacketSize);
    // Datagrams the sender sent per packet delivered, and the receiver's datagrams (acknowledgements
    // and resend requests) per packet.
    const double delivered = double(state.iterations()) * kPackets;
    state.counters["sender_datagrams_per_packet"] = double(a->packetsSent.load()) / delivered;
    state.counters["receiver_datagrams_per_packet"] = double(b->packetsSent.load()) / delivered;
    CommUdpDestroy(a);
    CommUdpDestroy(b);
    NetSocketShutdown(0);
}
BENCHMARK(BM_ReliableUdpTransfer)->Arg(5)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
