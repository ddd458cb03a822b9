#pragma once
// Event-sequencer pack writer. A pack is a data group: 16 zero bytes, then the root node, whose
// sorted leaves are the engine definitions, the texts and one string block; a child node holds
// the system definitions, states, actions and event lists. Every record is a leaf with an indexed
// key (kind letters in the high half, its index in the low half), and references between records
// are those keys. An event list's leaf holds its entries followed by their event records.
#include "formats/ChunkWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

constexpr uint32_t PackEngineKey(uint32_t i) { return 0x65450000u | i; }
constexpr uint32_t PackSystemKey(uint32_t i) { return 0x65530000u | i; }
constexpr uint32_t PackStateKey(uint32_t i) { return 0x65540000u | i; }
constexpr uint32_t PackActionKey(uint32_t i) { return 0x65410000u | i; }
constexpr uint32_t PackListKey(uint32_t i) { return 0x656C0000u | i; }
constexpr uint32_t PackTextKey(uint32_t i) { return 0x54780000u | i; }

struct PackEvent {
    uint32_t typeKey = 0;
    uint32_t word1 = 0;
    uint32_t word3 = 0;
    std::vector<uint8_t> record; // the parameter record, starting with the type key
};

struct PackEventList {
    uint32_t words[3] = {};
    std::vector<PackEvent> events;
};

struct PackAction {
    uint32_t word = 0;
    float duration = -1.0f;
    std::vector<std::pair<uint32_t, uint32_t>> stimuli; // {stimulus key, event-list reference}
    std::vector<std::pair<float, uint32_t>> timed;      // {time, event-list reference}
};

struct PackTransition {
    uint32_t stimulus = 0;
    uint32_t target = 0;
    uint32_t action = 0; // action reference
};

struct PackState {
    uint32_t defaultAction = 0; // action reference, 0 for none
    uint32_t defaultFlags = 0;
    std::vector<PackTransition> transitions;
};

struct PackSystem {
    uint32_t initialState = 0;
    std::vector<std::pair<uint32_t, uint32_t>> states; // {state key, state reference}
};

struct PackEngine {
    uint32_t name = 0; // text reference
    uint32_t value = 0;
    std::vector<std::pair<uint32_t, uint32_t>> systems; // {system key, system reference}
};

struct PackDescription {
    std::vector<PackEngine> engines;
    std::vector<PackSystem> systems;
    std::vector<PackState> states;
    std::vector<PackAction> actions;
    std::vector<PackEventList> lists;
    std::vector<std::string> texts; // leaves PackTextKey(i), and together the string block
};

// The pack's bytes: the root node lies at byte 16.
std::vector<uint8_t> WriteEventPack(const PackDescription& pack);
// A pack chunk (0x0003B811) whose payload starts at the first 16-byte boundary of its data.
void WriteEventPackChunk(ChunkWriter& out, const PackDescription& pack);

} // namespace nrtools
