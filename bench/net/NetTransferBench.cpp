// Network transfers: a large HTTP download on loopback by our client and by libcurl (when built
// with it) from the same in-program server, and the tunnel's datagram reader (decipher and split)
// in MB/s.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#if NR_BENCH_WITH_CURL
#include <curl/curl.h>
#endif

#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoHttp.h"
#include "packages/net/ProtoTunnel.h"

namespace {

constexpr size_t kBodySize = 8u << 20;

// Serves every request on every connection with the same body (keep-alive), one thread per
// connection, until the program ends.
class BodyServer {
public:
    BodyServer()
    {
        mBody.assign(kBodySize, 'b');
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n";
        mBody.insert(mBody.begin(), header.begin(), header.end());
        mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(mListen, 16);
        socklen_t len = sizeof(a);
        getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
        mPort = ntohs(a.sin_port);
        std::thread([this] {
            for (;;) {
                const int fd = accept(mListen, nullptr, nullptr);
                if (fd < 0)
                    return;
                std::thread([this, fd] { Serve(fd); }).detach();
            }
        }).detach();
    }
    uint16_t Port() const { return mPort; }

private:
    void Serve(int fd)
    {
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            pending.append(buf, size_t(n));
            size_t end;
            while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
                pending.erase(0, end + 4);
                size_t sent = 0;
                while (sent < mBody.size()) {
                    const ssize_t w = send(fd, mBody.data() + sent, mBody.size() - sent, MSG_NOSIGNAL);
                    if (w <= 0) {
                        close(fd);
                        return;
                    }
                    sent += size_t(w);
                }
            }
        }
        close(fd);
    }
    std::vector<char> mBody;
    int mListen = -1;
    uint16_t mPort = 0;
};

BodyServer& Server()
{
    static BodyServer server;
    return server;
}

