#pragma once
// Car paint records: one record per collection of the class "shader_parameters_car_materials",
// holding a 224-byte block of ready shader vectors computed from the collection's colours,
// intensities, powers and scales. Records sit in one global circular list whose head is the
// empty default until the records are loaded; a car draw binds the first twelve vectors of its
// record through a transient scope of the car paint schema.
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"
#include "game/render/device/ScopeHandle.h"

#include <cstdint>

struct cParameterScope;
class cScopeSchema;

constexpr uint32_t kCarMaterialClassKey = 0x407B81C8u;
constexpr uint32_t kCarMaterialNameKey = 0x3E225EC1u;    // text: the record's name
constexpr uint32_t kCarMaterialExcludedKey = 0x402F65C2u; // byte: non-zero leaves the collection out
constexpr int kPaintVectors = 14;
constexpr int kPaintBoundVectors = 12;

struct alignas(16) ePaintBlock {
    bVector4 v[kPaintVectors];
};
static_assert(sizeof(ePaintBlock) == 224);

class eLightMaterial {
public:
    // The record of a collection (see the source for the fall-back to "default" for key 0).
    explicit eLightMaterial(uint32_t collectionKey);
    // The list head: no collection, a zero block (the empty default before loading).
    struct ListHead {};
    explicit eLightMaterial(ListHead);
    eLightMaterial(const eLightMaterial& other);
    eLightMaterial& operator=(const eLightMaterial&) = delete;
    ~eLightMaterial();

    // Recomputes the block from the collection (in place: pointers to the block stay valid).
    void Convert();

    eLightMaterial* next = this;
    eLightMaterial* previous = this;
    uint32_t key = 0;              // bStringHash of the upper-cased name
    ePaintBlock* block = nullptr;  // zero-filled before the first conversion
    Attrib::Instance instance;
    uint32_t collectionKey = 0;
};

// The paint parameter names of the block's first twelve vectors.
extern const char* const kPaintParameterNames[kPaintBoundVectors];

// Builds the list from the attribute database (the specular row's fourth component reads the game
// flow mode: 1 in the front end).
void LoadPaintRecords();
// The first record with the key; otherwise the default record when `useDefault`, else null.
eLightMaterial* FindPaintRecord(uint32_t key, bool useDefault);
void RefreshPaintRecords();
// Frees every record (tests; the program keeps them).
void FreePaintRecords();
// The number of records in the list (the list head not counted).
uint32_t PaintRecordCount();
// The list head (the empty default before loading).
eLightMaterial* PaintRecordListHead();

// The car paint schema "cDomainScopeManager-cScopeSchema" and its twelve handles.
void BuildPaintSchema();
const cScopeSchema* PaintSchema();
const ScopeHandle* PaintHandles();

// What a car paint source holds: its paint record's block and the two other pointers a source
// needs (its render data and its car).
struct ePaintSource {
    const ePaintBlock* block = nullptr;
    const void* renderData = nullptr;
    const void* car = nullptr;
};
// A transient scope of the paint schema whose twelve parameters point at the block's first twelve
// vectors; null when a pointer is missing, the schema is not built or the frame ring is exhausted.
cParameterScope* CreatePaintScope(const ePaintSource& source);
