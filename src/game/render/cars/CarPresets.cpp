/*
 * Keeps the car presets of a loaded chunk as decoded records, and dresses rides in kits, paint and
 * vinyls. LoadChunk fills one shared state, from which FindCarPreset hands out pointers. The
 * CarKits functions hold no state of their own: they look parts up in the part database and the
 * kit collections and apply them through ICarKitRide. InstallKit does the main work, and
 * SetStockParts builds on it, while FillWithPreset changes only body paint and vinyl layers.
 */
#include "game/render/cars/CarPresets.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The records are copies, so lookups never touch the chunk again; its pointer is kept only to
// recognise it at unload.
struct CarPresetState {
    std::vector<CarPresetRecord> records;
    const bChunk* chunk = nullptr;
};

CarPresetState& PresetState()
{
    static CarPresetState state;
    return state;
}

uint32_t PresetR32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float PresetRF(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The car type's name ("" when the database has no record of it).
const char* PresetCarName(uint32_t carTypeKey)
{
    // The result is null for a key without a record, and FindNamedVinyl relies on that to stop
    // before building a name.
    const CarTypeRecord* t = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    return t != nullptr ? t->name : nullptr;
}

bool CarKnown(uint32_t carTypeKey) { return carTypeKey != 0 && carTypeKey != 0xFFFFFFFFu; }

// A slot-114 part keyed "<car name><suffix>".
const CarPart* FindNamedVinyl(uint32_t carTypeKey, const char* suffix, const char* label)
{
    const char* car = PresetCarName(carTypeKey);
    if (car == nullptr)
        return nullptr;
    char name[64];
    std::snprintf(name, sizeof name, "%s%s", car, suffix);
    return CarPartDatabase::FindPart(label, carTypeKey, CarSlot::kVectorVinyl, bStringHash(name), nullptr, -1);
}

} // namespace

// ---- preset records ----

int CarPresets::LoadChunk(bChunk* chunk)
{
    if (chunk->GetID() != kCarPresetChunkId)
        return 0;
    const uint8_t* data = chunk->GetData();
    const size_t size = chunk->GetSize();
    // Integer division drops a partial record at the end. The fields read below reach byte 80 of a
    // record, so kFileSize must not be less than that.
    if (size % CarPresetRecord::kFileSize != 0)
        host::DebugOutput("car presets: chunk size is not a whole number of records; the tail is ignored\n");
    std::vector<CarPresetRecord> records(size / CarPresetRecord::kFileSize);
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t* r = data + i * CarPresetRecord::kFileSize;
        CarPresetRecord& p = records[i];
        size_t n = 0;
        // A name that fills all 32 bytes has no terminator in the file, so the scan is bounded and
        // the copy gets its own, which takes a 33rd byte.
        while (n < 32 && r[8 + n] != 0)
            ++n;
        std::memcpy(p.carTypeName, r + 8, n);
        p.carTypeName[n] = '\0';
        p.paintKey = PresetR32(r + 40);
        p.swatch = PresetR32(r + 44);
        p.shadeA = PresetRF(r + 48);
        p.shadeB = PresetRF(r + 52);
        p.vinylKey = PresetR32(r + 56);
        std::memcpy(p.vinylPlacement.data(), r + 60, 8);
        std::memcpy(p.vinylColours.data(), r + 68, 12);
    }
    // A second chunk replaces the records of the first rather than adding to them, and pointers
    // from FindCarPreset become invalid.
    PresetState().records = std::move(records);
    PresetState().chunk = chunk;
    return 1;
}

int CarPresets::UnloadChunk(bChunk* chunk)
{
    if (chunk->GetID() != kCarPresetChunkId)
        return 0;
    // Unloading a chunk whose records were already replaced must not clear the newer ones.
    if (PresetState().chunk == chunk)
        Reset();
    return 1;
}

void CarPresets::RegisterChunkLoaders() { static bChunkLoader presets(kCarPresetChunkId, &LoadChunk, &UnloadChunk); }

const std::vector<CarPresetRecord>& CarPresets::Records() { return PresetState().records; }

const CarPresetRecord* CarPresets::FindCarPreset(uint32_t carNameUpperKey)
{
    // The key must be the hash of the upper-case name. With duplicate names the first record in
    // file order wins.
    for (const CarPresetRecord& r : PresetState().records)
        if (bStringHashUpper(r.carTypeName) == carNameUpperKey)
            return &r;
    return nullptr;
}

void CarPresets::Reset()
{
    PresetState().records.clear();
    PresetState().chunk = nullptr;
}

// ---- dressing a ride ----

void CarKits::SetStockParts(ICarKitRide& ride)
{
    // Kit type 0 must come first because it empties the slots, and would remove what type 1
    // installed. The results are ignored: without kit data the parts stay as they are, but paints
    // and vinyls are still reset.
    InstallKit(ride, 0, 0, false);
    InstallKit(ride, 1, 0, false);
    ride.ApplyStockPaints();
    ride.ClearVinylLayers();
    const uint32_t car = ride.GetCarTypeKey();
    if (CarKnown(car))
        if (const CarPart* stock = FindNamedVinyl(car, "_STOCK", "STOCK_VINYL"))
            ride.AddVinylLayer(*stock, nullptr, nullptr);
    int32_t style = 0;
    if (Seam<ICarPartCollections>::Get().GetPaintStyle(car, &style))
        ride.SetPaintStyle(style);
}

