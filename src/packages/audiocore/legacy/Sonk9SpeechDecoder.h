#pragma once
// The legacy library's speech codec: frames of 432 samples with twelve quantised reflection
// coefficients and, per subframe of 108 samples, a pitch lag and gain, a fixed gain and an
// entropy-coded excitation, run through a twelfth-order all-pole filter whose coefficients glide
// from the last frame's over the first 36 samples. An optional framing puts a marker before every
// frame and lets raw samples overwrite parts of a decoded frame. Output is float on the 16-bit
// scale. Reads never pass the bytes it was set up with (missing bits read as 0).
#include <cstdint>

namespace Sonk9 {

struct SpeechDecoder {
    static constexpr int kFrame = 432;
    static constexpr int kSubframe = 108;
    static constexpr int kHistory = 324;
    static constexpr int kMaxLag = 216; // lags above reach before the history: clamped

    const uint8_t* bytes = nullptr;
    const uint8_t* end = nullptr;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    uint8_t halfRate = 0;
    int threshold = 32;
    float gains[64] = {};
    float reflection[12] = {};
    float memory[12] = {}; // most recent output first
    float excitation[kHistory + kFrame] = {};
    int32_t frameLeft = 0;
    const uint8_t* marker = nullptr;
    int32_t remaining = 0;
    uint32_t setupValue = 0;
    uint8_t headerFlag = 0;
    uint8_t pendingPatch = 0;
    uint8_t patchFraming = 0;

    // -1 for null data or while samples of an earlier setup remain; else 0.
    int Setup(const uint8_t* data, uint32_t size, uint32_t value, int32_t samples);
    // Writes up to `wanted` samples at *out (advanced); the number written.
    int Deliver(float** out, int wanted);
    void DecodeFrame();

    uint32_t ReadBits(int n);
    void StartBits(const uint8_t* at);
    void ReadHeader();
};

// Reflection coefficients (twelve) to direct-form filter coefficients.
void ReflectionToDirect(const float r[12], float a[12]);
// The quantised reflection coefficient table.
float SpeechReflectionValue(int index);

} // namespace Sonk9
