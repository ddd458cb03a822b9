/*
 * Serialises speech banks and phrase sets into little-endian byte vectors, with the item positions
 * of a phrase set as the exception. A bank is built from the outside in: WriteSpeechBank reserves
 * the header and offset table, AppendDefinition adds a definition, and AppendTemplate adds that
 * definition's templates with their slots. Each level appends its child first and then stores the
 * child's offset, divided by 4, in the space it reserved. This relies on children being padded to
 * a 4-byte start, and an offset too large for its field ends the program through Fail.
 */
#include "formats/speech/SpeechBankWriter.h"

#include "formats/soundevents/DreskBlockWriter.h"

#include <cstdio>
#include <cstdlib>

namespace nrtools {
namespace {

using Bytes = std::vector<uint8_t>;

// Offsets that do not fit their fields: a spec no bank can hold.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "WriteSpeechBank: %s\n", what);
    std::abort();
}

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay as they are.
size_t Aligned(size_t n) { return (n + 3) & ~size_t(3); }

void PutU16(Bytes& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void PutU32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

void Pad(Bytes& out) { out.resize(Aligned(out.size()), 0); }

// Appends a template with its slots behind it; returns the template's offset.
size_t AppendTemplate(Bytes& out, const SpeechTemplateSpec& t, size_t conditions)
{
    Pad(out);
    const size_t at = out.size();
    const size_t k = t.slots.size();
    // The head is 8 fixed bytes, one offset byte per slot padded to a word, one mask per
    // condition, and t.words further words that are left at 0.
    const size_t head = 8 + Aligned(k) + 4 * conditions + 4 * size_t(t.words);
    out.resize(at + head, 0);
    out[at] = t.weightCode;
    out[at + 1] = t.probability;
    // The slot count sits above the two mode bits: 3 slots with mode 1 give 13.
    out[at + 2] = uint8_t(k << 2 | (t.mode & 3));
    out[at + 3] = t.words;
    out[at + 4] = uint8_t(conditions);
    // The number of masks comes from the owning definition, not from the template; masks the
    // template does not supply are written as 0.
    for (size_t i = 0; i < conditions; ++i)
        PutU32(out, at + 8 + Aligned(k) + 4 * i, i < t.conditionMasks.size() ? t.conditionMasks[i] : 0);
    for (size_t s = 0; s < k; ++s) {
        const SpeechSlotSpec& slot = t.slots[s];
        Pad(out);
        const size_t sp = out.size();
        // A slot offset is one byte counting words from the template's start, so a slot can begin
        // at most 1020 bytes in.
        if ((sp - at) / 4 > 255)
            Fail("speech template too large for its slot offsets");
        out[at + 8 + s] = uint8_t((sp - at) / 4);
        out.resize(sp + 8 + 8 * slot.conditions.size(), 0);
        PutU16(out, sp, slot.setId);
        out[sp + 2] = slot.valueIndex;
        out[sp + 3] = slot.lookup;
        out[sp + 4] = uint8_t(slot.conditions.size());
        for (size_t j = 0; j < slot.conditions.size(); ++j) {
            const SpeechConditionSpec& c = slot.conditions[j];
            const size_t cp = sp + 8 + 8 * j;
            PutU32(out, cp, c.allowed);
            out[cp + 4] = c.source;
            out[cp + 5] = c.report;
            out[cp + 6] = c.variable;
        }
    }
    return at;
}

void AppendBitRow(Bytes& out, size_t at, uint32_t bits, size_t nb)
{
    // The row takes the value's highest byte first, so bit 31 lands in the top bit of the first
    // byte. The value supplies at most four bytes.
    for (size_t j = 0; j < nb && j < 4; ++j)
        out[at + j] = uint8_t(bits >> (24 - 8 * j));
}

size_t AppendDefinition(Bytes& out, const SpeechDefinitionSpec& d)
{
    Pad(out);
    const size_t at = out.size();
    const size_t t = d.templates.size();
    const size_t b = d.triples.size();
    const size_t c = d.conditions.size();
    const size_t nb = (b + 7) / 8;
    // These offsets are relative to the definition, and each part is padded to a word. Two
    // templates, 9 triples and 1 condition give nb = 2, triples at 16, bit rows at 44, conditions
    // at 52 and, with no optional parts, an end of 56.
    const size_t triplesAt = 0x0C + Aligned(2 * t);
    const size_t requiredAt = triplesAt + Aligned(3 * b);
    const size_t conditionsAt = requiredAt + Aligned(2 * t * nb);
    const size_t variantsAt = conditionsAt + Aligned(3 * c);
    const size_t followAt = d.variants ? variantsAt + Aligned(2 * t + 4) : variantsAt;
    const size_t end = followAt + (d.follow.empty() ? 0 : 2 + 2 * d.follow.size());
    out.resize(at + Aligned(end), 0);
    // The two bits for the optional parts are added to the caller's flags here, so they are set
    // whenever the part is written.
    uint8_t flags = d.flags;
    if (d.variants)
        flags |= 0x08;
    if (!d.follow.empty())
        flags |= 0x10;
    PutU16(out, at, d.id);
    PutU16(out, at + 2, d.maxAge);
    PutU16(out, at + 4, d.priority);
    out[at + 6] = uint8_t(t);
    out[at + 7] = uint8_t(b);
    out[at + 8] = uint8_t((d.repeatLimit & 0xF) | c << 4);
    out[at + 9] = uint8_t(d.threshold);
    out[at + 10] = flags;
    out[at + 11] = uint8_t(d.values);
    for (size_t i = 0; i < b; ++i) {
        out[at + triplesAt + 3 * i] = d.triples[i].variable;
        out[at + triplesAt + 3 * i + 1] = d.triples[i].valueIndex;
        out[at + triplesAt + 3 * i + 2] = d.triples[i].reportMode;
    }
    for (size_t i = 0; i < t; ++i) {
        AppendBitRow(out, at + requiredAt + i * nb, d.templates[i].required, nb);
        // The relevance rows follow the required rows of all templates, hence the row index t + i.
        AppendBitRow(out, at + requiredAt + (t + i) * nb, d.templates[i].relevance, nb);
    }
    // A condition takes three bytes and only the middle one is filled; the others stay 0.
    for (size_t i = 0; i < c; ++i)
        out[at + conditionsAt + 3 * i + 1] = d.conditions[i];
    if (d.variants) {
        PutU32(out, at + variantsAt, d.variantModes);
        for (size_t i = 0; i < t; ++i)
            PutU16(out, at + variantsAt + 4 + 2 * i, d.templates[i].variant);
    }
    if (!d.follow.empty()) {
        // The count takes one byte and the next stays 0, so the 16-bit entries start at offset 2.
        out[at + followAt] = uint8_t(d.follow.size());
        for (size_t i = 0; i < d.follow.size(); ++i)
            PutU16(out, at + followAt + 2 + 2 * i, d.follow[i]);
    }
    // Templates go behind the completed fixed part. Their offsets count words from the
    // definition's start, so they do not depend on where the definition lies in the bank.
    for (size_t i = 0; i < t; ++i) {
        const size_t tp = AppendTemplate(out, d.templates[i], c);
        if ((tp - at) / 4 > 0xFFFF)
            Fail("speech definition too large for its template offsets");
        PutU16(out, at + 0x0C + 2 * i, uint16_t((tp - at) / 4));
    }
    return at;
}

} // namespace

std::vector<uint8_t> WriteSpeechBank(const SpeechBankSpec& spec)
{
    const size_t d = spec.definitions.size();
    Bytes out(0x18 + Aligned(2 * d) + Aligned(spec.variables), 0);
    out[0] = 3;
    out[1] = 21;
    out[8] = spec.id1;
    out[9] = spec.id2;
    PutU16(out, 0x10, uint16_t(d));
    out[0x12] = spec.variables;
    for (size_t i = 0; i < spec.variables; ++i)
        out[0x18 + Aligned(2 * d) + i] = 0xFF;
    for (size_t i = 0; i < d; ++i) {
        const size_t at = AppendDefinition(out, spec.definitions[i]);
        // Definition offsets count words from the bank's start in 16 bits, which lets the last
        // definition begin no later than byte 262140.
        if (at / 4 > 0xFFFF)
            Fail("speech bank too large for its definition offsets");
        PutU16(out, 0x18 + 2 * i, uint16_t(at / 4));
    }
    bool named = false;
    for (const SpeechDefinitionSpec& def : spec.definitions)
        named = named || !def.message.empty();
    // Without any message the table is left out and the word at offset 4 stays 0. One message is
    // enough to give every definition a 32-byte record, so that records can be indexed like
    // definitions; those without a message get an empty string.
    if (named) {
        Pad(out);
        const size_t table = out.size();
        PutU32(out, 4, uint32_t(table));
        out.resize(table + 32 * d, 0);
        const size_t names = out.size();
        for (size_t i = 0; i < d; ++i) {
            const SpeechDefinitionSpec& def = spec.definitions[i];
            const size_t record = table + 32 * i;
            // Taken before the text is appended, and relative to the end of the record table, so
            // the first record holds 0.
            PutU32(out, record, uint32_t(out.size() - names));
            PutU16(out, record + 4, def.messageBlockId);
            PutU16(out, record + 6, DreskNameHash(def.message));
            PutU32(out, record + 12, 0xFFFFFFFDu); // handle id: unbound
            out.insert(out.end(), def.message.begin(), def.message.end());
            out.push_back(0);
        }
    }
    Pad(out);
    return out;
}

PhraseSetSpec SimplePhraseSet(uint16_t id, uint32_t key, int n)
{
    PhraseSetSpec s;
    s.id = id;
    s.key = key;
    // Items take positions 0 to n - 1 and the end position is n; with n = 0 the set has no items.
    for (int k = 0; k < n; ++k)
        s.items.push_back(SpeechItemSpec{uint16_t(k), {}});
    s.endPosition = uint16_t(n);
    return s;
}

std::vector<uint8_t> WritePhraseSet(const PhraseSetSpec& spec)
{
    const size_t n = spec.items.size();
    const size_t v = spec.conditionBytes;
    Bytes out(0x10 + n * (v + 2), 0);
    PutU16(out, 0, spec.id);
    // The top bit announces the partition part written further down; the low seven bits hold the
    // number of condition bytes per item.
    out[2] = uint8_t((spec.partitions > 0 ? 0x80 : 0) | (v & 0x7F));
    out[3] = uint8_t(n);
    PutU32(out, 4, spec.key);
    out[8] = spec.historyLength;
    out[9] = spec.unitCode;
    PutU16(out, 0x0A, spec.endPosition);
    PutU16(out, 0x0C, spec.forcedVariants);
    for (size_t k = 0; k < n; ++k) {
        const size_t at = 0x10 + k * (v + 2);
        // The position is stored high byte first, unlike the 16-bit header fields: 0x0102 is
        // written as 01 02.
        out[at] = uint8_t(spec.items[k].position >> 8);
        out[at + 1] = uint8_t(spec.items[k].position);
        for (size_t j = 0; j < v; ++j)
            out[at + 2 + j] = j < spec.items[k].conditions.size() ? spec.items[k].conditions[j] : 0;
    }
    // Items are v + 2 bytes long and may end off a word boundary, so the 32-bit masks need padding
    // first.
    Pad(out);
    for (size_t j = 0; j < v; ++j) {
        out.resize(out.size() + 4);
        // A missing mask is written with all bits set, whereas a missing condition byte above is
        // 0.
        PutU32(out, out.size() - 4, j < spec.masks.size() ? spec.masks[j] : 0xFFFFFFFFu);
    }
    if (spec.partitions > 0) {
        out.push_back(spec.partitions);
        // One cleared bit per item, rounded up to whole bytes: 9 items take 2 bytes.
        out.resize(out.size() + (n + 7) / 8, 0);
    }
    if (spec.historyLength > 0) {
        out.push_back(spec.writePosition);
        // The history is written at its full declared length, with 0xFF in the entries the spec
        // does not give.
        for (size_t i = 0; i < spec.historyLength; ++i)
            out.push_back(i < spec.history.size() ? spec.history[i] : 0xFF);
    }
    // 0xFFFF means there is no forced-variant table. Otherwise it holds one bit per item and
    // variant: 5 items with 3 variants need 15 bits, so 2 bytes, and bytes not given are 0xFF.
    if (spec.forcedVariants != 0xFFFF) {
        const size_t bytes = (n * spec.forcedVariants + 7) / 8;
        for (size_t i = 0; i < bytes; ++i)
            out.push_back(i < spec.forcedBits.size() ? spec.forcedBits[i] : 0xFF);
    }
    return out;
}

size_t SpeechDefinitionOffset(const std::vector<uint8_t>& bank, int i)
{
    // Undoes the division by 4 made when the bank was written; i must be below the definition
    // count.
    return 4 * size_t(bank[0x18 + 2 * i] | bank[0x19 + 2 * i] << 8);
}

} // namespace nrtools
