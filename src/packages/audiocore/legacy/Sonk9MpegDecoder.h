#pragma once
// The legacy library's MPEG audio decoder (its codec 16): layer III frames armed a packet at a
// time with a sample limit; a stream's first frame starts the decoder and drops its 1105-sample
// delay, counted against the limit; zeros stand in, at the start of a call, for samples wanted
// past the limit. Output is float on the 16-bit scale, one array per channel (the 16-bit
// synthesis when the processor has MMX). A frame whose header is damaged decodes as a frame of
// silence as long as the last one read, and the data moves on by that frame's length.
#include "packages/audiocore/decoders/layer3/Mp3FrameDecoder.h"

#include <cstdint>

namespace Sonk9 {

class MpegDecoder {
public:
    static constexpr int kDelay = 1105;

    MpegDecoder();
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // 0 when armed; -1 while the previous packet is not used up; -2 for fewer than 4 bytes or
    // data that does not start with a layer III header.
    int SetPacket(const uint8_t* data, int32_t length, int32_t sampleLimit);
    // The next packet starts a new stream.
    void Restart();
    // Writes up to `wanted` samples per channel at out[c] (as many arrays as channels); the
    // count delivered, dropped delay samples included.
    int Deliver(float* const* out, int wanted);

    int Channels() const { return m_channels; }
    int32_t SampleLimit() const { return m_limit; }
    int32_t BytesRemaining() const { return m_remaining; }
    // Delay samples dropped by the last call (read and cleared by the voice source).
    int32_t droppedLast = 0;
    // Samples per channel the last call wrote (zeros for samples past the limit included).
    int32_t lastWritten = 0;

private:
    bool DecodeNextFrame();

    zt::audio::core::Mp3Instance m_instance{};
    bool m_coreBuilt = false;
    int m_channels = 0;
    alignas(16) float m_decoded[2][1152] = {};
    const uint8_t* m_data = nullptr;
    int32_t m_remaining = 0;
    int32_t m_limit = 0;
    int32_t m_available = 0;
    int32_t m_readOffset = 0;
    int32_t m_delay = 0;
    bool m_first = true;
};

} // namespace Sonk9
