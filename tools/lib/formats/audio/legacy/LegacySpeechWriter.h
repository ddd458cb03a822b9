#pragma once
// Writer of the legacy library's speech frames: a least-significant-bit-first bit writer, the
// stream header, frame fields and the excitation codes of both modes; and a simple encoder that
// codes a signal as pulses of a per-subframe gain through a flat synthesis filter.
#include <cstdint>
#include <vector>

namespace nrtools {

class SpeechBitWriter {
public:
    void Put(uint32_t value, int bits);
    // Pads the last byte with zero bits.
    std::vector<uint8_t> Finish();

    void Header(int halfRate, int v, int g, int m);
    // Twelve coefficient indices (0-3: 6 bits, 4-11: 5 bits).
    void Coefficients(const int indices[12]);
    void Subframe(int lag, int pitchGain, int fixedGain);
    // Model-mode excitation value at one position from table `*table` (updated).
    void ModelValue(int value, int* table);
    void ModelZeroRun(int n, int* table); // n + 7 positions
    void SimpleValue(int value);          // -2, 0 or 2

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_acc = 0;
    int m_bits = 0;
};

// Coefficient indices that make the synthesis filter flat (all reflection coefficients 0).
void FlatCoefficients(int indices[12]);

// Header (full rate, threshold 32 so model mode is used, gains 8 × 1.103^i), then frames of a
// nearly flat filter, no pitch, and pulses chosen against the decoder's own synthesis with the
// smallest gain that keeps the subframe's peak within 30 steps.
std::vector<uint8_t> EncodeLegacySpeech(const std::vector<int16_t>& samples);
// Gain table of the header EncodeLegacySpeech writes.
float LegacySpeechGain(int index);

} // namespace nrtools
