#pragma once
// Writers of the plain audio files the generic player reads: AIFF (FORM/COMM/SSND, big-endian
// 16-bit samples), WAVE (RIFF/"fmt "/data, any format tag) and MP3 files (an optional ID3 tag in
// front of layer III frames).
#include <cstdint>
#include <vector>

namespace nrtools::audiofiles {

// Interleaved 16-bit samples. `ssndOffset` bytes of padding go between the SSND fields and the
// samples; `extraChunk` inserts an unknown chunk of that many bytes before COMM (0: none).
std::vector<uint8_t> WriteAiff(const std::vector<int16_t>& samples, int channels, double sampleRate, int bits = 16,
                               uint32_t ssndOffset = 0, uint32_t extraChunk = 0);
// The 80-bit IEEE extended form of a rate.
void PutExtended(uint8_t* p, double value);
std::vector<uint8_t> WriteWave(uint16_t formatTag, int channels, uint32_t sampleRate, const std::vector<uint8_t>& data);
// An ID3v2 tag of `tagBytes` bytes of body (0: no tag) followed by the frames.
std::vector<uint8_t> WriteMp3File(const std::vector<uint8_t>& frames, uint32_t tagBytes = 0);

} // namespace nrtools::audiofiles
