// Online-service client transactions: request and reply round trips per second through the
// transaction engine and the service connection to our loopback account server, against a plain
// socket client that writes the same framed bytes and polls for the reply, to the same server.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "packages/net/NetSocket.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "vorn/VornAccountServer.h"

namespace {

// Each benchmark starts its own AccountServer, answered by EchoAnswer, and keeps one request in
// flight at a time on one connection. The library side joins a ServiceConnection to a
// TransactorImpl and calls the engine's Idle until TxnDone changes a counter. The plain side
// encodes a frame, sends it, and reads back a header and then the body whose length the header
// gives. The static gTxnRuntime prepares the allocator and title parameters before main.
struct TxnBenchRuntime {
    TxnBenchRuntime()
    {
        Vorn::Allocator::Init(nullptr, nullptr);
        Vorn::TitleParameters::Create("bench", "1", "bench", 1, 0);
    }
};
const TxnBenchRuntime gTxnRuntime;

// An array rather than a pointer, so sizeof gives the text length plus the terminator; the engine
// path subtracts that one byte and the plain path keeps it.
const char kRequestText[] = "TXN=NuGetAccount\nnuid=racer@example.com\nnamespace=pc\n";

vornserver::Answer EchoAnswer(const vornserver::Frame& request)
{
    vornserver::Answer a;
    a.frames.push_back(vornserver::ReplyTo(request, "TXN=NuGetAccount\nuserId=1234567\nname=racer\n"));
    return a;
}

// A failed reply adds 1000000 instead of 1. The waiting loop still ends, but the total no longer
// equals the iterations: 999 good replies and one failure give 1000999, not 1000.
void TxnDone(Vorn::FieldPacket* reply, void* data, int)
{
    *static_cast<int*>(data) += reply->Error() == 0 ? 1 : 1000000;
}

void BM_VornTransactionRoundTrip(benchmark::State& state)
{
    NetSocketStartup(0);
    {
        // The inner block makes sure the server is destroyed before NetSocketShutdown runs.
        vornserver::AccountServer server(&EchoAnswer);
        Vorn::ServiceConnection* link = Vorn::ServiceConnection::Create(8096);
        auto* engine = new Vorn::TransactorImpl(nullptr, link, &Vorn::AccountPolicy::Instance());
        // The engine and the link know each other, and the listener is set before Connect so that
        // the engine can follow the connection from the start.
        link->SetListener(engine);
        link->Connect(Vorn::IpAddress(0x7F000001u, server.Port()), false);
        while (engine->State().Get() != Vorn::ConnectionState::kConnected)
            engine->Idle(Vorn::GetTimer()->Now());
        Vorn::FieldPacket request;
        int done = 0;
        for (auto _ : state) {
            // The same packet is used in every round, so its kind, text and required state are all
            // set again after the reset.
            request.Reset();
            request.SetKind(Vorn::PacketKind("acct"));
            request.AppendRaw(kRequestText, sizeof(kRequestText) - 1);
            request.SetRequiredState(Vorn::ConnectionState::kConnected);
            // Read before Nonblock, so a completion is noticed even if it came during that call.
            const int before = done;
            engine->Nonblock(request, &TxnDone, &done, 10000);
            while (done == before)
                engine->Idle(Vorn::GetTimer()->Now());
        }
        if (done != int(state.iterations()))
            state.SkipWithError("a transaction failed");
        state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        request.ReleaseChunks();
        // The engine was built on the link, so it is deleted before the link is destroyed.
        delete engine;
        Vorn::ServiceConnection::Destroy(link);
    }
    NetSocketShutdown(0);
}
BENCHMARK(BM_VornTransactionRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Polls without blocking, as the engine's idle does, so both sides spin on the same socket work.
bool ReadExactly(int fd, char* out, size_t n)
{
    // TCP may deliver the bytes in parts, so reading resumes at the offset reached. A return of 0
    // means the peer has closed, which counts as a failure even after partial data.
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, out + got, n - got, MSG_DONTWAIT);
        if (r == 0)
            return false;
        if (r < 0) {
            // No data yet or an interrupted call is not an error here; the loop simply tries
            // again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return false;
        }
        got += size_t(r);
    }
    return true;
}

void BM_PlainFramedRoundTrip(benchmark::State& state)
{
    vornserver::AccountServer server(&EchoAnswer);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // TCP_NODELAY sends each small frame at once instead of letting the system hold it back to
    // merge it with later data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server.Port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        state.SkipWithError("no connection");
        ::close(fd);
        return;
    }
    uint32_t tid = 0;
    char header[12];
    std::string body;
    for (auto _ : state) {
        vornserver::Frame f;
        f.kind = vornserver::Kind("acct");
        // The mask keeps the counter in the low 24 bits so that it cannot disturb the top byte:
        // the third request has the code 0xC0000003.
        f.code = 0xC0000000u | (++tid & 0xFFFFFFu);
        f.body.assign(kRequestText, sizeof(kRequestText)); // the text and its terminator, as the engine sends it
        const std::string bytes = vornserver::EncodeFrame(f);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (!ReadExactly(fd, header, sizeof(header))) {
            state.SkipWithError("connection lost");
            break;
        }
        // The length is stored high byte first. Each char goes through uint8_t, because a value of
        // 0x80 or more could otherwise be sign-extended and spoil the upper bits.
        const uint32_t total = (uint32_t(uint8_t(header[8])) << 24) | (uint32_t(uint8_t(header[9])) << 16) |
                               (uint32_t(uint8_t(header[10])) << 8) | uint32_t(uint8_t(header[11]));
        // The total includes the 12 header bytes already read: a total of 60 leaves a body of 48.
        body.resize(total - 12);
        ReadExactly(fd, body.data(), body.size());
        benchmark::DoNotOptimize(body.data());
    }
    // As a rate counter it is divided by elapsed time, which UseRealTime makes wall time, as for
    // the engine benchmark.
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    ::close(fd);
}
BENCHMARK(BM_PlainFramedRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
