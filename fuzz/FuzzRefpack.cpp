// Both RefPack decoders on arbitrary bytes: never out of bounds, and when both finish they agree.
// fuzz least_cov: 230
#include <cstring>
#include <vector>

#include "packages/zt/codec/Refpack.h"

using namespace zt::core::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = 1 + data[0] % 7;
    const uint8_t* src = data + 1;
    const size_t n = size - 1;
    uint32_t stated = RefpackBuffer::GetDecompressedSize(src, n);
    if (stated > (1u << 20))
        return 0;
    std::vector<uint8_t> a(stated), b(stated + 1);
    const uint32_t got = RefpackBuffer::Decompress(a.data(), a.size(), src, n);

    RefpackInflate dec(Qv::Allocator::MallocCoreAllocator::Instance());
    size_t in = 0;
    int r = RefpackInflate::kNeedMore;
    for (int guard = 0; guard < 4000000 && r == RefpackInflate::kNeedMore; ++guard) {
        if (dec.InputRemaining() == 0 && in < n) {
            size_t k = step < n - in ? step : n - in;
            dec.SetInput(src + in, k);
            in += k;
        }
        if (dec.OutputRemaining() == 0) {
            if (dec.Delivered() >= b.size())
                break;
            size_t room = b.size() - size_t(dec.Delivered());
            dec.SetOutput(b.data() + dec.Delivered(), step < room ? step : room);
        }
        r = dec.Decompress();
        if (r == RefpackInflate::kNeedMore && in == n && dec.InputRemaining() == 0 && dec.OutputRemaining() != 0)
            break;
    }
    if (got && r == RefpackInflate::kDone && dec.Delivered() == got && std::memcmp(a.data(), b.data(), got) != 0)
        __builtin_trap();
    return 0;
}
