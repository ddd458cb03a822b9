#pragma once
// FEPlayerCarDB: the player's garage. Every car the player can see or owns in the front end, each
// owned car's customisation, each career car's pursuit record and the lists of parts bought for
// customised cars, in one fixed block of 316,776 bytes that is saved whole (save block
// "FEPlayerCarDB"). The block is its own file layout: little-endian fixed-width fields, no pointer
// in its bytes, offsets checked at compile time. After a load the customisation data's preset
// name (a pointer in memory) is 0; PresetNameKey gives the preset it stands for.
#include "game/engine/Seam.h"

#include <cstddef>
#include <cstdint>

// ---- the car customisation structure (2,540 bytes), as the car render data lays it out ----
struct FEVinylLayer {            // 22 bytes
    int16_t vinylIndex;          // index into the sorted vinyl table, -1 = none
    int16_t placementX;
    int16_t placementY;
    uint8_t placement[3];
    uint8_t placementFlags;      // bit 0 a flag, bits 1..7 a 7-bit value
    uint8_t colours[4][3];       // {swatch (255 = unused), shade a, shade b}
};
struct FESecondaryVinyl {        // 14 bytes
    int16_t vinylIndex;
    int16_t placementX;
    int16_t placementY;
    uint8_t placement[3];
    uint8_t placementFlags;
    uint8_t colour[3];
    uint8_t spare;
};
struct FEPaintEntry {            // 16 bytes
    uint32_t paintKey;
    uint8_t swatch;
    uint8_t spare[3];
    float shadeA;
    float shadeB;
};
struct FEInstalledPart {
    uint32_t collectionKey;
    uint32_t upgradeLevel;
};

struct FECustomizationData {
    static constexpr int kSlotCount = 115;
    static constexpr int kPaintSlots = 12;
    static constexpr int kVinylLayers = 20;

    uint8_t header[52];
    FEInstalledPart installedParts[kSlotCount];
    uint8_t paintSet[kPaintSlots];
    FEPaintEntry paintEntries[kPaintSlots];
    uint8_t paintFinish[kPaintSlots];
    int32_t handlingMode;
    uint32_t kitType;
    uint32_t kitLevel;
    float tuningBias;
    FEVinylLayer vinylLayers[kVinylLayers];
    uint32_t vinylMirrorMask;
    int32_t vinylCount;
    FESecondaryVinyl secondaryVinyls[kVinylLayers];
    uint32_t secondaryMirrorMask;
    int32_t secondaryCount;
    int32_t liveryIndex;
    uint8_t radazevidiPercent[40][11];
    float tuningValues[32];
    uint32_t carType;
    int32_t paintStyle;
    uint32_t presetName;         // the preset's name text in memory; always 0 in the block
    int32_t removedSlots[4];
};

// ---- the records of the block ----
struct FECarRecord {             // 28 bytes; handle -1 = free
    static constexpr uint32_t kFlagLookup = 0x1;          // found by FindCarByKey
    static constexpr uint32_t kFlagCustomizable = 0x2;
    static constexpr uint32_t kFlagStockKind1 = 0x8;
    static constexpr uint32_t kFlagStockKind0 = 0x10;
    static constexpr uint32_t kFlagNotSelectable = 0x80;
    static constexpr uint32_t kFlagNotCounted = 0x100;    // excluded from the customisable count
    static constexpr uint32_t kClassShift = 16;           // 0x10000 << front-end type (0..3)
    static constexpr uint32_t kFrontEndKeyFromVehicle = 0xF93A05C4;

    int32_t handle;
    uint32_t frontEndKey;
    uint32_t vehicleKey;
    uint32_t presetKey;
    uint32_t flags;
    uint8_t customizationIndex;  // 255 = none
    uint8_t careerIndex;         // 255 = none
    uint8_t flagByte;
    uint8_t padding[5];

    bool InUse() const { return handle != -1; }
};

struct FECustomizationRecord {   // 2,700 bytes; first byte 255 = free
    uint16_t partListHead;       // node index, 0xFFFF = empty
    uint16_t padding;
    FECustomizationData data;
    uint32_t selection[2];       // kept equal to two words of the customisation data
    uint32_t unlockBits[16];     // bit n of word k: item n of category k is unlocked
    uint8_t frontEndData[84];    // the paint screens' and the render connection's bytes
};

