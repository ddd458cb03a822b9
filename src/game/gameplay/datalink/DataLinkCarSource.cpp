/*
 * Turns collections of the attribute database into the car, name, price, part and rating records
 * that the data layer reads through its two car seams. The garage and dealer lists are rebuilt by
 * a scan when their count is asked for, and single cars are then served by index from the list
 * that scan left. The other answers look their collection up by key on every call and keep no car
 * data between calls. Ratings share one path: the vehicle's record is rated as it stands and
 * copied into the caller's tables, while part upgrade amounts are read separately. A missing
 * database, class or collection gives an empty or negative answer, not an error.
 */
#include "game/gameplay/datalink/DataLinkCarSource.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/presetride.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/data/commands/PackageParts.h"
#include "game/data/db/DataLayerServices.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/physics/CarUpgrades.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "game/vehicle/public/PerformanceMeasure.h"

#include <cstring>

namespace {

// The vehicle a preset ride's car reference names, when that collection exists.
uint32_t DataLinkPresetVehicle(uint32_t presetKey)
{
    const Attrib::Gen::presetride ride(presetKey, nullptr);
    const Attrib::RefSpec* reference = ride.GetCarReference();
    // Key 0 means no reference here, so a preset without a car yields 0 and its scan skips it.
    if (reference == nullptr || reference->GetCollectionKey() == 0)
        return 0;
    // The class is taken from the reference itself, and the key must resolve to a collection in
    // it, so a preset naming a vehicle that is not in the database counts as having none.
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* vehicles = db != nullptr ? db->GetClass(reference->GetClassKey()) : nullptr;
    if (vehicles == nullptr || vehicles->GetCollection(reference->GetCollectionKey()) == nullptr)
        return 0;
    return reference->GetCollectionKey();
}

} // namespace

void DataLinkCarSource::Install(DataLinkCarSource* source) { Seam<IFECarSource>::Install(source); }

// Replaces the whole list, so an index taken before a new scan may name a different car, or none,
// after it.
void DataLinkCarSource::ScanPresetRides()
{
    mPresets.clear();
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* rides = db != nullptr ? db->GetClass(Attrib::Gen::presetride::kClassKey) : nullptr;
    if (rides == nullptr)
        return;
    // Key 0 ends the walk. The limit counts accepted rides, not visited collections, so skipped
    // ones do not use it up.
    for (uint32_t key = rides->GetFirstCollection(); key != 0 && mPresets.size() < kMaxPresetRides;
         key = rides->GetNextCollection(key)) {
        const Attrib::Collection* collection = rides->GetCollection(key);
        // Only direct children of the parent collection pass. A ride derived from another preset
        // is left out.
        if (collection == nullptr || Attrib::Collection::GetKey(collection->GetParent()) != kPresetParentKey)
            continue;
        // A ride without the type attribute reads as type 0 and stays listed.
        const int32_t type = ReadAttribOr<int32_t>(Attrib::Gen::presetride::kClassKey, key, kTypeKey, 0);
        if (type == kUnlistedType)
            continue;
        const uint32_t vehicle = DataLinkPresetVehicle(key);
        if (vehicle == 0)
            continue;
        FEGarageCar car;
        // This marker makes the front-end lookups use vehicleKey in place of a separate front-end
        // key, see FrontEndInt.
        car.frontEndKey = FECarRecord::kFrontEndKeyFromVehicle;
        car.vehicleKey = vehicle;
        car.presetKey = key;
        car.handle = ReadAttribOr<int32_t>(Attrib::Gen::presetride::kClassKey, key, kPresetHandleKey, -1);
        car.stockType = type;
        mPresets.push_back(car);
    }
}

