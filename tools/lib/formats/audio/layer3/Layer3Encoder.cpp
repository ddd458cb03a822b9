/*
 * Turns PCM into layer-3 granules, 576 frames per channel at a time. Input queues in pending_,
 * Analyse splits it into 32 subbands of 18 slots, and Transform makes 576 spectral lines of them
 * in coded order. After optional mid/side mixing, Quantise picks the gain and the Huffman bits are
 * written into the payload. Filter history, the previous subbands and the granule index carry over
 * between calls, so an encoder serves one stream and its granules must be encoded in order.
 */
#include "formats/audio/layer3/Layer3Encoder.h"

#include "formats/audio/layer3/Layer3HuffmanWriter.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nrtools::layer3 {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The MDCT overlap accounts for 576 samples of delay and the polyphase filters for 481; the lead
// supplies the rest, so changing it shifts the decoded timeline.
constexpr int kLead = kDecoderDelay - 576 - 481; // 48

struct EncoderTables {
    double analysisWindow[512];
    double analysisMatrix[32][64];
    double longCos[18][36];
    double shortCos[6][12];
    double windows[4][36];
    double cs[8], ca[8];

    EncoderTables()
    {
        // The synthesis window is 32 times the analysis window, hence the second division; the
        // first turns its 1/65536 units into real values.
        for (int i = 0; i < 512; ++i)
            analysisWindow[i] = zt::audio::core::layer3::SynthesisWindowUnits(i) / 65536.0 / 32.0;
        for (int k = 0; k < 32; ++k)
            for (int i = 0; i < 64; ++i)
                analysisMatrix[k][i] = std::cos((2 * k + 1) * (i - 16) * kPi / 64.0);
        for (int k = 0; k < 18; ++k)
            for (int i = 0; i < 36; ++i)
                longCos[k][i] = std::cos(kPi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1));
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 12; ++i)
                shortCos[k][i] = std::cos(kPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1));
        // The first index is the block type. Start and stop windows have one long slope and one
        // short slope with flat parts of ones and zeros, so that each half overlaps correctly with
        // its long or short neighbour. The short window uses only 12 entries.
        for (int i = 0; i < 36; ++i) {
            double s36 = std::sin(kPi / 36.0 * (i + 0.5));
            windows[0][i] = s36;
            windows[1][i] = i < 18 ? s36 : i < 24 ? 1.0 : i < 30 ? std::sin(kPi / 12.0 * (i - 18 + 0.5)) : 0.0;
            windows[3][i] = i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : s36;
            windows[2][i] = i < 12 ? std::sin(kPi / 12.0 * (i + 0.5)) : 0.0;
        }
        static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int i = 0; i < 8; ++i) {
            // This makes cs² + ca² = 1, so each butterfly is a rotation that can be undone
            // exactly.
            double d = std::sqrt(1.0 + c[i] * c[i]);
            cs[i] = 1.0 / d;
            ca[i] = c[i] / d;
        }
    }
};

const EncoderTables& Tables()
{
    static const EncoderTables tables;
    return tables;
}

} // namespace

Layer3Encoder::Layer3Encoder(const EncoderSettings& settings) : settings_(settings)
{
    // Each version owns three consecutive rate indexes: MPEG-2 with sample rate index 1 becomes 4.
    int base = settings.version == 3 ? 0 : settings.version == 2 ? 3 : 6;
    rateIndex_ = base + settings.sampleRateIndex;
    for (auto& p : pending_)
        p.assign(kLead, 0.0f);
}

uint8_t Layer3Encoder::HeaderByte() const
{
    int mode = settings_.channels == 1 ? 3 : settings_.midSide ? 1 : 0;
    return StreamHeaderByte(settings_.version, settings_.sampleRateIndex, mode, settings_.midSide ? 2 : 0);
}

void Layer3Encoder::Analyse(int ch, const float* pcm, float* subbands)
{
    const EncoderTables& t = Tables();
    float* x = analysisHistory_[ch];
    for (int slot = 0; slot < 18; ++slot) {
        std::memmove(x + 32, x, sizeof(float) * 480);
        // Stored in reverse, so the newest sample is always x[0] and older ones follow.
        for (int i = 0; i < 32; ++i)
            x[31 - i] = pcm[32 * slot + i];
        double y[64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int j = 0; j < 8; ++j)
                sum += t.analysisWindow[i + 64 * j] * x[i + 64 * j];
            // Folds the 512 windowed samples into 64 sums, which the matrix below turns into one
            // sample per subband.
            y[i] = sum;
        }
        for (int k = 0; k < 32; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 64; ++i)
                sum += t.analysisMatrix[k][i] * y[i];
            subbands[32 * slot + k] = static_cast<float>(sum);
        }
    }
}

