#include "game/data/dal/FEPlayerCarDB.h"

#include "game/data/dal/DALManager.h"

#include <cmath>
#include <cstring>

namespace {

FEPlayerCarDB* gPlayerCarDB = nullptr;

constexpr int32_t kValueSettableWord = 12010;
constexpr int kMaxBuiltCars = 180;

void FreeCarRecord(FECarRecord& car)
{
    std::memset(&car, 0, sizeof(car));
    car.handle = -1;
    car.customizationIndex = FEPlayerCarDB::kNoIndex;
    car.careerIndex = FEPlayerCarDB::kNoIndex;
}

void FreeCustomizationRecord(FECustomizationRecord& record)
{
    std::memset(&record, 0, sizeof(record));
    record.partListHead = FEPartNode::kEnd;
}

void FreeCareerRecord(FECareerRecord& record)
{
    std::memset(&record, 0, sizeof(record));
    record.ownIndex = FEPlayerCarDB::kNoIndex;
}

void FreeNode(FEPartNode& node)
{
    node.key = -1;
    node.next = FEPartNode::kEnd;
    node.value = 0;
    node.flags = 0;
    std::memset(node.padding, 0, sizeof(node.padding));
}

bool SamePart(const FEPartNode& node, int32_t key, uint16_t value, bool bit0)
{
    return node.key == key && (node.value & FEPartNode::kValueMask) == (value & FEPartNode::kValueMask) &&
           ((node.flags & 1) != 0) == bit0;
}

} // namespace

FEPlayerCarDB* GetPlayerCarDB() { return gPlayerCarDB; }

FEPlayerCarDB* SetPlayerCarDB(FEPlayerCarDB* db)
{
    FEPlayerCarDB* previous = gPlayerCarDB;
    gPlayerCarDB = db;
    return previous;
}

uint32_t FECarDBChecksum(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t h = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != 0)
            h = h * 33u + bytes[i];
    return h;
}

// ---- career records ----

float FECareerRecord::ClampLevel(float value)
{
    if (!(value >= 1.0f)) // below 1, and a value that is not a number
        return 1.0f;
    if (value >= 6.0f)
        return 5.999f;
    return value;
}

void FECareerRecord::SetLevel(float value) { level = ClampLevel(value); }
float FECareerRecord::GetLevel() const { return ClampLevel(level); }

// ---- lookups ----

FECarRecord* FEPlayerCarDB::GetCarRecord(int32_t handle)
{
    if (handle == -1)
        return nullptr;
    for (FECarRecord& car : cars)
        if (car.handle == handle)
            return &car;
    return nullptr;
}

FECarRecord* FEPlayerCarDB::FindCarByFrontEndKey(uint32_t frontEndKey)
{
    for (FECarRecord& car : cars)
        if (car.InUse() && car.frontEndKey == frontEndKey)
            return &car;
    return nullptr;
}

FECarRecord* FEPlayerCarDB::FindCarByKey(uint32_t vehicleKey)
{
    for (FECarRecord& car : cars)
        if (car.InUse() && car.vehicleKey == vehicleKey && (car.flags & FECarRecord::kFlagLookup) != 0)
            return &car;
    return nullptr;
}

FECarRecord* FEPlayerCarDB::FindCarByKeyFlags(uint32_t presetKey)
{
    for (FECarRecord& car : cars)
        if (car.InUse() && car.presetKey == presetKey &&
            (car.flags & (FECarRecord::kFlagStockKind1 | FECarRecord::kFlagStockKind0)) != 0)
            return &car;
    return nullptr;
}

FECarRecord* FEPlayerCarDB::GetCarByIndex(int32_t index)
{
    return index >= 0 && index < kCarRecords ? &cars[index] : nullptr;
}

FECustomizationRecord* FEPlayerCarDB::GetCustomization(int32_t index)
{
    return index >= 0 && index < kCustomizationRecords ? &customizations[index] : nullptr;
}

FECareerRecord* FEPlayerCarDB::GetTuning(int32_t index)
{
    if (index < 0 || index >= kCareerRecords || !careers[index].InUse())
        return nullptr;
    return &careers[index];
}

FECustomizationRecord* FEPlayerCarDB::GetCarCustomization(const FECarRecord& car)
{
    return GetCustomization(car.customizationIndex);
}

FECareerRecord* FEPlayerCarDB::GetCarCareerRecord(const FECarRecord& car) { return GetTuning(car.careerIndex); }

