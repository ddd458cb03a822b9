// A player's car data (the race message that most needs fragments: 2,566 bytes with an empty
// name, six fragments) serialised by the pump, cut into fragments, handed to a loopback peer game,
// received, gathered in its pile, reassembled and read back into a message — all from the message
// slot pool and the transport's fixed piles, with no heap allocation per message. The peer copies
// the same number of bytes with glibc memcpy, so the ratio says what the message path costs over
// moving its bytes once.
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Sends every datagram straight back into the receive path as peer 1.
struct FragmentBenchLoopback : IOnlinePeerGame {
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override
    {
        ReceiveOnlineMessage(1, bytes, count);
    }
};

uint64_t gFragmentBenchRead = 0;
void FragmentBenchHandler(IOnlineMessage& message, int32_t) { gFragmentBenchRead += message.GetTypeId(); }

constexpr int kFragmentBenchBytes = 2566;

void BM_OnlineFragmentRoundTrip(benchmark::State& state)
{
    InitOnlineMessagePool();
    FragmentBenchLoopback loopback;
    SetOnlinePeerGame(&loopback);
    SetOnlineMessageHandler(&FragmentBenchHandler);
    GetOnlineTransportCounters() = OnlineTransportCounters();
    uint8_t pattern = 0;
    for (auto _ : state) {
        OLMSG_PlayerCarData* car = NewOnlineMessage<OLMSG_PlayerCarData>();
        std::memset(car->customization.bytes, pattern++, sizeof(car->customization.bytes));
        QueueOutgoingOnlineMessage(car);
        PumpOutgoingOnlineMessages();
        ProcessIncomingOnlineMessages();
    }
    benchmark::DoNotOptimize(gFragmentBenchRead);
    if (GetOnlineTransportCounters().reassembled != uint32_t(state.iterations()))
        state.SkipWithError("a message did not come back whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * kFragmentBenchBytes);
    SetOnlinePeerGame(nullptr);
    SetOnlineMessageHandler(nullptr);
}
BENCHMARK(BM_OnlineFragmentRoundTrip);

void BM_GlibcMemcpyCarData(benchmark::State& state)
{
    std::vector<uint8_t> from(kFragmentBenchBytes, 7);
    std::vector<uint8_t> to(kFragmentBenchBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
        from[0] = uint8_t(from[0] + 1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFragmentBenchBytes);
}
BENCHMARK(BM_GlibcMemcpyCarData);

} // namespace