// Walks the same class as the preset scan but keeps what that one leaves out, so no collection can
// land in both lists.
void DataLinkCarSource::ScanStockCars()
{
    mStock.clear();
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* stock = db != nullptr ? db->GetClass(kStockClassKey) : nullptr;
    if (stock == nullptr)
        return;
    for (uint32_t key = stock->GetFirstCollection(); key != 0 && mStock.size() < kMaxStockCars;
         key = stock->GetNextCollection(key)) {
        const Attrib::Collection* collection = stock->GetCollection(key);
        // The preset rides (and their parent) are the garage's, not the dealer's.
        if (collection == nullptr || key == kPresetParentKey ||
            Attrib::Collection::GetKey(collection->GetParent()) == kPresetParentKey)
            continue;
        const int32_t type = ReadAttribOr<int32_t>(kStockClassKey, key, kTypeKey, 0);
        if (type == 2 || type == kUnlistedType)
            continue;
        // The const is cast away because the instance takes a mutable collection. The entry is
        // only read here.
        const Attrib::Instance entry(const_cast<Attrib::Collection*>(collection), nullptr);
        const Attrib::Attribute reference = entry.Get(kStockVehicleKey);
        // The size is checked before the cast below, since an attribute of another size would be
        // read as a reference that is not there.
        if (!reference.IsValid() || reference.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
            continue;
        const auto* ref = static_cast<const Attrib::RefSpec*>(reference.GetElementPointer(0));
        const Attrib::Class* vehicles = ref != nullptr ? db->GetClass(ref->GetClassKey()) : nullptr;
        if (vehicles == nullptr || ref->GetCollectionKey() == 0 || vehicles->GetCollection(ref->GetCollectionKey()) == nullptr)
            continue;
        // Only a car the front end can show is sold.
        int32_t shownType = -1;
        bool selectable = false;
        // Only the success of the lookup counts: the two values are dropped, and a car whose
        // selectable flag is 0 is still listed.
        if (!FrontEndInfo(FECarRecord::kFrontEndKeyFromVehicle, ref->GetCollectionKey(), &shownType, &selectable))
            continue;
        FEGarageCar car;
        car.frontEndKey = FECarRecord::kFrontEndKeyFromVehicle;
        car.vehicleKey = ref->GetCollectionKey();
        car.stockType = type;
        // The preset key and handle keep their defaults, as a stock car has neither.
        mStock.push_back(car);
    }
}

// Must be called before GetCar for the same kind, because this is where the lists are filled. Each
// call scans again, so it also picks up changes in the attribute database. Kinds other than stock
// and preset count 0.
int32_t DataLinkCarSource::CarCount(int32_t kind)
{
    if (kind == kStock) {
        ScanStockCars();
        return static_cast<int32_t>(mStock.size());
    }
    if (kind != kPreset)
        return 0;
    ScanPresetRides();
    return static_cast<int32_t>(mPresets.size());
}

// Reads the list of the last CarCount call without scanning. Before the first count the list is
// empty and every index is refused.
bool DataLinkCarSource::GetCar(int32_t kind, int32_t index, FEGarageCar* car)
{
    const std::vector<FEGarageCar>* list = kind == kPreset ? &mPresets : kind == kStock ? &mStock : nullptr;
    // A negative index is refused before the cast to size_t, which would turn it into a huge
    // value.
    if (list == nullptr || car == nullptr || index < 0 || static_cast<size_t>(index) >= list->size())
        return false;
    *car = (*list)[size_t(index)];
    return true;
}

bool DataLinkCarSource::FrontEndInfo(uint32_t frontEndKey, uint32_t vehicleKey, int32_t* type, bool* selectable)
{
    int32_t shownType = -1;
    int32_t flag = 0;
    // Both integers must be readable before either output is written, so a failed call leaves the
    // caller's values alone. Either output may be null when the caller does not need it.
    if (!DataLinkCarData::FrontEndInt(frontEndKey, vehicleKey, DataLinkCarData::kFrontEndTypeOffset, &shownType) ||
        !DataLinkCarData::FrontEndInt(frontEndKey, vehicleKey, DataLinkCarData::kFrontEndSelectableOffset, &flag))
        return false;
    if (type != nullptr)
        *type = shownType;
    if (selectable != nullptr)
        *selectable = flag != 0;
    return true;
}

void DataLinkCarData::Install(DataLinkCarData* data) { Seam<IDALCarData>::Install(data); }

int32_t DataLinkCarData::Tier(const FECarRecord& car)
{
    // A vehicle the database does not hold has no tier (its class's default is not read for it).
    static const uint32_t vehicles = Attrib::StringToKey("pvehicle");
    static const uint32_t tier = Attrib::StringToKey("tier");
    // The collection is looked up explicitly first, so that 0 is returned for an unknown vehicle
    // without reading the attribute at all.
    if (car.vehicleKey == 0 || Attrib::FindCollection(vehicles, car.vehicleKey) == nullptr)
        return 0;
    return ReadAttribOr<int32_t>(vehicles, car.vehicleKey, tier, 0);
}

// Shared by price, class and selectable lookups, so they all resolve a car's key the same way. The
// output is written only on success.
bool DataLinkCarData::FrontEndInt(uint32_t frontEndKey, uint32_t vehicleKey, uint32_t offset, int32_t* out)
{
    // Key 0 after this choice means no car, and the class is then not looked up. For example, the
    // marker with vehicle key 0 gives false.
    const uint32_t key = frontEndKey == FECarRecord::kFrontEndKeyFromVehicle ? vehicleKey : frontEndKey;
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* frontend = db != nullptr && key != 0 ? db->GetClass(kFrontEndClassKey) : nullptr;
    // A class whose layout ends before the integer holds none (its collections' layouts are that long).
    if (frontend == nullptr || frontend->GetLayoutSize() < offset + sizeof(int32_t))
        return false;
    const Attrib::Collection* collection = frontend->GetCollection(key);
    const void* layout = collection != nullptr ? collection->GetLayout() : nullptr;
    if (layout == nullptr)
        return false;
    // Copied bytewise, so the layout needs no particular alignment. The size test above keeps the
    // read inside: offset 12 needs a layout of at least 16 bytes.
    std::memcpy(out, static_cast<const uint8_t*>(layout) + offset, sizeof *out);
    return true;
}

// A price of 0 also stands for a car without front-end attributes, so callers cannot tell the two
// apart from this result.
int32_t DataLinkCarData::FrontEndPrice(const FECarRecord& car)
{
    int32_t price = 0;
    return FrontEndInt(car.frontEndKey, car.vehicleKey, kFrontEndPriceOffset, &price) ? price : 0;
}

bool DataLinkCarData::Names(const FECarRecord& car, DALCarNames* names)
{
    const uint32_t key = car.frontEndKey == FECarRecord::kFrontEndKeyFromVehicle ? car.vehicleKey : car.frontEndKey;
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* frontend = db != nullptr && key != 0 ? db->GetClass(kFrontEndClassKey) : nullptr;
    const Attrib::Collection* collection = frontend != nullptr ? frontend->GetCollection(key) : nullptr;
    if (collection == nullptr || names == nullptr)
        return false;
    static const uint32_t textType = Attrib::StringToKey("Qv::Reflection::Text");
    const Attrib::Instance attributes(const_cast<Attrib::Collection*>(collection), nullptr);
    // Gives the attribute's string pointer, or null when the attribute is missing or not of the
    // text type. The type test matters because the element's bytes are then taken as a pointer.
    auto text = [&](uint32_t attribute) -> const char* {
        const Attrib::Attribute a = attributes.Get(attribute);
        if (!a.IsValid() || a.GetType() != textType)
            return nullptr;
        // A text value too short to hold its pointer names nothing.
        const void* p = Attrib::Gen::gameplay::ElementOfSize(attributes, attribute, 0, sizeof(const char*));
        const char* name = nullptr;
        if (p != nullptr)
            std::memcpy(&name, p, sizeof name);
        return name;
    };
    static const uint32_t manufacturerKey = Attrib::StringToKey("manufacturer");
    static const uint32_t modelKey = Attrib::StringToKey("model");
    const char* manufacturer = text(manufacturerKey);
    const char* model = text(modelKey);
    // Both texts are checked before the record is touched, so a false result never leaves a
    // half-filled name.
    if (manufacturer == nullptr || model == nullptr || manufacturer[0] == '\0' || model[0] == '\0')
        return false;
    names->vehicleName = "";
    names->manufacturer = manufacturer;
    names->model = model;
    return true;
}

int32_t DataLinkCarData::CarClass(const FECarRecord& car)
{
    int32_t type = -1;
    // Types outside 0 to 3 are treated like missing attributes: a stored 3 is returned as 3, a
    // stored 4 becomes -1.
    return FrontEndInt(car.frontEndKey, car.vehicleKey, kFrontEndTypeOffset, &type) && type >= 0 && type <= 3 ? type : -1;
}

int32_t DataLinkCarData::CarTypeFromHash(uint32_t nameHash)
{
    // The car part database numbers no car type 0; the car commands take -1 for none.
    const int32_t type = CarPartDatabase::GetCarTypeFromHash(nameHash);
    return type != 0 ? type : -1;
}

bool DataLinkCarData::PresetRide(uint32_t presetKey, DALPresetRide* ride)
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* rides = db != nullptr ? db->GetClass(Attrib::Gen::presetride::kClassKey) : nullptr;
    // The caller's record is reset only after these checks, so it is unchanged when the result is
    // false.
    if (rides == nullptr || rides->GetCollection(presetKey) == nullptr || ride == nullptr)
        return false;
    *ride = DALPresetRide{};
    const Attrib::Instance preset(rides->GetCollection(presetKey), nullptr);
    ride->partCount = static_cast<int32_t>(preset.Get(PresetRideKeys::kInstalledParts).GetLength());
    return true;
}

