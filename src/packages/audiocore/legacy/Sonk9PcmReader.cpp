/*
 * Splits interleaved PCM into one 16-bit array per channel. SetData takes a block with its frame
 * count, and successive Read calls move through it until no frames are left; until then another
 * block is refused.
 */
#include "packages/audiocore/legacy/Sonk9PcmReader.h"

namespace Sonk9 {

uint32_t PcmReader::Step(Kind kind)
{
    switch (kind) {
    case kSwapped16:
    case kNative16: return 2;
    case kBig24:
    case kLittle24: return 3;
    default: return 1;
    }
}

int PcmReader::SetData(const uint8_t* source, uint32_t value, uint32_t frames, uint32_t bytes)
{
    if (!source || m_frames > 0)
        return -1;
    m_source = source;
    m_end = source + bytes;
    m_value = value;
    m_frames = frames;
    return 0;
}

uint32_t PcmReader::Read(int16_t* const* buffers, uint32_t wanted)
{
    uint32_t n = wanted < m_frames ? wanted : m_frames;
    const uint32_t step = Step(m_kind);
    const uint32_t frameBytes = step * m_channels;
    if (frameBytes > 0) {
        // Whole frames left in the bytes: 10 bytes of 16-bit stereo hold 10 / 4 = 2 frames, and
        // the last 2 bytes are not read.
        uint64_t available = static_cast<uint64_t>(m_end - m_source) / frameBytes;
        if (n > available) {
            // The data is shorter than its frame count: what it holds is all there is.
            n = static_cast<uint32_t>(available);
            // Lowering the count as well lets it reach zero below; otherwise SetData would go on
            // refusing new data.
            m_frames = n;
        }
    }
    const uint8_t* p = m_source;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint16_t j = 0; j < m_channels; ++j) {
            int16_t v;
            switch (m_kind) {
            case kSwapped16: v = static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1])); break;
            case kNative16: v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); break;
            case kBig24: v = static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1])); break;
            case kLittle24: v = static_cast<int16_t>(static_cast<uint16_t>(p[1] | p[2] << 8)); break;
            case kSigned8: v = static_cast<int16_t>(static_cast<int8_t>(p[0]) * 256); break;
            // Unsigned bytes are centred on 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
            default: v = static_cast<int16_t>((static_cast<int>(p[0]) - 128) * 256); break;
            }
            buffers[j][i] = v;
            p += step;
        }
    }
    m_source = p;
    m_frames -= n;
    return n;
}

} // namespace Sonk9
