// Network library hot paths: MD5, SHA-1 and RC4 throughput and RSA-2048 public operations against
// libcrypto in the same program, and SSL 3.0 handshakes and framed round trips on loopback
// against our own test server.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>
#include <openssl/rsa.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "NetTestKeys.h"
#include "NetTestSupport.h"
#include "SslTestServer.h"
#include "packages/net/NetCrypto.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"
#include "packages/net/ProtoFrame.h"
#include "packages/net/ProtoSsl.h"
#include "packages/net/NetUtil.h"

using namespace nettest;

namespace {

std::vector<uint8_t> Data(size_t n)
{
    std::vector<uint8_t> d(n);
    for (size_t k = 0; k < n; ++k)
        d[k] = uint8_t(k * 131 + 7);
    return d;
}

void BM_NetMd5(benchmark::State& state)
{
    const auto d = Data(size_t(state.range(0)));
    uint8_t out[16];
    for (auto _ : state) {
        NetMd5Context c;
        NetMd5Init(&c);
        NetMd5Update(&c, d.data(), int(d.size()));
        NetMd5Final(&c, out, 16);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// libcrypto's digest peers fetch their implementation from the provider once, as a caller hashing
// many messages would; the one-call MD5() and SHA1() look it up again on every call.
// `ours` is our digest of the same bytes: both sides must agree for the work to be equal.
void OpenSSLDigest(benchmark::State& state, const char* name, const std::vector<uint8_t>& ours)
{
    const auto d = Data(size_t(state.range(0)));
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!md || !ctx) {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
        state.SkipWithError("libcrypto offers no such digest");
        return;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, d.data(), d.size());
        EVP_DigestFinal_ex(ctx, out, &length);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    if (length != ours.size() || std::memcmp(out, ours.data(), length) != 0)
        state.SkipWithError("libcrypto and the network library disagree");
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_OpenSSLMd5(benchmark::State& state)
{
    const auto d = Data(size_t(state.range(0)));
    std::vector<uint8_t> ours(16);
    NetMd5Context c;
    NetMd5Init(&c);
    NetMd5Update(&c, d.data(), int(d.size()));
    NetMd5Final(&c, ours.data(), 16);
    OpenSSLDigest(state, "MD5", ours);
}
void BM_NetSha1(benchmark::State& state)
{
    const auto d = Data(size_t(state.range(0)));
    uint8_t out[20];
    for (auto _ : state) {
        NetSha1Context c;
        NetSha1Init(&c);
        NetSha1Update(&c, d.data(), int(d.size()));
        NetSha1Final(&c, out, 20);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_OpenSSLSha1(benchmark::State& state)
{
    const auto d = Data(size_t(state.range(0)));
    std::vector<uint8_t> ours(20);
    NetSha1Context c;
    NetSha1Init(&c);
    NetSha1Update(&c, d.data(), int(d.size()));
    NetSha1Final(&c, ours.data(), 20);
    OpenSSLDigest(state, "SHA1", ours);
}
void BM_NetRc4(benchmark::State& state)
{
    auto d = Data(size_t(state.range(0)));
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    NetRc4State s;
    NetRc4Init(&s, key, 16, 1);
    for (auto _ : state) {
        NetRc4Apply(&s, d.data(), int(d.size()));
        benchmark::DoNotOptimize(d.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_OpenSSLRc4(benchmark::State& state)
{
    auto d = Data(size_t(state.range(0)));
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    RC4_KEY k;
    RC4_set_key(&k, 16, key);
    for (auto _ : state) {
        RC4(&k, d.size(), d.data(), d.data());
        benchmark::DoNotOptimize(d.data());
    }
    // Both ciphers must give the same key stream from the same key over the benchmark's length.
    Bytes a(d.size(), 0), b(d.size(), 0);
    RC4_set_key(&k, 16, key);
    RC4(&k, a.size(), a.data(), a.data());
    NetRc4State s;
    NetRc4Init(&s, key, 16, 1);
    NetRc4Apply(&s, b.data(), int(b.size()));
    if (a != b) {
        state.SkipWithError("libcrypto and the network library disagree");
        return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// The library's lock taken and left by its one thread, as every socket, protocol and service call
// does, and a standard recursive mutex locked and unlocked the same way: both find their owner
// and take the lock uncontended, once as the outer hold and once nested inside it.
void BM_NetLockEnterLeave(benchmark::State& state)
{
    NetLock lock;
    NetLockInit(&lock, "bench");
    for (auto _ : state) {
        NetLockEnter(&lock);
        NetLockEnter(&lock);
        benchmark::DoNotOptimize(lock.count);
        NetLockLeave(&lock);
        NetLockLeave(&lock);
    }
    NetLockDestroy(&lock);
}
void BM_RecursiveMutexLockUnlock(benchmark::State& state)
{
    std::recursive_mutex lock;
    for (auto _ : state) {
        lock.lock();
        lock.lock();
        benchmark::DoNotOptimize(&lock);
        lock.unlock();
        lock.unlock();
    }
}
BENCHMARK(BM_NetMd5)->Arg(1 << 16);
BENCHMARK(BM_OpenSSLMd5)->Arg(1 << 16);
BENCHMARK(BM_NetSha1)->Arg(1 << 16);
BENCHMARK(BM_OpenSSLSha1)->Arg(1 << 16);
BENCHMARK(BM_NetRc4)->Arg(1 << 16)->Arg(1024);
BENCHMARK(BM_OpenSSLRc4)->Arg(1 << 16)->Arg(1024);
BENCHMARK(BM_NetLockEnterLeave);
BENCHMARK(BM_RecursiveMutexLockUnlock);

void BM_NetRsa2048Public(benchmark::State& state)
{
    auto key = Key(2048, 65537, 9);
    const uint8_t e[4] = {0, 1, 0, 1};
    Bytes block = Data(256);
    block[0] = 0;
    NetRsaContext c;
    NetRsaInit(&c, key->n.data(), 256, e, 4);
    for (auto _ : state) {
        NetRsaSetBlock(&c, block.data(), 256);
        benchmark::DoNotOptimize(NetRsaRun(&c));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_OpenSSLRsa2048Public(benchmark::State& state)
{
    auto key = Key(2048, 65537, 9);
    Bytes block = Data(256);
    block[0] = 0;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key->pkey, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    uint8_t out[256];
    size_t len = 0;
    int result = 0;
    for (auto _ : state) {
        len = sizeof(out);
        result = EVP_PKEY_encrypt(ctx, out, &len, block.data(), block.size());
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_CTX_free(ctx);
    // libcrypto must have raised the block to the exponent as ours does: a call that failed at
    // once (a refused padding or key) would time nothing.
    const uint8_t e[4] = {0, 1, 0, 1};
    NetRsaContext c;
    NetRsaInit(&c, key->n.data(), 256, e, 4);
    NetRsaSetBlock(&c, block.data(), 256);
    NetRsaRun(&c);
    if (result <= 0 || len != 256 || std::memcmp(out, c.result, 256) != 0) {
        state.SkipWithError("libcrypto and the network library disagree");
        return;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_NetRsa2048Public)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSLRsa2048Public)->Unit(benchmark::kMicrosecond);

SslServerOptions ServerOptions(bool secure)
{
    SslServerOptions o;
    o.secure = secure;
    o.key = Key(1024, 65537, 1);
    const DemoAuthority& ca = DemoAuthorities()[0];
    o.chain = {Issue({"US", "", "", "Nightrun Test", "", "bench.nightrun.test"}, *o.key, ca.name, *ca.key)};
    o.connections = 1 << 30;
    return o;
}

// Full SSL 3.0 handshakes (connect, key exchange with a 1024-bit server key, Finished both ways).
void BM_SslHandshake(benchmark::State& state)
{
    NetSocketStartup(0);
    InstallDemoAuthorities();
    {
        SslTestServer server(ServerOptions(true));
        for (auto _ : state) {
            ProtoSslRef* r = ProtoSslCreate();
            ProtoSslConnect(r, 1, "bench.nightrun.test", 0x7F000001, server.Port());
            // Updated without pauses (bounded), as a client pumping its connection would.
            for (int k = 0; k < 50000000 && ProtoSslStat(r, NetSel("stte"), nullptr, 0) < kSslSecureUp; ++k)
                ProtoSslUpdate(r);
            ProtoSslDestroy(r);
        }
    }
    NetSocketShutdown(0);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SslHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();

// One framed packet of 200 bytes out and its echo back, plain (0) or secure (1).
void BM_FramedRoundTrip(benchmark::State& state)
{
    const bool secure = state.range(0) == 1;
    NetSocketStartup(0);
    InstallDemoAuthorities();
    {
        SslTestServer server(ServerOptions(secure));
        ProtoFrameRef* f = ProtoFrameCreate(4096);
        ProtoFrameConnect(f, "bench.nightrun.test", 0x7F000001, server.Port());
        ProtoFrameSetSecure(f, secure ? 1 : 0);
        uint32_t kind, code;
        const char* body;
        WaitFor([&] { return ProtoFramePeek(f, &kind, &code, &body) >= 0; });
        ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
        const std::string text(199, 'p');
        for (auto _ : state) {
            ProtoFrameSend(f, 1, 2, text.c_str(), -1);
            while (ProtoFramePeek(f, &kind, &code, &body) < 0) {
            }
            ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
        }
        ProtoFrameDestroy(f);
    }
    NetSocketShutdown(0);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FramedRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A record's 16,000 bytes copied to a destination at a chosen distance past the source modulo
// 4 KiB (the second argument), as the secure connection copies each record between its record
// buffers and the caller's: through the library's copy and through the C library's memcpy.
template <bool Ours>
void CopyAtDistance(benchmark::State& state)
{
    const size_t length = size_t(state.range(0));
    std::vector<uint8_t> arena(2 * length + 3 * 4096);
    uint8_t* from = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(arena.data()) + 4095) & ~uintptr_t(4095));
    std::vector<uint8_t> bytes = Data(length);
    std::memcpy(from, bytes.data(), length);
    uint8_t* to = from + ((length + 4095) & ~size_t(4095)) + size_t(state.range(1));
    for (auto _ : state) {
        if (Ours)
            NetCopyBytes(to, from, length);
        else
            std::memcpy(to, from, length);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}
void BM_NetCopyBytes(benchmark::State& state) { CopyAtDistance<true>(state); }
void BM_GlibcMemcpy(benchmark::State& state) { CopyAtDistance<false>(state); }
BENCHMARK(BM_NetCopyBytes)->Args({16000, 16})->Args({16000, 48})->Args({16000, 256});
BENCHMARK(BM_GlibcMemcpy)->Args({16000, 16})->Args({16000, 48})->Args({16000, 256});

} // namespace
