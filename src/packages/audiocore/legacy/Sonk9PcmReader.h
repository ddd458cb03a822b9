#pragma once
// Readers that turn interleaved PCM of a file (16-bit either byte order, 24-bit either byte
// order, 8-bit signed or unsigned) into per-channel 16-bit samples for the legacy file players.
#include <cstdint>

namespace Sonk9 {

class PcmReader {
public:
    enum Kind : uint8_t {
        kSwapped16 = 1,   // 16-bit, big-endian data
        kNative16 = 2,    // 16-bit, little-endian data
        kBig24 = 3,       // 24-bit big-endian: the top 16 bits
        kLittle24 = 4,    // 24-bit little-endian: the top 16 bits
        kSigned8 = 5,     // byte × 256
        kUnsigned8 = 6,   // (byte − 128) × 256
    };

    explicit PcmReader(Kind kind) : m_kind(kind) {}
    // -1 for a null source or while frames of earlier data remain; else 0. `bytes` bounds what
    // may be read from the source (frames past it are not read).
    int SetData(const uint8_t* source, uint32_t value, uint32_t frames, uint32_t bytes);
    // Fills buffers[j][0…n) for each channel j; n = min(wanted, frames remaining).
    uint32_t Read(int16_t* const* buffers, uint32_t wanted);
    void SetChannelCount(const uint16_t* count) { m_channels = *count; }
    uint32_t FramesRemaining() const { return m_frames; }
    // Bytes one sample of the kind takes.
    static uint32_t Step(Kind kind);

private:
    Kind m_kind;
    const uint8_t* m_source = nullptr;
    const uint8_t* m_end = nullptr;
    uint32_t m_frames = 0;
    uint32_t m_value = 0;
    uint16_t m_channels = 1;
};

} // namespace Sonk9
