#pragma once
// Writer of the packed gameplay vaults, "GLOBAL\GAMEPLAY.BIN", and its compressed ".LZC" twin
// (the same image as one compressed block), with the records of the "gameplay" attribute class
// that the packs hold.
//
// Image (little-endian): u32 0, u32 pack count N, u32 offset and u32 size of the name-string
// block, N 20-byte entries {name offset in the string block, .bin size, .vlt size, .bin offset,
// .vlt offset} sorted by name byte-wise, the names, then each pack's .bin and .vlt data at
// 16-byte boundaries (zero-padded to multiples of 16).
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The attribute types gameplay records use (name, size in the data files).
const std::vector<std::pair<std::string, uint32_t>>& GameplayAttributeTypes();

// One gameplay record. Names are record paths ("activities/race_template"); the collection key
// is the name hash of the whole path, the short name the part after the last "/" or "\".
struct GameplayRecord {
    std::string name;
    std::string parent;        // "" for none
    bool isTemplate = false;   // "Template"
    uint8_t kind = 0;          // the runtime kind byte (1 activity ... 8 track layout)
    std::vector<std::string> children;
    // Attributes of type "GCollectionKey": one target for a scalar, a list for an array.
    struct KeyLink {
        std::string attribute;
        std::vector<std::string> targets;
        bool array = false;
    };
    std::vector<KeyLink> keyLinks;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, int32_t>> ints;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, bool>> bools;
    // Byte arrays ("bytecode": a handler's compiled chunk).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bytes;
    // Three floats ("Position", "Direction").
    std::vector<std::pair<std::string, std::vector<float>>> vectors;
    // Arrays of fixed-size elements of one of the gameplay attribute types (the map's curves,
    // points and zone records): `bytes` holds count x the type's size, little-endian.
    struct TypedArray {
        std::string attribute;
        std::string type;
        std::vector<uint8_t> bytes;
    };
    std::vector<TypedArray> arrays;
};

// The "gameplay" class for the vault that defines the classes ("db"): no layout, a definition for
// the attributes every record may have and for each attribute the given records use (a dynamic
// copy of a record can hold only attributes its class defines).
void AddGameplayClass(VaultWriter& w, const std::vector<GameplayRecord>& records = {});

// The key of a record name (the name hash of the whole path); a name "0x" followed by eight
// hexadecimal digits is that key itself (a record known only by its key). Record and attribute names written
// "0x" and 8 hexadecimal digits stand for that key itself.
uint32_t GameplayRecordKey(const std::string& name);

// A pack's vault (named after the pack) holding the records as "gameplay" collections.
VaultBlocks WriteGameplayVault(const std::string& packName, const std::vector<GameplayRecord>& records);

struct GameplayPack {
    std::string name;
    VaultBlocks blocks;
};
// The image; packs are sorted by name here.
std::vector<uint8_t> WriteGameplayImage(std::vector<GameplayPack> packs);
// The ".LZC" twin: the image as one compressed block.
std::vector<uint8_t> WriteGameplayLzc(const std::vector<uint8_t>& image);
// Writes <root>/GLOBAL/GAMEPLAY.BIN and <root>/GLOBAL/GAMEPLAY.LZC; false when a file cannot be
// written.
bool WriteGameplayFiles(const std::string& root, const std::vector<uint8_t>& image);

// A Lua 5.1 chunk compiled by the system's liblua5.1 for this build (luaL_loadbuffer, lua_dump);
// empty with the message in *error when the source does not compile.
std::vector<uint8_t> CompileLuaChunk(const std::string& source, const std::string& chunkName, std::string* error = nullptr);

} // namespace nrtools
