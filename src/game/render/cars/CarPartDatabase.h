#pragma once
// The car part database: the tables the render side forms every model name from. Loaded from the
// chunk stream (car-type records, slot templates, two tables kept for other readers, and part
// database packs) and decoded into native tables here, so no file word ever stands for a pointer.
//
// Names are keyed with bStringHash; a name made of pieces is keyed by continuing the first piece's
// key over the rest, so 0xFFFFFFFF (the key of "") as a prefix means no prefix.
#include "game/render/cars/CarPart.h"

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
    // How many loaded packs hold their part records sorted by car type (searched by bisection;
    // the others are walked record by record).
    static size_t SortedPackCount();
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
    // The current pack's attribute records and their count (null and 0 without a pack), so a walk
    // over a list reads them without a call per entry.
    static const CarPartAttribute* GetAttributeRecords(size_t* count);
    static uint32_t GetCarTypeKeyAt(int index);

    // ---- finding parts ----
    // The car-type keys searched for a slot: the slot templates' 32 keys (0 entries are skipped by
    // the lookups); null without templates or for a slot outside 0..114.
    static const uint32_t* GetSearchList(int slot, uint32_t carTypeKey);
    // The first part, over the slot's search list and the loaded packs in list order, whose group
    // is the slot's group, whose part key is `partKey` (0: any) and whose upgrade level is
    // `upgradeLevel` (-1: any); with `after`, the search resumes behind it (null when after's car
    // type is not searched). The result is a copy in a per-thread buffer the next lookup overwrites:
    // upgrade level 0, the slot's collection, valid. `label` names the caller in diagnostics.
    static const CarPart* FindPart(const char* label, uint32_t carTypeKey, int slot, uint32_t partKey,
                                   const CarPart* after, int upgradeLevel);
    static const CarPart* FindPartFrom(const char* label, const CarPart* after, uint32_t carTypeKey, int slot,
                                       uint32_t partKey, int upgradeLevel);
    // Slot 114: the row of the key in the sorted vinyl table; else the position of the key among
    // FindPart's successive results; -1 when absent.
    static int16_t FindPartIndexInSlot(uint32_t carTypeKey, int slot, uint32_t partKey);
    // The part of a car part class collection for a car type and slot: the kit part named
    // "<car>_KI<T|TW><level>_<slot text>" when the collection carries a kit reference (the database
    // must have it), then the upgrade level, the collection and valid 1. False (out invalid) for
    // slot -1 or a missing collection.
    static bool GetPart(CarPart* out, const char* label, uint32_t carTypeKey, uint32_t collectionKey,
                        int upgradeLevel, int slot);
    // GetPart of the slot's next collection after `current`'s (the first without one).
    static bool GetPartByCollection(CarPart* out, const char* label, uint32_t carTypeKey, int slot, int upgradeLevel,
                                    const CarPart* current);
    // The part with `partKey` in the slot, given the collection by key (liveries).
    static bool GetGenericPart(CarPart* out, const char* label, uint32_t carTypeKey, uint32_t collectionKey, int slot,
                               int upgradeLevel, uint32_t partKey);
    // The first non-null collection of the car's list for the slot (after `after`, when given);
    // 0 when the car type, the slot name or the list is missing.
    static uint32_t GetSlotCollection(uint32_t carTypeKey, int slot, uint32_t after);
    // 0 without a list; the count of FindPart's successive results when the first collection is of
    // kind 3; else the list's length.
    static int GetNumCarPartsNew(uint32_t carTypeKey, int slot, uint32_t partKey, int upgradeLevel);
    // The kit model name "%s_KI%s%02d_%s" of a collection for a car type and kit number (-1: the
    // collection's default) into `buffer` (cut to its size), its car key and whether the
    // collection has a kit reference; false when the collection has no record.
    static bool BuildKitPartName(uint32_t collectionKey, uint32_t carTypeKey, int kitNumber, char* buffer,
                                 size_t bufferSize, uint32_t* outKey, bool* outHasKit);
    // The sorted vinyl table (8-byte rows {vinyl key, value}) FindPartIndexInSlot searches for slot
    // 114; its owner installs it (null: none).
    static void SetVinylTable(const uint32_t* rows, size_t count);
    // Its row count, and the vinyl key of a row (0 outside the table).
    static size_t VinylTableCount();
    static uint32_t VinylTableKey(size_t row);

    // Everything unloaded (tests).
    static void Reset();
};

// Model names that are not a part's: the livery of a car type and the numbered wheel dummies.
// The livery key: bStringHash of "<car-type name>_<livery name>" (at most 63 characters), 0 when the
// part has no name string or the car type no record.
uint32_t LiveryNameHash(uint32_t carTypeKey, const CarPart* livery);
// bStringHash of "DUMMY_WHEEL_FRONT<n>" and "DUMMY_WHEEL_REAR<n>".
void WheelDummyNameKeys(int n, uint32_t* front, uint32_t* rear);