struct FECareerRecord {          // 64 bytes; byte 0 = 255 marks a free record
    static constexpr int kInfractionKinds = 8; // speeding, racing, reckless driving, assault,
                                               // hit and run, damage, resisting arrest, off road
    uint8_t ownIndex;
    uint8_t padding1;
    uint8_t strikeLimit;         // 3 at allocation
    uint8_t strikesUsed;
    uint16_t value4;
    uint16_t padding6;
    float level;                 // kept within 1.0..5.999
    uint8_t byte12;              // 1 at allocation
    uint8_t padding13[3];
    uint32_t value16;
    uint16_t value20;
    uint16_t value22;
    uint32_t value24;
    uint32_t value28;
    uint16_t infractions[kInfractionKinds];
    uint16_t lifetimeInfractions[kInfractionKinds];

    bool InUse() const { return ownIndex != 255; }
    // Below 1 stores 1.0; 6 or more stores 5.999.
    void SetLevel(float value);
    // The stored level with the same clamp (a stored 0 reads as 1.0).
    float GetLevel() const;
    static float ClampLevel(float value);
};

struct FEPartNode {              // 12 bytes; key -1 = free
    static constexpr uint16_t kEnd = 0xFFFF;
    static constexpr uint16_t kValueMask = 0x3FFF;
    int32_t key;
    uint16_t next;
    uint16_t value;              // low 14 bits; the top 2 bits are preserved
    uint8_t flags;               // bit 0 and bit 1
    uint8_t padding[3];
};

struct FECareerTotals {          // 48 bytes: what banked career records add up to
    uint32_t total16;
    uint16_t total20;
    uint16_t total22;
    uint32_t total24;            // from here 32 bytes cleared by a reset
    uint32_t total28;
    uint16_t total4;
    uint16_t padding;
    uint16_t lifetimeInfractions[FECareerRecord::kInfractionKinds];
    uint8_t reserved[4];
    int32_t word40;              // -1 after a build
    int32_t word44;
};

class FEPlayerCarDB {
public:
    static constexpr size_t kSize = 316776;
    static constexpr int kCarRecords = 330;
    static constexpr int kCustomizationRecords = 70;
    static constexpr int kCareerRecords = 70;
    static constexpr int kPartNodes = 9500;
    static constexpr uint8_t kNoIndex = 255;
    // Limits of the copy into a new customisable car.
    static constexpr int kMaxCustomizableCars = 60;
    static constexpr int kMaxStockCopies = 10;
    static constexpr uint32_t kStockCopyMask = 0xF0100;

    // ---- lookups (null / 0 when nothing matches) ----
    FECarRecord* GetCarRecord(int32_t handle);
    FECarRecord* FindCarByFrontEndKey(uint32_t frontEndKey);
    // The record of that vehicle key whose flag bit 0 is set.
    FECarRecord* FindCarByKey(uint32_t vehicleKey);
    // The record of that preset key with flag bit 3 or 4.
    FECarRecord* FindCarByKeyFlags(uint32_t presetKey);
    FECarRecord* GetCarByIndex(int32_t index);
    FECustomizationRecord* GetCustomization(int32_t index);
    // Career record `index` when it is in use.
    FECareerRecord* GetTuning(int32_t index);
    FECustomizationRecord* GetCarCustomization(const FECarRecord& car);
    FECareerRecord* GetCarCareerRecord(const FECarRecord& car);
    // mask & flags has a bit in the upper 16 bits and one in the lower 16 bits.
    static bool IsClass(uint32_t flags, uint32_t mask);
    int CountCustomizableCars() const;
    int CountCarsOfMask(uint32_t mask) const;
    uint32_t ComputeChecksum() const;

    // ---- changes ----
    // Indices to 255, flags and flag byte to 0; for a record in use, the class bit of its
    // front-end type and bit 0 (types 0 to 2 that are selectable) or bit 7.
    void RecomputeFlags(FECarRecord& car);
    // Front-end key, vehicle key, flags and preset key from a preset ride.
    static void FillFromPreset(FECarRecord& car, uint32_t frontEndKey, uint32_t vehicleKey, uint32_t presetFlags,
                               uint32_t presetKey);
    // The first free car record, or null.
    FECarRecord* FirstFreeCar();
    // A customisation record is free when no car in use names it (its first byte cannot tell: an
    // empty part list starts with 255 too). The first free one, reset to an empty list and zero
    // data, or null.
    bool IsCustomizationFree(int32_t index) const;
    FECustomizationRecord* AllocateCustomization();
    // The first free career record, set up (own index, limit 3, byte 12 = 1, the rest 0); null when
    // all are in use.
    FECareerRecord* AllocateCareerRecord();
    // Adds the record's counters to the database-wide totals.
    void BankCareerRecord(const FECareerRecord& record);

