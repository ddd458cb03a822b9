/*
 * Turns a list of line names into five byte buffers in memory: a speech bank, a message block and
 * three BIG archives. One pass over the lines builds the matching parts together, so line i gets
 * definition i + 1, phrase set i + 1 and entry i of the three archives. The set's positions and
 * the padded sample data count in the same units, which is what lets a chosen item be found in the
 * archive.
 */
#include "formats/speech/SpeechContentWriter.h"

#include "formats/BigWriter.h"
#include "formats/audio/SampleFileWriter.h"
#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/speech/SpeechBankWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nrtools {
namespace {

constexpr uint16_t kSpeechMessageBlock = 0x072B;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::string SpeechBankHeaderName(int bank)
{
    char name[32];
    std::snprintf(name, sizeof name, "cops_%03d.hdr", bank);
    return name;
}

std::string SpeechBankDataName(int bank)
{
    std::string n = SpeechBankHeaderName(bank);
    // Swaps the last three characters, so the header name must end in a three-letter extension:
    // cops_007.hdr becomes cops_007.dat.
    n.replace(n.size() - 3, 3, "dat");
    return n;
}

// The byte budget less the slack is halved because a frame is one 16-bit mono sample: 13 units
// give (3328 - 64) / 2 = 1632 frames.
uint32_t PhraseFrames(const SpeechContentSpec& spec) { return uint32_t(spec.itemUnits * 256 - kPhraseSampleSlack) / 2; }

std::vector<uint8_t> WritePhraseSample(const SpeechContentSpec& spec, float tone)
{
    SampleSpec sample;
    sample.codec = kPhraseCodec;
    sample.channels = 1;
    sample.sampleRate = spec.sampleRate;
    sample.storage = 0;
    SampleBlock block;
    block.frames = PhraseFrames(spec);
    for (uint32_t s = 0; s < block.frames; ++s) {
        const double v = 0.5 * std::sin(2.0 * 3.14159265358979323846 * double(tone) * double(s) / double(spec.sampleRate));
        const uint16_t q = uint16_t(int16_t(std::lround(v * 32767.0)));
        block.payload.push_back(uint8_t(q >> 8));
        block.payload.push_back(uint8_t(q & 0xFF));
    }
    return WriteSampleFile(sample, {block}).resident;
}

// Tones lie 6 Hz apart and stay distinct while a bank has at most 8 items: bank 1, item 2 gives
// 220 + 6 x 10 = 280 Hz.
float PhraseTone(int bank, int item) { return 220.0f + 6.0f * float(bank * 8 + item); }
// The item must stay below 256, or it runs into the bank's bits: bank 3, item 2 gives 0x53500302.
uint32_t PhraseSampleKey(int bank, int item) { return 0x53500000u | uint32_t(bank) << 8 | uint32_t(item); }

SpeechContent WriteSpeechContent(const SpeechContentSpec& spec)
{
    SpeechContent out;
    DreskBlockSpec block;
    block.blockId = kSpeechMessageBlock;
    SpeechBankSpec bank;
    bank.id1 = spec.bankId;
    std::vector<BigEntry> hdr, sth, data;
    const int n = int(spec.lines.size());
    for (int i = 0; i < n; ++i) {
        block.messages.push_back(spec.lines[size_t(i)]);
        // Line i says `wordsPerLine` words of phrase set i + 1.
        SpeechDefinitionSpec d;
        d.id = uint16_t(i + 1);
        SpeechTemplateSpec t;
        for (int w = 0; w < spec.wordsPerLine; ++w)
            t.slots.push_back(SpeechSlotSpec{uint16_t(i + 1), 0, 0, {}});
        d.templates = {t};
        d.values = 1;
        d.message = spec.lines[size_t(i)];
        d.messageBlockId = kSpeechMessageBlock;
        bank.definitions.push_back(d);

        PhraseSetSpec set;
        set.id = uint16_t(i + 1);
        set.unitCode = 0;
        // Three items of 13 units sit at 0, 13 and 26, and the set ends at 39.
        for (int k = 0; k < spec.itemsPerSet; ++k)
            set.items.push_back(SpeechItemSpec{uint16_t(k * spec.itemUnits), {}});
        set.endPosition = uint16_t(spec.itemsPerSet * spec.itemUnits);
        hdr.push_back({SpeechBankHeaderName(i), WritePhraseSet(set), false});

        std::vector<uint8_t> table;
        PutU32(table, uint32_t(spec.itemsPerSet));
        for (int k = 0; k < spec.itemsPerSet; ++k)
            PutU32(table, PhraseSampleKey(i, k));
        sth.push_back({SpeechBankHeaderName(i), table, false});

        std::vector<uint8_t> pcm;
        for (int k = 0; k < spec.itemsPerSet; ++k) {
            std::vector<uint8_t> word = WritePhraseSample(spec, PhraseTone(i, k));
            // Checked before the resize, which would otherwise cut an oversized word short
            // silently.
            if (word.size() > size_t(spec.itemUnits) * 256) {
                std::fprintf(stderr, "WriteSpeechContent: a word does not fit its %d units\n", spec.itemUnits);
                std::abort();
            }
            word.resize(size_t(spec.itemUnits) * 256, 0);
            pcm.insert(pcm.end(), word.begin(), word.end());
        }
        data.push_back({SpeechBankDataName(i), pcm, false});
    }
    out.events = WriteSpeechBank(bank);
    out.dresk = WriteDreskBlock(block);
    out.hdr = WriteBig(hdr).bytes;
    out.sth = WriteBig(sth).bytes;
    out.archive = WriteBig(data).bytes;
    return out;
}

} // namespace nrtools
