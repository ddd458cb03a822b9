#pragma once
// Sound-event data block writer: the stored block the sound-event library registers in place
// (header, message, event and parameter tables, then the names). Name offsets are from the block
// start; list heads, serials and address fields are written as 0.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nrtools {

struct DreskParameterSpec {
    std::string name;
    uint32_t value = 0; // the initial value
};

struct DreskBlockSpec {
    uint16_t blockId = 0;
    std::vector<std::string> messages;
    std::vector<std::string> events;
    std::vector<DreskParameterSpec> parameters;
};

// The 16-bit name hash the writer stores and keys carry (the library only compares it).
uint16_t DreskNameHash(std::string_view name);

std::vector<uint8_t> WriteDreskBlock(const DreskBlockSpec& spec);

// Offsets of the tables inside a written block.
constexpr size_t DreskMessageEntry(size_t i) { return 0x28 + 12 * i; }
inline size_t DreskEventEntry(const DreskBlockSpec& s, size_t i) { return 0x28 + 12 * (s.messages.size() + i); }
inline size_t DreskParameterEntry(const DreskBlockSpec& s, size_t i)
{
    return 0x28 + 12 * (s.messages.size() + s.events.size()) + 16 * i;
}

} // namespace nrtools
