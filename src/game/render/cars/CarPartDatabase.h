#pragma once
// The car part database: the tables the render side forms every model name from. Loaded from the
// chunk stream (car-type records, slot templates, two tables kept for other readers, and part
// database packs) and decoded into native tables here, so no file word ever stands for a pointer.
//
// Names are keyed with bStringHash; a name made of pieces is keyed by continuing the first piece's
// key over the rest, so 0xFFFFFFFF (the key of "") as a prefix means no prefix.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class bChunk;

// Chunk ids.
constexpr uint32_t kCarTypeChunkId = 0x34600;
constexpr uint32_t kCarSlotTemplateChunkId = 0x34607;
constexpr uint32_t kCarPartTable8ChunkId = 0x34608;
constexpr uint32_t kCarPartTable9ChunkId = 0x34609;
constexpr uint32_t kCarPartPackChunkId = 0x80034602;

// One car-type record as the file holds it (304 bytes), with the fields this database reads
// decoded; the whole record is kept for its other readers.
struct CarTypeRecord {
    static constexpr size_t kSize = 304;
    static constexpr size_t kNameAt = 0, kNameSize = 32;
    static constexpr size_t kBaseNameAt = 32, kBaseNameSize = 16;
    static constexpr size_t kGeometryFileAt = 48, kGeometryFileSize = 128;
    static constexpr size_t kKeyAt = 176, kIdAt = 240, kClassAt = 244, kVariantFlagAt = 295;

    char name[kNameSize + 1] = {};
    char baseName[kBaseNameSize + 1] = {};
    char geometryFile[kGeometryFileSize + 1] = {};
    uint32_t key = 0;     // the car-type key rides and parts name a car type by
    int32_t id = 0;       // 0 is "none"
    int32_t typeClass = 0; // classes 1 and 2 are treated apart
    uint8_t variantFlag = 0;
    std::array<uint8_t, kSize> raw{};
};

struct CarPartAttribute {
    uint32_t key;
    uint32_t value;
};

// A model table: 60 entries [kind 0..3][LOD 0..4][morph 0..2]. With the string-entries flag set,
// the entries other than 0xFFFFFFFF are string references, resolved into `names` at load.
struct CarPartModelTable {
    static constexpr size_t kFileSize = 244;
    static constexpr int kEntries = 60;
    bool stringEntries = false;
    std::array<uint32_t, kEntries> entries{};
    std::array<const char*, kEntries> names{};
    static int Entry(int kind, int lod, int morph) { return 3 * (5 * kind + lod) + morph; }
};

// A car part: what a ride keeps per slot. The file record is 16 bytes: valid, car type,
// attribute list, collection word, part index, material options, further word.
struct CarPart {
    static constexpr size_t kFileSize = 16;
    static constexpr uint16_t kNoAttributes = 0xFFFF;

    uint8_t valid = 0;
    uint8_t carType = 0;               // index into the car-type key table
    uint16_t attributeList = kNoAttributes;
    uint32_t collectionKey = 0;        // the file's collection word, kept as it stands
    uint16_t partIndex = 0;
    uint16_t materialOptions = 0;      // four finish codes and four painted flags
    uint32_t further = 0;

    // The first record of the part's list with the key (key 0: any); with a start record, the
    // first behind it (none when the start is not in the list or is its last record).
    const CarPartAttribute* FindAttribute(uint32_t key, const CarPartAttribute* start = nullptr) const;
    int32_t GetAttributeInt(uint32_t key, int32_t fallback) const;
    // Copies the whole record, or clears the valid byte when given none.
    void Assign(const CarPart* other);
    // The string "NAME_OFFSET" references, or null.
    const char* GetNameString() const;
    bool Equals(const CarPart& other) const;
    // The car-type key table entry at the part's car-type byte (0 when there is none).
    uint32_t GetCarTypeKey() const;
    uint32_t GetTextureBaseKey() const;
    uint32_t GetSpokeCount() const;
    bool IsRadazevidiable() const;
    int32_t GetUpgradeGroup() const;
    int32_t GetUpgradeLevel() const;
    // The part's name key.
    uint32_t GetPartNameHash() const;
    // The model name key of (kind 0..3, LOD 0..4, morph 0..2); 0 = no model.
    uint32_t GetModelNameHash(int kind, int lod, int morph) const;
};