bool FEPlayerCarDB::IsClass(uint32_t flags, uint32_t mask)
{
    const uint32_t both = flags & mask;
    return (both & 0xFFFF0000u) != 0 && (both & 0x0000FFFFu) != 0;
}

int FEPlayerCarDB::CountCustomizableCars() const
{
    int count = 0;
    for (const FECarRecord& car : cars)
        if (car.InUse() && (car.flags & 0xF0000u) != 0 && (car.flags & FECarRecord::kFlagCustomizable) != 0 &&
            (car.flags & FECarRecord::kFlagNotCounted) == 0)
            ++count;
    return count;
}

int FEPlayerCarDB::CountCarsOfMask(uint32_t mask) const
{
    int count = 0;
    for (const FECarRecord& car : cars)
        if (car.InUse() && IsClass(car.flags, mask))
            ++count;
    return count;
}

uint32_t FEPlayerCarDB::ComputeChecksum() const { return FECarDBChecksum(this, kSize); }

// ---- changes ----

void FEPlayerCarDB::RecomputeFlags(FECarRecord& car)
{
    car.customizationIndex = kNoIndex;
    car.careerIndex = kNoIndex;
    car.flags = 0;
    car.flagByte = 0;
    if (!car.InUse())
        return;
    int32_t type = -1;
    bool selectable = false;
    Seam<IFECarSource>::Get().FrontEndInfo(car.frontEndKey, car.vehicleKey, &type, &selectable);
    if (type >= 0 && type <= 3)
        car.flags |= 0x10000u << type;
    car.flags |= (type >= 0 && type <= 2 && selectable) ? FECarRecord::kFlagLookup : FECarRecord::kFlagNotSelectable;
}

void FEPlayerCarDB::FillFromPreset(FECarRecord& car, uint32_t frontEndKey, uint32_t vehicleKey, uint32_t presetFlags,
                                   uint32_t presetKey)
{
    car.frontEndKey = frontEndKey;
    car.vehicleKey = vehicleKey;
    car.flags = presetFlags;
    car.presetKey = presetKey;
}

FECarRecord* FEPlayerCarDB::FirstFreeCar()
{
    for (FECarRecord& car : cars)
        if (!car.InUse())
            return &car;
    return nullptr;
}

bool FEPlayerCarDB::IsCustomizationFree(int32_t index) const
{
    if (index < 0 || index >= kCustomizationRecords)
        return false;
    for (const FECarRecord& car : cars)
        if (car.InUse() && car.customizationIndex == index)
            return false;
    return true;
}

FECustomizationRecord* FEPlayerCarDB::AllocateCustomization()
{
    for (int i = 0; i < kCustomizationRecords; ++i) {
        if (!IsCustomizationFree(i))
            continue;
        FECustomizationRecord& record = customizations[i];
        FreePartList(record);
        FreeCustomizationRecord(record);
        return &record;
    }
    return nullptr;
}

FECareerRecord* FEPlayerCarDB::AllocateCareerRecord()
{
    for (int i = 0; i < kCareerRecords; ++i) {
        FECareerRecord& record = careers[i];
        if (record.InUse())
            continue;
        std::memset(&record, 0, sizeof(record));
        record.ownIndex = static_cast<uint8_t>(i);
        record.strikeLimit = 3;
        record.strikesUsed = 0;
        record.value4 = 0;
        record.byte12 = 1;
        return &record;
    }
    return nullptr;
}

void FEPlayerCarDB::BankCareerRecord(const FECareerRecord& record)
{
    totals.total16 += record.value16;
    totals.total20 = static_cast<uint16_t>(totals.total20 + record.value20);
    totals.total22 = static_cast<uint16_t>(totals.total22 + record.value22);
    totals.total24 += record.value24;
    totals.total28 += record.value28;
    totals.total4 = static_cast<uint16_t>(totals.total4 + record.value4);
    for (int kind = 0; kind < FECareerRecord::kInfractionKinds; ++kind)
        totals.lifetimeInfractions[kind] = static_cast<uint16_t>(
            totals.lifetimeInfractions[kind] + record.lifetimeInfractions[kind]);
}

// ---- part lists (every walk ends within the pool's size) ----