// Builds one entry of the list whose length PresetRide reports, so callers can walk index from 0
// up to that part count. The vehicle is not checked against the preset; the caller supplies the
// car type.
bool DataLinkCarData::BuildCarPart(uint32_t presetKey, int32_t index, int32_t carType, FEInstalledPart* part,
                                   int32_t* slot)
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* rides = db != nullptr ? db->GetClass(Attrib::Gen::presetride::kClassKey) : nullptr;
    const Attrib::Collection* collection = rides != nullptr ? rides->GetCollection(presetKey) : nullptr;
    if (collection == nullptr || index < 0 || part == nullptr || slot == nullptr)
        return false;
    const Attrib::Instance preset(const_cast<Attrib::Collection*>(collection), nullptr);
    const Attrib::Attribute parts = preset.Get(PresetRideKeys::kInstalledParts);
    // Elements longer than the entry struct are accepted and only their leading bytes are used.
    // Shorter ones are refused, since the copy below would run past their end.
    const void* element = parts.IsValid() && parts.GetTypeDesc().GetSize() >= sizeof(PresetInstalledPart)
                              ? parts.GetElementPointer(static_cast<uint32_t>(index))
                              : nullptr;
    if (element == nullptr)
        return false;
    PresetInstalledPart entry;
    std::memcpy(&entry, element, sizeof entry);
    // The entry's part index is its level word; the builder finds the slot listing the collection.
    return BuildPackagePart(entry.refCollectionKey, entry.upgradeLevel, static_cast<uint32_t>(carType), part, slot);
}

