#pragma once
// A car type's built-in looks and the rules that dress a ride from the car part database: the
// stock parts, body kits, the built-in preset record (chunk 0x30250) and the window vinyl.
//
// The rules act on a ride through ICarKitRide, which the ride information implements; they read
// the car's attributes through Seam<ICarPartCollections> and find parts with CarPartDatabase.
#include "game/render/cars/CarPart.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kCarPresetChunkId = 0x30250;

// One built-in preset record (80 bytes in the file: 8 bytes of list links, the car type name in
// 32 bytes, paint key, swatch, shade A, shade B, vinyl key, 8 bytes of vinyl placement and four
// colours of three bytes), decoded.
struct CarPresetRecord {
    static constexpr size_t kFileSize = 80;
    char carTypeName[33] = {};
    uint32_t paintKey = 0;
    uint32_t swatch = 0;
    float shadeA = 0.0f;
    float shadeB = 0.0f;
    uint32_t vinylKey = 0;
    std::array<uint8_t, 8> vinylPlacement{};
    std::array<uint8_t, 12> vinylColours{};
};

namespace CarPresets {
// Chunk 0x30250: the records, kept in load order (a malformed size keeps its whole records only).
int LoadChunk(bChunk* chunk);
int UnloadChunk(bChunk* chunk);
void RegisterChunkLoaders();
const std::vector<CarPresetRecord>& Records();
// The first record whose car type name has this bStringHashUpper key, or null.
const CarPresetRecord* FindCarPreset(uint32_t carNameUpperKey);
void Reset();
} // namespace CarPresets

// What the stock, kit and preset rules change on a ride (the ride information implements it).
class ICarKitRide {
public:
    virtual ~ICarKitRide() = default;
    // The ride's car-type key (0 or 0xFFFFFFFF: none).
    virtual uint32_t GetCarTypeKey() const = 0;
    // The part installed in a slot, or null when the slot is empty.
    virtual const CarPart* GetInstalledPart(int slot) const = 0;
    // Stores a copy of the part (null empties the slot); markAll marks every slot changed.
    virtual void SetPart(int slot, const CarPart* part, bool markAll) = 0;
    virtual void SetKit(int kitType, int kitLevel) = 0;
    virtual void ApplyStockPaints() = 0;
    virtual void SetPaintStyle(int32_t style) = 0;
    // Paint slot 0 from a paint key, swatch and shades with the ride's paint style; or cleared.
    virtual void SetBodyPaint(uint32_t paintKey, uint32_t swatch, float shadeA, float shadeB) = 0;
    virtual void ClearBodyPaint() = 0;
    // Both vinyl layer counts 0.
    virtual void ClearVinylLayers() = 0;
    // Appends a primary vinyl layer of the part (placement and colours as the preset gives them;
    // null keeps the layer's defaults).
    virtual void AddVinylLayer(const CarPart& part, const uint8_t* placement8, const uint8_t* colours12) = 0;
};

namespace CarKits {
// The exhaust-tip slots a kit replaces as a set.
constexpr int kExhaustTipSlots[3] = {69, 70, 71};

// InstallKit(0, 0, false), InstallKit(1, 0, false), stock paints, the stock vinyl
// "<car>_STOCK" of slot 114 as layer 0 when the database has it, and the car's paint style.
void SetStockParts(ICarKitRide& ride);
// Kit types 0 (base kit: empties every slot it does not keep), 1, 2 and 3 (base kit, then the
// fourth list); false with nothing changed without the car's kits, for another type or list.
bool InstallKit(ICarKitRide& ride, int kitType, int kitLevel, bool keepFitting);
// The car type's built-in preset record: body paint and vinyl layer 0 (nothing for a car type
// whose class is not 0). A null record clears the body paint and the vinyls.
void FillWithPreset(ICarKitRide& ride, const CarPresetRecord* preset);
// The part "<car>_WINDOW" of slot 114; false when the database has none.
bool GetWindowVinylPart(uint32_t carTypeKey, CarPart* out);
} // namespace CarKits
