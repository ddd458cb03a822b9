/*
 * Generates named fuzz inputs from one synthetic signal, first in mono and then in stereo. The
 * signal is encoded as bare granules and in each packaging, and Seed puts three selector bytes in
 * front of every result: the target, the channel count less one, and an offset. The bare granules
 * of the long-block run are reused for the record-based packaging.
 */
#include "formats/audio/layer3/Layer3FuzzSeeds.h"

#include "formats/audio/layer3/Layer3Encoder.h"
#include "formats/audio/layer3/Layer3PacketWriter.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"

#include <algorithm>
#include <cmath>

namespace nrtools::layer3 {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kMaxSeed = 8192; // the fuzz runs' input limit

// Two tones with a click: enough spectrum for every Huffman region and the short blocks.
std::vector<std::vector<float>> Signal(int channels, size_t frames)
{
    std::vector<std::vector<float>> pcm(size_t(channels), std::vector<float>(frames, 0.0f));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i) {
            const double t = double(i) / 48000.0;
            // The first tone is 440 Hz in channel 0 and 740 Hz in channel 1, so the side signal is
            // not silent. Clicks fall at samples 5, 705, 1405 and so on.
            pcm[size_t(c)][i] = float(0.4 * std::sin(2 * M_PI * (440.0 + 300.0 * c) * t) +
                                      0.2 * std::sin(2 * M_PI * 5100.0 * t) + (i % 700 == 5 ? 0.6 : 0.0));
        }
    return pcm;
}

Bytes Seed(uint8_t which, int channels, uint8_t offset, const Bytes& packet)
{
    // The header counts towards the limit, so packets are cut after 8189 bytes.
    const size_t taken = std::min(packet.size(), kMaxSeed - 3);
    Bytes out(3 + taken);
    out[0] = which;
    out[1] = uint8_t(channels - 1);
    out[2] = offset;
    std::copy(packet.begin(), packet.begin() + long(taken), out.begin() + 3);
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> Layer3FuzzSeeds()
{
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (int channels = 1; channels <= 2; ++channels) {
        const std::string tag = channels == 1 ? "mono" : "stereo";
        EncoderSettings settings;
        // Index 1 is 48 kHz in MPEG-1, the rate Signal assumes.
        settings.sampleRateIndex = 1;
        settings.channels = channels;
        settings.midSide = channels == 2;
        settings.bitsPerChannel = 1200;
        const auto pcm = Signal(channels, 576 * 6);

        // Granule payloads: long blocks, and a short block between its start and stop.
        Layer3Encoder longs(settings);
        const auto granules = longs.EncodeSignal(pcm);
        // Granule 1 already overlaps with input from granule 0, while granule 0 starts from
        // cleared history.
        if (granules.size() > 1)
            seeds.emplace_back("core_long_" + tag, Seed(0, channels, 0, granules[1]));
        // A fresh encoder is needed because the first one still carries filter history from its
        // run.
        Layer3Encoder shorts(settings);
        // The cycle is start, short, stop, long, so index 1 below is the short block.
        const auto switched = shorts.EncodeSignal(pcm, {BlockChoice{1}, BlockChoice{2}, BlockChoice{3}, BlockChoice{0}});
        if (switched.size() > 2)
            seeds.emplace_back("core_short_" + tag, Seed(0, channels, 0, switched[1]));

        // The packagings of the decoder driver.
        seeds.emplace_back("ql31_" + tag, Seed(1, channels, 0, EncodeGroups(pcm, 0, settings).bytes));
        // Same packet as the previous seed; only the offset byte differs.
        seeds.emplace_back("ql31_offset_" + tag, Seed(1, channels, 37, EncodeGroups(pcm, 0, settings).bytes));
        seeds.emplace_back("l32p_" + tag, Seed(2, channels, 0, EncodeGroups(pcm, 1, settings).bytes));
        seeds.emplace_back("l32s_" + tag, Seed(3, channels, 5, EncodeGroups(pcm, 2, settings).bytes));

        std::vector<Ql30Record> records;
        // Takes at most the first four granules, each as a record of its own.
        for (size_t g = 0; g < granules.size() && g < 4; ++g)
            records.push_back(Ql30Record{granules[g], nullptr, channels});
        seeds.emplace_back("ql30_" + tag, Seed(4, channels, 0, WriteQl30Call({records})));

        Mp3WriterSettings ws;
        ws.encoder = settings;
        // Raises the budget in this copy only; the shared settings stay at 1200.
        ws.encoder.bitsPerChannel = 3000;
        seeds.emplace_back("mp30_" + tag, Seed(5, channels, 0, WriteMp3Frames(pcm, ws).bytes));
    }
    return seeds;
}

} // namespace nrtools::layer3