bool FEPlayerCarDB::AddPart(FECustomizationRecord& record, int32_t key, uint16_t value, bool bit0)
{
    if (key == -1)
        return false;
    uint16_t last = FEPartNode::kEnd;
    uint16_t at = record.partListHead;
    for (int steps = 0; at < kPartNodes && steps < kPartNodes; ++steps) {
        if (SamePart(parts[at], key, value, bit0))
            return true;
        last = at;
        at = parts[at].next;
    }
    for (int i = 0; i < kPartNodes; ++i) {
        FEPartNode& node = parts[i];
        if (node.key != -1)
            continue;
        node.key = key;
        node.next = FEPartNode::kEnd;
        node.value = static_cast<uint16_t>((node.value & ~FEPartNode::kValueMask) | (value & FEPartNode::kValueMask));
        node.flags = bit0 ? 1 : 0;
        if (last == FEPartNode::kEnd)
            record.partListHead = static_cast<uint16_t>(i);
        else
            parts[last].next = static_cast<uint16_t>(i);
        return true;
    }
    return false;
}

int FEPlayerCarDB::FindPart(const FECustomizationRecord& record, int32_t key, uint16_t value, bool bit0) const
{
    uint16_t at = record.partListHead;
    for (int steps = 0; at < kPartNodes && steps < kPartNodes; ++steps) {
        if (SamePart(parts[at], key, value, bit0))
            return (parts[at].flags & 2) != 0 ? 1 : 0;
        at = parts[at].next;
    }
    return -1;
}

void FEPlayerCarDB::FreePartList(FECustomizationRecord& record)
{
    uint16_t at = record.partListHead;
    for (int steps = 0; at < kPartNodes && steps < kPartNodes; ++steps) {
        const uint16_t next = parts[at].next;
        FreeNode(parts[at]);
        at = next;
    }
    record.partListHead = FEPartNode::kEnd;
}

int FEPlayerCarDB::PartListLength(const FECustomizationRecord& record) const
{
    int length = 0;
    uint16_t at = record.partListHead;
    for (; at < kPartNodes && length < kPartNodes; ++length)
        at = parts[at].next;
    return length;
}

int FEPlayerCarDB::PartListPrice(const FECustomizationRecord& record, int (*priceOf)(int32_t, uint16_t)) const
{
    if (priceOf == nullptr)
        return 0;
    int total = 0;
    uint16_t at = record.partListHead;
    for (int steps = 0; at < kPartNodes && steps < kPartNodes; ++steps) {
        const FEPartNode& node = parts[at];
        if ((node.flags & 2) == 0)
            total += priceOf(node.key, static_cast<uint16_t>(node.value & FEPartNode::kValueMask));
        at = node.next;
    }
    return total;
}

int FEPlayerCarDB::FreePartNodes() const
{
    int count = 0;
    for (const FEPartNode& node : parts)
        if (node.key == -1)
            ++count;
    return count;
}

// ---- whole database ----

void FEPlayerCarDB::Reset()
{
    for (FECarRecord& car : cars)
        FreeCarRecord(car);
    for (FECustomizationRecord& record : customizations)
        FreeCustomizationRecord(record);
    for (FECareerRecord& record : careers)
        FreeCareerRecord(record);
    for (FEPartNode& node : parts)
        FreeNode(node);
    std::memset(&totals, 0, sizeof(totals));
    busy = 0;
    std::memset(padding, 0, sizeof(padding));
}

namespace {
// The database last built and its checksum then: while the two still match, nothing has changed it.
struct LastBuilt {
    const FEPlayerCarDB* db = nullptr;
    uint32_t checksum = 0;
} gLastBuilt;
} // namespace

