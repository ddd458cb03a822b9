// The paints of a ride (paint slots, their painted-part flags, stock paints) and the resolution of
// a part usage's light material.
#include "game/render/cars/CarPartMaterial.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/device/materials/eLightMaterial.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kStockPaintListKey = 0x0F11EE0B;
constexpr size_t kStockPaintElementSize = 32;

// Stock paint slots are read from data and may be any 32-bit value, so the paint code tests a slot
// here before indexing PaintSet, Paints or RenderHandles.
bool PaintSlotOk(int slot) { return slot >= 0 && slot < kNumPaintSlots; }

// The stock paint list of the car type's attributes: 32-byte elements {slot, paint key, swatch,
// shade A, shade B, ...}.
bool ReadStockPaints(uint32_t carTypeKey, std::vector<RideStockPaint>* out)
{
    // An unknown car type key gives a null record, which skips the attribute lookup and ends in
    // the same false as a car without a collection.
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    Attrib::Collection* car =
        record != nullptr ? Attrib::FindCollection(kCarVisualsClassKey, CarAttributesKey(record->name)) : nullptr;
    if (car == nullptr)
        return false;
    const Attrib::Instance attributes(car, nullptr);
    const Attrib::Attribute list = attributes.Get(kStockPaintListKey);
    // Elements may be larger than 32 bytes but not smaller; the reads below use the first 20 bytes
    // of each.
    if (!list.IsValid() || list.GetTypeDesc().GetSize() < kStockPaintElementSize)
        return false;
    for (uint32_t i = 0, n = list.GetLength(); i < n; ++i) {
        const auto* e = static_cast<const uint8_t*>(list.GetElementPointer(i));
        // A missing element ends the list early, yet the entries already read are kept and the
        // result is still true.
        if (e == nullptr)
            break;
        RideStockPaint p;
        // Copying byte by byte with memcpy puts no alignment demand on the element data.
        std::memcpy(&p.slot, e + 0, 4);
        std::memcpy(&p.paintKey, e + 4, 4);
        std::memcpy(&p.swatch, e + 8, 4);
        std::memcpy(&p.shadeA, e + 12, 4);
        std::memcpy(&p.shadeB, e + 16, 4);
        out->push_back(p);
    }
    return true;
}

