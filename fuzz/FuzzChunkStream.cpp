// The chunk-stream checks on arbitrary bytes: a stream that passes can be walked to its end.
// fuzz least_cov: 80
#include <vector>

#include "game/core/chunk/bChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (!bChunkStreamIsValid(bytes.data(), bytes.size()))
        return 0;
    size_t at = 0;
    while (at < bytes.size()) {
        const uint32_t step = bChunkStep(bytes.data(), bytes.size(), at);
        if (step == 0)
            __builtin_trap(); // a valid stream always steps
        bChunk* c = bChunk::At(bytes.data() + at);
        if (c->IsContainer())
            bChunkStreamIsValid(c->GetData(), c->GetSize() <= bytes.size() - at - 8 ? c->GetSize() : 0);
        at += step;
    }
    return 0;
}
