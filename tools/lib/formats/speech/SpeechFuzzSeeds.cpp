/*
 * Builds named sample inputs that each join one speech bank and one phrase set in a single buffer.
 * The slots look up set 10, the id the sets carry, so the two halves refer to each other. The
 * samples range from a minimal bank to one that fills most of the optional parts.
 */
#include "formats/speech/SpeechFuzzSeeds.h"

#include "formats/speech/SpeechBankWriter.h"

namespace nrtools {
namespace {

std::vector<uint8_t> Seed(const SpeechBankSpec& bank, const PhraseSetSpec& set)
{
    const std::vector<uint8_t> b = WriteSpeechBank(bank);
    const std::vector<uint8_t> s = WritePhraseSet(set);
    // The bank's length goes first, low byte first, so a reader can tell where the set begins: 300
    // bytes give 2C 01. Two bytes limit the bank to 65535 bytes.
    std::vector<uint8_t> out{uint8_t(b.size()), uint8_t(b.size() >> 8)};
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

SpeechTemplateSpec OneSlot(uint8_t lookup, std::vector<SpeechConditionSpec> conditions, uint8_t words = 0)
{
    SpeechTemplateSpec t;
    t.words = words;
    t.slots.push_back(SpeechSlotSpec{10, 1, lookup, std::move(conditions)});
    return t;
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SpeechFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    PhraseSetSpec plain = SimplePhraseSet(10, 0, 4);
    plain.conditionBytes = 1;
    for (int k = 0; k < 4; ++k)
        plain.items[size_t(k)].conditions = {uint8_t(k)};

    SpeechBankSpec simple;
    SpeechDefinitionSpec line;
    line.id = 1;
    line.values = 1;
    line.templates.push_back(OneSlot(0, {}));
    simple.definitions.push_back(line);
    seeds.emplace_back("simple", Seed(simple, plain));

    SpeechBankSpec rich;
    rich.variables = 2;
    SpeechDefinitionSpec d;
    d.id = 1;
    d.values = 3;
    d.message = "radio_call";
    d.triples = {{4, 1, 0}, {5, 0, 3}};
    d.conditions = {2};
    d.variants = true;
    // The shift binds first, so this is 1 | 8 = 9: mode 1 in bits 0-1 and mode 2 in bits 2-3.
    d.variantModes = 1 | 2 << 2;
    d.follow = {2};
    SpeechTemplateSpec t;
    t.words = 1;
    t.conditionMasks = {0xF};
    // Bit 31 stands for the first triple.
    t.required = 1u << 31;
    t.relevance = 1u << 31;
    // The three slots cover the three lookup kinds. Variable 0x80 is word 0, the one word this
    // template has; the last slot sets bank variable 1.
    t.slots.push_back(SpeechSlotSpec{10, 1, 0, {SpeechConditionSpec{0xFF, 0xFF, 0, 0x80}}});
    t.slots.push_back(SpeechSlotSpec{10, 2, 2, {SpeechConditionSpec{0xFF, 0xFE, 1, 0x80}}});
    t.slots.push_back(SpeechSlotSpec{10, 3, 1, {SpeechConditionSpec{0xFF, 0xFE, 0xFF, 1}}});
    d.templates = {t, OneSlot(0, {SpeechConditionSpec{0xFF, 1, 0xFF, 0}})};
    // Code 0 works out as a weight of 0 x 1 = 0.
    d.templates[1].weightCode = 0;
    rich.definitions.push_back(d);
    SpeechDefinitionSpec follower = line;
    follower.id = 2;
    follower.message = "radio_reply";
    // Reads bank variable 1, which the third slot above sets.
    follower.templates = {OneSlot(0, {SpeechConditionSpec{0xFF, 0xFF, 0xFF, 1}})};
    rich.definitions.push_back(follower);
    PhraseSetSpec full = plain;
    full.partitions = 2;
    full.historyLength = 2;
    full.forcedVariants = 2;
    seeds.emplace_back("rich", Seed(rich, full));
    // The same bank with the unpartitioned set, which has no history.
    seeds.emplace_back("rich_plain_set", Seed(rich, plain));
    return seeds;
}

} // namespace nrtools
