/*
 * Resolves a paint key and a swatch index through the attribute database into five named light
 * materials and blends them into one material that the CarPaint owns. Set clears the old values,
 * looks up the collection and the swatch entry, then hands over to BuildMaterial, which finds the
 * materials and calls BlendMaterials. Copying duplicates the material, so two paints don't share
 * one. The remaining functions are independent of that path: fixed tables that link part slots,
 * paint slots and finishes, and a recolouring of swatches that keeps only their hue.
 */
#include "game/render/cars/CarPaint.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/materials/eLightMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Row order matters: GetPaintSlotOfPart counts matching rows from the top, and the row getters
// expose the index itself.
struct CarPaintRow {
    int partSlot;
    int paintSlot;
};

// Part slot -> paint slot, one row per material usage of the part slot.
constexpr CarPaintRow kCarPaintRows[kNumPaintRows] = {
    {8, 0},   {95, 1},  {96, 2},   {81, 3},   {18, 4},   {20, 5},   {89, 6},  {90, 6},  {78, 7},  {91, 9},
    {87, 8},  {88, 8},  {97, 10},  {98, 10},  {99, 10},  {100, 10}, {101, 10}, {102, 10}, {84, 11},
};

// Each vector is computed in full before it is stored, so out may be the same block as a or b.
// From 2 to 6 with t = 0.25 gives 3.
void CarPaintBlendBlock(ePaintBlock& out, const ePaintBlock& a, const ePaintBlock& b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    for (int i = 0; i < kPaintVectors; ++i) {
        const bVector4& x = a.v[i];
        const bVector4& y = b.v[i];
        out.v[i] = bVector4{x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, x.w + (y.w - x.w) * t};
    }
}

// The light material the paint's name array names at `index` (none when the name is missing).
const eLightMaterial* CarPaintNamedMaterial(const Attrib::Instance& paint, uint32_t index)
{
    const Attrib::Attribute names = paint.Get(kPaintMaterialNamesKey);
    // The element is copied out as a pointer below, so a type too small to hold one must be turned
    // away first.
    if (!names.IsValid() || names.GetTypeDesc().GetSize() < sizeof(const char*))
        return nullptr;
    const void* element = names.GetElementPointer(index);
    if (element == nullptr)
        return nullptr;
    const char* name;
    std::memcpy(&name, element, sizeof name);
    return name != nullptr ? FindPaintRecord(bStringHash(name), false) : nullptr;
}

} // namespace

// ---- the paint record ----

CarPaint::CarPaint(uint32_t paintKey, uint32_t index, float a, float f, int32_t data) { Set(paintKey, index, a, f, false, data); }

// The material is cloned because each destructor deletes its own; sharing the pointer would free
// it twice.
CarPaint::CarPaint(const CarPaint& other)
    : material(other.material != nullptr ? new eLightMaterial(*other.material) : nullptr), paint(other.paint),
      swatch(other.swatch), swatchExtra(other.swatchExtra), swatchIndex(other.swatchIndex), amount(other.amount),
      finish(other.finish), style(other.style)
{
}

CarPaint& CarPaint::operator=(const CarPaint& other)
{
    if (this == &other)
        return *this;
    // Three cases: the source has no material, so ours goes; we have none, so one is cloned; both
    // have one, so only the contents are copied.
    if (other.material == nullptr) {
        delete material;
        material = nullptr;
    } else if (material == nullptr) {
        material = new eLightMaterial(*other.material);
    } else {
        // In place: whoever holds this paint's material keeps a valid pointer.
        *material->block = *other.material->block;
        material->key = other.material->key;
    }
    paint = other.paint;
    swatch = other.swatch;
    swatchExtra = other.swatchExtra;
    swatchIndex = other.swatchIndex;
    amount = other.amount;
    finish = other.finish;
    style = other.style;
    return *this;
}

CarPaint::~CarPaint() { delete material; }

// The style field is left as it was; only a successful BuildMaterial changes it.
void CarPaint::Reset(bool keepMaterial)
{
    if (!keepMaterial) {
        delete material;
        material = nullptr;
    }
    paint.SetCollection(nullptr);
    swatch = Swatch{};
    swatchExtra = 0;
    swatchIndex = 0;
    amount = 0.0f;
    finish = 0.0f;
}

