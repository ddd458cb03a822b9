/*
 * Encodes a signal into a constant-bitrate frame stream in two passes. The first pass encodes each
 * frame, lowers the bit budget until the result fits, and places the main data in one continuous
 * buffer that ignores frame borders. The second pass cuts this buffer into equal regions and puts
 * a header and the stored side information before each. The frames are therefore equally long,
 * while a frame's main data may lie in regions before its own.
 */
#include "formats/audio/layer3/Mp3FrameWriter.h"

#include <algorithm>

namespace nrtools::layer3 {

namespace {

// In kbit/s, indexed by the header's 4-bit field. Entries 0 and 15 hold no bitrate, so the writer
// needs an index from 1 to 14.
const int kBitratesMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int kBitratesLow[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// Rows follow the version bits: 0 is MPEG-2.5, 2 is MPEG-2, 3 is MPEG-1. Row 1 is reserved, and
// its zeros would be used as a divisor.
const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// The granules' main data bits (scale factors then spectrum, channel by channel) and their
// part2_3_length filled in.
BitWriter MainData(std::vector<GranulePayload>& granules, int channels)
{
    BitWriter all;
    for (GranulePayload& g : granules)
        for (int ch = 0; ch < channels; ++ch) {
            BitWriter part;
            WriteScaleFactors(part, g, ch);
            part.Append(g.channels[ch].huffman);
            // Stored in the caller's granules, because WriteSideInfo needs the length later.
            g.channels[ch].side.part23Length = uint16_t(part.Bits());
            all.Append(part);
        }
    return all;
}

} // namespace

Mp3Stream WriteMp3Frames(const std::vector<std::vector<float>>& pcm, const Mp3WriterSettings& settings)
{
    const EncoderSettings& es = settings.encoder;
    const bool mpeg1 = es.version == 3;
    const int channels = es.channels;
    const int granules = mpeg1 ? 2 : 1;
    const int rate = kRates[es.version][es.sampleRateIndex];
    const int bitrate = (mpeg1 ? kBitratesMpeg1 : kBitratesLow)[settings.bitrateIndex];
    // Samples per frame / 8 * 1000, rounded down: 128 kbit/s at 44100 Hz gives 144000 * 128 /
    // 44100 = 417 bytes.
    const int frameLength = mpeg1 ? 144000 * bitrate / rate : 72000 * bitrate / rate;
    const int sideBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    const int crc = settings.crc ? 2 : 0;
    // Main data bytes per frame; the 417-byte stereo frame without CRC leaves 417 - 4 - 32 = 381.
    const int capacity = frameLength - 4 - crc - sideBytes;
    // Largest value of main_data_begin, which has 9 bits at MPEG-1 and 8 at the lower rates.
    const int maxBegin = mpeg1 ? 511 : 255;

    Mp3Stream out;
    out.samplesPerFrame = 576 * granules;
    const size_t frames = pcm[0].size();
    // Rounds up after adding the decoder delay, so the last input samples still come out of the
    // decoder.
    const size_t totalGranules = (frames + kDecoderDelay + 575) / 576;
    const size_t frameCount = (totalGranules + size_t(granules) - 1) / size_t(granules);

    Layer3Encoder encoder(es);
    // Main data of all frames laid end to end; frame k's region starts at k * capacity.
    std::vector<uint8_t> mainStream(frameCount * size_t(capacity), 0);
    size_t used = 0;
    std::vector<std::vector<uint8_t>> sides;
    std::vector<float> buffer[2];
    for (size_t f = 0; f < frameCount; ++f) {
        const size_t regionStart = f * size_t(capacity);
        // Distance back to the end of the previous main data. With capacity 381, used = 700 and
        // regionStart = 762, begin is 62 and the room grows to 443 bytes. The subtraction cannot
        // wrap, as used never passes the end of the previous region.
        const int begin = settings.reservoir ? int(std::min<size_t>(size_t(maxBegin), regionStart - used)) : 0;
        const size_t mainAt = regionStart - size_t(begin);
        const int room = int(regionStart + size_t(capacity) - mainAt);
        // An even share for each granule and channel, here 443 * 8 / 4 = 886 bits, held to what
        // part2_3_length can express.
        int budget = std::min(4095, room * 8 / (granules * channels));
        // Encoding advances the encoder's state, so every retry has to start from the state before
        // this frame.
        Layer3Encoder saved = encoder;
        std::vector<GranulePayload> fields;
        BitWriter main;
        for (;;) {
            encoder = saved;
            encoder.SetBitsPerChannel(budget);
            fields.clear();
            for (int g = 0; g < granules; ++g) {
                const size_t at = (f * size_t(granules) + size_t(g)) * 576;
                const float* ptrs[2];
                for (int ch = 0; ch < channels; ++ch) {
                    buffer[ch].assign(576, 0.0f);
                    for (size_t i = 0; i < 576; ++i)
                        if (at + i < frames)
                            buffer[ch][i] = pcm[size_t(ch)][at + i];
                    ptrs[ch] = buffer[ch].data();
                }
                const size_t granule = f * size_t(granules) + size_t(g);
                const BlockChoice block = settings.blocks.empty() ? BlockChoice{} : settings.blocks[granule % settings.blocks.size()];
                fields.push_back(encoder.EncodeGranuleFields(ptrs, block));
            }
            main = MainData(fields, channels);
            // Below 64 bits the search stops even if the data does not fit, which bounds the loop.
            if ((main.Bits() + 7) / 8 <= room || budget < 64)
                break;
            budget = budget * 9 / 10;
        }
        const std::vector<uint8_t>& bytes = main.Bytes();
        // Copies no more than the room, so the next frame's region stays untouched.
        const size_t n = std::min(bytes.size(), size_t(room));
        std::copy(bytes.begin(), bytes.begin() + long(n), mainStream.begin() + long(mainAt));
        used = mainAt + n;

        BitWriter side;
        side.Put(uint32_t(begin), mpeg1 ? 9 : 8);
        // Private bits, which bring the side information to whole bytes: MPEG-1 stereo has 9 + 3 +
        // 8 + 4 * 59 = 256 bits, or 32 bytes.
        side.Put(0, mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
        if (mpeg1)
            side.Put(0, 4 * channels); // no scale-factor selection
        for (const GranulePayload& g : fields)
            for (int ch = 0; ch < channels; ++ch)
                WriteSideInfo(side, g.channels[ch].side, !mpeg1);
        std::vector<uint8_t> sideBytesOut = side.Bytes();
        sideBytesOut.resize(size_t(sideBytes), 0);
        sides.push_back(sideBytesOut);
        out.mainDataBegin.push_back(begin);
    }
    const int mode = channels == 1 ? 3 : es.midSide ? 1 : 0;
    const int modeExtension = es.midSide ? 2 : 0;
    for (size_t f = 0; f < frameCount; ++f) {
        out.frameOffsets.push_back(out.bytes.size());
        // 11 sync bits, version, layer bits 01 for layer III, then a protection bit that is 1 when
        // there is no CRC. MPEG-1 at 44100 Hz, 128 kbit/s, plain stereo without CRC gives
        // 0xFFFB9000.
        const uint32_t header = (0x7FFu << 21) | (uint32_t(es.version) << 19) | (1u << 17) |
                                (settings.crc ? 0u : 1u) << 16 | uint32_t(settings.bitrateIndex) << 12 |
                                uint32_t(es.sampleRateIndex) << 10 | uint32_t(mode) << 6 | uint32_t(modeExtension) << 4;
        for (int k = 3; k >= 0; --k)
            out.bytes.push_back(uint8_t(header >> (8 * k)));
        if (settings.crc) {
            out.bytes.push_back(0);
            out.bytes.push_back(0);
        }
        out.bytes.insert(out.bytes.end(), sides[f].begin(), sides[f].end());
        // The frame carries its own region of the buffer, whose tail may already hold the start of
        // the next frame's main data.
        out.bytes.insert(out.bytes.end(), mainStream.begin() + long(f * size_t(capacity)),
                         mainStream.begin() + long((f + 1) * size_t(capacity)));
    }
    return out;
}

} // namespace nrtools::layer3
