// MD5 throughput of the core library's digest object and its one-call form, beside OpenSSL's MD5
// on the same data when the program is linked with libcrypto.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/core/crypto/MD5.h"

#if NR_BENCH_WITH_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

std::vector<uint8_t> MakeData(size_t size)
{
    std::vector<uint8_t> data(size);
    uint32_t s = 0x12345678u;
    for (auto& b : data) {
        s = s * 1664525u + 1013904223u;
        b = (uint8_t)(s >> 24);
    }
    return data;
}

void BM_MD5Object(benchmark::State& state)
{
    auto data = MakeData((size_t)state.range(0));
    for (auto _ : state) {
        MD5 md5;
        md5.Update(data.data(), (int)data.size());
        benchmark::DoNotOptimize(md5.GetDigest());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5Object)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_MD5OneShot(benchmark::State& state)
{
    auto data = MakeData((size_t)state.range(0));
    uint8_t digest[16];
    for (auto _ : state) {
        MD5::Digest(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5OneShot)->Arg(64)->Arg(4096)->Arg(1 << 20);

#if NR_BENCH_WITH_OPENSSL
void BM_OpenSSLMD5(benchmark::State& state)
{
    auto data = MakeData((size_t)state.range(0));
    // The digest is fetched from the provider once, as a caller hashing many messages would;
    // EVP_md5() would make every initialisation look the implementation up again.
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!md || !ctx) {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
        state.SkipWithError("OpenSSL offers no MD5");
        return;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    // Same digest as ours, so the comparison is of equal work.
    MD5 ours;
    ours.Update(data.data(), (int)data.size());
    if (std::memcmp(ours.GetDigest(), digest, 16) != 0)
        state.SkipWithError("OpenSSL and the core library disagree");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSSLMD5)->Arg(64)->Arg(4096)->Arg(1 << 20);
#endif

} // namespace