namespace {

using Physics::Info::kPerformanceValues;
using Physics::Info::PerformanceTable;
namespace Upg = Physics::Upgrades;

constexpr uint32_t kStatBoostSize = Physics::Upgrades::kStatBoostSize;

// The vehicle record of a pvehicle key (unbound when there is none).
Attrib::Instance Vehicle(uint32_t vehicleKey)
{
    // Key 0 skips the lookup and gives an unbound instance, which RateCurrent detects by its null
    // collection.
    Attrib::Collection* c = vehicleKey != 0 ? Attrib::FindCollection(Upg::Keys::PVehicle(), vehicleKey) : nullptr;
    return Attrib::Instance(c, nullptr);
}

// The car's current physics rated in the class vehicles are rated in at creation; false (and a
// cleared table) for a key that names no vehicle.
bool RateCurrent(uint32_t vehicleKey, PerformanceTable* out)
{
    *out = PerformanceTable{};
    const Attrib::Instance vehicle = Vehicle(vehicleKey);
    if (vehicle.GetCollection() == nullptr)
        return false;
    Physics::Info::CorrectedPerformance rating;
    rating.Compute(vehicle);
    *out = rating.GetTable();
    return true;
}

// Copies as many values as both tables hold. Any further entries of the target keep what the
// caller put there, so callers clear it first.
void CopyTable(const std::array<float, kPerformanceValues>& from, float* to)
{
    for (int i = 0; i < kPerformanceValues && i < DALRatingTable::kEntries; ++i)
        to[i] = from[size_t(i)];
}

// The strongest car of the game in the class: 1 at every normalised index, the raw values at the
// better end of each range.
void TopOfTheRanges(int cls, DALRatingTable* out)
{
    const Physics::Info::PerformanceRanges& ranges = Physics::Info::GlobalPerformanceRanges();
    for (int i = 0; i < DALRatingTable::kEntries; ++i) {
        const Physics::Info::ValueRange r = ranges.Get(cls, i);
        // The better end depends on the index: with a range of 3 to 9, the top value is 9 where
        // higher is better and 3 where lower is better.
        out->a[i] = Physics::Info::HigherIsBetter(i) ? r.high : r.low;
        out->b[i] = 1.0f;
    }
    out->count = DALRatingTable::kEntries;
}

// Element `index` of a reference array, or null when the attribute is missing, holds no
// references or has no such element.
const Attrib::RefSpec* ReferenceAt(const Attrib::Attribute& a, uint32_t index)
{
    // The index is tested here, so callers may pass a kit number straight from a car record.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec) || index >= a.GetLength())
        return nullptr;
    return static_cast<const Attrib::RefSpec*>(a.GetElementPointer(index));
}

} // namespace

