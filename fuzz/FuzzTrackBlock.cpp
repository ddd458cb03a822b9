// The track-block decoder and a few frames of evaluation over what it accepts.
// Input: the engine data file; control values for the frames come from its bytes.
// fuzz least_cov: 1160
#include "game/audio/car/TrackBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A private copy: the decoder must never read past the file it is given.
    const std::vector<uint8_t> file(data, data + size);
    TMIX::TrackBlock block;
    if (!block.Init(file.data(), file.size()))
        return 0;
    uint32_t seed = 0x2545F491u;
    for (size_t i = 0; i < file.size(); ++i)
        seed = seed * 31u + file[i];
    const TMIX::BlockTables& t = *block.Tables();
    for (int frame = 0; frame < 40; ++frame) {
        for (size_t c = 0; c < t.inputs.size(); ++c)
            for (uint32_t e = 0; e < t.inputs[c].count && e < 8; ++e) {
                seed = seed * 1664525u + 1013904223u;
                block.SetControl(int(c), int(e), float(int32_t(seed >> 8) % 4000) * 0.01f);
            }
        block.Evaluate(1.0f / 60.0f);
    }
    return 0;
}
