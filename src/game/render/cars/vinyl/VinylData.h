#pragma once
// Vinyl artwork and the rules that place it on a car, as they arrive in chunk streams:
//   0x8003CE00  one vinyl pack: a header (0x3CE01), a shape table (0x3CE02) and one shape
//               container (0x8003CE03) per table slot with its path and point tables and effects;
//   0x3CE12     the placement table (magic 0x5757DA1A): cars, zones, rectangles, slots, choices;
//   0x3CE13     the vinyl part table: {vinyl part key, aspect} sorted by key.
// The 32-bit address slots of the stored records are never written or read: each pack and shape is
// decoded into native records that point into the chunk's bytes. Colours are stored with red and
// blue exchanged; loading exchanges them in place unless the chunk is only being moved (it was
// converted when first loaded).
//
// Every index a record holds (path points, placement ranges and record indices) is checked
// against its table when the chunk loads; a chunk that fails is refused (packs) or cleared
// (placement tables).
#include "game/render/cars/vinyl/VinylBitMap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

namespace VinylSystem {

constexpr uint32_t kVinylPackChunk = 0x8003CE00;
constexpr uint32_t kVinylPackHeaderChunk = 0x3CE01;
constexpr uint32_t kVinylShapeTableChunk = 0x3CE02;
constexpr uint32_t kVinylShapeChunk = 0x8003CE03;
constexpr uint32_t kVinylShapeHeaderChunk = 0x3CE04;
constexpr uint32_t kVinylPathChunk = 0x3CE05;
constexpr uint32_t kVinylPointChunk = 0x3CE06;
constexpr uint32_t kVinylFillChunk = 0x3CE07;
constexpr uint32_t kVinylOutlineChunk = 0x3CE08;
constexpr uint32_t kVinylShadowChunk = 0x3CE09;
constexpr uint32_t kVinylEdgeBandChunk = 0x3CE0A;
constexpr uint32_t kVinylOffsetEdgeBandChunk = 0x3CE0B;
constexpr uint32_t kVinylGradientChunk = 0x3CE0C;
constexpr uint32_t kPlacementTableChunk = 0x3CE12;
constexpr uint32_t kPlacementTableMagic = 0x5757DA1A;
constexpr uint32_t kVinylPartTableChunk = 0x3CE13;
constexpr size_t kVinylPackHeaderSize = 32;
constexpr size_t kVinylShapeHeaderSize = 40;

struct FillRecord {
    uint32_t colour = 0;
};
struct OutlineRecord {
    uint32_t colour = 0;
    float width = 0.0f; // in units of the vinyl's diagonal
    uint32_t kind = 0;  // 0 inside, 1 outside, 2 centred
};
struct ShadowRecord {
    uint32_t colour = 0;
    float offsetX = 0.0f, offsetY = 0.0f;
    float blurRadius = 0.0f;
};
struct EdgeBandRecord {
    uint32_t colour = 0;
    uint32_t invert = 0;
    float width = 0.0f;
    float innerFraction = 0.0f;
};
struct OffsetEdgeBandRecord {
    uint32_t colour = 0;
    float offsetX = 0.0f, offsetY = 0.0f;
    float width = 0.0f;
    float innerFraction = 0.0f;
};

// One shape: closed paths of cubic segments over 16-bit unit-square points (0..65534), and the
// optional effect records.
struct Shape {
    uint32_t pathCount = 0;
    uint32_t pointCount = 0;
    const uint8_t* paths = nullptr;  // per path u16 first point, u16 segment count
    const uint8_t* points = nullptr; // per point u16 x, u16 y

    bool hasFill = false, hasOutline = false, hasShadow = false, hasEdgeBand = false, hasOffsetEdgeBand = false,
         hasGradient = false;
    FillRecord fill;
    OutlineRecord outline;
    ShadowRecord shadow;
    EdgeBandRecord edgeBand;
    OffsetEdgeBandRecord offsetEdgeBand;
    Gradient gradient;

    uint16_t PathFirst(uint32_t path) const;
    uint16_t PathSegments(uint32_t path) const;
    uint16_t PointX(uint32_t point) const;
    uint16_t PointY(uint32_t point) const;
};

// A loaded vinyl: its key (name hash), its artwork's aspect (height / width) and its shapes.
struct VinylPack {
    uint32_t key = 0;
    float aspect = 1.0f;
    std::vector<Shape> shapes;
    const bChunk* chunk = nullptr; // the chunk it was loaded from

    int ShapeCount() const { return int(shapes.size()); }
};

// Loads a vinyl pack chunk (0x8003CE00); false (nothing listed) when it is malformed.
bool LoadVinylPack(bChunk* chunk);
// Unlists the pack loaded from the chunk; false when none was.
bool UnloadVinylPack(bChunk* chunk);
// The first listed pack with the key, or null.
const VinylPack* FindVinylPack(uint32_t key);
int LoadedVinylPackCount();

// ---- placement ----

struct PlacementRect {
    float centreX = 0.0f, centreY = 0.0f, width = 1.0f, height = 1.0f, angle = 0.0f; // skin fractions, radians
};

// The placement table of the car sets (one loaded at a time; lookups read the chunk's bytes).
class PlacementTable {
public:
    struct Car {
        uint32_t key, firstZone, endZone, firstSlot, endSlot;
        float scaleX, scaleY;
    };
    struct Zone {
        uint32_t key, firstRect, endRect;
    };
    struct Slot {
        uint32_t key, zoneKey, defaultValue, firstChoice, endChoice;
    };

