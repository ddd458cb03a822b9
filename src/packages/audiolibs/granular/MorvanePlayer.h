#pragma once
// MorvanePlayer: a source plug-in that synthesises a continuous engine sound at any engine speed
// from one recording of an engine sweeping through its speed range. The recording is cut into
// grains of one engine cycle each; the player reads near the grain that matches the requested
// speed, resamples so that one recorded cycle lasts one cycle at that speed, and every 10 ms moves
// the read position by whole grains towards the target, cross-fading the jump over half a
// millisecond. Its output is mono at the recording's rate (the voice's rate plug-ins convert).
//
// Granular image ("Mrvn2", little-endian): 0x08 float lowest speed L, 0x0C float highest speed H,
// 0x10 u32 M speed steps, 0x14 u32 N grains, 0x18 u32 S samples, 0x1C u32 sample rate R, then
// M + 1 u32 speed-table positions, N + 1 u32 grain starts, then the recording in 19-byte ADPCM
// blocks of 32 samples. The image is checked against its size (constructor parameter 1) when the
// player is built, and read in place while it plays: the client keeps it alive.
#include "packages/audiocore/PlugIn.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

// The view of a granular image: its tables, the recording and the decoding state of one reader.
class MorvaneSynthData {
public:
    static constexpr int kBlockSamples = 32;
    static constexpr int kBlockBytes = 19;

    // Checks the image against `size`: magic, finite speeds, a sample rate, at least two grains
    // whose starts increase, and tables and blocks inside the image. False leaves the view empty.
    bool Bind(const uint8_t* image, size_t size);

    float Low() const { return m_low; }
    float High() const { return m_high; }
    uint32_t SpeedSteps() const { return m_speedSteps; }
    uint32_t Grains() const { return m_grains; }
    uint32_t SampleCount() const { return m_samples; }
    uint32_t SampleRate() const { return m_rate; }
    uint32_t SpeedEntry(uint32_t k) const;
    uint32_t GrainEntry(uint32_t k) const;

    // Sample position of an engine speed (rpm), interpolated in the speed table.
    int64_t SpeedToPosition(float rpm) const;
    // Sample position of a fractional grain.
    int64_t GrainToPosition(double grain) const;
    // Fractional grain of a sample position.
    double PositionToGrain(int64_t position) const;
    // Local cycle length in samples at a fractional grain, from central differences.
    double GrainLength(double grain) const;

    // Reads `inputs` recorded samples from `start` and delivers `outputs` samples into `out`,
    // resampled linearly when the counts differ (then `scratch` holds inputs + 1 floats). A read
    // outside the recording prints a message and delivers nothing (false).
    bool GetSamples(int64_t start, int inputs, int outputs, float* out, float* scratch);

    // The blocks from `firstBlock` on are the cached ones (-1: nothing cached yet).
    void SetCache(int64_t firstBlock) { m_cacheFirst = firstBlock; }
    bool HasCache() const { return m_cacheFirst >= 0; }
    float LastDelivered() const { return m_lastDelivered; }

private:
    void Decode(int64_t block);

    const uint8_t* m_image = nullptr;
    const uint8_t* m_blocks = nullptr;
    float m_low = 0.0f;
    float m_high = 0.0f;
    uint32_t m_speedSteps = 0;
    uint32_t m_grains = 0;
    uint32_t m_samples = 0;
    uint32_t m_rate = 0;
    int64_t m_cacheFirst = -1;
    int64_t m_decodedBlock = -1;
    float m_lastDelivered = 0.0f;
    float m_decoded[kBlockSamples] = {};
};

struct MorvanePlayer {
    enum Constructor { CONSTRUCTORPARAM_DATA = 0, CONSTRUCTORPARAM_DATASIZE = 1 };
    // The constructor values in their packed native form (Voice::Create).
#pragma pack(push, 1)
    struct ConstructorParams {
        const void* data;
        uint32_t size;
    };
#pragma pack(pop)
    enum Attribute {
        ATTRIBUTE_RPM = 0,
        ATTRIBUTE_GRAINSPREAD = 1,
        ATTRIBUTE_SAMPLERATE = 2,
        ATTRIBUTE_MINRPM = 3,
        ATTRIBUTE_MAXRPM = 4,
    };
    enum Event { EVENT_PLAY = 0, EVENT_STOP = 1 };

    static PlugInDescriptor* GetDescriptor();
    // The random draw of the grain spread: x * 2^-31 * (state mod 0x7FFFFFFF), then the state steps.
    static double Random(uint32_t* state, double x);
};

extern PlugInDescriptor gMorvanePlayerDescriptor;

} // namespace zt::audio::core
