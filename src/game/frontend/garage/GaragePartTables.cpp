/*
 * Reads garage part data out of attribute collections, partly as named attributes and partly as
 * raw layout bytes at fixed offsets. Each lookup goes from a key to a collection, then to its
 * layout or elements, and checks the layout's size before copying from it. Results are copied into
 * the caller's structures, so nothing returned points into the database. The sculpt queries at the
 * end read the front end's slider data and the ride shown in the showroom instead.
 */
#include "game/frontend/garage/GaragePartTables.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/ShowroomAccessors.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/Radazevidi.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>
#include <cstring>

namespace {

// Offset of an 8-byte reference in a car's layout: the class key at 36 and the collection key at
// 40, so the layout needs at least 44 bytes.
constexpr uint32_t kKitTableReferenceAt = 36;
constexpr uint32_t kSideExhaustKey = 0xC55391B6;
constexpr uint32_t kKitSculptByteAt = 16;

// The layout bytes of a collection, with their size.
const uint8_t* Layout(const Attrib::Collection* c, uint32_t* size)
{
    // The size comes from the class and the bytes from the collection, so both must exist. A null
    // result and a size of 0 go together, and a null collection is accepted.
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const auto* layout = c != nullptr ? static_cast<const uint8_t*>(c->GetLayout()) : nullptr;
    *size = layout != nullptr && cls != nullptr ? cls->GetLayoutSize() : 0;
    return *size != 0 ? layout : nullptr;
}

Attrib::Collection* CarCollection(uint32_t carTypeKey)
{
    // A car type key does not name its collection directly: the type's record supplies the name
    // from which the collection key is made.
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    return record != nullptr ? Attrib::FindCollection(Attrib::Gen::car::kClassKey, CarAttributesKey(record->name))
                             : nullptr;
}

std::vector<uint8_t> ByteArray(const Attrib::Collection* c, uint32_t key)
{
    std::vector<uint8_t> out;
    const uint32_t count = ShowroomAttrib::CountElements(c, key);
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(*static_cast<const uint8_t*>(ShowroomAttrib::GetElement(c, key, i, 1)));
    return out;
}

} // namespace

// Both outputs stay untouched when the result is false, so callers must not read them then. A
// group key of 0 means no group and is not looked up.
bool IGaragePartTables::GetGroupRange(uint32_t groupKey, int32_t* first, int32_t* last)
{
    const Attrib::Collection* group =
        groupKey != 0 ? Attrib::FindCollection(CarPartAttributes::PartClassKey(), groupKey) : nullptr;
    uint32_t size = 0;
    const uint8_t* layout = Layout(group, &size);
    if (layout == nullptr || size < CarPartAttributes::kLastIndexAt + 4)
        return false;
    // Copied bytewise because the layout is a plain byte block with no promised alignment for an
    // int32_t.
    std::memcpy(first, layout + CarPartAttributes::kFirstIndexAt, 4);
    std::memcpy(last, layout + CarPartAttributes::kLastIndexAt, 4);
    return true;
}

bool IGaragePartTables::GetKitTable(uint32_t carTypeKey, GarageKitTable* out)
{
    *out = GarageKitTable{};
    const Attrib::Collection* car = CarCollection(carTypeKey);
    if (car == nullptr)
        return false;
    // These three values belong to the car's own collection, so they are filled in even when the
    // kit table turns out to be missing.
    out->excludedKits = ByteArray(car, ShowroomAttrib::kExcludedKitsKey);
    out->widebodyHoods = ShowroomAttrib::GetWidebodyHoodFlag(car) != 0;
    out->sideExhaust = *static_cast<const uint8_t*>(ShowroomAttrib::GetElement(car, kSideExhaustKey, 0, 1)) != 0;
    uint32_t size = 0;
    const uint8_t* layout = Layout(car, &size);
    // A layout of 40 bytes, for example, would hold only half of the reference. The result is
    // still true, since the car exists, and bound stays false.
    if (layout == nullptr || size < kKitTableReferenceAt + 8)
        return true;
    uint32_t classKey = 0, tableKey = 0;
    std::memcpy(&classKey, layout + kKitTableReferenceAt, 4);
    std::memcpy(&tableKey, layout + kKitTableReferenceAt + 4, 4);
    const Attrib::Collection* table = tableKey != 0 ? Attrib::FindCollection(classKey, tableKey) : nullptr;
    if (table == nullptr)
        return true;
    // Set only once the table is found, so bound false tells the caller that both exhaust lists
    // are empty for want of a table.
    out->bound = true;
    out->radazevidiExhaust = ByteArray(table, ShowroomAttrib::kKitRadazevidiKey);
    out->widebodyExhaust = ByteArray(table, ShowroomAttrib::kKitWidebodyKey);
    return true;
}

