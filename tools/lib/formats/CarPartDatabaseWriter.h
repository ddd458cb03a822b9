#pragma once
// Car part database writer: car-type records (chunk 0x34600), slot templates (0x34607), the two
// chunks of tables the database keeps for other readers (0x34608 and 0x34609) and part database
// packs (container 0x80034602 holding a 64-byte header and six tables), as the game's car part
// database loads them.
#include "formats/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// One 304-byte car-type record; the bytes not named here stay zero.
struct CarTypeRecordSpec {
    std::string name;         // offset 0, at most 32 bytes
    std::string baseName;     // offset 32, at most 16 bytes
    std::string geometryFile; // offset 48, at most 128 bytes
    uint32_t key = 0;         // offset 176; 0: bStringHash of the name
    int32_t id = 0;           // offset 240
    int32_t typeClass = 0;    // offset 244
    uint8_t variantFlag = 0;  // offset 295
};
std::vector<uint8_t> CarTypeRecordBytes(const CarTypeRecordSpec& spec);
void WriteCarTypeChunk(ChunkWriter& out, const std::vector<CarTypeRecordSpec>& types);

using SlotKeys = std::array<uint32_t, 32>;
struct SlotOverrideSpec {
    uint32_t nameKey = 0; // bStringHash of the car type's name
    uint32_t slot = 0;
    SlotKeys keys{};
};
// 115 default records (missing ones are all 0xFFFFFFFF, the car-type key's place) then overrides.
void WriteSlotTemplateChunk(ChunkWriter& out, const std::vector<SlotKeys>& defaults,
                            const std::vector<SlotOverrideSpec>& overrides);

// The table chunk 0x34608: its bytes as given.
void WriteCarPartTable8Chunk(ChunkWriter& out, const std::vector<uint8_t>& table);
// The table chunk 0x34609: two tables, the first in 128 bytes (shorter is padded with zeros,
// longer is cut), the second after it.
void WriteCarPartTable9Chunk(ChunkWriter& out, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second);

struct CarPartSpec {
    uint8_t valid = 1;
    uint8_t carType = 0;
    uint16_t attributeList = 0xFFFF;
    uint32_t collection = 0;
    uint16_t partIndex = 0;
    uint16_t materialOptions = 0;
    uint32_t partKey = 0; // bStringHash of the part's name
};

// Built-in preset records (chunk 0x30250), 80 bytes each: 8 bytes of list links (zero), the car
// type name in 32 bytes, paint key, swatch, shade A, shade B, vinyl key, 8 placement bytes, 12
// colour bytes.
struct CarPresetSpec {
    std::string carTypeName;
    uint32_t paintKey = 0;
    uint32_t swatch = 0;
    float shadeA = 0.0f;
    float shadeB = 0.0f;
    uint32_t vinylKey = 0;
    std::array<uint8_t, 8> placement{};
    std::array<uint8_t, 12> colours{};
};
void WriteCarPresetChunk(ChunkWriter& out, const std::vector<CarPresetSpec>& presets);

// The header record holds three counts: car-type keys at 0, model tables at 4, part records at 8.
class CarPartPackWriter {
public:
    // A NUL-terminated string on a 4-byte boundary; its reference (4-byte units).
    uint32_t AddString(const std::string& text);
    // Two references as a name pair (second 0xFFFF: none).
    static uint32_t Pair(uint32_t first, uint32_t second = 0xFFFF) { return (first & 0xFFFF) | (second << 16); }
    // The attribute records, then a list naming them; returns the list's index (its count word).
    uint16_t AddAttributeList(const std::vector<std::pair<uint32_t, uint32_t>>& attributes);
    // Raw words of the attribute-list table and raw records (malformed data for tests).
    std::vector<int16_t>& ListWords() { return mLists; }
    std::vector<std::pair<uint32_t, uint32_t>>& Records() { return mRecords; }
    int AddModelTable(bool stringEntries, const std::array<uint32_t, 60>& entries);
    void SetCarTypeKeys(const std::vector<uint32_t>& keys) { mCarTypeKeys = keys; }
    void AddPart(const CarPartSpec& part) { mParts.push_back(part); }

    void Write(ChunkWriter& out) const;

private:
    std::vector<uint8_t> mStrings;
    std::vector<int16_t> mLists;
    std::vector<std::pair<uint32_t, uint32_t>> mRecords;
    std::vector<std::pair<bool, std::array<uint32_t, 60>>> mModelTables;
    std::vector<uint32_t> mCarTypeKeys;
    std::vector<CarPartSpec> mParts;
};

} // namespace nrtools
