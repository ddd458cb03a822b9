#pragma once
// Seek table writer: type 0 or 1 tables (type 1 carries a copy of the sample header), fixed or
// packed entries, the decoder-state records after the entries. The list is ended by an entry
// whose sample count is -1.
#include <cstdint>
#include <vector>

namespace nrtools {

struct SeekEntry {
    int32_t bytes = 0;       // A: the block's byte size in the data
    int32_t stateBytes = 0;  // S: its decoder-state record's size (0: none)
    int32_t samples = 0;     // N
    int32_t independent = 0; // F
};

struct SeekTableSpec {
    uint8_t type = 0;     // 0 or 1
    uint8_t encoding = 0; // 0 fixed, 1 packed
    uint8_t stateKind = 0;
    uint16_t preRoll = 0;
    std::vector<SeekEntry> entries;
    std::vector<uint8_t> stateData;      // the records, in entry order
    std::vector<uint8_t> embeddedHeader; // type 1
};

// The packed integer form of a value (1 to 5 bytes).
std::vector<uint8_t> WritePackedInt(int32_t value);
std::vector<uint8_t> WriteSeekTable(const SeekTableSpec& spec);

} // namespace nrtools
