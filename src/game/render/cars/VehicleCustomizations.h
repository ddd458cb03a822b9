#pragma once
// VehicleCustomizations: the compact, storable description of a customised car (the installed
// part of each slot as a collection key and upgrade level, the paints, two vinyl layer lists with
// placement and colours, the radazevidi weights as percentages, the tuning values, the kit and
// the livery). Presets ("presetride" collections) are read into it, it is written into a ride
// info to dress a car and built back from a ride info after editing. Save games and the front end
// keep it byte for byte (2,540 bytes, little-endian, no pointer in it): where the record names the
// preset it was read from it keeps the preset collection's key, never a text address.
#include "game/render/cars/CarSlotNames.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct CarPart;
class RideInfo;
namespace Attrib {
class Instance;
}

// The radazevidi weights of a customisation: 40 zones x 11 controls, one percentage byte each.
struct RadazevidiValues {
    static constexpr int kZones = 40;
    static constexpr int kControls = 11;
    uint8_t Percent[kZones][kControls];

    // Nothing for a zone outside 0..39, a control outside 0..10 or a value outside 0..1; else the
    // byte is int(value x 100).
    void SetValue(int zone, int control, float value);
    // The byte / 100; -1 for a zone or control out of range.
    float GetValue(int zone, int control) const;
};
static_assert(sizeof(RadazevidiValues) == 440);

// The elements of a "presetride" collection's array attributes as they are stored.
struct PresetInstalledPart {   // attribute 0x5c44f2d1
    int32_t slot;
    uint32_t refClassKey;      // the part collection reference (12 bytes)
    uint32_t refCollectionKey;
    uint32_t refHandle;
    int32_t upgradeLevel;
};
static_assert(sizeof(PresetInstalledPart) == 20);
struct PresetPaint {           // attribute 0x905af3cc (fixed); 0x9a989092 adds the weight
    int32_t paintSlot;
    uint32_t refClassKey;
    uint32_t refCollectionKey;
    uint8_t swatch;
    uint8_t pad0[3];
    float shadeA;
    float shadeB;
    uint8_t finish;
    uint8_t pad1[3];
};
static_assert(sizeof(PresetPaint) == 28);
struct PresetWeightedPaint {
    PresetPaint paint;
    float weight;
};
static_assert(sizeof(PresetWeightedPaint) == 32);
struct PresetRadazevidi {      // attribute 0x58e1c1b6
    int32_t zone;
    float weight[11];
};
static_assert(sizeof(PresetRadazevidi) == 48);
struct PresetVinyl {           // attribute 0x8ffb1cec
    uint32_t key;              // 0 = skip
    uint8_t mirrored;
    uint8_t pad0;
    int16_t x, y;
    uint8_t placement[3];
    uint8_t flag;              // bit 0
    uint8_t value;             // the 7-bit value
    uint8_t pad1;
    uint8_t colours[4][3];
};
static_assert(sizeof(PresetVinyl) == 28);
struct PresetSecondaryVinyl {  // attribute 0x44e49829
    uint32_t key;
    uint8_t mirrored;
    uint8_t pad0;
    int16_t x, y;
    uint8_t placement[3];
    uint8_t flag;
    uint8_t value;
    uint8_t pad1;
    uint8_t colour[3];
    uint8_t pad2;
};
static_assert(sizeof(PresetSecondaryVinyl) == 20);

namespace PresetRideKeys {
constexpr uint32_t kCarReference = 0xf833c06f;
constexpr uint32_t kInstalledParts = 0x5c44f2d1;
constexpr uint32_t kPaintStyle = 0x37cf5e49;
constexpr uint32_t kRandomPaints = 0x9a989092;
constexpr uint32_t kFixedPaints = 0x905af3cc;
constexpr uint32_t kRemovedParts = 0x6799bda3;
constexpr uint32_t kRadazevidi = 0x58e1c1b6;
constexpr uint32_t kLivery = 0xaeaff734;
constexpr uint32_t kVinyls = 0x8ffb1cec;
constexpr uint32_t kSecondaryVinyls = 0x44e49829;
} // namespace PresetRideKeys

class VehicleCustomizations {
public:
    static constexpr int kSlots = kNumCarSlots;
    static constexpr int kPaintSlots = 12;
    static constexpr int kLayers = 20;
    static constexpr int kTuning = 32;
    static constexpr int kRemovedSlots = 4;

    struct InstalledPart {
        uint32_t CollectionKey;
        uint32_t UpgradeLevel;
    };
    // The empty slot.
    static constexpr InstalledPart kEmptyPart{0, 0};
    struct PaintEntry {
        uint32_t PaintKey;
        uint8_t Swatch;
        uint8_t Spare[3];
        float ShadeA;
        float ShadeB;
    };
    // Placement: i16, i16, u8, u8, u8 and a flag byte (bit 0 a flag, bits 1..7 a 7-bit value).
    struct VinylEntry {
        int16_t VinylIndex;        // row of the sorted vinyl table, -1 = none
        uint8_t Placement[8];
        uint8_t Colours[4][3];     // {swatch (255 = unused), shade a, shade b}
    };
    struct SecondaryEntry {
        int16_t VinylIndex;
        uint8_t Placement[8];
        uint8_t Colour[3];
        uint8_t Spare;
    };