void Layer3Encoder::Transform(int ch, const float* subbands, BlockChoice block, float* lines)
{
    const EncoderTables& t = Tables();
    const bool shortBlock = block.blockType == 2;
    for (int sb = 0; sb < 32; ++sb) {
        double z[36];
        for (int i = 0; i < 18; ++i) {
            z[i] = previousSubbands_[ch][sb][i];
            float v = subbands[32 * i + sb];
            // Frequency inversion, undone by the decoder.
            if ((sb & 1) && (i & 1))
                v = -v;
            z[18 + i] = v;
            // Saved after the inversion, so the next granule uses it as the first half of its
            // window without inverting again.
            previousSubbands_[ch][sb][i] = v;
        }
        float* out = lines + 18 * sb;
        const bool longHere = !shortBlock || (block.mixed && sb < 2);
        if (longHere) {
            // The two lowest subbands of a mixed block use the normal long window although the
            // block type is short.
            const double* w = t.windows[shortBlock ? 0 : block.blockType];
            for (int k = 0; k < 18; ++k) {
                double sum = 0.0;
                for (int i = 0; i < 36; ++i)
                    sum += w[i] * z[i] * t.longCos[k][i];
                // A quarter of the window length (36 / 4, and 12 / 4 for short blocks) cancels the
                // gain of the inverse transform with overlap-add.
                out[k] = static_cast<float>(sum / 9.0);
            }
        } else {
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 6; ++k) {
                    double sum = 0.0;
                    // The three short windows start at 6, 12 and 18, so together they cover z[6]
                    // to z[29].
                    for (int i = 0; i < 12; ++i)
                        sum += t.windows[2][i] * z[6 + 6 * j + i] * t.shortCos[k][i];
                    out[3 * k + j] = static_cast<float>(sum / 3.0);
                }
        }
    }
    // Alias-reduction butterflies, the inverse of the decoder's.
    const int boundaries = shortBlock ? (block.mixed ? 1 : 0) : 31;
    // Butterflies run only between neighbouring long-transformed subbands: 31 boundaries for long
    // blocks, one for mixed blocks, none for pure short ones.
    for (int sb = 1; sb <= boundaries; ++sb)
        for (int i = 0; i < 8; ++i) {
            double bu = lines[18 * sb - 1 - i];
            double bd = lines[18 * sb + i];
            lines[18 * sb - 1 - i] = static_cast<float>(bu * t.cs[i] + bd * t.ca[i]);
            lines[18 * sb + i] = static_cast<float>(bd * t.cs[i] - bu * t.ca[i]);
        }
    if (shortBlock) {
        // Into the coded order: per short band, window by window.
        const uint8_t* bounds = zt::audio::core::layer3::kShortBoundaries[rateIndex_];
        // The reordering reads from a copy, since writing in place would overwrite lines still to
        // be moved.
        float tmp[576];
        std::memcpy(tmp, lines, sizeof(tmp));
        for (int b = block.mixed ? 3 : 0; b < 13; ++b) {
            int width = bounds[b + 1] - bounds[b];
            int base = 3 * bounds[b];
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < width; ++i)
                    lines[base + j * width + i] = tmp[base + 3 * i + j];
        }
    }
}