void BM_HttpDownload(benchmark::State& state)
{
    NetSocketStartup(0);
    const std::string url = "http://127.0.0.1:" + std::to_string(Server().Port()) + "/big";
    ProtoHttpRef* http = ProtoHttpCreate(65536);
    ProtoHttpControl(http, NetSel("keep"), 1, nullptr, nullptr);
    std::vector<char> chunk(65536);
    size_t total = 0;
    for (auto _ : state) {
        ProtoHttpGet(http, url.c_str(), 0);
        size_t got = 0;
        for (;;) {
            ProtoHttpUpdate(http);
            const int n = ProtoHttpRecv(http, chunk.data(), 1, int(chunk.size()));
            if (n > 0)
                got += size_t(n);
            else if (n == -1 || n == -2)
                break;
            else // nothing has arrived yet (-3 before the body, 0 within it): wait for input, as
                 // libcurl's perform waits in poll, instead of spinning on a core the server needs
                NetSocketControl(nullptr, NetSel("poll"), 1, nullptr, nullptr);
        }
        if (got != kBodySize)
            state.SkipWithError("short download");
        total += got;
    }
    state.SetBytesProcessed(int64_t(total));
    ProtoHttpDestroy(http);
    NetSocketShutdown(0);
}
BENCHMARK(BM_HttpDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

#if NR_BENCH_WITH_CURL
size_t Discard(char*, size_t size, size_t count, void* user)
{
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

void BM_CurlDownload(benchmark::State& state)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(Server().Port()) + "/big";
    CURL* curl = curl_easy_init();
    size_t got = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    size_t total = 0;
    for (auto _ : state) {
        got = 0;
        if (curl_easy_perform(curl) != CURLE_OK || got != kBodySize)
            state.SkipWithError("curl download failed");
        total += got;
    }
    state.SetBytesProcessed(int64_t(total));
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// An enciphered datagram of eight 150-byte sub-packets and a control block, read the way the
// tunnel reads each arrival: deciphered with a copy of the stream, then split.
void BM_TunnelUnpack(benchmark::State& state)
{
    const uint8_t flags[8] = {1, 1, 1, 1, 1, 1, 1, 1}; // every byte after the head word enciphered
    std::vector<uint8_t> datagram{0, 0, 0x00, 0x67};
    for (int k = 0; k < 8; ++k) {
        const uint16_t word = uint16_t(150 << 4 | k % 7);
        datagram.push_back(uint8_t(word >> 8));
        datagram.push_back(uint8_t(word));
    }
    datagram.insert(datagram.end(), {0, 1, 2, 3, 4, 1});
    for (int k = 0; k < 8 * 150; ++k)
        datagram.push_back(uint8_t(k));
    ProtoTunnelStream keyed{};
    NetRc4Init(&keyed.rc4, reinterpret_cast<const uint8_t*>("bench-key"), 9, 1);
    {
        NetRc4State s = keyed.rc4;
        NetRc4Apply(&s, datagram.data() + 2, int(datagram.size()) - 2);
    }
    std::vector<uint8_t> work(datagram.size());
    ProtoTunnelSubPacket subs[9];
    for (auto _ : state) {
        std::memcpy(work.data(), datagram.data(), work.size());
        ProtoTunnelStream stream = keyed;
        const int n = ProtoTunnelDecrypt(work.data(), int(work.size()), &stream, flags);
        if (n != 9 || ProtoTunnelSplit(work.data(), int(work.size()), subs, 9) != 9) {
            state.SkipWithError("the datagram did not decode");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(datagram.size()));
}
BENCHMARK(BM_TunnelUnpack);

// The same 1224 enciphered bytes through plain RC4 alone: the floor the reader's walk adds to.
void BM_Rc4Floor(benchmark::State& state)
{
    std::vector<uint8_t> data(2 + 18 + 6 + 8 * 150 - 2, 7);
    NetRc4State keyed;
    NetRc4Init(&keyed, reinterpret_cast<const uint8_t*>("bench-key"), 9, 1);
    for (auto _ : state) {
        NetRc4State s = keyed;
        NetRc4Apply(&s, data.data(), int(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Rc4Floor);

// A UDP socket on loopback that receives and discards (the kernel drops what overflows it).
struct Sink {
    int fd = -1;
    uint16_t port = 0;
    Sink()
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
    ~Sink() { close(fd); }
};

constexpr int kPackPayload = 150;
constexpr int kPackCount = 8;

// Eight 150-byte datagrams of a game socket on an enciphered virtual port go through the send hook
// into the tunnel's queue and leave as one enciphered tunnel datagram.
void BM_TunnelPack(benchmark::State& state)
{
    Sink sink;
    NetSocketStartup(0);
    ProtoTunnelRef* tunnel = ProtoTunnelCreate(4, 0);
    ProtoTunnelInfo info{};
    info.remoteClientId = 0x55667788;
    info.remoteAddress = 0x7F000001;
    info.remotePort = sink.port;
    info.ports[1] = 6101;
    info.portFlags[1] = 1;
    const int id = ProtoTunnelAlloc(tunnel, &info, "bench-key");
    NetSocketControl(nullptr, NetSel("vadd"), 6101, nullptr, nullptr);
    NetSocket* game = NetSocketOpen(2, kNetSockDgram, 0);
    const NetSockAddr at = NetMakeAddr(0, 6101);
    NetSocketBind(game, &at, sizeof(at));
    const NetSockAddr to = NetMakeAddr(uint32_t(id), 6101);
    std::vector<uint8_t> payload(kPackPayload, 0x5A);
    for (auto _ : state) {
        for (int k = 0; k < kPackCount; ++k)
            NetSocketSend(game, payload.data(), kPackPayload, 0, &to, sizeof(to));
        ProtoTunnelControl(tunnel, NetSel("flsh"), id, nullptr, nullptr);
    }
    ProtoTunnelStats sent{};
    ProtoTunnelStatus(tunnel, NetSel("snds"), 0, &sent, sizeof(sent));
    if (sent.subPackets == 0)
        state.SkipWithError("nothing went through the tunnel");
    state.SetBytesProcessed(int64_t(state.iterations()) * kPackCount * kPackPayload);
    NetSocketClose(game);
    NetSocketControl(nullptr, NetSel("vdel"), 6101, nullptr, nullptr);
    ProtoTunnelDestroy(tunnel);
    NetSocketShutdown(0);
}
BENCHMARK(BM_TunnelPack);

// The same eight payloads as eight plain datagrams through the socket layer, without the tunnel.
void BM_PlainDatagramSends(benchmark::State& state)
{
    Sink sink;
    NetSocketStartup(0);
    NetSocket* s = NetSocketOpen(2, kNetSockDgram, 0);
    const NetSockAddr to = NetMakeAddr(0x7F000001, sink.port);
    std::vector<uint8_t> payload(kPackPayload, 0x5A);
    for (auto _ : state) {
        for (int k = 0; k < kPackCount; ++k)
            NetSocketSend(s, payload.data(), kPackPayload, 0, &to, sizeof(to));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPackCount * kPackPayload);
    NetSocketClose(s);
    NetSocketShutdown(0);
}
BENCHMARK(BM_PlainDatagramSends);

} // namespace

BENCHMARK_MAIN();