// Attribute name keys (bStringHash of the names) the naming rules read.
namespace CarPartKeys {
uint32_t PartNameSelector();
uint32_t PartNameBaseHash();
uint32_t PartNameOffsets();
uint32_t LodNamePrefixSelector();
uint32_t LodNamePrefixNameHash();
uint32_t LodBaseName();
uint32_t LodCharactersOffset();
uint32_t MaxLod();
uint32_t MorphTargetNum();
uint32_t ModelTableOffset();
uint32_t NameOffset();
uint32_t PartIdUpgradeGroup();
uint32_t Mirror();
constexpr uint32_t kNameKey = 0xEBB03E66;
constexpr uint32_t kTextureBase = 0x10C98090;
constexpr uint32_t kSpokeCount = 0x1B0EA1A9;
constexpr uint32_t kRadazevidi = 0x87557E1E;
} // namespace CarPartKeys

class CarPartDatabase {
public:
    // The chunk loaders (registered at start-up; tests call them directly). Every load is taken;
    // a malformed chunk is reported and leaves the tables as they were.
    static int LoadChunk(bChunk* chunk);
    static int UnloadChunk(bChunk* chunk);
    static void RegisterChunkLoaders();

    // ---- car types ----
    static const std::vector<CarTypeRecord>& CarTypes();
    // The record whose key matches (record order), or null.
    static const CarTypeRecord* FindCarTypeInfo(uint32_t carTypeKey);
    // The record whose id matches, or null (id 0 is none).
    static const CarTypeRecord* FindCarTypeById(int32_t id);
    // The id of the car type with that key, 0 when unknown.
    static int32_t GetCarTypeFromHash(uint32_t carTypeKey);
    // bStringHash of the record's second name; 0 for key 0 or no record.
    static uint32_t GetCarTypeBaseNameHash(uint32_t carTypeKey);

    // ---- slot templates ----
    // The 32 model keys of a slot for a car type: its override record, else the slot's default with
    // every 0xFFFFFFFF replaced by the car-type key, in one shared buffer the next call overwrites.
    // Null without templates or for a slot outside 0..114.
    static const uint32_t* GetSlotModelKeys(int slot, uint32_t carTypeKey);
    static size_t SlotOverrideCount();

    // ---- tables kept for other readers ----
    struct Table {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };
    static Table Table8();
    static Table Table9(int which);

    // ---- the part database packs ----
    static size_t PackCount();
    static uint32_t TotalParts();
    static uint32_t TotalBytes();
    // The base part index of the pack loaded n-th (in list order).
    static uint32_t PackBasePartIndex(size_t n);
    // The current tables: those of the pack loaded last.
    static const CarPart* GetPart(uint32_t index);
    static uint32_t PartCount();
    static const CarPartModelTable* GetModelTable(int index);
    // A string reference (4-byte units from the table's start), or null when it does not name a
    // terminated string inside the table.
    static const char* GetString(uint32_t reference);
    // The attribute list whose count word stands at `index`: its record indices (bounded by the
    // table's end), or empty.
    static bool GetAttributeList(uint16_t index, const int16_t** entries, int* count);
    static const CarPartAttribute* GetAttributeRecord(int index);
    static uint32_t GetCarTypeKeyAt(int index);

    // Everything unloaded (tests).
    static void Reset();
};

// Model names that are not a part's: the livery of a car type and the numbered wheel dummies.
// The livery key: bStringHash of "<car-type name>_<livery name>" (at most 63 characters), 0 when the
// part has no name string or the car type no record.
uint32_t LiveryNameHash(uint32_t carTypeKey, const CarPart* livery);
// bStringHash of "DUMMY_WHEEL_FRONT<n>" and "DUMMY_WHEEL_REAR<n>".
void WheelDummyNameKeys(int n, uint32_t* front, uint32_t* rear);
