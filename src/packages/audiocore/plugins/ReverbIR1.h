#pragma once
// ReverbIR1: convolution reverb with an impulse response supplied as a file in memory. The
// response is stored as the 16-bit spectra (with a scale per record) of consecutive partitions of
// N samples; each block of N input samples is transformed once by a real FFT of 2N points,
// multiplied with every partition against a frequency-domain delay line, transformed back and
// overlap-added. A block's work is spread over the N/256 frames of the next block by a cost
// schedule. The spectra arrive big-endian and are converted in place, one partition per block,
// the first time they are used. The output lags the input by 2N - 256 samples; without a file the
// plug-in outputs silence. The file is validated when applied, and everything the convolution
// needs (the FFT's scratch included) is allocated then, never while mixing.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

class System;

// The tables of a complex transform of M points (M/2 + 1 cosines and sines of i pi / M, the
// bit-reversal permutation) and a work area.
struct FftInstance {
    uint32_t log2Size;
    uint32_t twiddleCount; // M/2 + 1
    uint32_t size;         // M
    float* cosines;        // cos(i pi / M), i = 0 .. M/2
    float* sines;          // sin(i pi / M)
    uint32_t* reversal;    // M entries, then M and M + 1
    float* twiddles;       // M/2 complex e^(-2 pi i k / M), from the tables above
    float* stageTwiddles;  // the vector stages' twiddles, 4 floats per butterfly (see InitTables)
    float* inverseStageTwiddles; // the same for the inverse transform
    float* work;           // M complex values: the vector path's stages run here (16-byte aligned)
    bool tablesReady;

    // For a real transform of 2^log2RealSize points (M = half of it); null when the allocation
    // fails or the size is outside 2^3 .. 2^17.
    static FftInstance* Create(System* system, uint32_t log2RealSize);
    static void Destroy(System* system, FftInstance* fft);
    static void InitTables(FftInstance* fft);
};

namespace Fft {
// Complex, in place, M interleaved (real, imaginary) values. Forward: e^(-2 pi i k n / M), no
// scaling. Inverse: e^(+2 pi i k n / M), scaled by 1/M. The stages after the first run two
// butterflies per instruction when the processor has SSE, with the same results.
void Forward(const FftInstance* fft, float* data);
void Inverse(const FftInstance* fft, float* data);
} // namespace Fft

namespace RealFft {
// 2M reals in a buffer of 2M + 2: bins 0 .. M of the unnormalised DFT, in place.
void Forward(const FftInstance* fft, float* data);
// Bins 0 .. M in place to 2M reals: twice the signal whose spectrum was given.
void Inverse(const FftInstance* fft, float* data);
} // namespace RealFft

namespace ReverbIR1 {
enum Event { EVENT_APPLYREVERB = 0, EVENT_STOPREVERB = 1 };
// The file's pointer and its size in bytes (a double, as the sample player's data sizes are):
// the header and every partition record must lie within that size.
enum ApplyParam { APPLYREVERBPARAM_REVERBFILE = 0, APPLYREVERBPARAM_REVERBFILEBYTES = 1 };
constexpr uint32_t kHeaderBytes = 48;
constexpr uint32_t kMaxBlockSize = 65536;
// Reads one big-endian 16-bit value of every record of a partition and stores it in native
// order, in place.
void SwapPartitionBytes(uint8_t* records, uint32_t count, uint32_t recordValues);
// acc += X x (stored / scale) over the K/2 bins of one native-order record. The four-lane path
// needs acc and x on 16-byte boundaries and K a multiple of 8; both give the same sums.
void MultiplyAccumulatePlain(float* acc, const float* x, const uint8_t* record, uint32_t k);
void MultiplyAccumulateSse(float* acc, const float* x, const uint8_t* record, uint32_t k);
// Both records' products, the first's then the second's, as two MultiplyAccumulateSse calls give
// them, reading and writing acc once (the same needs on acc, x and x2).
void MultiplyAccumulatePairSse(float* acc, const float* x, const uint8_t* record, const float* x2,
                               const uint8_t* record2, uint32_t k);
// The same two on eight lanes (the same sums), where the processor has AVX (HasAvx).
void MultiplyAccumulateAvx(float* acc, const float* x, const uint8_t* record, uint32_t k);
void MultiplyAccumulatePairAvx(float* acc, const float* x, const uint8_t* record, const float* x2,
                               const uint8_t* record2, uint32_t k);
} // namespace ReverbIR1

extern PlugInDescriptor gReverbIR1Descriptor;

struct ReverbIR1PlugIn {
    static PlugInDescriptor* GetDescriptor() { return &gReverbIR1Descriptor; }
    static bool IsActive(const PlugIn* instance);
    // Frames of the block that run forward transforms, partitions and inverse transforms.
    static void GetSchedule(const PlugIn* instance, int frame, int* forward, int* partitions, int* inverse);
    static int FramesPerBlock(const PlugIn* instance);
};

} // namespace zt::audio::core