void FEPlayerCarDB::Build()
{
    // 1. Everything free; the database is busy while it is built.
    Reset();
    busy = 1;

    IFECarSource& source = Seam<IFECarSource>::Get();
    int added = 0;
    // A dealer's stock car keeps its recomputed flags (its front-end class, and the lookup bit the
    // dealer lists it by) under its stock kind; a preset ride's are its stock kind alone.
    enum class Flags { kRecomputed, kStock, kPreset };
    auto addCar = [this, &added](const FEGarageCar& entry, Flags how) {
        FECarRecord* car = nullptr;
        if (how == Flags::kStock) {
            // The dealer's stock fills the table from its end, so that the garage's own cars (the
            // preset rides, the career's cars and every car made later) keep the first handles.
            for (size_t i = kCarRecords; car == nullptr && i-- > 0;)
                if (!cars[i].InUse())
                    car = &cars[i];
            if (car != nullptr)
                car->handle = static_cast<int32_t>(car - cars);
        } else if (entry.handle == -1) {
            car = FirstFreeCar();
            if (car != nullptr)
                car->handle = static_cast<int32_t>(car - cars);
        } else if (GetCarRecord(entry.handle) == nullptr) {
            car = FirstFreeCar();
            if (car != nullptr)
                car->handle = entry.handle;
        }
        if (car == nullptr)
            return;
        car->frontEndKey = entry.frontEndKey;
        car->vehicleKey = entry.vehicleKey;
        car->presetKey = entry.presetKey;
        RecomputeFlags(*car);
        const uint32_t kind = (entry.stockType == 0 ? FECarRecord::kFlagStockKind0 : FECarRecord::kFlagStockKind1) | 0xF0000u;
        if (how == Flags::kStock)
            car->flags |= kind;
        else if (how == Flags::kPreset)
            car->flags = kind;
        ++added;
    };
    // 2. Stock cars and 3. preset rides, at most 180 cars in all.
    for (int32_t kind : {IFECarSource::kStock, IFECarSource::kPreset}) {
        const int32_t count = source.CarCount(kind);
        for (int32_t i = 0; i < count && added < kMaxBuiltCars; ++i) {
            FEGarageCar entry;
            if (!source.GetCar(kind, i, &entry))
                continue;
            if (kind == IFECarSource::kStock)
                entry.handle = -1;
            addCar(entry, kind == IFECarSource::kStock ? Flags::kStock : Flags::kPreset);
        }
    }
    // 4. Career cars.
    const int32_t careerCount = source.CarCount(IFECarSource::kCareer);
    for (int32_t i = 0; i < careerCount; ++i) {
        FEGarageCar entry;
        if (!source.GetCar(IFECarSource::kCareer, i, &entry))
            continue;
        entry.handle = -1;
        entry.presetKey = 0;
        addCar(entry, Flags::kRecomputed);
    }
    // 5. Totals.
    std::memset(&totals, 0, sizeof(totals));
    totals.word40 = -1;
    totals.word44 = 0;
    // 6. The save manager's reference checksum, taken once.
    DALManager& manager = DALManager::Get();
    int32_t reference = -1;
    if (manager.GetInt(kValueSettableWord, &reference, -1, -1, -1) && reference == 0)
        manager.SetInt(kValueSettableWord, static_cast<int32_t>(ComputeChecksum()), -1, -1, -1);
    // 7. Done.
    busy = 0;
    gLastBuilt = {this, ComputeChecksum()};
}

bool FEPlayerCarDB::RebuildIfAsBuilt()
{
    if (gLastBuilt.db != this || gLastBuilt.checksum != ComputeChecksum())
        return false;
    // The save manager's reference is retaken when it was this build's.
    DALManager& manager = DALManager::Get();
    int32_t reference = 0;
    if (manager.GetInt(kValueSettableWord, &reference, -1, -1, -1) && static_cast<uint32_t>(reference) == gLastBuilt.checksum)
        manager.SetInt(kValueSettableWord, 0, -1, -1, -1);
    Build();
    return true;
}

uint32_t FEPlayerCarDB::PresetNameKey(int32_t customizationIndex) const
{
    for (const FECarRecord& car : cars)
        if (car.InUse() && car.customizationIndex == customizationIndex)
            return car.presetKey;
    return 0;
}

void FEPlayerCarDB::Save(void* out) const
{
    std::memcpy(out, this, kSize);
    // The preset name is a pointer in memory: never part of the block.
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int i = 0; i < kCustomizationRecords; ++i)
        std::memset(bytes + offsetof(FEPlayerCarDB, customizations) + i * sizeof(FECustomizationRecord) +
                        offsetof(FECustomizationRecord, data) + offsetof(FECustomizationData, presetName),
                    0, sizeof(uint32_t));
}

bool FEPlayerCarDB::Load(const void* data, size_t length)
{
    if (data == nullptr || length != kSize)
        return false;
    std::memcpy(static_cast<void*>(this), data, kSize);
    for (FECustomizationRecord& record : customizations)
        record.data.presetName = 0;
    // Indices that name no record read as none.
    for (FECarRecord& car : cars) {
        if (car.customizationIndex >= kCustomizationRecords)
            car.customizationIndex = kNoIndex;
        if (car.careerIndex >= kCareerRecords)
            car.careerIndex = kNoIndex;
    }
    busy = 0;
    return true;
}
