// Peer-session rosters: 32 player records written into one buffer and read back through the
// library's stream, against hand-written htonl/memcpy serialisation of the same fields.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"

namespace {

// Fills 32 deterministic player records once, then times full round trips of them, first through
// the library's stream writer and reader and then through a bare pointer cursor. Both benchmarks
// write a 16-bit count followed by the records, decode into a second vector and compare the last
// pid. The allocator is initialised by a global object's constructor, because the stream classes
// are used without any further setup in the benchmarks.
struct GmBenchRuntime {
    GmBenchRuntime() { Vorn::Allocator::Init(nullptr, nullptr); }
};
// Constructed during static initialisation, so Init has run before main starts a benchmark.
const GmBenchRuntime gGmRuntime;

constexpr int kPlayers = 32;
constexpr uint32_t kRosterBytes = 4096;

std::vector<Vorn::GmPlayerRecord> Roster()
{
    std::vector<Vorn::GmPlayerRecord> players(kPlayers);
    for (int k = 0; k < kPlayers; ++k) {
        Vorn::GmPlayerRecord& p = players[size_t(k)];
        p.pid = 1000 + k;
        p.slot = k;
        p.talkerSlot = k % 8;
        // Always 16 characters for k from 0 to 31, so every record takes the same space on the
        // wire.
        std::snprintf(p.name, sizeof(p.name), "Driver number %02d", k);
        p.userId = 0x0100000000000000ll + k;
        p.state = 6;
        // Has the top bit set, so this key would not fit a signed 64-bit field; userId above stays
        // within one.
        p.userKey = 0x9000000000000000ull + uint64_t(k);
        p.playerType = k >= 28 ? 1 : 0;
        p.address.kind = 0;
        p.address.internalAddress = 0xC0A80000u + uint32_t(k);
        p.address.internalPort = 10000;
        p.address.externalAddress = 0x0A000000u + uint32_t(k);
        p.address.externalPort = uint16_t(20000 + k);
        p.voiceOn = (k & 1) != 0;
        p.playgroupId = k / 4;
        p.slotCount = kPlayers;
        p.talkerCount = kPlayers;
    }
    return players;
}

void BM_GmRosterEncodeDecode32(benchmark::State& state)
{
    const std::vector<Vorn::GmPlayerRecord> players = Roster();
    std::vector<Vorn::GmPlayerRecord> back(kPlayers);
    int64_t bytes = 0;
    Vorn::GmStreamBuffer out(kRosterBytes);
    for (auto _ : state) {
        // One buffer serves all iterations; each roster has to start from an empty one.
        out.Reset();
        Vorn::GmStreamWriter w(out);
        w.WriteUInt16(kPlayers);
        for (const Vorn::GmPlayerRecord& p : players)
            w.WriteObject(p);
        if (w.Error() != 0)
            state.SkipWithError("encoding failed");
        Vorn::GmStreamBuffer in(out.Data(), out.Size());
        Vorn::GmStreamReader r(in);
        uint16_t count;
        r.ReadUInt16(count);
        // count comes from the stream, so it is also capped at kPlayers, the size of back.
        for (int k = 0; k < count && k < kPlayers; ++k) {
            // Both counts are put into the receiving record before ReadObject runs; the plain
            // version does not carry them on the wire either.
            back[size_t(k)].slotCount = kPlayers;
            back[size_t(k)].talkerCount = kPlayers;
            r.ReadObject(back[size_t(k)]);
        }
        if (r.Error() != 0 || back[kPlayers - 1].pid != players[kPlayers - 1].pid)
            state.SkipWithError("decoding failed");
        bytes += out.Size();
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_GmRosterEncodeDecode32);

// The same fields with the same widths and order, written with htonl/htons and memcpy into a
// plain array and read back the same way, with only the end-of-data checks a reader needs.
struct PlainCursor {
    uint8_t* p;
    uint8_t* end;
    bool ok = true;
    // The Put methods do not compare p with end, so the buffer must be large enough beforehand. A
    // roster here takes 2 + 32 * 72 = 2,306 of the 4,096 bytes.
    void Put32(uint32_t v)
    {
        v = htonl(v);
        std::memcpy(p, &v, 4);
        p += 4;
    }
    void Put16(uint16_t v)
    {
        v = htons(v);
        std::memcpy(p, &v, 2);
        p += 2;
    }
    void Put8(uint8_t v) { *p++ = v; }
    void Put64(uint64_t v)
    {
        // High word first, which makes the whole 64-bit value big-endian.
        Put32(uint32_t(v >> 32));
        Put32(uint32_t(v));
    }
    uint32_t Get32()
    {
        // A short read returns 0, leaves p where it is and clears ok for good, so callers can test
        // ok once at the end.
        if (end - p < 4) {
            ok = false;
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return ntohl(v);
    }
    uint16_t Get16()
    {
        if (end - p < 2) {
            ok = false;
            return 0;
        }
        uint16_t v;
        std::memcpy(&v, p, 2);
        p += 2;
        return ntohs(v);
    }
    uint8_t Get8()
    {
        if (end - p < 1) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    uint64_t Get64()
    {
        // Reading the high half in its own statement fixes the order; two Get32 calls in one
        // expression could run either way round.
        const uint64_t hi = Get32();
        return (hi << 32) | Get32();
    }
};

void BM_PlainHtonlRoster32(benchmark::State& state)
{
    const std::vector<Vorn::GmPlayerRecord> players = Roster();
    std::vector<Vorn::GmPlayerRecord> back(kPlayers);
    std::vector<uint8_t> buffer(kRosterBytes);
    int64_t bytes = 0;
    for (auto _ : state) {
        PlainCursor w{buffer.data(), buffer.data() + buffer.size()};
        w.Put16(kPlayers);
        for (const Vorn::GmPlayerRecord& p : players) {
            // Flipping the sign bit maps signed order onto unsigned order: pid 1000 goes out as
            // 0x800003E8, and -1 would be 0x7FFFFFFF. The signed fields and the name length get
            // this treatment at their own width, while keys, addresses and ports go out unchanged.
            w.Put32(uint32_t(p.pid) ^ 0x80000000u);
            w.Put32(uint32_t(p.slot) ^ 0x80000000u);
            w.Put32(uint32_t(p.talkerSlot) ^ 0x80000000u);
            const uint32_t n = uint32_t(std::strlen(p.name));
            w.Put32(n ^ 0x80000000u);
            // Only the characters are sent, without a terminator; the length before them tells the
            // reader where the name ends.
            std::memcpy(w.p, p.name, n);
            w.p += n;
            w.Put64(uint64_t(p.userId) ^ (uint64_t(1) << 63));
            w.Put8(uint8_t(p.state) ^ 0x80u);
            w.Put64(p.userKey);
            w.Put8(uint8_t(p.playerType) ^ 0x80u);
            // The address kind, written as a constant: Roster sets it to 0, and 0 with the sign
            // bit flipped is 0x80.
            w.Put8(0x80u);
            w.Put32(p.address.internalAddress);
            w.Put16(p.address.internalPort);
            w.Put32(p.address.externalAddress);
            w.Put16(p.address.externalPort);
            w.Put8(p.voiceOn ? 1 : 0);
            w.Put64(uint64_t(p.playgroupId) ^ (uint64_t(1) << 63));
        }
        const size_t used = size_t(w.p - buffer.data());
        // The reader's end is the last byte written, not the end of the buffer, so reading too far
        // is noticed.
        PlainCursor r{buffer.data(), buffer.data() + used};
        const int count = r.Get16();
        for (int k = 0; k < count && k < kPlayers; ++k) {
            Vorn::GmPlayerRecord& q = back[size_t(k)];
            q.pid = int32_t(r.Get32() ^ 0x80000000u);
            q.slot = int32_t(r.Get32() ^ 0x80000000u);
            q.talkerSlot = int32_t(r.Get32() ^ 0x80000000u);
            const uint32_t n = r.Get32() ^ 0x80000000u;
            // Checked before the copy, since n comes from the data. It also catches an earlier
            // short read: Get32 then gives 0, n becomes 0x80000000, and that exceeds whatever is
            // left.
            if (n > uint32_t(r.end - r.p)) {
                r.ok = false;
                break;
            }
            const uint32_t kept = n < 128 ? n : 128;
            std::memcpy(q.name, r.p, kept);
            q.name[kept] = '\0';
            // Moves past all n bytes even when fewer were kept, so that userId is read from the
            // right place.
            r.p += n;
            q.userId = int64_t(r.Get64() ^ (uint64_t(1) << 63));
            q.state = int8_t(r.Get8() ^ 0x80u);
            q.userKey = r.Get64();
            q.playerType = int8_t(r.Get8() ^ 0x80u);
            q.address.kind = int8_t(r.Get8() ^ 0x80u);
            q.address.internalAddress = r.Get32();
            q.address.internalPort = r.Get16();
            q.address.externalAddress = r.Get32();
            q.address.externalPort = r.Get16();
            q.voiceOn = r.Get8() == 1;
            q.playgroupId = int64_t(r.Get64() ^ (uint64_t(1) << 63));
        }
        // Records have no markers between them, so the last pid matches only if every record
        // before it was read at its exact length.
        if (!r.ok || back[kPlayers - 1].pid != players[kPlayers - 1].pid)
            state.SkipWithError("plain round trip failed");
        bytes += int64_t(used);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainHtonlRoster32);

} // namespace

BENCHMARK_MAIN();
