/*
 * Serialises one granule: header byte, side information, then each channel's scale factors and
 * spectrum. WriteGranulePayload builds the main data first, because the side information in front
 * of it holds its length. WriteScaleFactors derives the bit width of every scale factor from
 * scalefacCompress, with separate rules for MPEG-1 and the lower rates, so the side information
 * written has to carry that same value.
 */
#include "formats/audio/layer3/Layer3PayloadWriter.h"

#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

namespace nrtools::layer3 {

namespace t = zt::audio::core::layer3;

namespace {

// Bits 2-3 of the header byte are the mode, and mode 3 is mono.
int Channels(uint8_t header) { return ((header >> 2) & 3) == 3 ? 1 : 2; }
// The top two bits are the version; 3 is MPEG-1, whose granules use the other side information
// layout.
bool LowRate(uint8_t header) { return (header >> 6) != 3; }

}

void WriteSideInfo(BitWriter& out, const ChannelSideInfo& s, bool lowRate)
{
    out.Put(s.part23Length, 12);
    out.Put(s.bigValues, 9);
    out.Put(s.globalGain, 8);
    out.Put(s.scalefacCompress, lowRate ? 9 : 4);
    out.Put(s.windowSwitching, 1);
    // Both branches take 22 bits (2 + 1 + 2 * 5 + 3 * 3, or 3 * 5 + 4 + 3), so the size of the
    // side information does not depend on the block type.
    if (s.windowSwitching) {
        out.Put(s.blockType, 2);
        out.Put(s.mixedBlock, 1);
        out.Put(s.tableSelect[0], 5);
        out.Put(s.tableSelect[1], 5);
        for (int w = 0; w < 3; ++w)
            out.Put(s.subblockGain[w], 3);
    } else {
        for (int r = 0; r < 3; ++r)
            out.Put(s.tableSelect[r], 5);
        out.Put(s.region0Count, 4);
        out.Put(s.region1Count, 3);
    }
    if (!lowRate)
        out.Put(s.preflag, 1);
    out.Put(s.scalefacScale, 1);
    out.Put(s.count1TableSelect, 1);
}

void WriteScaleFactors(BitWriter& out, const GranulePayload& payload, int channel)
{
    const GranuleChannel& c = payload.channels[channel];
    const ChannelSideInfo& s = c.side;
    const uint8_t* sf = c.scaleFactors;
    const bool shortBlock = s.windowSwitching && s.blockType == 2;
    if (!LowRate(payload.header)) {
        const int slen1 = t::kSlen1[s.scalefacCompress & 15];
        const int slen2 = t::kSlen2[s.scalefacCompress & 15];
        if (shortBlock) {
            int first = 0;
            // A mixed block sends 8 long bands, which stand in for short bands 0-2, so the short
            // bands start at 3.
            if (s.mixedBlock) {
                for (int b = 0; b < 8; ++b)
                    out.Put(sf[b], slen1);
                first = 3;
            }
            for (int b = first; b < 12; ++b)
                for (int w = 0; w < 3; ++w)
                    out.Put(sf[t::ShortScaleFactor(w, b)], b < 6 ? slen1 : slen2);
            return;
        }
        static const int kGroupStart[5] = {0, 6, 11, 16, 21};
        for (int g = 0; g < 4; ++g) {
            // A set selection bit means that granule 1 reuses granule 0's factors for this group,
            // so nothing may be written for it.
            if (payload.granule == 1 && payload.selection[channel][g])
                continue;
            for (int b = kGroupStart[g]; b < kGroupStart[g + 1]; ++b)
                out.Put(sf[b], g < 2 ? slen1 : slen2);
        }
        return;
    }
    int slen[4] = {0, 0, 0, 0};
    int row = 0;
    int sfc = s.scalefacCompress;
    // With intensity stereo (bit 0 of the mode extension) the second channel splits
    // scalefacCompress differently. A value of 200 gives isfc 100 and the widths 100 / 36 = 2, 28
    // / 6 = 4 and 100 % 6 = 4.
    if (channel == 1 && (payload.header & 1)) {
        int isfc = sfc >> 1;
        if (isfc < 180) {
            slen[0] = isfc / 36; slen[1] = (isfc % 36) / 6; slen[2] = isfc % 6; row = 3;
        } else if (isfc < 244) {
            isfc -= 180; slen[0] = (isfc & 63) >> 4; slen[1] = (isfc & 15) >> 2; slen[2] = isfc & 3; row = 4;
        } else {
            isfc -= 244; slen[0] = isfc / 3; slen[1] = isfc % 3; row = 5;
        }
    } else if (sfc < 400) {
        // 217 gives 217 >> 4 = 13, so the widths are 13 / 5 = 2, 13 % 5 = 3, 9 >> 2 = 2 and 9 & 3
        // = 1.
        slen[0] = (sfc >> 4) / 5; slen[1] = (sfc >> 4) % 5; slen[2] = (sfc & 15) >> 2; slen[3] = sfc & 3; row = 0;
    } else if (sfc < 500) {
        sfc -= 400; slen[0] = (sfc >> 2) / 5; slen[1] = (sfc >> 2) % 5; slen[2] = sfc & 3; row = 1;
    } else {
        sfc -= 500; slen[0] = sfc / 3; slen[1] = sfc % 3; row = 2;
    }
    // Column of the partition table: 0 long, 1 short, 2 mixed.
    const int kind = shortBlock ? (s.mixedBlock ? 2 : 1) : 0;
    // The factors are first laid out in transmission order, since a partition may end anywhere in
    // that order. Long blocks fill 21 entries, short ones 36 and mixed ones 6 + 27 = 33.
    uint8_t values[45] = {};
    if (kind == 0) {
        for (int b = 0; b < 21; ++b)
            values[b] = sf[b];
    } else if (kind == 1) {
        for (int b = 0; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                values[3 * b + w] = sf[t::ShortScaleFactor(w, b)];
    } else {
        for (int b = 0; b < 6; ++b)
            values[b] = sf[b];
        // Short band 3 follows the 6 long bands directly, at index 6, and band 11 window 2 lands
        // at 32.
        for (int b = 3; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                values[6 + 3 * (b - 3) + w] = sf[t::ShortScaleFactor(w, b)];
    }
    int n = 0;
    for (int part = 0; part < 4; ++part)
        for (int i = 0; i < t::kPartitionBands[row][kind][part]; ++i)
            out.Put(values[n++], slen[part]);
}

// Takes the payload by value, so the lengths filled in here do not reach the caller's copy.
std::vector<uint8_t> WriteGranulePayload(GranulePayload payload)
{
    const int channels = Channels(payload.header);
    const bool lowRate = LowRate(payload.header);
    BitWriter main[2];
    for (int ch = 0; ch < channels; ++ch) {
        WriteScaleFactors(main[ch], payload, ch);
        main[ch].Append(payload.channels[ch].huffman);
        // The limit holds for the bits really written, even when the caller fixes the length
        // field.
        if (main[ch].Bits() > 4095)
            return {}; // part2_3_length has 12 bits
        if (!payload.channels[ch].keepPart23Length)
            payload.channels[ch].side.part23Length = static_cast<uint16_t>(main[ch].Bits());
    }
    BitWriter out;
    out.Put(payload.header, 8);
    // The lower rates have one granule per frame, so the index is written as 0 whatever the caller
    // set.
    out.Put(lowRate ? 0 : payload.granule, 1);
    if (!lowRate && payload.granule == 1)
        for (int ch = 0; ch < channels; ++ch)
            for (int g = 0; g < 4; ++g)
                out.Put(payload.selection[ch][g], 1);
    for (int ch = 0; ch < channels; ++ch)
        WriteSideInfo(out, payload.channels[ch].side, lowRate);
    for (int ch = 0; ch < channels; ++ch)
        out.Append(main[ch]);
    return out.Bytes();
}

} // namespace nrtools::layer3
