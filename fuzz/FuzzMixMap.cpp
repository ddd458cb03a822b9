// The dynamic mixer's mix-map loader and one second of frames over the network it builds.
// Input: nine bytes of state counts (each taken modulo 6) for the nine manager slots, then the
// map image; input words and ready words for the frames come from the image's last bytes.
// fuzz least_cov: 1800
#include "game/audio/MixMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class FuzzMixOwner : public Tabrel::IMixMapOwner {
public:
    uint8_t counts[9] = {};
    int GetStateCount(int slot) override { return slot >= 0 && slot < 9 ? counts[slot] % 6 : 0; }
    bool BindIO(Tabrel::DMixIO*) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    FuzzMixOwner owner;
    for (int i = 0; i < 9; ++i)
        owner.counts[i] = data[i];
    // A private copy: the loader must never read past the image it is given.
    const std::vector<uint8_t> image(data + 9, data + size);
    Tabrel::SKDMixMap map;
    std::string error;
    if (!map.Init(image.data(), image.size(), &owner, &error))
        return 0;
    uint32_t seed = 0x9E3779B9u;
    for (size_t i = 0; i < image.size(); ++i)
        seed = seed * 31u + image[i];
    for (int frame = 0; frame < 60; ++frame) {
        for (size_t i = 0; i < map.IOCount(); ++i) {
            Tabrel::DMixIO* io = map.IOAt(i);
            if (io->input != nullptr)
                for (int w = 0; w < Tabrel::DMixIO::kInputWords; ++w) {
                    seed = seed * 1664525u + 1013904223u;
                    io->input[w] = int32_t(seed);
                }
            if (io->output != nullptr)
                io->output[Tabrel::DMixIO::kReadyWord] = (seed >> 7) & 1;
        }
        map.Process(frame % 3 == 0 ? 0.0f : 1.0f / 60.0f, int(seed >> 28) & 3);
    }
    return 0;
}
