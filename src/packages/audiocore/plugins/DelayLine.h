#pragma once
// A multichannel circular sample buffer with pluggable per-sample kernels. Once per frame the
// delayed samples (taps) of every channel are gathered into lent scratch memory, a kernel
// combines them with the input, and what the kernel wrote enters the ring. A change of delay is
// cross-faded over 128 samples, the ring can grow while audio runs, and samples older than the
// first write since the last restart read as zero.
#include <cstdint>

namespace zt::audio::core {

class System;

// What a kernel sees for one run over `count` samples of one channel.
struct DelayLineCall {
    const float* input;
    const float* newTap; // count + width - 1 samples
    const float* oldTap; // during a cross-fade, else null
    const float* ramp;   // weight of the old tap, during a cross-fade
    float* write;        // the samples that enter the ring
    float* output;
};

struct DelayLineKernel {
    // For each k in order: write[k] and output[k] (added to output with `accumulate`); may read
    // newTap[k .. k + width - 1] and, during a cross-fade, oldTap[...] and ramp[k].
    void (*process)(DelayLineKernel* self, int count, bool accumulate, int channel, const DelayLineCall* call);
    void (*reset)(DelayLineKernel* self);
    int32_t width;
};

struct DelayLine {
    static constexpr int kFadeSamples = 128;
    // Scratch a frame of up to 256 samples needs (read widths 1 and 2).
    static constexpr uint32_t kScratchSamples = 704;

    float* buffer;
    DelayLineKernel* kernel;
    float* scratch;
    uint32_t capacity;
    int32_t width;
    uint32_t length; // ring length per channel
    uint32_t guard;
    uint32_t filled;
    uint32_t written;
    uint32_t delay;
    uint32_t previousDelay;
    uint32_t channels;
    uint32_t writePosition;
    uint32_t scratchCapacity;
    uint8_t fadePending;

    // Zeroes the record (no buffer) so Release and Grow are safe before Init.
    void Clear(System* system, uint32_t channelCount, int32_t readWidth);
    bool Init(uint32_t channelCount, uint32_t capacitySamples, int32_t readWidth);
    bool Grow(uint32_t newCapacity);
    void Release();
    void Restart(uint32_t newDelay);
    void SetDelay(uint32_t newDelay);
    uint32_t Available() const { return filled < capacity ? filled : capacity; }
    void SetScratch(float* area, uint32_t samples)
    {
        scratch = area;
        scratchCapacity = samples;
    }
    // One frame (count <= 256) from `input` channels into `output` channels (each `stride` apart).
    // False (nothing done) without a buffer, kernel or enough scratch.
    bool Process(int count, const float* input, float* output, uint32_t stride, bool accumulate);

    System* system;
};

} // namespace zt::audio::core
