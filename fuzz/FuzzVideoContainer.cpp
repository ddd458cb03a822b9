// The movie container's chunk reader and channel filters on arbitrary files, in the streaming
// reader's order (header, video, audio, catch-all), with the data arriving in small steps.
// fuzz least_cov: 120
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packages/movie/MovieContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zt::movie;
    if (size < 1)
        return 0;
    static const char kLanguage[2] = {'e', 'n'};
    std::vector<uint8_t> file(data + 1, data + size); // the reader rewrites sound ids in place
    MovieHeaderInfo header;
    header.language = (data[0] & 1) ? kLanguage : nullptr;
    ChunkParseState state;
    state.header = &header;
    state.bufferSize = 4096u << (data[0] >> 5);
    ChunkFileProgress progress{uint32_t(file.size()), 0};
    const ChunkFilter filters[4] = {&HeaderFilter, &VideoPayloadFilter, &AudioChunkFilter, &AcceptAllFilter};
    const size_t step = 1 + ((data[0] >> 1) & 15) * 37;
    size_t at = 0, arrived = std::min(step, file.size());
    for (int guard = 0; guard < 1000000; ++guard) {
        int answer = 0;
        uint64_t length = 0;
        for (int c = 0; c < 4 && answer == 0; ++c)
            answer = ParseMovieHeaderChunk(file.data() + at, arrived - at, 1, &progress,
                                           reinterpret_cast<uintptr_t>(filters[c]), reinterpret_cast<uintptr_t>(&state), &length);
        if (answer == 0 || length == 0 || length > arrived - at) {
            if (arrived == file.size())
                break;
            arrived = std::min(arrived + step, file.size());
            continue;
        }
        at += length;
        if (answer == 2)
            break;
    }
    return 0;
}