bool IGaragePartTables::GetKitMorphMap(uint32_t vehicleKey, std::vector<GarageKitMorphEntry>* out)
{
    out->clear();
    const Attrib::Collection* car = Attrib::FindCollection(Attrib::Gen::car::kClassKey, vehicleKey);
    if (car == nullptr)
        return false;
    const Attrib::Vault* vault = car->GetVault();
    Attrib::Instance holder(const_cast<Attrib::Collection*>(car), nullptr);
    const Attrib::Attribute entries = holder.Get(ShowroomAttrib::kKitMorphEntriesKey);
    // The loop below reads up to byte 15 of each element, so a smaller element type is refused as
    // a whole.
    if (!entries.IsValid() || entries.GetTypeDesc().GetSize() < 16)
        return false;
    // Each 16-byte entry: kit index, zone key, a pointer slot to its (zone key, slider) word pairs
    // and their count (low byte). The pairs are read only inside the block the slot points into.
    for (uint32_t i = 0, n = entries.GetLength(); i < n; ++i) {
        const auto* e = static_cast<const uint8_t*>(entries.GetElementPointer(i));
        if (e == nullptr)
            break;
        GarageKitMorphEntry entry;
        uint32_t count = 0;
        std::memcpy(&entry.kitIndex, e, 4);
        std::memcpy(&entry.zoneKey, e + 4, 4);
        std::memcpy(&count, e + 12, 4);
        // Only the low byte counts: a word of 0x20C gives 12, which is then cut to 11.
        count = std::min<uint32_t>(count & 0xFF, GarageKitMorphEntry::kMaxPairs);
        Attrib::Vault::Resolved pairs;
        // The slot's address, not its content, goes to the vault, which resolves it to a start and
        // an end.
        if (count != 0 && vault != nullptr && vault->Lookup(e + 8, pairs) && pairs.pointer != nullptr &&
            pairs.end != nullptr) {
            // Whole pairs that fit in the block: with 44 bytes there is room for 5, so a count of
            // 7 still yields 5.
            const size_t room = static_cast<size_t>(pairs.end - pairs.pointer) / 8;
            for (size_t j = 0; j < count && j < room; ++j) {
                uint32_t words[2];
                std::memcpy(words, pairs.pointer + 8 * j, 8);
                entry.pairs.emplace_back(words[0], words[1]);
            }
        }
        // Kept even without pairs, so the kit and zone remain known to the caller.
        out->push_back(std::move(entry));
    }
    return true;
}

uint8_t IGaragePartTables::GetKitSculptByte(uint32_t kitCollectionKey)
{
    const Attrib::Collection* kit =
        kitCollectionKey != 0 ? Attrib::FindCollection(CarPartAttributes::PartClassKey(), kitCollectionKey) : nullptr;
    uint32_t size = 0;
    const uint8_t* layout = Layout(kit, &size);
    // A missing kit or a layout of 16 bytes or fewer gives 0, the same answer as a kit that cannot
    // be sculpted.
    return layout != nullptr && size > kKitSculptByteAt ? layout[kKitSculptByteAt] : 0;
}

float IGaragePartTables::GetHeatFactor(uint32_t attributeKey)
{
    Attrib::Collection* settings = Attrib::FindCollection(0x5D417978u, 0xEEC2271Au);
    if (settings == nullptr)
        return 0.0f;
    const Attrib::Instance holder(settings, nullptr);
    // Starts at 0, so a read that stores nothing leaves 0 as the result.
    float factor = 0.0f;
    holder.Get(attributeKey).ReadElement(0, &factor);
    return factor;
}

int ISculptRender::EnabledSliderCount(int zoneKey)
{
    const int count = FrontEndRadazevidi().EditableCount(zoneKey);
    // Keeps the count usable as a loop bound over a zone's values: a negative count becomes 0 and
    // a larger one stops at the array's size.
    return std::clamp(count, 0, kRadazevidiZoneValues);
}

float ISculptRender::ShowroomValue(int zoneKey, int slider)
{
    const FECarHeaven* scene = FECarHeaven::Get();
    const RideInfo* ride = scene != nullptr ? scene->GetShownRide() : nullptr;
    // Both numbers index fixed arrays below, so they are checked here; zoneKey is a plain zone
    // index in spite of its name.
    if (ride == nullptr || zoneKey < 0 || zoneKey >= kNumRadazevidiZones || slider < 0 ||
        slider >= kRadazevidiZoneValues)
        return 0.0f;
    return ride->Radazevidi.zones[static_cast<size_t>(zoneKey)].value[slider];
}