bool CarPaint::Set(uint32_t paintKey, uint32_t index, float a, float f, bool keepMaterial, int32_t data)
{
    amount = 0.0f;
    finish = 0.0f;
    paint.SetCollection(nullptr);
    swatch = Swatch{};
    swatchExtra = 0;
    // A kept material is reused by BuildMaterial, which then overwrites its block in place, so
    // pointers to it stay valid across the change of paint. That holds only while the build
    // succeeds, since a missing light material makes it delete the kept one too.
    if (!keepMaterial) {
        delete material;
        material = nullptr;
    }
    Attrib::Collection* collection = Attrib::FindCollection(kPaintClassKey, paintKey);
    if (collection == nullptr)
        return false;
    Attrib::Collection* swatches = Attrib::FindCollection(kSwatchClassKey, kSwatchCollectionKey);
    if (swatches == nullptr)
        return false;
    const Attrib::Instance table(swatches, nullptr);
    const Attrib::Attribute entries = table.Get(kSwatchTableKey);
    if (!entries.IsValid() || entries.GetTypeDesc().GetSize() < sizeof(CarPaintSwatchEntry) || entries.GetLength() == 0)
        return false;
    // An index past the end falls back to the first swatch, which exists because an empty table
    // was refused above. With 10 entries, index 12 becomes 0.
    if (index >= entries.GetLength())
        index = 0;
    const void* element = entries.GetElementPointer(index);
    if (element == nullptr)
        return false;
    CarPaintSwatchEntry entry;
    std::memcpy(&entry, element, sizeof entry);
    // The collection is attached only now, after the lookups, so the earlier failures leave the
    // paint without one.
    paint.SetCollection(collection);
    swatchIndex = uint8_t(index);
    amount = a;
    finish = f;
    swatch = Swatch{entry.colour, entry.indexA, entry.indexB, entry.t};
    swatchExtra = entry.extra;
    return BuildMaterial(paint, swatch, a, f, data);
}

bool CarPaint::BuildMaterial(const Attrib::Instance& source, const Swatch& s, float a, float f, int32_t data)
{
    // Names 0 to 2 are the finish materials; the swatch picks the two colour materials, names 3
    // and 9 by default.
    const eLightMaterial* m0 = CarPaintNamedMaterial(source, 0);
    const eLightMaterial* m1 = CarPaintNamedMaterial(source, 1);
    const eLightMaterial* m2 = CarPaintNamedMaterial(source, 2);
    const eLightMaterial* ma = CarPaintNamedMaterial(source, s.indexA);
    const eLightMaterial* mb = CarPaintNamedMaterial(source, s.indexB);
    if (m0 == nullptr || m1 == nullptr || m2 == nullptr || ma == nullptr || mb == nullptr) {
        // Set passes its own paint and swatch fields by reference, and this clears them, so source
        // and s must not be read afterwards.
        Reset(false);
        return false;
    }
    if (material == nullptr) {
        material = new eLightMaterial(eLightMaterial::ListHead{});
        material->key = bStringHash("CarPaint");
    }
    BlendMaterials(material, *m0, *m1, *m2, *ma, *mb, s.t, a, f);
    // The ride's paint style travels with the paint; the paint collections carry no further
    // material parameters this build reads.
    style = data;
    return true;
}

void CarPaint::BlendMaterials(eLightMaterial* out, const eLightMaterial& m0, const eLightMaterial& m1,
                              const eLightMaterial& m2, const eLightMaterial& ma, const eLightMaterial& mb, float t,
                              float amount, float finish)
{
    const float f = std::clamp(finish, 0.0f, 1.0f);
    const float a = std::clamp(amount, 0.0f, 1.0f);
    // The steps work in local blocks and out is written last, so out may also be one of the
    // inputs. With finish 0.75 and amount 0.5, ramp lies halfway from m1 to m0, painted three
    // quarters of the way from m2 to the colour, and the result is their average.
    ePaintBlock colour, ramp, painted;
    CarPaintBlendBlock(colour, *ma.block, *mb.block, t);
    // Both halves give exactly m1 at f = 0.5, so the ramp has no jump there.
    if (f < 0.5f)
        CarPaintBlendBlock(ramp, *m2.block, *m1.block, 2.0f * f);
    else
        CarPaintBlendBlock(ramp, *m1.block, *m0.block, 2.0f * (f - 0.5f));
    CarPaintBlendBlock(painted, *m2.block, colour, f);
    CarPaintBlendBlock(*out->block, ramp, painted, a);
}

void BlendLightMaterial(eLightMaterial* out, const eLightMaterial& a, const eLightMaterial& b, float t)
{
    CarPaintBlendBlock(*out->block, *a.block, *b.block, t);
}

// ---- paint slots of part slots ----

int GetPaintSlotOfPart(int partSlot, int usage)
{
    // Usage counts from 0 among the rows of the same part slot. The table has one row per part
    // slot, so slot 8 gives paint slot 0 for usage 0 and kNoPaintSlot for usage 1.
    int n = 0;
    for (const CarPaintRow& row : kCarPaintRows)
        if (row.partSlot == partSlot) {
            if (n == usage)
                return row.paintSlot;
            ++n;
        }
    return kNoPaintSlot;
}