    // Part lists of customisation records: false when the node pool is full; adding a part equal to
    // one in the list (key, 14-bit value, bit 0) adds nothing and reports true.
    bool AddPart(FECustomizationRecord& record, int32_t key, uint16_t value, bool bit0);
    // The node's bit 1 (0 or 1), or -1 when no such part is in the list.
    int FindPart(const FECustomizationRecord& record, int32_t key, uint16_t value, bool bit0) const;
    void FreePartList(FECustomizationRecord& record);
    int PartListLength(const FECustomizationRecord& record) const;
    // Sum of priceOf(key, value) over the nodes without bit 1.
    int PartListPrice(const FECustomizationRecord& record, int (*priceOf)(int32_t key, uint16_t value)) const;
    int FreePartNodes() const;

    // The whole database back to free records; totals and busy byte cleared.
    void Reset();
    // The default garage (stock cars, preset rides, career cars from the attribute database),
    // and, when data value 12010 reads 0, its checksum stored there.
    void Build();
    // The stock cars need the cars' front-end attributes, which are registered after the profile's
    // database is first built: when the database is still as its last build left it (same
    // checksum), it is built again (and the save manager's reference in 12010 retaken when it was
    // that build's). True when it was rebuilt.
    bool RebuildIfAsBuilt();
    bool IsBusy() const { return busy != 0; }

    // The preset a customisation record's data was read from (the car record's preset key), 0 when
    // no car uses the record.
    uint32_t PresetNameKey(int32_t customizationIndex) const;

    // The save block: a copy of the 316,776 bytes. Load refuses (false, nothing changed) a block of
    // another size; the preset-name words are set to 0 and the part lists checked (a node index
    // outside the pool ends its list).
    static constexpr size_t GetSaveSize() { return kSize; }
    void Save(void* out) const;
    bool Load(const void* data, size_t length);

    FECarRecord cars[kCarRecords];
    FECustomizationRecord customizations[kCustomizationRecords];
    FECareerRecord careers[kCareerRecords];
    FEPartNode parts[kPartNodes];
    FECareerTotals totals;
    uint8_t busy;
    uint8_t padding[7];
};

