/*
 * Builds named byte sequences in memory: chunked legacy streams, coded audio behind a control
 * byte, and small audio files. The input signals are ramps and sines computed on the spot, so no
 * sample files are needed. Sibling writers and encoders do the formatting; the code here joins
 * their output, adds prefix bytes and pairs the result with a name.
 */
#include "formats/audio/legacy/LegacyFuzzSeeds.h"

#include "formats/audio/files/AudioFileWriter.h"
#include "formats/audio/layer3/Layer3Encoder.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "formats/audio/legacy/LegacySpeechWriter.h"
#include "formats/audio/legacy/LegacyStreamWriter.h"
#include "formats/audio/legacy/LegacyXaEncoder.h"

#include <cmath>

namespace nrtools {

namespace {

std::vector<uint8_t> Stream(bool gstr, int channels, int rate, int chunks)
{
    LegacyStreamHeader h;
    h.gstr = gstr;
    h.channels = channels;
    h.sampleRate = rate;
    h.codec = 8;
    // Must agree with the data chunks written below, which declare 64 samples apiece: three chunks
    // give 192.
    h.totalSamples = 64 * chunks;
    if (!gstr)
        h.azimuthOffsets[0] = 0x0400;
    std::vector<uint8_t> out = WriteLegacyHeaderChunk(h);
    for (int i = 0; i < chunks; ++i) {
        std::vector<int16_t> pcm(64);
        // The ramp runs on across chunks instead of restarting. With four chunks it ends at 255 *
        // 97 = 24735, still within int16_t; six chunks would pass 32767.
        for (int k = 0; k < 64; ++k)
            pcm[k] = int16_t((k + i * 64) * 97);
        std::vector<std::vector<uint8_t>> data(size_t(channels), LegacyPcmBytes(pcm));
        auto chunk = WriteLegacyDataChunk(64, data, gstr);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    auto end = WriteLegacyEndChunk();
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> LegacyChunkFuzzSeeds()
{
    return {
        {"pt_mono", Stream(false, 1, 22050, 3)},
        {"pt_stereo", Stream(false, 2, 48000, 4)},
        {"gstr_six", Stream(true, 6, 44100, 2)},
    };
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> LegacyDecoderFuzzSeeds()
{
    // Two speech frames of 432 samples, 864 in all. The ADPCM encoder works in units of 28, so it
    // emits 31 blocks and pads the last one with four zeros.
    std::vector<int16_t> pcm(432 * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(6000.0 * std::sin(0.05 * double(i))));
    LegacyXaState state;
    std::vector<uint8_t> xa{0x31};
    auto coded = EncodeLegacyXa(pcm, &state);
    xa.insert(xa.end(), coded.begin(), coded.end());
    // Even with bit 1 set, because the coded speech begins with its own stream header.
    std::vector<uint8_t> speech{0x22};
    auto frames = EncodeLegacySpeech(pcm);
    speech.insert(speech.end(), frames.begin(), frames.end());
    std::vector<std::vector<float>> wave(1, std::vector<float>(576 * 8));
    for (size_t i = 0; i < wave[0].size(); ++i)
        wave[0][i] = float(0.3 * std::sin(0.05 * double(i)));
    layer3::Mp3WriterSettings mp3;
    mp3.encoder.channels = 1;
    std::vector<uint8_t> mpeg{0x06};
    auto frames2 = layer3::WriteMp3Frames(wave, mp3).bytes;
    mpeg.insert(mpeg.end(), frames2.begin(), frames2.end());
    layer3::EncoderSettings unitSettings;
    unitSettings.channels = 1;
    layer3::Layer3Encoder encoder(unitSettings);
    std::vector<uint8_t> units{0x0A};
    // Each payload gets its own zero byte in front, besides the single control byte that opens the
    // seed.
    for (auto& payload : encoder.EncodeSignal(wave)) {
        units.push_back(0x00);
        units.insert(units.end(), payload.begin(), payload.end());
    }
    return {{"xa_sine", xa}, {"speech_sine", speech}, {"mpeg_sine", mpeg}, {"units_sine", units}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> LegacyFilePlayerFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    std::vector<int16_t> pcm;
    for (int i = 0; i < 600; ++i)
        pcm.push_back(int16_t(8000.0 * std::sin(double(i) * 0.05)));
    seeds.emplace_back("stereo.aiff", audiofiles::WriteAiff(pcm, 2, 48000.0));
    std::vector<uint8_t> bytes;
    // Low byte first. Going through uint16_t keeps the sign out of the shift: -2 becomes FE FF.
    for (int16_t v : pcm) {
        bytes.push_back(uint8_t(uint16_t(v) & 0xFF));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
    seeds.emplace_back("mono.wav", audiofiles::WriteWave(1, 1, 48000, bytes));
    std::vector<std::vector<float>> signal(1, std::vector<float>(1152 * 2));
    for (size_t i = 0; i < signal[0].size(); ++i)
        signal[0][i] = float(0.3 * std::sin(double(i) * 0.07));
    layer3::Mp3WriterSettings settings;
    settings.encoder.channels = 1;
    settings.encoder.sampleRateIndex = 1;
    // A ten-byte ID3v2 header whose size field is 4, then four zero bytes. That size leaves out
    // the header itself, so the MPEG frames start at byte 14.
    std::vector<uint8_t> mp3{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    std::vector<uint8_t> frames = layer3::WriteMp3Frames(signal, settings).bytes;
    mp3.insert(mp3.end(), frames.begin(), frames.end());
    seeds.emplace_back("tagged.mp3", mp3);
    return seeds;
}

} // namespace nrtools
