// A full save image and its check: SaveAll over the game's savables (the game database's export
// and the player car database, then the keyed save digest over bytes 16..501,759) and VerifyImage
// (the digest again and the savable count), beside libcrypto's MD5 over the same 501,744 bytes.
#include "formats/GameDbImageWriter.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "host/DebugOutput.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Qv::Memcard;

namespace {

constexpr size_t kDigested = kSaveDataSize - kSaveDigestSize; // 501,744

// The game database (imported from a written image), a player car database and the game-side
// save interface with its savables; no blocking frames.
MemcardSaveGame& BootSaveGame()
{
    static MemcardSaveGame* file = [] {
        host::SetDebugOutputSink([](const char*, void*) {}, nullptr);
        SetBlockingFrameHook(nullptr);
        nrtools::GameDbImageWriter writer;
        for (uint32_t k = 1; k <= 400; ++k)
            writer.UserInt(k * 7919u, int(k));
        const uint8_t iv[16] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5};
        const std::vector<uint8_t> image = writer.Image(iv);
        SQLDatabase::SetDiscImagePath("bench-missing-disc-image");
        CreateSQLDatabase()->ImportImage(image.data(), image.size());
        auto* cars = new FEPlayerCarDB();
        cars->Reset();
        SetPlayerCarDB(cars);
        return &SKDMemcardInterface::Get()->SaveGame();
    }();
    return *file;
}

void BM_SaveAll(benchmark::State& state)
{
    MemcardSaveGame& file = BootSaveGame();
    std::vector<uint8_t> image(kSaveDataSize);
    if (file.Savables().SaveAll(image.data()) < 0 || file.VerifyImage(image.data())) {
        state.SkipWithError("the save image was not written");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.Savables().SaveAll(image.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDigested));
}

void BM_VerifyImage(benchmark::State& state)
{
    MemcardSaveGame& file = BootSaveGame();
    std::vector<uint8_t> image(kSaveDataSize);
    if (file.Savables().SaveAll(image.data()) < 0 || file.VerifyImage(image.data())) {
        state.SkipWithError("the save image was not written");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(file.VerifyImage(image.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDigested));
}

void BM_OpenSSLMD5SaveImage(benchmark::State& state)
{
    MemcardSaveGame& file = BootSaveGame();
    std::vector<uint8_t> image(kSaveDataSize);
    file.Savables().SaveAll(image.data());
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (md == nullptr || ctx == nullptr) {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
        state.SkipWithError("OpenSSL offers no MD5");
        return;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, image.data() + kSaveDigestSize, kDigested);
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDigested));
}

} // namespace

BENCHMARK(BM_SaveAll);
BENCHMARK(BM_VerifyImage);
BENCHMARK(BM_OpenSSLMD5SaveImage);
BENCHMARK_MAIN();
