#pragma once
// A layer-3 encoder for test content: polyphase analysis, MDCT (long, start, short, stop and
// mixed blocks), alias-reduction butterflies, mid/side stereo, a global-gain search that fits
// each channel's spectrum into a bit budget, and Huffman coding with the standard tables. It
// writes self-contained granule payloads (one granule of one channel pair, no reservoir). Scale
// factors are left at 0: the gain search alone sets the precision.
//
// The decoded timeline runs 1105 samples behind the input: the encoder puts 48 samples of
// silence in front of its input so that analysis, transform and synthesis delays add up to it.
#include "formats/audio/layer3/Layer3PayloadWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools::layer3 {

constexpr int kDecoderDelay = 1105;

struct EncoderSettings {
    int version = 3;         // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int sampleRateIndex = 0; // 0-2
    int channels = 2;        // 1 or 2
    bool midSide = false;    // joint stereo with mid/side (two channels)
    int bitsPerChannel = 3000; // main-data budget of one channel's granule (at most 4095)
};

struct BlockChoice {
    int blockType = 0; // 0 long, 1 start, 2 short, 3 stop
    bool mixed = false;
};

class Layer3Encoder {
public:
    explicit Layer3Encoder(const EncoderSettings& settings);

    // Encodes the next 576 input frames (pcm[ch][0..575], 1.0 full scale) into one payload.
    // The caller keeps block types in a valid order (long, start, short..., stop, long).
    std::vector<uint8_t> EncodeGranule(const float* const* pcm, BlockChoice block = {});
    // The same granule as fields (side information, scale factors, Huffman bits), for packagings
    // that lay them out themselves (standard frames).
    GranulePayload EncodeGranuleFields(const float* const* pcm, BlockChoice block = {});
    void SetBitsPerChannel(int bits) { settings_.bitsPerChannel = bits; }
    const EncoderSettings& Settings() const { return settings_; }
    // Encodes a whole signal with long blocks (or the given block types per granule, repeated),
    // padded with silence so that every input sample comes out after the decoder delay.
    std::vector<std::vector<uint8_t>> EncodeSignal(const std::vector<std::vector<float>>& pcm,
                                                   const std::vector<BlockChoice>& blocks = {});

    uint8_t HeaderByte() const;
    int granuleIndex() const { return granuleIndex_; }

private:
    void Analyse(int ch, const float* pcm, float* subbands /* 18 x 32, slot-major */);
    void Transform(int ch, const float* subbands, BlockChoice block, float* lines);
    int Quantise(const float* lines, int* q, ChannelSideInfo& side, int budget);

    EncoderSettings settings_;
    int rateIndex_;
    int granuleIndex_ = 0;
    std::vector<float> pending_[2]; // input not yet analysed (the 48-sample lead first)
    float analysisHistory_[2][512]{};
    float previousSubbands_[2][32][18]{};
};

} // namespace nrtools::layer3
