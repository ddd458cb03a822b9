#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"

#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"

#include <cstring>
#include <new>

namespace Sonk9 {

using zt::audio::core::Mp3FrameHeader;
using zt::audio::core::ParseMp3FrameHeader;
namespace layer3 = zt::audio::core::layer3;

MpegDecoder::MpegDecoder() = default;

MpegDecoder::~MpegDecoder()
{
    if (m_coreBuilt)
        m_instance.core->~Layer3Core();
}

int MpegDecoder::SetPacket(const uint8_t* data, int32_t length, int32_t sampleLimit)
{
    if (m_limit > 0 || (m_limit < 0 && m_remaining > 0))
        return -1;
    Mp3FrameHeader h;
    if (!data || length < 4 || !ParseMp3FrameHeader(data, &h) || h.layer != 3)
        return -2;
    m_data = data;
    m_remaining = length;
    m_limit = sampleLimit;
    m_available = 0;
    return 0;
}

void MpegDecoder::Restart()
{
    m_remaining = 0;
    m_limit = 0;
    m_available = 0;
    droppedLast = 0;
    m_first = true;
}

bool MpegDecoder::DecodeNextFrame()
{
    Mp3FrameHeader h;
    const bool readable = m_remaining >= 4 && ParseMp3FrameHeader(m_data, &h);
    if (readable) {
        m_instance.lastFrameLength = h.frameLength;
        m_instance.lastFrameSamples = h.samples;
    }
    if (!readable || h.frameLength > m_remaining) {
        // A damaged header (or a frame cut off by the packet's end) fails the frame: a decoded
        // buffer of zeros as long as the last frame read, and the data moves on by that
        // frame's length. Before any frame of the stream was read nothing more can be.
        if (m_first || m_instance.lastFrameLength <= 0 || m_instance.lastFrameSamples <= 0) {
            m_remaining = 0;
            return false;
        }
        std::memset(m_decoded, 0, sizeof(m_decoded));
        const int32_t step = m_instance.lastFrameLength < m_remaining ? m_instance.lastFrameLength : m_remaining;
        m_data += step;
        m_remaining -= step;
        m_available = m_instance.lastFrameSamples;
        m_readOffset = 0;
        return true;
    }
    if (m_first) {
        // A stream begins: a fresh decoder for the frame's channels, and the delay to drop.
        if (m_coreBuilt)
            m_instance.core->~Layer3Core();
        m_channels = h.channels;
        m_instance.core = new (m_instance.coreStorage) layer3::Layer3Core(m_channels);
        // The library's layer-3 decoders synthesise on 16 bits when the processor has MMX.
        m_instance.core->fixedPointSynthesis = layer3::ProcessorHasMmx();
        m_instance.reservoirBytes = 0;
        m_coreBuilt = true;
        m_delay = kDelay;
        m_first = false;
    }
    float* out[2] = {m_decoded[0], m_decoded[1]};
    int n = zt::audio::core::Mp3FrameDecoder::DecodeFrame(&m_instance, m_data, size_t(m_remaining), out, &h);
    if (n <= 0) {
        std::memset(m_decoded, 0, sizeof(m_decoded));
        n = h.samples;
    }
    m_data += h.frameLength;
    m_remaining -= h.frameLength;
    m_available = n;
    m_readOffset = 0;
    return true;
}

int MpegDecoder::Deliver(float* const* out, int wanted)
{
    int delivered = 0;
    int position = 0;
    lastWritten = 0;
    if (m_limit == 0)
        return 0;
    // The channel count is known once a stream's first frame is decoded.
    auto channels = [this] {
        Mp3FrameHeader h;
        if (m_first && m_remaining >= 4 && ParseMp3FrameHeader(m_data, &h))
            return h.channels; // the stream about to begin
        return m_channels > 0 ? m_channels : 1;
    };
    auto zeros = [&](int n) {
        for (int c = 0; c < channels(); ++c)
            std::memset(out[c] + position, 0, sizeof(float) * size_t(n));
        position += n;
    };
    if (m_limit > 0 && m_limit < wanted) {
        zeros(wanted - m_limit);
        wanted = m_limit;
    }
    while (wanted > 0) {
        if (m_available <= 0) {
            if (m_remaining <= 0 || !DecodeNextFrame()) {
                lastWritten = position;
                return position;
            }
        }
        if (m_delay > 0) {
            int d = m_delay < m_available ? m_delay : m_available;
            if (m_limit > 0)
                m_limit = m_limit > d ? m_limit - d : 0;
            m_available -= d;
            m_delay -= d;
            m_readOffset += d;
            delivered += d;
            droppedLast = d;
            if (m_limit >= 0 && wanted > m_limit) {
                int z = wanted - m_limit;
                // A zero limit leaves the already-set-up zeros; they precede decoded samples.
                zeros(z);
                wanted = m_limit;
            }
        }
        int k = m_available < wanted ? m_available : wanted;
        for (int c = 0; c < channels(); ++c)
            std::memcpy(out[c] + position, m_decoded[c] + m_readOffset, sizeof(float) * size_t(k));
        m_readOffset += k;
        m_available -= k;
        if (m_limit >= 0)
            m_limit -= k;
        position += k;
        delivered += k;
        wanted -= k;
    }
    lastWritten = position;
    return delivered;
}

} // namespace Sonk9
