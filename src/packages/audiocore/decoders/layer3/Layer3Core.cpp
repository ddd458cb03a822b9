/*
 * Turns one self-contained granule payload into 576 samples per channel. The head is read first
 * and fills `stream` and `side`; the main data is then read from the bit where the head ended,
 * because all steps share one bit reader. Each channel's spectrum passes from Huffman decoding
 * through scaling, joint stereo for two channels, the hybrid filter and synthesis. Scale factors,
 * selection bits and filter histories stay in the core between granules, so a stream's granules
 * must reach the same core in order.
 */
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include "packages/audiocore/decoders/layer3/Layer3Huffman.h"
#include "packages/audiocore/decoders/layer3/Layer3Hybrid.h"
#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <cstring>

namespace zt::audio::core::layer3 {

StreamParams ParseStreamHeader(uint8_t byte)
{
    StreamParams p;
    p.version = byte >> 6;
    p.sampleRateIndex = (byte >> 4) & 3;
    p.channelMode = (byte >> 2) & 3;
    p.modeExtension = byte & 3;
    p.lowRate = p.version != 3;
    p.mpeg1ScaleFactors = p.version & 1;
    p.channels = p.channelMode == 3 ? 1 : 2;
    // The valid rates are numbered in one row: MPEG-1 from 0, MPEG-2 from 3, MPEG-2.5 from 6. Byte
    // 0x90 is version 2 with sample-rate index 1, so rateIndex is 4. An invalid byte gets
    // rateIndex 0, which still indexes the tables within their range.
    int base = p.version == 3 ? 0 : p.version == 2 ? 3 : 6;
    p.valid = p.version != 1 && p.sampleRateIndex != 3;
    p.rateIndex = p.valid ? static_cast<uint8_t>(base + p.sampleRateIndex) : 0;
    return p;
}

bool Layer3Core::ReadGranuleHead(const uint8_t* data, size_t length, GranuleHead& head)
{
    reader.Reset(data, length);
    stream = ParseStreamHeader(static_cast<uint8_t>(reader.Read(8)));
    // The bit is read even where its value is then ignored, so the fields after it stay in place.
    head.granule = static_cast<int>(reader.Read(1));
    if (stream.lowRate)
        head.granule = 0; // low-rate side information is always stored as granule 0's
    if (!stream.lowRate && head.granule == 1) {
        for (int ch = 0; ch < stream.channels; ++ch)
            for (int g = 0; g < 4; ++g)
                selection[ch][g] = static_cast<uint8_t>(reader.Read(1));
    }
    head.sideInfoValid = ReadSideInfo(head.granule);
    return head.sideInfoValid;
}

int Layer3Core::Consumed(size_t length) const
{
    // Bits a corrupt granule claims beyond its bytes were read as zeros; it consumes no more
    // than it has.
    size_t bytes = static_cast<size_t>(reader.Position()) / 8;
    return static_cast<int>(bytes < length ? bytes : length);
}

int Layer3Core::DecodeGranule(const uint8_t* data, size_t length, float* const* out)
{
    GranuleHead head;
    const bool sideValid = ReadGranuleHead(data, length, head);
    lastGranuleDecoded = sideValid && stream.valid && stream.channels == channels;
    if (!lastGranuleDecoded) {
        // part23Length covers a channel's scale factors and Huffman bits, so the sum leads past
        // the main data. The payload's channel count applies here, the core's to the silence
        // below. With invalid side information the reader stays where it stopped.
        if (sideValid) {
            int skip = reader.Position();
            for (int ch = 0; ch < stream.channels; ++ch)
                skip += side[head.granule][ch].part23Length;
            reader.SeekTo(skip);
        }
        for (int ch = 0; ch < channels; ++ch)
            std::memset(out[ch], 0, sizeof(float) * kGranuleLines);
        reader.AlignToByte();
        return Consumed(length);
    }
    DecodeMainData(head.granule, out);
    reader.AlignToByte();
    return Consumed(length);
}

void Layer3Core::DecodeMainData(int granule, float* const* out)
{
    for (int ch = 0; ch < channels; ++ch) {
        // part23Length counts from here, ahead of the scale factors. HuffmanDecode leaves the
        // reader at p0 plus that length whatever the codes took, which is where the next channel
        // starts.
        const int p0 = reader.Position();
        ReadScaleFactors(ch, granule);
        HuffmanDecode(*this, ch, granule, lines[ch], p0);
        ApplyScaleFactors(*this, ch, granule, lines[ch]);
    }
    // Stereo needs both channels decoded and scaled, and the filters need its result, hence two
    // separate loops.
    if (channels == 2)
        StereoProcess(*this, granule, lines[0], lines[1]);
    for (int ch = 0; ch < channels; ++ch) {
        HybridFilter(*this, ch, granule, lines[ch], subbands);
        Synthesize(*this, ch, subbands, out[ch]);
    }
    // Cleared after the loop so that both channels are synthesised under the same value; a granule
    // that yields silence leaves it as it was.
    firstGranule = false;
}

bool Layer3Core::ReadSideInfo(int granule)
{
    for (int ch = 0; ch < stream.channels; ++ch) {
        ChannelSideInfo& s = side[granule][ch];
        s.part23Length = static_cast<uint16_t>(reader.Read(12));
        s.bigValues = static_cast<uint16_t>(reader.Read(9));
        s.globalGain = static_cast<uint8_t>(reader.Read(8));
        s.scalefacCompress = static_cast<uint16_t>(reader.Read(stream.lowRate ? 9 : 4));
        s.windowSwitching = static_cast<uint8_t>(reader.Read(1));
        // Both branches read 22 bits in full. Fields that are not sent are still written, because
        // `side` keeps an earlier granule's values.
        if (s.windowSwitching) {
            s.blockType = static_cast<uint8_t>(reader.Read(2));
            s.mixedBlock = static_cast<uint8_t>(reader.Read(1));
            for (int r = 0; r < 2; ++r)
                s.tableSelect[r] = static_cast<uint8_t>(reader.Read(5));
            s.tableSelect[2] = 0;
            for (int w = 0; w < 3; ++w)
                s.subblockGain[w] = static_cast<uint8_t>(reader.Read(3));
            if (s.blockType == 0)
                return false; // not a valid combination: the granule is not decoded
            s.region0Count = 7;
            s.region1Count = 13;
            if (s.blockType == 2 && !s.mixedBlock) {
                s.region0Count = 8;
                if (!stream.lowRate)
                    s.region1Count = 12;
            }
        } else {
            s.blockType = 0;
            s.mixedBlock = 0;
            for (int r = 0; r < 3; ++r)
                s.tableSelect[r] = static_cast<uint8_t>(reader.Read(5));
            s.subblockGain[0] = s.subblockGain[1] = s.subblockGain[2] = 0;
            s.region0Count = static_cast<uint8_t>(reader.Read(4));
            s.region1Count = static_cast<uint8_t>(reader.Read(3));
        }
        // Low-rate streams carry no such bit; ReadScaleFactorsLowRate derives the flag from
        // scalefacCompress.
        s.preflag = stream.lowRate ? 0 : static_cast<uint8_t>(reader.Read(1));
        s.scalefacScale = static_cast<uint8_t>(reader.Read(1));
        s.count1TableSelect = static_cast<uint8_t>(reader.Read(1));
    }
    return true;
}

void Layer3Core::ReadScaleFactors(int channel, int granule)
{
    if (stream.mpeg1ScaleFactors)
        ReadScaleFactorsMpeg1(channel, granule);
    else
        ReadScaleFactorsLowRate(channel, granule);
}

void Layer3Core::ReadScaleFactorsMpeg1(int channel, int granule)
{
    const ChannelSideInfo& s = side[granule][channel];
    uint8_t* sf = scaleFactors[channel];
    const int slen1 = kSlen1[s.scalefacCompress & 15];
    const int slen2 = kSlen2[s.scalefacCompress & 15];
    auto read = [&](int bits) { return static_cast<uint8_t>(reader.Read(bits)); };
    if (s.windowSwitching && s.blockType == 2) {
        int firstShort = 0;
        if (s.mixedBlock) {
            for (int b = 0; b < 8; ++b)
                sf[b] = read(slen1);
            firstShort = 3;
        }
        // Sent band by band with the window changing fastest. In a mixed block the long bands
        // stand in for short bands 0-2, which are zeroed without reading a bit.
        for (int b = 0; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                sf[ShortScaleFactor(w, b)] = b < firstShort ? 0 : read(b < 6 ? slen1 : slen2);
        for (int w = 0; w < 3; ++w)
            sf[ShortScaleFactor(w, 12)] = 0;
        return;
    }
    static const int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int g = 0; g < 4; ++g) {
        // Depends on scaleFactors still holding granule 0 of this channel. A kept group has no
        // bits in the payload, so nothing is read for it.
        if (granule == 1 && selection[channel][g])
            continue; // granule 1 keeps granule 0's values of this group
        for (int b = kGroupStart[g]; b < kGroupStart[g + 1]; ++b)
            sf[b] = read(g < 2 ? slen1 : slen2);
    }
    sf[21] = sf[22] = 0;
}

void Layer3Core::ReadScaleFactorsLowRate(int channel, int granule)
{
    const ChannelSideInfo& s = side[granule][channel];
    uint8_t* sf = scaleFactors[channel];
    int slen[4] = {0, 0, 0, 0};
    int row = 0;
    int sfc = s.scalefacCompress;
    side[granule][channel].preflag = 0;
    // With intensity stereo the second channel's field is halved and split by its own ranges: isfc
    // 100 gives lengths 100 / 36 = 2, 28 / 6 = 4 and 100 % 6 = 4.
    if (channel == 1 && (stream.modeExtension & 1)) {
        int isfc = sfc >> 1;
        if (isfc < 180) {
            slen[0] = isfc / 36;
            slen[1] = (isfc % 36) / 6;
            slen[2] = isfc % 6;
            row = 3;
        } else if (isfc < 244) {
            isfc -= 180;
            slen[0] = (isfc & 63) >> 4;
            slen[1] = (isfc & 15) >> 2;
            slen[2] = isfc & 3;
            row = 4;
        } else {
            isfc -= 244;
            slen[0] = isfc / 3;
            slen[1] = isfc % 3;
            row = 5;
        }
    } else if (sfc < 400) {
        // sfc 300 is 18 * 16 + 12, giving lengths 18 / 5 = 3, 18 % 5 = 3, 12 >> 2 = 3 and 300 & 3
        // = 0.
        slen[0] = (sfc >> 4) / 5;
        slen[1] = (sfc >> 4) % 5;
        slen[2] = (sfc & 15) >> 2;
        slen[3] = sfc & 3;
        row = 0;
    } else if (sfc < 500) {
        sfc -= 400;
        slen[0] = (sfc >> 2) / 5;
        slen[1] = (sfc >> 2) % 5;
        slen[2] = sfc & 3;
        row = 1;
    } else {
        sfc -= 500;
        slen[0] = sfc / 3;
        slen[1] = sfc % 3;
        row = 2;
        side[granule][channel].preflag = 1;
    }
    const int kind = (s.windowSwitching && s.blockType == 2) ? (s.mixedBlock ? 2 : 1) : 0;
    uint8_t values[45] = {};
    int n = 0;
    // A length of 0 reads no bits and yields 0, so such a part still fills its slots and the later
    // values keep their places.
    for (int part = 0; part < 4; ++part)
        for (int i = 0; i < kPartitionBands[row][kind][part]; ++i)
            values[n++] = static_cast<uint8_t>(reader.Read(slen[part]));

    // Low-rate granules inherit no factors, so slots not written below must not keep old ones.
    std::memset(sf, 0, kScaleFactorCount);
    if (kind == 0) {
        for (int b = 0; b < 21; ++b)
            sf[b] = values[b];
    } else if (kind == 1) {
        for (int b = 0; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                sf[ShortScaleFactor(w, b)] = values[3 * b + w];
    } else {
        for (int b = 0; b < 6; ++b)
            sf[b] = values[b];
        // Values 0-5 were the long bands, so short band 3 starts at value 6, and band 11 of window
        // 2 is value 6 + 24 + 2 = 32.
        for (int b = 3; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                sf[ShortScaleFactor(w, b)] = values[6 + 3 * (b - 3) + w];
    }
}

} // namespace zt::audio::core::layer3