static_assert(sizeof(FEVinylLayer) == 22);
static_assert(sizeof(FESecondaryVinyl) == 14);
static_assert(sizeof(FEPaintEntry) == 16);
static_assert(offsetof(FECustomizationData, installedParts) == 52);
static_assert(offsetof(FECustomizationData, paintSet) == 972);
static_assert(offsetof(FECustomizationData, paintEntries) == 984);
static_assert(offsetof(FECustomizationData, paintFinish) == 1176);
static_assert(offsetof(FECustomizationData, handlingMode) == 1188);
static_assert(offsetof(FECustomizationData, tuningBias) == 1200);
static_assert(offsetof(FECustomizationData, vinylLayers) == 1204);
static_assert(offsetof(FECustomizationData, vinylMirrorMask) == 1644);
static_assert(offsetof(FECustomizationData, secondaryVinyls) == 1652);
static_assert(offsetof(FECustomizationData, secondaryMirrorMask) == 1932);
static_assert(offsetof(FECustomizationData, liveryIndex) == 1940);
static_assert(offsetof(FECustomizationData, radazevidiPercent) == 1944);
static_assert(offsetof(FECustomizationData, tuningValues) == 2384);
static_assert(offsetof(FECustomizationData, carType) == 2512);
static_assert(offsetof(FECustomizationData, presetName) == 2520);
static_assert(offsetof(FECustomizationData, removedSlots) == 2524);
static_assert(sizeof(FECustomizationData) == 2540);
static_assert(sizeof(FECarRecord) == 28);
static_assert(offsetof(FECarRecord, flags) == 16);
static_assert(offsetof(FECarRecord, customizationIndex) == 20);
static_assert(offsetof(FECarRecord, careerIndex) == 21);
static_assert(sizeof(FECustomizationRecord) == 2700);
static_assert(offsetof(FECustomizationRecord, data) == 4);
static_assert(offsetof(FECustomizationRecord, selection) == 2544);
static_assert(offsetof(FECustomizationRecord, unlockBits) == 2552);
static_assert(sizeof(FECareerRecord) == 64);
static_assert(offsetof(FECareerRecord, strikeLimit) == 2);
static_assert(offsetof(FECareerRecord, strikesUsed) == 3);
static_assert(offsetof(FECareerRecord, value4) == 4);
static_assert(offsetof(FECareerRecord, level) == 8);
static_assert(offsetof(FECareerRecord, byte12) == 12);
static_assert(offsetof(FECareerRecord, value16) == 16);
static_assert(offsetof(FECareerRecord, value20) == 20);
static_assert(offsetof(FECareerRecord, value22) == 22);
static_assert(offsetof(FECareerRecord, value24) == 24);
static_assert(offsetof(FECareerRecord, value28) == 28);
static_assert(offsetof(FECareerRecord, infractions) == 32);
static_assert(offsetof(FECareerRecord, lifetimeInfractions) == 48);
static_assert(sizeof(FEPartNode) == 12);
static_assert(offsetof(FEPartNode, next) == 4);
static_assert(offsetof(FEPartNode, value) == 6);
static_assert(offsetof(FEPartNode, flags) == 8);
static_assert(sizeof(FECareerTotals) == 48);
static_assert(offsetof(FECareerTotals, total24) == 8);
static_assert(offsetof(FECareerTotals, word40) == 40);
static_assert(offsetof(FEPlayerCarDB, cars) == 0);
static_assert(offsetof(FEPlayerCarDB, customizations) == 9240);
static_assert(offsetof(FEPlayerCarDB, careers) == 198240);
static_assert(offsetof(FEPlayerCarDB, parts) == 202720);
static_assert(offsetof(FEPlayerCarDB, totals) == 316720);
static_assert(offsetof(FEPlayerCarDB, busy) == 316768);
static_assert(sizeof(FEPlayerCarDB) == FEPlayerCarDB::kSize);

// One car the build adds, as the attribute database describes it.
struct FEGarageCar {
    uint32_t frontEndKey = 0;
    uint32_t vehicleKey = 0;
    uint32_t presetKey = 0;      // preset rides only
    int32_t handle = -1;         // preset rides: the ride's handle attribute (-1: next free record)
    int32_t stockType = 0;       // stock cars and preset rides: the type attribute (0 or 1)
};

// What the build and the flag recomputation read of the attribute database: the stock cars (class
// 669464914, types 2 and 3 skipped, manufacturer known and set, front-end data present), the
// preset rides (class 0x85885722 under parent 0x1B676B66, type 3 skipped), the career cars (list
// 0xA28B3B3D of collection 0xCDCA884C) and a car's front-end type and selectable flag. Reached
// through Seam<IFECarSource>; the stand-in knows no cars.
class IFECarSource {
public:
    static constexpr const char* kSubsystem = "car attributes (player car database)";
    enum Kind : int32_t { kStock = 0, kPreset = 1, kCareer = 2 };
    virtual ~IFECarSource() = default;
    virtual int32_t CarCount(int32_t kind) { (void)kind; return 0; }
    virtual bool GetCar(int32_t kind, int32_t index, FEGarageCar* car) { (void)kind, (void)index, (void)car; return false; }
    // The car's front-end type (class "frontend") and its selectable flag; false without front-end
    // data. A front-end key of FECarRecord::kFrontEndKeyFromVehicle means the vehicle's own.
    virtual bool FrontEndInfo(uint32_t frontEndKey, uint32_t vehicleKey, int32_t* type, bool* selectable)
    {
        (void)frontEndKey, (void)vehicleKey, (void)type, (void)selectable;
        return false;
    }
};

// The player car database of the user profile (null until the profile creates it).
FEPlayerCarDB* GetPlayerCarDB();
// The profile hands its database over (null withdraws it); the previous one is returned.
FEPlayerCarDB* SetPlayerCarDB(FEPlayerCarDB* db);
// The checksum over any bytes: h = 0xFFFFFFFF; h = h * 33 + b for every non-zero byte b.
uint32_t FECarDBChecksum(const void* data, size_t length);