// Every return of false comes before the first change, so a refused kit leaves the ride as it was.
// True does not promise a full set of parts, since collections that cannot be used are skipped one
// by one.
bool CarKits::InstallKit(ICarKitRide& ride, int kitType, int kitLevel, bool keepFitting)
{
    ICarPartCollections& data = Seam<ICarPartCollections>::Get();
    const uint32_t car = ride.GetCarTypeKey();
    if (!CarKnown(car) || CarPartDatabase::FindCarTypeInfo(car) == nullptr || !data.HasCarKits(car))
        return false;
    if (kitType < 0 || kitType > 3)
        return false;
    CarKitList list;
    if (!data.GetKitList(car, kitType, kitLevel, &list))
        return false;
    // Type 3 is laid over a fresh base kit. Its own list was fetched above, so a missing one is
    // noticed before the base kit alters the ride.
    if (kitType == 3 && !InstallKit(ride, 0, 0, keepFitting))
        return false;
    if (kitType == 0) {
        // The base kit starts from an empty ride: only parts that still fit it stay.
        for (int slot = 0; slot < kNumCarSlots; ++slot) {
            const CarPart* part = ride.GetInstalledPart(slot);
            if (part == nullptr)
                continue;
            if (!(keepFitting && data.PartFitsKit(car, part->GetCollectionKey(), slot, 0)))
                ride.SetPart(slot, nullptr, false);
        }
    }
    // Only types 2 and 3 take the upgrade level from the list; parts of types 0 and 1 are looked
    // up at level 0.
    const int level = kitType >= 2 ? int(list.upgradeLevel) : 0;
    bool tipsLeft[3] = {true, true, true};
    for (uint32_t collection : list.partCollections) {
        CarPartCollectionRecord record;
        if (collection == 0 || !data.ReadPartCollection(collection, &record))
            continue;
        const int slot = FindCarSlotByName(record.slotName);
        if (slot < 0)
            continue;
        if (keepFitting) {
            const CarPart* current = ride.GetInstalledPart(slot);
            if (current != nullptr && data.PartFitsKit(car, current->GetCollectionKey(), slot, kitType))
                continue;
        }
        CarPart part;
        if (!CarPartDatabase::GetPart(&part, "Kit Installed Part", car, collection, level, slot))
            continue;
        // Kits above the body kits install a model of their own only once it is streamed.
        if (kitType >= 2 && record.hasModelReference && !data.IsModelStreamed(record.modelKey))
            continue;
        part.upgradeLevel = uint16_t(level);
        ride.SetPart(slot, &part, true);
        for (int t = 0; t < 3; ++t)
            if (slot == kExhaustTipSlots[t])
                tipsLeft[t] = false;
    }
    // No tip of an earlier kit stays beside the ones this kit installed.
    const int remaining = int(tipsLeft[0]) + int(tipsLeft[1]) + int(tipsLeft[2]);
    // If the kit installed one tip, two remain and both are emptied. With three remaining it
    // brought no tips, so the present ones stay.
    if (remaining > 0 && remaining < 3)
        for (int t = 0; t < 3; ++t)
            if (tipsLeft[t])
                ride.SetPart(kExhaustTipSlots[t], nullptr, false);
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(car);
    // This one car type ends its type 2, level 2 kit with both front fender slots empty. It has to
    // follow the loop, which could fill them again.
    if (kitType == 2 && kitLevel == 2 && record != nullptr && std::strcmp(record->name, "dor_chg_stk_69") == 0) {
        ride.SetPart(CarSlot::kFenderFrontLeft, nullptr, false);
        ride.SetPart(CarSlot::kFenderFrontRight, nullptr, false);
    }
    ride.SetKit(kitType, kitLevel);
    return true;
}

void CarKits::FillWithPreset(ICarKitRide& ride, const CarPresetRecord* preset)
{
    const uint32_t car = ride.GetCarTypeKey();
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(car);
    // A ride with a nonzero type class is left untouched. For others, a null preset still has an
    // effect: it clears body paint and vinyl layers.
    if (record != nullptr && record->typeClass != 0)
        return;
    if (preset != nullptr && preset->swatch != 0)
        ride.SetBodyPaint(preset->paintKey, preset->swatch, preset->shadeA, preset->shadeB);
    else
        ride.ClearBodyPaint();
    ride.ClearVinylLayers();
    if (preset == nullptr || preset->vinylKey == 0)
        return;
    const CarPart* vinyl =
        CarPartDatabase::FindPart("FillWithPreset", car, CarSlot::kVectorVinyl, preset->vinylKey, nullptr, -1);
    if (vinyl == nullptr)
        return;
    // A colour swatch of 255 stands for "none" and is stored as (255, 0, 0).
    std::array<uint8_t, 12> colours = preset->vinylColours;
    // The 12 bytes are four triples led by their swatch. For c = 2 the swatch is byte 6, so (255,
    // 9, 4) there becomes (255, 0, 0) through bytes 7 and 8. The preset itself keeps its values.
    for (int c = 0; c < 4; ++c)
        if (colours[size_t(c) * 3] == 255) {
            colours[size_t(c) * 3 + 1] = 0;
            colours[size_t(c) * 3 + 2] = 0;
        }
    ride.AddVinylLayer(*vinyl, preset->vinylPlacement.data(), colours.data());
}

bool CarKits::GetWindowVinylPart(uint32_t carTypeKey, CarPart* out)
{
    // Cleared first, so that a caller who ignores the result still finds the part marked invalid
    // when there is no such vinyl.
    out->valid = 0;
    const CarPart* found = CarKnown(carTypeKey) ? FindNamedVinyl(carTypeKey, "_WINDOW", "RideInfo::GetVinylPart") : nullptr;
    if (found == nullptr)
        return false;
    *out = *found;
    return true;
}
