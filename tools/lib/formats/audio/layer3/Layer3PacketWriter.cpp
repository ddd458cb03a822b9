/*
 * Wraps encoded granule payloads into the packet forms and builds the length records that go with
 * them. EncodeGroups splits the channels into pairs, runs an encoder for each pair over the whole
 * signal, then interleaves the packets granule by granule and notes each group's byte length.
 * Those lengths are the input of the two state-record functions. WriteQl30Call reuses the 'QL31'
 * packet layout and changes only its first byte.
 */
#include "formats/audio/layer3/Layer3PacketWriter.h"

#include <algorithm>

namespace nrtools::layer3 {

namespace {

void PutBe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}

} // namespace

std::vector<uint8_t> WriteQl31Packet(const std::vector<uint8_t>& payload, const Ql31Patch* patch, int channels)
{
    std::vector<uint8_t> out;
    out.push_back(patch ? 0xEE : 0x00);
    out.insert(out.end(), payload.begin(), payload.end());
    if (patch) {
        PutBe32(out, uint32_t(patch->count));
        PutBe32(out, uint32_t(patch->offset));
        // Patch samples are planar: the whole of channel 0, then channel 1. A channel with fewer
        // than count samples is filled up with zeros, so the chunk size always agrees with the
        // count written above.
        for (int c = 0; c < channels && !patch->headerOnly; ++c)
            for (int k = 0; k < patch->count; ++k)
                PutBe16(out, uint16_t(size_t(k) < patch->samples[c].size() ? patch->samples[c][size_t(k)] : 0));
    }
    return out;
}

std::vector<uint8_t> WriteL32Packet(const L32Packet& p)
{
    const size_t rawFrames = p.raw.size() / size_t(p.channels);
    // The length field counts the header itself: 2 bytes, or 6 with the extended word.
    const size_t head = p.extended ? 6 : 2;
    const size_t length = head + p.payload.size() + (p.extended ? 2 * p.raw.size() : 0);
    // Checked before anything is written, because a value wider than its field would run into the
    // neighbouring bits.
    if (length > 0x0FFF || p.payload.size() > 0x3FF || rawFrames > 0x3FF || p.offset > 0x3FF || p.mode > 3)
        return {};
    // The short header has no field for a raw frame count, so raw samples need the extended form.
    if (!p.extended && (!p.raw.empty() || p.payload.empty()))
        return {};
    std::vector<uint8_t> out;
    // Bit 15 marks the extended header, bit 14 stereo, and the low 12 bits hold the length. A
    // plain stereo packet with 100 payload bytes has length 102 and the word 0x4066.
    PutBe16(out, (p.extended ? 0x8000u : 0u) | (p.channels == 2 ? 0x4000u : 0u) | uint32_t(length));
    // From the top: 2 bits mode, then 10 bits each for offset, raw frame count and payload size.
    if (p.extended)
        PutBe32(out, (uint32_t(p.mode) << 30) | (uint32_t(p.offset) << 20) | (uint32_t(rawFrames) << 10) |
                         uint32_t(p.payload.size()));
    out.insert(out.end(), p.payload.begin(), p.payload.end());
    if (p.extended)
        for (int16_t s : p.raw)
            PutBe16(out, uint16_t(s));
    return out;
}

LayerPacketData EncodeGroups(const std::vector<std::vector<float>>& pcm, int variant, EncoderSettings settings,
                             const std::vector<BlockChoice>& blocks)
{
    const int channels = int(pcm.size());
    // Rounds up, so 5 channels give 3 cores of 2, 2 and 1 channels.
    const int cores = (channels + 1) / 2;
    std::vector<std::vector<std::vector<uint8_t>>> perCore;
    for (int i = 0; i < cores; ++i) {
        EncoderSettings s = settings;
        s.channels = (channels & 1) && i == channels / 2 ? 1 : 2;
        std::vector<std::vector<float>> part(pcm.begin() + 2 * i, pcm.begin() + 2 * i + s.channels);
        // A separate encoder per core, as each one follows its own channels through the signal.
        Layer3Encoder encoder(s);
        perCore.push_back(encoder.EncodeSignal(part, blocks));
    }
    LayerPacketData data;
    // The first core sets the number of groups, so pcm needs at least one channel and the other
    // cores have to yield at least as many granules.
    for (size_t g = 0; g < perCore[0].size(); ++g) {
        size_t before = data.bytes.size();
        for (int i = 0; i < cores; ++i) {
            std::vector<uint8_t> packet;
            if (variant == 0) {
                packet = WriteQl31Packet(perCore[size_t(i)][g]);
            } else {
                L32Packet p;
                p.payload = perCore[size_t(i)][g];
                p.channels = (channels & 1) && i == channels / 2 ? 1 : 2;
                packet = WriteL32Packet(p);
            }
            data.bytes.insert(data.bytes.end(), packet.begin(), packet.end());
        }
        data.groupLengths.push_back(int(data.bytes.size() - before));
    }
    return data;
}

std::vector<uint8_t> WriteQl30Call(const std::vector<std::vector<Ql30Record>>& pairs, const std::vector<int>& countBytes)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pairs.size(); ++i) {
        out.push_back(uint8_t(i < countBytes.size() ? countBytes[i] : int(pairs[i].size())));
        for (const Ql30Record& r : pairs[i]) {
            // A 'QL31' packet with a patch has the same bytes: flag (any non-zero), payload, chunk.
            std::vector<uint8_t> packet = WriteQl31Packet(r.payload, r.raw, r.channels);
            // Index 0 is valid even for an empty payload, since WriteQl31Packet starts every
            // packet with its marker byte.
            packet[0] = r.raw ? 1 : 0;
            out.insert(out.end(), packet.begin(), packet.end());
        }
    }
    return out;
}

std::vector<uint8_t> Ql31StateRecord(const std::vector<int>& groupLengths)
{
    std::vector<uint8_t> out;
    for (int n : groupLengths)
        PutBe16(out, uint32_t(n));
    return out;
}

std::vector<uint8_t> L32StateRecord(const std::vector<int>& groupLengths)
{
    std::vector<uint8_t> out;
    // 23 groups give three entries, the last one summing just the remaining 3.
    for (size_t k = 0; k < groupLengths.size(); k += 10) {
        int sum = 0;
        for (size_t j = k; j < std::min(groupLengths.size(), k + 10); ++j)
            sum += groupLengths[j];
        PutBe16(out, uint32_t(sum));
    }
    return out;
}

} // namespace nrtools::layer3