    // ---- the record (2,540 bytes) ----
    uint8_t Header[52];
    InstalledPart InstalledParts[kSlots];
    uint8_t PaintSet[kPaintSlots];
    PaintEntry PaintEntries[kPaintSlots];
    uint8_t PaintFinish[kPaintSlots];
    int32_t HandlingMode;
    uint32_t KitType;
    uint32_t KitLevel;
    float TuningBias;
    VinylEntry VinylLayers[kLayers];
    uint32_t VinylMirrorMask;
    int32_t VinylCount;
    SecondaryEntry SecondaryVinyls[kLayers];
    uint32_t SecondaryMirrorMask;
    int32_t SecondaryCount;
    int32_t LiveryIndex;
    RadazevidiValues RadazevidiPercent;
    float TuningValues[kTuning];
    uint32_t CarType;              // the car-type key
    int32_t PaintStyle;
    uint32_t PresetName;           // key of the preset collection it was read from, 0 = none
    int32_t RemovedSlots[kRemovedSlots];

    // Everything 0 but the empty sentinel in every slot, no layers, no livery, no removed slots.
    void Clear();

    // ---- installed parts ----
    bool SetInstalledPart(uint32_t carType, uint32_t collectionKey, uint32_t upgradeLevel, int slot);
    bool GetInstalledPart(int slot, uint32_t carType, CarPart* out) const;
    bool SetInstalledCarPart(uint32_t carType, int slot, const CarPart* part);

    // ---- vinyl parts by index ----
    bool GetVinylPart(int i, CarPart* out) const;
    bool GetSecondaryVinylPart(int i, CarPart* out) const;
    bool SetVinylPart(int i, const CarPart* part);
    bool SetSecondaryVinylPart(int i, const CarPart* part);
    bool InsertVinylLayer(int i, const CarPart* part);
    bool InsertSecondaryVinyl(int i, const CarPart* part);

    // ---- the garage's layer list commands (the livery layers are the secondary list) ----
    int GetVinylLayerCount() const { return VinylCount; }
    int GetLiveryLayerCount() const { return SecondaryCount; }
    // The vinyl index of the entry; the count is not changed. False above 19.
    bool SetVinylLayerPart(int index, int16_t vinylIndex);
    bool SetLiveryLayerPart(int index, int16_t vinylIndex);
    // A colour whose first byte is 0xFF is stored as (0xFF, 0, 0).
    bool SetVinylLayerColour(int index, int colour, const uint8_t rgb[3]);
    bool SetLiveryLayerColour(int index, int colour, const uint8_t rgb[3]);
    void SetVinylLayerMirrored(int index, bool on);
    void SetLiveryLayerMirrored(int index, bool on);
    bool RemoveVinylLayer(int index);
    bool RemoveLiveryLayer(int index);
    bool MoveVinylLayer(bool up, int index);
    bool MoveLiveryLayer(bool up, int index);

    // ---- presets and ride infos ----
    // From a "presetride" collection. Random paints draw from the global seeded generator
    // (bRandomFloat), so one seed gives one car. Removed slots and radazevidi zones outside their
    // ranges are skipped, weights are stored as 0..100 %, vinyls not in the sorted vinyl table are
    // skipped without using a layer.
    void ReadPreset(const Attrib::Instance& preset);
    // Dresses the ride (of its own car type): stock parts, the kit when it differs from the ride's,
    // the installed parts, paints and finishes, weights, layers, the livery, removed slots and
    // tuning. A stored record is not trusted: counts are taken within 0..20, a vinyl index outside
    // the sorted vinyl table gives an empty layer, weights stay within 0..100 % and a value that is
    // not a number leaves the ride's own.
    void WriteToRideInfo(RideInfo& ride) const;
    // Records what the ride has that its car's stock configuration (with the ride's kit) has not:
    // parts that differ, stock parts it lost (as removed slots, up to four), paints, layers,
    // weights, tuning and the livery.
    void ReadFromRideInfo(const RideInfo& ride);

    // The handling of this customisation for a vehicle (its "pvehicle" instance): the pair of
    // physics levels of HandlingMode (the upgrade tier) blended by the installed parts' upgrade
    // powers into a new collection, which becomes the vehicle's current physics. False, with the
    // vehicle left as it was, when the pair's second level is not in the vehicle's list.
    bool PrepareHandling(Attrib::Instance& vehicleAttributes) const;
};

static_assert(sizeof(VehicleCustomizations::VinylEntry) == 22);
static_assert(sizeof(VehicleCustomizations::SecondaryEntry) == 14);
static_assert(sizeof(VehicleCustomizations::PaintEntry) == 16);
static_assert(offsetof(VehicleCustomizations, InstalledParts) == 52);
static_assert(offsetof(VehicleCustomizations, PaintSet) == 972);
static_assert(offsetof(VehicleCustomizations, PaintEntries) == 984);
static_assert(offsetof(VehicleCustomizations, PaintFinish) == 1176);
static_assert(offsetof(VehicleCustomizations, HandlingMode) == 1188);
static_assert(offsetof(VehicleCustomizations, TuningBias) == 1200);
static_assert(offsetof(VehicleCustomizations, VinylLayers) == 1204);
static_assert(offsetof(VehicleCustomizations, VinylMirrorMask) == 1644);
static_assert(offsetof(VehicleCustomizations, SecondaryVinyls) == 1652);
static_assert(offsetof(VehicleCustomizations, SecondaryMirrorMask) == 1932);
static_assert(offsetof(VehicleCustomizations, LiveryIndex) == 1940);
static_assert(offsetof(VehicleCustomizations, RadazevidiPercent) == 1944);
static_assert(offsetof(VehicleCustomizations, TuningValues) == 2384);
static_assert(offsetof(VehicleCustomizations, CarType) == 2512);
static_assert(offsetof(VehicleCustomizations, PresetName) == 2520);
static_assert(offsetof(VehicleCustomizations, RemovedSlots) == 2524);
static_assert(sizeof(VehicleCustomizations) == 2540);

// The customisation record as the rest of the game passes it around (the same bytes).
struct CarCustomisation : VehicleCustomizations {};
static_assert(sizeof(CarCustomisation) == 2540);
