#pragma once
// Sample encoders, the inverse of the sample decoders: 'P6B0' (16-bit big-endian PCM), 'Xas1'
// (76-byte ADPCM blocks of 128 frames per channel) and 'Gca0' (GameCube ADPCM, 8-byte frames of
// 14 samples with a trained book of eight predictor pairs, in a small container). Each is reached
// through a constant record naming its id and create function; the creator then fills in the
// system, the channel count and ('Gca0') the loop points.
//
// Every Encode and Flush takes the size of the output it may write; a call that would need more
// writes nothing and reports 0 bytes. Input beyond -1..1 is clamped rather than wrapped.
#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

class System;

class Encoder {
public:
    // Converts `frames` interleaved float frames (1.0 full scale); the frames whose coded form
    // this call wrote are returned, their bytes reported in *bytesWritten.
    virtual int Encode(const float* in, uint8_t* out, size_t outSize, int frames, int* bytesWritten, int unused,
                       int* cleared) = 0;
    // Writes what is still held; frames written returned, bytes in *bytesWritten.
    virtual int Flush(uint8_t* out, size_t outSize, int* bytesWritten, int unused, int* cleared) = 0;
    virtual int SizeQuery() const { return channels * 10240; }
    virtual int SecondQuery() const { return 0; }
    // Frees what the encoder holds and the object itself through its system.
    virtual void Release();
    virtual ~Encoder() = default;

    System* system = nullptr;
    float bytesPerSecond = 0.0f;
    float reserved = 0.0f;
    int32_t constant4000 = 4000;
    int32_t loopStart = 0;
    int32_t loopEnd = 0; // above 0: a looped sample ('Gca0')
    uint8_t channels = 0;
};

struct EncoderRecord {
    uint32_t id;
    // (channels, sample rate, system) -> a new encoder or null when allocation fails.
    Encoder* (*create)(int channels, float sampleRate, System* system);
    uint32_t link;
    uint32_t flagA;
    uint32_t flagB;
};

namespace Encoders {
const EncoderRecord& P6B0();
const EncoderRecord& Xas1();
const EncoderRecord& Gca0();

// The 'Gca0' container's figures for n samples per channel: data offset, channel stride, total.
size_t GcaDataOffset(int channels, bool looped);
size_t GcaChannelStride(int samples);
// Nibble address of sample s in 'Gca0' data.
inline uint32_t GcaNibbleAddress(uint32_t s) { return s + 2 * (s / 14) + 2; }
} // namespace Encoders

} // namespace zt::audio::core
