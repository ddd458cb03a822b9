// Online-service client field packets: a 200-field packet written and searched, and a 1 MB packet
// cut into base64 pieces and joined again, against libcrypto's EVP base64 encode and decode of the
// same bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/packet/Fragments.h"

namespace {

// The static gRuntime sets up the allocator and title parameters before main, ahead of every
// packet made here. One benchmark writes fields and looks them up; the other two share the packet
// that MegabytePacket builds once. In the cut and join, SplitIntoPieces hands pieces to KeepPiece,
// which stores their bodies in BenchPieces, and a FragmentJoin then takes them in the same order.
// The libcrypto benchmark works on a flat copy of that packet.
struct BenchRuntime {
    BenchRuntime()
    {
        Vorn::Allocator::Init(nullptr, nullptr);
        Vorn::TitleParameters::Create("bench", "1", "bench", 1, 0);
    }
};
const BenchRuntime gRuntime;

// The names differ only in the middle, as in list.7.value and list.8.value, so a lookup cannot
// settle on the first or last characters.
std::vector<std::string> FieldNames(int n)
{
    std::vector<std::string> names;
    for (int k = 0; k < n; ++k)
        names.push_back("list." + std::to_string(k) + ".value");
    return names;
}

void BM_VornWriteAndSearch200(benchmark::State& state)
{
    const std::vector<std::string> names = FieldNames(200);
    int64_t sum = 0;
    for (auto _ : state) {
        Vorn::FieldPacket p;
        for (int k = 0; k < 200; ++k) {
            if (k % 2)
                p.SetIntField(names[size_t(k)].c_str(), k);
            else
                p.SetString(names[size_t(k)].c_str(), "a value, quoted");
        }
        // Reads back only the integer fields, which have odd numbers. Each round adds 1 + 3 + ...
        // + 199 = 10000 to the sum if every field is found, since a missing one counts as 0.
        for (int k = 1; k < 200; k += 2)
            sum += p.GetInt(names[size_t(k)].c_str(), 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_VornWriteAndSearch200);

// A packet of about 1 MB: 1024 string fields of 1000 characters.
const Vorn::FieldPacket& MegabytePacket()
{
    static Vorn::FieldPacket p;
    // The static packet is filled on the first call only; later calls return the same object.
    if (p.Length() == 0) {
        std::string value(1000, 'x');
        for (int k = 0; k < 1024; ++k) {
            // Shifts the alphabet by 7 per field so that neighbours differ: field 0 starts with
            // 'a', field 1 with 'h', and field 4 with 'c' (28 % 26 = 2).
            for (size_t c = 0; c < value.size(); ++c)
                value[c] = char('a' + (k * 7 + int(c)) % 26);
            p.SetString(("f" + std::to_string(k)).c_str(), value.c_str());
        }
    }
    return p;
}

struct BenchPieces {
    std::vector<std::string> bodies;
};

void KeepPiece(const Vorn::FieldPacket& piece, void* user)
{
    // Copies the text, because the pieces are joined only after SplitIntoPieces has returned.
    static_cast<BenchPieces*>(user)->bodies.emplace_back(piece.Text(), piece.Length());
}

void BM_VornCutAndJoin1MB(benchmark::State& state)
{
    const Vorn::FieldPacket& p = MegabytePacket();
    BenchPieces pieces;
    for (auto _ : state) {
        pieces.bodies.clear();
        Vorn::SplitIntoPieces(p, Vorn::AccountPolicy::Instance(), &KeepPiece, &pieces);
        Vorn::FragmentJoin join;
        for (size_t k = 0; k < pieces.bodies.size(); ++k) {
            std::string& body = pieces.bodies[k];
            // Only the first piece gets this line, and it gives the length of the whole packet,
            // not of the piece.
            if (k == 0)
                body = "decodedSize=" + std::to_string(p.Length()) + "\n" + body;
            Vorn::FieldPacket in;
            in.SetReceivedBody(body.data(), uint32_t(body.size()));
            // Any result but kIncomplete ends the loop, whether good or bad; the Received check
            // below then catches a join that stopped short.
            if (join.Add(in, Vorn::AccountPolicy::Instance()) != Vorn::FragmentJoin::kIncomplete)
                break;
        }
        if (join.Received() < int64_t(p.Length()))
            state.SkipWithError("join incomplete");
        benchmark::DoNotOptimize(join.Body());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.Length()));
}
BENCHMARK(BM_VornCutAndJoin1MB)->Unit(benchmark::kMicrosecond);

void BM_EvpBase64EncodeDecode1MB(benchmark::State& state)
{
    const Vorn::FieldPacket& p = MegabytePacket();
    std::vector<unsigned char> flat(p.Length());
    p.Flatten(reinterpret_cast<char*>(flat.data()), uint32_t(flat.size()));
    // Each group of 3 bytes, the last one possibly partial, becomes 4 characters: 4 bytes give (4
    // + 2) / 3 * 4 = 8. The extra byte holds the terminator that EVP_EncodeBlock writes.
    std::vector<unsigned char> encoded((flat.size() + 2) / 3 * 4 + 1);
    std::vector<unsigned char> decoded(flat.size() + 4);
    for (auto _ : state) {
        const int e = EVP_EncodeBlock(encoded.data(), flat.data(), int(flat.size()));
        const int d = EVP_DecodeBlock(decoded.data(), encoded.data(), e);
        // EVP_DecodeBlock counts padding as output, so d can exceed the real size by up to 2.
        // Hence the test is for less-than, which also catches its -1 on error, and only the real
        // bytes are compared.
        if (d < int(flat.size()) || std::memcmp(decoded.data(), flat.data(), flat.size()) != 0)
            state.SkipWithError("libcrypto round trip differs");
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flat.size()));
}
BENCHMARK(BM_EvpBase64EncodeDecode1MB)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
