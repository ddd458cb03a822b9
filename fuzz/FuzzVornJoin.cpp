// The join of incoming fragment pieces: each input is a run of pieces (a 16-bit little-endian
// length and a body each). The join never writes past its buffer, refuses sizes out of range and
// overlong pieces, and a completed body reads as a packet.
// fuzz least_cov: 220
#include <cstdint>
#include <cstring>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/packet/Fragments.h"

namespace {

const bool gInstalled = (Vorn::Allocator::Init(nullptr, nullptr), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)gInstalled;
    Vorn::FragmentJoin join;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        std::vector<char> body(data + at, data + at + n);
        body.push_back(0);
        at += n;
        Vorn::FieldPacket piece;
        piece.SetReceivedBody(body.data(), uint32_t(n));
        piece.SetCode(0xA0000001u);
        const auto r = join.Add(piece, Vorn::AccountPolicy::Instance());
        if (r == Vorn::FragmentJoin::kRefused)
            return 0;
        if (r == Vorn::FragmentJoin::kComplete) {
            Vorn::FieldPacket out;
            if (!join.Deliver(&out))
                __builtin_trap();
            if (out.Length() > uint32_t(join.Total()) || (out.Code() & 0x20000000u) != 0)
                __builtin_trap();
            char text[64];
            out.GetString("field1", text, sizeof(text));
            out.GetInt("TID", 0);
            return 0;
        }
        if (join.Received() > int64_t(join.Total()) + 2)
            __builtin_trap();
    }
    return 0;
}