int GetPartSlotOfPaintRow(int row) { return row >= 0 && row < kNumPaintRows ? kCarPaintRows[row].partSlot : -1; }
int GetPaintSlotOfPaintRow(int row) { return row >= 0 && row < kNumPaintRows ? kCarPaintRows[row].paintSlot : -1; }

uint32_t GetFinishMaterialKey(int finishCode)
{
    switch (finishCode) {
    case 1: return bStringHash("CARBONFIBER");
    case 2: return bStringHash("MAGCHROME");
    case 3: return bStringHash("MAGSILVER");
    case 5: return bStringHash("MAGGUNMETAL");
    default: return 0;
    }
}

const uint32_t* GetFinishMaterialKeys(int paintSlot)
{
    using Row = std::array<uint32_t, 5>;
    // Built once on the first call, so the returned pointers stay valid. No row fills its five
    // places, so a reader that stops at 0 stays inside its row.
    static const std::array<Row, kNumPaintSlots> rows = [] {
        std::array<Row, kNumPaintSlots> r{};
        for (Row& row : r)
            row = Row{kPaintMarkerKey, 0, 0, 0, 0};
        r[1] = Row{bStringHash("MAGSILVER"), bStringHash("MAGCHROME"), bStringHash("MAGGUNMETAL"), 0, 0};
        r[2] = Row{bStringHash("MAGSILVER"), 0, 0, 0, 0};
        r[10] = Row{kWindowMaterialKey, 0, 0, 0, 0};
        return r;
    }();
    return paintSlot >= 0 && paintSlot < kNumPaintSlots ? rows[size_t(paintSlot)].data() : nullptr;
}

// ---- swatch colours ----

uint32_t SwatchColourWithSaturationValue(uint32_t rgb, uint8_t saturationByte, uint8_t valueByte)
{
    const float r = float((rgb >> 16) & 0xFF) / 255.0f;
    const float g = float((rgb >> 8) & 0xFF) / 255.0f;
    const float b = float(rgb & 0xFF) / 255.0f;
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    const float range = high - low;
    // A grey has no hue and keeps 0, which is red: 0x808080 with both bytes 255 becomes
    // 0xFFFF0000.
    float h = 0.0f; // in sixths of a turn, 0..6
    if (range > 0.0f) {
        if (high == r)
            h = (g - b) / range;
        else if (high == g)
            h = 2.0f + (b - r) / range;
        else
            h = 4.0f + (r - g) / range;
        // Only the red case can go negative. For 0xFF00FF it gives -1, which wraps to 5, the
        // magenta sector.
        if (h < 0.0f)
            h += 6.0f;
    }
    const float s = float(saturationByte) / 255.0f;
    const float v = float(valueByte) / 255.0f;
    // The cap keeps the sector within the six cases should h ever reach 6.
    const int sector = std::min(int(h), 5);
    const float frac = h - float(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * frac);
    const float t = v * (1.0f - s * (1.0f - frac));
    float out[3];
    switch (sector) {
    case 0: out[0] = v, out[1] = t, out[2] = p; break;
    case 1: out[0] = q, out[1] = v, out[2] = p; break;
    case 2: out[0] = p, out[1] = v, out[2] = t; break;
    case 3: out[0] = p, out[1] = q, out[2] = v; break;
    case 4: out[0] = t, out[1] = p, out[2] = v; break;
    default: out[0] = v, out[1] = p, out[2] = q; break;
    }
    // The alpha byte is fixed at 0xFF; the loop shifts red, green and blue by 16, 8 and 0, and the
    // cast drops fractions.
    uint32_t c = 0xFF000000u;
    for (int i = 0; i < 3; ++i)
        c |= uint32_t(std::clamp(out[i], 0.0f, 1.0f) * 255.0f) << (16 - 8 * i);
    return c;
}

uint32_t GetSwatchColour(uint32_t swatchIndex, uint8_t saturation, uint8_t value)
{
    Attrib::Collection* swatches = Attrib::FindCollection(kSwatchClassKey, kSwatchCollectionKey);
    if (swatches == nullptr)
        return 0xFF000000u;
    const Attrib::Instance table(swatches, nullptr);
    const Attrib::Attribute entries = table.Get(kSwatchTableKey);
    // Unlike in Set, an index past the end is not replaced by 0 here; a null element gives black.
    const void* element = entries.IsValid() && entries.GetTypeDesc().GetSize() >= sizeof(CarPaintSwatchEntry)
                              ? entries.GetElementPointer(swatchIndex)
                              : nullptr;
    if (element == nullptr)
        return 0xFF000000u;
    CarPaintSwatchEntry entry;
    std::memcpy(&entry, element, sizeof entry);
    return SwatchColourWithSaturationValue(entry.colour, saturation, value);
}
