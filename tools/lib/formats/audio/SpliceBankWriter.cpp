/*
 * Works out the sizes first, allocates a zeroed image up to the end of the sample table, fills it
 * in place and then appends the sample data. Numbers are stored in the machine's own byte order.
 */
#include "formats/audio/SpliceBankWriter.h"

#include <cstring>

namespace nrtools {

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void PutF(std::vector<uint8_t>& out, size_t at, float v) { std::memcpy(out.data() + at, &v, 4); }

} // namespace

std::vector<uint8_t> WriteSpliceBank(const SpliceBankDesc& d)
{
    size_t voices = 0;
    for (const auto& e : d.entries)
        voices += e.size();
    const size_t body = d.entries.size() * kSpliceEntryBytes + voices * kSpliceVoiceBytes;
    std::vector<uint8_t> out(kSpliceHeaderBytes + body + 4 + 4 * d.samples.size(), 0);
    Put32(out, 0, d.version);
    Put32(out, 4, uint32_t(body));
    Put32(out, 8, uint32_t(d.entries.size()));
    size_t at = kSpliceHeaderBytes + d.entries.size() * kSpliceEntryBytes;
    for (size_t i = 0; i < d.entries.size(); ++i) {
        // An override changes just the stored count byte, not the descriptors: an entry of two
        // voices with an override of 5 says 5 and is still followed by two.
        const int count = i < d.countOverride.size() && d.countOverride[i] >= 0 ? d.countOverride[i]
                                                                                 : int(d.entries[i].size());
        out[kSpliceHeaderBytes + i * kSpliceEntryBytes + 7] = uint8_t(count);
        for (const SpliceVoiceDesc& v : d.entries[i]) {
            // Bytes 2-3 and 40-43 of the descriptor are not filled and stay 0.
            std::memcpy(out.data() + at, &v.sample, 2);
            PutF(out, at + 4, v.volume);
            PutF(out, at + 8, v.pitch);
            PutF(out, at + 12, v.delay);
            PutF(out, at + 16, v.pan);
            PutF(out, at + 20, v.fadeEnd);
            PutF(out, at + 24, v.fadeIn);
            PutF(out, at + 28, v.fadeStart);
            PutF(out, at + 32, v.gainFloor);
            PutF(out, at + 36, v.pitchRange);
            at += kSpliceVoiceBytes;
        }
    }
    const size_t table = kSpliceHeaderBytes + body;
    Put32(out, table, uint32_t(d.samples.size()));
    uint32_t offset = 0;
    for (size_t i = 0; i < d.samples.size(); ++i) {
        Put32(out, table + 4 + 4 * i, offset);
        // Advances by the padded size, so samples of 5 and 8 bytes start at 0 and 8.
        offset += uint32_t((d.samples[i].size() + 3) & ~size_t(3));
    }
    for (const auto& s : d.samples) {
        out.insert(out.end(), s.begin(), s.end());
        // Padding by the image's total size matches those offsets because the part before the
        // samples is a multiple of 4 bytes long.
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    return out;
}

} // namespace nrtools
