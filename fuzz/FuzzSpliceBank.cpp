// The splice-bank decoder. Input: one byte of bank number (taken modulo 10, so 8 and 9 are
// refused), then the splice data.
// fuzz least_cov: 480
#include "game/audio/splicer/SpliceManager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A private copy: the decoder must never read past the data it is given.
    const std::vector<uint8_t> file(data + 1, data + size);
    Splicer::Bank bank;
    std::string error;
    if (!Splicer::DecodeBank(file.data(), file.size(), data[0] % 10, &bank, &error))
        return 0;
    // Everything the bank points at lies inside the data.
    size_t sum = 0;
    for (size_t s = 0; s < bank.samples.size(); ++s)
        sum += bank.samples[s][bank.sampleBytes[s] - 1];
    for (const Splicer::Bank::Entry& e : bank.entries)
        for (uint32_t v = 0; v < e.count; ++v)
            sum += bank.voices[e.first + v].sample;
    return sum == size_t(-1) ? 1 : 0;
}