// Bisects the gain, relying on a higher gain giving smaller values and so needing fewer bits. Gain
// 255 is never tested, so it is also the result when nothing lower fits.
int Layer3Encoder::Quantise(const float* lines, int* q, ChannelSideInfo& side, int budget)
{
    // Lowest global gain (finest step) whose spectrum fits the budget and the escape range.
    auto quantise = [&](int gain) {
        // Gain 210 is a step of 1, and every 4 units double it: 214 gives 2.
        double step = std::pow(2.0, (gain - 210) / 4.0);
        for (int i = 0; i < 576; ++i) {
            // The 0.75 power reverses the decoder's 4/3 power: a line of 16 at step 1 gives
            // 8.4054, stored as 8. The cap of 9000 keeps the integer conversion in range yet still
            // exceeds the limit tested in fits.
            double v = std::pow(std::fabs(lines[i]) / step, 0.75) + 0.4054;
            int m = v > 9000.0 ? 9000 : static_cast<int>(v);
            q[i] = lines[i] < 0 ? -m : m;
        }
    };
    auto fits = [&](int gain) {
        quantise(gain);
        // 8206 is 15 plus 8191, the largest value 13 escape bits can add.
        for (int i = 0; i < 576; ++i)
            if (std::abs(q[i]) > 8206)
                return false;
        ChannelSideInfo trial = side;
        return ChooseSpectrumCoding(q, trial, rateIndex_) <= budget;
    };
    int lo = 0, hi = 255;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (fits(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    // The last probe may have used another gain, so q must be rebuilt for the chosen one.
    quantise(lo);
    side.globalGain = static_cast<uint8_t>(lo);
    return ChooseSpectrumCoding(q, side, rateIndex_);
}

std::vector<uint8_t> Layer3Encoder::EncodeGranule(const float* const* pcm, BlockChoice block)
{
    return WriteGranulePayload(EncodeGranuleFields(pcm, block));
}

GranulePayload Layer3Encoder::EncodeGranuleFields(const float* const* pcm, BlockChoice block)
{
    const int channels = settings_.channels;
    float spectra[2][576];
    for (int ch = 0; ch < channels; ++ch) {
        std::vector<float>& p = pending_[ch];
        p.insert(p.end(), pcm[ch], pcm[ch] + 576);
        float subbands[576];
        Analyse(ch, p.data(), subbands);
        // The queue held 48 + 576 samples; the 48 newest stay for the next granule.
        p.erase(p.begin(), p.begin() + 576);
        Transform(ch, subbands, block, spectra[ch]);
    }
    if (channels == 2 && settings_.midSide) {
        const float h = 0.70710678f;
        // Needs both spectra, so quantising waits for a second channel loop. The factor 1/√2
        // preserves energy: equal lines of 1 become about 1.414 and 0.
        for (int i = 0; i < 576; ++i) {
            float l = spectra[0][i], r = spectra[1][i];
            spectra[0][i] = (l + r) * h;
            spectra[1][i] = (l - r) * h;
        }
    }
    GranulePayload payload;
    payload.header = HeaderByte();
    const bool lowRate = settings_.version != 3;
    // An MPEG-1 frame has two granules, so the index alternates between 0 and 1; the lower-rate
    // versions have one.
    payload.granule = lowRate ? 0 : granuleIndex_;
    for (int ch = 0; ch < channels; ++ch) {
        ChannelSideInfo& s = payload.channels[ch].side;
        s.windowSwitching = block.blockType != 0;
        s.blockType = static_cast<uint8_t>(block.blockType);
        s.mixedBlock = block.blockType == 2 && block.mixed;
        int q[576];
        // The side information stores this length in 12 bits, hence the cap of 4095.
        Quantise(spectra[ch], q, s, std::min(settings_.bitsPerChannel, 4095));
        WriteSpectrum(payload.channels[ch].huffman, q, s, rateIndex_);
    }
    if (!lowRate)
        granuleIndex_ ^= 1;
    return payload;
}

std::vector<std::vector<uint8_t>> Layer3Encoder::EncodeSignal(const std::vector<std::vector<float>>& pcm,
                                                              const std::vector<BlockChoice>& blocks)
{
    // The first channel sets the length, so the others must be at least as long. 1000 frames give
    // (1000 + 1105 + 575) / 576 = 4 granules; an empty signal still gives 2.
    size_t frames = pcm.empty() ? 0 : pcm[0].size();
    // Enough granules for every input sample to pass the decoder delay.
    size_t granules = (frames + kDecoderDelay + 575) / 576;
    std::vector<std::vector<uint8_t>> out;
    std::vector<float> buffer[2];
    for (size_t g = 0; g < granules; ++g) {
        const float* ptrs[2];
        for (int ch = 0; ch < settings_.channels; ++ch) {
            buffer[ch].assign(576, 0.0f);
            for (size_t i = 0; i < 576; ++i)
                if (g * 576 + i < frames)
                    buffer[ch][i] = pcm[ch][g * 576 + i];
            ptrs[ch] = buffer[ch].data();
        }
        // The pattern wraps around, so its last block type must also be a valid predecessor of its
        // first.
        BlockChoice block = blocks.empty() ? BlockChoice{} : blocks[g % blocks.size()];
        out.push_back(EncodeGranule(ptrs, block));
    }
    return out;
}

} // namespace nrtools::layer3
