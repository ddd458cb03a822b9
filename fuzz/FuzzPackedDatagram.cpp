// Packed reliable-UDP datagrams from a peer: the first 4 bytes are the sequence word (big-endian),
// the rest the payload. The splitter never reads outside the payload; its parts are consecutive
// sequences whose payloads and length bytes tile the payload exactly. Each part is then handed to
// a game link as a packet arriving on its connection (a stand-in connection through the operation
// table), so kind bytes and timing trailers of any shape are read too.
// fuzz least_cov: 330
#include <cstring>
#include <vector>

#include "packages/net/CommUdp.h"
#include "packages/net/GameLink.h"

namespace {

struct FakeConnection {
    CommRef base{};
    std::vector<std::vector<uint8_t>> queue;
    size_t next = 0;
};

FakeConnection* Fake(CommRef* ref) { return reinterpret_cast<FakeConnection*>(ref); }

int FakeTake(CommRef* ref, void* buffer, int size, uint32_t* when, bool consume)
{
    FakeConnection* f = Fake(ref);
    if (f->next >= f->queue.size())
        return -7;
    const std::vector<uint8_t>& p = f->queue[f->next];
    if (size > 0 && int(p.size()) > size)
        return -6;
    if (size > 0 && !p.empty())
        std::memcpy(buffer, p.data(), p.size());
    if (when != nullptr)
        *when = 1000 + uint32_t(f->next) * 37;
    if (consume)
        ++f->next;
    return int(p.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t word = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    const std::vector<uint8_t> payload(data + 4, data + size);
    const int length = int(payload.size());
    CommUdpPart parts[kCommUdpMaxParts];
    const int n = CommUdpUnpack(word, payload.data(), length, parts, kCommUdpMaxParts);
    if (n == 0 || n > kCommUdpMaxParts)
        __builtin_trap();
    int covered = 0;
    for (int k = 0; k < n; ++k) {
        if (parts[k].offset + parts[k].length > length)
            __builtin_trap();
        if (parts[k].sequence < kCommUdpFirstReliable || (k > 0 && parts[k].sequence != parts[k - 1].sequence + 1))
            __builtin_trap();
        covered += parts[k].length + (k + 1 < n ? 1 : 0);
    }
    if (n > 0 && covered != length)
        __builtin_trap();

    FakeConnection fake;
    fake.base.maxPacket = 1200;
    fake.base.sendWindow = 16;
    fake.base.Send = [](CommRef*, const void*, int, uint32_t) { return 1; };
    fake.base.Recv = [](CommRef* r, void* b, int s, uint32_t* w) { return FakeTake(r, b, s, w, true); };
    fake.base.Peek = [](CommRef* r, void* b, int s, uint32_t* w) { return FakeTake(r, b, s, w, false); };
    fake.base.Callback = [](CommRef*, CommEventCallback) { return 0; };
    fake.base.Status = [](CommRef*) { return kCommStatusConnected; };
    fake.base.Unconnect = [](CommRef*) { return 0; };
    fake.base.Destroy = [](CommRef*) {};
    if (n > 0) {
        for (int k = 0; k < n; ++k)
            fake.queue.emplace_back(payload.begin() + parts[k].offset,
                                    payload.begin() + parts[k].offset + parts[k].length);
    } else {
        fake.queue.push_back(payload); // not packed: the whole payload is one packet
    }
    GameLinkRef* link = GameLinkCreate(&fake.base, false, 0);
    if (link == nullptr)
        return 0;
    std::vector<uint8_t> out(8192);
    int total = 0;
    for (int guard = 0; guard < 64; ++guard) {
        const int got = GameLinkRecv(link, out.data(), int(out.size()));
        if (got <= 0)
            break;
        // Every record the link hands out lies within what it returned.
        for (int at = 0; at < got;) {
            GameLinkRecord r;
            std::memcpy(&r, out.data() + at, sizeof(r));
            if (r.size < 8 || at + r.size > got || 8 + r.length > r.size || r.kind == 0 || r.kind == 2 ||
                (r.kind & kGameLinkTimed) != 0)
                __builtin_trap();
            at += r.size;
        }
        total += got;
    }
    GameLinkStatus(link);
    GameLinkDestroy(link);
    return 0;
}
