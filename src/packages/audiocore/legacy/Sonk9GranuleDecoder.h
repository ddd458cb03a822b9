#pragma once
// The legacy library's granule-unit decoder (its codec 23): units of a lead byte, one layer-3
// granule payload and, when 0xEE follows, a patch of raw samples that replaces the end of the
// unit's output. A stream's first unit starts the decoder and its 1105-sample delay is dropped.
// Output is float on the 16-bit scale, one array per channel.
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include <cstdint>

namespace Sonk9 {

class GranuleDecoder {
public:
    static constexpr int kDelay = 1105;
    static constexpr int kUnitSamples = 576;

    GranuleDecoder() = default;
    ~GranuleDecoder();
    GranuleDecoder(const GranuleDecoder&) = delete;
    GranuleDecoder& operator=(const GranuleDecoder&) = delete;

    // Arms the decoder with a packet of `bytes` bytes and a sample limit (below 0: none); false
    // (nothing changed) while the previous packet is not used up.
    bool Arm(const uint8_t* data, int32_t bytes, int32_t sampleLimit);
    // The next unit starts a new stream.
    void Restart();
    // Writes up to `wanted` samples per channel at out[c]; the number written.
    int Deliver(float* const* out, int wanted);

    int Channels() const { return m_channels; }
    int32_t SampleLimit() const { return m_limit; }

private:
    void DecodeUnit();

    alignas(16) unsigned char m_coreStorage[sizeof(zt::audio::core::layer3::Layer3Core)];
    zt::audio::core::layer3::Layer3Core* m_core = nullptr;
    int m_channels = 0;
    alignas(16) float m_decoded[2][kUnitSamples] = {};
    const uint8_t* m_data = nullptr;
    int32_t m_remaining = 0;
    int32_t m_limit = 0;
    int32_t m_available = 0;
    int32_t m_readOffset = 0;
    int32_t m_delay = 0;
    bool m_first = true;
};

} // namespace Sonk9
