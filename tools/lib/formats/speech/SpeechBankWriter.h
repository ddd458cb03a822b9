#pragma once
// Speech bank and phrase-set writers: the stored data the speech scheduler registers and reads in
// place. A bank holds the header, its request definitions (templates, variable triples, bit rows,
// conditions, variants, follow lists; each template followed by its slots) and, when its
// definitions carry message names, the message binding table and the names. A phrase set holds
// its items, value masks, partition bits, history ring and forced-variant bits.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct SpeechConditionSpec {
    uint32_t allowed = 0xFFFFFFFFu; // bit x allows item condition value x
    uint8_t source = 0;             // 0 none, 0xFE setter, 0xFF variable, else a request value index
    uint8_t report = 0xFF;          // triple to report the chosen value through (0xFF none)
    uint8_t variable = 0xFF;        // 0x80 | word: template variable word; below 0x80: bank variable
};

struct SpeechSlotSpec {
    uint16_t setId = 0;
    uint8_t valueIndex = 0;
    uint8_t lookup = 0; // 0 by id, 1 by id and key = value, 2 forced variant = value
    std::vector<SpeechConditionSpec> conditions;
};

struct SpeechTemplateSpec {
    uint8_t weightCode = 1;   // (bits 0-4) x 4^(bits 5-7)
    uint8_t probability = 100;
    uint8_t mode = 0;
    uint8_t words = 0;        // template variable words
    std::vector<SpeechSlotSpec> slots;
    std::vector<uint32_t> conditionMasks; // one per definition condition; missing ones are 0
    uint32_t required = 0;    // variable bits, triple i at bit 31 - i
    uint32_t relevance = 0;
    uint16_t variant = 0;
};

struct SpeechTripleSpec {
    uint8_t variable = 0;
    uint8_t valueIndex = 0;
    uint8_t reportMode = 1;
};

struct SpeechDefinitionSpec {
    uint16_t id = 0;
    uint16_t maxAge = 0;
    uint16_t priority = 0;
    uint8_t repeatLimit = 0;
    int8_t threshold = 99; // accepts every post
    uint8_t flags = 0;     // 0x08 and 0x10 are set from `variants` and `follow`
    int8_t values = 0;     // N
    std::vector<SpeechTemplateSpec> templates;
    std::vector<SpeechTripleSpec> triples;
    std::vector<uint8_t> conditions; // value index of each condition
    bool variants = false;
    uint32_t variantModes = 0;
    std::vector<uint16_t> follow;
    std::string message; // message name; empty: the bank gets no binding table
    uint16_t messageBlockId = 0;
};

struct SpeechBankSpec {
    uint8_t id1 = 1;
    uint8_t id2 = 0;
    uint8_t variables = 0;
    std::vector<SpeechDefinitionSpec> definitions;
};

std::vector<uint8_t> WriteSpeechBank(const SpeechBankSpec& spec);

struct SpeechItemSpec {
    uint16_t position = 0; // in units of the set
    std::vector<uint8_t> conditions;
};

struct PhraseSetSpec {
    uint16_t id = 0;
    uint32_t key = 0;
    uint8_t conditionBytes = 0; // v
    std::vector<SpeechItemSpec> items;
    uint16_t endPosition = 0;
    uint8_t unitCode = 0;
    std::vector<uint32_t> masks; // one per condition byte; missing ones allow everything
    uint8_t partitions = 0;      // 0: not partitioned
    uint8_t historyLength = 0;
    std::vector<uint8_t> history; // initial ring contents (0xFF where missing)
    uint8_t writePosition = 0;
    uint16_t forcedVariants = 0xFFFF;
    std::vector<uint8_t> forcedBits; // bit k + n f; missing bytes allow every item
};

// A set of `n` items one unit long each, positions 0, 1, 2, ...
PhraseSetSpec SimplePhraseSet(uint16_t id, uint32_t key, int n);

std::vector<uint8_t> WritePhraseSet(const PhraseSetSpec& spec);

// Offset of definition `i` inside a written bank.
size_t SpeechDefinitionOffset(const std::vector<uint8_t>& bank, int i);

} // namespace nrtools