// The key of the car type's default paint name, upper-cased (0: the car type names none).
uint32_t DefaultPaintKey(uint32_t carTypeKey)
{
    const char* name = Seam<IRideInfoData>::Get().GetDefaultPaintName(carTypeKey);
    if (name == nullptr || name[0] == '\0')
        return 0;
    char upper[64];
    // Leaves room for the terminator: a name longer than 63 characters is cut before it is hashed.
    const size_t n = strnlen(name, sizeof upper - 1);
    for (size_t i = 0; i < n; ++i)
        upper[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    upper[n] = '\0';
    return bStringHash(upper);
}

// Clamps, then truncates without rounding: 0.5 gives 127.5 and so 127, while 1.2 gives 255.
uint8_t ColourByte(float v) { return uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

// A float truncated to 32 bits as the packing does: outside the range it is 0x80000000.
uint32_t TruncatedByte(float v)
{
    // Written as a negated test so that NaN, which fails both comparisons, is caught too; casting
    // such values to int32_t would be undefined. The low byte of 0x80000000 is 0.
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return 0x80000000u & 0xFFu;
    return uint32_t(int32_t(v)) & 0xFFu;
}

} // namespace

// ---- paints ----

const CarPaint* RideInfo::GetPaint(int paintSlot) const
{
    return PaintSlotOk(paintSlot) && PaintSet[size_t(paintSlot)] == 1 ? &Paints[size_t(paintSlot)] : nullptr;
}

void RideInfo::SetPaint(int paintSlot, uint32_t paintKey, uint32_t swatch, float shadeA, float shadeB)
{
    if (!PaintSlotOk(paintSlot))
        return;
    bool built;
    if (PaintSet[size_t(paintSlot)] != 0) {
        // In place, keeping the material object the render side points at.
        built = Paints[size_t(paintSlot)].Set(paintKey, swatch, shadeA, shadeB, true, PaintStyle);
    } else {
        // Built in a temporary first, so a key without a material never overwrites what Paints
        // holds for this slot.
        const CarPaint paint(paintKey, swatch, shadeA, shadeB, PaintStyle);
        built = paint.material != nullptr;
        if (built)
            Paints[size_t(paintSlot)] = paint;
    }
    // A paint key that does not resolve leaves the slot without paint.
    PaintSet[size_t(paintSlot)] = built ? 1 : 0;
    UpdatePaintBits(paintSlot, built);
}

// Stores a finished paint by copy, or clears the slot on null. Clearing only drops the PaintSet
// flag; the old CarPaint stays in Paints, so readers must test the flag first. The paint's
// material is not checked here: ApplyStockPaints does that before calling.
void RideInfo::StorePaint(int paintSlot, const CarPaint* paint)
{
    if (!PaintSlotOk(paintSlot))
        return;
    if (paint != nullptr) {
        Paints[size_t(paintSlot)] = *paint;
        PaintSet[size_t(paintSlot)] = 1;
    } else {
        PaintSet[size_t(paintSlot)] = 0;
    }
    UpdatePaintBits(paintSlot, paint != nullptr);
}

// Mirrors a slot's painted state into the installed parts. Several paint rows can share one paint
// slot, so the whole table is walked. Only parts valid at this moment are changed; a part
// installed later does not get its bits from this call.
void RideInfo::UpdatePaintBits(int paintSlot, bool set)
{
    for (int row = 0; row < kNumPaintRows; ++row) {
        if (GetPaintSlotOfPaintRow(row) != paintSlot)
            continue;
        const int partSlot = GetPartSlotOfPaintRow(row);
        CarPart& part = Parts[size_t(partSlot)];
        if (part.valid == 0)
            continue;
        // A row's usage number is the count of earlier rows with the same part slot. With two such
        // rows before it, usage is 2 and the bit is 12 + 2 = 14, or 0x4000.
        int usage = 0;
        for (int earlier = 0; earlier < row; ++earlier)
            usage += GetPartSlotOfPaintRow(earlier) == partSlot ? 1 : 0;
        const uint16_t bit = uint16_t(1u << (12 + usage));
        part.materialOptions = set ? uint16_t(part.materialOptions | bit) : uint16_t(part.materialOptions & ~bit);
    }
}

void RideInfo::ApplyStockPaints()
{
    // The data seam is asked first; the attribute list is the fallback. If neither supplies
    // entries, the loop does nothing and existing paints remain.
    std::vector<RideStockPaint> list;
    if (!Seam<IRideInfoData>::Get().GetStockPaints(CarType, &list))
        ReadStockPaints(CarType, &list);
    for (const RideStockPaint& entry : list) {
        const CarPaint paint(entry.paintKey, entry.swatch, entry.shadeA, entry.shadeB, PaintStyle);
        // StorePaint does its own range check, but the branch below writes PaintSet directly and
        // so needs the test itself.
        if (paint.material != nullptr)
            StorePaint(entry.slot, &paint);
        else if (PaintSlotOk(entry.slot)) {
            PaintSet[size_t(entry.slot)] = 0;
            UpdatePaintBits(entry.slot, false);
        }
    }
}

bool RideInfo::GetPaintValues(int paintSlot, float* amount, float* finish) const
{
    const CarPaint* paint = GetPaint(paintSlot);
    if (paint == nullptr)
        return false;
    *amount = paint->amount;
    *finish = paint->finish;
    return true;
}

// Changes amount and finish while keeping the slot's paint key and swatch. An unpainted slot is
// left alone, and neither PaintSet nor the parts' painted bits are touched.
void RideInfo::RebuildPaint(int paintSlot, float amount, float finish)
{
    if (!PaintSlotOk(paintSlot) || PaintSet[size_t(paintSlot)] == 0)
        return;
    CarPaint& paint = Paints[size_t(paintSlot)];
    const uint32_t key = paint.paint.GetCollectionKey();
    paint.Set(key, paint.swatchIndex, amount, finish, false, PaintStyle);
}

const eLightMaterial* RideInfo::GetPaintMaterial(int paintSlot) const
{
    if (!PaintSlotOk(paintSlot))
        return nullptr;
    if (PaintSet[size_t(paintSlot)] != 0)
        return Paints[size_t(paintSlot)].material;
    // Slot 10 has a material even when unpainted, the window one; other unpainted slots give null.
    if (paintSlot == 10)
        return FindPaintRecord(kWindowMaterialKey, true);
    return nullptr;
}

const eLightMaterial* RideInfo::GetResolvedMaterial(int paintSlot) const
{
    return PaintSlotOk(paintSlot) ? RenderHandles[size_t(paintSlot)] : nullptr;
}

// Picks the material of one usage and caches it in RenderHandles under its paint slot, where
// GetResolvedMaterial and GetBodyColour read it. Usages sharing a paint slot overwrite each other,
// so the last one resolved wins.
bool RideInfo::ResolvePartMaterial(int partSlot, int usage)
{
    const CarPart* part = GetInstalledPart(partSlot);
    if (part == nullptr || usage < 0 || usage > 3)
        return false;
    const int p = GetPaintSlotOfPart(partSlot, usage);
    if (p >= kNumPaintSlots)
        return false;
    const bool painted = PartUsagePainted(part->materialOptions, usage);
    const int code = PartFinishCode(part->materialOptions, usage);
    const eLightMaterial* result = nullptr;
    // A carbon-fibre finish wins over paint.
    if (!painted || code == 1) {
        // Order for the unpainted case: the finish's own material, then the paint of slot 0, then
        // the car's default paint. Slot 10 skips the body paint so that it falls through to the
        // window material.
        if (const uint32_t finishKey = GetFinishMaterialKey(code)) {
            result = FindPaintRecord(finishKey, true);
        } else if (p != 10 && PaintSet[0] != 0 && Paints[0].material != nullptr) {
            result = Paints[0].material;
        } else {
            uint32_t key;
            if (p == 10) {
                key = kWindowMaterialKey;
            } else {
                key = DefaultPaintKey(CarType);
                // The default name must also resolve to a record; otherwise the silver paint
                // stands in for it.
                if (key == 0 || FindPaintRecord(key, true) == nullptr)
                    key = bStringHash("METPAINTSILVER");
            }
            result = FindPaintRecord(key, true);
        }
    } else {
        result = PaintSet[size_t(p)] != 0 ? Paints[size_t(p)].material : nullptr;
    }
    // Written even when null, so a failed lookup clears the earlier handle instead of leaving a
    // stale one.
    RenderHandles[size_t(p)] = result;
    return result != nullptr;
}

void RideInfo::GetBodyPaintBytes(uint8_t out[4]) const
{
    out[0] = out[1] = out[2] = 0;
    out[3] = 255;
    const CarPaint* body = GetPaint(0);
    if (body == nullptr || body->material == nullptr)
        return;
    const bVector4& c = body->material->block->v[0];
    // The bytes go out in z, y, x order, the reverse of GetBodyColour, and without its scale
    // factor. An unpainted body gives 0, 0, 0, 255.
    out[0] = ColourByte(c.z);
    out[1] = ColourByte(c.y);
    out[2] = ColourByte(c.x);
}

// Reads the cached handle, not Paints, so ResolvePartMaterial must have filled slot 0 first; a
// paint change shows here only after resolving again.
bool RideInfo::GetBodyColour(float out[4]) const
{
    const eLightMaterial* body = RenderHandles[0];
    if (body == nullptr || body->block == nullptr)
        return false;
    // The first colour (the diffuse row) times the first scale value.
    const bVector4& c = body->block->v[0];
    const float scale = body->block->v[9].x;
    out[0] = c.x * scale;
    out[1] = c.y * scale;
    out[2] = c.z * scale;
    out[3] = 1.0f;
    return true;
}

// ---- the kit rules' paint operations ----

void RideInfo::SetBodyPaint(uint32_t paintKey, uint32_t swatch, float shadeA, float shadeB)
{
    SetPaint(0, paintKey, swatch, shadeA, shadeB);
}

void RideInfo::ClearBodyPaint() { StorePaint(0, nullptr); }

// ---- key lists ----

bool GetPartMaterialKeys(const RideInfo& ride, int partSlot, int usage, const uint32_t** keys,
                         const eLightMaterial** material)
{
    const CarPart* part = ride.GetInstalledPart(partSlot);
    if (part == nullptr)
        return false;
    // Static because the caller keeps the pointer; the 0 ends the list.
    static const uint32_t kMarkerOnly[2] = {kPaintMarkerKey, 0};
    if (part->materialOptions == 0) {
        *keys = kMarkerOnly;
        *material = ride.GetResolvedMaterial(0);
        return true;
    }
    // A usage without a usable paint slot is answered with the keys and material of slot 0.
    int p = GetPaintSlotOfPart(partSlot, usage);
    if (p >= kNumPaintSlots || p < 0)
        p = 0;
    *keys = GetFinishMaterialKeys(p);
    *material = ride.GetResolvedMaterial(p);
    return true;
}

bool IsPaintMarkerUsed(const RideInfo& ride, int partSlot, uint32_t* markerKey)
{
    int usages = 0;
    while (GetPaintSlotOfPart(partSlot, usages) != kNoPaintSlot && usages < 4)
        ++usages;
    // At least one usage is tested, since GetPartMaterialKeys also answers for a part with no
    // paint slot.
    usages = std::max(usages, 1);
    for (int n = 0; n < usages; ++n) {
        const uint32_t* keys = nullptr;
        const eLightMaterial* material = nullptr;
        if (!GetPartMaterialKeys(ride, partSlot, n, &keys, &material) || keys == nullptr)
            continue;
        // A key list ends at its first 0 or after four keys; the zero test keeps the two-entry
        // marker list from being read past its end.
        for (int i = 0; i < 4 && keys[i] != 0; ++i)
            if (keys[i] == kPaintMarkerKey) {
                if (markerKey != nullptr)
                    *markerKey = kPaintMarkerKey;
                return true;
            }
    }
    return false;
}

uint32_t GetBodyColourPacked(const RideInfo* ride)
{
    float c[4];
    if (ride == nullptr || !ride->GetBodyColour(c))
        return 0;
    // Packs c[3] highest and c[0] lowest: (1, 0.5, 0, 1) becomes 0xFF007FFF. Since c[3] is 1, even
    // black gives 0xFF000000, distinct from the 0 returned without a colour.
    return TruncatedByte(c[3] * 255.0f) << 24 | TruncatedByte(c[2] * 255.0f) << 16 | TruncatedByte(c[1] * 255.0f) << 8 |
           TruncatedByte(c[0] * 255.0f);
}
