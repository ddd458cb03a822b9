#pragma once
// One layer-3 core decodes self-contained granule payloads of one channel pair (or one channel):
// a stream header byte, the granule index, side information, then per channel scale factors and
// Huffman-coded spectra, with no bit reservoir, so any granule decodes from its own bytes.
//
// Payload: header byte (version 7-6: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5; sample-rate index 5-4;
// channel mode 3-2, 3 = one channel; mode extension 1-0: bit 1 mid/side, bit 0 intensity), the
// granule index (1 bit), for MPEG-1 granule 1 the scale-factor selection bits (4 per channel),
// the side information per channel, the main data per channel, fill bits to the byte boundary.
#include "packages/audiocore/decoders/layer3/Layer3Bits.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core::layer3 {

struct StreamParams {
    uint8_t version = 3;          // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5 (1 is not a valid value)
    uint8_t sampleRateIndex = 0;  // 0-2 (3 is not a valid value)
    uint8_t channelMode = 0;      // 3 = single channel
    uint8_t modeExtension = 0;    // bit 1 mid/side, bit 0 intensity
    uint8_t rateIndex = 0;        // 0-8
    uint8_t lowRate = 0;          // MPEG-2 and 2.5
    uint8_t mpeg1ScaleFactors = 1;
    uint8_t channels = 2;
    uint8_t valid = 1;            // a version of 1 or a sample-rate index of 3 select no tables
};

struct ChannelSideInfo {
    uint16_t part23Length;
    uint16_t bigValues;
    uint16_t scalefacCompress;
    uint8_t globalGain;
    uint8_t windowSwitching;
    uint8_t blockType;
    uint8_t mixedBlock;
    uint8_t tableSelect[3];
    uint8_t subblockGain[3];
    uint8_t region0Count;
    uint8_t region1Count;
    uint8_t preflag;
    uint8_t scalefacScale;
    uint8_t count1TableSelect;
};

// Scale factors of one channel: 0-20 long bands (21, 22 zero); short band k of window w at
// 23 + 13w + k (band 12 zero).
constexpr int kScaleFactorCount = 62;
constexpr int ShortScaleFactor(int window, int band) { return 23 + 13 * window + band; }

// Reads the stream header byte into its parameters; an invalid combination clears `valid`.
StreamParams ParseStreamHeader(uint8_t byte);

struct GranuleHead {
    int granule = 0;
    bool sideInfoValid = false;
};

class Layer3Core {
public:
    // channels: 1 or 2, the channels this core decodes; a granule of another count is silent.
    explicit Layer3Core(int channels = 2) : channels(channels) {}

    // Decodes one granule payload into 576 samples per channel (out[0], out[1] when two
    // channels), 32768 full scale, and returns the bytes it consumed (whole bytes: the payload
    // ends at a byte boundary). A granule that cannot be decoded (an invalid stream header, a
    // channel count other than the core's, invalid side information) yields 576 zeros per
    // channel and consumes its side information and the main data it claims.
    int DecodeGranule(const uint8_t* data, size_t length, float* const* out);
    // The main data of one granule whose side information has been read, from the reader's
    // position: scale factors and spectra of every channel, stereo, filter bank, synthesis into
    // out (576 samples per channel).
    void DecodeMainData(int granule, float* const* out);
    // Whether the last DecodeGranule decoded its granule (false: it wrote silence).
    bool lastGranuleDecoded = false;

    int channels;
    BitReader reader;
    StreamParams stream;
    ChannelSideInfo side[2][2]{};             // [granule][channel]
    uint8_t selection[2][4]{};                // MPEG-1 scale-factor selection bits per channel
    uint8_t scaleFactors[2][kScaleFactorCount]{}; // per channel; granule 1 may keep granule 0's
    uint8_t intensityPositions[576]{};           // per line of the second channel; 7: not coded
    // Second half of each subband's last inverse MDCT (subband-major, 18 per subband).
    alignas(16) float hybridHistory[2][576]{};
    // The synthesis filter's last 16 slots of matrixed values per channel, a ring of 1024.
    alignas(16) float synthesisHistory[2][1024]{};
    int synthesisOffset[2]{};
    // The 16-bit fixed-point synthesis instead of the float one (the frame decoders that follow
    // the processor's MMX support), with its own history in the same ring layout.
    bool fixedPointSynthesis = false;
    alignas(16) int16_t synthesisHistory16[2][1024]{};
    bool firstGranule = true; // the next granule starts a stream: synthesis history cleared

    // Working storage of one granule.
    alignas(16) float lines[2][576]{};
    alignas(16) float subbands[576]{};

    // Points the reader at a payload and reads the header byte, the granule index, the selection
    // bits and the side information. False when the side information is invalid (window
    // switching with block type 0); the stream parameters tell whether the header was valid.
    bool ReadGranuleHead(const uint8_t* data, size_t length, GranuleHead& head);
    // Side information of every channel for one granule (selection bits already read).
    bool ReadSideInfo(int granule);
    void ReadScaleFactors(int channel, int granule);

private:
    int Consumed(size_t length) const;
    void ReadScaleFactorsMpeg1(int channel, int granule);
    void ReadScaleFactorsLowRate(int channel, int granule);
};

} // namespace zt::audio::core::layer3
