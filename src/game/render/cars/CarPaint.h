#pragma once
// A car's paint in one paint slot: a paint collection and a swatch, an amount and a finish, and the
// light material the renderer draws with, blended from the light materials the paint names. Also
// the paint-slot tables that tie part slots and their material usages to paint slots, and the
// swatch colour of the paint screens.
#include "game/core/attrib/Instance.h"

#include <cstdint>

class eLightMaterial;

constexpr int kNumPaintSlots = 12;
// "No paint slot" as GetPaintSlotOfPart answers it.
constexpr int kNoPaintSlot = 13;
constexpr int kNumPaintRows = 19;

constexpr uint32_t kPaintClassKey = 0xB0F455EF;
constexpr uint32_t kPaintMaterialNamesKey = 0xFCF05B31; // string array of light-material names
constexpr uint32_t kSwatchClassKey = 0x8C3CC099;
constexpr uint32_t kSwatchCollectionKey = 0x4256700E;
constexpr uint32_t kSwatchTableKey = 0x4256700E;
constexpr uint32_t kPaintMarkerKey = 0xD6D6080A;   // stands for "the painted material"
constexpr uint32_t kWindowMaterialKey = 0x471A1DCA;

// One swatch table element as stored (20 bytes): colour 0xRRGGBB in the low 24 bits, the two
// material-name indices the paint blends between, the blend weight and one extra word.
struct CarPaintSwatchEntry {
    uint32_t colour = 0;
    uint32_t indexA = 3;
    uint32_t indexB = 9;
    float t = 0.0f;
    int32_t extra = 0;
};
static_assert(sizeof(CarPaintSwatchEntry) == 20);

class CarPaint {
public:
    struct Swatch {
        uint32_t colour = 0;
        uint32_t indexA = 3;
        uint32_t indexB = 9;
        float t = 0.0f;
    };

    CarPaint() = default;
    // Set (keep material false) from the values.
    CarPaint(uint32_t paintKey, uint32_t swatchIndex, float amount, float finish, int32_t data);
    // Copies duplicate the material.
    CarPaint(const CarPaint& other);
    CarPaint& operator=(const CarPaint& other);
    ~CarPaint();

    // Resolves the paint and the swatch and builds the material; false (with the paint reset) when
    // the paint, its swatch table or one of its five light materials is missing.
    bool Set(uint32_t paintKey, uint32_t swatchIndex, float amount, float finish, bool keepMaterial, int32_t data);
    bool BuildMaterial(const Attrib::Instance& paint, const Swatch& swatch, float amount, float finish, int32_t data);
    // Releases the material unless kept, clears the paint, swatch {0, 3, 9, 0}, index, amount and
    // finish.
    void Reset(bool keepMaterial = false);

    // The blend of the five light materials into `out`'s block: the swatch's colour (MA to MB by
    // t), the finish ramp (M2 to M1 over the first half of f, M1 to M0 over the second), the
    // painted finish (M2 to the colour by f), and the last two mixed by the amount a.
    static void BlendMaterials(eLightMaterial* out, const eLightMaterial& m0, const eLightMaterial& m1,
                               const eLightMaterial& m2, const eLightMaterial& ma, const eLightMaterial& mb,
                               float t, float amount, float finish);

    eLightMaterial* material = nullptr; // "CarPaint", owned; made on the first build
    Attrib::Instance paint;
    Swatch swatch;
    int32_t swatchExtra = 0;
    uint8_t swatchIndex = 0;
    float amount = 0.0f;
    float finish = 0.0f;
    int32_t style = 0; // the ride's paint style the paint was built with
};

// out = a + (b - a) t over every parameter of the material block, t clamped to 0..1.
void BlendLightMaterial(eLightMaterial* out, const eLightMaterial& a, const eLightMaterial& b, float t);

// ---- paint slots of part slots ----
// The paint slot of a part slot's usage-th row, kNoPaintSlot when there is none.
int GetPaintSlotOfPart(int partSlot, int usage);
// The part slot of row 0..18, -1 outside.
int GetPartSlotOfPaintRow(int row);
// The paint slot of row 0..18, -1 outside.
int GetPaintSlotOfPaintRow(int row);
// The 0-terminated finish-material keys a paint slot allows; null for slots outside 0..11.
const uint32_t* GetFinishMaterialKeys(int paintSlot);
// The light-material key of a finish code (1 "CARBONFIBER", 2 "MAGCHROME", 3 "MAGSILVER",
// 5 "MAGGUNMETAL"); 0 for the codes without a special finish.
uint32_t GetFinishMaterialKey(int finishCode);

// The swatch colour with its saturation and value replaced by the bytes / 255, as 0xFFRRGGBB;
// 0xFF000000 when the swatch table or the entry is missing.
uint32_t GetSwatchColour(uint32_t swatchIndex, uint8_t saturation, uint8_t value);
// The same conversion of a 0xRRGGBB colour.
uint32_t SwatchColourWithSaturationValue(uint32_t rgb, uint8_t saturation, uint8_t value);
