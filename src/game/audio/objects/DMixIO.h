#pragma once
// The dynamic mixer's exchange block of one sound object or controller: sixteen input words the
// object writes (0..0x7FFF) and an output block of sixteen words read as 32 packed 16-bit slots
// (slot s is the low half of word s/2 when s is even, the high half when odd). Word 15 of the
// output block doubles as the ready word (bit 0). The mixer owns the blocks; objects hold a
// pointer to their DMixIO until the mixer's network is released.
#include <cstdint>

namespace Tabrel {

struct DMixIO {
    static constexpr int kInputWords = 16;
    static constexpr int kOutputWords = 16;
    static constexpr int kReadyWord = 15;

    uint32_t id = 0xFFFFFFFFu; // the SoundId with kind bits; -1 until assigned
    int32_t* input = nullptr;  // 16 words, or null
    uint32_t* output = nullptr; // 16 words, or null

    uint16_t GetOutput(int slot) const
    {
        if (!output || slot < 0 || slot >= 2 * kOutputWords)
            return 0;
        const uint32_t word = output[slot / 2];
        return static_cast<uint16_t>((slot & 1) ? (word >> 16) : (word & 0xFFFF));
    }
    int32_t GetInput(int word) const { return (input && word >= 0 && word < kInputWords) ? input[word] : 0; }
    void SetInput(int word, int32_t value)
    {
        if (input && word >= 0 && word < kInputWords)
            input[word] = value;
    }
};

} // namespace Tabrel