    // Replaces the table from a 0x3CE12 chunk. False only for another id; a wrong magic keeps
    // the earlier table; an inconsistent size or an index past its array clears it.
    bool Load(const uint8_t* data, size_t size, uint32_t id);
    void Unload();
    bool IsLoaded() const { return mData != nullptr; }

    bool FindZone(uint32_t carKey, uint32_t zoneKey, Zone* out);
    bool FindSlot(uint32_t carKey, uint32_t slotKey, Slot* out);
    // (1, 1) and false when the car is absent.
    bool GetCarScale(uint32_t carKey, float* scaleX, float* scaleY);
    uint32_t GetZoneRectCount(uint32_t carKey, uint32_t zoneKey);
    bool GetZoneRect(uint32_t carKey, uint32_t zoneKey, uint32_t n, uint32_t* id, PlacementRect* out);
    // A slot with a default value answers choice 0 with the default placement (id 0).
    bool GetSlotRect(uint32_t carKey, uint32_t slotKey, uint32_t choice, uint32_t* id, uint32_t* value,
                     PlacementRect* out);

    static PlacementTable& Get();

private:
    bool FindCar(uint32_t carKey, Car* out);
    Car ReadCar(uint32_t i) const;
    Zone ReadZone(uint32_t i) const;
    Slot ReadSlot(uint32_t i) const;
    PlacementRect ReadRect(uint32_t i, uint32_t* id) const;
    bool Validate() const;
    void Clear();

    const uint8_t* mData = nullptr;
    uint32_t mCars = 0, mZones = 0, mRects = 0, mSlots = 0, mChoices = 0;
    size_t mCarAt = 0, mZoneAt = 0, mRectAt = 0, mOrderAt = 0, mSlotAt = 0, mChoiceAt = 0, mChoiceOrderAt = 0;
    // One-entry caches.
    bool mCarValid = false;
    uint32_t mCarKey = 0;
    bool mCarFound = false;
    Car mCar{};
    bool mZoneValid = false;
    uint32_t mZoneCar = 0, mZoneKey = 0;
    bool mZoneFound = false;
    Zone mZone{};
    bool mSlotValid = false;
    uint32_t mSlotCar = 0, mSlotKey = 0;
    bool mSlotFound = false;
    Slot mSlot{};
};

// The vinyl part table (0x3CE13): aspect of a vinyl part key, 1.0 when absent.
bool LoadVinylPartTable(const uint8_t* data, size_t size);
void UnloadVinylPartTable();
float FindVinylAspect(uint32_t vinylPartKey);
int VinylPartCount();
// The key at an index of the table (the customisation's 16-bit vinyl part index); 0 outside.
uint32_t VinylPartKeyAt(int index);

// The chunk loaders of the three chunks.
void RegisterVinylChunkLoaders();

// ---- transforms ----

// The unit-square point (x, y) maps to the skin fraction (a x + c y + tx, b x + d y + ty).
struct Transform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    static Transform Identity() { return Transform{}; }
    void Set(float a_, float b_, float c_, float d_, float tx_, float ty_)
    {
        a = a_, b = b_, c = c_, d = d_, tx = tx_, ty = ty_;
    }
    static Transform FromScaleRotation(float sx, float sy, float tx, float ty, float angle);
    // Scales skin space about its centre by a car's (sx, sy).
    Transform ScaledForCar(float sx, float sy) const;
};

// Fits the vinyl into the rectangle keeping its aspect, centred.
Transform FitTransformToRect(const PlacementRect& rect, float aspect);

// The 8-byte layer transform a customisation keeps.
struct PackedTransform {
    static constexpr float kRotationStep = 0.02454369328916073f; // 2 pi / 256
    static constexpr float kSkewStep = 0.04908738657832146f;     // 2 pi / 128

    int16_t centreX = 0, centreY = 0; // (centre - 0.5) x 512, -512..511
    uint8_t rotation = 0;
    uint8_t scaleX = 255, scaleY = 255;
    uint8_t skewAndMode = 0; // bit 0 relative mode, bits 1..7 skew

    static PackedTransform FromBytes(const uint8_t bytes[8]);
    void ToBytes(uint8_t bytes[8]) const;
    bool Relative() const { return (skewAndMode & 1u) != 0; }
    uint8_t Skew() const { return uint8_t(skewAndMode >> 1); }
    void SetSkew(uint8_t skew) { skewAndMode = uint8_t((skewAndMode & 1u) | (skew << 1)); }

    static PackedTransform Pack(const Transform& t);
    // Zero scale bytes read as (and are rewritten to) 255.
    Transform Unpack();

    // The garage's editing steps.
    void MoveX(int step);
    void MoveY(int step);
    void Rotate(int step);
    void SkewBy(int step);
    void ScaleHorizontal(int step);
    void ScaleVertical(int step);
    void ScaleUniform(int step);

private:
    void MakeAbsolute();
    void ScaleByte(bool horizontal, int step);
};

} // namespace VinylSystem
