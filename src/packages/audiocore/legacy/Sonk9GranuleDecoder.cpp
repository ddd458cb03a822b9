/*
 * Turns packets of layer-3 units into float samples on demand. Arm hands over a packet, and
 * Deliver copies out samples, calling DecodeUnit whenever the last unit is used up. Decoder state
 * and leftover start delay carry over from packet to packet until Restart makes the next unit
 * begin a new stream.
 */
#include "packages/audiocore/legacy/Sonk9GranuleDecoder.h"

#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"

#include <cstring>
#include <new>

namespace Sonk9 {

namespace layer3 = zt::audio::core::layer3;

// The core is built inside m_coreStorage, so only its destructor runs and nothing is freed.
GranuleDecoder::~GranuleDecoder()
{
    if (m_core)
        m_core->~Layer3Core();
}

// Refuses a new packet while the current one still has samples owed or, with a negative limit,
// bytes left. The data is not copied and must stay valid while it is decoded.
bool GranuleDecoder::Arm(const uint8_t* data, int32_t bytes, int32_t sampleLimit)
{
    if (m_limit > 0 || (m_limit < 0 && m_remaining > 0))
        return false;
    m_data = data;
    m_remaining = data ? bytes : 0;
    m_limit = sampleLimit;
    m_available = 0;
    return true;
}

void GranuleDecoder::Restart()
{
    m_remaining = 0;
    m_limit = 0;
    m_available = 0;
    m_first = true;
}

void GranuleDecoder::DecodeUnit()
{
    // Each unit has a lead byte before its payload, which is why used + 1 bytes are consumed
    // below.
    const uint8_t* p = m_data + 1; // past the lead byte
    const int32_t payloadBytes = m_remaining - 1;
    if (m_first) {
        // A stream begins at this unit: its header byte gives the channels.
        layer3::StreamParams params = layer3::ParseStreamHeader(payloadBytes > 0 ? p[0] : 0);
        int channels = params.valid && params.channels == 2 ? 2 : 1;
        if (m_core)
            m_core->~Layer3Core();
        m_core = new (m_coreStorage) layer3::Layer3Core(channels);
        // The library's layer-3 decoders synthesise on 16 bits when the processor has MMX.
        m_core->fixedPointSynthesis = layer3::ProcessorHasMmx();
        m_channels = channels;
        m_delay = kDelay;
        m_first = false;
    }
    float* out[2] = {m_decoded[0], m_decoded[1]};
    int used = payloadBytes > 0 ? m_core->DecodeGranule(p, size_t(payloadBytes), out) : 0;
    // A unit that fails to decode plays as silence, keeping the timing intact.
    if (payloadBytes <= 0 || !m_core->lastGranuleDecoded)
        std::memset(m_decoded, 0, sizeof(m_decoded));
    if (used < 0 || used > payloadBytes)
        used = payloadBytes > 0 ? payloadBytes : 0;
    m_data += used + 1;
    m_remaining -= used + 1;
    m_available = kUnitSamples;
    m_readOffset = 0;
    // A patch of raw samples: 0xEE, offset o, count n, then n frames of the channels.
    if (m_remaining >= 5 && m_data[0] == 0xEE) {
        // The offset counts back from the unit's end: o = 100 and n = 50 replace the samples from
        // kUnitSamples - 100 to kUnitSamples - 51.
        int o = int16_t(uint16_t(m_data[1] << 8 | m_data[2]));
        int n = int16_t(uint16_t(m_data[3] << 8 | m_data[4]));
        int32_t size = 5 + 2 * (n > 0 ? n : 0) * m_channels;
        if (n >= 0 && size <= m_remaining) {
            // Only a patch that lies within its unit is applied; any other is passed over.
            if (n <= o && o <= kUnitSamples) {
                const uint8_t* s = m_data + 5;
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < m_channels; ++c, s += 2)
                        m_decoded[c][kUnitSamples - o + i] = float(int16_t(uint16_t(s[0] << 8 | s[1])));
            }
            m_data += size;
            m_remaining -= size;
        } else {
            m_remaining = 0; // a patch past the packet ends it
        }
    }
}

int GranuleDecoder::Deliver(float* const* out, int wanted)
{
    // A limit of 0 means nothing is owed; a negative one means the packet's bytes alone decide the
    // end.
    if (m_limit == 0)
        return 0;
    if (m_limit > 0 && m_limit < wanted)
        wanted = m_limit;
    int produced = 0;
    while (wanted > 0) {
        if (m_available <= 0) {
            if (m_remaining <= 0)
                break;
            DecodeUnit();
        }
        // Start delay is dropped before anything is copied, over several units if needed, and does
        // not count against the limit.
        if (m_delay > 0) {
            if (m_delay >= m_available) {
                m_delay -= m_available;
                m_available = 0;
                continue;
            }
            m_readOffset += m_delay;
            m_available -= m_delay;
            m_delay = 0;
        }
        int k = m_available < wanted ? m_available : wanted;
        for (int c = 0; c < m_channels; ++c)
            std::memcpy(out[c] + produced, m_decoded[c] + m_readOffset, sizeof(float) * size_t(k));
        m_readOffset += k;
        m_available -= k;
        if (m_limit > 0)
            m_limit -= k;
        produced += k;
        wanted -= k;
    }
    return produced;
}

} // namespace Sonk9