bool DataLinkCarData::FillRide(const FECarRecord& car, DALRide* ride)
{
    *ride = DALRide{};
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECustomizationRecord* record = db != nullptr ? db->GetCarCustomization(car) : nullptr;
    // Having no record is not a failure: the ride stays cleared and the result is still true.
    if (record == nullptr)
        return true; // a stock car: no parts
    ride->carType = static_cast<int32_t>(record->data.carType);
    for (int slot = 0; slot < DALRide::kSlots; ++slot) {
        const FEInstalledPart& part = record->data.installedParts[slot];
        ride->parts[slot] = part.collectionKey;
        // The installed part's upgrade level serves as the ride's kit number.
        ride->kits[slot] = static_cast<uint16_t>(part.upgradeLevel);
    }
    return true;
}

void DataLinkCarData::RateRide(uint32_t vehicleKey, int32_t, const DALRide&, DALCorrectedPerformance* out)
{
    // The parts count through their upgrade lists (GetSliderStats adds them between the two bound
    // tables), so the car is rated as it stands, without them.
    *out = DALCorrectedPerformance{};
    PerformanceTable car;
    // The output was already cleared, so an unknown vehicle leaves empty tables.
    if (!RateCurrent(vehicleKey, &car))
        return;
    // The car's own rating goes out twice: as the result itself and as the first bound table, the
    // starting point for upgrades.
    CopyTable(car.v, out->a);
    CopyTable(car.n, out->b);
    CopyTable(car.v, out->r1.a);
    CopyTable(car.n, out->r1.b);
    out->r1.count = DALRatingTable::kEntries;
    // The second table uses the class the car was rated in, so both ends are on one scale. With a
    // normalised 0.6 against the top's 1, an upgrade amount of 0.5 moves the figure to 0.8.
    TopOfTheRanges(car.cls, &out->r2);
}

// Gives only the car's own table, without the class's top. The ride is ignored here as it is in
// RateRide.
void DataLinkCarData::RateTuning(uint32_t vehicleKey, const DALRide&, DALRatingTable* out)
{
    *out = DALRatingTable{};
    PerformanceTable car;
    if (!RateCurrent(vehicleKey, &car))
        return;
    CopyTable(car.v, out->a);
    CopyTable(car.n, out->b);
    out->count = DALRatingTable::kEntries;
}

void DataLinkCarData::RateVehicle(uint32_t vehicleKey, int32_t, DALCorrectedPerformance* out)
{
    // An empty ride is enough because RateRide does not look at the parts.
    RateRide(vehicleKey, 0, DALRide{}, out);
}

// Follows a chain: the part's collection, its physics reference at the kit number, then that
// collection's stat boosts. A break at any link returns 0 and leaves the output untouched.
int32_t DataLinkCarData::PartUpgrades(uint32_t part, uint16_t kit, DALUpgrade* out, int32_t capacity)
{
    if (part == 0 || out == nullptr || capacity <= 0)
        return 0;
    const Attrib::Instance record(Attrib::FindCollection(Upg::Keys::kCarPart, part), nullptr);
    if (record.GetCollection() == nullptr)
        return 0;
    // The kit is an index into the reference array: with three references, kits 0 to 2 resolve and
    // kit 3 yields no upgrades.
    const Attrib::RefSpec* physicsRef = ReferenceAt(record.Get(Upg::Keys::kPhysics), kit);
    if (physicsRef == nullptr)
        return 0;
    const Attrib::Instance physics(*physicsRef, nullptr);
    if (physics.GetCollection() == nullptr)
        return 0;
    const Attrib::Attribute boosts = physics.Get(Upg::Keys::kStatBoosts);
    if (!boosts.IsValid() || boosts.GetTypeDesc().GetSize() < kStatBoostSize)
        return 0;
    int32_t n = 0;
    // The capacity limits written entries. With five readable boosts and room for three, the first
    // three are stored, 3 is returned and the rest are dropped without notice.
    for (uint32_t i = 0, count = boosts.GetLength(); i < count && n < capacity; ++i) {
        const auto* e = static_cast<const uint8_t*>(boosts.GetElementPointer(i));
        // A skipped element takes no output place, so the entries stay packed and the returned
        // count is exact.
        if (e == nullptr)
            continue;
        uint32_t index;
        float amount;
        // Each boost starts with a 32-bit rating index followed by a float amount. Copying them
        // out avoids relying on the element's alignment.
        std::memcpy(&index, e, 4);
        std::memcpy(&amount, e + 4, 4);
        out[n++] = DALUpgrade{static_cast<int32_t>(index), amount};
    }
    return n;
}
